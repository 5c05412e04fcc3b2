// Photos chosen at home ("Add Photos" or a drop on the print selection),
// imported into the order by the print list's own import
// (TQzguiVarSizeListViewImgSelBase::dealWithDragOrderImagesSet, on the list's
// feed queue, each photo entering the order and the list on the main
// thread) and shown on the list, this tree against an earlier build of the
// same benchmark (--before=PROGRAM: bench_photo_import_before, made from this
// source in the earlier tree's build by bench/PairBefore.cmake), which then
// does the same work on the same files in turns with this one; and the check
// of the order's pictures beside the customer against a plain reader (Qt's
// QImageReader) reading the same files at thumbnail size (160 x 160) on as
// many threads as the process has cores.
//
// The photos are camera-like JPEGs made here once into a folder
// (--photos=DIR, kept and used again while its list of files matches): 12
// and 24 megapixels in turn (4000 x 3000, 6000 x 4000), each with an Exif
// capture date of its own, every sixth one progressive. Their pixels are a
// gradient under noise, so that their data weighs what a camera's does
// (--flat: a few flat bands, small on disk).
//
// Each side's work runs in a child process of its own, the list shown on an
// offscreen screen of 1280 x 800 on the screens' test window (a real order,
// print product, bitmap cache and photo-source queues; no lab):
//   import: the list shown, from the call until every photo is in the order
//     and the list and the feed queue is idle;
//   thumbs: the photos imported with the list hidden, then the list shown
//     until its visible tiles are drawn, then scrolled a page at a time,
//     each page's tiles drawn, through at most kScrollPages pages.
// A tile counts as drawn when a paint of the list draws its picture (a paint
// into a counting device, the same paint the screen gets). Each child
// prints its times, the main thread's longest gap between two turns of its
// event loop over them, its peak resident size above its base once set up
// (thumbs: once the check, where there is one, ended too), and what it
// made (photos in the order, tiles painted and drawn), which must be the
// same on both sides. Rounds alternate the order of the two sides; medians
// and quartiles of the per-round ratios.
//
// The check's pair runs in this process: the import, then from its end
// until every photo is known (read whole, or broken) by the check that
// starts by itself, paired with the reader.
//
//   bench_photo_import [--pair_rounds=N] [--counts=300,1000] [--photos=DIR]
//                      [--before=PROGRAM] [--flat] [--photos-only] [--check-urgent]
//                      [--only=import,thumbs,check]
// (--photos-only: the photos made, nothing measured; --check-urgent: the
// check's pair again with its workers at the normal priority, as while the
// customer waits for it)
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

QString photoPath(const QString& dir, int i)
{
    return QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0')));
}

// count photos in dir, DSC_00001.jpg on: 12 and 24 megapixels in turn,
// every sixth progressive, a minute apart. The four kinds are coded on
// threads of their own, the files written by one thread per core; a list
// of the files and their sizes ("photos.txt") is written last, and a folder
// whose list names at least as many files of the same kind, all there with
// their sizes, is used as it is.
QStringList photosMake(const QString& dir, int count, bool flat, bool only12, int cores)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << photoPath(dir, i);
    const QString listPath = QDir(dir).filePath(QStringLiteral("photos.txt"));
    const QByteArray kind = QByteArray(flat ? "flat" : "camera") + (only12 ? "-12mp" : "");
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
    const QSize large = only12 ? QSize(4000, 3000) : QSize(6000, 4000);
    const QSize sizes[4] = { QSize(4000, 3000), large, QSize(4000, 3000), large };
    QByteArray kinds[4];
    {
        std::vector<std::thread> coders;
        for (int k = 0; k < 4; ++k)
            coders.emplace_back([&, k] { kinds[k] = cameraJpeg(sizes[k], k >= 2, flat); });
        for (std::thread& th : coders)
            th.join();
    }
    const QDateTime first(QDate(2024, 5, 17), QTime(9, 0));
    std::vector<qint64> written(size_t(count), 0);
    std::atomic<int> next { 0 };
    std::vector<std::thread> writers;
    for (int c = 0; c < cores; ++c)
        writers.emplace_back([&] {
            for (int i; (i = next++) < count;) {
                const int k = (i % 2) + (i % 6 == 5 ? 2 : 0);
                const QByteArray bytes = withExifDate(kinds[k], first.addSecs(60 * i));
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
        turn.restart();
        longest = 0;
    }
    double stallMs() const { return double(longest) / 1e6; }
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

constexpr int kScrollPages = 3;

// One side's work in a child process (import or thumbs); prints its
// figures on one line (see main).
//   bench_photo_import --child import|thumbs DIR COUNT [PNG]
// shot: a PNG of the list once its first page is drawn (to look at).
int child(const QString& side, const QString& dir, int count, const QString& shot)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << photoPath(dir, i);
    // The base: the application, the image plug-ins loaded, a window made.
    QImageReader(files.first()).size();
    { HomeWindow warm; }
    HomeScene scene;
    const long base = benchchild::statusKb("VmRSS:");
    benchchild::resetPeak();
    if (side == QLatin1String("import")) {
        scene.list->show();
        scene.stallRestart();
        const double ms = scene.import(files);
        const double stall = scene.stallMs();
        std::printf("%.3f %.3f %ld %d\n", ms, stall, benchchild::statusKb("VmHWM:") - base, scene.inOrder());
        return 0;
    }
    if (side != QLatin1String("thumbs"))
        qFatal("unknown side %s", qPrintable(side));
    scene.import(files);
    // The list shown with the photos in it, then scrolled a page at a time.
    scene.stallRestart();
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
#if BENCH_PICTURE_CHECK
    // The peak of the whole visit: with the check's reads, once they ended.
    scene.untilChecked();
#endif
    std::printf("%.3f %.3f %.3f %ld %d %d %d %d\n", shownMs, scrollMs, stall, benchchild::statusKb("VmHWM:") - base,
                scene.inOrder(), pages, painted, drawn);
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

// Rounds of one child of each program, the order alternating; per program,
// the figures of every round.
struct ChildPairs {
    std::vector<std::vector<double>> figures[2];

    std::vector<double> column(int side, size_t k) const
    {
        std::vector<double> c;
        for (const std::vector<double>& f : figures[side])
            c.push_back(f[k]);
        return c;
    }
    std::vector<double> ratios(size_t k) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < figures[0].size(); ++i)
            r.push_back(figures[0][i][k] / std::max(1e-9, figures[1][i][k]));
        return r;
    }
};

ChildPairs childPairs(int rounds, const QString programs[2], const QStringList& args, size_t words)
{
    ChildPairs pairs;
    const auto one = [&](int side) {
        std::vector<double> f = childRun(programs[side], args);
        if (f.size() != words)
            qFatal("%s %s printed %d figures, not %d", qPrintable(programs[side]), qPrintable(args.join(QLatin1Char(' '))),
                   int(f.size()), int(words));
        return f;
    };
    // No warm-up round: the photos are read once before (made, or checked
    // by size), and each child starts afresh.
    for (int r = 0; r < rounds; ++r) {
        const int firstSide = r % 2;
        std::vector<double> f[2];
        f[firstSide] = one(firstSide);
        f[1 - firstSide] = one(1 - firstSide);
        pairs.figures[0].push_back(f[0]);
        pairs.figures[1].push_back(f[1]);
    }
    return pairs;
}

// "a, b; a / b r (quartiles q1 .. q3)" of column k, unit u.
void printPair(const char* what, const ChildPairs& p, size_t k, const char* unit, double scale = 1)
{
    const std::vector<double> r = p.ratios(k);
    std::printf("  %-44s %10.1f %s %10.1f %s   %.3f (quartiles %.3f .. %.3f)\n", what,
                benchpairs::median(p.column(0, k)) * scale, unit, benchpairs::median(p.column(1, k)) * scale, unit,
                benchpairs::median(r), benchpairs::quantile(r, 0.25), benchpairs::quantile(r, 0.75));
}

// The outputs of both programs: the same in every round, else the pair is
// void.
bool sameOutputs(const ChildPairs& p, size_t from)
{
    bool same = true;
    for (int s = 0; s < 2; ++s)
        for (const std::vector<double>& f : p.figures[s])
            for (size_t k = from; k < f.size(); ++k)
                same = same && f[k] == p.figures[0].front()[k];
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
                     argc >= 6 ? QString::fromLocal8Bit(argv[5]) : QString());
    std::vector<int> counts { 300, 1000 };
    bool flat = false;
    bool only12 = false;
    bool photosOnly = false;
    bool checkUrgent = false;
    QStringList only { QStringLiteral("import"), QStringLiteral("thumbs"), QStringLiteral("check") };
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
    const QStringList all = photosMake(photos, most, flat, only12, cores);
    qint64 bytes = 0;
    for (const QString& f : all)
        bytes += QFileInfo(f).size();
    std::printf("Camera-like photos imported at home (%s, Exif dates, every sixth progressive, %s; "
                "%.0f KiB a file on average; ready in %.1f s), %d round(s), medians; %d core(s), the reader on as many "
                "threads, Qt's ideal thread count %d\n",
                only12 ? "12 MP" : "12 and 24 MP in turn", flat ? "flat bands" : "a camera's entropy", double(bytes) / 1024.0 / most, made.elapsed() / 1000.0,
                rounds, cores, QThread::idealThreadCount());
    if (photosOnly)
        return 0;
    const QString programs[2] = { QCoreApplication::applicationFilePath(), before };
    for (int count : counts) {
        const QStringList files = all.mid(0, count);
        std::printf("%d photos (load average %.1f):\n", count, benchpairs::loadAverage());
        if (!before.isEmpty())
            std::printf("  %-44s %13s %13s   %s\n", "", "this tree", "before", "this / before");
        if (!before.isEmpty() && only.contains(QStringLiteral("import"))) {
            // import: ms stall peak-KiB in-order
            const ChildPairs im = childPairs(rounds, programs, { QStringLiteral("--child"), QStringLiteral("import"), photos, QString::number(count) }, 4);
            printPair("import until all are in the order", im, 0, "ms");
            printPair("  main thread's longest stall", im, 1, "ms");
            printPair("  peak memory above the base", im, 2, "MiB", 1 / 1024.0);
            std::printf("  photos in the order: %.0f and %.0f, %s\n", im.figures[0].front()[3], im.figures[1].front()[3],
                        sameOutputs(im, 3) ? "the same in every round" : "NOT THE SAME: the pair is void");
            std::fflush(stdout);
        }
        if (!before.isEmpty() && only.contains(QStringLiteral("thumbs"))) {
            // thumbs: shown-ms scroll-ms stall peak-KiB in-order pages painted drawn
            const ChildPairs th = childPairs(rounds, programs, { QStringLiteral("--child"), QStringLiteral("thumbs"), photos, QString::number(count) }, 8);
            printPair("list shown, visible tiles drawn", th, 0, "ms");
            printPair("scrolled page by page, each page drawn", th, 1, "ms");
            printPair("  main thread's longest stall", th, 2, "ms");
            printPair("  peak memory above the base (the visit)", th, 3, "MiB", 1 / 1024.0);
            std::printf("  %.0f pages scrolled, %.0f tiles painted, %.0f drawn; before: %.0f, %.0f, %.0f; %s\n",
                        th.figures[0].front()[5], th.figures[0].front()[6], th.figures[0].front()[7],
                        th.figures[1].front()[5], th.figures[1].front()[6], th.figures[1].front()[7],
                        sameOutputs(th, 4) ? "the same in every round" : "NOT THE SAME: the pair is void");
            std::fflush(stdout);
        }
#if BENCH_PICTURE_CHECK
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
