// Shrinking a decoded picture to the size asked of the codec, and large
// pictures written in bands: both against plain references.
#include "PrintFidelityMeasure.h"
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

// The weights of output pixel i of `to` over `from` input pixels, in double
// precision: the kernel on the pixel's centre, stretched by the shrink,
// taps past the edges counted for the edge pixel, summing to one.
std::vector<std::pair<int, double>> lanczosTaps(int from, int to, int i)
{
    const double scale = double(from) / to;
    const double stretch = std::max(1.0, scale);
    const double centre = (i + 0.5) * scale - 0.5;
    std::vector<std::pair<int, double>> taps;
    double sum = 0;
    for (int j = int(std::floor(centre - 3 * stretch)); j <= int(std::ceil(centre + 3 * stretch)); ++j) {
        const double w = printfidelity::lanczos3((j - centre) / stretch);
        taps.emplace_back(std::clamp(j, 0, from - 1), w);
        sum += w;
    }
    for (auto& t : taps)
        t.second /= sum;
    return taps;
}

double lanczosAt(const QImage& src, QSize to, int ox, int oy, int shift)
{
    double v = 0;
    for (const auto& [y, wy] : lanczosTaps(src.height(), to.height(), oy))
        for (const auto& [x, wx] : lanczosTaps(src.width(), to.width(), ox))
            v += wx * wy * double((src.pixel(x, y) >> shift) & 0xFF);
    return std::clamp(v, 0.0, 255.0);
}

// src shrunk as a decoder's rows are: fed to the shrink row by row.
QImage shrinkRows(const QImage& src, QSize to,
                  ImageShrink::TShrinkFilter filter = ImageShrink::TShrinkFilter::Area)
{
    ImageShrink::TRowShrink shrink(src.size(), to, src.format(), filter);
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

TEST(ImageShrink, APrintsShrinkIsTheLanczosKernelInDoublePrecision)
{
    // The shrinks a print's decode leaves (by two and more, by less where
    // the decoder gives the whole picture), one side alone, widths that
    // leave the vector loops' tails, inputs narrower than the kernel. Only
    // the rows the kernel reads are kept at a time: a row read after it was
    // dropped would show.
    struct Case {
        const char* name;
        QSize from, to;
    };
    const Case cases[] = {
        { "by 2.26, as a camera's picture to a 10 x 15 print", QSize(203, 151), QSize(90, 67) },
        { "by exactly two", QSize(120, 80), QSize(60, 40) },
        { "by 1.13 (whole decode, a small shrink)", QSize(113, 75), QSize(100, 66) },
        { "by 3.9", QSize(195, 59), QSize(50, 15) },
        { "width only", QSize(203, 12), QSize(77, 12) },
        { "height only", QSize(12, 203), QSize(12, 77) },
        { "narrower than the kernel", QSize(9, 7), QSize(2, 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage src = noise(c.from, unsigned(c.from.height()));
        const QImage out = shrinkRows(src, c.to, ImageShrink::TShrinkFilter::Lanczos3);
        ASSERT_EQ(out.size(), c.to);
        ASSERT_EQ(out.format(), src.format());
        int worst = 0;
        for (int y = 0; y < c.to.height(); ++y)
            for (int x = 0; x < c.to.width(); ++x) {
                for (int shift : { 0, 8, 16 }) {
                    const int got = int((out.pixel(x, y) >> shift) & 0xFF);
                    worst = std::max(worst, std::abs(got - int(std::lround(lanczosAt(src, c.to, x, y, shift)))));
                }
                ASSERT_EQ(qAlpha(out.pixel(x, y)), 255) << x << "," << y;
            }
        EXPECT_LE(worst, 1);
    }

    // A flat area stays exactly flat (the weights sum to exactly one).
    QImage flat(QSize(301, 211), QImage::Format_RGB32);
    flat.fill(qRgb(3, 128, 254));
    const QImage out = shrinkRows(flat, QSize(133, 93), ImageShrink::TShrinkFilter::Lanczos3);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(3, 128, 254)) << x << "," << y;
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
