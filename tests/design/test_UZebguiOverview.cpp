// The page-overview lists and the photo-book overview step: where a dragged
// page lands (tables), which drops the fixed pages allow, the drag
// directions and the long tap, and the step on a test window: spreads as
// thumbnails, a touch opening the editor on that page, a page dragged onto
// another exchanging them, the list update waiting for the end of a drag,
// and the photo actions on the whole book.
#include "AlbumDesignFixture.h"
#include "DesignTestSupport.h"

#include "UCtrlOverview.h"
#include "UDragObject.h"
#include "UZebguiOverview.h"

#include "UListTheme.h"
#include "UQzguiTouchScroll.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowDataSource.h"

#include <QDir>
#include <QSlider>

using namespace albumdesign;

namespace {

// --------------------------------------------------------------- rules

TEST(OverviewRules, ASinglePageElementReplacesInItsMiddleThirdsAndMovesAtItsSixths)
{
    // The element spans x 100 to 220 and y 50 to 250, so a sixth of its width is 20. The middle
    // zone runs from 120 to 200 with both ends included: 119 still moves before and 201 already
    // moves after.
    const QRectF r(100, 50, 120, 200);
    // The margins trim the marker of a replace to x 108..212 and y 58..212, where 212 is the
    // bottom 250 less 38. The insert markers keep that trimmed height but lie outside the element,
    // 20 wide: 80..100 before it and 220..240 after it.
    const QMarginsF m(8, 8, 8, 38);
    struct Case {
        const char* name;
        double x;
        TZebguiOverviewDragOp op;
        QRectF marker;
    };
    const Case cases[] = {
        { "left edge", 101, godo_moveBefore, QRectF(QPointF(80, 58), QPointF(100, 212)) },
        { "just inside the left sixth", 119, godo_moveBefore, QRectF(QPointF(80, 58), QPointF(100, 212)) },
        { "start of the middle", 120, godo_Replace, QRectF(QPointF(108, 58), QPointF(212, 212)) },
        { "centre", 160, godo_Replace, QRectF(QPointF(108, 58), QPointF(212, 212)) },
        { "end of the middle", 200, godo_Replace, QRectF(QPointF(108, 58), QPointF(212, 212)) },
        { "right sixth", 201, godo_moveAfter, QRectF(QPointF(220, 58), QPointF(240, 212)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TOverviewDropTarget t = TOverviewRules::singleTarget(r, m, QPointF(c.x, 120), 20);
        EXPECT_EQ(t.op, c.op);
        EXPECT_EQ(t.marker, c.marker);
    }
}

TEST(OverviewRules, ASpreadHasAZoneForEachPageAndTheSpineMovesAfterTheLeftPage)
{
    // 240 wide: halves of 120, each narrowed by 20 on both sides.
    const QRectF r(0, 0, 240, 100);
    // The replace zones are 20..100 and 140..220. The margins shape the markers only: a touch at x
    // 10 lies inside the left marker's span of 8..112 and still counts as the outer edge.
    const QMarginsF m(8, 8, 8, 8);
    struct Case {
        const char* name;
        double x;
        TZebguiOverviewDragOp op;
        int side;
        QRectF marker;
    };
    // Both sides of the spine give the same answer, after the left page with side 0, so a wobble
    // across x = 120 changes neither the target nor the marker. That marker is centred on the
    // spine, 110..130. At x 225 the point is past 220, so the page goes after the right one.
    const Case cases[] = {
        { "outer edge of the left page", 10, godo_moveBefore, 0, QRectF(QPointF(-20, 8), QPointF(0, 92)) },
        { "left page", 60, godo_Replace, 0, QRectF(QPointF(8, 8), QPointF(112, 92)) },
        { "spine, left side", 110, godo_moveAfter, 0, QRectF(QPointF(110, 8), QPointF(130, 92)) },
        { "spine, right side", 130, godo_moveAfter, 0, QRectF(QPointF(110, 8), QPointF(130, 92)) },
        { "right page", 180, godo_Replace, 1, QRectF(QPointF(128, 8), QPointF(232, 92)) },
        { "outer edge of the right page", 225, godo_moveAfter, 1, QRectF(QPointF(240, 8), QPointF(260, 92)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TOverviewDropTarget t = TOverviewRules::spreadTarget(r, m, QPointF(c.x, 50), 20);
        EXPECT_EQ(t.op, c.op);
        EXPECT_EQ(t.side, c.side);
        EXPECT_EQ(t.marker, c.marker);
    }
}

TEST(OverviewRules, AMoveTakesThePageOutFirst)
{
    struct Case {
        const char* name;
        int s, t;
        TZebguiOverviewDragOp op;
        bool exchange;
        int to;
    };
    // The result is an index in the list without the dragged page. Taking out page 1 shifts target
    // 4 to index 3, so "after" gives 4 and "before" gives 3. Taking out page 5 leaves target 2
    // where it is, so "after" gives 3 and "before" gives 2. An exchange shifts nothing and keeps
    // the target's own index.
    const Case cases[] = {
        { "forward, after the target: at its index", 1, 4, godo_moveAfter, false, 4 },
        { "backward, after the target: one past it", 5, 2, godo_moveAfter, false, 3 },
        { "forward, before the target: one short of it", 1, 4, godo_moveBefore, false, 3 },
        { "backward, before the target: at its index", 5, 2, godo_moveBefore, false, 2 },
        { "replace exchanges", 5, 2, godo_Replace, true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TOverviewRules::TMove m = TOverviewRules::dropMove(c.s, c.t, c.op);
        EXPECT_EQ(m.exchange, c.exchange);
        EXPECT_EQ(m.from, c.s);
        EXPECT_EQ(m.to, c.to);
    }
    // Dropping a page on itself, a negative index on either side and an operation outside the enum
    // all throw. Callers have to sort these out first, because no returned move stands for "do
    // nothing".
    EXPECT_THROW(TOverviewRules::dropMove(2, 2, godo_Replace), Exception);
    EXPECT_THROW(TOverviewRules::dropMove(-1, 2, godo_moveAfter), Exception);
    EXPECT_THROW(TOverviewRules::dropMove(1, -1, godo_moveBefore), Exception);
    EXPECT_THROW(TOverviewRules::dropMove(1, 2, TZebguiOverviewDragOp(7)), Exception);
}

TEST(OverviewRules, APageLandsNextToAFixedPageOnlyWhereTheOtherSideOfTheGapMoves)
{
    // A book: front cover and inside front cover fixed, four movable
    // pages, the back cover fixed.
    std::vector<std::unique_ptr<designtest::TestPage>> owned;
    // The rules work on raw pointers, so the pages are owned separately. Growth of the owning
    // vector moves the unique_ptrs but not the pages, and the pointers collected here stay valid.
    std::vector<TCustomizedPageBase*> pages;
    for (bool movable : { false, false, true, true, true, true, false }) {
        owned.push_back(std::make_unique<designtest::TestPage>(200, 200));
        owned.back()->customizable = movable;
        pages.push_back(owned.back().get());
    }
    struct Case {
        const char* name;
        int source, target;
        TZebguiOverviewDragOp op;
        bool droppable;
    };
    // Indexes 0, 1 and 6 are fixed, 2 to 5 can move. For a fixed target the page across the gap
    // decides: before page 1 that is the fixed page 0, so the drop is refused; after page 1 it is
    // page 2, so it is allowed. If the page across the gap is the dragged page itself, as with 2
    // after 1 or 5 before 6, the move would change nothing and is refused too.
    const Case cases[] = {
        { "before the inside cover: the front cover is fixed too", 4, 1, godo_moveBefore, false },
        { "after the inside cover: the first interior page moves", 4, 1, godo_moveAfter, true },
        { "after the inside cover, dragging the page behind it", 2, 1, godo_moveAfter, false },
        { "onto the fixed inside cover", 4, 1, godo_Replace, false },
        { "onto a movable page", 4, 2, godo_Replace, true },
        { "before a movable page", 5, 2, godo_moveBefore, true },
        { "a fixed page never moves", 0, 3, godo_Replace, false },
        { "onto itself", 3, 3, godo_Replace, false },
        { "after the back cover: nothing follows", 3, 6, godo_moveAfter, false },
        { "before the back cover", 3, 6, godo_moveBefore, true },
        { "before the back cover, dragging the page before it", 5, 6, godo_moveBefore, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TOverviewRules::isPageDroppable(pages, pages[size_t(c.source)], pages[size_t(c.target)], c.op),
                  c.droppable);
    }
    designtest::TestPage stray(200, 200);
    stray.customizable = false;
    // A target that is not in the list is an error of the caller, not a refused drop, so it throws
    // instead of returning false.
    EXPECT_THROW(TOverviewRules::isPageDroppable(pages, pages[3], &stray, godo_moveAfter), Exception);
}

TEST(OverviewRules, DragDirectionsLongTapAndFingerMoves)
{
    struct Dir {
        const char* name;
        bool enabled, scrollBox, tracksVert, touch, tracksHorz;
        bool vert, horz, longTap;
    };
    // A direction the list uses for scrolling cannot start a drag at once. The long tap stands in
    // for it, so it is on only when dragging is enabled and at least one direction is blocked:
    // without a scroll box both directions are free and no long tap is needed. Under touch the
    // vertical direction stays blocked even when the list tracks only sideways moves.
    const Dir dirs[] = {
        { "disabled", false, true, false, false, false, false, false, false },
        { "no scroll box", true, false, true, true, true, true, true, false },
        { "mouse, vertical list", true, true, false, false, false, true, true, false },
        { "touch, vertical list", true, true, true, true, false, false, true, true },
        { "touch, horizontal list", true, true, false, true, true, false, false, true },
    };
    for (const Dir& d : dirs) {
        SCOPED_TRACE(d.name);
        const bool v = TOverviewRules::dragVertOk(d.enabled, d.scrollBox, d.tracksVert, d.touch);
        const bool h = TOverviewRules::dragHorzOk(d.enabled, d.scrollBox, d.tracksHorz);
        EXPECT_EQ(v, d.vert);
        EXPECT_EQ(h, d.horz);
        EXPECT_EQ(TOverviewRules::dragLongTap(d.enabled, v, h), d.longTap);
    }
    struct Move {
        const char* name;
        QPointF delta;
        bool vert, horz;
        TOverviewRules::TMoveAnswer answer;
    };
    // The limits apply to each axis alone, not to the distance: (5, -5) is about 7 points long and
    // still keeps the press, and (50, 50) is about 71 points long and starts no drag. Crossing 50
    // counts only on an axis that may drag; otherwise the move just cancels the click.
    const Move moves[] = {
        { "5 points keep the press", QPointF(5, -5), true, true, TOverviewRules::ma_none },
        { "6 points cancel the click and the long tap", QPointF(6, 0), true, true, TOverviewRules::ma_cancelClick },
        { "51 points sideways start a drag", QPointF(-51, 3), false, true, TOverviewRules::ma_startDrag },
        { "51 points down where vertical belongs to scrolling", QPointF(0, 51), false, true,
          TOverviewRules::ma_cancelClick },
        { "50 points are not enough", QPointF(50, 50), true, true, TOverviewRules::ma_cancelClick },
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(TOverviewRules::pressMove(m.delta, m.vert, m.horz), m.answer);
    }
    // The edge bands: a tenth of the height, at most 50 points.
    EXPECT_EQ(TOverviewRules::autoScrollStep(300, 29), 30);
    // With a height of 300 the bands are 30 points: 29 scrolls, 31 does not, and 271 is inside the
    // lower band that starts at 270, where the step turns negative.
    EXPECT_EQ(TOverviewRules::autoScrollStep(300, 31), 0);
    EXPECT_EQ(TOverviewRules::autoScrollStep(300, 271), -30);
    EXPECT_EQ(TOverviewRules::autoScrollStep(1000, 49), 30);
    // A tenth of 1000 would be 100, but the band is capped at 50, so 60 is already outside it.
    EXPECT_EQ(TOverviewRules::autoScrollStep(1000, 60), 0);
}

TEST(OverviewRules, TheButtonBarShrinksOnNarrowOrLowScreens)
{
    struct Case {
        const char* name;
        double w, h;
        bool mobile;
        double scale;
    };
    // Either dimension can limit the scale. For the low screen it is the height: a tenth of 400 is
    // 40, and 40 over the bar's 61 gives the factor. At 610 high a tenth is exactly 61, so the
    // height does not limit and the 0.5 comes from the width alone. The mobile design has its own
    // width rule, as 400 wide still gives 0.8 there.
    const Case cases[] = {
        { "600 wide and high enough", 600, 610, false, 0.5 },
        { "wide and high", 1920, 1080, false, 1 },
        { "low", 1280, 400, false, 40.0 / 61 },
        { "mobile, narrow", 400, 900, true, 0.8 },
        { "mobile, wide", 800, 900, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(TCtrlOverviewBase::barScale(c.w, c.h, 61, c.mobile), c.scale, 1e-9);
    }
}

// ----------------------------------------------------- the overview step

struct AlbumOverviewFixture : DesignAlbumFixture {
    // Kept as a member so that the step is registered before a test opens it by its id and stays
    // so until the test ends.
    StepRegistration<TCtrlOverviewAlbum> regOverview { S::TCtrlOverviewAlbum };

    // Opens an eight-page book directly in the overview. The result is null if another step, or
    // none, is active afterwards, which is why the tests check it first and print the window's
    // errors.
    TCtrlOverviewAlbum* openOverview()
    {
        open(8, &S::TCtrlOverviewAlbum);
        return overview();
    }
    TCtrlOverviewAlbum* overview() { return dynamic_cast<TCtrlOverviewAlbum*>(win.ActiveStep().get()); }
    // The viewport point of an element's part: fx, fy in 0..1 of its rect.
    QPoint pointIn(TZebguiOverviewAlbumList* list, const QString& id, double fx, double fy)
    {
        // The element's rect is in content coordinates, while mouse events need viewport ones, so
        // it is converted at the moment of the call. Take the point only after the layout is
        // finished. On a spread, fx 0.3 falls on the left page, 0.5 on the spine and 0.75 on the
        // right page.
        auto item = list->RootFolder()->itemByPath(id, vf_required);
        const QRectF r = list->contentToViewport(item->FinalViewRect(vrt_Item));
        return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy).toPoint();
    }
    // Lays the list out and waits for the thumbnails of the spreads (the
    // covers' material pictures come from the lab, which this window has
    // not).
    ::testing::AssertionResult thumbnailsShown(TZebguiOverviewAlbumList* list)
    {
        // Each round drives the list by hand: it runs the window's queue, ticks the list's timer
        // and repaints at once. The layout has to be finished before the elements are looked at,
        // so a pending one goes straight to the next round.
        const bool ok = testsupport::waitFor([&] {
            win.RunQueue();
            list->onTimer();
            list->viewport()->repaint();
            if (list->isLayoutPending())
                return false;
            for (const char* id : { "03", "05", "07" }) {
                auto item = std::dynamic_pointer_cast<TZebguiOverviewAlbumItem>(
                    list->RootFolder()->itemByPath(QString::fromLatin1(id), vf_required));
                // A spread keeps one bitmap for each of its pages, and both must be there. With
                // only one of them a test could look at a page that is still blank.
                if (!item->fBmpCacheLastGood || !item->fBmpCacheLastGoodLeft)
                    return false;
            }
            return true;
        });
        if (ok)
            return ::testing::AssertionSuccess();
        // On a timeout the window's picture and the list's state go into the failure, to tell an
        // unfinished layout from an unpainted list or a question still waiting for its answer.
        win.grab().save(QStringLiteral("/tmp/shots/overview_album_failed.png"));
        return ::testing::AssertionFailure()
            << "thumbnails not drawn: list " << list->width() << "x" << list->height() << " visible "
            << list->isVisible() << " layout pending " << list->isLayoutPending() << " no item " << list->noItem()
            << " painted " << list->paintedElements().size() << " questions " << win.Questions.join('|').toStdString();
    }
    // A snapshot of the current page order. It holds the page pointers, so comparing two snapshots
    // shows which page moved where, not just that the count is the same.
    std::vector<TCustomizedPageBase*> pages()
    {
        std::vector<TCustomizedPageBase*> v;
        for (int i = 0; i < pageCount(); ++i)
            v.push_back(page(i));
        return v;
    }
};

TEST_F(AlbumOverviewFixture, TheBookShowsAsSpreadsAndATouchOpensTheEditorOnThatPage)
{
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_EQ(pageCount(), 8);
    EXPECT_EQ(ov->textTitle()->text(), QStringLiteral("Book Overview"));
    EXPECT_EQ(ov->buttonComplete()->text(), QStringLiteral("Complete Book"));
    EXPECT_EQ(ov->topBarTitle(), QStringLiteral("Book Overview"));
    TZebguiOverviewAlbumList* list = ov->AlbumOverviewList();
    ASSERT_NE(list, nullptr);
    auto root = list->RootFolder();
    // Eight pages give five elements: each cover stands alone and the six pages between them form
    // three spreads, 8 / 2 + 1.
    ASSERT_EQ(root->GetCount(), 5);
    struct Element {
        const char* id;
        int left, right; // page indexes, -1 none
        const char* style;
    };
    // The ids go up by two, one step for each pair of page places. The front cover fills the right
    // place of its element and the back cover the left place of its own, so the missing side must
    // come back as null.
    const Element elements[] = {
        { "01", -1, 0, "productoverviewalbumfront" }, { "03", 1, 2, "productoverviewalbumopen" },
        { "05", 3, 4, "productoverviewalbumopen" },   { "07", 5, 6, "productoverviewalbumopen" },
        { "09", 7, -1, "productoverviewalbumback" },
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(e.id);
        auto item = std::dynamic_pointer_cast<TZebguiOverviewAlbumItem>(
            root->itemByPath(QString::fromLatin1(e.id), vf_required));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->customizedPageLeft(), e.left < 0 ? nullptr : page(e.left));
        EXPECT_EQ(item->customizedPage(), e.right < 0 ? nullptr : page(e.right));
        EXPECT_EQ(item->getCtrlStyleIdFmx(), QString::fromLatin1(e.style));
    }
    ASSERT_TRUE(thumbnailsShown(list));
    // A spread is twice as wide as a cover alone.
    auto front = root->itemByPath(QStringLiteral("01"), vf_required)->FinalViewRect(vrt_Item);
    auto open = root->itemByPath(QStringLiteral("03"), vf_required)->FinalViewRect(vrt_Item);
    // The 16 is the part of the width that does not grow with the pages, so it is taken off both
    // before doubling: a cover 116 wide goes with a spread 216 wide.
    EXPECT_NEAR(open.width() - 16, 2 * (front.width() - 16), 2);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win.grab().save(QStringLiteral("/tmp/shots/overview_album.png"));

    // The left half of the third spread: page 4.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pointIn(list, QStringLiteral("05"), 0.3, 0.4));
    win.RunQueue();
    TCtrlDesignAlbum* ed = editor();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    // The touched page has index 3, yet the editor's current index is 4, the right page of the
    // same spread. The touched page is found as the panel's left page.
    EXPECT_EQ(ed->CurrentPageIndex(), 4);
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    EXPECT_EQ(panel->CurrentPageLeft(), page(3));
}

// A thumbnail is never put together in the paint handler: while the bitmap
// queue holds the page's build, the list shows its outline only; the
// thumbnail appears when the queue delivers the bitmap.
TEST_F(AlbumOverviewFixture, AnUncachedPageShowsItsOutlineUntilItsBitmapArrivesFromTheQueue)
{
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&win);
    TThreadTaskQueueBase* queue = src->bitmapTaskQueue();
    ASSERT_NE(queue, nullptr);
    auto* threaded = dynamic_cast<TThreadTaskQueue*>(queue);
    ASSERT_NE(threaded, nullptr);
    // The queue is paused before the step opens, so no thumbnail can be delivered ahead of the
    // first paint and the outline is sure to be seen.
    threaded->SetQueuePaused(true);
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    TZebguiOverviewAlbumList* list = ov->AlbumOverviewList();
    // Waits only for the layout and a first painted element. Waiting for thumbnails here would run
    // into the timeout, as the paused queue delivers none.
    ASSERT_TRUE(testsupport::waitFor([&] {
        list->onTimer();
        list->viewport()->repaint();
        return !list->isLayoutPending() && !list->paintedElements().empty();
    }));
    auto spread = std::dynamic_pointer_cast<TZebguiOverviewAlbumItem>(
        list->RootFolder()->itemByPath(QStringLiteral("03"), vf_required));
    ASSERT_NE(spread, nullptr);
    // The middle of the spread's right page, in the list's viewport.
    const QRectF r = list->contentToViewport(spread->FinalViewRect(vrt_Item));
    const QPoint middle = QPointF(r.left() + r.width() * 0.75, r.center().y()).toPoint();
    const QColor background = TListTheme::Current().folderHeader;
    list->viewport()->repaint();
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(middle), background) << "only the outline";
    EXPECT_EQ(spread->fBmpCacheLastGood, nullptr);
    // The painted outline must also have asked for the bitmap. Without a queued task the page
    // would stay blank after the queue goes on.
    EXPECT_TRUE(threaded->hasTasks()) << "the page waits on the bitmap queue";

    threaded->SetQueuePaused(false);
    ASSERT_TRUE(thumbnailsShown(list));
    list->viewport()->repaint();
    EXPECT_NE(list->viewport()->grab().toImage().pixelColor(middle), background) << "the page's thumbnail";
}

// The drag runs through the window's drag: the window system moves the page
// over the list and drops it (played here by the test window).
TEST_F(AlbumOverviewFixture, APageDraggedOntoAnotherExchangesThemAndTheListFollowsAfterTheDrag)
{
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    TZebguiOverviewAlbumList* list = ov->AlbumOverviewList();
    ASSERT_TRUE(thumbnailsShown(list));
    // Taken before the drag, because the order changes inside it and all later checks compare with
    // these pointers.
    const std::vector<TCustomizedPageBase*> before = pages();
    const int changes = win.OrderChanges;

    // The right page of the second spread (page 3) onto the right page of
    // the third (page 5).
    const QPoint from = pointIn(list, QStringLiteral("03"), 0.75, 0.4);
    const QPoint to = pointIn(list, QStringLiteral("05"), 0.75, 0.4);
    // The window calls this while the drag is running, which is inside the mouse move further
    // down. It uses the locals by reference, and a failed ASSERT leaves only this function, not
    // the test.
    win.DragPlay = [&](QMimeData& mime) {
        EXPECT_EQ(TOverviewPageMimeData::PageOf(&mime), before[2]) << "the drag carries the page";
        ASSERT_TRUE(list->dragRunning());
        EXPECT_TRUE(list->itemInDrag()->fIsItemInDrag);
        // The last argument tells a hover from a drop: false moves the page over the list and
        // leaves the target marked, true lets it go there.
        EXPECT_TRUE(dragEventsTo(list->viewport(), mime, to, false)) << "the list takes the page";
        EXPECT_EQ(list->dragOp(), godo_Replace);
        EXPECT_EQ(list->dragTargetPage(), before[4]);
        ASSERT_NE(list->dragTargetPanel(), nullptr);
        EXPECT_TRUE(list->dragTargetPanel()->isVisible());
        EXPECT_EQ(list->dragTargetPanel()->property("styleLookup").toString(),
                  QStringLiteral("dragDropReplaceStyle"));
        // An update asked during the drag waits for its end.
        list->updateTaskLaunch();
        // The reference is taken before the queue runs, so the check is about this very task: even
        // a run of the queue must not finish it while the drag lasts, since the update would
        // rebuild the elements the drag points to.
        IThreadTaskRef waiting = list->updateTask();
        win.RunQueue();
        EXPECT_FALSE(waiting->IsDone());
        EXPECT_TRUE(dragEventsTo(list->viewport(), mime, to, true)) << "dropped";
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // The list scrolls up and down under any pointer: a page moved aside
    // drags at once, one moved up or down waits for a long tap.
    EXPECT_TRUE(list->dragHorzOk());
    EXPECT_FALSE(list->dragVertOk());
    EXPECT_TRUE(list->longTapPending());
    // 60 points sideways is past the limit of 50 on the free axis, so this one move starts the
    // drag. The whole drag, with its drop, is over when the call returns.
    QTest::mouseMove(list->viewport(), from + QPoint(60, 0));
    ASSERT_EQ(win.DragsBegun, 1);
    EXPECT_EQ(win.DragSource, list);
    EXPECT_FALSE(win.DragImage.isNull()) << "the page's picture follows the finger";
    EXPECT_FALSE(list->dragRunning());
    // The target panel may not exist or may be hidden; both count as gone.
    EXPECT_FALSE(list->dragTargetPanel() && list->dragTargetPanel()->isVisible());
    std::vector<TCustomizedPageBase*> expected = before;
    // An exchange touches two places only, 2 and 4. A move would have shifted the page at index 3
    // as well.
    std::swap(expected[2], expected[4]);
    EXPECT_EQ(pages(), expected);
    for (int i = 0; i < pageCount(); ++i)
        EXPECT_EQ(page(i)->PageNum(), i + 1) << "pages numbered again";
    EXPECT_GT(win.OrderChanges, changes);
    // The drag is over, so the waiting update can now finish, but only through the queue. Reading
    // the elements before it is done would show the old order.
    IThreadTaskRef update = list->updateTask();
    ASSERT_TRUE(testsupport::waitFor([&] {
        win.RunQueue();
        return update->IsDone();
    }));
    auto item = std::dynamic_pointer_cast<TZebguiOverviewAlbumItem>(
        list->RootFolder()->itemByPath(QStringLiteral("03"), vf_required));
    EXPECT_EQ(item->customizedPage(), before[4]) << "the list shows the new order";
}

TEST_F(AlbumOverviewFixture, AMoveToTheSpineAndAFixedCoverTarget)
{
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    TZebguiOverviewAlbumList* list = ov->AlbumOverviewList();
    ASSERT_TRUE(thumbnailsShown(list));
    const std::vector<TCustomizedPageBase*> before = pages();
    ASSERT_FALSE(before[0]->IsMoveable()) << "the front cover stays in place";

    // Dropped on the front cover: refused, nothing moves.
    QPoint from = pointIn(list, QStringLiteral("05"), 0.75, 0.4);
    // The cover is a single element and 0.5 is its middle, so this asks for a replace of a fixed
    // page, which the rules refuse.
    const QPoint cover = pointIn(list, QStringLiteral("01"), 0.5, 0.4);
    win.DragPlay = [&](QMimeData& mime) {
        EXPECT_FALSE(dragEventsTo(list->viewport(), mime, cover, false));
        EXPECT_EQ(list->dragTargetPage(), nullptr);
        // The drop is sent although the hover was refused, to show that the list checks again and
        // does not rely on the earlier answer.
        EXPECT_FALSE(dragEventsTo(list->viewport(), mime, cover, true)) << "the drop is refused";
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // A move to the left starts a drag just as one to the right does; only the distance counts.
    QTest::mouseMove(list->viewport(), from + QPoint(-60, 0));
    ASSERT_EQ(win.DragsBegun, 1);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(-60, 0));
    EXPECT_EQ(pages(), before);

    // Page 5 (index 4) dropped on the spine of the second spread: after
    // page 2 (index 1), so at index 2.
    from = pointIn(list, QStringLiteral("05"), 0.75, 0.4);
    const QPoint spine = pointIn(list, QStringLiteral("03"), 0.5, 0.4);
    // Replaces the play of the first drag. It has to be set before the next press, because the
    // drag runs it from within the mouse move.
    win.DragPlay = [&](QMimeData& mime) {
        EXPECT_TRUE(dragEventsTo(list->viewport(), mime, spine, false));
        EXPECT_EQ(list->dragOp(), godo_moveAfter);
        EXPECT_EQ(list->dragTargetPanel()->property("styleLookup").toString(), QStringLiteral("dragDropInsertStyle"));
        EXPECT_TRUE(dragEventsTo(list->viewport(), mime, spine, true));
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(list->viewport(), from + QPoint(60, 0));
    ASSERT_EQ(win.DragsBegun, 2);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 0));
    std::vector<TCustomizedPageBase*> expected = before;
    // Taken out first, then put in, in the order the rules assume. Index 2 lies before the gap
    // left at 4, so it needs no correction: source 4 after target 1 gives 2.
    expected.erase(expected.begin() + 4);
    expected.insert(expected.begin() + 2, before[4]);
    EXPECT_EQ(pages(), expected);
}

TEST_F(AlbumOverviewFixture, OnATouchScreenALongTapStartsTheDragAndAMoveCancelsIt)
{
    // Set before the step opens, so that the list and the hint text are made for touch from the
    // start.
    win.UseMode = TQzUseMode::TouchScreen;
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    TZebguiOverviewAlbumList* list = ov->AlbumOverviewList();
    ASSERT_TRUE(list->dragLongTap());
    EXPECT_EQ(ov->textSubTitle()->text(),
              QStringLiteral("Drag pages to change their order or touch a page to edit. To start drag, move the "
                             "page to the left or to the right"));
    ASSERT_TRUE(thumbnailsShown(list));

    const QPoint at = pointIn(list, QStringLiteral("05"), 0.3, 0.4);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(list->longTapPending());
    // Six points are one more than a resting finger may move. The move is vertical, which belongs
    // to scrolling here, so it could not start a drag at any length.
    QTest::mouseMove(list->viewport(), at + QPoint(0, 6));
    EXPECT_FALSE(list->longTapPending()) << "6 points cancel the long tap";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 6));
    EXPECT_EQ(win.DragsBegun, 0);
    EXPECT_EQ(editor(), nullptr) << "no click either: the overview stays";

    // Both states last only as long as the drag, so they are noted from inside it and checked
    // afterwards.
    bool running = false;
    bool locked = false;
    win.DragPlay = [&](QMimeData&) {
        running = list->dragRunning();
        locked = TQzguiTouchScroll::TouchScrollLocked(list);
    };
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The pointer does not move after the press, so only the long tap can start this drag. The
    // 5000 ms are just the limit for slow machines.
    ASSERT_TRUE(testsupport::waitFor([&] { return win.DragsBegun == 1; }, 5000)) << "held 500 ms";
    EXPECT_TRUE(running);
    EXPECT_TRUE(locked) << "scrolling is locked for the drag";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(list->dragRunning());
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(list));
    EXPECT_EQ(editor(), nullptr) << "the drag is no click";
}

TEST_F(AlbumOverviewFixture, RemoveAllEmptiesTheWholeBookOnlyOnYesAndAutofillFillsItAgain)
{
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    // Counts the frames that hold a real photo: the frame must accept images, and its image must
    // be valid and not the window's own drop picture, which fills a frame without being a photo.
    auto photosPlaced = [&] {
        int n = 0;
        for (TCustomizedPageBase* p : pages())
            for (TCustomizedFrame* f : p->CustomizedFrameList())
                n += f->isImageCustomizable() && f->Image() && f->Image() != &win.drop
                     && f->Image()->IsImageValid();
        return n;
    };
    const int placed = photosPlaced();
    // With more than two photos placed, a count of zero later means more than a single emptied
    // frame or two.
    ASSERT_GT(placed, 2);
    const qsizetype asked = win.Questions.size();
    QTest::mouseClick(ov->buttonRemoveAll(), Qt::LeftButton);
    ASSERT_EQ(win.Questions.size(), asked + 1);
    EXPECT_EQ(win.Questions.back(), QStringLiteral("All images will be removed from frames.\r\nAre you sure ?"));
    win.Answer(false);
    // The answer "no" must leave the count as it was, and the question must come again at the next
    // click.
    EXPECT_EQ(photosPlaced(), placed);
    QTest::mouseClick(ov->buttonRemoveAll(), Qt::LeftButton);
    win.Answer(true);
    EXPECT_EQ(photosPlaced(), 0) << "every page, not one spread";
    QTest::mouseClick(ov->buttonAutofill(), Qt::LeftButton);
    // Compares the number of photos only. Which photo lands in which frame may differ from before.
    EXPECT_EQ(photosPlaced(), placed);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(AlbumOverviewFixture, TheThumbnailBarSetsTheSizeAndADoubleClickResetsIt)
{
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    QSlider* bar = ov->trackBarThumbSize();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 50);
    EXPECT_EQ(bar->maximum(), 400);
    // 250 is inside the range and differs from the reset value of 100, so both the write to the
    // window's setting and the later reset can be seen.
    bar->setValue(250);
    EXPECT_EQ(win.ThumbOvw, 250);
    QTest::mouseDClick(bar, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(win.ThumbOvw, 100);
}

TEST_F(AlbumOverviewFixture, TheMobileDesignHasNoTitleNorThumbnailBar)
{
    win.SetDesign(zebd_mobile);
    TCtrlOverviewAlbum* ov = openOverview();
    ASSERT_NE(ov, nullptr) << win.Errors.join('\n').toStdString();
    // These accessors return null in the mobile design, so code that uses them has to check first.
    EXPECT_EQ(ov->textTitle(), nullptr);
    EXPECT_EQ(ov->trackBarThumbSize(), nullptr);
    EXPECT_EQ(win.findChild<QWidget*>(QStringLiteral("LayoutTitle")), nullptr);
    EXPECT_NE(ov->AlbumOverviewList(), nullptr);
}

TEST_F(AlbumOverviewFixture, TheEditorsPageStripShowsTheSpreadsAndATouchTurnsToOne)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    TZebguiOverviewAlbumList* strip = ed->pageStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(ed->overviewCtrl(), strip) << "frame and page changes repaint it";
    EXPECT_FALSE(strip->showDesc());
    EXPECT_FALSE(strip->dragEnabled());
    ASSERT_EQ(strip->RootFolder()->GetCount(), 5);
    // A click needs only the elements' places, so the thumbnails are not waited for here.
    ASSERT_TRUE(testsupport::waitFor([&] {
        strip->onTimer();
        return !strip->isLayoutPending() && !strip->paintedElements().empty();
    }));
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pointIn(strip, QStringLiteral("07"), 0.75, 0.5));
    // 0.75 of the element with the pages 5 and 6 is its right page, index 6.
    EXPECT_EQ(ed->CurrentPageIndex(), 6);
    EXPECT_EQ(editor(), ed) << "the editor stays";
    win.grab().save(QStringLiteral("/tmp/shots/design_album_strip.png"));
    // A pair of pages added: one more spread in the strip.
    ASSERT_TRUE(ed->buttonPageAdd()->isEnabled());
    QTest::mouseClick(ed->buttonPageAdd(), Qt::LeftButton);
    win.RunQueue();
    // Pages are added in pairs, so the formula stays exact: 8 pages give 5 elements and 10 give 6.
    EXPECT_EQ(strip->RootFolder()->GetCount(), pageCount() / 2 + 1);
}

} // namespace
