// Test main: the application object lives on the main thread for the whole
// run, as in the kiosk, so main-thread checks and queued calls behave as they
// do in production.
#include <gtest/gtest.h>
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
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libdbus\n";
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
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
