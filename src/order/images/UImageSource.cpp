#include "UImageSource.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UThreadTaskQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// Held shared by a source from the moment it takes its cache pointer to
// leave until the cache has been told; a cache that goes takes it alone once,
// after its sources forgot it, so that none of them still uses it.
std::shared_mutex& detachLock()
{
    static std::shared_mutex lock;
    return lock;
}

// The sources announced to readers outside the cache (how many times), and
// those held by one now.
struct THoldRegistry {
    std::mutex sync;
    std::condition_variable ended;
    std::unordered_map<const TImageSource*, int> announced;
    std::unordered_multiset<const TImageSource*> held;
    // Sources whose detach waits for their readers.
    std::unordered_multiset<const TImageSource*> going;
    std::atomic<bool> used { false };
};

THoldRegistry& holds()
{
    static THoldRegistry registry;
    return registry;
}

void holdForget(const TImageSource* src)
{
    THoldRegistry& r = holds();
    if (!r.used.load(std::memory_order_acquire))
        return;
    std::unique_lock lk(r.sync);
    r.announced.erase(src);
    if (r.held.count(src) == 0)
        return;
    r.going.insert(src);
    // A reader's build may wait for the main thread: the main thread keeps
    // serving it meanwhile.
    while (r.held.count(src) != 0) {
        r.ended.wait_for(lk, std::chrono::milliseconds(1));
        if (TThreadTaskQueueWithoutThread::IsMainThread()) {
            lk.unlock();
            TThreadTaskQueueWithoutThread::ProcessPendingMainThreadCalls();
            lk.lock();
        }
    }
    r.going.erase(r.going.find(src));
}

} // namespace

void TImageSource::HoldAnnounce(TImageSource* src)
{
    THoldRegistry& r = holds();
    std::lock_guard lk(r.sync);
    r.used.store(true, std::memory_order_release);
    ++r.announced[src];
}

bool TImageSource::HoldBegin(TImageSource* src)
{
    THoldRegistry& r = holds();
    std::lock_guard lk(r.sync);
    auto it = r.announced.find(src);
    if (it == r.announced.end())
        return false;
    if (--it->second <= 0)
        r.announced.erase(it);
    r.held.insert(src);
    return true;
}

void TImageSource::HoldEnd(TImageSource* src, bool announceAgain)
{
    THoldRegistry& r = holds();
    {
        std::lock_guard lk(r.sync);
        if (auto it = r.held.find(src); it != r.held.end())
            r.held.erase(it);
        if (announceAgain && r.going.count(src) == 0)
            ++r.announced[src];
    }
    r.ended.notify_all();
}

bool TImageSource::HoldGoing(const TImageSource* src)
{
    THoldRegistry& r = holds();
    std::lock_guard lk(r.sync);
    return r.going.count(src) != 0;
}

TImageSource::THoldCancel::THoldCancel(const TImageSource* src)
    : fSrc(src)
    , fOuter(ThreadCancel::CurrentSource())
    , fScope(this)
{
}

bool TImageSource::THoldCancel::IsCancelRequested() const
{
    return (fOuter && fOuter->IsCancelRequested()) || HoldGoing(fSrc);
}

void TImageCache::DetachesUnderWayWait()
{
    std::unique_lock lk(detachLock(), std::defer_lock);
    // A source telling the cache may wait for a build that needs the main
    // thread: the main thread keeps serving it meanwhile.
    while (!lk.try_lock()) {
        if (TThreadTaskQueueWithoutThread::IsMainThread())
            TThreadTaskQueueWithoutThread::ProcessPendingMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TImageSource::TImageSource() = default;

TImageSource::~TImageSource()
{
    ImageCacheDetach();
}

void TImageSource::ImageCacheDetach()
{
    holdForget(this);
    if (!fcache.load(std::memory_order_acquire))
        return;
    std::shared_lock underWay(detachLock());
    if (TImageCache* cache = fcache.exchange(nullptr)) {
        // Inside a destructor, typeid names the class being destroyed.
        if (const std::type_info* attached = fAttachedType.load(); attached && *attached != typeid(*this))
            LogError(QStringLiteral("TImageSource.Destroy: %1 left the bitmap cache only in the destructor of %2: "
                                    "builds may have run on it half-destroyed")
                         .arg(TypeDisplayName(*attached), TypeDisplayName(typeid(*this))));
        try {
            cache->onImageSourceDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TImageSource.Destroy"), e);
        } catch (...) {
            LogError(QStringLiteral("TImageSource.Destroy"));
        }
    }
}

TImageSource* TImageSource::GetImageCacheRef()
{
    return this;
}

void TImageSource::CacheInvalidate(IOrderBitmapRef exceptBmp)
{
    if (TImageCache* cache = ImageCache())
        cache->onImageSourceInvalidate(this, std::move(exceptBmp));
}

void TImageSource::onImageCacheAttached(TImageCache* cache)
{
    TImageCache* expected = nullptr;
    if (fcache.compare_exchange_strong(expected, cache, std::memory_order_acq_rel)) {
        fAttachedType.store(&typeid(*this));
        return;
    }
    if (expected != cache)
        throw Exception(QStringLiteral("TImageSource.onImageCacheAttached : attached to another cache repository"));
}

bool TImageSource::onImageCacheGone(TImageCache* cache)
{
    TImageCache* expected = cache;
    if (!fcache.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        return false;
    fAttachedType.store(nullptr);
    return true;
}

void TImageSource::onBitmapLoadErrorClear(IMainFrame* /*main*/)
{
}

bool TImageSource::onBitmapLoadError(IMainFrame* /*main*/, const std::exception& /*ex*/)
{
    return false;
}
