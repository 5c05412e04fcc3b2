#pragma once
// The arithmetic of the image editor, apart from its widgets: where the
// print frame lies in the image area, what a press grabs, how a crop frame
// follows a corner or a whole-frame drag, what Apply Crop turns the crop
// frame into, wheel and pinch steps, the value the Rotate slide shows, typed
// values of the slides and quantity rows, and the paging of the two side
// columns.
//
// All coordinates are those of the image area (the editor's image
// container); offsets are percentages of the print frame, angles degrees.
#include "UImageEffects.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <vector>

// What a press in the image area grabbed.
enum TCtrlImageEditorHitTest {
    cieht_none,
    cieht_topLeft,
    cieht_topRight,
    cieht_bottomLeft,
    cieht_bottomRight,
    cieht_frame, // inside the crop frame, in crop mode
    cieht_image, // inside the print frame, outside crop mode
};

namespace ImageEditorConst {
// Largest quantity of one print size.
constexpr int QtyMax = 9999;
// Room left around the print frame in the image area (half on each side).
constexpr double FrameSpace = 50;
// Side of a crop handle, centred on a frame corner.
constexpr double HandleSize = 40;
// Smallest crop frame in each direction, before the aspect ratio applies.
constexpr double CropMin = 3 * HandleSize;
// The crop frame stays this far inside the image area (half a handle).
constexpr double CropInset = HandleSize / 2;
constexpr float BrightnessStepMore = 2;
constexpr float BrightnessStepLess = -2;
constexpr float FadeStepMore = 10;
constexpr float FadeStepLess = -10;
// One wheel step in and out; out is exactly the inverse of in.
constexpr float WheelZoomIn = 1.05f;
constexpr float WheelZoomOut = 0.95238096f;
} // namespace ImageEditorConst

// Where the preview draws the picture: the print frame in the image area
// and the matrix that maps the picture's pixels into it.
struct TImageEditorPreviewPlacement {
    QRectF frame;        // the print frame, centred in the area
    bool turned = false; // the frame is shown turned by a quarter
    QTransform matrix;   // picture pixels -> area coordinates
    QRectF sourceRect;   // the part of the picture to draw
};

class TImageEditorGeometry {
public:
    TImageEditorGeometry() = delete;

    // a - b x trunc(a / b), plus b when negative: the remainder in [0, b).
    static double PositiveRemainder(double a, double b);
    // The Rotate slide shows the turn the other way round from the angle of
    // the effects: an angle of 90 shows 270.
    static float RotateSlideValue(float angle);
    // The angle of the effects for a value typed into the Rotate slide.
    static float AngleFromSlideValue(float value);

    // Zoom factor of one wheel step (delta <= 0 zooms out).
    static float WheelZoomFactor(int delta);
    // Degrees of one wheel step with Shift or Ctrl (delta <= 0 turns by -1).
    static float WheelAngleStep(int delta);

    // The print frame's size in an area: the area less FrameSpace, shrunk to
    // the printed size's ratio (turned by a quarter when turned).
    static QSizeF FrameSize(QSizeF area, QSizeF printMm, bool turned);
    // A rectangle of that size centred in the area.
    static QRectF FrameRect(QSizeF area, QSizeF frameSize);
    // Whether the frame is shown turned: the effects' frame orientation,
    // inverted when the print may turn to suit the picture and the picture's
    // orientation differs from the frame's.
    static bool FrameTurned(bool rotateFrame, bool imageRotateIfBetter, QSizeF pictureSize, QSizeF frameSize);
    // The whole preview placement of a picture of pictureSize pixels (the
    // bitmap the area draws) with its effects: the same placement the print
    // rendering plays, at the area's scale.
    static TImageEditorPreviewPlacement PreviewPlacement(QSizeF area, QSizeF printMm, QSizeF pictureSize,
                                                         bool imageRotateIfBetter, const TImageEffects& effects);
    // The picture's effective zoom in a frame laid out as the preview lays
    // it out (the zoom Apply Crop compares before and after).
    static double CropZoomCalc(QSizeF area, QSizeF printMm, QSizeF pictureSize, bool imageRotateIfBetter,
                               const TImageEffects& effects);

    // The 40 x 40 square of the handle centred on corner.
    static QRectF HandleRect(QPointF corner);
    // What a press at p grabs. handles: the corner handles may be grabbed
    // (not in the mobile design outside crop mode).
    static TCtrlImageEditorHitTest HitTest(const QRectF& frame, QPointF p, bool handles, bool cropMode);

    // The crop frame's size shrunk to the ratio of the frame before cropping
    // (turned when the crop frame was turned in crop mode).
    static QSizeF CropFrameCoerce(QSizeF size, QSizeF beforeSize, bool ratioTurned);
    // The crop frame after a drag by (dx, dy) from frame: a corner moves with
    // the opposite corner fixed, never under CropMin before the ratio applies
    // and never turned inside out; the whole frame moves keeping its size.
    // area: the image area already shrunk by CropInset on each side.
    static QRectF CropFrameDrag(const QRectF& frame, TCtrlImageEditorHitTest grab, double dx, double dy,
                                const QRectF& area, QSizeF beforeSize, bool ratioTurned);
    // The rectangle turned by a quarter about its centre.
    static QRectF RotateRect(const QRectF& r);

    // What Apply Crop gives the effects: the zoom factor that makes the part
    // inside the crop frame fill the print frame, and the new offset.
    struct TCropResult {
        double zoomFactor = 1;
        QPointF offset;
    };
    // before: the print frame when crop mode began; crop: the crop frame;
    // turned: the frame orientation changed in crop mode; zBefore / zAfter:
    // CropZoomCalc before and after the orientation change; offsetStart:
    // the offset of the effects at the last press.
    static TCropResult CropApplyCalc(const QRectF& before, const QRectF& crop, bool turned, double zBefore,
                                     double zAfter, QPointF offsetStart);

    // The offset after a picture drag by (dx, dy) from offsetStart; false
    // (and no change) when the frame has no area.
    static bool MoveOffset(QPointF offsetStart, double dx, double dy, QSizeF frame, QPointF& offset);
};

// A value typed into a slide or a quantity field.
class TImageEditorValueParse {
public:
    TImageEditorValueParse() = delete;
    // The text without every occurrence of unit, as a number within
    // [min, max]; otherwise false with the message to show as the field's
    // hint ("'%s' is not a valid floating point value", "Minimum value is
    // %.0f", "Maximum value is %.0f").
    static bool ParseFloat(const QString& text, const QString& unit, float min, float max, float& value,
                           QString& error);
    // The same for a whole quantity ("'%s' is not a valid integer value").
    static bool ParseInt(const QString& text, int min, int max, int& value, QString& error);
    // "%.0f%s": the value without decimals and its unit glued on.
    static QString ValueText(float value, const QString& unit);
    // The quantity limited to 0 .. QtyMax.
    static int QtyClamp(qint64 value);
};

// The paging of a column of controls (the actions on the left, the print
// sizes on the right): from the first shown, controls are stacked while they
// fit above the More button; the last control may also use the More
// button's room on the first page.
struct TColumnPageItem {
    double margin = 0; // space above the control
    double height = 0;
};
struct TColumnPageResult {
    int startIdx = 0;         // first shown (0 when the asked one was past the end)
    int nextIdx = -1;         // first that did not fit; -1 when all fitted
    bool moreVisible = false; // the More button is shown
    std::vector<bool> visible;
    std::vector<double> top;  // top of each shown control (its margin above it)
    std::vector<double> margin;
};
class TColumnPager {
public:
    TColumnPager() = delete;
    // y0: where the first control's margin starts; limit: the bottom above
    // the More button; lastLimit: the bottom the last control may reach
    // when it alone does not fit. firstMarginZero: the first shown control
    // has no margin (the quantity rows).
    static TColumnPageResult Layout(const std::vector<TColumnPageItem>& items, int startIdx, double y0,
                                    double limit, double lastLimit, bool firstMarginZero);
    // The first control of the page after a More click.
    static int NextPage(int nextIdx) { return nextIdx > 0 ? nextIdx : 0; }
};

// A pinch on the image area: zoom by the change of the fingers' distance,
// turn by the change of their angle, from the state at the pinch's start.
class TImageEditorPinch {
public:
    // The start of a pinch: the angle of the effects then.
    void Begin(float angle);
    // The factor to multiply the zoom with for the pinch's total scale now
    // (1 when it did not change since the last update).
    double ZoomStep(double totalScale);
    // The angle of the effects for the pinch's total rotation now (degrees,
    // clockwise on screen as the fingers turn).
    float Angle(double totalRotation) const;

private:
    double fLastScale = 1;
    float fStartAngle = 0;
};
