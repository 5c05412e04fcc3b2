#pragma once
// A clock the test sets for the files TBoundedFile opens, and a running task
// whose every question "stop now?" costs an hour of that clock.
#include "UBoundedFile.h"
#include "UThreadCancel.h"

namespace testsupport {

// It moves on by perLook every time it is looked at: a file looks at it as a
// wait for bytes begins and as it ends, so every open and read of the medium
// lasts perLook. Between reads it moves on by what the test adds (a reader
// decoding, or waiting for a processor).
struct MediumClock : IBoundedFileClock {
    qint64 now = 0;
    qint64 perLook = 0;
    qint64 NowMs() override { return now += perLook; }
};

// The running task goes on, but every time it is asked whether to stop
// (between the pieces of a copy, between a decoder's reads) an hour of the
// clock has passed: a reader busy, or waiting for a processor.
struct HourPerPoll : ICancelSource {
    explicit HourPerPoll(MediumClock& c) : clock(c) { }
    bool IsCancelRequested() const override
    {
        clock.now += 3600 * 1000;
        ++polls;
        return false;
    }
    MediumClock& clock;
    mutable int polls = 0;
};

} // namespace testsupport
