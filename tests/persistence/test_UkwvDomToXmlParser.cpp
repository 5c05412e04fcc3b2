/*
 * Checks the text and bytes that the DOM writer produces, and that the reader accepts them again.
 * Documents are built by hand or loaded from data files, written through xml(), save or a
 * TkwvDomToXmlParser, then compared with exact text or loaded into a second document. The writer
 * is also used directly, to test its options and the hook that runs before a node is written.
 */
#include "UXmlParser.h"

#include "TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The flag is set before anything is attached or loaded, so it covers the whole tree.
std::shared_ptr<TkwvDOMDocument> writerNewDoc(bool manageNamespaces = false)
{
    auto doc = GetDOM()->createDocument();
    doc->set_ManageNamespaces(manageNamespaces);
    return doc;
}

// The buffer is new and stands at position 0, which matters because the byte-order mark is written
// only at the start of a stream.
QByteArray save(const std::shared_ptr<TkwvDOMDocument>& doc)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    doc->saveToStream(&buf);
    return buf.data();
}

bool domLoad(const std::shared_ptr<TkwvDOMDocument>& doc, const QByteArray& bytes)
{
    // QBuffer works on a byte array that it does not own and takes a non-const pointer. The copy
    // is declared before the buffer and so outlives it.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return doc->loadFromStream(&buf);
}

TEST(TkwvDomToXmlParser, Layout)
{
    auto doc = writerNewDoc();
    auto root = doc->createElement("root");
    doc->set_documentElement(root);
    auto group = doc->createElement("group");
    root->appendChild(group);
    auto leaf = doc->createElement("leaf");
    leaf->setAttribute("v", "both \" and ' & <>");
    group->appendChild(leaf);
    auto mixed = doc->createElement("mixed");
    // Text followed by an element in the same parent is a case of its own: the writer puts a line
    // end after the text and indents the element, so white space is added to mixed content.
    mixed->appendChild(doc->createTextNode("before"));
    mixed->appendChild(doc->createElement("inner"));
    root->appendChild(mixed);
    auto lines = doc->createElement("lines");
    lines->appendChild(doc->createTextNode("a\nb"));
    root->appendChild(lines);
    // Indentation is two blanks per level, so leaf at depth 2 gets four, and lines end in CR LF,
    // the last one included. An element holding only text stays on one line, and the line feed
    // inside its data is not turned into CR LF.
    EXPECT_EQ(doc->xml(),
              "<?xml version=\"1.0\"?>\r\n"
              "<root>\r\n"
              "  <group>\r\n"
              "    <leaf v=\"both &quot; and &apos; &amp; &lt;&gt;\"/>\r\n"
              "  </group>\r\n"
              "  <mixed>before\r\n"
              "    <inner/>\r\n"
              "  </mixed>\r\n"
              "  <lines>a\nb</lines>\r\n"
              "</root>\r\n");
}

TEST(TkwvDomToXmlParser, StreamAndString)
{
    auto doc = writerNewDoc();
    doc->set_documentElement(doc->createElement("a"));
    const QByteArray bytes = save(doc);
    // A UTF-8 stream begins with the byte-order mark EF BB BF, while the string from xml() starts
    // directly with the declaration.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a/>\r\n"));
    EXPECT_TRUE(doc->xml().startsWith("<?xml"));

    doc->set_ParserEncoding("UTF-16");
    const QByteArray utf16 = save(doc);
    // The length 8 is needed because the literal contains zero bytes; without it the comparison
    // would stop after "<". The bytes are the little-endian mark FF FE and then "<?x" with two
    // bytes each.
    EXPECT_TRUE(utf16.startsWith(QByteArray("\xFF\xFE<\0?\0x\0", 8)));
    auto back = writerNewDoc();
    // No encoding is set on the new document, so the reader has to find out from the bytes that
    // this is UTF-16.
    ASSERT_TRUE(domLoad(back, utf16));
    EXPECT_EQ(back->documentElement()->nodeName(), "a");

    // A stream that is not at its start gets no byte-order mark.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // One byte moves the position to 1, so the mark would otherwise land in the middle of the
    // stream.
    buf.write("x");
    doc->set_ParserEncoding("UTF-8");
    doc->saveToStream(&buf);
    EXPECT_TRUE(buf.data().startsWith("x<?xml"));
}

TEST(TkwvDomToXmlParser, OptionsAndTargets)
{
    auto doc = writerNewDoc();
    auto root = doc->createElement("root");
    doc->set_documentElement(root);
    root->appendChild(doc->createElement("a"));
    root->appendChild(doc->createElement("b"));

    TkwvDomToXmlParser writer;
    writer.set_IncludeXmlDecl(false);
    // Without the outer tag only the content is written. For a document the tag left out is that
    // of its document element, so root and doc give the same text.
    writer.set_IncludeOuter(false);
    EXPECT_EQ(writer.writeToString(root), "<a/>\r\n<b/>\r\n");
    EXPECT_EQ(writer.writeToString(doc), "<a/>\r\n<b/>\r\n");

    TkwvDomToXmlParser outer;
    outer.set_IncludeXmlDecl(false);
    // Indentation counts from the node passed in: a sits one level deep in the tree but is written
    // without leading blanks.
    EXPECT_EQ(outer.writeToString(root->firstChild()), "<a/>\r\n");

    // The single write calls need a run in progress, which writeToString starts; before that they
    // throw.
    TkwvDomToXmlParser idle;
    try {
        idle.writeText(u"x");
        ADD_FAILURE() << "no exception";
    } catch (const DOMException& e) {
        EXPECT_EQ(e.Message(), "TkwvDomToXmlParser: not started");
    }
}

TEST(TkwvDomToXmlParser, NeverWritesWhatItCannotRead)
{
    auto doc = writerNewDoc();
    auto root = doc->createElement("root");
    doc->set_documentElement(root);
    // On writing, 0x01 and 0x1B are dropped, and the lone surrogate 0xD800 and 0xFFFF each become
    // U+FFFD. The six characters therefore come back as the four in mended below.
    const QChar bad[] = { QChar('A'), QChar(0x01), QChar(0xD800), QChar('B'), QChar(0xFFFF), QChar(0x1B) };
    const QString dirty(bad, 6);
    auto name = doc->createElement("name");
    name->appendChild(doc->createTextNode(dirty));
    name->setAttribute("attr", dirty);
    root->appendChild(name);
    auto cdata = doc->createElement("cdata");
    cdata->appendChild(doc->createCDATASection("a]]>b" + dirty));
    root->appendChild(cdata);
    // "]]" before a blank or "/" would end the reader's first word of the section.
    const QString brackets = "]]\r]] x]]/y]]\t]]";
    auto cdata2 = doc->createElement("cdata2");
    cdata2->appendChild(doc->createCDATASection(brackets));
    root->appendChild(cdata2);

    const QByteArray bytes = save(doc);
    auto back = writerNewDoc();
    // The assertion stops the test here, since the checks below follow pointers into the loaded
    // tree; the reader's reason is shown on failure.
    ASSERT_TRUE(domLoad(back, bytes)) << back->reason().toStdString();
    const QString mended = QStringView(u"A\uFFFDB\uFFFD").toString();
    auto readName = std::static_pointer_cast<TkwvDOMElement>(back->documentElement()->firstChild());
    EXPECT_EQ(readName->firstChild()->nodeValue(), mended);
    EXPECT_EQ(readName->getAttribute(u"attr"), mended);
    // "]]>" inside a section is split over two sections; the data is kept.
    const auto joined = [](const TkwvDOMNodeBase::NodePtr& e) {
        // Joining the values of all children makes the comparison independent of how many sections
        // the data was split into.
        QString all;
        for (const auto& n : e->childNodes()->Nodes())
            all += n->nodeValue();
        return all;
    };
    EXPECT_EQ(joined(readName->nextSibling()), "a]]>b" + mended);
    // Read from a stream, the CR comes back as LF.
    EXPECT_EQ(joined(back->documentElement()->lastChild()), "]]\n]] x]]/y]]\t]]");

    // Names that are no XML names are refused instead of written.
    auto badName = writerNewDoc();
    // Creating an element does not check its name, so the bad name is noticed only when the
    // document is written.
    badName->set_documentElement(badName->createElement("a b"));
    EXPECT_THROW(badName->xml(), DOMException);
    auto badAttr = writerNewDoc();
    badAttr->set_documentElement(badAttr->createElement("a"));
    badAttr->documentElement()->setAttribute("1x", "v");
    EXPECT_THROW(badAttr->xml(), DOMException);
}

TEST(TkwvDomToXmlParser, WriteReadWriteIsByteIdentical)
{
    struct Case {
        const char* file;
        bool manageNamespaces;
    };
    // The order file runs with both settings: managing namespaces must not add declarations to a
    // document that already carries the ones it needs.
    const Case cases[] = {
        { "roundtrip_config.xml", false },
        { "roundtrip_soap.xml", true },
        { "roundtrip_order.xml", false },
        { "roundtrip_order.xml", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray original = testsupport::readAll(testsupport::dataPath(c.file));
        // Stops if the data file could not be read, before an empty document is tested.
        ASSERT_FALSE(original.isEmpty());
        auto first = writerNewDoc(c.manageNamespaces);
        ASSERT_TRUE(domLoad(first, original)) << first->reason().toStdString();
        const QByteArray written = save(first);
        // This holds only for data files kept in the writer's own layout, so changing their line
        // ends or indentation breaks the test.
        EXPECT_EQ(written, original);
        auto second = writerNewDoc(c.manageNamespaces);
        ASSERT_TRUE(domLoad(second, written));
        // The second pass is compared with the first output and not with the file, so it still
        // shows whether writing is stable when the check above has failed.
        EXPECT_EQ(save(second), written);
    }
}

TEST(TkwvDomToXmlParser, RenamingHookSeesEachNode)
{
    // The serializer's export renames elements just before they are written.
    class Renamer : public TkwvDomToXmlParser {
    public:
        void beforeWriteNode(TkwvDOMNodeBase* node) override
        {
            // asElement gives null for nodes that are not elements, so the text node below Type_
            // is passed over.
            if (TkwvDOMElement* e = node->asElement(); e && e->nodeName() == "Type_")
                e->change_nodeName("Type");
        }
    } writer;
    auto doc = writerNewDoc();
    auto root = doc->createElement("root");
    doc->set_documentElement(root);
    auto t = doc->createElement("Type_");
    t->appendChild(doc->createTextNode("x"));
    root->appendChild(t);
    writer.set_IncludeXmlDecl(false);
    // Both the start and the end tag show the new name, so the hook runs before any part of the
    // element is written.
    EXPECT_EQ(writer.writeToString(doc), "<root>\r\n  <Type>x</Type>\r\n</root>\r\n");
}

} // namespace
