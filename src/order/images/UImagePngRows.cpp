#include "UImagePngRows_p.h"

#include "UBoundedFile.h"
#include "UImageHeaders_p.h"
#include "UImageShrink_p.h"

#include <QColorSpace>

#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the callbacks of the decoder share with the decode. Between a setjmp
// and the calls that may jump back to it only such plain data changes.
struct PngContext {
    TBoundedFile* file = nullptr;
    bool readFailed = false;
    char message[200] = {};
};

void pngError(png_structp png, png_const_charp text)
{
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::strncpy(ctx->message, text ? text : "", sizeof ctx->message - 1);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) { }

void pngRead(png_structp png, png_bytep data, size_t length)
{
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    size_t got = 0;
    while (got < length) {
        const qint64 n = ctx->file->read(reinterpret_cast<char*>(data) + got, qint64(length - got));
        if (n < 0) {
            ctx->readFailed = true;
            png_error(png, "cannot read the file");
        }
        if (n == 0)
            png_error(png, "truncated PNG file");
        got += size_t(n);
    }
}

// The decoder's structures, freed however the decode ends.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
};

// Reads the header and sets the decoder to give 4-byte rows (B, G, R, A or
// B, G, R, 255), pass by pass for an interlaced picture. False on a failure
// (ctx tells which).
bool readHeader(PngHandles& h, PngHeader& header)
{
    if (setjmp(png_jmpbuf(h.png)))
        return false;
    png_read_info(h.png, h.info);
    header.width = png_get_image_width(h.png, h.info);
    header.height = png_get_image_height(h.png, h.info);
    header.interlaced = png_get_interlace_type(h.png, h.info) != PNG_INTERLACE_NONE;
    const int type = png_get_color_type(h.png, h.info);
    const int depth = png_get_bit_depth(h.png, h.info);
    const bool transparent = png_get_valid(h.png, h.info, PNG_INFO_tRNS) != 0;
    header.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(h.png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8)
        png_set_expand_gray_1_2_4_to_8(h.png);
    if (transparent)
        png_set_tRNS_to_alpha(h.png);
    if (depth == 16)
        png_set_strip_16(h.png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(h.png);
    png_set_bgr(h.png);
    if (!header.alpha)
        png_set_filler(h.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(h.png, h.info);
    if (png_get_rowbytes(h.png, h.info) != size_t(header.width) * 4)
        png_error(h.png, "unexpected row layout");
    return true;
}

// Reads `count` rows into row(y); the rows of the passes before the last
// of an interlaced picture are read into scratch and dropped. False on a
// failure (ctx tells which).
bool readRows(PngHandles& h, const PngHeader& header, int count, ImageShrink::TRowShrink& shrink, uchar* scratch)
{
    if (setjmp(png_jmpbuf(h.png)))
        return false;
    if (header.interlaced) {
        for (int pass = 0; pass < 6; ++pass) {
            if (PNG_PASS_COLS(header.width, pass) == 0)
                continue;
            for (png_uint_32 r = 0; r < PNG_PASS_ROWS(header.height, pass); ++r)
                png_read_row(h.png, scratch, nullptr);
        }
    }
    for (int y = 0; y < count; ++y) {
        uchar* row = shrink.InputRow(y);
        png_read_row(h.png, row, nullptr);
        if (header.alpha) {
            // Averaged premultiplied, as a smooth scaling does: a transparent
            // pixel gives no colour to its neighbours.
            auto* p = reinterpret_cast<QRgb*>(row);
            for (png_uint_32 x = 0; x < header.width; ++x)
                p[x] = qPremultiply(p[x]);
        }
        shrink.InputRowDone(y);
    }
    return true;
}

QColorSpace embeddedColorSpace(const PngHandles& h)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &length) != PNG_INFO_iCCP || !profile)
        return QColorSpace();
    return QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)));
}

} // namespace

bool PngRows::LooksLikePng(const QByteArray& head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

PngRows::TResult PngRows::DecodeShrunk(TBoundedFile& file, qint64 maxPixels, const TWantedSize& wantedOf)
{
    using TOutcome = TResult::TOutcome;
    TResult result;
    PngContext ctx;
    ctx.file = &file;
    PngHandles h;
    h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    if (h.png)
        h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) {
        result.outcome = TOutcome::TooBig;
        return result;
    }
    png_set_read_fn(h.png, &ctx, pngRead);
    // The side chunks (texts, the colour profile) are held to what the
    // header walk lets through: a chunk's length is never allocated on the
    // header's word alone.
    png_set_chunk_malloc_max(h.png, png_alloc_size_t(ImageHeaders::MaxInflatedSideBytes));
    png_set_chunk_cache_max(h.png, 1000);
    const auto failed = [&] {
        result.outcome = ctx.readFailed ? TOutcome::ReadFailed : TOutcome::Damaged;
        result.message = QString::fromLatin1(ctx.message);
        return result;
    };

    PngHeader header;
    if (!readHeader(h, header))
        return failed();
    result.size = QSize(int(header.width), int(header.height));
    if (qint64(header.width) * header.height > maxPixels) {
        result.outcome = TOutcome::TooBig;
        return result;
    }
    const QSize wanted = wantedOf(result.size);
    // Rows the decode reads: every row, or the last pass's (the odd rows)
    // of an interlaced picture, which must then be shrunk by half at least.
    const int rows = header.interlaced ? int(PNG_PASS_ROWS(header.height, 6)) : int(header.height);
    if (wanted == result.size || (header.interlaced && (rows == 0 || wanted.height() > rows)))
        return result; // not taken
    const QSize from(int(header.width), rows);
    ImageShrink::TRowShrink shrink(from, wanted,
                                   header.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    std::vector<uchar> scratch(header.interlaced ? size_t(header.width) * 4 : 0);
    if (shrink.IsNull()) {
        result.outcome = TOutcome::TooBig;
        return result;
    }
    if (!readRows(h, header, rows, shrink, scratch.data()))
        return failed();
    result.image = shrink.TakeResult();
    if (header.alpha)
        result.image.convertTo(QImage::Format_ARGB32);
    const QColorSpace space = embeddedColorSpace(h);
    if (space.isValid())
        result.image.setColorSpace(space);
    result.outcome = TOutcome::Done;
    return result;
}
