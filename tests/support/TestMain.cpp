// Test main: the application object lives on the main thread for the whole
// run, as in the kiosk, so main-thread checks and queued calls behave as they
// do in production.
#include "UKioskHook.h"
#ifdef KIOSK_TEST_WEB
#include "UWebEngineStart.h"
#endif

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtGlobal>
#ifdef KIOSK_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

// The sanitizer runtimes read these before main. They are compiled into every
// test program rather than passed through CTest's environment, which splits a
// list of variables at its semicolons and loses all but the first.
extern "C" {
// Leaks inside system libraries that the tests cannot free.
const char* __lsan_default_suppressions()
{
    // (QScroller::grabGesture registers a recognizer of its own for each
    // area, which Qt drops without freeing when the area goes.)
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libdbus\n"
           "leak:QScroller::grabGesture\n";
}
// Qt is not built with ThreadSanitizer: the locks and queues inside its
// libraries (the thread pool, event posting, image scaling threads) are
// invisible to it, so the accesses they order look like races. Reports with
// a Qt library on the stack are left out; races between our own threads
// (std::thread, std::mutex, atomics) are still reported.
const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n"
           "race:libQt6Network.so\n"
           "race:libQt6DBus.so\n"
           "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n";
}
const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#ifdef KIOSK_TEST_WEB
// The programs that host the embedded browser: its libraries delete some
// objects through another type than they were made with, and no leak check
// at exit: LeakSanitizer stops every thread of the process to scan it, and
// among the browser's and the GL driver's threads its tracer has crashed
// ("Tracer caught signal 11") after the tests had passed. The same code is
// checked for leaks in the test programs without the browser.
const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif
}

// The offscreen platform's screen: a kiosk's 1280 x 800 touch screen, so a
// window the program puts in full screen has the size the tests expect.
static void offscreenScreenSet()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/kiosk-screen-XXXXXX.json"));
    if (!config.open())
        return;
    config.write(R"({ "screens": [ { "name": "kiosk", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

int main(int argc, char** argv)
{
#ifndef KIOSK_TEST_WEB
    offscreenScreenSet();
#else
    // The web roads run on the X server xvfb-run gives them, with the
    // platform Qt chooses there as on a store machine.
    //
    // The program's own set-up of its embedded browser: whether the pages
    // get a sandbox is decided here as in the program, never by the test.
    WebEngineStartPrepare();
#endif
    TestApp app(argc, argv);
    // A kiosk whose assembly left a named hook empty is refused: the test
    // that builds it fails.
    TKioskHooks::SetStrict(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
