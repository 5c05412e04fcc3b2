#pragma once
// Whether an image source leaves the bitmap cache in the destructor of its
// own class (before any of its members or overrides go): the source is
// attached to a cache that records, when told that a source goes, the class
// whose destructor was running, then destroyed.
#include "UImageSource.h"

#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>
#include <vector>

namespace imagesourcedetach {

class DetachRecorder : public TImageCache {
public:
    void onImageSourceDestroyed(TImageSource* src) override { fToldBy.push_back(&typeid(*src)); }
    void onImageSourceInvalidate(TImageSource*, IOrderBitmapRef) override { }
    std::vector<const std::type_info*> fToldBy;
};

inline void leavesInItsOwnDestructor(std::unique_ptr<TImageSource> src)
{
    DetachRecorder cache;
    const std::type_info& type = typeid(*src);
    src->onImageCacheAttached(&cache);
    src.reset();
    ASSERT_EQ(cache.fToldBy.size(), 1u);
    EXPECT_EQ(*cache.fToldBy[0], type) << "told by " << cache.fToldBy[0]->name();
}

} // namespace imagesourcedetach
