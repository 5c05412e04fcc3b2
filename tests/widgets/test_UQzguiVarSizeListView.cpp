#include "UQzguiVarSizeListView.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "WidgetsFakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

struct ListViewFixture : ::testing::Test {
    TTestListView view;
    ListViewFixture()
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.itemSize = QSizeF(100, 100);
        view.resize(1000, 600);
        view.show();
    }
    IQzguiVarSizeItem item(int i) const
    {
        return view.itemByPath(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), vf_required);
    }
    void paint() { (void)view.viewport()->grab(); }
};

TEST_F(ListViewFixture, EmptyListTextFollowsTheFeed)
{
    EXPECT_EQ(view.noItemText(), QStringLiteral("Loading images, please wait...")) << "never fed";
    view.feedStart();
    view.feedStart();
    view.feedEnd();
    EXPECT_TRUE(view.isFeedInProgress()) << "nested feeds end with the outer one";
    view.feedEnd();
    view.onTimer();
    EXPECT_EQ(view.noItemText(), QStringLiteral("No image found"));
    EXPECT_TRUE(view.noItem());
    try {
        view.feedEnd();
        ADD_FAILURE() << "feedEnd without a feed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQzguiVarSizeListViewBase.feedEnd: unexpected call"));
    }
    view.viewport()->grab().save(QStringLiteral("/tmp/widgets_empty_list.png"));
}

TEST_F(ListViewFixture, AWidthThatComesBackKeepsItsLayout)
{
    addItems(view.RootFolder(), 30);
    view.settle();
    EXPECT_EQ(view.passes, 1);
    view.resize(800, 600);
    view.settle();
    EXPECT_EQ(view.passes, 2);
    // A scroll bar shown (780) and hidden again (800): one new layout, and
    // the list keeps the one made for 780.
    view.resize(780, 600);
    view.settle();
    EXPECT_EQ(view.passes, 3);
    view.resize(800, 600);
    view.settle();
    EXPECT_EQ(view.passes, 3);
    view.resize(700, 600);
    view.settle();
    EXPECT_EQ(view.passes, 4) << "a new width lays out again";
}

TEST_F(ListViewFixture, LayoutRunsInBatchesAndTheFinalHeightComesLast)
{
    addItems(view.RootFolder(), 2500);
    view.onTimer();
    EXPECT_TRUE(view.isLayoutPending());
    view.onTimer();
    EXPECT_TRUE(view.isLayoutPending());
    view.onTimer();
    EXPECT_FALSE(view.isLayoutPending());
    EXPECT_FALSE(view.noItem());
    EXPECT_FLOAT_EQ(view.contentHeight(), 278 * 110 - 10);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 278 * 110 - 10 - 600);
}

TEST_F(ListViewFixture, OnlyVisibleElementsArePaintedAndLeavingTheViewIsTold)
{
    addItems(view.RootFolder(), 10000);
    view.settle();
    view.paintedIds.clear();
    paint();
    EXPECT_LE(view.paintedIds.size(), 9u * 7u) << "six lines and a half show";
    EXPECT_GE(view.paintedIds.size(), 9u * 5u);
    EXPECT_TRUE(item(0)->isPainted());
    EXPECT_FALSE(item(9999)->isPainted());

    view.setScrollOffset(QPointF(0, view.verticalScrollBar()->maximum()));
    paint();
    EXPECT_FALSE(item(0)->isPainted()) << "scrolled out of view";
    EXPECT_TRUE(item(9999)->isPainted());
    view.setScrollOffset(QPointF(0, 0));
    paint();
    EXPECT_TRUE(item(0)->isPainted()) << "back in view";
    EXPECT_FALSE(item(9999)->isPainted());
}

TEST_F(ListViewFixture, FocusAskedBeforeTheLayoutBringsTheElementIntoView)
{
    addItems(view.RootFolder(), 2000);
    item(1500)->Focus();
    EXPECT_EQ(view.Current(), item(1500));
    view.settle();
    paint();
    const QRectF r = item(1500)->FinalViewRect(vrt_Item);
    EXPECT_TRUE(view.visibleArea().contains(r)) << r.top() << " " << view.visibleArea().top();

    // The user scrolls away: the element is forgotten, a new layout stays.
    view.setScrollOffset(QPointF(0, 0));
    paint();
    EXPECT_EQ(view.itemToFocus(), nullptr);
    view.askRecalcAll();
    view.settle();
    paint();
    EXPECT_EQ(view.scrollOffset(), QPointF(0, 0));
}

TEST_F(ListViewFixture, SingleSelectionAndClicks)
{
    addItems(view.RootFolder(), 3);
    view.itemByPath(QStringLiteral("f\\inner"), vf_createIfNot)->InitializationEnd();
    view.settle();
    item(0)->SetSelected(true);
    item(0)->SetCurrent(true);
    item(1)->SetSelected(true);
    EXPECT_FALSE(item(0)->GetSelected());
    EXPECT_EQ(view.Current(), nullptr) << "a new selection clears the current element";
    ASSERT_EQ(view.selectedList().size(), 1u);
    EXPECT_EQ(view.selectedItem(), item(1));

    // A click on an item makes it current and selects nothing.
    const QPointF onItem2 = item(2)->FinalViewRect(vrt_Item).center();
    view.thumbInfoClick(view.getThumbInfoByMousePos(onItem2));
    EXPECT_EQ(view.Current(), item(2));
    EXPECT_FALSE(item(2)->GetSelected());

    // A click on a folder toggles it and makes it current.
    const IQzguiVarSizeFolder f = view.folderByPath(QStringLiteral("f"), vf_required);
    const QPointF onFolder = f->FinalViewRect(vrt_Item).center();
    view.thumbInfoClick(view.getThumbInfoByMousePos(onFolder));
    EXPECT_TRUE(f->GetExpanded());
    EXPECT_EQ(view.Current(), f);
    view.settle();
    view.thumbInfoClick(view.getThumbInfoByMousePos(f->FinalViewRect(vrt_FolderStart).center()));
    EXPECT_FALSE(f->GetExpanded());

    view.selectedClear();
    EXPECT_TRUE(view.selectedList().empty());
    EXPECT_FALSE(item(1)->GetSelected());
}

TEST_F(ListViewFixture, ALayoutErrorIsLoggedAndTheNextRequestLaysOutAgain)
{
    LogCapture log;
    addItems(view.RootFolder(), 20);
    view.failOnId = QStringLiteral("00003");
    view.settle();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TQzguiVarSizeListViewBase.onTimer/resize")));
    EXPECT_FALSE(view.isLayoutPending());
    view.failOnId.clear();
    item(3)->RecalcSize();
    view.settle();
    EXPECT_EQ(item(19)->FinalViewRect(vrt_Item).top(), 220);
    EXPECT_EQ(view.RootFolder()->childYposCount(), 20);
}

TEST_F(ListViewFixture, GuiOperationsRunOnceOnTheMainThreadAtTheNextTick)
{
    struct Op : TQzguiVarSizeItem {
        using TQzguiVarSizeItem::TQzguiVarSizeItem;
        int runs = 0;
        void doGuiOp() override { ++runs; }
    };
    const IQzguiVarSizeRoot root = view.RootFolder();
    auto a = std::make_shared<Op>(root.get(), QStringLiteral("a"));
    auto b = std::make_shared<Op>(root.get(), QStringLiteral("b"));
    std::thread worker([&] {
        a->askGuiOp();
        a->askGuiOp();
        b->askGuiOp();
        b->cancelGuiOp();
    });
    worker.join();
    view.onTimer();
    view.onTimer();
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 0);
}

TEST_F(ListViewFixture, RootDetachFromAWorkerNeverWaitsForTheMainThread)
{
    addItems(view.RootFolder(), 500);
    view.settle();
    paint();
    item(0)->SetSelected(true);
    IQzguiVarSizeRoot old;
    // The main thread is busy (not running the event loop) while the worker
    // swaps the tree: the swap must not wait for it.
    std::thread worker([&] {
        old = view.RootDetach();
        addItems(view.RootFolder(), 7);
    });
    worker.join();
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->IsAttached());
    EXPECT_THROW(old->ListView(), ECancel);
    view.settle();
    paint();
    EXPECT_TRUE(view.selectedList().empty());
    EXPECT_FALSE(old->GetItem(0)->isPainted()) << "the old tree's painted elements were released";
    EXPECT_EQ(view.RootFolder()->childYposCount(), 7);
    EXPECT_TRUE(view.itemByPath(QStringLiteral("00006"), vf_required)->isPainted());
}

TEST_F(ListViewFixture, FourFeedersAndTheLayoutAtOnceEndWithEveryItemLaidOut)
{
    // Four workers fill the tree (5,000 items each, interleaved paths) while
    // the main thread keeps laying out and painting; in the ThreadSanitizer
    // build this is the race check of the feed against the layout.
    constexpr int perFeeder = 5000;
    std::atomic<int> running { 4 };
    std::vector<std::thread> feeders;
    for (int f = 0; f < 4; ++f) {
        feeders.emplace_back([&, f] {
            const IQzguiVarSizeRoot root = view.RootFolder();
            for (int i = 0; i < perFeeder; ++i) {
                auto element = root->itemByPath(QStringLiteral("%1").arg(i * 4 + f, 5, 10, QLatin1Char('0')),
                                                vf_createIfNot);
                element->InitializationEnd();
            }
            --running;
        });
    }
    int ticks = 0;
    while (running > 0) {
        view.onTimer();
        paint();
        ++ticks;
    }
    for (auto& t : feeders)
        t.join();
    view.settle(100000);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(view.RootFolder()->childYposCount(), 4 * perFeeder);
    EXPECT_EQ(item(0)->FinalViewRect(vrt_Item).top(), 0);
    EXPECT_EQ(item(19999)->FinalViewRect(vrt_Item).top(), (19999 / 9) * 110.0) << "sorted by path, 9 per line";
}

// A worker holding the tree's lock (as one taken off its core in the middle
// of linking an element does) until the test lets it go, or two seconds at
// most, so that a main thread that waits for it shows as a failure, not a
// hang.
class TWorkerHoldingTheTree {
public:
    explicit TWorkerHoldingTheTree(const IQzguiVarSizeRoot& root)
    {
        std::promise<void> held;
        std::future<void> isHeld = held.get_future();
        fThread = std::thread([this, root, held = std::move(held)]() mutable {
            root->MTlock();
            held.set_value();
            fRelease.get_future().wait_for(std::chrono::seconds(2));
            root->MTunlock();
        });
        isHeld.wait();
    }
    ~TWorkerHoldingTheTree() { release(); }
    void release()
    {
        if (!fThread.joinable())
            return;
        fRelease.set_value();
        fThread.join();
    }

private:
    std::promise<void> fRelease;
    std::thread fThread;
};

TEST_F(ListViewFixture, ATickThatFindsTheTreeHeldByAWorkerIsPutOffWithItsRequests)
{
    addItems(view.RootFolder(), 30);
    TWorkerHoldingTheTree worker(view.RootFolder());
    view.onTimer();
    EXPECT_TRUE(view.noItem()) << "the tick waited for the worker instead of putting its layout off";
    EXPECT_FALSE(view.isLayoutPending());
    worker.release();
    // No new request: the tick comes back by itself and lays out the feed.
    QTRY_VERIFY_WITH_TIMEOUT(!view.noItem() && !view.RootFolder()->isSizeToCalc(), 5000);
    EXPECT_EQ(view.RootFolder()->childYposCount(), 30);
    EXPECT_EQ(item(29)->FinalViewRect(vrt_Item).top(), 3 * 110.0);
}

TEST_F(ListViewFixture, APaintThatFindsTheTreeHeldByAWorkerComesAgainOnceItIsFree)
{
    addItems(view.RootFolder(), 30);
    view.settle();
    QCoreApplication::processEvents();
    TWorkerHoldingTheTree worker(view.RootFolder());
    view.paintedIds.clear();
    view.viewport()->repaint();
    EXPECT_TRUE(view.paintedIds.empty()) << "the paint waited for the worker";
    worker.release();
    // Nothing else asks for a frame: the put-off paint comes again.
    QTRY_COMPARE_WITH_TIMEOUT(view.paintedIds.size(), size_t(30), 5000);
    EXPECT_TRUE(item(0)->isPainted());
}

// A list view whose factory stops the first time it makes the element of
// one id, as a feeding worker taken off its core while it makes an element,
// until the test lets it go (two seconds at most: a main thread that waits
// for it shows as a failure, not a hang).
class TStoppingFactoryView : public TTestListView {
public:
    explicit TStoppingFactoryView(QString stopAt) : fStopAt(std::move(stopAt))
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        itemSize = QSizeF(100, 100);
        resize(1000, 600);
        setElementFactories(
            [this](TQzguiVarSizeFolderBase* parent, const QString& id) -> IQzguiVarSizeItemBase {
                stopIfFirst(id);
                return std::make_shared<TQzguiVarSizeItem>(parent, id);
            },
            [this](TQzguiVarSizeFolderBase* parent, const QString& id) -> IQzguiVarSizeItemBase {
                stopIfFirst(id);
                return std::make_shared<TQzguiVarSizeFolder>(parent, id);
            });
    }
    void waitUntilStopped() { fStopped.get_future().wait(); }
    void release() { fRelease.set_value(); }

private:
    void stopIfFirst(const QString& id)
    {
        if (id != fStopAt || fStoppedOnce.exchange(true))
            return;
        fStopped.set_value();
        fReleased.wait_for(std::chrono::seconds(2));
    }
    const QString fStopAt;
    std::atomic<bool> fStoppedOnce { false };
    std::promise<void> fStopped;
    std::promise<void> fRelease;
    std::shared_future<void> fReleased { fRelease.get_future().share() };
};

QString fedId(int i)
{
    return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
}

TEST(ListViewFeed, AWorkerMakingAnElementLeavesTheTreeToTheTick)
{
    // The feeder stops while it makes its 31st element: the 30 before it
    // are laid out by the next tick meanwhile, and every element arrives.
    struct Case {
        const char* name;
        QString stopAt; // the id of the element the worker stops in
    };
    const Case cases[] = {
        { "an item", fedId(30) },
        { "a folder", QStringLiteral("Holidays") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStoppingFactoryView view(c.stopAt);
        view.show();
        const IQzguiVarSizeRoot root = view.RootFolder();
        std::thread worker([&] {
            addItems(root, 30);
            const bool folder = !c.stopAt.startsWith(QLatin1Char('0'));
            if (folder)
                root->itemByPath(c.stopAt + QStringLiteral("\\a"), vf_createIfNot)->InitializationEnd();
            addItems(root, 30, 30);
        });
        view.waitUntilStopped();
        view.onTimer();
        const bool laidOut = !view.noItem() && root->childYposCount() == 30;
        view.release();
        worker.join();
        EXPECT_TRUE(laidOut) << "the tick found the tree held by a worker making an element";
        view.settle();
        ASSERT_EQ(root->GetCount(), 60 + int(!c.stopAt.startsWith(QLatin1Char('0'))));
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(root->GetItem(i)->GetID(), fedId(i)) << "in order, none lost";
        EXPECT_EQ(root->GetItem(59)->FinalViewRect(vrt_Item).top(), (59 / 9) * 110.0);
    }
}

TEST(ListViewFeed, TwoFeedersMakingTheSameElementLinkOne)
{
    // One feeder stops while it makes "00005"; the other makes and links
    // it meanwhile: the first one's element is dropped, both get the one
    // in the tree.
    TStoppingFactoryView view(fedId(5));
    const IQzguiVarSizeRoot root = view.RootFolder();
    IQzguiVarSizeItem first;
    std::thread stopped([&] { first = root->itemByPath(fedId(5), vf_createIfNot); });
    view.waitUntilStopped();
    std::future<IQzguiVarSizeItem> second
        = std::async(std::launch::async, [&] { return root->itemByPath(fedId(5), vf_createIfNot); });
    const IQzguiVarSizeItem linked = second.get();
    view.release();
    stopped.join();
    ASSERT_TRUE(linked);
    EXPECT_EQ(first, linked);
    EXPECT_EQ(root->GetCount(), 1);
}

// Counts the paints of a widget and the rows they cover.
struct PaintCounter : QObject {
    int paints = 0;
    int rows = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            rows = std::max(rows, static_cast<QPaintEvent*>(e)->region().boundingRect().height());
        }
        return false;
    }
};

// The list's vertical scroll bar, 800 pixels tall beside 10,000 items,
// shown on the screen.
struct ListScrollBarFixture : ::testing::Test {
    TTestListView view;
    QScrollBar* bar = nullptr;
    ListScrollBarFixture()
    {
        view.setFrameShape(QFrame::NoFrame);
        view.itemSize = QSizeF(100, 100);
        view.resize(1000, 800);
        view.show();
        addItems(view.RootFolder(), 10000);
        view.settle();
        bar = view.verticalScrollBar();
        // Its window active (which repaints it) and the bar painted.
        PaintCounter painted;
        bar->installEventFilter(&painted);
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        EXPECT_TRUE(testsupport::waitFor([&] { return painted.paints > 0; }, 10000));
        bar->removeEventFilter(&painted);
        QCoreApplication::processEvents();
    }
    // The bar as a plain scroll bar of its size and state draws it.
    QImage plainPicture() const
    {
        QScrollBar plain(Qt::Vertical);
        plain.resize(bar->size());
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // What the screen shows of the bar, once every pending paint is done.
    QImage shown() const
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QPoint at = bar->mapTo(view.window(), QPoint(0, 0));
        return view.screen()
            ->grabWindow(view.window()->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Grows the list by a tick's worth of items and lays them out.
    void grow(int count)
    {
        addItems(view.RootFolder(), count, view.RootFolder()->GetCount());
        view.settle();
    }
};

// Qt's raster engine hands tall fills to its global thread pool and waits
// for them; on a loaded kiosk those threads wait for a core. The pool is
// held here by a task of its own: a paint that handed it work would wait
// until the task lets go (two seconds at most: a failure, not a hang).
TEST_F(ListScrollBarFixture, ItsPaintNeverWaitsForQtsThreadPool)
{
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GE(bar->height(), 700);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> held;
    std::promise<void> letGo;
    std::shared_future<void> letGoNow = letGo.get_future().share();
    std::atomic<bool> timedOut { false };
    // Held far longer than three paints take on a loaded machine: a paint
    // that waits for the pool waits out the whole hold.
    pool->start([&] {
        held.set_value();
        if (letGoNow.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
            timedOut = true;
    });
    held.get_future().wait();
    for (int value : { 0, bar->maximum() / 2, bar->maximum() }) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        bar->repaint();
    }
    letGo.set_value();
    pool->waitForDone();
    pool->setMaxThreadCount(poolMax);
    EXPECT_FALSE(timedOut) << "a paint of the bar waited for the thread pool";
}

// However it was painted (whole, or in parts as its handle moved), the
// screen shows the bar as a plain scroll bar draws it.
TEST_F(ListScrollBarFixture, TheScreenShowsThePictureOfAPlainScrollBar)
{
    struct Case {
        const char* name;
        std::function<void(ListScrollBarFixture&)> change;
    };
    const Case cases[] = {
        { "shown whole", [](ListScrollBarFixture&) { } },
        { "at the bottom", [](ListScrollBarFixture& f) { f.bar->setValue(f.bar->maximum()); } },
        { "in the middle", [](ListScrollBarFixture& f) { f.bar->setValue(f.bar->maximum() / 2); } },
        { "moved by a third of a row", [](ListScrollBarFixture& f) { f.bar->setValue(f.bar->value() + 37); } },
        { "the list grown under it", [](ListScrollBarFixture& f) { f.grow(30000); } },
        { "moved back to the top", [](ListScrollBarFixture& f) { f.bar->setValue(0); } },
        { "the list grown at the top", [](ListScrollBarFixture& f) { f.grow(3000); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        const QImage screen = shown();
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen == plainPicture());
    }
}

// While a long list is laid out each tick moves the bar's range: a handle
// that stays where it is is not painted again, and one that moves is
// painted around its old and new places only.
TEST_F(ListScrollBarFixture, ALayoutTickRepaintsOnlyWhatItMoves)
{
    grow(1000);
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    grow(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "at the top of a long list the handle stays";

    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    counter.paints = 0;
    counter.rows = 0;
    grow(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_GT(counter.rows, 0);
    EXPECT_LT(counter.rows, bar->height() / 4) << "the handle's places, not the whole bar";
    bar->removeEventFilter(&counter);
}

TEST(ListViewLook, ScreenshotOfAFolderAndItems)
{
    TTestListView view;
    view.resize(900, 500);
    for (int i = 0; i < 12; ++i)
        view.itemByPath(QStringLiteral("Holidays\\%1").arg(i, 3, 10, QLatin1Char('0')), vf_createIfNot)->InitializationEnd();
    addItems(view.RootFolder(), 20);
    view.folderByPath(QStringLiteral("Holidays"), vf_required)->SetExpanded(true);
    view.show();
    view.settle();
    const QImage shot = view.grab().toImage();
    shot.save(QStringLiteral("/tmp/widgets_listview.png"));
    EXPECT_EQ(shot.size(), QSize(900, 500));
}

} // namespace
