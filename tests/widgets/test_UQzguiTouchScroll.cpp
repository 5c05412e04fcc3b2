// Touch scrolling and its users: a press that the area scrolled away from
// is no click, a tap on a gliding area stops it and selects nothing, the
// lock stops a glide and is idempotent; and the font list the text editors
// offer.
#include "UQzFonts.h"
#include "UQzguiButton.h"
#include "UQzguiTouchScroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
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
    void mousePressEvent(QMouseEvent*) override { fGuard.press(this, fArea); }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (fGuard.clickAllowed(this))
            ++clicks;
    }

private:
    QAbstractScrollArea* fArea;
    TTouchClickGuard fGuard;
};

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
        area.setWidget(content);
        TQzguiTouchScroll::Enable(&area);
        area.show();
    }
    void glide() { QScroller::scroller(area.viewport())->scrollTo(QPointF(0, 2000), 5000); }
};

TEST_F(TouchScroll, PressScrollAndReleaseFiresNoClick)
{
    struct Case {
        const char* name;
        int scrollBy;
        int clicks;
    } cases[] = { { "still", 0, 1 }, { "scrolled under the finger", 40, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.verticalScrollBar()->setValue(0);
        const int before = ctrl->clicks;
        const int tileBefore = tileClicks;
        QTest::mousePress(ctrl, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(50, 50));
        area.verticalScrollBar()->setValue(c.scrollBy);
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
    const int pos = area.verticalScrollBar()->value();
    TQzguiTouchScroll::SetTouchScrollLocked(&area, true);
    EXPECT_TRUE(TQzguiTouchScroll::TouchScrollLocked(&area));
    EXPECT_EQ(area.verticalScrollBar()->value(), pos);
    TQzguiTouchScroll::SetTouchScrollLocked(&area, false);
    TQzguiTouchScroll::SetTouchScrollLocked(&area, false);
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(&area));
}

TEST(FontList, OneEntryPerScalableFamilyWithoutVerticalVariantsSortedByCode)
{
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
    EXPECT_EQ(list.removeDuplicates(), 0);
    for (const QString& f : list)
        EXPECT_FALSE(f.startsWith(QLatin1Char('@')));
}

} // namespace
