#pragma once
// A reduced PNG decode row by row: the picture's rows go through the codec's
// running shrink as they are inflated, so a thumbnail of a picture of 11500
// x 11500 pixels (a few hundred KiB of file) takes a few MiB, not the
// gigabyte of the whole picture. An interlaced picture gives its last pass
// only (every other row at full width), which is all a picture shrunk by
// half or more needs.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class TBoundedFile;

namespace PngRows {

// Whether the bytes begin a PNG file.
bool LooksLikePng(const QByteArray& head);

struct TResult {
    enum class TOutcome {
        Done, // image holds the picture
        NotTaken, // a decode of the whole picture serves better: the caller's
        TooBig, // the header announces more pixels than are believed
        ReadFailed, // the file could not be read (or its task is to stop)
        Damaged, // message tells what is wrong
    };
    TOutcome outcome = TOutcome::NotTaken;
    QImage image;
    QSize size; // the picture's size, once its header was read
    QString message;
};

// The size a picture of that size is decoded at.
using TWantedSize = std::function<QSize(QSize size)>;

// The picture of the open file (positioned at its start) shrunk to the size
// wantedOf answers for it: Format_ARGB32 when it has transparency,
// Format_RGB32 otherwise, with the colour space of its embedded profile.
// Not taken when nothing is to be shrunk (the whole picture is wanted).
TResult DecodeShrunk(TBoundedFile& file, qint64 maxPixels, const TWantedSize& wantedOf);

} // namespace PngRows
