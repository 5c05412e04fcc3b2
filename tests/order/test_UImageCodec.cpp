// Picture codec: round trips, reduced decoding and bad input.
#include "UAppExceptions.h"
#include "FileClockFakes.h"
#include "FullDiskFile.h"
#include "LargePictures.h"
#include "LogCapture.h"
#include "UBoundedFile.h"
#include "UImageCodec.h"
#include "UImageCodecFile_p.h"
#include "UThreadCancel.h"
#include "TestSupport.h"
#include "TinyDisk.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QBuffer>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <future>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <QColorSpace>
#include <QColorTransform>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>


namespace {

QImage codecPattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

// Noise, so that the files are large and a banded picture is written in many
// pieces.
QImage noisePicture(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 gen(7);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = 0xFF000000u | (gen() & 0xFFFFFFu);
    }
    return img;
}

// The bands of a picture, as the print's renderer fills them.
TImageCodec::TBandFill bandsOf(const QImage& whole)
{
    return [whole](int y0, QImage& band) {
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(band.scanLine(y), whole.constScanLine(y0 + y), size_t(whole.bytesPerLine()));
    };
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

using testsupport::HourPerPoll;
using testsupport::MediumClock;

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
    // A few hundred bytes announcing a picture of gigabytes, whatever size
    // is asked for, before the decoder takes the memory: refused as too big
    // (the "file too big" placeholder) past the pixels believed at all, and
    // as a file that lies below (it cannot hold the picture it announces).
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
    const char* lying = "a file too short to hold the picture its header announces (16000x16000)";
    struct Case {
        const char* name;
        QString path;
        QSize box;
        bool tooBig;
        const char* message;
    } cases[] = {
        { "progressive, thumbnail (the decoder's work memory)", bomb, QSize(160, 160), false, lying },
        { "progressive, screen size", bomb, QSize(1920, 1080), false, lying },
        { "progressive, whole picture", bomb, QSize(0, 0), false, lying },
        { "baseline beyond any picture, thumbnail", wide, QSize(160, 160), true, "picture too big (65000x65000)" },
    };
    const long before = codecPeakRssMib();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TImageCodec::LoadFromFile(c.path, c.box.width(), c.box.height());
            ADD_FAILURE() << "decoded";
        } catch (const EImgTooBig& e) {
            EXPECT_TRUE(c.tooBig) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        } catch (const Exception& e) {
            EXPECT_FALSE(c.tooBig) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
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

TEST(TImageCodec, LargeProgressiveCameraPicturesDecode)
{
    // A 48-megapixel progressive picture holds 288 MiB of coefficients
    // whatever size is asked of it: it decodes for a thumbnail, a screen
    // and a print all the same.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera-48mp.jpg"));
    ASSERT_TRUE(largepictures::writeProgressiveJpeg(path, 8000, 6000, qRgb(40, 160, 220)));
    struct Case {
        const char* name;
        QSize box;
        QSize expected;
    } cases[] = {
        { "thumbnail", QSize(160, 160), QSize(160, 120) },
        { "screen", QSize(1920, 1080), QSize(1440, 1080) },
        { "print", QSize(4000, 4000), QSize(4000, 3000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QImage img = TImageCodec::LoadFromFile(path, c.box.width(), c.box.height());
            EXPECT_EQ(img.size(), c.expected);
            const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
            EXPECT_NEAR(qRed(centre), 40, 3);
            EXPECT_NEAR(qGreen(centre), 160, 3);
            EXPECT_NEAR(qBlue(centre), 220, 3);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The same picture cut short still reads as damaged, not as too big.
    const QByteArray bytes = testsupport::readAll(path);
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(testsupport::writeAll(cut, bytes.left(bytes.size() - 1000)));
    expectLoadError<Exception>(cut, "JPEG");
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

// A picture's file is stopped when its medium stalls, in every reading,
// with the file's own words; a decode that takes hours of the wall clock
// between quick reads (its processor time has bounds of its own) reads the
// picture whole.
TEST(TImageCodec, OnlyTheWaitsForAFilesBytesRunItsDeadlineDown)
{
    QTemporaryDir dir;
    // Larger than a piece of the JPEG reader: read in several reads.
    const QString jpeg = dir.filePath(QStringLiteral("p.jpg"));
    TImageCodec::SaveToFile(noisePicture(QSize(1024, 768)), jpeg, 95);
    ASSERT_GT(QFileInfo(jpeg).size(), 2 * 256 * 1024);
    const QString png = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(noisePicture(QSize(1024, 768)).save(png));
    for (const QString& path : { jpeg, png }) {
        SCOPED_TRACE(path.toStdString());
        const int deadlineMs = TBoundedFile::DeadlineFor(QFileInfo(path).size());
        {
            SCOPED_TRACE("hours between quick reads");
            MediumClock clock;
            HourPerPoll busy(clock);
            TBoundedFile::ClockScope clockScope(clock);
            ThreadCancel::Scope cancelScope(&busy);
            try {
                EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(1024, 768));
                EXPECT_EQ(TImageCodec::LoadFromFile(path).size(), QSize(1024, 768));
                EXPECT_EQ(TImageCodec::LoadFromFile(path, 160, 160).size(), QSize(160, 120));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_GT(qint64(busy.polls) * 3600 * 1000, deadlineMs);
        }
        {
            SCOPED_TRACE("a medium that stalls in every read");
            MediumClock clock;
            clock.perLook = deadlineMs;
            TBoundedFile::ClockScope clockScope(clock);
            for (const QSize box : { QSize(0, 0), QSize(160, 160) }) {
                try {
                    TImageCodec::LoadFromFile(path, box.width(), box.height());
                    ADD_FAILURE() << "a stalled file read on";
                } catch (const ECancel&) {
                    ADD_FAILURE() << "a stall taken for a cancellation";
                } catch (const Exception& e) {
                    EXPECT_TRUE(e.Message().contains(QLatin1String("cannot read the file: the read took more than")))
                        << e.Message().toStdString();
                    EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
                }
            }
        }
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

// A picture written onto a disk that fills up says so: the store's log and
// the customer's message read "No space left on device" with the file's
// name, and the file that was there stays as it was. The disk takes what
// fits of a write before it refuses the next one, as the system's does.
TEST(TImageCodec, APictureWrittenOntoAFullDiskSaysTheDiskIsFull)
{
    QTemporaryDir dir;
    const QString full = qt_error_string(ENOSPC);
    const QImage small = noisePicture(QSize(640, 480));
    const QImage big = noisePicture(QSize(1700, 1400));
    const auto bandsOfBig = bandsOf(big);
    struct Case {
        const char* name;
        const char* file;
        qint64 room;
        bool bands;
    } cases[] = {
        { "JPEG, full from the first byte", "a.jpg", 0, false },
        { "JPEG, full within the picture", "a.jpg", 5000, false },
        { "PNG, full within the picture", "a.png", 5000, false },
        { "JPEG in bands, full in the first band", "big.jpg", 100, true },
        { "JPEG in bands, full half-way", "big.jpg", 400000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(testsupport::writeAll(path, "the picture that was there"));
        testsupport::FullDiskFile out(path, c.room);
        try {
            if (c.bands)
                ImageCodecFile::SaveBandsTo(big.size(), bandsOfBig, out, 92, 300);
            else
                ImageCodecFile::SaveTo(small, out, 92, 300);
            ADD_FAILURE() << "the picture was written";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(full)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
        EXPECT_EQ(testsupport::readAll(path), QByteArray("the picture that was there"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QString::fromLatin1(c.file) })
            << "no piece of the new file is left";
        QFile::remove(path);
    }
}

// The same on a real disk that fills up, with the system's own short writes
// and buffers: a picture small enough to wait in the file's buffer reaches
// the disk only when the file is completed, and that is where it fails.
TEST(TImageCodec, APictureWrittenOntoARealFullDiskLeavesThePreviousFile)
{
    const QImage noise = noisePicture(QSize(640, 480));
    const QImage big = noisePicture(QSize(1700, 1400));
    const QImage tiny = codecPattern(320, 240);
    const QImage smooth = codecPattern(1700, 1400);
    ASSERT_LT(TImageCodec::EncodeJpeg(tiny, 92, 300).size(), 16000) << "the tiny picture waits in the buffer";
    ASSERT_GT(TImageCodec::EncodeJpeg(tiny, 92, 300).size(), 4096) << "the tiny picture fills the tiny disk";
    struct Case {
        const char* name;
        const char* file;
        const QImage* picture;
        bool bands;
        qint64 disk; // one page of it holds the file that was there
    } cases[] = {
        { "JPEG, full within the picture", "a.jpg", &noise, false, 64 * 1024 },
        { "JPEG, its bytes go out only when the file is completed", "a.jpg", &tiny, false, 8 * 1024 },
        { "PNG, full within the picture", "a.png", &noise, false, 64 * 1024 },
        { "JPEG in large bands, full half-way", "big.jpg", &big, true, 256 * 1024 },
        { "JPEG in small bands, full half-way", "big.jpg", &smooth, true, 16 * 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        const auto answer = testsupport::OnTinyDisk(dir.path(), c.disk, [&]() -> std::string {
            if (!testsupport::writeAll(path, "the picture that was there"))
                return "the old picture could not be written";
            QString said = QStringLiteral("written");
            try {
                if (c.bands)
                    TImageCodec::SaveBandsToFile(c.picture->size(), bandsOf(*c.picture), path, 92, 300);
                else
                    TImageCodec::SaveToFile(*c.picture, path, 92, 300);
            } catch (const Exception& e) {
                said = e.Message();
            }
            return testsupport::FullDiskAccount(said, path, "the picture that was there");
        });
        if (!answer)
            GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
        testsupport::ExpectFullDiskRefused(*answer, path, c.file);
    }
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

namespace {

// gzip bytes of data, as a compressed drawing holds them.
QByteArray gzipOf(const QByteArray& data)
{
    z_stream z {};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray svgShowing(const QString& href)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"64\">"
                          "<image x=\"0\" y=\"0\" width=\"64\" height=\"64\" xlink:href=\"%1\"/></svg>\n")
        .arg(href)
        .toUtf8();
}

} // namespace

TEST(TImageCodec, DrawingsAreNeverOpened)
{
    // A drawing on a medium would make the drawing reader fetch what it
    // names: another customer's photo anywhere on the kiosk, a named pipe
    // that never answers; a compressed drawing inflates without bound.
    // Drawings are refused by their content, whatever their name, before
    // any of that happens.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("other-customer.png"));
    QImage photo(64, 64, QImage::Format_RGB32);
    photo.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(photo.save(secret));
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // 64 MiB of blanks inside a drawing, a few dozen KiB compressed.
    QByteArray inflated = svgShowing(QStringLiteral("#none"));
    inflated.insert(inflated.indexOf("<image"), QByteArray(64 << 20, ' '));
    const QByteArray bomb = gzipOf(inflated);
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 1 << 20);

    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {
        { "absolute reference to a photo outside the medium", "a.svg", svgShowing(QStringLiteral("file://") + secret) },
        { "a drawing named as a photo", "a.png", svgShowing(secret) },
        { "reference to a named pipe", "p.svg", svgShowing(pipe) },
        { "compressed drawing that inflates to 64 MiB", "b.svgz", bomb },
        { "a compressed drawing named as a photo", "b.jpg", bomb },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        // On a thread of its own: a read that never ends fails the test
        // instead of holding it.
        auto access = std::async(std::launch::async, [path] {
            QStringList outcomes;
            for (const QSize box : { QSize(0, 0), QSize(160, 160) }) {
                try {
                    TImageCodec::LoadFromFile(path, box.width(), box.height());
                    outcomes << QStringLiteral("decoded");
                } catch (const Exception& e) {
                    outcomes << e.Message();
                }
            }
            try {
                TImageCodec::ReadImageSize(path);
                outcomes << QStringLiteral("sized");
            } catch (const Exception& e) {
                outcomes << e.Message();
            }
            return outcomes;
        });
        if (access.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the reading thread is blocked";
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        for (const QString& outcome : access.get())
            EXPECT_TRUE(outcome.contains(QLatin1String("drawings are not taken as pictures"))
                        && outcome.contains(path))
                << outcome.toStdString();
    }
}

TEST(TImageCodec, MasksFollowTheInstalledPlugInsAndNameEachRawFormat)
{
    LogCapture log;
    // A system whose plug-ins read JPEG, PNG and Nikon's raw files.
    const QStringList masks
        = TImageCodec::SupportedMasks({ QByteArray("JPG"), QByteArray("jpeg"), QByteArray("png"), QByteArray("nef"),
                                        QByteArray("NEF") });
    EXPECT_EQ(masks, (QStringList { "*.jpg", "*.jpeg", "*.png", "*.nef" }));
    // Drawings are never offered, even where a plug-in reads them.
    EXPECT_EQ(TImageCodec::SupportedMasks({ QByteArray("jpg"), QByteArray("svg"), QByteArray("SVGZ") }),
              (QStringList { "*.jpg" }));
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
    EXPECT_FALSE(here.contains(QStringLiteral("*.svg")));
    EXPECT_FALSE(here.contains(QStringLiteral("*.svgz")));
}

TEST(TImageCodec, ThumbnailMemoryChild)
{
    const QByteArray picture = qgetenv("KIOSK_THUMBNAIL_CHILD_PICTURE");
    if (picture.isEmpty())
        GTEST_SKIP() << "runs only as the child of ThumbnailsOfLargePngsTakeLittleMemory";
    // The box may be given (a screen size, for the figures of other pictures).
    const QList<QByteArray> box = qgetenv("KIOSK_THUMBNAIL_CHILD_BOX").split('x');
    const int w = box.size() == 2 ? box[0].toInt() : 150;
    const int h = box.size() == 2 ? box[1].toInt() : 150;
    // The peak from here on: this process's start and the test program's
    // own set-up do not count.
    QImage thumb;
    qint64 ms = 0;
    const long peak = testsupport::peakRiseKiB([&] {
        QElapsedTimer timer;
        timer.start();
        thumb = TImageCodec::LoadFromFile(QString::fromLocal8Bit(picture), w, h);
        ms = timer.elapsed();
    });
    ASSERT_GE(peak, 0) << "the peak could not be reset";
    std::printf("thumbnail %dx%d colour %08x peak %ld KiB in %lld ms\n", thumb.width(), thumb.height(),
                thumb.isNull() ? 0u : unsigned(thumb.pixel(thumb.width() / 2, thumb.height() / 2)), peak,
                qint64(ms));
}

TEST(TImageCodec, ThumbnailsOfLargePngsTakeLittleMemory)
{
    // A PNG of 11500 x 11500 pixels is a few hundred KiB of file and 500
    // MiB of pixels: its thumbnail is made row by row, the whole picture
    // never held. Each thumbnail is made in a child process of its own,
    // whose peak resident memory counts only the thumbnail.
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool interlaced;
    } cases[] = { { "plain", false }, { "interlaced", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("large-%1.png").arg(QLatin1String(c.name)));
        ASSERT_TRUE(largepictures::writeFlatPng(path, 11500, 11500, c.interlaced, qRgb(30, 140, 90)));
        ASSERT_LT(QFileInfo(path).size(), 2 << 20);
        QProcess child;
        QProcessEnvironment env = testsupport::childProcessEnvironment();
        env.insert(QStringLiteral("KIOSK_THUMBNAIL_CHILD_PICTURE"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=TImageCodec.ThumbnailMemoryChild") });
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QRegularExpression line(QStringLiteral("thumbnail (\\d+)x(\\d+) colour ([0-9a-f]+) peak (\\d+) KiB"));
        const QRegularExpressionMatch m = line.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString() << child.readAllStandardError().toStdString();
        EXPECT_EQ(m.captured(1).toInt(), 150);
        EXPECT_EQ(m.captured(2).toInt(), 150);
        EXPECT_EQ(QRgb(m.captured(3).toUInt(nullptr, 16)), qRgb(30, 140, 90));
        EXPECT_LT(m.captured(4).toLong(), 64 * 1024) << "KiB at the peak";
    }
}

namespace {

// The JPEG bytes with a colour profile in an APP2 segment right after the
// start marker, as cameras and editors write it.
QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& icc)
{
    QByteArray segment("ICC_PROFILE", 12); // with its terminating zero
    segment.append(char(1)).append(char(1)).append(icc);
    const int length = int(segment.size()) + 2;
    QByteArray app2("\xFF\xE2", 2);
    app2.append(char(length >> 8)).append(char(length & 0xFF)).append(segment);
    return jpeg.left(2) + app2 + jpeg.mid(2);
}

} // namespace

TEST(TImageCodec, ColourProfilesAreConvertedToSrgb)
{
    // An Adobe RGB photo shows and prints in sRGB: its colours are those
    // its profile means, not its numbers read as sRGB (a saturated colour
    // would look washed out). A picture without a profile stays as it is.
    const QRgb stored = qRgb(200, 60, 40);
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QRgb meant = adobe.transformationToColorSpace(QColorSpace::SRgb).map(stored);
    ASSERT_GT(std::abs(qRed(meant) - qRed(stored)) + std::abs(qGreen(meant) - qGreen(stored)), 20);

    QTemporaryDir dir;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(stored);
    const QString plainPng = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(photo.save(plainPng));
    const QString plainJpg = dir.filePath(QStringLiteral("plain.jpg"));
    TImageCodec::SaveToFile(photo, plainJpg, 95);
    QImage tagged = photo;
    tagged.setColorSpace(adobe);
    const QString adobePng = dir.filePath(QStringLiteral("adobe.png"));
    ASSERT_TRUE(tagged.save(adobePng));
    const QString adobeJpg = dir.filePath(QStringLiteral("adobe.jpg"));
    ASSERT_TRUE(testsupport::writeAll(adobeJpg, withJpegProfile(testsupport::readAll(plainJpg), adobe.iccProfile())));

    struct Case {
        const char* name;
        QString path;
        QSize box;
        QRgb expected;
    } cases[] = {
        { "PNG with a profile, thumbnail", adobePng, QSize(160, 160), meant },
        { "PNG with a profile, whole", adobePng, QSize(0, 0), meant },
        { "JPEG with a profile, thumbnail", adobeJpg, QSize(160, 160), meant },
        { "JPEG with a profile, whole", adobeJpg, QSize(0, 0), meant },
        { "PNG without, thumbnail", plainPng, QSize(160, 160), stored },
        { "PNG without, whole", plainPng, QSize(0, 0), stored },
        { "JPEG without", plainJpg, QSize(0, 0), stored },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = TImageCodec::LoadFromFile(c.path, c.box.width(), c.box.height());
        const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
        EXPECT_NEAR(qRed(centre), qRed(c.expected), 3);
        EXPECT_NEAR(qGreen(centre), qGreen(c.expected), 3);
        EXPECT_NEAR(qBlue(centre), qBlue(c.expected), 3);
    }
}

// A thread that gives way decodes a picture in several scans only while no
// other such decode runs (each holds the coefficients of its whole
// picture); pictures in one scan, pictures made from their DC alone, and
// threads that do not give way, are never put off.
TEST(TImageCodec, AThreadGivingWayPutsOffAPictureInSeveralScansWhileAnotherIsDecoded)
{
    QTemporaryDir dir;
    // The other decode: a progressive photo (its AC coefficients
    // coded, so that the decoder holds them all), decoded again and again on
    // a thread of its own, at a quarter of its size (an eighth is made from
    // its DC coefficients alone, see below).
    const QString large = dir.filePath(QStringLiteral("large-progressive.jpg"));
    jpegwork::Options progressiveOptions;
    progressiveOptions.progressive = true;
    ASSERT_TRUE(jpegwork::writeJpeg(large, 2000, 1500, jpegwork::cameraRows(2000, 1500, 5), progressiveOptions));
    const QImage photo = codecPattern(600, 400);
    const QString progressive = dir.filePath(QStringLiteral("progressive.jpg"));
    QImageWriter writer(progressive, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(photo));
    const QString baseline = dir.filePath(QStringLiteral("baseline.jpg"));
    TImageCodec::SaveToFile(photo, baseline, 90);
    // A progression of flat colour: none of its AC coefficients coded, its
    // pixels made from its DC at any size, without the decoder's store.
    const QString flat = dir.filePath(QStringLiteral("flat-progressive.jpg"));
    ASSERT_TRUE(largepictures::writeProgressiveJpeg(flat, 600, 400, qRgb(90, 120, 30)));

    std::atomic<bool> stop { false };
    std::thread other([&] {
        while (!stop)
            TImageCodec::LoadFromFile(large, 500, 375);
    });
    struct Case {
        const char* name;
        QString path;
        bool givingWay;
        bool putOff; // put off at least once while the other decode runs
    };
    const Case cases[] = {
        { "progressive, giving way: put off", progressive, true, true },
        { "one scan, giving way: decoded", baseline, true, false },
        { "progressive, not giving way: decoded", progressive, false, false },
        { "progressive at an eighth, giving way: decoded, its coefficients never held", large, true, false },
        { "progressive without AC coefficients, giving way: decoded from its DC", flat, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int putOff = 0;
        int decoded = 0;
        // Forty tries made while the other decode is seen running, or until
        // the first time put off.
        std::thread worker([&] {
            TImageCodec::SetGivingWayToScans(c.givingWay);
            QElapsedTimer clock;
            clock.start();
            while (decoded + putOff < 40 && !(c.putOff && putOff > 0) && clock.elapsed() < 60000) {
                if (!TImageCodec::ScansDecodeRunning())
                    continue;
                try {
                    EXPECT_FALSE(TImageCodec::LoadFromFile(c.path, 160, 160).isNull());
                    ++decoded;
                } catch (const EScansPutOff& e) {
                    EXPECT_TRUE(e.Message().contains(QFileInfo(c.path).fileName())) << e.Message().toStdString();
                    ++putOff;
                }
            }
            TImageCodec::SetGivingWayToScans(false);
        });
        worker.join();
        if (c.putOff)
            EXPECT_GT(putOff, 0);
        else
            EXPECT_EQ(putOff, 0);
    }
    stop = true;
    other.join();
    // With no other decode running, a thread that gives way decodes it.
    EXPECT_FALSE(TImageCodec::ScansDecodeRunning());
    TImageCodec::SetGivingWayToScans(true);
    EXPECT_FALSE(TImageCodec::LoadFromFile(progressive, 160, 160).isNull());
    TImageCodec::SetGivingWayToScans(false);
}
