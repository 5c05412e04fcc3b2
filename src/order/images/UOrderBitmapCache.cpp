/*
 * Keeps rendered bitmaps of image sources in memory, keyed by source, size limits and mode. Access
 * finds or creates an item; its holder calls IsBitmapLoaded, which queues a load or runs it on the
 * spot, and a finished build stores the pixels and tells the waiting listeners. Controls bracket
 * their painting with controlStartUse and controlEndUse, so that eviction leaves alone what they
 * still show. One lock covers this state and is let go around builds, task cancellations and
 * waits. An item that leaves the cache is detached for good: a holder that still wants the picture
 * has to call Access again.
 */
#include "UOrderBitmapCache.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UFormat.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The bitmap-cache lock: guards both containers and the total of every
// cache, every item's task, waiting list, use counts, pins, pixels and
// detached flag, and every proxy's component. Recursive, because the main
// frame's size-change handler and a source's attach hook run with it held
// and may read the cache.
std::recursive_mutex& cacheLock()
{
    // A local static is made at the first call, so the lock exists however early a cache is used.
    // A thread that holds it must not wait for another thread's build, since that build needs the
    // lock to store its result.
    static std::recursive_mutex lock;
    return lock;
}

using TLock = std::unique_lock<std::recursive_mutex>;

// Builds in progress, with the source each one uses: a source that dies
// waits here until no build of one of its bitmaps still runs.
struct TBuildEntry {
    // An address to compare with, never followed: the entry does not keep the item alive. The
    // build itself does, through its own shared reference.
    const void* item;
    TImageSource* source;
    std::thread::id thread;
};
std::vector<TBuildEntry>& buildsInProgress()
{
    // Read and changed with the cache lock held. onBitmapBuild adds one entry per running build
    // and takes it out again whether the build succeeds or fails; an entry left behind would make
    // the destruction of its source wait forever.
    static std::vector<TBuildEntry> builds;
    return builds;
}
std::condition_variable_any& buildEndCv()
{
    // The _any variety is needed because the lock is a recursive mutex. A wait gives back one
    // level of the lock only, so a thread that already held it before the waiting function took it
    // would block the builds it waits for.
    static std::condition_variable_any cv;
    return cv;
}

const QString kNotLoaded = QStringLiteral("Bitmap not yet loaded !");

bool isCancelError(const std::exception& e)
{
    // Types derived from ECancel match as well, such as EMediaEjected: a removed medium ends a
    // build as a cancellation and is not reported to the source as a broken picture.
    return dynamic_cast<const ECancel*>(&e) != nullptr;
}

bool isRetryError(const std::exception& e)
{
    return dynamic_cast<const ETaskRetry*>(&e) != nullptr;
}

qint64 imageWeight(const QImage& img)
{
    // Uses the bytes per line, which include the padding of each row. A 1000 x 800 picture with 4
    // bytes per pixel has 4000 bytes per line, so it weighs 4000 * 800 = 3,200,000 bytes plus the
    // QImage object. The cast to 64 bits comes before the product, which keeps large pictures from
    // overflowing.
    return qint64(sizeof(QImage)) + qint64(img.bytesPerLine()) * img.height();
}

void checkMainThread()
{
    // Guards the control protocol, whose map fCtrlUsedDico is used without the lock and relies on
    // the main thread being the only one to touch it.
    if (!TThreadTaskQueueWithoutThread::IsMainThread())
        throw Exception(
            QStringLiteral("Call to this function is forbidden for current thread, allowed only for main thread"));
}

} // namespace

// ---------------------------------------------------------------------------

size_t TOrderBitmapCacheIdHash::operator()(const TOrderBitmapCacheId& k) const noexcept
{
    // Each step mixes the value into the hash so far, so the order of the fields counts: limits of
    // 100 x 200 and 200 x 100 normally land on different hashes. A field that takes part in the
    // equality of keys but not in the hash would only cost speed; the reverse would lose entries.
    size_t h = std::hash<const void*>()(k.imageSource);
    auto mix = [&h](quint64 v) { h ^= std::hash<quint64>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(quint32(k.bitmapWidthMax));
    mix(quint32(k.bitmapHeightMax));
    mix(quint32(k.bitmapMode));
    return h;
}

// ---------------------------------------------------------------------------
// The item.

class TOrderBitmapCacheItem final : public IOrderBitmapForCache,
                                    public std::enable_shared_from_this<TOrderBitmapCacheItem> {
public:
    // Neither builds nor counts anything. Access links the item into the list and the map first
    // and then calls byteWeightUpdateLocked, which adds its weight to the total.
    TOrderBitmapCacheItem(TOrderBitmapCache* cache, IMainFrame* main, TImageSource* src, int widthMax,
                          int heightMax, TOrderBitmapMode mode)
        : fCache(cache), fMain(main), fImageSource(src), fBitmapWidthMax(widthMax), fBitmapHeightMax(heightMax),
          fBitmapMode(mode)
    {
    }
    ~TOrderBitmapCacheItem() override;

    // IOrderBitmap
    bool IsBitmapLoaded(TThreadTaskQueueBase* taskQueue, IOrderBitmapNotif* notif, bool bForceLoad) override;
    bool IsBitmapLoaded() override;
    bool IsBitmapSurfaceLoaded() override;
    QSizeF BitmapSize() override;
    QSizeF FullBitmapSize() override;
    QImage BitmapSurface() override;
    TZebbitmap Bitmap() override;
    void NotifUnregister(IOrderBitmapNotif* notif) override;
    void Reset() override;
    void Pin() override;
    void Unpin() override;

    // IOrderBitmapForCache
    qint64 BitmapByteWeight() override;
    bool CacheDetach(ThreadTaskWaitMode waitMode) override;
    TOrderBitmapCacheId CacheKey() override;
    bool IsUsed() override;
    QString DbgInfo() override;
    void onBitmapBuild() override;
    TImageSource* ImageSource() override;
    bool ctrlDestroyed(IOrderBitmapNotif* ctrl) override;
    void ctrlUseStart() override;
    void ctrlUseUsed() override;
    bool ctrlUseEnd() override;
    void ctrlUseDec() override;
    void ctrlUseInc() override;
    bool loadTaskCancel(ThreadTaskWaitMode waitMode) override;

    // With the lock held.
    bool LoadedLocked() const { return !fBitmapSurface.isNull() || !fBitmap.isNull(); }
    bool IsUsedLocked() const;
    qint64 BitmapByteWeightLocked() const;
    qint64 CountedLocked() const { return fBitmapByteWeightCounted; }
    void byteWeightUpdateLocked();
    // Leaves the cache for good: the weight goes back, the pixels, the
    // waiting list and the source are dropped.
    void DetachLocked();

    // The item's place in the cache's list, least recently used first. The map holds the same
    // iterator; splicing within the list keeps it valid, erasing the item does not.
    TOrderBitmapCache::TLru::iterator fLruPos;

private:
    void NotifRegisterLocked(IOrderBitmapNotif* notif);
    void NotifUnregisterLocked(IOrderBitmapNotif* notif);
    void onBitmapBuilt(QImage surface, TZebbitmap bitmap, bool bError);
    bool onBitmapBuildError(const std::exception& e);
    // The body of a load task.
    static void LoadTaskRun(const std::weak_ptr<TOrderBitmapCacheItem>& weak);
    void LoadTaskDoneLocked(bool retried);

    // Followed only while the item is not detached. An item may outlive its cache in a caller's
    // hands, and this pointer is then stale.
    TOrderBitmapCache* fCache;
    IMainFrame* fMain;
    // Not owned, and null once the item is detached. Code that uses the source outside the lock
    // copies it under the lock first.
    TImageSource* fImageSource;
    // A width of 0 asks for the picture at full size; BitmapSize and FullBitmapSize depend on
    // this.
    const qint32 fBitmapWidthMax;
    const qint32 fBitmapHeightMax;
    const TOrderBitmapMode fBitmapMode;
    // The pixels are held here or in fBitmap, not in both: Bitmap and BitmapSurface move them from
    // one form to the other on request.
    QImage fBitmapSurface;
    TZebbitmap fBitmap;
    // What this item has added to the cache's total so far. Changes of weight are reported as the
    // difference from this figure, so it must change together with the total.
    qint64 fBitmapByteWeightCounted = 0;
    // A negative width means not worked out yet, here and in fFullBitmapSize. A new build and
    // Reset both put it back to that.
    QSizeF fBitmapSize { -1, -1 };
    QSizeF fFullBitmapSize { -1, -1 };
    IThreadTaskRef fLoadTask;
    // fLoadTask has started its current run.
    bool fLoadTaskRunning = false;
    // Those to tell at the end of the next build. The list is emptied before they are told, so a
    // listener hears once for each registration.
    std::vector<IOrderBitmapNotifRef> fListNotif;
    // Set under the lock but atomic, because onBitmapBuilt, onBitmapBuildError and Reset also look
    // at it without the lock to give up early.
    std::atomic<bool> fCacheDetached { false };
    bool fInBitmapBuild = false;
    // Mark of the current paint pass: cleared by controlStartUse, set when the control reaches the
    // item again, read by controlEndUse. One mark serves all controls because only one pass runs
    // at a time.
    bool fCtrlUsed = false;
    // Number of controls whose use list holds this item; a control counts once however often it
    // asks for it.
    qint32 fCtrlUsedCount = 0;
    // Pins stop CleanUp, even a forced one. They do not stop ClearAll, an invalidation or the end
    // of the source, which detach a pinned item as well.
    qint32 fPinCount = 0;
};

TOrderBitmapCacheItem::~TOrderBitmapCacheItem()
{
    // Uses must be given back before the last reference goes. The destructor of the cache does so
    // for controls that never reported their end.
    if (fCtrlUsedCount > 0)
        LogFatalFmt(QStringLiteral("TOrderBitmapCacheItem.Destroy: fCtrlUsedCount(%d)>0"), { fCtrlUsedCount });
    if (!fListNotif.empty())
        LogDebugFmt(QStringLiteral("TOrderBitmapCacheItem.Destroy: fListNotif.Count(%d)>0"),
                    { qint64(fListNotif.size()) });
}

bool TOrderBitmapCacheItem::IsUsedLocked() const
{
    if (fPinCount > 0 || fCtrlUsedCount > 0 || fInBitmapBuild)
        return true;
    // A task that waits for its turn keeps the item, otherwise CleanUp could throw out a bitmap
    // just asked for. Once the task runs, fInBitmapBuild takes over for the time of the build.
    return fLoadTask && fLoadTask->IsWaitingForExec();
}

bool TOrderBitmapCacheItem::IsUsed()
{
    std::lock_guard lk(cacheLock());
    return IsUsedLocked();
}

qint64 TOrderBitmapCacheItem::BitmapByteWeightLocked() const
{
    // The object itself counts, so even an item without pixels has a weight and the total rises as
    // soon as Access creates it.
    qint64 w = qint64(sizeof(TOrderBitmapCacheItem));
    if (!fBitmap.isNull())
        w += imageWeight(fBitmap);
    if (!fBitmapSurface.isNull())
        w += imageWeight(fBitmapSurface);
    return w;
}

qint64 TOrderBitmapCacheItem::BitmapByteWeight()
{
    std::lock_guard lk(cacheLock());
    return BitmapByteWeightLocked();
}

void TOrderBitmapCacheItem::byteWeightUpdateLocked()
{
    // To be called after every change of the pixels. If 300 bytes were counted and the item now
    // weighs 1,000,300, the total grows by 1,000,000. A detached item reports nothing: its weight
    // was given back when it left, and its cache may be gone.
    const qint64 w = BitmapByteWeightLocked();
    if (fCacheDetached || w == fBitmapByteWeightCounted)
        return;
    const qint64 old = fBitmapByteWeightCounted;
    fBitmapByteWeightCounted = w;
    fCache->onByteWeightChanged(old, w);
}

void TOrderBitmapCacheItem::DetachLocked()
{
    // May be called twice: CleanUp and the other removals detach under the lock, then CacheDetach
    // comes here again and finds nothing left to do.
    if (fCacheDetached)
        return;
    // The weight goes back before the flag is set, and the counted figure is zeroed so that it
    // cannot be given back twice.
    if (fBitmapByteWeightCounted != 0) {
        const qint64 old = fBitmapByteWeightCounted;
        fBitmapByteWeightCounted = 0;
        fCache->onByteWeightChanged(old, 0);
    }
    fCacheDetached = true;
    // From here on CacheKey returns a key without the source. The map entry must therefore be
    // erased before the item is detached, or it would not be found.
    fImageSource = nullptr;
    fBitmapSurface = QImage();
    fBitmap = TZebbitmap();
    fListNotif.clear();
}

TOrderBitmapCacheId TOrderBitmapCacheItem::CacheKey()
{
    std::lock_guard lk(cacheLock());
    return { fImageSource, fBitmapWidthMax, fBitmapHeightMax, qint32(fBitmapMode) };
}

TImageSource* TOrderBitmapCacheItem::ImageSource()
{
    std::lock_guard lk(cacheLock());
    return fImageSource;
}

QString TOrderBitmapCacheItem::DbgInfo()
{
    std::lock_guard lk(cacheLock());
    QString s = Format(
        QStringLiteral("%dbytes(counted: %d): asked:%ux%u/%d - %s(%d) - used count: %d, notif count: %d"),
        { BitmapByteWeightLocked(), fBitmapByteWeightCounted, quint32(fBitmapWidthMax), quint32(fBitmapHeightMax),
          int(fBitmapMode), IsUsedLocked() ? QStringLiteral("USED") : QStringLiteral("free"),
          qint64(weak_from_this().use_count()), fCtrlUsedCount, qint64(fListNotif.size()) });
    if (!fBitmap.isNull())
        s += QStringLiteral(" [BMP]");
    if (!fBitmapSurface.isNull())
        s += QStringLiteral(" [SURF]");
    return s;
}

// --- requesting a bitmap

bool TOrderBitmapCacheItem::IsBitmapLoaded()
{
    std::lock_guard lk(cacheLock());
    return LoadedLocked();
}

bool TOrderBitmapCacheItem::IsBitmapSurfaceLoaded()
{
    std::lock_guard lk(cacheLock());
    return !fBitmapSurface.isNull();
}

// Returns true when the pixels are there. Otherwise it either asks for a background load and
// returns false, or builds in the calling thread. A detached item gives false too, as its ECancel
// is caught below; only an ETaskRetry reaches the caller, so that the task it runs in can be put
// back in its queue.
bool TOrderBitmapCacheItem::IsBitmapLoaded(TThreadTaskQueueBase* taskQueue, IOrderBitmapNotif* notif,
                                           bool bForceLoad)
{
    try {
        TLock lk(cacheLock());
        if (fCacheDetached)
            throw ECancel();
        if (LoadedLocked()) {
            // With the pixels present the task has nothing left to do. Dropping it also ends the
            // hold that task and item have on each other.
            fLoadTask.reset();
            if (notif)
                NotifUnregisterLocked(notif);
            return true;
        }
        TThreadTaskQueueBase* current = TThreadTaskQueueWithoutThread::Current();
        // Without bForceLoad a caller outside the queue, such as a paint on the main thread, gets
        // a background load, while a task of that same queue builds at once instead of waiting for
        // its own queue. High priority tasks in the queue put off the build in every case, forced
        // or not.
        const bool background = (!bForceLoad && (!taskQueue || current != taskQueue))
            || (taskQueue && taskQueue->hasHighPriorityTasks());
        if (background) {
            if (taskQueue) {
                // A task still waiting moves ahead; one that already runs may
                // be past the point where it would see this request, so a new
                // task follows it.
                if (fLoadTask && !fLoadTaskRunning && fLoadTask->IsWaitingForExec()) {
                    taskQueue->highPriorityTaskAdd(fLoadTask);
                } else {
                    std::weak_ptr<TOrderBitmapCacheItem> weak = weak_from_this();
                    // The newest request first: while a view scrolls faster
                    // than its bitmaps are built, the older requests are
                    // those whose sources leave the view before their turn,
                    // and their builds are cancelled before they start.
                    fLoadTask = taskQueue->AddCallNewestFirst([weak] { LoadTaskRun(weak); }, shared_from_this());
                    fLoadTaskRunning = false;
                }
            }
            // Without a queue and without an earlier task no load is on its way, so the listener
            // is not registered and the log says so.
            if (notif && (!taskQueue || !taskQueue->hasHighPriorityTasks())) {
                if (fLoadTask)
                    NotifRegisterLocked(notif);
                else
                    LogDebug(QStringLiteral("TOrderBitmapCacheItem.IsBitmapLoaded: notif without task !"));
            }
            return false;
        }
        // The build runs without the lock: it can take long, and other threads need the lock
        // meanwhile. onBitmapBuild checks the state again for itself, since another thread may
        // have built or detached the item in between.
        lk.unlock();
        LogDebug(QStringLiteral("TOrderCachedBitmap: recursive load start"));
        onBitmapBuild();
        lk.lock();
        // Reached without pixels when the source accepted a load error: the build then ends
        // normally but stores nothing. The retry makes the caller ask again, and the source can
        // then supply its placeholder.
        if (!LoadedLocked())
            throw ETaskRetry(QStringLiteral("TOrderCachedBitmap.IsBitmapLoaded: bitmap should be loaded here!"));
        LogDebug(QStringLiteral("TOrderCachedBitmap: recursive load success"));
        return true;
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TOrderCachedBitmap.IsBitmapLoaded"), e);
        if (isRetryError(e))
            throw;
        return false;
    }
}

void TOrderBitmapCacheItem::LoadTaskRun(const std::weak_ptr<TOrderBitmapCacheItem>& weak)
{
    // The task's attached data holds the item while the task is queued.
    std::shared_ptr<TOrderBitmapCacheItem> self = weak.lock();
    // The item was freed before its turn came, so there is nobody to build for.
    if (!self)
        return;
    {
        std::lock_guard lk(cacheLock());
        // Only the item's present task may set the flag. An older one that was replaced by a newer
        // request can still run, and its start says nothing about the newer one, which may still
        // be moved ahead.
        if (self->fLoadTask && self->fLoadTask == TThreadTaskQueueWithoutThread::TaskCurrent())
            self->fLoadTaskRunning = true;
    }
    try {
        self->onBitmapBuild();
    } catch (const std::exception& e) {
        std::lock_guard lk(cacheLock());
        self->LoadTaskDoneLocked(isRetryError(e));
        // The exception goes on to the task queue after the item's record is put right. For
        // ETaskRetry the task stays recorded, since it will run again.
        throw;
    }
    std::lock_guard lk(cacheLock());
    self->LoadTaskDoneLocked(false);
}

void TOrderBitmapCacheItem::LoadTaskDoneLocked(bool retried)
{
    // A task that was cancelled or replaced no longer matches fLoadTask and must not wipe the
    // record of the one that followed it.
    if (!fLoadTask || fLoadTask != TThreadTaskQueueWithoutThread::TaskCurrent())
        return;
    fLoadTaskRunning = false;
    // The task is over: forget it, so that the item no longer counts as in
    // use and the task and the item stop holding each other. A task raising
    // ETaskRetry goes back to its queue and stays the item's task.
    if (!retried)
        fLoadTask.reset();
}

void TOrderBitmapCacheItem::NotifRegisterLocked(IOrderBitmapNotif* notif)
{
    IOrderBitmapNotifRef ref;
    // A listener that is a QObject is told through its proxy, which brings the call to the main
    // thread and copes with a control that has died. Any other listener is held by a bare pointer
    // in a reference that owns nothing: it is called on the building thread and must unregister
    // before it goes.
    if (auto* comp = dynamic_cast<QObject*>(notif))
        ref = fCache->NotifProxyFor(comp);
    else
        ref = IOrderBitmapNotifRef(IOrderBitmapNotifRef(), notif); // not owned
    // Asking again on every repaint must not add the listener again. The comparison works because
    // a control keeps the same proxy for as long as the cache knows it.
    for (const auto& n : fListNotif)
        if (n.get() == ref.get())
            return;
    fListNotif.push_back(std::move(ref));
}

void TOrderBitmapCacheItem::NotifUnregisterLocked(IOrderBitmapNotif* notif)
{
    IOrderBitmapNotif* proxy = nullptr;
    // Looks the proxy up without making one, as a control that never registered has nothing to
    // remove. A detached item skips this step: its list is already empty and its cache may no
    // longer exist.
    if (auto* comp = dynamic_cast<QObject*>(notif); comp && !fCacheDetached)
        proxy = fCache->NotifProxyFind(comp).get();
    std::erase_if(fListNotif, [&](const IOrderBitmapNotifRef& n) {
        return n.get() == notif || (proxy && n.get() == proxy);
    });
}

void TOrderBitmapCacheItem::NotifUnregister(IOrderBitmapNotif* notif)
{
    std::lock_guard lk(cacheLock());
    NotifUnregisterLocked(notif);
}

// --- building

void TOrderBitmapCacheItem::onBitmapBuild()
{
    // Keeps the item alive through the build and the listeners' calls, even if the cache and the
    // other holders drop it meanwhile.
    std::shared_ptr<TOrderBitmapCacheItem> self = shared_from_this();
    TImageSource* src = nullptr;
    {
        std::lock_guard lk(cacheLock());
        if (LoadedLocked()) {
            LogDebug(QStringLiteral("TOrderCachedBitmap.onBitmapBuild: already called"));
            return;
        }
        // One build at a time per item. A second thread arriving here fails instead of waiting;
        // through IsBitmapLoaded it simply sees false.
        if (fInBitmapBuild)
            throw Exception(QStringLiteral("TOrderCachedBitmap.onBitmapBuild: reentrance !"));
        if (fCacheDetached)
            throw ECancel();
        // The source is read under the same lock that its destruction takes,
        // and the build is listed before the lock goes: the source then waits
        // for this build before it dies.
        src = fImageSource;
        fInBitmapBuild = true;
        buildsInProgress().push_back({ this, src, std::this_thread::get_id() });
    }
    // Has to run on every way out. It frees the item for another build, takes the entry out and
    // wakes the threads waiting in CacheDetach, onImageSourceDestroyed or WaitBuildsOf.
    auto buildEnd = [this] {
        std::lock_guard lk(cacheLock());
        fInBitmapBuild = false;
        std::erase_if(buildsInProgress(), [this](const TBuildEntry& b) { return b.item == this; });
        buildEndCv().notify_all();
    };
    try {
        QImage surface;
        try {
            src->onAsyncBitmapBuild(fMain, fBitmapWidthMax, fBitmapHeightMax, fBitmapMode, surface);
            // The rendering just made is dropped when urgent work is waiting in this thread's
            // queue. ETaskRetry passes through onBitmapBuildError untouched and leaves the task
            // recorded for another run.
            if (TThreadTaskQueueWithoutThread* q = TThreadTaskQueueWithoutThread::Current();
                q && q->hasHighPriorityTasks())
                throw ETaskRetry(QStringLiteral("High priority tasks requested"));
            // A picture found broken stays so until one of its bitmaps is
            // built: cleared at the start of any build, it read as sound
            // while that build ran, and for good when the build was then
            // cancelled or put off (a tap on its tile then kept its print).
            src->onBitmapLoadErrorClear(fMain);
            // Listeners are told inside this call, while the build is still listed, so the source
            // cannot finish its destruction on another thread before they have returned.
            onBitmapBuilt(std::move(surface), TZebbitmap(), false);
        } catch (const std::exception& e) {
            surface = QImage();
            // False means the error was not dealt with, and the throw below passes on the original
            // one. True means the source took note of it and the build counts as ended.
            if (!onBitmapBuildError(e))
                throw;
        }
    } catch (...) {
        buildEnd();
        throw;
    }
    buildEnd();
}

// Decides how a failed build ends. Cancellations and retries go back to the caller untouched.
// Another error is offered to the source: if it accepts, the listeners are told although there are
// no pixels, and true is returned.
bool TOrderBitmapCacheItem::onBitmapBuildError(const std::exception& e)
{
    if (isCancelError(e) || isRetryError(e))
        return false;
    // A bitmap no longer wanted (its item left the cache, its task was asked
    // to stop) ends its build as cancelled, whatever the build failed on: its
    // result would be thrown away, and its source gets no placeholder for it.
    // A picture still wanted is built again and tells its failure then.
    if (fCacheDetached || TThreadTaskQueueWithoutThread::TaskToCancel()) {
        LogDebug(QStringLiteral("TOrderCachedBitmap.onBitmapBuildError: bitmap no longer wanted"), e);
        throw ECancel();
    }
    try {
        TImageSource* src;
        {
            std::lock_guard lk(cacheLock());
            src = fImageSource;
        }
        // The source cannot die here: this build is listed as in progress.
        if (!src || !src->onBitmapLoadError(fMain, e))
            return false;
        // Stores no pixels, so the item stays unloaded, but the listeners hear of it and can ask
        // again. If this call is cancelled, the handler below returns false and the first error
        // goes on.
        onBitmapBuilt(QImage(), TZebbitmap(), true);
        return true;
    } catch (const std::exception& e2) {
        if (!isCancelError(e2))
            LogError(QStringLiteral("TOrderCachedBitmap.onBitmapBuildError"), e2);
        return false;
    }
}

void TOrderBitmapCacheItem::onBitmapBuilt(QImage surface, TZebbitmap bitmap, bool bError)
{
    // Empty pixels are accepted for an error only. Otherwise the listeners would be told of a
    // bitmap that is not there.
    if (!bError && surface.isNull() && bitmap.isNull())
        throw Exception(QStringLiteral("TOrderCachedBitmap.onBitmapBuilt: called without bitmap"));
    // An early way out without the lock. The check that decides is the one made again under the
    // lock, as the item may be detached between the two.
    if (fCacheDetached)
        throw ECancel();
    std::vector<IOrderBitmapNotifRef> taken;
    {
        std::lock_guard lk(cacheLock());
        TThreadTaskQueueWithoutThread::CheckCancel();
        // A result that arrives after the item left the cache is thrown away:
        // its weight would count for an item that the cache no longer holds.
        if (fCacheDetached)
            throw ECancel();
        if (LoadedLocked())
            throw Exception(QStringLiteral("TOrderCachedBitmap.onBitmapBuilt: already called"));
        // Taken out under the lock and told after it is released: a listener may call back into
        // the cache or register again, and neither then disturbs this loop.
        taken.swap(fListNotif);
        fBitmapSurface = std::move(surface);
        fBitmap = std::move(bitmap);
        fBitmapSize = QSizeF(-1, -1);
        fFullBitmapSize = QSizeF(-1, -1);
        byteWeightUpdateLocked();
    }
    const IOrderBitmapRef self = shared_from_this();
    for (const auto& n : taken) {
        try {
            n->OnOrderBitmapLoaded(self);
        } catch (const std::exception& e) {
            // One listener's failure must not keep the others from being told, nor make a build
            // that has succeeded count as failed.
            if (!isCancelError(e))
                LogError(QStringLiteral("TOrderCachedBitmap.onBitmapBuilt / notifs"), e);
        }
    }
}

// --- task cancellation and detach

bool TOrderBitmapCacheItem::loadTaskCancel(ThreadTaskWaitMode waitMode)
{
    // Returns true when no task remains to be stopped. The task is taken out of the item under the
    // lock, but asked to cancel without it, because a running task needs the lock to reach its
    // end.
    IThreadTaskRef task;
    {
        std::lock_guard lk(cacheLock());
        task = std::move(fLoadTask);
        fLoadTask.reset();
    }
    if (!task)
        return true;
    if (task->CancelAsk(waitMode))
        return true;
    std::lock_guard lk(cacheLock());
    // The cancellation was not completed. The task is recorded again so that the item still knows
    // of it, unless a new request has put its own task there meanwhile or this one has ended by
    // now.
    if (fLoadTask)
        LogDebug(QStringLiteral("TOrderBitmapCacheItem.loadTaskCancel: task renewed"));
    else if (!task->IsDone())
        fLoadTask = task;
    return false;
}

bool TOrderBitmapCacheItem::CacheDetach(ThreadTaskWaitMode waitMode)
{
    // The item leaves whether or not a running build could be stopped: a
    // build that ends later finds it detached and throws its result away.
    loadTaskCancel(waitMode);
    TLock lk(cacheLock());
    DetachLocked();
    // A request may have recorded a new task between the cancellation and the lock. The queue's
    // data for a task holds the item, so keeping the task here would let the two hold each other.
    fLoadTask.reset();
    if (waitMode == ttwm_wait) {
        // A build run at once (not through a task) is not reached by the
        // cancellation: wait until it has let go of the source.
        const auto self = std::this_thread::get_id();
        auto building = [&] {
            return std::any_of(buildsInProgress().begin(), buildsInProgress().end(), [&](const TBuildEntry& b) {
                // A build of the calling thread itself is left out: it cannot end while this very
                // thread waits for it.
                return b.item == this && b.thread != self;
            });
        };
        while (building()) {
            // The build may be waiting for a call that only the main thread can carry out, as
            // MainThreadSynchro asks for. The main thread therefore runs such calls between its
            // waits, with the lock released. The short wait brings it back to them even when no
            // build ends.
            if (TThreadTaskQueueWithoutThread::IsMainThread()) {
                lk.unlock();
                TThreadTaskQueueWithoutThread::ProcessPendingMainThreadCalls();
                lk.lock();
                if (!building())
                    break;
            }
            buildEndCv().wait_for(lk, 5ms);
        }
    }
    return true;
}

// --- control use

void TOrderBitmapCacheItem::ctrlUseStart()
{
    std::lock_guard lk(cacheLock());
    // Clears the mark but not the count, so the item stays in use during the pass until
    // controlEndUse has seen whether it was reached.
    fCtrlUsed = false;
}

void TOrderBitmapCacheItem::ctrlUseUsed()
{
    std::lock_guard lk(cacheLock());
    fCtrlUsed = true;
}

void TOrderBitmapCacheItem::ctrlUseInc()
{
    std::lock_guard lk(cacheLock());
    ++fCtrlUsedCount;
    // Marked at once, because the item joins the list in the middle of a pass. Unmarked, it would
    // be dropped again by the controlEndUse of that same pass.
    fCtrlUsed = true;
}

// True tells controlEndUse to take the item off the control's list; its use has then already been
// given back here.
bool TOrderBitmapCacheItem::ctrlUseEnd()
{
    {
        std::lock_guard lk(cacheLock());
        if (fCtrlUsed)
            return false;
    }
    ctrlUseDec();
    return true;
}

void TOrderBitmapCacheItem::ctrlUseDec()
{
    bool last;
    {
        std::lock_guard lk(cacheLock());
        // Each decrement must match an earlier ctrlUseInc. Refusing the extra one keeps the count
        // from going negative and hiding a later use.
        if (fCtrlUsedCount <= 0)
            throw Exception(QStringLiteral("TOrderBitmapCacheItem.ctrlUseDec: invalid call"));
        --fCtrlUsedCount;
        last = fCtrlUsedCount == 0;
    }
    // With no control left to show the bitmap, its load is called off. This happens after the lock
    // is released, as loadTaskCancel requires, and without waiting for a build under way.
    if (last)
        loadTaskCancel(ttwm_nowait);
}

bool TOrderBitmapCacheItem::ctrlDestroyed(IOrderBitmapNotif* ctrl)
{
    std::lock_guard lk(cacheLock());
    const auto before = fListNotif.size();
    std::erase_if(fListNotif, [ctrl](const IOrderBitmapNotifRef& n) { return n.get() == ctrl; });
    // True only when this call removed the last listener. A list that was empty before gives
    // false, so a load that nobody was waiting for through a listener is not cancelled by it.
    return fListNotif.size() != before && fListNotif.empty();
}

// --- pins

void TOrderBitmapCacheItem::Pin()
{
    std::lock_guard lk(cacheLock());
    // Each Pin needs its own Unpin, which throws when there is none left to undo. Both work on a
    // detached item too.
    ++fPinCount;
}

void TOrderBitmapCacheItem::Unpin()
{
    std::lock_guard lk(cacheLock());
    if (fPinCount <= 0)
        throw Exception(QStringLiteral("TOrderBitmapCacheItem.Unpin: invalid call"));
    --fPinCount;
}

// --- pixels and sizes

QSizeF TOrderBitmapCacheItem::BitmapSize()
{
    // Takes the first answer at hand: the remembered size, the pixels held, then the source. The
    // source is asked outside the lock, and a size not known from pixels is what the source
    // expects the rendering to be.
    TImageSource* src;
    {
        std::lock_guard lk(cacheLock());
        if (fBitmapSize.width() >= 0)
            return fBitmapSize;
        if (!fBitmap.isNull())
            return fBitmapSize = QSizeF(fBitmap.size());
        if (!fBitmapSurface.isNull())
            return fBitmapSize = QSizeF(fBitmapSurface.size());
        if (fCacheDetached)
            throw ECancel();
        src = fImageSource;
    }
    QSizeF s;
    // Without a limit the bitmap has the full size of the picture, so the question goes to
    // FullBitmapSize.
    if (fBitmapWidthMax != 0) {
        s = src->ImageSizeForMax(fBitmapWidthMax, fBitmapHeightMax, fBitmapMode);
        if (s.width() < 0)
            throw Exception(kNotLoaded);
    } else {
        s = FullBitmapSize();
    }
    std::lock_guard lk(cacheLock());
    fBitmapSize = s;
    return s;
}

QSizeF TOrderBitmapCacheItem::FullBitmapSize()
{
    TImageSource* src;
    bool loaded;
    {
        std::lock_guard lk(cacheLock());
        if (fFullBitmapSize.width() >= 0)
            return fFullBitmapSize;
        loaded = LoadedLocked();
        src = fImageSource;
    }
    QSizeF s;
    // The pixels tell the full size only for a bitmap built without limits. The two methods do not
    // chase each other: with a width limit of 0 and no pixels, BitmapSize comes here and the
    // source answers; with 800 x 600 pixels loaded, this method goes to BitmapSize, which reads
    // them.
    if (fBitmapWidthMax != 0 || !loaded) {
        if (!src)
            throw ECancel();
        s = src->ImageSize();
    } else {
        s = BitmapSize();
    }
    std::lock_guard lk(cacheLock());
    fFullBitmapSize = s;
    return s;
}

// Gives the bitmap form, converting the surface at the first request. It never starts a load:
// without pixels it throws.
TZebbitmap TOrderBitmapCacheItem::Bitmap()
{
    {
        std::lock_guard lk(cacheLock());
        if (!fBitmap.isNull())
            return fBitmap;
        if (fBitmapSurface.isNull())
            throw Exception(kNotLoaded);
    }
    TZebbitmap result;
    // The conversion runs on the main thread. The lock is released before the switch, otherwise
    // the main thread could not take it inside the call; the state is therefore checked anew
    // there, as another thread may have converted or reset the item.
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this, &result] {
        std::lock_guard lk(cacheLock());
        if (fBitmap.isNull()) {
            if (fBitmapSurface.isNull())
                throw Exception(kNotLoaded);
            // The pixels are moved over and the surface emptied, so the item does not pay for both
            // forms. The weight is then counted again, as the new form may differ.
            fBitmap = TZebbitmap(std::move(fBitmapSurface));
            fBitmapSurface = QImage();
            byteWeightUpdateLocked();
        }
        result = fBitmap;
    });
    return result;
}

// The counterpart of Bitmap: moves the pixels back into the surface form by the same steps, with
// the same second check on the main thread.
QImage TOrderBitmapCacheItem::BitmapSurface()
{
    {
        std::lock_guard lk(cacheLock());
        if (!fBitmapSurface.isNull())
            return fBitmapSurface;
        if (fBitmap.isNull())
            throw Exception(kNotLoaded);
    }
    QImage result;
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this, &result] {
        std::lock_guard lk(cacheLock());
        if (fBitmapSurface.isNull()) {
            if (fBitmap.isNull())
                throw Exception(kNotLoaded);
            fBitmapSurface = QImage(std::move(fBitmap));
            fBitmap = TZebbitmap();
            byteWeightUpdateLocked();
        }
        result = fBitmapSurface;
    });
    return result;
}

void TOrderBitmapCacheItem::Reset()
{
    if (fCacheDetached)
        throw ECancel();
    // The pixels are moved into these locals and freed when the method returns, after the lock is
    // released. The item stays in the cache under its key, and the next request builds it again.
    QImage surface;
    TZebbitmap bitmap;
    {
        std::lock_guard lk(cacheLock());
        if (fCacheDetached)
            throw ECancel();
        surface = std::move(fBitmapSurface);
        bitmap = std::move(fBitmap);
        fBitmapSurface = QImage();
        fBitmap = TZebbitmap();
        fBitmapSize = QSizeF(-1, -1);
        fFullBitmapSize = QSizeF(-1, -1);
        // The pixels are gone now: so is their weight.
        byteWeightUpdateLocked();
    }
}

// ---------------------------------------------------------------------------
// The proxy.

TOrderBitmapCacheNotifProxy::TOrderBitmapCacheNotifProxy(QObject* comp) : fComponent(comp), fComponentRaw(comp)
{
}

// The pointer returned is no longer covered by the lock, so it must be used on the main thread,
// where controls are destroyed.
QObject* TOrderBitmapCacheNotifProxy::componentAlive()
{
    std::lock_guard lk(cacheLock());
    // QPointer also covers a control that never reported its end.
    return fComponentRaw ? fComponent.data() : nullptr;
}

void TOrderBitmapCacheNotifProxy::tell(const IOrderBitmapRef& bmp)
{
    QObject* comp = componentAlive();
    if (!comp)
        return;
    auto* notif = dynamic_cast<IOrderBitmapNotif*>(comp);
    // The cast fails when the object no longer has its listener part, for instance while its base
    // class destructor runs.
    if (!notif)
        throw Exception(QStringLiteral("TOrderBitmapCacheNotifProxy.OnOrderBitmapLoaded: invalid component"));
    LogDebugFmt(QStringLiteral("TOrderBitmapCacheNotifProxy.OnOrderBitmapLoaded: comp=%s(%p)"),
                { QString::fromLatin1(comp->metaObject()->className()), quintptr(comp) });
    notif->OnOrderBitmapLoaded(bmp);
}

void TOrderBitmapCacheNotifProxy::OnOrderBitmapLoaded(const IOrderBitmapRef& bmp)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Told directly on the main thread, or when there is no application object whose event loop
    // could carry the call.
    if (TThreadTaskQueueWithoutThread::IsMainThread() || !app) {
        tell(bmp);
        return;
    }
    {
        std::lock_guard lk(cacheLock());
        // Spares a queued call for a control already gone. It may still go before the call
        // arrives, which is why tell looks again.
        if (!fComponentRaw)
            return;
    }
    // The control is looked at on the main thread only, when the call
    // arrives.
    std::shared_ptr<TOrderBitmapCacheNotifProxy> self = shared_from_this();
    QMetaObject::invokeMethod(
        app,
        [self, bmp] {
            // Nothing may be thrown into Qt's event loop, which runs this call. The captured
            // references keep the proxy and the bitmap alive until then.
            try {
                self->tell(bmp);
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TOrderBitmapCacheNotifProxy.OnOrderBitmapLoaded"), e);
            }
        },
        Qt::QueuedConnection);
}

void TOrderBitmapCacheNotifProxy::onControlDestroyed()
{
    // The caller holds the cache lock. Calls already queued then find no component and do nothing.
    fComponentRaw = nullptr;
    if (!TThreadTaskQueueWithoutThread::IsMainThread())
        LogError(QStringLiteral("TOrderBitmapCacheNotifProxy.onControlDestroyed: control destroyed by another "
                                "thread than the main thread"));
}

// ---------------------------------------------------------------------------
// The cache.

TOrderBitmapCache::TOrderBitmapCache(IMainFrame* main) : fMain(main) { }

TOrderBitmapCache::~TOrderBitmapCache()
{
    // The order matters: sources are released first, waiting for their builds; then the remaining
    // items are detached. Only after that do the use counts go back, when the items no longer
    // refer to this cache.
    sourcesLeftDetach();
    ClearAll();
    if (!fCtrlUsedDico.empty())
        LogFatalFmt(QStringLiteral("TOrderCachedBitmap.Destroy: missing call to BitmapCacheCtrlDestroyed: %d"),
                    { qint64(fCtrlUsedDico.size()) });
    // Release the use counts that those controls still hold, so that the
    // items (which may outlive the cache in a caller's hands) end clean.
    for (auto& [ctrl, items] : fCtrlUsedDico)
        for (const auto& item : items) {
            try {
                item->ctrlUseDec();
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TOrderCachedBitmap.Destroy"), e);
            }
        }
    fCtrlUsedDico.clear();
    // Proxies can outlive the cache inside queued calls. Cutting them off here keeps such a call
    // from reaching a control.
    std::lock_guard lk(cacheLock());
    for (auto& [comp, proxy] : fCtrlNotifLst)
        proxy->onControlDestroyed();
    fCtrlNotifLst.clear();
}

qint64 TOrderBitmapCache::CacheSizeMax() const
{
    std::lock_guard lk(cacheLock());
    return fCacheSizeMax;
}

void TOrderBitmapCache::SetCacheSizeMax(qint64 value)
{
    std::lock_guard lk(cacheLock());
    // Lower values are raised to the minimum. Nothing is evicted here; the new limit takes effect
    // at the next CleanUp, which every Access begins with.
    fCacheSizeMax = std::max(value, CacheSizeMaxMin);
}

qint64 TOrderBitmapCache::CacheSizeActual() const
{
    std::lock_guard lk(cacheLock());
    return fCacheSizeActual;
}

qint32 TOrderBitmapCache::ItemCountMax() const
{
    std::lock_guard lk(cacheLock());
    return fItemCountMax;
}

void TOrderBitmapCache::SetItemCountMax(qint32 value)
{
    std::lock_guard lk(cacheLock());
    fItemCountMax = std::max(value, ItemCountMaxMin);
}

qint32 TOrderBitmapCache::ItemCountActual() const
{
    std::lock_guard lk(cacheLock());
    return qint32(fItems.size());
}

// Adds up what each item has reported. Under the lock it must equal fCacheSizeActual; a difference
// means a change of weight went uncounted.
qint64 TOrderBitmapCache::CountedWeightSum() const
{
    std::lock_guard lk(cacheLock());
    qint64 sum = 0;
    for (const auto& item : fItemsLru)
        sum += static_cast<TOrderBitmapCacheItem*>(item.get())->CountedLocked();
    return sum;
}

// Keys from the least to the most recently used, which is the order in which CleanUp considers the
// items.
std::vector<TOrderBitmapCacheId> TOrderBitmapCache::LruKeys() const
{
    std::lock_guard lk(cacheLock());
    std::vector<TOrderBitmapCacheId> keys;
    keys.reserve(fItemsLru.size());
    for (const auto& item : fItemsLru)
        keys.push_back(item->CacheKey());
    return keys;
}

void TOrderBitmapCache::onByteWeightChanged(qint64 oldWeight, qint64 newWeight)
{
    // The caller holds the lock, and the frame's handler is called with it held. A change from
    // 1,000,300 to 300 lowers the total by 1,000,000; a total below zero shows that some weight
    // was given back twice.
    fCacheSizeActual += newWeight - oldWeight;
    if (fCacheSizeActual < 0)
        throw Exception(QStringLiteral("TOrderBitmapCache.onByteWeightChanged: invalid cache size"));
    if (fMain)
        fMain->OnBitmapCacheSizeChanged();
}

IOrderBitmapRef TOrderBitmapCache::Access(TImageSource* imageSource, int bitmapWidthMax, int bitmapHeightMax,
                                          TOrderBitmapMode bitmapMode)
{
    // Room is made before the lookup, so the item returned is never the one evicted by its own
    // request. The cache can thus exceed its limits by the newest item until the next call.
    CleanUp(false);
    if (!imageSource)
        throw Exception(QStringLiteral("TOrderBitmapCache.Access: no image source"));
    // The source may name another one to stand for it. Keys, attachment and invalidation all go by
    // that one, so sources that name the same one share their bitmaps.
    imageSource = imageSource->GetImageCacheRef();
    IOrderBitmapForCacheRef result;
    {
        std::lock_guard lk(cacheLock());
        const TOrderBitmapCacheId key { imageSource, bitmapWidthMax, bitmapHeightMax, qint32(bitmapMode) };
        if (auto it = fItems.find(key); it != fItems.end()) {
            // Moves the entry to the recently used end without copying it; the iterator kept in
            // the map stays valid.
            fItemsLru.splice(fItemsLru.end(), fItemsLru, it->second);
            result = *it->second;
        } else {
            auto item = std::make_shared<TOrderBitmapCacheItem>(this, fMain, imageSource, bitmapWidthMax,
                                                                bitmapHeightMax, bitmapMode);
            // Called before anything is inserted, so an exception here leaves the list and the map
            // as they were.
            imageSource->onImageCacheAttached(this);
            fSourcesAttached.insert(imageSource);
            item->fLruPos = fItemsLru.insert(fItemsLru.end(), item);
            fItems.emplace(key, item->fLruPos);
            item->byteWeightUpdateLocked();
            result = item;
        }
    }
    // Only a paint pass on the main thread records its uses: a worker's
    // access during that pass is not the control's.
    if (TThreadTaskQueueWithoutThread::IsMainThread()) {
        QObject* ctrl;
        {
            std::lock_guard lk(cacheLock());
            ctrl = fCurrentCtrl;
        }
        if (ctrl)
            controlUseRecord(ctrl, result);
    }
    return result;
}

bool TOrderBitmapCache::ToCleanUpLocked() const
{
    // Two items are always kept, however heavy, so that bitmaps larger than the limit do not push
    // each other out at every request.
    if (fItems.size() <= 2)
        return false;
    return qint64(fItems.size()) > fItemCountMax || fCacheSizeActual > fCacheSizeMax;
}

bool TOrderBitmapCache::ToCleanUp()
{
    std::lock_guard lk(cacheLock());
    return ToCleanUpLocked();
}

// Drops unused items from the least recently used end until the limits are met, or all unused ones
// with force. Items in use move to the other end and are passed over.
void TOrderBitmapCache::CleanUp(bool force)
{
    TLock lk(cacheLock());
    // Bounds the loop, since items in use stay in the list. With 5 items all in use, each is moved
    // once, the list is back in its first order after 5 steps, and the loop ends although a limit
    // is still exceeded.
    size_t steps = fItemsLru.size();
    while (steps > 0 && !fItemsLru.empty() && (force || ToCleanUpLocked())) {
        --steps;
        IOrderBitmapForCacheRef item = fItemsLru.front();
        auto* it = static_cast<TOrderBitmapCacheItem*>(item.get());
        if (it->IsUsedLocked()) {
            fItemsLru.splice(fItemsLru.end(), fItemsLru, fItemsLru.begin());
            continue;
        }
        // The key is read while the item still knows its source; after DetachLocked this entry
        // could no longer be found.
        fItems.erase(item->CacheKey());
        fItemsLru.pop_front();
        it->fLruPos = {};
        // The weight leaves the total right here, under the same lock as
        // the removal, so the total always matches the items held.
        it->DetachLocked();
        // The task is cancelled and the item possibly freed without the lock. The list may change
        // meanwhile, so the loop starts again from its front and keeps no iterator.
        lk.unlock();
        item->CacheDetach(ttwm_nowait);
        item.reset();
        lk.lock();
    }
}

void TOrderBitmapCache::DetachAll(const std::vector<IOrderBitmapForCacheRef>& items, ThreadTaskWaitMode waitMode)
{
    for (const auto& item : items) {
        // A failure with one item must not leave the rest with their tasks running.
        try {
            item->CacheDetach(waitMode);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TOrderBitmapCache.CacheDetach"), e);
        }
    }
}

void TOrderBitmapCache::ClearAll()
{
    std::vector<IOrderBitmapForCacheRef> items;
    {
        std::lock_guard lk(cacheLock());
        // The references are copied first, so no item is freed while the lock is held. Items in
        // use are removed as well, unlike in CleanUp.
        items.assign(fItemsLru.begin(), fItemsLru.end());
        fItemsLru.clear();
        fItems.clear();
        for (const auto& item : items)
            static_cast<TOrderBitmapCacheItem*>(item.get())->DetachLocked();
    }
    DetachAll(items, ttwm_nowait);
}

void TOrderBitmapCache::sourcesLeftDetach()
{
    // Whatever owns those sources (a list on screen, the last reference a
    // worker drops) destroys them after the cache: they must not tell a cache
    // that is gone.
    std::vector<TImageSource*> left;
    {
        // The lock is held while each source is told, so none of them can go away in the middle of
        // the loop.
        std::lock_guard lk(cacheLock());
        // A source in the set is whole: one that goes leaves the set under
        // this lock before it is freed.
        for (TImageSource* src : fSourcesAttached)
            if (src->onImageCacheGone(this))
                left.push_back(src);
        fSourcesAttached.clear();
    }
    DetachesUnderWayWait();
    // Their bitmaps go and their builds end now, as if they had gone
    // themselves (the source is only compared here, never used).
    for (TImageSource* src : left)
        onImageSourceDestroyed(src);
}

// Must end before the source's memory is freed. It removes the source's items, in use or not, and
// returns once no build on another thread uses the source.
void TOrderBitmapCache::onImageSourceDestroyed(TImageSource* src)
{
    std::vector<IOrderBitmapForCacheRef> items;
    {
        std::lock_guard lk(cacheLock());
        fSourcesAttached.erase(src);
        for (auto it = fItemsLru.begin(); it != fItemsLru.end();) {
            if ((*it)->ImageSource() == src) {
                // Collected first and detached after the loop, because detaching clears the source
                // that this comparison and the map key need.
                items.push_back(*it);
                fItems.erase((*it)->CacheKey());
                it = fItemsLru.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& item : items)
            static_cast<TOrderBitmapCacheItem*>(item.get())->DetachLocked();
    }
    DetachAll(items, ttwm_wait);
    // Builds of items that had already left the cache may still run with
    // this source: the source must outlive them.
    TLock lk(cacheLock());
    const auto self = std::this_thread::get_id();
    auto building = [&] {
        return std::any_of(buildsInProgress().begin(), buildsInProgress().end(),
                           [&](const TBuildEntry& b) { return b.source == src && b.thread != self; });
    };
    while (building()) {
        // As in CacheDetach, the main thread keeps serving the calls that a build may be waiting
        // for.
        if (TThreadTaskQueueWithoutThread::IsMainThread()) {
            lk.unlock();
            TThreadTaskQueueWithoutThread::ProcessPendingMainThreadCalls();
            lk.lock();
            if (!building())
                break;
        }
        buildEndCv().wait_for(lk, 5ms);
    }
}

// Returns true when no other thread builds with this source. Unlike the waits above it has a time
// limit and does not run pending main thread calls.
bool TOrderBitmapCache::WaitBuildsOf(const TImageSource* src, int timeoutMs, int pauseMs)
{
    TLock lk(cacheLock());
    const auto self = std::this_thread::get_id();
    auto building = [&] {
        return std::any_of(buildsInProgress().begin(), buildsInProgress().end(),
                           [&](const TBuildEntry& b) { return b.source == src && b.thread != self; });
    };
    if (!building()) {
        // With nothing to wait for, it pauses for at most pauseMs, less if any build ends, and
        // then looks again, since a build may have started meanwhile. Negative times count as 0.
        buildEndCv().wait_for(lk, std::chrono::milliseconds(std::max(0, pauseMs)));
        return !building();
    }
    return buildEndCv().wait_for(lk, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return !building(); });
}

// Drops the source's bitmaps after its picture has changed, except exceptBmp; a null exceptBmp
// spares none. The source lives on, so running builds are not waited for: they find their item
// detached and their result is discarded. Listeners waiting on a dropped item are not told.
void TOrderBitmapCache::onImageSourceInvalidate(TImageSource* src, IOrderBitmapRef exceptBmp)
{
    std::vector<IOrderBitmapForCacheRef> items;
    {
        std::lock_guard lk(cacheLock());
        for (auto it = fItemsLru.begin(); it != fItemsLru.end();) {
            if ((*it)->ImageSource() == src && static_cast<IOrderBitmap*>(it->get()) != exceptBmp.get()) {
                items.push_back(*it);
                fItems.erase((*it)->CacheKey());
                it = fItemsLru.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& item : items)
            static_cast<TOrderBitmapCacheItem*>(item.get())->DetachLocked();
    }
    DetachAll(items, ttwm_nowait);
}

// --- control use protocol

void TOrderBitmapCache::controlStartUse(QObject* ctrl)
{
    checkMainThread();
    {
        std::lock_guard lk(cacheLock());
        // Passes of two controls cannot overlap, because Access credits its uses to the one
        // control stored here.
        if (fCurrentCtrl && fCurrentCtrl != ctrl)
            throw Exception(QStringLiteral("TOrderBitmapCache.controlStartUse: in use"));
        fCurrentCtrl = ctrl;
    }
    // All items from earlier passes lose their mark. If A and B were recorded and this pass
    // reaches only B, controlEndUse gives back the use of A and keeps B.
    if (auto it = fCtrlUsedDico.find(ctrl); it != fCtrlUsedDico.end())
        for (const auto& item : it->second)
            item->ctrlUseStart();
}

void TOrderBitmapCache::controlEndUse(QObject* ctrl, bool bUseCleanEnabled)
{
    checkMainThread();
    {
        std::lock_guard lk(cacheLock());
        if (fCurrentCtrl != ctrl)
            throw Exception(QStringLiteral("TOrderBitmapCache.controlEndUse: control is not the current one"));
        // Cleared before the early return below, so Access stops recording even when no uses are
        // released.
        fCurrentCtrl = nullptr;
    }
    // The pass then removes nothing: items it did not reach keep their use until a later pass ends
    // with cleaning enabled.
    if (!bUseCleanEnabled)
        return;
    auto it = fCtrlUsedDico.find(ctrl);
    if (it == fCtrlUsedDico.end())
        return;
    std::erase_if(it->second, [](const IOrderBitmapForCacheRef& item) { return item->ctrlUseEnd(); });
}

void TOrderBitmapCache::controlUseRecord(QObject* ctrl, const IOrderBitmapForCacheRef& item)
{
    auto& list = fCtrlUsedDico[ctrl];
    // An item already listed is only marked again; counting it twice would leave a use that the
    // single release of the control never gives back.
    if (std::find(list.begin(), list.end(), item) != list.end()) {
        item->ctrlUseUsed();
        return;
    }
    list.push_back(item);
    item->ctrlUseInc();
}

IOrderBitmapNotifRef TOrderBitmapCache::NotifProxyFor(QObject* comp)
{
    // The caller holds the lock. One proxy per control serves all items, so its end needs
    // reporting in one place only.
    auto& proxy = fCtrlNotifLst[comp];
    if (!proxy)
        proxy = std::make_shared<TOrderBitmapCacheNotifProxy>(comp);
    return proxy;
}

IOrderBitmapNotifRef TOrderBitmapCache::NotifProxyFind(QObject* comp) const
{
    auto it = fCtrlNotifLst.find(comp);
    return it == fCtrlNotifLst.end() ? IOrderBitmapNotifRef() : it->second;
}

// To be called while the control is still whole: once its listener part is destroyed, the cast
// below gives null and its proxy would be kept.
void TOrderBitmapCache::controlDestroyed(QObject* ctrl)
{
    checkMainThread();
    if (dynamic_cast<IOrderBitmapNotif*>(ctrl)) {
        std::vector<IOrderBitmapForCacheRef> toCancel;
        {
            std::lock_guard lk(cacheLock());
            auto it = fCtrlNotifLst.find(ctrl);
            if (it != fCtrlNotifLst.end()) {
                std::shared_ptr<TOrderBitmapCacheNotifProxy> proxy = it->second;
                // The proxy leaves the map at once, so a new control created at the same address
                // gets one of its own.
                fCtrlNotifLst.erase(it);
                proxy->onControlDestroyed();
                for (const auto& item : fItemsLru)
                    if (item->ctrlDestroyed(proxy.get()))
                        toCancel.push_back(item);
            }
        }
        // Loads whose last listener was this control are called off after the lock is released.
        for (const auto& item : toCancel)
            item->loadTaskCancel(ttwm_nowait);
    }
    // The list leaves the map before its uses are given back, so no later pass can find this
    // control's address there.
    auto node = fCtrlUsedDico.extract(ctrl);
    if (!node.empty())
        for (const auto& item : node.mapped())
            item->ctrlUseDec();
}

qint64 TOrderBitmapCache::memoryDebugDump()
{
    std::lock_guard lk(cacheLock());
    const qint64 count = qint64(fItemsLru.size());
    LogInfoFmt(QStringLiteral("TOrderBitmapCache.memoryDebugDump: START: cache: %.3fMB (%u, %d) -----------------"),
               { double(fCacheSizeActual) / 1048576.0, count, fCacheSizeActual });
    qint64 sum = 0;
    int n = 0;
    for (const auto& item : fItemsLru) {
        // Measures each item afresh instead of adding the counted figures, so the end line can be
        // compared with the running total in the start line.
        sum += item->BitmapByteWeight();
        LogInfoFmt(QStringLiteral(" - bmp n°%d: %s"), { n++, item->DbgInfo() });
    }
    LogInfoFmt(QStringLiteral("TOrderBitmapCache.memoryDebugDump: END: calculated: %.3fMB (%u, %d) -----------------"),
               { double(sum) / 1048576.0, count, sum });
    return sum;
}
