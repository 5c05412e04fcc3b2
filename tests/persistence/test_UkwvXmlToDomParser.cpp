/*
 * Checks the reader that turns XML text or bytes into a DOM document, and the stream reader
 * beneath it. Many tests make a document with parserNewDoc, load it through loadxml or
 * parserLoadBytes, then compare either the tree or the reason, line and column the document holds
 * after a failure. A string reaches the parser with its line ends as they are, while bytes are
 * decoded first and their line ends turned into LF, so the two ways are tested apart. Some tests
 * drive the reader class directly, because there a failure is raised as an exception instead of
 * being answered as false.
 */
#include "UXmlParser.h"
#include "UkwvTextStreams.h"

#include "TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Each call gives a document of its own, so no error or content is carried from one case to the
// next. Tests that look only at names and values as written can pass false.
std::shared_ptr<TkwvDOMDocument> parserNewDoc(bool manageNamespaces = true)
{
    auto doc = GetDOM()->createDocument();
    doc->set_ManageNamespaces(manageNamespaces);
    return doc;
}

// Reads bytes as a stream into a new document; answers the outcome.
bool parserLoadBytes(const std::shared_ptr<TkwvDOMDocument>& doc, const QByteArray& bytes)
{
    // QBuffer takes a pointer to a non-const array and does not own it. The copy is declared
    // before the buffer, so it is destroyed after it.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return doc->loadFromStream(&buf);
}

// A stream that can only be read forwards (a socket, a pipe): the reader
// copies its bytes into its own buffer, where a buffer is read in place.
class SequentialBytes : public QIODevice {
public:
    // The device opens itself, so a test can hand it to a reader straight after construction. The
    // bytes are moved in before the body runs.
    explicit SequentialBytes(QByteArray bytes) : fBytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // The base class count is added because QIODevice may already have fetched bytes into its own
    // buffer; those are past fPos but not yet read by the caller.
    qint64 bytesAvailable() const override { return fBytes.size() - fPos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A few bytes at a time, so that reads end anywhere.
        const qint64 n = std::min<qint64>({ maxSize, fBytes.size() - fPos, 7 });
        // n is the smallest of the room offered, the bytes left and 7. With 10 bytes the first
        // call can give 7 and the second 3; after that n is 0, nothing is copied and 0 is
        // returned.
        std::memcpy(data, fBytes.constData() + fPos, size_t(n));
        fPos += n;
        return n;
    }
    // The base class declares this pure virtual, so it must exist even though the device is opened
    // for reading only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray fBytes;
    // Offset of the next byte to hand out. Only readData moves it, and by no more than the bytes
    // left, so it never passes the size of fBytes.
    qint64 fPos = 0;
};

// Looks at the first child only. An element without children gives an empty string, so the answer
// alone does not tell a missing text node from an empty one.
QString textOf(const std::shared_ptr<TkwvDOMNodeBase>& element)
{
    auto first = element->firstChild();
    return first ? first->nodeValue() : QString();
}

TEST(TkwvXmlToDomParser, BuildsTheTree)
{
    auto doc = parserNewDoc();
    // A failed load stops the test here and prints the reason, since the checks below follow
    // pointers into the tree.
    ASSERT_TRUE(doc->loadxml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<root a=\"1&amp;2\">\n"
                             "  <!-- dropped -->\n"
                             "  <child>x &lt;y&gt; </child>\n"
                             "  <data><![CDATA[&lt; stays]]></data>\n"
                             "  <empty/>\n"
                             "</root>"))
        << doc->reason().toStdString();
    auto decl = doc->get_xmlDeclNode();
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(doc->Encoding(), "UTF-8");
    auto root = doc->documentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->nodeName(), "root");
    // References are expanded in attribute values too, not only in text.
    EXPECT_EQ(root->getAttribute(u"a"), "1&2");
    ASSERT_EQ(root->childNodes()->length(), 3); // blank text and the comment are dropped
    // Only wholly blank text is dropped: the blank after the last reference belongs to text with
    // other characters and stays.
    EXPECT_EQ(textOf(root->childNodes()->item(0)), "x <y> ");
    // Item 1 is the data element. Inside CDATA the four characters of the reference are kept as
    // written, and the node type tells it from ordinary text.
    auto cdata = root->childNodes()->item(1)->firstChild();
    EXPECT_EQ(cdata->nodeType(), CDATA_SECTION_NODE);
    EXPECT_EQ(cdata->nodeValue(), "&lt; stays");
    // An empty element gets no child at all, not an empty text node.
    EXPECT_FALSE(root->childNodes()->item(2)->hasChildNodes());
    EXPECT_EQ(doc->errorCode(), 0);
}

TEST(TkwvXmlToDomParser, Failures)
{
    // Positions are part of what is tested. A bad tag name is reported at the unit just before it:
    // in <a><b></a></b> the refused end tag's slash is column 8. Text is likewise placed before
    // its first character, hence column 0 at the start of a line. Markup left open is reported at
    // the last unit read: <a><b has five units, so column 5.
    struct Case {
        const char* name;
        // Must match the document's reason word for word; when it is empty the load is expected to
        // succeed.
        QString text;
        QString reason;
        int line;
        int linePos;
    };
    // The rows mix errors of the tokenizer, such as a missing >, with those raised while the tree
    // is built, such as a wrong end tag. Both must arrive through the same fields of the document.
    const Case cases[] = {
        { "second top-level element", "<a/>\n<b/>", "Invalid XML file", 2, 1 },
        { "processing instruction inside the document element", "<a>\n <?pi x?></a>", "Unexpected Xml declaration node", 2, 2 },
        { "end tag of another element", "<a><b></a></b>", "TkwvXmlToDomParser.stackPop: unexpected section closed", 1, 8 },
        { "end tag names compare with case", "<a></A>", "TkwvXmlToDomParser.stackPop: unexpected section closed", 1, 5 },
        { "unclosed document element", "<a>\n<b></b>", "Some XML sections are not closed !", 2, 7 },
        { "unclosed after text", "<a>text", "Some XML sections are not closed !", 1, 7 },
        { "unfinished tag", "<a><b", "Missing '>' or quoted string not closed !", 1, 5 },
        { "unterminated attribute value", "<a b=\"x/>", "Missing '>' or quoted string not closed !", 1, 9 },
        { "unterminated comment", "<a/><!-- x", "Missing '>' or quoted string not closed !", 1, 10 },
        { "unterminated cdata", "<a><![CDATA[x</a>", "Missing '>' or quoted string not closed !", 1, 17 },
        { "text before the document element", "x<a/>", "TkwvXmlToDomParser.onText: text outside the document element", 1, 0 },
        { "text after the document element", "<a/>\njunk", "TkwvXmlToDomParser.onText: text outside the document element", 2, 0 },
        { "end tag without element", "</a>", "TkwvXmlToDomParser.stackPop: no open element", 1, 2 },
        { "cdata outside", "<![CDATA[x]]><a/>", "TkwvXmlToDomParser.onCData: CDATA section outside the document element", 1, 1 },
        { "bad reference in text", "<a>&bad ref;</a>", "XmlUnescape: string contains an invalid reference &bad ref;.", 1, 3 },
        { "element name that is no XML name", "<a>\n <1b/></a>", "TkwvXmlToDomParser.onTagStart: invalid element name \"1b\"", 2, 2 },
        { "attribute name that is no XML name", "<a\n 1x=\"2\"/>", "TkwvXmlToDomParser.onAttribute: invalid attribute name \"1x\"", 2, 5 },
        { "processing instruction target that is no name", "<?1x?>\n<a/>", "TkwvXmlToDomParser.onTagStart: invalid declaration name \"?1x\"", 1, 1 },
        { "processing instruction holding code", "<?php echo 1; ?>\n<a/>", "TkwvXmlToDomParser.onAttribute: invalid attribute name \"1;\"", 1, 14 },
        { "declaration after the document element", "<a/>\n<?xml version=\"1.0\"?>", "Unexpected Xml declaration node", 2, 1 },
        { "second declaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.1\"?><a/>", "Unexpected Xml declaration node", 2, 1 },
        { "empty text", "", "", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parserNewDoc();
        const bool ok = doc->loadxml(c.text);
        // For a row without a reason only the success is checked; its line and column are not
        // compared.
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(ok);
            continue;
        }
        EXPECT_FALSE(ok);
        // The code is 1 for each failing row, whatever the cause, so the reason text is what tells
        // them apart.
        EXPECT_EQ(doc->errorCode(), 1);
        EXPECT_EQ(doc->reason(), c.reason);
        EXPECT_EQ(doc->line(), c.line);
        EXPECT_EQ(doc->linepos(), c.linePos);
    }
}

TEST(TkwvXmlToDomParser, ManyDistinctNamesAndValues)
{
    // Names and short values share a small cache; a slot reused by a value
    // must never change the name being set.
    QString text = "<root>";
    // Both markers and all others in the pattern get the same number: for 7 the element is <e
    // n7="v7" m7="w7">t7</e>. That makes 800 attribute names and 800 attribute values, no two
    // alike, so a mixed-up copy shows as a wrong string.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("<e n%1=\"v%1\" m%1=\"w%1\">t%1</e>").arg(i);
    text += "</root>";
    auto doc = parserNewDoc(false);
    ASSERT_TRUE(doc->loadxml(text));
    int i = 0;
    for (const auto& node : doc->documentElement()->childNodes()->Nodes()) {
        // The root holds nothing but elements here, so a null pointer would mean a stray node; the
        // test stops before using it.
        auto* e = node->asElement();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getAttribute(QStringLiteral("n%1").arg(i)), QStringLiteral("v%1").arg(i));
        EXPECT_EQ(e->getAttribute(QStringLiteral("m%1").arg(i)), QStringLiteral("w%1").arg(i));
        EXPECT_EQ(e->firstChild()->nodeValue(), QStringLiteral("t%1").arg(i));
        ++i;
    }
    // Without this count the loop would also pass if children were missing from the end of the
    // list.
    EXPECT_EQ(i, 400);
}

TEST(TkwvXmlToDomParser, RaisingVariantAndReuse)
{
    // One reader and one document serve all the steps, so each step also shows that the one before
    // left both usable.
    auto doc = parserNewDoc();
    TkwvXmlToDomParser reader;
    EXPECT_THROW(reader.writeFromString(doc, "<a><b></a>"), DOMException);
    // The reader is idle again after a failure and may be used again.
    EXPECT_NO_THROW(reader.writeFromString(doc, "<c/>"));
    EXPECT_EQ(doc->documentElement()->nodeName(), "c");
    // Nothing has been started since the last complete read, so there is nothing to end.
    EXPECT_THROW(reader.parseEnd(doc), DOMException);
    reader.parseStart(doc);
    // The refused second start must not disturb the parse already begun: the text that follows
    // still goes to the same document.
    EXPECT_THROW(reader.parseStart(doc), DOMException);
    reader.parseText(u"<d/>");
    reader.parseEnd(doc);
    // The new root stands where c was, so a read replaces the former content instead of adding to
    // it.
    EXPECT_EQ(doc->documentElement()->nodeName(), "d");
    // Not a document.
    EXPECT_THROW(reader.writeFromString(doc->createElement("x"), "<a/>"), EIntfCastError);
    // A missing document and a node of the wrong kind raise different exception types, which
    // callers can tell apart.
    EXPECT_THROW(reader.writeFromString(nullptr, "<a/>"), DOMException);
}

TEST(TkwvXmlToDomParser, HostileShapes)
{
    struct Case {
        const char* name;
        QString text;
        const char* reason;
    };
    // None of these tags is closed, but the nesting limit is reached long before the end of the
    // text, so its message is the one expected and not that of unclosed sections.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<e>";
    // The names a0 to a4999 all differ, so the element would need 5000 attributes, above the limit
    // of 4096.
    QString manyAttrs = "<a";
    for (int i = 0; i < 5000; ++i)
        manyAttrs += QStringLiteral(" a%1=\"v\"").arg(i);
    manyAttrs += "/>";
    // Writes one name 20000 times. This must load although 20000 is above 4096: a repeated name
    // replaces the value of the attribute already there and adds none.
    QString sameAttr = "<a";
    for (int i = 0; i < 20000; ++i)
        sameAttr += " x=\"1\"";
    sameAttr += "/>";
    // Nests 255 elements and closes each of them, so this text stays inside the nesting limit and
    // must load.
    QString deepOk;
    for (int i = 0; i < 255; ++i)
        deepOk += "<e>";
    for (int i = 0; i < 255; ++i)
        deepOk += "</e>";
    const Case cases[] = {
        { "deep nesting", deep, "TkwvXmlToDomParser.onTagStart: elements nested deeper than 256 levels" },
        { "huge attribute count", manyAttrs, "TkwvXmlToDomParser.onAttribute: more than 4096 attributes on one element" },
        { "one attribute repeated", sameAttr, "" },
        { "deepest allowed nesting", deepOk, "" },
        { "unterminated everything", "<a b=\"" + QString(100000, u'x'), "Missing '>' or quoted string not closed !" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parserNewDoc();
        const bool ok = doc->loadxml(c.text);
        // An empty reason stands for success, and the next line then also checks that a good load
        // leaves the document's reason empty.
        EXPECT_EQ(ok, *c.reason == 0);
        EXPECT_EQ(doc->reason(), QString::fromLatin1(c.reason));
    }
}

TEST(TkwvXmlToDomParser, LineEnds)
{
    const QByteArray text = "<a>x\r\ny\rz\n</a>";
    auto fromStream = parserNewDoc();
    // From a stream, CR LF and a lone CR both arrive as one LF.
    ASSERT_TRUE(parserLoadBytes(fromStream, text));
    EXPECT_EQ(textOf(fromStream->documentElement()), "x\ny\nz\n");
    auto fromString = parserNewDoc();
    ASSERT_TRUE(fromString->loadxml(QString::fromLatin1(text)));
    // The same characters given as a string keep their CRs: line ends are changed while bytes are
    // decoded, not by the parser.
    EXPECT_EQ(textOf(fromString->documentElement()), "x\r\ny\rz\n");
    // A CR LF split across the reader's buffer still becomes one LF.
    QByteArray big = "<a>" + QByteArray(65535 - 3, 'x') + "\r\ny</a>";
    // The 3 bytes of <a> and 65532 times x make 65535 bytes, so the CR is byte 65536, the last of
    // a 64 KiB block, and its LF is the first byte of the next.
    auto split = parserNewDoc();
    ASSERT_TRUE(parserLoadBytes(split, big));
    // This ending fails both for a CR that was kept and for a line end counted twice.
    EXPECT_TRUE(textOf(split->documentElement()).endsWith("x\ny"));
}

TEST(TkwvXmlToDomParser, Encodings)
{
    struct Case {
        const char* file;
        // What the document is told to assume, not what the file holds: the UTF-16 files are read
        // with UTF-8 set here, and their byte order mark decides.
        const char* parserEncoding;
        QString text;
    };
    // Written as escaped UTF-8 bytes, so the expected text does not depend on the encoding in
    // which this source is compiled.
    const QString ete = QString::fromUtf8("\xc3\xa9t\xc3\xa9");
    // The added character takes four bytes in UTF-8 and two units in UTF-16, so the UTF-16 files
    // must also bring a surrogate pair through whole.
    const QString withEmoji = ete + QString::fromUtf8(" \xf0\x9f\x98\x80");
    const Case cases[] = {
        { "utf8_bom_declares_latin1.xml", "UTF-8", ete },
        { "utf8_bom_declares_latin1.xml", "ISO-8859-1", ete }, // the byte order mark wins
        { "latin1_no_bom.xml", "ISO-8859-1", ete },
        { "utf16le_bom.xml", "UTF-8", withEmoji },
        { "utf16be_bom.xml", "UTF-8", withEmoji },
    };
    for (const auto& c : cases) {
        // The encoding is part of the trace because one file appears with two different settings.
        SCOPED_TRACE(std::string(c.file) + " as " + c.parserEncoding);
        auto doc = parserNewDoc();
        doc->set_ParserEncoding(QString::fromLatin1(c.parserEncoding));
        ASSERT_TRUE(parserLoadBytes(doc, testsupport::readAll(testsupport::dataPath(c.file)))) << doc->reason().toStdString();
        EXPECT_EQ(textOf(doc->documentElement()), c.text);
    }
}

TEST(TkwvXmlToDomParser, InvalidBytes)
{
    struct Case {
        const char* file;
        const char* reason;
        int line;
        int linePos;
    };
    const Case cases[] = {
        { "invalid_utf8_line2.xml", "TkwvStreamReader: invalid UTF-8 data", 2, 7 },
        { "truncated_utf8.xml", "TkwvStreamReader: UTF-8 data cut inside a character", 1, 5 },
        { "utf16le_lone_surrogate.xml", "TkwvStreamReader: invalid UTF-16 data (lone high surrogate)", 1, 4 },
        { "utf16le_odd_length.xml", "TkwvStreamReader: UTF-16 data cut inside a character", 1, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = parserNewDoc();
        EXPECT_FALSE(parserLoadBytes(doc, testsupport::readAll(testsupport::dataPath(c.file))));
        // The reason must name the decoding fault itself, not a later complaint about elements
        // left open where the text broke off.
        EXPECT_EQ(doc->reason(), c.reason);
        // The class name in the error tells bad bytes from bad markup, which is reported as
        // DOMException.
        EXPECT_EQ(doc->ParseError().errorCodeStr, "EEncodingError");
        EXPECT_EQ(doc->line(), c.line);
        EXPECT_EQ(doc->linepos(), c.linePos);
    }
    // An unknown encoding fails before anything is read: the document keeps
    // what it held.
    auto doc = parserNewDoc();
    ASSERT_TRUE(doc->loadxml("<keep/>"));
    doc->set_ParserEncoding("no-such-encoding");
    // The bytes are a valid document, so only the encoding name can make this load fail.
    EXPECT_FALSE(parserLoadBytes(doc, "<a/>"));
    EXPECT_EQ(doc->ParseError().errorCodeStr, "EEncodingError");
    EXPECT_EQ(doc->documentElement()->nodeName(), "keep");
}

TEST(TkwvXmlToDomParser, Namespaces)
{
    auto doc = parserNewDoc(true);
    ASSERT_TRUE(doc->loadxml("<s:Env xmlns:s=\"urn:s\"><s:Body><p:x xmlns:p=\"urn:p\" p:at=\"1\" q:at=\"2\"/>"
                             "<u:y/></s:Body></s:Env>"));
    auto env = doc->documentElement();
    EXPECT_EQ(env->namespaceURI(), "urn:s");
    // The text's own declarations are kept and nothing is added.
    EXPECT_EQ(env->attributes()->length(), 1);
    auto body = env->firstChild();
    EXPECT_EQ(body->namespaceURI(), "urn:s");
    // The cast is not checked at run time; it holds because the first child of s:Body in this text
    // is an element.
    auto x = std::static_pointer_cast<TkwvDOMElement>(body->firstChild());
    EXPECT_EQ(x->namespaceURI(), "urn:p");
    // The prefix is declared on the same tag that uses it, so declarations of an element count for
    // its own name and attributes.
    EXPECT_EQ(x->getAttributeNS(u"urn:p", u"at"), "1");
    EXPECT_EQ(x->getAttribute(u"q:at"), "2"); // undeclared prefix: no namespace
    EXPECT_EQ(body->lastChild()->namespaceURI(), ""); // undeclared prefix
    // The prefix is declared neither on this element nor on its parent, so the lookup has to climb
    // two levels to s:Env.
    EXPECT_EQ(x->lookupNamespaceURI("s"), "urn:s");

    // With namespaces switched off the same root has no namespace, although its prefix is
    // declared.
    auto plain = parserNewDoc(false);
    ASSERT_TRUE(plain->loadxml("<s:Env xmlns:s=\"urn:s\"/>"));
    EXPECT_EQ(plain->documentElement()->namespaceURI(), "");
}

// Documents read one after the other on one thread share the reader's name
// copies; a reader running while another one lives on the same thread has
// its own. Each document keeps its own names and values.
TEST(TkwvXmlToDomParser, DocumentsReadInTurnKeepTheirOwnNamesAndValues)
{
    // The three texts use the same few names, but the second has x and y in the other order and
    // other values, so a name or value taken from an earlier read would be noticed.
    auto first = parserNewDoc();
    ASSERT_TRUE(first->loadxml("<r a=\"1\"><x>v</x><y b=\"true\"/></r>"));
    auto second = parserNewDoc();
    {
        // A reader alive while the next documents are read.
        TkwvXmlToDomParser outer;
        // The outer reader reads nothing; it only has to be alive during this load. The closing
        // brace ends it before the third document is read.
        ASSERT_TRUE(second->loadxml("<r a=\"2\"><y b=\"x\">v</y><x/></r>"));
    }
    auto third = parserNewDoc();
    ASSERT_TRUE(parserLoadBytes(third, "<r a=\"1\"><x>w</x><y b=\"true\"/></r>"));
    // A name met before, now invalid in the same place, is still refused.
    auto bad = parserNewDoc();
    // Here 1x stands where the first and third documents have x, so an accepted name in that place
    // must not let a bad one through.
    EXPECT_FALSE(bad->loadxml("<r><1x/></r>"));

    // All documents are compared only after the last read, so a later read that changed strings of
    // an earlier document would show.
    const struct {
        std::shared_ptr<TkwvDOMDocument> doc;
        const char* a;
        const char* firstChild;
        const char* firstText;
        const char* b;
    } expected[] = {
        { first, "1", "x", "v", "true" },
        { second, "2", "y", "v", "x" },
        { third, "1", "x", "w", "true" },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.a);
        auto root = e.doc->documentElement();
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getAttribute(u"a"), QString::fromLatin1(e.a));
        auto child = std::static_pointer_cast<TkwvDOMElement>(root->firstChild());
        EXPECT_EQ(child->nodeName(), QString::fromLatin1(e.firstChild));
        EXPECT_EQ(textOf(child), QString::fromLatin1(e.firstText));
        // y is the first child in the second document and the last child in the other two.
        auto y = std::static_pointer_cast<TkwvDOMElement>(
            child->nodeName() == u"y" ? child : root->lastChild());
        EXPECT_EQ(y->getAttribute(u"b"), QString::fromLatin1(e.b));
    }
}

// The reader attaches what it builds without the checks of appendChild and
// setAttribute: the links must come out as those would have made them.
TEST(TkwvXmlToDomParser, ReadNodesAreLinkedLikeAppendedOnes)
{
    auto doc = parserNewDoc();
    ASSERT_TRUE(doc->loadxml("<r a=\"1\" b=\"2\" A=\"3\"><x p=\"q\">t</x>mid<![CDATA[c]]><y/>tail</r>"));
    auto root = doc->documentElement();
    ASSERT_TRUE(root);
    // The root element hangs below the document itself, so its parent is not null.
    EXPECT_EQ(root->parentNode(), doc);

    // Children in text order, each linked to its parent and its neighbours.
    const struct {
        DOMNodeType type;
        // For an element this is its name, for the other kinds the node's value.
        const char* value;
    } expected[] = {
        { ELEMENT_NODE, "x" }, { TEXT_NODE, "mid" }, { CDATA_SECTION_NODE, "c" }, { ELEMENT_NODE, "y" }, { TEXT_NODE, "tail" },
    };
    auto children = root->childNodes();
    // Stops the test on a wrong count, because the loop below uses the same index for the array of
    // expected nodes.
    ASSERT_EQ(children->length(), qint32(std::size(expected)));
    EXPECT_EQ(root->firstChild(), children->item(0));
    EXPECT_EQ(root->lastChild(), children->item(children->length() - 1));
    for (qint32 i = 0; i < children->length(); ++i) {
        SCOPED_TRACE(i);
        auto node = children->item(i);
        EXPECT_EQ(node->nodeType(), expected[i].type);
        EXPECT_EQ(node->nodeType() == ELEMENT_NODE ? node->nodeName() : node->nodeValue(),
                  QString::fromLatin1(expected[i].value));
        EXPECT_EQ(node->parentNode().get(), root.get());
        EXPECT_EQ(node->ownerDocument().get(), doc.get());
        // The first child has no previous and the last child no next sibling. The conditions also
        // keep item from being asked for an index outside the list.
        EXPECT_EQ(node->previousSibling().get(), i > 0 ? children->item(i - 1).get() : nullptr);
        EXPECT_EQ(node->nextSibling().get(), i + 1 < children->length() ? children->item(i + 1).get() : nullptr);
    }
    auto x = std::static_pointer_cast<TkwvDOMElement>(children->item(0));
    EXPECT_EQ(x->firstChild()->parentNode().get(), x.get());

    // Attributes belong to their element; a name given twice (without
    // regard to case) keeps its first place and takes the last value.
    auto attrs = root->attributes();
    // Three attributes are written, but a and A are one name here, so two remain: a, now with the
    // value 3, and b.
    ASSERT_EQ(attrs->length(), 2);
    EXPECT_EQ(attrs->item(0)->nodeName(), "a");
    EXPECT_EQ(root->getAttribute(u"a"), "3");
    for (qint32 i = 0; i < attrs->length(); ++i)
        EXPECT_EQ(std::static_pointer_cast<TkwvDOMAttr>(attrs->item(i))->ownerElement().get(), root.get());
    EXPECT_EQ(x->getAttributeNode(u"p")->ownerElement().get(), x.get());

    // Attached as appendChild attaches: refused elsewhere until taken out.
    auto y = children->item(3);
    // y still has a parent, so the append is refused, and the count below shows that the refusal
    // took nothing out of the root.
    EXPECT_THROW(x->appendChild(y), DOMException);
    EXPECT_EQ(root->childNodes()->length(), 5);
    EXPECT_EQ(root->removeChild(y), y);
    EXPECT_EQ(y->parentNode(), nullptr);
    x->appendChild(y);
    EXPECT_EQ(y->parentNode(), x);
    EXPECT_EQ(x->lastChild(), y);
    // The list was fetched before y was taken out and follows the change: the tail moves from
    // index 4 to 3, and the CDATA node now links straight to it.
    EXPECT_EQ(children->item(2)->nextSibling(), children->item(3));
    EXPECT_EQ(children->item(3)->nodeValue(), "tail");
}

TEST(TkwvXmlToDomParser, DerivedReaderFollowsTheStack)
{
    class Follower : public TkwvXmlToDomParser {
    public:
        QStringList log;

    protected:
        void onStackPush(TStackLevel& level) override
        {
            // The count does not yet include the level being pushed: a gets 0 and its child b gets
            // 1. The number is stored in the level so that onStackPop can show it is handed the
            // same one.
            level.fType = int(stackCount());
            log << "push " + level.fNode->nodeName();
        }
        void onStackPop(TStackLevel& level) override
        {
            // The name is logged before the node is taken out. The root is kept, because its
            // parent is the document and asElement gives null for that.
            log << QStringLiteral("pop %1 %2").arg(level.fNode->nodeName()).arg(level.fType);
            // A streaming loader drops what it has consumed.
            if (auto parent = level.fNode->parentNode(); parent && parent->asElement())
                parent->removeChild(level.fNode);
        }
        void onXmlHeaderEnd(TkwvDOMxmlDclType* node) override { log << "header " + node->getAttribute(u"version"); }
    } reader;
    auto doc = parserNewDoc(false);
    reader.writeFromString(doc, "<?xml version=\"1.0\"?><a><b/><c>t</c></a>");
    // The declaration passes over the stack like an element and is popped before onXmlHeaderEnd is
    // told of it. Text makes no level, so the t in c leaves no entry.
    EXPECT_EQ(reader.log.join(u','), "push ?xml,pop ?xml 0,header 1.0,push a,push b,pop b 1,push c,pop c 1,pop a 0");
    // b and c were each removed when they were popped, so nothing is left below the root.
    EXPECT_FALSE(doc->documentElement()->hasChildNodes());
}

} // namespace

TEST(StreamReader, LineEndsBecomeLineFeedsWhereverTheChunksEnd)
{
    // CR LF and a lone CR both read as one LF, also when the CR is the last
    // character of one chunk and its LF the first of the next.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        { "no line end", "abc", QStringLiteral("abc") },
        { "CR LF pairs", "a\r\nbb\r\nccc\r\n", QStringLiteral("a\nbb\nccc\n") },
        { "lone CR and CR CR LF", "a\rb\r\r\nc", QStringLiteral("a\nb\n\nc") },
        { "LF kept, CR at the very end", "a\nb\r", QStringLiteral("a\nb\n") },
        { "long runs between CR LF", QByteArray(40, 'x') + "\r\n" + QByteArray(40, 'y') + "\r\n\r\n",
          QString(40, QLatin1Char('x')) + QLatin1Char('\n') + QString(40, QLatin1Char('y')) + QStringLiteral("\n\n") },
    };
    for (const Case& c : cases) {
        // The small sizes put the chunk ends in different places. In the case with long runs the
        // last CR is byte 85 and its LF byte 86, so blocks of 17 bytes end exactly between them.
        for (qsizetype bufferSize : { 16, 17, 18, 65536 }) {
            for (bool inPlace : { true, false }) {
                SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(bufferSize)
                             + (inPlace ? ", read in place" : ", sequential stream"));
                QByteArray copy = c.bytes;
                QBuffer buf(&copy);
                buf.open(QIODevice::ReadOnly);
                SequentialBytes seq(c.bytes);
                // The cast gives both branches a common type, since a QBuffer pointer and a
                // SequentialBytes pointer do not convert to each other.
                TkwvStreamReader reader(inPlace ? static_cast<QIODevice*>(&buf) : &seq, QStringLiteral("UTF-8"), true,
                                        bufferSize);
                QString all;
                QString chunk;
                while (reader.ReadChunk(chunk))
                    all += chunk;
                // The loop stops as soon as ReadChunk answers false, so this shows that it stopped
                // at the end of the data and not at an error.
                EXPECT_FALSE(reader.HasError());
                EXPECT_EQ(all, c.expected);
            }
        }
    }
}

TEST(StreamReader, CharactersAndLineEndsAcrossPieces)
{
    // The reader decodes a few hundred bytes at a time: characters of two,
    // three and four bytes, and CR LF pairs, fall across the ends of the
    // pieces at every offset; the text read is the same from a buffer read
    // in place and from a stream read forwards, and a buffer is left at its
    // end, as a read would leave it.
    const QByteArray tail = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\nz";
    const QString tailText = QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\nz");
    // The tail starts 3 bytes after the lead, so the forty rounds move it from offset 1003 to
    // 1042. A piece ending at offset 1024, for example, would meet each of its 12 bytes in turn.
    for (int lead = 1000; lead < 1040; ++lead) {
        SCOPED_TRACE(lead);
        const QByteArray bytes = "<a>" + QByteArray(lead, 'x') + tail + "</a>";
        const QString expected = QString(lead, QLatin1Char('x')) + tailText;
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        auto inPlace = parserNewDoc();
        ASSERT_TRUE(inPlace->loadFromStream(&buf)) << inPlace->reason().toStdString();
        EXPECT_EQ(textOf(inPlace->documentElement()), expected);
        EXPECT_EQ(buf.pos(), bytes.size());
        SequentialBytes seq(bytes);
        auto forwards = parserNewDoc();
        ASSERT_TRUE(forwards->loadFromStream(&seq)) << forwards->reason().toStdString();
        EXPECT_EQ(textOf(forwards->documentElement()), expected);
    }
    // A character cut by the end of the text is still refused.
    auto cut = parserNewDoc();
    // The two bytes begin a character of three. The element is open as well, but the cut character
    // is what must be reported.
    EXPECT_FALSE(parserLoadBytes(cut, "<a>" + QByteArray(1022, 'x') + "\xe2\x82"));
    EXPECT_EQ(cut->reason(), "TkwvStreamReader: UTF-8 data cut inside a character");
}
