#pragma once
// The markers of a JPEG walked as the decoder (libjpeg) walks them between
// segments: the one walk behind the Exif capture of a header (and so the
// header size read from it) and the progressive reader at an eighth.
//
// Between segments, bytes other than 0xFF are passed over, and so are fill
// bytes (0xFF) and a stuffed zero (0xFF 0x00), which is coded data. A
// marker stands alone (the start and end of the picture, a restart, TEM)
// or opens a segment whose first two bytes give its length, those two
// included; a scan's coded data follows its segment.
#include <QByteArray>

namespace JpegMarkers {

constexpr int Soi = 0xD8;
constexpr int Eoi = 0xD9;
constexpr int Sos = 0xDA;

// Whether the marker stands alone, without a length.
constexpr bool StandsAlone(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The next marker of the bytes (a source with int Next(), the next byte or
// -1 at the end), as the decoder finds it between segments; -1 at the end.
template <typename TSource>
int NextMarker(TSource& bytes)
{
    for (;;) {
        int c = bytes.Next();
        while (c != 0xFF) {
            if (c < 0)
                return -1;
            c = bytes.Next();
        }
        do
            c = bytes.Next();
        while (c == 0xFF);
        if (c < 0)
            return -1;
        if (c != 0)
            return c;
    }
}

// The length of the segment whose marker was just read (its two bytes
// read); -1 at the end.
template <typename TSource>
int SegmentLength(TSource& bytes)
{
    const int hi = bytes.Next();
    const int lo = hi < 0 ? -1 : bytes.Next();
    return lo < 0 ? -1 : hi << 8 | lo;
}

// The bytes of a JPEG held in memory, from a place in them.
class TMemory {
public:
    explicit TMemory(const QByteArray& data, qsizetype from = 0)
        : fData(data)
        , fPos(from)
    {
    }
    int Next() { return fPos < fData.size() ? int(uchar(fData[fPos++])) : -1; }
    void Skip(qsizetype n) { fPos += n; }
    qsizetype Pos() const { return fPos; }

private:
    const QByteArray& fData;
    qsizetype fPos;
};

} // namespace JpegMarkers
