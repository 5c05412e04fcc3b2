#pragma once
// The tree behind a variable-size list view: one root, folders and items,
// each element with its own size and place.
//
// Worker threads build and change the tree (the feed of the photo sources)
// while the main thread lays it out and paints it. One re-entrant lock per
// tree (TQzguiVarLock: a feeding worker lets a waiting main thread in first),
// made by the root and shared by every element, guards the fields
// workers touch (data, title, flags, children lists); it is held only for
// short list and field operations. Rectangles, position keys and the
// position index are touched by the main thread only.
//
// Children are kept sorted by id with collation keys computed once per
// element (locale-aware, case and accents count), so a lookup by id is a
// binary search over byte strings. They are held in blocks of about a hundred
// (TQzguiVarChildList): a new child moves the rest of its block, not half the
// folder; children fed out of order (a card's or a phone's folder order) wait
// beside the blocks and are merged into them many at a time. Beside each
// child the list keeps the first bytes of its key, so that a search compares
// within the list's own arrays and reaches a child's element only when those
// bytes are equal (a feed out of order would otherwise read a cold element at
// every step of the search). Each folder also keeps its children in the
// order the last layout placed them (the position index), so painting and hit
// tests find the visible children by binary search.
//
// Requests climb from an element to the root and from there to the list view
// (ITreeHost). A detached root drops them; reaching the list view through it
// raises ECancel.
#include "UAppExceptions.h"
#include "UQzguiVarLock.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

class IMainFrame;
class TQzguiVarSizeItemBase;
class TQzguiVarSizeItem;
class TQzguiVarSizeFolderBase;
class TQzguiVarSizeRoot;

using IQzguiVarSizeItemBase = std::shared_ptr<TQzguiVarSizeItemBase>;
using IQzguiVarSizeItem = std::shared_ptr<TQzguiVarSizeItem>;
using IQzguiVarSizeFolder = std::shared_ptr<TQzguiVarSizeFolderBase>;
using IQzguiVarSizeRoot = std::shared_ptr<TQzguiVarSizeRoot>;
using TQzguiVarElementList = std::vector<IQzguiVarSizeItemBase>;

enum TQzguiVarOp : unsigned {
    vo_SizeToCalc = 1u << 0,
    vo_AllSizeToCalc = 1u << 1,
    vo_Painted = 1u << 2,
    vo_notInit = 1u << 3,
};
using TQzguiVarOps = unsigned;

// Which part of an element a rectangle belongs to: a whole element (an item,
// or a folder drawn collapsed), the header or the closing part of an
// expanded folder.
enum TQzguiVarResizeType { vrt_Item, vrt_FolderStart, vrt_FolderEnd };
enum TQzguiVarSortMode { vdm_sortAsc, vdm_sortDesc };
// What a search does when the element is missing.
enum TQzguiVarFind { vf_optional, vf_required, vf_createIfNot };

// The answer of a hit test.
struct TQzguiVarThumbInfo {
    QPointF ptMouse;
    QPointF ptLocal;
    QRectF itemRect;
    IQzguiVarSizeItemBase item;
};

// The id of an element with its collation key, made once: the bytes of the
// user's default locale's collation key (locale-aware, no options; the id's
// UTF-8 in the C locale), which compare as byte strings in the order the
// locale's collator gives the ids.
struct TQzguiVarSortKey {
    QString id;
    QByteArray key; // empty for an empty id, which sorts before any other
    static TQzguiVarSortKey Make(const QString& id);
    // Negative, zero or positive as a sorts before, with or after b.
    static int CompareKeys(const QByteArray& a, const QByteArray& b);

    // A key made ahead, before the tree's lock is taken: the next Make for
    // its id on this thread (the new element's constructor) takes it instead
    // of making it again under the lock. Dropped unused at the end of scope.
    class Ahead {
    public:
        explicit Ahead(TQzguiVarSortKey key);
        ~Ahead();
        Ahead(const Ahead&) = delete;
        Ahead& operator=(const Ahead&) = delete;
    };
};

class TQzguiVarSortComparer;

// The first 16 bytes of a collation key (big-endian, zeros after a shorter
// key) and where the whole key is: two heads that differ order their keys
// without reading the keys' bytes.
struct TQzguiVarKeyHead {
    quint64 first = 0;
    quint64 second = 0;
    const QByteArray* key = nullptr; // held by the element

    static TQzguiVarKeyHead Of(const QByteArray& key);
    // Negative, zero or positive as this key sorts before, with or after b's.
    int compare(const TQzguiVarKeyHead& b) const
    {
        if (first != b.first)
            return first < b.first ? -1 : 1;
        if (second != b.second)
            return second < b.second ? -1 : 1;
        return TQzguiVarSortKey::CompareKeys(*key, *b.key);
    }
};

// The children of a folder in sort order, in blocks of at most kBlockMax
// elements, each block in order and every block before the next. An insert
// moves at most one block's elements (and splits a block grown too long); a
// search goes over the heads of the blocks' last keys, then over the heads
// inside one block; an index is found through the blocks' first indexes,
// brought up to date when an index is asked for (an insert leaves those of
// the blocks after its own stale, rather than counting them all up at each
// insert of a feed). The folder's lock guards it.
//
// A feed out of order (a card's or a phone's folder order) would touch a
// block far from the last one at every name: a search through cold memory
// and a move of half a block. So a child that does not sort after the last
// one waits in a list of its own (unsorted), and a hash table of all
// children's keys, made at the first such child, tells whether an id is
// there already (a probe reads one byte per slot; the children only when
// that byte is equal). When the waiting children are half of the blocks'
// count (at most 32768) they are sorted (a radix sort of their
// keys' heads, one byte per step) and merged into the blocks sixteen blocks
// at a time, each step moving only the blocks it passes over: the feed holds
// the lock for one step at a time. An index or a place asked for merges
// them all at once; a walk over the children (a snapshot, or the layout's
// reads of a few hundred after the last one it had) sorts them and merges
// them on the way without moving them.
class TQzguiVarChildList {
public:
    static constexpr size_t kBlockMax = 256;

    // Where a child is, or goes: the block and the offset in it.
    struct Place {
        size_t block = 0;
        size_t offset = 0;
    };

    // Children sort in descending order (set while the list is empty).
    void setDescending(bool descending) { fDesc = descending; }
    size_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    const IQzguiVarSizeItemBase& at(size_t index) const;
    const IQzguiVarSizeItemBase& back() const;
    // The child whose key equals the key, null when there is none.
    IQzguiVarSizeItemBase find(const TQzguiVarSortKey& key) const;
    // Asks the processor to fetch what find will read first for the key;
    // any thread, without the lock (it only reads a copy of the table's
    // address, and a fetch of memory freed meanwhile is harmless).
    void prefetch(const TQzguiVarSortKey& key) const;
    // Makes the larger key table the list will soon grow into, when it has
    // asked for one; any thread, without the lock. Its pages are faulted in
    // here (a huge page may make the system compact memory first), so that
    // the growth under the lock only moves the entries.
    void prepareAhead();
    // Adds a child whose key no child has.
    void add(IQzguiVarSizeItemBase element);
    // The first child that does not sort before the key (its place when it
    // is missing); found when that child's id equals the key.
    Place lowerBound(const TQzguiVarSortKey& key, bool& found) const;
    const IQzguiVarSizeItemBase& atPlace(const Place& place) const { return fBlocks[place.block].items[place.offset]; }
    // The index in the whole list of a place.
    size_t indexOfPlace(const Place& place) const;
    // Inserts before the child at the index (at the end for the size). The
    // list then keeps the children where they are put: no waiting list.
    void insert(size_t index, IQzguiVarSizeItemBase element);
    TQzguiVarElementList toVector() const;
    // Appends to out at most count children in order, from the first that
    // sorts after the head (from the first child when it is null), those
    // that wait outside the blocks in their places without moving them in;
    // answers the index of the first one given. A merge of the waiting
    // children into the blocks is the feeder's work, a few blocks at a
    // time: a reader that merged them all at once would move every block
    // of a long list.
    size_t readAfter(const TQzguiVarKeyHead* after, size_t count, TQzguiVarElementList& out) const;
    template <class F>
    void forEach(F&& f) const
    {
        sortWaiting();
        size_t w = fWaitingGone;
        for (const Block& b : fBlocks) {
            for (size_t i = 0; i < b.items.size(); ++i) {
                while (w < fWaiting.size() && before(fWaiting[w].head, b.heads[i]))
                    f(fWaiting[w++].item);
                f(b.items[i]);
            }
        }
        while (w < fWaiting.size())
            f(fWaiting[w++].item);
    }
    // Blocks in use (for the tests of the block boundaries).
    size_t blockCount() const;
    // Children waiting outside the blocks (for the tests of the merge).
    size_t waitingCount() const { return waitingSize(); }
    // Whether the waiting children are being sorted in steps (for the tests
    // of the reads between two steps).
    bool sortUnderWay() const { return fSortDigit >= 0; }

private:
    // The children of a block and the heads of their keys, side by side.
    struct Block {
        TQzguiVarElementList items;
        std::vector<TQzguiVarKeyHead> heads;
    };
    struct Waiting {
        TQzguiVarKeyHead head;
        IQzguiVarSizeItemBase item;
    };
    size_t waitingSize() const { return fWaiting.size() - fWaitingGone; }
    bool before(const TQzguiVarKeyHead& a, const TQzguiVarKeyHead& b) const
    {
        const int c = a.compare(b);
        return fDesc ? c > 0 : c < 0;
    }
    Place lowerBoundHead(const TQzguiVarKeyHead& head, bool& found) const;
    Place placeOfIndex(size_t index) const;
    // Inserts into the blocks at a place lowerBoundHead gave.
    void insertAt(const Place& place, IQzguiVarSizeItemBase element, const TQzguiVarKeyHead& head);
    // Brings the first indexes up to date up to the block (included).
    void firstsUpTo(size_t block) const;
    // Sorts the waiting children (those added since the last sort, merged
    // with the rest).
    void sortWaiting() const;
    // A sort of the waiting children from one index to another, in steps:
    // sortStep answers true when it is done.
    void sortStart(size_t from, size_t to) const;
    bool sortStep() const;
    // Moves the waiting children into the blocks (those that go into the
    // first blocksAtMost blocks that receive any).
    void mergeWaiting(size_t blocksAtMost = size_t(-1)) const;
    void indexAdd(TQzguiVarSizeItemBase* element);
    // Appends the child to fKeyed; answers its number there.
    quint32 keyedAppend(quint32 hash, TQzguiVarSizeItemBase* element);
    void indexPut(quint32 hash, quint32 number);
    void indexBuild();

    // mutable: the waiting children move into the blocks when a reader (a
    // const operation, under the folder's lock) needs them there.
    mutable std::vector<Block> fBlocks;
    // Index of each block's first child; those from fFirstValid on are stale.
    mutable std::vector<size_t> fFirst;
    mutable size_t fFirstValid = 0;
    mutable std::vector<TQzguiVarKeyHead> fLast; // head of each block's last child
    mutable std::vector<Waiting> fWaiting;
    // The first ones merged already (moved from), then the ones in order
    // up to fWaitingSorted, then the rest.
    mutable size_t fWaitingGone = 0;
    mutable size_t fWaitingSorted = 0;
    mutable std::vector<Block> fMergeRange; // the blocks a merge step passes over
    // The sort under way: its range, its next byte (-1: none under way),
    // whether the children are in the room, the bytes that differ.
    mutable size_t fSortFrom = 0;
    mutable size_t fSortTo = 0;
    mutable int fSortDigit = -1;
    mutable bool fSortInRoom = false;
    mutable quint64 fSortVaryFirst = 0;
    mutable quint64 fSortVarySecond = 0;
    mutable std::vector<Waiting> fSortRoom;
    // The hash table of the keys, empty until a child first waits: one byte
    // of each key's hash (0: a free slot), probed alone, and beside it the
    // child's number in fKeyed, read only when the bytes are equal. A feed
    // asks mostly for keys that are missing: its probes stay in the small
    // array, which a busy cache keeps. An insert writes five bytes at the
    // slot its search probed and appends the child and its whole hash to
    // fKeyed, in the order of the additions: the table's random writes stay
    // small, and its growth reads the children in order instead of moving
    // them from slot to slot.
    struct Keyed {
        quint32 hash;
        TQzguiVarSizeItemBase* element;
    };
    // The children of the table in the order they were added, in chunks of
    // fixed size: it grows without moving (nor copying under the lock) what
    // it holds.
    class KeyedList {
    public:
        static constexpr size_t kChunk = 4096;
        size_t size() const { return fSize; }
        const Keyed& operator[](size_t n) const { return fChunks[n / kChunk][n % kChunk]; }
        void push_back(const Keyed& keyed)
        {
            if (fSize == fChunks.size() * kChunk)
                fChunks.emplace_back(new Keyed[kChunk]);
            fChunks[fSize / kChunk][fSize % kChunk] = keyed;
            ++fSize;
        }
        void clear()
        {
            fChunks.clear();
            fSize = 0;
        }
        // Calls f(number, keyed) for each, in order.
        template <class F>
        void forEach(F&& f) const
        {
            for (size_t c = 0; c * kChunk < fSize; ++c) {
                const Keyed* chunk = fChunks[c].get();
                const size_t end = std::min(kChunk, fSize - c * kChunk);
                for (size_t i = 0; i < end; ++i)
                    f(quint32(c * kChunk + i), chunk[i]);
            }
        }

    private:
        std::vector<std::unique_ptr<Keyed[]>> fChunks;
        size_t fSize = 0;
    };
    // The table's two arrays in one allocation, the bytes cleared, the
    // numbers not (read only where a byte is set). A large one is mapped
    // apart in huge pages where the system gives them: a table made anew
    // as it grows would otherwise fault in a page every thousand slots.
    class IndexArrays {
    public:
        IndexArrays() = default;
        explicit IndexArrays(size_t capacity);
        ~IndexArrays();
        IndexArrays(const IndexArrays&) = delete;
        IndexArrays& operator=(const IndexArrays&) = delete;
        void swap(IndexArrays& other) noexcept;
        size_t size() const { return fSize; }
        bool empty() const { return fSize == 0; }

        quint8* tags = nullptr;
        quint32* numbers = nullptr; // the child's number in fKeyed

    private:
        void* fBase = nullptr;
        size_t fBytes = 0;
        bool fMapped = false;
        size_t fSize = 0;
    };
    IndexArrays fIndex;
    KeyedList fKeyed;
    // The table's bytes and mask for prefetch, null without a table.
    std::atomic<const quint8*> fPrefetchTags { nullptr };
    std::atomic<size_t> fPrefetchMask { 0 };
    // The larger table made ahead by a feeder (guarded by fSpareLock, not by
    // the tree's lock) and the size asked for, 0 when none is wanted.
    IndexArrays fSpare;
    std::mutex fSpareLock;
    std::atomic<size_t> fSpareWanted { 0 };
    // Where the last search for a missing key ended, and that key's hash.
    mutable size_t fProbeSlot = size_t(-1);
    mutable quint32 fProbeHash = 0;
    size_t fCount = 0; // in the blocks and waiting
    bool fDesc = false;
    bool fPlaced = false; // children put at an index: no waiting list
};

// Orders an element's id against a key: negative when the element sorts
// before the key. Locale-aware for the user's default locale, no options; an
// empty id sorts before any non-empty key.
class TQzguiVarSortComparer {
public:
    explicit TQzguiVarSortComparer(bool descending) : fDesc(descending) { }
    int Compare(const TQzguiVarSizeItemBase& element, const TQzguiVarSortKey& key) const;
    bool Descending() const { return fDesc; }
    static const TQzguiVarSortComparer& Asc();
    static const TQzguiVarSortComparer& Desc();

private:
    bool fDesc;
};

// What the root needs of the list view that shows it. Request operations may
// be called from any thread; the root calls them while it holds the tree
// lock, so they must only set flags (never take the tree lock of another
// tree, never wait). The element factories run without the tree's lock. The
// notifications run on the main thread.
class ITreeHost {
public:
    virtual ~ITreeHost() = default;
    // Any thread.
    virtual void askRecalc() = 0;
    virtual void askRepaint() = 0;
    virtual void askGuiOp(const IQzguiVarSizeItemBase& element) = 0;
    virtual void cancelGuiOp(const IQzguiVarSizeItemBase& element) = 0;
    virtual IQzguiVarSizeItemBase createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id) = 0;
    virtual IQzguiVarSizeItemBase createFolderElement(TQzguiVarSizeFolderBase* parent, const QString& id) = 0;
    virtual float spacingHorz() const = 0;
    // Main thread.
    virtual void invalidateRect(const QRectF& rect) = 0;
    virtual void invalidateAll() = 0;
    virtual void onElementFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown) = 0;
    virtual void onElementSizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag) = 0;
    virtual void onElementSelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected) = 0;
    virtual void onElementCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current) = 0;
    virtual void onItemClick(const IQzguiVarSizeItemBase& element) = 0;
    virtual IMainFrame* mainFrame() = 0;
};

// Where a walk over a folder's children in steps stands (see
// TQzguiVarSizeFolderBase::enumNext): the last child given and, while the
// folder has not changed since, the index after it.
struct TQzguiVarChildWalk {
    IQzguiVarSizeItemBase last; // null before the first read
    size_t next = 0;
    unsigned changes = 0; // the folder's change count at the last read
};

// Base of every element.
class TQzguiVarSizeItemBase : public std::enable_shared_from_this<TQzguiVarSizeItemBase> {
public:
    TQzguiVarSizeItemBase(TQzguiVarSizeFolderBase* parent, const QString& id);
    virtual ~TQzguiVarSizeItemBase();
    TQzguiVarSizeItemBase(const TQzguiVarSizeItemBase&) = delete;
    TQzguiVarSizeItemBase& operator=(const TQzguiVarSizeItemBase&) = delete;

    virtual bool IsFolder() const { return false; }

    // --- data, title, quantity (any thread)
    void* GetData() const;
    virtual void SetData(void* data);
    virtual QString GetTitle() const;
    virtual void SetTitle(const QString& title);
    QString GetQty() const;
    void SetQty(const QString& qty);
    const QString& GetID() const { return fSortKey.id; }
    const TQzguiVarSortKey& SortKey() const { return fSortKey; }
    QString GetPath() const;
    TQzguiVarSizeFolderBase* GetParent() const { return fParent; }

    void MTlock() const { fSect->lock(); }
    bool tryMTlock() const { return fSect->try_lock(); }
    void MTunlock() const { fSect->unlock(); }
    const std::shared_ptr<TQzguiVarLock>& Sect() const { return fSect; }

    // --- life and size requests
    void InitializationEnd();
    bool IsInitialized() const;
    virtual void RecalcSize();
    virtual bool isSizeToCalc() const;
    virtual void sizeCalcDone(TQzguiVarResizeType rstype);
    TQzguiVarOps Ops() const;
    void AddArcResource(std::shared_ptr<void> resource);

    // --- rectangles (main thread)
    virtual QRectF SizeCalcRect(TQzguiVarResizeType rstype) const;
    virtual void SetSizeCalcRect(TQzguiVarResizeType rstype, const QRectF& rect, bool horizontal);
    virtual QRectF FinalViewRect(TQzguiVarResizeType rstype) const;
    virtual void SetFinalViewRect(TQzguiVarResizeType rstype, const QRectF& rect);
    virtual void ValidateFinalViewRect(TQzguiVarResizeType rstype);
    virtual bool isFinalRectVisible(const QRectF& rect, TQzguiVarResizeType rstype) const;
    float GetFinalRectTop() const { return fFinalRectTop; }
    virtual bool isAtYposition(float position) const;
    bool HasRects() const { return fResizeRectCalc && fFinalRectCalc; }
    bool isPainted() const;
    void SetPainted(bool flag);
    virtual bool elementByMousePos(const QPointF& point, TQzguiVarThumbInfo& info);

    // --- current, selection, focus, clicks (main thread)
    bool GetCurrent() const;
    void SetCurrent(bool flag);
    void Invalidate();
    virtual void Focus();
    virtual void Click();

    // --- operations climbing to the list view
    virtual void invalidateRect(const QRectF& rect);
    virtual void askFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown);
    virtual void notifySizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag);
    virtual void notifySelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected);
    virtual void notifyCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current);
    virtual void notifyClick(const IQzguiVarSizeItemBase& element);
    void askGuiOp();
    void cancelGuiOp();
    virtual void askGuiOpFor(const IQzguiVarSizeItemBase& element);
    virtual void cancelGuiOpFor(const IQzguiVarSizeItemBase& element);
    // Runs on the main thread after askGuiOp (from the list view's timer).
    virtual void doGuiOp() { }
    virtual ITreeHost* ListView() const;
    IMainFrame* mainFrame() const;
    TQzguiVarSizeRoot* Root() const;

protected:
    virtual void onDataChanged() { }
    virtual void onTitleChanged() { }
    virtual void onQtyChanged() { }
    virtual void onPaintedChanged() { }
    virtual void onCurrentChanged() { }
    // A reference to the parent held across a call that may drop the last
    // other one.
    IQzguiVarSizeFolder ParentRef() const;
    void FinalRectStore(const QRectF& rect);

    TQzguiVarSizeFolderBase* fParent;
    std::shared_ptr<TQzguiVarLock> fSect;
    void* fData = nullptr;
    QRectF fResizeRect;
    bool fResizeRectCalc = false;
    bool fbHorzList = false;
    QRectF fFinalRect;
    bool fFinalRectCalc = false;
    float fFinalRectTop = 0;
    TQzguiVarSortKey fSortKey;
    QString fTitle;
    QString fQty;
    TQzguiVarOps fOps = vo_notInit;
    std::vector<std::shared_ptr<void>> fLstResource;
    bool fbCurrent = false;

    friend class TQzguiVarSizeFolderBase;
    friend class TQzguiVarSizeRoot;
};

class TQzguiVarSizeItem : public TQzguiVarSizeItemBase {
public:
    using TQzguiVarSizeItemBase::TQzguiVarSizeItemBase;
    bool GetSelected() const;
    void SetSelected(bool flag);

protected:
    virtual void onSelectedChanged() { }
    bool fbSelected = false;
};

class TQzguiVarSizeFolderBase : public TQzguiVarSizeItemBase {
public:
    TQzguiVarSizeFolderBase(TQzguiVarSizeFolderBase* parent, const QString& id);
    ~TQzguiVarSizeFolderBase() override;
    bool IsFolder() const override { return true; }

    // --- children (any thread, under the lock)
    TQzguiVarElementList enumSnapshot() const;
    // The next children of a walk in order, at most count (none at the
    // end), read under one short hold of the lock: a pass over a folder of
    // a hundred thousand children reads them a few hundred at a time instead
    // of copying (and later dropping) them all in one step. Children added
    // meanwhile after the walk's place come in their turn; those added
    // before it are not given (an addition asks for a new layout, which
    // sees them). Each child is given once, in the folder's order. The
    // stretch is emptied first and its room kept: a read allocates nothing
    // once the first has.
    void enumNext(TQzguiVarChildWalk& walk, size_t count, TQzguiVarElementList& stretch) const;
    int GetCount() const;
    IQzguiVarSizeItemBase GetItem(int index) const;
    IQzguiVarSizeItemBase lastElement() const;
    int IndexOf(const TQzguiVarSizeItemBase* element) const;
    IQzguiVarSizeItemBase elementByID(const QString& id, int& index, TQzguiVarFind findmode) const;
    IQzguiVarSizeItemBase elementByPath(const QString& path, TQzguiVarFind findmode);
    IQzguiVarSizeItem itemByPath(const QString& path, TQzguiVarFind findmode);
    IQzguiVarSizeFolder folderByPath(const QString& path, TQzguiVarFind findmode);
    IQzguiVarSizeItemBase elementByData(const void* data) const;
    IQzguiVarSizeItemBase itemCreateAt(int index, const QString& id);
    IQzguiVarSizeItemBase folderCreateAt(int index, const QString& id);
    // Blocks holding the children, children waiting outside them (for the
    // tests of the block boundaries and of the merge).
    size_t childBlockCount() const;
    size_t childWaitingCount() const;
    bool childSortUnderWay() const;
    TQzguiVarSortMode GetItemsSortMode() const;
    void SetItemsSortMode(TQzguiVarSortMode mode);
    const TQzguiVarSortComparer& sortComparer() const;

    bool GetExpanded() const;
    virtual void SetExpanded(bool flag);
    bool AllSizeToCalc() const;
    virtual void RecalcAllSize();
    bool isSizeToCalc() const override;
    void sizeCalcDone(TQzguiVarResizeType rstype) override;

    // --- rectangles and the position index (main thread)
    QRectF SizeCalcRect(TQzguiVarResizeType rstype) const override;
    void SetSizeCalcRect(TQzguiVarResizeType rstype, const QRectF& rect, bool horizontal) override;
    QRectF FinalViewRect(TQzguiVarResizeType rstype) const override;
    void SetFinalViewRect(TQzguiVarResizeType rstype, const QRectF& rect) override;
    void ValidateFinalViewRect(TQzguiVarResizeType rstype) override;
    bool isFinalRectVisible(const QRectF& rect, TQzguiVarResizeType rstype) const override;
    bool isAtYposition(float position) const override;
    bool elementByMousePos(const QPointF& point, TQzguiVarThumbInfo& info) override;
    bool isFinalDrawnExpanded() const { return fFinalDrawnExpanded; }
    bool isDrawnExpanded() const { return fDrawnExpanded; }
    int firstChildIndexAt(float position) const;
    int lastChildIndexAt(float position) const;
    int childYposCount() const { return int(fChildYposCount); }
    const IQzguiVarSizeItemBase& childByYposIndex(int index) const;
    void finalViewYposReset() { fChildYposIdx = 0; }
    void FinalViewYpositionPlaceRestart(const TQzguiVarSizeItemBase* child);
    void FinalViewYpositionPlace(const IQzguiVarSizeItemBase& child, float oldKey, float newKey);
    void FinalViewYpositionPlaceEnd();

    // --- climbing
    void RecalcSize() override;
    void invalidateRect(const QRectF& rect) override;
    void askFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown) override;
    void notifySizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag) override;
    void notifySelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected) override;
    void notifyCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current) override;
    void notifyClick(const IQzguiVarSizeItemBase& element) override;
    void askGuiOpFor(const IQzguiVarSizeItemBase& element) override;
    void cancelGuiOpFor(const IQzguiVarSizeItemBase& element) override;
    virtual IQzguiVarSizeItemBase createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id);
    virtual IQzguiVarSizeItemBase createFolderElement(TQzguiVarSizeFolderBase* parent, const QString& id);

protected:
    // elementByID with the key made already (the tree's lock may be held).
    IQzguiVarSizeItemBase elementByKey(const TQzguiVarSortKey& key, int& index) const;
    // The same with the child's place, under the lock the caller holds.
    IQzguiVarSizeItemBase childByKeyUnlocked(const TQzguiVarSortKey& key, TQzguiVarChildList::Place& place) const;
    // The child of the id; when missing, by the find mode: none, the
    // caller's "not found" error, or a new item (folder) linked at its
    // sorted place, made without the tree's lock.
    IQzguiVarSizeItemBase childFindOrMake(const QString& id, TQzguiVarFind findmode, bool folder, const QString& caller);
    // Index of the child in fChild (compared as objects), -1 when absent.
    int indexOfChildUnlocked(const TQzguiVarSizeItemBase* element) const;
    int positionIndexSearch(float key, bool& found) const;
    // Splits a path at its last separator (trimmed, outer separators dropped).
    static QString pathTrim(QString path);

    TQzguiVarChildList fChild;
    // Counts the changes of fChild: a place found before the lock was let
    // go still holds when it has not moved.
    unsigned fChildChanges = 0;
    // The position index: its first fChildYposCount entries are the
    // children in the order the last layout placed them. A layout that
    // places a child anew overwrites the entry, one per child, and leaves
    // the entries after the live ones (a shorter layout's leftovers, whose
    // elements the folder holds anyway) to the next layouts: dropping the
    // rest of a long index at once would stall the main thread, as would
    // moving a long array as it grows (hence a deque).
    std::deque<IQzguiVarSizeItemBase> fChildYpos;
    size_t fChildYposCount = 0;
    bool fExpanded = false;
    QRectF fResizeRectEnd;
    bool fResizeRectEndCalc = false;
    QRectF fFinalRectEnd;
    bool fFinalRectEndCalc = false;
    bool fDrawnExpanded = false;
    bool fFinalDrawnExpanded = false;
    TQzguiVarSortMode fSortMode = vdm_sortAsc;
    int fChildYposIdx = -1;
};

class TQzguiVarSizeFolder : public TQzguiVarSizeFolderBase {
public:
    using TQzguiVarSizeFolderBase::TQzguiVarSizeFolderBase;
};

// The root: no parent, empty id, owns the tree's lock, expanded, initialised
// at once. Attached to one list view until detachFromListView.
class TQzguiVarSizeRoot : public TQzguiVarSizeFolderBase {
public:
    explicit TQzguiVarSizeRoot(ITreeHost* ctrl);
    static IQzguiVarSizeRoot Create(ITreeHost* ctrl) { return std::make_shared<TQzguiVarSizeRoot>(ctrl); }

    void detachFromListView();
    bool IsAttached() const;
    // Raises ECancel "TQzguiVarSizeRoot.ListView: root detached" once detached.
    ITreeHost* ListView() const override;

    void RecalcSize() override;
    void RecalcAllSize() override;
    void SetExpanded(bool) override { }
    void Focus() override { }
    void Click() override { }
    void invalidateRect(const QRectF& rect) override;
    void askFocus(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool rectKnown) override;
    void notifySizeChanged(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag) override;
    void notifySelected(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool selected) override;
    void notifyCurrent(const IQzguiVarSizeItemBase& element, const QRectF& rect, bool flag, bool current) override;
    void notifyClick(const IQzguiVarSizeItemBase& element) override;
    void askGuiOpFor(const IQzguiVarSizeItemBase& element) override;
    void cancelGuiOpFor(const IQzguiVarSizeItemBase& element) override;
    IQzguiVarSizeItemBase createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id) override;
    IQzguiVarSizeItemBase createFolderElement(TQzguiVarSizeFolderBase* parent, const QString& id) override;
    void askRepaint();
    float spacingHorz() const;

private:
    // The list view for a main-thread notification, null when detached.
    ITreeHost* hostForNotification() const;
    ITreeHost* fCtrl;
    // Held shared while the list view's factories make an element (without
    // the tree's lock), exclusively to detach: taken before the tree's lock.
    std::shared_mutex fMaking;
};

// The path separator of element paths.
inline constexpr QChar kVarPathSeparator = QLatin1Char('\\');
