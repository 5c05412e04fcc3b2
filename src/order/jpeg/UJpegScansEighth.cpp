#include "UJpegScansEighth_p.h"

#include "UImageBuffers.h"
#include "UImageShrink_p.h"
#include "UJpegColour_p.h"
#include "UJpegHuffman_p.h"
#include "UJpegLimits_p.h"
#include "UJpegMarkers_p.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {
// Inside a name of their own: a unity build puts other units' helpers
// beside these.
namespace dcread {

using namespace JpegHuffman;
using TOutcome = TJpegScansEighth::TOutcome;

// Blocks decoded between two polls of the stop.
constexpr int kBlocksBetweenPolls = 4096;

struct TComponent {
    int id = 0;
    int h = 1;
    int v = 1;
    int table = 0;
    int widthBlocks = 0;
    int heightBlocks = 0;
    // The block grid of the interleaved scans, padded to whole MCUs.
    int cols = 0;
    int rows = 0;
    std::vector<int16_t> dc;
    // Whether each coefficient is non-zero, by zigzag index; made at the
    // component's first scan of AC coefficients.
    std::vector<uint64_t> nonZero;
    // The DC quantizer, taken at the component's first scan; 0 before it.
    int quant = 0;
    bool latched = false;
    // The successive-approximation bit each coefficient is known to (-1
    // before any scan), as the decoder follows the progression.
    std::array<int8_t, 64> known {};
    int pred = 0;
};

class TReader {
public:
    TReader(QIODevice& in, std::vector<uchar>& buffer, TJpegLimits& limits)
        : fBytes(in, buffer)
        , fLimits(limits)
    {
    }

    void Read(TJpegScansEighth::TColour colour, QImage& eighth, QSize shrunkTo)
    {
        readScans();
        make(colour, eighth, shrunkTo);
    }

    // Reads the scans and keeps the DC alone: the first non-zero AC
    // coefficient leaves the picture to the decoder.
    void ReadDc(std::vector<TJpegScansEighth::TDcPlane>& planes)
    {
        fDcOnly = true;
        readScans();
        planes.clear();
        planes.resize(fComps.size());
        for (size_t c = 0; c < fComps.size(); ++c) {
            planes[c].cols = fComps[c].cols;
            planes[c].quant = fComps[c].quant;
            planes[c].dc = std::move(fComps[c].dc);
        }
    }

private:
    void readScans()
    {
        if (fBytes.Next() != 0xFF || fBytes.Next() != 0xD8)
            leave();
        int scans = 0;
        int m = nextMarker(fBytes);
        for (;;) {
            if (m == 0xD9) {
                if (!fFramed || scans == 0)
                    leave();
                break;
            }
            if (m == 0xDA) {
                if (!fFramed)
                    leave();
                ++scans;
                scan();
                // The decoder looks for the next marker where the scan's
                // data ends; the bytes up to it are the scan's coded data
                // (the decoder's reading of the data takes the marker too).
                m = fBits->EndMarker();
                fLimits.Coded(fBytes.Pos() - fScanData);
                continue;
            }
            if (m >= 0xD0 && m <= 0xD7) {
                // A restart marker outside a scan is passed over.
                m = nextMarker(fBytes);
                continue;
            }
            segment(m);
            m = nextMarker(fBytes);
        }
        // The pixels are made from every block held, as the decoder makes
        // them.
        if (!fLimits.Output())
            overLimit();
    }

    void segment(int m)
    {
        if (m >= 0xE0 && m <= 0xEF) {
            skipSegment();
        } else if (m == 0xFE) {
            skipSegment();
        } else if (m == 0xDB) {
            quantTables();
        } else if (m == 0xC4) {
            huffmanTables();
        } else if (m == 0xDD) {
            if (fBytes.Word() != 4)
                leave();
            fRestartInterval = fBytes.Word();
        } else if (m == 0xC2) {
            frame();
        } else {
            // Another frame type, a second start, arithmetic conditioning,
            // a line count, a reserved marker: the decoder's.
            leave();
        }
    }

    void skipSegment()
    {
        const int length = JpegMarkers::SegmentLength(fBytes);
        if (length < 0)
            cut();
        if (length < 2)
            leave();
        fBytes.Skip(length - 2);
    }

    void quantTables()
    {
        int length = fBytes.Word() - 2;
        while (length > 0) {
            const int n = fBytes.Need();
            const int precision = n >> 4;
            const int index = n & 15;
            const int bytes = precision == 0 ? 64 : 128;
            if (index >= 4 || precision > 1 || length < 1 + bytes)
                leave();
            const int first = precision == 0 ? fBytes.Need() : fBytes.Word();
            fBytes.Skip(bytes - (precision == 0 ? 1 : 2));
            fQuant[size_t(index)] = first;
            fQuantDefined[size_t(index)] = true;
            length -= 1 + bytes;
        }
        if (length != 0)
            leave();
    }

    void huffmanTables()
    {
        int length = fBytes.Word() - 2;
        while (length > 16) {
            const int index = fBytes.Need();
            THuffman h;
            int count = 0;
            for (int l = 1; l <= 16; ++l) {
                h.bits[size_t(l)] = uint8_t(fBytes.Need());
                count += h.bits[size_t(l)];
            }
            length -= 17;
            if (count > 256 || count > length)
                leave();
            for (int i = 0; i < count; ++i)
                h.values[size_t(i)] = uint8_t(fBytes.Need());
            length -= count;
            const bool ac = (index & 0x10) != 0;
            const int slot = ac ? index - 0x10 : index;
            if (slot < 0 || slot >= 4)
                leave();
            h.defined = true;
            (ac ? fAc : fDc)[size_t(slot)] = h;
        }
        if (length != 0)
            leave();
    }

    void frame()
    {
        if (fFramed)
            leave();
        const int length = fBytes.Word();
        const int precision = fBytes.Need();
        fHeight = fBytes.Word();
        fWidth = fBytes.Word();
        const int n = fBytes.Need();
        if (precision != 8 || fHeight <= 0 || fWidth <= 0 || (n != 1 && n != 3 && n != 4) || length != 8 + 3 * n)
            leave();
        fComps.resize(size_t(n));
        for (TComponent& c : fComps) {
            c.id = fBytes.Need();
            const int s = fBytes.Need();
            c.h = s >> 4;
            c.v = s & 15;
            c.table = fBytes.Need();
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.table >= 4)
                leave();
            c.known.fill(-1);
            fMaxH = std::max(fMaxH, c.h);
            fMaxV = std::max(fMaxV, c.v);
        }
        for (size_t i = 0; i < fComps.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (fComps[i].id == fComps[j].id)
                    leave();
        fMcusAcross = (fWidth + 8 * fMaxH - 1) / (8 * fMaxH);
        fMcusDown = (fHeight + 8 * fMaxV - 1) / (8 * fMaxV);
        try {
            for (TComponent& c : fComps) {
                // Colour planes are replicated whole onto the luma's pixels.
                if (fMaxH % c.h != 0 || fMaxV % c.v != 0)
                    leave();
                c.widthBlocks = int((qint64(fWidth) * c.h + 8 * fMaxH - 1) / (8 * fMaxH));
                c.heightBlocks = int((qint64(fHeight) * c.v + 8 * fMaxV - 1) / (8 * fMaxV));
                c.cols = fMcusAcross * c.h;
                c.rows = fMcusDown * c.v;
            }
            // The decoder holds every block of the picture till its last
            // scan: the same limit as its own, before anything is kept.
            qint64 stored = 0;
            for (const TComponent& c : fComps)
                stored += qint64(c.widthBlocks) * c.heightBlocks;
            if (!fLimits.Frame(stored, true))
                overLimit();
            for (TComponent& c : fComps)
                c.dc.assign(size_t(c.cols) * size_t(c.rows), 0);
        } catch (const std::bad_alloc&) {
            leave();
        }
        fFramed = true;
    }

    void scan()
    {
        const int length = fBytes.Word();
        const int n = fBytes.Need();
        if (n < 1 || n > 4 || length != 6 + 2 * n)
            leave();
        std::array<TComponent*, 4> in {};
        std::array<int, 4> dcTable {};
        std::array<int, 4> acTable {};
        for (int i = 0; i < n; ++i) {
            const int id = fBytes.Need();
            const int t = fBytes.Need();
            // The decoder takes the frame's first component of that id
            // whose place in its list of the scan's components, counted by
            // the frame's order, is still free: a scan that names them in
            // another order than the frame's may be refused by it.
            TComponent* found = nullptr;
            for (size_t ci = 0; ci < fComps.size() && !found; ++ci)
                if (fComps[ci].id == id && in[ci] == nullptr)
                    found = &fComps[ci];
            if (!found)
                leave();
            // A colour named twice is refused by the decoder ("Invalid
            // component ID"): it finds the same one again when the first
            // naming took a place after its own.
            for (int pi = 0; pi < i; ++pi)
                if (in[size_t(pi)] == found)
                    leave();
            in[size_t(i)] = found;
            dcTable[size_t(i)] = t >> 4;
            acTable[size_t(i)] = t & 15;
            if (dcTable[size_t(i)] >= 4 || acTable[size_t(i)] >= 4)
                leave();
        }
        const int ss = fBytes.Need();
        const int se = fBytes.Need();
        const int a = fBytes.Need();
        const int ah = a >> 4;
        const int al = a & 15;
        const bool dcBand = ss == 0;
        if (dcBand ? se != 0 : (ss > se || se > 63 || n != 1))
            leave();
        if ((ah != 0 && al != ah - 1) || al > 13)
            leave();
        if (n > 1) {
            int blocks = 0;
            for (int i = 0; i < n; ++i)
                blocks += in[size_t(i)]->h * in[size_t(i)]->v;
            if (blocks > 10)
                leave();
        }
        // The progression as the decoder follows it: a band's first scan
        // and each refinement in order; anything else is its to judge.
        for (int i = 0; i < n; ++i) {
            TComponent& c = *in[size_t(i)];
            if (!dcBand && c.known[0] < 0)
                leave();
            for (int k = ss; k <= se; ++k) {
                const int expected = c.known[size_t(k)] < 0 ? 0 : c.known[size_t(k)];
                if (ah != expected)
                    leave();
                c.known[size_t(k)] = int8_t(al);
            }
            if (!c.latched) {
                if (!fQuantDefined[size_t(c.table)])
                    leave();
                c.quant = fQuant[size_t(c.table)];
                c.latched = true;
            }
            if (dcBand && ah == 0)
                derive(fDc[size_t(dcTable[size_t(i)])], true);
            if (!dcBand) {
                derive(fAc[size_t(acTable[size_t(i)])], false);
                // Reading the DC alone, every AC coefficient is zero so far:
                // nothing is held for them.
                if (c.nonZero.empty() && !fDcOnly) {
                    try {
                        c.nonZero.assign(size_t(c.cols) * size_t(c.rows), 0);
                    } catch (const std::bad_alloc&) {
                        leave();
                    }
                }
            }
            c.pred = 0;
        }
        // Counted as the decoder counts it, before the scan's data.
        TJpegLimits::TScan counted;
        counted.count = n;
        for (int i = 0; i < n; ++i)
            counted.component[size_t(i)] = int(in[size_t(i)] - fComps.data());
        counted.ss = ss;
        counted.se = se;
        counted.ah = ah;
        counted.al = al;
        if (n == 1) {
            counted.blocks = qint64(in[0]->widthBlocks) * in[0]->heightBlocks;
        } else {
            int blocks = 0;
            for (int i = 0; i < n; ++i)
                blocks += in[size_t(i)]->h * in[size_t(i)]->v;
            counted.blocks = qint64(fMcusAcross) * fMcusDown * blocks;
        }
        if (!fLimits.Scan(counted))
            overLimit();
        if (fLimits.Stopped())
            stopped();
        int untilPoll = kBlocksBetweenPolls;
        const auto poll = [&]() {
            if (--untilPoll == 0) {
                untilPoll = kBlocksBetweenPolls;
                if (fLimits.Stopped())
                    stopped();
            }
        };
        fBits.emplace(fBytes);
        fScanData = fBytes.Pos();
        TBits& bits = *fBits;
        int eobRun = 0;
        int toGo = fRestartInterval;
        int nextRestart = 0;
        const auto restart = [&]() {
            const int m = bits.EndMarker();
            if (m != 0xD0 + nextRestart)
                leave();
            bits.Restart();
            nextRestart = (nextRestart + 1) & 7;
            for (int i = 0; i < n; ++i)
                in[size_t(i)]->pred = 0;
            eobRun = 0;
            toGo = fRestartInterval;
        };

        if (n == 1) {
            TComponent& c = *in[0];
            const THuffman& dcH = fDc[size_t(dcTable[0])];
            const THuffman& acH = fAc[size_t(acTable[0])];
            for (int by = 0; by < c.heightBlocks; ++by) {
                for (int bx = 0; bx < c.widthBlocks; ++bx) {
                    if (fRestartInterval != 0) {
                        if (toGo == 0)
                            restart();
                        --toGo;
                    }
                    poll();
                    const size_t at = size_t(by) * size_t(c.cols) + size_t(bx);
                    if (dcBand) {
                        dcBlock(bits, c, dcH, at, ah, al);
                        continue;
                    }
                    uint64_t none = 0;
                    uint64_t& nonZero = fDcOnly ? none : c.nonZero[at];
                    if (ah == 0)
                        acFirst(bits, nonZero, acH, ss, se, al, eobRun);
                    else
                        acRefine(bits, nonZero, acH, ss, se, eobRun);
                    if (none != 0)
                        leave();
                }
            }
        } else {
            for (int my = 0; my < fMcusDown; ++my) {
                for (int mx = 0; mx < fMcusAcross; ++mx) {
                    if (fRestartInterval != 0) {
                        if (toGo == 0)
                            restart();
                        --toGo;
                    }
                    poll();
                    for (int i = 0; i < n; ++i) {
                        TComponent& c = *in[size_t(i)];
                        const THuffman& dcH = fDc[size_t(dcTable[size_t(i)])];
                        for (int v = 0; v < c.v; ++v)
                            for (int h = 0; h < c.h; ++h)
                                dcBlock(bits, c, dcH,
                                        size_t(my * c.v + v) * size_t(c.cols) + size_t(mx * c.h + h), ah, al);
                    }
                }
            }
        }
    }

    static void dcBlock(TBits& bits, TComponent& c, const THuffman& h, size_t at, int ah, int al)
    {
        if (ah != 0) {
            if (bits.Get(1))
                c.dc[at] = int16_t(c.dc[at] | (1 << al));
            return;
        }
        const int s = decode(bits, h);
        if (s != 0)
            c.pred += extend(bits.Get(s), s);
        // Far past any picture's DC: the decoder's arithmetic is its own.
        if (c.pred > (1 << 20) || c.pred < -(1 << 20))
            leave();
        c.dc[at] = int16_t(uint32_t(c.pred) << al);
    }

    static void acFirst(TBits& bits, uint64_t& nonZero, const THuffman& h, int ss, int se, int al, int& eobRun)
    {
        if (eobRun > 0) {
            --eobRun;
            return;
        }
        for (int k = ss; k <= se; ++k) {
            int s = decode(bits, h);
            int r = s >> 4;
            s &= 15;
            if (s != 0) {
                k += r;
                const int value = extend(bits.Get(s), s);
                // The coefficient as the decoder stores it (16 bits).
                if (int16_t(uint32_t(value) << al) != 0)
                    nonZero |= uint64_t(1) << std::min(k, 63);
            } else if (r == 15) {
                k += 15;
            } else {
                eobRun = 1 << r;
                if (r != 0)
                    eobRun += int(bits.Get(r));
                --eobRun;
                break;
            }
        }
    }

    static void acRefine(TBits& bits, uint64_t& nonZero, const THuffman& h, int ss, int se, int& eobRun)
    {
        int k = ss;
        if (eobRun == 0) {
            for (; k <= se; ++k) {
                int s = decode(bits, h);
                int r = s >> 4;
                s &= 15;
                if (s != 0) {
                    if (s != 1)
                        leave();
                    bits.Get(1); // the new coefficient's sign
                } else if (r != 15) {
                    eobRun = 1 << r;
                    if (r != 0)
                        eobRun += int(bits.Get(r));
                    break;
                }
                // Past the coefficients already non-zero (each takes a
                // correction bit) and r zero ones, to the one that becomes
                // non-zero.
                do {
                    if (nonZero >> k & 1) {
                        bits.Get(1);
                    } else if (--r < 0) {
                        break;
                    }
                    ++k;
                } while (k <= se);
                if (s != 0)
                    nonZero |= uint64_t(1) << std::min(k, 63);
            }
        }
        if (eobRun > 0) {
            // A correction bit for each coefficient already non-zero.
            if (k <= se) {
                const uint64_t band = (se - k == 63 ? ~uint64_t(0) : ((uint64_t(1) << (se - k + 1)) - 1)) << k;
                bits.Pass(std::popcount(nonZero & band));
            }
            --eobRun;
        }
    }

    void make(TJpegScansEighth::TColour colour, QImage& eighth, QSize shrunkTo) const
    {
        const bool ycc = colour == TJpegScansEighth::TColour::YCbCr;
        const bool cmyk = colour == TJpegScansEighth::TColour::Cmyk;
        if (fComps.size() != (ycc ? 3u : cmyk ? 4u : 1u))
            leave();
        // A progression that leaves coefficients short of their last bit
        // (a file cut after its DC scan) gives the decoder's pixels too: the
        // decoder is asked not to smooth such blocks, and at an eighth it
        // makes each pixel from its block's DC alone.
        const int w = (fWidth + 7) / 8;
        const int hgt = (fHeight + 7) / 8;
        // A smaller picture wanted: the rows go through the shrink as they
        // are made, the eighth is never held whole (for a frame of 16384 x
        // 16384 it would be 16 MiB beside its DC).
        std::optional<ImageShrink::TRowShrink> shrink;
        QImage out;
        if (shrunkTo.isValid() && shrunkTo.width() <= w && shrunkTo.height() <= hgt && shrunkTo != QSize(w, hgt)) {
            shrink.emplace(QSize(w, hgt), shrunkTo, QImage::Format_RGB32);
            if (shrink->IsNull())
                leave();
        } else {
            out = TImageBuffers::NewImage(w, hgt, QImage::Format_RGB32);
            if (out.isNull())
                leave();
        }
        std::vector<int> colOf[4];
        for (size_t c = 0; c < fComps.size(); ++c) {
            colOf[c].resize(size_t(w));
            for (int x = 0; x < w; ++x)
                colOf[c][size_t(x)] = x * fComps[c].h / fMaxH;
        }
        for (int y = 0; y < hgt; ++y) {
            uchar* line = shrink ? shrink->InputRow(y) : out.scanLine(y);
            makeRow(colour, y, w, colOf, line);
            if (shrink)
                shrink->InputRowDone(y);
        }
        eighth = shrink ? shrink->TakeResult() : out;
    }

    // Row y of the eighth, w pixels, into line; colOf gives each
    // component's block under each pixel.
    void makeRow(TJpegScansEighth::TColour colour, int y, int w, const std::vector<int> (&colOf)[4],
                 uchar* line) const
    {
        static const JpegColour::TYccTables tables;
        // The DC row of component k that covers output row y, and the
        // sample value of its block under output column x.
        const auto row = [&](size_t k) {
            const TComponent& c = fComps[k];
            return c.dc.data() + size_t(y * c.v / fMaxV) * size_t(c.cols);
        };
        const auto value = [&](size_t k, const int16_t* r, int x) {
            return JpegColour::BlockValue(r[colOf[k][size_t(x)]], fComps[k].quant);
        };
        const int16_t* r0 = row(0);
        if (colour == TJpegScansEighth::TColour::Cmyk) {
            // Stored inverted (as Adobe writes it), each ink scaled by
            // the black, as the codec turns the decoder's CMYK rows.
            const int16_t* r1 = row(1);
            const int16_t* r2 = row(2);
            const int16_t* r3 = row(3);
            for (int x = 0; x < w; ++x) {
                const int cyan = value(0, r0, x);
                const int magenta = value(1, r1, x);
                const int yellow = value(2, r2, x);
                const int black = value(3, r3, x);
                line[4 * x] = uchar(yellow * black / 255);
                line[4 * x + 1] = uchar(magenta * black / 255);
                line[4 * x + 2] = uchar(cyan * black / 255);
                line[4 * x + 3] = 255;
            }
            return;
        }
        if (colour == TJpegScansEighth::TColour::Grey) {
            for (int x = 0; x < w; ++x) {
                const uchar g = value(0, r0, x);
                line[4 * x] = g;
                line[4 * x + 1] = g;
                line[4 * x + 2] = g;
                line[4 * x + 3] = 255;
            }
            return;
        }
        const int16_t* r1 = row(1);
        const int16_t* r2 = row(2);
        for (int x = 0; x < w; ++x) {
            const int yy = value(0, r0, x);
            const int cb = value(1, r1, x);
            const int cr = value(2, r2, x);
            line[4 * x] = JpegColour::ClampSample(yy + tables.cbB[size_t(cb)]);
            line[4 * x + 1]
                = JpegColour::ClampSample(yy + int((tables.cbG[size_t(cb)] + tables.crG[size_t(cr)]) >> 16));
            line[4 * x + 2] = JpegColour::ClampSample(yy + tables.crR[size_t(cr)]);
            line[4 * x + 3] = 255;
        }
    }

    TBytes fBytes;
    TJpegLimits& fLimits;
    std::optional<TBits> fBits;
    std::array<THuffman, 4> fDc {};
    std::array<THuffman, 4> fAc {};
    std::array<int, 4> fQuant {};
    std::array<bool, 4> fQuantDefined {};
    int fRestartInterval = 0;
    // Where the coded data of the scan being read starts.
    qint64 fScanData = 0;
    bool fFramed = false;
    int fWidth = 0;
    int fHeight = 0;
    int fMaxH = 1;
    int fMaxV = 1;
    int fMcusAcross = 0;
    int fMcusDown = 0;
    std::vector<TComponent> fComps;
    // Only the DC is kept; an AC coefficient that is not zero leaves.
    bool fDcOnly = false;
};

} // namespace dcread
} // namespace

namespace {

// Runs the reader over the device from its start, its limits those given
// (or the device's size's); clear empties what it was making when it ends
// without a picture.
template <typename TRead, typename TClear>
TJpegScansEighth::TOutcome readJpegScans(QIODevice& in, QString& problem, TJpegLimits* limits, TRead read,
                                         TClear clear)
{
    using TOutcome = TJpegScansEighth::TOutcome;
    clear();
    if (!in.seek(0)) {
        problem = in.errorString();
        return TOutcome::ReadFailed;
    }
    // The thread's piece buffer serves every read, as the decoder's does.
    static thread_local std::vector<uchar> buffer(dcread::kChunk);
    std::optional<TJpegLimits> own;
    if (!limits)
        limits = &own.emplace(in.size());
    try {
        dcread::TReader reader(in, buffer, *limits);
        read(reader);
        return TOutcome::Decoded;
    } catch (const JpegHuffman::TStop& stop) {
        clear();
        if (stop.outcome == TOutcome::Cut)
            problem = stop.atMarker ? QStringLiteral("Corrupt JPEG data: premature end of data segment")
                                    : QStringLiteral("Premature end of JPEG file");
        else if (stop.outcome == TOutcome::ReadFailed)
            problem = in.errorString();
        else if (stop.outcome == TOutcome::OverLimit)
            problem = limits->Refusal();
        return stop.outcome;
    } catch (const std::bad_alloc&) {
        clear();
        return TOutcome::NotHandled;
    }
}

} // namespace

TJpegScansEighth::TOutcome TJpegScansEighth::Read(QIODevice& in, TColour colour, QImage& eighth, QString& problem,
                                                  TJpegLimits* limits, QSize shrunkTo)
{
    return readJpegScans(
        in, problem, limits, [&](dcread::TReader& reader) { reader.Read(colour, eighth, shrunkTo); },
        [&] { eighth = QImage(); });
}

TJpegScansEighth::TOutcome TJpegScansEighth::ReadDc(QIODevice& in, std::vector<TDcPlane>& planes, QString& problem,
                                                    TJpegLimits* limits)
{
    return readJpegScans(
        in, problem, limits, [&](dcread::TReader& reader) { reader.ReadDc(planes); },
        [&] { planes = std::vector<TDcPlane>(); });
}
