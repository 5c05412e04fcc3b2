#include "UOrderImageFile.h"

#include "UBoundedFile.h"
#include "UDebug.h"
#include "UImageCodec.h"
#include "UMediaEjected.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"

#include <QFileInfo>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <cmath>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TOrderImageFile, TOrderImageBase, )

namespace {

// A read that failed on a file that reads to its end now is made once more:
// the file may have been away during the first (its medium pulled and put
// back meanwhile).
constexpr int kReadsOfAFailure = 2;

// Decoding errors keep their cause; a picture too big stays EImgTooBig so
// that the "file too big" placeholder is chosen for it.
[[noreturn]] void rethrowAsNotSupported(const QString& message)
{
    try {
        throw;
    } catch (const EImgTooBig&) {
        throw;
    } catch (const ECancel&) {
        throw;
    } catch (const ETaskRetry&) {
        // Put off, not failed: the picture is read again later.
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        EImgNotSupported err(message);
        err.SetInnerException(std::current_exception());
        throw err;
    }
}

// Whether a failure comes of a picture's bytes read without fault (the
// codec's verdict, perhaps wrapped with the caller's words).
bool brokenForItsBytes(const std::exception& e)
{
    for (const std::exception* at = &e; at;) {
        if (dynamic_cast<const EImgBroken*>(at))
            return true;
        const auto* wrapped = dynamic_cast<const Exception*>(at);
        at = wrapped ? ExceptionFromPtr(wrapped->InnerException()) : nullptr;
    }
    return false;
}

// One quarter turn clockwise of a pixel rectangle of a picture of that
// size (as QImage turns the picture by 90 degrees).
QRect turnedQuarter(const QRect& r, QSize size)
{
    return QRect(size.height() - (r.y() + r.height()), r.x(), r.height(), r.width());
}

// A left to right mirror of a pixel rectangle of a picture that wide.
QRect mirroredRect(const QRect& r, int width)
{
    return QRect(width - (r.x() + r.width()), r.y(), r.width(), r.height());
}

} // namespace

QRect TOrderImageFile::UprightRect(const QRect& r, QSize stored, int quarterTurns, bool mirrored)
{
    const int n = ((quarterTurns % 4) + 4) % 4;
    QRect result = r;
    QSize size = stored;
    for (int i = 0; i < n; ++i) {
        result = turnedQuarter(result, size);
        size.transpose();
    }
    return mirrored ? mirroredRect(result, size.width()) : result;
}

QRect TOrderImageFile::StoredRect(const QRect& r, QSize stored, int quarterTurns, bool mirrored)
{
    const int n = ((quarterTurns % 4) + 4) % 4;
    const QSize upright = n % 2 ? stored.transposed() : stored;
    // Undone in the other order: the mirror, then the rest of a whole turn.
    const QRect unmirrored = mirrored ? mirroredRect(r, upright.width()) : r;
    return UprightRect(unmirrored, upright, 4 - n, false);
}

TOrderImageFile::TOrderImageFile(const QString& imgid, const QString& imgpath)
    : fimgid(imgid)
    , fimgpath(imgpath)
{
}

TOrderImageFile::~TOrderImageFile()
{
    // Builds read the file and its cached size and Exif data.
    ImageCacheDetach();
}

void TOrderImageFile::checkFile()
{
    TThreadTaskQueueWithoutThread::CheckCancel();
}

QSizeF TOrderImageFile::ImageSize()
{
    if (fSize.width() >= 0)
        return fSize;
    checkFile();
    QSize size;
    std::exception_ptr cause;
    for (int attempt = 1; attempt <= kReadsOfAFailure; ++attempt) {
        try {
            // The read of the Exif block has read a JPEG's header already
            // (the import reads the Exif block first); where it could not
            // tell the size, the size is read here, with the cause of a
            // failure.
            const QString path = ImagePath();
            size = fHeaderRead.size.isValid() && fHeaderRead.path == path ? fHeaderRead.size
                                                                          : TImageCodec::ReadImageSize(path);
            break;
        } catch (const ECancel&) {
            throw;
        } catch (const EImgTooBig&) {
            // The size read refuses a picture too big as its decode would: it
            // keeps its kind, so that the "file too big" placeholder and the
            // print's resolution message are chosen for it.
            throw;
        } catch (const std::exception& e) {
            size = QSize();
            cause = std::current_exception();
            // Read once more when the file reads to its end now: it may
            // have been away during the read (a medium pulled and put back).
            // A header read without fault and refused is the file's own.
            if (brokenForItsBytes(e) || !FileMayBeAway() || !FileReadable(ImagePath()))
                break;
        }
    }
    if (size.width() <= 0 || size.height() <= 0) {
        // The cause (which names the file) goes to the log with the error.
        EImgNotSupported err(QStringLiteral("Image not accessible or not supported"));
        if (cause)
            err.SetInnerException(cause);
        throw err;
    }
    QSizeF result(size);
    const int base = ImageOrientationBase();
    if (base == 90 || base == 270)
        result.transpose();
    fSize = result;
    return fSize;
}

TSimplifiedExifData* TOrderImageFile::ExifData()
{
    if (!fExifDataInit) {
        checkFile();
        auto data = std::make_unique<TSimplifiedExifData>();
        TSimplifiedExifData::TJpegHeader header;
        const QString path = ImagePath();
        const bool read = data->LoadFromGraphic(path, &header);
        fHeaderRead = { path,
                        header.bytes.isEmpty() ? QSize() : TImageCodec::JpegHeaderSize(header.bytes, header.fileBytes),
                        data->ThumbnailPlace() };
        if (read)
            fExifData = std::move(data);
        fExifDataInit = true;
    }
    return fExifData.get();
}

void TOrderImageFile::dateCalc()
{
    if (fDateInit)
        return;
    fDateExif = false;
    QDateTime date;
    if (TSimplifiedExifData* exif = ExifData()) {
        if (exif->DateTimeOriginal().isValid()) {
            date = exif->DateTimeOriginal();
            fDateExif = true;
        } else if (exif->DateTime().isValid()) {
            date = exif->DateTime();
        }
    }
    if (!date.isValid()) {
        checkFile();
        date = TBoundedFile::LastModified(ImagePath());
    }
    fDate = date;
    fDateInit = true;
}

QDateTime TOrderImageFile::ImageDate()
{
    dateCalc();
    return fDate;
}

bool TOrderImageFile::hasExifDate()
{
    dateCalc();
    return fDateExif;
}

void TOrderImageFile::SortAndDesignInfoPreLoad()
{
    ExifData();
    ImageSize();
    dateCalc();
}

void TOrderImageFile::ClearImageDataCache()
{
    fSize = QSizeF(-1, -1);
    fExifData.reset();
    fExifDataInit = false;
    fHeaderRead = THeaderRead();
    fDate = QDateTime();
    fDateInit = false;
    fDateExif = false;
    TOrderImageBase::ClearImageDataCache();
}

void TOrderImageFile::CopyToFile(const QString& fname)
{
    checkFile();
    try {
        // In pieces: a picture file is never held whole in memory.
        TBoundedFile::Copy(ImagePath(), fname);
    } catch (const ECancel&) {
        throw;
    } catch (const EFCreateError&) {
        throw;
    } catch (const std::exception&) {
        // A file that is gone, or whose reads fail now: the medium is taken
        // as removed. One still there that reads whole (no regular file, too
        // large) is refused as such.
        if (FileReadable(ImagePath()))
            throw;
        EMediaEjected err(mediaLabelForError(), QStringLiteral("TOrderImageFile.CopyToFile failed"));
        err.SetInnerException(std::current_exception());
        throw err;
    }
}

QImage TOrderImageFile::TurnUpright(const QImage& img, int quarterTurns, bool mirrored)
{
    QImage result = img;
    const int n = ((quarterTurns % 4) + 4) % 4;
    if (n != 0)
        result = result.transformed(QTransform().rotate(90.0 * n));
    if (mirrored)
        result = result.mirrored(true, false);
    return result;
}

void TOrderImageFile::turn(QImage& bmp)
{
    const int n = ImageOrientationBase() / 90;
    const bool mirrored = ImageOrientationMirrored();
    if (n % 4 == 0 && !mirrored)
        return;
    const bool debug = LogIsDebug();
    if (debug)
        LogDebugFmt(QStringLiteral("%s.LoadBitmap.rotate90: start %s"), { DebugLabel(), TAppTools::AppMemoryUsageStr() });
    bmp = TurnUpright(bmp, n, mirrored);
    if (debug)
        LogDebugFmt(QStringLiteral("%s.LoadBitmap.rotate90: end %s"), { DebugLabel(), TAppTools::AppMemoryUsageStr() });
}

TOrderImageFile::TFileStamp TOrderImageFile::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return { path, -1, 0 };
    return { path, info.size(), info.lastModified().toMSecsSinceEpoch() };
}

void TOrderImageFile::readWholeNoted(const TFileStamp& stamp)
{
    std::lock_guard lk(fReadWholeSync);
    fReadWhole = stamp;
    FileAwaySet(false);
}

bool TOrderImageFile::onBitmapLoadError(IMainFrame* main, const std::exception& ex)
{
    {
        std::lock_guard lk(fReadWholeSync);
        fBroken = stampOf(ImagePath());
    }
    return TOrderImageBase::onBitmapLoadError(main, ex);
}

bool TOrderImageFile::FileChangedSinceBroken()
{
    if (IsImageValid())
        return false;
    TFileStamp broken;
    {
        std::lock_guard lk(fReadWholeSync);
        broken = fBroken;
    }
    return !broken.path.isEmpty() && stampOf(ImagePath()) != broken;
}

bool TOrderImageFile::FileReadable(const QString& path)
{
    try {
        // No regular file: gone, unless something else stands in its place
        // (refused as it is).
        const qint64 size = TBoundedFile::RegularFileSize(path);
        if (size < 0)
            return TBoundedFile::Exists(path);
        // Larger than any picture file is read: it is there, and refused as
        // it is (a picture that cannot be printed).
        if (size > TBoundedFile::MaxPictureFileBytes)
            return true;
        const std::unique_ptr<TBoundedFile> file = TBoundedFile::OpenRead(path);
        QByteArray buf(int(TBoundedFile::CopyChunk), Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const qint64 n = file->read(buf.data(), buf.size());
            if (n < 0)
                return false;
            if (n == 0)
                break;
            total += n;
        }
        return total == file->SizeAtOpen();
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool TOrderImageFile::awayRaiseIfUnreadable()
{
    try {
        throw;
    } catch (const ECancel&) {
        return false;
    } catch (const ETaskRetry&) {
        return false;
    } catch (const EImgTooBig&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception& e) {
        // The decode read the file without fault and judged its bytes: the
        // file is broken, read again or not.
        if (brokenForItsBytes(e))
            return false;
    } catch (...) {
    }
    // A decode fails alike on damaged data and on a file that cannot be
    // read: a read of the file's bytes alone tells them apart.
    if (!FileMayBeAway())
        return false;
    if (FileReadable(ImagePath()))
        return true;
    FileAwaySet(true);
    EMediaEjected err(mediaLabelForError(), decodeOwner() + QStringLiteral(": the file cannot be read now"));
    err.SetInnerException(std::current_exception());
    throw err;
}

bool TOrderImageFile::IsReadWhole(bool fileNow)
{
    TFileStamp read;
    {
        std::lock_guard lk(fReadWholeSync);
        read = fReadWhole;
    }
    if (read.path.isEmpty() || read.size < 0)
        return false;
    return !fileNow || stampOf(ImagePath()) == read;
}

void TOrderImageFile::ReadWholeForget()
{
    std::lock_guard lk(fReadWholeSync);
    fReadWhole = {};
}

QImage TOrderImageFile::decodeFull(const TImageCodec::TPartOf* partOf, QRect& decoded)
{
    try {
        if (partOf)
            return TImageCodec::LoadPartFromFile(ImagePath(), 0, 0, *partOf, decoded);
        // One path for the stamp and the decode: the photo may be pointed
        // at its cached copy meanwhile.
        const QString path = ImagePath();
        const TFileStamp stamp = stampOf(path);
        QImage img = TImageCodec::LoadFromFile(path);
        readWholeNoted(stamp);
        return img;
    } catch (...) {
        rethrowAsNotSupported(decodeOwner() + QStringLiteral(".LoadFromFile failed"));
    }
}

QImage TOrderImageFile::decodeReduced(int w, int h, const char* failure, const TImageCodec::TPartOf* partOf,
                                      QRect& decoded)
{
    try {
        if (partOf)
            return TImageCodec::LoadPartFromFile(ImagePath(), std::max(w, 1), std::max(h, 1), *partOf, decoded);
        // A reduced decode reads all the file's data (only a part's decode
        // stops where the part ends).
        const QString path = ImagePath();
        const TFileStamp stamp = stampOf(path);
        QImage img = TImageCodec::LoadFromFile(path, std::max(w, 1), std::max(h, 1));
        readWholeNoted(stamp);
        return img;
    } catch (...) {
        rethrowAsNotSupported(decodeOwner() + QLatin1Char('.') + QString::fromLatin1(failure));
    }
}

QByteArray TOrderImageFile::exifThumbnailBytes()
{
    // The read of the Exif block found the thumbnail in the file: its bytes
    // are read from there, without a second read of the header.
    const QString path = ImagePath();
    if (fHeaderRead.thumbnail.known && fHeaderRead.path == path) {
        const TSimplifiedExifData::TThumbnailPlace& place = fHeaderRead.thumbnail;
        if (place.length <= 0)
            return QByteArray();
        const std::unique_ptr<TBoundedFile> file = TBoundedFile::OpenRead(path);
        QByteArray bytes;
        if (file->seek(place.offset))
            bytes = file->read(place.length);
        if (file->Cancelled())
            throw ECancel();
        return bytes.size() == place.length ? bytes : QByteArray();
    }
    ExifLibraryInit();
    TBoundedFile::OpenRead(path); // no pipe, no device: see TSimplifiedExifData
    auto image = Exiv2::ImageFactory::open(TBoundedFile::NameToBytes(path).toStdString(), false);
    if (!image.get())
        return QByteArray();
    image->readMetadata();
    Exiv2::ExifThumbC thumb(image->exifData());
    const Exiv2::DataBuf buf = thumb.copy();
    if (buf.size_ <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_));
}

QImage TOrderImageFile::decodeThumbnail()
{
    // The Exif thumbnail, when the file has one whose proportions are the
    // picture's: cameras often pad a 3:2 picture into a 4:3 thumbnail, and
    // such a thumbnail would show black bars.
    try {
        const QByteArray bytes = exifThumbnailBytes();
        if (bytes.isEmpty())
            return QImage();
        // A "thumbnail" whose header announces a large picture, or more than
        // its bytes hold, is none: it is not decoded at all.
        const QImage t = TImageCodec::DecodeSmallPicture(bytes, MaxEmbeddedThumbnailSide,
                                                         ImagePath() + QStringLiteral(" (Exif thumbnail)"));
        if (t.isNull())
            return QImage();
        QSizeF s = ImageSize();
        const int base = ImageOrientationBase();
        if (base == 90 || base == 270)
            s.transpose();
        const double picRatio = s.width() / s.height();
        const double thumbRatio = double(t.width()) / double(t.height());
        if (std::fabs(picRatio - thumbRatio) > 0.02 * picRatio)
            return QImage();
        return t.convertToFormat(QImage::Format_RGB32);
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception&) {
        return QImage();
    }
}

void TOrderImageFile::LoadBitmap(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    QRect decoded;
    load(bmp, bitmapWidthMax, bitmapHeightMax, bitmapMode, nullptr, decoded);
}

void TOrderImageFile::LoadBitmapPart(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax,
                                     const TImageCodec::TPartOf& partOf, QRect& decoded)
{
    decoded = QRect();
    load(bmp, bitmapWidthMax, bitmapHeightMax, TOrderBitmapMode::obm_sizeMax, &partOf, decoded);
    if (decoded.isNull())
        decoded = bmp.rect();
}

bool TOrderImageFile::LoadBitmapOntoGrid(TImageCodec::TGridFrame& frame, const TImageCodec::TPixelGrid& grid)
{
    checkFile();
    if (ImageOrientationBase() / 90 % 4 != 0 || ImageOrientationMirrored())
        return false;
    for (int attempt = 1;; ++attempt) {
        try {
            frame = TImageCodec::LoadOntoGrid(ImagePath(), grid);
            return true;
        } catch (...) {
            if (!awayRaiseIfUnreadable() || attempt == kReadsOfAFailure)
                rethrowAsNotSupported(decodeOwner() + QStringLiteral(".LoadOntoGrid failed"));
        }
    }
}

void TOrderImageFile::load(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode,
                           const TImageCodec::TPartOf* askedPart, QRect& decoded)
{
    // Whatever step fails (the header's read, the decode), a file that
    // cannot be read now is away, not broken; one that reads now is decoded
    // once more before it counts as broken.
    for (int attempt = 1;; ++attempt) {
        try {
            decoded = QRect();
            loadRead(bmp, bitmapWidthMax, bitmapHeightMax, bitmapMode, askedPart, decoded);
            return;
        } catch (...) {
            if (!awayRaiseIfUnreadable() || attempt == kReadsOfAFailure)
                throw;
        }
    }
}

void TOrderImageFile::loadRead(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode,
                               const TImageCodec::TPartOf* askedPart, QRect& decoded)
{
    checkFile();
    // The part is asked, and decoded is answered, on the upright picture;
    // the codec reads the file in its own orientation. Both are carried
    // across the turn, so that the rectangle the caller reads is the one
    // that holds the picture's pixels once turned.
    const int quarterTurns = ((ImageOrientationBase() / 90) % 4 + 4) % 4;
    const bool mirrored = ImageOrientationMirrored();
    const bool stored = quarterTurns == 0 && !mirrored;
    const TImageCodec::TPartOf storedPart = [&](QSize size) {
        const QRect part = (*askedPart)(quarterTurns % 2 ? size.transposed() : size);
        return part.isEmpty() ? part : StoredRect(part, size, quarterTurns, mirrored);
    };
    const TImageCodec::TPartOf* partOf = askedPart && !stored ? &storedPart : askedPart;
    const auto turnUpright = [&](QImage& img) {
        const QSize size = img.size();
        turn(img);
        if (!stored && !decoded.isNull())
            decoded = UprightRect(decoded, size, quarterTurns, mirrored);
    };
    int W = bitmapWidthMax;
    int H = bitmapHeightMax;
    if (W <= 0) {
        bmp = decodeFull(partOf, decoded);
        turnUpright(bmp);
        return;
    }
    const QSizeF S = ImageSize();
    const int sw = int(std::lround(S.width()));
    const int sh = int(std::lround(S.height()));
    if (W > S.width())
        W = sw;
    if (H > S.height())
        H = sh;
    if (bitmapMode == TOrderBitmapMode::obm_sizeMinForCrop)
        TImageTools::AspectRatioSizeCoerceMin(W, H, sw, sh);
    else
        TImageTools::AspectRatioSizeCoerce(W, H, sw, sh);

    if (W >= S.width() && H >= S.height()) {
        bmp = decodeFull(partOf, decoded);
        turnUpright(bmp);
        if (bmp.width() > W || bmp.height() > H)
            throw EImgNotSupported(decodeOwner() + QStringLiteral(".LoadFromFile failed / image too big"));
        return;
    }

    // The box in the file's own orientation.
    const int base = ImageOrientationBase();
    if (base == 90 || base == 270)
        std::swap(W, H);
    if (W >= ThumbnailThreshold || H >= ThumbnailThreshold) {
        bmp = decodeReduced(W, H, "LoadBitmap / LoadThumbnailFromFile(4) failed", partOf, decoded);
    } else {
        QImage first = decodeThumbnail();
        if (first.isNull())
            first = decodeReduced(W, H, "LoadBitmap / LoadThumbnailFromFile failed", nullptr, decoded);
        if (first.width() > W && first.height() > H)
            bmp = decodeReduced(W, H, "LoadBitmap / LoadThumbnailFromFile(2) failed", nullptr, decoded);
        else if (first.width() < W && first.height() < H)
            bmp = decodeReduced(W, H, "LoadBitmap / LoadThumbnailFromFile(3) failed", nullptr, decoded);
        else
            bmp = first;
    }
    turnUpright(bmp);
}
