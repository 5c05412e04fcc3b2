// A progressive JPEG none of whose AC coefficients is coded, made from its
// DC alone: held against the decoder's own pixels (its block smoothing
// off) at every size the decoder is asked for, and through the codec.
#include "JpegScansFuzzEntry.h"
#include "JpegWorkPictures.h"
#include "LyingPictures.h"
#include "PictureDifference.h"
#include "UImageCodec.h"
#include "UJpegDcRows_p.h"
#include "UJpegScansEighth_p.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <jpeglib.h>

namespace {
// Inside a name of their own: a unity build puts other tests' helpers
// beside these.
namespace dcrowstest {

struct Fixture {
    const char* name;
    int colours; // 1 grey, 3 luma and colour differences, 4 CMYK as Adobe stores it
    int lumaH; // the luma's sampling (colours sampled once)
    int lumaV;
    QSize size;
};

const Fixture kFixtures[] = {
    { "grey", 1, 1, 1, QSize(203, 141) },
    { "YCbCr 4:4:4", 3, 1, 1, QSize(197, 133) },
    { "YCbCr 4:2:0", 3, 2, 2, QSize(205, 139) },
    { "YCbCr 4:2:2", 3, 2, 1, QSize(199, 121) },
    { "YCbCr 4:4:0", 3, 1, 2, QSize(187, 149) },
    { "CMYK", 4, 1, 1, QSize(211, 127) },
};

// Colour that changes from block to block and inside blocks: edges and
// grain, so that every block's DC is its own and the colour planes'
// enlargement across block edges shows.
QImage edgesPicture(QSize size)
{
    QImage img(size, QImage::Format_RGB888);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grain(-35, 35);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int edge = ((x / 13 + y / 11) % 3) * 60;
            line[3 * x] = uchar(std::clamp(x * 255 / size.width() + grain(rng) + edge, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(y * 255 / size.height() + grain(rng) - edge / 2, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(200 - edge + grain(rng), 0, 255));
        }
    }
    return img;
}

// The fixture in libjpeg's own progression, whole.
QByteArray wholeJpeg(const Fixture& f, const QImage& picture)
{
    if (f.colours == 4) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cmyk.jpg"));
        jpegwork::Options o;
        o.progressive = true;
        o.colours = 4;
        const jpegwork::TRowFill rows = [&picture](int y, std::vector<JSAMPLE>& row) {
            std::memcpy(row.data(), picture.constScanLine(y), row.size());
        };
        if (!jpegwork::writeJpeg(path, picture.width(), picture.height(), rows, o))
            return QByteArray();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const QImage src = f.colours == 1 ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
    return lyingpictures::jpegWith(src, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, 88, TRUE);
        if (f.colours == 3) {
            cinfo.comp_info[0].h_samp_factor = f.lumaH;
            cinfo.comp_info[0].v_samp_factor = f.lumaV;
        }
        jpeg_simple_progression(&cinfo);
    });
}

struct Decoder {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr err {};
    Decoder(const QByteArray& bytes, int scaleNum)
    {
        cinfo.err = jpeg_std_error(&err);
        JpegDecoderAtScale(cinfo, bytes, scaleNum);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

// The same pixels from the DC the progressive reader keeps (null when it
// leaves the picture: outcome says how it ended).
QImage dcPixels(const QByteArray& bytes, int scaleNum, TJpegScansEighth::TOutcome& outcome)
{
    Decoder d(bytes, scaleNum);
    if (!TJpegDcRows::Handles(d.cinfo)) {
        ADD_FAILURE() << "sampling not handled";
        return QImage();
    }
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    std::vector<TJpegScansEighth::TDcPlane> planes;
    QString problem;
    outcome = TJpegScansEighth::ReadDc(device, planes, problem);
    if (outcome != TJpegScansEighth::TOutcome::Decoded)
        return QImage();
    TJpegDcRows rows(d.cinfo, std::move(planes));
    QImage out(int(d.cinfo.output_width), int(d.cinfo.output_height), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        rows.Row(y, out.scanLine(y));
    return out;
}

using picturediff::largestDifference;

// The bytes written into the folder under that name: its path.
QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

} // namespace dcrowstest
} // namespace


// Grey, the usual samplings of luma and colour differences and Adobe's
// CMYK, cut after their DC scan, at every reduction the decoder offers:
// the decoder's own bytes (its fancy upsampling of halved colour planes
// at the sizes where it enlarges them, its scaled transforms where it
// does not).
TEST(TJpegDcRows, APictureOfItsDcAloneIsTheDecodersOwn)
{
    using namespace dcrowstest;
    for (const Fixture& f : kFixtures) {
        const QByteArray dcOnly = jpegwork::firstScanAlone(wholeJpeg(f, edgesPicture(f.size)));
        ASSERT_FALSE(dcOnly.isEmpty()) << f.name;
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(k) + "/8");
            TJpegScansEighth::TOutcome outcome {};
            const QImage ours = dcPixels(dcOnly, k, outcome);
            ASSERT_EQ(outcome, TJpegScansEighth::TOutcome::Decoded);
            const QImage ref = JpegDecoderPixels(dcOnly, k);
            ASSERT_EQ(ours.size(), ref.size());
            qint64 differing = 0;
            EXPECT_EQ(largestDifference(ours, ref, differing), 0) << differing << " channels differ";
        }
    }
}

// A picture whose AC scans code only zeros (libjpeg's progression of flat
// colour) is made from its DC too; one whose AC coefficients are coded
// anywhere, even in its very last block, is left to the decoder.
TEST(TJpegDcRows, OnlyAPictureWithoutAnyAcCoefficientIsMadeFromItsDc)
{
    using namespace dcrowstest;
    const QSize size(160, 96);
    QImage flat(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            flat.setPixelColor(x, y, QColor(x / 16 * 20, 200 - y / 16 * 10, 90));
    QImage lastBlock = flat;
    for (int y = size.height() - 8; y < size.height(); ++y)
        for (int x = size.width() - 8; x < size.width(); ++x)
            lastBlock.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    for (const Fixture& f : { kFixtures[0], kFixtures[2], kFixtures[5] }) {
        SCOPED_TRACE(f.name);
        const QByteArray zeros = wholeJpeg(f, flat);
        TJpegScansEighth::TOutcome outcome {};
        const QImage ours = dcPixels(zeros, 8, outcome);
        ASSERT_EQ(outcome, TJpegScansEighth::TOutcome::Decoded);
        qint64 differing = 0;
        EXPECT_EQ(largestDifference(ours, JpegDecoderPixels(zeros, 8), differing), 0);
        for (const QImage& coded : { lastBlock, edgesPicture(size) }) {
            EXPECT_TRUE(dcPixels(wholeJpeg(f, coded), 8, outcome).isNull());
            EXPECT_EQ(outcome, TJpegScansEighth::TOutcome::NotHandled);
        }
    }
}

// Through the codec: a print of such a picture, whole at its size or a
// part of it shrunk, is the one the decoder's pixels give.
TEST(TJpegDcRows, TheCodecsPrintOfADcOnlyPictureIsTheDecodersPixels)
{
    using namespace dcrowstest;
    QTemporaryDir dir;
    int n = 0;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const QByteArray dcOnly = jpegwork::firstScanAlone(wholeJpeg(f, edgesPicture(f.size * 2)));
        const QString path = written(dir, QStringLiteral("dc%1.jpg").arg(n++), dcOnly);
        const QImage ref = JpegDecoderPixels(dcOnly, 8);
        QRect decoded;
        const QImage whole = TImageCodec::LoadPartFromFile(path, ref.width(), ref.height(),
                                                           [](QSize) { return QRect(); }, decoded)
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(whole.size(), ref.size());
        qint64 differing = 0;
        EXPECT_EQ(largestDifference(whole, ref, differing), 0);
        // The lower half of a quarter-size print: the decoder's half-size
        // rows shrunk by the codec, as for any picture.
        const QSize quarter((ref.width() + 3) / 4, (ref.height() + 3) / 4);
        const auto lowerHalf = [](QSize s) { return QRect(0, s.height() / 2, s.width(), s.height() - s.height() / 2); };
        const QImage part = TImageCodec::LoadPartFromFile(path, quarter.width(), quarter.height(), lowerHalf, decoded)
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(part.isNull());
        ASSERT_EQ(part.size(), quarter);
        const QImage shrunk = ref.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect rows = decoded.intersected(QRect(QPoint(0, 0), quarter));
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_LT(largestDifference(part.copy(rows), shrunk.copy(rows), differing), 48);
    }
}

// Read into a box as the kiosk printer's print reads its photo: the
// decoder's reduction that covers the box (here 3/8, which fills it
// exactly) made from the DC, the decoder's pixels at that reduction.
TEST(TJpegDcRows, AReducedReadOfADcOnlyPictureIsTheDecodersPixelsAtThatReduction)
{
    using namespace dcrowstest;
    QTemporaryDir dir;
    int n = 0;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const QByteArray dcOnly = jpegwork::firstScanAlone(wholeJpeg(f, edgesPicture(QSize(400, 288))));
        const QString path = written(dir, QStringLiteral("reduced%1.jpg").arg(n++), dcOnly);
        const QImage ref = JpegDecoderPixels(dcOnly, 3);
        ASSERT_EQ(ref.size(), QSize(150, 108));
        const QImage read = TImageCodec::LoadFromFile(path, ref.width(), ref.height()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(read.size(), ref.size());
        qint64 differing = 0;
        EXPECT_EQ(largestDifference(read, ref, differing), 0) << differing << " channels differ";
    }
}

// Onto a print's grid, such a picture gives its pixels in RGB (not the
// planes of a camera's sampling, which it does not keep): at one grid
// point a pixel, the decoder's pixels.
TEST(TJpegDcRows, OntoAPrintsGridSuchAPictureGivesTheDecodersPixels)
{
    using namespace dcrowstest;
    QTemporaryDir dir;
    const Fixture& f = kFixtures[2];
    const QByteArray dcOnly = jpegwork::firstScanAlone(wholeJpeg(f, edgesPicture(f.size)));
    const QString path = written(dir, QStringLiteral("dc.jpg"), dcOnly);
    TPixelGrid grid;
    grid.size = f.size;
    grid.origin = QPointF(0, 0);
    grid.step = QSizeF(1, 1);
    const TGridFrame frame = TImageCodec::LoadOntoGrid(path, grid);
    ASSERT_FALSE(frame.rgb.isNull());
    EXPECT_TRUE(frame.luma.isNull());
    const QImage ref = JpegDecoderPixels(dcOnly, 8);
    ASSERT_EQ(frame.rgb.size(), ref.size());
    qint64 differing = 0;
    EXPECT_LE(largestDifference(frame.rgb.convertToFormat(QImage::Format_RGB32), ref, differing), 1);
}
