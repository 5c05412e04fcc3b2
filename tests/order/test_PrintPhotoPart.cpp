// A print file made from only the part of the photo it shows: the decoder's
// part holds the pixels of the whole photo as a print loads it, and the
// print file is the one the whole photo gives, byte for byte.
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UImageEffects.h"
#include "UImageTransfer.h"

#include "TestSupport.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

extern "C" {
#include <jpeglib.h>
}

namespace {

// Gradients with noise: every block of the JPEG differs, so that a pixel
// decoded from the wrong place or upsampled from the wrong neighbour shows.
QImage partNoise(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 rng(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng() % 48);
            line[x] = qRgb((x * 200 / size.width() + n) & 255, (y * 200 / size.height() + n) & 255,
                           ((x + 2 * y) / 3 + n) & 255);
        }
    }
    return img;
}

// Rows of got inside rect against the same pixels of whole.
void expectSamePixels(const QImage& got, const QImage& whole, const QRect& rect)
{
    ASSERT_EQ(got.size(), whole.size());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        ASSERT_EQ(std::memcmp(got.constScanLine(y) + rect.x() * 4, whole.constScanLine(y) + rect.x() * 4,
                              size_t(rect.width()) * 4),
                  0)
            << "row " << y;
}

// The file decoded by libjpeg alone, top to bottom on one thread, reduced
// by scaleNum / 8: the reference of every decode.
QImage plainDecode(const QString& path, unsigned scaleNum)
{
    const QByteArray bytes = testsupport::readAll(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = scaleNum;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    QImage img(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

} // namespace

TEST(PrintPhotoPart, TheDecodedPartHoldsThePixelsOfTheWholeDecode)
{
    QTemporaryDir dir;
    const QImage picture = partNoise(QSize(640, 480));
    const QString baseline = dir.filePath(QStringLiteral("baseline.jpg"));
    ASSERT_TRUE(testsupport::writeAll(baseline, TImageCodec::EncodeJpeg(picture, 90)));
    // A picture large enough to be written with restart markers (and read
    // back on several threads, in ranges that start at those markers).
    const QString restarts = dir.filePath(QStringLiteral("restarts.jpg"));
    TImageCodec::SaveToFile(partNoise(QSize(2400, 1600)), restarts, 90);
    // The same picture in progressive scans (the decoder holds every
    // coefficient before it gives a row) and as PNG (decoded whole).
    const QString progressive = dir.filePath(QStringLiteral("progressive.jpg"));
    {
        QImageWriter w(progressive, "jpeg");
        w.setQuality(90);
        w.setProgressiveScanWrite(true);
        ASSERT_TRUE(w.write(picture)) << w.errorString().toStdString();
    }
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(png));

    struct Case {
        const char* name;
        const QString* path;
        QSize box;         // 0 x 0: the whole size
        unsigned scaleNum; // the decoder's own reduction (k / 8) the box gives; 0: no plain reference
        QRect asked;       // in the picture as loaded for the box
        bool rowsSaved;    // fewer rows than the picture's are decoded
    };
    const Case cases[] = {
        { "inside, away from every edge", &baseline, QSize(), 8, QRect(150, 130, 200, 150), true },
        { "at the top left corner", &baseline, QSize(), 8, QRect(0, 0, 50, 40), true },
        { "at the bottom right corner", &baseline, QSize(), 8, QRect(590, 440, 50, 40), true },
        { "one pixel", &baseline, QSize(), 8, QRect(333, 222, 1, 1), true },
        { "starting on a block row", &baseline, QSize(), 8, QRect(64, 256, 100, 40), true },
        { "the whole picture", &baseline, QSize(), 8, QRect(0, 0, 640, 480), false },
        { "progressive scans", &progressive, QSize(), 8, QRect(200, 300, 120, 90), true },
        { "reduced by half: the part's rows by the print's kernel", &baseline, QSize(320, 240), 4,
          QRect(100, 60, 80, 50), true },
        { "reduced by less than half: the part's rows", &baseline, QSize(300, 225), 0, QRect(100, 60, 80, 50), true },
        { "reduced by more than two: the decoder's half, then the print's kernel", &baseline, QSize(150, 112), 0,
          QRect(10, 20, 80, 50), true },
        { "reduced, the part at the bottom", &baseline, QSize(300, 225), 0, QRect(0, 200, 300, 25), true },
        { "reduced, every row of the picture", &baseline, QSize(300, 225), 0, QRect(100, 0, 80, 225), false },
        { "not a JPEG: whole", &png, QSize(), 0, QRect(150, 130, 200, 150), false },
        { "restart markers, whole, on several threads", &restarts, QSize(), 8, QRect(0, 0, 2400, 1600), false },
        { "restart markers, a large part on several threads", &restarts, QSize(), 8, QRect(150, 250, 2000, 1200),
          true },
        { "restart markers, a small part", &restarts, QSize(), 8, QRect(1000, 1100, 300, 200), true },
        { "restart markers, reduced: decoded whole for the print's kernel", &restarts, QSize(1800, 1200), 6,
          QRect(0, 0, 1800, 1200), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = TImageCodec::LoadFromFile(*c.path, c.box.width(), c.box.height());
        if (c.scaleNum > 0) {
            const QImage plain = plainDecode(*c.path, c.scaleNum);
            expectSamePixels(whole, plain, plain.rect());
        }
        // The whole picture as a print loads it: what the screen gets when
        // the picture is not reduced; reduced, a larger decode shrunk by the
        // print's kernel, of the same size.
        QRect all;
        const QImage printWhole = TImageCodec::LoadPartFromFile(
            *c.path, c.box.width(), c.box.height(), [](QSize) { return QRect(); }, all);
        ASSERT_EQ(printWhole.size(), whole.size());
        EXPECT_EQ(all, printWhole.rect());
        if (c.box.isEmpty())
            expectSamePixels(printWhole, whole, whole.rect());
        QSize askedFor;
        QRect decoded;
        const QImage got = TImageCodec::LoadPartFromFile(
            *c.path, c.box.width(), c.box.height(),
            [&](QSize size) {
                askedFor = size;
                return c.asked;
            },
            decoded);
        ASSERT_EQ(got.size(), whole.size());
        if (!askedFor.isEmpty()) // the part is asked in the size that comes out
            EXPECT_EQ(askedFor, whole.size());
        // The part comes out as asked, as its rows across the picture (a
        // picture shrunk after decoding), or the whole picture where no
        // part can be decoded.
        EXPECT_TRUE(decoded == c.asked || decoded == QRect(0, c.asked.y(), whole.width(), c.asked.height())
                    || decoded == whole.rect());
        EXPECT_TRUE(decoded.contains(c.asked)) << decoded.x() << "," << decoded.y() << " " << decoded.width() << "x"
                                               << decoded.height();
        EXPECT_TRUE(whole.rect().contains(decoded));
        EXPECT_EQ(decoded.height() < whole.height(), c.rowsSaved);
        expectSamePixels(got, printWhole, decoded);
    }
}

namespace {

constexpr int kPartDpi = 120;

// The print file of the photo at path through the order's steps: the
// context prepared, the photo loaded at the size worth loading (only the
// part the print shows with part), rendered into out.
QByteArray printOf(const QString& photo, const TImageEffects& effects, QSizeF frameMm, bool part, QRect& decoded,
                   QSize& loaded, const QString& out)
{
    const QSizeF photoSize(TImageCodec::ReadImageSize(photo));
    const QSizeF printPixels(frameMm.width() * kPartDpi / 25.4, frameMm.height() * kPartDpi / 25.4);
    TImageEffectInfo info;
    const QSizeF s = TImageTransferTools::RenderPrepare(info, effects, frameMm, photoSize, true, false, 0, 0,
                                                        TOrderBitmapMode::obm_sizeMax, printPixels);
    const int w = int(std::lround(s.width()));
    const int h = int(std::lround(s.height()));
    QImage img;
    decoded = QRect();
    // Whole: the whole photo as a print loads it (an empty part).
    img = TImageCodec::LoadPartFromFile(
        photo, w, h,
        [&](QSize l) { return part ? TImageTransferTools::PrintPhotoPart(effects, info, l, out) : QRect(); },
        decoded);
    loaded = img.size();
    TImageTransferTools::RenderToFile(effects, info, std::move(img), false, out, 92, kPartDpi, decoded);
    return testsupport::readAll(out);
}

} // namespace

TEST(PrintPhotoPart, APrintFromThePartIsThePrintFromTheWholePhoto)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QSize photoSize(960, 640);
    ASSERT_TRUE(testsupport::writeAll(photo, TImageCodec::EncodeJpeg(partNoise(photoSize), 90)));
    const QSizeF landscape(150, 100);
    const QSizeF portrait(100, 150);

    struct Case {
        const char* name;
        QSizeF frameMm;
        std::function<void(TImageEffects&, QSizeF)> edit;
        bool partOnly; // fewer rows or columns decoded than the photo's
    };
    const Case cases[] = {
        { "zoomed into the centre", landscape, [](TImageEffects& e, QSizeF) { e.SetZoom(2.0f); }, true },
        { "zoomed, turned by 7 degrees, sepia, in a frame turned for the photo", portrait,
          [&](TImageEffects& e, QSizeF s) {
              e.SetZoom(1.6f);
              e.framingCorrect(s, portrait, true, false);
              e.SetAngle(7);
              e.framingCorrect(s, portrait, true, false);
              e.SetSepia(true);
          },
          true },
        { "zoomed and moved to the top left corner", landscape,
          [&](TImageEffects& e, QSizeF s) {
              e.SetZoom(2.5f);
              e.SetOffset(QPointF(60, 60));
              e.framingCorrect(s, landscape, true, false);
          },
          true },
        { "moved to the bottom right, turned the other way, black and white, brighter", landscape,
          [&](TImageEffects& e, QSizeF s) {
              e.SetZoom(2.2f);
              e.SetAngle(-12);
              e.SetOffset(QPointF(-60, -60));
              e.framingCorrect(s, landscape, true, false);
              e.SetBlackAndWhite(true);
              e.SetBrightness(20);
          },
          true },
        { "free framing: the photo's edge inside the print, white beyond it", landscape,
          [](TImageEffects& e, QSizeF) {
              e.FramingFree();
              e.SetZoom(3.0f);
              e.SetAngle(5);
              e.SetOffset(QPointF(25, 10));
          },
          true },
        { "the whole photo", landscape, [](TImageEffects& e, QSizeF) { e.SetLightness(10); }, false },
        { "oil painting reads each pixel's neighbours: whole", landscape,
          [](TImageEffects& e, QSizeF) {
              e.SetZoom(2.0f);
              e.SetOilPainting(true);
          },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageEffects effects;
        c.edit(effects, QSizeF(photoSize));
        QRect decodedWhole, decodedPart;
        QSize loadedWhole, loadedPart;
        const QByteArray whole = printOf(photo, effects, c.frameMm, false, decodedWhole, loadedWhole,
                                         dir.filePath(QStringLiteral("whole.jpg")));
        const QByteArray fromPart = printOf(photo, effects, c.frameMm, true, decodedPart, loadedPart,
                                            dir.filePath(QStringLiteral("part.jpg")));
        ASSERT_FALSE(whole.isEmpty());
        EXPECT_EQ(loadedPart, loadedWhole);
        EXPECT_EQ(decodedPart != QRect(QPoint(0, 0), loadedPart), c.partOnly)
            << decodedPart.x() << "," << decodedPart.y() << " " << decodedPart.width() << "x" << decodedPart.height();
        EXPECT_TRUE(fromPart == whole) << "the print files differ";
    }
}

TEST(PrintPhotoPart, APartIsOnlyGivenForAPrintDrawnInBands)
{
    // A print rendered whole (PNG, transparency) reads the whole photo; a
    // part handed to it anyway is refused instead of drawn from undefined
    // pixels.
    TImageEffects effects;
    effects.SetZoom(2.0f);
    const QSizeF frameMm(150, 100);
    TImageEffectInfo info;
    TImageTransferTools::RenderPrepare(info, effects, frameMm, QSizeF(960, 640), true, false, 0, 0,
                                       TOrderBitmapMode::obm_sizeMax, QSizeF(700, 470));
    EXPECT_FALSE(TImageTransferTools::PrintPhotoPart(effects, info, QSize(960, 640), QStringLiteral("p.jpg")).isEmpty());
    EXPECT_TRUE(TImageTransferTools::PrintPhotoPart(effects, info, QSize(960, 640), QStringLiteral("p.png")).isEmpty());
    TImageEffectInfo transparent;
    TImageTransferTools::RenderPrepare(transparent, effects, frameMm, QSizeF(960, 640), true, true, 0, 0,
                                       TOrderBitmapMode::obm_sizeMax, QSizeF(700, 470));
    EXPECT_TRUE(
        TImageTransferTools::PrintPhotoPart(effects, transparent, QSize(960, 640), QStringLiteral("p.jpg")).isEmpty());

    QTemporaryDir dir;
    QImage photo(960, 640, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    EXPECT_THROW(TImageTransferTools::RenderToFile(effects, info, photo, false, dir.filePath(QStringLiteral("p.png")),
                                                   90, 120, QRect(100, 100, 300, 200)),
                 Exception);
}
