#pragma once
// Names of files made from values that come from outside.

#include <QString>

class TFileName {
public:
    TFileName() = delete;

    // The one routine that makes a value from outside (a lab's order
    // number, a customer's or a picture's name from a medium, a phone or an
    // album) into ONE component of a path that stays in its folder. A safe
    // name comes back unchanged (files already stored keep their names);
    // otherwise separators, control characters and halves of broken
    // surrogate pairs become "_", a name of dots only (or nothing) gets a
    // leading "_", and a name longer than kSafeNamePartMaxBytes in UTF-8 is
    // cut, keeping its extension, with a digest of the whole name so that
    // two long names stay apart. The limit leaves room within the system's
    // 255 bytes for what callers add ("-1", ".qzo", a temporary suffix).
    static QString SafeFileNamePart(const QString& name);
    // A name too long for a file name, within maxBytes UTF-8 bytes: its
    // start (never half a character), then mark (a digest of the name, so
    // that two long names stay apart) and its extension (a last dot and up
    // to 15 characters after it), which the picture masks look for.
    static QString ShortenedKeepingExtension(const QString& name, qsizetype maxBytes, const QString& mark);
    static constexpr int kSafeNamePartMaxBytes = 200;
};
