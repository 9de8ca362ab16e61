// TAbout, the about box, and TAPropos, the component that fills and shows it.
#pragma once

#include "platform/VersionInfo.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QLocale>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace orlavec {

class TURLLink;

// The about box: what a file says of itself (version values, icon, path, date and size) under
// a banner, with a web link and an "Ok" button. TAPropos fills and shows it.
class TAbout : public QDialog {
    Q_OBJECT

public:
    explicit TAbout(QWidget* parent = nullptr);
    ~TAbout() override;

    // The file the path and date lines describe.
    const QString& AboutFileName() const { return FAboutFileName; }
    void SetAboutFileName(const QString& value) { FAboutFileName = value; }

    // Opens "http://" + the link's caption + "/" through the desktop; the result is not looked
    // at.
    void URLLink1Click(QObject* sender);
    void Button1Click();

    QLabel* Image2 = nullptr;       // banner
    QLabel* Image1 = nullptr;       // the file's icon
    QLabel* Label1 = nullptr;       // CompanyName
    QLabel* Label2 = nullptr;       // ProductName
    QLabel* Label3 = nullptr;       // FileDescription
    QLabel* Label4 = nullptr;       // version line
    QLabel* Label5 = nullptr;       // LegalCopyright
    QLabel* Label6 = nullptr;       // Comments
    QLabel* Label8 = nullptr;       // OriginalFilename
    QLabel* Label9 = nullptr;       // LegalTrademarks
    QLabel* Label7 = nullptr;       // the shortened path
    QLabel* Label10 = nullptr;      // date, time and size
    QFrame* Bevel1 = nullptr;       // the line above the link
    QLabel* Image3 = nullptr;       // small picture beside the link
    TURLLink* URLLink1 = nullptr;   // InternalName, a web host name
    QPushButton* Button1 = nullptr; // "Ok"

private:
    QString FAboutFileName;
};

// A font of the given family at a character height in pixels. Families missing on the system
// fall back to a metric-compatible one where there is one (see AboutDlg.cpp).
QFont AboutFont(const QString& family, int characterHeight, bool bold = false);

// Size in bytes of the file, -1 when there is no such file.
std::int64_t GetFileSizeOf(const QString& fileName);
// Last-write time of the file in local time, to the second; an invalid value when there is no
// such file.
QDateTime GetFileDateOf(const QString& fileName);

// The date and size line: the locale's short date, a blank and its long time (left out at
// exactly midnight), then the size text in parentheses.
QString AboutFileLineText(const QDateTime& date, std::int64_t size,
                          const QLocale& locale = QLocale());

// The path shortened to `maxWidth` pixels in the given font.
QString AboutShortPath(const QString& fileName, const QFont& font, int maxWidth);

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
