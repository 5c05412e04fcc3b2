// The eighth of a progressive JPEG made from its DC coefficients: the
// decoder's own pixels at an eighth, the decoder's verdict on cut and
// damaged files, and every other kind of file left to the decoder.
#include "JpegScansFuzzEntry.h"
#include "LyingPictures.h"
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UJpegScansEighth_p.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <jpeglib.h>

namespace {

using Reference = TJpegDecoderEighth;

struct Coding {
    const char* name;
    int components; // 1: grey, 3: luma and colour differences
    int lumaH; // the luma's sampling; colours are sampled once
    int lumaV;
    int restart; // restart interval in MCUs, 0 for none
    QSize size;
    bool exact; // the decoder makes every pixel from the DC alone
};

// A photo-like picture: gradients, edges and grain, so that every band of
// coefficients carries data.
QImage scansPicture(QSize size, unsigned seed)
{
    QImage img(size, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-40, 40);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int edge = ((x / 37 + y / 23) % 3) * 50;
            line[3 * x] = uchar(std::clamp(x * 255 / size.width() + grain(rng) + edge / 2, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(y * 255 / size.height() + grain(rng), 0, 255));
            line[3 * x + 2] = uchar(std::clamp(128 + edge - 60 + grain(rng), 0, 255));
        }
    }
    return img;
}

// A picture whose colour is one per square of 16 x 16 pixels (its luma
// free): the colour planes of a camera's sampling carry their DC alone.
QImage blockColourPicture(QSize size, unsigned seed)
{
    QImage img(size, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-30, 30);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const unsigned square = unsigned(x / 16) * 7919u + unsigned(y / 16) * 104729u + seed;
            const double cb = double(int(square * 2654435761u >> 27) - 16) * 1.8;
            const double cr = double(int(square * 40503u >> 11 & 31) - 16) * 1.8;
            const double luma = 70 + 110.0 * x / size.width() + grain(rng) * (((x / 29 + y / 17) % 2) ? 1 : 0.2);
            const auto put = [](double v) { return uchar(std::clamp(int(std::lround(v)), 0, 255)); };
            line[3 * x] = put(luma + 1.402 * cr);
            line[3 * x + 1] = put(luma - 0.344136 * cb - 0.714136 * cr);
            line[3 * x + 2] = put(luma + 1.772 * cb);
        }
    }
    return img;
}

// A progressive JPEG of the picture in that coding (libjpeg's standard
// progression: DC and AC bands, each refined).
QByteArray scansJpeg(const QImage& picture, const Coding& c, bool arithmetic = false, bool progressive = true)
{
    const QImage src = c.components == 1 ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
    return lyingpictures::jpegWith(src, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, 88, TRUE);
        if (c.components == 3) {
            cinfo.comp_info[0].h_samp_factor = c.lumaH;
            cinfo.comp_info[0].v_samp_factor = c.lumaV;
        }
        cinfo.restart_interval = unsigned(c.restart);
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
        if (progressive)
            jpeg_simple_progression(&cinfo);
    });
}

Reference decoderEighth(const QByteArray& bytes)
{
    return JpegDecoderEighth(bytes);
}

TJpegScansEighth::TOutcome readEighth(const QByteArray& bytes, int components, QImage& eighth)
{
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QString problem;
    return TJpegScansEighth::Read(device,
                                  components == 3 ? TJpegScansEighth::TColour::YCbCr
                                                  : TJpegScansEighth::TColour::Grey,
                                  eighth, problem);
}

// The largest difference of a channel between two pictures of one size,
// and their mean difference.
void compare(const QImage& a, const QImage& b, int& largest, double& mean)
{
    largest = 0;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            largest = std::max(largest, d);
            sum += d;
        }
    }
    mean = double(sum) / double(qint64(a.width()) * a.height() * 4);
}

const Coding kCodings[] = {
    { "grey, odd size", 1, 1, 1, 0, QSize(333, 201), true },
    { "grey, restart every 5 blocks", 1, 1, 1, 5, QSize(250, 170), true },
    { "colour at full size", 3, 1, 1, 0, QSize(301, 157), true },
    { "colour halved across", 3, 2, 1, 0, QSize(317, 211), true },
    { "colour halved down", 3, 1, 2, 2, QSize(205, 319), true },
    { "colour halved both ways (cameras)", 3, 2, 2, 0, QSize(641, 479), false },
    { "colour halved both ways, restart every 3 MCUs", 3, 2, 2, 3, QSize(403, 299), false },
};

} // namespace

TEST(TJpegScansEighth, GivesTheDecodersEighthFromTheDcAlone)
{
    unsigned seed = 1;
    for (const Coding& c : kCodings) {
        SCOPED_TRACE(c.name);
        // Where the decoder makes a block's colour from more than its DC,
        // the colour is one per block (the luma is free): the same bytes
        // but for the rounding of the colour conversion.
        const QImage picture = c.exact ? scansPicture(c.size, seed) : blockColourPicture(c.size, seed);
        ++seed;
        const QByteArray jpeg = scansJpeg(picture, c);
        ASSERT_FALSE(jpeg.isEmpty());
        const Reference ref = decoderEighth(jpeg);
        ASSERT_FALSE(ref.broken);
        QImage eighth;
        ASSERT_EQ(readEighth(jpeg, c.components, eighth), TJpegScansEighth::TOutcome::Decoded);
        ASSERT_EQ(eighth.size(), QSize((c.size.width() + 7) / 8, (c.size.height() + 7) / 8));
        ASSERT_EQ(eighth.size(), ref.eighth.size());
        int largest = 0;
        double mean = 0;
        compare(eighth, ref.eighth, largest, mean);
        EXPECT_LE(largest, c.exact ? 0 : 2) << "mean " << mean;
    }
    // A camera's sampling of a picture whose colour changes inside blocks:
    // the same picture, each block's colour its mean.
    const Coding c { "colour halved both ways, colour edges", 3, 2, 2, 0, QSize(640, 480), false };
    const QByteArray jpeg = scansJpeg(scansPicture(c.size, 99), c);
    QImage eighth;
    ASSERT_EQ(readEighth(jpeg, 3, eighth), TJpegScansEighth::TOutcome::Decoded);
    int largest = 0;
    double mean = 0;
    compare(eighth, decoderEighth(jpeg).eighth, largest, mean);
    EXPECT_LT(mean, 6.0);
}

// The codec takes that road for a thumbnail: the same pixels as the
// decoder's eighth reduced to the box.
TEST(TJpegScansEighth, TheCodecsThumbnailOfAProgressivePictureIsTheDecodersEighth)
{
    QTemporaryDir dir;
    const Coding c { "grey", 1, 1, 1, 0, QSize(1600, 1200), true };
    const QByteArray jpeg = scansJpeg(scansPicture(c.size, 7), c);
    const QString path = dir.filePath(QStringLiteral("progressive.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    const Reference ref = decoderEighth(jpeg);
    EXPECT_EQ(TImageCodec::LoadFromFile(path, 200, 150).convertToFormat(QImage::Format_RGB32), ref.eighth);
    const QImage smaller = TImageCodec::LoadFromFile(path, 120, 120);
    EXPECT_EQ(smaller.size(), QSize(120, 90));
}

// Wherever a file is cut, it is never taken for a whole picture; nearly
// every cut is told here (without the decoder's memory), and each one told
// is one the decoder finds too.
TEST(TJpegScansEighth, ACutFileIsToldCutWhereverItEnds)
{
    const Coding codings[] = {
        { "colour halved both ways", 3, 2, 2, 0, QSize(480, 360), false },
        { "grey with restarts", 1, 1, 1, 4, QSize(300, 200), true },
    };
    for (const Coding& c : codings) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = scansJpeg(scansPicture(c.size, 11), c);
        int told = 0;
        int tries = 0;
        for (qsizetype end = jpeg.size() - 1; end > 300; end -= std::max<qsizetype>(1, jpeg.size() / 97)) {
            SCOPED_TRACE(end);
            ++tries;
            const QByteArray cutJpeg = jpeg.left(end);
            QImage eighth;
            const auto outcome = readEighth(cutJpeg, c.components, eighth);
            ASSERT_NE(outcome, TJpegScansEighth::TOutcome::Decoded);
            EXPECT_TRUE(eighth.isNull());
            if (outcome == TJpegScansEighth::TOutcome::Cut) {
                ++told;
                EXPECT_TRUE(decoderEighth(cutJpeg).broken);
            }
        }
        EXPECT_GE(told * 10, tries * 9) << told << " of " << tries;
    }

    // Through the codec: the decoder's words.
    QTemporaryDir dir;
    const Coding c { "colour", 3, 2, 2, 0, QSize(800, 600), false };
    const QByteArray jpeg = scansJpeg(scansPicture(c.size, 5), c);
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.left(jpeg.size() * 2 / 3));
    file.close();
    try {
        TImageCodec::LoadFromFile(path, 100, 75);
        ADD_FAILURE() << "a cut file was decoded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Premature end of JPEG file"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cut.jpg"))) << e.Message().toStdString();
    }
}

// A byte changed anywhere in the file: what is decoded here is what the
// decoder makes of it, pixel for pixel, and what is told cut it finds
// broken too; the rest is left to it.
TEST(TJpegScansEighth, ADamagedFileGetsTheDecodersVerdict)
{
    const Coding codings[] = {
        { "grey with restarts", 1, 1, 1, 3, QSize(160, 120), true },
        { "colour at full size", 3, 1, 1, 0, QSize(120, 96), true },
    };
    std::mt19937 rng(20261216);
    for (const Coding& c : codings) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = scansJpeg(scansPicture(c.size, 3), c);
        int decoded = 0;
        int left = 0;
        for (int i = 0; i < 600; ++i) {
            QByteArray damaged = jpeg;
            const int flips = 1 + int(rng() % 3);
            for (int f = 0; f < flips; ++f) {
                const qsizetype at = 2 + qsizetype(rng() % quint32(damaged.size() - 2));
                damaged[at] = char(uchar(damaged[at]) ^ uchar(1 + rng() % 255));
            }
            SCOPED_TRACE(i);
            QImage eighth;
            const auto outcome = readEighth(damaged, c.components, eighth);
            if (outcome == TJpegScansEighth::TOutcome::NotHandled) {
                ++left;
                continue;
            }
            const Reference ref = decoderEighth(damaged);
            if (outcome == TJpegScansEighth::TOutcome::Cut) {
                EXPECT_TRUE(ref.broken);
                continue;
            }
            ASSERT_EQ(outcome, TJpegScansEighth::TOutcome::Decoded);
            ++decoded;
            EXPECT_FALSE(ref.broken);
            EXPECT_EQ(eighth, ref.eighth);
        }
        // Most single changes fall in the coded data and are read through.
        EXPECT_GT(decoded, 100) << "left to the decoder: " << left;
    }
}

// Files not read here go on to the decoder, and the codec still makes
// their thumbnails.
TEST(TJpegScansEighth, OtherFilesAreLeftToTheDecoder)
{
    const QImage picture = scansPicture(QSize(240, 160), 9);
    const Coding colour { "colour", 3, 2, 2, 0, QSize(240, 160), false };
    const Coding restarts { "restarts", 3, 2, 2, 2, QSize(240, 160), false };
    QByteArray wrongRestart = scansJpeg(picture, restarts);
    // The first restart marker numbered as the second.
    const qsizetype rst = wrongRestart.indexOf(QByteArray("\xFF\xD0", 2));
    ASSERT_GT(rst, 0);
    wrongRestart[rst + 1] = char(0xD1);
    // A progression that ends after its first scan (the DC alone): the
    // decoder smooths such blocks from their neighbours.
    QByteArray dcOnly = scansJpeg(picture, colour);
    {
        const qsizetype sos = dcOnly.indexOf(QByteArray("\xFF\xDA", 2));
        ASSERT_GT(sos, 0);
        qsizetype end = sos + 2;
        while (end + 1 < dcOnly.size()
               && !(uchar(dcOnly[end]) == 0xFF && uchar(dcOnly[end + 1]) != 0
                    && (uchar(dcOnly[end + 1]) < 0xD0 || uchar(dcOnly[end + 1]) > 0xD7)))
            ++end;
        dcOnly = dcOnly.left(end) + QByteArray("\xFF\xD9", 2);
    }
    struct Case {
        const char* name;
        QByteArray jpeg;
        int components;
    };
    const Case cases[] = {
        { "one scan", scansJpeg(picture, colour, false, false), 3 },
        { "arithmetic coding", scansJpeg(picture, colour, true, true), 3 },
        { "a progression that stops before the AC coefficients", dcOnly, 3 },
        { "a restart marker out of order", wrongRestart, 3 },
        { "grey frame read as colour", scansJpeg(picture, Coding { "g", 1, 1, 1, 0, QSize(), true }), 3 },
        { "not a JPEG", QByteArray("\x89PNG\r\n\x1a\n0000", 12), 3 },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        QImage eighth;
        EXPECT_EQ(readEighth(c.jpeg, c.components, eighth), TJpegScansEighth::TOutcome::NotHandled);
        EXPECT_TRUE(eighth.isNull());
    }
    // The damaged one is the decoder's to refuse.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString path = dir.filePath(QStringLiteral("left%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cases[i].jpeg);
        file.close();
        EXPECT_EQ(TImageCodec::LoadFromFile(path, 30, 20).size(), QSize(30, 20));
    }
}

// The fuzz target's seeds (and what it found) keep its invariants in the
// normal build.
TEST(TJpegScansEighth, FuzzCorpusKeepsTheInvariants)
{
    const auto corpus = testsupport::fuzzCorpus(QStringLiteral("jpeg_scans"));
    ASSERT_FALSE(corpus.isEmpty());
    for (const auto& [name, bytes] : corpus) {
        SCOPED_TRACE(name.toStdString());
        JpegScansFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}
