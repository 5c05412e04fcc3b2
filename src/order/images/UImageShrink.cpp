#include "UImageShrink_p.h"

#include "UImageBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The decoder writes a row it is given on a 16-byte boundary with stores
// that bypass the cache (right for a whole picture, which is not read again
// soon); a shrink reads each row right after it is written, and reading it
// back from memory cost more than the shrink's arithmetic. The ring's rows
// therefore start 4 bytes past such a boundary, where the decoder's stores
// stay in the cache.
constexpr size_t kRowMisalign = 4;

// Shares of an input pixel in an output pixel, in fixed point.
constexpr int kShrinkShareBits = 14;
constexpr int kShrinkOne = 1 << kShrinkShareBits;

// The input pixels that each output pixel of an axis covers, with their
// shares of it (summing to exactly one).
struct ShrinkAxis {
    std::vector<int> first;  // per output pixel: its first input pixel
    std::vector<int> count;  // per output pixel: how many input pixels
    std::vector<int> offset; // per output pixel: where its shares start
    std::vector<int> share;
    int widest = 0; // the largest count
};

// Area averaging from `from` pixels down to `to` (to <= from): output pixel
// i covers [i * from / to, (i + 1) * from / to) of the input.
ShrinkAxis shrinkAxis(int from, int to)
{
    ShrinkAxis t;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.offset.resize(size_t(to));
    const double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double a = i * scale;
        const double b = std::min<double>(from, (i + 1) * scale);
        const int j0 = int(a);
        const int j1 = std::min(from, int(std::ceil(b)));
        t.first[size_t(i)] = j0;
        t.count[size_t(i)] = j1 - j0;
        t.offset[size_t(i)] = int(t.share.size());
        t.widest = std::max(t.widest, j1 - j0);
        int sum = 0;
        size_t largest = t.share.size();
        for (int j = j0; j < j1; ++j) {
            const double covered = std::min<double>(b, j + 1) - std::max<double>(a, j);
            const int w = int(std::lround(covered / scale * kShrinkOne));
            if (largest == t.share.size() || w > t.share[largest])
                largest = t.share.size();
            t.share.push_back(w);
            sum += w;
        }
        // Rounding leftovers go to the largest share: the shares sum to one.
        t.share[largest] += kShrinkOne - sum;
    }
    return t;
}

// The same axis with exactly `taps` taps per output pixel (2 or 3; missing
// ones with no share), the first moved back where they would pass the
// input's end: the form of the fast path, for a shrink by less than half (an
// output pixel then covers three input pixels at most, two when the scale
// is one and a quarter, as from 800 to 640).
struct ShrinkAxisFast {
    int taps = 0;
    std::vector<int> first;
    std::vector<quint16> share15; // down: `taps` per output pixel, 15 fraction bits
    // Across: per tap, the shares in 16 fraction bits (a whole share, only
    // where the axis is not shrunk, as 65535), each four times over (once a
    // channel), output pixel after output pixel: one load gives the factors
    // of consecutive pixels.
    std::vector<quint16> wide[3];
};

bool fastTaps(const ShrinkAxis& a, int from, ShrinkAxisFast& out)
{
    const int taps = std::max(2, a.widest);
    if (taps > 3 || from < taps)
        return false;
    const size_t n = a.first.size();
    out.taps = taps;
    out.first.resize(n);
    out.share15.assign(n * size_t(taps), 0);
    for (int k = 0; k < 3; ++k)
        out.wide[k].assign(n * 4, 0);
    for (size_t i = 0; i < n; ++i) {
        const int base = std::min(a.first[i], from - taps);
        out.first[i] = base;
        for (int k = 0; k < a.count[i]; ++k) {
            const int tap = a.first[i] + k - base;
            const int share = a.share[size_t(a.offset[i] + k)];
            out.share15[i * size_t(taps) + size_t(tap)] = quint16(share << (15 - kShrinkShareBits));
            std::fill_n(out.wide[tap].begin() + qsizetype(i * 4), 4,
                        quint16(std::min(share << (16 - kShrinkShareBits), 65535)));
        }
    }
    return true;
}

// The input rows of a shrink: row(y) answers input row y (4 bytes a pixel).
using ShrinkRows = std::function<const uchar*(int y)>;

// Output rows of any shrink, one at a time: each input row is averaged
// across once, as the rows down reach it, and kept while they need it (8
// fraction bits).
class ShrinkAnyTaps {
public:
    ShrinkAnyTaps(const ShrinkAxis& hx, const ShrinkAxis& vy)
        : fHx(hx)
        , fVy(vy)
        , fWidth(int(hx.first.size()))
        , fRingRows(vy.widest + 1)
        , fAcross(size_t(fRingRows) * size_t(fWidth) * 4)
        , fRowOf(size_t(fRingRows), -1)
        , fSum(size_t(fWidth) * 4)
    {
    }

    void make(int y, uchar* o, const ShrinkRows& rows)
    {
        constexpr int drop = kShrinkShareBits + 8;
        constexpr quint32 half = 1u << (drop - 1);
        std::fill(fSum.begin(), fSum.end(), half);
        for (int k = 0; k < fVy.count[size_t(y)]; ++k) {
            const quint16* row = across(fVy.first[size_t(y)] + k, rows);
            const quint32 w = quint32(fVy.share[size_t(fVy.offset[size_t(y)] + k)]);
            for (size_t i = 0; i < fSum.size(); ++i)
                fSum[i] += quint32(row[i]) * w;
        }
        for (size_t i = 0; i < fSum.size(); ++i)
            o[i] = uchar(std::min<quint32>(255, fSum[i] >> drop));
    }

private:
    const quint16* across(int y, const ShrinkRows& rows)
    {
        const size_t slot = size_t(y % fRingRows);
        quint16* r = fAcross.data() + slot * size_t(fWidth) * 4;
        if (fRowOf[slot] == y)
            return r;
        fRowOf[slot] = y;
        const uchar* line = rows(y);
        for (int x = 0; x < fWidth; ++x) {
            const uchar* p = line + size_t(fHx.first[size_t(x)]) * 4;
            const int* w = fHx.share.data() + fHx.offset[size_t(x)];
            quint32 c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int k = 0; k < fHx.count[size_t(x)]; ++k, p += 4) {
                c0 += quint32(p[0]) * quint32(w[k]);
                c1 += quint32(p[1]) * quint32(w[k]);
                c2 += quint32(p[2]) * quint32(w[k]);
                c3 += quint32(p[3]) * quint32(w[k]);
            }
            constexpr int drop = kShrinkShareBits - 8;
            constexpr quint32 half = 1u << (drop - 1);
            quint16* o = r + size_t(x) * 4;
            o[0] = quint16((c0 + half) >> drop);
            o[1] = quint16((c1 + half) >> drop);
            o[2] = quint16((c2 + half) >> drop);
            o[3] = quint16((c3 + half) >> drop);
        }
        return r;
    }

    const ShrinkAxis& fHx;
    const ShrinkAxis& fVy;
    int fWidth;
    int fRingRows;
    std::vector<quint16> fAcross;
    std::vector<int> fRowOf;
    std::vector<quint32> fSum;
};

// One row of a shrink by less than half, down: rows r0, r1 [and r2] of the
// input into `down` (7 fraction bits). Each input byte a counts as
// floor(a * w / 256) with its share w in 15 fraction bits: the high half of
// the 16-bit product (a << 8) * w, one instruction a lane in vector form.
// The floors lose less than 3/128 of a level. `units`: bytes of an input
// row. Plain code, then SSE2 and AVX2 forms of the same arithmetic.
template<int V>
size_t downRowPlain(const uchar* r0, const uchar* r1, const uchar* r2, const quint16* w, quint16* down, size_t from,
                    size_t units)
{
    const unsigned w2 = V == 3 ? w[2] : 0;
    for (size_t i = from; i < units; ++i)
        down[i] = quint16(((r0[i] * unsigned(w[0])) >> 8) + ((r1[i] * unsigned(w[1])) >> 8) + ((r2[i] * w2) >> 8));
    return units;
}

#ifdef __SSE2__
template<int V>
size_t downRowSse2(const uchar* r0, const uchar* r1, const uchar* r2, const quint16* w, quint16* down, size_t units)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(qint16(w[0]));
    const __m128i w1 = _mm_set1_epi16(qint16(w[1]));
    const __m128i w2 = _mm_set1_epi16(qint16(V == 3 ? w[2] : 0));
    size_t i = 0;
    for (; i + 16 <= units; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        // Bytes into the high halves of 16-bit lanes: a << 8.
        __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a), w0),
                                   _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, b), w1));
        __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a), w0),
                                   _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, b), w1));
        if constexpr (V == 3) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + i));
            lo = _mm_add_epi16(lo, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, c), w2));
            hi = _mm_add_epi16(hi, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, c), w2));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down + i + 8), hi);
    }
    return i;
}

// One row across: `down` (input pixels of four 7-fraction channels) into
// the output row, from output pixel x on by fours; answers where it
// stopped. Each tap counts floor(p * w / 65536), w its share in 16 fraction
// bits: the high half of the unsigned 16-bit product; then (sum + 64) >> 7.
// The pixels a tap reads for consecutive output pixels are brought side by
// side (each output pixel's first two input pixels are one 16-byte load).
template<int H>
int acrossRowSse2(const quint16* down, const int* first, const quint16* const* wide, uchar* o, int x, int dw)
{
    const __m128i round = _mm_set1_epi16(64);
    // Output pixels at and at + 1, 16-bit channels.
    auto two = [&](int at) {
        const quint16* pa = down + size_t(first[at]) * 4;
        const quint16* pb = down + size_t(first[at + 1]) * 4;
        const __m128i qa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
        const __m128i qb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
        __m128i s = _mm_add_epi16(
            _mm_mulhi_epu16(_mm_unpacklo_epi64(qa, qb), _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide[0] + 4 * at))),
            _mm_mulhi_epu16(_mm_unpackhi_epi64(qa, qb), _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide[1] + 4 * at))));
        if constexpr (H == 3) {
            const __m128i c = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + 8)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + 8)));
            s = _mm_add_epi16(s, _mm_mulhi_epu16(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide[2] + 4 * at))));
        }
        return _mm_srli_epi16(_mm_add_epi16(s, round), 7);
    };
    for (; x + 4 <= dw; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + size_t(x) * 4), _mm_packus_epi16(two(x), two(x + 2)));
    return x;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define KIOSK_SHRINK_AVX2 1
#define KIOSK_AVX2 __attribute__((target("avx2")))

template<int V>
KIOSK_AVX2 size_t downRowAvx2(const uchar* r0, const uchar* r1, const uchar* r2, const quint16* w, quint16* down,
                              size_t units)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w0 = _mm256_set1_epi16(qint16(w[0]));
    const __m256i w1 = _mm256_set1_epi16(qint16(w[1]));
    const __m256i w2 = _mm256_set1_epi16(qint16(V == 3 ? w[2] : 0));
    size_t i = 0;
    for (; i + 32 <= units; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i));
        __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, a), w0),
                                      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, b), w1));
        __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, a), w0),
                                      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, b), w1));
        if constexpr (V == 3) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i));
            lo = _mm256_add_epi16(lo, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, c), w2));
            hi = _mm256_add_epi16(hi, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, c), w2));
        }
        // Each 128-bit lane works on its own 16 bytes: lane 0 of lo and hi
        // holds bytes 0..15, lane 1 bytes 16..31.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(down + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(down + i + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}

// The first two input pixels (16 bytes) of output pixel i, and the third.
inline __m128i tapsOneTwo(const quint16* down, const int* first, int i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + size_t(first[i]) * 4));
}

inline __m128i tapThree(const quint16* down, const int* first, int i)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(down + size_t(first[i]) * 4 + 8));
}

// Output pixels at .. at + 3 (16-bit channels), as acrossRowSse2 makes them.
template<int H>
KIOSK_AVX2 inline __m256i fourPixelsAvx2(const quint16* down, const int* first, const quint16* const* wide, int at)
{
    // Lanes: pixels at and at + 2, then at + 1 and at + 3; unpacked by 64
    // bits, the taps of at, at + 1 | at + 2, at + 3 in order.
    const __m256i r02
        = _mm256_inserti128_si256(_mm256_castsi128_si256(tapsOneTwo(down, first, at)), tapsOneTwo(down, first, at + 2), 1);
    const __m256i r13
        = _mm256_inserti128_si256(_mm256_castsi128_si256(tapsOneTwo(down, first, at + 1)), tapsOneTwo(down, first, at + 3), 1);
    const __m256i* w = nullptr;
    w = reinterpret_cast<const __m256i*>(wide[0] + 4 * at);
    __m256i s = _mm256_mulhi_epu16(_mm256_unpacklo_epi64(r02, r13), _mm256_loadu_si256(w));
    w = reinterpret_cast<const __m256i*>(wide[1] + 4 * at);
    s = _mm256_add_epi16(s, _mm256_mulhi_epu16(_mm256_unpackhi_epi64(r02, r13), _mm256_loadu_si256(w)));
    if constexpr (H == 3) {
        const __m128i c01 = _mm_unpacklo_epi64(tapThree(down, first, at), tapThree(down, first, at + 1));
        const __m128i c23 = _mm_unpacklo_epi64(tapThree(down, first, at + 2), tapThree(down, first, at + 3));
        w = reinterpret_cast<const __m256i*>(wide[2] + 4 * at);
        s = _mm256_add_epi16(s, _mm256_mulhi_epu16(_mm256_inserti128_si256(_mm256_castsi128_si256(c01), c23, 1),
                                                   _mm256_loadu_si256(w)));
    }
    return _mm256_srli_epi16(_mm256_add_epi16(s, _mm256_set1_epi16(64)), 7);
}

template<int H>
KIOSK_AVX2 int acrossRowAvx2(const quint16* down, const int* first, const quint16* const* wide, uchar* o, int dw)
{
    int x = 0;
    for (; x + 8 <= dw; x += 8) {
        // Packed, the pixels come as 0 1 4 5 | 2 3 6 7.
        const __m256i v = _mm256_packus_epi16(fourPixelsAvx2<H>(down, first, wide, x),
                                              fourPixelsAvx2<H>(down, first, wide, x + 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + size_t(x) * 4), _mm256_permute4x64_epi64(v, 0xD8));
    }
    return x;
}

bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// One output row of a shrink by less than half on both sides: down first
// (the rows of the output row into one row of 7 fraction bits, in `down`,
// which has room for 8 more units than an input row), then across, each
// with the widest vector instructions the processor has. V and H: the taps
// down and across (2 or 3).
template<int V, int H>
void shrinkRowFast(const ShrinkAxisFast& hx, const ShrinkAxisFast& vy, int y, uchar* o, size_t units,
                   std::vector<quint16>& down, const ShrinkRows& rows)
{
    const int dw = int(hx.first.size());
    const uchar* r0 = rows(vy.first[size_t(y)]);
    const uchar* r1 = rows(vy.first[size_t(y)] + 1);
    const uchar* r2 = V == 3 ? rows(vy.first[size_t(y)] + 2) : r1;
    const quint16* vw = vy.share15.data() + size_t(y) * V;
    size_t i = 0;
#ifdef KIOSK_SHRINK_AVX2
    if (hasAvx2())
        i = downRowAvx2<V>(r0, r1, r2, vw, down.data(), units);
#endif
#ifdef __SSE2__
    i += downRowSse2<V>(r0 + i, r1 + i, r2 + i, vw, down.data() + i, units - i);
#endif
    downRowPlain<V>(r0, r1, r2, vw, down.data(), i, units);

    const quint16* const wide[3] = { hx.wide[0].data(), hx.wide[1].data(), hx.wide[2].data() };
    int x = 0;
#ifdef KIOSK_SHRINK_AVX2
    if (hasAvx2())
        x = acrossRowAvx2<H>(down.data(), hx.first.data(), wide, o, dw);
#endif
#ifdef __SSE2__
    x = acrossRowSse2<H>(down.data(), hx.first.data(), wide, o, x, dw);
#endif
    for (; x < dw; ++x) {
        const quint16* p = down.data() + size_t(hx.first[size_t(x)]) * 4;
        for (size_t c = 0; c < 4; ++c) {
            unsigned s = 64;
            for (int k = 0; k < H; ++k)
                s += (unsigned(p[4 * k + c]) * wide[k][size_t(x) * 4 + c]) >> 16;
            o[size_t(x) * 4 + c] = uchar(std::min(255u, s >> 7));
        }
    }
}

// --- The Lanczos-3 shrink of a print ---------------------------------------

// Fraction bits of the kernel's weights, and of a row filtered across (which
// the kernel's negative lobes may take a little below 0 and above 255).
constexpr int kFilterWeightBits = 14;
constexpr int kFilterOne = 1 << kFilterWeightBits;
constexpr int kFilterAcrossBits = 6;
constexpr int kFilterAcrossDrop = kFilterWeightBits - kFilterAcrossBits;
constexpr int kFilterDownDrop = kFilterWeightBits + kFilterAcrossBits;

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-12)
        return 1;
    if (x >= 3)
        return 0;
    constexpr double pi = 3.14159265358979323846;
    const double px = pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The kernel from a table of 1024 steps a unit, linearly interpolated: a
// print's axes weigh some 100,000 taps, and two sines each cost more than
// the resample of a small plane. The interpolation is off by less than 2e-6,
// a thirtieth of the weights' last bit.
double lanczos3Table(double x)
{
    constexpr int kSteps = 1024;
    static const std::vector<double> table = [] {
        std::vector<double> t(3 * kSteps + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = lanczos3(double(i) / kSteps);
        return t;
    }();
    const double at = std::abs(x) * kSteps;
    if (at >= 3 * kSteps)
        return 0;
    const int i = int(at);
    const double f = at - i;
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * f;
}

// One axis of a Lanczos-3 shrink: each output pixel reads `taps` input
// pixels from first on (taps a multiple of tapsMultiple, 4 or 8; the window inside the
// input wherever the input is that long, else from 0 on, reading past the
// input's end with weights of zero). The kernel is centred on the output
// pixel's centre mapped into the input (origin + (i + 1/2) * step - 1/2 in
// pixel indices: step input pixels an output pixel, from / to for a whole
// picture) and stretched by the shrink; taps past an edge count for the edge
// pixel. The
// weights (kFilterWeightBits fraction bits) sum to exactly one: a flat area
// stays exactly flat.
struct FilterAxis {
    int taps = 0;
    std::vector<int> first;
    std::vector<qint16> weight;  // taps per output pixel
    std::vector<qint32> pairs;   // per output pixel, taps / 2 pairs (weight k | weight k + 1 << 16)
    std::vector<qint32> quads;   // per output pixel, per four taps: pair k four times, pair k + 1 four times
};

FilterAxis filterAxis(int from, int to, double origin, double scale, int tapsMultiple = 4)
{
    FilterAxis a;
    const double stretch = std::max(1.0, scale);
    const double support = 3 * stretch;
    a.taps = (int(std::ceil(2 * support)) + 2 + tapsMultiple - 1) / tapsMultiple * tapsMultiple;
    const size_t taps = size_t(a.taps);
    a.first.resize(size_t(to));
    a.weight.assign(size_t(to) * taps, 0);
    std::vector<double> w(taps);
    for (int i = 0; i < to; ++i) {
        const double centre = origin + (i + 0.5) * scale - 0.5;
        // The input pixels strictly inside the kernel's support.
        const int j0 = int(std::floor(centre - support)) + 1;
        const int j1 = int(std::ceil(centre + support)) - 1;
        const int first = std::max(0, std::min(std::clamp(j0, 0, from - 1), from - a.taps));
        a.first[size_t(i)] = first;
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int j = j0; j <= j1; ++j) {
            const double k = lanczos3Table((j - centre) / stretch);
            w[size_t(std::clamp(j, 0, from - 1) - first)] += k;
            sum += k;
        }
        qint16* q = a.weight.data() + size_t(i) * taps;
        int total = 0;
        size_t largest = 0;
        for (size_t k = 0; k < taps; ++k) {
            q[k] = qint16(std::lround(w[k] / sum * kFilterOne));
            total += q[k];
            if (q[k] > q[largest])
                largest = k;
        }
        // Rounding leftovers go to the largest weight.
        q[largest] = qint16(q[largest] + kFilterOne - total);
    }
    // The vector forms of the pixel shrink's passes (taps a multiple of 4).
    if (tapsMultiple != 4)
        return a;
    auto pair = [&](size_t at) { return qint32(quint32(quint16(a.weight[at])) | (quint32(quint16(a.weight[at + 1])) << 16)); };
    for (size_t i = 0; i < size_t(to); ++i)
        for (size_t k = 0; k < taps; k += 2)
            a.pairs.push_back(pair(i * taps + k));
    for (size_t i = 0; i < size_t(to); ++i)
        for (size_t k = 0; k < taps; k += 4) {
            a.quads.insert(a.quads.end(), 4, pair(i * taps + k));
            a.quads.insert(a.quads.end(), 4, pair(i * taps + k + 2));
        }
    return a;
}

// An input row (4 bytes a pixel, readable up to its window's end) filtered
// across into `out` (4 channels a pixel, kFilterAcrossBits fraction bits),
// from output pixel x on; every form gives the same numbers (exact integer
// sums, then (sum + half) >> drop).
[[maybe_unused]] void filterAcrossPlain(const uchar* in, const FilterAxis& a, qint16* out, int x, int dw)
{
    constexpr int half = 1 << (kFilterAcrossDrop - 1);
    for (; x < dw; ++x) {
        const uchar* p = in + size_t(a.first[size_t(x)]) * 4;
        const qint16* w = a.weight.data() + size_t(x) * size_t(a.taps);
        int s[4] = { half, half, half, half };
        for (int k = 0; k < a.taps; ++k)
            for (int c = 0; c < 4; ++c)
                s[c] += int(p[4 * k + c]) * int(w[k]);
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = qint16(s[c] >> kFilterAcrossDrop);
    }
}

// Output rows: `rows` are the filtered rows of the window (a row of zeros
// for one past the input's end, which has a weight of zero), w their
// weights; from unit i on (4 units a pixel).
void filterDownPlain(const qint16* const* rows, const qint16* w, int taps, uchar* o, size_t i, size_t units)
{
    constexpr int half = 1 << (kFilterDownDrop - 1);
    for (; i < units; ++i) {
        int s = half;
        for (int k = 0; k < taps; ++k)
            s += int(rows[k][i]) * int(w[k]);
        o[i] = uchar(std::clamp(s >> kFilterDownDrop, 0, 255));
    }
}

#ifdef __SSE2__
// Two taps a step: the two pixels' channels side by side as 16-bit lanes,
// multiplied by the taps' weights and summed in pairs (pmaddwd).
void filterAcrossSse2(const uchar* in, const FilterAxis& a, qint16* out, int dw)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (kFilterAcrossDrop - 1));
    const int steps = a.taps / 2;
    for (int x = 0; x < dw; ++x) {
        const uchar* p = in + size_t(a.first[size_t(x)]) * 4;
        const qint32* w = a.pairs.data() + size_t(x) * size_t(steps);
        __m128i acc = half;
        for (int k = 0; k < steps; ++k) {
            __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * k)), zero);
            v = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_set1_epi32(w[k])));
        }
        acc = _mm_srai_epi32(acc, kFilterAcrossDrop);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(acc, acc));
    }
}

size_t filterDownSse2(const qint16* const* rows, const qint32* pairs, int taps, uchar* o, size_t i, size_t units)
{
    const __m128i half = _mm_set1_epi32(1 << (kFilterDownDrop - 1));
    for (; i + 8 <= units; i += 8) {
        __m128i lo = half;
        __m128i hi = half;
        for (int k = 0; k < taps; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
            const __m128i w = _mm_set1_epi32(pairs[k / 2]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, kFilterDownDrop), _mm_srai_epi32(hi, kFilterDownDrop));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(v, v));
    }
    return i;
}
#endif

#ifdef KIOSK_SHRINK_AVX2
// Four taps a step: two pixels' pairs in each 128-bit lane.
KIOSK_AVX2 void filterAcrossAvx2(const uchar* in, const FilterAxis& a, qint16* out, int dw)
{
    const __m256i order
        = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12,
                           13, 6, 7, 14, 15);
    const __m128i half = _mm_set1_epi32(1 << (kFilterAcrossDrop - 1));
    const int steps = a.taps / 4;
    for (int x = 0; x < dw; ++x) {
        const uchar* p = in + size_t(a.first[size_t(x)]) * 4;
        const qint32* w = a.quads.data() + size_t(x) * size_t(steps) * 8;
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < steps; ++k) {
            const __m256i v = _mm256_shuffle_epi8(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))), order);
            acc = _mm256_add_epi32(acc,
                                   _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * k))));
        }
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        s = _mm_srai_epi32(_mm_add_epi32(s, half), kFilterAcrossDrop);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(s, s));
    }
}

KIOSK_AVX2 size_t filterDownAvx2(const qint16* const* rows, const qint32* pairs, int taps, uchar* o, size_t units)
{
    const __m256i half = _mm256_set1_epi32(1 << (kFilterDownDrop - 1));
    size_t i = 0;
    for (; i + 16 <= units; i += 16) {
        __m256i lo = half;
        __m256i hi = half;
        for (int k = 0; k < taps; k += 2) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i));
            const __m256i w = _mm256_set1_epi32(pairs[k / 2]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // Per 128-bit lane: units 0..3 | 4..7 packed in order, then bytes.
        const __m256i v
            = _mm256_packs_epi32(_mm256_srai_epi32(lo, kFilterDownDrop), _mm256_srai_epi32(hi, kFilterDownDrop));
        const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm256_castsi256_si128(b));
    }
    return i;
}
#endif

} // namespace

// What a shrink from one size to another reads of its input: the taps of
// each axis, in the fast form when both allow it.
struct ImageShrink::TPlan {
    QSize from;
    QSize to;
    ShrinkAxis hx;
    ShrinkAxis vy;
    ShrinkAxisFast hf;
    ShrinkAxisFast vf;
    bool fast = false;

    TPlan(QSize f, QSize t)
        : from(f)
        , to(t)
        , hx(shrinkAxis(f.width(), t.width()))
        , vy(shrinkAxis(f.height(), t.height()))
    {
        fast = fastTaps(hx, f.width(), hf) && fastTaps(vy, f.height(), vf);
    }

    // The last input row output row y reads.
    int lastInputRow(int y) const
    {
        return fast ? vf.first[size_t(y)] + vf.taps - 1 : vy.first[size_t(y)] + vy.count[size_t(y)] - 1;
    }
    // The most input rows one output row reads.
    int rowsReadAtMost() const { return fast ? vf.taps : vy.widest; }
};

// Makes the output rows of a plan, one at a time, with its own scratch.
class ImageShrink::TRowMaker {
public:
    explicit TRowMaker(const TPlan& plan)
        : fPlan(plan)
        , fDown(size_t(plan.from.width()) * 4 + 8, 0)
    {
        if (!plan.fast)
            fAny = std::make_unique<ShrinkAnyTaps>(plan.hx, plan.vy);
    }

    void make(int y, uchar* o, const ShrinkRows& rows)
    {
        const size_t units = size_t(fPlan.from.width()) * 4;
        if (fAny)
            fAny->make(y, o, rows);
        else if (fPlan.vf.taps == 2 && fPlan.hf.taps == 2)
            shrinkRowFast<2, 2>(fPlan.hf, fPlan.vf, y, o, units, fDown, rows);
        else if (fPlan.vf.taps == 2)
            shrinkRowFast<2, 3>(fPlan.hf, fPlan.vf, y, o, units, fDown, rows);
        else if (fPlan.hf.taps == 2)
            shrinkRowFast<3, 2>(fPlan.hf, fPlan.vf, y, o, units, fDown, rows);
        else
            shrinkRowFast<3, 3>(fPlan.hf, fPlan.vf, y, o, units, fDown, rows);
    }

private:
    const TPlan& fPlan;
    std::vector<quint16> fDown;
    std::unique_ptr<ShrinkAnyTaps> fAny;
};

// A Lanczos-3 shrink fed row by row: each input row is filtered across as
// it comes, into a ring of the rows the next output rows read down; an
// output row is made as soon as the last of its rows is there.
class ImageShrink::TFilterRows {
public:
    // Output pixel (x, y) centred on the input point origin + (x + 1/2,
    // y + 1/2) * step (input pixel j spanning [j, j + 1)).
    TFilterRows(QSize from, QSize to, QPointF origin, QSizeF step)
        : fFrom(from)
        , fTo(to)
        , fHx(filterAxis(from.width(), to.width(), origin.x(), step.width()))
        , fVy(filterAxis(from.height(), to.height(), origin.y(), step.height()))
        , fUnits(size_t(to.width()) * 4)
        // The window of the last pixels may read past the row's end (with
        // weights of zero): room for it, and for a vector load.
        , fInput(size_t(from.width() + fHx.taps) * 4 + 32 + kRowMisalign, 0)
        , fRing(size_t(fVy.taps) * fUnits)
        , fZero(fUnits + 16, 0)
        , fRows(size_t(fVy.taps))
    {
    }

    uchar* input() { return fInput.data() + kRowMisalign; }

    void limit(int first, int last)
    {
        fOutFirst = first;
        fOutLast = last;
    }
    int firstInputRow() const { return fVy.first[size_t(fOutFirst)]; }
    int lastInputRow() const { return lastInputRow(fOutLast); }

    void rowDone(int y, QImage& out, int& next)
    {
        if (y < firstInputRow())
            return;
        qint16* across = fRing.data() + size_t(y % fVy.taps) * fUnits;
        const int dw = fTo.width();
#ifdef KIOSK_SHRINK_AVX2
        if (hasAvx2())
            filterAcrossAvx2(input(), fHx, across, dw);
        else
#endif
#ifdef __SSE2__
            filterAcrossSse2(input(), fHx, across, dw);
#else
            filterAcrossPlain(input(), fHx, across, 0, dw);
#endif
        const int last = std::min(y, fFrom.height() - 1);
        while (next <= fOutLast && lastInputRow(next) <= last) {
            make(next, out.scanLine(next));
            ++next;
        }
    }

private:
    int lastInputRow(int oy) const
    {
        return std::min(fFrom.height() - 1, fVy.first[size_t(oy)] + fVy.taps - 1);
    }

    void make(int oy, uchar* o)
    {
        const int first = fVy.first[size_t(oy)];
        for (int k = 0; k < fVy.taps; ++k) {
            const int r = first + k;
            fRows[size_t(k)] = r < fFrom.height() ? fRing.data() + size_t(r % fVy.taps) * fUnits : fZero.data();
        }
        const qint16* w = fVy.weight.data() + size_t(oy) * size_t(fVy.taps);
        const qint32* pairs = fVy.pairs.data() + size_t(oy) * size_t(fVy.taps / 2);
        size_t i = 0;
#ifdef KIOSK_SHRINK_AVX2
        if (hasAvx2())
            i = filterDownAvx2(fRows.data(), pairs, fVy.taps, o, fUnits);
#endif
#ifdef __SSE2__
        i = filterDownSse2(fRows.data(), pairs, fVy.taps, o, i, fUnits);
#endif
        filterDownPlain(fRows.data(), w, fVy.taps, o, i, fUnits);
    }

    QSize fFrom;
    QSize fTo;
    int fOutFirst = 0;
    int fOutLast = fTo.height() - 1;
    FilterAxis fHx;
    FilterAxis fVy;
    size_t fUnits;
    std::vector<uchar> fInput;
    std::vector<qint16> fRing;
    std::vector<qint16> fZero;
    std::vector<const qint16*> fRows;
};

ImageShrink::TRowShrink::TRowShrink(QSize from, QSize to, QImage::Format format, TShrinkFilter filter)
    : fPlan(filter == TShrinkFilter::Area ? std::make_unique<TPlan>(from, to) : nullptr)
    , fOut(TImageBuffers::NewImage(to.width(), to.height(), format))
    , fRingRows(fPlan ? fPlan->rowsReadAtMost() + 1 : 0)
    , fRowBytes((size_t(from.width()) * 4 + 63) / 64 * 64)
    , fRing(fPlan ? size_t(fRingRows) * fRowBytes + kRowMisalign : 0)
    , fEnd(to.height())
{
    if (fOut.isNull())
        return;
    if (fPlan)
        fMaker = std::make_unique<TRowMaker>(*fPlan);
    else
        fFilter = std::make_unique<TFilterRows>(
            from, to, QPointF(0, 0),
            QSizeF(double(from.width()) / double(to.width()), double(from.height()) / double(to.height())));
}

ImageShrink::TRowShrink::TRowShrink(QSize from, QSize to, QImage::Format format, QPointF origin, QSizeF step)
    : fOut(TImageBuffers::NewImage(to.width(), to.height(), format))
    , fRingRows(0)
    , fRowBytes(0)
    , fEnd(to.height())
{
    if (!fOut.isNull())
        fFilter = std::make_unique<TFilterRows>(from, to, origin, step);
}

ImageShrink::TRowShrink::~TRowShrink() = default;

void ImageShrink::TRowShrink::LimitRows(int first, int last)
{
    if (!fFilter || fNext > 0 || first < 0 || last < first || last >= fOut.height())
        return;
    fFilter->limit(first, last);
    fNext = first;
    fEnd = last + 1;
}

int ImageShrink::TRowShrink::FirstInputRow() const
{
    return fFilter ? fFilter->firstInputRow() : 0;
}

int ImageShrink::TRowShrink::LastInputRow() const
{
    return fFilter ? fFilter->lastInputRow() : (fPlan ? fPlan->from.height() - 1 : 0);
}

uchar* ImageShrink::TRowShrink::InputRow(int y)
{
    if (fFilter)
        return fFilter->input();
    return fRing.data() + kRowMisalign + size_t(y % fRingRows) * fRowBytes;
}

void ImageShrink::TRowShrink::InputRowDone(int y)
{
    if (fFilter) {
        fFilter->rowDone(y, fOut, fNext);
        return;
    }
    const ShrinkRows rows = [this](int r) { return static_cast<const uchar*>(InputRow(r)); };
    const int last = std::min(y, fPlan->from.height() - 1);
    while (fNext < fPlan->to.height() && fPlan->lastInputRow(fNext) <= last) {
        fMaker->make(fNext, fOut.scanLine(fNext), rows);
        ++fNext;
    }
}

QImage ImageShrink::TRowShrink::TakeResult()
{
    if (fNext < fEnd)
        return QImage();
    return std::move(fOut);
}

// --- One plane of samples onto a grid ----------------------------------------

namespace {

// A plane's rows filtered down keep 6 fraction bits (16-bit samples, which
// the kernel's lobes may take a little below 0 and above 255), then across.
constexpr int kPlaneMidBits = 6;
constexpr int kPlaneDownDrop = kFilterWeightBits - kPlaneMidBits;
constexpr int kPlaneAcrossDrop = kFilterWeightBits + kPlaneMidBits;

// Samples from..to of one output row filtered down: the taps' input rows
// (two at a time) weighed in `acc`, then into `mid`. Plain loops, which the
// compiler turns into vector instructions for the processor it targets.
[[gnu::always_inline]] inline void planeDownBody(const uchar* const* rows, const qint16* w, int taps, qint32* acc,
                                                 qint16* mid, int from, int to)
{
    constexpr qint32 half = 1 << (kPlaneDownDrop - 1);
    for (int i = from; i < to; ++i)
        acc[i] = half;
    for (int k = 0; k < taps; k += 2) {
        const uchar* a = rows[k];
        const uchar* b = rows[k + 1];
        const qint32 wa = w[k];
        const qint32 wb = w[k + 1];
        for (int i = from; i < to; ++i)
            acc[i] += qint32(a[i]) * wa + qint32(b[i]) * wb;
    }
    for (int i = from; i < to; ++i)
        mid[i] = qint16(acc[i] >> kPlaneDownDrop);
}

// An output row across from `mid`: output sample x reads Taps samples from
// first[x] on (Taps a constant: the compiler unrolls and vectorises the sum).
template<int Taps>
[[gnu::always_inline]] inline void planeAcrossBody(const qint16* mid, const int* first, const qint16* w, uchar* o, int dw)
{
    for (int x = 0; x < dw; ++x) {
        const qint16* p = mid + first[x];
        const qint16* q = w + size_t(x) * Taps;
        qint32 s = 1 << (kPlaneAcrossDrop - 1);
        for (int k = 0; k < Taps; ++k)
            s += qint32(p[k]) * qint32(q[k]);
        o[x] = uchar(std::clamp(s >> kPlaneAcrossDrop, 0, 255));
    }
}

[[gnu::always_inline]] inline void planeAcrossAny(const qint16* mid, const int* first, const qint16* w, int taps,
                                                  uchar* o, int dw)
{
    switch (taps) {
    case 8:
        return planeAcrossBody<8>(mid, first, w, o, dw);
    case 12:
        return planeAcrossBody<12>(mid, first, w, o, dw);
    case 16:
        return planeAcrossBody<16>(mid, first, w, o, dw);
    case 20:
        return planeAcrossBody<20>(mid, first, w, o, dw);
    case 24:
        return planeAcrossBody<24>(mid, first, w, o, dw);
    default:
        break;
    }
    for (int x = 0; x < dw; ++x) {
        const qint16* p = mid + first[x];
        const qint16* q = w + size_t(x) * size_t(taps);
        qint32 s = 1 << (kPlaneAcrossDrop - 1);
        for (int k = 0; k < taps; ++k)
            s += qint32(p[k]) * qint32(q[k]);
        o[x] = uchar(std::clamp(s >> kPlaneAcrossDrop, 0, 255));
    }
}

void planeDownPlain(const uchar* const* rows, const qint16* w, int taps, qint32* acc, qint16* mid, int from, int to)
{
    planeDownBody(rows, w, taps, acc, mid, from, to);
}

void planeAcrossPlain(const qint16* mid, const int* first, const qint16* w, int taps, uchar* o, int dw)
{
    planeAcrossAny(mid, first, w, taps, o, dw);
}

#ifdef KIOSK_SHRINK_AVX2
// The same sums, 16 samples at a time kept in registers over all the taps:
// two rows' bytes side by side as 16-bit pairs, weighed by pmaddwd.
KIOSK_AVX2 void planeDownAvx2(const uchar* const* rows, const qint16* w, int taps, qint32* acc, qint16* mid, int from,
                              int to)
{
    const __m256i half = _mm256_set1_epi32(1 << (kPlaneDownDrop - 1));
    int i = from;
    for (; i + 16 <= to; i += 16) {
        __m256i lo = half;
        __m256i hi = half;
        for (int k = 0; k < taps; k += 2) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)));
            const __m256i pair = _mm256_set1_epi32(qint32(quint32(quint16(w[k])) | (quint32(quint16(w[k + 1])) << 16)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pair));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pair));
        }
        // Per 128-bit lane, lo holds samples 0..3 (8..11), hi 4..7 (12..15):
        // packed, they come in order.
        const __m256i v
            = _mm256_packs_epi32(_mm256_srai_epi32(lo, kPlaneDownDrop), _mm256_srai_epi32(hi, kPlaneDownDrop));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i), v);
    }
    planeDownBody(rows, w, taps, acc, mid, i, to);
}

// Eight output samples at a time: each one's taps (a multiple of 8) summed
// in pairs by pmaddwd, the eight sums then gathered by horizontal adds.
KIOSK_AVX2 void planeAcrossAvx2(const qint16* mid, const int* first, const qint16* w, int taps, uchar* o, int dw)
{
    const __m256i half = _mm256_set1_epi32(1 << (kPlaneAcrossDrop - 1));
    const __m256i zero = _mm256_setzero_si256();
    const int wide = taps / 16 * 16;
    int x = 0;
    if (taps % 8 == 0) {
        for (; x + 8 <= dw; x += 8) {
            __m256i s[8];
            for (int j = 0; j < 8; ++j) {
                const qint16* p = mid + first[x + j];
                const qint16* q = w + size_t(x + j) * size_t(taps);
                __m256i acc = zero;
                for (int k = 0; k < wide; k += 16)
                    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)),
                                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k))));
                if (wide < taps) {
                    const __m128i rest = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + wide)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + wide)));
                    acc = _mm256_add_epi32(acc, _mm256_inserti128_si256(zero, rest, 0));
                }
                s[j] = acc;
            }
            // Per 128-bit lane: the four partial sums of samples 0..3 (and 4..7).
            const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(s[0], s[1]), _mm256_hadd_epi32(s[2], s[3]));
            const __m256i c = _mm256_hadd_epi32(_mm256_hadd_epi32(s[4], s[5]), _mm256_hadd_epi32(s[6], s[7]));
            __m256i sum = _mm256_add_epi32(_mm256_permute2x128_si256(a, c, 0x20), _mm256_permute2x128_si256(a, c, 0x31));
            sum = _mm256_srai_epi32(_mm256_add_epi32(sum, half), kPlaneAcrossDrop);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(words, words));
        }
    }
    for (; x < dw; ++x) {
        const qint16* p = mid + first[x];
        const qint16* q = w + size_t(x) * size_t(taps);
        qint32 s = 1 << (kPlaneAcrossDrop - 1);
        for (int k = 0; k < taps; ++k)
            s += qint32(p[k]) * qint32(q[k]);
        o[x] = uchar(std::clamp(s >> kPlaneAcrossDrop, 0, 255));
    }
}
#endif

} // namespace

class ImageShrink::TPlaneFilter {
public:
    TPlaneFilter(QSize from, QSize to, QPointF origin, QSizeF step, int rowsAtOnce)
        : fFrom(from)
        , fTo(to)
        , fHx(filterAxis(from.width(), to.width(), origin.x(), step.width(), 8))
        , fVy(filterAxis(from.height(), to.height(), origin.y(), step.height(), 2))
        , fRingRows(fVy.taps + std::max(1, rowsAtOnce))
        // Room for a decoder's padded rows (whole blocks) and, for a plane
        // narrower than the kernel, the window read past its end.
        , fStride((size_t(from.width()) + size_t(fHx.taps) + 64 + 31) / 32 * 32)
        , fRing(size_t(fRingRows) * fStride, 0)
        , fZero(fStride, 0)
        , fAcc(fStride, 0)
        , fMid(fStride, 0)
        , fRows(size_t(fVy.taps))
        , fColFrom(fHx.first.empty() ? 0 : fHx.first.front())
        , fColTo(fHx.first.empty() ? 0 : std::min(from.width(), fHx.first.back() + fHx.taps))
    {
    }

    int firstInputRow() const { return fVy.first[0]; }
    int lastInputRow(int oy) const { return std::min(fFrom.height() - 1, fVy.first[size_t(oy)] + fVy.taps - 1); }
    uchar* input(int y) { return fRing.data() + size_t(y % fRingRows) * fStride; }

    void make(int oy, uchar* o)
    {
        const int first = fVy.first[size_t(oy)];
        for (int k = 0; k < fVy.taps; ++k) {
            const int r = first + k;
            fRows[size_t(k)] = r < fFrom.height() ? input(r) : fZero.data();
        }
        const qint16* wy = fVy.weight.data() + size_t(oy) * size_t(fVy.taps);
#ifdef KIOSK_SHRINK_AVX2
        if (hasAvx2()) {
            planeDownAvx2(fRows.data(), wy, fVy.taps, fAcc.data(), fMid.data(), fColFrom, fColTo);
            planeAcrossAvx2(fMid.data(), fHx.first.data(), fHx.weight.data(), fHx.taps, o, fTo.width());
            return;
        }
#endif
        planeDownPlain(fRows.data(), wy, fVy.taps, fAcc.data(), fMid.data(), fColFrom, fColTo);
        planeAcrossPlain(fMid.data(), fHx.first.data(), fHx.weight.data(), fHx.taps, o, fTo.width());
    }

private:
    QSize fFrom;
    QSize fTo;
    FilterAxis fHx;
    FilterAxis fVy;
    int fRingRows;
    size_t fStride;
    std::vector<uchar> fRing;
    std::vector<uchar> fZero;
    std::vector<qint32> fAcc;
    std::vector<qint16> fMid;
    std::vector<const uchar*> fRows;
    int fColFrom;
    int fColTo;
};

ImageShrink::TPlaneOntoGrid::TPlaneOntoGrid(QSize from, QSize to, QPointF origin, QSizeF step, int rowsAtOnce)
    : fOut(TImageBuffers::NewImage(to.width(), to.height(), QImage::Format_Grayscale8))
{
    if (!fOut.isNull())
        fFilter = std::make_unique<TPlaneFilter>(from, to, origin, step, rowsAtOnce);
}

ImageShrink::TPlaneOntoGrid::~TPlaneOntoGrid() = default;

int ImageShrink::TPlaneOntoGrid::FirstInputRow() const
{
    return fFilter ? fFilter->firstInputRow() : 0;
}

int ImageShrink::TPlaneOntoGrid::LastInputRow() const
{
    return fFilter ? fFilter->lastInputRow(fOut.height() - 1) : 0;
}

uchar* ImageShrink::TPlaneOntoGrid::InputRow(int y)
{
    return fFilter->input(y);
}

void ImageShrink::TPlaneOntoGrid::InputRowsDone(int y)
{
    while (fNext < fOut.height() && fFilter->lastInputRow(fNext) <= y) {
        fFilter->make(fNext, fOut.scanLine(fNext));
        ++fNext;
    }
}

QImage ImageShrink::TPlaneOntoGrid::TakeResult()
{
    if (fNext < fOut.height())
        return QImage();
    return std::move(fOut);
}
