// The media root: its sources per mode, reloading an order's pictures,
// placeholders, the demonstration set and the gallery, start-up drives,
// path translation; pictures from outside: extern ids and drops.
#include "DriveFakes.h"
#include "LogCapture.h"
#include "MediaFakes.h"
#include "UDragDropTools.h"
#include "UQzFileSystemDemo.h"
#include "UQzFileSystemDrives.h"
#include "UQzFileSystemExtern.h"
#include "UQzFileSystemRes.h"
#include "UQzFileSystemRoot.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace mediafakes;

namespace {

struct RootWorld {
    QTemporaryDir tmp;
    MediaMainFrame main;
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    TQzfsRootSources sources;
    std::shared_ptr<TQzfsFolderRoot> root;

    explicit RootWorld(bool kiosk = false)
        : main()
    {
        main.config.base = tmp.path();
        main.kiosk = kiosk;
        sources.volumes = volumes;
        sources.desktop = tmp.path() + QStringLiteral("/home/Desktop");
        sources.pictures = tmp.path() + QStringLiteral("/home/Pictures");
        sources.documents = tmp.path() + QStringLiteral("/home/Documents");
        sources.downloads = tmp.path() + QStringLiteral("/home/Downloads");
        auto top = [](const QString& id) {
            return [id](IQzfsRoot* r) -> IQzfsFolderRef {
                return std::make_shared<TQzfsFolderDiskRoot>(r->mainFrame(), id, QString(), id, 0);
            };
        };
        sources.bluetooth = top(QStringLiteral("bt:"));
        sources.facebook = top(QStringLiteral("facebook:"));
        sources.portableDevices = [](IQzfsRoot* r, const IQzfsFolderRef& drives) -> IQzfsFolderRef {
            EXPECT_TRUE(drives);
            return std::make_shared<TQzfsFolderDiskRoot>(r->mainFrame(), QStringLiteral("wpd:"), QString(), QString(), 0);
        };
    }
    void create() { root = TQzfsFolderRoot::Create(&main, tmp.path() + QStringLiteral("/ImagesCache"), sources); }
    QStringList prefixes()
    {
        QStringList out;
        TQzfsCursor c;
        for (int i = 0; IQzfsFolderRef f = root->FolderByIndice(i, c); ++i)
            out << f->folderId();
        return out;
    }
    QString stick(const QString& name)
    {
        const QString mp = tmp.path() + QStringLiteral("/media/") + name;
        QDir().mkpath(mp);
        volumes->plug(mp, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1234-ABCD")));
        return mp;
    }
};

} // namespace

TEST(QzfsRoot, SourcesPerMode)
{
    RootWorld home;
    home.create();
    EXPECT_EQ(home.prefixes(), QStringList({ "bt:", "facebook:", "demo:", "desktop:", "pictures:", "documents:",
                                             "download:", "root:", "extern:", "scrap:" }));
    EXPECT_FALSE(home.root->DrivesAltAvailable());
    EXPECT_FALSE(home.root->FolderGalleryProAvailable());
    EXPECT_TRUE(home.root->DrivesRootAvailable());

    RootWorld kiosk(true);
    kiosk.create();
    EXPECT_EQ(kiosk.prefixes(), QStringList({ "bt:", "facebook:", "gallery:", "demo:", "root:", "wpd:", "extern:", "scrap:" }));
    EXPECT_TRUE(kiosk.root->DrivesAltAvailable());
}

TEST(QzfsRoot, DemoAndGallery)
{
    RootWorld w(true);
    w.create();
    EXPECT_FALSE(w.root->FolderDemoAvailable()); // missing folder
    EXPECT_FALSE(w.root->FolderDemo()->IsVisible());
    QDir().mkpath(w.tmp.path() + QStringLiteral("/Shop Pictures/Empty"));
    EXPECT_FALSE(w.root->FolderGalleryProAvailable());
    writeJpeg(w.tmp.path() + QStringLiteral("/Shop Pictures/Sub/g.jpg"));
    EXPECT_TRUE(w.root->FolderGalleryProAvailable());
    writeJpeg(w.tmp.path() + QStringLiteral("/Demo Pictures/Sea/b.jpg"));
    EXPECT_TRUE(w.root->FolderDemoAvailable());

    TOrderImageRef demo = w.root->ImageFind(QStringLiteral("demo:\\Sea\\b.jpg"), QString(), QString());
    ASSERT_TRUE(dynamic_cast<TImageDemo*>(demo.get()));
    EXPECT_FALSE(demo->IsImageGalleryPro());
    TOrderImageRef gallery = w.root->ImageFind(QStringLiteral("gallery:\\Sub\\g.jpg"), QString(), QString());
    ASSERT_TRUE(gallery);
    EXPECT_TRUE(gallery->IsImageGalleryPro());
    // Folders and pictures of every level keep the class of their tree.
    auto sub = w.root->FolderDemo()->FolderFind(QStringLiteral("Sea"));
    ASSERT_TRUE(std::dynamic_pointer_cast<TQzfsFolderDemo>(sub));
    auto pics = sub->Images();
    ASSERT_TRUE(pics->MoveNext());
    EXPECT_TRUE(dynamic_cast<TImageDemo*>(pics->GetCurrentGen().get()));

    // The same file on a stick is not a gallery picture.
    const QString mp = w.stick(QStringLiteral("STICK"));
    QFile::copy(w.tmp.path() + QStringLiteral("/Shop Pictures/Sub/g.jpg"), mp + QStringLiteral("/g.jpg"));
    TOrderImageRef onStick = w.root->ImageFind(QStringLiteral("root:\\STICK\\g.jpg"), QString(), QString());
    ASSERT_TRUE(onStick);
    EXPECT_FALSE(onStick->IsImageGalleryPro());
}

TEST(QzfsRoot, ReloadKeepsMissingPictures)
{
    RootWorld w;
    w.create();
    writeJpeg(w.sources.desktop + QStringLiteral("/Trip/a.jpg"));
    TOrderImageRef found = w.root->OrderImageReload(QStringLiteral("desktop:\\Trip\\a.jpg"), QStringLiteral("a"), QString());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->IsImageValid());

    TOrderImageRef missing = w.root->OrderImageReload(QStringLiteral("desktop:\\Trip\\gone.jpg"), QStringLiteral("gone"),
                                                      QStringLiteral("data"));
    ASSERT_TRUE(dynamic_cast<TOrderImageNotFound*>(missing.get()));
    EXPECT_EQ(missing->ImageID(), QStringLiteral("desktop:\\Trip\\gone.jpg"));
    EXPECT_EQ(missing->ImageLabel(), QStringLiteral("gone"));
    EXPECT_EQ(missing->ImageData(), QStringLiteral("data"));
    EXPECT_FALSE(missing->IsImageValid());
    EXPECT_EQ(missing->ImageSize(), QSizeF(320, 240)); // the placeholder's
    EXPECT_EQ(missing->GetImageCacheRef(), w.root->ImageNotFound());
    QImage bmp;
    EXPECT_THROW(missing->LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax), ESystem);
    EXPECT_THROW(missing->CopyToFile(w.tmp.filePath(QStringLiteral("x.jpg"))), Exception);
    EXPECT_NE(w.root->ImageTooBig(), w.root->ImageNotFound());

    // Ids from saved orders never leave their source's folder.
    writeJpeg(w.tmp.path() + QStringLiteral("/home/secret.jpg"));
    EXPECT_TRUE(dynamic_cast<TOrderImageNotFound*>(
        w.root->OrderImageReload(QStringLiteral("desktop:\\..\\secret.jpg"), QString(), QString()).get()));

    bool toFree = false;
    std::unique_ptr<TOrderImageBase> scrap(w.root->ScrapImageLoad(nullptr, QStringLiteral("frame01.png"), toFree));
    EXPECT_TRUE(toFree);
    EXPECT_EQ(scrap->ImageID(), QStringLiteral("scrap:\\frame01.png"));
    EXPECT_THROW(w.root->ScrapImageLoad(nullptr, QStringLiteral("../frame01.png"), toFree), ENotFound);
}

TEST(QzfsRoot, PathTranslationAndStartupDrives)
{
    RootWorld w;
    writeJpeg(w.sources.pictures + QStringLiteral("/Holidays/p.jpg"));
    const QString mp = w.stick(QStringLiteral("STICK"));
    writeJpeg(mp + QStringLiteral("/DCIM/s.jpg"));
    w.create();
    EXPECT_EQ(w.root->OSpathToVpath(w.sources.pictures + QStringLiteral("/Holidays/p.jpg")),
              QStringLiteral("pictures:\\my\\Holidays\\p.jpg"));
    EXPECT_EQ(w.root->OSpathToVpath(mp + QStringLiteral("/DCIM/s.jpg")), QStringLiteral("root:\\STICK\\DCIM\\s.jpg"));
    EXPECT_EQ(w.root->OSpathToVpath(w.tmp.path() + QStringLiteral("/elsewhere/x.jpg")), QString());

    w.root->MarkStartupDrivesAsHidden();
    w.root->refreshNow();
    EXPECT_EQ(w.root->OSpathToVpath(mp + QStringLiteral("/DCIM/s.jpg")), QString()); // hidden: not browsed
    // An order that uses the stick shows it again.
    TOrderImageRef img = w.root->OrderImageReload(QStringLiteral("root:\\STICK\\DCIM\\s.jpg"), QString(), QString());
    EXPECT_TRUE(img && img->IsImageValid());
    w.root->refreshNow();
    EXPECT_EQ(w.root->OSpathToVpath(mp + QStringLiteral("/DCIM/s.jpg")), QStringLiteral("root:\\STICK\\DCIM\\s.jpg"));
    EXPECT_TRUE(w.root->IsReadyToUse());
}

TEST(QzfsExtern, IdsAndLookups)
{
    RootWorld w;
    w.create();
    const QString path = w.tmp.path() + QStringLiteral("/out side/a b%.jpg");
    writeJpeg(path);
    const QString id = TQzfsFolderExternRoot::imgPathToImgId(path);
    EXPECT_TRUE(id.startsWith(QStringLiteral("extern:\\")));
    EXPECT_EQ(id.count(QLatin1Char('\\')), 1);
    EXPECT_EQ(TQzfsFolderExternRoot::imgIdToImgPath(id), path);
    TOrderImageRef img = w.root->OrderImageReload(id, QString(), QString());
    ASSERT_TRUE(dynamic_cast<TQzfsExternImage*>(img.get()));
    EXPECT_EQ(img->ImageLabel(), QStringLiteral("a b%"));

    writeText(w.tmp.path() + QStringLiteral("/notes.txt"));
    const QString refused[] = {
        TQzfsFolderExternRoot::imgPathToImgId(w.tmp.path() + QStringLiteral("/out side/../out side/a b%.jpg")),
        TQzfsFolderExternRoot::imgPathToImgId(QStringLiteral("relative/a.jpg")),
        TQzfsFolderExternRoot::imgPathToImgId(w.tmp.path() + QStringLiteral("/notes.txt")),
        TQzfsFolderExternRoot::imgPathToImgId(w.tmp.path() + QStringLiteral("/out side")),
        QStringLiteral("extern:\\a\\b.jpg"),
    };
    for (const QString& r : refused) {
        SCOPED_TRACE(r.toStdString());
        EXPECT_FALSE(w.root->ImageFind(r, QString(), QString()));
    }
    QFile::remove(path);
    EXPECT_TRUE(dynamic_cast<TOrderImageNotFound*>(w.root->OrderImageReload(id, QString(), QString()).get()));
}

// In kiosk use nobody drops or chooses files: an extern id (from an order
// file) finds a picture only in the customer's media or the kiosk's own
// folders. At home any picture file the customer chose stays allowed.
TEST(QzfsExtern, KioskUseFindsOnlyPicturesOfTheMediaAndTheKiosk)
{
    RootWorld kiosk(true);
    kiosk.create();
    const QString base = kiosk.tmp.path();
    const QString mp = kiosk.stick(QStringLiteral("STICK"));
    const QString secret = base + QStringLiteral("/some/where/secret.jpg");
    struct Case {
        QString path;
        bool found;
    };
    const Case cases[] = {
        { mp + QStringLiteral("/DCIM/s.jpg"), true },
        { base + QStringLiteral("/ImagesCache/c.jpg"), true },
        { base + QStringLiteral("/Demo Pictures/d.jpg"), true },
        { kiosk.main.config.CalcInternalResPath() + QStringLiteral("/r.jpg"), true },
        { secret, false },
        { base + QStringLiteral("/home/Pictures/p.jpg"), false },
        // A link on the stick that leads out of it.
        { mp + QStringLiteral("/DCIM/link.jpg"), false },
    };
    for (const Case& c : cases)
        if (!c.path.endsWith(QStringLiteral("link.jpg")))
            writeJpeg(c.path);
    ASSERT_TRUE(QFile::link(secret, mp + QStringLiteral("/DCIM/link.jpg")));
    kiosk.root->refreshNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LogCapture log;
        TOrderImageRef img
            = kiosk.root->OrderImageReload(TQzfsFolderExternRoot::imgPathToImgId(c.path), QString(), QString());
        if (c.found) {
            EXPECT_TRUE(dynamic_cast<TQzfsExternImage*>(img.get()));
        } else {
            EXPECT_TRUE(dynamic_cast<TOrderImageNotFound*>(img.get()));
            EXPECT_TRUE(log.Text().contains(QStringLiteral("TQzfsFolderExternRoot.ImageFind: [") + c.path
                                            + QStringLiteral("] lies outside the customer's media and the "
                                                             "kiosk's folders -> refused")))
                << log.Text().toStdString();
        }
    }

    RootWorld home;
    home.create();
    writeJpeg(home.tmp.path() + QStringLiteral("/some/where/secret.jpg"));
    TOrderImageRef img = home.root->OrderImageReload(
        TQzfsFolderExternRoot::imgPathToImgId(home.tmp.path() + QStringLiteral("/some/where/secret.jpg")), QString(),
        QString());
    EXPECT_TRUE(dynamic_cast<TQzfsExternImage*>(img.get()));
}

TEST(QzfsDrop, FilesBecomeSourcePictures)
{
    RootWorld w;
    w.create();
    const QString mp = w.stick(QStringLiteral("STICK"));
    writeJpeg(mp + QStringLiteral("/DCIM/s1.jpg"));
    writeJpeg(mp + QStringLiteral("/DCIM/s2.jpg"));
    const QString outside = w.tmp.path() + QStringLiteral("/elsewhere/o.jpg");
    writeJpeg(outside);
    writeText(w.tmp.path() + QStringLiteral("/elsewhere/t.txt"));

    TDraggedFileSystemFiles set(&w.main, w.root);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(outside), QUrl::fromLocalFile(mp + QStringLiteral("/DCIM/s1.jpg")),
                   QUrl::fromLocalFile(mp + QStringLiteral("/DCIM/s2.jpg")),
                   QUrl::fromLocalFile(w.tmp.path() + QStringLiteral("/elsewhere/t.txt")),
                   QUrl::fromLocalFile(w.tmp.path() + QStringLiteral("/elsewhere/gone.jpg")) });
    set.SetData(&data);
    ASSERT_EQ(set.DraggedImageCount(), 3);
    EXPECT_EQ(set.DraggedImage(0)->ImageID(), TQzfsFolderExternRoot::imgPathToImgId(outside));
    EXPECT_EQ(set.DraggedImage(1)->ImageID(), QStringLiteral("root:\\STICK\\DCIM\\s1.jpg"));
    EXPECT_TRUE(dynamic_cast<TQzfsWinDriveImage*>(set.DraggedImage(1)));
    EXPECT_EQ(set.DraggedImage(2)->ImageID(), QStringLiteral("root:\\STICK\\DCIM\\s2.jpg"));
    EXPECT_EQ(set.DraggedImage(3), nullptr);

    // The same drag reported again is not extracted again.
    TOrderImageBase* first = set.DraggedImage(0);
    set.SetData(&data);
    EXPECT_EQ(set.DraggedImageCount(), 3);
    EXPECT_EQ(set.DraggedImage(0), first);
    EXPECT_EQ(set.ExtractCount(), 1);

    // The receiver keeps one picture; the drop ends.
    std::unique_ptr<TOrderImageBase> kept(set.DraggedImage(1));
    set.DraggedImageDetach(kept.get());
    set.DropUseEnd();
    EXPECT_EQ(kept->ImageID(), QStringLiteral("root:\\STICK\\DCIM\\s1.jpg"));
    set.SetData(&data);
    EXPECT_EQ(set.DraggedImageCount(), 3);
    EXPECT_EQ(set.ExtractCount(), 2);

    QMimeData textOnly;
    textOnly.setUrls({ QUrl::fromLocalFile(w.tmp.path() + QStringLiteral("/elsewhere/t.txt")) });
    set.SetData(&textOnly);
    EXPECT_EQ(set.DraggedImageCount(), 0);

    // The open dialog: its filter, a choice, a cancel. The dialog answers
    // later; the set of its answer is made then.
    QString filterSeen;
    TDraggedFileSystemFiles::TFileChooserDone answer;
    const auto chooserKept = TDraggedFileSystemFiles::FileChooser.Get();
    TDraggedFileSystemFiles::FileChooser.Set([&](IMainFrame*, const QString& filter,
                                                 TDraggedFileSystemFiles::TFileChooserDone done) {
        filterSeen = filter;
        answer = std::move(done);
    });
    IDragOrderImagesSetRef chosen;
    TDraggedFileSystemFiles::getImagesSetFromSelectionWindow(&w.main, [&](IDragOrderImagesSetRef s) { chosen = s; },
                                                             w.root);
    // The kind of files in the customer's language (English here).
    EXPECT_EQ(filterSeen, QStringLiteral("Pictures (*.jpg *.jpeg *.png)"));
    EXPECT_FALSE(chosen);
    answer({ outside });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->DraggedImageCount(), 1);
    IDragOrderImagesSetRef cancelled;
    TDraggedFileSystemFiles::getImagesSetFromSelectionWindow(&w.main, [&](IDragOrderImagesSetRef s) { cancelled = s; },
                                                             w.root);
    answer({});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->DraggedImageCount(), 0);
    TDraggedFileSystemFiles::FileChooser.Set(chooserKept);

    TDraggedImage single(&w.main, new TQzfsExternImage(outside), true);
    EXPECT_EQ(single.DraggedImageCount(), 1);
    EXPECT_EQ(single.DraggedImage(1), nullptr);
}

// A drop imported elsewhere takes its files and pictures with it: the
// window's set starts afresh for the next drag, and the drop's pictures
// are neither extracted again nor changed by that drag.
TEST(QzfsDrop, AHandedOverDropKeepsItsPicturesFromTheNextDrag)
{
    RootWorld w;
    w.create();
    const QString a = w.tmp.path() + QStringLiteral("/elsewhere/a.jpg");
    const QString b = w.tmp.path() + QStringLiteral("/elsewhere/b.jpg");
    writeJpeg(a);
    writeJpeg(b);
    TDraggedFileSystemFiles kept(&w.main, w.root);
    QMimeData first;
    first.setUrls({ QUrl::fromLocalFile(a) });
    kept.SetData(&first);
    ASSERT_EQ(kept.DraggedImageCount(), 1); // made while the drag was over the window
    TOrderImageBase* picture = kept.DraggedImage(0);

    std::shared_ptr<TDraggedFileSystemFiles> drop = kept.DropHandOver();
    EXPECT_EQ(kept.FileCount(), 0);
    EXPECT_EQ(kept.DraggedImageCount(), 0);
    QMimeData next;
    next.setUrls({ QUrl::fromLocalFile(b) });
    kept.SetData(&next);
    ASSERT_EQ(kept.DraggedImageCount(), 1);

    EXPECT_EQ(drop->FileCount(), 1);
    ASSERT_EQ(drop->DraggedImageCount(), 1);
    EXPECT_EQ(drop->DraggedImage(0), picture) << "the picture made before is the drop's";
    EXPECT_EQ(drop->ExtractCount(), 0) << "not extracted again";
    // The same files dragged again after the hand-over are a new drag.
    kept.SetData(&first);
    EXPECT_EQ(kept.DraggedImageCount(), 1);
    EXPECT_NE(kept.DraggedImage(0), picture);

    // Files not yet turned into pictures are made by the drop's set.
    kept.SetData(&next);
    std::shared_ptr<TDraggedFileSystemFiles> late = kept.DropHandOver();
    ASSERT_EQ(late->DraggedImageCount(), 1);
    EXPECT_EQ(late->DraggedImage(0)->ImageID(), TQzfsFolderExternRoot::imgPathToImgId(b));
}

TEST(QzfsRoot, TooManyPixelsShowTheTooBigPlaceholder)
{
    struct Frame : MediaMainFrame {
        std::shared_ptr<TQzfsFolderRoot> root;
        TOrderImageBase* GetImgNotFound() override { return root->ImageNotFound(); }
        TOrderImageBase* GetImgTooBig() override { return root->ImageTooBig(); }
    } frame;
    QTemporaryDir tmp;
    frame.config.base = tmp.path();
    TQzfsRootSources sources;
    sources.desktop = tmp.path() + QStringLiteral("/Desktop");
    sources.volumes = std::make_shared<FakeVolumes>();
    frame.root = TQzfsFolderRoot::Create(&frame, tmp.path() + QStringLiteral("/cache"), sources);

    // A JPEG whose frame header announces 30000 x 30000 pixels.
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray jpeg = TImageCodec::EncodeJpeg(small, 90);
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i : { 5, 7 }) {
        jpeg[sof + i] = char(30000 >> 8);
        jpeg[sof + i + 1] = char(30000 & 0xFF);
    }
    QDir().mkpath(sources.desktop);
    writeText(sources.desktop + QStringLiteral("/broken.jpg"), jpeg.left(40));
    // Long enough to hold that many pixels (two bits a block of 8 x 8 at the
    // least): a file shorter than its header announces is refused before it
    // gets that far.
    jpeg.append(QByteArray(8 << 20, '\0'));
    writeText(sources.desktop + QStringLiteral("/huge.jpg"), jpeg);

    TOrderImageRef huge = frame.root->ImageFind(QStringLiteral("desktop:\\huge.jpg"), QString(), QString());
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->ImageSize(), QSizeF(30000, 30000));
    QImage bmp;
    try {
        huge->LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_TRUE(dynamic_cast<const EImgTooBig*>(&e));
        huge->onBitmapLoadError(&frame, e);
    }
    EXPECT_EQ(huge->GetImageCacheRef(), frame.root->ImageTooBig());

    TOrderImageRef broken = frame.root->ImageFind(QStringLiteral("desktop:\\broken.jpg"), QString(), QString());
    ASSERT_TRUE(broken);
    try {
        broken->LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
        FAIL();
    } catch (const std::exception& e) {
        broken->onBitmapLoadError(&frame, e);
    }
    EXPECT_EQ(broken->GetImageCacheRef(), frame.root->ImageNotFound());
}
