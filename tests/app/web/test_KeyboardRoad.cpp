// The desktop's on-screen keyboard in the running kiosk (under Xvfb): a
// touch-only customer who touches the name field of the customer-details
// screen finds the keyboard's window on the screen; where the keyboard
// program cannot run, the kiosk logs why and carries on.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UVirtualKeyboard.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <iostream>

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

// Whether a window named "Onboard" is mapped and viewable on the screen.
bool keyboardWindowViewable()
{
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Onboard\""));
    for (const QString& l : windowsShown().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && xwininfo({ QStringLiteral("-id"), m.captured(1) }).contains(QStringLiteral("IsViewable")))
            return true;
    }
    return false;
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
    ASSERT_TRUE(name && waitFor([&] { return name->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }));

    // The keyboard's window comes, or the program could not run: then the
    // kiosk said so in its log, and the customer still types.
    const QString program = vk.Program();
    bool onScreen = false;
    bool failed = false;
    ASSERT_TRUE(waitFor([&] {
        onScreen = vk.VirtualKeyboardState() == TvkbState::Shown && keyboardWindowViewable();
        failed = fLog.Text().contains(QStringLiteral("TVirtualKeyboardWin: keyboard program ") + program);
        return onScreen || failed;
    }, 60000)) << "neither a keyboard window nor a logged error: " << windowsShown().toStdString();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.screen()->grabWindow(0).save(QStringLiteral("/tmp/shots/app_keyboard_details.png"));
    if (!onScreen) {
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("ERROR"))) << fLog.Text().toStdString();
        std::cerr << "The keyboard program could not run here; the kiosk logged it.\n";
    }
    QTest::keyClicks(name, QStringLiteral("Martin"));
    EXPECT_EQ(name->text(), QStringLiteral("Martin"));
}

} // namespace
