/*
 * Shows one page as a widget and turns presses, moves, releases and drops into selecting, moving,
 * resizing, rotating, swapping, deleting and filling its frames. A press is hit-tested and becomes
 * the selection plus at most one gesture flag; moves apply that gesture, and the release finishes
 * it or runs the action of the pressed button. Painting the selection stores the button rectangles
 * that the next hit test reads. Edits end in contentAndOrderChanged, which drops the page cache,
 * reports the order change and repaints. Two linked canvases act as one spread: they share one
 * selection and one pending picture swap.
 */
#include "UQzguiCustomizedPage.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlPopupBase.h"
#include "UPopupPanel.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "ULabPartyContracts.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UOrderImage.h"
#include "UProductBase.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"
#include "UWidgetTexts.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <cmath>
#include <mutex>

using PageLoc = TPointClickLocation;

// Q_INIT_RESOURCE may not be used inside a namespace, which is why this function stands outside
// the unnamed one below. The once flag keeps the registration to a single run however many
// canvases are created.
static void initDesignResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(design); });
}

namespace {

// A picture that cannot be loaded is logged and comes back as a null image. The painting code
// tests for that and then shows the button's disc without its icon, so the canvas stays usable.
QImage loadPicto(const QString& name)
{
    try {
        return TImageTools::LoadBitmapFromRes(name);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TZebguiCustomizedPage.Create: picto ") + name, e);
        return QImage();
    }
}

} // namespace

TZebguiCustomizedPage::TZebguiCustomizedPage(QWidget* owner)
    : QWidget(owner)
    , fMagnetTargetLock(std::make_unique<TQzguiMagnetTargetLock>())
{
    // The resources have to be registered before the pictures are read from them.
    initDesignResources();
    fPictoRotate = loadPicto(QStringLiteral("picto_rotate"));
    fPictoForegd = loadPicto(QStringLiteral("picto_foreground"));
    fPictoTrash = loadPicto(QStringLiteral("picto_delete_cross"));
    fPictoEdit = loadPicto(QStringLiteral("picto_fullscreen"));
    fPictoSwap = loadPicto(QStringLiteral("picto_swap"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
}

// Detaches from the guides first, since they hold this canvas as a listener, and then tells the
// main frame that the control is gone. The call is wrapped because an exception leaving a
// destructor would end the program.
TZebguiCustomizedPage::~TZebguiCustomizedPage()
{
    if (fMagnetTargetLock) {
        SetMagnetTarget(nullptr);
        fMagnetTargetLock.reset();
    }
    if (fNotif) {
        try {
            if (IMainFrame* main = mainFrame())
                main->BitmapCacheCtrlDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TZebguiCustomizedPage.Destroy"), e);
        }
    }
}

IMainFrame* TZebguiCustomizedPage::mainFrame() const
{
    return fNotif ? fNotif->mainFrame() : nullptr;
}

bool TZebguiCustomizedPage::mobileDesign() const
{
    IMainFrame* main = mainFrame();
    return main && main->Zebdesign() == zebd_mobile;
}

// The list keeps the page's own order, bottom frame first, which the hit test and
// bringToFrontFrameSelected rely on. Without a page it is empty.
std::vector<TCustomizedFrame*> TZebguiCustomizedPage::frames() const
{
    std::vector<TCustomizedFrame*> list;
    if (!fCurrentPage)
        return list;
    list.reserve(size_t(fCurrentPage->CustomizedFrameList().Count()));
    for (TCustomizedFrame* f : fCurrentPage->CustomizedFrameList())
        list.push_back(f);
    return list;
}

// Returns the frames that are not hidden under a picture, in page order. It also has a side
// effect: a picture that decides the matter and is not loaded yet is requested through the task
// queue, with this canvas as listener, hence the const_cast in a const method. Without a queue
// nothing is requested.
std::vector<TCustomizedFrame*> TZebguiCustomizedPage::reachableFrames() const
{
    std::vector<TCustomizedFrame*> list = frames();
    TThreadTaskQueueBase* queue = fNotif ? fNotif->bitmapTaskQueue() : nullptr;
    std::erase_if(list, [&](TCustomizedFrame* f) {
        // The picture that decides it is asked for when not there yet; the
        // canvas hears when it is in (a selection made meanwhile may have
        // gone to a slot it hides).
        if (IOrderBitmapRef bmp = fCurrentPage->underPictureBitmap(f); bmp && !bmp->IsBitmapLoaded() && queue)
            bmp->IsBitmapLoaded(queue, const_cast<TZebguiCustomizedPage*>(this), false);
        return fCurrentPage->isFrameHiddenUnderPicture(f);
    });
    return list;
}

// ---------------------------------------------------------------------------
// Geometry

void TZebguiCustomizedPage::CalcPageAspectSizes()
{
    // Needed after a change of page or of widget size, because hit tests and conversions work from
    // the stored layout. Without a page the previous layout stays, and PointMmToFrame and
    // paintEvent check for the page themselves.
    if (!fCurrentPage)
        return;
    double margin = 0;
    if (IMainFrame* main = mainFrame())
        if (Photographe2* ph = main->GetWebSvcPhotographer())
            margin = ph->MargeSecu();
    bool invalid = false;
    fGeom.Calc(QSizeF(size()), QSizeF(fCurrentPage->PageWidth(), fCurrentPage->PageHeight()), fPagePlacement, margin,
               &invalid);
    if (invalid)
        LogWarnFmt(QStringLiteral("TZebguiCustomizedPage.CalcPageAspectSizes: design margin invalid(%f)"), { margin });
    // The guides get the margin that Calc accepted, which is 0 when the photographer's value was
    // refused.
    if (fMagnetTarget)
        fMagnetTarget->SetDesignMargin(float(fGeom.DesignMargin()));
}

// Besides converting, this remembers the rectangle of the selected frame in fLastImgFrame.
// selectedImgFrameOffsetAdd divides by its size, so callers that move a picture go through here
// first.
QRectF TZebguiCustomizedPage::FrameRectInPx(TCustomizedFrame* frame)
{
    const QRectF r = fGeom.FrameRectInPx(frame);
    if (frame == fSelected.frame)
        fLastImgFrame = r;
    return r;
}

void TZebguiCustomizedPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    CalcPageAspectSizes();
}

// ---------------------------------------------------------------------------
// Page and selection

void TZebguiCustomizedPage::SetCurrentPage(TCustomizedPageBase* page)
{
    // The selection is dropped while its page is still the current one, so that text editing, the
    // guides and a pending swap end for the old frame before the page changes. A null page is
    // accepted.
    FrameUnselect();
    fCurrentPage = page;
    CalcPageAspectSizes();
    update();
}

// Frames hidden under a picture are left out here, so they can be neither tapped nor dropped on.
TPointClickInfo TZebguiCustomizedPage::PointMmToFrame(QPointF val, bool bForDrag)
{
    if (!fCurrentPage)
        return {};
    return fGeom.HitTest(reachableFrames(), fSelected, fPictoRects, val, bForDrag);
}

// Makes info the one selection of the spread. A press on a frame's Border or Inner also completes
// a pending swap with that frame, the swap button leaves the swap mode as it is, and other
// locations cancel it. When frame and location are unchanged it stops after these steps, so
// listeners are not told twice.
void TZebguiCustomizedPage::FrameSelect(const TPointClickInfo& info)
{
    // The swap has to come before the linked canvas is unselected: FrameUnselect cancels a pending
    // swap, and the source frame would be lost.
    if (info.loc == PageLoc::Border || info.loc == PageLoc::Inner)
        swapFrameSelectedDo(info.frame);
    else if (info.loc != PageLoc::FrameSwap)
        swapFrameSelectedCancel();
    // One selection per spread.
    if (fPageLinked && fPageLinked->fSelected.frame)
        fPageLinked->FrameUnselect();
    if (info == fSelected)
        return;
    // The text edit is closed while fSelected still names the frame being left.
    if (fSelected.frame && fSelected.frame->isText() && fNotif)
        fNotif->textEditEnd(fSelected.frame);
    if (fMagnetTarget)
        fMagnetTarget->targetHide();
    fMagnetTargetLock->Unlock();
    fSelected = info;
    // The buttons of the new selection exist once it has been painted.
    fPictoRects.Clear();
    if (fNotif)
        fNotif->OnFrameSelected(info.frame);
    update();
}

// Cancelling first matters: FrameSelect with Inner would otherwise carry out a pending swap with
// this frame, although the customer did not tap it.
void TZebguiCustomizedPage::SetFrameSelected(TCustomizedFrame* frame)
{
    swapFrameSelectedCancel();
    FrameSelect({ frame, PageLoc::Inner });
}

// A pending swap is cancelled even when no frame is selected here, because its source may be on
// the linked canvas. The rest, including the notification, runs only if there was a selection.
void TZebguiCustomizedPage::FrameUnselect()
{
    swapFrameSelectedCancel();
    if (!fSelected.frame)
        return;
    if (fSelected.frame->isText() && fNotif)
        fNotif->textEditEnd(fSelected.frame);
    if (fMagnetTarget)
        fMagnetTarget->targetHide();
    fMagnetTargetLock->Unlock();
    fSelected = { nullptr, PageLoc::Inner };
    fPictoRects.Clear();
    if (fNotif)
        fNotif->OnFrameSelected(nullptr);
    update();
}

// Looks for a frame in three rounds: a fillable picture or a text, then something clickable, then
// a background. Within a round the lowest frame in the stack wins, as the list runs from bottom to
// top. Returns false when there is no page or no round finds a frame.
bool TZebguiCustomizedPage::SelectFirstFrame()
{
    if (!fCurrentPage)
        return false;
    const std::vector<TCustomizedFrame*> list = reachableFrames();
    const auto first = [&](auto pred) -> TCustomizedFrame* {
        for (TCustomizedFrame* f : list)
            if (pred(f))
                return f;
        return nullptr;
    };
    TCustomizedFrame* f = first([](TCustomizedFrame* f) { return f->isImageCustomizableForAutoFill() || f->isText(); });
    if (!f)
        f = first([](TCustomizedFrame* f) { return f->isClickable(); });
    if (!f)
        f = first([](TCustomizedFrame* f) { return f->isFrameBackground(); });
    if (!f)
        return false;
    SetFrameSelected(f);
    return true;
}

// ---------------------------------------------------------------------------
// Snapping guides

void TZebguiCustomizedPage::MagnetTargetCreate()
{
    if (!fMagnetTarget)
        SetMagnetTarget(std::make_shared<TQzguiMagnetTarget>());
}

// The lock and the registration belong to the old guides, so both are released before the pointer
// is replaced. Null is allowed and simply detaches, as the destructor does.
void TZebguiCustomizedPage::SetMagnetTarget(IQzguiMagnetTargetRef target)
{
    if (fMagnetTargetLock)
        fMagnetTargetLock->Unlock();
    if (fMagnetTarget)
        fMagnetTarget->unregisterNotif(this);
    fMagnetTarget = std::move(target);
    if (fMagnetTarget)
        fMagnetTarget->registerNotif(this);
}

void TZebguiCustomizedPage::OnMagnetTargetRepaint(IQzguiMagnetTarget*)
{
    update();
}

// The guides get the full list, including frames hidden under a picture, unlike the hit test.
std::vector<TCustomizedFrame*> TZebguiCustomizedPage::OnMagnetTargetFrameList(IQzguiMagnetTarget*)
{
    return frames();
}

TCustomizedPageBase* TZebguiCustomizedPage::OnMagnetTargetPage(IQzguiMagnetTarget*)
{
    return fCurrentPage;
}

void TZebguiCustomizedPage::OnMagnetTargetMoveCorrec(IQzguiMagnetTarget*, const TPointClickInfo& info, QPointF delta)
{
    TFrameGeometry::MoveCorrec(info.frame, fGeom.PageRectInMm(), info.loc, delta);
}

// The rectangle is computed with this canvas's layout, so a frame of another page would get a
// wrong matrix; such a call throws instead.
QRectF TZebguiCustomizedPage::OnMagnetTargetUpdateLocMatrix(IQzguiMagnetTarget*, TCustomizedFrame* frame)
{
    if (!fCurrentPage || !frame || frame->Page() != fCurrentPage)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.OnMagnetTargetUpdateLocMatrix: unexpected frame"));
    return FrameRectInPx(frame);
}

// ---------------------------------------------------------------------------
// Change notifications

void TZebguiCustomizedPage::contentRepaint()
{
    update();
}

void TZebguiCustomizedPage::contentChanged()
{
    // Refreshes the page and its listeners without reporting an order change. It serves the second
    // canvas of an exchange, where contentAndOrderChanged has already reported the order on the
    // first.
    if (fCurrentPage)
        fCurrentPage->CacheInvalidate(nullptr);
    update();
    if (fCurrentPage && fNotif)
        fNotif->OnPageInvalidated(fCurrentPage);
}

void TZebguiCustomizedPage::contentAndOrderChanged()
{
    // The common end of an edit. The page cache is dropped before the main frame and the listener
    // are told, so that what they redraw does not come from the old content.
    if (!fCurrentPage)
        return;
    fCurrentPage->CacheInvalidate(nullptr);
    if (IMainFrame* main = mainFrame())
        main->orderChanged();
    update();
    if (fNotif)
        fNotif->OnPageInvalidated(fCurrentPage);
}

void TZebguiCustomizedPage::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    const auto loaded = [this] {
        contentRepaint();
        // The first selection, made before the page's picture was in, may
        // be a slot the picture turns out to hide: the customer could
        // neither see nor tap it.
        if (fCurrentPage && fSelected.frame && fCurrentPage->isFrameHiddenUnderPicture(fSelected.frame))
            SelectFirstFrame();
    };
    // The call may arrive on a worker thread, while widgets may be touched only on their own. The
    // queued call is bound to this object, and Qt discards it if the canvas is destroyed before it
    // runs.
    if (QThread::currentThread() == thread())
        loaded();
    else
        QMetaObject::invokeMethod(this, loaded, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Painting

void TZebguiCustomizedPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QString cls = QStringLiteral("TZebguiCustomizedPage");
    if (!fCurrentPage) {
        if (LogIsDebug())
            LogDebugFmt(QStringLiteral("TZebguiCustomizedPage(%s).Painting: no page"), { cls });
        return;
    }
    // Exceptions are caught here because Qt does not support throwing out of an event handler.
    try {
        if (LogIsDebug())
            LogDebugFmt(QStringLiteral("TZebguiCustomizedPage(%s).Painting: page %s: START"),
                        { cls, fCurrentPage->DebugLabel() });
        const QRectF local(QPointF(0, 0), QSizeF(size()));
        const QRectF pageRect = TPageRenderTools::PageRect(
            local, QSizeF(fCurrentPage->PageWidth(), fCurrentPage->PageHeight()), fPagePlacement);
        fPagePosLeft = pageRect.left();
        fPagePosTop = pageRect.top();
        fPagePosRight = pageRect.right();
        fPagePosBottom = pageRect.bottom();
        try {
            fCurrentPage->draw(mainFrame(), p, local, fNotif ? fNotif->bitmapTaskQueue() : nullptr, this,
                               fPagePlacement, fSelected.frame);
        } catch (const std::exception& e) {
            // A frame whose picture cannot be had leaves the page as drawn;
            // the selection and the guides still show.
            LogFatal(QStringLiteral("TZebguiCustomizedPage.Painting"), e);
        }
        // The order of drawing is page, selection, guides, so the guides stay visible on top of
        // the handles.
        if (fSelected.frame)
            paintSelection(p);
        if (fMagnetTarget)
            fMagnetTarget->OnRender(p, fGeom.PageRectInPx(), fGeom.RatioMmPerPx(), this);
        if (LogIsDebug())
            LogDebugFmt(QStringLiteral("TZebguiCustomizedPage(%s).Painting: page %s: END"),
                        { cls, fCurrentPage->DebugLabel() });
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TZebguiCustomizedPage.Painting"), e);
    }
}

// Draws the round base of a button; the callers put the icon on top. The white pen is 2 px wide on
// an ellipse inset by 1 px, so on a 40 px cell the ring runs from 36 to 40 px in diameter and
// stays inside the cell.
void TZebguiCustomizedPage::paintPicto(QPainter& p, const QRectF& cell, const QImage& image, QColor disc)
{
    p.save();
    p.setOpacity(1);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(cell);
    p.setOpacity(0.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(cell.adjusted(1, 1, -1, -1));
    p.restore();
}

// Draws the outline, handles and buttons of the selected frame in its unrotated system, with the
// painter turned by the frame's matrix. HitTest undoes the same matrix, so what is drawn here and
// what answers there have to change together.
void TZebguiCustomizedPage::paintSelection(QPainter& p)
{
    TCustomizedFrame* f = fSelected.frame;
    const QRectF r = FrameRectInPx(f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(f->getLocMatrix(), true);
    p.setBrush(Qt::NoBrush);
    // While something is dragged over the frame it gets a plain blue outline; handles and buttons
    // would be of no use then.
    if (fSelected.loc == PageLoc::DragOver) {
        p.setOpacity(1);
        p.setPen(QPen(QColor::fromRgba(0xFF0000FF), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(r);
        p.restore();
        return;
    }
    const bool mr = f->isMoveableAndResizable();
    // The stroke is 30 px wide on a frame that can be moved and 7.5 px on a fixed one; the white
    // line inside it is an eighth of that, 3.75 px or just under 1 px.
    const double band = mr ? TPageCanvasGeometry::kHandlePx : TPageCanvasGeometry::kHandlePx / 4;
    p.setOpacity(mr ? 0.2 : 0.6);
    p.setPen(QPen(Qt::black, band, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(r);
    p.setOpacity(0.8);
    p.setPen(QPen(Qt::white, band / 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(r);
    if (mr) {
        const double hs = TPageCanvasGeometry::kHandlePx;
        const QPointF points[8] = { r.topLeft(),    QPointF(r.center().x(), r.top()),    r.topRight(),
                                    QPointF(r.left(), r.center().y()),                   QPointF(r.right(), r.center().y()),
                                    r.bottomLeft(), QPointF(r.center().x(), r.bottom()), r.bottomRight() };
        // Eight squares of 30 px, centred on the corners and the middles of the sides. HitTest
        // derives its handle zones from the same constant.
        for (const QPointF& c : points) {
            const QRectF h(c - QPointF(hs / 2, hs / 2), QSizeF(hs, hs));
            p.setOpacity(1);
            p.fillRect(h, Qt::black);
            p.setOpacity(0.8);
            p.setPen(QPen(Qt::white, 2));
            p.drawRect(h);
        }
    }
    TPageCanvasGeometry::TPictoChoice c;
    c.swapMode = swapFrameSource() != nullptr;
    c.moveableAndResizable = mr;
    c.popupEditable = f->isPopupEditable();
    c.mobileDesign = mobileDesign();
    c.imageValid = f->IsImageValid();
    c.canSwap = !c.swapMode && CanSwapFrame(f);
    c.deletable = f->isDeletable();
    const std::vector<TPicto> shown = TPageCanvasGeometry::PictosShown(c);
    // These rectangles are kept for the next press. Buttons that are not shown have empty ones and
    // so cannot be hit.
    fPictoRects = TPageCanvasGeometry::PictoLayout(shown, r, f->getLocMatrix(), band, QRectF(rect()));
    for (TPicto picto : shown) {
        const QRectF stored = fPictoRects[picto];
        // PictoLayout shrinks the edit button's rectangle by 3 px on each side. Growing it again
        // gives a full disc of 40 px, while the icon and the touch area keep 34 px.
        const QRectF cell = picto == TPicto::PopupEdit ? stored.adjusted(-3, -3, 3, 3) : stored;
        paintPicto(p, cell, QImage(), Qt::black);
        const QImage* img = nullptr;
        switch (picto) {
        case TPicto::Rotate: img = &fPictoRotate; break;
        case TPicto::Foreground: img = &fPictoForegd; break;
        case TPicto::PopupEdit: img = &fPictoEdit; break;
        case TPicto::FrameSwap: img = &fPictoSwap; break;
        case TPicto::Delete: img = &fPictoTrash; break;
        }
        if (img && !img->isNull()) {
            p.setOpacity(1);
            p.drawImage(stored, *img);
        }
    }
    p.restore();
}

// Marks the frames taking part in a swap: the source with a green disc, possible targets with a
// black one. The source may lie on the linked canvas, so both pages show marks. Outside swap mode
// nothing is drawn.
void TZebguiCustomizedPage::drawFrameSwapMark(TCustomizedFrame* frame, IMainFrame*, QPainter& canvas,
                                              const QRectF& frameRect, TThreadTaskQueueBase*, bool)
{
    TCustomizedFrame* source = swapFrameSource();
    if (!source || !frame || (frame != source && !frame->isDroppable()))
        return;
    const double d = TPageCanvasGeometry::kPictoPx;
    const QRectF cell(frameRect.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    paintPicto(canvas, cell, QImage(), frame == source ? QColor::fromRgba(0xFF9AB81E) : QColor(Qt::black));
    if (!fPictoSwap.isNull())
        canvas.drawImage(cell, fPictoSwap);
    canvas.restore();
}

// ---------------------------------------------------------------------------
// Pointer

void TZebguiCustomizedPage::gestureFlagsClear()
{
    // With the flags down, further moves do nothing until the next press. The size checks use this
    // to end a gesture once a frame has reached its minimum size.
    fMoveImgStarted = false;
    fMoveFrameStarted = false;
    fChangeSizeFrameStarted = false;
}

void TZebguiCustomizedPage::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        pressAt(e->position());
}

void TZebguiCustomizedPage::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    // During a move button() reports no button, so the held state has to be read from buttons().
    if (e->buttons() & Qt::LeftButton)
        moveTo(e->position());
}

void TZebguiCustomizedPage::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        releaseAt(e->position());
}

// Selects what lies under the point and decides which gesture, if any, the following moves carry
// out. The start values stored here are the base for moving, resizing and rotating until the
// release.
void TZebguiCustomizedPage::pressAt(QPointF point)
{
    // FrameSelect closes a text edit only when the selection changes, so a second press on the
    // same text has to close it here.
    if (fSelected.frame && fSelected.frame->isText() && fNotif)
        fNotif->textEditEnd(fSelected.frame);
    gestureFlagsClear();
    fMousePointInitial = point;
    const TPointClickInfo hit = PointMmToFrame(PointPxToPointMm(point), false);
    FrameSelect(hit);
    if (!hit.frame) {
        if (fMagnetTarget)
            fMagnetTarget->targetHide();
        fMagnetTargetLock->Unlock();
        return;
    }
    TCustomizedFrame* f = hit.frame;
    fFrameRectInitial = QRectF(f->PositionX(), f->PositionY(), f->Width(), f->Height());
    fRotationAngleInitial = f->RotationAngle();
    const bool mr = f->isMoveableAndResizable();
    const bool popupInMobile = f->isPopupEditable() && mobileDesign();
    // HitTest answers Border for a frame that was not selected yet and Inner inside the selected
    // one. A fixed frame is therefore selected by the first press, and its picture can be moved
    // from the second press on. In a mobile design the location is turned into PopupEdit, and
    // releaseAt then opens the editor.
    switch (hit.loc) {
    case PageLoc::Border:
    case PageLoc::Rotate:
        if (mr)
            fMoveFrameStarted = true;
        else if (hit.loc == PageLoc::Border && popupInMobile)
            fSelected.loc = PageLoc::PopupEdit;
        break;
    case PageLoc::Inner:
        if (mr)
            fMoveFrameStarted = true;
        else if (popupInMobile)
            fSelected.loc = PageLoc::PopupEdit;
        else if (f->isImageMoveable())
            fMoveImgStarted = true;
        break;
    // Here the flag means that the swap button is held: a release starts the swap mode, while a
    // long enough move starts a drag and clears the flag.
    case PageLoc::FrameSwap:
        if (f->isImageMoveable())
            fMoveImgStarted = true;
        break;
    default:
        if (IsResizeHandle(hit.loc) && mr)
            fChangeSizeFrameStarted = true;
        break;
    }
    // The offset is kept so that the picture can go back if the finger leaves the frame.
    if (fMoveImgStarted)
        selectedImgFrameOffsetMemorize();
    const bool started = fMoveImgStarted || fMoveFrameStarted || fChangeSizeFrameStarted;
    // The guides are locked to this canvas for the duration of a gesture and hidden when the press
    // only selects.
    if (fMagnetTarget) {
        if (started) {
            fMagnetTargetLock->Lock(fMagnetTarget);
            if (fMoveImgStarted)
                fMagnetTarget->targetImageMove(this, fSelected);
            else
                fMagnetTarget->targetMove(this, fSelected, false);
        } else {
            fMagnetTarget->targetHide();
            fMagnetTargetLock->Unlock();
        }
    }
    // Without this lock the surrounding view could scroll along with the finger. releaseAt or a
    // started drag lifts it.
    if (started && fNotif)
        fNotif->scrollLock(this);
}

void TZebguiCustomizedPage::moveTo(QPointF point)
{
    if (!fSelected.frame) {
        gestureFlagsClear();
        return;
    }
    // An error in one step is logged and the gesture goes on with the next move.
    try {
        if (fMoveImgStarted)
            selectedImgFrameMove(point, true);
        else if (fMoveFrameStarted)
            selectedFrameOffsetAdd(point);
        else if (fChangeSizeFrameStarted)
            selectedFrameChangeSize(point);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TZebguiCustomizedPage.MouseMove"), e);
    }
}

// What happens depends on the location stored at the press, not on where the finger is lifted.
void TZebguiCustomizedPage::releaseAt(QPointF point)
{
    fMagnetTargetLock->Unlock();
    // Read before the flags are cleared below, since it decides whether the scroll lock is lifted.
    const bool running = fMoveImgStarted || fMoveFrameStarted || fChangeSizeFrameStarted;
    if (running && fNotif)
        fNotif->scrollUnlock(this);
    if (!fSelected.frame) {
        gestureFlagsClear();
        return;
    }
    switch (fSelected.loc) {
    case PageLoc::FrameSwap:
        // If a drag started in the meantime the flag is down and the swap mode is not entered.
        if (fMoveImgStarted) {
            fMoveImgStarted = false;
            swapFrameSelectedStart();
        }
        break;
    case PageLoc::PopupEdit:
        popupEditFrameSelected();
        break;
    case PageLoc::Delete:
        // There is no popup to close in this case, so no sender is passed.
        removeFrameSelectedConfirm(nullptr);
        break;
    case PageLoc::Foreground:
        bringToFrontFrameSelected();
        break;
    default:
        // The last step is applied with the release point. The check is off, so a release cannot
        // start a drag.
        if (fMoveImgStarted) {
            selectedImgFrameMove(point, false);
            fMoveImgStarted = false;
        }
        if (fMoveFrameStarted) {
            selectedFrameOffsetAdd(point);
            fMoveFrameStarted = false;
        }
        if (fChangeSizeFrameStarted) {
            selectedFrameChangeSize(point);
            fChangeSizeFrameStarted = false;
        }
        // Text editing begins on release rather than on press, so the text can first be moved or
        // resized.
        if (fSelected.frame && fSelected.frame->isText() && fNotif)
            fNotif->textEditStart();
        break;
    }
}

// Moves, turns and size changes start from the rectangle at the press. Corrections made during
// earlier steps, such as a size limited by the page, therefore do not add up.
void TZebguiCustomizedPage::restoreFrameRectInitial(TCustomizedFrame* f)
{
    f->SetWidth(float(fFrameRectInitial.width()));
    f->SetHeight(float(fFrameRectInitial.height()));
    f->SetPositionX(float(fFrameRectInitial.x()));
    f->SetPositionY(float(fFrameRectInitial.y()));
}

// Moves or rotates the selected frame from its state at the press. At 0.5 mm per pixel, a frame
// that started at x = 30 and was pulled 40 px to the right goes to 30 + 40 * 0.5 = 50, before the
// constraints are applied.
void TZebguiCustomizedPage::selectedFrameOffsetAdd(QPointF point)
{
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.selectedFrameOffsetAdd: no frame selected"));
    restoreFrameRectInitial(f);
    if (fSelected.loc == PageLoc::Border || fSelected.loc == PageLoc::Inner) {
        f->SetPositionX(float(fFrameRectInitial.x() + PxToMm(point.x() - fMousePointInitial.x())));
        f->SetPositionY(float(fFrameRectInitial.y() + PxToMm(point.y() - fMousePointInitial.y())));
        checkFrameSizeAndPos(f, PageLoc::Border);
        if (fMagnetTarget)
            fMagnetTarget->targetMove(this, fSelected, true);
    } else if (fSelected.loc == PageLoc::Rotate) {
        // The turn is the difference between two angles about the centre, so the frame does not
        // jump when the finger touches down. With 10 degrees at the press, 55 now and a frame that
        // stood at 20, the result is 65.
        const QPointF c = fFrameRectInitial.center();
        double now = 0;
        double atPress = 0;
        if (!TFrameGeometry::PointAngle(c, PointPxToPointMm(point), now)
            || !TFrameGeometry::PointAngle(c, PointPxToPointMm(fMousePointInitial), atPress))
            return;
        f->SetRotationAngle(float(fRotationAngleInitial + now - atPress));
        checkFrameSizeAndPos(f, PageLoc::Rotate);
        if (fMagnetTarget)
            fMagnetTarget->targetMove(this, fSelected, false);
    } else {
        return;
    }
    contentAndOrderChanged();
}

void TZebguiCustomizedPage::selectedFrameChangeSize(QPointF point)
{
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.selectedFrameChangeSize: no frame selected"));
    FrameRectInPx(f);
    // The pull is turned into the frame's own axes, so that a handle follows the finger along a
    // rotated side. The difference of the two mapped points cancels the matrix's shift and leaves
    // the rotation.
    const QTransform inv = f->getLocMatrix().inverted();
    const QPointF delta = (inv.map(point) - inv.map(fMousePointInitial)) * RatioMmPerPx();
    restoreFrameRectInitial(f);
    // Taken after the frame is back at its press state and before the new size is applied, so that
    // the context describes the starting point.
    TImageEffectInfo ctx = TFrameGeometry::Context(*f, fGeom.PageRectInMm());
    TFrameGeometry::AddSize(*f, fSelected.loc, delta, ctx);
    checkFrameSizeAndPos(f, fSelected.loc);
    if (fMagnetTarget)
        fMagnetTarget->targetMove(this, fSelected, true);
    // A new size changes how the picture is rendered, so the frame's own cache goes as well as the
    // page's. A plain move leaves the frame's cache alone.
    f->CacheInvalidate(nullptr);
    contentAndOrderChanged();
}

// ---------------------------------------------------------------------------
// Picture moves inside a frame

void TZebguiCustomizedPage::selectedImgFrameMove(QPointF point, bool check)
{
    // Moves the picture inside its frame by the way covered since the last call. With check set,
    // as during moves, it may instead hand the picture over to a drag.
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        return;
    if (check) {
        if (fSelected.loc == PageLoc::FrameSwap) {
            if (std::abs(point.x() - fMousePointInitial.x()) >= kSwapDragStartPx
                && std::abs(point.y() - fMousePointInitial.y()) >= kSwapDragStartPx && selectedFrameDragStart())
                fMoveImgStarted = false;
            return;
        }
        // fMousePointInitial is the point of the previous step here, as it is moved on at the end
        // of each one. If the drag cannot start because the picture is not loaded, the flag stays
        // up and the next move tries again.
        const TPointClickInfo hit = PointMmToFrame(PointPxToPointMm(fMousePointInitial), false);
        if (hit.frame != f) {
            // The finger left the frame: the picture goes back and is dragged.
            selectedImgFrameOffsetRestore();
            if (selectedFrameDragStart())
                fMoveImgStarted = false;
            return;
        }
    }
    if (fSelected.loc == PageLoc::FrameSwap)
        return;
    // This call refreshes both the matrix used below and fLastImgFrame, the divisor in
    // selectedImgFrameOffsetAdd.
    FrameRectInPx(f);
    const QTransform inv = f->getLocMatrix().inverted();
    const QPointF d = inv.map(point) - inv.map(fMousePointInitial);
    selectedImgFrameOffsetAdd(d.x(), d.y());
    // OffsetAdd accumulates, so the next step must start from here. Keeping the press point would
    // count the same way twice.
    fMousePointInitial = point;
}

void TZebguiCustomizedPage::selectedImgFrameOffsetAdd(double dx, double dy)
{
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.selectedImgFrameOffsetAdd: no frame selected"));
    // A frame without extent has no percentages to compute and would mean a division by zero.
    if (fLastImgFrame.width() <= 0 || fLastImgFrame.height() <= 0)
        return;
    // Offsets are percentages of the frame: 20 px in a frame 200 px wide add 10. This keeps them
    // independent of the zoom.
    f->ImageEffects()->OffsetAdd(dx * 100 / fLastImgFrame.width(), dy * 100 / fLastImgFrame.height());
    if (TOrderImageBase* img = f->Image()) {
        IMainFrame* main = mainFrame();
        f->ImageEffects()->framingCorrect(img->ImageSize(), QSizeF(f->Width(), f->Height()), f->ImageRotateIfBetter(),
                                          main && main->GetDebugMode());
    }
    f->CacheInvalidate(nullptr);
    contentAndOrderChanged();
    if (fMagnetTarget)
        fMagnetTarget->targetImageMove(this, fSelected);
}

void TZebguiCustomizedPage::selectedImgFrameOffsetMemorize()
{
    if (!fSelected.frame)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.selectedImgFrameOffsetMemorize: no frame selected"));
    fImgOffsetMem = fSelected.frame->ImageEffects()->Offset();
}

// An unchanged offset returns early, so that a drag started without a move of the picture does not
// mark the order as changed.
void TZebguiCustomizedPage::selectedImgFrameOffsetRestore()
{
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.selectedImgFrameOffsetRestore: no frame selected"));
    if (f->ImageEffects()->Offset() == fImgOffsetMem)
        return;
    f->ImageEffects()->SetOffset(fImgOffsetMem);
    f->CacheInvalidate(nullptr);
    contentAndOrderChanged();
    if (fMagnetTarget)
        fMagnetTarget->targetImageMove(this, fSelected);
}

// Hands the selected frame's picture over to drag and drop. Returns false when there is no main
// frame or the picture is not loaded yet; the caller then keeps its gesture and can try again. On
// success the caller clears fMoveImgStarted.
bool TZebguiCustomizedPage::selectedFrameDragStart()
{
    TCustomizedFrame* f = fSelected.frame;
    IMainFrame* main = mainFrame();
    if (!f || !main)
        return false;
    const int w = int(std::lround(MmToPx(f->Width())));
    const int h = int(std::lround(MmToPx(f->Height())));
    IOrderBitmapRef bmp = main->BitmapCache(f, w, h, TOrderBitmapMode::obm_sizeMax);
    if (!bmp || !bmp->IsBitmapLoaded(fNotif ? fNotif->bitmapTaskQueue() : nullptr, nullptr, false))
        return false;
    const QImage image = bmp->Bitmap();
    TDragObject data;
    // The frame in the drag data tells dragAccept and dropEvent that this is an exchange between
    // frames and not a new picture.
    data.source = this;
    data.frame = f;
    const bool started = beginDrag(std::make_unique<TDragObjectMimeData>(data), image);
    // releaseAt will find no running gesture after this and would not lift the scroll lock, so it
    // is lifted here.
    if (started) {
        // The drag took the pointer: the gesture ends here.
        fMagnetTargetLock->Unlock();
        if (fNotif)
            fNotif->scrollUnlock(this);
    }
    return started;
}

bool TZebguiCustomizedPage::beginDrag(std::unique_ptr<TDragObjectMimeData> data, const QImage& image)
{
    IMainFrame* main = mainFrame();
    if (!main)
        return false;
    // The picture under the finger fits into 160 x 160 with its proportions kept: 400 x 300
    // becomes 160 x 120.
    const QImage shown =
        image.isNull() ? image : image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    main->BeginDrag(this, std::move(data), shown, Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    return true;
}

// ---------------------------------------------------------------------------
// Constraints

void TZebguiCustomizedPage::checkNewFrameSize(TCustomizedFrame* frame)
{
    TFrameGeometry::CheckNewSize(frame, fGeom.PageRectInMm());
}

bool TZebguiCustomizedPage::checkFrameSizeAndPosBasic(TCustomizedFrame* frame)
{
    bool minReached = false;
    const bool r = TFrameGeometry::CheckBasic(frame, fGeom.PageRectInMm(), &minReached);
    if (minReached)
        gestureFlagsClear();
    return r;
}

// Brings the frame back within its limits for the kind of handle in use. When the minimum size is
// reached the gesture ends, and the frame stops following the finger.
bool TZebguiCustomizedPage::checkFrameSizeAndPos(TCustomizedFrame* frame, TPointClickLocation hit)
{
    bool minReached = false;
    const bool r = TFrameGeometry::Check(frame, fGeom.PageRectInMm(), hit, &minReached);
    if (minReached)
        gestureFlagsClear();
    return r;
}

// ---------------------------------------------------------------------------
// Editing operations

void TZebguiCustomizedPage::removeFrameSelectedConfirm(TCtrlPopupBase* sender)
{
    swapFrameSelectedCancel();
    IMainFrame* main = mainFrame();
    if (!main)
        return;
    // The answer comes through a callback, and by then the canvas or the popup may be gone. Both
    // are held weakly and checked before use; sender may be null.
    QPointer<TZebguiCustomizedPage> self(this);
    std::weak_ptr<TCtrlCommonBase> popup;
    if (sender)
        popup = sender->weak_from_this();
    main->ConfirmYesNo(
        LangTexts::Design::SureWantDeleteFrame.Text(),
        [self, popup] {
            if (!self)
                return;
            self->removeFrameSelected();
            if (auto p = std::dynamic_pointer_cast<TCtrlPopupBase>(popup.lock()))
                p->Close();
        },
        [] {});
}

void TZebguiCustomizedPage::removeFrameSelected()
{
    TCustomizedFrame* f = fSelected.frame;
    if (!f)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.removeFrameSelected: no frame selected"));
    // The guides may still name the frame.
    if (fMagnetTarget)
        fMagnetTarget->targetHide();
    fMagnetTargetLock->Unlock();
    // Selection, buttons and guides let go of the frame before it leaves the list, so that nothing
    // here still points at it while listeners run.
    fSelected.frame = nullptr;
    fPictoRects.Clear();
    if (fCurrentPage)
        fCurrentPage->CustomizedFrameList().Remove(f);
    if (fNotif)
        fNotif->OnFrameUnselected();
    contentAndOrderChanged();
}

void TZebguiCustomizedPage::bringToFrontFrameSelected()
{
    swapFrameSelectedCancel();
    TCustomizedFrame* f = fSelected.frame;
    if (!f || !fCurrentPage)
        return;
    auto& list = fCurrentPage->CustomizedFrameList();
    // The end of the list is the top of the stack: HitTest starts its search there.
    const int i = list.IndexOf(f);
    if (i >= 0)
        list.Move(i, list.Count() - 1);
    gestureFlagsClear();
    contentAndOrderChanged();
}

void TZebguiCustomizedPage::popupEditFrameSelected()
{
    swapFrameSelectedCancel();
    if (fSelected.frame && fNotif)
        fNotif->popupEditFrame(this, fSelected.frame);
}

// A spread has one pending swap, whose source is stored on the canvas where it began. Either
// canvas finds it through this method.
TCustomizedFrame* TZebguiCustomizedPage::swapFrameSource() const
{
    if (fSwapFrameSource)
        return fSwapFrameSource;
    return fPageLinked ? fPageLinked->fSwapFrameSource : nullptr;
}

bool TZebguiCustomizedPage::HasSwapableFrame(TCustomizedFrame* frameToExclude)
{
    for (TCustomizedFrame* f : reachableFrames())
        if (f != frameToExclude && f->isDroppable())
            return true;
    return false;
}

// A swap needs a second frame that can take a picture, on this page or the linked one. Nothing is
// excluded on the linked page, as the frame itself lies here.
bool TZebguiCustomizedPage::CanSwapFrame(TCustomizedFrame* frame)
{
    if (!frame || !frame->isImageMoveable())
        return false;
    return HasSwapableFrame(frame) || (fPageLinked && fPageLinked->HasSwapableFrame(nullptr));
}

// Starting again on the frame that is already the source ends the swap mode. Otherwise a source on
// the linked canvas is dropped first, so that the spread keeps a single one, and both canvases
// repaint their marks.
void TZebguiCustomizedPage::swapFrameSelectedStart()
{
    if (fSelected.frame && fSelected.frame == fSwapFrameSource) {
        swapFrameSelectedCancel();
        return;
    }
    if (fPageLinked)
        fPageLinked->swapFrameSelectedCancel(true);
    fSwapFrameSource = fSelected.frame;
    update();
    if (fPageLinked)
        fPageLinked->update();
    if (fNotif)
        fNotif->swapModeChanged(this, true);
}

// Clears the source here or, when there is none, passes the call to the linked canvas. slaveCall
// marks that forwarded call and stops the two canvases from calling each other without end.
void TZebguiCustomizedPage::swapFrameSelectedCancel(bool slaveCall)
{
    if (fSwapFrameSource) {
        fSwapFrameSource = nullptr;
        update();
        if (!slaveCall && fPageLinked)
            fPageLinked->update();
        if (fNotif)
            fNotif->swapModeChanged(this, false);
    } else if (!slaveCall && fPageLinked) {
        fPageLinked->swapFrameSelectedCancel(true);
    }
}

// Completes a pending swap with dst. No frame, the source itself or a frame that takes no picture
// ends the swap mode without an exchange.
void TZebguiCustomizedPage::swapFrameSelectedDo(TCustomizedFrame* dst)
{
    TCustomizedFrame* source = swapFrameSource();
    if (!source)
        return;
    const bool swap = dst && dst->isDroppable() && dst != source;
    // Determined before the cancel below, which clears the source that the comparison needs.
    TZebguiCustomizedPage* sourceCanvas = fSwapFrameSource == source ? this : fPageLinked.data();
    if (swap)
        dst->SwapImageAndEffectsWithFrame(source);
    swapFrameSelectedCancel();
    if (swap) {
        // The order changed: its backup and the page thumbnails follow.
        contentAndOrderChanged();
        if (sourceCanvas && sourceCanvas != this)
            sourceCanvas->contentChanged();
    }
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TZebguiCustomizedPage::dragIsImage(const TDragObject& data)
{
    // Answers whether the drag holds a picture without fetching it, as it is asked on each drag
    // move. A frame being dragged is not a picture in this sense, and an error counts as a no.
    if (data.image)
        return true;
    if (data.frame || !data.mimeData)
        return false;
    IMainFrame* main = mainFrame();
    if (!main)
        return false;
    try {
        return main->dragObjectIsImage(data);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TZebguiCustomizedPage.DragOver"), e);
        return false;
    }
}

// Delivers the dragged picture for the drop itself, or null when the data holds none or comes from
// a frame.
std::shared_ptr<IDragOrderImage> TZebguiCustomizedPage::dragAsImage(const TDragObject& data)
{
    if (data.image)
        return data.image;
    std::shared_ptr<IDragOrderImage> img;
    IMainFrame* main = mainFrame();
    if (main && !data.frame && data.mimeData && main->dragObjectAsImage(data, img))
        return img;
    return nullptr;
}

// Decides what a drop at pos would do and highlights the target. A picture is copied, onto a frame
// or onto free space; a frame's picture is moved, and only onto another droppable frame. Over a
// place that is refused the selection is cleared.
Qt::DropAction TZebguiCustomizedPage::dragAccept(const TDragObject& data, QPointF pos)
{
    const bool isImage = dragIsImage(data);
    if ((!isImage && !data.frame) || !fCurrentPage || !fCurrentPage->IsCustomizable())
        return Qt::IgnoreAction;
    TPointClickInfo hit = PointMmToFrame(PointPxToPointMm(pos), true);
    if (!hit.frame) {
        FrameUnselect();
        // A picture dropped on free space becomes a new frame.
        return isImage ? Qt::CopyAction : Qt::IgnoreAction;
    }
    if (data.frame && (!hit.frame->isDroppable() || hit.frame == data.frame)) {
        FrameUnselect();
        return Qt::IgnoreAction;
    }
    // The DragOver location makes paintSelection draw the plain outline. Further moves over the
    // same frame change nothing, as FrameSelect sees the same selection.
    hit.loc = PageLoc::DragOver;
    setFocus();
    FrameSelect(hit);
    return data.frame ? Qt::MoveAction : Qt::CopyAction;
}

void TZebguiCustomizedPage::dragEnterEvent(QDragEnterEvent* e)
{
    const Qt::DropAction op = dragAccept(TDragObjectMimeData::From(e->mimeData()), e->position());
    if (op == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    // The action chosen here replaces the one proposed by the drag source, so it is set before the
    // event is accepted.
    e->setDropAction(op);
    e->accept();
}

void TZebguiCustomizedPage::dragMoveEvent(QDragMoveEvent* e)
{
    const Qt::DropAction op = dragAccept(TDragObjectMimeData::From(e->mimeData()), e->position());
    if (op == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    e->setDropAction(op);
    e->accept();
}

void TZebguiCustomizedPage::dragLeaveEvent(QDragLeaveEvent* e)
{
    QWidget::dragLeaveEvent(e);
    // Removes the highlight that dragAccept left on the last target.
    FrameUnselect();
}

// Puts a picture into a frame and enters it in the product's list of used pictures. Both refusals
// throw before the frame is touched, so it keeps its old picture then.
void TZebguiCustomizedPage::frameImageSet(TCustomizedFrame* frame, TOrderImageBase* img, IDragOrderImage& drag)
{
    TProduct* product = frame->Page() ? frame->Page()->Product() : nullptr;
    if (!product || !img)
        throw Exception(QStringLiteral("TZebguiCustomizedPage.DragDrop: no product or no picture"));
    // The order refuses a picture known broken: the customer reads why.
    TOrderImageBase* kept = product->ImageUsedAdd(img);
    if (!kept)
        throw EUser(WidgetTexts::PhotoCannotBePrinted().Text({ img->ImageLabel() }));
    // The product keeps the dragged picture itself, or its own entry for it.
    if (kept == img)
        drag.DraggedImageDetach(img);
    frame->SetImage(kept);
    // Offset and other effects were made for the former picture and would not suit the new one.
    frame->ImageEffects()->Reset();
    frame->CacheInvalidate(nullptr);
}

void TZebguiCustomizedPage::frameNewWithImage(TOrderImageBase* img, IDragOrderImage& drag, const QPointF* dropMm)
{
    // The frame is built on the current page because frameImageSet finds the product through it.
    // Until FrameAdd takes it over it is owned here, so a refused picture leaves no half-made
    // frame on the page.
    auto frame = std::make_unique<TCustomizedFrame>(fCurrentPage);
    frameImageSet(frame.get(), img, drag);
    const QSizeF sizeMm = img->ImageSizeMm();
    frame->SetWidth(float(sizeMm.width()));
    frame->SetHeight(float(sizeMm.height()));
    // The size is corrected before the position is computed, as centring needs the final measures.
    // A 150 x 100 frame dropped at (100, 80) goes to (25, 30).
    checkNewFrameSize(frame.get());
    if (dropMm) {
        frame->SetPositionX(float(dropMm->x() - frame->Width() / 2.0));
        frame->SetPositionY(float(dropMm->y() - frame->Height() / 2.0));
    }
    TCustomizedFrame* added = fCurrentPage->FrameAdd(std::move(frame));
    // A frame dropped near an edge may reach past the usable area, so its place is checked once
    // more.
    checkFrameSizeAndPos(added, PageLoc::None);
    FrameSelect({ added, PageLoc::Inner });
    contentAndOrderChanged();
}

void TZebguiCustomizedPage::dropEvent(QDropEvent* e)
{
    if (!fCurrentPage || !fCurrentPage->IsCustomizable()) {
        e->ignore();
        return;
    }
    const TDragObject data = TDragObjectMimeData::From(e->mimeData());
    const QPointF pointMm = PointPxToPointMm(e->position());
    if (data.frame) {
        // The target is looked up again at the drop point, with the same conditions as in
        // dragAccept.
        const TPointClickInfo hit = PointMmToFrame(pointMm, true);
        if (!hit.frame || !hit.frame->isDroppable() || hit.frame == data.frame) {
            e->ignore();
            return;
        }
        hit.frame->SwapImageAndEffectsWithFrame(data.frame);
        contentAndOrderChanged();
        // If the other picture came from the linked page, that canvas has to be refreshed too; the
        // order change has been reported already.
        if (fPageLinked && data.frame->Page() == fPageLinked->CurrentPage())
            fPageLinked->contentChanged();
        FrameSelect({ hit.frame, PageLoc::Inner });
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return;
    }
    std::shared_ptr<IDragOrderImage> drag = dragAsImage(data);
    if (!drag) {
        e->ignore();
        return;
    }
    try {
        const TPointClickInfo hit = PointMmToFrame(pointMm, true);
        TOrderImageBase* img = drag->DraggedImage();
        // A frame that takes no picture counts as free space, so the drop makes a new frame on top
        // of it.
        if (hit.frame && hit.frame->isDroppable()) {
            frameImageSet(hit.frame, img, *drag);
            contentAndOrderChanged();
            FrameSelect({ hit.frame, PageLoc::Inner });
        } else {
            frameNewWithImage(img, *drag, &pointMm);
        }
    } catch (...) {
        // The drag is told that its use is over on the failing path as well, before the error goes
        // on to the caller.
        drag->DropUseEnd();
        throw;
    }
    drag->DropUseEnd();
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TZebguiCustomizedPage::addImgIntoCustomizedPage(const std::shared_ptr<IDragOrderImage>& img)
{
    // Has to come first: selecting the filled frame with Inner below would otherwise carry out a
    // pending swap.
    swapFrameSelectedCancel();
    if (!img)
        return;
    try {
        // Thrown inside the try block, so that DropUseEnd runs for this refusal too.
        if (!fCurrentPage || !fCurrentPage->IsCustomizable())
            throw EUser(LangTexts::Design::PleaseSelectFramePageFirst);
        TOrderImageBase* newImg = img->DraggedImage();
        TCustomizedFrame* sel = fSelected.frame;
        const bool selScrap = sel && sel->Image() && sel->Image()->IsImageScrap();
        // The selected frame is filled only if neither its present picture nor the new one is a
        // scrap; otherwise the picture gets a frame of its own. A picture that is not valid leaves
        // the selected frame unchanged.
        if (sel && sel->isDroppable() && !selScrap && newImg && !newImg->IsImageScrap()) {
            if (newImg->IsImageValid()) {
                frameImageSet(sel, newImg, *img);
                contentAndOrderChanged();
                FrameSelect({ sel, PageLoc::Inner });
            }
        } else if (newImg) {
            frameNewWithImage(newImg, *img, nullptr);
        }
    } catch (...) {
        img->DropUseEnd();
        throw;
    }
    img->DropUseEnd();
}
