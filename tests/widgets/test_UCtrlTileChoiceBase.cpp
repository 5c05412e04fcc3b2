/*
 * Checks tile choice pages and their buttons as real widgets: where tiles land, what hides when
 * empty, and which presses count as clicks. The page tests create a TilesStep, open it and pass it
 * a size, then compare the tiles' geometry with numbers worked out by hand. Positions are compared
 * with a tolerance of a pixel or two, since the layout works in whole pixels. The button tests at
 * the end need no step or main window. Several tests also save a picture under /tmp for looking
 * at; no check depends on it.
 */
#include "UCtrlTileChoiceBase.h"
#include "MainFrameStub.h"
#include "UMainFrameBase.h"
#include "UQzguiButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <vector>

namespace {

// A step offering n tiles of design size 250 x 200.
class TilesStep : public TCtrlTileChoiceBase {
public:
    TilesStep(IMainFrame* main, QWidget* tab, int n)
        : TCtrlTileChoiceBase(main, tab)
        , fCount(n)
    {
    }
    int clicks = 0;
    int creations = 0;

protected:
    void createButtons() override
    {
        // Counted so that a test can tell whether opening and then resizing builds the tiles more
        // than once.
        ++creations;
        for (int i = 0; i < fCount; ++i) {
            TTileButton* b = AddTileButton(QStringLiteral("Choice %1").arg(i + 1), nullptr);
            b->resize(250, 200);
            // The first tile alone has a description and the second alone a price, so one row
            // mixes tiles with different parts. A step with one tile has no price at all.
            if (i == 0)
                b->setDescription(QStringLiteral("Prints on glossy paper"));
            if (i == 1)
                b->setPriceTxt(QStringLiteral("from 0.25"));
            // All tiles raise the same counter, so clicks tells how many clicks came through but
            // not on which tile.
            QObject::connect(b, &QAbstractButton::clicked, [this] { ++clicks; });
            c.fButtonList.push_back(b);
        }
    }

private:
    int fCount;
};

struct TileStepFixture : ::testing::Test {
    TMainFrameStub<TMainFrameBase> win { nullptr };
    QWidget* tab = nullptr;
    TileStepFixture()
    {
        win.resize(1280, 800);
        // Shown before any step opens, because isVisible() on a tile is true only when all its
        // ancestors are shown too.
        win.show();
        tab = new QWidget(&win);
        tab->resize(1024, 768);
        tab->show();
    }
    std::shared_ptr<TilesStep> open(int n)
    {
        // The order matters: the step is created, then opened, then told its size. Change the size
        // of tab before calling open() if the first layout is to use it.
        auto step = TCtrlCommonBase::Create<TilesStep>(&win, tab, n);
        step->OnOpen(&win);
        step->OnResize(tab);
        return step;
    }
};

TEST_F(TileStepFixture, ThreeTilesFillTheRowAndAreCentredVertically)
{
    auto step = open(3);
    const auto& list = step->buttonListGet();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(step->creations, 1);
    // A fifth of the 1024 pixels, 204.8, is left for gaps and three tiles share the rest, so w is
    // about 273. Split over four gaps, 204.8 gives the 51 expected as the first tile's x.
    const double w = (1024 - 204.8) / 3;
    EXPECT_NEAR(list[0]->x(), 51, 1);
    EXPECT_NEAR(list[0]->width(), w, 1);
    // Tiles keep their design shape, 200 / 250 = 0.8, which makes them about 218 high. With the 40
    // pixels of margin the block is about 258, so y is 20 + (768 - 258) / 2, about 275.
    EXPECT_NEAR(list[0]->height(), w * 0.8, 1);
    EXPECT_NEAR(list[0]->y(), 20 + (768 - (40 + w * 0.8)) / 2, 1);
    EXPECT_TRUE(list[2]->isVisible());
    step->tilesContainer()->grab().save(QStringLiteral("/tmp/widgets_tiles.png"));
    step->OnClose();
    EXPECT_EQ(step->scrollBox(), nullptr);
}

TEST_F(TileStepFixture, AShortLastRowIsCentredAndATitleTakesItsHeight)
{
    auto step = open(5);
    const auto& list = step->buttonListGet();
    ASSERT_EQ(list.size(), 5u);
    // Indices 3 and 4 are the last row, as three tiles fill the first. right() is the last pixel
    // inside a tile, which puts this middle half a pixel low, well within the tolerance of 2.
    const double rowMiddle = (list[3]->geometry().left() + list[4]->geometry().right()) / 2.0;
    EXPECT_NEAR(rowMiddle, 1024 / 2.0, 2);

    step->SetPageTitle(QStringLiteral("What would you like to print?"));
    EXPECT_EQ(step->heightAlreadyUsed(), 50);
    QApplication::processEvents();
    step->SetPageTitle(QString());
    EXPECT_EQ(step->heightAlreadyUsed(), 0) << "an empty title gives its height back";
    step->OnClose();
}

TEST_F(TileStepFixture, APressThatScrolledThePageIsNoClick)
{
    tab->resize(1024, 200); // two rows that cannot fit even shrunk: the tiles scroll
    auto step = open(5);
    QApplication::processEvents();
    QScrollArea* box = step->scrollBox();
    // Without room to scroll, the setValue() below would change nothing and the test would prove
    // nothing.
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    QAbstractButton* b = step->buttonListGet()[3];
    const QPoint inside = b->rect().center();

    QTest::mouseClick(b, Qt::LeftButton, {}, inside);
    EXPECT_EQ(step->clicks, 1) << "a plain tap clicks";

    QTest::mousePress(b, Qt::LeftButton, {}, inside);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + 40);
    // The point is relative to the button, so the release still lands inside it although the page
    // has moved. A plain Qt button would report a click here; the step has to suppress it.
    QTest::mouseRelease(b, Qt::LeftButton, {}, inside);
    EXPECT_EQ(step->clicks, 1) << "press, scroll and release fires no click";
    step->OnClose();
}

// The main window's tab control, as the program has it: it gives its page
// its own size in its resize handling, after the main window, which watches
// it, has told the step of the resize (the step then still sees the scroll
// area's old size).
class TabControl : public QWidget {
public:
    explicit TabControl(QWidget* parent)
        : QWidget(parent)
        , page(new QWidget(this))
    {
    }
    void tellStep(std::function<void()> tell)
    {
        fTell = std::move(tell);
        // The object filters its own events. Qt runs a filter before the object's handler, so
        // fTell is called while page still has its old size, and resizeEvent() changes it
        // afterwards.
        installEventFilter(this);
    }
    QWidget* page;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && fTell)
            fTell();
        // The event must go on: answering true would keep it from resizeEvent(), and page would
        // never follow the new size.
        return false;
    }
    void resizeEvent(QResizeEvent*) override { page->setGeometry(rect()); }

private:
    std::function<void()> fTell;
};

// Each row of tiles has as much room on its left as on its right in the
// part of the scroll area the customer sees, after the window changed size
// (also back to a size the step had seen before, and when the tiles
// scroll).
TEST_F(TileStepFixture, TheTilesStayCentredInWhatTheCustomerSeesAfterAResize)
{
    struct Case {
        const char* name;
        int tiles;
        QSize from;
        std::vector<QSize> to; // in turn; the last is checked
        bool scrolls;
    };
    const Case cases[] = {
        { "wider", 3, { 1024, 768 }, { { 1600, 900 } }, false },
        { "narrower", 3, { 1600, 900 }, { { 800, 600 } }, false },
        { "back to the size it opened at", 1, { 1024, 768 }, { { 1920, 1080 }, { 1024, 768 } }, false },
        { "a short last row", 5, { 1920, 1080 }, { { 1280, 800 } }, false },
        { "rows that scroll", 6, { 1024, 768 }, { { 1024, 250 } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabControl tabs(&win);
        tabs.resize(c.from);
        tabs.show();
        auto step = TCtrlCommonBase::Create<TilesStep>(&win, tabs.page, c.tiles);
        step->OnOpen(&win);
        // The first layout is asked for by hand, as the resize and show above came before
        // tellStep() put the filter in place.
        step->OnResize(&tabs);
        tabs.tellStep([&] { step->OnResize(&tabs); });
        QApplication::processEvents();
        for (const QSize& size : c.to) {
            tabs.resize(size);
            // Events are handled after each size, so that the middle size of a case is really laid
            // out before the next one replaces it.
            QApplication::processEvents();
        }
        QScrollArea* box = step->scrollBox();
        ASSERT_EQ(box->size(), c.to.back());
        EXPECT_EQ(box->verticalScrollBar()->isVisible(), c.scrolls);
        // The viewport, not the scroll area, is the measure: where a scroll bar takes up width,
        // the tiles have to be centred in what remains.
        const int seen = box->viewport()->width();
        std::map<int, std::pair<int, int>> rows; // top -> leftmost left, rightmost right
        for (const auto& b : step->buttonListGet()) {
            const QRect g = b->geometry();
            // The first tile with a given top starts the row's span and later ones only widen it.
            // right() + 1 is the true edge: a tile at 51 with width 273 has right() 323 and ends
            // at 324.
            auto& span = rows.try_emplace(g.top(), g.left(), g.right() + 1).first->second;
            span.first = std::min(span.first, g.left());
            span.second = std::max(span.second, g.right() + 1);
        }
        for (const auto& [top, span] : rows) {
            SCOPED_TRACE(top);
            // Needed beside the next check, which a row too wide by the same amount on both sides,
            // say -10 and -10, would pass.
            EXPECT_GE(span.first, 0);
            EXPECT_NEAR(span.first, seen - span.second, 2) << "left " << span.first << ", right " << seen - span.second;
        }
        // The index comes from the address of c, so c has to stay a reference into cases; a copy
        // would break the subtraction.
        tabs.grab().save(QStringLiteral("/tmp/widgets_tiles_resized_%1.png").arg(&c - cases));
        step->OnClose();
    }
}

TEST(TileButton, EmptyPartsAreHiddenAndTheDefaultPictureShows)
{
    TTileButton b(DefaultTileImage());
    b.setCaption(QStringLiteral("Prints"));
    b.show();
    EXPECT_EQ(b.size(), QSize(250, 200));
    EXPECT_FALSE(b.descriptionPart()->isVisible());
    EXPECT_FALSE(b.pricePart()->isVisible());
    EXPECT_TRUE(b.textPart()->isVisible());
    // Set while the button is on screen: a part has to appear and vanish with its text at once,
    // without a new show().
    b.setPriceTxt(QStringLiteral("0.25"));
    EXPECT_TRUE(b.pricePart()->isVisible());
    b.setPriceTxt(QString());
    EXPECT_FALSE(b.pricePart()->isVisible());
    EXPECT_EQ(b.imagePart()->document(), DefaultTileImage());
    b.setImageRotation(90);
    EXPECT_EQ(b.imagePart()->rotation(), 90);
    b.setCaption(QString());
    EXPECT_FALSE(b.textPart()->isVisible());

    TFloatingButtonImage bare(nullptr, QString());
    bare.show();
    EXPECT_FALSE(bare.imagePart()->isVisible()) << "no picture at all hides the image part";
    EXPECT_EQ(bare.size(), QSize(150, 35));
}

TEST(TileButton, ExternalHeightAndTextMargins)
{
    TTileButton b(DefaultTileImage());
    b.setCaption(QStringLiteral("Photo book"));
    b.resize(250, 200);
    b.show();
    EXPECT_EQ(b.getExternalHeight(), 200 - b.resizePart()->height());
    EXPECT_GT(b.getExternalHeight(), 0);
    b.setTextAndDescMinWidth(300);
    // The margin is half of what the tile has over the minimum width: (250 - 300) / 2 = -25. It
    // goes negative when the text is wider than the tile.
    EXPECT_FLOAT_EQ(b.textMargins(), -25);
    EXPECT_LT(b.textPart()->x(), 0) << "the caption overflows on both sides";
    b.setTextAndDescMinWidth(100);
    // A minimum of 100 fits into 250, and the margin then stays at 0 instead of growing to 75.
    EXPECT_FLOAT_EQ(b.textMargins(), 0);
    b.grab().save(QStringLiteral("/tmp/widgets_tilebutton.png"));
}

} // namespace

// The phone-sized tool bars keep 70 x 50 buttons in every language: each
// caption, in the bar's own font (bold 14 pixels), fits under the picture on
// at most two lines in a font made as small as needed, never smaller than the
// floor; a short caption keeps the style's size.
TEST(SubtitleButton, EveryCaptionFitsUnderItsPicture)
{
    struct Case {
        const char* caption;
        bool keepsStyleSize;
    };
    const Case cases[] = {
        { "More", true },
        { "Plus", true },
        { "Add Text", false },
        { "Change Background", false },
        { "Changer la mise en page", false },
        { "Supprimer la page", false },
        { "Ajouter un clipart", false },
        { "Hintergrund ändern", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TFloatingButtonSubtitle b(DefaultTileImage(), QString());
        b.setStyleSheet(QStringLiteral("QPushButton { font-size: 14px; font-weight: bold; padding: 2px 6px; }"));
        // fromUtf8 is needed for the "ä" in the last caption, which takes two bytes in UTF-8.
        b.setText(QString::fromUtf8(c.caption));
        b.setFixedSize(70, 50);
        b.show();
        b.ensurePolished();
        const QRect room = b.captionRect();
        ASSERT_GT(room.height(), 0);
        const QFont f = b.captionFont();
        EXPECT_GE(f.pixelSize(), TFloatingButtonSubtitle::kMinCaptionPixels);
        // Lays the caption out again with word wrap in the chosen font. Too many lines show up as
        // excess height, and a single word that cannot be broken as excess width, so both are
        // checked.
        const QRect need = QFontMetrics(f).boundingRect(room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, b.text());
        EXPECT_LE(need.width(), room.width());
        EXPECT_LE(need.height(), room.height());
        // Checked in both directions: a short caption must not shrink, and a long one must not
        // stay at 14 pixels.
        EXPECT_EQ(f.pixelSize() == 14, c.keepsStyleSize) << f.pixelSize();
        EXPECT_LE(b.imagePart()->geometry().bottom(), room.top()) << "the picture stays above the caption";
        EXPECT_NEAR(b.imagePart()->geometry().center().x(), b.rect().center().x(), 1);
    }
    TFloatingButtonSubtitle shot(DefaultTileImage(), QString());
    shot.setText(QStringLiteral("Change Background"));
    shot.setFixedSize(70, 50);
    shot.grab().save(QStringLiteral("/tmp/widgets_subtitlebutton.png"));
}
