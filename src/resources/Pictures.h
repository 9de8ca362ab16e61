// The program's pictures: state images, the property dialog's icons, the window's glyphs and
// the about box's drawings.
#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn by resources/draw_pictures.py and rendered to the PNGs that
// are compiled in. Icons are drawn for 16, 22, 32 and 48 pixels; glyphs and the about box's
// drawings for their one size.
namespace orlavec {

// ImageList1: 0 idle, 1 High fired, 2 Down fired, 3 to 5 the microphone with a red, blue
// or green dot.
constexpr int kStateImageCount = 6;

// A null icon for -1 (no picture) and any other index outside the list.
QIcon StateImage(int index);

// The property dialog's window icon, and its picture of the wait.
QIcon PropertyIcon();
QIcon WaitIcon();

// The diskette beside "&Save config", 12 × 12.
QIcon SaveConfigPicture();
// The glyphs of the window's buttons ("&Start", "Mixer", "About"), 16 × 16.
QIcon RecordGlyph();
QIcon MixerGlyph();
QIcon AboutGlyph();

// The about box's banner across its top (411 × 77), and the small picture beside its link
// (16 × 16, transparent around the drawing).
QPixmap AboutBanner();
QPixmap AboutLinkPicture();

} // namespace orlavec
