#pragma once
// The design step of greeting cards and designer prints: the card's pages
// (a card has a fixed set of them, front and back) edited one at a time, a
// strip of its pages at the top, and Remove All Photos and Autofill over
// the whole card. Completing the card moves on to the next step (the cart).
#include "UCtrlDesignBase.h"
#include "UZebguiOverview.h"

class TTemplateProduct;
class TWorkflowDataProductCard;

class TCtrlDesignCard : public TCtrlDesignBase, public IOverviewListItemNotif {
public:
    using TCtrlDesignBase::TCtrlDesignBase;
    ~TCtrlDesignCard() override;

    void OnOpen(IMainFrame* main) override;
    QString topBarTitle() override;

    // --- design base
    QString pageLabel(int pageIndex) override;
    QString pagePanelStyleLookup(TPanelPageFrame* panel) override;
    void goToPageIndex(int index) override;
    void goToAskedPage() override;
    TCustomizedPageBase* pageByIndex(int index) override;
    // Back to the card designs: the layout of a card is its design.
    void ButtonChangeLayoutMobileClick() override;
    void ButtonRemoveAllClick() override;
    void ButtonAutofillClick() override;
    bool completeGoesForward() override { return true; }

    // --- IOverviewListItemNotif: a page touched in the page strip
    void pageAsked() override;

    bool isDesignerPrint() const;
    int pageCount() const override;
    TZebguiOverviewCardList* pageStrip() const { return fPageStrip.data(); }

private:
    std::shared_ptr<TWorkflowDataProductCard> data() const;
    TTemplateProduct* card() const;

    QPointer<TZebguiOverviewCardList> fPageStrip;
};
