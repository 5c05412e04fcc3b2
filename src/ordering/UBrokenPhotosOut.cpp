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
#include "UPictureCheck.h"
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
    Of(main)->Found(std::vector<TOrderImageBase*> { photo });
}

void TBrokenPhotosOut::Found(const std::vector<TOrderImageBase*>& photos)
{
    QStringList ids;
    for (TOrderImageBase* photo : photos)
        if (photo)
            ids << photo->ImageID();
    Found(ids);
}

void TBrokenPhotosOut::Found(const QStringList& ids)
{
    for (const QString& id : ids)
        pendingAdd(id, false);
    // From the event loop: the finder (a read's end, the cart's Next) ends
    // what it does first.
    later(0);
}

void TBrokenPhotosOut::GiveUp(const QStringList& ids)
{
    for (const QString& id : ids) {
        LogInfoFmt(QStringLiteral("TBrokenPhotosOut: the customer goes on without %s"), { id });
        pendingAdd(id, true);
    }
    later(0);
}

void TBrokenPhotosOut::pendingAdd(const QString& id, bool givenUp)
{
    if (id.isEmpty())
        return;
    for (TPending& p : fPending)
        if (p.id == id) {
            p.givenUp = p.givenUp || givenUp;
            return;
        }
    fPending.push_back({ id, givenUp });
}

IMainPopupControllerRef TBrokenPhotosOut::Box() const
{
    IMainPopupControllerRef box = fBox.lock();
    return box && fMain && fMain->popupShownGet(0) == box ? box : nullptr;
}

bool TBrokenPhotosOut::screenLetsGo() const
{
    const TWorkflowStep step = fMain->WorkflowStep();
    if (stepShowsNoPhoto(step))
        return true;
    const IMainStepControllerRef ctrl = activeStep(fMain);
    if (step == &WorkflowSteps::TCtrlShoppingCart)
        return dynamic_cast<TCtrlShoppingCart*>(ctrl.get()) != nullptr;
    // The print list: its cells let the photo's prints go first, and the
    // print products it fills stay, empty or not.
    if (step == &WorkflowSteps::TCtrlSelectImagePrint)
        return dynamic_cast<TCtrlSelectImagePrint*>(ctrl.get()) != nullptr;
    return false;
}

bool TBrokenPhotosOut::takeOut(TPrintOrder& order, TOrderImageBase* photo)
{
    const IMainStepControllerRef ctrl = activeStep(fMain);
    // The print list's cells of the photo let their prints go first.
    auto* prints = dynamic_cast<TCtrlSelectImagePrint*>(ctrl.get());
    if (prints && prints->List()) {
        std::vector<const TImageTirageData*> held;
        if (TImageTirageGroupData* group = order.ImagesSelectionneesTirageFind(photo))
            for (TImageTirageData* format : group->LstFormats())
                held.push_back(format);
        prints->List()->printsForget(held);
    }
    const TPhotoTakenOut out = order.PhotoTakeOut(photo, prints != nullptr);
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
        const std::vector<TPending> pending = fPending;
        for (const TPending& p : pending) {
            // The photo of that id now: the one found may be gone, and
            // another one made in its place since.
            TOrderImageBase* photo = order->ImageUsedFind(p.id);
            const bool goes = photo
                && (p.givenUp || TPictureCheck::StateInOrder(*order, photo) == TPictureState::Broken);
            if (!goes) {
                std::erase_if(fPending, [&p](const TPending& q) { return q.id == p.id; });
                continue;
            }
            if (!screenLetsGo())
                continue;
            std::erase_if(fPending, [&p](const TPending& q) { return q.id == p.id; });
            const QString label = photo->ImageLabel();
            // A photo nothing holds any more (taken out already) is not
            // told again.
            if (!takeOut(*order, photo))
                continue;
            LogInfoFmt(QStringLiteral("TBrokenPhotosOut: %s taken out of the order"), { label });
            changed = true;
            // Chosen by the customer, or named already (Print All's or
            // Select All's left-out message): not told.
            if (p.givenUp || photo->BrokenTold())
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

EPhotosBroken::EPhotosBroken(const std::vector<TOrderImageBase*>& photos, const QString& message)
    : EUser(message)
{
    for (TOrderImageBase* photo : photos)
        if (photo && !fPhotoIds.contains(photo->ImageID()))
            fPhotoIds << photo->ImageID();
}
