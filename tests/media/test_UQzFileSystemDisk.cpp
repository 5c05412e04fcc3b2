// Disk folders: which sub-directories are listed, lookups by relative path
// (and the ids they refuse), names holding the separator, the walk by index,
// and the pictures of files: the embedded thumbnail road, dates.
#include "MediaFakes.h"
#include "UBoundedFile.h"
#include "UQzFileSystemDisk.h"
#include "USimplifiedExifData.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

using namespace mediafakes;

namespace {

struct DiskTree {
    QTemporaryDir tmp;
    QString base;
    MediaMainFrame main;
    std::shared_ptr<TQzfsFolderDiskRoot> root;

    DiskTree()
    {
        base = tmp.path() + QStringLiteral("/src");
        writeJpeg(base + QStringLiteral("/top.jpg"));
        writeText(base + QStringLiteral("/notes.txt"));
        writeJpeg(base + QStringLiteral("/Holidays/a.JPG"));
        writeJpeg(base + QStringLiteral("/Deep/level1/level2/d.jpg"));
        writeText(base + QStringLiteral("/NoPictures/readme.txt"));
        writeJpeg(base + QStringLiteral("/.thumbs/t.jpg"));
        writeJpeg(base + QStringLiteral("/$RECYCLE.BIN/r.jpg"));
        writeJpeg(base + QStringLiteral("/Hidden/.inner/h.jpg")); // pictures in a hidden folder only
        writeJpeg(base + QStringLiteral("/we\\ird%/w.jpg"));
        root = std::make_shared<TQzfsFolderDiskRoot>(&main, QStringLiteral("disk:"), base, QStringLiteral("Disk"), -1);
    }
};

// A 4000 x 3000 JPEG whose Exif block holds a 160 x 120 thumbnail of another
// colour, so that the road taken shows in the pixels.
QString bigJpegWithThumbnail(const QString& dir)
{
    const QString path = dir + QStringLiteral("/big.jpg");
    writeJpeg(path, 4000, 3000, qRgb(0, 0, 255));
    QImage thumb(160, 120, QImage::Format_RGB32);
    thumb.fill(qRgb(255, 0, 0));
    const QByteArray thumbBytes = TImageCodec::EncodeJpeg(thumb, 80);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb t(exif);
    t.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbBytes.constData()), long(thumbBytes.size()));
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

bool isRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }
bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }

// The opens of one file, as the kernel reports them. Its closes are watched
// too: the kernel folds an event into the one before it while both are
// unread and alike, and an open then a close never are.
class FileOpens {
public:
    explicit FileOpens(const QString& path)
        : fFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fFd >= 0)
            ::inotify_add_watch(fFd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~FileOpens()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    bool Watching() const { return fFd >= 0; }
    // The opens since the last call.
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fFd, buf, sizeof buf);
            if (n <= 0)
                return opens;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN)
                    ++opens;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fFd;
};

} // namespace

TEST(QzfsDisk, ListsOnlyVisibleFoldersWithPictures)
{
    DiskTree t;
    QStringList ids = folderIds(t.root->Folders());
    ids.sort();
    EXPECT_EQ(ids, QStringList({ QStringLiteral("disk:\\Deep"), QStringLiteral("disk:\\Holidays"),
                                 QStringLiteral("disk:\\we%5Cird%25") }));
    // Pictures in a hidden folder still count for its parent.
    auto hidden = t.root->FolderFind(QStringLiteral("Hidden"));
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->HasImagesInSubFolders());
    EXPECT_TRUE(folderIds(hidden->Folders()).isEmpty());
    EXPECT_FALSE(t.root->FolderFind(QStringLiteral("NoPictures"))->HasImagesInSubFolders());

    QStringList pics = imageIds(t.root->Images());
    EXPECT_EQ(pics, QStringList({ QStringLiteral("disk:\\top.jpg") }));
    // A name holding the separator keeps it, escaped, and reaches the file.
    auto weird = t.root->FolderFind(QStringLiteral("we%5Cird%25"));
    ASSERT_TRUE(weird);
    EXPECT_EQ(imageIds(weird->Images()), QStringList({ QStringLiteral("disk:\\we%5Cird%25\\w.jpg") }));
    TOrderImageRef w = t.root->ImageFind(QStringLiteral("we%5Cird%25\\w.jpg"), QString(), QString());
    ASSERT_TRUE(w);
    EXPECT_EQ(static_cast<TOrderImageFile*>(w.get())->ImagePath(), t.base + QStringLiteral("/we\\ird%/w.jpg"));
    EXPECT_EQ(w->ImageSize(), QSizeF(32, 24));
}

TEST(QzfsDisk, NamesMatchTheMasksIgnoringCase)
{
    const QStringList usual { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png") };
    const QStringList unusual { QStringLiteral("IMG_????.*"), QStringLiteral("*.[Tt][Ii][Ff]") };
    struct Case {
        const char* name;
        const QStringList& masks;
        bool matches;
    };
    const Case cases[] = {
        { "a.jpg", usual, true },
        { "A.JPG", usual, true },
        { "holiday.photo.Jpeg", usual, true },
        { "\xc3\xa9t\xc3\xa9.png", usual, true },
        { "a.jpg.txt", usual, false },
        { "a.jpgx", usual, false },
        { "jpg", usual, false },
        { "", usual, false },
        { "IMG_0001.raw", unusual, true },
        { "img_0001.raw", unusual, true },
        { "IMG_001.raw", unusual, false },
        { "scan.TIF", unusual, true },
        { "scan.jpg", unusual, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QzfsNameMatchesMasks(QString::fromUtf8(c.name), c.masks), c.matches);
    }
}

TEST(QzfsDisk, LookupsByRelativePath)
{
    DiskTree t;
    // Several levels in one step keep the whole text as sub id.
    auto deep = t.root->FolderFind(QStringLiteral("Deep\\level1"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->folderSubId(), QStringLiteral("Deep\\level1"));
    EXPECT_EQ(deep->folderId(), QStringLiteral("disk:\\Deep\\level1"));
    EXPECT_EQ(imageIds(deep->FolderFind(QStringLiteral("level2"))->Images()),
              QStringList({ QStringLiteral("disk:\\Deep\\level1\\level2\\d.jpg") }));
    EXPECT_TRUE(t.root->ImageFind(QStringLiteral("Holidays\\a.JPG"), QString(), QString()));

    // Ids stored in orders never leave the folder and only reach pictures.
    writeJpeg(t.tmp.path() + QStringLiteral("/outside.jpg"));
    const char* refused[] = { "..\\outside.jpg", "Holidays\\..\\..\\outside.jpg", ".\\top.jpg",
                              "Holidays/../../outside.jpg", "notes.txt", "Holidays", "", "missing.jpg" };
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(t.root->ImageFind(QString::fromUtf8(id), QString(), QString()));
    }
    EXPECT_FALSE(t.root->FolderFind(QStringLiteral("..")));
    EXPECT_FALSE(t.root->FolderFind(QStringLiteral("Holidays\\..\\..")));
    EXPECT_FALSE(t.root->FolderFind(QStringLiteral("top.jpg")));
}

TEST(QzfsDisk, WalkByIndexListsOnce)
{
    DiskTree t;
    TQzfsCursor cursor;
    QStringList seen;
    for (int i = 0;; ++i) {
        IQzfsFolderRef f = t.root->FolderByIndice(i, cursor);
        if (!f)
            break;
        seen << f->folderSubId();
        // Asking again for an earlier index answers from the kept list.
        EXPECT_EQ(t.root->FolderByIndice(0, cursor)->folderSubId(), seen.first());
    }
    EXPECT_FALSE(cursor); // released at the end
    seen.sort();
    EXPECT_EQ(seen, QStringList({ QStringLiteral("Deep"), QStringLiteral("Holidays"), QStringLiteral("we%5Cird%25") }));
}

TEST(QzfsDisk, DriveRootPathsAndPathSearch)
{
    DiskTree t;
    auto mountRoot = std::make_shared<TQzfsFolderDiskRoot>(&t.main, QStringLiteral("stick:"), t.base + QStringLiteral("/"),
                                                           QString(), 0);
    TOrderImageRef top = mountRoot->ImageFind(QStringLiteral("top.jpg"), QString(), QString());
    ASSERT_TRUE(top);
    EXPECT_EQ(static_cast<TOrderImageFile*>(top.get())->ImagePath(), t.base + QStringLiteral("/top.jpg"));
    auto sub = std::dynamic_pointer_cast<TQzfsFolderDisk>(mountRoot->FolderFind(QStringLiteral("Holidays")));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->folderPath(), t.base + QStringLiteral("/Holidays"));

    TQzosPathToVpathConverter cvt(t.base + QStringLiteral("/Holidays/a.JPG"));
    mountRoot->OSpathToVpathSearch(cvt);
    EXPECT_EQ(cvt.VpathFound(), QStringLiteral("stick:\\Holidays\\a.JPG"));
}

TEST(QzfsDisk, SmallThumbnailsComeFromTheExifThumbnail)
{
    QTemporaryDir dir;
    const QString path = bigJpegWithThumbnail(dir.path());
    TOrderImageFile img(QStringLiteral("disk:\\big.jpg"), path);
    QImage bmp;
    img.LoadBitmap(bmp, 160, 160, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(160, 120));
    EXPECT_TRUE(isRed(bmp.pixel(80, 60))); // the embedded thumbnail
    img.LoadBitmap(bmp, 300, 300, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(300, 225));
    EXPECT_TRUE(isBlue(bmp.pixel(150, 110))); // the reduced decode
    // Smaller than the thumbnail on both sides: decoded again without it.
    img.LoadBitmap(bmp, 80, 80, TOrderBitmapMode::obm_sizeMax);
    EXPECT_EQ(bmp.size(), QSize(80, 60));
}

// A picture listed by the import (its Exif data, size and date), then
// shown as a thumbnail: one read of the header gives the Exif data and the
// size; the thumbnail is read where that read found it, or decoded from
// the picture when there is none. What shows is what the Exif library
// copies out of the file.
TEST(QzfsDisk, AnImportedPictureReadsItsHeaderOnce)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool exif, thumbnail;
    };
    const Case cases[] = {
        { "Exif thumbnail", true, true },
        { "Exif block without thumbnail", true, false },
        { "no Exif block", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        if (c.thumbnail) {
            path = bigJpegWithThumbnail(dir.path());
        } else {
            path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".jpg"));
            writeJpeg(path, 4000, 3000, qRgb(0, 0, 255));
            if (c.exif) {
                auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
                image->readMetadata();
                Exiv2::ExifData exif = image->exifData();
                exif["Exif.Image.Orientation"] = uint16_t(1);
                image->setExifData(exif);
                image->writeMetadata();
            }
        }
        FileOpens opens(path);
        ASSERT_TRUE(opens.Watching());
        TOrderImageFile img(QStringLiteral("disk:\\p.jpg"), path);
        img.SortAndDesignInfoPreLoad();
        EXPECT_EQ(opens.Take(), 1) << "the Exif data and the size";
        EXPECT_EQ(img.ExifData() != nullptr, c.exif);
        EXPECT_EQ(img.ImageSize(), QSizeF(4000, 3000));
        QImage bmp;
        img.LoadBitmap(bmp, 160, 160, TOrderBitmapMode::obm_sizeMax);
        EXPECT_EQ(opens.Take(), 1) << "the thumbnail, or the picture reduced";
        EXPECT_EQ(bmp.size(), QSize(160, 120));
        if (c.thumbnail) {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            image->readMetadata();
            const Exiv2::DataBuf copied = Exiv2::ExifThumbC(image->exifData()).copy();
            const QImage expected = TImageCodec::DecodeSmallPicture(
                QByteArray(reinterpret_cast<const char*>(copied.pData_), qsizetype(copied.size_)), 1024);
            EXPECT_EQ(bmp, expected.convertToFormat(QImage::Format_RGB32));
            EXPECT_TRUE(isRed(bmp.pixel(80, 60)));
        } else {
            EXPECT_TRUE(isBlue(bmp.pixel(80, 60)));
        }
    }
}

TEST(QzfsDisk, DatePrecedence)
{
    QTemporaryDir dir;
    const QDateTime original(QDate(2019, 5, 6), QTime(7, 8, 9));
    const QDateTime digitized(QDate(2020, 1, 2), QTime(3, 4, 5));
    struct Case {
        const char* name;
        bool withOriginal, withDigitized;
        bool exifDate;
    };
    const Case cases[] = {
        { "both", true, true, true },
        { "digitized", false, true, false },
        { "none", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".jpg"));
        writeJpeg(path);
        if (c.withOriginal || c.withDigitized) {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            if (c.withOriginal)
                exif["Exif.Photo.DateTimeOriginal"] = TSimplifiedExifData::ExifDateText(original).toStdString();
            if (c.withDigitized)
                exif["Exif.Photo.DateTimeDigitized"] = TSimplifiedExifData::ExifDateText(digitized).toStdString();
            image->setExifData(exif);
            image->writeMetadata();
        }
        TOrderImageFile img(QStringLiteral("x"), path);
        const QDateTime expected = c.withOriginal ? original : c.withDigitized ? digitized : QFileInfo(path).lastModified();
        EXPECT_EQ(img.ImageDate(), expected);
        EXPECT_EQ(img.hasExifDate(), c.exifDate);
    }
}

TEST(QzfsDisk, OnlyRegularFilesArePictures)
{
    // A named pipe and a link to a device, named like pictures, beside a
    // picture: never listed, never found, and the picture of such a file
    // (an id stored in an order, a file dropped on the kiosk) ends at once
    // with an error instead of waiting in open() or reading without end.
    DiskTree t;
    const QString dir = t.base + QStringLiteral("/Odd");
    writeJpeg(dir + QStringLiteral("/real.jpg"));
    const QString pipe = dir + QStringLiteral("/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString zero = dir + QStringLiteral("/zero.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString onlyPipe = t.base + QStringLiteral("/OnlyPipe");
    QDir().mkpath(onlyPipe);
    ASSERT_EQ(::mkfifo(QFile::encodeName(onlyPipe + QStringLiteral("/p.jpg")).constData(), 0644), 0);

    auto odd = t.root->FolderFind(QStringLiteral("Odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(imageIds(odd->Images()), QStringList { QStringLiteral("disk:\\Odd\\real.jpg") });
    EXPECT_FALSE(t.root->ImageFind(QStringLiteral("Odd\\pipe.jpg"), QString(), QString()));
    EXPECT_FALSE(t.root->ImageFind(QStringLiteral("Odd\\zero.jpg"), QString(), QString()));
    EXPECT_FALSE(t.root->FolderFind(QStringLiteral("OnlyPipe"))->HasImagesInSubFolders());
    EXPECT_FALSE(folderIds(t.root->Folders()).contains(QStringLiteral("disk:\\OnlyPipe")));

    for (const QString& path : { pipe, zero }) {
        SCOPED_TRACE(path.toStdString());
        // Each access on a thread of its own: a read that never ends fails
        // the test instead of holding it.
        auto access = std::async(std::launch::async, [path] {
            QStringList failures;
            TOrderImageFile img(QStringLiteral("x"), path);
            const auto attempt = [&](const char* what, const std::function<void()>& f) {
                try {
                    f();
                    failures << QStringLiteral("%1: no error").arg(QLatin1String(what));
                } catch (const Exception&) {
                }
            };
            attempt("size", [&] { img.ImageSize(); });
            attempt("thumbnail", [&] {
                QImage bmp;
                img.LoadBitmap(bmp, 160, 160, TOrderBitmapMode::obm_sizeMax);
            });
            attempt("whole picture", [&] {
                QImage bmp;
                img.LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
            });
            QTemporaryDir out;
            attempt("copy", [&] { img.CopyToFile(out.filePath(QStringLiteral("c.jpg"))); });
            if (img.ExifData())
                failures << QStringLiteral("Exif data read");
            return failures;
        });
        if (access.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the reading thread is blocked";
            // Lets a reader waiting on the pipe go.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_EQ(access.get(), QStringList());
    }
}

TEST(QzfsDisk, FolderLinksThatLoopAreNotOfferedAgain)
{
    // A medium whose folder links lead back to a folder already on the way
    // (self -> ., up -> .., two folders that lead to each other): each
    // folder is offered once, never ever deeper; a link to a folder beside
    // the way is offered as before.
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/stick");
    writeJpeg(base + QStringLiteral("/A/a.jpg"));
    writeJpeg(base + QStringLiteral("/A/Real/r.jpg"));
    writeJpeg(base + QStringLiteral("/B/b.jpg"));
    const auto link = [&](const char* target, const char* at) {
        return QFile::link(QString::fromLatin1(target), base + QLatin1Char('/') + QString::fromLatin1(at));
    };
    ASSERT_TRUE(link(".", "A/self"));
    ASSERT_TRUE(link("..", "A/up"));
    ASSERT_TRUE(link("../B", "A/toB"));
    ASSERT_TRUE(link("../A", "B/toA"));
    ASSERT_TRUE(link("Real", "A/alias"));
    ASSERT_TRUE(link("A", "aliasA"));
    MediaMainFrame main;
    auto root = std::make_shared<TQzfsFolderDiskRoot>(&main, QStringLiteral("m:"), base, QStringLiteral("Stick"), -1);
    struct Case {
        const char* name;
        QString folder; // empty: the top of the medium
        QStringList expected;
    } cases[] = {
        { "top: a link to a folder beside the way", QString(), { "m:\\A", "m:\\B", "m:\\aliasA" } },
        { "self and up left out", QStringLiteral("A"), { "m:\\A\\Real", "m:\\A\\alias", "m:\\A\\toB" } },
        { "a folder leading back to the one it was reached from", QStringLiteral("A\\toB"), {} },
        { "the same reached by its own name", QStringLiteral("B"), { "m:\\B\\toA" } },
        { "reached through a link at the top", QStringLiteral("aliasA"),
          { "m:\\aliasA\\Real", "m:\\aliasA\\alias", "m:\\aliasA\\toB" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IQzfsFolderRef folder = c.folder.isEmpty() ? root : root->FolderFind(c.folder);
        ASSERT_TRUE(folder);
        QStringList ids = folderIds(folder->Folders());
        ids.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(ids, expected);
    }
}

namespace {

// The bytes of a file whose name is given as the file system spells it.
QByteArray readRaw(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, qsizetype(n));
    ::close(fd);
    return out;
}

} // namespace

// A stick written by another system: names whose bytes are no valid UTF-8
// beside the name that is the replacement character's own UTF-8. Each file
// is a picture of its own, from the listing to the copy the order makes of
// it; names that are valid UTF-8 keep the ids they always had.
TEST(QzfsDisk, NamesThatAreNoUtf8KeepTheirOwnFile)
{
    DiskTree t;
    const QByteArray dir = QFile::encodeName(t.base) + "/Stick";
    ASSERT_TRUE(QDir().mkpath(t.base + QStringLiteral("/Stick")));
    struct Case {
        QByteArray name; // as the medium spells it
        QString id;      // the picture's id under the stick's folder
        int width;       // tells the pictures apart
    };
    const Case cases[] = {
        { QByteArray("IMG_\xff.jpg"), QStringLiteral("IMG_%FF.jpg"), 40 },
        { QByteArray("IMG_\xfe.jpg"), QStringLiteral("IMG_%FE.jpg"), 48 },
        { QByteArray("IMG_\xef\xbf\xbd.jpg"), QStringLiteral("IMG_\uFFFD.jpg"), 56 },
        { QByteArray("\xc3\xa9t\xc3\xa9 %.jpg"), QStringLiteral("\u00e9t\u00e9 %25.jpg"), 64 },
        { QByteArray("cut\xc3.jpg"), QStringLiteral("cut%C3.jpg"), 72 },
        { QByteArray("\xe9t\xe9.jpg"), QStringLiteral("%E9t%E9.jpg"), 80 },
    };
    for (const Case& c : cases) {
        const QString plain = t.base + QStringLiteral("/Stick/plain.jpg");
        writeJpeg(plain, c.width, 30);
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), (dir + '/' + c.name).constData()), 0);
    }
    // A folder whose name is no UTF-8 holds a picture too.
    const QByteArray oddDir = dir + "/Vacances \xe9t\xe9";
    ASSERT_EQ(::mkdir(oddDir.constData(), 0755), 0);
    writeJpeg(t.base + QStringLiteral("/Stick/inner.jpg"), 88, 30);
    ASSERT_EQ(::rename(QFile::encodeName(t.base + QStringLiteral("/Stick/inner.jpg")).constData(),
                       (oddDir + "/in.jpg").constData()),
              0);

    // QTemporaryDir cannot remove what it cannot name: the names go by
    // their bytes at the end.
    struct RawCleanup {
        QByteArray dir, oddDir;
        std::vector<QByteArray> names;
        ~RawCleanup()
        {
            ::unlink((oddDir + "/in.jpg").constData());
            ::rmdir(oddDir.constData());
            for (const QByteArray& n : names)
                ::unlink((dir + '/' + n).constData());
        }
    } cleanup { dir, oddDir, {} };
    for (const Case& c : cases)
        cleanup.names.push_back(c.name);

    auto stick = t.root->FolderFind(QStringLiteral("Stick"));
    ASSERT_TRUE(stick);
    QStringList ids = imageIds(stick->Images());
    ids.sort();
    QStringList expected;
    for (const Case& c : cases)
        expected << QStringLiteral("disk:\\Stick\\") + c.id;
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(folderIds(stick->Folders()), QStringList { QStringLiteral("disk:\\Stick\\Vacances %E9t%E9") });

    QTemporaryDir order;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Found again by its id (an order saved and loaded), it opens its
        // own file.
        TOrderImageRef img = stick->ImageFind(c.id, QString(), QString());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->ImageID(), QStringLiteral("disk:\\Stick\\") + c.id);
        EXPECT_EQ(img->ImageSize(), QSizeF(c.width, 30));
        EXPECT_TRUE(img->ImageDate().isValid());
        QImage bmp;
        img->LoadBitmap(bmp, 0, 0, TOrderBitmapMode::obm_sizeMax);
        EXPECT_EQ(bmp.width(), c.width);
        // The order's copy holds that file's bytes.
        const QString copy = order.filePath(QStringLiteral("copy.jpg"));
        img->CopyToFile(copy);
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), readRaw(dir + '/' + c.name));
    }
    auto odd = stick->FolderFind(QStringLiteral("Vacances %E9t%E9"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(imageIds(odd->Images()), QStringList { QStringLiteral("disk:\\Stick\\Vacances %E9t%E9\\in.jpg") });
    TOrderImageRef in = t.root->ImageFind(QStringLiteral("Stick\\Vacances %E9t%E9\\in.jpg"), QString(), QString());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ImageSize(), QSizeF(88, 30));
}

// The text of a name keeps each byte that is no UTF-8 and gives it back;
// valid UTF-8 reads as QFile reads it, and its id is the name itself (an
// emoji whose second half has the value of a kept byte included).
TEST(QzfsDisk, NameBytesRoundTrip)
{
    const QByteArray names[] = { "a.jpg", "\xc3\xa9t\xc3\xa9", "\xff", "\xef\xbf\xbd", "a\xc3", "\xed\xa0\x80x",
                                 "\xf4\x90\x80\x80", "\xc0\xaf", "\xe2\x82", "\xf0\x9f\x98\x80\x80",
                                 "\xf0\x9f\x92\x80.jpg", "\xf0\x9f\x93\xb7\xff.jpg" };
    for (const QByteArray& n : names) {
        SCOPED_TRACE(n.toHex().toStdString());
        const QString text = TBoundedFile::NameFromBytes(n);
        EXPECT_EQ(TBoundedFile::NameToBytes(text), n);
        if (QString::fromUtf8(n).toUtf8() == n) {
            EXPECT_EQ(text, QFile::decodeName(n));
            EXPECT_EQ(QzfsNameToSubId(text), text);
        }
        EXPECT_EQ(QzfsSubIdToName(QzfsNameToSubId(text)), text);
    }
    EXPECT_NE(TBoundedFile::NameFromBytes("\xff"), TBoundedFile::NameFromBytes("\xfe"));
}
