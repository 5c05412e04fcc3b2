/*
 * Adapts the base page editor to cards and designer prints, which differ here in their texts.
 * Pages come from the current card product through card(), and the base asks for them by index.
 * OnOpen hides the commands a card does not offer, installs the page strip and starts on the first
 * page. Remove All and Autofill work on the whole card, so both report a change for each page
 * before the view is refreshed.
 */
#include "UCtrlDesignCard.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UDesignedProducts.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UQzguiButton.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowSteps.h"

#include <QLabel>
#include <QPushButton>

TCtrlDesignCard::~TCtrlDesignCard() = default;

std::shared_ptr<TWorkflowDataProductCard> TCtrlDesignCard::data() const
{
    return WorkflowData<TWorkflowDataProductCard>();
}

TTemplateProduct* TCtrlDesignCard::card() const
{
    // May be null when no card is current; pageCount, pageLabel and pageByIndex test for it.
    return data()->currentCardProduct();
}

bool TCtrlDesignCard::isDesignerPrint() const
{
    return data()->mode() == TTemplateType::DesignerPrint;
}

int TCtrlDesignCard::pageCount() const
{
    TTemplateProduct* c = card();
    IArcList<TCustomizedPageBase*> pages = c ? c->GetPagesList() : nullptr;
    return pages ? pages->GetCount() : 0;
}

// ---------------------------------------------------------------------------
// Opening

void TCtrlDesignCard::OnOpen(IMainFrame* main)
{
    LogDebugFmt(QStringLiteral("TCtrlDesignCard.OnOpen: START %s"), { AppMemoryUsageStr() });
    // The base goes first, because the code below hides and fills widgets held in its members.
    TCtrlDesignBase::OnOpen(main);
    // A card keeps the pages and backgrounds of its design: no layout,
    // background or page commands here.
    for (QWidget* b : std::initializer_list<QWidget*> { fButtonChangeLayoutMobile, fButtonChangeBackgroundMobile,
                                                        fButtonAddPageMobile, fButtonRemovePageMobile })
        if (b)
            b->hide();
    data()->autofillUserFramesToCheck();
    // isHidden is false for a bar that is merely waiting for its parent to be shown, so the strip
    // is still built in that case.
    if (fLayoutOverviewNav && !fLayoutOverviewNav->isHidden()) {
        // The card's pages in the top bar: a touch shows that page.
        auto* strip = new TZebguiOverviewCardList(nullptr, main, true);
        pageStripInstall(strip, QStringLiteral("CardPageStrip"), this);
        // A QPointer, so pageStrip() returns null once the strip has been destroyed.
        fPageStrip = strip;
        data()->UpdateControlList(strip);
    }
    fLayoutPagesCommand->hide();
    fButtonCompleteProduct->setText(isDesignerPrint() ? LangTexts::Screens::CompleteDesignerPrint.Text()
                                                      : LangTexts::Screens::CompleteCard.Text());
    OnFrameSelected(nullptr);
    // A card opens on its first page; the asked page is used when the strip is touched.
    goToPageNum(1);
    main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlDesignCard);
    LogDebugFmt(QStringLiteral("TCtrlDesignCard.OnOpen: END %s"), { AppMemoryUsageStr() });
}

QString TCtrlDesignCard::topBarTitle()
{
    return isDesignerPrint() ? LangTexts::Screens::EditDesignerPrint.Text() : LangTexts::Screens::EditCard.Text();
}

// ---------------------------------------------------------------------------
// Pages

QString TCtrlDesignCard::pageLabel(int pageIndex)
{
    // The label wants a page number starting at 1, so index 0 becomes page 1. Without a card the
    // label is empty.
    TTemplateProduct* c = card();
    // The short label ("Recto", "Verso") fits the paging bar.
    return c ? c->PageLabel(pageIndex + 1, plm_short) : QString();
}

QString TCtrlDesignCard::pagePanelStyleLookup(TPanelPageFrame*)
{
    // Cards share the page panel style of the annual calendar, so a change to that style shows
    // here too.
    return QStringLiteral("productsizecalendarannual");
}

void TCtrlDesignCard::goToPageIndex(int index)
{
    singlePageShow(index, "TCtrlDesignCard");
}

void TCtrlDesignCard::goToAskedPage()
{
    goToPageNum(data()->askedPageNum());
}

void TCtrlDesignCard::pageAsked()
{
    // The page touched is not passed along; goToAskedPage reads its number from the workflow data.
    goToAskedPage();
}

TCustomizedPageBase* TCtrlDesignCard::pageByIndex(int index)
{
    TTemplateProduct* c = card();
    return pageAt(c ? c->GetPagesList() : nullptr, index);
}

// ---------------------------------------------------------------------------
// Actions

void TCtrlDesignCard::ButtonChangeLayoutMobileClick()
{
    MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlProductChoiceCardGroups, true, true);
}

void TCtrlDesignCard::ButtonRemoveAllClick()
{
    // The question holds a weak pointer, so waiting for an answer does not keep the step alive.
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::AllImagesWillRemovedFrom.Text(),
        [self] {
            auto me = std::static_pointer_cast<TCtrlDesignCard>(self.lock());
            // The answer may come after the step was left.
            if (!me || !me->fPanelPageFrame)
                return;
            // The selection is dropped first, so no frame stays selected while its photo is taken
            // away.
            me->setFrameSelected(nullptr);
            me->data()->removeAllPhotos();
            // The photos went from the whole card, so pages that are not on screen have to be
            // reported as well.
            for (int i = 0; i < me->pageCount(); ++i)
                me->pageChanged(me->pageByIndex(i));
            me->refreshPageAndOverview();
        },
        TProc());
}

void TCtrlDesignCard::ButtonAutofillClick()
{
    data()->autofillUserFrames(true);
    // Autofill may have filled frames on pages other than the shown one, so each page is reported
    // before the refresh.
    for (int i = 0; i < pageCount(); ++i)
        pageChanged(pageByIndex(i));
    refreshPageAndOverview();
}
