// Print-file rendering against libvips.
//
// Renders a 30 x 45 cm print at 300 dpi from a generated 24-megapixel JPEG
// with a crop (zoom 1.25), a 7-degree rotation (with its framing correction)
// and sepia, and writes it as JPEG quality 92; libvips does the same work in
// this process through its C API as one pipeline (affine into the same output
// size with the same placement, recomb + linear for the same sepia formula,
// jpegsave at quality 92 with the same 4:2:0 chroma subsampling), its cache
// off so that no run profits from the one before.
//
// The sources are made as a camera or a phone makes them: JPEGs without
// restart markers (decoded on one thread). Those are the headline rows; each
// case then runs again with sources carrying restart markers (as the kiosk's
// own writer makes them, which it decodes on several threads), as a second
// line.
//
// Each case is paired in one run: ours and libvips alternate (the first of
// each pair alternates too), and the figure that counts is the median of the
// pair ratios (ours / libvips, wall time). For each side: median wall time
// and CPU time (all threads); and its peak resident memory, each side alone
// in a process of its own, net of the process base (bench/BenchChild.h).
//  - one print;
//  - an order of N prints 30 x 45 (40 unless told), one source file each
//    (copies of the photo), rendered as the order renders them for sending
//    (several photos at once, TPrintFileBatch);
//    libvips runs its pipeline over the same files, as many files at once
//    as ours (one thread a file taking the next file, each pipeline with
//    libvips' own worker threads);
//  - an order of N prints 10 x 15 from N distinct 12-megapixel camera-like
//    sources: the crop to the print's shape, the resize and the encode;
//    libvips does the same per file with vips_thumbnail (its default:
//    shrink while decoding, then its own reduce kernel), as many files at
//    once as ours;
//  - one print 10 x 15 from a 12-megapixel zone plate (rings whose
//    frequency grows to the source's limit at the corners): what a print
//    makes of fine texture.
// The 10 x 15 prints of both sides are compared with a reference made from
// the full-resolution picture (tests/order/PrintFidelityMeasure.h, shared
// with the print tests): the source decoded whole, resampled with a
// Lanczos-3 kernel (three lobes, stretched by the reduction) straight to the
// print's pixels around the centre (the resize to the print's size and the
// centre crop in one step), turned as the print is. Printed beside the times: mean SSIM (luma, 11 x 11 Gaussian
// window, sigma 1.5) and PSNR (RGB) against it, so that a faster but
// blurrier or aliased print shows as such.
//
//   bench_imaging [runs=3] [prints=40] [camera-order | six-at-once]
// With camera-order, only the order from camera-like sources runs, with
// `runs` pairs (the other orders take runs / 2), first with ours making one
// print after the other, then several at once; then the send of that order
// to the lab simulator (tools/labsim, on 127.0.0.1), paired the same way:
// every print made, then uploaded one after the other, against each print
// uploaded as soon as it is made while the next ones are made.
// With six-at-once, only the zone plate and the order from camera-like
// sources made several files at once run, with `runs` pairs.
// With KIOSK_BENCH_OUT set to a folder, both print files are copied there,
// and our print files of each order (camera-N.jpg, order-plain-N.jpg,
// order-N.jpg) to compare one build's bytes with another's.
#include "BenchChild.h"
#include "PrintFidelityMeasure.h"
#include "UImageCodec.h"
#include "UImageEffect.h"
#include "UImageEffects.h"
#include "UImageTransfer.h"
#include "UNetTransfer.h"
#include "UPrintFileBatch.h"
#include "UPrintOrderEffects.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kPhotoW = 6000;
constexpr int kPhotoH = 4000;
constexpr int kCameraW = 4000;
constexpr int kCameraH = 3000;
constexpr int kDpi = 300;
constexpr int kQuality = 92;

// What a print does to its photo: the frame in mm, and whether it adds the
// zoom, the rotation and the sepia of the 30 x 45 case or is a plain print
// (cropped to the frame's shape and resized).
struct Job {
    QSizeF frameMm;
    bool effects;
};
const Job kPoster { QSizeF(300, 450), true };
const Job kPrint10x15 { QSizeF(100, 150), false };

// A photo-like picture: smooth gradients with noise, so that the JPEG has a
// realistic size and decoding cost (the seed makes each one its own).
QImage photoLike(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    const int shift = int(seed % 97);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 24);
            line[x] = qRgb((x * 255 / w + n + shift) & 255, (y * 255 / h + n) & 255, ((x + y) / 40 + n + shift) & 255);
        }
    }
    return img;
}

// Without restart markers, as cameras and phones write them (Qt's writer).
void savePlain(const QImage& img, const QString& path)
{
    QImageWriter plain(path, "jpeg");
    plain.setQuality(90);
    if (!plain.write(img)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The 24-megapixel photo at path by the kiosk's own writer (with restart
// markers, which the decoder uses to decode on several threads) and, at
// plainPath, without.
void makePhoto(const QString& path, const QString& plainPath)
{
    const QImage img = photoLike(kPhotoW, kPhotoH, 42);
    TImageCodec::SaveToFile(img, path, 90);
    savePlain(img, plainPath);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Plan {
    TImageEffects effects;
    QSizeF printPixels;
};

void setUpEffects(TImageEffects& effects, QSizeF photoSize, const Job& job)
{
    if (!job.effects) {
        effects.framingCorrect(photoSize, job.frameMm, true, false);
        return;
    }
    effects.SetZoom(1.25f);
    effects.framingCorrect(photoSize, job.frameMm, true, false);
    effects.SetAngle(7);
    effects.framingCorrect(photoSize, job.frameMm, true, false);
    effects.SetSepia(true);
}

// The whole production of the print file, as the order does it: the photo
// loaded at the size worth loading, then drawn into the print file band by
// band.
QTransform renderOurs(const QString& in, const QString& out, bool& rotate90, QSize& outSize, const Job& job = kPoster)
{
    const QSizeF photoSize(TImageCodec::ReadImageSize(in));
    TImageEffects effects;
    setUpEffects(effects, photoSize, job);
    const QSizeF printPixels(job.frameMm.width() * kDpi / 25.4, job.frameMm.height() * kDpi / 25.4);
    TImageEffectInfo info;
    const QSizeF s = TImageTransferTools::RenderPrepare(info, effects, job.frameMm, photoSize, true, false, 0, 0,
                                                        TOrderBitmapMode::obm_sizeMax, printPixels);
    // Onto the print's grid, or only the part of the photo that the print
    // shows, as the order's print files load it.
    TImageTransferTools::RenderPictureFileToFile(effects, info, s, in, out, kQuality, kDpi);
    rotate90 = info.rotate90;
    outSize = TPrintOrderEffects::FinalBitmapSize(info);
    return TPrintOrderEffects::MatrixCalc(info);
}

// The print files of an order as the order makes them: several photos at
// once, as many as the cores and the memory budget allow; done(i) runs on
// this thread once the prints up to i are made, in their order.
void orderOurs(const std::vector<QString>& sources, const std::function<QString(int)>& outName, const Job& job,
               int threads = 0, const std::function<void(int)>& done = [](int) {})
{
    std::vector<TPrintFileBatch::TJob> jobs;
    for (size_t i = 0; i < sources.size(); ++i) {
        TPrintFileBatch::TJob j;
        j.memoryBytes = TPrintFileBatch::PrintMemoryEstimate(QSizeF(TImageCodec::ReadImageSize(sources[i])));
        j.run = [&, i] {
            bool r;
            QSize s;
            renderOurs(sources[i], outName(int(i)), r, s, job);
        };
        jobs.push_back(std::move(j));
    }
    TPrintFileBatch::Run(jobs, done, threads);
}

// The libvips pipeline of one print: photo -> affine -> recomb -> linear ->
// jpegsave, pixels flowing through without full intermediates.
// A plain print the way libvips is best at it: vips_thumbnail (the JPEG
// shrunk as it is decoded, then reduced with its own kernel) to the print's
// pixels, cropped to its shape around the centre, turned when the frame is,
// and jpegsave as above.
bool vipsPlainPrint(const QString& in, const QString& out, const QTransform& full, QSize outSize)
{
    // A frame turned a quarter has its matrix's diagonal at zero.
    const bool turned = std::abs(full.m11()) < std::abs(full.m12());
    const int w = turned ? outSize.height() : outSize.width();
    const int h = turned ? outSize.width() : outSize.height();
    VipsImage* thumb = nullptr;
    VipsImage* rotated = nullptr;
    const bool ok = vips_thumbnail(QFile::encodeName(in).constData(), &thumb, w, "height", h, "crop",
                                   VIPS_INTERESTING_CENTRE, nullptr)
            == 0
        && (!turned || vips_rot(thumb, &rotated, VIPS_ANGLE_D90, nullptr) == 0)
        && vips_jpegsave(turned ? rotated : thumb, QFile::encodeName(out).constData(), "Q", kQuality,
                         "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, nullptr)
            == 0;
    if (!ok)
        std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    for (VipsImage* im : { rotated, thumb })
        if (im)
            g_object_unref(im);
    return ok;
}

bool vipsPrint(const QString& in, const QString& out, const QTransform& full, QSize outSize, bool sepia = true)
{
    if (!sepia)
        return vipsPlainPrint(in, out, full, outSize);
    VipsImage* photo = vips_image_new_from_file(QFile::encodeName(in).constData(), nullptr);
    if (!photo)
        return false;
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, outSize.width(), outSize.height());
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    VipsImage* mean = vips_image_new_matrixv(3, 1, 1.0 / 3, 1.0 / 3, 1.0 / 3);
    VipsImage* placed = nullptr;
    VipsImage* grey = nullptr;
    VipsImage* toned = nullptr;
    double a[3] = { 1, 1, 1 };
    double b[3] = { 60, 30, -20 };
    const bool ok = vips_affine(photo, &placed, full.m11(), full.m21(), full.m12(), full.m22(), "interpolate",
                                bilinear, "oarea", area, "odx", full.dx(), "ody", full.dy(), "background", white,
                                nullptr)
            == 0
        && (!sepia
            || (vips_recomb(placed, &grey, mean, nullptr) == 0
                && vips_linear(grey, &toned, a, b, 3, "uchar", TRUE, nullptr) == 0))
        && vips_jpegsave(sepia ? toned : placed, QFile::encodeName(out).constData(), "Q", kQuality, "subsample_mode",
                         VIPS_FOREIGN_SUBSAMPLE_ON, nullptr)
            == 0;
    if (!ok)
        std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    for (VipsImage* im : { toned, grey, placed, mean, photo })
        if (im)
            g_object_unref(im);
    g_object_unref(bilinear);
    vips_area_unref(VIPS_AREA(area));
    vips_area_unref(VIPS_AREA(white));
    return ok;
}

// work on `threads` threads at once, this one among them; back when every
// one has returned.
void onThreads(int threads, const std::function<void()>& work)
{
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& t : workers)
        t.join();
}

// libvips over several files at once, as the order makes its prints: up to
// `threads` files at a time (0: as many as the kiosk's batch, the cores),
// each worker taking the next file.
bool vipsFiles(const std::vector<QString>& sources, const std::function<QString(int)>& outName,
               const QTransform& place, QSize size, bool effects, int threads = 0)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = std::clamp(threads, 1, int(sources.size()));
    std::atomic<int> next { 0 };
    std::atomic<bool> ok { true };
    auto work = [&] {
        for (int i = next++; i < int(sources.size()) && ok; i = next++)
            if (!vipsPrint(sources[size_t(i)], outName(i), place, size, effects))
                ok = false;
        vips_thread_shutdown();
    };
    onThreads(threads, work);
    return ok;
}

using printfidelity::Fidelity;
using printfidelity::fidelity;
using printfidelity::zonePlate;

// The reference print of the picture at sourcePath (PrintFidelityMeasure.h).
QImage referencePrint(const QString& sourcePath, QSize printSize)
{
    return printfidelity::referencePrint(TImageCodec::LoadFromFile(sourcePath), printSize);
}

// Median and spread (lowest, highest) of the fidelity of both sides' print
// files against the references of their sources, computed on several
// threads; printed as one line.
void printFidelity(const std::vector<QString>& sources, const std::function<QString(const char*, int)>& outName)
{
    const int n = int(sources.size());
    std::vector<Fidelity> ours(static_cast<size_t>(n));
    std::vector<Fidelity> vips(static_cast<size_t>(n));
    std::atomic<int> next { 0 };
    auto work = [&] {
        for (int i = next++; i < n; i = next++) {
            const QImage o = TImageCodec::LoadFromFile(outName("ours", i));
            const QImage v = TImageCodec::LoadFromFile(outName("vips", i));
            const QImage ref = referencePrint(sources[size_t(i)], o.size());
            ours[size_t(i)] = fidelity(o, ref);
            vips[size_t(i)] = fidelity(v, ref);
        }
    };
    // Each worker holds a full-resolution picture and its floats.
    onThreads(std::clamp(QThread::idealThreadCount() / 2, 1, n), work);
    auto line = [](const char* who, const std::vector<Fidelity>& v) {
        std::vector<double> ssim, psnr;
        for (const Fidelity& f : v) {
            ssim.push_back(f.ssim);
            psnr.push_back(f.psnr);
        }
        std::printf("  %s: SSIM median %.4f (%.4f..%.4f), PSNR median %.2f dB (%.2f..%.2f)\n", who, median(ssim),
                    *std::min_element(ssim.begin(), ssim.end()), *std::max_element(ssim.begin(), ssim.end()),
                    median(psnr), *std::min_element(psnr.begin(), psnr.end()),
                    *std::max_element(psnr.begin(), psnr.end()));
    };
    std::printf("  against the full-resolution Lanczos-3 reference, %d prints:\n", n);
    line("ours   ", ours);
    line("libvips", vips);
    std::fflush(stdout);
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Sample {
    double wall = 0;
    double cpu = 0;
};

Sample measure(const std::function<bool()>& work)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    if (!work())
        std::exit(1);
    Sample s;
    s.wall = t.nsecsElapsed() / 1e9;
    s.cpu = cpuSeconds() - cpu0;
    return s;
}

// Peak memory of one side (net of its process base), in a child process:
// "--mem ours|vips OUTDIR poster|print m11 m12 m21 m22 dx dy width height files...".
double childPeakMb(const char* side, const QString& outDir, const QTransform& full, QSize outSize,
                   const std::vector<QString>& files, const Job& job = kPoster)
{
    QStringList args { QStringLiteral("--mem"), QString::fromLatin1(side), outDir,
                       job.effects ? QStringLiteral("poster") : QStringLiteral("print") };
    for (double v : { full.m11(), full.m12(), full.m21(), full.m22(), full.dx(), full.dy() })
        args << QString::number(v, 'g', 17);
    args << QString::number(outSize.width()) << QString::number(outSize.height());
    for (const QString& f : files)
        args << f;
    return benchchild::run(args).value(0).toDouble() / 1024.0;
}

int memChild(const QStringList& args)
{
    const QString side = args.value(2);
    const QString outDir = args.value(3);
    const Job job = args.value(4) == QStringLiteral("poster") ? kPoster : kPrint10x15;
    const QTransform full(args.value(5).toDouble(), args.value(6).toDouble(), args.value(7).toDouble(),
                          args.value(8).toDouble(), args.value(9).toDouble(), args.value(10).toDouble());
    const QSize outSize(args.value(11).toInt(), args.value(12).toInt());
    const QStringList files = args.mid(13);
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    auto out = [&](int i) { return outDir + QStringLiteral("/mem-%1-%2.jpg").arg(side).arg(i); };
    if (side.startsWith(QStringLiteral("vips"))) {
        // As many files at once as ours ("vips1": one after the other).
        if (!vipsFiles(std::vector<QString>(files.begin(), files.end()), out, full, outSize, job.effects,
                       side == QStringLiteral("vips1") ? 1 : 0))
            return 1;
    } else {
        orderOurs(std::vector<QString>(files.begin(), files.end()), out, job,
                  side == QStringLiteral("ours1") ? 1 : 0);
    }
    std::printf("%ld\n", benchchild::statusKb("VmHWM:") - base);
    return 0;
}

// Runs ours and libvips in pairs, alternating which goes first, and prints
// both sides and the median of the pair ratios; then the peak memory of each
// side alone in its process.
void pairRuns(const char* name, int runs, const std::function<bool()>& ours, const std::function<bool()>& theirs,
              const std::function<double(const char*)>& peakMb)
{
    std::vector<double> ratio, oWall, oCpu, vWall, vCpu;
    for (int i = 0; i < runs; ++i) {
        Sample o, v;
        if (i % 2 == 0) {
            o = measure(ours);
            v = measure(theirs);
        } else {
            v = measure(theirs);
            o = measure(ours);
        }
        ratio.push_back(o.wall / v.wall);
        oWall.push_back(o.wall);
        oCpu.push_back(o.cpu);
        vWall.push_back(v.wall);
        vCpu.push_back(v.cpu);
    }
    const double oPeak = peakMb("ours");
    const double vPeak = peakMb("vips");
    double load[3] = {};
    if (getloadavg(load, 3) < 0)
        load[0] = -1;
    std::printf("%s, %d pairs:\n", name, runs);
    std::printf("  ours   : median %.3f s wall, %.3f s CPU, peak memory %.0f MB (net, alone in its process)\n",
                median(oWall), median(oCpu), oPeak);
    std::printf("  libvips: median %.3f s wall, %.3f s CPU, peak memory %.0f MB (net, alone in its process)\n",
                median(vWall), median(vCpu), vPeak);
    std::printf("  ours / libvips, median of the pair ratios (wall): %.2f; peak memory: %.2f; load average %.1f\n",
                median(ratio), oPeak / vPeak, load[0]);
    std::fflush(stdout);
}

// The lab simulator on a free port of 127.0.0.1, serving folder; stopped
// with the object (end of its input).
class LabSimProcess {
public:
    explicit LabSimProcess(const QString& folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        fProcess.setProcessEnvironment(env);
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(QStringLiteral("python3"), { QStringLiteral(KIOSK_LABSIM_SCRIPT), folder, QStringLiteral("--port"),
                                                   QStringLiteral("0") });
        if (!fProcess.waitForStarted(30000))
            return;
        while (!fProcess.canReadLine() && fProcess.state() == QProcess::Running)
            fProcess.waitForReadyRead(200);
        const QByteArray line = fProcess.readLine().trimmed();
        if (line.startsWith("LABSIM_PORT="))
            fPort = line.mid(12).toInt();
    }
    ~LabSimProcess()
    {
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(3000))
            fProcess.kill();
        fProcess.waitForFinished(3000);
    }
    int port() const { return fPort; }

private:
    QProcess fProcess;
    int fPort = 0;
};

// The send of an order's print files to the lab's transfer page, paired:
// "made, then uploaded" (every print made, then each uploaded) against
// "uploaded as made" (the upload of each print while the next are made),
// each into an upload folder of its own. Both leave the same files at the
// lab; with KIOSK_BENCH_OUT set, those of the last send of each kind are
// compared byte for byte.
void sendRuns(const std::vector<QString>& sources, const QString& outDir, const Job& job, int runs)
{
    QTemporaryDir labDir(QDir::tempPath() + QStringLiteral("/bench_imaging-lab-XXXXXX"));
    LabSimProcess lab(labDir.path());
    if (lab.port() <= 0) {
        std::fprintf(stderr, "the lab simulator did not start\n");
        std::exit(1);
    }
    TNetTransfer transfer(QStringLiteral("http"), QStringLiteral("127.0.0.1:%1").arg(lab.port()), QString(), QString());
    int sends = 0;
    QString lastFolder[2];
    auto outName = [&](int i) { return outDir + QStringLiteral("/send-%1.jpg").arg(i); };
    auto send = [&](bool overlap) {
        const QString folder = QStringLiteral("#bench_%1").arg(++sends);
        lastFolder[overlap ? 1 : 0] = folder;
        auto upload = [&](int i) {
            transfer.UploadFile(outName(i), folder + QStringLiteral("/send-%1.jpg").arg(i), false);
        };
        // The folder is made before the first print, as the send does.
        if (!transfer.DirectoryExists(folder))
            transfer.DirectoryCreate(folder);
        orderOurs(sources, outName, job, 0, [&](int i) {
            if (overlap)
                upload(i);
        });
        if (!overlap)
            for (size_t i = 0; i < sources.size(); ++i)
                upload(int(i));
        return true;
    };
    std::vector<double> ratio, before, after;
    for (int i = 0; i < runs; ++i) {
        Sample b, a;
        if (i % 2 == 0) {
            b = measure([&] { return send(false); });
            a = measure([&] { return send(true); });
        } else {
            a = measure([&] { return send(true); });
            b = measure([&] { return send(false); });
        }
        ratio.push_back(a.wall / b.wall);
        before.push_back(b.wall);
        after.push_back(a.wall);
    }
    bool same = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        const QString name = QStringLiteral("/send-%1.jpg").arg(i);
        QFile one(labDir.path() + QLatin1Char('/') + lastFolder[0] + name);
        QFile two(labDir.path() + QLatin1Char('/') + lastFolder[1] + name);
        same = same && one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly) && one.readAll() == two.readAll();
    }
    const QString keep = qEnvironmentVariable("KIOSK_BENCH_OUT");
    if (!keep.isEmpty())
        for (size_t i = 0; i < sources.size(); ++i) {
            const QString to = keep + QStringLiteral("/send-%1.jpg").arg(i);
            QFile::remove(to);
            QFile::copy(labDir.path() + QLatin1Char('/') + lastFolder[1] + QStringLiteral("/send-%1.jpg").arg(i), to);
        }
    double load[3] = {};
    if (getloadavg(load, 3) < 0)
        load[0] = -1;
    std::printf("the send of the order to the lab simulator (%zu prints), %d pairs:\n", sources.size(), runs);
    std::printf("  made, then uploaded : median %.3f s wall\n", median(before));
    std::printf("  uploaded as made    : median %.3f s wall\n", median(after));
    std::printf("  uploaded as made / made then uploaded, median of the pair ratios (wall): %.2f; files at the lab "
                "%s; load average %.1f\n",
                median(ratio), same ? "identical" : "DIFFERENT", load[0]);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kiosk.order.debug=false");
    QGuiApplication app(argc, argv);
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "libvips: cannot start\n");
        return 1;
    }
    vips_cache_set_max(0);
    if (argc > 2 && std::strcmp(argv[1], "--mem") == 0)
        return memChild(app.arguments());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int prints = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    // six-at-once: the zone plate and the camera order made several files
    // at once only (no order one print after the other, no send).
    const bool sixOnly = argc > 3 && std::strcmp(argv[3], "six-at-once") == 0;
    const bool cameraOrderOnly = sixOnly || (argc > 3 && std::strcmp(argv[3], "camera-order") == 0);

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_imaging-XXXXXX"));
    const QString photo = dir.filePath(QStringLiteral("photo24mp.jpg"));
    const QString plainPhoto = dir.filePath(QStringLiteral("photo24mp-plain.jpg"));
    makePhoto(photo, plainPhoto);
    std::printf("source: %dx%d JPEG, %.1f MB without restart markers, %.1f MB with; %d cores\n", kPhotoW, kPhotoH,
                QFileInfo(plainPhoto).size() / 1048576.0, QFileInfo(photo).size() / 1048576.0,
                QThread::idealThreadCount());

    // The placement, for libvips: one affine from the photo straight into
    // the output (the quarter turn folded into the matrix).
    auto placement = [](const QString& in, const QString& out, QSize& outSize, const Job& job) {
        bool rotate90 = false;
        QTransform full = renderOurs(in, out, rotate90, outSize, job);
        if (rotate90) // (x, y) in the drawn frame -> (H - y, x) after the clockwise turn
            full = full * QTransform(0, 1, -1, 0, outSize.width(), 0);
        return full;
    };
    const QString outOurs = dir.filePath(QStringLiteral("ours.jpg"));
    const QString outVips = dir.filePath(QStringLiteral("vips.jpg"));
    QSize outSize;
    const QTransform full = placement(plainPhoto, outOurs, outSize, kPoster);

    for (const bool restarts : { false, true }) {
        if (cameraOrderOnly)
            break;
        const QString& source = restarts ? photo : plainPhoto;
        pairRuns(restarts ? "one print 30 x 45, source with restart markers (second line)"
                          : "one print 30 x 45, camera-like source (no restart markers)",
                 runs,
                 [&] {
                     bool r;
                     QSize s;
                     renderOurs(source, outOurs, r, s);
                     return true;
                 },
                 [&] { return vipsPrint(source, outVips, full, outSize); },
                 [&](const char* side) { return childPeakMb(side, dir.path(), full, outSize, { source }); });
    }
    if (!cameraOrderOnly) {
        const QSize vipsSize = TImageCodec::ReadImageSize(outVips);
        std::printf("  prints: ours %dx%d, %.1f MB; libvips %dx%d, %.1f MB\n", outSize.width(), outSize.height(),
                    QFileInfo(outOurs).size() / 1048576.0, vipsSize.width(), vipsSize.height(),
                    QFileInfo(outVips).size() / 1048576.0);
    }

    const QString keep = qEnvironmentVariable("KIOSK_BENCH_OUT");
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    // Our files of the order last made, kept as prefix-N.jpg.
    auto keepOrder = [&](const QString& orderDir, const char* prefix, int count) {
        if (keep.isEmpty())
            return;
        for (int i = 0; i < count; ++i) {
            const QString to = keep + QStringLiteral("/%1-%2.jpg").arg(QLatin1String(prefix)).arg(i);
            QFile::remove(to);
            QFile::copy(orderDir + QStringLiteral("/ours-%1.jpg").arg(i), to);
        }
    };

    const QString orderOut = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(orderOut);
    auto outName = [&](const char* who, int i) { return orderOut + QStringLiteral("/%1-%2.jpg").arg(who).arg(i); };
    // threads 1: ours one print after the other, as the order made them
    // before it made several at once.
    auto orderRuns = [&](const char* title, const std::vector<QString>& sources, const QTransform& place,
                         QSize size, const Job& job, int threads = 0) {
        pairRuns(title, cameraOrderOnly ? runs : std::max(1, runs / 2),
                 [&] {
                     orderOurs(sources, [&](int i) { return outName("ours", i); }, job, threads);
                     return true;
                 },
                 [&] {
                     return vipsFiles(sources, [&](int i) { return outName("vips", i); }, place, size, job.effects,
                                      threads);
                 },
                 [&](const char* side) {
                     if (threads != 1)
                         return childPeakMb(side, orderOut, place, size, sources, job);
                     return childPeakMb(std::strcmp(side, "ours") == 0 ? "ours1" : "vips1", orderOut, place, size,
                                        sources, job);
                 });
        std::printf("  (both sides %s)\n", threads == 1 ? "one file after the other" : "as many files at once");
        if (!job.effects)
            printFidelity(sources, outName);
    };

    // One 10 x 15 print from a zone plate of a camera's size: fine texture.
    {
        const QString plate = dir.filePath(QStringLiteral("zoneplate.jpg"));
        savePlain(zonePlate(kCameraW, kCameraH), plate);
        QSize size;
        const QTransform place = placement(plate, outName("probe", 0), size, kPrint10x15);
        char title[128];
        std::snprintf(title, sizeof title, "one print 10 x 15 from a %dx%d zone plate", kCameraW, kCameraH);
        orderRuns(title, { plate }, place, size, kPrint10x15);
        keepOrder(orderOut, "zoneplate", 1);
        if (!keep.isEmpty()) {
            QFile::remove(keep + QStringLiteral("/zoneplate-vips.jpg"));
            QFile::copy(outName("vips", 0), keep + QStringLiteral("/zoneplate-vips.jpg"));
            referencePrint(plate, size).save(keep + QStringLiteral("/zoneplate-reference.png"));
        }
    }

    // The order of 10 x 15 prints from distinct camera-like 12-megapixel
    // sources: the order a customer brings from a camera or a phone.
    {
        std::vector<QString> sources;
        for (int i = 0; i < prints; ++i) {
            const QString p = dir.filePath(QStringLiteral("camera%1.jpg").arg(i));
            savePlain(photoLike(kCameraW, kCameraH, 1000 + unsigned(i)), p);
            sources.push_back(p);
        }
        QSize size;
        const QTransform place = placement(sources[0], outName("probe", 0), size, kPrint10x15);
        char title[128];
        std::snprintf(title, sizeof title,
                      "an order of %d prints 10 x 15 from distinct %dx%d camera-like sources (no restart markers)",
                      prints, kCameraW, kCameraH);
        if (cameraOrderOnly && !sixOnly) {
            char before[160];
            std::snprintf(before, sizeof before, "%s, one print after the other", title);
            orderRuns(before, sources, place, size, kPrint10x15, 1);
        }
        orderRuns(title, sources, place, size, kPrint10x15);
        keepOrder(orderOut, "camera", prints);
        if (cameraOrderOnly && !sixOnly)
            sendRuns(sources, orderOut, kPrint10x15, runs);
        for (const QString& p : sources)
            QFile::remove(p);
    }

    // The order of 30 x 45 prints: one source file per print (copies of the
    // photo), without restart markers, then with.
    for (const bool restarts : { false, true }) {
        if (cameraOrderOnly)
            break;
        std::vector<QString> sources;
        for (int i = 0; i < prints; ++i) {
            const QString p = dir.filePath(QStringLiteral("order%1%2.jpg").arg(restarts ? "" : "-plain").arg(i));
            QFile::copy(restarts ? photo : plainPhoto, p);
            sources.push_back(p);
        }
        char title[128];
        std::snprintf(title, sizeof title, "an order of %d prints 30 x 45, sources %s", prints,
                      restarts ? "with restart markers (second line)" : "without restart markers");
        orderRuns(title, sources, full, outSize, kPoster);
        keepOrder(orderOut, restarts ? "order" : "order-plain", prints);
    }

    // The oil painting filter on the full 24-megapixel picture (radius 2,
    // 7 levels, as the effect list plays it).
    if (!cameraOrderOnly) {
        QImage fullPhoto = TImageCodec::LoadFromFile(photo);
        QElapsedTimer t;
        t.start();
        TImageEffect::ConvertToOilPainting(fullPhoto, 2, 7);
        std::printf("oil painting: %dx%d in %.3f s\n", fullPhoto.width(), fullPhoto.height(), t.nsecsElapsed() / 1e9);
    }

    if (!keep.isEmpty()) {
        QFile::remove(keep + QStringLiteral("/ours.jpg"));
        QFile::remove(keep + QStringLiteral("/vips.jpg"));
        QFile::copy(outOurs, keep + QStringLiteral("/ours.jpg"));
        QFile::copy(outVips, keep + QStringLiteral("/vips.jpg"));
    }
    vips_shutdown();
    return 0;
}
