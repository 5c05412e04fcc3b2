#pragma once
// A real disk that is full after a few bytes: runs `body` in a child process
// that has a small memory file system of its own mounted on `dir` (an empty
// folder the caller made). The writes there fail as on any full disk, the
// system's buffers and all. The mount lives and dies with the child: nothing
// of it is seen outside. The child answers with the string `body` returns;
// std::nullopt when this machine lets no process mount a file system of its
// own (no mount or user name spaces), the caller then skips.
//
// A road test, whose program runs threads, mounts its small disk in its own
// process instead (TinyDiskMount): the test program takes a private copy of
// the machine's mounts with PrivateMounts() while it has no thread yet (a
// thread keeps the mounts it started with), as the superuser only.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

namespace tinydisk_detail {

inline bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount name space, as root or else as the owner of a new user name space.
inline bool ownMounts()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeText("/proc/self/setgroups", "deny");
    return writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        && writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace tinydisk_detail

inline std::optional<std::string> OnTinyDisk(const QString& dir, qint64 bytes,
                                             const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const QByteArray where = dir.toLocal8Bit();
    const std::string options = "size=" + std::to_string(bytes);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer = "\x01";
        if (tinydisk_detail::ownMounts() && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", where.constData(), "tmpfs", 0, options.c_str()) == 0) {
            answer = body();
        }
        size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (answer == "\x01")
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string("the child ended abnormally");
    return answer;
}

// The account a child of OnTinyDisk gives of a write the full disk refused:
// the error said, whether the file at path still holds what was there
// before, and the files left in its folder.
inline std::string FullDiskAccount(const QString& said, const QString& path, const QByteArray& before)
{
    const QByteArray now = readAll(path);
    const QString kept = now == before ? QStringLiteral("kept") : QStringLiteral("replaced by %1 bytes").arg(now.size());
    const QStringList files = QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden);
    return (said + u'\n' + kept + u'\n' + files.join(u',')).toStdString();
}

// The error names the file and the full disk, the file that was there is
// kept, and nothing but fileLeft is in the folder.
inline void ExpectFullDiskRefused(const std::string& account, const QString& path, const std::string& fileLeft)
{
    const QStringList parts = QString::fromStdString(account).split(u'\n');
    ASSERT_EQ(parts.size(), 3) << account;
    EXPECT_TRUE(parts[0].contains(qt_error_string(ENOSPC))) << parts[0].toStdString();
    EXPECT_TRUE(parts[0].contains(path)) << parts[0].toStdString();
    EXPECT_EQ(parts[1].toStdString(), "kept") << "the file that was there";
    EXPECT_EQ(parts[2].toStdString(), fileLeft) << "no piece of the new file is left";
}

// Takes a private copy of the mounts for the whole test program; call it
// before any thread starts. False where the program may not (not the
// superuser): TinyDiskMount then mounts nothing.
inline bool PrivateMounts()
{
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A small disk on dir for as long as the object lives, in the test
// program's private mounts.
class TinyDiskMount {
public:
    TinyDiskMount(const QString& dir, qint64 bytes) : fDir(dir.toLocal8Bit())
    {
        const std::string options = "size=" + std::to_string(bytes);
        fMounted = ::mount("tmpfs", fDir.constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TinyDiskMount() { Unmount(); }
    TinyDiskMount(const TinyDiskMount&) = delete;
    TinyDiskMount& operator=(const TinyDiskMount&) = delete;

    bool Mounted() const { return fMounted; }
    // The disk goes with what is on it; the folder under it is seen again.
    void Unmount()
    {
        if (fMounted)
            ::umount2(fDir.constData(), MNT_DETACH);
        fMounted = false;
    }

private:
    QByteArray fDir;
    bool fMounted = false;
};

} // namespace testsupport
