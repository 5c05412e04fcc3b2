#pragma once
// The entropy decoding of the progressive reader at an eighth
// (TJpegScansEighth): the file's bytes read in pieces, the coded bits of a
// scan as the decoder (libjpeg) takes them (zeros past the data, a marker
// ending the data, restart markers), and Huffman tables and codes. A read
// ends from anywhere inside it with TStop, which says how.
#include "UJpegMarkers_p.h"
#include "UJpegScansEighth_p.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace JpegHuffman {

using TOutcome = TJpegScansEighth::TOutcome;

// Ends the read from anywhere inside it.
struct TStop {
    TOutcome outcome;
    // A cut: the data ran into a marker, not to the file's end.
    bool atMarker = false;
};

[[noreturn]] inline void leave()
{
    throw TStop { TOutcome::NotHandled };
}

[[noreturn]] inline void cut()
{
    throw TStop { TOutcome::Cut };
}

// The coded data of a scan needs bits past the marker that ends it: the
// decoder warns that the data segment ended early, which the codec takes
// for a broken picture as it takes the file's end.
[[noreturn]] inline void cutAtMarker()
{
    throw TStop { TOutcome::Cut, true };
}

[[noreturn]] inline void overLimit()
{
    throw TStop { TOutcome::OverLimit };
}

[[noreturn]] inline void stopped()
{
    throw TStop { TOutcome::ReadFailed };
}

inline constexpr size_t kChunk = 256 * 1024;

// The file's bytes, read in pieces; its end is a cut (the picture's end
// marker comes before it).
class TBytes {
public:
    TBytes(QIODevice& in, std::vector<uchar>& buffer)
        : fIn(in)
        , fBuf(buffer)
    {
    }
    // The next byte, or -1 at the file's end.
    int Next()
    {
        if (fPos == fLen && !fill())
            return -1;
        return fBuf[fPos++];
    }
    int Need()
    {
        const int c = Next();
        if (c < 0)
            cut();
        return c;
    }
    int Word()
    {
        const int hi = Need();
        return hi << 8 | Need();
    }
    // Bytes taken from the file so far.
    qint64 Pos() const { return fTaken - qint64(fLen - fPos); }
    void Skip(qint64 n)
    {
        while (n > 0) {
            if (fPos == fLen && !fill())
                cut();
            const size_t k = size_t(std::min<qint64>(n, qint64(fLen - fPos)));
            fPos += k;
            n -= qint64(k);
        }
    }

private:
    bool fill()
    {
        if (fEnded)
            return false;
        const qint64 n = fIn.read(reinterpret_cast<char*>(fBuf.data()), qint64(fBuf.size()));
        if (n < 0)
            throw TStop { TOutcome::ReadFailed };
        if (n == 0) {
            fEnded = true;
            return false;
        }
        fPos = 0;
        fLen = size_t(n);
        fTaken += n;
        return true;
    }

    QIODevice& fIn;
    std::vector<uchar>& fBuf;
    size_t fPos = 0;
    size_t fLen = 0;
    qint64 fTaken = 0;
    bool fEnded = false;
};

// The next marker from here, as the decoder finds it between segments; the
// file's end is a cut.
inline int nextMarker(TBytes& bytes)
{
    const int m = JpegMarkers::NextMarker(bytes);
    if (m < 0)
        cut();
    return m;
}

// The entropy-coded bits of a scan. Past its data (a marker, or the file's
// end) it gives zeros, as the decoder does; a bit used from there means
// the scan's data ran short: a cut, at the file's end or at a marker (where
// the decoder warns that the data segment ended early).
class TBits {
public:
    explicit TBits(TBytes& bytes)
        : fBytes(bytes)
    {
    }
    // Bits ahead, padded with zeros past the data (k <= 16).
    unsigned Peek(int k)
    {
        if (fCount < k)
            fill();
        if (fCount >= k)
            return unsigned(fAcc >> (fCount - k)) & ((1u << k) - 1);
        return unsigned(fAcc << (k - fCount)) & ((1u << k) - 1);
    }
    void Drop(int k)
    {
        if (fCount < k) {
            fill();
            if (fCount < k) {
                if (fMarker == 0)
                    cut();
                cutAtMarker();
            }
        }
        fCount -= k;
    }
    unsigned Get(int k)
    {
        if (k == 0)
            return 0;
        const unsigned v = Peek(k);
        Drop(k);
        return v;
    }
    // Passes over n bits whose values do not matter here.
    void Pass(int n)
    {
        while (n > 0) {
            const int k = std::min(n, 16);
            Drop(k);
            n -= k;
        }
    }
    // The marker that ends the data, once the bits have gone (the bits
    // still held are dropped, as the decoder drops them).
    int EndMarker()
    {
        fCount = 0;
        fAcc = 0;
        if (fMarker != 0) {
            const int m = fMarker;
            fMarker = 0;
            return m;
        }
        if (fEnded)
            cut();
        return nextMarker(fBytes);
    }
    // Data starts again after a restart marker.
    void Restart()
    {
        fCount = 0;
        fAcc = 0;
        fMarker = 0;
    }

private:
    void fill()
    {
        while (fCount <= 56 && fMarker == 0 && !fEnded) {
            int c = fBytes.Next();
            if (c < 0) {
                fEnded = true;
                break;
            }
            if (c == 0xFF) {
                int d;
                do
                    d = fBytes.Next();
                while (d == 0xFF);
                if (d < 0) {
                    fEnded = true;
                    break;
                }
                if (d != 0) {
                    fMarker = d;
                    break;
                }
            }
            fAcc = fAcc << 8 | uint64_t(c);
            fCount += 8;
        }
    }

    TBytes& fBytes;
    uint64_t fAcc = 0;
    int fCount = 0;
    int fMarker = 0;
    bool fEnded = false;
};

inline constexpr int kLook = 9;

// A Huffman table as its segment defines it, and what decoding needs of it.
struct THuffman {
    bool defined = false;
    std::array<uint8_t, 17> bits {};
    std::array<uint8_t, 256> values {};
    // Made by the first scan that uses it.
    bool derived = false;
    std::array<int32_t, 18> maxCode {};
    std::array<int32_t, 17> offset {};
    // By the next kLook bits: length << 8 | symbol, 0 for a longer code.
    std::array<uint16_t, 1 << kLook> look {};
};

// Builds the decoding tables; a table the decoder refuses (codes that do
// not fit their lengths, a DC size past 15) is not read here.
inline void derive(THuffman& h, bool dc)
{
    if (!h.defined)
        leave();
    // A table is made again only when a segment defines it again (a new
    // THuffman): the scans that share it use it as it was made.
    if (h.derived)
        return;
    int count = 0;
    for (int l = 1; l <= 16; ++l)
        count += h.bits[size_t(l)];
    if (count > 256)
        leave();
    if (dc)
        for (int i = 0; i < count; ++i)
            if (h.values[size_t(i)] > 15)
                leave();
    h.look.fill(0);
    int32_t code = 0;
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = h.bits[size_t(l)];
        if (n > 0) {
            h.offset[size_t(l)] = p - code;
            for (int i = 0; i < n; ++i, ++p, ++code) {
                if (code >= (int32_t(1) << l))
                    leave();
                if (l <= kLook) {
                    const int shift = kLook - l;
                    for (int fillBits = 0; fillBits < (1 << shift); ++fillBits)
                        h.look[size_t((code << shift) | fillBits)] = uint16_t(l << 8 | h.values[size_t(p)]);
                }
            }
            h.maxCode[size_t(l)] = code - 1;
        } else {
            h.maxCode[size_t(l)] = -1;
        }
        // The codes must fit their length, the last one not all ones.
        if (code >= (int32_t(1) << l))
            leave();
        code <<= 1;
    }
    h.maxCode[17] = 0x7FFFFFFF;
    h.derived = true;
}

inline int decode(TBits& bits, const THuffman& h)
{
    const unsigned ahead = bits.Peek(kLook);
    if (const uint16_t hit = h.look[ahead]; hit != 0) {
        bits.Drop(hit >> 8);
        return hit & 0xFF;
    }
    int l = kLook + 1;
    int32_t code = int32_t(bits.Peek(l));
    while (l <= 16 && code > h.maxCode[size_t(l)]) {
        ++l;
        code = int32_t(bits.Peek(l));
    }
    if (l > 16)
        leave(); // a bad code: the decoder's guess is its own
    bits.Drop(l);
    return h.values[size_t(code + h.offset[size_t(l)])];
}

inline int extend(unsigned r, int s)
{
    return int(r) < (1 << (s - 1)) ? int(r) - (1 << s) + 1 : int(r);
}

} // namespace JpegHuffman
