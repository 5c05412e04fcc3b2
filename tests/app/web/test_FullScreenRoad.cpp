// A kiosk account's window covers the whole screen, whatever its size, also
// on a bare X server where no window manager honours a request for full
// screen: the window is shown at the desktop program's size, and the lab's
// answer switches the kiosk to kiosk use. Run under Xvfb at 1280 x 800 and
// at 1920 x 1080.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include <QGuiApplication>
#include <QScreen>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class FullScreenRoadTest : public bookroad::DemoShopTest {};

TEST_F(FullScreenRoadTest, TheLabsSwitchToKioskUseCoversTheWholeScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "a real X server shows what a store's screen shows";
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.QzUseMode(), TQzUseMode::Kiosk);
    QScreen* screen = w.screen();
    ASSERT_NE(screen, nullptr);
    const QRect whole = screen->geometry();
    EXPECT_TRUE(waitFor([&] { return w.isFullScreen() && w.geometry() == whole; }, 10000))
        << "window " << w.geometry().width() << "x" << w.geometry().height() << "+" << w.geometry().x() << "+"
        << w.geometry().y() << " on a screen of " << whole.width() << "x" << whole.height();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    screen->grabWindow(0).save(QStringLiteral("/tmp/shots/app_fullscreen_%1x%2.png").arg(whole.width()).arg(whole.height()));
}

} // namespace
