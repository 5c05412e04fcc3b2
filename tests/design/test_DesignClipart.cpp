// The clip-arts and clip-art borders of the design editor, on the photo-book
// editor of a test window whose shop has three decoration pictures (two
// clip-arts and a border kept out of the clip-arts): the clip-art category
// puts a tapped clip-art on the selected page and into the order, a choice
// without a page is refused, the clip-art popup adds exactly one clip-art
// and closes once (and stays open after a refusal), the border category's
// grid gives, takes back and replaces a frame's clip-art border, for one
// frame or for the whole page. A clip-art whose picture is not yet in the
// kiosk's cache is fetched from the lab on a worker and placed when it
// arrives; one the lab refuses is reported and changes nothing.
#include "AlbumDesignFixture.h"
#include "ConfigTestSupport.h"

#include "UCtrlPopupChangeClipart.h"
#include "UVisualsInfos.h"
#include "UZebguiColorPalette.h"

#include "UQzFileSystemRes.h"
#include "UThreadTaskQueue.h"

#include <QBuffer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace albumdesign;

namespace {

struct ClipartDesignTest : DesignAlbumFixture {
    QTemporaryDir dir;
    std::unique_ptr<TTestConfig> cfg;

    ClipartDesignTest()
    {
        cfg = std::make_unique<TTestConfig>(testConfigPlaces(dir));
        cfg->Init();
        win.ConfigOverride = cfg.get();
        // The shop's decoration pictures: "polaroid.png" is a border only.
        TScrapInfosList scraps;
        for (const char* name : { "stars.png", "polaroid.png", "heart.png" })
            scraps.List().Add(new TScrapInfos(QString::fromLatin1(name), QStringLiteral("md5")));
        auto borders = std::make_unique<TOwnerList<ScrapFrame2>>(true);
        for (auto [name, visible] : { std::pair { "polaroid.png", false }, std::pair { "stars.png", true } }) {
            auto* b = new ScrapFrame2();
            b->setNom(QString::fromLatin1(name));
            b->setPictureVisible(visible);
            b->setBorderTop(12);
            b->setBorderBottom(12);
            b->setBorderLeft(12);
            b->setBorderRight(12);
            borders->Add(b);
        }
        scraps.SetBorderList(std::move(borders));
        scraps.SetDirty();
        scraps.SaveToXmlFile(&win);
    }
    // The configuration goes first: the window answers with its own again.
    ~ClipartDesignTest() override { win.ConfigOverride = nullptr; }

    // The editor on the spread of pages 3 and 4, a photo of page 4 selected.
    TCtrlDesignAlbum* openOnPhoto(TCustomizedFrame*& photo)
    {
        TCtrlDesignAlbum* ed = open();
        if (!ed)
            return nullptr;
        ed->goToPageIndex(4);
        photo = firstPhotoFrame(page(4));
        if (photo)
            ed->setFrameSelected(photo);
        return ed;
    }
    QPushButton* button(const char* name) { return win.findChild<QPushButton*>(QString::fromLatin1(name)); }
    static void tap(TZebguiPictureGrid* grid, int index)
    {
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->thumbPictureRect(index).center().toPoint());
    }
    static std::vector<TCustomizedFrame*> scrapFrames(TCustomizedPageBase* p)
    {
        std::vector<TCustomizedFrame*> out;
        for (TCustomizedFrame* f : p->CustomizedFrameList())
            if (f->Image() && f->Image()->IsImageScrap())
                out.push_back(f);
        return out;
    }
};

TEST_F(ClipartDesignTest, ATappedClipartGoesOnTheSelectedPageAndIntoTheOrder)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_NE(photo, nullptr);
    TOrderImageBase* photoPicture = photo->Image();
    QPushButton* category = button("ButtonOptionsCategoryClipart");
    ASSERT_NE(category, nullptr);
    ASSERT_TRUE(category->isEnabled());
    QTest::mouseClick(category, Qt::LeftButton);
    TZebguiClipart* grid = ed->clipartGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->thumbCount(), 2) << "the border-only picture is no clip-art";
    EXPECT_EQ(static_cast<TClipartObj*>(ed->clipartAt(0).get())->Id(), QStringLiteral("stars.png"));
    EXPECT_EQ(static_cast<TClipartObj*>(ed->clipartAt(1).get())->Id(), QStringLiteral("heart.png"));
    EXPECT_EQ(ed->clipartAt(2), nullptr);
    EXPECT_EQ(ed->clipartAt(-1), nullptr);

    const int framesBefore = int(page(4)->CustomizedFrameList().Count());
    const int changesBefore = win.OrderChanges;
    tap(grid, 1);
    ASSERT_EQ(int(page(4)->CustomizedFrameList().Count()), framesBefore + 1) << win.Errors.join('\n').toStdString();
    const std::vector<TCustomizedFrame*> added = scrapFrames(page(4));
    ASSERT_EQ(added.size(), 1u);
    TCustomizedFrame* clip = added[0];
    EXPECT_EQ(clip->Image()->ImageID(), QStringLiteral("scrap:\\heart.png"));
    EXPECT_TRUE(product->IsImageUsed(clip->Image())) << "the book holds the clip-art's picture";
    EXPECT_EQ(photo->Image(), photoPicture) << "a clip-art never replaces a photo";
    EXPECT_EQ(ed->frameSelected(), clip) << "the new clip-art is selected";
    EXPECT_GT(win.OrderChanges, changesBefore) << "the order (and its backup) heard of it";
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();

    // The same clip-art again: a second frame sharing the book's picture.
    ed->setFrameSelected(photo);
    QTest::mouseClick(button("ButtonOptionsCategoryClipart"), Qt::LeftButton);
    if (!ed->clipartGrid())
        QTest::mouseClick(button("ButtonOptionsCategoryClipart"), Qt::LeftButton);
    ASSERT_NE(ed->clipartGrid(), nullptr);
    tap(ed->clipartGrid(), 1);
    const std::vector<TCustomizedFrame*> both = scrapFrames(page(4));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->Image(), both[1]->Image());
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/clipart_design_category.png"));
}

TEST_F(ClipartDesignTest, WithoutAPageTheClipartCategoryIsOffAndAChoiceIsRefused)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->setFrameSelected(nullptr);
    EXPECT_EQ(ed->pageSelected(), nullptr);
    EXPECT_FALSE(button("ButtonOptionsCategoryClipart")->isEnabled());
    const int frames = int(page(4)->CustomizedFrameList().Count() + page(3)->CustomizedFrameList().Count());
    try {
        ed->clipartChosen(ed->clipartAt(0));
        ADD_FAILURE() << "a clip-art without a page is refused";
    } catch (const EUser& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Please select a frame or a page first."));
    }
    EXPECT_EQ(int(page(4)->CustomizedFrameList().Count() + page(3)->CustomizedFrameList().Count()), frames);
}

TEST_F(ClipartDesignTest, ThePopupAddsExactlyOneClipartAndClosesOnce)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->clipartPopupOpen();
    ASSERT_EQ(win.Popups().Count(), 1);
    auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeClipart>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->CtrlClipart(), nullptr);
    EXPECT_EQ(popup->CtrlClipart()->thumbCount(), 2);
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/clipart_popup.png"));

    tap(popup->CtrlClipart(), 0);
    tap(popup->CtrlClipart(), 0); // a second tap before the close runs adds its own clip-art
    EXPECT_TRUE(popup->closeQueued());
    EXPECT_EQ(win.Popups().Count(), 1) << "the close waits for the GUI queue";
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 0);
    EXPECT_FALSE(popup->Opened());
    const std::vector<TCustomizedFrame*> added = scrapFrames(page(4));
    EXPECT_EQ(added.size(), 2u);
    for (TCustomizedFrame* f : added)
        EXPECT_EQ(f->Image()->ImageID(), QStringLiteral("scrap:\\stars.png"));
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(ClipartDesignTest, ARefusedChoiceLeavesThePopupOpen)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->setFrameSelected(nullptr);
    ed->clipartPopupOpen();
    auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeClipart>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr);
    tap(popup->CtrlClipart(), 1);
    win.RunQueue();
    EXPECT_EQ(win.Errors, QStringList { QStringLiteral("Please select a frame or a page first.") });
    EXPECT_EQ(win.Popups().Count(), 1);
    EXPECT_FALSE(popup->closeQueued());
    EXPECT_TRUE(scrapFrames(page(4)).empty());
    EXPECT_TRUE(scrapFrames(page(3)).empty());
}

TEST_F(ClipartDesignTest, ThePopupClosesWithItsEditor)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->clipartPopupOpen();
    auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeClipart>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr);
    win.goWorkflowStep(&S::TCtrlOverviewAlbum, false, true);
    win.RunQueue();
    EXPECT_FALSE(popup->Opened());
    EXPECT_EQ(popup->CtrlClipart(), nullptr);
}

TEST_F(ClipartDesignTest, TheBorderGridGivesTakesBackAndReplacesAClipartBorder)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    QPushButton* category = button("ButtonOptionsCategoryBorder");
    ASSERT_NE(category, nullptr);
    ASSERT_TRUE(category->isEnabled());
    QTest::mouseClick(category, Qt::LeftButton);
    TZebguiClipartFrame* grid = ed->clipartFrameGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->thumbCount(), 2) << "every border of the shop, shown or not as a clip-art";
    EXPECT_EQ(grid->Selected(), nullptr);

    // A plain border first, then a clip-art border replaces it.
    ed->borderPalette()->SetColor(0xFF2060A0);
    emit ed->borderPalette()->Change();
    ASSERT_NE(photo->FrameBorder(), nullptr);
    EXPECT_FALSE(photo->FrameBorder()->HasClipart());
    tap(grid, 1);
    ASSERT_NE(photo->FrameBorder(), nullptr);
    ASSERT_TRUE(photo->FrameBorder()->HasClipart());
    EXPECT_EQ(photo->FrameBorder()->ClipartFrame()->Image()->ImageID(), QStringLiteral("scrap:\\stars.png"));
    EXPECT_EQ(photo->FrameBorder()->ClipartFrame()->BorderTop, 12);
    EXPECT_EQ(ed->borderThicknessBox()->value(), photo->FrameBorder()->BorderThickness());
    EXPECT_EQ(ed->borderPalette()->Color(), 0xFF000000u) << "the palette goes back to black";
    EXPECT_EQ(grid->Selected(), ed->clipartFrameAt(1));
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/clipart_border_grid.png"));

    // Shown again for the frame when it is selected anew (another frame of
    // the page keeps the category open).
    TCustomizedFrame* other = nullptr;
    for (TCustomizedFrame* f : page(4)->CustomizedFrameList())
        if (f != photo && f->isBorderEditable())
            other = f;
    ASSERT_NE(other, nullptr) << "the page model has two photo frames";
    ed->setFrameSelected(other);
    ASSERT_NE(ed->clipartFrameGrid(), nullptr);
    EXPECT_EQ(ed->clipartFrameGrid()->Selected(), nullptr);
    ed->setFrameSelected(photo);
    ASSERT_NE(ed->clipartFrameGrid(), nullptr);
    EXPECT_EQ(ed->clipartFrameGrid()->Selected(), ed->clipartFrameAt(1));

    // A second tap takes it back; a colour replaces a clip-art border.
    tap(ed->clipartFrameGrid(), 1);
    EXPECT_EQ(photo->FrameBorder(), nullptr);
    EXPECT_EQ(ed->borderThicknessBox()->value(), 0);
    tap(ed->clipartFrameGrid(), 0);
    ASSERT_TRUE(photo->FrameBorder() && photo->FrameBorder()->HasClipart());
    ed->borderPalette()->SetColor(0xFF20A060);
    emit ed->borderPalette()->Change();
    ASSERT_NE(photo->FrameBorder(), nullptr);
    EXPECT_FALSE(photo->FrameBorder()->HasClipart());
    EXPECT_EQ(photo->FrameBorder()->BorderAlphaColor(), 0xFF20A060u);
    EXPECT_EQ(ed->clipartFrameGrid()->Selected(), nullptr);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(ClipartDesignTest, AClipartBorderForAllPicturesOfThePageGoesToEachOfThem)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    QTest::mouseClick(button("ButtonOptionsCategoryBorder"), Qt::LeftButton);
    ASSERT_NE(ed->clipartFrameGrid(), nullptr);
    tap(ed->clipartFrameGrid(), 1);
    ASSERT_TRUE(photo->FrameBorder() && photo->FrameBorder()->HasClipart());
    // Checking the page scope hands the selected frame's clip-art border on.
    ASSERT_NE(ed->checkBoxBorderAllInPage(), nullptr);
    ed->checkBoxBorderAllInPage()->setChecked(true);
    int editable = 0;
    for (TCustomizedFrame* f : page(4)->CustomizedFrameList()) {
        if (!f->isBorderEditable())
            continue;
        ++editable;
        ASSERT_NE(f->FrameBorder(), nullptr);
        ASSERT_TRUE(f->FrameBorder()->HasClipart());
        EXPECT_EQ(f->FrameBorder()->ClipartFrame()->Image()->ImageID(), QStringLiteral("scrap:\\stars.png"));
    }
    EXPECT_GE(editable, 2);
    // Another border from the grid, to the whole page.
    tap(ed->clipartFrameGrid(), 0);
    for (TCustomizedFrame* f : page(4)->CustomizedFrameList())
        if (f->isBorderEditable())
            EXPECT_EQ(f->FrameBorder()->ClipartFrame()->Image()->ImageID(), QStringLiteral("scrap:\\polaroid.png"));
    // The facing page is untouched.
    for (TCustomizedFrame* f : page(3)->CustomizedFrameList())
        EXPECT_EQ(f->FrameBorder(), nullptr);
}

// The lab of the fetch tests: it serves "heart.png" (a picture twice as wide
// as high) once the test opens its gate and refuses every other name. A
// download waiting at the gate stops when its task is cancelled, as a real
// download does.
struct GatedLab {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::map<QString, int> asked;
    QByteArray heart;

    GatedLab()
    {
        QImage img(400, 200, QImage::Format_RGB32);
        img.fill(QColor(220, 20, 60));
        QBuffer buf(&heart);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    void Open()
    {
        {
            std::lock_guard lk(m);
            open = true;
        }
        cv.notify_all();
    }
    int Asked(const QString& name)
    {
        std::lock_guard lk(m);
        return asked[name];
    }
    QByteArray Load(const QString& name)
    {
        std::unique_lock lk(m);
        ++asked[name];
        // Bounded, so that a GUI that waited for the download fails the
        // test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!open && std::chrono::steady_clock::now() < deadline) {
            cv.wait_for(lk, std::chrono::milliseconds(10));
            lk.unlock();
            TThreadTaskQueueWithoutThread::CheckCancel();
            lk.lock();
        }
        if (name != QLatin1String("heart.png"))
            throw Exception(QStringLiteral("File not found"));
        return heart;
    }
};

class GatedLabSource : public ILabPictureSource {
public:
    explicit GatedLabSource(GatedLab& lab) : fLab(lab) { }
    QByteArray LoadScrapBytes(const QString& scrapId) override { return fLab.Load(scrapId); }
    QByteArray LoadVisualBytes(int) override { throw Exception(QStringLiteral("no catalogue pictures here")); }

private:
    GatedLab& fLab;
};

// The shop's clip-arts as the running kiosk has them: pictures of the scrap
// cache folder that are not there yet and come from the lab when first read.
struct ClipartFetchTest : ClipartDesignTest {
    GatedLab lab;
    QString scrapFolder;

    ClipartFetchTest()
    {
        scrapFolder = cfg->CalcCacheScrapPath();
        win.ScrapFactory = [this](const QString& name) {
            return new TResScrapImage(QStringLiteral("scrap:\\") + name, QDir(scrapFolder).filePath(name));
        };
        QzfsSetPictureRetryDelay(0);
        QzfsSetLabPictureSourceFactory(
            [this](IMainFrame*, bool) { return std::make_unique<GatedLabSource>(lab); });
    }
    ~ClipartFetchTest() override
    {
        // Nothing waits at the gate any more once the test is over.
        lab.Open();
        win.activeStepClose();
        QzfsSetLabPictureSourceFactory(nullptr);
        QzfsSetPictureRetryDelay(-1);
    }
    int clipartIndex(TCtrlDesignAlbum* ed, const QString& id)
    {
        for (int i = 0; ed->clipartAt(i); ++i)
            if (static_cast<TClipartObj*>(ed->clipartAt(i).get())->Id() == id)
                return i;
        return -1;
    }
    int allFrames() { return int(page(3)->CustomizedFrameList().Count() + page(4)->CustomizedFrameList().Count()); }
    bool runUntil(const std::function<bool()>& done)
    {
        return testsupport::waitFor([&] {
            win.RunQueue();
            return done();
        });
    }
};

TEST_F(ClipartFetchTest, AClipartNotYetFetchedIsPlacedOnceItsPictureArrivesWithoutTheTapWaiting)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_NE(ed->bitmapTaskQueue(), nullptr);
    QTest::mouseClick(button("ButtonOptionsCategoryClipart"), Qt::LeftButton);
    ASSERT_NE(ed->clipartGrid(), nullptr);
    const int heart = clipartIndex(ed, QStringLiteral("heart.png"));
    ASSERT_GE(heart, 0);
    const QString file = QDir(scrapFolder).filePath(QStringLiteral("heart.png"));
    ASSERT_FALSE(QFileInfo::exists(file));

    const int framesBefore = int(page(4)->CustomizedFrameList().Count());
    // The lab holds its answer: the tap returns at once and places nothing yet.
    tap(ed->clipartGrid(), heart);
    EXPECT_EQ(int(page(4)->CustomizedFrameList().Count()), framesBefore);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();

    lab.Open();
    ASSERT_TRUE(runUntil([&] { return int(page(4)->CustomizedFrameList().Count()) == framesBefore + 1; }))
        << win.Errors.join('\n').toStdString();
    const std::vector<TCustomizedFrame*> added = scrapFrames(page(4));
    ASSERT_EQ(added.size(), 1u);
    TCustomizedFrame* clip = added[0];
    EXPECT_EQ(clip->Image()->ImageID(), QStringLiteral("scrap:\\heart.png"));
    EXPECT_TRUE(product->IsImageUsed(clip->Image())) << "the book holds the clip-art's picture";
    EXPECT_EQ(ed->frameSelected(), clip);
    EXPECT_NEAR(clip->Width() / clip->Height(), 2.0, 0.01) << "the frame has the fetched picture's shape";
    EXPECT_TRUE(QFileInfo::exists(file)) << "the picture stays in the scrap cache";
    EXPECT_EQ(lab.Asked(QStringLiteral("heart.png")), 1) << "the grid's thumbnail and the tap share one download";
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();

    // Now on disk: a second tap places its clip-art at once.
    ed->setFrameSelected(photo);
    if (!ed->clipartGrid())
        QTest::mouseClick(button("ButtonOptionsCategoryClipart"), Qt::LeftButton);
    ASSERT_NE(ed->clipartGrid(), nullptr);
    tap(ed->clipartGrid(), heart);
    EXPECT_EQ(scrapFrames(page(4)).size(), 2u);
    EXPECT_EQ(lab.Asked(QStringLiteral("heart.png")), 1);
}

TEST_F(ClipartFetchTest, AClipartWhosePictureTheLabRefusesIsReportedAndNothingChanges)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    lab.Open();
    const int stars = clipartIndex(ed, QStringLiteral("stars.png"));
    ASSERT_GE(stars, 0);
    const int framesBefore = allFrames();
    const int changesBefore = win.OrderChanges;
    TOrderImageBase* photoPicture = photo->Image();

    ed->clipartChosen(ed->clipartAt(stars));
    ASSERT_TRUE(runUntil([&] { return !win.Errors.isEmpty(); }));
    EXPECT_EQ(win.Errors, QStringList { QStringLiteral("Image not accessible or not supported") });
    EXPECT_GE(lab.Asked(QStringLiteral("stars.png")), 1);
    EXPECT_EQ(allFrames(), framesBefore);
    EXPECT_TRUE(scrapFrames(page(3)).empty());
    EXPECT_TRUE(scrapFrames(page(4)).empty());
    EXPECT_EQ(photo->Image(), photoPicture);
    EXPECT_EQ(ed->frameSelected(), photo);
    EXPECT_EQ(win.OrderChanges, changesBefore);
    EXPECT_FALSE(QFileInfo::exists(QDir(scrapFolder).filePath(QStringLiteral("stars.png"))));
}

TEST_F(ClipartFetchTest, AClipartStillBeingFetchedWhenTheEditorClosesGoesNowhere)
{
    TCustomizedFrame* photo = nullptr;
    TCtrlDesignAlbum* ed = openOnPhoto(photo);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    const int heart = clipartIndex(ed, QStringLiteral("heart.png"));
    ASSERT_GE(heart, 0);
    const int framesBefore = allFrames();
    ed->clipartChosen(ed->clipartAt(heart));
    ASSERT_TRUE(testsupport::waitFor([&] { return lab.Asked(QStringLiteral("heart.png")) == 1; }));
    // Leaving the editor stops the download waiting at the gate.
    win.goWorkflowStep(&S::TCtrlOverviewAlbum, false, true);
    lab.Open();
    win.RunQueue();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(allFrames(), framesBefore);
    EXPECT_TRUE(scrapFrames(page(4)).empty());
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

// A kiosk that never loaded its decoration pictures (no list of them in its
// cache) offers empty clip-art and border grids instead of failing.
struct NoDecorationTest : DesignAlbumFixture {
    QTemporaryDir dir;
    std::unique_ptr<TTestConfig> cfg;
    NoDecorationTest()
    {
        cfg = std::make_unique<TTestConfig>(testConfigPlaces(dir));
        cfg->Init();
        win.ConfigOverride = cfg.get();
    }
    ~NoDecorationTest() override { win.ConfigOverride = nullptr; }
};

TEST_F(NoDecorationTest, WithoutDecorationPicturesTheClipartGridsAreEmpty)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(4);
    ed->setFrameSelected(firstPhotoFrame(page(4)));
    QTest::mouseClick(win.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryClipart")), Qt::LeftButton);
    ASSERT_NE(ed->clipartGrid(), nullptr);
    EXPECT_EQ(ed->clipartGrid()->thumbCount(), 0);
    EXPECT_EQ(ed->clipartAt(0), nullptr);
    QTest::mouseClick(win.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryBorder")), Qt::LeftButton);
    ASSERT_NE(ed->clipartFrameGrid(), nullptr);
    EXPECT_EQ(ed->clipartFrameGrid()->thumbCount(), 0);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

} // namespace
