// What a JPEG costs the kiosk, crafted or genuine, against libjpeg as it
// comes and against an earlier build of the kiosk, in one run.
//
// The files are made here into a folder (--keep=DIR keeps them for the
// next run): crafted ones (a picture bomb of 521 bytes announcing 16000 x
// 16000 pixels, floods of scans that walk their blocks again and again,
// refinement floods of 1 to 16 MB, arithmetic-coded pictures whose blocks
// hold only their last coefficient, a flood padded with 64 MiB of comments,
// a small thumbnail of repeated refinement scans, progressions that stop
// after their DC scan in one, three and four colours, one refined part of
// the way) and genuine ones
// (camera-like photos of 64 KB to 16 MB, one with restart markers, a
// progressive photo of 100 megapixels, flat pictures of 48 megapixels
// whose DC comes in one scan, four-colour ones of 48 megapixels in
// libjpeg's own progression). The progressions that stop after their DC
// have a camera photo of their bytes beside them: at the end, each of
// their reads is given as a multiple of that photo's, in time and peak.
//
// Each file is read in each of the ways the kiosk reads it: a list's
// thumbnail (160 x 160, TImageCodec::LoadFromFile), a print (the whole
// picture, LoadPartFromFile), a kiosk print (the photo at the size that
// covers a 10 x 15 cm print at 300 dpi, 1772 x 1181 pixels turned as the
// photo, LoadFromFile, as the kiosk printer's job reads it), and for small
// files the embedded thumbnail's decode (DecodeSmallPicture). Each read
// runs alone in a child process (this program again, --child), which
// prints its processor time and its peak resident size above its base, and
// what came out (a size, or the refusal). Beside it, in the same round:
// libjpeg as it comes (djpeg's decode through the library: the same
// reduction for the thumbnail, the whole picture for the print, no limit;
// for the kiosk print the reduction by k/8 that the kiosk picks, its block
// smoothing off as the kiosk's, and its rows shrunk by the kiosk's own row
// shrink to the same size, whose pixels are compared with ours), and with
// --before=PROGRAM the same source built in an earlier tree
// (bench/PairBefore.cmake), reading the same file the same way. Children
// past --timeout seconds (default 60) are stopped and shown as ">".
//
//   bench_picture_bomb [--runs=3] [--before=PROGRAM] [--timeout=60] [--only=WORD] [--keep=DIR]
#include "BenchChild.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UImageCodecShared_p.h"
#include "UImageShrink_p.h"

#ifndef KIOSK_BENCH_BEFORE
#include "BenchPairs.h"
#include "CraftedJpeg.h"
#include "JpegWorkPictures.h"
#include "PictureDifference.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

extern "C" {
#include <jpeglib.h>
}

#ifndef KIOSK_SOURCE_DIR
#define KIOSK_SOURCE_DIR "."
#endif

namespace {

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QString refusalOf(const std::exception& e)
{
    const QString what = QString::fromUtf8(e.what());
    const qsizetype over = what.indexOf(QLatin1String("over the "));
    if (over >= 0)
        return QStringLiteral("refused:") + what.mid(over + 9, what.indexOf(QLatin1String(" limit"), over) - over - 9);
    if (what.contains(QLatin1String("truncated")) || what.contains(QLatin1String("premature")))
        return QStringLiteral("refused:cut");
    if (what.contains(QLatin1String("too short")))
        return QStringLiteral("refused:too-short");
    return QStringLiteral("refused:other");
}

struct PlainError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// The file open for libjpeg as it comes, its errors jumping back to
// err.jump (set by the caller); null when it cannot be opened.
FILE* openPlain(const QString& path, jpeg_decompress_struct& cinfo, PlainError& err)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return nullptr;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<PlainError*>(c->err)->jump, 1); };
    err.mgr.output_message = [](j_common_ptr) {};
    return f;
}

// The box a kiosk print reads a photo of that size into: the photo scaled
// to cover a 10 x 15 cm print at 300 dpi (turned as the photo), never
// above its own size.
QSize kioskPrintBox(QSize photo)
{
    const QSize frame = photo.width() >= photo.height() ? QSize(1772, 1181) : QSize(1181, 1772);
    if (photo.isEmpty())
        return frame; // a header that cannot be read: the codec tells why
    const double scale = std::max(double(frame.width()) / photo.width(), double(frame.height()) / photo.height());
    if (scale >= 1)
        return photo;
    return QSize(std::max(1, int(std::lround(photo.width() * scale))),
                 std::max(1, int(std::lround(photo.height() * scale))));
}

// The header's picture size; invalid when it cannot be read.
QSize jpegSize(const QString& path)
{
    jpeg_decompress_struct cinfo;
    PlainError err;
    FILE* f = openPlain(path, cinfo, err);
    if (!f)
        return QSize();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return QSize();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    const QSize size(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return size;
}

// libjpeg as the kiosk print reads the photo: the smallest reduction by
// k/8 that still covers the size wanted, no block smoothing, its rows
// shrunk on the way by the kiosk's row shrink (CMYK turned as the kiosk
// turns it). The picture made goes to *out.
QString plainKiosk(const QString& path, QImage* out)
{
    jpeg_decompress_struct cinfo;
    PlainError err;
    FILE* f = openPlain(path, cinfo, err);
    if (!f)
        return QStringLiteral("cannot-open");
    // Lives outside the frame that setjmp saves: freed however it ends.
    struct Held {
        std::vector<unsigned char> row;
        std::unique_ptr<ImageShrink::TRowShrink> shrink;
        QImage whole;
    };
    const auto held = std::make_unique<Held>();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return QStringLiteral("error");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    const QSize full(int(cinfo.image_width), int(cinfo.image_height));
    const QSize box = kioskPrintBox(full);
    const QSize wanted = imagecodec::fitInBox(full, box.width(), box.height());
    for (int k = 1; wanted != full && k <= 8; ++k) {
        if ((qint64(full.width()) * k + 7) / 8 >= wanted.width() && (qint64(full.height()) * k + 7) / 8 >= wanted.height()) {
            cinfo.scale_num = unsigned(k);
            cinfo.scale_denom = 8;
            break;
        }
    }
    cinfo.do_block_smoothing = FALSE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const QSize size(int(cinfo.output_width), int(cinfo.output_height));
    if (size != wanted)
        held->shrink = std::make_unique<ImageShrink::TRowShrink>(size, wanted, QImage::Format_RGB32);
    else
        held->whole = QImage(size, QImage::Format_RGB32);
    held->row.resize(size_t(size.width()) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        uchar* line = held->shrink ? held->shrink->InputRow(y) : held->whole.scanLine(y);
        JSAMPROW r = cmyk ? held->row.data() : line;
        jpeg_read_scanlines(&cinfo, &r, 1);
        if (cmyk) {
            // Stored inverted (as Adobe writes it), each ink scaled by
            // the black.
            const uchar* in = held->row.data();
            for (int x = 0; x < size.width(); ++x, in += 4) {
                line[4 * x] = uchar(in[2] * in[3] / 255);
                line[4 * x + 1] = uchar(in[1] * in[3] / 255);
                line[4 * x + 2] = uchar(in[0] * in[3] / 255);
                line[4 * x + 3] = 255;
            }
        }
        if (held->shrink)
            held->shrink->InputRowDone(y);
    }
    jpeg_finish_decompress(&cinfo);
    const bool warned = err.mgr.num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    *out = held->shrink ? held->shrink->TakeResult() : std::move(held->whole);
    return QStringLiteral("%1x%2").arg(out->width()).arg(out->height())
        + (warned ? QStringLiteral("(warned)") : QString());
}

// libjpeg as it comes, as djpeg decodes: the reduction that still covers a
// box of 160 x 160 for a thumbnail, the whole picture for a print; rows
// decoded and dropped. No limit but the library's own.
QString plain(const QString& path, bool thumbnail)
{
    jpeg_decompress_struct cinfo;
    PlainError err;
    FILE* f = openPlain(path, cinfo, err);
    if (!f)
        return QStringLiteral("cannot-open");
    std::vector<unsigned char> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return QStringLiteral("error");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    for (int k = 1; thumbnail && k <= 8; ++k) {
        if ((qint64(cinfo.image_width) * k + 7) / 8 >= 160 && (qint64(cinfo.image_height) * k + 7) / 8 >= 160) {
            cinfo.scale_num = unsigned(k);
            cinfo.scale_denom = 8;
            break;
        }
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const QString out = QStringLiteral("%1x%2").arg(cinfo.output_width).arg(cinfo.output_height)
        + (err.mgr.num_warnings > 0 ? QStringLiteral("(warned)") : QString());
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return out;
}

// One read in this process: prints "processor-ms peak-KiB outcome". With
// `output`, the picture made is written there (a kiosk print), after the
// figures are taken.
int child(const QString& mode, const QString& path, const QString& output = QString())
{
    QByteArray bytes;
    if (mode == QLatin1String("small")) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 2;
        bytes = f.readAll();
    }
    // The kiosk print's box, from the header, outside the figures.
    const QSize box = mode == QLatin1String("kiosk") ? kioskPrintBox(jpegSize(path)) : QSize();
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    const double start = cpuMs();
    QString outcome;
    QImage img;
    try {
        if (mode == QLatin1String("thumb")) {
            img = TImageCodec::LoadFromFile(path, 160, 160);
        } else if (mode == QLatin1String("print")) {
            QRect decoded;
            img = TImageCodec::LoadPartFromFile(
                path, 65535, 65535, [](QSize) { return QRect(); }, decoded);
        } else if (mode == QLatin1String("kiosk")) {
            img = TImageCodec::LoadFromFile(path, std::max(box.width(), 1), std::max(box.height(), 1));
        } else if (mode == QLatin1String("djpeg-kiosk")) {
            outcome = plainKiosk(path, &img);
        } else if (mode == QLatin1String("small")) {
            img = TImageCodec::DecodeSmallPicture(bytes, 1024);
            if (img.isNull())
                outcome = QStringLiteral("refused:not-decoded");
        } else if (mode == QLatin1String("djpeg-thumb") || mode == QLatin1String("djpeg-print")) {
            outcome = plain(path, mode == QLatin1String("djpeg-thumb"));
        } else {
            return 2;
        }
        if (outcome.isEmpty())
            outcome = QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
    } catch (const EImgTooBig&) {
        outcome = QStringLiteral("refused:too-big");
    } catch (const std::exception& e) {
        outcome = refusalOf(e);
        // What no limit names, in words on the side.
        if (outcome == QLatin1String("refused:other"))
            std::fprintf(stderr, "%s\n", e.what());
    }
    const double ms = cpuMs() - start;
    std::printf("%.1f %ld %s\n", ms, std::max(0L, benchchild::statusKb("VmHWM:") - base), qPrintable(outcome));
    std::fflush(stdout);
    if (!output.isEmpty() && !img.isNull())
        img.convertToFormat(QImage::Format_RGB32).save(output, "PNG");
    return 0;
}

} // namespace

#ifdef KIOSK_BENCH_BEFORE

// The earlier tree's build of this program only reads, as a child.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    std::fprintf(stderr, "the earlier build only reads as a child: --child MODE FILE [OUTPUT]\n");
    return 2;
}

#else

namespace {

struct Reading {
    double ms = -1; // processor time; -1: stopped at the timeout
    double mib = 0;
    QString outcome;
};

// Runs program --child mode path, stopped past timeoutS; with output, the
// child writes the picture it made there.
Reading runChild(const QString& program, const QString& mode, const QString& path, int timeoutS,
                 const QString& output = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args { QStringLiteral("--child"), mode, path };
    if (!output.isEmpty())
        args << output;
    p.start(program, args);
    Reading r;
    if (!p.waitForFinished(timeoutS * 1000)) {
        p.kill();
        p.waitForFinished(-1);
        r.outcome = QStringLiteral("stopped");
        return r;
    }
    const QStringList words = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (words.size() < 3) {
        r.outcome = QStringLiteral("crashed");
        r.ms = 0;
        return r;
    }
    r.ms = words[0].toDouble();
    r.mib = words[1].toDouble() / 1024.0;
    r.outcome = words[2];
    return r;
}

struct File {
    QString name;
    QString path;
    bool small = false; // also read as an embedded thumbnail
    // A camera photo of about this file's bytes, which its figures are
    // set against (an index into the files); -1: none.
    int genuine = -1;
};

QString writeBytes(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (QFile::exists(path) && QFile(path).size() == bytes.size())
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

QString writeMade(const QString& dir, const QString& name, const std::function<bool(const QString&)>& make)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (QFile::exists(path) && QFile(path).size() > 0)
        return path;
    if (!make(path))
        std::abort();
    return path;
}

// A camera-like photo (4:3, quality 90) whose file weighs about `bytes`:
// its size found by writing it and weighing it, to within 2 %. The
// picture's size goes to *size.
QString cameraOfBytes(const QString& dir, qint64 bytes, QSize* size)
{
    const QString path = dir + QStringLiteral("/camera-of-%1.jpg").arg(bytes);
    const auto near = [bytes](qint64 got) { return std::abs(got - bytes) * 50 <= bytes; };
    if (QFile::exists(path) && near(QFile(path).size())) {
        *size = jpegSize(path);
        return path;
    }
    // Camera files weigh some 0.35 bytes a pixel: start there, then scale
    // the sides by the root of what the file missed by.
    double pixels = double(bytes) / 0.35;
    for (int tries = 0; tries < 8; ++tries) {
        const int w = std::max(16, int(std::lround(std::sqrt(pixels * 4 / 3))));
        const int h = std::max(16, w * 3 / 4);
        if (!jpegwork::writeJpeg(path, w, h, jpegwork::cameraRows(w, h, uint32_t(w)), jpegwork::Options()))
            std::abort();
        const qint64 got = QFile(path).size();
        *size = QSize(w, h);
        if (near(got))
            return path;
        pixels = double(w) * h * double(bytes) / double(std::max<qint64>(got, 1));
    }
    std::fprintf(stderr, "no camera photo of %lld bytes\n", bytes);
    std::abort();
}

using craftedjpeg::Band;

// A grey progressive picture of zero coefficients: its DC scan, then the
// AC bands given.
QByteArray craftedGrey(int width, int height, std::vector<Band> bands, bool runsOfOne = false)
{
    bands.insert(bands.begin(), Band { 0, 0, 0, 0 });
    return craftedjpeg::GreyScans(width, height, bands, runsOfOne);
}

std::vector<Band> repeated(int times)
{
    return std::vector<Band>(size_t(times), Band { 1, 63, 0, 0 });
}

// Each AC coefficient its own band in 14 steps: 883 scans without fault.
std::vector<Band> longest(size_t most = 882)
{
    std::vector<Band> bands;
    for (int k = 1; k <= 63; ++k) {
        bands.push_back({ k, k, 0, 13 });
        for (int al = 12; al >= 0; --al)
            bands.push_back({ k, k, al + 1, al });
    }
    bands.resize(std::min(bands.size(), most));
    return bands;
}

// The whole band refined bit by bit: every refinement walks all 63
// coefficients of every block, its data one end of band a block (runsOfOne)
// or runs of 32767 blocks.
std::vector<Band> refinements()
{
    std::vector<Band> bands { { 1, 63, 0, 13 } };
    for (int al = 12; al >= 0; --al)
        bands.push_back({ 1, 63, al + 1, al });
    return bands;
}

// A refinement flood of about `bytes`: grey pictures of the blocks that
// many bytes of ends of band pay for.
QByteArray refinementFlood(qint64 bytes)
{
    // Fourteen scans of four bits a block: seven bytes a block.
    const qint64 blocks = std::min<qint64>(bytes / 7, (qint64(1) << 28) / 64);
    const int width = 8 * int(std::min<qint64>(2048, blocks));
    const int height = 8 * int(std::max<qint64>(1, blocks / 2048));
    return craftedGrey(width, height, refinements(), true);
}

std::vector<File> makeFiles(const QString& dir)
{
    std::vector<File> files;
    const QString bomb = QStringLiteral(KIOSK_SOURCE_DIR "/tests/order/data/bomb-progressive.jpg");
    if (QFile::exists(bomb))
        files.push_back({ QStringLiteral("picture bomb, 16000 x 16000 announced"), bomb, true });
    const auto crafted = [&](const char* name, const char* file, const QByteArray& bytes, bool small = false) {
        files.push_back({ QString::fromLatin1(name), writeBytes(dir, QString::fromLatin1(file), bytes), small });
    };
    crafted("4000 x 3000 grey, 1000 scans of end-of-band runs", "eob-1000.jpg", craftedGrey(4000, 3000, repeated(999)));
    crafted("4000 x 3000 grey, 883 scans without fault", "longest.jpg", craftedGrey(4000, 3000, longest()));
    crafted("4096 x 4096 grey, one AC scan 3000 times", "ac-3000.jpg", craftedGrey(4096, 4096, repeated(3000)));
    crafted("16384 x 16384 grey, 15 scans", "huge-15.jpg", craftedGrey(16384, 16384, longest(14)));
    crafted("16384 x 16384 grey, 883 scans without fault", "huge-longest.jpg", craftedGrey(16384, 16384, longest()));
    crafted("16384 x 16384 grey, 14 whole-band refinements in runs", "huge-refine.jpg",
            craftedGrey(16384, 16384, refinements()));
    crafted("refinement flood, 1 MB", "flood-1m.jpg", refinementFlood(1 << 20));
    crafted("refinement flood, 2 MB", "flood-2m.jpg", refinementFlood(2 << 20));
    crafted("refinement flood, 4 MB", "flood-4m.jpg", refinementFlood(4 << 20));
    crafted("refinement flood, 16 MB", "flood-16m.jpg", refinementFlood(16 << 20));
    crafted("refinement flood in runs, 64 MiB of comments", "flood-padded.jpg",
            jpegwork::paddedWithComments(craftedGrey(16384, 16384, refinements()), qint64(64) << 20));
    crafted("arithmetic 16384 x 16384 grey, last coefficient, one scan", "arith-grey.jpg",
            jpegwork::arithmeticLastCoefficient(16384, 16384, 1, false));
    crafted("arithmetic 8192 x 8192 colour, last coefficient, one scan", "arith-colour.jpg",
            jpegwork::arithmeticLastCoefficient(8192, 8192, 3, false));
    crafted("arithmetic 4096 x 4096 colour, last coefficient, progressive", "arith-progressive.jpg",
            jpegwork::arithmeticLastCoefficient(4096, 4096, 3, true));
    {
        // A thumbnail of repeated refinement scans, its coefficients started
        // again and again.
        std::vector<Band> bands;
        for (int i = 0; i < 300; ++i)
            for (const Band& b : refinements())
                bands.push_back(b);
        crafted("1024 x 768 thumbnail, refinements started again 300 times", "thumb-refine.jpg",
                craftedGrey(1024, 768, bands), true);
    }
    // Progressions that stop after their DC scan (a download cut there, an
    // encoder that writes the DC alone), a bit a block: the largest frame
    // of one, three and four colours that 64 KB, 0.5 MB and 2 MB of such
    // data code (a frame is at most 16384 x 16384).
    const size_t firstDcOnly = files.size();
    for (const int colours : { 1, 3, 4 }) {
        for (const qint64 bytes : { qint64(64) << 10, qint64(512) << 10, qint64(2) << 20 }) {
            const qint64 perColour = bytes * 8 / colours;
            const int side = std::min(16384, 8 * int(std::sqrt(double(perColour))));
            const char* kind = colours == 1 ? "grey" : colours == 3 ? "YCbCr 4:4:4" : "CMYK";
            files.push_back({ QStringLiteral("DC only, %1 %2 x %2, %3 KB of data")
                                  .arg(QLatin1String(kind))
                                  .arg(side)
                                  .arg(bytes >> 10),
                              writeBytes(dir, QStringLiteral("dc-only-%1-%2k.jpg").arg(colours).arg(bytes >> 10),
                                         craftedjpeg::DcOnly(side, side, colours)),
                              false });
        }
    }
    // Beside them, a camera photo of each one's bytes (one for files
    // within 3 % of each other): what a genuine file of that weight costs.
    const size_t lastDcOnly = files.size();
    for (size_t i = firstDcOnly; i < lastDcOnly; ++i) {
        const qint64 bytes = QFile(files[i].path).size();
        for (size_t j = lastDcOnly; j < files.size() && files[i].genuine < 0; ++j)
            if (std::abs(QFile(files[j].path).size() - bytes) * 100 <= 3 * bytes)
                files[i].genuine = int(j);
        if (files[i].genuine >= 0)
            continue;
        QSize size;
        const QString path = cameraOfBytes(dir, bytes, &size);
        files[i].genuine = int(files.size());
        files.push_back({ QStringLiteral("camera photo %1 x %2, baseline, of a DC-only row's weight")
                              .arg(size.width())
                              .arg(size.height()),
                          path, false });
    }
    // A progression refined part of the way: after the DC, the AC
    // coefficients to their second bit, in runs of empty blocks.
    crafted("11585 x 11585 grey, partly refined", "partly-refined.jpg",
            craftedGrey(11585, 11585, { { 1, 63, 0, 2 }, { 1, 63, 2, 1 } }));
    // Genuine pictures.
    jpegwork::Options baseline;
    const struct {
        int w;
        int h;
    } cameras[] = { { 1024, 768 }, { 2048, 1536 }, { 3000, 2000 }, { 4000, 3000 }, { 8000, 6000 } };
    for (const auto& c : cameras) {
        const QString name = QStringLiteral("camera-%1x%2.jpg").arg(c.w).arg(c.h);
        files.push_back({ QStringLiteral("camera photo %1 x %2, baseline").arg(c.w).arg(c.h),
                          writeMade(dir, name, [&](const QString& p) {
                              return jpegwork::writeJpeg(p, c.w, c.h, jpegwork::cameraRows(c.w, c.h, uint32_t(c.w)),
                                                         baseline);
                          }),
                          c.w <= 1024 });
    }
    // A camera that writes a restart marker at each row of blocks: its print
    // is decoded in row ranges on the kiosk's threads (as many as the cores
    // it is given: one core, one thread).
    jpegwork::Options restarts;
    restarts.restartRows = 1;
    files.push_back({ QStringLiteral("camera photo 4000 x 3000, baseline, restart markers"),
                      writeMade(dir, QStringLiteral("camera-restarts-12mp.jpg"), [&](const QString& p) {
                          return jpegwork::writeJpeg(p, 4000, 3000, jpegwork::cameraRows(4000, 3000, 4000), restarts);
                      }) });
    jpegwork::Options progressive;
    progressive.progressive = true;
    files.push_back({ QStringLiteral("camera photo 4000 x 3000, progressive"),
                      writeMade(dir, QStringLiteral("camera-progressive-12mp.jpg"),
                                [&](const QString& p) {
                                    return jpegwork::writeJpeg(p, 4000, 3000, jpegwork::cameraRows(4000, 3000, 7),
                                                               progressive);
                                }) });
    files.push_back({ QStringLiteral("camera photo 12288 x 8192 (100 MP), progressive"),
                      writeMade(dir, QStringLiteral("camera-progressive-100mp.jpg"),
                                [&](const QString& p) {
                                    return jpegwork::writeJpeg(p, 12288, 8192, jpegwork::cameraRows(12288, 8192, 11),
                                                               progressive);
                                }) });
    for (const bool half : { true, false }) {
        jpegwork::Options flat;
        flat.progressive = true;
        flat.singleDcScan = true;
        flat.halfColour = half;
        files.push_back({ QStringLiteral("flat 8000 x 6000 (48 MP), progressive, one DC scan, %1")
                              .arg(half ? QStringLiteral("4:2:0") : QStringLiteral("4:4:4")),
                          writeMade(dir, half ? QStringLiteral("flat-48mp-420.jpg") : QStringLiteral("flat-48mp-444.jpg"),
                                    [&](const QString& p) {
                                        return jpegwork::writeJpeg(p, 8000, 6000, jpegwork::flatRows(8000, 6000), flat);
                                    }) });
    }
    // Four colours in libjpeg's own progression: one colour, and a sky.
    for (const bool sky : { false, true }) {
        jpegwork::Options cmyk;
        cmyk.progressive = true;
        cmyk.colours = 4;
        files.push_back({ QStringLiteral("CMYK 8000 x 6000 (48 MP), progressive, %1")
                              .arg(sky ? QStringLiteral("sky gradient") : QStringLiteral("flat")),
                          writeMade(dir, sky ? QStringLiteral("cmyk-48mp-sky.jpg") : QStringLiteral("cmyk-48mp-flat.jpg"),
                                    [&](const QString& p) {
                                        return jpegwork::writeJpeg(p, 8000, 6000,
                                                                   sky ? jpegwork::skyRows(8000, 6000)
                                                                       : jpegwork::flatRows(8000, 6000),
                                                                   cmyk);
                                    }) });
    }
    jpegwork::Options arith;
    arith.arithmetic = true;
    files.push_back({ QStringLiteral("camera photo 4000 x 3000, arithmetic"),
                      writeMade(dir, QStringLiteral("camera-arith-12mp.jpg"), [&](const QString& p) {
                          return jpegwork::writeJpeg(p, 4000, 3000, jpegwork::cameraRows(4000, 3000, 5), arith);
                      }) });
    return files;
}

QString figure(const Reading& r)
{
    if (r.ms < 0)
        return QStringLiteral(">timeout");
    return QStringLiteral("%1 ms %2 MiB %3").arg(r.ms, 0, 'f', r.ms < 10 ? 1 : 0).arg(r.mib, 0, 'f', 0).arg(r.outcome);
}

// How two pictures made of the same file differ: "same", the largest
// difference of a channel and the share of channels that differ, or why
// they cannot be compared.
QString compared(const QString& oursPath, const QString& theirsPath)
{
    const QImage a = QImage(oursPath).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(theirsPath).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull())
        return QStringLiteral("not compared (a side made no picture)");
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    qint64 differing = 0;
    const int largest = picturediff::largestDifference(a, b, differing);
    if (largest == 0)
        return QStringLiteral("same pixels");
    return QStringLiteral("differ: at most %1, %2 % of the channels")
        .arg(largest)
        .arg(100.0 * double(differing) / (double(a.width()) * a.height() * 4), 0, 'f', 2);
}

// The median of the runs' times (a stopped run counts as the longest).
Reading medianOf(std::vector<Reading> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Reading& a, const Reading& b) {
        const double x = a.ms < 0 ? 1e18 : a.ms;
        const double y = b.ms < 0 ? 1e18 : b.ms;
        return x < y;
    });
    return runs[runs.size() / 2];
}

// Each file that has a camera photo of its weight beside it, in each way:
// our processor time and peak as a multiple of the photo's.
void printAgainstGenuine(const std::vector<File>& files, const std::map<std::pair<size_t, QString>, Reading>& oursOf)
{
    const auto times = [](double ours, double genuine) {
        return genuine > 0 ? QStringLiteral("%1x").arg(ours / genuine, 0, 'f', 1) : QStringLiteral("-");
    };
    bool headed = false;
    for (size_t index = 0; index < files.size(); ++index) {
        const File& file = files[index];
        if (file.genuine < 0)
            continue;
        for (const QString& label : { QStringLiteral("thumbnail"), QStringLiteral("print"), QStringLiteral("kiosk") }) {
            const auto o = oursOf.find({ index, label });
            const auto g = oursOf.find({ size_t(file.genuine), label });
            if (o == oursOf.end() || g == oursOf.end())
                continue;
            if (!headed) {
                std::printf("\nours against ours on a camera photo of the same bytes (medians): time, peak\n");
                headed = true;
            }
            const Reading& r = o->second;
            std::printf("  %-52s %-9s ", qPrintable(file.name), qPrintable(label));
            if (r.ms < 0 || g->second.ms < 0)
                std::printf("a side stopped at the timeout\n");
            else if (r.outcome.startsWith(QLatin1String("refused")))
                std::printf("%s in %.1f ms\n", qPrintable(r.outcome), r.ms);
            else
                std::printf("%-7s %-7s (%.1f ms, %.1f MiB / %.1f ms, %.1f MiB)\n",
                            qPrintable(times(r.ms, g->second.ms)), qPrintable(times(r.mib, g->second.mib)), r.ms,
                            r.mib, g->second.ms, g->second.mib);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    int runs = 3;
    int timeoutS = 60;
    QString before;
    QString only;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith(QLatin1String("--timeout=")))
            timeoutS = std::max(1, a.mid(10).toInt());
        else if (a.startsWith(QLatin1String("--before=")))
            before = a.mid(9);
        else if (a.startsWith(QLatin1String("--only=")))
            only = a.mid(7);
        else if (a.startsWith(QLatin1String("--keep=")))
            keep = a.mid(7);
    }
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    QElapsedTimer made;
    made.start();
    const std::vector<File> files = makeFiles(dir);
    std::printf("files made in %.1f s into %s\n", made.elapsed() / 1000.0, qPrintable(dir));
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("each read in a child of its own: processor time, peak resident above the child's base, outcome; "
                "medians of %d runs, libjpeg first in each, the other sides taking turns after it\n",
                runs);
    // The files read: those --only names, and the camera photos they are
    // set against.
    std::vector<bool> read(files.size(), only.isEmpty());
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].name.contains(only, Qt::CaseInsensitive)) {
            read[i] = true;
            if (files[i].genuine >= 0)
                read[size_t(files[i].genuine)] = true;
        }
    }
    // Our medians, by file and way, for the weights set side by side below.
    std::map<std::pair<size_t, QString>, Reading> oursOf;
    for (size_t index = 0; index < files.size(); ++index) {
        if (!read[index])
            continue;
        const File& file = files[index];
        std::printf("\n%s (%lld bytes)\n", qPrintable(file.name), qint64(QFile(file.path).size()));
        std::vector<std::pair<QString, QString>> ways { { QStringLiteral("thumbnail"), QStringLiteral("thumb") },
                                                        { QStringLiteral("print"), QStringLiteral("print") },
                                                        { QStringLiteral("kiosk"), QStringLiteral("kiosk") } };
        if (file.small)
            ways.push_back({ QStringLiteral("embedded"), QStringLiteral("small") });
        for (const auto& [label, mode] : ways) {
            std::vector<Reading> ours;
            std::vector<Reading> earlier;
            std::vector<Reading> libjpeg;
            const bool kiosk = mode == QLatin1String("kiosk");
            const QString plainMode = mode == QLatin1String("thumb") ? QStringLiteral("djpeg-thumb")
                : kiosk                                                ? QStringLiteral("djpeg-kiosk")
                                                                       : QStringLiteral("djpeg-print");
            // The kiosk prints' pictures of the first run, compared.
            const QString oursOut = kiosk ? tmp.filePath(QStringLiteral("ours.png")) : QString();
            const QString earlierOut = kiosk && !before.isEmpty() ? tmp.filePath(QStringLiteral("before.png")) : QString();
            const QString libjpegOut = kiosk ? tmp.filePath(QStringLiteral("libjpeg.png")) : QString();
            for (const QString& out : { oursOut, earlierOut, libjpegOut })
                if (!out.isEmpty())
                    QFile::remove(out);
            for (int r = 0; r < runs; ++r) {
                // Each round starts with libjpeg, and ours and the earlier
                // tree take turns right after it: on this machine a child
                // that follows one which freed hundreds of megabytes (libjpeg
                // holding a large picture's coefficients) pays up to several
                // times more to fault in its own fresh pages, whichever code
                // it runs. An even number of runs gives each as many turns.
                const bool oursFirst = r % 2 == 0;
                const auto outOf = [r](const QString& out) { return r == 0 ? out : QString(); };
                libjpeg.push_back(runChild(self, plainMode, file.path, timeoutS, outOf(libjpegOut)));
                if (oursFirst)
                    ours.push_back(runChild(self, mode, file.path, timeoutS, outOf(oursOut)));
                if (!before.isEmpty())
                    earlier.push_back(runChild(before, mode, file.path, timeoutS, outOf(earlierOut)));
                if (!oursFirst)
                    ours.push_back(runChild(self, mode, file.path, timeoutS, outOf(oursOut)));
            }
            const Reading o = medianOf(ours);
            const Reading l = medianOf(libjpeg);
            oursOf[{ index, label }] = o;
            std::printf("  %-9s ours %-40s libjpeg %-34s", qPrintable(label), qPrintable(figure(o)),
                        qPrintable(figure(l)));
            if (!earlier.empty())
                std::printf(" before %s", qPrintable(figure(medianOf(earlier))));
            std::printf("\n");
            if (kiosk) {
                std::printf("            pixels against libjpeg's: %s", qPrintable(compared(oursOut, libjpegOut)));
                if (!earlierOut.isEmpty())
                    std::printf("; before's against libjpeg's: %s", qPrintable(compared(earlierOut, libjpegOut)));
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }
    printAgainstGenuine(files, oursOf);
    std::printf("\nload average %.1f\n", benchpairs::loadAverage());
    return 0;
}

#endif
