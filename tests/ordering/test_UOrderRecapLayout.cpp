// The recap's view modes, the walk through its sub-steps, its scales, its
// bottom bar and the withdrawal date.
#include "UOrderRecapLayout.h"

#include <gtest/gtest.h>

using L = TOrderRecapLayout;

TEST(OrderRecapLayout, ViewModes)
{
    // A wide window shows the full view whatever the sub-step was. A narrow one has to pick a
    // sub-step when it comes from the full view, and otherwise stays where it is.
    struct Case {
        const char* name;
        bool compact;
        TCtrlOrderRecapSubStep current;
        bool kioskOnlyDirect;
        TCtrlOrderRecapSubStep view;
    } cases[] = {
        { "wide window", false, corss_orderDelivery, false, corss_full },
        { "narrow from full: information", true, corss_full, false, corss_orderInfo },
        { "narrow from full, direct prints only: summary", true, corss_full, true, corss_orderRecap },
        { "narrow keeps its sub-step", true, corss_orderDelivery, false, corss_orderDelivery },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(L::viewFor(c.compact, c.current, c.kioskOnlyDirect), c.view);
    }
    EXPECT_EQ(L::nextOf(corss_orderInfo), corss_orderDelivery);
    EXPECT_EQ(L::nextOf(corss_orderDelivery), corss_orderRecap);
    // The walk stops at both ends: the last step is its own next, and the first its own previous.
    EXPECT_EQ(L::nextOf(corss_orderRecap), corss_orderRecap);
    EXPECT_EQ(L::previousOf(corss_orderRecap), corss_orderDelivery);
    EXPECT_EQ(L::previousOf(corss_orderDelivery), corss_orderInfo);
    EXPECT_EQ(L::previousOf(corss_orderInfo), corss_orderInfo);
    EXPECT_STREQ(L::titleOf(corss_orderDelivery), "Checkout - Delivery");
}

TEST(OrderRecapLayout, TopScale)
{
    // The full view fits at 1150 by 700. The smaller of the two ratios counts and is capped at 1:
    // 575 / 1150 and 350 / 700 both give 0.5, while 1920 by 1080 stays at 1.
    EXPECT_FLOAT_EQ(L::topScale(corss_full, 1920, 1080), 1);
    EXPECT_FLOAT_EQ(L::topScale(corss_full, 575, 1080), 0.5f);
    EXPECT_FLOAT_EQ(L::topScale(corss_full, 1150, 350), 0.5f);
    EXPECT_FLOAT_EQ(L::topScale(corss_orderInfo, 700, 400), 1);
    // A single sub-step needs a width of 400: 300 / 400 is 0.75.
    EXPECT_FLOAT_EQ(L::topScale(corss_orderInfo, 300, 400), 0.75f);
}

TEST(OrderRecapLayout, BottomBar)
{
    // On one row the buttons are at most 200 wide and the bar is 55 high. When the parts do not
    // fit, the bar grows to 100 and two buttons share the width less 50: (880 - 50) / 2 is 415,
    // and 1280 gives 615. With nothing optional the bar stays on one row and shrinks instead, as
    // 330 / 430 shows.
    struct Case {
        const char* name;
        float w;
        bool terms, save;
        bool oneRow;
        float buttonWidth, barHeight, scale;
        // The widest caption can force two rows in a wide window. With both parts at 1280 each
        // quarter has (1280 - 30) / 4 = 312.5, so 312.5 still fits and 313 does not. At 0 the
        // window's width alone decides.
        float widestCaption = 0;
    } cases[] = {
        { "wide with both", 1200, true, true, true, 200, 55, 1 },
        { "both need 900", 880, true, true, false, 415, 100, 1 },
        { "one optional part at 700", 700, true, false, true, 200, 55, 1 },
        { "one optional part below 700", 690, false, true, false, 320, 100, 1 },
        { "nothing optional, narrow", 330, false, false, true, 150, 55, 330.0f / 430 },
        { "both, captions as wide as a quarter", 1280, true, true, true, 200, 55, 1, 312.5f },
        { "both, a caption wider than a quarter", 1280, true, true, false, 615, 100, 1, 313 },
        { "one optional part, a caption wider than a third", 1280, true, false, false, 615, 100, 1, 420 },
        { "nothing optional, a long caption", 1280, false, false, true, 200, 55, 1, 600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const L::TButtonsLayout b = L::buttons(c.w, c.terms, c.save, c.widestCaption);
        EXPECT_EQ(b.oneRow, c.oneRow);
        EXPECT_FLOAT_EQ(b.buttonWidth, c.buttonWidth);
        EXPECT_FLOAT_EQ(b.barHeight, c.barHeight);
        EXPECT_FLOAT_EQ(b.scale, c.scale);
    }
}

TEST(OrderRecapLayout, WithdrawalDateNeverInThePast)
{
    // A fixed day, so the result does not depend on when the test runs.
    const QDate today(2026, 12, 11);
    EXPECT_EQ(L::withdrawalDate(QDate(2026, 12, 1), today), today);
    EXPECT_EQ(L::withdrawalDate(QDate(2027, 1, 5), today), QDate(2027, 1, 5));
    EXPECT_EQ(L::withdrawalDate(today, today), today);
    // With no date given the withdrawal is today: an invalid QDate sorts before any valid one.
    EXPECT_EQ(L::withdrawalDate(QDate(), today), today);
}
