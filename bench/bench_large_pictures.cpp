// Memory and time of a thumbnail (150 x 150) and a screen size (1920 x 1080)
// of large pictures: progressive camera JPEGs of 48 and 100 megapixels at
// full colour resolution (4:4:4), whose decoder holds every coefficient
// whatever the size asked, and a PNG of 11500 x 11500 pixels, which gives
// no reduced decode of its own. The pictures are flat (made row by row,
// tests/order/LargePictures.h): the memory does not depend on the content,
// the time of a real photo is longer by its entropy decoding.
//
// Each decode runs in a process of its own (bench/BenchChild.h); the figure
// is its peak resident memory above the process base and its time, the
// medians of the runs.
//
//   bench_large_pictures [runs=3]
#include "BenchChild.h"
#include "LargePictures.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int child(const QString& path, int w, int h)
{
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    QElapsedTimer t;
    t.start();
    QString outcome;
    try {
        const QImage img = TImageCodec::LoadFromFile(path, w, h);
        outcome = QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
    } catch (const EImgTooBig&) {
        outcome = QStringLiteral("too-big");
    } catch (const std::exception&) {
        outcome = QStringLiteral("failed");
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%ld %.1f %s\n", benchchild::statusKb("VmHWM:") - base, ms, qPrintable(outcome));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toInt(), args[4].toInt());
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;

    QTemporaryDir dir;
    struct Picture {
        const char* name;
        QString path;
    };
    std::vector<Picture> pictures;
    const auto add = [&](const char* name, bool made, const QString& path) {
        if (made)
            pictures.push_back({ name, path });
        else
            std::fprintf(stderr, "cannot make %s\n", name);
    };
    QString p = dir.filePath(QStringLiteral("p48.jpg"));
    add("progressive JPEG 8000x6000 4:4:4", largepictures::writeProgressiveJpeg(p, 8000, 6000, qRgb(40, 160, 220)), p);
    p = dir.filePath(QStringLiteral("p100.jpg"));
    add("progressive JPEG 12000x8400 4:4:4", largepictures::writeProgressiveJpeg(p, 12000, 8400, qRgb(40, 160, 220)),
        p);
    p = dir.filePath(QStringLiteral("big.png"));
    add("PNG 11500x11500", largepictures::writeFlatPng(p, 11500, 11500, false, qRgb(30, 140, 90)), p);
    p = dir.filePath(QStringLiteral("big-interlaced.png"));
    add("PNG 11500x11500 interlaced", largepictures::writeFlatPng(p, 11500, 11500, true, qRgb(30, 140, 90)), p);

    std::printf("%-36s %-10s %12s %10s  %s\n", "picture", "box", "peak MiB", "ms", "outcome");
    for (const Picture& pic : pictures) {
        for (const QSize box : { QSize(150, 150), QSize(1920, 1080) }) {
            std::vector<double> peaks, times;
            QString outcome;
            for (int r = 0; r < runs; ++r) {
                const QStringList words = benchchild::run({ QStringLiteral("--child"), pic.path,
                                                            QString::number(box.width()),
                                                            QString::number(box.height()) });
                if (words.size() < 3)
                    continue;
                peaks.push_back(words[0].toDouble() / 1024.0);
                times.push_back(words[1].toDouble());
                outcome = words[2];
            }
            std::printf("%-36s %4dx%-5d %12.1f %10.1f  %s\n", pic.name, box.width(), box.height(), median(peaks),
                        median(times), qPrintable(outcome));
        }
    }
    return 0;
}
