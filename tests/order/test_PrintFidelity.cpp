// A print file is the same bytes however many threads make it: prints
// reduced from larger photos (shrunk by the print's kernel) and one drawn
// and compressed in bands on several threads.
#include "UImageCodec.h"
#include "UImageEffects.h"
#include "UImageTransfer.h"
#include "UPrintFileBatch.h"

#include "TestSupport.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Grey rings cos(pi k r^2) whose frequency grows from the centre to half a
// cycle a pixel (the finest a picture holds) at the corners.
QImage fidelityZonePlate(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    const double cx = size.width() / 2.0;
    const double cy = size.height() / 2.0;
    const double k = 0.5 / std::hypot(cx, cy);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const int v = int(std::lround(127.5 + 127.0 * std::cos(M_PI * k * (dx * dx + dy * dy))));
            line[x] = qRgb(v, v, v);
        }
    }
    return img;
}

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
// it when their orientations differ), the size worth loading prepared, the
// part the print shows decoded, drawn into the file band by band.
void makeFidelityPrint(const QString& photo, QSizeF frameMm, int dpi, const QString& out)
{
    const QSizeF photoSize(TImageCodec::ReadImageSize(photo));
    TImageEffects effects;
    effects.framingCorrect(photoSize, frameMm, true, false);
    const QSizeF printPixels(frameMm.width() * dpi / 25.4, frameMm.height() * dpi / 25.4);
    TImageEffectInfo info;
    const QSizeF s = TImageTransferTools::RenderPrepare(info, effects, frameMm, photoSize, true, false, 0, 0,
                                                        TOrderBitmapMode::obm_sizeMax, printPixels);
    QRect part;
    QImage img = TImageCodec::LoadPartFromFile(
        photo, int(std::lround(s.width())), int(std::lround(s.height())),
        [&](QSize loaded) { return TImageTransferTools::PrintPhotoPart(effects, info, loaded, out); }, part);
    TImageTransferTools::RenderToFile(effects, info, std::move(img), false, out, 92, dpi, part);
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
        { fidelityZonePlate(QSize(360, 480)), QSizeF(100, 150), 23 },
        { fidelityTexture(QSize(1800, 1200)), QSizeF(150, 100), 305 },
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
    for (size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(one[i].isEmpty());
        EXPECT_TRUE(one[i] == several[i]) << "one thread and several differ";
        EXPECT_TRUE(several[i] == again[i]) << "two runs differ";
    }
}
