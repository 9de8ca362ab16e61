#pragma once

#include <functional>
#include <string>

namespace orlavec {

// Width in pixels of a text in the font it will be drawn with.
using TTextWidth = std::function<int(const std::string&)>;

// Shortens a path until it is at most `maxWidth` pixels wide: the leftmost directory still shown
// gives way to "...", then the drive (as in "C:") goes, then the "..." itself; the file name is
// never cut. With "\" as separator, C:\A\B\C\file.exe becomes in turn C:\...\B\C\file.exe,
// C:\...\C\file.exe, C:\...\file.exe, ...\file.exe and file.exe, stopping at the first that
// fits. Drives are Windows's: with "/" as separator, ":" is part of names.
std::string MinimizeName(const std::string& fileName, int maxWidth, const TTextWidth& textWidth,
                         char separator = '/');

} // namespace orlavec
