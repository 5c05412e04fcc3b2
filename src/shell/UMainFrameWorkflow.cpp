/*
 * Runs the main window as a stack of tabs, most of which belong to a workflow step whose
 * controller is made when the tab opens. A requested move waits as a single call in the GUI queue;
 * when it runs it picks the target from the step history or from the order of the visible tabs and
 * switches the tab. The tab's change signal then replaces the controller, and the move ends by
 * refreshing the Next, Previous and menu actions. The step tree built by workflowInit is needed by
 * nearly everything here, so it has to run first.
 */
#include "UMainFrameWorkflow.h"

#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "ULangTexts.h"
#include "UZebguiBreadcrumb.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kStartTabName = QStringLiteral("TabItem_0000appStart");
const QString kGiftTabName = QStringLiteral("TabItem_xxxxgiftCategories");

} // namespace

TMainFrameWorkflow::TMainFrameWorkflow(TConfig* cfg, QWidget* parent)
    : TMainFrameBase(cfg, parent)
    , fWorkflowType(TWorkflowNone)
    , fActionNextStep(QStringLiteral("Next"))
    , fActionPreviousStep(QStringLiteral("Previous"))
    , fActionMobileMenuOpen(QStringLiteral("Menu"))
{
    fActionNextStep.setObjectName(QStringLiteral("ActionNextStep"));
    fActionPreviousStep.setObjectName(QStringLiteral("ActionPreviousStep"));
    fActionMobileMenuOpen.setObjectName(QStringLiteral("ActionMobileMenuOpen"));
    // The three actions start invisible and disabled; workflowActionsUpdate decides later which of
    // them the current screen offers.
    for (QAction* a : { &fActionNextStep, &fActionPreviousStep, &fActionMobileMenuOpen })
        setActionActivatedStatus(a, false);
    QObject::connect(&fActionNextStep, &QAction::triggered, this, [this] { ActionNextStepExecute(&fActionNextStep); });
    QObject::connect(&fActionPreviousStep, &QAction::triggered, this,
                     [this] { ActionPreviousStepExecute(&fActionPreviousStep); });
    // Sender and receiver live in the same thread, so this handler runs inside setCurrentIndex.
    // tabSwitch relies on that: when it returns, the old controller is closed and the new one is
    // open, or the move has been undone.
    QObject::connect(TabControlMain(), &QStackedWidget::currentChanged, this,
                     [this] { TabControlMainChange(TabControlMain()); });
    TabControlMain()->installEventFilter(this);
}

TMainFrameWorkflow::~TMainFrameWorkflow()
{
    // Disconnected before anything is closed, so that a tab change during destruction can't open a
    // step on a window that is being taken down.
    QObject::disconnect(TabControlMain(), nullptr, this, nullptr);
    try {
        // The pending move goes first, or it could still run after its step is closed. The
        // breadcrumb bar is detached last, while the step tree it refers to still exists. A
        // failure is logged here because an exception leaving a destructor would end the program.
        navigationCancel();
        activeStepClose();
        if (fBreadCrumbBar && fCtrlWorkflow)
            fBreadCrumbBar->DetachBreadCrumbSteps(this, fCtrlWorkflow.get());
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.FormDestroy / workflow"), e);
    }
    // The shared data is released only after the active step is closed, so a controller can still
    // reach it in its OnClose.
    fWorkflowData.reset();
}

// --------------------------------------------------------------- building

void TMainFrameWorkflow::workflowInit()
{
    TCtrlScreenBase::mainThreadCheck();
    QStackedWidget* tabs = TabControlMain();
    // Returns the tab of that name, or appends a new one. Because new tabs go to the end, the
    // order in which they are first asked for becomes the order that Next and Previous walk
    // through.
    auto tabGet = [this, tabs](const QString& name) {
        if (auto* existing = tabs->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
            return existing;
        auto* tab = new QWidget(tabs);
        tab->setObjectName(name);
        tabs->addWidget(tab);
        return tab;
    };
    if (!tabs->findChild<QWidget*>(kStartTabName, Qt::FindDirectChildrenOnly)) {
        QWidget* start = tabGet(kStartTabName);
        auto* lay = new QVBoxLayout(start);
        auto* wait = new QLabel(QStringLiteral("Please wait..."), start);
        wait->setObjectName(QStringLiteral("LabelAppStartWait"));
        wait->setAlignment(Qt::AlignCenter);
        lay->addWidget(wait);
    }
    fCtrlWorkflow = std::make_unique<TCtrlWorkflow>();
    // A step with a parent is added below it, and the result of the parent's lookup is used at
    // once. The list must therefore name a parent before its children.
    for (TWorkflowStepClass* cls : WorkflowSteps::All()) {
        QWidget* tab = tabGet(cls->TabName());
        if (cls->Parent)
            fCtrlWorkflow->FindStep(cls->Parent, true)->AddStep(cls, tab, cls->VisibleAtStart);
        else
            fCtrlWorkflow->AddStep(cls, tab, cls->VisibleAtStart);
        if (cls == &WorkflowSteps::TCtrlCustomerDetails) {
            // The gift tab carries no step. Hidden, so that Next and
            // Previous never stop on its empty page.
            SetTabItemVisible(tabGet(kGiftTabName), false);
        }
    }
    fCtrlWorkflow->SetBreadCrumbStart(&WorkflowSteps::TCtrlTileChoiceSourceMedia);
    fCtrlWorkflow->SetBreadCrumbEnd(&WorkflowSteps::TCtrlTileChoiceAddMedia);
    // Opens the first tab that is not hidden. That tab may already be the current one; tabSwitch
    // then does nothing if its change was handled, and handles it now if it was not.
    for (int i = 0; i < tabs->count(); ++i)
        if (TabItemVisible(tabs->widget(i))) {
            tabSwitch(i);
            break;
        }
    workflowContentUpdate();
}

void TMainFrameWorkflow::workflowBreadCrumbBuild()
{
    // The bar is detached before the crumbs are cleared, so that it doesn't hold on to entries of
    // the previous workflow.
    if (fBreadCrumbBar)
        fBreadCrumbBar->DetachBreadCrumbSteps(this, fCtrlWorkflow.get());
    // The check relies on the order of the enumeration: values below TWorkflowNone, and
    // TWorkflowGift and those after it, are refused. setWorkflowType catches the exception and
    // falls back to no workflow.
    if (fWorkflowType < TWorkflowNone || fWorkflowType >= TWorkflowGift)
        throw Exception(QStringLiteral("Workflow not yet supported"));
    TCtrlWorkflow* wf = fCtrlWorkflow.get();
    wf->ClearBreadCrumb();
    if (fWorkflowType != TWorkflowNone) {
        namespace S = WorkflowSteps;
        namespace T = LangTexts::Shell;
        // The design decides how the trail begins: kiosk starts with the source of the photos,
        // home has no such crumb, and mobile calls a hook instead, if one is set. An album thus
        // gets six crumbs on a kiosk (source, book, theme, photos, design, cart) and five on the
        // home design.
        const TZebdesign design = Zebdesign();
        if (design == zebd_mobile) {
            if (S::StartMobileImageBrowse)
                S::StartMobileImageBrowse(this);
        } else if (design != zebd_home)
            wf->AddBreadCrumb(&S::TCtrlTileChoiceSourceMedia, &T::FindPhotos, true);
        auto add = [wf](TWorkflowStep step, TLangText& label) { wf->AddBreadCrumb(step, &label, true); };
        switch (fWorkflowType) {
        case TWorkflowPrint:
            add(altPrintWorkflow() ? &S::TCtrlProductChoicePrintGroup : &S::TCtrlProductSizePrint, T::SelectPrints);
            add(&S::TCtrlSelectImagePrint, T::ChoosePhotos);
            add(&S::TCtrlPrintCropCheck, T::CropPhotos);
            break;
        case TWorkflowCard:
        case TWorkflowDesignerPrint:
            add(&S::TCtrlProductChoiceCardGroups, T::BrowseDesigns);
            add(&S::TCtrlSelectImageCommon, T::ChoosePhotos);
            add(&S::TCtrlDesignCard, fWorkflowType == TWorkflowCard ? T::DesignCard : T::DesignDesignerPrint);
            break;
        case TWorkflowCalendarMonthly:
            add(&S::TCtrlTileChoiceCalendarTypes, T::ChooseCalendar);
            add(&S::TCtrlStartDate, T::ChooseStartDate);
            add(&S::TCtrlSelectImageCommon, T::ChoosePhotos);
            add(&S::TCtrlOverviewCalendar, T::DesignCalendar);
            break;
        case TWorkflowCalendarAnnual:
            add(&S::TCtrlTileChoiceCalendarTypes, T::ChooseCalendar);
            add(&S::TCtrlSelectImageCommon, T::ChoosePhotos);
            add(&S::TCtrlDesignCalendar, T::DesignCalendar);
            break;
        case TWorkflowAlbum:
            add(&S::TCtrlProductSizeAlbum, T::ChooseBook);
            add(&S::TCtrlAlbumTheme, T::ChooseTheme);
            add(&S::TCtrlSelectImageCommon, T::ChoosePhotos);
            add(&S::TCtrlOverviewAlbum, T::DesignBook);
            break;
        default:
            break;
        }
        add(&S::TCtrlShoppingCart, T::CompleteOrder);
    }
    workflowContentUpdate();
}

bool TMainFrameWorkflow::altPrintWorkflow()
{
    // EToDo counts as "no", so the print workflow then begins with the print size screen. Any
    // other exception passes through to setWorkflowType, which undoes the change of type.
    try {
        return isAltPrintWorkflow();
    } catch (const EToDo&) {
        return false;
    }
}

void TMainFrameWorkflow::workflowContentUpdate()
{
    // Before workflowInit there is nothing to show. The order below matters: the steps are updated
    // first, then the bar that displays them, which is created here if it is missing, and finally
    // the actions.
    if (!fCtrlWorkflow)
        return;
    fCtrlWorkflow->UpdateContent(this);
    if (!fBreadCrumbBar)
        breadCrumbCreate();
    if (fBreadCrumbBar)
        fBreadCrumbBar->UpdateBreadCrumbContent(this, fCtrlWorkflow.get());
    workflowActionsUpdate();
}

// ---------------------------------------------------------- breadcrumb bar

IBreadCrumbGui* TMainFrameWorkflow::BreadCrumb() const
{
    return fBreadCrumbBar.data();
}

void TMainFrameWorkflow::breadCrumbCreate()
{
    // The mobile design has no breadcrumb bar, so the users of fBreadCrumbBar must accept null.
    // Otherwise the bar is put first in the content's layout and starts hidden.
    if (Zebdesign() == zebd_mobile || fBreadCrumbBar)
        return;
    QWidget* content = LayoutAppTabContent();
    fBreadCrumbBar = new TZebguiBreadcrumb(content);
    fBreadCrumbBar->hide();
    if (auto* lay = qobject_cast<QBoxLayout*>(content->layout()))
        lay->insertWidget(0, fBreadCrumbBar);
    breadCrumbScaleUpdate();
}

void TMainFrameWorkflow::breadCrumbDestroy()
{
    if (!fBreadCrumbBar)
        return;
    delete fBreadCrumbBar.data();
    fBreadCrumbBar = nullptr;
}

void TMainFrameWorkflow::breadCrumbScaleUpdate()
{
    if (!fBreadCrumbBar)
        return;
    QWidget* content = LayoutAppTabContent();
    // The scale starts at 1 and is only ever lowered: by the width when less than 800 is
    // available, and by the height when the bar would take more than a tenth of the content. For a
    // content of 645 by 700 and a bar 100 high, the width gives 640 / 800 = 0.8 and the height 70
    // / 100 = 0.7, so the scale becomes 0.7.
    const float w = float(content->width() - 5);
    const float hMax = float(content->height()) / 10;
    const float gh = float(fBreadCrumbBar->GetGuiSize().height());
    float scale = 1;
    if (w < 800 && w / 800 < scale)
        scale = w / 800;
    if (gh > hMax && hMax / gh < scale)
        scale = hMax / gh;
    // This runs on resize events, so an unchanged scale is not set again.
    if (fBreadCrumbBar->GetGuiScale() != scale)
        fBreadCrumbBar->SetGuiScale(scale);
}

bool TMainFrameWorkflow::eventFilter(QObject* watched, QEvent* e)
{
    // The base class sees the event first and its answer is returned unchanged; the resize
    // handling below only reacts and never swallows the event.
    const bool result = TMainFrameBase::eventFilter(watched, e);
    if (e->type() == QEvent::Resize) {
        if (watched == LayoutAppTabContent())
            breadCrumbScaleUpdate();
        else if (watched == TabControlMain())
            TabControlMainResize();
    }
    return result;
}

// ------------------------------------------------------------- navigation

void TMainFrameWorkflow::navigationCancel()
{
    TCtrlScreenBase::mainThreadCheck();
    // The mark of the step to hide belongs to the move being dropped and goes with it. Code that
    // replaces a move but still wants the step hidden has to save the mark and set it again, as
    // moveNext and movePrevious do.
    fWorkflowStepToHide = nullptr;
    if (fNaviTask) {
        fNaviTask->CancelAsk(ttwm_nowait);
        fNaviTask.reset();
    }
}

void TMainFrameWorkflow::navigationRequest(TProc move)
{
    // At most one move is pending, and the latest request wins. Two requests for Next made before
    // the queue gets to run therefore lead one step on, not two.
    navigationCancel();
    fNaviTask = GuiQueueAddCall(std::move(move), true, nullptr);
}

void TMainFrameWorkflow::goWorkflowStep(TWorkflowStep step, bool bTransitionAnim, bool registerUserStep)
{
    navigationRequest([this, step, registerUserStep] {
        // The task is forgotten before the move starts. A move that asks for another one, as
        // moveNext does for a step from the history, would otherwise cancel the very call it is
        // running in.
        fNaviTask.reset();
        moveStep(step, registerUserStep);
    });
}

void TMainFrameWorkflow::goWorkflowNext(bool bTransitionAnim)
{
    navigationRequest([this, bTransitionAnim] {
        fNaviTask.reset();
        moveNext(bTransitionAnim);
    });
}

void TMainFrameWorkflow::goWorkflowPrevious(bool bTransitionAnim)
{
    navigationRequest([this, bTransitionAnim] {
        fNaviTask.reset();
        movePrevious(bTransitionAnim);
    });
}

// A negative index means there is no tab to go to, and the current one stays. If the index is
// already current but its change was never completed, for example after a failed opening, no
// signal would come from the stack, so the handling is called directly.
void TMainFrameWorkflow::tabSwitch(int index)
{
    QStackedWidget* tabs = TabControlMain();
    if (index < 0)
        return;
    // No transition animation: the change handling must have run when the
    // switch returns.
    if (tabs->currentIndex() != index)
        tabs->setCurrentIndex(index);
    else if (tabs->currentWidget() != fActiveStepTabItem)
        TabControlMainChange(nullptr);
}

void TMainFrameWorkflow::moveNext(bool bTransitionAnim)
{
    if (TWorkflowStep next = userStepNext()) {
        // The redirected move is a new request; the step that the screen
        // asked to hide is hidden after it all the same.
        const TWorkflowStep toHide = fWorkflowStepToHide;
        goWorkflowStep(next, bTransitionAnim, true);
        fWorkflowStepToHide = toHide;
        return;
    }
    // The class of the current step is noted before the switch, because afterwards StepCurrent is
    // that of the new tab. If the move was refused, both are the same and nothing is registered.
    TCtrlWorkflowStep* fromStep = fCtrlWorkflow ? fCtrlWorkflow->StepCurrent() : nullptr;
    const TWorkflowStep from = fromStep ? fromStep->StepClass() : nullptr;
    tabSwitch(TabControlNextVisible(TabControlMain()));
    TCtrlWorkflowStep* toStep = fCtrlWorkflow ? fCtrlWorkflow->StepCurrent() : nullptr;
    // Without a step before the move there is nothing to come back to.
    if (from && toStep && toStep->StepClass() != from)
        userStepRegister(from, toStep->StepClass());
    workflowStepHideApply();
    workflowActionsUpdate();
}

void TMainFrameWorkflow::movePrevious(bool bTransitionAnim)
{
    if (TWorkflowStep previous = userStepPrevious()) {
        // Back from a step below the one returned to (a source's guidance
        // below the source screen) the customer is back where he chose: the
        // way he left is no longer ahead of him, and Next or another choice
        // there must lead on along the workflow, not into it again.
        if (fCtrlWorkflow && fCtrlWorkflow->StepCurrent()) {
            std::vector<TCtrlWorkflowStep*> path;
            fCtrlWorkflow->FindStep(fCtrlWorkflow->StepCurrent()->StepClass(), false, &path);
            TCtrlWorkflowStep* target = fCtrlWorkflow->FindStep(previous, false);
            // The history is cut only when the target lies on the path to the current step, before
            // the path's last entry. With the history A, B, C, where C lies below B, going back to
            // B leaves A, B, so userStepNext finds nothing after B and Next follows the workflow.
            if (target && path.size() > 1 && std::find(path.begin(), path.end() - 1, target) != path.end() - 1) {
                const qsizetype at = fUserStepsList.lastIndexOf(previous);
                if (at >= 0)
                    fUserStepsList.resize(at + 1);
            }
        }
        const TWorkflowStep toHide = fWorkflowStepToHide;
        // Not registered: a step back moves within the history and must not add to it.
        goWorkflowStep(previous, bTransitionAnim, false);
        fWorkflowStepToHide = toHide;
        return;
    }
    tabSwitch(TabControlPreviousVisible(TabControlMain()));
    workflowStepHideApply();
    workflowActionsUpdate();
}

void TMainFrameWorkflow::moveStep(TWorkflowStep step, bool registerUserStep)
{
    popupCloseOnStepChange();
    // The target is made visible first, since a step can be hidden when it is asked for by name.
    // The history entry needs the step being left, so it is written before the tab is switched.
    setWorkflowStepVisible(step, true);
    if (registerUserStep && fCtrlWorkflow && fCtrlWorkflow->StepCurrent())
        userStepRegister(fCtrlWorkflow->StepCurrent()->StepClass(), step);
    if (!fCtrlWorkflow)
        throw Exception(QStringLiteral("TCtrlWorkflow.FindStep: step not found"));
    TCtrlWorkflowStep* target = fCtrlWorkflow->FindStep(step, true);
    tabSwitch(TabControlMain()->indexOf(target->TabItem()));
    workflowStepHideApply();
    workflowActionsUpdate();
}

void TMainFrameWorkflow::workflowStepHideApply()
{
    // Called after the switch, when the step to hide has normally been left. The mark is cleared
    // before it is used, so it applies to one move only, even if hiding the step throws.
    if (!fWorkflowStepToHide)
        return;
    const TWorkflowStep step = fWorkflowStepToHide;
    fWorkflowStepToHide = nullptr;
    setWorkflowStepVisible(step, false);
    // A step that hides itself (it had one choice and made it) leaves the
    // history too: Previous through the history would open it again, and it
    // would skip itself forward again, so the customer could never go back.
    fUserStepsList.removeAll(step);
}

// ---------------------------------------------------------- step history

void TMainFrameWorkflow::deleteUserStepsList()
{
    fUserStepsList.clear();
}

void TMainFrameWorkflow::userStepRegister(TWorkflowStep from, TWorkflowStep to)
{
    // Registering keeps a step in the history at most once. A step already listed becomes the end
    // again: with A, B, C, D a move to B leaves A, B. A new step cuts whatever followed the step
    // being left: with A, B, C a move from B to X gives A, B, X. If the step being left is not
    // listed, nothing is cut and only the new step is added.
    if (fUserStepsList.contains(to)) {
        while (fUserStepsList.last() != to)
            fUserStepsList.removeLast();
        return;
    }
    const qsizetype fromIdx = fUserStepsList.indexOf(from);
    if (fromIdx >= 0)
        fUserStepsList.resize(fromIdx + 1);
    fUserStepsList.append(to);
}

QWidget* TMainFrameWorkflow::userStepTab(TWorkflowStep step) const
{
    if (!fCtrlWorkflow)
        throw Exception(QStringLiteral("TCtrlWorkflow.FindStep: step not found"));
    return fCtrlWorkflow->FindStep(step, true)->TabItem();
}

TWorkflowStep TMainFrameWorkflow::userStepNext() const
{
    // Looks for the entry whose tab is on screen and returns the one after it: with A, B, C and B
    // on screen that is C. On the last entry, or on a tab outside the history, the result is null
    // and moveNext falls back to the order of the tabs.
    if (fUserStepsList.size() < 2)
        return nullptr;
    const QWidget* active = TabControlMain()->currentWidget();
    for (qsizetype i = 0; i <= fUserStepsList.size() - 2; ++i)
        if (userStepTab(fUserStepsList[i]) == active)
            return fUserStepsList[i + 1];
    return nullptr;
}

TWorkflowStep TMainFrameWorkflow::userStepPrevious() const
{
    if (fUserStepsList.size() < 2)
        return nullptr;
    const QWidget* active = TabControlMain()->currentWidget();
    // The mirror of userStepNext. The first entry is left out because nothing comes before it.
    for (qsizetype i = fUserStepsList.size() - 1; i >= 1; --i)
        if (userStepTab(fUserStepsList[i]) == active)
            return fUserStepsList[i - 1];
    return nullptr;
}

bool TMainFrameWorkflow::userStepHasNext() const
{
    // This is also true when the current tab is not in the history at all, while userStepNext
    // returns null there. Next is then offered and moves on by the order of the tabs.
    return !fUserStepsList.isEmpty() && TabControlMain()->currentWidget() != userStepTab(fUserStepsList.last());
}

bool TMainFrameWorkflow::userStepHasPrevious() const
{
    return !fUserStepsList.isEmpty() && TabControlMain()->currentWidget() != userStepTab(fUserStepsList.first());
}

// ----------------------------------------------------- change of the tab

namespace {

// A step builds its form when it first opens, its tab already on screen; a
// widget made under a shown parent stays hidden until shown itself. What
// the step hid on purpose stays hidden.
void formShow(QWidget* tab)
{
    // Qt sets WA_WState_ExplicitShowHide once show or hide has been called on a widget, so a
    // hidden child without it was simply never shown. Children that are windows of their own are
    // skipped, or dialogs would open along with the step.
    for (QWidget* w : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isWindow())
            w->show();
}

// A step that refuses the move tells the customer why (EUser) or stops
// quietly (ECancel), whether it refuses to be left or to open: that is the
// customer's road and goes to the log as information. Anything else is a
// fault of the program.
void stepChangeFailureLog(const QString& where, const std::exception& e)
{
    if (dynamic_cast<const EUser*>(&e) || dynamic_cast<const ECancel*>(&e))
        LogInfo(where, e);
    else
        LogFatal(where, e);
}

} // namespace

void TMainFrameWorkflow::TabControlMainChange(QObject* sender)
{
    // Runs as a Qt slot, and an exception must not travel through Qt's signal code, so whatever
    // the inner handling lets out ends here. The queues are resumed after a refused move as well,
    // because that returns normally.
    try {
        tabControlMainChange();
        setQueuesPaused(false);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TabControlMainChange"), e);
    }
}

void TMainFrameWorkflow::failedStepDrop(const IMainStepControllerRef& ctrl)
{
    // If the old step was rebuilt in the meantime, the failed controller has already been replaced
    // and closed, and the active one must not be touched.
    if (fActiveStep != ctrl)
        return;
    fActiveStep.reset();
    fActiveStepClass = nullptr;
    try {
        ctrl->OnClose();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("_tabControlMainChange(1)"), e);
    }
}

void TMainFrameWorkflow::tabControlMainChange()
{
    QStackedWidget* tabs = TabControlMain();
    QWidget* newTab = tabs->currentWidget();
    // This also makes the way back harmless: returning to the old tab after a refusal fires the
    // signal again, and the handling stops here.
    if (newTab == fActiveStepTabItem)
        return;
    QWidget* old = fActiveStepTabItem;
    popupCloseOnStepChange();

    IMainStepControllerRef ctrl;
    TWorkflowStep ctrlClass = nullptr;
    try {
        // The position of the tabs gives the direction: from index 3 to 5 the step is left
        // forwards, from 5 to 3 backwards. A controller refuses to be left by throwing, and at
        // this point it is still active and untouched.
        if (old && fActiveStep) {
            if (newTab && tabs->indexOf(old) < tabs->indexOf(newTab))
                fActiveStep->OnStepLeaveNext();
            else
                fActiveStep->OnStepLeavePrevious();
        }
        if (fCtrlWorkflow) {
            // The new controller is created before the old one is closed. If creation throws, the
            // old step can simply stay. A tab without a step, such as the waiting page, gives no
            // controller and is shown as it is.
            ctrl = fCtrlWorkflow->CreateStepInstance(newTab, this);
            if (ctrl)
                ctrlClass = fCtrlWorkflow->FindStep(newTab, true)->StepClass();
        }
        if (newTab)
            formShow(newTab);
        // The member is emptied before OnClose, so code called from there finds no active step. A
        // failure while closing is only logged, since by now the move is to go through.
        if (IMainStepControllerRef leaving = std::move(fActiveStep)) {
            fActiveStepClass = nullptr;
            try {
                leaving->OnClose();
            } catch (const std::exception& e) {
                LogFatal(QStringLiteral("_tabControlMainChange(1)"), e);
            }
        }
    } catch (const std::exception& e) {
        stepChangeFailureLog(QStringLiteral("_tabControlMainChange(2)"), e);
        // Back to the old tab: its change handling finds nothing to do, the
        // old controller stays active.
        if (old)
            tabs->setCurrentWidget(old);
        ShowEx(e, nullptr);
        return;
    }

    if (ctrl) {
        try {
            // Made active before OnOpen, so that calls the step makes while opening, such as
            // WorkflowStep, already find it.
            fActiveStep = ctrl;
            fActiveStepClass = ctrlClass;
            ctrl->OnOpen(this);
            TabControlMainResize();
        } catch (const std::exception& e) {
            stepChangeFailureLog(QStringLiteral("_tabControlMainChange(3)"), e);
            if (old) {
                // The change handling runs again for the old tab: it closes
                // the failed controller and opens a new one of the old step.
                fActiveStepTabItem = nullptr;
                tabs->setCurrentWidget(old);
            }
            // No old step to return to (or its rebuild failed too): the
            // half-open controller is closed rather than left active, and
            // the next move to this tab builds it again.
            failedStepDrop(ctrl);
            ShowEx(e, nullptr);
            return;
        }
    }

    // Set only once the step has opened. After a failure the tab doesn't count as handled, and the
    // next move to it tries again.
    fActiveStepTabItem = newTab;
    ctrl.reset();
    updateTopBarInfo();
    checkBluetoothService();
    SetDebugInfoToUpdate();
    userIdleTimerReset();
}

void TMainFrameWorkflow::TabControlMainResize()
{
    // Called both for a resize of the tabs and right after a step opens, so a new step gets its
    // first layout the same way. A failing layout is logged and the step stays open.
    if (!fActiveStep)
        return;
    const QString name = fActiveStepClass ? fActiveStepClass->ClassName : QString();
    try {
        LogDebugFmt(QStringLiteral("TMainNavi.TabControlMainResize(%s): START"), { name });
        fActiveStep->OnResize(TabControlMain());
        LogDebugFmt(QStringLiteral("TMainNavi.TabControlMainResize(%s): END"), { name });
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.TabControlMainResize"), e);
    }
}

void TMainFrameWorkflow::activeStepClose()
{
    // The tab still counts as handled after this, so the step doesn't come back by itself;
    // activeStepRebuild opens it again. Unlike in a change of tab, an exception from OnClose
    // reaches the caller.
    if (IMainStepControllerRef ctrl = std::move(fActiveStep)) {
        fActiveStepClass = nullptr;
        ctrl->OnClose();
    }
    SetDebugInfoToUpdate();
}

void TMainFrameWorkflow::activeStepRebuild()
{
    // With no old tab on record, the current one is treated as newly opened. The controller that
    // is still active, if any, is closed without being asked whether it may be left, and there is
    // no tab to return to if opening fails.
    fActiveStepTabItem = nullptr;
    TabControlMainChange(nullptr);
}

void TMainFrameWorkflow::homeStepShow()
{
    const TWorkflowStep home = &WorkflowSteps::TCtrlTileChoiceHomeProducts;
    // When home is already active, a move would change nothing, so it is closed and built anew at
    // once. Otherwise the move is only queued: the limit is set and the history emptied before it
    // runs, and the move then registers home as the first entry.
    if (WorkflowStep() == home) {
        activeStepClose();
        activeStepRebuild();
    } else
        goWorkflowStep(home, true, true);
    setWorkflowStepMax(home);
    deleteUserStepsList();
    if (Zebdesign() == zebd_mobile)
        breadCrumbDestroy();
}

void TMainFrameWorkflow::connectionStepShow()
{
    const TWorkflowStep connec = &WorkflowSteps::TCtrlConnec;
    goWorkflowStep(connec, true, true);
    setWorkflowStepMax(connec);
    // The waiting page has served its purpose. Hidden, it is no longer reached by Previous, which
    // stops only at visible tabs.
    if (auto* start = TabControlMain()->findChild<QWidget*>(kStartTabName, Qt::FindDirectChildrenOnly))
        SetTabItemVisible(start, false);
}

// ---------------------------------------------------------------- actions

void TMainFrameWorkflow::setActionActivatedStatus(QAction* action, bool on)
{
    action->setVisible(on);
    action->setEnabled(on);
}

void TMainFrameWorkflow::workflowActionsUpdate()
{
    if (fCtrlWorkflow)
        fCtrlWorkflow->UpdateStep(this);
    const bool mobile = Zebdesign() == zebd_mobile;
    // An open popup decides alone which actions are offered; the step below it is not asked.
    // Without a popup, any one of three is enough: the history, the workflow or the active step
    // itself.
    if (IMainPopupControllerRef top = popupShownGet(0)) {
        setActionActivatedStatus(&fActionPreviousStep, top->hasActionPrevious());
        setActionActivatedStatus(&fActionNextStep, top->hasActionNext());
        setActionActivatedStatus(&fActionMobileMenuOpen, mobile && top->hasActionMobileMenu());
    } else {
        bool next = false;
        bool previous = false;
        if (fCtrlWorkflow) {
            next = userStepHasNext() || fCtrlWorkflow->HasNextStep() || (fActiveStep && fActiveStep->hasActionNext());
            previous = userStepHasPrevious() || fCtrlWorkflow->HasPreviousStep()
                || (fActiveStep && fActiveStep->hasActionPrevious());
        }
        setActionActivatedStatus(&fActionNextStep, next);
        setActionActivatedStatus(&fActionPreviousStep, previous);
        bool menu = false;
        // Reads the Previous action that was set just above, so the order matters: in the mobile
        // design the menu is offered only where Previous is not. While no step is active the menu
        // is offered.
        if (mobile && !fActionPreviousStep.isVisible())
            menu = fActiveStep ? fActiveStep->hasActionMobileMenu() : true;
        setActionActivatedStatus(&fActionMobileMenuOpen, menu);
        if (fBreadCrumbBar)
            fBreadCrumbBar->UpdateBreadCrumbStep(this, fCtrlWorkflow.get());
    }
    kioskInUseFileUpdate();
    waitingIndicatorUpdate();
}

void TMainFrameWorkflow::ActionNextStepExecute(QObject* sender)
{
    // A popup takes the click entirely. Otherwise the active step is asked first, and only if it
    // returns false, or there is no step, does the workflow move on. A step can thus use Next for
    // a page of its own.
    if (IMainPopupControllerRef top = popupShownGet(0)) {
        top->onActionNextClick(nullptr);
        return;
    }
    if (!fActiveStep || !fActiveStep->onActionNextClick(sender))
        goWorkflowNext(true);
}

void TMainFrameWorkflow::ActionPreviousStepExecute(QObject* sender)
{
    if (IMainPopupControllerRef top = popupShownGet(0)) {
        top->onActionPreviousClick(nullptr);
        return;
    }
    if (!fActiveStep || !fActiveStep->onActionPreviousClick(sender))
        goWorkflowPrevious(true);
}

bool TMainFrameWorkflow::hasActionNextClick()
{
    return fActionNextStep.isVisible();
}

bool TMainFrameWorkflow::hasActionPreviousClick()
{
    return fActionPreviousStep.isVisible();
}

void TMainFrameWorkflow::ActionNextClick()
{
    ActionNextStepExecute(nullptr);
}

void TMainFrameWorkflow::ActionPreviousClick()
{
    ActionPreviousStepExecute(nullptr);
}

// ---------------------------------------------------- workflow operations

void TMainFrameWorkflow::setWorkflowType(TWorkflowType workflowType)
{
    TCtrlScreenBase::mainThreadCheck();
    if (workflowType == fWorkflowType)
        return;
    // Set before the build, which reads it. If the build throws, the type becomes TWorkflowNone,
    // not the previous one, because the old crumbs may already be gone. The exception is passed on
    // after the display has been brought in line.
    fWorkflowType = workflowType;
    try {
        workflowBreadCrumbBuild();
    } catch (...) {
        fWorkflowType = TWorkflowNone;
        if (fCtrlWorkflow) {
            if (fBreadCrumbBar)
                fBreadCrumbBar->DetachBreadCrumbSteps(this, fCtrlWorkflow.get());
            fCtrlWorkflow->ClearBreadCrumb();
        }
        workflowContentUpdate();
        throw;
    }
}

TWorkflowType TMainFrameWorkflow::getWorkflowType()
{
    return fWorkflowType;
}

TWorkflowStep TMainFrameWorkflow::WorkflowStep()
{
    // Null while no step is active, which includes the moment between closing one step and opening
    // the next.
    return fActiveStep ? fActiveStepClass : nullptr;
}

QWidget* TMainFrameWorkflow::StepTabItem(TWorkflowStep step) const
{
    // Returns null for an unknown step or before workflowInit, where userStepTab throws.
    TCtrlWorkflowStep* s = fCtrlWorkflow ? fCtrlWorkflow->FindStep(step, false) : nullptr;
    return s ? s->TabItem() : nullptr;
}

void TMainFrameWorkflow::setWorkflowStepVisible(TWorkflowStep step, bool bVisible)
{
    TCtrlScreenBase::mainThreadCheck();
    if (!fCtrlWorkflow)
        throw Exception(QStringLiteral("TCtrlWorkflow.FindStep: step not found"));
    // The actions are refreshed only if the visibility really changed, as the result reports.
    if (fCtrlWorkflow->SetStepVisible(step, bVisible))
        workflowActionsUpdate();
}

bool TMainFrameWorkflow::getWorkflowStepVisible(TWorkflowStep step)
{
    if (!fCtrlWorkflow)
        throw Exception(QStringLiteral("TCtrlWorkflow.FindStep: step not found"));
    return fCtrlWorkflow->GetStepVisible(step);
}

void TMainFrameWorkflow::workflowStepCurrentHide()
{
    // Only marks the step; the move hides it after the switch. The call must come after the
    // request for that move, because a new request clears the mark. Without an active step nothing
    // is marked.
    fWorkflowStepToHide = WorkflowStep();
}

void TMainFrameWorkflow::setWorkflowStepMax(TWorkflowStep step)
{
    TCtrlScreenBase::mainThreadCheck();
    if (fCtrlWorkflow && fCtrlWorkflow->SetWorkflowStepMax(step, 0))
        workflowActionsUpdate();
}

void TMainFrameWorkflow::setWorkflowStepNextMax(TWorkflowStep step)
{
    TCtrlScreenBase::mainThreadCheck();
    if (fCtrlWorkflow && fCtrlWorkflow->SetWorkflowStepMax(step, 1))
        workflowActionsUpdate();
}

void TMainFrameWorkflow::setWorkflowBreadCrumbVisible(bool bVisible)
{
    TCtrlScreenBase::mainThreadCheck();
    // Without a bar, as in the mobile design, the setting is dropped and reading it gives false.
    if (fBreadCrumbBar)
        fBreadCrumbBar->setBreadCrumbVisible(bVisible);
}

bool TMainFrameWorkflow::getWorkflowBreadCrumbVisible()
{
    TCtrlScreenBase::mainThreadCheck();
    return fBreadCrumbBar && fBreadCrumbBar->getBreadCrumbVisible();
}

// ------------------------------------------------------ workflow data

void TMainFrameWorkflow::setWorkflowData(TWorkflowDataType dataType, IWorkflowDataRef data)
{
    TCtrlScreenBase::mainThreadCheck();
    // A photo source made now would start workers that outlive the window.
    if (fWorkflowDataClosed && data)
        throw Exception(QStringLiteral("TMainNavi.setWorkflowData: the window is closing"));
    // The map is made on first use and holds one object per type; a new one replaces the old. Null
    // may be stored even after closing, since that only releases something.
    if (!fWorkflowData)
        fWorkflowData = std::make_unique<std::unordered_map<std::type_index, IWorkflowDataRef>>();
    (*fWorkflowData)[dataType] = std::move(data);
}

IWorkflowDataRef TMainFrameWorkflow::getWorkflowData(TWorkflowDataType dataType)
{
    TCtrlScreenBase::mainThreadCheck();
    // Null means either that nothing was stored for the type or that null was stored; callers
    // can't tell the two apart.
    if (!fWorkflowData)
        return nullptr;
    const auto it = fWorkflowData->find(dataType);
    return it == fWorkflowData->end() ? nullptr : it->second;
}

void TMainFrameWorkflow::workflowDataKeep(TWorkflowDataType type, std::function<void(IWorkflowData&)> resetInKiosk)
{
    // Types registered here survive workflowDataClear. The function may be empty, and the data is
    // then kept unchanged in the kiosk design too.
    fWorkflowDataKept.emplace_back(type, std::move(resetInKiosk));
}

void TMainFrameWorkflow::workflowDataClose()
{
    // The flag is set before the data is released, so that nothing run by the release can store
    // new data.
    fWorkflowDataClosed = true;
    try {
        fWorkflowData.reset();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.workflowDataClose"), e);
    }
}

void TMainFrameWorkflow::workflowDataClear()
{
    if (!fWorkflowData)
        return;
    std::vector<std::pair<std::type_index, IWorkflowDataRef>> kept;
    // The references in this list keep the chosen objects alive while the map is dropped. In the
    // kiosk design each is first reset by its function; if that throws, the object is left out and
    // goes with the rest, so half-reset data is not carried over. In the other designs it is kept
    // as it is.
    for (const auto& [type, reset] : fWorkflowDataKept) {
        if (IWorkflowDataRef data = getWorkflowData(type)) {
            if (reset && Zebdesign() == zebd_kiosk) {
                try {
                    reset(*data);
                } catch (const std::exception& e) {
                    LogFatal(QStringLiteral("TMainNavi.workflowDataClear / wkSrc clear"), e);
                    continue;
                }
            }
            kept.emplace_back(type, data);
        }
    }
    try {
        fWorkflowData.reset();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.workflowDataClear"), e);
    }
    // Put back through setWorkflowData, which makes the map anew. If nothing was kept, there is no
    // map until the next store.
    for (const auto& [type, data] : kept)
        setWorkflowData(type, data);
}
