#include "UJpegLimits_p.h"

#include <jerror.h>

#include <algorithm>

namespace {
// A file of any size may hold this many blocks before its coded bytes
// count, and this many scans.
constexpr qint64 kFreeHeldBlocks = qint64(1) << 19;
constexpr int kFreeScans = 64;
// Beyond that: eight blocks held for every coded byte (the least a
// Huffman-coded first scan spends on a block is one bit; sixteen with
// arithmetic coding), a scan for every 2 KiB, and the work below.
constexpr qint64 kHeldBlocksPerCodedByte = 8;
constexpr qint64 kHeldBlocksPerArithByte = 16;
constexpr qint64 kBytesPerScan = 2048;
constexpr int kMaxScans = 1000;
// Work, in units of about a nanosecond of the decoder's time (libjpeg,
// measured on crafted files): a block visited by a scan, even inside a run
// of empty blocks; each coefficient a refinement scan walks in a block its
// data does not reach; each coefficient an arithmetic scan takes its
// decisions for.
constexpr qint64 kVisitWork = 64;
constexpr qint64 kWalkWork = 1;
constexpr qint64 kDecisionWork = 8;
// Any picture may ask for this much work, plus that of a flat picture of
// its size, up to a bound: a flat picture in libjpeg's usual progression
// asks for 380 to 510 units a block, whatever its number of colours (each
// colour's blocks walk the same six bands of one, three or four colours),
// so that one of up to 100 megapixels in four colours reads whole whatever
// its scan script. Each coded byte adds about three times what a camera
// photo's byte costs the decoder (some 20 ns); with arithmetic coding, room
// for the decisions a byte codes (a photo's decisions spend about a bit
// each). Arithmetic coding (which cameras never write) keeps a quarter of
// the first bound: its blocks are counted whole, a visit and 64 decisions
// each, as they are decoded.
constexpr qint64 kFreeWork = qint64(1) << 24;
constexpr qint64 kFreeWorkPerBlock = 512;
constexpr qint64 kFlatFramePixels = qint64(12288) * 8192;
constexpr qint64 kFlatFrameBlocks = kFlatFramePixels / 64 * 4;
constexpr qint64 kMostFreeWork = kFlatFrameBlocks * kFreeWorkPerBlock;
constexpr qint64 kFreeArithWorkPerBlock = kVisitWork + 64 * kDecisionWork;
constexpr qint64 kMostFreeArithWork = qint64(1) << 28;
// The pixels made from the blocks held: each block's inverse transform at
// the size asked for (a quarter of its 64 units at half size, and so on;
// two units at an eighth), and each pixel made its colour conversion and
// upsampling, and the kiosk's own shrink of the rows (some 20 ns a pixel
// measured on a picture of 268 megapixels made whole). A flat picture pays
// them as any other: they are part of its free allowance, up to that of a
// frame of 100 megapixels in four colours made whole.
constexpr qint64 kTransformWork = 64;
constexpr qint64 kPixelWork = 20;
constexpr qint64 kMostOutputWork = kFlatFrameBlocks * kTransformWork + kFlatFramePixels * kPixelWork;
constexpr qint64 kWorkPerCodedByte = 64;
constexpr qint64 kWorkPerArithByte = 64 * kDecisionWork;
} // namespace

qint64 TJpegLimits::MostHeldBlocks(qint64 codedBytes, bool arithmetic)
{
    return kFreeHeldBlocks
        + (arithmetic ? kHeldBlocksPerArithByte : kHeldBlocksPerCodedByte) * std::max<qint64>(codedBytes, 0);
}

int TJpegLimits::MostScans(qint64 codedBytes)
{
    return int(std::min<qint64>(kMaxScans, kFreeScans + std::max<qint64>(codedBytes, 0) / kBytesPerScan));
}

qint64 TJpegLimits::MostWork(qint64 pictureBlocks, qint64 codedBytes, bool arithmetic, qint64 outputWork)
{
    const qint64 blocks = std::max<qint64>(pictureBlocks, 0);
    const qint64 flat = arithmetic ? std::min(kMostFreeArithWork, blocks * kFreeArithWorkPerBlock)
                                   : std::min(kMostFreeWork, blocks * kFreeWorkPerBlock);
    return kFreeWork + flat + std::min(kMostOutputWork, std::max<qint64>(outputWork, 0))
        + (arithmetic ? kWorkPerArithByte : kWorkPerCodedByte) * std::max<qint64>(codedBytes, 0);
}

qint64 TJpegLimits::OutputWork(qint64 pictureBlocks, int scaleNum, qint64 pixels)
{
    const int k = std::clamp(scaleNum, 1, 8);
    const qint64 transform = k == 1 ? 2 : kTransformWork * k * k / 64;
    return std::max<qint64>(pictureBlocks, 0) * transform + std::max<qint64>(pixels, 0) * kPixelWork;
}

qint64 TJpegLimits::ScanWork(const TScan& scan, bool arithmetic, bool progressive)
{
    // Arithmetic decoding counts its visits with its decisions.
    if (arithmetic)
        return 0;
    const qint64 band = std::max(1, std::clamp(scan.se, 0, 63) - std::clamp(scan.ss, 0, 63) + 1);
    qint64 perBlock = kVisitWork;
    if (progressive && scan.ss > 0 && scan.ah > 0)
        perBlock += band * kWalkWork;
    return scan.blocks * perBlock;
}

qint64 TJpegLimits::DecisionWork(const TScan& scan, bool arithmetic, bool progressive)
{
    if (!arithmetic)
        return 0;
    const qint64 band = std::max(1, std::clamp(scan.se, 0, 63) - std::clamp(scan.ss, 0, 63) + 1);
    return kVisitWork + (progressive ? band : 64) * kDecisionWork;
}

TJpegLimits::TJpegLimits(qint64 fileBytes, std::function<bool()> stop)
    : fFileBytes(fileBytes)
    , fStop(std::move(stop))
{
    for (auto& known : fKnown)
        known.fill(-1);
}

bool TJpegLimits::Frame(qint64 pictureBlocks, bool inScans, bool arithmetic, bool progressive)
{
    fBlocks = pictureBlocks;
    fArithmetic = arithmetic;
    fProgressive = progressive;
    fInScans = inScans;
    // The whole file taken for coded data: a file that cannot hold the
    // picture is refused before anything is reserved for it.
    if (!inScans || pictureBlocks <= MostHeldBlocks(fFileBytes, arithmetic))
        return true;
    fRefusal = QStringLiteral("over the memory limit: %1 blocks held, more than the %2 a file of %3 bytes may hold")
                   .arg(pictureBlocks)
                   .arg(MostHeldBlocks(fFileBytes, arithmetic))
                   .arg(fFileBytes);
    return false;
}

bool TJpegLimits::Scan(const TScan& scan)
{
    if (!fRefusal.isEmpty())
        return false;
    if (++fScans > MostScans(fCoded)) {
        fRefusal = QStringLiteral("over the scan limit: more than the %1 scans %2 bytes of coded data may hold")
                       .arg(MostScans(fCoded))
                       .arg(fCoded);
        return false;
    }
    const qint64 work = ScanWork(scan, fArithmetic, fProgressive);
    fAsked = fWork + work;
    if (fAsked > most()) {
        fRefusal = QStringLiteral("over the work limit: scan %1 asks for more than the %2 a picture of %3 blocks "
                                  "with %4 bytes of coded data may take")
                       .arg(fScans)
                       .arg(most())
                       .arg(fBlocks)
                       .arg(fCoded);
        return false;
    }
    const int ss = std::clamp(scan.ss, 0, 63);
    const int se = std::clamp(scan.se, ss, 63);
    for (int i = 0; i < scan.count; ++i) {
        const int c = scan.component[size_t(i)];
        if (c < 0 || c >= MAX_COMPONENTS)
            continue;
        auto& known = fKnown[size_t(c)];
        if (ss > 0 && known[0] < 0) {
            fRefusal = QStringLiteral("over the progression limit: scan %1 codes coefficients of a colour before "
                                      "its DC")
                           .arg(fScans);
            return false;
        }
        for (int k = ss; k <= se; ++k) {
            if (scan.ah == 0 && known[size_t(k)] == 0) {
                fRefusal = QStringLiteral("over the progression limit: scan %1 starts coefficient %2 of a colour "
                                          "again, known to its last bit")
                               .arg(fScans)
                               .arg(k);
                return false;
            }
        }
        for (int k = ss; k <= se; ++k)
            known[size_t(k)] = (signed char)std::min(scan.al, 127);
    }
    fWork += work;
    fDecisionWork = DecisionWork(scan, fArithmetic, fProgressive);
    fDecided = 0;
    return true;
}

bool TJpegLimits::Decoded(qint64 blocks)
{
    if (!fRefusal.isEmpty())
        return false;
    if (fDecisionWork == 0 || blocks <= fDecided)
        return true;
    fWork += (blocks - fDecided) * fDecisionWork;
    fAsked = fWork;
    fDecided = blocks;
    if (fWork <= most())
        return true;
    fRefusal = QStringLiteral("over the work limit: the arithmetic decisions of scan %1 ask for more than the %2 a "
                              "picture of %3 blocks with %4 bytes of coded data may take")
                   .arg(fScans)
                   .arg(most())
                   .arg(fBlocks)
                   .arg(fCoded);
    return false;
}

bool TJpegLimits::Output()
{
    if (!fRefusal.isEmpty())
        return false;
    if (fInScans && fBlocks > MostHeldBlocks(fCoded, fArithmetic)) {
        fRefusal = QStringLiteral("over the memory limit: %1 blocks held, more than the %2 that %3 bytes of coded "
                                  "data may hold")
                       .arg(fBlocks)
                       .arg(MostHeldBlocks(fCoded, fArithmetic))
                       .arg(fCoded);
        return false;
    }
    // The pixels are made once, whatever was asked before them.
    const qint64 work = fOutputWork;
    fOutputWork = 0;
    fMadeWork += work;
    fAsked = fWork + work;
    if (fAsked > most()) {
        fRefusal = QStringLiteral("over the work limit: making the pixels asks for more than the %1 a picture of %2 "
                                  "blocks with %3 bytes of coded data may take")
                       .arg(most())
                       .arg(fBlocks)
                       .arg(fCoded);
        return false;
    }
    fWork += work;
    return true;
}

bool TJpegLimits::Making(qint64 outputWork)
{
    fOutputWork = std::max<qint64>(outputWork, 0);
    if (!fRefusal.isEmpty())
        return false;
    const qint64 least = (fArithmetic ? 0 : fBlocks * kVisitWork) + fOutputWork;
    const qint64 most = MostWork(fBlocks, fFileBytes, fArithmetic, fOutputWork);
    if (least <= most)
        return true;
    fAsked = least;
    fRefusal = QStringLiteral("over the work limit: making the pixels of %1 blocks asks for more than the %2 a file "
                              "of %3 bytes may take")
                   .arg(fBlocks)
                   .arg(most)
                   .arg(fFileBytes);
    return false;
}

// The pixels' share of the allowance is theirs: the scans cannot spend it
// before the pixels are made.
qint64 TJpegLimits::most() const
{
    return MostWork(fBlocks, fCoded, fArithmetic, fMadeWork);
}

qint64 JpegStoredBlocks(const jpeg_decompress_struct& cinfo)
{
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

bool JpegInScans(const jpeg_decompress_struct& cinfo)
{
    return cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
}

namespace {

// Called before each piece of the decoder's work (a row of blocks of a
// scan, a row of output): a new scan is counted before its data is read;
// the bytes taken between two calls of one scan are its coded data.
void jpegWatchProgress(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<TJpegDecodeWatch*>(common->progress);
    if (watch->calls++ % TJpegDecodeWatch::StopPollCalls == 0 && watch->limits->Stopped()) {
        watch->stopped = true;
        ERREXIT(common, JERR_FILE_READ);
    }
    const qint64 taken = watch->consumed ? watch->consumed() : 0;
    if (cinfo->input_scan_number == watch->lastScan) {
        watch->limits->Coded(taken - watch->lastConsumed);
        // The rows of blocks read so far: one a call while the scans are
        // taken in, the output's share of the picture for a single scan.
        ++watch->rowCalls;
        if (cinfo->arith_code) {
            const qint64 rows = cinfo->MCU_rows_in_scan;
            const qint64 scanBlocks = qint64(cinfo->MCUs_per_row) * rows * cinfo->blocks_in_MCU;
            const qint64 done = cinfo->output_scan_number == 0
                ? scanBlocks * std::min<qint64>(watch->rowCalls, rows) / std::max<qint64>(rows, 1)
                : scanBlocks * (qint64(cinfo->output_scanline) + 16) / std::max<qint64>(cinfo->output_height, 1);
            if (!watch->limits->Decoded(std::min(done, scanBlocks))) {
                watch->refused = true;
                ERREXIT(common, JERR_TOO_LITTLE_DATA);
            }
        }
    }
    watch->lastConsumed = taken;
    if (cinfo->input_scan_number != watch->lastScan) {
        watch->rowCalls = 0;
        watch->lastScan = cinfo->input_scan_number;
        TJpegLimits::TScan scan;
        scan.count = std::min(cinfo->comps_in_scan, 4);
        for (int i = 0; i < scan.count; ++i)
            scan.component[size_t(i)] = cinfo->cur_comp_info[i] ? cinfo->cur_comp_info[i]->component_index : -1;
        scan.ss = cinfo->Ss;
        scan.se = cinfo->Se;
        scan.ah = cinfo->Ah;
        scan.al = cinfo->Al;
        scan.blocks = qint64(cinfo->MCUs_per_row) * cinfo->MCU_rows_in_scan * cinfo->blocks_in_MCU;
        // A picture in one scan is never refused for its progression.
        if (!cinfo->progressive_mode)
            scan.count = 0;
        if (!watch->limits->Scan(scan)) {
            watch->refused = true;
            ERREXIT(common, JERR_TOO_LITTLE_DATA);
        }
    }
    // Every scan read (the decoder numbers the output from the last one):
    // the pixels are made from every block held.
    if (!watch->output && cinfo->output_scan_number != 0) {
        watch->output = true;
        if (!watch->limits->Output()) {
            watch->refused = true;
            ERREXIT(common, JERR_TOO_LITTLE_DATA);
        }
    }
}

} // namespace

void TJpegDecodeWatch::Install(jpeg_decompress_struct& cinfo, TJpegLimits& jpegLimits,
                               std::function<qint64()> taken)
{
    limits = &jpegLimits;
    consumed = std::move(taken);
    lastScan = 0;
    rowCalls = 0;
    calls = 0;
    lastConsumed = consumed ? consumed() : 0;
    output = false;
    refused = false;
    stopped = false;
    mgr.progress_monitor = jpegWatchProgress;
    cinfo.progress = &mgr;
}
