/*
 * Checks the rules that decide what can be done with a frame and how pages are made up, numbered
 * and measured. The rules are static and take plain values, so no page, product or image is built
 * here. Most tests run a table whose rows are named in the failure output. A page layout comes
 * back as a list of entries, each with a frame kind and the index of its template slot, or -1
 * where no slot is behind it.
 */
#include "UCustomizedFrameRules.h"
#include "UCustomizedPageRules.h"

#include <gtest/gtest.h>

using RuleK = TTypeFrame;
using R = TCustomizedFrameRules;
using P = TCustomizedPageRules;

// ---------------------------------------------------------------------------
// Frame capabilities: one row per kind of frame and content.

TEST(FrameCapabilities, Table)
{
    // Columns: clickable, toLab, moveResize, borderEditable, deletable,
    // imageCustomizable, frameCustomizable, droppable, popupEditable
    // (kiosk design), imageMoveable, autoFill.
    struct Case {
        const char* name;
        // The traits are the kind followed by flags: text content, clip-art content, a real
        // picture present. A row leaves out the last flag, for the mobile design, and so describes
        // the kiosk.
        TFrameTraits f;
        bool clickable, toLab, moveResize, borderEditable, deletable, imageCustomizable, frameCustomizable,
            droppable, popupEditable, imageMoveable, autoFill;
    };
    // The 0 and 1 entries follow the order of the columns above, so a new column has to be added
    // at the same place in each row. The first three customer rows and the text row differ in
    // content alone: a placeholder can't be moved within its frame, clip-art is skipped by
    // automatic filling, and text takes no picture.
    const Case cases[] = {
        { "background", { RuleK::FrameBackground, false, false, true }, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { "slot under the background", { RuleK::FrameFixedUnderBg, false, false, true }, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1 },
        { "template slot", { RuleK::FrameFixed, false, false, true }, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1 },
        { "customer photo frame", { RuleK::FrameUser, false, false, true }, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
        { "customer frame, placeholder picture", { RuleK::FrameUser, false, false, false }, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1 },
        { "customer clip-art frame", { RuleK::FrameUser, false, true, true }, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0 },
        { "customer text frame", { RuleK::FrameUser, true, false, false }, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0 },
        { "calendar grid", { RuleK::FrameCalendarGrid, false, false, true }, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { "editable background", { RuleK::FrameBgEditable, false, false, true }, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1 },
        { "customer background", { RuleK::FrameBgUser, false, false, true }, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0 },
        { "frame from a page model", { RuleK::FrameFromModel, false, false, true }, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
        { "text frame from a page model", { RuleK::FrameFromModel, true, false, true }, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::isClickable(c.f), c.clickable);
        // The magnet has no column of its own, because it is shown for exactly the frames that can
        // be clicked.
        EXPECT_EQ(R::isMagnetVisible(c.f), c.clickable);
        EXPECT_EQ(R::isToSendToLumlab(c.f), c.toLab);
        EXPECT_EQ(R::isMoveableAndResizable(c.f), c.moveResize);
        EXPECT_EQ(R::isBorderEditable(c.f), c.borderEditable);
        EXPECT_EQ(R::isDeletable(c.f), c.deletable);
        EXPECT_EQ(R::isImageCustomizable(c.f), c.imageCustomizable);
        EXPECT_EQ(R::IsFrameCustomizable(c.f), c.frameCustomizable);
        EXPECT_EQ(R::isDroppable(c.f), c.droppable);
        EXPECT_EQ(R::isPopupEditable(c.f), c.popupEditable);
        EXPECT_EQ(R::isImageMoveable(c.f), c.imageMoveable);
        EXPECT_EQ(R::isImageCustomizableForAutoFill(c.f), c.autoFill);
        // These two depend on the kind alone, so the expected value is worked out from the row.
        EXPECT_EQ(R::isFrameBackground(c.f), c.f.kind == RuleK::FrameBackground);
        EXPECT_EQ(R::isCalendarGrid(c.f), c.f.kind == RuleK::FrameCalendarGrid);
    }
}

TEST(FrameCapabilities, TextFramesArePopupEditableOnlyInTheMobileDesign)
{
    TFrameTraits text { RuleK::FrameUser, true, false, false, false };
    EXPECT_FALSE(R::isPopupEditable(text));
    // Only this flag changes, so the popup is due to the design and not to the content; the frame
    // still refuses pictures.
    text.mobileDesign = true;
    EXPECT_TRUE(R::isPopupEditable(text));
    EXPECT_FALSE(R::isDroppable(text));
    EXPECT_FALSE(R::isImageCustomizable(text));
}

TEST(FrameCapabilities, ClipartBorderNeedsAThickness)
{
    // Both conditions are needed: a clip-art picture and a thickness above 0.
    EXPECT_TRUE(R::HasClipartFrame(true, 100));
    EXPECT_FALSE(R::HasClipartFrame(true, 0));
    EXPECT_FALSE(R::HasClipartFrame(false, 100));
}

TEST(FrameBorder, BandsInMillimetres)
{
    struct Case {
        const char* name;
        double thickness;
        int L, T, Rt, B, dpiX, dpiY;
        float picDpiX, picDpiY;
        R::TBands expected;
    };
    // A band is pixels x 25.4 / dpi x thickness / 100. In the second row the resolution is 0, so
    // the picture's 72 across and 144 down are used: 72 pixels give 25.4 mm on the left, 36 give
    // 6.35 mm at the top and 144 give 25.4 mm at the bottom. When the picture has no resolution
    // either, the bands are 0 and nothing is divided by 0.
    const Case cases[] = {
        { "300 dpi, left band 60, thickness 50: 2.54 mm", 50, 60, 0, 0, 0, 300, 300, 72, 72,
          { double(60 * (25.4f / 300) * 0.5f), 0, 0, 0 } },
        { "resolution 0 takes the picture's own", 100, 72, 36, 0, 144, 0, 0, 72, 144,
          { double(72 * (25.4f / 72)), double(36 * (25.4f / 144)), 0, double(144 * (25.4f / 144)) } },
        { "thickness 0: no border", 0, 60, 60, 60, 60, 300, 300, 72, 72, {} },
        { "negative thickness: no border", -5, 60, 60, 60, 60, 300, 300, 72, 72, {} },
        { "no resolution at all: no border", 100, 60, 60, 60, 60, 0, 0, 0, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const R::TBands b = R::BorderBandsMm(c.thickness, c.L, c.T, c.Rt, c.B, c.dpiX, c.dpiY, c.picDpiX, c.picDpiY);
        EXPECT_NEAR(b.left, c.expected.left, 1e-6);
        EXPECT_NEAR(b.top, c.expected.top, 1e-6);
        EXPECT_NEAR(b.right, c.expected.right, 1e-6);
        EXPECT_NEAR(b.bottom, c.expected.bottom, 1e-6);
    }
    // The rows are computed with the same float factors as the bands they expect; this line
    // compares with the plain decimal, hence the wider tolerance.
    EXPECT_NEAR(R::BorderBandsMm(50, 60, 0, 0, 0, 300, 300, 72, 72).left, 2.54, 1e-5);
}

// ---------------------------------------------------------------------------
// Page construction

TEST(PageConstruction, TemplatePageFrames)
{
    using E = TPageLayoutEntry;
    // A card: page 1 holds slots 0 (under the background), 1 and 2; slot 3
    // belongs to page 2.
    const std::vector<TTemplateSlot> card = { { 1, true }, { 1, false }, { 1, false }, { 2, false } };
    // A monthly calendar: one photo slot per page, one marked background.
    const std::vector<TTemplateSlot> calendar = { { 1, false }, { 2, true } };
    struct Case {
        const char* name;
        // A pointer to one of the two lists above, which live until the test ends; several rows
        // use the same list.
        const std::vector<TTemplateSlot>* tplSlots;
        int page;
        bool info, monthCal, calImage;
        std::vector<E> expected;
    };
    // The index counts in the whole template list and not within the page, so card page 2 refers
    // to slot 3. In a month calendar neither a slot's page nor its background mark matters: both
    // slots go under the background on either page. The grid needs a calendar picture and a page
    // other than the first.
    const Case cases[] = {
        { "card page: slot under, background, then the two slots over, in template order", &card, 1, true, false,
          false,
          { { RuleK::FrameFixedUnderBg, 0 }, { RuleK::FrameBackground, -1 }, { RuleK::FrameFixed, 1 }, { RuleK::FrameFixed, 2 } } },
        { "card page 2: only its own slot", &card, 2, true, false, false,
          { { RuleK::FrameBackground, -1 }, { RuleK::FrameFixed, 3 } } },
        { "without frame information: the background alone", &card, 1, false, false, false,
          { { RuleK::FrameBackground, -1 } } },
        { "calendar page 1: every slot under the background, no grid", &calendar, 1, true, true, true,
          { { RuleK::FrameFixedUnderBg, 0 }, { RuleK::FrameFixedUnderBg, 1 }, { RuleK::FrameBackground, -1 } } },
        { "calendar page 2 with a calendar picture: grid after the background, nothing over it", &calendar, 2,
          true, true, true,
          { { RuleK::FrameFixedUnderBg, 0 }, { RuleK::FrameFixedUnderBg, 1 }, { RuleK::FrameBackground, -1 },
            { RuleK::FrameCalendarGrid, -1 } } },
        { "calendar page 2 without a calendar picture: no grid", &calendar, 2, true, true, false,
          { { RuleK::FrameFixedUnderBg, 0 }, { RuleK::FrameFixedUnderBg, 1 }, { RuleK::FrameBackground, -1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared entry by entry, so a right set of frames in the wrong order
        // fails.
        EXPECT_EQ(P::TemplatePageLayout(*c.tplSlots, c.page, c.info, c.monthCal, c.calImage), c.expected);
    }
}

TEST(PageConstruction, PhotoBookNumbering)
{
    // The default album is printed on one side. The first field, set to true in the next one,
    // stands for printing on both.
    const TAlbumTraits oneSided {};
    const TAlbumTraits twoSided { true };
    struct Case {
        const char* name;
        TAlbumTraits album;
        int page;
        bool customizable;
        int labNum;
    };
    // Numbering starts at page 3, which follows the cover and its inside. On one side the number
    // is (page - 1) / 2, so 3 gives 1 and 5 gives 2; on both sides it is page - 2, so 4 gives 2
    // and 5 gives 3.
    const Case cases[] = {
        { "one side only: page 3 printed as 1", oneSided, 3, true, 1 },
        { "one side only: page 4 is a blank back", oneSided, 4, false, -1 },
        { "one side only: page 5 printed as 2", oneSided, 5, true, 2 },
        { "both sides: page 4 printed as 2", twoSided, 4, true, 2 },
        { "both sides: page 5 printed as 3", twoSided, 5, true, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::InteriorIsCustomizable(c.album, c.page), c.customizable);
        EXPECT_EQ(P::InteriorPageNumForLab(c.album, c.page), c.labNum);
        // Without a first page photo, a page that can be customized can also be moved and take a
        // frame template, so one column serves all three rules.
        EXPECT_EQ(P::InteriorIsMoveable(c.album, c.page), c.customizable);
        EXPECT_EQ(P::InteriorIsFrameTemplatable(c.album, c.page), c.customizable);
    }
    TAlbumTraits withPhoto { true };
    // The photo fixes page 3 in its place but leaves it open to the customer; page 5 of the same
    // album moves as before.
    withPhoto.photoOnFirstPage = true;
    EXPECT_TRUE(P::InteriorIsCustomizable(withPhoto, 3));
    EXPECT_FALSE(P::InteriorIsMoveable(withPhoto, 3));
    EXPECT_FALSE(P::InteriorIsFrameTemplatable(withPhoto, 3));
    EXPECT_TRUE(P::InteriorIsMoveable(withPhoto, 5));
}

TEST(PageConstruction, Covers)
{
    struct Case {
        const char* name;
        TAlbumTraits album;
        int page, last;
        bool customizable, templatable;
        int labNum;
    };
    // Each album is built from the one before or from the defaults, with a single question
    // changed: the front alone, both covers, or a cover that isn't printed.
    TAlbumTraits printedFront;
    printedFront.coverPrinted = true;
    printedFront.coverFrontCustomizable = true;
    TAlbumTraits printedBoth = printedFront;
    printedBoth.coverBackCustomizable = true;
    TAlbumTraits notPrinted;
    notPrinted.coverFrontCustomizable = true;
    // Page 24 is the back because it equals the last page. In the last row the two rules part: an
    // unprinted cover can't be customized and has no lab number, yet it still counts as open to
    // frame templates, since that rule looks at the front or back flag and not at the printing.
    const Case cases[] = {
        { "printed front cover", printedFront, 1, 24, true, true, 0 },
        { "printed back cover, not customizable", printedFront, 24, 24, false, false, 9999 },
        { "printed back cover, customizable", printedBoth, 24, 24, true, true, 9999 },
        { "cover not printed", notPrinted, 1, 24, false, true, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::CoverIsCustomizable(c.album, c.page, c.last), c.customizable);
        EXPECT_EQ(P::CoverIsFrameTemplatable(c.album, c.page, c.last), c.templatable);
        EXPECT_EQ(P::CoverPageNumForLab(c.album, c.page), c.labNum);
    }
}

TEST(PageConstruction, FirstPagePhotoFrame)
{
    struct Case {
        const char* name;
        int pageW, pageH, x, y, w, h;
        QRectF expected;
    };
    // A margin of 7 is added on each side and cut off at the page's edge. In the last row x is 150
    // - 7 = 143, while the right side would reach 150 + 47 + 7 = 204 and stops at 200, so the
    // width is 57. Downwards, 170 + 28 + 7 = 205 is cut to 200 as well, which leaves 37 from y
    // 163.
    const Case cases[] = {
        { "margins 5, 7, 7, 7", 200, 200, 5, 10, 100, 80, QRectF(0, 3, 112, 94) },
        { "window at the page's corner: no margin there", 200, 200, 0, 0, 100, 80, QRectF(0, 0, 107, 87) },
        { "window near the right and bottom edges stays within the page", 200, 200, 150, 170, 47, 28,
          QRectF(143, 163, 57, 37) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF f = P::FirstPagePhotoFrameMm(c.pageW, c.pageH, c.x, c.y, c.w, c.h);
        EXPECT_EQ(f, c.expected);
        // Holds for any row added later, even one whose expected rectangle was itself worked out
        // beyond the page.
        EXPECT_LE(f.right(), c.pageW);
        EXPECT_LE(f.bottom(), c.pageH);
    }
}
