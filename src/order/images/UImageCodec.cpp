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
#include "UJpegEncode_p.h"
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

using JpegEncode::bandedEncodingFits;
using JpegEncode::encodeJpegBands;
using JpegEncode::encodeJpegBandsWith;
using JpegEncode::encodeJpegPlanesBand;
using JpegEncode::encodeJpegTo;
using JpegEncode::JpegPlanes;
using JpegEncode::kBandRows;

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
