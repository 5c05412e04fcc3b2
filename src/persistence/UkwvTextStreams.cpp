/*
 * Turns bytes from a device into UTF-16 text with LF line ends, piece by piece, and turns text
 * back into bytes. ReadChunk drives the reader: it tops up the byte buffer, looks once for a
 * byte-order mark, decodes one piece and normalizes its line ends. The unread bytes lie between
 * fBufPos and fBufLen, and fSkipLF carries a line end split between two pieces. The writer gathers
 * text in fPending, and Flush encodes it and hands it to the device.
 */
#include "UkwvTextStreams.h"

#include "UAppExceptions.h"
#include "UFileWrite.h"
#include "UkwvDOMtools.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// TkwvTextEncoding

TkwvTextEncoding::TkwvTextEncoding(const QString& name)
    : fName(name)
{
    // Compared in place: every document read names its encoding.
    const QStringView n = QStringView(name).trimmed();
    const auto is = [n](QStringView known) { return n.compare(known, Qt::CaseInsensitive) == 0; };
    if (is(u"utf-8") || is(u"utf8")) {
        fKind = te_utf8;
    } else if (is(u"utf-16") || is(u"utf-16le") || is(u"utf16") || is(u"unicode")) {
        // UTF-16 without a stated byte order is taken as little-endian; a byte-order mark can
        // still change that when reading.
        fKind = te_utf16le;
    } else if (is(u"utf-16be") || is(u"unicodefffe")) {
        fKind = te_utf16be;
    } else {
        fKind = te_other;
        // The name is tried out here, so an encoding unknown to Qt is refused at once and not at
        // the first read or write.
        if (n.isEmpty() || !QStringDecoder(name.toLatin1().constData()).isValid())
            throw EEncodingError(QStringLiteral("Unknown text encoding \"%1\"").arg(name));
    }
}

// Encodings of the kind te_other have no mark and give an empty array, which the writer takes as
// nothing to write.
QByteArray TkwvTextEncoding::preamble() const
{
    switch (fKind) {
    case te_utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case te_utf16le:
        return QByteArray("\xFF\xFE", 2);
    case te_utf16be:
        return QByteArray("\xFE\xFF", 2);
    case te_other:
        break;
    }
    return QByteArray();
}

// ---------------------------------------------------------------------------
// TkwvStreamReader

namespace {
// The byte buffer of the thread's last reader.
std::vector<char>& spareBuffer()
{
    // One buffer per thread, so readers on different threads need no lock.
    static thread_local std::vector<char> spare;
    return spare;
}
} // namespace

TkwvStreamReader::TkwvStreamReader(QIODevice* stream, const QString& encodingName, bool detectBOM, qsizetype bufferSize)
    : fStream(stream)
    , fEncoding(encodingName)
    , fDetectBOM(detectBOM)
{
    if (!fStream)
        throw EEncodingError(QStringLiteral("TkwvStreamReader: no stream"));
    // At least 16 bytes, so a whole character (up to four bytes in UTF-8) fits into a piece and
    // decode can always move forward.
    fChunkBytes = std::clamp<qsizetype>(bufferSize, 16, kChunkBytes);
    // Bytes already in memory are read where they are: a lab reply comes
    // as a buffer of a few KB, which a copy would only double.
    if (auto* buffer = qobject_cast<QBuffer*>(fStream); buffer && buffer->isReadable() && !buffer->isWritable()) {
        fMemory = buffer->data();
        fMemoryStart = buffer->pos();
        fData = fMemory.constData() + fMemoryStart;
        // A position behind the end of the data counts as nothing left to read.
        fBufLen = std::max<qsizetype>(0, fMemory.size() - qsizetype(fMemoryStart));
        // With the end already marked, ReadChunk does not call fillBuffer, which works on fBuf and
        // not on the memory that fData points to here.
        fEof = true;
        return;
    }
    // A small stream needs no big buffer.
    qint64 wanted = bufferSize;
    // A sequential device cannot tell its size, so it gets the full buffer. Otherwise the 16 extra
    // bytes leave room for the read that finds the end: 100 bytes left need a buffer of 116.
    if (!fStream->isSequential()) {
        const qint64 left = fStream->size() - fStream->pos();
        if (left >= 0 && left + 16 < wanted)
            wanted = left + 16;
    }
    // The byte buffer of the thread's last reader serves again: documents
    // come one after the other, and each would otherwise allocate (and
    // touch) a fresh one.
    fBuf = std::move(spareBuffer());
    fBuf.clear();
    fBuf.resize(size_t(std::max<qint64>(wanted, 16)));
    // Taken after the resize, which may move the storage. A later change of the size of fBuf would
    // have to set fData again.
    fData = fBuf.data();
}

TkwvStreamReader::~TkwvStreamReader()
{
    // A buffer read in place is left where a read would have left it.
    if (fMemoryStart >= 0)
        fStream->seek(fMemoryStart + fBufPos);
    constexpr size_t kKeptBytes = 256 * 1024;
    // A reader that worked in place has no buffer of its own and must not replace the spare one
    // with an empty one. Larger buffers are freed, so one big document does not hold its memory
    // for the life of the thread.
    if (fBuf.capacity() > 0 && fBuf.capacity() <= kKeptBytes)
        spareBuffer() = std::move(fBuf);
}

// Adds bytes behind the unread ones. False means that nothing more will come, because of the end
// or a read error, and fEof is set in both cases; a full buffer gives true without reading.
bool TkwvStreamReader::fillBuffer()
{
    // The unread bytes, perhaps the first part of a cut character, move to the front to make room.
    // The two areas can overlap, hence memmove.
    if (fBufPos > 0) {
        std::memmove(fBuf.data(), fBuf.data() + fBufPos, size_t(fBufLen - fBufPos));
        fBufLen -= fBufPos;
        fBufPos = 0;
    }
    const qint64 room = qint64(fBuf.size()) - fBufLen;
    if (room <= 0)
        return true;
    const qint64 got = fStream->read(fBuf.data() + fBufLen, room);
    if (got < 0) {
        fError = QStringLiteral("TkwvStreamReader: read error: %1").arg(fStream->errorString());
        fEof = true;
        return false;
    }
    if (got == 0) {
        fEof = true;
        return false;
    }
    fBufLen += qsizetype(got);
    return true;
}

void TkwvStreamReader::detectBOM()
{
    // Set whatever the outcome, so the check happens once and the same bytes further on in the
    // stream are treated as data.
    fBOMChecked = true;
    if (!fDetectBOM)
        return;
    const auto* b = reinterpret_cast<const uchar*>(fData + fBufPos);
    const qsizetype n = fBufLen - fBufPos;
    // A mark overrides the encoding name given to the constructor and is skipped, so it does not
    // show up in the text. This has to happen before the first decode.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        fEncoding = TkwvTextEncoding(TkwvTextEncoding::te_utf8);
        fBufPos += 3;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        fEncoding = TkwvTextEncoding(TkwvTextEncoding::te_utf16le);
        fBufPos += 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        fEncoding = TkwvTextEncoding(TkwvTextEncoding::te_utf16be);
        fBufPos += 2;
    }
}

// Decodes one piece, advances fBufPos and returns the number of bytes used. A character cut off at
// the end of the piece stays in the buffer for the next call. For UTF-8 and UTF-16, invalid data
// sets fError and keeps the text decoded before it.
qsizetype TkwvStreamReader::decode(QString& out, bool streamEnd)
{
    const auto* s = reinterpret_cast<const uchar*>(fData + fBufPos);
    // One piece at a time: the text of a piece is twice its bytes, and the
    // parser takes words that run over pieces.
    const qsizetype n = std::min(fBufLen - fBufPos, fChunkBytes);
    // Only when the piece reaches the last byte of the stream is a cut character an error; before
    // that its remaining bytes may still come.
    const bool atEnd = streamEnd && fBufPos + n >= fBufLen;
    qsizetype i = 0;
    switch (fEncoding.kind()) {
    case TkwvTextEncoding::te_utf8: {
        // Line ends are made LF in the same pass (see normalizeLineEnds).
        out.resize(n);
        auto* d = reinterpret_cast<char16_t*>(out.data());
        qsizetype o = 0;
        // The last piece ended in a carriage return that was already written as LF, so an LF at
        // the front here is the second half of the same line end. The flag waits while there is no
        // byte to look at.
        if (fSkipLF && n > 0) {
            fSkipLF = false;
            if (s[0] == '\n')
                i = 1;
        }
        while (i < n) {
#ifdef __SSE2__
            // Sixteen plain ASCII bytes without a carriage return at a time.
            while (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                // The mask takes the top bit of each byte. It is set in any byte that is not
                // ASCII, and the comparison sets it for a carriage return, so zero means that all
                // sixteen can be copied.
                if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))) != 0)
                    break;
                const __m128i zero = _mm_setzero_si128();
                // Interleaving with zero bytes widens each byte to a 16-bit unit, first the lower
                // eight, then the upper eight.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o + 8), _mm_unpackhi_epi8(v, zero));
                i += 16;
                o += 16;
            }
#endif
            while (i + 8 <= n) {
                quint64 w;
                // Copied into a variable because s + i need not be aligned for a 64-bit read.
                std::memcpy(&w, s + i, 8);
                if (w & 0x8080808080808080ull)
                    break;
                // The XOR turns a carriage return into a zero byte, and the next line finds zero
                // bytes: 0x00 - 0x01 gives 0xFF, whose top bit survives the mask, while other
                // bytes leave no bit when there is no zero byte among the eight.
                const quint64 cr = w ^ 0x0D0D0D0D0D0D0D0Dull;
                if (((cr - 0x0101010101010101ull) & ~cr) & 0x8080808080808080ull) {
                    // Plain ASCII holding a carriage return.
                    const qsizetype end = i + 8;
                    // If the eighth byte is a carriage return with an LF behind it, i ends one
                    // past end; the test against n keeps it inside the piece.
                    while (i < end) {
                        const uchar c = s[i++];
                        if (c != '\r') {
                            d[o++] = c;
                            continue;
                        }
                        // CR LF and a lone CR both become one LF. If the piece ends right after
                        // the CR, fSkipLF leaves the decision on a following LF to the next piece.
                        d[o++] = u'\n';
                        if (i < n) {
                            if (s[i] == '\n')
                                ++i;
                        } else {
                            fSkipLF = true;
                        }
                    }
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                    d[o + k] = s[i + k];
                i += 8;
                o += 8;
            }
            if (i >= n)
                break;
            const uchar b = s[i];
            if (b < 0x80) {
                if (b == '\r') {
                    d[o++] = u'\n';
                    ++i;
                    if (i < n) {
                        if (s[i] == '\n')
                            ++i;
                    } else {
                        fSkipLF = true;
                    }
                    continue;
                }
                d[o++] = b;
                ++i;
                continue;
            }
            int need;
            quint32 cp;
            // Allowed range of the second byte. It is narrowed for four lead bytes: after 0xE0 and
            // 0xF0 it keeps out overlong forms, after 0xED surrogates, and after 0xF4 values above
            // U+10FFFF.
            uchar lo = 0x80;
            uchar hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2;
                cp = b & 0x0F;
                if (b == 0xE0)
                    lo = 0xA0;
                else if (b == 0xED)
                    hi = 0x9F; // no encoded surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3;
                cp = b & 0x07;
                if (b == 0xF0)
                    lo = 0x90;
                else if (b == 0xF4)
                    hi = 0x8F;
            } else {
                // Lead bytes 0xC0, 0xC1 and those from 0xF5 on, as well as a continuation byte
                // without a lead, end up here. The break leaves the loop with the text so far.
                fError = QStringLiteral("TkwvStreamReader: invalid UTF-8 data");
                break;
            }
            const qsizetype avail = n - i - 1;
            bool bad = false;
            // The bytes at hand are checked even if some are still to come, so a wrong one is
            // reported at once and not kept as a cut character.
            for (int k = 0; k < need && k < avail; ++k) {
                const uchar c = s[i + 1 + k];
                if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) {
                    bad = true;
                    break;
                }
                // Each further byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to
                // 0x20AC.
                cp = (cp << 6) | (c & 0x3F);
            }
            if (bad) {
                fError = QStringLiteral("TkwvStreamReader: invalid UTF-8 data");
                break;
            }
            // i is not advanced, so the lead byte and what follows it are decoded again from the
            // start with the next piece.
            if (avail < need) {
                if (atEnd)
                    fError = QStringLiteral("TkwvStreamReader: UTF-8 data cut inside a character");
                break;
            }
            i += need + 1;
            if (cp >= 0x10000) {
                d[o++] = TkwvDOMtools::ExtractUtf16HighSurrogate(cp);
                d[o++] = TkwvDOMtools::ExtractUtf16LowSurrogate(cp);
            } else {
                d[o++] = char16_t(cp);
            }
        }
        out.resize(o);
        break;
    }
    case TkwvTextEncoding::te_utf16le:
    case TkwvTextEncoding::te_utf16be: {
        const bool le = fEncoding.kind() == TkwvTextEncoding::te_utf16le;
        out.resize(n / 2);
        auto* d = reinterpret_cast<char16_t*>(out.data());
        qsizetype o = 0;
        const auto unitAt = [s, le](qsizetype k) {
            // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
            return le ? char16_t(s[k] | (s[k + 1] << 8)) : char16_t((s[k] << 8) | s[k + 1]);
        };
        while (i + 2 <= n) {
            const char16_t u = unitAt(i);
            if (u >= 0xDC00 && u <= 0xDFFF) {
                fError = QStringLiteral("TkwvStreamReader: invalid UTF-16 data (lone low surrogate)");
                break;
            }
            if (u >= 0xD800 && u <= 0xDBFF) {
                // A high surrogate at the end of a piece is left in the buffer, so that both
                // halves are checked and written together.
                if (i + 4 > n) {
                    if (atEnd)
                        fError = QStringLiteral("TkwvStreamReader: UTF-16 data cut inside a character");
                    break;
                }
                const char16_t v = unitAt(i + 2);
                if (v < 0xDC00 || v > 0xDFFF) {
                    fError = QStringLiteral("TkwvStreamReader: invalid UTF-16 data (lone high surrogate)");
                    break;
                }
                d[o++] = u;
                d[o++] = v;
                i += 4;
                continue;
            }
            d[o++] = u;
            i += 2;
        }
        // A single byte left at the very end is half a unit; anywhere else it waits for its other
        // half.
        if (fError.isEmpty() && atEnd && i < n && n - i < 2)
            fError = QStringLiteral("TkwvStreamReader: UTF-16 data cut inside a character");
        out.resize(o);
        break;
    }
    case TkwvTextEncoding::te_other: {
        // One decoder serves all pieces and remembers a character that is cut between them, so
        // every byte counts as used. It is created at the first piece, when a byte-order mark can
        // no longer change the encoding.
        if (!fDecoder)
            fDecoder = std::make_unique<QStringDecoder>(fEncoding.name().toLatin1().constData());
        out = fDecoder->decode(QByteArrayView(s, n));
        i = n;
        if (fDecoder->hasError())
            fError = QStringLiteral("TkwvStreamReader: invalid data for the encoding %1").arg(fEncoding.name());
        break;
    }
    }
    fBufPos += i;
    return i;
}

// Works in place: r reads, w writes and never overtakes r. The units a, CR, LF, b become a, LF, b
// and the chunk shrinks to 3.
void TkwvStreamReader::normalizeLineEnds(QString& chunk)
{
    const qsizetype n = chunk.size();
    // An empty chunk returns before fSkipLF is touched, so the flag stays valid for the next one
    // that holds text.
    if (n == 0)
        return;
    char16_t* p = reinterpret_cast<char16_t*>(chunk.data());
    qsizetype r = 0;
    if (fSkipLF) {
        fSkipLF = false;
        if (p[0] == u'\n')
            r = 1;
    }
    const char16_t* cr = std::find(p + r, p + n, u'\r');
    // Without a carriage return there is nothing to do, unless an LF is skipped at the front: then
    // the rest still has to move down by one.
    if (cr == p + n && r == 0)
        return;
    // The runs between carriage returns move down in one piece each.
    qsizetype w = 0;
    while (r < n) {
        const qsizetype next = std::find(p + r, p + n, u'\r') - p;
        if (next > r) {
            if (w != r)
                std::memmove(p + w, p + r, size_t(next - r) * sizeof(char16_t));
            w += next - r;
        }
        if (next >= n)
            break;
        p[w++] = u'\n';
        r = next + 1;
        if (r < n) {
            if (p[r] == u'\n')
                ++r;
        } else {
            fSkipLF = true;
        }
    }
    chunk.resize(w);
}

// True means that a piece was handled, even if the chunk is empty or ends at an error; false comes
// from the call after the one that met the end or the error. A caller must therefore not take an
// empty chunk for the end.
bool TkwvStreamReader::ReadChunk(QString& chunk)
{
    chunk.resize(0);
    // Exactly the room of a chunk: growing would double it.
    chunk.reserve(fChunkBytes);
    if (fDone)
        return false;
    // Reads from the device only when less than a full piece is left unread.
    if (!fEof && fBufLen - fBufPos < fChunkBytes)
        fillBuffer();
    if (!fBOMChecked) {
        // A device may deliver fewer bytes than asked for, so reading is repeated until the three
        // bytes of the longest mark are there or the stream ends.
        while (!fEof && fBufLen - fBufPos < 3)
            fillBuffer();
        detectBOM();
    }
    if (fError.isEmpty())
        decode(chunk, fEof);
    // UTF-8 has had its line ends made LF in decode. A second pass would clear the fSkipLF that
    // decode has just set for the next piece.
    if (fEncoding.kind() != TkwvTextEncoding::te_utf8)
        normalizeLineEnds(chunk);
    // An error also ends the reading, even if bytes are left in the buffer.
    if (!fError.isEmpty() || (fEof && fBufPos >= fBufLen))
        fDone = true;
    return true;
}

// ---------------------------------------------------------------------------
// TkwvStreamWriter

TkwvStreamWriter::TkwvStreamWriter(QIODevice* stream, const QString& encodingName, qsizetype bufferSize)
    : fStream(stream)
    , fEncoding(encodingName)
    , fBufferSize(std::max<qsizetype>(bufferSize, 16))
{
    if (!fStream)
        throw EEncodingError(QStringLiteral("TkwvStreamWriter: no stream"));
    switch (fEncoding.kind()) {
    case TkwvTextEncoding::te_utf8:
        fEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf8);
        break;
    case TkwvTextEncoding::te_utf16le:
        fEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf16LE);
        break;
    case TkwvTextEncoding::te_utf16be:
        fEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf16BE);
        break;
    case TkwvTextEncoding::te_other:
        fEncoder = std::make_unique<QStringEncoder>(fEncoding.name().toLatin1().constData());
        break;
    }
    fPending.reserve(fBufferSize + 256);
    // The mark belongs only at the very start, so text added to a stream that already holds some
    // gets none. The encoders are created with default flags and write no mark themselves.
    if (fStream->pos() == 0) {
        const QByteArray bom = fEncoding.preamble();
        if (!bom.isEmpty() && !TFileWrite::WriteAll(*fStream, bom))
            throw EStreamError(QStringLiteral("TkwvStreamWriter: write error: %1").arg(fStream->errorString()));
    }
}

TkwvStreamWriter::~TkwvStreamWriter()
{
    // An exception that left the destructor would end the program, so nothing may escape from
    // here.
    try {
        Flush();
    } catch (...) {
        // A failure here was already reported by the explicit Flush of the
        // caller, or the caller is unwinding from another error.
    }
}

// Text may wait in fPending after this returns; only Flush is sure to hand it to the device, and
// only its explicit call reports the last errors.
void TkwvStreamWriter::Write(QStringView text)
{
    fPending.append(text);
    FlushIfFull();
}

void TkwvStreamWriter::Flush()
{
    if (fPending.isEmpty())
        return;
    // The encoder is kept between calls, so a surrogate pair split over two flushes can still be
    // put together.
    const QByteArray bytes = fEncoder->encode(fPending);
    if (fEncoding.kind() == TkwvTextEncoding::te_other) {
        // Legacy encodings write a substitute for what they cannot
        // represent, which would silently change the text (or put a control
        // character into it): read the bytes back and refuse instead.
        if (!fCheckDecoder)
            fCheckDecoder = std::make_unique<QStringDecoder>(fEncoding.name().toLatin1().constData());
        const QString back = fCheckDecoder->decode(bytes);
        if (back != fPending) {
            qsizetype i = 0;
            while (i < back.size() && i < fPending.size() && back[i] == fPending[i])
                ++i;
            // Names the first character that did not come back the same. toUcs4 joins a surrogate
            // pair into one code point, and the number is padded to four digits, so 0xE9 is shown
            // as U+00E9.
            const char32_t cp = i < fPending.size() ? QStringView(fPending).mid(i).toUcs4().value(0) : 0;
            // Dropped before the throw, or the Flush in the destructor would try the same text
            // again.
            fPending.resize(0);
            throw EEncodingError(QStringLiteral("TkwvStreamWriter: the character U+%1 cannot be written in %2")
                                     .arg(QString::number(quint32(cp), 16).toUpper().rightJustified(4, u'0'),
                                          fEncoding.name()));
        }
    }
    // Cleared before the write for the same reason: after a failed write the destructor finds
    // nothing to send a second time.
    fPending.resize(0);
    if (!TFileWrite::WriteAll(*fStream, bytes))
        throw EStreamError(QStringLiteral("TkwvStreamWriter: write error: %1").arg(fStream->errorString()));
}
