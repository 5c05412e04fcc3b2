/*
 * Writes a node and what lies below it as indented XML into a string builder or a stream writer. A
 * start call selects the target, writeNode raises the level and has the node write itself through
 * the output methods here, and writeEnd lets go of the target. Two flags say whether a line must
 * still be started or ended, so indents and line ends are produced as the calls need them. The
 * level drives the indent, the nesting limit and the place of the XML declaration.
 */
#include "UkwvDomToXmlParser.h"

#include "UkwvTextStreams.h"
#include "UkwvXmlToDomParser.h"

TkwvDomToXmlParser::TkwvDomToXmlParser()
{
    // In a constructor the call runs this class's writeReset, even when a derived class overrides
    // it.
    writeReset();
}

TkwvDomToXmlParser::~TkwvDomToXmlParser() = default;

void TkwvDomToXmlParser::writeReset()
{
    fStrBuilder = nullptr;
    fStmWriter = nullptr;
    fLevel = 0;
    // The two flags change together: either a line is open (fLineToEnd) or the next output has to
    // begin one with its indent (fLineToStart).
    fLineToStart = true;
    fLineToEnd = false;
}

void TkwvDomToXmlParser::startOnWriter(TkwvStreamWriter* textWriter)
{
    // Resetting first leaves at most one target set. The target stays the caller's and must live
    // until writeEnd.
    writeReset();
    fStmWriter = textWriter;
}

void TkwvDomToXmlParser::startOnBuilder(TkwvDOMtools::TStrBuilder* builder)
{
    writeReset();
    fStrBuilder = builder;
}

void TkwvDomToXmlParser::writeEnd()
{
    // With both pointers cleared, later output raises the "not started" error instead of reaching
    // a builder or writer that may be gone.
    writeReset();
}

void TkwvDomToXmlParser::beforeWriteNode(TkwvDOMNodeBase*)
{
}

QString& TkwvDomToXmlParser::target()
{
    if (fStrBuilder)
        return fStrBuilder->Str();
    if (fStmWriter)
        return fStmWriter->Buffer();
    throw DOMException(QStringLiteral("TkwvDomToXmlParser: not started"));
}

void TkwvDomToXmlParser::afterOutput()
{
    // Only a stream target has to pass its text on; a builder keeps everything until the caller
    // takes it.
    if (!fStrBuilder && fStmWriter)
        fStmWriter->FlushIfFull();
}

void TkwvDomToXmlParser::writeText(QStringView text)
{
    if (fLineToStart)
        writeLineStart(u"");
    target().append(text);
    afterOutput();
}

void TkwvDomToXmlParser::writeSpaced(QStringView text)
{
    if (fLineToStart)
        writeLineStart(u"");
    QString& out = target();
    out.append(u' ');
    out.append(text);
    afterOutput();
}

void TkwvDomToXmlParser::writeQuotedValue(QStringView value)
{
    if (fLineToStart)
        writeLineStart(u"");
    QString& out = target();
    out.append(u'"');
    // A reader turns a line break or tab written as such in an attribute
    // into a space (and CR LF into LF before that): written as character
    // references they come back as they were.
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c != u'\r' && c != u'\n' && c != u'\t')
            continue;
        // The text before the break goes out escaped and mended, then the reference is appended
        // raw so that its '&' is not escaped again. A value of a, TAB, b is written as "a&#9;b".
        TkwvDOMtools::XmlEscapeValidTo(value.mid(start, i - start), out);
        out.append(c == u'\r' ? u"&#13;" : c == u'\n' ? u"&#10;" : u"&#9;");
        start = i + 1;
    }
    TkwvDOMtools::XmlEscapeValidTo(value.mid(start), out);
    out.append(u'"');
    afterOutput();
}

void TkwvDomToXmlParser::writeEscapedText(QStringView text)
{
    if (fLineToStart)
        writeLineStart(u"");
    TkwvDOMtools::XmlEscapeValidTo(text, target());
    afterOutput();
}

void TkwvDomToXmlParser::writeLine(QStringView text)
{
    writeLineStart(text);
    writeLineEnd(u"");
}

void TkwvDomToXmlParser::writeLineStart(QStringView text)
{
    // An open line is closed before a new one begins. As the two flags are never both set here,
    // writeLineStart and writeLineEnd do not call each other in a circle.
    if (fLineToEnd)
        writeLineEnd(u"");
    QString& out = target();
    // The outermost node is at level 1 and gets no indent, a node at level 3 gets 2 * 2 = 4
    // spaces. At level 0 the result is negative and nothing is added.
    const qint32 spaces = (fLevel - 1) * fIndentSpcCount;
    if (spaces > 0)
        out.append(QString(spaces, u' '));
    out.append(text);
    fLineToEnd = true;
    fLineToStart = false;
    afterOutput();
}

// Without an open line this first starts one, so the text becomes an indented line of its own.
void TkwvDomToXmlParser::writeLineEnd(QStringView text)
{
    if (fLineToStart)
        writeLineStart(u"");
    QString& out = target();
    out.append(text);
    out.append(u"\r\n");
    fLineToStart = true;
    fLineToEnd = false;
    afterOutput();
}

void TkwvDomToXmlParser::writeAttribute(const QString& name, const QString& value)
{
    // A name that is no XML name would make text that no reader accepts.
    if (!TkwvDOMtools::IsXmlName(name))
        throw DOMException(QStringLiteral("TkwvDomToXmlParser.writeAttribute: invalid attribute name \"%1\"").arg(name));
    if (fLineToStart)
        writeLineStart(u"");
    QString& out = target();
    out.append(u' ');
    out.append(name);
    out.append(u'=');
    writeQuotedValue(value);
}

void TkwvDomToXmlParser::writeNode(const NodePtr& node)
{
    if (!node)
        return;
    if (fLevel == 0 && fIncludeXmlDecl) {
        // The declaration is written once: the flag stays off after this until set_IncludeXmlDecl
        // turns it on again. It is cleared before the nested writeNode, which still runs at level
        // 0 and would otherwise enter this block again.
        fIncludeXmlDecl = false;
        if (!node->asXmlDecl()) {
            if (TkwvDOMDocument* doc = node->ownerDocumentObj())
                writeNode(doc->get_xmlDeclNodeForced());
        }
    }
    // Puts the level back on each way out, including an exception from a node deep in the tree.
    struct LevelGuard {
        qint32& level;
        qint32 saved;
        ~LevelGuard() { level = saved; }
    } guard { fLevel, fLevel };
    ++fLevel;
    // The reader refuses deeper nesting; writing it would make a file that
    // cannot be read back.
    if (fLevel > TkwvXmlToDomParser::kMaxDepth && node->asElement())
        throw DOMException(QStringLiteral("TkwvDomToXmlParser.writeNode: elements nested deeper than %1 levels")
                               .arg(TkwvXmlToDomParser::kMaxDepth));
    // The document element is written directly and not through writeNode, so the document takes up
    // no level of its own and its root element stays unindented.
    if (TkwvDOMDocument* doc = node->asDocument()) {
        if (const auto element = doc->documentElement())
            element->writeToXml(*this);
        return;
    }
    node->writeToXml(*this);
}

void TkwvDomToXmlParser::writeChildren(const NodePtr& aNode)
{
    NodePtr parent = aNode;
    // For a document this means the children of its document element, so the root tag itself is
    // left out; a document without one writes nothing.
    if (TkwvDOMDocument* doc = aNode->asDocument())
        parent = doc->documentElement();
    if (!parent)
        return;
    if (TkwvDOMNodeComplex* c = parent->asComplex())
        for (const NodePtr& child : c->ChildList())
            writeNode(child);
}

void TkwvDomToXmlParser::writeToStream(const NodePtr& aNode, TkwvStreamWriter& textWriter)
{
    startOnWriter(&textWriter);
    try {
        if (aNode) {
            if (fIncludeOuter)
                writeNode(aNode);
            else
                writeChildren(aNode);
        }
    } catch (...) {
        // The target is released on failure too, so the writer can be started again after the
        // exception.
        writeEnd();
        throw;
    }
    writeEnd();
}

void TkwvDomToXmlParser::writeToStream(const NodePtr& aNode, QIODevice* stream)
{
    TkwvDOMDocument* doc = aNode ? aNode->ownerDocumentObj() : nullptr;
    // Creating the writer already puts the byte-order mark into a stream at position 0, even when
    // the node is null.
    TkwvStreamWriter textWriter(stream, doc ? doc->ParserEncoding() : QStringLiteral("UTF-8"));
    writeToStream(aNode, textWriter);
    // The writer's destructor swallows errors, so this explicit call is what lets a failed write
    // reach the caller.
    textWriter.Flush();
}

void TkwvDomToXmlParser::writeToString(const NodePtr& aNode, TkwvDOMtools::TStrBuilder& builder)
{
    startOnBuilder(&builder);
    try {
        if (aNode) {
            if (fIncludeOuter)
                writeNode(aNode);
            else
                writeChildren(aNode);
        }
    } catch (...) {
        writeEnd();
        throw;
    }
    writeEnd();
}

QString TkwvDomToXmlParser::writeToString(const NodePtr& aNode)
{
    TkwvDOMtools::TStrBuilder builder;
    writeToString(aNode, builder);
    return builder.Take();
}
