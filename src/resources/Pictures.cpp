// The program's pictures: state images, the property dialog's icons.
#include "resources/Pictures.h"

#include <QString>

// Outside any namespace, as the resource initialiser requires; referencing it also keeps the
// linker from dropping the pictures out of the static library.
static void InitPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace orlavec {

namespace {

QIcon LoadPicture(const QString& name) {
    static const bool initialised = (InitPictures(), true);
    (void)initialised;
    QIcon icon;
    for (const int size : {16, 22, 32, 48}) {
        icon.addFile(QStringLiteral(":/orlavec/%1-%2.png").arg(name).arg(size), QSize(size, size));
    }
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

} // namespace orlavec
