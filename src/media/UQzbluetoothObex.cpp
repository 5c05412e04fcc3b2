/*
 * Cuts the bytes of one connection into OBEX packets, queues the answers in fOut and passes
 * received objects to the sink. Bytes go through processPackets to ProcessRecvFrame, which hands a
 * connection request to processConnect and object data to processPut. An accepted CONNECT must
 * come first: it sets the packet size limit and the object count without which a PUT raises. Name,
 * length and bytes written live in members, as one object may span many packets. Protocol errors
 * leave as ESystem, and an object still open then is dropped by tempStreamCancel.
 */
#include "UQzbluetoothObex.h"

#include "UAppExceptions.h"

namespace {

int be16(const uint8_t* p) { return (int(p[0]) << 8) | int(p[1]); }

qint32 be32(const uint8_t* p)
{
    // Each byte is widened to unsigned first, since shifting an int of 128 or more by 24 would
    // reach the sign bit. A value from 0x80000000 up comes out negative, which processPut refuses
    // as a length.
    return qint32((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

[[noreturn]] void fail(const char* msg) { throw ESystem(QString::fromLatin1(msg)); }

// Size of the header at pos by its identifier's kind, checked against the
// packet's end. A length form below 3 is malformed (it must count itself).
int headerSize(const uint8_t* p, int len, int pos)
{
    // The top two bits of the identifier give the layout: 0x01 (name) and 0x48 (body) carry a
    // two-byte length, 0xC3 (length) a four-byte value, so 5 bytes in all. Sizes are at least 2,
    // so the loops over headers advance, and callers may read the value without checking the end
    // again.
    switch (p[pos] & 0xC0) {
    case 0x00:
    case 0x40: {
        if (pos + 3 > len)
            fail("TFormBluetoothBuffer.optHeaderRead: failure(0)");
        const int hl = be16(p + pos + 1);
        if (hl < 3 || pos + hl > len)
            fail("TFormBluetoothBuffer.optHeaderRead: failure(0)");
        return hl;
    }
    case 0x80:
        if (pos + 2 > len)
            fail("TFormBluetoothBuffer.optHeaderRead: failure(1)");
        return 2;
    default:
        if (pos + 5 > len)
            fail("TFormBluetoothBuffer.optHeaderRead: failure(2)");
        return 5;
    }
}

} // namespace

QString ObexCleanReceivedName(const QString& name)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] == QLatin1Char('/') || name[i] == QLatin1Char('\\'))
            cut = i;
    // Without a separator cut is still -1 and the whole name is kept; "a/b\c.jpg" gives "c.jpg".
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    for (qsizetype i = 0; i < last.size(); ++i) {
        const QChar c = last[i];
        // A character beyond the basic plane comes as a pair of surrogates;
        // only a half of a pair cannot be written as a file name.
        if (c.isHighSurrogate() && i + 1 < last.size() && last[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // The category test adds the control characters U+0080 to U+009F, which the two numeric
        // tests miss.
        if (c.isSurrogate() || c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return QString();
    }
    // Counted in bytes, not characters: 100 characters of three bytes each make 300 and are
    // refused.
    if (last.toUtf8().size() > 255)
        return QString();
    return last;
}

TBluetoothObexBufferServer::TBluetoothObexBufferServer(IObexObjectSink& sink, std::function<bool()> receptionEnabled,
                                                       TObexLimits limits)
    : fSink(sink), fReceptionEnabled(std::move(receptionEnabled)), fLimits(limits)
{
    // The upper bound is what the two-byte length field can express; the lower one keeps the limit
    // from falling below what is accepted before CONNECT.
    fLimits.maxPacket = qBound(kObexPacketBeforeConnect, fLimits.maxPacket, 65535);
}

// May still call the sink, which is held by reference and so must outlive the session.
TBluetoothObexBufferServer::~TBluetoothObexBufferServer() { tempStreamCancel(); }

QByteArray TBluetoothObexBufferServer::takeResponses()
{
    QByteArray out;
    out.swap(fOut);
    return out;
}

void TBluetoothObexBufferServer::send(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        fOut.append(char(b));
}

bool TBluetoothObexBufferServer::ProcessRecvData(const char* data, qsizetype count)
{
    bool goOn = true;
    if (fbytesFrame.isEmpty()) {
        // Whole packets are handled where they were received; only an
        // incomplete rest is kept for the next read.
        const qsizetype used = processPackets(reinterpret_cast<const uint8_t*>(data), count, goOn);
        // Once the connection has ended, bytes after the last handled packet are dropped.
        if (goOn && used < count)
            fbytesFrame.append(data + used, count - used);
        return goOn;
    }
    fbytesFrame.append(data, count);
    const qsizetype used
        = processPackets(reinterpret_cast<const uint8_t*>(fbytesFrame.constData()), fbytesFrame.size(), goOn);
    fbytesFrame.remove(0, used);
    return goOn;
}

qsizetype TBluetoothObexBufferServer::ProcessWholePackets(const char* data, qsizetype count, bool& goOn)
{
    return processPackets(reinterpret_cast<const uint8_t*>(data), count, goOn);
}

qsizetype TBluetoothObexBufferServer::processPackets(const uint8_t* p, qsizetype avail, bool& goOn)
{
    qsizetype start = 0;
    goOn = true;
    while (goOn) {
        const qsizetype left = avail - start;
        // -1 means the length of the packet at start is not yet read. Otherwise it was kept from
        // an earlier call: of a 10-byte packet arriving as 4 and 6 bytes, the first call stores 10
        // and uses nothing, the second handles it whole. This holds only if the unfinished packet
        // comes first again.
        if (fLenFrame == -1) {
            if (left < 3)
                break;
            fLenFrame = be16(p + start + 1);
            // A length below the packet's own header would never advance; one
            // above the negotiated size is more than the phone may send.
            if (fLenFrame < 3 || fLenFrame > fMaxRecv) {
                fbytesFrame.clear();
                fLenFrame = -1;
                fail("OBEX: invalid frame length");
            }
        }
        if (left < fLenFrame)
            break;
        const int len = fLenFrame;
        // Cleared before the packet is handled, so that the next round reads a new length.
        fLenFrame = -1;
        const uint8_t* packet = p + start;
        start += len;
        goOn = ProcessRecvFrame(packet, len);
    }
    return start;
}

bool TBluetoothObexBufferServer::ProcessRecvFrame(const uint8_t* p, int len)
{
    switch (p[0]) {
    case obex::kConnect:
        return processConnect(p, len);
    case obex::kDisconnect:
        fObjCountToRecv = 0;
        return false;
    case obex::kPut:
    case obex::kPutFinal:
        processPut(p, len);
        return true;
    default:
        return false;
    }
}

bool TBluetoothObexBufferServer::processConnect(const uint8_t* p, int len)
{
    // Opcode, two length bytes, version, flags and the phone's two-byte maximum make 7; optional
    // headers start after them.
    if (len < 7)
        fail("OBEX: invalid connection frame");
    const int phoneMax = be16(p + 5);
    if (phoneMax < 250)
        fail("OBEX: invalid connection frame (lg buf)");
    flgBufMax = std::min(phoneMax, fLimits.maxPacket);
    // A refused CONNECT leaves the object count and receive limit as they were, so on a new
    // connection a PUT still raises.
    if (!fReceptionEnabled || !fReceptionEnabled()) {
        send({ obex::kServiceUnavailable, 0x00, 0x03 });
        return true;
    }
    // Without a Count header one object is expected; a count of zero or less makes the next PUT
    // raise.
    int count = 1;
    for (int pos = 7; pos < len;) {
        const int size = headerSize(p, len, pos);
        if (p[pos] == obex::kHdrCount)
            count = be32(p + pos + 1);
        pos += size;
    }
    fObjCountToRecv = count;
    fMaxRecv = flgBufMax;
    send({ obex::kSuccess, 0x00, 0x07, 0x10, 0x00, uint8_t(flgBufMax >> 8), uint8_t(flgBufMax & 0xFF) });
    return true;
}

void TBluetoothObexBufferServer::processPut(const uint8_t* p, int len)
{
    if (fObjCountToRecv <= 0)
        fail("OBEX: unexpected put command");
    const bool final = (p[0] & 0x80) != 0;
    // Points into the packet and is used only within this call. The data are written after the
    // loop, so a name or length placed behind the body in the same packet still counts.
    const uint8_t* body = nullptr;
    int bodyLen = 0;
    bool bodySeen = false, endOfBody = false;
    for (int pos = 3; pos < len;) {
        const uint8_t id = p[pos];
        const int size = headerSize(p, len, pos);
        if (id == obex::kHdrName) {
            if (fStreamOpen)
                fail("OBEX: name header inside an object");
            const int bytes = size - 3;
            if (bytes % 2 != 0)
                fail("OBEX: invalid name header");
            QString name;
            for (int i = 0; i < bytes / 2; ++i) {
                const char16_t unit = char16_t(be16(p + pos + 3 + 2 * i));
                if (unit == 0)
                    break;
                // Tested before appending: with a limit of 200, the 201st unit raises. A
                // terminating zero is not counted.
                if (name.size() >= fLimits.maxNameLength)
                    fail("OBEX: object name too long");
                name.append(QChar(unit));
            }
            fFileName = ObexCleanReceivedName(name);
            if (fFileName.isEmpty())
                fail("OBEX: invalid object name");
        } else if (id == obex::kHdrLength) {
            const qint32 v = be32(p + pos + 1);
            if (v < 0)
                fail("TFormBluetoothBufferServer.ProcessRecvFrame: invalid file length");
            if (v > fLimits.maxObjectSize)
                fail("OBEX: object too large");
            fFileLength = v;
        } else if (id == obex::kHdrBody || id == obex::kHdrEndOfBody) {
            if (bodySeen)
                fail("TFormBluetoothBufferServer.ProcessRecvFrame: invalid put header");
            bodySeen = true;
            // -2 stands for no length seen, -1 for a body without one, 0 or more for the announced
            // size.
            if (fFileLength == -2)
                fFileLength = -1;
            endOfBody = id == obex::kHdrEndOfBody;
            body = p + pos + 3;
            bodyLen = size - 3;
        }
        pos += size;
    }
    if (bodySeen) {
        if (!fStreamOpen && !fFileName.isEmpty()) {
            // Not a picture, or no room for it: the phone is told and the
            // object forgotten; the connection goes on with the next object.
            if (const uint8_t refusal = fSink.objectAccepted(fFileName, fFileLength)) {
                // The sink has not been told of a start, so clearing the members is enough; a
                // refusal while writing needs tempStreamCancel.
                resetObject();
                send({ refusal, 0x00, 0x03 });
                return;
            }
        }
        if (const uint8_t refusal = tempStreamWrite(reinterpret_cast<const char*>(body), bodyLen)) {
            tempStreamCancel();
            send({ refusal, 0x00, 0x03 });
            return;
        }
        if (endOfBody)
            tempStreamFinalize();
    }
    // The stream closes only on an End-of-Body header, so a final packet that leaves it open has
    // cut the object short.
    if (final && fStreamOpen)
        fail("ProcessRecvFrame: stream should be closed");
    if (final) {
        // The request is over, with or without a body: its name and length
        // never pass to the next object.
        resetObject();
        send({ obex::kSuccess, 0x00, 0x03 });
    } else {
        send({ obex::kContinue, 0x00, 0x03 });
    }
}

uint8_t TBluetoothObexBufferServer::tempStreamWrite(const char* data, qsizetype count)
{
    if (!fStreamOpen) {
        if (fFileName.isEmpty() || fFileLength < -1)
            fail("TFormBluetoothBufferServer.tempStreamWrite: put command / unexpected datas");
        // Set before objectStart, so that the sink gets objectCancel even if that call raises.
        fStreamOpen = true;
        fFileWritten = 0;
        fSink.objectStart(fFileName, fFileLength);
    }
    // Both size checks come before the sink sees the block: with 1000 bytes announced and 900
    // written, a block of 200 raises and none of it is passed on.
    if (fFileWritten + count > fLimits.maxObjectSize)
        fail("OBEX: object too large");
    // More data than announced can never end well: stop at once rather than
    // write the surplus.
    if (fFileLength >= 0 && fFileWritten + count > fFileLength)
        fail("TFormBluetoothBufferServer.tempStreamFinalize: received size doesn't match expected size !");
    fFileWritten += count;
    return fSink.objectWrite(data, count, fFileWritten, fFileLength);
}

void TBluetoothObexBufferServer::tempStreamFinalize()
{
    if (!fStreamOpen)
        return;
    // Here the stream is still open, so an object that came too short is cancelled by the
    // destructor.
    if (fFileLength >= 0 && fFileLength != fFileWritten)
        fail("TFormBluetoothBufferServer.tempStreamFinalize: received size doesn't match expected size !");
    // Copied because resetObject clears both. The stream is marked closed before objectFinish, so
    // if that raises, the handler below cancels once and the destructor does not cancel again.
    const QString name = fFileName;
    const qint64 written = fFileWritten;
    fStreamOpen = false;
    resetObject();
    try {
        fSink.objectFinish(name, written);
    } catch (...) {
        fSink.objectCancel();
        throw;
    }
}

void TBluetoothObexBufferServer::resetObject()
{
    fFileName.clear();
    fFileLength = -2;
    fFileWritten = 0;
}

void TBluetoothObexBufferServer::tempStreamCancel() noexcept
{
    // Repeated calls are harmless: the sink hears of the cancel only while an object is open.
    if (fStreamOpen)
        fSink.objectCancel();
    fStreamOpen = false;
    resetObject();
}
