/*
 * Drives the page editor of a calendar on top of TCtrlDesignBase, looking the product up through
 * data() and calendar() when it is needed instead of keeping a pointer to it. OnOpen lets the base
 * build its widgets, then shows or hides commands by isMonthly() and moves to the asked page. The
 * two option grids report a choice through the notification methods, which change the product and
 * its frames and then announce this with frameChanged or pageChanged. The grid pointers tell
 * whether a list is already built, so optionsListReset has to clear them whenever the list is
 * emptied.
 */
#include "UCtrlDesignCalendar.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlPopupChangeBackground.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDragDropTools.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzguiButton.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowSteps.h"
#include "UZebtemplateVelmoraFrameInfo.h"

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

namespace {

// The grid takes the place of the scroll box's content, at its width; its
// height follows its rows.
template <class G>
G* gridInto(QScrollArea* box, G* grid, const QString& name)
{
    // The width is read before the old content is taken out; a box without content gives 280.
    const int w = box->widget() ? box->widget()->width() : 280;
    // takeWidget hands the old content back to the caller, so it has to be deleted here. With no
    // content this deletes null, which does nothing.
    delete box->takeWidget();
    grid->setObjectName(name);
    grid->setFixedWidth(w);
    // The scroll area owns the grid from here on, so callers keep a plain pointer and do not
    // delete it.
    box->setWidget(grid);
    grid->contentCountChanged();
    return grid;
}

} // namespace

TCtrlDesignCalendar::~TCtrlDesignCalendar() = default;

std::shared_ptr<TWorkflowDataProductCalendar> TCtrlDesignCalendar::data() const
{
    return WorkflowData<TWorkflowDataProductCalendar>();
}

// Gives null when there is no current product or it is of another class; the callers test for
// that.
TTemplateProductImpl* TCtrlDesignCalendar::calendar() const
{
    return dynamic_cast<TTemplateProductImpl*>(data()->currentCalendarProduct());
}

bool TCtrlDesignCalendar::isMonthly() const
{
    // Without a product the answer is false, so the step then behaves as for an annual calendar.
    TTemplateProductImpl* c = calendar();
    return c && c->IsCalendarMonthly();
}

int TCtrlDesignCalendar::pageCount() const
{
    TTemplateProductImpl* c = calendar();
    IArcList<TCustomizedPageBase*> pages = c ? c->GetPagesList() : nullptr;
    return pages ? pages->GetCount() : 0;
}

// ---------------------------------------------------------------------------
// Opening and closing

void TCtrlDesignCalendar::OnOpen(IMainFrame* main)
{
    // The base goes first, as the lines below work on buttons and layouts held in its members.
    TCtrlDesignBase::OnOpen(main);
    const bool monthly = isMonthly();
    // A calendar has a fixed set of pages and one background per page.
    if (fButtonChangeLayoutMobile) {
        fButtonChangeLayoutMobile->setVisible(monthly);
        fButtonChangeBackgroundMobile->hide();
        fButtonAddPageMobile->hide();
        fButtonRemovePageMobile->hide();
    }
    data()->autofillUserFramesToCheck();
    fLayoutPagesCommand->hide();
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while a
    // parent is not shown yet, and the strip would then be left out.
    if (fLayoutOverviewNav && !fLayoutOverviewNav->isHidden()) {
        // The calendar's pages in the top bar: a touch shows that page.
        auto* strip = new TZebguiOverviewCalendarList(nullptr, main, true);
        pageStripInstall(strip, QStringLiteral("CalendarPageStrip"), this);
        // A QPointer turns null by itself when the strip is destroyed, which is why OnClose does
        // not reset it.
        fPageStrip = strip;
        data()->UpdateControlList(strip);
    }
    fButtonCompleteProduct->setText(completeGoesForward() ? LangTexts::Design::CompleteCalendar.Text()
                                                          : LangTexts::Design::BackOverview.Text());
    if (monthly) {
        // The button is kept in a member because calendarGridCategoryOpen compares it with
        // fCurrentOptionCategory, and categoryButtonsUpdate enables it.
        fButtonOptionsCategoryCalendarGrid = optionsCategoryButtonAdd(
            QStringLiteral("ButtonOptionsCategoryCalendarGrid"), LangTexts::Design::ChooseCalendarGrid.Text(),
            [this] { calendarGridCategoryOpen(); });
        fButtonOptionsCategoryBackground = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryBackground"),
                                                                    LangTexts::Design::ChooseBackground.Text(),
                                                                    [this] { backgroundCategoryOpen(); });
        fButtonRemoveAll->show();
    } else {
        fButtonRemoveAll->hide();
        // An annual calendar completes forward from this step, so the step is marked here. A
        // monthly one goes back to its overview, which sets its own mark.
        main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlDesignCalendar);
    }
    fButtonAutofill->hide();
    OnFrameSelected(nullptr);
    // The page number comes from the workflow data, so the step opens on the page that was asked
    // for before it was entered.
    goToPageNum(data()->askedPageNum());
}

void TCtrlDesignCalendar::OnClose()
{
    TCtrlDesignBase::OnClose();
    // Both are cleared after the base has closed; categoryButtonsUpdate tests them and skips a
    // null button.
    fButtonOptionsCategoryCalendarGrid = fButtonOptionsCategoryBackground = nullptr;
}

QString TCtrlDesignCalendar::topBarTitle()
{
    return LangTexts::Design::EditCalendarPage.Text();
}

bool TCtrlDesignCalendar::hasActionNext()
{
    // On mobile the action is offered for both kinds of calendar; onActionNextClick then decides
    // where it leads.
    return MainFrame()->Zebdesign() == zebd_mobile ? true : TCtrlDesignBase::hasActionNext();
}

bool TCtrlDesignCalendar::onActionNextClick(QObject* sender)
{
    // A monthly calendar on mobile returns to the step before this one, without the base's
    // handling. An annual one, or another design, takes the base's path.
    if (MainFrame()->Zebdesign() == zebd_mobile && isMonthly()) {
        MainFrame()->goWorkflowPrevious(true);
        return true;
    }
    return TCtrlDesignBase::onActionNextClick(sender);
}

bool TCtrlDesignCalendar::completeGoesForward()
{
    return !isMonthly();
}

void TCtrlDesignCalendar::optionsListReset()
{
    // The grids and rows go with the options list.
    fCtrlCalendarGrid = nullptr;
    // Both pointers are nulled before the base empties the list, so neither is left pointing at a
    // deleted grid. Null is also what the category methods read as "not built yet".
    fCtrlBackground = nullptr;
    TCtrlDesignBase::optionsListReset();
}

// ---------------------------------------------------------------------------
// Pages

QString TCtrlDesignCalendar::pageLabel(int pageIndex)
{
    // Indexes start at 0 and page numbers at 1, so index 0 asks for the label of page 1.
    TTemplateProductImpl* c = calendar();
    // The short label ("Cover", "March 2026") fits the paging bar.
    return c ? c->PageLabel(pageIndex + 1, plm_short) : QString();
}

void TCtrlDesignCalendar::LayoutPageAreaResize()
{
    // A fifteenth of the area stays free under the page.
    fPageAreaBottomFree = fLayoutPageArea ? fLayoutPageArea->height() / 15.0 : 0;
    // The free height is set before the base lays out the area: a height of 900 leaves 60, and a
    // missing area leaves 0.
    TCtrlDesignBase::LayoutPageAreaResize();
}

QString TCtrlDesignCalendar::pagePanelStyleLookup(TPanelPageFrame*)
{
    return isMonthly() ? QStringLiteral("productsizecalendarmonthly") : QStringLiteral("productsizecalendarannual");
}

void TCtrlDesignCalendar::goToPageIndex(int index)
{
    singlePageShow(index, "TCtrlDesignCalendar");
}

void TCtrlDesignCalendar::goToAskedPage()
{
    goToPageNum(data()->askedPageNum());
}

// The notification carries no page, so the number is read back from the workflow data.
void TCtrlDesignCalendar::pageAsked()
{
    goToAskedPage();
}

TCustomizedPageBase* TCtrlDesignCalendar::pageByIndex(int index)
{
    TTemplateProductImpl* c = calendar();
    return pageAt(c ? c->GetPagesList() : nullptr, index);
}

// The same button has two uses. An annual calendar goes back to the size choice; a monthly one
// stays here and gets a popup for its background.
void TCtrlDesignCalendar::ButtonChangeLayoutMobileClick()
{
    if (!isMonthly()) {
        MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlProductSizeCalendar, true, true);
        return;
    }
    categoryToggle(fButtonOptionsCategoryBackground, false);
    TPopupPanel* bg = popupPanel(QStringLiteral("PanelPopUpChangeBackground"));
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlDesignCalendar.ButtonChangeLayoutMobileClick: no background popup panel"));
    // This shared_ptr points at the notification interface but shares the ownership of the whole
    // step, so the step stays alive as long as a copy of it is held.
    std::shared_ptr<IZebguiCalendarBackgroundNotif> notif(shared_from_this(),
                                                          static_cast<IZebguiCalendarBackgroundNotif*>(this));
    IMainFrame* main = MainFrame();
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupChangeBackground>(main, notif, bg));
}

void TCtrlDesignCalendar::ButtonRemoveAllClick()
{
    TCustomizedPageBase* shown = pageSelected();
    if (!shown)
        return;
    // A weak pointer, so that a question left open does not keep a closed step alive. The page is
    // captured as a plain pointer and is compared with the page on screen before it is used.
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::AllImagesWillRemovedFrom.Text(),
        [self, shown] {
            auto me = std::static_pointer_cast<TCtrlDesignCalendar>(self.lock());
            // The page must still be the one shown when the answer comes.
            if (!me || !me->fPanelPageFrame || me->pageSelected() != shown)
                return;
            // The selection is dropped before the photos go, so no frame stays selected while its
            // content is removed.
            me->setFrameSelected(nullptr);
            me->data()->removePhotosOfPage(shown);
            me->pageChanged(shown);
            me->refreshPageAndOverview();
        },
        TProc());
}

void TCtrlDesignCalendar::ButtonAutofillClick()
{
    data()->autofillUserFrames(true);
    refreshPageAndOverview();
}

void TCtrlDesignCalendar::categoryButtonsUpdate()
{
    // The base sets the states first and the two categories of this class are corrected
    // afterwards. The layout category concerns the whole calendar and stays enabled; a background
    // needs a selected page.
    TCtrlDesignBase::categoryButtonsUpdate();
    if (fButtonOptionsCategoryCalendarGrid)
        fButtonOptionsCategoryCalendarGrid->setEnabled(true);
    if (fButtonOptionsCategoryBackground)
        fButtonOptionsCategoryBackground->setEnabled(pageSelected() != nullptr);
}

// ---------------------------------------------------------------------------
// Calendar layouts

IArcList<TTemplateCalendar*> TCtrlDesignCalendar::calendarGridList()
{
    // The layouts are filtered by the template of the first page, the cover. With no page, or one
    // of another class, the filter gets null.
    auto* first = dynamic_cast<TCustomizedPage*>(pageByIndex(0));
    return WorkflowData<TTemplatesInfo>()->getTplCalendarFilteredList(first ? first->TplVelmora() : nullptr, false);
}

TTemplateCalendar* TCtrlDesignCalendar::calendarGridByIndex(int index)
{
    // The list is asked for again on each call, so an index is checked against the current filter.
    // One outside the list gives null.
    IArcList<TTemplateCalendar*> l = calendarGridList();
    return l && index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
}

void TCtrlDesignCalendar::calendarGridCategoryOpen()
{
    // A refresh while the grid is shown keeps it: the refresh may come from
    // the grid's own click.
    if (fCtrlCalendarGrid && fCurrentOptionCategory == fButtonOptionsCategoryCalendarGrid) {
        fCtrlCalendarGrid->setSelected(data()->currentCalendarGrid());
        return;
    }
    // The reset also clears fCtrlBackground, so the background list is built anew the next time
    // its category is opened.
    optionsListReset();
    fCurrentOptionCategory = fButtonOptionsCategoryCalendarGrid;
    QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationLayoutListCalendarGrid"));
    fCtrlCalendarGrid = gridInto(box, new TZebguiCalendarGrid(this, nullptr), QStringLiteral("CalendarGridGrid"));
    // The selection is set last, once gridInto has placed the grid and told it its content count.
    fCtrlCalendarGrid->setSelected(data()->currentCalendarGrid());
}

void TCtrlDesignCalendar::onCalendarGridSelectedChanged(TZebguiCalendarGrid*, TTemplateCalendar* grid)
{
    TTemplateProductImpl* c = calendar();
    if (!c || !grid)
        return;
    // The calendar itself keeps the layout: it is what the order sends and
    // what the workflow data reads back.
    c->SetTplCal(grid->TemplateCalendar());
    data()->setCurrentCalendarGrid(grid);
    // The new picture goes to the calendar grid frames of the pages; a page without such a frame
    // is left as it is.
    for (int i = 0; i < pageCount(); ++i) {
        TCustomizedPageBase* page = pageByIndex(i);
        for (TCustomizedFrame* f : page->CustomizedFrameList())
            if (f->TypeFrame() == TTypeFrame::FrameCalendarGrid) {
                // Page index 0 is the cover, so the first month page, i = 1, asks for the start
                // date plus 0 and the twelfth, i = 12, for plus 11. A change to the page order has
                // to keep this offset in step.
                f->SetImage(grid->getImgForDate(c->DateStart() + (i + 1) - 2));
                frameChanged(f);
            }
    }
}

// ---------------------------------------------------------------------------
// Backgrounds

IArcList<TTemplateVelmoraData*> TCtrlDesignCalendar::bgCalendarList()
{
    return data()->currentCalendarBackgrounds();
}

TTemplateVelmoraData* TCtrlDesignCalendar::bgCalendarByIndex(int index)
{
    IArcList<TTemplateVelmoraData*> l = bgCalendarList();
    return l && index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
}

bool TCtrlDesignCalendar::isBackgroundAll(TZebguiCalendarBackground*)
{
    // Without a check box the answer is false, and a background then goes to the shown page alone.
    return fCheckBoxBackgroundAll && fCheckBoxBackgroundAll->isChecked();
}

void TCtrlDesignCalendar::backgroundCategoryOpen()
{
    // When the background grid already exists the category is just made current again, so its list
    // is not rebuilt under a click that came from it.
    fCurrentOptionCategory = fButtonOptionsCategoryBackground;
    if (fCtrlBackground)
        return;
    optionsListReset();
    backgroundOptionsTopAdd();
    QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationLayoutListBackground"));
    fCtrlBackground = gridInto(box, new TZebguiCalendarBackground(this, nullptr), QStringLiteral("CalendarBackgroundGrid"));
}

void TCtrlDesignCalendar::onBgCalendarSelectedChanged(TZebguiCalendarBackground* sender, TTemplateVelmoraData* background)
{
    if (!background)
        return;
    TCustomizedPageBase* shown = pageSelected();
    // The grid that sent the choice decides on the scope; with no sender the check box of this
    // step does.
    const bool all = sender ? sender->applyToAllPages() : isBackgroundAll(nullptr);
    if (all) {
        for (int i = 0; i < pageCount(); ++i)
            calendarBackgroundApply(pageByIndex(i), background, shown);
    } else if (shown) {
        // With neither "all pages" nor a shown page, the choice has no effect.
        calendarBackgroundApply(shown, background, shown);
    }
}

// Rebuilds the page's template frames in place: fixed frames are reused in order, missing ones are
// added and surplus ones removed. With 3 fixed frames and a template of 5, the first 3 are reused
// and 2 are created; with 5 and 3, the last 2 are removed.
void TCtrlDesignCalendar::calendarBackgroundApply(TCustomizedPageBase* page, TTemplateVelmoraData* background,
                                                  TCustomizedPageBase* selectedPage)
{
    auto* tplPage = dynamic_cast<TCustomizedPage*>(page);
    if (!tplPage || !background)
        return;
    // 1. A photo background goes.
    for (TCustomizedFrame* f : page->CustomizedFrameList().ToArray())
        if (f->TypeFrame() == TTypeFrame::FrameBgUser) {
            frameRemove(page, f);
            break;
        }
    // 2. The template's picture on the background frame; the fixed frames
    //    are reused for the template's frames.
    std::vector<TCustomizedFrame*> fixed;
    TCustomizedFrame* bgFrame = nullptr;
    int gridFrames = 0;
    for (TCustomizedFrame* f : page->CustomizedFrameList()) {
        switch (f->TypeFrame()) {
        case TTypeFrame::FrameFixedUnderBg:
        case TTypeFrame::FrameFixed:
            // Kept in page order, as fixed frame i later takes the place of template frame i.
            fixed.push_back(f);
            break;
        case TTypeFrame::FrameBackground:
            f->SetImage(background->ImgRecto());
            f->CacheInvalidate(nullptr);
            if (!bgFrame)
                bgFrame = f;
            break;
        case TTypeFrame::FrameCalendarGrid:
            // Counted so that added frames can be inserted below the calendar grids.
            ++gridFrames;
            break;
        default:
            break;
        }
    }
    tplPage->SetTplVelmora(background->TplVelmora());
    // 3. One frame per frame of the template.
    ZebtemplateVelmoraFrameInfo* info = background->TplVelmoraInfo();
    // A template without frame data counts as 0 frames, and step 4 then removes the page's fixed
    // frames.
    const int n = info ? info->Cadres().Count() : 0;
    IMainFrame* main = MainFrame();
    for (int i = 0; i < n; ++i) {
        const TemplateVelmoraFrame* c = info->Cadres()[i];
        const TTypeFrame kind = c->Background ? TTypeFrame::FrameFixedUnderBg : TTypeFrame::FrameFixed;
        TCustomizedFrame* f = nullptr;
        if (i < int(fixed.size())) {
            f = fixed[size_t(i)];
            // The cached picture is dropped because the frame gets a new kind, place and size
            // below.
            f->CacheInvalidate(nullptr);
            f->SetTypeFrame(kind);
            f->SetPositionX(float(c->X));
            f->SetPositionY(float(c->Y));
            f->SetWidth(float(c->Largeur));
            f->SetHeight(float(c->Hauteur));
            // The lab turns its frames the other way round.
            f->SetRotationAngle(-float(c->AngleRot));
        } else {
            auto added = std::make_unique<TCustomizedFrame>(page, c, main->GetDropImgExample(float(c->Largeur), float(c->Hauteur)),
                                                            kind);
            // New frames go in before the last frame and as many more as there are calendar grids.
            // With 6 frames and 1 grid the index is 4; the next one then sees 7 frames and gets 5,
            // so the template's order is kept. The lower limit of 0 covers an empty list.
            const int at = std::max(0, page->CustomizedFrameList().Count() - 1 - gridFrames);
            // release gives the frame up to the page's list; until then the unique_ptr would free
            // it if something threw.
            page->CustomizedFrameList().Insert(at, added.release());
        }
    }
    // 4. Fixed frames the template has no place for.
    for (int k = int(fixed.size()) - 1; k >= n; --k)
        frameRemove(page, fixed[size_t(k)]);
    // Reported once, after the frames have their final state.
    pageChanged(page);
    // With "all pages" this method runs for pages that are not on screen, and those must not take
    // over the selection.
    if (bgFrame && page == selectedPage)
        setFrameSelected(bgFrame);
}

void TCtrlDesignCalendar::photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                                               TCustomizedPageBase* selectedPage)
{
    if (!page || !image)
        return;
    // The photo takes the place of the fixed frames and of an earlier photo.
    for (TCustomizedFrame* f : page->CustomizedFrameList().ToArray())
        if (f->TypeFrame() == TTypeFrame::FrameFixed || f->TypeFrame() == TTypeFrame::FrameBgUser)
            frameRemove(page, f);
    // The base adds the new photo after the clearing; done earlier, the photo would be removed
    // along with the old one.
    TCtrlDesignBase::photoBackgroundApply(page, image, selectedPage);
}
