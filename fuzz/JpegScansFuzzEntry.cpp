#include "JpegScansFuzzEntry.h"

#include "UJpegDcRows_p.h"
#include "UJpegLimits_p.h"
#include "UJpegScansEighth_p.h"

#include <QBuffer>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

struct FuzzJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool broken = false;
};

// Pictures past this many pixels are left out of the decoder's reading (a
// fuzzer's input may announce 65000 x 65000).
constexpr qint64 kMostPixels = qint64(4096) * 4096;

// Pictures made from their DC are held against the decoder's pixels up to
// this many of them.
constexpr qint64 kMostDcPixels = qint64(1) << 20;

// The largest dequantized DC whose block value the decoder's transforms
// agree on. No picture of 8-bit samples has one past 1024 and its
// quantizer's half; far past it (a damaged or crafted file), the
// decoder's C transforms wrap the value round their range table while its
// SIMD ones (at 2, 4 and 8 samples a block) work in 16 bits and saturate:
// its pixels then depend on the machine, and the rows made from the DC are
// the C transforms'.
constexpr int kMostAgreedDc = 3 * 1024;

// The decoder's errors jump back to the caller's setjmp (err.jump), and its
// warnings of data that ends early (at the file's end or at a marker) mark
// the file broken.
void jpegErrorsCaught(jpeg_decompress_struct& cinfo, FuzzJpegError& err)
{
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr ci) { std::longjmp(reinterpret_cast<FuzzJpegError*>(ci->err)->jump, 1); };
    err.mgr.emit_message = [](j_common_ptr ci, int level) {
        if (level < 0 && (ci->err->msg_code == JWRN_JPEG_EOF || ci->err->msg_code == JWRN_HIT_MARKER))
            reinterpret_cast<FuzzJpegError*>(ci->err)->broken = true;
    };
}

// The decoder made on the JPEG in memory, its header read.
void jpegHeaderRead(jpeg_decompress_struct& cinfo, const QByteArray& bytes)
{
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
}

bool dcWithinAgreedRange(const std::vector<TJpegScansEighth::TDcPlane>& planes)
{
    for (const TJpegScansEighth::TDcPlane& p : planes)
        for (const int16_t dc : p.dc)
            if (std::abs(int(dc) * p.quant) > kMostAgreedDc)
                return false;
    return true;
}

} // namespace

void JpegDecoderAtScale(jpeg_decompress_struct& cinfo, const QByteArray& bytes, int scaleNum)
{
    jpegHeaderRead(cinfo, bytes);
    cinfo.do_block_smoothing = FALSE;
    cinfo.scale_num = unsigned(scaleNum);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = cinfo.num_components == 4 ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
}

void JpegCmykAsRgb32(const uchar* cmyk, uchar* out, size_t width)
{
    for (size_t x = 0; x < width; ++x) {
        const int c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        out[4 * x] = uchar(y * k / 255);
        out[4 * x + 1] = uchar(m * k / 255);
        out[4 * x + 2] = uchar(c * k / 255);
        out[4 * x + 3] = 255;
    }
}

QImage JpegDecoderPixels(const QByteArray& bytes, int scaleNum)
{
    // What the error exit's return reads lives outside setjmp's frame.
    static thread_local QImage out;
    static thread_local std::vector<JSAMPLE> cmyk;
    jpeg_decompress_struct cinfo;
    FuzzJpegError err;
    jpegErrorsCaught(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out = QImage();
        return QImage();
    }
    JpegDecoderAtScale(cinfo, bytes, scaleNum);
    jpeg_start_decompress(&cinfo);
    out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    cmyk.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar* line = out.scanLine(int(cinfo.output_scanline));
        JSAMPROW r = cinfo.num_components == 4 ? cmyk.data() : line;
        jpeg_read_scanlines(&cinfo, &r, 1);
        if (cinfo.num_components == 4)
            JpegCmykAsRgb32(cmyk.data(), line, cinfo.output_width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return std::exchange(out, QImage());
}

bool JpegDcRowsAreTheDecoders(const QByteArray& bytes, int scaleNum)
{
    static thread_local std::vector<TJpegScansEighth::TDcPlane> planes;
    static thread_local QImage ref;
    static thread_local std::vector<JSAMPLE> row;
    // Nothing the error exit jumps over has to be destroyed.
    static thread_local std::optional<TJpegDcRows> ours;
    static thread_local std::vector<uchar> made;
    jpeg_decompress_struct cinfo;
    FuzzJpegError err;
    jpegErrorsCaught(cinfo, err);
    // The decoder's verdict is held against the reader's elsewhere.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    JpegDecoderAtScale(cinfo, bytes, scaleNum);
    if (!cinfo.progressive_mode || cinfo.arith_code || !TJpegDcRows::Handles(cinfo)
        || qint64(cinfo.output_width) * cinfo.output_height > kMostDcPixels) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QString problem;
    if (TJpegScansEighth::ReadDc(device, planes, problem) != TJpegScansEighth::TOutcome::Decoded
        || !dcWithinAgreedRange(planes)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    ours.emplace(cinfo, std::move(planes));
    jpeg_start_decompress(&cinfo);
    ref = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    row.resize(size_t(cinfo.output_width) * 4);
    made.resize(row.size());
    bool same = true;
    while (cinfo.output_scanline < cinfo.output_height && !err.broken) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        ours->Row(y, made.data());
        if (cinfo.num_components == 4)
            JpegCmykAsRgb32(row.data(), row.data(), cinfo.output_width);
        same = same && std::equal(made.begin(), made.end(), row.begin());
    }
    const bool broken = err.broken;
    jpeg_destroy_decompress(&cinfo);
    ours.reset();
    return same || broken;
}

TJpegDecoderEighth JpegDecoderEighth(const QByteArray& bytes)
{
    // What the error exit's return reads lives outside setjmp's frame.
    static thread_local TJpegDecoderEighth ref;
    static thread_local std::optional<TJpegLimits> limits;
    static thread_local TJpegDecodeWatch watch;
    ref = TJpegDecoderEighth();
    limits.emplace(bytes.size());
    jpeg_decompress_struct cinfo;
    FuzzJpegError err;
    jpegErrorsCaught(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        ref.eighth = QImage();
        ref.broken = true;
        if (watch.refused)
            ref.refusal = limits->Refusal();
        ref.nearALimit = JpegNearALimit(*limits);
        return ref;
    }
    watch.refused = false;
    jpegHeaderRead(cinfo, bytes);
    // As the kiosk's codec decodes: no block smoothed.
    cinfo.do_block_smoothing = FALSE;
    ref.grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    ref.ycc = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr;
    if (qint64(cinfo.image_width) * cinfo.image_height > kMostPixels) {
        jpeg_destroy_decompress(&cinfo);
        return ref;
    }
    if (!limits->Frame(JpegStoredBlocks(cinfo), JpegInScans(cinfo), cinfo.arith_code, cinfo.progressive_mode)) {
        jpeg_destroy_decompress(&cinfo);
        ref.broken = true;
        ref.refusal = limits->Refusal();
        return ref;
    }
    const qint64 size = bytes.size();
    watch.Install(cinfo, *limits, [&cinfo, size] { return size - qint64(cinfo.src->bytes_in_buffer); });
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    ref.exact = true;
    for (int c = 0; c < cinfo.num_components; ++c)
        ref.exact = ref.exact && cinfo.comp_info[c].DCT_scaled_size == 1;
    ref.eighth = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = ref.eighth.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    ref.broken = err.broken;
    ref.nearALimit = JpegNearALimit(*limits);
    return ref;
}

bool JpegNearALimit(const TJpegLimits& limits)
{
    // A few bytes a scan, and the scan being read when the decode ended.
    const qint64 slack = 16 * qint64(limits.Scans() + 1) + 64;
    const qint64 fewer = std::max<qint64>(0, limits.CodedBytes() - slack);
    const qint64 more = limits.CodedBytes() + slack;
    const auto within = [](qint64 value, qint64 low, qint64 high) { return value > low && value <= high; };
    return within(limits.Asked(), TJpegLimits::MostWork(limits.Blocks(), fewer, limits.Arithmetic()),
                  TJpegLimits::MostWork(limits.Blocks(), more, limits.Arithmetic()))
        || within(limits.Scans(), TJpegLimits::MostScans(fewer) - 1, TJpegLimits::MostScans(more) + 1)
        || within(limits.Blocks(), TJpegLimits::MostHeldBlocks(fewer, limits.Arithmetic()),
                  TJpegLimits::MostHeldBlocks(more, limits.Arithmetic()));
}

QString JpegLimitNamed(const QString& refusal)
{
    const qsizetype at = refusal.indexOf(QLatin1String("over the "));
    const qsizetype end = refusal.indexOf(QLatin1String(" limit"), at);
    return at < 0 || end < 0 ? QString() : refusal.mid(at + 9, end - at - 9);
}

void JpegScansFuzzOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TJpegDecoderEighth ref = JpegDecoderEighth(bytes);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImage eighth;
    QString problem;
    TJpegLimits limits(bytes.size());
    const auto outcome = TJpegScansEighth::Read(
        device, ref.grey ? TJpegScansEighth::TColour::Grey : TJpegScansEighth::TColour::YCbCr, eighth, problem,
        &limits);
    if (outcome != TJpegScansEighth::TOutcome::Decoded && !eighth.isNull())
        std::abort();
    // Only where the codec would read the file here, at a size the
    // decoder was given.
    if ((!ref.grey && !ref.ycc) || (ref.eighth.isNull() && !ref.broken))
        return;
    if (outcome == TJpegScansEighth::TOutcome::Cut && !ref.broken) {
        std::fprintf(stderr, "told cut, the decoder finds it sound\n");
        std::abort();
    }
    const bool nearALimit = ref.nearALimit || JpegNearALimit(limits);
    if (outcome == TJpegScansEighth::TOutcome::OverLimit && JpegLimitNamed(problem) != JpegLimitNamed(ref.refusal)
        && !nearALimit) {
        std::fprintf(stderr, "over a limit (%s), the decoder finds otherwise (%s)\n", qPrintable(problem),
                     qPrintable(ref.refusal));
        std::abort();
    }
    if (outcome == TJpegScansEighth::TOutcome::Decoded) {
        if (ref.broken && !(nearALimit && !ref.refusal.isEmpty())) {
            std::fprintf(stderr, "decoded, the decoder finds it broken\n");
            std::abort();
        }
        if (eighth.size() != ref.eighth.size() || (ref.exact && eighth != ref.eighth)) {
            std::fprintf(stderr, "not the decoder's pixels\n");
            std::abort();
        }
        // A picture without AC coefficients, made from its DC at a size of
        // the input's choosing.
        if (!JpegDcRowsAreTheDecoders(bytes, int(size % 8) + 1)) {
            std::fprintf(stderr, "made from the DC, not the decoder's pixels\n");
            std::abort();
        }
    }
}
