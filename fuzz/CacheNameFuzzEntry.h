#pragma once
// The one entry of the media cache's name fuzz target, shared by the
// libFuzzer program and the test that replays its seed corpus.
#include <cstddef>
#include <cstdint>

// The input is two names of a medium: the first byte tells how many UTF-16
// units the first name takes (modulo the units there are), the rest are the
// units, low byte first, so that any unit can stand in a name (a control, a
// half of a broken surrogate pair). Aborts when two different names get one
// cache file name, when a cache file name is not one the shared file-name
// routine leaves as it is (or is longer than the cache allows, or names a
// folder or its parent), or when a name that fits does not come back whole.
void CacheNameFuzzOneInput(const uint8_t* data, size_t size);
