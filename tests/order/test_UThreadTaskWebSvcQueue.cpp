/*
 * Checks a worker-thread task queue that also serves its tasks as their IMainFrame. The tests
 * build a recording fake of the main window, hand it to a queue, run lambdas as tasks and compare
 * what the fake saw, and on which thread, with what the tasks got back. They cover calls that are
 * refused outright, calls passed on in the worker, calls moved to the main thread, task order,
 * cancellation, error reports and the lifetime of the web-service client. Results cross threads
 * through atomics, mutexes or the wait in runOnWorker, so a test must read them after that wait.
 */
#include "FakeMainFrame.h"
#include "TestSupport.h"
// The main-frame interface and the imaging unit name the same enumerations.
#include "UImageTransfer.h"
#include "UThreadTaskWebSvcQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>

namespace {

// Replaces the few operations whose result or argument a test needs to see. Each override still
// calls record first, so the order and the thread of the calls stay checkable.
class FakeMain : public RecordingMainFrame {
public:
    struct Shown {
        QString cls;
        QString message;
        bool onMain;
    };

    QString Lang() override
    {
        record(QStringLiteral("Lang"));
        return QStringLiteral("fr");
    }
    Currency priceRound(Currency price) override
    {
        record(QStringLiteral("priceRound"));
        // Dividing first drops the last two digits: 12345 becomes 123, then 12300. As the result
        // differs from the argument, a test can tell that the value really came back from here.
        return price / 100 * 100;
    }
    void ShowEx(const std::exception& ex, TProc closeProc) override
    {
        record(QStringLiteral("ShowEx"));
        std::lock_guard lk(fShownSync);
        // An Exception reports its own class name and message. Other standard exceptions have no
        // such name and are filed under "std", which is what the expected values in the tests
        // refer to.
        if (auto* e = dynamic_cast<const Exception*>(&ex))
            fShown.push_back({ e->ClassName(), e->Message(), TThreadTaskQueueWithoutThread::IsMainThread() });
        else
            fShown.push_back({ QStringLiteral("std"), QString::fromUtf8(ex.what()),
                               TThreadTaskQueueWithoutThread::IsMainThread() });
    }
    void WebSvcInit(THTTPRIO* webSvc) override
    {
        record(QStringLiteral("WebSvcInit"));
        // Throwing before the push keeps inits a list of successful configurations, although the
        // failed call is still recorded above.
        if (failInit)
            throw ESystem(QStringLiteral("bad server address"));
        inits.push_back(webSvc);
    }
    // Hands back a copy taken under the lock, so a test can poll it while reports may still be
    // arriving.
    std::vector<Shown> shown() const
    {
        std::lock_guard lk(fShownSync);
        return fShown;
    }

    // Set by the test thread and read wherever WebSvcInit runs, hence atomic.
    std::atomic<bool> failInit { false };
    // Has no lock of its own: read it after runOnWorker has returned, when the task that filled it
    // is over.
    std::vector<THTTPRIO*> inits;

private:
    mutable std::mutex fShownSync;
    std::vector<Shown> fShown;
};

// Runs f as a task on the queue's worker and waits for it; the exception it
// raised (if any) is handed back as text "Class: message".
QString runOnWorker(TThreadTaskWebSvcQueue& q, const std::function<void()>& f)
{
    std::atomic<bool> finished { false };
    QString outcome;
    q.AddCall([&] {
        // Catching here keeps the exception away from the queue's own error handling, so the
        // caller can compare it as text and ShowEx stays out of the record.
        try {
            f();
            outcome = QStringLiteral("ok");
        } catch (const Exception& e) {
            outcome = e.ClassName() + QStringLiteral(": ") + e.Message();
        } catch (const std::exception& e) {
            outcome = QStringLiteral("std: ") + QString::fromUtf8(e.what());
        }
        // Must stay the last step. The waiting thread reads outcome once it sees this flag, so the
        // text has to be complete before the flag is set.
        finished = true;
    });
    EXPECT_TRUE(testsupport::waitFor([&] { return finished.load(); }));
    return outcome;
}

// Stand-ins for the lab client: ILumLabService is only named here.
alignas(std::max_align_t) char gRioStorage[2][16];

} // namespace

TEST(WebSvcQueue, RefusesUserInterfaceOperationsWithTheirExactTexts)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    IMainFrame& proxy = q;
    // Raw bytes that merely provide an address for a TDragObject reference. This works because the
    // call is expected to be refused before the argument is used; the null pointers in the table
    // rely on the same rule.
    alignas(std::max_align_t) static char dragStorage[64] = {};
    const auto& drag = *reinterpret_cast<const TDragObject*>(dragStorage);
    std::shared_ptr<IDragOrderImage> dragImg;
    std::shared_ptr<IDragOrderImagesSet> dragSet;
    QVariant val;
    const auto ev = static_cast<TMainObservedEvent>(0);

    // One refused operation: op is both the trace label and the middle of the expected text, and
    // tail is its ending. For popupAdd the full text is "TThreadTaskWebSvcQueue.popupAdd:
    // available only on main thread !".
    struct Case {
        const char* op;
        std::function<void()> call;
        const char* tail;
    };
    // The ending shared by most entries, including the space before the exclamation mark. The
    // texts are compared exactly, so the entries that end differently spell out their own tail.
    const char* bang = ": available only on main thread !";
    const Case cases[] = {
        { "BeginDrag", [&] { proxy.BeginDrag(nullptr, nullptr, QImage(), Qt::CopyAction, Qt::CopyAction); }, bang },
        { "dragObjectIsImage", [&] { proxy.dragObjectIsImage(drag); }, bang },
        { "dragObjectAsImage", [&] { proxy.dragObjectAsImage(drag, dragImg); }, bang },
        { "dragObjectIsImagesSet", [&] { proxy.dragObjectIsImagesSet(drag); }, bang },
        { "dragObjectAsImagesSet", [&] { proxy.dragObjectAsImagesSet(drag, dragSet); }, bang },
        { "popupAdd", [&] { proxy.popupAdd(nullptr); }, bang },
        { "popupClose", [&] { proxy.popupClose(nullptr); }, bang },
        { "calcPopupLevel", [&] { proxy.calcPopupLevel(nullptr); }, bang },
        { "popupShownGet", [&] { proxy.popupShownGet(0); }, bang },
        { "setWorkflowType", [&] { proxy.setWorkflowType(static_cast<TWorkflowType>(0)); }, bang },
        { "getWorkflowType", [&] { proxy.getWorkflowType(); }, bang },
        { "goWorkflowStep", [&] { proxy.goWorkflowStep(nullptr, true, true); }, bang },
        { "goWorkflowNext", [&] { proxy.goWorkflowNext(true); }, bang },
        { "goWorkflowPrevious", [&] { proxy.goWorkflowPrevious(true); }, bang },
        { "WorkflowStep", [&] { proxy.WorkflowStep(); }, bang },
        { "setWorkflowStepVisible", [&] { proxy.setWorkflowStepVisible(nullptr, true); }, bang },
        { "getWorkflowStepVisible", [&] { proxy.getWorkflowStepVisible(nullptr); }, bang },
        { "setWorkflowStepMax", [&] { proxy.setWorkflowStepMax(nullptr); }, bang },
        { "setWorkflowStepNextMax", [&] { proxy.setWorkflowStepNextMax(nullptr); }, bang },
        { "setWorkflowBreadCrumbVisible", [&] { proxy.setWorkflowBreadCrumbVisible(true); }, bang },
        { "getWorkflowBreadCrumbVisible", [&] { proxy.getWorkflowBreadCrumbVisible(); }, bang },
        { "hasActionNextClick", [&] { proxy.hasActionNextClick(); }, bang },
        { "hasActionPreviousClick", [&] { proxy.hasActionPreviousClick(); }, bang },
        { "ActionNextClick", [&] { proxy.ActionNextClick(); }, bang },
        { "ActionPreviousClick", [&] { proxy.ActionPreviousClick(); }, bang },
        { "BitmapCacheCtrlStartUse", [&] { proxy.BitmapCacheCtrlStartUse(nullptr); }, bang },
        { "BitmapCacheCtrlEndUse", [&] { proxy.BitmapCacheCtrlEndUse(nullptr, true); }, bang },
        { "BitmapCacheCtrlDestroyed", [&] { proxy.BitmapCacheCtrlDestroyed(nullptr); }, bang },
        { "EventObserverRegister", [&] { proxy.EventObserverRegister(nullptr, ev); }, bang },
        { "EventObserverUnregister", [&] { proxy.EventObserverUnregister(nullptr, ev); }, bang },
        { "SetZoomFactor", [&] { proxy.SetZoomFactor(100); }, bang },
        { "SetThumbnailsFactor", [&] { proxy.SetThumbnailsFactor(100); }, bang },
        { "SetThumbnailsBigFactor", [&] { proxy.SetThumbnailsBigFactor(100); }, bang },
        { "SetThumbnailsOvwFactor", [&] { proxy.SetThumbnailsOvwFactor(100); }, bang },
        { "GetWebSvcTemplateVelmoraInfo", [&] { proxy.GetWebSvcTemplateVelmoraInfo(nullptr); }, ": available only on main thread" },
        { "LoadWebSvcTemplateVelmoraInfo", [&] { proxy.LoadWebSvcTemplateVelmoraInfo(1, 2, 3); }, ": available only on main thread" },
        { "GetFieldValueByName", [&] { proxy.GetFieldValueByName(QStringLiteral("TabControlMain"), val); }, ": unexpected call" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const QString expected = QStringLiteral("TThreadTaskWebSvcQueue.") + QLatin1String(c.op) + QLatin1String(c.tail);
        // Refused on the main thread as well as on the worker.
        try {
            c.call();
            ADD_FAILURE() << "not refused on the main thread";
        } catch (const Exception& e) {
            // Compares the class name because the handler would also accept derived classes such
            // as EUser or ECancel.
            EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
            EXPECT_EQ(e.Message(), expected);
        }
        // The same callable runs again as a task; runOnWorker puts the class name in front, hence
        // the added prefix.
        EXPECT_EQ(runOnWorker(q, c.call), QStringLiteral("Exception: ") + expected);
    }
    EXPECT_TRUE(main.Calls().empty()) << "a refused operation never reaches the main window";
}

TEST(WebSvcQueue, ForwardsDataOperationsOnTheCallingThread)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    QString lang;
    Currency rounded = 0;
    EXPECT_EQ(runOnWorker(q, [&] {
                  IMainFrame* frame = TThreadTaskQueueWithoutThread::Current()->mainFrame();
                  // A task must find the queue itself as its main frame, not the fake behind it.
                  // ASSERT_EQ leaves just this lambda, so on a mismatch the outcome would still be
                  // "ok" and the recorded assertion is what fails the test.
                  ASSERT_EQ(frame, static_cast<IMainFrame*>(&q));
                  lang = frame->Lang();
                  rounded = frame->priceRound(Currency(12345));
                  frame->Config();
                  frame->GetOrder();
                  frame->orderChanged();
              }),
              QStringLiteral("ok"));
    EXPECT_EQ(lang, QStringLiteral("fr"));
    EXPECT_EQ(rounded, Currency(12300));
    EXPECT_EQ(main.Ops(), (QStringList { "Lang", "priceRound", "Config", "GetOrder", "orderChanged" }));
    // These operations are passed on directly, so the fake must have seen them on the worker and
    // not on the main thread.
    for (const auto& call : main.Calls())
        EXPECT_FALSE(call.onMain) << call.op.toStdString();
}

TEST(WebSvcQueue, RunsObserverEventsAndWaitLockOnTheMainThread)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    // The task calls from the worker, yet the fake must record the main thread. The calls
    // therefore have to be carried out there while runOnWorker is still waiting, as the record is
    // read right afterwards.
    EXPECT_EQ(runOnWorker(q, [&] {
                  IMainFrame* frame = TThreadTaskWebSvcQueue::Current();
                  frame->GuiWaitLock();
                  frame->EventObservedRaise(static_cast<TMainObservedEvent>(0), nullptr);
                  frame->setProductVisibility(static_cast<TProductVisibilityType>(1),
                                              static_cast<TProductVisibilityMode>(2));
                  frame->GuiWaitUnlock();
              }),
              QStringLiteral("ok"));
    const QStringList expected { "GuiWaitLock", "EventObservedRaise", "setProductVisibility", "GuiWaitUnlock" };
    EXPECT_EQ(main.Ops(), expected);
    for (const QString& op : expected)
        EXPECT_EQ(main.LastOnMain(op), 1) << op.toStdString();
}

TEST(WebSvcQueue, CurrentAndTaskChecks)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    // The test thread is not running a task of this queue, so there is no current queue here.
    EXPECT_EQ(TThreadTaskWebSvcQueue::Current(), nullptr);
    EXPECT_EQ(q.mainFrame(), static_cast<IMainFrame*>(&q));

    // A plain worker queue is not a web-service queue.
    TThreadTaskQueue plain(QCoreApplication::instance(), &main, QStringLiteral("Other"));
    // Three states: -1 until the task has run, then 1 if Current() was null and 0 if it was not.
    // The wait below can thus tell "not run yet" from a wrong answer.
    std::atomic<int> plainCurrent { -1 };
    plain.AddCall([&] { plainCurrent = TThreadTaskWebSvcQueue::Current() == nullptr ? 1 : 0; });
    ASSERT_TRUE(testsupport::waitFor([&] { return plainCurrent.load() != -1; }));
    EXPECT_EQ(plainCurrent.load(), 1);

    // TaskCheckStop and TaskShouldStop follow the running task alone.
    IThreadTaskRef self;
    std::atomic<bool> ready { false };
    std::atomic<int> before { -1 }, after { -1 };
    std::atomic<bool> stopped { false };
    std::atomic<bool> done { false };
    self = q.AddCall([&] {
        IMainFrame* frame = TThreadTaskWebSvcQueue::Current();
        before = frame->TaskShouldStop() ? 1 : 0;
        // Must not throw while no cancellation has been asked for; if it did, ready would stay
        // false and the wait for it would fail.
        frame->TaskCheckStop();
        // Set after the first checks, so the cancellation below cannot arrive before the task has
        // taken its "before" reading.
        ready = true;
        // Limits the polling to ten seconds. If the stop request never shows, the loop ends, after
        // becomes 0 and the test fails instead of hanging.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !frame->TaskShouldStop())
            QThread::msleep(1);
        after = frame->TaskShouldStop() ? 1 : 0;
        // Once a stop has been requested the same call has to throw ECancel. It is caught inside
        // the task so that done is still set.
        try {
            frame->TaskCheckStop();
        } catch (const ECancel&) {
            stopped = true;
        }
        done = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return ready.load(); }));
    // The answer depends on whether the task ended within the cancellation's
    // few turns; what matters is what the task saw.
    self->CancelAsk(ttwm_nowait);
    ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); }));
    EXPECT_EQ(before.load(), 0);
    EXPECT_EQ(after.load(), 1);
    EXPECT_TRUE(stopped);
    self.reset();
}

TEST(WebSvcQueue, WebSvcAddCallQueuesBehindWaitingTasks)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    q.Start();
    // Paused before anything is added, so the worker cannot take A until B and D are also waiting.
    q.SetQueuePaused(true);
    QStringList order;
    std::mutex orderSync;
    auto add = [&](const char* s) {
        std::lock_guard lk(orderSync);
        order << QString::fromLatin1(s);
    };
    q.AddCall([&] {
        add("A");
        IMainFrame* frame = TThreadTaskWebSvcQueue::Current();
        // Runs while A is executing, when B and D are already in the queue. C therefore goes
        // behind both: A is taken, B and D wait, C is appended, giving A, B, D, C.
        frame->WebSvcAddCall([&] { add("C"); });
    });
    q.AddCall([&] { add("B"); });
    // Added from the test thread through the interface. It takes its place behind B and, with the
    // queue paused, must still be waiting at the check below.
    auto direct = static_cast<IMainFrame&>(q).WebSvcAddCall([&] { add("D"); });
    EXPECT_TRUE(direct->IsWaitingForExec());
    q.SetQueuePaused(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return !q.Busy(); }));
    EXPECT_EQ(order, (QStringList { "A", "B", "D", "C" }));
}

TEST(WebSvcQueue, TaskFailuresAreShownOnTheMainThread)
{
    // What a task throws and what ShowEx should then report. A cancellation is expected to arrive
    // too, with an empty message, so silence about it is not the queue's doing.
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString cls;
        QString message;
    };
    const Case cases[] = {
        { "customer refusal", [] { throw EUser(QStringLiteral("Please enter your e-mail")); }, "EUser", "Please enter your e-mail" },
        { "quiet cancellation", [] { throw ECancel(); }, "ECancel", "" },
        { "any other failure", [] { throw std::runtime_error("socket closed"); }, "std", "socket closed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMain main;
        TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
        // Passed without runOnWorker, so the exception leaves the task and the queue has to deal
        // with it.
        auto h = q.AddCall(c.raise);
        // Waits for the report and for the queue to go idle, as the checks below look at both the
        // report and the finished state of the task.
        ASSERT_TRUE(testsupport::waitFor([&] { return !main.shown().empty() && !q.Busy(); }));
        const auto shown = main.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].cls, c.cls);
        EXPECT_EQ(shown[0].message, c.message);
        EXPECT_TRUE(shown[0].onMain);
        EXPECT_TRUE(h->IsDone());
    }
}

TEST(WebSvcQueue, LabClientIsKeptAndReplacedAfterClose)
{
    FakeMain main;
    TThreadTaskWebSvcQueue q(QCoreApplication::instance(), &main, QStringLiteral("WebSvc Queue"));
    int created = 0;
    q.SetClientFactory([&](const std::function<void(THTTPRIO*)>& configure) {
        // Alternates between two addresses, so the first and second clients can be told apart in
        // inits. The slots are never used as real objects here.
        auto* rio = reinterpret_cast<THTTPRIO*>(gRioStorage[created % 2]);
        // Leads to WebSvcInit on the main frame. If that throws, the factory is left before
        // created is increased and no client is returned.
        configure(rio);
        ++created;
        // Any counted object stands for the client here.
        auto owner = std::make_shared<int>(created);
        // The reference shares the count of owner while pointing at its address under another
        // type. The tests compare this pointer and never call through it.
        return ILumLabServiceRef(owner, reinterpret_cast<ILumLabService*>(owner.get()));
    });

    // Not on the worker: refused.
    try {
        static_cast<IMainFrame&>(q).GetWebSvcLum();
        ADD_FAILURE() << "the client lives on the worker thread only";
    } catch (const Exception&) {
    }

    // Holding on to the earlier clients keeps their memory in use, so a newly created one cannot
    // get the same address and the inequality checks below mean something.
    ILumLabServiceRef first, second, third;
    EXPECT_EQ(runOnWorker(q, [&] { first = TThreadTaskWebSvcQueue::Current()->GetWebSvcLum(); }), QStringLiteral("ok"));
    EXPECT_EQ(runOnWorker(q, [&] { second = TThreadTaskWebSvcQueue::Current()->GetWebSvcLum(); }), QStringLiteral("ok"));
    EXPECT_EQ(first, second);
    // The second request got the stored client, and the refused call above never reached the
    // factory.
    EXPECT_EQ(created, 1);
    // Called from the test thread between two tasks; the next request on the worker must then
    // build a new client.
    q.WebSvcLumclose();
    EXPECT_EQ(runOnWorker(q, [&] { third = TThreadTaskWebSvcQueue::Current()->GetWebSvcLum(); }), QStringLiteral("ok"));
    EXPECT_NE(third, first);
    EXPECT_EQ(created, 2);
    ASSERT_EQ(main.inits.size(), 2u);
    EXPECT_EQ(main.inits[0], reinterpret_cast<THTTPRIO*>(gRioStorage[0]));
    EXPECT_EQ(main.inits[1], reinterpret_cast<THTTPRIO*>(gRioStorage[1]));

    // A failed configuration leaves no client and reaches the task.
    q.WebSvcLumclose();
    main.failInit = true;
    // The error from WebSvcInit must pass through the factory and GetWebSvcLum to the task with
    // its class and text unchanged.
    EXPECT_EQ(runOnWorker(q, [&] { TThreadTaskWebSvcQueue::Current()->GetWebSvcLum(); }),
              QStringLiteral("ESystem: bad server address"));
    main.failInit = false;
    ILumLabServiceRef fourth;
    // After the failure a plain retry has to succeed, which shows that no half-configured client
    // was kept.
    EXPECT_EQ(runOnWorker(q, [&] { fourth = TThreadTaskWebSvcQueue::Current()->GetWebSvcLum(); }), QStringLiteral("ok"));
    EXPECT_NE(fourth, third);
}
