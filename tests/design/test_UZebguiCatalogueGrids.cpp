// The catalogue grids' pictures against the lab simulator: a catalogue
// picture the lab's transfer server does not have (404) is asked for once
// (the transfer tries a refused request three times), the grid then shows
// the "not found" placeholder however often it repaints, and a visit after
// the failure's hold time asks once more.
#include "DesignTestSupport.h"
#include "LabSim.h"
#include "MediaFakes.h"
#include "TestSupport.h"

#include "UQzFileSystemRes.h"
#include "UZebguiCatalogueGrids.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

class GridMainFrame : public designtest::DesignMainFrame {
public:
    explicit GridMainFrame(const QString& base) { config.base = base; }
    ~GridMainFrame() override
    {
        cache.ClearAll();
        notFound.reset();
    }
    TConfigInfo* Config() override { return &config; }
    TOrderImageBase* GetImgNotFound() override
    {
        if (!notFound)
            notFound = std::make_unique<TImageBroken>(this, QStringLiteral("filebroken"), QStringLiteral("jpg"));
        return notFound.get();
    }

    mediafakes::MediaConfig config;
    std::unique_ptr<TImageBroken> notFound;
};

// A grid of the pictures it is given, built on the given queue.
class PictureGrid : public TZebguiPictureGrid {
public:
    PictureGrid(IMainFrame* main, TThreadTaskQueueBase* queue) : TZebguiPictureGrid(main, nullptr), fQueue(queue)
    {
        resize(300, 160);
    }
    int thumbCount() override { return int(pictures.size()); }
    bool onThumbClick(const TQzguiThumbInfo&) override { return false; }

    std::vector<TOrderImageBase*> pictures;

protected:
    TOrderImageBase* thumbPicture(int index) override { return pictures[size_t(index)]; }
    TThreadTaskQueueBase* thumbQueue() override { return fQueue; }

private:
    TThreadTaskQueueBase* fQueue;
};

class CatalogueGridPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start()) << sim.error().toStdString();
        main = std::make_unique<GridMainFrame>(tmp.path());
        main->photographer.setServeurFtpOrHttp(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        main->photographer.setProtoFtp(QStringLiteral("http"));
        queue = std::make_unique<TThreadTaskQueue>(QCoreApplication::instance(), main.get(), QStringLiteral("Img Queue"));
    }
    void TearDown() override
    {
        QzfsSetPictureRetryDelay(-1);
        queue.reset();
        main.reset();
    }

    // The transfer server's GET requests of catalogue picture id.
    int picturesAsked(int id)
    {
        int n = 0;
        for (const auto& v : sim.journal()) {
            const QJsonObject r = v.toObject();
            const QJsonObject q = r.value(QStringLiteral("query")).toObject();
            if (r.value(QStringLiteral("path")).toString() == QStringLiteral("/FileTransfer.aspx")
                && q.value(QStringLiteral("action")).toString().toUpper() == QStringLiteral("GET")
                && q.value(QStringLiteral("file")).toString() == QStringLiteral("resource/Pictures/%1.jpg").arg(id))
                ++n;
        }
        return n;
    }

    // Waits until the queue has run what was given to it so far.
    void drain()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        queue->AddCall([done] { *done = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return done->load(); }));
        QCoreApplication::processEvents();
    }

    // Repaints the grid `times` times, letting the queue's notifications in
    // between, and answers the last picture.
    QImage repaint(PictureGrid& grid, int times)
    {
        QImage last;
        for (int i = 0; i < times; ++i) {
            last = grid.grab().toImage();
            QCoreApplication::processEvents();
        }
        return last;
    }

    testsupport::LabSim sim;
    QTemporaryDir tmp;
    std::unique_ptr<GridMainFrame> main;
    std::unique_ptr<TThreadTaskQueue> queue;
};

// One download: the transfer tries a refused request three times.
constexpr int kTries = 3;

} // namespace

TEST_F(CatalogueGridPictures, AMissingPictureIsAskedOnceAndShowsThePlaceholderAtEveryRepaint)
{
    TResWebSvcVignette missing(main.get(), 4711);
    PictureGrid grid(main.get(), queue.get());
    grid.pictures = { &missing };
    // The same grid showing the placeholder itself: what the failed picture
    // must look like.
    PictureGrid reference(main.get(), queue.get());
    reference.pictures = { main->GetImgNotFound() };
    QImage expected;
    ASSERT_TRUE(testsupport::waitFor([&] {
        expected = repaint(reference, 1);
        return main->cache.Access(main->GetImgNotFound(), int(kGridImageBox), int(kGridImageBox),
                                  TOrderBitmapMode::obm_sizeMax)
            ->IsBitmapLoaded();
    }));
    expected = repaint(reference, 1);

    ASSERT_TRUE(testsupport::waitFor([&] { return repaint(grid, 1) == expected; }));
    EXPECT_EQ(picturesAsked(4711), kTries);
    EXPECT_FALSE(QFileInfo::exists(missing.ImagePath()));

    // Many repaints later: still the placeholder, no further request.
    EXPECT_EQ(repaint(grid, 30), expected);
    drain();
    EXPECT_EQ(repaint(grid, 5), expected);
    EXPECT_EQ(picturesAsked(4711), kTries);

    // A second grid showing the same picture (another view) asks nothing
    // either while the failure holds.
    PictureGrid other(main.get(), queue.get());
    other.pictures = { &missing };
    EXPECT_EQ(repaint(other, 10), expected);
    drain();
    EXPECT_EQ(picturesAsked(4711), kTries);
}

TEST_F(CatalogueGridPictures, AVisitAfterTheHoldTimeAsksAgainOnce)
{
    TResWebSvcVignette missing(main.get(), 4712);
    PictureGrid grid(main.get(), queue.get());
    grid.pictures = { &missing };
    ASSERT_TRUE(testsupport::waitFor([&] {
        repaint(grid, 1);
        return missing.ErrorImage() != nullptr;
    }));
    drain();
    ASSERT_EQ(picturesAsked(4712), kTries);

    // The failure no longer holds after a millisecond: the next visit asks
    // once more, fails again and shows the placeholder again, for the new
    // hold time.
    QzfsSetPictureRetryDelay(1);
    PictureGrid later(main.get(), queue.get());
    later.pictures = { &missing };
    ASSERT_TRUE(testsupport::waitFor([&] {
        repaint(later, 1);
        return picturesAsked(4712) > kTries;
    }));
    QzfsSetPictureRetryDelay(-1);
    ASSERT_TRUE(testsupport::waitFor([&] {
        repaint(later, 1);
        return missing.ErrorImage() != nullptr;
    }));
    repaint(later, 20);
    drain();
    repaint(later, 5);
    EXPECT_EQ(picturesAsked(4712), 2 * kTries);
}

// Without the hold (failures not remembered, as the kiosk had it), the same
// picture is asked for again and again while the grid repaints.
TEST_F(CatalogueGridPictures, WithoutTheHoldEveryBuildAsksAgain)
{
    QzfsSetPictureRetryDelay(0);
    TResWebSvcVignette missing(main.get(), 4713);
    PictureGrid grid(main.get(), queue.get());
    grid.pictures = { &missing };
    // Every repaint asks again and each ask fails after its own tries: on
    // a loaded machine (sanitizer build) that takes longer than the usual
    // wait.
    ASSERT_TRUE(testsupport::waitFor([&] {
        repaint(grid, 1);
        return missing.ErrorImage() != nullptr;
    }, 120000));
    repaint(grid, 30);
    drain();
    repaint(grid, 5);
    drain();
    RecordProperty("requests", picturesAsked(4713));
    EXPECT_GT(picturesAsked(4713), kTries);
}
