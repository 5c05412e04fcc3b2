#include "UPagePreviewPart.h"

#include "IMainFrame.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UPageRendering.h"
#include "UResImagePart.h"
#include "UCtrlScreenBase.h"
#include "UWorkflowDataSource.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

TPagePreviewPart::TPagePreviewPart(const QString& logName, const QString& paintLogName, QWidget* parent)
    : TBitmapCachePart(logName, paintLogName, parent)
{
}

void TPagePreviewPart::setPainter(TPainter painter)
{
    fPainter = std::move(painter);
    update();
}

TThreadTaskQueueBase* TPagePreviewPart::bitmapQueue() const
{
    // A page's pictures are built on a worker queue (a page built on the
    // main thread would ask its frames on a queue that never runs them):
    // the queue set for the tiles' pictures, else the photo source's, as
    // the other page views use.
    if (TThreadTaskQueueBase* queue = ResImageBitmapQueue(main()))
        return queue;
    if (!main())
        return nullptr;
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(main());
    return src ? src->bitmapTaskQueue() : nullptr;
}

bool TPagePreviewPart::paintPart()
{
    if (!fPainter)
        return false;
    QPainter p(this);
    return fPainter(this, p, QRectF(rect()));
}

namespace {

// The page built whole as one bitmap of at most w x h on the part's bitmap
// queue (the part repaints when it is ready); null while it is not built.
TZebbitmap pageBitmap(TPagePreviewPart* part, TCustomizedPageBase* page, int w, int h)
{
    IOrderBitmapRef b = part->main()->BitmapCache(page, w, h, TOrderBitmapMode::obm_sizeMax);
    if (!b)
        return TZebbitmap();
    TThreadTaskQueueBase* queue = part->bitmapQueue();
    if (!queue || !b->IsBitmapLoaded(queue, part, false))
        return TZebbitmap();
    return b->Bitmap();
}

qreal pixelRatio(const TZebbitmap& p)
{
    return p.devicePixelRatio() > 0 ? p.devicePixelRatio() : 1;
}

} // namespace

bool TPagePreviewPart::drawPage(TPagePreviewPart* part, QPainter& canvas, const QRectF& rect,
                                TCustomizedPageBase* page)
{
    TThreadTaskQueueBase* queue = part->bitmapQueue();
    if (!page || !queue)
        return false;
    // Each frame's picture is built on the queue; the part repaints as they
    // arrive.
    page->draw(part->main(), canvas, rect, queue, part, TPagePlacement::PageCenter, nullptr);
    return true;
}

bool TPagePreviewPart::drawSpread(TPagePreviewPart* part, QPainter& canvas, const QRectF& rect,
                                  TCustomizedPageBase* left, TCustomizedPageBase* right)
{
    if (!left || !right)
        return false;
    const int w = int(std::nearbyint(rect.width() / 2));
    const int h = int(std::nearbyint(rect.height()));
    const TZebbitmap p1 = pageBitmap(part, left, w, h);
    const TZebbitmap p2 = pageBitmap(part, right, w, h);
    // A half-drawn double page would jump when its other half arrives.
    if (p1.isNull() || p2.isNull())
        return false;
    canvas.drawImage(rect.topLeft(), p1);
    canvas.drawImage(rect.topLeft() + QPointF(p1.width() / pixelRatio(p1), 0), p2);
    return true;
}
