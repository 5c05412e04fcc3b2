// The log-in box of the connection step: width, scale, rows, height and the
// phone placement for windows of every size.
#include "UConnecBoxLayout.h"

#include <gtest/gtest.h>

namespace {

using BoxLayout = TConnecBoxLayout;

// The rows of the log-in page: login, password, use mode, endpoint, address.
std::vector<BoxLayout::TRow> rows(bool debug)
{
    return { { 48, true, false }, { 48, true, false }, { 48, debug, false }, { 48, debug, false }, { 48, debug, true } };
}

} // namespace

TEST(ConnecBoxLayout, WidthScaleHeightAndPlacementTable)
{
    // Heights: rows from 63, +2 before the first, +20 before the others, +2
    // before the address field; plus 70 for the bottom bar.
    const int twoRows = 63 + 2 + 48 + 20 + 48 + 70;               // 251
    const int fiveRows = 63 + 2 + 48 + 3 * (20 + 48) + 2 + 48 + 70; // 437
    struct Case {
        const char* name;
        int W, H, boxW, boxH;
        bool initData, mobile, debug;
        int width, height;
        double scale;
        int topMargin;
        bool top;
        QPoint topLeft;
        int clientHeight;
    } cases[] = {
        { "desktop window: design width, two rows", 1280, 760, 597, 0, false, false, false, 597, twoRows, 1, 30, false,
          {}, -1 },
        { "debug mode shows the five rows", 1280, 760, 597, 0, false, false, true, 597, fiveRows, 1, 30, false, {}, -1 },
        { "a window narrower than the box: the box follows it", 520, 760, 597, 0, false, false, false, 515, twoRows, 1,
          30, false, {}, -1 },
        { "the window grows again: back to the design width", 1000, 760, 515, 0, false, false, false, 597, twoRows, 1,
          30, false, {}, -1 },
        { "a box wider than the design keeps its width", 1000, 760, 700, 0, false, false, false, 700, twoRows, 1, 30,
          false, {}, -1 },
        { "narrower than 450: width 450 scaled by W/450", 400, 760, 597, 0, false, false, false, 450, twoRows,
          395.0 / 450, 30, false, {}, -1 },
        { "lower than the target height: scaled by H/500", 1280, 400, 597, 0, false, false, false, 597, twoRows, 0.8, 30,
          false, {}, -1 },
        { "both: the smaller scale wins", 400, 300, 597, 0, false, false, false, 450, twoRows, 0.6, 30, false, {}, -1 },
        { "phone: placed at the top, centred, client area of (h + m) s + H/2", 400, 700, 597, 0, false, true, false, 450,
          twoRows, 395.0 / 450, 30, true, QPoint(0, 26), int((twoRows + 30) * (395.0 / 450) + 350) },
        { "phone in landscape: room enough, no scale", 800, 600, 597, 0, false, true, false, 597, twoRows, 1, 30, true,
          QPoint(99, 30), (twoRows + 30) + 300 },
        { "init-data window: its own height, target 100", 600, 110, 597, 110, true, false, false, 595, 110, 1, 30, false,
          {}, -1 },
        { "init-data window lower than 100", 600, 80, 597, 110, true, false, false, 595, 110, 0.8, 30, false, {}, -1 },
        { "init-data ignores the phone design", 600, 110, 597, 110, true, true, false, 595, 110, 1, 30, false, {}, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxLayout::TInput in;
        in.parentWidth = c.W;
        in.parentHeight = c.H;
        in.boxWidth = c.boxW;
        in.boxHeight = c.boxH;
        in.initData = c.initData;
        in.mobile = c.mobile;
        in.rows = rows(c.debug);
        const BoxLayout::TResult r = BoxLayout::compute(in);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_NEAR(r.scale, c.scale, 1e-9);
        EXPECT_EQ(r.topMargin, c.topMargin);
        EXPECT_EQ(r.placedAtTop, c.top);
        if (c.top) {
            EXPECT_EQ(r.topLeft, c.topLeft);
            EXPECT_EQ(r.clientHeight, c.clientHeight);
        } else {
            EXPECT_EQ(r.clientHeight, -1);
        }
        // The scaled box never leaves the window.
        EXPECT_LE(r.width * r.scale, c.W - 5 + 1e-9);
    }
}

TEST(ConnecBoxLayout, RowsOfTheLogInPage)
{
    BoxLayout::TInput in;
    in.parentWidth = 1280;
    in.parentHeight = 760;
    in.boxWidth = 597;
    in.rows = rows(true);
    const BoxLayout::TResult r = BoxLayout::compute(in);
    ASSERT_EQ(r.rows.size(), 5u);
    // Labels 180 wide at the area's left edge (x = 10); fields 182 further,
    // as wide as the rest of the area (to w - 20).
    EXPECT_EQ(r.rows[0].label, QRect(10, 65, 180, 48));
    EXPECT_EQ(r.rows[0].field, QRect(192, 65, 597 - 20 - 192, 48));
    EXPECT_EQ(r.rows[1].field.top(), 65 + 48 + 20);
    EXPECT_EQ(r.rows[3].field.bottom() + 1, 65 + 4 * 48 + 3 * 20);
    // The address field stands alone under the endpoint choice, 2 below it.
    EXPECT_TRUE(r.rows[4].label.isEmpty());
    EXPECT_EQ(r.rows[4].field.top(), r.rows[3].field.bottom() + 1 + 2);

    // Hidden rows take no room and no place.
    in.rows = rows(false);
    const BoxLayout::TResult two = BoxLayout::compute(in);
    EXPECT_TRUE(two.rows[2].field.isEmpty());
    EXPECT_TRUE(two.rows[4].field.isEmpty());
    EXPECT_EQ(two.height, two.rows[1].field.bottom() + 1 + 70);
}
