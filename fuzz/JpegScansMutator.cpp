/*
 * Changes a JPEG segment by segment instead of byte by byte. The input is split into pieces, one
 * Mutator makes one to three changes to them, and the pieces are joined again over the input
 * buffer. Joined unchanged, the pieces give the same file, so a change only has to keep its own
 * piece in the form it wants. The random choices made here come from one generator seeded by the
 * caller. Input that is no JPEG, takes no change or grows too long goes to the fallback, or stays
 * as it is when there is none.
 */
#include "JpegScansMutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
namespace jpegmutate {

// One segment of the file with its marker; a scan holds its coded data.
struct Piece {
    int marker = 0; // 0: bytes before the first marker or after the last
    // Holds the marker's own two bytes as well: in a segment with a length, that length is at 2
    // and 3 and the content starts at 4.
    std::string bytes;
};

// These markers carry no length, so the two bytes after them must not be read as one.
bool standalone(int m)
{
    return m == 0xD8 || m == 0xD9 || m == 0x01 || (m >= 0xD0 && m <= 0xD7);
}

// Every byte lands in exactly one piece, in file order, and each turn moves pos on by at least one
// byte, so the loop ends on any input.
std::vector<Piece> split(const uint8_t* data, size_t size)
{
    std::vector<Piece> pieces;
    size_t pos = 0;
    while (pos < size) {
        if (data[pos] != 0xFF || pos + 1 >= size) {
            // Not a marker: kept as raw bytes to the next one.
            size_t end = pos + 1;
            while (end < size && data[end] != 0xFF)
                ++end;
            pieces.push_back({ 0, std::string(reinterpret_cast<const char*>(data + pos), end - pos) });
            pos = end;
            continue;
        }
        const int m = data[pos + 1];
        size_t end = pos + 2;
        // Only the first byte is taken, so that the second can still begin a marker: FF FF D8
        // gives a raw FF and then the marker D8.
        if (m == 0xFF || m == 0x00) {
            pieces.push_back({ 0, std::string(reinterpret_cast<const char*>(data + pos), 1) });
            pos += 1;
            continue;
        }
        // The length counts its own two bytes, and end stands on them: with pos 20 and length 67
        // the segment ends at 22 + 67 = 89. A length that runs past the file is held to the file's
        // end.
        if (!standalone(m)) {
            if (end + 2 > size)
                end = size;
            else
                end = std::min(size, end + ((size_t(data[end]) << 8) | data[end + 1]));
            if (m == 0xDA) {
                // The coded data to the next marker but a restart.
                while (end + 1 < size
                       && !(data[end] == 0xFF && data[end + 1] != 0 && data[end + 1] != 0xFF
                            && !(data[end + 1] >= 0xD0 && data[end + 1] <= 0xD7)))
                    ++end;
                // No marker was found: the loop stops one byte early because it looks at pairs,
                // and the last byte belongs to the scan too.
                if (end + 1 >= size)
                    end = size;
            }
        }
        pieces.push_back({ m, std::string(reinterpret_cast<const char*>(data + pos), end - pos) });
        pos = end;
    }
    return pieces;
}

// The indexes hold only until a piece is inserted or erased, so each change collects them anew.
std::vector<size_t> indexesOf(const std::vector<Piece>& pieces, int marker)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].marker == marker)
            at.push_back(i);
    return at;
}

// The frame's colour ids (empty without a frame).
std::vector<int> frameIds(const std::vector<Piece>& pieces)
{
    for (const Piece& p : pieces) {
        // Ten bytes reach up to the colour count: marker 2, length 2, precision 1, height 2, width
        // 2, count 1. Three bytes a colour follow, so the ids are at 10, 13, 16; a count larger
        // than the segment holds stops at its end.
        if ((p.marker >= 0xC0 && p.marker <= 0xC2) && p.bytes.size() >= 10) {
            const int n = uint8_t(p.bytes[9]);
            std::vector<int> ids;
            for (int i = 0; i < n && 10 + 3 * size_t(i) < p.bytes.size(); ++i)
                ids.push_back(uint8_t(p.bytes[10 + 3 * size_t(i)]));
            return ids;
        }
    }
    return {};
}

// High byte first, as JPEG stores it: 12 becomes 00 0C. The header must already have its four
// leading bytes.
void setLength(std::string& header, size_t length)
{
    header[2] = char(length >> 8);
    header[3] = char(length & 0xFF);
}

class Mutator {
public:
    explicit Mutator(unsigned seed)
        : fRng(seed)
    {
    }
    // Gives 0 to n - 1, and 0 without drawing when n is not positive.
    int Pick(int n) { return n <= 0 ? 0 : int(fRng() % unsigned(n)); }
    // The list must not be empty: index 0 would be read all the same. Callers check for that
    // first.
    template <typename T>
    const T& PickOf(const std::vector<T>& v)
    {
        return v[size_t(Pick(int(v.size())))];
    }

    // One change of the structure; false when the file has none of what
    // the change needs.
    bool Mutate(std::vector<Piece>& pieces)
    {
        const std::vector<size_t> scans = indexesOf(pieces, 0xDA);
        if (scans.empty())
            return false;
        const std::vector<int> ids = frameIds(pieces);
        // Scan headers have two of the eleven cases, so they are edited twice as often as anything
        // else is changed.
        switch (Pick(11)) {
        case 0: { // a scan repeated, at once or later
            const size_t s = PickOf(scans);
            const size_t to = PickOf(scans) + 1;
            const Piece copy = pieces[s];
            // The copy never goes before its source: with s = 7 and to = 6 it is put at 8, right
            // behind it.
            pieces.insert(pieces.begin() + long(std::max(to, s + 1)), copy);
            return true;
        }
        case 1: // a scan dropped
            pieces.erase(pieces.begin() + long(PickOf(scans)));
            return true;
        case 2: { // two scans swapped
            // Both draws may give the same scan; nothing changes then, but it still counts as a
            // change.
            std::swap(pieces[PickOf(scans)], pieces[PickOf(scans)]);
            return true;
        }
        case 3:
        case 4:
            return editScanHeader(pieces[PickOf(scans)], ids);
        case 5: { // a Huffman table defined again before a scan
            const std::vector<size_t> tables = indexesOf(pieces, 0xC4);
            if (tables.empty())
                return false;
            Piece copy = pieces[PickOf(tables)];
            if (Pick(2) == 0 && copy.bytes.size() > 4)
                alterTable(copy, true);
            pieces.insert(pieces.begin() + long(PickOf(scans)), copy);
            return true;
        }
        case 6: { // a Huffman table's counts or symbols changed in place
            const std::vector<size_t> tables = indexesOf(pieces, 0xC4);
            if (tables.empty())
                return false;
            alterTable(pieces[PickOf(tables)], true);
            return true;
        }
        case 7: { // a quantization table changed, or defined again
            const std::vector<size_t> tables = indexesOf(pieces, 0xDB);
            if (tables.empty())
                return false;
            Piece copy = pieces[PickOf(tables)];
            alterTable(copy, false);
            // The second table is drawn anew, so the changed copy may overwrite a different table
            // from the one it was taken from.
            if (Pick(2) == 0)
                pieces.insert(pieces.begin() + long(PickOf(scans)), copy);
            else
                pieces[PickOf(tables)] = copy;
            return true;
        }
        case 8: { // a restart interval set before a scan
            std::string dri = "\xFF\xDD";
            // The length, 4, covers itself and the two bytes of the interval. The zero is appended
            // by itself because inside a literal it would end the string.
            dri += char(0);
            dri += char(4);
            // Mostly 0 to 8, so that restarts fall due within small pictures; one time in four
            // anything up to 65535.
            const int interval = Pick(4) == 0 ? Pick(65536) : Pick(9);
            dri += char(interval >> 8);
            dri += char(interval & 0xFF);
            pieces.insert(pieces.begin() + long(PickOf(scans)), Piece { 0xDD, dri });
            return true;
        }
        case 9: { // a scan's data cut, or a marker put in it
            Piece& scan = pieces[PickOf(scans)];
            const size_t header = 4 + ((size_t(uint8_t(scan.bytes[2])) << 8) | uint8_t(scan.bytes[3]));
            if (scan.bytes.size() <= header + 1)
                return false;
            // Lies between the first coded byte and the last, so the header is kept; a cut at the
            // first leaves a scan with no data.
            const size_t at = header + size_t(Pick(int(scan.bytes.size() - header)));
            if (Pick(2) == 0) {
                scan.bytes.resize(at);
            } else {
                static const int kMarkers[] = { 0xD0, 0xD1, 0xD7, 0xD9, 0xDA, 0xC4, 0xDD, 0xFE };
                std::string marker = "\xFF";
                // Only the two marker bytes go in: for a marker that takes a length, the coded
                // bytes behind it are read as that length.
                marker += char(kMarkers[Pick(8)]);
                scan.bytes.insert(at, marker);
            }
            return true;
        }
        default: { // the scans put in another order with a colour named again
            if (scans.size() < 2)
                return false;
            const size_t a = PickOf(scans);
            Piece copy = pieces[a];
            // The result is not looked at: a header that cannot be edited still gives a plain
            // repeat of the scan.
            editScanHeader(copy, ids);
            pieces.insert(pieces.begin() + long(a) + 1, copy);
            return true;
        }
        }
    }

private:
    // A scan header has its colour count at 4, then two bytes a colour (id, tables) from 5, then
    // the band's start and end and the approximation byte. Nothing is touched when this returns
    // false.
    bool editScanHeader(Piece& scan, const std::vector<int>& ids)
    {
        std::string& b = scan.bytes;
        if (b.size() < 5)
            return false;
        const int n = uint8_t(b[4]);
        // With three colours this is 5 + 6 + 3 = 14, the two marker bytes and a length of 12.
        const size_t headerEnd = 5 + 2 * size_t(n) + 3;
        if (b.size() < headerEnd || n < 1)
            return false;
        const auto someId = [&]() { return ids.empty() || Pick(8) == 0 ? Pick(256) : PickOf(ids); };
        switch (Pick(6)) {
        case 0: // a colour's id (another of the frame's, or any)
            b[5 + 2 * size_t(Pick(n))] = char(someId());
            return true;
        case 1: { // a colour added (often one named already) or taken away
            // A lone colour is never taken away, so this case does not empty the list.
            if (Pick(2) == 0 || n == 1) {
                std::string part;
                part += char(Pick(3) == 0 ? uint8_t(b[5]) : someId());
                part += char(Pick(3) == 0 ? Pick(256) : uint8_t(b[6]));
                b.insert(5 + 2 * size_t(n), part);
                b[4] = char(n + 1);
            } else {
                b.erase(5 + 2 * size_t(Pick(n)), 2);
                b[4] = char(n - 1);
            }
            // Two bytes of length, one of count and three at the end make the 6: going from three
            // colours to four turns 12 into 14. The coded data sits in the same string and moves
            // along.
            setLength(b, 6 + 2 * size_t(uint8_t(b[4])));
            return true;
        }
        case 2: // the tables a colour uses
            b[6 + 2 * size_t(Pick(n))] = char(Pick(4) == 0 ? Pick(256) : (Pick(4) << 4 | Pick(4)));
            return true;
        case 3: { // the band
            const size_t at = 5 + 2 * size_t(n);
            // Start and end are drawn apart, so a band may also end before it starts.
            b[at] = char(Pick(4) == 0 ? Pick(256) : Pick(64));
            b[at + 1] = char(Pick(4) == 0 ? Pick(256) : Pick(64));
            return true;
        }
        case 4: { // the successive approximation
            const size_t at = 5 + 2 * size_t(n) + 2;
            const int al = Pick(15);
            // The high half is the bit position before, the low half the one now: al = 1 gives
            // 0x21 for a refining scan or 0x01 for a first one. With al at most 14, al + 1 still
            // fits in four bits.
            b[at] = char(Pick(3) == 0 ? Pick(256) : ((Pick(2) ? al + 1 : 0) << 4 | al));
            return true;
        }
        default: // the colours' count alone, the length kept
            b[4] = char(Pick(6));
            return true;
        }
    }

    // Byte 4 holds the table's class or precision and its index; the counts, symbols or quantizers
    // start at 5. A table with nothing there is left alone.
    void alterTable(Piece& table, bool huffman)
    {
        std::string& b = table.bytes;
        if (b.size() <= 5)
            return;
        if (huffman && Pick(2) == 0) {
            // Its class and index.
            b[4] = char(Pick(4) == 0 ? Pick(256) : (Pick(2) << 4 | Pick(4)));
            return;
        }
        const size_t at = 5 + size_t(Pick(int(b.size() - 5)));
        // Half the time a single step up or down, which keeps the table close to its old form; it
        // wraps at the ends, 255 + 1 giving 0.
        b[at] = char(Pick(2) == 0 ? Pick(256) : uint8_t(b[at]) + (Pick(2) ? 1 : -1));
    }

    std::mt19937 fRng;
};

} // namespace jpegmutate
} // namespace

// Works in place: data must have room for maxSize bytes, and the return value is the new size.
size_t JpegScansMutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed, TJpegByteMutate fallback)
{
    using namespace jpegmutate;
    Mutator mutator(seed);
    const bool jpeg = size >= 4 && data[0] == 0xFF && data[1] == 0xD8;
    // With a fallback, one JPEG in four gets plain byte changes. Without one this draw is not
    // made, so the same seed then leads to other changes.
    if (!jpeg || (fallback && mutator.Pick(4) == 0))
        return fallback ? fallback(data, size, maxSize) : size;
    std::vector<Piece> pieces = split(data, size);
    const int changes = 1 + mutator.Pick(3);
    bool changed = false;
    // Mutate stands first so that it runs each time; behind the || it would be skipped after the
    // first success.
    for (int i = 0; i < changes; ++i)
        changed = mutator.Mutate(pieces) || changed;
    if (!changed)
        return fallback ? fallback(data, size, maxSize) : size;
    std::string out;
    for (const Piece& p : pieces)
        out += p.bytes;
    // The buffer has not been written to yet, so the fallback starts from the original input.
    if (out.size() > maxSize)
        return fallback ? fallback(data, size, maxSize) : size;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
