#pragma once

// The edge snapping of a magnetic window, free of any window system: what a requested window
// position becomes before it takes effect.
namespace orlavec {

// A window's position and outer size, as a position-changing notice carries them.
struct TWindowPos {
    int X = 0;
    int Y = 0;
    int CX = 0;
    int CY = 0;

    friend bool operator==(const TWindowPos&, const TWindowPos&) = default;
};

// An outer size.
struct TWindowSize {
    int CX = 0;
    int CY = 0;
};

// The desktop's work area; Right and Bottom lie just outside it.
struct TWorkArea {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Pulls each edge of `requested` that comes within `deltaMagnet` pixels of the work area's
// edge, or lies beyond it, onto that edge. Left, right, top, bottom are tested in that order,
// each on what the tests before it left. When `sizingMode` is set (the user last resized the
// window) a pulled left or top edge keeps the requested right or bottom edge by changing the
// size, and a pulled right or bottom edge changes the size; otherwise the window moves whole.
// A size change never makes the window narrower or lower than `minimum` (or than it was asked
// to be, when that is less): in that direction the window moves whole instead.
TWindowPos MagnetAdjust(const TWindowPos& requested, const TWorkArea& work, int deltaMagnet,
                        bool sizingMode, TWindowSize minimum = {});

// Where the window goes when the program places it itself (the bounds of the settings, a
// restore): never a size change of the user's. The size is brought within `minimum` and the
// work area's size, so that absurd stored sizes fit; then the window moves whole into the work
// area with the magnet's pull, its top left corner inside even when the minimum does not fit.
TWindowPos PlaceWindow(const TWindowPos& wanted, const TWorkArea& work, int deltaMagnet,
                       TWindowSize minimum);

} // namespace orlavec
