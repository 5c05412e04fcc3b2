#pragma once
// Whether the machine has a disc recorder, answered at once from the last
// scan. Listing the recorders may take seconds (every optical drive is
// asked), so the scan runs on a thread of its own: when the program starts
// and when a device comes or goes, never on the thread of a screen. Until the
// first scan has answered there is no recorder.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TCdRecorderPresence : public QObject {
public:
    // True when a recorder is there; called on the scan's thread.
    using TScan = std::function<bool()>;

    explicit TCdRecorderPresence(TScan scan = DefaultScan(), QObject* parent = nullptr);
    // Waits for a running scan to end.
    ~TCdRecorderPresence() override;
    TCdRecorderPresence(const TCdRecorderPresence&) = delete;
    TCdRecorderPresence& operator=(const TCdRecorderPresence&) = delete;

    // The last scan's answer; false before the first one.
    bool Present() const { return fPresent; }
    // A scan has answered.
    bool Known() const { return fKnown; }
    // Asks for a scan; one asked while another runs follows it (once).
    void Refresh();
    // Called on the thread that owns the object when an answer differs from
    // the previous one.
    void SetOnChanged(std::function<void()> changed) { fOnChanged = std::move(changed); }
    int ScansDone() const { return fScans; }

    // The disc burner's own listing (a failure counts as no recorder).
    static TScan DefaultScan();

private:
    void run();

    TScan fScan;
    std::function<void()> fOnChanged;
    std::mutex fSync;
    std::condition_variable fWake;
    bool fWanted = false;
    bool fStop = false;
    std::atomic<bool> fPresent { false };
    std::atomic<bool> fKnown { false };
    std::atomic<int> fScans { 0 };
    std::thread fThread;
};
