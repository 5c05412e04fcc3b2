#pragma once
// The text frame the customer is typing in, if any. Its editor lies over
// the frame, transparent so the page shows through, and shows the text being
// typed: the page gives that frame its back colour only meanwhile, or the
// text as it was before the typing would show under the new one.
class TCustomizedFrame;

class TFrameTyping {
public:
    // frame: the one typed in from now on; nullptr once the typing ends.
    static void Set(const TCustomizedFrame* frame);
    static bool Is(const TCustomizedFrame* frame);
};
