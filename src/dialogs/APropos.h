#pragma once

#include "VersionInfo.h"

#include <QObject>
#include <QString>

#include <memory>

namespace orlavec {

class TAbout;

// The about component: holds the one about box for its whole life, and fills it from a file's
// version information, icon, path, date and size each time it is opened.
class TAPropos : public QObject {
    Q_OBJECT

public:
    // The box opens only when `owner` is a window (a top-level widget).
    explicit TAPropos(QObject* owner);
    ~TAPropos() override;

    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& value);

    // Fills the box from scratch and shows it modally; returns once it is closed. Does nothing
    // when the owner is not a window or the file does not exist, and leaves the box hidden when
    // the version information lacks its root or translation table. Called while the box is
    // already showing, it only refills it.
    void OpenDlg();

    // Where the version information comes from; ReadVersionInfo unless replaced.
    void SetVersionProvider(TVersionInfoProvider provider) {
        FVersionProvider = std::move(provider);
    }

    TAbout* AboutForm() const { return FAboutForm.get(); }

private:
    QObject* FOwner;
    QString FFilename;
    TVersionInfoProvider FVersionProvider = ReadVersionInfo;
    std::unique_ptr<TAbout> FAboutForm;
};

} // namespace orlavec
