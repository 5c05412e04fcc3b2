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

ImageShrink::TRowShrink::TRowShrink(QSize from, QSize to, QImage::Format format)
    : fPlan(std::make_unique<TPlan>(from, to))
    , fOut(TImageBuffers::NewImage(to.width(), to.height(), format))
    , fRingRows(fPlan->rowsReadAtMost() + 1)
    , fRowBytes((size_t(from.width()) * 4 + 63) / 64 * 64)
    , fRing(size_t(fRingRows) * fRowBytes + kRowMisalign)
{
    if (!fOut.isNull())
        fMaker = std::make_unique<TRowMaker>(*fPlan);
}

ImageShrink::TRowShrink::~TRowShrink() = default;

uchar* ImageShrink::TRowShrink::InputRow(int y)
{
    return fRing.data() + kRowMisalign + size_t(y % fRingRows) * fRowBytes;
}

void ImageShrink::TRowShrink::InputRowDone(int y)
{
    const ShrinkRows rows = [this](int r) { return static_cast<const uchar*>(InputRow(r)); };
    const int last = std::min(y, fPlan->from.height() - 1);
    while (fNext < fPlan->to.height() && fPlan->lastInputRow(fNext) <= last) {
        fMaker->make(fNext, fOut.scanLine(fNext), rows);
        ++fNext;
    }
}

QImage ImageShrink::TRowShrink::TakeResult()
{
    if (fNext < fPlan->to.height())
        return QImage();
    return std::move(fOut);
}
