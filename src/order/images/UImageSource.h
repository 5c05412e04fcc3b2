#pragma once
// Image sources and the cache contract they talk to.
//
// An image source is anything the bitmap cache can render (an order photo,
// a print format of a photo, a frame, a page, a frame border): the cache
// asks it for a bitmap no larger than a box and in a rendering mode, and the
// source tells the cache when its bitmaps are out of date or when it dies.
// TImageCache is the cache's side of that contract; TOrderBitmapCache
// (UOrderBitmapCache) implements it.
#include "UThreadCancel.h"
#include "UMainFrameIntf.h"
#include "UImageTransfer.h"
#include "URttiCache.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <exception>
#include <typeinfo>

class TImageSource;

// What an image source tells the bitmap cache.
class TImageCache {
public:
    virtual ~TImageCache() = default;
    // The source is being destroyed: its bitmaps go, and no build of one of
    // them uses the source once this returns.
    virtual void onImageSourceDestroyed(TImageSource* src) = 0;
    // The source's bitmaps are out of date, except exceptBmp (may be null).
    virtual void onImageSourceInvalidate(TImageSource* src, IOrderBitmapRef exceptBmp) = 0;

protected:
    // For a cache that goes, once it has made its sources forget it: returns
    // when no source that took the cache before is still telling it that it
    // goes.
    static void DetachesUnderWayWait();
};

class TImageSource {
public:
    TImageSource();
    virtual ~TImageSource();
    TImageSource(const TImageSource&) = delete;
    TImageSource& operator=(const TImageSource&) = delete;

    // Picture size in pixels, already turned for an orientation of 90 or 270.
    virtual QSizeF ImageSize() = 0;
    // The size of the bitmap that a request for that box and mode builds.
    virtual QSizeF ImageSizeForMax(int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode) = 0;
    // The source whose cached bitmaps stand for this one.
    virtual TImageSource* GetImageCacheRef();
    // Tells the attached cache, if any, that the bitmaps are out of date.
    virtual void CacheInvalidate(IOrderBitmapRef exceptBmp);
    // Builds the bitmap asked for into a new pixel surface that the caller
    // owns. Runs on a worker thread of the cache (or at once on the asking
    // thread); anything that must run on the main thread goes through
    // TThreadTaskQueueWithoutThread::MainThreadSynchro.
    virtual void onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax,
                                    TOrderBitmapMode bitmapMode, QImage& bitmapSurface)
        = 0;
    // Called by the cache, under its lock, at the first request for one of
    // the source's bitmaps. A source belongs to one cache only: attaching it
    // to another raises.
    virtual void onImageCacheAttached(TImageCache* cache);
    // Called by a cache that goes while the source is still attached to it
    // (something else owns the source and destroys it later): the source
    // forgets the cache and may join another. False when the source was not
    // attached to that cache.
    bool onImageCacheGone(TImageCache* cache);
    virtual void onBitmapLoadErrorClear(IMainFrame* main);
    // A build failed with ex; true when the source now shows a replacement.
    virtual bool onBitmapLoadError(IMainFrame* main, const std::exception& ex);
    // Names the source in log lines.
    virtual QString DebugLabel() = 0;

    TImageCache* ImageCache() const { return fcache.load(std::memory_order_acquire); }

    // A worker that will read the source outside the cache's builds (the
    // check of the order's pictures) announces it on the main thread while
    // the source is alive; at its turn it holds the source (false: the source
    // went since, and must not be touched) and lets it go when done. The
    // source's ImageCacheDetach forgets the announcement and waits for a
    // hold: a source is never destroyed under such a reader. A reader that
    // will come back (its read is put off) lets go with announceAgain: the
    // announcement stands unless the source has started to go.
    static void HoldAnnounce(TImageSource* src);
    static bool HoldBegin(TImageSource* src);
    static void HoldEnd(TImageSource* src, bool announceAgain = false);
    // The source has started to go and waits for its readers: a reader
    // stops its read at the next step (its thread's cancel source asks it).
    static bool HoldGoing(const TImageSource* src);
    // The cancel source a reader installs on its thread while it holds src:
    // it asks to stop when src goes, or when the thread's own source asks.
    class THoldCancel : public ICancelSource {
    public:
        explicit THoldCancel(const TImageSource* src);
        bool IsCancelRequested() const override;

    private:
        const TImageSource* fSrc;
        const ICancelSource* fOuter;
        ThreadCancel::Scope fScope;
    };

protected:
    // Tells the cache that the source goes and waits for the builds that use
    // it. Every class of the hierarchy calls it first thing in its
    // destructor: a build still running while the most derived part is
    // destroyed would call that part's operations on a half-destroyed object
    // (on the worker, or in the main-thread calls that the wait serves).
    // Calling it twice is harmless. A source that is still attached when a
    // base class's destructor reaches it is logged at ERROR, naming the class
    // that forgot.
    void ImageCacheDetach();

private:
    std::atomic<TImageCache*> fcache { nullptr };
    // The class of the source when it was attached: the destructor that
    // must detach it.
    std::atomic<const std::type_info*> fAttachedType { nullptr };
};

// The debug label "Class(detail)" of an image source, which never raises
// (it is written from error handlers): "???" when the class cannot be told,
// "Class(???)" when the detail raises.
template<class Detail>
QString SafeDebugLabel(const TRemotable& obj, Detail detail)
{
    QString name;
    try {
        name = obj.ClassInfo().ClassName();
    } catch (...) {
        return QStringLiteral("???");
    }
    try {
        return name + QLatin1Char('(') + detail() + QLatin1Char(')');
    } catch (...) {
        return name + QStringLiteral("(\?\?\?)");
    }
}
