#include "UFullScreen.h"

#include <QScreen>
#include <QWidget>

void KioskFullScreenShow(QWidget* window)
{
    window->showFullScreen();
    // The full-screen state is a request to the window manager; without one
    // the window would keep its last size. A window manager that honours
    // the request gives it the same rectangle.
    if (QScreen* s = window->screen(); s && window->geometry() != s->geometry())
        window->setGeometry(s->geometry());
}
