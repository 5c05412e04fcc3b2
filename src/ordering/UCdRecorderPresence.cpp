/*
 * Runs one worker thread that sleeps until a scan is asked for, runs the scan without holding the
 * lock and publishes the answer in atomics that other threads read without waiting. Refresh and
 * the destructor speak to the worker through two flags guarded by fSync and wake it with fWake. A
 * changed answer is passed to the owner's thread as a queued call.
 */
#include "UCdRecorderPresence.h"

#include "UCDBurner.h"
#include "UDebug.h"

TCdRecorderPresence::TCdRecorderPresence(TScan scan, QObject* parent)
    : QObject(parent)
    , fScan(std::move(scan))
    , fThread([this] { run(); })
{
}

TCdRecorderPresence::~TCdRecorderPresence()
{
    {
        std::lock_guard lk(fSync);
        fStop = true;
    }
    fWake.notify_all();
    fThread.join();
}

void TCdRecorderPresence::Refresh()
{
    {
        std::lock_guard lk(fSync);
        fWanted = true;
    }
    fWake.notify_all();
}

void TCdRecorderPresence::run()
{
    for (;;) {
        {
            std::unique_lock lk(fSync);
            fWake.wait(lk, [this] { return fWanted || fStop; });
            if (fStop)
                return;
            // Cleared before the scan starts, so a Refresh that comes during the scan sets it
            // again: three such calls lead to one more scan.
            fWanted = false;
        }
        bool present = false;
        try {
            present = fScan && fScan();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCdRecorderPresence: recorder scan"), e);
        }
        // The first answer counts as a change even when it is false, the value fPresent starts
        // with.
        const bool changed = !fKnown || present != fPresent;
        fPresent = present;
        fKnown = true;
        ++fScans;
        if (changed)
            LogInfo(present ? QStringLiteral("TCdRecorderPresence: a disc recorder is present")
                            : QStringLiteral("TCdRecorderPresence: no disc recorder"));
        // Delivered through the owner's event queue: gone with the owner.
        if (changed)
            QMetaObject::invokeMethod(this, [this] {
                if (fOnChanged)
                    fOnChanged();
            }, Qt::QueuedConnection);
    }
}

TCdRecorderPresence::TScan TCdRecorderPresence::DefaultScan()
{
    return [] {
        // A machine whose drives cannot be listed burns no disc.
        try {
            CDBurner burner;
            return burner.GetActiveDrive() != nullptr;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCdRecorderPresence: drives listing"), e);
            return false;
        }
    };
}
