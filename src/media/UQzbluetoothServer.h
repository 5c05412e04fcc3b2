#pragma once
// Reception of pictures sent from phones over Bluetooth: the notification
// interface of the reception services, their common base, the OBEX Object
// Push receiver (TBluetoothObexService) and the inbox sink that stores what it
// receives. The watcher of a folder filled by another program is in
// UQzFileSystemBluetooth.
#include "UQzbluetoothObex.h"

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QTemporaryFile>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TBluetoothServiceBase;

// Notifications of a reception service to its owner. The first six are
// called on the service's own thread; an implementation must not block on the
// main thread (see TQueuedObexNotif).
class IBluetoothObexNotif {
public:
    virtual ~IBluetoothObexNotif() = default;
    virtual void OnRecvConnecStart(TBluetoothServiceBase* sender) = 0;
    virtual void OnRecvFileStart(TBluetoothServiceBase* sender, const QString& fname, qint64 lgExpected) = 0;
    virtual void OnRecvFileProgress(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten,
                                    qint64 lgExpected) = 0;
    // The object is stored in the output folder under fname (name only).
    virtual void OnRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten) = 0;
    virtual void OnRecvConnecEnd(TBluetoothServiceBase* sender) = 0;
    // True: the owner handled the error; false: the service logs it.
    virtual bool OnRecvConnecError(TBluetoothServiceBase* sender, const std::exception& ex) = 0;
    virtual void OnRecvServiceError(const std::exception& ex) = 0;
    virtual void OnRecvServiceStatus() = 0;
};
using IBluetoothObexNotifRef = std::shared_ptr<IBluetoothObexNotif>;

// Base of both reception services. The flags are read by the service's thread
// at each step and written by the owner's: they are atomic.
class TBluetoothServiceBase {
public:
    explicit TBluetoothServiceBase(const QStringList& extSupported);
    virtual ~TBluetoothServiceBase();
    TBluetoothServiceBase(const TBluetoothServiceBase&) = delete;
    TBluetoothServiceBase& operator=(const TBluetoothServiceBase&) = delete;

    virtual void SetOutputPath(const QString& path);
    virtual QString OutputPath();
    virtual void SetReceptionEnabled(bool val) { fReceptionEnabled = val; }
    virtual void SetAppTerminated(bool val) { fAppTerminated = val; }
    virtual QString AdapterName() = 0;
    virtual QString AdapterPwd() = 0;
    virtual bool AdapterConnected() = 0;

    bool ReceptionEnabled() const { return fReceptionEnabled; }
    bool AppTerminated() const { return fAppTerminated; }
    IBluetoothObexNotifRef Notif() const;
    void SetNotif(IBluetoothObexNotifRef notif);
    const QStringList& ExtSupported() const { return fExtSupported; }

protected:
    // Offers an error of the service's loop to the owner, else logs it.
    void reportLoopError(const std::exception& ex, const QString& logLine);

    std::atomic<bool> fAppTerminated { false };
    std::atomic<bool> fReceptionEnabled { false };
    mutable std::mutex fFieldsLock;
    QString fOutputPath;
    IBluetoothObexNotifRef fNotif;
    QStringList fExtSupported;
};

// One connected phone as the receiver sees it.
class IObexStream {
public:
    virtual ~IObexStream() = default;
    // Waits up to timeoutMs for data: the bytes read (at most max), 0 when
    // nothing came, -1 when the link is gone.
    virtual qsizetype recv(char* buf, qsizetype max, int timeoutMs) = 0;
    virtual bool sendAll(const QByteArray& data) = 0;
    // Cuts the link from another thread: a waiting recv returns at once and
    // every later call fails. The stream stays valid until it is freed.
    virtual void interrupt() { }
};

// Where phones connect: the Bluetooth service, or a socket pair in tests.
class IObexListener {
public:
    virtual ~IObexListener() = default;
    // The next connection, or null when none came within timeoutMs.
    virtual std::unique_ptr<IObexStream> accept(int timeoutMs) = 0;
    virtual bool adapterConnected() = 0;
    virtual QString adapterName() = 0;
};

// Bounds of what one customer may leave in the inbox, over all the phones he
// connects between two resets of the reception.
struct TObexInboxLimits {
    // Objects stored.
    int maxObjects = 1000;
    // Bytes stored.
    qint64 maxBytes = 4ll << 30;
    // Free space the inbox's disk keeps: an object that would eat into it
    // is refused.
    qint64 freeSpaceReserve = 1ll << 30;
    // Phones served at once; one more is disconnected at once.
    int maxConnections = 7;
};

// The reception folder as every connection of one service shares it: the
// customer's quota of objects and bytes, the free-space reserve, and the
// reception period. Each time reception is switched off a new period begins;
// an object of an older period is never stored, so once reception is off
// nothing more lands in the folder the next customer will see.
class TObexInbox {
public:
    explicit TObexInbox(TObexInboxLimits limits) : fLimits(limits) { }

    // The current reception period.
    quint64 period() const;
    // Switches reception on or off; off begins a new period with an empty quota.
    void setEnabled(bool enabled);
    bool enabledIn(quint64 period) const;

    // An object of the given length (-1: unknown) is about to arrive in dir:
    // 0 when it may, else the response code of the refusal.
    uint8_t admit(quint64 period, const QString& dir, qint64 lgExpected);
    // count more bytes of an admitted object: 0, or the refusal.
    uint8_t grow(quint64 period, const QString& dir, qint64 count);
    // An admitted object that will not be stored, with the bytes it took.
    void release(quint64 period, qint64 bytes);
    // Moves the complete object from partialPath to its final name in dir
    // (see TObexInboxSink::storeUnique) and counts it; raises when its
    // reception period is over.
    QString store(quint64 period, const QString& dir, const QString& name, const QString& partialPath);

    // Free bytes on the disk of dir; -1 when unknown.
    static qint64 FreeSpace(const QString& dir);

private:
    uint8_t roomFor(const QString& dir, qint64 bytes);

    const TObexInboxLimits fLimits;
    mutable std::mutex fLock;
    quint64 fPeriod = 1;
    bool fEnabled = false;
    int fObjects = 0;      // stored this period
    int fObjectsOpen = 0;  // admitted, not stored yet
    qint64 fBytes = 0;     // stored and being received this period
    qint64 fSinceCheck = 0; // bytes received since the last free-space check
};

// Stores the objects of one connection in the output folder: the data go to
// a hidden ".partial" file there, the final name is taken with an exclusive
// create ("photo.jpg", else "photo-1.jpg", "photo-2.jpg" ...) and the
// partial file renamed over it, so two objects never share a name and no
// existing file is replaced. Only picture names are taken, within the
// customer's quota (TObexInbox).
class TObexInboxSink : public IObexObjectSink {
public:
    TObexInboxSink(TBluetoothServiceBase* service, TObexInbox& inbox, quint64 period);
    ~TObexInboxSink() override;

    uint8_t objectAccepted(const QString& name, qint64 lgExpected) override;
    void objectStart(const QString& name, qint64 lgExpected) override;
    uint8_t objectWrite(const char* data, qsizetype count, qint64 written, qint64 lgExpected) override;
    QString objectFinish(const QString& name, qint64 written) override;
    void objectCancel() noexcept override;

    // Creates the file name (or name-n) exclusively in dir and renames
    // partialPath over it; answers the name taken.
    static QString storeUnique(const QString& dir, const QString& name, const QString& partialPath);

private:
    TBluetoothServiceBase* fService;
    TObexInbox& fInbox;
    const quint64 fPeriod;
    QString fDir;
    bool fAdmitted = false;
    qint64 fCounted = 0;
    std::unique_ptr<QTemporaryFile> fTemp;
    QString fFileName;
};

// The OBEX Object Push receiver: one thread accepts the phones, each phone is
// served by a thread of its own through a TBluetoothObexBufferServer, so a
// slow phone never holds up the others.
class TBluetoothObexService : public TBluetoothServiceBase {
public:
    // Starts the receiver thread when the listener has a working adapter.
    TBluetoothObexService(const QStringList& extSupported, std::unique_ptr<IObexListener> listener,
                          TObexLimits limits = TObexLimits(), TObexInboxLimits inboxLimits = TObexInboxLimits());
    // Stops and joins every thread before the listener is freed.
    ~TBluetoothObexService() override;

    QString OutputPath() override;
    void SetOutputPath(const QString& path) override;
    // Off ends every connection at once (see TObexInbox).
    void SetReceptionEnabled(bool val) override;
    QString AdapterName() override;
    QString AdapterPwd() override { return QString(); }
    bool AdapterConnected() override;

    // Phones connected now.
    int ConnectionCount() const;

    // Waits at most 100 ms per step.
    static constexpr int kWaitMs = 100;
    // The name under which phones find the kiosk's Object Push service:
    // the program's name followed by " Bluetooth".
    static QString ServiceName();

private:
    struct Connection {
        std::unique_ptr<IObexStream> stream; // guarded by fConnLock
        std::thread thread;
        std::atomic<bool> finished { false };
    };

    void BluetoothListen();
    void connectionRun(Connection* conn);
    void BluetoothConnection(IObexStream& stream, quint64 period);
    // Joins the threads of the connections that ended; all of them with all.
    void connectionsReap(bool all);

    std::unique_ptr<IObexListener> fListener;
    TObexLimits fLimits;
    TObexInbox fInbox;
    const int fMaxConnections;
    mutable std::mutex fConnLock;
    std::vector<std::unique_ptr<Connection>> fConnections;
    std::thread fThread;
};

// Hands every notification of a service's thread to a target on the thread
// of `context` (the main thread) through its event queue and returns at once:
// the receiver never waits for the main thread, so stopping the service from
// the main thread cannot dead-lock. A connection error is answered true (the
// target gets it as text) so the service does not log it twice. The sender
// pointer given to the target is only an identity: by the time the queued
// call runs, the service may be gone.
class TQueuedObexNotif : public IBluetoothObexNotif {
public:
    TQueuedObexNotif(QObject* context, IBluetoothObexNotifRef target);

    void OnRecvConnecStart(TBluetoothServiceBase* sender) override;
    void OnRecvFileStart(TBluetoothServiceBase* sender, const QString& fname, qint64 lgExpected) override;
    void OnRecvFileProgress(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten,
                            qint64 lgExpected) override;
    void OnRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten) override;
    void OnRecvConnecEnd(TBluetoothServiceBase* sender) override;
    bool OnRecvConnecError(TBluetoothServiceBase* sender, const std::exception& ex) override;
    void OnRecvServiceError(const std::exception& ex) override;
    void OnRecvServiceStatus() override;

private:
    // The progress of one connection's object, posted and not delivered
    // yet: later progress of that connection updates it instead of posting
    // again (a post per packet woke the main thread per packet).
    struct Progress {
        TBluetoothServiceBase* sender = nullptr;
        QString fname;
        qint64 written = 0;
        qint64 expected = 0;
    };
    struct Pending {
        std::mutex lock;
        std::map<std::thread::id, std::shared_ptr<Progress>> open; // by connection thread
    };
    void post(std::function<void(IBluetoothObexNotif&)> call);

    QPointer<QObject> fContext;
    IBluetoothObexNotifRef fTarget;
    std::shared_ptr<Pending> fPending = std::make_shared<Pending>();
};
