/*
 * Feeds the input to an OBEX session in pieces, with CheckingSink at the receiving end to abort on
 * calls out of order or past the limits. After each read the queued responses are parsed and the
 * session's view of an open object is compared with the sink's. Both sides take the size cap from
 * the same limits.
 */
#include "ObexFuzzEntry.h"

#include "UAppExceptions.h"
#include "UQzbluetoothObex.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Keeps nothing but the state the session must respect.
class CheckingSink : public IObexObjectSink {
public:
    explicit CheckingSink(qint64 cap) : fCap(cap) { }
    bool open = false;
    qint64 written = 0;
    qint64 expected = -1;

    // Refusing .txt names exercises the path where an object is turned down before objectStart.
    uint8_t objectAccepted(const QString& name, qint64) override
    {
        check(!open && !name.isEmpty());
        return name.endsWith(QLatin1String(".txt")) ? obex::kUnsupportedMediaType : 0;
    }
    void objectStart(const QString& name, qint64 lgExpected) override
    {
        check(!open && !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
              && name != QLatin1String("..") && name != QLatin1String("."));
        open = true;
        written = 0;
        expected = lgExpected;
    }
    // With the cap of 4096, a total of 2049 is checked and recorded, then refused; open stays true
    // until objectCancel or objectFinish.
    uint8_t objectWrite(const char* data, qsizetype count, qint64 total, qint64 lgExpected) override
    {
        check(open && count >= 0 && total == written + count && total <= fCap);
        check(lgExpected < 0 || total <= lgExpected);
        // volatile keeps the compiler from dropping reads whose result nobody uses.
        volatile char sum = 0;
        for (qsizetype i = 0; i < count; ++i) // every byte handed over must be readable
            sum = char(sum + data[i]);
        written = total;
        // A quota that runs out half-way: the object is dropped, the
        // connection goes on.
        return total > fCap / 2 ? obex::kRequestEntityTooLarge : 0;
    }
    QString objectFinish(const QString& name, qint64 total) override
    {
        check(open && total == written && (expected < 0 || expected == total));
        open = false;
        return name;
    }
    void objectCancel() noexcept override { open = false; }

private:
    qint64 fCap;
};

// The seven-byte success is tried first, because a three-byte success starts with the same code
// and only the length byte tells them apart.
void checkResponses(const QByteArray& out)
{
    qsizetype pos = 0;
    while (pos < out.size()) {
        const auto code = uint8_t(out[pos]);
        if (code == obex::kSuccess && pos + 7 <= out.size() && out[pos + 2] == 7) {
            pos += 7;
            continue;
        }
        check(pos + 3 <= out.size() && out[pos + 1] == 0 && out[pos + 2] == 3);
        check(code == obex::kSuccess || code == obex::kContinue || code == obex::kServiceUnavailable
              || code == obex::kUnsupportedMediaType || code == obex::kRequestEntityTooLarge);
        pos += 3;
    }
}

} // namespace

void ObexFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Bit 0 set disables reception. The higher bits size the reads: 0 or 1 gives a single read, 2
    // gives 2 bytes, 64 gives 1.
    const uint8_t mode = data[0];
    ++data;
    --size;
    TObexLimits limits;
    limits.maxObjectSize = 4096;
    limits.maxNameLength = 64;
    CheckingSink sink(limits.maxObjectSize);
    {
        const bool enabled = (mode & 1) == 0;
        // The inner scope destroys the session before the last check, so an object still open by
        // then must have been cancelled.
        TBluetoothObexBufferServer session(sink, [enabled] { return enabled; }, limits);
        // Reads of 1 .. 32 bytes, or all at once.
        const size_t chunk = (mode >> 1) == 0 ? size : size_t((mode >> 1) & 31) + 1;
        try {
            for (size_t pos = 0; pos < size; pos += chunk) {
                const size_t n = std::min(chunk, size - pos);
                const bool goOn = session.ProcessRecvData(reinterpret_cast<const char*>(data + pos), qsizetype(n));
                checkResponses(session.takeResponses());
                check(session.objectOpen() == sink.open);
                if (!goOn)
                    break;
            }
        } catch (const ESystem&) {
        }
    }
    check(!sink.open);
}
