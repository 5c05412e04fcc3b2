/*
 * Serves cards and designer prints from one template catalogue, split by template type: up to 100
 * is a card, above 100 a designer print. The mode selects which of the two format lists is
 * searched and what type a preview gets, while the theme narrows templates and formats to one
 * type. Lists are built on first request and kept; changing the theme drops those that depend on
 * it. Opening a product or starting to fill it asks for the frame details of its first page.
 * Previews can be built before those details arrive and completed afterwards.
 */
#include "UWorkflowDataProductCard.h"

#include "UAppExceptions.h"
#include "UCatalogueLists.h"
#include "UCtrlScreenBase.h"
#include "UCustomizedPage.h"
#include "UPrintOrder.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UVisualsInfos.h"

#include <algorithm>

namespace {

const QString kCardWho = QStringLiteral("TWorkflowDataProductCard");

// Counts 0 for a null product and for one of another class, so both look the same as a product
// without photo frames.
int customizableFrames(TTemplateProduct* prod)
{
    auto* impl = dynamic_cast<TTemplateProductImpl*>(prod);
    return impl ? impl->GetNbCustomizableFrames() : 0;
}

} // namespace

TWorkflowDataProductCard::TWorkflowDataProductCard(IMainFrame* main)
    : TWorkflowDataProductBase(main)
{
}

TWorkflowDataProductCard::~TWorkflowDataProductCard() = default;

void TWorkflowDataProductCard::setCardTheme(qint32 v)
{
    // Setting the same theme again keeps both lists. The format lists for all cards and all
    // designer prints are not touched below, because they do not depend on the theme.
    if (v == fCardTheme)
        return;
    fCardTheme = v;
    fCardTemplateVelmoraDataList.reset();
    fCardProductListForTheme.reset();
}

void TWorkflowDataProductCard::setCurrentCardProduct(TTemplateProduct* product)
{
    fCurrentCardProduct = product;
    // The request goes out even when the same product is set again; a null product is accepted and
    // simply loads nothing.
    loadInfo();
}

void TWorkflowDataProductCard::loadInfo()
{
    IArcList<TCustomizedPageBase*> pages = fCurrentCardProduct ? fCurrentCardProduct->GetPagesList() : nullptr;
    if (!pages || pages->GetCount() == 0)
        return;
    // The first page stands for the whole product: its template supplies the type and the paper
    // size for the request. A product without pages, or whose first page has no template, loads
    // nothing.
    auto* page = dynamic_cast<TCustomizedPage*>(pages->GetItem(0));
    if (!page || !page->TplVelmora())
        return;
    const ZebtemplateVelmora2* tpl = page->TplVelmora();
    fMain->LoadWebSvcTemplateVelmoraInfo(tpl->Type_(), tpl->HauteurPapier(), tpl->LargeurPapier());
}

int TWorkflowDataProductCard::askedPageNum()
{
    const int n = fAskedPageNum;
    // Reading clears the request, so it takes effect once: 3 is returned as 3, and the following
    // call gives 1.
    fAskedPageNum = 0;
    return n == 0 ? 1 : n;
}

void TWorkflowDataProductCard::checkLang()
{
    const QString lang = fMain->Lang();
    if (lang == fLangForCache)
        return;
    fCardThemeList.reset();
    fCardTemplateVelmoraDataList.reset();
    fLangForCache = lang;
}

// The reference points into the cached list, which a later call destroys if the language has
// changed in the meantime. Callers must not keep it beyond such a change.
const QList<qint32>& TWorkflowDataProductCard::getCardThemeList()
{
    checkLang();
    if (!fCardThemeList) {
        auto list = std::make_unique<QList<qint32>>();
        IArcList<qint32> types =
            TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain)->getTplBackgroundFilteredTypeList(nullptr, false);
        for (int i = 0; i < types->GetCount(); ++i)
            if (types->GetItem(i) > 0)
                list->append(types->GetItem(i));
        fCardThemeList = std::move(list);
    }
    return *fCardThemeList;
}

bool TWorkflowDataProductCard::hasCards()
{
    const QList<qint32>& themes = getCardThemeList();
    // The theme list holds positive types only, so this looks for 1 to 100. A type of exactly 100
    // is still a card and 101 is a designer print; hasDesignerPrints has to keep the same border.
    return std::any_of(themes.begin(), themes.end(), [](qint32 t) { return t <= 100; });
}

bool TWorkflowDataProductCard::hasDesignerPrints()
{
    const QList<qint32>& themes = getCardThemeList();
    return std::any_of(themes.begin(), themes.end(), [](qint32 t) { return t > 100; });
}

IArcList<TTemplateVelmoraData*> TWorkflowDataProductCard::getCardTemplateVelmoraDataList()
{
    checkLang();
    if (!fCardTemplateVelmoraDataList)
        fCardTemplateVelmoraDataList =
            TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain)->getTplBackgroundFilteredList(nullptr, fCardTheme,
                                                                                               false);
    return fCardTemplateVelmoraDataList;
}

// Shared filter behind the three format lists. The monthly calendar flag is tested first, so the
// given condition is never called for such a format, nor at all when the main frame has no
// formats.
IArcList<Tirage2*> TWorkflowDataProductCard::formatsWhere(const std::function<bool(Tirage2*)>& keep)
{
    TTemplateSpecList specs;
    if (TTirageList* formats = fMain->GetWebSvcTemplateProducts())
        for (Tirage2* t : *formats)
            if (!t->TemplateCalendrierMois() && keep(t))
                specs.TirageAdd(fMain, t);
    return specs.TirageList();
}

namespace {

// Stops at the first template whose type fits; an empty list gives false, which keeps formats
// without templates out of the results.
bool anyTemplate(const IArcList<TTemplateVelmoraData*>& list, const std::function<bool(qint32)>& typeOk)
{
    for (int i = 0; i < list->GetCount(); ++i)
        if (typeOk(list->GetItem(i)->TplVelmora()->Type_()))
            return true;
    return false;
}

} // namespace

IArcList<Tirage2*> TWorkflowDataProductCard::getCardProductList()
{
    if (!fCardProductList) {
        auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain);
        // The -1 asks for templates without settling on one theme, and the border at 100 is
        // applied to their types afterwards. The condition runs inside formatsWhere before it
        // returns, so capturing the local by reference is enough.
        fCardProductList = formatsWhere([&](Tirage2* t) {
            return anyTemplate(info->getTplBackgroundFilteredList(t, -1, false), [](qint32 type) { return type <= 100; });
        });
    }
    return fCardProductList;
}

IArcList<Tirage2*> TWorkflowDataProductCard::getDesignerPrintProductList()
{
    if (!fDesignerPrintProductList) {
        auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain);
        fDesignerPrintProductList = formatsWhere([&](Tirage2* t) {
            // The test is made for each format separately from the card one, so a format with
            // templates of both sorts, say types 40 and 120, appears in both lists.
            return anyTemplate(info->getTplBackgroundFilteredList(t, -1, false), [](qint32 type) { return type > 100; });
        });
    }
    return fDesignerPrintProductList;
}

IArcList<Tirage2*> TWorkflowDataProductCard::getCardProductListForTheme()
{
    // The list is valid for one theme only and relies on setCardTheme dropping it when the theme
    // changes.
    if (!fCardProductListForTheme) {
        auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain);
        const qint32 theme = fCardTheme;
        fCardProductListForTheme = formatsWhere(
            [&](Tirage2* t) { return info->getTplBackgroundFilteredList(t, theme, false)->GetCount() > 0; });
    }
    return fCardProductListForTheme;
}

// Looks for the format to print a template on, among the formats of the current mode. An exact
// match returns at once, wherever it stands; otherwise the first compatible format is used. With A
// and B compatible and C equal, in that order, the answer is C, and without C it is A.
Tirage2* TWorkflowDataProductCard::getCardProductFromTemplateVelmoraData(TTemplateVelmoraData* templateVelmoraData)
{
    IArcList<Tirage2*> candidates;
    if (fMode == TTemplateType::ClassicTemplate)
        candidates = getCardProductList();
    else if (fMode == TTemplateType::DesignerPrint)
        candidates = getDesignerPrintProductList();
    const ZebtemplateVelmora2* tpl = templateVelmoraData->TplVelmora();
    const qint32 w = tpl->LargeurPapier();
    const qint32 h = tpl->HauteurPapier();
    const bool hasBack = tpl->VersoSDid() > 0;
    const bool monthly = templateVelmoraData->isMonthlyCalendar();
    Tirage2* compatible = nullptr;
    // In any other mode no list was chosen and candidates is null; the loop is then skipped and
    // the exception below is raised.
    for (int i = 0; candidates && i < candidates->GetCount(); ++i) {
        Tirage2* t = candidates->GetItem(i);
        const TTemplateSpec format = TTemplateSpec::Of(t);
        if (format.isEqual(w, h, hasBack, monthly))
            return t;
        // Only the first compatible format is remembered, but the loop goes on because an equal
        // one may still follow.
        if (!compatible && format.isCompatible(w, h, hasBack, monthly))
            compatible = t;
    }
    if (!compatible)
        throw Exception(kCardWho + QStringLiteral(".getCardProductFromTemplateVelmoraData: product not found"));
    return compatible;
}

Tarif2* TWorkflowDataProductCard::getMinimumPrice(const Tirage2* tirage)
{
    return TTemplateSpecList::getMinimumPrice(fMain, tirage);
}

// Finds the lowest tariff row over all the given lists together. Null lists are passed over, equal
// prices keep the row found first, and an exception is raised when no row turns up.
TProductPrice TWorkflowDataProductCard::minPriceOver(const std::vector<IArcList<Tirage2*>>& lists)
{
    Tarif2* best = nullptr;
    for (const IArcList<Tirage2*>& list : lists)
        for (int i = 0; list && i < list->GetCount(); ++i) {
            // A format without any tariff row cannot be priced: it does not
            // set the starting price.
            Tarif2* row = getMinimumPrice(list->GetItem(i));
            if (row && (!best || TTarifList::priceCompare(best, row) > 0))
                best = row;
        }
    if (!best)
        throw Exception(kCardWho + QStringLiteral(".getMinPrice: no product"));
    return PriceFromTarif(best, kCardWho);
}

TProductPrice TWorkflowDataProductCard::getMinPrice(TTemplateType mode)
{
    if (mode == TTemplateType::ClassicTemplate)
        return minPriceOver({ getCardProductList() });
    if (mode == TTemplateType::DesignerPrint)
        return minPriceOver({ getDesignerPrintProductList() });
    // Another mode has no formats to price, so the empty set of lists ends in the "no product"
    // exception.
    return minPriceOver({});
}

TProductPrice TWorkflowDataProductCard::getMinPrice()
{
    // A format present in both lists is merely compared twice, which cannot change the minimum.
    return minPriceOver({ getCardProductList(), getDesignerPrintProductList() });
}

void TWorkflowDataProductCard::fillPreview(TCustomizedPageBase* page, TTemplateVelmoraData* tpl)
{
    // Pages of collage templates keep their user frames unfilled in a preview.
    if (TTemplateProductImpl::IsCollageId(tpl->TplVelmora()->Type_()))
        return;
    int idx = 0;
    autofillPageUserFrames(page, idx, false, nullptr, false);
}

std::unique_ptr<TTemplateProduct> TWorkflowDataProductCard::getPreview(Tirage2* cardProduct,
                                                                       TTemplateVelmoraData* templateVelmoraData)
{
    std::unique_ptr<TTemplateProduct> prod = TTemplateProduct::CreateFor(fMain->GetOrder());
    prod->SetTirage(cardProduct);
    prod->SetQuantity(1);
    // The preview takes its type from the mode, not from the template, so the mode must already
    // suit the template passed in.
    prod->SetTplType(fMode);
    const ZebtemplateVelmora2* tpl = templateVelmoraData->TplVelmora();
    ZebtemplateVelmoraFrameInfo* info = nullptr;
    // A failed load is not an error: the page is created with null frame information, the state
    // that completePreview looks for.
    if (fMain->LoadWebSvcTemplateVelmoraInfo(tpl->Type_(), tpl->LargeurPapier(), tpl->HauteurPapier()))
        info = templateVelmoraData->TplVelmoraInfo();
    auto* page = new TCustomizedPage(prod.get(), fMain, templateVelmoraData->TplVelmora(), info,
                                     templateVelmoraData->ImgRecto(), 1, nullptr);
    prod->GetPagesList()->Add(page);
    fillPreview(page, templateVelmoraData);
    return prod;
}

// A preview that already has its frames, or has no page to complete, counts as done and gives
// true. False means that the details are still missing; nothing has been changed then, and the
// call can be made again.
bool TWorkflowDataProductCard::completePreview(TTemplateProduct* cardPreview, Tirage2*,
                                               TTemplateVelmoraData* templateVelmoraData)
{
    IArcList<TCustomizedPageBase*> pages = cardPreview->GetPagesList();
    auto* page = pages && pages->GetCount() > 0 ? dynamic_cast<TCustomizedPage*>(pages->GetItem(0)) : nullptr;
    if (!page || page->FramesInfoOk())
        return true;
    const ZebtemplateVelmora2* tpl = templateVelmoraData->TplVelmora();
    if (!fMain->LoadWebSvcTemplateVelmoraInfo(tpl->Type_(), tpl->LargeurPapier(), tpl->HauteurPapier()))
        return false;
    // Order matters: the load comes first, then the page receives the frame information, and only
    // then are there frames for fillPreview to fill.
    page->FramesInfoComplete(fMain, templateVelmoraData->TplVelmora(), templateVelmoraData->TplVelmoraInfo());
    fillPreview(page, templateVelmoraData);
    // A preview built before the frames came is drawn again with them.
    page->CacheInvalidate(nullptr);
    return true;
}

void TWorkflowDataProductCard::addFrameUserIfNeeded()
{
    // The count covers the product as a whole, so one customizable frame anywhere prevents the
    // addition. Once a frame has been added to the first page, a further call finds it and does
    // nothing, provided the product counts its frames.
    if (!fCurrentCardProduct || customizableFrames(fCurrentCardProduct) > 0)
        return;
    IArcList<TCustomizedPageBase*> pages = fCurrentCardProduct->GetPagesList();
    if (pages && pages->GetCount() > 0)
        addCentredUserFrame(fMain, pages->GetItem(0));
}

QStringList TWorkflowDataProductCard::getClipartList()
{
    if (!fClipartList) {
        auto list = std::make_unique<QStringList>();
        // A kiosk that never loaded its decoration pictures has no list:
        // it offers no clip-art.
        std::unique_ptr<TScrapInfosList> scraps = TScrapInfosList::LoadFromXmlFile(fMain);
        if (!scraps)
            scraps = std::make_unique<TScrapInfosList>();
        for (TScrapInfos* s : scraps->List()) {
            bool hidden = false;
            // A picture is hidden when a border entry of the same name is marked not visible. A
            // picture without such an entry stays in the list, and with several entries one hidden
            // entry is enough to drop it.
            for (ScrapFrame2* f : scraps->BorderList())
                if (f->Nom() == s->Id() && !f->PictureVisible())
                    hidden = true;
            if (!hidden)
                list->append(s->Id());
        }
        // Only the names are kept, as copies, so the loaded decoration data can be released when
        // this block ends. The file is not read again afterwards, even if the result was empty.
        fClipartList = std::move(list);
    }
    return *fClipartList;
}

// Unlike the list of names, this takes all border entries, including those whose picture is not
// visible.
IArcList<TClipartFrame*> TWorkflowDataProductCard::getClipartFrameList()
{
    if (!fClipartFrameList) {
        auto list = TArcList<TClipartFrame*>::Create();
        std::unique_ptr<TScrapInfosList> scraps = TScrapInfosList::LoadFromXmlFile(fMain);
        if (!scraps)
            scraps = std::make_unique<TScrapInfosList>();
        for (ScrapFrame2* f : scraps->BorderList()) {
            // The member vector owns the frames and the returned list holds plain pointers to
            // them, so they live as long as this object. Growth of the vector moves the owners,
            // not the frames, and the pointers already handed to the list stay valid.
            fClipartFrames.push_back(std::make_unique<TClipartFrame>(f, fMain));
            list->Add(fClipartFrames.back().get());
        }
        fClipartFrameList = list;
    }
    return fClipartFrameList;
}

TProduct* TWorkflowDataProductCard::CurrentProduct()
{
    return fCurrentCardProduct;
}

void TWorkflowDataProductCard::autofillUserFramesToCheck()
{
    // The details of the first page's template are requested before the base goes through the
    // frames to fill.
    loadInfo();
    TWorkflowDataProductBase::autofillUserFramesToCheck();
}

bool TWorkflowDataProductCard::isUsingImage(TOrderImageBase* image)
{
    return productHoldsImage(fCurrentCardProduct, image);
}

int TWorkflowDataProductCard::getMinPhotos()
{
    // The minimum never falls below one: no product or no customizable frame gives 1, four frames
    // give 4.
    return std::max(1, customizableFrames(fCurrentCardProduct));
}

void TWorkflowDataProductCard::UpdateControlList(IPageOverviewList* ctrlList)
{
    overviewPagesFill(ctrlList, QStringLiteral("card"), fCurrentCardProduct);
}
