#include "UBrokenPhotosOut.h"

#include "UCtrlScreenBase.h"
#include "UCtrlSelectImagePrint.h"
#include "UCtrlShoppingCart.h"
#include "UDebug.h"
#include "UImageTirageData.h"
#include "ULangTexts.h"
#include "UMainFrameWorkflow.h"
#include "UOrderImage.h"
#include "UOrderingTexts.h"
#include "UPrintOrder.h"
#include "UTirageProduct.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace {

// How often what waits is tried again (a screen left, a popup closed, the
// check's reads ended).
constexpr int kRetryMs = 200;

// The steps that show no product of the order nor a photo of it: a photo
// may leave the order under them at once.
bool stepShowsNoPhoto(TWorkflowStep step)
{
    using namespace WorkflowSteps;
    for (TWorkflowStep quiet :
         { &TCtrlTileChoiceHomeProducts, &TCtrlTileChoiceSourceMedia, &TCtrlTileChoiceSourcePhone,
           &TCtrlMediaGuidanceAppInstall, &TCtrlMediaGuidanceWifiConnection, &TCtrlMediaGuidanceAppSend,
           &TCtrlMediaGuidanceAirPrintSend, &TCtrlMediaGuidanceUsbPhone, &TCtrlMediaGuidanceBluetooth,
           &TCtrlMediaGuidanceUsb, &TCtrlMediaGuidanceCameraCard, &TCtrlMediaGuidanceDisc, &TCtrlSocialLogin,
           &TCtrlTileChoiceAddMedia })
        if (step == quiet)
            return true;
    return false;
}

IMainStepControllerRef activeStep(IMainFrame* main)
{
    auto* window = dynamic_cast<TMainFrameWorkflow*>(main);
    return window ? window->ActiveStep() : nullptr;
}

} // namespace

TBrokenPhotosOut::TBrokenPhotosOut(IMainFrame* main)
    : TWorkflowData(main)
{
}

TBrokenPhotosOut::~TBrokenPhotosOut() = default;

std::shared_ptr<TBrokenPhotosOut> TBrokenPhotosOut::Of(IMainFrame* main)
{
    return TCtrlScreenBase::WorkflowData<TBrokenPhotosOut>(main);
}

void TBrokenPhotosOut::FoundByCheck(IMainFrame* main, TOrderImageBase* photo)
{
    LogInfoFmt(QStringLiteral("TBrokenPhotosOut: %s found broken beside the customer"), { photo->DebugLabel() });
    Of(main)->Found({ photo });
}

void TBrokenPhotosOut::Found(const std::vector<TOrderImageBase*>& photos)
{
    for (TOrderImageBase* photo : photos)
        if (photo && std::find(fPending.begin(), fPending.end(), photo) == fPending.end())
            fPending.push_back(photo);
    // From the event loop: the finder (a read's end, the cart's Next) ends
    // what it does first.
    later(0);
}

IMainPopupControllerRef TBrokenPhotosOut::Box() const
{
    IMainPopupControllerRef box = fBox.lock();
    return box && fMain && fMain->popupShownGet(0) == box ? box : nullptr;
}

bool TBrokenPhotosOut::inOrder(TPrintOrder& order, TOrderImageBase* photo) const
{
    // Compared, not touched: a photo the customer took out meanwhile may
    // be freed.
    for (TOrderImageBase* used : order.usedImagesList())
        if (used == photo)
            return true;
    return false;
}

bool TBrokenPhotosOut::screenLetsGo(TPrintOrder& order, TOrderImageBase* photo) const
{
    const TWorkflowStep step = fMain->WorkflowStep();
    if (stepShowsNoPhoto(step))
        return true;
    const IMainStepControllerRef ctrl = activeStep(fMain);
    if (step == &WorkflowSteps::TCtrlShoppingCart)
        return dynamic_cast<TCtrlShoppingCart*>(ctrl.get()) != nullptr;
    if (step == &WorkflowSteps::TCtrlSelectImagePrint) {
        auto* prints = dynamic_cast<TCtrlSelectImagePrint*>(ctrl.get());
        if (!prints)
            return false;
        // The list fills its print products: one the photo would leave
        // empty (and so take out of the order) waits for the customer to
        // leave the list.
        if (TImageTirageGroupData* group = order.ImagesSelectionneesTirageFind(photo))
            for (TImageTirageData* format : group->LstFormats())
                if (TTirageProduct* product = format->Product(); product && product->ImgsAvailableCount() <= 1)
                    return false;
        return true;
    }
    return false;
}

bool TBrokenPhotosOut::takeOut(TPrintOrder& order, TOrderImageBase* photo)
{
    const IMainStepControllerRef ctrl = activeStep(fMain);
    // The print list's cells of the photo let their prints go first.
    if (auto* prints = dynamic_cast<TCtrlSelectImagePrint*>(ctrl.get()); prints && prints->List()) {
        std::vector<const TImageTirageData*> held;
        if (TImageTirageGroupData* group = order.ImagesSelectionneesTirageFind(photo))
            for (TImageTirageData* format : group->LstFormats())
                held.push_back(format);
        prints->List()->printsForget(held);
    }
    const TPhotoTakenOut out = order.PhotoTakeOut(photo);
    if (auto* cart = dynamic_cast<TCtrlShoppingCart*>(ctrl.get()))
        cart->photoTakenOut(out);
    return out.Any();
}

bool TBrokenPhotosOut::checkReading() const
{
    auto source = std::dynamic_pointer_cast<TWorkflowDataSource>(fMain->getWorkflowData(typeid(TWorkflowDataSource)));
    return source && source->pictureCheck() && source->pictureCheck()->Busy();
}

void TBrokenPhotosOut::Flush(bool tellNow)
{
    TPrintOrder* order = fMain ? fMain->GetOrder() : nullptr;
    if (!order) {
        fPending.clear();
        fUntold.clear();
        return;
    }
    // Any popup but this box (the image editor, the cart's wait, a
    // question) may be about these photos: all waits until it closes.
    const IMainPopupControllerRef shown = fMain->popupShownGet(0);
    const bool otherPopup = shown && shown != fBox.lock();
    bool changed = false;
    if (!otherPopup) {
        const std::vector<TOrderImageBase*> pending = fPending;
        for (TOrderImageBase* photo : pending) {
            if (!inOrder(*order, photo)) {
                std::erase(fPending, photo);
                continue;
            }
            if (!screenLetsGo(*order, photo))
                continue;
            std::erase(fPending, photo);
            const QString label = photo->ImageLabel();
            // A photo nothing holds any more (taken out already) is not
            // told again.
            if (!takeOut(*order, photo))
                continue;
            LogInfoFmt(QStringLiteral("TBrokenPhotosOut: %s taken out of the order"), { label });
            changed = true;
            // Named already (Print All's or Select All's left-out message):
            // not told twice.
            if (photo->BrokenTold())
                continue;
            photo->BrokenToldSet();
            if (fUntold.isEmpty())
                fSinceUntold.start();
            if (!fUntold.contains(label))
                fUntold << label;
        }
    }
    if (changed) {
        fMain->orderChanged();
        fMain->updateTopBarInfo();
        // In the cart, an order left with nothing ends as the customer's
        // own removal of its last product ends it.
        if (order->ProductUsedCount() == 0 && fMain->WorkflowStep() == &WorkflowSteps::TCtrlShoppingCart)
            fMain->orderCancel();
    }
    if (!fUntold.isEmpty() && !otherPopup && !Box()
        && (tellNow || !checkReading() || fSinceUntold.elapsed() >= GatherMs))
        tell();
    if (Waiting())
        later(kRetryMs);
}

void TBrokenPhotosOut::tell()
{
    // One wording for one photo and for several: the sentence is the box's
    // title, the names follow one a line (a list scrolls inside the box).
    const QStringList labels = fUntold;
    fUntold.clear();
    fBox = fMain->MessageDlgCusto(QStringLiteral("msgbox_warn"), BrokenPhotosTakenOutTitle(), labels.join(u'\n'),
                                  LangTexts::Shell::OK.Text(), [] {}, QString(), nullptr, false, nullptr);
}

void TBrokenPhotosOut::later(int ms)
{
    if (fLater)
        return;
    fLater = true;
    std::weak_ptr<TBrokenPhotosOut> weak = weak_from_this();
    QTimer::singleShot(ms, QCoreApplication::instance(), [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->fLater = false;
        try {
            self->Flush(false);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TBrokenPhotosOut.Flush"), e);
        }
    });
}
