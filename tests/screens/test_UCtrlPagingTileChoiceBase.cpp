// The paged tile choice: its arithmetic (pages, current page, page seek,
// paging bar) in tables, and the step on a window: pages, arrows, the glide
// after a drag, the mobile design, an empty choice and the deferred
// relayout after the tiles' style is applied.
#include "UCtrlPagingTileChoiceBase.h"
#include "WorkflowTestSupport.h"
#include "TestSupport.h"

#include "UAppExceptions.h"
#include "UMainFrameTypes.h"
#include "UQzguiVarSizeListViewExt.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

namespace C = TPagingTileCalc;

namespace {

// A started page counts as a whole one: 7 tiles on 2 per page give 4. With 0 tiles per page the
// answer is 0 instead of a division by zero.
TEST(PagingTileCalc, PageCountRoundsUp)
{
    struct Case {
        int count, perPage, pages;
    } cases[] = { { 0, 3, 0 }, { 1, 3, 1 }, { 3, 3, 1 }, { 4, 3, 2 }, { 7, 2, 4 }, { 5, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " on " << c.perPage);
        EXPECT_EQ(C::PageCount(c.count, c.perPage), c.pages);
    }
}

// The page number is 1-based and changes once the position is more than four fifths of a page
// beyond the current start: with pages of 1000, 800 is still page 1 and 801 is page 2. The result
// is held at the page count, so 5000 gives 3.
TEST(PagingTileCalc, CurrentPageFollowsFourFifthsOfAPage)
{
    struct Case {
        const char* name;
        double pos;
        int page;
    } cases[] = {
        { "start", 0, 1 },
        { "just before four fifths", 800, 1 },
        { "past four fifths", 801, 2 },
        { "on page 2", 1000, 2 },
        { "on the last page", 2000, 3 },
        { "beyond the end", 5000, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::CurrentPageAt(c.pos, 3, 1000), c.page);
    }
}

// Pages of 1000 along the axis; the drag started at lastPos and the view is
// at pos when the finger lets go.
TEST(PagingTileCalc, SeekSettlesOnTheRightPage)
{
    // Direction comes from comparing pos with lastPos, and the rows show that 5 % of a page snaps
    // back while 15 % moves on. The distance is the start of the target page minus pos: from 150
    // to page 2 it is 1000 - 150 = 850, and from 2150 back to page 3 it is 2000 - 2150 = -150.
    struct Case {
        const char* name;
        double lastPos, pos;
        int target;
        double distance; // to the target page, measured with step -1
    } cases[] = {
        { "5 % forward snaps back", 0, 50, 1, -50 },
        { "15 % forward moves on", 0, 150, 2, 850 },
        { "5 % backward snaps back", 1000, 950, 2, 50 },
        { "15 % backward moves back", 1000, 850, 1, -850 },
        { "in place", 1000, 1000, 2, 0 },
        { "beyond the last page", 1000, 2400, 3, -400 },
        { "forward past the last start", 2000, 2150, 3, -150 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::SeekTargetPage(c.pos, c.lastPos, 3, 1000), c.target);
        // The third argument is the tick number. With -1 the call reports the remaining distance
        // in result and leaves move at 0.
        const C::TSeekStep m = C::SeekStep(c.pos, c.lastPos, -1, 3, 1000);
        EXPECT_DOUBLE_EQ(m.result, c.distance);
        EXPECT_EQ(m.move, 0) << "a measurement moves nothing";
    }
    // Real pages count from 1, so 0 can stand for the lack of a target.
    EXPECT_EQ(C::SeekTargetPage(10, 0, 0, 1000), 0) << "no pages, no target";
}

TEST(PagingTileCalc, SeekMovesAFifthOfAPageAtMostAndStopsNearTheEdge)
{
    // From 150 the target is page 2 and 850 remain, so the tick is cut to 200. From 950 the
    // remaining 50 is below that limit and is taken whole. At 999.95 the rest is 0.05, under the
    // tolerance of 0.1, so the glide counts as finished. From 40 it runs backwards to page 1,
    // which makes the move negative.
    C::TSeekStep s = C::SeekStep(150, 0, 0, 3, 1000);
    EXPECT_DOUBLE_EQ(s.move, 200);
    s = C::SeekStep(950, 0, 3, 3, 1000);
    EXPECT_DOUBLE_EQ(s.move, 50);
    s = C::SeekStep(999.95, 0, 4, 3, 1000);
    EXPECT_EQ(s.result, 0) << "within 0.1 of the page";
    EXPECT_EQ(s.move, 0);
    s = C::SeekStep(40, 0, 0, 3, 1000);
    EXPECT_DOUBLE_EQ(s.move, -40);
}

TEST(PagingTileCalc, PagingBarScalesDownBelow370)
{
    // The bar needs 350 plus a margin of at least 10 on both sides, hence the limit of 370. At
    // 1000 the margin is (1000 - 350) / 2 = 325. Below 370 the margin stays at 10 and the scale
    // becomes w / 370, so 185 gives 0.5. The margin is given before scaling.
    struct Case {
        double w, margin, scale;
    } cases[] = {
        { 1000, 325, 1 },
        { 370, 10, 1 },
        { 369, 10, 369.0 / 370 },
        { 185, 10, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const C::TPagingBar b = C::PagingBarLayout(c.w);
        EXPECT_DOUBLE_EQ(b.arrowMargin, c.margin);
        EXPECT_DOUBLE_EQ(b.scale, c.scale);
    }
}

TEST(PagingTileChoiceButton, CompareOrdersByDisplayThenSizeThenId)
{
    // The buttons get no parent, so no widget deletes them and the test has to do so at its end.
    auto make = [](int order, int x, int y, qint64 id) {
        auto* b = new TCtrlPagingTileChoiceButton(nullptr);
        b->setDisplayOrder(order);
        b->setTileX(x);
        b->setTileY(y);
        b->setId(id);
        return b;
    };
    // Size means height first, then width, not area: id 8 is 40 x 10 and precedes the 10 x 30
    // tiles although its area is larger. Ids 3 and 4 have equal sizes and fall back to the id, 9
    // follows because it is wider, and 1 comes last through its display order of 2.
    TPagingButtonList list { make(2, 10, 15, 1), make(1, 20, 30, 9), make(1, 10, 30, 4), make(1, 10, 30, 3),
                             make(1, 40, 10, 8) };
    TCtrlPagingTileChoiceBase::Sort(list);
    std::vector<qint64> ids;
    for (auto* b : list)
        ids.push_back(b->id());
    EXPECT_EQ(ids, (std::vector<qint64> { 8, 3, 4, 9, 1 }));
    qDeleteAll(list);
}

// A page that puts its tiles side by side, each a third of the page.
class RowPage : public TCtrlPagingTileChoicePage {
public:
    using TCtrlPagingTileChoicePage::TCtrlPagingTileChoicePage;
    // Counts the layout passes, which lets the style test see that a page was laid out again.
    int layouts = 0;
    // The slot width follows the box's tiles per page, which must not be 0. On a page 900 wide
    // with 3 tiles a slot is 300, so the tiles start at 10, 310 and 610 and are 280 wide.
    void layoutButtons() override
    {
        ++layouts;
        const TPagingButtonList mine = pageButtons();
        const int per = ScrollBox()->ItemPerPage();
        const int w = width() / per;
        for (size_t i = 0; i < mine.size(); ++i)
            mine[i]->setGeometry(int(i) * w + 10, 10, w - 20, height() - 20);
    }
};

// Smallest concrete step for the abstract base: it supplies n made-up tiles, records the ids
// clicked and builds RowPage pages. With n = 0 it stands for an empty choice.
class SizesStep : public TCtrlPagingTileChoiceBase {
public:
    SizesStep(IMainFrame* main, QWidget* tab, int n)
        : TCtrlPagingTileChoiceBase(main, tab)
        , fCount(n)
    {
    }
    QString topBarTitle() override { return QStringLiteral("Choose a size"); }
    std::vector<int> clicked;

protected:
    void choiceButtonsFill(TPagingButtonList& list) override
    {
        // The id equals the index in the list, so a test can click a tile by position and expect
        // that same number in clicked.
        for (int i = 0; i < fCount; ++i) {
            auto* b = new TCtrlPagingTileChoiceButton(nullptr);
            b->setCaption(QStringLiteral("%1 x %2").arg(10 + i).arg(15 + i));
            b->setId(i);
            list.push_back(b);
        }
    }
    void choiceButtonClick(TCtrlPagingTileChoiceButton* sender) override { clicked.push_back(int(sender->id())); }
    // Pages have to be RowPage objects, because the style test casts the first page back to read
    // its layout counter.
    TCtrlPagingTileChoicePage* createPage(TCtrlPagingTileChoiceScrollBox* box, int pageNo) override
    {
        return new RowPage(box, pageNo);
    }

private:
    int fCount;
};

// Members are destroyed in reverse order, so step goes before win, and tab is deleted by win as
// its Qt child. The step stays empty until a test opens one.
struct PagingStep : ::testing::Test {
    TestWorkflowWindow win { zebd_kiosk };
    QWidget* tab = nullptr;
    std::shared_ptr<SizesStep> step;

    void SetUp() override
    {
        win.workflowInit();
        win.show();
        tab = new QWidget(&win);
        tab->setGeometry(0, 0, 1200, 700);
        // The window is already shown, and Qt keeps a child added afterwards hidden until it is
        // shown itself. With a hidden tab the isVisible checks on its contents would fail.
        tab->show();
    }
    // Closes the step while window and tab still exist. The check covers a test that ended before
    // it created a step.
    void TearDown() override
    {
        if (step)
            step->OnClose();
    }
    // Opening comes before the first resize, and then the queued GUI tasks and pending events run,
    // so a test starts with the layout done. Tests that look at the states in between make these
    // calls themselves.
    void open(int n)
    {
        step = TCtrlCommonBase::Create<SizesStep>(&win, tab, n);
        step->OnOpen(&win);
        step->OnResize(tab);
        win.RunQueue();
        QCoreApplication::processEvents();
    }
    TCtrlPagingTileChoiceScrollBox* box() const { return step->scrollBox(); }
    // Holds for the horizontal design, where page p starts at (p - 1) * extent(). The mobile test
    // reads the vertical bar instead.
    int pos() const { return box()->horizontalScrollBar()->value(); }
    int extent() const { return box()->viewport()->width(); }
};

TEST_F(PagingStep, ThreeTilesMakeOnePageWithoutPagingBar)
{
    open(3);
    ASSERT_EQ(box()->PageCount(), 1);
    EXPECT_FALSE(step->layoutPagingTop()->isVisible());
    EXPECT_FALSE(step->layoutPagingBottom()->isVisible());
    EXPECT_EQ(step->textTitle()->text(), QStringLiteral("Choose a size"));
    for (auto* b : step->buttonList())
        EXPECT_TRUE(b->isVisible());
    QTest::mouseClick(step->buttonList()[1], Qt::LeftButton);
    EXPECT_EQ(step->clicked, std::vector<int> { 1 });
}

TEST_F(PagingStep, ArrowsAndMoreSizesWrapAroundTheTwoPages)
{
    open(4);
    ASSERT_EQ(box()->PageCount(), 2);
    EXPECT_TRUE(step->layoutPagingTop()->isVisible());
    EXPECT_EQ(step->textPaging()->text(), QStringLiteral("Page 1 / 2"));
    EXPECT_EQ(step->buttonPagingMore()->text(), QStringLiteral("More Sizes"));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win.grab().save(QStringLiteral("/tmp/shots/paging_page1.png"));

    // The rows build on each other: each click starts from the page the row before it reached, so
    // their order matters.
    struct Move {
        const char* name;
        QPushButton* button;
        int page;
    } moves[] = {
        { "More Sizes to page 2", step->buttonPagingMore(), 2 },
        { "next from the last page to page 1", step->buttonPagingNext(), 1 },
        { "next to page 2", step->buttonPagingNext(), 2 },
        { "previous to page 1", step->buttonPagingPrevious(), 1 },
        { "previous from page 1 to the last page", step->buttonPagingPrevious(), 2 },
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        QTest::mouseClick(m.button, Qt::LeftButton);
        // The current page changes with the click itself, while the view is still gliding. That is
        // why the position is waited for and the page number is not.
        EXPECT_EQ(box()->CurrentPage(), m.page);
        ASSERT_TRUE(testsupport::waitFor([&] { return pos() == (m.page - 1) * extent(); })) << "last: " << pos();
        EXPECT_EQ(step->textPaging()->text(), QStringLiteral("Page %1 / 2").arg(m.page));
    }
    win.grab().save(QStringLiteral("/tmp/shots/paging_page2.png"));
    // With 3 tiles a page the fourth tile, index 3, is the first on page 2, which is index 1 in
    // the zero-based Pages().
    EXPECT_TRUE(step->buttonList()[3]->isVisible());
    EXPECT_EQ(step->buttonList()[3]->parentWidget(), box()->Pages()[1]);
}

// A drag: the finger takes the view at the start position, moves it by a
// part of a page and lets go.
TEST_F(PagingStep, AGlideSettlesOnAPageAfterADrag)
{
    open(7);
    ASSERT_EQ(box()->PageCount(), 3);
    const int w = extent();
    struct Case {
        const char* name;
        int startPage;
        double fraction;
        int endPage;
    } cases[] = {
        { "5 % forward snaps back", 1, 0.05, 1 },
        { "15 % forward moves on", 1, 0.15, 2 },
        { "5 % backward snaps back", 2, -0.05, 2 },
        { "15 % backward moves back", 2, -0.15, 1 },
        { "15 % forward on the last page stays", 3, 0.15, 3 },
    };
    TCtrlPagingTileChoiceScrollCalc* calc = box()->ScrollCalc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box()->horizontalScrollBar()->setValue((c.startPage - 1) * w);
        // The start has to be signalled while the view is still at the page start, since the glide
        // judges the drag by its distance from there. DoStop then sets the glide going.
        calc->DoStart();
        // A scroll bar clamps values to its range, so the row that drags on from the last page
        // cannot get past the bar's maximum.
        box()->horizontalScrollBar()->setValue(int((c.startPage - 1 + c.fraction) * w));
        calc->DoStop();
        ASSERT_TRUE(testsupport::waitFor([&] { return !calc->PageSeekRunning(); }));
        EXPECT_EQ(pos(), (c.endPage - 1) * w);
        EXPECT_EQ(box()->CurrentPage(), c.endPage);
    }
}

TEST_F(PagingStep, EachGlideTickMovesAFifthOfAPageAtMost)
{
    open(6);
    const int w = extent();
    box()->horizontalScrollBar()->setValue(0);
    TCtrlPagingTileChoiceScrollCalc* calc = box()->ScrollCalc();
    calc->DoStart();
    box()->horizontalScrollBar()->setValue(w * 15 / 100);
    int last = pos();
    int ticks = 0;
    // DoStop is not called, so the loop drives the glide tick by tick. From 15 % the view goes to
    // 35, 55, 75, 95 and 100 %, five moves, and the sixth call returns 0. The limit of 100 ticks
    // keeps a glide that never settles from hanging the test.
    while (box()->ScrollPageSeek(0, ticks) != 0 && ticks < 100) {
        // One extra pixel is allowed because the bar holds whole numbers.
        EXPECT_LE(std::abs(pos() - last), w / 5 + 1);
        last = pos();
        ++ticks;
    }
    EXPECT_EQ(pos(), w);
    EXPECT_EQ(ticks, 5) << "85 % of a page in fifths";
}

TEST_F(PagingStep, MobileDesignStacksTwoTilesAPageAndNeverSeeks)
{
    // The design is set before opening, so that the step is built for it.
    win.SetDesign(zebd_mobile);
    open(5);
    EXPECT_TRUE(box()->VertScroll());
    EXPECT_FALSE(box()->ScaledProducts());
    EXPECT_EQ(box()->ItemPerPage(), 2);
    EXPECT_EQ(box()->PageCount(), 3);
    EXPECT_FALSE(step->textTitle()->isVisible());
    // 37 is not the start of a page, so a seek would have something to correct. The result 0 and
    // the unchanged value show that none takes place.
    box()->verticalScrollBar()->setValue(37);
    EXPECT_EQ(box()->ScrollPageSeek(0, 0), 0);
    EXPECT_EQ(box()->verticalScrollBar()->value(), 37) << "the view scrolls freely";
}

TEST_F(PagingStep, NarrowTabScalesThePagingBar)
{
    // 300 / 370 is about 0.81, so the margin of 10 becomes 8.1 and lands on pixel 8.
    tab->resize(300, 600);
    open(4);
    EXPECT_NEAR(step->pagingScale(), 300.0 / 370, 1e-9);
    EXPECT_EQ(step->buttonPagingPrevious()->x(), 8) << "margin 10, scaled";
    EXPECT_LT(step->layoutPaging()->height(), 105);
}

TEST_F(PagingStep, NoChoiceSendsTheCustomerHome)
{
    // The helper open() is not used here, because the error leaves OnResize and has to be caught
    // around that call alone.
    step = TCtrlCommonBase::Create<SizesStep>(&win, tab, 0);
    step->OnOpen(&win);
    try {
        step->OnResize(tab);
        FAIL() << "no error";
    } catch (const EUser& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No product available for this language"));
    }
    // The move to the home step is looked at after the queue has run, not straight after the
    // error.
    win.RunQueue();
    EXPECT_EQ(win.WorkflowStep(), &WorkflowSteps::TCtrlTileChoiceHomeProducts);
}

TEST_F(PagingStep, StyleOfTheTilesRelaysOutOnceAndIsRememberedForTheClass)
{
    step = TCtrlCommonBase::Create<SizesStep>(&win, tab, 4);
    const QString cls = step->ClassName();
    // The store is static and keyed by class name, so a height learnt in an earlier test would
    // still be there. It has to be cleared before OnOpen, which takes the stored value over.
    TCtrlPagingTileChoiceBase::StoreExternalHeight(cls, 0);
    step->OnOpen(&win);
    step->OnResize(tab);
    auto* page = dynamic_cast<RowPage*>(box()->Pages()[0]);
    ASSERT_NE(page, nullptr);
    // The relayout the learnt height queues may run with the events below
    // or with the queue after them, as the machine's timing has it: the
    // page's layouts are counted from before both.
    const int before = page->layouts;
    QCoreApplication::processEvents();
    const float learnt = TCtrlPagingTileChoiceBase::StoredExternalHeight(cls);
    EXPECT_GT(learnt, 0) << "the tiles' outside height was learnt";
    win.RunQueue();
    EXPECT_GT(page->layouts, before) << "the learnt height lays the page out again";
    step->OnClose();

    step = TCtrlCommonBase::Create<SizesStep>(&win, tab, 4);
    step->OnOpen(&win);
    // The height is there before the first OnResize, so the first layout already uses it and
    // queues no second one.
    EXPECT_EQ(step->btnExternalHeight(), learnt);
    step->OnResize(tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(win.GuiTaskQueue()->hasTasks()) << "the next opening starts right";
}

// The learnt height goes into the style file that the automatic backup
// writes, so the first opening after a restart starts right too.
TEST_F(PagingStep, TheLearntHeightSurvivesARestartInTheStyleFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("styleInfo.xml"));
    // Drops what earlier tests in this process have learnt, so the height has to be measured
    // afresh.
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
    // As the program starts: no file yet.
    TQzguiVarSizeListViewExtBase::globalStyleInfoLoadFromFile(file);
    open(4);
    const QString cls = step->ClassName();
    const float learnt = TCtrlPagingTileChoiceBase::StoredExternalHeight(cls);
    ASSERT_GT(learnt, 0);
    win.RunQueue();
    step->OnClose();
    // With the pointer empty, a failing ASSERT below cannot make TearDown close this step a second
    // time.
    step.reset();
    // The automatic backup, then the end of the program.
    TQzguiVarSizeListViewExtBase::globalStyleInfoSave();
    // Memory is emptied after the save, so the height found later can only come from the file.
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
    EXPECT_EQ(TCtrlPagingTileChoiceBase::StoredExternalHeight(cls), 0) << "forgotten with the process";
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(cls + QStringLiteral(".szch")));
    saved.close();

    // The next run.
    TQzguiVarSizeListViewExtBase::globalStyleInfoLoadFromFile(file);
    EXPECT_EQ(TCtrlPagingTileChoiceBase::StoredExternalHeight(cls), learnt);
    step = TCtrlCommonBase::Create<SizesStep>(&win, tab, 4);
    step->OnOpen(&win);
    EXPECT_EQ(step->btnExternalHeight(), learnt);
    step->OnResize(tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(win.GuiTaskQueue()->hasTasks()) << "no second layout after the restart";
    // Keeps the entries loaded here from reaching later tests in the same process.
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
}

} // namespace
