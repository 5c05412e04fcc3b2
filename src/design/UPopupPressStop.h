#pragma once
// Keeps the presses inside a popup's box from reaching its background
// panel. A control that does not take a press (a list or a grid passes its
// taps on to its parents) would otherwise let it travel up to the panel,
// which takes it for a tap beside the popup and closes the popup - in the
// middle of the tap that the control is still handling.
#include <QEvent>
#include <QObject>

class TPopupPressStop : public QObject {
public:
    using QObject::QObject;
    // Installs a stop on widget (owned by it).
    static void Install(QObject* widget) { widget->installEventFilter(new TPopupPressStop(widget)); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (o == parent()) {
                e->accept();
                return true;
            }
            return false;
        default:
            return QObject::eventFilter(o, e);
        }
    }
};
