/*
 * Shows calendar layouts, calendar backgrounds and photo-book backgrounds as thumbnail grids.
 * TZebguiPictureGrid places and paints the cells, asking its subclass for the picture, selected
 * state and task queue of a position. The subclasses keep no item list: they pass each question to
 * their notif interface, and a tap is turned back into an item and reported there. Bitmaps come
 * from the main frame's cache, so a cell can be painted without its picture first and with it
 * later. The notif must not be null, because the constructors already call it for the main frame.
 */
#include "UZebguiCatalogueGrids.h"

#include "IMainFrame.h"
#include "UAlbumSize.h"
#include "UDebug.h"
#include "UListTheme.h"
#include "UOrderImage.h"
#include "UTemplatesInfo.h"

#include <QPainter>
#include <QPainterPath>

// ---------------------------------------------------------------------------
// TZebguiPictureGrid

TZebguiPictureGrid::TZebguiPictureGrid(IMainFrame* main, QWidget* parent) : TQzguiListViewBase(parent), fMain(main) { }

// An exception leaving a destructor would end the program, so anything the cache throws as
// std::exception is caught and logged here.
TZebguiPictureGrid::~TZebguiPictureGrid()
{
    // The bitmap cache forgets this grid as the one to tell.
    try {
        if (fMain)
            fMain->BitmapCacheCtrlDestroyed(this);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiListViewBase.Destroy"), e);
    }
}

// The column is the index modulo the cells per row and the row is the quotient: with three per
// row, index 5 lies in column 2 of row 1, both counted from 0. The margins added must stay the
// same as in paintThumb, or the result no longer covers the painted picture box.
QRectF TZebguiPictureGrid::thumbPictureRect(int index)
{
    // The cells per row and the cell size are read only after this call. ImgPerRow must not be 0,
    // as it divides the index.
    CalcThumbSize();
    const QRectF r = contentRect();
    const QSizeF c = ThumbSize();
    const QPointF cell(r.left() + (index % ImgPerRow()) * c.width(), r.top() + fHeaderHeight + (index / ImgPerRow()) * c.height());
    return QRectF(cell.x() + kGridOuterMargin + kGridInnerMargin, cell.y() + kGridOuterMargin + kGridInnerMargin,
                  kGridImageBox, kGridImageBox);
}

void TZebguiPictureGrid::paintThumb(QPainter& p, const QRectF& cell, int index)
{
    const TListTheme& theme = TListTheme::Current();
    // The width follows the cell, but the height comes from the picture box and its margins, so
    // extra cell height stays free below the rounded area.
    const QRectF outer(cell.left() + kGridOuterMargin, cell.top() + kGridOuterMargin,
                       cell.width() - 2 * kGridOuterMargin, 2 * kGridInnerMargin + kGridImageBox);
    QPainterPath path;
    path.addRoundedRect(outer, 10, 10);
    p.fillPath(path, thumbSelected(index) ? theme.cellSelected : theme.cell);
    TOrderImageBase* pic = thumbPicture(index);
    if (!pic || !fMain)
        return;
    const QRectF box(outer.left() + kGridInnerMargin, outer.top() + kGridInnerMargin, kGridImageBox, kGridImageBox);
    IOrderBitmapRef bmp = fMain->BitmapCache(pic, int(kGridImageBox), int(kGridImageBox), TOrderBitmapMode::obm_sizeMax);
    // With a queue the bitmap may not be ready in this pass, and then only the rounded background
    // is painted. Without one, the last argument becomes true.
    TThreadTaskQueueBase* queue = thumbQueue();
    if (!bmp || !bmp->IsBitmapLoaded(queue, this, queue == nullptr))
        return; // drawn when the bitmap arrives
    const TZebbitmap img = bmp->Bitmap();
    if (img.isNull())
        return;
    // Pixels are turned into logical units: 160 x 120 pixels at a ratio of 2 count as 80 x 60. A
    // ratio of 0 or less is taken as 1 to keep the division valid.
    const qreal dpr = img.devicePixelRatio() > 0 ? img.devicePixelRatio() : 1;
    QSizeF s(img.width() / dpr, img.height() / dpr);
    // At its own size, never beyond its box.
    if (s.width() > box.width() || s.height() > box.height())
        s = s.scaled(box.size(), Qt::KeepAspectRatio);
    // In the 100 x 100 box a 300 x 150 picture has become 100 x 50, leaving 25 above and below,
    // while an 80 x 60 one has kept its size.
    p.setOpacity(1);
    p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), img);
}

// ---------------------------------------------------------------------------
// TZebguiCalendarGrid

TZebguiCalendarGrid::TZebguiCalendarGrid(IZebguiCalendarGridNotif* notif, QWidget* parent)
    : TZebguiPictureGrid(notif->mainFrame(), parent), fNotif(notif)
{
}

// A null list counts as an empty grid.
int TZebguiCalendarGrid::thumbCount()
{
    IArcList<TTemplateCalendar*> l = fNotif->calendarGridList();
    return l ? l->GetCount() : 0;
}

TOrderImageBase* TZebguiCalendarGrid::thumbPicture(int index)
{
    TTemplateCalendar* c = fNotif->calendarGridByIndex(index);
    return c ? c->ImgCalendar() : nullptr;
}

// Layouts match by pointer or by a shared picture, so several cells can be highlighted together;
// two layouts without a picture do not match that way. The selected layout is dereferenced here,
// so it has to stay alive while it is selected.
bool TZebguiCalendarGrid::thumbSelected(int index)
{
    TTemplateCalendar* c = fNotif->calendarGridByIndex(index);
    return c && fSelected && (c == fSelected || (c->ImgCalendar() && c->ImgCalendar() == fSelected->ImgCalendar()));
}

TThreadTaskQueueBase* TZebguiCalendarGrid::thumbQueue()
{
    return fNotif->bitmapTaskQueue();
}

// Does not notify the owner, who can therefore preset a selection without being called back.
void TZebguiCalendarGrid::setSelected(TTemplateCalendar* grid)
{
    fSelected = grid;
    update();
}

void TZebguiCalendarGrid::selectCalendar(const TQzguiThumbInfo& info)
{
    // A negative position, or one the owner answers with null, leaves the current selection as it
    // was.
    TTemplateCalendar* c = info.indice >= 0 ? fNotif->calendarGridByIndex(info.indice) : nullptr;
    if (!c)
        return;
    // Stored before the owner is told, so selected() already returns the new layout inside the
    // callback.
    setSelected(c);
    fNotif->onCalendarGridSelectedChanged(this, c);
}

bool TZebguiCalendarGrid::onThumbClick(const TQzguiThumbInfo& info)
{
    selectCalendar(info);
    return false;
}

// ---------------------------------------------------------------------------
// TZebguiCalendarBackground

TZebguiCalendarBackground::TZebguiCalendarBackground(IZebguiCalendarBackgroundNotif* notif, QWidget* parent)
    : TZebguiPictureGrid(notif->mainFrame(), parent), fNotif(notif)
{
}

int TZebguiCalendarBackground::thumbCount()
{
    IArcList<TTemplateVelmoraData*> l = fNotif->bgCalendarList();
    return l ? l->GetCount() : 0;
}

TOrderImageBase* TZebguiCalendarBackground::thumbPicture(int index)
{
    TTemplateVelmoraData* t = fNotif->bgCalendarByIndex(index);
    return t ? t->ImgRecto() : nullptr;
}

TThreadTaskQueueBase* TZebguiCalendarBackground::thumbQueue()
{
    return fNotif->bitmapTaskQueue();
}

// Remembers nothing of the choice, so tapping the same template again reports it again.
void TZebguiCalendarBackground::selectBgCalendar(const TQzguiThumbInfo& info)
{
    TTemplateVelmoraData* t = info.indice >= 0 ? fNotif->bgCalendarByIndex(info.indice) : nullptr;
    if (t)
        fNotif->onBgCalendarSelectedChanged(this, t);
}

bool TZebguiCalendarBackground::onThumbClick(const TQzguiThumbInfo& info)
{
    selectBgCalendar(info);
    return true;
}

// ---------------------------------------------------------------------------
// TZebguiAlbumBackground

TZebguiAlbumBackground::TZebguiAlbumBackground(IZebguiAlbumBackgroundNotif* notif, QWidget* parent)
    : TZebguiPictureGrid(notif->mainFrame(), parent), fNotif(notif)
{
}

int TZebguiAlbumBackground::thumbCount()
{
    IArcList<TBgAlbumData*> l = fNotif->bgAlbumList();
    return l ? l->GetCount() : 0;
}

TOrderImageBase* TZebguiAlbumBackground::thumbPicture(int index)
{
    TBgAlbumData* b = fNotif->bgAlbumByIndex(index);
    return b ? b->Image() : nullptr;
}

TThreadTaskQueueBase* TZebguiAlbumBackground::thumbQueue()
{
    return fNotif->bitmapTaskQueue();
}

void TZebguiAlbumBackground::selectBgAlbum(const TQzguiThumbInfo& info)
{
    TBgAlbumData* b = info.indice >= 0 ? fNotif->bgAlbumByIndex(info.indice) : nullptr;
    if (b)
        fNotif->onBgAlbumSelectedChanged(this, b);
}

// The result is true even when the tap met no background and the owner heard nothing.
bool TZebguiAlbumBackground::onThumbClick(const TQzguiThumbInfo& info)
{
    selectBgAlbum(info);
    return true;
}
