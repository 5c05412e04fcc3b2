#pragma once
// The calendar design step: the calendar is edited one page at a time (the
// cover, then the twelve months). A monthly calendar offers two more option
// categories: the calendar layout that prints the months (every month page
// then shows that layout's picture of its own month) and the background
// templates (for the shown page or for all pages). A monthly calendar goes
// back to its overview when done; an annual one completes forward.
#include "UCtrlDesignBase.h"
#include "UZebguiCatalogueGrids.h"
#include "UZebguiOverview.h"

class QCheckBox;
class TOrderImageBase;
class TTemplateProduct;
class TTemplateProductImpl;
class TWorkflowDataProductCalendar;

class TCtrlDesignCalendar : public TCtrlDesignBase,
                            public IOverviewListItemNotif,
                            public IZebguiCalendarBackgroundNotif,
                            public IZebguiCalendarGridNotif {
public:
    using TCtrlDesignBase::TCtrlDesignBase;
    ~TCtrlDesignCalendar() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    bool hasActionNext() override;
    bool onActionNextClick(QObject* sender) override;

    // --- design base
    void optionsListReset() override;
    QString pageLabel(int pageIndex) override;
    void LayoutPageAreaResize() override;
    QString pagePanelStyleLookup(TPanelPageFrame* panel) override;
    void goToPageIndex(int index) override;
    void goToAskedPage() override;
    TCustomizedPageBase* pageByIndex(int index) override;
    void ButtonChangeLayoutMobileClick() override;
    void ButtonRemoveAllClick() override;
    void ButtonAutofillClick() override;
    void categoryButtonsUpdate() override;
    bool completeGoesForward() override;
    bool photoBackgroundOffered() override { return true; }

    // --- IOverviewListItemNotif: a page touched in the page strip
    void pageAsked() override;

    // --- both grids
    IMainFrame* mainFrame() override { return TCtrlDesignBase::mainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return TCtrlDesignBase::bitmapTaskQueue(); }
    // --- IZebguiCalendarBackgroundNotif
    TTemplateVelmoraData* bgCalendarByIndex(int index) override;
    IArcList<TTemplateVelmoraData*> bgCalendarList() override;
    void onBgCalendarSelectedChanged(TZebguiCalendarBackground* sender, TTemplateVelmoraData* background) override;
    bool isBackgroundAll(TZebguiCalendarBackground* sender) override;
    // --- IZebguiCalendarGridNotif
    TTemplateCalendar* calendarGridByIndex(int index) override;
    IArcList<TTemplateCalendar*> calendarGridList() override;
    void onCalendarGridSelectedChanged(TZebguiCalendarGrid* sender, TTemplateCalendar* grid) override;

    // --- own operations
    bool isMonthly() const;
    int pageCount() const override;
    void calendarGridCategoryOpen();
    void backgroundCategoryOpen();
    void calendarBackgroundApply(TCustomizedPageBase* page, TTemplateVelmoraData* background,
                                 TCustomizedPageBase* selectedPage);
    // A photo background replaces the page's fixed frames and an earlier
    // photo background.
    void photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                              TCustomizedPageBase* selectedPage) override;

    TZebguiCalendarGrid* calendarGrid() const { return fCtrlCalendarGrid; }
    TZebguiCalendarBackground* backgroundGrid() const { return fCtrlBackground; }
    QPushButton* buttonCategoryCalendarGrid() const { return fButtonOptionsCategoryCalendarGrid; }
    QPushButton* buttonCategoryBackground() const { return fButtonOptionsCategoryBackground; }
    TZebguiOverviewCalendarList* pageStrip() const { return fPageStrip.data(); }

private:
    std::shared_ptr<TWorkflowDataProductCalendar> data() const;
    TTemplateProductImpl* calendar() const;

    TZebguiCalendarGrid* fCtrlCalendarGrid = nullptr;
    TZebguiCalendarBackground* fCtrlBackground = nullptr;
    QPushButton* fButtonOptionsCategoryCalendarGrid = nullptr;
    QPushButton* fButtonOptionsCategoryBackground = nullptr;
    QPointer<TZebguiOverviewCalendarList> fPageStrip;
};
