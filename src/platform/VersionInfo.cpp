#include "platform/VersionInfo.h"

#include <QFileInfo>

namespace orlavec {

TVersionInfo ReadVersionInfo(const QString& fileName) {
    // Both paths are resolved through links, so a symbolic link to the program matches.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString file = QFileInfo(fileName).canonicalFilePath();
    // A file that does not exist resolves to an empty path, which must not match an equally empty
    // self.
    if (file.isEmpty() || file != self) {
        return {};
    }
    return ProgramVersionInfo();
}

} // namespace orlavec
