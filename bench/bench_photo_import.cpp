// Photos chosen at home ("Add Photos" or a drop on the print selection),
// imported into the order by the print list's own import
// (TQzguiVarSizeListViewImgSelBase::dealWithDragOrderImagesSet, on the list's
// feed queue, each photo entering the order and the list on the main
// thread) and shown on the list, this tree against an earlier build of the
// same benchmark (--before=PROGRAM: bench_photo_import_before, made from this
// source in the earlier tree's build by bench/PairBefore.cmake), which then
// does the same work on the same files in turns with this one; the cart's
// Next tapped right after the import, with nothing else running and with a
// list decoding on every core, against a plain reader (Qt's QImageReader)
// reading the same files at thumbnail size (160 x 160) on as many threads as
// the process has cores, and against the earlier program when it has the
// check of the pictures; and the check of the order's pictures beside the
// customer against the same reader.
//
// The photos are camera-like JPEGs made here once into a folder
// (--photos=DIR, kept and used again while its list of files matches): 12
// and 24 megapixels in turn (4000 x 3000, 6000 x 4000), each with an Exif
// capture date of its own, every sixth one progressive (of both sizes in
// turn), each drawn from a seed of its own (its colours, its gradient's
// slope and grain, its noise: no two hold the same data). Their pixels are
// a gradient under noise, so that their data weighs what a camera's does
// (--flat: a few flat bands, small on disk). After the most photos a run
// imports, the folder holds 48 more, which the list decodes while the
// customer taps Next; and two photos cut short (CUT_1.jpg, CUT_2.jpg: the
// first 60 % of a 12- and a 24-megapixel photo), which the cart's photos
// hold in place of their last two.
//
// Each side's work runs in a child process of its own, the list shown on an
// offscreen screen of 1280 x 800 on the screens' test window (a real order,
// print product, bitmap cache and photo-source queues; no lab):
//   import: the list shown, from the call until every photo is in the order
//     and the list and the feed queue is idle;
//   thumbs: the photos imported with the list hidden, then the list shown
//     until its visible tiles are drawn, then scrolled a page at a time,
//     each page's tiles drawn, through at most kScrollPages pages; then,
//     where the program has the check, until the check knows every photo
//     (the visit);
//   next-quiet, next-loaded: the cart's photos imported, then what the
//     cart's Next does to know every photo (see nextChild), timed until
//     every photo is known; loaded: one thread a core decoding the other
//     photos' thumbnails meanwhile; the wait's box shown meanwhile, its
//     paints and the answers to taps on its Cancel timed;
//   reader: the plain reader of the cart's photos.
// A tile counts as drawn when a paint of the list draws its picture (a paint
// into a counting device, the same paint the screen gets). Each child
// prints its times, its processor time over them (every thread of the
// process, user and system), the main thread's longest gap between two
// turns of its event loop over them beside the machine's reference over the
// same time (a thread on each core that only sleeps 1 ms at a time: its
// longest lateness, BenchSleepers.h), its peak resident size above its base
// once set up (thumbs: once the check, where there is one, ended too), and
// what it made (photos in the order, tiles painted and drawn; photos known
// and broken), which must be the same on both sides. Rounds alternate the
// order of the sides; medians and quartiles of the per-round ratios.
//
// The check's pair runs in this process: the import, then from its end
// until every photo is known (read whole, or broken) by the check that
// starts by itself, paired with the reader.
//
//   bench_photo_import [--pair_rounds=N] [--counts=300,1000] [--photos=DIR]
//                      [--before=PROGRAM] [--flat] [--photos-only] [--check-urgent]
//                      [--only=import,thumbs,next,check]
// (--photos-only: the photos made, nothing measured; --check-urgent: the
// check's pair again with its workers at the normal priority, as while the
// customer waits for it)
#include "BenchChild.h"
#include "BenchPairs.h"
#include "BenchSleepers.h"
#include "OrderFakes.h"
#include "SelectionTestWindow.h"

#include "UDragDropTools.h"
#include "UImageCodec.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowType.h"
#include "UOrderImage.h"
// The earlier tree this source is also built in has no check of the
// pictures: its program does the import and the thumbnails only.
#if __has_include("UPictureCheck.h")
#include "UPictureCheck.h"
#define BENCH_PICTURE_CHECK 1
#else
#define BENCH_PICTURE_CHECK 0
#endif

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QVBoxLayout>
#include <QPushButton>
#include <QMouseEvent>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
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
// The seed draws the picture: its colours, the slope and grain of its
// gradient and its noise, so that no two photos hold the same data.
QByteArray cameraJpeg(QSize size, bool progressive, bool flat, quint32 seed)
{
    QImage img(size, QImage::Format_RGB32);
    if (flat) {
        QPainter p(&img);
        const int bands = 5;
        for (int b = 0; b < bands; ++b)
            p.fillRect(QRect(0, size.height() * b / bands, size.width(), size.height() / bands + 1),
                       QColor::fromHsv(int((b * 60 + seed * 7) % 360), 120, 200));
    } else {
        quint32 x = seed * 2654435761u + quint32(size.width()) + (progressive ? 17 : 3);
        const int red = int(seed * 37 % 120);
        const int green = int(seed * 53 % 120);
        const int grain = 8 + int(seed % 17);
        const bool across = seed % 2;
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int c = 0; c < size.width(); ++c) {
                x = x * 1664525u + 1013904223u;
                const int n = int(x >> 27) - 16;
                const int u = across ? c : size.width() - 1 - c;
                line[c] = qRgb(std::clamp((u * 200 / size.width() + red) % 200 + 30 + n, 0, 255),
                               std::clamp((y * 180 / size.height() + green) % 180 + 40 + n, 0, 255),
                               std::clamp(((u + y) / grain) % 200 + 20 + n / 2, 0, 255));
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

QString photoPath(const QString& dir, int i)
{
    return QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0')));
}

// Whether photo i is large (24 megapixels, else 12) and progressive: the
// sizes in turn, every sixth progressive, the progressive ones of both
// sizes in turn too.
bool photoProgressive(int i)
{
    return i % 6 == 5;
}
bool photoLarge(int i, bool only12)
{
    return !only12 && (photoProgressive(i) ? (i / 6) % 2 == 1 : i % 2 == 1);
}

// count photos in dir, DSC_00001.jpg on: 12 and 24 megapixels in turn,
// every sixth progressive (of both sizes in turn), each drawn from a seed
// of its own (no two hold the same data), a minute apart. Each is coded and
// written by one of a thread per core; a list of the files and their sizes
// ("photos.txt") is written last, and a folder whose list names at least as
// many files of the same kind, all there with their sizes, is used as it is.
QStringList photosMake(const QString& dir, int count, bool flat, bool only12, int cores)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << photoPath(dir, i);
    const QString listPath = QDir(dir).filePath(QStringLiteral("photos.txt"));
    // (the kind names the way the photos are drawn: a folder of an earlier
    // way is made again)
    const QByteArray kind = QByteArray(flat ? "flat" : "camera") + (only12 ? "-12mp" : "") + "-seeded";
    QFile list(listPath);
    if (list.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = list.readAll().split('\n');
        bool whole = lines.size() > count && lines.first() == kind;
        for (int i = 0; whole && i < count; ++i)
            whole = QFileInfo(files[i]).size() == lines[i + 1].toLongLong() && lines[i + 1].toLongLong() > 0;
        if (whole)
            return files;
        list.close();
    }
    QFile::remove(listPath);
    if (!QDir().mkpath(dir))
        qFatal("cannot make %s", qPrintable(dir));
    const QDateTime first(QDate(2024, 5, 17), QTime(9, 0));
    std::vector<qint64> written(size_t(count), 0);
    std::atomic<int> next { 0 };
    std::vector<std::thread> writers;
    for (int c = 0; c < cores; ++c)
        writers.emplace_back([&] {
            for (int i; (i = next++) < count;) {
                const QSize size = photoLarge(i, only12) ? QSize(6000, 4000) : QSize(4000, 3000);
                const QByteArray bytes
                    = withExifDate(cameraJpeg(size, photoProgressive(i), flat, quint32(i) + 1), first.addSecs(60 * i));
                QFile f(files[i]);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                    qFatal("cannot write %s", qPrintable(files[i]));
                written[size_t(i)] = bytes.size();
            }
        });
    for (std::thread& th : writers)
        th.join();
    QByteArray text = kind + '\n';
    for (qint64 w : written)
        text += QByteArray::number(w) + '\n';
    if (!list.open(QIODevice::WriteOnly) || list.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(listPath));
    return files;
}

// Two photos cut short (their first 60 %, as a copy stopped midway leaves
// them), of a 12- and a 24-megapixel photo: CUT_1.jpg and CUT_2.jpg in dir,
// made from photos 1 and 2 unless they are there with that size.
QStringList cutPhotos(const QString& dir, const QStringList& photos)
{
    QStringList cut;
    for (int k = 0; k < 2; ++k) {
        const QString path = QDir(dir).filePath(QStringLiteral("CUT_%1.jpg").arg(k + 1));
        const QString& whole = photos.at(k);
        const qint64 keep = QFileInfo(whole).size() * 6 / 10;
        if (QFileInfo(path).size() != keep) {
            QFile from(whole);
            QFile to(path);
            if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly) || to.write(from.read(keep)) != keep)
                qFatal("cannot write %s", qPrintable(path));
        }
        cut << path;
    }
    return cut;
}

// The photos tapped Next on: count in all, the first count - 2 photos of
// the folder and the two cut ones.
QStringList cartPhotos(const QString& dir, int count)
{
    QStringList files;
    for (int i = 0; i < count - 2; ++i)
        files << photoPath(dir, i);
    QStringList first;
    for (int i = 0; i < 2; ++i)
        first << photoPath(dir, i);
    return files + cutPhotos(dir, first);
}

// The photos a list decodes meanwhile: kOtherPhotos of the folder after
// the most the run imports, never in the order.
constexpr int kOtherPhotos = 48;
QStringList otherPhotos(const QString& dir, int most)
{
    QStringList files;
    for (int i = most; i < most + kOtherPhotos; ++i)
        files << photoPath(dir, i);
    return files;
}

// The processor time of the process (every thread, user and system) in ms.
double processCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The processor time of one thread of the process in ms.
double threadCpuMs(std::thread& th)
{
    clockid_t id;
    timespec ts {};
    if (pthread_getcpuclockid(th.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
        return 0;
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The screens' test window as the kiosk's main window answers for the
// picture files it reads: the file name patterns of the image codecs, and
// the pictures shown in place of one that cannot be decoded (the mark of a
// broken picture: without them a failed decode marks nothing).
class HomeWindow : public SelectionWindow {
public:
    HomeWindow()
        : SelectionWindow(zebd_home)
    {
    }
    QStringList imageSupportedExtList() override { return TImageCodec::SupportedMasks(); }
    TOrderImageBase* GetImgNotFound() override { return &notFound; }
    TOrderImageBase* GetImgTooBig() override { return &tooBig; }

private:
    orderfakes::TestImage notFound { QStringLiteral("res\\notfound.png") };
    orderfakes::TestImage tooBig { QStringLiteral("res\\toobig.png") };
};

// A paint device that draws nothing and counts the pictures drawn on it at
// least a small thumbnail's size (96 px; not the icons of a tile).
class CountingEngine : public QPaintEngine {
public:
    CountingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { count(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { count(r); }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawRects(const QRectF*, int) override { }
    void drawLines(const QLineF*, int) override { }
    void drawEllipse(const QRectF&) override { }
    void drawTextItem(const QPointF&, const QTextItem&) override { }
    Type type() const override { return QPaintEngine::User; }

    int pictures = 0;

private:
    void count(const QRectF& r)
    {
        pictures += r.width() >= 96 && r.height() >= 96;
    }
};

class CountingDevice : public QPaintDevice {
public:
    explicit CountingDevice(QSize size)
        : fSize(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable CountingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return fSize.width();
        case PdmHeight:
            return fSize.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    QSize fSize;
};

// The print list, able to tell how many of its visible tiles a paint draws
// with their picture.
class CountedList : public TQzguiVarSizeListViewPrintImgSel {
public:
    using TQzguiVarSizeListViewPrintImgSel::TQzguiVarSizeListViewPrintImgSel;

    struct Tiles {
        int painted = 0;
        int drawn = 0;
        bool all() const { return painted > 0 && drawn == painted; }
    };
    // A paint of the list as the screen gets it, into the counting device.
    Tiles paintCounted()
    {
        CountingDevice device(size());
        fEngine = &device.engine;
        fTiles = {};
        render(&device);
        fEngine = nullptr;
        return fTiles;
    }

protected:
    void paintItem(QPainter& p, TQzguiVarSizeItemBase& item, const QRectF& visible) override
    {
        const int before = fEngine ? fEngine->pictures : 0;
        TQzguiVarSizeListViewPrintImgSel::paintItem(p, item, visible);
        if (fEngine) {
            ++fTiles.painted;
            fTiles.drawn += fEngine->pictures > before;
        }
    }

private:
    CountingEngine* fEngine = nullptr;
    Tiles fTiles;
};

// The window at home with the print list, its product chosen.
struct HomeScene {
    HomeWindow win;
    TTirageProduct* product = nullptr;
    std::shared_ptr<TWorkflowDataSource> source;
    TThreadTaskQueueWithoutThread* feed = nullptr;
    std::unique_ptr<CountedList> list;
    QElapsedTimer turn;
    qint64 longest = 0;
    QTimer tick;
    // The machine's reference for the stalls: a thread on each core that
    // only sleeps 1 ms at a time, and its longest lateness over the same
    // time (started by the first stallRestart).
    benchsleepers::Reference reference;
    bool referenceRuns = false;

    HomeScene()
    {
        tick.start(2);
        win.setWorkflowType(TWorkflowPrint);
        Tirage2* format = win.AddPrint(1, 10, 15, 1, 1, 0.25);
        product = win.GetOrder()->TirageProductAdd(format, 1);
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&win)->setCurrentPrintProduct(product);
        source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&win);
        feed = dynamic_cast<TThreadTaskQueueWithoutThread*>(source->feedCtrlTaskQueue());
        if (!feed)
            qFatal("the list's feed queue is not a task queue of the kiosk's");
        // A top-level list as large as the smaller kiosk screen.
        list = std::make_unique<CountedList>(&win, nullptr);
        list->resize(1280, 800);
        turn.start();
    }
    // One turn of the main thread's event loop and GUI queue; the longest
    // gap between two turns is noted. The thread sleeps in its event loop
    // until an event or the tick (the GUI queue's own wake-up), as the
    // program's does: a thread that spun here would take a core from the
    // workers.
    void step()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        win.RunQueue();
        longest = std::max(longest, turn.nsecsElapsed());
        turn.restart();
    }
    void stallRestart()
    {
        if (!referenceRuns)
            reference.start();
        referenceRuns = true;
        reference.restart();
        turn.restart();
        longest = 0;
    }
    double stallMs() const { return double(longest) / 1e6; }
    // The reference's longest lateness since stallRestart.
    double referenceMs() const { return reference.longest(); }
    int inOrder() const { return int(product->ImgsAvailableList()->GetCount()); }

    // The list's own import of the files; the time in milliseconds until
    // every photo is in the order and the list, and the import's queue is
    // idle.
    double import(const QStringList& files)
    {
        auto set = std::make_shared<TDraggedFileSystemFiles>(&win);
        set->SetFiles(files);
        const int n = int(files.size());
        QElapsedTimer t;
        t.start();
        QElapsedTimer still;
        still.start();
        int seen = 0;
        list->dealWithDragOrderImagesSet(set, true);
        for (;;) {
            step();
            // (the order's count is read in constant time: the product's
            // list of photos is built for each call, and asked here on every
            // turn it would weigh on the import's time)
            const int got = win.GetOrder()->ImageUsedCount();
            if (got >= n && !feed->Busy() && !feed->hasTasks())
                break;
            // An import that stops short (its task ended with photos
            // missing, or nothing moved for a minute) ends the run.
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
        if (inOrder() != n)
            qFatal("the product holds %d of the %d photos", inOrder(), n);
        if (!list->elementByData(product->ImgsAvailableList()->GetItem(n - 1)))
            qFatal("the last photo is not in the list");
        return ms;
    }

    // Turns until the visible tiles are all drawn with their picture; what
    // the last paint counted.
    CountedList::Tiles untilDrawn()
    {
        QElapsedTimer limit;
        limit.start();
        TThreadTaskQueueWkSource* bitmaps = source->bitmapTaskQueue();
        for (;;) {
            step();
            if (bitmaps->Busy() || bitmaps->hasTasks())
                continue;
            const CountedList::Tiles tiles = list->paintCounted();
            if (tiles.all())
                return tiles;
            if (limit.elapsed() > 120000)
                qFatal("%d of %d visible tiles drawn after two minutes", tiles.drawn, tiles.painted);
        }
    }

#if BENCH_PICTURE_CHECK
    // Turns until the check (started by itself) knows every photo.
    void untilChecked()
    {
        bool done = false;
        source->pictureCheck()->Start();
        source->pictureCheck()->WhenDone([&] { done = true; });
        QElapsedTimer limit;
        limit.start();
        while (!done) {
            step();
            if (limit.elapsed() > 600000)
                qFatal("the check did not end");
        }
    }
    int known()
    {
        int n = 0;
        for (TOrderImageBase* img : win.GetOrder()->usedImagesList())
            n += img->IsReadWhole(false) || !img->IsImageValid();
        return n;
    }
#endif
};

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

#if BENCH_PICTURE_CHECK
// How long a list's decoding goes on beside the cart's Next at most (a
// check that gives way to it would otherwise wait for as long as it runs).
constexpr int kNextLoadBoundMs = 60000;

// The box the customer reads while he waits at the cart's Next, as far as
// the window's answer goes: a count painted on every frame (a 16 ms timer
// repaints it, as an animation would), and its Cancel, on which a thread of
// its own posts a tap every 97 ms (a press and a release, queued as a
// finger's arrive from outside the main thread; the click leaves the box
// where it is). Noted: the longest time between two paints of the count,
// and how long each tap waited for its click.
class WaitBox : public QObject {
public:
    WaitBox()
    {
        box.resize(480, 240);
        auto* lay = new QVBoxLayout(&box);
        count = new QLabel(QStringLiteral("0 / 0"), &box);
        cancel = new QPushButton(QStringLiteral("Cancel"), &box);
        lay->addWidget(count);
        lay->addWidget(cancel);
        count->installEventFilter(this);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] {
            const qint64 posted = tapPosted.exchange(-1);
            if (posted >= 0)
                answers.push_back(double(clock.nsecsElapsed() - posted) / 1e6);
        });
        QObject::connect(&frame, &QTimer::timeout, this, [this] { count->update(); });
        frame.setTimerType(Qt::PreciseTimer);
    }
    ~WaitBox() override { stop(); }
    void start()
    {
        box.show();
        clock.start();
        frame.start(16);
        const QPointF at = QRectF(cancel->rect()).center();
        const QPointF global = cancel->mapToGlobal(at);
        tapping = true;
        finger = std::thread([this, at, global] {
            while (tapping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(97));
                // One tap at a time: the next waits for the click of the last.
                qint64 none = -1;
                if (!tapPosted.compare_exchange_strong(none, clock.nsecsElapsed()))
                    continue;
                QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                    Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            }
        });
    }
    void stop()
    {
        tapping = false;
        if (finger.joinable())
            finger.join();
        frame.stop();
        box.hide();
    }
    void show(int left, int total) { count->setText(QStringLiteral("%1 / %2").arg(left).arg(total)); }
    double longestPaintGapMs() const { return double(longestGap) / 1e6; }
    double tapLongestMs() const { return answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end()); }
    double tapMedianMs() const { return answers.empty() ? 0 : benchpairs::median(answers); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == count && e->type() == QEvent::Paint) {
            const qint64 now = clock.nsecsElapsed();
            if (lastPaint >= 0)
                longestGap = std::max(longestGap, now - lastPaint);
            lastPaint = now;
        }
        return false;
    }

private:
    QWidget box;
    QLabel* count = nullptr;
    QPushButton* cancel = nullptr;
    QTimer frame;
    QElapsedTimer clock;
    qint64 lastPaint = -1;
    qint64 longestGap = 0;
    std::thread finger;
    std::atomic<bool> tapping { false };
    std::atomic<qint64> tapPosted { -1 };
    std::vector<double> answers;
};

// The cart's Next tapped right after the import: what it does to know every
// photo of the order before the recap prices them (TCtrlShoppingCart's
// OnStepLeaveNext and picturesCheckThenNext: at once when a look at each
// file finds them all known, else the check started with that look, its
// workers at the normal priority while the customer waits, until it is
// done). With loaded, a list keeps decoding meanwhile on every core: one
// thread a core decoding other photos' thumbnails (at a list cell's box,
// through the codec the lists' bitmap queue decodes with, at that queue's
// normal priority) in a loop, from before the tap until every photo is
// known. Meanwhile the wait's box (WaitBox) is shown. Prints: ms until
// every photo is known, the process's CPU ms over it (the list's decoders
// left out), photos known at the tap, thumbnails the list decoded
// meanwhile, when the list was stopped (ms after the tap, 0: never), the
// box's longest time without a paint (ms), its taps' longest and median
// wait for their click (ms), the main thread's longest gap between two
// turns of its event loop and the machine's reference over the same time
// (a sleeper's longest lateness, ms) | photos known, broken (the outputs).
int nextChild(HomeScene& scene, const QStringList& files, const QStringList& others, bool loaded, int cores)
{
    scene.import(files);
    std::atomic<bool> stop { false };
    std::atomic<int> decoded { 0 };
    // Each decoder's processor time as it ended (-1: running).
    std::vector<std::atomic<double>> endedCpu(size_t(loaded ? cores : 0));
    std::vector<std::thread> list;
    for (int c = 0; c < int(endedCpu.size()); ++c) {
        endedCpu[size_t(c)] = -1;
        list.emplace_back([&, c] {
            for (int k = c; !stop; ++k) {
                const QImage thumb = TImageCodec::LoadFromFile(others[k % others.size()], kThumbBox, kThumbBox);
                decoded += !thumb.isNull();
            }
            timespec ts {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            endedCpu[size_t(c)] = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
        });
    }
    const auto listCpuNow = [&] {
        std::vector<double> v;
        for (size_t k = 0; k < list.size(); ++k)
            v.push_back(endedCpu[k] >= 0 ? endedCpu[k].load() : threadCpuMs(list[k]));
        return v;
    };
    const std::vector<double> listCpu = listCpuNow();
    const int knownAtTap = scene.known();
    const double cpu = processCpuMs();
    QElapsedTimer t;
    t.start();
    double loadStoppedMs = 0;
    TPictureCheck* check = scene.source->pictureCheck();
    WaitBox box;
    if (!check->AllKnown(true)) {
        bool done = false;
        check->Start(true);
        check->SetUrgent(true);
        const int total = check->Left();
        box.show(total, total);
        scene.stallRestart();
        box.start();
        check->WhenDone([&] {
            check->SetUrgent(false);
            done = true;
        });
        while (!done) {
            scene.step();
            box.show(check->Left(), total);
            // A Next that the list's decoding holds back past the bound:
            // the list stops (as one whose thumbnails are all made would),
            // and the time goes on until every photo is known.
            if (!list.empty() && !stop && t.elapsed() > kNextLoadBoundMs) {
                stop = true;
                loadStoppedMs = double(t.elapsed());
            }
            if (t.elapsed() > 600000)
                qFatal("the cart's Next waited ten minutes");
        }
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    box.stop();
    const double stall = scene.stallMs();
    const double reference = scene.referenceMs();
    double cpuMs = processCpuMs() - cpu;
    const std::vector<double> listCpuEnd = listCpuNow();
    for (size_t k = 0; k < list.size(); ++k)
        cpuMs -= listCpuEnd[k] - listCpu[k];
    const int decodedMeanwhile = decoded.load();
    stop = true;
    for (std::thread& th : list)
        th.join();
    int broken = 0;
    for (TOrderImageBase* img : scene.win.GetOrder()->usedImagesList())
        broken += !img->IsImageValid();
    std::printf("%.3f %.3f %d %d %.0f %.3f %.3f %.3f %.3f %.3f %d %d\n", ms, cpuMs, knownAtTap, decodedMeanwhile,
                loadStoppedMs, box.longestPaintGapMs(), box.tapLongestMs(), box.tapMedianMs(), stall, reference,
                scene.known(), broken);
    return 0;
}
#endif

constexpr int kScrollPages = 3;

// One side's work in a child process; prints its figures on one line (see
// main).
//   bench_photo_import --child SIDE DIR COUNT [OTHERS [PNG]]
// SIDE: import, thumbs, next-quiet, next-loaded, reader (the plain reader of
// the cart's photos), has-check (1 when this program has the check of the
// pictures, else 0). OTHERS: the first photo of the folder a list decodes
// meanwhile (next-loaded). PNG: a shot of the list once its first page is
// drawn (to look at).
int child(const QString& side, const QString& dir, int count, int othersFrom, const QString& shot)
{
    const int cores = coresOfProcess();
    if (side == QLatin1String("has-check")) {
        std::printf("%d\n", BENCH_PICTURE_CHECK);
        return 0;
    }
    if (side == QLatin1String("reader")) {
        const QStringList files = cartPhotos(dir, count);
        const double cpu = processCpuMs();
        const double ms = reader(files, cores);
        std::printf("%.3f %.3f %d\n", ms, processCpuMs() - cpu, int(files.size()));
        return 0;
    }
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << photoPath(dir, i);
    // The base: the application, the image plug-ins loaded, a window made.
    QImageReader(files.first()).size();
    { HomeWindow warm; }
    HomeScene scene;
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
#if BENCH_PICTURE_CHECK
    if (side == QLatin1String("next-quiet") || side == QLatin1String("next-loaded"))
        return nextChild(scene, cartPhotos(dir, count), otherPhotos(dir, othersFrom),
                         side == QLatin1String("next-loaded"), cores);
#else
    Q_UNUSED(othersFrom);
#endif
    if (side == QLatin1String("import")) {
        scene.list->show();
        scene.stallRestart();
        const double cpu = processCpuMs();
        const double ms = scene.import(files);
        const double stall = scene.stallMs();
        const double reference = scene.referenceMs();
        std::printf("%.3f %.3f %.3f %.3f %ld %d\n", ms, stall, reference, processCpuMs() - cpu,
                    benchchild::statusKb("VmHWM:") - base, scene.inOrder());
        return 0;
    }
    if (side != QLatin1String("thumbs"))
        qFatal("unknown side %s", qPrintable(side));
    scene.import(files);
    // The list shown with the photos in it, then scrolled a page at a time.
    scene.stallRestart();
    const double cpu = processCpuMs();
    QElapsedTimer visit;
    visit.start();
    QElapsedTimer t;
    t.start();
    scene.list->show();
    const CountedList::Tiles first = scene.untilDrawn();
    const double shownMs = double(t.nsecsElapsed()) / 1e6;
    if (!shot.isEmpty())
        scene.list->grab().save(shot);
    QScrollBar* bar = scene.list->verticalScrollBar();
    t.restart();
    int pages = 0;
    int painted = first.painted;
    int drawn = first.drawn;
    // The list shows where the import left it (at its last photo, the end):
    // the customer scrolls back towards the first ones.
    const int towards = bar->value() > bar->maximum() / 2 ? -1 : 1;
    while (pages < kScrollPages && bar->value() != (towards > 0 ? bar->maximum() : bar->minimum())) {
        bar->setValue(std::clamp(bar->value() + towards * bar->pageStep(), bar->minimum(), bar->maximum()));
        const CountedList::Tiles tiles = scene.untilDrawn();
        painted += tiles.painted;
        drawn += tiles.drawn;
        ++pages;
    }
    const double scrollMs = double(t.nsecsElapsed()) / 1e6;
    const double stall = scene.stallMs();
    const double reference = scene.referenceMs();
    const double scrollCpu = processCpuMs() - cpu;
#if BENCH_PICTURE_CHECK
    // The peak of the whole visit: with the check's reads, once they ended.
    scene.untilChecked();
#endif
    const double visitMs = double(visit.nsecsElapsed()) / 1e6;
    const double visitCpu = processCpuMs() - cpu;
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %ld %d %d %d %d\n", shownMs, scrollMs, stall, reference, scrollCpu,
                visitMs, visitCpu, benchchild::statusKb("VmHWM:") - base, scene.inOrder(), pages, painted, drawn);
    return 0;
}

#if BENCH_PICTURE_CHECK
// The import, then the check of the order's pictures beside the customer
// (every photo read whole at a thumbnail's size on the check's workers);
// the time in milliseconds from the import's end until every photo is
// known. knownAtStart: the photos known already when the import ended.
// urgent: as while the customer waits for it (its workers at the normal
// priority).
double oursCheck(const QStringList& files, int* knownAtStart, bool urgent)
{
    HomeScene scene;
    scene.import(files);
    *knownAtStart = scene.known();
    scene.source->pictureCheck()->SetUrgent(urgent);
    QElapsedTimer t;
    t.start();
    scene.untilChecked();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (scene.known() != int(files.size()))
        qFatal("the check knows %d of %d photos", scene.known(), int(files.size()));
    return ms;
}
#endif

// A child's line of figures, as numbers; empty when it failed.
std::vector<double> childRun(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    std::vector<double> v;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return v;
    for (const QString& w : QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        v.push_back(w.toDouble());
    return v;
}

// A child to run in each round: the program and its arguments.
struct Contender {
    QString program;
    QStringList args;
};

// Rounds of one child of each contender, their order forwards in even
// rounds and backwards in odd ones; per contender, the figures of every
// round.
struct ChildRounds {
    std::vector<std::vector<std::vector<double>>> figures;

    std::vector<double> column(size_t c, size_t k) const
    {
        std::vector<double> v;
        for (const std::vector<double>& f : figures[c])
            v.push_back(f[k]);
        return v;
    }
    double median(size_t c, size_t k) const { return benchpairs::median(column(c, k)); }
    // Per round: figure k of contender a / figure kb of contender b.
    std::vector<double> ratios(size_t a, size_t k, size_t b, size_t kb) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < figures[a].size(); ++i)
            r.push_back(figures[a][i][k] / std::max(1e-9, figures[b][i][kb]));
        return r;
    }
};

ChildRounds childRounds(int rounds, const std::vector<Contender>& contenders, size_t words)
{
    ChildRounds out;
    out.figures.assign(contenders.size(), {});
    const auto one = [&](size_t c) {
        std::vector<double> f = childRun(contenders[c].program, contenders[c].args);
        if (f.size() != words)
            qFatal("%s %s printed %d figures, not %d", qPrintable(contenders[c].program),
                   qPrintable(contenders[c].args.join(QLatin1Char(' '))), int(f.size()), int(words));
        return f;
    };
    // No warm-up round: the photos are read once before (made, or checked
    // by size), and each child starts afresh.
    std::vector<size_t> order(contenders.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t c = 0; c < order.size(); ++c)
            order[c] = r % 2 ? order.size() - 1 - c : c;
        std::vector<std::vector<double>> f(contenders.size());
        for (size_t c : order)
            f[c] = one(c);
        for (size_t c = 0; c < f.size(); ++c)
            out.figures[c].push_back(f[c]);
    }
    return out;
}

// The two programs' children of one side, paired.
ChildRounds childPairs(int rounds, const QString programs[2], const QStringList& args, size_t words)
{
    return childRounds(rounds, { { programs[0], args }, { programs[1], args } }, words);
}

// "median of a's figure k, median of b's figure kb; a / b: median ratio
// (quartiles)", in unit.
void printRatio(const char* what, const ChildRounds& p, size_t a, size_t k, size_t b, size_t kb, const char* unit,
                double scale = 1)
{
    const std::vector<double> r = p.ratios(a, k, b, kb);
    std::printf("  %-44s %10.1f %s %10.1f %s   %.3f (quartiles %.3f .. %.3f)\n", what, p.median(a, k) * scale, unit,
                p.median(b, kb) * scale, unit, benchpairs::median(r), benchpairs::quantile(r, 0.25),
                benchpairs::quantile(r, 0.75));
}

// Figure k of this tree's program (contender 0) against the earlier one's
// (contender 1).
void printPair(const char* what, const ChildRounds& p, size_t k, const char* unit, double scale = 1)
{
    printRatio(what, p, 0, k, 1, k, unit, scale);
}

// The outputs (figures from on) of the contenders: the same in every round,
// else the pair is void.
bool sameOutputs(const ChildRounds& p, size_t from, const std::vector<size_t>& contenders = { 0, 1 })
{
    bool same = true;
    const std::vector<double>& first = p.figures[contenders.front()].front();
    for (size_t c : contenders)
        for (const std::vector<double>& f : p.figures[c])
            for (size_t k = from; k < f.size(); ++k)
                same = same && f[k] == first[k];
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = benchpairs::takeRounds(argc, argv, 5);
    QApplication app(argc, argv);
    const int cores = coresOfProcess();
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                     argc >= 6 ? std::atoi(argv[5]) : 0, argc >= 7 ? QString::fromLocal8Bit(argv[6]) : QString());
    std::vector<int> counts { 300, 1000 };
    bool flat = false;
    bool only12 = false;
    bool photosOnly = false;
    bool checkUrgent = false;
    QStringList only { QStringLiteral("import"), QStringLiteral("thumbs"), QStringLiteral("next"), QStringLiteral("check") };
    QString photos;
    QString before;
    for (int i = 1; i < argc; ++i) {
        flat = flat || std::strcmp(argv[i], "--flat") == 0;
        only12 = only12 || std::strcmp(argv[i], "--12mp") == 0;
        photosOnly = photosOnly || std::strcmp(argv[i], "--photos-only") == 0;
        checkUrgent = checkUrgent || std::strcmp(argv[i], "--check-urgent") == 0;
        if (std::strncmp(argv[i], "--photos=", 9) == 0)
            photos = QString::fromLocal8Bit(argv[i] + 9);
        if (std::strncmp(argv[i], "--only=", 7) == 0)
            only = QString::fromLatin1(argv[i] + 7).split(QLatin1Char(','));
        if (std::strncmp(argv[i], "--before=", 9) == 0)
            before = QString::fromLocal8Bit(argv[i] + 9);
        if (std::strncmp(argv[i], "--counts=", 9) == 0) {
            counts.clear();
            for (const QString& c : QString::fromLatin1(argv[i] + 9).split(QLatin1Char(',')))
                counts.push_back(std::max(1, c.toInt()));
        }
    }
    QTemporaryDir temp;
    if (photos.isEmpty())
        photos = temp.path();
    const int most = *std::max_element(counts.begin(), counts.end());
    QElapsedTimer made;
    made.start();
    // (and after them the photos a list decodes meanwhile at the cart)
    const QStringList all = photosMake(photos, most + kOtherPhotos, flat, only12, cores).mid(0, most);
    qint64 bytes = 0;
    for (const QString& f : all)
        bytes += QFileInfo(f).size();
    std::printf("Camera-like photos imported at home (%s, Exif dates, every sixth progressive (of both sizes), each "
                "its own picture, %s; %.0f KiB a file on average; ready in %.1f s), %d round(s), medians; %d core(s), "
                "the reader on as many threads, Qt's ideal thread count %d\n",
                only12 ? "12 MP" : "12 and 24 MP in turn", flat ? "flat bands" : "a camera's entropy",
                double(bytes) / 1024.0 / most, made.elapsed() / 1000.0, rounds, cores, QThread::idealThreadCount());
    if (photosOnly)
        return 0;
    const QString programs[2] = { QCoreApplication::applicationFilePath(), before };
    // The earlier program pairs the cart's Next when it has the check.
    [[maybe_unused]] const bool beforeHasCheck = !before.isEmpty()
        && childRun(before, { QStringLiteral("--child"), QStringLiteral("has-check"), photos, QStringLiteral("1") })
            == std::vector<double> { 1.0 };
    for (int count : counts) {
        const QStringList files = all.mid(0, count);
        std::printf("%d photos (load average %.1f):\n", count, benchpairs::loadAverage());
        if (!before.isEmpty())
            std::printf("  %-44s %13s %13s   %s\n", "", "this tree", "before", "this / before");
        const QStringList childArgs { QStringLiteral("--child"), QString(), photos, QString::number(count),
                                      QString::number(most) };
        const auto argsOf = [&](const char* side) {
            QStringList a = childArgs;
            a[1] = QString::fromLatin1(side);
            return a;
        };
        if (!before.isEmpty() && only.contains(QStringLiteral("import"))) {
            // import: ms stall reference cpu peak-KiB | in-order
            const ChildRounds im = childPairs(rounds, programs, argsOf("import"), 6);
            printPair("import until all are in the order", im, 0, "ms");
            printPair("  its CPU (every thread)", im, 3, "ms");
            printPair("  main thread's longest stall", im, 1, "ms");
            printPair("  reference: a sleeper's longest lateness", im, 2, "ms");
            printPair("  peak memory above the base", im, 4, "MiB", 1 / 1024.0);
            std::printf("  photos in the order: %.0f and %.0f, %s\n", im.figures[0].front()[5], im.figures[1].front()[5],
                        sameOutputs(im, 5) ? "the same in every round" : "NOT THE SAME: the pair is void");
            std::fflush(stdout);
        }
        if (!before.isEmpty() && only.contains(QStringLiteral("thumbs"))) {
            // thumbs: shown-ms scroll-ms stall reference scroll-cpu visit-ms visit-cpu peak-KiB | in-order pages
            // painted drawn
            const ChildRounds th = childPairs(rounds, programs, argsOf("thumbs"), 12);
            printPair("list shown, visible tiles drawn", th, 0, "ms");
            printPair("scrolled page by page, each page drawn", th, 1, "ms");
            printPair("  CPU from shown to the scroll's end", th, 4, "ms");
            printPair("  main thread's longest stall", th, 2, "ms");
            printPair("  reference: a sleeper's longest lateness", th, 3, "ms");
            printPair("the visit, until the check's end if any", th, 5, "ms");
            printPair("  the visit's CPU", th, 6, "ms");
            printPair("  peak memory above the base (the visit)", th, 7, "MiB", 1 / 1024.0);
            std::printf("  %.0f pages scrolled, %.0f tiles painted, %.0f drawn; before: %.0f, %.0f, %.0f; %s\n",
                        th.figures[0].front()[9], th.figures[0].front()[10], th.figures[0].front()[11],
                        th.figures[1].front()[9], th.figures[1].front()[10], th.figures[1].front()[11],
                        sameOutputs(th, 8) ? "the same in every round" : "NOT THE SAME: the pair is void");
            std::fflush(stdout);
        }
#if BENCH_PICTURE_CHECK
        if (only.contains(QStringLiteral("next"))) {
            // The cart's Next right after the import: quiet, with a list
            // decoding on every core, and the plain reader of the same
            // photos on as many threads; with the earlier program when it
            // has the check. next: ms cpu known-at-tap list-decoded
            // list-stopped-ms paint-gap-ms tap-longest-ms tap-median-ms
            // stall-ms reference-ms | known broken; reader: ms cpu files.
            std::vector<Contender> contenders { { programs[0], argsOf("next-quiet") },
                                                { programs[0], argsOf("next-loaded") },
                                                { programs[0], argsOf("reader") } };
            const bool paired = beforeHasCheck;
            if (paired) {
                contenders.push_back({ programs[1], argsOf("next-quiet") });
                contenders.push_back({ programs[1], argsOf("next-loaded") });
            }
            // (the reader prints three figures, the Next twelve: run as
            // childRounds does, each child's count checked)
            ChildRounds nx;
            nx.figures.assign(contenders.size(), {});
            for (int r = 0; r < rounds; ++r) {
                std::vector<size_t> order(contenders.size());
                for (size_t c = 0; c < order.size(); ++c)
                    order[c] = r % 2 ? order.size() - 1 - c : c;
                for (size_t c : order) {
                    const bool isReader = c == 2;
                    std::vector<double> f = childRun(contenders[c].program, contenders[c].args);
                    if (f.size() != (isReader ? 3u : 12u))
                        qFatal("%s %s printed %d figures", qPrintable(contenders[c].program),
                               qPrintable(contenders[c].args.join(QLatin1Char(' '))), int(f.size()));
                    nx.figures[c].push_back(f);
                }
            }
            std::printf("  the cart's Next tapped right after the import of %d photos (two of them cut), until every "
                        "photo is known (load average %.1f):\n",
                        count, benchpairs::loadAverage());
            if (paired) {
                printRatio("Next, nothing else running", nx, 0, 0, 3, 0, "ms");
                printRatio("  its CPU", nx, 0, 1, 3, 1, "ms");
                printRatio("Next, a list decoding on every core", nx, 1, 0, 4, 0, "ms");
                printRatio("  its CPU (the list's decoders left out)", nx, 1, 1, 4, 1, "ms");
                printRatio("  before: loaded / quiet (aim 1.5)", nx, 4, 0, 3, 0, "ms");
                printRatio("  before: quiet / plain reader (aim 1)", nx, 3, 0, 2, 0, "ms");
            }
            // The wait's box while the customer waits: painted on every
            // frame and its Cancel answered within a frame or two.
            if (paired) {
                printRatio("wait box, longest without a paint, quiet", nx, 0, 5, 3, 5, "ms");
                printRatio("  a list decoding on every core", nx, 1, 5, 4, 5, "ms");
                printRatio("wait box, a tap's longest wait, quiet", nx, 0, 6, 3, 6, "ms");
                printRatio("  a list decoding on every core", nx, 1, 6, 4, 6, "ms");
                printRatio("wait box, a tap's median wait, loaded", nx, 1, 7, 4, 7, "ms");
                printRatio("main thread's longest stall, loaded", nx, 1, 8, 4, 8, "ms");
                printRatio("  reference: a sleeper's longest lateness", nx, 1, 9, 4, 9, "ms");
            } else {
                std::printf("  wait box (medians of the rounds): longest without a paint %.1f ms quiet, %.1f ms loaded; "
                            "a tap's longest wait %.1f ms quiet, %.1f ms loaded, median %.1f ms loaded; the main "
                            "thread's longest stall %.1f ms loaded, a sleeper's longest lateness %.1f ms\n",
                            nx.median(0, 5), nx.median(1, 5), nx.median(0, 6), nx.median(1, 6), nx.median(1, 7),
                            nx.median(1, 8), nx.median(1, 9));
            }
            printRatio("this tree: loaded / quiet (aim 1.5)", nx, 1, 0, 0, 0, "ms");
            printRatio("this tree: quiet / plain reader (aim 1)", nx, 0, 0, 2, 0, "ms");
            printRatio("  CPU: quiet / plain reader", nx, 0, 1, 2, 1, "ms");
            const auto stopped = [&](size_t c) {
                int n = 0;
                for (const std::vector<double>& f : nx.figures[c])
                    n += f[4] > 0;
                return n;
            };
            std::printf("  known at the tap (median): %.0f quiet, %.0f loaded; thumbnails the list decoded meanwhile: "
                        "%.0f; the list stopped after %d s in %d of %d rounds\n",
                        nx.median(0, 2), nx.median(1, 2), nx.median(1, 3), kNextLoadBoundMs / 1000, stopped(1), rounds);
            if (paired)
                std::printf("  before: known at the tap %.0f quiet, %.0f loaded; the list decoded %.0f; stopped after "
                            "%d s in %d of %d rounds\n",
                            nx.median(3, 2), nx.median(4, 2), nx.median(4, 3), kNextLoadBoundMs / 1000, stopped(4), rounds);
            std::vector<size_t> sides { 0, 1 };
            if (paired)
                sides.insert(sides.end(), { 3, 4 });
            std::printf("  photos known %.0f of %d, broken %.0f; %s\n", nx.figures[0].front()[10], count,
                        nx.figures[0].front()[11],
                        sameOutputs(nx, 10, sides) ? (paired ? "the same on both sides, quiet and loaded, in every round"
                                                            : "the same quiet and loaded in every round")
                                                  : "NOT THE SAME: the pair is void");
            if (!sameOutputs(nx, 10, sides)) {
                static const char* const names[5] = { "this tree, quiet", "this tree, loaded", "", "before, quiet",
                                                      "before, loaded" };
                for (size_t c : sides) {
                    std::printf("    %s, known / broken in each round:", names[c]);
                    for (const std::vector<double>& f : nx.figures[c])
                        std::printf(" %.0f/%.0f", f[10], f[11]);
                    std::printf("\n");
                }
            }
            std::fflush(stdout);
        }
        // The check of every photo beside the customer, paired with the
        // reader on as many threads.
        for (const bool urgent : { false, true }) {
            if ((urgent && !checkUrgent) || !only.contains(QStringLiteral("check")))
                continue;
            std::vector<double> knownFirst;
            const benchpairs::Rounds c = benchpairs::run(rounds, { [&] {
                                                                      int known = 0;
                                                                      const double ms = oursCheck(files, &known, urgent);
                                                                      knownFirst.push_back(known);
                                                                      return ms;
                                                                  },
                                                                  [&] { return reader(files, cores); } });
            std::printf("  %-44s %10.1f ms %10.1f ms   %.3f (quartiles %.3f .. %.3f); known at the import's end: "
                        "median %.0f\n",
                        urgent ? "check, urgent; reader (check / reader)" : "check of every photo, reader (check / reader)",
                        c.medianTime(0), c.medianTime(1), c.medianRatio(0, 1), benchpairs::quantile(c.ratios(0, 1), 0.25),
                        benchpairs::quantile(c.ratios(0, 1), 0.75), benchpairs::median(knownFirst));
            std::fflush(stdout);
        }
#endif
        std::fflush(stdout);
    }
    std::printf("load average %.1f\n", benchpairs::loadAverage());
    return 0;
}
