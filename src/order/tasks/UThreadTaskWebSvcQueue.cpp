/*
 * Gives code on a worker thread one object through which it reaches both the lab service and the
 * main window. Operations the queue answers itself are written out by hand; the macros at the end
 * generate the rest, and those that reach the main window first pass through target, which insists
 * on a main frame. The lab client belongs to the worker: WebSvcLumclose merely raises an atomic
 * flag, and GetWebSvcLum acts on it at its next call. The client factory is guarded by a mutex.
 */
#include "UThreadTaskWebSvcQueue.h"

#include <optional>
#include <type_traits>

namespace {

[[noreturn]] void refuse(const char* op, const char* what)
{
    throw Exception(QStringLiteral("TThreadTaskWebSvcQueue.") + QLatin1String(op) + QLatin1String(what));
}

// Runs f on the main thread through the queue's synchronised call and hands
// back its result.
template <class R, class F>
R onMain(F&& f)
{
    if constexpr (std::is_void_v<R>) {
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { f(); });
    } else {
        // The optional spares R a default constructor, since the value is built in place from what
        // f returns.
        std::optional<R> result;
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { result.emplace(f()); });
        return std::move(*result);
    }
}

} // namespace

TThreadTaskWebSvcQueue::TThreadTaskWebSvcQueue(QCoreApplication* app, IMainFrame* main, const QString& thName)
    : TThreadTaskQueue(app, main, thName)
{
}

TThreadTaskWebSvcQueue::~TThreadTaskWebSvcQueue()
{
    // Called here while this class's members and overrides still exist; from the base destructor,
    // virtual calls would no longer reach onThreadStop or ProcessError of this class.
    Shutdown();
}

TThreadTaskWebSvcQueue* TThreadTaskWebSvcQueue::Current()
{
    return dynamic_cast<TThreadTaskWebSvcQueue*>(TThreadTaskQueueWithoutThread::Current());
}

void TThreadTaskWebSvcQueue::SetClientFactory(TClientFactory factory)
{
    std::lock_guard lk(fFactorySync);
    fFactory = std::move(factory);
}

IMainFrame* TThreadTaskWebSvcQueue::mainFrame() const
{
    return const_cast<TThreadTaskWebSvcQueue*>(this);
}

IMainFrame* TThreadTaskWebSvcQueue::target(const char* op) const
{
    if (!fMain)
        throw Exception(QStringLiteral("TThreadTaskWebSvcQueue.") + QLatin1String(op) + QStringLiteral(": no main frame"));
    return fMain;
}

void TThreadTaskWebSvcQueue::onThreadStart()
{
    TThreadTaskQueue::onThreadStart();
    fwebSvc.reset();
    fwebSvcToClose.store(false);
}

void TThreadTaskWebSvcQueue::onThreadStop()
{
    // Released before the base class ends its part, so that the client goes on the worker that
    // used it.
    fwebSvc.reset();
    TThreadTaskQueue::onThreadStop();
}

// A failure the task does not handle reaches the user: the main window shows
// it (and logs it) on the main thread.
void TThreadTaskWebSvcQueue::ProcessError(IThreadTaskForQueue* tsk, const std::exception& ex)
{
    if (tsk && tsk->onProcessError(&ex))
        return;
    MainThreadSynchro([&] { ShowEx(ex, nullptr); });
}

// The operations answered by the queue itself.

ILumLabServiceRef TThreadTaskWebSvcQueue::GetWebSvcLum()
{
    // The client is created, used and released on the worker thread only.
    if (!IsInQueueThread())
        throw Exception(QStringLiteral("TThreadTaskWebSvcQueue.GetWebSvcLum: available only on the queue's thread"));
    if (fwebSvc && !fwebSvcToClose.load())
        return fwebSvc;
    fwebSvc.reset();
    // Cleared before the new client is built: a WebSvcLumclose that arrives during the build stays
    // set and makes the next call build again.
    fwebSvcToClose.store(false);
    TClientFactory factory;
    {
        // The factory is copied so that the lock is not held while it runs; otherwise
        // SetClientFactory would wait for the whole build.
        std::lock_guard lk(fFactorySync);
        factory = fFactory;
    }
    if (!factory)
        throw Exception(QStringLiteral("TThreadTaskWebSvcQueue.GetWebSvcLum: no lab service client available"));
    fwebSvc = factory([this](THTTPRIO* rio) { WebSvcInit(rio); });
    return fwebSvc;
}

IThreadTaskRef TThreadTaskWebSvcQueue::WebSvcAddCall(TProc proc)
{
    return AddCall(std::move(proc), {}, false);
}

void TThreadTaskWebSvcQueue::TaskCheckStop()
{
    if (TaskToCancel())
        throw ECancel();
}

bool TThreadTaskWebSvcQueue::TaskShouldStop()
{
    return TaskToCancel();
}

// Every other operation, generated from its policy.

#define KIOSK_PROXY_Forward(Result, Name, Params, Args) \
    Result TThreadTaskWebSvcQueue::Name Params { return target(#Name)->Name Args; }
// The main frame is fetched before the switch of threads, so a missing one raises on the caller's
// thread.
#define KIOSK_PROXY_OnMain(Result, Name, Params, Args) \
    Result TThreadTaskWebSvcQueue::Name Params \
    { \
        IMainFrame* main = target(#Name); \
        return onMain<Result>([&]() -> Result { return main->Name Args; }); \
    }
#define KIOSK_PROXY_Refuse(Result, Name, Params, Args) \
    Result TThreadTaskWebSvcQueue::Name Params { refuse(#Name, ": available only on main thread !"); }
#define KIOSK_PROXY_RefuseQuiet(Result, Name, Params, Args) \
    Result TThreadTaskWebSvcQueue::Name Params { refuse(#Name, ": available only on main thread"); }
#define KIOSK_PROXY_Unexpected(Result, Name, Params, Args) \
    Result TThreadTaskWebSvcQueue::Name Params { refuse(#Name, ": unexpected call"); }
// Expands to nothing because these bodies stand above; a new Queue operation needs one written by
// hand.
#define KIOSK_PROXY_Queue(Result, Name, Params, Args)

// Pasting the policy onto KIOSK_PROXY_ selects the macro, so an unknown policy does not compile.
#define KIOSK_MAINFRAME_OP(Policy, Result, Name, Params, Args) KIOSK_PROXY_##Policy(Result, Name, Params, Args)
#include "UMainFrameIntfOps.h"
#undef KIOSK_MAINFRAME_OP
