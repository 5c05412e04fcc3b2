/*
 * Keeps the calendar side of the product workflow: cached lists of formats and templates,
 * previews, and the upkeep of the calendar being designed. The chosen kind decides the theme
 * number, -2 for monthly and -3 for annual, used both to filter templates and to load frame
 * details. Getters build their lists on first request; a change of kind or of language drops the
 * ones tied to it. Previews are handed to the caller as owned products, while the current product
 * and design are plain pointers that this class never deletes. When the pages of a monthly
 * calendar change, the base does its page work first and the month grids are then matched to the
 * new positions.
 */
#include "UWorkflowDataProductCalendar.h"

#include "UAppExceptions.h"
#include "UCatalogueLists.h"
#include "UCtrlScreenBase.h"
#include "UCustomizedPage.h"
#include "UPrintOrder.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"

#include <algorithm>

namespace {

const QString kWho = QStringLiteral("TWorkflowDataProductCalendar");

// Gives null both for a null product and for one of another class, so callers need a single check
// to cover the two cases.
TTemplateProductImpl* calendarImpl(TTemplateProduct* p)
{
    return dynamic_cast<TTemplateProductImpl*>(p);
}

} // namespace

TWorkflowDataProductCalendar::TWorkflowDataProductCalendar(IMainFrame* main)
    : TWorkflowDataProductBase(main)
{
}

TWorkflowDataProductCalendar::~TWorkflowDataProductCalendar() = default;

void TWorkflowDataProductCalendar::checkLang()
{
    const QString lang = fMain->Lang();
    // An unchanged language leaves the caches alone, which makes this cheap enough to run at the
    // start of the cached getters.
    if (lang == fLangForCache)
        return;
    fCalAllProductList.reset();
    fCalTemplateVelmoraDataList.reset();
    // -1 means not counted yet. Zero cannot play that part, because a catalogue without templates
    // of a kind is a valid count.
    fAnnualCalendarProductCount = -1;
    fMonthlyCalendarProductCount = -1;
    fLangForCache = lang;
}

void TWorkflowDataProductCalendar::setCalType(TCalendarType t)
{
    // Setting the same kind again keeps the lists already built, but still reaches the load
    // request below.
    if (t != fCalType) {
        checkLang();
        fCalType = t;
        fCalProductList.reset();
        fCalTemplateVelmoraDataList.reset();
    }
    // countFor raises this counter while it switches kinds just to count, so those switches do not
    // trigger a load of frame details.
    if (fLoadInfoDisable <= 0)
        loadInfo();
}

void TWorkflowDataProductCalendar::loadInfo()
{
    fMain->LoadWebSvcTemplateVelmoraInfo(fCalType == ct_year ? -3 : -2, -1, -1);
}

TTemplateCalendar* TWorkflowDataProductCalendar::currentCalendarGrid()
{
    // The design is looked up afresh on each call while there is a template product, so the
    // remembered pointer follows the product's design id. Without such a product the last
    // remembered design is returned, which may be null.
    if (TTemplateProductImpl* p = calendarImpl(fCurrentCalendarProduct)) {
        auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain);
        fCurrentCalendarGrid = TTemplatesInfo::GetTplCalendarById(info->TplCalendarGlobalList(), p->TplCalId());
    }
    return fCurrentCalendarGrid;
}

IArcList<TTemplateVelmoraData*> TWorkflowDataProductCalendar::currentCalendarBackgrounds()
{
    TTemplateProductImpl* p = calendarImpl(fCurrentCalendarProduct);
    // The null test has to come first: with no current product, or one of another class, there is
    // no template type to read.
    if (!p || p->TplType() != TTemplateType::MonthCalendar)
        throw EToDo();
    return TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain)->getTplBackgroundCalFilteredList(p->TplCal(), false);
}

int TWorkflowDataProductCalendar::askedPageNum()
{
    const int n = fAskedPageNum;
    // The request is used up by reading it. After setAskedPageNum(5) the first call returns 5 and
    // the next returns 1, the page given when nothing was asked.
    fAskedPageNum = 0;
    return n == 0 ? 1 : n;
}

IArcList<TTemplateVelmoraData*> TWorkflowDataProductCalendar::getCalendarTemplateVelmoraDataList()
{
    checkLang();
    // The list belongs to the current kind, so it relies on setCalType dropping it whenever the
    // kind changes. The null first argument means that no single format restricts the templates.
    if (!fCalTemplateVelmoraDataList)
        fCalTemplateVelmoraDataList = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain)->getTplBackgroundFilteredList(
            nullptr, fCalType == ct_month ? -2 : -3, false);
    return fCalTemplateVelmoraDataList;
}

// Counts the templates of a kind by switching to it for a moment, reading the ordinary template
// list and switching back. The cache argument is the member that holds the count for that kind, so
// a second call in the same language does no switching.
int TWorkflowDataProductCalendar::countFor(TCalendarType t, int& cache)
{
    checkLang();
    if (cache == -1) {
        // The counter is lowered on both ways out, normal and by exception; left raised, it would
        // stop later setCalType calls from asking for frame details.
        ++fLoadInfoDisable;
        const TCalendarType kept = fCalType;
        try {
            setCalType(t);
            cache = getCalendarTemplateVelmoraDataList()->GetCount();
            // Going back through setCalType also drops the list just built for the other kind, so
            // the next template request is answered for the kind in use. If the two kinds are
            // equal, the list stays and is reused.
            setCalType(kept);
        } catch (...) {
            fCalType = kept;
            --fLoadInfoDisable;
            throw;
        }
        --fLoadInfoDisable;
    }
    return cache;
}

int TWorkflowDataProductCalendar::annualCalendarProductCount()
{
    return countFor(ct_year, fAnnualCalendarProductCount);
}

int TWorkflowDataProductCalendar::monthlyCalendarProductCount()
{
    return countFor(ct_month, fMonthlyCalendarProductCount);
}

int TWorkflowDataProductCalendar::allCalendarProductCount()
{
    return annualCalendarProductCount() + monthlyCalendarProductCount();
}

IArcList<Tirage2*> TWorkflowDataProductCalendar::getCalendarProductList()
{
    if (!fCalProductList) {
        TTemplateSpecList specs;
        // The formats carry a single flag for monthly calendars, so for the annual kind this keeps
        // the formats without that flag, whether or not an annual template exists for them.
        const bool monthly = fCalType == ct_month;
        if (TTirageList* formats = fMain->GetWebSvcTemplateProducts())
            for (Tirage2* t : *formats)
                if (t->TemplateCalendrierMois() == monthly)
                    specs.TirageAdd(fMain, t);
        fCalProductList = specs.TirageList();
    }
    return fCalProductList;
}

// Spans both kinds whatever the current one is. A monthly format is taken on its flag alone;
// another format must have at least one annual template (-3), since the flag cannot tell an annual
// calendar from other products.
IArcList<Tirage2*> TWorkflowDataProductCalendar::getAllCalendarProductList()
{
    checkLang();
    if (!fCalAllProductList) {
        auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain);
        TTemplateSpecList specs;
        if (TTirageList* formats = fMain->GetWebSvcTemplateProducts())
            for (Tirage2* t : *formats)
                if (t->TemplateCalendrierMois() || info->getTplBackgroundFilteredList(t, -3, false)->GetCount() > 0)
                    specs.TirageAdd(fMain, t);
        fCalAllProductList = specs.TirageList();
    }
    return fCalAllProductList;
}

Tirage2* TWorkflowDataProductCalendar::getCalendarProductFromTemplateVelmoraData(
    TTemplateVelmoraData* templateVelmoraData)
{
    const ZebtemplateVelmora2* tpl = templateVelmoraData->TplVelmora();
    // The search covers the formats of the current kind only, so the kind has to be set to match
    // the template before this is called. The first compatible format in list order wins.
    IArcList<Tirage2*> list = getCalendarProductList();
    for (int i = 0; i < list->GetCount(); ++i) {
        Tirage2* t = list->GetItem(i);
        if (TTemplateSpec::Of(t).isCompatible(tpl->LargeurPapier(), tpl->HauteurPapier(), tpl->VersoSDid() > 0,
                                              templateVelmoraData->isMonthlyCalendar()))
            return t;
    }
    throw Exception(kWho + QStringLiteral(".getCalendarProductFromTemplateVelmoraData: product not found"));
}

Tarif2* TWorkflowDataProductCalendar::getMinimumPrice(const Tirage2* tirage)
{
    return TTemplateSpecList::getMinimumPrice(fMain, tirage);
}

TProductPrice TWorkflowDataProductCalendar::getMinPrice()
{
    IArcList<Tirage2*> list = getAllCalendarProductList();
    Tarif2* best = nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
        // A format without any tariff row cannot be priced: it does not set
        // the starting price.
        Tarif2* row = getMinimumPrice(list->GetItem(i));
        // A later row replaces the best one only when it compares strictly lower, so among equal
        // prices the first format met is kept.
        if (row && (!best || TTarifList::priceCompare(best, row) > 0))
            best = row;
    }
    // Reached when there are no calendar formats, and also when none of them has a tariff row.
    if (!best)
        throw Exception(kWho + QStringLiteral(".getMinPrice: no product"));
    return PriceFromTarif(best, kWho);
}

TTemplateCalendar* TWorkflowDataProductCalendar::getCalendarGrid(TTemplateVelmoraData* templateVelmoraData)
{
    IArcList<TTemplateCalendar*> list = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fMain)->getTplCalendarFilteredList(
        templateVelmoraData->TplVelmora(), false);
    return list->GetCount() > 0 ? list->GetItem(0) : nullptr;
}

// Works in month numbers. With DateMin 100 and DateMax 123 the last usable start is 112, so a
// begin of 115 becomes 112 and the twelve months end exactly at 123; a begin of 90 becomes 100.
qint32 TWorkflowDataProductCalendar::adaptBeginDateToCalendarGrid(const TTemplateCalendar* calendarGrid,
                                                                  qint32 beginDate)
{
    // A design without month pictures has no range to fit into.
    if (!calendarGrid || (calendarGrid->DateMin() == 0 && calendarGrid->DateMax() == 0))
        return beginDate;
    const qint32 dateMin = calendarGrid->DateMin();
    // A design shorter than twelve months would put the last start before its first month. For 100
    // to 105 the subtraction gives 94, and the maximum brings it back to 100.
    const qint32 last = std::max(dateMin, calendarGrid->DateMax() - 11);
    qint32 result = beginDate > last ? last : beginDate;
    if (result < dateMin)
        result = dateMin;
    return result;
}

void TWorkflowDataProductCalendar::fillPreview(TCustomizedPageBase* page)
{
    int idx = 0;
    autofillPageUserFrames(page, idx, false, nullptr, false);
}

// Builds a one-page product that is not made the current one. A monthly calendar is previewed by
// its first month page, any other format by its single sheet. The order of steps matters: type,
// design and start date are set before the page is created from the product.
std::unique_ptr<TTemplateProduct> TWorkflowDataProductCalendar::getPreview(Tirage2* calendarProduct,
                                                                           TTemplateVelmoraData* templateVelmoraData)
{
    std::unique_ptr<TTemplateProduct> prod = TTemplateProduct::CreateFor(fMain->GetOrder());
    prod->SetTirage(calendarProduct);
    prod->SetQuantity(1);
    int pageNum = 1;
    TOrderImageBase* monthImage = nullptr;
    int theme = -3;
    if (calendarProduct && calendarProduct->TemplateCalendrierMois()) {
        prod->SetTplType(TTemplateType::MonthCalendar);
        TTemplateCalendar* grid = getCalendarGrid(templateVelmoraData);
        if (TTemplateProductImpl* p = calendarImpl(prod.get())) {
            p->SetTplCal(grid ? grid->TemplateCalendar() : nullptr);
            // The wished start is one past today's value, then fitted to the design. Without a
            // design it stays as it is and there is no month picture.
            p->SetDateStart(adaptBeginDateToCalendarGrid(grid, TTemplateProductImpl::getTodayAsInt() + 1));
            monthImage = grid ? grid->getImgForDate(p->DateStart()) : nullptr;
        }
        // Page 1 is the cover, which has no grid. Page 2 shows the month of DateStart, the same
        // picture chosen above.
        pageNum = 2;
        theme = -2;
    } else {
        prod->SetTplType(TTemplateType::ClassicTemplate);
    }
    ZebtemplateVelmoraFrameInfo* info = nullptr;
    // When the details cannot be loaded the page is still built, with null frame information, and
    // completePreview can supply it later.
    if (fMain->LoadWebSvcTemplateVelmoraInfo(theme, -1, -1))
        info = templateVelmoraData->TplVelmoraInfo();
    auto* page = new TCustomizedPage(prod.get(), fMain, templateVelmoraData->TplVelmora(), info,
                                     templateVelmoraData->ImgRecto(), pageNum, monthImage);
    prod->GetPagesList()->Add(page);
    fillPreview(page);
    return prod;
}

// Returns true when nothing remains to be done, including for a preview without a usable page, and
// false only when the frame details still cannot be loaded. In that case the preview is left
// untouched and the call can be repeated.
bool TWorkflowDataProductCalendar::completePreview(TTemplateProduct* cardPreview, Tirage2* calendarProduct,
                                                   TTemplateVelmoraData* templateVelmoraData)
{
    IArcList<TCustomizedPageBase*> pages = cardPreview->GetPagesList();
    auto* page = pages && pages->GetCount() > 0 ? dynamic_cast<TCustomizedPage*>(pages->GetItem(0)) : nullptr;
    if (!page || page->FramesInfoOk())
        return true;
    const int theme = calendarProduct && calendarProduct->TemplateCalendrierMois() ? -2 : -3;
    if (!fMain->LoadWebSvcTemplateVelmoraInfo(theme, -1, -1))
        return false;
    // The template's frame information is read only after the load above has succeeded. The user
    // frames are filled last, since they come with that information.
    page->FramesInfoComplete(fMain, templateVelmoraData->TplVelmora(), templateVelmoraData->TplVelmoraInfo());
    fillPreview(page);
    return true;
}

void TWorkflowDataProductCalendar::addFrameUserIfNeeded()
{
    // Monthly calendars are left out here; only the classic template type, which getPreview gives
    // to annual calendars, can receive an extra photo frame.
    if (!fCurrentCalendarProduct || fCurrentCalendarProduct->TplType() != TTemplateType::ClassicTemplate)
        return;
    IArcList<TCustomizedPageBase*> pages = fCurrentCalendarProduct->GetPagesList();
    if (!pages || pages->GetCount() == 0)
        return;
    TCustomizedPageBase* first = pages->GetItem(0);
    // One frame that can take a photo is enough, so calling this again does not add a second one.
    for (TCustomizedFrame* f : first->CustomizedFrameList())
        if (f->isImageCustomizable())
            return;
    addCentredUserFrame(fMain, first);
}

void TWorkflowDataProductCalendar::UpdateAllFramesGrids()
{
    TTemplateProductImpl* p = calendarImpl(fCurrentCalendarProduct);
    IArcList<TCustomizedPageBase*> pages = p ? p->GetPagesList() : nullptr;
    // A monthly calendar whose design is gone has no grids to keep in step.
    if (!pages || !p->TplCal())
        return;
    TTemplateCalendar* grid = currentCalendarGrid();
    for (int i = 0; i < pages->GetCount(); ++i) {
        auto* page = dynamic_cast<TCustomizedPage*>(pages->GetItem(i));
        if (!page)
            continue;
        const int pageNum = i + 1;
        page->SetPageNum(pageNum);
        // Page 2 shows DateStart itself and page 13 shows DateStart + 11. The cover, and every
        // page when no design is found, gets a null picture.
        TOrderImageBase* month = pageNum == 1 || !grid ? nullptr : grid->getImgForDate(p->DateStart() + pageNum - 2);
        // The loop below removes frames from the page's list, so it walks a copy of the pointers
        // instead of the list being changed.
        std::vector<TCustomizedFrame*> frames;
        for (TCustomizedFrame* f : page->CustomizedFrameList())
            frames.push_back(f);
        bool hadGrid = false;
        for (TCustomizedFrame* f : frames) {
            if (f->TypeFrame() != TTypeFrame::FrameCalendarGrid)
                continue;
            hadGrid = true;
            if (pageNum == 1) {
                // The owning list frees the frame it removes.
                page->CustomizedFrameList().Remove(f);
            } else {
                f->SetImage(month);
                f->CacheInvalidate(nullptr);
            }
        }
        // A former cover moved to an inner position has no grid frame to update, so one is created
        // for it.
        if (pageNum != 1 && !hadGrid) {
            auto gridFrame =
                std::make_unique<TCustomizedFrame>(page, page->TplVelmora(), month, TTypeFrame::FrameCalendarGrid);
            gridFrame->SetPage(page);
            // The grid goes directly after the first background frame, or to the front of the list
            // when the page has none.
            int at = 0;
            for (int k = 0; k < page->CustomizedFrameList().Count(); ++k)
                if (page->CustomizedFrameList().Items(k)->TypeFrame() == TTypeFrame::FrameBackground) {
                    at = k + 1;
                    break;
                }
            // Ownership passes to the page's list here, which is why the pointer is released only
            // at the moment of insertion.
            page->CustomizedFrameList().Insert(at, gridFrame.release());
        }
        page->CacheInvalidate(nullptr);
    }
}

TProduct* TWorkflowDataProductCalendar::CurrentProduct()
{
    return fCurrentCalendarProduct;
}

void TWorkflowDataProductCalendar::autofillUserFramesToCheck()
{
    // The frame details are requested before the base looks at the frames to fill.
    loadInfo();
    TWorkflowDataProductBase::autofillUserFramesToCheck();
}

bool TWorkflowDataProductCalendar::isUsingImage(TOrderImageBase* image)
{
    return productHoldsImage(fCurrentCalendarProduct, image);
}

int TWorkflowDataProductCalendar::getMinPhotos()
{
    TTemplateProductImpl* p = calendarImpl(fCurrentCalendarProduct);
    // At least one photo is asked for even when the product has no customizable frame or there is
    // no product: 0 gives 1, 12 gives 12.
    return std::max(1, p ? p->GetNbCustomizableFrames() : 0);
}

void TWorkflowDataProductCalendar::UpdatePages()
{
    // The month of a page follows from its position, so the grids can be matched only after the
    // base has updated the pages.
    TWorkflowDataProductBase::UpdatePages();
    if (fCurrentCalendarProduct && fCurrentCalendarProduct->TplType() == TTemplateType::MonthCalendar)
        UpdateAllFramesGrids();
}

void TWorkflowDataProductCalendar::UpdateControlList(IPageOverviewList* ctrlList)
{
    overviewPagesFill(ctrlList, QStringLiteral("calendar"), fCurrentCalendarProduct);
}
