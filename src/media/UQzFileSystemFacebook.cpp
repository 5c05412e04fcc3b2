/*
 * Shows logged-in accounts as folders of albums and brings their photos into the image cache when
 * they are needed. AddGraphSession hangs an account under the root, findPrepare gives it its album
 * folders, and an album loads its photo list before it looks up a photo. An image gets its file
 * through fullFileGet or thumbFileGet, and both end in FetchOnce, which lets one thread at a time
 * download a given path. Folders and images share the cache root and its recursive lock, which is
 * released while photos are downloaded or an album is loaded.
 */
#include "UQzFileSystemFacebook.h"

#include "UBoundedFile.h"
#include "UDebug.h"
#include "UImageCodec.h"
#include "UOrderImageFile.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemRoot.h"
#include "UThreadCancel.h"
#include "UTools.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace {

// Decoding errors keep their cause; a picture too big or a cancelled task
// keeps its own exception.
[[noreturn]] void rethrowAsNotSupported(const QString& message)
{
    // Must be called from inside a catch block: the bare throw raises the current exception again
    // so that it can be sorted by type. Without a current exception it would end the program.
    try {
        throw;
    } catch (const EImgTooBig&) {
        throw;
    } catch (const ECancel&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        EImgNotSupported err(message);
        // The cause travels inside the new exception, so a log can still tell why the decoding
        // failed.
        err.SetInnerException(std::current_exception());
        throw err;
    }
}

QImage decode(const QString& path, int w, int h, const QString& failure)
{
    QImage img;
    try {
        img = TImageCodec::LoadFromFile(path, w, h);
    } catch (...) {
        rethrowAsNotSupported(failure);
    }
    // A null picture counts as a failure too, so callers get either a usable picture or an
    // exception.
    if (img.isNull())
        throw EImgNotSupported(failure);
    return img;
}

} // namespace

// -------------------------------------------------- TQzfsFacebookCacheRoot

void TQzfsFacebookCacheRoot::FetchOnce(const QString& path, const std::function<bool(const QString&)>& download)
{
    std::unique_lock lk(fFetchLock);
    // Another thread fetching the same file: wait for it rather than fetch
    // the file twice (or write it twice at once). The wait stays
    // cancellable, a slice at a time.
    while (fFetching.contains(path)) {
        fFetchDone.wait_for(lk, std::chrono::milliseconds(50));
        if (fFetching.contains(path)) {
            // The lock is released around the check, which may throw, so that other fetches are
            // not held up meanwhile.
            lk.unlock();
            ThreadCancel::Check();
            lk.lock();
        }
    }
    // Tested after the wait: if the other thread succeeded, the work is done; if it failed, this
    // thread goes on and tries the download itself.
    if (QFileInfo(path).isFile())
        return;
    // Marked under the same lock as the two tests above, so two threads cannot both decide to
    // fetch this path.
    fFetching.insert(path);
    lk.unlock();
    bool ok = false;
    // Expects the lock to be released, since it takes it again. The mark goes before the wake-up,
    // so that a woken thread no longer finds the path in the set.
    auto done = [&] {
        lk.lock();
        fFetching.remove(path);
        lk.unlock();
        fFetchDone.notify_all();
    };
    try {
        TFileTools::MakeDirRec(QFileInfo(path).absolutePath());
        ok = download(path);
    } catch (...) {
        // The mark must go after a failure as well; otherwise threads waiting for this path would
        // loop until they are cancelled.
        done();
        throw;
    }
    done();
    // The file itself is checked besides the result, so a download that reports success but leaves
    // no file is an error too.
    if (!ok || !QFileInfo(path).isFile())
        throw EImgNotSupported(QStringLiteral("TQzfsFacebookImage: download failed [%1]").arg(QFileInfo(path).fileName()));
}

// ----------------------------------------------- TQzfsFacebookSessionsRoot

TQzfsFacebookSessionsRoot::TQzfsFacebookSessionsRoot(IMainFrame* main, const QString& imgCachePath,
                                                     const QString& subId)
    : TQzfsDriveCacheRoot(main, imgCachePath, subId)
{
    SetGhostNode(true);
    // One object under two pointers: the inherited cache code uses fCacheRoot, while the accounts,
    // albums and images reach the lock and FetchOnce through fFbCache.
    fFbCache = std::make_shared<TQzfsFacebookCacheRoot>(imgCachePath, subId);
    fCacheRoot = fFbCache;
}

IQzfsFolderRef QzfsFacebookSourceCreate(IQzfsRoot* root)
{
    return std::make_shared<TQzfsFacebookSessionsRoot>(root->mainFrame(), root->ImageCachePath(),
                                                       QStringLiteral("facebook:"));
}

void TQzfsFacebookSessionsRoot::folderListAdd(const IQzfsFolderRef& fld)
{
    TQzfsDriveCacheRoot::folderListAdd(fld);
    // Counted up after the list has changed, so whoever sees the new number finds the new list.
    ++fRefreshTick;
}

void TQzfsFacebookSessionsRoot::folderListRemoveBySubId(const QString& subId)
{
    TQzfsDriveCacheRoot::folderListRemoveBySubId(subId);
    ++fRefreshTick;
}

void TQzfsFacebookSessionsRoot::folderListRemove(const IQzfsFolderRef& fld)
{
    TQzfsDriveCacheRoot::folderListRemove(fld);
    ++fRefreshTick;
}

std::shared_ptr<IQzfsFacebookSession> TQzfsFacebookSessionsRoot::AddGraphSession(const IFacebookGraphPhotoRef& graph)
{
    const QString id = graph->loginId();
    // The user id becomes the id of the account's folder and so part of the picture ids and cache
    // paths below it; an unfit one is refused before anything is built.
    if (!FacebookIdIsSafe(id))
        throw EFacebook(QStringLiteral("InvalidLoginRet"), QStringLiteral("Invalid user id !"));
    if (auto existing = std::dynamic_pointer_cast<IQzfsFacebookSession>(folderFindLocal(id)))
        return existing;
    // The album list is requested here, outside the lock.
    auto session = std::make_shared<TQzfsFacebookSession>(mainFrame(), this, graph);
    std::lock_guard lk(fFbCache->FacebookSect());
    // Looked up again because the session was made without the lock: two log-ins of one user can
    // both pass the first test. The later one drops its own session and returns the one already
    // listed.
    if (auto existing = std::dynamic_pointer_cast<IQzfsFacebookSession>(folderFindLocal(id)))
        return existing;
    folderListAdd(session);
    return session;
}

void TQzfsFacebookSessionsRoot::AccountsClear()
{
    std::vector<IQzfsFolderRef> old;
    {
        // The lock covers only the copying and emptying of the list. Closing the clients and
        // releasing the folders happen after it, on the private copy.
        std::lock_guard lk(fFbCache->FacebookSect());
        old = folderListSnapshot();
        folderListAssign({});
        // folderListAssign is not among the list methods overridden above, so the change is
        // counted here.
        ++fRefreshTick;
    }
    // Pictures handed out keep their photo objects, and with them the
    // client: its token is forgotten here, so no later request can act for
    // the customer (the stored sizes' addresses need no token).
    for (const IQzfsFolderRef& f : old)
        if (auto session = std::dynamic_pointer_cast<IQzfsFacebookSession>(f))
            session->Graph()->CloseAccess();
    old.clear();
}

void TQzfsFacebookSessionsRoot::SessionClear()
{
    // Accounts go first, so their folders are no longer listed when the cached files are deleted.
    AccountsClear();
    fFbCache->Purge();
}

TOrderImageRef TQzfsFacebookSessionsRoot::cacheImageCreate(const QString& cachePath, const QString& fullId,
                                                           const QString& label, const QString& data)
{
    return std::make_unique<TOrderImageCacheFacebook>(fullId, label, data, cachePath);
}

// ------------------------------------------------- TQzfsFacebookFolderBase

TQzfsFacebookFolderBase::TQzfsFacebookFolderBase(IMainFrame* main, IQzfsFacebookFolder* parent, const QString& subId)
    : TQzfsFolderAdvWithFolderDicoBase(main, parent, subId)
    , fCacheRoot(parent->FacebookCacheRoot())
{
}

void TQzfsFacebookFolderBase::loadLock()
{
    // The lock protects only the flag and is released on return, so the load itself runs without
    // it. Each successful call needs one loadUnlock, on the error path too.
    std::lock_guard lk(fCacheRoot->FacebookSect());
    if (fInLoad)
        throw Exception(QStringLiteral("TQzfsFacebookFolderBase.loadLock: double call"));
    fInLoad = true;
}

void TQzfsFacebookFolderBase::loadUnlock()
{
    std::lock_guard lk(fCacheRoot->FacebookSect());
    if (!fInLoad)
        throw Exception(QStringLiteral("TQzfsFacebookFolderBase.loadUnlock: unexpected call"));
    fInLoad = false;
}

// ---------------------------------------------------- TQzfsFacebookSession

TQzfsFacebookSession::TQzfsFacebookSession(IMainFrame* main, IQzfsFacebookFolder* parent,
                                           const IFacebookGraphPhotoRef& graph)
    : TQzfsFacebookFolderBase(main, parent, graph->loginId())
    , fLabel(graph->loginName())
{
    fAlbums = graph->CreateAlbums();
}

void TQzfsFacebookSession::findPrepare()
{
    TQzfsFacebookFolderBase::findPrepare();
    // The album list was loaded with the account: making its folders needs
    // no request, so it is done under the lock and two browsing threads
    // never see a half-made list.
    std::lock_guard lk(fCacheRoot->FacebookSect());
    // A filled list is left as it is, so albums are not added twice. An account without albums
    // passes this test each time, and the loop then adds nothing.
    if (folderListCount() > 0)
        return;
    fAlbums->Load();
    for (const IFacebookAlbumRef& album : fAlbums->Children())
        folderListAdd(std::make_shared<TQzfsFacebookAlbum>(mainFrame(), this, album, album->Id()));
}

// ------------------------------------------------------ TQzfsFacebookAlbum

TQzfsFacebookAlbum::TQzfsFacebookAlbum(IMainFrame* main, IQzfsFacebookFolder* parent, IFacebookAlbumRef alb,
                                       const QString& subId)
    : TQzfsFacebookFolderBase(main, parent, subId)
    , fAlbum(std::move(alb))
{
}

void TQzfsFacebookAlbum::albumLoad()
{
    {
        std::lock_guard lk(fCacheRoot->FacebookSect());
        if (fAlbum->Loaded())
            return;
    }
    // A thread that arrives while another is still loading this album gets the exception of
    // loadLock; it does not wait.
    loadLock();
    try {
        fAlbum->Load();
    } catch (...) {
        // Without this the flag would stay set after a failed load, and each later try would be
        // refused as a double call.
        loadUnlock();
        throw;
    }
    loadUnlock();
}

TOrderImageRef TQzfsFacebookAlbum::imageFindLocal(const QString& subId)
{
    albumLoad();
    // The album knows photos by bare id, so "934.jpg" is looked up as "934". A bare "934" finds
    // the photo as well but is refused below, because a picture's id has an extension in every
    // case.
    QString photoId = subId;
    const int dot = photoId.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        photoId = photoId.left(dot);
    std::lock_guard lk(fCacheRoot->FacebookSect());
    IFacebookPhotoRef photo = fAlbum->RetrievePhotoFromFileId(photoId);
    if (!photo)
        return nullptr;
    auto img = std::make_unique<TQzfsFacebookImage>(this, photo);
    // The id must be the one asked for: "934.png" is not "934.jpg".
    if (img->ImageID() != folderId() + folderIdSeparator() + subId)
        return nullptr;
    return img;
}

TOrderImageRef TQzfsFacebookAlbum::SubImageByIndice(int idx)
{
    albumLoad();
    std::lock_guard lk(fCacheRoot->FacebookSect());
    IFacebookPhotoRef photo = fAlbum->RetrievePhotoFromFileIndice(idx);
    if (!photo)
        return nullptr;
    return std::make_unique<TQzfsFacebookImage>(this, photo);
}

// ------------------------------------------------------ TQzfsFacebookImage

TQzfsFacebookImage::TQzfsFacebookImage(TQzfsFacebookFolderBase* parent, IFacebookPhotoRef photo)
    : fCacheRoot(parent->FacebookCacheRoot())
    , fPhoto(std::move(photo))
    , fParentId(parent->folderId())
{
}

TQzfsFacebookImage::~TQzfsFacebookImage()
{
    // The picture leaves the image cache first, while its members are still there. Then its
    // background fetch is cancelled and waited for; errors are logged, as an exception leaving a
    // destructor would end the program.
    ImageCacheDetach();
    try {
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_wait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFacebookImage.Destroy"), e);
    }
}

QString TQzfsFacebookImage::pictureExt()
{
    // A preview address without a plain extension still names a picture
    // file: the stored sizes are JPEG pictures.
    const QString ext = fPhoto->SourceExt();
    return ext.isEmpty() ? QStringLiteral(".jpg") : ext;
}

QString TQzfsFacebookImage::ImageID()
{
    // The cache path is derived from this same string, so the extension chosen here also names the
    // file on disk.
    return fParentId + TQzfsFolderBase::folderIdSeparator() + fPhoto->Id() + pictureExt();
}

QSizeF TQzfsFacebookImage::ImageSize()
{
    return QSizeF(fPhoto->SizeMax());
}

QDateTime TQzfsFacebookImage::ImageDate()
{
    // The lock must be recursive: ExifData, called further down, takes it again on the same
    // thread.
    std::lock_guard lk(fInfoLock);
    if (fDateInit)
        return fDate;
    const QDateTime dt = fPhoto->Date();
    if (dt.isValid()) {
        fDate = dt;
        // A date given by the network counts as an Exif date for hasExifDate.
        fDateExif = true;
        fDateInit = true;
        return fDate;
    }
    // A photo the network gave no date: its Exif date, but only from a full
    // file already fetched; sorting an album by date downloads nothing.
    const QString full = fCacheRoot->idToCachePath(ImageID());
    // fDateInit stays false here, so the date is looked for again once the full file has been
    // fetched.
    if (!QFileInfo(full).isFile())
        return QDateTime();
    if (TSimplifiedExifData* exif = ExifData()) {
        if (exif->DateTimeOriginal().isValid()) {
            fDate = exif->DateTimeOriginal();
            fDateExif = true;
        } else if (exif->DateTime().isValid()) {
            // The plain date serves as a fallback and leaves fDateExif false: only the original
            // date counts as an Exif date.
            fDate = exif->DateTime();
        }
    }
    // Set even when neither date was valid, so a file without dates is not examined at each call.
    fDateInit = true;
    return fDate;
}

bool TQzfsFacebookImage::hasExifDate()
{
    // Called for its effect: fDateExif means something only after the date has been looked up.
    ImageDate();
    return fDateExif;
}

TSimplifiedExifData* TQzfsFacebookImage::ExifData()
{
    std::lock_guard lk(fInfoLock);
    if (!fExifDataInit) {
        // May download while fInfoLock is held, so a second reader waits here. If it throws,
        // fExifDataInit stays false and the next call tries again, whereas a file without Exif
        // data is remembered as null.
        const QString path = fullFileGet();
        auto data = std::make_unique<TSimplifiedExifData>();
        if (data->LoadFromGraphic(path))
            fExifData = std::move(data);
        fExifDataInit = true;
    }
    // The image keeps ownership; the pointer must not outlive it.
    return fExifData.get();
}

void TQzfsFacebookImage::fetchFull(const TQzfsFacebookCacheRootRef& cache, const IFacebookPhotoRef& photo,
                                   const QString& path)
{
    // Works only on its arguments, as the method is static, so a queued task can run it after the
    // image is gone.
    IFacebookPhotoFileRef file = photo->FileWithSizeMax();
    cache->FetchOnce(path, [file](const QString& p) { return file->DownloadTo(p); });
}

QString TQzfsFacebookImage::fullFileGet()
{
    {
        // Held only to read the name, then released for the download. Two threads may both go on
        // from here; FetchOnce lets one download, and both then store the same path.
        std::lock_guard lk(fCacheRoot->FacebookSect());
        if (!fFullFileName.isEmpty())
            return fFullFileName;
    }
    const QString path = fCacheRoot->idToCachePath(ImageID());
    fetchFull(fCacheRoot, fPhoto, path);
    std::lock_guard lk(fCacheRoot->FacebookSect());
    fFullFileName = path;
    return path;
}

QString TQzfsFacebookImage::thumbFileGet()
{
    {
        std::lock_guard lk(fCacheRoot->FacebookSect());
        // The full file comes first, even when a thumbnail is known.
        if (!fFullFileName.isEmpty())
            return fFullFileName;
        if (!fThumbFileName.isEmpty())
            return fThumbFileName;
    }
    const QString id = ImageID();
    // A full file already in the cache serves every use.
    if (QFileInfo(fCacheRoot->idToCachePath(id)).isFile())
        return fullFileGet();
    // The extension is added a second time to keep the two files apart: an id ending in "934.jpg"
    // names the full file, the same id ending in "934.jpg.jpg" the thumbnail.
    const QString path = fCacheRoot->idToCachePath(id + pictureExt());
    IFacebookPhotoFileRef small = fPhoto->FileWithSize(200, 200);
    // When the size picked for 200 x 200 is also the largest, the full file is used, so the same
    // picture is not stored under two names.
    if (small == fPhoto->FileWithSizeMax())
        return fullFileGet();
    fCacheRoot->FetchOnce(path, [small](const QString& p) { return small->DownloadTo(p); });
    std::lock_guard lk(fCacheRoot->FacebookSect());
    fThumbFileName = path;
    return path;
}

void TQzfsFacebookImage::LoadBitmap(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    const QString fullFailed = QStringLiteral("TQzfsFacebookImage.LoadFromFile failed");
    ThreadCancel::Check();
    int W = bitmapWidthMax;
    int H = bitmapHeightMax;
    // A width of zero or less asks for the whole picture; the height is not looked at in that
    // case.
    if (W <= 0) {
        bmp = decode(fullFileGet(), 0, 0, fullFailed);
        return;
    }
    const QSizeF S = ImageSize();
    const int sw = int(std::lround(S.width()));
    const int sh = int(std::lround(S.height()));
    if (bitmapMode == TOrderBitmapMode::obm_sizeMinForCrop)
        TImageTools::AspectRatioSizeCoerceMin(W, H, sw, sh);
    else
        TImageTools::AspectRatioSizeCoerce(W, H, sw, sh);
    // The target is at least as large as the photo on both sides, so the file is decoded without
    // reduction. For a photo of 640 x 480, a target of 640 x 480 comes here and one of 320 x 240
    // does not.
    if (W >= S.width() && H >= S.height()) {
        bmp = decode(fullFileGet(), 0, 0, fullFailed);
        // The size used so far is the one the network announced; a file that turns out larger than
        // the target is refused.
        if (bmp.width() > W || bmp.height() > H)
            throw EImgNotSupported(QStringLiteral("TQzfsFacebookImage.LoadFromFile failed / image too big"));
        return;
    }
    const QString reducedFailed = QStringLiteral("TQzfsFacebookImage.LoadBitmap / LoadThumbnailFromFile(4) failed");
    QString path;
    try {
        // One side at the threshold is enough for the full file: 200 x 150 takes it, while 150 x
        // 112 takes the thumbnail file.
        path = (W >= ThumbnailThreshold || H >= ThumbnailThreshold) ? fullFileGet() : thumbFileGet();
    } catch (...) {
        rethrowAsNotSupported(reducedFailed);
    }
    // Each side is kept at 1 or more, because 0 and 0 are what the unreduced loads above pass.
    bmp = decode(path, std::max(W, 1), std::max(H, 1), reducedFailed);
}

void TQzfsFacebookImage::CopyToFile(const QString& fname)
{
    TBoundedFile::Copy(fullFileGet(), fname);
}

void TQzfsFacebookImage::UsedPrepare(IMainFrame* main)
{
    {
        std::lock_guard lk(fCacheRoot->FacebookSect());
        if (!fFullFileName.isEmpty())
            return;
    }
    // A task still in the queue will do the job. One already running does not stop a second, which
    // then waits in FetchOnce or finds the file there.
    if (fUsedPrepareTask && fUsedPrepareTask->IsWaitingForExec())
        return;
    // The task holds what it needs, not the picture object, which the order
    // may drop while the task waits.
    TQzfsFacebookCacheRootRef cache = fCacheRoot;
    IFacebookPhotoRef photo = fPhoto;
    // Worked out now, since the task has no image to ask later. The task does not set
    // fFullFileName either; the next fullFileGet finds the file on disk and sets it.
    const QString path = fCacheRoot->idToCachePath(ImageID());
    const QString id = ImageID();
    auto fetch = [cache, photo, path, id] {
        // A failed fetch is only logged, as the photo is fetched again when its file is needed. A
        // cancellation passes through to whoever runs the task.
        try {
            fetchFull(cache, photo, path);
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TQzfsFacebookImage.UsedPrepare(%1)").arg(id), e);
        }
    };
    if (TThreadTaskQueueBase* queue = QzfsImageCopyQueue(main)) {
        fUsedPrepareTask = queue->AddCall(fetch);
        return;
    }
    // Without a queue the download runs on the calling thread, which waits for it.
    fetch();
}

void TQzfsFacebookImage::waitingTasksCancelled()
{
    try {
        // Only asks for the cancellation, unlike the destructor, which waits for the task. An
        // error is logged so that the inherited part still runs.
        if (fUsedPrepareTask)
            fUsedPrepareTask->CancelAsk(ThreadTaskWaitMode::ttwm_nowait);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFacebookImage.waitingTasksCancelled"), e);
    }
    TOrderImageBase::waitingTasksCancelled();
}
