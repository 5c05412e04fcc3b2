/*
 * Builds the template part of the catalogue and reduces it to items that can be used together.
 * Products, background templates and calendar designs are matched by paper size, and monthly
 * background templates also by design id, so removing one item can leave another without a
 * partner. The loader therefore fetches the lists first, then runs TemplateClean and, if a monthly
 * product was offered, CalendarClean, which repeats until nothing more falls away. The kind
 * queries need both a product and a background template of the kind.
 */
#include "UShopProdTplInfo.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "ULangText.h"
#include "UShopCommonInfo.h"
#include "UShopProdPrintInfo.h"
#include "UTemplateProduct.h"
#include "UTplCalDates.h"

#include <QDate>
#include <limits>

KIOSK_SERIALIZABLE_DESCRIBE(
    TShopProdTplInfo, TXMLSerializable,
    ShopListProperty<Tirage2, TTirageList>(b, "Templates", &Self::fTemplateLst);
    ShopTarifProperty(b, "TemplateTarifs", &Self::fTemplateTarifLst);
    ShopListProperty<ImageTirage2, TTirageVisualList>(b, "TemplateVisuals", &Self::fTemplateVisualList);
    ShopListProperty<ZebtemplateVelmora2, TTemplateVelmoraList>(b, "ZebtemplatesVelmora",
                                                                &Self::fTemplatesVelmoraList);
    ShopListProperty<TemplateCalendrier2, TTemplateCalendarList>(b, "Calendars", &Self::fTplCalendarList);
    b.Property<double>("TSprodTplInfo", [](const Self& s) { return s.fStamp; },
                       [](Self& s, double v) { s.fStamp = v; }, nullptr);)

namespace {

const QString kTplClass = QStringLiteral("TShopProdTplInfo");

// Removes (and frees) the items of an owning list that keep answers false,
// in list order.
template <class List, class Keep>
bool removeUnless(List& lst, Keep keep)
{
    bool removed = false;
    // keep is called once for each item, so it may also change the item it is given, as the
    // calendar filter does.
    for (int i = 0; i < lst.Count();) {
        if (keep(lst[i])) {
            ++i;
        } else {
            // The next item moves into position i, so i must not advance here.
            lst.Delete(i);
            removed = true;
        }
    }
    return removed;
}

} // namespace

TShopProdTplInfo::TShopProdTplInfo()
    : fTemplateLst(std::make_unique<TTirageList>(true))
    , fTemplateTarifLst(std::make_unique<TPrintTarifList>())
    , fTemplateVisualList(std::make_unique<TTirageVisualList>(true))
    , fTemplatesVelmoraList(std::make_unique<TTemplateVelmoraList>(true))
    , fTplCalendarList(std::make_unique<TTemplateCalendarList>(true))
{
}

TShopProdTplInfo::~TShopProdTplInfo() = default;

// The calendar pictures sit inside their designs and not in a list of the part, yet they need
// their own entry, since only registered classes are admitted.
void TShopProdTplInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopProdTplInfo::StaticClassInfo(), QStringLiteral("ShopProdTplInfo"));
    ser.ClassRegister(Tirage2::StaticClassInfo(), QStringLiteral("Print"));
    ser.ClassRegister(Tarif2::StaticClassInfo(), QStringLiteral("Price"));
    ser.ClassRegister(ImageTirage2::StaticClassInfo(), QStringLiteral("Visual"));
    ser.ClassRegister(ZebtemplateVelmora2::StaticClassInfo(), QStringLiteral("ZebtemplateVelmora"));
    ser.ClassRegister(Vignette2::StaticClassInfo(), QStringLiteral("Vignette"));
    ser.ClassRegister(TemplateVelmoraCadre2::StaticClassInfo(), QStringLiteral("TemplateVelmoraFrame"));
    ser.ClassRegister(TemplateCalendrier2::StaticClassInfo(), QStringLiteral("TemplateCalendar"));
    ser.ClassRegister(TemplateCalendrierImage2::StaticClassInfo(), QStringLiteral("TemplateCalendarImage"));
}

std::unique_ptr<TShopProdTplInfo> TShopProdTplInfo::TryLoadCreate(TConfigInfo* cfg, double stamp)
{
    return LoadPart<TShopProdTplInfo>(kTplClass, cfg->GetShopInfoProdTplPath(), &serializerPrepare, &stamp);
}

void TShopProdTplInfo::Save(TConfigInfo* cfg)
{
    SavePart(kTplClass, cfg->GetShopInfoProdTplPath(), &serializerPrepare);
}

// Both bounds are inclusive: Type_ 100 still counts as a card, 101 is the first photo product, and
// 0 or less matches none of the three queries. Without products the answer is false even if
// background templates of the kind are present.
bool TShopProdTplInfo::hasKind(qint32 typeMin, qint32 typeMax) const
{
    if (!hasProducts())
        return false;
    for (const ZebtemplateVelmora2* t : *fTemplatesVelmoraList)
        if (t->Type_() >= typeMin && t->Type_() <= typeMax)
            return true;
    return false;
}

bool TShopProdTplInfo::hasCalendars() const
{
    return hasKind(1, 1);
}

bool TShopProdTplInfo::hasCards() const
{
    return hasKind(2, 100);
}

bool TShopProdTplInfo::hasPhotoprod() const
{
    return hasKind(101, std::numeric_limits<qint32>::max());
}

void TShopProdTplInfo::TemplatesDisplayOrderMem()
{
    DisplayOrderMem(*fTemplateLst);
}

void TShopProdTplInfo::TemplateClean(const TShopCommonInfo& commonInfo)
{
    // Products go first, so that the background templates and pictures are then judged by the
    // products that remain.
    commonInfo.tirageWithoutPriceOrChannelRemove(*fTemplateLst, *fTemplateTarifLst);
    TemplatesVelmoraClean();
}

void TShopProdTplInfo::TemplatesVelmoraClean()
{
    // The sizes reflect the products at this moment, so the method has to run again whenever
    // products or calendar designs have been removed.
    const TTemplateSpecList specs(*fTemplateLst, false);
    removeUnless(*fTemplatesVelmoraList, [&](const ZebtemplateVelmora2* tpl) {
        if (!specs.containsSpec(tpl))
            return false;
        // A template that is not monthly needs only a fitting size. A monthly one stays as soon as
        // one linked id is found among the designs, and goes if it has no ids at all.
        if (!tpl->CalendrierMois())
            return true;
        // A monthly template prints its months on a calendar design's grid:
        // without one of the part it cannot be used.
        for (qint32 id : tpl->TemplateCalendrierIds())
            if (fTplCalendarList->findById(id))
                return true;
        return false;
    });
    removeUnless(*fTemplateVisualList,
                 [&](const ImageTirage2* v) { return fTemplateLst->findByVisualId(v->Id()) != nullptr; });
}

// The design is changed whatever the result: pictures outside the run are gone even when false is
// returned, and CalendarClean then removes the design.
bool TShopProdTplInfo::CalendarImagesClean(TemplateCalendrier2& calendar, qint32 yearMin)
{
    qint32 dateMin = 0;
    qint32 dateMax = 0;
    // Has to run before the pictures are moved out below, since it reads them to set dateMin and
    // dateMax.
    TTplCalDates::TplCalDateRangeCalc(calendar.Images(), dateMin, dateMax, yearMin);
    TemplateCalendrierImage2List kept;
    // The record hands its pictures out read-only; the pictures are moved
    // out of it here and the kept ones set back.
    TemplateCalendrierImage2List images = std::move(const_cast<TemplateCalendrierImage2List&>(calendar.Images()));
    for (auto& img : images) {
        // Null entries and pictures from before yearMin are left behind in the local list and
        // freed with it; yearMin itself is accepted.
        if (!img || img->Annee() < yearMin)
            continue;
        // Year and month become one value that can be compared with the range; both limits belong
        // to the run.
        const qint32 idx = TTplCalDates::TplCalDateCalc(img->Annee(), img->Mois());
        if (idx >= dateMin && idx <= dateMax)
            kept.push_back(std::move(img));
    }
    // A full year means at least 12 kept pictures: 12 gives true, 11 gives false.
    const bool fullYear = kept.size() > 11;
    calendar.setImages(std::move(kept));
    return fullYear;
}

void TShopProdTplInfo::CalendarClean()
{
    // Last year still counts: during 2024, pictures of 2023 and later are accepted.
    const qint32 yearMin = QDate::currentDate().year() - 1;
    // Removals can spread. A design with only 11 pictures goes, then the monthly products of its
    // size that no other design serves, then the background templates linked only to it, and in
    // the next pass the products that relied on those templates. The loop ends because each
    // further pass requires that at least one item was removed from finite lists.
    for (;;) {
        // Built anew in each pass from the remaining products, and used only by the design filter,
        // before this pass removes any product.
        const TTemplateSpecList specs(*fTemplateLst, true);
        bool removed = removeUnless(*fTplCalendarList, [&](TemplateCalendrier2* cal) {
            // The size is tested first, so a design that fits no product goes without its pictures
            // being worked through.
            return specs.containsSpec(cal->LargeurPapier(), cal->HauteurPapier(), false, true)
                && CalendarImagesClean(*cal, yearMin);
        });
        // papers may hold calendar designs or background templates, since only their two paper
        // sizes are read.
        auto servedBy = [](const Tirage2* tir, auto& papers) {
            const TTemplateSpec format = TTemplateSpec::Of(const_cast<Tirage2*>(tir));
            for (const auto* paper : papers)
                if (format.isCompatible(paper->LargeurPapier(), paper->HauteurPapier(), false, true))
                    return true;
            return false;
        };
        // The call stands to the left of || so that it always runs; with removed first, an earlier
        // removal would skip this filter. Products that are not monthly pass both filters
        // untouched.
        removed = removeUnless(*fTemplateLst,
                               [&](const Tirage2* tir) {
                                   return !tir->TemplateCalendrierMois() || servedBy(tir, *fTplCalendarList);
                               })
            || removed;
        removed = removeUnless(*fTemplateLst,
                               [&](const Tirage2* tir) {
                                   return !tir->TemplateCalendrierMois() || servedBy(tir, *fTemplatesVelmoraList);
                               })
            || removed;
        if (!removed)
            return;
        // Lost designs or products can strand background templates and pictures. These go now, so
        // that the next pass tests the products against templates that are still usable.
        TemplatesVelmoraClean();
    }
}

void TShopProdTplInfo::loadInfoFromWebSvc(IMainFrame* main, const TShopCommonInfo& shopCommon, IShopLoadCtrl* ctrl)
{
    static TLangText& txtTemplates = TLangText::Create(QStringLiteral("Loading templates..."));
    static TLangText& txtVelmora = TLangText::Create(QStringLiteral("Loading Velmora templates..."));
    static TLangText& txtPrices = TLangText::Create(QStringLiteral("Loading templates prices..."));
    static TLangText& txtCalendars = TLangText::Create(QStringLiteral("Loading calendars..."));
    const ILumLabServiceRef lab = main->GetWebSvcLum();
    const Demandeur2* asker = main->GetWebSvcAsker();
    const QString ram = QStringLiteral("(ram: %1)");
    auto status = [ctrl](const TLangText& text) {
        if (ctrl)
            ctrl->status(text.Text());
    };

    // Frame details cached for the previous templates no longer apply.
    main->Config()->CleanShopTplInfoFiles();
    // Emptied up front, so the return for no products leaves nothing of an earlier load in these
    // four lists. The picture list is not replaced here; cleaning only removes from it.
    fTemplateLst = std::make_unique<TTirageList>(true);
    fTplCalendarList = std::make_unique<TTemplateCalendarList>(true);
    fTemplatesVelmoraList = std::make_unique<TTemplateVelmoraList>(true);
    fTemplateTarifLst = std::make_unique<TPrintTarifList>();

    LogDebug(QStringLiteral("Connection: Loading templates products ") + ram.arg(ShopInfoFiles::RamText()));
    status(txtTemplates);
    fTemplateLst = ShopListFrom<TTirageList>(lab->GetConsumerTemplates(asker, shopCommon.Consumer()->Id()));
    if (fTemplateLst->Count() == 0)
        return;

    TemplatesDisplayOrderMem();
    ArrayOfint ids;
    bool monthly = false;
    for (const Tirage2* t : *fTemplateLst) {
        ids.push_back(t->Id());
        // One monthly product is enough for the calendar designs to be requested; this is noted
        // before any product is removed.
        monthly = monthly || t->TemplateCalendrierMois();
    }
    LogDebug(QStringLiteral("Connection: Loading velmora templates ") + ram.arg(ShopInfoFiles::RamText()));
    status(txtVelmora);
    fTemplatesVelmoraList = ShopListFrom<TTemplateVelmoraList>(lab->GetZebtemplatesVelmoraBase(asker));

    LogDebug(QStringLiteral("Connection: Loading templates prices ") + ram.arg(ShopInfoFiles::RamText()));
    status(txtPrices);
    fTemplateTarifLst = TShopCommonInfo::tarifFromFlatArray(lab->GetPrintsTarifs(asker, ids));
    if (fTemplateTarifLst->Count() == 0)
        LogError(QStringLiteral("Connection: All templates without price"));

    // The designs have to be loaded before TemplateClean, which removes monthly background
    // templates whose design ids are not in fTplCalendarList. Without a monthly product the list
    // stays empty and all monthly background templates go.
    if (monthly) {
        LogDebug(QStringLiteral("Connection: Loading templates calendars ") + ram.arg(ShopInfoFiles::RamText()));
        status(txtCalendars);
        fTplCalendarList = ShopListFrom<TTemplateCalendarList>(lab->GetTemplatesCalendrier(asker));
        if (fTplCalendarList->Count() == 0)
            LogError(QStringLiteral("Connection: No calendar available"));
    }
    TemplateClean(shopCommon);
    LogDebug(QStringLiteral("Connection: Templates products loaded ") + ram.arg(ShopInfoFiles::RamText()));
    // Runs after TemplateClean, so a monthly product that cannot be sold no longer keeps a design
    // alive.
    if (monthly) {
        CalendarClean();
        if (fTplCalendarList->Count() == 0)
            LogError(QStringLiteral("Connection: All calendars removed"));
    }
    if (fTemplateLst->Count() == 0)
        LogError(QStringLiteral("Connection: All templates removed"));
}
