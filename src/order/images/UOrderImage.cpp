/*
 * Works out which removable volume or folder a photo's file lies on, and supplies the default
 * behaviour of an order photo as an image source. Orientation, resolution and printed size are
 * derived from the Exif data and pixel size that subclasses provide, with neutral values when
 * there are none. Bitmap builds go through the subclass's LoadBitmap. A failed load stores a
 * placeholder in one atomic pointer, which GetImageCacheRef then hands out instead of the photo
 * until CacheInvalidate or onBitmapLoadErrorClear empties it.
 */
#include "UOrderImage.h"

#include "UDebug.h"
#include "UPictureCheck.h"
#include "UPrintOrder.h"
#include "UTools.h"

#include <QDir>
#include <QFileInfo>

#include <cfenv>
#include <cmath>
#include <pwd.h>
#include <unistd.h>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TOrderImageBase, TXMLSerializableNeedParent, )

// --------------------------------------------------------------- TPhotoMedium

namespace {

// Asks the account database for the effective user first; the USER variable, which the environment
// may lack or override, is only the fallback.
QString userName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

TPhotoMedium TPhotoMedium::OfPath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The file's own name is the last part: a volume is a folder above it.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // True when at least one part follows index depth, so the part at depth is a folder and never
    // the file itself. It also guards the parts[] reads behind it.
    const auto below = [&parts](qsizetype depth) { return parts.size() > depth + 1; };
    // A path cannot tell a stick from a card, hence the general mk_drive.
    const auto volume = [&parts](qsizetype at) { return TPhotoMedium { TMediumKind::mk_drive, parts[at] }; };
    // /run/media/kiosk/PHOTOS/a.jpg has five parts, so below(3) holds (5 > 4) and the label is
    // parts[3], "PHOTOS".
    if (below(3) && parts[0] == QLatin1String("run") && parts[1] == QLatin1String("media"))
        return volume(3);
    // For user kiosk, /media/kiosk/PHOTOS/a.jpg gives parts[2], while /media/PHOTOS/a.jpg gives
    // parts[1]; both are labelled "PHOTOS".
    if (below(1) && parts[0] == QLatin1String("media")) {
        // The desktop mounts under the user's own folder; a system mount
        // sits right below.
        if (below(2) && parts[1] == userName())
            return volume(2);
        return volume(1);
    }
    if (below(1) && parts[0] == QLatin1String("mnt"))
        return volume(1);
    // A file directly in a mount root also ends here: /mnt/a.jpg has two parts, fails below(1) and
    // is labelled "/mnt".
    return { TMediumKind::mk_folder, QDir::toNativeSeparators(QFileInfo(clean).absolutePath()) };
}

// These words are kept in order files and must stay the ones KindOfWord compares with, or saved
// orders lose their drive kind.
QString TPhotoMedium::KindWord(TMediumKind kind)
{
    switch (kind) {
    case TMediumKind::mk_stick:
        return QStringLiteral("stick");
    case TMediumKind::mk_card:
        return QStringLiteral("card");
    default:
        return QString();
    }
}

TMediumKind TPhotoMedium::KindOfWord(const QString& word)
{
    if (word == QLatin1String("stick"))
        return TMediumKind::mk_stick;
    if (word == QLatin1String("card"))
        return TMediumKind::mk_card;
    return TMediumKind::mk_unknown;
}

// ------------------------------------------------------------ TOrderImageBase

TOrderImageBase::TOrderImageBase() = default;

TOrderImageBase::~TOrderImageBase()
{
    // No build of the cache may run on a photo being destroyed.
    ImageCacheDetach();
}

QString TOrderImageBase::ExifSoftwareName()
{
    return QStringLiteral("VELMORA Brindlewick");
}

QString TOrderImageBase::ImageLabel()
{
    // Ids are virtual paths whose parts may be separated by "\" or "/".
    const QString id = ImageID();
    // lastIndexOf answers -1 for a missing separator, so an id without any starts at 0 and is kept
    // whole. "a\b/c.tar.jpg" becomes "c.tar": only the last extension goes.
    const qsizetype sep = std::max(id.lastIndexOf(QLatin1Char('\\')), id.lastIndexOf(QLatin1Char('/')));
    QString name = id.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

float TOrderImageBase::ImageOrientationFull()
{
    TSimplifiedExifData* exif = ExifData();
    return exif ? float(TSimplifiedExifData::OrientationAngle(exif->Orientation())) : 0.0f;
}

// nearbyint follows the thread's current rounding mode, so round-to-nearest is set for the call
// and the caller's mode put back. Halves go to the even quarter: 45 degrees (0.5) gives 0, 135
// (1.5) gives 180.
int TOrderImageBase::ImageOrientationBase()
{
    const double quarters = double(ImageOrientationFull()) / 90.0;
    const int previous = std::fegetround();
    if (previous != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(quarters);
    if (previous != FE_TONEAREST)
        std::fesetround(previous);
    return int(r) * 90;
}

// What the quarter turn leaves over, from -45 to 45: a full turn of 100 has base 90 and rest 10,
// one of 135 has base 180 and rest -45.
float TOrderImageBase::ImageOrientationWisp()
{
    return ImageOrientationFull() - float(ImageOrientationBase());
}

bool TOrderImageBase::ImageOrientationMirrored()
{
    TSimplifiedExifData* exif = ExifData();
    return exif && TSimplifiedExifData::OrientationMirrored(exif->Orientation());
}

// A missing or non-positive resolution counts as 96, which also keeps the division in ImageSizeMm
// away from zero.
float TOrderImageBase::DpiX()
{
    TSimplifiedExifData* exif = ExifData();
    return exif && exif->ResolutionX() > 0 ? exif->ResolutionX() : 96.0f;
}

float TOrderImageBase::DpiY()
{
    TSimplifiedExifData* exif = ExifData();
    return exif && exif->ResolutionY() > 0 ? exif->ResolutionY() : 96.0f;
}

QSizeF TOrderImageBase::ImageSizeMm()
{
    const QSizeF px = ImageSize();
    // 960 pixels at 96 dpi give 960 * 25.4 / 96 = 254 mm.
    return QSizeF(px.width() * 25.4 / DpiX(), px.height() * 25.4 / DpiY());
}

void TOrderImageBase::SaveExifDataToFile(IMainFrame* main, const QString& imgpath)
{
    try {
        TPrintOrder* order = main ? main->GetOrder() : nullptr;
        if (!order || order->PrintDateFormat() == TPrintDateFormat::pdWithout)
            return;
        if (!hasExifDate())
            return;
        TExifWriter::WriteSoftwareAndDate(imgpath, ExifSoftwareName(), ImageDate());
    } catch (const ECancel&) {
        // The send is being stopped: that is its business, not a fault of
        // the picture, and the stop must reach it.
        throw;
    } catch (const std::exception& e) {
        QString id;
        // ImageID is a subclass's code and may raise too; a failure here must not replace the
        // error being logged.
        try {
            id = ImageID();
        } catch (...) {
            id = QStringLiteral("???");
        }
        LogErrorFmt(QStringLiteral("TOrderImageBase.SaveExifDataToFile(%s -> %s)"), { id, imgpath }, e);
    }
}

void TOrderImageBase::ClearImageDataCache()
{
    // Null spares no bitmap. The call is virtual and also clears the load error, so the photo
    // itself is tried again.
    CacheInvalidate(nullptr);
}

QSizeF TOrderImageBase::ImageSizeForMax(int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    const QSizeF ratio = ImageSize();
    float w = float(bitmapWidthMax);
    float h = float(bitmapHeightMax);
    // With no usable size there are no proportions to apply, so the box itself is the answer.
    if (ratio.width() <= 0 || ratio.height() <= 0)
        return QSizeF(w, h);
    if (bitmapMode == TOrderBitmapMode::obm_sizeMinForCrop)
        TImageTools::AspectRatioSizeCoerceMinF(w, h, float(ratio.width()), float(ratio.height()));
    else
        TImageTools::AspectRatioSizeCoerceF(w, h, float(ratio.width()), float(ratio.height()));
    return QSizeF(w, h);
}

TImageSource* TOrderImageBase::GetImageCacheRef()
{
    // The pointer is read once into a local, because another thread may clear it between the test
    // and the return.
    if (TOrderImageBase* err = ErrorImage())
        return err;
    return this;
}

void TOrderImageBase::CacheInvalidate(IOrderBitmapRef exceptBmp)
{
    // Cleared before the base call, so GetImageCacheRef already answers the photo itself while its
    // bitmaps are invalidated.
    fErrorImage.store(nullptr, std::memory_order_release);
    TImageSource::CacheInvalidate(std::move(exceptBmp));
}

void TOrderImageBase::onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax,
                                         TOrderBitmapMode bitmapMode, QImage& bitmapSurface)
{
    const bool debug = main && main->GetDebugMode();
    if (debug) {
        const QSizeF size = ImageSize();
        LogDebugFmt(QStringLiteral("%s.onAsyncBitmapBuild: START: asked size=%dx%d(%s), source size=%.0fx%.0f %s"),
                    { DebugLabel(), bitmapWidthMax, bitmapHeightMax, OrderBitmapModeName(bitmapMode), size.width(),
                      size.height(), main->AppMemoryUsageStr() });
    }
    // Emptied first, so a LoadBitmap that raises leaves no earlier pixels with the caller. The
    // exception passes through, and the END line is then not logged.
    bitmapSurface = QImage();
    LoadBitmap(bitmapSurface, bitmapWidthMax, bitmapHeightMax, bitmapMode);
    if (debug) {
        LogDebugFmt(QStringLiteral("%s.onAsyncBitmapBuild: END: asked size=%dx%d(%s), bmp(surface) generated=%dx%d %s"),
                    { DebugLabel(), bitmapWidthMax, bitmapHeightMax, OrderBitmapModeName(bitmapMode),
                      bitmapSurface.width(), bitmapSurface.height(), main->AppMemoryUsageStr() });
    }
}

void TOrderImageBase::LoadBitmapPart(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax,
                                     const TImageCodec::TPartOf&, QRect& decoded)
{
    LoadBitmap(bmp, bitmapWidthMax, bitmapHeightMax, TOrderBitmapMode::obm_sizeMax);
    // The whole picture was decoded, so its pixels fill bmp from corner to corner and partOf is
    // never asked.
    decoded = bmp.rect();
}

bool TOrderImageBase::LoadBitmapOntoGrid(TImageCodec::TGridFrame&, const TImageCodec::TPixelGrid&)
{
    return false;
}

void TOrderImageBase::onBitmapLoadErrorClear(IMainFrame* main)
{
    // Lifts only the mark; unlike CacheInvalidate, it leaves the cached bitmaps alone.
    fErrorImage.store(nullptr, std::memory_order_release);
}

TOrderImageBase* TOrderImageBase::LoadErrorPlaceholder(IMainFrame* main, const std::exception& ex)
{
    if (!main)
        return nullptr;
    return TAppTools::IsOutOfMem(ex) ? main->GetImgTooBig() : main->GetImgNotFound();
}

bool TOrderImageBase::onBitmapLoadError(IMainFrame* main, const std::exception& ex)
{
    // Stored before the order is told, so IsImageValid already answers false to whoever looks at
    // the photo from then on. The placeholder is borrowed: the photo never deletes it.
    fErrorImage.store(TOrderImageBase::LoadErrorPlaceholder(main, ex), std::memory_order_release);
    LogDebugFmt(QStringLiteral("%s.onBitmapLoadError"), { DebugLabel() }, ex);
    // Found broken where it is drawn: the order hears of it as of a check's
    // read, wherever the customer is.
    TPictureCheck::FoundBrokenElsewhere(main, this);
    return true;
}

QString TOrderImageBase::DebugLabel()
{
    return SafeDebugLabel(*this, [this] { return ImageID(); });
}
