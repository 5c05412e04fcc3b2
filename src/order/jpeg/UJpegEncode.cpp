#include "UJpegEncode_p.h"

#include "UAppExceptions.h"
#include "UFileWrite.h"
#include "UJpegDecode_p.h"
#include "UParallelRows.h"
#include "UThreadCancel.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

// Inside the module's name, not an anonymous one: a unity build puts the
// codec's helpers beside these.
namespace JpegEncode {

// The compressed bytes go to a device in pieces: the print file is never
// held whole in memory.
struct JpegDeviceDest {
    jpeg_destination_mgr mgr;
    QIODevice* device;
    JOCTET* buffer;
    size_t size;
    bool writeError;
};

constexpr size_t kDestChunk = 256 * 1024;

void destInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    dest->mgr.next_output_byte = dest->buffer;
    dest->mgr.free_in_buffer = dest->size;
}

void destWrite(j_compress_ptr cinfo, size_t count)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    if (count > 0 && !TFileWrite::WriteAll(*dest->device, reinterpret_cast<const char*>(dest->buffer), qint64(count))) {
        dest->writeError = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean destEmpty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    destWrite(cinfo, dest->size);
    dest->mgr.next_output_byte = dest->buffer;
    dest->mgr.free_in_buffer = dest->size;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    destWrite(cinfo, dest->size - dest->mgr.free_in_buffer);
}

// A surface whose bytes libjpeg takes as they are: RGB32 (B, G, R, X in
// memory) and RGBX8888; other formats are converted to RGB32. A JPEG has no
// transparency and becomes a print: a picture with an alpha channel is laid
// on paper white, never printed in the colour stored under its transparent
// pixels (mostly black).
QImage jpegInput(const QImage& surface)
{
    if (surface.hasAlphaChannel()) {
        QImage onWhite = surface.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (onWhite.isNull())
            throw EImgTooBig(QStringLiteral("TImageCodec.EncodeJpeg: cannot allocate %1x%2")
                                 .arg(surface.width())
                                 .arg(surface.height()));
        for (int y = 0; y < onWhite.height(); ++y) {
            auto* p = reinterpret_cast<QRgb*>(onWhite.scanLine(y));
            for (int x = 0; x < onWhite.width(); ++x) {
                // Premultiplied: the colour over white adds what the alpha leaves uncovered.
                const int paper = 255 - qAlpha(p[x]);
                p[x] = qRgb(qRed(p[x]) + paper, qGreen(p[x]) + paper, qBlue(p[x]) + paper);
            }
        }
        onWhite.reinterpretAsFormat(QImage::Format_RGB32);
        return onWhite;
    }
    switch (surface.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
        return surface;
    default:
        return surface.convertToFormat(QImage::Format_RGB32);
    }
}

J_COLOR_SPACE jpegInputSpace(QImage::Format format)
{
    return format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888 ? JCS_EXT_RGBX : JCS_EXT_BGRX;
}

// The settings of every JPEG the kiosk writes: libjpeg's defaults (4:2:0,
// the standard Huffman tables), the quality, the resolution when given.
void jpegSettings(jpeg_compress_struct& cinfo, const QImage& src, int quality, int dpi)
{
    cinfo.image_width = JDIMENSION(src.width());
    cinfo.image_height = JDIMENSION(src.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = jpegInputSpace(src.format());
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = UINT16(std::min(dpi, 65535));
        cinfo.Y_density = UINT16(std::min(dpi, 65535));
    }
}

void writeJpegRows(jpeg_compress_struct& cinfo, const QImage& src)
{
    const uchar* bits = src.constBits();
    const qsizetype bpl = src.bytesPerLine();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + qsizetype(cinfo.next_scanline) * bpl);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
}

// Encodes the surface into the device in one piece; a failed write of the
// device is reported through writeFailed (the device's own error tells why).
void encodeJpegWhole(const QImage& surface, int quality, int dpi, QIODevice& device, bool& writeFailed)
{
    writeFailed = false;
    const QImage src = jpegInput(surface);
    if (src.isNull())
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: empty picture"));

    jpeg_compress_struct cinfo;
    JpegDecode::TError err;
    JpegDecode::InitError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    std::vector<JOCTET> destBuffer(kDestChunk);
    JpegDeviceDest dest {};
    dest.device = &device;
    dest.buffer = destBuffer.data();
    dest.size = destBuffer.size();
    dest.mgr.init_destination = destInit;
    dest.mgr.empty_output_buffer = destEmpty;
    dest.mgr.term_destination = destTerm;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (dest.writeError) {
            writeFailed = true;
            return;
        }
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: ") + QString::fromLatin1(err.message));
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.mgr;
    jpegSettings(cinfo, src, quality, dpi);
    jpeg_start_compress(&cinfo, TRUE);
    writeJpegRows(cinfo, src);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

// --- large pictures in bands --------------------------------------------------
//
// A large picture is compressed in bands of kBandRows rows on several
// threads: each band is a JPEG of its own, made with the same settings and
// tables, whose scan is exactly one restart interval of the whole picture
// (kBandRows is a whole number of 4:2:0 MCU rows). The file is the first
// band's header (its height made the picture's) followed by the bands'
// entropy-coded data, a restart marker between two bands. A decoder reads
// the same coefficients, so the same pixels, as from a file compressed in
// one piece; the file only grows by the markers. The bands are fixed in
// size, so the file does not depend on the number of threads.

constexpr qint64 kBandedFromPixels = qint64(2) << 20;
constexpr int kMcuSide = 16;

bool bandedEncodingFits(QSize size)
{
    const qint64 mcusPerBand = qint64((size.width() + kMcuSide - 1) / kMcuSide) * (kBandRows / kMcuSide);
    return qint64(size.width()) * size.height() >= kBandedFromPixels && size.height() > kBandRows
        && mcusPerBand <= 65535;
}

// One band as a JPEG of its own, its scan restarting every `interval` MCUs.
QByteArray encodeJpegBand(const QImage& band, int quality, int dpi, unsigned interval)
{
    jpeg_compress_struct cinfo;
    JpegDecode::TError err;
    JpegDecode::InitError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // The encoder writes its buffer's address here, and the error exit
    // frees it after the jump: kept outside this frame (see decodeJpeg).
    struct Kept {
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
    };
    const auto kept = std::make_unique<Kept>();
    unsigned char*& out = kept->out;
    unsigned long& outSize = kept->outSize;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: ") + QString::fromLatin1(err.message));
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    jpegSettings(cinfo, band, quality, dpi);
    cinfo.restart_interval = interval;
    jpeg_start_compress(&cinfo, TRUE);
    writeJpegRows(cinfo, band);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// Where the entropy-coded data of a JPEG made by encodeJpegBand begins (the
// end of its start-of-scan segment), and where its frame header's height
// lies; -1 when the bytes are not such a JPEG.
struct BandLayout {
    qsizetype dataStart = -1;
    qsizetype heightAt = -1;
};

BandLayout bandLayout(const QByteArray& b)
{
    BandLayout l;
    const auto* d = reinterpret_cast<const uchar*>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9)
        return l;
    qsizetype pos = 2;
    while (pos + 4 <= n && d[pos] == 0xFF) {
        const uchar marker = d[pos + 1];
        const qsizetype len = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (marker == 0xC0 && pos + 7 <= n)
            l.heightAt = pos + 5;
        if (marker == 0xDA) {
            l.dataStart = pos + 2 + len;
            return l.dataStart <= n - 2 ? l : BandLayout();
        }
        pos += 2 + len;
    }
    return BandLayout();
}

// Compresses a picture of `size` band by band: band(y0, rows, scratch)
// answers the rows [y0, y0 + rows) as a 4-byte surface (scratch, a surface
// of the picture's width kept by the calling thread, or any other). Bands
// are made and compressed on several threads and written to the device in
// their order by the calling thread, which checks its task's cancellation
// between two bands; a few dozen compressed bands at most wait to be
// written.

// The same with the band compressed by the source itself: the JPEG of rows
// [y0, y0 + rows) of the picture, its scan restarting every `interval` MCUs.


void encodeJpegBandsWith(QSize size, const TBandEncode& encode, QIODevice& device, bool& writeFailed);

void encodeJpegBands(QSize size, const TBandSource& bandOf, int quality, int dpi, QIODevice& device,
                     bool& writeFailed)
{
    encodeJpegBandsWith(
        size,
        [&](int y0, int rows, unsigned interval, QImage& scratch) {
            return encodeJpegBand(jpegInput(bandOf(y0, rows, scratch)), quality, dpi, interval);
        },
        device, writeFailed);
}

void encodeJpegBandsWith(QSize size, const TBandEncode& encode, QIODevice& device, bool& writeFailed)
{
    writeFailed = false;
    const int bands = (size.height() + kBandRows - 1) / kBandRows;
    const unsigned interval = unsigned((size.width() + kMcuSide - 1) / kMcuSide) * (kBandRows / kMcuSide);
    // One worker would only pass the bands to this thread: this thread makes
    // them itself then.
    const ParallelRows::TThreads cores(std::min(ParallelRows::MostThreads(), bands));
    const int workers = cores.Count() > 1 ? cores.Count() : 0;
    const int window = std::max(32, 4 * workers);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<QByteArray> done(static_cast<size_t>(bands));
    std::vector<char> ready(size_t(bands), 0);
    int written = 0;
    bool stop = false;
    std::exception_ptr failure;
    std::atomic<int> next { 0 };

    auto produce = [&](int k, QImage& scratch) {
        const int y0 = k * kBandRows;
        return encode(y0, std::min(kBandRows, size.height() - y0), interval, scratch);
    };
    auto work = [&] {
        QImage scratch;
        try {
            for (;;) {
                const int k = next.fetch_add(1);
                if (k >= bands)
                    return;
                {
                    std::unique_lock lk(lock);
                    changed.wait(lk, [&] { return stop || k < written + window; });
                    if (stop)
                        return;
                }
                QByteArray bytes = produce(k, scratch);
                {
                    std::lock_guard lk(lock);
                    done[size_t(k)] = std::move(bytes);
                    ready[size_t(k)] = 1;
                }
                changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lk(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    auto finish = [&] {
        {
            std::lock_guard lk(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    };
    QImage ownScratch;
    try {
        for (int k = 0; k < bands; ++k) {
            QByteArray bytes;
            if (threads.empty()) {
                // No thread to be had: the bands are made here, in turn.
                bytes = produce(k, ownScratch);
            } else {
                std::unique_lock lk(lock);
                changed.wait(lk, [&] { return stop || ready[size_t(k)]; });
                if (!ready[size_t(k)])
                    break;
                bytes = std::move(done[size_t(k)]);
            }
            const BandLayout layout = bandLayout(bytes);
            if (layout.dataStart < 0)
                throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: unexpected band layout"));
            QByteArray piece;
            if (k == 0) {
                if (layout.heightAt < 0)
                    throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: unexpected band layout"));
                bytes[layout.heightAt] = char(size.height() >> 8);
                bytes[layout.heightAt + 1] = char(size.height() & 0xFF);
                piece = bytes.left(bytes.size() - 2);
            } else {
                piece.reserve(bytes.size() - layout.dataStart);
                piece.append(char(0xFF));
                piece.append(char(0xD0 + (k - 1) % 8));
                piece.append(bytes.constData() + layout.dataStart, bytes.size() - 2 - layout.dataStart);
            }
            if (k == bands - 1)
                piece.append("\xFF\xD9", 2);
            if (!TFileWrite::WriteAll(device, piece)) {
                writeFailed = true;
                break;
            }
            {
                std::lock_guard lk(lock);
                written = k + 1;
            }
            changed.notify_all();
            ThreadCancel::Check();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure)
        std::rethrow_exception(failure);
}

// The luma and colour planes of a picture, as stored.

// Rows [y0, y0 + rows) of the planes as a JPEG of their own (the colour
// planes' rows from y0 / 2 on, y0 even), its scan restarting every
// `interval` MCUs (0: none): the data go to the encoder as stored, 16 luma
// rows and 8 of each colour plane at a time, each row carried on past its
// end with its last sample and the last row repeated below the picture up
// to whole blocks, as the encoder does with pixels.
QByteArray encodeJpegPlanesBand(const JpegPlanes& planes, int y0, int rows, int quality, int dpi, unsigned interval)
{
    const QImage& luma = *planes.plane[0];
    jpeg_compress_struct cinfo;
    JpegDecode::TError err;
    JpegDecode::InitError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    struct Kept {
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        std::vector<uchar> rows;
    };
    const auto kept = std::make_unique<Kept>();
    unsigned char*& out = kept->out;
    unsigned long& outSize = kept->outSize;
    // Room for a row of whole MCUs, the widest plane's.
    const int width = luma.width();
    const size_t stride = (size_t(width) + 31) / 16 * 16;
    kept->rows.resize(stride * (16 + 8 + 8));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: ") + QString::fromLatin1(err.message));
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = UINT16(std::min(dpi, 65535));
        cinfo.Y_density = UINT16(std::min(dpi, 65535));
    }
    cinfo.raw_data_in = TRUE;
    cinfo.restart_interval = interval;
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rowPtr[3][16];
    JSAMPARRAY arrays[3] = { rowPtr[0], rowPtr[1], rowPtr[2] };
    uchar* scratch = kept->rows.data();
    for (int m = 0; cinfo.next_scanline < cinfo.image_height; ++m) {
        int used = 0;
        for (int c = 0; c < 3; ++c) {
            const QImage& plane = *planes.plane[c];
            const int n = c == 0 ? 16 : 8;
            const int first = c == 0 ? y0 : y0 / 2;
            const int last = c == 0 ? y0 + rows - 1 : (y0 + rows - 1) / 2;
            const int w = plane.width();
            const int padded = c == 0 ? (w + 15) / 16 * 16 : (w + 7) / 8 * 8;
            for (int k = 0; k < n; ++k) {
                uchar* r = scratch + size_t(used++) * stride;
                const uchar* src = plane.constScanLine(std::min(first + m * n + k, last));
                std::memcpy(r, src, size_t(w));
                std::memset(r + w, src[w - 1], size_t(padded - w));
                rowPtr[c][k] = r;
            }
        }
        jpeg_write_raw_data(&cinfo, arrays, 16);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    out = nullptr;
    return bytes;
}

// Encodes the surface into the device; a failed write of the device is
// reported through writeFailed (the device's own error tells why). Large
// pictures are compressed in bands on several threads.
void encodeJpegTo(const QImage& surface, int quality, int dpi, QIODevice& device, bool& writeFailed)
{
    if (!bandedEncodingFits(surface.size())) {
        encodeJpegWhole(surface, quality, dpi, device, writeFailed);
        return;
    }
    // A picture with transparency is laid on white band by band.
    const QImage src = !surface.hasAlphaChannel() ? jpegInput(surface)
        : surface.depth() == 32                    ? surface
                                                   : surface.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull())
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: empty picture"));
    // The bands are views of the surface's rows: nothing is copied.
    const uchar* bits = src.constBits();
    const qsizetype bpl = src.bytesPerLine();
    encodeJpegBands(src.size(),
                    [&](int y0, int rows, QImage&) { return QImage(bits + y0 * bpl, src.width(), rows, bpl, src.format()); },
                    quality, dpi, device, writeFailed);
}

} // namespace JpegEncode
