// The photo-book design step on a window whose catalogue knows one book
// size with its backgrounds and page models: spread navigation, the
// selection of a frame of another page, the tool states, the change
// plumbing (the order changed, one strip repaint, nothing left waiting at
// the close), pairs of pages added and removed, and the latest background
// choice winning.
#include "ChoiceTestWindow.h"
#include "TestSupport.h"

#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UAppExceptions.h"
#include "UCtrlDesignAlbum.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDesignedProducts.h"
#include "UImageEffects.h"
#include "ULabAlbumContracts.h"
#include "ULabPartyContracts.h"
#include "UOrderBitmapCache.h"
#include "UPageModeleZeb.h"
#include "UWorkflowDataProductAlbum.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// A picture of one colour.
class ColourImage : public orderfakes::TestImage {
public:
    ColourImage(const QString& id, QColor c, QSizeF size = QSizeF(600, 400)) : TestImage(id, size), fColour(c) { }
    void LoadBitmap(QImage& bmp, int, int, TOrderBitmapMode) override
    {
        bmp = QImage(int(fSize.width()), int(fSize.height()), QImage::Format_RGB32);
        bmp.fill(fColour);
    }
    QColor fColour;
};

// The bitmap cache and the pictures outlive the window's order: its pages
// and frames let go of both when they are freed.
struct DesignCacheHolder {
    std::unique_ptr<TOrderBitmapCache> cache;
};
struct DesignPictureHolder {
    std::vector<std::unique_ptr<ColourImage>> photos;
    ColourImage drop { QStringLiteral("res\\drop.png"), QColor(220, 220, 220) };
    TAlbumSizeList Sizes { true };
    TPhotographerAlbumList Albums { true };
    TBackgroundRangeList Ranges { true };
    TMaterColorList Materials { true };
    TAlbumCoverList Covers { true };
    Photographe2 photographer;
};

class AlbumDesignWindow : public DesignCacheHolder, public DesignPictureHolder, public ChoiceTestWindow {
public:
    AlbumDesignWindow()
    {
        resize(1280, 800);
        photographer.setMargeSecu(0);
        cache = std::make_unique<TOrderBitmapCache>(this);
    }
    // The editor closes while this window still answers for itself.
    ~AlbumDesignWindow() override
    {
        activeStepClose();
        // Emptied while this window still hears of the cache's size.
        cache->ClearAll();
    }
    TAlbumSizeList* GetWebSvcAlbumSize() override { return &Sizes; }
    TPhotographerAlbumList* GetWebSvcAlbumProducts() override { return &Albums; }
    TBackgroundRangeList* GetWebSvcBackgroundRange() override { return &Ranges; }
    TMaterColorList* GetWebSvcMaterColor() override { return &Materials; }
    TAlbumCoverList* GetWebSvcAlbumCover() override { return &Covers; }
    TOrderImageBase* GetDropImgExample(float, float) override { return &drop; }
    bool Is2DrenderingReady() override { return true; }
    Photographe2* GetWebSvcPhotographer() override { return &photographer; }
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return cache->Access(src, w, h, mode);
    }
    void ConfirmOkCancel(const QString& text, TProc ok, TProc cancel) override { ConfirmYesNo(text, ok, cancel); }
};

QColor bgColour(qint32 id)
{
    return QColor::fromHsv((id * 47) % 360, 60, 235);
}

struct DesignAlbumFixture : ::testing::Test {
    AlbumDesignWindow win;
    StepRegistration<TCtrlDesignAlbum> reg { S::TCtrlDesignAlbum };
    AlbumPhotographe2* book = nullptr;
    GammeFond2* range = nullptr;
    std::vector<std::unique_ptr<ColourImage>>& photos = win.photos;
    TAlbumProductImpl* product = nullptr;

    DesignAlbumFixture()
    {
        TAlbumProductImpl::InstallFactory();
        TBgAlbumData::SetImageFactory([](IMainFrame*, FondAlbum2* bg) -> std::unique_ptr<TOrderImageBase> {
            return std::make_unique<ColourImage>(QStringLiteral("bg%1").arg(bg->Id()), bgColour(bg->Id()),
                                                 QSizeF(400, 400));
        });
        auto size = std::make_unique<TAlbumSize>(200, 200);
        for (qint32 id : { 301, 302, 303 }) {
            auto* bg = new FondAlbum2();
            bg->setId(id);
            bg->setDescription(QStringLiteral("Background %1").arg(id));
            size->BackgroundList().Add(bg);
        }
        size->PageModelListStr({
            "0;2|10;10;180;80#10;100;180;80",
            "0;1|10;10;180;120",
            "2;0|10;10;80;180#100;10;80;180",
        });
        win.Sizes.Add(size.release());
        auto* m = new CouleurMatiere2();
        m->setId(401);
        win.Materials.Add(m);
        auto* cover = new Couverture2();
        cover->setId(7);
        win.Covers.Add(cover);
        range = new GammeFond2();
        range->setId(60);
        range->setFondAlbumIds({ 301, 302, 303 });
        win.Ranges.Add(range);
        book = new AlbumPhotographe2();
        book->setAlbumPhotographeId(1);
        book->setLargeurPage(200);
        book->setHauteurPage(200);
        book->setNombrePagesMini(4);
        book->setNombrePagesMaxi(6);
        book->setRectoVerso(true);
        book->setCouleurMatiereId(401);
        book->setCouvertureId(7);
        book->setGammeFondId(60);
        win.Albums.Add(book);
        win.show();
        win.setWorkflowType(TWorkflowAlbum);
    }
    ~DesignAlbumFixture() override { TBgAlbumData::SetImageFactory(nullptr); }

    std::shared_ptr<TWorkflowDataProductAlbum> data()
    {
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&win);
    }
    TCtrlDesignAlbum* open(int photoCount = 8)
    {
        product = dynamic_cast<TAlbumProductImpl*>(win.GetOrder()->AlbumProductAdd(book, 1));
        product->SetBackgroundRange(range);
        const QColor colours[] = { QColor(200, 60, 60), QColor(60, 140, 200), QColor(240, 180, 40), QColor(90, 170, 90) };
        for (int i = 0; i < photoCount; ++i) {
            photos.push_back(std::make_unique<ColourImage>(QStringLiteral("p%1").arg(i), colours[i % 4]));
            product->ImgsAvailableList()->Add(photos.back().get());
        }
        data()->setCurrentAlbumProduct(product);
        win.goWorkflowStep(&S::TCtrlDesignAlbum, false, true);
        win.RunQueue();
        return editor();
    }
    TCtrlDesignAlbum* editor() { return dynamic_cast<TCtrlDesignAlbum*>(win.ActiveStep().get()); }
    int pageCount() { return product->GetPagesList()->GetCount(); }
    TCustomizedPageBase* page(int i) { return product->GetPagesList()->GetItem(i); }
    TCustomizedFrame* firstPhotoFrame(TCustomizedPageBase* p)
    {
        for (TCustomizedFrame* f : p->CustomizedFrameList())
            if (f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid())
                return f;
        return nullptr;
    }
    // Waits until the shown canvases have drawn their pictures.
    void settle()
    {
        QTest::qWait(0);
        win.RunQueue();
    }
};

TEST_F(DesignAlbumFixture, ABookOpensOnItsFrontCoverAndTurnsBySpread)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_EQ(pageCount(), 8); // covers, inside covers, four interior pages
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    EXPECT_EQ(ed->CurrentPageIndex(), 0);
    EXPECT_EQ(panel->CurrentPageLeft(), nullptr);
    EXPECT_EQ(panel->GetCurrentPage(), page(0));
    EXPECT_EQ(ed->pagePanelStyleLookup(panel), QStringLiteral("productoverviewalbumfront"));
    EXPECT_FALSE(ed->buttonBack()->isEnabled());
    EXPECT_TRUE(ed->buttonNext()->isEnabled());
    EXPECT_EQ(win.findChild<QPushButton*>(QStringLiteral("ButtonBreadcrumbNext")), nullptr);

    QTest::mouseClick(ed->buttonNext(), Qt::LeftButton);
    EXPECT_EQ(ed->CurrentPageIndex(), 2);
    EXPECT_EQ(panel->CurrentPageLeft(), page(1));
    EXPECT_EQ(panel->GetCurrentPage(), page(2));
    EXPECT_EQ(ed->pagePanelStyleLookup(panel), QStringLiteral("productoverviewalbumopen"));
    // Asked by its even index, a spread selects the first frame of its
    // right page.
    ed->goToPageIndex(2);
    ASSERT_NE(ed->frameSelected(), nullptr);
    EXPECT_EQ(ed->frameSelected()->Page(), page(2));
    ed->goToPageIndex(5);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    QTest::mouseClick(ed->buttonBack(), Qt::LeftButton);
    EXPECT_EQ(ed->CurrentPageIndex(), 4);
    ed->goToPageIndex(8);
    EXPECT_EQ(panel->GetCurrentPage(), nullptr);
    EXPECT_EQ(panel->CurrentPageLeft(), page(7));
    EXPECT_EQ(ed->pagePanelStyleLookup(panel), QStringLiteral("productoverviewalbumback"));
    EXPECT_FALSE(ed->buttonNext()->isEnabled());
    EXPECT_THROW(ed->goToPageIndex(9), Exception);
    EXPECT_THROW(ed->goToPageIndex(-2), Exception);
    EXPECT_EQ(ed->CurrentPageIndex(), 8);
}

TEST_F(DesignAlbumFixture, ASpreadIsShownWithItsPhotosAndTools)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(4);
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    TZebguiCustomizedPage* left = panel->CtrlCustomizedPageLeft();
    TCustomizedFrame* f = firstPhotoFrame(page(3));
    ASSERT_NE(f, nullptr);
    const QPoint inFrame = left->PointMmToPointPx(f->RectInMm().center()).toPoint();
    // Every picture drawn: the photo's colour shows in its frame.
    const QColor expected = static_cast<ColourImage*>(f->Image())->fColour;
    ASSERT_TRUE(testsupport::waitFor([&] {
        win.RunQueue();
        const QColor c = left->grab().toImage().pixelColor(inFrame);
        return std::abs(c.red() - expected.red()) < 30 && std::abs(c.blue() - expected.blue()) < 30;
    }));
    EXPECT_EQ(ed->textPagging()->text(), TAlbumProductImpl::DoublePageLabelFor(4, 8));
    win.grab().save(QStringLiteral("/tmp/shots/design_album_spread.png"));
    ed->goToPageIndex(0);
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/design_album_front.png"));
}

TEST_F(DesignAlbumFixture, SelectingAFrameOfAnotherPageShowsThatPageFirst)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    TCustomizedFrame* far = firstPhotoFrame(page(5));
    ASSERT_NE(far, nullptr);
    ed->setFrameSelected(far);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    EXPECT_EQ(ed->frameSelected(), far);
    // A frame of no page of the book cannot be reached.
    TCustomizedAlbumPage stray(product, &win, 99);
    TCustomizedFrame loose(&stray);
    EXPECT_THROW(ed->setFrameSelected(&loose), Exception);
    ed->setFrameSelected(nullptr);
    EXPECT_EQ(ed->frameSelected(), nullptr);
}

TEST_F(DesignAlbumFixture, TheToolsFollowTheSelection)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    auto button = [&](const char* name) {
        auto* b = win.findChild<QPushButton*>(QString::fromLatin1(name));
        return b && b->isEnabled();
    };
    ed->setFrameSelected(nullptr);
    for (const char* n : { "ButtonFrameMoveToFront", "ButtonFrameRotate90Clockwise", "ButtonFrameDelete",
                           "ButtonPhotoZoom", "ButtonViewFullScreen", "ButtonSwapImage", "ButtonOptionsCategoryBackground",
                           "ButtonOptionsCategoryText", "ButtonOptionsCategoryBorder" }) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(button(n));
    }
    TCustomizedFrame* photo = firstPhotoFrame(page(2));
    ASSERT_NE(photo, nullptr);
    ed->setFrameSelected(photo);
    for (const char* n : { "ButtonPhotoZoom", "ButtonPhotoRotate90Clockwise", "ButtonSwapImage",
                           "ButtonOptionsCategoryBackground", "ButtonOptionsCategoryText" }) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(button(n));
    }
    EXPECT_EQ(ed->toolStates().frameMove, photo->isMoveableAndResizable());

    // Zoom in then out comes back to the start; each step reaches the order.
    const float zoom = photo->ImageEffects()->Zoom();
    const int changes = win.OrderChanges;
    ed->photoZoom(true);
    EXPECT_GT(photo->ImageEffects()->Zoom(), zoom);
    ed->photoZoom(false);
    EXPECT_NEAR(photo->ImageEffects()->Zoom(), zoom, 1e-6);
    EXPECT_EQ(win.OrderChanges, changes + 2);
}

TEST_F(DesignAlbumFixture, ChangesOfPagesOffScreenQueueOneStripRepaintCancelledAtTheClose)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    QWidget strip;
    ed->setOverviewCtrl(&strip);
    TCustomizedFrame* far = firstPhotoFrame(page(5));
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(ed->pageControlFromPage(page(5)), nullptr);
    const int changes = win.OrderChanges;
    for (int i = 0; i < 10; ++i)
        ed->frameChanged(far);
    // Every change reached the order (and so its backup).
    EXPECT_EQ(win.OrderChanges, changes + 10);
    EXPECT_TRUE(ed->overviewRepaintPending());
    int queued = 0;
    while (win.GuiTaskQueue()->hasTasks() && queued < 20) {
        win.TimerQueueTimer();
        ++queued;
    }
    EXPECT_EQ(queued, 1);
    EXPECT_FALSE(ed->overviewRepaintPending());

    // A repaint still waiting at the close is cancelled (the step change
    // is queued first here, so it runs before the repaint).
    win.goWorkflowStep(&S::TCtrlAlbumTheme, false, true);
    ASSERT_EQ(editor(), ed);
    ed->frameChanged(far);
    ASSERT_TRUE(ed->overviewRepaintPending());
    IThreadTaskRef pending = ed->overviewRepaintTask();
    win.RunQueue();
    ASSERT_NE(editor(), ed);
    EXPECT_TRUE(pending->GetToCancel());
}

TEST_F(DesignAlbumFixture, APairOfPagesIsAddedAfterTheSpreadAndASpreadRemoved)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(4);
    ASSERT_TRUE(ed->buttonPageAdd()->isEnabled());
    TCustomizedPageBase* before = page(4);
    const int changes = win.OrderChanges;
    QTest::mouseClick(ed->buttonPageAdd(), Qt::LeftButton);
    ASSERT_EQ(pageCount(), 10) << win.Errors.join('\n').toStdString();
    EXPECT_EQ(page(4), before);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    EXPECT_GT(win.OrderChanges, changes);
    for (int i = 0; i < pageCount(); ++i)
        EXPECT_EQ(page(i)->PageNum(), i + 1);
    // Six printed pages: the book is full.
    EXPECT_FALSE(ed->buttonPageAdd()->isEnabled());

    ASSERT_TRUE(ed->buttonPageRemove()->isEnabled());
    TCustomizedPageBase* newLeft = page(5);
    QTest::mouseClick(ed->buttonPageRemove(), Qt::LeftButton);
    ASSERT_EQ(win.Questions.size(), 1);
    win.Answer(false);
    EXPECT_EQ(pageCount(), 10);
    QTest::mouseClick(ed->buttonPageRemove(), Qt::LeftButton);
    win.Answer(true);
    EXPECT_EQ(pageCount(), 8);
    EXPECT_EQ(product->GetPagesList()->IndexOf(newLeft), -1);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    for (int i = 0; i < pageCount(); ++i)
        EXPECT_EQ(page(i)->PageNum(), i + 1);
    // At the minimum nothing more goes.
    EXPECT_FALSE(ed->buttonPageRemove()->isEnabled());
}

TEST_F(DesignAlbumFixture, TheLatestQueuedBackgroundChoiceWins)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    TCustomizedPageBase* shown = ed->pageSelected();
    ASSERT_NE(shown, nullptr);
    FondAlbum2* otherBefore = dynamic_cast<TCustomizedAlbumPageBase*>(page(4))->BgAlbum();
    ed->backgroundCategoryOpen();
    ASSERT_NE(ed->backgroundGrid(), nullptr);
    auto* first = ed->backgroundGrid()->findChild<QPushButton*>(QStringLiteral("Background0"));
    auto* second = ed->backgroundGrid()->findChild<QPushButton*>(QStringLiteral("Background2"));
    ASSERT_TRUE(first && second);
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(ed->backgroundTaskWaiting());
    QTest::mouseClick(second, Qt::LeftButton);
    win.RunQueue();
    auto* albumPage = dynamic_cast<TCustomizedAlbumPageBase*>(shown);
    ASSERT_NE(albumPage->BgAlbum(), nullptr);
    EXPECT_EQ(albumPage->BgAlbum()->Id(), 303);
    EXPECT_EQ(albumPage->getFrameBackground()->Image()->ImageID(), QStringLiteral("bg303"));
    // The background frame is selected afterwards.
    EXPECT_EQ(ed->frameSelected(), albumPage->getFrameBackground());
    // Only the selected page changed.
    EXPECT_EQ(dynamic_cast<TCustomizedAlbumPageBase*>(page(4))->BgAlbum(), otherBefore);

    // With "Apply to all pages" every customizable page takes it.
    ed->checkBoxBackgroundAll()->setChecked(true);
    QTest::mouseClick(ed->backgroundGrid()->findChild<QPushButton*>(QStringLiteral("Background1")), Qt::LeftButton);
    win.RunQueue();
    for (int i = 0; i < pageCount(); ++i) {
        auto* p = dynamic_cast<TCustomizedAlbumPageBase*>(page(i));
        SCOPED_TRACE(i);
        if (p && p->IsCustomizable() && dynamic_cast<TCustomizedAlbumPage*>(p))
            EXPECT_EQ(p->BgAlbum()->Id(), 302);
    }
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/design_album_backgrounds.png"));
}

TEST_F(DesignAlbumFixture, AFrameIsDraggedOnTheSpreadAndTheOrderFollows)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(4);
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    TZebguiCustomizedPage* right = panel->CtrlCustomizedPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    TCustomizedFrame* f = nullptr;
    for (TCustomizedFrame* c : page(4)->CustomizedFrameList())
        if (c->isMoveableAndResizable())
            f = c;
    if (!f)
        GTEST_SKIP() << "the page model gave no movable frame";
    const QRectF before = f->RectInMm();
    const QPoint start = right->PointMmToPointPx(before.center()).toPoint();
    const int changes = win.OrderChanges;
    QTest::mousePress(right, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(right, start + QPoint(5, 3));
    QTest::mouseMove(right, start + QPoint(12, 6));
    QTest::mouseRelease(right, Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 6));
    EXPECT_NE(f->RectInMm().topLeft(), before.topLeft());
    EXPECT_GT(win.OrderChanges, changes);
    EXPECT_EQ(ed->frameSelected(), f);
}

} // namespace
