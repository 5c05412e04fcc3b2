#pragma once
// How two pictures of one size in Format_RGB32 differ, channel by channel:
// the codec's pixels held against the decoder's own (tests and benchmarks).
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace picturediff {

// The largest difference of a channel between the two pictures, and how
// many channels differ.
inline int largestDifference(const QImage& a, const QImage& b, qint64& differing)
{
    int largest = 0;
    differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            largest = std::max(largest, d);
            differing += d != 0;
        }
    }
    return largest;
}

} // namespace picturediff
