#include "UQzguiTouchScroll.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScroller>
#include <QStyleHints>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {
const char* const kLockedProperty = "TouchScrollLocked";
const char* const kEnabledProperty = "TouchScrollEnabled";

bool enabled(const QAbstractScrollArea* area)
{
    return area && area->property(kEnabledProperty).toBool();
}

// The areas that touch-scroll under a press on w: those whose viewport holds
// it, innermost first. A scroll bar scrolls by itself, not by a drag.
QList<QPointer<QAbstractScrollArea>> areasUnder(QWidget* w)
{
    QList<QPointer<QAbstractScrollArea>> areas;
    if (qobject_cast<QAbstractSlider*>(w))
        return areas;
    for (QWidget* child = w; child && !child->isWindow(); child = child->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(child->parentWidget());
        if (area && area->viewport() == child && enabled(area))
            areas << area;
    }
    return areas;
}

QWidget* topLevelOf(QObject* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// Every scroll area of the kiosk scrolls under a drag of whatever pointer
// the screen reports: a mouse's button, a pen, and a finger on a touch
// screen (Qt turns a touch that no widget takes into the mouse's events;
// many kiosk screens report themselves as a mouse anyway). The drag is fed
// to the area's QScroller, which moves the content and glides on after the
// release. It watches the events as the window receives them, before any
// widget, and leaves them to the widgets as they were, except:
// - a press on an area that still glides stops the glide and reaches no
//   widget, nor does anything of that press (the tap selects nothing);
// - the release that ends a drag of the area reaches the pressed widget far
//   away from it, so that no control takes the drag for a click (the
//   controls of the lists also see that the content moved under them).
// The content under the press has the first say: a press that moves less
// than the platform's drag distance is left to the widgets (a tap stays a
// tap), and an area locked by the content (a picture, a page being dragged)
// does not scroll.
class TDragScroll : public QObject {
public:
    static TDragScroll& Instance()
    {
        static QPointer<TDragScroll> inst;
        if (!inst) {
            inst = new TDragScroll(qApp);
            qApp->installEventFilter(inst);
        }
        return *inst;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        if (fSending || !obj->isWindowType())
            return false;
        auto* me = static_cast<QMouseEvent*>(ev);
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
            return press(obj, me);
        case QEvent::MouseMove:
            return move(me);
        case QEvent::MouseButtonRelease:
            return release(me);
        default:
            // (the second press of a double tap)
            return fActive && fSwallow;
        }
    }

private:
    using QObject::QObject;

    static QScroller* scrollerOf(QAbstractScrollArea* area) { return QScroller::scroller(area->viewport()); }

    static void feed(QAbstractScrollArea* area, QScroller::Input input, const QPointF& global, qint64 ts)
    {
        scrollerOf(area)->handleInput(input, area->viewport()->mapFromGlobal(global), ts);
    }

    bool anyLocked() const
    {
        for (const auto& a : fAreas)
            if (a && TQzguiTouchScroll::TouchScrollLocked(a))
                return true;
        return false;
    }

    void reset()
    {
        fActive = fSwallow = fDragging = false;
        fArea = nullptr;
        fAreas.clear();
        fWindow = nullptr;
    }

    bool press(QObject* window, QMouseEvent* me)
    {
        if (fActive && fArea)
            scrollerOf(fArea)->stop();
        reset();
        if (me->button() != Qt::LeftButton || me->buttons() != Qt::LeftButton)
            return false;
        QWidget* top = topLevelOf(window);
        if (!top || QApplication::activePopupWidget())
            return false;
        QWidget* target = top->childAt(me->position().toPoint());
        fAreas = areasUnder(target ? target : top);
        if (fAreas.isEmpty() || anyLocked()) {
            fAreas.clear();
            return false;
        }
        fActive = true;
        fWindow = window;
        fPressGlobal = me->globalPosition();
        fPressTime = me->timestamp();
        // A press on an area still gliding stops it and is no tap; the
        // finger may drag it again from there.
        for (const auto& a : fAreas)
            fSwallow = TQzguiTouchScroll::StopTouchScrollRunning(a) || fSwallow;
        for (const auto& a : fAreas) {
            feed(a, QScroller::InputPress, fPressGlobal, fPressTime);
            if (scrollerOf(a)->state() == QScroller::Pressed) {
                fArea = a;
                break;
            }
        }
        return fSwallow;
    }

    // The drag goes to the first area (from the pressed one outward) that
    // can scroll in its direction.
    bool startDrag(const QPointF& global, qint64 ts)
    {
        for (qsizetype i = fArea ? fAreas.indexOf(fArea) : fAreas.size(); i < fAreas.size(); ++i) {
            QAbstractScrollArea* a = fAreas[i];
            if (!a)
                continue;
            if (a != fArea)
                feed(a, QScroller::InputPress, fPressGlobal, fPressTime);
            if (scrollerOf(a)->state() != QScroller::Pressed)
                continue;
            feed(a, QScroller::InputMove, global, ts);
            if (scrollerOf(a)->state() == QScroller::Dragging) {
                fArea = a;
                return true;
            }
            // (moved where this area cannot scroll)
            scrollerOf(a)->stop();
        }
        fArea = nullptr;
        return false;
    }

    bool move(QMouseEvent* me)
    {
        if (!fActive || !(me->buttons() & Qt::LeftButton))
            return false;
        const bool swallow = fSwallow;
        if (anyLocked()) {
            // The content under the finger took it (a picture, a page).
            if (fArea)
                scrollerOf(fArea)->stop();
            if (!swallow)
                reset();
            return swallow;
        }
        if (fDragging) {
            if (fArea)
                feed(fArea, QScroller::InputMove, me->globalPosition(), me->timestamp());
            return swallow;
        }
        if ((me->globalPosition() - fPressGlobal).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return swallow;
        if (startDrag(me->globalPosition(), me->timestamp()))
            fDragging = true;
        else if (!swallow)
            reset();
        return swallow;
    }

    bool release(QMouseEvent* me)
    {
        if (!fActive || me->button() != Qt::LeftButton)
            return false;
        const bool swallow = fSwallow;
        const bool dragged = fDragging;
        QPointer<QObject> window = fWindow;
        if (fArea)
            feed(fArea, QScroller::InputRelease, me->globalPosition(), me->timestamp());
        reset();
        if (swallow)
            return true;
        if (dragged && window) {
            const QPointF away(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
            QMouseEvent cancel(QEvent::MouseButtonRelease, away, away, away, me->button(), me->buttons(),
                               me->modifiers(), me->pointingDevice());
            cancel.setTimestamp(me->timestamp());
            fSending = true;
            QCoreApplication::sendEvent(window, &cancel);
            fSending = false;
            return true;
        }
        return false;
    }

    bool fActive = false;
    bool fSwallow = false;
    bool fDragging = false;
    QPointer<QAbstractScrollArea> fArea;
    QList<QPointer<QAbstractScrollArea>> fAreas;
    QPointer<QObject> fWindow;
    QPointF fPressGlobal;
    qint64 fPressTime = 0;
    bool fSending = false;
};
} // namespace

void TQzguiTouchScroll::Enable(QAbstractScrollArea* area)
{
    area->setProperty(kEnabledProperty, true);
    area->setProperty(kLockedProperty, false);
    QScroller* scroller = QScroller::scroller(area->viewport());
    QScrollerProperties props = scroller->scrollerProperties();
    // The platform's drag distance decides between a tap and a drag (see
    // TDragScroll); from there the content follows the finger at once.
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.0);
    scroller->setScrollerProperties(props);
    TDragScroll::Instance();
}

bool TQzguiTouchScroll::TouchScrollRunning(const QAbstractScrollArea* area)
{
    if (!area || !QScroller::hasScroller(area->viewport()))
        return false;
    // Scrolling covers a flick gliding on and a programmatic glide.
    return QScroller::scroller(area->viewport())->state() == QScroller::Scrolling;
}

bool TQzguiTouchScroll::StopTouchScrollRunning(QAbstractScrollArea* area)
{
    if (!TouchScrollRunning(area))
        return false;
    QScroller::scroller(area->viewport())->stop();
    return true;
}

bool TQzguiTouchScroll::TouchScrollLocked(const QAbstractScrollArea* area)
{
    return area && area->property(kLockedProperty).toBool();
}

void TQzguiTouchScroll::SetTouchScrollLocked(QAbstractScrollArea* area, bool locked)
{
    if (!area || TouchScrollLocked(area) == locked)
        return;
    area->setProperty(kLockedProperty, locked);
    if (locked && QScroller::hasScroller(area->viewport())) {
        // A glide stops; a drag the finger just began does not start.
        QScroller::scroller(area->viewport())->stop();
    }
}

void TTouchClickGuard::press(const QWidget* ctrl, QAbstractScrollArea* area)
{
    if (TQzguiTouchScroll::StopTouchScrollRunning(area)) {
        // The tap that stops a gliding list selects nothing.
        fStoppedGlide = true;
        fPtClickTop = QPoint(-1, -1);
        return;
    }
    fStoppedGlide = false;
    fPtClickTop = ctrl ? ctrl->mapToGlobal(QPoint(0, 0)) : QPoint(-1, -1);
}

bool TTouchClickGuard::clickAllowed(const QWidget* ctrl) const
{
    return ctrl && !fStoppedGlide && ctrl->mapToGlobal(QPoint(0, 0)) == fPtClickTop;
}
