/*
 * Finds the customer's pictures on the plugged-in media and hands them, one at a time, to the
 * lists that show them. A device scan keeps one repository per folder, each repository browses its
 * folder in a task and collects the supported pictures, and a feed task then deals these out to
 * the registered lists. Repositories, registrations and the source share one link object: its lock
 * guards their lists and counters, and its owner pointer is cleared by Stop so that late tasks
 * find no source to call. The lock is taken again by methods called while it is held, so it must
 * be recursive. Two counters, for loading and working, tell the window when activity begins and
 * ends.
 */
#include "UWorkflowDataSource.h"

#include "UDebug.h"
#include "UMainObservers.h"
#include "UMediaEjected.h"
#include "UOrderImageFile.h"
#include "UPrintOrder.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemRoot.h"
#include "UQzbluetoothServer.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Smallest accepted width and height: 128 x 128 passes, 4000 x 100 does not.
constexpr int kImageSizeMin = 128;
// Marks a preview index as finished, see imageToUseForPreview; it has to stay above the number of
// pictures that can be loaded.
constexpr int kPreviewIdxEnd = 100000;

// Serves the log lines, some of them written inside exception handlers, so it must not throw
// itself: a folder whose id cannot be read gets a placeholder.
QString folderLabel(IQzfsFolder* folder)
{
    if (!folder)
        return QStringLiteral("(nil)");
    try {
        return folder->folderId();
    } catch (...) {
        return QStringLiteral("???");
    }
}

} // namespace

// ------------------------------------------------------ TDataSourceImgRepository

TDataSourceImgRepository::TDataSourceImgRepository(TDataSourceLinkRef link, IQzfsFolderRef folder)
    : fLink(std::move(link))
    , fFolder(std::move(folder))
    , fFolderRefreshTick(fFolder ? fFolder->refreshTick() : 0)
{
}

// The pictures are told that their waiting tasks are cancelled before the member vectors free
// them. Pictures whose ownership was handed out are in neither list and are left alone. Exceptions
// stop here because one leaving a destructor would end the program.
TDataSourceImgRepository::~TDataSourceImgRepository()
{
    try {
        for (const auto& img : fImagesOwned)
            img->waitingTasksCancelled();
        for (const auto& img : fImagesToDestroy)
            img->waitingTasksCancelled();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TDataSourceImgRepository.Destroy / images tasks cancelled"), e);
    }
}

QString TDataSourceImgRepository::debugLabel()
{
    return folderLabel(fFolder.get());
}

// The same folder object is not enough: its refresh tick must still be the one seen at
// construction. With tick 7 stored and 8 now, the scan finds no match and builds a new repository,
// and the old one, left unmarked, is removed. A pending removal has the same effect.
bool TDataSourceImgRepository::MatchFolder(IQzfsFolder* folder)
{
    if (fRemovePending.load())
        return false;
    return folder && fFolder.get() == folder && folder->refreshTick() == fFolderRefreshTick;
}

// A repository waiting for removal counts as empty, so imageLoaded passes over its pictures before
// RemovedEnd has really cleared them.
int TDataSourceImgRepository::GetImageCount()
{
    if (fRemovePending.load())
        return 0;
    std::lock_guard lk(fLink->sect);
    return int(fImages.size());
}

// The pointer is valid only as long as its owner keeps the picture, since the lock is released on
// return. An index out of range gives null.
TOrderImageBase* TDataSourceImgRepository::GetImage(int index)
{
    std::lock_guard lk(fLink->sect);
    return index >= 0 && index < int(fImages.size()) ? fImages[size_t(index)] : nullptr;
}

IThreadTaskRef TDataSourceImgRepository::BrowseTask() const
{
    std::lock_guard lk(fLink->sect);
    return fBrowseTask;
}

// Asking for the size may have to read the file, so addImage calls this without holding the lock.
// A picture that fails to give its size is logged and refused, which lets the browse go on with
// the next one.
bool TDataSourceImgRepository::isImageSupported(TOrderImageBase* image)
{
    try {
        const QSizeF size = image->ImageSize();
        return size.width() >= kImageSizeMin && size.height() >= kImageSizeMin;
    } catch (const EImgNotSupported& e) {
        LogDebugFmt(QStringLiteral("TDataSourceImgRepository.isImageSupported(%s)"), { image->ImageID() }, e);
    } catch (const ECancel&) {
        // The browse is to stop (its repository left, or the window closes):
        // the read says nothing of the picture, and the browse ends with it.
        throw;
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("TDataSourceImgRepository.isImageSupported(%s) / unexpected exception"),
                    { image->ImageID() }, e);
    }
    return false;
}

// Takes the picture over and frees it if it is null, a duplicate or not supported. The browse task
// and the Bluetooth reception both come through here, so the lists may change while the picture is
// being examined.
void TDataSourceImgRepository::addImage(std::unique_ptr<TOrderImageBase> image)
{
    if (!image)
        return;
    const QString id = image->ImageUnicID();
    {
        std::lock_guard lk(fLink->sect);
        if (fImagesDico.contains(id))
            return; // a duplicate: freed on return, outside the lock
    }
    if (!isImageSupported(image.get())) {
        LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).addImage(%s): not supported"),
                    { debugLabel(), image->DebugLabel() });
        return;
    }
    LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).addImage(%s): ok"), { debugLabel(), image->DebugLabel() });
    {
        std::lock_guard lk(fLink->sect);
        // Checked a second time because the lock was free during the size test and another thread
        // may have added the same id meanwhile.
        if (fImagesDico.contains(id))
            return;
        TOrderImageBase* raw = image.get();
        // The three containers change under one lock: fImages gives the order and the index,
        // fImagesOwned the pictures to free, and fImagesDico the known ids.
        fImages.push_back(raw);
        fImagesOwned.push_back(std::move(image));
        fImagesDico.insert(id, raw);
    }
    // Called once the picture is in fImages and the lock is released, so that a restarted feed
    // finds it.
    if (TWorkflowDataSource* parent = fLink->owner.load())
        parent->restartEndedControlsToFeed();
}

// Moves the duty to free a picture between the repository and the caller; the picture stays in
// fImages either way. Whoever takes it (val false) must give it back rather than delete it while
// it is listed here, or fImages would keep a dangling pointer. Returns false for a picture this
// repository does not list.
bool TDataSourceImgRepository::setImageOwnedByRepository(TOrderImageBase* img, bool val)
{
    std::lock_guard lk(fLink->sect);
    if (!img || std::find(fImages.begin(), fImages.end(), img) == fImages.end())
        return false;
    auto owned = std::find_if(fImagesOwned.begin(), fImagesOwned.end(),
                              [img](const std::unique_ptr<TOrderImageBase>& p) { return p.get() == img; });
    if (val) {
        // Tested first because a second unique_ptr to the same picture would free it twice.
        if (owned == fImagesOwned.end())
            fImagesOwned.emplace_back(img);
    } else if (owned != fImagesOwned.end()) {
        (void)owned->release();
        // The pointer was released just before; erasing the entry without that would delete the
        // picture the caller is taking over.
        fImagesOwned.erase(owned);
    }
    return true;
}

// First half of a removal: asks the browse to stop without waiting for it, then sets the flag that
// makes BrowseStart refuse a new one. The lists are untouched until RemovedEnd.
void TDataSourceImgRepository::RemovedStart()
{
    IThreadTaskRef task = BrowseTask();
    if (task)
        task->CancelAsk(ttwm_nowait);
    fRemoved.store(true);
}

// Second half of a removal, run from the repository queue: empties the lists, then makes the
// source feed its controls again from the start, because the positions of the remaining pictures
// have shifted. It may run once; a second call throws.
void TDataSourceImgRepository::RemovedEnd()
{
    std::vector<TOrderImageBase*> shown;
    {
        std::lock_guard lk(fLink->sect);
        if (fRemovedEndDone)
            throw Exception(QStringLiteral("TDataSourceImgRepository.RemovedEnd: unexpected call"));
        fRemovedEndDone = true;
        // Kept alive until the repository goes: a list may still show them.
        fImagesToDestroy = std::move(fImagesOwned);
        // The move leaves the vector in a state the standard does not specify in general, so it is
        // emptied explicitly.
        fImagesOwned.clear();
        shown.swap(fImages);
        fImagesDico.clear();
    }
    if (TWorkflowDataSource* parent = fLink->owner.load()) {
        try {
            parent->resetControlsToFeed();
        } catch (const std::exception& e) {
            LogFatal(QStringLiteral("TDataSourceImgRepository.RemovedEnd"), e);
        }
    }
    LogDebugFmt(QStringLiteral("TWorkflowDataSource.TDataSourceImgRepository(%s).RemovedEnd"), { debugLabel() });
}

// Queues the browse of the folder. Nothing happens if the source has stopped, or if a browse
// exists that was not asked to cancel, so repeated calls do not pile up tasks.
void TDataSourceImgRepository::BrowseStart()
{
    if (fRemoved.load()) {
        LogErrorFmt(QStringLiteral("TDataSourceImgRepository(%s).BrowseStart: unexpected ctx (device removed)"),
                    { debugLabel() });
        return;
    }
    TWorkflowDataSource* parent = fLink->owner.load();
    if (!parent)
        return;
    std::lock_guard lk(fLink->sect);
    if (fBrowseTask && !fBrowseTask->GetToCancel())
        return;
    std::weak_ptr<TDataSourceImgRepository> weak = weak_from_this();
    fBrowseTask = parent->repositoryTaskQueue()->AddCall(
        [weak] {
            // The repository may be gone by the time the task runs; the weak reference then gives
            // nothing and the browse is skipped.
            if (auto self = weak.lock())
                self->onTaskBrowse();
        },
        shared_from_this());
}

// Runs one browse and sorts out how it ended. Exceptions from the folder walk are handled here,
// and the loading counter is brought back down on each way out of the walk.
void TDataSourceImgRepository::onTaskBrowse()
{
    try {
        // Tested before the counter goes up, so a task cancelled while waiting leaves the counter
        // alone.
        TThreadTaskQueueWithoutThread::CheckCancel();
        TWorkflowDataSource* parent = fLink->owner.load();
        if (parent)
            parent->onImagesLoadingInc();
        LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).onTaskBrowse: START"), { debugLabel() });
        try {
            onTaskBrowseFolder(fFolder);
        } catch (...) {
            // The counter goes down here and the exception then travels on to the handlers below,
            // which decide whether it is an error. The same parent pointer serves for both calls,
            // so they stay paired even if the source clears its link meanwhile.
            if (parent)
                parent->onImagesLoadingDec();
            throw;
        }
        if (parent)
            parent->onImagesLoadingDec();
        LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).onTaskBrowse: END"), { debugLabel() });
    } catch (const EMediaEjected& e) {
        // The medium went in the middle of the browse: its folder may reopen it.
        onTaskBrowseError(e);
    } catch (const ECancel& e) {
        // Stopped on purpose (the repository left the scan, the window
        // closes): no error.
        LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).onTaskBrowse: cancelled"), { debugLabel() }, e);
    } catch (const std::exception& e) {
        onTaskBrowseError(e);
    }
}

// Walks depth first: the pictures of a folder come before those of its subfolders, which gives the
// order of fImages. A folder may have no picture or folder enumerator at all.
void TDataSourceImgRepository::onTaskBrowseFolder(const IQzfsFolderRef& folder)
{
    if (!folder)
        return;
    LogDebugFmt(QStringLiteral("TDataSourceImgRepository(%s).onTaskBrowseFolder(%s): START"),
                { debugLabel(), folderLabel(folder.get()) });
    TThreadTaskQueueWithoutThread::CheckCancel();
    if (IQzfsImageEnumRef images = folder->Images()) {
        while (images->MoveNext()) {
            addImage(images->GetCurrentGen());
            // Asked after every picture, so a cancelled browse of a large folder stops after the
            // current one.
            TThreadTaskQueueWithoutThread::CheckCancel();
        }
    }
    if (IQzfsFolderEnumRef folders = folder->Folders())
        while (folders->MoveNext())
            onTaskBrowseFolder(folders->GetCurrentGen());
}

void TDataSourceImgRepository::onTaskBrowseError(const std::exception& e)
{
    // A null folder also gives a null handler here and takes the plain error path.
    auto* handler = dynamic_cast<IQzfsRootBrowserError*>(fFolder.get());
    if (!handler) {
        LogErrorFmt(QStringLiteral("TWorkflowDataSource.TDataSourceImgRepository(%s).onTaskBrowseError/browse error(1)"),
                    { debugLabel() }, e);
        return;
    }
    if (handler->onBrowseError(e)) {
        // The folder has dealt with the error, so this repository is written off: it counts as
        // empty and no longer matches its folder. The next scan then builds a new repository,
        // which browses from the start.
        fRemovePending.store(true);
        LogDebugFmt(
            QStringLiteral("TWorkflowDataSource.TDataSourceImgRepository(%s).onTaskBrowseError/media ejected and reinserted"),
            { debugLabel() });
        return;
    }
    LogErrorFmt(QStringLiteral("TWorkflowDataSource.TDataSourceImgRepository(%s).onTaskBrowseError/browse error(2)"),
                { debugLabel() }, e);
}

// ------------------------------------------------------- TDataSourceImgTargetReg

TDataSourceImgTargetReg::TDataSourceImgTargetReg(TDataSourceLinkRef link, IDataSourceImgTargetRef target)
    : fLink(std::move(link))
    , fTarget(std::move(target))
{
}

// Ends a feed still open when the registration goes, so the list gets its ImageFeedEnd and the
// loading counter comes down. After EndOfUse there is nothing left to do.
TDataSourceImgTargetReg::~TDataSourceImgTargetReg()
{
    try {
        feedEnd(fTarget);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TDataSourceImgTargetReg.Destroy"), e);
    }
}

IDataSourceImgTargetRef TDataSourceImgTargetReg::GetTarget() const
{
    std::lock_guard lk(fLink->sect);
    return fTarget;
}

// Sends the list back to picture 0, and taking index 0 also makes ImageFeedNextIndex reset the
// list. restartControlToFeed differs in keeping the position.
void TDataSourceImgTargetReg::resetControlToFeed()
{
    std::lock_guard lk(fLink->sect);
    fCurImgIdx = 0;
    fImgEnd = false;
}

void TDataSourceImgTargetReg::restartControlToFeed()
{
    std::lock_guard lk(fLink->sect);
    fImgEnd = false;
}

bool TDataSourceImgTargetReg::IsImageFeedEnd() const
{
    std::lock_guard lk(fLink->sect);
    return fImgEnd;
}

// Opens a feed once: fFeedStarted pairs ImageFeedStart with ImageFeedEnd, and the counter's rise
// with its fall. If the list throws, the counter is put back and the flag stays false, so the next
// picture tries again.
void TDataSourceImgTargetReg::feedStart(const IDataSourceImgTargetRef& target)
{
    if (fFeedStarted.load() || !target)
        return;
    TWorkflowDataSource* parent = fLink->owner.load();
    if (parent)
        parent->onImagesLoadingInc();
    try {
        target->ImageFeedStart();
    } catch (...) {
        if (parent)
            parent->onImagesLoadingDec();
        throw;
    }
    fFeedStarted.store(true);
}

void TDataSourceImgTargetReg::feedEnd(const IDataSourceImgTargetRef& target)
{
    // Tests and clears the flag in one step, because the feed task, EndOfUse and the destructor
    // can all get here and one ending is wanted.
    if (!fFeedStarted.exchange(false))
        return;
    TWorkflowDataSource* parent = fLink->owner.load();
    try {
        if (target)
            target->ImageFeedEnd();
    } catch (...) {
        if (parent)
            parent->onImagesLoadingDec();
        throw;
    }
    if (parent)
        parent->onImagesLoadingDec();
}

// Hands out the next picture index and moves the position on in advance; ImageFeed takes the step
// back when the picture was not delivered. At index 0 the list is opened and reset with the
// current grouping before it gets a picture.
int TDataSourceImgTargetReg::ImageFeedNextIndex()
{
    int n;
    IDataSourceImgTargetRef target;
    TPhotoSourceGroupBy groupBy = psgb_date;
    {
        std::lock_guard lk(fLink->sect);
        // A reset can come between taking an index and stepping back: the position goes to 0, then
        // to -1, and is brought back to 0 here.
        if (fCurImgIdx < 0)
            fCurImgIdx = 0;
        n = fCurImgIdx++;
        target = fTarget;
        if (TWorkflowDataSource* parent = fLink->owner.load())
            groupBy = parent->ImageGroupBy();
    }
    if (n == 0 && target) {
        feedStart(target);
        target->ImageFeedReset(groupBy);
    }
    return n;
}

// Delivers one picture, or ends the feed when img is null. A list that throws an ordinary
// exception loses that picture: the position is not stepped back, so the feed goes on with the
// next one.
void TDataSourceImgTargetReg::ImageFeed(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img)
{
    // Works on its own reference, so the list stays alive during the call even if EndOfUse drops
    // fTarget meanwhile.
    IDataSourceImgTargetRef target = GetTarget();
    if (!img) {
        {
            std::lock_guard lk(fLink->sect);
            // Gives back the index that found nothing. With 3 pictures, index 3 was taken and the
            // position became 4; back at 3, it is right for the next picture the browse adds.
            --fCurImgIdx;
            fImgEnd = true;
        }
        feedEnd(target);
        return;
    }
    if (!target)
        return;
    try {
        // Reopens a feed that had ended: a restarted list goes on from a position above 0, where
        // ImageFeedNextIndex neither opens nor resets it.
        feedStart(target);
        target->ImageFeed(rep, img);
    } catch (const ECancel&) {
        // The feed stops before the list had this picture: the next feed
        // starts again with it.
        {
            std::lock_guard lk(fLink->sect);
            --fCurImgIdx;
        }
        throw;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TDataSourceImgTargetReg.ImageFeed"), e);
    }
}

// Called when the list is unregistered. Dropping the target makes later ImageFeed calls return
// without delivering, even if the feed task still holds this registration.
void TDataSourceImgTargetReg::EndOfUse()
{
    std::lock_guard lk(fLink->sect);
    try {
        feedEnd(fTarget);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TDataSourceImgTargetReg.EndOfUse"), e);
    }
    fTarget.reset();
}

// ------------------------------------------------------------ TWorkflowDataSource

namespace {
// The root's folders that are present, with pictures or without: a stick
// with no picture on it is still a medium the customer plugged in (the
// guidance moves on and the list says there is no picture; the reminder asks
// to take it back). The root's own folder walk leaves such folders out.
IQzfsFolderEnumRef presentFolders(const std::shared_ptr<IQzfsRoot>& root)
{
    return std::make_shared<TQzfsFolderAdvEnumFolder>(IQzfsFolderRef(root));
}
} // namespace

// The link gets its owner first, and all queues and the picture check exist before the first queue
// starts, so a task that runs at once finds them.
TWorkflowDataSource::TWorkflowDataSource(IMainFrame* main)
    : TWorkflowData(main)
    , fLink(std::make_shared<TDataSourceLink>())
{
    fLink->owner.store(this);
    QCoreApplication* app = QCoreApplication::instance();
    fRepositoryTaskQueue = std::make_unique<TThreadTaskQueue>(app, main, QStringLiteral("TWorkflowDataSource RepositoryTaskQueue"));
    fBitmapTaskQueue = std::make_unique<TThreadTaskQueueWkSource>(this, app, QStringLiteral("TWorkflowDataSource BitmapTaskQueue"));
    fFeedCtrlTaskQueue = std::make_unique<TThreadTaskQueue>(app, main, QStringLiteral("TWorkflowDataSource FeedCtrlTaskQueue"));
    fImgCopyTaskQueue = std::make_unique<TThreadTaskQueueImgCopy>(this, app, QStringLiteral("TWorkflowDataSource ImgCopyTaskQueue"));
    fPictureCheck = std::make_unique<TPictureCheck>(app, main);
    // Reads that end while the source stops (its queues hand their last
    // results to the main thread then) are not looked at: the window that
    // owns the source may be half destroyed by then.
    fPictureCheck->WhenRead([main, link = fLink](const QString& id) {
        if (link->owner.load())
            pictureReadEnded(main, id);
    });
    fRepositoryTaskQueue->Start();
    fBitmapTaskQueue->Start();
    fFeedCtrlTaskQueue->Start();
    fImgCopyTaskQueue->Start();
}

// Stop comes first because the tasks use the queues and lists freed below it. The two lists are
// swapped out under the lock and destroyed after its release, since the destructors of their
// elements call into pictures and lists.
TWorkflowDataSource::~TWorkflowDataSource()
{
    Stop();
    fImgCopyTaskQueue.reset();
    fFeedCtrlTaskQueue.reset();
    fBitmapTaskQueue.reset();
    fRepositoryTaskQueue.reset();
    std::vector<TDataSourceImgTargetRegRef> targets;
    std::vector<TDataSourceImgRepositoryRef> repositories;
    {
        std::lock_guard lk(fLink->sect);
        targets.swap(fTargetList);
        repositories.swap(fRepositoryList);
    }
}

void TWorkflowDataSource::Stop()
{
    // Tasks still running on the other queues may call back (a browse that
    // finds a picture asks for a feed): from now on those calls do nothing.
    fLink->owner.store(nullptr);
    IThreadTaskRef feed;
    {
        std::lock_guard lk(fFeedTaskSync);
        // A second call ends here, which lets the destructor call Stop again after an explicit
        // one.
        if (fDestroying)
            return;
        fDestroying = true;
        feed = fFeedTask;
    }
    try {
        // Waits without holding fFeedTaskSync: startControlToFeed needs that lock, and a thread
        // inside it could otherwise be held up for the whole wait.
        if (feed)
            feed->CancelAsk(ttwm_wait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TWorkflowDataSource.Destroy"), e);
    }
    fImgCopyTaskQueue->Stop();
    fPictureCheck->Stop();
    fFeedCtrlTaskQueue->Shutdown();
    fBitmapTaskQueue->Shutdown();
    fRepositoryTaskQueue->Shutdown();
}

// Returns the source to its first state for the next customer while the queues keep running. The
// lists are swapped out under the lock and released outside it, as in the destructor.
void TWorkflowDataSource::Reset()
{
    std::vector<TDataSourceImgTargetRegRef> targets;
    std::vector<TDataSourceImgRepositoryRef> repositories;
    fPhotoSourceChoice = psc_none;
    fPhotoSourcePhone = psp_iphone;
    fPhotoSourcePhoneChoice = pspc_app;
    fShowFileNames = false;
    try {
        fRootFolder.reset();
        fRootFolderTick = 0;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TWorkflowDataSource.Reset(1)"), e);
    }
    {
        std::lock_guard lk(fLink->sect);
        fGroupBy = psgb_date;
        targets.swap(fTargetList);
        repositories.swap(fRepositoryList);
        fTargetEnded.store(false);
    }
    try {
        // The browse of a repository nothing else holds stops with it.
        for (const auto& rep : repositories)
            rep->RemovedStart();
        targets.clear();
        repositories.clear();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TWorkflowDataSource.Reset(2)"), e);
    }
}

// A null root asks for a new scan of the known one. It is needed because the demo and gallery
// folders are kept only while their choice is active, so changing the choice can add or remove a
// repository.
void TWorkflowDataSource::setPhotoSourceChoice(TPhotoSourceChoice val)
{
    fPhotoSourceChoice = val;
    OnDevicesChangesDetected(nullptr);
}

// Brings the repositories in line with the folders present, by marking: all are marked absent,
// those found again are marked present, and the rest are removed at the end. Returns true when a
// new repository was created, and false when nothing changed or the scan failed.
bool TWorkflowDataSource::OnDevicesChangesDetected(const IQzfsRootRef& root)
{
    try {
        if (!root) {
            if (!fRootFolder)
                return false;
            fRootFolderTick = 0;
        } else if (root != fRootFolder) {
            fRootFolder = root;
            fRootFolderTick = 0;
        }
        // Tick 0 stands for "not scanned yet" and forces a scan; otherwise an unchanged tick means
        // there is nothing to do.
        if (fRootFolderTick != 0 && fRootFolderTick == fRootFolder->refreshTick())
            return false;
        LogDebug(QStringLiteral("TWorkflowDataSource.OnDevicesChangesDetected"));
        bool added = false;
        deviceBrowseStart();
        if (fPhotoSourceChoice == psc_demo && deviceBrowseAdd(fRootFolder->FolderDemo()))
            added = true;
        if (fPhotoSourceChoice == psc_galleryPro && deviceBrowseAdd(fRootFolder->FolderGalleryPro()))
            added = true;
        // The Bluetooth inbox is never created by a scan, only kept.
        if (const IQzfsFolderRef bt = fRootFolder->FolderFind(QStringLiteral("bt:"))) {
            std::lock_guard lk(fLink->sect);
            for (const auto& rep : fRepositoryList)
                if (rep->Folder() == bt)
                    rep->SetPresent(true);
        }
        if (IQzfsFolderEnumRef folders = presentFolders(fRootFolder)) {
            while (folders->MoveNext()) {
                IQzfsFolderRef folder = folders->GetCurrentGen();
                bool candidate = false;
                if (auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(folder))
                    candidate = drive->IsDriveRemoveable();
                else if (folder && folder->folderId().startsWith(QStringLiteral("facebook:")))
                    candidate = true; // a logged-in social-network session
                if (candidate && deviceBrowseAdd(folder)) {
                    added = true;
                    fMain->orderMarkAsUsed();
                }
            }
        }
        deviceBrowseEnd();
        // Recorded after the scan, so one that ended in an exception does not count as done and is
        // tried again at the next call.
        fRootFolderTick = fRootFolder->refreshTick();
        if (added)
            fImgCopyTaskQueue->ForceRetryIfAnyMediaEjectedError();
        return added;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TWorkflowDataSource.OnDevicesChangesDetected"), e);
        return false;
    }
}

void TWorkflowDataSource::deviceBrowseStart()
{
    std::lock_guard lk(fLink->sect);
    for (const auto& rep : fRepositoryList)
        rep->SetPresent(false);
}

// Marks the folder's repository as present, creating it if none matches. True means it is new, and
// its browse has been queued.
bool TWorkflowDataSource::deviceBrowseAdd(const IQzfsFolderRef& folder)
{
    if (!folder)
        return false;
    TDataSourceImgRepositoryRef rep;
    bool isNew = false;
    {
        std::lock_guard lk(fLink->sect);
        for (const auto& r : fRepositoryList)
            if (r->MatchFolder(folder.get())) {
                rep = r;
                break;
            }
        if (!rep) {
            rep = std::make_shared<TDataSourceImgRepository>(fLink, folder);
            fRepositoryList.push_back(rep);
            isNew = true;
        }
    }
    rep->SetPresent(true);
    if (isNew) {
        rep->BrowseStart();
        LogDebugFmt(QStringLiteral("TWorkflowDataSource.deviceBrowseAdd(%s)"), { folderLabel(folder.get()) });
    }
    return isNew;
}

// Takes the unmarked repositories out of the list under the lock and removes them after releasing
// it. The stable partition keeps the others in order, on which the running index of imageLoaded
// depends.
void TWorkflowDataSource::deviceBrowseEnd()
{
    std::vector<TDataSourceImgRepositoryRef> removed;
    {
        std::lock_guard lk(fLink->sect);
        auto keep = std::stable_partition(fRepositoryList.begin(), fRepositoryList.end(),
                                          [](const TDataSourceImgRepositoryRef& r) { return r->GetPresent(); });
        removed.assign(keep, fRepositoryList.end());
        fRepositoryList.erase(keep, fRepositoryList.end());
    }
    repositoryToRemove(removed);
}

void TWorkflowDataSource::repositoryToRemove(const std::vector<TDataSourceImgRepositoryRef>& list)
{
    for (const auto& rep : list) {
        LogDebugFmt(QStringLiteral("TWorkflowDataSource.repositoryToRemove(%s)"), { rep->debugLabel() });
        // The browse is asked to stop before RemovedEnd is queued, so that the queue reaches that
        // call sooner.
        rep->RemovedStart();
        std::weak_ptr<TDataSourceImgRepository> weak = rep;
        fRepositoryTaskQueue->AddCall(
            [weak] {
                if (auto r = weak.lock())
                    r->RemovedEnd();
            },
            rep);
    }
}

// Adds one received file to the Bluetooth repository, creating that on the first file. Names that
// match none of the supported extensions are ignored.
void TWorkflowDataSource::OnBluetoothRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname)
{
    if (!QDir::match(fMain->imageSupportedExtList(), fname))
        return;
    // The window's media root: a file may arrive before any device scan.
    IQzfsRootRef root = fRootFolder;
    if (auto* container = dynamic_cast<IQzfsRootContainer*>(fMain); container && container->RootFolder())
        root = container->RootFolder();
    if (!root)
        return;
    IQzfsFolderRef bt = root->FolderFind(QStringLiteral("bt:"));
    if (!bt)
        return;
    TDataSourceImgRepositoryRef rep;
    {
        std::lock_guard lk(fLink->sect);
        for (const auto& r : fRepositoryList)
            if (r->Folder() == bt) {
                rep = r;
                break;
            }
        if (!rep) {
            // No browse is started for it: its pictures come in one by one through addImage.
            rep = std::make_shared<TDataSourceImgRepository>(fLink, bt);
            fRepositoryList.push_back(rep);
        }
    }
    rep->SetPresent(true);
    rep->addImage(bt->ImageFind(QzfsNameToSubId(fname), QString(), QString()));
    fMain->orderMarkAsUsed();
}

// Reads the window's root rather than fRootFolder, so it can answer before the first scan. A
// removable drive counts even with no picture on it.
bool TWorkflowDataSource::HasDevicesDetected()
{
    auto* container = dynamic_cast<IQzfsRootContainer*>(fMain);
    std::shared_ptr<IQzfsRoot> root = container ? container->RootFolder() : nullptr;
    if (!root)
        return false;
    IQzfsFolderEnumRef folders = presentFolders(root);
    while (folders && folders->MoveNext())
        if (auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(folders->GetCurrentGen()))
            if (drive->IsDriveRemoveable())
                return true;
    return false;
}

// Counts the pictures of all repositories, so demo, gallery or Bluetooth pictures give true
// without a stick.
bool TWorkflowDataSource::HasDevicesDetectedWithImages()
{
    std::lock_guard lk(fLink->sect);
    for (const auto& rep : fRepositoryList)
        if (rep->GetImageCount() > 0)
            return true;
    return false;
}

// Returns a copy, so the caller can walk through it without the lock while scans change the
// original.
std::vector<TDataSourceImgRepositoryRef> TWorkflowDataSource::Repositories() const
{
    std::lock_guard lk(fLink->sect);
    return fRepositoryList;
}

// Treats the repositories as one long list. With 3 and 5 pictures and idx 4, the first repository
// takes 3 off, the second is asked for picture 1, and idx becomes 5. Past the end, the result is
// null and idx keeps its value.
TOrderImageBase* TWorkflowDataSource::imageLoaded(int& idx, IDataSourceImgRepositoryRef& repository)
{
    std::lock_guard lk(fLink->sect);
    int rest = idx;
    for (const auto& rep : fRepositoryList) {
        const int count = rep->GetImageCount();
        if (rest < count) {
            repository = rep;
            ++idx;
            return rep->GetImage(rest);
        }
        rest -= count;
    }
    return nullptr;
}

TOrderImageBase* TWorkflowDataSource::imageToUseForPreview(int& idx, IDataSourceImgRepositoryRef& repository)
{
    if (idx >= kPreviewIdxEnd)
        return nullptr;
    TOrderImageBase* img = imageLoaded(idx, repository);
    // With 3 pictures, the fourth call finds none and sets the end mark; later calls with this
    // index return at once, even if pictures have come in since. A caller who wants to start over
    // sets the index back to 0.
    if (!img)
        idx = kPreviewIdxEnd;
    return img;
}

IDataSourceImgRepositoryRef TWorkflowDataSource::setImageOwnedByRepository(TOrderImageBase* img, bool val)
{
    std::lock_guard lk(fLink->sect);
    for (const auto& rep : fRepositoryList)
        if (rep->setImageOwnedByRepository(img, val))
            return rep;
    return nullptr;
}

// Returns pictures to their repositories. Their pointers in the list are set to null, because the
// caller no longer owns them.
void TWorkflowDataSource::imageOwnershipRecup(std::vector<TOrderImageBase*>& lstImg)
{
    for (TOrderImageBase*& img : lstImg) {
        // No repository lists the picture any more, for instance because its medium was removed,
        // so the caller was its last owner.
        if (!setImageOwnedByRepository(img, true))
            delete img;
        img = nullptr;
    }
}

// ------------------------------------------------------------------- feeding

void TWorkflowDataSource::registerControlToFeed(const IDataSourceImgTargetRef& lstView)
{
    {
        std::lock_guard lk(fLink->sect);
        // One list registered twice would receive each picture twice, so this is refused before
        // anything changes.
        for (const auto& reg : fTargetList)
            if (reg->GetTarget() == lstView)
                throw Exception(QStringLiteral("TWorkflowDataSource.registerControlToFeed: control already registered"));
        fTargetList.push_back(std::make_shared<TDataSourceImgTargetReg>(fLink, lstView));
    }
    startControlToFeed();
}

void TWorkflowDataSource::unregisterControlToFeed(const IDataSourceImgTargetRef& lstView)
{
    std::lock_guard lk(fLink->sect);
    auto it = std::find_if(fTargetList.begin(), fTargetList.end(),
                           [&](const TDataSourceImgTargetRegRef& reg) { return reg->GetTarget() == lstView; });
    if (it == fTargetList.end())
        return;
    // A reference of its own, as erasing the entry could otherwise destroy the registration before
    // EndOfUse runs.
    TDataSourceImgTargetRegRef reg = *it;
    fTargetList.erase(it);
    reg->EndOfUse();
}

TPhotoSourceGroupBy TWorkflowDataSource::ImageGroupBy() const
{
    std::lock_guard lk(fLink->sect);
    return fGroupBy;
}

void TWorkflowDataSource::setImageGroupBy(TPhotoSourceGroupBy val)
{
    {
        std::lock_guard lk(fLink->sect);
        if (fGroupBy == val)
            return;
        fGroupBy = val;
    }
    // The lists sort pictures in as they arrive, so a new grouping means starting again: at index
    // 0 each list is reset with the new value.
    resetControlsToFeed();
}

// Makes sure a feed task will run after this call. Its callers here release fLink->sect first, so
// the two locks are not taken one inside the other.
void TWorkflowDataSource::startControlToFeed()
{
    std::lock_guard lk(fFeedTaskSync);
    if (fDestroying)
        return;
    // A feed task that has not started yet will see everything; one that is
    // running gets a successor that picks up what it missed.
    if (fFeedTask && fFeedTask->IsWaitingForExec() && fFeedTaskStarted && !fFeedTaskStarted->load())
        return;
    // A new flag for each task: the one still running keeps its own and cannot mark its successor
    // as started.
    auto started = std::make_shared<std::atomic<bool>>(false);
    fFeedTaskStarted = started;
    // The destructor cancels this task and waits for it: this stays valid
    // while it runs.
    fFeedTask = fFeedCtrlTaskQueue->AddCall([this, started] {
        started->store(true);
        controlToFeedTaskCb();
    });
}

void TWorkflowDataSource::resetControlsToFeed()
{
    {
        std::lock_guard lk(fLink->sect);
        for (const auto& reg : fTargetList)
            reg->resetControlToFeed();
    }
    startControlToFeed();
}

void TWorkflowDataSource::restartEndedControlsToFeed()
{
    // Raised before the flag is tested, while the feed task sets the flag before it reads this
    // count again. Whichever comes second sees the other's change, so no added picture is
    // overlooked.
    fImagesAdded.fetch_add(1);
    // Quick way out without the lock for the usual case during a browse, when no list has reached
    // its end.
    if (!fTargetEnded.load())
        return;
    {
        std::lock_guard lk(fLink->sect);
        // Of several threads that saw the flag, the one that clears it does the restart.
        if (!fTargetEnded.exchange(false))
            return;
        for (const auto& reg : fTargetList)
            reg->restartControlToFeed();
    }
    startControlToFeed();
}

// Deals the pictures out in turn, one per list and round, so that no list waits for another to
// fill. It ends after a round in which every list was at its end. With two lists and one picture,
// round 1 feeds both, round 2 finds nothing and marks both ended, and round 3 skips both and
// stops.
void TWorkflowDataSource::controlToFeedTaskCb()
{
    TThreadTaskQueueWithoutThread::CheckCancel();
    size_t i = 0;
    bool fed = false;
    for (;;) {
        TDataSourceImgTargetRegRef reg;
        {
            // Held just long enough to pick a registration: lists may come and go between two
            // pictures, so the index is checked against the size each time. The shared reference
            // keeps the registration valid afterwards.
            std::lock_guard lk(fLink->sect);
            if (i >= fTargetList.size()) {
                if (fTargetList.empty() || !fed)
                    return;
                i = 0;
                fed = false;
            }
            reg = fTargetList[i];
            ++i;
        }
        TThreadTaskQueueWithoutThread::CheckCancel();
        if (reg->IsImageFeedEnd()) {
            fTargetEnded.store(true);
            continue;
        }
        fed = true;
        try {
            int n = reg->ImageFeedNextIndex();
            const unsigned added = fImagesAdded.load();
            IDataSourceImgRepositoryRef rep;
            // Moves the local n on, which has no effect: the position that counts is kept by the
            // registration.
            TOrderImageBase* img = imageLoaded(n, rep);
            reg->ImageFeed(rep, img);
            if (!img) {
                fTargetEnded.store(true);
                // A picture the browse added between the look above and the
                // mark: its call to restart the lists came before the mark
                // and found nothing to restart. This list goes on.
                if (fImagesAdded.load() != added)
                    reg->restartControlToFeed();
            }
        } catch (const ECancel&) {
            // Ends the whole task, whereas another exception is logged and the round goes on with
            // the next list.
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TWorkflowDataSource.controlToFeedTaskCb"), e);
        }
    }
}

// ------------------------------------------------------------------ counters

void TWorkflowDataSource::eventQueue(TMainObservedEvent evtype)
{
    IMainFrame* main = fMain;
    if (!main)
        return;
    // Observers are called from the GUI queue, not from the browse or feed task that changed the
    // counter. The call captures the window and not this source, which may be gone by then.
    main->GuiQueueAddCall([main, evtype] { main->EventObservedRaise(evtype, nullptr); }, false, nullptr);
}

// Announces only the step from 0 to 1, so overlapping browses and feeds count as one activity. The
// event is queued after the lock is released.
void TWorkflowDataSource::countInc(int& count, TMainObservedEvent evtype)
{
    bool first;
    {
        std::lock_guard lk(fLink->sect);
        first = count == 0;
        ++count;
    }
    if (first)
        eventQueue(evtype);
}

// Announces only the step from 1 to 0, and then also asks for a picture check. A call without a
// matching countInc throws before the counter changes, so it cannot go below zero.
void TWorkflowDataSource::countDec(int& count, TMainObservedEvent evtype, const char* where)
{
    bool last;
    {
        std::lock_guard lk(fLink->sect);
        if (count <= 0)
            throw Exception(QStringLiteral("TWorkflowDataSource.%1: unexpected call").arg(QLatin1String(where)));
        last = --count == 0;
    }
    if (last) {
        eventQueue(evtype);
        pictureCheckQueue();
    }
}

void TWorkflowDataSource::ImageCopyQueueInstall()
{
    QzfsSetImageCopyQueueProvider([](IMainFrame* frame) -> TThreadTaskQueueBase* {
        // Off the main thread the answer is null, so the window's workflow data is not looked up
        // from a worker thread.
        if (!frame || !TThreadTaskQueueWithoutThread::IsMainThread())
            return nullptr;
        auto source = std::dynamic_pointer_cast<TWorkflowDataSource>(frame->getWorkflowData(typeid(TWorkflowDataSource)));
        return source ? source->imgCopyTaskQueue() : nullptr;
    });
}

// Passes a photo on to PhotoFoundBroken, if that hook is set, when the photo is still used by the
// order and its state there is Broken. A read for a picture no longer in the order has no effect.
void TWorkflowDataSource::pictureReadEnded(IMainFrame* main, const QString& id)
{
    // The order's photo of the id read now (the one read may be freed).
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    TOrderImageBase* img = order ? order->ImageUsedFind(id) : nullptr;
    if (!img || !PhotoFoundBroken)
        return;
    if (TPictureCheck::StateInOrder(*order, img) != TPictureState::Broken)
        return;
    try {
        PhotoFoundBroken(main, img);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TWorkflowDataSource.pictureReadEnded"), e);
    }
}

void TWorkflowDataSource::pictureCheckQueue()
{
    IMainFrame* main = fMain;
    if (!main)
        return;
    TDataSourceLinkRef link = fLink;
    main->GuiQueueAddCall(
        [link] {
            // The counters are looked at again when the call runs: new work may have begun since
            // it was queued, and its own end will queue another check. The link is captured so
            // that a stopped source is noticed.
            TWorkflowDataSource* self = link->owner.load();
            if (self && !self->ImagesWorking() && !self->ImagesLoading())
                self->fPictureCheck->Start(false);
        },
        false, nullptr);
}

// Browses and open feeds share this counter, so loading ends when both the folders are read and
// the lists have been fed.
void TWorkflowDataSource::onImagesLoadingInc()
{
    countInc(fImagesLoadingCount, moe_imagesLoading);
}

void TWorkflowDataSource::onImagesLoadingDec()
{
    countDec(fImagesLoadingCount, moe_imagesLoading, "onImagesLoadingDec");
}

void TWorkflowDataSource::onImagesWorkingInc()
{
    countInc(fImagesWorkingCount, moe_imagesWorking);
}

void TWorkflowDataSource::onImagesWorkingDec()
{
    countDec(fImagesWorkingCount, moe_imagesWorking, "onImagesWorkingDec");
}

bool TWorkflowDataSource::ImagesLoading() const
{
    std::lock_guard lk(fLink->sect);
    return fImagesLoadingCount > 0;
}

bool TWorkflowDataSource::ImagesWorking() const
{
    std::lock_guard lk(fLink->sect);
    return fImagesWorkingCount > 0;
}

bool TWorkflowDataSource::queuesPaused() const
{
    // One queue can answer for both, because setQueuesPaused sets the two together.
    return fBitmapTaskQueue->QueuePaused();
}

void TWorkflowDataSource::setQueuesPaused(bool val)
{
    // Pauses the bitmap and feed queues; browses and picture copies go on.
    fBitmapTaskQueue->SetQueuePaused(val);
    fFeedCtrlTaskQueue->SetQueuePaused(val);
}
