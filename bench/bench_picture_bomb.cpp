// Peak memory of the picture decoder on a picture bomb: a progressive JPEG
// of 521 bytes whose header announces 16000 x 16000 pixels
// (tests/order/data/bomb-progressive.jpg), and for comparison a real
// progressive photo of 24 megapixels made here.
//
// For each file, a thumbnail (160 x 160) is asked of ours (TImageCodec, with
// its bounds) and of the yardstick: libjpeg as it comes, the same reduced
// decode (the smallest DCT scale that still covers the box) without a bound
// on its work memory, which is what the kiosk's decoder did before. Each side
// runs alone with the peak resident memory (VmHWM) reset before it; the
// figure is the peak above the resident size just before, and the time, the
// medians of the runs, the two sides alternating.
//
// Then the crafted floods: progressive files of a few kilobytes to a
// megabyte whose scans would walk their blocks thousands of times, or whose
// header announces 16384 x 16384 pixels, each judged by ours for a
// thumbnail (the DC reader) and for a print (the decoder, at full size):
// the time and peak of each, and the limit that refused it.
//
//   bench_picture_bomb [runs=5]
#include "BenchPeak.h"
#include "CraftedJpeg.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#ifndef KIOSK_SOURCE_DIR
#define KIOSK_SOURCE_DIR "."
#endif

namespace {

QString ours(const QString& path, QSize box = QSize(160, 160))
{
    try {
        const QImage img = TImageCodec::LoadFromFile(path, box.width(), box.height());
        return QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
    } catch (const EImgTooBig&) {
        return QStringLiteral("refused as too big");
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        const qsizetype over = what.indexOf(QLatin1String("over the "));
        return QStringLiteral("refused: ") + (over >= 0 ? what.mid(over, 24) : what.left(40));
    }
}

// A grey progressive picture of zero coefficients: its DC scan, then the
// AC bands given (first scan, last bit).
struct CraftBand {
    int ss;
    int se;
    int ah;
    int al;
};

QByteArray craftedGrey(int width, int height, const std::vector<CraftBand>& bands)
{
    craftedjpeg::Writer w;
    w.Dqt(0);
    w.StandardTables();
    w.Sof2(width, height, { { 1 } });
    for (const CraftBand& b : bands)
        w.Scan({ { 1 } }, b.ss, b.se, b.ah, b.al);
    return w.End();
}

std::vector<CraftBand> craftRepeated(int times)
{
    std::vector<CraftBand> bands { { 0, 0, 0, 0 } };
    for (int i = 0; i < times; ++i)
        bands.push_back({ 1, 63, 0, 0 });
    return bands;
}

// Each AC coefficient its own band in 14 steps: 883 scans without fault.
std::vector<CraftBand> craftLongest(size_t most = 883)
{
    std::vector<CraftBand> bands { { 0, 0, 0, 0 } };
    for (int k = 1; k <= 63; ++k) {
        bands.push_back({ k, k, 0, 13 });
        for (int al = 12; al >= 0; --al)
            bands.push_back({ k, k, al + 1, al });
    }
    bands.resize(std::min(bands.size(), most));
    return bands;
}

QString writeCrafted(const QString& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

struct PlainError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void plainErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<PlainError*>(cinfo->err)->jump, 1);
}

// libjpeg as it comes: the reduced decode of a thumbnail, no bound.
QString plain(const QString& path)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return QStringLiteral("cannot open");
    jpeg_decompress_struct cinfo;
    PlainError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = plainErrorExit;
    err.mgr.output_message = [](j_common_ptr) {};
    std::vector<unsigned char> row;
    volatile int rows = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return QStringLiteral("failed after %1 rows").arg(rows);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    for (int k = 1; k <= 8; ++k) {
        if ((qint64(cinfo.image_width) * k + 7) / 8 >= 160 && (qint64(cinfo.image_height) * k + 7) / 8 >= 160) {
            cinfo.scale_num = unsigned(k);
            cinfo.scale_denom = 8;
            break;
        }
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        rows = rows + 1;
    }
    jpeg_finish_decompress(&cinfo);
    const QString out = QStringLiteral("%1x%2 (before scaling)").arg(cinfo.output_width).arg(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return out;
}

QString progressivePhoto(const QString& dir)
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    std::mt19937 rng(42);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng() % 24);
            line[x] = qRgb((x * 255 / img.width() + n) & 255, (y * 255 / img.height() + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    const QString path = dir + QStringLiteral("/progressive-24mp.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(img))
        std::abort();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    const QString bomb = QStringLiteral(KIOSK_SOURCE_DIR "/tests/order/data/bomb-progressive.jpg");
    if (!QFile::exists(bomb)) {
        std::fprintf(stderr, "no %s\n", qPrintable(bomb));
        return 1;
    }
    struct File {
        const char* name;
        QString path;
    } files[] = { { "picture bomb (521 bytes, announces 16000 x 16000, progressive)", bomb },
                  { "real progressive photo (6000 x 4000)", progressivePhoto(tmp.path()) } };
    std::printf("Thumbnail (160 x 160) decode, %d runs each, medians; peak = resident memory above the start\n", runs);
    for (const File& file : files) {
        const benchpeak::Pair p
            = benchpeak::measurePair(runs, [&](int side) { return side == 0 ? ours(file.path) : plain(file.path); });
        std::printf("%s (%lld bytes):\n", file.name, qint64(QFile(file.path).size()));
        std::printf("  ours:            peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[0], p.ms[0], qPrintable(p.outcome[0]));
        std::printf("  libjpeg unbound: peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[1], p.ms[1], qPrintable(p.outcome[1]));
    }
    // The crafted floods: thumbnail (side 0) and print (side 1), ours both.
    // Long enough for the memory it announces (comments before its frame),
    // its first scan running into a marker halfway.
    QByteArray intoEnd;
    {
        craftedjpeg::Writer w;
        for (int i = 0; i < 12; ++i) {
            QByteArray comment("\xFF\xFE\xFF\xFD", 4);
            comment += QByteArray(0xFFFD - 2, 'c');
            w.Raw(comment);
        }
        w.Dqt(0);
        w.StandardTables();
        w.Sof2(16384, 16384, { { 1 } });
        const qsizetype header = w.Bytes().size();
        w.Scan({ { 1 } }, 0, 0, 0, 0);
        intoEnd = w.Bytes().left(header + (w.Bytes().size() - header) / 2) + QByteArray("\xFF\xD9", 2);
    }
    const File crafted[] = {
        { "4000 x 3000 grey, 1000 scans of end-of-band runs",
          writeCrafted(tmp.path(), "eob-1000.jpg", craftedGrey(4000, 3000, craftRepeated(999))) },
        { "4000 x 3000 grey, 883 scans without fault",
          writeCrafted(tmp.path(), "longest.jpg", craftedGrey(4000, 3000, craftLongest())) },
        { "4096 x 4096 grey, one AC scan repeated 3000 times",
          writeCrafted(tmp.path(), "ac-3000.jpg", craftedGrey(4096, 4096, craftRepeated(3000))) },
        { "16384 x 16384 grey, 15 scans",
          writeCrafted(tmp.path(), "huge-15.jpg", craftedGrey(16384, 16384, craftLongest(15))) },
        { "16384 x 16384 grey, 1000 scans",
          writeCrafted(tmp.path(), "huge-1000.jpg", craftedGrey(16384, 16384, craftRepeated(999))) },
        { "16384 x 16384 grey, 883 scans without fault",
          writeCrafted(tmp.path(), "huge-longest.jpg", craftedGrey(16384, 16384, craftLongest())) },
        { "16384 x 16384 grey, first scan running into a marker",
          writeCrafted(tmp.path(), "huge-cut.jpg", intoEnd) },
    };
    std::printf("Crafted files, ours for a thumbnail (160 x 160) and for a print (the whole size), %d runs each\n",
                runs);
    for (const File& file : crafted) {
        // A box of the largest picture believed: the decode at full size.
        const QSize whole(16384, 16384);
        const benchpeak::Pair p = benchpeak::measurePair(
            runs, [&](int side) { return side == 0 ? ours(file.path) : ours(file.path, whole); });
        std::printf("%s (%lld bytes):\n", file.name, qint64(QFile(file.path).size()));
        std::printf("  thumbnail: peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[0], p.ms[0], qPrintable(p.outcome[0]));
        std::printf("  print:     peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[1], p.ms[1], qPrintable(p.outcome[1]));
    }
    std::printf("load average %.1f\n", benchpairs::loadAverage());
    return 0;
}
