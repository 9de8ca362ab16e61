// The program's pictures: state images, the property dialog's icons.
#pragma once

#include <QIcon>

// The program's pictures, each drawn for 16, 22, 32 and 48 pixels.
namespace orlavec {

// ImageList1: 0 idle, 1 High fired, 2 Down fired, 3 to 5 the microphone with a red, blue
// or green dot.
constexpr int kStateImageCount = 6;

// A null icon for -1 (no picture) and any other index outside the list.
QIcon StateImage(int index);

// The property dialog's window icon, and its picture of the wait.
QIcon PropertyIcon();
QIcon WaitIcon();

} // namespace orlavec
