#pragma once
// Progressive JPEG files put together segment by segment, for structures no
// encoder writes: scans repeated or naming a colour twice, tables redefined
// between scans, pictures announced far larger than their data. Every
// coefficient is zero (every block mid-grey), so that the coded data of a
// scan is a few bits however many blocks it walks: a DC difference of zero
// in one bit a block, runs of 32767 empty blocks in 18 bits.
#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

#include <vector>

namespace craftedjpeg {

struct Component {
    int id;
    int h = 1;
    int v = 1;
    int quant = 0;
};

struct ScanPart {
    int id;
    int dcTable = 0;
    int acTable = 0;
};

class Writer {
public:
    Writer() { marker(0xD8); }

    // A table of 64 quantizers of one value.
    void Dqt(int index, int value = 1)
    {
        marker(0xDB);
        word(2 + 65);
        byte(index);
        for (int i = 0; i < 64; ++i)
            byte(value);
    }
    // The tables every scan here codes with: a DC table whose one symbol
    // (a difference of zero) takes one bit, an AC table of the end-of-band
    // runs 2^0 .. 2^14 in four bits each.
    void StandardTables(int index = 0)
    {
        Dht(0x00 | index, { 1 }, { 0 });
        std::vector<int> values;
        for (int r = 0; r <= 14; ++r)
            values.push_back(r << 4);
        Dht(0x10 | index, { 0, 0, 0, 15 }, values);
    }
    // A Huffman table: counts of codes by length (1 ..), its symbols.
    void Dht(int classIndex, const std::vector<int>& counts, const std::vector<int>& values)
    {
        marker(0xC4);
        word(2 + 17 + int(values.size()));
        byte(classIndex);
        for (int l = 0; l < 16; ++l)
            byte(l < int(counts.size()) ? counts[size_t(l)] : 0);
        for (int v : values)
            byte(v);
    }
    void Dri(int interval)
    {
        marker(0xDD);
        word(4);
        word(interval);
    }
    void Sof2(int width, int height, const std::vector<Component>& comps)
    {
        fComps = comps;
        fWidth = width;
        fHeight = height;
        marker(0xC2);
        word(8 + 3 * int(comps.size()));
        byte(8);
        word(height);
        word(width);
        byte(int(comps.size()));
        for (const Component& c : comps) {
            byte(c.id);
            byte(c.h << 4 | c.v);
            byte(c.quant);
        }
    }
    // A scan's header and data: every block's coefficients of the band
    // zero. restart: the interval in force (its markers are written).
    void Scan(const std::vector<ScanPart>& parts, int ss, int se, int ah, int al, int restart = 0)
    {
        marker(0xDA);
        word(6 + 2 * int(parts.size()));
        byte(int(parts.size()));
        for (const ScanPart& p : parts) {
            byte(p.id);
            byte(p.dcTable << 4 | p.acTable);
        }
        byte(ss);
        byte(se);
        byte(ah << 4 | al);
        // The units of the scan: a single colour's blocks, or whole MCUs.
        int maxH = 1;
        int maxV = 1;
        for (const Component& c : fComps) {
            maxH = std::max(maxH, c.h);
            maxV = std::max(maxV, c.v);
        }
        qint64 units = 0;
        int blocksPerUnit = 0;
        if (parts.size() == 1) {
            const Component* c = find(parts[0].id);
            const qint64 w = (qint64(fWidth) * c->h + 8 * maxH - 1) / (8 * maxH);
            const qint64 hgt = (qint64(fHeight) * c->v + 8 * maxV - 1) / (8 * maxV);
            units = w * hgt;
            blocksPerUnit = 1;
        } else {
            units = (qint64(fWidth) + 8 * maxH - 1) / (8 * maxH) * ((qint64(fHeight) + 8 * maxV - 1) / (8 * maxV));
            for (const ScanPart& p : parts)
                if (const Component* c = find(p.id))
                    blocksPerUnit += c->h * c->v;
        }
        const bool dc = ss == 0;
        qint64 done = 0;
        int rst = 0;
        while (done < units) {
            const qint64 chunk = restart > 0 ? std::min<qint64>(restart, units - done) : units - done;
            if (dc) {
                // One bit a block: a zero difference, or a zero refinement.
                for (qint64 i = 0; i < chunk * blocksPerUnit; ++i)
                    bit(0);
            } else if (fRunsOfOne) {
                // An end of band in each block: four bits a block.
                for (qint64 i = 0; i < chunk; ++i)
                    bits(0x0, 4);
            } else {
                for (qint64 left = chunk; left > 0; left -= 32767) {
                    bits(0xE, 4);
                    bits(0x3FFF, 14);
                }
            }
            flush();
            done += chunk;
            if (done < units && restart > 0) {
                marker(0xD0 + rst);
                rst = (rst + 1) & 7;
            }
        }
    }
    // The AC scans from here on code each block's end of band on its own
    // (four bits a block) instead of in runs of 32767 blocks.
    void RunsOfOne(bool one = true) { fRunsOfOne = one; }
    // Raw bytes (a segment of one's own).
    void Raw(const QByteArray& bytes) { fOut += bytes; }
    QByteArray End()
    {
        marker(0xD9);
        return fOut;
    }
    // The bytes so far, without an end.
    const QByteArray& Bytes() const { return fOut; }

private:
    const Component* find(int id) const
    {
        for (const Component& c : fComps)
            if (c.id == id)
                return &c;
        return fComps.empty() ? nullptr : &fComps[0];
    }
    void marker(int m)
    {
        fOut += char(0xFF);
        fOut += char(m);
    }
    void byte(int b) { fOut += char(uchar(b)); }
    void word(int w)
    {
        byte(w >> 8);
        byte(w & 0xFF);
    }
    void bit(int b) { bits(unsigned(b), 1); }
    void bits(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            fAcc = fAcc << 1 | (value >> i & 1);
            if (++fCount == 8)
                put();
        }
    }
    void put()
    {
        fOut += char(uchar(fAcc));
        if (uchar(fAcc) == 0xFF)
            fOut += char(0);
        fAcc = 0;
        fCount = 0;
    }
    // The last byte filled with ones, as encoders pad.
    void flush()
    {
        while (fCount != 0)
            bit(1);
    }

    QByteArray fOut;
    bool fRunsOfOne = false;
    std::vector<Component> fComps;
    int fWidth = 0;
    int fHeight = 0;
    unsigned fAcc = 0;
    int fCount = 0;
};

// A band of a grey progressive picture's scans: its first and last
// coefficient, its first and last bit.
struct Band {
    int ss;
    int se;
    int ah;
    int al;
};

// A grey progressive picture of zero coefficients in the scans given (its
// DC scan among them); runsOfOne: see Writer::RunsOfOne.
inline QByteArray GreyScans(int width, int height, const std::vector<Band>& bands, bool runsOfOne = false)
{
    Writer w;
    w.Dqt(0);
    w.StandardTables();
    w.Sof2(width, height, { { 1 } });
    w.RunsOfOne(runsOfOne);
    for (const Band& b : bands)
        w.Scan({ { 1 } }, b.ss, b.se, b.ah, b.al);
    return w.End();
}

// A progressive picture of that many colours (1, 3 or 4, each at full
// size) that stops after its first scan, its DC in one bit a block: what a
// download cut after its first scan leaves, or an encoder that writes
// only the DC. Its blocks are mid-grey.
inline QByteArray DcOnly(int width, int height, int colours)
{
    Writer w;
    w.Dqt(0);
    w.StandardTables();
    std::vector<Component> comps;
    std::vector<ScanPart> parts;
    for (int c = 1; c <= colours; ++c) {
        comps.push_back({ c });
        parts.push_back({ c });
    }
    w.Sof2(width, height, comps);
    w.Scan(parts, 0, 0, 0, 0);
    return w.End();
}

} // namespace craftedjpeg
