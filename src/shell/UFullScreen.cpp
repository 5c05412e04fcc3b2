#include "UFullScreen.h"

#include <QScreen>
#include <QWidget>

void KioskFullScreenShow(QWidget* window)
{
    // The full-screen state is a request to the window manager; without one
    // the window would keep its last size, so it takes the screen's
    // rectangle itself first (a window manager that honours the request
    // gives it the same). Set after the state, the rectangle would take
    // the window out of its full-screen state again.
    if (QScreen* s = window->screen(); s && window->geometry() != s->geometry())
        window->setGeometry(s->geometry());
    window->showFullScreen();
}
