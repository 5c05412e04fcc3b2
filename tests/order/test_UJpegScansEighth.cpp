// The eighth of a progressive JPEG made from its DC coefficients: the
// decoder's own pixels at an eighth, the decoder's verdict on cut and
// damaged files, and every other kind of file left to the decoder.
#include "CraftedJpeg.h"
#include "JpegScansFuzzEntry.h"
#include "JpegScansMutator.h"
#include "JpegWorkPictures.h"
#include "LyingPictures.h"
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UImageShrink_p.h"
#include "UJpegLimits_p.h"
#include "UJpegScansEighth_p.h"
#include "UThreadCancel.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// A progressive picture that stops after its DC scan (cut there, or from
// an encoder that writes only the DC): its thumbnail is the DC reader's,
// the same pixels the decoder gives at an eighth (no block smoothed), never
// decoded a second time; its print is the decoder's, each block flat, close
// to the whole picture.
TEST(TJpegScansEighth, AProgressionThatStopsAfterItsDcIsMadeFromItsDcAlone)
{
    QTemporaryDir dir;
    const QSize size(480, 320);
    const Coding codings[] = {
        { "grey", 1, 1, 1, 0, size, true },
        { "colour at full size", 3, 1, 1, 0, size, true },
        { "colour halved across, restarts", 3, 2, 1, 4, size, true },
    };
    int n = 0;
    for (const Coding& c : codings) {
        SCOPED_TRACE(c.name);
        const QImage picture = scansPicture(size, 21);
        const QByteArray whole = scansJpeg(picture, c);
        const QByteArray dcOnly = jpegwork::firstScanAlone(whole);
        ASSERT_FALSE(dcOnly.isEmpty());
        const Reference ref = decoderEighth(dcOnly);
        ASSERT_FALSE(ref.broken);
        QImage eighth;
        ASSERT_EQ(readEighth(dcOnly, c.components, eighth), TJpegScansEighth::TOutcome::Decoded);
        int largest = 0;
        double mean = 0;
        compare(eighth, ref.eighth, largest, mean);
        EXPECT_EQ(largest, 0) << "mean " << mean;
        const QString path = dir.filePath(QStringLiteral("dc%1.jpg").arg(n));
        const QString wholePath = dir.filePath(QStringLiteral("whole%1.jpg").arg(n++));
        for (const auto& [at, bytes] : { std::pair(path, dcOnly), std::pair(wholePath, whole) }) {
            QFile file(at);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        EXPECT_EQ(TImageCodec::LoadFromFile(path, 60, 40).convertToFormat(QImage::Format_RGB32), ref.eighth);
        QRect decoded;
        const QImage print = TImageCodec::LoadPartFromFile(path, 480, 320, [](QSize) { return QRect(); }, decoded)
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage full = TImageCodec::LoadPartFromFile(wholePath, 480, 320, [](QSize) { return QRect(); }, decoded)
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(print.size(), size);
        ASSERT_EQ(full.size(), size);
        // Each block its mean: the grain and edges inside it are lost, the
        // picture is the same.
        compare(print, full, largest, mean);
        EXPECT_LT(mean, 20.0);
    }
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
    struct Case {
        const char* name;
        QByteArray jpeg;
        int components;
    };
    const Case cases[] = {
        { "one scan", scansJpeg(picture, colour, false, false), 3 },
        { "arithmetic coding", scansJpeg(picture, colour, true, true), 3 },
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
    for (int i = 0; i < 2; ++i) {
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

namespace {

using craftedjpeg::Component;
using craftedjpeg::ScanPart;
using craftedjpeg::Writer;

using craftedjpeg::Band;

QByteArray greyScans(int width, int height, const std::vector<Band>& bands)
{
    return craftedjpeg::GreyScans(width, height, bands);
}

// The usual progression of a grey picture, its DC first.
std::vector<Band> simpleGrey()
{
    return { { 0, 0, 0, 0 }, { 1, 5, 0, 0 }, { 6, 63, 0, 0 } };
}

// Every AC coefficient its own band, each sent in 14 steps of one bit: a
// progression without fault of 883 scans.
std::vector<Band> longestProgression()
{
    std::vector<Band> bands { { 0, 0, 0, 0 } };
    for (int k = 1; k <= 63; ++k) {
        bands.push_back({ k, k, 0, 13 });
        for (int al = 12; al >= 0; --al)
            bands.push_back({ k, k, al + 1, al });
    }
    return bands;
}

// One band sent again and again, from its first bit each time.
std::vector<Band> repeatedBand(int times)
{
    std::vector<Band> bands { { 0, 0, 0, 0 } };
    for (int i = 0; i < times; ++i)
        bands.push_back({ 1, 63, 0, 0 });
    return bands;
}

// A colour picture (three colours sampled alike) whose second scan, a DC
// scan after that of another colour, names the colours given: the decoder
// reads the first scan with the header, the others as it decodes.
QByteArray colourWithDcScan(int firstId, const std::vector<ScanPart>& dcScan)
{
    Writer w;
    w.Dqt(0);
    w.StandardTables();
    w.Sof2(96, 64, { { 1 }, { 2 }, { 3 } });
    w.Scan({ { firstId } }, 0, 0, 0, 0);
    w.Scan(dcScan, 0, 0, 0, 0);
    for (int id = 1; id <= 3; ++id)
        if (id != firstId && std::none_of(dcScan.begin(), dcScan.end(), [&](const ScanPart& p) { return p.id == id; }))
            w.Scan({ { id } }, 0, 0, 0, 0);
    for (int id = 1; id <= 3; ++id)
        w.Scan({ { id } }, 1, 63, 0, 0);
    return w.End();
}

TJpegScansEighth::TOutcome readWithLimits(const QByteArray& bytes, int components, TJpegLimits& limits,
                                          QString& problem)
{
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QImage eighth;
    const auto outcome = TJpegScansEighth::Read(
        device, components == 3 ? TJpegScansEighth::TColour::YCbCr : TJpegScansEighth::TColour::Grey, eighth,
        problem, &limits);
    EXPECT_EQ(outcome == TJpegScansEighth::TOutcome::Decoded, !eighth.isNull());
    return outcome;
}

} // namespace

// Structures no encoder writes, each against the decoder's verdict: what
// the decoder refuses is never read here, what it reads is read alike.
TEST(TJpegScansEighth, NeverReadsWhatTheDecoderRefuses)
{
    using O = TJpegScansEighth::TOutcome;
    struct Case {
        const char* name;
        QByteArray jpeg;
        int components;
        bool decoderRefuses;
        O outcome;
    };
    // Tables and restart intervals changed between scans.
    QByteArray redefined;
    {
        Writer w;
        w.Dqt(0, 3);
        w.StandardTables();
        w.Sof2(200, 120, { { 1 } });
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        w.Dqt(0, 9); // latched at the first scan: no change
        w.StandardTables();
        w.Dri(7);
        w.Scan({ { 1 } }, 1, 63, 0, 0, 7);
        redefined = w.End();
    }
    QByteArray secondFrame;
    {
        Writer w;
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(64, 64, { { 1 } });
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        w.Sof2(64, 64, { { 1 } });
        w.Scan({ { 1 } }, 1, 63, 0, 0);
        secondFrame = w.End();
    }
    QByteArray badTable;
    {
        Writer w;
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(64, 64, { { 1 } });
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        // Three codes of one bit: they cannot all fit.
        w.Dht(0x10, { 3 }, { 0, 0x10, 0x20 });
        w.Scan({ { 1 } }, 1, 63, 0, 0);
        badTable = w.End();
    }
    QByteArray dcSymbolTooLarge;
    {
        Writer w;
        w.Dqt(0);
        w.Dht(0x00, { 2 }, { 0, 16 });
        w.StandardTables(1);
        w.Sof2(64, 64, { { 1 } });
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        w.Scan({ { 1, 1, 1 } }, 1, 63, 0, 0);
        dcSymbolTooLarge = w.End();
    }
    QByteArray acWithTwoColours;
    {
        Writer w;
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(64, 64, { { 1 }, { 2 }, { 3 } });
        w.Scan({ { 1 }, { 2 }, { 3 } }, 0, 0, 0, 0);
        w.Scan({ { 1 }, { 2 } }, 1, 63, 0, 0);
        acWithTwoColours = w.End();
    }
    const Case cases[] = {
        { "the usual progression", greyScans(200, 120, simpleGrey()), 1, false, O::Decoded },
        { "tables, quantizers and restarts redefined between scans", redefined, 1, false, O::Decoded },
        { "DC scans of the colours one by one", colourWithDcScan(1, { { 2 } }), 3, false, O::Decoded },
        { "a DC scan naming the first and last colour", colourWithDcScan(2, { { 1 }, { 3 } }), 3, false, O::Decoded },
        { "a DC scan naming the last colour twice", colourWithDcScan(1, { { 3 }, { 3 } }), 3, true, O::NotHandled },
        { "a DC scan naming the second colour twice", colourWithDcScan(1, { { 2 }, { 2 } }), 3, true, O::NotHandled },
        { "a DC scan naming the first colour twice", colourWithDcScan(2, { { 1 }, { 1 } }), 3, true, O::NotHandled },
        { "a DC scan naming two colours, one twice", colourWithDcScan(1, { { 2 }, { 3 }, { 3 } }), 3, true,
          O::NotHandled },
        { "a DC scan naming the colours out of order", colourWithDcScan(3, { { 2 }, { 1 } }), 3, true, O::NotHandled },
        { "a DC scan naming a colour the frame lacks", colourWithDcScan(2, { { 1 }, { 4 } }), 3, true, O::NotHandled },
        { "an AC scan of two colours", acWithTwoColours, 3, true, O::NotHandled },
        { "a band that ends before it starts", greyScans(64, 64, { { 0, 0, 0, 0 }, { 9, 5, 0, 0 } }), 1, true,
          O::NotHandled },
        { "a band past the last coefficient", greyScans(64, 64, { { 0, 0, 0, 0 }, { 1, 64, 0, 0 } }), 1, true,
          O::NotHandled },
        { "a point transform past 13", greyScans(64, 64, { { 0, 0, 0, 14 }, { 1, 63, 0, 0 } }), 1, true,
          O::NotHandled },
        { "a refinement by two bits", greyScans(64, 64, { { 0, 0, 0, 2 }, { 0, 0, 2, 0 }, { 1, 63, 0, 0 } }), 1,
          true, O::NotHandled },
        { "a second frame", secondFrame, 1, true, O::NotHandled },
        { "codes that do not fit their lengths", badTable, 1, true, O::NotHandled },
        { "a DC size past 15", dcSymbolTooLarge, 1, true, O::NotHandled },
        { "a band sent again from its first bit", greyScans(64, 64, repeatedBand(2)), 1, true, O::OverLimit },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference ref = decoderEighth(c.jpeg);
        EXPECT_EQ(ref.broken, c.decoderRefuses) << ref.refusal.toStdString();
        QImage eighth;
        const auto outcome = readEighth(c.jpeg, c.components, eighth);
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == O::Decoded) {
            ASSERT_FALSE(ref.broken);
            EXPECT_EQ(eighth, ref.eighth);
        }
        // And as the fuzz target holds it.
        JpegScansFuzzOneInput(reinterpret_cast<const uint8_t*>(c.jpeg.constData()), size_t(c.jpeg.size()));
    }
}

// Files of a few kilobytes that announce hours of work or gigabytes of
// coefficients: refused at the limit the file's size sets, the same one
// for the decoder, after no more work than that limit allows.
TEST(TJpegScansEighth, AFileCostsNoMoreThanItsSizeAllows)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
        const char* limit;
        bool decoderToo; // small enough to be held against the decoder here
    };
    QByteArray intoMarker;
    {
        // The first scan of a picture of 16384 x 16384 running into the
        // end after a quarter of its data.
        Writer w;
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(16384, 16384, { { 1 } });
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        intoMarker = w.Bytes().left(w.Bytes().size() / 4) + QByteArray("\xFF\xD9", 2);
    }
    const Case cases[] = {
        { "4000 x 3000, 1000 scans of end-of-band runs", greyScans(4000, 3000, repeatedBand(999)),
          "progression limit", true },
        { "4000 x 3000, 883 scans without a fault", greyScans(4000, 3000, longestProgression()), "work limit", true },
        { "64 x 64, 883 scans without a fault", greyScans(64, 64, longestProgression()), "scan limit", true },
        { "4096 x 4096, one AC scan repeated 3000 times", greyScans(4096, 4096, repeatedBand(3000)),
          "progression limit", true },
        { "16384 x 16384, 15 scans", greyScans(16384, 16384, [] {
              auto b = longestProgression();
              b.resize(15);
              return b;
          }()),
          "work limit", false },
        { "16384 x 16384, 1000 scans", greyScans(16384, 16384, repeatedBand(999)), "progression limit", false },
        { "16384 x 16384, 883 scans without a fault", greyScans(16384, 16384, longestProgression()), "work limit",
          false },
        { "16384 x 16384, its first scan running into the end", intoMarker, "memory limit", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.jpeg.size());
        TJpegLimits limits(c.jpeg.size());
        QString problem;
        EXPECT_EQ(readWithLimits(c.jpeg, 1, limits, problem), TJpegScansEighth::TOutcome::OverLimit);
        EXPECT_TRUE(problem.contains(QLatin1String(c.limit))) << problem.toStdString();
        EXPECT_LE(limits.Work(), TJpegLimits::MostWork(limits.Blocks(), limits.CodedBytes()));
        EXPECT_LE(limits.Scans(), TJpegLimits::MostScans(limits.CodedBytes()) + 1);
        if (c.decoderToo) {
            const Reference ref = decoderEighth(c.jpeg);
            EXPECT_TRUE(ref.broken);
            EXPECT_EQ(JpegLimitNamed(ref.refusal), JpegLimitNamed(problem)) << ref.refusal.toStdString();
        }
    }
    // A real photo's progression is far from every limit.
    const QByteArray photo = scansJpeg(scansPicture(QSize(1200, 900), 4), kCodings[5]);
    TJpegLimits limits(photo.size());
    QString problem;
    EXPECT_EQ(readWithLimits(photo, 3, limits, problem), TJpegScansEighth::TOutcome::Decoded);
    EXPECT_LT(limits.Work() * 4, TJpegLimits::MostWork(limits.Blocks(), limits.CodedBytes()));
}

namespace {

// The bytes written into a file of that name in the folder; its path.
QString writeInto(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Asks to stop once it has been asked this many times.
class TStopAfterPolls : public ICancelSource {
public:
    explicit TStopAfterPolls(int polls)
        : fLeft(polls)
    {
    }
    bool IsCancelRequested() const override { return --fLeft < 0; }
    int Polls(int given) const { return given - std::max(fLeft, 0); }

private:
    mutable int fLeft;
};

} // namespace

// The codec refuses such a file through its broken-picture path, for a
// thumbnail (the DC reader) and for a print (the decoder) alike, and a
// stop of the task ends a decode from inside its work.
TEST(TJpegScansEighth, TheCodecRefusesAFileOverALimitAndStopsInsideADecode)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeInto(dir, name, bytes); };
    const QString flood = write(QStringLiteral("flood.jpg"), greyScans(4000, 3000, longestProgression()));
    // A frame of three colours of 16384 x 16384, one of them coded: no
    // file of this size can code the blocks it announces.
    QByteArray lying;
    {
        Writer w;
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(16384, 16384, { { 1 }, { 2 }, { 3 } });
        for (const Band& b : simpleGrey())
            w.Scan({ { 1 } }, b.ss, b.se, b.ah, b.al);
        lying = w.End();
    }
    const QString huge = write(QStringLiteral("huge.jpg"), lying);
    // Large enough for the memory it announces, its first scan running
    // into a marker halfway: told where its data ends, the decoder's memory
    // touched only as far as the data went.
    QByteArray intoMarker;
    {
        Writer w;
        for (int i = 0; i < 12; ++i) {
            QByteArray comment("\xFF\xFE\xFF\xFD", 4);
            comment += QByteArray(0xFFFD - 2, 'c');
            w.Raw(comment);
        }
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(16384, 16384, { { 1 } });
        const qsizetype header = w.Bytes().size();
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        intoMarker = w.Bytes().left(header + (w.Bytes().size() - header) / 2) + QByteArray("\xFF\xD9", 2);
    }
    const QString cut = write(QStringLiteral("cut.jpg"), intoMarker);
    struct Case {
        const char* name;
        QString path;
        QSize box;
        const char* words;
    };
    const Case cases[] = {
        { "a flood of scans, its thumbnail", flood, QSize(160, 120), "cannot be read, over the work limit" },
        { "a flood of scans, decoded for a print", flood, QSize(4000, 3000), "cannot be read, over the work limit" },
        { "a huge picture in a small file, its thumbnail", huge, QSize(160, 160),
          "a file too short to hold the picture its header announces" },
        { "a huge picture in a small file, decoded for a print", huge, QSize(8192, 8192),
          "a file too short to hold the picture its header announces" },
        { "a huge picture running into a marker, its thumbnail", cut, QSize(160, 160),
          "premature end of data segment" },
        { "a huge picture running into a marker, decoded for a print", cut, QSize(16384, 16384),
          "over the work limit: making the pixels" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TImageCodec::LoadFromFile(c.path, c.box.width(), c.box.height());
            ADD_FAILURE() << "decoded";
        } catch (const EImgTooBig& e) {
            ADD_FAILURE() << "too big instead of unreadable: " << e.what();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.words))) << e.Message().toStdString();
        }
    }
    // A stop asked while the picture is decoded (its file read whole in
    // its first piece) ends the decode, from the DC reader and from the
    // decoder's work alike.
    const QString photo = write(QStringLiteral("photo.jpg"),
                                scansJpeg(scansPicture(QSize(1600, 1200), 8), kCodings[5]));
    for (const QSize box : { QSize(200, 150), QSize(1600, 1200) }) {
        SCOPED_TRACE(box.width());
        constexpr int kPolls = 40;
        TStopAfterPolls stop(kPolls);
        const ThreadCancel::Scope scope(&stop);
        EXPECT_THROW(TImageCodec::LoadFromFile(photo, box.width(), box.height()), ECancel);
        EXPECT_EQ(stop.Polls(kPolls), kPolls);
    }
}

namespace {

// The whole band of a grey picture refined bit by bit after its DC: each
// refinement walks the 63 coefficients of every block whatever its data.
std::vector<Band> wholeBandRefined()
{
    std::vector<Band> bands { { 0, 0, 0, 0 }, { 1, 63, 0, 13 } };
    for (int al = 12; al >= 0; --al)
        bands.push_back({ 1, 63, al + 1, al });
    return bands;
}

// The peak resident size of this process from here on, in MiB above the
// size here.
class TPeakRise {
public:
    TPeakRise()
        : fBase(statusKb("VmRSS:"))
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
    }
    double Mib() const { return double(statusKb("VmHWM:") - fBase) / 1024.0; }

private:
    static long statusKb(const char* key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
        return 0;
    }
    long fBase;
};

// How a way of reading the kiosk has ends: the picture's size, or the
// words of the refusal.
QString readingOutcome(const std::function<QImage()>& read)
{
    try {
        const QImage img = read();
        return img.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
    } catch (const EImgTooBig& e) {
        return QStringLiteral("too big: ") + e.Message();
    } catch (const Exception& e) {
        return e.Message();
    }
}

} // namespace

// Every way the kiosk reads a JPEG (a list's thumbnail, a print, a
// thumbnail embedded in a picture or given by a phone) keeps the same
// limits: each crafted file is refused by the limit named, within bounded
// memory, and no padding buys it more; genuine pictures of the kinds that
// come near the limits (flat pictures of 48 megapixels whose DC comes in
// one scan) read whole.
TEST(TJpegScansEighth, EveryWayOfReadingRefusesACraftedFileByItsLimitAndReadsAGenuineOne)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeInto(dir, name, bytes); };
    const QByteArray refined = greyScans(4096, 4096, wholeBandRefined());
    std::vector<Band> restarted;
    for (int i = 0; i < 200; ++i)
        for (const Band& b : wholeBandRefined())
            restarted.push_back(b);
    const QString flat420 = dir.filePath(QStringLiteral("flat-420.jpg"));
    const QString flat444 = dir.filePath(QStringLiteral("flat-444.jpg"));
    for (const bool half : { true, false }) {
        jpegwork::Options o;
        o.progressive = true;
        o.singleDcScan = true;
        o.halfColour = half;
        ASSERT_TRUE(jpegwork::writeJpeg(half ? flat420 : flat444, 8000, 6000, jpegwork::flatRows(8000, 6000), o));
    }
    const QString arithPhoto = dir.filePath(QStringLiteral("arith-photo.jpg"));
    {
        jpegwork::Options o;
        o.arithmetic = true;
        ASSERT_TRUE(jpegwork::writeJpeg(arithPhoto, 1000, 750, jpegwork::cameraRows(1000, 750, 9), o));
    }
    struct Case {
        const char* name;
        QString path;
        const char* thumbnail; // the outcome holds these words
        const char* print;
        const char* embedded; // nullptr: not read as an embedded thumbnail
        double mostMib;
    };
    const Case cases[] = {
        { "the whole band refined again and again", write(QStringLiteral("refined.jpg"), refined),
          "over the work limit", "over the work limit", nullptr, 64 },
        { "the same behind 8 MiB of comments",
          write(QStringLiteral("padded.jpg"), jpegwork::paddedWithComments(refined, 8 << 20)), "over the work limit",
          "over the work limit", nullptr, 64 },
        { "a thumbnail whose refinements start again", write(QStringLiteral("small.jpg"), greyScans(1024, 768, restarted)),
          "over the progression limit", "over the progression limit", "none", 32 },
        { "arithmetic decisions for the last coefficient of each block",
          write(QStringLiteral("arith.jpg"),
                jpegwork::paddedWithComments(jpegwork::arithmeticLastCoefficient(16384, 16384, 1, false), 300000)),
          "over the work limit", "over the work limit", nullptr, 64 },
        { "a flat picture of 48 megapixels, colour halved, one DC scan", flat420, "160x120", "4000x3000", nullptr,
          400 },
        { "a flat picture of 48 megapixels, full colour, one DC scan", flat444, "160x120", "4000x3000", nullptr,
          600 },
        { "a photo coded arithmetically", arithPhoto, "160x120", "1000x750", "1000x750", 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(QFile(c.path).size());
        {
            const TPeakRise peak;
            const QString got = readingOutcome([&] { return TImageCodec::LoadFromFile(c.path, 160, 160); });
            EXPECT_TRUE(got.contains(QLatin1String(c.thumbnail))) << "thumbnail: " << got.toStdString();
            EXPECT_LT(peak.Mib(), c.mostMib) << "thumbnail";
        }
        {
            const TPeakRise peak;
            QRect decoded;
            const QString got = readingOutcome([&] {
                return TImageCodec::LoadPartFromFile(c.path, 4000, 3000, [](QSize) { return QRect(); }, decoded);
            });
            EXPECT_TRUE(got.contains(QLatin1String(c.print))) << "print: " << got.toStdString();
            EXPECT_LT(peak.Mib(), c.mostMib) << "print";
        }
        if (c.embedded) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString got = readingOutcome([&] { return TImageCodec::DecodeSmallPicture(f.readAll(), 1024); });
            EXPECT_EQ(got, QLatin1String(c.embedded));
        }
    }
}

// A large baseline picture with restart markers is decoded on several
// threads: a stop asked meanwhile ends every one of them at its next row.
TEST(TJpegScansEighth, AStopEndsADecodeOnSeveralThreads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("restarts.jpg"));
    jpegwork::Options o;
    o.restartRows = 1;
    ASSERT_TRUE(jpegwork::writeJpeg(path, 4000, 3000, jpegwork::cameraRows(4000, 3000, 3), o));
    QRect decoded;
    const auto whole = [](QSize) { return QRect(); };
    EXPECT_EQ(TImageCodec::LoadPartFromFile(path, 4000, 3000, whole, decoded).size(), QSize(4000, 3000));
    constexpr int kPolls = 20;
    TStopAfterPolls stop(kPolls);
    const ThreadCancel::Scope scope(&stop);
    EXPECT_THROW(TImageCodec::LoadPartFromFile(path, 4000, 3000, whole, decoded), ECancel);
    EXPECT_EQ(stop.Polls(kPolls), kPolls);
}

// The fuzz target's structure-aware mutation, a few of its seeds' worth in
// every run: scans repeated, dropped and moved, colours named again, tables
// and restart intervals redefined, each held against the decoder.
TEST(TJpegScansEighth, StructuredMutationsOfTheSeedsKeepTheInvariants)
{
    const auto corpus = testsupport::fuzzCorpus(QStringLiteral("jpeg_scans"));
    ASSERT_FALSE(corpus.isEmpty());
    int changed = 0;
    unsigned seed = 113;
    for (const auto& [name, bytes] : corpus) {
        SCOPED_TRACE(name.toStdString());
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> data(size_t(bytes.size()) * 2 + 64);
            std::memcpy(data.data(), bytes.constData(), size_t(bytes.size()));
            const size_t size = JpegScansMutate(data.data(), size_t(bytes.size()), data.size(), ++seed, nullptr);
            changed += size != size_t(bytes.size()) || std::memcmp(data.data(), bytes.constData(), size) != 0;
            JpegScansFuzzOneInput(data.data(), size);
        }
    }
    EXPECT_GT(changed * 2, int(corpus.size()) * 40);
}

namespace {

// The scans of libjpeg's own progression for a picture of that size in
// that many colours (three: luma and colour differences, colour halved
// both ways or not), as the decoder's watch counts them, and the blocks
// the picture holds.
std::vector<TJpegLimits::TScan> libjpegProgression(int width, int height, int colours, bool halfColour,
                                                   qint64& stored)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = colours;
    cinfo.in_color_space = colours == 1 ? JCS_GRAYSCALE : colours == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (!halfColour)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < cinfo.num_components; ++c) {
        maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
    }
    const auto blocksAcross = [&](int c) {
        return (qint64(width) * cinfo.comp_info[c].h_samp_factor + 8 * maxH - 1) / (8 * maxH);
    };
    const auto blocksDown = [&](int c) {
        return (qint64(height) * cinfo.comp_info[c].v_samp_factor + 8 * maxV - 1) / (8 * maxV);
    };
    stored = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        stored += blocksAcross(c) * blocksDown(c);
    const qint64 mcus = (qint64(width) + 8 * maxH - 1) / (8 * maxH) * ((qint64(height) + 8 * maxV - 1) / (8 * maxV));
    std::vector<TJpegLimits::TScan> scans;
    for (int i = 0; i < cinfo.num_scans; ++i) {
        const jpeg_scan_info& info = cinfo.scan_info[i];
        TJpegLimits::TScan scan;
        scan.count = info.comps_in_scan;
        int inMcu = 0;
        for (int k = 0; k < info.comps_in_scan; ++k) {
            const int c = info.component_index[k];
            scan.component[size_t(k)] = c;
            inMcu += cinfo.comp_info[c].h_samp_factor * cinfo.comp_info[c].v_samp_factor;
        }
        scan.ss = info.Ss;
        scan.se = info.Se;
        scan.ah = info.Ah;
        scan.al = info.Al;
        const int c0 = info.component_index[0];
        scan.blocks = info.comps_in_scan == 1 ? blocksAcross(c0) * blocksDown(c0) : mcus * inMcu;
        scans.push_back(scan);
    }
    jpeg_destroy_compress(&cinfo);
    return scans;
}

} // namespace

// A genuine picture is never refused: a flat picture in libjpeg's own
// progression, of one, three or four colours and up to 100 megapixels,
// takes its work from the free allowance alone (its scans' data, a bit a
// block in its first scan, buys almost nothing), its pixels made at their
// full size included. Counted without decoding: such a file of four colours
// takes seconds to decode.
TEST(TJpegLimits, LibjpegsOwnProgressionOfAFlatPictureReadsUpTo100Megapixels)
{
    const struct {
        int width;
        int height;
        int colours;
        bool half;
    } cases[] = {
        { 12288, 8192, 1, false }, { 12288, 8192, 3, true }, { 12288, 8192, 3, false }, { 12288, 8192, 4, false },
        { 8000, 6000, 4, false },  { 641, 479, 4, false },  { 16, 16, 3, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2, %3 colours").arg(c.width).arg(c.height).arg(c.colours).toStdString());
        qint64 stored = 0;
        const auto scans = libjpegProgression(c.width, c.height, c.colours, c.half, stored);
        ASSERT_GE(scans.size(), 6u);
        // The file holds its scans' data: a bit a block in its first scan.
        const qint64 coded = stored / 8;
        TJpegLimits limits(coded + 1000);
        ASSERT_TRUE(limits.Frame(stored, true));
        ASSERT_TRUE(limits.Making(TJpegLimits::OutputWork(stored, 8, qint64(c.width) * c.height)))
            << limits.Refusal().toStdString();
        for (const TJpegLimits::TScan& scan : scans) {
            ASSERT_TRUE(limits.Scan(scan)) << limits.Refusal().toStdString();
            limits.Coded(coded / qint64(scans.size()));
        }
        EXPECT_TRUE(limits.Output()) << limits.Refusal().toStdString();
    }
}

// Making the pixels is work the decode is charged for. A frame past what a
// flat picture of 100 megapixels in four colours may take is refused before
// anything is decoded when even a single visit of its blocks and its pixels
// made whole would pass what its file could buy; one just past it, its
// scans having spent what its allowance gives, is refused before its pixels
// are made whole. Made at an eighth, they cost next to nothing.
TEST(TJpegLimits, MakingThePixelsCountsAgainstTheWorkLimit)
{
    {
        const int side = 16384;
        const qint64 stored = qint64(side / 8) * (side / 8) * 4;
        TJpegLimits limits(stored / 8);
        ASSERT_TRUE(limits.Frame(stored, true));
        EXPECT_FALSE(limits.Making(TJpegLimits::OutputWork(stored, 8, qint64(side) * side)));
        EXPECT_TRUE(limits.Refusal().contains(QLatin1String("over the work limit: making the pixels")))
            << limits.Refusal().toStdString();
        TJpegLimits eighth(stored / 8);
        ASSERT_TRUE(eighth.Frame(stored, true));
        EXPECT_TRUE(eighth.Making(TJpegLimits::OutputWork(stored, 1, qint64(side) * side / 64)));
    }
    const int width = 13000;
    const int height = 8192;
    const qint64 perColour = qint64(width / 8) * (height / 8);
    const qint64 stored = perColour * 4;
    const qint64 coded = stored / 8;
    for (const int scale : { 8, 1 }) {
        SCOPED_TRACE(scale);
        TJpegLimits limits(coded);
        ASSERT_TRUE(limits.Frame(stored, true));
        ASSERT_TRUE(limits.Making(
            TJpegLimits::OutputWork(stored, scale, qint64(width) * height * scale * scale / 64)));
        TJpegLimits::TScan dc;
        dc.count = 4;
        dc.component = { 0, 1, 2, 3 };
        dc.blocks = stored;
        ASSERT_TRUE(limits.Scan(dc));
        limits.Coded(coded);
        // The first AC band of the first colour, sent again and again until
        // one more would pass the limit without the pixels.
        TJpegLimits::TScan ac;
        ac.count = 1;
        ac.component = { 0 };
        ac.ss = 1;
        ac.se = 63;
        ac.al = 1;
        ac.blocks = perColour;
        const qint64 one = TJpegLimits::ScanWork(ac, false, true);
        while (limits.Work() + one <= TJpegLimits::MostWork(stored, coded))
            ASSERT_TRUE(limits.Scan(ac)) << limits.Refusal().toStdString();
        if (scale == 8) {
            EXPECT_FALSE(limits.Output());
            EXPECT_TRUE(limits.Refusal().contains(QLatin1String("over the work limit: making the pixels")))
                << limits.Refusal().toStdString();
        } else {
            EXPECT_TRUE(limits.Output()) << limits.Refusal().toStdString();
        }
    }
}

// A progressive picture in four colours (CMYK, as Adobe stores it) gets its
// thumbnail from its DC alone, whole or cut after its DC: the decoder's own
// pixels at an eighth, without the decoder's store of every coefficient.
TEST(TJpegScansEighth, FourColoursGiveTheDecodersEighthFromTheirDc)
{
    QTemporaryDir dir;
    const QSize size(800, 600);
    jpegwork::Options o;
    o.progressive = true;
    o.colours = 4;
    const QString wholePath = dir.filePath(QStringLiteral("cmyk.jpg"));
    ASSERT_TRUE(jpegwork::writeJpeg(wholePath, size.width(), size.height(),
                                    jpegwork::cameraRows(size.width(), size.height(), 5), o));
    QFile wholeFile(wholePath);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray whole = wholeFile.readAll();
    const QByteArray dcOnly = jpegwork::firstScanAlone(whole);
    const QString dcPath = writeInto(dir, QStringLiteral("cmyk-dc.jpg"), dcOnly);
    for (const auto& [path, bytes] : { std::pair(wholePath, whole), std::pair(dcPath, dcOnly) }) {
        SCOPED_TRACE(path.toStdString());
        QByteArray copy = bytes;
        QBuffer device(&copy);
        device.open(QIODevice::ReadOnly);
        QImage eighth;
        QString problem;
        ASSERT_EQ(TJpegScansEighth::Read(device, TJpegScansEighth::TColour::Cmyk, eighth, problem),
                  TJpegScansEighth::TOutcome::Decoded)
            << problem.toStdString();
        const QImage ref = JpegDecoderPixels(bytes, 1);
        EXPECT_EQ(eighth, ref);
        EXPECT_EQ(TImageCodec::LoadFromFile(path, 100, 75).convertToFormat(QImage::Format_RGB32), ref);
    }
}

// A thumbnail smaller than the eighth has the eighth's rows shrunk as they
// are made: the same pixels as the codec's row shrink over the whole
// eighth, in each kind of colour and for a shrink uneven across and down.
TEST(TJpegScansEighth, AThumbnailShrunkOnTheWayIsTheWholeEighthShrunk)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int colours;
        bool halfColour;
        QSize size;
        QSize box;
        bool dcOnly; // the file cut after its first scan
    };
    const Case cases[] = {
        { "grey", 1, false, QSize(1600, 1200), QSize(160, 160), false },
        { "colours at half size, uneven", 3, true, QSize(1283, 977), QSize(101, 160), false },
        { "colours at full size, DC only", 3, false, QSize(1600, 1190), QSize(160, 160), true },
        { "four colours", 4, false, QSize(1000, 1000), QSize(125, 124), false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jpegwork::Options o;
        o.progressive = true;
        o.colours = c.colours;
        o.halfColour = c.halfColour;
        const QString path = dir.filePath(QStringLiteral("shrunk%1.jpg").arg(n++));
        ASSERT_TRUE(jpegwork::writeJpeg(path, c.size.width(), c.size.height(),
                                        jpegwork::cameraRows(c.size.width(), c.size.height(), 9), o));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (c.dcOnly) {
            bytes = jpegwork::firstScanAlone(bytes);
            writeInto(dir, QFileInfo(path).fileName(), bytes);
        }
        const auto colour = c.colours == 1 ? TJpegScansEighth::TColour::Grey
            : c.colours == 3               ? TJpegScansEighth::TColour::YCbCr
                                           : TJpegScansEighth::TColour::Cmyk;
        const auto read = [&](QSize shrunkTo, QImage& out) {
            QByteArray copy = bytes;
            QBuffer device(&copy);
            device.open(QIODevice::ReadOnly);
            QString problem;
            return TJpegScansEighth::Read(device, colour, out, problem, nullptr, shrunkTo);
        };
        QImage whole;
        ASSERT_EQ(read(QSize(), whole), TJpegScansEighth::TOutcome::Decoded);
        const QImage thumbnail = TImageCodec::LoadFromFile(path, c.box.width(), c.box.height())
                                     .convertToFormat(QImage::Format_RGB32);
        const QSize wanted = thumbnail.size();
        ASSERT_TRUE(wanted.width() < whole.width() && wanted.height() < whole.height());
        ImageShrink::TRowShrink shrink(whole.size(), wanted, QImage::Format_RGB32);
        for (int y = 0; y < whole.height(); ++y) {
            std::memcpy(shrink.InputRow(y), whole.constScanLine(y), size_t(whole.width()) * 4);
            shrink.InputRowDone(y);
        }
        const QImage expected = shrink.TakeResult();
        QImage shrunk;
        ASSERT_EQ(read(wanted, shrunk), TJpegScansEighth::TOutcome::Decoded);
        EXPECT_EQ(shrunk, expected);
        EXPECT_EQ(thumbnail, expected);
        // Asked for the eighth's own size, or more: the whole eighth.
        QImage same;
        ASSERT_EQ(read(whole.size() + QSize(1, 0), same), TJpegScansEighth::TOutcome::Decoded);
        EXPECT_EQ(same, whole);
    }
}

// Four colours of 48 megapixels in libjpeg's own progression, one colour or
// a sky's gradient, read whole for a thumbnail and a print. Seconds of
// decoding in an optimised build: left out of a sanitized one (the
// allowance they take is counted without decoding above, and the picture
// bomb benchmark reads them).
TEST(TJpegScansEighth, FourColoursOf48MegapixelsInLibjpegsProgressionRead)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an optimised build's check";
#else
    QTemporaryDir dir;
    for (const bool sky : { false, true }) {
        SCOPED_TRACE(sky);
        jpegwork::Options o;
        o.progressive = true;
        o.colours = 4;
        const QString path = dir.filePath(QStringLiteral("cmyk.jpg"));
        ASSERT_TRUE(jpegwork::writeJpeg(path, 8000, 6000,
                                        sky ? jpegwork::skyRows(8000, 6000) : jpegwork::flatRows(8000, 6000), o));
        EXPECT_EQ(readingOutcome([&] { return TImageCodec::LoadFromFile(path, 160, 160); }), QLatin1String("160x120"));
        QRect decoded;
        EXPECT_EQ(readingOutcome([&] {
                      return TImageCodec::LoadPartFromFile(path, 4000, 3000, [](QSize) { return QRect(); }, decoded);
                  }),
                  QLatin1String("4000x3000"));
    }
#endif
}
