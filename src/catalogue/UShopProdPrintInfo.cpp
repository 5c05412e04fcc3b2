/*
 * Builds the print part of the catalogue from the lab's answers and keeps it in a cache file. The
 * loader fetches the consumer's formats, numbers them, asks for prices by their ids and lets
 * PrintClean drop what cannot be sold before it fetches the format and paper groups. Prices and
 * pictures are tied to the formats, so the format list has to be in place before either is
 * handled. TryLoadCreate and Save share one class registration.
 */
#include "UShopProdPrintInfo.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "ULangText.h"
#include "UShopCommonInfo.h"

KIOSK_SERIALIZABLE_DESCRIBE(
    TShopProdPrintInfo, TXMLSerializable,
    ShopListProperty<Tirage2, TTirageList>(b, "Prints", &Self::fPrintLst);
    ShopTarifProperty(b, "PrintTarifs", &Self::fPrintTarifLst);
    ShopListProperty<ImageTirage2, TTirageVisualList>(b, "PrintVisuals", &Self::fPrintVisualList);
    ShopListProperty<GroupeProduitPhotographe2, TProductGroupList>(b, "ProductGroups", &Self::fProductGroupList);
    ShopListProperty<GroupeProduitPhotographe2, TProductGroupList>(b, "SurfaceGroups", &Self::fSurfaceGroupList);
    b.Property<double>("TSprodPrintInfo", [](const Self& s) { return s.fStamp; },
                       [](Self& s, double v) { s.fStamp = v; }, nullptr);)

namespace {
const QString kPrintClass = QStringLiteral("TShopProdPrintInfo");
}

TShopProdPrintInfo::TShopProdPrintInfo()
    : fPrintLst(std::make_unique<TTirageList>(true))
    , fPrintTarifLst(std::make_unique<TPrintTarifList>())
    , fPrintVisualList(std::make_unique<TTirageVisualList>(true))
    , fProductGroupList(std::make_unique<TProductGroupList>(true))
    , fSurfaceGroupList(std::make_unique<TProductGroupList>(true))
{
}

TShopProdPrintInfo::~TShopProdPrintInfo() = default;

// Load and save both pass this function on, so a cache is read with the class names it was written
// with. A new record class in the part needs its own line here, since only registered classes are
// admitted.
void TShopProdPrintInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopProdPrintInfo::StaticClassInfo(), QStringLiteral("ShopProdPrintInfo"));
    ser.ClassRegister(Tirage2::StaticClassInfo(), QStringLiteral("Print"));
    ser.ClassRegister(Tarif2::StaticClassInfo(), QStringLiteral("Price"));
    ser.ClassRegister(ImageTirage2::StaticClassInfo(), QStringLiteral("Visual"));
    ser.ClassRegister(Vignette2::StaticClassInfo(), QStringLiteral("Vignette"));
    ser.ClassRegister(GroupeProduitPhotographe2::StaticClassInfo(), QStringLiteral("PhotographerProductGroup"));
}

std::unique_ptr<TShopProdPrintInfo> TShopProdPrintInfo::TryLoadCreate(TConfigInfo* cfg, double stamp)
{
    return LoadPart<TShopProdPrintInfo>(kPrintClass, cfg->GetShopInfoProdPrintPath(), &serializerPrepare, &stamp);
}

void TShopProdPrintInfo::Save(TConfigInfo* cfg)
{
    SavePart(kPrintClass, cfg->GetShopInfoProdPrintPath(), &serializerPrepare);
}

void TShopProdPrintInfo::PrintsDisplayOrderMem()
{
    DisplayOrderMem(*fPrintLst);
}

void TShopProdPrintInfo::PrintClean(const TShopCommonInfo& commonInfo)
{
    // Formats go first, because the loop below judges each picture by the formats that remain.
    commonInfo.tirageWithoutPriceOrChannelRemove(*fPrintLst, *fPrintTarifLst);
    // i advances only past a kept picture, since Delete moves the next one into its place. If the
    // second of three pictures is unused, index 1 is deleted and then tested again, now holding
    // the former third.
    for (int i = 0; i < fPrintVisualList->Count();) {
        if (fPrintLst->findByVisualId((*fPrintVisualList)[i]->Id()))
            ++i;
        else
            fPrintVisualList->Delete(i);
    }
}

void TShopProdPrintInfo::loadInfoFromWebSvc(IMainFrame* main, const TShopCommonInfo& shopCommon, IShopLoadCtrl* ctrl)
{
    static TLangText& txtProducts = TLangText::Create(QStringLiteral("Loading products..."));
    static TLangText& txtPrices = TLangText::Create(QStringLiteral("Loading prints prices..."));
    const ILumLabServiceRef lab = main->GetWebSvcLum();
    const Demandeur2* asker = main->GetWebSvcAsker();
    const Consommateur2* consumer = shopCommon.Consumer();
    const QString ram = QStringLiteral("(ram: %1)");

    // Replaced before the first request, so the return for an empty format list leaves no earlier
    // prices or groups behind. fPrintVisualList is not replaced here; PrintClean only removes from
    // it.
    fPrintTarifLst = std::make_unique<TPrintTarifList>();
    fPrintLst = std::make_unique<TTirageList>(true);
    fProductGroupList = std::make_unique<TProductGroupList>(true);
    fSurfaceGroupList = std::make_unique<TProductGroupList>(true);

    LogDebug(QStringLiteral("Connection: Loading print products ") + ram.arg(ShopInfoFiles::RamText()));
    // ctrl may be null; the load then runs without reporting its status.
    if (ctrl)
        ctrl->status(txtProducts.Text());
    fPrintLst = ShopListFrom<TTirageList>(lab->GetConsumerPrints(asker, consumer->Id()));
    if (fPrintLst->Count() == 0)
        return;

    // Numbered before the cleaning, so removals can leave gaps but keep the order: if the middle
    // one of 1000, 1001 and 1002 goes, 1000 and 1002 remain.
    PrintsDisplayOrderMem();
    ArrayOfint ids;
    for (const Tirage2* t : *fPrintLst)
        ids.push_back(t->Id());
    LogDebug(QStringLiteral("Connection: Loading print prices ") + ram.arg(ShopInfoFiles::RamText()));
    if (ctrl)
        ctrl->status(txtPrices.Text());
    fPrintTarifLst = TShopCommonInfo::tarifFromFlatArray(lab->GetPrintsTarifs(asker, ids));
    // A missing price list is logged but does not end the load; PrintClean decides which formats
    // stay.
    if (fPrintTarifLst->Count() == 0)
        LogError(QStringLiteral("Connection: All prints without price"));
    PrintClean(shopCommon);
    LogDebug(QStringLiteral("Connection: Print products loaded ") + ram.arg(ShopInfoFiles::RamText()));
    if (fPrintLst->Count() == 0) {
        LogError(QStringLiteral("Connection: All prints removed"));
        return;
    }
    LogDebug(QStringLiteral("Connection: Loading print products groups and surfaces ")
             + ram.arg(ShopInfoFiles::RamText()));
    // The groups are requested by the consumer's photographer id, whereas the formats were
    // requested by the consumer's own id.
    const qint32 photId = consumer->PhotographeId();
    fProductGroupList = ShopListFrom<TProductGroupList>(
        lab->GetPhotographerProductGroups(asker, photId, GroupeProduitPhotographe_TypeGroupe::Tirages_Format));
    fSurfaceGroupList = ShopListFrom<TProductGroupList>(
        lab->GetPhotographerProductGroups(asker, photId, GroupeProduitPhotographe_TypeGroupe::Tirages_TypePapier));
    LogDebug(QStringLiteral("Connection: Print products info loaded ") + ram.arg(ShopInfoFiles::RamText()));
}
