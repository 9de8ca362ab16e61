// TAbout, the about box, and TAPropos, the component that fills and shows it.
#include "dialogs/AboutBox.h"

#include "controls/URLLink.h"
#include "core/FileSizeText.h"
#include "core/MinimizeName.h"
#include "core/VersionInfoText.h"
#include "platform/DateTimeText.h"
#include "platform/Launcher.h"
#include "resources/Pictures.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace orlavec {

namespace {

// The box was laid out for Windows fonts. Liberation Sans and Nimbus Sans (the URW Helvetica,
// on every Debian with Ghostscript) share Arial's metrics and stand in for Arial and, closest in
// width, for MS Sans Serif. Trebuchet MS and Haettenschweiler have no metric-compatible free
// counterpart: DejaVu Sans and the narrow Nimbus Sans Narrow come nearest in look.
QStringList FamiliesFor(const QString& family) {
    // Qt tries the families in order, so the requested font wins wherever it is installed.
    if (family == QLatin1String("Arial") || family == QLatin1String("MS Sans Serif")) {
        return {family, QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")};
    }
    if (family == QLatin1String("Trebuchet MS")) {
        return {family, QStringLiteral("DejaVu Sans")};
    }
    if (family == QLatin1String("Haettenschweiler")) {
        return {family, QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans")};
    }
    return {family};
}

// Plain text keeps Qt from reading markup in the strings shown, which come from a file. With word
// wrap off, a long value stays on its line instead of flowing towards the label below. The parent
// owns the label.
QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

} // namespace

QFont AboutFont(const QString& family, int characterHeight, bool bold) {
    QFont font;
    font.setFamilies(FamiliesFor(family));
    // A size in pixels keeps the text in step with the fixed pixel geometry of the box, whatever
    // the screen's DPI.
    font.setPixelSize(characterHeight);
    font.setBold(bold);
    return font;
}

std::int64_t GetFileSizeOf(const QString& fileName) {
    const QFileInfo info(fileName);
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    return info.exists() ? info.size() : -1;
}

QDateTime GetFileDateOf(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return {};
    }
    QDateTime when = info.lastModified().toLocalTime();
    // Drops the milliseconds. AboutFileLineText compares the time with midnight exactly, and a
    // file changed at 00:00:00.400 would otherwise not count as midnight.
    when.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
    return when;
}

QString AboutFileLineText(const QDateTime& date, std::int64_t size, const QLocale& locale) {
    QString dateText = locale.toString(date.date(), QLocale::ShortFormat);
    // A time of exactly midnight is left out, and the line then shows the date alone before the
    // size.
    if (date.time() != QTime(0, 0)) {
        dateText += QLatin1Char(' ') + locale.toString(date.time(), LongTimeFormat(locale));
    }
    const std::string sizeText = FileSizeText(size, locale.decimalPoint().toStdString(),
                                              locale.groupSeparator().toStdString());
    return QString::fromStdString(AboutFileLine(dateText.toStdString(), sizeText));
}

// MinimizeName gets a function that measures text in this font, so the limit is in pixels and not
// in characters. The function refers to the local metrics and is valid only during this call.
QString AboutShortPath(const QString& fileName, const QFont& font, int maxWidth) {
    const QFontMetrics metrics(font);
    const TTextWidth width = [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    return QString::fromStdString(MinimizeName(fileName.toStdString(), maxWidth, width, '/'));
}

TAbout::TAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("A Propos"));
    setFixedSize(410, 280);
    // Set before the labels are made, because Label7 and Label10 take their font from the dialog
    // through font().
    setFont(AboutFont(QStringLiteral("MS Sans Serif"), 11));

    // Created in this order so that the labels lie over the banner.
    Image2 = new QLabel(this);
    Image2->setPixmap(AboutBanner());
    // One pixel wider than the 410-pixel box, so the banner covers its full width. Label1 and
    // Label2 end at 25 and 76, within the banner's height of 77.
    Image2->setGeometry(0, 0, 411, 77);

    Image1 = new QLabel(this);
    Image1->setGeometry(16, 16, 32, 32);

    Label1 = MakeLabel(this, 80, 1, 326, 24, AboutFont(QStringLiteral("Trebuchet MS"), 19, true));
    Label2 =
        MakeLabel(this, 80, 17, 326, 59, AboutFont(QStringLiteral("Haettenschweiler"), 48, true));
    const QFont arial13 = AboutFont(QStringLiteral("Arial"), 13);
    const QFont arial12 = AboutFont(QStringLiteral("Arial"), 12);
    Label3 = MakeLabel(this, 80, 88, 326, 16, arial13);
    Label4 = MakeLabel(this, 80, 104, 326, 16, arial13);
    Label5 = MakeLabel(this, 80, 120, 326, 15, arial12);
    Label6 = MakeLabel(this, 80, 136, 326, 15, arial12);
    Label8 = MakeLabel(this, 80, 152, 326, 15, arial12);
    Label9 = MakeLabel(this, 80, 168, 326, 15, arial12);
    // Label7 holds the shortened path and Label10 the date and size. Both sit below the version
    // lines, whatever the numbers in their names suggest.
    Label7 = MakeLabel(this, 80, 190, 326, 15, font());
    Label10 = MakeLabel(this, 80, 205, 326, 15, font());

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(80, 223, 326, 3);

    Image3 = new QLabel(this);
    Image3->setPixmap(AboutLinkPicture());
    Image3->setGeometry(80, 230, 16, 16);

    URLLink1 = new TURLLink(this);
    URLLink1->move(100, 230);
    const TFont linkFont{arial12, QColor(0, 0, 255)};
    URLLink1->SetLabelFont(linkFont);
    // A copy of the link font that differs only in its underline, so gaining the focus changes
    // neither typeface nor colour.
    TFont focus = linkFont;
    focus.Font.setUnderline(true);
    URLLink1->SetFocusFont(focus);
    URLLink1->setCursor(Qt::PointingHandCursor);
    // Capturing this is sound because the link is a child of the dialog and is destroyed along
    // with it.
    URLLink1->SetOnClick([this](QObject* sender) { URLLink1Click(sender); });

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setGeometry(330, 250, 75, 25);
    // As the default button, it also answers the Enter key.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);
}

TAbout::~TAbout() = default;

// The link's text serves as the host name. OpenDlg puts the file's InternalName there, so that
// version string has to hold a bare host name, without scheme or path, for the address to come out
// right.
void TAbout::URLLink1Click(QObject* /*sender*/) {
    const QString address =
        QString::fromStdString(AboutLinkAddress(URLLink1->text().toStdString()));
    ShellOpen(address, QString());
}

void TAbout::Button1Click() {
    // Closing hides the dialog and ends the exec() in OpenDlg, but does not destroy it; TAPropos
    // keeps it for the next opening.
    close();
}

} // namespace orlavec

namespace orlavec {

namespace {

// The icon that stands for a file: the themed icon named after it (what an installed
// program's desktop entry uses), else the icon of its file type.
QIcon FileIcon(const QString& fileName) {
    const QFileInfo info(fileName);
    // An icon theme without an icon of that name gives a null icon, and the file type's icon is
    // then used.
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

// The box is created without a parent widget, so the unique_ptr is its only owner. The owner
// object passed in becomes the QObject parent of this component, not of the box.
TAPropos::TAPropos(QObject* owner)
    : QObject(owner), FOwner(owner), FAboutForm(std::make_unique<TAbout>()) {}

TAPropos::~TAPropos() = default;

// The name is kept twice: OpenDlg checks FFilename and reads the icon and version from it, but
// takes the path, date and size from the box's copy. Changing only one of them would mix two files
// in one box.
void TAPropos::SetFilename(const QString& value) {
    FFilename = value;
    FAboutForm->SetAboutFileName(value);
}

// Clearing comes first because the same box is reused: an early return or a value missing from the
// new file must not leave the previous file's text. The icon is set before the version information
// is read, so it changes even when the box then stays hidden.
void TAPropos::OpenDlg() {
    TAbout& about = *FAboutForm;
    for (QLabel* label :
         {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5, about.Label6,
          static_cast<QLabel*>(about.URLLink1), about.Label8, about.Label9}) {
        label->clear();
    }
    about.URLLink1->SetCaption(QString());

    const auto* form = qobject_cast<const QWidget*>(FOwner);
    // qobject_cast gives null for a null owner as well as for one that is not a widget. isFile()
    // also turns away directories.
    if (form == nullptr || !form->isWindow() || !QFileInfo(FFilename).isFile()) {
        return;
    }

    const QIcon icon = FileIcon(FFilename);
    if (icon.isNull()) {
        about.Image1->clear();
    } else {
        // The size matches the 32 by 32 pixels that TAbout gives Image1.
        about.Image1->setPixmap(icon.pixmap(32, 32));
    }

    const TAboutVersionFill fill = FillAboutVersion(FVersionProvider(FFilename));
    // Leaves before the path and file lines are set and before exec(), so a box that is not
    // showing stays hidden.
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
    // Label7 is 326 pixels wide, so the path is shortened to fit 316.
    about.Label7->setText(
        AboutShortPath(fileName, about.Label7->font(), about.Label7->width() - 10));
    about.Label10->setText(AboutFileLineText(GetFileDateOf(fileName), GetFileSizeOf(fileName)));

    // Skipped when the box is already on screen: the new texts show at once, and the exec()
    // already running goes on waiting for the box to close.
    if (!about.isVisible()) {
        about.exec();
    }
}

} // namespace orlavec
