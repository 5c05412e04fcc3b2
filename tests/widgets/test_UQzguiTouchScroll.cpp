// Touch scrolling and its users: a press that the area scrolled away from
// is no click, a tap on a gliding area stops it and selects nothing, the
// lock stops a glide and is idempotent; and the font list the text editors
// offer.
#include "TestSupport.h"
#include "UQzFonts.h"
#include "UQzguiButton.h"
#include "UQzguiTouchScroll.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A control that clicks by the guard's rule.
class GuardedCtrl : public QWidget {
public:
    GuardedCtrl(QAbstractScrollArea* area, QWidget* parent)
        : QWidget(parent)
        , fArea(area)
    {
    }
    int clicks = 0;

protected:
    // The guard gets the area at the press as well as the control, so the release can be judged
    // against what the area did in between. Every press has to go through here before clickAllowed
    // is asked.
    void mousePressEvent(QMouseEvent*) override { fGuard.press(this, fArea); }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (fGuard.clickAllowed(this))
            ++clicks;
    }

private:
    QAbstractScrollArea* fArea;
    // Carries the state from a press to its release, so it lives as long as the control and is not
    // a local of either handler.
    TTouchClickGuard fGuard;
};

// The widgets are plain pointers because setWidget hands content to the area, and ctrl and tile
// are children of content; the area's destruction frees all three. The content is 3000 high in an
// area of 300, which leaves plenty of vertical range to scroll.
struct TouchScroll : ::testing::Test {
    QScrollArea area;
    QWidget* content = new QWidget;
    GuardedCtrl* ctrl = nullptr;
    TTileButton* tile = nullptr;
    int tileClicks = 0;

    void SetUp() override
    {
        area.resize(300, 300);
        content->resize(280, 3000);
        ctrl = new GuardedCtrl(&area, content);
        ctrl->setGeometry(10, 10, 200, 100);
        tile = new TTileButton(nullptr, QStringLiteral("btntilewhite"), content);
        tile->setGeometry(10, 150, 200, 100);
        QObject::connect(tile, &QAbstractButton::clicked, [this] { ++tileClicks; });
        // The content has its size and children before it is handed over, and the area is shown
        // only afterwards, so one show() makes them all visible.
        area.setWidget(content);
        TQzguiTouchScroll::Enable(&area);
        area.show();
    }
    // The animation is given five seconds, so it is still under way when a test taps or locks
    // right after starting it.
    void glide() { QScroller::scroller(area.viewport())->scrollTo(QPointF(0, 2000), 5000); }
};

TEST_F(TouchScroll, PressScrollAndReleaseFiresNoClick)
{
    struct Case {
        const char* name;
        int scrollBy;
        int clicks;
    } cases[] = { { "still", 0, 1 }, { "scrolled under the finger", 40, 0 } };
    // Both cases share one set of widgets, so the bar goes back to 0 and the clicks are counted as
    // differences from the values before the press.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.verticalScrollBar()->setValue(0);
        const int before = ctrl->clicks;
        const int tileBefore = tileClicks;
        QTest::mousePress(ctrl, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(50, 50));
        area.verticalScrollBar()->setValue(c.scrollBy);
        // The position is local to the widget, so the release is inside it in both cases. After
        // scrolling by 40 the control's top is at -30 instead of 10, yet (50, 50) still hits it:
        // only the scrolling can refuse the click, not a release outside.
        QTest::mouseRelease(ctrl, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(50, 50));
        EXPECT_EQ(ctrl->clicks - before, c.clicks);
        EXPECT_EQ(tileClicks - tileBefore, c.clicks) << "the tile button follows the same rule";
    }
}

TEST_F(TouchScroll, ATapOnAGlidingAreaStopsItAndSelectsNothing)
{
    glide();
    ASSERT_TRUE(TQzguiTouchScroll::TouchScrollRunning(&area));
    QTest::mouseClick(ctrl, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollRunning(&area)) << "the glide stopped";
    EXPECT_EQ(ctrl->clicks, 0);
    // Same control and same point as the first tap; the only difference is that the area is now at
    // rest.
    QTest::mouseClick(ctrl, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(ctrl->clicks, 1) << "the next tap selects";
}

TEST_F(TouchScroll, LockingStopsAGlideAndTwiceChangesNothing)
{
    EXPECT_FALSE(TQzguiTouchScroll::StopTouchScrollRunning(&area)) << "nothing running";
    glide();
    TQzguiTouchScroll::SetTouchScrollLocked(&area, true);
    EXPECT_TRUE(TQzguiTouchScroll::TouchScrollLocked(&area));
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollRunning(&area));
    // Read after the first lock has stopped the glide, so a second lock that moved the content or
    // let the glide go on would show as a changed value.
    const int pos = area.verticalScrollBar()->value();
    TQzguiTouchScroll::SetTouchScrollLocked(&area, true);
    EXPECT_TRUE(TQzguiTouchScroll::TouchScrollLocked(&area));
    EXPECT_EQ(area.verticalScrollBar()->value(), pos);
    TQzguiTouchScroll::SetTouchScrollLocked(&area, false);
    TQzguiTouchScroll::SetTouchScrollLocked(&area, false);
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(&area));
}

// Drags as the window receives them, from whatever pointer the screen
// reports: a mouse's button (also what a touch screen that reports itself as
// a mouse gives) or a finger on a touch screen.
struct WindowDrag : ::testing::Test {
    QWidget win;
    QScrollArea* area = new QScrollArea(&win);
    QWidget* content = new QWidget;
    QPushButton* button = new QPushButton(QStringLiteral("photo"), content);
    int clicks = 0;

    void SetUp() override
    {
        win.resize(400, 400);
        area->setGeometry(0, 0, 400, 400);
        content->resize(380, 6000);
        button->setGeometry(10, 100, 300, 200);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        area->setWidget(content);
        TQzguiTouchScroll::Enable(area);
        win.show();
        // The drags are sent to the native window handle, so the window has to exist and be
        // exposed first. A failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    }
    QScrollBar* bar() { return area->verticalScrollBar(); }
    QScroller::State state() { return QScroller::scroller(area->viewport())->state(); }
    // The pointer pressed at from and moved by `by` in steps of stepMs.
    void drag(QPoint from, QPoint by, int steps, int stepMs, QPointingDevice* finger = nullptr)
    {
        QWindow* w = win.windowHandle();
        if (finger) {
            // touchEvent returns a temporary sequence that sends its event when it is destroyed at
            // the end of the statement. Each line here therefore delivers one separate touch
            // event, with point id 0 standing for the same finger throughout.
            QTest::touchEvent(w, finger).press(0, from);
            // Multiplying before dividing keeps the rounding from adding up over the steps, and
            // the last step lands exactly on from + by: -200 in 20 steps gives -10, -20, up to
            // -200. The release then happens where the last move ended.
            for (int i = 1; i <= steps; ++i) {
                QTest::qWait(stepMs);
                QTest::touchEvent(w, finger).move(0, from + by * i / steps);
            }
            QTest::touchEvent(w, finger).release(0, from + by);
            return;
        }
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        // (at a hand's pace: the content follows the pointer on the
        // scroller's own clock)
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(stepMs);
            QTest::mouseMove(w, from + by * i / steps, stepMs);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by, stepMs);
    }
    // Waits until the scroller is at rest. Setting the bar back while it still animates would let
    // the next frame overwrite the value. False means the wait ran out, which is why callers
    // assert it.
    bool settled()
    {
        return testsupport::waitFor([&] { return state() == QScroller::Inactive; });
    }
};

TEST_F(WindowDrag, ADragOfAnyPointerScrollsAndIsNoClick)
{
    struct Case {
        const char* name;
        bool touch;
    } cases[] = { { "a mouse's button", false }, { "a finger on a touch screen", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar()->setValue(0);
        QPointingDevice* finger = c.touch ? QTest::createTouchDevice() : nullptr;
        // Up by 200 pixels over the photo, slowly: no glide to speak of.
        drag(QPoint(150, 250), QPoint(0, -200), 20, 20, finger);
        // Waits rather than reading at once, as the content can lag behind the pointer. At least
        // 150 of the 200 pixels have to arrive; the exact end position is left open.
        EXPECT_TRUE(testsupport::waitFor([&] { return bar()->value() >= 150; })) << bar()->value();
        ASSERT_TRUE(settled());
        EXPECT_EQ(clicks, 0) << "a drag over a button is no click";
        // The press landed on the button, so besides not clicking, it must not be left drawn as
        // pressed once the scrolling has taken over.
        EXPECT_FALSE(button->isDown());
    }
}

TEST_F(WindowDrag, AFlickGlidesOnAndAPressStopsItWithoutAClick)
{
    const QPoint at(150, 350);
    // Fast: 300 pixels in 60 ms.
    drag(at, QPoint(0, -300), 6, 10);
    ASSERT_TRUE(testsupport::waitFor([&] { return TQzguiTouchScroll::TouchScrollRunning(area); }));
    const int released = bar()->value();
    // The bar has to gain more than 50 pixels after the release; a smaller change could be the
    // content just catching up with the pointer.
    EXPECT_TRUE(testsupport::waitFor([&] { return bar()->value() > released + 50; })) << "it glides on";
    ASSERT_TRUE(TQzguiTouchScroll::TouchScrollRunning(area));
    // A tap on the button (now somewhere above) while the list glides.
    button->move(10, bar()->value() + 100);
    // The button was placed 100 pixels below the top of the view and is 200 high, so it covers 100
    // to 300 and the tap at 200 hits its middle. That leaves about 100 pixels for the glide to
    // move on before the press arrives.
    QTest::mouseClick(win.windowHandle(), Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollRunning(area)) << "the glide stopped";
    const int stopped = bar()->value();
    EXPECT_EQ(clicks, 0) << "the tap that stops a glide selects nothing";
    // Time for a glide that was only paused to resume and show itself as a changed position.
    QTest::qWait(100);
    EXPECT_EQ(bar()->value(), stopped) << "it stays where the tap stopped it";
    QTest::mouseClick(win.windowHandle(), Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_EQ(clicks, 1) << "the next tap clicks";
}

TEST_F(WindowDrag, APressThatMovesLessThanTheDragDistanceIsATap)
{
    // The limit comes from the platform's style hints, so the cases are built around it. With a
    // distance of 10 they move 0, 9 and 40 pixels.
    const int slop = QGuiApplication::styleHints()->startDragDistance();
    struct Case {
        const char* name;
        int by;
        int clicks;
    } cases[] = { { "still", 0, 1 }, { "a tremble", slop - 1, 1 }, { "a drag", slop + 30, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar()->setValue(0);
        clicks = 0;
        drag(QPoint(150, 200), QPoint(0, -c.by), 3, 30);
        ASSERT_TRUE(settled());
        EXPECT_EQ(clicks, c.clicks);
        // Ties the two outcomes together: the area has scrolled exactly when no click is expected,
        // so a gesture can't count as both or as neither.
        EXPECT_EQ(bar()->value() > 0, c.clicks == 0) << bar()->value();
    }
}

// Content that takes the finger for itself (a picture moved inside its
// thumbnail): it locks the area at the press and unlocks it at the release.
class LockingCtrl : public QWidget {
public:
    LockingCtrl(QAbstractScrollArea* area, QWidget* parent)
        : QWidget(parent)
        , fArea(area)
    {
    }
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { TQzguiTouchScroll::SetTouchScrollLocked(fArea, true); }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    // Qt keeps sending the mouse to the widget that was pressed, so this release arrives even when
    // the pointer has left it. In the test below the control covers 320 to 380 and the drag ends
    // at 150; without that the area would stay locked.
    void mouseReleaseEvent(QMouseEvent*) override { TQzguiTouchScroll::SetTouchScrollLocked(fArea, false); }

private:
    QAbstractScrollArea* fArea;
};

TEST_F(WindowDrag, ContentThatLocksTheAreaMovesAndTheAreaStays)
{
    auto* picture = new LockingCtrl(area, content);
    picture->setGeometry(10, 320, 300, 60);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden control would get no press. It sits below the button, which ends at 300.
    picture->show();
    drag(QPoint(150, 350), QPoint(0, -200), 10, 10);
    // The drag has ten steps; one move may be missing, but the others must reach the control and
    // not be taken by the area.
    EXPECT_GE(picture->moves, 9) << "the picture followed the finger";
    QTest::qWait(100);
    EXPECT_EQ(bar()->value(), 0) << "the area did not scroll";
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(area));
    // Unlocked, the same drag beside it scrolls.
    drag(QPoint(150, 250), QPoint(0, -200), 10, 30);
    EXPECT_TRUE(testsupport::waitFor([&] { return bar()->value() > 100; }));
}

TEST_F(WindowDrag, ADragAcrossAStripThatCannotScrollThatWayScrollsTheBoxAroundIt)
{
    auto* strip = new QScrollArea(content);
    strip->setGeometry(0, 0, 380, 120);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pages = new QWidget;
    pages->resize(3000, 100);
    strip->setWidget(pages);
    // Both the strip and the area around it now have touch scrolling, so each drag has to be given
    // to one of them by its direction. The pages are 3000 wide in a strip of 380, so sideways
    // there is ample range.
    TQzguiTouchScroll::Enable(strip);
    strip->show();
    // Up across the strip: the box scrolls.
    drag(QPoint(150, 60), QPoint(0, -50), 10, 30);
    EXPECT_TRUE(testsupport::waitFor([&] { return bar()->value() >= 30; })) << bar()->value();
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
    // The area must be at rest before its bar is set back to 0, or a leftover movement would spoil
    // the check that the sideways drag leaves it there.
    ASSERT_TRUE(settled());
    // Along the strip: the strip scrolls.
    bar()->setValue(0);
    drag(QPoint(300, 60), QPoint(-200, 0), 10, 30);
    EXPECT_TRUE(testsupport::waitFor([&] { return strip->horizontalScrollBar()->value() >= 150; }));
    EXPECT_EQ(bar()->value(), 0);
}

TEST(FontList, OneEntryPerScalableFamilyWithoutVerticalVariantsSortedByCode)
{
    // The bool of each pair tells whether the family is scalable; those with false are dropped, as
    // "Fixed" is. Order and equality go by character code, so "Zapf" (Z is 90) comes before
    // "arial" (a is 97), and "Noto" and "noto" stay two entries.
    struct Case {
        const char* name;
        QList<QPair<QString, bool>> families;
        QStringList expected;
    } cases[] = {
        { "a family listed per style", { { "DejaVu Sans", true }, { "DejaVu Sans", true }, { "DejaVu Sans", true } },
          { "DejaVu Sans" } },
        { "vertical variant left out", { { "@MS Mincho", true }, { "MS Mincho", true } }, { "MS Mincho" } },
        { "bitmap fonts left out", { { "Fixed", false }, { "Liberation Mono", true } }, { "Liberation Mono" } },
        { "upper case before lower case", { { "arial", true }, { "Zapf", true }, { "Bitstream", true } },
          { "Bitstream", "Zapf", "arial" } },
        { "case-sensitive duplicates", { { "Noto", true }, { "noto", true } }, { "Noto", "noto" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList list;
        TPlatformExtensions::AddFontFamilies(list, c.families);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(FontList, TheInstalledFamiliesAreUniqueAndSorted)
{
    QStringList list;
    TPlatformExtensions::GetSystemFonts(list);
    ASSERT_FALSE(list.isEmpty()) << "the bundled font at least";
    QStringList sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(list, sorted);
    // removeDuplicates returns how many entries it took out, so 0 means that the list was unique.
    // It changes the list, so it runs after the comparison with the sorted copy.
    EXPECT_EQ(list.removeDuplicates(), 0);
    for (const QString& f : list)
        EXPECT_FALSE(f.startsWith(QLatin1Char('@')));
}

} // namespace
