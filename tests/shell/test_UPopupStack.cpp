/*
 * Drives the popup stack of a shell window, its message boxes and the dimmed panel behind a popup.
 * A popup is built for a named panel, whose place in the window gives its level, and popupAdd uses
 * the level to stack it, to close others first or to hold it back. Recording popups write their
 * events to a log, while message boxes report through the procedures given to them. The logs of
 * the recording popups are declared before the window, as a popup may still write while the window
 * is destroyed.
 */
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "LogCapture.h"
#include "UAppExceptions.h"
#include "UAppStyle.h"
#include "UCtrlPopupMsgBox.h"
#include "UPopupPanel.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Only builds the popup; it opens when the test passes it to popupAdd. With block set it refuses
// to be closed to make room for another popup.
std::shared_ptr<RecPopup> popupOn(ShellWindow& w, const char* panel, const char* name, QStringList& log,
                                  bool block = false)
{
    return TCtrlCommonBase::Create<RecPopup>(&w.win, w.win.PopupPanel(QString::fromLatin1(panel)),
                                             QString::fromLatin1(name), &log, block);
}

QPushButton* button(ShellWindow& w, const char* name)
{
    // The top box's button: boxes of closed popups go away with deleteLater.
    QPushButton* found = nullptr;
    // Box buttons share their names, so the search can find several; the visible one counts. The
    // result is null when none is visible, and the callers click it without a check.
    for (auto* b : w.win.findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->isVisible())
            found = b;
    return found;
}

} // namespace

TEST(PopupStack, LevelsFollowThePanels)
{
    ShellWindow w;
    const int help = w.win.calcPopupLevel(w.win.PopupPanel(QStringLiteral("PanelPopUpHelp")));
    const int msg = w.win.calcPopupLevel(w.win.PopupPanel(QStringLiteral("PanelPopUpMsgBox")));
    const int shop = w.win.calcPopupLevel(w.win.PopupPanel(QStringLiteral("PanelPopUpShopInfo")));
    // Panels of the window itself have levels from 1000 up, while those in the tab content have
    // small ones such as 1 and 4. A window popup therefore ranks above a tab popup, whatever their
    // order of opening.
    EXPECT_GE(help, 1000);
    EXPECT_LT(help, msg);
    EXPECT_LT(msg, shop);
    EXPECT_EQ(w.win.calcPopupLevel(w.win.PopupPanel(QStringLiteral("PanelPopupImageEditor"))), 1);
    EXPECT_EQ(w.win.calcPopupLevel(w.win.PopupPanel(QStringLiteral("PanelPopupSelectImage"))), 4);
    // A child of the tab control is neither a direct child of the window nor of the tab content
    // layout, so no level can be worked out for it.
    QWidget stray(w.win.TabControlMain());
    try {
        w.win.calcPopupLevel(&stray);
        // FAIL returns from the test and does not throw the Exception caught below, so a missing
        // exception cannot pass as the expected one.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TMainNavi.calcPopupLevel: bg panel must be a direct child of TMainNavi or of LayoutAppTabContent"));
    }
}

TEST(PopupStack, Table)
{
    struct Case {
        const char* name;
        std::function<void(ShellWindow&, QStringList&)> run;
        // The complete log in order, so an event too many fails the case as well as one missing.
        QStringList expected;
    };
    const std::vector<Case> cases = {
        { "same level: the first closes before the second opens",
          [](ShellWindow& w, QStringList& log) {
              auto a = popupOn(w, "PanelPopUpHelp", "a", log);
              auto b = popupOn(w, "PanelPopUpHelp", "b", log);
              w.win.popupAdd(a);
              // Equal levels do not stack: a is fully closed, up to its closed event, before b
              // begins to open.
              w.win.popupAdd(b);
          },
          { "a.opening", "a.open", "a.close", "a.closed", "b.opening", "b.open" } },
        { "a higher level stacks over a lower one",
          [](ShellWindow& w, QStringList& log) {
              w.win.popupAdd(popupOn(w, "PanelPopUpHelp", "a", log));
              // The new popup starts to open before the lower one is covered, and its open event
              // comes last, when it is on top.
              w.win.popupAdd(popupOn(w, "PanelPopUpShopInfo", "b", log));
          },
          { "a.opening", "a.open", "b.opening", "a.covered", "b.open" } },
        { "a lower level closes the higher one",
          [](ShellWindow& w, QStringList& log) {
              w.win.popupAdd(popupOn(w, "PanelPopUpShopInfo", "a", log));
              w.win.popupAdd(popupOn(w, "PanelPopUpHelp", "b", log));
          },
          { "a.opening", "a.open", "a.close", "a.closed", "b.opening", "b.open" } },
        { "level -1 closes nothing and is never refused",
          [](ShellWindow& w, QStringList& log) {
              auto a = popupOn(w, "PanelPopUpShopInfo", "a", log, true);
              w.win.popupAdd(a);
              auto b = popupOn(w, "PanelPopUpHelp", "b", log);
              // The level has to be set before popupAdd reads it. By its panel b ranks below a,
              // and a refuses to close, so without the -1 b would be held back as in the next
              // case.
              b->SetLevel(-1);
              w.win.popupAdd(b);
          },
          { "a.opening", "a.open", "b.opening", "a.covered", "b.open" } },
        { "a refusing popup holds the new one back",
          [](ShellWindow& w, QStringList& log) {
              w.win.popupAdd(popupOn(w, "PanelPopUpShopInfo", "a", log, true));
              // The refused popup leaves no event at all: the refusal is settled before its
              // opening begins.
              w.win.popupAdd(popupOn(w, "PanelPopUpHelp", "b", log));
          },
          { "a.opening", "a.open" } },
        { "closing the middle of three closes the top first, uncovers the bottom last",
          [](ShellWindow& w, QStringList& log) {
              auto a = popupOn(w, "PanelPopUpHelp", "a", log);
              auto b = popupOn(w, "PanelPopUpMsgBox", "b", log);
              auto c = popupOn(w, "PanelPopUpShopInfo", "c", log);
              w.win.popupAdd(a);
              w.win.popupAdd(b);
              w.win.popupAdd(c);
              // Drops the events of the three openings, so that only the closing is compared.
              log.clear();
              // A popup can close only when it is on top, so c goes first. For each one the popup
              // beneath is uncovered between its close and closed events, which is why b is
              // uncovered for a moment before it closes too.
              w.win.popupClose(b);
          },
          { "c.close", "b.uncovered", "c.closed", "b.close", "a.uncovered", "b.closed" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        ShellWindow w;
        c.run(w, log);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(PopupStack, CoveringDisablesTheStepAndShownGetCountsFromTheTop)
{
    QStringList log;
    ShellWindow w;
    auto a = popupOn(w, "PanelPopUpHelp", "a", log);
    auto b = popupOn(w, "PanelPopUpShopInfo", "b", log);
    w.win.popupAdd(a);
    EXPECT_FALSE(w.win.TabControlMain()->isEnabled());
    EXPECT_EQ(w.win.popupShownGet(1), nullptr);
    w.win.popupAdd(b);
    EXPECT_EQ(w.win.popupShownGet(0), b);
    // A negative index is treated as 0 and gives the top popup; an index past the bottom gives
    // null.
    EXPECT_EQ(w.win.popupShownGet(-3), b);
    EXPECT_EQ(w.win.popupShownGet(1), a);
    EXPECT_EQ(w.win.popupShownGet(2), nullptr);
    // Null stands for the whole stack, not for nothing: both popups close and the step is enabled
    // again.
    w.win.popupClose(nullptr);
    EXPECT_TRUE(w.win.TabControlMain()->isEnabled());
    EXPECT_FALSE(w.win.PopupPanel(QStringLiteral("PanelPopUpHelp"))->isVisible());
    try {
        // The local pointer keeps a alive after it has left the stack, so this asks for a valid
        // popup that is no longer shown.
        w.win.popupClose(a);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TMainNavi.popupClose: popup not found in stack"));
    }
}

TEST(PopupStack, StepChangeClosesTabContentPopupsOnly)
{
    QStringList log;
    ShellWindow w;
    w.win.popupAdd(popupOn(w, "PanelPopUpHelp", "window", log));
    w.win.popupCloseOnStepChange();
    EXPECT_EQ(w.win.Popups().Count(), 1);
    // The tab popup has the lower level, so adding it closes the window popup that survived the
    // first step change. One popup is left, and the second step change takes the count to 0.
    w.win.popupAdd(popupOn(w, "PanelPopupImageEditor", "tab", log));
    w.win.popupCloseOnStepChange();
    EXPECT_EQ(w.win.Popups().Count(), 0);
}

namespace {
class CancelOnOpen : public RecPopup {
public:
    using RecPopup::RecPopup;
    bool cancel = true;
    void OnOpen(IMainFrame* main) override
    {
        // The base records the opening first, so the exception comes from a popup that is already
        // partly open and has to be undone.
        RecPopup::OnOpen(main);
        if (cancel)
            throw ECancel();
        throw Exception(QStringLiteral("broken popup"));
    }
};
}

TEST(PopupStack, FailedOpeningLeavesNoTrace)
{
    QStringList log;
    ShellWindow w;
    auto a = popupOn(w, "PanelPopUpHelp", "a", log);
    w.win.popupAdd(a);
    auto c = TCtrlCommonBase::Create<CancelOnOpen>(&w.win, w.win.PopupPanel(QStringLiteral("PanelPopUpShopInfo")),
                                                   QStringLiteral("c"), &log);
    w.win.popupAdd(c); // ECancel: quietly not opened
    EXPECT_EQ(w.win.popupShownGet(0), a);
    // The same object is tried a second time with a different failure, so the first attempt must
    // have left it fit to be added again.
    c->cancel = false;
    // Only ECancel is swallowed by popupAdd. Another exception reaches the caller, after the stack
    // has been put back.
    EXPECT_THROW(w.win.popupAdd(c), Exception);
    EXPECT_EQ(w.win.popupShownGet(0), a);
    // Each failed attempt had covered a, so it must be uncovered once for each: two attempts, two
    // events.
    EXPECT_EQ(log.count(QStringLiteral("a.uncovered")), 2);
    EXPECT_FALSE(c->Opened());
}

// ------------------------------------------------------------ message boxes

TEST(MessageBox, ExactlyOneProcedurePerBox)
{
    struct Case {
        const char* name;
        bool confirm; // a Yes/No box, else an information box
        std::function<void(ShellWindow&)> act;
        QString expected; // which procedure ran
    };
    const std::vector<Case> cases = {
        { "OK runs the close procedure", false, [](ShellWindow& w) { QTest::mouseClick(button(w, "ButtonMsgBox1"), Qt::LeftButton); }, "close" },
        { "click outside closes an information box", false,
          [](ShellWindow& w) { QTest::mouseClick(w.win.PopupPanel(QStringLiteral("PanelPopUpMsgBox")), Qt::LeftButton, {}, QPoint(5, 5)); }, "close" },
        { "Yes", true, [](ShellWindow& w) { QTest::mouseClick(button(w, "ButtonMsgBox1"), Qt::LeftButton); }, "yes" },
        { "No", true, [](ShellWindow& w) { QTest::mouseClick(button(w, "ButtonMsgBox2"), Qt::LeftButton); }, "no" },
        { "a question ignores the dimmed background", true,
          [](ShellWindow& w) { QTest::mouseClick(w.win.PopupPanel(QStringLiteral("PanelPopUpMsgBox")), Qt::LeftButton, {}, QPoint(5, 5)); }, "" },
        { "a question pushed away answers No", true, [](ShellWindow& w) { w.win.ShowInfo(QStringLiteral("next"), nullptr); }, "no" },
        { "closed by the stack", false, [](ShellWindow& w) { w.win.popupCloseAll(); }, "close" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        ShellWindow w;
        if (c.confirm)
            w.win.ConfirmYesNo(QStringLiteral("Sure ?"), [&] { ran << "yes"; }, [&] { ran << "no"; });
        else
            w.win.ShowInfo(QStringLiteral("Done."), [&] { ran << "close"; });
        c.act(w);
        // An empty text means that no procedure has run yet, so it becomes an empty list and not a
        // list with one empty entry.
        EXPECT_EQ(ran, c.expected.isEmpty() ? QStringList() : QStringList { c.expected });
        // Closing everything settles a box that is still open. The question that ignored the
        // background had run nothing so far and now answers No, so its count goes from 0 to 1; for
        // the others the count must stay 1.
        w.win.popupCloseAll();
        EXPECT_EQ(ran.size(), 1) << "one procedure, also after a later close";
    }
}

TEST(MessageBox, SecondBoxClosesTheFirstWhichAnswersFirst)
{
    QStringList ran;
    ShellWindow w;
    w.win.ShowError(QStringLiteral("first"), [&] { ran << "first"; });
    w.win.ShowWarning(QStringLiteral("second"), [&] { ran << "second"; });
    // The first procedure runs inside the call that shows the second box, with no event loop in
    // between.
    EXPECT_EQ(ran, QStringList { QStringLiteral("first") });
    EXPECT_EQ(w.win.Popups().Count(), 1);
    const auto msg = w.win.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg"));
    int visible = 0;
    // The labels of the closed box may still exist until their deferred deletion, so only visible
    // ones are compared.
    for (auto* l : msg)
        if (l->isVisible()) {
            ++visible;
            EXPECT_EQ(l->text(), QStringLiteral("second"));
        }
    EXPECT_EQ(visible, 1);
}

TEST(MessageBox, RefusedBoxStillRunsItsCloseProcedure)
{
    QStringList log;
    ShellWindow w;
    // This popup ranks above message boxes and refuses to close, so neither of the boxes below can
    // open.
    w.win.popupAdd(popupOn(w, "PanelPopUpShopInfo", "shop", log, true));
    QStringList ran;
    w.win.ShowInfo(QStringLiteral("refused"), [&] { ran << "info"; });
    w.win.ConfirmYesNo(QStringLiteral("refused too"), [&] { ran << "yes"; }, [&] { ran << "no"; });
    // A caller gets its answer even when the box was not shown: the information box runs its close
    // procedure and the question answers No, never Yes.
    EXPECT_EQ(ran, (QStringList { QStringLiteral("info"), QStringLiteral("no") }));
    EXPECT_EQ(w.win.Popups().Count(), 1);
}

TEST(MessageBox, ShowExByClass)
{
    LogCapture logs;
    QStringList ran;
    ShellWindow w;
    // Reads the title of the box on screen, or gives an empty text when none is visible. Boxes
    // share a level and replace each other, so one title at most is found.
    auto title = [&] {
        for (auto* l : w.win.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxTitle")))
            if (l->isVisible())
                return l->text();
        return QString();
    };
    // A cancel without text shows no box, but its procedure still runs, so a caller that continues
    // from there is not left waiting.
    w.win.ShowEx(ECancel(), [&] { ran << "quiet"; });
    EXPECT_EQ(ran, QStringList { QStringLiteral("quiet") });
    EXPECT_EQ(w.win.Popups().Count(), 0);
    w.win.ShowEx(ECancel(QStringLiteral("Stopped")), nullptr);
    EXPECT_EQ(title(), QStringLiteral("Information"));
    w.win.ShowEx(EUser(QStringLiteral("Choose a format")), nullptr);
    EXPECT_EQ(title(), QStringLiteral("Warning"));
    // An exception that is neither ECancel nor EUser counts as an error: it gets the error title
    // and its text goes to the log.
    w.win.ShowEx(std::runtime_error("disk gone"), nullptr);
    EXPECT_EQ(title(), QStringLiteral("Error !"));
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("disk gone")));
    // A warning is no error: its text is only in the box's DEBUG line.
    for (const QString& line : logs.Text().split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Choose a format")))
            EXPECT_TRUE(line.contains(QStringLiteral("DEBUG"))) << line.toStdString();
}

// Each box logs what it shows and which answer it got; a box whose icon
// cannot be had opens without picture and logs the error.
TEST(MessageBox, LogsItsTextItsAnswerAndAMissingIcon)
{
    struct Case {
        const char* name;
        const char* icon;
        bool clickOut; // the box closes on a click outside
        std::function<void(ShellWindow&)> act;
        QStringList logged; // DEBUG and ERROR lines expected, in order
        bool picture;
    };
    auto click = [](const char* name) {
        // The inner function keeps only the pointer to the name. That holds because the callers
        // pass string literals, which last as long as the program.
        return [name](ShellWindow& w) { QTest::mouseClick(button(w, name), Qt::LeftButton); };
    };
    auto outside = [](ShellWindow& w) {
        QTest::mouseClick(w.win.PopupPanel(QStringLiteral("PanelPopUpMsgBox")), Qt::LeftButton, {}, QPoint(5, 5));
    };
    const QString open = QStringLiteral("TCtrlPopupMsgBox.OnOpen: title=Heading, message=Body text");
    const std::vector<Case> cases = {
        { "button 1 by its caption", "msgbox_info", false, click("ButtonMsgBox1"),
          { open, QStringLiteral("TCtrlPopupMsgBox.ButtonPopUpMsgBox1Click: btn=First called") }, true },
        { "button 2 by its caption", "msgbox_question", false, click("ButtonMsgBox2"),
          { open, QStringLiteral("TCtrlPopupMsgBox.ButtonPopUpMsgBox2Click: btn=Second called") }, true },
        { "a click outside that closes", "msgbox_warn", true, outside,
          { open, QStringLiteral("TCtrlPopupMsgBox.PanelClick -> close") }, true },
        { "a click outside that is ignored logs nothing", "msgbox_error", false, outside, { open }, true },
        { "an icon the program lacks", "msgbox_nothing", false, click("ButtonMsgBox1"),
          { open, QStringLiteral("TCtrlPopupMsgBox.OnOpen"),
            QStringLiteral("TCtrlPopupMsgBox.ButtonPopUpMsgBox1Click: btn=First called") },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        ShellWindow w;
        int ran = 0;
        w.win.MessageDlgCusto(QString::fromLatin1(c.icon), QStringLiteral("Heading"), QStringLiteral("Body text"),
                              QStringLiteral("First"), [&] { ++ran; }, QStringLiteral("Second"), [&] { ++ran; },
                              c.clickOut, nullptr);
        // The icon is looked up inside the visible box, since the label's name alone does not tell
        // which box it belongs to.
        QLabel* icon = nullptr;
        for (auto* box : w.win.findChildren<QGroupBox*>(QStringLiteral("GroupBoxMsgBox")))
            if (box->isVisible())
                icon = box->findChild<QLabel*>(QStringLiteral("ImageMsgBoxIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(!icon->pixmap().isNull(), c.picture);
        // Without a picture the label is hidden, not just left empty.
        EXPECT_EQ(icon->isVisible(), c.picture);
        EXPECT_EQ(w.win.Popups().Count(), 1) << "the box opens with or without its picture";
        c.act(w);
        const QStringList lines = logs.Text().split(QLatin1Char('\n'));
        int from = 0;
        for (const QString& expected : c.logged) {
            int at = -1;
            // The search starts after the line matched before, which keeps the order. It matters
            // for the missing icon: its expected text, TCtrlPopupMsgBox.OnOpen, is also part of
            // the opening line, so a search from the top would match that line again.
            for (int i = from; i < lines.size() && at < 0; ++i)
                if (lines[i].contains(expected))
                    at = i;
            EXPECT_GE(at, 0) << expected.toStdString() << "\n" << logs.Text().toStdString();
            // When a text is not found the start stays where it was, so the remaining texts are
            // still looked for.
            if (at >= 0)
                from = at + 1;
        }
        const bool error = logs.Text().contains(QStringLiteral("ERROR"));
        EXPECT_EQ(error, !c.picture) << logs.Text().toStdString();
        w.win.popupCloseAll();
    }
}

// A long list of names scrolls inside the box when it is dragged, by
// whatever the screen reports: a touch screen's finger, or the pressed
// button of a mouse (a touch screen that reports as one, common on kiosks,
// gives only mouse events). A tap on the box's button still answers it.
TEST(MessageBox, ItsListScrollsByDraggingWithAMouseOrAFinger)
{
    struct Case {
        const char* name;
        bool touch;
    } cases[] = { { "a mouse (or a touch screen reporting as one)", false }, { "a touch screen's finger", true } };
    QStringList names;
    // Enough lines to make the list higher than the box, from IMG_0001.jpg to IMG_0300.jpg. The
    // check on the scroll bar's maximum below proves that there is something to scroll.
    for (int i = 1; i <= 300; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (a touch screen once made stays one of the application's devices)
        QPointingDevice* finger = c.touch ? QTest::createTouchDevice() : nullptr;
        ShellWindow w;
        bool closed = false;
        w.win.ShowInfo(names.join(QLatin1Char('\n')), [&] { closed = true; });
        // Lets the pending layout events run, so that the scroll range and the positions read
        // below are those of the shown box.
        QCoreApplication::processEvents();
        auto* scroll = w.win.findChild<QScrollArea*>(QStringLiteral("ScrollBoxMsgBoxMsg"));
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        ASSERT_EQ(bar->value(), 0);
        // The input is sent to the window and not to a widget, so Qt finds the receiver by
        // position, as it does for real input.
        QWindow* window = w.win.windowHandle();
        ASSERT_NE(window, nullptr);
        // Up by 200 pixels over the list, in steps, as a hand drags.
        const QPoint from = scroll->viewport()->mapTo(&w.win, scroll->viewport()->rect().center() + QPoint(0, 100));
        constexpr int kSteps = 20;
        if (c.touch) {
            QTest::touchEvent(window, finger).press(0, from);
            for (int i = 1; i <= kSteps; ++i) {
                QTest::qWait(10);
                // Position i lies 200 * i / 20 pixels above the start: 10 after the first step,
                // 100 after the tenth, 200 after the last.
                QTest::touchEvent(window, finger).move(0, from - QPoint(0, 200 * i / kSteps));
            }
            QTest::touchEvent(window, finger).release(0, from - QPoint(0, 200));
        } else {
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int i = 1; i <= kSteps; ++i)
                QTest::mouseMove(window, from - QPoint(0, 200 * i / kSteps), 10);
            QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(0, 200));
        }
        // The list need not follow the whole way: 150 of the 200 pixels are enough, and the wait
        // gives a delayed scroll time to arrive.
        EXPECT_TRUE(testsupport::waitFor([&] { return bar->value() >= 150; })) << bar->value();
        EXPECT_FALSE(closed) << "a drag is no tap";
        // (the list may glide on a little after the finger left)
        ASSERT_TRUE(testsupport::waitFor([&] {
            // hasScroller is asked first because QScroller::scroller creates a scroller when the
            // widget has none. The click below waits for the list to rest, so that it is not taken
            // as part of the scrolling.
            return !QScroller::hasScroller(scroll->viewport())
                || QScroller::scroller(scroll->viewport())->state() == QScroller::Inactive;
        }));
        QTest::mouseClick(button(w, "ButtonMsgBox1"), Qt::LeftButton);
        EXPECT_TRUE(closed);
    }
}

TEST(MessageBox, TheFourIconsAreTheProgramsPictures)
{
    for (const char* name : { "msgbox_info", "msgbox_warn", "msgbox_error", "msgbox_question" }) {
        SCOPED_TRACE(name);
        const QPixmap pm = TCtrlPopupMsgBox::IconLoad(QString::fromLatin1(name));
        // The exact size also rules out a picture that did not load, as a null pixmap measures 0
        // by 0.
        EXPECT_EQ(pm.size(), QSize(128, 128));
    }
    EXPECT_THROW(TCtrlPopupMsgBox::IconLoad(QString()), Exception);
}

TEST(MessageBox, Screenshot)
{
    // The style applies to the whole application and so to later tests too, which is why the style
    // sheet is emptied at the end. The inner block destroys the window before that.
    TAppStyle::Apply(*qApp);
    {
        ShellWindow w;
        w.win.ConfirmYesNo(QStringLiteral("Do you really want to exit the application ?"), nullptr, nullptr);
        const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/msgbox.png");
        // The picture is written beside the test program for a person to look at; the test itself
        // checks only that it could be saved.
        EXPECT_TRUE(w.win.grab().save(shot));
    }
    qApp->setStyleSheet(QString());
}

// A tap that a control of the popup leaves unhandled reaches the dimmed
// panel as well: only a tap on the panel itself, outside the popup's box,
// counts as a click on the background.
TEST(PopupPanel, OnlyATapOutsideThePopupsBoxIsABackgroundClick)
{
    struct Case {
        const char* name;
        QPoint at;
        // How often backgroundClicked must be raised by a single tap at this point.
        int clicks;
    } cases[] = {
        { "on the panel, outside the box", { 20, 20 }, 1 },
        { "on a control of the box that ignores taps", { 250, 250 }, 0 },
        { "on the box itself", { 205, 205 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPopupPanel panel(QStringLiteral("PanelPopUpTest"));
        panel.resize(600, 600);
        auto* box = new QGroupBox(&panel);
        box->setGeometry(200, 200, 200, 200);
        auto* grid = new QWidget(box);
        // In panel coordinates the box covers 200 to 399 and this widget 220 to 369, both ways. So
        // 250 hits the widget, 205 only the box's edge and 20 only the panel.
        grid->setGeometry(20, 20, 150, 150);
        // The panel must be shown before childAt is used below, as childAt finds only visible
        // children.
        panel.show();
        int clicks = 0;
        QObject::connect(&panel, &TPopupPanel::backgroundClicked, &panel, [&] { ++clicks; });
        // The deepest child under the point gets the tap, as with real input, and the panel itself
        // where there is none. The position is converted for that target: 250, 250 on the panel is
        // 30, 30 in the inner widget, which leaves the event to its parents.
        QWidget* target = panel.childAt(c.at) ? panel.childAt(c.at) : &panel;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&panel, c.at));
        EXPECT_EQ(clicks, c.clicks);
    }
}
