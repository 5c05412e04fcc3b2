/*
 * Finds the cheapest price step in two passes: the first settles on a single tariff type, the
 * second compares only the rows of that type. The filter is needed because
 * TTarifList::priceCompare raises on rows of different types.
 */
#include "UCustomerTariff.h"

#include "UMainFrameIntf.h"
#include "ULabPartyContracts.h"

Tarif_TypeTarif TCustomerTariff::Of(IMainFrame* main)
{
    const Consommateur2* consumer = main ? main->GetWebSvcConsumerFull() : nullptr;
    return consumer ? consumer->TypeTarif() : Tarif_TypeTarif::Undef;
}

Tarif2* TCustomerTariff::MinimumPrice(const TTarifList* list, Tarif_TypeTarif customerType)
{
    if (!list || list->Count() == 0)
        return nullptr;
    // The first row's type is only the fallback: a customer paying in packs gets the cheapest euro
    // step when no row is in packs.
    const Tarif2* first = list->First();
    Tarif_TypeTarif type = first ? first->TypeDeTarif() : customerType;
    for (const Tarif2* t : *list)
        if (t && t->TypeDeTarif() == customerType) {
            type = customerType;
            break;
        }
    Tarif2* best = nullptr;
    for (Tarif2* t : *list) {
        if (!t || t->TypeDeTarif() != type)
            continue;
        if (!best || TTarifList::priceCompare(t, best) < 0)
            best = t;
    }
    return best;
}

Tarif2* TCustomerTariff::MinimumPrice(IMainFrame* main, const TTarifList* list)
{
    return MinimumPrice(list, Of(main));
}
