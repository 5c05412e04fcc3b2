// Print files: names, extensions, raw modes, render modes, resolution and
// quality, and a print file read back.
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UImageTransfer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

// Checks the steps that turn an ordered photo into a print file. The choices (name, extension, raw
// mode, resolution, quality) are plain functions of their arguments and are run through tables of
// cases. Rendering takes two calls in a fixed order: RenderPrepare fills a TImageEffectInfo and
// returns a size, then Render draws the picture from the same effects and info. The tests that
// touch the disk each work in a temporary folder of their own, and one of them runs the whole path
// from a source photo to a file that is read back.
TEST(TImageTransferTools, PrintFileNames)
{
    // Hour, minute and second below ten show the zero padding: 9:05:07.042 becomes 090507042, two
    // digits for each of the first three and three for the milliseconds.
    const QTime t(9, 5, 7, 42);
    struct Case {
        const char* name;
        int quantity;
        bool redEyes;
        int channel;
        const char* ext;
        const char* expected;
    };
    // The parts are an optional YR_ for red eyes, the quantity, the time, and an optional channel
    // padded to three digits. Channels of zero or below add no suffix.
    const Case cases[] = {
        { "plain", 3, false, 0, ".jpg", "3_090507042.jpg" },
        { "red eyes", 3, true, 0, ".jpg", "YR_3_090507042.jpg" },
        { "channel 7", 3, false, 7, ".jpg", "3_090507042_CH007.jpg" },
        { "red eyes, 2 copies, channel 5", 2, true, 5, ".jpg", "YR_2_090507042_CH005.jpg" },
        { "negative channel is none", 1, false, -1, ".png", "1_090507042.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TImageTransferTools::PrintFileName(c.quantity, c.redEyes, c.channel, t, QString::fromLatin1(c.ext)),
                  QString::fromLatin1(c.expected));
        // Each name that is built must also be recognized, or a print file could not be found
        // again from a stored order.
        EXPECT_TRUE(TImageTransferTools::IsPrintFileName(QString::fromLatin1(c.expected)));
    }
    // With the real clock only the form can be checked: the quantity, nine digits and the
    // extension.
    const QString now = TImageTransferTools::PrintFileName(3, false, 0, QTime::currentTime(), QStringLiteral(".jpg"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3_\\d{9}\\.jpg$")).match(now).hasMatch()) << now.toStdString();
    // The upper ends of the form: a two-digit quantity, the last millisecond of the day, and a
    // channel of four digits, which is wider than the padding and must not be cut or refused.
    EXPECT_TRUE(TImageTransferTools::IsPrintFileName(
        TImageTransferTools::PrintFileName(12, true, 1234, QTime(23, 59, 59, 999), QStringLiteral(".tif"))));
}

// A name read back from a stored order is a print file's only in the form
// the kiosk gives them: nothing that reaches another folder, names a folder
// or the lab order file, or was changed on the way.
TEST(TImageTransferTools, NamesNotInThePrintFileFormAreNoPrintFiles)
{
    // Many entries are one step away from a good name: eight or ten digits for the time, a
    // two-digit channel, a lower-case prefix, an upper-case extension. The one ending in a newline
    // matters because a $ anchor in a regular expression also matches just before a final newline.
    const char* names[] = {
        "",
        ".",
        "..",
        "../3_090507042.jpg",
        "DATA/3_090507042.jpg",
        "3_090507042.jpg/",
        "\\3_090507042.jpg",
        "order.xml",
        "DATA",
        "3_090507042",
        "3_090507042.jpg\n",
        " 3_090507042.jpg",
        "3_09050704.jpg",
        "3_0905070421.jpg",
        "x3_090507042.jpg",
        "yr_3_090507042.jpg",
        "3_090507042_CH07.jpg",
        "3_090507042.JPG",
        "3_090507042.jpg.exe",
        "3_090507042.",
        "-3_090507042.jpg",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TImageTransferTools::IsPrintFileName(QString::fromLatin1(name)));
    }
}

TEST(TImageTransferTools, PathChoiceSkipsTakenNames)
{
    QTemporaryDir dir;
    const QTime first(10, 0, 0, 1);
    const QTime second(10, 0, 0, 2);
    // Takes the name that the first time gives, 10:00:00.001 with quantity 1, so the first attempt
    // has to fail.
    ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("1_100000001.jpg")), "x"));
    int calls = 0;
    // The clock is passed in as a function and asked again for each attempt. It gives the taken
    // time once and then the next millisecond; a count of two shows that the search stopped at the
    // first free name.
    const QString path = TImageTransferTools::PrintFilePathChoose(dir.path(), 1, false, 0, QStringLiteral(".jpg"),
                                                                  [&] { return calls++ == 0 ? first : second; });
    EXPECT_EQ(path, dir.filePath(QStringLiteral("1_100000002.jpg")));
    EXPECT_EQ(calls, 2);
}

TEST(TImageTransferTools, Extensions)
{
    struct Case {
        const char* name;
        const char* source;
        bool raw;
        const char* expected;
    };
    // A raw copy keeps the source's extension in lower case, or gets .jpg when there is none. A
    // rendered file is .png if transparency is allowed and .jpg otherwise, so a GIF becomes a PNG.
    const Case cases[] = {
        { "print of a JPEG", "/m/a/IMG_1.JPG", false, ".jpg" },
        { "frame of a PNG keeps transparency", "/m/a/logo.png", false, ".png" },
        { "frame of a GIF keeps transparency", "/m/a/anim.GIF", false, ".png" },
        { "raw copy keeps the extension", "/m/a/IMG_1.JPEG", true, ".jpeg" },
        { "raw copy without extension", "/m/a/picture", true, ".jpg" },
        { "image without photo", "text.png", false, ".png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = QString::fromLatin1(c.source);
        EXPECT_EQ(TImageTransferTools::PrintFileExtension(src, c.raw, TImageTransferTools::TransparencyAllowedFor(src)),
                  QString::fromLatin1(c.expected));
    }
    // A print format is never transparent, whatever its source.
    EXPECT_EQ(TImageTransferTools::PrintFileExtension(QStringLiteral("logo.png"), false, false), QStringLiteral(".jpg"));
}

TEST(TImageTransferTools, RawModes)
{
    struct Case {
        const char* name;
        std::function<void(TImageEffects&)> setup;
        bool forceCrop;
        bool hasPhoto;
        TImgRawMode allowed;
        TImgRawMode expected;
        bool forceCropAfter;
    };
    // The result is either the allowed mode, unchanged, or irm_noop when the picture has to be
    // rendered. Red eyes alone do not force a render; colour effects, placement, a forced crop or
    // the lack of a photo do.
    const Case cases[] = {
        { "no effects, raw allowed", [](TImageEffects&) {}, false, true, TImgRawMode::irm_rawKeepFmt,
          TImgRawMode::irm_rawKeepFmt, false },
        { "red eyes only stays raw, the lab corrects", [](TImageEffects& e) { e.SetRedEyes(true); }, false, true,
          TImgRawMode::irm_rawAsJpeg, TImgRawMode::irm_rawAsJpeg, false },
        { "colour effects must be rendered, uncropped", [](TImageEffects& e) { e.SetSepia(true); }, false, true,
          TImgRawMode::irm_rawKeepFmt, TImgRawMode::irm_noop, false },
        { "placement forces the crop", [](TImageEffects& e) { e.SetZoom(2); }, false, true,
          TImgRawMode::irm_rawKeepFmt, TImgRawMode::irm_noop, true },
        { "forced crop", [](TImageEffects&) {}, true, true, TImgRawMode::irm_rawKeepFmt, TImgRawMode::irm_noop, true },
        { "no photo", [](TImageEffects&) {}, false, false, TImgRawMode::irm_rawKeepFmt, TImgRawMode::irm_noop, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageEffects e;
        c.setup(e);
        // A copy, because the call takes the flag by reference and may raise it: a zoom turns
        // false into true, while sepia leaves it false. It is therefore read only after the call.
        bool forceCrop = c.forceCrop;
        EXPECT_EQ(TImageTransferTools::RawModeChoose(forceCrop, e, c.hasPhoto, c.allowed), c.expected);
        EXPECT_EQ(forceCrop, c.forceCropAfter);
    }
}

TEST(TImageTransferTools, ResolutionAndQuality)
{
    // 100 x 150 mm at 254 dpi: 1000 x 1500 pixels.
    const QSizeF mm(100, 150);
    // 100 mm / 25.4 x 254 gives 1000 pixels, and 150 mm gives 1500. A photo of 2000 x 3000 has two
    // pixels for each of these, hence 2 x 254 = 508.
    const QSizeF px(1000, 1500);
    TImageEffects none;
    EXPECT_EQ(TImageTransferTools::ImageDPI(none, mm, px, 254, QSizeF(2000, 3000), true), 508);
    // A landscape photo: the frame is turned for it when allowed.
    EXPECT_EQ(TImageTransferTools::ImageDPI(none, mm, px, 254, QSizeF(3000, 2000), true), 508);
    // Not turned: the photo's 2000 pixels of height cover 1500 -> 4/3.
    EXPECT_EQ(TImageTransferTools::ImageDPI(none, mm, px, 254, QSizeF(3000, 2000), false), 339);
    TImageEffects zoomed;
    zoomed.SetZoom(2);
    // A zoom of 2 spreads half as many photo pixels over each side, so 508 falls to 254.
    EXPECT_EQ(TImageTransferTools::ImageDPI(zoomed, mm, px, 254, QSizeF(2000, 3000), true), 254);
    // A photo of unknown size gives 0 rather than a division by zero.
    EXPECT_EQ(TImageTransferTools::ImageDPI(none, mm, px, 254, QSizeF(0, 0), true), 0);

    struct Case {
        const char* name;
        int dpi, lab, channel;
        double reduction;
        TImageQuality expected;
    };
    // The grade follows the ratio of the picture's resolution to the lab's: 210 / 300 = 0.7 is
    // average and 180 / 300 = 0.6 is poor. The same 180 against 300 becomes good once channel 4
    // brings its reduction of 60. Without a lab resolution there is no ratio, so the answer is
    // iq_na.
    const Case cases[] = {
        { "twice the lab's resolution", 600, 300, 0, 0, TImageQuality::iq_good },
        { "exactly the lab's", 300, 300, 0, 0, TImageQuality::iq_good },
        { "0.7 of it", 210, 300, 0, 0, TImageQuality::iq_average },
        { "0.6 of it", 180, 300, 0, 0, TImageQuality::iq_poor },
        { "channel lowers the lab's resolution", 180, 300, 4, 60, TImageQuality::iq_good },
        { "no lab resolution", 180, 0, 0, 0, TImageQuality::iq_na },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TImageTransferTools::ImageQuality(c.dpi, c.lab, c.channel, c.reduction), c.expected);
    }
    // With 0 as first argument the 75 is ignored and 90 is used. Otherwise the given value counts:
    // 84.5 becomes 84, not 85, and 250 is held to 100.
    EXPECT_EQ(TImageTransferTools::PrintFileQuality(0, 75), 90);
    EXPECT_EQ(TImageTransferTools::PrintFileQuality(3, 84.5), 84);
    EXPECT_EQ(TImageTransferTools::PrintFileQuality(3, 250), 100);
}

TEST(TImageTransferTools, RenderModes)
{
    // A landscape 600 x 400 photo, a portrait 100 x 150 mm print of 400 x 600
    // pixels: the frame is turned for the photo when the mode allows.
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(qRgb(200, 150, 100));
    const QSizeF mm(100, 150);
    const QSizeF px(400, 600);
    struct Case {
        const char* name;
        std::function<void(TImageEffects&)> setup;
        TOrderBitmapMode mode;
        int maxW, maxH;
        QSize expected;
    };
    // With no maximum given, the size comes from the print's 400 x 600 pixels. With a 300 x 300
    // box, the photo's own shape gives 300 x 200 and the upright frame 200 x 300. The mode without
    // render ignores the box and returns the loaded 600 x 400.
    const Case cases[] = {
        { "print, placement: frame size", [](TImageEffects& e) { e.SetZoom(1.5f); }, TOrderBitmapMode::obm_sizeMax, 0, 0,
          QSize(400, 600) },
        { "print, colours only: whole picture turned", [](TImageEffects& e) { e.SetSepia(true); },
          TOrderBitmapMode::obm_sizeMaxNoCrop, 0, 0, QSize(400, 600) },
        { "screen, never turned", [](TImageEffects&) {}, TOrderBitmapMode::obm_sizeMaxNoRotate, 300, 300,
          QSize(300, 200) },
        { "screen, no render: the whole picture as loaded", [](TImageEffects& e) { e.SetSepia(true); },
          TOrderBitmapMode::obm_sizeMaxNoRender, 300, 300, QSize(600, 400) },
        { "screen, framed and turned back", [](TImageEffects&) {}, TOrderBitmapMode::obm_sizeMax, 300, 300,
          QSize(200, 300) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageEffects e;
        c.setup(e);
        TImageEffectInfo info;
        // Must run before Render, which works from the info filled in here.
        const QSizeF s = TImageTransferTools::RenderPrepare(info, e, mm, QSizeF(photo.size()), true, false, c.maxW,
                                                            c.maxH, c.mode, px);
        EXPECT_GT(s.width(), 0);
        // A deep copy with pixels of its own: a write into the cached picture would show in the
        // check below and could not spoil the photo for the next case.
        const QImage cached = photo.copy();
        const QImage out = TImageTransferTools::Render(e, info, cached, true, c.mode);
        EXPECT_EQ(out.size(), c.expected);
        EXPECT_EQ(cached.pixel(0, 0), qRgb(200, 150, 100)); // the cache's surface is never changed
    }
}

TEST(TImageTransferTools, PrintFileReadsBack)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    QImage img(900, 600, QImage::Format_RGB32);
    // One flat colour, so the rotation, the zoom and the exact crop cannot change the value
    // expected at the centre.
    img.fill(qRgb(90, 120, 200));
    TImageCodec::SaveToFile(img, source, 95);

    TImageEffects e;
    e.SetZoom(1.2f);
    e.SetAngle(5);
    // Called once zoom and angle are set, so that the framing is corrected for the placement
    // actually used.
    e.framingCorrect(QSizeF(900, 600), QSizeF(100, 150), true, false);
    e.SetBlackAndWhite(true);
    const int dpi = 127;
    const QSizeF mm(100, 150);
    const QSizeF px(mm.width() * dpi / 25.4, mm.height() * dpi / 25.4); // 500 x 750
    TImageEffectInfo info;
    // Comes before the photo is loaded, because the size returned tells the decoder how large a
    // picture the render needs. It is rounded below, as the loader takes whole pixels.
    const QSizeF s = TImageTransferTools::RenderPrepare(info, e, mm, QSizeF(900, 600), true, false, 0, 0,
                                                        TOrderBitmapMode::obm_sizeMax, px);
    QImage loaded = TImageCodec::LoadFromFile(source, int(std::lround(s.width())), int(std::lround(s.height())));
    const QImage out = TImageTransferTools::Render(e, info, loaded, false, TOrderBitmapMode::obm_sizeMax);
    // Quantity 2 gives the 2_ prefix checked at the end. No clock is passed here, so the rest of
    // the name is not known beforehand.
    const QString path = TImageTransferTools::PrintFilePathChoose(
        dir.path(), 2, e.RedEyes(), 0, TImageTransferTools::PrintFileExtension(source, false, false));
    TImageCodec::SaveToFile(out, path, TImageTransferTools::PrintFileQuality(0, 0), dpi);

    // Read back with Qt's own reader rather than the codec that wrote the file, so an error shared
    // by the codec's two directions would not stay hidden.
    QImageReader reader(path);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(500, 750));
    // Qt keeps the resolution in dots per metre: 5000 x 0.0254 = 127. The margin of 0.5 allows for
    // rounding in the file.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, dpi, 0.5);
    const QRgb centre = back.pixel(250, 375);
    // The plain mean is 136.7. The usual luma weights would give about 120, well outside the
    // margin of 4, which is there for JPEG loss.
    EXPECT_NEAR(qRed(centre), 136, 4); // black and white: (90 + 120 + 200) / 3
    EXPECT_NEAR(qGreen(centre), 136, 4);
    EXPECT_NEAR(qBlue(centre), 136, 4);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("2_")));
}

TEST(TImageTransferTools, RawCopyAsJpeg)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("scan.png"));
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    TImageCodec::SaveToFile(img, source, 0);
    const QString path = dir.filePath(QStringLiteral("YR_1_000000000.jpg"));
    // The PNG is re-encoded, not just renamed, and keeps its 320 x 200 pixels; the green level may
    // move a little through JPEG compression.
    TImageTransferTools::WriteRawAsJpeg(source, path);
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(320, 200));
    EXPECT_NEAR(qGreen(back.pixel(100, 100)), 200, 3);
    // A source that cannot be read raises an exception instead of leaving the caller to believe a
    // print was made.
    EXPECT_THROW(TImageTransferTools::WriteRawAsJpeg(dir.filePath(QStringLiteral("missing.png")), path), Exception);
}

TEST(TImageTransferTools, TransparentPicturesPrintOnWhite)
{
    // A PNG whose transparent pixels store black, a half-transparent red
    // square in its middle: every print file (a JPEG) shows paper white
    // where the picture is transparent and pink where it is half covered,
    // as the screen shows it.
    QTemporaryDir dir;
    const auto makePng = [&](const char* name, QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        // Black under zero alpha is the telling choice: dropping the alpha without blending would
        // print a black corner, not a white one.
        img.fill(qRgba(0, 0, 0, 0));
        // The square covers the middle half of each side, for 320 x 200 the columns 80 to 239 and
        // the rows 50 to 149, so the centre pixel lies inside it and the corner outside.
        for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
            for (int x = size.width() / 4; x < size.width() * 3 / 4; ++x)
                img.setPixel(x, y, qRgba(255, 0, 0, 128));
        const QString path = dir.filePath(QString::fromLatin1(name));
        TImageCodec::SaveToFile(img, path, 0);
        return path;
    };
    const QString small = makePng("logo.png", QSize(320, 200));
    const QString large = makePng("poster.png", QSize(2400, 1600)); // compressed in bands
    struct Case {
        const char* name;
        QString source;
        std::function<void(const QString& source, const QString& out)> print;
    } cases[] = {
        { "raw copy as JPEG", small, [](const QString& src, const QString& out) {
             TImageTransferTools::WriteRawAsJpeg(src, out);
         } },
        { "uncropped print file", small, [](const QString& src, const QString& out) {
             TImageEffects e;
             TImageEffectInfo info;
             const QSizeF mm(100, 150);
             // The size returned is not needed, since the picture is loaded whole; the call is
             // made to fill info for Render.
             TImageTransferTools::RenderPrepare(info, e, mm, QSizeF(320, 200), true, false, 0, 0,
                                                TOrderBitmapMode::obm_sizeMaxNoCrop, QSizeF(400, 600));
             QImage loaded = TImageCodec::LoadFromFile(src);
             const QImage rendered
                 = TImageTransferTools::Render(e, info, loaded, false, TOrderBitmapMode::obm_sizeMaxNoCrop);
             TImageCodec::SaveToFile(rendered, out, 95);
         } },
        { "large picture, raw copy as JPEG", large, [](const QString& src, const QString& out) {
             TImageTransferTools::WriteRawAsJpeg(src, out);
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name serves each case in turn, so a case overwrites the print of the one
        // before.
        const QString out = dir.filePath(QStringLiteral("print.jpg"));
        c.print(c.source, out);
        QImage back(out);
        ASSERT_FALSE(back.isNull());
        // Upright or turned, the corner is transparent and the centre half covered.
        const QRgb corner = back.pixel(2, 2);
        const QRgb centre = back.pixel(back.width() / 2, back.height() / 2);
        EXPECT_GT(qRed(corner), 250);
        EXPECT_GT(qGreen(corner), 250);
        EXPECT_GT(qBlue(corner), 250);
        EXPECT_GT(qRed(centre), 250);
        // Alpha 128 of 255 lets 127 / 255 of the white through: green and blue are 0 + 127, while
        // red stays at 255 because both red and white are full there.
        EXPECT_NEAR(qGreen(centre), 127, 4);
        EXPECT_NEAR(qBlue(centre), 127, 4);
    }
}
