// The on-screen keyboard: its place and arguments, and when the keyboard
// program is started and closed.
#include "UVirtualKeyboard.h"

#include "LogCapture.h"
#include "SessionBus.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QFile>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

TEST(VirtualKeyboardArgs, PlacementAndOptionsOnAFullHdWindow)
{
    struct Case {
        const char* name;
        QRect control;
        TVirtualKeyboardType type;
        bool kana;
        QString lang;
        QString logPath;
        QString expected;
    };
    const QString base = QStringLiteral("width=1024 height=300 left=448 top=780 titlebar=yes GetIMEStatusEveryTime=yes targetWHandle=77");
    const QString atTop = QStringLiteral("width=1024 height=300 left=448 top=0 titlebar=yes GetIMEStatusEveryTime=yes targetWHandle=77");
    const Case cases[] = {
        { "field in the upper half", QRect(100, 100, 400, 48), TVirtualKeyboardType::Default, false, "fr", "", base },
        { "no field", QRect(), TVirtualKeyboardType::Default, false, "fr", "", base },
        { "field reaching the lower 300 pixels", QRect(500, 760, 400, 48), TVirtualKeyboardType::Default, false, "fr", "", atTop },
        { "field beside the keyboard", QRect(10, 900, 400, 48), TVirtualKeyboardType::Default, false, "fr", "", base },
        { "Japanese", QRect(100, 100, 400, 48), TVirtualKeyboardType::NumberPad, true, "ja", "", base + " Lang=EN" },
        { "katakana field", QRect(100, 100, 400, 48), TVirtualKeyboardType::NumberPad, true, "fr", "", base + " Init=KANA" },
        { "numeric field", QRect(100, 100, 400, 48), TVirtualKeyboardType::NumberPad, false, "fr", "", base + " Init=EN" },
        { "log folder", QRect(100, 100, 400, 48), TVirtualKeyboardType::Default, false, "en", "/var/log/my kiosk",
          base + " \"logpath=/var/log/my kiosk\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyboardPlacement p;
        p.form = QRect(0, 0, 1920, 1080);
        p.control = c.control;
        p.type = c.type;
        p.kanaInput = c.kana;
        p.lang = c.lang;
        p.logPath = c.logPath;
        p.windowId = 77;
        EXPECT_EQ(TVirtualKeyboardService::ExternalArgumentText(p), c.expected);
    }
    // The log folder is one argument, spaces and all.
    TKeyboardPlacement p;
    p.form = QRect(0, 0, 1920, 1080);
    p.logPath = QStringLiteral("/var/log/my kiosk");
    EXPECT_EQ(TVirtualKeyboardService::ExternalArguments(p).last(), QStringLiteral("logpath=/var/log/my kiosk"));
    // The desktop keyboard gets the same place.
    EXPECT_EQ(TVirtualKeyboardService::DefaultArguments(p),
              (QStringList { "-x", "448", "-y", "780", "-s", "1024x300" }));
    // A window narrower than the keyboard, away from the origin.
    p.form = QRect(100, 50, 1000, 700);
    EXPECT_EQ(TVirtualKeyboardService::KeyboardRect(p), QRect(88, 450, 1024, 300));
}

// The keyboard leaves the field typed into, the screen's primary action
// ("Next") and the other fields and buttons beside them free: at an edge
// where one does, else with the window's content moved (the smallest move
// that keeps them all on the window), else the field and the action alone,
// else the keyboard between the two, else the field first. The field, the
// action and the others are in the window's coordinates, the keyboard on
// the screen.
TEST(VirtualKeyboard, KeyboardAndContentMoveLeaveTheFieldTheActionAndTheOthersFree)
{
    const QRect small(0, 0, 1280, 800), fullHd(0, 0, 1920, 1080);
    struct Case {
        const char* what;
        QRect form, control, action;
        QList<QRect> others;
        int top;    // the keyboard's top on the screen
        int offset; // the content's move down (negative: up)
        QRect fixed = QRect();
        QList<QRect> titles = {};
    } cases[] = {
        { "nothing in the way", small, QRect(100, 100, 400, 50), QRect(), {}, 500, 0 },
        { "the field low", small, QRect(100, 600, 400, 50), QRect(), {}, 0, 0 },
        { "Next at the bottom, the field in the middle", small, QRect(400, 320, 400, 50), QRect(1000, 720, 240, 64), {},
          0, 0 },
        { "the customer details at 1280 x 800: no edge frees them, the content moves down under the keyboard at the top",
          small, QRect(300, 198, 600, 48), QRect(1000, 570, 240, 64),
          { QRect(300, 266, 600, 48), QRect(300, 334, 600, 80) }, 0, 102 },
        { "the customer details at 1920 x 1080: the bottom frees them", fullHd, QRect(610, 338, 600, 48),
          QRect(1010, 710, 240, 64), { QRect(610, 406, 600, 48), QRect(610, 474, 600, 80) }, 780, 0 },
        { "a lower field kept free by the top edge", fullHd, QRect(700, 300, 500, 48), QRect(1600, 1000, 260, 64),
          { QRect(700, 800, 500, 48) }, 0, 0 },
        { "the others too far apart: the field and Next free, the content up", small, QRect(300, 150, 600, 48),
          QRect(1000, 560, 240, 64), { QRect(300, 760, 600, 30) }, 500, -124 },
        { "the field and Next too far apart to move: the keyboard between them", small, QRect(400, 100, 400, 50),
          QRect(1000, 720, 240, 64), {}, 420, 0 },
        { "Next above the field, too far apart: between them", small, QRect(400, 600, 400, 50),
          QRect(1000, 120, 240, 64), {}, 300, 0 },
        { "Next just under the bottom edge: a small move up", small, QRect(400, 200, 400, 50),
          QRect(1000, 450, 240, 64), {}, 500, -14 },
        { "the field low, Next under the top edge: a small move down", small, QRect(400, 550, 400, 50),
          QRect(1000, 290, 240, 64), {}, 0, 10 },
        { "a keyboard already up: only the content moves", small, QRect(300, 600, 600, 48), QRect(), {}, 500, -148,
          QRect(128, 500, 1024, 300) },
        { "a keyboard already up, the field free: nothing moves", small, QRect(300, 400, 600, 48), QRect(), {}, 0, 0,
          QRect(128, 0, 1024, 300) },
        { "a window away from the origin, the field under the bottom place", QRect(0, 300, 1280, 800),
          QRect(100, 600, 400, 50), QRect(), {}, 300, 0 },
        { "a window away from the origin, nothing under the bottom place", QRect(0, 300, 1280, 800),
          QRect(100, 100, 400, 50), QRect(), {}, 800, 0 },
        { "1920 x 1080: Next beside the keyboard", fullHd, QRect(700, 450, 500, 50), QRect(1600, 1000, 260, 64), {},
          780, 0 },
        { "a field taller than the room: the edge that covers less of it, the bottom on a tie", small,
          QRect(100, 50, 1000, 700), QRect(), {}, 500, 0 },
        // The operator code's popup in the middle of the window: its field,
        // its Cancel below it, its title above.
        { "a popup's title kept free: the bottom edge and a small move up rather than the top over the title", small,
          QRect(407, 385, 466, 44), QRect(), { QRect(723, 470, 150, 48) }, 500, -18, QRect(), { QRect(377, 261, 526, 35) } },
        { "a popup without a title: the top edge frees its field and buttons", small, QRect(407, 385, 466, 44), QRect(),
          { QRect(723, 470, 150, 48) }, 0, 0 },
        { "a title no place keeps free with the rest: given up before the others", small, QRect(300, 250, 600, 48),
          QRect(1000, 560, 240, 64), { QRect(300, 320, 600, 48) }, 0, 50, QRect(), { QRect(100, 0, 1000, 40) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKeyboardPlacement p;
        p.form = c.form;
        p.control = c.control;
        p.action = c.action;
        p.others = c.others;
        p.titles = c.titles;
        const TKeyboardArrangement a = TVirtualKeyboardService::Arrange(p, c.fixed);
        EXPECT_EQ(a.keyboard.top(), c.top);
        EXPECT_EQ(a.keyboard.size(), QSize(1024, 300));
        EXPECT_EQ(a.offset, c.offset);
    }
}

namespace {

// A keyboard program that only waits, and ends with success when asked to
// close (as the customer closes its window); its arguments land in a file.
// With a body it runs that instead of waiting.
// Its arguments are written once it is ready to be closed.
QString fakeKeyboard(const QTemporaryDir& dir, const char* body = "sleep 60 &\nwait $!\n")
{
    const QString path = dir.filePath(QStringLiteral("onboard"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\ntrap 'kill $! 2>/dev/null; exit 0' TERM\necho \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    f.write(body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

int keyboardStarts(const QTemporaryDir& dir)
{
    QFile f(dir.filePath(QStringLiteral("args.txt")));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

} // namespace

TEST(VirtualKeyboardService, ClosedKeyboardComesBackOnlyWhenTheFieldIsPressedAgain)
{
    QTemporaryDir dir;
    fakeKeyboard(dir);
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* first = new QLineEdit(&form);
    auto* second = new QLineEdit(&form);
    lay->addWidget(first);
    lay->addWidget(second);
    form.resize(800, 600);
    form.show();
    int started = 0;
    auto shown = [&] {
        ++started;
        return testsupport::waitFor(
            [&] { return kb.VirtualKeyboardState() == TvkbState::Shown && keyboardStarts(dir) == started; }, 10000);
    };
    auto closedByCustomer = [&] {
        ::kill(pid_t(kb.KeyboardProcessId()), SIGTERM);
        return testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::None; }, 10000);
    };

    EXPECT_TRUE(kb.ShowVirtualKeyboard(first));
    ASSERT_TRUE(shown());
    EXPECT_EQ(kb.LastArguments().mid(4), (QStringList { "-s", "1024x300" }));

    // Closed by the customer: the same field does not bring it back...
    ASSERT_TRUE(closedByCustomer());
    EXPECT_TRUE(kb.ShowVirtualKeyboard(first));
    EXPECT_EQ(kb.KeyboardProcessId(), 0);
    EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::None);
    // ...another field opens it at once...
    EXPECT_TRUE(kb.ShowVirtualKeyboard(second));
    ASSERT_TRUE(shown());
    ASSERT_TRUE(closedByCustomer());
    // ...and pressing the field again does too.
    kb.ResetVirtualKeyboard(second);
    EXPECT_TRUE(kb.ShowVirtualKeyboard(second));
    ASSERT_TRUE(shown());

    // Leaving the fields hides it, unless automatic hiding is off.
    EXPECT_TRUE(kb.HideVirtualKeyboard());
    EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::None);
    kb.setAutoHideKeyboard(false);
    kb.ShowVirtualKeyboard(first);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(kb.HideVirtualKeyboard());
    EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::Shown);
    kb.setAutoHideKeyboard(true);
    kb.HideVirtualKeyboard();
}

// Closed by the customer, the keyboard comes back at a tap on any part of a
// field that has the focus: the page of a memo, the editor of a spin box,
// anything inside a widget marked "takesText" (a web page's log-in form).
TEST(VirtualKeyboardService, ATapOnAnyPartOfTheFieldBringsTheClosedKeyboardBack)
{
    QTemporaryDir dir;
    fakeKeyboard(dir);
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    kb.Install();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* memo = new QPlainTextEdit(&form);
    auto* spin = new QDoubleSpinBox(&form);
    auto* web = new QWidget(&form);
    web->setProperty("takesText", true);
    auto* page = new QWidget(web);
    page->setFocusPolicy(Qt::StrongFocus);
    page->setFixedSize(200, 80);
    web->setFocusProxy(page);
    web->setMinimumSize(200, 80);
    auto* done = new QPushButton(QStringLiteral("OK"), &form);
    for (QWidget* w : { static_cast<QWidget*>(memo), static_cast<QWidget*>(spin), web, static_cast<QWidget*>(done) })
        lay->addWidget(w);
    form.resize(800, 600);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    struct Case {
        const char* what;
        QWidget* field;
        QWidget* tapped;
    } cases[] = {
        { "a memo's page", memo, memo->viewport() },
        { "a spin box's editor", spin, spin->findChild<QLineEdit*>() },
        { "a web page", web, page },
    };
    int started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.tapped, nullptr);
        QTest::mouseClick(c.tapped, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(testsupport::waitFor([&] { return c.field->hasFocus() || c.field->isAncestorOf(QApplication::focusWidget()); }));
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return kb.VirtualKeyboardState() == TvkbState::Shown && keyboardStarts(dir) == started + 1; }, 10000));
        ++started;
        // Closed with the keyboard's own key: not back by itself...
        ::kill(pid_t(kb.KeyboardProcessId()), SIGTERM);
        ASSERT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::None; }, 10000));
        kb.ShowVirtualKeyboard(c.field);
        EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::None);
        // ...but at a tap on the field.
        QTest::mouseClick(c.tapped, Qt::LeftButton, {}, QPoint(12, 12));
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return kb.VirtualKeyboardState() == TvkbState::Shown && keyboardStarts(dir) == started + 1; }, 10000));
        ++started;
        // Also at a tap that comes soon after the one before at its place:
        // the widget gets it as a double click.
        ::kill(pid_t(kb.KeyboardProcessId()), SIGTERM);
        ASSERT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::None; }, 10000));
        const QPointF at(12, 12);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, c.tapped->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(c.tapped, &twice);
        QTest::mouseRelease(c.tapped, Qt::LeftButton, {}, QPoint(12, 12));
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return kb.VirtualKeyboardState() == TvkbState::Shown && keyboardStarts(dir) == started + 1; }, 10000));
        ++started;
        // The next field starts from no keyboard.
        kb.HideVirtualKeyboard();
    }
    // Leaving the fields takes it away.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::Shown; }, 10000));
    done->setFocusPolicy(Qt::StrongFocus);
    done->setFocus();
    EXPECT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::None; }, 10000));
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
}

// A keyboard program that fails (no display, no session bus) or crashes is
// logged at ERROR with how it ended and started again at the next focus,
// also on the same field; after a few failures it is left alone, and the
// text field still works.
TEST(VirtualKeyboardService, AFailingKeyboardIsLoggedAndStartedAgainAtTheNextFocusAFewTimes)
{
    struct Case {
        const char* name;
        const char* body;  // the keyboard program's script; null: it waits and is killed
        const char* ended; // the ERROR line's end
    } cases[] = {
        { "ends at once with a failure", "exit 3\n", "ended with exit status 3" },
        { "crashes", nullptr, "crashed (signal 11)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        QTemporaryDir dir;
        if (c.body)
            fakeKeyboard(dir, c.body);
        else
            fakeKeyboard(dir);
        TVirtualKeyboardService kb;
        kb.setVirtualKeyboardPath(dir.path());
        QLineEdit field;
        field.show();
        for (int i = 1; i <= TVirtualKeyboardService::kFailedEndsMax; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(kb.ShowVirtualKeyboard(&field));
            if (!c.body) {
                ASSERT_TRUE(testsupport::waitFor(
                    [&] { return kb.VirtualKeyboardState() == TvkbState::Shown && keyboardStarts(dir) == i; }, 10000));
                ::kill(pid_t(kb.KeyboardProcessId()), SIGSEGV);
            }
            ASSERT_TRUE(testsupport::waitFor([&] { return log.Text().count(QString::fromLatin1(c.ended)) == i; }, 10000))
                << log.Text().toStdString();
            EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::None);
            EXPECT_EQ(keyboardStarts(dir), i);
        }
        EXPECT_TRUE(kb.Error());
        EXPECT_TRUE(log.Text().contains(QStringLiteral("failed 3 times, not started again"))) << log.Text().toStdString();
        for (const QString& l : log.Text().split(QLatin1Char('\n')))
            if (l.contains(QString::fromLatin1(c.ended)))
                EXPECT_TRUE(l.contains(QStringLiteral("ERROR"))) << l.toStdString();
        // Left alone from now on; typing still works.
        EXPECT_FALSE(kb.ShowVirtualKeyboard(&field));
        EXPECT_EQ(keyboardStarts(dir), TVirtualKeyboardService::kFailedEndsMax);
        QTest::keyClicks(&field, QStringLiteral("abc"));
        EXPECT_EQ(field.text(), QStringLiteral("abc"));
    }
}

// A keyboard the program itself closed leaves no ERROR line.
TEST(VirtualKeyboardService, AKeyboardClosedByTheProgramIsNoFailure)
{
    LogCapture log;
    QTemporaryDir dir;
    fakeKeyboard(dir);
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    QLineEdit field;
    field.show();
    ASSERT_TRUE(kb.ShowVirtualKeyboard(&field));
    ASSERT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::Shown; }, 10000));
    EXPECT_TRUE(kb.HideVirtualKeyboard());
    EXPECT_FALSE(log.Text().contains(QStringLiteral("ERROR"))) << log.Text().toStdString();
    EXPECT_FALSE(kb.Error());
}

TEST(VirtualKeyboardService, MissingProgramPutsTheServiceInErrorUntilReset)
{
    QTemporaryDir dir;
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    kb.setVirtualKeyboardExe(QStringLiteral("ScreenKeyboard"));
    kb.setVelmoraKeyboard(true);
    QLineEdit field;
    field.show();
    kb.ShowVirtualKeyboard(&field);
    EXPECT_TRUE(kb.Error());
    EXPECT_FALSE(kb.ShowVirtualKeyboard(&field));
    EXPECT_FALSE(kb.HideVirtualKeyboard());
    // The text field still works without a keyboard.
    QTest::keyClicks(&field, QStringLiteral("abc"));
    EXPECT_EQ(field.text(), QStringLiteral("abc"));
    kb.setVirtualKeyboardToDefault();
    EXPECT_FALSE(kb.Error());
    EXPECT_FALSE(kb.getVelmoraKeyboard());
    EXPECT_EQ(kb.Program(), QStringLiteral("/usr/bin/onboard"));
}

TEST(VirtualKeyboardService, FocusOnATextFieldStartsTheExternalKeyboardWithItsArguments)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("ScreenKeyboard"));
    QFile::copy(fakeKeyboard(dir), exe);
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    kb.setVirtualKeyboardExe(QStringLiteral("ScreenKeyboard"));
    kb.setVelmoraKeyboard(true);
    kb.setVirtualKeyboardLang(QStringLiteral("ja"));
    kb.Install();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* button = new QLineEdit(&form);
    auto* field = new QLineEdit(&form);
    lay->addWidget(button);
    lay->addWidget(field);
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    field->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::Shown; }, 10000));
    const QStringList args = kb.LastArguments();
    EXPECT_EQ(args.mid(0, 2), (QStringList { "width=1024", "height=300" }));
    EXPECT_TRUE(args.contains(QStringLiteral("Lang=EN")));
    EXPECT_TRUE(args.contains(QStringLiteral("targetWHandle=%1").arg(quint64(form.winId()))));
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
}

// ------------------------------------------------------ the keyboard on the bus

namespace {

// The desktop keyboard's stand-in (without a display: its service on the
// session bus alone, its close key the call Hide), copied into the folder.
QString busKeyboard(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("onboard"));
    QFile::copy(testsupport::sourceDir() + QStringLiteral("/tests/app/web/keyboard/onboard"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The test's side of the session bus.
class BusSide {
public:
    BusSide()
        : fBus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                             QStringLiteral("keyboard-test-%1").arg(++sCount)))
    {
    }
    ~BusSide() { QDBusConnection::disconnectFromBus(fBus.name()); }
    bool Connected() const { return fBus.isConnected(); }
    // The bus name of the keyboard run by that process (empty: none).
    QString NameOf(qint64 pid)
    {
        const QDBusReply<QStringList> holders = fBus.interface()->call(QStringLiteral("ListQueuedOwners"),
                                                                       QStringLiteral("org.onboard.Onboard"));
        for (const QString& n : holders.isValid() ? holders.value() : QStringList())
            if (qint64(fBus.interface()->servicePid(n).value()) == pid)
                return n;
        return {};
    }
    // What the keyboard of that name says of itself.
    bool Visible(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(name, QStringLiteral("/org/onboard/Onboard/Keyboard"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.onboard.Onboard.Keyboard") << QStringLiteral("Visible");
        const QDBusMessage r = fBus.call(get, QDBus::Block, 10000);
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
            && r.arguments().first().value<QDBusVariant>().variant().toBool();
    }
    // "Show" or "Hide" (the customer's close key), answered once done.
    bool Call(const QString& name, const char* method)
    {
        return fBus.call(QDBusMessage::createMethodCall(name, QStringLiteral("/org/onboard/Onboard/Keyboard"),
                                                        QStringLiteral("org.onboard.Onboard.Keyboard"),
                                                        QString::fromLatin1(method)),
                         QDBus::Block, 10000)
                   .type()
            == QDBusMessage::ReplyMessage;
    }

private:
    static inline int sCount = 0;
    QDBusConnection fBus;
};

// A keyboard of the test's own on the bus, started as another program
// would (the desktop's keyboard, or one left by an earlier kiosk).
class OtherKeyboard {
public:
    bool Start(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        busKeyboard(fDir);
        fProcess.setProcessEnvironment(env);
        fProcess.start(fDir.filePath(QStringLiteral("onboard")), { QStringLiteral("-s"), QStringLiteral("1024x300") });
        return fProcess.waitForStarted(10000);
    }
    qint64 Pid() const { return fPid ? fPid : (fPid = fProcess.processId()); }
    bool Running() const { return fProcess.state() != QProcess::NotRunning; }
    ~OtherKeyboard()
    {
        fProcess.terminate();
        fProcess.waitForFinished(10000);
    }

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    mutable qint64 fPid = 0;
};

// A session bus of the test's own, and the test's side of it.
class KeyboardOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fSession.Own())
            GTEST_SKIP() << "no dbus-daemon, or a session bus not the test's";
        fBus = std::make_unique<BusSide>();
        ASSERT_TRUE(fBus->Connected());
    }
    SessionBus fSession;
    std::unique_ptr<BusSide> fBus;
};

} // namespace

// The customer touches the keyboard's close key and then the field that
// has the focus: the kiosk may get his press before the keyboard's word
// that it hid itself. The keyboard comes back all the same. Pressed on the
// field before the close key (the finger then on the keyboard, the word
// that it left the kiosk's window come or not yet), it stays closed.
TEST_F(KeyboardOnTheBus, ThePressAfterTheCloseKeyBringsTheKeyboardBackWhicheverWordComesFirst)
{
    struct Case {
        const char* name;
        bool leftBefore;        // the finger went to the keyboard before the press
        bool onTheKeyboard;     // the finger is on the keyboard when its word comes
        bool leftAfter;         // the word that it left the kiosk came before the keyboard's
        bool back;              // the keyboard comes back
    } cases[] = {
        { "the close key, then the field: its word after the press", true, false, false, true },
        { "the field, then the close key", false, true, true, false },
        { "the field, then the close key, whose word overtakes the finger's", false, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        QTemporaryDir dir;
        busKeyboard(dir);
        TVirtualKeyboardService kb;
        kb.setVirtualKeyboardPath(dir.path());
        kb.Install();
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
        QWidget form;
        auto* lay = new QVBoxLayout(&form);
        auto* memo = new QPlainTextEdit(&form);
        lay->addWidget(memo);
        lay->addStretch();
        form.resize(800, 600);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QString own;
        ASSERT_TRUE(testsupport::waitFor([&] {
            own = fBus->NameOf(kb.KeyboardProcessId());
            return kb.VirtualKeyboardState() == TvkbState::Shown && !own.isEmpty() && fBus->Visible(own);
        }, 20000));

        // The finger leaves the kiosk's window for the keyboard's.
        auto fingerToTheKeyboard = [&] {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&form, &leave);
        };
        if (c.leftBefore)
            fingerToTheKeyboard();
        const QPoint onField = memo->viewport()->mapToGlobal(QPoint(20, 20));
        QCursor::setPos(onField);
        QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        if (c.onTheKeyboard)
            QCursor::setPos(onField + QPoint(0, memo->height() + 100));
        if (c.leftAfter)
            fingerToTheKeyboard();
        ASSERT_TRUE(fBus->Call(own, "Hide"));
        ASSERT_TRUE(testsupport::waitFor([&] { return log.Text().contains(QStringLiteral("keyboard hidden")); }, 20000));
        if (c.back) {
            EXPECT_TRUE(testsupport::waitFor([&] { return fBus->Visible(own); }, 20000)) << log.Text().toStdString();
            EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::Shown);
        } else {
            // A "Show" of the kiosk's would have reached the keyboard
            // before this question.
            EXPECT_FALSE(fBus->Visible(own));
            EXPECT_FALSE(log.Text().contains(QStringLiteral("shown again"))) << log.Text().toStdString();
            EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::Hidden);
        }
        kb.HideVirtualKeyboard();
    }
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
}

// Another keyboard on the session bus: the desktop's own holding the
// keyboard's name, or one an earlier kiosk left running (it says so in its
// environment). The kiosk ends the one left behind; beside the desktop's it
// runs its own and hides the other. It follows only its own: what the other
// says of itself changes nothing.
TEST_F(KeyboardOnTheBus, AnotherKeyboardOnTheBusIsNeitherFollowedNorShownInsteadOfTheKiosksOwn)
{
    struct Case {
        const char* name;
        const char* startedBy; // the other keyboard's mark: none, or a kiosk that no longer runs
        bool ended;            // the kiosk ends it
        const char* logged;
    } cases[] = {
        { "the desktop's own keyboard", nullptr, false, "another keyboard is on the session bus" },
        { "a keyboard left by an earlier kiosk", "999999999 12345", true, "left running by an earlier kiosk ended" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OtherKeyboard other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.startedBy)
            env.insert(TVirtualKeyboardService::StartedByVariable(), QString::fromLatin1(c.startedBy));
        ASSERT_TRUE(other.Start(env));
        QString otherName;
        ASSERT_TRUE(testsupport::waitFor([&] { return !(otherName = fBus->NameOf(other.Pid())).isEmpty(); }, 20000));

        QTemporaryDir dir;
        busKeyboard(dir);
        TVirtualKeyboardService kb;
        kb.setVirtualKeyboardPath(dir.path());
        QLineEdit field;
        field.show();
        ASSERT_TRUE(kb.ShowVirtualKeyboard(&field));
        QString own;
        ASSERT_TRUE(testsupport::waitFor([&] {
            own = fBus->NameOf(kb.KeyboardProcessId());
            return !own.isEmpty() && fBus->Visible(own);
        }, 20000)) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.logged))) << log.Text().toStdString();
        if (c.ended) {
            EXPECT_TRUE(testsupport::waitFor([&] { return !other.Running(); }, 10000));
            EXPECT_FALSE(kb.LastArguments().contains(QStringLiteral("--allow-multiple-instances")));
            continue;
        }
        EXPECT_TRUE(kb.LastArguments().contains(QStringLiteral("--allow-multiple-instances")));
        EXPECT_FALSE(fBus->Visible(otherName)) << "the other keyboard hidden";
        // What the other says of itself is not the kiosk's keyboard's state.
        ASSERT_TRUE(fBus->Call(otherName, "Show"));
        ASSERT_TRUE(fBus->Call(otherName, "Hide"));
        ASSERT_TRUE(fBus->Call(otherName, "Show"));
        EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::Shown);
        // The kiosk's own closed with its key: that one counts.
        ASSERT_TRUE(fBus->Call(own, "Hide"));
        EXPECT_TRUE(testsupport::waitFor([&] { return kb.VirtualKeyboardState() == TvkbState::Hidden; }, 10000));
        // And it comes back for the field pressed again, the kiosk's own.
        kb.ResetVirtualKeyboard(&field);
        ASSERT_TRUE(kb.ShowVirtualKeyboard(&field));
        EXPECT_TRUE(testsupport::waitFor([&] { return fBus->Visible(own); }, 10000));
        EXPECT_FALSE(log.Text().contains(QStringLiteral("handed over"))) << log.Text().toStdString();
        kb.HideVirtualKeyboard();
    }
}

// A keyboard an earlier kiosk left on the bus is ended as the kiosk
// starts, before any field has the focus: it does
// not stand over the home screen until the first tap. The desktop's own,
// and one of a kiosk still running, are left alone.
TEST_F(KeyboardOnTheBus, AKeyboardLeftByAnEarlierKioskIsEndedAtTheStart)
{
    // This process's mark: a kiosk that runs ("<pid> <start>").
    const QByteArray self = testsupport::readAll(QStringLiteral("/proc/self/stat"));
    const QList<QByteArray> fields = self.mid(self.lastIndexOf(')') + 2).split(' ');
    ASSERT_GT(fields.size(), 19);
    const QByteArray running = QByteArray::number(qint64(::getpid())) + ' ' + fields.at(19);
    struct Case {
        const char* name;
        QByteArray startedBy; // the other keyboard's mark (empty: none)
        bool ended;
    } cases[] = {
        { "a keyboard left by an earlier kiosk", "999999999 12345", true },
        { "a keyboard left by a kiosk whose process id was taken again", running.split(' ').at(0) + " 1", true },
        { "the desktop's own keyboard", {}, false },
        { "the keyboard of a kiosk still running", running, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OtherKeyboard other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!c.startedBy.isEmpty())
            env.insert(TVirtualKeyboardService::StartedByVariable(), QString::fromLatin1(c.startedBy));
        ASSERT_TRUE(other.Start(env));
        ASSERT_TRUE(testsupport::waitFor([&] { return !fBus->NameOf(other.Pid()).isEmpty(); }, 20000));
        {
            TVirtualKeyboardService kb;
            kb.LeftKeyboardsEnd();
            if (c.ended) {
                EXPECT_TRUE(testsupport::waitFor([&] { return !other.Running(); }, 20000)) << log.Text().toStdString();
                EXPECT_TRUE(log.Text().contains(QStringLiteral("left running by an earlier kiosk ended")))
                    << log.Text().toStdString();
            }
            EXPECT_EQ(kb.VirtualKeyboardState(), TvkbState::None) << "no keyboard of its own before a field";
        } // the service waits for its end of left keyboards
        if (!c.ended) {
            EXPECT_TRUE(other.Running());
            EXPECT_FALSE(log.Text().contains(QStringLiteral("left running"))) << log.Text().toStdString();
        }
    }
}

// A keyboard program that hands over to the one already on the bus (it
// shows that one and ends with success) has not been closed by the
// customer: the kiosk says so and starts it again, a few times.
TEST_F(KeyboardOnTheBus, AStartThatHandsOverIsNoClose)
{
    LogCapture log;
    OtherKeyboard other;
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(testsupport::waitFor([&] { return !fBus->NameOf(other.Pid()).isEmpty(); }, 20000));
    // A keyboard program that knows no way to run beside another.
    QTemporaryDir real;
    busKeyboard(real);
    QTemporaryDir dir;
    fakeKeyboard(dir, QStringLiteral("exec \"%1\" -s 1024x300\n").arg(real.filePath(QStringLiteral("onboard"))).toUtf8().constData());
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    kb.Install();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return kb.Error(); }, 60000)) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("handed over to the keyboard already on the session bus")),
              TVirtualKeyboardService::kFailedEndsMax)
        << log.Text().toStdString();
    EXPECT_EQ(keyboardStarts(dir), TVirtualKeyboardService::kFailedEndsMax);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("keyboard closed"))) << log.Text().toStdString();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
}

namespace {

// The longest time the main thread did not get back to its event loop,
// from a timer ticking every few milliseconds. Time the thread only waited
// for a processor (a busy machine) is not its own: the system counts it
// (schedstat's run delay) and it is taken off.
class MainThreadStall {
public:
    MainThreadStall()
    {
        fTimer.setInterval(5);
        fTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { tick(); });
        fClock.start();
        fLastNs = fClock.nsecsElapsed();
        fLastDelay = runDelayNs();
        fTimer.start();
    }
    qint64 LongestMs() const { return fLongestNs / 1000000; }
    int Ticks() const { return fTicks; }

private:
    // Nanoseconds this thread waited for a processor so far (0: unknown).
    static qint64 runDelayNs()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
        return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
    }
    void tick()
    {
        const qint64 now = fClock.nsecsElapsed();
        const qint64 delay = runDelayNs();
        fLongestNs = std::max(fLongestNs, (now - fLastNs) - (delay - fLastDelay) - qint64(fTimer.interval()) * 1000000);
        fLastNs = now;
        fLastDelay = delay;
        ++fTicks;
    }
    QTimer fTimer;
    QElapsedTimer fClock;
    qint64 fLastNs = 0;
    qint64 fLastDelay = 0;
    qint64 fLongestNs = 0;
    int fTicks = 0;
};

} // namespace

// A keyboard left by an earlier kiosk that takes two seconds to die, and a
// customer's tap on a field meanwhile: the left one is ended and the
// kiosk's own keyboard comes up, while the window goes on painting and
// taking taps (the bus and the waits are the service's thread's).
TEST_F(KeyboardOnTheBus, TheWindowIsNotHeldWhileALeftKeyboardTakesItsTimeToEnd)
{
    LogCapture log;
    OtherKeyboard left;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(TVirtualKeyboardService::StartedByVariable(), QStringLiteral("999999999 12345"));
    env.insert(QStringLiteral("ONBOARD_END_DELAY_MS"), QStringLiteral("2000"));
    ASSERT_TRUE(left.Start(env));
    ASSERT_TRUE(testsupport::waitFor([&] { return !fBus->NameOf(left.Pid()).isEmpty(); }, 20000));

    QTemporaryDir dir;
    busKeyboard(dir);
    TVirtualKeyboardService kb;
    kb.setVirtualKeyboardPath(dir.path());
    kb.Install();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    // From the kiosk's start on: its sweep of left keyboards, its window
    // (whose first field may take the focus as it shows), the customer's
    // first tap.
    MainThreadStall stall;
    kb.LeftKeyboardsEnd();
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* field = new QLineEdit(&form);
    auto* other = new QLineEdit(&form);
    lay->addWidget(field);
    lay->addWidget(other);
    form.resize(800, 600);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(left.Running()) << "the left keyboard was still there at the tap";
    // The window takes the keys typed meanwhile.
    QTest::keyClicks(field, QStringLiteral("abc"));
    QString own;
    ASSERT_TRUE(testsupport::waitFor([&] {
        own = fBus->NameOf(kb.KeyboardProcessId());
        return !left.Running() && !own.isEmpty() && fBus->Visible(own);
    }, 30000)) << log.Text().toStdString();
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("left running by an earlier kiosk ended"))) << log.Text().toStdString();
    EXPECT_GT(stall.Ticks(), 0);
    // The left keyboard takes two seconds to end: a window held for it
    // stalls that long; a busy machine's scheduling alone stalls it for
    // far less than half of it.
    EXPECT_LT(stall.LongestMs(), 1000) << "the main thread was held";
    std::cout << "longest main-thread stall: " << stall.LongestMs() << " ms over " << stall.Ticks() << " ticks\n";

    // Closed and started again at once: the window is not held either.
    MainThreadStall again;
    kb.HideVirtualKeyboard();
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] {
        own = fBus->NameOf(kb.KeyboardProcessId());
        return !own.isEmpty() && fBus->Visible(own);
    }, 30000)) << log.Text().toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("another keyboard is on the session bus"))) << log.Text().toStdString();
    EXPECT_LT(again.LongestMs(), 1000);
    kb.HideVirtualKeyboard();
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
}
