// Photos chosen at home ("Add Photos" or a drop on the print selection) and
// imported into the order by the print list's own import
// (TQzguiVarSizeListViewImgSelBase::dealWithDragOrderImagesSet, on the list's
// feed queue, each photo entering the order and the list on the main
// thread), against the yardstick: a plain reader (Qt's QImageReader) reading
// the same files at thumbnail size (160 x 160) on as many threads as the
// process has cores.
//
// The photos are camera-like JPEGs made here: 12 and 24 megapixels in turn
// (4000 x 3000, 6000 x 4000), each with an Exif capture date of its own,
// every sixth one progressive. Their pixels are a gradient under noise, so
// that their data weighs what a camera's does (--flat: a few flat bands,
// small on disk, as the earlier figures were measured).
//
// The list sits on the screens' test window (a real order, print product,
// bitmap cache and photo-source queues; no lab). Time: from the call until
// every photo is in the order and the list and the feed queue is idle,
// paired round by round with the reader (the order alternating); medians.
// Then the check of the order's pictures beside the customer: from its
// start after the import until every photo is known (read whole, or
// broken), paired with the reader, with the main thread's longest gap
// between two turns of its event loop over the import and the check.
// Peak memory: each side alone in a child process, its peak resident size
// above the process's base once set up.
//
//   bench_photo_import [--pair_rounds=N] [--counts=300,1000] [--flat]
#include "BenchChild.h"
#include "BenchPairs.h"
#include "SelectionTestWindow.h"

#include "UDragDropTools.h"
#include "UImageCodec.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowType.h"
#include "UPictureCheck.h"
#include "UOrderImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr int kThumbBox = 160;

// The cores this process may run on.
int coresOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1, int(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// A JPEG of the size, baseline or progressive: a camera's picture as far as
// its coder is concerned, a gradient under sensor-like noise (about a
// camera's bytes a pixel at its quality), or, with flat, bands of colour.
QByteArray cameraJpeg(QSize size, bool progressive, bool flat)
{
    QImage img(size, QImage::Format_RGB32);
    if (flat) {
        QPainter p(&img);
        const int bands = 5;
        for (int b = 0; b < bands; ++b)
            p.fillRect(QRect(0, size.height() * b / bands, size.width(), size.height() / bands + 1),
                       QColor::fromHsv(b * 60, 120, 200));
    } else {
        quint32 x = quint32(size.width()) * 2654435761u + (progressive ? 17 : 3);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int c = 0; c < size.width(); ++c) {
                x = x * 1664525u + 1013904223u;
                const int n = int(x >> 27) - 16;
                line[c] = qRgb(std::clamp(c * 200 / size.width() + 30 + n, 0, 255),
                               std::clamp(y * 180 / size.height() + 40 + n, 0, 255),
                               std::clamp(((c + y) / 16) % 200 + 20 + n / 2, 0, 255));
            }
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(flat ? 40 : 85);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(img))
        qFatal("cannot encode a JPEG: %s", qPrintable(writer.errorString()));
    return buffer.data();
}

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// The JPEG with an Exif segment after its start marker holding the capture
// date (DateTimeOriginal), as a camera writes it.
QByteArray withExifDate(const QByteArray& jpeg, const QDateTime& taken)
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    // IFD0: the pointer to the Exif IFD.
    put16(tiff, 1);
    put16(tiff, 0x8769);
    put16(tiff, 4);
    put32(tiff, 1);
    put32(tiff, 26);
    put32(tiff, 0);
    // The Exif IFD: DateTimeOriginal, its 20 characters after it.
    put16(tiff, 1);
    put16(tiff, 0x9003);
    put16(tiff, 2);
    put32(tiff, 20);
    put32(tiff, 44);
    put32(tiff, 0);
    tiff.append(taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1()).append('\0');
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8)).append(char(length & 0xFF));
    app1.append("Exif\0\0", 6).append(tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// count photos in dir, DSC_00001.jpg on: 12 and 24 megapixels in turn,
// every sixth progressive, a minute apart.
QStringList photosMake(const QString& dir, int count, bool flat)
{
    const QByteArray kinds[4] = { cameraJpeg(QSize(4000, 3000), false, flat), cameraJpeg(QSize(6000, 4000), false, flat),
                                  cameraJpeg(QSize(4000, 3000), true, flat), cameraJpeg(QSize(6000, 4000), true, flat) };
    const QDateTime first(QDate(2024, 5, 17), QTime(9, 0));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const int kind = (i % 2) + (i % 6 == 5 ? 2 : 0);
        const QString path = QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(withExifDate(kinds[kind], first.addSecs(60 * i))) < 0)
            qFatal("cannot write %s", qPrintable(path));
        files << path;
    }
    return files;
}

// The screens' test window as the kiosk's main window answers for the
// picture files it reads: the file name patterns of the image codecs.
class HomeWindow : public SelectionWindow {
public:
    HomeWindow()
        : SelectionWindow(zebd_home)
    {
    }
    QStringList imageSupportedExtList() override { return TImageCodec::SupportedMasks(); }
};

// The list's own import of the files into the print product of a fresh
// window at home; the time in milliseconds until every photo is in the order
// and the list, and the import's queue is idle.
double ours(const QStringList& files)
{
    HomeWindow win;
    win.setWorkflowType(TWorkflowPrint);
    Tirage2* format = win.AddPrint(1, 10, 15, 1, 1, 0.25);
    TTirageProduct* product = win.GetOrder()->TirageProductAdd(format, 1);
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&win)->setCurrentPrintProduct(product);
    auto* feed = dynamic_cast<TThreadTaskQueueWithoutThread*>(
        TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&win)->feedCtrlTaskQueue());
    if (!feed)
        qFatal("the list's feed queue is not a task queue of the kiosk's");
    TQzguiVarSizeListViewPrintImgSel list(&win, &win);
    auto set = std::make_shared<TDraggedFileSystemFiles>(&win);
    set->SetFiles(files);
    const int n = int(files.size());
    QElapsedTimer t;
    t.start();
    QElapsedTimer still;
    still.start();
    int seen = 0;
    list.dealWithDragOrderImagesSet(set, true);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        win.RunQueue();
        if (win.GetOrder()->ImageUsedCount() >= n && !feed->Busy() && !feed->hasTasks())
            break;
        // An import that stops short (its task ended with photos missing,
        // or nothing moved for a minute) ends the run with what it got.
        // (the order's count is read in constant time: the product's list of
        // photos is built for each call, and asked here on every turn it
        // would weigh on the import's time)
        const int got = win.GetOrder()->ImageUsedCount();
        if (got != seen) {
            seen = got;
            still.restart();
        }
        if ((got < n && !feed->Busy() && !feed->hasTasks() && still.elapsed() > 2000) || still.elapsed() > 60000)
            qFatal("the import stopped at %d of %d photos", got, n);
        if (!win.Errors.isEmpty())
            qFatal("the import failed: %s", qPrintable(win.Errors.join(QLatin1Char('\n'))));
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (product->ImgsAvailableList()->GetCount() != n)
        qFatal("the product holds %d of the %d photos", int(product->ImgsAvailableList()->GetCount()), n);
    if (!list.elementByData(product->ImgsAvailableList()->GetItem(n - 1)))
        qFatal("the last photo is not in the list");
    return ms;
}

// The same import, then the check of the order's pictures beside the
// customer (every photo read whole at a thumbnail's size on the check's
// workers); the time in milliseconds from the check's start until every
// photo is known. stallMs: the main thread's longest gap between two turns
// of its event loop over the import and the check.
double oursCheck(const QStringList& files, double* stallMs = nullptr)
{
    HomeWindow win;
    win.setWorkflowType(TWorkflowPrint);
    Tirage2* format = win.AddPrint(1, 10, 15, 1, 1, 0.25);
    TTirageProduct* product = win.GetOrder()->TirageProductAdd(format, 1);
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&win)->setCurrentPrintProduct(product);
    auto source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&win);
    auto* feed = dynamic_cast<TThreadTaskQueueWithoutThread*>(source->feedCtrlTaskQueue());
    TQzguiVarSizeListViewPrintImgSel list(&win, &win);
    auto set = std::make_shared<TDraggedFileSystemFiles>(&win);
    set->SetFiles(files);
    const int n = int(files.size());
    QElapsedTimer turn;
    turn.start();
    qint64 longest = 0;
    const auto step = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        win.RunQueue();
        longest = std::max(longest, turn.nsecsElapsed());
        turn.restart();
    };
    list.dealWithDragOrderImagesSet(set, true);
    QElapsedTimer limit;
    limit.start();
    while (win.GetOrder()->ImageUsedCount() < n || feed->Busy() || feed->hasTasks()) {
        step();
        if (limit.elapsed() > 120000)
            qFatal("the import stopped at %d of %d photos", win.GetOrder()->ImageUsedCount(), n);
    }
    QElapsedTimer t;
    t.start();
    bool done = false;
    source->pictureCheck()->Start();
    source->pictureCheck()->WhenDone([&] { done = true; });
    while (!done) {
        step();
        if (limit.elapsed() > 600000)
            qFatal("the check did not end");
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    int known = 0;
    for (TOrderImageBase* img : win.GetOrder()->usedImagesList())
        known += img->IsReadWhole(false) || !img->IsImageValid();
    if (known != n)
        qFatal("the check knows %d of %d photos", known, n);
    if (stallMs)
        *stallMs = double(longest) / 1e6;
    return ms;
}

// The plain reader: every file read at thumbnail size, the files shared out
// to one thread per core.
double reader(const QStringList& files, int cores)
{
    QElapsedTimer t;
    t.start();
    std::atomic<int> next { 0 };
    std::atomic<qint64> pixels { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < cores; ++c)
        threads.emplace_back([&] {
            for (int i; (i = next++) < int(files.size());) {
                QImageReader r(files[i]);
                QSize size = r.size();
                size.scale(kThumbBox, kThumbBox, Qt::KeepAspectRatio);
                r.setScaledSize(size);
                const QImage img = r.read();
                pixels += qint64(img.width()) * img.height();
            }
        });
    for (std::thread& th : threads)
        th.join();
    if (pixels.load() == 0)
        qFatal("the reader read nothing");
    return double(t.nsecsElapsed()) / 1e6;
}

// Child mode: one side alone; prints its peak resident size above the
// process's base, in KiB.
int child(const char* side, const QString& dir, int count, int cores)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0')));
    // The base: the application, the image plug-ins loaded, a window made.
    QImageReader(files.first()).size();
    { HomeWindow warm; }
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    if (std::strcmp(side, "ours") == 0)
        ours(files);
    else if (std::strcmp(side, "check") == 0)
        oursCheck(files);
    else
        reader(files, cores);
    std::printf("%ld\n", benchchild::statusKb("VmHWM:") - base);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = benchpairs::takeRounds(argc, argv, 5);
    QApplication app(argc, argv);
    const int cores = coresOfProcess();
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), cores);
    std::vector<int> counts { 300, 1000 };
    bool flat = false;
    for (int i = 1; i < argc; ++i)
        flat = flat || std::strcmp(argv[i], "--flat") == 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--counts=", 9) == 0) {
            counts.clear();
            for (const QString& c : QString::fromLatin1(argv[i] + 9).split(QLatin1Char(',')))
                counts.push_back(std::max(1, c.toInt()));
        }
    QTemporaryDir dir;
    const int most = *std::max_element(counts.begin(), counts.end());
    const QStringList all = photosMake(dir.path(), most, flat);
    qint64 bytes = 0;
    for (const QString& f : all)
        bytes += QFileInfo(f).size();
    std::printf("Camera-like photos imported at home (12 and 24 MP in turn, Exif dates, every sixth progressive, %s; "
                "%.0f KiB a file on average), %d round(s), medians; reader on %d core(s)\n",
                flat ? "flat bands" : "a camera's entropy", double(bytes) / 1024.0 / most, rounds, cores);
    for (int count : counts) {
        const QStringList files = all.mid(0, count);
        const benchpairs::Rounds r
            = benchpairs::run(rounds, { [&] { return ours(files); }, [&] { return reader(files, cores); } });
        const QStringList args { QStringLiteral("--child"), QString(), dir.path(), QString::number(count) };
        QStringList oursArgs = args;
        oursArgs[1] = QStringLiteral("ours");
        QStringList readerArgs = args;
        readerArgs[1] = QStringLiteral("reader");
        const QStringList oursPeak = benchchild::run(oursArgs);
        const QStringList readerPeak = benchchild::run(readerArgs);
        const auto mib = [](const QStringList& words) { return words.isEmpty() ? -1.0 : words.last().toDouble() / 1024.0; };
        std::printf("%5d photos: import %9.1f ms (%.2f ms a photo), reader at thumbnail size %9.1f ms; "
                    "import / reader %.2f (quartiles %.2f .. %.2f)\n",
                    count, r.medianTime(0), r.medianTime(0) / count, r.medianTime(1), r.medianRatio(0, 1),
                    benchpairs::quantile(r.ratios(0, 1), 0.25), benchpairs::quantile(r.ratios(0, 1), 0.75));
        std::printf("             peak memory above the base: import %.1f MiB, reader %.1f MiB\n", mib(oursPeak),
                    mib(readerPeak));
        // The check of every photo beside the customer, paired with the
        // reader on as many threads.
        std::vector<double> stalls;
        const benchpairs::Rounds c = benchpairs::run(rounds, { [&] {
                                                                  double stall = 0;
                                                                  const double ms = oursCheck(files, &stall);
                                                                  stalls.push_back(stall);
                                                                  return ms;
                                                              },
                                                              [&] { return reader(files, cores); } });
        QStringList checkArgs = args;
        checkArgs[1] = QStringLiteral("check");
        const QStringList checkPeak = benchchild::run(checkArgs);
        std::printf("             check of every photo %9.1f ms, reader %9.1f ms; check / reader %.2f "
                    "(quartiles %.2f .. %.2f); main thread's longest stall (median of rounds) %.1f ms; "
                    "peak memory import and check %.1f MiB\n",
                    c.medianTime(0), c.medianTime(1), c.medianRatio(0, 1), benchpairs::quantile(c.ratios(0, 1), 0.25),
                    benchpairs::quantile(c.ratios(0, 1), 0.75), benchpairs::median(stalls), mib(checkPeak));
        std::fflush(stdout);
    }
    std::printf("load average %.1f\n", benchpairs::loadAverage());
    return 0;
}
