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
TWindowPos MagnetAdjust(const TWindowPos& requested, const TWorkArea& work, int deltaMagnet,
                        bool sizingMode);

} // namespace orlavec
