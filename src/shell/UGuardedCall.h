#pragma once
// Event handlers of the screens run guarded: an error a handler raises is
// shown by the main window (IMainFrame::ShowEx) instead of escaping into
// Qt's event loop, where it would end the program.
#include <QAbstractButton>
#include <exception>
#include <utility>

class IMainFrame;

// Shows the error through the main window; nothing without one.
void GuardedCallError(IMainFrame* main, const std::exception& e);

template <class F>
void GuardedCall(IMainFrame* main, F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        GuardedCallError(main, e);
    }
}

// Connects a button's click to a handler of the controller, guarded. The
// connection ends with the button.
template <class T>
QMetaObject::Connection ConnectClickGuarded(QAbstractButton* button, IMainFrame* main, T* ctrl, void (T::*handler)())
{
    return QObject::connect(button, &QAbstractButton::clicked, button, [main, ctrl, handler] {
        GuardedCall(main, [ctrl, handler] { (ctrl->*handler)(); });
    });
}
