#include "UPhotosAway.h"

#include "UBrokenPhotosOut.h"
#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "ULangTexts.h"
#include "UMediaEjected.h"
#include "UOrderImage.h"
#include "UOrderingTexts.h"
#include "UPictureCheck.h"
#include "UPrintOrder.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowDataSourceQueues.h"

namespace {

// The medium the box names: the first one whose label the kiosk knows (the
// photos may lie on several), else the first one.
TPhotoMedium mediumOf(const std::vector<TOrderImageBase*>& photos)
{
    TPhotoMedium first;
    bool any = false;
    for (TOrderImageBase* photo : photos) {
        const TPhotoMedium medium = photo->Medium();
        if (!medium.label.trimmed().isEmpty() && medium.label != QLatin1String("?"))
            return medium;
        if (!any)
            first = medium;
        any = true;
    }
    return first;
}

} // namespace

QStringList TPhotosAway::Of(TPrintOrder& order)
{
    QStringList ids;
    // (only those a product holds count: a photo no product holds asks for
    // no medium)
    for (TOrderImageBase* img : order.usedImagesList())
        if (img && TPictureCheck::StateOf(img, false) == TPictureState::Away && order.ImageUsedByProduct(img)
            && !ids.contains(img->ImageID()))
            ids << img->ImageID();
    return ids;
}

std::vector<TOrderImageBase*> TPhotosAway::Photos(TPrintOrder& order, const QStringList& ids)
{
    std::vector<TOrderImageBase*> photos;
    for (const QString& id : ids)
        if (TOrderImageBase* photo = order.ImageUsedFind(id))
            photos.push_back(photo);
    return photos;
}

IMainPopupControllerRef TPhotosAway::Ask(IMainFrame* main, const QStringList& ids, std::function<void()> retry)
{
    TPrintOrder* order = main->GetOrder();
    if (!order)
        return nullptr;
    const TMediumAsk ask = TMediumAsk::For(mediumOf(Photos(*order, ids)), int(ids.size()), main->IsKiosk());
    // The store's copies of the same medium ask for it through this box
    // only: the customer answers one question, and its Retry runs them too.
    std::weak_ptr<TWorkflowDataSource> source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(main);
    const auto copiesAsked = [source](bool asked, bool retryCopies) {
        if (auto src = source.lock())
            if (TThreadTaskQueueImgCopy* copies = src->imgCopyTaskQueue()) {
                copies->MediumAskedElsewhere(asked);
                if (retryCopies)
                    copies->ForceRetryIfAnyMediaEjectedError();
            }
    };
    copiesAsked(true, false);
    return main->MessageDlgCusto(
        QStringLiteral("msgbox_warn"), ask.title, ask.text, TLangText::Named(QStringLiteral("Retry")).Text(),
        [copiesAsked, retry] {
            copiesAsked(false, true);
            if (retry)
                retry();
        },
        TLangText::Named(QStringLiteral("Cancel")).Text(),
        // Without the medium, the customer may still go on without these
        // photos: he is offered to take them out.
        [main, ids, copiesAsked] {
            copiesAsked(false, false);
            AskOut(main, ids);
        },
        false, [copiesAsked] { copiesAsked(false, false); });
}

IMainPopupControllerRef TPhotosAway::AskOut(IMainFrame* main, const QStringList& ids)
{
    TPrintOrder* order = main->GetOrder();
    if (!order)
        return nullptr;
    // One wording for one photo and for several. The question is the box's
    // title and stays in view with its buttons; the photos are named one a
    // line below it, in a text that scrolls when they are many.
    QStringList labels;
    for (TOrderImageBase* photo : Photos(*order, ids))
        labels << photo->ImageLabel();
    const QString question
        = OrderingText(ids.size() == 1 ? "Take this photo out of your order?" : "Take these photos out of your order?")
              .Text();
    return main->MessageDlgCusto(
        QStringLiteral("msgbox_question"), question, BrokenPhotosText(labels), LangTexts::Shell::Yes.Text(),
        [main, ids] { TBrokenPhotosOut::Of(main)->GiveUp(ids); }, LangTexts::Shell::No.Text(), [] {}, false,
        nullptr);
}

bool TPhotosAway::FindAgain(IMainFrame* main)
{
    TPrintOrder* order = main->GetOrder();
    if (!order)
        return false;
    const int found = order->StandInsFindAgain();
    if (found <= 0)
        return false;
    LogInfoFmt(QStringLiteral("TPhotosAway.FindAgain: %d photo(s) of the order found again"), { found });
    main->orderChanged();
    return true;
}

void TPhotosAway::AskAfterReload(IMainFrame* main)
{
    TPrintOrder* order = main->GetOrder();
    if (!order)
        return;
    const QStringList ids = Of(*order);
    if (ids.isEmpty())
        return;
    LogInfoFmt(QStringLiteral("TPhotosAway: the order came back with %d photo(s) whose files cannot be read now"),
               { int(ids.size()) });
    Ask(main, ids, [main] {
        FindAgain(main);
        AskAfterReload(main);
    });
}
