// Peak memory and time of pictures whose headers announce more than their
// files hold (tests/order/LyingPictures.h makes them, each under 1 MB): a
// PNG whose text chunk announces 2 GB, a compressed text that inflates to
// 48 MiB, a GIF and an XBM announcing 16000 x 16000 pixels, a run-length
// BMP that ends at once, an icon holding the lying PNG.
//
// For each file, ours (TImageCodec: the size read for the photo list, then
// a thumbnail of 160 x 160) against the yardstick: Qt's reader as it comes,
// with the codec's allocation limit, asked for the size and then the
// picture, which is what the codec did with these formats before. Each
// side runs alone with the peak resident memory (VmHWM) reset before it;
// the figure is the peak above the resident size just before, and the
// time; medians of the runs, the two sides alternating. The yardstick takes
// up to 2 GiB and half a minute a file.
//
// Then honest JPEGs of 64 x 48 pixels whose headers hold 65,536 empty
// comment, APP1 or APP2 segments (262 KB), or a megabyte of empty
// comments: the yardstick's size is what the codec's size read of a JPEG
// was before it read the header itself.
//
//   bench_lying_headers [runs=1]
#include "BenchPeak.h"
#include "LyingPictures.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

QString ours(const QString& path)
{
    try {
        TImageCodec::ReadImageSize(path);
        const QImage img = TImageCodec::LoadFromFile(path, 160, 160);
        return QStringLiteral("thumbnail %1x%2").arg(img.width()).arg(img.height());
    } catch (const EImgTooBig&) {
        return QStringLiteral("refused as too big");
    } catch (const Exception& e) {
        const QString m = e.Message();
        return QStringLiteral("refused: ") + m.mid(m.indexOf(QLatin1Char(':')) + 2, 44);
    }
}

QString plain(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    const QImage img = reader.read();
    if (img.isNull())
        return QStringLiteral("size %1x%2, then: %3").arg(size.width()).arg(size.height()).arg(reader.errorString());
    return QStringLiteral("size %1x%2, decoded %3x%4").arg(size.width()).arg(size.height()).arg(img.width()).arg(img.height());
}

// A JPEG of 64 x 48 pixels with `count` empty segments of the markers
// given, in turn, after its start marker.
QByteArray jpegWithEmptySegments(std::initializer_list<int> markers, int count)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(40, 160, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 90);
    const std::vector<int> kinds(markers);
    QByteArray segments;
    segments.reserve(qsizetype(count) * 4);
    for (int i = 0; i < count; ++i)
        segments.append(char(0xFF)).append(char(kinds[size_t(i) % kinds.size()])).append('\0').append(char(2));
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace lyingpictures;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    TImageCodec::InstallAllocationLimit();
    QTemporaryDir tmp;
    const QByteArray text2g = pngStart(16, 16) + lyingBe32(0x7FFFFFFF) + "tEXtComment" + QByteArray(1, '\0') + "abcd1";
    QByteArray rleEnd;
    rleEnd.append('\0').append(char(1));
    struct File {
        const char* name;
        QByteArray bytes;
    } files[] = {
        { "PNG, text chunk announcing 2 GB", text2g },
        { "PNG, zTXt inflating to 48 MiB",
          pngStart(16, 16) + pngChunk("zTXt", "Comment" + QByteArray(2, '\0') + deflatedZeros(48ll << 20))
              + pngPixels16() + pngChunk("IEND", {}) },
        { "GIF, 16000 x 16000 screen, one pixel", gifFile(QSize(16000, 16000), QRect(0, 0, 1, 1), { 0 }) },
        { "XBM, 16000 x 16000 from one byte",
          "#define a_width 16000\n#define a_height 16000\nstatic char a_bits[] = {\n0x00 };\n" },
        { "BMP, 16000 x 16000 RLE ending at once", bmpFile(16000, 16000, 8, 1, rleEnd) },
        { "ICO holding the 2 GB text PNG", icoFile(text2g) },
        { "JPEG, 65,536 empty comments", jpegWithEmptySegments({ 0xFE }, 65536) },
        { "JPEG, 65,536 empty APP1", jpegWithEmptySegments({ 0xE1 }, 65536) },
        { "JPEG, 65,536 empty APP2", jpegWithEmptySegments({ 0xE2 }, 65536) },
        { "JPEG, 1 MB of empty comments", jpegWithEmptySegments({ 0xFE }, (1 << 20) / 4) },
    };
    std::printf("Size then thumbnail (160 x 160), %d run(s) each, medians; peak = resident memory above the start\n",
                runs);
    int n = 0;
    for (const File& file : files) {
        const QString path = tmp.filePath(QStringLiteral("lying-%1").arg(n++));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size())
            return 1;
        out.close();
        const benchpeak::Pair p
            = benchpeak::measurePair(runs, [&](int side) { return side == 0 ? ours(path) : plain(path); });
        std::printf("%s (%lld bytes):\n", file.name, qint64(file.bytes.size()));
        std::printf("  ours:          peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[0], p.ms[0], qPrintable(p.outcome[0]));
        std::printf("  reader as is:  peak %7.1f MiB, %8.1f ms, %s\n", p.peakMib[1], p.ms[1], qPrintable(p.outcome[1]));
        std::fflush(stdout);
    }
    std::printf("load average %.1f\n", benchpairs::loadAverage());
    return 0;
}
