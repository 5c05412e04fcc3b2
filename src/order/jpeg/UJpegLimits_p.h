#pragma once
// The limits every decode of a JPEG keeps, the decoder's (libjpeg) and the
// DC reader's (TJpegScansEighth) alike, set by the size of the file: a few
// kilobytes must not cost the kiosk seconds or hundreds of megabytes, and a
// picture one of the two refuses for its cost the other refuses too (the
// thumbnail and the picture check read through the DC reader, a print
// through the decoder).
//
// - Memory: a picture in several scans holds the coefficients of all its
//   blocks until its last scan; a file may make it hold at most
//   MostStoredBlocks of them.
// - Scans: at most MostScans (real encoders write about ten).
// - Work: every scan walks all the blocks of its colours, however few bits
//   it spends on them (a run of empty blocks costs a few bits); the blocks
//   the scans walk together are held to MostWork.
// - Progression: a coefficient already known to its last bit does not
//   start a progression again (it would only be decoded once more).
// A limit passed makes the picture one that cannot be read (Refusal says
// which limit); the decode stops at the scan that passes it, before its
// data is read. Both count the same: a scan walks the blocks of its one
// colour, or all the MCUs of the picture with their blocks of each colour
// it names.
//
// A decode also stops when its task is to stop or its file's deadline has
// passed: the stop given is polled between scans and as the blocks are
// decoded.
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

class TJpegLimits {
public:
    // Blocks of coefficients a decode in several scans may hold.
    static qint64 MostStoredBlocks(qint64 fileBytes);
    // Scans a file may hold.
    static int MostScans(qint64 fileBytes);
    // Blocks its scans may walk altogether.
    static qint64 MostWork(qint64 fileBytes);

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

    // The frame: the blocks of all its colours; false when a decode in
    // several scans would hold more than the file allows.
    bool Frame(qint64 storedBlocks);
    // Counts a scan before its data is read; false when it passes a limit.
    bool Scan(const TScan& scan);
    // Whether the decode is to stop (the stop given says so).
    bool Stopped() const { return fStop && fStop(); }

    // The limit passed, in words for the log (empty while none is).
    const QString& Refusal() const { return fRefusal; }
    qint64 Work() const { return fWork; }
    int Scans() const { return fScans; }

private:
    qint64 fFileBytes;
    std::function<bool()> fStop;
    QString fRefusal;
    qint64 fWork = 0;
    int fScans = 0;
    // The bit each coefficient of each colour is known to (-1: none yet).
    std::array<std::array<signed char, 64>, MAX_COMPONENTS> fKnown;
};

// The limits kept by the decoder, through its progress monitor: installed
// on a decompressor whose header has been read, before its decode starts.
// When a limit is passed or the stop asks, the decoder's error exit is
// taken (refused or stopped tell which).
struct TJpegDecodeWatch {
    jpeg_progress_mgr mgr {};
    TJpegLimits* limits = nullptr;
    int lastScan = 0;
    bool refused = false;
    bool stopped = false;

    void Install(jpeg_decompress_struct& cinfo, TJpegLimits& jpegLimits);
};

// The blocks of all colours of a frame whose header the decoder has read,
// as TJpegLimits::Frame counts them.
qint64 JpegStoredBlocks(const jpeg_decompress_struct& cinfo);
