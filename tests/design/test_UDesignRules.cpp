// The computable rules of the design editors: tool states, the top bar's
// scale, the mobile rows, and the spread arithmetic of a photo book.
#include "UDesignRules.h"

#include <gtest/gtest.h>

TEST(DesignRules, WhichToolsASelectionEnables)
{
    struct Case {
        const char* name;
        // Both structs are filled by position from plain bools, so reordering their fields would
        // still compile and silently change what every row means.
        TDesignToolInput in;
        TDesignToolStates expected;
    } cases[] = {
        { "nothing selected", {}, {} },
        { "a movable photo with a picture on a customizable page",
          { true, true, true, true, true, true, true, true, true },
          { true, true, true, true, true, true, false, false, true } },
        { "a photo slot without a valid picture", { true, true, false, true, true, true, false, true, true },
          { false, true, true, false, true, true, false, false, true } },
        { "a fixed template frame", { true, true, true, false, false, true, true, true, false },
          { true, false, false, true, false, false, false, false, false } },
        { "a page that is not customizable", { true, false, false, false, false, true, false, true, false }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDesignRules::toolStates(c.in), c.expected);
    }
    // The photo book lets the mobile bar add and remove pages; More follows.
    const TDesignToolStates s = TDesignRules::toolStates({}, true, false);
    // An empty selection isolates the two flags: true then false turns addPage on and leaves
    // removePage off, and more comes on although nothing is selected.
    EXPECT_TRUE(s.addPage);
    EXPECT_FALSE(s.removePage);
    EXPECT_TRUE(s.more);
}

// The rows fit the smallest of 1, (w - 5) / 800 and h / 1200. At 605 x 480 that is min(1, 0.75,
// 0.4) = 0.4, so the height decides; at 405 x 1200 the width does, with 400 / 800 = 0.5.
TEST(DesignRules, TheTopBarShrinksOnSmallTabsAndNeverGrows)
{
    struct Case {
        double w, h, expected;
    } cases[] = {
        { 1920, 1200, 1 },
        { 805, 1200, 1 },
        { 405, 1200, 0.5 },
        { 1920, 600, 0.5 },
        { 405, 600, 0.5 },
        { 605, 480, 0.4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_DOUBLE_EQ(TDesignRules::topBarScale(c.w, c.h, 120), c.expected);
    }
}

TEST(DesignRules, MobileRowButtonsAreCentred)
{
    // The starts fit buttons 70 wide with gaps of 10: three take 230, which leaves (400 - 230) / 2
    // = 85 on the left, and each next start is 80 further on. The vectors are compared exactly,
    // without a tolerance.
    EXPECT_EQ(TDesignRules::mobileRowStarts(400, 3), (std::vector<double> { 85, 165, 245 }));
    EXPECT_EQ(TDesignRules::mobileRowStarts(400, 1), (std::vector<double> { 165 }));
}

TEST(DesignRules, ZoomingInThenOutReturnsToTheStart)
{
    float zoom = 1.3f;
    zoom *= TDesignRules::kZoomIn;
    zoom *= TDesignRules::kZoomOut;
    // The two factors have to be reciprocals of each other; the tolerance only absorbs float
    // rounding.
    EXPECT_NEAR(zoom, 1.3f, 1e-6);
}

// A spread is named by an even index b and shows page b - 1 on the left and page b on the right.
// With 12 pages, numbered 0 to 11, the result -1 means no page: left of the front cover in spread
// 0 and right of the back cover in spread 12.
TEST(AlbumSpreads, PagesOfASpreadAndItsNeighbours)
{
    TAlbumSpreadRules r;
    r.count = 12;
    struct Case {
        int index, spread, left, right, back, next;
    } cases[] = {
        // Back is -3: an odd index moves up to the next even spread.
        // From spread 0 Back has nowhere to go (its button is disabled there).
        { -1, 0, -1, 0, -2, 2 },
        { 0, 0, -1, 0, -2, 2 },
        { 1, 2, 1, 2, 0, 4 },
        { 2, 2, 1, 2, 0, 4 },
        { 5, 6, 5, 6, 4, 8 },
        { 11, 12, 11, -1, 10, 14 },
        { 12, 12, 11, -1, 10, 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const int b = TAlbumSpreadRules::spreadOf(c.index);
        EXPECT_EQ(b, c.spread);
        EXPECT_EQ(r.leftPage(b), c.left);
        EXPECT_EQ(r.rightPage(b), c.right);
        // Back and next do not stop at the ends: they give -2 from spread 0 and 14 from spread 12.
        // The raw index goes through spreadOf because it may be odd: from spread 2, 2 - 3 = -1,
        // which belongs to spread 0.
        EXPECT_EQ(TAlbumSpreadRules::spreadOf(TAlbumSpreadRules::backIndex(b)), c.back);
        EXPECT_EQ(TAlbumSpreadRules::spreadOf(TAlbumSpreadRules::nextIndex(b)), c.next);
    }
    // The range goes one past the pages on both sides, because -1 still names spread 0 and 12
    // still names spread 12.
    EXPECT_TRUE(r.indexInRange(-1));
    EXPECT_TRUE(r.indexInRange(12));
    EXPECT_FALSE(r.indexInRange(13));
    EXPECT_FALSE(r.indexInRange(-2));
}

TEST(AlbumSpreads, WhereAPairOfPagesMayBeAddedAndWhereItGoes)
{
    struct Case {
        const char* name;
        bool rectoVerso;
        int count;
        bool frontCustomizable;
        int spread;
        bool allowed;
        // Where the new pages go and which index to show afterwards. After spread 4 (pages 3 and
        // 4) the new pages get indices 5 and 6, which together form spread 6, so 6 is shown.
        TAlbumSpreadRules::TInsert at;
    } cases[] = {
        // Two-sided, 8 printed pages (12 in all), at most 10 printed.
        { "front cover, not customizable", true, 12, false, 0, false, {} },
        { "front cover, customizable: after the inside cover", true, 12, true, 0, true, { 2, 3, 2 } },
        { "an interior spread", true, 12, false, 4, true, { 6, 5, 6 } },
        { "the inside back cover's spread: before it", true, 12, false, 10, true, { 11, 10, 11 } },
        { "the back cover alone", true, 12, false, 12, false, {} },
        { "the book is full", true, 14, false, 4, false, {} },
        // One-sided, 4 printed pages (12 in all), at most 10.
        { "one-sided interior spread", false, 12, false, 4, true, { 6, 5, 6 } },
        { "one-sided inside back cover's spread", false, 12, false, 10, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAlbumSpreadRules r;
        r.count = c.count;
        r.rectoVerso = c.rectoVerso;
        r.pagesMin = 2;
        r.pagesMax = 10;
        r.frontCoverCustomizable = c.frontCustomizable;
        // The limit counts printed pages and includes the maximum: 12 pages hold 8 printed ones,
        // and 8 + 2 = 10 is accepted, while 14 pages hold 10 and 12 would be too many.
        EXPECT_EQ(r.canAddPagesAfter(c.spread), c.allowed);
        // A refused row has no insertion point, so its empty TInsert is never compared.
        if (c.allowed) {
            const auto at = r.insertAfter(c.spread);
            EXPECT_EQ(at.p1Index, c.at.p1Index);
            EXPECT_EQ(at.p2Index, c.at.p2Index);
            EXPECT_EQ(at.showIndex, c.at.showIndex);
        }
    }
    TAlbumSpreadRules oneSided;
    oneSided.count = 12;
    oneSided.rectoVerso = false;
    // Four of the 12 pages are not printed, and one-sided printing uses half of the other 8, so a
    // pair adds a single printed page.
    EXPECT_EQ(oneSided.printedPages(), 4);
    EXPECT_EQ(oneSided.printedPagesPerPair(), 1);
}

TEST(AlbumSpreads, WhichSpreadsMayBeRemoved)
{
    struct Case {
        const char* name;
        bool rectoVerso;
        bool photoOnFirstPage;
        int pagesMin;
        int spread;
        bool allowed;
    } cases[] = {
        { "front cover", true, false, 2, 0, false },
        { "first spread", true, false, 2, 2, false },
        { "an interior spread", true, false, 2, 4, true },
        { "after a first-page photo", true, true, 2, 4, false },
        { "another spread with a first-page photo", true, true, 2, 6, true },
        { "inside back cover's spread", true, false, 2, 10, false },
        { "back cover", true, false, 2, 12, false },
        { "at the minimum", true, false, 8, 4, false },
        { "one-sided above its minimum", false, false, 3, 4, true },
        { "one-sided at its minimum", false, false, 4, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAlbumSpreadRules r;
        r.count = 12;
        r.rectoVerso = c.rectoVerso;
        r.pagesMin = c.pagesMin;
        r.pagesMax = 20;
        r.photoOnFirstPage = c.photoOnFirstPage;
        // Removal must leave at least pagesMin printed pages. Two-sided, 8 - 2 = 6 fails a minimum
        // of 8; one-sided, 4 - 1 = 3 meets a minimum of 3 but not of 4. A photo on the first page
        // additionally protects spread 4, but not spread 6.
        EXPECT_EQ(r.canRemoveSpread(c.spread), c.allowed);
    }
}
