#pragma once
// A window that makes room for the on-screen keyboard by moving its whole
// content up or down (nothing in it is squeezed); what the move takes off
// the window can be scrolled back into sight.
class IKeyboardRoom {
public:
    virtual ~IKeyboardRoom() = default;
    // How far the content stands moved down (negative: up), in pixels.
    virtual int KeyboardOffset() const = 0;
    virtual void KeyboardOffsetSet(int dy) = 0;
};
