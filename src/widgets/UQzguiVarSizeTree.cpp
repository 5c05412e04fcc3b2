#include "UQzguiVarSizeTree.h"

#include <unicode/ucol.h>
#include <QCoreApplication>
#include <QThread>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <iterator>
#include <limits>
#include <shared_mutex>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

using Guard = std::lock_guard<TQzguiVarLock>;

[[noreturn]] void raise(const QString& text)
{
    throw Exception(text);
}

// The runtime's trim: characters up to code 32 go at both ends.
QString trimLow(const QString& s)
{
    int b = 0;
    int e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

// ---------------------------------------------------------------------------
// Sort keys and comparers

namespace {
thread_local std::optional<TQzguiVarSortKey> tKeyAhead;
} // namespace

TQzguiVarSortKey::Ahead::Ahead(TQzguiVarSortKey key)
{
    tKeyAhead.emplace(std::move(key));
}

TQzguiVarSortKey::Ahead::~Ahead()
{
    tKeyAhead.reset();
}

namespace {

// The collator of one thread for the default locale, made again when the
// default locale changes (a collator is not safe to share between threads;
// keys made by two collators of one locale are alike). Its keys are the
// bytes of Qt's collation keys for the same locale: ICU's collator of the
// locale with normalisation on and the locale's own strength, no numeric
// order, punctuation counted; the id's UTF-8 in the C locale.
class TThreadCollator {
public:
    TThreadCollator() = default;
    TThreadCollator(const TThreadCollator&) = delete;
    TThreadCollator& operator=(const TThreadCollator&) = delete;
    ~TThreadCollator() { close(); }

    QByteArray key(const QString& id)
    {
        const QLocale now;
        if (!fOpened || fLocale != now)
            open(now);
        if (!fCollator)
            return id.toUtf8();
        const auto* text = reinterpret_cast<const UChar*>(id.utf16());
        QByteArray k(16 + id.size() + (id.size() >> 2), Qt::Uninitialized);
        int32_t size = ucol_getSortKey(fCollator, text, int32_t(id.size()), reinterpret_cast<uint8_t*>(k.data()),
                                       int32_t(k.size()));
        if (size > k.size()) {
            k.resize(size);
            size = ucol_getSortKey(fCollator, text, int32_t(id.size()), reinterpret_cast<uint8_t*>(k.data()),
                                   int32_t(k.size()));
        }
        k.truncate(std::max(size, 0));
        return k;
    }

private:
    void close()
    {
        if (fCollator)
            ucol_close(fCollator);
        fCollator = nullptr;
    }

    void open(const QLocale& locale)
    {
        close();
        fLocale = locale;
        fOpened = true;
        if (locale.language() == QLocale::C)
            return;
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name = locale.bcp47Name().toLatin1().replace('-', '_');
        UCollator* c = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            // No collation data for the locale: the ids' own order.
            if (c)
                ucol_close(c);
            return;
        }
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        fCollator = c;
    }

    QLocale fLocale;
    bool fOpened = false;
    UCollator* fCollator = nullptr;
};

// The key's bytes from the offset on, big-endian, zeros after its end.
quint64 keyBytesAt(const QByteArray& key, qsizetype offset)
{
    quint64 v = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const qsizetype at = offset + i;
        v = (v << 8) | (at < key.size() ? quint64(quint8(key.at(at))) : 0);
    }
    return v;
}

} // namespace

TQzguiVarSortKey TQzguiVarSortKey::Make(const QString& id)
{
    if (tKeyAhead && tKeyAhead->id == id) {
        TQzguiVarSortKey k = std::move(*tKeyAhead);
        tKeyAhead.reset();
        return k;
    }
    thread_local TThreadCollator collator;
    TQzguiVarSortKey k;
    k.id = id;
    if (!id.isEmpty())
        k.key = collator.key(id);
    return k;
}

int TQzguiVarSortKey::CompareKeys(const QByteArray& a, const QByteArray& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common > 0 ? std::memcmp(a.constData(), b.constData(), size_t(common)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

TQzguiVarKeyHead TQzguiVarKeyHead::Of(const QByteArray& key)
{
    return { keyBytesAt(key, 0), keyBytesAt(key, 8), &key };
}

int TQzguiVarSortComparer::Compare(const TQzguiVarSizeItemBase& element, const TQzguiVarSortKey& key) const
{
    const int c = TQzguiVarSortKey::CompareKeys(element.SortKey().key, key.key);
    return fDesc ? -c : c;
}

const TQzguiVarSortComparer& TQzguiVarSortComparer::Asc()
{
    static const TQzguiVarSortComparer c(false);
    return c;
}

const TQzguiVarSortComparer& TQzguiVarSortComparer::Desc()
{
    static const TQzguiVarSortComparer c(true);
    return c;
}

// ---------------------------------------------------------------------------
// TQzguiVarChildList

namespace {

// Children of a block cut after a merge: three eighths of the most it
// holds, so that the next passes (each adds up to half of a block's
// children) fill it before it is cut again.
constexpr size_t kBlockFill = TQzguiVarChildList::kBlockMax * 3 / 8;
// Children waiting at most before they are merged into the blocks: half of
// the blocks' children, at most kMergeMax. A pass moves every block's
// children, so the fewer passes the fewer moves per child: a feed of
// 200,000 names out of order moves a child about four times on average
// (about twelve with a quarter, at most 8192). A reader that needs them in
// order (the layout's snapshot, on the main thread) may sort them all at
// once: the bound keeps that sort near a millisecond.
constexpr size_t kMergeMax = 32768;
// Blocks a merge during a feed touches at most while it holds the lock; the
// next children added go on from there.
constexpr size_t kMergeStep = 16;

// A hash of the whole key, never 0 (the table's free slot).
quint32 keyHash(const QByteArray& key)
{
    const char* p = key.constData();
    size_t n = size_t(key.size());
    quint64 h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    const quint32 v = quint32(h);
    return v != 0 ? v : 1;
}

} // namespace

void TQzguiVarChildList::firstsUpTo(size_t block) const
{
    if (fFirstValid == 0 && !fFirst.empty()) {
        fFirst[0] = 0;
        fFirstValid = 1;
    }
    for (; fFirstValid <= block && fFirstValid < fFirst.size(); ++fFirstValid)
        fFirst[fFirstValid] = fFirst[fFirstValid - 1] + fBlocks[fFirstValid - 1].items.size();
}

size_t TQzguiVarChildList::indexOfPlace(const Place& place) const
{
    mergeWaiting();
    if (fBlocks.empty())
        return 0;
    firstsUpTo(place.block);
    return fFirst[place.block] + place.offset;
}

TQzguiVarChildList::Place TQzguiVarChildList::placeOfIndex(size_t index) const
{
    mergeWaiting();
    Place p;
    if (fBlocks.empty())
        return p;
    if (index >= fCount) {
        p.block = fBlocks.size() - 1;
        p.offset = fBlocks.back().items.size();
        return p;
    }
    // The last block that starts at or before the index.
    firstsUpTo(fFirst.size() - 1);
    p.block = size_t(std::upper_bound(fFirst.begin(), fFirst.end(), index) - fFirst.begin()) - 1;
    p.offset = index - fFirst[p.block];
    return p;
}

const IQzguiVarSizeItemBase& TQzguiVarChildList::at(size_t index) const
{
    return atPlace(placeOfIndex(index));
}

const IQzguiVarSizeItemBase& TQzguiVarChildList::back() const
{
    mergeWaiting();
    return fBlocks.back().items.back();
}

size_t TQzguiVarChildList::blockCount() const
{
    mergeWaiting();
    return fBlocks.size();
}

TQzguiVarChildList::Place TQzguiVarChildList::lowerBound(const TQzguiVarSortKey& key, bool& found) const
{
    mergeWaiting();
    return lowerBoundHead(TQzguiVarKeyHead::Of(key.key), found);
}

TQzguiVarChildList::Place TQzguiVarChildList::lowerBoundHead(const TQzguiVarKeyHead& head, bool& found) const
{
    found = false;
    Place p;
    if (fBlocks.empty())
        return p;
    auto order = [&](const TQzguiVarKeyHead& child) {
        const int c = child.compare(head);
        return fDesc ? -c : c;
    };
    // The first block whose last child does not sort before the key.
    size_t lo = 0;
    size_t hi = fLast.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = order(fLast[mid]);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
            if (c == 0)
                found = true;
        }
    }
    if (lo == fBlocks.size()) {
        p.block = fBlocks.size() - 1;
        p.offset = fBlocks.back().items.size();
        return p;
    }
    const std::vector<TQzguiVarKeyHead>& heads = fBlocks[lo].heads;
    size_t l = 0;
    size_t h = heads.size();
    while (l < h) {
        const size_t mid = l + (h - l) / 2;
        const int c = order(heads[mid]);
        if (c < 0) {
            l = mid + 1;
        } else {
            h = mid;
            if (c == 0)
                found = true;
        }
    }
    p.block = lo;
    p.offset = l;
    return p;
}

namespace {

// Tables of at least this many bytes are mapped apart, in huge pages.
constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

TQzguiVarChildList::IndexArrays::IndexArrays(size_t capacity) : fSize(capacity)
{
    const size_t tagBytes = (capacity + 63) & ~size_t(63);
    const size_t bytes = tagBytes + capacity * sizeof(quint32);
    void* at = nullptr;
#if defined(__linux__)
    if (bytes >= kHugePage) {
        // A huge page holds only a range aligned on its size: mapped with
        // one page's room to align the start.
        const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            fBase = p;
            fBytes = mapped;
            fMapped = true;
            const auto start = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
            at = reinterpret_cast<void*>(start);
            ::madvise(at, mapped - (start - reinterpret_cast<uintptr_t>(p)), MADV_HUGEPAGE);
            // A fresh mapping reads as zeros.
        }
    }
#endif
    if (!at) {
        fBase = ::operator new(bytes);
        fBytes = bytes;
        at = fBase;
        std::memset(at, 0, tagBytes);
    }
    tags = static_cast<quint8*>(at);
    numbers = reinterpret_cast<quint32*>(static_cast<char*>(at) + tagBytes);
}

TQzguiVarChildList::IndexArrays::~IndexArrays()
{
    if (!fBase)
        return;
#if defined(__linux__)
    if (fMapped) {
        ::munmap(fBase, fBytes);
        return;
    }
#endif
    ::operator delete(fBase);
}

void TQzguiVarChildList::IndexArrays::swap(IndexArrays& other) noexcept
{
    std::swap(tags, other.tags);
    std::swap(numbers, other.numbers);
    std::swap(fBase, other.fBase);
    std::swap(fBytes, other.fBytes);
    std::swap(fMapped, other.fMapped);
    std::swap(fSize, other.fSize);
}

namespace {

// The byte of a hash kept in the table's probed array, never 0: the hash's
// top bits (its low bits choose the slot).
quint8 hashTag(quint32 hash)
{
    return quint8(1 + (hash >> 24) % 255);
}

} // namespace

IQzguiVarSizeItemBase TQzguiVarChildList::find(const TQzguiVarSortKey& key) const
{
    if (fIndex.empty()) {
        // No child waits: the blocks alone.
        bool found = false;
        const Place p = lowerBoundHead(TQzguiVarKeyHead::Of(key.key), found);
        return found ? atPlace(p) : nullptr;
    }
    const quint32 hash = keyHash(key.key);
    const quint8 tag = hashTag(hash);
    const size_t mask = fIndex.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint8 t = fIndex.tags[i];
        if (t == 0) {
            // Missing: the child made next for this key goes into this slot;
            // its number is fetched meanwhile.
            fProbeSlot = i;
            fProbeHash = hash;
            __builtin_prefetch(&fIndex.numbers[i], 1);
            return nullptr;
        }
        if (t == tag) {
            const Keyed& k = fKeyed[fIndex.numbers[i]];
            if (k.hash == hash && k.element->SortKey().key == key.key)
                return k.element->shared_from_this();
        }
    }
}

void TQzguiVarChildList::prefetch(const TQzguiVarSortKey& key) const
{
    const quint8* tags = fPrefetchTags.load(std::memory_order_relaxed);
    if (tags)
        __builtin_prefetch(tags + (keyHash(key.key) & fPrefetchMask.load(std::memory_order_relaxed)));
}

quint32 TQzguiVarChildList::keyedAppend(quint32 hash, TQzguiVarSizeItemBase* element)
{
    const auto number = quint32(fKeyed.size());
    fKeyed.push_back({ hash, element });
    return number;
}

void TQzguiVarChildList::indexPut(quint32 hash, quint32 number)
{
    const size_t mask = fIndex.size() - 1;
    size_t i = hash & mask;
    while (fIndex.tags[i] != 0)
        i = (i + 1) & mask;
    fIndex.tags[i] = hashTag(hash);
    fIndex.numbers[i] = number;
}

void TQzguiVarChildList::prepareAhead()
{
    const size_t want = fSpareWanted.load(std::memory_order_acquire);
    if (want == 0)
        return;
    IndexArrays made(want);
    // Every page touched now, outside the tree's lock (the numbers are read
    // only where a byte is set: one write per page faults them in).
    std::memset(made.tags, 0, want);
    auto* numberBytes = reinterpret_cast<volatile char*>(made.numbers);
    for (size_t at = 0; at < want * sizeof(quint32); at += 4096)
        numberBytes[at] = 0;
    const std::lock_guard<std::mutex> g(fSpareLock);
    if (fSpareWanted.load(std::memory_order_relaxed) != want || fSpare.size() >= want)
        return;
    made.swap(fSpare);
    fSpareWanted.store(0, std::memory_order_relaxed);
}

void TQzguiVarChildList::indexAdd(TQzguiVarSizeItemBase* element)
{
    // The child is counted already, not in the table yet. At most three
    // quarters full: a probe for a missing key ends within a few slots.
    if (fCount * 4 > fIndex.size() * 3)
        indexBuild();
    else if (fCount * 8 > fIndex.size() * 5 && fSpareWanted.load(std::memory_order_relaxed) == 0) {
        // Five eighths full: the feeders make the next table ahead.
        const std::lock_guard<std::mutex> g(fSpareLock);
        if (fSpare.size() < fIndex.size() * 2)
            fSpareWanted.store(fIndex.size() * 2, std::memory_order_release);
    }
    const quint32 hash = keyHash(element->SortKey().key);
    const quint32 number = keyedAppend(hash, element);
    // The slot where the search for the same key ended is still the first
    // free one of its probe while it is free (no slot is ever freed).
    if (fProbeSlot < fIndex.size() && fProbeHash == hash && fIndex.tags[fProbeSlot] == 0) {
        fIndex.tags[fProbeSlot] = hashTag(hash);
        fIndex.numbers[fProbeSlot] = number;
        fProbeSlot = size_t(-1);
        return;
    }
    indexPut(hash, number);
}

void TQzguiVarChildList::indexBuild()
{
    // Half full at most after a build.
    size_t capacity = 1024;
    while (capacity < fCount * 2)
        capacity *= 2;
    fProbeSlot = size_t(-1);
    IndexArrays old;
    {
        // The table a feeder made ahead, when it is large enough.
        const std::lock_guard<std::mutex> g(fSpareLock);
        if (fSpare.size() >= capacity)
            old.swap(fSpare);
        fSpareWanted.store(0, std::memory_order_relaxed);
    }
    if (old.empty())
        IndexArrays(capacity).swap(old);
    else
        capacity = old.size();
    old.swap(fIndex);
    fPrefetchTags.store(fIndex.tags, std::memory_order_relaxed);
    fPrefetchMask.store(capacity - 1, std::memory_order_relaxed);
    if (!old.empty()) {
        // Grown: the children in the order they came, their hashes kept, no
        // child read again.
        fKeyed.forEach([this](quint32 number, const Keyed& k) { indexPut(k.hash, number); });
        return;
    }
    auto put = [this](TQzguiVarSizeItemBase* e) {
        const quint32 hash = keyHash(e->SortKey().key);
        indexPut(hash, keyedAppend(hash, e));
    };
    for (const Block& b : fBlocks)
        for (const IQzguiVarSizeItemBase& e : b.items)
            put(e.get());
    for (size_t w = fWaitingGone; w < fWaiting.size(); ++w)
        put(fWaiting[w].item.get());
}

void TQzguiVarChildList::add(IQzguiVarSizeItemBase element)
{
    // The key lives in the element as long as the list holds it.
    const TQzguiVarKeyHead head = TQzguiVarKeyHead::Of(element->SortKey().key);
    TQzguiVarSizeItemBase* raw = element.get();
    if (fPlaced || fBlocks.empty()) {
        bool found = false;
        insertAt(lowerBoundHead(head, found), std::move(element), head);
    } else if (before(fLast.back(), head)) {
        // After the last child of the blocks (a feed in order): at the end.
        const Place end { fBlocks.size() - 1, fBlocks.back().items.size() };
        insertAt(end, std::move(element), head);
    } else {
        fWaiting.push_back({ head, std::move(element) });
        ++fCount;
        if (fIndex.empty())
            indexBuild();
        else
            indexAdd(raw);
        // Half of the blocks' children, at most kMergeMax, merged a few
        // blocks at a time: the lock is held for a part of a pass.
        if (waitingSize() >= std::max(kBlockMax, std::min(kMergeMax, (fCount - waitingSize()) / 2)))
            mergeWaiting(kMergeStep);
        return;
    }
    if (!fIndex.empty())
        indexAdd(raw);
}

// The waiting children are sorted by a radix sort of their heads' 16 bytes,
// the last byte first, one byte per step (a step holds the lock for one
// pass over them); a byte that is the same in every head is passed over.
// Heads that are equal (keys longer than 16 bytes with the same start) are
// then ordered by their whole keys. The children move from bucket to bucket
// in order, between the waiting list and the sort's room, without a random
// read. Children added meanwhile wait behind the range.

void TQzguiVarChildList::sortStart(size_t from, size_t to) const
{
    fSortFrom = from;
    fSortTo = to;
    fSortDigit = 0;
    fSortInRoom = false;
    quint64 orFirst = 0;
    quint64 andFirst = ~quint64(0);
    quint64 orSecond = 0;
    quint64 andSecond = ~quint64(0);
    for (size_t i = from; i < to; ++i) {
        const TQzguiVarKeyHead& h = fWaiting[i].head;
        orFirst |= h.first;
        andFirst &= h.first;
        orSecond |= h.second;
        andSecond &= h.second;
    }
    fSortVaryFirst = orFirst ^ andFirst;
    fSortVarySecond = orSecond ^ andSecond;
}

bool TQzguiVarChildList::sortStep() const
{
    auto less = [this](const Waiting& a, const Waiting& b) { return before(a.head, b.head); };
    const size_t n = fSortTo - fSortFrom;
    const auto begin = fWaiting.begin() + std::ptrdiff_t(fSortFrom);
    const auto end = fWaiting.begin() + std::ptrdiff_t(fSortTo);
    if (n < 256) {
        std::sort(begin, end, less);
        fSortDigit = -1;
        return true;
    }
    auto vary = [this](int d) {
        return ((d < 8 ? fSortVarySecond >> (8 * d) : fSortVaryFirst >> (8 * (d - 8))) & 0xff) != 0;
    };
    int d = fSortDigit;
    while (d < 16 && !vary(d))
        ++d;
    if (d < 16) {
        if (fSortRoom.size() < n)
            fSortRoom.resize(n);
        auto digit = [d](const Waiting& w) -> size_t {
            return d < 8 ? size_t((w.head.second >> (8 * d)) & 0xff) : size_t((w.head.first >> (8 * (d - 8))) & 0xff);
        };
        std::array<quint32, 256> count {};
        const auto fromBegin = fSortInRoom ? fSortRoom.begin() : begin;
        const auto fromEnd = fSortInRoom ? fSortRoom.begin() + std::ptrdiff_t(n) : end;
        const auto to = fSortInRoom ? begin : fSortRoom.begin();
        for (auto w = fromBegin; w != fromEnd; ++w)
            ++count[digit(*w)];
        quint32 sum = 0;
        for (quint32& v : count) {
            const quint32 here = v;
            v = sum;
            sum += here;
        }
        for (auto w = fromBegin; w != fromEnd; ++w)
            *(to + std::ptrdiff_t(count[digit(*w)]++)) = std::move(*w);
        fSortInRoom = !fSortInRoom;
        fSortDigit = d + 1;
        return false;
    }
    // Every byte done: the children back in the list (what is left in the
    // room holds no child), in the list's order, equal heads by their keys.
    if (fSortInRoom)
        std::move(fSortRoom.begin(), fSortRoom.begin() + std::ptrdiff_t(n), begin);
    fSortInRoom = false;
    if (fDesc)
        std::reverse(begin, end);
    for (auto i = begin + 1; i < end;) {
        const TQzguiVarKeyHead& h = (i - 1)->head;
        if (i->head.first != h.first || i->head.second != h.second) {
            ++i;
            continue;
        }
        auto j = i + 1;
        while (j < end && j->head.first == h.first && j->head.second == h.second)
            ++j;
        std::sort(i - 1, j, less);
        i = j;
    }
    fSortDigit = -1;
    return true;
}

void TQzguiVarChildList::sortWaiting() const
{
    if (fSortDigit >= 0) {
        // A sort under way (the front of the list, nothing sorted before it).
        while (!sortStep()) { }
        fWaitingSorted = fSortTo;
    }
    if (fWaitingSorted == fWaiting.size())
        return;
    auto less = [this](const Waiting& a, const Waiting& b) { return before(a.head, b.head); };
    const size_t mid = fWaitingSorted;
    sortStart(mid, fWaiting.size());
    while (!sortStep()) { }
    std::inplace_merge(fWaiting.begin() + std::ptrdiff_t(fWaitingGone), fWaiting.begin() + std::ptrdiff_t(mid),
                       fWaiting.end(), less);
    fWaitingSorted = fWaiting.size();
}

void TQzguiVarChildList::mergeWaiting(size_t blocksAtMost) const
{
    if (waitingSize() == 0)
        return;
    // A merge cut short goes on with the children sorted then; those added
    // since wait, unsorted, for the next pass (or a reader's sort). A new
    // pass sorts its children first, one step per call.
    if (blocksAtMost == size_t(-1)) {
        sortWaiting();
    } else if (fWaitingSorted == fWaitingGone) {
        if (fSortDigit < 0)
            sortStart(fWaitingGone, fWaiting.size());
        if (sortStep())
            fWaitingSorted = fSortTo;
        return;
    }
    const auto sortedEnd = fWaiting.begin() + std::ptrdiff_t(fWaitingSorted);
    // Block by block, in order, from the block of the first waiting child:
    // the waiting children that go into a block are merged with its own from
    // the back, in place; a block grown too long is cut into blocks three
    // eighths full. A block that receives none is not touched. After
    // blocksAtMost blocks touched the rest stays as it is, and the children
    // of the rest keep waiting, in order. Only the blocks of the range
    // passed over are moved (when cut ones add blocks), the others stay.
    auto first = fWaiting.begin() + std::ptrdiff_t(fWaitingGone);
    const size_t start = size_t(std::partition_point(fLast.begin(), fLast.end(), [&](const TQzguiVarKeyHead& l) {
                                    return before(l, first->head);
                                }) - fLast.begin());
    std::vector<Block>& range = fMergeRange;
    range.clear();
    size_t touched = 0;
    size_t bi = start;
    for (; bi < fBlocks.size() && touched < blocksAtMost && first != sortedEnd; ++bi) {
        Block& b = fBlocks[bi];
        auto last = bi + 1 == fBlocks.size()
            ? sortedEnd
            : std::partition_point(first, sortedEnd, [&](const Waiting& w) { return before(w.head, fLast[bi]); });
        const size_t count = size_t(last - first);
        if (count == 0) {
            range.push_back(std::move(b));
            continue;
        }
        ++touched;
        size_t i = b.items.size();
        size_t k = i + count;
        b.items.resize(k);
        b.heads.resize(k);
        auto j = last;
        while (j != first) {
            --k;
            if (i > 0 && before((j - 1)->head, b.heads[i - 1])) {
                --i;
                b.items[k] = std::move(b.items[i]);
                b.heads[k] = b.heads[i];
            } else {
                --j;
                b.items[k] = std::move(j->item);
                b.heads[k] = j->head;
            }
        }
        first = last;
        const size_t size = b.items.size();
        if (size <= kBlockMax) {
            range.push_back(std::move(b));
            continue;
        }
        const size_t pieces = (size + kBlockFill - 1) / kBlockFill;
        const size_t at = range.size();
        range.resize(at + pieces);
        for (size_t p = 1; p < pieces; ++p) {
            const auto from = std::ptrdiff_t(size * p / pieces);
            const auto to = std::ptrdiff_t(size * (p + 1) / pieces);
            Block& piece = range[at + p];
            piece.items.reserve(kBlockMax);
            piece.heads.reserve(kBlockMax);
            std::move(b.items.begin() + from, b.items.begin() + to, std::back_inserter(piece.items));
            piece.heads.assign(b.heads.begin() + from, b.heads.begin() + to);
        }
        // The first piece stays in the block's own arrays, before the rest.
        const size_t keep = size / pieces;
        b.items.resize(keep);
        b.heads.resize(keep);
        range[at] = std::move(b);
    }
    // The blocks passed over, start to bi, become those of the range.
    const size_t added = range.size() - (bi - start);
    if (added > 0) {
        fBlocks.insert(fBlocks.begin() + std::ptrdiff_t(bi), added, Block());
        fLast.insert(fLast.begin() + std::ptrdiff_t(bi), added, TQzguiVarKeyHead());
        fFirst.insert(fFirst.begin() + std::ptrdiff_t(bi), added, 0);
    }
    for (size_t r = 0; r < range.size(); ++r) {
        fBlocks[start + r] = std::move(range[r]);
        fLast[start + r] = fBlocks[start + r].heads.back();
    }
    range.clear();
    fFirstValid = std::min(fFirstValid, start + 1);
    // The children merged leave the waiting list (the front of the array is
    // given back when it is half of it).
    fWaitingGone = size_t(first - fWaiting.begin());
    if (fWaitingGone == fWaiting.size()) {
        fWaiting.clear();
        fWaitingGone = 0;
        fWaitingSorted = 0;
        if (blocksAtMost == size_t(-1)) {
            // None waits (a reader merged them all): the room goes.
            fSortRoom.clear();
            fSortRoom.shrink_to_fit();
        }
    } else if (fWaitingGone * 2 >= fWaiting.size()) {
        fWaiting.erase(fWaiting.begin(), fWaiting.begin() + std::ptrdiff_t(fWaitingGone));
        fWaitingSorted -= fWaitingGone;
        fWaitingGone = 0;
    }
}

void TQzguiVarChildList::insert(size_t index, IQzguiVarSizeItemBase element)
{
    // A child put at an index may stand out of the keys' order, or share its
    // key: from now on the blocks alone hold the children, searched in order.
    mergeWaiting();
    fPlaced = true;
    fPrefetchTags.store(nullptr, std::memory_order_relaxed);
    IndexArrays().swap(fIndex);
    fKeyed.clear();
    {
        const std::lock_guard<std::mutex> g(fSpareLock);
        fSpareWanted.store(0, std::memory_order_relaxed);
        IndexArrays().swap(fSpare);
    }
    fProbeSlot = size_t(-1);
    const TQzguiVarKeyHead head = TQzguiVarKeyHead::Of(element->SortKey().key);
    insertAt(placeOfIndex(std::min(index, fCount)), std::move(element), head);
}

void TQzguiVarChildList::insertAt(const Place& place, IQzguiVarSizeItemBase element, const TQzguiVarKeyHead& head)
{
    auto newBlock = [&](size_t at) -> Block& { return *fBlocks.emplace(fBlocks.begin() + std::ptrdiff_t(at)); };
    if (fBlocks.empty()) {
        Block& b = newBlock(0);
        b.items.push_back(std::move(element));
        b.heads.push_back(head);
        fFirst.push_back(0);
        fFirstValid = 1;
        fLast.push_back(head);
        ++fCount;
        return;
    }
    size_t block = place.block;
    size_t offset = place.offset;
    if (fBlocks[block].items.size() >= kBlockMax) {
        if (block + 1 == fBlocks.size() && offset == fBlocks[block].items.size()) {
            // After the last child (a feed in order): a new block, the full
            // one stays full.
            Block& b = newBlock(fBlocks.size());
            b.items.reserve(kBlockMax);
            b.heads.reserve(kBlockMax);
            b.items.push_back(std::move(element));
            b.heads.push_back(head);
            if (fFirstValid == fFirst.size())
                ++fFirstValid;
            fFirst.push_back(fCount - waitingSize());
            fLast.push_back(head);
            ++fCount;
            return;
        }
        // Split in halves; the second half becomes the next block.
        const size_t half = fBlocks[block].items.size() / 2;
        Block& second = newBlock(block + 1);
        second.items.reserve(kBlockMax);
        second.heads.reserve(kBlockMax);
        Block& full = fBlocks[block];
        std::move(full.items.begin() + std::ptrdiff_t(half), full.items.end(), std::back_inserter(second.items));
        second.heads.assign(full.heads.begin() + std::ptrdiff_t(half), full.heads.end());
        full.items.erase(full.items.begin() + std::ptrdiff_t(half), full.items.end());
        full.heads.erase(full.heads.begin() + std::ptrdiff_t(half), full.heads.end());
        fFirst.insert(fFirst.begin() + std::ptrdiff_t(block) + 1, 0);
        fFirstValid = std::min(fFirstValid, block + 1);
        fLast.insert(fLast.begin() + std::ptrdiff_t(block), full.heads.back());
        if (offset > half) {
            ++block;
            offset -= half;
        }
    }
    Block& b = fBlocks[block];
    b.items.insert(b.items.begin() + std::ptrdiff_t(offset), std::move(element));
    b.heads.insert(b.heads.begin() + std::ptrdiff_t(offset), head);
    fLast[block] = b.heads.back();
    ++fCount;
    fFirstValid = std::min(fFirstValid, block + 1);
}

size_t TQzguiVarChildList::readAfter(const TQzguiVarKeyHead* after, size_t count, TQzguiVarElementList& out) const
{
    sortWaiting();
    const auto waitingBegin = fWaiting.begin() + std::ptrdiff_t(fWaitingGone);
    auto w = waitingBegin;
    Place p;
    if (after) {
        bool found = false;
        p = lowerBoundHead(*after, found);
        if (found)
            ++p.offset;
        w = std::partition_point(w, fWaiting.end(), [&](const Waiting& x) { return !before(*after, x.head); });
    }
    size_t index = size_t(w - waitingBegin);
    if (!fBlocks.empty()) {
        firstsUpTo(p.block);
        index += fFirst[p.block] + p.offset;
    }
    auto skipEnds = [&] {
        while (p.block < fBlocks.size() && p.offset >= fBlocks[p.block].items.size()) {
            ++p.block;
            p.offset = 0;
        }
    };
    skipEnds();
    for (size_t n = 0; n < count; ++n) {
        const bool inBlocks = p.block < fBlocks.size();
        if (w != fWaiting.end() && (!inBlocks || before(w->head, fBlocks[p.block].heads[p.offset]))) {
            out.push_back(w->item);
            ++w;
        } else if (inBlocks) {
            out.push_back(fBlocks[p.block].items[p.offset]);
            ++p.offset;
            skipEnds();
        } else {
            break;
        }
    }
    return index;
}

TQzguiVarElementList TQzguiVarChildList::toVector() const
{
    TQzguiVarElementList v;
    v.reserve(fCount);
    readAfter(nullptr, fCount, v);
    return v;
}

namespace {

bool treeOnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------
// TQzguiVarSizeItemBase

TQzguiVarSizeItemBase::TQzguiVarSizeItemBase(TQzguiVarSizeFolderBase* parent, const QString& id)
    : fParent(parent)
    , fSect(parent ? parent->fSect : std::make_shared<TQzguiVarLock>())
    , fSortKey(TQzguiVarSortKey::Make(id))
{
}

TQzguiVarSizeItemBase::~TQzguiVarSizeItemBase() = default;

IQzguiVarSizeFolder TQzguiVarSizeItemBase::ParentRef() const
{
    Guard g(*fSect);
    if (!fParent)
        return nullptr;
    // Null while the parent is being destroyed: its children are then
    // orphaned and their requests go nowhere.
    return std::static_pointer_cast<TQzguiVarSizeFolderBase>(fParent->weak_from_this().lock());
}

void* TQzguiVarSizeItemBase::GetData() const
{
    Guard g(*fSect);
    return fData;
}

void TQzguiVarSizeItemBase::SetData(void* data)
{
    {
        Guard g(*fSect);
        if (fData == data)
            return;
        fData = data;
    }
    onDataChanged();
}

QString TQzguiVarSizeItemBase::GetTitle() const
{
    Guard g(*fSect);
    return fTitle.isEmpty() ? fSortKey.id : fTitle;
}

void TQzguiVarSizeItemBase::SetTitle(const QString& title)
{
    {
        Guard g(*fSect);
        if (fTitle == title)
            return;
        fTitle = title;
    }
    onTitleChanged();
}

QString TQzguiVarSizeItemBase::GetQty() const
{
    Guard g(*fSect);
    return fQty;
}

void TQzguiVarSizeItemBase::SetQty(const QString& qty)
{
    {
        Guard g(*fSect);
        if (fQty == qty)
            return;
        fQty = qty;
    }
    onQtyChanged();
}

QString TQzguiVarSizeItemBase::GetPath() const
{
    const IQzguiVarSizeFolder parent = ParentRef();
    if (!parent)
        return fSortKey.id;
    return parent->GetPath() + kVarPathSeparator + fSortKey.id;
}

void TQzguiVarSizeItemBase::InitializationEnd()
{
    {
        Guard g(*fSect);
        if (!(fOps & vo_notInit))
            raise(QStringLiteral("TQzguiVarSizeItemBase.InitializationEnd: already called"));
        fOps &= ~unsigned(vo_notInit);
    }
    RecalcSize();
}

bool TQzguiVarSizeItemBase::IsInitialized() const
{
    Guard g(*fSect);
    return !(fOps & vo_notInit);
}

TQzguiVarOps TQzguiVarSizeItemBase::Ops() const
{
    Guard g(*fSect);
    return fOps;
}

void TQzguiVarSizeItemBase::RecalcSize()
{
    IQzguiVarSizeFolder parent;
    {
        Guard g(*fSect);
        if (fOps & vo_notInit)
            return;
        fOps |= vo_SizeToCalc;
        parent = ParentRef();
    }
    if (parent)
        parent->RecalcSize();
}

bool TQzguiVarSizeItemBase::isSizeToCalc() const
{
    Guard g(*fSect);
    return fOps & vo_SizeToCalc;
}

void TQzguiVarSizeItemBase::sizeCalcDone(TQzguiVarResizeType)
{
    Guard g(*fSect);
    fOps &= ~unsigned(vo_SizeToCalc);
}

void TQzguiVarSizeItemBase::AddArcResource(std::shared_ptr<void> resource)
{
    Guard g(*fSect);
    if (std::find(fLstResource.begin(), fLstResource.end(), resource) == fLstResource.end())
        fLstResource.push_back(std::move(resource));
}

QRectF TQzguiVarSizeItemBase::SizeCalcRect(TQzguiVarResizeType rstype) const
{
    if (rstype != vrt_Item)
        raise(QStringLiteral("TQzguiVarSizeItemBase.SizeCalcRect: unexpected call (not item)"));
    if (!fResizeRectCalc)
        raise(QStringLiteral("TQzguiVarSizeItemBase.SizeCalcRect: unexpected call"));
    return fResizeRect;
}

void TQzguiVarSizeItemBase::SetSizeCalcRect(TQzguiVarResizeType rstype, const QRectF& rect, bool horizontal)
{
    if (rstype != vrt_Item)
        raise(QStringLiteral("TQzguiVarSizeItemBase.SetSizeCalcRect: unexpected call (not item)"));
    fResizeRect = rect;
    fResizeRectCalc = true;
    fbHorzList = horizontal;
}

QRectF TQzguiVarSizeItemBase::FinalViewRect(TQzguiVarResizeType rstype) const
{
    if (rstype != vrt_Item)
        raise(QStringLiteral("TQzguiVarSizeItemBase.FinalViewRect: unexpected call (not item)"));
    if (!fFinalRectCalc)
        raise(QStringLiteral("TQzguiVarSizeItemBase.FinalViewRect: unexpected call"));
    return fFinalRect;
}

void TQzguiVarSizeItemBase::FinalRectStore(const QRectF& rect)
{
    const float oldKey = fFinalRectTop;
    fFinalRect = rect;
    fFinalRectCalc = true;
    fFinalRectTop = float(fbHorzList ? fResizeRect.left() : fResizeRect.top());
    if (fParent)
        fParent->FinalViewYpositionPlace(shared_from_this(), oldKey, fFinalRectTop);
}

void TQzguiVarSizeItemBase::SetFinalViewRect(TQzguiVarResizeType rstype, const QRectF& rect)
{
    if (rstype != vrt_Item)
        raise(QStringLiteral("TQzguiVarSizeItemBase.SetFinalViewRect: unexpected call (not item)"));
    FinalRectStore(rect);
}

void TQzguiVarSizeItemBase::ValidateFinalViewRect(TQzguiVarResizeType rstype)
{
    if (rstype != vrt_Item)
        raise(QStringLiteral("TQzguiVarSizeItemBase.ValidateFinalViewRect: unexpected call (not item)"));
    if (fParent)
        fParent->FinalViewYpositionPlace(shared_from_this(), fFinalRectTop, fFinalRectTop);
}

bool TQzguiVarSizeItemBase::isFinalRectVisible(const QRectF& rect, TQzguiVarResizeType rstype) const
{
    if (!fFinalRectCalc)
        return false;
    return FinalViewRect(rstype).intersects(rect);
}

bool TQzguiVarSizeItemBase::isAtYposition(float position) const
{
    return fFinalRectTop == position;
}

bool TQzguiVarSizeItemBase::isPainted() const
{
    Guard g(*fSect);
    return fOps & vo_Painted;
}

void TQzguiVarSizeItemBase::SetPainted(bool flag)
{
    {
        Guard g(*fSect);
        if (bool(fOps & vo_Painted) == flag)
            return;
        if (flag)
            fOps |= vo_Painted;
        else
            fOps &= ~unsigned(vo_Painted);
    }
    onPaintedChanged();
}

bool TQzguiVarSizeItemBase::elementByMousePos(const QPointF& point, TQzguiVarThumbInfo& info)
{
    if (!fFinalRectCalc)
        return false;
    const TQzguiVarSizeRoot* root = Root();
    const qreal half = (root ? root->spacingHorz() : 0) / 2;
    const QRectF r = fFinalRect.adjusted(-half, 0, half, 0);
    if (point.x() < r.left() || point.x() >= r.right() || point.y() < r.top() || point.y() >= r.bottom())
        return false;
    info.item = shared_from_this();
    info.ptMouse = point;
    info.ptLocal = point - r.topLeft();
    info.itemRect = r;
    return true;
}

bool TQzguiVarSizeItemBase::GetCurrent() const
{
    Guard g(*fSect);
    return fbCurrent;
}

void TQzguiVarSizeItemBase::SetCurrent(bool flag)
{
    IQzguiVarSizeFolder parent;
    {
        Guard g(*fSect);
        if (fbCurrent == flag)
            return;
        fbCurrent = flag;
        parent = ParentRef();
    }
    if (!parent)
        return;
    const IQzguiVarSizeItemBase self = shared_from_this();
    onCurrentChanged();
    parent->notifyCurrent(self, fFinalRect, HasRects(), flag);
}

void TQzguiVarSizeItemBase::Invalidate()
{
    if (!treeOnMainThread()) {
        // Rectangles belong to the main thread: a worker only asks for a
        // repaint at the next tick.
        if (TQzguiVarSizeRoot* root = Root())
            root->askRepaint();
        return;
    }
    if (!HasRects())
        return;
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->invalidateRect(fFinalRect);
}

void TQzguiVarSizeItemBase::invalidateRect(const QRectF& rect)
{
    if (!HasRects())
        return;
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->invalidateRect(rect);
}

void TQzguiVarSizeItemBase::Focus()
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->askFocus(shared_from_this(), fFinalRect, HasRects());
}

void TQzguiVarSizeItemBase::Click()
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->notifyClick(shared_from_this());
}

void TQzguiVarSizeItemBase::askFocus(const IQzguiVarSizeItemBase&, const QRectF&, bool) { }
void TQzguiVarSizeItemBase::notifySizeChanged(const IQzguiVarSizeItemBase&, const QRectF&, bool) { }
void TQzguiVarSizeItemBase::notifySelected(const IQzguiVarSizeItemBase&, const QRectF&, bool, bool) { }
void TQzguiVarSizeItemBase::notifyCurrent(const IQzguiVarSizeItemBase&, const QRectF&, bool, bool) { }
void TQzguiVarSizeItemBase::notifyClick(const IQzguiVarSizeItemBase&) { }
void TQzguiVarSizeItemBase::askGuiOpFor(const IQzguiVarSizeItemBase&) { }
void TQzguiVarSizeItemBase::cancelGuiOpFor(const IQzguiVarSizeItemBase&) { }

void TQzguiVarSizeItemBase::askGuiOp()
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->askGuiOpFor(shared_from_this());
}

void TQzguiVarSizeItemBase::cancelGuiOp()
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->cancelGuiOpFor(shared_from_this());
}

ITreeHost* TQzguiVarSizeItemBase::ListView() const
{
    const IQzguiVarSizeFolder parent = ParentRef();
    if (!parent)
        throw ECancel(QStringLiteral("TQzguiVarSizeRoot.ListView: root detached"));
    return parent->ListView();
}

IMainFrame* TQzguiVarSizeItemBase::mainFrame() const
{
    return ListView()->mainFrame();
}

TQzguiVarSizeRoot* TQzguiVarSizeItemBase::Root() const
{
    Guard g(*fSect);
    const TQzguiVarSizeItemBase* e = this;
    while (e->fParent)
        e = e->fParent;
    return dynamic_cast<TQzguiVarSizeRoot*>(const_cast<TQzguiVarSizeItemBase*>(e));
}

// ---------------------------------------------------------------------------
// TQzguiVarSizeItem

bool TQzguiVarSizeItem::GetSelected() const
{
    Guard g(*fSect);
    return fbSelected;
}

void TQzguiVarSizeItem::SetSelected(bool flag)
{
    IQzguiVarSizeFolder parent;
    {
        Guard g(*fSect);
        if (fbSelected == flag)
            return;
        fbSelected = flag;
        parent = ParentRef();
    }
    if (!parent)
        return;
    const IQzguiVarSizeItemBase self = shared_from_this();
    onSelectedChanged();
    parent->notifySelected(self, fFinalRect, HasRects(), flag);
}

// ---------------------------------------------------------------------------
// TQzguiVarSizeFolderBase

TQzguiVarSizeFolderBase::TQzguiVarSizeFolderBase(TQzguiVarSizeFolderBase* parent, const QString& id)
    : TQzguiVarSizeItemBase(parent, id)
{
}

TQzguiVarSizeFolderBase::~TQzguiVarSizeFolderBase()
{
    // Children that outlive their folder (held by a snapshot or a list of
    // the view) lose their back pointer, so their requests go nowhere.
    Guard g(*fSect);
    fChild.forEach([](const IQzguiVarSizeItemBase& c) { c->fParent = nullptr; });
}

TQzguiVarElementList TQzguiVarSizeFolderBase::enumSnapshot() const
{
    Guard g(*fSect);
    return fChild.toVector();
}

void TQzguiVarSizeFolderBase::enumNext(TQzguiVarChildWalk& walk, size_t count, TQzguiVarElementList& stretch) const
{
    stretch.clear();
    Guard g(*fSect);
    if (fChild.waitingCount() > 0) {
        // Children fed out of order wait outside the blocks: read in their
        // places, by the key of the last child given (the index of the next
        // one moves as children come before it).
        std::optional<TQzguiVarKeyHead> head;
        if (walk.last)
            head = TQzguiVarKeyHead::Of(walk.last->SortKey().key);
        stretch.reserve(count);
        const size_t first = fChild.readAfter(head ? &*head : nullptr, count, stretch);
        if (!stretch.empty())
            walk.last = stretch.back();
        walk.next = first + stretch.size();
        walk.changes = fChildChanges;
        return;
    }
    size_t from = 0;
    if (walk.last) {
        from = walk.next;
        if (walk.changes != fChildChanges) {
            // Children came since the last read: the walk goes on after the
            // last child it gave, found by its key (by a search of the list
            // when the children were put at indexes, out of the keys' order).
            // A child never leaves its folder.
            TQzguiVarChildList::Place place;
            if (childByKeyUnlocked(walk.last->SortKey(), place) == walk.last) {
                from = fChild.indexOfPlace(place) + 1;
            } else {
                const int index = indexOfChildUnlocked(walk.last.get());
                if (index >= 0)
                    from = size_t(index) + 1;
            }
        }
    }
    const size_t end = std::max(from, std::min(fChild.size(), from + count));
    stretch.reserve(end - from);
    for (size_t i = from; i < end; ++i)
        stretch.push_back(fChild.at(i));
    if (!stretch.empty())
        walk.last = stretch.back();
    walk.next = end;
    walk.changes = fChildChanges;
}

size_t TQzguiVarSizeFolderBase::childBlockCount() const
{
    Guard g(*fSect);
    return fChild.blockCount();
}

size_t TQzguiVarSizeFolderBase::childWaitingCount() const
{
    Guard g(*fSect);
    return fChild.waitingCount();
}

bool TQzguiVarSizeFolderBase::childSortUnderWay() const
{
    Guard g(*fSect);
    return fChild.sortUnderWay();
}

int TQzguiVarSizeFolderBase::GetCount() const
{
    Guard g(*fSect);
    return int(fChild.size());
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::GetItem(int index) const
{
    Guard g(*fSect);
    if (index < 0 || size_t(index) >= fChild.size())
        throw EArgumentOutOfRangeException(QStringLiteral("TQzguiVarSizeFolderBase.GetItem: index out of range"));
    return fChild.at(size_t(index));
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::lastElement() const
{
    Guard g(*fSect);
    return fChild.empty() ? nullptr : fChild.back();
}

int TQzguiVarSizeFolderBase::indexOfChildUnlocked(const TQzguiVarSizeItemBase* element) const
{
    int i = 0;
    int found = -1;
    fChild.forEach([&](const IQzguiVarSizeItemBase& c) {
        if (found < 0 && c.get() == element)
            found = i;
        ++i;
    });
    return found;
}

int TQzguiVarSizeFolderBase::IndexOf(const TQzguiVarSizeItemBase* element) const
{
    Guard g(*fSect);
    return indexOfChildUnlocked(element);
}

const TQzguiVarSortComparer& TQzguiVarSizeFolderBase::sortComparer() const
{
    return fSortMode == vdm_sortDesc ? TQzguiVarSortComparer::Desc() : TQzguiVarSortComparer::Asc();
}

TQzguiVarSortMode TQzguiVarSizeFolderBase::GetItemsSortMode() const
{
    Guard g(*fSect);
    return fSortMode;
}

void TQzguiVarSizeFolderBase::SetItemsSortMode(TQzguiVarSortMode mode)
{
    Guard g(*fSect);
    if (fSortMode == mode)
        return;
    if (!fChild.empty())
        raise(QStringLiteral("TQzguiVarSizeFolderBase.SetSortMode: can't be changed when children already present"));
    fSortMode = mode;
    fChild.setDescending(mode == vdm_sortDesc);
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::elementByID(const QString& id, int& index, TQzguiVarFind findmode) const
{
    const TQzguiVarSortKey key = TQzguiVarSortKey::Make(id);
    IQzguiVarSizeItemBase found = elementByKey(key, index);
    if (!found && findmode != vf_optional)
        raise(QStringLiteral("TQzguiVarSizeFolderBase.elementByID: element ") + quoted(id) + QStringLiteral(" not found"));
    return found;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::elementByKey(const TQzguiVarSortKey& key, int& index) const
{
    Guard g(*fSect);
    TQzguiVarChildList::Place place;
    IQzguiVarSizeItemBase found = childByKeyUnlocked(key, place);
    index = int(fChild.indexOfPlace(place));
    return found;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::childByKeyUnlocked(const TQzguiVarSortKey& key,
                                                                 TQzguiVarChildList::Place& place) const
{
    bool found = false;
    place = fChild.lowerBound(key, found);
    return found ? fChild.atPlace(place) : nullptr;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::itemCreateAt(int index, const QString& id)
{
    IQzguiVarSizeItemBase e = createItemElement(this, id);
    Guard g(*fSect);
    fChild.insert(size_t(std::max(index, 0)), e);
    ++fChildChanges;
    return e;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::childFindOrMake(const QString& id, TQzguiVarFind findmode, bool folder,
                                                               const QString& caller)
{
    // The collation key and a new element, the costly parts, are made
    // without the lock: the less a feeding worker holds it, the less often
    // it is taken off its core while holding it (and the main thread's tick
    // finds it taken).
    const TQzguiVarSortKey key = TQzguiVarSortKey::Make(id);
    fChild.prefetch(key);
    fChild.prepareAhead();
    unsigned changes = 0;
    {
        Guard g(*fSect);
        if (IQzguiVarSizeItemBase found = fChild.find(key))
            return found;
        changes = fChildChanges;
    }
    if (findmode == vf_optional)
        return nullptr;
    if (findmode == vf_required)
        raise(caller + QStringLiteral(": element ") + quoted(id) + QStringLiteral(" not found"));
    IQzguiVarSizeItemBase made;
    {
        const TQzguiVarSortKey::Ahead ahead(key);
        made = folder ? createFolderElement(this, id) : createItemElement(this, id);
    }
    if (!folder && !std::dynamic_pointer_cast<TQzguiVarSizeItem>(made))
        raise(caller + QStringLiteral(": the item factory made no item"));
    Guard g(*fSect);
    // The children changed meanwhile (another feeder): when it linked the
    // same id, the element made here is dropped, unlinked.
    if (fChildChanges != changes)
        if (IQzguiVarSizeItemBase there = fChild.find(key))
            return there;
    fChild.add(made);
    ++fChildChanges;
    return made;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::folderCreateAt(int index, const QString& id)
{
    IQzguiVarSizeItemBase e = createFolderElement(this, id);
    Guard g(*fSect);
    fChild.insert(size_t(std::max(index, 0)), e);
    ++fChildChanges;
    return e;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id)
{
    const IQzguiVarSizeFolder up = ParentRef();
    if (!up)
        throw ECancel(QStringLiteral("TQzguiVarSizeRoot.ListView: root detached"));
    return up->createItemElement(parent, id);
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::createFolderElement(TQzguiVarSizeFolderBase* parent, const QString& id)
{
    const IQzguiVarSizeFolder up = ParentRef();
    if (!up)
        throw ECancel(QStringLiteral("TQzguiVarSizeRoot.ListView: root detached"));
    return up->createFolderElement(parent, id);
}

QString TQzguiVarSizeFolderBase::pathTrim(QString path)
{
    // Blanks and separators at both ends go, however many there are.
    for (;;) {
        path = trimLow(path);
        if (path.startsWith(kVarPathSeparator))
            path.remove(0, 1);
        else if (path.endsWith(kVarPathSeparator))
            path.chop(1);
        else
            return path;
    }
}

IQzguiVarSizeFolder TQzguiVarSizeFolderBase::folderByPath(const QString& path, TQzguiVarFind findmode)
{
    IQzguiVarSizeFolder folder = std::static_pointer_cast<TQzguiVarSizeFolderBase>(shared_from_this());
    QString rest = path;
    for (;;) {
        rest = trimLow(rest);
        if (rest.isEmpty())
            return folder;
        if (folder.get() != this && !folder->IsInitialized())
            folder->InitializationEnd();
        rest = pathTrim(rest);
        if (rest.isEmpty())
            return folder;
        const int pos = rest.indexOf(kVarPathSeparator);
        const QString component = pos < 0 ? rest : rest.left(pos);
        rest = pos < 0 ? QString() : rest.mid(pos + 1);

        const IQzguiVarSizeItemBase found
            = folder->childFindOrMake(component, findmode, true, QStringLiteral("TQzguiVarSizeFolderBase.folderByPath"));
        if (!found)
            return nullptr;
        if (!found->IsFolder()) {
            if (findmode == vf_optional)
                return nullptr;
            raise(QStringLiteral("TQzguiVarSizeFolderBase.folderByPath: element ") + quoted(component)
                  + QStringLiteral(" exists but it is not a folder"));
        } else {
            folder = std::static_pointer_cast<TQzguiVarSizeFolderBase>(found);
        }
    }
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::elementByPath(const QString& path, TQzguiVarFind findmode)
{
    const QString p = pathTrim(path);
    const int pos = p.lastIndexOf(kVarPathSeparator);
    IQzguiVarSizeFolder folder = std::static_pointer_cast<TQzguiVarSizeFolderBase>(shared_from_this());
    QString name = p;
    if (pos >= 0) {
        folder = folderByPath(p.left(pos), findmode);
        if (!folder)
            return nullptr;
        Guard g(*fSect);
        if (!folder->IsInitialized())
            folder->InitializationEnd();
        name = p.mid(pos + 1);
    }
    int index = 0;
    return folder->elementByID(name, index, findmode);
}

IQzguiVarSizeItem TQzguiVarSizeFolderBase::itemByPath(const QString& path, TQzguiVarFind findmode)
{
    const QString p = pathTrim(path);
    const int pos = p.lastIndexOf(kVarPathSeparator);
    IQzguiVarSizeFolder folder = std::static_pointer_cast<TQzguiVarSizeFolderBase>(shared_from_this());
    QString name = p;
    if (pos >= 0) {
        folder = folderByPath(p.left(pos), findmode);
        if (!folder)
            return nullptr;
        name = p.mid(pos + 1);
        Guard g(*fSect);
        if (!folder->IsInitialized())
            folder->InitializationEnd();
    }
    const IQzguiVarSizeItemBase found
        = folder->childFindOrMake(name, findmode, false, QStringLiteral("TQzguiVarSizeFolderBase.itemByPath"));
    if (!found)
        return nullptr;
    IQzguiVarSizeItem item = std::dynamic_pointer_cast<TQzguiVarSizeItem>(found);
    if (!item && findmode != vf_optional)
        raise(QStringLiteral("TQzguiVarSizeFolderBase.itemByPath: element ") + quoted(name)
              + QStringLiteral(" exists but it is not an item"));
    return item;
}

IQzguiVarSizeItemBase TQzguiVarSizeFolderBase::elementByData(const void* data) const
{
    for (const IQzguiVarSizeItemBase& c : enumSnapshot()) {
        if (c->GetData() == data)
            return c;
        if (c->IsFolder())
            if (IQzguiVarSizeItemBase r = static_cast<TQzguiVarSizeFolderBase&>(*c).elementByData(data))
                return r;
    }
    return nullptr;
}

bool TQzguiVarSizeFolderBase::GetExpanded() const
{
    Guard g(*fSect);
    return fExpanded;
}

void TQzguiVarSizeFolderBase::SetExpanded(bool flag)
{
    {
        Guard g(*fSect);
        if (fExpanded == flag)
            return;
        fExpanded = flag;
    }
    RecalcSize();
    if (flag) {
        // Its children may never have been laid out.
        {
            Guard g(*fSect);
            fOps |= vo_AllSizeToCalc;
        }
        if (const IQzguiVarSizeFolder parent = ParentRef())
            parent->SetExpanded(true);
    }
}

bool TQzguiVarSizeFolderBase::AllSizeToCalc() const
{
    Guard g(*fSect);
    return fOps & vo_AllSizeToCalc;
}

void TQzguiVarSizeFolderBase::RecalcAllSize()
{
    IQzguiVarSizeFolder parent;
    {
        Guard g(*fSect);
        if (fOps & vo_notInit)
            return;
        fOps |= vo_AllSizeToCalc | vo_SizeToCalc;
        parent = ParentRef();
    }
    if (parent)
        parent->RecalcSize();
}

void TQzguiVarSizeFolderBase::RecalcSize()
{
    TQzguiVarSizeItemBase::RecalcSize();
}

bool TQzguiVarSizeFolderBase::isSizeToCalc() const
{
    Guard g(*fSect);
    return fOps & (vo_SizeToCalc | vo_AllSizeToCalc);
}

void TQzguiVarSizeFolderBase::sizeCalcDone(TQzguiVarResizeType rstype)
{
    if (rstype == vrt_FolderEnd)
        return;
    Guard g(*fSect);
    fOps &= ~unsigned(vo_SizeToCalc | vo_AllSizeToCalc);
}

namespace {

QRectF unionOf(const QRectF& start, const QRectF& end, bool horz, const char* op)
{
    QRectF r = start;
    if (!horz) {
        if (qRound(end.top()) < qRound(start.bottom()))
            raise(QStringLiteral("TQzguiVarSizeFolderBase.%1: unexpected call (folderEnd not well set)").arg(QLatin1String(op)));
        r.setBottom(end.bottom());
        if (end.right() > r.right())
            r.setRight(end.right());
    } else {
        if (qRound(end.left()) < qRound(start.right()))
            raise(QStringLiteral("TQzguiVarSizeFolderBase.%1: unexpected call (folderEnd not well set)").arg(QLatin1String(op)));
        r.setRight(end.right());
        if (end.bottom() > r.bottom())
            r.setBottom(end.bottom());
    }
    return r;
}

} // namespace

QRectF TQzguiVarSizeFolderBase::SizeCalcRect(TQzguiVarResizeType rstype) const
{
    const QString op = QStringLiteral("TQzguiVarSizeFolderBase.SizeCalcRect: unexpected call");
    if (!fResizeRectCalc)
        raise(op);
    switch (rstype) {
    case vrt_FolderStart:
        if (!fDrawnExpanded)
            raise(op + QStringLiteral(" (folderStart not set)"));
        return fResizeRect;
    case vrt_FolderEnd:
        if (!fDrawnExpanded || !fResizeRectEndCalc)
            raise(op + QStringLiteral(" (folderEnd not set)"));
        return fResizeRectEnd;
    case vrt_Item:
        if (!fDrawnExpanded)
            return fResizeRect;
        if (!fResizeRectEndCalc)
            raise(op + QStringLiteral(" (folderEnd not set)"));
        return unionOf(fResizeRect, fResizeRectEnd, fbHorzList, "SizeCalcRect");
    }
    raise(op + QStringLiteral(" (rstype)"));
}

void TQzguiVarSizeFolderBase::SetSizeCalcRect(TQzguiVarResizeType rstype, const QRectF& rect, bool horizontal)
{
    switch (rstype) {
    case vrt_Item:
    case vrt_FolderStart:
        fResizeRect = rect;
        fResizeRectCalc = true;
        fbHorzList = horizontal;
        fDrawnExpanded = rstype == vrt_FolderStart;
        fResizeRectEnd = QRectF();
        fResizeRectEndCalc = false;
        return;
    case vrt_FolderEnd:
        if (!fDrawnExpanded)
            raise(QStringLiteral("TQzguiVarSizeFolderBase.SetSizeCalcRect: unexpected call (folderEnd without folderStart)"));
        fResizeRectEnd = rect;
        fResizeRectEndCalc = true;
        return;
    }
    raise(QStringLiteral("TQzguiVarSizeFolderBase.SetSizeCalcRect: unexpected call (rstype)"));
}

QRectF TQzguiVarSizeFolderBase::FinalViewRect(TQzguiVarResizeType rstype) const
{
    const QString op = QStringLiteral("TQzguiVarSizeFolderBase.FinalViewRect: unexpected call");
    switch (rstype) {
    case vrt_FolderStart:
        if (!fFinalDrawnExpanded)
            raise(op + QStringLiteral(" (folderStart not set)"));
        return fFinalRect;
    case vrt_FolderEnd:
        if (!fFinalDrawnExpanded || !fFinalRectEndCalc)
            raise(op + QStringLiteral(" (folderEnd not set)"));
        return fFinalRectEnd;
    case vrt_Item:
        if (!fFinalRectCalc)
            raise(op);
        if (!fFinalDrawnExpanded)
            return fFinalRect;
        if (!fFinalRectEndCalc)
            raise(op + QStringLiteral(" (folderEnd not set)"));
        return unionOf(fFinalRect, fFinalRectEnd, fbHorzList, "FinalViewRect");
    }
    raise(op + QStringLiteral(" (rstype)"));
}

void TQzguiVarSizeFolderBase::SetFinalViewRect(TQzguiVarResizeType rstype, const QRectF& rect)
{
    switch (rstype) {
    case vrt_Item:
        FinalRectStore(rect);
        fFinalDrawnExpanded = false;
        fFinalRectEnd = QRectF();
        fFinalRectEndCalc = false;
        finalViewYposReset();
        FinalViewYpositionPlaceEnd();
        return;
    case vrt_FolderStart:
        FinalRectStore(rect);
        fFinalDrawnExpanded = true;
        fFinalRectEnd = QRectF();
        fFinalRectEndCalc = false;
        // The whole rectangle is known once the closing part is placed.
        fFinalRectCalc = false;
        finalViewYposReset();
        return;
    case vrt_FolderEnd:
        if (!fFinalDrawnExpanded)
            raise(QStringLiteral("TQzguiVarSizeFolderBase.SetFinalViewRect: unexpected call (folderEnd without folderStart)"));
        fFinalRectEnd = rect;
        fFinalRectEndCalc = true;
        fFinalRectCalc = fbHorzList ? qRound(rect.left()) >= qRound(fFinalRect.right())
                                    : qRound(rect.top()) >= qRound(fFinalRect.bottom());
        FinalViewYpositionPlaceEnd();
        return;
    }
    raise(QStringLiteral("TQzguiVarSizeFolderBase.SetFinalViewRect: unexpected call (rstype)"));
}

void TQzguiVarSizeFolderBase::ValidateFinalViewRect(TQzguiVarResizeType rstype)
{
    const QString op = QStringLiteral("TQzguiVarSizeFolderBase.ValidateFinalViewRect: unexpected call");
    switch (rstype) {
    case vrt_Item:
        if (fDrawnExpanded)
            raise(op);
        if (fParent)
            fParent->FinalViewYpositionPlace(shared_from_this(), fFinalRectTop, fFinalRectTop);
        fFinalRectEnd = QRectF();
        fFinalRectEndCalc = false;
        return;
    case vrt_FolderStart:
        if (!fFinalDrawnExpanded)
            raise(op + QStringLiteral(" (2)"));
        if (fParent)
            fParent->FinalViewYpositionPlace(shared_from_this(), fFinalRectTop, fFinalRectTop);
        if (fChildYposIdx < 0)
            finalViewYposReset();
        return;
    case vrt_FolderEnd:
        if (!fFinalDrawnExpanded)
            raise(op + QStringLiteral(" (3)"));
        FinalViewYpositionPlaceEnd();
        return;
    }
    raise(op + QStringLiteral(" (rstype)"));
}

bool TQzguiVarSizeFolderBase::isFinalRectVisible(const QRectF& rect, TQzguiVarResizeType rstype) const
{
    if (!fFinalRectCalc)
        return false;
    const QRectF r = FinalViewRect(rstype);
    if (rstype == vrt_Item && r.isEmpty())
        return true;
    return r.intersects(rect);
}

bool TQzguiVarSizeFolderBase::isAtYposition(float position) const
{
    if (!fFinalDrawnExpanded || !fFinalRectEndCalc)
        return fFinalRectTop == position;
    const float end = float(fbHorzList ? fFinalRectEnd.right() : fFinalRectEnd.bottom());
    return position >= fFinalRectTop && position <= end;
}

const IQzguiVarSizeItemBase& TQzguiVarSizeFolderBase::childByYposIndex(int index) const
{
    if (index < 0 || size_t(index) >= fChildYposCount)
        throw std::out_of_range("TQzguiVarSizeFolderBase.childByYposIndex: index out of range");
    return fChildYpos[size_t(index)];
}

int TQzguiVarSizeFolderBase::positionIndexSearch(float key, bool& found) const
{
    int lo = 0;
    int hi = int(fChildYposCount) - 1;
    found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const float k = fChildYpos[size_t(mid)]->GetFinalRectTop();
        if (k < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (k == key)
                found = true;
        }
    }
    return lo;
}

int TQzguiVarSizeFolderBase::firstChildIndexAt(float position) const
{
    if (fChildYposCount == 0)
        return 0;
    bool found = false;
    int index = positionIndexSearch(position, found);
    if (!found && index > 0)
        --index;
    while (index > 0 && fChildYpos[size_t(index - 1)]->isAtYposition(fChildYpos[size_t(index)]->GetFinalRectTop()))
        --index;
    return index;
}

int TQzguiVarSizeFolderBase::lastChildIndexAt(float position) const
{
    const int count = int(fChildYposCount);
    if (count == 0)
        return -1;
    bool found = false;
    int index = positionIndexSearch(position, found);
    if (!found)
        return index < count ? index : count - 1;
    --index;
    while (index >= 0 && fChildYpos[size_t(index)]->isAtYposition(position))
        --index;
    return index;
}

void TQzguiVarSizeFolderBase::FinalViewYpositionPlaceRestart(const TQzguiVarSizeItemBase* child)
{
    for (size_t i = 0; i < fChildYposCount; ++i)
        if (fChildYpos[i].get() == child) {
            fChildYposIdx = int(i);
            return;
        }
    raise(QStringLiteral("TQzguiVarSizeFolderBase.FinalViewYpositionPlaceRestart: unexpected call (2)"));
}

void TQzguiVarSizeFolderBase::FinalViewYpositionPlace(const IQzguiVarSizeItemBase& child, float oldKey, float newKey)
{
    const QString op = QStringLiteral("TQzguiVarSizeFolderBase.FinalViewYpositionPlace: unexpected call");
    if (fChildYposIdx < 0)
        raise(op);
    const int count = int(fChildYposCount);
    if (fChildYposIdx > 0 && fChildYposIdx <= count && fChildYpos[size_t(fChildYposIdx - 1)]->GetFinalRectTop() > newKey)
        raise(op + QStringLiteral(" (1)"));
    if (fChildYposIdx < count) {
        if (fChildYpos[size_t(fChildYposIdx)] == child && newKey <= oldKey) {
            ++fChildYposIdx;
            return;
        }
    } else if (fChildYposIdx != count) {
        raise(op + QStringLiteral(" (2)"));
    }
    // The index ends here from now on; the entries after it are overwritten
    // one at a time as the layout goes on.
    const size_t at = size_t(fChildYposIdx);
    if (at < fChildYpos.size())
        fChildYpos[at] = child;
    else
        fChildYpos.push_back(child);
    ++fChildYposIdx;
    fChildYposCount = at + 1;
}

void TQzguiVarSizeFolderBase::FinalViewYpositionPlaceEnd()
{
    if (fChildYposIdx < 0)
        raise(QStringLiteral("TQzguiVarSizeFolderBase.FinalViewYpositionPlaceEnd: unexpected call"));
    fChildYposCount = std::min(fChildYposCount, size_t(fChildYposIdx));
    fChildYposIdx = -1;
}

bool TQzguiVarSizeFolderBase::elementByMousePos(const QPointF& point, TQzguiVarThumbInfo& info)
{
    if (!fFinalRectCalc)
        return false;
    const QRectF r = FinalViewRect(vrt_Item);
    // A folder laid out inline has an empty header and footer, so no extent
    // of its own: its children flow in the parent's lines and decide alone
    // (as when painting).
    const bool inlineLaid = this != Root() && r.isEmpty();
    if (inlineLaid && !fFinalDrawnExpanded)
        return false;
    if (this != Root() && !inlineLaid
        && (point.x() < r.left() || point.x() >= r.right() || point.y() < r.top() || point.y() >= r.bottom()))
        return false;
    if (fFinalDrawnExpanded) {
        // The header of an expanded folder is the folder itself: that is
        // where it is drawn and where a tap toggles it.
        if (this != Root() && fFinalRect.contains(point) && point.x() < fFinalRect.right() && point.y() < fFinalRect.bottom()) {
            info.item = shared_from_this();
            info.ptMouse = point;
            info.ptLocal = point - fFinalRect.topLeft();
            info.itemRect = fFinalRect;
            return true;
        }
        const float p = float(fbHorzList ? point.x() : point.y());
        // The entries that start exactly at the point are candidates too
        // (their top edge belongs to them).
        const int last = lastChildIndexAt(std::nextafter(p, std::numeric_limits<float>::infinity()));
        for (int i = firstChildIndexAt(p); i <= last; ++i)
            if (fChildYpos[size_t(i)]->elementByMousePos(point, info))
                return true;
        return false;
    }
    info.item = shared_from_this();
    info.ptMouse = point;
    info.ptLocal = point - r.topLeft();
    info.itemRect = r;
    return true;
}

void TQzguiVarSizeFolderBase::invalidateRect(const QRectF& rect)
{
    TQzguiVarSizeItemBase::invalidateRect(rect);
}

void TQzguiVarSizeFolderBase::askFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->askFocus(element, rect, rectKnown && fResizeRectCalc);
}

void TQzguiVarSizeFolderBase::notifySizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->notifySizeChanged(element, rect, flag && fResizeRectCalc);
}

void TQzguiVarSizeFolderBase::notifySelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->notifySelected(element, rect, flag && fResizeRectCalc, selected);
}

void TQzguiVarSizeFolderBase::notifyCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->notifyCurrent(element, rect, flag && fResizeRectCalc, current);
}

void TQzguiVarSizeFolderBase::notifyClick(const IQzguiVarSizeItemBase& element)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->notifyClick(element);
}

void TQzguiVarSizeFolderBase::askGuiOpFor(const IQzguiVarSizeItemBase& element)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->askGuiOpFor(element);
}

void TQzguiVarSizeFolderBase::cancelGuiOpFor(const IQzguiVarSizeItemBase& element)
{
    if (const IQzguiVarSizeFolder parent = ParentRef())
        parent->cancelGuiOpFor(element);
}

// ---------------------------------------------------------------------------
// TQzguiVarSizeRoot

TQzguiVarSizeRoot::TQzguiVarSizeRoot(ITreeHost* ctrl)
    : TQzguiVarSizeFolderBase(nullptr, QString())
    , fCtrl(ctrl)
{
    fOps = 0;
    fExpanded = true;
}

void TQzguiVarSizeRoot::detachFromListView()
{
    // After the elements being made for the list view: it may go once this
    // returns.
    std::unique_lock making(fMaking);
    Guard g(*fSect);
    fCtrl = nullptr;
}

bool TQzguiVarSizeRoot::IsAttached() const
{
    Guard g(*fSect);
    return fCtrl != nullptr;
}

ITreeHost* TQzguiVarSizeRoot::ListView() const
{
    Guard g(*fSect);
    if (!fCtrl)
        throw ECancel(QStringLiteral("TQzguiVarSizeRoot.ListView: root detached"));
    return fCtrl;
}

ITreeHost* TQzguiVarSizeRoot::hostForNotification() const
{
    Guard g(*fSect);
    return fCtrl;
}

// The requests below reach the list view while the tree lock is held: the
// list view only sets flags there, and its destructor detaches the root under
// the same lock, so a worker never calls a list view that is gone.

void TQzguiVarSizeRoot::RecalcSize()
{
    Guard g(*fSect);
    fOps |= vo_SizeToCalc;
    if (fCtrl)
        fCtrl->askRecalc();
}

void TQzguiVarSizeRoot::RecalcAllSize()
{
    Guard g(*fSect);
    fOps |= vo_SizeToCalc | vo_AllSizeToCalc;
    if (fCtrl)
        fCtrl->askRecalc();
}

void TQzguiVarSizeRoot::askRepaint()
{
    Guard g(*fSect);
    if (fCtrl)
        fCtrl->askRepaint();
}

float TQzguiVarSizeRoot::spacingHorz() const
{
    Guard g(*fSect);
    return fCtrl ? fCtrl->spacingHorz() : 0.f;
}

void TQzguiVarSizeRoot::askGuiOpFor(const IQzguiVarSizeItemBase& element)
{
    Guard g(*fSect);
    if (fCtrl)
        fCtrl->askGuiOp(element);
}

void TQzguiVarSizeRoot::cancelGuiOpFor(const IQzguiVarSizeItemBase& element)
{
    Guard g(*fSect);
    if (fCtrl)
        fCtrl->cancelGuiOp(element);
}

// The list view's factories run without the tree's lock (a feeder making an
// element leaves the tree to the main thread meanwhile); the list view stays
// attached until they return.
IQzguiVarSizeItemBase TQzguiVarSizeRoot::createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id)
{
    std::shared_lock making(fMaking);
    return ListView()->createItemElement(parent, id);
}

IQzguiVarSizeItemBase TQzguiVarSizeRoot::createFolderElement(TQzguiVarSizeFolderBase* parent, const QString& id)
{
    std::shared_lock making(fMaking);
    return ListView()->createFolderElement(parent, id);
}

void TQzguiVarSizeRoot::invalidateRect(const QRectF& rect)
{
    if (!fResizeRectCalc)
        return;
    if (ITreeHost* host = hostForNotification())
        host->invalidateRect(rect);
}

void TQzguiVarSizeRoot::askFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown)
{
    ListView()->onElementFocus(element, rect, rectKnown && fResizeRectCalc);
}

void TQzguiVarSizeRoot::notifySizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag)
{
    if (ITreeHost* host = hostForNotification())
        host->onElementSizeChanged(element, rect, flag && fResizeRectCalc);
}

void TQzguiVarSizeRoot::notifySelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected)
{
    if (ITreeHost* host = hostForNotification())
        host->onElementSelected(element, rect, flag && fResizeRectCalc, selected);
}

void TQzguiVarSizeRoot::notifyCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current)
{
    if (ITreeHost* host = hostForNotification())
        host->onElementCurrent(element, rect, flag && fResizeRectCalc, current);
}

void TQzguiVarSizeRoot::notifyClick(const IQzguiVarSizeItemBase& element)
{
    if (ITreeHost* host = hostForNotification())
        host->onItemClick(element);
}
