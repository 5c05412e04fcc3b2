#include "UImageBuffers.h"

#include <QColorSpace>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Medium buffers are mapped in steps of this size.
constexpr size_t kMediumStep = size_t(64) << 10;

struct Block {
    void* base;
    size_t capacity;
    bool medium;
};

// The large buffers: the idle ones and the count of users of reuse. One
// lock, held only for list operations (never while pixels are touched or
// memory is mapped).
struct Pool {
    std::mutex lock;
    std::vector<Block*> idle; // oldest first
    qint64 idleBytes = 0;
    int reuseScopes = 0;
    int blocks = 0;
    std::vector<Block*> idleMedium; // oldest first
    qint64 idleMediumBytes = 0;
};

Pool& pool()
{
    static Pool* p = new Pool; // lives to the very end: pictures may outlive statics
    return *p;
}

void unmap(Block* b)
{
    ::munmap(b->base, b->capacity);
    delete b;
}

Block* mapBlock(size_t bytes, bool medium)
{
    const size_t step = medium ? kMediumStep : kHugePage;
    const size_t capacity = (bytes + step - 1) / step * step;
    void* base = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Advice only: without huge pages the buffer works the same.
    if (!medium)
        ::madvise(base, capacity, MADV_HUGEPAGE);
#endif
    return new Block { base, capacity, medium };
}

// A waiting medium buffer that holds the picture without wasting more than
// its size again, or a new one.
Block* acquireMedium(size_t bytes)
{
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> g(p.lock);
        auto best = p.idleMedium.end();
        for (auto it = p.idleMedium.begin(); it != p.idleMedium.end(); ++it)
            if ((*it)->capacity >= bytes && (*it)->capacity < 2 * bytes
                && (best == p.idleMedium.end() || (*it)->capacity < (*best)->capacity))
                best = it;
        if (best != p.idleMedium.end()) {
            Block* b = *best;
            p.idleMedium.erase(best);
            p.idleMediumBytes -= qint64(b->capacity);
            return b;
        }
    }
    return mapBlock(bytes, true);
}

Block* acquire(size_t bytes)
{
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> g(p.lock);
        // The smallest waiting buffer that holds the picture.
        auto best = p.idle.end();
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it)
            if ((*it)->capacity >= bytes && (best == p.idle.end() || (*it)->capacity < (*best)->capacity))
                best = it;
        if (best != p.idle.end()) {
            Block* b = *best;
            p.idle.erase(best);
            p.idleBytes -= qint64(b->capacity);
            return b;
        }
    }
    Block* b = mapBlock(bytes, false);
    if (b) {
        std::lock_guard<std::mutex> g(p.lock);
        ++p.blocks;
    }
    return b;
}

void release(void* info)
{
    auto* b = static_cast<Block*>(info);
    Pool& p = pool();
    std::vector<Block*> drop;
    if (b->medium) {
        {
            std::lock_guard<std::mutex> g(p.lock);
            p.idleMedium.push_back(b);
            p.idleMediumBytes += qint64(b->capacity);
            while (p.idleMediumBytes > TImageBuffers::kMaxIdleMediumBytes && !p.idleMedium.empty()) {
                drop.push_back(p.idleMedium.front());
                p.idleMediumBytes -= qint64(p.idleMedium.front()->capacity);
                p.idleMedium.erase(p.idleMedium.begin());
            }
        }
        for (Block* d : drop)
            unmap(d);
        return;
    }
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (p.reuseScopes > 0) {
            p.idle.push_back(b);
            p.idleBytes += qint64(b->capacity);
            b = nullptr;
            while (p.idleBytes > TImageBuffers::kMaxIdleBytes && !p.idle.empty()) {
                drop.push_back(p.idle.front());
                p.idleBytes -= qint64(p.idle.front()->capacity);
                p.idle.erase(p.idle.begin());
            }
        }
        if (b)
            drop.push_back(b);
        p.blocks -= int(drop.size());
    }
    for (Block* d : drop)
        unmap(d);
}

qsizetype bytesPerLineOf(int width, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return qsizetype((qint64(width) * depth + 31) / 32 * 4);
}

} // namespace

QImage TImageBuffers::NewImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid)
        return QImage();
    const qint64 bpl = bytesPerLineOf(width, format);
    // QImage refuses what its own sizes cannot hold: so do we.
    if (bpl <= 0 || bpl > std::numeric_limits<int>::max() || bpl * height / height != bpl)
        return QImage();
    const qint64 bytes = bpl * height;
    if (bytes < kMediumBytes)
        return QImage(width, height, format);
    Block* b = bytes < kLargeBytes ? acquireMedium(size_t(bytes)) : acquire(size_t(bytes));
    if (!b)
        return QImage();
    QImage img(static_cast<uchar*>(b->base), width, height, qsizetype(bpl), format, release, b);
    if (img.isNull())
        release(b);
    return img;
}

QImage TImageBuffers::Copy(const QImage& image)
{
    if (image.isNull())
        return QImage();
    const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
    if (bytes < kLargeBytes)
        return image.copy();
    QImage out = NewImage(image.width(), image.height(), image.format());
    if (out.isNull())
        return out;
    const qsizetype n = std::min(image.bytesPerLine(), out.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y), image.constScanLine(y), size_t(n));
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setOffset(image.offset());
    if (!image.colorTable().isEmpty())
        out.setColorTable(image.colorTable());
    out.setColorSpace(image.colorSpace());
    for (const QString& key : image.textKeys())
        out.setText(key, image.text(key));
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

qint64 TImageBuffers::IdleBytes()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    return p.idleBytes;
}

qint64 TImageBuffers::IdleMediumBytes()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    return p.idleMediumBytes;
}

void TImageBuffers::IdleMediumRelease()
{
    Pool& p = pool();
    std::vector<Block*> drop;
    {
        std::lock_guard<std::mutex> g(p.lock);
        drop.swap(p.idleMedium);
        p.idleMediumBytes = 0;
    }
    for (Block* d : drop)
        unmap(d);
}

int TImageBuffers::BufferCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    return p.blocks;
}

TImageBufferReuse::TImageBufferReuse()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    ++p.reuseScopes;
}

TImageBufferReuse::~TImageBufferReuse()
{
    Pool& p = pool();
    std::vector<Block*> drop;
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (--p.reuseScopes == 0) {
            drop.swap(p.idle);
            p.idleBytes = 0;
            p.blocks -= int(drop.size());
        }
    }
    for (Block* d : drop)
        unmap(d);
}
