/*
 * Shows and edits an album as spreads. A panel holds a left and a right canvas, and a controller
 * decides which pages they show, adds or removes pairs of pages and applies layouts, backgrounds
 * and borders. goToPageIndex is the hub: paging buttons, the page strip and page insertion or
 * removal end there, and it sets the pages before sizes, style, buttons and selection are worked
 * out from them. Page-level commands act on the page of the selected frame, so they depend on the
 * selection. Confirmations and queued changes hold the controller weakly and test it again when
 * they run.
 */
#include "UCtrlDesignAlbum.h"

#include "IMainFrame.h"
#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UAlbumsInfo.h"
#include "UAppExceptions.h"
#include "UCtrlPopupChangeBackground.h"
#include "UCtrlPopupChangeFrameTemplate.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "ULabAlbumContracts.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UPageModeleZeb.h"
#include "UPopupPanel.h"
#include "UQzguiButton.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowDataProductAlbum.h"
#include "UZebguiColorPalette.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TPanelDoublePageFrame

TPanelDoublePageFrame::TPanelDoublePageFrame(TCtrlDesignBase* controller, QWidget* parent)
    : TPanelPageFrame(controller, parent)
{
    // The base class supplies the right canvas and this constructor adds the left one. Linking
    // goes both ways, so the destructor has to undo both directions. The left canvas starts hidden
    // because it has no page yet.
    fCtrlCustomizedPageLeft = new TZebguiCustomizedPage(this);
    fCtrlCustomizedPageLeft->setObjectName(QStringLiteral("CtrlCustomizedPageLeft"));
    fCtrlCustomizedPageLeft->SetNotif(controller);
    // One set of guides and one selection for the spread.
    fCtrlCustomizedPageLeft->SetMagnetTarget(fCtrlCustomizedPage->MagnetTarget());
    fCtrlCustomizedPageLeft->SetPagePlacement(TPagePlacement::PageLeft);
    fCtrlCustomizedPage->SetPagePlacement(TPagePlacement::PageRight);
    fCtrlCustomizedPageLeft->SetPageLinked(fCtrlCustomizedPage);
    fCtrlCustomizedPage->SetPageLinked(fCtrlCustomizedPageLeft);
    fCtrlCustomizedPageLeft->hide();
}

// Runs while both canvases still exist, since child widgets are deleted later by the base
// destructors. The links are cut on both sides here, so that neither canvas can reach the other
// once one of them has been deleted.
TPanelDoublePageFrame::~TPanelDoublePageFrame()
{
    fCtrlCustomizedPageLeft->SetCurrentPage(nullptr);
    fCtrlCustomizedPageLeft->SetPageLinked(nullptr);
    fCtrlCustomizedPage->SetPageLinked(nullptr);
}

void TPanelDoublePageFrame::SetCurrentPageLeft(TCustomizedPageBase* page)
{
    fCtrlCustomizedPageLeft->SetCurrentPage(page);
    partsLayout();
}

TCustomizedPageBase* TPanelDoublePageFrame::CurrentPageLeft() const
{
    return fCtrlCustomizedPageLeft->CurrentPage();
}

// Fits the page or spread into the available area with its proportions kept. Two 200 x 200 pages
// in 1000 x 400 make 400 x 200, scaled by 2 to 800 x 400. One such page alone gets half the width,
// 500 x 400, and becomes 400 x 400, the same size it has inside the spread. On mobile a single
// page may use the full width. The result is 0 x 0 when there is no page or no room.
QSizeF TPanelDoublePageFrame::GetPagePanelSize(QSizeF available) const
{
    TCustomizedPageBase* l = CurrentPageLeft();
    TCustomizedPageBase* r = GetCurrentPage();
    if (available.isEmpty() || (!l && !r))
        return QSizeF(0, 0);
    if (l && r)
        return QSizeF(l->PageWidth() + r->PageWidth(), r->PageHeight()).scaled(available, Qt::KeepAspectRatio);
    TCustomizedPageBase* one = l ? l : r;
    // A cover alone is drawn at the scale of half a spread.
    bool mobile = false;
    if (IMainFrame* main = fController->MainFrame())
        mobile = main->Zebdesign() == zebd_mobile;
    if (!mobile)
        available.setWidth(available.width() / 2);
    return QSizeF(one->PageWidth(), one->PageHeight()).scaled(available, Qt::KeepAspectRatio);
}

// Moves the canvases into the parts of the style just applied. A spread uses the left and right
// parts and takes its margins from the rectangle around both. A back cover alone goes into the
// main part, which is the left part of a spread. A right page alone is left to the base class,
// after the left canvas has been taken out of its part.
void TPanelDoublePageFrame::onPageApplyStyle()
{
    TZebguiCustomizedPage* left = fCtrlCustomizedPageLeft;
    TZebguiCustomizedPage* right = fCtrlCustomizedPage;
    if (!fDrawLayout) {
        // A style without parts: the canvases stay where they are.
        LogDebugFmt(QStringLiteral("TPanelPageFrame(%s).onPageApplyStyle: drawlayout not found !!"), { className() });
        return;
    }
    if (isDoublePageMode()) {
        canvasPlace(left, fDrawLayout);
        canvasPlace(right, fDrawLayoutRight);
        if (fDrawRectGlobal) {
            marginsMemorize(fDrawRectGlobal);
            onDrawRectResize();
        }
    } else if (CurrentPageLeft()) {
        // The back cover alone.
        canvasPlace(left, fDrawLayout);
        marginsMemorize(fDrawLayout);
        canvasPlace(right, nullptr);
    } else {
        canvasPlace(left, nullptr);
        TPanelPageFrame::onPageApplyStyle();
    }
}

// Positions the canvases either inside the style's parts or, when no style part exists, directly
// in this panel. In the first case a canvas still parented to the panel itself has no part and is
// skipped.
void TPanelDoublePageFrame::layoutCanvases()
{
    TCustomizedPageBase* l = CurrentPageLeft();
    TCustomizedPageBase* r = GetCurrentPage();
    if (fDrawLayout) {
        // The style's parts hold the canvases.
        for (TZebguiCustomizedPage* c : { fCtrlCustomizedPageLeft, fCtrlCustomizedPage })
            if (c->parentWidget() != this) {
                c->setGeometry(c->parentWidget()->rect());
                c->setVisible(c->CurrentPage() != nullptr);
            }
        return;
    }
    fCtrlCustomizedPageLeft->setVisible(l != nullptr);
    fCtrlCustomizedPage->setVisible(r != nullptr);
    if (l && r) {
        // Integer arithmetic, so the product comes before the division. The right canvas takes
        // what is left instead of its own rounded share: with equal pages in a width of 801, the
        // left gets 400 and the right 401, without a gap. The max avoids a division by zero for
        // pages without a width.
        const int half = width() * l->PageWidth() / std::max(1, l->PageWidth() + r->PageWidth());
        fCtrlCustomizedPageLeft->setGeometry(0, 0, half, height());
        fCtrlCustomizedPage->setGeometry(half, 0, width() - half, height());
    } else {
        // Both canvases get the full area, but the one without a page was hidden above, so they
        // don't cover each other.
        fCtrlCustomizedPageLeft->setGeometry(rect());
        fCtrlCustomizedPage->setGeometry(rect());
    }
}

void TPanelDoublePageFrame::refreshPage()
{
    fCtrlCustomizedPage->update();
    fCtrlCustomizedPageLeft->update();
}

TZebguiCustomizedPage* TPanelDoublePageFrame::pageControlFromPage(TCustomizedPageBase* page) const
{
    // The null test matters: without it a null page would match an empty left side and return the
    // left canvas.
    if (page && page == CurrentPageLeft())
        return fCtrlCustomizedPageLeft;
    return TPanelPageFrame::pageControlFromPage(page);
}

// Hands the frame to the canvas whose page owns it. Returns false, with the selection untouched,
// when the frame belongs to neither page on screen. Null clears both canvases and counts as
// success.
bool TPanelDoublePageFrame::SetCurrentFrame(TCustomizedFrame* frame)
{
    if (!frame) {
        fCtrlCustomizedPage->SetFrameSelected(nullptr);
        fCtrlCustomizedPageLeft->SetFrameSelected(nullptr);
        return true;
    }
    if (frame->Page() && frame->Page() == GetCurrentPage()) {
        fCtrlCustomizedPage->SetFrameSelected(frame);
        return true;
    }
    if (frame->Page() && frame->Page() == CurrentPageLeft()) {
        fCtrlCustomizedPageLeft->SetFrameSelected(frame);
        return true;
    }
    return false;
}

// Tries the left page first and falls back to the right one, so the right page gets the selection
// only when the left has nothing to select.
bool TPanelDoublePageFrame::SelectFirstFrame()
{
    if (fCtrlCustomizedPageLeft->SelectFirstFrame())
        return true;
    return fCtrlCustomizedPage->SelectFirstFrame();
}

bool TPanelDoublePageFrame::SelectFirstFrameOnRightPage()
{
    return fCtrlCustomizedPage->SelectFirstFrame();
}

// ---------------------------------------------------------------------------
// TCtrlDesignAlbum

TCtrlDesignAlbum::~TCtrlDesignAlbum()
{
    // OnClose resets this task after cancelling it, so the test only finds one when the editor is
    // destroyed without having been closed.
    if (fOpAddTask)
        fOpAddTask->CancelAsk(ttwm_wait);
}

std::shared_ptr<TWorkflowDataProductAlbum> TCtrlDesignAlbum::data() const
{
    return WorkflowData<TWorkflowDataProductAlbum>();
}

TAlbumProduct* TCtrlDesignAlbum::album() const
{
    return data()->currentAlbumProduct();
}

int TCtrlDesignAlbum::pageCount() const
{
    TAlbumProduct* a = album();
    IArcList<TCustomizedPageBase*> pages = a ? a->GetPagesList() : nullptr;
    return pages ? pages->GetCount() : 0;
}

TPanelDoublePageFrame* TCtrlDesignAlbum::doublePanel() const
{
    // The unchecked cast relies on pagePanelCreate, which makes a TPanelDoublePageFrame. Another
    // panel type there would break the calls made through this pointer.
    return static_cast<TPanelDoublePageFrame*>(fPanelPageFrame);
}

// The base class opens first because the code below uses its buttons and layouts. The album is
// built before the first page is shown, since the paging works on its page list.
void TCtrlDesignAlbum::OnOpen(IMainFrame* main)
{
    TCtrlDesignBase::OnOpen(main);
    data()->BuildAlbumIfEmpty();
    // Adding and removing pages only makes sense when the offer leaves a choice. With a minimum
    // and a maximum of 20 pages, for instance, the commands stay hidden.
    if (AlbumPhotographe2* offer = album() ? album()->Album() : nullptr)
        fLayoutPagesCommand->setVisible(offer->NombrePagesMini() < offer->NombrePagesMaxi());
    fButtonCompleteProduct->setText(LangTexts::Design::BackOverview.Text());
    fButtonOptionsCategoryPageModel = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryPageModel"),
                                                               LangTexts::Design::ChooseFrameTemplate.Text(),
                                                               [this] { pageModelCategoryOpen(); });
    fButtonOptionsCategoryBackground = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryBackground"),
                                                                LangTexts::Design::ChooseBackground.Text(),
                                                                [this] { backgroundCategoryOpen(); });
    fButtonAutofill->hide();
    fButtonRemoveAll->show();
    if (fLayoutOverviewNav && !fLayoutOverviewNav->isHidden()) {
        // The book's spreads in the top bar: a touch shows that spread.
        auto* strip = new TZebguiOverviewAlbumList(nullptr, main, true);
        pageStripInstall(strip, QStringLiteral("AlbumPageStrip"), this);
        fPageStrip = strip;
        data()->UpdateControlList(strip);
    }
    OnFrameSelected(nullptr);
    goToPageNum(data()->askedPageNum());
    pageCommandsUpdate();
}

TZebguiOverviewAlbumList* TCtrlDesignAlbum::pageStrip() const
{
    return fPageStrip.data();
}

// The page isn't passed along: goToAskedPage reads the asked number from the shared workflow data,
// so it must be stored there before this call.
void TCtrlDesignAlbum::pageAsked()
{
    goToAskedPage();
}

// A background change may still be queued. It is cancelled before the base class closes, while the
// page panel it would work on is still in place. The button pointers are cleared last, and
// categoryButtonsUpdate skips null ones.
void TCtrlDesignAlbum::OnClose()
{
    if (fOpAddTask) {
        fOpAddTask->CancelAsk(ttwm_wait);
        fOpAddTask.reset();
    }
    TCtrlDesignBase::OnClose();
    fButtonOptionsCategoryPageModel = fButtonOptionsCategoryBackground = nullptr;
}

QString TCtrlDesignAlbum::topBarTitle()
{
    return LangTexts::Design::EditBookPage.Text();
}

bool TCtrlDesignAlbum::hasActionNext()
{
    return MainFrame()->Zebdesign() == zebd_mobile ? true : TCtrlDesignBase::hasActionNext();
}

bool TCtrlDesignAlbum::onActionNextClick(QObject* sender)
{
    if (MainFrame()->Zebdesign() != zebd_mobile)
        return TCtrlDesignBase::onActionNextClick(sender);
    // On mobile the "next" action leaves the page editor by going back one workflow step, which is
    // why hasActionNext answers true there without asking the base class.
    MainFrame()->goWorkflowPrevious(true);
    return true;
}

// These pointers double as state. A non-null grid makes pageModelCategoryOpen and
// backgroundCategoryOpen return early, and borderScope reads the check boxes, so all of them must
// be null once the widgets they point to are removed.
void TCtrlDesignAlbum::optionsListReset()
{
    // The grids and rows go with the options list.
    fPageModelGrid = nullptr;
    fBackgroundGrid = nullptr;
    fCheckBoxBorderAllInPage = nullptr;
    fCheckBoxBorderAllInAlbum = nullptr;
    TCtrlDesignBase::optionsListReset();
}

QString TCtrlDesignAlbum::pageLabel(int pageIndex)
{
    return TAlbumProductImpl::DoublePageLabelFor(pageIndex, pageCount());
}

// Picks the style from the sides that hold a page: both give the open book, only the left gives
// the back cover, and anything else, an empty panel included, gives the front cover. The pages
// must therefore be set before the style is refreshed.
QString TCtrlDesignAlbum::pagePanelStyleLookup(TPanelPageFrame* panel)
{
    auto* p = dynamic_cast<TPanelDoublePageFrame*>(panel);
    if (p && p->CurrentPageLeft() && p->GetCurrentPage())
        return QStringLiteral("productoverviewalbumopen");
    if (p && p->CurrentPageLeft())
        return QStringLiteral("productoverviewalbumback");
    return QStringLiteral("productoverviewalbumfront");
}

TPanelPageFrame* TCtrlDesignAlbum::pagePanelCreate()
{
    return new TPanelDoublePageFrame(this);
}

// Mobile moves one page at a time and may stay on the same spread, so it counts from
// fCurrentSubPageIndex. The other designs move by whole spreads, from fCurrentPageIndex.
void TCtrlDesignAlbum::ButtonNextClick()
{
    if (MainFrame()->Zebdesign() == zebd_mobile)
        goToPageIndex(fCurrentSubPageIndex + 1);
    else
        goToPageIndex(TAlbumSpreadRules::nextIndex(fCurrentPageIndex));
}

void TCtrlDesignAlbum::ButtonBackClick()
{
    if (MainFrame()->Zebdesign() == zebd_mobile)
        goToPageIndex(fCurrentSubPageIndex - 1);
    else
        goToPageIndex(TAlbumSpreadRules::backIndex(fCurrentPageIndex));
}

// Shows the spread containing a page and selects a frame on it. Both -1 and count are accepted as
// index, and anything beyond them throws before the state changes.
void TCtrlDesignAlbum::goToPageIndex(int index)
{
    const int count = pageCount();
    if (index < -1 || index > count)
        throw Exception(QString::asprintf("TCtrlDesignAlbum.goToPageIndex: page index %d not in range [%d-%d]", index,
                                          -1, count));
    // b is the index of the spread's right page and b - 1 that of its left. In a book of 4 pages,
    // b = 0 shows page 0 alone on the right, b = 2 shows pages 1 and 2, and b = 4 shows page 3
    // alone on the left, because index 4 is past the end.
    const int b = TAlbumSpreadRules::spreadOf(index);
    fCurrentPageIndex = b;
    fCurrentSubPageIndex = index;
    TPanelDoublePageFrame* panel = doublePanel();
    // The selection is dropped before the pages change, so that no canvas keeps a frame of a page
    // it no longer shows.
    panel->SetCurrentFrame(nullptr);
    panel->SetCurrentPage(b < count ? pageByIndex(b) : nullptr);
    panel->SetCurrentPageLeft(b >= 1 ? pageByIndex(b - 1) : nullptr);
    fButtonNext->setEnabled(b < count);
    fButtonBack->setEnabled(b >= 1);
    // The mobile size and the panel style both depend on which sides hold a page, so these calls
    // must follow the two page assignments above.
    pageScrollMobileResize();
    panel->refreshStyle();
    refreshPage();
    updatePagingText();
    pageCommandsUpdate();
    categoryButtonsUpdate();
    pageScrollMobileShowCurrent();
    // When the index asked for is the right page, its first frame is selected. Otherwise the
    // search starts on the left. The frame tools are built last because they depend on the frame
    // selected here.
    if (index == b && panel->GetCurrentPage())
        panel->SelectFirstFrameOnRightPage();
    else
        panel->SelectFirstFrame();
    buildFrameTools();
}

void TCtrlDesignAlbum::pageScrollMobileShowCurrent()
{
    TPanelDoublePageFrame* panel = doublePanel();
    if (!panel)
        return;
    // The page last asked for: the right page of its spread when it is the
    // spread's even index, else the left one.
    if (fCurrentSubPageIndex == fCurrentPageIndex && panel->GetCurrentPage())
        pageScrollMobileShow(panel->CtrlCustomizedPage());
    else
        pageScrollMobileShow(panel->CurrentPageLeft() ? panel->CtrlCustomizedPageLeft() : panel->CtrlCustomizedPage());
}

// Sizes the mobile page strip to its scroll box. The scroll bar is forced on for a spread and off
// for a single page, so the height set aside for it always matches what is shown: a box 600 high
// with a 20 high bar leaves 580 for the strip.
void TCtrlDesignAlbum::pageScrollMobileResize()
{
    if (!fHorzScrollBoxPageMobile || !fLayoutPageMobile || !fPanelPageFrame)
        return;
    QScrollArea* box = fHorzScrollBoxPageMobile;
    TPanelDoublePageFrame* panel = doublePanel();
    const bool spread = panel->isDoublePageMode();
    TCustomizedPageBase* right = panel->GetCurrentPage();
    box->setHorizontalScrollBarPolicy(spread ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const double boxW = box->width();
    // The strip stands above the scroll bar, when there is one.
    const double boxH = box->height() - (spread ? box->horizontalScrollBar()->sizeHint().height() : 0);
    const double w = TDesignRules::mobilePageStripWidth(boxW, boxH, spread, right ? right->PageWidth() : 0,
                                                        right ? right->PageHeight() : 0);
    const QSize size(int(std::lround(std::max(0.0, w))), int(std::lround(std::max(0.0, boxH))));
    // An unchanged size leaves the layout and the scroll position alone. After a real change the
    // layout is activated immediately, because scrolling to the current page needs the new
    // geometry and not the one from before the resize.
    if (fLayoutPageMobile->size() != size) {
        fLayoutPageMobile->resize(size);
        // The page area follows at once, and the page shown stays in view.
        fLayoutPageMobile->layout()->activate();
        pageScrollMobileShowCurrent();
    }
}

void TCtrlDesignAlbum::goToAskedPage()
{
    goToPageNum(data()->askedPageNum());
}

TCustomizedPageBase* TCtrlDesignAlbum::pageByIndex(int index)
{
    TAlbumProduct* a = album();
    return pageAt(a ? a->GetPagesList() : nullptr, index);
}

// The selected page is the owner of the selected frame, left or right. With no frame selected
// there is no page either: pageSizeMm then gives 0 x 0, the category buttons are disabled, and a
// layout change does nothing.
TCustomizedPageBase* TCtrlDesignAlbum::pageSelected()
{
    return fFrameSelected ? fFrameSelected->Page() : nullptr;
}

void TCtrlDesignAlbum::pageSizeMm(float& width, float& height)
{
    TCustomizedPageBase* p = pageSelected();
    width = p ? float(p->PageWidth()) : 0;
    height = p ? float(p->PageHeight()) : 0;
}

// The two pages are noted when the question is asked, so the answer empties the spread the user
// was asked about. The weak pointer keeps a pending question from holding the editor alive, and an
// answer that comes after the editor is gone does nothing.
void TCtrlDesignAlbum::ButtonRemoveAllClick()
{
    TCustomizedPageBase* left = doublePanel()->CurrentPageLeft();
    TCustomizedPageBase* right = doublePanel()->GetCurrentPage();
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::AllImagesWillRemovedFrom.Text(),
        [self, left, right] {
            auto me = std::static_pointer_cast<TCtrlDesignAlbum>(self.lock());
            if (!me || !me->fPanelPageFrame)
                return;
            // Only the spread on screen is emptied.
            me->setFrameSelected(nullptr);
            for (TCustomizedPageBase* p : { left, right })
                if (p) {
                    me->data()->removePhotosOfPage(p);
                    me->pageChanged(p);
                }
            me->refreshPageAndOverview();
        },
        TProc());
}

void TCtrlDesignAlbum::ButtonAutofillClick()
{
    data()->autofillUserFrames(true);
    refreshPageAndOverview();
}

void TCtrlDesignAlbum::categoryButtonsUpdate()
{
    TCtrlDesignBase::categoryButtonsUpdate();
    TCustomizedPageBase* p = pageSelected();
    // Enabled only when the selected page accepts changes. goToPageIndex calls this before it
    // selects a frame on the new spread.
    const bool on = p && p->IsCustomizable();
    for (QPushButton* b : { fButtonOptionsCategoryPageModel, fButtonOptionsCategoryBackground, fButtonOptionsCategoryClipart })
        if (b)
            b->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Adding and removing spreads

TAlbumSpreadRules TCtrlDesignAlbum::spreadRules()
{
    // A snapshot built from the live page count, so it has to be taken again after pages are
    // inserted or removed. Without an offer only the count is filled in and the other rules keep
    // their defaults.
    TAlbumSpreadRules r;
    r.count = pageCount();
    if (AlbumPhotographe2* offer = album() ? album()->Album() : nullptr) {
        r.rectoVerso = offer->RectoVerso();
        r.pagesMin = offer->NombrePagesMini();
        r.pagesMax = offer->NombrePagesMaxi();
        r.frontCoverCustomizable = offer->CouvertureFrontCustomizable();
        r.photoOnFirstPage = offer->PhotoEn1erePage();
    }
    return r;
}

bool TCtrlDesignAlbum::canAddPagesAfter()
{
    return album() && spreadRules().canAddPagesAfter(fCurrentPageIndex);
}

bool TCtrlDesignAlbum::canRemoveCurrentSpread()
{
    return album() && spreadRules().canRemoveSpread(fCurrentPageIndex);
}

void TCtrlDesignAlbum::pageCommandsUpdate()
{
    if (!fButtonPageAdd)
        return;
    fButtonPageAdd->setEnabled(canAddPagesAfter());
    fButtonPageRemove->setEnabled(canRemoveCurrentSpread());
    // The mobile buttons are treated as a pair: when the add button exists, the remove button is
    // expected to exist too.
    if (fButtonAddPageMobile) {
        fButtonAddPageMobile->setEnabled(canAddPagesAfter());
        fButtonRemovePageMobile->setEnabled(canRemoveCurrentSpread());
    }
}

// Builds two pages with random backgrounds and the first page model, but doesn't insert them. It
// throws when there is no album, no usable background or no model. On success the caller owns both
// pages and must put them into the page list.
void TCtrlDesignAlbum::spreadPagesCreate(TCustomizedPageBase*& p1, TCustomizedPageBase*& p2)
{
    IMainFrame* main = MainFrame();
    auto* book = dynamic_cast<TAlbumProductImpl*>(album());
    if (!book || !book->Album())
        throw Exception(QStringLiteral("TCtrlDesignAlbum.spreadPagesCreate: no album"));
    TAlbumSize* size = TAlbumsInfo::albumSizeOf(main, book);
    // Keeps the backgrounds that are both in the book's range and available for its size. With
    // range ids 3, 7, 9 and size ids 7, 9, 12 the candidates are 7 and 9.
    std::vector<qint32> candidates;
    if (GammeFond2* range = book->BackgroundRange())
        for (qint32 id : range->FondAlbumIds())
            for (int i = 0; i < size->BackgroundList().Count(); ++i)
                if (size->BackgroundList()[i]->Id() == id)
                    candidates.push_back(id);
    IArcList<PageModeleZeb*> models = data()->getPageModelList();
    if (candidates.empty())
        throw Exception(QStringLiteral("TCtrlDesignAlbum.spreadPagesCreate: no background found"));
    if (!models || models->GetCount() == 0)
        throw Exception(QStringLiteral("TCtrlDesignAlbum.spreadPagesCreate: no page model found"));
    const int count = pageCount();
    const bool rectoVerso = book->Album()->RectoVerso();
    // Everything that can fail runs before anything is inserted.
    std::unique_ptr<TCustomizedAlbumPage> page2;
    // Only a book printed on both sides gets a background on the second page. It is drawn
    // separately from the first page's, so the two can differ or happen to be the same.
    if (rectoVerso) {
        TBgAlbumData* bg = size->bgAlbumDataById(main, candidates[size_t(AlbumRandom::Below(int(candidates.size())))]);
        page2 = std::make_unique<TCustomizedAlbumPage>(book, main, bg->BackgroundAlbum(), bg->Image(), count + 2);
    } else {
        page2 = std::make_unique<TCustomizedAlbumPage>(book, main, count + 2);
    }
    TBgAlbumData* bg1 = size->bgAlbumDataById(main, candidates[size_t(AlbumRandom::Below(int(candidates.size())))]);
    // The numbers follow the current count, so a book of 20 pages gives 21 and 22, wherever the
    // pages are inserted later. pagesChanged updates the page numbers after the insertion.
    auto page1 = std::make_unique<TCustomizedAlbumPage>(book, main, bg1->BackgroundAlbum(), bg1->Image(), count + 1);
    auto info = WorkflowData<TAlbumsInfo>();
    info->ApplyPageModel(book, page1.get(), models->GetItem(0));
    info->ApplyPageModel(book, page2.get(), models->GetItem(0));
    // Ownership is released only after both models have been applied. If a step before this
    // throws, the unique pointers free the pages and the book is unchanged.
    p1 = page1.release();
    p2 = page2.release();
}

// Common end of adding and removing pages. The numbers are updated before the strip is refilled,
// and the editor moves to the new spread last. showIndex must be valid for the new page count,
// because goToPageIndex throws outside its range.
void TCtrlDesignAlbum::pagesChanged(int showIndex)
{
    data()->updatePageNum();
    MainFrame()->orderChanged();
    // The strip shows the new set of spreads.
    if (fPageStrip)
        data()->UpdateControlList(fPageStrip);
    OnPageInvalidated(nullptr);
    goToPageIndex(showIndex);
}

void TCtrlDesignAlbum::pagesAddAfterCurrent()
{
    if (!canAddPagesAfter())
        return;
    TCustomizedPageBase* p1 = nullptr;
    TCustomizedPageBase* p2 = nullptr;
    spreadPagesCreate(p1, p2);
    // The insertion places are worked out while the book still has its old count, since the new
    // pages exist but aren't in the list yet.
    const TAlbumSpreadRules::TInsert at = spreadRules().insertAfter(fCurrentPageIndex);
    IArcList<TCustomizedPageBase*> pages = album()->GetPagesList();
    // The lower index first, so that the other lands where it belongs.
    if (at.p1Index < at.p2Index) {
        // Suppose the places are 3 and 4 in a book of four pages a, b, c, d. Lower first gives a,
        // b, c, p1, p2, d. The higher first would append p2 and then push it along with d, giving
        // a, b, c, p1, d, p2, with the pair split.
        pages->Insert(at.p1Index, p1);
        pages->Insert(at.p2Index, p2);
    } else {
        pages->Insert(at.p2Index, p2);
        pages->Insert(at.p1Index, p1);
    }
    pagesChanged(at.showIndex);
}

void TCtrlDesignAlbum::ButtonPageConfigurationRemoveCurrentClick()
{
    // Checked again here, so the command doesn't depend on the button state being up to date.
    if (!canRemoveCurrentSpread())
        return;
    const int b = fCurrentPageIndex;
    TCustomizedPageBase* left = pageByIndex(b - 1);
    TCustomizedPageBase* right = pageByIndex(b);
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::SureWantDeletePage.Text(),
        [self, left, right, b] {
            auto me = std::static_pointer_cast<TCtrlDesignAlbum>(self.lock());
            if (!me || !me->fPanelPageFrame || !me->album())
                return;
            IArcList<TCustomizedPageBase*> pages = me->album()->GetPagesList();
            // The pages leave the screen before they are freed.
            me->setFrameSelected(nullptr);
            me->doublePanel()->SetCurrentPage(nullptr);
            me->doublePanel()->SetCurrentPageLeft(nullptr);
            for (TCustomizedPageBase* p : { left, right }) {
                // A page that left the list while the question was open is skipped, so it isn't
                // freed a second time. The list is only searched for the pointer, which is not
                // followed before it has been found.
                if (p && pages->IndexOf(p) >= 0) {
                    pages->Remove(p);
                    delete p;
                }
            }
            // Normally the spread that moved into the gap is shown: removing at b = 4 from 10
            // pages leaves 8 and shows 4 again. Near the end the index is limited to the new
            // count, the highest that goToPageIndex accepts.
            me->pagesChanged(std::min(b, pages->GetCount()));
        },
        TProc());
}

// ---------------------------------------------------------------------------
// Page models and backgrounds

void TCtrlDesignAlbum::pageModelCategoryOpen()
{
    // The category is marked as current even when its grid is already shown. In that case the grid
    // is kept as it is, with its scroll position, instead of being rebuilt.
    fCurrentOptionCategory = fButtonOptionsCategoryPageModel;
    if (fPageModelGrid)
        return;
    optionsListReset();
    QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationLayoutListPageModel"));
    const int w = box->widget() ? box->widget()->width() : 280;
    // The width is read before the old content is deleted. takeWidget gives ownership back to the
    // caller, so without the delete the old content would leak.
    delete box->takeWidget();
    fPageModelGrid = new TZebguiPageModel(this, nullptr);
    fPageModelGrid->setObjectName(QStringLiteral("PageModelGrid"));
    fPageModelGrid->setFixedWidth(w);
    box->setWidget(fPageModelGrid);
    fPageModelGrid->contentCountChanged();
}

IArcList<PageModeleZeb*> TCtrlDesignAlbum::pageModelList()
{
    return data()->getPageModelList();
}

PageModeleZeb* TCtrlDesignAlbum::pageModelByIndex(int index)
{
    IArcList<PageModeleZeb*> l = pageModelList();
    return l && index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
}

void TCtrlDesignAlbum::ButtonChangeLayoutMobileClick()
{
    IMainFrame* main = MainFrame();
    QVariant v;
    TPopupPanel* bg = nullptr;
    if (main->GetFieldValueByName(QStringLiteral("PanelPopUpChangeFrameTemplate"), v))
        bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlDesignAlbum.ButtonChangeLayoutMobileClick: no layout popup panel"));
    // The popup keeps the editor alive while it is open.
    std::shared_ptr<IZebguiPageModelNotif> notif(shared_from_this(), static_cast<IZebguiPageModelNotif*>(this));
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupChangeFrameTemplate>(main, notif, bg));
}

// Asks before replacing the layout of the selected page. popup is null when the choice comes
// without a popup. Cancelling changes nothing and leaves an open popup as it is.
void TCtrlDesignAlbum::onPageModelSelectedChanged(QObject*, PageModeleZeb* model, TCtrlPopupBase* popup)
{
    if (!model)
        return;
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    std::weak_ptr<TCtrlCommonBase> weakPopup;
    if (popup)
        weakPopup = popup->shared_from_this();
    MainFrame()->ConfirmOkCancel(
        LangTexts::Design::SureWantChangeFrameTemplate.Text(),
        [self, model, weakPopup] {
            auto me = std::static_pointer_cast<TCtrlDesignAlbum>(self.lock());
            // The page is read before the selection is cleared, because pageSelected finds it
            // through the selected frame and would return null afterwards.
            TCustomizedPageBase* page = me && me->fPanelPageFrame ? me->pageSelected() : nullptr;
            if (page) {
                me->setFrameSelected(nullptr);
                me->WorkflowData<TAlbumsInfo>()->ApplyPageModel(me->album(), page, model);
                page->CacheInvalidate(nullptr);
                me->MainFrame()->orderChanged();
                me->refreshPageAndOverview();
            }
            // The popup closes once the answer has been handled, outside
            // the message box's own click.
            if (auto p = weakPopup.lock())
                if (IMainFrame* main = p->MainFrame())
                    main->GuiQueueAddCall(
                        [weakPopup] {
                            // Locked once more because the popup may have been closed between the
                            // queuing of this call and its run.
                            if (auto p2 = std::dynamic_pointer_cast<TCtrlPopupBase>(weakPopup.lock()))
                                p2->Close();
                        },
                        true, nullptr);
        },
        TProc());
}

void TCtrlDesignAlbum::backgroundCategoryOpen()
{
    fCurrentOptionCategory = fButtonOptionsCategoryBackground;
    if (fBackgroundGrid)
        return;
    optionsListReset();
    backgroundOptionsTopAdd();
    QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationLayoutListBackground"));
    // The grid takes the place of the box's content, at its width.
    const int w = box->widget() ? box->widget()->width() : 280;
    delete box->takeWidget();
    fBackgroundGrid = new TZebguiAlbumBackground(this, nullptr);
    fBackgroundGrid->setObjectName(QStringLiteral("BackgroundGrid"));
    fBackgroundGrid->setFixedWidth(w);
    box->setWidget(fBackgroundGrid);
    fBackgroundGrid->contentCountChanged();
}

IArcList<TBgAlbumData*> TCtrlDesignAlbum::bgAlbumList()
{
    return data()->getBackgroundList();
}

TBgAlbumData* TCtrlDesignAlbum::bgAlbumByIndex(int index)
{
    IArcList<TBgAlbumData*> l = bgAlbumList();
    return l && index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
}

bool TCtrlDesignAlbum::isBackgroundAll(TZebguiAlbumBackground*)
{
    return fCheckBoxBackgroundAll && fCheckBoxBackgroundAll->isChecked();
}

void TCtrlDesignAlbum::onBgAlbumSelectedChanged(TZebguiAlbumBackground* sender, TBgAlbumData* background)
{
    // The grid's owner (this editor or a popup) answers "all pages" when the
    // change runs.
    QPointer<TZebguiAlbumBackground> grid = sender;
    // The guarded pointer becomes null if the grid is destroyed before the queued change runs. The
    // answer is then false and only the selected page is changed.
    onBgAlbumSelectedChanged(background, [grid] { return grid && grid->applyToAllPages(); });
}

bool TCtrlDesignAlbum::backgroundTaskWaiting() const
{
    return fOpAddTask && fOpAddTask->IsWaitingForExec() && !fOpAddTask->IsDone();
}

// The change is queued, not made during the call. The target pages and the "all pages" answer are
// read when the task runs, so they reflect the state at that moment. With neither "all pages" nor
// a selected page, nothing changes.
void TCtrlDesignAlbum::onBgAlbumSelectedChanged(TBgAlbumData* background, std::function<bool()> allAsked)
{
    // A newer choice replaces one still waiting: only the latest is applied.
    if (fOpAddTask)
        fOpAddTask->CancelAsk(ttwm_wait);
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    fOpAddTask = MainFrame()->GuiQueueAddCall(
        [self, background, allAsked] {
            auto me = std::static_pointer_cast<TCtrlDesignAlbum>(self.lock());
            if (!me || !me->fPanelPageFrame)
                return;
            // Taken before the loop because albumBackgroundApply can change the selection. Passing
            // the same page throughout makes sure that only the page selected at the start gets
            // its background frame selected.
            TCustomizedPageBase* selected = me->pageSelected();
            if (allAsked && allAsked()) {
                for (int i = 0; i < me->pageCount(); ++i)
                    me->albumBackgroundApply(me->pageByIndex(i), background, selected);
            } else if (selected) {
                me->albumBackgroundApply(selected, background, selected);
            }
        },
        true, nullptr);
}

// Gives one page an album background. Pages that can't be customized are skipped silently, so
// applying to the whole book leaves them as they were.
void TCtrlDesignAlbum::albumBackgroundApply(TCustomizedPageBase* page, TBgAlbumData* background,
                                            TCustomizedPageBase* selectedPage)
{
    auto* albumPage = dynamic_cast<TCustomizedAlbumPageBase*>(page);
    if (!albumPage || !background || !page->IsCustomizable())
        return;
    // The photo background goes; the frames are walked on a copy.
    const TArray<TCustomizedFrame*> frames = page->CustomizedFrameList().ToArray();
    for (TCustomizedFrame* f : frames)
        if (f->TypeFrame() == TTypeFrame::FrameBgUser)
            frameRemove(page, f);
    albumPage->SetBgAlbum(background->BackgroundAlbum());
    TCustomizedFrame* bgFrame = nullptr;
    for (TCustomizedFrame* f : page->CustomizedFrameList())
        if (f->TypeFrame() == TTypeFrame::FrameBackground)
            bgFrame = f;
    // An existing background frame is kept and only gets a new image. Otherwise a frame is created
    // and put at index 0, ahead of the page's other frames. The raw pointer is taken before
    // release, since it is needed for the selection below.
    if (bgFrame) {
        bgFrame->SetImage(background->Image());
        bgFrame->CacheInvalidate(nullptr);
    } else {
        auto f = std::make_unique<TCustomizedFrame>(page, album()->Album(), background->Image(), TTypeFrame::FrameBackground);
        bgFrame = f.get();
        page->CustomizedFrameList().Insert(0, f.release());
    }
    pageChanged(page);
    // The selected frame may have been the photo background just removed. Selecting the new
    // background puts the selection on a live frame and keeps this page as the selected one.
    if (page == selectedPage)
        setFrameSelected(bgFrame);
}

void TCtrlDesignAlbum::ButtonChangeBackgroundMobileClick()
{
    TPopupPanel* bg = popupPanel(QStringLiteral("PanelPopUpChangeBackground"));
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlDesignAlbum.ButtonChangeBackgroundMobileClick: no background popup panel"));
    // This shares the editor's own reference count while pointing at its notification interface. A
    // shared pointer made from the bare pointer would start a second count and delete the editor
    // twice.
    std::shared_ptr<IZebguiAlbumBackgroundNotif> notif(shared_from_this(), static_cast<IZebguiAlbumBackgroundNotif*>(this));
    IMainFrame* main = MainFrame();
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupChangeBackgroundAlbum>(main, notif, bg));
}

void TCtrlDesignAlbum::photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                                            TCustomizedPageBase* selectedPage)
{
    // Tested before the earlier photo is removed, so a call that can't place the new one doesn't
    // cost the page its present background.
    if (!page || !image || !page->IsCustomizable())
        return;
    // The photo takes the place of an earlier one.
    for (TCustomizedFrame* f : page->CustomizedFrameList().ToArray())
        if (f->TypeFrame() == TTypeFrame::FrameBgUser) {
            frameRemove(page, f);
            break;
        }
    TCtrlDesignBase::photoBackgroundApply(page, image, selectedPage);
}

// ---------------------------------------------------------------------------
// Borders of a page or of the whole book

void TCtrlDesignAlbum::borderToolsExtend(int& y)
{
    // The new rows go into the container two levels above the thickness box. It is also the
    // context of both connections, so they end when the container is destroyed and the captured
    // editor is no longer called from them.
    QWidget* c = fSpinBoxBorderThickness->parentWidget()->parentWidget();
    fCheckBoxBorderAllInPage = optionsCheckRowAdd(c, QStringLiteral("CheckBoxBorderAllInPage"),
                                                  LangTexts::Design::ApplyAllPicturesPage.Text(), y);
    fCheckBoxBorderAllInAlbum = optionsCheckRowAdd(c, QStringLiteral("CheckBoxBorderAllInAlbum"),
                                                   LangTexts::Design::ApplyAllPicturesBook.Text(), y);
    QObject::connect(fCheckBoxBorderAllInPage, &QCheckBox::toggled, c, [this](bool on) {
        if (on)
            guarded([this] { borderScopeChecked(); });
    });
    QObject::connect(fCheckBoxBorderAllInAlbum, &QCheckBox::toggled, c, [this](bool on) {
        // The whole book includes the page, so the narrower box is disabled while this one is
        // ticked. Ticking applies the border at once, while unticking only narrows later changes
        // and doesn't take borders back.
        fCheckBoxBorderAllInPage->setEnabled(!on);
        if (on)
            guarded([this] { borderScopeChecked(); });
    });
}

// The book box wins over the page box, and without either the scope is the selected frame alone.
// Frames that can't have a border may be in the list, and borderApply filters them out. The last
// two cases need a selected frame, so borderApply calls this only after borderEditable has passed.
std::vector<TCustomizedFrame*> TCtrlDesignAlbum::borderScope()
{
    std::vector<TCustomizedFrame*> out;
    if (fCheckBoxBorderAllInAlbum && fCheckBoxBorderAllInAlbum->isChecked()) {
        for (int i = 0; i < pageCount(); ++i)
            for (TCustomizedFrame* f : pageByIndex(i)->CustomizedFrameList())
                out.push_back(f);
    } else if (fCheckBoxBorderAllInPage && fCheckBoxBorderAllInPage->isChecked() && fFrameSelected->Page()) {
        for (TCustomizedFrame* f : fFrameSelected->Page()->CustomizedFrameList())
            out.push_back(f);
    } else {
        out.push_back(fFrameSelected);
    }
    return out;
}

// Runs one border change over the whole scope. Changed pages are collected without duplicates and
// reported at the end: three frames on one page and two on another mean five changes but only two
// pageChanged calls.
void TCtrlDesignAlbum::borderApply(const std::function<void(TCustomizedFrame*)>& apply)
{
    if (!borderEditable())
        return;
    swapCancel();
    std::vector<TCustomizedPageBase*> touched;
    for (TCustomizedFrame* f : borderScope()) {
        if (!f->isBorderEditable())
            continue;
        apply(f);
        f->CacheInvalidate(nullptr);
        if (std::find(touched.begin(), touched.end(), f->Page()) == touched.end())
            touched.push_back(f->Page());
    }
    for (TCustomizedPageBase* p : touched)
        pageChanged(p);
}

// Zero removes the border. Going from 0 to 3 creates a border in the palette's colour, or opaque
// black without a palette, and going on to 5 changes only the thickness, so an existing colour or
// clip-art stays.
void TCtrlDesignAlbum::borderThicknessChange()
{
    const double v = fSpinBoxBorderThickness ? fSpinBoxBorderThickness->value() : 0;
    const QRgb colour = fComboColorBoxBorder ? fComboColorBoxBorder->Color() : 0xFF000000u;
    IMainFrame* main = MainFrame();
    borderApply([v, colour, main](TCustomizedFrame* f) {
        if (v == 0) {
            f->SetFrameBorder(nullptr);
            return;
        }
        if (!f->FrameBorder()) {
            auto b = std::make_unique<TFrameBorder>(f, nullptr, main);
            b->SetBorderAlphaColor(colour);
            f->SetFrameBorder(std::move(b));
        }
        f->FrameBorder()->SetBorderThickness(float(v));
    });
}

void TCtrlDesignAlbum::borderColorChange()
{
    if (!fComboColorBoxBorder)
        return;
    const QRgb colour = fComboColorBoxBorder->Color();
    IMainFrame* main = MainFrame();
    borderApply([colour, main](TCustomizedFrame* f) {
        // A clip-art border is replaced by a new plain one, while an existing plain border only
        // changes colour and keeps its thickness.
        if (f->FrameBorder() && f->FrameBorder()->HasClipart())
            f->SetFrameBorder(nullptr);
        if (!f->FrameBorder())
            f->SetFrameBorder(std::make_unique<TFrameBorder>(f, nullptr, main));
        f->FrameBorder()->SetBorderAlphaColor(colour);
    });
    // A plain colour takes the place of any clip-art border.
    if (fCtrlClipartFrame && borderEditable())
        fCtrlClipartFrame->SetSelected(nullptr);
    if (fFrameSelected && fFrameSelected->FrameBorder() && fSpinBoxBorderThickness) {
        // Setting the spin box from code would otherwise count as a thickness change by the user.
        // The pause lasts until the end of this block.
        const TBorderChangePause pause(fBorderChangePaused);
        fSpinBoxBorderThickness->setValue(fFrameSelected->FrameBorder()->BorderThickness());
    }
}

// Replaces the borders in scope with the chosen clip-art. An image without a clip-art frame just
// removes them, and the thickness box then shows 0. The controls are updated under a pause so that
// they don't apply a change of their own.
void TCtrlDesignAlbum::clipartBorderChosen(TOrderImageBase* image)
{
    TClipartFrame* clipart = clipartFrameOfImage(image);
    IMainFrame* main = MainFrame();
    borderApply([clipart, main](TCustomizedFrame* f) {
        f->SetFrameBorder(nullptr);
        if (clipart)
            f->SetFrameBorder(std::make_unique<TFrameBorder>(f, clipart, main));
    });
    if (!fSpinBoxBorderThickness || !fComboColorBoxBorder)
        return;
    const TBorderChangePause pause(fBorderChangePaused);
    TFrameBorder* border = fFrameSelected ? fFrameSelected->FrameBorder() : nullptr;
    fSpinBoxBorderThickness->setValue(clipart && border ? border->BorderThickness() : 0);
    fComboColorBoxBorder->SetColor(0xFF000000);
}

void TCtrlDesignAlbum::borderScopeChecked()
{
    // The selected frame's border goes to the whole scope at once: its
    // clip-art border when it has one, else the palette's colour; then the
    // thickness.
    TFrameBorder* border = fFrameSelected ? fFrameSelected->FrameBorder() : nullptr;
    if (border && border->HasClipart()) {
        const float thickness = border->BorderThickness();
        TClipartFrame* clipart = border->ClipartFrame();
        IMainFrame* main = MainFrame();
        TCustomizedFrame* selected = fFrameSelected;
        // The selected frame is left out because it already has this border. The thickness follows
        // in a second pass, once the new borders exist, using the value copied before any border
        // was replaced.
        borderApply([clipart, main, selected](TCustomizedFrame* f) {
            if (f != selected)
                f->SetFrameBorder(std::make_unique<TFrameBorder>(f, clipart, main));
        });
        borderApply([thickness](TCustomizedFrame* f) {
            if (f->FrameBorder())
                f->FrameBorder()->SetBorderThickness(thickness);
        });
        return;
    }
    // The order matters: borderColorChange puts the selected frame's thickness into the spin box,
    // and borderThicknessChange reads it from there. With a plain border of 4 on the selected
    // frame, the other frames first get the colour and then the thickness 4.
    borderColorChange();
    borderThicknessChange();
}
