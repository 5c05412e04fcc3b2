// Where the page-model grid draws a model: the page at the aspect of the
// book's size, centred in the cell's box, and each frame scaled with it.
#include "UZebguiPageModel.h"

#include <gtest/gtest.h>

namespace {

// The frames are given in the units of the page size cx by cy, while page and placed are the
// expected rects in the coordinates of the box.
struct Case {
    const char* what;
    QRectF box;
    int cx, cy;
    std::vector<QRect> frames;
    QRectF page;
    std::vector<QRectF> placed;
};

void expectModelNear(const QRectF& got, const QRectF& want)
{
    EXPECT_NEAR(got.left(), want.left(), 1e-6);
    EXPECT_NEAR(got.top(), want.top(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

TEST(PageModelThumb, ThePageKeepsTheSizesAspectAndTheFramesFollowIt)
{
    // The landscape case halves 200 by 100 to 100 by 50 and centres it at y 25, so the frame at
    // (100, 50) lands at (50, 25 + 25). The square page fills the box, and each axis then has its
    // own factor: 150 * 120 / 300 = 60 and 300 * 100 / 300 = 100.
    const Case cases[] = {
        { "landscape: the full width, centred vertically", QRectF(0, 0, 100, 100), 200, 100,
          { QRect(0, 0, 100, 100), QRect(100, 50, 100, 50) }, QRectF(0, 25, 100, 50),
          { QRectF(0, 25, 50, 50), QRectF(50, 50, 50, 25) } },
        { "portrait: the full height, centred horizontally", QRectF(10, 20, 100, 100), 50, 100,
          { QRect(10, 20, 30, 60) }, QRectF(35, 20, 50, 100), { QRectF(45, 40, 30, 60) } },
        { "square page in a wide box: the whole box", QRectF(0, 0, 120, 100), 300, 300,
          { QRect(0, 0, 150, 300) }, QRectF(0, 0, 120, 100), { QRectF(0, 0, 60, 100) } },
        { "no page size: nothing drawn", QRectF(0, 0, 100, 100), 0, 100, { QRect(0, 0, 10, 10) }, QRectF(), {} },
        { "a model without frames: the page alone", QRectF(0, 0, 100, 100), 100, 50, {}, QRectF(0, 25, 100, 50),
          {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPageModelThumb t = PageModelThumbCalc(c.box, c.cx, c.cy, c.frames);
        expectModelNear(t.page, c.page);
        // Must stop the test on a mismatch, as the loop below indexes both lists. Without a page
        // size the result has no frames, although one was passed in.
        ASSERT_EQ(t.frames.size(), c.placed.size());
        for (size_t i = 0; i < c.placed.size(); ++i)
            expectModelNear(t.frames[i], c.placed[i]);
    }
}

} // namespace
