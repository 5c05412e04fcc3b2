// The image editor's arithmetic: crop-frame drags (120 px smallest, 20 px
// inside the area, never inside out, ratio kept), the frame pushed back
// inside, hit tests, wheel steps, the Rotate slide's shown value, typed
// values, Apply Crop's zoom and offset, the preview's frame and matrix, and
// the paging of the side columns.
#include "UImageEditorGeometry.h"

#include "UImageEffects.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

namespace {

using G = TImageEditorGeometry;

// The image area less 20 on each side, for an area of 1000 x 700.
const QRectF kArea(20, 20, 960, 660);

::testing::AssertionResult rectNear(const QRectF& got, const QRectF& want, double tol = 0.01)
{
    if (std::abs(got.left() - want.left()) <= tol && std::abs(got.top() - want.top()) <= tol
        && std::abs(got.width() - want.width()) <= tol && std::abs(got.height() - want.height()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.left() << ", " << got.top() << ", " << got.width() << " x "
                                         << got.height() << "), want (" << want.left() << ", " << want.top() << ", "
                                         << want.width() << " x " << want.height() << ")";
}

struct DragCase {
    const char* name;
    QRectF frame;
    TCtrlImageEditorHitTest grab;
    double dx;
    double dy;
    QSizeF ratio; // size of the frame before cropping
    bool turned;
    QRectF want;
};

const DragCase kDrags[] = {
    // Inwards beyond the opposite corner: stops at 120 x 120, the opposite
    // corner stays, the rectangle is never turned inside out.
    { "TopLeftPastOppositeCorner", { 100, 100, 400, 400 }, cieht_topLeft, 1000, 1000, { 1, 1 }, false,
      { 380, 380, 120, 120 } },
    { "TopRightPastOppositeCorner", { 100, 100, 400, 400 }, cieht_topRight, -1000, 1000, { 1, 1 }, false,
      { 100, 380, 120, 120 } },
    { "BottomLeftPastOppositeCorner", { 100, 100, 400, 400 }, cieht_bottomLeft, 1000, -1000, { 1, 1 }, false,
      { 380, 100, 120, 120 } },
    { "BottomRightPastOppositeCorner", { 100, 100, 400, 400 }, cieht_bottomRight, -1000, -1000, { 1, 1 }, false,
      { 100, 100, 120, 120 } },
    // The smallest size applies before the ratio: a 3:2 frame ends at
    // 120 x 80.
    { "BottomRightSmallestThreeByTwo", { 100, 100, 300, 200 }, cieht_bottomRight, -1000, -1000, { 3, 2 }, false,
      { 100, 100, 120, 80 } },
    // Outwards: stops 20 inside the area, then keeps the ratio.
    { "TopLeftOutsideStaysInside", { 100, 100, 400, 400 }, cieht_topLeft, -500, -300, { 1, 1 }, false,
      { 20, 20, 480, 480 } },
    { "BottomRightOutsideStaysInside", { 500, 200, 400, 400 }, cieht_bottomRight, 500, 500, { 1, 1 }, false,
      { 500, 200, 480, 480 } },
    // A drag along one side only keeps the ratio: the frame does not grow.
    { "TopLeftSidewaysKeepsRatio", { 200, 200, 300, 200 }, cieht_topLeft, -50, 0, { 3, 2 }, false,
      { 200, 200, 300, 200 } },
    { "TopLeftAlongRatio", { 200, 200, 300, 200 }, cieht_topLeft, -60, -40, { 3, 2 }, false,
      { 140, 160, 360, 240 } },
    // A frame turned in crop mode keeps the turned ratio (2:3).
    { "BottomRightTurnedRatio", { 200, 100, 200, 300 }, cieht_bottomRight, 100, 0, { 3, 2 }, true,
      { 200, 100, 200, 300 } },
    // The whole frame keeps its size and sticks to the edge 20 inside.
    { "FrameAgainstLeftEdge", { 100, 100, 300, 200 }, cieht_frame, -500, 0, { 3, 2 }, false,
      { 20, 100, 300, 200 } },
    { "FrameAgainstBottomRight", { 100, 100, 300, 200 }, cieht_frame, 2000, 2000, { 3, 2 }, false,
      { 680, 480, 300, 200 } },
    { "FrameAgainstTop", { 100, 100, 300, 200 }, cieht_frame, 10, -500, { 3, 2 }, false, { 110, 20, 300, 200 } },
    { "ImageGrabLeavesFrame", { 100, 100, 300, 200 }, cieht_image, 50, 50, { 3, 2 }, false, { 100, 100, 300, 200 } },
};

TEST(ImageEditorGeometry, CropFrameDrags)
{
    for (const DragCase& c : kDrags) {
        SCOPED_TRACE(c.name);
        const QRectF r = G::CropFrameDrag(c.frame, c.grab, c.dx, c.dy, kArea, c.ratio, c.turned);
        EXPECT_TRUE(rectNear(r, c.want));
        EXPECT_GT(r.width(), 0);
        EXPECT_GT(r.height(), 0);
        EXPECT_TRUE(kArea.contains(r.adjusted(0.001, 0.001, -0.001, -0.001)));
    }
}

TEST(ImageEditorGeometry, RotateRectKeepsCentre)
{
    const QRectF r = G::RotateRect(QRectF(100, 200, 300, 200));
    EXPECT_TRUE(rectNear(r, QRectF(150, 150, 200, 300)));
}

struct HitCase {
    const char* name;
    QPointF p;
    bool handles;
    bool crop;
    TCtrlImageEditorHitTest want;
};

TEST(ImageEditorGeometry, HitTests)
{
    const QRectF frame(100, 100, 300, 200);
    const HitCase cases[] = {
        { "TopLeftHandleOutsideFrame", { 85, 85 }, true, false, cieht_topLeft },
        { "TopRightHandle", { 410, 95 }, true, false, cieht_topRight },
        { "BottomRightHandle", { 399, 299 }, true, true, cieht_bottomRight },
        { "BottomLeftHandle", { 101, 310 }, true, true, cieht_bottomLeft },
        { "InsideOutsideCrop", { 250, 200 }, true, false, cieht_image },
        { "InsideInCrop", { 250, 200 }, true, true, cieht_frame },
        { "MobileCornerMovesPicture", { 105, 105 }, false, false, cieht_image },
        { "Outside", { 50, 50 }, true, false, cieht_none },
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(G::HitTest(frame, c.p, c.handles, c.crop), c.want);
    }
    EXPECT_EQ(G::HitTest(QRectF(), QPointF(0, 0), true, false), cieht_none);
}

TEST(ImageEditorGeometry, WheelStepsZoomByFivePercentAndBackExactly)
{
    EXPECT_FLOAT_EQ(G::WheelZoomFactor(120), 1.05f);
    EXPECT_FLOAT_EQ(G::WheelZoomFactor(-120), 0.95238096f);
    EXPECT_FLOAT_EQ(G::WheelZoomFactor(0), 0.95238096f);
    EXPECT_FLOAT_EQ(G::WheelAngleStep(120), 1.0f);
    EXPECT_FLOAT_EQ(G::WheelAngleStep(-120), -1.0f);

    TImageEffects fx;
    fx.ZoomMultiply(G::WheelZoomFactor(120));
    EXPECT_NEAR(fx.Zoom(), 1.05, 1e-6);
    fx.ZoomMultiply(G::WheelZoomFactor(-120));
    EXPECT_NEAR(fx.Zoom(), 1.0, 1e-6);
}

TEST(ImageEditorGeometry, RotateSlideShowsTheTurnTheOtherWayRound)
{
    const struct {
        float angle;
        float shown;
    } cases[] = { { 90, 270 }, { 0, 0 }, { 270, 90 }, { -90, 90 }, { 360, 0 }, { 1, 359 }, { 45.5f, 314.5f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_FLOAT_EQ(G::RotateSlideValue(c.angle), c.shown);
        EXPECT_FLOAT_EQ(G::RotateSlideValue(G::AngleFromSlideValue(c.shown)), c.shown);
    }
    // The more button at a shown 359 turns by -1: the slide shows 0.
    TImageEffects fx;
    fx.SetAngle(1);
    EXPECT_FLOAT_EQ(G::RotateSlideValue(fx.Angle()), 359);
    fx.AngleAdd(-1);
    EXPECT_FLOAT_EQ(G::RotateSlideValue(fx.Angle()), 0);
    EXPECT_EQ(TImageEditorValueParse::ValueText(G::RotateSlideValue(90), QStringLiteral("\u00B0")),
              QStringLiteral("270\u00B0"));
}

TEST(ImageEditorGeometry, TypedValues)
{
    const struct {
        const char* name;
        const char* text;
        float min;
        float max;
        bool ok;
        float value;
        const char* error;
    } cases[] = {
        { "WithUnit", "45%", 0, 100, true, 45, "" },
        { "WithoutUnit", "45", 0, 100, true, 45, "" },
        { "AtMinimum", "-100", -100, 100, true, -100, "" },
        { "AtMaximum", "100%", -100, 100, true, 100, "" },
        { "Letters", "abc", 0, 100, false, 0, "'abc' is not a valid floating point value" },
        { "BelowMinimum", "-101", -100, 100, false, 0, "Minimum value is -100" },
        { "AboveMaximum", "101", -100, 100, false, 0, "Maximum value is 100" },
        { "Empty", "", 0, 100, false, 0, "'' is not a valid floating point value" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float v = -7;
        QString error;
        EXPECT_EQ(TImageEditorValueParse::ParseFloat(QString::fromUtf8(c.text), QStringLiteral("%"), c.min, c.max, v,
                                                     error),
                  c.ok);
        if (c.ok)
            EXPECT_FLOAT_EQ(v, c.value);
        else
            EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    int q = -7;
    QString error;
    EXPECT_FALSE(TImageEditorValueParse::ParseInt(QStringLiteral("10000"), 0, 9999, q, error));
    EXPECT_EQ(error, QStringLiteral("Maximum value is 9999"));
    EXPECT_FALSE(TImageEditorValueParse::ParseInt(QStringLiteral("-1"), 0, 9999, q, error));
    EXPECT_EQ(error, QStringLiteral("Minimum value is 0"));
    EXPECT_FALSE(TImageEditorValueParse::ParseInt(QStringLiteral("1.5"), 0, 9999, q, error));
    EXPECT_EQ(error, QStringLiteral("'1.5' is not a valid integer value"));
    EXPECT_TRUE(TImageEditorValueParse::ParseInt(QStringLiteral("9999"), 0, 9999, q, error));
    EXPECT_EQ(q, 9999);
    EXPECT_EQ(TImageEditorValueParse::QtyClamp(10000), 9999);
    EXPECT_EQ(TImageEditorValueParse::QtyClamp(-3), 0);
}

TEST(ImageEditorGeometry, CropApplyTurnsTheCropFrameIntoZoomAndOffset)
{
    const QRectF before(100, 100, 600, 400);
    // Nothing changed: no zoom, the offset as it was.
    auto r = G::CropApplyCalc(before, before, false, 1, 1, QPointF(5, -3));
    EXPECT_NEAR(r.zoomFactor, 1, 1e-9);
    EXPECT_NEAR(r.offset.x(), 5, 1e-9);
    EXPECT_NEAR(r.offset.y(), -3, 1e-9);
    // The left half, centred at a quarter: zoom 2, the picture's centre is
    // half a crop frame to the right of the crop frame's centre.
    r = G::CropApplyCalc(before, QRectF(100, 200, 300, 200), false, 1, 1, QPointF(0, 0));
    EXPECT_NEAR(r.zoomFactor, 2, 1e-9);
    EXPECT_NEAR(r.offset.x(), 50, 1e-9);
    EXPECT_NEAR(r.offset.y(), 0, 1e-9);
    // Turned in crop mode: the heights compare, and the zoom change of the
    // turn is taken out.
    r = G::CropApplyCalc(before, QRectF(300, 100, 200, 300), true, 1.5, 1, QPointF(0, 0));
    EXPECT_NEAR(r.zoomFactor, 400.0 / 300.0 * 1.5, 1e-9);
    // A crop frame without area changes nothing.
    r = G::CropApplyCalc(before, QRectF(100, 100, 0, 0), false, 1, 1, QPointF(1, 1));
    EXPECT_EQ(r.zoomFactor, 1);
}

TEST(ImageEditorGeometry, MoveOffsetInPercentOfTheFrame)
{
    QPointF o;
    ASSERT_TRUE(G::MoveOffset(QPointF(10, 0), 60, -20, QSizeF(600, 400), o));
    EXPECT_NEAR(o.x(), 20, 1e-9);
    EXPECT_NEAR(o.y(), -5, 1e-9);
    o = QPointF(7, 7);
    EXPECT_FALSE(G::MoveOffset(QPointF(10, 0), 60, -20, QSizeF(0, 400), o));
    EXPECT_EQ(o, QPointF(7, 7));
}

TEST(ImageEditorGeometry, PreviewFrameIsCentredAndThePictureFillsIt)
{
    TImageEffects fx;
    // A 15 x 10 print in a 1000 x 700 area: 950 x 633.3, centred.
    auto p = G::PreviewPlacement(QSizeF(1000, 700), QSizeF(150, 100), QSizeF(3000, 2000), true, fx);
    EXPECT_FALSE(p.turned);
    EXPECT_TRUE(rectNear(p.frame, QRectF(25, 700.0 / 2 - 633.333 / 2, 950, 633.333), 0.01));
    EXPECT_TRUE(rectNear(p.matrix.mapRect(p.sourceRect), p.frame, 0.01));
    // A portrait picture turns the frame that may turn.
    p = G::PreviewPlacement(QSizeF(1000, 700), QSizeF(150, 100), QSizeF(2000, 3000), true, fx);
    EXPECT_TRUE(p.turned);
    EXPECT_NEAR(p.frame.height(), 650, 0.01);
    EXPECT_NEAR(p.frame.width(), 650 * 2.0 / 3.0, 0.01);
    // ... unless the frame keeps its orientation (design frames).
    p = G::PreviewPlacement(QSizeF(1000, 700), QSizeF(150, 100), QSizeF(2000, 3000), false, fx);
    EXPECT_FALSE(p.turned);
    // The frame turned by the effects.
    fx.SetRotateFrame(true);
    p = G::PreviewPlacement(QSizeF(1000, 700), QSizeF(150, 100), QSizeF(3000, 2000), true, fx);
    EXPECT_TRUE(p.turned);
}

struct PageCase {
    const char* name;
    int count;
    int startIdx;
    double limit;
    double lastLimit;
    int wantStart;
    int wantNext;
    bool wantMore;
    int wantShown;
};

TEST(ImageEditorGeometry, ColumnPaging)
{
    // Controls of 20 + 40 each from y 0: the limit decides how many fit.
    const PageCase cases[] = {
        { "AllFit", 5, 0, 300, 360, 0, -1, false, 5 },
        { "SecondPageOfAFullList", 5, 3, 300, 360, 3, -1, true, 2 },
        { "TooShort", 5, 0, 130, 190, 0, 2, true, 2 },
        // The last control alone does not fit above the More button but fits
        // into its room on the first page.
        { "LastUsesTheMoreRoom", 5, 0, 290, 310, 0, -1, false, 5 },
        { "LastUsesTheMoreRoomOnlyOnTheFirstPage", 5, 2, 170, 200, 2, 4, true, 2 },
        // A page left from a longer list starts again from the first.
        { "StartPastTheEndGoesBackToTheFirst", 3, 7, 300, 360, 0, -1, false, 3 },
        { "Empty", 0, 0, 300, 360, 0, -1, false, 0 },
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TColumnPageItem> items(size_t(c.count), TColumnPageItem { 20, 40 });
        const TColumnPageResult r = TColumnPager::Layout(items, c.startIdx, 0, c.limit, c.lastLimit, false);
        EXPECT_EQ(r.startIdx, c.wantStart);
        EXPECT_EQ(r.nextIdx, c.wantNext);
        EXPECT_EQ(r.moreVisible, c.wantMore);
        EXPECT_EQ(int(std::count(r.visible.begin(), r.visible.end(), true)), c.wantShown);
    }
    // The rows: the first shown row has no margin.
    std::vector<TColumnPageItem> rows(3, TColumnPageItem { 10, 100 });
    const TColumnPageResult r = TColumnPager::Layout(rows, 0, 10, 1000, 1000, true);
    EXPECT_EQ(r.top[0], 10);
    EXPECT_EQ(r.top[1], 120);
    // More cycles: the next page, then back to the first.
    EXPECT_EQ(TColumnPager::NextPage(4), 4);
    EXPECT_EQ(TColumnPager::NextPage(-1), 0);
}

TEST(ImageEditorGeometry, PinchZoomsByTheChangeOfScaleAndTurnsFromTheStart)
{
    TImageEditorPinch pinch;
    pinch.Begin(10);
    EXPECT_DOUBLE_EQ(pinch.ZoomStep(1.0), 1.0);
    EXPECT_DOUBLE_EQ(pinch.ZoomStep(1.5), 1.5);
    EXPECT_DOUBLE_EQ(pinch.ZoomStep(1.5), 1.0);
    EXPECT_DOUBLE_EQ(pinch.ZoomStep(3.0), 2.0);
    EXPECT_DOUBLE_EQ(pinch.ZoomStep(0), 1.0);
    EXPECT_FLOAT_EQ(pinch.Angle(30), -20);
    EXPECT_FLOAT_EQ(pinch.Angle(-5), 15);
}

} // namespace
