/*
 * Lays out, paints and hit-tests a grid of equal cells on a single widget, leaving items, cell
 * size and drawing to virtual methods. CalcThumbSize derives the cells per row and the widget's
 * height from the current width, and painting, hit testing and scrolling to a cell build on the
 * fThumbSize and fImgPerRow it stores. Resizing and painting both run it again. A press stores its
 * position and the grid's place on the screen; later moves and the release compare against these
 * to tell a click from a drag or a scroll.
 */
#include "UQzguiListView.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UDebug.h"
#include "UListTheme.h"
#include "UThreadTaskQueue.h"
#include "UWidgetTexts.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

TQzguiListViewBase::TQzguiListViewBase(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

TQzguiListViewBase::~TQzguiListViewBase() = default;

QRectF TQzguiListViewBase::contentRect() const
{
    return QRectF(contentsRect());
}

QString TQzguiListViewBase::noImgText() const
{
    return WidgetTexts::NoImageFound().Text();
}

float TQzguiListViewBase::contentHeightFor(int count) const
{
    // Rounds up, so a part-filled row counts whole: 7 items at 3 per row give 3 rows, 495 high
    // with cells of 165. With no items, fNoImgHeight keeps room for the text of paintNoImg.
    const int rows = fImgPerRow > 0 ? (count + fImgPerRow - 1) / fImgPerRow : 0;
    const float rowsHeight = std::max(float(rows * fThumbSize.height()), fNoImgHeight);
    const QMargins m = contentsMargins();
    return rowsHeight + float(m.top() + m.bottom()) + fHeaderHeight;
}

void TQzguiListViewBase::CalcThumbSize()
{
    fThumbSize = thumbSize();
    if (fThumbSize.width() <= 0)
        throw Exception(QStringLiteral("TQzguiListViewBase.CalcThumbSize: thumb size not initialized"));
    // Must precede contentHeightFor, which divides by it. A width of 400 with cells of 130 gives
    // 3; a width below one cell still gives 1, so later divisions by it hold.
    fImgPerRow = std::max(1, int(std::floor(contentRect().width() / fThumbSize.width())));
    const int h = int(std::ceil(contentHeightFor(thumbCount())));
    // The resize can come back here through resizeEvent; this test ends that loop once the height
    // fits. Equal minimum and maximum keep a layout from changing the height.
    if (h != height()) {
        setMinimumHeight(h);
        setMaximumHeight(h);
        resize(width(), h);
    }
}

void TQzguiListViewBase::contentCountChanged()
{
    CalcThumbSize();
    contentChanged();
}

void TQzguiListViewBase::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Qt does not support exceptions leaving an event handler, and CalcThumbSize throws while
    // there is no cell size.
    try {
        contentCountChanged();
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TQzguiListViewBase.Resize"), ex);
    }
}

TQzguiThumbInfo TQzguiListViewBase::getThumbInfoByMousePos(float x, float y)
{
    TQzguiThumbInfo info;
    if (fThumbSize.width() <= 0)
        CalcThumbSize();
    const QRectF r = contentRect();
    // Tested before the cast, because int() truncates towards zero and would put a point just left
    // of the grid in column 0. Early returns leave indice at -1, though col and left may already
    // be set.
    if (x < r.left())
        return info;
    info.col = int((x - r.left()) / fThumbSize.width());
    if (info.col < 0 || info.col > fImgPerRow - 1)
        return info;
    info.left = float(r.left() + info.col * fThumbSize.width());
    info.X = x - info.left;
    if (y < r.top() + fHeaderHeight)
        return info;
    info.row = int((y - r.top() - fHeaderHeight) / fThumbSize.height());
    const int count = thumbCount();
    const int rows = (count + fImgPerRow - 1) / fImgPerRow;
    if (info.row < 0 || info.row > rows - 1)
        return info;
    info.top = float(r.top() + fHeaderHeight + info.row * fThumbSize.height());
    info.Y = y - info.top;
    const int index = info.row * fImgPerRow + info.col;
    // Empty places in the last row are no thumb: with 7 items at 3 per row, row 2, column 1 gives
    // index 7, hence -1.
    info.indice = index < count ? index : -1;
    return info;
}

bool TQzguiListViewBase::invalidate(int index)
{
    if (index < 0 || index >= thumbCount() || fImgPerRow < 1)
        return false;
    const QRectF r = contentRect();
    update(QRectF(r.left() + (index % fImgPerRow) * fThumbSize.width(),
                  r.top() + fHeaderHeight + (index / fImgPerRow) * fThumbSize.height(), fThumbSize.width(),
                  fThumbSize.height())
               .toAlignedRect());
    // toAlignedRect rounds outwards, so cells at fractional positions are repainted whole.
    return true;
}

bool TQzguiListViewBase::bringToView(int index)
{
    if (index < 0 || index >= thumbCount() || fImgPerRow < 1)
        return false;
    QAbstractScrollArea* box = nullptr;
    for (QWidget* w = parentWidget(); w && !box; w = w->parentWidget())
        box = qobject_cast<QAbstractScrollArea*>(w);
    if (!box)
        return false;
    const QRectF r = contentRect();
    const float top = float(r.top() + fHeaderHeight + (index / fImgPerRow) * fThumbSize.height());
    // In viewport coordinates, a negative top means the cell starts above the visible part. At -30
    // the bar goes back by 50, which leaves a gap of 20. A cell already in view moves nothing and
    // still returns true.
    const QPoint cellTop = mapTo(box->viewport(), QPoint(0, int(top)));
    const int cellBottom = cellTop.y() + int(fThumbSize.height());
    QScrollBar* bar = box->verticalScrollBar();
    if (cellTop.y() < 0)
        bar->setValue(bar->value() - (0 - cellTop.y() + 20));
    else if (cellBottom > box->viewport()->height())
        bar->setValue(bar->value() + (cellBottom - box->viewport()->height() + 20));
    return true;
}

void TQzguiListViewBase::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    // Becomes null if the grid is destroyed before the lambda runs.
    QPointer<QWidget> self = this;
    TThreadTaskQueueWithoutThread::MainThreadSynchro([self] {
        if (self)
            self->update();
    });
}

void TQzguiListViewBase::paintNoImg(QPainter& p, const QRectF& rect)
{
    QFont f = p.font();
    f.setPixelSize(kGridNoImgFontSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(TListTheme::Current().emptyText);
    p.drawText(QRectF(rect.left(), rect.top(), rect.width(), fNoImgHeight), Qt::AlignCenter | Qt::TextWordWrap,
               noImgText());
}

QPointF TQzguiListViewBase::absTop() const
{
    return QPointF(mapToGlobal(QPoint(0, 0)));
}

void TQzguiListViewBase::paintEvent(QPaintEvent* e)
{
    const QPointF top = absTop();
    // Tells the cache whether the grid has moved on the screen since its last completed paint;
    // fPtPaintTop stays unchanged when painting throws.
    const bool moved = top != fPtPaintTop;
    IMainFrame* main = mainFrame();
    bool started = false;
    try {
        if (main) {
            main->BitmapCacheCtrlStartUse(this);
            started = true;
        }
        CalcThumbSize();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // paintHeader gets this by reference and may change it, and the cells below are placed
        // from the result. Hit testing starts from contentRect() and fHeaderHeight instead, so an
        // override that shifts the rectangle parts the drawn cells from the clickable ones.
        QRectF rect = contentRect();
        const int count = thumbCount();
        if (count == 0) {
            paintHeader(p, rect, true);
            paintNoImg(p, rect);
        } else {
            paintHeader(p, rect, false);
            const QRectF dirty = QRectF(e->rect());
            for (int i = 0; i < count; ++i) {
                const QRectF cell(rect.left() + (i % fImgPerRow) * fThumbSize.width(),
                                  rect.top() + fHeaderHeight + (i / fImgPerRow) * fThumbSize.height(),
                                  fThumbSize.width(), fThumbSize.height());
                // Cell tops never decrease with the index, so nothing further down can be dirty.
                if (cell.top() > dirty.bottom())
                    break;
                if (cell.intersects(dirty))
                    paintThumb(p, cell, i);
            }
        }
        if (moved)
            fPtPaintTop = top;
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TQzguiListViewBase.Painting"), ex);
    }
    // Stands outside the first try so that a start is paired with an end even when painting
    // throws.
    if (started) {
        try {
            main->BitmapCacheCtrlEndUse(this, moved);
        } catch (const std::exception& ex) {
            LogError(QStringLiteral("TQzguiListViewBase.Painting"), ex);
        }
    }
}

void TQzguiListViewBase::mousePressEvent(QMouseEvent* e)
{
    fCheckDrag = true;
    fCheckClick = true;
    fDragInitialPos = fDragFinalPos = e->position();
    fPtClickTop = absTop();
    QWidget::mousePressEvent(e);
    // The grid takes the press: a popup's background under it must not
    // count it as a click outside the popup.
    e->accept();
}

void TQzguiListViewBase::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (absTop() != fPtClickTop) {
        // The grid scrolled under the finger: neither a click nor a drag.
        fCheckClick = false;
        fCheckDrag = false;
        return;
    }
    fDragFinalPos = e->position();
    const QPointF d = fDragFinalPos - fDragInitialPos;
    if (std::abs(d.x()) > kGridDragDistance || std::abs(d.y()) > kGridDragDistance)
        fCheckClick = false;
    if (fCheckDrag && fCanDragHorizontal && std::abs(d.x()) > kGridDragDistance && std::abs(d.x()) > std::abs(d.y())) {
        fCheckClick = false;
        const TQzguiThumbInfo info = getThumbInfoByMousePos(float(fDragInitialPos.x()), float(fDragInitialPos.y()));
        // Cleared before the callback, so a press on no thumb makes no further try. When
        // onThumbDragStart returns false it is set again, and the next move that is far enough
        // asks once more.
        fCheckDrag = false;
        if (info.indice >= 0 && !onThumbDragStart(info))
            fCheckDrag = true;
    }
}

void TQzguiListViewBase::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    e->accept();
    // The position is compared again because the grid can scroll without a move event reaching it.
    if (!fCheckClick || absTop() != fPtClickTop)
        return;
    const TQzguiThumbInfo info = getThumbInfoByMousePos(float(e->position().x()), float(e->position().y()));
    if (info.indice >= 0 && !onThumbClick(info))
        invalidate(info.indice);
}
