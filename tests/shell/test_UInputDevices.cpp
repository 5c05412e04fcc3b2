/*
 * Feeds device lists in the kernel's text format to TInputDevices::HasKeyboard and compares its
 * answer with a table. The blocks at the top are the building pieces, and the table joins, cuts or
 * rewrites them to form whole lists. Two things must meet in one block for a yes: the EV line has
 * to announce key events, and the KEY line has to hold the low key numbers. The lists pass as byte
 * arrays, so no real device of the test machine takes part.
 */
#include "UInputDevices.h"

#include <gtest/gtest.h>

namespace {

// Blocks of the kernel's list as machines give them.
const char* const kPowerButton = "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
                                 "N: Name=\"Power Button\"\n"
                                 "P: Phys=LNXPWRBN/button/input0\n"
                                 "S: Sysfs=/devices/LNXSYSTM:00/LNXPWRBN:00/input/input0\n"
                                 "U: Uniq=\n"
                                 "H: Handlers=kbd event0 \n"
                                 "B: PROP=0\n"
                                 "B: EV=3\n"
                                 "B: KEY=10000000000000 0\n\n";
// This device has the kbd handler and announces key events (EV=3), just as a keyboard does. Its
// lowest KEY word is 0, though, so neither the handler nor EV is enough to call it a keyboard.
const char* const kVideoBus = "I: Bus=0019 Vendor=0000 Product=0006 Version=0000\n"
                              "N: Name=\"Video Bus\"\n"
                              "H: Handlers=kbd event2 \n"
                              "B: PROP=0\n"
                              "B: EV=3\n"
                              "B: KEY=3e000b00000000 0 0 0\n\n";
// The 400 stands in the sixth word from the right, so its bit 10 is key 5 * 64 + 10 = 330, far
// above a keyboard's rows.
const char* const kTouchScreen = "I: Bus=0003 Vendor=222a Product=0001 Version=0110\n"
                                 "N: Name=\"ILITEK ILITEK-TP\"\n"
                                 "H: Handlers=mouse0 event5 \n"
                                 "B: PROP=2\n"
                                 "B: EV=1b\n"
                                 "B: KEY=400 0 0 0 0 0\n"
                                 "B: ABS=260800000000003\n"
                                 "B: MSC=20\n\n";
// KEY words run from the highest keys to the lowest, so the last word covers keys 0 to 63. In
// fffffffffffffffe only bit 0 is clear, and number 0 is no real key.
const char* const kLaptopKeyboard = "I: Bus=0011 Vendor=0001 Product=0001 Version=ab83\n"
                                    "N: Name=\"AT Translated Set 2 keyboard\"\n"
                                    "H: Handlers=sysrq kbd event3 leds \n"
                                    "B: PROP=0\n"
                                    "B: EV=120013\n"
                                    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n"
                                    "B: MSC=10\n"
                                    "B: LED=7\n\n";
const char* const kUsbKeyboard = "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
                                 "N: Name=\"Logitech USB Keyboard\"\n"
                                 "H: Handlers=sysrq kbd leds event6 \n"
                                 "B: PROP=0\n"
                                 "B: EV=120013\n"
                                 "B: KEY=1000000000007 ff800000000007ff febeffdff3cfffff fffffffffffffffe\n\n";
// The keys of a remote control or a touch screen's volume buttons.
const char* const kMediaKeys = "I: Bus=0003 Vendor=0c45 Product=7403 Version=0110\n"
                               "N: Name=\"Touch Panel Consumer Control\"\n"
                               "B: EV=1f\n"
                               "B: KEY=3f000303ff 0 0 483ffff17aff32d bfd4444600000000 1 130ff38b17c000 677bfad9415fed "
                               "9ed68000004400 10000002\n\n";

} // namespace

// The near misses each break one condition. EV=1 lacks bit 1, the bit for key events;
// fffffffffffffff6 ends in binary 0110, so bit 3, the key 2, is missing; and EV and KEY split over
// two blocks must not be added together.
TEST(InputDevices, AKeyboardIsADeviceWithTheKeysOfAKeyboardsFirstRows)
{
    struct Case {
        const char* name;
        // Where blocks are joined without empty lines, the keyboard comes first, so a reader that
        // let the touch screen's KEY line replace it would answer no.
        QByteArray list;
        bool keyboard;
    } cases[] = {
        { "a laptop: its keyboard among its buttons", QByteArray(kPowerButton) + kVideoBus + kLaptopKeyboard, true },
        { "a touch kiosk: its screen and buttons, no keyboard",
          QByteArray(kPowerButton) + kVideoBus + kTouchScreen + kMediaKeys, false },
        { "a touch kiosk with a keyboard plugged in", QByteArray(kPowerButton) + kTouchScreen + kUsbKeyboard, true },
        { "no device listed (a container, a list that cannot be read)", QByteArray(), false },
        { "the last block without its empty line", QByteArray(kTouchScreen) + QByteArray(kUsbKeyboard).chopped(1), true },
        { "blocks without empty lines between them",
          QByteArray(kUsbKeyboard).replace("\n\n", "\n") + QByteArray(kTouchScreen).replace("\n\n", "\n"), true },
        { "a 32-bit kernel's words", "I: Bus=0011\nB: EV=120013\nB: KEY=402000000 3803078f 800d001 feffffdf "
                                     "ffefffff ffffffff fffffffe\n",
          true },
        { "a keyboard's keys without key events", "I: Bus=0011\nB: EV=1\nB: KEY=fffffffffffffffe\n", false },
        { "one key of the first rows missing", "I: Bus=0011\nB: EV=3\nB: KEY=fffffffffffffff6\n", false },
        { "a key bitmap that is no number", "I: Bus=0011\nB: EV=3\nB: KEY=keyboard\n", false },
        { "the key bitmap of another block", QByteArray("I: Bus=0011\nB: EV=3\n\n") + "I: Bus=0012\nB: KEY=fffffffffffffffe\n",
          false },
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the same expectation serves the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TInputDevices::HasKeyboard(c.list), c.keyboard);
    }
}
