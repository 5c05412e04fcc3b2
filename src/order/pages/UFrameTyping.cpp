#include "UFrameTyping.h"

#include <atomic>

namespace {
// Read by the screen's painting only; atomic as page previews may draw
// frames on the bitmap threads.
std::atomic<const TCustomizedFrame*> gTyped { nullptr };
} // namespace

void TFrameTyping::Set(const TCustomizedFrame* frame)
{
    gTyped.store(frame);
}

bool TFrameTyping::Is(const TCustomizedFrame* frame)
{
    return frame && gTyped.load() == frame;
}
