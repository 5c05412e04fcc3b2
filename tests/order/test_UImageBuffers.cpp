// Large pixel buffers: pictures on them behave as any picture, released
// buffers serve the next picture only while reuse is on, and the memory that
// waits is bounded.
#include "UImageBuffers.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <vector>

namespace {

// A print-size surface: well above the size that takes the large buffers.
constexpr int kW = 3000;
constexpr int kH = 2000;

} // namespace

TEST(ImageBuffers, LargePicturesAreWritableAndCopyWhole)
{
    const int before = TImageBuffers::BufferCount();
    {
        QImage img = TImageBuffers::NewImage(kW, kH, QImage::Format_RGB32);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(kW, kH));
        EXPECT_EQ(img.format(), QImage::Format_RGB32);
        EXPECT_EQ(img.bytesPerLine(), kW * 4);
        EXPECT_EQ(TImageBuffers::BufferCount(), before + 1);
        img.fill(Qt::white);
        img.setPixel(kW - 1, kH - 1, qRgb(1, 2, 3));
        img.setDotsPerMeterX(11811);
        img.setDotsPerMeterY(11811);

        const QImage copy = TImageBuffers::Copy(img);
        EXPECT_EQ(TImageBuffers::BufferCount(), before + 2);
        EXPECT_EQ(copy, img);
        EXPECT_EQ(copy.dotsPerMeterX(), 11811);
        // A change of the original leaves the copy as it was.
        img.setPixel(0, 0, qRgb(9, 9, 9));
        EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(copy.pixel(kW - 1, kH - 1), qRgb(1, 2, 3));
    }
    // Without reuse, a released buffer goes back at once.
    EXPECT_EQ(TImageBuffers::BufferCount(), before);
    EXPECT_EQ(TImageBuffers::IdleBytes(), 0);
}

TEST(ImageBuffers, SizesTable)
{
    struct Case {
        const char* name;
        int w, h;
        QImage::Format format;
        bool valid;
    } cases[] = {
        { "small picture, usual memory", 64, 48, QImage::Format_ARGB32, true },
        { "large transparent picture", kW, kH, QImage::Format_ARGB32_Premultiplied, true },
        { "no width", 0, 10, QImage::Format_RGB32, false },
        { "negative height", 10, -1, QImage::Format_RGB32, false },
        { "invalid format", 10, 10, QImage::Format_Invalid, false },
        { "rows beyond what a picture can hold", 1 << 30, 4, QImage::Format_RGB32, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = TImageBuffers::NewImage(c.w, c.h, c.format);
        EXPECT_EQ(!img.isNull(), c.valid);
        if (c.valid) {
            EXPECT_EQ(img.size(), QSize(c.w, c.h));
            EXPECT_EQ(img.format(), c.format);
        }
    }
}

TEST(ImageBuffers, ReleasedBuffersServeTheNextPictureWhileReuseIsOn)
{
    const int before = TImageBuffers::BufferCount();
    {
        TImageBufferReuse reuse;
        const uchar* first = nullptr;
        {
            QImage a = TImageBuffers::NewImage(kW, kH, QImage::Format_RGB32);
            ASSERT_FALSE(a.isNull());
            first = a.constBits();
        }
        EXPECT_GE(TImageBuffers::IdleBytes(), qint64(kW) * kH * 4);
        EXPECT_EQ(TImageBuffers::BufferCount(), before + 1);
        // A picture of the same size or smaller takes the waiting buffer.
        QImage b = TImageBuffers::NewImage(kW, kH - 100, QImage::Format_RGB32);
        EXPECT_EQ(b.constBits(), first);
        EXPECT_EQ(TImageBuffers::IdleBytes(), 0);
        EXPECT_EQ(TImageBuffers::BufferCount(), before + 1);
        {
            // Nested users of reuse (two sends) keep the buffers for both.
            TImageBufferReuse inner;
        }
        b = QImage();
        EXPECT_GT(TImageBuffers::IdleBytes(), 0);
    }
    // The last user gone, the waiting buffers go back to the system.
    EXPECT_EQ(TImageBuffers::IdleBytes(), 0);
    EXPECT_EQ(TImageBuffers::BufferCount(), before);
}

TEST(ImageBuffers, WaitingMemoryIsBounded)
{
    // Released pictures beyond the bound are given back, the oldest first.
    const int before = TImageBuffers::BufferCount();
    TImageBufferReuse reuse;
    {
        std::vector<QImage> many;
        const qint64 each = qint64(kW) * kH * 4;
        for (qint64 held = 0; held <= TImageBuffers::kMaxIdleBytes + each; held += each) {
            many.push_back(TImageBuffers::NewImage(kW, kH, QImage::Format_RGB32));
            ASSERT_FALSE(many.back().isNull());
        }
    }
    EXPECT_GT(TImageBuffers::IdleBytes(), 0);
    EXPECT_LE(TImageBuffers::IdleBytes(), TImageBuffers::kMaxIdleBytes);
    EXPECT_LT(TImageBuffers::BufferCount() - before, 30);
}

TEST(ImageBuffers, WaitingThumbnailBuffersGoBackWhenAskedAndServeAgainAfter)
{
    // Thumbnail-size pictures: their released buffers wait for the next
    // ones until they are asked back, then a new thumbnail maps afresh.
    const int w = 600, h = 400;
    ASSERT_GE(qint64(w) * h * 4, TImageBuffers::kMediumBytes);
    ASSERT_LT(qint64(w) * h * 4, TImageBuffers::kLargeBytes);
    {
        std::vector<QImage> thumbs;
        for (int i = 0; i < 4; ++i) {
            thumbs.push_back(TImageBuffers::NewImage(w, h, QImage::Format_RGB32));
            ASSERT_FALSE(thumbs.back().isNull());
            thumbs.back().fill(Qt::red);
        }
    }
    EXPECT_GE(TImageBuffers::IdleMediumBytes(), qint64(4) * w * h * 4);
    TImageBuffers::IdleMediumRelease();
    EXPECT_EQ(TImageBuffers::IdleMediumBytes(), 0);
    QImage again = TImageBuffers::NewImage(w, h, QImage::Format_RGB32);
    ASSERT_FALSE(again.isNull());
    again.fill(Qt::blue);
    EXPECT_EQ(again.pixel(w - 1, h - 1), QColor(Qt::blue).rgb());
}
