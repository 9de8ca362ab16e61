#include "core/MinimizeName.h"

namespace orlavec {

namespace {

// Drops the first directory of `dir` (which ends with a separator), marking the gap with
// "...". An existing marker is removed before the cut and put back after it, so a directory
// whose own name starts with a dot is cut like any other.
void CutFirstDirectory(std::string& dir, char sep) {
    const std::string sepText(1, sep);
    const std::string marker = "..." + sepText;
    if (dir == sepText) {
        dir.clear();
        return;
    }
    const bool root = dir.front() == sep;
    if (root) {
        dir.erase(0, 1);
    }
    if (dir.compare(0, marker.size(), marker) == 0) {
        dir.erase(0, marker.size());
    }
    const std::size_t p = dir.find(sep);
    if (p != std::string::npos) {
        dir = marker + dir.substr(p + 1);
    } else {
        dir.clear();
    }
    if (root) {
        dir = sepText + dir;
    }
}

} // namespace

std::string MinimizeName(const std::string& fileName, int maxWidth, const TTextWidth& textWidth,
                         char separator) {
    const std::string sepText(1, separator);
    // Only a Windows path has a drive ("C:", which also ends a folder part as in "C:file");
    // elsewhere ":" is a character of names like any other.
    const bool windows = separator == '\\';
    const std::size_t nameStart = fileName.find_last_of(windows ? sepText + ":" : sepText);
    std::string dir = nameStart == std::string::npos ? "" : fileName.substr(0, nameStart + 1);
    const std::string name =
        nameStart == std::string::npos ? fileName : fileName.substr(nameStart + 1);
    std::string drive;
    if (windows && dir.size() >= 2 && dir[1] == ':') {
        drive = dir.substr(0, 2);
        dir.erase(0, 2);
    }
    const std::string rootMarker = sepText + "..." + sepText;
    std::string result = fileName;
    while ((!dir.empty() || !drive.empty()) && textWidth(result) > maxWidth) {
        if (dir == rootMarker) {
            drive.clear();
            dir = "..." + sepText;
        } else if (dir.empty()) {
            drive.clear();
        } else {
            CutFirstDirectory(dir, separator);
        }
        result = drive + dir + name;
    }
    return result;
}

} // namespace orlavec
