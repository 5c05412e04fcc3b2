#pragma once
// A queue task that runs until its queue cancels it: it says that it has
// started, checks for cancellation every millisecond and says that it was
// cancelled before passing the cancellation on to its queue. For tests of
// what stops a running worker.
//
//   std::atomic<bool> started { false }, cancelled { false };
//   queue->AddCall(testsupport::untilCancelled(started, cancelled));
#include "UThreadTaskQueue.h"

#include <QThread>
#include <atomic>

namespace testsupport {

inline auto untilCancelled(std::atomic<bool>& started, std::atomic<bool>& cancelled)
{
    return [&started, &cancelled] {
        started = true;
        try {
            for (;;) {
                TThreadTaskQueueWithoutThread::CheckCancel();
                QThread::msleep(1);
            }
        } catch (const ECancel&) {
            cancelled = true;
            throw;
        }
    };
}

} // namespace testsupport
