// The receiver over a socket pair: a picture pushed by a "phone" lands in the
// inbox under a unique name, the notifications arrive, and the "bt:" source
// and the folder watcher see it.
#include "ObexBytes.h"
#include "MediaFakes.h"
#include "UAppExceptions.h"
#include "UQzFileSystemBluetooth.h"
#include "UQzbluetoothTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace obexbytes;

namespace {

// Records every notification; thread-safe.
class RecordingNotif : public IBluetoothObexNotif {
public:
    std::mutex lock;
    QStringList events;
    QStringList stored;
    QStringList errors;
    std::atomic<int> ends { 0 };
    std::atomic<int> failNextEnd { 0 };

    void add(const QString& e)
    {
        std::lock_guard<std::mutex> l(lock);
        events << e;
    }
    QStringList storedNow()
    {
        std::lock_guard<std::mutex> l(lock);
        return stored;
    }
    void OnRecvConnecStart(TBluetoothServiceBase*) override { add(QStringLiteral("start")); }
    void OnRecvFileStart(TBluetoothServiceBase*, const QString& f, qint64 lg) override
    {
        add(QStringLiteral("file %1 %2").arg(f).arg(lg));
    }
    void OnRecvFileProgress(TBluetoothServiceBase*, const QString&, qint64, qint64) override { }
    void OnRecvFileEnd(TBluetoothServiceBase*, const QString& f, qint64 lg) override
    {
        if (failNextEnd.fetch_sub(1) > 0)
            throw ESystem(QStringLiteral("screen busy"));
        std::lock_guard<std::mutex> l(lock);
        stored << f;
        events << QStringLiteral("end %1 %2").arg(f).arg(lg);
    }
    void OnRecvConnecEnd(TBluetoothServiceBase*) override
    {
        add(QStringLiteral("close"));
        ++ends;
    }
    bool OnRecvConnecError(TBluetoothServiceBase*, const std::exception& ex) override
    {
        std::lock_guard<std::mutex> l(lock);
        errors << ExceptionMessage(ex);
        return true;
    }
    void OnRecvServiceError(const std::exception&) override { }
    void OnRecvServiceStatus() override { }
};

// Bounded by far more than a loaded machine needs: the bound only shows a
// wait that never ends.
template <typename F> bool waitFor(F cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// The phone side of a socket pair.
class Phone {
public:
    explicit Phone(TObexFdListener& listener)
    {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        fd = sv[0];
        listener.push(sv[1]);
    }
    ~Phone() { ::close(fd); }
    void send(const QByteArray& b) { ASSERT_EQ(::write(fd, b.constData(), size_t(b.size())), b.size()); }
    // Sends what the kiosk may no longer want: a closed link is no failure.
    void sendQuietly(const QByteArray& b) { (void)::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL); }
    // The kiosk closed the link within ms.
    bool closedWithin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) > 0) {
                char c;
                const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT);
                if (r == 0 || (r < 0 && errno != EAGAIN))
                    return true;
            }
        }
        return false;
    }
    // Puts one object (CONNECT already done) in packets of at most chunk
    // bytes; answers the code of the last response (0 when none came).
    int put(const QString& fileName, const QByteArray& data, bool withLength = true, int chunk = 1000)
    {
        for (qsizetype pos = 0;; pos += chunk) {
            const bool last = pos + chunk >= data.size();
            const QByteArray head
                = pos == 0 ? name(fileName) + (withLength ? length(data.size()) : QByteArray()) : QByteArray();
            sendQuietly(packet(last ? 0x82 : 0x02, head + body(data.mid(pos, chunk), last)));
            const QByteArray answer = read(3);
            if (answer.size() != 3)
                return 0;
            const int code = uint8_t(answer[0]);
            if (last || code != 0x90)
                return code;
        }
    }
    // Reads exactly n bytes of response.
    QByteArray read(int n)
    {
        QByteArray out;
        while (out.size() < n) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buf[64];
            const ssize_t r = ::read(fd, buf, size_t(std::min<qsizetype>(sizeof buf, n - out.size())));
            if (r <= 0)
                break;
            out.append(buf, r);
        }
        return out;
    }
    // Pushes one object in packets of at most chunk bytes of data.
    void push(const QString& fileName, const QByteArray& data, int chunk = 1000)
    {
        send(connect(0x2000));
        read(7);
        for (qsizetype pos = 0; pos < data.size() || pos == 0; pos += chunk) {
            const bool last = pos + chunk >= data.size();
            QByteArray h = pos == 0 ? name(fileName) + length(data.size()) : QByteArray();
            send(packet(last ? 0x82 : 0x02, h + body(data.mid(pos, chunk), last)));
            read(3);
            if (last)
                break;
        }
        send(disconnect());
    }
    int fd = -1;
};

const QStringList kMasks { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png") };

struct Receiver {
    QTemporaryDir tmp;
    QString inbox = tmp.path() + QStringLiteral("/inbox");
    TObexFdListener* listener = nullptr;
    std::shared_ptr<RecordingNotif> notif = std::make_shared<RecordingNotif>();
    std::unique_ptr<TBluetoothObexService> service;

    explicit Receiver(TObexLimits limits = TObexLimits(), TObexInboxLimits inboxLimits = TObexInboxLimits())
    {
        auto l = std::make_unique<TObexFdListener>(QStringLiteral("kiosk"));
        listener = l.get();
        // The tests' folder lies on a disk of any fullness.
        inboxLimits.freeSpaceReserve = std::min<qint64>(inboxLimits.freeSpaceReserve, 0);
        service = std::make_unique<TBluetoothObexService>(kMasks, std::move(l), limits, inboxLimits);
        service->SetOutputPath(inbox);
        service->SetNotif(notif);
        service->SetReceptionEnabled(true);
    }
    QStringList files() { return QDir(inbox).entryList(QDir::Files | QDir::Hidden); }
};

QByteArray jpegBytes()
{
    QTemporaryDir d;
    mediafakes::writeJpeg(d.path() + QStringLiteral("/a.jpg"), 40, 30);
    QFile f(d.path() + QStringLiteral("/a.jpg"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(ObexReceiver, PushedPicturesLandInTheInboxUnderUniqueNames)
{
    Receiver r;
    EXPECT_TRUE(r.service->AdapterConnected());
    EXPECT_EQ(r.service->AdapterName(), QStringLiteral("kiosk"));
    const QByteArray data = jpegBytes();
    for (int i = 0; i < 3; ++i) {
        Phone phone(*r.listener);
        phone.push(QStringLiteral("DCIM/photo.jpg"), data, 100);
        ASSERT_TRUE(waitFor([&] { return r.notif->ends == i + 1; }));
    }
    EXPECT_EQ(r.notif->storedNow(),
              (QStringList { QStringLiteral("photo.jpg"), QStringLiteral("photo-1.jpg"), QStringLiteral("photo-2.jpg") }));
    EXPECT_EQ(r.files(),
              (QStringList { QStringLiteral("photo-1.jpg"), QStringLiteral("photo-2.jpg"), QStringLiteral("photo.jpg") }));
    QFile f(r.inbox + QStringLiteral("/photo-2.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    std::lock_guard<std::mutex> l(r.notif->lock);
    EXPECT_EQ(r.notif->events.mid(0, 4),
              (QStringList { QStringLiteral("start"), QStringLiteral("file photo.jpg %1").arg(data.size()),
                             QStringLiteral("end photo.jpg %1").arg(data.size()), QStringLiteral("close") }));
}

TEST(ObexReceiver, PacketsThatComeInPiecesAreStoredWhole)
{
    // The whole conversation of one object, cut where a phone's link may cut
    // it: the receiver keeps the start of an unfinished packet and reads the
    // rest behind it. A pause after each piece lets the receiver read it
    // alone.
    QByteArray data = jpegBytes();
    while (data.size() < 7000)
        data += data;
    data.truncate(7000);
    const QByteArray first = packet(0x02, name("pieces.jpg") + length(data.size()) + body(data.left(2500)));
    const QByteArray second = packet(0x02, body(data.mid(2500, 2500)));
    const QByteArray last = packet(0x82, body(data.mid(5000), true));
    const QByteArray all = connect(0x2000) + first + second + last + disconnect();
    const qsizetype firstAt = connect(0x2000).size();
    struct Case {
        const char* name;
        std::vector<qsizetype> cuts; // offsets in `all`
    };
    const Case cases[] = {
        { "cut inside a packet's length", { firstAt + 2 } },
        { "cut inside a body, twice", { firstAt + 1000, firstAt + 2000 } },
        { "a packet and the start of the next in one read",
          { firstAt + first.size() + 10, firstAt + first.size() + second.size() + 5 } },
    };
    Receiver r;
    int done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone(*r.listener);
        qsizetype from = 0;
        for (qsizetype cut : c.cuts) {
            phone.send(all.mid(from, cut - from));
            QThread::msleep(30);
            from = cut;
        }
        phone.send(all.mid(from));
        ASSERT_TRUE(waitFor([&] { return r.notif->ends == done + 1; }));
        ++done;
        const QStringList stored = r.notif->storedNow();
        ASSERT_EQ(stored.size(), done);
        QFile f(r.inbox + QLatin1Char('/') + stored.last());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), data);
    }
}

TEST(ObexReceiver, AnObjectCutOffLeavesNothingAndTheNextPhoneIsServed)
{
    Receiver r;
    {
        Phone phone(*r.listener);
        phone.send(connect(0x2000));
        phone.read(7);
        phone.send(packet(0x02, name("cut.jpg") + length(5000) + body(QByteArray(1000, 'c'))));
        EXPECT_EQ(phone.read(3), bytes({ 0x90, 0x00, 0x03 }));
    }
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 1; }));
    EXPECT_TRUE(r.files().isEmpty());

    // A malformed packet ends the connection with an error, nothing stored.
    {
        Phone phone(*r.listener);
        phone.send(connect(0x2000));
        phone.read(7);
        phone.send(bytes({ 0x02, 0x00, 0x01 }));
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> l(r.notif->lock);
            return r.notif->ends == 2 && !r.notif->errors.isEmpty();
        }));
        EXPECT_TRUE(phone.read(1).isEmpty()); // closed by the kiosk
    }
    {
        std::lock_guard<std::mutex> l(r.notif->lock);
        EXPECT_EQ(r.notif->errors, QStringList { QStringLiteral("OBEX: invalid frame length") });
    }
    Phone next(*r.listener);
    next.push(QStringLiteral("ok.png"), "PNGDATA");
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 3; }));
    EXPECT_EQ(r.files(), QStringList { QStringLiteral("ok.png") });
}

TEST(ObexReceiver, AnIdlePhoneIsDisconnected)
{
    TObexLimits limits;
    limits.idleTimeoutMs = 300;
    Receiver r(limits);
    Phone phone(*r.listener);
    phone.send(connect(0x2000));
    phone.read(7);
    // The connection's end is told before its error (the error leaves the
    // connection's thread after its end notice): both are waited for.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(r.notif->lock);
        return r.notif->ends == 1 && !r.notif->errors.isEmpty();
    }));
    std::lock_guard<std::mutex> l(r.notif->lock);
    EXPECT_EQ(r.notif->errors, QStringList { QStringLiteral("OBEX: connection idle for too long") });
}

TEST(ObexReceiver, ReceptionOffEndsEveryConnectionAtOnce)
{
    Receiver r;
    Phone phone(*r.listener);
    phone.send(connect(0x2000));
    ASSERT_EQ(phone.read(7).size(), 7);
    phone.send(packet(0x02, name("late.jpg") + length(2000) + body(QByteArray(1000, 'a'))));
    ASSERT_EQ(phone.read(3), bytes({ 0x90, 0x00, 0x03 }));
    Phone waiting(*r.listener); // connected, nothing sent yet
    ASSERT_TRUE(waitFor([&] { return r.service->ConnectionCount() == 2; }));

    // The customer leaves: his phones are cut off, whatever they were doing.
    r.service->SetReceptionEnabled(false);
    // At once, long before the idle time of 30 s.
    EXPECT_TRUE(phone.closedWithin(10000));
    EXPECT_TRUE(waiting.closedWithin(10000));
    // The next customer: the old connection cannot finish its object.
    r.service->SetReceptionEnabled(true);
    phone.sendQuietly(packet(0x82, body(QByteArray(1000, 'b'), true)));
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 2; }));
    EXPECT_TRUE(r.files().isEmpty());
    EXPECT_TRUE(r.notif->storedNow().isEmpty());

    // A phone of the new customer is served.
    Phone next(*r.listener);
    next.push(QStringLiteral("new.jpg"), "NEW");
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 3; }));
    EXPECT_EQ(r.files(), QStringList { QStringLiteral("new.jpg") });
}

TEST(ObexReceiver, ASlowPhoneDoesNotHoldUpTheOthers)
{
    TObexLimits limits;
    // Twice every wait below: what the test sees meanwhile the slow phone
    // did not hold up.
    limits.idleTimeoutMs = 20000;
    TObexInboxLimits inbox;
    inbox.maxConnections = 2;
    Receiver r(limits, inbox);
    // One phone sends the first bytes of a packet and then nothing.
    Phone slow(*r.listener);
    slow.send(connect(0x2000));
    ASSERT_EQ(slow.read(7).size(), 7);
    const QByteArray slowPut = packet(0x82, name("slow.jpg") + body("SLOW", true));
    slow.send(slowPut.left(5));
    // Another phone is served meanwhile.
    {
        Phone quick(*r.listener);
        quick.send(connect(0x2000));
        ASSERT_EQ(quick.read(7).size(), 7);
        EXPECT_EQ(quick.put(QStringLiteral("quick.jpg"), "QUICK"), 0xA0);
        // One phone more than the kiosk serves at once is closed at once.
        Phone third(*r.listener);
        EXPECT_TRUE(third.closedWithin(10000));
        quick.send(disconnect());
    }
    ASSERT_TRUE(waitFor([&] { return r.notif->storedNow().contains(QStringLiteral("quick.jpg")); }, 10000));
    // The slow phone ends its object when it likes.
    slow.send(slowPut.mid(5));
    EXPECT_EQ(slow.read(3), bytes({ 0xA0, 0x00, 0x03 }));
    EXPECT_EQ(r.files(), (QStringList { QStringLiteral("quick.jpg"), QStringLiteral("slow.jpg") }));
}

TEST(ObexReceiver, EachCustomerHasAQuotaOfObjectsAndBytes)
{
    TObexInboxLimits inbox;
    inbox.maxObjects = 2;
    inbox.maxBytes = 3000;
    Receiver r(TObexLimits(), inbox);
    {
        Phone phone(*r.listener);
        phone.send(connect(0x2000));
        ASSERT_EQ(phone.read(7).size(), 7);
        EXPECT_EQ(phone.put(QStringLiteral("a.jpg"), QByteArray(1000, 'a')), 0xA0);
        EXPECT_EQ(phone.put(QStringLiteral("b.jpg"), QByteArray(1000, 'b')), 0xA0);
        // Forbidden: the customer's number of objects is reached.
        EXPECT_EQ(phone.put(QStringLiteral("c.jpg"), QByteArray(10, 'c')), 0xC3);
        phone.send(disconnect());
    }
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 1; }));
    // Another phone of the same customer shares his quota.
    {
        Phone phone(*r.listener);
        phone.send(connect(0x2000));
        ASSERT_EQ(phone.read(7).size(), 7);
        EXPECT_EQ(phone.put(QStringLiteral("d.jpg"), QByteArray(10, 'd')), 0xC3);
        phone.send(disconnect());
    }
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 2; }));
    EXPECT_EQ(r.files(), (QStringList { QStringLiteral("a.jpg"), QStringLiteral("b.jpg") }));

    // The next customer starts afresh, and his bytes are counted.
    r.service->SetReceptionEnabled(false);
    r.service->SetReceptionEnabled(true);
    Phone phone(*r.listener);
    phone.send(connect(0x2000));
    ASSERT_EQ(phone.read(7).size(), 7);
    EXPECT_EQ(phone.put(QStringLiteral("e.jpg"), QByteArray(2500, 'e')), 0xA0);
    // Too large: announced beyond the rest of the quota, refused before any data.
    EXPECT_EQ(phone.put(QStringLiteral("f.jpg"), QByteArray(1000, 'f')), 0xCD);
    // Without a length the object is refused once it passes the quota.
    EXPECT_EQ(phone.put(QStringLiteral("g.jpg"), QByteArray(1000, 'g'), false, 400), 0xCD);
    EXPECT_EQ(phone.put(QStringLiteral("h.jpg"), QByteArray(400, 'h')), 0xA0);
    phone.send(disconnect());
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 3; }));
    EXPECT_EQ(r.files(), (QStringList { QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("e.jpg"),
                                        QStringLiteral("h.jpg") }));
}

TEST(ObexReceiver, TheInboxDiskKeepsItsReserve)
{
    TObexLimits limits;
    Receiver r(limits);
    // A reserve larger than any disk: nothing fits.
    auto l = std::make_unique<TObexFdListener>(QStringLiteral("kiosk"));
    TObexFdListener* listener = l.get();
    TObexInboxLimits inbox;
    inbox.freeSpaceReserve = TObexInbox::FreeSpace(r.tmp.path()) + (1ll << 40);
    TBluetoothObexService full(kMasks, std::move(l), limits, inbox);
    full.SetOutputPath(r.inbox);
    full.SetNotif(r.notif);
    full.SetReceptionEnabled(true);
    Phone phone(*listener);
    phone.send(connect(0x2000));
    ASSERT_EQ(phone.read(7).size(), 7);
    // Database full, with or without a length announced.
    EXPECT_EQ(phone.put(QStringLiteral("a.jpg"), QByteArray(100, 'a')), 0xE0);
    EXPECT_EQ(phone.put(QStringLiteral("b.jpg"), QByteArray(100, 'b'), false), 0xE0);
    phone.send(disconnect());
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 1; }));
    EXPECT_TRUE(r.files().isEmpty());
}

TEST(ObexReceiver, NamesAPhoneSendsNeverLeadOutOfTheInbox)
{
    // 83 wide characters and "a.jpg": 254 bytes, the longest a phone may
    // send; the second copy cannot take "-1" without a shorter name.
    const QString wide = QString(83, QChar(0x5199)) + QStringLiteral("a.jpg");
    struct Case {
        const char* what;
        QString sent;
        bool kept;
        QString stored; // empty: not compared
    };
    const Case cases[] = {
        { "parent folders", QStringLiteral("../../etc/x.jpg"), true, QStringLiteral("x.jpg") },
        { "Windows parent folders", QStringLiteral("..\\..\\y.jpg"), true, QStringLiteral("y.jpg") },
        { "absolute path", QStringLiteral("/etc/z.jpg"), true, QStringLiteral("z.jpg") },
        { "dot dot", QStringLiteral(".."), false, QString() },
        { "a folder's name", QStringLiteral("DCIM/"), false, QString() },
        { "control character", QStringLiteral("a\rb.jpg"), false, QString() },
        { "Windows reserved signs", QStringLiteral("a:b?.jpg"), true, QStringLiteral("a:b?.jpg") },
        { "long name", wide, true, QString() },
        { "the same long name again", wide, true, QString() },
    };
    Receiver r;
    const QByteArray data = jpegBytes();
    int ends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = r.notif->storedNow().size();
        {
            // A refused object may end the link: nothing is sent after it
            // that could fail loudly.
            Phone phone(*r.listener);
            phone.sendQuietly(connect(0x2000));
            phone.read(7);
            phone.put(c.sent, data);
            phone.sendQuietly(disconnect());
        }
        ASSERT_TRUE(waitFor([&] { return r.notif->ends == ends + 1; }));
        ++ends;
        const QStringList stored = r.notif->storedNow();
        if (!c.kept) {
            EXPECT_EQ(stored.size(), before);
            continue;
        }
        ASSERT_EQ(stored.size(), before + 1);
        if (!c.stored.isEmpty())
            EXPECT_EQ(stored.last(), c.stored);
        QFile f(r.inbox + QLatin1Char('/') + stored.last());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << stored.last().toStdString();
        EXPECT_EQ(f.readAll(), data);
    }
    // Both long pictures are kept, under names the system takes, and
    // nothing was written beside the inbox.
    const QStringList stored = r.notif->storedNow();
    ASSERT_GE(stored.size(), 2);
    EXPECT_NE(stored.at(stored.size() - 2), stored.last());
    EXPECT_TRUE(stored.last().endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(r.files().size(), stored.size());
    EXPECT_EQ(QDir(r.tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList { QStringLiteral("inbox") });
}

TEST(ObexReceiver, StoringNeverReplacesAFile)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QFile existing(dir + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    QFile partial(dir + QStringLiteral("/.x.partial"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("new");
    partial.close();
    EXPECT_EQ(TObexInboxSink::storeUnique(dir, QStringLiteral("a.jpg"), partial.fileName()), QStringLiteral("a-1.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(partial.fileName()));
    // A name without extension takes the number at its end.
    QFile p2(dir + QStringLiteral("/.y.partial"));
    ASSERT_TRUE(p2.open(QIODevice::WriteOnly));
    p2.close();
    QFile::copy(dir + QStringLiteral("/a.jpg"), dir + QStringLiteral("/noext"));
    EXPECT_EQ(TObexInboxSink::storeUnique(dir, QStringLiteral("noext"), p2.fileName()), QStringLiteral("noext-1"));
}

TEST(ObexReceiver, QueuedNotificationsRunOnTheContextThread)
{
    QObject context;
    auto target = std::make_shared<RecordingNotif>();
    auto queued = std::make_shared<TQueuedObexNotif>(&context, target);
    std::thread t([&] {
        queued->OnRecvFileEnd(nullptr, QStringLiteral("x.jpg"), 3);
        EXPECT_TRUE(queued->OnRecvConnecError(nullptr, ESystem(QStringLiteral("boom"))));
    });
    t.join();
    EXPECT_TRUE(target->storedNow().isEmpty()); // nothing ran on the receiver's thread
    ASSERT_TRUE(waitFor([&] { return !target->storedNow().isEmpty(); }));
    EXPECT_EQ(target->storedNow(), QStringList { QStringLiteral("x.jpg") });
    ASSERT_TRUE(waitFor([&] { std::lock_guard<std::mutex> l(target->lock); return !target->errors.isEmpty(); }));
}

TEST(ObexReceiver, ProgressFasterThanTheMainThreadArrivesOnceWithItsLatestFigures)
{
    // A receiver tells its progress per packet; the main thread, busy, gets
    // one notification with the latest figures, still between the file's
    // start and its end, and the next file's progress on its own.
    class OrderNotif : public RecordingNotif {
    public:
        void OnRecvFileProgress(TBluetoothServiceBase*, const QString& f, qint64 w, qint64 e) override
        {
            add(QStringLiteral("progress %1 %2/%3").arg(f).arg(w).arg(e));
        }
    };
    QObject context;
    auto target = std::make_shared<OrderNotif>();
    auto queued = std::make_shared<TQueuedObexNotif>(&context, target);
    std::thread t([&] {
        queued->OnRecvFileStart(nullptr, QStringLiteral("a.jpg"), 300);
        for (int i = 1; i <= 3; ++i)
            queued->OnRecvFileProgress(nullptr, QStringLiteral("a.jpg"), i * 100, 300);
        queued->OnRecvFileEnd(nullptr, QStringLiteral("a.jpg"), 300);
        queued->OnRecvFileStart(nullptr, QStringLiteral("b.jpg"), 200);
        queued->OnRecvFileProgress(nullptr, QStringLiteral("b.jpg"), 100, 200);
        queued->OnRecvFileProgress(nullptr, QStringLiteral("b.jpg"), 200, 200);
    });
    t.join();
    const QStringList expected { QStringLiteral("file a.jpg 300"), QStringLiteral("progress a.jpg 300/300"),
                                 QStringLiteral("end a.jpg 300"), QStringLiteral("file b.jpg 200"),
                                 QStringLiteral("progress b.jpg 200/200") };
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> l(target->lock);
        return target->events.size() >= expected.size();
    }));
    QCoreApplication::processEvents();
    std::lock_guard<std::mutex> l(target->lock);
    EXPECT_EQ(target->events, expected);
}

TEST(BluetoothInbox, PushedPictureReachesTheBtSourceOnceAndAgainAfterReenabling)
{
    Receiver r;
    mediafakes::MediaMainFrame main(r.tmp.path());
    auto bt = std::make_shared<TQzfsFolderBluetoothRoot>(&main, QStringLiteral("bt:"), r.inbox);
    EXPECT_FALSE(bt->IsVisible());
    {
        Phone phone(*r.listener);
        phone.push(QStringLiteral("photo.jpg"), jpegBytes());
    }
    ASSERT_TRUE(waitFor([&] { return r.notif->ends == 1; }));
    EXPECT_TRUE(bt->IsVisible());
    EXPECT_EQ(bt->folderLabel(), QStringLiteral("Bluetooth"));
    auto img = bt->ImageFind(QStringLiteral("photo.jpg"), QString(), QString());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->ImageID(), QStringLiteral("bt:\\photo.jpg"));
    EXPECT_EQ(img->ImageSize().toSize(), QSize(40, 30));

    // The watcher of a folder filled by another program reports the same file
    // once per enabling.
    auto watchNotif = std::make_shared<RecordingNotif>();
    TBluetoothExternService watcher(kMasks, QStringLiteral("KIOSK-1"), QStringLiteral("1234"));
    watcher.SetOutputPath(r.inbox);
    watcher.SetNotif(watchNotif);
    EXPECT_EQ(watcher.AdapterName(), QStringLiteral("KIOSK-1"));
    EXPECT_EQ(watcher.AdapterPwd(), QStringLiteral("1234"));
    QFile(r.inbox + QStringLiteral("/readme.txt")).open(QIODevice::WriteOnly);
    QDir().mkpath(r.inbox + QStringLiteral("/sub"));
    QFile::copy(r.inbox + QStringLiteral("/photo.jpg"), r.inbox + QStringLiteral("/sub/deep.jpg"));
    watcher.SetReceptionEnabled(true);
    ASSERT_TRUE(waitFor([&] { return !watchNotif->storedNow().isEmpty(); }));
    watcher.BluetoothFileScan();
    EXPECT_EQ(watchNotif->storedNow(), QStringList { QStringLiteral("photo.jpg") });
    watcher.SetReceptionEnabled(false);
    watcher.SetReceptionEnabled(true);
    ASSERT_TRUE(waitFor([&] { return watchNotif->storedNow().size() == 2; }));
    EXPECT_EQ(watchNotif->storedNow(), (QStringList { QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg") }));
    watcher.SetAppTerminated(true);
    EXPECT_FALSE(watcher.AdapterConnected());
}

TEST(BluetoothInbox, AFileWhoseNotificationFailedIsReportedAgain)
{
    QTemporaryDir tmp;
    QFile(tmp.path() + QStringLiteral("/a.jpg")).open(QIODevice::WriteOnly);
    auto notif = std::make_shared<RecordingNotif>();
    notif->failNextEnd = 1;
    TBluetoothExternService watcher(kMasks, QStringLiteral("id"), QString());
    watcher.SetOutputPath(tmp.path());
    watcher.SetNotif(notif);
    watcher.SetReceptionEnabled(true);
    ASSERT_TRUE(waitFor([&] { return !notif->storedNow().isEmpty(); }));
    {
        std::lock_guard<std::mutex> l(notif->lock);
        EXPECT_EQ(notif->errors, QStringList { QStringLiteral("screen busy") });
        EXPECT_EQ(notif->stored, QStringList { QStringLiteral("a.jpg") });
    }
}

TEST(BluetoothService, PhonesFindTheKioskAsBrindlewickBluetooth)
{
    EXPECT_EQ(TBluetoothObexService::ServiceName(), QStringLiteral("Brindlewick Bluetooth"));
    // What BlueZ receives for the Object Push profile.
    const QVariantMap options = TBluezObexListener::ProfileOptions(TBluetoothObexService::ServiceName(), 9);
    EXPECT_EQ(options.value(QStringLiteral("Name")).toString(), QStringLiteral("Brindlewick Bluetooth"));
    EXPECT_EQ(options.value(QStringLiteral("Role")).toString(), QStringLiteral("server"));
    EXPECT_EQ(options.value(QStringLiteral("Channel")).value<quint16>(), 9);
    EXPECT_FALSE(options.value(QStringLiteral("RequireAuthentication")).toBool());
    EXPECT_FALSE(options.value(QStringLiteral("RequireAuthorization")).toBool());
    EXPECT_EQ(QString::fromLatin1(TBluezObexListener::kObjectPushUuid), QStringLiteral("00001105-0000-1000-8000-00805f9b34fb"));
}
