#include "UJpegLimits_p.h"

#include <jerror.h>

#include <algorithm>

namespace {
// A file of any size may hold this much before its bytes count.
constexpr qint64 kFreeStoredBlocks = qint64(1) << 19;
constexpr int kFreeScans = 64;
constexpr qint64 kFreeWork = qint64(1) << 23;
// Beyond that: four blocks held for every byte of the file (a photo holds
// about one for ten bytes, a picture of one flat colour one for two), a
// scan for every 2 KiB, 32 blocks walked for every byte. The usual
// progression of ten scans walks each block about four times, and its
// first scan spends a bit at least on each block.
constexpr qint64 kStoredBlocksPerByte = 4;
constexpr qint64 kBytesPerScan = 2048;
constexpr qint64 kWorkPerByte = 32;
constexpr int kMaxScans = 1000;
} // namespace

qint64 TJpegLimits::MostStoredBlocks(qint64 fileBytes)
{
    return kFreeStoredBlocks + kStoredBlocksPerByte * std::max<qint64>(fileBytes, 0);
}

int TJpegLimits::MostScans(qint64 fileBytes)
{
    return int(std::min<qint64>(kMaxScans, kFreeScans + std::max<qint64>(fileBytes, 0) / kBytesPerScan));
}

qint64 TJpegLimits::MostWork(qint64 fileBytes)
{
    return kFreeWork + kWorkPerByte * std::max<qint64>(fileBytes, 0);
}

TJpegLimits::TJpegLimits(qint64 fileBytes, std::function<bool()> stop)
    : fFileBytes(fileBytes)
    , fStop(std::move(stop))
{
    for (auto& known : fKnown)
        known.fill(-1);
}

bool TJpegLimits::Frame(qint64 storedBlocks)
{
    if (storedBlocks <= MostStoredBlocks(fFileBytes))
        return true;
    fRefusal = QStringLiteral("over the memory limit: %1 blocks held, more than the %2 a file of %3 bytes may hold")
                   .arg(storedBlocks)
                   .arg(MostStoredBlocks(fFileBytes))
                   .arg(fFileBytes);
    return false;
}

bool TJpegLimits::Scan(const TScan& scan)
{
    if (!fRefusal.isEmpty())
        return false;
    if (++fScans > MostScans(fFileBytes)) {
        fRefusal = QStringLiteral("over the scan limit: more than the %1 scans a file of %2 bytes may hold")
                       .arg(MostScans(fFileBytes))
                       .arg(fFileBytes);
        return false;
    }
    if (fWork + scan.blocks > MostWork(fFileBytes)) {
        fRefusal = QStringLiteral("over the work limit: scan %1 walks the blocks past the %2 a file of %3 bytes may "
                                  "take")
                       .arg(fScans)
                       .arg(MostWork(fFileBytes))
                       .arg(fFileBytes);
        return false;
    }
    const int ss = std::clamp(scan.ss, 0, 63);
    const int se = std::clamp(scan.se, ss, 63);
    for (int i = 0; i < scan.count; ++i) {
        const int c = scan.component[size_t(i)];
        if (c < 0 || c >= MAX_COMPONENTS)
            continue;
        auto& known = fKnown[size_t(c)];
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
    fWork += scan.blocks;
    return true;
}

qint64 JpegStoredBlocks(const jpeg_decompress_struct& cinfo)
{
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

namespace {

// Called before each piece of the decoder's work (a row of blocks of a
// scan, a row of output): a new scan is counted before its data is read.
void jpegWatchProgress(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<TJpegDecodeWatch*>(common->progress);
    if (watch->limits->Stopped()) {
        watch->stopped = true;
        ERREXIT(common, JERR_FILE_READ);
    }
    if (cinfo->input_scan_number == watch->lastScan)
        return;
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

} // namespace

void TJpegDecodeWatch::Install(jpeg_decompress_struct& cinfo, TJpegLimits& jpegLimits)
{
    limits = &jpegLimits;
    lastScan = 0;
    refused = false;
    stopped = false;
    mgr.progress_monitor = jpegWatchProgress;
    cinfo.progress = &mgr;
}
