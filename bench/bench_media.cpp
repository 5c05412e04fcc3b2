// Thumbnails of a folder of camera pictures and the walk of a large tree,
// each against a yardstick in the same run.
//
// Thumbnails: <count> camera-size JPEGs (one <mp>-megapixel picture with an
// Exif thumbnail of 160 x 120, copied under <count> names) are loaded at 160
// and at 300 pixels through TOrderImageFile::LoadBitmap, one after the other
// on one thread; libvips makes the same thumbnails in this process through
// its C API (vips_thumbnail into memory, one thread, its cache off). Paired
// rounds (bench/BenchPairs.h): the figure that counts is the median of the
// per-round ratios ours / libvips. Peak memory: each side alone in a process
// of its own, net of the process base (bench/BenchChild.h).
//
// Walk: a tree of 100 folders of 100 folders each (10,100 folders), one small
// picture (a regular file) in each of the 10,000 innermost ones, is walked
// through the media folders (the folder enumerators that leave out folders
// without pictures, depth first, to the last folder), paired with `find` run
// over the same tree. Printed: the time to the first folder and to the end,
// find's time, and the median of the per-round ratios ours / find.
//
//   bench_media [--pair_rounds=N] [count=60] [mp=24] [folders=10000]
#include "BenchChild.h"
#include "BenchPairs.h"
#include "UImageCodec.h"
#include "UOrderImageFile.h"
#include "UQzFileSystemDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QString cameraPicture(const QString& dir, int mp)
{
    const int w = int(std::lround(std::sqrt(mp * 1e6 * 3.0 / 2.0)));
    const int h = w * 2 / 3;
    QImage img(w, h, QImage::Format_RGB32);
    // Gradients with sensor-like noise, so that the file weighs what a
    // camera's does (several megabytes).
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, (x * 255) / w + n, 255), qBound(0, (y * 255) / h + n, 255),
                           qBound(0, ((x / 64 + y / 64) % 2) * 160 + 40 + n, 255));
        }
    }
    const QString path = dir + QStringLiteral("/camera.jpg");
    TImageCodec::SaveToFile(img, path, 90);
    const QByteArray thumb = TImageCodec::EncodeJpeg(img.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 80);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb t(exif);
    t.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.constData()), long(thumb.size()));
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

// Our thumbnails of every file, one after the other.
void oursThumbnails(int size, const QStringList& files)
{
    for (int i = 0; i < files.size(); ++i) {
        TOrderImageFile img(QStringLiteral("bench\\") + QString::number(i), files[i]);
        QImage bmp;
        img.LoadBitmap(bmp, size, size, TOrderBitmapMode::obm_sizeMax);
    }
}

// libvips' thumbnails of the same files, made into memory.
bool vipsThumbnails(int size, const QStringList& files)
{
    for (const QString& f : files) {
        VipsImage* out = nullptr;
        if (vips_thumbnail(QFile::encodeName(f).constData(), &out, size, "height", size, nullptr) != 0) {
            std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
            return false;
        }
        size_t bytes = 0;
        void* pixels = vips_image_write_to_memory(out, &bytes);
        g_free(pixels);
        g_object_unref(out);
        if (!pixels)
            return false;
    }
    return true;
}

// Child mode "--mem ours|vips SIZE files...": one side alone, its peak
// resident memory above the process base in KiB.
int memChild(const QString& side, int size, const QStringList& files)
{
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    if (side == QStringLiteral("vips")) {
        if (!vipsThumbnails(size, files))
            return 1;
    } else {
        oursThumbnails(size, files);
    }
    std::printf("%ld\n", benchchild::statusKb("VmHWM:") - base);
    return 0;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void thumbnails(const QStringList& files, int size, int rounds)
{
    const benchpairs::Rounds r = benchpairs::run(rounds, {
        [&] {
            QElapsedTimer t;
            t.start();
            oursThumbnails(size, files);
            return seconds(t);
        },
        [&] {
            QElapsedTimer t;
            t.start();
            if (!vipsThumbnails(size, files))
                std::exit(1);
            return seconds(t);
        },
    });
    auto netMb = [&](const char* side) {
        const QStringList words = benchchild::run(QStringList { QStringLiteral("--mem"), QString::fromLatin1(side),
                                                                QString::number(size) } + files);
        return words.value(0).toDouble() / 1024.0;
    };
    const double oursMb = netMb("ours");
    const double vipsMb = netMb("vips");
    std::printf("thumbnails %d px, %lld files, %d rounds: ours %.0f ms, libvips %.0f ms (medians); ours / libvips, "
                "median of the pair ratios: %.2f; peak memory net of the process base: ours %.1f MB, libvips %.1f MB; "
                "load average %.1f\n",
                size, qlonglong(files.size()), rounds, r.medianTime(0) * 1000, r.medianTime(1) * 1000,
                r.medianRatio(0, 1), oursMb, vipsMb, benchpairs::loadAverage());
    std::fflush(stdout);
}

void walk(const QString& root, int folders, int rounds)
{
    const int perLevel = 100;
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    const QByteArray tiny = TImageCodec::EncodeJpeg(small, 80);
    const QString tree = root + QStringLiteral("/tree");
    int made = 0;
    for (int i = 0; i < folders / perLevel; ++i) {
        ++made;
        for (int j = 0; j < perLevel; ++j) {
            const QString leaf = tree + QStringLiteral("/d%1/e%2").arg(i).arg(j);
            QDir().mkpath(leaf);
            QFile f(leaf + QStringLiteral("/p.jpg"));
            if (!f.open(QIODevice::WriteOnly) || f.write(tiny) != tiny.size())
                std::exit(1);
            ++made;
        }
    }
    auto top = std::make_shared<TQzfsFolderDiskRoot>(nullptr, QStringLiteral("bench:"), tree, QString(), 0);
    double firstMs = 0;
    int count = 0;
    auto ours = [&] {
        QElapsedTimer t;
        t.start();
        int n = 0;
        double first = -1;
        std::function<void(const IQzfsFolderRef&)> visit = [&](const IQzfsFolderRef& f) {
            IQzfsFolderEnumRef e = f->Folders();
            while (e->MoveNext()) {
                if (first < 0)
                    first = seconds(t);
                ++n;
                visit(e->GetCurrentGen());
            }
        };
        visit(top);
        count = n;
        firstMs = first * 1000;
        return seconds(t);
    };
    auto find = [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("find"), { tree });
        p.waitForFinished(-1);
        const double s = seconds(t);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            std::exit(1);
        return s;
    };
    const benchpairs::Rounds r = benchpairs::run(rounds, { ours, find });
    std::printf("walk of %d folders (%d made), %d rounds: ours %.1f ms (first folder %.2f ms), find %.1f ms "
                "(medians); ours / find, median of the pair ratios: %.2f; load average %.1f\n",
                count, made, rounds, r.medianTime(0) * 1000, firstMs, r.medianTime(1) * 1000, r.medianRatio(0, 1),
                benchpairs::loadAverage());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = benchpairs::takeRounds(argc, argv, 0);
    QGuiApplication app(argc, argv);
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "libvips: cannot start\n");
        return 1;
    }
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    const QStringList args = app.arguments();
    if (args.size() > 3 && args[1] == QStringLiteral("--mem"))
        return memChild(args[2], args[3].toInt(), args.mid(4));
    const int count = argc > 1 ? std::atoi(argv[1]) : 60;
    const int mp = argc > 2 ? std::atoi(argv[2]) : 24;
    const int folders = argc > 3 ? std::atoi(argv[3]) : 10000;
    QTemporaryDir dir;
    const QString original = cameraPicture(dir.path(), mp);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString f = dir.path() + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile::copy(original, f);
        files << f;
    }
    std::printf("set-up: %d pictures of %d MP, %lld KB each\n", count, mp, QFileInfo(original).size() / 1024);
    thumbnails(files, 160, rounds > 0 ? rounds : 5);
    thumbnails(files, 300, rounds > 0 ? rounds : 5);
    walk(dir.path(), folders, rounds > 0 ? rounds : 21);
    vips_shutdown();
    return 0;
}
