/*
 * Builds the root of the virtual folder tree and finds pictures in it by id. createSources fills
 * the list of sources from the kiosk or PC mode and from the paths and hooks of TQzfsRootSources;
 * later calls walk that list and pick the folders they concern by casting to an interface.
 * OrderImageReload looks up a picture by its stored id and, when it is not found, returns a
 * TOrderImageNotFound that keeps the id and data and shows a placeholder. Placeholders and
 * back-print pictures are made on first use and belong to the root, so it must outlive the
 * pictures that borrow them.
 */
#include "UQzFileSystemRoot.h"

#include "UConfig.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameIntf.h"
#include "UPrintOrder.h"
#include "UQzFileSystemDemo.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemExtern.h"
#include "UQzFileSystemRes.h"
#include "UTools.h"

#include <QStandardPaths>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TOrderImageNotFound, TOrderImageBase, )

namespace {

QString txt(const char* english)
{
    // The English text is itself the name the translation is looked up by, so changing the wording
    // also changes the key.
    return TLangText::Named(QString::fromUtf8(english)).Text();
}

// A folder of the PC inside a merge root; without a path (a place the
// system does not have) it stays invisible instead of naming a relative path.
class TQzfsFolderPlace : public TQzfsFolderDisk {
public:
    TQzfsFolderPlace(IMainFrame* main, IQzfsFolder* parent, const QString& subId, const QString& path)
        : TQzfsFolderDisk(main, parent, subId, path.isEmpty() ? subId : path)
    {
        // The base class is built with subId in place of an empty path, and the stored path is
        // cleared afterwards; otherwise an id such as "shared" would be taken for a folder name.
        if (path.isEmpty())
            fdiskPath.clear();
    }
};

} // namespace

TQzfsRootSources TQzfsRootSources::UserDefaults()
{
    // The shared folders, the volumes and the device hooks are not filled in here; they keep what
    // a new TQzfsRootSources holds until the caller sets them.
    TQzfsRootSources s;
    s.desktop = TFileTools::GetDesktopPath();
    s.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    s.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    s.downloads = TFileTools::GetDownloadsPath();
    return s;
}

// -------------------------------------------------------- TOrderImageNotFound

TOrderImageNotFound::TOrderImageNotFound(TOrderImageBase* imgReplacement, const QString& imgid,
                                         const QString& imglabel, const QString& imgdata)
    : fimgid(imgid)
    , fimglabel(imglabel)
    , fimgdata(imgdata)
    , fdate(QDateTime::currentDateTime())
    , fImgReplacement(imgReplacement)
{
    FileAwaySet(true);
}

TPhotoMedium TOrderImageNotFound::Medium()
{
    // The removable sources keep the medium's label as the picture's data;
    // a file chosen from the PC keeps its path in its id.
    const QString source = fimgid.section(QLatin1Char('\\'), 0, 0);
    // An id such as wpd:\album\a.jpg has the first section wpd:. An id under root: does not tell a
    // stick from a card, so the kind is the one kept in fDriveKind.
    if (source == QLatin1String("root:"))
        return { fDriveKind, fimgdata };
    if (source == QLatin1String("wpd:"))
        return { TMediumKind::mk_phone, fimgdata };
    if (source == QLatin1String("extern:"))
        return TPhotoMedium::OfPath(TQzfsFolderExternRoot::imgIdToImgPath(fimgid));
    // Pictures of the other sources, such as demo: or gallery:, name no medium.
    return {};
}

void TOrderImageNotFound::MediumKindRestore(TMediumKind kind)
{
    // Any other kind is ignored and leaves fDriveKind as it was; Medium uses the field only for
    // ids under root:.
    if (kind == TMediumKind::mk_stick || kind == TMediumKind::mk_card)
        fDriveKind = kind;
}

TOrderImageNotFound::~TOrderImageNotFound()
{
    ImageCacheDetach();
}

QSizeF TOrderImageNotFound::ImageSize()
{
    // Size, orientation and cached bitmap are all taken from the same replacement, so that they
    // fit each other. Without one, 1 x 1 keeps the size from being zero for callers that form a
    // ratio.
    return fImgReplacement ? fImgReplacement->ImageSize() : QSizeF(1, 1);
}

float TOrderImageNotFound::ImageOrientationFull()
{
    return fImgReplacement ? fImgReplacement->ImageOrientationFull() : 0;
}

int TOrderImageNotFound::ImageOrientationBase()
{
    return fImgReplacement ? fImgReplacement->ImageOrientationBase() : 0;
}

float TOrderImageNotFound::ImageOrientationWisp()
{
    return fImgReplacement ? fImgReplacement->ImageOrientationWisp() : 0;
}

TImageSource* TOrderImageNotFound::GetImageCacheRef()
{
    // The replacement's own cache serves the pictures that share it. With no replacement this
    // object is its own source, and its LoadBitmap raises.
    return fImgReplacement ? fImgReplacement->GetImageCacheRef() : this;
}

void TOrderImageNotFound::LoadBitmap(QImage&, int, int, TOrderBitmapMode)
{
    throw ESystem(QStringLiteral("TOrderImageNotFound.LoadBitmap : image source invalid or not found !"));
}

void TOrderImageNotFound::CopyToFile(const QString&)
{
    // The placeholder is not copied in its place, since the copy would pass for the customer's
    // picture.
    throw Exception(QStringLiteral("TOrderImageNotFound.CopyToFile: not supported"));
}

// ------------------------------------------------------------ TQzfsFolderRoot

TQzfsFolderRoot::TQzfsFolderRoot(IMainFrame* main, const QString& imgCachePath)
    : TQzfsFolderAdvWithFolderDicoBase(main, nullptr, QString())
    , fImgCachePath(imgCachePath)
{
}

TQzfsFolderRoot::~TQzfsFolderRoot() = default;

std::shared_ptr<TQzfsFolderRoot> TQzfsFolderRoot::Create(IMainFrame* main, const QString& imgCachePath,
                                                         TQzfsRootSources sources)
{
    // Built in two steps: the sources are handed a pointer to the root, so they are made only once
    // its constructor has finished. A root constructed directly has no sources.
    auto root = std::make_shared<TQzfsFolderRoot>(main, imgCachePath);
    root->createSources(sources);
    return root;
}

void TQzfsFolderRoot::createSources(const TQzfsRootSources& s)
{
    IMainFrame* main = mainFrame();
    const bool kiosk = main && main->IsKiosk();
    TConfigInfo* config = main ? main->Config() : nullptr;
    // A hook may give no folder, for example when the PC lacks the device; a null is left out of
    // the list.
    auto add = [this](const IQzfsFolderRef& f) {
        if (f)
            folderListAdd(f);
    };
    if (s.bluetooth)
        add(s.bluetooth(this));
    if (s.facebook)
        add(s.facebook(this));
    // The gallery path comes from the configuration. Without one, or on a PC, fGalleryProRoot
    // stays null and FolderGalleryProAvailable answers false.
    if (kiosk && config) {
        fGalleryProRoot = std::make_shared<TQzfsFolderGalleryProRoot>(
            main, QStringLiteral("gallery:"), config->CalcGalleryProPath(), txt("Photographer gallery"), 12);
        add(fGalleryProRoot);
    }
    fDemoRoot = std::make_shared<TQzfsFolderDemoRoot>(main, QStringLiteral("demo:"),
                                                      config ? config->CalcDemoImagePath() : QString(),
                                                      txt("Demo Images"), 12);
    add(fDemoRoot);
    if (!kiosk) {
        add(std::make_shared<TQzfsFolderDiskRoot>(main, QStringLiteral("desktop:"), s.desktop, txt("Desktop"), 6));
        auto pictures = std::make_shared<TQzfsFolderMergeRoot>(main, QStringLiteral("pictures:"), txt("Pictures"), -1);
        add(pictures);
        auto documents
            = std::make_shared<TQzfsFolderMergeRoot>(main, QStringLiteral("documents:"), txt("Documents"), 5);
        add(documents);
        add(std::make_shared<TQzfsFolderDiskRoot>(main, QStringLiteral("download:"), s.downloads, txt("Downloads"), 5));
        // Each merge root gets two places, "my" and "shared". Both are added even when a path is
        // empty, in which case TQzfsFolderPlace clears it.
        auto fill = [main](TQzfsFolderMergeRoot& m, const QString& my, const QString& shared) {
            m.folderAdd(std::make_shared<TQzfsFolderPlace>(main, &m, QStringLiteral("my"), my));
            m.folderAdd(std::make_shared<TQzfsFolderPlace>(main, &m, QStringLiteral("shared"), shared));
        };
        fill(*pictures, s.pictures, s.picturesShared);
        fill(*documents, s.documents, s.documentsShared);
    }
    fDrivesRoot = std::make_shared<TQzfsWinDrivesRoot>(main, fImgCachePath, QStringLiteral("root:"), true, s.volumes);
    add(fDrivesRoot);
    // Made after the drives root, which it is handed.
    if (kiosk && s.portableDevices) {
        fAltDrivesRoot = s.portableDevices(this, fDrivesRoot);
        add(fAltDrivesRoot);
    }
    add(std::make_shared<TQzfsFolderExternRoot>(main, this));
    add(std::make_shared<TQzfsFolderResScrapRoot>(main, QStringLiteral("scrap:")));
}

TOrderImageRef TQzfsFolderRoot::OrderImageReload(const QString& imgid, const QString& imglabel, const QString& imgdata)
{
    // Set for the duration of the search, and every way out, exceptions included, has to set it
    // back to false.
    StartDriveHiddenIfUsedRemove(true);
    TOrderImageRef img;
    try {
        img = ImageFind(imgid, imglabel, imgdata);
        // A stick put back since the drives were last listed (no screen
        // watches the devices while the customer is asked for it): they are
        // listed again, at most once a second, and the picture looked for
        // once more.
        if (!img && fDrivesRoot && imgid.section(QLatin1Char('\\'), 0, 0) == fDrivesRoot->folderSubId()) {
            bool relist = false;
            {
                // The lock covers only the timer, not the slow listing, and must be free again
                // before ImageNotFound below, which takes it too. If 50 pictures of an absent
                // stick are reloaded within one second, the drives are listed once and the other
                // 49 go straight to the not-found picture.
                std::lock_guard lk(fLazyLock);
                relist = !fDrivesRelisted.isValid() || fDrivesRelisted.hasExpired(1000);
                if (relist)
                    fDrivesRelisted.start();
            }
            // The second search is made only if refreshNow reports true; otherwise the first
            // result stands.
            if (relist && fDrivesRoot->refreshNow())
                img = ImageFind(imgid, imglabel, imgdata);
        }
    } catch (...) {
        StartDriveHiddenIfUsedRemove(false);
        throw;
    }
    StartDriveHiddenIfUsedRemove(false);
    // The caller gets a picture even when nothing was found. The placeholder passed in stays owned
    // by the root and is shared by such pictures.
    if (!img)
        img = std::make_unique<TOrderImageNotFound>(ImageNotFound(), imgid, imglabel, imgdata);
    return img;
}

// imageToFree tells the caller who owns the result: false for a picture the order already uses,
// which must not be deleted, true for a new one, which the caller has to delete.
TOrderImageBase* TQzfsFolderRoot::ScrapImageLoad(TPrintOrder* order, const QString& scrapImageName, bool& imageToFree)
{
    const QString id = QStringLiteral("scrap:") + folderIdSeparator() + scrapImageName;
    if (order) {
        if (TOrderImageBase* used = order->ImageUsedFind(id)) {
            imageToFree = false;
            return used;
        }
    }
    // release() gives up the unique pointer, so from here on only the caller can free the picture.
    imageToFree = true;
    return ImageGet(id).release();
}

// The lock is held while make runs, so two threads cannot both create the picture; make must
// therefore not call another function that uses lazy. If make raises, the slot stays empty and the
// next call tries again.
TOrderImageBase* TQzfsFolderRoot::lazy(std::unique_ptr<TOrderImageBase>& slot,
                                       const std::function<TOrderImageBase*()>& make)
{
    std::lock_guard lk(fLazyLock);
    if (!slot)
        slot.reset(make());
    return slot.get();
}

TOrderImageBase* TQzfsFolderRoot::ImageNotFound()
{
    // The object holds its resource file until the root is destroyed, so the file is written once
    // and not for each missing picture.
    return lazy(fImgNotFound, [this] { return new TImageBroken(mainFrame(), QStringLiteral("filebroken"), QStringLiteral("jpg")); });
}

TOrderImageBase* TQzfsFolderRoot::ImageTooBig()
{
    return lazy(fImgTooBig, [this] { return new TImageBroken(mainFrame(), QStringLiteral("filetoobig"), QStringLiteral("jpg")); });
}

// The three back-print pictures need a main frame with a configuration, whereas createSources can
// do without one. The path is read on the first call only, so a later change of the setting has no
// effect on this root.
TOrderImageBase* TQzfsFolderRoot::FrontPrintImgWithoutDate()
{
    return lazy(fFrontPrintImgWithoutDate, [this] {
        return new TImageFileResource(mainFrame()->Config()->CalcFrontPrintImgWithoutDate(), QString());
    });
}

TOrderImageBase* TQzfsFolderRoot::FrontPrintImgWithDate()
{
    return lazy(fFrontPrintImgWithDate, [this] {
        return new TImageFileResource(mainFrame()->Config()->CalcFrontPrintImgWithDate(), QString());
    });
}

TOrderImageBase* TQzfsFolderRoot::FrontPrintImgWithDateTime()
{
    return lazy(fFrontPrintImgWithDateTime, [this] {
        return new TImageFileResource(mainFrame()->Config()->CalcFrontPrintImgWithDateTime(), QString());
    });
}

bool TQzfsFolderRoot::FolderGalleryProAvailable()
{
    // Null when createSources made no gallery, which counts as not available.
    return fGalleryProRoot && fGalleryProRoot->HasImagesInSubFolders();
}

bool TQzfsFolderRoot::FolderDemoAvailable()
{
    return fDemoRoot && fDemoRoot->HasImagesInSubFolders();
}

void TQzfsFolderRoot::MarkStartupDrivesAsHidden()
{
    LogInfo(QStringLiteral("Hide removeable drives detected at startup:"));
    try {
        // Walks Folders() because it needs the single drives, while MarkStartupDrivesAsShown asks
        // the drives roots in the source list. Only drives present at this moment are hidden, so a
        // stick plugged in later stays visible.
        IQzfsFolderEnumRef e = Folders();
        while (e->MoveNext()) {
            IQzfsFolderRef f = e->GetCurrentGen();
            auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(f);
            if (drive && drive->IsDriveRemoveable()) {
                LogInfoFmt(QStringLiteral(" - drive %s(%s) hidden."), { f->folderLabel(), f->folderId() });
                drive->SetDriveHidden(true);
            }
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.MarkStartupDrivesAsHidden"), e);
    }
}

void TQzfsFolderRoot::MarkStartupDrivesAsShown()
{
    LogInfo(QStringLiteral("Reshow hidden removeable drives detected at startup:"));
    try {
        for (const IQzfsFolderRef& f : folderListSnapshot())
            if (auto d = std::dynamic_pointer_cast<IQzfsDrivesRoot>(f))
                d->MarkStartupDrivesAsShown();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.MarkStartupDrivesAsShown"), e);
    }
}

// Exceptions are logged and not passed on, so that OrderImageReload can go on with its search and
// its own error is not replaced by one raised here.
void TQzfsFolderRoot::StartDriveHiddenIfUsedRemove(bool val)
{
    try {
        for (const IQzfsFolderRef& f : folderListSnapshot())
            if (auto d = std::dynamic_pointer_cast<IQzfsDrivesRoot>(f))
                d->StartDriveHiddenIfUsedRemove(val);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.StartDriveHiddenIfUsedRemove"), e);
    }
}

bool TQzfsFolderRoot::IsReadyToUse()
{
    try {
        IQzfsFolderEnumRef e = Folders();
        while (e->MoveNext()) {
            IQzfsFolderRef f = e->GetCurrentGen();
            auto r = std::dynamic_pointer_cast<IQzfsRootFolder>(f);
            // The first source that is not ready ends the walk; folders that do not implement
            // IQzfsRootFolder have no say.
            if (r && !r->IsReadyToUse()) {
                LogInfoFmt(QStringLiteral("TQzfsFolderRoot.IsReadyToUse: folder %s not ready to use"), { f->folderId() });
                return false;
            }
        }
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.IsReadyToUse"), e);
        // A failure while asking counts as ready, so that a faulty source does not keep the
        // program waiting for ever.
        return true;
    }
    LogInfo(QStringLiteral("TQzfsFolderRoot.IsReadyToUse: all folders are ready to use"));
    return true;
}

void TQzfsFolderRoot::SessionClear()
{
    try {
        // Works on a snapshot, so the list itself is not being walked while a source clears its
        // session.
        for (const IQzfsFolderRef& f : folderListSnapshot())
            f->SessionClear();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.SessionClear"), e);
    }
}

QString TQzfsFolderRoot::OSpathToVpath(const QString& ospath)
{
    TQzosPathToVpathConverter cvt(ospath);
    try {
        // The folders are all asked, with no stop at a first match; the converter gathers what
        // they report. After an exception, what was found until then is still returned.
        IQzfsFolderEnumRef e = Folders();
        while (e->MoveNext())
            e->GetCurrentGen()->OSpathToVpathSearch(cvt);
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzfsFolderRoot.OSpathToVpath"), e);
    }
    return cvt.VpathFound();
}
