/*
 * Lays a page out inside a control, converts between millimetres and pixels, places the action
 * buttons beside a selected frame and finds what lies under a point. Calc has to run first: it
 * sets the ratio and offset used by the rest, and a ratio of 0 marks the layout unusable.
 * FrameRectInPx writes the rotation matrix into the frame, and HitTest undoes it so that a turned
 * frame is tested as an upright rectangle.
 */
#include "UPageCanvasGeometry.h"

#include "UCustomizedFrame.h"

#include <algorithm>

using CanvasLoc = TPointClickLocation;

void TPageCanvasGeometry::Calc(QSizeF controlSize, QSizeF pageSizeMm, TPagePlacement placement,
                               double designMarginMm, bool* marginInvalid)
{
    fControlSize = controlSize;
    fPageSizeInMm = pageSizeMm;
    if (marginInvalid)
        *marginInvalid = false;
    QSizeF page(controlSize.width() - 2 * kPageMarginPx, controlSize.height() - 2 * kPageMarginPx);
    // Without a positive page and control size there is no ratio to compute. The 0 stored here
    // makes Valid() false, and HitTest then answers with an empty result.
    if (pageSizeMm.width() <= 0 || pageSizeMm.height() <= 0 || page.width() <= 0 || page.height() <= 0) {
        fRatioMmPerPx = 0;
        fSizeFrame = QSizeF();
        fOffsetFrame = QPointF();
        fPageRectInMm = QRectF();
        return;
    }
    fRatioMmPerPx = TPageRenderTools::FitRatioMmPerPx(pageSizeMm, page);
    double x = 0;
    switch (placement) {
    case TPagePlacement::PageCenter:
        x = (controlSize.width() - page.width()) / 2;
        break;
    case TPagePlacement::PageLeft:
        // The left page of a spread touches the spine on its right.
        x = controlSize.width() - page.width();
        break;
    case TPagePlacement::PageRight:
        x = 0;
        break;
    }
    fOffsetFrame = QPointF(x, (controlSize.height() - page.height()) / 2);
    fSizeFrame = page;

    double d = designMarginMm;
    // Three margins have to stay below both sides. On a 210 x 297 page a margin of 69 is kept and
    // leaves 72 x 159 usable, while 70 gives 3 * 70 = 210 and falls back to 0.
    if (d < 0 || 3 * d >= pageSizeMm.width() || 3 * d >= pageSizeMm.height()) {
        if (marginInvalid)
            *marginInvalid = true;
        d = 0;
    }
    fDesignMargin = d;
    fPageRectInMm = QRectF(QPointF(d, d), QPointF(pageSizeMm.width() - d, pageSizeMm.height() - d));
}

QRectF TPageCanvasGeometry::FrameRectInPx(TCustomizedFrame* frame) const
{
    // The fallback to 1 avoids dividing by zero before a usable layout exists. With 0.5 mm per
    // pixel and an offset of (10, 20), a 50 x 60 mm frame at (30, 40) gets left 70, top 100 and a
    // size of 100 x 120 px.
    const double r = fRatioMmPerPx > 0 ? fRatioMmPerPx : 1;
    const double left = frame->PositionX() / r + fOffsetFrame.x();
    const double top = frame->PositionY() / r + fOffsetFrame.y();
    const QRectF rect(left, top, frame->Width() / r, frame->Height() / r);
    frame->setLocMatrix(TPageRenderTools::FrameMatrix(frame->RotationAngle(), rect));
    return rect;
}

QPointF TPageCanvasGeometry::PointMmToFrameLocalMm(const TCustomizedFrame* frame, QPointF pointMm)
{
    const QTransform m = TPageRenderTools::FrameMatrix(frame->RotationAngle(), frame->RectInMm());
    return m.inverted().map(pointMm);
}

std::vector<TPicto> TPageCanvasGeometry::PictosShown(const TPictoChoice& c)
{
    std::vector<TPicto> shown;
    if (c.swapMode)
        return shown;
    if (c.moveableAndResizable) {
        shown.push_back(TPicto::Rotate);
        shown.push_back(TPicto::Foreground);
    }
    // A mobile design ties the edit button to frames that can be moved and resized; elsewhere it
    // takes a valid picture instead.
    if (c.popupEditable && ((c.moveableAndResizable && c.mobileDesign) || (c.imageValid && !c.mobileDesign)))
        shown.push_back(TPicto::PopupEdit);
    if (c.canSwap)
        shown.push_back(TPicto::FrameSwap);
    if (c.deletable)
        shown.push_back(TPicto::Delete);
    return shown;
}

TPictoRects TPageCanvasGeometry::PictoLayout(const std::vector<TPicto>& shown, const QRectF& frameRect,
                                             const QTransform& matrix, double band, const QRectF& controlRect)
{
    TPictoRects result;
    if (shown.empty())
        return result;
    const double n = double(shown.size());
    const double cell = kPictoPx + kPictoGapPx;
    const double columnH = n * cell - kPictoGapPx;
    const double cx = frameRect.right() + band / 2;
    const double cy = frameRect.top() - band / 2;
    const bool rotateShown = std::find(shown.begin(), shown.end(), TPicto::Rotate) != shown.end()
        && std::find(shown.begin(), shown.end(), TPicto::Foreground) != shown.end();
    const double s = rotateShown ? (kPictoPx - band) / 2 : -band / 2;
    // Tried in order: right of the frame and raised above its top, right of it from the stroke's
    // upper edge down, inside its right edge near the top, and inside it ending at the stroke's
    // lower edge. With a 30 px band the first starts 17 px right of the frame and, with Rotate and
    // Foreground shown, 60 px above it.
    const QPointF tries[4] = {
        QPointF(cx + kPictoGapPx, cy - kPictoPx - s),
        QPointF(cx + kPictoGapPx, cy),
        QPointF(cx - cell - band, cy + kPictoGapPx + band),
        QPointF(cx - cell - band, frameRect.bottom() + band / 2 - columnH),
    };
    // The fourth place is the fallback and is taken untested.
    QPointF pos = tries[3];
    for (int i = 0; i < 3; ++i) {
        const QRectF col(tries[i], QSizeF(kPictoPx, columnH));
        const QPointF corners[4] = { col.topLeft(), col.topRight(), col.bottomRight(), col.bottomLeft() };
        // The column is laid out unrotated, so its corners go through the frame's matrix before
        // they are compared with the control.
        if (std::all_of(std::begin(corners), std::end(corners), [&](QPointF c) {
                const QPointF m = matrix.map(c);
                return m.x() >= controlRect.left() && m.x() <= controlRect.right() && m.y() >= controlRect.top()
                    && m.y() <= controlRect.bottom();
            })) {
            pos = tries[i];
            break;
        }
    }
    for (TPicto p : shown) {
        QRectF r(pos, QSizeF(kPictoPx, kPictoPx));
        // The edit button answers only well inside its disc.
        if (p == TPicto::PopupEdit)
            r.adjust(3, 3, -3, -3);
        result[p] = r;
        pos.ry() += cell;
    }
    return result;
}

namespace {

// Turning the point back into the frame's unrotated system reduces a rotated frame to a plain
// range check, edges included.
bool insideFrame(const TCustomizedFrame* f, QPointF pointMm)
{
    const QPointF p = TPageCanvasGeometry::PointMmToFrameLocalMm(f, pointMm);
    return p.x() >= f->PositionX() && p.x() <= f->PositionX() + f->Width() && p.y() >= f->PositionY()
        && p.y() <= f->PositionY() + f->Height();
}

bool hitRect(const QRectF& r, QPointF p)
{
    return !r.isEmpty() && r.contains(p);
}

} // namespace

// The selection's buttons come first, then its handles, then the frames from top to bottom, and
// backgrounds last. For a drag the selection gets no preference, and droppable frames count
// instead of clickable ones.
TPointClickInfo TPageCanvasGeometry::HitTest(const std::vector<TCustomizedFrame*>& frames,
                                             const TPointClickInfo& selected, const TPictoRects& pictos,
                                             QPointF pointMm, bool forDrag) const
{
    if (!Valid())
        return {};
    TCustomizedFrame* sel = selected.frame;
    bool insideSelection = false;
    if (!forDrag && sel && sel->isClickable()) {
        FrameRectInPx(sel); // refreshes its placement matrix
        const QPointF localPx = sel->getLocMatrix().inverted().map(PointMmToPointPx(pointMm));
        const bool moveable = sel->isMoveableAndResizable();
        if (hitRect(pictos[TPicto::Delete], localPx))
            return { sel, CanvasLoc::Delete };
        if (hitRect(pictos[TPicto::PopupEdit], localPx))
            return { sel, CanvasLoc::PopupEdit };
        if (hitRect(pictos[TPicto::FrameSwap], localPx))
            return { sel, CanvasLoc::FrameSwap };
        if (moveable) {
            if (hitRect(pictos[TPicto::Rotate], localPx))
                return { sel, CanvasLoc::Rotate };
            if (hitRect(pictos[TPicto::Foreground], localPx))
                return { sel, CanvasLoc::Foreground };
        }
        const QPointF p = PointPxToPointMm(localPx);
        const double px = p.x();
        const double py = p.y();
        const double t = kHandlePx * fRatioMmPerPx;
        const double u = t / 2;
        const double w = sel->Width();
        const double h = sel->Height();
        // Half a handle is added on each side so that the handles sit centred on the edges. At 0.5
        // mm per pixel t is 15 and u 7.5: a frame from x = 100 to 160 answers from 92.5 to 167.5,
        // and its middle handle covers 122.5 to 137.5.
        const double L = sel->PositionX() - u;
        const double T = sel->PositionY() - u;
        const double R = sel->PositionX() + w + u;
        const double B = sel->PositionY() + h + u;
        if (px >= L && px <= R && py >= T && py <= B) {
            if (moveable) {
                CanvasLoc loc = CanvasLoc::None;
                if (px <= L + t || px >= R - t || py <= T + t || py >= B - t)
                    loc = CanvasLoc::Border;
                const bool midX = px >= L + w / 2 && px <= L + w / 2 + t;
                const bool midY = py >= T + h / 2 && py <= T + h / 2 + t;
                // Later tests overwrite earlier ones, so a handle wins over the plain border and,
                // on a frame no wider than a handle, the right corners win over the left.
                if (px <= L + t && py <= T + t)
                    loc = CanvasLoc::TopLeft;
                if (midX && py <= T + t)
                    loc = CanvasLoc::Top;
                if (px >= R - t && py <= T + t)
                    loc = CanvasLoc::TopRight;
                if (px <= L + t && midY)
                    loc = CanvasLoc::Left;
                if (px >= R - t && midY)
                    loc = CanvasLoc::Right;
                if (px <= L + t && py >= B - t)
                    loc = CanvasLoc::BottomLeft;
                if (midX && py >= B - t)
                    loc = CanvasLoc::Bottom;
                if (px >= R - t && py >= B - t)
                    loc = CanvasLoc::BottomRight;
                if (loc != CanvasLoc::None)
                    return { sel, loc };
            }
            insideSelection = true;
        }
    }

    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        TCustomizedFrame* f = *it;
        // Frames above the selection may still take the point; at the selection itself the search
        // ends and the point counts as Inner.
        if (insideSelection && f == sel)
            break;
        const bool candidate = forDrag ? f->isDroppable() : f->isClickable();
        if (candidate && insideFrame(f, pointMm))
            return { f, CanvasLoc::Border };
        // A background chosen by the customer hides what lies under it.
        if (f->TypeFrame() == TTypeFrame::FrameBgUser)
            break;
    }
    // An editable background is preferred to other backgrounds, wherever it lies in the stack.
    if (!insideSelection) {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if ((*it)->TypeFrame() == TTypeFrame::FrameBgEditable && insideFrame(*it, pointMm))
                return { *it, CanvasLoc::Border };
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if ((*it)->isFrameBackground() && insideFrame(*it, pointMm))
                return { *it, CanvasLoc::Border };
    }
    if (insideSelection)
        return { sel, CanvasLoc::Inner };
    return {};
}
