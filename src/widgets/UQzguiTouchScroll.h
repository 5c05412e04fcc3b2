#pragma once
// Touch scrolling of every scroll area of the kiosk: a drag of whatever
// pointer the screen reports (finger, mouse, pen) moves the content, and a
// flick glides on with inertia (QScroller on the viewport). A press that
// moves less than the platform's drag distance stays a tap; a press on a
// gliding area stops it and selects nothing. Users ask whether a flick is
// still gliding, stop it, and lock touch scrolling while a finger drags
// content inside the area. Main thread only.
#include <QPoint>

class QAbstractScrollArea;
class QWidget;

namespace TQzguiTouchScroll {
// The area scrolls by a drag from now on (unlocked).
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
