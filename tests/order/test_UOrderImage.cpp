// Order photos and image sources: orientation, resolution, labels, the
// placeholder after a failed load, sizes for a box, the cache attachment,
// the Exif block of print files, and the picture file (decoding at a size,
// turning upright, mirrored orientations, copies, bad files).
#include "OrderFakes.h"
#include "UImageCodec.h"
#include "UMediaEjected.h"
#include "UOrderImageFile.h"
#include "UThreadCancel.h"
#include "LogCapture.h"
#include "LyingPictures.h"
#include "CraftedJpeg.h"
#include "TestSupport.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

using namespace orderfakes;

namespace {

// Stands in for the cache and notes which sources report to it, in call order. The stored pointers
// are not owned, and those in `destroyed` belong to objects that are going away, so they may only
// be compared, never followed.
class RecordingCache : public TImageCache {
public:
    void onImageSourceDestroyed(TImageSource* src) override { destroyed.push_back(src); }
    void onImageSourceInvalidate(TImageSource* src, IOrderBitmapRef) override { invalidated.push_back(src); }
    std::vector<TImageSource*> destroyed;
    std::vector<TImageSource*> invalidated;
};

// Replaces the picture's whole Exif block with a fresh one, so a pointer from an earlier call
// dangles afterwards. The picture owns the block; the returned pointer only lets a test add more
// fields, such as the capture date. The resolution is written to both axes, also when it is the
// default 0.
TSimplifiedExifData* exifWith(TestImage& img, TTiffOrientation o, float dpi = 0)
{
    img.fExif = std::make_unique<TSimplifiedExifData>();
    img.fExif->SetOrientation(o);
    img.fExif->SetResolution(dpi, dpi);
    return img.fExif.get();
}

// Four coloured quarters, so that any turn or mirror shows.
QImage quarters(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves: with an odd side the middle column or row counts as right or bottom,
            // so for w = 7 the right half starts at x = 3.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            img.setPixel(x, y, !right && !bottom ? qRgb(255, 0, 0) : right && !bottom ? qRgb(0, 255, 0)
                                   : !right && bottom ? qRgb(0, 0, 255)
                                                      : qRgb(255, 255, 0));
        }
    return img;
}

// Changes only the metadata of a file already written; the stored pixels stay as they are, so the
// tag alone decides how the picture must be turned.
void writeOrientation(const QString& path, int orientation)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // The existing metadata is read first and written back with the one tag changed, so other Exif
    // fields in the file survive.
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    // The cast matters: Exiv2 picks the tag's type from the C++ type assigned, and the orientation
    // tag is an unsigned 16 bit value.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    image->setExifData(exif);
    image->writeMetadata();
}

// JPEG loss shifts colours, so each channel may differ by up to 59. Two different quarters differ
// by 255 in at least one channel, so they can't be taken for each other.
bool sameColour(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 60 && qAbs(qGreen(a) - qGreen(b)) < 60 && qAbs(qBlue(a) - qBlue(b)) < 60;
}

// The running task has been asked to stop.
struct ImageStopAsked : ICancelSource {
    bool IsCancelRequested() const override { return true; }
};

} // namespace

// Orientations come in pairs that share an angle and differ only in the mirror, for example
// toRightTop and toLeftTop, both 90. The angles are the quarter turns of kStoredTurns further down
// times 90, so a change to one table must be matched in the other.
TEST(OrderImage, OrientationFromExif)
{
    struct Case {
        TTiffOrientation o;
        float full;
        int base;
        bool mirrored;
    } cases[] = {
        { TTiffOrientation::toRightTop, 90, 90, false },    { TTiffOrientation::toLeftTop, 90, 90, true },
        { TTiffOrientation::toBottomRight, 180, 180, false }, { TTiffOrientation::toBottomLeft, 180, 180, true },
        { TTiffOrientation::toLeftBottom, 270, 270, false }, { TTiffOrientation::toRightBottom, 270, 270, true },
        { TTiffOrientation::toTopRight, 0, 0, true },       { TTiffOrientation::toTopLeft, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.o));
        TestImage img(QStringLiteral("a.jpg"));
        exifWith(img, c.o);
        EXPECT_EQ(img.ImageOrientationFull(), c.full);
        EXPECT_EQ(img.ImageOrientationBase(), c.base);
        EXPECT_EQ(img.ImageOrientationWisp(), 0);
        EXPECT_EQ(img.ImageOrientationMirrored(), c.mirrored);
    }
    // A picture without an Exif block must answer like toTopLeft: no turn and no mirror.
    TestImage none(QStringLiteral("b.jpg"));
    EXPECT_EQ(none.ImageOrientationFull(), 0);
    EXPECT_EQ(none.ImageOrientationBase(), 0);
    EXPECT_FALSE(none.ImageOrientationMirrored());
}

// Without an Exif block the picture counts as 96 dpi, so 960 x 480 pixels are 10 x 5 inches, which
// is 254 x 127 mm. With 300 dpi in the block the same 960 pixels shrink to 81.28 mm.
TEST(OrderImage, ResolutionAndPrintedSize)
{
    TestImage img(QStringLiteral("a.jpg"), QSizeF(960, 480));
    EXPECT_EQ(img.DpiX(), 96);
    EXPECT_EQ(img.ImageSizeMm(), QSizeF(254, 127));
    exifWith(img, TTiffOrientation::toTopLeft, 300);
    EXPECT_EQ(img.DpiX(), 300);
    EXPECT_NEAR(img.ImageSizeMm().width(), 960 * 25.4 / 300, 1e-9);
}

// The label is the last part of the id, split at either kind of slash, without its last extension
// only: "holiday.2019.png" keeps "holiday.2019". The id itself must come back unchanged.
TEST(OrderImage, LabelsFromTheId)
{
    struct Case {
        const char* id;
        const char* label;
    } cases[] = {
        { "USB\\DCIM\\100CANON\\IMG_0001.JPG", "IMG_0001" },
        { "phone/pictures/holiday.2019.png", "holiday.2019" },
        { "noextension", "noextension" },
    };
    for (const Case& c : cases) {
        TestImage img(QString::fromLatin1(c.id));
        EXPECT_EQ(img.ImageLabel(), QString::fromLatin1(c.label));
        EXPECT_EQ(img.ImageUnicID(), QString::fromLatin1(c.id));
        EXPECT_TRUE(img.ImageData().isEmpty());
    }
}

TEST(OrderImage, PlaceholderAfterAFailedLoad)
{
    OrderMainFrame main;
    TestImage img(QStringLiteral("dcim\\a.jpg"));
    // A picture without a failure refers to itself. After a failure the reference moves to a
    // shared picture of the main frame, picked by the type of the exception.
    EXPECT_EQ(img.GetImageCacheRef(), &img);

    EXPECT_TRUE(img.onBitmapLoadError(&main, EImgTooBig(QStringLiteral("too big"))));
    EXPECT_EQ(img.GetImageCacheRef(), &main.tooBig);
    EXPECT_FALSE(img.IsImageValid());
    EXPECT_FALSE(img.IsImageSizeReady());
    // Clearing the cached data also forgets the failure, so the picture is valid again and can be
    // tried anew. The second half of the test reaches the same state through
    // onBitmapLoadErrorClear.
    img.ClearImageDataCache();
    EXPECT_EQ(img.GetImageCacheRef(), &img);
    EXPECT_TRUE(img.IsImageValid());

    // An exception that is not EImgTooBig falls to the general "not found" placeholder.
    img.onBitmapLoadError(&main, Exception(QStringLiteral("damaged")));
    EXPECT_EQ(img.GetImageCacheRef(), &main.notFound);
    img.onBitmapLoadErrorClear(&main);
    EXPECT_TRUE(img.IsImageValid());
    EXPECT_EQ(img.DebugLabel(), QStringLiteral("TOrderImageBase(dcim\\a.jpg)"));
}

// For a crop the picture must cover the box, so the larger scale wins: 100 / 2000 = 0.05 gives 200
// x 100. For obm_sizeMax it must fit inside, so the smaller one wins: 100 / 4000 = 0.025 gives 100
// x 50.
TEST(OrderImage, SizeForABox)
{
    TestImage img(QStringLiteral("a.jpg"), QSizeF(4000, 2000));
    EXPECT_EQ(img.ImageSizeForMax(100, 100, TOrderBitmapMode::obm_sizeMinForCrop), QSizeF(200, 100));
    EXPECT_EQ(img.ImageSizeForMax(100, 100, TOrderBitmapMode::obm_sizeMax), QSizeF(100, 50));
}

TEST(OrderImage, BuildsIntoASurface)
{
    OrderMainFrame main;
    main.debugMode = true;
    TestImage img(QStringLiteral("a.jpg"), QSizeF(40, 30));
    QImage surface;
    // A box of 0 x 0 asks for the picture at its own size, here 40 x 30.
    img.onAsyncBitmapBuild(&main, 0, 0, TOrderBitmapMode::obm_sizeMax, surface);
    EXPECT_EQ(surface.size(), QSize(40, 30));
    img.fLoadError = std::make_exception_ptr(Exception(QStringLiteral("bad")));
    EXPECT_THROW(img.onAsyncBitmapBuild(&main, 0, 0, TOrderBitmapMode::obm_sizeMax, surface), Exception);
}

TEST(OrderImage, BelongsToOneCache)
{
    RecordingCache cache, other;
    auto img = std::make_unique<TestImage>(QStringLiteral("a.jpg"));
    img->onImageCacheAttached(&cache);
    // Attaching again to the same cache is allowed and must not register the picture twice: the
    // clear below is reported once.
    img->onImageCacheAttached(&cache);
    try {
        img->onImageCacheAttached(&other);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageSource.onImageCacheAttached : attached to another cache repository"));
    }
    img->ClearImageDataCache();
    EXPECT_EQ(cache.invalidated.size(), 1u);
    // The address is kept before the picture is freed, only to compare it with the one the cache
    // was told about.
    TImageSource* raw = img.get();
    img.reset();
    // An assertion that ends the test, because the next line reads element 0.
    ASSERT_EQ(cache.destroyed.size(), 1u);
    EXPECT_EQ(cache.destroyed[0], raw);
    EXPECT_TRUE(other.destroyed.empty());
}

// The block is written only when the order prints dates and the picture has a capture date in its
// Exif data; either condition missing leaves the print file without a block.
TEST(OrderImage, ExifDateInPrintFiles)
{
    struct Case {
        const char* name;
        TPrintDateFormat format;
        bool exifDate;
        bool written;
    } cases[] = {
        { "dates printed, capture date known", TPrintDateFormat::pdWithDate, true, true },
        { "date and time printed", TPrintDateFormat::pdWithDateTime, true, true },
        { "no dates printed", TPrintDateFormat::pdWithout, true, false },
        { "no capture date", TPrintDateFormat::pdWithDate, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        env.order->SetPrintDateFormat(c.format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("print.jpg"));
        TImageCodec::SaveToFile(quarters(32, 24), path, 90);
        TestImage img(QStringLiteral("a.jpg"));
        // Whole seconds on purpose: Exif date fields hold no fraction, and the date read back is
        // compared for equality.
        const QDateTime when(QDate(2023, 3, 4), QTime(5, 6, 7));
        img.fDate = when;
        // In the last case the Exif block exists but holds a null date while fDate is set. The
        // picture's general date alone must not lead to a written block.
        exifWith(img, TTiffOrientation::toTopLeft)->SetDateTimeOriginal(c.exifDate ? when : QDateTime());
        img.SaveExifDataToFile(&env.main, path);
        TSimplifiedExifData back;
        const bool hasBlock = back.LoadFromGraphic(path);
        EXPECT_EQ(hasBlock, c.written);
        if (c.written)
            EXPECT_EQ(back.DateTimeOriginal(), when);
    }
    // A file that cannot take the block: logged, never raised.
    OrderEnv env;
    env.order->SetPrintDateFormat(TPrintDateFormat::pdWithDate);
    TestImage img(QStringLiteral("a.jpg"));
    // Both conditions for writing are met here, so the save really gets as far as the path that
    // does not exist.
    exifWith(img, TTiffOrientation::toTopLeft)->SetDateTimeOriginal(QDateTime::currentDateTime());
    EXPECT_NO_THROW(img.SaveExifDataToFile(&env.main, QStringLiteral("/nonexistent/dir/x.jpg")));
}

// ------------------------------------------------------------- picture files

TEST(OrderImageFile, EveryOrientationComesUpright)
{
    QTemporaryDir dir;
    const QImage upright = quarters(64, 48);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Qt's reader, which applies the Exif transform, tells what a viewer
        // shows of the stored picture and its tag.
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        // The same pixels are stored for each orientation and only the tag changes, so 1 to 4 come
        // out as 64 x 48 and 5 to 8 as 48 x 64.
        TImageCodec::SaveToFile(upright, path, 95);
        writeOrientation(path, orientation);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage shown = reader.read();
        ASSERT_FALSE(shown.isNull());

        TOrderImageFile img(QStringLiteral("usb\\o.jpg"), path);
        QImage bmp;
        img.LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
        // The sizes must agree before pixels are compared, since the sample points are worked out
        // from one picture and read in both.
        ASSERT_EQ(bmp.size(), shown.size());
        EXPECT_EQ(img.ImageSize(), QSizeF(shown.size()));
        const int w = bmp.width(), h = bmp.height();
        // The centre of each quarter is sampled, away from the borders where JPEG compression
        // mixes neighbouring colours.
        for (QPoint p : { QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                          QPoint(3 * w / 4, 3 * h / 4) })
            EXPECT_TRUE(sameColour(bmp.pixel(p), shown.pixel(p))) << p.x() << "," << p.y();
    }
}

// The result keeps the 4:3 shape inside the box: 160 gives 160 x 120 and 300 gives 300 x 225. A
// box larger than the picture does not enlarge it, so 5000 gives the stored 1200 x 900.
TEST(OrderImageFile, DecodesAtTheSizeAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    TImageCodec::SaveToFile(quarters(1200, 900), path, 85);
    TOrderImageFile img(QStringLiteral("usb\\big.jpg"), path);
    QImage bmp;
    img.LoadBitmap(bmp, 160, 160, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(160, 120));
    img.LoadBitmap(bmp, 300, 300, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(300, 225));
    img.LoadBitmap(bmp, 5000, 5000, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(1200, 900));

    // Turned a quarter: the box is swapped for the decode, the result turned.
    writeOrientation(path, 6);
    // The tag changed on disk under a picture that was already read. Clearing makes it read the
    // file again; the size then has its sides swapped, and a box of 300 gives 225 x 300.
    img.ClearImageDataCache();
    EXPECT_EQ(img.ImageSize(), QSizeF(900, 1200));
    img.LoadBitmap(bmp, 300, 300, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(225, 300));
}

// The turn and the mirror of each Exif orientation (1 to 8), as a viewer
// applies them: quarter turns clockwise, then a left to right mirror.
struct StoredTurn {
    int orientation;
    int quarterTurns;
    // Applied after the turns. The order matters: for one or three quarter turns, mirroring first
    // would give a different picture.
    bool mirrored;
};
constexpr StoredTurn kStoredTurns[] = { { 1, 0, false }, { 2, 0, true }, { 3, 2, false }, { 4, 2, true },
                                        { 5, 1, true },  { 6, 1, false }, { 7, 3, true }, { 8, 3, false } };

// The pixels a camera stores for a picture seen upright under that turn.
QImage storedFor(const QImage& upright, const StoredTurn& t)
{
    // Undoes the viewer's steps in reverse order: first the mirror, then the turns,
    // counterclockwise. An upright 480 x 640 picture with orientation 6 is stored as 640 x 480.
    // Quarter turns and mirrors only move pixels, so nothing is lost before the JPEG is written.
    const QImage unmirrored = t.mirrored ? upright.mirrored(true, false) : upright;
    return unmirrored.transformed(QTransform().rotate(-90.0 * t.quarterTurns));
}

// A smooth picture that shows any turn, mirror or shift: each channel runs
// along another direction.
QImage slopes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(30 + 200 * x / w, 30 + 200 * y / h, 30 + 100 * (x + h - y) / (w + h)));
    return img;
}

TEST(OrderImageFile, RectanglesFollowThePictureAcrossEachTurn)
{
    // Each pixel of the stored picture lands where the rectangle mapping
    // says, and the mapping back gives the rectangle again.
    QImage marked(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            marked.setPixel(x, y, qRgb(x, y, 0));
    for (const StoredTurn& t : kStoredTurns) {
        SCOPED_TRACE(t.orientation);
        const QImage turned = TOrderImageFile::TurnUpright(marked, t.quarterTurns, t.mirrored);
        // The whole picture, a part inside it, the single bottom right pixel and a strip one pixel
        // high over the full width.
        for (const QRect& r : { QRect(0, 0, 7, 5), QRect(1, 2, 3, 2), QRect(6, 4, 1, 1), QRect(0, 3, 7, 1) }) {
            // Both mappings take the size of the stored picture, not of the upright one. Example:
            // QRect(1, 2, 3, 2) in 7 x 5, turned one quarter, becomes QRect(1, 1, 2, 3); mirrored
            // as well, in the upright width of 5, it becomes QRect(2, 1, 2, 3).
            const QRect up = TOrderImageFile::UprightRect(r, marked.size(), t.quarterTurns, t.mirrored);
            ASSERT_TRUE(turned.rect().contains(up)) << up.x() << "," << up.y() << " " << up.width() << "x" << up.height();
            EXPECT_EQ(TOrderImageFile::StoredRect(up, marked.size(), t.quarterTurns, t.mirrored), r);
            // Counts the pixels of the mapped rectangle that came from r. A turn moves each pixel
            // to exactly one place, so reaching the area of r, 6 in the example, means that none
            // of them landed outside.
            int inside = 0;
            for (int y = up.top(); y <= up.bottom(); ++y)
                for (int x = up.left(); x <= up.right(); ++x)
                    inside += r.contains(qRed(turned.pixel(x, y)), qGreen(turned.pixel(x, y))) ? 1 : 0;
            EXPECT_EQ(inside, r.width() * r.height());
        }
    }
}

TEST(OrderImageFile, APartOfATurnedPictureIsThePartOfTheUprightOne)
{
    // A print reads a part of the photo as the customer sees it, upright:
    // for every orientation the part decoded, and the rectangle said to hold
    // it, are those of the same photo stored upright.
    QTemporaryDir dir;
    const QImage upright = slopes(480, 640);
    const QString reference = dir.filePath(QStringLiteral("upright.jpg"));
    TImageCodec::SaveToFile(upright, reference, 95);
    // Works on the size of the decoded upright picture, which depends on the box, so it is handed
    // over as a function and not as a fixed rectangle. For the full 480 x 640 it gives 240 x 160
    // pixels at (96, 213).
    const auto partOf = [](QSize s) { return QRect(s.width() / 5, s.height() / 3, s.width() / 2, s.height() / 4); };
    struct Box {
        const char* name;
        QSize size;
    } boxes[] = { { "whole", QSize(0, 0) }, { "reduced", QSize(200, 200) } };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        TOrderImageFile straight(QStringLiteral("usb\\upright.jpg"), reference);
        QImage expected;
        QRect expectedDecoded;
        straight.LoadBitmapPart(expected, box.size.width(), box.size.height(), partOf, expectedDecoded);
        const QRect part = partOf(expected.size());
        // The decoded rectangle may be larger than the part asked for, but it has to hold all of
        // it.
        ASSERT_TRUE(expectedDecoded.contains(part));
        for (const StoredTurn& t : kStoredTurns) {
            SCOPED_TRACE(t.orientation);
            const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(t.orientation));
            TImageCodec::SaveToFile(storedFor(upright, t), path, 95);
            writeOrientation(path, t.orientation);
            TOrderImageFile img(QStringLiteral("usb\\o.jpg"), path);
            QImage bmp;
            QRect decoded;
            img.LoadBitmapPart(bmp, box.size.width(), box.size.height(), partOf, decoded);
            // The bitmap has the size of the whole picture even though only a part is asked for,
            // so positions in it mean the same as in the reference. Only the pixels within the
            // part are compared.
            ASSERT_EQ(bmp.size(), expected.size());
            ASSERT_TRUE(bmp.rect().contains(decoded)) << decoded.x() << "," << decoded.y() << " " << decoded.width()
                                                      << "x" << decoded.height();
            ASSERT_TRUE(decoded.contains(part)) << decoded.x() << "," << decoded.y() << " " << decoded.width() << "x"
                                                << decoded.height();
            int worst = 0;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) {
                    // Compared with the decode of the upright file and not with the drawn picture,
                    // because both then carry similar JPEG loss.
                    const QRgb a = bmp.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({ worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                       qAbs(qBlue(a) - qBlue(b)) });
                }
            // The slack is for compression differences between files that store the same photo in
            // different directions. A channel rises by 200 over a whole side, so a clear shift of
            // the part exceeds it.
            EXPECT_LE(worst, 8) << "largest difference of a channel in the part";
        }
    }
}

TEST(OrderImageFile, DateFromExifOrFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    TImageCodec::SaveToFile(quarters(16, 16), path, 90);
    TOrderImageFile plain(QStringLiteral("p"), path);
    EXPECT_FALSE(plain.hasExifDate());
    // Without an Exif date the file's modification time stands in.
    EXPECT_EQ(plain.ImageDate(), QFileInfo(path).lastModified());
    EXPECT_EQ(plain.ExifData(), nullptr);

    TExifWriter::WriteSoftwareAndDate(path, QStringLiteral("x"), QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5)));
    // A new picture object is made for the changed file, because the first one has already read it
    // without a block.
    TOrderImageFile dated(QStringLiteral("p"), path);
    EXPECT_TRUE(dated.hasExifDate());
    EXPECT_EQ(dated.ImageDate(), QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5)));
    // The id is the path of the file, not the name given as the first argument.
    EXPECT_EQ(dated.ImageUnicID(), path);
}

// The picture's task is asked to stop while the file is being read (the
// photo left the screen or the order meanwhile): the reading ends as a
// cancellation, not as a picture that cannot be read, and nothing of it
// stays.
TEST(OrderImageFile, AReadStoppedByItsTaskIsNoFaultOfThePicture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    TImageCodec::SaveToFile(quarters(16, 12), path, 90);
    TOrderImageFile img(QStringLiteral("p"), path);
    {
        ImageStopAsked stop;
        // The stop holds only as long as this scope, so the reads after the block run without it.
        ThreadCancel::Scope scope(&stop);
        EXPECT_THROW(img.ImageSize(), ECancel);
        QImage bmp;
        EXPECT_THROW(img.LoadBitmap(bmp, 8, 8, TOrderBitmapMode::obm_sizeMax), ECancel);
    }
    // The same object must work after two cancelled reads: neither the stop nor a half-read state
    // may be remembered as a failure. In the box of 8 x 8 the 16 x 12 picture comes out 8 wide.
    EXPECT_EQ(img.ImageSize(), QSizeF(16, 12));
    QImage bmp;
    img.LoadBitmap(bmp, 8, 8, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.width(), 8);
}

// A print file's Exif block written while the send is being stopped (a
// network picture fetches what its date needs on its task): the stop goes on
// up to the send, which ends as cancelled, and the store's log holds no
// error for a picture that has none.
TEST(OrderImage, AStopDuringTheExifBlockIsACancellationNotAnError)
{
    struct FetchingImage : TestImage {
        using TestImage::TestImage;
        bool hasExifDate() override
        {
            // Raises ECancel from inside the save, where the date is asked for. Other failures
            // there are logged and swallowed, as the test of print files expects, so this one has
            // to be told apart and passed on.
            ThreadCancel::Check();
            return TestImage::hasExifDate();
        }
    };
    QTemporaryDir dir;
    const QString print = dir.filePath(QStringLiteral("print.jpg"));
    TImageCodec::SaveToFile(quarters(16, 12), print, 90);
    OrderEnv env;
    env.order->SetPrintDateFormat(TPrintDateFormat::pdWithDate);
    FetchingImage img(QStringLiteral("a.jpg"));
    // A known date, together with the order's date format, makes the save want to write, so an
    // untouched file is due to the stop alone.
    exifWith(img, TTiffOrientation::toTopLeft)->SetDateTimeOriginal(QDateTime::currentDateTime());
    LogCapture log;
    {
        ImageStopAsked stop;
        ThreadCancel::Scope scope(&stop);
        EXPECT_THROW(img.SaveExifDataToFile(&env.main, print), ECancel);
    }
    EXPECT_FALSE(log.Text().contains(QStringLiteral("ERROR"))) << log.Text().toStdString();
    TSimplifiedExifData back;
    EXPECT_FALSE(back.LoadFromGraphic(print)) << "a stopped write leaves the print file as it was";
}

// A photo whose bytes read without fault and do not decode is judged from
// its one decode: no second decode, no second refusal in the log, whatever
// size is asked (a list's thumbnail, a larger view, a print's grid).
TEST(OrderImageFile, APhotoRefusedForItsBytesIsDecodedOnceAndLoggedOnce)
{
    QTemporaryDir dir;
    // Every AC coefficient its own band in 14 steps: far more work than the
    // file's coded data allows.
    craftedjpeg::Writer w;
    w.Dqt(0);
    w.StandardTables();
    // A progressive picture with one component. Its scans follow: one for the DC values, then 14
    // for each of the 63 AC coefficients, which makes 883 passes over 4000 x 3000 pixels with
    // hardly any coded data.
    w.Sof2(4000, 3000, { { 1 } });
    w.Scan({ { 1 } }, 0, 0, 0, 0);
    for (int k = 1; k <= 63; ++k) {
        // The first pass of coefficient k starts at bit 13. The inner loop refines it one bit at a
        // time from 12 down to 0, each pass naming the bit before it, as progressive JPEG
        // requires.
        w.Scan({ { 1 } }, k, k, 0, 13);
        for (int al = 12; al >= 0; --al)
            w.Scan({ { 1 } }, k, k, al + 1, al);
    }
    const QString path = dir.filePath(QStringLiteral("flood.jpg"));
    ASSERT_TRUE(testsupport::writeAll(path, w.End()));
    for (const QSize box : { QSize(160, 120), QSize(1600, 1200), QSize(0, 0) }) {
        SCOPED_TRACE(box.width());
        // A new picture and a new log for each size, so each round counts the refusals of its own
        // single load.
        TOrderImageFile img(QStringLiteral("flood"), path);
        LogCapture log;
        QImage bmp;
        EXPECT_THROW(img.LoadBitmap(bmp, box.width(), box.height(), TOrderBitmapMode::obm_sizeMax), EImgNotSupported);
        EXPECT_EQ(log.Text().count(QStringLiteral("cannot be read: over the work limit")), 1) << log.Text().toStdString();
    }
}

TEST(OrderImageFile, CopiesAndBadFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    TImageCodec::SaveToFile(quarters(16, 16), path, 90);
    TOrderImageFile img(QStringLiteral("p"), path);
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    img.CopyToFile(copy);
    EXPECT_EQ(testsupport::readAll(copy), testsupport::readAll(path));

    TOrderImageFile gone(QStringLiteral("gone"), dir.filePath(QStringLiteral("gone.jpg")));
    // A missing source is reported as ejected media when copying, but as an unsupported image when
    // its size is read.
    EXPECT_THROW(gone.CopyToFile(copy), EMediaEjected);
    try {
        gone.ImageSize();
        FAIL();
    } catch (const EImgNotSupported& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Image not accessible or not supported"));
        // The log tells which file and why.
        const auto* cause = dynamic_cast<const Exception*>(ExceptionFromPtr(e.InnerException()));
        // The cast gives null when there is no inner exception of this type, and the next line
        // would then follow a null pointer.
        ASSERT_NE(cause, nullptr);
        EXPECT_TRUE(cause->Message().contains(dir.filePath(QStringLiteral("gone.jpg")))) << cause->Message().toStdString();
    }

    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    QByteArray bytes = testsupport::readAll(path);
    bytes.truncate(bytes.size() / 2);
    ASSERT_TRUE(testsupport::writeAll(junk, bytes));
    TOrderImageFile cut(QStringLiteral("junk"), junk);
    QImage bmp;
    try {
        cut.LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
        FAIL();
    } catch (const EImgNotSupported& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TOrderImageFile.LoadFromFile failed"));
        EXPECT_TRUE(e.InnerException() != nullptr);
    }
    // The failure picks the "image not found" placeholder.
    OrderMainFrame main;
    // Loads once more to get a real exception and hands it on by reference, so its actual type
    // still decides the placeholder. If nothing were raised, the picture would still refer to
    // itself and the check below would fail.
    try {
        cut.LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
    } catch (const std::exception& e) {
        cut.onBitmapLoadError(&main, e);
    }
    EXPECT_EQ(cut.GetImageCacheRef(), &main.notFound);
}

// The size a picture learns from a JPEG's header while it reads its Exif
// block is the size the codec reads from the file; a header the codec
// refuses is refused by the picture too.
TEST(OrderImageFile, TheSizeReadWithTheExifBlockIsTheCodecs)
{
    using namespace lyingpictures;
    const QImage picture = quarters(64, 48);
    const QByteArray plain = jpegCoded(picture, false, false);
    ASSERT_FALSE(plain.isEmpty());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The cases carry no expected size: what the codec says about the same file decides whether a
    // size or a refusal is due.
    const Case cases[] = {
        { "one scan", plain },
        { "progressive", jpegCoded(picture, false, true) },
        { "arithmetic", jpegCoded(picture, true, false) },
        { "with an Exif block",
          TExifWriter::WriteSoftwareAndDate(plain, QStringLiteral("kiosk"), QDateTime(QDate(2024, 1, 2), QTime(3, 4))) },
        { "bytes before its first segment", jpegGapAfterStart(plain, 40) },
        { "announcing more than it holds", jpegAnnouncing(plain, 16000, 16000) },
        { "no scan", plain.left(plain.indexOf(QByteArray("\xFF\xDA", 2))) },
        { "cut inside its header", plain.left(40) },
        { "only its start", plain.left(2) },
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed before anything reads the path, so that the buffered bytes are on disk.
        f.close();
        // Starts out invalid and stays so when the codec refuses the file; that selects the branch
        // below.
        QSize codec;
        try {
            codec = TImageCodec::ReadImageSize(path);
        } catch (const Exception&) {
        }
        TOrderImageFile img(QStringLiteral("p"), path);
        // Asked for first, so that the size is learned during the reading of the Exif block, which
        // is the path under test.
        img.ExifData();
        if (codec.isValid())
            EXPECT_EQ(img.ImageSize(), QSizeF(codec));
        else
            EXPECT_THROW(img.ImageSize(), EImgNotSupported);
    }
}
