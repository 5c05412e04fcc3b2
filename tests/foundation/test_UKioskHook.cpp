// Named hooks: each registers itself, an empty one is found by the start-up
// check (FATAL line, refused in strict mode) and names itself when called.
#include "LogCapture.h"
#include "UKioskHook.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The strict mode of the test programs, put back after each test.
class KioskHookTest : public ::testing::Test {
protected:
    void TearDown() override { TKioskHooks::SetStrict(fStrict); }
    bool fStrict = TKioskHooks::Strict();
};

} // namespace

TEST_F(KioskHookTest, AHookRegistersItselfAndIsListedUntilItGoes)
{
    const QString name = QStringLiteral("Test.Registered");
    {
        TKioskHook<int(int)> hook { "Test.Registered" };
        EXPECT_TRUE(TKioskHooks::Names().contains(name));
        EXPECT_EQ(TKioskHooks::Find(name), &hook);
        EXPECT_TRUE(TKioskHooks::Empty().contains(name));
        hook.Set([](int v) { return v * 2; });
        EXPECT_FALSE(TKioskHooks::Empty().contains(name));
        EXPECT_TRUE(bool(hook));
        EXPECT_EQ(hook(21), 42);
        hook.Set(nullptr);
        EXPECT_TRUE(TKioskHooks::Empty().contains(name));
    }
    EXPECT_FALSE(TKioskHooks::Names().contains(name)) << "a destroyed hook leaves the list";
    EXPECT_EQ(TKioskHooks::Find(name), nullptr);
}

TEST_F(KioskHookTest, AnEmptyHookCalledNamesItself)
{
    TKioskHook<void(const QString&)> hook { "Test.Empty" };
    try {
        hook(QStringLiteral("x"));
        FAIL() << "an empty hook raises";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Test.Empty: hook not set by the program's assembly"));
    }
}

TEST_F(KioskHookTest, TheStartUpCheckLogsEveryEmptyHookAtFatalAndRefusesInStrictMode)
{
    LogCapture log;
    auto first = std::make_unique<TKioskHook<void()>>("Test.CheckFirst");
    auto second = std::make_unique<TKioskHook<bool(int)>>("Test.CheckSecond");
    second->Set([](int) { return true; });

    TKioskHooks::SetStrict(false);
    const QStringList empty = TKioskHooks::Check();
    EXPECT_TRUE(empty.contains(QStringLiteral("Test.CheckFirst")));
    EXPECT_FALSE(empty.contains(QStringLiteral("Test.CheckSecond")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TKioskHooks.Check: hook not set: Test.CheckFirst")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Test.CheckSecond")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("FATAL")));

    TKioskHooks::SetStrict(true);
    try {
        TKioskHooks::Check();
        FAIL() << "strict mode refuses an empty hook";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Test.CheckFirst"))) << e.Message().toStdString();
    }

    first->Set([] {});
    // Other test hooks of this program may still be empty: only ours count.
    EXPECT_FALSE(TKioskHooks::Empty().contains(QStringLiteral("Test.CheckFirst")));
}
