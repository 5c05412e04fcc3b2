#include "UJpegMarkers_p.h"

#include <algorithm>

int JpegMarkers::SegmentsBeforeScan(const QByteArray& data, int most)
{
    if (data.size() < 2 || uchar(data[0]) != 0xFF || uchar(data[1]) != Soi)
        return 0;
    TMemory bytes(data, 2);
    int segments = 0;
    while (segments <= most) {
        const int marker = NextMarker(bytes);
        if (marker < 0 || marker == Sos || marker == Eoi)
            break;
        if (StandsAlone(marker))
            continue;
        ++segments;
        const int length = SegmentLength(bytes);
        if (length < 0)
            break;
        // A length short of its own two bytes: the decoder reads on after them.
        bytes.Skip(std::max(length - 2, 0));
    }
    return segments;
}
