// TMainNavi: the customer session (order reset, cancel, reload, archive,
// the ends of sending and payment), the media root and the device watch,
// the photo sources' queues, and the Bluetooth hooks.
#include "MainForm.h"

#include "UCdRecorderPresence.h"
#include "UConfig.h"
#include "UCtrlPopupWebBrowserPayment.h"
#include "ULangTexts.h"
#include "UOrderingTexts.h"
#include "UAlbumsInfo.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UFileName.h"
#include "UDragObject.h"
#include "UFullScreen.h"
#include "UImageBuffers.h"
#include "UImageCodec.h"
#include "UInputDevices.h"
#include "ULabOrderContracts.h"
#include "ULabPartyContracts.h"
#include "ULangText.h"
#include "ULocalOrderFolder.h"
#include "UMtpDevices.h"
#include "UOrderBitmapCache.h"
#include "UOrderSend.h"
#include "UPhotosAway.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UQzFileSystemBluetooth.h"
#include "UQzFileSystemDiskWPD.h"
#include "UQzFileSystemDrives.h"
#include "UQzbluetoothTransport.h"
#include "UShopInfo.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UTools.h"
#include "UVirtualKeyboard.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QStackedWidget>
#include <algorithm>
#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <malloc.h>
#include <QFileInfo>
#include <QWidget>

namespace {

TLangText& txtProductsWithErrors()
{
    static TLangText& t
        = TLangText::Create(QStringLiteral("Your order contains the following products with errors:\n%0:s"));
    return t;
}
TLangText& txtOrderBackupUnreadable()
{
    static TLangText& t = TLangText::Create(
        QStringLiteral("The order in progress could not be read. It was put aside, and a new order starts."));
    return t;
}
// Where order backups are kept aside: beside the saved orders, in a folder
// of its own, which the load-order action never lists.
QString setAsideFolder(TConfig& cfg)
{
    const QString saved = cfg.CalcOrderBackupPath();
    return QDir(saved.isEmpty() ? cfg.CalcCachePath() : saved).filePath(QStringLiteral("Set aside"));
}

// Order backups kept aside: the newest ones, so that damage that comes back
// at each start (a file restored from an image of the disk, a kiosk stopped
// before its next backup) does not fill the disk one file a start. The
// newest copy that is not known to be unreadable stays beside them, however
// many damaged ones came after it: it may be the only whole copy of a
// customer's order.
constexpr int kSetAsideKept = 10;

// The end of the name of a backup kept aside because it could not be read.
const QString& setAsideUnreadableMark()
{
    static const QString mark = QStringLiteral("_unreadable");
    return mark;
}

bool setAsideUnreadable(const QString& name)
{
    return QFileInfo(name).completeBaseName().endsWith(setAsideUnreadableMark());
}

// The bytes of a file; false when it cannot be read.
bool setAsideBytes(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// The order backups kept aside, oldest first (their names hold the moment
// they were put aside; one of the same moment has "-n" added).
QStringList setAsideFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList({ QStringLiteral("OrderBackup_*.qzo") }, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).completeBaseName() < QFileInfo(b).completeBaseName();
    });
    return names;
}

// The order backup kept in the set-aside folder: moved there when it could
// not be read (it must leave the backup's place; its name says so), else
// copied; false when there was none or it could not be kept (logged). A
// backup already kept aside as it is is not kept twice (one moved there
// leaves the backup's place all the same); beyond kSetAsideKept files the
// oldest go, but never the newest one not known to be unreadable. The
// backup in its place is never touched but by its own move.
bool backupSetAside(TConfig& cfg, bool unreadable)
{
    const QString backup = cfg.GetFileOrderBackupPath();
    if (!QFileInfo::exists(backup))
        return false;
    const QString folder = setAsideFolder(cfg);
    QDir().mkpath(folder);
    QStringList kept = setAsideFiles(folder);
    QByteArray bytes;
    // A backup that cannot be read is never taken for a copy of another.
    const bool readable = setAsideBytes(backup, bytes);
    for (qsizetype i = kept.size() - 1; readable && i >= 0; --i) {
        QString same = QDir(folder).filePath(kept.at(i));
        QByteArray keptBytes;
        if (QFileInfo(same).size() != bytes.size() || !setAsideBytes(same, keptBytes) || keptBytes != bytes)
            continue;
        if (unreadable && !setAsideUnreadable(same)) {
            // Kept before its reading was tried: now it is known.
            const QString marked = QDir(folder).filePath(QFileInfo(same).completeBaseName()
                                                         + setAsideUnreadableMark() + QStringLiteral(".qzo"));
            if (QFile::rename(same, marked))
                same = marked;
        }
        if (unreadable && !QFile::remove(backup)) {
            LogErrorFmt(QStringLiteral("TMainNavi.orderBackupSetAside: cannot remove the order backup, kept as %s"),
                        { same });
            return false;
        }
        LogWarnFmt(QStringLiteral("TMainNavi.orderBackupSetAside: order backup already kept as %s"), { same });
        return true;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd_hh-mm-ss-zzz"));
    const QString mark = unreadable ? setAsideUnreadableMark() : QString();
    QString target = QDir(folder).filePath(QStringLiteral("OrderBackup_") + stamp + mark + QStringLiteral(".qzo"));
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("OrderBackup_%1-%2%3.qzo").arg(stamp).arg(n).arg(mark));
    // A copy that cannot be made (a full disk) still lets the file go
    // aside whole: a rename needs no room.
    const bool keptNow = unreadable ? QFile::rename(backup, target)
                                    : (QFile::copy(backup, target) || QFile::rename(backup, target));
    if (!keptNow) {
        LogErrorFmt(QStringLiteral("TMainNavi.orderBackupSetAside: cannot keep the order backup as %s"), { target });
        return false;
    }
    LogWarnFmt(QStringLiteral("TMainNavi.orderBackupSetAside: order backup kept as %s"), { target });
    // Only once the new file is kept do the oldest go; never the new one,
    // whatever name a clock set back gave it, nor the newest copy that may
    // be whole.
    kept = setAsideFiles(folder);
    QString newestWhole;
    for (qsizetype i = kept.size() - 1; i >= 0 && newestWhole.isEmpty(); --i)
        if (!setAsideUnreadable(kept.at(i)))
            newestWhole = kept.at(i);
    for (qsizetype i = 0; i + kSetAsideKept < kept.size(); ++i) {
        const QString old = QDir(folder).filePath(kept.at(i));
        if (old != target && kept.at(i) != newestWhole && QFile::remove(old))
            LogInfoFmt(QStringLiteral("TMainNavi.orderBackupSetAside: %s removed, %d newer kept"), { old, kSetAsideKept });
    }
    return true;
}

// An order a send held in part leaves the customer's session kept whole,
// outside any rotation, for as long as nobody deals with it: in a store, in
// the set-aside folder's own "Held" folder, for the staff; at home, among
// the saved orders, where the customer loads it to try again. A copy of the
// same bytes already kept is not kept twice. The kept path, or empty when it
// could not be kept (logged).
QString heldBackupKeep(TConfig& cfg, bool inStore)
{
    const QString backup = cfg.GetFileOrderBackupPath();
    QByteArray bytes;
    if (!setAsideBytes(backup, bytes)) {
        LogError(QStringLiteral("TMainNavi.heldBackupKeep: the order backup cannot be read"));
        return QString();
    }
    const QString folder = inStore ? QDir(setAsideFolder(cfg)).filePath(QStringLiteral("Held"))
                                   : TFileTools::MakeDirRec(cfg.CalcOrderBackupPath());
    QDir().mkpath(folder);
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.qzo") }, QDir::Files)) {
        const QString same = QDir(folder).filePath(name);
        QByteArray keptBytes;
        if (QFileInfo(same).size() == bytes.size() && setAsideBytes(same, keptBytes) && keptBytes == bytes)
            return same;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd_hh-mm-ss-zzz"));
    const QString base = inStore ? QStringLiteral("OrderBackup_") + stamp : stamp;
    QString target = QDir(folder).filePath(base + QStringLiteral(".qzo"));
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1-%2.qzo").arg(base).arg(n));
    if (!QFile::copy(backup, target)) {
        LogErrorFmt(QStringLiteral("TMainNavi.heldBackupKeep: cannot keep the order backup as %s"), { target });
        return QString();
    }
    LogWarnFmt(QStringLiteral("TMainNavi.heldBackupKeep: the order held in part is kept as %s"), { target });
    return target;
}

TLangText& txtBluetoothCantStart()
{
    static TLangText& t = TLangText::Create(QStringLiteral(
        "{APP} can't start bluetooth sever !\n\nCheck if there is no other applications launched using bluetooth"));
    return t;
}

} // namespace

// The window's side of the Bluetooth service: the service's notifications,
// handed to the main thread by TQueuedObexNotif, reach the window here.
class TMainNavi::TObexTarget : public IBluetoothObexNotif {
public:
    explicit TObexTarget(TMainNavi* win)
        : fWin(win)
    {
    }
    void OnRecvConnecStart(TBluetoothServiceBase* sender) override
    {
        if (auto t = fWin->bluetoothNotifTarget())
            t->OnRecvConnecStart(sender);
    }
    void OnRecvFileStart(TBluetoothServiceBase* sender, const QString& fname, qint64 lgExpected) override
    {
        if (auto t = fWin->bluetoothNotifTarget())
            t->OnRecvFileStart(sender, fname, lgExpected);
    }
    void OnRecvFileProgress(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten,
                            qint64 lgExpected) override
    {
        if (auto t = fWin->bluetoothNotifTarget())
            t->OnRecvFileProgress(sender, fname, lgWritten, lgExpected);
    }
    void OnRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten) override
    {
        if (auto t = fWin->bluetoothNotifTarget())
            t->OnRecvFileEnd(sender, fname, lgWritten);
        // With or without a screen that wants it: the picture joins the
        // customer's Bluetooth inbox.
        fWin->workflowDataSource()->OnBluetoothRecvFileEnd(sender, fname);
    }
    void OnRecvConnecEnd(TBluetoothServiceBase* sender) override
    {
        if (auto t = fWin->bluetoothNotifTarget())
            t->OnRecvConnecEnd(sender);
    }
    bool OnRecvConnecError(TBluetoothServiceBase* sender, const std::exception& ex) override
    {
        auto t = fWin->bluetoothNotifTarget();
        return t && t->OnRecvConnecError(sender, ex);
    }
    void OnRecvServiceError(const std::exception&) override { }
    void OnRecvServiceStatus() override { }

private:
    TMainNavi* fWin;
};

// ----------------------------------------------------------- photo sources

std::shared_ptr<TWorkflowDataSource> TMainNavi::workflowDataSource()
{
    return TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(this);
}

std::shared_ptr<TWorkflowDataSource> TMainNavi::workflowDataSourceIfAny()
{
    return std::dynamic_pointer_cast<TWorkflowDataSource>(getWorkflowData(typeid(TWorkflowDataSource)));
}

void TMainNavi::sourcesQueuesPaused(bool paused)
{
    if (auto wk = workflowDataSourceIfAny())
        wk->setQueuesPaused(paused);
}

bool TMainNavi::imagesWorkingNow()
{
    auto wk = workflowDataSourceIfAny();
    return wk && wk->ImagesWorking();
}

bool TMainNavi::webSvcQueueBusy()
{
    return fWebSvcQueue && fWebSvcQueue->Busy();
}

void TMainNavi::bitmapCacheCleanUp()
{
    if (fBitmapCache)
        fBitmapCache->memoryCleanUp();
}

void TMainNavi::bitmapCacheDebugDump()
{
    if (fBitmapCache)
        fBitmapCache->memoryDebugDump();
}

// -------------------------------------------------------------- media root

QStringList TMainNavi::imageSupportedExtList()
{
    static const QStringList masks = TImageCodec::SupportedMasks();
    return masks;
}

std::shared_ptr<IQzfsRoot> TMainNavi::RootFolder()
{
    return fRootFolder;
}

// The media root is made with the first order; until then there is no
// picture to find again.
static IQzfsRoot& mediaRootOf(const std::shared_ptr<IQzfsRoot>& root, const char* operation)
{
    if (!root)
        throw ETaskNotReady(QStringLiteral("TMainNavi.%1: media root not ready").arg(QLatin1String(operation)));
    return *root;
}

TOrderImageBase* TMainNavi::OrderImageReload(const QString& imgid, const QString& imglabel, const QString& imgdata)
{
    TOrderImageRef img = mediaRootOf(fRootFolder, "OrderImageReload").OrderImageReload(imgid, imglabel, imgdata);
    if (img)
        img->UsedPrepare(this);
    return img.release();
}

TOrderImageBase* TMainNavi::ScrapImageLoad(const QString& scrapImageName, bool& imageToFree)
{
    return mediaRootOf(fRootFolder, "ScrapImageLoad").ScrapImageLoad(fOrder.get(), scrapImageName, imageToFree);
}

TOrderImageBase* TMainNavi::GetImgNotFound()
{
    return mediaRootOf(fRootFolder, "GetImgNotFound").ImageNotFound();
}

TOrderImageBase* TMainNavi::GetImgTooBig()
{
    return mediaRootOf(fRootFolder, "GetImgTooBig").ImageTooBig();
}

TOrderImageBase* TMainNavi::GetCoverImage(int idCover)
{
    TCoverAlbumData* cover = TCtrlScreenBase::WorkflowData<TAlbumsInfo>(this)->GetCoverDataById(idCover);
    return cover ? cover->Image() : nullptr;
}

TOrderImageBase* TMainNavi::GetBackgroundImg(TTemplateProduct* tplProd, TCustomizedPage* page)
{
    if (!tplProd || !page || !page->TplVelmora())
        return nullptr;
    auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(this);
    const bool monthly = tplProd->TplType() == TTemplateType::MonthCalendar;
    IArcList<TTemplateVelmoraData*> backgrounds;
    if (monthly) {
        auto* impl = dynamic_cast<TTemplateProductImpl*>(tplProd);
        backgrounds = info->getTplBackgroundCalFilteredList(impl ? impl->TplCal() : nullptr, true);
    } else {
        backgrounds = info->getTplBackgroundFilteredList(tplProd->Tirage(), -1, true);
    }
    const qint32 id = page->TplVelmora()->Id();
    for (int i = 0; backgrounds && i < backgrounds->GetCount(); ++i) {
        TTemplateVelmoraData* bg = backgrounds->GetItem(i);
        if (bg->TplVelmora() && bg->TplVelmora()->Id() == id)
            return monthly || page->PageNum() == 1 ? bg->ImgRecto() : bg->ImgVerso();
    }
    return nullptr;
}

TOrderImageBase* TMainNavi::GetCalImg(TTemplateProduct* tplProd, TCustomizedPage* page)
{
    auto* impl = dynamic_cast<TTemplateProductImpl*>(tplProd);
    if (!impl || !page || impl->TplType() != TTemplateType::MonthCalendar || !impl->TplCal() || !page->TplVelmora())
        return nullptr;
    const qint32 calId = impl->TplCal()->Id();
    IArcList<TTemplateCalendar*> calendars
        = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(this)->getTplCalendarFilteredList(page->TplVelmora(), true);
    for (int i = 0; calendars && i < calendars->GetCount(); ++i) {
        TTemplateCalendar* cal = calendars->GetItem(i);
        if (cal->TemplateCalendar() && cal->TemplateCalendar()->Id() == calId)
            return cal->getImgForDate(impl->DateStart() + page->PageNum() - 2);
    }
    return nullptr;
}

// ------------------------------------------------------------ drag and drop

namespace {

// The local files of a drag from the desktop.
QStringList draggedLocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime && !mime->hasFormat(TDragObjectMimeData::MimeType()))
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

bool TMainNavi::draggedFilesTake(const TDragObject& data)
{
    const QStringList files = draggedLocalFiles(data.mimeData);
    if (files.isEmpty())
        return false;
    if (!fDraggedFiles)
        fDraggedFiles = std::make_shared<TDraggedFileSystemFiles>(this);
    fDraggedFiles->SetFiles(files);
    return true;
}

void TMainNavi::BeginDrag(QObject* source, std::unique_ptr<QMimeData> data, const QImage& image,
                          Qt::DropActions actions, Qt::DropAction defaultAction)
{
    TCtrlScreenBase::mainThreadCheck();
    auto* drag = new QDrag(source ? source : this);
    drag->setMimeData(data.release());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    drag->exec(actions, defaultAction);
}

bool TMainNavi::dragObjectAsImage(const TDragObject& data, std::shared_ptr<IDragOrderImage>& dragImg)
{
    TCtrlScreenBase::mainThreadCheck();
    if (data.image) {
        dragImg = data.image;
        return true;
    }
    if (!draggedFilesTake(data))
        return false;
    if (fDraggedFiles->DraggedImageCount() != 1)
        return false;
    dragImg = fDraggedFiles;
    return true;
}

bool TMainNavi::dragObjectIsImage(const TDragObject& data)
{
    std::shared_ptr<IDragOrderImage> img;
    return dragObjectAsImage(data, img);
}

bool TMainNavi::dragObjectAsImagesSet(const TDragObject& data, std::shared_ptr<IDragOrderImagesSet>& dragImg)
{
    TCtrlScreenBase::mainThreadCheck();
    if (auto set = std::dynamic_pointer_cast<IDragOrderImagesSet>(data.image)) {
        dragImg = set;
        return true;
    }
    if (!draggedFilesTake(data))
        return false;
    dragImg = fDraggedFiles;
    return true;
}

bool TMainNavi::dragObjectIsImagesSet(const TDragObject& data)
{
    std::shared_ptr<IDragOrderImagesSet> set;
    return dragObjectAsImagesSet(data, set) && set->DraggedImageCount() > 0;
}

bool TMainNavi::IsCdBurningAvailable()
{
    if (!IsKiosk())
        return false;
    Photographe2* photographer = GetWebSvcPhotographer();
    if (!photographer || !photographer->CDburnOnKiosk())
        return false;
    // The answer of the last scan: the cart asks at each opening and must
    // not wait for the drives (a machine whose drives cannot be listed
    // burns no disc).
    return fCdRecorders && fCdRecorders->Present();
}

void TMainNavi::mediaRootCreate()
{
    if (fRootFolder)
        return;
    fRootFolder = TQzfsFolderRoot::Create(this, fCfg->CalcImagesCachePath(), fMediaSources);
    if (IsKiosk())
        fRootFolder->MarkStartupDrivesAsHidden();
}

bool TMainNavi::deviceRootRefresh(quint32& tick, void*& data)
{
    if (!fRootFolder)
        return false;
    const bool changed = fRootFolder->refreshNow();
    tick = fRootFolder->refreshTick();
    data = &fRootFolder;
    return changed;
}

// --------------------------------------------------------- customer session

bool TMainNavi::orderInUse()
{
    return fOrder && fOrder->isUsed();
}

void TMainNavi::workflowDataSourceImageRecup(TPrintOrder& order)
{
    std::unique_ptr<TOwnerList<TOrderImageBase>> images = order.usedImagesListDetach();
    if (!images)
        return;
    std::vector<TOrderImageBase*> list;
    images->SetOwnsObjects(false);
    for (int i = 0; i < images->Count(); ++i)
        list.push_back(images->Items(i));
    images->Clear();
    workflowDataSource()->imageOwnershipRecup(list);
}

void TMainNavi::orderReset(bool reload)
{
    if (reload && getProductVisibility(pvt_all) != pvm_visible)
        throw ETaskNotReady(QStringLiteral("Waiting shop information"));
    LogDebugFmt(QStringLiteral("TMainNavi.orderReset: start %s"), { AppMemoryUsageStr() });
    // Nothing of the order a reload replaces is the customer's yet: the
    // order that comes back joins him on the screen he chose.
    const bool replacedUnused = !fOrder || !fOrder->isUsed();
    fTimerBackupAuto.stop();
    bluetoothReceptionDisable();

    if (std::unique_ptr<TPrintOrder> old = std::move(fOrder)) {
        // An order a send held a part of is not dropped with the customer's
        // session: its backup, naming the held part, is kept where the
        // staff (in a store) or the customer (at home) finds it.
        if (!reload && fCfg && old->SendProgress().AnyHeld()) {
            try {
                old->SetDirty();
                old->Save(fCfg->GetFileOrderBackupPath());
                LogWarn(QStringLiteral("TMainNavi.orderReset: the order holds a part that may be at the lab: its "
                                       "backup is kept"));
                if (!heldBackupKeep(*fCfg, IsKiosk()).isEmpty() && !IsKiosk())
                    orderLoadActionUpdate();
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TMainNavi.orderReset: the order held for the staff cannot be kept aside"), e);
            }
        }
        try {
            // Outside the kiosk the customer keeps the photos already loaded.
            if (Zebdesign() != zebd_kiosk)
                workflowDataSourceImageRecup(*old);
        } catch (const std::exception& e) {
            LogFatal(QStringLiteral("TMainNavi.orderReset / workflowDataSourceImageRecup"), e);
        }
        try {
            old.reset();
        } catch (const std::exception& e) {
            LogFatal(QStringLiteral("TMainNavi.orderReset / order free"), e);
        }
    }
    workflowDataClear();
    fOrderLoadFailed = false;

    mediaRootCreate();
    if (reload && !fRootFolder->IsReadyToUse())
        throw ETaskRetry(QStringLiteral("TQzfsFolderRoot not ready to use"));

    try {
        if (reload) {
            fOrder = TPrintOrder::TryLoadCreate(this, fCfg->GetFileOrderBackupPath());
            // The products the catalogue no longer has are gone from the
            // order, and the next backup would drop them from the file too:
            // the file as it was is kept first.
            if (fOrder && !fOrder->ProductReloadMessage().isEmpty())
                orderBackupKeepAside();
            if (fOrder) {
                QString text;
                // The photos whose files cannot be read now are not lost:
                // their medium is asked for once the order is back
                // (TPhotosAway::AskAfterReload below).
                const int notFound = fOrder->ImageUsedInvalidCount() - int(TPhotosAway::Of(*fOrder).size());
                if (notFound > 0)
                    text = LangTexts::Shell::OrderContainsImagesFound.Text({ notFound, int(fOrder->usedImagesList().Count()) });
                if (!fOrder->ProductReloadMessage().isEmpty()) {
                    if (!text.isEmpty())
                        text += QStringLiteral("\n\n");
                    text += txtProductsWithErrors().Text({ fOrder->ProductReloadMessage() });
                }
                if (!text.isEmpty())
                    throw EUser(text);
            }
        } else if (!fOrderLoadAsking) {
            QFile::remove(fCfg->GetFileOrderBackupPath());
            TOrderSendJournal::Remove(fCfg->GetFileOrderBackupPath());
        }
    } catch (const std::exception& e) {
        const bool unreadable = reload && !dynamic_cast<const EUser*>(&e) && !dynamic_cast<const ECancel*>(&e)
            && !dynamic_cast<const ETaskRetry*>(&e);
        if (!dynamic_cast<const EUser*>(&e)) {
            fOrder.reset();
            fOrderLoadFailed = true;
        }
        if (unreadable) {
            // The parser's words are for the log. The file leaves the
            // backup's place, so that no later start reads it again, and
            // is kept where a technician finds it.
            LogError(QStringLiteral("TMainNavi.orderReset: the order backup cannot be read"), e);
            if (backupSetAside(*fCfg, true))
                fOrderLoadFailed = false;
            ShowWarning(txtOrderBackupUnreadable().Text(), nullptr);
        } else {
            ShowEx(e, nullptr);
        }
    }

    if (!fOrder) {
        // A new customer: nothing the previous one left stays behind. An
        // order kept in the backup (the kiosk stopped while it was made)
        // waits for its reload: its customer is still there, and what the
        // kiosk copied of his photos stays for it until the reload is done.
        if (reload || !fOrderLoadAsking) {
            if (IsKiosk()) {
                fRootFolder->SessionClear();
                sessionClearHooksRun();
            }
            cleanBluetoothServiceTemp();
            cleanImagesFilesCache();
        }
        fOrder = std::make_unique<TPrintOrder>(this);
    }

    actionsOnOrderReset();
    fTopToolBar->setEnabled(true);
    if (!(reload && (WorkflowStep() == &WorkflowSteps::TCtrlTileChoiceHomeProducts || replacedUnused)))
        homeStepShow();
    setWorkflowStepVisible(&WorkflowSteps::TCtrlConnec, false);
    orderChanged();
    EventObservedRaise(moe_cartEmptiedOrReloaded, nullptr);
    if (reload && fOrder)
        TPhotosAway::AskAfterReload(this);
    userIdleTimerReset();
    LogDebugFmt(QStringLiteral("TMainNavi.orderReset: end %s"), { AppMemoryUsageStr() });
}

void TMainNavi::cleanImagesFilesCache()
{
    // The thumbnails and copies of the previous customer's pictures.
    const QString path = fCfg->CalcImagesCachePath();
    try {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            TFileTools::DeleteDirFilesRec(path);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("cleanImagesFilesCache"), e);
    }
}

// The order's total on the cart button, in the language's number format.
void TMainNavi::cartCaptionUpdate()
{
    if (!fOrder)
        return;
    try {
        cartCaptionSet(priceToStr(fOrder->totalPrice(), true));
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TMainNavi.cartCaptionUpdate"), e);
    }
}

void TMainNavi::orderChanged()
{
    TCtrlScreenBase::mainThreadCheck();
    if (!fOrder)
        return;
    fOrder->SetDirty();
    fOrder->ProductsClean();
    if (QAction* cart = Action(QStringLiteral("ActionCart")); cart && cart->isVisible())
        cartCaptionUpdate();
    actionsOnOrderChanged(fOrder->isFilled(), fOrder->isUsed());
    kioskInUseFileUpdate();
    if (!fTimerBackupAuto.isActive() && fTimerBackupAuto.interval() > 0 && fCfg && fCfg->BackupAutoDelayS() >= 1)
        fTimerBackupAuto.start();
    EventObservedRaise(moe_orderChanged, nullptr);
}

void TMainNavi::orderMarkAsUsed()
{
    if (!fOrder || fOrder->isUsed())
        return;
    fOrder->markAsUsed();
    setActionActivatedStatus(Action(QStringLiteral("ActionCancelOrder")), true);
    kioskInUseFileUpdate();
}

void TMainNavi::orderCancelLow()
{
    navigationCancel();
    bool closeAll = false;
    for (int i = 0; i < Popups().Count(); ++i)
        if (IMainPopupControllerRef p = Popups().popupShownGet(i); p && p->closeOnStepChange())
            closeAll = true;
    if (closeAll)
        popupCloseAll();
    if (fCloseMode == TCloseMode::CloseAsked)
        return;
    // The screen the customer leaves closes before its order goes.
    homeStepActivate();
    // The next customer starts without the keyboard this one left up
    // (automatic hiding may be off, or a field kept the focus).
    TVirtualKeyboardService::Instance().SessionEnd();
    orderReset(false);
    try {
        memoryCleanUp();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.orderCancelLow/memoryCleanUp"), e);
    }
}

void TMainNavi::homeStepActivate()
{
    const TWorkflowStep home = &WorkflowSteps::TCtrlTileChoiceHomeProducts;
    navigationCancel();
    setWorkflowStepVisible(home, true);
    if (TCtrlWorkflow* workflow = CtrlWorkflow())
        if (TCtrlWorkflowStep* target = workflow->FindStep(home, true)) {
            const int index = TabControlMain()->indexOf(target->TabItem());
            if (TabControlMain()->currentIndex() != index)
                TabControlMain()->setCurrentIndex(index);
            else
                TabControlMainChange(nullptr);
        }
    workflowActionsUpdate();
}

void TMainNavi::orderCancel()
{
    orderCancelLow();
}

void TMainNavi::orderCancelAndUserPrefReset()
{
    orderCancelLow();
    kioskUserPrefRestore();
}

void TMainNavi::orderReload()
{
    // The popups inside the tab content close first: a message of the
    // reload (pictures not found, products dropped) stays on screen.
    navigationCancel();
    bool closeAll = false;
    for (int i = 0; i < Popups().Count(); ++i)
        if (IMainPopupControllerRef p = Popups().popupShownGet(i); p && p->closeOnStepChange())
            closeAll = true;
    if (closeAll)
        popupCloseAll();
    homeStepActivate();
    orderReset(true);
}

void TMainNavi::orderArchive()
{
    if (!fOrder || !fCfg)
        return;
    Commande2* received = fOrder->WebSvcOrderReceived();
    if (!QFileInfo::exists(fCfg->GetFileOrderBackupPath()) || fOrder->sendType() != TSendType::stUpload
        || QzConnectionMode() != kConnecModeOnline || !received)
        return;
    const QString folder = fCfg->CalcOrderArchivePath();
    QDir().mkpath(folder);
    fOrder->SetDirty();
    // The number is the lab's answer: it names one file of the folder.
    fOrder->Save(QDir(folder).filePath(TFileName::SafeFileNamePart(received->Numero()) + QStringLiteral(".qzo")));
}

void TMainNavi::orderBackupKeepAside()
{
    backupSetAside(*fCfg, false);
}

void TMainNavi::connectionStepLeave()
{
    languageCheck();
    if (fOrder) {
        homeStepShow();
        return;
    }
    // A backed-up order (the kiosk stopped with an order in progress) waits
    // for the reload below: the fresh order must not replace its file.
    fOrderLoadAsking = fCfg && QFileInfo::exists(fCfg->GetFileOrderBackupPath());
    LogDebug(fOrderLoadAsking ? QStringLiteral("TMainNavi.onCtrlConnected: order to reload")
                              : QStringLiteral("TMainNavi.onCtrlConnected: no order to reload"));
    orderLoadActionUpdate();
    orderReset(false);
    if (!fOrderLoadAsking)
        return;
    // Once the popups are closed and every product family is shown (the
    // reload raises ETaskNotReady until then, and the task comes again), the
    // customer finds the order in the cart.
    fOrderLoadTask = GuiQueueAddCall(
        [this] {
            popupWaitAllClosed();
            if (!fWaitingGuiTasksGuiLock) {
                fWaitingGuiTasksGuiLock = true;
                waitingIndicatorUpdate();
            }
            orderReset(true);
            fOrderLoadAsking = false;
        },
        false, nullptr);
}

bool TMainNavi::orderLoadAsking()
{
    // A reload that can no longer come (its task cancelled, or failed
    // other than by waiting) would keep the order on screen without backup
    // for the rest of the session: the backed-up order is kept aside where
    // a technician finds it, and the backups are written again.
    if (fOrderLoadAsking && !(fOrderLoadTask && fOrderLoadTask->IsWaitingForExec())) {
        LogWarn(QStringLiteral("TMainNavi.orderLoadAsking: the backed-up order was not reloaded"));
        if (fCfg)
            backupSetAside(*fCfg, false);
        fOrderLoadAsking = false;
    }
    return fOrderLoadAsking;
}

void TMainNavi::connectedActionsApply(const TConnectedActions&)
{
    // The lab's keyboard, now that it has said which.
    keyboardSetUp();
    // Home, Update, My Orders, My Account, Disconnect and the kiosk's
    // language by use mode and design; then what the catalogue offers.
    actionsOnConnected();
    shopActionsRefresh(true);
}

void TMainNavi::disconnectedActionsApply()
{
    actionsOnDisconnected();
}

void TMainNavi::shopActionsRefresh(bool noProductsRaises)
{
    TShopActionsState shop;
    TShopInfo* info = ShopInfo();
    shop.commonLoaded = info && info->CommonLoaded();
    shop.allFamiliesVisible = info && getProductVisibility(pvt_all) == pvm_visible;
    if (shop.commonLoaded) {
        shop.priceFilePath = GetWebSvcPhotographerPriceFilepath();
        shop.cguText = GetWebSvcPhotographerCgu();
        shop.cgvText = GetWebSvcPhotographerCgv();
        if (Photographe2* phot = GetWebSvcPhotographer())
            shop.privacyPolicyUrl = phot->PolitiqueConfidentialiteUrl();
    }
    // The cart shows the order's total from the moment it is offered.
    QAction* cart = Action(QStringLiteral("ActionCart"));
    if (shop.allFamiliesVisible && !cart->isVisible())
        cartCaptionUpdate();
    shopActionsUpdate(shop);
    if (QWidget* mobileCart = findChild<QWidget*>(QStringLiteral("ButtonMobileCart")))
        mobileCart->setVisible(cart->isVisible() && Zebdesign() == zebd_mobile
                               && WorkflowStep() == &WorkflowSteps::TCtrlTileChoiceHomeProducts);
    if (!shop.allFamiliesVisible)
        return;
    if (fCfg)
        fCfg->SoftCrashDetectionEnd();
    languageCheck();
    if (noProductsRaises && !info->hasProducts())
        throw EUser(LangTexts::Shell::NoProductAvailable.Text());
}

void TMainNavi::keyboardSetUp()
{
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
    Zebconsumer2* boot = GetWebSvcConsumerBoot();
    // 0: the desktop's keyboard, 1: the maker's keyboard program, 2: none.
    int profile = 2;
    if (QzUseMode() == TQzUseMode::Kiosk) {
        // The lab's choice; until it has answered (it may not, and then the
        // connection page needs its log-in typed by touch), the desktop's.
        const qint32 keyboard = boot ? boot->Keyboard() : 0;
        profile = keyboard == 2 ? 2 : keyboard == 1 ? 1 : 0;
    } else if (HasTouchScreen()) {
        profile = 0;
    } else if (!boot) {
        // The use mode is not known until the lab has answered: the one the
        // configuration holds may be only its default (a first start, or a
        // lab that never answered). A machine without a physical keyboard
        // (a touch screen alone) gets the desktop's keyboard meanwhile, so
        // that its technician can type the connection page's log-in.
        const bool physical = TInputDevices::HasKeyboard(fWorld.inputDevices ? fWorld.inputDevices()
                                                                              : TInputDevices::SystemList());
        profile = physical ? 2 : 0;
        if (int(physical) != fPhysicalKeyboardLogged) {
            fPhysicalKeyboardLogged = int(physical);
            LogInfo(physical ? QStringLiteral("TMainNavi.keyboardSetUp: a physical keyboard is present")
                             : QStringLiteral("TMainNavi.keyboardSetUp: no physical keyboard: the on-screen keyboard "
                                              "serves the text fields until the use mode is known"));
        }
    }
    if (profile != 2)
        vk.Install();
    // The lab's answer changes nothing: the keyboard up for a field stays.
    if (profile == fKeyboardProfile) {
        keyboardLanguageSet();
        return;
    }
    fKeyboardProfile = profile;
    if (profile == 2) {
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Never);
        vk.SessionEnd();
        return;
    }
    TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    vk.setAutoHideKeyboard(fCfg ? fCfg->AutoHideKeyboard() : true);
    if (profile == 1) {
        // The maker's keyboard program, beside the executable.
        vk.SessionEnd();
        vk.setVirtualKeyboardPath(fWorld.keyboardFolder.isEmpty() ? TFileTools::AppExePath() : fWorld.keyboardFolder);
        vk.setVirtualKeyboardExe(QStringLiteral("ScreenKeyboard"));
        vk.setVirtualKeyboardClassName(QStringLiteral("WindowsForms10.Window.8.app.0.1a0e24_r13_ad1"));
        vk.setVirtualKeyboardTitle(QStringLiteral("ScreenKeyboard"));
        vk.setVelmoraKeyboard(true);
        if (GetDebugMode() && fCfg)
            vk.setVirtualKeyboardLogPath(fCfg->CalcVkbLogFilePath());
    } else {
        vk.setVirtualKeyboardToDefault();
        if (!fWorld.keyboardFolder.isEmpty())
            vk.setVirtualKeyboardPath(fWorld.keyboardFolder);
    }
    keyboardLanguageSet();
}

void TMainNavi::keyboardLanguageSet()
{
    TVirtualKeyboardService::Instance().setVirtualKeyboardLang(fLanguage);
}

bool TMainNavi::paymentModeSupported(QString& modeName)
{
    modeName = TCtrlPopupWebBrowserPayment::PaymentMode(this);
    return TCtrlPopupWebBrowserPayment::Supported(this);
}

void TMainNavi::useModeApply()
{
    const TZebdesign before = Zebdesign();
    const TQzUseMode mode = QzUseMode();
    const bool full = GetLaunchMode() != TLaunchMode::InitData
        && (mode == TQzUseMode::FullScreen || mode == TQzUseMode::FullTouchScreen || mode == TQzUseMode::Kiosk);
    // A window not shown yet takes its mode when it is shown (ShowAtStart).
    if (isVisible()) {
        if (full)
            KioskFullScreenShow(this);
        else if (isFullScreen())
            showNormal();
    }
    actionsOnUseModeApplied(full, before);
    TMainFrameConnection<TMainFrameSession>::useModeApply();
    if (Zebdesign() != before)
        toolBarDesignApply(Zebdesign());
    // A touch screen at home too: the desktop keyboard follows the text
    // fields (a kiosk's keyboard is the one the lab says).
    keyboardSetUp();
    putToolbarButtonsBackInOrder();
}

void TMainNavi::orderLoadActionUpdate()
{
    const bool saved = !IsKiosk() && fCfg
        && !TFileTools::GetFiles(fCfg->CalcOrderBackupPath(), { QStringLiteral("*.qzo") }).isEmpty();
    setActionActivatedStatus(Action(QStringLiteral("ActionLoadOrder")), saved);
}

void TMainNavi::connectionModeSwitch(quint8 mode)
{
    Connection().SetConnectionMode(mode);
    Connection().SetOnline(mode == kConnecModeOnline);
    connecStatusSet(mode == kConnecModeOnline ? kConnecStatusConnected : kConnecStatusOffline);
}

// ------------------------------------------------------ ends of the order

void TMainNavi::onCtrlImgSendStart()
{
    navigationCancel();
    fTopToolBar->setEnabled(false);
}

void TMainNavi::onCtrlImgSendEnd(bool paymentToDo)
{
    if (paymentToDo) {
        TThreadTaskQueueWithoutThread::MainThreadSynchro([this] { onCtrlPaymentToDo(); });
        return;
    }
    orderArchive();
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this] {
        orderCancelAndUserPrefReset();
        // The order and its pictures are gone: the thumbnail buffers kept
        // for its screens and the free memory the allocator holds of the
        // send's buffers go back to the system, so the home screen waits
        // for the next customer at the size it had before this one.
        TImageBuffers::IdleMediumRelease();
        malloc_trim(0);
        fTopToolBar->setEnabled(true);
    });
}

void TMainNavi::onCtrlImgSendCancel()
{
    fTopToolBar->setEnabled(true);
    // Back to the recap, unless the order cannot pass it any more (a picture
    // found damaged while its print was made): the recap would refuse to
    // open, the window would fall back on the send step and that would send
    // again, without end. The cart shows the picture and lets the customer
    // take it out.
    bool recapOpens = true;
    try {
        if (fOrder)
            fOrder->Check();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("TMainNavi.onCtrlImgSendCancel: the order goes back to the cart"), e);
        recapOpens = false;
    }
    goWorkflowStep(recapOpens ? &WorkflowSteps::TCtrlOrderRecap : &WorkflowSteps::TCtrlShoppingCart, true, true);
}

void TMainNavi::onCtrlImgSendChangeConnectionMode(quint8 mode)
{
    if (mode != kConnecModeOnline && mode != kConnecModeOffline)
        throw Exception(QStringLiteral("TMainNavi.onCtrlImgSendChangeConnectionMode: unexpected mode"));
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this, mode] { connectionModeSwitch(mode); });
}

void TMainNavi::onCtrlImgSendBackup()
{
    // The worker waits while the order is written: nothing changes it meanwhile.
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this] {
        if (fOrder && fCfg) {
            fOrder->SetDirty();
            fOrder->Save(fCfg->GetFileOrderBackupPath());
        }
    });
}

QString TMainNavi::LocalOrderNumberNext(IMainFrame* main, const QString& ordersRoot)
{
    if (!ShopInfo())
        throw ETaskNotReady(QStringLiteral("Common shop info not ready"));
    // The numbers kept orders hold are theirs across a restart of the
    // kiosk, made folder or not: the order in the backup, and those kept
    // aside or held for the staff.
    QStringList kept;
    if (fCfg) {
        kept << fCfg->GetFileOrderBackupPath();
        const QDir aside(setAsideFolder(*fCfg));
        for (const QDir& dir : { aside, QDir(aside.filePath(QStringLiteral("Held"))) })
            for (const QString& name : dir.entryList({ QStringLiteral("*.qzo") }, QDir::Files))
                kept << dir.filePath(name);
    }
    return ShopInfo()->GetLastNextNumCmd(main, ordersRoot, TLocalOrderFolder::NumbersKept(kept));
}

void TMainNavi::onCtrlPaymentToDo()
{
    std::shared_ptr<TCtrlPopupWebBrowserPayment> payment;
    try {
        payment = TCtrlCommonBase::Create<TCtrlPopupWebBrowserPayment>(
            this, PopupPanel(QStringLiteral("PanelPopUpWebBrowser")), this);
    } catch (const std::exception& e) {
        ShowEx(e, nullptr);
        onCtrlPaymentCancel();
        return;
    }
    auto push = [this, payment] {
        try {
            popupAdd(payment);
        } catch (const std::exception& e) {
            ShowEx(e, nullptr);
            onCtrlPaymentCancel();
        }
    };
    // A box closed without its button leaves the order to be paid later,
    // back on the recap.
    MessageDlgCusto(QStringLiteral("msgbox_info"), LangTexts::Shell::Information.Text(),
                    OrderingText("Your photos have been sent, you will be redirected to %0:s to proceed to the payment.")
                        .Text({ payment->PaymentModeLabel() }),
                    LangTexts::Shell::OK.Text(), push, QString(), nullptr, false, [this] { onCtrlPaymentCancel(); });
}

void TMainNavi::onCtrlPaymentEnd()
{
    orderArchive();
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this] {
        orderCancelAndUserPrefReset();
        fTopToolBar->setEnabled(true);
        try {
            popupPush(PopupClasses::TCtrlPopupOrderSent);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TMainNavi.onCtrlPaymentEnd"), e);
        }
    });
}

void TMainNavi::onCtrlPaymentCancel()
{
    fTopToolBar->setEnabled(true);
    goWorkflowStep(&WorkflowSteps::TCtrlOrderRecap, true, true);
}

void TMainNavi::onCtrlOrderRecapCalibrationReadMore()
{
    calibrationPopupShow(nullptr);
}

// ------------------------------------------------- connection status

void TMainNavi::connecStatusShow(const QString& text)
{
    TCtrlPopupHelp::ConnecStatusShow(this, Connection().ConnecStatus(), text);
}

int TMainNavi::connecStatusCode()
{
    return Connection().ConnecStatus();
}

QString TMainNavi::connecStatusText()
{
    // Worded when asked, in the language the customer reads now: the status
    // may have come before the customer chose a language.
    return TWebSvcConnection::ConnecStatusText(
        Connection().ConnecStatus(), TWebSvcConnection::PrintSizeLimitInfo(ShopInfo(), MaxBitmapSizeSupported()));
}

// ----------------------------------------------------------------- Bluetooth

std::unique_ptr<TBluetoothServiceBase> TMainNavi::bluetoothServiceCreate(TBluetoothMode mode)
{
    if (fWorld.bluetoothService)
        return fWorld.bluetoothService(mode);
    if (mode == TBluetoothMode::BluetoothExtern)
        return std::make_unique<TBluetoothExternService>(imageSupportedExtList(), fCfg->BluetoothDeviceId(),
                                                         fCfg->BluetoothDevicePwd());
    return std::make_unique<TBluetoothObexService>(imageSupportedExtList(),
                                                   std::make_unique<TBluezObexListener>(TBluetoothObexService::ServiceName()));
}

void TMainNavi::startBluetoothService()
{
    if (fBluetoothService)
        throw Exception(QStringLiteral("TMainNavi.startBluetoothService: already started"));
    fBluetoothError = false;
    const TBluetoothMode mode = fCfg ? fCfg->BluetoothMode() : TBluetoothMode::BluetoothDisabled;
    if (mode == TBluetoothMode::BluetoothDisabled) {
        fBluetoothPath.clear();
        LogDebug(QStringLiteral("TMainNavi.startBluetoothService: BT = disabled by config (key: BluetoothMode)"));
        return;
    }
    try {
        fBluetoothPath = fCfg->CalcBluetoothPath();
        if (mode == TBluetoothMode::BluetoothExtern && fCfg->BluetoothDeviceId().isEmpty()) {
            fBluetoothPath.clear();
            LogDebug(QStringLiteral(
                "TMainNavi.startBluetoothService: BT = extern disabled, no device id in config (key: BluetoothDeviceId)"));
            return;
        }
        std::unique_ptr<TBluetoothServiceBase> service = bluetoothServiceCreate(mode);
        if (mode != TBluetoothMode::BluetoothExtern && !service->AdapterConnected()) {
            service.reset();
            fBluetoothPath.clear();
            LogDebug(QStringLiteral("TMainNavi.startBluetoothService: BT = disabled, no adapter found"));
            return;
        }
        QDir().mkpath(fBluetoothPath);
        service->SetOutputPath(fBluetoothPath);
        service->SetReceptionEnabled(false);
        service->SetNotif(std::make_shared<TQueuedObexNotif>(this, std::make_shared<TObexTarget>(this)));
        fBluetoothService = std::move(service);
        if (mode == TBluetoothMode::BluetoothExtern)
            LogDebugFmt(QStringLiteral("TMainNavi.startBluetoothService: BT = extern, watching path %s"),
                        { fBluetoothPath });
        else
            LogDebug(QStringLiteral("TMainNavi.startBluetoothService: BT = enabled, adapter found"));
    } catch (const std::exception& e) {
        fBluetoothError = true;
        fBluetoothService.reset();
        fBluetoothPath.clear();
        LogError(QStringLiteral("TMainNavi.startBluetoothService"), e);
    }
}

TBluetoothMode TMainNavi::BluetoothMode()
{
    if (fBluetoothService)
        return fBluetoothService->AdapterConnected() ? TBluetoothMode::BluetoothEnabled
                                                     : TBluetoothMode::BluetoothDisabled;
    // A failed start offers the Bluetooth screen, which reports the failure.
    if (fBluetoothError)
        return TBluetoothMode::BluetoothEnabled;
    startBluetoothService();
    if (fBluetoothError || (fBluetoothService && fBluetoothService->AdapterConnected()))
        return TBluetoothMode::BluetoothEnabled;
    return TBluetoothMode::BluetoothDisabled;
}

QString TMainNavi::BluetoothPath()
{
    if (!fBluetoothPath.isEmpty())
        return fBluetoothPath;
    return fCfg ? fCfg->CalcBluetoothPath() : QString();
}

QString TMainNavi::BluetoothDeviceId()
{
    return fBluetoothService ? fBluetoothService->AdapterName() : QString();
}

QString TMainNavi::BluetoothDevicePwd()
{
    return fBluetoothService ? fBluetoothService->AdapterPwd() : QString();
}

IBluetoothObexNotif* TMainNavi::bluetoothNotifTarget()
{
    if (auto* step = dynamic_cast<IBluetoothObexNotif*>(ActiveStep().get()))
        return step;
    // From the bottom of the stack: the popup opened first wins.
    for (int i = Popups().Count() - 1; i >= 0; --i)
        if (auto* p = dynamic_cast<IBluetoothObexNotif*>(Popups().popupShownGet(i).get()))
            return p;
    return nullptr;
}

void TMainNavi::checkBluetoothService()
{
    if (fInBluetoothCheck)
        return;
    fInBluetoothCheck = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard { fInBluetoothCheck };
    IBluetoothObexNotif* target = bluetoothNotifTarget();
    if (!target)
        return;
    try {
        if (fBluetoothError || !fBluetoothService) {
            startBluetoothService();
            if (fBluetoothError)
                throw EUser(txtBluetoothCantStart().Text());
            target->OnRecvServiceStatus();
        }
        bluetoothReceptionEnable();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.checkBluetoothService"), e);
        target->OnRecvServiceError(e);
    }
}

void TMainNavi::bluetoothReceptionDisable()
{
    if (fBluetoothService)
        fBluetoothService->SetReceptionEnabled(false);
}

void TMainNavi::bluetoothReceptionEnable()
{
    if (fBluetoothService)
        fBluetoothService->SetReceptionEnabled(true);
}

void TMainNavi::cleanBluetoothServiceTemp()
{
    try {
        bluetoothReceptionDisable();
        if (!fBluetoothPath.isEmpty() && QFileInfo(fBluetoothPath).isDir())
            TFileTools::DeleteDirFilesRec(fBluetoothPath);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("cleanBluetoothServiceTemp"), e);
    }
}

void TMainNavi::bluetoothServiceTerminate()
{
    if (fBluetoothService)
        fBluetoothService->SetAppTerminated(true);
}

void TMainNavi::bluetoothServiceFree()
{
    if (fBluetoothService) {
        fBluetoothService->SetNotif(nullptr);
        fBluetoothService.reset();
    }
    fBluetoothPath.clear();
}
