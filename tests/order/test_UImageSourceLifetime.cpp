// Image sources leave the bitmap cache in the destructor of their own class,
// before any of their members or overrides go: a build still running on a
// worker (or a main-thread call that the cache's wait serves) never reaches a
// half-destroyed source. A source that forgets is reported.
#include "ImageSourceDetach.h"
#include "LogCapture.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UImageTirageData.h"
#include "UOrderImageFile.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <typeinfo>

namespace {

class DetachingBase : public TImageSource {
public:
    ~DetachingBase() override { ImageCacheDetach(); }
    QSizeF ImageSize() override { return QSizeF(10, 10); }
    QSizeF ImageSizeForMax(int, int, TOrderBitmapMode) override { return QSizeF(10, 10); }
    void onAsyncBitmapBuild(IMainFrame*, int, int, TOrderBitmapMode, QImage&) override { }
    QString DebugLabel() override { return QStringLiteral("base"); }
};

// Adds state its builds would read, and forgets to detach first.
class ForgetfulSource : public DetachingBase {
    QString fState = QStringLiteral("read by builds");
};

class CarefulSource : public DetachingBase {
public:
    ~CarefulSource() override { ImageCacheDetach(); }
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<TImageSource>()> make;
};

} // namespace

TEST(ImageSourceLifetime, EverySourceOfTheOrderLeavesTheCacheInItsOwnDestructor)
{
    const Case cases[] = {
        { "photo file", [] {
             return std::make_unique<TOrderImageFile>(QStringLiteral("x:\\a.jpg"), QStringLiteral("/nonexistent/a.jpg"));
         } },
        { "print", [] { return std::make_unique<TImageTirageData>(); } },
        { "print group", [] { return std::make_unique<TImageTirageGroupData>(); } },
        { "frame", [] { return std::make_unique<TCustomizedFrame>(); } },
        { "frame border", [] { return std::make_unique<TFrameBorder>(); } },
        { "template page", [] { return std::make_unique<TCustomizedPage>(); } },
        { "photo-book page", [] { return std::make_unique<TCustomizedAlbumPage>(); } },
        { "photo-book cover", [] { return std::make_unique<TCustomizedAlbumCover>(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imagesourcedetach::leavesInItsOwnDestructor(c.make());
    }
}

TEST(ImageSourceLifetime, ASourceThatLeavesTheCacheTooLateIsReported)
{
    LogCapture log;
    {
        imagesourcedetach::DetachRecorder cache;
        auto careful = std::make_unique<CarefulSource>();
        careful->onImageCacheAttached(&cache);
        careful.reset();
        // Never attached: nothing to tell, nothing to report.
        ForgetfulSource unattached;
    }
    EXPECT_FALSE(log.Text().contains(QStringLiteral("left the bitmap cache"))) << log.Text().toStdString();
    {
        imagesourcedetach::DetachRecorder cache;
        auto forgetful = std::make_unique<ForgetfulSource>();
        forgetful->onImageCacheAttached(&cache);
        forgetful.reset();
        ASSERT_EQ(cache.fToldBy.size(), 1u);
        EXPECT_EQ(*cache.fToldBy[0], typeid(DetachingBase));
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("ForgetfulSource left the bitmap cache only in the destructor of "
                                                   "(anonymous namespace)::DetachingBase")))
        << log.Text().toStdString();
}
