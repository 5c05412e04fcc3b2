#pragma once
// The page models of a photo book as a grid: each cell draws the page (at
// the aspect of the book's size, white) with the model's frames in grey.
// The grid asks its owner for the models, its main frame and its bitmap
// queue, and tells it which model was touched; it keeps no selection.
#include "UIArcList.h"
#include "UQzguiListView.h"

#include <vector>

class PageModeleZeb;
class TCtrlPopupBase;
class TThreadTaskQueueBase;

class IZebguiPageModelNotif {
public:
    virtual ~IZebguiPageModelNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TThreadTaskQueueBase* bitmapTaskQueue() = 0;
    // A model was touched; popup is the popup to close once the model is
    // applied (null when the grid is not in a popup).
    virtual void onPageModelSelectedChanged(QObject* sender, PageModeleZeb* model, TCtrlPopupBase* popup) = 0;
    virtual PageModeleZeb* pageModelByIndex(int index) = 0;
    virtual IArcList<PageModeleZeb*> pageModelList() = 0;
};

// Where a page model's page and frames go inside a box: the page keeps the
// aspect cx : cy and is centred (a landscape or square page takes the full
// width, a portrait one the full height); each frame (x, y, width, height in
// the size's units) is scaled with it. An empty page size gives an empty
// page and no frames.
struct TPageModelThumb {
    QRectF page;
    std::vector<QRectF> frames;
};
TPageModelThumb PageModelThumbCalc(const QRectF& box, int cx, int cy, const std::vector<QRect>& frames);

class TZebguiPageModel : public TQzguiListViewBase {
public:
    TZebguiPageModel(IZebguiPageModelNotif* notif, QWidget* parent);
    ~TZebguiPageModel() override;

    QSizeF thumbSize() override { return kGridCellSize; }
    int thumbCount() override;
    void paintThumb(QPainter& p, const QRectF& cell, int index) override;
    bool onThumbClick(const TQzguiThumbInfo& info) override;
    IMainFrame* mainFrame() override;

    // The owner is told the model at the touched cell.
    void selectAlbumPageModel(const TQzguiThumbInfo& info);
    // The owner is told that model directly.
    void selectAlbumPageModel(PageModeleZeb* model);
    // The page and frame rectangles of a cell, in the grid's coordinates.
    TPageModelThumb thumbRects(int index);
    IZebguiPageModelNotif* Notif() const { return fNotif; }

private:
    QRectF cellRect(int index);

    IZebguiPageModelNotif* fNotif;
};
