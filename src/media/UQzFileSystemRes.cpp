/*
 * Serves lab pictures and built-in resource files from files on the local disk. On a task-queue
 * worker, checkFile of a lab picture fetches a missing file through fetchIfMissing from an
 * ILabPictureSource, by default a TBaseLoadCtx. Failures are kept by path in gFailed, which
 * GetImageCacheRef consults to let a placeholder give way to a new try. Built-in pictures and
 * sounds are copied out of the Qt resources and counted by path in gResFiles, so an acquire has to
 * be matched by one release. These tables are shared by the whole process, each under its own
 * mutex.
 */
#include "UQzFileSystemRes.h"

#include "LumLabService.h"
#include "UConfig.h"
#include "UDebug.h"
#include "ULabAlbumContracts.h"
#include "ULabPartyContracts.h"
#include "ULabPrintContracts.h"
#include "UMainFrameIntf.h"
#include "UNetTransfer.h"
#include "UQzFileSystemCache.h"
#include "UThreadTaskQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <map>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TResScrapImage, TOrderImageFile, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TImageExeResource, TOrderImageFile, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TImageBroken, TImageExeResource, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TImageFileResource, TOrderImageFile, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TResWebSvcVignette, TOrderImageFile, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TResWebSvcVignetteBg, TResWebSvcVignette, )

namespace {

std::mutex gFactoryLock;
// Empty until a factory is set; read and written under gFactoryLock.
TLabPictureSourceFactory gFactory;

// One lock per file being fetched: a second worker asking for the same file
// waits for the first download and then finds the file.
std::mutex gFetchLocksLock;
// Weak pointers: a mutex lives only while some worker holds or waits for it, though the entry of
// its path stays in the map.
std::map<QString, std::weak_ptr<std::mutex>> gFetchLocks;

// The map is locked only for the lookup, so a long download of one file does not hold up workers
// fetching others. For a new path, operator[] adds an empty weak pointer, lock() gives null and a
// new mutex is stored; the same happens once all earlier users have let go of theirs.
std::shared_ptr<std::mutex> fetchLockFor(const QString& path)
{
    std::lock_guard lk(gFetchLocksLock);
    std::shared_ptr<std::mutex> m = gFetchLocks[path].lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        gFetchLocks[path] = m;
    }
    return m;
}

// Downloads that failed, by file, with the time of the failure. A picture
// that the lab does not have stays missing for the retry delay: every view
// that shows it asks for its bitmap at each repaint, and each build reads
// the file more than once, so without this each of them would be a request.
constexpr qint64 kPictureRetryDelayMs = 2 * 60 * 1000;
// Atomic because it is also read without gFailedLock.
std::atomic<qint64> gRetryDelayMs { kPictureRetryDelayMs };
std::mutex gFailedLock;
// Values are nowMs times. An entry outlives its delay: it goes when a fetch succeeds and gets a
// new time when one fails again.
std::map<QString, qint64> gFailed;

// The steady clock does not jump when the system time is set, which would stretch or cut the retry
// delay. Its values only have meaning as differences.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// expired is kept apart from none because dropExpiredFailure clears a placeholder only for a
// failure that has run out; fetchIfMissing may download in both cases.
enum class TFetchFailure { none, holding, expired };

TFetchFailure fetchFailure(const QString& path)
{
    if (gRetryDelayMs.load() == 0)
        return TFetchFailure::none;
    std::lock_guard lk(gFailedLock);
    const auto it = gFailed.find(path);
    if (it == gFailed.end())
        return TFetchFailure::none;
    // With the default delay of 120000 ms, a failure noted at 500000 is holding up to 619999 and
    // expired from 620000 on.
    return nowMs() - it->second < gRetryDelayMs.load() ? TFetchFailure::holding : TFetchFailure::expired;
}

void noteFetchFailed(const QString& path)
{
    if (gRetryDelayMs.load() == 0)
        return;
    std::lock_guard lk(gFailedLock);
    gFailed[path] = nowMs();
}

void noteFetched(const QString& path)
{
    std::lock_guard lk(gFailedLock);
    gFailed.erase(path);
}

// Fetches a missing file on a queue worker; failures other than cancellation
// and retry are logged and leave no file, and the file is not asked for again
// before the retry delay has passed.
void fetchIfMissing(const QString& path, const std::function<QByteArray(ILabPictureSource&)>& load,
                    const QString& logLabel)
{
    // Tested first and without a lock, so a picture already in the cache costs one file lookup on
    // whichever thread asks.
    if (QFileInfo::exists(path))
        return;
    TThreadTaskQueueWithoutThread* queue = TThreadTaskQueueWithoutThread::Current();
    if (!queue)
        return; // the main thread never downloads
    if (fetchFailure(path) == TFetchFailure::holding)
        return;
    try {
        // The shared pointer is declared before the guard so that it is destroyed after it: the
        // map holds only a weak pointer, and the mutex must not go away while locked.
        std::shared_ptr<std::mutex> lock = fetchLockFor(path);
        std::lock_guard lk(*lock);
        if (QFileInfo::exists(path))
            return;
        // A worker that waited for another one's failed download.
        if (fetchFailure(path) == TFetchFailure::holding)
            return;
        // With false, a default source that has a transfer server uses only that server and does
        // not turn to the lab service when it fails.
        std::unique_ptr<ILabPictureSource> src = QzfsLabPictureSource(queue->mainFrame(), false);
        const QByteArray bytes = load(*src);
        // An empty answer counts as a failure; an empty file written here would pass the exists()
        // test from then on and never be fetched again.
        if (bytes.isEmpty())
            throw Exception(QStringLiteral("empty download"));
        QzfsWriteFileChecked(path, bytes);
        noteFetched(path);
    } catch (const ECancel&) {
        // Cancellation and retry say nothing about the picture. Noted as failures, they would
        // block it for the whole delay, so these handlers have to come before the general one.
        throw;
    } catch (const ETaskRetry&) {
        throw;
    } catch (const std::exception& e) {
        noteFetchFailed(path);
        LogError(logLabel, e);
    }
}

// The placeholder of a lab picture whose download failed stands for it
// while the failure holds; once the failure is older than the retry delay,
// the picture stands for itself again, so that the next view showing it
// asks for it once more.
void dropExpiredFailure(TOrderImageFile& img)
{
    // ErrorImage() is tested first, so a picture without a load error never reaches the failure
    // table.
    if (img.ErrorImage() && fetchFailure(img.ImagePath()) == TFetchFailure::expired)
        img.onBitmapLoadErrorClear(nullptr);
}

std::mutex gResFilesLock;
// Number of users by full path. A count of 0 exists only inside resourceFileAcquireIn, while the
// file is being written.
std::map<QString, int> gResFiles;

// A machine without sound output is said once in the log, not at every
// reminder.
std::atomic<bool> gNoSoundOutputLogged { false };

} // namespace

void QzfsSetPictureRetryDelay(qint64 ms)
{
    // So -1 gives 120000 and 5000 gives five seconds. Failures already noted are judged by the new
    // delay, since only their time is stored.
    gRetryDelayMs.store(ms < 0 ? kPictureRetryDelayMs : ms);
}

void QzfsSetLabPictureSourceFactory(TLabPictureSourceFactory factory)
{
    std::lock_guard lk(gFactoryLock);
    gFactory = std::move(factory);
}

std::unique_ptr<ILabPictureSource> QzfsLabPictureSource(IMainFrame* main, bool bOldSvcCompat)
{
    {
        // The factory runs with this lock held, so it must not call this function or
        // QzfsSetLabPictureSourceFactory, which take the same mutex.
        std::lock_guard lk(gFactoryLock);
        if (gFactory)
            return gFactory(main, bOldSvcCompat);
    }
    return std::make_unique<TBaseLoadCtx>(main, bOldSvcCompat);
}

// --------------------------------------------------------------- TBaseLoadCtx

TBaseLoadCtx::TBaseLoadCtx(IMainFrame* main, bool bOldSvcCompat)
    : fStatus(bOldSvcCompat ? loadResStart : loadResNew)
    , fMain(main)
{
    Photographe2* ph = main ? main->GetWebSvcPhotographer() : nullptr;
    auto isHttp = [](const QString& proto) {
        const QString p = proto.toUpper();
        return p == QStringLiteral("HTTP") || p == QStringLiteral("HTTPS");
    };
    if (ph) {
        // The update server has precedence as soon as its name is set. If its protocol is neither
        // HTTP nor HTTPS, the other server is not tried in its place and the context works through
        // the lab service.
        if (!ph->ServeurFtpForUpdate().isEmpty()) {
            if (isHttp(ph->ProtoFtpForUpdate()))
                fNetTransfer = std::make_unique<TNetTransfer>(ph->ProtoFtpForUpdate(), ph->ServeurFtpForUpdate(),
                                                              ph->LoginFtpForUpdate(), ph->PasswordFtpForUpdate());
        } else if (!ph->ServeurFtpOrHttp().isEmpty()) {
            if (isHttp(ph->ProtoFtp()))
                fNetTransfer = std::make_unique<TNetTransfer>(ph->ProtoFtp(), ph->ServeurFtpOrHttp(), ph->LoginFtp(),
                                                              ph->PasswordFtp());
        }
    }
    // A transfer exists only if a photographer was found, so main is not null in the else branch.
    if (!fNetTransfer)
        fStatus = loadResOld;
    else if (TConfigInfo* cfg = main->Config()) {
        fNetTransfer->SetIdleTimeoutSec(cfg->GetLabIdleTimeoutS());
        fNetTransfer->SetRequestMaxSec(cfg->GetLabRequestMaxS());
    }
}

TBaseLoadCtx::~TBaseLoadCtx() = default;

// loadResStart means that the server has not been tried yet: success moves to loadResNew, an error
// to loadResOld, and the choice lasts as long as the context. If the first picture fails, it and
// all later ones come from the lab service; if the first succeeds and the second fails, that error
// goes to the caller.
QByteArray TBaseLoadCtx::load(const QString& serverPath, const std::function<QByteArray()>& fromLab,
                              const QString& what)
{
    if (fStatus == loadResOld)
        return fromLab();
    try {
        QByteArray bytes = fNetTransfer->DownloadBytes(serverPath);
        fStatus = loadResNew;
        return bytes;
    } catch (const ECancel&) {
        // A cancelled download must not start again through the lab service.
        throw;
    } catch (const std::exception& e) {
        if (fStatus != loadResStart)
            throw;
        LogWarn(what + QStringLiteral("/retry on websvc mode"), e);
        fStatus = loadResOld;
        return fromLab();
    }
}

QByteArray TBaseLoadCtx::LoadScrapBytes(const QString& scrapId)
{
    // For rose.png the server path is resource/ScrapPictures/rose.png. The lambda may capture by
    // reference because load calls it before returning.
    return load(
        QStringLiteral("resource/ScrapPictures/") + scrapId,
        [&] {
            auto svc = fMain->GetWebSvcLum();
            if (!svc)
                throw Exception(QStringLiteral("TScrapLoadCtx.LoadScrapBytes: no lab service"));
            return svc->GetVignetteDeco(fMain->GetWebSvcAsker(), scrapId)->Image();
        },
        QStringLiteral("TScrapLoadCtx.LoadScrapBytes(%1)").arg(scrapId));
}

QByteArray TBaseLoadCtx::LoadVisualBytes(int id)
{
    // Picture 12 is asked for as resource/Pictures/12.jpg, while the lab service takes the bare
    // number.
    return load(
        QStringLiteral("resource/Pictures/%1.jpg").arg(id),
        [&] {
            auto svc = fMain->GetWebSvcLum();
            if (!svc)
                throw Exception(QStringLiteral("TVisualLoadCtx.LoadVisualBytes: no lab service"));
            return svc->GetVignette(fMain->GetWebSvcAsker(), id)->Image();
        },
        QStringLiteral("TVisualLoadCtx.LoadVisualBytes(%1)").arg(id));
}

// ------------------------------------------------------------- TResScrapImage

TImageSource* TResScrapImage::GetImageCacheRef()
{
    // Done before the base class is asked, so that its answer already reflects the end of the
    // delay.
    dropExpiredFailure(*this);
    return TOrderImageFile::GetImageCacheRef();
}

bool TResScrapImage::IsImageSizeReady()
{
    return QFileInfo::exists(ImagePath());
}

void TResScrapImage::checkFile()
{
    const QString id = ImageID();
    // For scrap:\rose.png the last backslash is at 6 and mid(7) gives rose.png. Without a
    // backslash, lastIndexOf gives -1 and the whole id is the name.
    const QString name = id.mid(id.lastIndexOf(QLatin1Char('\\')) + 1);
    fetchIfMissing(
        ImagePath(), [&](ILabPictureSource& src) { return src.LoadScrapBytes(name); },
        QStringLiteral("TResScrapImage.checkFile(%1)").arg(id));
    TOrderImageFile::checkFile();
}

// ---------------------------------------------------- TQzfsFolderResScrapRoot

TQzfsFolderResScrapRoot::TQzfsFolderResScrapRoot(IMainFrame* main, const QString& id)
    : TQzfsFolderDiskRoot(main, id, main && main->Config() ? main->Config()->CalcCacheScrapPath() : QString(),
                          QStringLiteral("Scrap pictures"), -1)
{
}

TOrderImageRef TQzfsFolderResScrapRoot::ImageFind(const QString& imgId, const QString&, const QString&)
{
    // The id must be one plain file name, because it becomes part of both the cache path and the
    // server path.
    if (imgId.isEmpty() || imgId.contains(QLatin1Char('\\')) || QzfsUnsafeIdPart(imgId)
        || imgId.contains(QLatin1Char('%')))
        return nullptr;
    if (!QzfsNameMatchesMasks(imgId, QzfsImageMasks(mainFrame())))
        return nullptr;
    // A missing file is accepted, since checkFile can fetch it later; only an existing entry that
    // is not a file, such as a folder named rose.jpg, is refused.
    const QFileInfo fi(subPathMake(imgId));
    if (fi.exists() && !fi.isFile())
        return nullptr;
    return subImageCreate(imgId);
}

IQzfsFolderRef TQzfsFolderResScrapRoot::onFolderCreate(const QString&)
{
    throw Exception(QStringLiteral("TQzfsFolderResScrapRoot.onFolderCreate: not supported"));
}

TOrderImageRef TQzfsFolderResScrapRoot::subImageCreate(const QString& name)
{
    return std::make_unique<TResScrapImage>(subIdMake(name), subPathMake(name));
}

// ------------------------------------------------------------ resource files

// Outside any namespace: the resource registration needs it.
static void mediaResourcesInit()
{
    // Files are acquired on several threads, the pool included; call_once makes the others wait
    // until the registration is complete.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(media); });
}

namespace {
QString resourceFolder(IMainFrame* main)
{
    return main && main->Config() ? main->Config()->CalcInternalResPath() : QDir::tempPath();
}

QString resourceFileAcquireIn(const QString& folder, const QString& resName, const QString& resExt)
{
    const QString fileName = resName + QLatin1Char('.') + resExt;
    const QString path = folder + QLatin1Char('/') + fileName;
    mediaResourcesInit();
    // Held through the write, so that a second user cannot get the path of a half-written file and
    // a release cannot delete it meanwhile.
    std::lock_guard lk(gResFilesLock);
    // A new path starts at 0. The error paths below erase that entry again, but leave it when
    // others still hold the file.
    int& users = gResFiles[path];
    // A file in use that is gone from the folder since is written again.
    if (users == 0 || !QFileInfo::exists(path)) {
        QFile res(QStringLiteral(":/media/") + fileName);
        if (!res.open(QIODevice::ReadOnly)) {
            if (users == 0)
                gResFiles.erase(path);
            throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resName));
        }
        try {
            QzfsWriteFileChecked(path, res.readAll());
        } catch (...) {
            if (users == 0)
                gResFiles.erase(path);
            throw;
        }
    }
    // Counted only once the file is there, so a failed acquire needs no release. Two acquires give
    // 2; the first release leaves 1 and the file, the second reaches 0 and deletes it.
    ++users;
    return path;
}
} // namespace

QString QzfsResourceFileAcquire(IMainFrame* main, const QString& resName, const QString& resExt)
{
    return resourceFileAcquireIn(resourceFolder(main), resName, resExt);
}

// Shared with the pool task, which may still be running after the object is destroyed.
struct TResourceFilesAhead::TState {
    std::mutex lock;
    bool closed = false;
    QStringList paths;
};

TResourceFilesAhead::TResourceFilesAhead(IMainFrame* main, const QStringList& resNames, const QString& resExt)
    : fState(std::make_shared<TState>())
{
    // The folder is worked out here on the calling thread, so the task never uses main, which
    // could be gone by the time it runs.
    QThreadPool::globalInstance()->start(
        [state = fState, folder = resourceFolder(main), resNames, resExt] {
            for (const QString& name : resNames) {
                {
                    std::lock_guard lk(state->lock);
                    if (state->closed)
                        return;
                }
                QString path;
                try {
                    path = resourceFileAcquireIn(folder, name, resExt);
                } catch (const std::exception& e) {
                    // Written where it is first used.
                    LogDebug(QStringLiteral("TResourceFilesAhead(%1)").arg(name), e);
                    continue;
                }
                // closed is tested again because the destructor may have run during the write. It
                // can no longer see this path, so the task gives the file back itself; otherwise
                // the count would never return to 0.
                std::unique_lock lk(state->lock);
                if (!state->closed) {
                    state->paths << path;
                    continue;
                }
                lk.unlock();
                QzfsResourceFileRelease(path);
                return;
            }
        });
}

// Setting closed and taking the list under one lock means that a path is released either here or
// by the task, not by both. The destructor does not wait for the task to end.
TResourceFilesAhead::~TResourceFilesAhead()
{
    QStringList paths;
    {
        std::lock_guard lk(fState->lock);
        fState->closed = true;
        paths.swap(fState->paths);
    }
    for (const QString& path : paths)
        QzfsResourceFileRelease(path);
}

// A path without users is ignored, but an extra call while others hold the file would take away
// their count and delete it too early.
void QzfsResourceFileRelease(const QString& path)
{
    std::lock_guard lk(gResFilesLock);
    auto it = gResFiles.find(path);
    if (it == gResFiles.end())
        return;
    if (--it->second > 0)
        return;
    gResFiles.erase(it);
    QFile::remove(path);
}

// ---------------------------------------------------------- TImageExeResource

TImageExeResource::TImageExeResource(IMainFrame* main, const QString& resName, const QString& resExt)
    : TOrderImageFile(QString(), QzfsResourceFileAcquire(main, resName, resExt))
    , fResName(resName)
    , fFilePath(ImagePath())
{
}

TImageExeResource::~TImageExeResource()
{
    // Detached before the release, which may delete the file behind the picture.
    ImageCacheDetach();
    QzfsResourceFileRelease(fFilePath);
}

QString TImageExeResource::DebugLabel()
{
    return SafeDebugLabel(*this, [this] { return fResName; });
}

bool TImageExeResource::Exists()
{
    return QFileInfo::exists(fFilePath);
}

// --------------------------------------------------------- TImageFileResource

TImageFileResource::TImageFileResource(const QString& resPath, const QString& resId)
    : TOrderImageFile(resId, resPath)
{
}

QString TImageFileResource::DebugLabel()
{
    return SafeDebugLabel(*this, [this] { return QFileInfo(ImagePath()).fileName(); });
}

bool TImageFileResource::Exists()
{
    return QFileInfo::exists(ImagePath());
}

// --------------------------------------------------------- TResWebSvcVignette

TResWebSvcVignette::TResWebSvcVignette(IMainFrame* main, int vignetteId)
    : TOrderImageFile(QString(), main->Config()->CalcCacheVisualsFilePath(vignetteId))
    , fVignetteId(vignetteId)
{
}

QString TResWebSvcVignette::DebugLabel()
{
    return SafeDebugLabel(*this, [this] { return QString::number(fVignetteId); });
}

TImageSource* TResWebSvcVignette::GetImageCacheRef()
{
    dropExpiredFailure(*this);
    return TOrderImageFile::GetImageCacheRef();
}

void TResWebSvcVignette::checkFile()
{
    fetchIfMissing(
        ImagePath(), [this](ILabPictureSource& src) { return src.LoadVisualBytes(fVignetteId); },
        QStringLiteral("TResWebSvcVignette.checkFile(%1)").arg(fVignetteId));
}

// ---------------------------------------------------------- TSoundExeResource

TSoundExeResource::TSoundExeResource(IMainFrame* main, const QString& resName, const QString& resExt)
    : fResName(resName)
    , fFilePath(QzfsResourceFileAcquire(main, resName, resExt))
{
}

TSoundExeResource::~TSoundExeResource()
{
    // The player is stopped and destroyed before the release, which may delete the file it plays.
    // The exception is held here because it must not leave a destructor, and the file is still
    // given back after it.
    try {
        if (fPlayer) {
            PlayStop();
            fPlayer.reset();
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TSoundExeResource.Destroy"), e);
    }
    QzfsResourceFileRelease(fFilePath);
}

void TSoundExeResource::PlayStart()
{
    try {
        PlayStop();
        if (!fPlayer)
            fPlayer = SoundPlayerMake(fFilePath);
        if (!fPlayer) {
            // exchange returns the previous value, so only the first object in the process to find
            // no output logs it. No player is kept, and the next start asks for one again.
            if (!gNoSoundOutputLogged.exchange(true))
                LogError(QStringLiteral("TSoundExeResource.PlayStart: %1: no sound output, sounds are not played")
                             .arg(fFilePath));
            return;
        }
        fPlayer->Play();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TSoundExeResource.PlayStart: %1").arg(fFilePath), e);
        // A player that raised is dropped, so the next start makes a new one.
        fPlayer.reset();
    }
}

void TSoundExeResource::PlayStop()
{
    if (fPlayer)
        fPlayer->Stop();
}

bool TSoundExeResource::Playing()
{
    return fPlayer && fPlayer->Playing();
}
