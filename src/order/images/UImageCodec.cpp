#include "UImageCodec.h"
#include "UImageCodecFile_p.h"

#include "UAppExceptions.h"
#include "UBoundedFile.h"
#include "UDebug.h"
#include "UFileWrite.h"
#include "UImageBuffers.h"
#include "UImageHeaders_p.h"
#include "UImagePngRows_p.h"
#include "UImageShrink_p.h"
#include "UImageCodecShared_p.h"
#include "UJpegDecode_p.h"
#include "UJpegInput.h"
#include "UParallelRows.h"
#include "UThreadCancel.h"

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

using imagecodec::fileLabel;
using imagecodec::fitInBox;
using imagecodec::kLimitBytes;
using imagecodec::raiseLoad;
using imagecodec::raiseTooBig;

// What a picture decoded whole may take without a question, and the pixels a
// byte of its file may code beyond that (see decodeOther).
constexpr qint64 kWholeDecodeFreeBytes = 64ll * 1024 * 1024;
constexpr qint64 kMaxWholePixelsPerByte = 16;

bool isJpegName(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

// A file the JPEG decoder reads: its start marker. The bytes after it need
// not be a marker: the decoder skips whatever stands before the first one
// (and Qt's reader takes such a file as a JPEG too), so the JPEG rules hold
// for every file that begins so.
bool looksLikeJpeg(const QByteArray& head)
{
    return head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8;
}


// Drawings are no pictures here: the drawing reader fetches the files and
// addresses a drawing names (anywhere the kiosk can read, a named pipe that
// never answers) and inflates a compressed drawing without bound. A drawing
// is known by its content, whatever its name: compressed data, or text that
// opens with a tag.
bool looksLikeDrawing(const QByteArray& head)
{
    if (head.startsWith("\x1f\x8b"))
        return true;
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < head.size() && head[i] == '<';
}

bool isDrawingFormat(const QByteArray& format)
{
    const QByteArray f = format.toLower();
    return f == "svg" || f == "svgz";
}

// The file's structure held against what its header announces, before any
// decoder allocates for it (ImageHeaders); raises as a decode would. Answers
// the size of the picture the decoder makes when the header tells it
// otherwise than the reader's size (invalid when not).
QSize checkHeaders(TBoundedFile& file, const QString& path, const QByteArray& format, const char* operation)
{
    using TKind = ImageHeaders::TVerdict::TKind;
    const ImageHeaders::TVerdict v = ImageHeaders::Check(file, format, TImageCodec::MaxDeclaredPixels);
    switch (v.kind) {
    case TKind::Sound:
        return v.size;
    case TKind::TooBig:
        throw EImgTooBig(QStringLiteral("%1: picture too big (%2x%3)")
                             .arg(QLatin1String(operation))
                             .arg(v.size.width())
                             .arg(v.size.height())
                         + fileLabel(path));
    case TKind::ReadFailed:
        if (file.Cancelled())
            throw ECancel();
        throw Exception(QString::fromLatin1(operation) + QStringLiteral(": cannot read the file: ") + file.errorString()
                        + fileLabel(path));
    case TKind::Short:
    case TKind::Damaged:
        break;
    }
    throw Exception(QString::fromLatin1(operation) + QStringLiteral(": ") + v.problem + fileLabel(path));
}

// The format of the raster picture of the open file, told by the content
// (never by the name, which would hand a drawing named .svg to the drawing
// reader whatever it holds), its header held against the file (told as
// checkHeaders answers). A drawing is refused before any reader looks at
// it; a file whose magic bytes name a format the header walk knows is
// checked before any reader looks whether it is theirs (the XBM reader
// allocates the picture already then).
QByteArray checkedFormat(TBoundedFile& file, const QString& path, const char* operation, QSize& told)
{
    const QByteArray head = file.peek(512);
    if (looksLikeDrawing(head))
        throw Exception(QString::fromLatin1(operation) + QStringLiteral(": drawings are not taken as pictures")
                        + fileLabel(path));
    const QByteArray sniffed = ImageHeaders::FormatOf(head);
    if (!sniffed.isEmpty())
        told = checkHeaders(file, path, sniffed, operation);
    const QByteArray format = QImageReader::imageFormat(&file).toLower();
    if (isDrawingFormat(format))
        throw Exception(QString::fromLatin1(operation) + QStringLiteral(": drawings are not taken as pictures")
                        + fileLabel(path));
    if (format != sniffed && ImageHeaders::Knows(format))
        told = checkHeaders(file, path, format, operation);
    return format;
}

// A format the header walk does not know is held to a bound of pixels per
// byte of file.
void checkSizeFitsFile(const QByteArray& format, QSize size, qint64 fileBytes, const QString& path,
                       const char* operation)
{
    if (!ImageHeaders::Knows(format) && size.isValid() && !ImageHeaders::SizeFitsFile(size, fileBytes))
        throw Exception(QStringLiteral("%1: a file too short to hold the picture its header announces (%2x%3)")
                            .arg(QLatin1String(operation))
                            .arg(size.width())
                            .arg(size.height())
                        + fileLabel(path));
}

void openRasterReader(QImageReader& reader, TBoundedFile& file, const QByteArray& format)
{
    reader.setDevice(&file);
    reader.setFormat(format);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
}

// told: the size of the picture the decoder makes, when its header walk
// tells it otherwise than the reader's size.
QImage decodeOther(const QString& path, TBoundedFile& file, const QByteArray& format, QSize told, int maxWidth,
                   int maxHeight)
{
    // The reader takes the file in the pieces its format needs.
    QImageReader reader;
    openRasterReader(reader, file, format);
    // Asked before the size: the icon reader answers no once it has read
    // its directory for the size.
    const bool readable = reader.canRead();
    QSize fullSize = reader.size();
    if (file.Cancelled())
        throw ECancel();
    if (!readable || !fullSize.isValid())
        raiseLoad(path, QStringLiteral("unknown or unreadable picture format"));
    checkSizeFitsFile(format, fullSize, file.size(), path, "TImageCodec.LoadFromFile");
    if (told.isValid())
        fullSize = told;
    if (qint64(fullSize.width()) * fullSize.height() > TImageCodec::MaxDeclaredPixels)
        raiseTooBig(path, fullSize);
    const QSize wanted = fitInBox(fullSize, maxWidth, maxHeight);
    // A reader that cannot shrink while reading (GIF, BMP, icons) holds the
    // whole picture, however small it is shown. A file that codes more than
    // kMaxWholePixelsPerByte pixels a byte (a run-length bitmap or a GIF of
    // one flat colour) and would take more than kWholeDecodeFreeBytes that
    // way is made to cost memory, not a photograph: refused before the
    // decode. PNG is left out: its header walk holds the data to what
    // deflate can code, and its thumbnails are made row by row.
    const bool shrunkWhileRead = wanted != fullSize && reader.supportsOption(QImageIOHandler::ScaledSize);
    const qint64 fullPixels = qint64(fullSize.width()) * fullSize.height();
    const qint64 heldPixels = shrunkWhileRead ? qint64(wanted.width()) * wanted.height() : fullPixels;
    if (format != "png" && heldPixels * 4 > kWholeDecodeFreeBytes
        && file.size() * kMaxWholePixelsPerByte < fullPixels)
        raiseTooBig(path, fullSize);
    // Checked here to report the picture as too big; QImageReader refuses it
    // too (its allocation limit), but only with a generic read error.
    if (qint64(fullSize.width()) * fullSize.height() * 4 > kLimitBytes
        && qint64(wanted.width()) * wanted.height() * 4 > kLimitBytes)
        raiseTooBig(path, fullSize);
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
    img.convertTo(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull())
        raiseTooBig(path, fullSize);
    return img;
}

// A thumbnail or screen size of a PNG made row by row (the whole picture is
// never held); a null image when the whole picture is asked, or when an
// interlaced picture is shrunk by less than half: the file is then at its
// start again for the whole decode.
QImage decodePngShrunk(const QString& path, TBoundedFile& file, int maxWidth, int maxHeight)
{
    using TOutcome = PngRows::TResult::TOutcome;
    PngRows::TResult r = PngRows::DecodeShrunk(file, TImageCodec::MaxDeclaredPixels,
                                               [&](QSize size) { return fitInBox(size, maxWidth, maxHeight); });
    switch (r.outcome) {
    case TOutcome::Done:
        return r.image;
    case TOutcome::NotTaken:
        if (!file.seek(0))
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file.errorString());
        return QImage();
    case TOutcome::TooBig:
        raiseTooBig(path, r.size);
    case TOutcome::ReadFailed:
        if (file.Cancelled())
            throw ECancel();
        raiseLoad(path, QStringLiteral("cannot read the file: ") + file.errorString());
    case TOutcome::Damaged:
        break;
    }
    raiseLoad(path, QStringLiteral("cannot decode the picture: ") + r.message);
}

// Screens and print files are sRGB: a picture that carries a colour
// profile (an Adobe RGB photo) is converted into sRGB; one without stays as
// it is. Only the decoded rectangle of a surface holds pixels to convert.
void convertToSrgb(QImage& img, const QRect& decoded, const QColorSpace& space)
{
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
        if (img.colorSpace().isValid())
            img.setColorSpace(QColorSpace());
        return;
    }
    const QColorTransform toSrgb = space.transformationToColorSpace(QColorSpace::SRgb);
    if (decoded == img.rect()) {
        img.applyColorTransform(toSrgb);
    } else if (!decoded.isEmpty()) {
        QImage part(img.bits() + qsizetype(decoded.y()) * img.bytesPerLine() + qsizetype(decoded.x()) * 4,
                    decoded.width(), decoded.height(), img.bytesPerLine(), img.format());
        part.applyColorTransform(toSrgb);
    }
    img.setColorSpace(QColorSpace());
}

// The picture file, opened as outside input; failures name the file.
std::unique_ptr<TBoundedFile> openPicture(const QString& path, const char* operation)
{
    try {
        return TBoundedFile::OpenRead(path);
    } catch (const EStreamError& e) {
        throw EImgTooBig(QString::fromLatin1(operation) + QStringLiteral(": file too big: ") + e.Message());
    } catch (const Exception& e) {
        throw Exception(QString::fromLatin1(operation) + QStringLiteral(": cannot open the file: ") + e.Message()
                        + fileLabel(path));
    }
}

} // namespace

void TImageCodec::SetGivingWayToScans(bool giveWay)
{
    JpegDecode::SetGivingWayToScans(giveWay);
}

bool TImageCodec::ScansDecodeRunning()
{
    return JpegDecode::ScansDecodeRunning();
}

void TImageCodec::InstallAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(AllocationLimitMb); });
}

QSize TImageCodec::ReadImageSize(const QString& path)
{
    InstallAllocationLimit();
    const std::unique_ptr<TBoundedFile> file = openPicture(path, "TImageCodec.ReadImageSize");
    QSize told;
    const QByteArray format = checkedFormat(*file, path, "TImageCodec.ReadImageSize", told);
    // A JPEG's size is its header's as the decoder reads it, held against
    // the file as its decode holds it.
    QSize size;
    if (looksLikeJpeg(file->peek(3))) {
        size = JpegDecode::CheckHolds(*file, path, "TImageCodec.ReadImageSize");
    } else {
        QImageReader reader;
        openRasterReader(reader, *file, format);
        size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            checkSizeFitsFile(format, size, file->size(), path, "TImageCodec.ReadImageSize");
            if (told.isValid())
                size = told;
        }
    }
    if (!size.isValid() || size.isEmpty()) {
        // A read stopped because its task is to stop (the picture left the
        // screen or the order meanwhile) says nothing of the picture.
        if (file->Cancelled())
            throw ECancel();
        if (file->error() != QFileDevice::NoError || file->TimedOut())
            throw Exception(QStringLiteral("TImageCodec.ReadImageSize: cannot read the file: ") + file->errorString()
                            + fileLabel(path));
        throw Exception(QStringLiteral("TImageCodec.ReadImageSize: unknown or unreadable picture") + fileLabel(path));
    }
    return size;
}

QSize TImageCodec::JpegHeaderSize(const QByteArray& header, qint64 fileBytes)
{
    return JpegDecode::HeaderSize(header, fileBytes);
}

namespace {

// A small JPEG in memory decoded as a file is (see DecodeSmallPicture):
// null when its header announces more than maxSide a side or does not hold
// against its bytes, or when its decode fails.
QImage decodeSmallJpeg(const QByteArray& bytes, int maxSide, const QString& label)
{
    const QSize size = JpegDecode::HeaderSize(bytes, bytes.size());
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return QImage();
    TJpegInput input(bytes, TBoundedFile::DeadlineFor(bytes.size()));
    const QString name = label.isEmpty() ? QStringLiteral("a small picture in memory") : label;
    QRect decoded;
    QByteArray profile;
    try {
        QImage img = JpegDecode::Decode(name, input, 0, 0, nullptr, decoded, profile);
        if (!profile.isEmpty())
            convertToSrgb(img, decoded, QColorSpace::fromIccProfile(profile));
        return img;
    } catch (const ECancel&) {
        throw;
    } catch (const ETaskRetry&) {
        throw;
    } catch (const std::exception&) {
        return QImage();
    }
}

} // namespace

QImage TImageCodec::DecodeSmallPicture(const QByteArray& bytes, int maxSide, const QString& label)
{
    InstallAllocationLimit();
    QByteArray data = bytes;
    QBuffer device(&data);
    if (bytes.isEmpty() || maxSide <= 0 || !device.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray head = device.peek(512);
    if (looksLikeDrawing(head))
        return QImage();
    if (looksLikeJpeg(head))
        return decodeSmallJpeg(bytes, maxSide, label);
    // Checked before any reader looks whether the bytes are theirs, as files.
    const QByteArray sniffed = ImageHeaders::FormatOf(head);
    ImageHeaders::TVerdict v;
    if (!sniffed.isEmpty())
        v = ImageHeaders::Check(device, sniffed, qint64(maxSide) * maxSide);
    if (v.kind != ImageHeaders::TVerdict::TKind::Sound)
        return QImage();
    const QByteArray format = QImageReader::imageFormat(&device).toLower();
    if (format.isEmpty() || isDrawingFormat(format))
        return QImage();
    if (format != sniffed && ImageHeaders::Knows(format))
        v = ImageHeaders::Check(device, format, qint64(maxSide) * maxSide);
    if (v.kind != ImageHeaders::TVerdict::TKind::Sound)
        return QImage();
    device.seek(0);
    QImageReader reader(&device, format);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QSize size = v.size.isValid() ? v.size : reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide
        || !ImageHeaders::SizeFitsFile(size, bytes.size()))
        return QImage();
    QImage img = reader.read();
    if (img.width() > maxSide || img.height() > maxSide)
        return QImage();
    return img;
}

namespace {

// A picture decoded whole, resampled onto a print's grid row by row.
QImage resampleOntoGrid(const QImage& picture, const TImageCodec::TPixelGrid& grid)
{
    const QImage in = picture.convertToFormat(QImage::Format_RGB32);
    ImageShrink::TRowShrink shrink(in.size(), grid.size, QImage::Format_RGB32, grid.origin, grid.step);
    if (shrink.IsNull())
        throw EImgTooBig(QStringLiteral("TImageCodec.LoadOntoGrid: cannot allocate %1x%2")
                             .arg(grid.size.width())
                             .arg(grid.size.height()));
    for (int y = shrink.FirstInputRow(); y <= shrink.LastInputRow(); ++y) {
        std::memcpy(shrink.InputRow(y), in.constScanLine(y), size_t(in.width()) * 4);
        shrink.InputRowDone(y);
    }
    return shrink.TakeResult();
}

} // namespace

QImage TImageCodec::LoadFromFile(const QString& path, int maxWidth, int maxHeight)
{
    QRect decoded;
    return load(path, maxWidth, maxHeight, nullptr, decoded);
}

QImage TImageCodec::LoadPartFromFile(const QString& path, int maxWidth, int maxHeight, const TPartOf& partOf,
                                     QRect& decoded)
{
    return load(path, maxWidth, maxHeight, &partOf, decoded);
}

TImageCodec::TGridFrame TImageCodec::LoadOntoGrid(const QString& path, const TPixelGrid& grid)
{
    if (grid.size.isEmpty() || !(grid.step.width() > 0) || !(grid.step.height() > 0))
        throw Exception(QStringLiteral("TImageCodec.LoadOntoGrid: no grid") + fileLabel(path));
    QRect decoded;
    TGridFrame frame;
    frame.rgb = load(path, 0, 0, nullptr, decoded, &grid, &frame);
    return frame;
}

QImage TImageCodec::load(const QString& path, int maxWidth, int maxHeight, const TPartOf* partOf, QRect& decoded,
                         const TPixelGrid* grid, TGridFrame* planes)
{
    InstallAllocationLimit();
    const std::unique_ptr<TBoundedFile> file = openPicture(path, "TImageCodec.LoadFromFile");
    const QByteArray head = file->peek(3);
    if (head.isEmpty()) {
        if (file->Cancelled())
            throw ECancel();
        if (file->error() != QFileDevice::NoError || file->TimedOut())
            raiseLoad(path, QStringLiteral("cannot read the file: ") + file->errorString());
        raiseLoad(path, QStringLiteral("empty file"));
    }
    const QByteArray head8 = file->peek(8);
    if (looksLikeJpeg(head)) {
        QByteArray profile;
        TJpegInput input(*file);
        QImage img = JpegDecode::Decode(path, input, maxWidth, maxHeight, partOf, decoded, profile, grid, planes);
        if (!profile.isEmpty())
            convertToSrgb(img, decoded, QColorSpace::fromIccProfile(profile));
        return img;
    }
    QSize told;
    const QByteArray format = checkedFormat(*file, path, "TImageCodec.LoadFromFile", told);
    QImage img;
    if (PngRows::LooksLikePng(head8) && maxWidth > 0 && maxHeight > 0)
        img = decodePngShrunk(path, *file, maxWidth, maxHeight);
    if (img.isNull())
        img = decodeOther(path, *file, format, told, maxWidth, maxHeight);
    decoded = img.rect();
    convertToSrgb(img, decoded, img.colorSpace());
    if (grid) {
        img = resampleOntoGrid(img, *grid);
        decoded = img.rect();
    }
    return img;
}

namespace {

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

constexpr int kBandRows = 64;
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
using TBandSource = std::function<QImage(int y0, int rows, QImage& scratch)>;
// The same with the band compressed by the source itself: the JPEG of rows
// [y0, y0 + rows) of the picture, its scan restarting every `interval` MCUs.
using TBandEncode = std::function<QByteArray(int y0, int rows, unsigned interval, QImage& scratch)>;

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

// The luma and colour planes of a picture (TImageCodec::SavePlanesToFile).
struct JpegPlanes {
    const QImage* plane[3];
};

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

bool TImageCodec::IsJpegFileName(const QString& path)
{
    return isJpegName(path);
}

namespace {

// Ends the write of a picture: commits the file, or raises with the cause
// of the failure (a full disk says so) and leaves the target as it was.
void saveFileEnd(QSaveFile& file, bool written)
{
    QString cause;
    if (!written)
        cause = file.errorString();
    else if (TFileWrite::Commit(file, cause))
        return;
    throw Exception(QStringLiteral("TImageCodec.SaveToFile: cannot write the file: ") + cause + fileLabel(file.fileName()));
}

} // namespace

void ImageCodecFile::SaveBandsTo(QSize size, const TImageCodec::TBandFill& fill, QSaveFile& file, int quality, int dpi)
{
    if (size.isEmpty())
        throw Exception(QStringLiteral("TImageCodec.EncodeJpeg: empty picture"));
    if (!isJpegName(file.fileName()) || !bandedEncodingFits(size)) {
        QImage whole = TImageBuffers::NewImage(size.width(), size.height(), QImage::Format_RGB32);
        if (whole.isNull())
            throw EImgTooBig(QStringLiteral("TImageCodec.SaveBandsToFile: cannot allocate %1x%2")
                                 .arg(size.width())
                                 .arg(size.height()));
        fill(0, whole);
        SaveTo(whole, file, quality, dpi);
        return;
    }
    bool writeFailed = !TFileWrite::Open(file);
    if (!writeFailed) {
        encodeJpegBands(size,
                        [&](int y0, int rows, QImage& scratch) {
                            if (scratch.isNull()) {
                                scratch = QImage(size.width(), kBandRows, QImage::Format_RGB32);
                                if (scratch.isNull())
                                    throw EImgTooBig(QStringLiteral("TImageCodec.SaveBandsToFile: cannot allocate a band"));
                            }
                            QImage band(scratch.bits(), size.width(), rows, scratch.bytesPerLine(), QImage::Format_RGB32);
                            fill(y0, band);
                            return band;
                        },
                        quality, dpi, file, writeFailed);
    }
    saveFileEnd(file, !writeFailed);
}

void ImageCodecFile::SaveTo(const QImage& surface, QSaveFile& file, int quality, int dpi)
{
    const QString path = file.fileName();
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    if (isJpegName(path)) {
        // Encoded straight into the temporary file.
        bool writeFailed = !TFileWrite::Open(file);
        if (!writeFailed)
            encodeJpegTo(surface, quality, dpi, file, writeFailed);
        saveFileEnd(file, !writeFailed);
        return;
    } else if (ext == QLatin1String("png")) {
        QImage img = surface;
        if (dpi > 0) {
            const int dpm = qRound(dpi / 0.0254);
            img.setDotsPerMeterX(dpm);
            img.setDotsPerMeterY(dpm);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(img))
            throw Exception(QStringLiteral("TImageCodec.SaveToFile: ") + writer.errorString() + fileLabel(path));
    } else {
        throw Exception(QStringLiteral("TImageCodec.SaveToFile: unsupported file type") + fileLabel(path));
    }
    saveFileEnd(file, TFileWrite::Open(file) && TFileWrite::WriteAll(file, bytes));
}

void TImageCodec::SaveBandsToFile(QSize size, const TBandFill& fill, const QString& path, int quality, int dpi)
{
    QSaveFile file(path);
    ImageCodecFile::SaveBandsTo(size, fill, file, quality, dpi);
}

void TImageCodec::SavePlanesToFile(const QImage& luma, const QImage& blue, const QImage& red, const QString& path,
                                   int quality, int dpi)
{
    const QSize half((luma.width() + 1) / 2, (luma.height() + 1) / 2);
    if (luma.isNull() || luma.format() != QImage::Format_Grayscale8 || blue.size() != half || red.size() != half
        || blue.format() != QImage::Format_Grayscale8 || red.format() != QImage::Format_Grayscale8
        || !isJpegName(path))
        throw Exception(QStringLiteral("TImageCodec.SavePlanesToFile: not a picture's planes") + fileLabel(path));
    const JpegPlanes planes { { &luma, &blue, &red } };
    QSaveFile file(path);
    bool writeFailed = !TFileWrite::Open(file);
    if (!writeFailed) {
        if (bandedEncodingFits(luma.size())) {
            encodeJpegBandsWith(
                luma.size(),
                [&](int y0, int rows, unsigned interval, QImage&) {
                    return encodeJpegPlanesBand(planes, y0, rows, quality, dpi, interval);
                },
                file, writeFailed);
        } else {
            writeFailed = !TFileWrite::WriteAll(file, encodeJpegPlanesBand(planes, 0, luma.height(), quality, dpi, 0));
        }
    }
    saveFileEnd(file, !writeFailed);
}

void TImageCodec::SaveToFile(const QImage& surface, const QString& path, int quality, int dpi)
{
    QSaveFile file(path);
    ImageCodecFile::SaveTo(surface, file, quality, dpi);
}

QStringList TImageCodec::SupportedMasks(const QList<QByteArray>& readable)
{
    static const char* const raws[] = { "nef", "dng", "arw", "mrw", "cr2", "crw", "srf",
                                        "dcr", "kdc", "x3f", "pef", "raf", "orf" };
    QStringList formats;
    for (const QByteArray& f : readable)
        if (!isDrawingFormat(f))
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
    masks.removeDuplicates();
    return masks;
}

QStringList TImageCodec::SupportedMasks()
{
    return SupportedMasks(QImageReader::supportedImageFormats());
}
