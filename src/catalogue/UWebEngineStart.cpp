#include "UWebEngineStart.h"

#include "IKioskWebEngine.h"
#include "UDebug.h"
#include "UKioskModule.h"

#include <QCoreApplication>

#include <cerrno>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// The engine's own switch: it then starts its pages without a sandbox.
constexpr char kSandboxOffVar[] = "QTWEBENGINE_DISABLE_SANDBOX";

// Whether this process may make a user namespace, tried as the engine will
// try it: in a child, so that this process stays as it is.
bool userNamespacesOffered()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TWebEngineSandbox& sandboxTaken()
{
    static TWebEngineSandbox s;
    return s;
}
std::atomic_bool enginePrepared { false };
std::atomic_bool engineDecisionLogged { false };

} // namespace

TWebEngineSandbox WebEngineSandboxDecide(bool runningAsRoot, bool userNamespaces, bool offAlready)
{
    if (offAlready)
        return { false, QStringLiteral("switched off by %1").arg(QLatin1String(kSandboxOffVar)) };
    if (runningAsRoot)
        return { false, QStringLiteral("the kiosk runs as root") };
    if (!userNamespaces)
        return { false, QStringLiteral("the system gives no user namespace") };
    return { true, QString() };
}

void WebEngineStartPrepare()
{
    if (enginePrepared.exchange(true))
        return;
    // The engine shares the window's OpenGL contexts; the application
    // object reads this when it is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const bool root = geteuid() == 0;
    const bool off = qEnvironmentVariableIsSet(kSandboxOffVar);
    // Where the answer is known already no child is made to ask.
    const bool userNamespaces = !root && !off && userNamespacesOffered();
    sandboxTaken() = WebEngineSandboxDecide(root, userNamespaces, off);
    if (!sandboxTaken().on)
        qputenv(kSandboxOffVar, "1");
}

const TWebEngineSandbox& WebEngineSandboxTaken()
{
    return sandboxTaken();
}

void WebEngineStartLog()
{
    if (!enginePrepared || engineDecisionLogged.exchange(true))
        return;
    const TWebEngineSandbox& s = sandboxTaken();
    if (s.on)
        LogInfo(QStringLiteral("Web pages run in the browser's sandbox"));
    else
        LogInfo(QStringLiteral("Web pages run without the browser's sandbox: ") + s.reason);
}

IKioskWebEngine* WebEngineModule()
{
    // Loaded when the first page is shown, once.
    static IKioskWebEngine* const engine = [] {
        QString error;
        auto entry = reinterpret_cast<TKioskWebEngineEntry>(KioskModuleEntry(QStringLiteral("kiosk_web"), KIOSK_WEB_ENGINE_ENTRY, kKioskWebEngineInterface, error));
        IKioskWebEngine* made = entry ? entry() : nullptr;
        if (!made)
            LogErrorFmt(QStringLiteral("The embedded browser's module %s cannot be loaded: %s"),
                        { KioskModulePath(QStringLiteral("kiosk_web")), error });
        return made;
    }();
    return engine;
}
