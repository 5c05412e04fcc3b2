/*
 * Puts one front on two sources: with fFile set each call goes to the file, otherwise to the
 * buffer, where StopNow leaves the reason that Cancelled and Problem report.
 */
#include "UJpegInput.h"

#include "UBoundedFile.h"
#include "UThreadCancel.h"

TJpegInput::TJpegInput(TBoundedFile& file)
    : fFile(&file)
{
}

TJpegInput::TJpegInput(const QByteArray& bytes, int deadlineMs)
    : fDeadlineMs(deadlineMs)
{
    // Set before the open, since QBuffer ignores setData while open.
    fBuffer.setData(bytes);
    fBuffer.open(QIODevice::ReadOnly);
    fClock.start();
}

QIODevice& TJpegInput::Device()
{
    if (fFile)
        return *fFile;
    return fBuffer;
}

qint64 TJpegInput::Size() const
{
    return fFile ? fFile->size() : fBuffer.size();
}

bool TJpegInput::StopNow()
{
    if (fFile)
        return fFile->StopNow();
    const ICancelSource* source = ThreadCancel::CurrentSource();
    // Asked before the deadline, so a cancelled task that is also late counts as cancelled.
    if (source && source->IsCancelRequested()) {
        fCancelled = true;
        fProblem = QStringLiteral("cancelled");
        return true;
    }
    if (fClock.elapsed() > fDeadlineMs) {
        // Whole seconds, rounded down: 1500 ms reads as 1 s.
        fProblem = QStringLiteral("the read took more than %1 s").arg(fDeadlineMs / 1000);
        return true;
    }
    return false;
}

bool TJpegInput::Cancelled() const
{
    return fFile ? fFile->Cancelled() : fCancelled;
}

QString TJpegInput::Problem() const
{
    if (fFile)
        return fFile->errorString();
    return fProblem.isEmpty() ? fBuffer.errorString() : fProblem;
}
