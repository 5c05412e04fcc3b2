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
