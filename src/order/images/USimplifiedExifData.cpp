#include "USimplifiedExifData.h"

#include "UAppExceptions.h"
#include "UBoundedFile.h"
#include "UDebug.h"
#include "UJpegMarkers_p.h"

#include <QFile>
#include <QSaveFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

void exivLogHandler(int level, const char* text)
{
    QString msg = QString::fromUtf8(text).trimmed();
    if (level >= Exiv2::LogMsg::error)
        LogInfo(QStringLiteral("exiv2: ") + msg);
    else
        LogDebug(QStringLiteral("exiv2: ") + msg);
}

float rationalValue(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return 0;
    const Exiv2::Rational r = it->toRational(0);
    if (r.second == 0)
        return 0;
    return float(double(r.first) / double(r.second));
}

QDateTime dateValue(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return QDateTime();
    return TSimplifiedExifData::ParseExifDate(QString::fromStdString(it->toString()));
}

// Reads the block of an opened picture into data; false when it has none.
bool readInto(Exiv2::Image& image, TSimplifiedExifData& data)
{
    image.readMetadata();
    const Exiv2::ExifData& exif = image.exifData();
    if (exif.empty())
        return false;
    data.SetResolution(rationalValue(exif, "Exif.Image.XResolution"), rationalValue(exif, "Exif.Image.YResolution"));
    TTiffOrientation orientation = TTiffOrientation::toUndefined;
    const auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (o != exif.end() && o->count() > 0) {
        const long v = o->toLong(0);
        if (v >= 1 && v <= 8)
            orientation = TTiffOrientation(v);
    }
    data.SetOrientation(orientation);
    data.SetDateTimeOriginal(dateValue(exif, "Exif.Photo.DateTimeOriginal"));
    QDateTime digitized = dateValue(exif, "Exif.Photo.DateTimeDigitized");
    if (!digitized.isValid())
        digitized = dateValue(exif, "Exif.Image.DateTime");
    data.SetDateTime(digitized);
    return true;
}

// The most of a JPEG's header read into memory for its Exif block: a
// camera's header (Exif block, XMP, colour profile) takes a few hundred
// KiB at most. A longer one is left to the Exif library's own reading of
// the file.
constexpr qsizetype kMaxExifJpegHeadBytes = qsizetype(2) << 20;

// The header of the open JPEG file: its bytes from the start through the
// header of its first scan (the whole file when it has none), all that the
// Exif library reads of a JPEG, and all that the JPEG library reads of it
// for its size. Segments are found as the JPEG library finds them
// (JpegMarkers). Empty when the file is no JPEG or its header is longer
// than kMaxExifJpegHeadBytes.
QByteArray exifJpegHead(TBoundedFile& file)
{
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray head;
    bool atEnd = false;
    // Reads on until head holds `need` bytes; false at the file's end.
    const auto readTo = [&](qsizetype need) {
        while (head.size() < need && !atEnd) {
            const QByteArray piece = file.read(kPiece);
            if (piece.isEmpty()) {
                if (file.Cancelled())
                    throw ECancel();
                if (file.error() != QFileDevice::NoError || file.TimedOut())
                    throw Exception(QStringLiteral("cannot read the file: ") + file.errorString());
                atEnd = true;
            }
            head += piece;
        }
        return head.size() >= need;
    };
    if (!readTo(2) || uchar(head[0]) != 0xFF || uchar(head[1]) != JpegMarkers::Soi)
        return QByteArray();
    // The header's bytes as the walk reads them, read from the file as it
    // goes; none past the longest header taken.
    struct THeadBytes {
        const decltype(readTo)& read;
        QByteArray& head;
        qsizetype pos;
        int Next()
        {
            if (pos > kMaxExifJpegHeadBytes || !read(pos + 1))
                return -1;
            return uchar(head[pos++]);
        }
    } bytes { readTo, head, 2 };
    for (;;) {
        const int marker = JpegMarkers::NextMarker(bytes);
        if (bytes.pos > kMaxExifJpegHeadBytes)
            return QByteArray();
        if (marker < 0)
            return head;
        if (marker == JpegMarkers::Eoi) {
            head.truncate(bytes.pos);
            return head;
        }
        if (JpegMarkers::StandsAlone(marker))
            continue;
        const int length = JpegMarkers::SegmentLength(bytes);
        if (length < 0)
            return head;
        // A length short of its own two bytes: the decoder reads on after them.
        bytes.pos += std::max(length - 2, 0);
        if (marker == JpegMarkers::Sos) { // the first scan: its header is the last
            if (readTo(bytes.pos))
                head.truncate(bytes.pos);
            return head;
        }
    }
}

// Where the thumbnail of the Exif block read from head lies in it: the
// bytes the Exif library copies out are looked for as they are, so that
// the place holds exactly what a second read would give.
TSimplifiedExifData::TThumbnailPlace thumbnailPlaceIn(const Exiv2::ExifData& exif, const QByteArray& head)
{
    TSimplifiedExifData::TThumbnailPlace place;
    const Exiv2::ExifThumbC thumb(exif);
    const Exiv2::DataBuf bytes = thumb.copy();
    if (bytes.size_ <= 0) {
        place.known = true;
        return place;
    }
    const qsizetype at
        = head.indexOf(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_)));
    if (at < 0)
        return place;
    place.known = true;
    place.offset = at;
    place.length = bytes.size_;
    return place;
}

} // namespace

void ExifLibraryInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Needed once before threads use exiv2: it sets up the XMP toolkit
        // that exiv2 may call while reading any picture.
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setHandler(&exivLogHandler);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    });
}

int TSimplifiedExifData::OrientationAngle(TTiffOrientation o)
{
    switch (o) {
    case TTiffOrientation::toBottomRight:
    case TTiffOrientation::toBottomLeft:
        return 180;
    case TTiffOrientation::toLeftTop:
    case TTiffOrientation::toRightTop:
        return 90;
    case TTiffOrientation::toRightBottom:
    case TTiffOrientation::toLeftBottom:
        return 270;
    default:
        return 0;
    }
}

bool TSimplifiedExifData::OrientationMirrored(TTiffOrientation o)
{
    return o == TTiffOrientation::toTopRight || o == TTiffOrientation::toBottomLeft
        || o == TTiffOrientation::toLeftTop || o == TTiffOrientation::toRightBottom;
}

QDateTime TSimplifiedExifData::ParseExifDate(const QString& text)
{
    // Cameras pad the text with NULs or blanks, and write zeros or blanks
    // when they know no date; both must give "no date".
    QString t = text;
    while (!t.isEmpty() && (t.back().isNull() || t.back().isSpace()))
        t.chop(1);
    t = t.trimmed();
    const QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return d.isValid() ? d : QDateTime();
}

QString TSimplifiedExifData::ExifDateText(const QDateTime& d)
{
    return d.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

bool TSimplifiedExifData::LoadFromGraphic(const QString& imgpath, TJpegHeader* header)
{
    ExifLibraryInit();
    try {
        if (!TBoundedFile::Exists(imgpath))
            throw Exception(QStringLiteral("file not found"));
        // The file is opened as outside input, which refuses a named pipe or
        // a device at once (the Exif library would wait on the one and read
        // the other without end).
        std::unique_ptr<TBoundedFile> file = TBoundedFile::OpenRead(imgpath);
        const QByteArray head = exifJpegHead(*file);
        if (!head.isEmpty()) {
            if (header)
                *header = { head, file->size() };
            file.reset();
            Exiv2::Image::AutoPtr image
                = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(head.constData()), long(head.size()));
            if (!image.get())
                return false;
            const bool any = readInto(*image, *this);
            fThumbnailPlace = thumbnailPlaceIn(image->exifData(), head);
            return any;
        }
        // Any other picture, or a JPEG whose header is too long to be held:
        // the library reads the file itself.
        file.reset();
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(TBoundedFile::NameToBytes(imgpath).toStdString(), false);
        if (!image.get())
            return false;
        return readInto(*image, *this);
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("TSimplifiedExifData.LoadFromGraphic(%s) failed"), { imgpath }, e);
        return false;
    }
}

bool TSimplifiedExifData::LoadFromBytes(const QByteArray& bytes, const QString& nameForLog)
{
    ExifLibraryInit();
    try {
        if (bytes.isEmpty())
            throw Exception(QStringLiteral("empty picture"));
        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (!image.get())
            return false;
        return readInto(*image, *this);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("TSimplifiedExifData.LoadFromGraphic(%s) failed"), { nameForLog }, e);
        return false;
    }
}

QByteArray TExifWriter::WriteSoftwareAndDate(const QByteArray& picture, const QString& software,
                                             const QDateTime& dateOriginal)
{
    ExifLibraryInit();
    try {
        if (picture.isEmpty())
            throw Exception(QStringLiteral("empty picture"));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(picture.constData()), long(picture.size()));
        if (!image.get())
            throw Exception(QStringLiteral("unknown picture format"));
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Software"] = software.toStdString();
        if (dateOriginal.isValid())
            exif["Exif.Photo.DateTimeOriginal"] = TSimplifiedExifData::ExifDateText(dateOriginal).toStdString();
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const long size = long(io.size());
        Exiv2::DataBuf buf = io.read(size);
        if (buf.size_ != size)
            throw Exception(QStringLiteral("short read of the written picture"));
        return QByteArray(reinterpret_cast<const char*>(buf.pData_), int(buf.size_));
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

void TExifWriter::WriteSoftwareAndDate(const QString& path, const QString& software, const QDateTime& dateOriginal)
{
    try {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw Exception(in.errorString());
        const QByteArray picture = in.readAll();
        in.close();
        const QByteArray out = WriteSoftwareAndDate(picture, software, dateOriginal);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
            throw Exception(file.errorString());
    } catch (const Exception& e) {
        Exception wrapped(QStringLiteral("TExifWriter.WriteSoftwareAndDate(%1): %2").arg(path, e.Message()));
        wrapped.SetInnerException(std::current_exception());
        throw wrapped;
    }
}
