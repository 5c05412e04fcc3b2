#pragma once
// TMainNavi: the program's one window. On top of the shell's window
// skeleton (TMainFrameBase), its workflow, tools and customer session, it
// runs the creation sequence, owns the web-service queue, the bitmap cache,
// the current order, the media root and the Bluetooth service, serves the
// automatic backup, the close question and the destruction order, the
// title-bar click counter and the kiosk's local order folders.
#include "UCtrlSessionNotif.h"
#include "UKioskAssembly.h"
#include "UMainFrameConnection.h"
#include "UCtrlPopupHelp.h"
#include "UCtrlPopupLangText.h"
#include "UMainFrameSession.h"
#include "UMainLangLoadHost.h"
#include "UPopupPanel.h"
#include "UDragDropTools.h"
#include "UQzFileSystemRoot.h"
#include "UQzFileSystemRes.h"
#include "UQzbluetoothServer.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <utility>

class QMouseEvent;

class TOrderBitmapCache;
class TOrderImageBase;
class TPrintOrder;
class TCdRecorderPresence;
class TDeviceChangeMonitor;
class TThreadTaskWebSvcQueue;
class TWorkflowDataSource;

class TMainNavi : public TMainFrameConnection<TMainFrameSession>,
                  public IQzfsRootContainer,
                  public ICtrlImgSendNotif,
                  public ICtrlPaymentNotif,
                  public ICtrlOrderRecapNotif,
                  public ICtrlPopupHelpNotif {
public:
    // Creation (FormCreate), with the program's assembly (KioskAssemble) in
    // the outside world given. An exception is logged at FATAL and passed on.
    explicit TMainNavi(TConfig* cfg, const TKioskWorld& world = {}, QWidget* parent = nullptr);
    // Destruction (FormDestroy): the last backup, then everything in order.
    ~TMainNavi() override;

    // Shows the window as the configured use mode asks (full screen for the
    // kiosk modes; the init-data run in its small borderless window).
    void ShowAtStart();
    // What the window was given of the outside world.
    const TKioskWorld& World() const { return fWorld; }

    // One backup of configuration, catalogue and order. A busy web-service
    // queue (force false) puts off the catalogue only.
    void OnBackupAuto(bool force);
    void TimerBackupAutoTimer();
    QTimer* TimerBackupAuto() { return &fTimerBackupAuto; }

    // Ten clicks on the title bar, each within 2 s of the previous one, open
    // the hidden back-office popup.
    void LayoutBarTitleClick();
    void TimerPopUpHiddenClickTimer();
    int HiddenClickCount() const { return fCptHiddenPanelClick; }

    // Creates the kiosk's local order folders and removes their dated
    // subfolders after 14 days (connection modes 21 and 22). Any thread.
    void kioskInit() override;

    // Shows an exception that escaped an event handler.
    void AppException(const std::exception& ex);
    // Queues the opening of the language popup.
    void startLangLoad();
    // Loads the current language on the web-service queue (required, the
    // screen switched even when nothing changed); ended runs on the main
    // thread afterwards, also after a failure.
    void languageLoadStart(std::function<void()> ended);
    // Exports the dictionaries of every offered language, each loaded from
    // the maker's regional lab, into the configuration's export folder, then
    // puts the kiosk's language, lab and account back (Ctrl+K E); ended runs
    // on the main thread afterwards, also after a failure.
    void languagesExportStart(std::function<void()> ended);
    // After a catalogue arrived on line: the language's dictionaries are
    // checked against the lab on the web-service queue, once the home
    // screen first painted (or kLanguageCheckLatestMs later at most).
    void languageCheck();
    void languageCheckStart();
    // Asks both language tasks to stop and waits for them.
    void languageTasksCancel();
    // Whether the language check or the screen update after a language
    // change is still to run (the current step may then be rebuilt).
    bool languageTasksPending();

    TThreadTaskWebSvcQueue* WebSvcQueue() const { return fWebSvcQueue.get(); }
    TOrderBitmapCache* BitmapCacheObj() const { return fBitmapCache.get(); }
    TCloseMode CloseMode() const { return fCloseMode; }
    // Hands the window its order (the customer session creates it).
    void SetOrder(std::unique_ptr<TPrintOrder> order);

    // --- the customer session
    // A fresh order (reload: the backed-up one, ETaskNotReady until the
    // catalogue is complete).
    void orderReset(bool reload);
    void orderChanged() override;
    void orderCancel() override;
    void orderCancelAndUserPrefReset() override;
    void orderReload() override;
    void orderMarkAsUsed() override;
    // A sent order is kept under the lab's order number (on line only).
    void orderArchive();
    void onCtrlImgSendStart() override;
    void onCtrlImgSendEnd(bool paymentToDo) override;
    void onCtrlImgSendCancel() override;
    void onCtrlImgSendChangeConnectionMode(quint8 mode) override;
    void onCtrlImgSendBackup() override;
    QString LocalOrderNumberNext(IMainFrame* main, const QString& ordersRoot) override;
    void onCtrlPaymentEnd() override;
    void onCtrlPaymentCancel() override;
    void onCtrlOrderRecapCalibrationReadMore() override;

    // --- media and photo sources
    std::shared_ptr<IQzfsRoot> RootFolder() override;
    // The pictures of a saved order and the placeholders come from the
    // media root.
    TOrderImageBase* OrderImageReload(const QString& imgid, const QString& imglabel, const QString& imgdata) override;
    TOrderImageBase* ScrapImageLoad(const QString& scrapImageName, bool& imageToFree) override;
    TOrderImageBase* GetImgNotFound() override;
    TOrderImageBase* GetImgTooBig() override;
    // The pictures of a reloaded designed product, from the customer's
    // workflow data: a cover material's picture, a template page's
    // background (recto on page 1, verso after; a monthly calendar's
    // pages all take the recto) and a monthly calendar's month picture.
    TOrderImageBase* GetCoverImage(int idCover) override;
    TOrderImageBase* GetBackgroundImg(TTemplateProduct* tplProd, TCustomizedPage* page) override;
    TOrderImageBase* GetCalImg(TTemplateProduct* tplProd, TCustomizedPage* page) override;

    // --- drag and drop (main thread)
    // Starts the window's own drag of source (a picture list, a strip),
    // showing bitmap (a widget, grabbed) under the pointer.
    void BeginDrag(QObject* source, std::unique_ptr<QMimeData> data, const QImage& image, Qt::DropActions actions,
                   Qt::DropAction defaultAction) override;
    // A picture of the program, or exactly one picture among the files
    // dragged from the desktop (kept in one set of dragged files).
    bool dragObjectIsImage(const TDragObject& data) override;
    bool dragObjectAsImage(const TDragObject& data, std::shared_ptr<IDragOrderImage>& dragImg) override;
    // Pictures of the program, or files from the desktop: the set is
    // handed out as soon as a file is dragged; "is" wants a picture in it.
    bool dragObjectIsImagesSet(const TDragObject& data) override;
    bool dragObjectAsImagesSet(const TDragObject& data, std::shared_ptr<IDragOrderImagesSet>& dragImg) override;
    // Kiosk use, the photographer allows burning on the kiosk and a disc
    // burner was found by the last scan (which runs off the main thread).
    bool IsCdBurningAvailable() override;
    // The sources of the media root (the assembly sets them before the
    // first order).
    void SetMediaSources(TQzfsRootSources sources) { fMediaSources = std::move(sources); }
    // Opens the language popup (on the start tab: the first language).
    void openLanguagePopup();
    // The customer's photo sources (created on first use).
    std::shared_ptr<TWorkflowDataSource> workflowDataSource();
    std::shared_ptr<TWorkflowDataSource> workflowDataSourceIfAny();

    // --- Bluetooth
    TBluetoothMode BluetoothMode() override;
    QString BluetoothPath() override;
    QString BluetoothDeviceId() override;
    QString BluetoothDevicePwd() override;
    void checkBluetoothService() override;
    void cleanBluetoothServiceTemp();
    void bluetoothReceptionDisable();
    void bluetoothReceptionEnable();
    void bluetoothServiceTerminate();
    void bluetoothServiceFree();
    TBluetoothServiceBase* BluetoothService() const { return fBluetoothService.get(); }
    // The step, else the lowest popup, that wants the service's news.
    IBluetoothObexNotif* bluetoothNotifTarget();

    // --- IMainFrame operations of the window ---
    // "*.jpg" and the like: every picture format the image codecs read.
    QStringList imageSupportedExtList() override;
    TPrintOrder* GetOrder() override;
    // In the local and off-line kiosk modes a picture may travel as its own
    // file (kept, or as JPEG) unless the shop wants the original pictures.
    TImgRawMode ToTransferAsRowIfPossible(const QString& imgpath) override;
    // Print files are scrambled for the lab, not for the kiosk's own
    // folders and archives (modes 21 and 22).
    bool FilesToCrypt() override;
    ILumLabServiceRef GetWebSvcLum() override;
    IThreadTaskRef WebSvcAddCall(TProc proc) override;
    IOrderBitmapRef BitmapCache(TImageSource* imageParent, int bitmapWidthMax, int bitmapHeightMax,
                                TOrderBitmapMode bitmapMode) override;
    void BitmapCacheCtrlStartUse(QObject* ctrl) override;
    void BitmapCacheCtrlEndUse(QObject* ctrl, bool bUseCleanEnabled) override;
    void BitmapCacheCtrlDestroyed(QObject* ctrl) override;
    QString AppMemoryUsageStrRelease() override;
    // A picture of the program's resources (":/media/<name>.<ext>"), kept
    // per name and extension for the life of the window.
    TOrderImageBase* GetResImg(const QString& name, const QString& ext) override;
    TOrderImageBase* GetDropImgExample(float width, float height) override;
    bool isAltPrintWorkflow() override;
    // The shop's terms must be accepted: the configured lab server is one of
    // the hosted lab servers listed in KIOSK_TERMS_MANDATORY_SERVERS (base
    // addresses separated by ";").
    bool isCguMandatory() override;

    // --- the connection status of the help popup
    int connecStatusCode() override;
    QString connecStatusText() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void connecStatusShow(const QString& text) override;
    void popupAfterClose(IMainPopupController* ctrl) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The press lands on the title bar, outside its buttons (counted once).
    bool isTitleBarPress(QObject* watched, QMouseEvent* e);

    // Every key and mouse press anywhere in the program (user idle).
    void userActivity() { userIdleTimerReset(); }

    // The outside world of the tools layer, as the world gives it.
    QStringList launchArguments() final;
    TProcessStarter processStarter() final;
    void openWithShell(const QString& url) final;
    // Ctrl+K L, M, D and I: the translation tools, the start-up drives shown
    // again, the catalogue export.
    bool maintenanceKey(QChar letter) final;

    // Hooks of the lab connection.
    void shopInfoHandOverPrepare() override;
    void webSvcClientDrop() override;
    void connectionStepLeave() override;
    // After a log-in: the on-screen keyboard of a kiosk, the actions of a
    // connected window, the catalogue's actions.
    void connectedActionsApply(const TConnectedActions& actions) override;
    void disconnectedActionsApply() override;
    // The catalogue handed over; then the companion program (connection
    // mode 21) and the tool bar.
    void SetWebSvcShopInfo(std::unique_ptr<TShopInfo>& shopInfo, bool online) override;
    // The full screen, the actions and the design of the use mode in force.
    void useModeApply() override;
    // The payment popup supports the store's web payment mode.
    bool paymentModeSupported(QString& modeName) override;
    // The on-screen keyboard speaks the interface language.
    void keyboardLanguageSet() override;
    void disconnectAction() override { ActionDisconnectExecute(); }
    bool catalogueLoaded() override { return ShopInfo() != nullptr; }
    void orderBackupWrite() override { OnBackupAuto(true); }
    void languagePopupOpen(TCtrlPopupLangMode mode) override;
    void eventReaction(TMainObservedEvent evtype, void* data) override;

    // Hooks of the customer session.
    bool orderInUse() override;
    bool deviceRootRefresh(quint32& tick, void*& data) override;
    void sourcesQueuesPaused(bool paused) override;
    bool webSvcQueueBusy() override;
    void bitmapCacheCleanUp() override;
    void bitmapCacheDebugDump() override;
    bool imagesWorkingNow() override;
    // The Bluetooth service of a mode (the world's adapter).
    std::unique_ptr<TBluetoothServiceBase> bluetoothServiceCreate(TBluetoothMode mode);
    void startBluetoothService();
    // The media root, created at the first order reset.
    void mediaRootCreate();
    void initDataDone() override;
    // The start tab, shown until the workflow moves on.
    QWidget* TabItemStart() const { return fTabItemStart; }

    bool fOrderLoadFailed = false;
    bool fOrderLoadAsking = false;
    // The reload of the backed-up order, queued once connected.
    IThreadTaskRef fOrderLoadTask;
    // A reload of the backed-up order is still to come: the backup file is
    // neither written nor deleted meanwhile.
    bool orderLoadAsking();

private:
    class TObexTarget;
    void formCreate(const TKioskWorld& world);
    void orderCancelLow();
    // The home-products step made visible and its tab the active tab at
    // once, without transition: the step left closes now, while the order
    // it shows still exists.
    void homeStepActivate();
    void workflowDataSourceImageRecup(TPrintOrder& order);
    void cleanImagesFilesCache();
    void orderLoadActionUpdate();
    void onCtrlPaymentToDo();
    void connectionModeSwitch(quint8 mode);
    void orderBackupKeepAside();
    // The catalogue's actions (after a log-in and on every product family
    // change); noProducts: an empty catalogue raises "No product available".
    void shopActionsRefresh(bool noProductsRaises);
    // The on-screen keyboard: a kiosk's from the lab's Keyboard value (0 the
    // desktop's keyboard, 1 the maker's program, 2 none), the desktop's
    // until the lab has said; the desktop's in the other touch use modes;
    // none in the others, except while the use mode is not known yet (the
    // lab has not answered) on a machine without a physical keyboard. Set
    // up with the window, when the use mode changes and once the lab
    // answers.
    void keyboardSetUp();
    void buildStartTab();
    TMainLangLoadHost languageHost();
    // The screen after a language switch: breadcrumbs, top bar, cart total and the
    // active step rebuilt when it cannot re-translate itself.
    void languageChanged();
    // What languageChanged does to the screen, once no popup is open.
    void languageChangedApply();
    void cartCaptionUpdate();
    void runFormClose(QCloseEvent* e);
    // The local files of a drag from the desktop, given to the kept set of
    // dragged files; false when the drag carries none.
    bool draggedFilesTake(const TDragObject& data);

    TKioskWorld fWorld;
    std::unique_ptr<TOrderBitmapCache> fBitmapCache;
    std::unique_ptr<TThreadTaskWebSvcQueue> fWebSvcQueue;
    std::unique_ptr<TPrintOrder> fOrder;
    std::shared_ptr<IQzfsRoot> fRootFolder;
    TQzfsRootSources fMediaSources;
    // The files dragged from the desktop, kept from the first drag on.
    std::shared_ptr<TDraggedFileSystemFiles> fDraggedFiles;
    std::unique_ptr<TDeviceChangeMonitor> fDeviceMonitor;
    // Whether a disc recorder is there: scanned off the main thread at start
    // and when a device comes or goes.
    std::unique_ptr<TCdRecorderPresence> fCdRecorders;
    std::unique_ptr<TBluetoothServiceBase> fBluetoothService;
    QString fBluetoothPath;
    bool fBluetoothError = false;
    bool fInBluetoothCheck = false;
    std::map<QString, std::unique_ptr<TOrderImageBase>> fResImages;
    // The home tiles' pictures, written on the pool while the window is
    // built: the home screen finds them on disk.
    std::unique_ptr<TResourceFilesAhead> fTilePicturesAhead;
    // The placeholders of empty frames, by shape (owned by fResImages).
    TOrderImageBase* fDropImgSquare = nullptr;
    TOrderImageBase* fDropImgLandscape = nullptr;
    TOrderImageBase* fDropImgPortrait = nullptr;
    QTimer fTimerBackupAuto;
    QTimer fTimerPopUpHiddenClick;
    // The last press seen on the title bar (time and place).
    std::pair<quint64, QPointF> fTitleBarPressLast;
    int fCptHiddenPanelClick = 0;
    bool fUserActivityHooked = false;
    // The home screen's first paint with the product families is logged
    // once ("Home screen painted ..."): how long a customer waits for the
    // kiosk after its start.
    bool fHomePaintLogged = false;
    // The keyboard profile applied (the lab's Keyboard value; -1: none yet).
    int fKeyboardProfile = -1;
    // What the log says last of the physical keyboard (-1: nothing yet).
    int fPhysicalKeyboardLogged = -1;
    void homePaintLog(QObject* painted);
    QWidget* fTabItemStart = nullptr;
    IThreadTaskRef fLanguageCheckTask;
    // The language check is putting its dictionaries in force (main thread).
    bool fLanguageCheckApplying = false;
    // A check asked before the home screen's first paint, waiting for it.
    bool fLanguageCheckAfterHome = false;
    IThreadTaskRef fLanguageChangedTask;
};
