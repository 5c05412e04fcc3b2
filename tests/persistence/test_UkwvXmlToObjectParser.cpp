/*
 * Tests the tokenizer under the XML readers without building a tree. Recorder overrides the
 * callbacks and writes each one down as a word, so a whole parse can be compared with one string.
 * Text goes in through parseText in chunks of any size, and parseCheckEnd then refuses markup left
 * open. After an error the parser takes no more text until parseReset. The later tests compare
 * lines, columns and unit counts, which must be the same however the text was cut.
 */
#include "UkwvXmlToObjectParser.h"

#include <gtest/gtest.h>

namespace {

// Records the tokenizer's reports as one line of text.
class Recorder : public TkwvXmlToObjectParser {
public:
    // The reports in the order in which they came; a test may read them only after the parse calls
    // it depends on.
    QStringList events;

protected:
    // Left empty because the error also leaves parseText as an exception, and the tests examine it
    // there.
    void onParseError(const std::exception&) override { }
    // The view is turned into a string of its own, so the log does not depend on how long the
    // parser keeps the characters.
    void onText(QStringView text, const TkwvParseLocation&) override { events << "text(" + text.toString() + ")"; }
    void onCData(QStringView text, const TkwvParseLocation&) override { events << "cdata(" + text.toString() + ")"; }
    void onComment(QStringView text, const TkwvParseLocation&) override { events << "comment(" + text.toString() + ")"; }
    void onTagStart(QStringView name, const TkwvParseLocation&) override { events << "start(" + name.toString() + ")"; }
    void onTagStop(QStringView name, const TkwvParseLocation&) override { events << "stop(" + name.toString() + ")"; }
    // The flag separates <a/>, logged with a slash, from <a>.
    void onTagEnd(bool closed) override { events << (closed ? "end/" : "end"); }
    void onAttribute(QStringView name, const TkwvParseLocation&, bool valueSpecified, QStringView value,
                     const TkwvParseLocation&) override
    {
        // Without a specified value the equals sign is left out, so an attribute b alone and one
        // written as b="" give the same entry.
        events << (valueSpecified ? "attr(" + name.toString() + "=" + value.toString() + ")"
                                  : "attr(" + name.toString() + ")");
    }
};

// Feeds the chunks to one parser, so its state carries over from each to the next. It does not
// call parseFlushText; the texts in the table below are all followed by a tag.
QString run(const QStringList& chunks)
{
    Recorder r;
    for (const QString& c : chunks)
        r.parseText(c);
    r.parseCheckEnd();
    return r.events.join(u' ');
}

TEST(TkwvXmlToObjectParser, Reports)
{
    struct Case {
        const char* name;
        QStringList chunks;
        const char* expected;
    };
    // Some rows fix finer points. In <a b=x y> the unquoted value is x y, but once the value has
    // crossed a line end the next blank ends it, so z becomes an attribute. CDATA is followed by
    // an end report in some rows and not in others, so a derived class cannot count on onTagEnd
    // after onCData.
    const Case cases[] = {
        { "element with attributes", { "<a x=\"1\" y=\"2\">t</a>" }, "start(a) attr(x=1) attr(y=2) end text(t) stop(a)" },
        { "empty element", { "<a/>" }, "start(a) end/" },
        { "empty element with blank", { "<a />" }, "start(a) end/" },
        { "declaration", { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" },
          "start(?xml) attr(version=1.0) attr(encoding=UTF-8) end" },
        { "single quotes are characters", { "<a name='x'/>" }, "start(a) attr(name='x') end/" },
        { "attribute without value", { "<a b c=\"1\">" }, "start(a) attr(b) attr(c=1) end" },
        { "empty quoted value reports no value", { "<a b=\"\">" }, "start(a) attr(b) end" },
        { "unquoted value runs over blanks", { "<a b=x y>" }, "start(a) attr(b=x y) end" },
        { "unquoted value begun on an earlier line ends at a blank", { "<a b=x\ny z>" },
          "start(a) attr(b=x\ny) attr(z) end" },
        { "tab separates attributes", { "<a\tb=\"1\"\tc=\"2\">" }, "start(a) attr(b=1) attr(c=2) end" },
        { "quoted value keeps markup characters", { "<a b=\"<x/> = y\">" }, "start(a) attr(b=<x/> = y) end" },
        { "empty comment reports nothing", { "<!---->" }, "" },
        { "comment", { "<!--x-->" }, "comment(x)" },
        { "comment with blanks and markup", { "<!-- a > b -->" }, "comment( a > b )" },
        { "comment over lines", { "<!--a\n", "b-->" }, "comment(a\nb)" },
        { "cdata", { "<![CDATA[a<b]]>" }, "cdata(a<b) end" },
        { "empty cdata", { "<![CDATA[]]>" }, "cdata() end" },
        { "cdata with blanks", { "<![CDATA[ x y ]]>" }, "cdata( x y )" },
        { "cdata keeps ]] without >", { "<![CDATA[a]]b]]>" }, "cdata(a]]b) end" },
        { "cdata over chunks", { "<![CDATA[a\n", "b]", "]>" }, "cdata(a\nb)" },
        { "doctype is a tag", { "<!DOCTYPE x>" }, "start(!DOCTYPE) attr(x) end" },
        { "empty end tag reports nothing", { "</>" }, "" },
        { "text keeps blanks", { "<a> x </a>" }, "start(a) end text( x ) stop(a)" },
        { "words over chunks", { "<ro", "ot at", "tr=\"v", "al\">te", "xt</ro", "ot>" },
          "start(root) attr(attr=val) end text(text) stop(root)" },
        { "question mark right after a name is part of it", { "<?pi?>" }, "start(?pi?) end" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.chunks), QString::fromUtf8(c.expected));
    }
}

TEST(TkwvXmlToObjectParser, ErrorsWithPositions)
{
    struct Case {
        const char* name;
        QString text;
        QString message;
        int line;
        int linePos;
        int filePos;
    };
    const Case cases[] = {
        { "control character in text", QStringLiteral("<a>\x07"), "XML contains an invalid character. (MS.Noop)", 1, 4, 4 },
        { "blank inside end tag", "<a>\n</a >", "XML contains an invalid character. (MS.InSectionStop)", 2, 4, 8 },
        { "slash inside end tag", "</a/>", "XML contains an invalid character. (MS.InSectionStop)", 1, 4, 4 },
        { "quote after tag name", "<a \"x\">", "XML contains an invalid character. (MS.InSectionStartTagWaiting)", 1, 4, 4 },
        { "equals after blank", "<a b = \"1\">", "XML contains an invalid character. (MS.InSectionStartTagWaiting)", 1, 6, 6 },
        { "equals right after <", "<=>", "XML contains an invalid character. (MS.InSection)", 1, 2, 2 },
        { "text after /", "<a/ b>", "XML contains an invalid character. (MS.InSectionStartClose)", 1, 5, 5 },
        { "quote in attribute name", "<a b\"=1>", "XML contains an invalid character. (MS.InTagName)", 1, 5, 5 },
        { "control in quoted value", QStringLiteral("<a b=\"\x01\">"), "XML contains an invalid character. (MS.InTagName)", 1, 7, 7 },
        { "control in tag name", QStringLiteral("<a\x02>"), "XML contains an invalid character. (MS.InSectionStart)", 1, 3, 3 },
        { "U+FFFF in comment", QStringView(u"<!-- \uFFFF-->").toString(), "XML contains an invalid character. (MS.InDataStopSearch/InCommentStopSearch)", 1, 6, 6 },
        { "attribute after cdata", "<![CDATA[x]] y>", "TkwvXmlToObjectParser.parseWordEnd: tag not allowed here", 1, 13, 14 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        try {
            r.parseText(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            TkwvParseErrorInfo info;
            // The exception supplies the message, and the parser, still standing at the error,
            // supplies the position. So this must come before parseReset.
            r.fillErrorInfo(info, e);
            EXPECT_EQ(info.errorCode, 1);
            EXPECT_EQ(info.errorCodeStr, "DOMException");
            EXPECT_EQ(info.reason, c.message);
            EXPECT_EQ(info.line, c.line);
            EXPECT_EQ(info.linePos, c.linePos);
            EXPECT_EQ(info.filePos, c.filePos);
        }
        // The error state outlasts the exception, and the next call is refused even though its
        // text is good.
        EXPECT_TRUE(r.InParseError());
        try {
            r.parseText(u"<b/>");
            ADD_FAILURE() << "parsing went on after an error";
        } catch (const DOMException& e) {
            EXPECT_EQ(e.Message(), "TkwvXmlToObjectParser.parseText: parser in error, can't continue to parse text");
        }
        // Only the reset makes the parser usable again; the same text that was just refused now
        // passes.
        r.parseReset();
        EXPECT_NO_THROW(r.parseText(u"<b/>"));
    }
}

TEST(TkwvXmlToObjectParser, UnfinishedMarkup)
{
    for (const char* text : { "<a", "<a b=\"x", "<!-- x", "<![CDATA[ x", "<a b" }) {
        SCOPED_TRACE(text);
        Recorder r;
        // Raises nothing, since a later chunk could still complete the markup. Only parseCheckEnd
        // knows that no more will come.
        r.parseText(QString::fromLatin1(text));
        try {
            r.parseCheckEnd();
            ADD_FAILURE() << "no exception";
        } catch (const DOMException& e) {
            EXPECT_EQ(e.Message(), "Missing '>' or quoted string not closed !");
        }
    }
    Recorder r;
    r.parseText(u"<a/>tail");
    // Pending text is not unfinished markup, so the check passes; the flush then makes sure the
    // text is reported.
    EXPECT_NO_THROW(r.parseCheckEnd());
    r.parseFlushText();
    EXPECT_EQ(r.events.last(), "text(tail)");
}

TEST(TkwvXmlToObjectParser, LinesAndColumns)
{
    Recorder r;
    r.parseLine(u"<a>");
    r.parseLine(u"  <b/>");
    EXPECT_EQ(r.SourcePos().lineNo, 3);
    EXPECT_EQ(r.SourcePos().colNo, 0);
    EXPECT_EQ(r.SourcePos().filePos, 11);
}

// Every position the tokenizer gives depends only on the text read, not on
// how it came in chunks: the end position and the place of an error after
// line ends in text, attribute values, comments and CDATA sections.
TEST(TkwvXmlToObjectParser, PositionsDoNotDependOnChunks)
{
    // The position of the unit at index k: lines from 1, the column of that
    // unit from 1 after the last line feed, the count of units read.
    struct Pos {
        int line;
        int col;
        int filePos;
    };
    const auto positionAt = [](const QString& text, qsizetype k) {
        Pos p { 1, 0, int(k + 1) };
        // Starting at -1 makes the column k + 1 on the first line, where no line feed comes
        // before.
        qsizetype lastLF = -1;
        for (qsizetype i = 0; i < k; ++i)
            if (text[i] == u'\n') {
                ++p.line;
                lastLF = i;
            }
        p.col = int(k - lastLF);
        return p;
    };
    // Has line feeds in a quoted value, in text, in a comment, in CDATA and between a name and its
    // attribute, so each of these ways of reading has to count lines.
    const QString body = QStringLiteral("<a x=\"1\n2\">\ntext\nmore<!-- c\nc -->\n<![CDATA[\n]]>\n  <b\ny=\"3\"/>\n</a>");
    struct Case {
        const char* name;
        QString text;
        // The unit refused (its last occurrence), none for a good text.
        char16_t offender;
    };
    const Case cases[] = {
        { "well formed", body + QStringLiteral("\n"), 0 },
        { "error after all of it", body + QStringLiteral("\n\x07"), 0x07 },
        { "error in a later line's text", QStringLiteral("<a>\nline\n  <b c=\"v\n\">tx\x01</b></a>"), 0x01 },
        { "error in an end tag after a comment", QStringLiteral("<a><!-- x\n-->\n</a >"), u' ' },
    };
    for (const Case& c : cases) {
        // Size 1 splits every pair of units, while 1000 is longer than any of the texts and gives
        // them in one piece.
        for (int size : { 1, 2, 3, 5, 7, 1000 }) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(size));
            Recorder r;
            qsizetype done = 0;
            bool failed = false;
            TkwvParseErrorInfo info;
            try {
                for (; done < c.text.size(); done += size)
                    r.parseText(QStringView(c.text).mid(done, size));
            } catch (const std::exception& e) {
                failed = true;
                r.fillErrorInfo(info, e);
            }
            // Stops here on a wrong outcome, because info is filled only after an exception.
            ASSERT_EQ(failed, c.offender != 0);
            if (failed) {
                // The last occurrence is needed for the end tag case, where a blank also stands
                // inside the comment.
                const Pos p = positionAt(c.text, c.text.lastIndexOf(QChar(c.offender)));
                EXPECT_EQ(info.line, p.line);
                EXPECT_EQ(info.linePos, p.col);
                EXPECT_EQ(info.filePos, p.filePos);
            } else {
                // The last unit is a line feed, which counts to the line it ends. The parser has
                // already passed it and so stands one line further at column 0, with the same
                // number of units read.
                const Pos p = positionAt(c.text, c.text.size() - 1);
                EXPECT_EQ(r.SourcePos().lineNo, p.line + 1); // the text ends with a line feed
                EXPECT_EQ(r.SourcePos().colNo, 0);
                EXPECT_EQ(r.SourcePos().filePos, p.filePos);
            }
        }
    }
}

} // namespace
