#pragma once
// The machine's input devices as the kernel lists them
// (/proc/bus/input/devices): whether one of them is a physical keyboard, for
// the on-screen keyboard of a machine whose use is not known yet.
#include <QByteArray>
#include <QString>

class TInputDevices {
public:
    TInputDevices() = delete;

    static QString SystemListPath();
    // The kernel's list, at most kListMax bytes; empty when it cannot be
    // read.
    static QByteArray SystemList();
    // One of the devices of the list is a keyboard: it has keys, and among
    // them all those of a keyboard's first rows (Escape, the digits, Q to P,
    // A and S...). A power button, a lid switch, the keys of a touch screen or
    // of a remote control are no keyboard.
    static bool HasKeyboard(const QByteArray& list);

    static constexpr qint64 kListMax = 1 << 20;
};
