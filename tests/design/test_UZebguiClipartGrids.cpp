// The clip-art grids on their own: a tap chooses the clip-art under the
// press (never the one under the release), a refusal of the owner is shown
// and nothing escapes the event, a horizontal drag carries the clip-art once
// its thumbnail is there, a second tap on a clip-art border unselects it,
// and a clip-art frees its picture unless a page took it.
#include "DesignTestSupport.h"
#include "OrderFakes.h"
#include "UAppExceptions.h"
#include "UZebguiClipartGrids.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A decoration picture of one colour.
class ScrapPicture : public orderfakes::TestImage {
public:
    // Detaches while the object is still a whole ScrapPicture, before the base destructors run.
    ~ScrapPicture() override { ImageCacheDetach(); }
    explicit ScrapPicture(const QString& id) : TestImage(id, QSizeF(200, 200)) { }
    bool IsImageScrap() override { return true; }
    // The requested size and mode are ignored: the bitmap is 80 by 80 whatever is asked, and no
    // image file is needed.
    void LoadBitmap(QImage& bmp, int, int, TOrderBitmapMode) override
    {
        bmp = QImage(80, 80, QImage::Format_ARGB32);
        bmp.fill(QColor(255, 215, 0));
    }
};

// A main frame whose decoration pictures are made on demand, and whose
// error boxes are recorded.
class ClipartMainFrame : public designtest::DesignMainFrame {
public:
    // toFree tells the caller who owns the result. A picture made here must be deleted by the
    // caller, while orderOwned stays with whoever set it. For "stars.png" the new picture's id is
    // "scrap:\stars.png".
    TOrderImageBase* ScrapImageLoad(const QString& name, bool& toFree) override
    {
        toFree = !orderOwned;
        if (orderOwned)
            return orderOwned;
        return new ScrapPicture(QStringLiteral("scrap:\\") + name);
    }
    // Keeps the message only; the callback is dropped without being run.
    void ShowEx(const std::exception& ex, TProc) override { errors << QString::fromUtf8(ex.what()); }

    TOrderImageBase* orderOwned = nullptr;
    QStringList errors;
};

// The owner of the clip-art grid: three clip-arts, the choices recorded, a
// refusal when asked.
class ClipartOwner : public IZebguiClipartNotif {
public:
    explicit ClipartOwner(IMainFrame* main) : fMain(main)
    {
        list = TArcList<IClipartRef>::Create();
        for (const char* name : { "stars.png", "heart.png", "moon.png" })
            list->Add(std::make_shared<TClipartObj>(QString::fromLatin1(name), main));
    }
    IMainFrame* mainFrame() override { return fMain; }
    // There is no queue, and the tests count on a single grab() leaving the thumbnails built.
    TThreadTaskQueueBase* bitmapTaskQueue() override { return nullptr; }
    // An index outside the list, such as the empty fourth cell, gives null instead of reading past
    // the end.
    IClipartRef clipartAt(int index) override
    {
        return index >= 0 && index < list->GetCount() ? list->GetItem(index) : nullptr;
    }
    IArcList<IClipartRef> clipartList() override { return list; }
    void clipartChosen(const IClipartRef& clipart) override
    {
        // Throws before anything is recorded, so a refused choice leaves chosen untouched.
        if (refuse)
            throw EUser(QStringLiteral("Please select a frame or a page first."));
        chosen.push_back(clipart);
    }

    IMainFrame* fMain;
    IArcList<IClipartRef> list;
    std::vector<IClipartRef> chosen;
    bool refuse = false;
};

// The grid with its drags recorded instead of run by the platform.
class RecordingClipartGrid : public TZebguiClipart {
public:
    using TZebguiClipart::TZebguiClipart;
    // Answers true, as if the drag had begun, without starting a platform drag, which would run
    // its own event loop and hold up the test.
    bool clipartDragBegin(const IClipartRef& clipart, const QImage& image) override
    {
        dragged.push_back(clipart);
        dragImages.push_back(image);
        return true;
    }
    std::vector<IClipartRef> dragged;
    std::vector<QImage> dragImages;
};

// Each member is built from the address of the one before it, so the order of declaration must
// stay main, owner, grid.
struct ClipartGridTest : ::testing::Test {
    ClipartMainFrame main;
    ClipartOwner owner { &main };
    RecordingClipartGrid grid { &owner, nullptr };

    ClipartGridTest()
    {
        // Two cells per row put the third clip-art in the second row and leave cell 3 empty beside
        // it, for the press on empty space.
        grid.resize(260, 10); // two cells per row
        grid.show();
        grid.contentCountChanged();
    }
    QPoint cellCentre(int index) { return grid.thumbPictureRect(index).center().toPoint(); }
};

TEST_F(ClipartGridTest, ATapChoosesTheClipartUnderThePress)
{
    struct Case {
        const char* name;
        int press;   // cell pressed (3: the empty fourth cell)
        int release; // cell released
        int chosen;  // clip-art told to the owner, -1 none
    } cases[] = {
        { "a tap on the second clip-art", 1, 1, 1 },
        { "a tap on the third clip-art", 2, 2, 2 },
        { "pressed on empty space, released on a clip-art", 3, 1, -1 },
        { "pressed on a clip-art, released on another", 0, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.chosen.clear();
        // No move is sent between press and release, even when they fall on different cells, so
        // the drag logic stays out of it and the last check finds no drag. Pressing cell 0 and
        // releasing on cell 1 must still choose clip-art 0.
        QTest::mousePress(&grid, Qt::LeftButton, {}, cellCentre(c.press));
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, cellCentre(c.release));
        if (c.chosen < 0) {
            EXPECT_TRUE(owner.chosen.empty());
        } else {
            ASSERT_EQ(owner.chosen.size(), 1u);
            EXPECT_EQ(owner.chosen[0], owner.list->GetItem(c.chosen));
        }
    }
    EXPECT_TRUE(grid.dragged.empty());
}

TEST_F(ClipartGridTest, ARefusalOfTheOwnerIsShownAndNothingIsChosen)
{
    owner.refuse = true;
    QTest::mouseClick(&grid, Qt::LeftButton, {}, cellCentre(0));
    EXPECT_TRUE(owner.chosen.empty());
    // The exception thrown in clipartChosen has to be caught inside the grid's mouse handling and
    // reach ShowEx exactly once.
    EXPECT_EQ(main.errors, QStringList { QStringLiteral("Please select a frame or a page first.") });
}

// A drag needs more than 50 points of mainly sideways travel, to the left or to the right. A move
// of 40 remains a tap, and 60 downwards is neither a drag nor a tap. When the bitmap is missing
// the drag cannot start, yet the distance still rules out a tap.
TEST_F(ClipartGridTest, AHorizontalDragCarriesTheClipartOnceItsThumbnailIsThere)
{
    struct Case {
        const char* name;
        QPoint move;
        bool painted; // the thumbnails were drawn (their bitmaps built)
        int dragged;  // clip-art dragged, -1 none
        bool tap;     // the release still counts as a tap
    } cases[] = {
        { "60 right, 10 down", { 60, 10 }, true, 1, false },
        { "60 left, 10 up", { -60, -10 }, true, 1, false },
        { "60 down, 10 right: the list scrolls", { 10, 60 }, true, -1, false },
        { "40 right: still a tap", { 40, 0 }, true, -1, true },
        { "no thumbnail yet", { 60, 10 }, false, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache outlives a case, so without clearing it the last case would find the
        // thumbnails built by the earlier ones.
        main.cache.ClearAll();
        grid.dragged.clear();
        owner.chosen.clear();
        if (c.painted)
            (void)grid.grab();
        const QPoint from = cellCentre(1);
        QTest::mousePress(&grid, Qt::LeftButton, {}, from);
        // Half way, a move of (60, 10) has gone only (30, 5) and is below the limit; the second
        // move is the one that crosses it.
        QTest::mouseMove(&grid, from + c.move / 2);
        QTest::mouseMove(&grid, from + c.move);
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, from + c.move);
        if (c.dragged < 0) {
            EXPECT_TRUE(grid.dragged.empty());
        } else {
            ASSERT_EQ(grid.dragged.size(), 1u);
            EXPECT_EQ(grid.dragged[0], owner.list->GetItem(c.dragged));
            EXPECT_FALSE(grid.dragImages[0].isNull()) << "the drag shows the thumbnail";
        }
        EXPECT_EQ(owner.chosen.size(), c.tap ? 1u : 0u) << "a move of more than 50 points is no tap";
    }
}

// A move that finds no bitmap must not use up the press. At 60 points nothing can be carried;
// after the paint, the move to 70 starts the drag, still with the clip-art of the original press
// and only once.
TEST_F(ClipartGridTest, ADragTriedBeforeTheThumbnailIsReadyIsTriedAgainAtTheNextMove)
{
    main.cache.ClearAll();
    const QPoint from = cellCentre(0);
    QTest::mousePress(&grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(&grid, from + QPoint(60, 0));
    EXPECT_TRUE(grid.dragged.empty());
    (void)grid.grab(); // the thumbnails are built meanwhile
    QTest::mouseMove(&grid, from + QPoint(70, 0));
    ASSERT_EQ(grid.dragged.size(), 1u);
    EXPECT_EQ(grid.dragged[0], owner.list->GetItem(0));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, from + QPoint(70, 0));
}

TEST_F(ClipartGridTest, TheSelectedClipartIsDrawnInTheSelectionColour)
{
    // The selection is given as a picture, not as an index, so the grid has to match it with the
    // clip-art's own Image().
    grid.setSelected(owner.list->GetItem(1)->Image());
    const QImage shot = grid.grab().toImage();
    const QRectF picture = grid.thumbPictureRect(1);
    // The cell's rounded background, just outside the picture box.
    const QColor selected = shot.pixelColor(QPoint(int(picture.left()) - 2, int(picture.center().y())));
    // Cells 0 and 1 share the first row, so the height taken from cell 1 is also right for cell 0.
    const QColor other = shot.pixelColor(QPoint(int(grid.thumbPictureRect(0).left()) - 2, int(picture.center().y())));
    EXPECT_EQ(selected, QColor(0x1E, 0x90, 0xFF));
    EXPECT_EQ(other, QColor(0xD3, 0xD3, 0xD3));
}

// Goes through the three kinds of ownership: a picture the clip-art made and still holds, one it
// handed over, and one that belongs to the order. Living pictures are counted against a starting
// value, so others already alive do not matter.
TEST(ClipartObj, FreesItsPictureUnlessAPageOrTheOrderHoldsIt)
{
    ClipartMainFrame main;
    const int alive = orderfakes::TestImage::sAlive;
    {
        TClipartObj own(QStringLiteral("stars.png"), &main);
        ASSERT_NE(own.Image(), nullptr);
        EXPECT_EQ(own.Image()->ImageID(), QStringLiteral("scrap:\\stars.png"));
        EXPECT_TRUE(own.ImageToFree());
    }
    EXPECT_EQ(orderfakes::TestImage::sAlive, alive) << "its own picture went with it";

    std::unique_ptr<TOrderImageBase> taken;
    {
        TClipartObj dropped(QStringLiteral("heart.png"), &main);
        // From here the clip-art no longer deletes the picture, so someone else must; the unique
        // pointer takes that over before the clip-art is destroyed.
        dropped.DraggedImageDetach(dropped.Image());
        EXPECT_FALSE(dropped.ImageToFree());
        taken.reset(dropped.Image());
    }
    EXPECT_EQ(orderfakes::TestImage::sAlive, alive + 1) << "the page's product keeps the picture it took";
    taken.reset();

    // A local object: if the clip-art deleted it, that would be a delete of something never
    // allocated with new.
    ScrapPicture inOrder(QStringLiteral("scrap:\\moon.png"));
    main.orderOwned = &inOrder;
    {
        TClipartObj used(QStringLiteral("moon.png"), &main);
        EXPECT_EQ(used.Image(), &inOrder);
        EXPECT_FALSE(used.ImageToFree()) << "the order's own picture is never freed by the clip-art";
    }
    // The one extra picture is now inOrder itself, since the taken one was freed just before it
    // was made.
    EXPECT_EQ(orderfakes::TestImage::sAlive, alive + 1);
}

// The owner of the border grid: two borders, the choices recorded.
class BorderOwner : public IZebguiClipartFrameNotif {
public:
    explicit BorderOwner(IMainFrame* main) : fMain(main)
    {
        for (const char* name : { "scrap:\\polaroid.png", "scrap:\\stars.png" })
            pictures.push_back(std::make_unique<ScrapPicture>(QString::fromLatin1(name)));
        list = TArcList<TClipartFrame*>::Create();
        // The null entries only give the list its two items; the pictures themselves are reached
        // through clipartFrameAt.
        list->Add(nullptr);
        list->Add(nullptr);
    }
    IMainFrame* mainFrame() override { return fMain; }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return nullptr; }
    TOrderImageBase* clipartFrameAt(int index) override
    {
        return index >= 0 && index < int(pictures.size()) ? pictures[index].get() : nullptr;
    }
    // Null is recorded as well, because that is how the grid tells the owner that a border was
    // unselected.
    void clipartBorderChosen(TOrderImageBase* image) override { told.push_back(image); }
    IArcList<TClipartFrame*> clipartFrameList() override { return list; }
    TCustomizedFrame* frameSelected() override { return nullptr; }

    IMainFrame* fMain;
    std::vector<std::unique_ptr<ScrapPicture>> pictures;
    IArcList<TClipartFrame*> list;
    std::vector<TOrderImageBase*> told;
};

TEST(ClipartFrameGrid, ASecondTapOnABorderUnselectsItAndTheOwnerIsToldEachTime)
{
    ClipartMainFrame main;
    BorderOwner owner(&main);
    TZebguiClipartFrame grid(&owner, nullptr);
    grid.resize(400, 10);
    grid.show();
    grid.contentCountChanged();
    EXPECT_EQ(grid.thumbCount(), 2);
    const auto tap = [&](int i) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.thumbPictureRect(i).center().toPoint());
    };
    tap(0);
    tap(0);
    tap(1);
    tap(0);
    // The first tap selects border 0 and the second clears it, reported as null. The third selects
    // border 1, and the fourth goes straight from 1 to 0 with no null in between.
    const std::vector<TOrderImageBase*> expected { owner.pictures[0].get(), nullptr, owner.pictures[1].get(),
                                                   owner.pictures[0].get() };
    EXPECT_EQ(owner.told, expected);
    EXPECT_EQ(grid.Selected(), owner.pictures[0].get());
}

} // namespace
