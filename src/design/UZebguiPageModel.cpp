/*
 * Lays out page models as a grid of thumbnails and passes each touched model on to the owner. The
 * owner, reached through fNotif, supplies the models; a model's parent, when it is a TAlbumSize,
 * gives the page size. PageModelThumbCalc turns that size and the frames into rectangles, for
 * painting as well as for thumbRects. A click goes the other way, from cell index to model to
 * owner, and nothing is stored here.
 */
#include "UZebguiPageModel.h"

#include "IMainFrame.h"
#include "UAlbumSize.h"
#include "UDebug.h"
#include "UListTheme.h"
#include "UPageModeleZeb.h"

#include <QPainter>
#include <QPainterPath>

TPageModelThumb PageModelThumbCalc(const QRectF& box, int cx, int cy, const std::vector<QRect>& frames)
{
    TPageModelThumb r;
    if (cx <= 0 || cy <= 0 || box.width() <= 0 || box.height() <= 0)
        return r;
    double scale;
    QSizeF page;
    // With a 120 x 120 box and a 30 x 20 page, the scale is 4 and the page 120 x 80, centred 20
    // below the box top. A frame at (3, 2) sized 10 x 5 then lands 12 right of the page's left
    // edge and 28 below the box top, at 40 x 20.
    if (cy < cx) {
        // Landscape: the full width.
        scale = box.width() / cx;
        page = QSizeF(box.width(), cy * scale);
    } else if (cx < cy) {
        // Portrait: the full height.
        scale = box.height() / cy;
        page = QSizeF(cx * scale, box.height());
    } else {
        // Square: the whole box, each side at its own scale.
        scale = box.width() / cx;
        page = box.size();
    }
    const double scaleY = cx == cy ? box.height() / cy : scale;
    r.page = QRectF(box.center() - QPointF(page.width() / 2, page.height() / 2), page);
    for (const QRect& f : frames)
        r.frames.emplace_back(r.page.left() + f.x() * scale, r.page.top() + f.y() * scaleY, f.width() * scale,
                              f.height() * scaleY);
    return r;
}

namespace {

std::vector<QRect> modelFrames(PageModeleZeb* m)
{
    std::vector<QRect> frames;
    if (m)
        for (const PageModelFrameZeb* f : m->Cadres())
            frames.emplace_back(f->X, f->Y, f->Largeur, f->Hauteur);
    return frames;
}

} // namespace

TZebguiPageModel::TZebguiPageModel(IZebguiPageModelNotif* notif, QWidget* parent)
    : TQzguiListViewBase(parent), fNotif(notif)
{
}

TZebguiPageModel::~TZebguiPageModel()
{
    // The bitmap cache forgets this grid as the one to tell.
    try {
        // The owner must outlive the grid, since mainFrame() goes through fNotif here. An
        // exception leaving a destructor would end the program, so it is logged instead.
        if (IMainFrame* main = mainFrame())
            main->BitmapCacheCtrlDestroyed(this);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiListViewBase.Destroy"), e);
    }
}

IMainFrame* TZebguiPageModel::mainFrame()
{
    return fNotif ? fNotif->mainFrame() : nullptr;
}

int TZebguiPageModel::thumbCount()
{
    IArcList<PageModeleZeb*> l = fNotif ? fNotif->pageModelList() : nullptr;
    return l ? l->GetCount() : 0;
}

QRectF TZebguiPageModel::cellRect(int index)
{
    // Runs before the cell size and the row length are read. With 3 cells per row, index 5 is
    // column 2 of row 1.
    CalcThumbSize();
    const QRectF r = contentRect();
    const QSizeF c = ThumbSize();
    return QRectF(r.left() + (index % ImgPerRow()) * c.width(),
                  r.top() + fHeaderHeight + (index / ImgPerRow()) * c.height(), c.width(), c.height());
}

TPageModelThumb TZebguiPageModel::thumbRects(int index)
{
    const QRectF cell = cellRect(index);
    // The height comes from constants, not from the cell, so the box left inside the inner margins
    // is kGridImageBox high. paintThumb repeats this geometry; change both together.
    const QRectF outer(cell.left() + kGridOuterMargin, cell.top() + kGridOuterMargin,
                       cell.width() - 2 * kGridOuterMargin, 2 * kGridInnerMargin + kGridImageBox);
    PageModeleZeb* m = fNotif ? fNotif->pageModelByIndex(index) : nullptr;
    auto* size = m ? dynamic_cast<TAlbumSize*>(m->Parent()) : nullptr;
    return PageModelThumbCalc(outer.adjusted(kGridInnerMargin, kGridInnerMargin, -kGridInnerMargin, -kGridInnerMargin),
                              size ? size->cx() : 0, size ? size->cy() : 0, modelFrames(m));
}

void TZebguiPageModel::paintThumb(QPainter& p, const QRectF& cell, int index)
{
    const TListTheme& theme = TListTheme::Current();
    const QRectF outer(cell.left() + kGridOuterMargin, cell.top() + kGridOuterMargin,
                       cell.width() - 2 * kGridOuterMargin, 2 * kGridInnerMargin + kGridImageBox);
    QPainterPath path;
    path.addRoundedRect(outer, 10, 10);
    p.fillPath(path, theme.cell);
    PageModeleZeb* m = fNotif ? fNotif->pageModelByIndex(index) : nullptr;
    auto* size = m ? dynamic_cast<TAlbumSize*>(m->Parent()) : nullptr;
    // Without a size there is no aspect to draw, so the cell keeps just its rounded background.
    if (!size)
        return;
    const TPageModelThumb t = PageModelThumbCalc(
        outer.adjusted(kGridInnerMargin, kGridInnerMargin, -kGridInnerMargin, -kGridInnerMargin), size->cx(),
        size->cy(), modelFrames(m));
    p.fillRect(t.page, theme.background);
    for (const QRectF& f : t.frames)
        p.fillRect(f, theme.cell);
}

void TZebguiPageModel::selectAlbumPageModel(const TQzguiThumbInfo& info)
{
    // A negative index or an unknown model is dropped without telling the owner.
    PageModeleZeb* m = info.indice >= 0 && fNotif ? fNotif->pageModelByIndex(info.indice) : nullptr;
    if (m)
        selectAlbumPageModel(m);
}

void TZebguiPageModel::selectAlbumPageModel(PageModeleZeb* model)
{
    if (fNotif && model)
        fNotif->onPageModelSelectedChanged(this, model, nullptr);
}

bool TZebguiPageModel::onThumbClick(const TQzguiThumbInfo& info)
{
    selectAlbumPageModel(info);
    return true;
}
