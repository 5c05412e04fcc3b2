#pragma once
// What a picture file's header announces, held against what the file can
// hold, before any decoder allocates for it.
//
// A decoder believes its header: a GIF of 35 bytes announcing 16000 x 16000
// pixels is decoded into a gigabyte of background, a PNG of 54 bytes whose
// text chunk announces 2 GB has that much allocated and cleared before the
// read finds the file's end. Here the file is walked first, reading only
// its structure: every block it announces must lie inside the file, the
// pixels a format must store (or code) must have the bytes to do it, and a
// compressed side chunk may not inflate past a bound. Only then is a
// decoder given the file.
//
// The formats known here are those of the image plug-ins a kiosk has: PNG
// (also inside an icon), GIF, BMP, ICO and CUR, PBM, PGM and PPM, XBM, XPM.
// Any other format is held to a bound of pixels per byte of file that no
// compression reaches.
#include <QByteArray>
#include <QSize>
#include <QString>

class QIODevice;

namespace ImageHeaders {

// The most that the compressed side chunks of a PNG (texts, colour profile)
// may inflate to, all together.
constexpr qint64 MaxInflatedSideBytes = 32ll << 20;

struct TVerdict {
    enum class TKind {
        Sound, // the decoder may be given the file
        TooBig, // the header announces more pixels than are believed
        Short, // the file is too short to hold what its header announces
        Damaged, // the structure is not the format's
        ReadFailed, // the device could not be read
    };
    TKind kind = TKind::Sound;
    // The size of the picture the decoder makes, when the header tells it
    // (a GIF's picture is its screen, whatever its first frame's size).
    QSize size;
    QString problem;
};

// Checks the picture on the device (random access) in the format given
// (lower case, as QImageReader names it); the device is left at its start.
// maxPixels: the most pixels a header may announce.
TVerdict Check(QIODevice& device, const QByteArray& format, qint64 maxPixels);

// The format of the picture whose file begins with head (its first few
// hundred bytes), for the formats Check walks, told by their magic bytes;
// empty for any other. Some readers allocate the picture already while
// they look whether a file is theirs (XBM): such a file is checked before
// any reader sees it.
QByteArray FormatOf(const QByteArray& head);

// Whether the format is one that Check walks (not only bounds by its size).
bool Knows(const QByteArray& format);

// For a format Check does not know: whether a picture of that size can
// come from a file of that many bytes.
bool SizeFitsFile(QSize size, qint64 fileBytes);

} // namespace ImageHeaders
