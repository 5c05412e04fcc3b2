/*
 * Decides whether a customer is using the kiosk and drives what depends on the answer: the marker
 * file, the idle countdown and the return to the configured preferences. A change of the popup
 * stack enters through popupStackChanged, which updates the marker and then restarts or stops the
 * idle timer; when that timer runs out, onUserIdleTimer opens the countdown popup. The device
 * watch runs beside this on its own timer, switched by eventReaction, and a reported device change
 * counts as activity. The clean-up hooks are one list for the whole process, guarded by a mutex,
 * while the other state belongs to the window.
 */
#include "UMainFrameSession.h"

#include "UConfig.h"
#include "UCtrlScreenBase.h"
#include "UCtrlPopupLangText.h"
#include "UDebug.h"
#include "UKioskHook.h"
#include "UPopupPanel.h"
#include "UWorkflowSteps.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The clean-ups between two customers, by name. The list is itself a named
// hook of the start-up check: a kiosk whose assembly registered none would
// hand one customer's web log-ins to the next.
class TSessionClearHooks : public TKioskHookBase {
public:
    TSessionClearHooks()
        : TKioskHookBase("TMainFrameSession.SessionClear")
    {
    }
    bool IsSet() const override
    {
        // The mutex is mutable because this const check has to take it too: reading the map while
        // another thread registers a hook would be a data race.
        std::lock_guard lk(lock);
        return !hooks.empty();
    }

    mutable std::mutex lock;
    std::map<QString, std::function<void()>> hooks;
};

// A function-local static is made on first use, so a static object of another source file can
// register its hook whatever the order of initialisation.
TSessionClearHooks& sessionClearHooks()
{
    static TSessionClearHooks list;
    return list;
}

// Listed while the program's static objects are made, so that the start-up
// check sees it before anything registered a clean-up.
[[maybe_unused]] const bool gSessionClearListed = (sessionClearHooks(), true);

} // namespace

TMainFrameSession::TMainFrameSession(TConfig* cfg, QWidget* parent)
    : TMainFrameTools(cfg, parent)
{
    if (fCfg) {
        fThumbFactor = std::clamp(fCfg->ThumbnailsFactor(), kThumbMin, kThumbMax);
        fThumbBigFactor = std::clamp(fCfg->ThumbnailsBigFactor(), kThumbMin, kThumbMax);
        fThumbOvwFactor = std::clamp(fCfg->ThumbnailsOvwFactor(), kThumbMin, kThumbMax);
    }
    // The idle timer gets neither interval nor handler here; userIdleTimerReset sets both each
    // time it starts the countdown.
    fTimerUserIdle.setObjectName(QStringLiteral("TimerUserIdle"));
    RegisterField(QStringLiteral("TimerUserIdle"), &fTimerUserIdle);
    fTimerDeviceWatch.setObjectName(QStringLiteral("TimerDeviceWatch"));
    fTimerDeviceWatch.setInterval(1000);
    QObject::connect(&fTimerDeviceWatch, &QTimer::timeout, this, [this] { TimerDeviceWatchTimer(); });
    RegisterField(QStringLiteral("TimerDeviceWatch"), &fTimerDeviceWatch);
}

TMainFrameSession::~TMainFrameSession()
{
    fTimerUserIdle.stop();
    fTimerDeviceWatch.stop();
}

// -------------------------------------------------------------- factors

void TMainFrameSession::thumbFactorSet(float& field, float fact, void (TConfig::*save)(float))
{
    // One body serves the three factors, so field and save have to belong to the same one. The
    // value is brought into 50 to 400 before the observers hear of it: 500 is kept as 400, 10 as
    // 50.
    TCtrlScreenBase::mainThreadCheck();
    if (fact == field)
        return;
    field = std::clamp(fact, kThumbMin, kThumbMax);
    EventObservedRaise(moe_thumbnailsSize, nullptr);
    // A kiosk customer's choice lasts for that customer only.
    if (fCfg && (!catalogueLoaded() || !IsKiosk()))
        (fCfg->*save)(field);
}

void TMainFrameSession::SetThumbnailsFactor(float fact)
{
    thumbFactorSet(fThumbFactor, fact, &TConfig::SetThumbnailsFactor);
}

void TMainFrameSession::SetThumbnailsBigFactor(float fact)
{
    thumbFactorSet(fThumbBigFactor, fact, &TConfig::SetThumbnailsBigFactor);
}

void TMainFrameSession::SetThumbnailsOvwFactor(float fact)
{
    thumbFactorSet(fThumbOvwFactor, fact, &TConfig::SetThumbnailsOvwFactor);
}

// ------------------------------------------------------ customer session

bool TMainFrameSession::isUserPrefChanged()
{
    // For a kiosk customer the setters leave the configuration alone, so it can serve here as the
    // reference. Elsewhere a choice is saved as it is made, and there is no session to detect from
    // it.
    if (!fCfg || !IsKiosk() || !catalogueLoaded())
        return false;
    return GetZoomFactor() != fCfg->ZoomFactor() || fThumbFactor != fCfg->ThumbnailsFactor()
        || fThumbBigFactor != fCfg->ThumbnailsBigFactor() || fThumbOvwFactor != fCfg->ThumbnailsOvwFactor()
        || fLanguage != fCfg->Language();
}

bool TMainFrameSession::isCustomerSessionActive()
{
    if (!catalogueLoaded())
        return false;
    // One true condition is enough. A customer still on the home step, with no popup and no order,
    // has a session once the zoom is at 150 while the configuration says 100.
    return Popups().Count() > 0 || orderInUse() || WorkflowStep() != &WorkflowSteps::TCtrlTileChoiceHomeProducts
        || isUserPrefChanged();
}

bool TMainFrameSession::isUserIdleBlocked()
{
    // Without a catalogue the answer is "blocked", which keeps the idle timer stopped while the
    // kiosk is not connected.
    if (!catalogueLoaded())
        return true;
    // A single blocking popup anywhere in the stack decides; the active step is asked only when no
    // popup objects.
    for (int i = 0; i < Popups().Count(); ++i)
        if (IMainPopupControllerRef p = Popups().popupShownGet(i); p && p->userIdleBlocked())
            return true;
    if (IMainControllerRef step = activeStepController())
        return step->userIdleBlocked();
    return false;
}

void TMainFrameSession::kioskUserPrefRestore()
{
    if (!fCfg || !catalogueLoaded() || !IsKiosk() || fCloseMode == TCloseMode::CloseAsked)
        return;
    // The configuration is not written back by these calls: the test above has made sure of kiosk
    // use with a catalogue, the case in which the setters skip saving.
    SetZoomFactor(fCfg->ZoomFactor());
    SetThumbnailsFactor(fCfg->ThumbnailsFactor());
    SetThumbnailsBigFactor(fCfg->ThumbnailsBigFactor());
    SetThumbnailsOvwFactor(fCfg->ThumbnailsOvwFactor());
    if (fCfg->Language() != fLanguage)
        kioskLanguageRestore(fCfg->Language());
}

void TMainFrameSession::kioskLanguageRestore(const QString& lang)
{
    fLanguage = lang;
    try {
        languagePopupOpen(TCtrlPopupLangMode::LangLoad);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.kioskUserPrefRestore"), e);
    }
}

QString TMainFrameSession::KioskInUsePath()
{
    return fCfg ? fCfg->GetKioskInUsePath() : QString();
}

void TMainFrameSession::kioskInUseFileUpdate()
{
    if (!IsKiosk())
        return;
    const QString path = KioskInUsePath();
    if (path.isEmpty())
        return;
    if (isCustomerSessionActive()) {
        // A marker that exists is left as it was written, so a session running past midnight keeps
        // the date on which its marker was made.
        if (QFileInfo::exists(path))
            return;
        QFile f(path);
        // In the machine's regional format, whatever language the customer
        // chose: the companion program reads it.
        const QByteArray text = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            // The marker only tells the companion program that a customer is
            // here: an order change never fails for it.
            LogErrorFmt(QStringLiteral("Failed to create FileKioskInUsePath : %s"), { f.errorString() });
            // A partly written marker is closed and taken away again; since it is then absent, the
            // next update during the session tries to create it anew.
            f.close();
            QFile::remove(path);
        }
        return;
    }
    if (QFileInfo::exists(path) && !QFile::remove(path))
        LogErrorFmt(QStringLiteral("TMainNavi.kioskInUseFileUpdate: cannot delete %s"), { path });
}

// ------------------------------------------------------------- user idle

void TMainFrameSession::userIdleTimerReset()
{
    // Without a configuration the time is 0, which switches the idle watch off, as does any value
    // that is not positive. A setting of 90 gives an interval of 90000 ms.
    const int seconds = fCfg ? fCfg->KioskTurnOverTimer() : 0;
    if (seconds <= 0 || !IsKiosk() || !isCustomerSessionActive() || isUserIdleBlocked()) {
        fTimerUserIdle.stop();
        return;
    }
    // The countdown popup drives the timer while it is shown.
    if (TPopupPanel* panel = PopupPanel(QStringLiteral("PanelPopupUserIdle")); panel && panel->isVisible())
        return;
    fTimerUserIdle.stop();
    fTimerUserIdle.setInterval(seconds * 1000);
    // Drops whatever is connected to the timeout, including a handler the countdown popup
    // attached, so that a single handler is left and one timeout is answered once.
    QObject::disconnect(&fTimerUserIdle, &QTimer::timeout, nullptr, nullptr);
    fUserIdleHandler = QObject::connect(&fTimerUserIdle, &QTimer::timeout, this, [this] { onUserIdleTimer(); });
    fTimerUserIdle.start();
}

// The situation may have changed while the timer ran, so both conditions are tested again. If one
// fails, userIdleTimerReset meets the same answers and stops the timer.
void TMainFrameSession::onUserIdleTimer()
{
    if (isUserIdleBlocked() || !isCustomerSessionActive()) {
        userIdleTimerReset();
        return;
    }
    // The timer repeats by default; stopped here, it cannot fire a second time while the popup is
    // being opened.
    fTimerUserIdle.stop();
    userIdlePopupShow();
}

void TMainFrameSession::userIdlePopupShow()
{
    try {
        popupPush(PopupClasses::TCtrlPopupUserIdle);
    } catch (const std::exception& e) {
        // A countdown that cannot open must not leave the abandoned order
        // to the next customer.
        LogError(QStringLiteral("TMainNavi.onUserIdleTimer"), e);
        orderCancelAndUserPrefReset();
    }
}

// ---------------------------------------------------------- device watch

void TMainFrameSession::EventObserverRegister(IMainObserverRef observer, TMainObservedEvent evtype)
{
    // A further observer of moe_devices needs a first report even if no drive has moved since, so
    // the flag makes the next tick raise the event regardless.
    TMainFrameTools::EventObserverRegister(std::move(observer), evtype);
    if (evtype == moe_devices)
        fDeviceWatchReport = true;
}

void TMainFrameSession::eventReaction(TMainObservedEvent evtype, void* data)
{
    const auto watched = TMainObservedEvent(reinterpret_cast<quintptr>(data));
    // For these two events data is not a pointer but the number of the event whose observation
    // starts or ends. For other events the cast value is not used.
    if (evtype == moe_observedStart && watched == moe_devices) {
        fDeviceWatchReport = true;
        if (Zebdesign() != zebd_mobile)
            fTimerDeviceWatch.start();
    } else if (evtype == moe_observedEnd && watched == moe_devices) {
        fTimerDeviceWatch.stop();
    }
    TMainFrameTools::eventReaction(evtype, data);
}

void TMainFrameSession::deviceWatchNudge()
{
    // The tick runs from the event loop, not inside the caller, and is dropped if the window is
    // gone or the watch has been stopped by then.
    QTimer::singleShot(0, this, [this] {
        if (fTimerDeviceWatch.isActive())
            TimerDeviceWatchTimer();
    });
}

void TMainFrameSession::TimerDeviceWatchTimer()
{
    try {
        quint32 tick = 0;
        void* data = nullptr;
        const bool changed = deviceRootRefresh(tick, data);
        // Silent only when nothing was reported, no observer waits for a first report and the
        // counter stands still. With 7 remembered, a tick of 8 is raised even if changed is false.
        if (!changed && !fDeviceWatchReport && tick == fRootFolderTick)
            return;
        // A device plugged in counts as activity.
        userIdleTimerReset();
        EventObservedRaise(moe_devices, data);
        // Remembered only after the event was raised: if an observer throws, the old counter and
        // the flag stay, and the next tick tries again.
        fRootFolderTick = tick;
        fDeviceWatchReport = false;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.TimerDeviceWatchTimer"), e);
    }
}

// --------------------------------------------------- session clear hooks

void TMainFrameSession::SessionClearHookAdd(const QString& name, std::function<void()> hook)
{
    TSessionClearHooks& list = sessionClearHooks();
    std::lock_guard lk(list.lock);
    // A second hook under the same name replaces the first. The map sorts by name, and that is
    // also the order in which the hooks run.
    list.hooks[name] = std::move(hook);
}

void TMainFrameSession::SessionClearHookRemove(const QString& name)
{
    TSessionClearHooks& list = sessionClearHooks();
    std::lock_guard lk(list.lock);
    list.hooks.erase(name);
}

QStringList TMainFrameSession::SessionClearHookNames()
{
    TSessionClearHooks& list = sessionClearHooks();
    std::lock_guard lk(list.lock);
    QStringList names;
    for (const auto& entry : list.hooks)
        names << entry.first;
    return names;
}

// The hooks are copied under the lock and run without it, so a hook may itself add or remove hooks
// without a deadlock. One removed meanwhile still runs from the copy. A hook that throws is logged
// and the next ones still run.
void TMainFrameSession::sessionClearHooksRun()
{
    std::vector<std::pair<QString, std::function<void()>>> hooks;
    {
        TSessionClearHooks& list = sessionClearHooks();
        std::lock_guard lk(list.lock);
        hooks.assign(list.hooks.begin(), list.hooks.end());
    }
    for (const auto& [name, hook] : hooks) {
        try {
            hook();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TMainNavi.sessionClear(%1)").arg(name), e);
        }
    }
}

// ------------------------------------------------------ queues and memory

void TMainFrameSession::setQueuesPaused(bool paused)
{
    // Only a pause can be refused; a resume passes through even when the web service queue is
    // busy, so the sources cannot be kept paused by this test.
    if (paused && webSvcQueueBusy()) {
        LogDebug(QStringLiteral("TMainNavi.setQueuesPaused(true): ignored, webSvc queue busy"));
        return;
    }
    sourcesQueuesPaused(paused);
}

void TMainFrameSession::memoryCleanUp()
{
    LogInfoFmt(QStringLiteral("TMainNavi.memoryCleanUp: start%s"), { AppMemoryUsageStrRelease() });
    bitmapCacheCleanUp();
    LogInfoFmt(QStringLiteral("TMainNavi.memoryCleanUp: end%s"), { AppMemoryUsageStrRelease() });
    if (GetDebugMode())
        bitmapCacheDebugDump();
}

void TMainFrameSession::popupStackChanged()
{
    // The lower layers take in the new stack first, as the session predicate and the idle test
    // below both read it.
    TMainFrameTools::popupStackChanged();
    // An open popup is part of a session: the marker and the idle timer
    // follow the stack.
    kioskInUseFileUpdate();
    userIdleTimerReset();
    checkBluetoothService();
}
