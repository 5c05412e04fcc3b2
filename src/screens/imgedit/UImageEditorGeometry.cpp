/*
 * Does the arithmetic of the image editor without touching a widget: where the frame and the
 * picture lie, what a press hits, how a crop is dragged and applied, how typed values are checked,
 * which controls fit on a page of a column, and what a pinch changes. Preview and zoom start from
 * the same frame, fitted to the print's proportions and possibly turned, and then let the effects
 * play into an info record from which the result is read. Offsets are percentages of the frame, so
 * they do not depend on its size on the screen. Apart from the pinch, which remembers its last
 * scale and start angle, the functions keep no state between calls.
 */
#include "UImageEditorGeometry.h"

#include "UAppExceptions.h"
#include "ULangTexts.h"
#include "UPrintOrderEffects.h"
#include "UTools.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QSizeF coerce(QSizeF size, QSizeF ref)
{
    float w = float(size.width());
    float h = float(size.height());
    // A reference without area has no proportions to follow, so the size is returned as it came.
    if (ref.width() <= 0 || ref.height() <= 0)
        return size;
    TImageTools::AspectRatioSizeCoerceF(w, h, float(ref.width()), float(ref.height()));
    return QSizeF(w, h);
}

bool landscape(QSizeF s)
{
    // A square counts as landscape, so a square picture differs from an upright frame but not from
    // a wide one.
    return s.width() >= s.height();
}

} // namespace

// ------------------------------------------------------------ small values

double TImageEditorGeometry::PositiveRemainder(double a, double b)
{
    // The truncated remainder has the sign of a, hence the correction: -450 with 360 leaves -90
    // and becomes 270. b must be positive.
    double r = a - b * std::trunc(a / b);
    if (r < 0)
        r += b;
    return r;
}

float TImageEditorGeometry::RotateSlideValue(float angle)
{
    // The slide runs against the angle: 90 shows as 270, and 0 stays 0. AngleFromSlideValue is the
    // same mirror, so applying both gives the angle back within one turn.
    return float(PositiveRemainder(-double(angle), 360));
}

float TImageEditorGeometry::AngleFromSlideValue(float value)
{
    return float(PositiveRemainder(-double(value), 360));
}

float TImageEditorGeometry::WheelZoomFactor(int delta)
{
    // A delta of 0 counts as zooming out, just as it counts as a negative step in WheelAngleStep.
    return delta <= 0 ? ImageEditorConst::WheelZoomOut : ImageEditorConst::WheelZoomIn;
}

float TImageEditorGeometry::WheelAngleStep(int delta)
{
    return delta <= 0 ? -1.0f : 1.0f;
}

// --------------------------------------------------------------- the frame

QSizeF TImageEditorGeometry::FrameSize(QSizeF area, QSizeF printMm, bool turned)
{
    // An area smaller than FrameSpace gives a room of 0 and not a negative one.
    const QSizeF room(std::max(0.0, area.width() - ImageEditorConst::FrameSpace),
                      std::max(0.0, area.height() - ImageEditorConst::FrameSpace));
    // Turning swaps the print's sides: 100 x 150 is fitted as 150 x 100.
    return coerce(room, turned ? printMm.transposed() : printMm);
}

QRectF TImageEditorGeometry::FrameRect(QSizeF area, QSizeF frameSize)
{
    return QRectF((area.width() - frameSize.width()) / 2, (area.height() - frameSize.height()) / 2,
                  frameSize.width(), frameSize.height());
}

bool TImageEditorGeometry::FrameTurned(bool rotateFrame, bool imageRotateIfBetter, QSizeF pictureSize,
                                       QSizeF frameSize)
{
    // The two reasons to turn cancel each other: a frame turned by the effects is turned back when
    // picture and frame differ in orientation. frameSize must therefore be that of the unturned
    // frame.
    bool turned = rotateFrame;
    if (imageRotateIfBetter && landscape(pictureSize) != landscape(frameSize))
        turned = !turned;
    return turned;
}

TImageEditorPreviewPlacement TImageEditorGeometry::PreviewPlacement(QSizeF area, QSizeF printMm, QSizeF pictureSize,
                                                                    bool imageRotateIfBetter,
                                                                    const TImageEffects& effects)
{
    TImageEditorPreviewPlacement p;
    // Fitted unturned first, because FrameTurned compares with that one. A turned frame is then
    // fitted anew, as the area may leave it a different scale.
    QSizeF frameSize = FrameSize(area, printMm, false);
    p.turned = FrameTurned(effects.RotateFrame(), imageRotateIfBetter, pictureSize, frameSize);
    if (p.turned)
        frameSize = FrameSize(area, printMm, true);
    p.frame = FrameRect(area, frameSize);
    // The frame and its turn are already set here; the matrix and the source rectangle keep their
    // initial values.
    if (frameSize.isEmpty() || pictureSize.isEmpty())
        return p;
    TImageEffectInfo info;
    info.dst = frameSize;
    info.src = pictureSize;
    info.frameRectCalc = p.frame;
    // The sizes and the frame must be in the record before the effects play, and the matrix and
    // source rectangle are read only afterwards.
    effects.play(info);
    p.matrix = TPrintOrderEffects::MatrixCalc(info);
    p.sourceRect = info.sourceRect();
    return p;
}

double TImageEditorGeometry::CropZoomCalc(QSizeF area, QSizeF printMm, QSizeF pictureSize, bool imageRotateIfBetter,
                                          const TImageEffects& effects)
{
    // Follows the same steps as PreviewPlacement. A change to one must be made in the other, or
    // the zoom would belong to a different frame than the one shown.
    QSizeF frameSize = FrameSize(area, printMm, false);
    if (FrameTurned(effects.RotateFrame(), imageRotateIfBetter, pictureSize, frameSize))
        frameSize = FrameSize(area, printMm, true);
    if (frameSize.isEmpty() || pictureSize.isEmpty())
        return 1;
    TImageEffectInfo info;
    info.dst = frameSize;
    info.src = pictureSize;
    info.frameRectCalc = FrameRect(area, frameSize);
    effects.play(info);
    return info.ZoomCalc();
}

// ---------------------------------------------------------- hit and crop

QRectF TImageEditorGeometry::HandleRect(QPointF corner)
{
    const double h = ImageEditorConst::HandleSize;
    // Centred on the corner, so half of the handle's width reaches outside the frame and can still
    // be grabbed.
    return QRectF(corner.x() - h / 2, corner.y() - h / 2, h, h);
}

TCtrlImageEditorHitTest TImageEditorGeometry::HitTest(const QRectF& frame, QPointF p, bool handles, bool cropMode)
{
    if (frame.isEmpty())
        return cieht_none;
    // Asked before the frame, because a quarter of each handle lies inside it and would otherwise
    // count as the frame. Where handles overlap on a small frame, the first one tested wins.
    if (handles) {
        if (HandleRect(frame.topLeft()).contains(p))
            return cieht_topLeft;
        if (HandleRect(frame.topRight()).contains(p))
            return cieht_topRight;
        if (HandleRect(frame.bottomRight()).contains(p))
            return cieht_bottomRight;
        if (HandleRect(frame.bottomLeft()).contains(p))
            return cieht_bottomLeft;
    }
    if (frame.contains(p))
        return cropMode ? cieht_frame : cieht_image;
    return cieht_none;
}

QSizeF TImageEditorGeometry::CropFrameCoerce(QSizeF size, QSizeF beforeSize, bool ratioTurned)
{
    return coerce(size, ratioTurned ? beforeSize.transposed() : beforeSize);
}

// For a corner the order is: move its two edges, hold them inside the area, keep the minimum side,
// then restore the proportions. The opposite corner stays where it is.
QRectF TImageEditorGeometry::CropFrameDrag(const QRectF& frame, TCtrlImageEditorHitTest grab, double dx, double dy,
                                           const QRectF& area, QSizeF beforeSize, bool ratioTurned)
{
    const double minSide = ImageEditorConst::CropMin;
    double l = frame.left();
    double t = frame.top();
    double r = frame.right();
    double b = frame.bottom();
    // These read the edges by reference, so each call sees the values as changed so far.
    const auto width = [&] { return r - l; };
    const auto height = [&] { return b - t; };
    const auto ratio = [&] { return CropFrameCoerce(QSizeF(width(), height()), beforeSize, ratioTurned); };
    switch (grab) {
    case cieht_topLeft: {
        t += dy;
        l += dx;
        t = std::max(t, area.top());
        l = std::max(l, area.left());
        if (width() < minSide)
            l = r - minSide;
        if (height() < minSide)
            t = b - minSide;
        const QSizeF s = ratio();
        // The difference goes to the grabbed edge: with t 0, b 200 and a coerced height of 180, t
        // becomes 20 and b stays.
        t = t + height() - s.height();
        l = l + width() - s.width();
        break;
    }
    case cieht_topRight: {
        t += dy;
        r += dx;
        t = std::max(t, area.top());
        r = std::min(r, area.right());
        if (width() < minSide)
            r = l + minSide;
        if (height() < minSide)
            t = b - minSide;
        const QSizeF s = ratio();
        t = t + height() - s.height();
        r = r - (width() - s.width());
        break;
    }
    case cieht_bottomLeft: {
        b += dy;
        l += dx;
        b = std::min(b, area.bottom());
        l = std::max(l, area.left());
        if (width() < minSide)
            l = r - minSide;
        if (height() < minSide)
            b = t + minSide;
        const QSizeF s = ratio();
        // Here the top stays and the bottom takes the difference, while the left edge moves as for
        // the top left corner.
        b = b - (height() - s.height());
        l = l + width() - s.width();
        break;
    }
    case cieht_bottomRight: {
        b += dy;
        r += dx;
        b = std::min(b, area.bottom());
        r = std::min(r, area.right());
        if (width() < minSide)
            r = l + minSide;
        if (height() < minSide)
            b = t + minSide;
        const QSizeF s = ratio();
        b = b - (height() - s.height());
        r = r - (width() - s.width());
        break;
    }
    case cieht_frame: {
        l += dx;
        r += dx;
        t += dy;
        b += dy;
        // Pushed back inside with its size kept.
        if (t < area.top()) {
            // The opposite edge moves first, while t still tells the overshoot: with the area's
            // top at 0, t -15 and b 185 become 0 and 200.
            b += area.top() - t;
            t = area.top();
        }
        if (l < area.left()) {
            r += area.left() - l;
            l = area.left();
        }
        // Checked after top and left, so a frame larger than the area ends flush with the bottom
        // and right.
        if (b > area.bottom()) {
            t -= b - area.bottom();
            b = area.bottom();
        }
        if (r > area.right()) {
            l -= r - area.right();
            r = area.right();
        }
        break;
    }
    case cieht_none:
    case cieht_image:
        break;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QRectF TImageEditorGeometry::RotateRect(const QRectF& r)
{
    // Swaps the sides around the same centre: 300 x 200 at (0, 0) becomes 200 x 300 at (50, -50).
    // The result is not held inside any area.
    const QPointF c = r.center();
    return QRectF(c.x() - r.height() / 2, c.y() - r.width() / 2, r.height(), r.width());
}

TImageEditorGeometry::TCropResult TImageEditorGeometry::CropApplyCalc(const QRectF& before, const QRectF& crop,
                                                                      bool turned, double zBefore, double zAfter,
                                                                      QPointF offsetStart)
{
    TCropResult res;
    if (crop.width() <= 0 || crop.height() <= 0 || zAfter <= 0)
        return res;
    // The enlargement that brings the crop to the size of the old frame: a crop 300 wide out of
    // 600 gives 2. The zooms before and after then correct it for what the frames themselves
    // contribute.
    const double side = turned ? before.height() / crop.height() : before.width() / crop.width();
    res.zoomFactor = side * zBefore / zAfter;
    // The picture's centre as it was placed, from the offset at the press.
    const QPointF anchor(before.center().x() + offsetStart.x() * before.width() * 0.01,
                         before.center().y() + offsetStart.y() * before.height() * 0.01);
    // From the crop's centre to the picture's, as a percentage of the crop: for the top left
    // quarter of a 600 x 400 frame with no offset, (150, 100) of 300 x 200 gives (50, 50).
    const QPointF d = anchor - crop.center();
    res.offset = QPointF(d.x() * 100 / crop.width(), d.y() * 100 / crop.height());
    return res;
}

bool TImageEditorGeometry::MoveOffset(QPointF offsetStart, double dx, double dy, QSizeF frame, QPointF& offset)
{
    if (frame.width() == 0 || frame.height() == 0)
        return false;
    // Works from the offset at the start and not from the last one, so rounding does not add up:
    // 30 pixels in a frame 600 wide add 5. On false the offset is left untouched.
    offset = QPointF(offsetStart.x() + dx * 100 / frame.width(), offsetStart.y() + dy * 100 / frame.height());
    return true;
}

// ---------------------------------------------------------- typed values

bool TImageEditorValueParse::ParseFloat(const QString& text, const QString& unit, float min, float max, float& value,
                                        QString& error)
{
    QString t = text;
    if (!unit.isEmpty())
        t.remove(unit);
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > double(std::numeric_limits<float>::max())) {
        error = QStringLiteral("'%1' is not a valid floating point value").arg(t);
        return false;
    }
    // Both bounds are allowed values, and value is written only when all checks have passed.
    if (v < double(min)) {
        error = LangTexts::Screens::MinimumValue.Text({ double(min) });
        return false;
    }
    if (v > double(max)) {
        error = LangTexts::Screens::MaximumValue.Text({ double(max) });
        return false;
    }
    value = float(v);
    return true;
}

bool TImageEditorValueParse::ParseInt(const QString& text, int min, int max, int& value, QString& error)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // Read as 64 bits and narrowed only after this check: 3000000000 is reported as invalid and
    // does not wrap around.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        error = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    if (v < min) {
        error = LangTexts::Screens::MinimumValue.Text({ double(min) });
        return false;
    }
    if (v > max) {
        error = LangTexts::Screens::MaximumValue.Text({ double(max) });
        return false;
    }
    value = int(v);
    return true;
}

QString TImageEditorValueParse::ValueText(float value, const QString& unit)
{
    QString n = QString::number(double(value), 'f', 0);
    // Rounding to no decimals turns -0.4 into -0, which would look odd to the customer.
    if (n == QLatin1String("-0"))
        n = QStringLiteral("0");
    return n + unit;
}

int TImageEditorValueParse::QtyClamp(qint64 value)
{
    // -1 becomes 0 and 10000 becomes QtyMax, which is 9999.
    return int(std::clamp<qint64>(value, 0, ImageEditorConst::QtyMax));
}

// ----------------------------------------------------------------- paging

TColumnPageResult TColumnPager::Layout(const std::vector<TColumnPageItem>& items, int startIdx, double y0,
                                       double limit, double lastLimit, bool firstMarginZero)
{
    TColumnPageResult res;
    const int n = int(items.size());
    // A page index left from a longer list (another picture with more
    // sizes) starts again from the first control.
    if (startIdx < 0 || startIdx >= n)
        startIdx = 0;
    res.startIdx = startIdx;
    // Controls before the start index or after the break stay invisible with a top of 0.
    res.visible.assign(size_t(n), false);
    res.top.assign(size_t(n), 0);
    res.margin.assign(size_t(n), 0);
    double y = y0;
    for (int i = startIdx; i < n; ++i) {
        const double m = (firstMarginZero && i == startIdx) ? 0 : items[size_t(i)].margin;
        const double h = items[size_t(i)].height;
        res.margin[size_t(i)] = m;
        // Also set for the control that turns out not to fit; only visible tells whether it is
        // shown.
        res.top[size_t(i)] = y + m;
        if (y + m + h > limit) {
            if (i != n - 1) {
                res.nextIdx = i;
                break;
            }
            // The last control may reach down to lastLimit, but only on the first page, as no more
            // button is shown then. With three controls of 100, limit 250 and lastLimit 300 all
            // three fit; a fourth would send the third to the next page.
            if (y + m + h > lastLimit || startIdx > 0) {
                res.nextIdx = i;
                break;
            }
        }
        res.visible[size_t(i)] = true;
        y += m + h;
    }
    // On the last of several pages nothing follows, yet the button stays, so that the customer can
    // get back to the first controls.
    res.moreVisible = res.nextIdx == -1 ? startIdx > 0 : true;
    return res;
}

// ------------------------------------------------------------------ pinch

void TImageEditorPinch::Begin(float angle)
{
    // A gesture's total scale counts from 1, so its first step is measured against that.
    fLastScale = 1;
    fStartAngle = angle;
}

double TImageEditorPinch::ZoomStep(double totalScale)
{
    // Written as negations so that a NaN is refused too. The last scale is then kept and the next
    // usable total makes up for the skipped one.
    if (!(totalScale > 0) || !(fLastScale > 0) || totalScale == fLastScale)
        return 1;
    // Turns the gesture's total into a step: totals of 1.2 and 1.5 give 1.2 and 1.25, which
    // multiply to 1.5 again.
    const double f = totalScale / fLastScale;
    fLastScale = totalScale;
    return f;
}

// Counted from the start angle each time, so calls do not add up: start 10 and rotation 30 give
// -20. The result is not brought into 0 to 360.
float TImageEditorPinch::Angle(double totalRotation) const
{
    // The effects turn counter-clockwise for a positive angle; the fingers'
    // rotation is clockwise for a positive one.
    return fStartAngle - float(totalRotation);
}
