// Navigation: queued moves, the step history, the change of the active tab
// with its failure paths, the actions and the workflow-data registry.
#include "LogCapture.h"
#include "UCtrlPopupBase.h"
#include "UPopupPanel.h"
#include "UWorkflowData.h"
#include "WorkflowTestSupport.h"

#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// The go, next and previous helpers ask for a move and then run the queue, so the move is over
// when they return. A test that calls a goWorkflow method of win directly does so to look at the
// window, or to add another request, before the queue runs.
struct Navigation : ::testing::Test {
    QStringList log; // outlives the window, whose controllers log their close
    TestWorkflowWindow win;

    void SetUp() override
    {
        // Live is a static count shared by the tests, so it starts again from zero here; later
        // checks expect exact values such as 0 and 1.
        RecStep::Live = 0;
        win.workflowInit();
    }
    void go(TWorkflowStep step, bool registered = true)
    {
        win.goWorkflowStep(step, true, registered);
        win.RunQueue();
    }
    void next()
    {
        win.goWorkflowNext(true);
        win.RunQueue();
    }
    void previous()
    {
        win.goWorkflowPrevious(true);
        win.RunQueue();
    }
    // The print workflow from the home step, with an empty history.
    void printFromHome()
    {
        go(&S::TCtrlConnec);
        go(&S::TCtrlTileChoiceHomeProducts);
        win.setWorkflowType(TWorkflowPrint);
        // The two moves above are registered, so the list is emptied last. Otherwise the histories
        // compared in the tests would begin with the steps taken here.
        win.deleteUserStepsList();
    }
    // Null when there is no active controller or when it is not a RecStep, so check the result
    // before use. The raw pointer does not keep the controller alive across a move.
    RecStep* active() const { return dynamic_cast<RecStep*>(win.ActiveStep().get()); }
};

} // namespace

TEST_F(Navigation, StartsOnTheStartTabWithoutController)
{
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_0000appStart"));
    EXPECT_EQ(win.WorkflowStep(), nullptr);
    go(&S::TCtrlConnec);
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_0100connec"));
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlConnec);
    // The window and its workflow controller are asked separately and must name the same step.
    EXPECT_EQ(win.CtrlWorkflow()->StepCurrent()->StepClass(), &S::TCtrlConnec);
}

TEST_F(Navigation, MovesRunFromTheQueueAndTwoRequestsMakeOneMove)
{
    printFromHome();
    // Both requests are made before the queue runs. As two moves they would lead past the source
    // media step; the check after RunQueue finds the window on it, one step after home.
    win.goWorkflowNext(true);
    win.goWorkflowNext(true);
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_1000homeProducts")) << "nothing moves inside the request";
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia"));
    // The home design has no photo-finding step: Next goes to the size step.
    TestWorkflowWindow home(zebd_home);
    // This window is built beside the fixture's, so it needs its own workflowInit before its first
    // move.
    home.workflowInit();
    home.goWorkflowStep(&S::TCtrlTileChoiceHomeProducts, true, true);
    home.RunQueue();
    home.setWorkflowType(TWorkflowPrint);
    home.goWorkflowNext(true);
    home.RunQueue();
    EXPECT_EQ(home.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
}

TEST_F(Navigation, HistoryLeadsNextAndPrevious)
{
    printFromHome();
    go(&S::TCtrlTileChoiceSourceMedia); // A to B, registered
    next();                             // B to C
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    // A registered move records the step it goes to and not the one it leaves: the home step,
    // where the list was empty, is missing here.
    EXPECT_EQ(win.History(), (QStringList { "2000sourceMedia", "3105printSize" }));
    EXPECT_TRUE(win.hasActionPreviousClick());
    previous();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia"));
    // Previous only moves the position within the list. The entry for the size step stays, and
    // that is what the following Next goes back to.
    EXPECT_EQ(win.History(), (QStringList { "2000sourceMedia", "3105printSize" }));
    EXPECT_TRUE(win.hasActionNextClick()) << "the history has a step after this one";
    next();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    EXPECT_EQ(win.History(), (QStringList { "2000sourceMedia", "3105printSize" }));
    previous();
    // The position is on the source media step with the size step still ahead of it. A registered
    // move from here drops what lay ahead and appends its target, so 2000, 3105 becomes 2000,
    // 4100.
    go(&S::TCtrlSelectImagePrint); // B to D, registered
    EXPECT_EQ(win.History(), (QStringList { "2000sourceMedia", "4100selectImagePrint" }));
    // Without history Previous takes the previous visible tab.
    win.deleteUserStepsList();
    // The two ways back differ here: the history would have led from 4100 to 2000, while the tab
    // order leads to 3105.
    previous();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    EXPECT_TRUE(win.History().isEmpty()) << "a plain Previous records nothing";
}

TEST_F(Navigation, HidingTheCurrentStepAppliesToTheMoveAskedBefore)
{
    printFromHome();
    go(&S::TCtrlProductSizePrint);
    win.deleteUserStepsList();
    win.goWorkflowNext(true);
    // The hide request comes after the move request and before the queue runs. The move still
    // starts from the size step, and that step is hidden as part of it.
    win.workflowStepCurrentHide();
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_4100selectImagePrint"));
    EXPECT_FALSE(win.getWorkflowStepVisible(&S::TCtrlProductSizePrint));
    // With the list emptied, Previous has to search the tabs: from 4100 it passes the hidden 3105
    // and stops at 2000.
    win.deleteUserStepsList();
    previous();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia")) << "Previous skips the hidden step";
    // Asked before the request: dropped by it.
    win.workflowStepCurrentHide();
    next();
    EXPECT_TRUE(win.getWorkflowStepVisible(&S::TCtrlTileChoiceSourceMedia));
}

TEST_F(Navigation, AStepThatSkipsItselfIsSkippedBackwardsThroughTheHistoryToo)
{
    printFromHome();
    go(&S::TCtrlTileChoiceSourceMedia);
    go(&S::TCtrlProductSizePrint);
    go(&S::TCtrlProductChoicePrintBorder);
    // The border step has one choice: it makes it and hides itself.
    win.goWorkflowStep(&S::TCtrlSelectImagePrint, true, true);
    win.workflowStepCurrentHide();
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_4100selectImagePrint"));
    // The border step was registered by its own move above, yet hiding it took it out of the list.
    // Back and Next can therefore pass it without a special case.
    EXPECT_EQ(win.History(), (QStringList { "2000sourceMedia", "3105printSize", "4100selectImagePrint" }));
    previous();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize")) << "Back passes the border step";
    next();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_4100selectImagePrint")) << "and so does Next";
    previous();
    previous();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia"));
}

TEST_F(Navigation, LeaveHandlerThatThrowsKeepsTheOldStep)
{
    // In the braces the first flag makes the step throw when it is left and the second when it
    // opens. Registrations are made before the moves, so that the controllers built by the moves
    // use them.
    RecStepRegistration size(S::TCtrlProductSizePrint, { &log, true, false });
    RecStepRegistration select(S::TCtrlSelectImagePrint, { &log });
    printFromHome();
    go(&S::TCtrlProductSizePrint);
    RecStep* before = active();
    ASSERT_NE(before, nullptr);
    // A mark on this very controller. Together with the pointer comparison it shows that the old
    // step was kept with its state, not built anew.
    before->State = 7;
    next();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    ASSERT_EQ(active(), before);
    EXPECT_EQ(active()->State, 7);
    EXPECT_EQ(win.Errors, QStringList { "leave failed" });
    EXPECT_EQ(RecStep::Live, 1) << "no controller of the new tab survives";
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlProductSizePrint);
}

TEST_F(Navigation, OpenHandlerThatThrowsReturnsToARebuiltOldStep)
{
    RecStepRegistration size(S::TCtrlProductSizePrint, { &log });
    RecStepRegistration select(S::TCtrlSelectImagePrint, { &log, false, true });
    printFromHome();
    go(&S::TCtrlProductSizePrint);
    // The number of the first controller is kept because the object itself will be gone after the
    // failed move.
    const int first = active()->No();
    log.clear();
    next();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    ASSERT_NE(active(), nullptr);
    EXPECT_NE(active()->No(), first);
    EXPECT_EQ(win.Errors, QStringList { "open failed" });
    // Controllers are numbered as they are built. If the first size step is 5, the select step
    // that fails is 6 and the size step built again is 7.
    const QString a = QString::number(first), b = QString::number(first + 1), c = QString::number(first + 2);
    // The old step is closed before the new one opens, so a failure in open cannot simply keep it:
    // the failed controller is closed and the old step is built and opened once more.
    EXPECT_EQ(log, (QStringList { "3105printSize#" + a + ".leaveNext", "3105printSize#" + a + ".close",
                                  "4100selectImagePrint#" + b + ".open", "4100selectImagePrint#" + b + ".close",
                                  "3105printSize#" + c + ".open" }));
    EXPECT_EQ(RecStep::Live, 1);
}

TEST_F(Navigation, OpenFailureWithoutOldStepLeavesNoHalfOpenController)
{
    {
        // This registration lives only in the inner block, so the failing behaviour is gone before
        // the same step is registered again below.
        RecStepRegistration connec(S::TCtrlConnec, { &log, false, true });
        go(&S::TCtrlConnec);
        EXPECT_EQ(win.Errors, QStringList { "open failed" });
        EXPECT_EQ(win.ActiveStep(), nullptr);
        EXPECT_EQ(RecStep::Live, 0);
        // The window came from the start tab, which has no controller to return to, so the result
        // is no step at all, as at the start.
        EXPECT_EQ(win.WorkflowStep(), nullptr);
    }
    // The same move again builds the step.
    RecStepRegistration connec(S::TCtrlConnec, { &log });
    go(&S::TCtrlConnec);
    ASSERT_NE(active(), nullptr);
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlConnec);
}

// A step that refuses the move for the customer's reason (a refusal he
// reads, a quiet stop) is the customer's road and is logged as information,
// whether it refuses to be left or to open; any other failure is a fault.
TEST_F(Navigation, ARefusedMoveIsLoggedAsInformationAndAFaultAsFatal)
{
    using F = RecStep::Fault;
    struct Case {
        const char* name;
        // Chooses which side of the move fails: the size step when it is left, or the select step
        // when it opens.
        bool inOpen;
        F fault;
        const char* level;
    };
    const Case cases[] = {
        { "refused to be left (EUser)", false, F::User, "INFO" },
        { "left quietly stopped (ECancel)", false, F::Cancel, "INFO" },
        { "fault while left", false, F::Program, "FATAL" },
        { "refused to open (EUser)", true, F::User, "INFO" },
        { "open quietly stopped (ECancel)", true, F::Cancel, "INFO" },
        { "fault while opening", true, F::Program, "FATAL" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the count of lines and the search for FATAL see only
        // what this case logged.
        LogCapture logs;
        RecStepRegistration size(S::TCtrlProductSizePrint, { &log, !c.inOpen, false, c.fault });
        RecStepRegistration select(S::TCtrlSelectImagePrint, { &log, false, c.inOpen, c.fault });
        printFromHome();
        go(&S::TCtrlProductSizePrint);
        next();
        EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
        // The number in the logged name tells the stage of the tab change that failed: 2 for
        // leaving the old step, 3 for opening the new one.
        const QString where = c.inOpen ? QStringLiteral("_tabControlMainChange(3)") : QStringLiteral("_tabControlMainChange(2)");
        QStringList lines;
        for (const QString& line : logs.Text().split(QLatin1Char('\n')))
            if (line.contains(where))
                lines << line;
        ASSERT_EQ(lines.size(), 1) << logs.Text().toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.level))) << lines[0].toStdString();
        EXPECT_EQ(logs.Text().contains(QStringLiteral("FATAL")), std::string(c.level) == "FATAL")
            << logs.Text().toStdString();
        go(&S::TCtrlConnec);
        // The window serves all the cases, so the errors one case collected are dropped before the
        // next.
        win.Errors.clear();
    }
}

TEST_F(Navigation, UnknownStepFailsInsideTheQueuedMove)
{
    go(&S::TCtrlConnec);
    // The request accepts the null step; the failure comes when the queue runs, and it must end
    // there and leave the current tab as it was.
    win.goWorkflowStep(nullptr, true, true);
    EXPECT_NO_THROW(win.RunQueue());
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_0100connec"));
}

TEST_F(Navigation, ActionsFollowTheStepMax)
{
    RecStepRegistration size(S::TCtrlProductSizePrint, { &log });
    printFromHome();
    go(&S::TCtrlProductSizePrint);
    // Without a history, whether Next is offered depends on the step max alone, which the next
    // lines change.
    win.deleteUserStepsList();
    EXPECT_TRUE(win.hasActionNextClick()) << "the step made the next one reachable";
    win.setWorkflowStepMax(&S::TCtrlProductSizePrint);
    EXPECT_FALSE(win.hasActionNextClick());
    EXPECT_TRUE(win.hasActionPreviousClick());
    // The click is handled although hasActionNextClick is false at this point: the flag tells what
    // to offer, and the click goes to the step and then to the window.
    win.ActionNextClick();
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_4100selectImagePrint"))
        << "the action itself moves when the step does not take the click";
}

namespace {
struct DataA : TWorkflowData {
    using TWorkflowData::TWorkflowData;
    int resets = 0;
};
// Has no keep handler in the test below, so it stands for data that workflowDataClear drops, in
// contrast to DataA.
struct DataB : TWorkflowData {
    using TWorkflowData::TWorkflowData;
};
} // namespace

TEST_F(Navigation, WorkflowDataRegistry)
{
    auto b = TCtrlScreenBase::WorkflowData<DataB>(&win);
    EXPECT_EQ(TCtrlScreenBase::WorkflowData<DataB>(&win), b);
    // The weak pointer shows who owns the data. After b.reset the registry holds the last
    // reference, so storing null there must destroy the object.
    std::weak_ptr<DataB> weakB = b;
    b.reset();
    win.setWorkflowData(typeid(DataB), nullptr);
    EXPECT_TRUE(weakB.expired());
    // A plain lookup creates nothing, unlike WorkflowData, which makes the object on first use.
    EXPECT_EQ(win.getWorkflowData(typeid(DataB)), nullptr);

    // The keep handler is set for the type before an object of it exists, and it still applies to
    // the one made on the next line.
    win.workflowDataKeep(typeid(DataA), [](IWorkflowData& d) { ++static_cast<DataA&>(d).resets; });
    auto a = TCtrlScreenBase::WorkflowData<DataA>(&win);
    b = TCtrlScreenBase::WorkflowData<DataB>(&win);
    win.workflowDataClear();
    EXPECT_EQ(TCtrlScreenBase::WorkflowData<DataA>(&win), a);
    EXPECT_EQ(a->resets, 1) << "the kiosk design resets what it keeps";
    // The old object is still held by b, so a new one cannot have the same address and the
    // comparison is reliable.
    EXPECT_NE(TCtrlScreenBase::WorkflowData<DataB>(&win), b);
}

namespace {
// A popup that offers Next only and counts the clicks it gets.
class NextPopup : public TCtrlPopupHard {
public:
    NextPopup(IMainFrame* main, TPopupPanel* bg)
        : TCtrlPopupHard(main, bg)
    {
    }
    bool hasActionNext() override { return true; }
    bool hasActionPrevious() override { return false; }
    bool onActionNextClick(QObject*) override
    {
        ++NextClicks;
        return true;
    }
    bool onActionPreviousClick(QObject*) override
    {
        ++PreviousClicks;
        // Says that the click was not taken, the answer after which a step's click would go on to
        // the window. The test expects no move all the same.
        return false;
    }
    int NextClicks = 0;
    int PreviousClicks = 0;
};
} // namespace

TEST_F(Navigation, APopupOnTopAloneDecidesTheActions)
{
    printFromHome();
    go(&S::TCtrlProductSizePrint);
    // Sets the step's own answers to the opposite of the popup's, no Next but Previous, so that
    // both must change once the popup is on top.
    win.setWorkflowStepMax(&S::TCtrlProductSizePrint);
    ASSERT_FALSE(win.hasActionNextClick());
    ASSERT_TRUE(win.hasActionPreviousClick());
    auto popup = TCtrlCommonBase::Create<NextPopup>(&win, win.PopupPanel(QStringLiteral("PanelPopUpHelp")));
    win.popupAdd(popup);
    win.workflowActionsUpdate();
    EXPECT_TRUE(win.hasActionNextClick());
    EXPECT_FALSE(win.hasActionPreviousClick());
    win.ActionNextClick();
    // Sent although Previous is not offered: the click still reaches the popup and is counted
    // there.
    win.ActionPreviousClick();
    win.RunQueue();
    EXPECT_EQ(popup->NextClicks, 1);
    EXPECT_EQ(popup->PreviousClicks, 1) << "the popup's answer is not used: no move";
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    popup->Close();
}
