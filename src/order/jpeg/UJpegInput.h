#pragma once
// The bytes a JPEG decode reads: a file the customer brought (read in
// pieces, with the file's deadline on the waits for its bytes: the decode's
// own time between reads does not count), or bytes already in memory (a
// thumbnail embedded in a picture's Exif block, one a phone gives) with a
// deadline of their own. Either stops when the running task is to stop:
// a decode polls StopNow as it goes, and reads fail once it said so.
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

class QIODevice;
class TBoundedFile;

class TJpegInput {
public:
    explicit TJpegInput(TBoundedFile& file);
    // The bytes are not copied: they outlive the input.
    TJpegInput(const QByteArray& bytes, int deadlineMs);
    TJpegInput(const TJpegInput&) = delete;
    TJpegInput& operator=(const TJpegInput&) = delete;

    QIODevice& Device();
    qint64 Size() const;
    // Whether the decode is to stop now: the running task is to stop, or
    // the deadline has passed (Cancelled and Problem tell which).
    bool StopNow();
    bool Cancelled() const;
    // Why the last read failed or the decode stopped, in words for the log.
    QString Problem() const;

private:
    TBoundedFile* fFile = nullptr;
    QBuffer fBuffer;
    int fDeadlineMs = 0;
    QElapsedTimer fClock;
    bool fCancelled = false;
    QString fProblem;
};
