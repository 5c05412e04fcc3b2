#include "UImageSource.h"

#include "UAppExceptions.h"
#include "UDebug.h"

TImageSource::TImageSource() = default;

TImageSource::~TImageSource()
{
    ImageCacheDetach();
}

void TImageSource::ImageCacheDetach()
{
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

void TImageSource::onBitmapLoadErrorClear(IMainFrame* /*main*/)
{
}

bool TImageSource::onBitmapLoadError(IMainFrame* /*main*/, const std::exception& /*ex*/)
{
    return false;
}
