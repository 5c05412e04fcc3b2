/*
 * Splits XML text that arrives in chunks into tags, attributes, text, CDATA and comments and
 * reports them through virtual operations. parseText wraps a chunk in a ChunkRun, whose run
 * switches on fMachState and collects words; a finished word goes to parseWordEnd, which picks the
 * operation from the same state, so a word is ended before the state changes. An unfinished word
 * and a pending attribute name are kept in members between chunks. After the last chunk come
 * parseCheckEnd and parseFlushText. After an exception parseText refuses further text until
 * parseReset.
 */
#include "UkwvXmlToObjectParser.h"

#include "UDebug.h"

#include <typeinfo>

namespace {

// Character classes of the markup states, for units below 0x80.
enum : quint8 {
    cc_ws = 1,     // space, TAB, LF
    cc_gt = 2,     // >
    cc_slash = 4,  // /
    cc_eq = 8,     // =
    cc_quote = 16, // "
    cc_lt = 32,    // <
    cc_bad = 64,   // not an XML character
};

struct CharTable {
    quint8 c[128] {};
    constexpr CharTable()
    {
        // The control characters are first refused as a block and TAB, LF and CR are then given
        // back, so the loop has to stay ahead of those assignments. CR ends up with class 0:
        // neither refused nor treated as a blank.
        for (int i = 0; i < 0x20; ++i)
            c[i] = cc_bad;
        c[0x09] = cc_ws;
        c[0x0A] = cc_ws;
        c[0x0D] = 0;
        c[int(' ')] = cc_ws;
        c[int('>')] = cc_gt;
        c[int('/')] = cc_slash;
        c[int('=')] = cc_eq;
        c[int('"')] = cc_quote;
        c[int('<')] = cc_lt;
    }
};
constexpr CharTable kTable;

inline quint8 charClass(char16_t c)
{
    if (c < 0x80)
        return kTable.c[c];
    return c >= 0xFFFE ? cc_bad : 0;
}

// Copies a position. The url is the same string nearly always: assigning it
// for every word would cost more than the rest of the copy.
inline void copyLocation(TkwvParseLocation& to, const TkwvParseLocation& from)
{
    to.lineNo = from.lineNo;
    to.colNo = from.colNo;
    to.filePos = from.filePos;
    if (from.url.isNull() ? !to.url.isNull() : !to.url.isSharedWith(from.url))
        to.url = from.url;
}

const QStringView kCDataStart = u"![CDATA[";
const QStringView kCommentStart = u"!--";

} // namespace

TkwvXmlToObjectParser::TkwvXmlToObjectParser()
{
    parseReset();
}

TkwvXmlToObjectParser::~TkwvXmlToObjectParser() = default;

// Returns the machine to its state before the first chunk and clears the error flag, so a parser
// that threw can be used again. A filePos of -1 in fProcessingPos means that no word is being
// handled; parseWordEnd and fillErrorInfo both test for it.
void TkwvXmlToObjectParser::parseReset()
{
    fInParseError = false;
    fWord.clear();
    fWordPos = TkwvParseLocation();
    fWordPos.lineNo = -1;
    fSourcePos = TkwvParseLocation();
    fSourcePos.lineNo = 1;
    fProcessingPos = TkwvParseLocation();
    fProcessingPos.filePos = -1;
    fTagName = QStringView();
    fTagNameStore.clear();
    fTagValue = QStringView();
    fTagAllowed = false;
    fTagNameSpecified = false;
    fTagValueSpecified = false;
    fStopSearch = QStringView();
    fMachState = TkwvPS_Noop;
    fChunkBegin = fChunkEnd = nullptr;
}

void TkwvXmlToObjectParser::parseCheckEnd()
{
    if (!fInParseError && fMachState != TkwvPS_Noop)
        throw DOMException(QStringLiteral("Missing '>' or quoted string not closed !"));
}

void TkwvXmlToObjectParser::parseFlushText()
{
    // Text is otherwise reported only when the next "<" arrives, so a tail such as the line feed
    // after the last end tag waits in fWord until this call. Inside markup nothing is reported;
    // parseCheckEnd raises the error for that case.
    if (fInParseError || fMachState != TkwvPS_Noop || fWord.isEmpty())
        return;
    QString word = std::move(fWord);
    fWord = QString();
    parseWordEnd(word, false);
}

void TkwvXmlToObjectParser::clearErrorInfo(TkwvParseErrorInfo& info)
{
    info = TkwvParseErrorInfo();
}

void TkwvXmlToObjectParser::fillErrorInfo(TkwvParseErrorInfo& info, const std::exception& E) const
{
    info.errorCode = 1;
    if (const auto* ex = dynamic_cast<const Exception*>(&E)) {
        info.errorCodeStr = ex->ClassName();
        info.reason = ex->Message();
    } else {
        info.errorCodeStr = QString::fromLatin1(typeid(E).name());
        info.reason = QString::fromUtf8(E.what());
    }
    // parseWordEnd leaves fProcessingPos set when an operation throws, so the error is placed at
    // the beginning of the word that caused it. With filePos at -1 the error arose between words,
    // for example on an invalid character, and the last unit read is given.
    const TkwvParseLocation& pos = fProcessingPos.filePos != -1 ? fProcessingPos : fSourcePos;
    info.line = pos.lineNo;
    info.linePos = pos.colNo;
    info.filePos = pos.filePos;
    info.url = pos.url;
}

void TkwvXmlToObjectParser::onParseError(const std::exception& E)
{
    LogError(QStringLiteral("XML parser"), &E);
}

void TkwvXmlToObjectParser::setErrorPosAfterLastChar()
{
    fProcessingPos.filePos = -1;
    fSourcePos.colNo += 1;
    fSourcePos.filePos += 1;
}

void TkwvXmlToObjectParser::raiseInvalidChar(const char* stateName)
{
    throw DOMException(QStringLiteral("XML contains an invalid character. (%1)").arg(QLatin1String(stateName)));
}

// Reports the attribute held back so far, if there is one. A name alone does not show whether a
// value follows, so it waits for its value, the next name or the end of the tag. In <a b c="1">
// the name b is reported without value when c is read.
void TkwvXmlToObjectParser::flushAttribute()
{
    if (!fTagNameSpecified)
        return;
    // The "?" that closes "<?xml ... ?>" reads as an attribute without value.
    if (fTagValueSpecified || fTagName != u"?")
        onAttribute(fTagName, fTagNamePos, fTagValueSpecified, fTagValueSpecified ? fTagValue : QStringView(),
                    fTagValuePos);
    fTagNameSpecified = false;
    fTagValueSpecified = false;
    fTagName = QStringView();
    fTagValue = QStringView();
}

void TkwvXmlToObjectParser::tagEnd(bool closed)
{
    flushAttribute();
    onTagEnd(closed);
    fTagNameSpecified = false;
    fTagAllowed = false;
}

// Chooses the operation from fMachState, so callers change the state only after this returns. The
// word is a view into the chunk or into a string local to the caller, so whatever must outlive the
// call is copied. The result is true when the end of a CDATA section or comment has still to be
// searched for.
bool TkwvXmlToObjectParser::parseWordEnd(QStringView word, bool inChunk)
{
    const bool setPos = fProcessingPos.filePos == -1;
    if (setPos)
        copyLocation(fProcessingPos, fWordPos);
    bool reread = false;
    switch (fMachState) {
    case TkwvPS_Noop:
        onText(word, fWordPos);
        break;
    case TkwvPS_InSectionStart:
    case TkwvPS_InSectionStartTagWaiting:
        // Both special sections start with "!": a tag name never does.
        if (word.front() == u'!' && word.startsWith(kCDataStart)) {
            fTagAllowed = false;
            // The whole section may already be in the word: ![CDATA[hello]] has 15 units, so
            // mid(8, 15 - 8 - 2) gives hello. In ![CDATA[a b]] the word stops at the blank
            // instead; the "a" goes back to fWord and the search for "]]" goes on from the blank.
            if (word.size() >= kCDataStart.size() + 2 && word.endsWith(u"]]")) {
                onCData(word.mid(kCDataStart.size(), word.size() - kCDataStart.size() - 2), fWordPos);
            } else {
                fWord = word.mid(kCDataStart.size()).toString();
                fStopSearch = u"]]";
                fMachState = TkwvPS_InDataStopSearch;
                reread = true;
            }
        } else if (word.front() == u'!' && word.startsWith(kCommentStart)) {
            fTagAllowed = false;
            // A comment goes through the search even when it is complete: for <!--x--> the word is
            // !--x--, so x-- is put into fWord and the reread ">" finds the two dashes there.
            fWord = word.mid(kCommentStart.size()).toString();
            fStopSearch = u"--";
            fMachState = TkwvPS_InCommentStopSearch;
            reread = true;
        } else {
            onTagStart(word, fWordPos);
            fTagNameSpecified = false;
            fTagAllowed = true;
        }
        break;
    case TkwvPS_InSectionStop:
        onTagStop(word, fWordPos);
        fTagNameSpecified = false;
        fTagAllowed = false;
        break;
    case TkwvPS_InTagName:
        if (!fTagAllowed)
            throw DOMException(QStringLiteral("TkwvXmlToObjectParser.parseWordEnd: tag not allowed here"));
        flushAttribute();
        // Outside the chunk the word sits in a string that endWord destroys on return, so the name
        // is stored at once.
        if (inChunk) {
            fTagName = word;
        } else {
            fTagNameStore = word.toString();
            fTagName = fTagNameStore;
        }
        copyLocation(fTagNamePos, fWordPos);
        fTagNameSpecified = true;
        fTagValueSpecified = false;
        break;
    case TkwvPS_InTagValue:
    case TkwvPS_InTagQuotedValue:
        if (!fTagAllowed)
            throw DOMException(QStringLiteral("TkwvXmlToObjectParser.parseWordEnd: tag not allowed here"));
        if (!fTagNameSpecified) {
            fTagName = QStringView(u"");
            copyLocation(fTagNamePos, fWordPos);
            fTagNameSpecified = true;
        }
        fTagValue = word;
        copyLocation(fTagValuePos, fWordPos);
        fTagValueSpecified = true;
        flushAttribute();
        break;
    case TkwvPS_InDataStopSearch:
        onCData(word, fWordPos);
        break;
    case TkwvPS_InCommentStopSearch:
        onComment(word, fWordPos);
        break;
    default:
        throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseWordEnd: unexpected parser state"));
    }
    if (setPos)
        fProcessingPos.filePos = -1;
    return reread;
}

void TkwvXmlToObjectParser::parseLine(QStringView line)
{
    parseText(line);
    parseText(u"\n");
}

// One run of the machine over a chunk. The position counters and the open
// word live in locals for speed and go back to the members on every exit.
class TkwvXmlToObjectParser::ChunkRun {
public:
    // lineStart is set below zero by the columns already used on the current line. With colNo 5
    // left by the chunk before, it is -5, and the unit at index 0 gets column 0 + 1 + 5 = 6.
    ChunkRun(TkwvXmlToObjectParser& p, QStringView text)
        : P(p)
        , s(reinterpret_cast<const char16_t*>(text.data()))
        , n(text.size())
        , line(p.fSourcePos.lineNo)
        , lineStart(-qsizetype(p.fSourcePos.colNo))
        , fpos0(p.fSourcePos.filePos)
    {
        P.fChunkBegin = s;
        P.fChunkEnd = s + n;
    }

    // Runs on a normal exit and while an exception unwinds. In the second case done holds the
    // value of the last sync, which is why the code syncs before it throws or calls an operation.
    ~ChunkRun()
    {
        P.fSourcePos.lineNo = line;
        P.fSourcePos.colNo = colAt(done);
        P.fSourcePos.filePos = fposAt(done);
        P.fChunkBegin = P.fChunkEnd = nullptr;
    }

    // The counters once `consumed` units of the chunk were read.
    qint32 colAt(qsizetype consumed) const { return qint32(consumed - lineStart); }
    qint32 fposAt(qsizetype consumed) const { return fpos0 + qint32(consumed); }

    // Publishes the position of the unit at i (the last one read).
    void sync(qsizetype i)
    {
        done = i + 1;
        P.fSourcePos.lineNo = line;
        P.fSourcePos.colNo = colAt(done);
        P.fSourcePos.filePos = fposAt(done);
    }

    void run();

private:
    // The word operations.
    void startWord(qsizetype i)
    {
        // Does nothing for a word already open. If fWord holds a part from an earlier chunk, the
        // word is reopened at i but keeps its first position. The column recorded is one less than
        // that of the unit itself, so the first character of a line gives 0.
        if (wordOpen)
            return;
        wordOpen = true;
        wordStart = i;
        if (P.fWord.isEmpty()) {
            P.fWordPos.lineNo = line;
            const qint32 col = colAt(i + 1);
            P.fWordPos.colNo = col > 0 ? col - 1 : 0;
            P.fWordPos.filePos = fposAt(i + 1);
        }
    }

    void closeWord(qsizetype i)
    {
        if (!wordOpen)
            return;
        wordOpen = false;
        if (i > wordStart)
            P.fWord.append(QStringView(s + wordStart, i - wordStart));
    }

    // Ends the word before the unit at i and dispatches it. A word lying wholly in this chunk is
    // passed as a view without a copy; one with an earlier part in fWord is joined first. fWord is
    // emptied before parseWordEnd, which may put the start of a CDATA or comment body into it. An
    // empty word is dropped without a call, so parseWordEnd may use word.front().
    bool endWord(qsizetype i)
    {
        QStringView word;
        bool inChunk = false;
        QString held;
        if (wordOpen && P.fWord.isEmpty()) {
            wordOpen = false;
            word = QStringView(s + wordStart, i - wordStart);
            inChunk = true;
        } else {
            closeWord(i);
            held = std::move(P.fWord);
            P.fWord = QString();
            word = held;
        }
        if (word.isEmpty())
            return false;
        sync(i);
        return P.parseWordEnd(word, inChunk);
    }

    void endWordStrict(qsizetype i)
    {
        if (endWord(i))
            throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseWordAdd: unexpected state"));
    }

    [[noreturn]] void invalid(qsizetype i, const char* stateName)
    {
        sync(i);
        P.raiseInvalidChar(stateName);
    }

    // Whether the unquoted value assembled so far runs over a line end.
    bool valueSpansLine(qsizetype i) const
    {
        if (P.fWord.contains(u'\n'))
            return true;
        if (wordOpen)
            for (qsizetype k = wordStart; k < i; ++k)
                if (s[k] == u'\n')
                    return true;
        return false;
    }

    // The k-th last unit (1 = last) of the word assembled so far.
    char16_t wordTail(qsizetype i, qsizetype k) const
    {
        // The word may be split between fWord and the chunk. With "ab]" in fWord and the chunk
        // "]>", at i = 1 the open part has 1 unit: k = 1 reads it from the chunk, and k = 2 reads
        // fWord at 3 - (2 - 1) = 2, the other bracket. A word that is too short gives 0, which
        // matches no end mark.
        const qsizetype open = wordOpen ? i - wordStart : 0;
        if (k <= open)
            return s[i - k];
        const qsizetype idx = P.fWord.size() - (k - open);
        return idx >= 0 ? P.fWord.at(idx).unicode() : 0;
    }

    // The unit at i is a line feed: the column counts from the next one
    // (0 right after the line feed itself).
    void newLine(qsizetype i)
    {
        ++line;
        lineStart = i + 1;
    }

    TkwvXmlToObjectParser& P;
    const char16_t* s;
    qsizetype n;
    qint32 line;
    // The column of the unit at i is i + 1 - lineStart; the count of units
    // read so far is fpos0 + i + 1.
    qsizetype lineStart;
    qint32 fpos0;
    // Units read when the counters were last published (the destructor
    // publishes them again).
    qsizetype done = 0;
    bool wordOpen = false;
    qsizetype wordStart = 0;
};

void TkwvXmlToObjectParser::ChunkRun::run()
{
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        // Counts the line feeds that the outer loop meets; the scanning loops below count those
        // they pass over. The label "again" lies after this step, so a unit read twice does not
        // count its line twice.
        if (c == u'\n')
            newLine(i);
        const quint8 cls = charClass(c);
    again:
        switch (P.fMachState) {
        case TkwvPS_Noop:
            if (c == u'<') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionDetected;
                break;
            }
            if (cls & cc_bad)
                invalid(i, "MS.Noop");
            startWord(i);
            // Text runs up to the next "<".
            while (i + 1 < n) {
                const char16_t d = s[i + 1];
                if (d == u'<' || (charClass(d) & cc_bad))
                    break;
                if (d == u'\n')
                    newLine(i + 1);
                ++i;
            }
            break;

        case TkwvPS_InSectionDetected:
            if (cls & cc_ws)
                break;
            if (c == u'/') {
                if (wordOpen) {
                    sync(i);
                    throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseText: invalid state. (MS.InSectionDetected)"));
                }
                // The word is opened by hand one unit after the slash, with the column startWord
                // would give for that unit. If the chunk ends on the slash, the open part is
                // empty, nothing is kept, and the next chunk opens the word anew.
                wordOpen = true;
                wordStart = i + 1;
                if (P.fWord.isEmpty()) {
                    P.fWordPos.lineNo = line;
                    P.fWordPos.colNo = colAt(i + 1);
                    P.fWordPos.filePos = fposAt(i + 1);
                }
                P.fMachState = TkwvPS_InSectionStop;
                break;
            }
            if (cls & (cc_eq | cc_quote | cc_bad))
                invalid(i, "MS.InSection");
            startWord(i);
            P.fMachState = TkwvPS_InSectionStart;
            break;

        case TkwvPS_InSectionStart:
            if (c == u'>') {
                // A true result means that parseWordEnd has already switched to a search state.
                // The unit then belongs to a CDATA section or comment, so neither tagEnd nor
                // another change of state may follow here.
                if (endWord(i))
                    goto again;
                sync(i);
                P.tagEnd(false);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            if (cls & cc_ws) {
                if (endWord(i))
                    goto again;
                P.fMachState = TkwvPS_InSectionStartTagWaiting;
                break;
            }
            if (c == u'/') {
                if (endWord(i))
                    goto again;
                P.fMachState = TkwvPS_InSectionStartClose;
                break;
            }
            // Unlike the states before and after it, this one lets "=" and quotes through, because
            // the word may be the beginning of a comment or CDATA body, as in <!--"x"-->.
            if (cls & cc_bad)
                invalid(i, "MS.InSectionStart");
            startWord(i);
            while (i + 1 < n && charClass(s[i + 1]) == 0) {
                if (s[i + 1] == u'\n')
                    newLine(i + 1);
                ++i;
            }
            break;

        case TkwvPS_InSectionStop:
            if (c == u'>') {
                endWordStrict(i);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            if (cls & (cc_ws | cc_slash | cc_bad))
                invalid(i, "MS.InSectionStop");
            startWord(i);
            // The name runs up to the next unit of any class.
            while (i + 1 < n && charClass(s[i + 1]) == 0)
                ++i;
            break;

        case TkwvPS_InSectionStartTagWaiting:
            if (cls & cc_ws)
                break;
            if (c == u'>') {
                endWordStrict(i);
                sync(i);
                P.tagEnd(false);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            if (c == u'/') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionStartClose;
                break;
            }
            if (cls & (cc_eq | cc_quote | cc_bad))
                invalid(i, "MS.InSectionStartTagWaiting");
            startWord(i);
            P.fMachState = TkwvPS_InTagName;
            break;

        case TkwvPS_InSectionStartClose:
            if (cls & cc_ws)
                break;
            if (c == u'>') {
                endWordStrict(i);
                sync(i);
                P.tagEnd(true);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            invalid(i, "MS.InSectionStartClose");

        case TkwvPS_InTagName:
            if (c == u'>') {
                endWordStrict(i);
                sync(i);
                P.tagEnd(false);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            if (c == u'/') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionStartClose;
                break;
            }
            if (c == u'=') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InTagValue;
                break;
            }
            if (cls & cc_ws) {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionStartTagWaiting;
                break;
            }
            if (cls & (cc_quote | cc_bad))
                invalid(i, "MS.InTagName");
            startWord(i);
            while (i + 1 < n && charClass(s[i + 1]) == 0) {
                if (s[i + 1] == u'\n')
                    newLine(i + 1);
                ++i;
            }
            break;

        case TkwvPS_InTagValue:
            if (c == u'>') {
                endWordStrict(i);
                sync(i);
                P.tagEnd(false);
                P.fMachState = TkwvPS_Noop;
                break;
            }
            if (c == u'/') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionStartClose;
                break;
            }
            if (c == u'"') {
                // The word is only closed, not ended: an unquoted part before the quote stays in
                // fWord and the quoted part is appended, so x"y" gives the value xy. Blanks
                // between the "=" and the value do not open a word and are dropped.
                closeWord(i);
                P.fMachState = TkwvPS_InTagQuotedValue;
                break;
            }
            if (cls & cc_ws) {
                // An unquoted value goes on over blanks, but one that has
                // run over a line end stops at the next blank.
                if (valueSpansLine(i)) {
                    endWordStrict(i);
                    P.fMachState = TkwvPS_InSectionStartTagWaiting;
                }
                break;
            }
            if (cls & cc_bad)
                invalid(i, "MS.InTagName");
            startWord(i);
            break;

        case TkwvPS_InTagQuotedValue:
            if (c == u'"') {
                endWordStrict(i);
                P.fMachState = TkwvPS_InSectionStartTagWaiting;
                break;
            }
            if (cls & cc_bad)
                invalid(i, "MS.InTagName");
            startWord(i);
            while (i + 1 < n) {
                const char16_t d = s[i + 1];
                if (d == u'"' || (charClass(d) & cc_bad))
                    break;
                if (d == u'\n')
                    newLine(i + 1);
                ++i;
            }
            break;

        case TkwvPS_InDataStopSearch:
        case TkwvPS_InCommentStopSearch:
            if (c == u'>') {
                // The ">" ends the section only when the two units before it are the end mark; in
                // "a > b" it is content. The mark has already been taken into the word, so it is
                // chopped off before the word is dispatched.
                if (wordTail(i, 1) == P.fStopSearch[1].unicode() && wordTail(i, 2) == P.fStopSearch[0].unicode()) {
                    closeWord(i);
                    P.fWord.chop(2);
                    endWordStrict(i);
                    P.fMachState = TkwvPS_Noop;
                    break;
                }
                startWord(i);
                break;
            }
            if (cls & cc_bad)
                invalid(i, "MS.InDataStopSearch/InCommentStopSearch");
            startWord(i);
            while (i + 1 < n) {
                const char16_t d = s[i + 1];
                if (d == u'>' || (charClass(d) & cc_bad))
                    break;
                if (d == u'\n')
                    newLine(i + 1);
                ++i;
            }
            break;

        default:
            sync(i);
            throw DOMException(QStringLiteral("TkwvXmlToDomParser.parseText: unexpected parser state"));
        }
        ++i;
    }
    done = n;
    // The open word goes on in the next chunk.
    closeWord(n);
    // A pending attribute name must not point into this chunk any more.
    if (P.fTagNameSpecified && P.fTagName.data() && reinterpret_cast<const char16_t*>(P.fTagName.data()) >= s
        && reinterpret_cast<const char16_t*>(P.fTagName.data()) < s + n) {
        // Needed when a chunk ends right after the "=", as in <a b= with "1"> in the next one: the
        // caller may free the first chunk in between. A name already in fTagNameStore lies outside
        // the tested range and is left alone.
        P.fTagNameStore = P.fTagName.toString();
        P.fTagName = P.fTagNameStore;
    }
}

void TkwvXmlToObjectParser::parseText(QStringView text)
{
    if (fInParseError)
        throw DOMException(QStringLiteral("TkwvXmlToObjectParser.parseText: parser in error, can't continue to parse text"));
    try {
        // The ChunkRun is destroyed when the try block is left, so fSourcePos is up to date before
        // the error flag is set and before the caller can ask fillErrorInfo for the position.
        ChunkRun run(*this, text);
        run.run();
    } catch (...) {
        fInParseError = true;
        throw;
    }
}
