#pragma once
// A folder whose files answer their readers when the test says so, as a
// slow or failing medium does: every open of a file in it waits for the
// kernel's permission (fanotify), which a thread of the test gives by a
// rule (let it through, hold it, refuse it as a pulled medium refuses its
// reads). A held open waits until the test lets it go or refuses it: the
// meeting of a reader and the medium is made certain, never left to the
// scheduler. The rule sees which thread opens (its id and name), so that
// the test holds the readers it means.
//
// The window's own thread is never held (the test waits on it): a rule's
// hold lets its opens through.
//
// fanotify needs the administrator's right; Active() is false where the
// machine does not give it.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace testsupport {

class FileOpenLatch {
public:
    enum class Answer { allow, hold, deny };
    struct Open {
        QString path;      // the file, as the kernel names it
        int tid = 0;       // the thread that opens it
        QString thread;    // that thread's name
        int fd = -1;       // (the event's own descriptor)
    };
    using Rule = std::function<Answer(const Open&)>;

    explicit FileOpenLatch(const QString& folder)
    {
        fFan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
        if (fFan < 0)
            return;
        if (::fanotify_mark(fFan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                            QFile::encodeName(folder).constData())
            != 0) {
            ::close(fFan);
            fFan = -1;
            return;
        }
        fWake = ::eventfd(0, EFD_CLOEXEC);
        fThread = std::thread([this] { run(); });
    }
    ~FileOpenLatch()
    {
        if (fFan < 0)
            return;
        fStop = true;
        const quint64 one = 1;
        (void)!::write(fWake, &one, sizeof one);
        fThread.join();
        Release([](const Open&) { return true; }, true);
        ::close(fWake);
        ::close(fFan);
    }
    FileOpenLatch(const FileOpenLatch&) = delete;
    FileOpenLatch& operator=(const FileOpenLatch&) = delete;

    bool Active() const { return fFan >= 0; }

    // The rule for the opens from now on (none: every open goes through).
    void SetRule(Rule rule)
    {
        std::lock_guard lk(fSync);
        fRule = std::move(rule);
    }
    // Every open goes through from now on, those held too (a window that
    // ends waits for its readers).
    void LetAllThrough()
    {
        SetRule(nullptr);
        Release([](const Open&) { return true; }, true);
    }
    // The opens held now.
    std::vector<Open> Held() const
    {
        std::lock_guard lk(fSync);
        return fHeld;
    }
    // Every open held ever, in the order they came (held or not now).
    int HeldEver() const
    {
        std::lock_guard lk(fSync);
        return fHeldEver;
    }
    // Answers the held opens that which picks: through (allow), or refused.
    // Returns how many.
    int Release(const std::function<bool(const Open&)>& which, bool allow)
    {
        std::vector<Open> answered;
        {
            std::lock_guard lk(fSync);
            for (auto it = fHeld.begin(); it != fHeld.end();) {
                if (which(*it)) {
                    answered.push_back(*it);
                    it = fHeld.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Open& o : answered)
            answer(o.fd, allow);
        return int(answered.size());
    }

    // The name of thread tid of this process.
    static QString ThreadName(int tid)
    {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll()).trimmed();
    }

private:
    void answer(int fd, bool allow)
    {
        fanotify_response r {};
        r.fd = fd;
        r.response = allow ? FAN_ALLOW : FAN_DENY;
        (void)!::write(fFan, &r, sizeof r);
        ::close(fd);
    }
    void run()
    {
        alignas(fanotify_event_metadata) char buf[8192];
        while (!fStop) {
            pollfd fds[2] = { { fFan, POLLIN, 0 }, { fWake, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fStop)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            ssize_t n = ::read(fFan, buf, sizeof buf);
            if (n <= 0)
                continue;
            for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buf); FAN_EVENT_OK(m, n);
                 m = FAN_EVENT_NEXT(m, n)) {
                if (m->fd < 0)
                    continue;
                Open o;
                o.fd = m->fd;
                o.tid = m->pid;
                o.thread = ThreadName(o.tid);
                o.path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m->fd)).symLinkTarget();
                Answer a = Answer::allow;
                {
                    std::lock_guard lk(fSync);
                    if (fRule)
                        a = fRule(o);
                    // The window's thread goes on: the test waits on it.
                    if (a == Answer::hold && o.tid == ::getpid())
                        a = Answer::allow;
                    if (a == Answer::hold) {
                        fHeld.push_back(o);
                        ++fHeldEver;
                        continue;
                    }
                }
                answer(o.fd, a == Answer::allow);
            }
        }
    }

    int fFan = -1;
    int fWake = -1;
    std::atomic<bool> fStop { false };
    std::thread fThread;
    mutable std::mutex fSync;
    Rule fRule;
    std::vector<Open> fHeld;
    int fHeldEver = 0;
};

} // namespace testsupport
