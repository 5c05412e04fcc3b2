#pragma once
// Writing a file so that a failure keeps its cause.
//
// A disk that fills up in the middle of a write first takes what fits and
// answers a short count with no error at all ("Unknown error" is all the
// device can say then); only the next write is refused with the cause ("No
// space left on device"). A buffered file meets the full disk in a later
// write, or only in its commit, with that short count: it says "Unknown
// error", and a QSaveFile whose last buffered bytes are refused at the
// commit still renames the cut file into place. So the files are opened
// unbuffered, the rest of a short write is written again, and the commit
// flushes first where the failure is seen.
#include <QByteArray>
#include <QString>

class QIODevice;
class QSaveFile;

class TFileWrite {
public:
    TFileWrite() = delete;

    // Opens the file for writing without a buffer: every write reaches the
    // disk at once and its failure is the write's own.
    static bool Open(QSaveFile& file);
    // Writes all size bytes; false when the device refused some, its
    // errorString() then says why.
    static bool WriteAll(QIODevice& device, const char* data, qint64 size);
    static bool WriteAll(QIODevice& device, const QByteArray& bytes);
    // Flushes and commits the file; false with the cause in cause when a
    // byte of it did not reach the disk or the rename failed. The target is
    // then left as it was.
    static bool Commit(QSaveFile& file, QString& cause);
};
