#pragma once
// A file on a disk that is full after `room` bytes, written as the system
// writes there: a write that crosses the limit takes what fits and answers
// the short count without an error; a write with no room left is refused
// with ENOSPC ("No space left on device"). Give it to the code under test in
// place of the QSaveFile it would make for the same name.
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

namespace testsupport {

class FullDiskFile : public QSaveFile {
public:
    FullDiskFile(const QString& name, qint64 room) : QSaveFile(name), fRoom(room) { }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 left = fRoom - fWritten;
        if (left <= 0 && len > 0) {
            setErrorString(qt_error_string(ENOSPC));
            return -1;
        }
        const qint64 n = QSaveFile::writeData(data, std::min(len, left));
        if (n > 0)
            fWritten += n;
        return n;
    }

private:
    qint64 fRoom;
    qint64 fWritten = 0;
};

} // namespace testsupport
