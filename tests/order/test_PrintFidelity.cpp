// A print file is faithful to its photo (fine texture prints as its mean,
// not as false patterns) and the same bytes however many threads make it:
// prints reduced from larger photos (resampled by the print's kernel) and
// one drawn and compressed in bands on several threads.
#include "PrintFidelityMeasure.h"
#include "UImageCodec.h"
#include "UImageEffects.h"
#include "UImageTransfer.h"
#include "UPrintFileBatch.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Fine texture as a camera gives it (fabric, foliage): noise of every
// frequency over smooth colour gradients.
QImage fidelityTexture(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng() % 96) - 48;
            line[x] = qRgb(std::clamp(60 + x * 120 / size.width() + n, 0, 255),
                           std::clamp(90 + y * 100 / size.height() + n, 0, 255), std::clamp(128 + n, 0, 255));
        }
    }
    return img;
}

// A photo as a camera writes it (no restart markers).
void writeCameraJpeg(const QImage& img, const QString& path)
{
    QImageWriter w(path, "jpeg");
    w.setQuality(95);
    ASSERT_TRUE(w.write(img)) << w.errorString().toStdString();
}

// The print file of the photo for a frame of frameMm at dpi, made as the
// order makes print files: the photo framed to fill the frame (turned with
// it when their orientations differ), the size worth loading prepared, then
// resampled onto the print's grid (or the part it shows decoded and drawn),
// written band by band.
void makeFidelityPrint(const QString& photo, QSizeF frameMm, int dpi, const QString& out)
{
    const QSizeF photoSize(TImageCodec::ReadImageSize(photo));
    TImageEffects effects;
    effects.framingCorrect(photoSize, frameMm, true, false);
    const QSizeF printPixels(frameMm.width() * dpi / 25.4, frameMm.height() * dpi / 25.4);
    TImageEffectInfo info;
    const QSizeF s = TImageTransferTools::RenderPrepare(info, effects, frameMm, photoSize, true, false, 0, 0,
                                                        TOrderBitmapMode::obm_sizeMax, printPixels);
    TImageTransferTools::RenderPictureFileToFile(effects, info, s, photo, out, 92, dpi);
}

} // namespace

TEST(PrintFidelity, APrintIsTheSameBytesOnOneThreadAndOnSeveral)
{
    // An order's prints made one after the other and several at once (the
    // batch's workers, each print's bands drawn and compressed on the
    // cores the workers leave): reduced prints, and one large enough to be
    // drawn and compressed in bands on several threads.
    QTemporaryDir dir;
    struct Source {
        QImage picture;
        QSizeF frameMm;
        int dpi;
    };
    const Source sources[] = {
        { fidelityTexture(QSize(480, 360)), QSizeF(100, 150), 36 },
        { printfidelity::zonePlate(360, 480), QSizeF(100, 150), 23 },
        { fidelityTexture(QSize(1800, 1200)), QSizeF(150, 100), 305 },
        // Turned into the file, in bands too.
        { fidelityTexture(QSize(1800, 1200)), QSizeF(100, 150), 305 },
    };
    std::vector<QString> photos;
    for (size_t i = 0; i < std::size(sources); ++i) {
        photos.push_back(dir.filePath(QStringLiteral("photo%1.jpg").arg(i)));
        writeCameraJpeg(sources[i].picture, photos.back());
    }
    auto order = [&](int threads, const QString& prefix) {
        std::vector<TPrintFileBatch::TJob> jobs;
        for (size_t i = 0; i < photos.size(); ++i) {
            TPrintFileBatch::TJob job;
            job.memoryBytes = TPrintFileBatch::PrintMemoryEstimate(QSizeF(TImageCodec::ReadImageSize(photos[i])));
            job.run = [&, i, prefix] {
                makeFidelityPrint(photos[i], sources[i].frameMm, sources[i].dpi,
                                  dir.filePath(QStringLiteral("%1%2.jpg").arg(prefix).arg(i)));
            };
            jobs.push_back(std::move(job));
        }
        TPrintFileBatch::Run(jobs, [](int) {}, threads);
        std::vector<QByteArray> files;
        for (size_t i = 0; i < photos.size(); ++i)
            files.push_back(testsupport::readAll(dir.filePath(QStringLiteral("%1%2.jpg").arg(prefix).arg(i))));
        return files;
    };
    const std::vector<QByteArray> one = order(1, QStringLiteral("one"));
    const std::vector<QByteArray> several = order(3, QStringLiteral("several"));
    const std::vector<QByteArray> again = order(3, QStringLiteral("again"));
    ASSERT_EQ(TImageCodec::ReadImageSize(dir.filePath(QStringLiteral("one2.jpg"))).width(), 1801);
    ASSERT_EQ(TImageCodec::ReadImageSize(dir.filePath(QStringLiteral("one3.jpg"))).height(), 1801);
    for (size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(one[i].isEmpty());
        EXPECT_TRUE(one[i] == several[i]) << "one thread and several differ";
        EXPECT_TRUE(several[i] == again[i]) << "two runs differ";
    }
}

TEST(PrintFidelity, FineTextureKeepsToTheFullResolutionReference)
{
    // 10 x 15 prints of a zone plate and of camera-like texture, each the
    // size of a camera's picture to the print's (a 4:3 photo cropped to the
    // print's 3:2, a reduction by 2.26 as from 12 megapixels at 300 dpi,
    // and by 1.5), against a reference made from the photo at full
    // resolution (Lanczos-3 straight to the print's pixels, centre crop):
    // a print resampled twice (a reduced photo drawn again into its frame)
    // blurs and shifts the finest rings it keeps.
    struct Case {
        const char* name;
        QImage picture;
        int dpi;
        double leastSsim;
    };
    const Case cases[] = {
        { "zone plate, reduced 2.26", printfidelity::zonePlate(1200, 900), 90, 0.985 },
        { "zone plate, reduced 1.5", printfidelity::zonePlate(800, 600), 90, 0.99 },
        { "texture, reduced 2.26", fidelityTexture(QSize(1200, 900)), 90, 0.96 },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        const QString out = dir.filePath(QStringLiteral("print.jpg"));
        writeCameraJpeg(c.picture, photo);
        makeFidelityPrint(photo, QSizeF(100, 150), c.dpi, out);
        const QImage print = TImageCodec::LoadFromFile(out);
        ASSERT_FALSE(print.isNull());
        // The frame drawn turned for the landscape photo, the file turned
        // back to the print's 10 cm across.
        EXPECT_EQ(print.size(), QSize(int(std::lround(100 * c.dpi / 25.4)), int(std::lround(150 * c.dpi / 25.4))));
        const printfidelity::Fidelity f
            = printfidelity::fidelity(print, printfidelity::referencePrint(TImageCodec::LoadFromFile(photo), print.size()));
        EXPECT_GE(f.ssim, c.leastSsim) << "PSNR " << f.psnr << " dB";
    }
}

TEST(PrintFidelity, ColourKeepsItsPlaceInPrintsTurnedOrNot)
{
    // Saturated colour squares with noise, printed 10 x 15 from a landscape
    // photo (the frame turned into the file) and from a portrait one, at a
    // size whose short side is odd (the colour samples of a turned frame
    // then pair its rows the other way) and at an even one. A print made
    // from the photo's stored planes keeps the colour on the squares it
    // belongs to: a colour plane one pixel off or two planes swapped fall
    // several dB short (PSNR, RGB, against the full-resolution reference;
    // the colour of squares a pixel or two wide in the print is lost to
    // its half-size colour planes, as in any print file).
    struct Case {
        const char* name;
        QSize photo;
        int dpi;
        double leastPsnr;
    };
    const Case cases[] = {
        { "landscape, turned, odd short side", QSize(1200, 900), 87, 25.85 },
        { "landscape, turned, even short side", QSize(1200, 900), 90, 26.7 },
        { "portrait, odd width", QSize(900, 1200), 87, 25.85 },
        { "portrait, even width", QSize(900, 1200), 90, 26.7 },
        // Reduced by more than 8: decoded at a quarter of its size first.
        { "landscape, turned, odd short side, decoded reduced", QSize(1200, 900), 20, 17.3 },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(c.photo, QImage::Format_RGB32);
        std::mt19937 rng(11);
        std::vector<QRgb> colours;
        for (int i = 0; i < 4096; ++i)
            colours.push_back(qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb k = colours[size_t((y / 23) * 97 + x / 23) % colours.size()];
                const int n = int(rng() % 32) - 16;
                line[x] = qRgb(std::clamp(qRed(k) + n, 0, 255), std::clamp(qGreen(k) + n, 0, 255),
                               std::clamp(qBlue(k) + n, 0, 255));
            }
        }
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        const QString out = dir.filePath(QStringLiteral("print.jpg"));
        writeCameraJpeg(picture, photo);
        makeFidelityPrint(photo, QSizeF(100, 150), c.dpi, out);
        const QImage print = TImageCodec::LoadFromFile(out);
        ASSERT_FALSE(print.isNull());
        EXPECT_EQ(print.size(), QSize(int(std::lround(100 * c.dpi / 25.4)), int(std::lround(150 * c.dpi / 25.4))));
        const printfidelity::Fidelity f
            = printfidelity::fidelity(print, printfidelity::referencePrint(TImageCodec::LoadFromFile(photo), print.size()));
        EXPECT_GE(f.psnr, c.leastPsnr) << "SSIM " << f.ssim;
    }
}

TEST(PrintFidelity, AnSrgbProfilePrintsAsNoProfileAndAnotherIsConverted)
{
    // Phones often store an sRGB profile with their photos: the print is
    // then the same file as from the same photo without one. A photo in
    // another colour space is still converted into sRGB: its print differs.
    struct Case {
        const char* name;
        QColorSpace space;
        bool sameAsPlain;
    };
    const Case cases[] = {
        { "sRGB", QColorSpace(QColorSpace::SRgb), true },
        { "Adobe RGB", QColorSpace(QColorSpace::AdobeRgb), false },
    };
    QTemporaryDir dir;
    const QImage picture = fidelityTexture(QSize(1200, 900));
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    writeCameraJpeg(picture, plain);
    makeFidelityPrint(plain, QSizeF(100, 150), 90, dir.filePath(QStringLiteral("plain-print.jpg")));
    const QByteArray plainPrint = testsupport::readAll(dir.filePath(QStringLiteral("plain-print.jpg")));
    ASSERT_FALSE(plainPrint.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage withProfile = picture;
        withProfile.setColorSpace(c.space);
        const QString photo = dir.filePath(QStringLiteral("profiled.jpg"));
        const QString out = dir.filePath(QStringLiteral("profiled-print.jpg"));
        writeCameraJpeg(withProfile, photo);
        ASSERT_TRUE(testsupport::readAll(photo).contains("ICC_PROFILE")) << "the photo carries its profile";
        makeFidelityPrint(photo, QSizeF(100, 150), 90, out);
        const QByteArray print = testsupport::readAll(out);
        ASSERT_FALSE(print.isEmpty());
        EXPECT_EQ(print == plainPrint, c.sameAsPlain);
    }
}
