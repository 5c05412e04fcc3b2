// libFuzzer target for the names of the media cache's copies.
#include "CacheNameFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CacheNameFuzzOneInput(data, size);
    return 0;
}
