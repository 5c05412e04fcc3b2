// What the kiosk keeps of its sends: the program's window (the sending
// roads' window, on fake drives, the shop on the lab simulator on
// 127.0.0.1), on line, sends orders of lab prints one after the other, each
// of `--prints` pictures from a USB stick; the resident size of this process
// (/proc/self/statm) is read on the home screen before the first order is
// made and after each send, once the window's queues are idle again. The
// reference is the kiosk itself before its first send: the figure asked of
// it is the ratio of its size after the last send to that one (aim 1.2).
//
//   bench_send_memory [--sends=10] [--prints=300] [--width=2000]
//
// A second test sends orders of prints at the kiosk printer (the tests' own
// print service): one print against `--kiosk_prints` (50), the peak of
// each send (KioskPrintsOneAgainstMany below):
//
//   bench_send_memory --gtest_filter='*Kiosk*' [--kiosk_prints=50] [--kiosk_rounds=2] [--width=2000]
//
// The program is a GoogleTest program of one test so that it builds the
// window with the sending roads' own helpers; it runs alone in its process,
// and nothing but the window and the simulator's client lives in it.
#include "BenchArgs.h"
#include "BenchChild.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "UImageBuffers.h"
#include "UOrderBitmapCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace sendroads;
using testsupport::waitFor;

namespace {

using benchargs::argValue;

// The resident size of this process, in MiB (statm's second field, pages).
double residentMib()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    return double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The peak resident size of this process so far, in MiB.
double peakMib()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return double(line.mid(6).trimmed().split(' ').first().toLong()) / 1024.0;
    return -1;
}

// What the allocator hands out (in use) and holds free, over all its
// arenas, in MiB: a resident size far above the first is memory freed by
// the program and kept by the allocator.
std::pair<double, double> heapMib()
{
    const struct mallinfo2 m = mallinfo2();
    return { double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0), double(m.fordblks) / (1024.0 * 1024.0) };
}

class SendMemoryBench : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        shopSetUp(fSim, *fCfg);
    }

    // Camera-like pictures of a stick, IMG_0001.jpg on: each its own
    // colours and shapes, so that no two files are alike.
    QStringList picturesMake(int count, int width)
    {
        QStringList names;
        const int height = width * 2 / 3;
        for (int i = 1; i <= count; ++i) {
            QImage img(width, height, QImage::Format_RGB32);
            img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            QPainter p(&img);
            for (int k = 0; k < 12; ++k) {
                p.setBrush(QColor::fromHsv((i * 53 + k * 29) % 360, 220, 120 + (k * 11) % 130));
                p.drawEllipse(QPoint((i * 97 + k * 211) % width, (i * 61 + k * 137) % height), width / (4 + k),
                              height / (3 + k));
            }
            p.end();
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            if (!img.save(QDir(fPictures.path()).filePath(name), "JPG", 90))
                return {};
            names << name;
        }
        return names;
    }

    // The window idle on its home screen: nothing queued, nothing running.
    void homeSettle(SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); },
                            60000))
            << shown(w);
        ASSERT_TRUE(waitFor([&] {
            return !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
        }, 60000));
        // What the queues handed to the event loop (deleteLater among it).
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    // The window's queues idle, wherever it is (an order filled).
    void homeSettleQueues(SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] {
            return !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
        }, 60000));
    }

    testsupport::LabSim fSim;
    QTemporaryDir fPictures;
};

TEST_F(SendMemoryBench, TenSendsOnTheHomeScreen)
{
    const int sends = argValue("sends", 10);
    const int prints = argValue("prints", 300);
    const int width = argValue("width", 2000);
    const QStringList names = picturesMake(prints, width);
    ASSERT_EQ(names.size(), prints);

    SendNavi w(fCfg.get(), World());
    windowStart(w);
    w.Connection().SetConnectionMode(20);
    homeSettle(w);
    const double before = residentMib();
    std::printf("bench_send_memory: %d sends of %d prints (%d x %d pictures), on line to the lab simulator\n", sends,
                prints, width, width * 2 / 3);
    const auto heap0 = heapMib();
    std::printf("home screen before the first send: %.1f MiB resident; heap %.1f MiB in use, %.1f MiB free\n", before,
                heap0.first, heap0.second);
    std::fflush(stdout);

    double after = before;
    for (int s = 1; s <= sends; ++s) {
        orderFill(w, QDir(fPictures.path()), names);
        ASSERT_EQ(w.GetOrder()->ImageUsedCount(), prints);
        sendRun(w);
        homeSettle(w);
        ASSERT_FALSE(w.GetOrder()->isUsed()) << "the order was sent and cleared: " << shown(w);
        after = residentMib();
        const auto heap = heapMib();
        std::printf("home screen after send %2d: %7.1f MiB resident (%.2f x before), peak so far %.1f MiB; heap %.1f MiB "
                    "in use, %.1f MiB free\n",
                    s, after, after / before, peakMib(), heap.first, heap.second);
        std::fflush(stdout);
    }
    std::printf("after %d sends / before the first: %.2f (aim 1.2)\n", sends, after / before);
    EXPECT_EQ(sendroads::storedOrders(fSim).size(), sends) << "the lab holds each order";
}

// The kiosk printer's part of the same window: an order of one print at
// the kiosk, then one of `--kiosk_prints` (50), each sent in local mode with
// the staff's code to the "DNP DS620" queue of the tests' own print service
// (tests/support/ReceiptPrinter.h), then the other way round. The figure is
// each send's peak resident size above the size on the home screen just
// before it (the peak reset there), and the ratio of the large order's to
// the single print's (aim 1.2): the jobs go one after the other, so what
// one job takes should be given back before the next.
TEST_F(SendMemoryBench, KioskPrintsOneAgainstMany)
{
    const int many = argValue("kiosk_prints", 50);
    const int rounds = std::max(1, argValue("kiosk_rounds", 2));
    const int width = argValue("width", 2000);
    testsupport::ReceiptPrinter& printer = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
    operatorCodeSet(fSim);
    const QStringList names = picturesMake(many, width);
    ASSERT_EQ(names.size(), many);

    SendNavi w(fCfg.get(), World());
    windowStart(w);
    homeSettle(w);
    // The window's bitmap cache, whose weight is printed after each send
    // (`--cache_mib=` bounds it otherwise than the program does).
    TOrderBitmapCache* cache = w.BitmapCacheObj();
    ASSERT_NE(cache, nullptr);
    if (const int cacheMib = argValue("cache_mib", 0); cacheMib > 0)
        cache->SetCacheSizeMax(qint64(cacheMib) * 1024 * 1024);
    std::printf("bench_send_memory: kiosk prints, 1 against %d (%d x %d pictures), local mode\n", many, width,
                width * 2 / 3);
    std::vector<double> peaks[2];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            const int side = (r % 2 == 0) ? k : 1 - k;
            const int count = side == 0 ? 1 : many;
            printer.clear();
            orderFill(w, QDir(fPictures.path()), names.mid(0, count), PrintsAt::kioskPrinter);
            ASSERT_EQ(w.GetOrder()->ImageUsedCount(), count);
            homeSettleQueues(w);
            benchchild::resetPeak();
            const double before = residentMib();
            // Where the memory is while the send runs, looked at from the
            // window's thread: the bitmap cache's weight at its highest, and
            // the heap (in use, held free) when the resident size is.
            double cacheMost = 0;
            double idleMost = 0;
            double idleMediumMost = 0;
            int buffersMost = 0;
            double residentMost = 0;
            std::pair<double, double> heapAtMost { 0, 0 };
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                cacheMost = std::max(cacheMost, double(cache->CacheSizeActual()) / 1048576.0);
                idleMost = std::max(idleMost, double(TImageBuffers::IdleBytes()) / 1048576.0);
                idleMediumMost = std::max(idleMediumMost, double(TImageBuffers::IdleMediumBytes()) / 1048576.0);
                buffersMost = std::max(buffersMost, TImageBuffers::BufferCount());
                if (const double now = residentMib(); now > residentMost) {
                    residentMost = now;
                    heapAtMost = heapMib();
                }
            });
            look.start(20);
            QElapsedTimer t;
            t.start();
            sendRun(w, kOperatorCode);
            const double ms = double(t.elapsed());
            look.stop();
            const double peak = peakMib() - before;
            peaks[side].push_back(peak);
            ASSERT_TRUE(printer.waitForKioskPrints(count, 300000)) << printer.kioskPrints().size();
            homeSettle(w);
            std::printf("round %d, %2d kiosk print(s): peak +%.1f MiB above %.1f MiB, %.0f ms (%.0f ms a print); "
                        "bitmap cache %.1f of %.1f MiB, at most %.1f MiB during the send; at the highest resident "
                        "size seen (%.1f MiB) heap %.1f MiB in use, %.1f MiB free; picture buffers at most %d, "
                        "waiting at most %.1f MiB large, %.1f MiB medium\n",
                        r + 1, count, peak, before, ms, ms / count, double(cache->CacheSizeActual()) / 1048576.0,
                        double(cache->CacheSizeMax()) / 1048576.0, cacheMost, residentMost, heapAtMost.first,
                        heapAtMost.second, buffersMost, idleMost, idleMediumMost);
            std::fflush(stdout);
        }
    const double one = *std::max_element(peaks[0].begin(), peaks[0].end());
    const double most = *std::max_element(peaks[1].begin(), peaks[1].end());
    std::printf("highest peak of %d prints / of one print: %.1f / %.1f MiB = %.2f (aim 1.2)\n", many, most, one,
                one > 0 ? most / one : 0.0);
}

} // namespace
