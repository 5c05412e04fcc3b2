/*
 * Loads, measures and saves picture files with bounds on size and memory. LoadFromFile looks at
 * the first bytes and sends JPEG data to libjpeg and the rest to QImageReader; both ways check the
 * declared size before decoding and end with a picture that fits the requested box. Saving picks
 * JPEG or PNG by the file name and goes through QSaveFile. The libjpeg callbacks report errors by
 * a long jump back into decodeJpeg or encodeJpegTo, which release the codec and throw or set a
 * flag there.
 */
#include "UImageCodec.h"

#include "UAppExceptions.h"
#include "UBoundedFile.h"
#include "UDebug.h"
#include "UImageBuffers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <mutex>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// The cast comes first so that the product is computed in 64 bits; 2048 MB would already pass the
// range of a 32-bit int.
constexpr qint64 kLimitBytes = qint64(TImageCodec::AllocationLimitMb) * 1024 * 1024;

QString fileLabel(const QString& path)
{
    return QStringLiteral(" (") + path + QLatin1Char(')');
}

[[noreturn]] void raiseLoad(const QString& path, const QString& problem)
{
    throw Exception(QStringLiteral("TImageCodec.LoadFromFile: ") + problem + fileLabel(path));
}

[[noreturn]] void raiseTooBig(const QString& path, QSize size)
{
    throw EImgTooBig(QStringLiteral("TImageCodec.LoadFromFile: picture too big (%1x%2)")
                         .arg(size.width())
                         .arg(size.height())
                     + fileLabel(path));
}

bool isJpegName(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

// Tests for the start-of-image marker FF D8 and the FF that opens the next marker. The length is
// tested first because a very short file gives fewer than three bytes.
bool looksLikeJpeg(const QByteArray& head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

// Size inside the box (maxWidth, maxHeight) with the picture's ratio; the
// picture's own size when no box is given or it fits.
QSize fitInBox(QSize size, int maxWidth, int maxHeight)
{
    if (maxWidth <= 0 || maxHeight <= 0 || (size.width() <= maxWidth && size.height() <= maxHeight))
        return size;
    // 6000x4000 in a 600x600 box gives 600x400. A very flat 10000x10 in 100x100 would get height 0
    // by integer division, so each side is raised to at least 1.
    return size.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// --- libjpeg glue ----------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg only keeps a pointer to mgr, and the callbacks cast that
    // pointer back to JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, so it stores the text and jumps to the setjmp of the running encode or decode.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings, after which the codec carries on; they are counted here as
    // libjpeg's own handler would do.
    if (level >= 0)
        return; // trace messages
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->num_warnings++;
    // The decoder fills a cut-off picture with grey and only warns; a
    // picture that ends early is refused. Other warnings (extraneous bytes
    // between markers, common in camera files) are harmless.
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        err->truncated = true;
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

// Keeps libjpeg from printing to stderr; the texts reach the caller through exceptions instead.
void jpegOutputMessage(j_common_ptr) { }

// Must run before the jpeg_create call, which can itself fail and then needs a working error_exit.
// jpeg_std_error fills the whole table, so the own callbacks are set after it.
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
    // With inverted storage 255 means no ink, so each colour is simply multiplied by black: C=255,
    // M=128, Y=0, K=255 gives red 255, green 128, blue 0. With K=0 every colour becomes 0.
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
    // First member for the same reason as in JpegError: the callbacks cast cinfo->src back to this
    // struct.
    jpeg_source_mgr mgr;
    TBoundedFile* file;
    JOCTET* buffer;
    size_t size;
    bool readError;
};

constexpr size_t kSourceChunk = 256 * 1024;

void sourceInit(j_decompress_ptr) { }

// Called by libjpeg when its input runs out. It returns TRUE in each case, since FALSE would ask
// the decoder to suspend; a read error leaves through ERREXIT instead.
boolean sourceFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    const qint64 n = src->file->read(reinterpret_cast<char*>(src->buffer), qint64(src->size));
    if (n < 0) {
        // Set before ERREXIT, which does not come back, so that the setjmp branch can tell a
        // failed read from damaged data.
        src->readError = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        // The warning sets the truncated flag through jpegEmitMessage, and the two made-up bytes
        // let the decoder finish instead of asking for more input without end.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        src->mgr.next_input_byte = src->buffer;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = size_t(n);
    return TRUE;
}

// Skips data the decoder does not need, such as application markers, and may cross several chunks:
// skipping 300000 bytes with 262144 buffered uses those up, refills, and moves 37856 bytes into
// the new chunk.
void sourceSkip(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->mgr.bytes_in_buffer)) {
        count -= long(src->mgr.bytes_in_buffer);
        sourceFill(cinfo);
    }
    src->mgr.next_input_byte += count;
    src->mgr.bytes_in_buffer -= size_t(count);
}

// Nothing to release: the caller owns both the file and the buffer.
void sourceTerm(j_decompress_ptr) { }

// Decodes the JPEG of an open file. Only plain data lives between setjmp and
// the calls that may jump back to it; the surface is created before.
QImage decodeJpeg(const QString& path, TBoundedFile& file, int maxWidth, int maxHeight)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // The objects with destructors are built before setjmp, so that a jump back does not pass over
    // their construction and they are released when the exception leaves the function.
    QImage result;
    std::vector<uchar> cmykRow;
    std::vector<JOCTET> sourceBuffer(kSourceChunk);
    JpegFileSource source {};
    source.file = &file;
    source.buffer = sourceBuffer.data();
    source.size = sourceBuffer.size();
    source.mgr.init_source = sourceInit;
    source.mgr.fill_input_buffer = sourceFill;
    source.mgr.skip_input_data = sourceSkip;
    // libjpeg's standard recovery from a damaged restart marker is kept.
    source.mgr.resync_to_restart = jpeg_resync_to_restart;
    source.mgr.term_source = sourceTerm;
    QSize fullSize;
    QSize wanted;
    bool cmyk = false;

    // setjmp gives 0 on the direct call and 1 when jpegErrorExit jumps back. The code is read
    // before the decoder is destroyed, and a cancelled read is told apart from a failed one first,
    // so that cancelling is not reported as a bad file.
    if (setjmp(err.jump)) {
        const int code = cinfo.err->msg_code;
        jpeg_destroy_decompress(&cinfo);
        if (source.readError && file.Cancelled())
            throw ECancel();
        if (source.readError)
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file.errorString());
        // The work memory would pass its limit (the decoder asks for a disk
        // store it does not have): the picture is too big to decode here.
        if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
            raiseTooBig(path, fullSize);
        raiseLoad(path, QStringLiteral("damaged JPEG data: ") + QString::fromLatin1(err.message));
    }
    jpeg_create_decompress(&cinfo);
    // Set only after jpeg_create_decompress, which creates the memory manager behind cinfo.mem.
    cinfo.mem->max_memory_to_use = long(TImageCodec::JpegWorkMemoryBytes);
    // Also after the create call, since that clears the whole struct except for the error manager
    // and client data.
    cinfo.src = &source.mgr;
    jpeg_read_header(&cinfo, TRUE);

    fullSize = QSize(int(cinfo.image_width), int(cinfo.image_height));
    // Judged from the header alone, before any pixel memory is requested. The product is taken in
    // 64 bits because two large sides would overflow int.
    if (qint64(fullSize.width()) * fullSize.height() > TImageCodec::MaxDeclaredPixels) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    wanted = fitInBox(fullSize, maxWidth, maxHeight);
    if (wanted != fullSize) {
        // Smallest DCT reduction (k/8) that still gives at least the wanted size.
        for (int k = 1; k <= 8; ++k) {
            // Adding 7 rounds the division up, as libjpeg does. For 6000x4000 wanted at 600x400,
            // k=1 already gives 750x500, so the picture is decoded at 1/8 and scaled down smoothly
            // afterwards.
            if ((qint64(fullSize.width()) * k + 7) / 8 >= wanted.width()
                && (qint64(fullSize.height()) * k + 7) / 8 >= wanted.height()) {
                cinfo.scale_num = unsigned(k);
                cinfo.scale_denom = 8;
                break;
            }
        }
    }
    // libjpeg turns YCCK into CMYK but neither into RGB, so both are decoded as CMYK and converted
    // row by row. The rest is decoded straight to the byte order that Format_RGB32 has on
    // little-endian machines.
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // Works out output_width and output_height from the chosen reduction, so the surface can be
    // checked and created before decoding starts.
    jpeg_calc_output_dimensions(&cinfo);
    // The limit applies to the reduced picture at 4 bytes a pixel, so a large photo can still be
    // loaded into a small box.
    if (qint64(cinfo.output_width) * cinfo.output_height * 4 > kLimitBytes) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    result = TImageBuffers::NewImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    // A null surface means that its memory could not be had, which is reported as a picture that
    // is too big.
    if (result.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        raiseTooBig(path, fullSize);
    }
    if (cmyk)
        cmykRow.resize(size_t(cinfo.output_width) * 4);

    jpeg_start_decompress(&cinfo);
    {
        uchar* bits = result.bits();
        const qsizetype bpl = result.bytesPerLine();
        // jpeg_read_scanlines advances output_scanline itself. The loop also stops at the first
        // sign of missing data, so no time goes into rows of grey filling.
        while (cinfo.output_scanline < cinfo.output_height && !err.truncated) {
            uchar* line = bits + qsizetype(cinfo.output_scanline) * bpl;
            JSAMPROW row = cmyk ? cmykRow.data() : line;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                break;
            if (cmyk)
                cmykRowToBgra(cmykRow.data(), line, int(cinfo.output_width));
        }
    }
    // The decoder is destroyed first because raiseLoad throws; the message lives in err and stays
    // readable.
    if (err.truncated || cinfo.output_scanline < cinfo.output_height) {
        jpeg_destroy_decompress(&cinfo);
        raiseLoad(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));
    }
    // Reads on to the end-of-image marker, so a file cut off after its last row can set the
    // truncated flag only now. That is why the flag is tested once more below.
    jpeg_finish_decompress(&cinfo);
    const bool truncated = err.truncated;
    jpeg_destroy_decompress(&cinfo);
    if (truncated)
        raiseLoad(path, QStringLiteral("truncated or damaged JPEG file: ") + QString::fromLatin1(err.message));

    // The reduction works in eighths and rarely hits the wanted size. The ratio can be ignored
    // here because fitInBox has already kept it.
    if (result.size() != wanted)
        result = result.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

// Decodes the other formats through QImageReader with the same size rules as decodeJpeg.
// Cancellation is tested ahead of the general errors, because a stopped read looks to the reader
// like a bad picture.
QImage decodeOther(const QString& path, TBoundedFile& file, int maxWidth, int maxHeight)
{
    // The reader takes the file in the pieces its format needs.
    QImageReader reader(&file);
    // Orientation stored in the file is not applied, so width and height refer to the pixels as
    // stored, as they do in decodeJpeg.
    reader.setAutoTransform(false);
    const QSize fullSize = reader.size();
    if (file.Cancelled())
        throw ECancel();
    if (!reader.canRead() || !fullSize.isValid())
        raiseLoad(path, QStringLiteral("unknown or unreadable picture format"));
    if (qint64(fullSize.width()) * fullSize.height() > TImageCodec::MaxDeclaredPixels)
        raiseTooBig(path, fullSize);
    const QSize wanted = fitInBox(fullSize, maxWidth, maxHeight);
    // Checked here to report the picture as too big; QImageReader refuses it
    // too (its allocation limit), but only with a generic read error.
    if (qint64(fullSize.width()) * fullSize.height() * 4 > kLimitBytes
        && qint64(wanted.width()) * wanted.height() * 4 > kLimitBytes)
        raiseTooBig(path, fullSize);
    // Formats that can scale while decoding save memory here; the others are read in full and
    // scaled below.
    if (wanted != fullSize && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(wanted);
    QImage img = reader.read();
    if (img.isNull()) {
        if (file.Cancelled())
            throw ECancel();
        if (qint64(fullSize.width()) * fullSize.height() * 4 > kLimitBytes)
            raiseTooBig(path, fullSize);
        if (file.TimedOut())
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file.errorString());
        raiseLoad(path, QStringLiteral("cannot decode the picture: ") + reader.errorString());
    }
    if (img.size() != wanted)
        img = img.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Callers get just two formats: ARGB32 for pictures with alpha and RGB32 for the others.
    img.convertTo(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Scaling or converting leaves a null image when memory runs out.
    if (img.isNull())
        raiseTooBig(path, fullSize);
    return img;
}

// The picture file, opened as outside input; failures name the file.
std::unique_ptr<TBoundedFile> openPicture(const QString& path, const char* operation)
{
    try {
        return TBoundedFile::OpenRead(path);
    } catch (const EStreamError& e) {
        // Handled apart from other exceptions, so that an EStreamError from opening reaches the
        // caller as EImgTooBig.
        throw EImgTooBig(QString::fromLatin1(operation) + QStringLiteral(": file too big: ") + e.Message());
    } catch (const Exception& e) {
        throw Exception(QString::fromLatin1(operation) + QStringLiteral(": cannot open the file: ") + e.Message()
                        + fileLabel(path));
    }
}

} // namespace

// Sets Qt's limit for the whole process, once, even when several threads load their first picture
// together. Both reading methods call it before they create a reader.
void TImageCodec::InstallAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(AllocationLimitMb); });
}

QSize TImageCodec::ReadImageSize(const QString& path)
{
    InstallAllocationLimit();
    const std::unique_ptr<TBoundedFile> file = openPicture(path, "TImageCodec.ReadImageSize");
    QImageReader reader(file.get());
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // isValid accepts a side of 0, so isEmpty is needed as well to refuse pictures without area.
    if (!size.isValid() || size.isEmpty())
        throw Exception(QStringLiteral("TImageCodec.ReadImageSize: unknown or unreadable picture") + fileLabel(path));
    return size;
}

// The content picks the decoder, not the extension: a PNG named .jpg still loads. A box side of 0
// or less means full size.
QImage TImageCodec::LoadFromFile(const QString& path, int maxWidth, int maxHeight)
{
    InstallAllocationLimit();
    const std::unique_ptr<TBoundedFile> file = openPicture(path, "TImageCodec.LoadFromFile");
    // peek leaves the read position at the start, so the decoder still sees the whole file.
    const QByteArray head = file->peek(3);
    // No bytes can mean a cancelled read, a failed or timed-out one, or an empty file; they are
    // told apart in that order.
    if (head.isEmpty()) {
        if (file->Cancelled())
            throw ECancel();
        if (file->error() != QFileDevice::NoError || file->TimedOut())
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file->errorString());
        raiseLoad(path, QStringLiteral("empty file"));
    }
    if (looksLikeJpeg(head))
        return decodeJpeg(path, *file, maxWidth, maxHeight);
    return decodeOther(path, *file, maxWidth, maxHeight);
}

namespace {

// The compressed bytes go to a device in pieces: the print file is never
// held whole in memory.
struct JpegDeviceDest {
    // First member, since the callbacks cast cinfo->dest back to this struct.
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

// Writes the first count bytes of the buffer for destEmpty and destTerm. A short write counts as a
// failure, and the flag is set before ERREXIT jumps away.
void destWrite(j_compress_ptr cinfo, size_t count)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    if (count > 0 && dest->device->write(reinterpret_cast<const char*>(dest->buffer), qint64(count)) != qint64(count)) {
        dest->writeError = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean destEmpty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    // libjpeg calls this when the buffer is full and does not keep free_in_buffer up to date for
    // it, so the full size is written.
    destWrite(cinfo, dest->size);
    dest->mgr.next_output_byte = dest->buffer;
    dest->mgr.free_in_buffer = dest->size;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDeviceDest*>(cinfo->dest);
    // Only the used part is left to write: with 262144 bytes of buffer and 200000 still free,
    // 62144 go out.
    destWrite(cinfo, dest->size - dest->mgr.free_in_buffer);
}

// Encodes the surface into the device; a failed write of the device is
// reported through writeFailed (the device's own error tells why).
void encodeJpegTo(const QImage& surface, int quality, int dpi, QIODevice& device, bool& writeFailed)
{
    writeFailed = false;
    QImage src = surface;
    J_COLOR_SPACE space = JCS_EXT_BGRX;
    // The four listed formats are read in place through a matching byte order, which saves a copy
    // of the picture. The fourth byte is ignored, so alpha is dropped and not blended.
    switch (src.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        space = JCS_EXT_RGBX;
        break;
    default:
        // A null surface also ends up here and stays null, which the check below catches.
        src = src.convertToFormat(QImage::Format_RGB32);
        break;
    }
    if (src.isNull())
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: empty picture"));

    jpeg_compress_struct cinfo;
    JpegError err;
    initError(err, reinterpret_cast<jpeg_common_struct*>(&cinfo));
    std::vector<JOCTET> destBuffer(kDestChunk);
    JpegDeviceDest dest {};
    dest.device = &device;
    dest.buffer = destBuffer.data();
    dest.size = destBuffer.size();
    dest.mgr.init_destination = destInit;
    dest.mgr.empty_output_buffer = destEmpty;
    dest.mgr.term_destination = destTerm;
    // Only a failed device write returns through writeFailed, so the caller can add the device's
    // own error text; other codec errors throw.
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
    cinfo.image_width = JDIMENSION(src.width());
    cinfo.image_height = JDIMENSION(src.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = space;
    // Needs in_color_space to be set already, and resets the quality, so jpeg_set_quality must
    // follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    if (dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1; // dots per inch
        // The JFIF density fields have 16 bits, hence the cap at 65535. A dpi of 0 or less leaves
        // the defaults in place.
        cinfo.X_density = UINT16(std::min(dpi, 65535));
        cinfo.Y_density = UINT16(std::min(dpi, 65535));
    }
    jpeg_start_compress(&cinfo, TRUE);
    const uchar* bits = src.constBits();
    const qsizetype bpl = src.bytesPerLine();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + qsizetype(cinfo.next_scanline) * bpl);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes through destTerm, so a write can still fail here and jump back.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

} // namespace

QByteArray TImageCodec::EncodeJpeg(const QImage& surface, int quality, int dpi)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool writeFailed = false;
    encodeJpegTo(surface, quality, dpi, buffer, writeFailed);
    if (writeFailed)
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: ") + buffer.errorString());
    return bytes;
}

// The name's extension selects the format, and other extensions are refused. QSaveFile replaces
// the target only on commit, so a failed save leaves an existing file as it was.
void TImageCodec::SaveToFile(const QImage& surface, const QString& path, int quality, int dpi)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    if (isJpegName(path)) {
        // Encoded straight into the temporary file.
        QSaveFile file(path);
        bool writeFailed = !file.open(QIODevice::WriteOnly);
        if (!writeFailed)
            encodeJpegTo(surface, quality, dpi, file, writeFailed);
        // commit is skipped after a failed write. If the encoder throws instead, the uncommitted
        // temporary file is discarded with the object.
        if (writeFailed || !file.commit())
            throw Exception(QStringLiteral("TImageCodec.SaveToFile: cannot write the file: ") + file.errorString()
                            + fileLabel(path));
        return;
    } else if (ext == QLatin1String("png")) {
        QImage img = surface;
        if (dpi > 0) {
            // PNG stores dots per metre: 300 dpi becomes 300 / 0.0254 = 11811.
            const int dpm = qRound(dpi / 0.0254);
            img.setDotsPerMeterX(dpm);
            img.setDotsPerMeterY(dpm);
        }
        // The PNG is built in memory first, so an encoding error comes before any file is opened.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(img))
            throw Exception(QStringLiteral("TImageCodec.SaveToFile: ") + writer.errorString() + fileLabel(path));
    } else {
        throw Exception(QStringLiteral("TImageCodec.SaveToFile: unsupported file type") + fileLabel(path));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("TImageCodec.SaveToFile: cannot write the file: ") + file.errorString()
                        + fileLabel(path));
}

// Turns format names into lower-case masks, so JPG gives *.jpg. The raw camera formats are only
// looked up for the log and add nothing to the result.
QStringList TImageCodec::SupportedMasks(const QList<QByteArray>& readable)
{
    static const char* const raws[] = { "nef", "dng", "arw", "mrw", "cr2", "crw", "srf",
                                        "dcr", "kdc", "x3f", "pef", "raf", "orf" };
    QStringList formats;
    for (const QByteArray& f : readable)
        formats << QString::fromLatin1(f).toLower();
    for (const char* raw : raws) {
        const QString ext = QString::fromLatin1(raw);
        LogDebugFmt(formats.contains(ext) ? QStringLiteral("imageInitAdditionalCodecs: codec for %s: installed")
                                          : QStringLiteral("imageInitAdditionalCodecs: codec for %s: not installed"),
                    { ext.toUpper() });
    }
    QStringList masks;
    for (const QString& f : std::as_const(formats))
        masks << QStringLiteral("*.") + f;
    // Lower-casing can make two names equal, so duplicates are removed at the end.
    masks.removeDuplicates();
    return masks;
}

QStringList TImageCodec::SupportedMasks()
{
    return SupportedMasks(QImageReader::supportedImageFormats());
}
