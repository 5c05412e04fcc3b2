// libFuzzer target for the progressive JPEG read at an eighth from its DC
// coefficients, held against the decoder; its mutation changes the files'
// structure (scans, colours, tables, restart intervals) as well as bytes.
#include "JpegScansFuzzEntry.h"
#include "JpegScansMutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegScansFuzzOneInput(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return JpegScansMutate(data, size, maxSize, seed, LLVMFuzzerMutate);
}
