#include "UFileWrite.h"

#include <QIODevice>
#include <QSaveFile>

bool TFileWrite::Open(QSaveFile& file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool TFileWrite::WriteAll(QIODevice& device, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device.write(data + done, size - done);
        // A short count says nothing of the cause; the write of the rest
        // is refused with it.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool TFileWrite::WriteAll(QIODevice& device, const QByteArray& bytes)
{
    return WriteAll(device, bytes.constData(), bytes.size());
}

bool TFileWrite::Commit(QSaveFile& file, QString& cause)
{
    // The commit flushes too, but renames the file into place even when
    // that flush fails: the bytes go out here, where a failure is seen. A
    // flush that wrote some of them is tried again, the one that writes
    // none says why. The unsaved file is removed with the object.
    for (qint64 left = file.bytesToWrite(); !file.flush();) {
        const qint64 now = file.bytesToWrite();
        if (now == 0 || now >= left) {
            cause = file.errorString();
            return false;
        }
        left = now;
    }
    if (!file.commit()) {
        cause = file.errorString();
        return false;
    }
    return true;
}
