// libFuzzer target for the progressive JPEG read at an eighth from its DC
// coefficients, held against the decoder.
#include "JpegScansFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegScansFuzzOneInput(data, size);
    return 0;
}
