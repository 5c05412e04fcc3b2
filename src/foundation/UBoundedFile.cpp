/*
 * Opens, reads and copies regular files within a size bound and a deadline, and answers status
 * questions about paths whose names may not be valid UTF-8. OpenRead makes the refusals before it
 * hands out an object; after that, reads made through QFile arrive in readData, which asks StopNow
 * first and then adds its own duration to fWaitedMs. Both copies share copyOpened, which turns a
 * failed read into an exception by looking at the file's flags. The clock is picked per thread at
 * the open and kept by reference in the file.
 */
#include "UBoundedFile.h"

#include "UAppExceptions.h"
#include "UFileWrite.h"
#include "UThreadCancel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A thread without a current source counts as not cancelled.
bool cancelRequested()
{
    const ICancelSource* source = ThreadCancel::CurrentSource();
    return source && source->IsCancelRequested();
}

class TSystemClock : public IBoundedFileClock {
public:
    qint64 NowMs() override
    {
        // The steady clock does not jump when the wall time is set, so a wait is never measured
        // wrong by a time change.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

TSystemClock gSystemClock;
// Null stands for the system clock. Being per thread, a scope on one thread leaves files opened on
// others alone.
thread_local IBoundedFileClock* tClock = nullptr;

IBoundedFileClock& currentClock()
{
    return tClock ? *tClock : gSystemClock;
}

} // namespace

// The clock before is kept and put back by the destructor, so scopes nest; they must end in
// reverse order, on the thread that made them.
TBoundedFile::ClockScope::ClockScope(IBoundedFileClock& clock)
    : fPrevious(tClock)
{
    tClock = &clock;
}

TBoundedFile::ClockScope::~ClockScope()
{
    tClock = fPrevious;
}

// waitedMs is the time the open took: the count starts there rather than at 0, so a slow open
// leaves less for the reads.
TBoundedFile::TBoundedFile(const QString& path, qint64 sizeAtOpen, int deadlineMs, IBoundedFileClock& clock,
                           qint64 waitedMs)
    : QFile(path)
    , fSizeAtOpen(sizeAtOpen)
    , fDeadlineMs(deadlineMs)
    , fClock(clock)
    , fWaitedMs(waitedMs)
{
}

TBoundedFile::~TBoundedFile() = default;

namespace {

// Length of the valid UTF-8 sequence at p (end excluded), 0 when the bytes
// there are no such sequence: overlong forms, surrogates and code points
// above U+10FFFF are not valid.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len;
    unsigned lo = 0x80, hi = 0xBF; // range of the second byte
    // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF, the
        // last before the surrogates.
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before p[1] is read: a sequence cut short by the end of the name is invalid, not
    // read past.
    if (end - p < len)
        return 0;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return len;
}

} // namespace

QString TBoundedFile::NameFromBytes(const QByteArray& bytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = begin + bytes.size();
    const unsigned char* p = begin;
    // This first pass only looks for a bad byte, so a wholly valid name is converted in one call.
    while (p < end) {
        const int n = utf8SequenceLength(p, end);
        if (n == 0)
            break;
        p += n;
    }
    if (p == end)
        return QString::fromUtf8(bytes);
    QString out = QString::fromUtf8(reinterpret_cast<const char*>(begin), qsizetype(p - begin));
    while (p < end) {
        const int n = utf8SequenceLength(p, end);
        // Only one byte is skipped, so a valid sequence right behind a bad byte is still found.
        // For the bytes 61 E9 62, E9 asks for three bytes but two are left: the result is "a",
        // U+DCE9, "b".
        if (n == 0) {
            out += ByteEscaped(*p);
            ++p;
        } else {
            out += QString::fromUtf8(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out;
}

QByteArray TBoundedFile::NameToBytes(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && !IsEscapedByteAt(name, i))
        ++i;
    if (i == name.size())
        return QFile::encodeName(name);
    QByteArray out = QFile::encodeName(name.left(i));
    qsizetype start = i;
    // Text between escaped bytes is encoded run by run, because the encoder would not turn a lone
    // surrogate back into its byte. With "a", U+DCE9, "b": "a" is already in out, the run before
    // the escape is empty, E9 is added, and "b" follows after the loop.
    for (; i < name.size(); ++i) {
        if (!IsEscapedByteAt(name, i))
            continue;
        out += QFile::encodeName(name.mid(start, i - start));
        out += EscapedByte(name[i]);
        start = i + 1;
    }
    out += QFile::encodeName(name.mid(start));
    return out;
}

// Any failure of stat answers false, a link to a missing target included.
bool TBoundedFile::Exists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(NameToBytes(path).constData(), &st) == 0;
}

bool TBoundedFile::IsDirectory(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(NameToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QDateTime TBoundedFile::LastModified(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(NameToBytes(path).constData(), &st) != 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

QString TBoundedFile::CanonicalPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Given a null buffer, realpath allocates the result with malloc; it is copied into out before
    // it is freed.
    char* real = ::realpath(NameToBytes(path).constData(), nullptr);
    if (!real)
        return QString();
    const QString out = NameFromBytes(QByteArray(real));
    ::free(real);
    return out;
}

bool TBoundedFile::IsRegularFile(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(NameToBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 TBoundedFile::RegularFileSize(const QString& path)
{
    struct stat st {};
    // -1 rather than 0, since 0 is the size of an empty regular file.
    if (path.isEmpty() || ::stat(NameToBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

int TBoundedFile::DeadlineFor(qint64 bytes)
{
    // The shift drops a started MiB: 10.5 MiB gives 30000 + 10 * 1000 = 40000 ms. The sum is made
    // in 64 bits and capped before it is narrowed to int.
    const qint64 ms = DeadlineBaseMs + (std::max<qint64>(bytes, 0) >> 20) * DeadlineMsPerMiB;
    return int(std::min<qint64>(ms, INT_MAX));
}

std::unique_ptr<TBoundedFile> TBoundedFile::OpenRead(const QString& path, qint64 maxBytes, int deadlineMs)
{
    const QByteArray native = NameToBytes(path);
    IBoundedFileClock& clock = currentClock();
    const qint64 openStart = clock.NowMs();
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int fd = path.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemError(errno)));
    struct stat st {};
    // The descriptor is examined, not the path, so the file checked is the one read even if the
    // path is replaced meanwhile. No object owns fd yet, so each refusal closes it before raising.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        throw EStreamError(QStringLiteral("Cannot read file \"%1\". %2 bytes, more than the %3 allowed")
                               .arg(path)
                               .arg(qint64(st.st_size))
                               .arg(maxBytes));
    }
    // Reads of a regular file block as reads of any file do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A clock that went back counts as no wait, not as time gained.
    const qint64 openWait = std::max<qint64>(clock.NowMs() - openStart, 0);
    std::unique_ptr<TBoundedFile> file(new TBoundedFile(
        path, qint64(st.st_size), deadlineMs < 0 ? DeadlineFor(st.st_size) : deadlineMs, clock, openWait));
    // Once this succeeds, the file object closes the descriptor.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file->errorString()));
    }
    return file;
}

bool TBoundedFile::StopNow()
{
    // Cancellation is asked first, so a file both cancelled and late reports the cancellation.
    // Neither flag is ever cleared.
    if (cancelRequested()) {
        fCancelled = true;
        setErrorString(QStringLiteral("cancelled"));
        return true;
    }
    // A wait equal to the deadline still passes. A read under way is not interrupted: one that
    // overruns still delivers its bytes, and the next one fails.
    if (fWaitedMs > fDeadlineMs) {
        fTimedOut = true;
        setErrorString(QStringLiteral("the read took more than %1 s").arg(fDeadlineMs / 1000));
        return true;
    }
    return false;
}

qint64 TBoundedFile::readData(char* data, qint64 maxlen)
{
    if (StopNow())
        return -1;
    // A file that grows while it is read (or whose size lied) ends where it
    // ended at the open. Readers may seek back: the position counts.
    const off_t at = ::lseek(handle(), 0, SEEK_CUR);
    // The descriptor's own position is used because QFile may have buffered ahead of pos(). With
    // 100 bytes at the open and position 90, a request for 64 is cut to 10; at 100 the answer is
    // 0, the end.
    const qint64 left = fSizeAtOpen - (at < 0 ? 0 : qint64(at));
    if (left <= 0)
        return 0;
    // Only the time inside the read is a wait for the file: a slow or
    // stalled medium runs its deadline down, a reader busy between reads
    // does not.
    const qint64 start = fClock.NowMs();
    const qint64 n = QFile::readData(data, std::min(maxlen, left));
    fWaitedMs += std::max<qint64>(fClock.NowMs() - start, 0);
    return n;
}

namespace {

// The copy from an opened source into out, not yet open.
qint64 copyOpened(TBoundedFile& in, const QString& src, QSaveFile& out)
{
    const QString dst = out.fileName();
    if (!TFileWrite::Open(out))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(dst, out.errorString()));
    QByteArray buf(int(TBoundedFile::CopyChunk), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            out.cancelWriting();
            // A cancellation gets its own exception, so callers can tell it from a failing medium.
            if (in.Cancelled())
                throw ECancel();
            throw EStreamError(QStringLiteral("Cannot read file \"%1\". %2").arg(src, in.errorString()));
        }
        if (n == 0)
            break;
        if (!TFileWrite::WriteAll(out, buf.constData(), n)) {
            // The cause ("No space left on device") is read before the
            // cancel puts its own text in its place.
            const QString cause = out.errorString();
            out.cancelWriting();
            throw EFCreateError(QStringLiteral("Cannot write \"%1\". %2").arg(dst, cause));
        }
        total += n;
    }
    // A file that shrank during the copy ends early without a read error; this keeps the short
    // copy from being committed. Growth cannot cause a mismatch, since readData stops at the size
    // at the open.
    if (total != in.SizeAtOpen()) {
        out.cancelWriting();
        throw EStreamError(QStringLiteral("Cannot read file \"%1\". %2 bytes of %3").arg(src).arg(total).arg(in.SizeAtOpen()));
    }
    QString cause;
    if (!TFileWrite::Commit(out, cause))
        throw EFCreateError(QStringLiteral("Cannot write \"%1\". %2").arg(dst, cause));
    return total;
}

} // namespace

qint64 TBoundedFile::Copy(const QString& src, const QString& dst, qint64 maxBytes, int deadlineMs)
{
    ThreadCancel::Check();
    std::unique_ptr<TBoundedFile> in = OpenRead(src, maxBytes, deadlineMs);
    // Done after OpenRead, so a refused source leaves no new folder behind.
    QDir().mkpath(QFileInfo(dst).absolutePath());
    // If an exception leaves before the commit, QSaveFile drops its temporary file and an existing
    // dst stays as it was.
    QSaveFile out(dst);
    return copyOpened(*in, src, out);
}

// On success out is already committed, so the caller has nothing left to write or commit.
qint64 TBoundedFile::CopyTo(const QString& src, QSaveFile& out, qint64 maxBytes, int deadlineMs)
{
    ThreadCancel::Check();
    std::unique_ptr<TBoundedFile> in = OpenRead(src, maxBytes, deadlineMs);
    return copyOpened(*in, src, out);
}
