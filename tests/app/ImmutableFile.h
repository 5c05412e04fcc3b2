#pragma once
// The immutable attribute of a file or folder: nothing changes such a file,
// nor what such a folder holds, not even the superuser (whom permissions do
// not bind). The tests of the data folder's lock damage a folder with it.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

// Sets or clears the attribute; false when the file system or the
// process's rights do not allow it.
inline bool immutableSet(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The attribute for the life of the object, cleared whatever happens (a
// temporary folder that holds such a file could not be removed).
class ImmutableFile {
public:
    explicit ImmutableFile(QString path)
        : fPath(std::move(path))
        , fSet(!fPath.isEmpty() && immutableSet(fPath, true))
    {
    }
    ~ImmutableFile()
    {
        if (fSet)
            immutableSet(fPath, false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Set() const { return fSet; }

private:
    QString fPath;
    bool fSet;
};

} // namespace testsupport
