#pragma once
// JPEG files made through libjpeg's own encoder for the tests and the
// benchmark of what a decode costs: camera-like photos (a gradient under
// noise, as heavy on disk as a camera's), flat pictures in a chosen scan
// script, and arithmetic-coded pictures whose every block holds only its
// last coefficient (coefficients written directly, no pixels). Written
// row by row: a picture of 100 megapixels is never held whole.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace jpegwork {

struct Options {
    int quality = 90;
    bool progressive = false;
    // The progression of libjpeg's usual script, its DC in one scan
    // (no refinement of the DC), as several encoders write it.
    bool singleDcScan = false;
    // Colour at half size both ways (cameras), else at full size.
    bool halfColour = true;
    bool arithmetic = false;
    // A restart marker every this many rows of blocks (0: none).
    int restartRows = 0;
    // Grey (1), luma and colour differences (3), or CMYK as Adobe stores
    // it (4: the row's red, green and blue as the inverted cyan, magenta
    // and yellow, no black), whatever the rows given.
    int colours = 3;
};

// Fills one row of RGB samples (3 a pixel) of picture row y.
using TRowFill = std::function<void(int y, std::vector<JSAMPLE>& row)>;

struct TEncoderError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

inline void encoderErrorExit(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<TEncoderError*>(c->err)->jump, 1);
}

// The scan script of a progression whose DC comes in one scan.
inline const jpeg_scan_info* singleDcScript(int components, int& count)
{
    static const jpeg_scan_info colour[] = {
        { 3, { 0, 1, 2, 0 }, 0, 0, 0, 0 },  { 1, { 0, 0, 0, 0 }, 1, 5, 0, 2 },
        { 1, { 2, 0, 0, 0 }, 1, 63, 0, 1 }, { 1, { 1, 0, 0, 0 }, 1, 63, 0, 1 },
        { 1, { 0, 0, 0, 0 }, 6, 63, 0, 2 }, { 1, { 0, 0, 0, 0 }, 1, 63, 2, 1 },
        { 1, { 2, 0, 0, 0 }, 1, 63, 1, 0 }, { 1, { 1, 0, 0, 0 }, 1, 63, 1, 0 },
        { 1, { 0, 0, 0, 0 }, 1, 63, 1, 0 },
    };
    static const jpeg_scan_info grey[] = {
        { 1, { 0, 0, 0, 0 }, 0, 0, 0, 0 },  { 1, { 0, 0, 0, 0 }, 1, 5, 0, 2 },
        { 1, { 0, 0, 0, 0 }, 6, 63, 0, 2 }, { 1, { 0, 0, 0, 0 }, 1, 63, 2, 1 },
        { 1, { 0, 0, 0, 0 }, 1, 63, 1, 0 },
    };
    count = components == 3 ? int(std::size(colour)) : int(std::size(grey));
    return components == 3 ? colour : grey;
}

// Writes a JPEG of that size, its rows given by fill. False when it
// cannot be written.
inline bool writeJpeg(const QString& path, int width, int height, const TRowFill& fill, const Options& options)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo;
    TEncoderError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = encoderErrorExit;
    std::vector<JSAMPLE> row(size_t(width) * 3);
    std::vector<JSAMPLE> stored(size_t(width) * size_t(std::max(options.colours, 1)));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = options.colours == 1 ? 1 : options.colours == 4 ? 4 : 3;
    cinfo.in_color_space = options.colours == 1 ? JCS_GRAYSCALE : options.colours == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (!options.halfColour || options.colours != 3)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = options.restartRows;
    cinfo.optimize_coding = options.arithmetic ? FALSE : TRUE;
    if (options.progressive && options.singleDcScan && options.colours != 4) {
        int count = 0;
        cinfo.scan_info = singleDcScript(options.colours == 1 ? 1 : 3, count);
        cinfo.num_scans = count;
    } else if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(int(cinfo.next_scanline), row);
        JSAMPROW r = row.data();
        if (options.colours == 1 || options.colours == 4) {
            for (size_t x = 0; x < size_t(width); ++x) {
                if (options.colours == 1) {
                    stored[x] = JSAMPLE((row[3 * x] * 77 + row[3 * x + 1] * 150 + row[3 * x + 2] * 29) >> 8);
                } else {
                    std::copy_n(&row[3 * x], 3, &stored[4 * x]);
                    stored[4 * x + 3] = 255;
                }
            }
            r = stored.data();
        }
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// A camera-like photo's rows: a gradient of the picture's own colours under
// noise, drawn from a seed (each seed its own picture). At quality 90 it
// weighs about what a camera's file does (some 0.35 bytes a pixel).
inline TRowFill cameraRows(int width, int height, uint32_t seed)
{
    return [width, height, seed](int y, std::vector<JSAMPLE>& row) {
        uint32_t s = seed * 2654435761u + uint32_t(y) * 40503u + 1u;
        const int r0 = int(seed * 37 % 160);
        const int g0 = int(seed * 91 % 160);
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int(s >> 27); // 0 .. 31
            row[size_t(x) * 3] = JSAMPLE((r0 + x * 90 / width + n) & 255);
            row[size_t(x) * 3 + 1] = JSAMPLE((g0 + y * 90 / height + n) & 255);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) / 64 + n + 40) & 255);
        }
    };
}

// A flat picture's rows: four bands of one colour each.
inline TRowFill flatRows(int width, int height)
{
    return [width, height](int y, std::vector<JSAMPLE>& row) {
        static const JSAMPLE colours[4][3] = { { 200, 60, 40 }, { 40, 160, 80 }, { 230, 230, 220 }, { 30, 40, 120 } };
        const JSAMPLE* c = colours[std::min(3, y * 4 / std::max(height, 1))];
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                row[size_t(x) * 3 + size_t(k)] = c[k];
    };
}

// A sky's rows: blue above, paling to the horizon, smooth throughout.
inline TRowFill skyRows(int width, int height)
{
    return [width, height](int y, std::vector<JSAMPLE>& row) {
        const int t = int(qint64(y) * 255 / std::max(height - 1, 1));
        for (int x = 0; x < width; ++x) {
            const int s = int(qint64(x) * 40 / std::max(width - 1, 1));
            row[size_t(3 * x)] = JSAMPLE(std::min(255, 60 + t * 3 / 4 + s / 2));
            row[size_t(3 * x + 1)] = JSAMPLE(std::min(255, 110 + t / 2 + s / 4));
            row[size_t(3 * x + 2)] = JSAMPLE(std::min(255, 200 + t / 5));
        }
    };
}

// An arithmetic-coded picture of that size (one colour, or three at full
// size) whose every block holds only its last coefficient: the decoder
// takes a decision for each coefficient of each block on bytes that spend
// almost nothing on them. progressive: its coefficients in the usual
// progression instead of one scan.
inline QByteArray arithmeticLastCoefficient(int width, int height, int components, bool progressive)
{
    jpeg_compress_struct cinfo;
    TEncoderError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = encoderErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_YCbCr : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    for (int c = 0; c < components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.arith_code = TRUE;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    std::vector<jvirt_barray_ptr> arrays(static_cast<size_t>(components), nullptr);
    for (int c = 0; c < components; ++c) {
        const JDIMENSION w = (cinfo.image_width + 7) / 8;
        const JDIMENSION h = (cinfo.image_height + 7) / 8;
        arrays[size_t(c)] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                              FALSE, w, h, 1);
    }
    jpeg_write_coefficients(&cinfo, arrays.data());
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
            JBLOCKARRAY rowBlocks = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                     arrays[size_t(c)], by, 1, TRUE);
            for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx) {
                JCOEF* block = rowBlocks[0][bx];
                std::fill(block, block + DCTSIZE2, JCOEF(0));
                block[DCTSIZE2 - 1] = 1;
            }
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// The JPEG with comment segments after its start marker, about `bytes`
// of them: padding that buys its file nothing.
inline QByteArray paddedWithComments(const QByteArray& jpeg, qint64 bytes)
{
    QByteArray segment("\xFF\xFE\xFF\xFF", 4);
    segment += QByteArray(0xFFFF - 2, 'c');
    QByteArray out = jpeg.left(2);
    out.reserve(jpeg.size() + bytes + segment.size());
    for (qint64 done = 0; done < bytes; done += segment.size())
        out += segment;
    out += jpeg.mid(2);
    return out;
}

// The JPEG ended after its first scan (its DC alone, as a download cut
// there leaves it), with the end marker the decoder needs; empty when it
// has no scan.
inline QByteArray firstScanAlone(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return QByteArray();
    qsizetype end = sos + 2;
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0
                && (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    return jpeg.left(end) + QByteArray("\xFF\xD9", 2);
}

} // namespace jpegwork
