#include "UkwvXmlToDomParser.h"

#include "UkwvDOMtools.h"
#include "UkwvTextStreams.h"

#include <QIODevice>

#include <bit>
#include <cstring>
#include <iterator>

namespace {

// The text without the blanks and control characters at its ends.
QStringView trimView(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool isBlank(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

inline qsizetype parserPrefixColon(QStringView name)
{
    return TkwvDOMtools::PrefixColon(name);
}

// Prefixes compare without regard to case.
inline bool samePrefix(QStringView a, QStringView b)
{
    return TkwvDOMtools::SameNameNoCase(a, b);
}

// The answer of a namespace lookup that finds nothing.
const QString& noNamespace()
{
    static const QString none;
    return none;
}

constexpr size_t kNameCacheSize = 256;

// Whether the cache slot holds exactly these units (inline: it is asked for
// every name and short value). Empty and null compare equal, as QString's own
// comparison has them.
inline bool sameUnits(const QString& slot, QStringView s)
{
    const qsizetype n = s.size();
    if (slot.size() != n)
        return false;
    const QChar* a = slot.constData();
    const QChar* b = s.data();
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The slot of a name in the cache. Names and short values are a few units
// long and differ mostly at their ends: their first and last four units and
// their length, mixed by two multiplications, spread them well at a
// fraction of the cost of a hash over every unit; a collision only costs a
// fresh copy.
inline size_t slotOf(QStringView s)
{
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.data());
    quint64 head = 0;
    quint64 tail = 0;
    if (n >= 4) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 4, 8);
    } else {
        for (qsizetype k = 0; k < n; ++k)
            head = (head << 16) | p[k];
        tail = head;
    }
    const quint64 h = head * 0x9E3779B97F4A7C15ull ^ tail * 0xC2B2AE3D27D4EB4Full ^ quint64(n) * 0x165667B19E3779F9ull;
    static_assert(kNameCacheSize == 256, "the slot is the top byte of the mix");
    return size_t(h >> 56);
}

} // namespace

namespace {

// fNameCache holds the names in its first kNameCacheSize slots (valid XML
// names only) and short values in the next ones. A reader takes its
// thread's cache for its lifetime and gives it back without the values at
// its end: the next document of the thread (a reply like the last one) finds
// its names copied and checked already. A reader nested in another one on
// the same thread finds no spare cache and makes its own.
std::vector<QString>& spareNameCache()
{
    static thread_local std::vector<QString> spare;
    return spare;
}

} // namespace

TkwvXmlToDomParser::TkwvXmlToDomParser()
    : fNameCache(std::move(spareNameCache()))
{
    if (fNameCache.size() != 2 * kNameCacheSize) {
        fNameCache.clear();
        fNameCache.resize(2 * kNameCacheSize);
    }
}

TkwvXmlToDomParser::~TkwvXmlToDomParser()
{
    setInParseError();
    TkwvXmlToDomParser::parseCleanup();
    if (fDoc)
        fDoc->fFilling = false;
    // What a document said stays with that document.
    for (size_t w = 0; w < std::size(fValueSlotsUsed); ++w) {
        for (quint64 bits = fValueSlotsUsed[w]; bits; bits &= bits - 1)
            fNameCache[kNameCacheSize + 64 * w + size_t(std::countr_zero(bits))] = QString();
    }
    std::vector<QString>& spare = spareNameCache();
    if (spare.empty())
        spare = std::move(fNameCache);
}

// Element and attribute names repeat all over a document: one shared string
// per name saves an allocation per node and the memory of the copies.
const QString& TkwvXmlToDomParser::intern(QStringView name)
{
    const size_t k = slotOf(name);
    QString& slot = fNameCache[kNameCacheSize + k];
    if (!sameUnits(slot, name)) {
        slot = name.toString();
        fValueSlotsUsed[k / 64] |= quint64(1) << (k % 64);
    }
    return slot;
}

const QString* TkwvXmlToDomParser::internName(QStringView name)
{
    // A name is looked for in its slot and in the slot's neighbour: two names
    // of one document that fall into the same slot would otherwise push each
    // other out, and each of their occurrences would be copied and checked
    // again.
    const size_t k = slotOf(name);
    QString& slot = fNameCache[k];
    if (sameUnits(slot, name) && !slot.isEmpty())
        return &slot;
    QString& neighbour = fNameCache[k ^ 1];
    if (sameUnits(neighbour, name) && !neighbour.isEmpty())
        return &neighbour;
    if (!TkwvDOMtools::IsXmlName(name))
        return nullptr;
    // The slot's name moves aside (both hold checked names only).
    neighbour = std::move(slot);
    slot = name.toString();
    return &slot;
}

QString TkwvXmlToDomParser::unescapeShared(QStringView text, qsizetype maxShared)
{
    if (text.size() <= maxShared) {
        bool plain = true;
        for (QChar c : text) {
            if (c == u'&' || !TkwvDOMtools::IsXmlChar(c)) {
                plain = false;
                break;
            }
        }
        if (plain)
            return intern(text);
    }
    return TkwvDOMtools::XmlUnescape(text);
}

void TkwvXmlToDomParser::pushElement(std::shared_ptr<TkwvDOMElement> element)
{
    TStackLevel level;
    level.fNode = std::move(element);
    onStackPush(level);
    fStack.push_back(std::move(level));
}

void TkwvXmlToDomParser::parseCleanup()
{
    fStack.clear();
    fNsBindings.clear();
    fXmlHeader.reset();
    fXmlNsToSolve.clear();
}

void TkwvXmlToDomParser::onStackPush(TStackLevel&)
{
}

void TkwvXmlToDomParser::onStackPop(TStackLevel&)
{
}

void TkwvXmlToDomParser::onXmlHeaderEnd(TkwvDOMxmlDclType*)
{
}

const QString& TkwvXmlToDomParser::lookupNamespace(QStringView prefix) const
{
    for (auto it = fNsBindings.rbegin(); it != fNsBindings.rend(); ++it)
        if (samePrefix(it->prefix, prefix))
            return it->uri;
    return noNamespace();
}

void TkwvXmlToDomParser::parseStart(const std::shared_ptr<TkwvDOMNodeBase>& aRoot)
{
    if (fDoc)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseStart: already called"));
    parseReset();
    try {
        TkwvDOMDocument* doc = aRoot ? aRoot->ownerDocumentObj() : nullptr;
        if (!doc)
            throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseStart: no document owner"));
        if (!aRoot->asDocument())
            throw EIntfCastError();
        fDoc = std::static_pointer_cast<TkwvDOMDocument>(aRoot);
        fManageNamespaces = fDoc->ManageNamespaces();
        // The text replaces the declaration and the document element.
        fDoc->set_xmlDeclNode(nullptr);
        fDoc->set_documentElement(nullptr);
        fDoc->fFilling = true;
    } catch (...) {
        parseCleanup();
        fDoc.reset();
        throw;
    }
}

void TkwvXmlToDomParser::parseEnd(const std::shared_ptr<TkwvDOMNodeBase>&)
{
    if (!fDoc)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseEnd: parseStart: not called"));
    struct Cleanup {
        TkwvXmlToDomParser& r;
        ~Cleanup()
        {
            r.parseCleanup();
            r.fDoc->fFilling = false;
            r.fDoc.reset();
        }
    } cleanup { *this };
    if (InParseError())
        return;
    // A text that ends inside markup, or with elements still open, is a
    // failed read: taking the part that was read would silently lose the
    // rest of the document.
    try {
        parseFlushText();
        parseCheckEnd();
        if (!fStack.empty())
            throw DOMException(QStringLiteral("Some XML sections are not closed !"));
    } catch (const std::exception& e) {
        setInParseError();
        onParseError(e);
        throw;
    }
}

void TkwvXmlToDomParser::writeFromString(const std::shared_ptr<TkwvDOMNodeBase>& aRoot, const QString& text)
{
    parseStart(aRoot);
    try {
        parseText(text);
    } catch (...) {
        parseEnd(aRoot);
        throw;
    }
    parseEnd(aRoot);
}

bool TkwvXmlToDomParser::writeFromString(const std::shared_ptr<TkwvDOMNodeBase>& aRoot, const QString& text,
                                         TkwvParseErrorInfo& errorInfo)
{
    clearErrorInfo(errorInfo);
    try {
        writeFromString(aRoot, text);
        return true;
    } catch (const std::exception& e) {
        fillErrorInfo(errorInfo, e);
        return false;
    }
}

void TkwvXmlToDomParser::writeFromStream(const std::shared_ptr<TkwvDOMNodeBase>& aRoot, QIODevice* stream)
{
    TkwvDOMDocument* doc = aRoot ? aRoot->ownerDocumentObj() : nullptr;
    // An unknown encoding fails before anything is read.
    TkwvStreamReader reader(stream, doc ? doc->ParserEncoding() : QStringLiteral("UTF-8"));
    // The nodes of a document take about eight times the bytes of its text:
    // a lab reply of a few KB then fits one slab of the document's pool,
    // where slabs growing from the smallest would leave most of the last one
    // empty.
    if (TkwvDOMNodePool* pool = DOMNodePoolOf(doc); pool && !stream->isSequential()) {
        const qint64 left = stream->size() - stream->pos();
        if (left > 0)
            pool->ExpectBytes(size_t(std::min<qint64>(left, qint64(1) << 24)) * 8);
    }
    parseStart(aRoot);
    // The text buffer of the thread's last read serves again (see the
    // reader's byte buffer).
    static thread_local QString spareChunk;
    constexpr qsizetype kKeptUnits = 128 * 1024;
    try {
        QString chunk = std::move(spareChunk);
        bool any = false;
        bool endsWithLF = false;
        while (reader.ReadChunk(chunk)) {
            if (!chunk.isEmpty()) {
                parseText(chunk);
                any = true;
                endsWithLF = chunk.back() == u'\n';
            }
            if (reader.HasError()) {
                setErrorPosAfterLastChar();
                throw EEncodingError(reader.ErrorMessage());
            }
        }
        // Read line by line, the last line gets its line feed too.
        if (any && !endsWithLF)
            parseText(u"\n");
        if (chunk.capacity() <= kKeptUnits) {
            chunk.resize(0);
            spareChunk = std::move(chunk);
        }
    } catch (...) {
        setInParseError();
        parseEnd(aRoot);
        throw;
    }
    parseEnd(aRoot);
}

bool TkwvXmlToDomParser::writeFromStream(const std::shared_ptr<TkwvDOMNodeBase>& aRoot, QIODevice* stream,
                                         TkwvParseErrorInfo& errorInfo)
{
    clearErrorInfo(errorInfo);
    try {
        writeFromStream(aRoot, stream);
        return true;
    } catch (const std::exception& e) {
        fillErrorInfo(errorInfo, e);
        return false;
    }
}

void TkwvXmlToDomParser::stackPush(const std::shared_ptr<TkwvDOMNodeBase>& node)
{
    TkwvDOMElement* e = node ? node->asElement() : nullptr;
    if (!e)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.stackPush: invalid node"));
    TStackLevel level;
    level.fNode = std::static_pointer_cast<TkwvDOMElement>(node);
    onStackPush(level);
    fStack.push_back(std::move(level));
}

void TkwvXmlToDomParser::stackPop(const TkwvDOMNodeBase* node, QStringView name)
{
    if (fStack.empty())
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.stackPop: no open element"));
    TStackLevel& top = fStack.back();
    if (node) {
        if (!const_cast<TkwvDOMNodeBase*>(node)->asElement())
            throw DOMException(QStringLiteral("TkwvXmlToDomParser.stackPop: invalid node"));
        if (node != top.fNode.get())
            throw DOMException(QStringLiteral("TkwvXmlToDomParser.stackPop: invalid node (2)"));
    }
    if (!name.isNull() && !sameUnits(top.fNode->NodeNameRef(), name))
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.stackPop: unexpected section closed"));
    onStackPop(top);
    const qsizetype level = qsizetype(fStack.size());
    while (!fNsBindings.empty() && fNsBindings.back().level >= level)
        fNsBindings.pop_back();
    fStack.pop_back();
}

void TkwvXmlToDomParser::onTagStart(QStringView rawName, const TkwvParseLocation&)
{
    QStringView name = trimView(rawName);
    if (name.startsWith(u'?')) {
        // "<?xml?>": the closing question mark sticks to the name.
        if (name.size() > 1 && name.endsWith(u'?'))
            name.chop(1);
        // One declaration, before the document element: a later one would
        // replace the first.
        if (!fStack.empty() || fDoc->get_xmlDeclNode() || fDoc->documentElement())
            throw DOMException(QStringLiteral("Unexpected Xml declaration node"));
        // What the writer cannot write back is refused here.
        if (!TkwvDOMtools::IsXmlName(name.mid(1)))
            throw DOMException(
                QStringLiteral("TkwvXmlToDomParser.onTagStart: invalid declaration name \"%1\"").arg(name));
        auto decl = std::allocate_shared<TkwvDOMxmlDclType>(TkwvPoolAllocator<TkwvDOMxmlDclType>(fDoc->NodePool()), fDoc.get(), QString(), name.toString());
        fDoc->set_xmlDeclNode(decl);
        fXmlHeader = decl;
        stackPush(decl);
        return;
    }
    if (qsizetype(fStack.size()) >= kMaxDepth)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onTagStart: elements nested deeper than %1 levels")
                               .arg(kMaxDepth));
    const QString* interned = internName(name);
    if (!interned)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onTagStart: invalid element name \"%1\"").arg(name));
    // The cache's own string: nothing below interns another name.
    const QString& qname = *interned;
    std::shared_ptr<TkwvDOMElement> element;
    fXmlNsToSolve.clear();
    const qsizetype colon = fManageNamespaces ? parserPrefixColon(name) : -1;
    if (colon > 0) {
        const QStringView prefix = name.left(colon);
        const QString& ns = lookupNamespace(prefix);
        if (!ns.isEmpty())
            element = fDoc->createElementNS(ns, qname);
        else
            fXmlNsToSolve = prefix.toString();
    }
    if (!element)
        element = fDoc->createElement(qname);
    if (fStack.empty()) {
        if (fDoc->documentElement())
            throw DOMException(QStringLiteral("Invalid XML file"));
        fDoc->set_documentElement(element);
    } else {
        fStack.back().fNode->appendReadChild(std::shared_ptr<TkwvDOMNodeBase>(element));
    }
    pushElement(std::move(element));
}

void TkwvXmlToDomParser::onAttribute(QStringView rawName, const TkwvParseLocation&, bool valueSpecified,
                                     QStringView value, const TkwvParseLocation&)
{
    if (fStack.empty())
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onAttribute: no open element"));
    TkwvDOMElement* top = fStack.back().fNode.get();
    if (top->AttributeMap().length() >= kMaxAttributes)
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onAttribute: more than %1 attributes on one element")
                               .arg(kMaxAttributes));
    const QStringView trimmed = trimView(rawName);
    const QString* interned = internName(trimmed);
    if (!interned)
        throw DOMException(
            QStringLiteral("TkwvXmlToDomParser.onAttribute: invalid attribute name \"%1\"").arg(trimmed));
    QString v = valueSpecified ? unescapeShared(value, 32) : QStringLiteral("");
    // Values have slots of their own: the name's copy is still there.
    const QString& name = *interned;
    if (fManageNamespaces && name.size() > 6 && samePrefix(QStringView(name).left(6), u"xmlns:"))
        fNsBindings.push_back({ name.mid(6), v, qsizetype(fStack.size()) });
    top->setReadAttribute(name, std::move(v));
}

void TkwvXmlToDomParser::onTagEnd(bool closed)
{
    if (fXmlHeader) {
        auto header = std::move(fXmlHeader);
        fXmlHeader.reset();
        stackPop(header.get());
        onXmlHeaderEnd(header.get());
        return;
    }
    if (fStack.empty())
        return;
    TkwvDOMElement* top = fStack.back().fNode.get();
    if (!fXmlNsToSolve.isEmpty()) {
        const QString& ns = lookupNamespace(fXmlNsToSolve);
        if (!ns.isEmpty())
            top->change_namespaceURI(ns);
        fXmlNsToSolve.clear();
    }
    if (fManageNamespaces && !fNsBindings.empty()) {
        for (const auto& node : top->AttributeMap().Nodes()) {
            auto* attr = static_cast<TkwvDOMAttr*>(node.get());
            const QStringView name(attr->NodeNameRef());
            const qsizetype colon = parserPrefixColon(name);
            if (colon <= 0)
                continue;
            const QStringView prefix = name.left(colon);
            if (prefix == u"xmlns")
                continue;
            const QString& ns = lookupNamespace(prefix);
            if (!ns.isEmpty())
                attr->change_namespaceURI(ns);
        }
    }
    if (closed)
        stackPop(nullptr);
}

void TkwvXmlToDomParser::onTagStop(QStringView name, const TkwvParseLocation&)
{
    stackPop(nullptr, trimView(name));
}

void TkwvXmlToDomParser::onText(QStringView text, const TkwvParseLocation&)
{
    if (isBlank(text))
        return;
    if (fStack.empty())
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onText: text outside the document element"));
    fStack.back().fNode->appendReadChild(fDoc->createTextNode(unescapeShared(text, 16)));
}

void TkwvXmlToDomParser::onCData(QStringView text, const TkwvParseLocation&)
{
    if (fStack.empty())
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.onCData: CDATA section outside the document element"));
    fStack.back().fNode->appendReadChild(fDoc->createCDATASection(text.toString()));
}

void TkwvXmlToDomParser::onComment(QStringView, const TkwvParseLocation&)
{
}
