// The breadcrumb bar: equal cells, the line, the four states, presses,
// rebuilding for another workflow, and a screenshot of the bar in the
// window.
#include "UAppStyle.h"
#include "ULangText.h"
#include "UZebguiBreadcrumb.h"
#include "WorkflowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// Tests the bar against a live window rather than a bar built alone. Before each test the fixture
// sets up the workflow, shows the window and takes the bar from it. The tests then choose a
// workflow or a step on the window, let its queue run, and read back the bar's buttons, states and
// geometry. BreadcrumbLayoutCalc, the arithmetic behind the cells, is tested apart without a
// window.
struct Breadcrumb : ::testing::Test {
    TestWorkflowWindow win;
    TZebguiBreadcrumb* bar = nullptr;
    void SetUp() override
    {
        win.workflowInit();
        win.show();
        bar = win.BreadCrumbBar();
        // A fatal failure here makes googletest skip the test body, so the tests use bar without
        // checking it again.
        ASSERT_NE(bar, nullptr);
    }
    // The queue runs before this returns, so a test can check the tab and the states straight
    // after it.
    void go(TWorkflowStep step)
    {
        win.goWorkflowStep(step, true, true);
        win.RunQueue();
    }
    // With the kiosk's style, the print workflow up to its size step: the
    // arrows both shown, steps in every state.
    void walkToThePrintSize()
    {
        TAppStyle::Apply(*qApp);
        win.setWorkflowType(TWorkflowPrint);
        // The first two steps have no entry in the bar. Source media and print size are entries 1
        // and 2, so the walk ends with entry 2 current.
        go(&S::TCtrlConnec);
        go(&S::TCtrlTileChoiceHomeProducts);
        go(&S::TCtrlTileChoiceSourceMedia);
        go(&S::TCtrlProductSizePrint);
    }
    // Gives number and caption joined by a space, such as "1 Find Photos", so that one comparison
    // covers the count, order, numbering and text of the entries.
    QStringList labels() const
    {
        QStringList out;
        for (auto* b : bar->Buttons())
            out << b->TextStepNo()->text() + QLatin1Char(' ') + b->TextPart()->text();
        return out;
    }
};

} // namespace

TEST(BreadcrumbLayout, CellsAreEqualAndTheLineJoinsTheStepCentres)
{
    struct Case {
        int n;
        qreal width;
    };
    // Each case comes to a cell of 200: 1400 / 7, 600 / 3 and 1000 / 5.
    for (const Case& c : { Case { 5, 1400 }, Case { 1, 600 }, Case { 3, 1000 } }) {
        SCOPED_TRACE(c.n);
        // The rectangle starts away from the origin, at 5,10, so a calculation that dropped the
        // offset would fail on left or top.
        const TBreadcrumbLayout l = BreadcrumbLayoutCalc(QRectF(5, 10, c.width, 110), c.n);
        const qreal cell = c.width / (c.n + 2);
        ASSERT_EQ(l.cells.size(), size_t(c.n + 2));
        for (size_t i = 0; i < l.cells.size(); ++i) {
            EXPECT_DOUBLE_EQ(l.cells[i].width(), cell);
            EXPECT_DOUBLE_EQ(l.cells[i].left(), 5 + i * cell);
            EXPECT_DOUBLE_EQ(l.cells[i].top(), 10);
        }
        // The line's left is counted from the content's edge, without the 5 of the rectangle. With
        // five steps it starts at 300, the middle of the first step's cell (200 to 400), and is 4
        // * 200 = 800 long, ending in the middle of the fifth. With one step its length is 0.
        EXPECT_DOUBLE_EQ(l.lineLeft, 1.5 * cell);
        EXPECT_DOUBLE_EQ(l.lineWidth, (c.n - 1) * cell);
    }
    // Without steps there are no cells at all, not even the two for the arrows.
    EXPECT_TRUE(BreadcrumbLayoutCalc(QRectF(0, 0, 100, 100), 0).cells.empty());
}

TEST_F(Breadcrumb, FiveEntriesLayOutSevenEqualCells)
{
    EXPECT_TRUE(bar->isHidden()) << "no workflow: no entries";
    EXPECT_EQ(bar->ButtonPrevious(), nullptr);
    // Asking for the bar while no workflow is set does not show it.
    win.setWorkflowBreadCrumbVisible(true);
    EXPECT_FALSE(win.getWorkflowBreadCrumbVisible());

    win.setWorkflowType(TWorkflowPrint);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    ASSERT_EQ(bar->Buttons().size(), 5u);
    ASSERT_NE(bar->ButtonPrevious(), nullptr);
    ASSERT_NE(bar->ButtonNext(), nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(labels(), (QStringList { "1 Find Photos", "2 Select Prints", "3 Choose Photos", "4 Crop Photos",
                                       "5 Complete Order" }));
    // In order from left to right, so that index i is also the cell's place in the row.
    std::vector<QWidget*> cells { bar->ButtonPrevious() };
    cells.insert(cells.end(), bar->Buttons().begin(), bar->Buttons().end());
    cells.push_back(bar->ButtonNext());
    const QRectF content = bar->ContentRect();
    const qreal cell = content.width() / 7;
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        // Widgets sit on whole pixels while a seventh of the width may be a fraction, hence the
        // tolerance of one pixel. The line's values further down are not rounded and are compared
        // as they are.
        EXPECT_NEAR(cells[i]->geometry().left(), content.left() + i * cell, 1.0);
        EXPECT_NEAR(cells[i]->geometry().width(), cell, 1.0);
        EXPECT_EQ(cells[i]->geometry().top(), cells[0]->geometry().top());
    }
    EXPECT_DOUBLE_EQ(bar->LineMarginLeft(), 1.5 * cell);
    EXPECT_DOUBLE_EQ(bar->LineWidth(), 4 * cell);
}

TEST_F(Breadcrumb, StatesFollowTheStepAndDrawDifferently)
{
    walkToThePrintSize();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    const auto& b = bar->Buttons();
    const TWorkflowStepState expected[] = { WorkflowStepDone, WorkflowStepCurrent, WorkflowStepJustNext,
                                            WorkflowStepFarNext, WorkflowStepFarNext };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(b[i]->State(), expected[i]) << i;
    EXPECT_EQ(b[0]->property("styleLookup").toString(), QStringLiteral("breadcrumbBtnStepDone"));
    EXPECT_EQ(b[1]->property("styleLookup").toString(), QStringLiteral("breadcrumbBtnStepToDo"));
    EXPECT_EQ(b[2]->property("styleLookup").toString(), QStringLiteral("breadcrumbBtnStepToDoOFF"));
    EXPECT_TRUE(bar->ButtonPrevious()->isVisible());
    EXPECT_TRUE(bar->ButtonNext()->isVisible());

    // Saving an image does not create its folder, and mkpath also succeeds when the folder is
    // already there.
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    EXPECT_TRUE(win.grab().save(QStringLiteral("/tmp/shots/breadcrumb_print.png")));

    // A far step does not react; a just-next step is reached by a press.
    QTest::mouseClick(b[3], Qt::LeftButton);
    // The queue runs even though no move is expected: a move wrongly queued by the press would
    // otherwise go unseen.
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    QTest::mouseClick(b[2], Qt::LeftButton);
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_4100selectImagePrint"));
    // A done step is reached directly, here from entry 3 back to entry 1.
    QTest::mouseClick(b[0], Qt::LeftButton);
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia"));
    // The arrows drive the window's actions.
    QTest::mouseClick(bar->ButtonNext(), Qt::LeftButton);
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_3105printSize"));
    QTest::mouseClick(bar->ButtonPrevious(), Qt::LeftButton);
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_2000sourceMedia"));
}

// The arrows' boxes keep a wider margin below than above: their captions
// sit in the middle of the box drawn, not of the whole button.
TEST_F(Breadcrumb, TheArrowsCaptionsSitInTheMiddleOfTheirBoxes)
{
    walkToThePrintSize();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    for (QPushButton* arrow : { static_cast<QPushButton*>(bar->ButtonPrevious()),
                                static_cast<QPushButton*>(bar->ButtonNext()) }) {
        SCOPED_TRACE(arrow->objectName().toStdString());
        ASSERT_TRUE(arrow->isVisible());
        QStyleOptionButton opt;
        opt.initFrom(arrow);
        const QRect box = arrow->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, arrow);
        ASSERT_TRUE(box.isValid());
        // If the box filled the button, both would share one centre and the check below would also
        // pass for a caption centred on the whole button.
        ASSERT_LT(box.height(), arrow->height()) << "the style draws a box with margins";
        // The cast down from QPushButton holds only because both arrows derive from this base.
        QLabel* caption = static_cast<TZebguiBreadcrumbButtonBase*>(arrow)->TextPart();
        // The layout may still be settling, so the position is polled. One pixel is allowed
        // because QRect::center() rounds to whole pixels.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(caption->geometry().center().y() - box.center().y()) <= 1; }))
            << "caption centre " << caption->geometry().center().y() << ", box centre " << box.center().y();
        EXPECT_TRUE(box.contains(caption->geometry()));
    }
}

TEST_F(Breadcrumb, AnotherWorkflowReusesTheFirstButtons)
{
    win.setWorkflowType(TWorkflowPrint);
    // A copy of the list, so that the old pointers remain to compare with after the bar is
    // rebuilt.
    const std::vector<TZebguiBreadcrumbButtonStep*> before = bar->Buttons();
    win.SetDesign(zebd_home);
    win.setWorkflowType(TWorkflowCard);
    // With this step hidden the card workflow has three entries, fewer than the five buttons of
    // the print workflow.
    win.setWorkflowStepVisible(&S::TCtrlDesignCard, false);
    win.workflowContentUpdate();
    ASSERT_EQ(bar->Buttons().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bar->Buttons()[i], before[i]);
    EXPECT_EQ(labels(), (QStringList { "1 Browse Designs", "2 Choose Photos", "3 Complete Order" }));
    win.setWorkflowType(TWorkflowNone);
    EXPECT_TRUE(bar->Buttons().empty());
    EXPECT_EQ(bar->ButtonPrevious(), nullptr);
    EXPECT_EQ(bar->ButtonNext(), nullptr);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(Breadcrumb, LanguageChangeRetranslatesLabelsAndArrows)
{
    win.setWorkflowType(TWorkflowPrint);
    // The brackets mark a text that went through translation: "Go Back" becomes "[Go Back]".
    TLangTextBase::SetTranslateHook([](const QString& t) { return QStringLiteral("[") + t + QStringLiteral("]"); });
    TLangTextBase::CollectConstTranslate();
    win.BreadCrumb()->OnLangChanged();
    // The hook is shared by the whole program, so the texts are copied first and the hook is taken
    // out before they are checked.
    const QString first = bar->Buttons()[0]->TextPart()->text();
    const QString back = bar->ButtonPrevious()->TextPart()->text();
    TLangTextBase::SetTranslateHook(nullptr);
    TLangTextBase::CollectConstTranslate();
    EXPECT_EQ(first, QStringLiteral("[Find Photos]"));
    EXPECT_EQ(back, QStringLiteral("[Go Back]"));
}

TEST_F(Breadcrumb, ScaleFollowsTheContentSize)
{
    win.setWorkflowType(TWorkflowPrint);
    win.resize(700, 600);
    QApplication::processEvents();
    // The tighter direction decides the scale. For a content of 700 by 600, w / 800 is 695 / 800,
    // about 0.87, and h / 120 is 60 / 120 = 0.5, so the scale is 0.5 and the bar 60 pixels high.
    const float w = float(win.LayoutAppTabContent()->width() - 5);
    const float h = float(win.LayoutAppTabContent()->height()) / 10;
    EXPECT_FLOAT_EQ(bar->GetGuiScale(), std::min(w / 800, h / 120));
    EXPECT_EQ(bar->height(), int(std::lround(120 * bar->GetGuiScale())));
}

TEST_F(Breadcrumb, WalkingThePrintWorkflowWithNextStepMovesTheCurrentEntry)
{
    go(&S::TCtrlConnec);
    go(&S::TCtrlTileChoiceHomeProducts);
    // No workflow has been set so far in this test; pressing this button is what chooses the print
    // workflow.
    auto* prints = win.findChild<QPushButton*>(QStringLiteral("ButtonPlaceholderWorkflow1"));
    ASSERT_NE(prints, nullptr);
    QTest::mouseClick(prints, Qt::LeftButton);
    win.RunQueue();
    ASSERT_EQ(win.getWorkflowType(), TWorkflowPrint);
    // One tab for each entry of the bar, in order, so that i below names both the tab and the
    // current entry.
    const char* tabs[] = { "TabItem_2000sourceMedia", "TabItem_3105printSize", "TabItem_4100selectImagePrint",
                           "TabItem_6100printCropCheck", "TabItem_8000shoppingCart" };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(tabs[i]);
        ASSERT_EQ(win.ActiveTabName(), QLatin1String(tabs[i]));
        // For i = 1 this expects done, current, just next, far, far; for i = 4, four done and the
        // last current.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(bar->Buttons()[size_t(j)]->State(),
                      j < i ? WorkflowStepDone : j == i ? WorkflowStepCurrent : j == i + 1 ? WorkflowStepJustNext : WorkflowStepFarNext)
                << j;
        // The press at i = 4 leaves the last of the listed tabs; where it leads is checked after
        // the loop.
        QTest::mouseClick(bar->ButtonNext(), Qt::LeftButton);
        win.RunQueue();
    }
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_8200customerDetails")) << "the hidden delivery step is skipped";
    // Back through the history to the cart.
    QTest::mouseClick(bar->ButtonPrevious(), Qt::LeftButton);
    win.RunQueue();
    EXPECT_EQ(win.ActiveTabName(), QStringLiteral("TabItem_8000shoppingCart"));
}
