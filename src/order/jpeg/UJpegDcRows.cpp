#include "UJpegDcRows_p.h"

#include "UJpegColour_p.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Inside a name of their own: a unity build puts other units' helpers
// beside these.
namespace dcrows {

// The enlargement of a plane by whole factors, as the decoder picks it:
// its reduced transforms give a colour plane whole pixels where they can,
// and the rest is enlarged by that many output pixels a sample.
struct TEnlarge {
    int fx = 1;
    int fy = 1;
    bool whole = false;
};

TEnlarge enlargeOf(const jpeg_decompress_struct& cinfo, const jpeg_component_info& comp)
{
    TEnlarge e;
    const int least = std::max(cinfo.min_DCT_scaled_size, 1);
    const int across = comp.h_samp_factor * comp.DCT_scaled_size;
    const int down = comp.v_samp_factor * comp.DCT_scaled_size;
    if (across % least != 0 || down % least != 0)
        return e;
    const int inH = across / least;
    const int inV = down / least;
    if (inH < 1 || inV < 1 || cinfo.max_h_samp_factor % inH != 0 || cinfo.max_v_samp_factor % inV != 0)
        return e;
    e.fx = cinfo.max_h_samp_factor / inH;
    e.fy = cinfo.max_v_samp_factor / inV;
    e.whole = true;
    return e;
}

} // namespace dcrows
} // namespace


bool TJpegDcRows::Handles(const jpeg_decompress_struct& cinfo)
{
    const bool colours = (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE)
        || (cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr)
        || (cinfo.num_components == 4 && cinfo.jpeg_color_space == JCS_CMYK);
    if (!colours || cinfo.output_width == 0 || cinfo.output_height == 0)
        return false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        if (comp.DCT_scaled_size < 1 || comp.DCT_scaled_size > 2 * DCTSIZE || comp.downsampled_width == 0
            || comp.downsampled_height == 0 || !dcrows::enlargeOf(cinfo, comp).whole)
            return false;
    }
    return true;
}

TJpegDcRows::TJpegDcRows(const jpeg_decompress_struct& cinfo, std::vector<TJpegScansEighth::TDcPlane> planes)
    : fWidth(int(cinfo.output_width))
    , fCmyk(cinfo.num_components == 4)
{
    fPlanes.resize(planes.size());
    for (size_t c = 0; c < planes.size(); ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const dcrows::TEnlarge e = dcrows::enlargeOf(cinfo, comp);
        TPlane& p = fPlanes[c];
        p.dc = std::move(planes[c]);
        p.blockSize = comp.DCT_scaled_size;
        p.width = int(comp.downsampled_width);
        p.height = int(comp.downsampled_height);
        p.fx = e.fx;
        p.fy = e.fy;
        // The decoder's fancy upsampling: doubled one way or both, never
        // at an eighth (its transforms then make every plane whole), and
        // across a plane of more than two samples when doubled across.
        p.fancy = cinfo.do_fancy_upsampling && cinfo.min_DCT_scaled_size > 1
            && ((p.fx == 2 && p.fy == 1 && p.width > 2) || (p.fx == 1 && p.fy == 2)
                || (p.fx == 2 && p.fy == 2 && p.width > 2));
        p.line.resize(size_t(fWidth));
        p.nearRow.resize(size_t(p.width));
        if (p.fancy && p.fy == 2)
            p.farRow.resize(size_t(p.width));
    }
    fLast.resize(size_t(fWidth) * 4);
}

void TJpegDcRows::samples(const TPlane& p, int row, std::vector<int>& into) const
{
    const int16_t* dc = p.dc.dc.data() + size_t(row / p.blockSize) * size_t(p.dc.cols);
    int* out = into.data();
    for (int x = 0; x < p.width; x += p.blockSize) {
        const int value = JpegColour::BlockValue(dc[x / p.blockSize], p.dc.quant);
        const int end = std::min(p.width, x + p.blockSize);
        for (int i = x; i < end; ++i)
            out[i] = value;
    }
}

bool TJpegDcRows::enlarge(TPlane& p, int y)
{
    const int last = p.width - 1;
    uchar* line = p.line.data();
    if (p.fancy && p.fy == 2) {
        // Each output row three quarters of its own sample row and a
        // quarter of the one above (even rows) or below (odd rows), the
        // plane's edge rows standing in for the rows beyond them.
        const int near = std::min(y / 2, p.height - 1);
        const int far = y % 2 == 0 ? std::max(near - 1, 0) : std::min(near + 1, p.height - 1);
        const std::array<int, 3> made { near / p.blockSize, far / p.blockSize, p.fx == 1 ? y % 2 : 0 };
        if (made == p.made)
            return false;
        p.made = made;
        samples(p, near, p.nearRow);
        samples(p, far, p.farRow);
        int* sum = p.nearRow.data();
        for (int i = 0; i <= last; ++i)
            sum[i] = sum[i] * 3 + p.farRow[size_t(i)];
        if (p.fx == 1) {
            const int bias = y % 2 == 0 ? 1 : 2;
            for (int x = 0; x < fWidth; ++x)
                line[x] = uchar((sum[std::min(x, last)] + bias) >> 2);
            return true;
        }
        for (int i = 0; i <= last && 2 * i < fWidth; ++i) {
            const int here = sum[i] * 3;
            line[2 * i] = uchar((here + sum[std::max(i - 1, 0)] + 8) >> 4);
            if (2 * i + 1 < fWidth)
                line[2 * i + 1] = uchar((here + sum[std::min(i + 1, last)] + 7) >> 4);
        }
        for (int x = 2 * (last + 1); x < fWidth; ++x)
            line[x] = line[2 * last + 1];
        return true;
    }
    const int row = std::min(y / p.fy, p.height - 1);
    const std::array<int, 3> made { row / p.blockSize, -1, 0 };
    if (made == p.made)
        return false;
    p.made = made;
    samples(p, row, p.nearRow);
    const int* s = p.nearRow.data();
    if (p.fancy) {
        // Doubled across: three quarters of its own sample, a quarter of
        // its neighbour's on that side.
        for (int i = 0; i <= last && 2 * i < fWidth; ++i) {
            const int here = s[i] * 3;
            line[2 * i] = uchar((here + s[std::max(i - 1, 0)] + 1) >> 2);
            if (2 * i + 1 < fWidth)
                line[2 * i + 1] = uchar((here + s[std::min(i + 1, last)] + 2) >> 2);
        }
        for (int x = 2 * (last + 1); x < fWidth; ++x)
            line[x] = line[2 * last + 1];
        return true;
    }
    if (p.fx == 1) {
        for (int x = 0; x < fWidth; ++x)
            line[x] = uchar(s[std::min(x, last)]);
    } else {
        for (int x = 0; x < fWidth; ++x)
            line[x] = uchar(s[std::min(x / p.fx, last)]);
    }
    return true;
}

void TJpegDcRows::Row(int y, uchar* out)
{
    bool changed = !fHaveLast;
    for (TPlane& p : fPlanes)
        changed = enlarge(p, y) || changed;
    const size_t bytes = size_t(fWidth) * 4;
    if (!changed) {
        std::memcpy(out, fLast.data(), bytes);
        return;
    }
    const uchar* l0 = fPlanes[0].line.data();
    if (fPlanes.size() == 1) {
        for (int x = 0; x < fWidth; ++x) {
            out[4 * x] = l0[x];
            out[4 * x + 1] = l0[x];
            out[4 * x + 2] = l0[x];
            out[4 * x + 3] = 255;
        }
    } else if (fCmyk) {
        // Stored inverted (as Adobe writes it), each ink scaled by the
        // black, as the codec turns the decoder's CMYK rows.
        const uchar* l1 = fPlanes[1].line.data();
        const uchar* l2 = fPlanes[2].line.data();
        const uchar* l3 = fPlanes[3].line.data();
        for (int x = 0; x < fWidth; ++x) {
            const int black = l3[x];
            out[4 * x] = uchar(l2[x] * black / 255);
            out[4 * x + 1] = uchar(l1[x] * black / 255);
            out[4 * x + 2] = uchar(l0[x] * black / 255);
            out[4 * x + 3] = 255;
        }
    } else {
        static const JpegColour::TYccTables tables;
        const uchar* l1 = fPlanes[1].line.data();
        const uchar* l2 = fPlanes[2].line.data();
        for (int x = 0; x < fWidth; ++x) {
            const int yy = l0[x];
            const int cb = l1[x];
            const int cr = l2[x];
            out[4 * x] = JpegColour::ClampSample(yy + tables.cbB[size_t(cb)]);
            out[4 * x + 1]
                = JpegColour::ClampSample(yy + int((tables.cbG[size_t(cb)] + tables.crG[size_t(cr)]) >> 16));
            out[4 * x + 2] = JpegColour::ClampSample(yy + tables.crR[size_t(cr)]);
            out[4 * x + 3] = 255;
        }
    }
    std::memcpy(fLast.data(), out, bytes);
    fHaveLast = true;
}
