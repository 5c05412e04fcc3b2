#pragma once
// Full screen for the kiosk's window.
class QWidget;

// Shows the window full screen, also where no window manager honours the
// request (a bare kiosk, the demonstration's virtual display): the window
// then takes the whole screen itself.
void KioskFullScreenShow(QWidget* window);
