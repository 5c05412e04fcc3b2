/*
 * Picks the product workflow data that belongs to a workflow type or a product family, and hooks
 * that data up to the order, the previews and the album backgrounds. The order-side lookups go
 * through stored() and settle for nothing when no object exists, while the other functions use
 * TCtrlScreenBase::WorkflowData, which creates the object on first access.
 * InstallOrderProductWorkflows registers three providers, so it has to run before the order, a
 * preview or a background asks for them. The window holds the objects; apart from the window
 * pointer, nothing is cached here.
 */
#include "UWorkflowDataProducts.h"

#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UCtrlCommonBase.h"
#include "UQzFileSystemRes.h"
#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "UPrintOrder.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowType.h"

#include <typeinfo>

namespace {

// The stored object of class T, without creating one: the order only asks
// which product a workflow edits.
template <class T>
std::shared_ptr<T> stored(IMainFrame* main)
{
    // The class itself is the key of the lookup, and the cast turns a missing object or one of
    // another class into null, which the callers test.
    return main ? std::dynamic_pointer_cast<T>(main->getWorkflowData(typeid(T))) : nullptr;
}

// Looks the workflow data up again at each call instead of keeping it, because
// WorkflowDataFamilyReset can replace the object between two calls. The products come back as raw
// pointers and nothing here keeps them alive, so a caller should not store them across a reset.
class TOrderProductWorkflows : public IOrderProductWorkflows {
public:
    explicit TOrderProductWorkflows(IMainFrame* main)
        : fMain(main)
    {
    }
    TTirageProduct* currentPrintProduct() override
    {
        auto d = stored<TWorkflowDataProductPrint>(fMain);
        return d ? d->currentPrintProduct() : nullptr;
    }
    IArcList<TTirageProduct*> currentPrintProductList() override
    {
        auto d = stored<TWorkflowDataProductPrint>(fMain);
        return d ? d->currentPrintProductList() : nullptr;
    }
    TAlbumProduct* currentAlbumProduct() override
    {
        auto d = stored<TWorkflowDataProductAlbum>(fMain);
        return d ? d->currentAlbumProduct() : nullptr;
    }
    TTemplateProduct* currentCardProduct() override
    {
        auto d = stored<TWorkflowDataProductCard>(fMain);
        return d ? d->currentCardProduct() : nullptr;
    }
    TTemplateProduct* currentCalendarProduct() override
    {
        auto d = stored<TWorkflowDataProductCalendar>(fMain);
        return d ? d->currentCalendarProduct() : nullptr;
    }

private:
    IMainFrame* fMain;
};

} // namespace

// Two pairs of workflow types share one class: cards with designer prints, and monthly with annual
// calendars. A type without product data gives null, which workflowDataProduct turns into an
// exception.
std::shared_ptr<TWorkflowDataProductBase> WorkflowDataProductFor(IMainFrame* main, int workflowType)
{
    switch (workflowType) {
    case TWorkflowPrint:
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(main);
    case TWorkflowCard:
    case TWorkflowDesignerPrint:
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(main);
    case TWorkflowCalendarMonthly:
    case TWorkflowCalendarAnnual:
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(main);
    case TWorkflowAlbum:
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(main);
    default:
        return nullptr;
    }
}

// Callers get a non-null object or an exception: a null window and a workflow without product data
// both end in the throw.
std::shared_ptr<TWorkflowDataProductBase> TCtrlCommonBase::workflowDataProduct(IMainFrame* main)
{
    std::shared_ptr<TWorkflowDataProductBase> data = main ? WorkflowDataProductFor(main, int(main->getWorkflowType())) : nullptr;
    if (!data)
        throw Exception(QStringLiteral("TCtrlCommonBase.workflowDataProduct: invalid workflow"));
    return data;
}

std::shared_ptr<TWorkflowDataProductBase> TCtrlCommonBase::workflowDataProductCur() const
{
    return workflowDataProduct(MainFrame());
}

void InstallOrderProductWorkflows()
{
    // The previews show sample pictures of the customer's photo sources.
    TWorkflowDataProductBase::SetPreviewImageProvider(
        [](IMainFrame* main, int& idx, std::shared_ptr<void>& repository) -> TOrderImageBase* {
            // The typed reference is needed for the call; copying it into the untyped one lets the
            // caller keep the picture's repository alive while it draws the picture. The call also
            // moves idx on, so repeated calls walk through the pictures.
            IDataSourceImgRepositoryRef rep;
            TOrderImageBase* img = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(main)->imageToUseForPreview(idx, rep);
            repository = rep;
            return img;
        });
    TBgAlbumData::SetImageFactory([](IMainFrame* main, FondAlbum2* background) -> std::unique_ptr<TOrderImageBase> {
        // A background without a vignette gets no picture object, and the id is read only after
        // this test.
        const Vignette2* v = background ? background->Image().get() : nullptr;
        if (!main || !v)
            return nullptr;
        return std::make_unique<TResWebSvcVignetteBg>(main, v->VignetteId());
    });
    TPrintOrder::SetProductWorkflowsProvider(
        [](IMainFrame* main) { return std::make_shared<TOrderProductWorkflows>(main); });
}

void WorkflowDataFamilyReset(IMainFrame* main, TProductVisibilityType family)
{
    switch (family) {
    case pvt_print:
        TCtrlScreenBase::WorkflowDataReset<TWorkflowDataProductPrint>(main);
        break;
    case pvt_book:
        TCtrlScreenBase::WorkflowDataReset<TWorkflowDataProductAlbum>(main);
        break;
    case pvt_calendar:
        TCtrlScreenBase::WorkflowDataReset<TWorkflowDataProductCalendar>(main);
        break;
    case pvt_card:
    case pvt_photoprod:
        TCtrlScreenBase::WorkflowDataReset<TWorkflowDataProductCard>(main);
        // Has to follow the reset: a mode set before it would go to the object being dropped. This
        // access creates the new object, so cards and designer prints have one right after the
        // reset, unlike the other families.
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(main)->setMode(
            family == pvt_card ? TTemplateType::ClassicTemplate : TTemplateType::DesignerPrint);
        break;
    default:
        break;
    }
}

// Asking for a price goes through WorkflowData and so creates the family's data if it was not
// there yet. Exceptions derived from std::exception are logged and become "no price", so one
// failing family does not stop the caller.
std::optional<TProductPrice> WorkflowDataFamilyMinPrice(IMainFrame* main, TProductVisibilityType family)
{
    TProductPrice price;
    // A family without a priced product has no starting price to show:
    // the tile then shows none (the workflow data raise, or answer no
    // quantity).
    try {
        switch (family) {
        case pvt_print:
            price = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(main)->getMinPrice();
            break;
        case pvt_book:
            price = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(main)->getMinPrice();
            break;
        case pvt_calendar:
            price = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(main)->getMinPrice();
            break;
        case pvt_card:
            // The template type is passed as an argument, so the card price and the designer print
            // price can both be asked for whatever mode the shared object is in.
            price = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(main)->getMinPrice(
                TTemplateType::ClassicTemplate);
            break;
        case pvt_photoprod:
            price = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(main)->getMinPrice(
                TTemplateType::DesignerPrint);
            break;
        default:
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("WorkflowDataFamilyMinPrice(%1)").arg(int(family)), e);
        return std::nullopt;
    }
    // The price starts out as a default object, so the quantity tells whether a real one was
    // found: 0 gives none, 1 or more gives the price.
    if (price.qty <= 0)
        return std::nullopt;
    return price;
}
