#pragma once
// A mutation of a JPEG by its structure, for the progressive-JPEG eighth
// fuzz target: random bytes seldom make a scan that names a colour twice
// or a table redefined between two scans, and such structures are where
// the DC reader and the decoder may part. The file is cut into its
// segments (a scan with its coded data) and one of them is changed: a
// scan repeated, dropped or moved; a scan's colours, tables, band or
// successive approximation changed; a Huffman or quantization table
// redefined between scans or altered; a restart interval set between
// scans; the coded data cut or a marker put in it.
#include <cstddef>
#include <cstdint>

// Mutates data (size bytes, room for maxSize) in place and answers its new
// size; fallback (the fuzzer's own byte mutation) serves what is no JPEG
// and a share of the rest. The same seed gives the same mutation.
using TJpegByteMutate = size_t (*)(uint8_t* data, size_t size, size_t maxSize);
size_t JpegScansMutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed, TJpegByteMutate fallback);
