/*
 * Accepts phones that connect over Bluetooth and stores the pictures they push as files in an
 * output folder. One thread waits for connections and starts a thread per phone, which reads
 * packets into a buffer and feeds them to an OBEX session; the session's sink asks the shared
 * inbox for room, writes a partial file and has the inbox rename it once complete. A period number
 * ties a connection and its objects to one stretch of reception, so switching reception off makes
 * the inbox refuse whatever was still under way. Connections share the inbox counters under one
 * lock and the list of streams under another. Progress and errors go to a notification object,
 * which may be the queued one at the end that passes them on through a Qt event loop.
 */
#include "UQzbluetoothServer.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UFileName.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

// --- TBluetoothServiceBase ---------------------------------------------------

TBluetoothServiceBase::TBluetoothServiceBase(const QStringList& extSupported) : fExtSupported(extSupported) { }

TBluetoothServiceBase::~TBluetoothServiceBase() = default;

void TBluetoothServiceBase::SetOutputPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(fFieldsLock);
    fOutputPath = path;
}

QString TBluetoothServiceBase::OutputPath()
{
    std::lock_guard<std::mutex> lock(fFieldsLock);
    return fOutputPath;
}

// Hands out a copy of the shared pointer, so the notification object stays alive during a call
// made on it even if SetNotif replaces it meanwhile. The lock is released before the caller uses
// it, so a callback may itself call SetNotif or OutputPath.
IBluetoothObexNotifRef TBluetoothServiceBase::Notif() const
{
    std::lock_guard<std::mutex> lock(fFieldsLock);
    return fNotif;
}

void TBluetoothServiceBase::SetNotif(IBluetoothObexNotifRef notif)
{
    std::lock_guard<std::mutex> lock(fFieldsLock);
    fNotif = std::move(notif);
}

// When the owner's handler throws, done stays false, so two lines are logged: the handler's own
// exception and then the original error. An owner that is absent or answers false leads to the
// original error alone.
void TBluetoothServiceBase::reportLoopError(const std::exception& ex, const QString& logLine)
{
    bool done = false;
    if (auto n = Notif()) {
        try {
            done = n->OnRecvConnecError(this, ex);
        } catch (const std::exception& e) {
            LogError(logLine, e);
        }
    }
    if (!done)
        LogError(logLine, ex);
}

// --- TObexInbox -------------------------------------------------------------

quint64 TObexInbox::period() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fPeriod;
}

void TObexInbox::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(fLock);
    // Just the step from on to off starts a new period; switching off twice changes nothing the
    // second time, and switching on keeps the number. From the initial period 1: on stays 1, off
    // makes 2, on again stays 2.
    if (!enabled && fEnabled) {
        ++fPeriod;
        fObjects = 0;
        fObjectsOpen = 0;
        fBytes = 0;
        fSinceCheck = 0;
    }
    fEnabled = enabled;
}

bool TObexInbox::enabledIn(quint64 period) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fEnabled && fPeriod == period;
}

qint64 TObexInbox::FreeSpace(const QString& dir)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(dir).constData(), &st) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize, so space
    // reserved for root is left out.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The caller must hold fLock, because the check counter is reset here. An unknown free space (-1)
// lets the object pass. With the default reserve of 1 GiB, 1.5 GiB free and 600 MiB announced, 936
// MiB would remain, less than 1024, so the object is refused.
uint8_t TObexInbox::roomFor(const QString& dir, qint64 bytes)
{
    fSinceCheck = 0;
    const qint64 free = FreeSpace(dir);
    if (free >= 0 && free - bytes < fLimits.freeSpaceReserve)
        return obex::kDatabaseFull;
    return 0;
}

// Reserves a place for one object but no bytes: the announced length is merely tested against the
// quota, and fBytes rises in grow as data arrive. An admission is closed by either store or
// release, which take the place back.
uint8_t TObexInbox::admit(quint64 period, const QString& dir, qint64 lgExpected)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (!fEnabled || period != fPeriod)
        return obex::kForbidden;
    // Objects still arriving count as well, so phones sending in parallel cannot pass the limit
    // together: with a limit of 1000, 998 stored and 2 open, the next one is refused.
    if (fObjects + fObjectsOpen >= fLimits.maxObjects)
        return obex::kForbidden;
    // An unknown length (-1) counts as 0 here; such an object is then bounded by grow while it
    // arrives.
    const qint64 announced = std::max<qint64>(lgExpected, 0);
    if (fBytes + announced > fLimits.maxBytes)
        return obex::kRequestEntityTooLarge;
    if (const uint8_t full = roomFor(dir, announced))
        return full;
    ++fObjectsOpen;
    return 0;
}

uint8_t TObexInbox::grow(quint64 period, const QString& dir, qint64 count)
{
    std::lock_guard<std::mutex> lock(fLock);
    // Testing the period is enough to catch a switch-off, since setEnabled raises the number each
    // time reception goes from on to off.
    if (period != fPeriod)
        return obex::kForbidden;
    if (fBytes + count > fLimits.maxBytes)
        return obex::kRequestEntityTooLarge;
    fBytes += count;
    fSinceCheck += count;
    // The disk is asked again after every MiB received, whatever phone sent it.
    if (fSinceCheck >= (1 << 20))
        return roomFor(dir, 0);
    return 0;
}

void TObexInbox::release(quint64 period, qint64 bytes)
{
    std::lock_guard<std::mutex> lock(fLock);
    // The counters of a new period owe nothing to an object of an older one.
    if (period != fPeriod)
        return;
    fObjectsOpen = std::max(0, fObjectsOpen - 1);
    fBytes = std::max<qint64>(0, fBytes - bytes);
}

// The bytes of a stored object stay in fBytes until the period ends. If the rename throws, the
// counters are untouched and the object still counts as open, so the sink has to release it.
QString TObexInbox::store(quint64 period, const QString& dir, const QString& name, const QString& partialPath)
{
    // Under the lock: switching reception off waits for a rename under way,
    // and no rename follows it.
    std::lock_guard<std::mutex> lock(fLock);
    if (!fEnabled || period != fPeriod)
        throw ESystem(QStringLiteral("OBEX: reception ended"));
    const QString stored = TObexInboxSink::storeUnique(dir, name, partialPath);
    fObjectsOpen = std::max(0, fObjectsOpen - 1);
    ++fObjects;
    return stored;
}

// --- TObexInboxSink ----------------------------------------------------------

TObexInboxSink::TObexInboxSink(TBluetoothServiceBase* service, TObexInbox& inbox, quint64 period)
    : fService(service), fInbox(inbox), fPeriod(period)
{
}

// Covers a link that breaks in the middle of an object: the partial file is deleted and the place
// in the inbox is given back.
TObexInboxSink::~TObexInboxSink() { objectCancel(); }

uint8_t TObexInboxSink::objectAccepted(const QString& name, qint64 lgExpected)
{
    bool picture = false;
    // QDir::match compares with wildcards and ignores case, so "*.jpg" also takes "IMG.JPG". With
    // an empty list of masks no object is accepted.
    for (const QString& mask : fService->ExtSupported())
        picture = picture || QDir::match(mask, name);
    if (!picture)
        return obex::kUnsupportedMediaType;
    // The folder is fixed for the whole object here, so a later SetOutputPath cannot separate the
    // partial file from its final place. For TBluetoothObexService this call also creates the
    // folder, and it throws if that fails.
    fDir = fService->OutputPath();
    const uint8_t refusal = fInbox.admit(fPeriod, fDir, lgExpected);
    fAdmitted = refusal == 0;
    fCounted = 0;
    return refusal;
}

void TObexInboxSink::objectStart(const QString& name, qint64 lgExpected)
{
    // The partial file is made in the destination folder itself because a rename works only within
    // one file system. Qt replaces the XXXXXX with a unique part, so several connections can write
    // there side by side.
    fTemp = std::make_unique<QTemporaryFile>(fDir + QStringLiteral("/.XXXXXX.partial"));
    fTemp->setAutoRemove(true);
    if (!fTemp->open()) {
        // Without a temporary file objectWrite throws and objectFinish returns an empty name. The
        // admission stays recorded, and objectCancel gives it back.
        fTemp.reset();
        throw ESystem(QStringLiteral("TBluetoothObexService: cannot create a file in ") + fDir);
    }
    fFileName = name;
    if (auto n = fService->Notif())
        n->OnRecvFileStart(fService, name, lgExpected);
}

uint8_t TObexInboxSink::objectWrite(const char* data, qsizetype count, qint64 written, qint64 lgExpected)
{
    if (!fTemp)
        throw ESystem(QStringLiteral("TFormBluetoothBufferServer.tempStreamWrite: put command / unexpected datas"));
    // The inbox is asked before the write, so a refused block never reaches the disk.
    if (const uint8_t refusal = fInbox.grow(fPeriod, fDir, count))
        return refusal;
    fCounted += count;
    const qint64 n = count > 0 ? fTemp->write(data, count) : 0;
    if (n != count)
        throw ESystem(QStringLiteral("TFormBluetoothBufferServer.tempStreamWrite: File write failure, not enough disk "
                                     "space (%1<>%2) ?")
                          .arg(count)
                          .arg(qMax<qint64>(n, 0)));
    if (auto notif = fService->Notif())
        notif->OnRecvFileProgress(fService, fFileName, written, lgExpected);
    return 0;
}

QString TObexInboxSink::objectFinish(const QString& name, qint64 written)
{
    if (!fTemp)
        return QString();
    // QFile buffers its writes, so a full disk may show up only at this flush; it has to succeed
    // before the file is given its final name.
    if (!fTemp->flush())
        throw ESystem(QStringLiteral("TFormBluetoothBufferServer.tempStreamWrite: File write failure, not enough disk "
                                     "space (%1<>%2) ?")
                          .arg(written)
                          .arg(fTemp->size()));
    fTemp->close();
    // Clean-up is given up only once store has returned. If it throws, fAdmitted and the automatic
    // removal are still set, so objectCancel deletes the partial file and releases the object.
    const QString stored = fInbox.store(fPeriod, fDir, name, fTemp->fileName());
    fAdmitted = false;
    fTemp->setAutoRemove(false);
    fTemp.reset();
    // The owner gets the name really taken, which can differ from the phone's, such as
    // "photo-1.jpg" for a second "photo.jpg".
    if (auto n = fService->Notif())
        n->OnRecvFileEnd(fService, stored, written);
    return stored;
}

// May be called at any point and more than once: after a successful objectFinish, or a first
// cancel, fTemp is null and fAdmitted is false, so nothing is removed or released.
void TObexInboxSink::objectCancel() noexcept
{
    fTemp.reset(); // removes the partial file
    fFileName.clear();
    if (fAdmitted)
        fInbox.release(fPeriod, fCounted);
    fAdmitted = false;
    fCounted = 0;
}

// Tries the plain name, then numbered ones, until one is free. The number goes before the last
// suffix: "a.tar.gz" has suffix "gz" and base "a.tar", giving "a.tar-1.gz"; a name without a
// suffix, "photo", gives "photo-1".
QString TObexInboxSink::storeUnique(const QString& dir, const QString& phoneName, const QString& partialPath)
{
    // The phone's name has been checked; the shared routine still shortens
    // a long one so that "-1" and the like fit within the system's limit.
    const QString name = TFileName::SafeFileNamePart(phoneName);
    const QFileInfo fi(name);
    const QString suffix = fi.suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - ext.size());
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = n == 0 ? name : base + QLatin1Char('-') + QString::number(n) + ext;
        const QByteArray target = QFile::encodeName(dir + QLatin1Char('/') + candidate);
        // A rename that never replaces a file takes the name at once. A
        // rename over an existing file (even an empty one) makes the file
        // system write the picture out before it returns, a millisecond for
        // a phone's photo, which the phone waited for.
        if (::renameat2(AT_FDCWD, QFile::encodeName(partialPath).constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE)
            == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean that the no-replace rename is not supported here, and lead to the
        // fallback below. Other errors, such as a missing folder or no permission, would not be
        // cured by another number, so they end the search.
        if (errno != EINVAL && errno != ENOSYS) {
            throw ESystem(QStringLiteral("TBluetoothObexService: cannot store %1: %2")
                              .arg(candidate, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // A file system without it: the exclusive create reserves the name;
        // the rename then replaces only our own empty reservation, so no
        // other file is overwritten.
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw ESystem(QStringLiteral("TBluetoothObexService: cannot store %1: %2")
                              .arg(candidate, QString::fromLocal8Bit(std::strerror(errno))));
        }
        ::close(fd);
        if (::rename(QFile::encodeName(partialPath).constData(), target.constData()) != 0) {
            // errno is saved first because unlink may overwrite it. The empty reservation is
            // removed so that a failed store leaves no zero-length picture behind.
            const int err = errno;
            ::unlink(target.constData());
            throw ESystem(QStringLiteral("TBluetoothObexService: cannot store %1: %2")
                              .arg(candidate, QString::fromLocal8Bit(std::strerror(err))));
        }
        return candidate;
    }
    throw ESystem(QStringLiteral("TBluetoothObexService: no free name for ") + name);
}

// --- TBluetoothObexService ---------------------------------------------------

TBluetoothObexService::TBluetoothObexService(const QStringList& extSupported, std::unique_ptr<IObexListener> listener,
                                             TObexLimits limits, TObexInboxLimits inboxLimits)
    : TBluetoothServiceBase(extSupported)
    , fListener(std::move(listener))
    , fLimits(limits)
    , fInbox(inboxLimits)
    , fMaxConnections(std::max(1, inboxLimits.maxConnections))
{
    // The thread starts in the constructor's body, once the members it uses are initialised.
    // Without a listener or a working adapter no thread runs and the service stays idle for its
    // lifetime.
    if (fListener && fListener->adapterConnected())
        fThread = std::thread([this] { BluetoothListen(); });
}

// The order matters. The accepting thread is joined first, so no connection can be added
// afterwards; then the streams are cut to wake waiting reads, and the connection threads are
// joined. The listener goes last because the accepting thread uses it.
TBluetoothObexService::~TBluetoothObexService()
{
    SetAppTerminated(true);
    if (fThread.joinable())
        fThread.join();
    {
        std::lock_guard<std::mutex> lock(fConnLock);
        for (const auto& c : fConnections)
            if (c->stream)
                c->stream->interrupt();
    }
    connectionsReap(true);
    fListener.reset();
}

// Creates the folder again if it has disappeared since the last call, and throws on an empty path.
// The sink calls this for each object whose name it accepts, so a folder deleted between two
// pictures does no harm.
QString TBluetoothObexService::OutputPath()
{
    const QString path = TBluetoothServiceBase::OutputPath();
    if (path.isEmpty() || !QDir().mkpath(path))
        throw ESystem(QStringLiteral("TBluetoothObexService.OutputPath: output path=") + path
                      + QStringLiteral(" creation failure"));
    return path;
}

void TBluetoothObexService::SetOutputPath(const QString& path)
{
    TBluetoothServiceBase::SetOutputPath(path);
    // Called for its check alone, so a bad path is reported to whoever sets it rather than at the
    // next picture. The new path is already stored when this throws.
    OutputPath();
}

void TBluetoothObexService::SetReceptionEnabled(bool val)
{
    TBluetoothServiceBase::SetReceptionEnabled(val);
    // The inbox changes period before the streams are cut, so a connection woken by the interrupt
    // already finds its period over. This call can wait briefly for a rename in progress, as both
    // take the inbox lock.
    fInbox.setEnabled(val);
    if (val)
        return;
    // The phones of the customer who leaves are cut off now, not at their
    // next packet.
    std::lock_guard<std::mutex> lock(fConnLock);
    for (const auto& c : fConnections)
        if (c->stream)
            c->stream->interrupt();
}

QString TBluetoothObexService::ServiceName()
{
    return TAppTools::GetAppNameStr() + QStringLiteral(" Bluetooth");
}

QString TBluetoothObexService::AdapterName()
{
    return fListener && fListener->adapterConnected() ? fListener->adapterName() : QString();
}

bool TBluetoothObexService::AdapterConnected() { return fListener && fListener->adapterConnected(); }

// Entries that have finished stay in the list until the next connectionsReap, so the size of the
// list would count too many.
int TBluetoothObexService::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(fConnLock);
    int n = 0;
    for (const auto& c : fConnections)
        n += c->finished ? 0 : 1;
    return n;
}

// Finished entries are moved out under the lock and joined after it is released. A connection
// thread takes fConnLock itself when it ends, so joining it with the lock held would dead-lock.
// With all set, the streams should be interrupted first, or the join lasts until the phones leave.
void TBluetoothObexService::connectionsReap(bool all)
{
    std::vector<std::unique_ptr<Connection>> done;
    {
        std::lock_guard<std::mutex> lock(fConnLock);
        for (auto it = fConnections.begin(); it != fConnections.end();) {
            if (all || (*it)->finished) {
                done.push_back(std::move(*it));
                it = fConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& c : done)
        if (c->thread.joinable())
            c->thread.join();
}

void TBluetoothObexService::BluetoothListen()
{
    while (!fAppTerminated) {
        // Runs on each turn, so ended threads are joined and their places freed even when no new
        // phone comes.
        connectionsReap(false);
        std::unique_ptr<IObexStream> stream;
        try {
            stream = fListener->accept(kWaitMs);
        } catch (const std::exception& ex) {
            reportLoopError(ex, QStringLiteral("TBluetoothObexService.BluetoothListen: Connection end on error"));
            continue;
        }
        if (!stream)
            continue;
        // The lock is held until the new thread has been assigned. connectionRun begins by taking
        // the same lock, so it cannot go on before its entry is complete.
        std::lock_guard<std::mutex> lock(fConnLock);
        if (int(fConnections.size()) >= fMaxConnections) {
            LogWarn(QStringLiteral("TBluetoothObexService.BluetoothListen: %1 phones connected, one more refused")
                        .arg(fConnections.size()));
            continue; // the stream is closed as it goes
        }
        auto conn = std::make_unique<Connection>();
        conn->stream = std::move(stream);
        // The pointer stays valid when the vector grows, because the vector holds owning pointers
        // and the Connection itself does not move.
        Connection* raw = conn.get();
        fConnections.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] { connectionRun(raw); });
    }
}

void TBluetoothObexService::connectionRun(Connection* conn)
{
    IObexStream* stream;
    {
        std::lock_guard<std::mutex> lock(fConnLock);
        // The bare pointer can be used without the lock afterwards, since this thread alone moves
        // the stream out of the entry and the entry is freed only after this thread is joined.
        stream = conn->stream.get();
    }
    try {
        // The period is read once, here, and binds the whole connection. The catch below is needed
        // because an exception leaving a thread's function would terminate the program.
        BluetoothConnection(*stream, fInbox.period());
    } catch (const std::exception& ex) {
        reportLoopError(ex, QStringLiteral("TBluetoothObexService.BluetoothListen: Connection end on error"));
    }
    // The phone sees its link closed as soon as its connection ended.
    std::unique_ptr<IObexStream> closing;
    {
        std::lock_guard<std::mutex> lock(fConnLock);
        // Taken out under the lock so that the loops calling interrupt see either a live stream or
        // null, never one being freed. The closing itself happens outside the lock, so it does not
        // hold up other threads.
        closing = std::move(conn->stream);
    }
    closing.reset();
    // Set last, so that when connectionsReap picks this entry the thread has nothing left to do
    // and the join is short.
    conn->finished = true;
}

// Runs one phone's session until the link closes, the session asks to stop, reception ends or the
// program quits. Locals are destroyed in reverse order, so OnRecvConnecEnd is sent before the sink
// discards an unfinished object, and, on an exception, before connectionRun reports the error.
void TBluetoothObexService::BluetoothConnection(IObexStream& stream, quint64 period)
{
    TObexInboxSink sink(this, fInbox, period);
    TBluetoothObexBufferServer session(
        sink, [this, period] { return fReceptionEnabled.load() && fInbox.enabledIn(period); }, fLimits);
    struct EndNotice {
        TBluetoothObexService* self;
        ~EndNotice()
        {
            if (auto n = self->Notif()) {
                // A destructor must not let an exception out, least of all while another one is
                // unwinding the stack, so a failing handler is just logged.
                try {
                    n->OnRecvConnecEnd(self);
                } catch (const std::exception& e) {
                    LogError(QStringLiteral("TBluetoothObexService.BluetoothConnection"), e);
                }
            }
        }
    };
    if (auto n = Notif())
        n->OnRecvConnecStart(this);
    // Created after the start notice has returned: if that notice throws, no end is announced for
    // a connection that was never announced.
    EndNotice endNotice { this };
    // A packet that came in parts is completed where it began: its start
    // stays at the front of the buffer and the rest is read behind it, so a
    // body is handed on from where the socket put it, never copied again
    // (the largest packet, 65535 bytes, always fits).
    QByteArray buf(65536, Qt::Uninitialized);
    qsizetype have = 0;
    int idleMs = 0;
    // A connection belongs to the reception period it began in: when that
    // period ends (reception off) the connection ends with it.
    while (!fAppTerminated && fInbox.period() == period) {
        const qsizetype got = stream.recv(buf.data() + have, buf.size() - have, kWaitMs);
        if (got < 0)
            break;
        if (got == 0) {
            // Adds up the empty waits in steps of 100 ms, and any received byte sets the sum back
            // to 0. With an idle limit of 1000 ms, the tenth empty wait in a row ends the
            // connection.
            idleMs += kWaitMs;
            if (idleMs >= fLimits.idleTimeoutMs)
                throw ESystem(QStringLiteral("OBEX: connection idle for too long"));
            continue;
        }
        idleMs = 0;
        have += got;
        bool goOn = true;
        const qsizetype used = session.ProcessWholePackets(buf.constData(), have, goOn);
        have -= used;
        // Brings the start of an incomplete packet to the front. With 1500 bytes held and 1000
        // used, the last 500 move to offset 0 and the next read goes behind them; with nothing
        // used they are already there. memmove is needed because the two ranges can overlap.
        if (have > 0 && used > 0)
            std::memmove(buf.data(), buf.constData() + used, size_t(have));
        const QByteArray out = session.takeResponses();
        // The answers go out before goOn is looked at, so the phone still receives the reply to
        // its last packet when the session ends.
        if (!out.isEmpty() && !stream.sendAll(out))
            break;
        if (!goOn)
            break;
    }
}

// --- TQueuedObexNotif --------------------------------------------------------

TQueuedObexNotif::TQueuedObexNotif(QObject* context, IBluetoothObexNotifRef target)
    : fContext(context), fTarget(std::move(target))
{
}

// Drops the call when the context object no longer exists. Otherwise the queued function holds its
// own reference to the target, so it can still run after this notifier has been destroyed.
void TQueuedObexNotif::post(std::function<void(IBluetoothObexNotif&)> call)
{
    QObject* ctx = fContext.data();
    if (!ctx || !fTarget)
        return;
    {
        // What this connection tells now comes after its pending progress:
        // that one takes no later figures.
        std::lock_guard<std::mutex> lock(fPending->lock);
        fPending->open.erase(std::this_thread::get_id());
    }
    IBluetoothObexNotifRef target = fTarget;
    QMetaObject::invokeMethod(
        ctx, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
}

void TQueuedObexNotif::OnRecvConnecStart(TBluetoothServiceBase* sender)
{
    post([sender](IBluetoothObexNotif& t) { t.OnRecvConnecStart(sender); });
}

void TQueuedObexNotif::OnRecvFileStart(TBluetoothServiceBase* sender, const QString& fname, qint64 lgExpected)
{
    post([=](IBluetoothObexNotif& t) { t.OnRecvFileStart(sender, fname, lgExpected); });
}

// Keeps at most one updatable progress call per connection thread in the queue. If 10, 20 and 30
// KB are reported before the context's thread gets to run, the first report posts a call, the
// other two change its figures, and the target is called once with 30 KB.
void TQueuedObexNotif::OnRecvFileProgress(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten,
                                          qint64 lgExpected)
{
    QObject* ctx = fContext.data();
    if (!ctx || !fTarget)
        return;
    auto progress = std::make_shared<Progress>();
    {
        std::lock_guard<std::mutex> lock(fPending->lock);
        std::shared_ptr<Progress>& open = fPending->open[std::this_thread::get_id()];
        if (open && open->sender == sender && open->fname == fname) {
            open->written = lgWritten;
            open->expected = lgExpected;
            return;
        }
        *progress = Progress { sender, fname, lgWritten, lgExpected };
        // An older entry for another file is replaced in the map but not lost: its queued call
        // holds it and still delivers its last figures.
        open = progress;
    }
    IBluetoothObexNotifRef target = fTarget;
    std::shared_ptr<Pending> pending = fPending;
    // Noted now because the queued function runs on the context's thread, where get_id would give
    // a different thread.
    const std::thread::id from = std::this_thread::get_id();
    QMetaObject::invokeMethod(
        ctx,
        [target, pending, progress, from] {
            Progress now;
            {
                std::lock_guard<std::mutex> lock(pending->lock);
                auto it = pending->open.find(from);
                // Removes the entry only if it is still this call's own. The thread may have gone
                // on to another file and put a newer entry there, which must stay open for
                // updates.
                if (it != pending->open.end() && it->second == progress)
                    pending->open.erase(it);
                // The figures are copied under the lock and delivered outside it, so a slow target
                // does not block the receiving thread at its next progress report.
                now = *progress;
            }
            target->OnRecvFileProgress(now.sender, now.fname, now.written, now.expected);
        },
        Qt::QueuedConnection);
}

void TQueuedObexNotif::OnRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten)
{
    post([=](IBluetoothObexNotif& t) { t.OnRecvFileEnd(sender, fname, lgWritten); });
}

void TQueuedObexNotif::OnRecvConnecEnd(TBluetoothServiceBase* sender)
{
    post([sender](IBluetoothObexNotif& t) { t.OnRecvConnecEnd(sender); });
}

bool TQueuedObexNotif::OnRecvConnecError(TBluetoothServiceBase* sender, const std::exception& ex)
{
    // The exception behind the reference is gone by the time the queued call runs, so its text is
    // copied into an ESystem. The target therefore cannot tell the original exception type.
    const ESystem copy(ExceptionMessage(ex));
    post([sender, copy](IBluetoothObexNotif& t) {
        if (!t.OnRecvConnecError(sender, copy))
            LogError(QStringLiteral("TBluetoothObexService.BluetoothListen: Connection end on error"), copy);
    });
    // Answers before the target has seen the error, so its real answer is handled inside the
    // queued call, which logs the error when the target declines it.
    return true;
}

void TQueuedObexNotif::OnRecvServiceError(const std::exception& ex)
{
    const ESystem copy(ExceptionMessage(ex));
    post([copy](IBluetoothObexNotif& t) { t.OnRecvServiceError(copy); });
}

void TQueuedObexNotif::OnRecvServiceStatus()
{
    post([](IBluetoothObexNotif& t) { t.OnRecvServiceStatus(); });
}
