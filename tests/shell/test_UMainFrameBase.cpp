/*
 * Exercises the window base's GUI queue, its waiting layer, its lookup of components by name and
 * the room it makes for an on-screen keyboard. Queued calls run on the main thread, one per timer
 * step, so tests either call TimerQueueTimer directly for a single step or let the event loop run
 * with waitFor. The waiting layer is driven both by queued tasks that lock the GUI and by the
 * counted lock and unlock calls. GatedWindow replaces the renderer's answer, which decides whether
 * the queue may run at all.
 */
#include "ShellTestSupport.h"
#include "MainFrameStub.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "UAniIndicator.h"
#include "UThreadTaskQueue.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(MainFrameBase, GuiQueueTaskFromAWorkerRunsOnTheMainThread)
{
    ShellWindow w;
    w.win.TimerQueue()->start();
    std::atomic<bool> ran { false };
    std::atomic<bool> onMain { false };
    std::thread worker([&] {
        // The call has to return before its task has run: the main thread is blocked in join below
        // and can't serve the queue until the worker has ended.
        w.win.GuiQueueAddCall([&] {
            onMain = TThreadTaskQueueWithoutThread::IsMainThread();
            // Set last, so that once the waiting thread sees ran, onMain already holds its answer.
            ran = true;
        }, true, nullptr);
    });
    worker.join();
    EXPECT_TRUE(testsupport::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(onMain.load());
}

TEST(MainFrameBase, GuiQueueRunsOneTaskPerStepInOrder)
{
    QStringList order;
    ShellWindow w;
    w.win.GuiQueueAddCall([&] { order << "1"; }, false, nullptr);
    w.win.GuiQueueAddCall([&] { throw Exception(QStringLiteral("task fails")); }, false, nullptr);
    w.win.GuiQueueAddCall([&] { order << "3"; }, false, nullptr);
    // One step by hand takes the first task alone; the other two stay queued for the event loop.
    w.win.TimerQueueTimer();
    EXPECT_EQ(order, QStringList { "1" });
    // Reaching two entries shows that the exception of the second task neither left the queue's
    // step nor stopped the third task.
    EXPECT_TRUE(testsupport::waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList { "1", "3" }));
}

namespace {
// A window whose renderer answers what the test says.
class GatedWindow : public TMainFrameStub<TMainFrameBase> {
public:
    GatedWindow() : TMainFrameStub(nullptr) { }
    // Zero means the size is not known yet.
    quint32 rendererSize = 0;

protected:
    quint32 rendererMaxBitmapSize() override { return rendererSize; }
};
}

TEST(MainFrameBase, GuiQueueWaitsForTheMaximumBitmapSize)
{
    // Declared before the window, so it is destroyed after it and captures for the window's whole
    // life.
    LogCapture logs;
    GatedWindow w;
    bool ran = false;
    w.GuiQueueAddCall([&] { ran = true; }, false, nullptr);
    w.TimerQueueTimer();
    QCoreApplication::processEvents();
    // Neither a step by hand nor the pending events may run the task while the size is 0; it stays
    // queued and is not dropped.
    EXPECT_FALSE(ran);
    EXPECT_THROW(w.MaxBitmapSizeSupported(), Exception);
    w.rendererSize = 8192;
    // The same step that learns the size also runs the waiting task.
    w.TimerQueueTimer();
    EXPECT_TRUE(ran);
    EXPECT_EQ(w.MaxBitmapSizeSupported(), 8192u);
    // The size was needed by the queue's step and asked for again just above, yet it is logged
    // once.
    EXPECT_EQ(logs.Text().count(QStringLiteral("Maximum bitmap size supported: 8192")), 1);
}

TEST(MainFrameBase, OffscreenUsesTheFallbackSize)
{
    ShellWindow w;
    w.win.SetMaxBitmapSizeFallback(2048);
    EXPECT_EQ(w.win.MaxBitmapSizeSupported(), 2048u);
}

TEST(MainFrameBase, GuiLockTaskBlocksInputUntilTheQueueIsEmpty)
{
    ShellWindow w;
    w.win.GuiQueueAddCall([] { }, true, nullptr);
    // The layer shows as soon as the locking task is queued, before the task has run.
    EXPECT_TRUE(w.win.LayoutWaiting()->isVisible());
    // A layer transparent for the mouse would let clicks through to the widgets under it.
    EXPECT_FALSE(w.win.LayoutWaiting()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(w.win.AniIndicatorWaiting()->Turning());
    EXPECT_TRUE(testsupport::waitFor([&] { return !w.win.LayoutWaiting()->isVisible(); }));
    EXPECT_FALSE(w.win.AniIndicatorWaiting()->Turning());
}

TEST(MainFrameBase, WaitLockCountsAndRefusesAnUnbalancedUnlock)
{
    LogCapture logs;
    ShellWindow w;
    // An unlock without a lock leaves the count at 0 and logs an error; a count of -1 would make
    // the next lock come out at 0.
    w.win.GuiWaitUnlock();
    EXPECT_EQ(w.win.GuiWaitLockCount(), 0);
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("TMainNavi.GuiWaitUnlock: unexpected call (lock count=0)")));
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("ERROR")));

    w.win.GuiWaitLock();
    w.win.GuiWaitLock();
    EXPECT_TRUE(w.win.LayoutWaiting()->isVisible());
    // Two locks need two unlocks: the count goes from 2 to 1 here and the layer stays.
    w.win.GuiWaitUnlock();
    EXPECT_TRUE(w.win.LayoutWaiting()->isVisible());
    w.win.GuiWaitUnlock();
    EXPECT_FALSE(w.win.LayoutWaiting()->isVisible());

    // The count is back at 0 at this point, so finding 0 after the join proves that the lock from
    // a foreign thread was refused and not counted.
    std::thread t([&] { w.win.GuiWaitLock(); });
    t.join();
    EXPECT_EQ(w.win.GuiWaitLockCount(), 0);
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("TMainNavi.GuiWaitLock: called by another thread than main")));
}

TEST(MainFrameBase, FieldsByNameIgnoreCaseAndLeaveMissesUntouched)
{
    ShellWindow w;
    // A marker value: a failed lookup must leave it as it is, while a successful one replaces it
    // with the object.
    QVariant val = 42;
    EXPECT_TRUE(w.win.GetFieldValueByName(QStringLiteral("tabcontrolmain"), val));
    EXPECT_EQ(val.value<QObject*>(), w.win.TabControlMain());
    val = 42;
    EXPECT_FALSE(w.win.GetFieldValueByName(QStringLiteral("NoSuchComponent"), val));
    EXPECT_EQ(val.toInt(), 42);
    // A component added after the first lookup is found too.
    auto* late = new QWidget(w.win.TabControlMain());
    late->setObjectName(QStringLiteral("TabItem_Late"));
    EXPECT_TRUE(w.win.GetFieldValueByName(QStringLiteral("TABITEM_LATE"), val));
    EXPECT_EQ(val.value<QObject*>(), late);
}

TEST(MainFrameBase, TheTestWindowNamesTheOperationsOfTheProgramsWindow)
{
    // The shell's layer serves the popups; the order is the program's.
    ShellWindow w;
    EXPECT_NO_THROW(w.win.popupShownGet(0));
    try {
        w.win.orderCancel();
        // Leaves the test as failed if the call returns normally. It throws nothing itself, so the
        // handler below can't hide it.
        FAIL();
    } catch (const EToDo& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("test window: IMainFrame.orderCancel is served by the program's window"));
    }
}

TEST(MainFrameBase, TaskCheckStopOnTheMainThreadFollowsTheCloseMode)
{
    ShellWindow w;
    // Nothing has asked this window to close, so the check returns without throwing.
    EXPECT_NO_THROW(w.win.TaskCheckStop());
    EXPECT_FALSE(w.win.TaskShouldStop());
}

// The on-screen keyboard's room: the content moved down for a keyboard at
// the top, or up for one at the bottom, is shown in the part of the window
// the keyboard leaves. What the move takes past the window's edge (a step's
// Previous, the top bar) is scrolled back into sight by the bar over the
// content's edge, which lies over no button; once the keyboard goes, the
// content is whole again.
TEST(MainFrameBase, TheKeyboardRoomScrollsBackWhatItsMoveTakesOffTheWindow)
{
    ShellWindow w;
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* first = new QPushButton(QStringLiteral("Top"), page);
    auto* last = new QPushButton(QStringLiteral("Previous"), page);
    lay->addWidget(first);
    lay->addStretch(1);
    lay->addWidget(last);
    w.win.TabControlMain()->addWidget(page);
    w.win.TabControlMain()->setCurrentWidget(page);
    // The stretch pushes the last button to the bottom once the layout has run. It must stand that
    // low, or a move of 150 would not take it past the edge.
    ASSERT_TRUE(testsupport::waitFor([&] { return last->isVisible() && last->mapTo(&w.win, QPoint()).y() > 700; }));
    auto* bar = w.win.findChild<QScrollBar*>(QStringLiteral("KeyboardRoomScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    const QRect window = w.win.rect();
    auto inWindow = [&](QWidget* b) { return QRect(b->mapTo(&w.win, QPoint(0, 0)), b->size()); };
    // The resting place, against which both moves and the final return are measured.
    const QRect lastWas = inWindow(last);

    // The second pass starts from the first one's scrolled state, without a reset between, so a
    // new offset must replace the old one and its scroll rather than add to them.
    for (const int dy : { 150, -150 }) {
        SCOPED_TRACE(dy);
        w.win.KeyboardOffsetSet(dy);
        QCoreApplication::processEvents();
        const QRect view = w.win.KeyboardRoomView()->geometry();
        // With 150 the view loses its top 150 pixels; with -150 it loses its bottom 150.
        EXPECT_EQ(view, dy > 0 ? window.adjusted(0, dy, 0, 0) : window.adjusted(0, 0, 0, dy));
        EXPECT_EQ(w.win.KeyboardOffset(), dy);
        EXPECT_EQ(inWindow(last).bottom(), lastWas.bottom() + dy) << "the content stands moved";
        // Moving down takes the bottom button out of the view, moving up the top one.
        QPushButton* taken = dy > 0 ? last : first;
        EXPECT_FALSE(view.contains(inWindow(taken)));
        const QStringList cut = testsupport::textFitProblems(&w.win);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->geometry().top(), view.top());
        EXPECT_EQ(bar->geometry().bottom(), view.bottom());
        // The bottom button comes back at the bar's end, the top button at its start.
        bar->setValue(dy > 0 ? bar->maximum() : bar->minimum());
        EXPECT_TRUE(view.contains(inWindow(taken))) << "scrolled into sight";
        EXPECT_FALSE(bar->geometry().intersects(inWindow(taken))) << "the bar lies over it";
        EXPECT_EQ(w.win.KeyboardOffset(), 0) << "the offset follows the customer's scroll";
    }

    // The offset already reads 0 after the scroll, but the view is still cut. Setting 0 must
    // therefore restore the view even though the number doesn't change.
    w.win.KeyboardOffsetSet(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.win.KeyboardRoomView()->geometry(), window);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(inWindow(last), lastWas);
}
