// OBEX Object Push receiving throughput with 64 KiB packets.
//
// Printed first, paired in one run: the whole receiver over a socket pair
// into its inbox folder (its own connection thread, the session, the
// ".partial" file, the exclusive final name, the notifications queued for
// the main thread), against the yardstick: the same conversation (the same
// packets, the same answers) served by the plainest code that can hold it,
// on a thread of its own: each packet read whole, its body written to a
// file, its answer sent. In each round both receive the same object, the
// one that goes first alternating; the figure that counts is the median of
// the per-round ratios of throughput (ours / yardstick: 1 is as fast).
//
// Then the protocol session alone (bytes in, nothing stored), with the
// benchmark library.
//
// Every object ours stored is compared with the one the phone sent.
//
//   bench_obex [--pair_rounds=N] [--object_mib=N] [benchmark options]
#include "BenchPairs.h"
#include "ObexBytes.h"
#include "UQzbluetoothObex.h"
#include "UQzbluetoothTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace obexbytes;

namespace {

constexpr int kMaxPacket = 0xFFFF;
// Body bytes per packet: the packet less its opcode and length (3) and the
// body header (3).
constexpr int kChunk = kMaxPacket - 6;

// The bytes of an object: no two packets alike, so that a body stored out
// of place shows.
QByteArray objectBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((uint32_t(i) * 2654435761u) >> 24);
    return data;
}

// The PUT packets of one object of `size` bytes, as a phone sends them.
QList<QByteArray> putPackets(const QString& fileName, qsizetype size)
{
    const QByteArray data = objectBytes(size);
    QList<QByteArray> out;
    // The first packet carries the name and length: its body is smaller.
    const QByteArray first = name(fileName) + length(size);
    qsizetype pos = 0;
    bool firstPacket = true;
    while (pos < size || firstPacket) {
        const QByteArray head = firstPacket ? first : QByteArray();
        const qsizetype room = kChunk - head.size();
        const bool last = pos + room >= size;
        out << packet(last ? 0x82 : 0x02, head + body(data.mid(pos, room), last));
        pos += room;
        firstPacket = false;
    }
    return out;
}

class CountingSink : public IObexObjectSink {
public:
    uint8_t objectAccepted(const QString&, qint64) override { return 0; }
    void objectStart(const QString&, qint64) override { }
    uint8_t objectWrite(const char*, qsizetype count, qint64, qint64) override
    {
        bytes += count;
        return 0;
    }
    QString objectFinish(const QString& name, qint64) override { return name; }
    void objectCancel() noexcept override { }
    qint64 bytes = 0;
};

void BM_ObexSession(benchmark::State& state)
{
    const qsizetype size = state.range(0) << 20;
    const QList<QByteArray> packets = putPackets(QStringLiteral("photo.jpg"), size);
    const QByteArray hello = connect(kMaxPacket);
    for (auto _ : state) {
        CountingSink sink;
        TBluetoothObexBufferServer session(sink, [] { return true; });
        session.ProcessRecvData(hello);
        for (const QByteArray& p : packets)
            session.ProcessRecvData(p);
        benchmark::DoNotOptimize(session.takeResponses());
        if (sink.bytes != size)
            state.SkipWithError("object not received whole");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ObexSession)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

bool readFull(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool writeFull(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads one response packet; false when the receiver went away.
bool readResponse(int fd)
{
    char head[3];
    if (!readFull(fd, head, 3))
        return false;
    int rest = ((uint8_t(head[1]) << 8) | uint8_t(head[2])) - 3;
    char skip[256];
    return rest <= 0 || readFull(fd, skip, size_t(std::min<int>(rest, int(sizeof skip))));
}

// The phone: CONNECT, the PUT packets each waiting for its answer, and
// DISCONNECT. True when every answer came.
bool phonePush(int fd, const QList<QByteArray>& packets)
{
    const QByteArray hello = connect(kMaxPacket);
    bool ok = writeFull(fd, hello.constData(), size_t(hello.size())) && readResponse(fd);
    for (const QByteArray& p : packets)
        ok = ok && writeFull(fd, p.constData(), size_t(p.size())) && readResponse(fd);
    const QByteArray bye = disconnect();
    return ok && writeFull(fd, bye.constData(), size_t(bye.size()));
}

// The yardstick receiver: each packet read whole (its length, then the
// rest), the body of a PUT written to the file its name opened, the answer
// sent; the file closed at the end of the body.
void plainReceiver(int fd, const QByteArray& dir)
{
    std::vector<char> pkt(65536);
    const auto* u = reinterpret_cast<const uint8_t*>(pkt.data());
    int out = -1;
    for (;;) {
        if (!readFull(fd, pkt.data(), 3))
            break;
        const int len = (u[1] << 8) | u[2];
        if (len < 3 || !readFull(fd, pkt.data() + 3, size_t(len - 3)))
            break;
        const uint8_t op = u[0];
        if (op == 0x80) {
            const char answer[7] = { char(0xA0), 0, 7, 0x10, 0, pkt[5], pkt[6] };
            writeFull(fd, answer, 7);
            continue;
        }
        if (op != 0x02 && op != 0x82)
            break;
        bool end = false;
        for (int pos = 3; pos + 2 < len;) {
            const uint8_t id = u[pos];
            const int hl = (id & 0xC0) == 0x80 ? 2 : (id & 0xC0) == 0xC0 ? 5 : ((u[pos + 1] << 8) | u[pos + 2]);
            if (hl < 2)
                break;
            if (id == 0x01 && out < 0)
                out = ::open((dir + "/photo.jpg").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if ((id == 0x48 || id == 0x49) && out >= 0) {
                if (::write(out, pkt.data() + pos + 3, size_t(hl - 3)) != hl - 3)
                    std::abort();
                end = id == 0x49;
            }
            pos += hl;
        }
        if (end) {
            ::close(out);
            out = -1;
        }
        const char answer[3] = { char(op == 0x82 ? 0xA0 : 0x90), 0, 3 };
        writeFull(fd, answer, 3);
    }
    if (out >= 0)
        ::close(out);
    ::close(fd);
}

// What the main thread does with the notifications: nothing.
class QuietNotif : public IBluetoothObexNotif {
public:
    void OnRecvConnecStart(TBluetoothServiceBase*) override { }
    void OnRecvFileStart(TBluetoothServiceBase*, const QString&, qint64) override { }
    void OnRecvFileProgress(TBluetoothServiceBase*, const QString&, qint64, qint64) override { }
    void OnRecvFileEnd(TBluetoothServiceBase*, const QString&, qint64) override { }
    void OnRecvConnecEnd(TBluetoothServiceBase*) override { }
    bool OnRecvConnecError(TBluetoothServiceBase*, const std::exception&) override { return true; }
    void OnRecvServiceError(const std::exception&) override { }
    void OnRecvServiceStatus() override { }
};

void emptyFolder(const QString& dir)
{
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir + QLatin1Char('/') + f);
}

void printPairs(int rounds, int objectMib)
{
    const qsizetype size = qsizetype(objectMib) << 20;
    const QList<QByteArray> packets = putPackets(QStringLiteral("photo.jpg"), size);
    const QByteArray sent = objectBytes(size);
    QTemporaryDir tmp;
    const QString inbox = tmp.path() + QStringLiteral("/inbox");
    const QString plainDir = tmp.path() + QStringLiteral("/plain");
    QDir().mkpath(plainDir);

    auto listener = std::make_unique<TObexFdListener>(QStringLiteral("bench"));
    TObexFdListener* accepting = listener.get();
    TBluetoothObexService service({ QStringLiteral("*.jpg") }, std::move(listener));
    service.SetOutputPath(inbox);
    // As the program has it: every notification queued for the main thread.
    QObject mainThreadContext;
    auto quiet = std::make_shared<TQueuedObexNotif>(&mainThreadContext, std::make_shared<QuietNotif>());
    service.SetNotif(quiet);
    service.SetReceptionEnabled(true);

    auto ours = [&] {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            std::abort();
        QElapsedTimer t;
        t.start();
        accepting->push(sv[1]);
        const bool ok = phonePush(sv[0], packets);
        const double ns = double(t.nsecsElapsed());
        ::close(sv[0]);
        if (!ok || !QFileInfo::exists(inbox + QStringLiteral("/photo.jpg"))) {
            std::fprintf(stderr, "the receiver did not store the object\n");
            std::abort();
        }
        QFile stored(inbox + QStringLiteral("/photo.jpg"));
        if (!stored.open(QIODevice::ReadOnly) || stored.readAll() != sent) {
            std::fprintf(stderr, "the stored object is not the phone's\n");
            std::abort();
        }
        emptyFolder(inbox);
        QCoreApplication::processEvents();
        return ns;
    };
    const QByteArray plainNative = QFile::encodeName(plainDir);
    auto plain = [&] {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            std::abort();
        QElapsedTimer t;
        t.start();
        std::thread receiver([&] { plainReceiver(sv[1], plainNative); });
        const bool ok = phonePush(sv[0], packets);
        const double ns = double(t.nsecsElapsed());
        ::close(sv[0]);
        receiver.join();
        if (!ok || QFileInfo(plainDir + QStringLiteral("/photo.jpg")).size() != size)
            std::abort();
        emptyFolder(plainDir);
        return ns;
    };
    const benchpairs::Rounds r = benchpairs::run(rounds, { ours, plain });
    const auto mibPerSec = [&](double ns) { return double(objectMib) / (ns / 1e9); };
    // Throughput ratio: the yardstick's time over ours.
    std::printf("Bluetooth receive, %d rounds of a %d MiB object in 64 KiB packets over a socket pair: "
                "ours %.0f MiB/s, plain copy into a file %.0f MiB/s (medians); "
                "ours / plain copy (throughput), median of the pair ratios: %.2fx; load average %.1f\n",
                rounds, objectMib, mibPerSec(r.medianTime(0)), mibPerSec(r.medianTime(1)), r.medianRatio(1, 0),
                benchpairs::loadAverage());
    std::fflush(stdout);
}

int takeObjectMib(int& argc, char** argv)
{
    int mib = 8;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--object_mib=", 13) == 0) {
            mib = std::max(1, std::atoi(argv[i] + 13));
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    return mib;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = benchpairs::takeRounds(argc, argv, 41);
    const int objectMib = takeObjectMib(argc, argv);
    printPairs(rounds, objectMib);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
