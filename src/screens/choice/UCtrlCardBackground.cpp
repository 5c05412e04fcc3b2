/*
 * Shows the card backgrounds that fit the chosen format and turns a click into a card in the
 * order. A click can stop twice before anything is built: to ask about a card already being
 * designed, and to wait for the template's frame details. In both cases the same click handler
 * runs again later, from the answer or from the observed event. That event also repaints the
 * tiles, so previews made too early can be completed; the step listens for it from OnOpen to
 * OnClose.
 */
#include "UCtrlCardBackground.h"

#include "UGuardedCall.h"

#include "UChoiceFormats.h"
#include "UDesignedProducts.h"
#include "ULangTexts.h"
#include "UPagePreviewPart.h"
#include "UPrintOrder.h"
#include "UTemplateChoices.h"
#include "UTemplatesInfo.h"
#include "UWorkflowDataProductCard.h"

TCardBackgroundButton::TCardBackgroundButton(QSvgRenderer* defaultImage, QWidget* parent)
    : TProductButtonText3lines(defaultImage, parent)
{
    fDrawCardLayout = new TPagePreviewPart(QStringLiteral("TCardBackgroundButton"),
                                           QStringLiteral("TCardBackgroundButton.layoutCardPaint"), resizePart());
    fDrawCardLayout->setPainter(
        [this](TPagePreviewPart*, QPainter& canvas, const QRectF& rect) { return paintPreview(canvas, rect); });
    fDrawCardLayout->show();
    imagePart()->hide();
}

TCardBackgroundButton::~TCardBackgroundButton()
{
    // The part leaves the cache before the preview it draws goes.
    delete fDrawCardLayout.data();
}

void TCardBackgroundButton::setMain(IMainFrame* main)
{
    fMain = main;
    fDrawCardLayout->setMain(main);
}

bool TCardBackgroundButton::paintPreview(QPainter& canvas, const QRectF& rect)
{
    if (!fMain || !fCardProduct || !fTemplateVelmoraData)
        return false;
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(fMain);
    // A preview already made is passed on for completion at every paint, since its frame details
    // may have arrived in the meantime. If none could be made, the next paint tries again.
    if (fCardPreview)
        data->completePreview(fCardPreview.get(), fCardProduct, fTemplateVelmoraData);
    else
        fCardPreview = data->getPreview(fCardProduct, fTemplateVelmoraData);
    if (!fCardPreview)
        return false;
    return TPagePreviewPart::drawPage(fDrawCardLayout, canvas, rect, fCardPreview->GetPageByNum(1));
}

void TCtrlCardBackground::OnOpen(IMainFrame* main)
{
    TCtrlProductChoiceBase::OnOpen(main);
    c.fBtnPerRowMax = 6;
    // Titled like the other choice steps: the customer sees what is asked.
    SetPageTitle(LangTexts::Design::ChooseBackground.Text());
    // Registration needs a shared pointer to the observer interface, hence the cast. OnClose
    // unregisters with the same event type, so the two must stay in step.
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        main->EventObserverRegister(self, moe_templateVelmoraInfoLoaded);
}

void TCtrlCardBackground::OnClose()
{
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        fMain->EventObserverUnregister(self, moe_templateVelmoraInfoLoaded);
    // A click still waiting is forgotten, so a late event cannot create a card for a closed step.
    fPendingClick = nullptr;
    TCtrlProductChoiceBase::OnClose();
}

void TCtrlCardBackground::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    // Frame details arrived: previews waiting for them complete themselves.
    if (evtype != moe_templateVelmoraInfoLoaded || !tilesContainer())
        return;
    // Tiles that are already gone give null in the cast and are skipped.
    for (const auto& b : c.fButtonList)
        if (auto* tile = qobject_cast<TCardBackgroundButton*>(b.data()); tile && tile->previewPart())
            tile->previewPart()->update();
    if (TCardBackgroundButton* pending = fPendingClick) {
        // Cleared before the click runs again, because backgroundClick sets it anew if the details
        // are still not there; clearing it afterwards would lose that click.
        fPendingClick = nullptr;
        GuardedCall(MainFrame(), [this, pending] { backgroundClick(pending); });
    }
}

void TCtrlCardBackground::createButtons()
{
    c.fButtonList.clear();
    auto data = WorkflowData<TWorkflowDataProductCard>();
    Tirage2* chosen = data->cardProduct();
    if (!chosen)
        return;
    for (TTemplateVelmoraData* tpl : ChoiceListToVector(data->getCardTemplateVelmoraDataList())) {
        Tirage2* f = data->getCardProductFromTemplateVelmoraData(tpl);
        // A template counts as having a back when it has a back image.
        if (!TCardChoices::backgroundFits(*chosen, *f, tpl->ImgVerso() != nullptr))
            continue;
        auto* b = new TCardBackgroundButton(c.svgDocMountain, tilesContainer());
        b->setMain(MainFrame());
        b->resize(125, 110);
        // The tile previews the template's own format, whereas the card put into the order is made
        // from the chosen one.
        b->setCardProduct(f);
        b->setTemplateVelmoraData(tpl);
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] {
            try {
                backgroundClick(b);
            } catch (const std::exception& e) {
                if (MainFrame())
                    MainFrame()->ShowEx(e, nullptr);
            }
        });
        c.fButtonList.push_back(b);
    }
}

void TCtrlCardBackground::backgroundClick(TCardBackgroundButton* tile)
{
    IMainFrame* main = MainFrame();
    auto data = WorkflowData<TWorkflowDataProductCard>();
    if (TTemplateProduct* current = data->currentCardProduct()) {
        const QString question = current->TplType() == TTemplateType::DesignerPrint
            ? LangTexts::Screens::DoWantDeleteCurrentDesigner.Text()
            : LangTexts::Screens::DoWantDeleteCurrentCard.Text();
        // The answer comes later: the step may be gone by then.
        std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
        // The tile can also be destroyed while the question is open, for instance when the tiles
        // are rebuilt; the answer then does nothing.
        QPointer<TCardBackgroundButton> guard(tile);
        auto again = [self, data, guard](bool remove) {
            auto step = std::static_pointer_cast<TCtrlCardBackground>(self.lock());
            if (!step || !guard)
                return;
            // Yes deletes the old card from the order and No leaves it there. Either way it stops
            // being the current card, so the repeated click below does not ask again.
            if (remove)
                ChoiceOrder(step->MainFrame(), QStringLiteral("TCtrlCardBackground")).TemplateProductDel(data->currentCardProduct(), false);
            data->setCurrentCardProduct(nullptr);
            step->backgroundClick(guard);
        };
        main->ConfirmYesNo(question, [again] { again(true); }, [again] { again(false); });
        return;
    }
    // The template's frame details come from the lab on first need (their
    // load shows the wait state): the card is built once they are here, so
    // a quick tap neither shows an error nor leaves a card without frames.
    const ZebtemplateVelmora2* tpl = tile->templateVelmoraData() ? tile->templateVelmoraData()->TplVelmora() : nullptr;
    // False means the details are not here yet. Only one tile is remembered, so a tap on another
    // waiting tile replaces it. A tile without template data skips the wait.
    if (tpl && !main->LoadWebSvcTemplateVelmoraInfo(tpl->Type_(), tpl->LargeurPapier(), tpl->HauteurPapier())) {
        fPendingClick = tile;
        return;
    }
    TPrintOrder& order = ChoiceOrder(main, QStringLiteral("TCtrlCardBackground"));
    // The card is added to the order first and filled afterwards, so a failure while building has
    // to take it out again.
    TTemplateProduct* product = order.TemplateProductAdd(data->cardProduct(), 1);
    product->SetTplType(data->mode());
    try {
        TTemplatesInfo::BuildClassicTemplate(main, product, tile->templateVelmoraData());
    } catch (...) {
        // No half-built card stays in the order.
        order.TemplateProductDel(product, false);
        // Passed on so that the caller which started the click can report the failure.
        throw;
    }
    // The card becomes current only once it is fully built. The two calls after this take no card,
    // so it has to be set before them.
    data->setCurrentCardProduct(product);
    data->addFrameUserIfNeeded();
    data->autofillUserFramesToDo();
    main->orderChanged();
    main->goWorkflowNext(true);
}
