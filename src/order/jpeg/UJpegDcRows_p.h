#pragma once
// The pixels of a JPEG none of whose AC coefficients is coded, made from
// its DC alone, as the decoder (libjpeg) makes them without smoothing its
// blocks.
//
// Each block is then one flat value: the decoder's inverse transform of it
// is that value over all the block's samples, at any size it is asked
// for. Decoding such a picture the decoder's way still holds every
// coefficient of every block and transforms each (seconds and hundreds of
// megabytes for a file of half a megabyte); here its rows come from the DC
// the progressive reader kept (two bytes a block). The colour planes are
// enlarged onto the luma's pixels as the decoder enlarges them (its fancy
// upsampling: a sample three quarters of its own and a quarter of its
// neighbour's, across the edges of the blocks), and converted to RGB in the
// decoder's fixed point: the rows are the decoder's bytes.
#include "UJpegScansEighth_p.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

class TJpegDcRows {
public:
    // Whether the rows of the decompressor's output (its output size
    // calculated, JCS_EXT_BGRA for one or three colours, JCS_CMYK for
    // four) can be made here: the samplings the decoder enlarges by whole
    // factors.
    static bool Handles(const jpeg_decompress_struct& cinfo);

    // The rows of that output from the DC of the picture's colours, in
    // the frame's order (TJpegScansEighth::ReadDc). May throw
    // std::bad_alloc.
    TJpegDcRows(const jpeg_decompress_struct& cinfo, std::vector<TJpegScansEighth::TDcPlane> planes);

    // Row y (0 .. the output's height - 1) as Format_RGB32 pixels, the
    // output's width of them (four colours as the codec turns the
    // decoder's inverted CMYK).
    void Row(int y, uchar* out);

private:
    struct TPlane {
        TJpegScansEighth::TDcPlane dc;
        // Samples a block spans each way, at the size asked for.
        int blockSize = 1;
        // The plane's samples, each way.
        int width = 0;
        int height = 0;
        // Output pixels a sample spans, each way.
        int fx = 1;
        int fy = 1;
        bool fancy = false;
        // The plane enlarged onto the output's row, and which of its
        // sample rows made it (near, far, parity; -1: none yet).
        std::vector<uchar> line;
        std::array<int, 3> made { -1, -1, -1 };
        // Scratch: two sample rows.
        std::vector<int> nearRow;
        std::vector<int> farRow;
    };

    void samples(const TPlane& p, int row, std::vector<int>& into) const;
    // Makes p.line for output row y; false when it is that of the last row.
    bool enlarge(TPlane& p, int y);

    std::vector<TPlane> fPlanes;
    int fWidth = 0;
    bool fCmyk = false;
    // The output row last made, kept while no plane's line changes.
    std::vector<uchar> fLast;
    bool fHaveLast = false;
};
