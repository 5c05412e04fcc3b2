#include "MainForm.h"

#include "LumLabService.h"
#include "UAppStart.h"
#include "UConfig.h"
#include "UConnecEndpoints.h"
#include "UCtrlPopupBase.h"
#include "UCtrlPopupLangText.h"
#include "UCtrlPopupWebBrowserBase.h"
#include "UImageTransfer.h"
#include "UKioskHook.h"
#include "UFullScreen.h"
#include "UMainFrameTools.h"
#include "UVirtualKeyboard.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UQzFileSystemRes.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UQzguiVarSizeListViewExt.h"
#include "UDebug.h"
#include "UCdRecorderPresence.h"
#include "UDeviceChangeMonitor.h"
#include "ULangLoad.h"
#include "ULangTexts.h"
#include "UOrderBitmapCache.h"
#include "UOrderSend.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UQzFileSystemDrives.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UTools.h"
#include "UWorkflowSteps.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kHiddenClicks = 10;
constexpr int kLocalOrderKeepDays = 14;

// The language popup on its panel: the popup widget of the language
// dictionaries, driven as a controller of the popup stack.
class TCtrlPopupLangTextHard : public TCtrlPopupHard {
public:
    TCtrlPopupLangTextHard(IMainFrame* main, TPopupPanel* bg, TCtrlPopupLangMode mode)
        : TCtrlPopupHard(main, bg)
        , fMode(mode)
    {
    }
    ~TCtrlPopupLangTextHard() override
    {
        if (fPopup)
            fPopup->deleteLater();
    }

    void OnOpen(IMainFrame* main) override
    {
        TCtrlPopupHard::OnOpen(main);
        TLangPopupHost host;
        std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
        auto* navi = dynamic_cast<TMainNavi*>(main);
        host.languageSet = [navi](const QString& iso, bool save) {
            if (navi)
                navi->languageSet(iso, save);
        };
        // The load runs on the web-service queue; the popup's wait ends on
        // the main thread once it is over, failed or not.
        host.startLoad = [navi, weak](TCtrlPopupLangMode mode) {
            auto ended = [weak] {
                if (auto self = std::dynamic_pointer_cast<TCtrlPopupLangTextHard>(weak.lock()))
                    if (self->fPopup)
                        self->fPopup->LoadEnded();
            };
            if (!navi)
                ended();
            else if (mode == TCtrlPopupLangMode::LangsExport)
                navi->languagesExportStart(ended);
            else
                navi->languageLoadStart(ended);
        };
        host.closeSelf = [this] { Close(); };
        host.closeAll = [main] { main->popupClose(nullptr); };
        fPopup = new TCtrlPopupLangText(host, Background(), fMode);
        fPopup->setGeometry(Background()->rect());
        fPopup->show();
        fPopup->OnOpen();
    }
    void OnClose() override
    {
        if (fPopup)
            fPopup->OnClose();
        TCtrlPopupHard::OnClose();
    }
    void OnResize(QWidget* parent) override
    {
        if (fPopup) {
            fPopup->setGeometry(Background()->rect());
            fPopup->OnResize();
        }
    }
    void OnBackgroundClick() override
    {
        if (fPopup)
            fPopup->OnBackgroundClick();
    }

private:
    TCtrlPopupLangMode fMode;
    QPointer<TCtrlPopupLangText> fPopup;
};

// The latest a language check asked before the home screen's first paint
// waits for it.
constexpr int kLanguageCheckLatestMs = 3000;

quint32 maxBitmapSizeFallback()
{
    // The largest bitmap side used when no OpenGL context can be asked;
    // KIOSK_MAX_BITMAP_SIZE sets it for a given machine.
    bool ok = false;
    const quint32 v = qEnvironmentVariableIntValue("KIOSK_MAX_BITMAP_SIZE", &ok);
    return ok && v >= 256 ? v : 8192;
}

// ended, run on the main thread while the window lives.
std::function<void()> endedOnMain(QPointer<TMainNavi> self, std::function<void()> ended)
{
    return [self, ended] {
        QMetaObject::invokeMethod(qApp, [self, ended] {
            if (self)
                ended();
        }, Qt::QueuedConnection);
    };
}

} // namespace

TMainNavi::TMainNavi(TConfig* cfg, const TKioskWorld& world, QWidget* parent)
    : TMainFrameConnection<TMainFrameSession>(cfg, parent)
    , fWorld(world)
{
    formCreate(world);
}

void TMainNavi::formCreate(const TKioskWorld& world)
{
    LogDebug(QStringLiteral("TMainNavi.FormCreate"));
    setWindowTitle(TAppTools::GetAppNameStr() + QLatin1Char(' ') + TAppTools::GetAppVersionStr());
    SetMaxBitmapSizeFallback(maxBitmapSizeFallback());
    try {
        fTilePicturesAhead = std::make_unique<TResourceFilesAhead>(this, TCtrlTileChoiceHomeProducts::TilePictureNames(),
                                                                   QStringLiteral("jpg"));
        TabControlMain()->setEnabled(true);
        buildStartTab();
        // Everything the libraries leave to the program, before anything
        // starts; a hook left empty is reported here.
        KioskAssemble(*this, world);
        TKioskHooks::Check();
        // The lists' margins of the last run: the first layouts use them.
        if (fCfg)
            TQzguiVarSizeListViewExtBase::globalStyleInfoLoadFromFile(fCfg->CalcStyleInfoPath());
        workflowInit();
        // The photo sources outlive an order: a new kiosk customer gets
        // them reset, a customer at home keeps the pictures loaded.
        workflowDataKeep(typeid(TWorkflowDataSource),
                         [](IWorkflowData& data) { static_cast<TWorkflowDataSource&>(data).Reset(); });
        // A drive that comes or goes is seen at once, not at the next tick;
        // so is a disc recorder (unless a disc is being burnt: the recorder
        // is busy then, and stays).
        fCdRecorders = std::make_unique<TCdRecorderPresence>(world.discRecorderScan ? world.discRecorderScan
                                                                                    : TCdRecorderPresence::DefaultScan());
        fCdRecorders->Refresh();
        fDeviceMonitor = std::make_unique<TDeviceChangeMonitor>([this] {
            deviceWatchNudge();
            TPopupPanel* burning = PopupPanel(QStringLiteral("PanelPopupCdBurner"));
            if (fCdRecorders && !(burning && burning->isVisible()))
                fCdRecorders->Refresh();
        });
        fBitmapCache = std::make_unique<TOrderBitmapCache>(this);
        fWebSvcQueue = std::make_unique<TThreadTaskWebSvcQueue>(qApp, this, QStringLiteral("WebSvc Queue"));
        // The queue's lab client: created on the worker at its first lab
        // call, configured by WebSvcInit.
        fWebSvcQueue->SetClientFactory(TWebSvcConnection::ClientFactory());
        fWebSvcQueue->Start();

        if (fCfg) {
            try {
                if (fCfg->DoOpOnFirstAppVersionBoot())
                    LogInfo(QStringLiteral("First boot of this version of application."));
            } catch (const std::exception& e) {
                LogFatal(QStringLiteral("TMainNavi.FormCreate/first boot"), e);
            }
        }
        if (auto* app = dynamic_cast<TKioskApplication*>(qApp))
            app->SetExceptionHandler([this](const std::exception& ex) { AppException(ex); });
        TimerQueue()->setInterval(500);
        TimerQueue()->start();

        // The launch mode of the command line: an update run copies itself
        // and stops here, as does a start that launches a downloaded update.
        if (updatePolicyAtStart())
            return;
        if (GetLaunchMode() == TLaunchMode::InitData) {
            setWindowFlag(Qt::FramelessWindowHint, true);
            resize(600, 110);
        }

        fTimerBackupAuto.setObjectName(QStringLiteral("TimerBackupAuto"));
        QObject::connect(&fTimerBackupAuto, &QTimer::timeout, this, [this] { TimerBackupAutoTimer(); });
        const int delay = fCfg ? fCfg->BackupAutoDelayS() : 0;
        if (delay >= 1) {
            fTimerBackupAuto.setInterval(delay * 1000);
            fTimerBackupAuto.start();
        }
        fTimerPopUpHiddenClick.setObjectName(QStringLiteral("TimerPopUpHiddenClick"));
        fTimerPopUpHiddenClick.setInterval(2000);
        QObject::connect(&fTimerPopUpHiddenClick, &QTimer::timeout, this, [this] { TimerPopUpHiddenClickTimer(); });
        // The title bar's presses reach the window's application-wide event
        // filter (installed at the end of the creation): filtering the bar
        // itself as well counted every click twice.
        RegisterField(QStringLiteral("LayoutBarTitle"), fTopToolBar);

        debugInfoUpdate();

        if (fCfg && !fCfg->IOerrorMsg().isEmpty())
            ShowError(QStringLiteral("Configuration file problem :\r\n") + fCfg->IOerrorMsg(), [this] { startLangLoad(); });
        else
            startLangLoad();

        if (GetLaunchMode() == TLaunchMode::InitData && fCfg)
            fCfg->SetLanguage(QString());
        if (GetZoomFactor() != 100)
            ZoomApply();
        keyboardLanguageSet();
        // A keyboard that an earlier kiosk left on the screen goes now,
        // whatever the lab answers and whenever; and a kiosk's fields get
        // the keyboard from the first screen on (the connection page's too).
        TVirtualKeyboardService::Instance().LeftKeyboardsEnd();
        keyboardSetUp();
        // The actions of the configured use mode (Exit is not offered in
        // kiosk use).
        actionsOnUseModeApplied(isFullScreen(), Zebdesign());
        updateTopBarInfo();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.FormCreate"), e);
        throw;
    }
    qApp->installEventFilter(this);
    fUserActivityHooked = true;
}

TMainNavi::~TMainNavi()
{
    try {
        LogDebug(QStringLiteral("TMainNavi.FormDestroy called"));
        try {
            deleteUserStepsList();
        } catch (const EToDo&) {
            // No step history kept yet.
        }
        if (fUserActivityHooked) {
            qApp->removeEventFilter(this);
            fUserActivityHooked = false;
        }
        TimerQueue()->stop();
        languageTasksCancel();
        if (auto* app = dynamic_cast<TKioskApplication*>(qApp))
            app->SetExceptionHandler(nullptr);

        OnBackupAuto(true);
        TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
        activeStepClose();
        popupCloseAll();
        // The widgets the screens let go of (a cart's lines, a closed box)
        // go while the window they call on is whole, not among its children
        // once it is half destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing on screen asks for work any more: the workers stop before
        // anything they use goes - the web-service queue, and the photo
        // sources' queues also when a list still holds them. No worker may
        // run while the window's base classes are destroyed.
        fWebSvcQueue.reset();
        QzfsSetImageCopyQueueProvider(nullptr);
        if (auto wk = workflowDataSourceIfAny())
            wk->Stop();
        // What the workers handed to the main thread goes now, while the
        // window is whole.
        TThreadTaskQueueWithoutThread::ProcessPostedMainThreadCalls();
        eventsClear();
        TimerDeviceWatch()->stop();
        fDeviceMonitor.reset();
        fCdRecorders.reset();
        TimerUserIdle()->stop();
        bluetoothServiceFree();
        if (fBitmapCache) {
            try {
                BitmapCacheCtrlDestroyed(this);
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TMainNavi.FormDestroy / BitmapCacheCtrlDestroyed"), e);
            }
            fBitmapCache->ClearAll();
        }
        workflowDataClose();
        fOrder.reset();
        fDraggedFiles.reset();
        fRootFolder.reset();
        // The catalogue's pictures (photo-book backgrounds, template
        // pictures) and the resource pictures leave the bitmap cache before
        // it goes.
        Connection().ReleaseShopInfo();
        fDropImgSquare = fDropImgLandscape = fDropImgPortrait = nullptr;
        fResImages.clear();
        fBitmapCache.reset();
        guiQueueClose();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.FormDestroy"), e);
    }
}

void TMainNavi::buildStartTab()
{
    fTabItemStart = new QWidget(TabControlMain());
    fTabItemStart->setObjectName(QStringLiteral("TabItem_0000appStart"));
    auto* lay = new QVBoxLayout(fTabItemStart);
    lay->addStretch(2);
    auto* title = new QLabel(TAppTools::GetAppNameStrForUI(), fTabItemStart);
    title->setObjectName(QStringLiteral("LabelAppStartTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("V") + TAppTools::GetAppVersionStr(), fTabItemStart);
    version->setObjectName(QStringLiteral("LabelAppStartVersion"));
    version->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    lay->addWidget(version);
    lay->addStretch(3);
    TabControlMain()->addWidget(fTabItemStart);
    TabControlMain()->setCurrentWidget(fTabItemStart);
}

void TMainNavi::ShowAtStart()
{
    const TQzUseMode mode = QzUseMode();
    if (GetLaunchMode() == TLaunchMode::InitData) {
        show();
    } else if (mode == TQzUseMode::Kiosk || mode == TQzUseMode::FullScreen || mode == TQzUseMode::FullTouchScreen) {
        KioskFullScreenShow(this);
    } else {
        resize(1280, 800);
        show();
    }
    actionsOnUseModeApplied(isFullScreen(), Zebdesign());
}

// ------------------------------------------------------- outside world

QStringList TMainNavi::launchArguments()
{
    return fWorld.arguments ? *fWorld.arguments : TMainFrameSession::launchArguments();
}

TProcessStarter TMainNavi::processStarter()
{
    return fWorld.processStarter ? TProcessStarter(fWorld.processStarter) : TMainFrameSession::processStarter();
}

void TMainNavi::openWithShell(const QString& url)
{
    if (fWorld.shellOpen)
        fWorld.shellOpen(url);
    else
        TMainFrameSession::openWithShell(url);
}

// ------------------------------------------------------------- language

void TMainNavi::startLangLoad()
{
    GuiQueueAddCall([this] { openLanguagePopup(); }, true, nullptr);
}

void TMainNavi::openLanguagePopup()
{
    // A start-up call still queued when the window closes finds the
    // web-service queue gone: there is nothing left to load the languages for.
    if (!fWebSvcQueue)
        return;
    languagePopupOpen(TCtrlPopupLangMode::LangLoad);
}

void TMainNavi::languagePopupOpen(TCtrlPopupLangMode mode)
{
    auto popup
        = TCtrlCommonBase::Create<TCtrlPopupLangTextHard>(this, PopupPanel(QStringLiteral("PanelPopupLangText")), mode);
    popupAdd(popup);
}

TMainLangLoadHost TMainNavi::languageHost()
{
    return TMainLangLoadHost(
        this, [this](const QString& iso, bool save) { languageSet(iso, save); },
        [this] { TCtrlPopupLangText::RetranslateWidgets(this); });
}

void TMainNavi::languageLoadStart(std::function<void()> ended)
{
    // The language in force when the load was asked for; the worker does
    // not read the window's fields.
    const QString lang = Lang();
    const auto endOnMain = endedOnMain(this, std::move(ended));
    try {
        WebSvcAddCall([this, lang, endOnMain] {
            try {
                TMainLangLoadHost host = languageHost();
                TLanguages lg;
                TLangLoad::LanguageLoad(host, lg, lang, true, false);
            } catch (...) {
                endOnMain();
                throw;
            }
            endOnMain();
        });
    } catch (...) {
        endOnMain();
        throw;
    }
}

void TMainNavi::languagesExportStart(std::function<void()> ended)
{
    const auto endOnMain = endedOnMain(this, std::move(ended));
    // What the export changes for its time: the language, the lab's address
    // and the requester's account.
    struct TKept {
        QString lang, server, login, password, folder;
    } kept { Lang(), WebSvcRootUrl(), GetWebSvcAsker()->Login(), GetWebSvcAsker()->Password(),
             // The dictionaries' file names are appended to the folder.
             QDir(fCfg->CalcLanguagesExportPath()).absolutePath() + QLatin1Char('/') };
    const QString asia = fWorld.languagesExportServerAsia.isEmpty() ? ConnecEndpoints()[1].url
                                                                     : fWorld.languagesExportServerAsia;
    const QString europe = fWorld.languagesExportServerEurope.isEmpty() ? ConnecEndpoints()[2].url
                                                                         : fWorld.languagesExportServerEurope;
    auto onMain = [](const std::function<void()>& proc) { TThreadTaskQueueWithoutThread::MainThreadSynchro(proc); };
    auto labAs = [this, onMain](const QString& server, const QString& login, const QString& password) {
        onMain([this, server] { SetWebSvcRootUrl(server); });
        GetWebSvcAsker()->setLogin(login);
        GetWebSvcAsker()->setPassword(password);
    };
    try {
        WebSvcAddCall([this, kept, asia, europe, onMain, labAs, endOnMain] {
            QStringList codes;
            std::exception_ptr failure;
            try {
                QDir().mkpath(kept.folder);
                TMainLangLoadHost host = languageHost();
                TLanguages lg;
                // The list as the kiosk has it, the first file of the export.
                TLanguages::setLanguagesListToUpdate(false);
                lg.getLanguages();
                lg.saveToXmlFile(QDir(kept.folder).filePath(QStringLiteral("lang_choices.xml")));
                static const QStringList asian { QStringLiteral("JA"), QStringLiteral("ZH-CN"), QStringLiteral("ZH-TW"),
                                                 QStringLiteral("KO"), QStringLiteral("MS"), QStringLiteral("EN") };
                const std::vector<TLangChoice> choices = lg.Choices();
                for (const TLangChoice& choice : choices) {
                    labAs(asian.contains(choice.IsoCode.toUpper()) ? asia : europe, QStringLiteral("LANGUAGES_EXPORT_BOT"),
                          QString());
                    if (!TLangLoad::LanguageLoad(host, lg, choice.IsoCode, false, false))
                        continue;
                    codes << choice.IsoCode;
                    // The common part with the zero date, so that any copy of
                    // the lab counts as newer; the application part as cached.
                    if (auto common = TLangTools::LoadLangFromXmlFile(host.CacheFolder(), choice.IsoCode,
                                                                      TLangTools::KindCommon)) {
                        common->LastUpdate = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
                        TLangTools::SaveLangToXmlFile(*common, kept.folder, choice.IsoCode, TLangTools::KindCommon);
                    }
                    const QString app = TLangTools::GetLangFilePath(host.CacheFolder(), choice.IsoCode,
                                                                    TLangTools::KindApp, false);
                    const QString appCopy = TLangTools::GetLangFilePath(kept.folder, choice.IsoCode, TLangTools::KindApp,
                                                                        false);
                    QFile::remove(appCopy);
                    QFile::copy(app, appCopy);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Whatever happened: the kiosk's language, account and lab back.
            try {
                labAs(kept.server, kept.login, kept.password);
                onMain([this, kept] { languageSet(kept.lang, false); });
                TMainLangLoadHost host = languageHost();
                TLanguages lg;
                TLangLoad::LanguageLoad(host, lg, kept.lang, true, false);
            } catch (const std::exception& e) {
                LogFatal(QStringLiteral("TCtrlPopupLangText.AsyncLanguagesExport"), e);
            }
            endOnMain();
            // A failure goes to the queue's report once everything is back.
            if (failure)
                std::rethrow_exception(failure);
            {
                const QString text = QStringLiteral("All languages (") + codes.join(QStringLiteral(", "))
                    + QStringLiteral(") exported to ") + kept.folder + QStringLiteral("!");
                onMain([this, text] { ShowWarning(text, nullptr); });
            }
        });
    } catch (...) {
        endOnMain();
        throw;
    }
}

void TMainNavi::languageCheck()
{
    if (!fLanguageToCheck || !IsOnline())
        return;
    // The check reads the cached dictionaries again and asks the lab for
    // newer ones: on the way to the home screen it took the cores that
    // screen needed. It starts once the screen painted, or at the latest
    // after kLanguageCheckLatestMs (a start that never shows it).
    if (!fHomePaintLogged) {
        if (!std::exchange(fLanguageCheckAfterHome, true))
            QTimer::singleShot(kLanguageCheckLatestMs, this, [this] {
                if (fLanguageCheckAfterHome)
                    languageCheckStart();
            });
        return;
    }
    languageCheckStart();
}

void TMainNavi::languageCheckStart()
{
    fLanguageCheckAfterHome = false;
    if (!fLanguageToCheck || !IsOnline())
        return;
    fLanguageToCheck = false;
    if (GetLaunchMode() == TLaunchMode::InitData || (fLanguageCheckTask && !fLanguageCheckTask->IsDone()))
        return;
    const QString lang = Lang();
    fLanguageCheckTask = WebSvcAddCall([this, lang] {
        // The check's new dictionaries are put in force on the main thread,
        // which then hears of them (moe_language) from inside this task.
        TMainLangLoadHost host(
            this, [this](const QString& iso, bool save) { languageSet(iso, save); },
            [this] {
                fLanguageCheckApplying = true;
                TCtrlPopupLangText::RetranslateWidgets(this);
            });
        TLangLoad::LanguageCheck(host, lang);
    });
}

bool TMainNavi::languageTasksPending()
{
    for (const IThreadTaskRef& task : { fLanguageCheckTask, fLanguageChangedTask })
        if (task && !task->IsDone())
            return true;
    return fLanguageToCheck && IsOnline();
}

void TMainNavi::languageChanged()
{
    fLanguageToCheck = false;
    // The check that put the new dictionaries in force raises the event from
    // inside its own call to the main thread: it is ending, not pending, and
    // its queue waits for this very call.
    const bool fromCheck = std::exchange(fLanguageCheckApplying, false);
    for (const IThreadTaskRef& task : { fLanguageCheckTask, fLanguageChangedTask })
        if (task && !(fromCheck && task == fLanguageCheckTask))
            task->CancelAsk(ttwm_nowait);
    fLanguageChangedTask = GuiQueueAddCall([this] {
        // Everything on screen waits until no popup is open.
        popupWaitAllClosed();
        languageChangedApply();
    }, false, nullptr);
}

void TMainNavi::languageChangedApply()
{
    try {
        if (BreadCrumbBar())
            BreadCrumbBar()->OnLangChanged();
        if (ActiveStep() && !ActiveStep()->OnLangChanged())
            activeStepRebuild();
        updateTopBarInfo();
        cartCaptionUpdate();
    } catch (const std::exception& e) {
        ShowEx(e, nullptr);
    }
}

void TMainNavi::languageTasksCancel()
{
    try {
        for (IThreadTaskRef* task : { &fLanguageCheckTask, &fLanguageChangedTask }) {
            if (*task)
                (*task)->CancelAsk(ttwm_wait);
            task->reset();
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.languageTasksCancel"), e);
    }
}

void TMainNavi::eventReaction(TMainObservedEvent evtype, void* data)
{
    TMainFrameConnection<TMainFrameSession>::eventReaction(evtype, data);
    if (evtype == moe_language)
        languageChanged();
    // A thumbnail factor changed (by any screen's slider): every image list
    // of the window lays its cells out again, the one behind a popup too.
    if (evtype == moe_thumbnailsSize)
        for (TQzguiVarSizeListViewBase* list : findChildren<TQzguiVarSizeListViewBase*>())
            list->askRecalcAll();
    // A product family loaded (or failed): the catalogue's actions follow.
    if (evtype == moe_productVisibility && ShopInfo()) {
        try {
            shopActionsRefresh(false);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TMainNavi.shopActionsUpdate"), e);
        }
    }
    // The whole catalogue in place: the window's next paint is the one the
    // customer waited for. The home screen's tiles may all have been drawn
    // already (a catalogue read from the cache), and then they would not
    // paint again.
    if (evtype == moe_productVisibility && !fHomePaintLogged && getProductVisibility(pvt_all) == pvm_visible)
        update();
}

// -------------------------------------------------------- automatic backup

void TMainNavi::TimerBackupAutoTimer()
{
    OnBackupAuto(false);
    fTimerBackupAuto.start();
}

void TMainNavi::OnBackupAuto(bool force)
{
    // A busy web-service queue may be installing catalogue parts: only the
    // catalogue waits for it. Configuration and order never wait, so a long
    // upload cannot leave the customer's order without a backup.
    const bool webSvcBusy = !force && fWebSvcQueue && fWebSvcQueue->Busy();
    fTimerBackupAuto.stop();
    try {
        if (fCfg)
            fCfg->Save();
        if (webSvcBusy) {
            LogDebug(QStringLiteral("TMainNavi.OnBackupAuto postponed, web svc queue busy"));
        } else if (TShopInfo* shop = ShopInfo(); shop && fCfg) {
            // The catalogue root, when it changed (Save writes only then).
            shop->Save(fCfg);
        }
        // An order that a send is working on is the send's: its worker
        // changes it without waiting for this thread, and writes the backup
        // itself wherever a stop of the kiosk must find it.
        std::unique_lock<std::mutex> orderFree(TOrderSend::OrderHold(), std::try_to_lock);
        if (fOrder && !orderFree.owns_lock())
            LogDebug(QStringLiteral("TMainNavi.OnBackupAuto: the order is being sent, the send keeps its backup"));
        else if (fOrder && fCfg && fOrder->Dirty() && !orderLoadAsking() && (!fOrderLoadFailed || !fOrder->IsEmpty())) {
            fOrderLoadFailed = false;
            fOrder->SaveOrDelete(fCfg->GetFileOrderBackupPath());
        }
        // An idle kiosk installs a downloaded update of the Manual type.
        if (!force && !webSvcBusy && !isCustomerSessionActive())
            updatePolicyAtIdleBackup();
        // The lists' measured margins, when they changed.
        TQzguiVarSizeListViewExtBase::globalStyleInfoSave();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.OnBackupAuto"), e);
    }
}

// --------------------------------------------------------- hidden clicks

void TMainNavi::LayoutBarTitleClick()
{
    fTimerPopUpHiddenClick.stop();
    LogDebug(QStringLiteral("fCptHiddenPanelClick : ") + QString::number(fCptHiddenPanelClick));
    ++fCptHiddenPanelClick;
    if (fCptHiddenPanelClick < kHiddenClicks) {
        fTimerPopUpHiddenClick.start();
        return;
    }
    fCptHiddenPanelClick = 0;
    IMainControllerRef top = popupShownGet(0);
    if (!top)
        top = activeStepController();
    if (top)
        top->taskCancel();
    hiddenBackOfficeShow();
}

bool TMainNavi::isTitleBarPress(QObject* watched, QMouseEvent* e)
{
    // A press anywhere on the bar counts (its texts, the logo, the room
    // between them), but not on its buttons, which do their own work. The
    // filter sees a press on the widget it lands on, then again on each
    // parent the widget passes it to: it is taken once, where it lands.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !fTopToolBar || (widget != fTopToolBar && !fTopToolBar->isAncestorOf(widget)))
        return false;
    const std::pair<quint64, QPointF> press { e->timestamp(), e->globalPosition() };
    if (press == fTitleBarPressLast)
        return false;
    fTitleBarPressLast = press;
    for (QWidget* w = widget; w && w != fTopToolBar; w = w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w))
            return false;
    return true;
}

void TMainNavi::TimerPopUpHiddenClickTimer()
{
    LogDebug(QStringLiteral("TimerPopUpHiddenClickTimer : RESET"));
    fCptHiddenPanelClick = 0;
    fTimerPopUpHiddenClick.stop();
}

bool TMainNavi::eventFilter(QObject* watched, QEvent* e)
{
    // One count per tap. Two quick taps make a double click: the widgets get
    // the second one as a double-click event in place of its press, so that
    // event counts as a tap too (a press seen for the same tap is not
    // counted twice).
    const bool tap = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // An input reaches the main window's window before the widget under it
    // is found: what waited for the popups to close (a screen change, the
    // customer's order coming back) comes first, so that the input acts on
    // the screen the customer is about to see.
    if ((tap || e->type() == QEvent::TouchBegin || e->type() == QEvent::KeyPress) && watched == windowHandle())
        popupWaitersRunNow();
    if (tap && isTitleBarPress(watched, static_cast<QMouseEvent*>(e)))
        LayoutBarTitleClick();
    if (fUserActivityHooked && (e->type() == QEvent::KeyPress || tap))
        userActivity();
    if (!fHomePaintLogged && e->type() == QEvent::Paint)
        homePaintLog(watched);
    return TMainFrameWorkflow::eventFilter(watched, e);
}

void TMainNavi::homePaintLog(QObject* painted)
{
    auto* widget = qobject_cast<QWidget*>(painted);
    QWidget* tab = TabControlMain()->currentWidget();
    if (!widget || !tab || (widget != this && widget != tab && !tab->isAncestorOf(widget)))
        return;
    if (tab->objectName() != WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName()
        || getProductVisibility(pvt_all) != pvm_visible)
        return;
    fHomePaintLogged = true;
    LogInfoFmt(QStringLiteral("Home screen painted, %s s after the program's start"),
               { QString::number(ProcessAgeSeconds(), 'f', 2) });
    if (fLanguageCheckAfterHome)
        QTimer::singleShot(0, this, [this] {
            if (fLanguageCheckAfterHome)
                languageCheckStart();
        });
}

// ------------------------------------------------------ kiosk folders

void TMainNavi::kioskInit()
{
    const quint8 mode = QzConnectionMode();
    if (mode != 21 && mode != 22)
        return;
    const QString base = fCfg->CalcLocalOrdersPath();
    for (const char* sub : { "", "Ready", "Direct", "Archive" })
        QDir().mkpath(QDir(base).filePath(QString::fromLatin1(sub)));
    // Linux keeps no settable creation date: a dated folder's age is its
    // last modification, which its creation set.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-kLocalOrderKeepDays);
    const std::pair<const char*, const char*> folders[] = {
        { "Archive", "TMainNavi.kioskInit(1)/ error deleting dir %s" },
        { "Direct", "TMainNavi.kioskInit(2)/ error deleting dir %s" },
    };
    for (const auto& [sub, errorFmt] : folders) {
        QDir dir(QDir(base).filePath(QString::fromLatin1(sub)));
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (fi.lastModified() > limit)
                continue;
            try {
                if (!QDir(fi.filePath()).removeRecursively())
                    throw EOSError(QStringLiteral("cannot remove ") + fi.filePath());
            } catch (const std::exception& e) {
                LogDebugFmt(QString::fromLatin1(errorFmt), { fi.filePath() }, e);
            }
        }
    }
}

// ------------------------------------------------------------- closing

void TMainNavi::closeEvent(QCloseEvent* e)
{
    runFormClose(e);
}

void TMainNavi::runFormClose(QCloseEvent* e)
{
    if (fCloseMode == TCloseMode::CloseToAsk && GetLaunchMode() == TLaunchMode::Normal) {
        ConfirmYesNo(LangTexts::Shell::DoReallyWantExitApplication.Text({ TAppTools::GetAppNameStr() }),
                     [this] {
                         GuiQueueAddCall([this] {
                             fCloseMode = TCloseMode::CloseAsked;
                             close();
                         }, true, nullptr);
                     },
                     nullptr);
        e->ignore();
        return;
    }
    // A downloaded update waits for the close, or the update folder is
    // emptied; the close goes on whatever happens there.
    try {
        updatePolicyAtClose();
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TMainNavi.FormClose / update"), ex);
    }
    LogDebug(QStringLiteral("TMainNavi.FormClose called"));
    e->accept();
    // Nothing may move, load or show any more: pending navigation and the
    // catalogue and language loads stop before the screens close.
    navigationCancel();
    if (TShopInfo* shop = ShopInfo())
        shop->productInfoLoadCancel();
    languageTasksCancel();
    popupCloseAll();
    bluetoothServiceTerminate();
    activeStepClose();
    // The web page engine kept for the popups goes with the window.
    TCtrlPopupWebBrowserBase::WebBrowserDestroy();
}

void TMainNavi::AppException(const std::exception& ex)
{
    try {
        ShowEx(ex, nullptr);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TMainNavi.AppException"), e);
    }
}


void TMainNavi::popupAfterClose(IMainPopupController* ctrl)
{
    if (dynamic_cast<TCtrlPopupLangTextHard*>(ctrl) && TabControlMain()->currentWidget() == fTabItemStart)
        connectionStepShow();
}

// -------------------------------------------------------- order and lab

void TMainNavi::SetOrder(std::unique_ptr<TPrintOrder> order)
{
    fOrder = std::move(order);
}

TPrintOrder* TMainNavi::GetOrder()
{
    return fOrder.get();
}

TOrderImageBase* TMainNavi::GetResImg(const QString& name, const QString& ext)
{
    const QString key = name.toLower() + QLatin1Char('.') + ext.toLower();
    auto it = fResImages.find(key);
    if (it != fResImages.end())
        return it->second.get();
    auto img = std::make_unique<TImageExeResource>(this, name.toLower(), ext.toLower());
    TOrderImageBase* result = img.get();
    fResImages.emplace(key, std::move(img));
    return result;
}

TOrderImageBase* TMainNavi::GetDropImgExample(float width, float height)
{
    // Every empty frame asks for its placeholder: the three shapes are kept
    // once loaded.
    if (width == height) {
        if (!fDropImgSquare)
            fDropImgSquare = GetResImg(QStringLiteral("drop_img_ex_square"), QStringLiteral("jpg"));
        return fDropImgSquare;
    }
    if (width > height) {
        if (!fDropImgLandscape)
            fDropImgLandscape = GetResImg(QStringLiteral("drop_img_ex_landscape"), QStringLiteral("jpg"));
        return fDropImgLandscape;
    }
    if (!fDropImgPortrait)
        fDropImgPortrait = GetResImg(QStringLiteral("drop_img_ex_portrait"), QStringLiteral("jpg"));
    return fDropImgPortrait;
}

bool TMainNavi::isAltPrintWorkflow()
{
    // Several print product groups: the customer picks the group first.
    return TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(this)->getPrintGroupList().Count() >= 2;
}

bool TMainNavi::isCguMandatory()
{
    const QString server = WebSvcRootUrl().toLower();
    const QStringList bases = qEnvironmentVariable("KIOSK_TERMS_MANDATORY_SERVERS").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& base : bases)
        if (server.startsWith(base.trimmed().toLower()))
            return true;
    return false;
}

ILumLabServiceRef TMainNavi::GetWebSvcLum()
{
    throw Exception(QStringLiteral("TMainNavi.GetWebSvcLum: not implemented"));
}

bool TMainNavi::FilesToCrypt()
{
    const quint8 mode = QzConnectionMode();
    return mode != 21 && mode != 22;
}

TImgRawMode TMainNavi::ToTransferAsRowIfPossible(const QString& imgpath)
{
    const quint8 mode = QzConnectionMode();
    if (mode != 21 && mode != 22)
        return TImgRawMode::irm_noop;
    if (isZebfeatureOk(QStringLiteral("OrigImage")))
        return TImgRawMode::irm_noop;
    static const QStringList rawExt { QStringLiteral(".bmp"), QStringLiteral(".jpeg"), QStringLiteral(".jpg"),
                                      QStringLiteral(".hdp"), QStringLiteral(".png") };
    for (const QString& ext : rawExt)
        if (imgpath.endsWith(ext, Qt::CaseInsensitive))
            return TImgRawMode::irm_rawKeepFmt;
    return TImgRawMode::irm_rawAsJpeg;
}

IThreadTaskRef TMainNavi::WebSvcAddCall(TProc proc)
{
    if (!fWebSvcQueue)
        throw Exception(QStringLiteral("TMainNavi.WebSvcAddCall: the window is closing"));
    return fWebSvcQueue->AddCall(std::move(proc));
}

void TMainNavi::webSvcClientDrop()
{
    if (fWebSvcQueue)
        fWebSvcQueue->WebSvcLumclose();
}

void TMainNavi::shopInfoHandOverPrepare()
{
    // The order was built on the catalogue being replaced: keep its backup
    // on disk, then let it and the workflow data go.
    if (fOrder && fCfg && fOrder->Dirty()) {
        try {
            fOrder->SaveOrDelete(fCfg->GetFileOrderBackupPath());
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TMainNavi.shopInfoHandOverPrepare"), e);
            throw;
        }
    }
    fOrder.reset();
    workflowDataClear();
}

void TMainNavi::SetWebSvcShopInfo(std::unique_ptr<TShopInfo>& shopInfo, bool online)
{
    TMainFrameConnection<TMainFrameSession>::SetWebSvcShopInfo(shopInfo, online);
    // The companion program of a kiosk in the local connection mode.
    if (GetLaunchMode() == TLaunchMode::Normal)
        InitRuVodevadeConfig();
    putToolbarButtonsBackInOrder();
}

bool TMainNavi::maintenanceKey(QChar letter)
{
    switch (letter.unicode()) {
    case 'L': {
        // The texts the dictionaries lack, for the translators.
        const QString file = TCtrlPopupLangText::ExportDevLangToXmlFile(
            languageHost().CacheFolder(), [this] { TCtrlPopupLangText::RetranslateWidgets(this); });
        ShowWarning(QStringLiteral("Translations exported to ") + file + QStringLiteral(" !"), nullptr);
        return true;
    }
    case 'M':
        TCtrlPopupLangText::RestoreDevLang([this] { TCtrlPopupLangText::RetranslateWidgets(this); });
        EventObservedRaise(moe_language, nullptr);
        ShowWarning(QStringLiteral("Translations restored to development version !"), nullptr);
        return true;
    case 'D':
        // The drives that were plugged in when the kiosk started.
        if (fRootFolder)
            fRootFolder->MarkStartupDrivesAsShown();
        return true;
    case 'I':
        // Before the first connection there is no catalogue to export.
        if (!ShopInfo())
            throw EUser(QStringLiteral("Shop info export cancelled: no shop information !"));
        ShowWarning(QStringLiteral("Shop info exported to ") + ShopInfo()->ExportShopInfoToXmlFile(this)
                        + QStringLiteral(" !"),
                    nullptr);
        return true;
    default:
        return false;
    }
}

void TMainNavi::initDataDone()
{
    // The installation data are in place: the program ends without asking.
    fCloseMode = TCloseMode::CloseAsked;
    QTimer::singleShot(0, this, [this] { close(); });
}

// --------------------------------------------------------- bitmap cache

IOrderBitmapRef TMainNavi::BitmapCache(TImageSource* imageParent, int bitmapWidthMax, int bitmapHeightMax,
                                       TOrderBitmapMode bitmapMode)
{
    if (!fBitmapCache)
        throw Exception(QStringLiteral("TMainNavi.BitmapCache: the window is closing"));
    return fBitmapCache->Access(imageParent, bitmapWidthMax, bitmapHeightMax, bitmapMode);
}

void TMainNavi::BitmapCacheCtrlStartUse(QObject* ctrl)
{
    TCtrlScreenBase::mainThreadCheck();
    fBitmapCache->controlStartUse(ctrl);
}

void TMainNavi::BitmapCacheCtrlEndUse(QObject* ctrl, bool bUseCleanEnabled)
{
    TCtrlScreenBase::mainThreadCheck();
    fBitmapCache->controlEndUse(ctrl, bUseCleanEnabled);
}

void TMainNavi::BitmapCacheCtrlDestroyed(QObject* ctrl)
{
    TCtrlScreenBase::mainThreadCheck();
    // A control that goes after the cache (closing window) has nothing to
    // tell it.
    if (fBitmapCache)
        fBitmapCache->controlDestroyed(ctrl);
}

QString TMainNavi::AppMemoryUsageStrRelease()
{
    QString text = QStringLiteral("(ram: ") + TAppTools::AppMemoryUsageStr();
    if (fBitmapCache)
        text += QStringLiteral(", cache: %1MB (%2)")
                    .arg(double(fBitmapCache->CacheSizeActual()) / 1048576.0, 0, 'f', 3)
                    .arg(fBitmapCache->ItemCountActual());
    return text + QStringLiteral(", controllers: %1, controls: %2)")
                      .arg(TCtrlScreenBase::LiveCount())
                      .arg(QApplication::allWidgets().size());
}
