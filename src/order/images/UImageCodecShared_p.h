#pragma once
// What the codec's units share: how a failure names the file, the limit of
// a decoded picture's bytes, the size of a picture fitted into a box.
#include "UAppExceptions.h"
#include "UPictureLimits.h"

#include <QSize>
#include <QString>

namespace imagecodec {

inline constexpr qint64 kLimitBytes = qint64(PictureLimits::AllocationLimitMb) * 1024 * 1024;

inline QString fileLabel(const QString& path)
{
    return QStringLiteral(" (") + path + QLatin1Char(')');
}

[[noreturn]] inline void raiseLoad(const QString& path, const QString& problem)
{
    throw Exception(QStringLiteral("TImageCodec.LoadFromFile: ") + problem + fileLabel(path));
}

// The same for a picture whose bytes were read without fault and do not
// decode.
[[noreturn]] inline void raiseBroken(const QString& path, const QString& problem)
{
    throw EImgBroken(QStringLiteral("TImageCodec.LoadFromFile: ") + problem + fileLabel(path));
}

[[noreturn]] inline void raiseTooBig(const QString& path, QSize size)
{
    throw EImgTooBig(QStringLiteral("TImageCodec.LoadFromFile: picture too big (%1x%2)")
                         .arg(size.width())
                         .arg(size.height())
                     + fileLabel(path));
}

// Size inside the box (maxWidth, maxHeight) with the picture's ratio; the
// picture's own size when no box is given or it fits.
inline QSize fitInBox(QSize size, int maxWidth, int maxHeight)
{
    if (maxWidth <= 0 || maxHeight <= 0 || (size.width() <= maxWidth && size.height() <= maxHeight))
        return size;
    return size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace imagecodec
