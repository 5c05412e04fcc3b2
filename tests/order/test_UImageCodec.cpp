// Picture codec: round trips, reduced decoding and bad input.
#include "UAppExceptions.h"
#include "LogCapture.h"
#include "UBoundedFile.h"
#include "UImageCodec.h"
#include "UThreadCancel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QBuffer>
#include <random>
#include <sys/resource.h>

namespace {

QImage codecPattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

// Loading must fail with an exception of type E whose message holds `part`.
template <typename E>
void expectLoadError(const QString& path, const char* part)
{
    try {
        TImageCodec::LoadFromFile(path);
        ADD_FAILURE() << "no exception for " << path.toStdString();
    } catch (const E& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(part))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception " << e.what();
    }
}

// The running task has been asked to stop.
struct CodecStopAsked : ICancelSource {
    bool IsCancelRequested() const override { return true; }
};

} // namespace

TEST(TImageCodec, JpegRoundTripKeepsSizeAndResolution)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.jpg"));
    TImageCodec::SaveToFile(codecPattern(640, 480), path, 92, 300);

    QImageReader reader(path);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(640, 480));
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 300, 0.5);
    EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 300, 0.5);

    const QImage loaded = TImageCodec::LoadFromFile(path);
    EXPECT_EQ(loaded.format(), QImage::Format_RGB32);
    EXPECT_EQ(loaded.size(), QSize(640, 480));
    EXPECT_EQ(qAlpha(loaded.pixel(10, 10)), 255);
    EXPECT_NEAR(qRed(loaded.pixel(320, 240)), 127, 4);
    EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(640, 480));
}

TEST(TImageCodec, ReducedDecodeFitsTheBox)
{
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
    const QString png = dir.filePath(QStringLiteral("a.png"));
    TImageCodec::SaveToFile(codecPattern(800, 600), jpg, 90);
    TImageCodec::SaveToFile(codecPattern(800, 600), png, 0);
    struct Case {
        const char* name;
        QString path;
        int maxW, maxH;
        QSize expected;
    };
    const Case cases[] = {
        { "jpeg into a square box", jpg, 200, 200, QSize(200, 150) },
        { "jpeg, box larger than the picture", jpg, 2000, 2000, QSize(800, 600) },
        { "jpeg, odd reduction", jpg, 333, 1000, QSize(333, 249) },
        { "png into a square box", png, 200, 200, QSize(200, 150) },
        { "png, no box", png, 0, 0, QSize(800, 600) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = TImageCodec::LoadFromFile(c.path, c.maxW, c.maxH);
        EXPECT_EQ(img.size(), c.expected);
        EXPECT_EQ(img.format(), QImage::Format_RGB32);
    }
}

TEST(TImageCodec, TransparentPngStaysStraightArgb)
{
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(qRgba(200, 100, 50, 128));
    const QString path = dir.filePath(QStringLiteral("t.png"));
    TImageCodec::SaveToFile(img, path, 0);
    const QImage back = TImageCodec::LoadFromFile(path);
    EXPECT_EQ(back.format(), QImage::Format_ARGB32);
    EXPECT_EQ(back.pixel(1, 1), qRgba(200, 100, 50, 128));
}

TEST(TImageCodec, BadInput)
{
    QTemporaryDir dir;
    const QByteArray jpeg = TImageCodec::EncodeJpeg(codecPattern(320, 240), 90);

    const QString truncated = dir.filePath(QStringLiteral("truncated.jpg"));
    ASSERT_TRUE(testsupport::writeAll(truncated, jpeg.left(jpeg.size() / 2)));
    expectLoadError<Exception>(truncated, "truncated or damaged JPEG");

    const QString headerOnly = dir.filePath(QStringLiteral("header.jpg"));
    ASSERT_TRUE(testsupport::writeAll(headerOnly, jpeg.left(300)));
    expectLoadError<Exception>(headerOnly, "JPEG");

    QByteArray garbage = jpeg;
    for (int i = 700; i < 1500; ++i)
        garbage[i] = char(i * 7);
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.jpg"));
    ASSERT_TRUE(testsupport::writeAll(corrupt, garbage));
    expectLoadError<Exception>(corrupt, "JPEG");

    const QString unknown = dir.filePath(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(testsupport::writeAll(unknown, "this is no picture at all"));
    expectLoadError<Exception>(unknown, "unknown or unreadable picture format");

    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    ASSERT_TRUE(testsupport::writeAll(empty, QByteArray()));
    expectLoadError<Exception>(empty, "empty file");

    expectLoadError<Exception>(dir.filePath(QStringLiteral("missing.jpg")), "cannot open the file");
}

TEST(TImageCodec, PicturesBeyondTheLimitAreTooBig)
{
    // A JPEG whose frame header announces 30000 x 30000 pixels.
    QByteArray jpeg = TImageCodec::EncodeJpeg(codecPattern(16, 16), 90);
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = char(30000 >> 8);
    jpeg[sof + 6] = char(30000 & 0xFF);
    jpeg[sof + 7] = char(30000 >> 8);
    jpeg[sof + 8] = char(30000 & 0xFF);
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(testsupport::writeAll(huge, jpeg));
    expectLoadError<EImgTooBig>(huge, "picture too big (30000x30000)");

    expectLoadError<EImgTooBig>(testsupport::dataPath(QStringLiteral("huge.png")), "picture too big (40000x40000)");
    EXPECT_EQ(QImageReader::allocationLimit(), TImageCodec::AllocationLimitMb);
}

// Peak resident memory of the process so far, in MiB.
static long codecPeakRssMib()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

TEST(TImageCodec, PictureBombsAreRefusedBeforeTheDecoderAllocates)
{
    // A few hundred bytes announcing a picture of gigabytes: refused as too
    // big (the "file too big" placeholder), whatever size is asked for,
    // before the decoder takes the memory.
    QByteArray baseline = TImageCodec::EncodeJpeg(codecPattern(16, 16), 90);
    const int sof = baseline.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int k : { 5, 7 }) {
        baseline[sof + k] = char(65000 >> 8);
        baseline[sof + k + 1] = char(65000 & 0xFF);
    }
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(testsupport::writeAll(wide, baseline));
    const QString bomb = testsupport::dataPath(QStringLiteral("bomb-progressive.jpg"));
    ASSERT_LT(QFileInfo(bomb).size(), 1024);
    struct Case {
        const char* name;
        QString path;
        QSize box;
        const char* message;
    } cases[] = {
        { "progressive, thumbnail (the decoder's work memory)", bomb, QSize(160, 160), "picture too big (16000x16000)" },
        { "progressive, screen size", bomb, QSize(1920, 1080), "picture too big (16000x16000)" },
        { "progressive, whole picture", bomb, QSize(0, 0), "picture too big (16000x16000)" },
        { "baseline beyond any picture, thumbnail", wide, QSize(160, 160), "picture too big (65000x65000)" },
    };
    const long before = codecPeakRssMib();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TImageCodec::LoadFromFile(c.path, c.box.width(), c.box.height());
            ADD_FAILURE() << "decoded";
        } catch (const EImgTooBig& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not refused as too big: " << e.what();
        }
    }
    EXPECT_LT(codecPeakRssMib() - before, 100);

    // A real progressive picture still decodes at any size.
    QImage photo = codecPattern(1200, 900);
    const QString progressive = dir.filePath(QStringLiteral("progressive.jpg"));
    QImageWriter writer(progressive, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(photo));
    EXPECT_EQ(TImageCodec::LoadFromFile(progressive, 160, 160).size(), QSize(160, 120));
    EXPECT_EQ(TImageCodec::LoadFromFile(progressive).size(), QSize(1200, 900));
}

TEST(TImageCodec, LargeFilesAreReadInPiecesOrRefused)
{
    // A sparse file takes no disk: 300 MB of zeros after a PNG signature
    // (no picture in it), and one just beyond the largest picture file.
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.png"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n", 8);
        ASSERT_TRUE(f.resize(300ll << 20));
    }
    const long before = codecPeakRssMib();
    EXPECT_THROW(TImageCodec::LoadFromFile(large, 160, 160), Exception);
    EXPECT_THROW(TImageCodec::ReadImageSize(large), Exception);
    EXPECT_LT(codecPeakRssMib() - before, 64);

    const QString beyond = dir.filePath(QStringLiteral("beyond.png"));
    {
        QFile f(beyond);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TBoundedFile::MaxPictureFileBytes + 1));
    }
    expectLoadError<EImgTooBig>(beyond, "file too big");
}

// A read that ends because its task is to stop (the picture left the screen
// or the order while its thumbnail was being made) is a cancellation, in
// every reading: nothing blames the picture for it. The same file reads
// whole once the task goes on.
TEST(TImageCodec, AReadStoppedByItsTaskIsACancellationNotABadPicture)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("p.jpg"));
    TImageCodec::SaveToFile(codecPattern(64, 48), jpeg, 90);
    const QString png = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(codecPattern(64, 48).save(png));
    for (const QString& path : { jpeg, png }) {
        SCOPED_TRACE(path.toStdString());
        {
            CodecStopAsked stop;
            ThreadCancel::Scope scope(&stop);
            EXPECT_THROW(TImageCodec::ReadImageSize(path), ECancel);
            EXPECT_THROW(TImageCodec::LoadFromFile(path), ECancel);
            EXPECT_THROW(TImageCodec::LoadFromFile(path, 16, 16), ECancel);
        }
        EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(64, 48));
        EXPECT_EQ(TImageCodec::LoadFromFile(path, 16, 16).width(), 16);
    }
}

TEST(TImageCodec, WriteFailuresAreReported)
{
    QTemporaryDir dir;
    EXPECT_THROW(TImageCodec::SaveToFile(codecPattern(8, 8), dir.filePath(QStringLiteral("no/such/dir/a.jpg")), 90),
                 Exception);
    EXPECT_THROW(TImageCodec::SaveToFile(codecPattern(8, 8), dir.filePath(QStringLiteral("a.tiff")), 90), Exception);
    EXPECT_THROW(TImageCodec::SaveToFile(QImage(), dir.filePath(QStringLiteral("a.jpg")), 90), Exception);
}

TEST(TImageCodec, DamagedFilesNeverCrash)
{
    // Deterministic mutations of small JPEG and PNG files: every load either
    // gives a picture or raises; the sanitizers catch anything else.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.jpg"));
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        codecPattern(48, 32).save(&b, "png");
    }
    const QByteArray sources[] = { TImageCodec::EncodeJpeg(codecPattern(48, 32), 80), png };
    std::mt19937 rng(2024);
    int loaded = 0, refused = 0;
    for (const QByteArray& original : sources) {
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes = original;
            const int edits = 1 + int(rng() % 8);
            for (int k = 0; k < edits; ++k) {
                const int pos = int(rng() % uint32_t(bytes.size()));
                switch (rng() % 3) {
                case 0: bytes[pos] = char(rng()); break;
                case 1: bytes.truncate(std::max(1, pos)); break;
                default: bytes.insert(pos, char(rng())); break;
                }
            }
            ASSERT_TRUE(testsupport::writeAll(path, bytes));
            try {
                const QImage img = TImageCodec::LoadFromFile(path, 64, 64);
                EXPECT_FALSE(img.isNull());
                ++loaded;
            } catch (const Exception&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(loaded + refused, 600);
}

TEST(TImageCodec, CameraSizedFilesStreamThroughTheCodec)
{
    // A picture whose JPEG spans several reads and writes of the codec's
    // pieces and whose surface takes a large buffer: the file written equals
    // the bytes encoded in memory, it reads back as the picture, and the
    // same file cut after its first pieces is refused.
    QImage img(2400, 1800, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng() % 9);
            line[x] = qRgb(x * 200 / img.width() + n, y * 200 / img.height() + n, 100 + n);
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    TImageCodec::SaveToFile(img, path, 95, 300);
    const QByteArray bytes = testsupport::readAll(path);
    ASSERT_GT(bytes.size(), 3 * 256 * 1024);
    EXPECT_EQ(bytes, TImageCodec::EncodeJpeg(img, 95, 300));

    const QImage back = TImageCodec::LoadFromFile(path);
    ASSERT_EQ(back.size(), img.size());
    qint64 total = 0;
    int worst = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(back.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            for (int d : { qRed(a[x]) - qRed(b[x]), qGreen(a[x]) - qGreen(b[x]), qBlue(a[x]) - qBlue(b[x]) }) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    }
    EXPECT_LT(double(total) / (3.0 * img.width() * img.height()), 4.0);
    EXPECT_LE(worst, 40);

    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(testsupport::writeAll(cut, bytes.left(600 * 1024)));
    expectLoadError<Exception>(cut, "truncated or damaged JPEG");
}

TEST(TImageCodec, MasksFollowTheInstalledPlugInsAndNameEachRawFormat)
{
    LogCapture log;
    // A system whose plug-ins read JPEG, PNG and Nikon's raw files.
    const QStringList masks
        = TImageCodec::SupportedMasks({ QByteArray("JPG"), QByteArray("jpeg"), QByteArray("png"), QByteArray("nef"),
                                        QByteArray("NEF") });
    EXPECT_EQ(masks, (QStringList { "*.jpg", "*.jpeg", "*.png", "*.nef" }));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("imageInitAdditionalCodecs: codec for NEF: installed")));
    for (const char* raw : { "DNG", "ARW", "MRW", "CR2", "CRW", "SRF", "DCR", "KDC", "X3F", "PEF", "RAF", "ORF" }) {
        SCOPED_TRACE(raw);
        EXPECT_TRUE(text.contains(QStringLiteral("imageInitAdditionalCodecs: codec for %1: not installed")
                                      .arg(QString::fromLatin1(raw))));
    }
    EXPECT_LT(text.indexOf(QStringLiteral("codec for NEF")), text.indexOf(QStringLiteral("codec for ORF")))
        << "in the fixed order";

    // The program's own list: every format Qt's plug-ins here read, a raw
    // one only when a plug-in for it is installed.
    const QStringList here = TImageCodec::SupportedMasks();
    EXPECT_TRUE(here.contains(QStringLiteral("*.jpg")));
    EXPECT_EQ(here.contains(QStringLiteral("*.dng")), QImageReader::supportedImageFormats().contains("dng"));
}
