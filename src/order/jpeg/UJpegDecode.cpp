#include "UJpegDecode_p.h"

#include "UAppExceptions.h"
#include "UBoundedFile.h"
#include "UDebug.h"
#include "UImageBuffers.h"
#include "UImageCodecShared_p.h"
#include "UImageShrink_p.h"
#include "UJpegDcRows_p.h"
#include "UJpegInput.h"
#include "UJpegLimits_p.h"
#include "UJpegScansEighth_p.h"
#include "UParallelRows.h"
#include "UThreadCancel.h"

#include <QColorSpace>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <jerror.h>
}

namespace {

using imagecodec::fileLabel;
using imagecodec::fitInBox;
using imagecodec::kLimitBytes;
using imagecodec::raiseBroken;
using imagecodec::raiseLoad;
using imagecodec::raiseTooBig;

// The least shrink a print leaves to its kernel after the decoder's block
// reduction: a reduction whose rest is smaller keeps texture just finer
// than the print's pixels, which the small rest folds back.
constexpr double kPrintLeastShrink = 2.0;

// A picture whose decode would pass one of the limits its file's size sets
// (TJpegLimits) cannot be read: one line in the log says which limit.
[[noreturn]] void raiseOverLimit(const QString& path, const QString& refusal)
{
    LogInfoFmt(QStringLiteral("TImageCodec: %s cannot be read: %s"), { path, refusal });
    raiseBroken(path, QStringLiteral("cannot be read, ") + refusal);
}

// --- the decoder's errors ---------------------------------------------------

using JpegError = JpegDecode::TError;

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->num_warnings++;
    // The decoder fills a cut-off picture with grey and only warns; a
    // picture that ends early is refused, so the decode ends here: the
    // decoder would otherwise go on through every block the header
    // announces (and the memory they take) with no data left to pay for
    // them. Other warnings (extraneous bytes between markers, common in
    // camera files) are harmless.
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        err->truncated = true;
        (*cinfo->err->format_message)(cinfo, err->message);
        std::longjmp(err->jump, 1);
    }
}

void jpegOutputMessage(j_common_ptr) { }

// The processor time of the calling thread, in milliseconds.
qint64 threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void initError(JpegError& err, jpeg_common_struct* cinfo)
{
    cinfo->err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmitMessage;
    err.mgr.output_message = jpegOutputMessage;
    err.message[0] = 0;
    err.truncated = false;
}

// Adobe CMYK/YCCK pictures are stored inverted.
void cmykRowToBgra(const uchar* in, uchar* out, int width)
{
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int k = in[3];
        out[0] = uchar(in[2] * k / 255);
        out[1] = uchar(in[1] * k / 255);
        out[2] = uchar(in[0] * k / 255);
        out[3] = 255;
    }
}

// The compressed bytes read from the open file in pieces: a camera file is
// never held whole in memory (its first touch alone costs more than its
// decoding). The end of the file reads as an end-of-picture marker with the
// warning that the decoder gives for a cut-off picture.
struct JpegFileSource {
    jpeg_source_mgr mgr;
    TJpegInput* file;
    JOCTET* buffer;
    size_t size;
    bool readError;
    // Bytes read into the buffer so far.
    qint64 delivered;
};

// The bytes the decoder has taken from the source so far.
qint64 sourceTaken(const JpegFileSource& source)
{
    return source.delivered - qint64(source.mgr.bytes_in_buffer);
}

constexpr size_t kSourceChunk = 256 * 1024;

void sourceInit(j_decompress_ptr) { }

boolean sourceFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    const qint64 n = src->file->Device().read(reinterpret_cast<char*>(src->buffer), qint64(src->size));
    if (n < 0) {
        src->readError = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        src->mgr.next_input_byte = src->buffer;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = size_t(n);
    src->delivered += n;
    return TRUE;
}

// Skips bytes of any of the sources here (each refills its own way).
void sourceSkip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0)
        return;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void sourceTerm(j_decompress_ptr) { }

// A source that reads the file through the buffer given.
JpegFileSource fileSource(TJpegInput& file, std::vector<JOCTET>& buffer)
{
    JpegFileSource source {};
    source.file = &file;
    source.buffer = buffer.data();
    source.size = buffer.size();
    source.mgr.init_source = sourceInit;
    source.mgr.fill_input_buffer = sourceFill;
    source.mgr.skip_input_data = sourceSkip;
    source.mgr.resync_to_restart = jpeg_resync_to_restart;
    source.mgr.term_source = sourceTerm;
    return source;
}

// The colour profile of a JPEG, collected from its APP2 "ICC_PROFILE"
// segments as the header is read. The library's own saving of segments
// appends each one at the end of a list that it walks from its start: a
// header of tens of thousands of (empty) APP2 segments would take seconds.
// Here each segment costs the same whatever came before it, and only
// profile pieces are kept (each number once: at most 255 pieces).
struct JpegIccPieces {
    std::vector<QByteArray> pieces; // by sequence number, 1 .. count
    std::vector<bool> seen;
    int count = 0;
    bool broken = false;
};

JOCTET jpegNextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* src = cinfo->src;
    // The sources here never suspend: at the end of the file they give an
    // end-of-picture marker.
    if (src->bytes_in_buffer == 0)
        (*src->fill_input_buffer)(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

boolean jpegIccSegment(j_decompress_ptr cinfo)
{
    auto* icc = static_cast<JpegIccPieces*>(cinfo->client_data);
    const int high = jpegNextByte(cinfo);
    long length = long((high << 8) | jpegNextByte(cinfo)) - 2;
    static const char kSignature[12] = { 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0 };
    char head[14];
    long taken = 0;
    while (taken < long(sizeof head) && taken < length)
        head[taken++] = char(jpegNextByte(cinfo));
    length -= taken;
    if (taken == long(sizeof head) && std::memcmp(head, kSignature, sizeof kSignature) == 0 && !icc->broken) {
        const int seq = uchar(head[12]);
        const int count = uchar(head[13]);
        if (icc->count == 0 && count > 0) {
            icc->count = count;
            icc->pieces.resize(size_t(count) + 1);
            icc->seen.resize(size_t(count) + 1);
        }
        if (count == 0 || count != icc->count || seq == 0 || seq > count || icc->seen[size_t(seq)]) {
            icc->broken = true; // no profile: the picture is taken as sRGB
        } else {
            QByteArray& piece = icc->pieces[size_t(seq)];
            piece.resize(qsizetype(length));
            for (long i = 0; i < length; ++i)
                piece[qsizetype(i)] = char(jpegNextByte(cinfo));
            icc->seen[size_t(seq)] = true;
            return TRUE;
        }
    }
    if (length > 0)
        (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
}

// The whole profile; empty when there is none or a piece is missing.
QByteArray jpegIccProfile(const JpegIccPieces& icc)
{
    if (icc.broken || icc.count == 0)
        return QByteArray();
    QByteArray profile;
    for (int seq = 1; seq <= icc.count; ++seq) {
        if (!icc.seen[size_t(seq)])
            return QByteArray();
        profile += icc.pieces[size_t(seq)];
    }
    return profile;
}

// --- a JPEG with restart markers, decoded in row ranges on several threads --
//
// The entropy data of a JPEG is one bit stream that only the decoder itself
// can walk; but at a restart marker the stream starts afresh (the DC
// predictions reset, the marker is byte aligned). A worker can therefore
// start at a marker that begins a row of MCUs: it is given the file's
// header followed by the data from that marker on, and decodes it as if it
// were the top of the picture. Its first block row is upsampled against an
// edge that is not there, so a worker starts two block rows above the rows
// it keeps. Markers are numbered 0 to 7 in turn: a worker starts only at a
// marker whose segment number is a multiple of 8, so that its data runs
// through the markers in the order the decoder expects.

// Pictures from this many pixels on are decoded on several threads.
constexpr qint64 kParallelFromPixels = qint64(2) << 20;

// The bytes a worker decodes: the header, then the entropy data from its
// segment on (which ends with the file's own end marker).
struct JpegSpans {
    jpeg_source_mgr mgr;
    const JOCTET* tail;
    size_t tailSize;
    bool tailGiven;
};

void spansInit(j_decompress_ptr) { }
void spansTerm(j_decompress_ptr) { }

boolean spansFill(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[2] = { 0xFF, JPEG_EOI };
    auto* src = reinterpret_cast<JpegSpans*>(cinfo->src);
    if (!src->tailGiven && src->tailSize > 0) {
        src->tailGiven = true;
        src->mgr.next_input_byte = src->tail;
        src->mgr.bytes_in_buffer = src->tailSize;
        return TRUE;
    }
    src->tailGiven = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->mgr.next_input_byte = kEnd;
    src->mgr.bytes_in_buffer = 2;
    return TRUE;
}

// Where the entropy data starts (after the first scan's header) and where
// each segment after a restart marker starts; false when the markers are
// not the sequence a sound file has or the scan does not end with the end
// marker (a cut file: the decoder on its own tells it).
bool restartSegments(const QByteArray& data, qsizetype& headerEnd, qsizetype& heightAt, std::vector<qsizetype>& starts)
{
    heightAt = 0;
    const auto* b = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    qsizetype pos = 2;
    for (;;) {
        if (pos >= n || b[pos] != 0xFF)
            return false;
        while (pos < n && b[pos] == 0xFF)
            ++pos;
        if (pos + 2 >= n)
            return false;
        const uchar marker = b[pos++];
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            return false;
        const qsizetype length = (qsizetype(b[pos]) << 8) | b[pos + 1];
        if (length < 2 || pos + length > n)
            return false;
        if (marker == 0xC0 || marker == 0xC1) {
            if (length < 8)
                return false;
            heightAt = pos + 3; // after the length and the sample precision
        }
        pos += length;
        if (marker == 0xDA)
            break;
    }
    if (heightAt == 0)
        return false;
    headerEnd = pos;
    starts.clear();
    starts.push_back(pos);
    while (pos < n) {
        const void* ff = std::memchr(b + pos, 0xFF, size_t(n - pos));
        if (!ff)
            break;
        pos = static_cast<const uchar*>(ff) - b;
        if (pos + 1 >= n)
            break;
        const uchar next = b[pos + 1];
        if (next == 0x00 || next == 0xFF) {
            pos += 1;
            continue;
        }
        if (next < 0xD0 || next > 0xD7)
            return next == 0xD9; // the end of the scan
        if (next - 0xD0 != int((starts.size() - 1) % 8))
            return false;
        pos += 2;
        starts.push_back(pos);
    }
    return false;
}

// Where the decoder works for the part `asked` of a picture of `size`: the
// columns one block wider on each side (the upsampling of the colour planes
// reads across block edges; the decoder widens them further to its block
// columns), the rows from two block rows above (the rows right after a
// skip, and the first rows of a decoder started at a restart marker, are
// upsampled without the rows above them: only rows further down are the
// whole decode's); firstRow is a multiple of blockH.
struct JpegWindow {
    int left = 0;
    int width = 0;
    int firstRow = 0;
};

JpegWindow jpegWindow(const QRect& asked, QSize size, int blockW, int blockH)
{
    JpegWindow w;
    w.left = std::max(0, asked.x() - blockW);
    w.width = std::min(size.width(), asked.x() + asked.width() + blockW) - w.left;
    w.firstRow = asked.y() == 0 ? 0 : std::max(0, (asked.y() / blockH - 2) * blockH);
    return w;
}

// Crops the decoder's rows to the window's columns (when narrower than
// the picture); answers the byte offset of the first column in a row.
qsizetype jpegCrop(jpeg_decompress_struct& cinfo, const JpegWindow& window)
{
    if (window.width >= int(cinfo.output_width))
        return 0;
    JDIMENSION x = JDIMENSION(window.left);
    JDIMENSION w = JDIMENSION(window.width);
    jpeg_crop_scanline(&cinfo, &x, &w);
    return qsizetype(x) * 4;
}

// One worker's rows: [begin, end) of the picture, decoded from the segment
// whose data starts at `from`, the first row of that segment being `top`.
// Its header is the file's, the picture's height reduced by the rows above
// the segment: the decoder ends the picture where it ends (the last block
// row upsampled against the picture's own bottom edge).
struct JpegRange {
    QByteArray header;
    int top = 0;
    int begin = 0;
    int end = 0;
    qsizetype from = 0;
    bool failed = false;
    bool truncated = false;
    bool tooBig = false;
    bool stopped = false;
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<uchar> scratch; // a row above the range, decoded and dropped
};

struct JpegRangeJob {
    const QByteArray* data;
    unsigned scaleNum;
    unsigned scaleDenom;
    JpegWindow window; // the columns (the decoder widens them alike for every worker)
    int blockH;
    uchar* bits;
    qsizetype bpl;
    // Set when the decode is to stop (the task stops, or the file's
    // deadline passed): every worker ends at its next row.
    std::atomic<bool>* stop;
    // The file, polled on the calling thread alone (its state is not
    // shared between threads).
    TJpegInput* file;
    std::thread::id caller;
};

// A worker's progress monitor: polled before each row the decoder makes.
// The calling thread asks the file as often as the decoder's own watch does.
struct JpegRangeWatch {
    jpeg_progress_mgr mgr;
    const JpegRangeJob* job;
    bool stopped;
    unsigned calls;
};

void rangeProgress(j_common_ptr cinfo)
{
    auto* watch = reinterpret_cast<JpegRangeWatch*>(cinfo->progress);
    const JpegRangeJob& job = *watch->job;
    if (watch->calls++ % TJpegDecodeWatch::StopPollCalls == 0 && std::this_thread::get_id() == job.caller
        && job.file->StopNow())
        job.stop->store(true);
    if (job.stop->load(std::memory_order_relaxed)) {
        watch->stopped = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
}

// Decodes one range into the surface's rows. Only plain data lives between
// setjmp and the calls that may jump back to it.
void decodeRange(const JpegRangeJob& job, JpegRange& range)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    JpegSpans spans {};
    spans.mgr.next_input_byte = reinterpret_cast<const JOCTET*>(range.header.constData());
    spans.mgr.bytes_in_buffer = size_t(range.header.size());
    spans.mgr.init_source = spansInit;
    spans.mgr.fill_input_buffer = spansFill;
    spans.mgr.skip_input_data = sourceSkip;
    spans.mgr.resync_to_restart = jpeg_resync_to_restart;
    spans.mgr.term_source = spansTerm;
    spans.tail = reinterpret_cast<const JOCTET*>(job.data->constData()) + range.from;
    spans.tailSize = size_t(job.data->size() - range.from);
    JpegRangeWatch watch { {}, &job, false, 0 };
    watch.mgr.progress_monitor = rangeProgress;
    if (setjmp(err.jump)) {
        const int code = cinfo.err->msg_code;
        jpeg_destroy_decompress(&cinfo);
        range.failed = true;
        range.stopped = watch.stopped;
        range.truncated = err.truncated;
        range.tooBig = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
        std::memcpy(range.message, err.message, sizeof range.message);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = long(JpegDecode::WorkMemoryBytes);
    cinfo.src = &spans.mgr;
    cinfo.progress = &watch.mgr;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = job.scaleNum;
    cinfo.scale_denom = job.scaleDenom;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const qsizetype column = jpegCrop(cinfo, job.window);
    // Rows of this decoder are counted from the segment's first row; the
    // rows above the range (decoded for the upsampling) go to a scratch row:
    // they belong to the range above.
    const int firstRow = range.begin == 0 ? 0 : std::max(range.top, (range.begin / job.blockH - 2) * job.blockH);
    const JDIMENSION skip = JDIMENSION(firstRow - range.top);
    if (skip > 0 && jpeg_skip_scanlines(&cinfo, skip) != skip)
        err.truncated = true;
    const JDIMENSION endRow = JDIMENSION(range.end - range.top);
    while (cinfo.output_scanline < endRow && !err.truncated) {
        const int y = range.top + int(cinfo.output_scanline);
        JSAMPROW row = y < range.begin ? range.scratch.data() : job.bits + qsizetype(y) * job.bpl + column;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
    }
    // The decoder stops here: its picture would go on by the rows above
    // its segment (the file's end marker was found by restartSegments).
    const bool cut = err.truncated || cinfo.output_scanline < endRow;
    jpeg_destroy_decompress(&cinfo);
    if (cut) {
        range.failed = true;
        range.truncated = true;
        std::memcpy(range.message, err.message, sizeof range.message);
    }
}

// The part `asked` of a baseline JPEG with restart markers decoded into
// result on several threads, each a range of its rows. False (nothing
// decoded) when the file does not lend itself to it: then the caller
// decodes it on its own.
bool decodeJpegInRanges(const QString& path, TJpegInput& file, const jpeg_decompress_struct& header, QImage& result,
                        const QRect& asked, int blockW, int blockH)
{
    if (header.restart_interval == 0 || header.progressive_mode || header.arith_code
        || header.num_components != 3 || header.comps_in_scan != 3
        || qint64(asked.width()) * asked.height() < kParallelFromPixels)
        return false;
    const ParallelRows::TThreads cores;
    const int workers = cores.Count();
    if (workers < 2)
        return false;
    // MCUs of the interleaved scan (full-size block rows).
    const qint64 mcuW = qint64(header.max_h_samp_factor) * DCTSIZE;
    const qint64 mcuH = qint64(header.max_v_samp_factor) * DCTSIZE;
    const qint64 mcusPerRow = (qint64(header.image_width) + mcuW - 1) / mcuW;
    const qint64 mcuRows = (qint64(header.image_height) + mcuH - 1) / mcuH;
    const qint64 interval = header.restart_interval;
    const qint64 segments = (mcusPerRow * mcuRows + interval - 1) / interval;

    QByteArray data;
    if (!file.Device().seek(0))
        return false;
    data.resize(file.Size());
    qsizetype got = 0;
    while (got < data.size()) {
        const qint64 n = file.Device().read(data.data() + got, data.size() - got);
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    if (file.Cancelled())
        throw ECancel();
    if (got != data.size())
        return false; // the decoder on its own tells what is wrong
    qsizetype headerEnd = 0;
    qsizetype heightAt = 0;
    std::vector<qsizetype> starts;
    if (!restartSegments(data, headerEnd, heightAt, starts) || qint64(starts.size()) != segments)
        return false;

    // Segments a worker may start at: numbered a multiple of 8, at the start
    // of a row of MCUs; their first output row and their MCU row.
    struct Entry {
        int row;
        qint64 mcuRow;
        qsizetype from;
    };
    std::vector<Entry> entries;
    for (qint64 j = 0; j < segments; j += 8)
        if (j * interval % mcusPerRow == 0)
            entries.push_back({ int(j * interval / mcusPerRow * blockH), j * interval / mcusPerRow, starts[size_t(j)] });
    // The rows shared out evenly; each range starts at the latest entry
    // above the first row its decoder works on.
    std::vector<JpegRange> ranges;
    const QSize size = result.size();
    const JpegWindow window = jpegWindow(asked, size, blockW, blockH);
    const int rows = asked.height();
    for (int k = 0; k < workers; ++k) {
        const int begin = asked.top() + int(qint64(rows) * k / workers);
        const int end = asked.top() + int(qint64(rows) * (k + 1) / workers);
        const int firstRow = jpegWindow(QRect(asked.x(), begin, asked.width(), end - begin), size, blockW, blockH).firstRow;
        const Entry* entry = &entries.front();
        for (const Entry& e : entries)
            if (e.row <= firstRow)
                entry = &e;
        if (!ranges.empty() && ranges.back().top == entry->row) {
            ranges.back().end = end; // no later entry: the range before goes on
            continue;
        }
        JpegRange r;
        r.header = data.left(headerEnd);
        const qint64 height = qint64(header.image_height) - entry->mcuRow * mcuH;
        r.header[heightAt] = char(uchar(height >> 8));
        r.header[heightAt + 1] = char(uchar(height & 0xFF));
        r.top = entry->row;
        r.begin = begin;
        r.end = end;
        r.from = entry->from;
        r.scratch.resize(size_t(size.width()) * 4);
        ranges.push_back(std::move(r));
    }
    if (ranges.size() < 2)
        return false;

    std::atomic<bool> stop { false };
    const JpegRangeJob job { &data,         header.scale_num,      header.scale_denom, window, blockH,
                             result.bits(), result.bytesPerLine(), &stop,              &file,  std::this_thread::get_id() };
    // The workers' end, waited for while the file is polled here.
    std::mutex doneLock;
    std::condition_variable doneChanged;
    size_t running = 0;
    const auto worker = [&](JpegRange& range) {
        decodeRange(job, range);
        {
            std::lock_guard lk(doneLock);
            --running;
        }
        doneChanged.notify_all();
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < ranges.size(); ++i) {
        try {
            {
                std::lock_guard lk(doneLock);
                ++running;
            }
            threads.emplace_back(worker, std::ref(ranges[i]));
        } catch (const std::system_error&) {
            {
                std::lock_guard lk(doneLock);
                --running;
            }
            decodeRange(job, ranges[i]); // no thread to be had: on this one
        }
    }
    decodeRange(job, ranges[0]);
    {
        std::unique_lock lk(doneLock);
        while (running > 0) {
            if (!stop.load() && file.StopNow())
                stop.store(true);
            doneChanged.wait_for(lk, std::chrono::milliseconds(20));
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (stop.load()) {
        if (file.Cancelled())
            throw ECancel();
        raiseLoad(path, QStringLiteral("cannot read the file: ") + file.Problem());
    }
    for (const JpegRange& r : ranges) {
        if (!r.failed)
            continue;
        if (r.tooBig)
            raiseTooBig(path, QSize(int(header.image_width), int(header.image_height)));
        raiseBroken(path, (r.truncated ? QStringLiteral("truncated or damaged JPEG file: ")
                                     : QStringLiteral("damaged JPEG data: "))
                            + QString::fromLatin1(r.message));
    }
    return true;
}

// --- the work memory of pictures decoded in several scans ---------------------

// What the decodes that need more than the usual work memory hold of
// JpegLargeWorkBudgetBytes; one that would pass it waits (its task may still
// be stopped meanwhile).
class TJpegWorkBudget {
public:
    static void Acquire(qint64 bytes)
    {
        std::unique_lock lk(lock());
        while (used() > 0 && used() + bytes > JpegDecode::LargeWorkBudgetBytes) {
            changed().wait_for(lk, std::chrono::milliseconds(50));
            lk.unlock();
            ThreadCancel::Check();
            lk.lock();
        }
        used() += bytes;
    }
    static void Release(qint64 bytes)
    {
        {
            std::lock_guard lk(lock());
            used() -= bytes;
        }
        changed().notify_all();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable c;
        return c;
    }
    static qint64& used()
    {
        static qint64 u = 0;
        return u;
    }
};

// --- decodes in several scans beside the customer -----------------------------

// How many decodes of pictures in several scans run now, in the kiosk.
std::atomic<int> gScansDecodes { 0 };
// This thread's decodes of such pictures give way to any other one.
thread_local bool tGivingWayToScans = false;

// Counts a decode in several scans in gScansDecodes; a thread that gives way
// is counted only when no other runs (false: it is to put the decode off).
bool beginScansDecode()
{
    if (!tGivingWayToScans) {
        gScansDecodes.fetch_add(1);
        return true;
    }
    int none = 0;
    return gScansDecodes.compare_exchange_strong(none, 1);
}

// Ends the count of a decode in several scans, however the decode ends.
struct TScansDecodeEnd {
    volatile bool* counted;
    ~TScansDecodeEnd()
    {
        if (*counted)
            gScansDecodes.fetch_sub(1);
    }
};

// Gives back what a decode took of the budget, however the decode ends.
struct TJpegWorkRelease {
    volatile qint64* bytes;
    ~TJpegWorkRelease()
    {
        if (*bytes > 0)
            TJpegWorkBudget::Release(*bytes);
    }
};

// The decoder's work memory for a picture whose header has been read: the
// coefficients of the whole picture when it comes in several scans (a
// progressive picture, or one scan per colour), with room for the rest; 0
// when the usual work memory is enough.
qint64 jpegScansWorkMemory(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components)
        return 0;
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const qint64 rows = (qint64(comp.height_in_blocks) + comp.v_samp_factor - 1) / comp.v_samp_factor
            * comp.v_samp_factor;
        const qint64 cols = (qint64(comp.width_in_blocks) + comp.h_samp_factor - 1) / comp.h_samp_factor
            * comp.h_samp_factor;
        blocks += rows * cols;
    }
    const qint64 need = blocks * qint64(sizeof(JBLOCK)) + (64ll << 20);
    return need > JpegDecode::WorkMemoryBytes ? need : 0;
}

// Arithmetic-coded pictures of more blocks than this (a picture of about
// 5.6 megapixels in the usual sampling) are held to half a bit a block:
// see jpegFileCanHold.
constexpr qint64 kArithFreeBlocks = qint64(1) << 17;

// Whether a file of `bytes` can hold the picture its header announces, by
// the least its coding spends on a block of 8 x 8 samples of one colour.
// The blocks counted are those of the picture itself, none of the padding
// of the coded rows.
// - Huffman, sequential: every block codes its DC difference and its AC
//   coefficients up to an end of block (or a 63rd coefficient), each in a
//   code of one bit at least: two bits a block. A flat picture comes close
//   to it, never below.
// - Huffman, progressive: the first scan of each colour codes every block's
//   DC in one bit at least; the later scans may pass over runs of blocks.
// - Arithmetic: a run of likely decisions costs almost nothing, and the
//   coder drops its trailing zero bytes: a flat picture of any size takes a
//   couple of hundred bytes, and no bound follows from the bytes. Its
//   decoder still works through every coefficient of every block, several
//   microseconds a block on bytes made for it, whatever the file's size:
//   past kArithFreeBlocks it is held to half a bit a block. A photo spends
//   many times more, a smooth gradient about a bit at a middle quality;
//   only large areas of one colour spend less (cameras and phones never
//   write this coding).
// A file of a few hundred bytes announcing 16000 x 16000 pixels would
// otherwise make the decoder take its whole work memory, or spend seconds
// on every thumbnail.
bool jpegFileCanHold(const jpeg_decompress_struct& cinfo, qint64 bytes)
{
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    if (cinfo.arith_code)
        return blocks <= kArithFreeBlocks || bytes >= blocks / 16;
    if (cinfo.progressive_mode)
        return bytes >= blocks / 8;
    return bytes >= blocks / 4;
}

// Why a decode of the picture would keep more blocks than its file's size
// allows (TJpegLimits::Frame; only a picture in several scans keeps them),
// empty when it would not.
QString jpegStoresTooMuch(const jpeg_decompress_struct& cinfo, qint64 bytes)
{
    TJpegLimits limits(bytes);
    return !limits.Frame(JpegStoredBlocks(cinfo), JpegInScans(cinfo), cinfo.arith_code) ? limits.Refusal()
                                                                                        : QString();
}

// The refusal of a file too short to hold the picture its header announces,
// in the words used for every format.
QString tooShortProblem(QSize size)
{
    return QStringLiteral("a file too short to hold the picture its header announces (%1x%2)")
        .arg(size.width())
        .arg(size.height());
}

// The part of a picture of that size that partOf asks for, inside the
// picture; the whole picture without partOf.
QRect partWanted(const TPicturePart* partOf, QSize size)
{
    const QRect whole(QPoint(0, 0), size);
    const QRect part = partOf ? (*partOf)(size).intersected(whole) : QRect();
    return part.isEmpty() ? whole : part;
}

// Whether a picture with that colour profile (ICC bytes, none when empty)
// is converted into sRGB: one without, or with one that is sRGB or that
// cannot be read, is taken as sRGB already (as convertToSrgb does).
bool convertsToSrgb(const QByteArray& profile)
{
    if (profile.isEmpty())
        return false;
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    return space.isValid() && space != QColorSpace(QColorSpace::SRgb);
}

// A JPEG stored as cameras store it: luma at the full size, two
// colour-difference planes sampled once (at full, half or quarter size).
bool storedAsPlanes(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.jpeg_color_space != JCS_YCbCr || cinfo.num_components != 3)
        return false;
    const jpeg_component_info* c = cinfo.comp_info;
    return c[0].h_samp_factor == cinfo.max_h_samp_factor && c[0].v_samp_factor == cinfo.max_v_samp_factor
        && c[0].h_samp_factor <= 2 && c[0].v_samp_factor <= 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1
        && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

// A picture shrunk into the size wanted, as a decode shrinks its rows on
// the way (null when its memory cannot be had).
QImage shrunkWhole(const QImage& picture, QSize wanted)
{
    ImageShrink::TRowShrink shrink(picture.size(), wanted, QImage::Format_RGB32);
    if (shrink.IsNull())
        return QImage();
    const size_t bytes = size_t(picture.width()) * 4;
    for (int y = 0; y < picture.height(); ++y) {
        std::memcpy(shrink.InputRow(y), picture.constScanLine(y), bytes);
        shrink.InputRowDone(y);
    }
    return shrink.TakeResult();
}

// Decodes the JPEG of an open file. Only plain data lives between setjmp and
// the calls that may jump back to it; the surface is created before.
// With partOf, only the part it asks for is decoded into a surface of the
// whole size when the decoder gives the wanted size itself; decoded tells
// which rectangle holds the picture's pixels.
// With grid and planes, a JPEG stored as luma and two colour-difference
// planes (colour at full, half or quarter size) already in sRGB is
// resampled plane by plane into *planes (see TGridFrame), and
// the surface answered is null.
QImage decodeJpeg(const QString& path, TJpegInput& file, int maxWidth, int maxHeight,
                  const TPicturePart* partOf, QRect& decoded, QByteArray& profile,
                  const TPixelGrid* grid = nullptr, TGridFrame* planes = nullptr)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // What the error exit reads or frees after the decoder's jump lives
    // outside this frame: a local changed after setjmp is indeterminate once
    // longjmp comes back (optimised code keeps it in a register), so the
    // picture's size in the message and the buffers freed by the unwinding
    // would be stale. The references themselves never change.
    struct Kept {
        QImage result;
        std::unique_ptr<ImageShrink::TRowShrink> shrink;
        std::unique_ptr<ImageShrink::TPlaneOntoGrid> plane[3];
        std::vector<uchar> cmykRow;
        QSize fullSize;
        JpegIccPieces icc;
        std::optional<TJpegLimits> limits;
        TJpegDecodeWatch watch;
        // The decode stopped for its processor time: why (empty while not).
        QString overTime;
        // The rows of a picture made from its DC alone (none of its AC
        // coefficients coded).
        std::optional<TJpegDcRows> dcRows;
    };
    const auto kept = std::make_unique<Kept>();
    QImage& result = kept->result;
    // A picture the decoder's reduction leaves larger than wanted is shrunk
    // row by row as it is decoded: the remaining shrink is by less than half
    // on each side (or any shrink past the decoder's largest reduction), and
    // the picture is never held whole at the decoder's size.
    std::unique_ptr<ImageShrink::TRowShrink>& shrink = kept->shrink;
    std::vector<uchar>& cmykRow = kept->cmykRow;
    // The thread's piece buffer serves every decode: a fresh one is fresh
    // memory, each of its pages a fault (a thumbnail worker decodes one
    // picture after the other).
    static thread_local std::vector<JOCTET> sourceBuffer(kSourceChunk);
    JpegFileSource source = fileSource(file, sourceBuffer);
    QSize& fullSize = kept->fullSize;
    QSize wanted;
    bool cmyk = false;
    QRect part;
    // The rows of the shrunk picture made for a print's part (null: all).
    QRect shrunkPart;
    // What this decode holds of the large work budget.
    volatile qint64 budgetTaken = 0;
    const TJpegWorkRelease budgetRelease { &budgetTaken };
    // Whether this decode is counted among those in several scans.
    volatile bool scansCounted = false;
    const TScansDecodeEnd scansEnd { &scansCounted };

    if (setjmp(err.jump)) {
        const int code = cinfo.err->msg_code;
        jpeg_destroy_decompress(&cinfo);
        if (kept->watch.refused)
            raiseOverLimit(path, kept->limits->Refusal());
        if (!kept->overTime.isEmpty())
            raiseOverLimit(path, kept->overTime);
        if ((source.readError || kept->watch.stopped) && file.Cancelled())
            throw ECancel();
        if (source.readError || kept->watch.stopped)
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file.Problem());
        if (err.truncated)
            raiseBroken(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));
        // The work memory would pass its limit (the decoder asks for a disk
        // store it does not have): the picture is too big to decode here.
        if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
            raiseTooBig(path, fullSize);
        raiseBroken(path, QStringLiteral("damaged JPEG data: ") + QString::fromLatin1(err.message));
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = long(JpegDecode::WorkMemoryBytes);
    cinfo.src = &source.mgr;
    cinfo.client_data = &kept->icc;
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, jpegIccSegment); // the colour profile, when there is one
    jpeg_read_header(&cinfo, TRUE);
    // A progressive picture whose first coefficients are not all known to
    // their last bit (a file cut after its first scans, an encoder that
    // writes only the DC) is made from its coefficients as they are: the
    // decoder would otherwise smooth every block from its neighbours, about
    // a microsecond a block for a picture its data does not pay for. A
    // picture whose progression is whole is never smoothed.
    cinfo.do_block_smoothing = FALSE;
    profile = jpegIccProfile(kept->icc);
    kept->icc = JpegIccPieces();

    fullSize = QSize(int(cinfo.image_width), int(cinfo.image_height));
    if (qint64(fullSize.width()) * fullSize.height() > PictureLimits::MaxDeclaredPixels) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    if (!jpegFileCanHold(cinfo, file.Size())) {
        jpeg_destroy_decompress(&cinfo);
        raiseBroken(path, tooShortProblem(fullSize));
    }
    // The limits of the file's size, kept alike by the DC reader and the
    // decoder (each counts afresh); a stop of the task and the file's
    // deadline end either inside its work.
    const bool inScans = JpegInScans(cinfo);
    // The decode's processor time has a deadline of its own, that of a
    // file of its coded data alone: comments and padding, which lengthen
    // the file's read deadline, buy the decode no time.
    const qint64 cpuStart = threadCpuMs();
    // How a decode stopped by its task, its deadline or its device ends.
    const auto raiseStopped = [&]() {
        if (!kept->overTime.isEmpty())
            raiseOverLimit(path, kept->overTime);
        if (file.Cancelled())
            throw ECancel();
        raiseLoad(path, QStringLiteral("cannot read the file: ") + file.Problem());
    };
    const auto freshLimits = [&](bool makingPixels = true) -> TJpegLimits& {
        Kept* const k = kept.get();
        TJpegLimits& limits = kept->limits.emplace(file.Size(), [&file, k, cpuStart] {
            if (file.StopNow())
                return true;
            const qint64 most = TBoundedFile::DeadlineFor(k->limits ? k->limits->CodedBytes() : 0);
            if (threadCpuMs() - cpuStart <= most)
                return false;
            k->overTime = QStringLiteral("over the time limit: more than %1 s of decoding for %2 bytes of coded data")
                              .arg(most / 1000)
                              .arg(k->limits ? k->limits->CodedBytes() : 0);
            return true;
        });
        const qint64 blocks = JpegStoredBlocks(cinfo);
        limits.Frame(blocks, inScans, cinfo.arith_code, cinfo.progressive_mode);
        // The pixels made at the size the decoder is asked for (once it
        // is known).
        if (!makingPixels)
            return limits;
        const int scale = int(cinfo.scale_num * 8 / std::max(cinfo.scale_denom, 1u));
        limits.Making(TJpegLimits::OutputWork(blocks, scale,
                                              qint64(fullSize.width()) * fullSize.height() * scale * scale / 64));
        return limits;
    };
    if (!freshLimits(false).Refusal().isEmpty()) {
        jpeg_destroy_decompress(&cinfo);
        raiseOverLimit(path, kept->limits->Refusal());
    }
    wanted = grid ? grid->size : fitInBox(fullSize, maxWidth, maxHeight);
    // A print (a part asked for) is decoded at a size that leaves a shrink by
    // at least two to the Lanczos-3 kernel, or whole: the decoder's block
    // reduction keeps texture just finer than the output's pixels, which a
    // small rest of shrink folds back into false patterns. The reductions
    // by a half and a quarter have the decoder's fast transforms.
    const bool print = partOf != nullptr;
    if (grid) {
        // Onto a print's grid: the same rule, from the grid's own shrink.
        for (int k : { 1, 2, 4 }) {
            if (grid->step.width() * k / 8 >= kPrintLeastShrink && grid->step.height() * k / 8 >= kPrintLeastShrink) {
                cinfo.scale_num = unsigned(k);
                cinfo.scale_denom = 8;
                break;
            }
        }
    } else if (wanted != fullSize && print) {
        for (int k : { 1, 2, 4 }) {
            if ((qint64(fullSize.width()) * k + 7) / 8 >= 2 * qint64(wanted.width())
                && (qint64(fullSize.height()) * k + 7) / 8 >= 2 * qint64(wanted.height())) {
                cinfo.scale_num = unsigned(k);
                cinfo.scale_denom = 8;
                break;
            }
        }
    } else if (wanted != fullSize) {
        // Smallest DCT reduction (k/8) that still gives at least the wanted size.
        for (int k = 1; k <= 8; ++k) {
            if ((qint64(fullSize.width()) * k + 7) / 8 >= wanted.width()
                && (qint64(fullSize.height()) * k + 7) / 8 >= wanted.height()) {
                cinfo.scale_num = unsigned(k);
                cinfo.scale_denom = 8;
                break;
            }
        }
    }
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // A thumbnail of a progressive picture at an eighth of its size is
    // made from its DC coefficients alone, without the decoder's store of
    // every coefficient, its rows shrunk to the size wanted as they are
    // made; a file that reader leaves goes on to the decoder.
    // Any other decode is the decoder's alone, in one pass over the file:
    // the memory it reserves for a picture in several scans is touched only
    // as the scans' data reaches it (its first scan of a colour spends a bit
    // at least on each block, and a file that ends early ends the decode),
    // and its limits are kept as it goes.
    const bool dcReadable = cinfo.progressive_mode && !cinfo.arith_code
        && ((cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_YCbCr)
            || (cinfo.num_components == 4 && cinfo.jpeg_color_space == JCS_CMYK)
            || (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE));
    const bool thumbnail = !grid && !print && cinfo.scale_num == 1 && cinfo.scale_denom == 8;
    // How a read of the progressive reader that makes no picture ends the
    // decode (its decoder destroyed): cut, over a limit, stopped or failed.
    const auto raiseScansOutcome = [&](TJpegScansEighth::TOutcome outcome, const QString& problem) {
        if (outcome == TJpegScansEighth::TOutcome::Cut)
            raiseBroken(path, QStringLiteral("truncated or damaged JPEG file: ") + problem);
        if (outcome == TJpegScansEighth::TOutcome::OverLimit)
            raiseOverLimit(path, problem);
        raiseStopped();
    };
    if (dcReadable && thumbnail) {
        const qint64 at = file.Device().pos();
        QImage eighth;
        QString problem;
        const auto colour = cinfo.num_components == 3 ? TJpegScansEighth::TColour::YCbCr
            : cinfo.num_components == 4                ? TJpegScansEighth::TColour::Cmyk
                                                       : TJpegScansEighth::TColour::Grey;
        const auto outcome = TJpegScansEighth::Read(file.Device(), colour, eighth, problem, &freshLimits(), wanted);
        const bool goesOn = outcome == TJpegScansEighth::TOutcome::NotHandled;
        if (!goesOn || !file.Device().seek(at)) {
            jpeg_destroy_decompress(&cinfo);
            if (outcome == TJpegScansEighth::TOutcome::Decoded) {
                result = eighth.size() == wanted ? eighth : shrunkWhole(eighth, wanted);
                if (result.isNull())
                    raiseTooBig(path, fullSize);
                decoded = QRect(QPoint(0, 0), result.size());
                return result;
            }
            raiseScansOutcome(outcome, problem);
        }
    }
    // A progressive picture none of whose AC coefficients is coded (a
    // progression that stops after its DC scans, or whose AC scans code
    // nothing but zeros) is one flat value a block: its pixels are made
    // from the DC the progressive reader keeps (TJpegDcRows), without the
    // decoder's store of every coefficient and its transform of each
    // block. The reader leaves at the first AC coefficient that is not
    // zero (in a photo's first blocks of its first AC scan): that picture
    // goes on to the decoder, the reader's limits counted afresh.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    if (dcReadable && !thumbnail && TJpegDcRows::Handles(cinfo)) {
        const qint64 at = file.Device().pos();
        std::vector<TJpegScansEighth::TDcPlane> dc;
        QString problem;
        // Pixels that no file of this size could pay for: nothing is read.
        TJpegLimits& limits = freshLimits();
        if (!limits.Refusal().isEmpty()) {
            jpeg_destroy_decompress(&cinfo);
            raiseOverLimit(path, limits.Refusal());
        }
        const auto outcome = TJpegScansEighth::ReadDc(file.Device(), dc, problem, &limits);
        if (outcome == TJpegScansEighth::TOutcome::Decoded) {
            try {
                kept->dcRows.emplace(cinfo, std::move(dc));
            } catch (const std::bad_alloc&) {
                jpeg_destroy_decompress(&cinfo);
                raiseTooBig(path, fullSize);
            }
        } else if (outcome != TJpegScansEighth::TOutcome::NotHandled || !file.Device().seek(at)) {
            jpeg_destroy_decompress(&cinfo);
            raiseScansOutcome(outcome, problem);
        }
    }
    kept->watch.Install(cinfo, freshLimits(), [&source] { return sourceTaken(source); });
    // Pixels that no file of this size could pay for: nothing is decoded.
    if (!kept->limits->Refusal().isEmpty()) {
        jpeg_destroy_decompress(&cinfo);
        raiseOverLimit(path, kept->limits->Refusal());
    }
    // A picture made from its DC holds two bytes a block, not the
    // decoder's coefficients: it is neither counted among the decodes in
    // several scans (nor put off for one) nor given their work memory.
    const bool fromDc = kept->dcRows.has_value();
    if (inScans && !fromDc) {
        if (!beginScansDecode()) {
            jpeg_destroy_decompress(&cinfo);
            throw EScansPutOff(path + QStringLiteral(": put off while another picture in several scans is decoded"));
        }
        scansCounted = true;
    }
    if (const qint64 scansWork = fromDc ? 0 : jpegScansWorkMemory(cinfo); scansWork > 0) {
        // Arithmetic coding may take less than a bit a block: such a file
        // keeps the usual work memory.
        if (cinfo.arith_code) {
            jpeg_destroy_decompress(&cinfo);
            raiseTooBig(path, fullSize);
        }
        try {
            TJpegWorkBudget::Acquire(scansWork);
        } catch (...) {
            jpeg_destroy_decompress(&cinfo);
            throw;
        }
        budgetTaken = scansWork;
        cinfo.mem->max_memory_to_use = long(scansWork);
    }
    // A picture made from its DC gives its pixels in RGB, as any picture
    // not stored as planes does.
    if (grid && planes && !kept->dcRows && !convertsToSrgb(profile) && storedAsPlanes(cinfo)) {
        // The planes as they are stored: no upsampling of the colour and no
        // conversion to RGB and back.
        cinfo.raw_data_out = TRUE;
        cinfo.out_color_space = JCS_YCbCr;
        jpeg_calc_output_dimensions(&cinfo);
        // A colour sample of the print file covers 2 x 2 of its pixels, the
        // file's first column and row on. On the grid: columns 2n and 2n + 1,
        // and rows 2n and 2n + 1 too, unless the file turns the grid and the
        // grid has an odd number of rows: the file's first column is then
        // the grid's last row, and the samples cover rows 2n - 1 and 2n.
        const double turnShift = grid->turned && grid->size.height() % 2 == 1 ? grid->step.height() : 0.0;
        int imcuRows = 0;
        try {
            for (int c = 0; c < 3; ++c) {
                const jpeg_component_info& comp = cinfo.comp_info[c];
                const QSize from(int(comp.downsampled_width), int(comp.downsampled_height));
                // Samples of this plane a full-size pixel spans, each way
                // (the decoder may reduce a colour plane less than the luma).
                const double fx = double(comp.h_samp_factor * comp.DCT_scaled_size)
                    / double(cinfo.max_h_samp_factor * DCTSIZE);
                const double fy = double(comp.v_samp_factor * comp.DCT_scaled_size)
                    / double(cinfo.max_v_samp_factor * DCTSIZE);
                const int rowsAtOnce = comp.v_samp_factor * comp.DCT_scaled_size;
                std::unique_ptr<ImageShrink::TPlaneOntoGrid>& p = kept->plane[c];
                if (c == 0)
                    p = std::make_unique<ImageShrink::TPlaneOntoGrid>(
                        from, grid->size, QPointF(grid->origin.x() * fx, grid->origin.y() * fy),
                        QSizeF(grid->step.width() * fx, grid->step.height() * fy), rowsAtOnce);
                else
                    p = std::make_unique<ImageShrink::TPlaneOntoGrid>(
                        from, QSize((grid->size.width() + 1) / 2, (grid->size.height() + 1) / 2),
                        QPointF(grid->origin.x() * fx, (grid->origin.y() - turnShift) * fy),
                        QSizeF(2 * grid->step.width() * fx, 2 * grid->step.height() * fy), rowsAtOnce);
                if (p->IsNull())
                    throw std::bad_alloc();
                imcuRows = std::max(imcuRows, p->LastInputRow() / rowsAtOnce + 1);
            }
        } catch (const std::bad_alloc&) {
            jpeg_destroy_decompress(&cinfo);
            raiseTooBig(path, fullSize);
        }
        jpeg_start_decompress(&cinfo);
        const JDIMENSION linesAtOnce = JDIMENSION(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
        // The decoder writes at most 2 x 8 rows of a plane at once (a block
        // row, reduced or not, times its sampling).
        JSAMPROW rows[3][32];
        JSAMPARRAY arrays[3] = { rows[0], rows[1], rows[2] };
        for (int m = 0; m < imcuRows && !err.truncated; ++m) {
            for (int c = 0; c < 3; ++c) {
                const int n = cinfo.comp_info[c].v_samp_factor * cinfo.comp_info[c].DCT_scaled_size;
                for (int k = 0; k < n; ++k)
                    rows[c][k] = kept->plane[c]->InputRow(m * n + k);
            }
            if (jpeg_read_raw_data(&cinfo, arrays, linesAtOnce) != linesAtOnce)
                break;
            for (int c = 0; c < 3; ++c) {
                const int n = cinfo.comp_info[c].v_samp_factor * cinfo.comp_info[c].DCT_scaled_size;
                kept->plane[c]->InputRowsDone(m * n + n - 1);
            }
        }
        const bool whole = cinfo.output_scanline >= cinfo.output_height;
        if (!err.truncated && whole)
            jpeg_finish_decompress(&cinfo);
        const bool truncated = err.truncated;
        jpeg_destroy_decompress(&cinfo);
        planes->luma = kept->plane[0]->TakeResult();
        planes->blue = kept->plane[1]->TakeResult();
        planes->red = kept->plane[2]->TakeResult();
        if (truncated || planes->luma.isNull() || planes->blue.isNull() || planes->red.isNull())
            raiseBroken(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));
        decoded = QRect();
        return QImage();
    }
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    if (qint64(cinfo.output_width) * cinfo.output_height * 4 > kLimitBytes) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    try {
        const QSize size(int(cinfo.output_width), int(cinfo.output_height));
        part = QRect(QPoint(0, 0), size);
        if (grid) {
            // The decoder's pixels are those of the full picture reduced by
            // scale_num / 8 exactly (each block of 8 becomes scale_num).
            const double r = double(cinfo.scale_num) / double(cinfo.scale_denom);
            shrink = std::make_unique<ImageShrink::TRowShrink>(size, wanted, QImage::Format_RGB32,
                                                               grid->origin * r, grid->step * r);
            if (!shrink->IsNull())
                part = QRect(0, shrink->FirstInputRow(), size.width(),
                             shrink->LastInputRow() - shrink->FirstInputRow() + 1);
        } else if (size != wanted) {
            shrink = std::make_unique<ImageShrink::TRowShrink>(
                size, wanted, QImage::Format_RGB32,
                print ? ImageShrink::TShrinkFilter::Lanczos3 : ImageShrink::TShrinkFilter::Area);
            // A print's part: only the rows of the shrunk picture that it
            // shows are made, from the rows the kernel reads for them.
            const QRect asked = print && !shrink->IsNull() ? partWanted(partOf, wanted) : QRect();
            if (!asked.isEmpty() && asked.height() < wanted.height()) {
                shrink->LimitRows(asked.top(), asked.bottom());
                part = QRect(0, shrink->FirstInputRow(), size.width(),
                             shrink->LastInputRow() - shrink->FirstInputRow() + 1);
                shrunkPart = QRect(0, asked.top(), wanted.width(), asked.height());
            }
        } else {
            part = partWanted(partOf, size);
            result = TImageBuffers::NewImage(size.width(), size.height(), QImage::Format_RGB32);
        }
        if (cmyk)
            cmykRow.resize(size_t(cinfo.output_width) * 4);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    if (shrink ? shrink->IsNull() : result.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }

    // One block of the decoder's output: the largest sampling factor times
    // the reduced block size.
    const int blockW = cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size;
    const int blockH = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
    if (kept->dcRows) {
        // The rows the decoder would give, from the DC: the same window
        // of rows, the whole width.
        const JpegWindow window
            = jpegWindow(part, QSize(int(cinfo.output_width), int(cinfo.output_height)), blockW, blockH);
        const int endRow = part.y() + part.height();
        uchar* bits = shrink ? nullptr : result.bits();
        const qsizetype bpl = shrink ? 0 : result.bytesPerLine();
        for (int y = window.firstRow; y < endRow; ++y) {
            if (y % 64 == 0 && kept->limits->Stopped()) {
                jpeg_destroy_decompress(&cinfo);
                kept->dcRows.reset();
                raiseStopped();
            }
            uchar* line = shrink ? shrink->InputRow(y) : bits + qsizetype(y) * bpl;
            kept->dcRows->Row(y, line);
            if (shrink)
                shrink->InputRowDone(y);
        }
        jpeg_destroy_decompress(&cinfo);
        kept->dcRows.reset();
        if (shrink)
            result = shrink->TakeResult();
        decoded = !shrink ? part : shrunkPart.isNull() ? QRect(QPoint(0, 0), result.size()) : shrunkPart;
        return result;
    }
    if (!shrink && !cmyk) {
        // Decoded on several threads when the file has restart markers.
        bool done = false;
        try {
            done = decodeJpegInRanges(path, file, cinfo, result, part, blockW, blockH);
        } catch (...) {
            jpeg_destroy_decompress(&cinfo);
            throw;
        }
        if (done) {
            jpeg_destroy_decompress(&cinfo);
            decoded = part;
            return result;
        }
    }
    jpeg_start_decompress(&cinfo);
    // A part: the decoder's window around it (its columns, the rows above
    // it skipped), the file not read past the part's last row.
    const JpegWindow window = jpegWindow(part, QSize(int(cinfo.output_width), int(cinfo.output_height)), blockW, blockH);
    const qsizetype column = shrink ? 0 : jpegCrop(cinfo, window);
    if (window.firstRow > 0 && jpeg_skip_scanlines(&cinfo, JDIMENSION(window.firstRow)) != JDIMENSION(window.firstRow))
        err.truncated = true;
    const JDIMENSION endRow = JDIMENSION(part.y() + part.height());
    {
        uchar* bits = shrink ? nullptr : result.bits();
        const qsizetype bpl = shrink ? 0 : result.bytesPerLine();
        while (cinfo.output_scanline < endRow && !err.truncated) {
            const int y = int(cinfo.output_scanline);
            uchar* line = shrink ? shrink->InputRow(y) : bits + qsizetype(y) * bpl + column;
            JSAMPROW row = cmyk ? cmykRow.data() : line;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                break;
            if (cmyk)
                cmykRowToBgra(cmykRow.data(), line, int(cinfo.output_width));
            if (shrink)
                shrink->InputRowDone(y);
        }
    }
    if (err.truncated || cinfo.output_scanline < endRow) {
        jpeg_destroy_decompress(&cinfo);
        raiseBroken(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));
    }
    if (endRow == cinfo.output_height)
        jpeg_finish_decompress(&cinfo);
    const bool truncated = err.truncated;
    jpeg_destroy_decompress(&cinfo);
    if (truncated)
        raiseBroken(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));

    if (shrink)
        result = shrink->TakeResult();
    decoded = !shrink ? part : shrunkPart.isNull() ? QRect(QPoint(0, 0), result.size()) : shrunkPart;
    return result;
}

// The JPEG header of the open file held against the file's size as its
// decode holds it (jpegFileCanHold), without decoding: a file that lies is
// refused when its size is read, as the other formats are. The answer is
// the picture's size as the header gives it, invalid when the library
// cannot read the header. The header is read with the library's default
// handling of segments (each one skipped as it comes): its time grows with
// the header's length alone, however many segments it holds (Qt's reader
// keeps the comment and APPn segments in a list that it walks to its end
// for each new one). The file is left at its start.
QSize checkJpegHolds(TJpegInput& file, const QString& path, const char* operation)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // Headers are small: a small piece buffer, not the decode's.
    std::vector<JOCTET> buffer(16 * 1024);
    JpegFileSource source = fileSource(file, buffer);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        file.Device().seek(0);
        if (source.readError && file.Cancelled())
            throw ECancel();
        return QSize();
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.mgr;
    jpeg_read_header(&cinfo, TRUE);
    const bool holds = jpegFileCanHold(cinfo, file.Size());
    const QString storesTooMuch = jpegStoresTooMuch(cinfo, file.Size());
    const QSize size(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    file.Device().seek(0);
    if (!holds)
        throw EImgBroken(QString::fromLatin1(operation) + QStringLiteral(": ") + tooShortProblem(size)
                         + fileLabel(path));
    if (!storesTooMuch.isEmpty())
        throw EImgBroken(QString::fromLatin1(operation) + QStringLiteral(": cannot be read, ") + storesTooMuch
                         + fileLabel(path));
    return size;
}

} // namespace

void JpegDecode::InitError(TError& err, jpeg_common_struct* cinfo)
{
    initError(err, cinfo);
}

QImage JpegDecode::Decode(const QString& path, TJpegInput& file, int maxWidth, int maxHeight,
                          const TPicturePart* partOf, QRect& decoded, QByteArray& profile,
                          const TPixelGrid* grid, TGridFrame* planes)
{
    return decodeJpeg(path, file, maxWidth, maxHeight, partOf, decoded, profile, grid, planes);
}

QSize JpegDecode::CheckHolds(TBoundedFile& file, const QString& path, const char* operation)
{
    TJpegInput input(file);
    return checkJpegHolds(input, path, operation);
}

QSize JpegDecode::HeaderSize(const QByteArray& header, qint64 fileBytes)
{
    // Read as checkJpegHolds reads the file: the memory source, like the
    // file's, gives an end-of-picture marker where the bytes end.
    jpeg_decompress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QSize();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(header.constData()), (unsigned long)(header.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool holds = jpegFileCanHold(cinfo, fileBytes) && jpegStoresTooMuch(cinfo, fileBytes).isEmpty();
    const QSize size(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    return holds && !size.isEmpty() ? size : QSize();
}

void JpegDecode::SetGivingWayToScans(bool giveWay)
{
    tGivingWayToScans = giveWay;
}

bool JpegDecode::ScansDecodeRunning()
{
    return gScansDecodes.load() > 0;
}
