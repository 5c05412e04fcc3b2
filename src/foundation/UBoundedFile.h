#pragma once
// Reading the files a customer brings (a stick, a card, a folder of a phone,
// a file dropped on the kiosk) without trusting them: only a regular file is
// read, its size has a bound, and the waits for its bytes a deadline.
//
// The open never waits: a named pipe without writer would hold the thread
// for ever in open(), a device (a link to /dev/zero) would be read without
// end. Such files are refused before the first byte. A file larger than the
// bound is refused at the open; a read once the waits for the file's bytes
// ran past their deadline, or past the size the file had at the open, fails
// like a read error. The pieces are read as the caller asks: nothing here
// holds a file in memory.
#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>

class QSaveFile;

// The clock the waits for a file's bytes are counted on: milliseconds from
// any origin, never going back.
class IBoundedFileClock {
public:
    virtual ~IBoundedFileClock() = default;
    virtual qint64 NowMs() = 0;
};

class TBoundedFile : public QFile {
public:
    // Largest file of a picture the kiosk reads or copies.
    static constexpr qint64 MaxPictureFileBytes = 1ll << 30;
    // The deadline of the waits for a file's bytes (the time spent inside
    // its open and its reads): this much, plus DeadlineMsPerMiB for every
    // MiB of the file (a medium giving less than about 1 MiB/s of a large
    // file is taken as failing). The time the reader spends between reads,
    // decoding what it read or waiting for a processor on a busy machine,
    // is no wait for the file and does not count: the work of a decode has
    // bounds of its own.
    static constexpr int DeadlineBaseMs = 30000;
    static constexpr int DeadlineMsPerMiB = 1000;
    // Pieces of a copy.
    static constexpr qint64 CopyChunk = 256 * 1024;

    ~TBoundedFile() override;

    // A name as the file system spells it (its bytes) made into text, and
    // back. Valid UTF-8 reads as it always did; each byte of a sequence that
    // is no valid UTF-8 (a name written by another system in another
    // encoding) becomes the lone low surrogate U+DC00 + byte, which no valid
    // name can give, so that two names that differ in such bytes stay two
    // and NameToBytes gives the very bytes back. Every path that may hold
    // such a name reaches the system through NameToBytes (what QFile and
    // QFileInfo do with it would open another file, or none).
    static QString NameFromBytes(const QByteArray& bytes);
    static QByteArray NameToBytes(const QString& name);
    // A byte of a name that is no valid UTF-8, kept as text, and its byte.
    static bool IsEscapedByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
    // The same at a place in a name: the second half of a character beyond
    // U+FFFF (an emoji) may hold the same value, after its first half.
    static bool IsEscapedByteAt(const QString& name, qsizetype i)
    {
        return IsEscapedByte(name[i]) && !(i > 0 && name[i - 1].isHighSurrogate());
    }
    static char EscapedByte(QChar c) { return char(c.unicode() - 0xDC00); }
    static QChar ByteEscaped(unsigned char byte) { return QChar(char16_t(0xDC00 + byte)); }

    // The status of a path through NameToBytes, links followed: whether it
    // exists, is a directory, its modification time (invalid when unknown),
    // its canonical form (empty when it cannot be resolved).
    static bool Exists(const QString& path);
    static bool IsDirectory(const QString& path);
    static QDateTime LastModified(const QString& path);
    static QString CanonicalPath(const QString& path);

    // A regular file (links followed), without opening it.
    static bool IsRegularFile(const QString& path);
    // The size of a regular file (links followed); -1 when the path is no
    // such file.
    static qint64 RegularFileSize(const QString& path);

    // Opens path for reading. Raises EFOpenError when it cannot be opened or
    // is no regular file, EStreamError when it is larger than maxBytes.
    // deadlineMs below 0: the deadline that the file's size gives.
    static std::unique_ptr<TBoundedFile> OpenRead(const QString& path, qint64 maxBytes = MaxPictureFileBytes,
                                                  int deadlineMs = -1);

    // Copies src to dst in pieces of CopyChunk bytes, through a temporary
    // file renamed into place; the running task's cancellation is checked
    // between pieces (ECancel). Raises EFOpenError (src not opened, or no
    // regular file), EStreamError (too large, a read failed or ran past its
    // deadline) or EFCreateError (dst not written). Answers the bytes copied.
    static qint64 Copy(const QString& src, const QString& dst, qint64 maxBytes = MaxPictureFileBytes,
                       int deadlineMs = -1);
    // The same into out, not yet open: written aside and put in place by
    // its commit when the copy is whole (Copy gives it a QSaveFile of dst).
    static qint64 CopyTo(const QString& src, QSaveFile& out, qint64 maxBytes = MaxPictureFileBytes,
                         int deadlineMs = -1);

    // The deadline of a file of that size.
    static int DeadlineFor(qint64 bytes);

    // Files opened on the calling thread while a scope lives count their
    // waits on its clock instead of the system's monotonic one (a test sets
    // its own). The clock outlives those files.
    class ClockScope {
    public:
        explicit ClockScope(IBoundedFileClock& clock);
        ~ClockScope();
        ClockScope(const ClockScope&) = delete;
        ClockScope& operator=(const ClockScope&) = delete;

    private:
        IBoundedFileClock* fPrevious;
    };

    // The time spent so far waiting for the file: in its open and its reads.
    qint64 WaitedMs() const { return fWaitedMs; }

    // The last read failed because the deadline passed, or because the
    // running task is to stop. Reads never raise: callers that pass through
    // C code (the JPEG decoder) look here instead.
    bool TimedOut() const { return fTimedOut; }
    qint64 SizeAtOpen() const { return fSizeAtOpen; }
    bool Cancelled() const { return fCancelled; }
    // Whether the work on the file is to stop now, as a read would find it
    // (the running task is to stop, or the waits for the file's bytes ran
    // past their deadline): the same state and error text as a read that
    // failed so. For work between reads that may last (a decode of data
    // already read).
    bool StopNow();

protected:
    qint64 readData(char* data, qint64 maxlen) override;

private:
    TBoundedFile(const QString& path, qint64 sizeAtOpen, int deadlineMs, IBoundedFileClock& clock,
                 qint64 waitedMs);

    qint64 fSizeAtOpen;
    int fDeadlineMs;
    IBoundedFileClock& fClock;
    qint64 fWaitedMs;
    bool fTimedOut = false;
    bool fCancelled = false;
};
