// Print files of pictures with effects: what a file holds for each kind of
// effect list (size, resolution, Exif, raw copies), files made before an
// edit are never sent, bad pictures fail alone, screen renderings through
// the bitmap cache, and kiosk prints from a decode of their own.
#include "OrderFakes.h"
#include "OrderHooksKept.h"
#include "PrintFidelityMeasure.h"
#include "UImageCodec.h"
#include "UImageTirageData.h"
#include "UOrderBitmapCache.h"
#include "UOrderImageFile.h"
#include "UOrderSend.h"
#include "UPrintFileBatch.h"
#include "UTirageProduct.h"
#include "ExifPhotos.h"
#include "ReceiptPrinter.h"
#include "UPrintService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace orderfakes;

namespace {

// A main frame with a real bitmap cache and a raw-copy rule set by the test.
class TransferMainFrame : public OrderMainFrame {
public:
    IOrderBitmapRef BitmapCache(TImageSource* imageParent, int bitmapWidthMax, int bitmapHeightMax,
                                TOrderBitmapMode bitmapMode) override
    {
        return cache.Access(imageParent, bitmapWidthMax, bitmapHeightMax, bitmapMode);
    }
    TImgRawMode ToTransferAsRowIfPossible(const QString&) override { return rawMode; }
    bool FilesToCrypt() override { return false; }

    TOrderBitmapCache cache { this };
    TImgRawMode rawMode = TImgRawMode::irm_noop;
};

const QDateTime kShot(QDate(2026, 7, 14), QTime(10, 30, 15));

// A 600 x 400 photo with a capture date in its Exif block (blue: tells
// photos apart).
QByteArray photoBytes(int blue = 90)
{
    QImage img(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, blue));
    return TExifWriter::WriteSoftwareAndDate(TImageCodec::EncodeJpeg(img, 90), QStringLiteral("Camera"), kShot);
}

// An order whose 10 x 15 cm print product (2 copies, 300 dpi) takes photo
// files; print files go to a transfer folder of the test.
class TransferEnv {
    // Declared first: the order's hooks are put back after the rest went.
    orderfakes::OrderHooksKept fHooksKept;

public:
    TransferEnv()
    {
        TPrintOrder::SetProductWorkflowsProvider([wf = workflows](IMainFrame*) { return wf; });
        TTemplateProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<TestTemplateProduct>(o); });
        TAlbumProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<TestAlbumProduct>(o); });
        order = std::make_unique<TPrintOrder>(&main);
        main.order = order.get();
        order->SetTempPath(dir.filePath(QStringLiteral("transfer")));
        order->SetPrintDateFormat(TPrintDateFormat::pdWithDate);
        product = order->TirageProductAdd(main.addTirage(1, 10, 15), 2);
    }
    ~TransferEnv()
    {
        order.reset();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeAll(path, bytes));
        return path;
    }
    // The print format of a new photo read from path.
    TImageTirageData* addPhoto(const QString& path)
    {
        auto* img = new TOrderImageFile(QStringLiteral("card\\") + QFileInfo(path).fileName(), path);
        TOrderImageBase* own = product->ImageUsedAdd(img);
        if (own != img)
            delete img;
        TImageTirageGroupData* group = order->ImagesSelectionneesTirageFind(own);
        EXPECT_NE(group, nullptr);
        return group ? group->LstFormats()[0] : nullptr;
    }
    QStringList transferFiles() const
    {
        return QDir(order->TempPath()).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    TransferMainFrame main;
    std::shared_ptr<TestWorkflows> workflows = std::make_shared<TestWorkflows>();
    std::unique_ptr<TPrintOrder> order;
    TTirageProduct* product = nullptr;
};

int dpiOf(const QImage& img)
{
    return int(std::lround(img.dotsPerMeterX() * 0.0254));
}

QByteArray effectsReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ImageWithEffectsTransfer, PrintFileContents)
{
    struct Case {
        const char* name;
        std::function<void(TImageEffects&)> edit;
        TImgRawMode rawAllowed;
        const char* namePattern;
        QSize size;       // the file's pixels
        int dpi;          // the resolution written, 0 when the file is the photo's own
        bool sameBytes;   // the file is the photo's file
        bool exifWritten; // the system's own Exif block
    };
    const Case cases[] = {
        { "a placement is rendered at the print's size, frame turned for the landscape photo",
          [](TImageEffects& e) { e.SetZoom(1.25f); }, TImgRawMode::irm_rawKeepFmt, "^2_\\d{9}\\.jpg$",
          QSize(1181, 1772), 300, false, true },
        { "colours only: the whole picture, turned like the frame, filters applied",
          [](TImageEffects& e) { e.SetSepia(true); }, TImgRawMode::irm_rawKeepFmt, "^2_\\d{9}\\.jpg$",
          QSize(400, 600), 102, false, true },
        { "red eyes only, raw copy allowed: the photo's own file for the lab to correct",
          [](TImageEffects& e) { e.SetRedEyes(true); }, TImgRawMode::irm_rawKeepFmt, "^YR_2_\\d{9}\\.jpg$",
          QSize(600, 400), 0, true, false },
        { "no effects, JPEG copies only: the full picture at quality 95",
          [](TImageEffects&) {}, TImgRawMode::irm_rawAsJpeg, "^2_\\d{9}\\.jpg$", QSize(600, 400), 0, false, true },
        { "no effects, no raw copy: the whole picture rendered",
          [](TImageEffects&) {}, TImgRawMode::irm_noop, "^2_\\d{9}\\.jpg$", QSize(400, 600), 102, false, true },
    };
    const QByteArray source = photoBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferEnv env;
        env.main.rawMode = c.rawAllowed;
        const QString photo = env.write(QStringLiteral("photo.jpg"), source);
        TImageTirageData* print = env.addPhoto(photo);
        ASSERT_NE(print, nullptr);
        c.edit(*print->Effects());

        const QString path = print->ImageTransfo(&env.main, false);
        EXPECT_EQ(print->FTPFilepath(), path);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.namePattern)).match(print->FTPFilename()).hasMatch())
            << print->FTPFilename().toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(env.order->TempPath()).absoluteFilePath());

        QImageReader reader(path);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_NEAR(back.width(), c.size.width(), 1);
        EXPECT_NEAR(back.height(), c.size.height(), 1);
        if (c.dpi > 0)
            EXPECT_NEAR(dpiOf(back), c.dpi, 1);
        const QByteArray bytes = effectsReadAll(path);
        EXPECT_EQ(bytes == source, c.sameBytes);
        TSimplifiedExifData exif;
        ASSERT_TRUE(exif.LoadFromGraphic(path));
        EXPECT_EQ(exif.DateTimeOriginal(), kShot);
        EXPECT_EQ(bytes.contains(TOrderImageBase::ExifSoftwareName().toLatin1()), c.exifWritten);
        EXPECT_EQ(env.transferFiles(), QStringList { QFileInfo(path).fileName() });
    }
}

TEST(ImageWithEffectsTransfer, NoExifWithoutPrintedDates)
{
    TransferEnv env;
    env.order->SetPrintDateFormat(TPrintDateFormat::pdWithout);
    TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo.jpg"), photoBytes()));
    print->Effects()->SetZoom(1.5f);
    const QString path = print->ImageTransfo(&env.main, false);
    TSimplifiedExifData exif;
    EXPECT_FALSE(exif.LoadFromGraphic(path) && exif.DateTimeOriginal().isValid());
    EXPECT_EQ(QImageReader(path).size(), QSize(1181, 1772));
}

TEST(ImageWithEffectsTransfer, AFileIsKeptUntilThePictureChanges)
{
    TransferEnv env;
    TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo.jpg"), photoBytes()));
    print->Effects()->SetZoom(1.25f);

    const QString first = print->ImageTransfo(&env.main, false);
    // Mark the file: a second send of the unchanged picture takes it as it is.
    ASSERT_TRUE(testsupport::writeAll(first, QByteArrayLiteral("already sent")));
    EXPECT_EQ(print->ImageTransfo(&env.main, false), first);
    EXPECT_EQ(effectsReadAll(first), QByteArrayLiteral("already sent"));

    struct Step {
        const char* name;
        std::function<void()> change;
        const char* namePrefix;
    };
    const Step steps[] = {
        { "an effect edited after the render", [&] { print->Effects()->SetSepia(true); }, "2_" },
        { "an edit undone", [&] { print->Effects()->Undo(); }, "2_" },
        { "the effect list replaced", [&] {
              auto fresh = std::make_unique<TImageEffects>();
              fresh->SetAngle(5);
              print->SetEffects(std::move(fresh));
          }, "2_" },
        { "the quantity in the name changed", [&] { print->SetQuantity(5); }, "5_" },
        { "red-eye correction asked for", [&] { print->Effects()->SetRedEyes(true); }, "YR_5_" },
    };
    QString previous = first;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        const QString next = print->ImageTransfo(&env.main, false);
        EXPECT_NE(next, previous);
        EXPECT_FALSE(QFileInfo::exists(previous));
        EXPECT_TRUE(print->FTPFilename().startsWith(QLatin1String(s.namePrefix))) << print->FTPFilename().toStdString();
        EXPECT_FALSE(QImageReader(next).read().isNull());
        EXPECT_EQ(env.transferFiles(), QStringList { QFileInfo(next).fileName() });
        previous = next;
    }

    // A file that disappeared is made again under the same name.
    QFile::remove(previous);
    EXPECT_EQ(print->ImageTransfo(&env.main, false), previous);
    EXPECT_TRUE(QFileInfo::exists(previous));
    print->ImageTransfoReset();
    EXPECT_FALSE(QFileInfo::exists(previous));
    EXPECT_THROW(print->FTPFilepath(), Exception);
}

TEST(ImageWithEffectsTransfer, ABadPictureFailsAloneAndLeavesNoFile)
{
    const QByteArray good = photoBytes();
    QByteArray corrupt = good;
    for (int i = corrupt.size() / 3; i < corrupt.size() / 3 + 600; ++i)
        corrupt[i] = char(i * 13);
    struct Case {
        const char* name;
        QByteArray bytes; // empty: the oversized fixture
        bool tooBig;
    };
    const Case cases[] = {
        { "truncated JPEG", good.left(good.size() / 2), false },
        { "damaged JPEG", corrupt, false },
        { "not a picture", QByteArrayLiteral("these are no pixels"), false },
        { "too big to decode", QByteArray(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferEnv env;
        const QString badPath = c.bytes.isEmpty() ? testsupport::dataPath(QStringLiteral("huge.png"))
                                                  : env.write(QStringLiteral("bad.jpg"), c.bytes);
        TImageTirageData* bad = env.addPhoto(badPath);
        TImageTirageData* sound = env.addPhoto(env.write(QStringLiteral("sound.jpg"), good));
        bad->Effects()->SetZoom(1.25f);
        sound->Effects()->SetZoom(1.25f);
        try {
            bad->ImageTransfo(&env.main, false);
            ADD_FAILURE() << "a bad picture gave a print file";
        } catch (const EUser& e) {
            EXPECT_TRUE(c.tooBig) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QStringLiteral("The output resolution required by at least one of your selected "
                                                  "print products is too high for your device"));
            EXPECT_THROW(std::rethrow_exception(e.InnerException()), EImgTooBig);
        } catch (const Exception& e) {
            EXPECT_FALSE(c.tooBig) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // The rest of the order goes on.
        const QString ok = sound->ImageTransfo(&env.main, false);
        EXPECT_EQ(QImageReader(ok).size(), QSize(1181, 1772));
        EXPECT_EQ(env.transferFiles(), QStringList { QFileInfo(ok).fileName() });
    }
}

TEST(ImageWithEffectsTransfer, AFramedPrintKeepsTheFineTextureOfItsPhoto)
{
    // A zone plate (rings up to the finest a picture holds) framed on a 10 x
    // 15 print at 300 dpi, cropped from 4:3 and reduced by 1.7: the order's
    // print file against the photo resampled at full resolution straight to
    // the print's pixels. A reduced photo drawn again into its frame blurs
    // and shifts the finest rings it keeps (SSIM 0.90 then).
    TransferEnv env;
    const QImage plate = printfidelity::zonePlate(3000, 2250);
    const QString photo = env.write(QStringLiteral("plate.jpg"), TImageCodec::EncodeJpeg(plate, 95));
    TImageTirageData* print = env.addPhoto(photo);
    ASSERT_NE(print, nullptr);
    const QString path = print->ImageTransfo(&env.main, true);
    const QImage file = TImageCodec::LoadFromFile(path);
    ASSERT_EQ(file.size(), QSize(1181, 1772));
    const printfidelity::Fidelity f
        = printfidelity::fidelity(file, printfidelity::referencePrint(TImageCodec::LoadFromFile(photo), file.size()));
    EXPECT_GE(f.ssim, 0.985) << "PSNR " << f.psnr << " dB";
}

TEST(ImageWithEffectsTransfer, ScreenRenderingsComeThroughTheCache)
{
    TransferEnv env;
    TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo.jpg"), photoBytes()));
    print->Effects()->SetZoom(1.25f);
    print->Effects()->SetBlackAndWhite(true);
    struct Case {
        const char* name;
        TOrderBitmapMode mode;
        QSize expected;
    };
    const Case cases[] = {
        { "framed, frame turned for the photo", TOrderBitmapMode::obm_sizeMax, QSize(200, 300) },
        { "framed, never turned", TOrderBitmapMode::obm_sizeMaxNoRotate, QSize(300, 200) },
        // The frame (200 x 300) needs the photo at 0.75, times the zoom.
        { "whole picture at the size worth loading, filters applied", TOrderBitmapMode::obm_sizeMaxNoRender,
          QSize(562, 375) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOrderBitmapRef bmp = env.main.cache.Access(print, 300, 300, c.mode);
        ASSERT_TRUE(bmp->IsBitmapLoaded(nullptr, nullptr, true));
        const QImage img = bmp->BitmapSurface();
        EXPECT_NEAR(img.width(), c.expected.width(), 1);
        EXPECT_NEAR(img.height(), c.expected.height(), 1);
        const QRgb mid = img.pixel(img.width() / 2, img.height() / 2);
        EXPECT_EQ(qRed(mid), qGreen(mid));
        EXPECT_EQ(qGreen(mid), qBlue(mid));
    }
}

namespace {

// Worst and mean difference of a channel between two pictures of one size.
std::pair<int, double> pictureDifference(const QImage& made, const QImage& expected)
{
    const QImage a = made.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({ qAbs(qRed(pa[x]) - qRed(pb[x])), qAbs(qGreen(pa[x]) - qGreen(pb[x])),
                                     qAbs(qBlue(pa[x]) - qBlue(pb[x])) });
            worst = std::max(worst, d);
            sum += d;
        }
    }
    return { worst, double(sum) / std::max(1.0, double(a.width()) * a.height()) };
}

} // namespace

// A kiosk print's picture is rendered from a decode of the photo of its
// own: the same picture as the rendering through the bitmap cache (crop,
// turn, rotation, filters, size), and the cache holds nothing more after it.
TEST(ImageWithEffectsTransfer, AKioskPrintIsTheCachedRenderingFromADecodeOfItsOwn)
{
    struct Case {
        const char* name;
        std::function<void(TImageTirageData*)> edit;
        QSize box;
    };
    const Case cases[] = {
        { "as taken", [](TImageTirageData*) { }, QSize(400, 600) },
        { "zoomed, moved and the frame turned",
          [](TImageTirageData* print) {
              TImageEffects* fx = print->Effects();
              fx->GroupOpStart();
              fx->SetRotateFrame(!fx->RotateFrame());
              fx->ZoomMultiply(1.6f);
              fx->SetOffset(QPointF(14, -9));
              fx->framingCorrect(print->ImageSource()->ImageSize(), QSizeF(100, 150), print->ImageRotateIfBetter(),
                                 false);
              fx->GroupOpEnd();
          },
          QSize(400, 600) },
        { "turned 30 degrees, sepia",
          [](TImageTirageData* print) {
              print->Effects()->SetAngle(30);
              print->Effects()->SetSepia(true);
          },
          QSize(600, 400) },
        { "black and white, zoomed, a box larger than the photo",
          [](TImageTirageData* print) {
              print->Effects()->SetZoom(1.25f);
              print->Effects()->SetBlackAndWhite(true);
          },
          QSize(1181, 1772) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferEnv env;
        TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo.jpg"), photoBytes()));
        ASSERT_NE(print, nullptr);
        c.edit(print);
        ASSERT_EQ(env.main.cache.ItemCountActual(), 0);

        QImage own;
        print->PrintBitmapBuild(&env.main, c.box.width(), c.box.height(), TOrderBitmapMode::obm_sizeMax, own);
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(env.main.cache.ItemCountActual(), 0) << "nothing of the print stays in the cache";
        EXPECT_EQ(env.main.cache.CacheSizeActual(), 0);

        QImage cached;
        print->onAsyncBitmapBuild(&env.main, c.box.width(), c.box.height(), TOrderBitmapMode::obm_sizeMax, cached);
        EXPECT_GT(env.main.cache.CacheSizeActual(), 0) << "the screens' rendering comes through the cache";
        ASSERT_EQ(own.size(), cached.size());
        EXPECT_EQ(own.convertToFormat(QImage::Format_RGB32), cached.convertToFormat(QImage::Format_RGB32))
            << "the same picture";
    }
}

// The kiosk printer's job, made as the send makes it, through the print
// service to the kiosk's queue: the picture printed is the screens'
// rendering of the print at the printed size, and the window's bitmap cache
// holds no more after the job than before it.
TEST(ImageWithEffectsTransfer, AKioskPrintJobLeavesNothingInTheCache)
{
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(service.ok()) << service.error().toStdString();
    service.clear();
    TransferEnv env;
    Tirage2* kiosk = env.main.addTirage(7, 10, 15);
    kiosk->setImprimanteBorneId(9);
    kiosk->setImprimanteBorneNomWindows(QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter));
    env.product = env.order->TirageProductAdd(kiosk, 1);
    TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("K.jpg"), photoBytes()));
    ASSERT_NE(print, nullptr);
    print->Effects()->SetZoom(1.3f);
    print->Effects()->SetSepia(true);
    const QString saveDir = env.dir.filePath(QStringLiteral("direct"));
    ASSERT_TRUE(QDir().mkpath(saveDir));

    // A screen showed the photo before: that stays as it was.
    IOrderBitmapRef shown = env.main.cache.Access(print, 300, 300, TOrderBitmapMode::obm_sizeMax);
    ASSERT_TRUE(shown->IsBitmapLoaded(nullptr, nullptr, true));
    const qint32 items = env.main.cache.ItemCountActual();
    const qint64 bytes = env.main.cache.CacheSizeActual();

    const std::vector<TDirectPrintJob> jobs = env.order->DirectPrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    const TPrintJobOutcome outcome = TPrintService::Print(env.order->SendDirectPrint(jobs[0], saveDir));
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
    EXPECT_TRUE(service.waitForKioskPrints(1)) << "the job came out";
    EXPECT_EQ(env.main.cache.ItemCountActual(), items);
    EXPECT_EQ(env.main.cache.CacheSizeActual(), bytes);
    EXPECT_TRUE(shown->IsBitmapLoaded(nullptr, nullptr, false)) << "the screen's picture is kept";

    // The picture printed (kept as a JPEG copy) against the rendering
    // through the cache at the same size.
    const QImage printed(QDir(saveDir).filePath(QStringLiteral("K.jpg")));
    ASSERT_FALSE(printed.isNull());
    QImage cached;
    print->onAsyncBitmapBuild(&env.main, printed.width(), printed.height(), TOrderBitmapMode::obm_sizeMax, cached);
    ASSERT_EQ(printed.size(), cached.size());
    const auto [worst, mean] = pictureDifference(printed, cached);
    // The JPEG copy's rounding only: a shifted crop or another filter
    // differs by tens.
    EXPECT_LE(worst, 24);
    EXPECT_LT(mean, 2.0);
}

TEST(ImageWithEffectsTransfer, EffectsAreStoredWithThePrintFormat)
{
    TransferEnv env;
    TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo.jpg"), photoBytes()));
    print->Effects()->SetAngle(30);
    print->Effects()->SetSepia(true);
    TXMLSerializer writer;
    TImageEffects::XmlClassesRegister(writer);
    writer.ClassRegister(TImageTirageData::StaticClassInfo(), QStringLiteral("ImagePrintData"));
    writer.SaveObject(print);
    const QByteArray bytes = writer.SaveToBytes();
    const QString xml = QString::fromUtf8(bytes);
    const qsizetype effects = xml.indexOf(QStringLiteral("<ImagePrintData.Effects"));
    EXPECT_GE(effects, 0) << xml.toStdString();
    EXPECT_LT(effects, xml.indexOf(QStringLiteral("<ImagePrintData.Channel"))) << xml.toStdString();
    EXPECT_EQ(xml.count(QStringLiteral("<ImageEffectOpItem ")), 2) << xml.toStdString();

    TXMLSerializer reader;
    TImageEffects::XmlClassesRegister(reader);
    reader.ClassRegister(TImageTirageData::StaticClassInfo(), QStringLiteral("ImagePrintData"));
    reader.LoadFromBytes(bytes);
    auto back = reader.LoadObjectAs<TImageTirageData>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Effects()->Operations(), print->Effects()->Operations());
}

namespace {

// A photo file that records what its print files decode of it; with
// `whole` it decodes the whole picture for them, as before parts existed.
class PartRecordingPhoto : public TOrderImageFile {
public:
    PartRecordingPhoto(const QString& id, const QString& path, bool whole) : TOrderImageFile(id, path), fWhole(whole) { }
    void LoadBitmapPart(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, const TImageCodec::TPartOf& partOf,
                        QRect& decoded) override
    {
        if (fWhole)
            TOrderImageBase::LoadBitmapPart(bmp, bitmapWidthMax, bitmapHeightMax, partOf, decoded);
        else
            TOrderImageFile::LoadBitmapPart(bmp, bitmapWidthMax, bitmapHeightMax, partOf, decoded);
        lastDecoded = decoded;
        lastSize = bmp.size();
    }

    bool fWhole;
    QRect lastDecoded;
    QSize lastSize;
};

} // namespace

TEST(ImageWithEffectsTransfer, APrintFileDecodesOnlyThePartItShowsAndIsTheSameFile)
{
    const QByteArray source = photoBytes();
    QByteArray files[2];
    QRect decoded[2];
    QSize loaded[2];
    for (int whole = 0; whole < 2; ++whole) {
        SCOPED_TRACE(whole ? "whole photo decoded" : "part decoded");
        TransferEnv env;
        const QString path = env.write(QStringLiteral("photo.jpg"), source);
        auto* photo = new PartRecordingPhoto(QStringLiteral("card\\photo.jpg"), path, whole == 1);
        ASSERT_EQ(env.product->ImageUsedAdd(photo), photo);
        TImageTirageGroupData* group = env.order->ImagesSelectionneesTirageFind(photo);
        ASSERT_NE(group, nullptr);
        TImageTirageData* print = group->LstFormats()[0];
        print->Effects()->SetZoom(2.0f);
        print->Effects()->SetSepia(true);
        files[whole] = effectsReadAll(print->ImageTransfo(&env.main, false));
        decoded[whole] = photo->lastDecoded;
        loaded[whole] = photo->lastSize;
    }
    ASSERT_FALSE(files[0].isEmpty());
    EXPECT_EQ(loaded[0], QSize(600, 400));
    EXPECT_EQ(loaded[1], loaded[0]);
    // Zoomed twice: about the middle half of the photo each way.
    EXPECT_LT(decoded[0].width(), 400);
    EXPECT_LT(decoded[0].height(), 300);
    EXPECT_EQ(decoded[1], QRect(QPoint(0, 0), loaded[1]));
    EXPECT_TRUE(files[0] == files[1]) << "the print files differ";
}


TEST(ImageWithEffectsTransfer, AnOrdersPrintFilesMadeSeveralAtOnceAreThoseMadeOneAfterTheOther)
{
    // Each run of the order, its prints one after the other (one thread)
    // and several at once: the steps the send tells, the files in order
    // with their bytes, and the failure when there is one.
    struct Run {
        QStringList steps;
        QStringList names;
        std::vector<QByteArray> bytes;
        QString error;
    };
    const std::function<void(TImageEffects&)> edits[] = {
        [](TImageEffects& e) { e.SetZoom(1.25f); },
        [](TImageEffects& e) { e.SetSepia(true); },
        [](TImageEffects& e) { e.SetRedEyes(true); },
        [](TImageEffects&) {},
        [](TImageEffects& e) {
            e.SetAngle(7);
            e.SetBlackAndWhite(true);
        },
    };
    struct Case {
        const char* name;
        int badPhoto; // -1: none
    };
    // The damaged photo is placed (zoomed): it is decoded, not copied.
    const Case cases[] = { { "every photo sound", -1 }, { "the sixth photo damaged", 5 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferEnv env;
        env.main.rawMode = TImgRawMode::irm_rawKeepFmt;
        std::vector<TImageTirageData*> prints;
        for (int i = 0; i < 10; ++i) {
            QByteArray bytes = photoBytes(20 * i);
            if (i == c.badPhoto)
                bytes = bytes.left(bytes.size() / 2);
            TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("photo%1.jpg").arg(i), bytes));
            ASSERT_NE(print, nullptr);
            edits[size_t(i) % std::size(edits)](*print->Effects());
            prints.push_back(print);
        }
        auto runOrder = [&](int threads) {
            Run run;
            TPrintFileBatch::TPrintFileSteps steps;
            steps.groupReached = [&](TImageTirageGroupData& g) { run.steps << QStringLiteral("photo ") + g.ImageLabel(); };
            steps.make = [&](TImageTirageData& f) { return f.ImageTransfo(&env.main, false); };
            steps.fileMade = [&](const QString&, int done) { run.steps << QStringLiteral("made %1").arg(done); };
            QStringList files;
            try {
                files = TPrintFileBatch::OrderPrintFiles(&env.main, *env.order, false, steps, threads);
            } catch (const Exception& e) {
                run.error = e.Message();
            }
            for (const QString& f : files) {
                run.names << QFileInfo(f).fileName();
                run.bytes.push_back(effectsReadAll(f));
            }
            for (TImageTirageData* p : prints)
                p->ImageTransfoReset();
            return run;
        };
        const Run one = runOrder(1);
        const Run several = runOrder(4);
        EXPECT_EQ(several.steps, one.steps);
        EXPECT_EQ(several.error, one.error);
        ASSERT_EQ(several.bytes.size(), one.bytes.size());
        // A failed order hands no list over; the progress told the prints
        // made before the damaged one.
        EXPECT_EQ(int(one.bytes.size()), c.badPhoto < 0 ? 10 : 0);
        const int made = c.badPhoto < 0 ? 10 : c.badPhoto;
        EXPECT_TRUE(one.steps.contains(QStringLiteral("made %1").arg(made))) << one.steps.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(one.steps.contains(QStringLiteral("made %1").arg(made + 1)));
        for (size_t i = 0; i < one.bytes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(one.bytes[i].isEmpty());
            EXPECT_TRUE(several.bytes[i] == one.bytes[i]) << "the print files differ";
        }
        // The names, chosen before any file is written, are distinct and
        // follow the order of the prints (their time digits).
        const QRegularExpression time(QStringLiteral("_(\\d{9})\\."));
        for (const Run* r : { &one, &several }) {
            EXPECT_EQ(QSet<QString>(r->names.begin(), r->names.end()).size(), r->names.size())
                << r->names.join(QLatin1Char(' ')).toStdString();
            for (int i = 1; i < r->names.size(); ++i)
                EXPECT_LE(time.match(r->names[i - 1]).captured(1), time.match(r->names[i]).captured(1))
                    << r->names.join(QLatin1Char(' ')).toStdString();
        }
        if (c.badPhoto >= 0)
            EXPECT_FALSE(one.error.isEmpty());
        else
            EXPECT_TRUE(one.error.isEmpty()) << one.error.toStdString();
    }
}


// A phone stores a photo taken in portrait turned, with its orientation in
// Exif. For every orientation (1 to 8), the print file of a crop that the
// customer turned, zoomed and moved sideways is that of the same photo
// stored upright with the same crop, pixel for pixel (within the codec's
// rounding).
TEST(ImageWithEffectsTransfer, EveryExifOrientationWithAMovedCropPrintsAsTheUprightPhoto)
{
    struct Crop {
        const char* name;
        float zoom;
        QPointF offset;
    } crops[] = { { "zoomed in and moved sideways", 1.6f, QPointF(14, -9) },
                  { "moved the other way", 1.25f, QPointF(-12, 6) } };
    // The photo as the customer sees it: 1200 x 1600, stored 1600 x 1200
    // when turned a quarter.
    const QImage upright = testsupport::wavingPhoto(1200, 1600);
    const auto crop = [](TImageTirageData* print, const Crop& c) {
        TImageEffects* fx = print->Effects();
        fx->GroupOpStart();
        fx->SetRotateFrame(!fx->RotateFrame());
        fx->ZoomMultiply(c.zoom);
        fx->SetOffset(c.offset);
        fx->framingCorrect(print->ImageSource()->ImageSize(), QSizeF(100, 150), print->ImageRotateIfBetter(), false);
        fx->GroupOpEnd();
    };
    for (const Crop& c : crops) {
        SCOPED_TRACE(c.name);
        TransferEnv env;
        TImageTirageData* reference
            = env.addPhoto(env.write(QStringLiteral("upright.jpg"), TImageCodec::EncodeJpeg(upright, 97)));
        ASSERT_NE(reference, nullptr);
        crop(reference, c);
        const QImage expected = QImage(reference->ImageTransfo(&env.main, false)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(expected.size(), QSize(1181, 1772)) << "10 x 15 cm at 300 dpi";
        for (const testsupport::ExifOrientation& o : testsupport::kExifOrientations) {
            SCOPED_TRACE(o.tag);
            const QImage unmirrored = o.mirrored ? upright.mirrored(true, false) : upright;
            const QImage stored = unmirrored.transformed(QTransform().rotate(-90.0 * o.quarterTurns));
            TImageTirageData* print = env.addPhoto(env.write(QStringLiteral("o%1.jpg").arg(o.tag),
                                                             testsupport::withExifOrientation(TImageCodec::EncodeJpeg(stored, 97), o.tag)));
            ASSERT_NE(print, nullptr);
            ASSERT_EQ(print->ImageSource()->ImageSize(), QSizeF(1200, 1600));
            crop(print, c);
            ASSERT_EQ(print->Effects()->Operations(), reference->Effects()->Operations());
            QImage made;
            try {
                made = QImage(print->ImageTransfo(&env.main, false)).convertToFormat(QImage::Format_RGB32);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            ASSERT_EQ(made.size(), expected.size());
            int worst = 0;
            qint64 sum = 0;
            for (int y = 0; y < made.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(made.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < made.width(); ++x) {
                    const int d = std::max({ qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                             qAbs(qBlue(a[x]) - qBlue(b[x])) });
                    worst = std::max(worst, d);
                    sum += d;
                }
            }
            const double mean = double(sum) / (double(made.width()) * made.height());
            // The codec's rounding on two differently stored files: a few
            // levels (8 at most, 1.6 on average); a crop off by a few pixels
            // differs by tens.
            EXPECT_LE(worst, 16) << "largest difference of a channel";
            EXPECT_LT(mean, 2.5) << "mean difference";
        }
    }
}
