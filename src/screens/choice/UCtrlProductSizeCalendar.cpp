/*
 * Offers calendar templates as buttons with live previews and builds the chosen calendar in the
 * order. A click has to get past the question about a calendar already being designed, the lookup
 * of the month grid and the loading of the frame details. The question and the loading end the
 * click early and run it again later, from the answer or from the observed event. OnOpen registers
 * for that event and OnClose unregisters and forgets a waiting click. The product is added only
 * after all this, and is taken out again if building it throws.
 */
#include "UCtrlProductSizeCalendar.h"

#include "UChoiceFormats.h"
#include "UChoicePriceText.h"
#include "UDesignedProducts.h"
#include "UGuardedCall.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UPagePreviewPart.h"
#include "UPrintOrder.h"
#include "UProductBase.h"
#include "UTemplateChoices.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UWorkflowDataProductCalendar.h"

TProductCalendarSizeButton::TProductCalendarSizeButton(const QString& style, QWidget* parent)
    : TProductSizeButton(nullptr, style, parent)
{
    fDrawCalendarLayout = new TPagePreviewPart(QStringLiteral("TProductCalendarSizeButton"),
                                               QStringLiteral("TProductCalendarSizeButton.layoutCalendarPaint"),
                                               resizePart());
    fDrawCalendarLayout->setPainter(
        [this](TPagePreviewPart*, QPainter& canvas, const QRectF& rect) { return paintPreview(canvas, rect); });
    fDrawCalendarLayout->show();
    imagePart()->hide();
}

TProductCalendarSizeButton::~TProductCalendarSizeButton()
{
    // As the painter captures this button, the part is destroyed before the members it reads.
    delete fDrawCalendarLayout.data();
}

void TProductCalendarSizeButton::bindMain(IMainFrame* main)
{
    setMain(main);
    fDrawCalendarLayout->setMain(main);
}

// Returns false until the main frame, the format and the template are all set, so the three
// setters must run before a preview can appear.
bool TProductCalendarSizeButton::paintPreview(QPainter& canvas, const QRectF& rect)
{
    if (!main() || !fCalendarProduct || !fTemplateVelmoraData)
        return false;
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(main());
    // The sample is created once and kept. Later paints hand it back to completePreview, which
    // lets a repaint after the load event update the same sample instead of building another.
    if (fCalendarPreview)
        data->completePreview(fCalendarPreview.get(), fCalendarProduct, fTemplateVelmoraData);
    else
        fCalendarPreview = data->getPreview(fCalendarProduct, fTemplateVelmoraData);
    if (!fCalendarPreview)
        return false;
    // The preview's first page: a month calendar's first page is its first
    // month, numbered after the cover it does not show.
    IArcList<TCustomizedPageBase*> pages = fCalendarPreview->GetPagesList();
    // A null or empty page list gives a null page here.
    TCustomizedPageBase* first = pages && pages->GetCount() > 0 ? pages->GetItem(0) : nullptr;
    return TPagePreviewPart::drawPage(fDrawCalendarLayout, canvas, rect, first);
}

void TCtrlProductSizeCalendar::OnOpen(IMainFrame* main)
{
    TCtrlProductSizeBase::OnOpen(main);
    // The observer interface is a second base beside the step's own class, so reaching it from the
    // shared pointer takes a dynamic cast. The step must be held by a shared_ptr for
    // shared_from_this to work.
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        main->EventObserverRegister(self, moe_templateVelmoraInfoLoaded);
}

void TCtrlProductSizeCalendar::OnClose()
{
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        fMain->EventObserverUnregister(self, moe_templateVelmoraInfoLoaded);
    // Dropping the waiting click keeps a closed step from adding a calendar to the order later.
    fPendingClick = nullptr;
    TCtrlProductSizeBase::OnClose();
}

QString TCtrlProductSizeCalendar::topBarTitle()
{
    if (MainFrame() && MainFrame()->Zebdesign() == zebd_mobile)
        return LangTexts::Screens::SelectCalendarStyle.Text();
    return LangTexts::Screens::ChooseCalendarSize.Text();
}

void TCtrlProductSizeCalendar::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype != moe_templateVelmoraInfoLoaded || !scrollBox())
        return;
    // A repaint is enough here, since painting is what completes the samples.
    for (TCtrlPagingTileChoiceButton* b : buttonList())
        if (auto* cb = dynamic_cast<TProductCalendarSizeButton*>(b); cb && cb->previewPart())
            cb->previewPart()->update();
    // The pointer is cleared before the click runs, because the click may store a waiting button
    // again if the details are still refused; clearing it afterwards would lose that one. If the
    // button was destroyed in the meantime, the QPointer is null and nothing runs.
    if (TProductCalendarSizeButton* pending = fPendingClick) {
        fPendingClick = nullptr;
        GuardedCall(MainFrame(), [this, pending] { choiceButtonClick(pending); });
    }
}

void TCtrlProductSizeCalendar::choiceButtonsFill(TPagingButtonList& list)
{
    IMainFrame* main = MainFrame();
    auto data = WorkflowData<TWorkflowDataProductCalendar>();
    const bool monthly = data->calType() == ct_month;
    int index = -1;
    for (TTemplateVelmoraData* tpl : ChoiceListToVector(data->getCalendarTemplateVelmoraDataList())) {
        // A monthly template without a grid cannot make its month pages.
        if (monthly && !data->getCalendarGrid(tpl))
            continue;
        Tirage2* f = data->getCalendarProductFromTemplateVelmoraData(tpl);
        // The index counts listed templates only. If the second of three is skipped, the two
        // buttons get the indexes 0 and 1.
        ++index;
        // Owned until listed: a failure while it is filled frees it.
        auto owned = std::make_unique<TProductCalendarSizeButton>(monthly ? QStringLiteral("productsizecalendarmonthly")
                                                         : QStringLiteral("productsizecalendarannual"));
        auto* b = owned.get();
        b->bindMain(main);
        b->setCalendarProduct(f);
        b->setTemplateVelmoraData(tpl);
        b->setDisplayOrder(f->PositionAffichage());
        b->setId(TCalendarChoices::buttonId(index, *f));
        b->setCaption(TCalendarChoices::caption(main->printFmtSizeLabel(f, tpl->TplVelmora(), plm_full), monthly));
        int x = 0, y = 0;
        TCalendarChoices::pictureSize(*f, *tpl->TplVelmora(), x, y);
        b->setTileX(x);
        b->setTileY(y);
        b->setPriceTxt(TChoicePriceText::from(TChoicePriceText::tariff(main, data->getMinimumPrice(f))));
        list.push_back(owned.release());
    }
    Sort(list);
}

void TCtrlProductSizeCalendar::choiceButtonClick(TCtrlPagingTileChoiceButton* sender)
{
    auto* b = dynamic_cast<TProductCalendarSizeButton*>(sender);
    if (!b)
        return;
    IMainFrame* main = MainFrame();
    auto data = WorkflowData<TWorkflowDataProductCalendar>();
    if (TTemplateProduct* current = data->currentCalendarProduct()) {
        // The answer comes later: the step may be gone by then.
        std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
        QPointer<TProductCalendarSizeButton> guard(b);
        // Yes removes the calendar from the order and no leaves it in. Both clear the current
        // calendar first and then repeat the click, which would otherwise ask again.
        auto again = [self, data, current, guard](bool remove) {
            auto step = std::static_pointer_cast<TCtrlProductSizeCalendar>(self.lock());
            if (!step || !guard)
                return;
            if (remove)
                ChoiceOrder(step->MainFrame(), QStringLiteral("TCtrlProductSizeCalendar")).TemplateProductDel(current, false);
            data->setCurrentCalendarProduct(nullptr);
            step->choiceButtonClick(guard);
        };
        main->ConfirmYesNo(LangTexts::Screens::DoWantDeleteCurrentCalendar.Text(), [again] { again(true); },
                           [again] { again(false); });
        return;
    }
    // Looked up before the product is added: a refusal leaves the order as
    // it was.
    TTemplateCalendar* grid = nullptr;
    // The grid stays null for an annual calendar, and the build below uses that to tell the two
    // kinds apart.
    if (data->calType() == ct_month) {
        grid = data->getCalendarGrid(b->templateVelmoraData());
        if (!grid)
            throw Exception(QStringLiteral("TCtrlProductSizeCalendar: no calendar grid for this template"));
    }
    // The calendar frame details come from the lab on first need (their
    // load shows the wait state): the calendar is built once they are here,
    // so a quick tap neither shows an error nor leaves a calendar without
    // frames.
    if (!main->LoadWebSvcTemplateVelmoraInfo(data->calType() == ct_year ? -3 : -2, -1, -1)) {
        // A tap on another size before the event replaces this one, so only the last tapped size
        // is built. The repeated click starts from the top and goes through the earlier checks
        // again.
        fPendingClick = b;
        return;
    }
    TPrintOrder& order = ChoiceOrder(main, QStringLiteral("TCtrlProductSizeCalendar"));
    TTemplateProduct* product = order.TemplateProductAdd(b->calendarProduct(), 1);
    // From here the order holds the new product, so a failure in any step of the build has to undo
    // that.
    try {
        data->setCurrentCalendarProduct(product);
        if (!grid) {
            // Clears a grid that an earlier choice may have stored.
            data->setCurrentCalendarGrid(nullptr);
            TTemplatesInfo::BuildClassicTemplate(main, product, b->templateVelmoraData());
            data->addFrameUserIfNeeded();
        } else {
            if (auto* impl = dynamic_cast<TTemplateProductImpl*>(product)) {
                // The calendar and its start date are set on the product before the build, which
                // receives only the product, the template and the grid. The start date is worked
                // out from today and the grid's first and last dates.
                impl->SetTplCal(grid->TemplateCalendar());
                impl->SetDateStart(TCalendarChoices::startDate(TTemplateProductImpl::getTodayAsInt(), grid->DateMin(),
                                                               grid->DateMax()));
            }
            data->setCurrentCalendarGrid(grid);
            TTemplatesInfo::BuildCalendarTemplate(main, product, b->templateVelmoraData(), grid);
        }
    } catch (...) {
        // No half-built calendar stays in the order.
        data->setCurrentCalendarProduct(nullptr);
        // The workflow data has let go of the product by now, so it is not left pointing to a
        // deleted one.
        order.TemplateProductDel(product, false);
        // The error goes on to the caller, and the autofill and the move to the next step are
        // skipped.
        throw;
    }
    data->autofillUserFramesToDo();
    main->orderChanged();
    main->goWorkflowNext(true);
}
