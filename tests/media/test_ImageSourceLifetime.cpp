// The pictures of the media sources leave the bitmap cache in the destructor
// of their own class, and a picture destroyed while the bitmap queue fetches
// it from the lab stops that fetch before anything of it goes.
#include "ImageSourceDetach.h"
#include "LogCapture.h"
#include "MediaFakes.h"
#include "TestSupport.h"
#include "UOrderBitmapCache.h"
#include "UQzFileSystemBluetooth.h"
#include "UQzFileSystemCache.h"
#include "UQzFileSystemDemo.h"
#include "UQzFileSystemDiskWPD.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemExtern.h"
#include "UQzFileSystemFacebook.h"
#include "UQzFileSystemRes.h"
#include "UQzFileSystemRoot.h"
#include "UThreadTaskQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <typeinfo>

using namespace mediafakes;

namespace {

// One row per picture class; make builds a fresh picture that its caller owns and can destroy.
struct Case {
    const char* name;
    std::function<std::unique_ptr<TOrderImageBase>(MediaMainFrame&)> make;
};

// A lab whose downloads wait at a gate; a waiting download stops when its
// task is cancelled, as a real one does.
struct GatedLab {
    // Guards the fields below, which the queue's worker and the test thread share.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int asked = 0;
    bool cancelled = false;

    QByteArray Load()
    {
        std::unique_lock lk(m);
        ++asked;
        // Wakes the test, which waits until the download has begun.
        cv.notify_all();
        while (!open) {
            // The wait is timed because cancelling the task does not signal cv; without the
            // timeout a closed gate would hide the cancellation.
            cv.wait_for(lk, std::chrono::milliseconds(5));
            if (TThreadTaskQueueWithoutThread::TaskToCancel()) {
                // Set while m is held and before the throw, so the test can read it under the same
                // lock; unwinding releases lk.
                cancelled = true;
                throw ECancel();
            }
        }
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        return TImageCodec::EncodeJpeg(img, 90);
    }
};

class GatedLabSource : public ILabPictureSource {
public:
    // Keeps a reference, so the lab must outlive each source the factory hands out.
    explicit GatedLabSource(GatedLab& lab) : fLab(lab) { }
    QByteArray LoadScrapBytes(const QString&) override { return fLab.Load(); }
    QByteArray LoadVisualBytes(int) override { return fLab.Load(); }

private:
    GatedLab& fLab;
};

} // namespace

TEST(MediaImageLifetime, EveryPictureOfTheMediaSourcesLeavesTheCacheInItsOwnDestructor)
{
    QTemporaryDir tmp;
    MediaMainFrame main(tmp.path());
    const QString file = tmp.filePath(QStringLiteral("a.jpg"));
    writeJpeg(file);
    // The lambdas capture file by reference and ignore the frame unless the class needs it, as the
    // lab and broken pictures do.
    const Case cases[] = {
        { "demo picture", [&](MediaMainFrame&) { return std::make_unique<TImageDemo>(QStringLiteral("demo:\\a.jpg"), file); } },
        { "gallery picture",
          [&](MediaMainFrame&) { return std::make_unique<TImageGalleryPro>(QStringLiteral("gallery:\\a.jpg"), file); } },
        { "Bluetooth picture",
          [&](MediaMainFrame&) { return std::make_unique<TImageBluetooth>(QStringLiteral("bt:\\a.jpg"), file); } },
        { "dropped file", [&](MediaMainFrame&) { return std::make_unique<TQzfsExternImage>(file); } },
        { "drive picture",
          [&](MediaMainFrame&) {
              return std::make_unique<TQzfsWinDriveImage>(QStringLiteral("usb:\\a.jpg"), file, QStringLiteral("STICK"),
                                                          true, nullptr, TQzfsWinDriveImageCache::wdic_notincache,
                                                          QStringLiteral("key"));
          } },
        { "cached copy",
          [&](MediaMainFrame&) {
              return std::make_unique<TQzfsDriveCacheImage>(QStringLiteral("c:\\a.jpg"), QStringLiteral("a"), QString(), file);
          } },
        { "cached phone picture",
          [&](MediaMainFrame&) {
              return std::make_unique<TOrderImageCacheWPD>(QStringLiteral("wpd:\\a.jpg"), QStringLiteral("a"), QString(), file);
          } },
        { "cached social picture",
          [&](MediaMainFrame&) {
              return std::make_unique<TOrderImageCacheFacebook>(QStringLiteral("fb:\\a.jpg"), QStringLiteral("a"), QString(),
                                                                file);
          } },
        { "clip-art", [&](MediaMainFrame&) { return std::make_unique<TResScrapImage>(QStringLiteral("scrap:\\a.jpg"), file); } },
        { "lab picture", [&](MediaMainFrame& m) { return std::make_unique<TResWebSvcVignette>(&m, 12); } },
        { "lab background", [&](MediaMainFrame& m) { return std::make_unique<TResWebSvcVignetteBg>(&m, 13); } },
        { "program picture",
          [&](MediaMainFrame&) { return std::make_unique<TImageFileResource>(file, QStringLiteral("res:\\a.jpg")); } },
        { "broken picture",
          [&](MediaMainFrame& m) {
              return std::make_unique<TImageBroken>(&m, QStringLiteral("filebroken"), QStringLiteral("jpg"));
          } },
        { "missing picture",
          [&](MediaMainFrame&) {
              return std::make_unique<TOrderImageNotFound>(nullptr, QStringLiteral("x:\\gone.jpg"), QStringLiteral("gone"),
                                                           QString());
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make returns a temporary unique_ptr, so no picture outlives its own row.
        imagesourcedetach::leavesInItsOwnDestructor(c.make(main));
    }
}

// The bitmap queue's worker is held inside the download of
// a clip-art; the clip-art is destroyed meanwhile. The destruction stops the
// download and returns once the build is over, with nothing written and no
// late leave of the cache reported.
TEST(MediaImageLifetime, AClipArtDestroyedDuringItsDownloadStopsItFirst)
{
    LogCapture log;
    QTemporaryDir tmp;
    MediaMainFrame main(tmp.path());
    GatedLab lab;
    // The factory captures lab by reference, which is why it is reset at the end of the test,
    // before lab is destroyed.
    QzfsSetLabPictureSourceFactory([&](IMainFrame*, bool) { return std::make_unique<GatedLabSource>(lab); });
    const QString path = tmp.filePath(QStringLiteral("scrap/heart.png"));
    {
        // The inner scope destroys queue, then cache, before the log and the file are checked, so
        // late work has to have shown by then.
        TOrderBitmapCache cache(&main);
        TThreadTaskQueue queue(QCoreApplication::instance(), &main, QStringLiteral("Bitmaps"));
        auto clip = std::make_unique<TResScrapImage>(QStringLiteral("scrap:\\heart.png"), path);
        IOrderBitmapRef bmp = cache.Access(clip.get(), 100, 100, TOrderBitmapMode::obm_sizeMax);
        // Not loaded yet: this call hands the build to the queue, and the wait below needs that to
        // see a download start.
        EXPECT_FALSE(bmp->IsBitmapLoaded(&queue, nullptr, false));
        {
            std::unique_lock lk(lab.m);
            // Waiting releases m so the worker can enter Load. The predicate also covers a
            // download that began before this line, and 20 seconds is just the upper bound.
            ASSERT_TRUE(lab.cv.wait_for(lk, std::chrono::seconds(20), [&] { return lab.asked == 1; }));
        }
        // The gate is still shut, so Load can end here by cancellation and by nothing else.
        clip.reset();
        {
            std::lock_guard lk(lab.m);
            EXPECT_TRUE(lab.cancelled) << "the download was stopped before the clip-art went";
            // Opened even when the expectation above fails, so a worker still waiting can finish
            // instead of blocking the queue's end.
            lab.open = true;
        }
        // The bitmap reference outlives its picture and must still answer, with no bitmap.
        EXPECT_FALSE(bmp->IsBitmapLoaded());
        ASSERT_TRUE(testsupport::waitFor([&] { return !queue.Busy(); }));
    }
    QzfsSetLabPictureSourceFactory(nullptr);
    QzfsSetPictureRetryDelay(-1);
    // The clip-art's own target path must hold no file, not even a partial one.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("left the bitmap cache"))) << log.Text().toStdString();
}
