// Program resources and lab pictures: resource files shared between objects,
// decoration pictures fetched on workers only (once for two workers, nothing
// kept after a failure, no new request while a failure holds), the download
// contexts' choice of server, the sound.
#include "MediaFakes.h"
#include "ULabPartyContracts.h"
#include "UQzFileSystemRes.h"
#include "UThreadTaskQueue.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mediafakes;

namespace {

class FakeLab : public ILabPictureSource {
public:
    struct Shared {
        std::atomic<int> calls { 0 };
        std::atomic<bool> fail { false };
        QByteArray bytes;
    };
    explicit FakeLab(Shared& s) : fShared(s) { }
    QByteArray LoadScrapBytes(const QString& scrapId) override
    {
        ++fShared.calls;
        // A slow server, so that a second worker arrives during the download.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fShared.fail)
            throw Exception(QStringLiteral("server down"));
        return fShared.bytes;
    }
    QByteArray LoadVisualBytes(int) override { return LoadScrapBytes(QString()); }

private:
    Shared& fShared;
};

struct LabWorld {
    QTemporaryDir tmp;
    MediaMainFrame main;
    FakeLab::Shared lab;
    LabWorld()
    {
        main.config.base = tmp.path();
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        lab.bytes = TImageCodec::EncodeJpeg(img, 90);
        QzfsSetLabPictureSourceFactory([this](IMainFrame*, bool) { return std::make_unique<FakeLab>(lab); });
    }
    ~LabWorld()
    {
        QzfsSetLabPictureSourceFactory(nullptr);
        QzfsSetPictureRetryDelay(-1);
    }
};

void runOnWorker(TThreadTaskQueue& q, const std::function<void()>& f, std::atomic<int>& done)
{
    q.AddCall([f, &done] {
        f();
        ++done;
    });
}

} // namespace

TEST(QzfsRes, ResourceFilesAreShared)
{
    QTemporaryDir tmp;
    MediaMainFrame main(tmp.path());
    auto a = std::make_unique<TImageBroken>(&main, QStringLiteral("filebroken"), QStringLiteral("jpg"));
    const QString path = main.config.CalcInternalResPath() + QStringLiteral("/filebroken.jpg");
    EXPECT_TRUE(a->Exists());
    EXPECT_EQ(a->ImageSize(), QSizeF(320, 240));
    EXPECT_FALSE(a->IsImageValid());
    EXPECT_EQ(a->DebugLabel(), QStringLiteral("TImageBroken(filebroken)"));
    auto b = std::make_unique<TImageBroken>(&main, QStringLiteral("filebroken"), QStringLiteral("jpg"));
    a.reset();
    EXPECT_TRUE(QFileInfo::exists(path)); // the other object still uses it
    b.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_THROW(TImageExeResource(&main, QStringLiteral("nosuch"), QStringLiteral("jpg")), EResNotFound);
}

namespace {
QByteArray resourceBytes(const QString& fileName)
{
    QFile f(QStringLiteral(":/media/") + fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The resource folder of a fresh kiosk and two of its pictures' files.
class ResourceFilesAhead : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    MediaMainFrame main { tmp.path() };
    const QString folder = main.config.CalcInternalResPath();
    const QString broken = folder + QStringLiteral("/filebroken.jpg");
    const QString square = folder + QStringLiteral("/drop_img_ex_square.jpg");
};

// Written ahead on the pool: the first user finds the resource's own bytes,
// the file stays while either holds it, and nothing is left behind.
TEST_F(ResourceFilesAhead, AreTheResourceAndHeldUntilReleased)
{
    {
        TResourceFilesAhead ahead(&main, { QStringLiteral("filebroken"), QStringLiteral("drop_img_ex_square") },
                                  QStringLiteral("jpg"));
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(QFileInfo::exists(broken));
        ASSERT_TRUE(QFileInfo::exists(square));
        EXPECT_EQ(fileBytes(square), resourceBytes(QStringLiteral("drop_img_ex_square.jpg")));
        auto img = std::make_unique<TImageBroken>(&main, QStringLiteral("filebroken"), QStringLiteral("jpg"));
        EXPECT_EQ(img->ImagePath(), broken);
        EXPECT_EQ(fileBytes(broken), resourceBytes(QStringLiteral("filebroken.jpg")));
        EXPECT_EQ(img->ImageSize(), QSizeF(320, 240));
        img.reset();
        EXPECT_TRUE(QFileInfo::exists(broken)); // still held ahead
    }
    EXPECT_FALSE(QFileInfo::exists(broken));
    EXPECT_FALSE(QFileInfo::exists(square));
}

// A write ahead that failed, a file removed after it was written ahead, a
// name with no resource: the first user writes the file there and then, or
// hears of the missing resource, as without the write ahead.
TEST_F(ResourceFilesAhead, NotWrittenAheadAreWrittenByTheirFirstUser)
{
    // A plain file where the folder should be: the write ahead fails.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile block(folder);
        ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    }
    TResourceFilesAhead failed(&main, { QStringLiteral("filebroken") }, QStringLiteral("jpg"));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_FALSE(QFileInfo::exists(broken));
    ASSERT_TRUE(QFile::remove(folder));
    {
        TImageBroken img(&main, QStringLiteral("filebroken"), QStringLiteral("jpg"));
        EXPECT_EQ(fileBytes(broken), resourceBytes(QStringLiteral("filebroken.jpg")));
        EXPECT_EQ(img.ImageSize(), QSizeF(320, 240));
    }
    EXPECT_FALSE(QFileInfo::exists(broken));

    TResourceFilesAhead ahead(&main, { QStringLiteral("drop_img_ex_square"), QStringLiteral("nosuch") },
                              QStringLiteral("jpg"));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(QFile::remove(square));
    {
        TImageExeResource img(&main, QStringLiteral("drop_img_ex_square"), QStringLiteral("jpg"));
        EXPECT_EQ(fileBytes(square), resourceBytes(QStringLiteral("drop_img_ex_square.jpg")));
    }
    EXPECT_TRUE(QFileInfo::exists(square)); // still held ahead
    EXPECT_THROW(TImageExeResource(&main, QStringLiteral("nosuch"), QStringLiteral("jpg")), EResNotFound);
}

TEST(QzfsRes, ScrapPicturesAreFetchedOnWorkersOnce)
{
    LabWorld w;
    TQzfsFolderResScrapRoot scrap(&w.main, QStringLiteral("scrap:"));
    TOrderImageRef img = scrap.ImageFind(QStringLiteral("frame01.png"), QString(), QString());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->ImageID(), QStringLiteral("scrap:\\frame01.png"));
    EXPECT_TRUE(img->IsImageScrap());
    for (const char* bad : { "", "../frame01.png", "a\\frame01.png", "..", "frame01.txt" })
        EXPECT_FALSE(scrap.ImageFind(QString::fromUtf8(bad), QString(), QString())) << bad;

    // The main thread never downloads: the picture reads as broken.
    EXPECT_THROW(img->ImageSize(), EImgNotSupported);
    EXPECT_EQ(w.lab.calls.load(), 0);

    // A failed download is logged and leaves nothing behind.
    w.lab.fail = true;
    TThreadTaskQueue q1(QCoreApplication::instance(), &w.main, QStringLiteral("w1"));
    TThreadTaskQueue q2(QCoreApplication::instance(), &w.main, QStringLiteral("w2"));
    std::atomic<int> done { 0 };
    auto* scrapImg = static_cast<TResScrapImage*>(img.get());
    runOnWorker(q1, [scrapImg] { scrapImg->checkFile(); }, done);
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 1; }));
    EXPECT_EQ(w.lab.calls.load(), 1);
    EXPECT_FALSE(QFileInfo::exists(scrapImg->ImagePath()));

    // The failure holds: asking again right away makes no request.
    w.lab.fail = false;
    runOnWorker(q1, [scrapImg] { scrapImg->checkFile(); }, done);
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 2; }));
    EXPECT_EQ(w.lab.calls.load(), 1);
    EXPECT_FALSE(QFileInfo::exists(scrapImg->ImagePath()));

    // Once it no longer holds, two workers asking for the same picture wait
    // for one download.
    QzfsSetPictureRetryDelay(0);
    TOrderImageRef other = scrap.ImageFind(QStringLiteral("frame01.png"), QString(), QString());
    auto* otherImg = static_cast<TResScrapImage*>(other.get());
    runOnWorker(q1, [scrapImg] { scrapImg->checkFile(); }, done);
    runOnWorker(q2, [otherImg] { otherImg->checkFile(); }, done);
    ASSERT_TRUE(testsupport::waitFor([&] { return done == 4; }));
    EXPECT_EQ(w.lab.calls.load(), 2);
    EXPECT_EQ(testsupport::readAll(scrapImg->ImagePath()), w.lab.bytes);
    EXPECT_EQ(img->ImageSize(), QSizeF(8, 8));
}

TEST(QzfsRes, DownloadContextChoosesItsServer)
{
    struct Frame : MediaMainFrame {
        Photographe2 ph;
        Photographe2* GetWebSvcPhotographer() override { return &ph; }
    } frame;
    EXPECT_EQ(TBaseLoadCtx(&frame, true).Status(), loadResOld); // no server at all
    frame.ph.setServeurFtpForUpdate(QStringLiteral("ftp.example"));
    frame.ph.setProtoFtpForUpdate(QStringLiteral("FTP"));
    frame.ph.setServeurFtpOrHttp(QStringLiteral("http://127.0.0.1:9"));
    frame.ph.setProtoFtp(QStringLiteral("http"));
    // An update server of another protocol does not fall back on the file server.
    EXPECT_EQ(TBaseLoadCtx(&frame, false).Status(), loadResOld);
    frame.ph.setServeurFtpForUpdate(QString());
    EXPECT_EQ(TBaseLoadCtx(&frame, false).Status(), loadResNew);
    EXPECT_EQ(TBaseLoadCtx(&frame, true).Status(), loadResStart);
}

TEST(QzfsRes, SoundFileLivesWithItsResourceAndAPlayerMissingIsNoFault)
{
    QTemporaryDir tmp;
    MediaMainFrame main(tmp.path());
    const QString path = main.config.CalcInternalResPath() + QStringLiteral("/mediaforgotten.wav");
    {
        TSoundExeResource sound(&main, QStringLiteral("mediaforgotten"), QStringLiteral("wav"));
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(sound.Playing());
        // (this library has no player of its own: the program gives it)
        sound.PlayStart();
        EXPECT_FALSE(sound.Playing());
        sound.PlayStop();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}
