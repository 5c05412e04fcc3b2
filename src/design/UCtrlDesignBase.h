#pragma once
// The base of every page editor (photo book, calendar): a workflow step that
// builds its whole screen in code when it opens and frees it when it closes.
// It shows one page (or spread) in a page panel holding the page canvas, a
// column of tools for the selected frame (frame, photo, border, text and
// clip-art tools, switched by category buttons), the paging controls and the
// completion button. Every change made through it reaches the order model
// in place and ends with frameChanged or pageChanged, which repaint the
// canvas or, for a page not on screen, tell the main window that the order
// changed (so its backup and the page strip follow).
#include "ICtrlImageEditor.h"
#include "UCtrlPopupEditText.h"
#include "UCtrlPopupImageJumpNotif.h"
#include "UCtrlPopupImageSelect.h"
#include "UCtrlStepBase.h"
#include "UDesignIcons.h"
#include "UDesignRules.h"
#include "UDragDropTools.h"
#include "UMainObservers.h"
#include "UQzguiCustomizedPage.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UZebguiClipartGrids.h"

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TZebguiOverviewBaseList;
class IOverviewListItemNotif;
class QSvgRenderer;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class TColorPalette;
class TCtrlDesignBase;
class TCustomizedFrame;
class TCustomizedPageBase;
class TFloatingButtonImage;
class TPopupPanel;

// The panel that shows one page: its canvas keeps the page's aspect ratio
// and fills the panel's "drawlayout" part.
//
// The panel's look is a style of the kiosk's style sheet, named by the
// editor (pagePanelStyleLookup): a rule on the panel's "styleLookup" gives
// its background and, through two properties, where its parts lie as
// distances "left top right bottom" from the panel's edges: drawLayoutMargins
// places "drawlayout", the page; drawRectMargins places "drawRect", the two
// facing pages of an open book (its halves "rectangleleft" and
// "rectangleright" hold "drawlayout" and "drawlayoutRight"). Applying a style
// builds its parts and puts the canvases into them; the margins of the page
// part are kept under the style name + ".ds" in the process-wide style
// information, from which the editor sizes the panel around the page. A
// panel whose style has no parts (no style sheet) shows its canvases over
// its whole surface.
class TPanelPageFrame : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString drawLayoutMargins READ drawLayoutMargins WRITE setDrawLayoutMargins)
    Q_PROPERTY(QString drawRectMargins READ drawRectMargins WRITE setDrawRectMargins)
public:
    explicit TPanelPageFrame(TCtrlDesignBase* controller, QWidget* parent = nullptr);
    ~TPanelPageFrame() override;

    TZebguiCustomizedPage* CtrlCustomizedPage() const { return fCtrlCustomizedPage; }
    virtual void SetCurrentPage(TCustomizedPageBase* page);
    virtual TCustomizedPageBase* GetCurrentPage() const;
    // The largest size of the shown page's aspect ratio inside available.
    virtual QSizeF GetPagePanelSize(QSizeF available) const;
    virtual void refreshPage();
    // Applies the controller's style when it changed, then has the page
    // area laid out again.
    virtual void refreshStyle();
    // The canvas showing page, null when none does.
    virtual TZebguiCustomizedPage* pageControlFromPage(TCustomizedPageBase* page) const;
    // Selects frame on its canvas; false when no canvas shows its page. Null
    // clears the selection.
    virtual bool SetCurrentFrame(TCustomizedFrame* frame);
    virtual bool SelectFirstFrame();

    // --- the style
    QString styleName() const;
    // A part of the applied style by name, null when the style has none.
    QWidget* stylePart(const QString& name) const;
    // Puts the canvases into the style's parts and keeps the page part's
    // margins (see the class comment).
    virtual void onPageApplyStyle();
    QString drawLayoutMargins() const { return fDrawLayoutMargins; }
    void setDrawLayoutMargins(const QString& v) { fDrawLayoutMargins = v; }
    QString drawRectMargins() const { return fDrawRectMargins; }
    void setDrawRectMargins(const QString& v) { fDrawRectMargins = v; }
    // "left top right bottom" read as margins; false for anything else.
    static bool marginsParse(const QString& text, QMarginsF& margins);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Places the canvases over the whole panel (a style without parts).
    virtual void layoutCanvases();
    // Sets the style of that name when it is not the current one: the
    // canvases leave the old parts, the new parts are built and applied.
    void styleApply(const QString& name);
    // The parts of the style in force, built from its properties.
    void styleBuild();
    // The canvases taken out of the parts, which are freed.
    void styleRelease();
    void partsLayout();
    // Keeps "rectangleleft" and "rectangleright" at half of "drawRect".
    void onDrawRectResize();
    // Puts a canvas into a part (filling it), or off the panel's surface
    // when the part is missing.
    void canvasPlace(TZebguiCustomizedPage* canvas, QWidget* part);
    // Keeps the margins of part inside the panel under the style name +
    // ".ds"; when they differ from the controller's, its page area is laid
    // out again.
    void marginsMemorize(QWidget* part);
    // "TPanelPageFrame" or the panel's own class, for the log.
    QString className() const;

    TCtrlDesignBase* fController;
    TZebguiCustomizedPage* fCtrlCustomizedPage;
    QString fDrawLayoutMargins;
    QString fDrawRectMargins;
    // The parts of the applied style (owned through the panel).
    QPointer<QWidget> fDrawLayout;
    QPointer<QWidget> fDrawLayoutRight;
    QPointer<QWidget> fDrawRectGlobal;
    QPointer<QWidget> fRectLeft;
    QPointer<QWidget> fRectRight;
    std::vector<QPointer<QWidget>> fParts;
    bool fInStyleApply = false;
    bool fRestylePending = false;
};

// The image strip under the page: the product's pictures in the order they
// were added, each marked when the product uses it; a tap puts the picture
// into the selected frame (through its editor).
class TQzguiVarSizeListViewImgForCtrlDesign : public TQzguiVarSizeListViewImgDesignSel {
public:
    explicit TQzguiVarSizeListViewImgForCtrlDesign(TCtrlDesignBase* ctrl);
    ~TQzguiVarSizeListViewImgForCtrlDesign() override;

protected:
    void elementTap(const TQzguiVarThumbInfo& info) override;

private:
    TCtrlDesignBase* fctrl;
};

class TCtrlDesignBase : public TCtrlStepBase,
                        public ICtrlPopupImageSelectNotif,
                        public IZebguiCustomizedPageNotif,
                        public IZebguiClipartFrameNotif,
                        public ICtrlPopupEditTextNotif,
                        public ICtrlPopupImageJumpNotif,
                        public IMainObserver,
                        public IZebguiClipartNotif,
                        public ICtrlImageEditor {
public:
    TCtrlDesignBase(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlDesignBase() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;

    // --- selection and pages
    TCustomizedFrame* frameSelected() override { return fFrameSelected; }
    // Shows the frame's page first when it is not on screen; raises when
    // the frame cannot be reached.
    void setFrameSelected(TCustomizedFrame* frame);
    virtual TCustomizedPageBase* pageSelected();
    TZebguiCustomizedPage* pageControlSelected() override;
    TZebguiCustomizedPage* pageControlFromPage(TCustomizedPageBase* page);
    TPanelPageFrame* PanelPageFrame() const { return fPanelPageFrame; }
    int CurrentPageIndex() const { return fCurrentPageIndex; }
    // The style margins around the page inside the page panel (left, top,
    // right, bottom), as the last layout of the page area read them.
    QMarginsF MarginPageFrameRect() const { return fMarginPageFrameRect; }

    // --- virtual operations of the product editors
    virtual void optionsListReset();
    // Whether the mobile design shows the page area in a box that scrolls
    // sideways (HorzScrollBoxPageMobile), and the size of its content, set
    // on every resize of the box by the editors that have one.
    virtual bool hasPageScrollMobile() { return false; }
    virtual void pageScrollMobileResize() { }
    // Scrolls the mobile page box so that control is in view (20 beyond its
    // edge); false without the box, nothing for a null control.
    bool pageScrollMobileShow(QWidget* control);
    QScrollArea* horzScrollBoxPageMobile() const { return fHorzScrollBoxPageMobile; }
    QWidget* layoutPageMobile() const { return fLayoutPageMobile; }
    QWidget* layoutPageArea() const { return fLayoutPageArea; }
    QWidget* layoutProductOptionsMobile() const { return fLayoutProductOptionsMobile; }
    void refreshPage();
    void refreshPageAndOverview();
    virtual void textFormatChanged();
    void selectedFrameChanged() override;
    virtual QString pageLabel(int pageIndex) = 0;
    virtual void LayoutPageAreaResize();
    virtual QString pagePanelStyleLookup(TPanelPageFrame* panel) = 0;
    virtual TPanelPageFrame* pagePanelCreate();
    virtual void ButtonNextClick();
    virtual void ButtonBackClick();
    void goToPageNum(int num) { goToPageIndex(num - 1); }
    virtual void goToPageIndex(int index) = 0;
    virtual void goToAskedPage() = 0;
    TCustomizedPageBase* pageByNum(int num) { return pageByIndex(num - 1); }
    virtual TCustomizedPageBase* pageByIndex(int index) = 0;
    // How many pages the product has (pageByIndex's range).
    virtual int pageCount() const = 0;
    TCustomizedFrame* nextCustomizableFrame();
    TCustomizedFrame* previousCustomizableFrame();
    virtual void ButtonChangeLayoutMobileClick();
    virtual void ButtonChangeBackgroundMobileClick();
    virtual void ButtonAddPageMobileClick();
    virtual void ButtonRemovePageMobileClick();
    virtual void ButtonRemoveAllClick();
    virtual void ButtonAutofillClick();
    void ButtonCompleteProductClick();
    virtual void ButtonPageAddClick();
    virtual void ButtonPageRemoveClick();
    virtual void categoryButtonsUpdate();
    virtual void buildFrameTools();
    virtual void borderToolsExtend(int& y) { }
    virtual void borderThicknessChange();
    virtual void borderColorChange();
    bool canAddText();
    bool canAddFrame();
    // The size of the shown page.
    virtual void pageSizeMm(float& width, float& height);
    void frameRemoving(TCustomizedFrame* frame);
    void frameRemove(TCustomizedPageBase* page, TCustomizedFrame* frame);
    void frameChanged(TCustomizedFrame* frame);
    void pageChanged(TCustomizedPageBase* page);
    virtual bool completeGoesForward() = 0;
    void LayoutPageAreaRecalcSize();
    // The tool states as the column shows them now.
    TDesignToolStates toolStates();
    virtual bool addPageAllowed() { return false; }
    virtual bool removePageAllowed() { return false; }

    // --- tools
    void frameRotate(float d);
    void photoRotate(float d);
    void photoZoom(bool in);
    void frameAdd();
    void textAddOrEdit();
    // Opens the clip-art popup (the mobile design's "Add Clipart").
    void clipartPopupOpen();
    void categoryToggle(QPushButton* button, bool fromUser);
    void categoryRefresh();
    QPushButton* currentOptionCategory() const { return fCurrentOptionCategory; }
    // A category button of the product editor, with the handler that shows
    // its tools.
    QPushButton* optionsCategoryButtonAdd(const QString& name, const QString& text, std::function<void()> show);
    QWidget* optionsList() const { return fLayoutOptionsList; }
    // Shows the options list rebuilt since optionsListReset, with its content.
    void optionsListShow();
    // A full-width button row in container at y (grows by 45).
    QPushButton* optionsButtonRowAdd(QWidget* container, const QString& name, const QString& text, int& y);
    QCheckBox* optionsCheckRowAdd(QWidget* container, const QString& name, const QString& text, int& y);
    QScrollArea* optionsScrollBoxAdd(const QString& name);
    QTextEdit* memoText() const { return fMemoText; }
    QWidget* overviewCtrl() const { return fOverviewCtrl; }
    // The page strip that frame and page changes repaint (may be null).
    void setOverviewCtrl(QWidget* w) { fOverviewCtrl = w; }
    // Puts a page strip into the top bar as the page strip that changes
    // repaint: a touch shows that page (notif), no titles, no dragging.
    void pageStripInstall(TZebguiOverviewBaseList* strip, const QString& name, IOverviewListItemNotif* notif);
    bool overviewRepaintPending() const;
    IThreadTaskRef overviewRepaintTask() const { return fTaskOverviewRepaint; }
    QWidget* layoutOverviewNav() const { return fLayoutOverviewNav; }
    QWidget* layoutContainer() const { return fLayoutContainer; }
    QScrollArea* horzScrollBoxOverview() const { return fHorzScrollBoxOverview; }
    QWidget* layoutPagesCommand() const { return fLayoutPagesCommand; }
    QPushButton* buttonNext() const { return fButtonNext; }
    QPushButton* buttonBack() const { return fButtonBack; }
    QPushButton* buttonPageAdd() const { return fButtonPageAdd; }
    QPushButton* buttonPageRemove() const { return fButtonPageRemove; }
    QPushButton* buttonRemoveAll() const { return fButtonRemoveAll; }
    QPushButton* buttonAutofill() const { return fButtonAutofill; }
    QPushButton* buttonCompleteProduct() const { return fButtonCompleteProduct; }
    QLabel* textPagging() const { return fTextPagging; }
    TColorPalette* borderPalette() const { return fComboColorBoxBorder; }
    QDoubleSpinBox* borderThicknessBox() const { return fSpinBoxBorderThickness; }
    bool borderChangePaused() const { return fBorderChangePaused; }
    bool borderEditable();
    void updatePagingText();

    // --- IZebguiCustomizedPageNotif
    IMainFrame* mainFrame() override { return MainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override;
    void OnFrameSelected(TCustomizedFrame* frame) override;
    void OnFrameUnselected() override { OnFrameSelected(nullptr); }
    void textEditStart() override;
    void textEditEnd(TCustomizedFrame* frame) override;
    void OnPageInvalidated(TCustomizedPageBase* page) override;
    void imageFramingCorrect() override;
    void optionsRefresh() override { selectedFrameChanged(); }
    void optionsUpdate() override { selectedFrameChanged(); }
    void popupEditFrame(TZebguiCustomizedPage* canvas, TCustomizedFrame* frame) override;
    // A frame dragged on the phone's page box does not scroll it.
    void scrollLock(TZebguiCustomizedPage*) override;
    void scrollUnlock(TZebguiCustomizedPage*) override;
    void swapModeChanged(TZebguiCustomizedPage* canvas, bool on) override;

    // --- image strip and hint
    // The picture tapped in the strip: into the selected frame when it takes
    // one, else the hint blinks.
    void stripImageDrop(const std::shared_ptr<IDragOrderImage>& image);
    void stripFill();
    // Adds to the strip the product's pictures it does not list yet (a
    // picture the product took elsewhere: a file dropped on a frame).
    void stripAddMissing();
    // Home design: the picture open dialog; the other designs: the
    // image-select popup.
    void addPhotosClick();
    // A background panel of the main window by name, null when it has none.
    TPopupPanel* popupPanel(const QString& name);
    // Opens the image-jump popup in that mode with this editor as opener.
    void imageJumpOpen(TCtrlPopupImageJumpOp op);

    // --- a photo as page background (the editors that offer it)
    // The image-jump popup for a photo as background of the shown page, or
    // of every page when "Apply to all pages" is checked.
    void ButtonPhotoBackgroundClick();
    // The picture as the background of the shown page, or of every page.
    void photoBackgroundChosen(TOrderImageBase* image, bool allPages);
    // The picture as the background of page, just over its background frame
    // and as large; selected when page is selectedPage. An editor first
    // takes away what the photo replaces on its pages.
    virtual void photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                                      TCustomizedPageBase* selectedPage);
    QCheckBox* checkBoxBackgroundAll() const { return fCheckBoxBackgroundAll; }
    QPushButton* buttonPhotoBackground() const { return fButtonPhotoBackground; }

    // --- ICtrlPopupImageSelectNotif
    void imageSelected(TCtrlPopupImageSelect* popup, TOrderImageBase* image) override { }
    // The strip is filled again and shows the last picture of the product.
    void imageSelectEnd(TCtrlPopupImageSelect* popup) override;

    // --- ICtrlPopupImageJumpNotif
    IMainFrame* MainFrame() override { return TCtrlScreenBase::MainFrame(); }
    QString PopupTitle(TCtrlPopupImageJumpOp op) override { return imageJumpTitle(op); }
    virtual QString imageJumpTitle(TCtrlPopupImageJumpOp op);
    // Jump to a picture in the strip, or put it into the selected frame; the
    // product editors handle the background modes.
    void OnImageClick(QObject* sender, TCtrlPopupImageJumpOp op, IDragOrderImage* image) override;
    void hintBlinkTick();
    void hintBlinkStop();
    int hintBlinkCount() const { return fTimerGuiEffectCount; }
    QColor hintColor() const;
    QTimer* timerGuiEffect() const { return fTimerGuiEffect.get(); }
    QLabel* textDragDropInfo() const { return fTextDragDropInfo; }
    TQzguiVarSizeListViewImgForCtrlDesign* listViewImages() const { return fListViewImages.data(); }
    QPushButton* buttonAddPhoto() const { return fButtonAddPhoto; }
    // The product the editor designs (its workflow type's).
    TProductBase* designedProduct();

    // --- IZebguiClipartNotif: the shop's clip-arts, made once per opening
    // of the editor; a chosen one goes on the selected page.
    IClipartRef clipartAt(int index) override;
    IArcList<IClipartRef> clipartList() override;
    void clipartChosen(const IClipartRef& clipart) override;
    TZebguiClipart* clipartGrid() const { return fCtrlClipart; }

    // --- IZebguiClipartFrameNotif: the shop's clip-art borders.
    TOrderImageBase* clipartFrameAt(int index) override;
    // The clip-art border of a picture, null for none.
    TClipartFrame* clipartFrameOfImage(TOrderImageBase* image);
    void clipartBorderChosen(TOrderImageBase* image) override;
    IArcList<TClipartFrame*> clipartFrameList() override;
    TZebguiClipartFrame* clipartFrameGrid() const { return fCtrlClipartFrame; }

    // --- IMainObserver: the used marks follow the order
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;

    // --- ICtrlPopupEditTextNotif
    void fontFamilyChanged(QObject* sender) override;
    void fontSizeChanged(QObject* sender) override;
    void fontColorChanged(QObject* sender) override;
    void backColorChanged(QObject* sender) override;
    void fontBoldClick(QObject* sender) override { fontStyleToggle(1); }
    void fontItalicClick(QObject* sender) override { fontStyleToggle(2); }
    void fontUnderlineClick(QObject* sender) override { fontStyleToggle(4); }
    void alignLeftClick(QObject* sender) override { fontAlign(Qt::AlignLeft); }
    void alignCenterClick(QObject* sender) override { fontAlign(Qt::AlignHCenter); }
    void alignRightClick(QObject* sender) override { fontAlign(Qt::AlignRight); }
    void frameDelete(TCtrlPopupEditText* sender) override;
    void toggleButtonLook(bool selected, QPushButton* button) override;

    // --- the image editor ("Edit image" and the canvas's edit button):
    // it edits the selected frame's picture in place and walks the frames
    // whose picture can be edited.
    void imageEditorOpen();
    TPopupPanel* getEditorPanel() override;
    TImageWithEffects* getCurrentImageData() override;
    void setCurrentImageData(TImageWithEffects* data) override;
    TOrderImageBase* getCurrentImage() override;
    void currentImageDataChanged() override { }
    void currentImageSizeChanged() override;
    void currentImageQtyChanged() override { }
    void goNextImageData() override { setFrameSelected(nextCustomizableFrame()); }
    void goPreviousImageData() override { setFrameSelected(previousCustomizableFrame()); }
    bool hasNextImageData() override { return nextCustomizableFrame() != nullptr; }
    bool hasPreviousImageData() override { return previousCustomizableFrame() != nullptr; }
    bool isPrintMode() override { return false; }

protected:
    // Pauses the border handlers while the program sets the border controls
    // and restores the previous state: such settings nest (a palette set by
    // the program runs the colour handler, which sets the spin box).
    class TBorderChangePause {
    public:
        explicit TBorderChangePause(bool& flag) : fFlag(flag), fWas(flag) { flag = true; }
        ~TBorderChangePause() { fFlag = fWas; }
        TBorderChangePause(const TBorderChangePause&) = delete;
        TBorderChangePause& operator=(const TBorderChangePause&) = delete;

    private:
        bool& fFlag;
        bool fWas;
    };

    // Guards every handler: an error reaches the application's handler.
    void guarded(const std::function<void()>& f);
    // Shows the page at index alone (the editors of one page at a
    // time): paging buttons and text follow, the first frame is selected.
    // who names the editor in the error of an index out of range.
    void singlePageShow(int index, const char* who);
    // The page at index of pages, null when out of range.
    static TCustomizedPageBase* pageAt(const IArcList<TCustomizedPageBase*>& pages, int index);
    // Whether the editor puts photos as page backgrounds (the image-jump
    // popup's two background modes).
    virtual bool photoBackgroundOffered() { return false; }
    // "Apply to all pages" and the photo button above the background grid of
    // the options list (rebuilt since optionsListReset).
    QWidget* backgroundOptionsTopAdd();
    void swapCancel();
    // Places the add and remove page buttons for a top bar of that height.
    void pagesCommandLayout(int barHeight, double scale);
    QWidget* optionsRowAdd(QWidget* container, int& y);
    TFloatingButtonImage* toolButtonAdd(QWidget* row, const QString& name, const QString& icon,
                                        std::function<void()> click, bool repeat = false);
    void borderToolsShow();
    void textToolsShow();
    void clipartToolsShow();
    void fontStyleToggle(int bit);
    void fontAlign(Qt::Alignment a);
    void memoFontApply();
    // The memo's text taken into the frame being typed in, as it is typed.
    void memoTextTake();
    // The next or previous frame whose picture can be edited, across pages.
    TCustomizedFrame* customizableFrameStep(int dir);

    int fCurrentPageIndex = 0;
    QPushButton* fCurrentOptionCategory = nullptr;
    TCustomizedFrame* fFrameSelected = nullptr;
    bool fBorderChangePaused = false;
    QMarginsF fMarginPageFrameRect;
    // Room kept free under the page inside the page area (the calendar's).
    double fPageAreaBottomFree = 0;
    QPointer<QWidget> fOverviewCtrl;
    IThreadTaskRef fTaskOverviewRepaint;

    // The screen (owned through LayoutOverviewNav and LayoutContainer).
    QPointer<QWidget> fLayoutOverviewNav;
    QPushButton* fButtonBreadcrumbPrevious = nullptr;
    QScrollArea* fHorzScrollBoxOverview = nullptr;
    QWidget* fLayoutPagesCommand = nullptr;
    QPushButton* fButtonPageAdd = nullptr;
    QPushButton* fButtonPageRemove = nullptr;
    // The top bar the page buttons were last placed for.
    int fPagesCommandBarHeight = 0;
    double fPagesCommandScale = 1;
    // The fonts each page button's caption was last measured in.
    QFont fPagesCommandFontAdd;
    QFont fPagesCommandFontRemove;
    // Set when the process's fonts changed since then.
    bool fPagesCommandStale = false;
    QPushButton* fButtonBreadcrumbNext = nullptr;
    QPointer<QWidget> fLayoutContainer;
    QWidget* fLayoutPageContainer = nullptr;
    QLabel* fTextDragDropInfo = nullptr;
    QScrollArea* fHorzScrollBoxPageMobile = nullptr;
    QWidget* fLayoutPageMobile = nullptr;
    QWidget* fLayoutPageArea = nullptr;
    TPanelPageFrame* fPanelPageFrame = nullptr;
    QWidget* fLayoutProductOptionsMobile = nullptr;
    QWidget* fLayoutProductOptionsMobileMore = nullptr;
    std::vector<TFloatingButtonImage*> fMobileRow1;
    std::vector<TFloatingButtonImage*> fMobileRow2;
    TFloatingButtonImage* fButtonAddTextMobile = nullptr;
    TFloatingButtonImage* fButtonMoreMobile = nullptr;
    TFloatingButtonImage* fButtonChangeLayoutMobile = nullptr;
    TFloatingButtonImage* fButtonChangeBackgroundMobile = nullptr;
    TFloatingButtonImage* fButtonAddFrameMobile = nullptr;
    TFloatingButtonImage* fButtonAddClipartMobile = nullptr;
    TFloatingButtonImage* fButtonAddPageMobile = nullptr;
    TFloatingButtonImage* fButtonRemovePageMobile = nullptr;
    QWidget* fLayoutProductOptions = nullptr;
    QPushButton* fButtonRemoveAll = nullptr;
    QPushButton* fButtonAutofill = nullptr;
    QLabel* fTextPagging = nullptr;
    QPushButton* fButtonNext = nullptr;
    QPushButton* fButtonBack = nullptr;
    QWidget* fPanelRightColumn = nullptr;
    QPushButton* fButtonCompleteProduct = nullptr;
    QVBoxLayout* fRightColumnLayout = nullptr;
    QWidget* fLayoutOptionsList = nullptr;
    QWidget* fLayoutOptionsCategories = nullptr;
    QPushButton* fButtonOptionsCategoryBorder = nullptr;
    QPushButton* fButtonOptionsCategoryText = nullptr;
    QPushButton* fButtonOptionsCategoryClipart = nullptr;
    std::vector<std::pair<QPushButton*, std::function<void()>>> fCategoryShows;
    QTextEdit* fMemoText = nullptr;
    // The background category's rows (editors with photo backgrounds).
    QCheckBox* fCheckBoxBackgroundAll = nullptr;
    QPushButton* fButtonPhotoBackground = nullptr;

    // Frame and photo tools.
    TFloatingButtonImage* fButtonFrameMoveToFront = nullptr;
    TFloatingButtonImage* fButtonFrameRotate90AntiClockwise = nullptr;
    TFloatingButtonImage* fButtonFrameRotate90Clockwise = nullptr;
    TFloatingButtonImage* fButtonFrameRotate1AntiClockwise = nullptr;
    TFloatingButtonImage* fButtonFrameRotate1Clockwise = nullptr;
    TFloatingButtonImage* fButtonFrameDelete = nullptr;
    TFloatingButtonImage* fButtonPhotoRotate90AntiClockwise = nullptr;
    TFloatingButtonImage* fButtonPhotoRotate90Clockwise = nullptr;
    TFloatingButtonImage* fButtonPhotoRotate1AntiClockwise = nullptr;
    TFloatingButtonImage* fButtonPhotoRotate1Clockwise = nullptr;
    TFloatingButtonImage* fButtonPhotoUnzoom = nullptr;
    TFloatingButtonImage* fButtonPhotoZoom = nullptr;
    TFloatingButtonImage* fButtonViewFullScreen = nullptr;
    TFloatingButtonImage* fButtonSwapImage = nullptr;
    // Border tools.
    QDoubleSpinBox* fSpinBoxBorderThickness = nullptr;
    TColorPalette* fComboColorBoxBorder = nullptr;
    // Text tools.
    QComboBox* fComboBoxFontFamily = nullptr;
    QDoubleSpinBox* fSpinBoxFontSize = nullptr;
    TColorPalette* fComboColorBoxFontColor = nullptr;
    TColorPalette* fComboColorBoxFontBackgroundColor = nullptr;
    TFloatingButtonImage* fButtonFontBold = nullptr;
    TFloatingButtonImage* fButtonFontItalic = nullptr;
    TFloatingButtonImage* fButtonFontUnderline = nullptr;
    TFloatingButtonImage* fButtonFontPositionLeft = nullptr;
    TFloatingButtonImage* fButtonFontPositionCenter = nullptr;
    TFloatingButtonImage* fButtonFontPositionRight = nullptr;
    // Clip-art tools.
    QScrollArea* fVertScrollBoxPresentationListClipart = nullptr;
    TZebguiClipart* fCtrlClipart = nullptr;
    TZebguiClipartFrame* fCtrlClipartFrame = nullptr;
    IArcList<IClipartRef> fClipartList;
    // Clip-arts tapped before their pictures were fetched: each fetch runs
    // on the bitmap queue and places its clip-art when it arrives.
    std::vector<IThreadTaskRef> fClipartFetches;
    // The clip-art popup this editor opened: it asks the editor, so it
    // closes with it.
    std::weak_ptr<TCtrlCommonBase> fClipartPopup;
    // Image strip and hint.
    QWidget* fLayoutImages = nullptr;
    QPointer<TQzguiVarSizeListViewImgForCtrlDesign> fListViewImages;
    QPushButton* fButtonAddPhoto = nullptr;
    QPushButton* fSVGImagePlusSign = nullptr;
    std::unique_ptr<QTimer> fTimerGuiEffect;
    int fTimerGuiEffectCount = 0;
    bool fObserving = false;

private:
    // Fetches the clip-art's picture on the bitmap queue, then puts it on
    // the canvas's page unless the canvas shows another page by then.
    void clipartPlaceWhenFetched(const IClipartRef& clipart, TZebguiCustomizedPage* canvas);
    void clipartFetchesCancel();
    void hintColorSet(QRgb colour);
    void buildScreen();
    void forgetScreen();
    void textToolsFill();
    void borderToolsFill();
};
