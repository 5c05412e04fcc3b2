/*
 * Turns the catalogue's print formats into the lists and priced choices the print screens show,
 * and keeps the print products of the visit. getPrintProductListNoFilter is the root: it leaves
 * out formats that cannot be offered and merges those of one kind through TTirageSpecList. The
 * group, size and finish lists are each filtered from the list before them and kept until a setter
 * drops them. The finish and group choices are computed from these lists, with prices from
 * TTirageSpecList::getMinimumPrice. The lists hold pointers to the catalogue's own formats, not
 * copies.
 */
#include "UWorkflowDataProductPrint.h"

#include "UAppExceptions.h"
#include "UCatalogueLists.h"
#include "UCataloguePrices.h"
#include "UCustomerTariff.h"
#include "UDebug.h"
#include "ULangTexts.h"
#include "UPrintOrder.h"
#include "UPrintService.h"
#include "UTirageProduct.h"
#include "UWebSvcConnection.h"

namespace {

TLangText& txtKioskPrinterUnanswered = TLangText::Create(QStringLiteral(
    "The kiosk printer cannot print now and needs the staff: prints made at the kiosk are not offered for the moment."));

IArcList<Tirage2*> newList()
{
    return TArcList<Tirage2*>::Create();
}

// Copies the kept pointers into a new list in the source's order. The source is left as it was,
// which matters because it is usually itself a cached list that other filters start from.
IArcList<Tirage2*> filtered(const IArcList<Tirage2*>& source, const std::function<bool(const Tirage2*)>& keep)
{
    IArcList<Tirage2*> out = newList();
    for (int i = 0; i < source->GetCount(); ++i)
        if (keep(source->GetItem(i)))
            out->Add(source->GetItem(i));
    return out;
}

} // namespace

// ------------------------------------------------------------------ TTirageSpecList

Tarif2* TTirageSpecList::getMinimumPrice(IMainFrame* main, const Tirage2* tirage)
{
    TPrintTarifList* prices = main->GetWebSvcPrintPrices();
    if (!prices)
        throw Exception(QStringLiteral("TWorkflowDataProductPrint.getMinimumPrice: no price list"));
    // The list may offer each step in money and in packs: the customer is
    // shown the steps he pays with.
    return TCustomerTariff::MinimumPrice(main, prices->Items(tirage->Id()));
}

// Positive when the first format is dearer, 0 when both cost the same. Each side is its cheapest
// row, so this raises the same exception as getMinimumPrice without a price list.
int TTirageSpecList::TiragePriceCompare(IMainFrame* main, const Tirage2* tir1, const Tirage2* tir2)
{
    return TTarifList::priceCompare(getMinimumPrice(main, tir1), getMinimumPrice(main, tir2));
}

// Border, finish, prefix and size-text flag must all match, so a bordered and a borderless format
// of one size stay two entries. With bGrpOk false the group is not compared at all.
int TTirageSpecList::TirageSpecFind(const Tirage2* t, bool bGrpOk) const
{
    for (int i = 0; i < Count(); ++i) {
        const TTirageSpec& s = fItems[size_t(i)];
        if (bGrpOk && s.group != t->NumeroGroupeFormat())
            continue;
        // Orientation does not separate kinds: a 10 by 15 format finds an entry stored as 15 by
        // 10.
        const bool sameSize = (s.width == t->Largeur() && s.height == t->Longueur())
            || (s.width == t->Longueur() && s.height == t->Largeur());
        if (sameSize && s.finish == t->NumeroGroupePapier() && s.border == t->AvecMarges()
            && s.prefix == t->Prefixe() && s.hideSizeTxt == t->MasquerFormatTirage())
            return i;
    }
    return -1;
}

// Use the same bGrpOk for the whole life of a list: entries added without it store group 0 and
// would not be found later by a format that has a group.
void TTirageSpecList::TirageAdd(Tirage2* t, bool bGrpOk)
{
    const int i = TirageSpecFind(t, bGrpOk);
    if (i < 0) {
        TTirageSpec s;
        s.group = bGrpOk ? t->NumeroGroupeFormat() : 0;
        s.width = t->Largeur();
        s.height = t->Longueur();
        s.finish = t->NumeroGroupePapier();
        s.prefix = t->Prefixe();
        s.hideSizeTxt = t->MasquerFormatTirage();
        s.border = t->AvecMarges();
        s.tirage = t;
        fItems.push_back(s);
        return;
    }
    // Only the format pointer is replaced; the entry keeps its place and the fields that define
    // its kind, so the order stays that of first appearance. With 0.20 kept, a format at 0.15 or
    // at 0.20 takes over and one at 0.25 is ignored.
    TTirageSpec& s = fItems[size_t(i)];
    if (TiragePriceCompare(fMain, s.tirage, t) >= 0)
        s.tirage = t;
}

IArcList<Tirage2*> TTirageSpecList::TirageList() const
{
    IArcList<Tirage2*> out = newList();
    for (const TTirageSpec& s : fItems)
        out->Add(s.tirage);
    return out;
}

// ------------------------------------------------------------------ TGroupIdChoice

QString TGroupIdChoice::PriceAsString(IMainFrame* main) const
{
    if (!fMinPrice)
        return QString();
    // A row is priced either in packs or in money, and the two use different formatters. Both
    // money types read the same cost field.
    switch (fMinPrice->TypeDeTarif()) {
    case Tarif_TypeTarif::Packs:
        return main->pricePackToStr(fMinPrice->CoutEnPacks(), true);
    case Tarif_TypeTarif::EurosMagasin:
    case Tarif_TypeTarif::EurosCB:
        return main->priceToStr(Money::FromDouble(fMinPrice->CoutEnPrix()), true);
    default:
        return QString();
    }
}

QString TGroupIdChoice::FullDescription(IMainFrame* main) const
{
    QString s = LangTexts::Catalogue::From.Text({ PriceAsString(main) });
    const QString d = Description();
    if (!d.isEmpty())
        s += QLatin1Char('\n') + d;
    return s;
}

// Id 0 stands for the single choice made when no format has a surface; it has no text to look up,
// so the name is empty.
QString TGroupIdChoiceFinish::Name() const
{
    return GroupId() == 0 ? QString() : LangTexts::Order::PaperTypes.Text(GroupId());
}

QString TGroupIdChoiceFinish::Description() const
{
    return GroupId() == 0 ? QString() : LangTexts::Catalogue::PaperTypeDescs.Text(GroupId());
}

QString TGroupIdChoicePrintGroup::Name() const
{
    return GroupId() == 0 ? QString() : LangTexts::Catalogue::PrintFormats.Text(GroupId());
}

// ------------------------------------------------------------------ TWorkflowDataProductPrint

TWorkflowDataProductPrint::TWorkflowDataProductPrint(IMainFrame* main)
    : TWorkflowDataProductBase(main)
{
}

// Defined here and not in the header, where TPrintQueue is only declared: destroying the queue
// list needs the complete type.
TWorkflowDataProductPrint::~TWorkflowDataProductPrint() = default;

// Drops the three results that start from the size-filtered list. Any new cache built on that list
// must be reset here too, or it would go on showing the formats of the former size.
void TWorkflowDataProductPrint::dropSizeCaches()
{
    fPrintProductListWithSizeFilter.reset();
    fPrintProductListWithSizeAndFinishFilter.reset();
    fPrintFinishListWithSizeFilter.reset();
}

// The size lists are filtered from the group list, so they go stale with it. The unfiltered list
// and the group choices stay, as they do not depend on the chosen group.
void TWorkflowDataProductPrint::dropGroupCaches()
{
    fPrintProductListWithGroupFilter.reset();
    fPrintFinishListWithGroupFilter.reset();
    fPrintProductListWithGroupAndFinishFilter.reset();
    dropSizeCaches();
}

void TWorkflowDataProductPrint::setGroup(qint32 v)
{
    dropGroupCaches();
    fGroup = v;
}

void TWorkflowDataProductPrint::setFilterWidth(qint32 v)
{
    dropSizeCaches();
    fFilterWidth = v;
}

void TWorkflowDataProductPrint::setFilterHeight(qint32 v)
{
    dropSizeCaches();
    fFilterHeight = v;
}

void TWorkflowDataProductPrint::setHideSizeTxt(bool v)
{
    dropSizeCaches();
    fHideSizeTxt = v;
}

void TWorkflowDataProductPrint::setPrefix(const QString& v)
{
    dropSizeCaches();
    fPrefix = v;
}

// Only the two lists filtered by finish are dropped. The finish choices list every surface
// available for the size or group, whichever one is chosen, so they remain valid.
void TWorkflowDataProductPrint::setFinish(qint32 v)
{
    fPrintProductListWithSizeAndFinishFilter.reset();
    fPrintProductListWithGroupAndFinishFilter.reset();
    fFinish = v;
}

// The checks run from cheap to costly, so the print service is asked only for a format that names
// a kiosk printer, in a kiosk mode, at a store with an operator code.
bool TWorkflowDataProductPrint::isPrintableHere(const Tirage2* t)
{
    if (t->ImprimanteBorneId() == 0)
        return true;
    const quint8 mode = fMain->QzConnectionMode();
    if (mode != kConnecModeKioskL && mode != kConnecModeKioskO)
        return false;
    // Printing on the kiosk asks for the store's operator code: a store
    // without one would see the order refused once completed.
    if (!TCataloguePrices::OperatorCodeSet(fMain->GetWebSvcPhotographer()))
        return false;
    // The print service's queues are read once per visit's data, when a
    // format names a kiosk printer; the send finds its queue by the same
    // rule.
    if (!fPrinters) {
        bool answered = false;
        // The pointer is set even when no queue comes back, so the service is asked once per
        // object. A service that was silent then counts as silent for the rest of the object's
        // life.
        fPrinters = std::make_unique<QList<TPrintQueue>>(TPrintService::Queues(TPrintService::kAnswerBoundMs, &answered));
        fPrintServiceSilent = !answered;
    }
    // No queue to look in: the name is not logged as one the store did not
    // install.
    if (fPrintServiceSilent)
        return false;
    return !TPrintService::QueueFind(t->ImprimanteBorneNomWindows(), *fPrinters).isEmpty();
}

// The silent flag is set only while isPrintableHere checks a format, so this has nothing to tell
// until the format list has been built.
void TWorkflowDataProductPrint::KioskPrinterUnansweredTell()
{
    if (!fPrintServiceSilent || fPrintServiceSilentTold)
        return;
    // Set before the box is shown, so a call arriving while it is open does not open a second one.
    fPrintServiceSilentTold = true;
    fMain->ShowWarning(txtKioskPrinterUnanswered.Text(), nullptr);
}

// Builds the list the others derive from, once per object; no setter drops it. Without a format
// list from the service, an empty list is built and kept. Merging two formats of one kind compares
// their prices, so it raises an exception when the price list is absent.
IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListNoFilter()
{
    if (fPrintProductList)
        return fPrintProductList;
    TTirageList* formats = fMain->GetWebSvcPrintProducts();
    bool withGroups = false;
    bool withSurfaces = false;
    if (formats)
        for (Tirage2* t : *formats) {
            withGroups = withGroups || t->NumeroGroupeFormat() != 0;
            withSurfaces = withSurfaces || t->NumeroGroupePapier() != 0;
        }
    // The groups are requested only if some format has one. An absent or empty group list becomes
    // null, which switches off both the group check below and the group's part in telling kinds
    // apart, instead of rejecting every format.
    TProductGroupList* groups = withGroups ? fMain->GetWebSvcPrintGroups() : nullptr;
    if (groups && groups->Count() == 0)
        groups = nullptr;
    TProductGroupList* surfaces = withSurfaces ? fMain->GetWebSvcPrintSurfaces() : nullptr;
    if (surfaces && surfaces->Count() == 0)
        surfaces = nullptr;

    TTirageSpecList specs(fMain);
    if (formats)
        for (Tirage2* t : *formats) {
            // Once groups are in use, a format whose group is not in the list is left out.
            if (groups && !groups->findById(t->NumeroGroupeFormat()))
                continue;
            // A format without surface among formats with surfaces is sold
            // as the lab's standard surface 11.
            if (withSurfaces && t->NumeroGroupePapier() == 0)
                t->setNumeroGroupePapier(11);
            if (surfaces && !surfaces->findById(t->NumeroGroupePapier()))
                continue;
            if (!isPrintableHere(t))
                continue;
            // Runs last, so a cheaper format that cannot be printed here never displaces one of
            // the same kind that can.
            specs.TirageAdd(t, groups != nullptr);
        }
    fPrintProductList = specs.TirageList();
    return fPrintProductList;
}

// Group 0 means no group chosen and keeps every format.
IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListWithGroupFilter()
{
    if (!fPrintProductListWithGroupFilter) {
        const qint32 g = fGroup;
        fPrintProductListWithGroupFilter = filtered(getPrintProductListNoFilter(), [g](const Tirage2* t) {
            return g == 0 || t->NumeroGroupeFormat() == g;
        });
    }
    return fPrintProductListWithGroupFilter;
}

// Width and height are compared in the format's own orientation: a filter of 10 by 15 does not
// match a format stored as 15 by 10, so both values should be taken from an offered format. Border
// is not compared, so the bordered and borderless versions of a size both stay in the list.
IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListWithSizeFilter()
{
    if (!fPrintProductListWithSizeFilter) {
        // No size chosen yet gives an empty list, unlike group 0, which lets everything through.
        if (fFilterWidth == 0 && fFilterHeight == 0) {
            fPrintProductListWithSizeFilter = newList();
        } else {
            fPrintProductListWithSizeFilter = filtered(getPrintProductListWithGroupFilter(), [this](const Tirage2* t) {
                return t->Largeur() == fFilterWidth && t->Longueur() == fFilterHeight && t->Prefixe() == fPrefix
                    && t->MasquerFormatTirage() == fHideSizeTxt;
            });
        }
    }
    return fPrintProductListWithSizeFilter;
}

IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListWithSizeAndFinishFilter()
{
    if (!fPrintProductListWithSizeAndFinishFilter) {
        const qint32 f = fFinish;
        fPrintProductListWithSizeAndFinishFilter = filtered(
            getPrintProductListWithSizeFilter(), [f](const Tirage2* t) { return t->NumeroGroupePapier() == f; });
    }
    return fPrintProductListWithSizeAndFinishFilter;
}

// Finish 0 is an ordinary value here, not a wildcard. When the catalogue has surfaces, every
// offered format has a nonzero one, so the list is empty until setFinish is given a real surface;
// when it has none, 0 matches all formats.
IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListWithGroupAndFinishFilter()
{
    if (!fPrintProductListWithGroupAndFinishFilter) {
        const qint32 f = fFinish;
        fPrintProductListWithGroupAndFinishFilter = filtered(
            getPrintProductListWithGroupFilter(), [f](const Tirage2* t) { return t->NumeroGroupePapier() == f; });
    }
    return fPrintProductListWithGroupAndFinishFilter;
}

IArcList<Tirage2*> TWorkflowDataProductPrint::getPrintProductListForSizeChoice()
{
    return fMain->isAltPrintWorkflow() ? getPrintProductListWithGroupAndFinishFilter()
                                       : getPrintProductListWithGroupFilter();
}

Tarif2* TWorkflowDataProductPrint::getMinimumPrice(const Tirage2* tirage)
{
    return TTirageSpecList::getMinimumPrice(fMain, tirage);
}

namespace {

// Adds a format's cheapest row to a choice: the choice keeps its row on
// equal prices.
void lowerChoicePrice(TGroupIdChoice* choice, Tarif2* row)
{
    if (!choice->MinPrice()) {
        choice->SetMinPrice(row);
        return;
    }
    if (TTarifList::priceCompare(row, choice->MinPrice()) < 0)
        choice->SetMinPrice(row);
}

} // namespace

// Works in one of three ways: one nameless choice without price if no format has a surface, the
// service's surfaces in their order if it lists any, or else the surfaces found on the formats in
// order of first appearance.
void TWorkflowDataProductPrint::buildFinishChoices(const IArcList<Tirage2*>& formats, TOwnerList<TGroupIdChoice>& out)
{
    bool anySurface = false;
    for (int i = 0; i < formats->GetCount(); ++i)
        anySurface = anySurface || formats->GetItem(i)->NumeroGroupePapier() != 0;
    if (!anySurface) {
        out.Add(new TGroupIdChoiceFinish(0, nullptr));
        return;
    }
    TProductGroupList* surfaces = fMain->GetWebSvcPrintSurfaces();
    if (surfaces && surfaces->Count() > 0) {
        for (GroupeProduitPhotographe2* g : *surfaces) {
            TGroupIdChoice* choice = nullptr;
            for (int i = 0; i < formats->GetCount(); ++i) {
                Tirage2* t = formats->GetItem(i);
                if (t->NumeroGroupePapier() != g->NumeroRessource())
                    continue;
                // The choice is created at the first matching format, so a surface that no format
                // uses is not offered. Later matches can only lower its price: formats at 0.30,
                // 0.20 and 0.25 leave it at 0.20.
                if (!choice) {
                    choice = new TGroupIdChoiceFinish(g->NumeroRessource(), getMinimumPrice(t));
                    out.Add(choice);
                } else {
                    lowerChoicePrice(choice, getMinimumPrice(t));
                }
            }
        }
        return;
    }
    for (int i = 0; i < formats->GetCount(); ++i) {
        Tirage2* t = formats->GetItem(i);
        TGroupIdChoice* choice = nullptr;
        // Looks for a choice already made for this surface, so each surface appears once however
        // many formats share it.
        for (TGroupIdChoice* c : out)
            if (c->GroupId() == t->NumeroGroupePapier())
                choice = c;
        if (!choice)
            out.Add(new TGroupIdChoiceFinish(t->NumeroGroupePapier(), getMinimumPrice(t)));
        else
            lowerChoicePrice(choice, getMinimumPrice(t));
    }
}

const TOwnerList<TGroupIdChoice>& TWorkflowDataProductPrint::getPrintFinishListWithSizeFilter()
{
    if (!fPrintFinishListWithSizeFilter) {
        fPrintFinishListWithSizeFilter = std::make_unique<TOwnerList<TGroupIdChoice>>(true);
        buildFinishChoices(getPrintProductListWithSizeFilter(), *fPrintFinishListWithSizeFilter);
    }
    return *fPrintFinishListWithSizeFilter;
}

const TOwnerList<TGroupIdChoice>& TWorkflowDataProductPrint::getPrintFinishListWithGroupFilter()
{
    if (!fPrintFinishListWithGroupFilter) {
        fPrintFinishListWithGroupFilter = std::make_unique<TOwnerList<TGroupIdChoice>>(true);
        buildFinishChoices(getPrintProductListWithGroupFilter(), *fPrintFinishListWithGroupFilter);
    }
    return *fPrintFinishListWithGroupFilter;
}

// Built from the unfiltered list, so the choices and their prices do not change with the group,
// size or finish chosen, and no setter drops them.
const TOwnerList<TGroupIdChoice>& TWorkflowDataProductPrint::getPrintGroupList()
{
    if (fPrintGroupList)
        return *fPrintGroupList;
    fPrintGroupList = std::make_unique<TOwnerList<TGroupIdChoice>>(true);
    IArcList<Tirage2*> offered = getPrintProductListNoFilter();
    bool anyGroup = false;
    for (int i = 0; i < offered->GetCount(); ++i)
        anyGroup = anyGroup || offered->GetItem(i)->NumeroGroupeFormat() != 0;
    TProductGroupList* groups = anyGroup ? fMain->GetWebSvcPrintGroups() : nullptr;
    if (groups && groups->Count() > 0) {
        for (GroupeProduitPhotographe2* g : *groups) {
            TGroupIdChoice* choice = nullptr;
            for (int i = 0; i < offered->GetCount(); ++i) {
                Tirage2* t = offered->GetItem(i);
                if (t->NumeroGroupeFormat() != g->NumeroRessource())
                    continue;
                if (!choice) {
                    choice = new TGroupIdChoicePrintGroup(g->NumeroRessource(), getMinimumPrice(t));
                    fPrintGroupList->Add(choice);
                } else {
                    lowerChoicePrice(choice, getMinimumPrice(t));
                }
            }
        }
    } else {
        // Id 0 given to setGroup lets every format through, so the steps that follow work the same
        // without product groups.
        fPrintGroupList->Add(new TGroupIdChoicePrintGroup(0, nullptr));
    }
    return *fPrintGroupList;
}

// ------------------------------------------------------------------ products

void TWorkflowDataProductPrint::setCurrentPrintProduct(TTirageProduct* product)
{
    // Null clears the current product but leaves the visit's list as it is, so the earlier
    // products still count in HasImageSelected and ImageSelectedCount.
    fCurrentPrintProduct = product;
    IArcList<TTirageProduct*> list = currentPrintProductList();
    if (product && !list->Contains(product))
        list->Add(product);
}

IArcList<TTirageProduct*> TWorkflowDataProductPrint::currentPrintProductList()
{
    if (!fCurrentPrintProductList)
        fCurrentPrintProductList = TArcList<TTirageProduct*>::Create();
    return fCurrentPrintProductList;
}

bool TWorkflowDataProductPrint::HasImageSelected()
{
    if (!fCurrentPrintProductList)
        return false;
    for (int i = 0; i < fCurrentPrintProductList->GetCount(); ++i)
        if (fCurrentPrintProductList->GetItem(i)->HasImgsAvailable())
            return true;
    return false;
}

// Goes through the whole order but counts only formats whose product belongs to this visit:
// pictures with 3 and 2 copies here and 4 for another product add up to 5.
int TWorkflowDataProductPrint::ImageSelectedCount()
{
    if (!fCurrentPrintProductList)
        return 0;
    TPrintOrder* order = fMain->GetOrder();
    if (!order)
        return 0;
    // Summed in 64 bits so that large quantities cannot overflow before QuantitySum gives the int
    // result.
    qint64 count = 0;
    for (TImageTirageGroupData* entry : order->ImagesSelectionneesTirage())
        for (TImageTirageData* fmt : entry->LstFormats())
            if (fCurrentPrintProductList->Contains(fmt->Product()))
                count += fmt->Quantity();
    return QuantitySum(count);
}

TProduct* TWorkflowDataProductPrint::CurrentProduct()
{
    return fCurrentPrintProduct;
}

bool TWorkflowDataProductPrint::isUsingImage(TOrderImageBase* image)
{
    return fCurrentPrintProduct && fCurrentPrintProduct->IsImageUsed(image);
}

// Compares the cheapest row of each offered format and keeps the first of equal ones. Formats
// without a row are skipped; if none has one, or nothing is offered, it raises an exception, so
// callers must expect that on an empty catalogue.
TProductPrice TWorkflowDataProductPrint::getMinPrice()
{
    IArcList<Tirage2*> offered = getPrintProductListNoFilter();
    Tarif2* best = nullptr;
    for (int i = 0; i < offered->GetCount(); ++i) {
        Tarif2* row = getMinimumPrice(offered->GetItem(i));
        if (!row)
            continue;
        if (!best || TTarifList::priceCompare(row, best) < 0)
            best = row;
    }
    if (!best)
        throw Exception(QStringLiteral("TWorkflowDataProductPrint.getMinPrice: no product"));
    return PriceFromTarif(best, QStringLiteral("TWorkflowDataProductPrint"));
}
