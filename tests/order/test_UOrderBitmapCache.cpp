/*
 * Checks a cache that keeps one item per picture source, size and mode, from the first request to
 * eviction. Access finds or adds an item; IsBitmapLoaded on that item then answers at once, builds
 * on the spot when forced, or queues a build, which calls back into the source and ends by telling
 * the waiters. The fake sources can hold a build at a gate and the queue can be paused, which lets
 * a test change or destroy something at a known point of the build. Controls put their accesses
 * between controlStartUse and controlEndUse, and must be reported with controlDestroyed before
 * they go. Weights are compared once the worker is idle.
 */
#include "FakeMainFrame.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UOrderBitmapCache.h"
#include "UOrderImageFile.h"
#include "UThreadTaskQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

constexpr auto kMax = TOrderBitmapMode::obm_sizeMax;

// A source whose pictures are plain colour fills of the asked size. A build
// may be held at a gate until the test opens it, and may fail.
class TestSource : public TImageSource {
public:
    explicit TestSource(QSize size = QSize(400, 300), QString name = QStringLiteral("src")) : fSize(size), fName(name) { }
    // Detaching has to happen here and not in the base destructor: a build still running on a
    // worker uses this class's overrides and its gate, so it must have ended before these members
    // are destroyed.
    ~TestSource() override { ImageCacheDetach(); }

    QSizeF ImageSize() override { return QSizeF(fSize); }
    QSizeF ImageSizeForMax(int w, int h, TOrderBitmapMode) override
    {
        // Zero by zero asks for the picture in its full size.
        if (w == 0 && h == 0)
            return QSizeF(fSize);
        // Fits the picture into the box and keeps its proportions, whatever the mode: 400 by 300
        // asked at 200 by 200 gives 200 by 150.
        return QSizeF(fSize).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    }
    void onAsyncBitmapBuild(IMainFrame*, int w, int h, TOrderBitmapMode mode, QImage& surface) override
    {
        // Counts each build that starts, before the gate and before a possible failure; fBuilds
        // below counts only those that delivered a picture. A test can so tell "never started"
        // from "started and failed".
        fBuildThreads.fetch_add(1);
        {
            std::unique_lock lk(fGateSync);
            // Tells waitInBuild that the build has arrived, then sleeps until the gate opens. Both
            // sides share one condition variable, hence notify_all.
            fInBuild = true;
            fGateCv.notify_all();
            fGateCv.wait(lk, [&] { return fGateOpen; });
            fInBuild = false;
        }
        // Checked after the gate, so a build held there fails only once it is let go, when the
        // test may already have made its bitmap unwanted.
        if (fFail.load())
            throw Exception(QStringLiteral("TestSource: decode failed"));
        const QSizeF s = ImageSizeForMax(w, h, mode);
        // Rounding may give 0: a 24 by 5 source asked at 1 by 1 scales to a height of about 0.2. A
        // QImage with a zero side is null, so each side is at least 1.
        surface = QImage(qMax(1, qRound(s.width())), qMax(1, qRound(s.height())), QImage::Format_ARGB32);
        // The colour tells the tests which picture was built: red for the replacement, blue for
        // the usual one.
        surface.fill(fReplacement.load() ? Qt::red : Qt::blue);
        fBuilds.fetch_add(1);
    }
    // Returning true says that the source has dealt with the failure. With fMarkBroken it only
    // takes the mark and goes on failing; with fReplaceOnError it stops failing, so the next build
    // gives the red picture. False leaves the failure as it is.
    bool onBitmapLoadError(IMainFrame*, const std::exception&) override
    {
        if (fMarkBroken.load()) {
            fBroken = true;
            return true;
        }
        if (!fReplaceOnError.load())
            return false;
        fFail = false;
        fReplacement = true;
        return true;
    }
    void onBitmapLoadErrorClear(IMainFrame*) override { fBroken = false; }
    QString DebugLabel() override { return fName; }

    void closeGate()
    {
        std::lock_guard lk(fGateSync);
        fGateOpen = false;
    }
    void openGate()
    {
        std::lock_guard lk(fGateSync);
        fGateOpen = true;
        fGateCv.notify_all();
    }
    // Returns false after the time limit, so that the caller's ASSERT fails instead of the test
    // hanging. Close the gate first: with the gate open, fInBuild is set and cleared under one
    // hold of the lock and is never seen here.
    bool waitInBuild(int ms = 10000)
    {
        std::unique_lock lk(fGateSync);
        return fGateCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return fInBuild; });
    }

    QSize fSize;
    QString fName;
    std::atomic<int> fBuilds { 0 };
    std::atomic<int> fBuildThreads { 0 };
    std::atomic<bool> fFail { false };
    std::atomic<bool> fReplaceOnError { false };
    std::atomic<bool> fReplacement { false };
    // A failed build marks the source broken (as a photo gets the
    // placeholder), until its mark is cleared.
    std::atomic<bool> fMarkBroken { false };
    std::atomic<bool> fBroken { false };

private:
    std::mutex fGateSync;
    std::condition_variable fGateCv;
    // This flag and the next are read and written only under fGateSync; the atomics above can be
    // read at any moment.
    bool fGateOpen = true;
    bool fInBuild = false;
};

// A photo file whose build waits at its first check until its task is asked
// to stop; the checks after it let the build go on, so that the stop reaches
// the reading of the file itself: the photo leaves the order while its
// thumbnail is being read.
class PhotoLeavingDuringItsRead : public TOrderImageFile {
public:
    using TOrderImageFile::TOrderImageFile;
    // Detaches while the checkFile override and the flags below still exist, since a running build
    // uses them.
    ~PhotoLeavingDuringItsRead() override { ImageCacheDetach(); }
    void checkFile() override
    {
        // Only the first check waits. Later ones return at once, which lets the build reach the
        // reading of the file with the stop already asked for.
        if (fChecked.exchange(true))
            return;
        // Tells the test that the build has begun and that the photo may now be destroyed.
        fInBuild = true;
        // Bounded, so that a stop never asked fails the test instead of
        // holding it.
        const QDeadlineTimer deadline(30000);
        while (!TThreadTaskQueueWithoutThread::TaskToCancel() && !deadline.hasExpired())
            QThread::msleep(1);
    }
    std::atomic<bool> fChecked { false };
    std::atomic<bool> fInBuild { false };
};

// A control that shows cached bitmaps.
class TestControl : public QObject, public IOrderBitmapNotif {
public:
    // As a QObject this waiter is told on the main thread, the same thread on which the tests read
    // fLast, so that plain member needs no lock.
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override
    {
        ++fNotified;
        fOnMain = TThreadTaskQueueWithoutThread::IsMainThread();
        fLast = bmp;
    }
    std::atomic<int> fNotified { 0 };
    std::atomic<bool> fOnMain { false };
    IOrderBitmapRef fLast;
};

// A plain (non-QObject) waiter: told on the building thread.
class PlainNotif : public IOrderBitmapNotif {
public:
    void OnOrderBitmapLoaded(const IOrderBitmapRef&) override
    {
        // Written before the counter goes up: a test that has seen fNotified change may then read
        // this plain member from another thread.
        fThread = std::this_thread::get_id();
        ++fNotified;
    }
    std::atomic<int> fNotified { 0 };
    std::thread::id fThread;
};

std::unique_ptr<TThreadTaskQueue> cacheWorkerQueue()
{
    auto q = std::make_unique<TThreadTaskQueue>(QCoreApplication::instance(), nullptr, QStringLiteral("Img Queue"));
    // Retries follow without delay, so tests with failing or repeated builds do not sit waiting.
    q->SetRetryDelays(0, 0);
    return q;
}

QString cacheMessageOf(const std::exception& e)
{
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}

// The total the cache keeps must be the sum of what its items reported and
// the sum of their current weights.
void expectWeightsConsistent(TOrderBitmapCache& cache)
{
    // Three separate readings, not one snapshot: a build that ends between them would make them
    // differ. Callers let the worker finish first.
    const qint64 total = cache.CacheSizeActual();
    EXPECT_GE(total, 0);
    EXPECT_EQ(total, cache.CountedWeightSum());
    EXPECT_EQ(total, cache.memoryDebugDump());
}

class BitmapCacheTest : public ::testing::Test {
protected:
    // Declared before the cache, which keeps its address; members are destroyed in reverse order,
    // so the cache goes first.
    RecordingMainFrame fMain;
    TOrderBitmapCache fCache { &fMain };
};

} // namespace

// ---------------------------------------------------------------------------
// Keys and recency

TEST_F(BitmapCacheTest, KeysTellRequestsApart)
{
    struct Case {
        const char* name;
        int w1, h1;
        TOrderBitmapMode m1;
        int w2, h2;
        TOrderBitmapMode m2;
        bool same;
    };
    // The last two rows guard against a key that packs its sizes: 300 + 65536 is 65836, whose low
    // 16 bits are 300 again.
    const Case cases[] = {
        { "same size and mode give the same item", 300, 200, kMax, 300, 200, kMax, true },
        { "one pixel higher is another item", 300, 200, kMax, 300, 201, kMax, false },
        { "another mode is another item", 300, 200, kMax, 300, 200, TOrderBitmapMode::obm_sizeMinForCrop, false },
        { "sizes equal in their low 16 bits are two items", 300, 200, kMax, 300 + 65536, 200, kMax, false },
        { "heights equal in their low 16 bits are two items", 300, 7, kMax, 300, 7 + 65536, kMax, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSource src;
        auto a = fCache.Access(&src, c.w1, c.h1, c.m1);
        auto b = fCache.Access(&src, c.w2, c.h2, c.m2);
        EXPECT_EQ(a == b, c.same);
        EXPECT_EQ(fCache.ItemCountActual(), c.same ? 1 : 2);
        // Empties the cache so that the next row counts its items from zero.
        fCache.ClearAll();
    }
}

TEST_F(BitmapCacheTest, AHitMovesTheItemToTheRecentEnd)
{
    TestSource s1, s2, s3;
    fCache.Access(&s1, 10, 10, kMax);
    fCache.Access(&s2, 10, 10, kMax);
    fCache.Access(&s3, 10, 10, kMax);
    // A repeated request adds no item but moves the existing one, so the list below, oldest first,
    // reads s2, s3, s1.
    fCache.Access(&s1, 10, 10, kMax);
    const auto keys = fCache.LruKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].imageSource, &s2);
    EXPECT_EQ(keys[1].imageSource, &s3);
    EXPECT_EQ(keys[2].imageSource, &s1);
}

// Limits set too low are raised to the minimum instead of being refused. Two items must always
// fit, and the defaults are 160 MiB (160 x 1024 x 1024 = 167772160) and 200 items.
TEST_F(BitmapCacheTest, LimitsHaveTheirMinimum)
{
    fCache.SetCacheSizeMax(1000);
    fCache.SetItemCountMax(0);
    EXPECT_EQ(fCache.CacheSizeMax(), TOrderBitmapCache::CacheSizeMaxMin);
    EXPECT_EQ(fCache.ItemCountMax(), 2);
    TOrderBitmapCache fresh(&fMain);
    EXPECT_EQ(fresh.CacheSizeMax(), 167772160);
    EXPECT_EQ(fresh.ItemCountMax(), 200);
}

TEST_F(BitmapCacheTest, ASourceAttachedToAnotherCacheIsRefused)
{
    TestSource src;
    fCache.Access(&src, 10, 10, kMax);
    // Declared after the source and therefore destroyed before it, with the source still attached
    // to fCache.
    TOrderBitmapCache other(&fMain);
    try {
        other.Access(&src, 10, 10, kMax);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageSource.onImageCacheAttached : attached to another cache repository"));
    }
    // The refusal comes before an item is added, so the other cache stays empty.
    EXPECT_EQ(other.ItemCountActual(), 0);
}

// ---------------------------------------------------------------------------
// Eviction

TEST_F(BitmapCacheTest, TwoItemsAreKeptWhateverTheirWeight)
{
    fCache.SetCacheSizeMax(0); // the minimum, 32 MiB
    TestSource big(QSize(3000, 3000));
    auto a = fCache.Access(&big, 3000, 3000, kMax);
    // 3000 x 3000 pixels at 4 bytes are 36,000,000 bytes, already more than the limit of
    // 33,554,432 with one item.
    ASSERT_TRUE(a->IsBitmapLoaded(nullptr, nullptr, true));
    auto b = fCache.Access(&big, 2999, 2999, kMax);
    ASSERT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    a.reset();
    b.reset();
    ASSERT_GT(fCache.CacheSizeActual(), fCache.CacheSizeMax());
    // Two items: over the weight limit, still nothing goes.
    fCache.Access(&big, 3000, 3000, kMax);
    EXPECT_EQ(fCache.ItemCountActual(), 2);
    EXPECT_FALSE(fCache.ToCleanUp());
    // A third item is added; the next access evicts the oldest one.
    fCache.Access(&big, 10, 10, kMax);
    // Trimming comes before adding. When this access began there were only two items, so nothing
    // left and the new one made three.
    EXPECT_EQ(fCache.ItemCountActual(), 3);
    EXPECT_TRUE(fCache.ToCleanUp());
    fCache.Access(&big, 10, 10, kMax);
    EXPECT_EQ(fCache.ItemCountActual(), 2);
    const auto keys = fCache.LruKeys();
    // The request for 3000 by 3000 made just before had renewed that item, which left the one of
    // 2999 as the oldest. The weight is still over the limit, but the minimum of two items stops
    // the trimming.
    EXPECT_EQ(keys[0].bitmapWidthMax, 3000);
    EXPECT_EQ(keys[1].bitmapWidthMax, 10);
    expectWeightsConsistent(fCache);
}

TEST_F(BitmapCacheTest, CountLimitEvictsTheLeastRecentlyAccessed)
{
    // With a limit of 3, the fourth access still finds 3 items and makes 4. The fifth and sixth
    // each drop the oldest before adding theirs, so sources 0 and 1 are gone and 2 to 5 remain.
    fCache.SetItemCountMax(3);
    std::vector<std::unique_ptr<TestSource>> srcs;
    for (int i = 0; i < 6; ++i) {
        srcs.push_back(std::make_unique<TestSource>());
        fCache.Access(srcs.back().get(), 10, 10, kMax);
    }
    // Trimmed at the start of each access: one item above the limit at most.
    EXPECT_EQ(fCache.ItemCountActual(), 4);
    const auto keys = fCache.LruKeys();
    EXPECT_EQ(keys.front().imageSource, srcs[2].get());
    EXPECT_EQ(keys.back().imageSource, srcs[5].get());
}

// Two things hold an item through memoryCleanUp: a pin, and having been accessed by a control in
// its last paint pass. A reference kept by a caller keeps the object alive but not its place in
// the cache.
TEST_F(BitmapCacheTest, ItemsInUseSurviveAForcedCleanUp)
{
    TestSource pinned, inCtrl, free1, free2;
    auto p = fCache.Access(&pinned, 10, 10, kMax);
    TOrderBitmapPin pin(p);
    TestControl ctrl;
    fCache.controlStartUse(&ctrl);
    fCache.Access(&inCtrl, 10, 10, kMax);
    // Ends the pass and leaves inCtrl noted as shown by the control until its next pass or until
    // the control is destroyed.
    fCache.controlEndUse(&ctrl, true);
    fCache.Access(&free1, 10, 10, kMax);
    auto kept = fCache.Access(&free2, 10, 10, kMax); // a plain reference is no pin
    ASSERT_TRUE(kept->IsBitmapLoaded(nullptr, nullptr, true));

    fCache.memoryCleanUp();
    const auto keys = fCache.LruKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].imageSource, &pinned);
    EXPECT_EQ(keys[1].imageSource, &inCtrl);
    // The evicted item gave its pixels and weight back and refuses requests.
    EXPECT_FALSE(kept->IsBitmapLoaded());
    EXPECT_FALSE(kept->IsBitmapLoaded(nullptr, nullptr, true));
    // An evicted item never comes back to life: a request answers false and Reset throws ECancel,
    // so a caller still holding one has to ask the cache again.
    EXPECT_THROW(kept->Reset(), ECancel);
    expectWeightsConsistent(fCache);

    pin.reset();
    // With the pin gone and the control reported destroyed, nothing holds the last two items and
    // the next clean-up empties the cache.
    fCache.controlDestroyed(&ctrl);
    fCache.memoryCleanUp();
    EXPECT_EQ(fCache.ItemCountActual(), 0);
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
}

TEST_F(BitmapCacheTest, UnpinWithoutPinIsRefused)
{
    TestSource src;
    auto b = fCache.Access(&src, 10, 10, kMax);
    // An Unpin too many is an error, as it would otherwise release a pin that belongs to someone
    // else.
    EXPECT_THROW(b->Unpin(), Exception);
}

// ---------------------------------------------------------------------------
// Sources going away or changing

TEST_F(BitmapCacheTest, DestroyingASourceEvictsAllItsItems)
{
    // The items of the two sources are mixed in the recency list, with two of the dying source
    // side by side, so that removal has to handle both neighbours and gaps.
    TestSource other;
    auto src = std::make_unique<TestSource>();
    fCache.Access(&other, 10, 10, kMax);
    auto a = fCache.Access(src.get(), 10, 10, kMax);
    auto b = fCache.Access(src.get(), 20, 20, kMax); // adjacent in the recency list
    fCache.Access(&other, 30, 30, kMax);
    auto c = fCache.Access(src.get(), 40, 40, TOrderBitmapMode::obm_sizeMaxNoCrop);
    ASSERT_TRUE(a->IsBitmapLoaded(nullptr, nullptr, true));
    ASSERT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    const qint64 before = fCache.CacheSizeActual();

    src.reset();
    // Only the two items of the other source are left.
    EXPECT_EQ(fCache.ItemCountActual(), 2);
    for (const auto& k : fCache.LruKeys())
        EXPECT_EQ(k.imageSource, &other);
    EXPECT_LT(fCache.CacheSizeActual(), before);
    // Even a forced request builds nothing: the item outlives its source through this reference,
    // but has no picture to build from any more.
    EXPECT_FALSE(a->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_THROW(c->Reset(), ECancel);
    expectWeightsConsistent(fCache);
}

// A cache that goes before a picture still attached to it (the window's
// cache, a photo that a list on screen or a worker's last reference keeps):
// the picture forgets the cache, leaves it later without reaching it, and may
// join another cache.
TEST_F(BitmapCacheTest, ASourceThatOutlivesItsCacheNeverReachesIt)
{
    struct Case {
        const char* name;
        bool built;
        bool clearedFirst;
        bool bitmapKept;
    };
    const Case cases[] = {
        { "asked for, never built", false, false, false },
        { "built", true, false, false },
        { "built, the cache emptied before it goes", true, true, false },
        { "built, its bitmap still held by a caller", true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = std::make_unique<TestSource>();
        // Lives outside the cache's block, so in the last row the item outlives the cache that
        // made it.
        IOrderBitmapRef kept;
        {
            TOrderBitmapCache cache(&fMain);
            IOrderBitmapRef bmp = cache.Access(src.get(), 10, 10, kMax);
            if (c.built)
                ASSERT_TRUE(bmp->IsBitmapLoaded(nullptr, nullptr, true));
            if (c.bitmapKept)
                kept = bmp;
            if (c.clearedFirst)
                cache.ClearAll();
            // Emptying the cache does not detach the source, so the cache's own destructor has to
            // do it even when no item is left.
            ASSERT_NE(src->ImageCache(), nullptr);
        }
        EXPECT_EQ(src->ImageCache(), nullptr);
        if (kept)
            EXPECT_FALSE(kept->IsBitmapLoaded());
        // A source that still remembered the old cache would be refused here as attached to
        // another one.
        EXPECT_NO_THROW(fCache.Access(src.get(), 10, 10, kMax));
        src.reset();
        // The source now belongs to the fixture's cache, and its destruction takes its item out of
        // that one.
        EXPECT_EQ(fCache.ItemCountActual(), 0);
    }
}

TEST_F(BitmapCacheTest, InvalidatingASourceKeepsTheNamedBitmap)
{
    TestSource src;
    auto keep = fCache.Access(&src, 10, 10, kMax);
    auto drop = fCache.Access(&src, 20, 20, kMax);
    ASSERT_TRUE(keep->IsBitmapLoaded(nullptr, nullptr, true));
    ASSERT_TRUE(drop->IsBitmapLoaded(nullptr, nullptr, true));
    // The bitmap passed in is the one that is still right after the change; the other items of
    // this source are evicted.
    src.CacheInvalidate(keep);
    EXPECT_EQ(fCache.ItemCountActual(), 1);
    EXPECT_TRUE(keep->IsBitmapLoaded());
    EXPECT_FALSE(drop->IsBitmapLoaded());
    // A new request gets a fresh item and not the evicted one, although the key is the same.
    EXPECT_NE(fCache.Access(&src, 20, 20, kMax), drop);
    expectWeightsConsistent(fCache);
}

TEST_F(BitmapCacheTest, ASourceDestroyedDuringABuildWaitsForIt)
{
    auto src = std::make_unique<TestSource>();
    // unique_ptr clears its pointer before it deletes, so the opener thread needs its own. It
    // stays usable until the gate opens, because the destructor waits for the build first.
    TestSource* raw = src.get();
    auto bmp = fCache.Access(raw, 10, 10, kMax);
    raw->closeGate();
    std::thread builder([&] { bmp->IsBitmapLoaded(nullptr, nullptr, true); });
    ASSERT_TRUE(raw->waitInBuild());
    std::atomic<bool> destroyed { false };
    std::thread opener([&] {
        // Leaves the main thread time to enter the destructor. If that did not wait, destroyed
        // would already be true here.
        QThread::msleep(50);
        EXPECT_FALSE(destroyed.load());
        raw->openGate();
    });
    // Blocks until the held build has ended, which can only happen once the opener has opened the
    // gate.
    src.reset();
    destroyed = true;
    builder.join();
    opener.join();
    // The build ran to its end, but its source was leaving, so its picture was not kept.
    EXPECT_FALSE(bmp->IsBitmapLoaded());
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
}

// ---------------------------------------------------------------------------
// Requests and builds

TEST_F(BitmapCacheTest, NoQueueAndNoForceBuildsNothing)
{
    TestSource src;
    auto b = fCache.Access(&src, 10, 10, kMax);
    // With no queue to build on and no force, the call is a plain question about the present
    // state.
    EXPECT_FALSE(b->IsBitmapLoaded(nullptr, nullptr, false));
    EXPECT_EQ(src.fBuildThreads.load(), 0);
    EXPECT_FALSE(b->IsBitmapLoaded());
}

TEST_F(BitmapCacheTest, ForcedBuildRunsAtOnceAndReportsItsWeight)
{
    TestSource src(QSize(400, 300));
    auto b = fCache.Access(&src, 200, 200, kMax);
    // An item weighs something even before it holds pixels, so the gain from the build is measured
    // against this value and not against zero.
    const qint64 empty = fCache.CacheSizeActual();
    EXPECT_GT(empty, 0);
    ASSERT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_EQ(b->BitmapSize(), QSizeF(200, 150));
    EXPECT_EQ(b->FullBitmapSize(), QSizeF(400, 300));
    // 200 x 150 pixels at 4 bytes each are 120,000 bytes, the least the build must add.
    EXPECT_GE(fCache.CacheSizeActual() - empty, 200 * 150 * 4);
    EXPECT_TRUE(fMain.Ops().contains(QStringLiteral("OnBitmapCacheSizeChanged")));
    // Already built: the answer comes at once, and the count below stays at one.
    EXPECT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, false));
    EXPECT_EQ(src.fBuilds.load(), 1);
    expectWeightsConsistent(fCache);
}

TEST_F(BitmapCacheTest, SizesBeforeTheBuildComeFromTheSource)
{
    TestSource src(QSize(4000, 2000));
    auto b = fCache.Access(&src, 100, 100, kMax);
    // Worked out by ImageSizeForMax without a build: 4000 by 2000 fitted into 100 by 100 gives 100
    // by 50. A view can so lay itself out before the pixels exist.
    EXPECT_EQ(b->BitmapSize(), QSizeF(100, 50));
    EXPECT_EQ(b->FullBitmapSize(), QSizeF(4000, 2000));
    auto full = fCache.Access(&src, 0, 0, kMax);
    EXPECT_EQ(full->BitmapSize(), QSizeF(4000, 2000));
    try {
        b->Bitmap();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitmap not yet loaded !"));
    }
    // Both forms of the picture throw before the build instead of handing out an empty one.
    EXPECT_THROW(b->BitmapSurface(), Exception);
}

TEST_F(BitmapCacheTest, BackgroundBuildTellsControlsOnTheMainThreadAndPlainWaitersOnTheWorker)
{
    auto q = cacheWorkerQueue();
    TestSource src;
    TestControl ctrl;
    PlainNotif plain;
    auto b = fCache.Access(&src, 50, 50, kMax);
    // Hold the worker until both waiters are registered: a fast build
    // would otherwise finish before the second request is made.
    q->SetQueuePaused(true);
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), &ctrl, false));
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), &plain, false));
    q->SetQueuePaused(false);
    // The control's news needs the main thread, so this wait has to let calls to it through; a
    // plain sleep would never see the count rise.
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 1 && plain.fNotified.load() == 1; }));
    EXPECT_TRUE(ctrl.fOnMain.load());
    EXPECT_EQ(ctrl.fLast, b);
    EXPECT_NE(plain.fThread, std::this_thread::get_id());
    // Asking again for a built bitmap registers no new wait, and no second build follows.
    EXPECT_TRUE(b->IsBitmapLoaded(q.get(), &ctrl, false));
    EXPECT_EQ(src.fBuilds.load(), 1);
    fCache.controlDestroyed(&ctrl);
    // Once built, the finished task no longer holds the item in use.
    fCache.memoryCleanUp();
    // Neither the worker's task nor the control holds the item any more; the reference b alone
    // does not keep it in the cache.
    EXPECT_EQ(fCache.ItemCountActual(), 0);
}

TEST_F(BitmapCacheTest, ASecondRequestWhileTheTaskWaitsQueuesNoOtherTask)
{
    auto q = cacheWorkerQueue();
    // Paused, so the first task is surely still waiting when the second request comes.
    q->SetQueuePaused(true);
    TestSource src;
    auto b = fCache.Access(&src, 10, 10, kMax);
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), nullptr, false));
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), nullptr, false));
    EXPECT_TRUE(b.get() && fCache.LruKeys().size() == 1);
    q->SetQueuePaused(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return b->IsBitmapLoaded(); }));
    // Lets the queue run empty; a second task, had there been one, would show in the count of
    // started builds.
    q->waitEnd();
    EXPECT_EQ(src.fBuildThreads.load(), 1);
}

TEST_F(BitmapCacheTest, AFailedBuildWithAReplacementNotifiesAndBuildsItNextTime)
{
    TestSource src;
    src.fFail = true;
    src.fReplaceOnError = true;
    auto q = cacheWorkerQueue();
    TestControl ctrl;
    auto b = fCache.Access(&src, 10, 10, kMax);
    // The first build fails and the source switches to its replacement. The waiter is told
    // although nothing is loaded, so that it asks again; that second request builds the red
    // picture.
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), &ctrl, false));
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 1; }));
    EXPECT_FALSE(b->IsBitmapLoaded());
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), &ctrl, false));
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 2; }));
    ASSERT_TRUE(b->IsBitmapLoaded());
    EXPECT_EQ(b->BitmapSurface().pixelColor(0, 0), QColor(Qt::red));
    fCache.controlDestroyed(&ctrl);
}

TEST_F(BitmapCacheTest, AFailedBuildWithoutReplacementLeavesTheItemEmpty)
{
    TestSource src;
    src.fFail = true;
    auto b = fCache.Access(&src, 10, 10, kMax);
    // The failure ends here as a plain false; no exception reaches the caller of a forced build.
    EXPECT_FALSE(b->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_FALSE(b->IsBitmapLoaded());
    src.fFail = false;
    // The item itself is not spoiled by the failure: once the source can deliver, the same item
    // builds.
    EXPECT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    expectWeightsConsistent(fCache);
}

TEST_F(BitmapCacheTest, ResetDropsThePixelsAndTheirWeight)
{
    TestSource src;
    auto b = fCache.Access(&src, 100, 100, kMax);
    const qint64 empty = fCache.CacheSizeActual();
    ASSERT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    b->Reset();
    EXPECT_FALSE(b->IsBitmapLoaded());
    // Back to the weight of an unbuilt item and not to zero, as the item keeps its place in the
    // cache.
    EXPECT_EQ(fCache.CacheSizeActual(), empty);
    EXPECT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_EQ(src.fBuilds.load(), 2);
}

TEST_F(BitmapCacheTest, ALateResultForAnEvictedItemIsDiscarded)
{
    auto q = cacheWorkerQueue();
    TestSource src;
    auto b = fCache.Access(&src, 64, 64, kMax);
    // Holds the build halfway, so that the source changes after the build has started and before
    // it has a result.
    src.closeGate();
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), nullptr, false));
    ASSERT_TRUE(src.waitInBuild());
    // The source changes while its build runs: the item leaves at once.
    src.CacheInvalidate(nullptr);
    EXPECT_EQ(fCache.ItemCountActual(), 0);
    // The weight goes with the item at once, without waiting for the build.
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
    src.openGate();
    q->waitEnd();
    // The build did produce its picture. It must reach neither the item nor the total, since
    // nobody would ever take that weight off again.
    EXPECT_EQ(src.fBuilds.load(), 1);
    EXPECT_FALSE(b->IsBitmapLoaded());
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
}

// The photo leaves (its order is over) while its build reads its file: the
// build stops as cancelled, quietly; nothing tells of a picture that cannot
// be read.
TEST_F(BitmapCacheTest, APhotoLeavingWhileItsFileIsReadStopsItsBuildQuietly)
{
    LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // A real file is needed, because this photo is read by the product's own code and not by a
    // fake build.
    TImageCodec::SaveToFile(picture, path, 90);
    auto q = cacheWorkerQueue();
    auto photo = std::make_unique<PhotoLeavingDuringItsRead>(QStringLiteral("p"), path);
    auto b = fCache.Access(photo.get(), 64, 64, kMax);
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), nullptr, false));
    ASSERT_TRUE(testsupport::waitFor([&] { return photo->fInBuild.load(); }));
    // The destructor asks the task to stop and waits for it. That ends the loop in checkFile, and
    // the build goes on to the file with the stop already set.
    photo.reset();
    q->waitEnd();
    EXPECT_FALSE(b->IsBitmapLoaded());
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
    // Read after waitEnd, when whatever the build had to log has been written.
    const QString text = log.Text();
    EXPECT_FALSE(text.contains(QStringLiteral("ERROR")) || text.contains(QStringLiteral("FATAL"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("EImgNotSupported"))) << text.toStdString();
}

// A build that fails once its bitmap is no longer wanted (the source changed
// or left, or the view stopped asking for it) ends as cancelled: nothing is
// logged as an error and the source gets no placeholder. A failure nobody
// stopped still reaches the source.
TEST_F(BitmapCacheTest, ABuildFailingOnceItsBitmapIsNoLongerWantedEndsQuietly)
{
    struct Case {
        const char* name;
        // Runs while the build is held at the gate, so each row's stop arrives before the failure
        // does.
        std::function<void(TestSource&, const IOrderBitmapRef&)> stop;
        bool reachesTheSource;
    };
    const Case cases[] = {
        { "the source changed", [](TestSource& src, const IOrderBitmapRef&) { src.CacheInvalidate(nullptr); }, false },
        { "the build was asked to stop",
          [](TestSource&, const IOrderBitmapRef& b) {
              // Does not wait: the build stands at the gate that only this thread opens, so
              // waiting for its end here would never finish.
              dynamic_cast<IOrderBitmapForCache*>(b.get())->loadTaskCancel(ttwm_nowait);
          },
          false },
        { "nobody stopped it", [](TestSource&, const IOrderBitmapRef&) { }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto q = cacheWorkerQueue();
        TestSource src;
        src.fFail = true;
        // Makes the error call visible: fReplacement turns true only if onBitmapLoadError was
        // reached.
        src.fReplaceOnError = true;
        auto b = fCache.Access(&src, 20, 20, kMax);
        src.closeGate();
        EXPECT_FALSE(b->IsBitmapLoaded(q.get(), nullptr, false));
        ASSERT_TRUE(src.waitInBuild());
        c.stop(src, b);
        src.openGate();
        q->waitEnd();
        // True only in the last row. In the others the failure stands for a build that was no
        // longer wanted, and the source does not hear of it.
        EXPECT_EQ(src.fReplacement.load(), c.reachesTheSource);
        const QString text = log.Text();
        EXPECT_FALSE(text.contains(QStringLiteral("ERROR")) || text.contains(QStringLiteral("FATAL"))) << text.toStdString();
        expectWeightsConsistent(fCache);
    }
}

// A picture found broken stays so while a bitmap of it is built again, and
// when that build fails or is stopped; only a bitmap built of it makes it
// sound again. A tap on a photo's tile reads this mark: a build that clears
// it on starting let the tap keep the print of a broken photo.
TEST_F(BitmapCacheTest, APictureFoundBrokenStaysSoUntilABitmapOfItIsBuilt)
{
    struct Case {
        const char* name;
        bool readable;
        bool stopped;
        bool brokenAfter;
    };
    const Case cases[] = {
        { "read again", true, false, false },
        { "failing again", false, false, true },
        { "failing again once no longer wanted", false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = cacheWorkerQueue();
        TestSource src;
        src.fMarkBroken = true;
        src.fFail = true;
        // This first build fails and leaves the source marked broken, the starting point of each
        // row.
        auto first = fCache.Access(&src, 20, 20, kMax);
        EXPECT_FALSE(first->IsBitmapLoaded(q.get(), nullptr, false));
        q->waitEnd();
        ASSERT_TRUE(src.fBroken.load());
        src.fFail = !c.readable;
        // Another size, so this is a new item with its own build; the mark belongs to the source
        // and not to one bitmap.
        auto again = fCache.Access(&src, 40, 40, kMax);
        src.closeGate();
        EXPECT_FALSE(again->IsBitmapLoaded(q.get(), nullptr, false));
        ASSERT_TRUE(src.waitInBuild());
        // Read with the build held halfway: starting a build must not clear the mark.
        EXPECT_TRUE(src.fBroken.load()) << "broken while it is built again";
        if (c.stopped)
            dynamic_cast<IOrderBitmapForCache*>(again.get())->loadTaskCancel(ttwm_nowait);
        src.openGate();
        q->waitEnd();
        // Cleared only in the first row, whose build succeeds. In the stopped row the source is
        // not told of the second failure, so the mark it has simply stays.
        EXPECT_EQ(src.fBroken.load(), c.brokenAfter);
        expectWeightsConsistent(fCache);
    }
}

// An item holds its picture in one of two forms: the surface that the build delivers, and the
// bitmap made from it for painting. Asking for one form converts the other, and the flags in
// DbgInfo show which is held.
TEST_F(BitmapCacheTest, BitmapAskedOnAWorkerIsConvertedOnTheMainThread)
{
    TestSource src(QSize(300, 200));
    auto b = fCache.Access(&src, 30, 20, kMax);
    ASSERT_TRUE(b->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_TRUE(b->IsBitmapSurfaceLoaded());
    auto* item = dynamic_cast<IOrderBitmapForCache*>(b.get());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->DbgInfo().endsWith(QStringLiteral(" [SURF]")));

    std::atomic<bool> done { false };
    TZebbitmap got;
    std::thread worker([&] {
        got = b->Bitmap();
        done = true;
    });
    // The conversion needs this thread, so it has to keep serving calls while it waits; joining
    // the worker straight away would block both threads.
    ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(got.size(), QSize(30, 20));
    // The surface was given up in the conversion, so the pixels are not held twice.
    EXPECT_FALSE(b->IsBitmapSurfaceLoaded());
    const QString info = item->DbgInfo();
    EXPECT_TRUE(info.contains(QStringLiteral(" [BMP]"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral(" [SURF]"))) << info.toStdString();
    // Converts back from the bitmap, at the same size.
    EXPECT_EQ(b->BitmapSurface().size(), QSize(30, 20));
    EXPECT_TRUE(b->IsBitmapSurfaceLoaded());
    expectWeightsConsistent(fCache);
}

// ---------------------------------------------------------------------------
// Control use protocol

TEST_F(BitmapCacheTest, ABitmapNoLongerPaintedHasItsBuildCancelled)
{
    auto q = cacheWorkerQueue();
    // Keeps both builds waiting until the second pass is over, so that there is something to
    // cancel.
    q->SetQueuePaused(true);
    TestSource shown, scrolledAway;
    TestControl ctrl;

    fCache.controlStartUse(&ctrl);
    auto a = fCache.Access(&shown, 10, 10, kMax);
    auto b = fCache.Access(&scrolledAway, 10, 10, kMax);
    EXPECT_FALSE(a->IsBitmapLoaded(q.get(), &ctrl, false));
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), &ctrl, false));
    fCache.controlEndUse(&ctrl, true);

    // Next pass: only the first bitmap is painted.
    fCache.controlStartUse(&ctrl);
    // Access alone is enough to keep the bitmap in use; its build was asked for in the first pass
    // and still waits.
    fCache.Access(&shown, 10, 10, kMax);
    fCache.controlEndUse(&ctrl, true);

    q->SetQueuePaused(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 1; }));
    // Without this wait, the zero below could merely mean that the second build had not started
    // yet.
    q->waitEnd();
    EXPECT_EQ(shown.fBuilds.load(), 1);
    EXPECT_EQ(scrolledAway.fBuildThreads.load(), 0);
    auto* bi = dynamic_cast<IOrderBitmapForCache*>(b.get());
    EXPECT_FALSE(bi->IsUsed());
    fCache.controlDestroyed(&ctrl);
}

TEST_F(BitmapCacheTest, AFlickBuildsTheNewestRequestFirst)
{
    // A view that scrolls faster than its bitmaps are built: each pass shows
    // the next source and the queue builds one bitmap between two passes.
    // The newest request goes first: the source about to leave the view is
    // not built while newer ones wait, and leaves with its build unstarted.
    TThreadTaskQueueWithoutThread q(QCoreApplication::instance(), nullptr, QStringLiteral("GUI Queue"));
    constexpr int kSources = 8;
    constexpr int kShown = 3;
    std::vector<std::unique_ptr<TestSource>> sources;
    for (int i = 0; i < kSources; ++i)
        sources.push_back(std::make_unique<TestSource>());
    TestControl ctrl;
    // Six passes, top 0 to 5. The first shows 0, 1, 2 and builds 2, the newest request; the next
    // shows 1, 2, 3 and builds 3, and so on up to 7. Sources 0 and 1 leave the view before their
    // turn.
    for (int top = 0; top + kShown <= kSources; ++top) {
        fCache.controlStartUse(&ctrl);
        for (int i = top; i < top + kShown; ++i)
            fCache.Access(sources[size_t(i)].get(), 10, 10, kMax)->IsBitmapLoaded(&q, &ctrl, false);
        fCache.controlEndUse(&ctrl, true);
        // This queue has no thread of its own: a task runs only here, on the calling thread, one
        // per call.
        q.onProcessTask();
    }
    // Runs whatever is left. Cancelled builds must not start now, or sources 0 and 1 would be
    // counted.
    while (q.onProcessTask()) { }
    for (int i = 0; i < kSources; ++i)
        EXPECT_EQ(sources[size_t(i)]->fBuilds.load(), i >= kShown - 1 ? 1 : 0) << i;
    fCache.controlDestroyed(&ctrl);
    QCoreApplication::processEvents();
}

TEST_F(BitmapCacheTest, ADestroyedControlLeavesTheWaitingListsAndItsBuildsStop)
{
    auto q = cacheWorkerQueue();
    q->SetQueuePaused(true);
    TestSource src;
    auto ctrl = std::make_unique<TestControl>();
    auto b = fCache.Access(&src, 10, 10, kMax);
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), ctrl.get(), false));
    auto* bi = dynamic_cast<IOrderBitmapForCache*>(b.get());
    EXPECT_TRUE(bi->DbgInfo().contains(QStringLiteral("notif count: 1")));
    // Must come before the control is deleted: the waiting lists know it by its plain address, and
    // a build ending later would call it.
    fCache.controlDestroyed(ctrl.get());
    ctrl.reset();
    EXPECT_TRUE(bi->DbgInfo().contains(QStringLiteral("notif count: 0")));
    q->SetQueuePaused(false);
    q->waitEnd();
    // Nobody else waited for this bitmap, so its build was dropped before it started.
    EXPECT_EQ(src.fBuildThreads.load(), 0);
    EXPECT_FALSE(bi->IsUsed());
}

TEST_F(BitmapCacheTest, ProtocolErrors)
{
    TestControl c1, c2;
    fCache.controlStartUse(&c1);
    try {
        // Only one control at a time may be in a paint pass, as accesses are credited to whichever
        // control is open.
        fCache.controlStartUse(&c2);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TOrderBitmapCache.controlStartUse: in use"));
    }
    try {
        fCache.controlEndUse(&c2, true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TOrderBitmapCache.controlEndUse")));
    }
    // The two refused calls left the pass of the first control open, so it can still be ended
    // properly.
    fCache.controlEndUse(&c1, true);

    TestSource src;
    auto b = fCache.Access(&src, 10, 10, kMax);
    auto* bi = dynamic_cast<IOrderBitmapForCache*>(b.get());
    try {
        // The count of using controls is already zero, and going below it must be refused.
        bi->ctrlUseDec();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TOrderBitmapCacheItem.ctrlUseDec: invalid call"));
    }

    // Filled on the worker and read after the join, so it needs no lock. A gtest comparison on
    // this thread then reports a missing exception as an empty text.
    std::string refused;
    std::thread worker([&] {
        try {
            fCache.controlStartUse(&c1);
        } catch (const Exception& e) {
            refused = e.Message().toStdString();
        }
    });
    worker.join();
    EXPECT_EQ(refused, "Call to this function is forbidden for current thread, allowed only for main thread");
    fCache.controlDestroyed(&c1);
    fCache.controlDestroyed(&c2);
}

// Only accesses made on the main thread belong to the control being painted. A worker's access in
// the same moment must not mark its bitmap as shown, or it would be held for a control that never
// paints it.
TEST_F(BitmapCacheTest, AccessOnAWorkerDuringAPaintPassIsNotTheControls)
{
    TestSource painted, other;
    TestControl ctrl;
    fCache.controlStartUse(&ctrl);
    fCache.Access(&painted, 10, 10, kMax);
    IOrderBitmapRef fromWorker;
    std::thread worker([&] { fromWorker = fCache.Access(&other, 10, 10, kMax); });
    // Joined before the pass ends, so the worker's access surely fell inside it.
    worker.join();
    fCache.controlEndUse(&ctrl, true);
    EXPECT_FALSE(dynamic_cast<IOrderBitmapForCache*>(fromWorker.get())->IsUsed());
    fCache.controlDestroyed(&ctrl);
}

// ---------------------------------------------------------------------------
// Random operations: the total always equals the sum of the items' weights.

TEST_F(BitmapCacheTest, WeightsStayConsistentOverManyRandomOperations)
{
    auto q = cacheWorkerQueue();
    // A low limit against thousands of possible keys, so that evictions go on all through the run.
    fCache.SetItemCountMax(12);
    // A fixed seed repeats the same sequence of operations on each run; only the worker's timing
    // varies.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    std::vector<std::unique_ptr<TestSource>> srcs;
    for (int i = 0; i < 6; ++i)
        srcs.push_back(std::make_unique<TestSource>(QSize(8 + i * 3, 6 + i * 2)));
    std::vector<IOrderBitmapRef> held;
    std::vector<TOrderBitmapPin> pins;
    TestControl ctrl;
    bool painting = false;

    constexpr int kOps = 100000;
    for (int op = 0; op < kOps; ++op) {
        switch (pick(14)) {
        case 0:
        case 1:
        case 2: {
            auto b = fCache.Access(srcs[pick(int(srcs.size()))].get(), 1 + pick(12), 1 + pick(12),
                                   TOrderBitmapMode(pick(5)));
            // At most 16 references are held, and a new one then replaces a random one. Many of
            // them point to items evicted meanwhile, which the other operations must cope with.
            if (held.size() < 16)
                held.push_back(b);
            else
                held[pick(16)] = b;
            break;
        }
        case 3:
            if (!held.empty())
                held[pick(int(held.size()))]->IsBitmapLoaded(nullptr, nullptr, true);
            break;
        case 4:
            if (!held.empty())
                held[pick(int(held.size()))]->IsBitmapLoaded(q.get(), pick(2) ? &ctrl : nullptr, false);
            break;
        case 5:
            if (!held.empty()) {
                // The chosen item may have been evicted, in which case Reset throws ECancel; that
                // is expected here.
                try {
                    held[pick(int(held.size()))]->Reset();
                } catch (const ECancel&) {
                }
            }
            break;
        case 6:
            // Keeps at most four pins: beyond that, a random one is released.
            if (!held.empty() && pins.size() < 4)
                pins.emplace_back(held[pick(int(held.size()))]);
            else if (!pins.empty())
                pins.erase(pins.begin() + pick(int(pins.size())));
            break;
        case 7:
            // The bitmap to keep may well belong to another source or be evicted already; with
            // nothing held, none is kept.
            srcs[pick(int(srcs.size()))]->CacheInvalidate(held.empty() ? nullptr : held[pick(int(held.size()))]);
            break;
        case 8:
            // One chance in 20 within one case of 14, so about once in 280 operations. The old
            // source is destroyed by the assignment, perhaps with builds under way.
            if (pick(20) == 0) {
                const int i = pick(int(srcs.size()));
                srcs[i] = std::make_unique<TestSource>(QSize(5 + pick(20), 5 + pick(20)));
            }
            break;
        case 9:
            if (pick(50) == 0)
                fCache.memoryCleanUp();
            break;
        case 10:
            // Starts and ends must alternate, since a start inside an open pass throws. About one
            // end in four passes false.
            if (!painting)
                fCache.controlStartUse(&ctrl);
            else
                fCache.controlEndUse(&ctrl, pick(4) != 0);
            painting = !painting;
            break;
        case 11:
            if (!held.empty()) {
                auto& b = held[pick(int(held.size()))];
                try {
                    if (b->IsBitmapLoaded())
                        pick(2) ? (void)b->Bitmap() : (void)b->BitmapSurface();
                } catch (const Exception&) {
                    // Reset or evicted meanwhile by the worker's build.
                }
            }
            break;
        case 12:
            if (!held.empty())
                held.erase(held.begin() + pick(int(held.size())));
            break;
        case 13:
            QCoreApplication::processEvents();
            break;
        }
        // Twenty checks over the run, the first after operation 0. The worker is emptied before
        // each, as a build ending between the readings would upset them.
        if (op % 5000 == 0) {
            SCOPED_TRACE(op);
            q->waitEnd();
            expectWeightsConsistent(fCache);
        }
    }
    // The run may stop in the middle of a paint pass, which has to be closed before the control is
    // reported destroyed.
    if (painting)
        fCache.controlEndUse(&ctrl, true);
    q->waitEnd();
    QCoreApplication::processEvents();
    expectWeightsConsistent(fCache);
    fCache.controlDestroyed(&ctrl);
    // Pins go before the clean-up, because pinned items would survive it. The held references are
    // dropped only afterwards, as they do not keep an item in the cache.
    pins.clear();
    fCache.memoryCleanUp();
    held.clear();
    q.reset();
    EXPECT_EQ(fCache.ItemCountActual(), 0);
    EXPECT_EQ(fCache.CacheSizeActual(), 0);
}

// ---------------------------------------------------------------------------
// A picture made of other cached pictures (a page preview over its frames).

namespace {

// A page: its preview draws its frames' bitmaps on the main thread; frames
// not built yet are asked on the worker's own queue and left out.
class TestPageSource : public TestSource {
public:
    TestPageSource(TOrderBitmapCache& cache, std::vector<TestSource*> frames)
        : TestSource(QSize(200, 100), QStringLiteral("page")), fCache(cache), fFrames(std::move(frames))
    {
    }
    // Detaches here as well: a running page build uses the two members of this class, which are
    // gone by the time the base destructor detaches.
    ~TestPageSource() override { ImageCacheDetach(); }

    void onAsyncBitmapBuild(IMainFrame*, int w, int h, TOrderBitmapMode, QImage& surface) override
    {
        fPageBuilds.fetch_add(1);
        // Taken on the worker, before the drawing moves to the main thread, so that the frames are
        // asked on the queue that is building this page.
        TThreadTaskQueueBase* queue = TThreadTaskQueueWithoutThread::Current();
        QImage img(w, h, QImage::Format_ARGB32);
        int drawn = 0;
        // Returns only when the main thread has run the drawing, so the lambda may use these
        // locals by reference. The main thread must be taking calls meanwhile, or the worker stays
        // blocked here.
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
            img.fill(Qt::white);
            QPainter p(&img);
            for (size_t i = 0; i < fFrames.size(); ++i) {
                auto bmp = fCache.Access(fFrames[i], 20, 20, kMax);
                // No waiter is given: a missing frame is queued and left out of this picture.
                if (bmp->IsBitmapLoaded(queue, nullptr, false)) {
                    // Frame 0 covers x from 10 to 30 and frame 1 from 40 to 60, both from y 10 to
                    // 30; the pixel checks rely on these places.
                    p.drawImage(QPointF(10 + 30 * double(i), 10), bmp->Bitmap());
                    ++drawn;
                }
            }
        });
        fFramesDrawn.store(drawn);
        surface = img;
    }

    std::atomic<int> fPageBuilds { 0 };
    // Starts at -1, so that "no page built yet" differs from a page drawn without frames.
    std::atomic<int> fFramesDrawn { -1 };

private:
    TOrderBitmapCache& fCache;
    std::vector<TestSource*> fFrames;
};

} // namespace

TEST_F(BitmapCacheTest, APageBuiltBeforeItsFramesIsBuiltAgainAfterThem)
{
    auto q = cacheWorkerQueue();
    TestSource f1(QSize(20, 20)), f2(QSize(20, 20));
    TestPageSource page(fCache, { &f1, &f2 });
    TestControl ctrl;
    auto bmp = fCache.Access(&page, 200, 100, kMax);
    EXPECT_FALSE(bmp->IsBitmapLoaded(q.get(), &ctrl, false));
    // A single notification for two page builds: the incomplete picture is not announced.
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 1; }));
    // The first picture lacked both frames: it was thrown away, the frames
    // were built as high-priority tasks, and the page was drawn again.
    EXPECT_EQ(page.fPageBuilds.load(), 2);
    // From the second build, which overwrote the count of the first.
    EXPECT_EQ(page.fFramesDrawn.load(), 2);
    EXPECT_EQ(f1.fBuilds.load(), 1);
    EXPECT_EQ(f2.fBuilds.load(), 1);
    const QImage shown = bmp->BitmapSurface();
    // Points 15,15 and 45,15 lie inside the two frames, while 100,80 is bare page.
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(45, 15), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(100, 80), QColor(Qt::white));
    fCache.controlDestroyed(&ctrl);
    q->waitEnd();
    expectWeightsConsistent(fCache);
}

namespace {

// A control whose own class tells, while it is destroyed, that it goes only
// once a build it asked for has ended: its destructor waits for the worker,
// serving the worker's calls to the main thread as every wait of the main
// thread does. A notification reaching it meanwhile would reach a half
// destroyed control.
class WaitingOnCloseControl : public TestControl {
public:
    WaitingOnCloseControl(TOrderBitmapCache& cache, TestSource& src, TThreadTaskQueue& q)
        : fCache(cache), fSrc(src), fQueue(q)
    {
    }
    // While this body runs the object is still of this class, so a notification arriving now would
    // reach the override below and be counted.
    ~WaitingOnCloseControl() override
    {
        fClosing = true;
        // The build has been held until now, so it ends during the destructor and not before.
        fSrc.openGate();
        const QDeadlineTimer deadline(20000);
        while (fQueue.Busy() && !deadline.hasExpired()) {
            // The worker may need the main thread to finish; without serving its calls, this loop
            // would run until the deadline.
            TThreadTaskQueueWithoutThread::ProcessPendingMainThreadCalls();
            QThread::msleep(1);
        }
        fWorkerEnded = !fQueue.Busy();
        // Comes last on purpose: the build ends while the control is still registered as a waiter,
        // the hardest moment for the cache.
        fCache.controlDestroyed(this);
    }
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override
    {
        if (fClosing)
            ++fToldWhileClosing;
        TestControl::OnOrderBitmapLoaded(bmp);
    }

    // Static, as the test reads both results after the control is gone.
    static inline std::atomic<int> fToldWhileClosing { 0 };
    static inline std::atomic<bool> fWorkerEnded { false };

private:
    TOrderBitmapCache& fCache;
    TestSource& fSrc;
    TThreadTaskQueue& fQueue;
    bool fClosing = false;
};

} // namespace

// A build ends while the control that asked for it is being destroyed and
// waits for it: the news reaches neither the half destroyed control nor,
// later, the destroyed one.
TEST_F(BitmapCacheTest, ABuildEndingWhileItsControlIsDestroyedNeverReachesIt)
{
    auto q = cacheWorkerQueue();
    TestSource src;
    src.closeGate();
    // Static values last from one run of the test to the next, so they are reset here.
    WaitingOnCloseControl::fToldWhileClosing = 0;
    WaitingOnCloseControl::fWorkerEnded = false;
    auto ctrl = std::make_unique<WaitingOnCloseControl>(fCache, src, *q);
    auto b = fCache.Access(&src, 10, 10, kMax);
    EXPECT_FALSE(b->IsBitmapLoaded(q.get(), ctrl.get(), false));
    ASSERT_TRUE(src.waitInBuild());

    ctrl.reset();
    // Shows that the build did end inside the destructor and not that the deadline ran out;
    // otherwise the zero below would prove nothing.
    EXPECT_TRUE(WaitingOnCloseControl::fWorkerEnded.load());
    EXPECT_EQ(WaitingOnCloseControl::fToldWhileClosing.load(), 0) << "told while its destructor ran";
    // What was queued for it finds it gone (AddressSanitizer catches a call
    // that reaches it).
    QCoreApplication::processEvents();
    // Only the news was dropped: the picture itself was built and kept for whoever asks next.
    EXPECT_TRUE(b->IsBitmapLoaded());
}
