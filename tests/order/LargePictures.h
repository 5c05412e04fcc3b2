#pragma once
// Large pictures made row by row for the codec's tests and benchmarks: a
// flat picture of tens of megapixels compresses to a few hundred KiB and is
// written in a moment, without ever being held whole.
#include "JpegWorkPictures.h"

#include <QFile>
#include <QRgb>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

extern "C" {
#include <jpeglib.h>
}

namespace largepictures {

// A flat progressive JPEG at full colour resolution (4:4:4), as cameras
// write them: the decoder must hold every coefficient of the picture. Flat,
// it compresses to a few hundred KiB and is made in a moment.
inline bool writeProgressiveJpeg(const QString& path, int width, int height, QRgb colour)
{
    jpegwork::Options options;
    options.progressive = true;
    options.halfColour = false;
    const auto rows = [&](int, std::vector<JSAMPLE>& row) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = JSAMPLE(qRed(colour));
            row[size_t(x) * 3 + 1] = JSAMPLE(qGreen(colour));
            row[size_t(x) * 3 + 2] = JSAMPLE(qBlue(colour));
        }
    };
    return jpegwork::writeJpeg(path, width, height, rows, options);
}

// A flat PNG of that size written row by row (a few hundred KiB however
// large), interlaced or not.
inline bool writeFlatPng(const QString& path, int width, int height, bool interlaced, QRgb colour)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[size_t(x) * 3] = png_byte(qRed(colour));
        row[size_t(x) * 3 + 1] = png_byte(qGreen(colour));
        row[size_t(x) * 3 + 2] = png_byte(qBlue(colour));
    }
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

} // namespace largepictures
