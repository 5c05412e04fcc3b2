// Shrinking a decoded picture to the size asked of the codec, and large
// pictures written in bands: both against plain references.
#include "UImageCodec.h"
#include "UImageShrink_p.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

QImage noise(QSize size, unsigned seed)
{
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng() % 64);
            line[x] = qRgb((x * 191 / size.width() + n) & 255, (y * 191 / size.height() + n) & 255, int(rng() % 256));
        }
    }
    return img;
}

// The area average in double precision: each output pixel the mean of the
// input it covers, each input pixel weighted by the part inside.
double areaMean(const QImage& src, QSize to, int ox, int oy, int shift)
{
    const double sx = double(src.width()) / to.width();
    const double sy = double(src.height()) / to.height();
    double sum = 0;
    for (int y = int(oy * sy); y < std::min(src.height(), int(std::ceil((oy + 1) * sy))); ++y) {
        const double wy = std::min((oy + 1) * sy, y + 1.0) - std::max(oy * sy, double(y));
        for (int x = int(ox * sx); x < std::min(src.width(), int(std::ceil((ox + 1) * sx))); ++x) {
            const double wx = std::min((ox + 1) * sx, x + 1.0) - std::max(ox * sx, double(x));
            sum += wx * wy * double((src.pixel(x, y) >> shift) & 0xFF);
        }
    }
    return sum / (sx * sy);
}

// src shrunk as a decoder's rows are: fed to the shrink row by row.
QImage shrinkRows(const QImage& src, QSize to)
{
    ImageShrink::TRowShrink shrink(src.size(), to, src.format());
    if (shrink.IsNull())
        return QImage();
    for (int y = 0; y < src.height(); ++y) {
        std::memcpy(shrink.InputRow(y), src.constScanLine(y), size_t(src.width()) * 4);
        shrink.InputRowDone(y);
    }
    return shrink.TakeResult();
}

} // namespace

TEST(ImageShrink, RowsShrinkToThePlainAreaMean)
{
    // Shrinks by less than half (the decoder's reduction leaves these: two
    // taps, three taps, one side not shrunk), by more (any number of taps),
    // widths that leave the vector loops' tails. Only a few input rows are
    // kept at a time: a row read after it was dropped would show.
    struct Case {
        const char* name;
        QSize from, to;
    };
    const Case cases[] = {
        { "800x600 to 640x480 (two taps)", QSize(800, 600), QSize(640, 480) },
        { "333x217 to 250x199 (three taps)", QSize(333, 217), QSize(250, 199) },
        { "width only", QSize(101, 40), QSize(77, 40) },
        { "height only", QSize(40, 101), QSize(40, 77) },
        { "by more than half", QSize(750, 500), QSize(160, 107) },
        { "tiny", QSize(5, 3), QSize(2, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage src = noise(c.from, unsigned(c.from.width()));
        const QImage out = shrinkRows(src, c.to);
        ASSERT_EQ(out.size(), c.to);
        ASSERT_EQ(out.format(), src.format());
        int worst = 0;
        for (int y = 0; y < c.to.height(); ++y)
            for (int x = 0; x < c.to.width(); ++x)
                for (int shift : { 0, 8, 16 }) {
                    const int got = int((out.pixel(x, y) >> shift) & 0xFF);
                    worst = std::max(worst, std::abs(got - int(std::lround(areaMean(src, c.to, x, y, shift)))));
                }
        EXPECT_LE(worst, 1);
        // Opaque stays opaque.
        EXPECT_EQ(qAlpha(out.pixel(c.to.width() - 1, c.to.height() - 1)), 255);
    }
}

TEST(ImageShrink, LargePicturesAreWrittenInBandsThatDecodeToTheSamePixels)
{
    // A print-sized picture is compressed in bands on several threads, a
    // small one in one piece: the bytes differ (restart markers between the
    // bands) but every decoded pixel is the one the whole picture gives, and
    // the file does not depend on how many threads made it.
    QTemporaryDir dir;
    const QImage big = noise(QSize(1700, 1400), 3);
    const QByteArray bands = TImageCodec::EncodeJpeg(big, 92, 300);
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    TImageCodec::SaveToFile(big, path, 92, 300);
    EXPECT_EQ(testsupport::readAll(path), bands);

    // The same picture drawn band by band by a callback.
    const QString drawn = dir.filePath(QStringLiteral("drawn.jpg"));
    TImageCodec::SaveBandsToFile(
        big.size(),
        [&](int y0, QImage& band) {
            for (int y = 0; y < band.height(); ++y)
                std::memcpy(band.scanLine(y), big.constScanLine(y0 + y), size_t(big.bytesPerLine()));
        },
        drawn, 92, 300);
    EXPECT_EQ(testsupport::readAll(drawn), bands);

    // Reference: the top rows alone make a picture small enough to be
    // written in one piece; its pixels are the top rows of the big one.
    const QImage top = big.copy(0, 0, 1700, 1200 * 1024 / 1700);
    const QImage topBack = TImageCodec::LoadFromFile(path);
    ASSERT_EQ(topBack.size(), big.size());
    const QString topPath = dir.filePath(QStringLiteral("top.jpg"));
    TImageCodec::SaveToFile(top, topPath, 92, 300);
    const QImage topAlone = TImageCodec::LoadFromFile(topPath);
    // Rows of whole MCUs above the last one of the top picture decode alike.
    const int rows = (top.height() / 16 - 1) * 16;
    for (int y = 0; y < rows; ++y)
        ASSERT_EQ(std::memcmp(topBack.constScanLine(y), topAlone.constScanLine(y), size_t(top.width()) * 4), 0) << y;
    EXPECT_EQ(TImageCodec::ReadImageSize(path), big.size());
}
