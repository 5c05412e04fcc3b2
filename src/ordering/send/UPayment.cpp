/*
 * Checks the order's total, then lets its price type choose the payment code passed to
 * WebSvcOrderPayment. CheckTotal makes the same price test on its own, so that it can run before
 * posting.
 */
#include "UPayment.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UDebug.h"
#include "ULabPartyContracts.h"
#include "UPrintOrder.h"

TPayment::TPayment(IMainFrame* main, TPrintOrder* order)
    : fmain(main)
    , forder(order)
{
}

void TPayment::CheckTotal(TPrintOrder& order)
{
    if (order.totalPrice().price <= 0)
        throw Exception(QStringLiteral("Order with invalid price !"));
}

bool TPayment::makePaymentPer2ndThread()
{
    // One reading serves both the check and the switch, so the amount and the type belong
    // together.
    const TProductPrice total = forder->totalPrice();
    if (total.price <= 0)
        throw Exception(QStringLiteral("Order with invalid price !"));
    switch (total.priceType) {
    case Tarif_TypeTarif::Packs:
        forder->WebSvcOrderPayment(fmain, QStringLiteral("PAK"));
        return true;
    case Tarif_TypeTarif::EurosMagasin:
        forder->WebSvcOrderPayment(fmain, QStringLiteral("EUR"));
        return true;
    case Tarif_TypeTarif::EurosCB: {
        const Photographe2* phot = fmain->GetWebSvcPhotographer();
        return !(phot && phot->OptionPaiementEnLigneDisponible());
    }
    default:
        break;
    }
    // A price type without a case ends here, after the total has passed its check.
    throw Exception(QStringLiteral("Invalid order price type!"));
}
