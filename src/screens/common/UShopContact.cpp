/*
 * Copies the store's and the consumer's details out of the main window's records into a plain
 * value. Missing records leave their fields at the defaults.
 */
#include "UShopContact.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UDebug.h"

TShopContact TShopContact::Read(IMainFrame* main)
{
    TShopContact c;
    if (!main)
        return c;
    // One try covers all the reads. A record that throws ends them: what was copied before it
    // stays, and what comes after keeps its defaults.
    try {
        if (const Adresse2* addr = main->GetWebSvcAddressPhotographer()) {
            c.contact = addr->Identite();
            c.street = addr->Rue();
            c.city = addr->Ville();
            c.zipCode = addr->CodePostal();
            c.phone = addr->Telephone();
        }
        if (const Photographe2* phot = main->GetWebSvcPhotographer())
            c.email = phot->Email();
        c.shopName = main->WebSvcPhotographerName();
        if (const Zebconsumer2* boot = main->GetWebSvcConsumerBoot())
            c.message = boot->Message_();
        if (const Consommateur2* full = main->GetWebSvcConsumerFull()) {
            c.packsTariff = full->TypeTarif() == Tarif_TypeTarif::Packs;
            c.packBalance = full->SoldePacks();
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TShopContact.Read"), e);
    }
    return c;
}
