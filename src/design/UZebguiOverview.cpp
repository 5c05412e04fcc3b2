/*
 * Shows the pages of an album, calendar or card as a flat list of thumbnails that can be clicked
 * to open a page and dragged to reorder pages. The product data fills the elements by path. Sizes
 * then follow from each page's proportions plus style margins, and painting takes bitmaps from the
 * main frame's cache. A press is remembered and becomes a click, a direct drag or a long-tap drag,
 * and a drop is turned into a page exchange or move followed by a queued refill of the list. The
 * pure decisions (drop zones, indexes, thresholds) sit in TOverviewRules without widget state,
 * while the three product lists supply their elements, data, titles and design step.
 */
#include "UZebguiOverview.h"

#include "UAlbumProduct.h"
#include "UAppExceptions.h"
#include "UConfig.h"
#include "UCtrlCommonBase.h"
#include "UCtrlScreenBase.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UListTheme.h"
#include "UPageRendering.h"
#include "UProductBase.h"
#include "UQzguiTouchScroll.h"
#include "UTools.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Floor for both sides of an element, so one without a page, whose thumbnail size is zero, still
// takes up a visible place.
constexpr float kMinItemSide = 30;
// Height of the title strip; contentMargins adds it to the bottom margin when descriptions show.
constexpr float kDescHeight = 30;

// Gives the size with the proportions refW:refH for the room in max. A zero or negative side on
// either input yields 0x0, so the ratio is never computed from an empty page or an empty room.
QSizeF fitted(const QSizeF& max, float refW, float refH)
{
    float w = float(max.width());
    float h = float(max.height());
    if (refW <= 0 || refH <= 0 || w <= 0 || h <= 0)
        return QSizeF(0, 0);
    // Changes w and h in place.
    TImageTools::AspectRatioSizeCoerceF(w, h, refW, refH);
    return QSizeF(w, h);
}

// A null page counts as an empty one and gives 0x0; calcItemSize then raises the element to its
// minimum side.
QSizeF pageFitted(TCustomizedPageBase* page, const QSizeF& max)
{
    if (!page)
        return QSizeF(0, 0);
    return fitted(max, float(page->PageWidth()), float(page->PageHeight()));
}

} // namespace

// ---------------------------------------------------------------------------
// Rules

TOverviewDropTarget TOverviewRules::singleTarget(const QRectF& r, const QMarginsF& m, const QPointF& pt, float spacing)
{
    TOverviewDropTarget t;
    const double sixth = r.width() / 6;
    const double innerLeft = r.left() + sixth;
    const double innerRight = r.right() - sixth;
    const double top = r.top() + m.top();
    const double bottom = r.bottom() - m.bottom();
    if (pt.x() >= innerLeft && pt.x() <= innerRight) {
        t.op = godo_Replace;
        // A replace marks the thumbnail without its margins; the insert markers are bars one
        // spacing wide just outside the element, where the page would go.
        t.marker = r.marginsRemoved(m);
    } else if (pt.x() < innerLeft) {
        t.op = godo_moveBefore;
        t.marker = QRectF(QPointF(r.left() - spacing, top), QPointF(r.left(), bottom));
    } else {
        t.op = godo_moveAfter;
        t.marker = QRectF(QPointF(r.right(), top), QPointF(r.right() + spacing, bottom));
    }
    return t;
}

// Does the same for two pages side by side, with side 0 for the left page and 1 for the right.
// With left 0 and width 240 the limits are 20, 100, 140 and 220: x = 10 inserts before the left
// page, 60 replaces it, 120 inserts after it, 180 replaces the right page and 230 inserts after
// that.
TOverviewDropTarget TOverviewRules::spreadTarget(const QRectF& r, const QMarginsF& m, const QPointF& pt, float spacing)
{
    TOverviewDropTarget t;
    const double w = r.width();
    const double mid = r.left() + w / 2;
    const double twelfth = w / 12;
    const double aLeft = r.left() + twelfth;
    const double aRight = mid - twelfth;
    const double bLeft = mid + twelfth;
    const double bRight = r.right() - twelfth;
    const double top = r.top() + m.top();
    const double bottom = r.bottom() - m.bottom();
    const QRectF cl(QPointF(r.left(), top), QPointF(mid, bottom));
    const QRectF cr(QPointF(mid, top), QPointF(r.right(), bottom));
    const double x = pt.x();
    if (x >= aLeft && x <= aRight) {
        t.op = godo_Replace;
        t.side = 0;
        // Top and bottom margins are already taken off cl and cr, so only the left and right ones
        // remain to be removed here.
        t.marker = cl.adjusted(m.left(), 0, -m.right(), 0);
    } else if (x < aLeft) {
        t.op = godo_moveBefore;
        t.side = 0;
        t.marker = QRectF(QPointF(r.left() - spacing, top), QPointF(r.left(), bottom));
    } else if (x >= bLeft && x < bRight) {
        t.op = godo_Replace;
        t.side = 1;
        t.marker = cr.adjusted(m.left(), 0, -m.right(), 0);
    } else if (x >= bRight) {
        t.op = godo_moveAfter;
        t.side = 1;
        t.marker = QRectF(QPointF(r.right(), top), QPointF(r.right() + spacing, bottom));
    } else {
        // Around the spine: after the left page.
        t.op = godo_moveAfter;
        t.side = 0;
        // The bar is centred on the spine, half a spacing to each side, as there is no gap between
        // the two halves to fill.
        t.marker = QRectF(QPointF(mid - spacing / 2, top), QPointF(mid + spacing / 2, bottom));
    }
    return t;
}

// Tells whether the drop may be offered. A moveable target takes any operation; a fixed one is
// never replaced, but a page may be put next to it when the neighbour on that side is moveable.
bool TOverviewRules::isPageDroppable(const std::vector<TCustomizedPageBase*>& pages, TCustomizedPageBase* source,
                                     TCustomizedPageBase* target, TZebguiOverviewDragOp op)
{
    if (!source || !target || source == target || !source->IsMoveable())
        return false;
    if (target->IsMoveable())
        return true;
    // Looks up both positions for the neighbour checks. A page missing from the list is an error
    // here, not a plain refusal, and the message carries the name of the check that asked.
    auto indexes = [&](const char* who, int& s, int& t) {
        s = int(std::find(pages.begin(), pages.end(), source) - pages.begin());
        t = int(std::find(pages.begin(), pages.end(), target) - pages.begin());
        if (s >= int(pages.size()) || t >= int(pages.size()) || s == t)
            throw Exception(QStringLiteral("TZebguiOverviewBaseList.%1: invalid pages").arg(QLatin1String(who)));
    };
    int s = 0;
    int t = 0;
    switch (op) {
    case godo_Replace:
        return false;
    case godo_moveBefore: {
        indexes("isPageDroppableBeforePageNotMoveable", s, t);
        const int before = t - 1;
        // Before a fixed page is the same place as after its predecessor, so the predecessor
        // decides. With pages 0 and 4 fixed, page 1 may go before 4 because 3 is moveable; page 3
        // may not, as it already stands there.
        return before >= 0 && before != s && pages[size_t(before)]->IsMoveable();
    }
    case godo_moveAfter: {
        indexes("isPageDroppableAfterPageNotMoveable", s, t);
        const int after = t + 1;
        // The mirror case: the successor must exist, be moveable and not be the source itself,
        // which would leave the order unchanged.
        return after < int(pages.size()) && after != s && pages[size_t(after)]->IsMoveable();
    }
    }
    throw Exception(QStringLiteral("TZebguiOverviewBaseList.isPageDroppable: invalid drop operation"));
}

// Turns source index s, target index t and the operation into arguments for ReplacePage or
// MovePage. Negative or equal indexes throw; onDragDrop passes -1 for a page it did not find.
TOverviewRules::TMove TOverviewRules::dropMove(int s, int t, TZebguiOverviewDragOp op)
{
    if (s < 0 || t < 0 || s == t)
        throw Exception(QStringLiteral("TZebguiOverviewBaseList.onDragDrop: invalid pages"));
    TMove m;
    m.from = s;
    switch (op) {
    case godo_Replace:
        m.exchange = true;
        m.to = t;
        return m;
    case godo_moveAfter:
        // The move takes the page out first: forward, the target's index
        // already is the place after it.
        m.to = t < s ? t + 1 : t;
        return m;
    case godo_moveBefore:
        // Going forward, the removal shifts the target down by one: from 1 before 3 gives to = 2
        // and 0 2 1 3 4. Going backward, the target's index stays valid: from 3 before 1 gives to
        // = 1.
        m.to = t < s ? t : t - 1;
        return m;
    }
    throw Exception(QStringLiteral("TZebguiOverviewBaseList.onDragDrop: invalid drop operation"));
}

// Whether a vertical move may start a drag at once. Inside a scroll box it may not when the box
// scrolls vertically itself, nor in touch mode, even when the box scrolls the other way.
bool TOverviewRules::dragVertOk(bool enabled, bool hasScrollBox, bool scrollTracksVert, bool touchUseMode)
{
    if (!enabled)
        return false;
    if (!hasScrollBox)
        return true;
    return !scrollTracksVert && !touchUseMode;
}

// The horizontal counterpart; the touch mode plays no part here.
bool TOverviewRules::dragHorzOk(bool enabled, bool hasScrollBox, bool scrollTracksHorz)
{
    if (!enabled)
        return false;
    if (!hasScrollBox)
        return true;
    return !scrollTracksHorz;
}

// The long tap is needed as soon as one direction cannot start a drag by itself, even if the other
// still can.
bool TOverviewRules::dragLongTap(bool enabled, bool vertOk, bool horzOk)
{
    return enabled && (!vertOk || !horzOk);
}

// Judges the distance from the press point. The drag test comes first, so a move long enough to
// drag in an allowed direction is not reported as a mere lost click; in a barred direction it only
// cancels the click.
TOverviewRules::TMoveAnswer TOverviewRules::pressMove(const QPointF& delta, bool vertOk, bool horzOk)
{
    const double dx = std::abs(delta.x());
    const double dy = std::abs(delta.y());
    if ((vertOk && dy > kDragThreshold) || (horzOk && dx > kDragThreshold))
        return ma_startDrag;
    if (dx > kClickSlop || dy > kClickSlop)
        return ma_cancelClick;
    return ma_none;
}

// Gives the scroll step for a pointer near the top or bottom edge of the box. The edge band is a
// tenth of the height but at most 50: a box 300 high has bands of 30, one 600 high has bands of
// 50. The step is subtracted from the scroll bar's value, so 30 scrolls up and -30 scrolls down;
// outside the box or between the bands it is 0.
float TOverviewRules::autoScrollStep(float boxHeight, float y)
{
    const float band = std::min(boxHeight / 10, 50.0f);
    if (y >= 0 && y < band)
        return 30;
    if (y <= boxHeight && y > boxHeight - band)
        return -30;
    return 0;
}

// ---------------------------------------------------------------------------
// Elements

void TZebguiOverviewBaseItem::setCustomizedPage(TCustomizedPageBase* page)
{
    // Setting the same page again keeps the last bitmap and avoids a new size calculation.
    if (page == fCustomizedPage)
        return;
    fCustomizedPage = page;
    // The kept bitmap shows the former page and must not stand in for the new one while that is
    // being built.
    fBmpCacheLastGood.reset();
    RecalcSize();
    Invalidate();
}

// Builds the key under which contentMargins stores its margins, such as
// productoverviewalbumfront.ow.desc. The suffix keeps the margins with and without the title strip
// apart.
QString TZebguiOverviewBaseItem::getCtrlStyleIdMem(bool showDesc)
{
    QString id = getCtrlStyleIdFmx() + QStringLiteral(".ow");
    if (showDesc)
        id += QStringLiteral(".desc");
    return id;
}

// One page fills the whole element, so the point does not matter; the album element overrides this
// to choose a half.
TCustomizedPageBase* TZebguiOverviewBaseItem::pageAt(const QPointF&, const QRectF&)
{
    return fCustomizedPage;
}

// Left-hand twin of setCustomizedPage with its own kept bitmap, so changing one side of a spread
// does not discard the picture of the other.
void TZebguiOverviewAlbumItem::setCustomizedPageLeft(TCustomizedPageBase* page)
{
    if (page == fCustomizedPageLeft)
        return;
    fCustomizedPageLeft = page;
    fBmpCacheLastGoodLeft.reset();
    RecalcSize();
    Invalidate();
}

TCustomizedPageBase* TZebguiOverviewAlbumItem::draggedPage()
{
    // fDraggedPage is set only for a moment by dragStart to name the half under the finger;
    // otherwise the right page goes first.
    if (fDraggedPage)
        return fDraggedPage;
    return fCustomizedPage ? fCustomizedPage : fCustomizedPageLeft;
}

QString TZebguiOverviewAlbumItem::getCtrlStyleIdFmx()
{
    if (getCtrlStyleDoublePage())
        return QStringLiteral("productoverviewalbumopen");
    // A lone left page is styled as the back; a lone right page, or an element without pages so
    // far, falls through to the front style.
    if (fCustomizedPageLeft)
        return QStringLiteral("productoverviewalbumback");
    return QStringLiteral("productoverviewalbumfront");
}

QSizeF TZebguiOverviewAlbumItem::GetOverviewSize(const QSizeF& max)
{
    // Both pages are used without a null check, so getCtrlStyleDoublePage may only be true when
    // both are set. The height comes from the right page alone.
    if (getCtrlStyleDoublePage())
        return fitted(max, float(fCustomizedPage->PageWidth() + fCustomizedPageLeft->PageWidth()),
                      float(fCustomizedPage->PageHeight()));
    TCustomizedPageBase* page = fCustomizedPage ? fCustomizedPage : fCustomizedPageLeft;
    // A lone page gets half the width, so it comes out at the scale of a page in a spread: of 400
    // offered, a spread may fill 400 and a single cover 200.
    return pageFitted(page, QSizeF(max.width() / 2, max.height()));
}

TCustomizedPageBase* TZebguiOverviewAlbumItem::pageAt(const QPointF& pt, const QRectF& rect)
{
    // Point and rectangle are both in content coordinates; the exact centre counts as the right
    // page.
    if (getCtrlStyleDoublePage())
        return pt.x() < rect.center().x() ? fCustomizedPageLeft : fCustomizedPage;
    return fCustomizedPage ? fCustomizedPage : fCustomizedPageLeft;
}

QString TZebguiOverviewCalendarItem::getCtrlStyleIdFmx()
{
    return monthly ? QStringLiteral("productsizecalendarmonthly") : QStringLiteral("productsizecalendarannual");
}

QSizeF TZebguiOverviewCalendarItem::GetOverviewSize(const QSizeF& max)
{
    return pageFitted(fCustomizedPage, max);
}

QSizeF TZebguiOverviewCardItem::GetOverviewSize(const QSizeF& max)
{
    return pageFitted(fCustomizedPage, max);
}

// ---------------------------------------------------------------------------
// Base list

TZebguiOverviewBaseList::TZebguiOverviewBaseList(QWidget* owner, IMainFrame* main, bool horizontal)
    : TQzguiVarSizeListViewExtBase(main, owner, horizontal)
{
    setObjectName(QStringLiteral("OverviewList"));
    SetAlignHorzLineNotFull(vat_Center);
    SetAlignHorz(vat_Center);
    // The horizontal gap also sets the width of the insert marker, through spacesCalc in
    // dragTargetCalc.
    SetSpacesDefault(QSizeF(2 * kVarDefaultSpacing, kVarDefaultSpacing));
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Pages are dropped on the list through the window's drag.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Elements come from the product list's newItem. Folders are refused, so every element hangs
    // directly under the root.
    setElementFactories(
        [this](TQzguiVarSizeFolderBase* parent, const QString& id) -> IQzguiVarSizeItemBase {
            return newItem(parent, id);
        },
        [](TQzguiVarSizeFolderBase*, const QString&) -> IQzguiVarSizeItemBase {
            throw Exception(QStringLiteral("Folder not supported"));
        });
    fLongTapTimer.setSingleShot(true);
    QObject::connect(&fLongTapTimer, &QTimer::timeout, this, [this] {
        // An exception must not leave a slot and run through Qt's event loop, so it ends in the
        // log.
        try {
            dragStart();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TZebguiOverviewBaseItemCtrl.LongTap"), e);
        }
    });
    // Repeats while the pointer rests in an edge band, since no move events need arrive there;
    // each tick uses the step dragOver stored last.
    fDragAutoScrollTimer.setInterval(TOverviewRules::kAutoScrollMs);
    QObject::connect(&fDragAutoScrollTimer, &QTimer::timeout, this, [this] {
        if (QScrollBar* bar = verticalScrollBar())
            bar->setValue(bar->value() - int(fDragAutoScrollStep));
    });
}

TZebguiOverviewBaseList::~TZebguiOverviewBaseList()
{
    // The derived destructors make this call too: once they have run, a virtual call no longer
    // reaches their overrides.
    detachForDestruction();
    // A queued refill must not outlive the list it would fill.
    if (fUpdateTask) {
        fUpdateTask->CancelAsk(ttwm_wait);
        fUpdateTask.reset();
    }
    fLongTapTimer.stop();
    dragAutoScrollStop();
    // A hidden marker has no parent, so Qt would not delete it with the viewport.
    delete fDragTargetPanel.data();
    if (fMain) {
        try {
            // pagePaint handed this list to the cache as the one to tell about finished bitmaps,
            // so the cache has to learn that it is going. A throw out of a destructor would end
            // the program, hence the catch.
            fMain->BitmapCacheCtrlDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TZebguiOverviewBaseItemCtrl.FreeStyle"), e);
        }
    }
}

void TZebguiOverviewBaseList::setShowDesc(bool v)
{
    if (v == fShowDesc)
        return;
    fShowDesc = v;
    // The title strip is part of the margins, so each element's height changes with it.
    askRecalcAll();
}

// Feeds the rule with this list's scroll direction and the main frame's use mode. In touch mode no
// vertical move starts a drag, so a horizontal list, whose horizontal moves belong to scrolling,
// can then be dragged from only by a long tap.
bool TZebguiOverviewBaseList::dragVertOk()
{
    const bool touch = fMain && (fMain->QzUseMode() == TQzUseMode::TouchScreen
                                 || fMain->QzUseMode() == TQzUseMode::FullTouchScreen);
    // The list scrolls itself under any pointer's drag: a vertical list
    // owns vertical moves, a horizontal one horizontal moves.
    return TOverviewRules::dragVertOk(fDragEnabled, true, !parentScrollBoxHorz(), touch);
}

bool TZebguiOverviewBaseList::dragHorzOk()
{
    return TOverviewRules::dragHorzOk(fDragEnabled, true, parentScrollBoxHorz());
}

bool TZebguiOverviewBaseList::dragLongTap()
{
    return TOverviewRules::dragLongTap(fDragEnabled, dragVertOk(), dragHorzOk());
}

// --- filling

void TZebguiOverviewBaseList::RootDetach()
{
    // The pressed or dragged element belongs to the old tree.
    fPressItem.reset();
    fCheckClick = false;
    fCheckDrag = false;
    longTapStop();
    TQzguiVarSizeListViewBase::RootDetach();
}

// Creates the element on first use of the path and gives it its page. The side flag has no meaning
// for one-page elements; the album list overrides this.
void TZebguiOverviewBaseList::itemSetPage(const QString& path, TCustomizedPageBase* page, bool)
{
    auto item = std::dynamic_pointer_cast<TZebguiOverviewBaseItem>(RootFolder()->itemByPath(path, vf_createIfNot));
    if (!item)
        throw Exception(QStringLiteral("Invalid class typecast"));
    item->setCustomizedPage(page);
}

void TZebguiOverviewBaseList::itemInitializationEnd(const QString& path)
{
    // The path must exist by now. An element already initialized is left alone, so the call may be
    // repeated.
    IQzguiVarSizeItem item = RootFolder()->itemByPath(path, vf_required);
    if (!item->IsInitialized())
        item->InitializationEnd();
}

// A fresh copy of the current product's pages in product order. Positions in it are the indexes
// used by the drop rules and by MovePage and ReplacePage. It is empty when there is no data,
// product or list.
std::vector<TCustomizedPageBase*> TZebguiOverviewBaseList::productPages()
{
    std::vector<TCustomizedPageBase*> v;
    auto data = workflowDataProductGet();
    TProduct* prod = data ? data->CurrentProduct() : nullptr;
    IArcList<TCustomizedPageBase*> pages = prod ? prod->GetPagesList() : nullptr;
    for (int i = 0; pages && i < pages->GetCount(); ++i)
        v.push_back(pages->GetItem(i));
    return v;
}

// --- layout

float TZebguiOverviewBaseList::GetThumbnailsFactor()
{
    if (!fMain)
        return 100;
    try {
        const float f = fMain->GetThumbnailsOvwFactor();
        return f > 0 ? f : 100;
    } catch (const std::exception&) {
        return 100;
    }
}

// Looks the margins up by style id and stores the default on first use. isNull means all four are
// zero, so a style with zero margins counts as not set.
QMarginsF TZebguiOverviewBaseList::contentMargins(TZebguiOverviewBaseItem& item)
{
    const QString id = item.getCtrlStyleIdMem(fShowDesc);
    QMarginsF m = getStyleInfo(id);
    if (m.isNull()) {
        // The painter's own frame around the thumbnail, with the title
        // underneath when descriptions show.
        m = QMarginsF(8, 8, 8, fShowDesc ? 8 + kDescHeight : 8);
        setStyleInfo(id, m);
    }
    return m;
}

// Takes the margins off the largest allowed size, fits the page into what is left and adds them
// back. At 200x200 without descriptions the page gets 184x184. An element without a page comes to
// 16x16 and is raised to 30x30.
QSizeF TZebguiOverviewBaseList::calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& element)
{
    auto* item = dynamic_cast<TZebguiOverviewBaseItem*>(&element);
    if (!item)
        return QSizeF(kMinItemSide, kMinItemSide);
    const QMarginsF m = contentMargins(*item);
    const QSizeF max = pass.ItemSizeMax();
    // In a very small view the margins may exceed the room; the clamp keeps the inner size from
    // going negative.
    const QSizeF inner(std::max(0.0, max.width() - m.left() - m.right()),
                       std::max(0.0, max.height() - m.top() - m.bottom()));
    const QSizeF s = item->GetOverviewSize(inner);
    return QSizeF(std::max<double>(kMinItemSide, s.width() + m.left() + m.right()),
                  std::max<double>(kMinItemSide, s.height() + m.top() + m.bottom()));
}

QSizeF TZebguiOverviewBaseList::calcFolderStartSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeFolderBase& folder,
                                                    bool)
{
    // Only the root has no parent. A nested folder is an error here, matching the folder factory
    // that refuses to make one.
    if (folder.GetParent() != nullptr)
        throw Exception(QStringLiteral("Folder not supported"));
    return QSizeF(-1, 0);
}

QSizeF TZebguiOverviewBaseList::calcFolderEndSize(TQzguiVarResizeCalcCtx&, TQzguiVarSizeFolderBase& folder)
{
    if (folder.GetParent() != nullptr)
        throw Exception(QStringLiteral("Folder not supported"));
    return QSizeF(-1, 0);
}

// --- painting

TThreadTaskQueueBase* TZebguiOverviewBaseList::bitmapQueue()
{
    if (!fMain)
        return nullptr;
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fMain);
    return src ? src->bitmapTaskQueue() : nullptr;
}

// The repaint leads back to pagePaint, which then finds the finished bitmap in the cache.
void TZebguiOverviewBaseList::OnOrderBitmapLoaded(const IOrderBitmapRef& bmp)
{
    // A page that failed to render is not asked again at once: a repaint
    // would queue the same failing build over and over.
    if (bmp && bmp->IsBitmapLoaded())
        viewport()->update();
}

bool TZebguiOverviewBaseList::pagePaint(TCustomizedPageBase* page, IOrderBitmapRef& lastGood, QPainter& p,
                                        const QRectF& r)
{
    if (!page || !fMain || r.width() < 1 || r.height() < 1)
        return false;
    IOrderBitmapRef bmp = fMain->BitmapCache(page, int(std::lround(r.width())), int(std::lround(r.height())),
                                             TOrderBitmapMode::obm_sizeMax);
    // The cache builds the page on the photo source's bitmap queue and tells
    // the list when it is there: a thumbnail is never composed here.
    const bool loaded = bmp && bmp->IsBitmapLoaded(bitmapQueue(), this, false);
    // After a size change the new bitmap may still be in the making; the last good one is shown
    // meanwhile, so the thumbnail does not fall back to an outline.
    IOrderBitmapRef shown = loaded ? bmp : lastGood;
    if (loaded)
        lastGood = bmp;
    TZebbitmap pic;
    if (shown) {
        try {
            pic = shown->Bitmap();
        } catch (const std::exception&) {
            // The cache keeps a bounded memory: the pixels last shown may
            // have been dropped since. The page is built again and told.
            if (shown->IsBitmapLoaded())
                throw;
            lastGood = nullptr;
            shown = nullptr;
        }
    }
    if (!shown) {
        // Until the page's bitmap arrives: its outline.
        p.setPen(QPen(TListTheme::Current().imageOutline, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the one-pixel pen on whole pixels and inside r.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        return false;
    }
    if (pic.isNull())
        return false;
    // Pixels are divided by the device ratio to get the drawing size: 400x300 pixels at ratio 2
    // cover 200x150, and in a rectangle of 220x160 they start 10 to the right and 5 down.
    const qreal dpr = pic.devicePixelRatio() > 0 ? pic.devicePixelRatio() : 1;
    const QSizeF ps(pic.width() / dpr, pic.height() / dpr);
    // The bitmap at its pixel size, centred where it was fitted.
    const QPointF at(r.left() + (r.width() - ps.width()) / 2, r.top() + (r.height() - ps.height()) / 2);
    p.setOpacity(1);
    p.drawImage(QRectF(at, ps), pic);
    return loaded;
}

bool TZebguiOverviewBaseList::pageThumbnailPaint(TZebguiOverviewBaseItem& item, QPainter& p, const QRectF& r)
{
    return pagePaint(item.customizedPage(), item.fBmpCacheLastGood, p, r);
}

void TZebguiOverviewBaseList::paintContent(QPainter& p, const QRectF& content, const QRectF& visible)
{
    // Starts as true and is cleared by paintItem for each thumbnail not fully drawn. The result is
    // published only after the whole pass, and an empty list never counts as drawn.
    fThumbnailsDrawnPass = true;
    TQzguiVarSizeListViewExtBase::paintContent(p, content, visible);
    fThumbnailsDrawn = fThumbnailsDrawnPass && !noItem();
}

void TZebguiOverviewBaseList::paintItem(QPainter& p, TQzguiVarSizeItemBase& element, const QRectF&)
{
    auto* item = dynamic_cast<TZebguiOverviewBaseItem*>(&element);
    if (!item)
        return;
    const TListTheme& theme = TListTheme::Current();
    const QRectF r = item->FinalViewRect(vrt_Item);
    // calcItemSize used the same margins, so what remains inside them is the size the page was
    // fitted to.
    const QMarginsF m = contentMargins(*item);
    p.save();
    try {
        // setItemInDrag sets and clears this flag and asks for a repaint each time.
        if (item->fIsItemInDrag)
            p.setOpacity(0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.folderHeader);
        p.drawRoundedRect(r, 6, 6);
        const QRectF draw = r.marginsRemoved(m);
        if (!pageThumbnailPaint(*item, p, draw))
            fThumbnailsDrawnPass = false;
        if (fShowDesc) {
            // The page's name fits under its thumbnail: a smaller font for a
            // long name ("September 2026" under a small page), elided last.
            const QString title = itemTitle(*item);
            const qreal room = r.width() - 4;
            QFont font = p.font();
            int px = theme.titlePixelSize + 3;
            font.setPixelSize(px);
            // Shrinks one pixel at a time until the title fits or 9 is reached; from 16 that takes
            // at most 7 steps. A title still too wide at 9 is elided below.
            while (px > 9 && QFontMetricsF(font).horizontalAdvance(title) > room)
                font.setPixelSize(--px);
            p.setFont(font);
            p.setPen(theme.folderText);
            // The title is centred in the strip between the thumbnail's lower edge and the
            // element's, which is the bottom margin from contentMargins.
            p.drawText(QRectF(r.left(), draw.bottom(), r.width(), r.bottom() - draw.bottom()),
                       Qt::AlignCenter | Qt::TextSingleLine,
                       QFontMetricsF(font).elidedText(title, Qt::ElideRight, room));
        }
    } catch (const std::exception& e) {
        // Caught inside the save and restore pair, so one failing element neither leaves the
        // painter changed nor stops the others.
        LogError(QStringLiteral("TZebguiOverviewBaseItemCtrl.onFmxImgPainting"), e);
    }
    p.restore();
}

// --- hit test and click

std::shared_ptr<TZebguiOverviewBaseItem> TZebguiOverviewBaseList::itemAt(const QPointF& viewportPoint, QRectF* rect)
{
    const TQzguiVarThumbInfo info = getThumbInfoByMousePos(viewportPoint);
    auto item = std::dynamic_pointer_cast<TZebguiOverviewBaseItem>(info.item);
    if (item && rect)
        *rect = item->FinalViewRect(vrt_Item);
    return item;
}

void TZebguiOverviewBaseList::pageClicked(TCustomizedPageBase* page)
{
    if (!page || !fMain)
        return;
    // The number is stored before the notification or the step change, so that whoever opens the
    // page finds it already set.
    askedPageNumSet(page->PageNum());
    if (fItemNotif)
        fItemNotif->pageAsked();
    else
        fMain->goWorkflowStep(designStep(), true, true);
}

// --- press, long tap, drag

void TZebguiOverviewBaseList::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        TQzguiVarSizeListViewExtBase::mousePressEvent(e);
        return;
    }
    TQzguiTouchScroll::StopTouchScrollRunning(this);
    fDragInitialPos = e->position();
    // Any later difference from this offset means the gesture was a scroll.
    fScrollAtPress = scrollOffset();
    fPressItem = itemAt(fDragInitialPos, &fPressRect);
    fCheckDrag = fPressItem != nullptr;
    fCheckClick = fPressItem != nullptr;
    fDragLongTapPending = false;
    // The timer runs beside the direct drag: whichever comes first calls dragStart.
    if (fPressItem && fDragEnabled && (!dragVertOk() || !dragHorzOk()))
        longTapStart(TOverviewRules::kLongTapMs, false);
    e->accept();
}

void TZebguiOverviewBaseList::mouseMoveEvent(QMouseEvent* e)
{
    if (!fPressItem)
        return;
    if (scrollOffset() != fScrollAtPress) {
        // The list scrolled under the finger: neither click nor drag.
        longTapStop();
        fCheckClick = false;
        fCheckDrag = false;
        return;
    }
    if (!fDragEnabled || !fCheckDrag)
        return;
    switch (TOverviewRules::pressMove(e->position() - fDragInitialPos, dragVertOk(), dragHorzOk())) {
    case TOverviewRules::ma_startDrag:
        dragStart();
        break;
    case TOverviewRules::ma_cancelClick:
        // Only the click and the long tap are given up. fCheckDrag stays set, so a longer move in
        // an allowed direction can still start a drag.
        longTapStop();
        fCheckClick = false;
        break;
    case TOverviewRules::ma_none:
        break;
    }
    e->accept();
}

void TZebguiOverviewBaseList::mouseReleaseEvent(QMouseEvent* e)
{
    longTapStop();
    // Taken out of the member first: pageClicked may switch screens or refill the list, and the
    // local pointer keeps the element alive meanwhile.
    auto item = std::move(fPressItem);
    const bool click = fCheckClick && item && scrollOffset() == fScrollAtPress;
    fCheckClick = false;
    fCheckDrag = false;
    if (!click)
        return;
    // The press position decides the page, not the release position, so slight finger travel
    // cannot pick the other half of a spread.
    const QPointF local = viewportToContent(fDragInitialPos);
    try {
        pageClicked(item->pageAt(local, fPressRect));
    } catch (const std::exception& ex) {
        if (fMain)
            fMain->ShowEx(ex, nullptr);
    }
    e->accept();
}

void TZebguiOverviewBaseList::longTapStart(int ms, bool retry)
{
    // retry marks a timer that waits for a bitmap rather than for the first long tap. Starting a
    // running timer begins its interval anew.
    fDragLongTapPending = retry;
    fLongTapTimer.start(ms);
}

void TZebguiOverviewBaseList::longTapStop()
{
    fLongTapTimer.stop();
    fDragLongTapPending = false;
}

// Reached from a long enough move or from the long-tap timer. It picks the page, makes sure its
// picture is ready, and then runs the window's drag until it ends. Nothing happens when a drag is
// already on or the press is gone.
void TZebguiOverviewBaseList::dragStart()
{
    fLongTapTimer.stop();
    // From here the gesture can no longer end as a click, even if the drag has to wait for its
    // picture.
    fCheckClick = false;
    fCheckDrag = false;
    if (fItemInDrag || !fPressItem || !fMain)
        return;
    auto item = fPressItem;
    auto* album = dynamic_cast<TZebguiOverviewAlbumItem*>(item.get());
    TCustomizedPageBase* page = nullptr;
    if (album) {
        // The half under the finger: a drag carries one page, never a spread.
        album->fDraggedPage = album->pageAt(viewportToContent(fDragInitialPos), fPressRect);
        page = album->draggedPage();
        album->fDraggedPage = nullptr;
    } else
        page = item->draggedPage();
    if (!page)
        return;
    // The size the thumbnail is painted at: the bitmap the list shows.
    const QRectF draw = fPressRect.marginsRemoved(contentMargins(*item));
    // Each half of a spread is painted at half the width, so 400x200 asks for 200x200. The same
    // size as in pagePaint finds the bitmap already in the cache.
    const QSizeF size = album && album->getCtrlStyleDoublePage() ? QSizeF(draw.width() / 2, draw.height())
                                                                 : draw.size();
    IOrderBitmapRef bmp = fMain->BitmapCache(page, std::max(1, int(std::lround(size.width()))),
                                             std::max(1, int(std::lround(size.height()))),
                                             TOrderBitmapMode::obm_sizeMax);
    TThreadTaskQueueBase* queue = bitmapQueue();
    // No listener is passed, unlike in pagePaint: the retry timer asks again instead.
    if (!bmp || !bmp->IsBitmapLoaded(queue, nullptr, queue == nullptr)) {
        // The page's picture is not there yet: try again shortly, as long
        // as the finger stays.
        fCheckDrag = true;
        longTapStart(TOverviewRules::kLongTapRetryMs, true);
        return;
    }
    fDragLongTapPending = false;
    fDraggedPage = page;
    setItemInDrag(item.get());
    // The window's drag carries the page and its picture under the finger;
    // it returns once the page was dropped (on this list or anywhere else)
    // or the drag given up.
    const QImage picture = bmp->Bitmap();
    // The drop may close the screen and destroy this list while BeginDrag runs. After it returns
    // no member may be touched unless self is still set.
    QPointer<TZebguiOverviewBaseList> self(this);
    try {
        fMain->BeginDrag(this, std::make_unique<TOverviewPageMimeData>(this, page), picture, Qt::MoveAction,
                         Qt::MoveAction);
    } catch (...) {
        // A failed drag needs the same clean-up as a finished one, or the list would stay locked
        // as in drag.
        if (self)
            dragEnded();
        throw;
    }
    if (self)
        dragEnded();
}

// Undoes all drag state, whether the page was dropped, refused or the drag given up. Ending with
// setItemInDrag(nullptr) also unlocks touch scrolling.
void TZebguiOverviewBaseList::dragEnded()
{
    dragAutoScrollStop();
    dragTargetHide();
    fDraggedPage = nullptr;
    fPressItem.reset();
    setItemInDrag(nullptr);
}

void TZebguiOverviewBaseList::dragEnterEvent(QDragEnterEvent* e)
{
    // PageOf gives null for anything but an overview page. Qt sends the later move and drop events
    // only if the enter event is accepted.
    if (!TOverviewPageMimeData::PageOf(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void TZebguiOverviewBaseList::dragMoveEvent(QDragMoveEvent* e)
{
    TCustomizedPageBase* page = TOverviewPageMimeData::PageOf(e->mimeData());
    if (!page) {
        dragAutoScrollStop();
        dragTargetHide();
        e->ignore();
        return;
    }
    dragOver(page, e->position());
    // dragOver leaves fDragTargetPage set only for a permitted drop, so it serves as the answer
    // here.
    if (fDragTargetPage) {
        setFocus();
        e->acceptProposedAction();
    } else
        e->ignore();
}

void TZebguiOverviewBaseList::dragLeaveEvent(QDragLeaveEvent* e)
{
    dragAutoScrollStop();
    dragTargetHide();
    e->accept();
}

void TZebguiOverviewBaseList::dropEvent(QDropEvent* e)
{
    TCustomizedPageBase* source = TOverviewPageMimeData::PageOf(e->mimeData());
    if (!source) {
        e->ignore();
        return;
    }
    // Worked out again for the drop point, so the result does not hang on the last move event.
    dragOver(source, e->position());
    // Copied because dragTargetHide clears fDragTargetPage.
    TCustomizedPageBase* target = fDragTargetPage;
    const TZebguiOverviewDragOp op = fDragOp;
    dragAutoScrollStop();
    dragTargetHide();
    if (!target) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    try {
        onDragDrop(source, target, op);
    } catch (const std::exception& ex) {
        if (fMain)
            fMain->ShowEx(ex, nullptr);
    }
}

// A non-null element begins the drag, null ends it. Beginning a second one throws, while ending
// without a drag is harmless.
void TZebguiOverviewBaseList::setItemInDrag(TZebguiOverviewBaseItem* item)
{
    if (item && fItemInDrag)
        throw Exception(QStringLiteral("TZebguiOverviewBaseList.setItemInDrag: already in drag"));
    if (!item) {
        LogDebug(QStringLiteral("TZebguiOverviewBaseList.setItemInDrag / end drag"));
        if (fItemInDrag) {
            fItemInDrag->fIsItemInDrag = false;
            fItemInDrag->Invalidate();
        }
        fItemInDrag.reset();
    } else {
        // Shared ownership keeps the dragged element alive even if the list drops it from its tree
        // during the drag.
        fItemInDrag = std::static_pointer_cast<TZebguiOverviewBaseItem>(item->shared_from_this());
        item->fIsItemInDrag = true;
        item->Invalidate();
    }
    // Otherwise the finger carrying the page would scroll the list as well.
    TQzguiTouchScroll::SetTouchScrollLocked(this, fItemInDrag != nullptr);
    viewport()->update();
}

// Works out scrolling, target, operation and marker for one pointer position and leaves them in
// members. fDragTargetPage ends null when there is no element under the point or the drop is not
// allowed.
void TZebguiOverviewBaseList::dragOver(TCustomizedPageBase* dragged, const QPointF& viewportPoint)
{
    fDragTargetPage = nullptr;
    // Edge scrolling moves the vertical bar, so it applies only to a vertical list.
    if (!parentScrollBoxHorz())
        dragAutoScrollStart(TOverviewRules::autoScrollStep(float(viewport()->height()), float(viewportPoint.y())));
    else
        dragAutoScrollStop();
    QRectF rect;
    auto item = itemAt(viewportPoint, &rect);
    if (!item) {
        dragTargetHide();
        return;
    }
    const TOverviewDropTarget t = dragTargetCalc(*item, rect, viewportToContent(viewportPoint));
    fDragOp = t.op;
    fDragTargetRect = t.marker;
    auto* album = dynamic_cast<TZebguiOverviewAlbumItem*>(item.get());
    // On a spread the rule's side picks the page; a lone album page is the target whichever side
    // it is on.
    if (album && album->getCtrlStyleDoublePage())
        fDragTargetPage = t.side == 0 ? album->customizedPageLeft() : album->customizedPage();
    else if (album)
        fDragTargetPage = album->customizedPage() ? album->customizedPage() : album->customizedPageLeft();
    else
        fDragTargetPage = item->customizedPage();
    // The check reads fDragTargetPage and fDragOp, so both have to be set before it.
    if (isPageDroppable(dragged))
        dragTargetShow();
    else
        dragTargetHide();
}

// All positions are in content coordinates. The gap between elements is passed as the marker's
// width, so an insert bar fills that gap.
TOverviewDropTarget TZebguiOverviewBaseList::dragTargetCalc(TZebguiOverviewBaseItem& item, const QRectF& rect,
                                                            const QPointF& pt)
{
    return TOverviewRules::singleTarget(rect, contentMargins(item), pt, float(spacesCalc().width()));
}

bool TZebguiOverviewBaseList::isPageDroppable(TCustomizedPageBase* source)
{
    return TOverviewRules::isPageDroppable(productPages(), source, fDragTargetPage, fDragOp);
}

void TZebguiOverviewBaseList::onDragDrop(TCustomizedPageBase* source, TCustomizedPageBase* target,
                                         TZebguiOverviewDragOp op)
{
    const std::vector<TCustomizedPageBase*> pages = productPages();
    const int s = int(std::find(pages.begin(), pages.end(), source) - pages.begin());
    const int t = int(std::find(pages.begin(), pages.end(), target) - pages.begin());
    // A page that left the product, or came from another one, is not found and passes as -1, which
    // makes dropMove throw before anything is changed.
    const TOverviewRules::TMove m = TOverviewRules::dropMove(s < int(pages.size()) ? s : -1,
                                                             t < int(pages.size()) ? t : -1, op);
    auto data = workflowDataProductGet();
    if (!data)
        throw Exception(QStringLiteral("TZebguiOverviewBaseList.onDragDrop: invalid pages"));
    if (m.exchange)
        data->ReplacePage(m.from, m.to);
    else
        data->MovePage(m.from, m.to);
    // The refill is only queued: this runs inside the drop, while the drag that brought the page
    // has not returned yet.
    updateTaskLaunch();
}

// Creates the marker on first use, then only restyles and moves it, so repeated drag moves stay
// cheap.
void TZebguiOverviewBaseList::dragTargetShow()
{
    if (!fDragTargetPanel) {
        auto* panel = new QFrame();
        panel->setObjectName(QStringLiteral("DragTargetPanel"));
        // The marker lies under the pointer and must not catch its events.
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        fDragTargetPanel = panel;
    }
    const QString style = fDragOp == godo_Replace ? QStringLiteral("dragDropReplaceStyle")
                                                  : QStringLiteral("dragDropInsertStyle");
    // The style is set anew only when the operation changes between replace and insert.
    if (fDragTargetPanel->property("styleLookup").toString() != style) {
        KioskSetStyleLookup(fDragTargetPanel, style);
    }
    if (fDragTargetPanel->parent() != viewport()) {
        fDragTargetPanel->setParent(viewport());
        // setParent hides a widget, so it has to be shown again each time it is attached.
        fDragTargetPanel->show();
    }
    // The marker was computed in content coordinates, but the panel is a child of the viewport. It
    // is placed anew on each call, which also follows the scrolling.
    fDragTargetPanel->setGeometry(contentToViewport(fDragTargetRect).toAlignedRect());
    fDragTargetPanel->raise();
}

void TZebguiOverviewBaseList::dragTargetHide()
{
    // Clearing the target belongs to hiding: dragMoveEvent and dropEvent read null as no permitted
    // drop.
    fDragTargetPage = nullptr;
    if (fDragTargetPanel && fDragTargetPanel->parent()) {
        fDragTargetPanel->hide();
        // Without a parent the panel belongs to this list alone, whose destructor deletes it.
        fDragTargetPanel->setParent(nullptr);
    }
}

void TZebguiOverviewBaseList::dragAutoScrollStart(float step)
{
    fDragAutoScrollStep = step;
    if (step == 0) {
        dragAutoScrollStop();
        return;
    }
    // A running timer is not restarted, since a steady stream of drag moves would keep putting off
    // its next tick; only the step changes.
    if (!fDragAutoScrollTimer.isActive())
        fDragAutoScrollTimer.start();
}

void TZebguiOverviewBaseList::dragAutoScrollStop()
{
    fDragAutoScrollTimer.stop();
}

void TZebguiOverviewBaseList::updateTaskLaunch()
{
    if (!fMain)
        return;
    // At most one refill is pending: a second drop cancels the earlier task before queuing its
    // own.
    if (fUpdateTask) {
        fUpdateTask->CancelAsk(ttwm_wait);
        fUpdateTask.reset();
    }
    QPointer<TZebguiOverviewBaseList> self(this);
    fUpdateTask = fMain->GuiQueueAddCall(
        [self] {
            if (!self)
                return;
            // ETaskRetry puts the refill off while a drag is still running, so the elements are
            // not exchanged under it.
            if (self->dragRunning())
                throw ETaskRetry(QStringLiteral("TZebguiOverviewBaseList.updateTaskLaunch: waiting drag end"));
            LogDebug(QStringLiteral("TZebguiOverviewBaseList.updateTaskLaunch / UpdateControlList"));
            auto data = self->workflowDataProductGet();
            if (data)
                data->UpdateControlList(self);
        },
        true, nullptr);
}

// ---------------------------------------------------------------------------
// Album

TZebguiOverviewAlbumList::TZebguiOverviewAlbumList(QWidget* owner, IMainFrame* main, bool horizontal)
    : TZebguiOverviewBaseList(owner, main, horizontal)
{
    // Twice the width for two pages side by side; a lone cover is fitted into half of it.
    SetViewItemSizeMax(QSizeF(2 * kVarDefaultItemSize, 1.2 * kVarDefaultItemSize));
}

TZebguiOverviewAlbumList::~TZebguiOverviewAlbumList()
{
    detachForDestruction();
}

std::shared_ptr<TZebguiOverviewBaseItem> TZebguiOverviewAlbumList::newItem(TQzguiVarSizeFolderBase* parent,
                                                                          const QString& id)
{
    return std::make_shared<TZebguiOverviewAlbumItem>(parent, id);
}

// A spread is filled by two calls with the same path, one for each side; the first creates the
// element and the second finds it.
void TZebguiOverviewAlbumList::itemSetPage(const QString& path, TCustomizedPageBase* page, bool left)
{
    auto item = std::dynamic_pointer_cast<TZebguiOverviewAlbumItem>(RootFolder()->itemByPath(path, vf_createIfNot));
    if (!item)
        throw Exception(QStringLiteral("Invalid class typecast"));
    if (left)
        item->setCustomizedPageLeft(page);
    else
        item->setCustomizedPage(page);
}

std::shared_ptr<TWorkflowDataProductBase> TZebguiOverviewAlbumList::workflowDataProductGet()
{
    return fMain ? TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(fMain) : nullptr;
}

TWorkflowStep TZebguiOverviewAlbumList::designStep()
{
    return &WorkflowSteps::TCtrlDesignAlbum;
}

// Needs fMain, which pageClicked has checked before calling.
void TZebguiOverviewAlbumList::askedPageNumSet(int num)
{
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(fMain)->setAskedPageNum(num);
}

QString TZebguiOverviewAlbumList::itemTitle(TZebguiOverviewBaseItem& base)
{
    // newItem makes nothing but album elements, so the static cast holds here and in the other
    // overrides of this list.
    auto& item = static_cast<TZebguiOverviewAlbumItem&>(base);
    TCustomizedPageBase* any = item.customizedPage() ? item.customizedPage() : item.customizedPageLeft();
    auto* book = any ? dynamic_cast<TAlbumProductImpl*>(any->Product()) : nullptr;
    if (!book)
        return QString();
    // The spread's even index: the right page's number less one, or the
    // back cover's own number.
    const int b = item.customizedPage() ? item.customizedPage()->PageNum() - 1 : item.customizedPageLeft()->PageNum();
    return book->DoublePageLabel(b, TProductLabelMode(0));
}

bool TZebguiOverviewAlbumList::pageThumbnailPaint(TZebguiOverviewBaseItem& base, QPainter& p, const QRectF& r)
{
    auto& item = static_cast<TZebguiOverviewAlbumItem&>(base);
    if (!item.getCtrlStyleDoublePage()) {
        if (item.customizedPage())
            return pagePaint(item.customizedPage(), item.fBmpCacheLastGood, p, r);
        return pagePaint(item.customizedPageLeft(), item.fBmpCacheLastGoodLeft, p, r);
    }
    const QRectF left(r.left(), r.top(), r.width() / 2, r.height());
    const QRectF right(r.left() + r.width() / 2, r.top(), r.width() / 2, r.height());
    // Both halves are painted before the results are combined; with the calls inside the && a
    // missing left bitmap would keep the right half from being drawn or requested.
    const bool l = pagePaint(item.customizedPageLeft(), item.fBmpCacheLastGoodLeft, p, left);
    const bool rr = pagePaint(item.customizedPage(), item.fBmpCacheLastGood, p, right);
    return l && rr;
}

TOverviewDropTarget TZebguiOverviewAlbumList::dragTargetCalc(TZebguiOverviewBaseItem& base, const QRectF& rect,
                                                             const QPointF& pt)
{
    auto& item = static_cast<TZebguiOverviewAlbumItem&>(base);
    const float spacing = float(spacesCalc().width());
    // A spread has five drop zones, a lone cover three.
    if (item.getCtrlStyleDoublePage())
        return TOverviewRules::spreadTarget(rect, contentMargins(item), pt, spacing);
    return TOverviewRules::singleTarget(rect, contentMargins(item), pt, spacing);
}

// ---------------------------------------------------------------------------
// Calendar and card

TZebguiOverviewCalendarList::TZebguiOverviewCalendarList(QWidget* owner, IMainFrame* main, bool horizontal)
    : TZebguiOverviewBaseList(owner, main, horizontal)
{
}

TZebguiOverviewCalendarList::~TZebguiOverviewCalendarList()
{
    detachForDestruction();
}

std::shared_ptr<TZebguiOverviewBaseItem> TZebguiOverviewCalendarList::newItem(TQzguiVarSizeFolderBase* parent,
                                                                             const QString& id)
{
    auto item = std::make_shared<TZebguiOverviewCalendarItem>(parent, id);
    // The calendar type is read once, when the element is created. It selects the style id and
    // with it the margins, so an existing element does not follow a later change of type.
    if (fMain)
        item->monthly = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(fMain)->calType() == ct_month;
    return item;
}

std::shared_ptr<TWorkflowDataProductBase> TZebguiOverviewCalendarList::workflowDataProductGet()
{
    // Null without a main frame, which productPages, onDragDrop and the queued refill each check
    // for.
    return fMain ? TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(fMain) : nullptr;
}

TWorkflowStep TZebguiOverviewCalendarList::designStep()
{
    return &WorkflowSteps::TCtrlDesignCalendar;
}

void TZebguiOverviewCalendarList::askedPageNumSet(int num)
{
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(fMain)->setAskedPageNum(num);
}

QString TZebguiOverviewCalendarList::itemTitle(TZebguiOverviewBaseItem& item)
{
    // An element is created before its page is set, so a missing page gives an empty title.
    return item.customizedPage() ? item.customizedPage()->PageShortLabel() : QString();
}

TZebguiOverviewCardList::TZebguiOverviewCardList(QWidget* owner, IMainFrame* main, bool horizontal)
    : TZebguiOverviewBaseList(owner, main, horizontal)
{
}

TZebguiOverviewCardList::~TZebguiOverviewCardList()
{
    detachForDestruction();
}

std::shared_ptr<TZebguiOverviewBaseItem> TZebguiOverviewCardList::newItem(TQzguiVarSizeFolderBase* parent,
                                                                         const QString& id)
{
    return std::make_shared<TZebguiOverviewCardItem>(parent, id);
}

std::shared_ptr<TWorkflowDataProductBase> TZebguiOverviewCardList::workflowDataProductGet()
{
    return fMain ? TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(fMain) : nullptr;
}

TWorkflowStep TZebguiOverviewCardList::designStep()
{
    return &WorkflowSteps::TCtrlDesignCard;
}

void TZebguiOverviewCardList::askedPageNumSet(int num)
{
    TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(fMain)->setAskedPageNum(num);
}

QString TZebguiOverviewCardList::itemTitle(TZebguiOverviewBaseItem& item)
{
    return item.customizedPage() ? item.customizedPage()->PageShortLabel() : QString();
}
