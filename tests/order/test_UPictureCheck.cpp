// The check of the order's pictures: a picture is read whole at a
// thumbnail's size through the bitmap cache (the thumbnail stays there only
// while something uses it), a
// cut one is marked broken, a file changed since it was read is read again
// only when the caller asks for a look at the files, and a picture that
// leaves before its read is never touched.
#include "LogCapture.h"
#include "OrderFakes.h"
#include "UImageCodec.h"
#include "UOrderBitmapCache.h"
#include "UOrderImageFile.h"
#include "UPictureCheck.h"
#include "UThreadCancel.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orderfakes;

namespace {

// A main frame with a real bitmap cache.
class CheckMainFrame : public OrderMainFrame {
public:
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return cache.Access(src, w, h, mode);
    }
    TOrderBitmapCache cache { this };
};

// A camera-like picture: noise, so that its data runs through the whole
// file and a cut one loses picture, not padding.
QString writePhoto(const QTemporaryDir& dir, const QString& name, int seed, bool progressive = false)
{
    QImage img(900, 600, QImage::Format_RGB32);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < img.height(); ++y)
        for (int c = 0; c < img.width(); ++c) {
            x = x * 1664525u + 1013904223u;
            img.setPixel(c, y, qRgb(int(x >> 24), int((x >> 16) & 0xff), (c + y) & 0xff));
        }
    const QString path = dir.filePath(name);
    if (progressive) {
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(true);
        if (!writer.write(img))
            return QString();
    } else
        TImageCodec::SaveToFile(img, path, 90);
    return path;
}

bool cutInHalfOnDisk(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2);
}

constexpr QSize kBox { TPictureCheck::ReadSideDefault, TPictureCheck::ReadSideDefault };

// count camera-like photos IMG_0.. in the order, those numbered in cut cut
// in half on disk before.
void orderPhotosAdd(const QTemporaryDir& dir, TPrintOrder& order, int count, const std::vector<int>& cut,
                    std::vector<TOrderImageFile*>& photos, bool everyOtherProgressive = false)
{
    for (int i = 0; i < count; ++i) {
        const QString path = writePhoto(dir, QStringLiteral("IMG_%1.jpg").arg(i), i, everyOtherProgressive && i % 2 == 1);
        ASSERT_FALSE(path.isEmpty());
        if (std::find(cut.begin(), cut.end(), i) != cut.end())
            ASSERT_TRUE(cutInHalfOnDisk(path));
        auto* img = new TOrderImageFile(QStringLiteral("usb\\IMG_%1").arg(i), path);
        ASSERT_EQ(order.GlobalImageUsedAdd(img), img);
        photos.push_back(img);
    }
}

// Photos in a real order whose main frame has a real bitmap cache.
struct CheckedOrder {
    QTemporaryDir dir;
    OrderEnv env;
    CheckMainFrame main;
    TPrintOrder order { &main };
    std::vector<TOrderImageFile*> photos;
    CheckedOrder() { main.order = &order; }
    ~CheckedOrder() { main.order = nullptr; }
};

// The checks of these tests are urgent (their workers in the normal
// scheduling class) unless the idle class or the giving way to another
// decode is what they show: a worker in the idle class waits for a core as
// long as the machine has other work, a minute and more beside a busy test.

// Starts the check and waits until it tells it is done.
bool checkRunsToItsEnd(TPictureCheck& check, bool fileNow = false, int timeoutMs = 60000)
{
    bool done = false;
    check.Start(fileNow);
    check.WhenDone([&] { done = true; });
    return testsupport::waitFor([&] { return done; }, timeoutMs);
}

} // namespace

TEST(PictureCheck, ReadsAPictureWholeOnceAndAgainWhenItsFileChanged)
{
    QTemporaryDir dir;
    CheckMainFrame main;
    struct Case {
        const char* name;
        bool cutBefore;    // cut before the first read
        bool cutAfter;     // cut on disk after it
        bool fileNow;      // the second read looks at the file
        bool soundAtFirst; // answer of the first read
        bool soundAtSecond;
    };
    const Case cases[] = {
        { "sound file, read once", false, false, true, true, true },
        { "cut file is broken", true, false, true, false, false },
        { "cut after its read, no look at the file: known sound", false, true, false, true, true },
        { "cut after its read, a look at the file: broken", false, true, true, true, false },
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePhoto(dir, QStringLiteral("p%1.jpg").arg(++seed), seed);
        if (c.cutBefore)
            ASSERT_TRUE(cutInHalfOnDisk(path));
        TOrderImageFile img(QStringLiteral("usb\\p"), path);
        EXPECT_FALSE(img.IsReadWhole(false)) << "nothing read before";
        EXPECT_EQ(TPictureCheck::ReadWhole(&main, &img, kBox, TOrderBitmapMode::obm_sizeMax, true), c.soundAtFirst);
        EXPECT_EQ(img.IsImageValid(), c.soundAtFirst);
        if (c.soundAtFirst) {
            EXPECT_TRUE(img.IsReadWhole(true));
            // No list draws that thumbnail: its pixels went.
            EXPECT_FALSE(main.cache.Access(&img, kBox.width(), kBox.height(), TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded());
        }
        if (c.cutAfter) {
            ASSERT_TRUE(cutInHalfOnDisk(path));
            EXPECT_FALSE(img.IsReadWhole(true)) << "the file changed since";
            EXPECT_TRUE(img.IsReadWhole(false));
        }
        EXPECT_EQ(TPictureCheck::ReadWhole(&main, &img, kBox, TOrderBitmapMode::obm_sizeMax, c.fileNow), c.soundAtSecond);
        EXPECT_EQ(img.IsImageValid(), c.soundAtSecond);
    }
}

// A thumbnail the check makes stays in the cache only while a list uses it
// (here a pin, as a list's paint pass holds its tiles'): else the reads of a
// whole order would fill the cache with pixels nobody draws.
TEST(PictureCheck, KeepsTheThumbnailItReadOnlyWhileItIsUsed)
{
    QTemporaryDir dir;
    CheckMainFrame main;
    for (const bool used : { false, true }) {
        SCOPED_TRACE(used ? "used by a list" : "used by none");
        const QString path = writePhoto(dir, QStringLiteral("k%1.jpg").arg(int(used)), 40 + int(used));
        TOrderImageFile img(QStringLiteral("usb\\k"), path);
        TOrderBitmapPin pin;
        if (used)
            pin = TOrderBitmapPin(main.cache.Access(&img, kBox.width(), kBox.height(), TOrderBitmapMode::obm_sizeMax));
        ASSERT_TRUE(TPictureCheck::ReadWhole(&main, &img, kBox, TOrderBitmapMode::obm_sizeMax, false));
        EXPECT_TRUE(img.IsReadWhole(false));
        IOrderBitmapRef bmp = main.cache.Access(&img, kBox.width(), kBox.height(), TOrderBitmapMode::obm_sizeMax);
        EXPECT_EQ(bmp->IsBitmapLoaded(), used);
    }
}

TEST(PictureCheck, FindsEveryBrokenPictureOfTheOrderOnItsWorkers)
{
    CheckedOrder o;
    std::vector<TOrderImageFile*>& photos = o.photos;
    ASSERT_NO_FATAL_FAILURE(orderPhotosAdd(o.dir, o.order, 8, { 2, 5 }, photos));
    TPictureCheck check(nullptr, &o.main, 3);
    check.SetUrgent(true);
    bool done = false;
    check.Start();
    EXPECT_TRUE(check.Busy());
    check.WhenDone([&] { done = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return done; }, 60000));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const bool cut = i == 2 || i == 5;
        EXPECT_EQ(photos[size_t(i)]->IsImageValid(), !cut);
        EXPECT_EQ(photos[size_t(i)]->IsReadWhole(true), !cut);
    }

    // A photo cut on disk since: a start that only reads what was never
    // read leaves it; the cart's look at every file finds it.
    ASSERT_TRUE(cutInHalfOnDisk(photos[7]->ImagePath()));
    check.Start(false);
    EXPECT_FALSE(check.Busy());
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    EXPECT_FALSE(photos[7]->IsImageValid());
    EXPECT_TRUE(photos[0]->IsImageValid());
    check.Stop();
}

TEST(PictureCheck, APictureGoneBeforeItsReadIsNotTouchedAndOneBeingReadWaits)
{
    QTemporaryDir dir;
    const QString path = writePhoto(dir, QStringLiteral("a.jpg"), 1);

    // Announced, then gone before the reader's turn.
    auto* gone = new TOrderImageFile(QStringLiteral("usb\\a"), path);
    TImageSource::HoldAnnounce(gone);
    TImageSource* const address = gone;
    delete gone;
    EXPECT_FALSE(TImageSource::HoldBegin(address));

    // Held by a reader: its destruction waits until the reader lets go.
    auto* held = new TOrderImageFile(QStringLiteral("usb\\a"), path);
    TImageSource::HoldAnnounce(held);
    ASSERT_TRUE(TImageSource::HoldBegin(held));
    std::atomic<bool> destroyed { false };
    std::thread owner([&] {
        delete held;
        destroyed = true;
    });
    EXPECT_FALSE(destroyed.load());
    TImageSource::HoldEnd(held);
    owner.join();
    EXPECT_TRUE(destroyed.load());
}

namespace {

// A picture whose small bitmaps come from its embedded thumbnail, reading
// none of its data, as a camera's file's do.
class PhotoWithThumbnail : public TestImage {
public:
    using TestImage::TestImage;
    ~PhotoWithThumbnail() override { ImageCacheDetach(); }
    void LoadBitmap(QImage& bmp, int w, int h, TOrderBitmapMode) override
    {
        bmp = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
        if (std::max(w, h) >= 200) {
            knownAtRead = whole.load();
            whole = true;
            changed = false;
            ++wholeReads;
        } else
            ++thumbnails;
    }
    bool IsReadWhole(bool fileNow) override { return whole && !(fileNow && changed); }
    void ReadWholeForget() override { whole = false; }
    std::atomic<bool> whole { false };
    // Taken as read whole when its data was read last.
    std::atomic<bool> knownAtRead { false };
    // Its file changed since it was read whole.
    std::atomic<bool> changed { false };
    std::atomic<int> thumbnails { 0 };
    std::atomic<int> wholeReads { 0 };
};

} // namespace

// A list's box small enough for the embedded thumbnail to stand in makes
// its bitmap from it: the picture is then read at the default box, so that
// what the check calls read is always the picture's data. The list's
// thumbnail stays for its cell; the default box's, which no list draws,
// does not.
TEST(PictureCheck, AnEmbeddedThumbnailNeverStandsInForTheRead)
{
    CheckMainFrame main;
    struct Case {
        const char* name;
        QSize box;
        int thumbnails;   // bitmaps made from the embedded thumbnail
        int wholeReads;   // reads of the picture's data
    };
    const Case cases[] = {
        { "a list's small box: thumbnail, then the default box", QSize(150, 100), 1, 1 },
        { "a list's large box: read whole at once", QSize(330, 220), 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoWithThumbnail img(QStringLiteral("cam"), QSizeF(900, 600));
        EXPECT_TRUE(TPictureCheck::ReadWhole(&main, &img, c.box, TOrderBitmapMode::obm_sizeMax, false));
        EXPECT_TRUE(img.IsReadWhole(false));
        EXPECT_EQ(img.thumbnails.load(), c.thumbnails);
        EXPECT_TRUE(main.cache.Access(&img, c.box.width(), c.box.height(), TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded());
        EXPECT_EQ(img.wholeReads.load(), c.wholeReads);
        EXPECT_FALSE(main.cache.Access(&img, kBox.width(), kBox.height(), TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded());
    }
}

// A picture read whole whose file changed since (cut on disk after it was
// in the order) is read again from its data when the file is looked at,
// even at a box its embedded thumbnail (still whole at the file's start)
// could serve.
TEST(PictureCheck, AFileChangedSinceItsReadIsReadAgainFromItsData)
{
    CheckMainFrame main;
    PhotoWithThumbnail img(QStringLiteral("cam"), QSizeF(900, 600));
    const QSize cell(150, 100);
    ASSERT_TRUE(TPictureCheck::ReadWhole(&main, &img, cell, TOrderBitmapMode::obm_sizeMax, false));
    ASSERT_EQ(img.wholeReads.load(), 1);
    img.changed = true;
    EXPECT_FALSE(img.IsReadWhole(true));
    EXPECT_TRUE(TPictureCheck::ReadWhole(&main, &img, cell, TOrderBitmapMode::obm_sizeMax, true));
    EXPECT_EQ(img.wholeReads.load(), 2) << "the changed file's data read again";
    EXPECT_FALSE(img.knownAtRead) << "not known while it is read again (a wait counts it among the photos left)";
    EXPECT_TRUE(img.IsReadWhole(true));
}

// The check reads each picture at the box the list draws it at: the
// thumbnail the list asks for later is in the cache, made by that read; a
// cut picture is found broken whatever box the list asks.
TEST(PictureCheck, ItsReadIsTheThumbnailTheListDrawsLater)
{
    CheckedOrder o;
    std::vector<TOrderImageFile*>& photos = o.photos;
    CheckMainFrame& main = o.main;
    ASSERT_NO_FATAL_FAILURE(orderPhotosAdd(o.dir, o.order, 4, { 3 }, photos));
    // The list's boxes: a 330 x 220 cell, and a small one for the second
    // picture (which has no embedded thumbnail: its decode reads it whole).
    std::vector<TOrderImageBase*> asked;
    TPictureCheck check(nullptr, &main, 2);
    check.SetUrgent(true);
    check.SetReadBoxOf([&](TOrderImageBase* img) -> TPictureCheck::TReadBox {
        asked.push_back(img);
        if (img == photos[1])
            return { QSize(150, 100), TOrderBitmapMode::obm_sizeMax };
        return { QSize(330, 220), TOrderBitmapMode::obm_sizeMax };
    });
    ASSERT_TRUE(checkRunsToItsEnd(check));
    EXPECT_EQ(asked.size(), photos.size()) << "asked once per picture, when its read is queued";
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(i);
        const bool cut = i == 3;
        EXPECT_EQ(photos[i]->IsImageValid(), !cut);
        EXPECT_EQ(photos[i]->IsReadWhole(true), !cut);
        if (cut)
            continue;
        const QSize box = i == 1 ? QSize(150, 100) : QSize(330, 220);
        EXPECT_TRUE(main.cache.Access(photos[i], box.width(), box.height(), TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded())
            << "the read made that thumbnail";
    }
    EXPECT_FALSE(main.cache.Access(photos[0], kBox.width(), kBox.height(), TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded())
        << "and no other";
    check.Stop();
}

namespace {

// The cancel source a list's worker installs, here held on purpose: once the
// list's decode in several scans is counted (the check has not started
// yet, so it is the only one), each of its reads waits until release() is
// called, so that the decode surely runs while the check reads.
class HeldDecode : public ICancelSource {
public:
    bool IsCancelRequested() const override
    {
        if (!TImageCodec::ScansDecodeRunning())
            return false;
        std::unique_lock lk(fSync);
        if (!fHeld) {
            fHeld = true;
            fChanged.notify_all();
        }
        fChanged.wait(lk, [this] { return fReleased; });
        return false;
    }
    // Waits until the decode is counted and held.
    void waitHeld()
    {
        std::unique_lock lk(fSync);
        fChanged.wait(lk, [this] { return fHeld; });
    }
    void release()
    {
        std::lock_guard lk(fSync);
        fReleased = true;
        fChanged.notify_all();
    }

private:
    mutable std::mutex fSync;
    mutable std::condition_variable fChanged;
    mutable bool fHeld = false;
    bool fReleased = false;
};

} // namespace

// A picture in several scans that the check meets while another one is
// decoded (a list drawing its thumbnail) is put aside and read once that
// decode ended: every picture is known all the same, the cut ones among them.
TEST(PictureCheck, PicturesInSeveralScansPutOffAreReadAfterTheOthers)
{
    LogCapture log;
    CheckedOrder o;
    std::vector<TOrderImageFile*>& photos = o.photos;
    ASSERT_NO_FATAL_FAILURE(orderPhotosAdd(o.dir, o.order, 8, { 4, 5 }, photos, true));
    const QString listPhoto = o.dir.filePath(QStringLiteral("list.jpg"));
    ASSERT_EQ(writePhoto(o.dir, QStringLiteral("list.jpg"), 99, true), listPhoto);
    // Larger than one read of the decoder's: the decode reads the file again
    // after it was counted.
    ASSERT_GT(QFileInfo(listPhoto).size(), 256 * 1024);
    // A list's worker decodes a progressive picture at half its size (not an
    // eighth, which needs no store of its coefficients): that decode is held
    // from its first read after it was counted until the check put a read
    // off, so that the two surely meet.
    HeldDecode held;
    std::thread list([&] {
        const ThreadCancel::Scope scope(&held);
        TImageCodec::LoadFromFile(listPhoto, 400, 300);
    });
    held.waitHeld();
    TPictureCheck check(nullptr, &o.main, 3);
    const QString putOff = QStringLiteral("put off while another picture in several scans is decoded");
    bool done = false;
    check.Start();
    check.WhenDone([&] { done = true; });
    const bool met = testsupport::waitFor([&] { return log.Text().contains(putOff); }, 60000);
    held.release();
    list.join();
    ASSERT_TRUE(met) << "no read met the list's decode";
    ASSERT_TRUE(testsupport::waitFor([&] { return done; }, 120000));
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(i);
        const bool cut = i == 4 || i == 5;
        EXPECT_EQ(photos[i]->IsImageValid(), !cut);
        EXPECT_EQ(photos[i]->IsReadWhole(true), !cut);
    }
    EXPECT_TRUE(check.AllKnown(true));
    check.Stop();
}

namespace {

// A picture whose read waits until every worker of the check holds one (so
// that each worker is met) and the test lets them go on, then notes the
// scheduling class of the worker reading it.
class ClassProbe : public TestImage {
public:
    struct Gate {
        std::mutex sync;
        std::condition_variable changed;
        int arrived = 0;
        bool open = false;
        std::vector<int> classes;
        std::vector<int> nices;
    };
    ClassProbe(const QString& id, Gate& gate)
        : TestImage(id, QSizeF(900, 600))
        , fGate(gate)
    {
    }
    ~ClassProbe() override { ImageCacheDetach(); }
    void LoadBitmap(QImage& bmp, int w, int h, TOrderBitmapMode) override
    {
        std::unique_lock lk(fGate.sync);
        ++fGate.arrived;
        fGate.changed.notify_all();
        fGate.changed.wait(lk, [this] { return fGate.open; });
        fGate.classes.push_back(::sched_getscheduler(0));
        errno = 0;
        fGate.nices.push_back(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))));
        bmp = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
        whole = true;
    }
    bool IsReadWhole(bool) override { return whole; }
    std::atomic<bool> whole { false };

private:
    Gate& fGate;
};

} // namespace

// While the customer waits for the check, each of its workers runs in the
// normal scheduling class at the process's weight, also one that is in the
// idle class in the middle of a read. The workers reach their reads urgent
// (in the idle class they could wait for a core as long as the machine has
// other work) and are put in the idle class there.
TEST(PictureCheck, ItsWorkersRunAtTheNormalPriorityWhileTheCustomerWaits)
{
    OrderEnv env;
    CheckMainFrame main;
    TPrintOrder order { &main };
    main.order = &order;
    constexpr int kWorkers = 3;
    ClassProbe::Gate gate;
    for (int i = 0; i < kWorkers; ++i) {
        auto* img = new ClassProbe(QStringLiteral("probe%1").arg(i), gate);
        ASSERT_EQ(order.GlobalImageUsedAdd(img), img);
    }
    {
        TPictureCheck check(nullptr, &main, kWorkers);
        check.SetUrgent(true);
        bool done = false;
        check.Start();
        check.WhenDone([&] { done = true; });
        {
            std::unique_lock lk(gate.sync);
            ASSERT_TRUE(gate.changed.wait_for(lk, std::chrono::minutes(1), [&] { return gate.arrived == kWorkers; }));
        }
        check.SetUrgent(false);
        check.SetUrgent(true);
        {
            std::lock_guard lk(gate.sync);
            gate.open = true;
            gate.changed.notify_all();
        }
        ASSERT_TRUE(testsupport::waitFor([&] { return done; }, 60000));
        std::lock_guard lk(gate.sync);
        EXPECT_EQ(gate.classes, std::vector<int>(kWorkers, SCHED_OTHER));
        // At the process's own weight, never above the window's (also
        // where the process could raise it, as a store's kiosk running
        // privileged could).
        errno = 0;
        EXPECT_EQ(gate.nices, std::vector<int>(kWorkers, ::getpriority(PRIO_PROCESS, 0)));
        check.SetUrgent(false);
        check.Stop();
    }
    main.order = nullptr;
}

// A file that cannot be read (its medium out, its folder gone) is not a
// broken picture: it is marked away, and read again once it is back; a
// picture found broken is read again when its file changed since (a sound
// file put in its place), never marked for good.
TEST(PictureCheck, AFileAwayIsNotBrokenAndAMarkLastsOnlyWhileItsFileIsTheSame)
{
    CheckedOrder o;
    std::vector<TOrderImageFile*>& photos = o.photos;
    ASSERT_NO_FATAL_FAILURE(orderPhotosAdd(o.dir, o.order, 4, { 3 }, photos));
    const QString pulled = o.dir.filePath(QStringLiteral("pulled"));
    ASSERT_TRUE(QDir().mkpath(pulled));
    // Photos 0 and 1 go with their medium before any read.
    for (int i : { 0, 1 })
        ASSERT_TRUE(QFile::rename(photos[size_t(i)]->ImagePath(), pulled + QStringLiteral("/IMG_%1.jpg").arg(i)));
    TPictureCheck check(nullptr, &o.main, 2);
    check.SetUrgent(true);
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    struct Expect {
        TPictureState state;
        bool valid;
    };
    const Expect first[] = { { TPictureState::Away, true },
                             { TPictureState::Away, true },
                             { TPictureState::Sound, true },
                             { TPictureState::Broken, false } };
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TPictureCheck::StateOf(photos[i], true), first[i].state);
        EXPECT_EQ(photos[i]->IsImageValid(), first[i].valid);
    }
    EXPECT_FALSE(check.AllKnown(true)) << "a picture away is not known";

    // The medium is back, and a sound photo stands in place of the cut one:
    // the next look reads all three again and finds them sound.
    for (int i : { 0, 1 })
        ASSERT_TRUE(QFile::rename(pulled + QStringLiteral("/IMG_%1.jpg").arg(i), photos[size_t(i)]->ImagePath()));
    ASSERT_TRUE(QFile::remove(photos[3]->ImagePath()));
    ASSERT_EQ(writePhoto(o.dir, QStringLiteral("IMG_3.jpg"), 3), photos[3]->ImagePath());
    EXPECT_EQ(TPictureCheck::StateOf(photos[3], true), TPictureState::Unknown) << "its file changed since the mark";
    EXPECT_FALSE(check.AllKnown(true));
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    for (size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TPictureCheck::StateOf(photos[i], true), TPictureState::Sound);
        EXPECT_TRUE(photos[i]->IsImageValid());
        EXPECT_FALSE(photos[i]->IsFileAway());
    }
    EXPECT_TRUE(check.AllKnown(true));

    // The medium goes again, every photo read whole before: the look at the
    // files finds them away, and so they stay for whoever asks without a
    // look (an earlier read whole does not make them sound).
    for (int i : { 0, 1 })
        ASSERT_TRUE(QFile::rename(photos[size_t(i)]->ImagePath(), pulled + QStringLiteral("/IMG_%1.jpg").arg(i)));
    EXPECT_FALSE(check.AllKnown(true));
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    for (int i : { 0, 1 }) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TPictureCheck::StateOf(photos[size_t(i)], false), TPictureState::Away);
        EXPECT_TRUE(photos[size_t(i)]->IsImageValid());
    }
    EXPECT_EQ(TPictureCheck::StateOf(photos[2], false), TPictureState::Sound);
    // Back as they were read whole: the next look finds them sound.
    for (int i : { 0, 1 })
        ASSERT_TRUE(QFile::rename(pulled + QStringLiteral("/IMG_%1.jpg").arg(i), photos[size_t(i)]->ImagePath()));
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    for (int i : { 0, 1 })
        EXPECT_EQ(TPictureCheck::StateOf(photos[size_t(i)], false), TPictureState::Sound) << i;
    EXPECT_TRUE(check.AllKnown(true));
    check.Stop();
}

namespace {

// A photo whose medium is put back at one point of a failed read: at the
// look at its file (where the picture is asked whether its file may be
// away), or right after the look found it away (where the away error names
// the medium; the medium is then also said to be back, so that the read's
// end reaches the check after the medium's return).
class PutBackDuringTheRead : public TOrderImageFile {
public:
    enum class At { look, afterTheLook };
    PutBackDuringTheRead(const QString& id, const QString& path, const QString& pulled, At at)
        : TOrderImageFile(id, path)
        , fPulled(pulled)
        , fAt(at)
    {
    }
    bool FileMayBeAway() override
    {
        if (fAt == At::look)
            putBack();
        return true;
    }
    QString mediaLabelForError() override
    {
        if (fAt == At::afterTheLook && putBack())
            TPictureCheck::MediumBack();
        return QStringLiteral("STICK");
    }
    std::atomic<int> putBacks { 0 };

private:
    bool putBack()
    {
        if (fPulled.isEmpty() || !QFile::rename(fPulled, ImagePath()))
            return false;
        fPulled.clear();
        ++putBacks;
        return true;
    }
    QString fPulled;
    At fAt;
};

} // namespace

// A read that found the file away, the medium said to be back before the
// check hears of that read: the photo is read again and known sound, the
// customer is not asked for a medium that is back.
TEST(PictureCheck, AFileFoundAwayByAReadOlderThanTheMediumsReturnIsReadAgain)
{
    CheckedOrder o;
    const QString path = writePhoto(o.dir, QStringLiteral("IMG_0.jpg"), 0);
    ASSERT_FALSE(path.isEmpty());
    const QString pulled = o.dir.filePath(QStringLiteral("pulled.jpg"));
    ASSERT_TRUE(QFile::rename(path, pulled));
    auto* photo = new PutBackDuringTheRead(QStringLiteral("usb\\IMG_0"), path, pulled,
                                           PutBackDuringTheRead::At::afterTheLook);
    ASSERT_EQ(o.order.GlobalImageUsedAdd(photo), photo);
    TPictureCheck check(nullptr, &o.main, 1);
    check.SetUrgent(true);
    ASSERT_TRUE(checkRunsToItsEnd(check, true));
    EXPECT_EQ(photo->putBacks.load(), 1);
    EXPECT_EQ(TPictureCheck::StateOf(photo, true), TPictureState::Sound);
    EXPECT_FALSE(photo->IsFileAway());
    check.Stop();
}

// A read that failed while the medium was out, the medium back before the
// file is looked at: the file reads now, so the picture is read again, not
// marked broken for good (its file is the same as at the failure). Whoever
// reads it: the check, or the read of its size.
TEST(PictureCheck, AFileBackBetweenItsFailedReadAndTheLookIsReadAgainNotBroken)
{
    enum class Reader { check, size };
    for (Reader reader : { Reader::check, Reader::size }) {
        SCOPED_TRACE(int(reader));
        CheckedOrder o;
        const QString path = writePhoto(o.dir, QStringLiteral("IMG_0.jpg"), 0);
        ASSERT_FALSE(path.isEmpty());
        const QString pulled = o.dir.filePath(QStringLiteral("pulled.jpg"));
        ASSERT_TRUE(QFile::rename(path, pulled));
        auto* photo = new PutBackDuringTheRead(QStringLiteral("usb\\IMG_0"), path, pulled, PutBackDuringTheRead::At::look);
        ASSERT_EQ(o.order.GlobalImageUsedAdd(photo), photo);
        if (reader == Reader::check) {
            TPictureCheck check(nullptr, &o.main, 1);
            check.SetUrgent(true);
            ASSERT_TRUE(checkRunsToItsEnd(check, true));
            EXPECT_EQ(TPictureCheck::StateOf(photo, true), TPictureState::Sound);
            check.Stop();
        } else {
            EXPECT_EQ(photo->ImageSize(), QSizeF(900, 600));
        }
        EXPECT_EQ(photo->putBacks.load(), 1);
        EXPECT_TRUE(photo->IsImageValid());
        EXPECT_FALSE(photo->IsFileAway());
    }
}

namespace {

// A main frame whose bitmap cache fails for one picture with an error no
// read expects.
class FailingCacheMainFrame : public CheckMainFrame {
public:
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        if (src == failing)
            throw Exception(QStringLiteral("test: the cache fails"));
        return CheckMainFrame::BitmapCache(src, w, h, mode);
    }
    TImageSource* failing = nullptr;
};

} // namespace

// A read that fails with an error leaves its worker to the next reads: on
// one worker, the pictures after it are read all the same, the check ends,
// and the failed picture stays unknown (never sound by default).
TEST(PictureCheck, AReadThatFailsHandsTheWorkerOnAndLeavesItsPictureUnknown)
{
    QTemporaryDir dir;
    OrderEnv env;
    FailingCacheMainFrame main;
    TPrintOrder order { &main };
    main.order = &order;
    std::vector<TOrderImageFile*> photos;
    ASSERT_NO_FATAL_FAILURE(orderPhotosAdd(dir, order, 3, {}, photos));
    main.failing = photos[0];
    {
        TPictureCheck check(nullptr, &main, 1);
        check.SetUrgent(true);
        ASSERT_TRUE(checkRunsToItsEnd(check, true));
        EXPECT_EQ(TPictureCheck::StateOf(photos[0], true), TPictureState::Unknown);
        EXPECT_TRUE(photos[0]->IsImageValid());
        for (size_t i : { size_t(1), size_t(2) })
            EXPECT_EQ(TPictureCheck::StateOf(photos[i], true), TPictureState::Sound) << i;
        EXPECT_FALSE(check.AllKnown(true));
        check.Stop();
    }
    main.order = nullptr;
}

namespace {

// A picture whose read goes on piece by piece (as a decode reads its file)
// until its thread is asked to stop, telling when it started and whether it
// was stopped.
class EndlessRead : public TestImage {
public:
    EndlessRead(const QString& id, std::atomic<bool>& stoppedFlag)
        : TestImage(id, QSizeF(900, 600))
        , stopped(stoppedFlag)
    {
    }
    ~EndlessRead() override { ImageCacheDetach(); }
    void LoadBitmap(QImage&, int, int, TOrderBitmapMode) override
    {
        {
            std::lock_guard lk(sync);
            started = true;
        }
        changed.notify_all();
        // Bounded, so that a read nobody stops still ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < end) {
            try {
                ThreadCancel::Check();
            } catch (const ECancel&) {
                stopped = true;
                throw;
            }
            std::this_thread::yield();
        }
        throw Exception(QStringLiteral("test: the read was never stopped"));
    }
    bool IsReadWhole(bool) override { return false; }
    std::mutex sync;
    std::condition_variable changed;
    bool started = false;
    // Outside the picture: read once it is gone.
    std::atomic<bool>& stopped;
};

} // namespace

// A photo taken out of the order while the check reads it stops that read
// at its next piece: its removal does not wait for the decode to end, and
// the check ends.
TEST(PictureCheck, APhotoTakenOutWhileItIsReadStopsItsRead)
{
    OrderEnv env;
    CheckMainFrame main;
    TPrintOrder order { &main };
    main.order = &order;
    std::atomic<bool> stopped { false };
    auto* img = new EndlessRead(QStringLiteral("usb\\endless"), stopped);
    ASSERT_EQ(order.GlobalImageUsedAdd(img), img);
    {
        TPictureCheck check(nullptr, &main, 1);
        // In the normal class: a worker in the idle class waits for a core
        // as long as the machine has other work.
        check.SetUrgent(true);
        bool done = false;
        check.Start();
        check.WhenDone([&] { done = true; });
        {
            std::unique_lock lk(img->sync);
            ASSERT_TRUE(img->changed.wait_for(lk, std::chrono::minutes(1), [&] { return img->started; }));
        }
        // The read runs: the photo leaves the order and goes (its
        // destructor waits until the reader let go of it).
        std::unique_ptr<TOrderImageBase> out = order.GlobalImageUsedDel(QStringLiteral("usb\\endless"));
        ASSERT_EQ(out.get(), img);
        out.reset();
        EXPECT_TRUE(stopped.load()) << "the read was stopped, not waited for";
        EXPECT_TRUE(testsupport::waitFor([&] { return done; }, 60000));
        check.Stop();
    }
    main.order = nullptr;
}

namespace {

// A photo whose file is changed on disk inside its read, once its data was
// decoded: the read began with the file as it was before.
class ChangedWhileRead : public TOrderImageFile {
public:
    ChangedWhileRead(const QString& id, const QString& path, std::function<void(int read)> change)
        : TOrderImageFile(id, path)
        , fChange(std::move(change))
    {
    }
    void LoadBitmap(QImage& bmp, int w, int h, TOrderBitmapMode mode) override
    {
        TOrderImageFile::LoadBitmap(bmp, w, h, mode);
        fChange(++reads);
    }
    std::atomic<int> reads { 0 };

private:
    std::function<void(int)> fChange;
};

} // namespace

// A file changed while the check reads it is judged as it is now, not as it
// was when its read began; one that changes at every read stays unknown
// (it cannot be read), never sound.
TEST(PictureCheck, AFileChangedWhileItIsReadIsJudgedAsItIsNow)
{
    struct Case {
        const char* name;
        bool everyRead;
        TPictureState expected;
        // Decodes of the picture's data; 0: not counted (a cut file may be
        // refused before its data is decoded).
        int reads;
    };
    const Case cases[] = {
        { "cut during its first read", false, TPictureState::Broken, 0 },
        { "rewritten at every read", true, TPictureState::Unknown, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        OrderEnv env;
        CheckMainFrame main;
        TPrintOrder order { &main };
        main.order = &order;
        const QString path = writePhoto(dir, QStringLiteral("IMG_changed.jpg"), 7);
        ASSERT_FALSE(path.isEmpty());
        const bool everyRead = c.everyRead;
        auto* img = new ChangedWhileRead(QStringLiteral("usb\\IMG_changed"), path, [path, everyRead](int read) {
            if (read == 1 && !everyRead) {
                cutInHalfOnDisk(path);
                return;
            }
            if (everyRead) {
                // Still a sound picture, another file each time.
                QFile f(path);
                if (f.open(QIODevice::Append))
                    f.write(QByteArray(read, '\0'));
            }
        });
        ASSERT_EQ(order.GlobalImageUsedAdd(img), img);
        {
            TPictureCheck check(nullptr, &main, 1);
            check.SetUrgent(true);
            // Without a look at the files, as the check beside the customer
            // reads: the change is seen all the same.
            ASSERT_TRUE(checkRunsToItsEnd(check, false));
            EXPECT_EQ(TPictureCheck::StateOf(img, false), c.expected);
            if (c.reads > 0)
                EXPECT_EQ(img->reads.load(), c.reads);
            check.Stop();
        }
        main.order = nullptr;
    }
}
