#pragma once
// The photo-book design step: the book is edited spread by spread (two
// facing pages, the covers alone), with page models and backgrounds as two
// more option categories, borders applied to a page or the whole book,
// pairs of pages added after the shown spread and spreads removed. A
// background choice runs one GUI-queue cycle later, and a newer choice
// replaces one still waiting, so only the latest choice is applied.
#include "UCtrlDesignBase.h"
#include "UDesignRules.h"
#include "UZebguiCatalogueGrids.h"
#include "UZebguiOverview.h"
#include "UZebguiPageModel.h"

class FondAlbum2;
class PageModeleZeb;
class QCheckBox;
class TAlbumProduct;
class TBgAlbumData;
class TWorkflowDataProductAlbum;

// The page panel of a spread: the left page on its own canvas, linked with
// the right one so that both share one selection and one set of guides.
class TPanelDoublePageFrame : public TPanelPageFrame {
    Q_OBJECT
public:
    explicit TPanelDoublePageFrame(TCtrlDesignBase* controller, QWidget* parent = nullptr);
    ~TPanelDoublePageFrame() override;

    TZebguiCustomizedPage* CtrlCustomizedPageLeft() const { return fCtrlCustomizedPageLeft; }
    void SetCurrentPageLeft(TCustomizedPageBase* page);
    TCustomizedPageBase* CurrentPageLeft() const;
    bool isDoublePageMode() const { return CurrentPageLeft() && GetCurrentPage(); }

    QSizeF GetPagePanelSize(QSizeF available) const override;
    void refreshPage() override;
    // Two pages: the left canvas into "drawlayout", the right one into
    // "drawlayoutRight", the margins of "drawRect" kept; the back cover
    // alone: the left canvas into "drawlayout"; otherwise as one page.
    void onPageApplyStyle() override;
    TZebguiCustomizedPage* pageControlFromPage(TCustomizedPageBase* page) const override;
    bool SetCurrentFrame(TCustomizedFrame* frame) override;
    bool SelectFirstFrame() override;
    bool SelectFirstFrameOnRightPage();

protected:
    void layoutCanvases() override;

private:
    TZebguiCustomizedPage* fCtrlCustomizedPageLeft;
};

class TCtrlDesignAlbum : public TCtrlDesignBase,
                         public IOverviewListItemNotif,
                         public IZebguiAlbumBackgroundNotif,
                         public IZebguiPageModelNotif {
public:
    using TCtrlDesignBase::TCtrlDesignBase;
    ~TCtrlDesignAlbum() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    bool hasActionNext() override;
    bool onActionNextClick(QObject* sender) override;

    // --- design base
    void optionsListReset() override;
    bool hasPageScrollMobile() override { return true; }
    // One page: the box's width, no scroll bar; a spread: up to twice the
    // box's width (less 20), as wide as the spread at the box's height, at
    // least the box's width less 20.
    void pageScrollMobileResize() override;
    QString pageLabel(int pageIndex) override;
    QString pagePanelStyleLookup(TPanelPageFrame* panel) override;
    TPanelPageFrame* pagePanelCreate() override;
    void ButtonNextClick() override;
    void ButtonBackClick() override;
    void goToPageIndex(int index) override;
    void goToAskedPage() override;
    TCustomizedPageBase* pageByIndex(int index) override;
    // The "Choose a Layout" popup of the page models.
    void ButtonChangeLayoutMobileClick() override;
    void ButtonChangeBackgroundMobileClick() override;
    void ButtonAddPageMobileClick() override { ButtonPageAddClick(); }
    void ButtonRemovePageMobileClick() override { ButtonPageRemoveClick(); }
    void ButtonRemoveAllClick() override;
    void ButtonAutofillClick() override;
    void ButtonPageAddClick() override { pagesAddAfterCurrent(); }
    void ButtonPageRemoveClick() override { ButtonPageConfigurationRemoveCurrentClick(); }
    void categoryButtonsUpdate() override;
    void borderToolsExtend(int& y) override;
    void borderThicknessChange() override;
    void borderColorChange() override;
    void clipartBorderChosen(TOrderImageBase* image) override;
    void pageSizeMm(float& width, float& height) override;
    TCustomizedPageBase* pageSelected() override;
    bool completeGoesForward() override { return false; }
    bool addPageAllowed() override { return canAddPagesAfter(); }
    bool removePageAllowed() override { return canRemoveCurrentSpread(); }

    // --- IOverviewListItemNotif: a spread touched in the page strip
    void pageAsked() override;
    TZebguiOverviewAlbumList* pageStrip() const;

    // --- IZebguiAlbumBackgroundNotif: the background grid
    IMainFrame* mainFrame() override { return TCtrlDesignBase::mainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return TCtrlDesignBase::bitmapTaskQueue(); }
    TBgAlbumData* bgAlbumByIndex(int index) override;
    IArcList<TBgAlbumData*> bgAlbumList() override;
    void onBgAlbumSelectedChanged(TZebguiAlbumBackground* sender, TBgAlbumData* background) override;
    bool isBackgroundAll(TZebguiAlbumBackground* sender) override;

    // --- IZebguiPageModelNotif: the page-model grid and its popup
    // Asks first; on OK the model goes to the selected page and the popup
    // (when the choice came from one) closes.
    void onPageModelSelectedChanged(QObject* sender, PageModeleZeb* model, TCtrlPopupBase* popup) override;
    PageModeleZeb* pageModelByIndex(int index) override;
    IArcList<PageModeleZeb*> pageModelList() override;

    // --- own operations
    TAlbumSpreadRules spreadRules();
    bool canAddPagesAfter();
    bool canRemoveCurrentSpread();
    void pageCommandsUpdate();
    void pagesAddAfterCurrent();
    void ButtonPageConfigurationRemoveCurrentClick();
    void backgroundCategoryOpen();
    void pageModelCategoryOpen();
    // A background chosen in the grid (or the popup); applied one GUI-queue
    // cycle later to the selected page, or to every page when allAsked
    // answers true then.
    void onBgAlbumSelectedChanged(TBgAlbumData* background, std::function<bool()> allAsked);
    void albumBackgroundApply(TCustomizedPageBase* page, TBgAlbumData* background, TCustomizedPageBase* selectedPage);
    // A photo background goes on customizable pages only and replaces an
    // earlier one.
    void photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                              TCustomizedPageBase* selectedPage) override;
    bool photoBackgroundOffered() override { return true; }

    bool backgroundTaskWaiting() const;
    QCheckBox* checkBoxBorderAllInPage() const { return fCheckBoxBorderAllInPage; }
    QCheckBox* checkBoxBorderAllInAlbum() const { return fCheckBoxBorderAllInAlbum; }
    TZebguiAlbumBackground* backgroundGrid() const { return fBackgroundGrid; }
    TZebguiPageModel* pageModelGrid() const { return fPageModelGrid; }
    int CurrentSubPageIndex() const { return fCurrentSubPageIndex; }

private:
    std::shared_ptr<TWorkflowDataProductAlbum> data() const;
    TAlbumProduct* album() const;
    int pageCount() const override;
    TPanelDoublePageFrame* doublePanel() const;
    std::vector<TCustomizedFrame*> borderScope();
    void borderApply(const std::function<void(TCustomizedFrame*)>& apply);
    void borderScopeChecked();
    void spreadPagesCreate(TCustomizedPageBase*& p1, TCustomizedPageBase*& p2);
    void pagesChanged(int showIndex);
    // Scrolls the phone's page box to the page last asked for.
    void pageScrollMobileShowCurrent();

    int fCurrentSubPageIndex = 0;
    QPushButton* fButtonOptionsCategoryPageModel = nullptr;
    QPushButton* fButtonOptionsCategoryBackground = nullptr;
    TZebguiPageModel* fPageModelGrid = nullptr;
    TZebguiAlbumBackground* fBackgroundGrid = nullptr;
    QCheckBox* fCheckBoxBorderAllInPage = nullptr;
    QCheckBox* fCheckBoxBorderAllInAlbum = nullptr;
    IThreadTaskRef fOpAddTask;
    QPointer<TZebguiOverviewAlbumList> fPageStrip;
};
