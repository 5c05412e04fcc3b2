// Picture headers that announce more than their files hold: every format
// the codec takes is refused before a decoder allocates for it, on every
// way a picture is read (its size, a thumbnail, a whole picture, a part of
// it); honest pictures of the same formats still decode.
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "LyingPictures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>

using namespace lyingpictures;

namespace {

// Encodes a picture in memory with Qt's own writer, so the honest cases don't depend on the
// hand-built fixtures. A failed write is reported without stopping the test, and the caller still
// gets whatever bytes were produced.
QByteArray written(const QImage& img, const char* format)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter writer(&b, format);
    EXPECT_TRUE(writer.write(img)) << format << ": " << writer.errorString().toStdString();
    return out;
}

// The ways the kiosk reads a picture: its size (the photo lists), a
// thumbnail, the whole picture (a print), a part of it (a cropped print).
struct ReadWay {
    const char* name;
    // The pictures and sizes the codec returns are dropped: a way counts only by whether it throws
    // and by how much memory it takes meanwhile.
    std::function<void(const QString&)> read;
};

// Gives one entry for each entry point of the codec that takes a path, so a test can run the same
// file through all of them. The names serve as trace labels, and "size" is also compared by the
// flat picture test, which leaves that way out.
std::vector<ReadWay> readWays()
{
    return {
        { "size", [](const QString& p) { TImageCodec::ReadImageSize(p); } },
        { "thumbnail", [](const QString& p) { TImageCodec::LoadFromFile(p, 160, 160); } },
        { "whole", [](const QString& p) { TImageCodec::LoadFromFile(p); } },
        { "part",
          [](const QString& p) {
              QRect decoded;
              // The region is worked out from the size the codec hands to the callback: for 16000
              // x 16000 it is the top left 8000 x 8000, still far more than the lying files hold.
              TImageCodec::LoadPartFromFile(p, 0, 0, [](QSize s) { return QRect(0, 0, s.width() / 2, s.height() / 2); },
                                            decoded);
          } },
    };
}

} // namespace

// Writes each lying picture to a file and reads it in each of the four ways. A read passes only if
// it throws an Exception that is not EImgTooBig, whose message holds both the expected reason and
// the path, and, where memory can be measured, if the peak rises by less than 64 MiB. A new format
// or a new kind of lie needs only another row in the table.
TEST(TImageCodecHeaders, HeadersThatAnnounceMoreThanTheFileHoldsAreRefusedBeforeDecoding)
{
    const QByteArray tooShort("a file too short to hold the picture its header announces");
    const QByteArray chunkTooLong("a file too short to hold the chunk its header announces");
    const QByteArray inflates("inflate past their bound");
    // 48 MiB of zeros shrink about a thousandfold under deflate, so the compressed chunk stays
    // well below the 1 MiB limit that the loop sets for a case's file.
    const QByteArray bomb = deflatedZeros(48ll << 20);
    // The chunk announces 2147483647 bytes, the largest length PNG allows, but only 13 follow its
    // type: "Comment", a zero byte and "abcd1". The zero byte is added as an array of its own
    // because a literal would be cut off at it.
    const QByteArray text2g = pngStart(16, 16) + lyingBe32(0x7FFFFFFF) + "tEXtComment" + QByteArray(1, '\0') + "abcd1";
    // 33 bytes for the signature and the header chunk, 4 for the length, 4 for the type and 13 of
    // data make 54. A lost zero byte would show here.
    ASSERT_EQ(text2g.size(), 54);
    QByteArray rleEnd;
    rleEnd.append('\0').append(char(1)); // the end of the picture, at once
    // Eight moves of 255 columns and 255 rows, then the end of the picture: 34 bytes that advance
    // 2040 pixels each way and code no pixel at all.
    QByteArray rleMoves;
    for (int i = 0; i < 8; ++i)
        rleMoves.append('\0').append(char(2)).append(char(255)).append(char(255));
    rleMoves.append('\0').append(char(1));
    // The coded data of small JPEGs under frame headers announcing large
    // pictures, one for each coding: two bits a block for a sequential
    // Huffman file, one for a progressive one (the bomb of the fixtures),
    // half a bit for an arithmetic one past 5 megapixels.
    QImage noise(64, 64, QImage::Format_RGB32);
    // The pattern is computed, not random, so each run codes the same bytes. The remainders keep
    // each channel within 0 to 255.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * 13 + y * 151) % 256, (x * y * 7) % 256));
    // 8000 x 8000 has 1000 x 1000 luma blocks, which at two bits each need 250,000 bytes before
    // any colour. The scan here codes just the 64 luma blocks of the small picture.
    const QByteArray sequential = jpegAnnouncing(TImageCodec::EncodeJpeg(noise, 90), 8000, 8000);
    // 4000 x 3000 is 12 megapixels, past the 5 from which the bound of half a bit applies. Its
    // 187,500 luma blocks alone would need about 11,700 bytes.
    const QByteArray arithmetic = jpegAnnouncing(jpegCoded(noise, true, false), 4000, 3000);
    const QByteArray progressive = testsupport::readAll(testsupport::dataPath(QStringLiteral("bomb-progressive.jpg")));
    // An empty array would turn its case into a test of an empty file instead of a lying header,
    // so the test stops here.
    ASSERT_FALSE(sequential.isEmpty());
    ASSERT_FALSE(arithmetic.isEmpty());
    ASSERT_FALSE(progressive.isEmpty());
    // A few kilobytes announcing a wide panorama.
    const QByteArray panorama = jpegAnnouncing(TImageCodec::EncodeJpeg(noise, 90), 40323, 778);
    ASSERT_FALSE(panorama.isEmpty());
    ASSERT_LT(panorama.size(), 8 * 1024);
    // A 40-byte bitmap header followed by 16 bytes of pixels. Inside an icon the height counts the
    // colour rows and the mask rows together, so 32000 announces a picture 16000 high. At 32 bits
    // a pixel its colours would take 1,024,000,000 bytes. The 24 zeros fill the rest of the
    // header.
    const QByteArray iconBitmap = lyingLe32(40) + lyingLe32(16000) + lyingLe32(32000) + lyingLe16(1) + lyingLe16(32)
        + QByteArray(24, '\0') + QByteArray(16, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        // A part of the text the exception must carry. It tells the three reasons apart, so a file
        // refused for the wrong reason fails its case.
        QByteArray message;
    } cases[] = {
        { "PNG, a text chunk announcing 2 GB before the pixels", text2g, chunkTooLong },
        { "PNG, a text chunk announcing 1 GB after the pixels",
          pngStart(16, 16) + pngPixels16() + lyingBe32(0x40000000) + "tEXtComment" + QByteArray(1, '\0') + "x",
          chunkTooLong },
        { "PNG, a compressed text inflating to 48 MiB",
          pngStart(16, 16) + pngChunk("zTXt", "Comment" + QByteArray(2, '\0') + bomb) + pngPixels16()
              + pngChunk("IEND", {}),
          inflates },
        { "PNG, an international text inflating to 48 MiB",
          pngStart(16, 16) + pngChunk("iTXt", "Comment" + QByteArray(1, '\0') + QByteArray(1, char(1))
                                                  + QByteArray(3, '\0') + bomb)
              + pngPixels16() + pngChunk("IEND", {}),
          inflates },
        { "PNG, a colour profile inflating to 48 MiB",
          pngStart(16, 16) + pngChunk("iCCP", "icc" + QByteArray(2, '\0') + bomb) + pngPixels16()
              + pngChunk("IEND", {}),
          inflates },
        { "PNG, 16000 x 16000 pixels from the data of 16 x 16",
          pngStart(16000, 16000) + pngPixels16() + pngChunk("IEND", {}), tooShort },
        { "GIF, a screen of 16000 x 16000 around a frame of one pixel",
          gifFile(QSize(16000, 16000), QRect(0, 0, 1, 1), { 0 }), tooShort },
        { "GIF, a frame of 16000 x 16000 coding a few pixels",
          gifFile(QSize(16000, 16000), QRect(0, 0, 16000, 16000), std::vector<uchar>(300, 7)), tooShort },
        { "XBM, 16000 x 16000 from one byte",
          "#define a_width 16000\n#define a_height 16000\nstatic char a_bits[] = {\n0x00 };\n", tooShort },
        { "XPM, 16000 x 16000 from one row",
          "/* XPM */\nstatic char *a[] = {\n\"16000 16000 1 1\",\n\"a c #000000\",\n\"aa\"\n};\n", tooShort },
        { "BMP, 16000 x 16000 stored rows from 16 bytes", bmpFile(16000, 16000, 24, 0, QByteArray(16, '\0')),
          tooShort },
        { "BMP, 16000 x 16000 run-length coded, ending at once", bmpFile(16000, 16000, 8, 1, rleEnd), tooShort },
        { "BMP, 16000 x 16000 run-length coded by moves", bmpFile(16000, 16000, 8, 1, rleMoves), tooShort },
        { "BMP, 16000 x 16000 of four bits a pixel, ending at once", bmpFile(16000, 16000, 4, 2, rleEnd),
          tooShort },
        { "PPM, 16000 x 16000 from 10 bytes", "P6\n16000 16000\n255\n" + QByteArray(10, '\0'), tooShort },
        { "PGM, plain, 16000 x 16000 from three samples", "P2\n16000 16000\n255\n0 0 0\n", tooShort },
        { "PBM, 16000 x 16000 from 10 bytes", "P4\n16000 16000\n" + QByteArray(10, '\0'), tooShort },
        { "ICO, a PNG inside with a text chunk announcing 2 GB", icoFile(text2g), chunkTooLong },
        { "ICO, a bitmap inside of 16000 x 16000 from 16 bytes", icoFile(iconBitmap), tooShort },
        { "JPEG, sequential, 8000 x 8000 from the data of 64 x 64", sequential, tooShort },
        { "JPEG, arithmetic, 4000 x 3000 from the data of 64 x 64", arithmetic, tooShort },
        { "JPEG, progressive, 16000 x 16000 from the data of 16 x 16", progressive, tooShort },
        // The decoder skips what stands between the start marker and the
        // first segment: such a file is a JPEG all the same.
        { "JPEG, sequential, 8000 x 8000, four bytes after its start marker", jpegGapAfterStart(sequential, 4),
          tooShort },
        { "JPEG, progressive, 16000 x 16000, one byte after its start marker", jpegGapAfterStart(progressive, 1),
          tooShort },
        { "JPEG, arithmetic, 4000 x 3000, 32 bytes after its start marker", jpegGapAfterStart(arithmetic, 32),
          tooShort },
        { "JPEG, 40323 x 778 from a few kilobytes, three bytes after its start marker",
          jpegGapAfterStart(panorama, 3), tooShort },
    };
    QTemporaryDir dir;
    const std::vector<ReadWay> ways = readWays();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the files small, so that a large rise in memory can't come from the bytes of the
        // file itself.
        ASSERT_LT(c.bytes.size(), 1 << 20);
        // The counter gives each case a file of its own, and the ending says nothing about the
        // format inside.
        const QString path = dir.filePath(QStringLiteral("lying-%1.pic").arg(n++));
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        for (const ReadWay& way : ways) {
            SCOPED_TRACE(way.name);
            // Refusing the picture takes little memory.
            const long rise = testsupport::peakRiseKiB([&] {
                try {
                    way.read(path);
                    ADD_FAILURE() << "taken as a picture";
                } catch (const EImgTooBig& e) {
                    ADD_FAILURE() << "refused as too big, not as a lying file: " << e.what();
                } catch (const Exception& e) {
                    EXPECT_TRUE(e.Message().toUtf8().contains(c.message)) << e.Message().toStdString();
                    EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
                }
            });
            // A negative rise means there is no measurement to judge, and the check is skipped.
            // The limit is 64 MiB; 16000 x 16000 pixels of four bytes would take 1,000,000 KiB.
            if (rise >= 0)
                EXPECT_LT(rise, 64 * 1024) << "KiB at the peak";
        }
    }
}

// The counterpart of the refusals: checks that are too strict would fail here. Each file must
// report its size, decode whole at that size, and give a thumbnail that keeps its proportions.
TEST(TImageCodecHeaders, HonestPicturesOfEveryFormatStillDecode)
{
    QImage grey(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.setPixel(x, y, qRgb(x * 6, y * 8, 100));
    // A PNG with long texts (written compressed) and a colour profile.
    QImage described = grey;
    described.setText(QStringLiteral("Description"), QString(400, QLatin1Char('x')));
    described.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // One index for each of the 1200 pixels of the 40 x 30 frame, wrapping after 255 to stay
    // within a byte.
    std::vector<uchar> indices(40 * 30);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uchar(i % 256);
    // Run-length coded rows: a run of the whole row, the row's end; the
    // picture's end.
    QByteArray rows;
    // Four bytes a row: the count 40, the row number as the colour index, and the two zeros that
    // end the row. With the end of the picture that makes 122 bytes.
    for (int y = 0; y < 30; ++y)
        rows.append(char(40)).append(char(y)).append('\0').append('\0');
    rows.append('\0').append(char(1));
    struct Case {
        const char* name;
        QByteArray bytes;
        // The size the codec must report. For a GIF this is the screen, not the frame: the 40 x 30
        // frame inside a 60 x 50 screen counts as 60 x 50.
        QSize size;
    } cases[] = {
        { "PNG with texts and a profile", written(described, "png"), QSize(40, 30) },
        { "GIF", gifFile(QSize(40, 30), QRect(0, 0, 40, 30), indices), QSize(40, 30) },
        { "GIF, a frame inside its screen", gifFile(QSize(60, 50), QRect(10, 10, 40, 30), indices), QSize(60, 50) },
        { "BMP", written(grey, "bmp"), QSize(40, 30) },
        { "BMP, run-length coded", bmpFile(40, 30, 8, 1, rows), QSize(40, 30) },
        { "PPM", written(grey, "ppm"), QSize(40, 30) },
        { "PGM", written(grey.convertToFormat(QImage::Format_Grayscale8), "pgm"), QSize(40, 30) },
        { "PBM", written(grey.convertToFormat(QImage::Format_Mono), "pbm"), QSize(40, 30) },
        { "XBM", written(grey.convertToFormat(QImage::Format_Mono), "xbm"), QSize(40, 30) },
        { "XPM", written(grey.convertToFormat(QImage::Format_Indexed8), "xpm"), QSize(40, 30) },
        { "ICO", written(grey, "ico"), QSize(40, 30) },
        { "JPEG", written(grey, "jpeg"), QSize(40, 30) },
        { "JPEG, a few bytes after its start marker", jpegGapAfterStart(written(grey, "jpeg"), 5), QSize(40, 30) },
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("honest-%1.pic").arg(n++));
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        try {
            EXPECT_EQ(TImageCodec::ReadImageSize(path), c.size);
            EXPECT_EQ(TImageCodec::LoadFromFile(path).size(), c.size);
            // The expected thumbnail fits in 20 x 20 and rounds down: 40 x 30 gives 20 x 15, and
            // 60 x 50 gives 20 x 16.
            EXPECT_EQ(TImageCodec::LoadFromFile(path, 20, 20).size(), c.size.scaled(20, 20, Qt::KeepAspectRatio));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Large pictures of one colour or of a smooth gradient code in few bytes,
// close to the least their coding spends a block: each is taken and
// decoded, for every JPEG coding.
TEST(TImageCodecHeaders, HonestJpegsOfFewBytesAFlatOrSmoothPictureStillDecode)
{
    QImage flat(4000, 3000, QImage::Format_RGB32);
    flat.fill(qRgb(200, 120, 40));
    QImage gradient(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(30 + 200 * x / 3000, 30 + 200 * y / 2000, 100));
    const QImage smallFlat = flat.copy(0, 0, 640, 480);
    // The blocks of 8 x 8 samples of a picture with colour at half size.
    const auto blocks = [](QSize s) {
        // Sides are rounded up to whole blocks. For 4000 x 3000 that is 500 * 375 = 187,500 luma
        // blocks and 250 * 188 = 47,000 for each of the two colour channels, 281,500 in all.
        const qint64 lumaBlocks = qint64((s.width() + 7) / 8) * ((s.height() + 7) / 8);
        const qint64 colourBlocks = qint64((s.width() / 2 + 7) / 8) * ((s.height() / 2 + 7) / 8);
        return lumaBlocks + 2 * colourBlocks;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        QRgb centre;
        // Derived from the number of blocks: a quarter of it is two bits a block, an eighth is one
        // bit. The sequential case allows 281,500 / 4 + 1024 = 71,399 bytes, the extra 1024
        // leaving room for the headers.
        qint64 atMostBytes; // how few bytes the file takes
    } cases[] = {
        { "sequential, one colour, 12 megapixels (two bits a block)", jpegCoded(flat, false, false), flat.size(),
          qRgb(200, 120, 40), blocks(flat.size()) / 4 + 1024 },
        { "progressive, one colour, 12 megapixels", jpegCoded(flat, false, true), flat.size(), qRgb(200, 120, 40),
          blocks(flat.size()) / 2 },
        { "arithmetic, one colour, a third of a megapixel", jpegCoded(smallFlat, true, false), smallFlat.size(),
          qRgb(200, 120, 40), 1024 },
        { "arithmetic, a smooth gradient at quality 50, 6 megapixels", jpegCoded(gradient, true, false, 50),
          gradient.size(), gradient.pixel(1500, 1000), blocks(gradient.size()) / 8 },
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        // Without this a fixture that grew larger would still pass, yet no longer show that files
        // near the bound are accepted.
        EXPECT_LE(c.bytes.size(), c.atMostBytes) << "the file is as small as its coding makes it";
        const QString path = dir.filePath(QStringLiteral("honest-%1.jpg").arg(n++));
        ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        try {
            EXPECT_EQ(TImageCodec::ReadImageSize(path), c.size);
            const QImage thumb = TImageCodec::LoadFromFile(path, 160, 160);
            // Stops the test on a wrong size, because the pixel read below needs a thumbnail that
            // has a centre. 4000 x 3000 gives 160 x 120, and 3000 x 2000 gives 160 x 106.
            ASSERT_EQ(thumb.size(), c.size.scaled(160, 160, Qt::KeepAspectRatio));
            const QRgb centre = thumb.pixel(thumb.width() / 2, thumb.height() / 2);
            // The margin of 8 allows for the loss of JPEG and for scaling. In the gradient one
            // thumbnail pixel covers about 19 source pixels, over which red changes by little more
            // than 1.
            EXPECT_NEAR(qRed(centre), qRed(c.centre), 8);
            EXPECT_NEAR(qGreen(centre), qGreen(c.centre), 8);
            EXPECT_NEAR(qBlue(centre), qBlue(c.centre), 8);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// An honest file under 1 MB may still code a picture that costs a gigabyte
// to decode whole (runs of one colour): its size is read, but a thumbnail
// or a print of it is refused as too big before the decode.
TEST(TImageCodecHeaders, AFlatPictureDecodedWholeThatWouldCostFarMoreThanItsFileIsRefused)
{
    // 8000 x 8000 run-length coded: runs of 255 pixels, the row's end, the
    // picture's end.
    QByteArray rows;
    for (int y = 0; y < 8000; ++y) {
        // Each row takes 32 runs, 31 of 255 pixels and a last one of 95, so 66 bytes with the
        // row's end. 8000 rows make 528,000 bytes, below the 1 MiB checked further down.
        for (int left = 8000; left > 0; left -= 255)
            rows.append(char(std::min(left, 255))).append(char(y % 256));
        rows.append('\0').append('\0');
    }
    rows.append('\0').append(char(1));
    const QByteArray bytes = bmpFile(8000, 8000, 8, 1, rows);
    ASSERT_LT(bytes.size(), 1 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flat.bmp"));
    ASSERT_TRUE(testsupport::writeAll(path, bytes));
    EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(8000, 8000));
    for (const ReadWay& way : readWays()) {
        // Reading the size must succeed and was checked just above, so only the ways that decode
        // are expected to throw. The text has to match the name given in readWays().
        if (qstrcmp(way.name, "size") == 0)
            continue;
        SCOPED_TRACE(way.name);
        const long rise = testsupport::peakRiseKiB([&] { EXPECT_THROW(way.read(path), EImgTooBig); });
        if (rise >= 0)
            EXPECT_LT(rise, 64 * 1024) << "KiB at the peak";
    }
}

// Covers the entry point that takes bytes instead of a path. It answers a refusal with a null
// image, not an exception, so the loop has no handler.
TEST(TImageCodecHeaders, SmallPicturesInMemoryAreDecodedOnlyWhenTheirHeaderHolds)
{
    // Only sizes are compared below, so the pixels are left unset.
    const QImage small(64, 48, QImage::Format_RGB32);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size; // empty: refused
    } cases[] = {
        { "a small JPEG", TImageCodec::EncodeJpeg(small, 80), QSize(64, 48) },
        { "a small PNG", written(small, "png"), QSize(64, 48) },
        { "a JPEG larger than the bound", TImageCodec::EncodeJpeg(QImage(1100, 20, QImage::Format_RGB32), 80), {} },
        { "a GIF announcing 16000 x 12000 around one pixel", gifFile(QSize(16000, 12000), QRect(0, 0, 1, 1), { 0 }),
          {} },
        { "a PNG whose text chunk announces 2 GB",
          pngStart(16, 16) + lyingBe32(0x7FFFFFFF) + "tEXtComment" + QByteArray(1, '\0') + "abcd1", {} },
        { "a drawing", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>", {} },
        { "no picture", "just some words", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bound is 1024, and the 1100 x 20 JPEG shows that it holds for a single side: the
        // picture has only 22,000 pixels but is too wide.
        const QImage img = TImageCodec::DecodeSmallPicture(c.bytes, 1024);
        // The {} in the table makes a default QSize of -1 x -1, which counts as empty and so marks
        // a case to be refused.
        if (c.size.isEmpty())
            EXPECT_TRUE(img.isNull()) << img.width() << "x" << img.height();
        else
            EXPECT_EQ(img.size(), c.size);
    }
}
