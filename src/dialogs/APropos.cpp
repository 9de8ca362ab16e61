/*
 * Fills the about box from a file and shows it modally. SetFilename has to come first, since it
 * gives the name to both the component and the box. OpenDlg then clears the old texts, checks the
 * owner and the file, sets the icon, and asks the version provider for the texts. The box is shown
 * only if those texts may be.
 */
#include "APropos.h"

#include "AboutDlg.h"
#include "URLLink.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>

namespace orlavec {

namespace {

// The icon that stands for a file: the themed icon named after it (what an installed
// program's desktop entry uses), else the icon of its file type.
QIcon FileIcon(const QString& fileName) {
    const QFileInfo info(fileName);
    // completeBaseName drops only the last suffix, so "tool.bin" looks for an icon named "tool".
    QIcon icon = QIcon::fromTheme(info.completeBaseName());
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(info);
    }
    return icon;
}

QString Text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

TAPropos::TAPropos(QObject* owner)
    : QObject(owner), FOwner(owner), FAboutForm(std::make_unique<TAbout>()) {}

// Defined here because the header only declares TAbout, and the unique_ptr needs the complete type
// to delete it.
TAPropos::~TAPropos() = default;

void TAPropos::SetFilename(const QString& value) {
    FFilename = value;
    FAboutForm->SetAboutFileName(value);
}

void TAPropos::OpenDlg() {
    TAbout& about = *FAboutForm;
    for (QLabel* label :
         {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5, about.Label6,
          static_cast<QLabel*>(about.URLLink1), about.Label8, about.Label9}) {
        label->clear();
    }
    about.URLLink1->SetCaption(QString());

    const auto* form = qobject_cast<const QWidget*>(FOwner);
    // The texts are already cleared at this point, so an early return leaves no version texts of
    // an earlier file behind.
    if (form == nullptr || !form->isWindow() || !QFileInfo(FFilename).isFile()) {
        return;
    }

    const QIcon icon = FileIcon(FFilename);
    if (icon.isNull()) {
        about.Image1->clear();
    } else {
        about.Image1->setPixmap(icon.pixmap(32, 32));
    }

    const TAboutVersionFill fill = FillAboutVersion(FVersionProvider(FFilename));
    if (!fill.Show) {
        return;
    }
    const TAboutVersionTexts& t = fill.Texts;
    about.Label1->setText(Text(t.CompanyName));
    about.Label2->setText(Text(t.ProductName));
    about.Label3->setText(Text(t.FileDescription));
    about.Label4->setText(Text(t.VersionLine));
    about.Label5->setText(Text(t.LegalCopyright));
    about.Label6->setText(Text(t.Comments));
    about.URLLink1->SetCaption(Text(t.InternalName));
    about.Label8->setText(Text(t.OriginalFilename));
    about.Label9->setText(Text(t.LegalTrademarks));

    const QString fileName = about.AboutFileName();
    // The path is shortened to the label's own font and to 10 pixels less than its width.
    about.Label7->setText(
        AboutShortPath(fileName, about.Label7->font(), about.Label7->width() - 10));
    about.Label10->setText(AboutFileLineText(GetFileDateOf(fileName), GetFileSizeOf(fileName)));

    // exec() runs its own event loop, so OpenDlg can be entered again while the box is open. That
    // inner call must not start a second loop.
    if (!about.isVisible()) {
        about.exec();
    }
}

} // namespace orlavec
