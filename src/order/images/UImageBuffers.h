#pragma once
// Pixel buffers of print-size pictures (a decoded camera photo, a rendered
// print: around 100 MB each).
//
// Touching fresh memory costs one page fault per 4 KiB page, and on a
// virtual machine a page fault costs more than the work then done on the
// page: the first touch of a render's buffers used to be most of its time.
// Large buffers are therefore mapped in huge pages where the system allows it
// (one fault per 2 MiB), and while a TImageBufferReuse lives (the making of
// an order's print files) a released buffer waits for the next picture
// instead of going back to the system. Medium buffers (thumbnails, which a
// grid makes and the bitmap cache drops all the time) always wait for the
// next picture, up to kMaxIdleMediumBytes: a fresh thumbnail would otherwise
// fault on every page of fresh memory, which cost more than decoding it.
// When an order ends they are given back (IdleMediumRelease).
#include <QImage>
#include <QtGlobal>

namespace TImageBuffers {

// Pictures from this size on take the large buffers.
constexpr qint64 kLargeBytes = qint64(8) << 20;
// At most this much memory waits in released buffers.
constexpr qint64 kMaxIdleBytes = qint64(512) << 20;
// Pictures from this size on (and below kLargeBytes) take the medium ones.
constexpr qint64 kMediumBytes = qint64(256) << 10;
// At most this much memory waits in released medium buffers.
constexpr qint64 kMaxIdleMediumBytes = qint64(32) << 20;

// A picture of that size and format, its pixels not initialised; null when
// the size is invalid or the memory cannot be had (as QImage's own
// constructor answers).
QImage NewImage(int width, int height, QImage::Format format);
// A private copy of a picture (same size, format and resolution).
QImage Copy(const QImage& image);
// Bytes held by released large buffers waiting for reuse.
qint64 IdleBytes();
// Large buffers in use or waiting.
int BufferCount();
// Bytes held by released medium buffers waiting for reuse.
qint64 IdleMediumBytes();
// Gives the released medium buffers back to the system (an order is over:
// its thumbnails will not be made again).
void IdleMediumRelease();

} // namespace TImageBuffers

// While at least one lives, released large buffers are kept for the next
// pictures (up to TImageBuffers::kMaxIdleBytes); when the last one goes, the
// waiting buffers go back to the system.
class TImageBufferReuse {
public:
    TImageBufferReuse();
    ~TImageBufferReuse();
    TImageBufferReuse(const TImageBufferReuse&) = delete;
    TImageBufferReuse& operator=(const TImageBufferReuse&) = delete;
};
