#pragma once
// Picture files whose headers announce more than they hold, and honest
// ones of the same formats, made byte by byte: the codec's tests and its
// benchmark share them.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <functional>
#include <vector>
#include <zlib.h>

extern "C" {
#include <jpeglib.h>
}

namespace lyingpictures {

inline QByteArray lyingBe32(quint32 v)
{
    const char b[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    return QByteArray(b, 4);
}

inline QByteArray lyingLe16(int v)
{
    const char b[2] = { char(v & 0xFF), char((v >> 8) & 0xFF) };
    return QByteArray(b, 2);
}

inline QByteArray lyingLe32(quint32 v)
{
    return lyingLe16(int(v & 0xFFFF)) + lyingLe16(int(v >> 16));
}

// A PNG chunk; `declared` stands in its length field when given.
inline QByteArray pngChunk(const char* type, const QByteArray& data, qint64 declared = -1)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return lyingBe32(quint32(declared >= 0 ? declared : data.size())) + body + lyingBe32(quint32(crc));
}

// The signature and header of an 8-bit RGB PNG.
inline QByteArray pngStart(quint32 width, quint32 height)
{
    QByteArray ihdr = lyingBe32(width) + lyingBe32(height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

// The pixel data of a grey RGB picture of 16 x 16 pixels.
inline QByteArray pngPixels16()
{
    QByteArray raw;
    for (int y = 0; y < 16; ++y)
        raw += QByteArray(1, '\0') + QByteArray(48, char(0x80));
    QByteArray out(int(compressBound(uLong(raw.size()))), '\0');
    uLongf n = uLongf(out.size());
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    out.truncate(int(n));
    return pngChunk("IDAT", out);
}

// `bytes` zero bytes deflated (a zlib stream of a few tens of KiB).
inline QByteArray deflatedZeros(qint64 bytes)
{
    z_stream z {};
    deflateInit(&z, 9);
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    QByteArray result;
    for (qint64 left = bytes;;) {
        const qint64 n = std::min<qint64>(left, qint64(zeros.size()));
        left -= n;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, flush);
            result.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return result;
}

// A GIF of a grey palette of 256 colours: its screen, its first frame, and
// the frame's pixels (palette indices) coded as literal codes of 9 bits,
// the code table cleared before it grows a bit.
inline QByteArray gifFile(QSize screen, QRect frame, const std::vector<uchar>& pixels)
{
    QByteArray out("GIF89a");
    out += lyingLe16(screen.width()) + lyingLe16(screen.height());
    out.append(char(0xF7)).append('\0').append('\0');
    for (int i = 0; i < 256; ++i)
        out.append(char(i)).append(char(i)).append(char(i));
    out += ',' + lyingLe16(frame.x()) + lyingLe16(frame.y()) + lyingLe16(frame.width()) + lyingLe16(frame.height());
    out.append('\0').append(char(8));
    QByteArray codes;
    quint32 held = 0;
    int bits = 0;
    auto put = [&](int code) {
        held |= quint32(code) << bits;
        bits += 9;
        while (bits >= 8) {
            codes.append(char(held & 0xFF));
            held >>= 8;
            bits -= 8;
        }
    };
    put(256);
    int since = 0;
    for (uchar p : pixels) {
        if (since == 250) {
            put(256);
            since = 0;
        }
        put(p);
        ++since;
    }
    put(257);
    if (bits > 0)
        codes.append(char(held & 0xFF));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0').append(';');
    return out;
}

// A Windows bitmap: its info header (with a palette of `colours` greys for
// 8 bits a pixel and fewer) and the pixel bytes as given.
inline QByteArray bmpFile(int width, int height, int bpp, int compression, const QByteArray& pixels)
{
    const int colours = bpp <= 8 ? (1 << bpp) : 0;
    QByteArray info = lyingLe32(40) + lyingLe32(quint32(width)) + lyingLe32(quint32(height)) + lyingLe16(1)
        + lyingLe16(bpp) + lyingLe32(quint32(compression)) + lyingLe32(quint32(pixels.size())) + lyingLe32(2835)
        + lyingLe32(2835) + lyingLe32(quint32(colours)) + lyingLe32(0);
    for (int i = 0; i < colours; ++i)
        info += QByteArray(3, char(i * 255 / std::max(1, colours - 1))) + QByteArray(1, '\0');
    const int offset = 14 + int(info.size());
    return "BM" + lyingLe32(quint32(offset + pixels.size())) + lyingLe32(0) + lyingLe32(quint32(offset)) + info + pixels;
}

// An icon file of one picture (a PNG or a bitmap without its file header).
inline QByteArray icoFile(const QByteArray& picture)
{
    return lyingLe16(0) + lyingLe16(1) + lyingLe16(1) + QByteArray(4, '\0') + lyingLe16(1) + lyingLe16(32)
        + lyingLe32(quint32(picture.size())) + lyingLe32(22) + picture;
}

// A JPEG of the picture by libjpeg: grey for a Format_Grayscale8 picture,
// colour otherwise, with the library's defaults and then whatever configure
// sets (quality, coding, sampling, restart markers, progression). Empty on
// failure.
inline QByteArray jpegWith(const QImage& picture, const std::function<void(jpeg_compress_struct&)>& configure)
{
    struct Error {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
    };
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage src = grey ? picture : picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    Error err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(src.width());
    cinfo.image_height = JDIMENSION(src.height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(src.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// A JPEG of the picture (colour at half size each way), coded as asked:
// arithmetic or Huffman with the tables made for the picture (the fewest
// bits it can take), progressive or in one scan. Empty on failure.
inline QByteArray jpegCoded(const QImage& picture, bool arithmetic, bool progressive, int quality = 90)
{
    return jpegWith(picture.convertToFormat(QImage::Format_RGB888), [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
        cinfo.optimize_coding = arithmetic ? FALSE : TRUE;
        if (progressive)
            jpeg_simple_progression(&cinfo);
    });
}

// The JPEG with its frame header announcing width x height (its coded data
// unchanged); empty when no frame header is found.
inline QByteArray jpegAnnouncing(QByteArray jpeg, int width, int height)
{
    qsizetype at = 2;
    while (at + 9 < jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return jpeg;
        }
        at += 2 + length;
    }
    return QByteArray();
}

// The JPEG with `count` bytes that are no marker between its start marker
// and its first segment (the decoder skips them with a warning).
inline QByteArray jpegGapAfterStart(const QByteArray& jpeg, int count)
{
    QByteArray gap;
    for (int i = 0; i < count; ++i)
        gap.append(char(0x11 * (i % 15 + 1) & 0x7F));
    return jpeg.left(2) + gap + jpeg.mid(2);
}

} // namespace lyingpictures
