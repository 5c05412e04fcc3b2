/*
 * Lets a customer tap or drag clip-arts and choose clip-art borders, both painted by the shared
 * picture grid. TClipartObj ties a loaded picture to a flag saying whether it must free it. In the
 * clip-art grid a tap goes to the owner through a guarded call, while a drag packs the clip-art
 * into mime data and hands it to the main frame. The border grid instead keeps a selection that
 * each valid tap switches. Both grids identify the selected cell by its picture pointer.
 */
#include "UZebguiClipartGrids.h"

#include "IMainFrame.h"
#include "UCustomizedFrame.h"
#include "UDragObject.h"
#include "UGuardedCall.h"
#include "UOrderBitmapCache.h"
#include "UOrderImage.h"

#include <QPixmap>

// ---------------------------------------------------------------------------
// TClipartObj

TClipartObj::TClipartObj(const QString& imageId, IMainFrame* main) : fId(imageId)
{
    bool toFree = false;
    // The loader reports through toFree whether the caller has to free the picture. Without a main
    // frame there is no picture.
    fImage = main ? main->ScrapImageLoad(imageId, toFree) : nullptr;
    fToFree = fImage && toFree;
}

// Once DraggedImageDetach has cleared the flag, the picture is left to its new owner.
TClipartObj::~TClipartObj()
{
    if (fToFree)
        delete fImage;
}

// Any other picture is ignored. fImage itself is kept, so Image() still returns the picture after
// its ownership has passed on.
void TClipartObj::DraggedImageDetach(TOrderImageBase* img)
{
    // The page's product owns the picture from now on.
    if (img == fImage)
        fToFree = false;
}

// ---------------------------------------------------------------------------
// TZebguiClipart

TZebguiClipart::TZebguiClipart(IZebguiClipartNotif* notif, QWidget* parent)
    : TZebguiPictureGrid(notif->mainFrame(), parent), fNotif(notif)
{
    setObjectName(QStringLiteral("ClipartGrid"));
}

int TZebguiClipart::thumbCount()
{
    IArcList<IClipartRef> l = fNotif->clipartList();
    return l ? l->GetCount() : 0;
}

// The local reference ends on return, so the owner must keep holding the clip-art for the returned
// pointer to stay valid.
TOrderImageBase* TZebguiClipart::thumbPicture(int index)
{
    IClipartRef c = fNotif->clipartAt(index);
    return c ? c->Image() : nullptr;
}

bool TZebguiClipart::thumbSelected(int index)
{
    // The owner is asked only when something is selected, which also keeps a clip-art without a
    // picture from matching an empty selection.
    IClipartRef c = fSelected ? fNotif->clipartAt(index) : nullptr;
    return c && c->Image() == fSelected;
}

TThreadTaskQueueBase* TZebguiClipart::thumbQueue()
{
    return fNotif->bitmapTaskQueue();
}

void TZebguiClipart::setSelected(TOrderImageBase* image)
{
    if (fSelected == image)
        return;
    fSelected = image;
    update();
}

// The position passed in is ignored; the press point decides which clip-art was meant. Both
// tracking flags are cleared whether or not a clip-art was found, so the next press starts afresh.
bool TZebguiClipart::onThumbClick(const TQzguiThumbInfo&)
{
    fCheckDrag = false;
    if (fCheckClick) {
        // The clip-art under the press point; a press on empty space chooses
        // nothing even when the release lands on a clip-art.
        const TQzguiThumbInfo pressed = getThumbInfoByMousePos(float(fDragInitialPos.x()), float(fDragInitialPos.y()));
        IClipartRef c = pressed.indice >= 0 ? fNotif->clipartAt(pressed.indice) : nullptr;
        if (c) {
            IZebguiClipartNotif* notif = fNotif;
            // A refusal (no page selected) is shown to the customer.
            GuardedCall(fMain, [notif, c] { notif->clipartChosen(c); });
        }
    }
    fCheckClick = false;
    return false;
}

// A drag needs a finished thumbnail to carry, so it is refused while the bitmap is not loaded.
bool TZebguiClipart::onThumbDragStart(const TQzguiThumbInfo& info)
{
    IClipartRef c = info.indice >= 0 ? fNotif->clipartAt(info.indice) : nullptr;
    if (!c || !c->Image() || !fMain)
        return false;
    // Asks for the same size and mode as paintThumb, so the dragged image matches the one in the
    // cell.
    IOrderBitmapRef bmp =
        fMain->BitmapCache(c->Image(), int(kGridImageBox), int(kGridImageBox), TOrderBitmapMode::obm_sizeMax);
    if (!bmp || !bmp->IsBitmapLoaded(fNotif->bitmapTaskQueue(), nullptr, false))
        return false;
    return clipartDragBegin(c, bmp->Bitmap());
}

bool TZebguiClipart::clipartDragBegin(const IClipartRef& clipart, const QImage& image)
{
    if (!fMain)
        return false;
    // The drag data receives the shared reference to the clip-art and not just its picture, so the
    // receiver can reach DraggedImageDetach.
    TDragObject data;
    data.source = this;
    data.image = clipart;
    fMain->BeginDrag(this, std::make_unique<TDragObjectMimeData>(data), image, Qt::CopyAction, Qt::CopyAction);
    return true;
}

// ---------------------------------------------------------------------------
// TZebguiClipartFrame

TZebguiClipartFrame::TZebguiClipartFrame(IZebguiClipartFrameNotif* notif, QWidget* parent)
    : TZebguiPictureGrid(notif->mainFrame(), parent), fNotif(notif)
{
    setObjectName(QStringLiteral("ClipartFrameGrid"));
}

int TZebguiClipartFrame::thumbCount()
{
    IArcList<TClipartFrame*> l = fNotif->clipartFrameList();
    return l ? l->GetCount() : 0;
}

TOrderImageBase* TZebguiClipartFrame::thumbPicture(int index)
{
    return fNotif->clipartFrameAt(index);
}

// Without a selection no cell matches, even one whose border picture is null.
bool TZebguiClipartFrame::thumbSelected(int index)
{
    return fSelected && fNotif->clipartFrameAt(index) == fSelected;
}

TThreadTaskQueueBase* TZebguiClipartFrame::thumbQueue()
{
    return fNotif->bitmapTaskQueue();
}

// Only repaints; telling the owner is left to onThumbClick.
void TZebguiClipartFrame::SetSelected(TOrderImageBase* image)
{
    if (fSelected == image)
        return;
    fSelected = image;
    update();
}

bool TZebguiClipartFrame::onThumbClick(const TQzguiThumbInfo& info)
{
    TOrderImageBase* image = info.indice >= 0 ? fNotif->clipartFrameAt(info.indice) : nullptr;
    if (!image)
        return false;
    // A second tap on the chosen border takes it away.
    SetSelected(image == fSelected ? nullptr : image);
    // The selection has already changed here, so the owner gets the new state: tapping A, A, then
    // B reports A, null, then B.
    IZebguiClipartFrameNotif* notif = fNotif;
    TOrderImageBase* chosen = fSelected;
    GuardedCall(fMain, [notif, chosen] { notif->clipartBorderChosen(chosen); });
    return false;
}
