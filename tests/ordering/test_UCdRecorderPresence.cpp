// The disc recorder's presence: scanned off the main thread, answered at
// once from the last scan, refreshed on demand.
#include "LogCapture.h"
#include "TestSupport.h"
#include "UCdRecorderPresence.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

using testsupport::waitFor;

TEST(CdRecorderPresence, AnswersAtOnceWhileASlowScanRunsThenFollowsIt)
{
    // A scan that takes as long as the test says, as a drive that spins up.
    std::atomic<bool> release { false };
    std::atomic<bool> recorder { true };
    std::atomic<int> scanning { 0 };
    TCdRecorderPresence presence([&] {
        ++scanning;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return recorder.load();
    });
    int changes = 0;
    presence.SetOnChanged([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++changes;
    });
    presence.Refresh();
    ASSERT_TRUE(waitFor([&] { return scanning.load() == 1; }));
    // The cart asks while the drive is still being scanned: no wait, no
    // recorder yet.
    EXPECT_FALSE(presence.Present());
    EXPECT_FALSE(presence.Known());
    release = true;
    ASSERT_TRUE(waitFor([&] { return presence.Known() && changes == 1; }));
    EXPECT_TRUE(presence.Present());

    // A device came or went: the recorder was pulled out.
    release = false;
    recorder = false;
    presence.Refresh();
    ASSERT_TRUE(waitFor([&] { return scanning.load() == 2; }));
    // Asked twice more meanwhile: one more scan follows.
    presence.Refresh();
    presence.Refresh();
    EXPECT_TRUE(presence.Present()) << "the last answer until the scan ends";
    release = true;
    ASSERT_TRUE(waitFor([&] { return presence.ScansDone() == 3; }));
    EXPECT_FALSE(presence.Present());
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2) << "told once per change";
}

TEST(CdRecorderPresence, AFailingScanMeansNoRecorderAndTheOwnerCanGoAnyTime)
{
    auto presence = std::make_unique<TCdRecorderPresence>([]() -> bool { throw std::runtime_error("no bus"); });
    presence->Refresh();
    ASSERT_TRUE(waitFor([&] { return presence->Known(); }));
    EXPECT_FALSE(presence->Present());
    // Destroyed while a scan is asked: it waits for the thread, nothing is
    // delivered to a gone object.
    presence->Refresh();
    presence.reset();
    QCoreApplication::processEvents();
}

// The program's own scan of this machine's drives (libburn answers "not
// finished yet" before it has looked at them all): it ends with an answer,
// recorder or none, and a machine without a recorder is no error.
TEST(CdRecorderPresence, TheMachinesDrivesAreScannedToTheEndWithoutAnError)
{
    LogCapture log;
    const TCdRecorderPresence::TScan scan = TCdRecorderPresence::DefaultScan();
    scan();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("drives listing"))) << log.Text().toStdString();
}
