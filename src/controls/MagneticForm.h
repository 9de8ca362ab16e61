#pragma once

#include "core/MagneticSnap.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

namespace orlavec {

// Makes the top-level window that owns it magnetic: after every move or resize, an outer
// edge within DeltaMagnet pixels of the edge of its screen's work area, or beyond it, is put
// onto that edge. A change that resizes the window (its client area) is a resize: pulled edges
// change the size, never below the window's minimum; any other change, the frame a window
// manager puts around the window included, moves it whole. Created with a window as owner it
// attaches itself at once and detaches when destroyed; with any other owner, and on Wayland
// (where the compositor places windows), it does nothing.
class TMagneticForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(int DeltaMagnet READ DeltaMagnet WRITE SetDeltaMagnet)

public:
    explicit TMagneticForm(QObject* owner);
    ~TMagneticForm() override;

    int DeltaMagnet() const { return FDeltaMagnet; }
    // Takes effect with the next move or resize.
    void SetDeltaMagnet(int value) { FDeltaMagnet = value; }

    // The window it is attached to; null when unattached.
    QWidget* OwnerForm() const { return FOwnerForm; }

    // Whether the last change it saw resized the window rather than only moving it: a pulled
    // edge then changes the size so the opposite edge stays put.
    bool SizingMode() const { return FSizingMode; }

    // Puts the owner window at `wanted` (outer bounds) the way the program places it itself,
    // from its settings or on a restore: its size within its minimum and its screen's work
    // area, moved whole into that work area (PlaceWindow). The frame counts once the window
    // manager has put it around the window; before, the bounds are the client area's. Returns
    // the outer bounds given; unattached, only the size is brought within bounds.
    TWindowPos PlaceOwner(const TWindowPos& wanted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BoundsChanged();
    void MagnetAdjust();
    TWindowSize MinimumOuterSize() const;
    bool PartlyLanded(const QRect& frame) const;
    void RetryTimerOnTimer();

    QPointer<QWidget> FOwnerForm;
    QPointer<QWidget> FWindow; // the owner when it is a window, attached or not
    int FDeltaMagnet = 10;
    bool FSizingMode = false;
    bool FAdjusting = false;
    QRect FLastFrame;            // the outer bounds as the last notice found them
    QRect FChangeFrom;           // and as they were before the change still being made
    QSize FLastClientSize;       // the client area's size, likewise
    QSize FChangeFromClientSize; // and before the change
    // The outer bounds last asked of the window system, until they land.
    QRect FRequest;
    QRect FRequestFrom; // and the bounds it was asked from
    QTimer FSettleTimer;
    QTimer FRetryTimer;
    int FRetriesLeft = 0;
};

} // namespace orlavec
