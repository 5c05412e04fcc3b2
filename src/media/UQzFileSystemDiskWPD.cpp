/*
 * Shows phones and cameras as folder trees: the root keeps one drive per device id, and drives and
 * folders ask the device for their children on demand. Subfolders and pictures are listed in two
 * separate passes over the same children, each remembered until its list is cleared. A picture
 * stays on the device until fullFilePath copies it into the cache; before that, size, orientation
 * and small previews come from short device reads. Folders and pictures of one device share a
 * TWpdDeviceShared, so ctReopen swaps the opened device for all of them at once. A missing device
 * surfaces as EMediaEjected, which the drive answers with a re-open.
 */
#include "UQzFileSystemDiskWPD.h"

#include "UDebug.h"
#include "UImageCodec.h"
#include "UMainFrameIntf.h"
#include "UMediaEjected.h"
#include "UQzFileSystemDisk.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr quint32 kTransferMin = 1024;
constexpr quint32 kTransferMax = 32u * 1024 * 1024;

// A name from the device made fit for a label: control characters dropped.
QString cleanLabel(const QString& name)
{
    QString out;
    // Goes through UTF-16 units. The halves of a surrogate pair are of another category than
    // Other_Control, so emoji in a device name survive.
    for (const QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control)
            out += c;
    return out;
}

// The last path component of an object id as a sub id that cannot leave its
// folder: file-name-safe characters only, no leading dot, escaped.
QString objectSubId(const QString& objectId)
{
    QString last = objectId;
    // Whichever separator comes last wins. With neither present both searches give -1, and mid(0)
    // keeps the whole id.
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('\\')), last.lastIndexOf(QLatin1Char('/')));
    last = last.mid(cut + 1);
    QString clean = TAppTools::CleanFileName(last, true);
    // Runs after the cleaning, so a dot that the cleaning brings to the front is dropped as well.
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    return QzfsNameToSubId(clean.left(100));
}

// The extension of a device name with its dot, ASCII letters and digits only.
QString cleanExtension(const QString& name)
{
    // QFileInfo::suffix takes what follows the last dot: "a.b.JPG" gives "JPG".
    const QString suffix = QFileInfo(name).suffix();
    QString out;
    for (const QChar c : suffix)
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            out += c;
    // At most ten characters after the dot, and an empty string rather than a lone dot when
    // nothing usable is left.
    return out.isEmpty() ? QString() : QLatin1Char('.') + out.left(10);
}

} // namespace

// Both bounds pass unchanged. 0 or 512 gives 1024, 64 MiB gives 32 MiB. The path serves the log
// line only.
quint32 WpdClampTransferSize(quint32 optimal, const QString& path)
{
    if (optimal < kTransferMin) {
        LogDebugFmt(QStringLiteral("WPD: TQzfsWPDfile.downloadTo(%s): optimalTransferSize(%u) too small"),
                    { path, optimal });
        return kTransferMin;
    }
    if (optimal > kTransferMax) {
        LogDebugFmt(QStringLiteral("WPD: TQzfsWPDfile.downloadTo(%s): optimalTransferSize(%u) too big"),
                    { path, optimal });
        return kTransferMax;
    }
    return optimal;
}

// ------------------------------------------------------------- TQzfsWPDfile

TQzfsWPDfile::TQzfsWPDfile(IMainFrame* main, TWpdDeviceSharedRef shared, IQzfsWPDcacheRootRef cacheRoot,
                           const TMtpObject& obj, const QString& fullId, const QString& label)
    : fMainFrame(main)
    , fShared(std::move(shared))
    , fCacheRoot(std::move(cacheRoot))
    , fObj(obj)
    , fSubId(fullId)
    , fSubSubId(fullId.mid(fullId.lastIndexOf(QLatin1Char('\\')) + 1))
    , fSubLabel(label)
{
}

// Reads the label that TQzfsWPDdrive::mediaLabelForError stored for the whole device; empty until
// the drive has stored one.
QString TQzfsWPDfile::mediaLabelForError() const
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    return fShared->label;
}

// Tells what fullFilePath has set in this object, not what lies on disk: a copy left in the cache
// by an earlier object shows here only after fullFilePath has run. It shares the download lock, so
// it waits for a running transfer.
QString TQzfsWPDfile::downloadedPath()
{
    std::lock_guard<std::mutex> lock(fDownloadLock);
    return fFullFileName;
}

// The lock is held through the whole transfer. A second caller waits, then finds the path set
// instead of fetching the object again.
QString TQzfsWPDfile::fullFilePath()
{
    std::lock_guard<std::mutex> lock(fDownloadLock);
    // A remembered path is checked against the disk each time, so a copy deleted from the cache is
    // fetched again.
    if (fFullFileName.isEmpty() || !QFileInfo::exists(fFullFileName)) {
        // A file already at the cache path is taken as it is, without asking the device.
        // fFullFileName is set only once downloadTo has returned, so a failed transfer is tried
        // again at the next call.
        const QString path = fCacheRoot->idToCachePath(fSubId);
        if (!QFileInfo::exists(path))
            downloadTo(path);
        fFullFileName = path;
    }
    return fFullFileName;
}

void TQzfsWPDfile::downloadTo(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw EFCreateError(QStringLiteral("TQzfsWPDfile.downloadTo: cannot create ") + dir);
    // Takes its own reference for the length of the transfer, so a ctReopen on another thread can
    // swap the shared device without releasing this one.
    IMtpDeviceRef dev = fShared->device();
    if (!dev)
        throw EMediaEjected(mediaLabelForError(), QStringLiteral("TQzfsWPDfile.ctTransfer(0)"));
    const quint32 block = WpdClampTransferSize(dev->optimalTransferSize(), path);
    // Lies in the target's own folder, so that the rename below stays within one file system. The
    // X's are replaced by a unique part, and the object's destructor deletes the file on each
    // throw below.
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX.part"));
    if (!tmp.open())
        throw EFCreateError(QStringLiteral("TQzfsWPDfile.downloadTo: cannot create a file in ") + dir);
    switch (dev->download(fObj.id, tmp.handle(), block)) {
    case TMtpTransfer::ok:
        break;
    case TMtpTransfer::notFound:
        // Deleted on the phone since it was listed: no use asking the
        // customer to plug the phone back in.
        throw ENotFound(QStringLiteral("WPD file %1 not found").arg(fObj.id));
    case TMtpTransfer::failed:
        throw EMediaEjected(mediaLabelForError(),
                            QStringLiteral("TQzfsWPDfile.downloadTo(%1): transfer failed").arg(fObj.id));
    }
    // The device layer wrote through the raw handle, so the size is asked from the file system and
    // not from the QTemporaryFile object.
    const qint64 got = QFileInfo(tmp.fileName()).size();
    // A negative listed size means unknown, and then only an empty result fails. Listed 5000 and
    // got 4096 raises; listed -1 and got 4096 passes; got 0 raises even when 0 was listed.
    if ((fObj.size >= 0 && got != fObj.size) || got == 0)
        throw EMediaEjected(mediaLabelForError(), QStringLiteral("TQzfsWPDfile.downloadTo(%1): %2 bytes of %3")
                                                      .arg(fObj.id)
                                                      .arg(got)
                                                      .arg(fObj.size));
    tmp.close();
    // The final name appears only after the size check, so fullFilePath, which goes by the file's
    // existence, does not take a partial transfer for a copy.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw EFCreateError(QStringLiteral("TQzfsWPDfile.downloadTo: cannot store ") + path);
    // Switched off only now: until the rename has worked, auto-removal is what cleans up after an
    // error.
    tmp.setAutoRemove(false);
}

QByteArray TQzfsWPDfile::deviceThumbnail()
{
    std::lock_guard<std::mutex> lock(fDownloadLock);
    if (!fThumbAsked && fObj.hasThumbnail) {
        // Set before the request, so an empty answer, a missing device or an exception is not
        // followed by a second attempt from this object.
        fThumbAsked = true;
        if (IMtpDeviceRef dev = fShared->device())
            fThumb = dev->thumbnail(fObj.id);
    }
    return fThumb;
}

TTiffOrientation TQzfsWPDfile::deviceOrientation()
{
    std::lock_guard<std::mutex> lock(fDownloadLock);
    if (!fOrientationAsked) {
        // One attempt per object whatever its outcome. Without a device or readable Exif data the
        // value stays toUndefined, as initialized.
        fOrientationAsked = true;
        // The Exif block of a JPEG lies in its first 64 KiB.
        if (IMtpDeviceRef dev = fShared->device()) {
            const QByteArray head = dev->head(fObj.id, 64 * 1024);
            TSimplifiedExifData exif;
            if (!head.isEmpty() && exif.LoadFromBytes(head, fObj.id))
                fOrientation = exif.Orientation();
        }
    }
    return fOrientation;
}

// self must be the shared pointer that owns this object. The order picture keeps it, so the file
// outlives a filesClear of its folder.
TOrderImageRef TQzfsWPDfile::CreateOrderImage(const std::shared_ptr<TQzfsWPDfile>& self)
{
    return std::make_unique<TOrderImageWPD>(self);
}

// ----------------------------------------------------------- TOrderImageWPD

TOrderImageWPD::TOrderImageWPD(TQzfsWPDfileRef img) : TOrderImageFile(img->GetImageId(), QString()), fImg(std::move(img))
{
}

TOrderImageWPD::~TOrderImageWPD()
{
    // Done here and not left to the base destructor, where virtual calls no longer reach the
    // overrides of this class.
    ImageCacheDetach();
    // An exception leaving a destructor would end the program, so it is logged and dropped.
    try {
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_wait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsWPDfile.Destroy"), e);
    }
}

// After the base check, an empty path or one whose file has gone is replaced by the cached copy.
// This can start a download, and so raise EMediaEjected or ENotFound.
void TOrderImageWPD::checkFile()
{
    TOrderImageFile::checkFile();
    if (ImagePath().isEmpty() || !QFileInfo::exists(ImagePath()))
        SetImagePath(fImg->fullFilePath());
}

// True without a download when the device listed a size. QSize::isEmpty also holds when just one
// side is 0, so 4000 x 0 counts as no size.
bool TOrderImageWPD::IsImageSizeReady()
{
    return !fImg->deviceSize().isEmpty() || !fImg->downloadedPath().isEmpty();
}

QSize TOrderImageWPD::deviceSizeUpright()
{
    QSize size = fImg->deviceSize();
    // Tested before the orientation is asked, which spares objects without a listed size the
    // partial read from the device.
    if (size.width() <= 0 || size.height() <= 0)
        return QSize();
    // Quarter turns swap the sides: 4000 x 3000 at 90 or 270 degrees becomes 3000 x 4000; at 180
    // it stays as it is.
    const int angle = TSimplifiedExifData::OrientationAngle(fImg->deviceOrientation());
    if (angle == 90 || angle == 270)
        size.transpose();
    return size;
}

QSizeF TOrderImageWPD::ImageSize()
{
    // The device's own size, turned as the picture's orientation asks, saves
    // a download while browsing and is what the copy will report; once the
    // copy exists its header is the reference.
    if (fImg->downloadedPath().isEmpty()) {
        const QSize upright = deviceSizeUpright();
        if (!upright.isEmpty())
            return QSizeF(upright);
    }
    return TOrderImageFile::ImageSize();
}

// Serves small requests from the device's thumbnail as long as no copy has been downloaded.
// Whatever fails on that path, from a missing size to wrong proportions, falls through to the base
// class at the end.
void TOrderImageWPD::LoadBitmap(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    // The width must be positive, but a height of 0 passes as small and is raised to 1 further
    // down.
    const bool small = bitmapWidthMax > 0 && bitmapWidthMax < ThumbnailThreshold
        && bitmapHeightMax < ThumbnailThreshold;
    // An empty size switches the thumbnail path off: for large requests, once the copy is there,
    // or when the device lists no size.
    const QSize upright = small && fImg->downloadedPath().isEmpty() ? deviceSizeUpright() : QSize();
    if (!upright.isEmpty()) {
        const QByteArray thumb = fImg->deviceThumbnail();
        // The phone's thumbnail is outside input like its pictures: decoded
        // only when its header holds against its bytes and it is small.
        QImage img = TImageCodec::DecodeSmallPicture(thumb, MaxEmbeddedThumbnailSide,
                                                     ImageID() + QStringLiteral(" (the phone's thumbnail)"));
        if (!img.isNull()) {
            // The picture's orientation is applied to the thumbnail too. The turn is passed in
            // quarter turns, so 270 degrees becomes 3.
            const TTiffOrientation o = fImg->deviceOrientation();
            img = TurnUpright(img, TSimplifiedExifData::OrientationAngle(o) / 90,
                              TSimplifiedExifData::OrientationMirrored(o));
            // A thumbnail padded to other proportions than the picture's
            // would show bars: the picture itself is decoded then.
            const double picRatio = double(upright.width()) / upright.height();
            // The tolerance is 2 percent of the picture's ratio. For 4000 x 3000 (1.333) it is
            // about 0.027: a 160 x 120 thumbnail passes, a 160 x 90 one (1.778) does not. Both
            // ratios are taken after turning, or upright pictures would fail the test.
            const double thumbRatio = double(img.width()) / img.height();
            if (std::fabs(picRatio - thumbRatio) <= 0.02 * picRatio) {
                // The bounds are shaped by the picture's listed size and not by the thumbnail's,
                // whose rounding may be slightly off.
                int w = bitmapWidthMax;
                int h = std::max(1, bitmapHeightMax);
                if (bitmapMode == TOrderBitmapMode::obm_sizeMinForCrop)
                    TImageTools::AspectRatioSizeCoerceMin(w, h, upright.width(), upright.height());
                else
                    TImageTools::AspectRatioSizeCoerce(w, h, upright.width(), upright.height());
                // w and h already carry the proportions, so the thumbnail's own are ignored. The
                // lower limit of 1 keeps a very narrow picture from getting a side of 0.
                bmp = img.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                return;
            }
        }
    }
    TOrderImageFile::LoadBitmap(bmp, bitmapWidthMax, bitmapHeightMax, bitmapMode);
}

// Fetches the copy ahead of need, in the copy queue if there is one. Does nothing once this
// object's file has its path.
void TOrderImageWPD::UsedPrepare(IMainFrame* main)
{
    if (!fImg->downloadedPath().isEmpty())
        return;
    // Only a task still waiting blocks a new one. If the earlier task is already running, the new
    // one waits on the download lock in fullFilePath and then finds the finished copy.
    if (fUsedPrepareTask && fUsedPrepareTask->IsWaitingForExec())
        return;
    // The task captures the file and not this order picture, so it does not depend on the order
    // picture's lifetime.
    TQzfsWPDfileRef img = fImg;
    if (TThreadTaskQueueBase* queue = QzfsImageCopyQueue(main)) {
        fUsedPrepareTask = queue->AddCall([img] { img->fullFilePath(); });
        return;
    }
    // Without a queue the download runs in the calling thread. Its errors are logged, not raised,
    // as this is only a preparation; a later access tries again.
    try {
        img->fullFilePath();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzfsWPDfile.UsedPrepare(%1)").arg(ImageID()), e);
    }
}

void TOrderImageWPD::waitingTasksCancelled()
{
    try {
        // Asks without waiting, unlike the destructor. The task pointer is kept, so UsedPrepare
        // can still check its state.
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_nowait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsWPDfile.waitingTasksCancelled"), e);
    }
}

// ------------------------------------------------------- TQzfsWPDfolderBase

TQzfsWPDfolderBase::TQzfsWPDfolderBase(IMainFrame* main, IQzfsFolder* parent, const QString& subId,
                                       TWpdDeviceSharedRef shared, IQzfsWPDcacheRootRef cacheRoot)
    : TQzfsFolderAdvWithFolderDicoBase(main, parent, subId), fShared(std::move(shared)), fCacheRoot(std::move(cacheRoot))
{
}

// Turns a missing device into EMediaEjected, the exception type that onBrowseError and
// updateVisibility answer with a re-open. The lock is free again on return, so the caller's device
// call runs outside it.
IMtpDeviceRef TQzfsWPDfolderBase::ctDevice()
{
    IMtpDeviceRef dev = fShared->device();
    if (!dev)
        throw EMediaEjected(mediaLabelForError(), QStringLiteral("TQzfsWPDfolderBase.ctEnum(ct=nil)"));
    return dev;
}

bool TQzfsWPDfolderBase::isImageName(const QString& name)
{
    return QzfsNameMatchesMasks(name, QzfsImageMasks(fMainFrame));
}

// Counts what is listed so far and starts no listing, unlike SubImageByIndice.
int TQzfsWPDfolderBase::fileCount()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    return int(fFiles.size());
}

// List and flag are reset together: an emptied list with the flag still set would pass for a
// folder without subfolders.
void TQzfsWPDfolderBase::foldersClear()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    folderListAssign({});
    fObjectsBrowsedFolders = false;
}

// Order pictures already handed out stay usable, as each holds its own reference to its file.
void TQzfsWPDfolderBase::filesClear()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    fFiles.clear();
    fObjectsBrowsedImages = false;
}

// Turns one listed object into a subfolder or a picture. Each pass takes its own kind and drops
// the other, so calling it twice for the same object in the same pass would add it twice.
void TQzfsWPDfolderBase::makeObject(const TMtpObject& obj, bool wantFolders)
{
    QString name = cleanLabel(obj.name);
    // An object without a printable name is shown under its id.
    if (name.isEmpty())
        name = obj.id;
    if (obj.folder) {
        if (!wantFolders)
            return;
        if (name.startsWith(QLatin1Char('.'))) {
            LogDebugFmt(QStringLiteral("TQzfsWPDfolderBase(%s).makeObject(objectId=%s, objName=%s): folder starting by "
                                       "'.': ignored"),
                        { folderId(), obj.id, name });
            return;
        }
        // The folder's constructor derives the same sub id again from obj.id; it is worked out
        // here only to skip objects that would get an empty one.
        const QString subId = objectSubId(obj.id);
        if (subId.isEmpty())
            return;
        folderListAdd(std::make_shared<TQzfsWPDfolder>(fMainFrame, this, fShared, fCacheRoot, obj.id, name));
        return;
    }
    if (wantFolders)
        return;
    const QString subId = objectSubId(obj.id);
    if (subId.isEmpty())
        return;
    // The sub id itself is preferred when it matches the image masks. Otherwise the device name
    // decides and lends its extension: with a mask for jpg, sub id "o42" and name "IMG_1.JPG" give
    // "o42.JPG". An object matching neither way is left out.
    QString id;
    if (isImageName(subId))
        id = subId;
    else if (name != obj.id && isImageName(name))
        id = subId + cleanExtension(name);
    else
        return;
    auto file = std::make_shared<TQzfsWPDfile>(fMainFrame, fShared, fCacheRoot, obj,
                                               folderId() + folderIdSeparator() + id, name);
    // Held only for the append; the file object is built before.
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    fFiles.push_back(std::move(file));
}

// Lists the subfolders once; later calls return at once until foldersClear. A call made while
// another is listing raises instead of waiting.
void TQzfsWPDfolderBase::browseObjectsFolders()
{
    {
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        if (fObjectsBrowsedFolders)
            return;
        // The lock cannot catch this case: it is recursive, and it is released before the slow
        // device call. The flag stops both a nested call and a second thread.
        if (fObjectsInBrowseFolders)
            throw Exception(QStringLiteral("TQzfsWPDfolderBase.browseObjects: double call"));
        fObjectsInBrowseFolders = true;
    }
    try {
        const QList<TMtpObject> children = ctDevice()->children(getEnumParentId());
        for (const TMtpObject& obj : children) {
            QzfsTaskCheckStop(fMainFrame);
            // The first object of whatever kind answers the content question too, which saves
            // hasDetectedContent a request. Only an undecided status is written, so a verdict set
            // by the drive beforehand stands.
            if (fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_noop) {
                firstObjIdSet(obj.id);
                fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasContent;
                LogDebugFmt(QStringLiteral("WPD: folder(%s).browseObjectsFolders: folder has content (first: %s)"),
                            { folderId(), obj.id });
            }
            makeObject(obj, true);
        }
        if (children.isEmpty() && fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_noop)
            fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasNoContent;
        // Sorted as a copy and then put back whole.
        std::vector<IQzfsFolderRef> sorted = folderListSnapshot();
        TQzfsFolderBase::SortFolders(sorted);
        folderListAssign(std::move(sorted));
        // Both flags change under one lock and only after the sorted list is in place.
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        fObjectsBrowsedFolders = true;
        fObjectsInBrowseFolders = false;
    } catch (...) {
        // Drops the partial list, since a later call starts from the first child again and would
        // otherwise add the same folders twice. The exception goes on to the caller, which may
        // re-open the device.
        foldersClear();
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        fObjectsInBrowseFolders = false;
        throw;
    }
}

// Follows the steps of browseObjectsFolders with flags of its own, so one listing does not block
// the other. The pictures keep the device's order, and the content status is left alone.
void TQzfsWPDfolderBase::browseObjectsImages()
{
    {
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        if (fObjectsBrowsedImages)
            return;
        if (fObjectsInBrowseImages)
            throw Exception(QStringLiteral("TQzfsWPDfolderBase.browseObjects: double call"));
        fObjectsInBrowseImages = true;
    }
    try {
        const QList<TMtpObject> children = ctDevice()->children(getEnumParentId());
        for (const TMtpObject& obj : children) {
            QzfsTaskCheckStop(fMainFrame);
            makeObject(obj, false);
        }
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        fObjectsBrowsedImages = true;
        fObjectsInBrowseImages = false;
    } catch (...) {
        // As with the folders, a partial list is dropped so that a new attempt does not double its
        // entries.
        filesClear();
        std::lock_guard<std::recursive_mutex> lock(fShared->sect);
        fObjectsInBrowseImages = false;
        throw;
    }
}

// The subfolders must be listed before the base class prepares the search, or it would start from
// an empty folder list.
void TQzfsWPDfolderBase::findPrepare()
{
    browseObjectsFolders();
    TQzfsFolderAdvWithFolderDicoBase::findPrepare();
}

// Lists the pictures first, outside the lock. The index is checked afterwards under the lock,
// since another thread may have cleared the list in between. Each call creates a new order
// picture.
TOrderImageRef TQzfsWPDfolderBase::SubImageByIndice(int idx)
{
    browseObjectsImages();
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    if (idx < 0 || idx >= int(fFiles.size()))
        return nullptr;
    return fFiles[size_t(idx)]->CreateOrderImage(fFiles[size_t(idx)]);
}

// Compares the last part of the id without regard to case; the first match in device order wins,
// and null means not found.
TOrderImageRef TQzfsWPDfolderBase::imageFindLocal(const QString& subId)
{
    browseObjectsImages();
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    for (const TQzfsWPDfileRef& f : fFiles)
        if (QString::compare(f->GetImageSubId(), subId, Qt::CaseInsensitive) == 0)
            return f->CreateOrderImage(f);
    return nullptr;
}

// Asks the device only while the status is undecided and remembers the answer. If the request
// raises, the status stays undecided and the next call asks again.
bool TQzfsWPDfolderBase::hasDetectedContent()
{
    if (fDetectedContentStatus != TQzfsWPDdetectedStatus::wds_noop)
        return fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_hasContent;
    const QString first = ctDevice()->firstChild(getEnumParentId());
    if (!first.isEmpty()) {
        firstObjIdSet(first);
        LogDebugFmt(QStringLiteral("WPD: folder %s has content (first: %s)"), { folderId(), first });
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasContent;
        return true;
    }
    fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasNoContent;
    return false;
}

// Forgets an earlier "no content" and asks again, as a phone that was locked may have been
// unlocked since. A positive answer is kept.
bool TQzfsWPDfolderBase::hasDetectedContentForRoot()
{
    if (fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_hasNoContent) {
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_noop;
        foldersClear();
        filesClear();
    }
    // The qualified name bypasses virtual dispatch, so a drive's own override is not entered from
    // here.
    return TQzfsWPDfolderBase::hasDetectedContent();
}

// ----------------------------------------------------------- TQzfsWPDfolder

TQzfsWPDfolder::TQzfsWPDfolder(IMainFrame* main, IQzfsFolder* parent, TWpdDeviceSharedRef shared,
                               IQzfsWPDcacheRootRef cacheRoot, const QString& objectId, const QString& label)
    : TQzfsWPDfolderBase(main, parent, objectSubId(objectId), std::move(shared), std::move(cacheRoot))
    , fObjectId(objectId)
    , fLabel(label)
{
}

// ------------------------------------------------------------ TQzfsWPDdrive

TQzfsWPDdrive::TQzfsWPDdrive(TQzfsWPDdrivesRoot* parent, IMtpManagerRef manager, const QString& devId,
                             const QString& subId, TQzfsWinDrivesRoot* winDrvList)
    : TQzfsWPDfolderBase(parent->mainFrame(), parent, subId, std::make_shared<TWpdDeviceShared>(),
                         parent->WPDcacheRoot())
    , fManager(std::move(manager))
    , fDevId(devId)
    , fwinDrvList(winDrvList)
{
    // A device that cannot be opened shows no content.
    fShared->dev = fManager ? fManager->open(devId) : nullptr;
    // Called for its effect: it fills the shared label, the only one that the device's folders and
    // pictures can read for their error messages.
    mediaLabelForError();
}

QString TQzfsWPDdrive::SubIdOf(const QString& devId)
{
    QString id = devId;
    // The literal stands for four characters, two backslashes, a question mark and a backslash,
    // hence the 4 below. The result is the drive's identity in devicesUpdate, so changing this
    // rule would change the ids of cached pictures as well.
    if (id.startsWith(QLatin1String("\\\\?\\")))
        id.remove(0, 4);
    return TAppTools::CleanFileName(id, true);
}

// Kept for two uses: checkDetectedContent compares it with the device's current first object, and
// visibilityOnce looks it up in the drive list.
void TQzfsWPDdrive::firstObjIdSet(const QString& id)
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    fFirstObjId = id;
}

QString TQzfsWPDdrive::firstObjId()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    return fFirstObjId;
}

QString TQzfsWPDdrive::folderLabel()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    // The names are read once. Without an opened device the flag stays unset, so they are read
    // after a later re-open.
    if (!fNamesRead) {
        if (IMtpDeviceRef dev = fShared->dev) {
            fLabel = cleanLabel(dev->friendlyName());
            if (fLabel.isEmpty())
                fLabel = cleanLabel(dev->model());
            fManuf = cleanLabel(dev->manufacturer());
            fNamesRead = true;
        }
    }
    // The order of preference is friendly name, model, sub id.
    return fLabel.isEmpty() ? fsubId : fLabel;
}

QString TQzfsWPDdrive::manufacturer()
{
    // Called only because it fills fManuf along with the label.
    folderLabel();
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    return fManuf;
}

QString TQzfsWPDdrive::mediaLabelForError()
{
    std::lock_guard<std::recursive_mutex> lock(fShared->sect);
    if (fMediaLabelForError.isEmpty()) {
        // Set before the names are read, so a nested call on this thread, which the recursive lock
        // lets in, returns at once instead of recursing.
        fMediaLabelForError = QStringLiteral("?");
        try {
            // "Maker" and "Phone" give "Maker Phone"; with an empty manufacturer the outer trim
            // removes the leading space.
            fMediaLabelForError = (manufacturer().trimmed() + QLatin1Char(' ') + folderLabel()).trimmed();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TQzfsWPDdrive.mediaLabelForError"), e);
            return QString();
        }
        fShared->label = fMediaLabelForError;
    }
    return fMediaLabelForError;
}

QString TQzfsWPDdrive::GetDrivePhysicalPath()
{
    throw Exception(QStringLiteral("TQzfsWPDdrive.GetDrivePhysicalPath: unexpected call"));
}

// Puts the drive back to undecided with both lists empty, so the next query goes to the device.
// The remembered first object id stays until a new one is found.
void TQzfsWPDdrive::resetContent()
{
    fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_noop;
    foldersClear();
    filesClear();
}

// "No content" is asked again at each call, "has content" is verified now and then, and "always no
// content" holds until ctReopen resets it.
bool TQzfsWPDdrive::hasDetectedContent()
{
    switch (fDetectedContentStatus.load()) {
    case TQzfsWPDdetectedStatus::wds_hasNoContent:
        resetContent();
        break;
    case TQzfsWPDdetectedStatus::wds_hasContent:
        checkDetectedContent();
        // The check may have left the status at "no content" or undecided. In the first case the
        // base call below returns false, in the second it asks the device anew.
        if (fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_hasContent)
            return true;
        break;
    case TQzfsWPDdetectedStatus::wds_hasAlwaysNoContent:
        return false;
    case TQzfsWPDdetectedStatus::wds_noop:
        break;
    }
    // Stands outside the try block on purpose: EMediaEjected must reach updateVisibility, which
    // re-opens the device. Errors inside the block are logged and count as no content.
    if (!TQzfsWPDfolderBase::hasDetectedContent())
        return false;
    try {
        if (!manufacturer().toLower().contains(QLatin1String("apple")))
            return true;
        // This maker shows an empty storage while the phone is locked: the
        // device counts only once its first storage has content.
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasNoContent;
        // The status was set to "no content" just before, so each early return below leaves that
        // verdict, and the listing, which writes only an undecided status, does not overturn it.
        browseObjectsFolders();
        const std::vector<IQzfsFolderRef> folders = folderListSnapshot();
        if (folders.empty())
            return false;
        // The first folder here is the first in sorted order, not in the device's.
        auto first = std::dynamic_pointer_cast<TQzfsWPDfolderBase>(folders.front());
        if (!first || !first->hasDetectedContentForRoot())
            return false;
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasContent;
        return true;
    } catch (const std::exception& e) {
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasNoContent;
        LogErrorFmt(QStringLiteral("TQzfsWPDdrive(%s).hasDetectedContent"), { folderId() }, e);
        return false;
    }
}

void TQzfsWPDdrive::checkDetectedContent()
{
    // Limits the device requests: calls 1 and 2 return here, call 3 checks and sets the counter
    // back to 0.
    if (++fCheckDetectedContent <= 2)
        return;
    fCheckDetectedContent = 0;
    try {
        const QString first = ctDevice()->firstChild(getEnumParentId());
        const QString old = firstObjId();
        if (first.isEmpty()) {
            LogDebugFmt(QStringLiteral("WPD: folder %s content changed, no more contents !"), { folderId() });
            resetContent();
            // Must follow resetContent, which sets the status to undecided.
            fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasNoContent;
        } else if (first != old) {
            LogDebugFmt(QStringLiteral("WPD: folder %s content changed ! (first: %s, old: %s)"),
                        { folderId(), first, old });
            // Leaves the status undecided, so hasDetectedContent goes on to ask the device and
            // stores the new first id.
            resetContent();
        } else {
            return;
        }
        // Reached only after a change. The request is picked up by refreshNow of the drives root;
        // the tick marks this drive itself as changed.
        fCacheRoot->forceRefresh();
        ++fRefreshTick;
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("TQzfsWPDdrive(%s).checkDetectedContent"), { folderId() }, e);
        // Passed on so that updateVisibility can try a re-open.
        throw;
    }
}

bool TQzfsWPDdrive::ctReopen()
{
    // What was listed through the old device is dropped even if the re-open then fails.
    if (fDetectedContentStatus != TQzfsWPDdetectedStatus::wds_noop)
        resetContent();
    try {
        // Opened before the swap: on failure the shared device is left as it was.
        IMtpDeviceRef dev = fManager ? fManager->open(fDevId) : nullptr;
        if (!dev)
            throw EMediaEjected(mediaLabelForError(), QStringLiteral("TQzfsWPDdrive.ctReopen(0,0)"));
        IMtpDeviceRef old;
        {
            std::lock_guard<std::recursive_mutex> lock(fShared->sect);
            old = std::move(fShared->dev);
            // Folders and pictures see the new device at their next fShared->device(), as they
            // share this structure and do not keep a device of their own.
            fShared->dev = std::move(dev);
        }
        old.reset(); // the old device is released outside the lock
        fCacheRoot->forceRefresh();
        ++fRefreshTick;
        return true;
    } catch (const EMediaEjected& e) {
        LogDebugFmt(QStringLiteral("TQzfsWPDdrive(%s).ctReopen"), { fsubId }, e);
        return false;
    }
}

// True means that the device was re-opened. Errors of other types are not handled here and give
// false without touching the device.
bool TQzfsWPDdrive::onBrowseError(const std::exception& ex)
{
    if (!dynamic_cast<const EMediaEjected*>(&ex))
        return false;
    return ctReopen();
}

bool TQzfsWPDdrive::visibilityOnce()
{
    // A hidden drive is not asked for its content at all.
    bool visible = !fRootDriveHidden && hasDetectedContent();
    // Relies on hasDetectedContent having stored the first object id just before. The final status
    // then spares a device already listed as a drive further requests.
    if (visible && fwinDrvList && fwinDrvList->IsWPDdriveListed(firstObjId())) {
        visible = false;
        fDetectedContentStatus = TQzfsWPDdetectedStatus::wds_hasAlwaysNoContent;
    }
    return visible;
}

// Allows one re-open and one second try; a failure after that counts as not visible.
bool TQzfsWPDdrive::updateVisibility()
{
    bool visible = false;
    try {
        visible = visibilityOnce();
    } catch (const EMediaEjected& e) {
        LogDebugFmt(QStringLiteral("TQzfsWPDdrive(%s).updateVisibility/first try"), { fsubId }, e);
        if (ctReopen()) {
            try {
                visible = visibilityOnce();
            } catch (const std::exception& e2) {
                LogErrorFmt(QStringLiteral("TQzfsWPDdrive(%s).updateVisibility"), { fsubId }, e2);
                visible = false;
            }
        }
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("TQzfsWPDdrive(%s).updateVisibility"), { fsubId }, e);
        visible = false;
    }
    // fVisible starts as true, so a new device without content reports a change at its first
    // update, while one with content does not.
    if (visible == fVisible)
        return false;
    fVisible = visible;
    if (visible)
        LogDebugFmt(QStringLiteral("WPD: device found: %s added -> contents"), { fDevId });
    else if (fDetectedContentStatus == TQzfsWPDdetectedStatus::wds_hasAlwaysNoContent)
        LogDebugFmt(QStringLiteral("WPD: device found: %s ignored -> already in classical drive list"), { fDevId });
    else
        LogDebugFmt(QStringLiteral("WPD: device found: %s ignored -> no content"), { fDevId });
    return true;
}

// ------------------------------------------------------- TQzfsWPDdrivesRoot

TQzfsWPDdrivesRoot::TQzfsWPDdrivesRoot(IMainFrame* main, const QString& imgCachePath, const QString& subId,
                                       TQzfsWinDrivesRoot* winDrvList, IMtpManagerRef manager)
    : TQzfsDriveCacheRoot(main, imgCachePath, subId), fwinDrvList(winDrvList), fManager(std::move(manager))
{
    fWpdCache = std::make_shared<TQzfsWPDcacheRoot>(imgCachePath, subId);
    // Both members name the same object: the base class uses fCacheRoot, while fWpdCache keeps the
    // type that has the refresh request.
    fCacheRoot = fWpdCache;
    SetGhostNode(true);
    if (fManager)
        LogInfo(QStringLiteral("WPD available (TQzfsWPDdrivesRoot.GetDeviceManager)"));
    else
        LogInfo(QStringLiteral("WPD not available (TQzfsWPDdrivesRoot.GetDeviceManager)"));
}

IQzfsWPDcacheRootRef TQzfsWPDdrivesRoot::WPDcacheRoot() { return fWpdCache; }

// The cache path comes first here but last in the image's constructor.
TOrderImageRef TQzfsWPDdrivesRoot::cacheImageCreate(const QString& cachePath, const QString& fullId,
                                                    const QString& label, const QString& data)
{
    return std::make_unique<TOrderImageCacheWPD>(fullId, label, data, cachePath);
}

void TQzfsWPDdrivesRoot::SessionClear() { fWpdCache->Purge(); }

// Looks for devices only while none is known; otherwise the present list is used as it is.
void TQzfsWPDdrivesRoot::findPrepare()
{
    if (folderListCount() == 0)
        refreshNow();
}

bool TQzfsWPDdrivesRoot::refreshNow()
{
    bool changed = false;
    // Reading the request clears it, so it counts once. A request raised by a drive during
    // devicesUpdate below is seen at the next refreshNow.
    if (fWpdCache->refreshToForce()) {
        ++fRefreshTick;
        changed = true;
    }
    if (devicesUpdate()) {
        ++fRefreshTick;
        changed = true;
    }
    return changed;
}

bool TQzfsWPDdrivesRoot::devicesUpdate()
{
    if (!fManager)
        return false;
    // Lets one update run at a time; two at once could each miss the same new device and add it
    // twice.
    std::lock_guard<std::mutex> lock(fUpdateLock);
    bool changed = false, added = false;
    try {
        const QStringList ids = fManager->deviceIds();
        std::vector<IQzfsFolderRef> seen;
        for (const QString& devId : ids) {
            const QString subId = TQzfsWPDdrive::SubIdOf(devId);
            if (subId.isEmpty())
                continue;
            // A known device keeps its drive object, and with it the opened device, the lists and
            // the content status.
            IQzfsFolderRef child;
            for (const IQzfsFolderRef& f : folderListSnapshot())
                if (f->folderSubId() == subId)
                    child = f;
            if (!child) {
                child = std::make_shared<TQzfsWPDdrive>(this, fManager, devId, subId, fwinDrvList);
                folderListAdd(child);
                added = changed = true;
            }
            seen.push_back(child);
            // A device that is not visible stays in the list and is asked again at each refresh,
            // so it can appear later, for example once unlocked.
            if (auto drive = std::dynamic_pointer_cast<TQzfsWPDdrive>(child); drive && drive->updateVisibility())
                changed = true;
        }
        // Loops over a snapshot, so removing from the real list does not disturb the iteration.
        // Whatever was not seen in this round has been unplugged.
        for (const IQzfsFolderRef& f : folderListSnapshot())
            if (std::find(seen.begin(), seen.end(), f) == seen.end()) {
                folderListRemove(f);
                changed = true;
            }
        // Only an addition can break the sort order; a removal leaves it intact.
        if (added) {
            std::vector<IQzfsFolderRef> sorted = folderListSnapshot();
            TQzfsFolderBase::SortFolders(sorted);
            folderListAssign(std::move(sorted));
        }
    } catch (const std::exception& e) {
        // After an error the removal step is skipped, so a failed device query does not empty the
        // list. Changes made before it are still reported.
        LogError(QStringLiteral("TQzfsWPDdrivesRoot.refreshNow"), e);
    }
    return changed;
}
