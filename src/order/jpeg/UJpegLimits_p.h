#pragma once
// The limits every decode of a JPEG keeps, the decoder's (libjpeg) and the
// DC reader's (TJpegScansEighth) alike, set by the coded data the file
// holds: a few kilobytes must not cost the kiosk seconds or hundreds of
// megabytes, and a picture one of the two refuses for its cost the other
// refuses too (the thumbnail and the picture check read through the DC
// reader, a print through the decoder).
//
// Only the entropy-coded data of the scans counts: the bytes of a scan from
// the end of its header to the marker that ends it. Comments, application
// segments and tables buy nothing (a file padded with 64 MiB of comments
// may do what its scans' data allows, no more).
//
// - Memory: a picture in several scans holds the coefficients of all its
//   blocks until its last scan. The first scan of each colour codes each of
//   its blocks in one bit at least (Huffman), so a file holds at most eight
//   blocks for every byte of its coded data beyond a free allowance
//   (sixteen with arithmetic coding, refused beyond the usual work memory).
//   Held against the file's size when the frame is read (no more of it
//   can be coded data), and against the coded data read when the pixels
//   are made (a colour that no scan codes is held as well).
// - Scans: at most MostScans (real encoders write about ten).
// - Work: what the decoder does for a scan that its data does not pay for.
//   Every block the scan walks costs a visit, even inside a run of empty
//   blocks coded in a few bits; a refinement scan walks the coefficients of
//   its band in each of those blocks to find the ones already non-zero;
//   arithmetic decoding takes a decision for each coefficient of the band
//   whatever the bits spent on it. Work the data pays for (a Huffman code
//   read for a coefficient or a run of them) is bounded by the coded bytes.
//   Making the pixels once every scan is read is work too: each block's
//   inverse transform at the size asked for, each pixel's upsampling,
//   colour conversion and shrink. (Blocks whose coefficients are not all
//   known are not smoothed from their neighbours: the decoder is asked
//   not to.) The scans and the pixels together may ask for a free
//   allowance (what a flat picture of the frame's size costs, its pixels
//   included, up to that of a frame of 100 megapixels in four colours)
//   plus a share of every coded byte read before the scan.
// - Progression: a coefficient already known to its last bit does not
//   start a progression again (it would only be decoded once more), and
//   the coefficients of a colour do not come before its DC.
// A limit passed makes the picture one that cannot be read (Refusal says
// which limit); the decode stops at the scan that passes it, before its
// data is read (arithmetic decoding, whose blocks are counted as they are
// decoded, at the row that passes it). Both count the same: a scan walks the blocks of its one
// colour, or all the MCUs of the picture with their blocks of each colour
// it names.
//
// A decode also stops when its task is to stop or its file's deadline has
// passed: the stop given is polled between scans and as the blocks are
// decoded.
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

class TJpegLimits {
public:
    // Blocks of coefficients a decode in several scans may hold, for that
    // many bytes of coded data.
    static qint64 MostHeldBlocks(qint64 codedBytes, bool arithmetic = false);
    // Scans a file of that much coded data may hold.
    static int MostScans(qint64 codedBytes);
    // Work a picture of that many blocks may ask for, with that much coded
    // data read.
    // outputWork: that of the pixels made (OutputWork), part of the free
    // allowance as a flat picture pays it too.
    static qint64 MostWork(qint64 pictureBlocks, qint64 codedBytes, bool arithmetic = false, qint64 outputWork = 0);
    // The work of making the pixels of a picture of that many blocks at
    // scaleNum / 8 of its size: each block's inverse transform, and each
    // pixel's colour conversion, upsampling and shrink.
    static qint64 OutputWork(qint64 pictureBlocks, int scaleNum, qint64 pixels);

    // What a scan asks for: the frame's indexes of its colours, its band
    // and successive approximation, and the blocks it walks.
    struct TScan {
        int count = 0;
        std::array<int, 4> component {};
        int ss = 0;
        int se = 0;
        int ah = 0;
        int al = 0;
        qint64 blocks = 0;
    };

    explicit TJpegLimits(qint64 fileBytes, std::function<bool()> stop = {});

    // The frame: the blocks of all its colours and its coding. False when
    // a decode in several scans would hold more than the file can code.
    bool Frame(qint64 pictureBlocks, bool inScans, bool arithmetic = false, bool progressive = true);
    // Coded data read: a scan's bytes from the end of its header on.
    void Coded(qint64 bytes) { fCoded += bytes; }
    // Counts a scan before its data is read; false when it passes a limit.
    bool Scan(const TScan& scan);
    // Arithmetic decoding: the blocks of the current scan decoded so far,
    // their decisions counted as they are taken (a single scan codes the
    // whole picture: its work is held against the data read meanwhile);
    // false when they pass the work limit.
    bool Decoded(qint64 blocks);
    // The work of the pixels the decode makes (OutputWork), counted by
    // Output: given once the size asked for is known.
    // False (and refused) when the least the scans can ask for (a visit of
    // every block) and the pixels together pass what the whole file could
    // buy: nothing is decoded for such a picture.
    bool Making(qint64 outputWork);
    // Before the pixels are made: the blocks of a picture in several scans
    // held against the coded data read, and the work of making them
    // (Making) added to that of the scans.
    bool Output();
    // Whether the decode is to stop (the stop given says so).
    bool Stopped() const { return fStop && fStop(); }

    // The limit passed, in words for the log (empty while none is).
    const QString& Refusal() const { return fRefusal; }
    qint64 Work() const { return fWork; }
    // The work asked for, with the scan refused for it.
    qint64 Asked() const { return fAsked; }
    int Scans() const { return fScans; }
    qint64 CodedBytes() const { return fCoded; }
    qint64 Blocks() const { return fBlocks; }
    bool Arithmetic() const { return fArithmetic; }

    // The work of one scan of that band over that many blocks, asked before
    // its data is read, and the work of each block's arithmetic decisions,
    // counted as the blocks are decoded.
    static qint64 ScanWork(const TScan& scan, bool arithmetic, bool progressive);
    static qint64 DecisionWork(const TScan& scan, bool arithmetic, bool progressive);

private:
    qint64 most() const;

    qint64 fFileBytes;
    std::function<bool()> fStop;
    QString fRefusal;
    qint64 fBlocks = 0;
    bool fArithmetic = false;
    bool fProgressive = true;
    bool fInScans = false;
    qint64 fCoded = 0;
    qint64 fWork = 0;
    qint64 fAsked = 0;
    int fScans = 0;
    // The work of the pixels still to be made, and of those made.
    qint64 fOutputWork = 0;
    qint64 fMadeWork = 0;
    // The current scan: its decisions' work a block, its blocks counted.
    qint64 fDecisionWork = 0;
    qint64 fDecided = 0;
    // The bit each coefficient of each colour is known to (-1: none yet).
    std::array<std::array<signed char, 64>, MAX_COMPONENTS> fKnown;
};

// The limits kept by the decoder, through its progress monitor: installed
// on a decompressor whose header has been read, before its decode starts.
// The monitor is called before each row of blocks of a scan: the bytes the
// decoder took between two calls of one scan are its coded data
// (consumed tells how many it has taken from its source so far). When a
// limit is passed or the stop asks, the decoder's error exit is taken
// (refused or stopped tell which). The stop is asked at the first call and
// then at every StopPollCalls-th: its clock read would otherwise be paid on
// every row of a genuine picture, and a row costs microseconds.
struct TJpegDecodeWatch {
    static constexpr unsigned StopPollCalls = 16;

    jpeg_progress_mgr mgr {};
    TJpegLimits* limits = nullptr;
    std::function<qint64()> consumed;
    int lastScan = 0;
    qint64 rowCalls = 0;
    unsigned calls = 0;
    qint64 lastConsumed = 0;
    bool output = false;
    bool refused = false;
    bool stopped = false;

    void Install(jpeg_decompress_struct& cinfo, TJpegLimits& jpegLimits, std::function<qint64()> taken);
};

// The blocks of all colours of a frame whose header the decoder has read,
// as TJpegLimits::Frame counts them.
qint64 JpegStoredBlocks(const jpeg_decompress_struct& cinfo);
// Whether the decoder holds the picture's coefficients across several scans.
bool JpegInScans(const jpeg_decompress_struct& cinfo);
