/*
 * Implements an XML document as a tree of shared_ptr nodes with raw parent pointers, the memory
 * pool its nodes come from, and the registry that hands out DOM implementations. A document
 * creates nodes detached; attaching one checks that it belongs to the same document and has no
 * parent, and may add namespace declarations. Reading and writing start parser objects, and the
 * nodes send their text to an output interface. Blocks handed out count as references to the pool,
 * so it lives on while nodes are held elsewhere. The pool and the registry have locks, the tree
 * itself has none.
 */
#include "UkwvDOM.h"

#include "UkwvDomToXmlParser.h"
#include "UkwvXmlToDomParser.h"

#include <algorithm>
#include <mutex>
#include <thread>

// Under AddressSanitizer the pool marks the blocks it holds for reuse, so a
// node used after it was freed is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define KWV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KWV_POOL_ASAN 1
#endif
#endif
#ifdef KWV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define KWV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KWV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer both macros do nothing; the casts to void only keep their arguments used.
#define KWV_POISON(p, n) ((void)(p), (void)(n))
#define KWV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The attribute map compares names without regard to case.
inline bool sameName(QStringView a, QStringView b)
{
    return TkwvDOMtools::SameNameNoCase(a, b);
}

inline qsizetype prefixColon(QStringView name)
{
    return TkwvDOMtools::PrefixColon(name);
}

TkwvDOMAttr* asAttr(TkwvDOMNodeBase* node)
{
    // The cast is unchecked: use it on entries of an attribute map, or after testing nodeType as
    // setNamedItem does.
    return static_cast<TkwvDOMAttr*>(node);
}

} // namespace

// ---------------------------------------------------------------------------
// TkwvDOMNodePool

namespace {

// Slabs of documents gone, kept for the next documents: a small document
// (a lab reply) would otherwise map and touch fresh memory for its nodes
// every time, which costs more than reading it.
class SlabCache {
public:
    // 4 MiB for the whole process, counted over the slabs waiting here and not over those a
    // document is using.
    static constexpr size_t kMaxBytes = size_t(4) << 20;

    static SlabCache& instance()
    {
        static SlabCache* c = new SlabCache; // outlives every document
        return *c;
    }

    // A kept slab of at least that size and less than twice it, or null;
    // size becomes the slab's own size.
    void* take(size_t& size)
    {
        std::lock_guard<std::mutex> g(fLock);
        // The slab given back last is tried first. The upper bound keeps a small document from
        // tying up a large slab: a request for 64 KiB accepts one of 100 KiB but not one of 128
        // KiB.
        for (size_t i = fSlabs.size(); i-- > 0;) {
            if (fSlabs[i].second >= size && fSlabs[i].second < 2 * size) {
                void* p = fSlabs[i].first;
                // The caller has to go on with this size: it sets the end of its slab by it and
                // later hands the same size to give.
                size = fSlabs[i].second;
                fSlabs.erase(fSlabs.begin() + qsizetype(i));
                fBytes -= size;
                return p;
            }
        }
        return nullptr;
    }

    // Keeps the slab when there is room; answers whether it was kept.
    bool give(void* slab, size_t size)
    {
        std::lock_guard<std::mutex> g(fLock);
        // A refused slab remains the caller's, who then has to free it.
        if (fBytes + size > kMaxBytes)
            return false;
        fSlabs.emplace_back(slab, size);
        fBytes += size;
        return true;
    }

private:
    std::mutex fLock;
    std::vector<std::pair<void*, size_t>> fSlabs;
    size_t fBytes = 0;
};

} // namespace

TkwvDOMNodePool::~TkwvDOMNodePool()
{
    // fSlabs and fSlabSizes run in parallel, one entry per slab. The poison is lifted first
    // because the memory's next owner, another document or the heap, would otherwise be reported
    // for touching it.
    for (size_t i = 0; i < fSlabs.size(); ++i) {
        KWV_UNPOISON(fSlabs[i], fSlabSizes[i]);
        if (!SlabCache::instance().give(fSlabs[i], fSlabSizes[i]))
            ::operator delete(fSlabs[i]);
    }
}

namespace {
// One per thread: its address tells the threads apart. Every node allocation
// asks for it; the libraries are linked into the program itself, so the
// direct access model applies (no call into the dynamic loader).
__attribute__((tls_model("initial-exec"))) thread_local char tPoolThreadTag;
} // namespace

// The inner loop only reads, so waiting threads do not keep writing the flag; the exchange is
// tried again once the flag looks free.
void TkwvDOMNodePool::lock() noexcept
{
    // Nodes of one document are used by one thread at a time; the lock only
    // covers a node that a caller releases on another thread.
    while (fLock.exchange(true, std::memory_order_acquire))
        while (fLock.load(std::memory_order_relaxed))
            std::this_thread::yield();
}

bool TkwvDOMNodePool::heldHere() const noexcept
{
    // Only the holding thread ever writes its own tag here.
    return fHolder.load(std::memory_order_relaxed) == &tPoolThreadTag;
}

void TkwvDOMNodePool::Hold() noexcept
{
    // A nested hold by the same thread only counts up. Taking the lock again would make the thread
    // wait for itself forever.
    if (heldHere()) {
        ++fHoldDepth;
        return;
    }
    lock();
    fHolder.store(&tPoolThreadTag, std::memory_order_relaxed);
    fHoldDepth = 1;
}

void TkwvDOMNodePool::Unhold() noexcept
{
    if (--fHoldDepth > 0)
        return;
    // Cleared while the lock is still held: done after unlocking, it could wipe out the tag the
    // next holder has just stored.
    fHolder.store(nullptr, std::memory_order_relaxed);
    // The hold keeps the pool alive (its owner's reference is dropped only
    // by Release, which waits for the lock): unlocking is the last use.
    unlock();
}

void TkwvDOMNodePool::Release()
{
    const bool held = heldHere();
    if (!held)
        lock();
    // The answer is kept in a local because, once the lock is open, another thread may drop the
    // last reference and delete the pool; no member may be read after that.
    const bool last = unref();
    if (!held)
        unlock();
    if (last)
        delete this;
}

void* TkwvDOMNodePool::Allocate(size_t bytes)
{
    const bool held = heldHere();
    // Rounds up to whole granules: 1 to kGranule bytes give class 1, one byte more gives class 2.
    // Class 0 and classes above kClasses have no free list and go to the general heap.
    const size_t cls = (bytes + kGranule - 1) / kGranule;
    if (cls > kClasses || cls == 0) {
        void* p = ::operator new(bytes);
        if (!held)
            lock();
        // Heap blocks are counted like pooled ones, since Deallocate drops one reference for
        // either kind. The count is raised after operator new, so a failed allocation leaves it as
        // it was.
        ++fRefs;
        if (!held)
            unlock();
        return p;
    }
    if (!held)
        lock();
    // Takes the block freed last in this class. The link to the next free block lies inside the
    // block itself, so the poison must be lifted before b->next is read.
    if (FreeBlock* b = fFree[cls]) {
        KWV_UNPOISON(b, cls * kGranule);
        fFree[cls] = b->next;
        ++fRefs;
        if (!held)
            unlock();
        return b;
    }
    const size_t size = cls * kGranule;
    // What is left of the current slab is too small. That remainder is not used again, as fCur and
    // fEnd move on to the new slab.
    if (size_t(fEnd - fCur) < size) {
        void* slab;
        size_t slabSize = fNextSlab;
        try {
            // The cache may answer with a larger slab and raises slabSize accordingly; fEnd and
            // the stored size below must use the raised value, not fNextSlab.
            slab = SlabCache::instance().take(slabSize);
            if (!slab)
                slab = ::operator new(slabSize);
            // The destructor reads both lists by the same index. Making room in both first means
            // neither push_back can fail and leave them with different lengths.
            fSlabs.reserve(fSlabs.size() + 1);
            fSlabSizes.reserve(fSlabs.size() + 1);
            fSlabs.push_back(slab);
            fSlabSizes.push_back(slabSize);
            KWV_POISON(slab, slabSize);
        } catch (...) {
            // The lock has no guard object here, so it must be opened by hand before the exception
            // leaves; otherwise the next user of the pool would spin forever.
            if (!held)
                unlock();
            throw;
        }
        fCur = static_cast<char*>(slab);
        fEnd = fCur + slabSize;
        // Each new slab is planned twice as large as the one before, up to kMaxSlab, so a big
        // document needs few of them.
        fNextSlab = std::min<size_t>(fNextSlab * 2, kMaxSlab);
    }
    void* p = fCur;
    // The new slab was poisoned as a whole; each block is opened just as it is handed out, so a
    // run past its end into unused space is reported.
    KWV_UNPOISON(p, size);
    fCur += size;
    ++fRefs;
    if (!held)
        unlock();
    return p;
}

void TkwvDOMNodePool::ExpectBytes(size_t bytes)
{
    const bool held = heldHere();
    if (!held)
        lock();
    // The estimate sets the size of the first slab only, rounded up to a multiple of kSlabStep and
    // then limited to kMinSlab and kMaxSlab. Once a slab exists, the doubling in Allocate decides
    // and the call has no effect.
    if (fSlabs.empty()) {
        const size_t rounded = (bytes + kSlabStep - 1) / kSlabStep * kSlabStep;
        fNextSlab = std::clamp(rounded, kMinSlab, kMaxSlab);
    }
    if (!held)
        unlock();
}

void TkwvDOMNodePool::Deallocate(void* p, size_t bytes) noexcept
{
    const bool held = heldHere();
    // The class is worked out from the size again, so bytes must be the size given to Allocate;
    // another size could put the block on the wrong free list or hand it to the wrong allocator.
    const size_t cls = (bytes + kGranule - 1) / kGranule;
    if (cls > kClasses || cls == 0) {
        ::operator delete(p);
        if (!held)
            lock();
    } else {
        if (!held)
            lock();
        auto* b = static_cast<FreeBlock*>(p);
        // The link is written before the block is poisoned. The block joins the front of its list
        // and is the first one Allocate reuses for this class.
        b->next = fFree[cls];
        fFree[cls] = b;
        KWV_POISON(b, cls * kGranule);
    }
    const bool last = unref();
    if (!held)
        unlock();
    // A held pool keeps the holder's document reference: never the last.
    if (last)
        delete this;
}

// ---------------------------------------------------------------------------
// TkwvDOMNodeList

TkwvDOMNodeList::NodePtr TkwvDOMNodeList::item(qint32 index) const
{
    // A negative index is refused before the cast to size_t would turn it into a huge one.
    if (index < 0 || size_t(index) >= fNodeList.size())
        throw EArgumentOutOfRangeException();
    return fNodeList[size_t(index)];
}

qsizetype TkwvDOMNodeList::indexOf(const TkwvDOMNodeBase* node) const
{
    // fHint remembers where the last search ended. Walking forward with nextSibling asks for the
    // node at the hint or right after it, so each step is found without a scan. The hint may be
    // out of date after an erase, but the address is compared every time, so that costs a full
    // scan and never a wrong answer. The hint changes even in this const method, so two threads
    // must not search one list together.
    const size_t n = fNodeList.size();
    if (fHint < n && fNodeList[fHint].get() == node)
        return qsizetype(fHint);
    if (fHint + 1 < n && fNodeList[fHint + 1].get() == node) {
        ++fHint;
        return qsizetype(fHint);
    }
    for (size_t i = 0; i < n; ++i) {
        if (fNodeList[i].get() == node) {
            fHint = i;
            return qsizetype(i);
        }
    }
    return -1;
}

bool TkwvDOMNodeList::removeChild(const TkwvDOMNodeBase* node)
{
    const qsizetype i = indexOf(node);
    if (i < 0)
        return false;
    // Only the entry is removed. The node's parent pointer stays as it was and is for the caller
    // to clear.
    fNodeList.erase(fNodeList.begin() + i);
    return true;
}

// Has three outcomes: false when forChild is not in the list, true with a node, and true with null
// when forChild is the last child or null. The callers in TkwvDOMNodeComplex raise on false, so
// "no more siblings" and "not my child" stay apart.
bool TkwvDOMNodeList::findNextChild(const TkwvDOMNodeBase* forChild, NodePtr& found) const
{
    found.reset();
    if (!forChild)
        return true;
    const qsizetype i = indexOf(forChild);
    if (i < 0)
        return false;
    if (size_t(i) + 1 < fNodeList.size())
        found = fNodeList[size_t(i) + 1];
    return true;
}

bool TkwvDOMNodeList::findPreviousChild(const TkwvDOMNodeBase* forChild, NodePtr& found) const
{
    found.reset();
    if (!forChild)
        return true;
    const qsizetype i = indexOf(forChild);
    if (i < 0)
        return false;
    if (i > 0)
        found = fNodeList[size_t(i) - 1];
    return true;
}

void TkwvDOMNodeList::writeToXml(IkwvDomToXmlOutput& output) const
{
    // The loop runs over the live list, so an output must not add or remove children of this node
    // while it writes them.
    for (const NodePtr& node : fNodeList)
        output.writeNode(node);
}

// ---------------------------------------------------------------------------
// TkwvDOMNamedNodeMap

TkwvDOMDocument* TkwvDOMNamedNodeMap::ownerDocumentObj() const
{
    return fParentNode->ownerDocumentObj();
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::item(qint32 index) const
{
    if (index < 0 || size_t(index) >= fNodeList.size())
        throw EArgumentOutOfRangeException();
    return fNodeList[size_t(index)];
}

TkwvDOMNodeBase* TkwvDOMNamedNodeMap::findNamed(QStringView name, qsizetype* index) const
{
    // Looks only at attributes without a namespace URI; one created with a URI is passed over even
    // when its name matches, and is found through findNamedNS. index is written only on a hit.
    for (size_t i = 0; i < fNodeList.size(); ++i) {
        TkwvDOMAttr* a = asAttr(fNodeList[i].get());
        if (a->namespaceURI().isEmpty() && sameName(a->NodeNameRef(), name)) {
            if (index)
                *index = qsizetype(i);
            return a;
        }
    }
    return nullptr;
}

TkwvDOMNodeBase* TkwvDOMNamedNodeMap::findNamedNS(QStringView namespaceURI, QStringView localName, qsizetype* index) const
{
    // The first pass compares the whole attribute name, prefix included, so an exact match wins
    // over a match of the local part. The URI must agree exactly, while the name is compared
    // without regard to case.
    for (size_t i = 0; i < fNodeList.size(); ++i) {
        TkwvDOMAttr* a = asAttr(fNodeList[i].get());
        if (a->namespaceURI() == namespaceURI && sameName(a->NodeNameRef(), localName)) {
            if (index)
                *index = qsizetype(i);
            return a;
        }
    }
    // A name with a colon can only match as a whole, and an attribute without a namespace has no
    // prefix to strip, so the second pass is skipped for both.
    if (namespaceURI.isEmpty() || localName.contains(u':'))
        return nullptr;
    for (size_t i = 0; i < fNodeList.size(); ++i) {
        TkwvDOMAttr* a = asAttr(fNodeList[i].get());
        if (a->namespaceURI() != namespaceURI)
            continue;
        const QStringView name(a->NodeNameRef());
        // Second pass: asked for "type", it finds "xsi:type" by the part after the colon, provided
        // the URI agrees. A colon in first place does not count as a prefix.
        const qsizetype colon = prefixColon(name);
        if (colon > 0 && sameName(name.mid(colon + 1), localName)) {
            if (index)
                *index = qsizetype(i);
            return a;
        }
    }
    return nullptr;
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::getNamedItem(QStringView name) const
{
    qsizetype i = -1;
    return findNamed(name, &i) ? fNodeList[size_t(i)] : NodePtr();
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::getNamedItemNS(QStringView namespaceURI, QStringView localName) const
{
    qsizetype i = -1;
    return findNamedNS(namespaceURI, localName, &i) ? fNodeList[size_t(i)] : NodePtr();
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::takeAt(qsizetype index)
{
    NodePtr node = std::move(fNodeList[size_t(index)]);
    fNodeList.erase(fNodeList.begin() + index);
    return node;
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::replaceEntry(TkwvDOMNodeBase* existing, qsizetype, const NodePtr& node)
{
    // Setting the node that is already there changes nothing and answers null. Going on would fail
    // in checkAttach, because the node already has its parent.
    if (existing == node.get())
        return NodePtr();
    TkwvDOMDocument* doc = ownerDocumentObj();
    // Everything that could make attaching fail is checked before the old
    // entry is let go: a refused node never costs the element its attribute.
    node->checkAttach(doc);
    if (existing) {
        // The old entry is looked up again by its address, so the position argument is not needed
        // and the callers pass -1.
        auto it = std::find_if(fNodeList.begin(), fNodeList.end(),
                               [existing](const NodePtr& p) { return p.get() == existing; });
        if (it == fNodeList.end())
            throw DOMException(QStringLiteral("TkwvDOMNamedNodeMap.removeNamedItem: unexpected result"));
        NodePtr old = std::move(*it);
        fNodeList.erase(it);
        old->DocDetach(doc, fParentNode);
    }
    // For a prefixed attribute this can add an xmlns attribute to this same map. That one then
    // stands before the node pushed next, and no iterator into the list may be kept across the
    // call.
    node->DocAttach(doc, fParentNode);
    fNodeList.push_back(node);
    return node;
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::setNamedItem(const NodePtr& node)
{
    if (!node || node->nodeType() != ATTRIBUTE_NODE)
        throw DOMException(QStringLiteral("TkwvDOMNamedNodeMap.setNamedItem: not an attribute"));
    // The replaced attribute loses its place: the new one goes to the end of the list.
    // setAttribute, in contrast, changes the value where the attribute stands.
    return replaceEntry(findNamed(asAttr(node.get())->NodeNameRef(), nullptr), -1, node);
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::setNamedItemNS(const NodePtr& node)
{
    if (!node || node->nodeType() != ATTRIBUTE_NODE)
        throw DOMException(QStringLiteral("TkwvDOMNamedNodeMap.setNamedItemNS: not an attribute"));
    TkwvDOMAttr* a = asAttr(node.get());
    // The full node name is passed as the local name, so an attribute with a prefix replaces only
    // one with the same URI and the same full name.
    return replaceEntry(findNamedNS(a->namespaceURI(), a->NodeNameRef(), nullptr), -1, node);
}

void TkwvDOMNamedNodeMap::appendNew(NodePtr node)
{
    // Does not look for an attribute of the same name; the caller must have done so, as
    // setAttribute does, or the element would carry the name twice. A node that cannot be attached
    // raises before the list changes.
    node->DocAttach(ownerDocumentObj(), fParentNode);
    fNodeList.push_back(std::move(node));
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::removeNamedItem(QStringView name)
{
    qsizetype i = -1;
    if (!findNamed(name, &i))
        return NodePtr();
    // The pointer is moved out first, so the node stays alive after its entry is gone and can be
    // detached and returned.
    NodePtr node = takeAt(i);
    node->DocDetach(ownerDocumentObj(), fParentNode);
    return node;
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::removeNamedItemNS(QStringView namespaceURI, QStringView localName)
{
    qsizetype i = -1;
    if (!findNamedNS(namespaceURI, localName, &i))
        return NodePtr();
    NodePtr node = takeAt(i);
    node->DocDetach(ownerDocumentObj(), fParentNode);
    return node;
}

TkwvDOMNamedNodeMap::NodePtr TkwvDOMNamedNodeMap::removeItem(const TkwvDOMNodeBase* node)
{
    // Goes by identity, not by name: another attribute with an equal name does not match, and a
    // null or unknown node gives null.
    for (size_t i = 0; i < fNodeList.size(); ++i) {
        if (fNodeList[i].get() == node) {
            NodePtr taken = takeAt(qsizetype(i));
            taken->DocDetach(ownerDocumentObj(), fParentNode);
            return taken;
        }
    }
    return NodePtr();
}

void TkwvDOMNamedNodeMap::writeToXml(IkwvDomToXmlOutput& output) const
{
    for (const NodePtr& node : fNodeList)
        node->writeToXml(output);
}

// ---------------------------------------------------------------------------
// TkwvDOMNodeBase

TkwvDOMNodeBase::~TkwvDOMNodeBase() = default;

// Default for node kinds that keep no children. TkwvDOMNodeComplex and TkwvDOMDocument override
// both sibling searches, and previousSibling and nextSibling reach them through the parent.
TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::findNextChild(const TkwvDOMNodeBase*) const
{
    DOMRaiseNotSupported(QStringLiteral("findNextChild"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::findPreviousChild(const TkwvDOMNodeBase*) const
{
    DOMRaiseNotSupported(QStringLiteral("findPreviousChild"));
}

void TkwvDOMNodeBase::checkOwner(TkwvDOMDocument* ownerDocument, const char* operation) const
{
    // A node stays with the document that created it, as importNode is not supported. The
    // comparison is by address, and the operation name ends up in the message, as in
    // "TkwvDOMNodeBase.DocAttach: owner different".
    if (ownerDocumentObj() != ownerDocument)
        throw DOMException(QStringLiteral("TkwvDOMNodeBase.%1: owner different").arg(QLatin1String(operation)));
}

void TkwvDOMNodeBase::checkAttach(TkwvDOMDocument* ownerDocument) const
{
    checkOwner(ownerDocument, "DocAttach");
    // A node is not moved implicitly: it has to be removed from its old parent before it can be
    // attached again, even under the same parent.
    if (fParentNode)
        throw DOMException(QStringLiteral("TkwvDOMNodeBase.DocAttach: parentNode already set"));
}

void TkwvDOMNodeBase::DocAttach(TkwvDOMDocument* ownerDocument, TkwvDOMNodeBase* parent)
{
    checkAttach(ownerDocument);
    fParentNode = parent;
}

void TkwvDOMNodeBase::DocDetach(TkwvDOMDocument* ownerDocument, TkwvDOMNodeBase* parent)
{
    checkOwner(ownerDocument, "DocDetach");
    // Both checks come before the change, so a failed detach leaves the node with its parent.
    if (fParentNode != parent)
        throw DOMException(QStringLiteral("TkwvDOMNodeBase.DocDetach: not a child of this parent"));
    fParentNode = nullptr;
}

QString TkwvDOMNodeBase::nodeValue() const
{
    DOMRaiseNotSupported(QStringLiteral("get_nodeValue"));
}

void TkwvDOMNodeBase::set_nodeValue(const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("set_nodeValue"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::parentNode() const
{
    // fParentNode is a raw pointer that does not keep the parent alive. The destructors of parents
    // reset it in their children, so a node that outlives its parent answers null here.
    return fParentNode ? fParentNode->shared_from_this() : NodePtr();
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMNodeBase::childNodes()
{
    return nullptr;
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::firstChild() const
{
    return NodePtr();
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::lastChild() const
{
    return NodePtr();
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::previousSibling() const
{
    // The siblings are known to the parent alone, so the question goes there. A node without a
    // parent, such as one just created, has no siblings and gives null.
    return fParentNode ? fParentNode->findPreviousChild(this) : NodePtr();
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::nextSibling() const
{
    return fParentNode ? fParentNode->findNextChild(this) : NodePtr();
}

std::shared_ptr<TkwvDOMNamedNodeMap> TkwvDOMNodeBase::attributes()
{
    return nullptr;
}

QString TkwvDOMNodeBase::namespaceURI() const
{
    return QString();
}

QString TkwvDOMNodeBase::prefix() const
{
    const QString name = nodeName();
    // "a:b" splits into "a" and "b". A name that begins with a colon, such as ":b", counts as
    // having no prefix, and localName then returns it whole.
    const qsizetype c = prefixColon(name);
    return c > 0 ? name.left(c) : QString();
}

QString TkwvDOMNodeBase::localName() const
{
    const QString name = nodeName();
    const qsizetype c = prefixColon(name);
    return c > 0 ? name.mid(c + 1) : name;
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::insertBefore(const NodePtr&, const NodePtr&)
{
    DOMRaiseNotSupported(QStringLiteral("insertBefore"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::replaceChild(const NodePtr&, const NodePtr&)
{
    DOMRaiseNotSupported(QStringLiteral("replaceChild"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::removeChild(const NodePtr&)
{
    DOMRaiseNotSupported(QStringLiteral("removeChild"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::appendChild(const NodePtr&)
{
    DOMRaiseNotSupported(QStringLiteral("appendChild"));
}

bool TkwvDOMNodeBase::hasChildNodes() const
{
    return false;
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::cloneNode(bool)
{
    DOMRaiseNotSupported(QStringLiteral("cloneNode"));
}

void TkwvDOMNodeBase::normalize()
{
}

bool TkwvDOMNodeBase::supports(const QString&, const QString&) const
{
    return false;
}

QString TkwvDOMNodeBase::text() const
{
    DOMRaiseNotSupported(QStringLiteral("get_text"));
}

QString TkwvDOMNodeBase::xml() const
{
    DOMRaiseNotSupported(QStringLiteral("get_xml"));
}

void TkwvDOMNodeBase::set_text(const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("set_text"));
}

QString TkwvDOMNodeBase::transformNode(const NodePtr&) const
{
    DOMRaiseNotSupported(QStringLiteral("TransformNode"));
}

void TkwvDOMNodeBase::transformNode(const NodePtr&, const std::shared_ptr<TkwvDOMDocument>&) const
{
    DOMRaiseNotSupported(QStringLiteral("TransformNode"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeBase::selectNode(const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("selectNode"));
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMNodeBase::selectNodes(const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("selectNodes"));
}

QString TkwvDOMNodeBase::lookupNamespaceURI(const QString& prefix) const
{
    // Climbs to the topmost node before it answers. Only there do the two reserved prefixes get
    // their fixed URIs; an unknown prefix gives an empty text. TkwvDOMElement looks at its own
    // declarations first and then comes here.
    if (fParentNode)
        return fParentNode->lookupNamespaceURI(prefix);
    if (prefix == u"xml")
        return XmlNamespaceURI();
    if (prefix == u"xmlns")
        return XmlnsNamespaceURI();
    return QString();
}

QString TkwvDOMNodeBase::lookupCurrentNS() const
{
    // A prefixed element does not change the default namespace, so it is skipped and the parent
    // asked. Below a prefixed "s:Body" inside an unprefixed "Envelope", the answer is the
    // namespace of "Envelope".
    if (prefix().isEmpty())
        return namespaceURI();
    return fParentNode ? fParentNode->lookupCurrentNS() : QString();
}

void TkwvDOMNodeBase::writeToXml(IkwvDomToXmlOutput&)
{
    // A node kind that does not override this cannot be written on its own; the writing stops with
    // an exception instead of leaving the node out silently.
    throw EIntfCastError();
}

// ---------------------------------------------------------------------------
// TkwvDOMNode, TkwvDOMNodeComplex

std::shared_ptr<TkwvDOMDocument> TkwvDOMNode::ownerDocument() const
{
    // The owner is a raw pointer, turned into a counted one through shared_from_this; the document
    // must therefore be held by a shared_ptr itself.
    if (!fOwnerDocument)
        return nullptr;
    return std::static_pointer_cast<TkwvDOMDocument>(fOwnerDocument->shared_from_this());
}

TkwvDOMNodeComplex::~TkwvDOMNodeComplex()
{
    // Tear the subtree down with a work list instead of recursion, so that
    // freeing a deeply nested tree cannot exhaust the stack. A child that
    // someone else still holds keeps its own children.
    if (fChildNodes.fNodeList.empty())
        return;
    std::vector<NodePtr> pending;
    pending.reserve(fChildNodes.fNodeList.size());
    for (NodePtr& child : fChildNodes.fNodeList)
        pending.push_back(std::move(child));
    fChildNodes.fNodeList.clear();
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        // The old parent is going away, so the pointer is cleared even when the node stays alive
        // in someone else's hands.
        node->fParentNode = nullptr;
        // A count of one means that only this loop still holds the node. Its children are moved to
        // the work list, so when the node is destroyed at the end of this round its own destructor
        // finds an empty list and goes no deeper.
        if (node.use_count() == 1) {
            if (TkwvDOMNodeComplex* c = node->asComplex()) {
                auto& children = c->fChildNodes.fNodeList;
                for (NodePtr& child : children)
                    pending.push_back(std::move(child));
                children.clear();
            }
        }
    }
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMNodeComplex::childNodes()
{
    // The pointer shares ownership of this node but points at the member list. The list is live,
    // showing later changes, and the node cannot be freed while a caller holds it.
    return std::shared_ptr<TkwvDOMNodeList>(shared_from_this(), &fChildNodes);
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeComplex::appendChild(const NodePtr& newChild)
{
    // A copy is given up to appendChildTaken so that the caller's own pointer stays valid and can
    // be returned.
    NodePtr taken = newChild;
    appendChildTaken(std::move(taken));
    return newChild;
}

void TkwvDOMNodeComplex::appendChildTaken(NodePtr&& newChild)
{
    if (!newChild)
        throw DOMException(QStringLiteral("TkwvDOMNodeComplex.appendChild: no node"));
    const DOMNodeType type = newChild->nodeType();
    // Attributes, declarations and documents have no place among children:
    // written out, they would make text that cannot be read back.
    if (type == ATTRIBUTE_NODE || type == DOCUMENT_NODE || type == 0)
        throw DOMException(QStringLiteral("TkwvDOMNodeComplex.appendChild: this kind of node cannot be a child"));
    // A node that has children might be an ancestor: appending it would make
    // a cycle.
    if (newChild->hasChildNodes() || newChild.get() == this) {
        // Climbs from this node to the root. A leaf cannot be an ancestor of anything, so the walk
        // is spared for it; the node itself is tested too, because it may have no children yet.
        for (const TkwvDOMNodeBase* p = this; p; p = p->fParentNode)
            if (p == newChild.get())
                throw DOMException(QStringLiteral("TkwvDOMNodeComplex.appendChild: a node cannot be its own descendant"));
    }
    // Attaching comes before the push because it may raise, for a foreign document or an existing
    // parent. The child list is then untouched and newChild still holds its node.
    newChild->DocAttach(ownerDocumentObj(), this);
    fChildNodes.fNodeList.push_back(std::move(newChild));
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeComplex::removeChild(const NodePtr& oldChild)
{
    if (!oldChild)
        return NodePtr();
    // An unknown node gives null and no exception, unlike findNextChild and findPreviousChild, so
    // a caller that must know has to test the answer.
    const qsizetype i = fChildNodes.indexOf(oldChild.get());
    if (i < 0)
        return NodePtr();
    // Moved out before the erase, which would otherwise drop what may be the list's last reference
    // and free the node before it is detached.
    NodePtr node = std::move(fChildNodes.fNodeList[size_t(i)]);
    fChildNodes.fNodeList.erase(fChildNodes.fNodeList.begin() + i);
    node->DocDetach(ownerDocumentObj(), this);
    return node;
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeComplex::findNextChild(const TkwvDOMNodeBase* child) const
{
    NodePtr found;
    // Being the last child is a normal answer, null; being no child at all means the tree and the
    // caller disagree, and raises.
    if (!fChildNodes.findNextChild(child, found))
        throw DOMException(QStringLiteral("TkwvDOMNodeComplex.findNextChild: not a child of this node"));
    return found;
}

TkwvDOMNodeBase::NodePtr TkwvDOMNodeComplex::findPreviousChild(const TkwvDOMNodeBase* child) const
{
    NodePtr found;
    if (!fChildNodes.findPreviousChild(child, found))
        throw DOMException(QStringLiteral("TkwvDOMNodeComplex.findPreviousChild: not a child of this node"));
    return found;
}

// ---------------------------------------------------------------------------
// TkwvDOMElement

TkwvDOMElement::~TkwvDOMElement()
{
    // An attribute may still be held outside and would keep a pointer to the freed element; with
    // the pointer cleared, its parentNode gives null and ownerElement raises.
    for (const NodePtr& a : fAttributes.fNodeList)
        a->fParentNode = nullptr;
}

std::shared_ptr<TkwvDOMNamedNodeMap> TkwvDOMElement::attributes()
{
    // Shares ownership with the element as childNodes does: the map is a member, and holding it
    // keeps the whole element alive.
    return std::shared_ptr<TkwvDOMNamedNodeMap>(shared_from_this(), &fAttributes);
}

QString TkwvDOMElement::getAttribute(QStringView name) const
{
    TkwvDOMNodeBase* a = fAttributes.findNamed(name, nullptr);
    return a ? a->nodeValue() : QString();
}

void TkwvDOMElement::setAttribute(const QString& name, const QString& value)
{
    if (TkwvDOMNodeBase* a = fAttributes.findNamed(name, nullptr)) {
        a->set_nodeValue(value);
        return;
    }
    // createAttribute gives an attribute without a namespace, the kind findNamed searches, so a
    // second call with this name finds it and only changes the value.
    auto attr = fOwnerDocument->createAttribute(name);
    attr->set_value(value);
    fAttributes.appendNew(std::move(attr));
}

void TkwvDOMElement::setAttribute(const QString& name, QString&& value)
{
    if (TkwvDOMNodeBase* a = fAttributes.findNamed(name, nullptr)) {
        a->set_nodeValue(value);
        return;
    }
    auto attr = fOwnerDocument->createAttribute(name);
    attr->set_value(std::move(value));
    fAttributes.appendNew(std::move(attr));
}

void TkwvDOMElement::setReadAttribute(const QString& name, QString&& value)
{
    // A name met twice on one element keeps its place and takes the last
    // value, as setAttribute does.
    if (TkwvDOMNodeBase* a = fAttributes.findNamed(name, nullptr)) {
        asAttr(a)->set_value(std::move(value));
        return;
    }
    // The attribute was just made by this element's own document, has no parent and no namespace.
    // The checks of DocAttach would pass and there is nothing to declare, so the parent is set
    // directly.
    auto attr = fOwnerDocument->createAttribute(name);
    attr->set_value(std::move(value));
    attr->fParentNode = this;
    fAttributes.fNodeList.push_back(std::move(attr));
}

void TkwvDOMElement::removeAttribute(QStringView name)
{
    fAttributes.removeNamedItem(name);
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMElement::getAttributeNode(QStringView name) const
{
    return std::static_pointer_cast<TkwvDOMAttr>(fAttributes.getNamedItem(name));
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMElement::setAttributeNode(const std::shared_ptr<TkwvDOMAttr>& newAttr)
{
    // The answer is null even when an attribute of that name was replaced; a caller that wants the
    // old one has to fetch it with getAttributeNode first.
    fAttributes.setNamedItem(newAttr);
    return nullptr;
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMElement::removeAttributeNode(const std::shared_ptr<TkwvDOMAttr>& oldAttr)
{
    return std::static_pointer_cast<TkwvDOMAttr>(fAttributes.removeItem(oldAttr.get()));
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMElement::getElementsByTagName(const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("getElementsByTagName"));
}

QString TkwvDOMElement::getAttributeNS(QStringView namespaceURI, QStringView localName) const
{
    TkwvDOMNodeBase* a = fAttributes.findNamedNS(namespaceURI, localName, nullptr);
    return a ? a->nodeValue() : QString();
}

void TkwvDOMElement::setAttributeNS(const QString& namespaceURI, const QString& qualifiedName, const QString& value)
{
    // The qualified name is searched as it stands, so a prefixed name has to match with its
    // prefix. An attribute found keeps its place and its spelling and only takes the new value.
    if (TkwvDOMNodeBase* a = fAttributes.findNamedNS(namespaceURI, qualifiedName, nullptr)) {
        a->set_nodeValue(value);
        return;
    }
    auto attr = fOwnerDocument->createAttributeNS(namespaceURI, qualifiedName);
    attr->set_value(value);
    // Goes through setNamedItem, which replaces an attribute of the same name that has no
    // namespace. The element thus does not end up with the name written twice.
    fAttributes.setNamedItem(attr);
}

void TkwvDOMElement::removeAttributeNS(const QString&, const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("removeAttributeNS"));
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMElement::getAttributeNodeNS(QStringView namespaceURI, QStringView localName) const
{
    return std::static_pointer_cast<TkwvDOMAttr>(fAttributes.getNamedItemNS(namespaceURI, localName));
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMElement::setAttributeNodeNS(const std::shared_ptr<TkwvDOMAttr>& newAttr)
{
    fAttributes.setNamedItem(newAttr);
    return nullptr;
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMElement::getElementsByTagNameNS(const QString&, const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("getElementsByTagNameNS"));
}

bool TkwvDOMElement::hasAttribute(QStringView name) const
{
    return fAttributes.findNamed(name, nullptr) != nullptr;
}

bool TkwvDOMElement::hasAttributeNS(QStringView namespaceURI, QStringView localName) const
{
    return fAttributes.findNamedNS(namespaceURI, localName, nullptr) != nullptr;
}

QString TkwvDOMElement::xml() const
{
    TkwvDomToXmlParser writer;
    // The text of a single element carries no XML declaration, unlike the text of a whole
    // document. Namespace handling follows the owning document and is on when there is none.
    writer.set_IncludeXmlDecl(false);
    writer.set_IncludeOuter(false);
    writer.set_ManageNamespaces(fOwnerDocument ? fOwnerDocument->ManageNamespaces() : true);
    return writer.writeToString(std::const_pointer_cast<TkwvDOMNodeBase>(shared_from_this()));
}

QString TkwvDOMElement::lookupNamespaceURI(const QString& prefix) const
{
    // An empty prefix asks for "xmlns", the prefix "a" for "xmlns:a". Without a value here the
    // search goes on in the parents, so the nearest declaration wins.
    const QString value = prefix.isEmpty() ? getAttribute(u"xmlns") : getAttribute(QString(QStringLiteral("xmlns:") + prefix));
    if (!value.isEmpty())
        return value;
    return TkwvDOMNodeBase::lookupNamespaceURI(prefix);
}

void TkwvDOMElement::checkAttach(TkwvDOMDocument* ownerDocument) const
{
    TkwvDOMNodeBase::checkAttach(ownerDocument);
}

void TkwvDOMElement::DocAttach(TkwvDOMDocument* ownerDocument, TkwvDOMNodeBase* parent)
{
    checkAttach(ownerDocument);
    fParentNode = parent;
    // A declaration node derives from this class but is no element in this sense; the type test
    // keeps namespace attributes out of it.
    if (nodeType() == ELEMENT_NODE && ownerDocument->AddsNamespaceDeclarations())
        declareNamespace(parent);
}

void TkwvDOMElement::declareNamespace(TkwvDOMNodeBase* parent)
{
    const QString pfx = prefix();
    // An element without a prefix needs no declaration when the default namespace around it is
    // already its own, so children in the same namespace as their parent stay without an xmlns
    // attribute.
    if (pfx.isEmpty() && fNamespaceURI == parent->lookupCurrentNS())
        return;
    QString declName;
    if (!pfx.isEmpty()) {
        // The parent is asked, not this element: what counts is whether the prefix is bound
        // further up. An unbound prefix "s" leads to an attribute "xmlns:s".
        if (!parent->lookupNamespaceURI(pfx).isEmpty())
            return;
        declName = QStringLiteral("xmlns:") + pfx;
    } else {
        declName = QStringLiteral("xmlns");
    }
    setAttributeNS(XmlnsNamespaceURI(), declName, fNamespaceURI);
}

void TkwvDOMElement::writeOuterToXml(IkwvDomToXmlOutput& output)
{
    // The header answers whether the element is still open. Without children it has already been
    // closed with "/>", and neither content nor end tag may follow.
    if (writeHeaderToXml(output)) {
        writeInnerToXml(output);
        writeFooterToXml(output);
    }
}

bool TkwvDOMElement::writeHeaderToXml(IkwvDomToXmlOutput& output)
{
    // The output hears of the node before its name and attributes are read, so what it changes on
    // the node at this point is still written.
    output.beforeWriteNode(this);
    const QString name = nodeName();
    // A name that is no XML name would make text that no reader accepts.
    if (!TkwvDOMtools::IsXmlName(name))
        throw DOMException(QStringLiteral("TkwvDOMElement.writeHeaderToXml: invalid element name \"%1\"").arg(name));
    // This is the limit of the reader class, applied on writing so that a document that was saved
    // can also be loaded again.
    if (fAttributes.length() > TkwvXmlToDomParser::kMaxAttributes)
        throw DOMException(QStringLiteral("TkwvDOMElement.writeHeaderToXml: more than %1 attributes on \"%2\"")
                               .arg(TkwvXmlToDomParser::kMaxAttributes)
                               .arg(name));
    output.writeLineStart(QString(u'<' + name));
    fAttributes.writeToXml(output);
    // The choice between ">" and "/>" is made from the children present now; a child added later
    // would have no place in an element already closed.
    if (hasChildNodes()) {
        output.writeText(u">");
        return true;
    }
    output.writeLineEnd(u"/>");
    return false;
}

void TkwvDOMElement::writeInnerToXml(IkwvDomToXmlOutput& output)
{
    fChildNodes.writeToXml(output);
}

void TkwvDOMElement::writeFooterToXml(IkwvDomToXmlOutput& output)
{
    output.writeLineEnd(QString(QStringLiteral("</") + nodeName() + u'>'));
}

void TkwvDOMxmlDclType::writeToXml(IkwvDomToXmlOutput& output)
{
    output.beforeWriteNode(this);
    const QString name = nodeName();
    // The node name holds the leading question mark, as in "?xml". It is tested apart because it
    // is not part of an XML name, and the "<" written below completes "<?xml".
    if (!name.startsWith(u'?') || !TkwvDOMtools::IsXmlName(QStringView(name).mid(1)))
        throw DOMException(QStringLiteral("TkwvDOMxmlDclType.writeToXml: invalid declaration name \"%1\"").arg(name));
    output.writeLineStart(QString(u'<' + name));
    // Writes name and value directly and not through the attributes' own writeToXml, so
    // beforeWriteNode is called for the declaration but not for its attributes.
    for (const NodePtr& a : fAttributes.Nodes())
        output.writeAttribute(a->nodeName(), a->nodeValue());
    output.writeLineEnd(u"?>");
}

// ---------------------------------------------------------------------------
// Character data, attributes

QString TkwvDOMCharacterData::substringData(qint32 offset, qint32 count) const
{
    // An offset outside the text or a count of zero or less gives an empty text, not an exception.
    // A count that reaches past the end is cut to what is there.
    if (offset < 0 || count <= 0 || offset >= fData.size())
        return QString();
    return fData.mid(offset, count);
}

void TkwvDOMCharacterData::insertData(qint32, const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("insertData"));
}

void TkwvDOMCharacterData::deleteData(qint32, qint32)
{
    DOMRaiseNotSupported(QStringLiteral("deleteData"));
}

void TkwvDOMCharacterData::replaceData(qint32, qint32, const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("replaceData"));
}

void TkwvDOMText::writeToXml(IkwvDomToXmlOutput& output)
{
    output.beforeWriteNode(this);
    // Passes the raw text; escaping is the output's task, so fData must hold the plain characters
    // and not entities.
    output.writeEscapedText(fData);
}

std::shared_ptr<TkwvDOMText> TkwvDOMText::splitText(qint32)
{
    DOMRaiseNotSupported(QStringLiteral("splitText"));
}

void TkwvDOMCDATASection::writeToXml(IkwvDomToXmlOutput& output)
{
    output.beforeWriteNode(this);
    output.writeText(u"<![CDATA[");
    // The body is written as it is, with two mends: characters not allowed
    // in XML are mended, and the section is split after every "]]" that is
    // followed by ">", a blank or "/". "]]>" would end the section early, and
    // the reader takes "<![CDATA[" up to the first blank or "/" as one word,
    // which must not end in "]]".
    QString body;
    TkwvDOMtools::XmlValidTo(fData, body);
    qsizetype from = 0;
    // The search moves on by one character, not two, because pairs can overlap: in "]]]>" the
    // first pair is followed by "]" and only the second by ">".
    for (qsizetype at = body.indexOf(u"]]"); at >= 0; at = body.indexOf(u"]]", at + 1)) {
        // A pair at the very end has no character after it, and no later pair can exist. The
        // closing mark written at the end may follow it directly.
        if (at + 2 >= body.size())
            break;
        const char16_t next = body.at(at + 2).unicode();
        if (next != u'>' && next != u' ' && next != u'\t' && next != u'\n' && next != u'\r' && next != u'/')
            continue;
        // "a]]>b" is written as "a]]", then the closing and opening marks, then ">b":
        // <![CDATA[a]]]]><![CDATA[>b]]>. Read one after the other, the two sections give the same
        // text again.
        output.writeText(QStringView(body).mid(from, at + 2 - from));
        output.writeText(u"]]><![CDATA[");
        from = at + 2;
    }
    output.writeText(QStringView(body).mid(from));
    output.writeText(u"]]>");
}

void TkwvDOMAttr::checkAttach(TkwvDOMDocument* ownerDocument) const
{
    TkwvDOMNodeBase::checkAttach(ownerDocument);
    // In XML an attribute without a prefix belongs to no namespace, whatever the default is. Its
    // URI could not be expressed in the text, so it is refused, except for "xmlns" itself.
    if (!fNamespaceURI.isEmpty() && ownerDocument->AddsNamespaceDeclarations() && prefix().isEmpty()
        && fNodeName != u"xmlns")
        throw DOMException(QStringLiteral("TkwvDOMAttr.DocAttach: Namespace error."));
}

void TkwvDOMAttr::DocAttach(TkwvDOMDocument* ownerDocument, TkwvDOMNodeBase* parent)
{
    checkAttach(ownerDocument);
    fParentNode = parent;
    if (fNamespaceURI.isEmpty() || !ownerDocument->AddsNamespaceDeclarations())
        return;
    const QString pfx = prefix();
    if (pfx.isEmpty())
        return;
    // Declares the prefix on the element when it is unbound there or stands for another URI. The
    // added "xmlns:..." attribute comes through this method as well; its prefix "xmlns" has a
    // fixed URI at the top of the tree, so the lookup matches and the recursion ends.
    if (lookupNamespaceURI(pfx) != fNamespaceURI) {
        if (TkwvDOMElement* e = parent ? parent->asElement() : nullptr)
            e->setAttributeNS(XmlnsNamespaceURI(), QStringLiteral("xmlns:") + pfx, fNamespaceURI);
    }
}

void TkwvDOMAttr::writeToXml(IkwvDomToXmlOutput& output)
{
    output.beforeWriteNode(this);
    output.writeAttribute(fNodeName, fNodeValue);
}

std::shared_ptr<TkwvDOMElement> TkwvDOMAttr::ownerElement() const
{
    // A detached attribute, or one whose element has been destroyed, has no parent and raises
    // here; parentNode is the call that gives null instead.
    TkwvDOMElement* e = fParentNode ? fParentNode->asElement() : nullptr;
    if (!e)
        throw DOMException(QStringLiteral("TkwvDOMAttr.get_ownerElement: parent has an invalid type or is not set"));
    return std::static_pointer_cast<TkwvDOMElement>(e->shared_from_this());
}

// ---------------------------------------------------------------------------
// TkwvDOMDocument

TkwvDOMDocument::TkwvDOMDocument(TkwvDOMImplementation* implementation)
    : fWrapperDOMImpl(implementation)
    , fPool(TkwvDOMNodePool::Create())
{
}

TkwvDOMDocument::~TkwvDOMDocument()
{
    // Someone outside may still hold these nodes. Their pointers to this document are cleared
    // before the references are dropped, so that parentNode gives null and not a dead object.
    if (fDocumentElement)
        fDocumentElement->fParentNode = nullptr;
    if (fXmlDeclNode)
        fXmlDeclNode->fParentNode = nullptr;
    {
        // The tree is usually freed here as a whole, node after node.
        TkwvDOMNodePoolHold hold(fPool);
        fDocumentElement.reset();
        fXmlDeclNode.reset();
    }
    // The hold above has to be over by now: Release may delete the pool, and ending a hold still
    // writes to it. Nodes held elsewhere keep the pool until they are freed.
    fPool->Release();
}

std::shared_ptr<TkwvDOMDocument> TkwvDOMDocument::ownerDocument() const
{
    return std::static_pointer_cast<TkwvDOMDocument>(std::const_pointer_cast<TkwvDOMNodeBase>(shared_from_this()));
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMDocument::childNodes()
{
    // Unlike an element's list, this one is built for each call from the two members; later
    // changes of the document do not show in it, and changing it does not change the document.
    auto list = std::make_shared<TkwvDOMNodeList>();
    if (fXmlDeclNode)
        list->appendChild(fXmlDeclNode);
    if (fDocumentElement)
        list->appendChild(fDocumentElement);
    return list;
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::firstChild() const
{
    // The declaration comes before the root element here, in lastChild and in the sibling
    // searches; these methods must agree on that order.
    if (fXmlDeclNode)
        return fXmlDeclNode;
    return fDocumentElement;
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::lastChild() const
{
    if (fDocumentElement)
        return fDocumentElement;
    return fXmlDeclNode;
}

bool TkwvDOMDocument::hasChildNodes() const
{
    return fXmlDeclNode || fDocumentElement;
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::appendChild(const NodePtr& newChild)
{
    if (!newChild)
        throw DOMException(QStringLiteral("TkwvDOMDocument.appendChild: no node"));
    // A declaration is recognised first because it is also an element by class and would otherwise
    // be taken as the root element.
    if (newChild->asXmlDecl()) {
        if (fXmlDeclNode)
            throw DOMException(QStringLiteral("TkwvDOMDocument.appendChild: there is already an xml declaration node"));
        set_xmlDeclNode(std::static_pointer_cast<TkwvDOMxmlDclType>(newChild));
        return newChild;
    }
    if (fDocumentElement)
        throw DOMException(QStringLiteral("TkwvDOMDocument.appendChild: there is already an document element node"));
    // The document has room for a declaration and a root element only, so a comment, a text or a
    // processing instruction at the top level is refused.
    if (!newChild->asElement())
        throw EIntfCastError();
    set_documentElement(std::static_pointer_cast<TkwvDOMElement>(newChild));
    return newChild;
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::removeChild(const NodePtr& oldChild)
{
    if (!oldChild)
        return NodePtr();
    // Like the removal in TkwvDOMNodeComplex, this gives null for a node that is not a direct
    // child. The setter with null does the detaching.
    if (oldChild.get() == fDocumentElement.get()) {
        set_documentElement(nullptr);
        return oldChild;
    }
    if (oldChild.get() == fXmlDeclNode.get()) {
        set_xmlDeclNode(nullptr);
        return oldChild;
    }
    return NodePtr();
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::findNextChild(const TkwvDOMNodeBase* child) const
{
    if (!child)
        return NodePtr();
    // After the declaration comes the root element, or null when the document has none yet.
    if (fXmlDeclNode && child == fXmlDeclNode.get())
        return fDocumentElement;
    if (fDocumentElement && child == fDocumentElement.get())
        return NodePtr();
    throw DOMException(QStringLiteral("TkwvDOMDocument.findNextChild: invalid child node: not a child of document"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::findPreviousChild(const TkwvDOMNodeBase* child) const
{
    if (!child)
        return NodePtr();
    if (fDocumentElement && child == fDocumentElement.get())
        return fXmlDeclNode;
    if (fXmlDeclNode && child == fXmlDeclNode.get())
        return NodePtr();
    throw DOMException(QStringLiteral("TkwvDOMDocument.findPreviousChild: invalid child node: not a child of document"));
}

QString TkwvDOMDocument::xml() const
{
    // Uses the same three settings as saveToStream, so the text and the stream hold the same
    // document; change them in both places.
    TkwvDomToXmlParser writer;
    writer.set_IncludeXmlDecl(true);
    writer.set_IncludeOuter(true);
    writer.set_ManageNamespaces(fManageNamespaces);
    return writer.writeToString(std::const_pointer_cast<TkwvDOMNodeBase>(shared_from_this()));
}

void TkwvDOMDocument::checkAttach(TkwvDOMDocument*) const
{
    // Raises for any parent, and DocAttach below ends here too, so a document can never get a
    // parent.
    throw DOMException(QStringLiteral("TkwvDOMDocument.DocAttach: a document cannot be a child"));
}

void TkwvDOMDocument::DocAttach(TkwvDOMDocument* ownerDocument, TkwvDOMNodeBase*)
{
    checkAttach(ownerDocument);
}

std::shared_ptr<TkwvDOMNodeBase> TkwvDOMDocument::doctype() const
{
    DOMRaiseNotSupported(QStringLiteral("get_doctype"));
}

std::shared_ptr<TkwvDOMImplementation> TkwvDOMDocument::domImplementation() const
{
    // fWrapperDOMImpl is a plain pointer. When no shared_ptr owns the implementation, the answer
    // is null and not an exception.
    return fWrapperDOMImpl ? fWrapperDOMImpl->weak_from_this().lock() : nullptr;
}

void TkwvDOMDocument::set_documentElement(const std::shared_ptr<TkwvDOMElement>& element)
{
    // Setting the current root again has to stop here: checkAttach would raise, because the
    // element already has a parent.
    if (element == fDocumentElement)
        return;
    // The new element is checked before the old one is let go, so a refused
    // element leaves the document as it was.
    if (element) {
        if (element->asXmlDecl())
            throw DOMException(QStringLiteral("TkwvDOMDocument.set_documentElement: a declaration cannot be the document element"));
        element->checkAttach(this);
    }
    if (fDocumentElement) {
        fDocumentElement->DocDetach(this, this);
        fDocumentElement.reset();
    }
    if (element) {
        // Attached before it is stored. Should attaching raise after all, the document has no root
        // rather than one without a parent.
        element->DocAttach(this, this);
        fDocumentElement = element;
    }
}

void TkwvDOMDocument::set_xmlDeclNode(const std::shared_ptr<TkwvDOMxmlDclType>& node)
{
    // Same order as in set_documentElement: leave when nothing changes, check the new node, let
    // the old one go, then attach.
    if (node == fXmlDeclNode)
        return;
    if (node)
        node->checkAttach(this);
    if (fXmlDeclNode) {
        fXmlDeclNode->DocDetach(this, this);
        fXmlDeclNode.reset();
    }
    if (node) {
        node->DocAttach(this, this);
        fXmlDeclNode = node;
    }
}

std::shared_ptr<TkwvDOMxmlDclType> TkwvDOMDocument::get_xmlDeclNodeForced()
{
    // Creates the declaration when it is missing, so each caller can use the result without a null
    // test.
    if (!fXmlDeclNode) {
        auto decl = std::allocate_shared<TkwvDOMxmlDclType>(TkwvPoolAllocator<TkwvDOMxmlDclType>(fPool), this, QString(), QStringLiteral("?xml"));
        decl->DocAttach(this, this);
        fXmlDeclNode = decl;
        // The version is set first and the attributes keep their order of arrival, so it is also
        // written first, as XML demands for a declaration.
        decl->setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    }
    return fXmlDeclNode;
}

std::shared_ptr<TkwvDOMElement> TkwvDOMDocument::createElement(const QString& tagName)
{
    // allocate_shared puts the node and its reference count into one block of the pool. The node
    // is detached but bound to this document: it can be appended only here. The other create
    // methods work in the same way.
    return std::allocate_shared<TkwvDOMElement>(TkwvPoolAllocator<TkwvDOMElement>(fPool), this, QString(), tagName);
}

std::shared_ptr<TkwvDOMElement> TkwvDOMDocument::createElementNS(const QString& namespaceURI, const QString& qualifiedName)
{
    return std::allocate_shared<TkwvDOMElement>(TkwvPoolAllocator<TkwvDOMElement>(fPool), this, namespaceURI, qualifiedName);
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMDocument::createAttribute(const QString& name)
{
    return std::allocate_shared<TkwvDOMAttr>(TkwvPoolAllocator<TkwvDOMAttr>(fPool), this, QString(), name, true);
}

std::shared_ptr<TkwvDOMAttr> TkwvDOMDocument::createAttributeNS(const QString& namespaceURI, const QString& qualifiedName)
{
    return std::allocate_shared<TkwvDOMAttr>(TkwvPoolAllocator<TkwvDOMAttr>(fPool), this, namespaceURI, qualifiedName, true);
}

std::shared_ptr<TkwvDOMText> TkwvDOMDocument::createTextNode(const QString& data)
{
    return std::allocate_shared<TkwvDOMText>(TkwvPoolAllocator<TkwvDOMText>(fPool), this, data);
}

std::shared_ptr<TkwvDOMText> TkwvDOMDocument::createTextNode(QString&& data)
{
    return std::allocate_shared<TkwvDOMText>(TkwvPoolAllocator<TkwvDOMText>(fPool), this, std::move(data));
}

std::shared_ptr<TkwvDOMComment> TkwvDOMDocument::createComment(const QString& data)
{
    return std::allocate_shared<TkwvDOMComment>(TkwvPoolAllocator<TkwvDOMComment>(fPool), this, data);
}

std::shared_ptr<TkwvDOMCDATASection> TkwvDOMDocument::createCDATASection(const QString& data)
{
    return std::allocate_shared<TkwvDOMCDATASection>(TkwvPoolAllocator<TkwvDOMCDATASection>(fPool), this, data);
}

std::shared_ptr<TkwvDOMProcessingInstruction> TkwvDOMDocument::createProcessingInstruction(const QString& target,
                                                                                          const QString& data)
{
    auto pi = std::allocate_shared<TkwvDOMProcessingInstruction>(TkwvPoolAllocator<TkwvDOMProcessingInstruction>(fPool), this, target);
    // The data is handed over through the setter after construction, as the constructor takes only
    // the target.
    pi->set_data(data);
    return pi;
}

std::shared_ptr<TkwvDOMEntityReference> TkwvDOMDocument::createEntityReference(const QString& name)
{
    return std::allocate_shared<TkwvDOMEntityReference>(TkwvPoolAllocator<TkwvDOMEntityReference>(fPool), this, name);
}

std::shared_ptr<TkwvDOMDocumentFragment> TkwvDOMDocument::createDocumentFragment()
{
    return std::allocate_shared<TkwvDOMDocumentFragment>(TkwvPoolAllocator<TkwvDOMDocumentFragment>(fPool), this);
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMDocument::getElementsByTagName(const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("getElementsByTagName"));
}

std::shared_ptr<TkwvDOMNodeList> TkwvDOMDocument::getElementsByTagNameNS(const QString&, const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("getElementsByTagNameNS"));
}

std::shared_ptr<TkwvDOMElement> TkwvDOMDocument::getElementById(const QString&) const
{
    DOMRaiseNotSupported(QStringLiteral("getElementById"));
}

TkwvDOMNodeBase::NodePtr TkwvDOMDocument::importNode(const NodePtr&, bool)
{
    DOMRaiseNotSupported(QStringLiteral("importNode"));
}

QString TkwvDOMDocument::Encoding()
{
    // Even this reading call adds a declaration to a document that had none, with version "1.0"
    // and no encoding; the answer is then an empty text. Standalone and Version act alike.
    return get_xmlDeclNodeForced()->getAttribute(u"encoding");
}

void TkwvDOMDocument::set_Encoding(const QString& value)
{
    // An empty value removes the attribute, so nothing like encoding="" is written. The
    // declaration itself stays, or is created if it was missing.
    if (value.isEmpty())
        get_xmlDeclNodeForced()->removeAttribute(u"encoding");
    else
        get_xmlDeclNodeForced()->setAttribute(QStringLiteral("encoding"), value);
}

QString TkwvDOMDocument::Standalone()
{
    return get_xmlDeclNodeForced()->getAttribute(u"standalone");
}

void TkwvDOMDocument::set_Standalone(const QString& value)
{
    if (value.isEmpty())
        get_xmlDeclNodeForced()->removeAttribute(u"standalone");
    else
        get_xmlDeclNodeForced()->setAttribute(QStringLiteral("standalone"), value);
}

QString TkwvDOMDocument::Version()
{
    return get_xmlDeclNodeForced()->getAttribute(u"version");
}

void TkwvDOMDocument::set_Version(const QString& value)
{
    // Unlike encoding and standalone, an empty version is not removed but stored as given, since a
    // declaration needs the attribute.
    get_xmlDeclNodeForced()->setAttribute(QStringLiteral("version"), value);
}

void TkwvDOMDocument::set_async(bool value)
{
    // Switching the option off is accepted because that is how the document works anyway; only a
    // request to switch it on raises. The two setters below follow the same rule.
    if (value)
        DOMRaiseNotSupported(QStringLiteral("set_async(True)"));
}

void TkwvDOMDocument::set_resolveExternals(bool value)
{
    if (value)
        DOMRaiseNotSupported(QStringLiteral("set_resolveExternals(True)"));
}

void TkwvDOMDocument::set_validate(bool value)
{
    if (value)
        DOMRaiseNotSupported(QStringLiteral("set_validate(True)"));
}

bool TkwvDOMDocument::loadxml(const QString& value)
{
    // The reader is the document's only user until it is done.
    TkwvDOMNodePoolHold hold(fPool);
    // The reader fills this very document and reports through fParseError. It is handed a shared
    // pointer, so the document must be owned by one; a document on the stack would raise here.
    TkwvXmlToDomParser reader;
    return reader.writeFromString(shared_from_this(), value, fParseError);
}

bool TkwvDOMDocument::loadFromStream(QIODevice* stream)
{
    // The reader is the document's only user until it is done.
    TkwvDOMNodePoolHold hold(fPool);
    TkwvXmlToDomParser reader;
    return reader.writeFromStream(shared_from_this(), stream, fParseError);
}

void TkwvDOMDocument::saveToStream(QIODevice* stream)
{
    TkwvDomToXmlParser writer;
    // A saved document gets its declaration and takes its namespace handling from the document's
    // own setting.
    writer.set_IncludeXmlDecl(true);
    writer.set_IncludeOuter(true);
    writer.set_ManageNamespaces(fManageNamespaces);
    writer.writeToStream(shared_from_this(), stream);
}

bool TkwvDOMDocument::load(const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("load(object)"));
}

void TkwvDOMDocument::save(const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("save(object)"));
}

void TkwvDOMDocument::set_OnAsyncLoad(const std::function<void()>&)
{
    DOMRaiseNotSupported(QStringLiteral("set_OnAsyncLoad"));
}

// ---------------------------------------------------------------------------
// Implementation, vendor and registry

std::shared_ptr<TkwvDOMDocument> TkwvDOMImplementation::createDocument(const QString&, const QString&,
                                                                       const std::shared_ptr<TkwvDOMNodeBase>&)
{
    // The arguments are ignored: the new document is empty, without a root element, and the caller
    // has to create and append one.
    return std::make_shared<TkwvDOMDocument>(this);
}

std::shared_ptr<TkwvDOMNodeBase> TkwvDOMImplementation::createDocumentType(const QString&, const QString&, const QString&)
{
    DOMRaiseNotSupported(QStringLiteral("createDocumentType"));
}

bool TkwvDOMImplementation::hasFeature(const QString&, const QString&) const
{
    return false;
}

std::shared_ptr<TkwvDOMImplementation> TkwvDOMImplementationFactory::DOMImplementation()
{
    // The implementation is made at the first request and then shared. The lock keeps two threads
    // that ask at the same time from making two.
    std::lock_guard<std::mutex> lock(fLock);
    if (!fGlobalDOMImpl)
        fGlobalDOMImpl = std::make_shared<TkwvDOMImplementation>();
    return fGlobalDOMImpl;
}

namespace {

// The registry holds the system's own vendor from the start, so no start-up
// order between units matters.
struct VendorRegistry {
    std::mutex lock;
    TkwvDOMImplementationFactory kwvFactory;
    // Holds plain pointers and owns none of them: a vendor has to be unregistered before it is
    // destroyed.
    std::vector<TDOMVendor*> vendors { &kwvFactory };
    QString defaultVendor = QLatin1String(kKwvDOMVendorDescription);
    // The default vendor once looked up (every document asks for it); null
    // after any change of the list or of the default.
    TDOMVendor* defaultFound = nullptr;
};

TDOMVendor* findVendorLocked(VendorRegistry& r, const QString& vendorDesc)
{
    // The caller must hold the registry's lock. Descriptions are compared without regard to case,
    // the vendor registered first wins, and an unknown name raises instead of giving null.
    for (TDOMVendor* v : r.vendors)
        if (v->Description().compare(vendorDesc, Qt::CaseInsensitive) == 0)
            return v;
    throw DOMException(QStringLiteral("No matching DOM Vendor: \"%1\"").arg(vendorDesc));
}

VendorRegistry& vendorRegistry()
{
    // Built at the first call, whichever unit makes it; the language sees to it that a single
    // thread runs the construction.
    static VendorRegistry r;
    return r;
}

} // namespace

void RegisterDOMVendor(TDOMVendor* vendor)
{
    auto& r = vendorRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    // Null and a vendor already in the list are ignored, so registering twice needs only one
    // unregistering.
    if (vendor && std::find(r.vendors.begin(), r.vendors.end(), vendor) == r.vendors.end())
        r.vendors.push_back(vendor);
    r.defaultFound = nullptr;
}

void UnRegisterDOMVendor(TDOMVendor* vendor)
{
    auto& r = vendorRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.vendors.erase(std::remove(r.vendors.begin(), r.vendors.end(), vendor), r.vendors.end());
    // Without this, GetDOM could go on using the removed vendor through the remembered pointer.
    r.defaultFound = nullptr;
}

TDOMVendor* GetDOMVendor(const QString& vendorDesc)
{
    auto& r = vendorRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    return findVendorLocked(r, vendorDesc);
}

std::shared_ptr<TkwvDOMImplementation> GetDOM(const QString& vendorDesc)
{
    // A named vendor is searched for on each call; only the default one is remembered.
    if (!vendorDesc.isEmpty())
        return GetDOMVendor(vendorDesc)->DOMImplementation();
    auto& r = vendorRegistry();
    TDOMVendor* v;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.defaultFound)
            r.defaultFound = findVendorLocked(r, r.defaultVendor);
        v = r.defaultFound;
    }
    // Called after the registry's lock is released, so a vendor may take its own lock or use the
    // registry without a deadlock. The pointer is no longer protected here, so a vendor must not
    // be destroyed while documents are being requested.
    return v->DOMImplementation();
}

QString DefaultDOMVendor()
{
    auto& r = vendorRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    return r.defaultVendor;
}

void SetDefaultDOMVendor(const QString& vendorDesc)
{
    auto& r = vendorRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    // The name is not checked here. An unknown one is stored and raises only when GetDOM next asks
    // for the default.
    r.defaultVendor = vendorDesc;
    r.defaultFound = nullptr;
}
