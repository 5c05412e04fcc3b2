// Whether the embedded browser's pages get their sandbox: wherever the
// machine can give one, and never where the engine would end the program
// for lack of it.
#include "UWebEngineStart.h"

#include <gtest/gtest.h>

namespace {

TEST(WebEngineSandbox, OnWhereverTheMachineCanGiveIt)
{
    struct Case {
        const char* name;
        bool root;
        bool userNamespaces;
        bool offAlready;
        bool on;
        const char* reason; // part of the logged reason
    } cases[] = {
        { "a user account with user namespaces", false, true, false, true, "" },
        { "root (a store machine as set up)", true, true, false, false, "runs as root" },
        { "a user account without user namespaces", false, false, false, false, "no user namespace" },
        { "switched off by the machine's administrator", false, true, true, false, "QTWEBENGINE_DISABLE_SANDBOX" },
        { "root, switched off already", true, false, true, false, "QTWEBENGINE_DISABLE_SANDBOX" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWebEngineSandbox s = WebEngineSandboxDecide(c.root, c.userNamespaces, c.offAlready);
        EXPECT_EQ(s.on, c.on);
        EXPECT_EQ(s.reason.isEmpty(), c.on);
        EXPECT_TRUE(s.reason.contains(QLatin1String(c.reason))) << s.reason.toStdString();
    }
}

} // namespace
