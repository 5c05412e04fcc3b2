#pragma once
// Touch scrolling of every scroll area of the kiosk: a finger flick moves the
// content with inertia (QScroller on the viewport). Users ask whether a flick
// is still gliding, stop it (a tap on a gliding list selects nothing), and
// lock touch scrolling while a finger drags content inside the area.
// Main thread only.
#include <QPoint>

class QAbstractScrollArea;
class QWidget;

namespace TQzguiTouchScroll {
// Grabs the touch gesture on the area's viewport (unlocked).
void Enable(QAbstractScrollArea* area);
// The area's scroll animation is moving.
bool TouchScrollRunning(const QAbstractScrollArea* area);
// Stops a running movement where it is; true when there was one.
bool StopTouchScrollRunning(QAbstractScrollArea* area);
bool TouchScrollLocked(const QAbstractScrollArea* area);
// Locking stops a running movement; while locked a finger moves the content
// under it instead of scrolling. Locking twice or unlocking an unlocked area
// changes nothing.
void SetTouchScrollLocked(QAbstractScrollArea* area, bool locked);
} // namespace TQzguiTouchScroll

// The press-to-click rule of a control inside a scroll area: a press
// remembers where the control stands on the screen; a press on an area
// that is still gliding stops the glide and can never become a click; the
// release is a click only when the control has not moved since the press
// (the finger scrolled the area instead).
class TTouchClickGuard {
public:
    // area: the enclosing scroll area (may be null).
    void press(const QWidget* ctrl, QAbstractScrollArea* area);
    bool clickAllowed(const QWidget* ctrl) const;

private:
    QPoint fPtClickTop { -1, -1 };
    bool fStoppedGlide = true;
};
