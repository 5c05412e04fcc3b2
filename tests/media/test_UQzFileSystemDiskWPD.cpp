// The "wpd:" source over a fake device layer: device list and visibility,
// content detection, re-open after an ejected medium, object names and ids,
// downloads into the cache.
#include "DriveFakes.h"
#include "LyingPictures.h"
#include "TestSupport.h"
#include "MediaFakes.h"
#include "UMediaEjected.h"
#include "UQzFileSystemDiskWPD.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace mediafakes;

namespace {

// One phone: a tree of objects, data per object, and switches for failures.
struct FakePhone {
    // The friendly name is the folder label a test expects; together with the maker it forms the
    // label used in errors, here "Google Pixel".
    QString friendly = QStringLiteral("Pixel");
    QString maker = QStringLiteral("Google");
    // The ids form a tree through this map alone: "DEVICE" is the top key, its entries are the
    // storages, and each folder's id is the key of its own content.
    std::map<QString, QList<TMtpObject>> children; // by parent id
    // Kept apart from the listing, so a test can drop an object's bytes while the device goes on
    // listing it.
    std::map<QString, QByteArray> data;
    std::map<QString, QByteArray> thumbs;
    bool ejected = false;       // every call raises, as a locked or pulled phone
    bool failTransfer = false;  // the transfer stops half-way
    quint32 optimal = 4096;
    // One entry per download call, in order, so the size of this vector also tells how many
    // transfers were started.
    std::vector<quint32> blocks; // block sizes asked for
    // The counters rise at the start of the device call, before any failure is raised or returned,
    // so failed attempts count as well.
    int enumerations = 0;
    int downloads = 0;
    int heads = 0; // partial reads

    void add(const QString& parent, TMtpObject o) { children[parent].append(o); }
    static TMtpObject folder(const QString& id, const QString& name)
    {
        TMtpObject o;
        o.id = id;
        o.name = name;
        o.folder = true;
        return o;
    }
    // Stores the bytes and appends the listing entry. What comes back is a copy: setting a width
    // or a thumbnail flag on it changes nothing on the phone, and a test must edit the entry
    // inside children instead.
    TMtpObject picture(const QString& parent, const QString& id, const QString& name, const QByteArray& bytes)
    {
        TMtpObject o;
        o.id = id;
        o.name = name;
        o.size = bytes.size();
        data[id] = bytes;
        add(parent, o);
        return o;
    }
};

// A handle on a FakePhone. The phone is shared with the test and with the manager, so a switch
// turned after opening takes effect on the next call; fStale alone belongs to the single handle.
class FakeDevice : public IMtpDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakePhone> p) : fPhone(std::move(p)) { }
    QString friendlyName() override { return fPhone->friendly; }
    QString model() override { return QStringLiteral("Model"); }
    QString manufacturer() override { return fPhone->maker; }
    QList<TMtpObject> children(const QString& parentId) override
    {
        ++fPhone->enumerations;
        if (fPhone->ejected || fStale)
            throw EMediaEjected(QString(), QStringLiteral("fake"));
        // A lookup with find leaves the map as it is; an unknown parent simply has no children.
        auto it = fPhone->children.find(parentId);
        return it == fPhone->children.end() ? QList<TMtpObject>() : it->second;
    }
    // Runs through children, so it counts as an enumeration and raises EMediaEjected under the
    // same conditions.
    QString firstChild(const QString& parentId) override
    {
        const auto c = children(parentId);
        return c.isEmpty() ? QString() : c.first().id;
    }
    quint32 optimalTransferSize() override { return fPhone->optimal; }
    // Writes to the caller's descriptor and leaves it open. The block size must not be 0, because
    // the loop advances by it.
    TMtpTransfer download(const QString& objectId, int fd, quint32 blockSize) override
    {
        ++fPhone->downloads;
        fPhone->blocks.push_back(blockSize);
        const auto it = fPhone->data.find(objectId);
        if (it == fPhone->data.end())
            return TMtpTransfer::notFound;
        const QByteArray d = it->second;
        // A failing transfer still writes the first half of the bytes before it reports failure,
        // so the caller is left with a truncated file to deal with.
        const qsizetype n = fPhone->failTransfer ? d.size() / 2 : d.size();
        // The last block carries only the rest: 10000 bytes with a block of 4096 go out as 4096,
        // 4096 and 1808.
        for (qsizetype pos = 0; pos < n; pos += blockSize)
            if (::write(fd, d.constData() + pos, size_t(std::min<qsizetype>(blockSize, n - pos))) < 0)
                return TMtpTransfer::failed;
        return fPhone->failTransfer ? TMtpTransfer::failed : TMtpTransfer::ok;
    }
    // An id without a thumbnail yields an empty array, and the lookup leaves an empty entry behind
    // in the map.
    QByteArray thumbnail(const QString& objectId) override { return fPhone->thumbs[objectId]; }
    // Returns the whole object when it is shorter than maxBytes, and an empty array for an unknown
    // id. It is counted in heads, not in downloads, so tests can tell a peek from a transfer.
    QByteArray head(const QString& objectId, quint32 maxBytes) override
    {
        ++fPhone->heads;
        const auto it = fPhone->data.find(objectId);
        return it == fPhone->data.end() ? QByteArray() : it->second.left(qsizetype(maxBytes));
    }

    // A handle opened before the phone was unlocked stays unusable.
    bool fStale = false;

private:
    std::shared_ptr<FakePhone> fPhone;
};

class FakeManager : public IMtpManager {
public:
    // Plugging and unplugging is done by editing this map; the ids are listed in its sorted order,
    // not in the order of plugging.
    std::map<QString, std::shared_ptr<FakePhone>> phones;
    int opens = 0;
    bool openFails = false;
    QStringList deviceIds() override
    {
        QStringList ids;
        for (const auto& [id, p] : phones)
            ids << id;
        return ids;
    }
    IMtpDeviceRef open(const QString& id) override
    {
        // Counted before the outcome is known, so a refused open counts too.
        ++opens;
        auto it = phones.find(id);
        if (it == phones.end() || openFails)
            return nullptr;
        auto dev = std::make_shared<FakeDevice>(it->second);
        // Fixed at the moment of opening: clearing ejected later does not revive this handle, only
        // another open gives a usable one.
        dev->fStale = it->second->ejected;
        return dev;
    }
};

// A picture of one flat colour, dark cyan (0, 128, 128), which lets a test recognise it after
// decoding.
QByteArray jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

// The fixture of each test. Members are destroyed in reverse order, so wpd goes before drives, to
// which it was given a plain pointer, and both go before main and the temporary folder. Keep that
// order when adding members.
struct World {
    QTemporaryDir tmp;
    MediaMainFrame main;
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::shared_ptr<TQzfsWinDrivesRoot> drives;
    std::shared_ptr<FakeManager> manager = std::make_shared<FakeManager>();
    std::shared_ptr<TQzfsWPDdrivesRoot> wpd;
    QString cache;

    World()
    {
        // A subfolder of its own, so that a search for leftover files sees nothing but the cache.
        cache = tmp.path() + QStringLiteral("/ImagesCache");
        drives = std::make_shared<TQzfsWinDrivesRoot>(&main, cache, QStringLiteral("root:"), true, volumes);
        // The drives root is handed over so that devices which are also mounted as drives can be
        // recognised.
        wpd = std::make_shared<TQzfsWPDdrivesRoot>(&main, cache, QStringLiteral("wpd:"), drives.get(), manager);
    }
    // A phone with one storage holding DCIM/IMG_0001.JPG (object o5A).
    std::shared_ptr<FakePhone> phone(const QString& devId, const QString& storage = QStringLiteral("s10001"))
    {
        // The phone is only registered with the manager here; the source learns of it at the next
        // refreshNow. The returned pointer is the registered phone itself, so later edits reach
        // it.
        auto p = std::make_shared<FakePhone>();
        p->add(QStringLiteral("DEVICE"), FakePhone::folder(storage, QStringLiteral("Internal storage")));
        p->add(storage, FakePhone::folder(QStringLiteral("o10"), QStringLiteral("DCIM")));
        p->add(storage, FakePhone::folder(QStringLiteral("o11"), QStringLiteral(".thumbnails")));
        p->picture(QStringLiteral("o10"), QStringLiteral("o5A"), QStringLiteral("IMG_0001.JPG"), jpeg(64, 48));
        manager->phones[devId] = p;
        return p;
    }
    // phone("phone"), whose picture the device lists as 4000 x 3000 pixels
    // with the thumbnail given.
    std::shared_ptr<FakePhone> phoneWithThumbnail(const QByteArray& thumb)
    {
        auto p = phone(QStringLiteral("phone"));
        // Entry 0 is the picture o5A, the only object phone() puts into o10. A reference is
        // needed, since a copy would leave the listing unchanged.
        TMtpObject& o = p->children[QStringLiteral("o10")][0];
        // The stored JPEG is only 64 x 48, so the size a test reads back tells whether it came
        // from the listing or from the file.
        o.width = 4000;
        o.height = 3000;
        o.hasThumbnail = true;
        p->thumbs[o.id] = thumb;
        return p;
    }
    // Ids of the visible devices only; a hidden device is still found through devices().
    QStringList shown()
    {
        QStringList out;
        for (const auto& f : devices())
            if (f->IsVisible())
                out << f->folderSubId();
        return out;
    }
    // Walks the source by index with one cursor until it returns null, hidden devices included.
    // Each folder is expected to be a TQzfsWPDdrive; another type would enter the list as null.
    std::vector<std::shared_ptr<TQzfsWPDdrive>> devices()
    {
        std::vector<std::shared_ptr<TQzfsWPDdrive>> out;
        TQzfsCursor c;
        for (int i = 0;; ++i) {
            IQzfsFolderRef f = wpd->FolderByIndice(i, c);
            if (!f)
                break;
            out.push_back(std::dynamic_pointer_cast<TQzfsWPDdrive>(f));
        }
        return out;
    }
};

} // namespace

TEST(WpdSource, DevicesComeAndGoWithTheTick)
{
    World w;
    w.phone(QStringLiteral("\\\\?\\usb#vid_18d1&pid_4ee1#phone"));
    EXPECT_TRUE(w.wpd->refreshNow());
    // Backslashes, the question mark, '#' and '&' are dropped from the device id while letters,
    // digits and underscores stay, so the id can serve as one part of a path.
    EXPECT_EQ(w.shown(), QStringList { QStringLiteral("usbvid_18d1pid_4ee1phone") });
    const quint32 tick = w.wpd->refreshTick();
    // With nothing changed, a refresh returns false and leaves the tick alone; a raised tick
    // therefore means that the list has to be read again.
    EXPECT_FALSE(w.wpd->refreshNow());
    EXPECT_EQ(w.wpd->refreshTick(), tick);
    auto dev = w.devices().front();
    EXPECT_EQ(dev->folderLabel(), QStringLiteral("Pixel"));
    EXPECT_EQ(dev->mediaLabelForError(), QStringLiteral("Google Pixel"));
    EXPECT_TRUE(dev->IsDriveReadOnly());

    w.manager->phones.clear();
    EXPECT_TRUE(w.wpd->refreshNow());
    EXPECT_GT(w.wpd->refreshTick(), tick);
    EXPECT_TRUE(w.devices().empty());
}

TEST(WpdSource, ADeviceThatIsAlsoAMountedDriveIsHidden)
{
    World w;
    const QString mp = w.tmp.path() + QStringLiteral("/media/STICK_E");
    QDir().mkpath(mp);
    // The mounted volume and the device's storage share the name STICK_E, which is the tie this
    // test sets up between the two.
    w.volumes->plug(mp, QStringLiteral("/dev/sdb1"), FakeVolumes::stick(QStringLiteral("1111"), QStringLiteral("STICK_E")));
    w.phone(QStringLiteral("stick"), QStringLiteral("STICK_E"));
    w.phone(QStringLiteral("phone"));
    w.wpd->refreshNow();
    EXPECT_EQ(w.shown(), QStringList { QStringLiteral("phone") });
    // Never looked at again: the device is a drive.
    const int before = w.manager->phones[QStringLiteral("stick")]->enumerations;
    // Four more refreshes reach past the content check on every third one, so a device still being
    // watched would show up in the count.
    for (int i = 0; i < 4; ++i)
        w.wpd->refreshNow();
    EXPECT_EQ(w.manager->phones[QStringLiteral("stick")]->enumerations, before);
}

TEST(WpdSource, ContentIsCheckedOnEveryThirdRefresh)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    w.wpd->refreshNow();
    ASSERT_EQ(w.shown(), QStringList { QStringLiteral("phone") });
    // Taken after the first refresh, whose own look at the device must not count.
    const int base = p->enumerations;
    w.wpd->refreshNow();
    w.wpd->refreshNow();
    EXPECT_EQ(p->enumerations, base);
    // The third look sees that the storage went away: hidden, tick raised.
    p->children[QStringLiteral("DEVICE")].clear();
    const quint32 tick = w.wpd->refreshTick();
    EXPECT_TRUE(w.wpd->refreshNow());
    EXPECT_EQ(p->enumerations, base + 1); // the check alone; the next refresh looks afresh
    EXPECT_TRUE(w.shown().isEmpty());
    EXPECT_GT(w.wpd->refreshTick(), tick);
}

TEST(WpdSource, AppleDevicesNeedContentInTheirFirstStorage)
{
    World w;
    auto p = w.phone(QStringLiteral("iphone"));
    p->maker = QStringLiteral("APPLE Inc.");
    // Kept as a copy, because clearing the list below would otherwise lose the DCIM entry needed
    // for the unlocking.
    const QList<TMtpObject> storageContent = p->children[QStringLiteral("s10001")];
    p->children[QStringLiteral("s10001")].clear(); // locked: storage present but empty
    w.wpd->refreshNow();
    EXPECT_TRUE(w.shown().isEmpty());
    w.wpd->refreshNow();
    EXPECT_TRUE(w.shown().isEmpty());
    p->children[QStringLiteral("s10001")] = storageContent; // unlocked
    // This is the third refresh in all. A device already shown would not be looked at again before
    // the fourth, so a hidden one is checked sooner and appears soon after unlocking.
    w.wpd->refreshNow();
    EXPECT_EQ(w.shown(), QStringList { QStringLiteral("iphone") });
}

TEST(WpdSource, ReopensAfterAnEjectedMedium)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    p->ejected = true; // locked when plugged: the first handle stays unusable
    w.wpd->refreshNow();
    EXPECT_TRUE(w.shown().isEmpty());
    EXPECT_EQ(w.manager->opens, 2); // opened, then re-opened once
    p->ejected = false;
    // Taken from devices() and not from shown(), as the device is in the list but hidden at this
    // point.
    auto dev = w.devices().front();
    // True stands for a handled error: the device was opened again, now with a usable handle. An
    // error of another kind is declined, so the caller has to deal with it.
    EXPECT_TRUE(dev->onBrowseError(EMediaEjected(QStringLiteral("Google Pixel"), QStringLiteral("browse"))));
    EXPECT_FALSE(dev->onBrowseError(ESystem(QStringLiteral("other"))));
    w.wpd->refreshNow();
    EXPECT_EQ(w.shown(), QStringList { QStringLiteral("phone") });
    // A manager that returns no device makes the re-open report false instead of raising.
    w.manager->openFails = true;
    EXPECT_FALSE(dev->ctReopen());
}

TEST(WpdSource, ObjectsBecomeFoldersAndPicturesWithCleanIds)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    // The name's extension decides what counts as a picture, so this object is missing from the
    // images below.
    p->picture(QStringLiteral("o10"), QStringLiteral("o5B"), QStringLiteral("notes.txt"), "text");
    // Both strings come from the device: the id tries to climb out of its folder, and the name
    // carries a backslash and a control character.
    p->picture(QStringLiteral("o10"), QStringLiteral("../../o5C"), QStringLiteral("..\\evil.jpg\x01"), jpeg(8, 8));
    w.wpd->refreshNow();
    auto storage = w.wpd->FolderFind(QStringLiteral("phone\\s10001"));
    ASSERT_TRUE(storage);
    QStringList subs;
    for (auto e = storage->Folders(); e->MoveNext();)
        subs << e->GetCurrentGen()->folderLabel();
    EXPECT_EQ(subs, QStringList { QStringLiteral("DCIM") }); // ".thumbnails" is not shown
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    QStringList ids, labels;
    for (auto e = dcim->Images(); e->MoveNext();) {
        TOrderImageRef img = e->GetCurrentGen();
        ids << img->ImageID();
        labels << img->ImageLabel();
    }
    // An image id is the cleaned object id plus the extension of the object's name, in its own
    // case: "../../o5C" with a name ending in .jpg becomes o5C.jpg. The text file is left out.
    EXPECT_EQ(ids, (QStringList { QStringLiteral("wpd:\\phone\\s10001\\o10\\o5A.JPG"),
                                  QStringLiteral("wpd:\\phone\\s10001\\o10\\o5C.jpg") }));
    // The label is only shown, so it keeps its dots and backslash and loses just the control
    // character.
    EXPECT_EQ(labels, (QStringList { QStringLiteral("IMG_0001.JPG"), QStringLiteral("..\\evil.jpg") }));
    // The cache paths stay below the cache folder.
    auto img = dcim->ImageFind(QStringLiteral("o5C.jpg"), QString(), QString());
    ASSERT_TRUE(img);
    // The listing gives no width or height for this object, so asking for the size transfers the
    // file, and only then is there a cached path to check.
    EXPECT_EQ(img->ImageSize().toSize(), QSize(8, 8));
    const QString cached = static_cast<TOrderImageWPD*>(img.get())->file()->downloadedPath();
    // The canonical path resolves ".." and links, and is empty for a file that does not exist, so
    // this also proves that the file is there. The added slash keeps a sibling folder whose name
    // merely begins alike from matching.
    EXPECT_TRUE(QFileInfo(cached).canonicalFilePath().startsWith(QDir(w.cache).canonicalPath() + QLatin1Char('/')));
}

TEST(WpdSource, PicturesDownloadOnceWithAClampedBlock)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    struct Case {
        quint32 optimal;
        quint32 used;
    };
    // The device's preferred size is held between 1024 bytes and 32 MiB: 512 is raised to 1024, 64
    // MiB is cut to 32 MiB, and 4096 passes unchanged.
    for (const Case c : { Case { 512, 1024 }, Case { 64u << 20, 32u << 20 }, Case { 4096, 4096 } }) {
        SCOPED_TRACE(c.optimal);
        // Without this the copy cached by the previous case would be found, and no block size
        // would be recorded.
        w.wpd->SessionClear();
        p->optimal = c.optimal;
        p->blocks.clear();
        auto img = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->ImageSize().toSize(), QSize(64, 48));
        // Comparing the whole vector also proves that the size query took exactly one transfer.
        EXPECT_EQ(p->blocks, std::vector<quint32> { c.used });
    }
    // A second picture object of the same id finds the cached copy.
    const int downloads = p->downloads;
    auto again = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
    QImage bmp;
    // A box of 0 x 0 asks for the picture in its full size.
    again->LoadBitmap(bmp, 0, 0, TOrderBitmapMode());
    EXPECT_EQ(bmp.size(), QSize(64, 48));
    EXPECT_EQ(p->downloads, downloads);
}

TEST(WpdSource, AFailedDownloadLeavesNoCachedFile)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    // Switched on after the folders were found, so that browsing works and only the transfer
    // breaks.
    p->failTransfer = true;
    auto img = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
    ASSERT_TRUE(img);
    try {
        // No size is listed for the picture, so this call has to download it and runs into the
        // failure.
        img->ImageSize();
        FAIL() << "no error";
    } catch (const EMediaEjected& e) {
        EXPECT_EQ(e.Message().isEmpty(), false);
    }
    QStringList left;
    // Hidden files and subfolders are searched too, so a partial file under a temporary name would
    // not go unnoticed.
    for (QDirIterator it(w.cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    p->failTransfer = false;
    // The same picture object is used again: a failed transfer is not remembered, and the next
    // request downloads afresh.
    EXPECT_EQ(img->ImageSize().toSize(), QSize(64, 48));
}

TEST(WpdSource, BrowsingUsesTheDevicesSizeAndThumbnail)
{
    World w;
    // The thumbnail is 4:3 like the listed 4000 x 3000, so the two agree in shape.
    auto p = w.phoneWithThumbnail(jpeg(160, 120));
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    auto img = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->IsImageSizeReady());
    EXPECT_EQ(img->ImageSize().toSize(), QSize(4000, 3000));
    QImage bmp;
    img->LoadBitmap(bmp, 100, 100, TOrderBitmapMode());
    // Fitted into the box with its proportions kept: the width is 100, the height 100 * 3000 /
    // 4000 = 75.
    EXPECT_EQ(bmp.size(), QSize(100, 75));
    EXPECT_EQ(p->downloads, 0);
}

namespace {

// A landscape picture, red on its left half and blue on its right.
QByteArray halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // The high quality keeps the colours close to pure after the lossy compression, so the
    // thresholds of reddish and bluish hold.
    img.save(&b, "JPG", 95);
    return out;
}

// The limits leave room for compression and scaling, yet an even mix of the two halves, about
// (128, 0, 128), is neither reddish nor bluish.
bool reddish(QRgb c)
{
    return qRed(c) > 180 && qBlue(c) < 90;
}
bool bluish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90;
}

} // namespace

TEST(WpdSource, APortraitPhotoStoredLandscapeShowsUprightAndKeepsItsSize)
{
    // The phone stored a portrait photo as a 64 x 48 landscape JPEG with the
    // Exif orientation 6 (turn a quarter clockwise); its own thumbnail is
    // landscape too. Red is the picture's top once upright.
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    QFile fixture(testsupport::dataPath(QStringLiteral("phone-portrait-orientation6.jpg")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    TMtpObject o = p->picture(QStringLiteral("o10"), QStringLiteral("o5P"), QStringLiteral("IMG_0002.JPG"),
                              fixture.readAll());
    // The entry just appended, edited in place; o is a copy and serves only for its id.
    TMtpObject& listed = p->children[QStringLiteral("o10")].last();
    // Width and height as the phone reports them, for the stored landscape and not for the upright
    // picture.
    listed.width = 64;
    listed.height = 48;
    listed.hasThumbnail = true;
    // Red is on the left here; a quarter turn clockwise brings the left edge to the top, so red on
    // top proves that the thumbnail was turned, and turned the right way.
    p->thumbs[o.id] = halves(16, 12);
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    auto img = dcim->ImageFind(QStringLiteral("o5P.JPG"), QString(), QString());
    ASSERT_TRUE(img);

    // The listed 64 x 48 with its sides swapped by the orientation.
    EXPECT_EQ(img->ImageSize().toSize(), QSize(48, 64)) << "portrait while browsing";
    struct Case {
        const char* name;
        TOrderBitmapMode mode;
        QSize size;
    } cases[] = {
        { "a grid cell: inside the box", TOrderBitmapMode(), QSize(75, 100) },
        { "a crop preview: covering the box", TOrderBitmapMode::obm_sizeMinForCrop, QSize(100, 133) },
    };
    // Both sizes follow from the upright 48 x 64. Inside the box the height is the limit: 48 * 100
    // / 64 = 75 wide. Covering it, the width is: 64 * 100 / 48 = 133.3, so 133 high.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage bmp;
        img->LoadBitmap(bmp, 100, 100, c.mode);
        EXPECT_EQ(bmp.size(), c.size);
        // Sampled slightly inside the edges and in the middle column, well away from the seam
        // between the colours.
        EXPECT_TRUE(reddish(bmp.pixel(bmp.width() / 2, 2))) << "red on top";
        EXPECT_TRUE(bluish(bmp.pixel(bmp.width() / 2, bmp.height() - 3))) << "blue at the bottom";
    }
    EXPECT_EQ(p->downloads, 0) << "browsing transfers no picture";
    // The size query and both bitmaps needed the orientation, so it must be remembered after the
    // first read.
    EXPECT_EQ(p->heads, 1) << "one partial read for the orientation";

    // Downloaded, the picture keeps the size it showed and decodes upright.
    QImage full;
    // The full size cannot come from the thumbnail of 16 x 12, so this is the call that transfers
    // the picture.
    img->LoadBitmap(full, 0, 0, TOrderBitmapMode());
    EXPECT_EQ(p->downloads, 1);
    EXPECT_EQ(full.size(), QSize(48, 64));
    EXPECT_TRUE(reddish(full.pixel(24, 4)));
    EXPECT_TRUE(bluish(full.pixel(24, 60)));
    EXPECT_EQ(img->ImageSize().toSize(), QSize(48, 64));
    // A new object for the same id must report the upright size as well, now that the file is in
    // the cache.
    auto again = dcim->ImageFind(QStringLiteral("o5P.JPG"), QString(), QString());
    EXPECT_EQ(again->ImageSize().toSize(), QSize(48, 64));
}

TEST(WpdSource, AnObjectGoneFromTheDeviceIsNotFoundNotAPulledOutPhone)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    auto img = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
    ASSERT_TRUE(img);
    // Only the bytes go; the listing still holds the entry, so the picture object exists and the
    // transfer answers notFound.
    p->data.erase(QStringLiteral("o5A")); // deleted on the phone after the listing
    try {
        img->ImageSize();
        FAIL() << "no error";
    } catch (const EMediaEjected&) {
        FAIL() << "a missing picture is not a pulled-out phone";
    } catch (const ENotFound& e) {
        // The message names the device's object id, without the extension that the image id
        // carries.
        EXPECT_EQ(e.Message(), QStringLiteral("WPD file o5A not found"));
    }
    QStringList left;
    for (QDirIterator it(w.cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST(WpdSource, DecodingFailuresNameThePictureObject)
{
    World w;
    auto p = w.phone(QStringLiteral("phone"));
    // The .JPG name is enough to get the object listed as a picture; that its content is none
    // shows up only when it is decoded.
    p->picture(QStringLiteral("o10"), QStringLiteral("o5D"), QStringLiteral("BROKEN.JPG"), "this is no picture");
    w.wpd->refreshNow();
    auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
    ASSERT_TRUE(dcim);
    auto img = dcim->ImageFind(QStringLiteral("o5D.JPG"), QString(), QString());
    ASSERT_TRUE(img);
    try {
        QImage bmp;
        img->LoadBitmap(bmp, 0, 0, TOrderBitmapMode());
        FAIL() << "no error";
    } catch (const EImgNotSupported& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQzfsWPDfile.LoadFromFile failed"));
    }
    // The size query fails with the same error type instead of returning an empty size.
    EXPECT_THROW(img->ImageSize(), EImgNotSupported);
}

TEST(WpdSource, AThumbnailWhoseHeaderLiesIsRefusedUnreadAndThePictureShown)
{
    // A hostile phone's thumbnails, with the picture's proportions: decoded
    // as they announce, they would be tens of megabytes of blank shown as the
    // photo. They are refused before anything is decoded, and the picture
    // itself (dark cyan) is transferred and shown instead.
    using namespace lyingpictures;
    // All three announce a 4:3 shape like the listed picture, so a check of the proportions alone
    // would let them pass.
    struct Case {
        const char* name;
        QByteArray thumb;
    } cases[] = {
        { "GIF, a screen of 4000 x 3000 around one pixel", gifFile(QSize(4000, 3000), QRect(0, 0, 1, 1), { 0 }) },
        { "PNG, 4000 x 3000 from the data of 16 x 16", pngStart(4000, 3000) + pngPixels16() + pngChunk("IEND", {}) },
        { "PNG, a text chunk announcing 256 MiB",
          pngStart(160, 120) + lyingBe32(256u << 20) + "tEXtComment" + QByteArray(1, '\0') + "abcd1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case gives it an empty cache and fresh counters; otherwise the
        // first case's download would serve the others.
        World w;
        auto p = w.phoneWithThumbnail(c.thumb);
        w.wpd->refreshNow();
        auto dcim = w.wpd->FolderFind(QStringLiteral("phone\\s10001\\o10"));
        ASSERT_TRUE(dcim);
        auto img = dcim->ImageFind(QStringLiteral("o5A.JPG"), QString(), QString());
        ASSERT_TRUE(img);
        QImage bmp;
        // A negative result means that no measurement is available, and the limit is then skipped.
        // The limit is 16 MiB, while 4000 x 3000 pixels of 4 bytes take about 46 MiB, so decoding
        // a thumbnail as announced would exceed it.
        const long rise = testsupport::peakRiseKiB([&] { img->LoadBitmap(bmp, 100, 100, TOrderBitmapMode()); });
        if (rise >= 0)
            EXPECT_LT(rise, 16 * 1024) << "KiB at the peak";
        ASSERT_FALSE(bmp.isNull());
        // Dark cyan is (0, 128, 128). A black image fails on green and blue and a white one on
        // red, so a blank thumbnail cannot pass for the photo.
        const QRgb centre = bmp.pixel(bmp.width() / 2, bmp.height() / 2);
        EXPECT_TRUE(qRed(centre) < 60 && qGreen(centre) > 100 && qBlue(centre) > 100)
            << "the picture's own colour, not the thumbnail's: " << std::hex << centre;
        // The one transfer of the real picture, made because its thumbnail was refused.
        EXPECT_EQ(p->downloads, 1);
    }
}
