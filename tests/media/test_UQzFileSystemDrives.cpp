// Drives: the mount table read as drives (plug, pull, sort, tick), the
// removable rule, medium identity, the copy of used pictures into the cache,
// the cache fallback after unplugging and the cache paths.
#include "DriveFakes.h"
#include "FileOpenLatch.h"
#include "MediaFakes.h"
#include "UBoundedFile.h"
#include "UQzFileSystemDrives.h"
#include "UMediaEjected.h"
#include "UThreadTaskQueue.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediafakes;

namespace {

struct DriveWorld {
    QTemporaryDir tmp;
    MediaMainFrame main;
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::shared_ptr<TQzfsWinDrivesRoot> drives;
    QString cache;

    DriveWorld()
    {
        cache = tmp.path() + QStringLiteral("/ImagesCache");
        drives = std::make_shared<TQzfsWinDrivesRoot>(&main, cache, QStringLiteral("root:"), true, volumes);
    }
    QString mount(const QString& name)
    {
        const QString mp = tmp.path() + QStringLiteral("/media/") + name;
        QDir().mkpath(mp);
        return mp;
    }
    QStringList shown()
    {
        QStringList out;
        TQzfsCursor c;
        for (int i = 0;; ++i) {
            IQzfsFolderRef f = drives->FolderByIndice(i, c);
            if (!f)
                break;
            if (f->IsVisible())
                out << f->folderSubId();
        }
        return out;
    }
};

// Runs the tasks of a queue without a thread of its own, here on the test's
// (main) thread, so that a test decides when the copies run.
class ManualQueue {
public:
    explicit ManualQueue(IMainFrame* main)
        : fQueue(QCoreApplication::instance(), main, QStringLiteral("copy"))
    {
        QzfsSetImageCopyQueueProvider([this](IMainFrame*) { return &fQueue; });
    }
    ~ManualQueue() { QzfsSetImageCopyQueueProvider(nullptr); }
    int runAll()
    {
        int n = 0;
        while (fQueue.onProcessTask())
            ++n;
        return n;
    }

private:
    TThreadTaskQueueWithoutThread fQueue;
};

} // namespace

TEST(QzfsDrives, PlugSortAndTick)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK_E"));
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    EXPECT_TRUE(w.drives->refreshNow());
    EXPECT_EQ(w.drives->refreshTick(), 1u);
    EXPECT_EQ(w.shown(), QStringList({ QStringLiteral("STICK_E") }));
    EXPECT_FALSE(w.drives->refreshNow()); // nothing changed
    EXPECT_EQ(w.drives->refreshTick(), 1u);

    const QString a = w.mount(QStringLiteral("CARD_A"));
    w.volumes->plug(a, QStringLiteral("/dev/sdc1"), FakeVolumes::stick(QStringLiteral("2222-BBBB"), QStringLiteral("CAM")));
    EXPECT_TRUE(w.drives->refreshNow());
    EXPECT_EQ(w.drives->refreshTick(), 2u);
    EXPECT_EQ(w.shown(), QStringList({ QStringLiteral("CARD_A"), QStringLiteral("STICK_E") }));
    auto card = w.drives->FolderFind(QStringLiteral("CARD_A"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->folderId(), QStringLiteral("root:\\CARD_A"));
    EXPECT_EQ(card->folderLabel(), QStringLiteral("CARD_A CAM"));
    EXPECT_EQ(card->fmxIconIndex(), 4);
    EXPECT_EQ(std::dynamic_pointer_cast<IQzfsRootDrive>(card)->GetDrivePhysicalPath(), a + QStringLiteral("/"));

    w.volumes->pull(a);
    EXPECT_TRUE(w.drives->refreshNow());
    EXPECT_EQ(w.drives->refreshTick(), 3u);
    EXPECT_EQ(w.shown(), QStringList({ QStringLiteral("STICK_E") }));
    EXPECT_TRUE(w.drives->IsWPDdriveListed(QStringLiteral("STICK_E/")));
    EXPECT_FALSE(w.drives->IsWPDdriveListed(QStringLiteral("CARD_A")));
}

TEST(QzfsDrives, CardSwapChangesTheMedium)
{
    DriveWorld w;
    const QString r = w.mount(QStringLiteral("READER"));
    w.volumes->plug(r, QStringLiteral("/dev/sdd1"), FakeVolumes::stick(QStringLiteral("AAAA-0001"), QStringLiteral("CARD")));
    w.drives->refreshNow();
    auto drive = std::dynamic_pointer_cast<TQzfsWinDrive>(w.drives->FolderFind(QStringLiteral("READER")));
    ASSERT_TRUE(drive);
    const QString before = drive->MediumKey();
    // Another card with the same label under the same mount point.
    w.volumes->setDevice(QStringLiteral("/dev/sdd1"), FakeVolumes::stick(QStringLiteral("BBBB-0002"), QStringLiteral("CARD")));
    EXPECT_TRUE(w.drives->refreshNow());
    EXPECT_EQ(w.drives->refreshTick(), 2u);
    EXPECT_TRUE(drive->IsVisible());
    EXPECT_NE(drive->MediumKey(), before);
}

TEST(QzfsDrives, RemovableRule)
{
    DriveWorld w;
    TDeviceInfo fixed;
    fixed.known = true;
    fixed.bus = QStringLiteral("ata");
    TDeviceInfo usbDisk = fixed;
    usbDisk.bus = QStringLiteral("usb");
    w.volumes->plug(w.mount(QStringLiteral("INTERNAL")), QStringLiteral("/dev/sda2"), fixed, QStringLiteral("ext4"));
    w.volumes->plug(w.mount(QStringLiteral("NAS")), QStringLiteral("//server/share"), TDeviceInfo(), QStringLiteral("cifs"));
    const QString hd = w.mount(QStringLiteral("USBDISK"));
    w.volumes->plug(hd, QStringLiteral("/dev/sde1"), usbDisk, QStringLiteral("ntfs"));
    writeJpeg(hd + QStringLiteral("/a.jpg"));
    w.drives->refreshNow();
    EXPECT_EQ(w.shown(), QStringList({ QStringLiteral("USBDISK") }));

    // The USB hard disk is read in place: nothing is copied.
    ManualQueue queue(&w.main);
    TOrderImageRef img = w.drives->ImageFind(QStringLiteral("USBDISK\\a.jpg"), QString(), QString());
    ASSERT_TRUE(img);
    img->UsedPrepare(&w.main);
    EXPECT_EQ(queue.runAll(), 0);
    EXPECT_EQ(static_cast<TOrderImageFile*>(img.get())->ImagePath(), hd + QStringLiteral("/a.jpg"));

    // With removable-only off, every volume shows.
    auto all = std::make_shared<TQzfsWinDrivesRoot>(&w.main, w.cache, QStringLiteral("all:"), false, w.volumes);
    all->refreshNow();
    TQzfsCursor c;
    int visible = 0;
    for (int i = 0; IQzfsFolderRef f = all->FolderByIndice(i, c); ++i)
        visible += f->IsVisible() ? 1 : 0;
    EXPECT_EQ(visible, 3);
}

// A photo names its medium by what the device told of itself: a card
// reader's slot (udev's flash-media word, the MMC bus, or a reader's model
// name) holds a memory card, removable media on the USB bus that is no
// reader is a stick, anything else a drive of either kind. A copy the
// kiosk holds of a photo of a card, found after the card is out, takes the
// kind the order file kept.
TEST(QzfsDrives, APhotoNamesItsMediumByWhatTheDeviceTold)
{
    const TDeviceInfo stick = FakeVolumes::stick(QStringLiteral("1111-AAAA"), QStringLiteral("EOS_DIGITAL"));
    TDeviceInfo slot = stick;
    slot.cardSlot = true;
    TDeviceInfo readerModel = stick;
    readerModel.model = QStringLiteral("USB3.0_CRW_-SD");
    TDeviceInfo thumb = stick;
    thumb.bus.clear();
    thumb.thumbDrive = true;
    TDeviceInfo usbDisk = stick;
    usbDisk.removableMedia = false;
    usbDisk.model = QStringLiteral("Expansion_HDD");
    TDeviceInfo brandStick = stick;
    brandStick.model = QStringLiteral("Cruzer_Blade");
    struct Case {
        const char* name;
        TDeviceInfo device;
        TMediumKind kind;
    };
    const Case cases[] = {
        { "removable media on the USB bus", stick, TMediumKind::mk_stick },
        { "a stick that names its brand", brandStick, TMediumKind::mk_stick },
        { "udev's thumb-drive word", thumb, TMediumKind::mk_stick },
        { "a card reader's slot", slot, TMediumKind::mk_card },
        { "a reader told by its model name", readerModel, TMediumKind::mk_card },
        { "a USB disk", usbDisk, TMediumKind::mk_drive },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveWorld w;
        const QString e = w.mount(QStringLiteral("sdb1"));
        writeJpeg(e + QStringLiteral("/DCIM/a.jpg"), 40, 30);
        w.volumes->plug(e, QStringLiteral("/dev/sdb1"), c.device);
        w.drives->refreshNow();
        ManualQueue queue(&w.main);
        TOrderImageRef img = w.drives->ImageFind(QStringLiteral("sdb1\\DCIM\\a.jpg"), QString(), QString());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Medium(), (TPhotoMedium { c.kind, QStringLiteral("sdb1 EOS_DIGITAL") }));
        // What the device tells now wins over what a file kept; a device
        // that tells neither kind takes the kept one.
        const TMediumKind kept = c.kind == TMediumKind::mk_card ? TMediumKind::mk_stick : TMediumKind::mk_card;
        img->MediumKindRestore(kept);
        EXPECT_EQ(img->Medium().kind, c.kind == TMediumKind::mk_drive ? kept : c.kind);

        // Copied, then the medium out: the copy knows nothing of the
        // device but what the order file kept (nothing for an old file).
        // (a USB disk's photos are read in place, never copied)
        if (!c.device.removableMedia)
            continue;
        img->UsedPrepare(&w.main);
        queue.runAll();
        w.volumes->pull(e);
        QDir(e).removeRecursively();
        w.drives->refreshNow();
        for (const TMediumKind kept : { TMediumKind::mk_unknown, c.kind }) {
            TOrderImageRef back = w.drives->ImageFind(QStringLiteral("sdb1\\DCIM\\a.jpg"), QStringLiteral("a"),
                                                      QStringLiteral("sdb1 EOS_DIGITAL"));
            ASSERT_TRUE(back);
            back->MediumKindRestore(kept);
            EXPECT_EQ(back->Medium(),
                      (TPhotoMedium { kept == TMediumKind::mk_unknown ? TMediumKind::mk_drive : c.kind,
                                      QStringLiteral("sdb1 EOS_DIGITAL") }));
        }
    }
}

// The model names of card readers, as udev gives them, against those of
// sticks and disks.
TEST(QzfsDrives, CardReaderModelNames)
{
    for (const char* reader : { "Card_Reader", "USB3.0_CRW_-SD", "SD_MMC", "Multi-Card", "CardReader_SD", "SD/MMC/MS",
                                "Compact_Flash", "CF_Reader", "xD-Picture_Card", "STORAGE_DEVICE_SD", "MultiCard" })
        EXPECT_TRUE(IsCardReaderModel(QString::fromLatin1(reader))) << reader;
    for (const char* other : { "Cruzer_Blade", "DataTraveler_3.0", "USB_Flash_Drive", "Ultra_Fit", "Expansion_HDD",
                               "SanDisk_3.2Gen1", "Mass_Storage", "" })
        EXPECT_FALSE(IsCardReaderModel(QString::fromLatin1(other))) << other;
}

TEST(QzfsDrives, UsedPictureCopiedOnceThenFoundAfterUnplugging)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK"));
    writeJpeg(e + QStringLiteral("/DCIM/a.jpg"), 40, 30);
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();
    ManualQueue queue(&w.main);

    TOrderImageRef img = w.drives->ImageFind(QStringLiteral("STICK\\DCIM\\a.jpg"), QString(), QString());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->ImageID(), QStringLiteral("root:\\STICK\\DCIM\\a.jpg"));
    EXPECT_EQ(img->ImageData(), QStringLiteral("STICK HOLIDAYS"));
    img->UsedPrepare(&w.main);
    img->UsedPrepare(&w.main); // used twice before the copy ran
    EXPECT_EQ(queue.runAll(), 1);
    auto* drvImg = static_cast<TQzfsWinDriveImage*>(img.get());
    EXPECT_EQ(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);
    EXPECT_TRUE(drvImg->ImagePath().startsWith(w.cache + QLatin1Char('/')));
    EXPECT_EQ(testsupport::readAll(drvImg->ImagePath()), testsupport::readAll(e + QStringLiteral("/DCIM/a.jpg")));
    img->UsedPrepare(&w.main);
    EXPECT_EQ(queue.runAll(), 0); // already in the cache

    // Pulled out: still found by id, from the cache, with the order's label.
    w.volumes->pull(e);
    QDir(e).removeRecursively();
    w.drives->refreshNow();
    TOrderImageRef back = w.drives->ImageFind(QStringLiteral("STICK\\DCIM\\a.jpg"), QStringLiteral("a"),
                                              QStringLiteral("STICK HOLIDAYS"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ImageSize(), QSizeF(40, 30));
    EXPECT_EQ(back->ImageData(), QStringLiteral("STICK HOLIDAYS"));
    EXPECT_FALSE(w.drives->ImageFind(QStringLiteral("STICK\\DCIM\\other.jpg"), QString(), QString()));
    EXPECT_FALSE(w.drives->ImageFind(QStringLiteral("STICK\\..\\..\\x.jpg"), QString(), QString()));

    // The customer leaves: the copies go with them.
    w.drives->SessionClear();
    EXPECT_FALSE(w.drives->ImageFind(QStringLiteral("STICK\\DCIM\\a.jpg"), QString(), QString()));
}

TEST(QzfsDrives, PicturesWithOddNamesAreCopiedInsideTheCache)
{
    // Names a stick may hold that the cache must still take: each is
    // escaped for the cache, and the escaping may make a name three times
    // longer than the system allows.
    struct Case {
        const char* what;
        QString folder; // on the stick, may be empty
        QString file;
    };
    const Case cases[] = {
        { "signs the cache escapes", QString(), QStringLiteral("a:b*c?d|e.jpg") },
        { "backslashes in a name", QString(), QStringLiteral("a\\..\\..\\x.jpg") },
        { "dots", QStringLiteral("..."), QStringLiteral("....jpg") },
        { "long name of escaped signs", QString(), QString(90, QLatin1Char('?')) + QStringLiteral(".jpg") },
        { "long folder of escaped signs", QString(80, QLatin1Char('%')), QStringLiteral("b.jpg") },
        { "long name in a wide script", QString(), QString(80, QChar(0x5199)) + QStringLiteral(".jpg") },
    };
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK"));
    for (const Case& c : cases)
        writeJpeg(QDir(e).filePath(c.folder.isEmpty() ? c.file : c.folder + QLatin1Char('/') + c.file), 40, 30);
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();
    ManualQueue queue(&w.main);
    QStringList copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("STICK\\")
            + (c.folder.isEmpty() ? QString() : QzfsNameToSubId(c.folder) + QLatin1Char('\\')) + QzfsNameToSubId(c.file);
        TOrderImageRef img = w.drives->ImageFind(id, QString(), QString());
        ASSERT_TRUE(img) << id.toStdString();
        img->UsedPrepare(&w.main);
        EXPECT_EQ(queue.runAll(), 1);
        auto* drvImg = static_cast<TQzfsWinDriveImage*>(img.get());
        EXPECT_EQ(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);
        const QString copy = drvImg->ImagePath();
        EXPECT_TRUE(QFileInfo(copy).canonicalFilePath().startsWith(QFileInfo(w.cache).canonicalFilePath() + QLatin1Char('/')))
            << copy.toStdString();
        EXPECT_EQ(testsupport::readAll(copy),
                  testsupport::readAll(QDir(e).filePath(c.folder.isEmpty() ? c.file : c.folder + QLatin1Char('/') + c.file)));
        EXPECT_FALSE(copies.contains(copy));
        copies << copy;
    }
}

namespace {

// A picture file under a name given as the system's bytes (which may be no
// valid text), of that size, with that modification time when given.
QByteArray drivePictureWrite(const QByteArray& path, int w, int h, const QDateTime& mtime = QDateTime())
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(w, h, 90));
    const QByteArray bytes = TImageCodec::EncodeJpeg(img, 85);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path.toStdString();
    if (fd < 0)
        return {};
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    if (mtime.isValid()) {
        const qint64 ms = mtime.toMSecsSinceEpoch();
        const timespec times[2] = { { time_t(ms / 1000), long(ms % 1000) * 1000000 },
                                    { time_t(ms / 1000), long(ms % 1000) * 1000000 } };
        EXPECT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
    return bytes;
}

} // namespace

// A name on the medium that is no valid text ("IMG_" and the byte FF) and
// its sibling whose name holds the replacement character in its place:
// whether the copy in the cache is current is told by the file itself,
// never by its sibling, and each keeps a copy of its own.
TEST(QzfsDrives, ACopyOfANameThatIsNoValidTextIsCheckedAgainstItsOwnFile)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK"));
    const QByteArray odd = QFile::encodeName(e) + "/IMG_\xff.jpg";
    const QByteArray sibling = QFile::encodeName(e) + "/IMG_\xef\xbf\xbd.jpg";
    const QByteArray first = drivePictureWrite(odd, 40, 30);
    const QByteArray siblingOwn = drivePictureWrite(sibling, 64, 48);
    ASSERT_NE(first.size(), siblingOwn.size());
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();
    ManualQueue queue(&w.main);
    const QString oddId = QStringLiteral("STICK\\") + QzfsNameToSubId(TBoundedFile::NameFromBytes("IMG_\xff.jpg"));
    const QString siblingId = QStringLiteral("STICK\\IMG_") + QChar(0xFFFD) + QStringLiteral(".jpg");
    // The copy of the picture used, as a new look at the medium finds it.
    const auto used = [&](const QString& id, int copies) -> QString {
        TOrderImageRef img = w.drives->ImageFind(id, QString(), QString());
        EXPECT_TRUE(img) << id.toStdString();
        if (!img)
            return {};
        img->UsedPrepare(&w.main);
        EXPECT_EQ(queue.runAll(), copies) << "copies made";
        auto* drvImg = static_cast<TQzfsWinDriveImage*>(img.get());
        EXPECT_EQ(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);
        return drvImg->ImagePath();
    };

    const QString copy = used(oddId, 1);
    ASSERT_TRUE(copy.startsWith(w.cache + QLatin1Char('/'))) << copy.toStdString();
    EXPECT_EQ(testsupport::readAll(copy), first);
    const QString siblingCopy = used(siblingId, 1);
    EXPECT_NE(siblingCopy, copy) << "a copy of its own";
    EXPECT_EQ(testsupport::readAll(siblingCopy), siblingOwn);
    const QDateTime copied = TBoundedFile::LastModified(copy);
    ASSERT_TRUE(copied.isValid());

    struct Case {
        const char* name;
        std::function<QByteArray()> change; // the medium changed; what the file now holds
        int copies;
    } cases[] = {
        { "the file is unchanged, its sibling differs from the copy", [&] { return first; }, 0 },
        { "the file changed, its sibling looks like the copy (size and date)",
          [&] {
              EXPECT_EQ(drivePictureWrite(sibling, 40, 30, copied), first);
              return drivePictureWrite(odd, 80, 60);
          },
          1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray now = c.change();
        used(oddId, c.copies);
        EXPECT_EQ(testsupport::readAll(copy), now) << "the copy is the file on the medium";
    }
}

namespace {

// A stick "STICK" holding "a.jpg", plugged and listed; the picture as the
// drives find it.
TOrderImageRef stickPicture(DriveWorld& w, QString& mountPoint)
{
    mountPoint = w.mount(QStringLiteral("STICK"));
    writeJpeg(mountPoint + QStringLiteral("/a.jpg"));
    w.volumes->plug(mountPoint, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();
    return w.drives->ImageFind(QStringLiteral("STICK\\a.jpg"), QString(), QString());
}

} // namespace

// A copy whose read the medium refused, the medium back before the look at
// the file (it reads whole then): the picture is copied once more, never
// left uncopied for a failure that was the medium's.
TEST(QzfsDrives, ACopyRefusedByAMediumBackBeforeTheLookIsMadeAgain)
{
    DriveWorld w;
    QString e;
    TOrderImageRef img = stickPicture(w, e);
    auto* drvImg = static_cast<TQzfsWinDriveImage*>(img.get());
    ASSERT_NE(drvImg, nullptr);
    testsupport::FileOpenLatch latch(e);
    if (!latch.Active())
        GTEST_SKIP() << "this machine lets no test hold a file's readers (fanotify)";
    // The copy's open is refused, as by a medium pulled; every open after
    // it (the look at the file, a copy again) goes through.
    std::atomic<int> opens { 0 };
    latch.SetRule([&](const testsupport::FileOpenLatch::Open& o) {
        if (!o.path.endsWith(QStringLiteral("/a.jpg")))
            return testsupport::FileOpenLatch::Answer::allow;
        return ++opens == 1 ? testsupport::FileOpenLatch::Answer::deny : testsupport::FileOpenLatch::Answer::allow;
    });
    drvImg->cacheCopy();
    latch.SetRule(nullptr);
    EXPECT_GE(opens.load(), 3) << "the refused copy, the look, the copy again";
    EXPECT_EQ(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);
    EXPECT_EQ(testsupport::readAll(drvImg->cachePath()), testsupport::readAll(e + QStringLiteral("/a.jpg")));
}

TEST(QzfsDrives, CopyFailureIsReportedAndQueuedAgain)
{
    DriveWorld w;
    QString e;
    TOrderImageRef img = stickPicture(w, e);
    auto* drvImg = static_cast<TQzfsWinDriveImage*>(img.get());

    // The file is gone with its medium: ejected.
    QFile::rename(e + QStringLiteral("/a.jpg"), e + QStringLiteral("/b.jpg"));
    EXPECT_THROW(drvImg->cacheCopy(), EMediaEjected);
    EXPECT_FALSE(QFileInfo::exists(drvImg->cachePath()));
    // Still there but unreadable: an ordinary failure, not "medium ejected".
    QFile::rename(e + QStringLiteral("/b.jpg"), e + QStringLiteral("/a.jpg"));
    QFile::setPermissions(e + QStringLiteral("/a.jpg"), QFileDevice::Permissions());
    if (!QFile(e + QStringLiteral("/a.jpg")).open(QIODevice::ReadOnly)) { // not when running as root
        try {
            drvImg->cacheCopy();
            FAIL();
        } catch (const EMediaEjected&) {
            FAIL() << "a readable medium is not ejected";
        } catch (const std::exception&) {
        }
    }
    QFile::setPermissions(e + QStringLiteral("/a.jpg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_NE(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);

    ManualQueue queue(&w.main);
    img->UsedPrepare(&w.main);
    EXPECT_EQ(queue.runAll(), 1);
    EXPECT_EQ(drvImg->CacheStatus(), TQzfsWinDriveImageCache::wdic_incache);
}

TEST(QzfsDrives, WhatAMediumShowsStaysOnIt)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK"));
    writeJpeg(e + QStringLiteral("/DCIM/a.jpg"));
    // Off the medium: a folder of the kiosk with pictures, a file of the system.
    const QString kiosk = w.tmp.path() + QStringLiteral("/kiosk");
    writeJpeg(kiosk + QStringLiteral("/Pictures/private.jpg"));
    writeJpeg(kiosk + QStringLiteral("/secret.jpg"));
    ASSERT_TRUE(QFile::link(kiosk + QStringLiteral("/Pictures"), e + QStringLiteral("/away")));
    ASSERT_TRUE(QFile::link(kiosk + QStringLiteral("/secret.jpg"), e + QStringLiteral("/secret.jpg")));
    ASSERT_TRUE(QFile::link(kiosk, e + QStringLiteral("/DCIM/up")));
    // Links that stay on the medium are followed.
    ASSERT_TRUE(QFile::link(e + QStringLiteral("/DCIM/a.jpg"), e + QStringLiteral("/again.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("DCIM"), e + QStringLiteral("/camera")));
    // A second stick whose only pictures lie off it.
    const QString f = w.mount(QStringLiteral("LINKS"));
    ASSERT_TRUE(QFile::link(kiosk + QStringLiteral("/Pictures"), f + QStringLiteral("/away")));
    ASSERT_TRUE(QFile::link(kiosk + QStringLiteral("/secret.jpg"), f + QStringLiteral("/secret.jpg")));
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.volumes->plug(f, QStringLiteral("/dev/sdc1"), FakeVolumes::stick(QStringLiteral("2222-BBBB")));
    w.drives->refreshNow();

    IQzfsFolderRef stick = w.drives->FolderFind(QStringLiteral("STICK"));
    ASSERT_TRUE(stick);
    EXPECT_EQ(imageIds(stick->Images()), QStringList { QStringLiteral("root:\\STICK\\again.jpg") });
    QStringList folders = folderIds(stick->Folders());
    folders.sort();
    EXPECT_EQ(folders, (QStringList { QStringLiteral("root:\\STICK\\DCIM"), QStringLiteral("root:\\STICK\\camera") }));
    IQzfsFolderRef dcim = stick->FolderFind(QStringLiteral("DCIM"));
    ASSERT_TRUE(dcim);
    EXPECT_TRUE(folderIds(dcim->Folders()).isEmpty());
    EXPECT_TRUE(w.drives->ImageFind(QStringLiteral("STICK\\camera\\a.jpg"), QString(), QString()));
    // Looked up by id (an order reloaded, a crafted id): nothing off the medium.
    const char* offIds[] = { "STICK\\secret.jpg", "STICK\\away\\private.jpg", "STICK\\DCIM\\up\\secret.jpg",
                             "LINKS\\secret.jpg" };
    for (const char* id : offIds) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(w.drives->ImageFind(QString::fromLatin1(id), QString(), QString()));
    }
    EXPECT_FALSE(w.drives->FolderFind(QStringLiteral("STICK\\away")));
    EXPECT_FALSE(w.drives->FolderFind(QStringLiteral("STICK\\DCIM\\up")));
    IQzfsFolderRef links = w.drives->FolderFind(QStringLiteral("LINKS"));
    ASSERT_TRUE(links);
    EXPECT_FALSE(links->HasImagesInSubFolders());
    EXPECT_TRUE(imageIds(links->Images()).isEmpty());
    EXPECT_TRUE(folderIds(links->Folders()).isEmpty());
}

TEST(QzfsDrives, UsedPicturesAreCopiedInPiecesAndWithinABound)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("STICK"));
    // Sparse files: they take no room on the disk, only in a reader that
    // would hold them whole.
    const auto sparse = [](const QString& path, qint64 size) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("\xFF\xD8\xFF", 3));
        file.resize(size);
    };
    sparse(e + QStringLiteral("/large.jpg"), 200ll << 20);
    sparse(e + QStringLiteral("/beyond.jpg"), TBoundedFile::MaxPictureFileBytes + 1);
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();

    TOrderImageRef large = w.drives->ImageFind(QStringLiteral("STICK\\large.jpg"), QString(), QString());
    ASSERT_TRUE(large);
    auto* drvLarge = static_cast<TQzfsWinDriveImage*>(large.get());
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    const long before = u.ru_maxrss;
    drvLarge->cacheCopy();
    getrusage(RUSAGE_SELF, &u);
    EXPECT_LT((u.ru_maxrss - before) / 1024, 64) << "MiB held while copying 200 MiB";
    EXPECT_EQ(QFileInfo(drvLarge->ImagePath()).size(), 200ll << 20);
    QFile::remove(drvLarge->ImagePath());

    // Beyond the largest picture file: refused, nothing copied, and no
    // "put the medium back" for a medium that is there.
    TOrderImageRef beyond = w.drives->ImageFind(QStringLiteral("STICK\\beyond.jpg"), QString(), QString());
    ASSERT_TRUE(beyond);
    auto* drvBeyond = static_cast<TQzfsWinDriveImage*>(beyond.get());
    try {
        drvBeyond->cacheCopy();
        ADD_FAILURE() << "copied";
    } catch (const EMediaEjected&) {
        ADD_FAILURE() << "a medium that is there is not ejected";
    } catch (const Exception& ex) {
        EXPECT_TRUE(ex.Message().contains(QStringLiteral("allowed"))) << ex.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(drvBeyond->cachePath()));
}

TEST(QzfsDrives, StartupDrivesHiddenUntilUsed)
{
    DriveWorld w;
    const QString e = w.mount(QStringLiteral("OLD"));
    writeJpeg(e + QStringLiteral("/a.jpg"));
    w.volumes->plug(e, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111-AAAA")));
    w.drives->refreshNow();
    auto drive = std::dynamic_pointer_cast<IQzfsRootDrive>(w.drives->FolderFind(QStringLiteral("OLD")));
    drive->SetDriveHidden(true);
    w.drives->refreshNow();
    EXPECT_TRUE(w.shown().isEmpty());
    // Looked up by id while reloading an order: shown again.
    w.drives->StartDriveHiddenIfUsedRemove(true);
    EXPECT_TRUE(w.drives->ImageFind(QStringLiteral("OLD\\a.jpg"), QString(), QString()));
    w.drives->StartDriveHiddenIfUsedRemove(false);
    EXPECT_FALSE(drive->IsDriveHidden());
    drive->SetDriveHidden(true);
    w.drives->MarkStartupDrivesAsShown();
    EXPECT_FALSE(drive->IsDriveHidden());
}

TEST(QzfsCache, CachePaths)
{
    TQzfsCacheRoot cache(QStringLiteral("/c"), QStringLiteral("wpd:"));
    EXPECT_EQ(cache.idToCachePath(QStringLiteral("wpd:\\Phone\\DCIM\\a.jpg")), QStringLiteral("/c/wpd%3A/Phone/DCIM/a.jpg"));
    EXPECT_EQ(cache.idToCachePath(QStringLiteral("wpd:\\\\Phone\\\\a.jpg")), QStringLiteral("/c/wpd%3A/Phone/a.jpg"));
    // Reversible: "E:" and "EX" stay apart.
    EXPECT_NE(cache.idToCachePath(QStringLiteral("root:\\E:\\a.jpg")), cache.idToCachePath(QStringLiteral("root:\\EX\\a.jpg")));
    const QString odd = QStringLiteral("a%3A:*?\"<>|/b");
    EXPECT_EQ(TQzfsCacheRoot::UnescapePart(TQzfsCacheRoot::EscapePart(odd)), odd);
    EXPECT_FALSE(TQzfsCacheRoot::EscapePart(odd).contains(QLatin1Char('/')));
    // Never outside the cache folder.
    EXPECT_THROW(cache.idToCachePath(QStringLiteral("wpd:\\..\\..\\etc\\passwd")), Exception);
    EXPECT_THROW(cache.idToCachePath(QStringLiteral("wpd:\\.\\a.jpg")), Exception);
    EXPECT_EQ(cache.idToCachePath(QStringLiteral("wpd:\\a/../../b.jpg")), QStringLiteral("/c/wpd%3A/a%2F..%2F..%2Fb.jpg"));
}

TEST(QzfsDrives, MountInfoParsing)
{
    const QByteArray text = "36 35 98:0 /mnt1 /media/u/MY\\040STICK rw,noatime master:1 - vfat /dev/sdb1 rw\n"
                            "garbage line\n"
                            "37 35 98:0 / /media/cd ro shared:2 - iso9660 /dev/sr0 ro\n";
    const QList<TMountEntry> e = ParseMountInfo(text);
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].mountPoint, QStringLiteral("/media/u/MY STICK"));
    EXPECT_EQ(e[0].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(e[0].source, QStringLiteral("/dev/sdb1"));
    EXPECT_FALSE(e[0].readOnly);
    EXPECT_TRUE(e[1].readOnly);
    EXPECT_TRUE(IsNetworkFsType(QStringLiteral("nfs4")));
    EXPECT_FALSE(IsNetworkFsType(QStringLiteral("ext4")));
}
