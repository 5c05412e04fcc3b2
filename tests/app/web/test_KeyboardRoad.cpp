// The desktop's on-screen keyboard in the running kiosk (under Xvfb): a
// touch-only customer who touches the name field of the customer-details
// screen finds the keyboard's window on the screen; where the keyboard
// program cannot run, the kiosk logs why and carries on.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UVirtualKeyboard.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <iostream>
#include <optional>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// A session bus of the test's own, as a kiosk's desktop session has one
// (the keyboard program needs it); the machine's own, when there is one,
// is left alone.
class SessionBus {
public:
    SessionBus()
    {
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        fDaemon.start(daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!fDaemon.waitForStarted(10000) || !fDaemon.waitForReadyRead(10000))
            return;
        const QByteArray address = fDaemon.readLine().trimmed();
        if (address.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        fSet = true;
    }
    ~SessionBus()
    {
        if (fSet)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            if (!fDaemon.waitForFinished(5000))
                fDaemon.kill();
            fDaemon.waitForFinished(5000);
        }
    }

private:
    QProcess fDaemon;
    bool fSet = false;
};

QString xwininfo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The windows of the X server's screen, one line each.
QString windowsShown()
{
    return xwininfo({ QStringLiteral("-root"), QStringLiteral("-tree") });
}

// The keyboard's window as the X server stacks it: its place on the screen,
// and whether it lies above the kiosk's window.
struct KeyboardWindow {
    QRect rect;
    bool aboveKiosk = false;
};

// The viewable window named "Onboard", if any. The root's children are
// listed from the top of the stacking order down.
std::optional<KeyboardWindow> keyboardWindow(WId kiosk)
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"Onboard\".*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s"));
    const QString kioskId = QStringLiteral("0x%1 ").arg(kiosk, 0, 16);
    bool kioskSeen = false;
    for (const QString& l : xwininfo({ QStringLiteral("-root"), QStringLiteral("-children") }).split(QLatin1Char('\n'))) {
        if (l.trimmed().startsWith(kioskId))
            kioskSeen = true;
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && xwininfo({ QStringLiteral("-id"), m.captured(1) }).contains(QStringLiteral("IsViewable")))
            return KeyboardWindow { QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                                          m.captured(3).toInt()),
                                    !kioskSeen };
    }
    return std::nullopt;
}

// Share of the pixels of the rectangle in which the screen shows something
// else than the kiosk's own window: the keyboard drawn over it.
double shareNotKiosk(QWidget& kiosk, const QRect& rect)
{
    const QImage screen = kiosk.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = kiosk.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = rect & screen.rect() & own.rect().translated(kiosk.geometry().topLeft());
    if (r.isEmpty())
        return 0;
    const QPoint at = kiosk.geometry().topLeft();
    qint64 differ = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            differ += screen.pixel(x, y) != own.pixel(x - at.x(), y - at.y());
    return double(differ) / (((r.width() + 1) / 2) * ((r.height() + 1) / 2));
}

class KeyboardRoadTest : public bookroad::DemoShopTest {
protected:
    void TearDown() override
    {
        TVirtualKeyboardService::Instance().setVirtualKeyboardToDefault();
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
        DemoShopTest::TearDown();
    }
    SessionBus fBus;
};

TEST_F(KeyboardRoadTest, TheNameFieldOfTheCustomerDetailsBringsTheKeyboardOnTheScreen)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) << "x11-utils";
    // The machine's keyboard program, where the program finds it.
    TKioskWorld world = World();
    world.keyboardFolder.clear();
    SendNavi w(fCfg.get(), world);
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_EQ(w.QzUseMode(), TQzUseMode::Kiosk);
    ASSERT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always);
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();

    w.goWorkflowStep(&S::TCtrlCustomerDetails, true, true);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCustomerDetails)) << shown(w);
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditCustomerDetailsName"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("ButtonCustomerDetailsPlaceOrder"));
    // The customer taps the field once the step is on the screen whole: its
    // button is shown after its fields, and the form is placed again then.
    ASSERT_TRUE(name && next && waitFor([&] { return name->isVisible() && next->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }));

    // The keyboard's window comes above the kiosk's full-screen window and
    // is drawn there (mapped is not yet seen: a window under the kiosk's, or
    // not yet painted, leaves the customer without keys), or the program
    // could not run: then the kiosk said so in its log, and the customer
    // still types.
    const QString program = vk.Program();
    bool onScreen = false;
    bool failed = false;
    std::optional<KeyboardWindow> kb;
    double drawn = 0;
    ASSERT_TRUE(waitFor([&] {
        kb = vk.VirtualKeyboardState() == TvkbState::Shown ? keyboardWindow(w.winId()) : std::nullopt;
        drawn = kb && kb->aboveKiosk ? shareNotKiosk(w, kb->rect) : 0;
        onScreen = drawn > 0.5;
        failed = fLog.Text().contains(QStringLiteral("TVirtualKeyboardWin: keyboard program ") + program);
        return onScreen || failed;
    }, 60000)) << "neither a keyboard drawn above the kiosk nor a logged error: keyboard window "
               << (kb ? (kb->aboveKiosk ? "above" : "UNDER") : "none") << " the kiosk's, "
               << int(drawn * 100) << "% of its place not the kiosk's; " << windowsShown().toStdString();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.screen()->grabWindow(0).save(QStringLiteral("/tmp/shots/app_keyboard_details.png"));
    if (!onScreen) {
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("ERROR"))) << fLog.Text().toStdString();
        std::cerr << "The keyboard program could not run here; the kiosk logged it.\n";
    }
    QTest::keyClicks(name, QStringLiteral("Martin"));
    EXPECT_EQ(name->text(), QStringLiteral("Martin"));

    // Where the program put the keyboard (its place arguments): clear of
    // the field typed into and of "Next", on the kiosk's 1280 x 800 screen
    // (neither edge clears both: the keyboard stands between them).
    const QStringList args = vk.LastArguments();
    const int x = args.indexOf(QStringLiteral("-x")), y = args.indexOf(QStringLiteral("-y"));
    ASSERT_TRUE(x >= 0 && y >= 0) << args.join(u' ').toStdString();
    const QRect keys(args.at(x + 1).toInt(), args.at(y + 1).toInt(), TVirtualKeyboardService::kWidth,
                     TVirtualKeyboardService::kHeight);
    auto onScreenRect = [](QWidget* wd) { return QRect(wd->mapToGlobal(QPoint(0, 0)), wd->size()); };
    ASSERT_TRUE(next->isVisible());
    EXPECT_FALSE(keys.intersects(onScreenRect(name))) << "the keyboard covers the name field: keys at " << keys.y()
                                                      << ", Next at " << onScreenRect(next).y() << ", the field at "
                                                      << onScreenRect(name).y();
    EXPECT_FALSE(keys.intersects(onScreenRect(next))) << "the keyboard covers Next: keys at " << keys.y() << ", Next at "
                                                       << onScreenRect(next).y() << ", the field at "
                                                       << onScreenRect(name).y();
}

} // namespace
