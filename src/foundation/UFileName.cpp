#include "UFileName.h"

#include <QCryptographicHash>

namespace {

// Characters no file-name component may hold here: the separators of both
// systems the kiosk's files travel between, control characters (C0, DEL,
// C1) and half of a surrogate pair (which cannot be written in UTF-8).
bool unsafeInName(const QString& name, qsizetype i)
{
    const QChar c = name.at(i);
    const ushort u = c.unicode();
    if (u == '/' || u == '\\' || u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return true;
    if (c.isHighSurrogate())
        return i + 1 >= name.size() || !name.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !name.at(i - 1).isHighSurrogate();
    return false;
}

// The longest start of `s` within `bytes` UTF-8 bytes, never splitting a
// surrogate pair.
QString utf8Head(const QString& s, qsizetype bytes)
{
    qsizetype used = 0, i = 0;
    while (i < s.size()) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < s.size();
        const ushort u = s.at(i).unicode();
        const qsizetype n = pair ? 4 : (u < 0x80 ? 1 : (u < 0x800 ? 2 : 3));
        if (used + n > bytes)
            break;
        used += n;
        i += pair ? 2 : 1;
    }
    return s.left(i);
}

} // namespace

QString TFileName::SafeFileNamePart(const QString& name)
{
    QString out = name;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (unsafeInName(name, i))
            out[i] = QLatin1Char('_');
    // Only dots (or nothing) left would still name the folder or its parent.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size())
        out.prepend(QLatin1Char('_'));
    if (out.toUtf8().size() <= kSafeNamePartMaxBytes)
        return out;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    return ShortenedKeepingExtension(out, kSafeNamePartMaxBytes, QLatin1Char('~') + digest);
}

QString TFileName::ShortenedKeepingExtension(const QString& name, qsizetype maxBytes, const QString& mark)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    const QString tail = mark + ext;
    return utf8Head(name.left(name.size() - ext.size()), maxBytes - tail.toUtf8().size()) + tail;
}
