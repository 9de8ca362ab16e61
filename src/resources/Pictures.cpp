// The program's pictures: state images, the property dialog's icons, the window's glyphs and
// the about box's drawings.
#include "resources/Pictures.h"

#include <QString>

// Outside any namespace, as the resource initialiser requires; referencing it also keeps the
// linker from dropping the pictures out of the static library.
static void InitPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace orlavec {

namespace {

QString PicturePath(const QString& file) {
    static const bool initialised = (InitPictures(), true);
    (void)initialised;
    return QStringLiteral(":/orlavec/") + file;
}

QIcon LoadPicture(const QString& name) {
    QIcon icon;
    for (const int size : {16, 22, 32, 48}) {
        icon.addFile(PicturePath(QStringLiteral("%1-%2.png").arg(name).arg(size)),
                     QSize(size, size));
    }
    return icon;
}

// A picture of one size, named after it.
QIcon LoadGlyph(const QString& name, int size) {
    QIcon icon;
    icon.addFile(PicturePath(QStringLiteral("%1-%2.png").arg(name).arg(size)), QSize(size, size));
    return icon;
}

} // namespace

QIcon StateImage(int index) {
    if (index < 0 || index >= kStateImageCount) {
        return {};
    }
    return LoadPicture(QStringLiteral("state%1").arg(index));
}

QIcon PropertyIcon() {
    return LoadPicture(QStringLiteral("property"));
}

QIcon WaitIcon() {
    return LoadPicture(QStringLiteral("wait"));
}

QIcon SaveConfigPicture() {
    return LoadGlyph(QStringLiteral("save"), 12);
}

QIcon RecordGlyph() {
    return LoadGlyph(QStringLiteral("record"), 16);
}

QIcon MixerGlyph() {
    return LoadGlyph(QStringLiteral("mixer"), 16);
}

QIcon AboutGlyph() {
    return LoadGlyph(QStringLiteral("about"), 16);
}

QPixmap AboutBanner() {
    return QPixmap(PicturePath(QStringLiteral("banner-411x77.png")));
}

QPixmap AboutLinkPicture() {
    return QPixmap(PicturePath(QStringLiteral("globe-16.png")));
}

} // namespace orlavec
