/*
 * Turns the rows of the mount table into a list of drives and moves pictures from removable media
 * into a local cache. refreshNow reconciles the drive list with the table, then has each drive
 * query its device and work out an identity for the medium in it. A hash of that identity passes
 * from the drive through its folders to the pictures, where it becomes part of the cache path. A
 * picture decides about its cached copy when it is first used, then copies on a queue or on the
 * calling thread and switches its path to the copy. Drive labels and identities are guarded by
 * fSync, refreshes by fRefreshLock.
 */
#include "UQzFileSystemDrives.h"
#include "UKioskHook.h"

#include "UBoundedFile.h"
#include "UDebug.h"
#include "UMediaEjected.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TQzfsWinDriveImage, TOrderImageFile, )

namespace {

std::mutex gCopyProviderLock;
TKioskHook<TThreadTaskQueueBase*(IMainFrame* main)> gCopyProvider { "QzfsImageCopyQueueProvider" };

// The lock is held while the provider runs, so the provider cannot be replaced in the middle of a
// call. The mutex is not recursive: a provider that itself calls QzfsSetImageCopyQueueProvider or
// QzfsImageCopyQueue would block forever.
TThreadTaskQueueBase* copyQueueFor(IMainFrame* main)
{
    std::lock_guard lk(gCopyProviderLock);
    return gCopyProvider ? gCopyProvider(main) : nullptr;
}

// A row with source /dev/sdb1 passes, one with source proc or tmpfs does not. Network shares have
// no device node as their source, so they are recognised by file system type instead.
bool isMountCandidate(const TMountEntry& e)
{
    return e.source.startsWith(QStringLiteral("/dev/")) || IsNetworkFsType(e.fsType);
}

bool isDiscFs(const QString& fsType)
{
    return fsType == QStringLiteral("iso9660") || fsType == QStringLiteral("udf");
}

// The kind of medium a device is, as the customer names it: a card reader's
// slot (udev's word for it, or the reader's model name) holds a memory
// card; removable media on the USB bus that is no reader is a stick. A USB
// disk (no removable media) or a device that tells nothing stays a drive of
// either kind.
TMediumKind driveKindOf(const TDeviceInfo& dev)
{
    // Tested before the stick: a card reader on the USB bus with removable media would also meet
    // the next condition and be called a stick.
    if (dev.cardSlot || IsCardReaderModel(dev.model))
        return TMediumKind::mk_card;
    if (dev.thumbDrive || (dev.bus == QLatin1String("usb") && dev.removableMedia))
        return TMediumKind::mk_stick;
    return TMediumKind::mk_drive;
}

} // namespace

TThreadTaskQueueBase* QzfsImageCopyQueue(IMainFrame* main) { return copyQueueFor(main); }

void QzfsSetImageCopyQueueProvider(TQzfsImageCopyQueueProvider provider)
{
    std::lock_guard lk(gCopyProviderLock);
    gCopyProvider.Set(std::move(provider));
}

// --------------------------------------------------------- TQzfsWinDriveImage

TQzfsWinDriveImage::TQzfsWinDriveImage(const QString& imgid, const QString& imgpath, const QString& mediaLabel,
                                       bool removeable, IQzfsCacheRootRef cacheRoot,
                                       TQzfsWinDriveImageCache cacheStatus, const QString& mediumKey,
                                       TMediumKind mediumKind)
    : TOrderImageFile(imgid, imgpath)
    , fRemoveable(removeable)
    , fCacheRoot(std::move(cacheRoot))
    , fCacheStatus(cacheStatus)
    , fMediaLabelForError(mediaLabel)
    , fMediumKey(mediumKey)
    , fMediumKind(mediumKind)
{
}

// mk_drive is the value for a device that told nothing, so it alone is replaced. A picture already
// known as a stick stays one even if mk_card was kept, and a kept mk_drive changes nothing.
void TQzfsWinDriveImage::MediumKindRestore(TMediumKind kind)
{
    // What the device tells now wins over what the order file kept.
    if (fMediumKind == TMediumKind::mk_drive && (kind == TMediumKind::mk_stick || kind == TMediumKind::mk_card))
        fMediumKind = kind;
}

// The queued copy holds a bare pointer to this picture, so the destructor cancels it and waits.
// Without the wait the task could still be writing to members already destroyed. Exceptions are
// caught because none may leave a destructor.
TQzfsWinDriveImage::~TQzfsWinDriveImage()
{
    ImageCacheDetach();
    try {
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_wait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsWinDriveImage.Destroy"), e);
    }
}

// Puts the key into the second part of the id, the drive. With the key 0123456789ab,
// root:\STICK\a\b.jpg becomes root:\STICK@0123456789ab\a\b.jpg. An id of one part or an empty key
// adds nothing, but the id is still rebuilt from its parts, so leading, trailing and doubled
// backslashes disappear. cacheCandidates relies on this same form to find copies again.
QString TQzfsWinDriveImage::MediumScopedId(const QString& id, const QString& mediumKey)
{
    QStringList parts = id.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && !mediumKey.isEmpty())
        parts[1] += QLatin1Char('@') + mediumKey;
    return parts.join(QLatin1Char('\\'));
}

QString TQzfsWinDriveImage::cachePath()
{
    return fCacheRoot->idToCachePath(MediumScopedId(ImageID(), fMediumKey));
}

// Settles wdic_cacheToCheck into one of the two final states. It only compares size and
// modification time, never the contents, which is why cacheCopy has to carry the time over to the
// copy.
void TQzfsWinDriveImage::cacheCheck()
{
    const QString path = cachePath();
    if (ImagePath() == path) {
        fCacheStatus = TQzfsWinDriveImageCache::wdic_incache;
        return;
    }
    // A copy counts only when it matches the file on the medium. Both are
    // looked at through their bytes: a name on the medium that is no valid
    // text would otherwise name another file (its sibling whose name holds
    // the replacement character).
    const QString source = ImagePath();
    // A negative size means there is no regular file at the cache path, and then nothing else is
    // compared.
    const qint64 cachedSize = TBoundedFile::RegularFileSize(path);
    // With the source gone there is nothing to compare against, so an existing copy is accepted as
    // it is. With the source present, both size and time must agree: a copy of 5000 bytes beside a
    // source of 5001 is refused and will be made anew.
    const bool same = cachedSize >= 0
        && (!TBoundedFile::Exists(source)
            || (cachedSize == TBoundedFile::RegularFileSize(source)
                && TBoundedFile::LastModified(path) == TBoundedFile::LastModified(source)));
    fCacheStatus = same ? TQzfsWinDriveImageCache::wdic_incache : TQzfsWinDriveImageCache::wdic_notincache;
}

// Called when the picture is used. A copy that fails leaves the status at wdic_notincache, so the
// next call tries again.
void TQzfsWinDriveImage::UsedPrepare(IMainFrame* main)
{
    // Pictures of media that are not removable, or without a cache root, go on being read in
    // place.
    if (!fRemoveable || !fCacheRoot)
        return;
    // The check reads the medium, so it is put off until the first use instead of being done for
    // each picture listed.
    if (fCacheStatus == TQzfsWinDriveImageCache::wdic_cacheToCheck)
        cacheCheck();
    if (fCacheStatus == TQzfsWinDriveImageCache::wdic_incache)
        return;
    if (fUsedPrepareTask && fUsedPrepareTask->IsWaitingForExec())
        return; // a copy is already waiting
    if (TThreadTaskQueueBase* queue = copyQueueFor(main)) {
        fUsedPrepareTask = queue->AddCall([this] { cacheCopy(); });
        return;
    }
    // Without a queue the copy runs here, and a failure is only logged: the picture keeps its path
    // on the medium and the caller goes on.
    try {
        cacheCopy();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzfsWinDriveImage.UsedPrepare(%1)").arg(ImageID()), e);
    }
}

// Copies the file, gives the copy the source's time, and only then points the picture at it. If
// the copy throws, path and status stay as they were.
void TQzfsWinDriveImage::cacheCopy()
{
    checkFile();
    const QString source = ImagePath();
    const QString target = cachePath();
    // The path already leads to the cache file, so copying would mean writing a file onto itself.
    if (source == target) {
        fCacheStatus = TQzfsWinDriveImageCache::wdic_incache;
        return;
    }
    // Read before the copy starts, as the medium may be pulled out once the bytes are across.
    const QDateTime mtime = TBoundedFile::LastModified(source);
    copyFromMedium(source, target);
    {
        QFile out(target);
        // ReadWrite keeps the contents, whereas WriteOnly alone would truncate the fresh copy. If
        // the time cannot be set, a later cacheCheck against the medium sees a difference and the
        // picture is copied again.
        if (out.open(QIODevice::ReadWrite))
            out.setFileTime(mtime, QFileDevice::FileModificationTime);
    }
    // The path changes before the status, so a thread that reads wdic_incache does not find the
    // path still on the medium.
    SetImagePath(target);
    fCacheStatus = TQzfsWinDriveImageCache::wdic_incache;
}

// Makes at most two attempts. A failure with the source missing or unreadable becomes
// EMediaEjected at once; a failure with the source readable leads to one more attempt, whose
// failure is passed on unchanged.
void TQzfsWinDriveImage::copyFromMedium(const QString& source, const QString& target)
{
    for (int attempt = 1;; ++attempt) {
        try {
            // In pieces, with the bounds of outside input (TBoundedFile).
            TBoundedFile::Copy(source, target);
            return;
        } catch (const ECancel&) {
            // Cancelling and create errors leave at once, ahead of the general handler, so they
            // are neither retried nor reported as an ejected medium.
            throw;
        } catch (const EFCreateError&) {
            throw;
        } catch (const Exception&) {
            // A medium pulled in the middle of a copy often leaves its files
            // listed a moment, their reads failing: the copy waits for the
            // medium as for one gone. A file that reads whole now may have
            // been away during the copy (the medium put back since): it is
            // copied once more before the failure counts as not the
            // medium's.
            if (!TBoundedFile::Exists(source) || !FileReadable(source)) {
                EMediaEjected err(mediaLabelForError(), QStringLiteral("TOrderImageFile.CopyToFile failed"));
                // The original failure travels inside the new exception, so its cause is not lost
                // to whoever logs it.
                err.SetInnerException(std::current_exception());
                throw err;
            }
            if (attempt == 2)
                throw;
        }
    }
}

// Reads from wherever ImagePath() leads at the moment: the medium at first, the cache file once
// cacheCopy has switched it.
void TQzfsWinDriveImage::CopyToFile(const QString& fname)
{
    checkFile();
    copyFromMedium(ImagePath(), fname);
}

// Asks for the cancel without waiting, unlike the destructor: the picture lives on, so a copy
// under way may finish by itself.
void TQzfsWinDriveImage::waitingTasksCancelled()
{
    try {
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_nowait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsWinDriveImage.waitingTasksCancelled"), e);
    }
    TOrderImageFile::waitingTasksCancelled();
}

// -------------------------------------------------------- TQzfsWinDriveFolder

TQzfsWinDriveFolder::TQzfsWinDriveFolder(IMainFrame* main, IQzfsFolder* parent, const QString& subId,
                                         const QString& subPath, const QString& mediaLabel, bool removeable,
                                         IQzfsCacheRootRef cacheRoot, const QString& mediumKey,
                                         TMediumKind mediumKind)
    : TQzfsFolderDisk(main, parent, subId, subPath)
    , fRemoveable(removeable)
    , fCacheRoot(std::move(cacheRoot))
    , fMediaLabelForError(mediaLabel)
    , fMediumKey(mediumKey)
    , fMediumKind(mediumKind)
{
}

// Subfolders get this folder's label, key and kind as they stand, so a picture at any depth
// carries what the drive reported when its top folder was created.
IQzfsFolderRef TQzfsWinDriveFolder::onFolderCreate(const QString& name)
{
    return std::make_shared<TQzfsWinDriveFolder>(fMainFrame, this, name, QString(), mediaLabelForError(), fRemoveable,
                                                 fCacheRoot, fMediumKey, fMediumKind);
}

TOrderImageRef TQzfsWinDriveFolder::subImageCreate(const QString& name)
{
    return std::make_unique<TQzfsWinDriveImage>(subIdMake(name), subPathMake(name), mediaLabelForError(), fRemoveable,
                                                fCacheRoot, TQzfsWinDriveImageCache::wdic_cacheToCheck, fMediumKey,
                                                fMediumKind);
}

// -------------------------------------------------------------- TQzfsWinDrive

TQzfsWinDrive::TQzfsWinDrive(IMainFrame* main, IQzfsFolder* parent, const QString& subId, const TMountEntry& mount,
                             bool bRemoveableOnly, IQzfsCacheRootRef cacheRoot)
    : TQzfsWinDriveFolder(main, parent, subId, mount.mountPoint, QString(), false, std::move(cacheRoot), QString(),
                          TMediumKind::mk_drive)
    , fFsType(mount.fsType)
    , fDevNode(mount.source)
    , fbRemoveableOnly(bRemoveableOnly)
{
    fdiskPath = mount.mountPoint; // the mount point itself, whatever the parent
    // What the medium shows stays on it.
    SetMediumRoot(mount.mountPoint);
}

QString TQzfsWinDrive::MediumIdentity() const
{
    std::lock_guard lk(fSync);
    return fUnicid;
}

// Shortens the identity to 12 hexadecimal digits, 48 bits of the hash, to fit into a file name. It
// is empty until initLabel has stored an identity, and MediumScopedId then leaves the id without a
// key.
QString TQzfsWinDrive::MediumKey() const
{
    const QString identity = MediumIdentity();
    if (identity.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Fills in the device data once per drive. The flag is set last, so a device that is not yet known
// throws and is asked again at the next refresh. IsDriveRemoveable answers false until the flag is
// set.
void TQzfsWinDrive::initInfo(IQzfsVolumeProvider& provider)
{
    if (fInfoInit)
        return;
    if (IsNetworkFsType(fFsType)) {
        fRemote = true;
        fRemoveable = false;
    } else {
        const TDeviceInfo dev = provider.Device(fDevNode);
        if (!dev.known)
            throw Exception(QStringLiteral("TQzfsWinDrive.initInfo: no device for %1").arg(fDevNode));
        fBus = dev.bus;
        fRemoveable = dev.removableMedia;
        fSerial = dev.serial;
        fVendorId = dev.vendor;
        fProductId = dev.model;
        fDriveKind = driveKindOf(dev);
    }
    fInfoInit = true;
}

// Reads label and identity of the medium and returns true when the identity differs from the
// stored one, which includes the first reading. It needs initInfo to have run, as fRemote and the
// removable test come from there.
bool TQzfsWinDrive::initLabel(IQzfsVolumeProvider& provider, const TMountEntry& mount)
{
    QString identity;
    QString label;
    if (fRemote) {
        label = mount.source;
        // For a network volume the identity is the sub id alone, so after the first reading it
        // does not count as another medium.
        identity = folderSubId();
        fReadOnly = false;
    } else {
        if (fLabelInit && !IsDriveRemoveable())
            return false; // a fixed drive keeps its identity
        // Throwing here makes updateVisibility hide the drive.
        if (!TBoundedFile::IsDirectory(fdiskPath)) {
            fReadOnly = true;
            throw Exception(QStringLiteral("TQzfsWinDrive.initLabel: volume not readable"));
        }
        const TDeviceInfo dev = provider.Device(fDevNode);
        label = dev.fsLabel;
        // For example STICK;HOLIDAY;1234-ABCD;SER1;/dev/sdb1. If any part differs, such as the
        // UUID of another stick at the same mount point, the medium counts as new and gets another
        // key.
        identity = folderSubId() + QLatin1Char(';') + dev.fsLabel + QLatin1Char(';') + dev.fsUuid + QLatin1Char(';')
            + dev.serial + QLatin1Char(';') + mount.source;
        fReadOnly = mount.readOnly;
    }
    std::lock_guard lk(fSync);
    fLabel = label;
    fLabelInit = true;
    if (identity == fUnicid)
        return false;
    fUnicid = identity;
    // The label kept for error messages belonged to the former medium; emptied, it is built again
    // at the next request.
    fMediaLabelForError.clear();
    return true;
}

// Returns true if the drive appeared, disappeared or got another medium. An exception from the
// device or the volume hides the drive instead of ending the refresh of the others.
bool TQzfsWinDrive::updateVisibility(IQzfsVolumeProvider& provider, const TMountEntry& mount)
{
    bool changed = false;
    bool visible = false;
    try {
        // Set before initInfo and initLabel, which look up the device by this node; the same mount
        // point may come back on another one.
        fDevNode = mount.source;
        fFsType = mount.fsType;
        initInfo(provider);
        // With fbRemoveableOnly set, network volumes drop out here, since initInfo leaves them
        // neither removable nor on a bus.
        const bool candidate = !((fbRemoveableOnly && !IsDriveRemoveable()) || fRootDriveHidden);
        if (candidate) {
            changed = initLabel(provider, mount);
            visible = true;
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TQzfsWinDrive(%1).updateVisibility").arg(folderSubId()), e);
        visible = false;
    }
    if (visible != fVisible) {
        fVisible = visible;
        changed = true;
    }
    return changed;
}

// Sub id STICK with label HOLIDAY gives "STICK HOLIDAY"; an empty label, or one equal to the sub
// id, gives just STICK.
QString TQzfsWinDrive::folderLabel()
{
    std::lock_guard lk(fSync);
    if (!fLabelInit || fLabel.isEmpty() || fLabel == fsubId)
        return fsubId;
    return fsubId + QLatin1Char(' ') + fLabel;
}

// The order decides: a disc in a USB drive gets 7, not 4, and a network volume is tested before
// the removable ones.
int TQzfsWinDrive::fmxIconIndex()
{
    if (isDiscFs(fFsType))
        return 7;
    if (fRemote)
        return 12;
    if (IsDriveRemoveable())
        return 4;
    return 2;
}

QString TQzfsWinDrive::mediaLabelForError()
{
    {
        std::lock_guard lk(fSync);
        if (!fMediaLabelForError.isEmpty())
            return fMediaLabelForError;
        // The placeholder answers calls that arrive while the label is being built, and it remains
        // if building fails. The lock is released first because folderLabel takes the same mutex.
        fMediaLabelForError = QStringLiteral("?");
    }
    try {
        const QString label = folderLabel().trimmed();
        std::lock_guard lk(fSync);
        fMediaLabelForError = label;
        return label;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzfsWinDrive.mediaLabelForError"), e);
        return QString();
    }
}

// The key and kind are asked for now instead of taken from fMediumKey and fMediumKind, which the
// constructor fills with neutral values and which do not follow a change of medium. fRemoveable is
// passed and not IsDriveRemoveable(), so a USB hard disk counts as fixed for the cache.
IQzfsFolderRef TQzfsWinDrive::onFolderCreate(const QString& name)
{
    return std::make_shared<TQzfsWinDriveFolder>(fMainFrame, this, name, QString(), mediaLabelForError(), fRemoveable,
                                                 fCacheRoot, MediumKey(), MediumKind());
}

TOrderImageRef TQzfsWinDrive::subImageCreate(const QString& name)
{
    return std::make_unique<TQzfsWinDriveImage>(subIdMake(name), subPathMake(name), mediaLabelForError(), fRemoveable,
                                                fCacheRoot, TQzfsWinDriveImageCache::wdic_cacheToCheck, MediumKey(),
                                                MediumKind());
}

// --------------------------------------------------------- TQzfsWinDrivesRoot

TQzfsWinDrivesRoot::TQzfsWinDrivesRoot(IMainFrame* main, const QString& imgCachePath, const QString& subId,
                                       bool bRemoveableOnly, IQzfsVolumeProviderRef provider)
    : TQzfsDriveCacheRoot(main, imgCachePath, subId)
    , fProvider(provider ? std::move(provider) : std::make_shared<TLinuxVolumeProvider>())
    , fbRemoveableOnly(bRemoveableOnly)
{
    fGhostNode = true;
}

// Names a drive after the last folder of its mount point. With /media/a/STICK taken,
// /media/b/STICK becomes STICK~2 and a third one STICK~3. The mount point / has no last folder and
// is called root.
QString TQzfsWinDrivesRoot::driveSubIdFor(const QString& mountPoint, const std::vector<IQzfsFolderRef>& taken) const
{
    QString name = QFileInfo(mountPoint).fileName();
    if (name.isEmpty())
        name = QStringLiteral("root");
    const QString base = QzfsNameToSubId(name);
    QString id = base;
    for (int n = 2;; ++n) {
        bool used = false;
        for (const IQzfsFolderRef& f : taken)
            used = used || f->folderSubId() == id;
        if (!used)
            return id;
        id = base + QLatin1Char('~') + QString::number(n);
    }
}

// Rebuilds the list only when the set of mount points changed, but updates each drive every time,
// since a medium can be exchanged under an unchanged mount point. Returns true and raises the tick
// when anything visible to callers changed.
bool TQzfsWinDrivesRoot::refreshNow()
{
    std::lock_guard lk(fRefreshLock);
    bool changed = false;
    try {
        const QByteArray text = fProvider->MountInfo();
        // An empty table is treated as a failed reading, so the drives already listed are kept
        // instead of all being removed.
        if (text.isEmpty())
            throw Exception(QStringLiteral("TQzfsWinDrivesRoot.refreshNow: no mount table"));
        QList<TMountEntry> mounts;
        QStringList points;
        for (const TMountEntry& e : ParseMountInfo(text)) {
            if (!isMountCandidate(e))
                continue;
            const int at = points.indexOf(e.mountPoint);
            if (at >= 0) { // mounted over: the last one shows
                mounts[at] = e;
                continue;
            }
            points << e.mountPoint;
            mounts << e;
        }
        // Sorted for the comparison, so that the same mounts in another order do not cause a
        // rebuild.
        QStringList sortedPoints = points;
        sortedPoints.sort();
        if (sortedPoints != fDrvAvailable || !fRefreshedOnce) {
            std::vector<IQzfsFolderRef> drives = folderListSnapshot();
            // Unmounted volumes go.
            std::erase_if(drives, [&](const IQzfsFolderRef& f) {
                auto d = std::dynamic_pointer_cast<TQzfsWinDrive>(f);
                return !d || !points.contains(d->MountPoint());
            });
            bool added = false;
            for (const TMountEntry& e : mounts) {
                const bool known = std::any_of(drives.begin(), drives.end(), [&](const IQzfsFolderRef& f) {
                    return std::dynamic_pointer_cast<TQzfsWinDrive>(f)->MountPoint() == e.mountPoint;
                });
                if (known)
                    continue;
                // The list passed to driveSubIdFor already holds the drives added in earlier
                // rounds, so two new volumes with the same folder name get different ids.
                drives.push_back(std::make_shared<TQzfsWinDrive>(mainFrame(), this, driveSubIdFor(e.mountPoint, drives),
                                                                 e, fbRemoveableOnly, fCacheRoot));
                added = true;
            }
            if (added)
                SortFolders(drives);
            // Must come before folderListAssign, after which the counts are equal. One volume gone
            // and one new leaves the size the same, and the added flag catches that case.
            if (drives.size() != size_t(folderListCount()) || added)
                changed = true;
            folderListAssign(std::move(drives));
            fDrvAvailable = sortedPoints;
            fRefreshedOnce = true;
        }
        for (const IQzfsFolderRef& f : folderListSnapshot()) {
            auto d = std::dynamic_pointer_cast<TQzfsWinDrive>(f);
            const TMountEntry& e = mounts[points.indexOf(d->MountPoint())];
            if (d->updateVisibility(*fProvider, e))
                changed = true;
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsWinDrivesRoot.refreshNow"), e);
    }
    if (changed)
        ++fRefreshTick;
    return changed;
}

// Makes sure the drives have been read once before a search; later updates are left to refreshNow.
void TQzfsWinDrivesRoot::findPrepare()
{
    TQzfsDriveCacheRoot::findPrepare();
    bool first;
    {
        std::lock_guard lk(fRefreshLock);
        first = !fRefreshedOnce;
    }
    if (first)
        refreshNow();
}

bool TQzfsWinDrivesRoot::IsWPDdriveListed(const QString& devId)
{
    QString id = devId;
    while (id.endsWith(QLatin1Char('\\')) || id.endsWith(QLatin1Char('/')))
        id.chop(1);
    findPrepare();
    return folderFindLocal(id) != nullptr;
}

// Builds a picture directly on its cache file. Its status is already wdic_incache, so UsedPrepare
// has nothing to do and the empty medium key is not needed for a path. The data is the medium's
// label, as ImageData() gave it.
TOrderImageRef TQzfsWinDrivesRoot::cacheImageCreate(const QString& cachePath, const QString& fullId,
                                                    const QString& label, const QString& data)
{
    return std::make_unique<TQzfsWinDriveImage>(fullId, cachePath, data, true, fCacheRoot,
                                                TQzfsWinDriveImageCache::wdic_incache, QString());
}

// Lists the paths where a copy of this picture may lie, best guess first, without testing that the
// files exist. An id needs at least source, drive and picture, so fewer than three parts give an
// empty list.
QStringList TQzfsWinDrivesRoot::cacheCandidates(const QString& fullId)
{
    QStringList out;
    const QStringList parts = fullId.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return out;
    const QString drivePart = parts[1];
    // The medium in the drive now comes first.
    if (auto d = std::dynamic_pointer_cast<TQzfsWinDrive>(TQzfsFolderAdvWithFolderDicoBase::folderFindLocal(drivePart))) {
        const QString key = d->MediumKey();
        if (!key.isEmpty())
            out << fCacheRoot->idToCachePath(TQzfsWinDriveImage::MediumScopedId(fullId, key));
    }
    // Then the copies of every medium seen under that name this session,
    // the latest first (the cache is emptied when the customer leaves).
    auto cache = std::dynamic_pointer_cast<TQzfsCacheRoot>(fCacheRoot);
    if (!cache)
        return out;
    QDir dir(cache->sourceCachePath());
    // The @ belongs to the prefix, so looking for STICK does not match the folders of STICK~2. It
    // is escaped in the same way as the folder names it is compared with.
    const QString prefix = TQzfsCacheRoot::EscapePart(drivePart + QLatin1Char('@'));
    const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo& fi : dirs) {
        if (!fi.fileName().startsWith(prefix))
            continue;
        // For STICK@0123456789ab the first 6 characters are dropped, the 5 of STICK and the @,
        // which leaves the key.
        const QString key = TQzfsCacheRoot::UnescapePart(fi.fileName()).mid(drivePart.size() + 1);
        const QString path = fCacheRoot->idToCachePath(TQzfsWinDriveImage::MediumScopedId(fullId, key));
        // The medium now in the drive usually has a folder here too, and its path is already first
        // in the list.
        if (!out.contains(path))
            out << path;
    }
    return out;
}
