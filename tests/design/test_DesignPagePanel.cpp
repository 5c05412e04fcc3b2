// The page panel of the design editors and the phone design's paging: the
// style parts that hold the canvases (a cover, an open spread, the back
// cover) and the style margins kept under the style name + ".ds" from which
// the panel is sized, with their DEBUG lines; the phone's Previous and Next
// Page on the tool bar and its page strip that scrolls sideways, on the
// photo-book editor of a test window.
#include "AlbumDesignFixture.h"

#include "LogCapture.h"
#include "UAppStyle.h"
#include "UDesignRules.h"
#include "UQzguiButton.h"
#include "UQzguiTouchScroll.h"
#include "UQzguiVarSizeListViewExt.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

using albumdesign::DesignAlbumFixture;

// ---------------------------------------------------------------------------
// Rules

TEST(DesignRules, ThePhonesPageStripIsOnePageOrUpToTwoScreensOfASpread)
{
    // Input and expected result of one call: the box the strip lies in, whether a spread is open,
    // the size of a single page and the strip's width.
    struct Case {
        const char* name;
        double boxW, boxH;
        bool spread;
        double pageW, pageH;
        double width;
    };
    // A spread's width is twice the page's at the box's full height, 2 * boxH * pageW / pageH,
    // held between boxW - 20 and 2 * (boxW - 20). With a box 400 wide the limits are 380 and 760.
    // A square page gives 2 * 250 = 500 at height 250, 1200 cut to 760 at height 600, and 200
    // raised to 380 at height 100. The landscape page's 900 is cut to 760, and the portrait page's
    // 300 is raised to 380.
    const Case cases[] = {
        { "one page: the box's width", 400, 600, false, 200, 200, 400 },
        { "a square spread as high as the box: two boxes less 20 at most", 400, 600, true, 200, 200, 760 },
        { "a square spread in a low box: the spread's width", 400, 250, true, 200, 200, 500 },
        { "a very low box: at least the box less 20", 400, 100, true, 200, 200, 380 },
        { "a landscape spread", 400, 300, true, 300, 200, 760 },
        { "a portrait spread", 400, 300, true, 100, 200, 380 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TDesignRules::mobilePageStripWidth(c.boxW, c.boxH, c.spread, c.pageW, c.pageH), c.width);
    }
}

// The four numbers are read in the order left, top, right, bottom, the order of QMarginsF: "8 30 8
// 8.5" gives top 30 and bottom 8.5. Extra spaces and fractions are accepted. An empty text, three
// numbers, a word among them or a negative distance makes the parse return false.
TEST(PagePanel, StyleMarginsAreFourDistances)
{
    struct Case {
        const char* text;
        bool ok;
        QMarginsF m;
    } cases[] = {
        { "10 10 10 10", true, QMarginsF(10, 10, 10, 10) },
        { " 12  10 12 10 ", true, QMarginsF(12, 10, 12, 10) },
        { "8 30 8 8.5", true, QMarginsF(8, 30, 8, 8.5) },
        { "", false, {} },
        { "10 10 10", false, {} },
        { "10 10 10 x", false, {} },
        { "10 -1 10 10", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QMarginsF m;
        EXPECT_EQ(TPanelPageFrame::marginsParse(QString::fromLatin1(c.text), m), c.ok);
        // After a refused text the content of the output margins is left open, so callers must
        // look at the result before they use them.
        if (c.ok)
            EXPECT_EQ(m, c.m);
    }
}

// ---------------------------------------------------------------------------
// The page panel under the kiosk's style sheet

struct StyledPanelTest : DesignAlbumFixture {
    // The margins are kept in static storage under the style name and outlive a window. They are
    // emptied before the style sheet is applied, so that the first page shown has to read them
    // from the sheet, which the "margins changed" line checked below depends on.
    void SetUp() override
    {
        TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
        TAppStyle::Apply(*qApp);
    }
    // The style sheet belongs to the one application object and the margins to static storage, so
    // both are taken back here. Otherwise the tests that expect an unstyled panel would depend on
    // the order in which the tests run.
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
    }
    // PanelPageFrame() returns the base type and the cast is not checked at run time: it holds as
    // long as the album editor builds its panel as a TPanelDoublePageFrame.
    TPanelDoublePageFrame* panel(TCtrlDesignAlbum* ed) { return static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame()); }
};

TEST_F(StyledPanelTest, EachSpreadPutsItsCanvasesIntoItsStylesPartsAndSizesThePanelByItsMargins)
{
    // The capture starts before the editor is opened, so the lines logged while the first page is
    // laid out are in it as well.
    LogCapture logs;
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    struct Case {
        const char* name;
        int index;
        const char* style;
        QMarginsF margins;
        bool left, right; // canvases shown
    };
    // A front cover is shown on the right canvas alone and a back cover on the left one alone. The
    // page index equal to pageCount() is the back cover. The front cover comes a second time to go
    // through the branch in which the margins are already known.
    const Case cases[] = {
        { "front cover", 0, "productoverviewalbumfront", QMarginsF(10, 10, 10, 10), false, true },
        { "open spread", 2, "productoverviewalbumopen", QMarginsF(12, 10, 12, 10), true, true },
        { "back cover", pageCount(), "productoverviewalbumback", QMarginsF(10, 10, 10, 10), true, false },
        { "front cover again", 0, "productoverviewalbumfront", QMarginsF(10, 10, 10, 10), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed->goToPageIndex(c.index);
        // Pending layout and resize events have to be handled first, or the geometry checked below
        // could still be that of the page before.
        QCoreApplication::processEvents();
        TPanelDoublePageFrame* p = panel(ed);
        EXPECT_EQ(p->styleName(), QString::fromLatin1(c.style));
        EXPECT_EQ(TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(QString::fromLatin1(c.style) + QStringLiteral(".ds")),
                  c.margins);
        EXPECT_EQ(ed->MarginPageFrameRect(), c.margins) << "the page area read them";
        // The style brings these three parts along, but the page panel has no use for them: they
        // have to exist and be hidden. isHidden() asks for the part's own state, whereas
        // isVisible() would also be false because of a hidden parent.
        for (const char* text : { "text", "description", "pricetext" }) {
            ASSERT_NE(p->stylePart(QString::fromLatin1(text)), nullptr) << text;
            EXPECT_TRUE(p->stylePart(QString::fromLatin1(text))->isHidden()) << text;
        }
        QWidget* drawLayout = p->stylePart(QStringLiteral("drawlayout"));
        ASSERT_NE(drawLayout, nullptr);
        TZebguiCustomizedPage* left = p->CtrlCustomizedPageLeft();
        TZebguiCustomizedPage* right = p->CtrlCustomizedPage();
        EXPECT_EQ(left->isVisible(), c.left);
        EXPECT_EQ(right->isVisible(), c.right);
        // An open spread has one part for each canvas, side by side in drawRect. A cover has a
        // single canvas, which goes into drawlayout whichever side it is.
        if (c.left && c.right) {
            QWidget* drawRect = p->stylePart(QStringLiteral("drawRect"));
            QWidget* rectLeft = p->stylePart(QStringLiteral("rectangleleft"));
            QWidget* rectRight = p->stylePart(QStringLiteral("rectangleright"));
            QWidget* drawLayoutRight = p->stylePart(QStringLiteral("drawlayoutRight"));
            ASSERT_TRUE(drawRect && rectLeft && rectRight && drawLayoutRight);
            EXPECT_EQ(left->parentWidget(), drawLayout);
            EXPECT_EQ(right->parentWidget(), drawLayoutRight);
            // The half is an integer division and the right part takes what is left, so no pixel
            // column is lost: a drawRect 401 wide gives 200 on the left and 201 on the right.
            EXPECT_EQ(rectLeft->width(), drawRect->width() / 2) << "each page half of the spread";
            EXPECT_EQ(rectLeft->width() + rectRight->width(), drawRect->width());
            // Both rectangles are in the panel's own coordinates, so the part has to fill the
            // panel exactly, less the margins of the style.
            EXPECT_EQ(drawRect->geometry(), p->rect().marginsRemoved(c.margins.toMargins()));
        } else {
            EXPECT_EQ((c.left ? left : right)->parentWidget(), drawLayout);
            EXPECT_EQ(drawLayout->geometry(), p->rect().marginsRemoved(c.margins.toMargins()));
        }
        // The panel is the page fitted into the area, plus the margins.
        const QSizeF area = ed->layoutPageArea()->size() - QSizeF(c.margins.left() + c.margins.right(),
                                                                   c.margins.top() + c.margins.bottom());
        // The margins come off the area before the page is fitted into it and are added to the
        // result again. Fitting the page into the full area would make the panel larger than the
        // area by the margins. The tolerance of 1 allows for rounding to whole pixels.
        const QSizeF page = p->GetPagePanelSize(area);
        EXPECT_NEAR(p->width(), page.width() + c.margins.left() + c.margins.right(), 1);
        EXPECT_NEAR(p->height(), page.height() + c.margins.top() + c.margins.bottom(), 1);
        settle();
        // The result of save() is not looked at, so a missing folder does not fail the test. Both
        // front cover cases write the same file, as the name comes from the style.
        win.grab().save(QStringLiteral("/tmp/shots/design_panel_%1.png").arg(QString::fromLatin1(c.style)));
    }
    const QString text = logs.Text();
    // The log names the margins in another order than QMarginsF does: the spread's 12, 10, 12, 10
    // appear here as 12, 12, 10, 10.
    EXPECT_TRUE(text.contains(QStringLiteral("TCtrlDesignBase.LayoutPageAreaResize: margins=12.0;12.0;10.0;10.0")))
        << "left, right, top, bottom";
    EXPECT_TRUE(text.contains(QStringLiteral("TPanelPageFrame(TPanelDoublePageFrame).onPageApplyStyle: margins changed")));
    EXPECT_TRUE(text.contains(QStringLiteral("TPanelPageFrame(TPanelDoublePageFrame).onPageApplyStyle: margins ok")))
        << "the front cover's margins were already known the second time";
    EXPECT_FALSE(text.contains(QStringLiteral("drawlayout not found")));
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(StyledPanelTest, AHiddenPageLayoutIsShownAgainAndLogged)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr);
    TPanelDoublePageFrame* p = panel(ed);
    QWidget* drawLayout = p->stylePart(QStringLiteral("drawlayout"));
    ASSERT_NE(drawLayout, nullptr);
    // Capturing starts after the editor is open, so the line expected below can only come from the
    // call made here.
    LogCapture logs;
    drawLayout->hide();
    // Applying the style has to repair the visibility of the part that holds the canvases; while
    // it stays hidden, the canvases inside it cannot be seen either.
    p->onPageApplyStyle();
    EXPECT_FALSE(drawLayout->isHidden());
    EXPECT_TRUE(logs.Text().contains(
        QStringLiteral("TPanelPageFrame(TPanelDoublePageFrame).onPageApplyStyle: layout visible=false !!")));
}

// Without the kiosk's style sheet the panel's style has no parts: the
// canvases show over the whole panel, and the missing part is logged.
TEST_F(DesignAlbumFixture, APanelStyleWithoutPartsKeepsTheCanvasesOnThePanel)
{
    // Margins left under the style name by an earlier test would still be found without a style
    // sheet, and the check for empty margins below would fail.
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
    LogCapture logs;
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr);
    ed->goToPageIndex(2);
    auto* p = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    EXPECT_EQ(p->stylePart(QStringLiteral("drawlayout")), nullptr);
    // With no part to go into, the canvas stays a direct child of the panel.
    EXPECT_EQ(p->CtrlCustomizedPage()->parentWidget(), p);
    EXPECT_TRUE(p->CtrlCustomizedPage()->isVisible());
    EXPECT_TRUE(p->CtrlCustomizedPageLeft()->isVisible());
    EXPECT_EQ(ed->MarginPageFrameRect(), QMarginsF());
    ed->goToPageIndex(0);
    EXPECT_TRUE(logs.Text().contains(
        QStringLiteral("TPanelPageFrame(TPanelDoublePageFrame).onPageApplyStyle: drawlayout not found !!")));
}

// ---------------------------------------------------------------------------
// The phone design's paging

struct PhonePagingTest : DesignAlbumFixture {
    TCtrlDesignAlbum* ed = nullptr;
    void SetUp() override
    {
        // The design and the window's size are set before the editor is opened, because the editor
        // is built for the design it finds. A failed ASSERT in SetUp keeps the test body from
        // running, so the tests can use ed without checking it.
        win.SetDesign(zebd_mobile);
        win.resize(480, 800);
        ed = open();
        ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
        QCoreApplication::processEvents();
    }
    QPushButton* button(const char* name)
    {
        return win.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The canvas's part of the page box's viewport.
    int shownWidth(QWidget* canvas)
    {
        // The viewport and the canvas have different parents, so both are brought to global
        // coordinates before they are intersected. A canvas scrolled out of view gives an empty
        // rectangle and the width 0.
        QScrollArea* box = ed->horzScrollBoxPageMobile();
        const QRect view(box->viewport()->mapToGlobal(QPoint(0, 0)), box->viewport()->size());
        const QRect c(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        return view.intersected(c).width();
    }
};

TEST_F(PhonePagingTest, TheToolBarHasPreviousAndNextPageAroundItsTools)
{
    QPushButton* back = button("ButtonBack");
    QPushButton* next = button("ButtonNext");
    ASSERT_TRUE(back && next);
    EXPECT_EQ(back->parentWidget(), ed->layoutProductOptionsMobile());
    EXPECT_EQ(next->parentWidget(), ed->layoutProductOptionsMobile());
    EXPECT_EQ(back->text(), QStringLiteral("Previous Page"));
    EXPECT_EQ(next->text(), QStringLiteral("Next Page"));
    EXPECT_EQ(back->width(), 70);
    EXPECT_EQ(back->property("styleLookup").toString(), QStringLiteral("btnfloatinglowsubtitle"));
    EXPECT_EQ(static_cast<TFloatingButtonImage*>(next)->imageRotation(), 180);
    // Left to right: Back, Change Layout, Add Text, More, Next; 70 wide, 10 apart, centred.
    std::vector<QPushButton*> row { back, button("ButtonChangeLayoutMobile"), button("ButtonAddTextMobile"),
                                    button("ButtonMoreMobile"), next };
    // Five buttons of 70 with four gaps of 10 take 390. On a bar 480 wide that leaves 45 on either
    // side, so the buttons start at 45, 125, 205, 285 and 365.
    const auto starts = TDesignRules::mobileRowStarts(ed->layoutProductOptionsMobile()->width(), 5);
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(row[i], nullptr);
        EXPECT_TRUE(row[i]->isVisible());
        EXPECT_NEAR(row[i]->x(), starts[i], 1);
    }
    // The paging of the wide designs is not there.
    EXPECT_FALSE(win.findChild<QWidget*>(QStringLiteral("LayoutProductOptions"))->isVisible());
}

TEST_F(PhonePagingTest, NextAndPreviousPageTurnOnePageAndTheStripFollows)
{
    QPushButton* back = button("ButtonBack");
    QPushButton* next = button("ButtonNext");
    QScrollArea* box = ed->horzScrollBoxPageMobile();
    ASSERT_NE(box, nullptr) << "the photo book's page box";
    ASSERT_EQ(ed->layoutPageArea()->parentWidget(), ed->layoutPageMobile());
    EXPECT_EQ(ed->CurrentSubPageIndex(), 0);
    EXPECT_FALSE(back->isEnabled()) << "the front cover comes first";
    EXPECT_TRUE(next->isEnabled());
    auto* panel = static_cast<TPanelDoublePageFrame*>(ed->PanelPageFrame());
    struct Step {
        QPushButton* button;
        int subPage;
        bool leftShown; // the page asked is the spread's left page
    };
    // The steps count single pages, not spreads. Pages 1 and 2 are the left and right page of one
    // spread, so going from 1 to 2 keeps the spread and just moves the strip, while going from 2
    // to 3 turns to the next spread. The table holds the button pointers, so the tool bar must
    // keep its buttons while pages are turned.
    const std::vector<Step> steps = {
        { next, 1, true }, { next, 2, false }, { next, 3, true }, { back, 2, false }, { back, 1, true }, { back, 0, false },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.subPage);
        QTest::mouseClick(s.button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(ed->CurrentSubPageIndex(), s.subPage);
        EXPECT_EQ(ed->CurrentPageIndex(), TAlbumSpreadRules::spreadOf(s.subPage));
        TZebguiCustomizedPage* canvas = s.leftShown ? panel->CtrlCustomizedPageLeft() : panel->CtrlCustomizedPage();
        ASSERT_TRUE(canvas->isVisible());
        // A spread's strip is at most 2 * (box width - 20) wide, so one of its pages takes at most
        // the box less 20 and can be in view as a whole.
        EXPECT_EQ(shownWidth(canvas), std::min(canvas->width(), box->viewport()->width() - 20))
            << "the page asked is in view";
        if (panel->isDoublePageMode()) {
            // The strip's height leaves room for the horizontal scroll bar. Its size hint is used
            // because that does not depend on whether the bar is shown at the moment.
            const int stripH = box->height() - box->horizontalScrollBar()->sizeHint().height();
            EXPECT_EQ(ed->layoutPageMobile()->width(),
                      int(std::lround(TDesignRules::mobilePageStripWidth(box->width(), stripH, true,
                                                                         panel->GetCurrentPage()->PageWidth(),
                                                                         panel->GetCurrentPage()->PageHeight()))));
        } else {
            EXPECT_EQ(ed->layoutPageMobile()->width(), box->width()) << "one page fits the box";
        }
    }
    settle();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(PhonePagingTest, AFrameDraggedOnThePageLocksTheStripsTouchScrolling)
{
    QScrollArea* box = ed->horzScrollBoxPageMobile();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(box));
    // Dragging a frame and scrolling the strip are the same finger movement, so the strip must
    // stand still while the frame is dragged. Each lock needs its unlock, or the strip could no
    // longer be scrolled by touch.
    ed->scrollLock(ed->pageControlSelected());
    EXPECT_TRUE(TQzguiTouchScroll::TouchScrollLocked(box));
    ed->scrollUnlock(ed->pageControlSelected());
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(box));
    // Without a strip (or without a control) nothing moves.
    EXPECT_FALSE(ed->pageScrollMobileShow(nullptr));
}

} // namespace

namespace {

// The editors as a customer sees them, under the kiosk's style sheet, on
// the kiosk's two screens and on a phone: saved for review; the phone's tool
// bar and the panel keep within the window.
TEST_F(StyledPanelTest, TheBookEditorOnTheKiosksScreensAndOnAPhone)
{
    struct Case {
        const char* name;
        TZebdesign design;
        QSize size;
    } cases[] = {
        { "1920x1080", zebd_kiosk, QSize(1920, 1080) },
        { "1280x800", zebd_kiosk, QSize(1280, 800) },
        { "phone", zebd_mobile, QSize(480, 854) },
    };
    ASSERT_NE(open(), nullptr) << win.Errors.join('\n').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor opened anew in the design, on a window of the size.
        win.SetDesign(c.design);
        win.resize(c.size);
        QCoreApplication::processEvents();
        // The design and the size must be in place before the rebuild. The queue is run before
        // editor() is asked, and the editor is fetched anew in each round instead of keeping the
        // pointer from open().
        win.activeStepRebuild();
        win.RunQueue();
        TCtrlDesignAlbum* ed = editor();
        ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
        ed->goToPageIndex(2);
        TCustomizedFrame* photo = firstPhotoFrame(page(2));
        // Selecting the frame is what should bring its page into view on the phone; the test does
        // not scroll the strip itself.
        ed->setFrameSelected(photo);
        settle();
        QCoreApplication::processEvents();
        TPanelPageFrame* p = ed->PanelPageFrame();
        // mapTo() needs the window to be an ancestor of the widget. It gives the place within the
        // window, which can be compared with win.rect() wherever the window lies on the screen.
        const QRect panel(p->mapTo(&win, QPoint(0, 0)), p->size());
        if (c.design != zebd_mobile) {
            EXPECT_TRUE(win.rect().contains(panel)) << "the page panel is on the screen";
        } else {
            // A spread is wider than a phone: its strip scrolls sideways and
            // shows the page of the selected frame whole.
            QWidget* view = ed->horzScrollBoxPageMobile()->viewport();
            // The viewport is what can be seen of the strip. The page has to lie inside it and the
            // viewport inside the window; the panel itself may reach beyond both.
            const QRect shown(view->mapTo(&win, QPoint(0, 0)), view->size());
            TZebguiCustomizedPage* canvas = ed->pageControlFromPage(photo->Page());
            ASSERT_NE(canvas, nullptr);
            const QRect page(canvas->mapTo(&win, QPoint(0, 0)), canvas->size());
            EXPECT_TRUE(shown.contains(page)) << "the page asked is in view";
            EXPECT_TRUE(win.rect().contains(shown));
            for (QPushButton* b : { ed->buttonBack(), ed->buttonNext() }) {
                const QRect r(b->mapTo(&win, QPoint(0, 0)), b->size());
                EXPECT_TRUE(win.rect().contains(r)) << b->objectName().toStdString();
            }
        }
        win.grab().save(QStringLiteral("/tmp/shots/design_book_editor_%1.png").arg(QString::fromLatin1(c.name)));
    }
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

} // namespace
