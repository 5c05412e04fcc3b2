#include "UInputDevices.h"

#include <QFile>
#include <QList>

namespace {

// The lowest word of a capability bitmap ("B: KEY=... 3ff ffffffffffff
// fffe": words of the machine's long, the most significant first).
bool lowestWord(const QByteArray& bitmap, quint64& word)
{
    const QList<QByteArray> words = bitmap.simplified().split(' ');
    if (words.isEmpty() || words.last().isEmpty())
        return false;
    bool ok = false;
    word = words.last().toULongLong(&ok, 16);
    return ok;
}

// A device's block: it has key events (EV_KEY, bit 1 of EV) and every key
// from 1 to 31 (KEY_ESC .. KEY_S), the rule by which udev tells a keyboard.
bool blockIsKeyboard(const QByteArray& ev, const QByteArray& key)
{
    quint64 events = 0;
    quint64 keys = 0;
    if (!lowestWord(ev, events) || !(events & 0x2) || !lowestWord(key, keys))
        return false;
    constexpr quint64 kFirstRows = 0xFFFFFFFEull;
    return (keys & kFirstRows) == kFirstRows;
}

} // namespace

QString TInputDevices::SystemListPath()
{
    return QStringLiteral("/proc/bus/input/devices");
}

QByteArray TInputDevices::SystemList()
{
    QFile f(SystemListPath());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // (a file of the proc file system tells no size: read up to the bound)
    return f.read(kListMax);
}

bool TInputDevices::HasKeyboard(const QByteArray& list)
{
    QByteArray ev;
    QByteArray key;
    const auto blockEnd = [&] {
        const bool keyboard = blockIsKeyboard(ev, key);
        ev.clear();
        key.clear();
        return keyboard;
    };
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        // A block ends with an empty line; one that begins ("I: Bus=...")
        // ends the one before all the same.
        if (line.isEmpty() || line.startsWith("I:")) {
            if (blockEnd())
                return true;
        } else if (line.startsWith("B: EV=")) {
            ev = line.mid(6);
        } else if (line.startsWith("B: KEY=")) {
            key = line.mid(7);
        }
    }
    return blockEnd();
}
