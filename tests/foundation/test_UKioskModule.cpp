// The module loader with modules that another build of the program may leave
// beside it: a module of another interface version, one that tells no
// version, one that needs a symbol no library of the machine has, and a
// missing one are refused with a reason that says so, and nothing of them is
// called; a module of the program's own build is loaded and its entry works.
#include "IKioskHttp.h"
#include "UKioskModule.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using TTestModuleAnswer = int (*)();

} // namespace

TEST(KioskModuleTest, AModuleOfAnotherBuildIsRefusedWithTheReason)
{
    struct Case {
        const char* name;
        const char* module;
        const char* reason; // empty: loaded
    } cases[] = {
        { "of this build", "kiosk_testmodule_current", "" },
        { "of another interface version", "kiosk_testmodule_other_version",
          "it implements interface version 2, the program needs version 1" },
        { "telling no version", "kiosk_testmodule_no_version", "it tells no interface version" },
        { "needing a symbol no library has", "kiosk_testmodule_unresolved",
          "undefined symbol: KioskTestModuleOfANewerLibrary" },
        { "missing", "kiosk_testmodule_missing", "the file is missing" },
    };
    static_assert(kKioskHttpInterface == 1, "the reasons above name the versions the test modules tell");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.module);
        // The file the log line names is the one looked for.
        EXPECT_EQ(QFileInfo(KioskModulePath(name)).fileName(), QStringLiteral("lib%1.so").arg(name));
        // Twice: a refused module is refused again, a loaded one is kept.
        for (int i = 0; i < 2; ++i) {
            QString error;
            void* entry = KioskModuleEntry(name, "KioskTestModuleAnswer", kKioskHttpInterface, error);
            if (*c.reason == 0) {
                ASSERT_NE(entry, nullptr) << error.toStdString();
                EXPECT_EQ(reinterpret_cast<TTestModuleAnswer>(entry)(), 42);
            } else {
                EXPECT_EQ(entry, nullptr);
                EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
                EXPECT_FALSE(error.contains(QStringLiteral("liblib"))) << error.toStdString();
            }
        }
    }
}

// The program's own HTTP module, as its build puts it beside the program,
// tells the interface version the program was built with.
TEST(KioskModuleTest, TheProgramsHttpModuleTellsItsInterfaceVersion)
{
    QString error;
    EXPECT_NE(KioskModuleEntry(QStringLiteral("kiosk_http"), KIOSK_HTTP_ENTRY, kKioskHttpInterface, error), nullptr)
        << error.toStdString();
    // A program of another interface would not take it, even once loaded.
    EXPECT_EQ(KioskModuleEntry(QStringLiteral("kiosk_http"), KIOSK_HTTP_ENTRY, kKioskHttpInterface + 1, error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("implements interface version 1, the program needs version 2")))
        << error.toStdString();
}
