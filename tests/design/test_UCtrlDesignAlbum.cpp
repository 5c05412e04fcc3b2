// The photo-book design step on a window whose catalogue knows one book
// size with its backgrounds and page models: spread navigation, the
// selection of a frame of another page, the tool states, the change
// plumbing (the order changed, one strip repaint, nothing left waiting at
// the close), pairs of pages added and removed, and the latest background
// choice winning.
#include "AlbumDesignFixture.h"

using namespace albumdesign;

namespace {

// A spread goes by the even index of its right page, with the left page one below it. In this book
// of 8 pages the stops are 0, 2, 4, 6 and 8, and the two ends show a single cover each.
TEST_F(DesignAlbumFixture, ABookOpensOnItsFrontCoverAndTurnsBySpread)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_EQ(pageCount(), 8); // covers, inside covers, four interior pages
    // The cast is unchecked, so it relies on the album step building a double-page panel.
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    EXPECT_EQ(ed->CurrentPageIndex(), 0);
    EXPECT_EQ(panel->CurrentPageLeft(), nullptr);
    EXPECT_EQ(panel->GetCurrentPage(), page(0));
    EXPECT_EQ(ed->pagePanelStyleLookup(panel), QStringLiteral("productoverviewalbumfront"));
    EXPECT_FALSE(ed->buttonBack()->isEnabled());
    EXPECT_TRUE(ed->buttonNext()->isEnabled());
    EXPECT_EQ(win.findChild<QPushButton*>(QStringLiteral("ButtonBreadcrumbNext")), nullptr);

    // One click moves two indexes, from the lone cover at 0 to the spread of pages 1 and 2.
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
    // Page 5 is the left page of a spread, so an odd index is rounded up: asking for 5 lands on 6,
    // and Back then leads to 4.
    ed->goToPageIndex(5);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    QTest::mouseClick(ed->buttonBack(), Qt::LeftButton);
    EXPECT_EQ(ed->CurrentPageIndex(), 4);
    // Index 8 equals the page count: there is no page(8) for the right side, and the back cover,
    // page(7), stands alone on the left.
    ed->goToPageIndex(8);
    EXPECT_EQ(panel->GetCurrentPage(), nullptr);
    EXPECT_EQ(panel->CurrentPageLeft(), page(7));
    EXPECT_EQ(ed->pagePanelStyleLookup(panel), QStringLiteral("productoverviewalbumback"));
    EXPECT_FALSE(ed->buttonNext()->isEnabled());
    // An odd 9 would round up to 10, past the last stop at 8. Both refused jumps must leave the
    // book where it was, which the last check reads.
    EXPECT_THROW(ed->goToPageIndex(9), Exception);
    EXPECT_THROW(ed->goToPageIndex(-2), Exception);
    EXPECT_EQ(ed->CurrentPageIndex(), 8);
}

TEST_F(DesignAlbumFixture, ASpreadIsShownWithItsPhotosAndTools)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    // Index 4 puts page(3) in the left control, the page whose photo frame is sampled below.
    ed->goToPageIndex(4);
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    TZebguiCustomizedPage* left = panel->CtrlCustomizedPageLeft();
    TCustomizedFrame* f = firstPhotoFrame(page(3));
    ASSERT_NE(f, nullptr);
    // The frame is measured in millimetres on its page, so the control converts its centre to a
    // pixel of its own. The grab of the same control is then read at that point.
    const QPoint inFrame = left->PointMmToPointPx(f->RectInMm().center()).toPoint();
    // Every picture drawn: the photo's colour shows in its frame.
    const QColor expected = static_cast<ColourImage*>(f->Image())->fColour;
    // Pictures arrive through the task queue, so each round runs the queue and grabs again. Red
    // and blue may be off by less than 30 each, which leaves room for scaling and smoothing.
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
    // The book is still on its front cover here, and page(5) is the left page of spread 6, so the
    // selection has to turn the book before it can hold the frame.
    TCustomizedFrame* far = firstPhotoFrame(page(5));
    ASSERT_NE(far, nullptr);
    ed->setFrameSelected(far);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    EXPECT_EQ(ed->frameSelected(), far);
    // A frame of no page of the book cannot be reached.
    TCustomizedAlbumPage stray(product, &win, 99);
    // The page is given the real product and window but was not put into the pages list, which is
    // what makes its frame unreachable. Being declared later, the frame is destroyed before its
    // page.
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
    // A button that does not exist counts as disabled. The first loop therefore also accepts a
    // missing button, while the second one needs each button to be both present and enabled.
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
    // Whether a photo frame can move depends on the page model, so the tool state is compared with
    // the frame's own answer and not with a fixed value.
    EXPECT_EQ(ed->toolStates().frameMove, photo->isMoveableAndResizable());

    // Zoom in then out comes back to the start; each step reaches the order.
    const float zoom = photo->ImageEffects()->Zoom();
    // Taken just before the two zoom steps, so that the difference of 2 at the end belongs to them
    // alone.
    const int changes = win.OrderChanges;
    ed->photoZoom(true);
    EXPECT_GT(photo->ImageEffects()->Zoom(), zoom);
    ed->photoZoom(false);
    // The zoom is a float and has been changed twice, so rounding may keep it from being exactly
    // the start value.
    EXPECT_NEAR(photo->ImageEffects()->Zoom(), zoom, 1e-6);
    EXPECT_EQ(win.OrderChanges, changes + 2);
}

TEST_F(DesignAlbumFixture, ChangesOfPagesOffScreenQueueOneStripRepaintCancelledAtTheClose)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    // An empty widget is enough as the strip, since the test follows the queued task and not what
    // is painted.
    QWidget strip;
    ed->setOverviewCtrl(&strip);
    TCustomizedFrame* far = firstPhotoFrame(page(5));
    ASSERT_NE(far, nullptr);
    // A page without a control is off screen. Without this condition the changes below would not
    // be those of a hidden page.
    ASSERT_EQ(ed->pageControlFromPage(page(5)), nullptr);
    const int changes = win.OrderChanges;
    for (int i = 0; i < 10; ++i)
        ed->frameChanged(far);
    // Every change reached the order (and so its backup).
    EXPECT_EQ(win.OrderChanges, changes + 10);
    EXPECT_TRUE(ed->overviewRepaintPending());
    int queued = 0;
    // Counts the timer rounds until the queue is empty. The limit of 20 ends the loop if a task
    // keeps queueing itself again, and the count check then fails instead of the test hanging.
    while (win.GuiTaskQueue()->hasTasks() && queued < 20) {
        win.TimerQueueTimer();
        ++queued;
    }
    EXPECT_EQ(queued, 1);
    EXPECT_FALSE(ed->overviewRepaintPending());

    // A repaint still waiting at the close is cancelled (the step change
    // is queued first here, so it runs before the repaint).
    win.goWorkflowStep(&S::TCtrlAlbumTheme, false, true);
    // The step change is only queued so far, so the editor is still the active step and can take
    // one more change.
    ASSERT_EQ(editor(), ed);
    ed->frameChanged(far);
    ASSERT_TRUE(ed->overviewRepaintPending());
    // The reference is taken while the editor is open, because the task's cancel flag is read
    // after the editor has been left and can no longer be asked.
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
    // page(4) is the right page of the shown spread. The new pair goes in behind it as indexes 5
    // and 6, so this page keeps its place and the book turns to 6.
    TCustomizedPageBase* before = page(4);
    const int changes = win.OrderChanges;
    QTest::mouseClick(ed->buttonPageAdd(), Qt::LeftButton);
    ASSERT_EQ(pageCount(), 10) << win.Errors.join('\n').toStdString();
    EXPECT_EQ(page(4), before);
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    EXPECT_GT(win.OrderChanges, changes);
    // Page numbers start at 1 and follow the list without gaps, so the pages behind the insertion
    // must be renumbered too.
    for (int i = 0; i < pageCount(); ++i)
        EXPECT_EQ(page(i)->PageNum(), i + 1);
    // Six printed pages: the book is full.
    EXPECT_FALSE(ed->buttonPageAdd()->isEnabled());

    ASSERT_TRUE(ed->buttonPageRemove()->isEnabled());
    // The left page of the spread about to be removed. Afterwards the pointer serves only as a
    // value to look up in the list.
    TCustomizedPageBase* newLeft = page(5);
    QTest::mouseClick(ed->buttonPageRemove(), Qt::LeftButton);
    ASSERT_EQ(win.Questions.size(), 1);
    // A refusal keeps all ten pages; the second click has to ask again before the spread goes.
    win.Answer(false);
    EXPECT_EQ(pageCount(), 10);
    QTest::mouseClick(ed->buttonPageRemove(), Qt::LeftButton);
    win.Answer(true);
    EXPECT_EQ(pageCount(), 8);
    EXPECT_EQ(product->GetPagesList()->IndexOf(newLeft), -1);
    // The index stays at 6, which now shows the pages that had been pushed back to 7 and 8.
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
    // page(4) belongs to another spread, so its background is the reference for showing that a
    // single choice stays on the selected page.
    FondAlbum2* otherBefore = dynamic_cast<TCustomizedAlbumPageBase*>(page(4))->BgAlbum();
    ed->backgroundCategoryOpen();
    ASSERT_NE(ed->backgroundGrid(), nullptr);
    TZebguiAlbumBackground* grid = ed->backgroundGrid();
    ASSERT_EQ(grid->thumbCount(), 3);
    auto tapBackground = [&](int i) {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(i).center().toPoint());
    };
    tapBackground(0);
    // The first choice must still be waiting when the second one comes; had it already run,
    // nothing would be left to replace. The queue then applies 303, the third background.
    ASSERT_TRUE(ed->backgroundTaskWaiting());
    tapBackground(2);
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
    tapBackground(1);
    win.RunQueue();
    for (int i = 0; i < pageCount(); ++i) {
        auto* p = dynamic_cast<TCustomizedAlbumPageBase*>(page(i));
        SCOPED_TRACE(i);
        // Pages that cannot be customized or are of another page class are passed over; the others
        // must carry 302, the second background.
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
    // Mouse events and page geometry need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    TCustomizedFrame* f = nullptr;
    // There is no break, so the last movable frame of the list is taken.
    for (TCustomizedFrame* c : page(4)->CustomizedFrameList())
        if (c->isMoveableAndResizable())
            f = c;
    if (!f)
        GTEST_SKIP() << "the page model gave no movable frame";
    const QRectF before = f->RectInMm();
    const QPoint start = right->PointMmToPointPx(before.center()).toPoint();
    const int changes = win.OrderChanges;
    // The positions are offsets from the same start point, not from each other, so the whole drag
    // is 12 pixels right and 6 down.
    QTest::mousePress(right, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(right, start + QPoint(5, 3));
    QTest::mouseMove(right, start + QPoint(12, 6));
    QTest::mouseRelease(right, Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 6));
    // Checks that the frame moved, not how far, so the result does not depend on the scale of the
    // page on screen.
    EXPECT_NE(f->RectInMm().topLeft(), before.topLeft());
    EXPECT_GT(win.OrderChanges, changes);
    EXPECT_EQ(ed->frameSelected(), f);
}

} // namespace
