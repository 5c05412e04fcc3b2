#pragma once
// The colour of a JPEG as the decoder (libjpeg) makes it at an eighth of
// the size: a block's value from its DC coefficient, luma and colour
// differences to RGB. Used by the progressive reader at an eighth, whose
// pixels must be the decoder's bytes.
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>

namespace JpegColour {

// The decoder's 1 x 1 inverse transform: the dequantized DC over eight,
// rounded, then its output range (a value past it wraps the way its table
// does).
inline uchar BlockValue(int16_t dc, int quant)
{
    const int v = (int(dc) * quant + 4) >> 3;
    const int i = v & 1023;
    if (i < 128)
        return uchar(i + 128);
    if (i < 512)
        return 255;
    if (i < 896)
        return 0;
    return uchar(i - 896);
}

// The decoder's conversion of luma and colour differences to RGB, in its
// fixed point: Cr's share of red, Cb's of blue, both shares of green.
struct TYccTables {
    std::array<int, 256> crR {};
    std::array<int, 256> cbB {};
    std::array<int32_t, 256> crG {};
    std::array<int32_t, 256> cbG {};
    TYccTables()
    {
        constexpr int kBits = 16;
        constexpr int32_t kHalf = int32_t(1) << (kBits - 1);
        const auto fix = [](double x) { return int32_t(x * double(int32_t(1) << kBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            crR[size_t(i)] = int((fix(1.40200) * x + kHalf) >> kBits);
            cbB[size_t(i)] = int((fix(1.77200) * x + kHalf) >> kBits);
            crG[size_t(i)] = -fix(0.71414) * x;
            cbG[size_t(i)] = -fix(0.34414) * x + kHalf;
        }
    }
};

// A converted sample held to its range.
inline uchar ClampSample(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

} // namespace JpegColour
