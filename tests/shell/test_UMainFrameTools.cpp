// The tool bar and its actions: which actions each mode and design offers,
// the tool-bar order and scale, the zoom, the keys, and the update policy of
// the window.
#include "ShellTestSupport.h"
#include "ToolsTestSupport.h"

#include "../persistence/ConfigTestSupport.h"

#include "UAppStyle.h"
#include "UPopupPanel.h"
#include "UTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Gives each test a configuration of its own, so a mode or zoom set in one does not reach the
// next. Windows take it as a raw pointer; being locals of the test body, they are gone before the
// fixture releases it.
class ToolsConfigTest : public ConfigTestBase {
protected:
    void SetUp() override
    {
        // The base prepares its part first; the configuration is started on top of it.
        ConfigTestBase::SetUp();
        fCfg = start();
    }
    std::unique_ptr<TTestConfig> fCfg;
};

} // namespace

TEST(ToolBarActions, TheActionListHoldsTheTwentySixNamedActions)
{
    TestToolsWindow win;
    // Checked before the loop, so that an action dropped from the list can't pass by simply not
    // being looked up.
    ASSERT_EQ(TMainFrameTools::ActionNames().size(), 26);
    for (const QString& name : TMainFrameTools::ActionNames()) {
        SCOPED_TRACE(name.toStdString());
        QVariant v;
        ASSERT_TRUE(win.GetFieldValueByName(name, v));
        // The lookup by field name and the one by action name must lead to the same object; the
        // cast gives null if the field is not an action.
        EXPECT_EQ(qobject_cast<QAction*>(v.value<QObject*>()), win.Action(name));
    }
    // The workflow's own actions are the ones in the list.
    EXPECT_EQ(win.Action(QStringLiteral("ActionNextStep")), win.ActionNextStep());
    EXPECT_EQ(win.Action(QStringLiteral("ActionPreviousStep")), win.ActionPreviousStep());
    EXPECT_EQ(win.Action(QStringLiteral("ActionMobileMenuOpen")), win.ActionMobileMenuOpen());
    // Qt reads a single ampersand in an action's text as the mark of a shortcut letter, so two are
    // needed to show one.
    EXPECT_EQ(win.Action(QStringLiteral("ActionCgu"))->text(), QStringLiteral("T&&C"));
    EXPECT_EQ(win.Action(QStringLiteral("ActionCart"))->text(), QStringLiteral("$ 0.00"));
}

TEST_F(ToolsConfigTest, ActionsOfferedPerUseModeAndDesign)
{
    // Everything a shop can have is filled in, so an action missing below is withheld by the mode
    // or design and not for want of data.
    TShopActionsState shop;
    shop.commonLoaded = true;
    shop.allFamiliesVisible = true;
    shop.priceFilePath = QStringLiteral("/x/prices.pdf");
    shop.cguText = QStringLiteral("terms");
    shop.cgvText = QStringLiteral("sales");
    shop.privacyPolicyUrl = QStringLiteral("https://shop.example/privacy");
    // An order backup folder holding a saved order.
    QDir().mkpath(fCfg->CalcOrderBackupPath());
    QFile saved(fCfg->CalcOrderBackupPath() + QStringLiteral("/26-01-01_10-00-00-000.qzo"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    // The file stays empty: being there is enough for the load action to be offered.
    saved.close();

    // On a kiosk these must all be absent, although the shop state and the saved file would allow
    // them.
    const QStringList storeTools = { "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp", "ActionPriceFile",
                                     "ActionCgu", "ActionCgv", "ActionPrivacyPolicy", "ActionShopInfo",
                                     "ActionMyOrders", "ActionMyAccount", "ActionDisconnect" };
    // An action named in neither list is not checked for that mode, such as ActionSaveOrder on
    // mobile.
    struct Case {
        const char* name;
        TQzUseMode mode;
        TZebdesign design;
        QStringList offered;
        QStringList absent;
    };
    const Case cases[] = {
        { "kiosk", TQzUseMode::Kiosk, zebd_kiosk, { "ActionCart", "ActionStartAgain", "ActionLangKiosk", "ActionCancelOrder" },
          storeTools + QStringList { "ActionExitApp", "ActionFullScreen" } },
        { "desktop", TQzUseMode::Std, zebd_home,
          QStringList { "ActionCart", "ActionStartAgain", "ActionExitApp", "ActionFullScreen", "ActionLangKiosk" }
              + QStringList { "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp", "ActionPriceFile", "ActionCgu",
                              "ActionCgv", "ActionPrivacyPolicy", "ActionShopInfo", "ActionMyOrders",
                              "ActionMyAccount", "ActionDisconnect" },
          {} },
        { "mobile", TQzUseMode::Mobile, zebd_mobile,
          { "ActionCart", "ActionStartAgain", "ActionMyOrders", "ActionMyAccount", "ActionDisconnect", "ActionExitApp",
            "ActionMobileMenuOpen" },
          { "ActionUpdateApp", "ActionLangKiosk", "ActionFullScreen" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three cases share one configuration, so each sets its own mode before making its
        // window.
        fCfg->SetQzuseMode(c.mode);
        TestToolsWindow win(fCfg.get(), c.design);
        // Design, use mode, connection, shop data and order each have a say in what is offered, so
        // the actions are looked at only after all five calls.
        win.toolBarDesignApply(c.design);
        win.actionsOnUseModeApplied(false, c.design);
        win.actionsOnConnected();
        win.shopActionsUpdate(shop);
        win.actionsOnOrderChanged(true, true);
        const QStringList visible = win.VisibleActions();
        for (const QString& a : c.offered) {
            EXPECT_TRUE(visible.contains(a)) << a.toStdString();
            EXPECT_TRUE(win.Action(a)->isEnabled()) << a.toStdString();
        }
        // Hiding is not enough: a withheld action must be disabled as well.
        for (const QString& a : c.absent) {
            EXPECT_FALSE(visible.contains(a)) << a.toStdString();
            EXPECT_FALSE(win.Action(a)->isEnabled()) << a.toStdString();
        }
    }
}

TEST_F(ToolsConfigTest, CatalogueActionsFollowWhatTheShopHas)
{
    TestToolsWindow win(fCfg.get());
    TShopActionsState shop;
    // A state with nothing loaded offers neither the cart nor the shop's information.
    win.shopActionsUpdate(shop);
    EXPECT_FALSE(win.Action(QStringLiteral("ActionCart"))->isVisible());
    EXPECT_FALSE(win.Action(QStringLiteral("ActionShopInfo"))->isVisible());
    shop.commonLoaded = true;
    shop.cguText = QStringLiteral("terms");
    // Each document follows its own field: the terms have a text and appear, while the sales
    // conditions and the price file have none and stay hidden.
    win.shopActionsUpdate(shop);
    EXPECT_TRUE(win.Action(QStringLiteral("ActionShopInfo"))->isVisible());
    EXPECT_TRUE(win.Action(QStringLiteral("ActionCgu"))->isVisible());
    EXPECT_FALSE(win.Action(QStringLiteral("ActionCgv"))->isVisible());
    EXPECT_FALSE(win.Action(QStringLiteral("ActionPriceFile"))->isVisible());
    // No saved order in the backup folder: nothing to load.
    shop.allFamiliesVisible = true;
    // The cart comes with the visible families. Loading stays hidden because it also needs a file
    // in the backup folder, which this test never writes.
    win.shopActionsUpdate(shop);
    EXPECT_TRUE(win.Action(QStringLiteral("ActionCart"))->isVisible());
    EXPECT_FALSE(win.Action(QStringLiteral("ActionLoadOrder"))->isVisible());

    win.actionsOnConnected();
    win.actionsOnOrderChanged(true, true);
    win.actionsOnDisconnected();
    for (const char* name : { "ActionStartAgain", "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp",
                              "ActionPriceFile", "ActionMyOrders", "ActionCart", "ActionCgu", "ActionCgv",
                              "ActionPrivacyPolicy", "ActionMyAccount", "ActionDisconnect", "ActionShopInfo" })
        EXPECT_FALSE(win.Action(QString::fromLatin1(name))->isVisible()) << name;
    // Losing the connection does not end the order, so cancelling it stays possible until the
    // order is reset.
    EXPECT_TRUE(win.Action(QStringLiteral("ActionCancelOrder"))->isVisible());
    win.actionsOnOrderReset();
    EXPECT_FALSE(win.Action(QStringLiteral("ActionCancelOrder"))->isVisible());
}

TEST(ToolBarLayout, ButtonsFollowTheirActionsAndKeepTheirOrderWithoutGaps)
{
    // Applied before the window is built, so that the buttons are measured in the program's style.
    TAppStyle::Apply(*qApp);
    TestToolsWindow win;
    win.show();
    // Positions mean something only once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    // Loading and prices are left out on purpose: their hidden buttons are the ones that could
    // leave gaps.
    for (const char* name : { "ActionSaveOrder", "ActionUpdateApp", "ActionCgu", "ActionMyOrders", "ActionCart" })
        TMainFrameTools::setActionActivatedStatus(win.Action(QString::fromLatin1(name)), true);
    win.cartCaptionSet(QStringLiteral("$ 12.50"));
    win.putToolbarButtonsBackInOrder();
    // Lets the pending layout work finish before positions are read.
    QCoreApplication::processEvents();
    auto btn = [&](const char* name) { return win.findChild<QAbstractButton*>(QString::fromLatin1(name)); };
    EXPECT_FALSE(btn("ButtonToolBarLoad")->isVisible());
    EXPECT_FALSE(btn("ButtonToolBarPrices")->isVisible());
    EXPECT_EQ(btn("ButtonToolBarCart")->text(), QStringLiteral("$ 12.50"));
    // Left buttons in order and side by side; the hidden Load leaves no gap.
    const QList<QAbstractButton*> left = { btn("ButtonToolBarSave"), btn("ButtonToolBarUpdate"), btn("ButtonToolBarCG"),
                                           btn("ButtonToolBarMenu"), btn("ButtonToolBarLang") };
    // The gap is a button's left edge less the right edge of the one before it. After a button at
    // 100 that is 80 wide, the next may start at 192 at the latest.
    for (int i = 1; i < left.size(); ++i) {
        EXPECT_LT(left[i - 1]->x(), left[i]->x());
        EXPECT_LE(left[i]->x() - (left[i - 1]->x() + left[i - 1]->width()), 12);
    }
    // My Orders and the cart on the right, the cart last.
    EXPECT_LT(btn("ButtonToolBarMyOrders")->x(), btn("ButtonToolBarCart")->x());
    // More than 100 pixels from the start of the last left button tells the right-hand group from
    // one that merely follows on.
    EXPECT_GT(btn("ButtonToolBarMyOrders")->x(), btn("ButtonToolBarLang")->x() + 100);
    // A picture to look at; the result of saving is not checked, so a failed write does not fail
    // the test.
    win.grab().save(QStringLiteral("/tmp/periphery-toolbar.png"));

    // A click on a button runs its action.
    int saves = 0;
    QObject::connect(win.Action(QStringLiteral("ActionSaveOrder")), &QAction::triggered, [&] { ++saves; });
    // Goes through the button rather than the action, which proves that the two are connected.
    QTest::mouseClick(btn("ButtonToolBarSave"), Qt::LeftButton);
    EXPECT_EQ(saves, 1);
}

TEST(ToolBarLayout, MobileDesignSwapsTheButtons)
{
    TestToolsWindow win(nullptr, zebd_mobile);
    // A child widget counts as visible only while its window is shown, so the checks below need
    // this.
    win.show();
    win.toolBarDesignApply(zebd_mobile);
    auto w = [&](const char* name) { return win.findChild<QWidget*>(QString::fromLatin1(name)); };
    EXPECT_FALSE(w("LayoutToolBarButtons")->isVisible());
    EXPECT_FALSE(w("LayoutToolBarButtonHome")->isVisible());
    EXPECT_TRUE(win.ActionMobileMenuOpen()->isVisible());
    // The back button has no state of its own here: it appears once the previous-step action is
    // activated.
    TMainFrameTools::setActionActivatedStatus(win.ActionPreviousStep(), true);
    EXPECT_TRUE(w("ButtonMobileBack")->isVisible());
    // The same window changes design while the previous-step action is still activated, so the
    // mobile back button must go because of the design alone.
    win.SetDesign(zebd_home);
    win.toolBarDesignApply(zebd_home);
    EXPECT_TRUE(w("LayoutToolBarButtons")->isVisible());
    EXPECT_FALSE(win.ActionMobileMenuOpen()->isVisible());
    EXPECT_FALSE(w("ButtonMobileBack")->isVisible());
    EXPECT_FALSE(w("ButtonMobileDone")->isVisible());
}

// Five pixels come off the width, and the rest is divided by 1200, or by 600 on mobile, with 1 as
// the upper limit. A width of 805 gives 800 / 1200, and 305 on mobile gives 300 / 600 = 0.5.
// Widths 1205 and 1204 stand on either side of the limit.
TEST(ToolBarLayout, ScaleFitsTheContentWidth)
{
    struct Case {
        int width;
        bool mobile;
        float scale;
    };
    const Case cases[] = {
        { 1920, false, 1.0f }, { 1205, false, 1.0f }, { 1204, false, 1199.0f / 1200 },
        { 805, false, 800.0f / 1200 }, { 605, true, 1.0f }, { 305, true, 0.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(TMainFrameTools::ToolBarScaleFor(c.width, c.mobile), c.scale);
    }
    TestToolsWindow win;
    win.resize(805, 600);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    win.LayoutAppContentResize();
    // Compares with the content's real width after layout, not with the 805 asked for the window.
    EXPECT_FLOAT_EQ(win.ToolBarScale(), TMainFrameTools::ToolBarScaleFor(win.LayoutAppTabContent()->width(), false));
    EXPECT_LT(win.ToolBarScale(), 1.0f);
}

TEST_F(ToolsConfigTest, ZoomClampsAndScalesPanelsAndContent)
{
    TestToolsWindow win(fCfg.get());
    QAction* inc = win.Action(QStringLiteral("ActionZoomInc"));
    QAction* dec = win.Action(QStringLiteral("ActionZoomDec"));
    // Close enough to the limit that one step would reach or pass it: the zoom stops at 150 and
    // the action that can do no more is disabled.
    win.SetZoomFactor(145);
    inc->trigger();
    EXPECT_EQ(win.GetZoomFactor(), 150.0f);
    EXPECT_FALSE(inc->isEnabled());
    EXPECT_TRUE(dec->isEnabled());
    // The same at the lower end, where the zoom stops at 50 and the increase action is available
    // again.
    win.SetZoomFactor(55);
    dec->trigger();
    EXPECT_EQ(win.GetZoomFactor(), 50.0f);
    EXPECT_FALSE(dec->isEnabled());
    EXPECT_TRUE(inc->isEnabled());
    // A value set directly is clamped too, not just one reached by steps.
    win.SetZoomFactor(20);
    EXPECT_EQ(win.GetZoomFactor(), 50.0f);

    // The zoom is a percentage and the widgets' scale a factor, so 120 becomes 1.2.
    win.SetZoomFactor(120);
    EXPECT_FLOAT_EQ(TMainFrameTools::WidgetScale(win.PopupPanel(QStringLiteral("PanelPopUpHelp"))), 1.2f);
    EXPECT_FLOAT_EQ(TMainFrameTools::WidgetScale(win.LayoutAppTabContent()), 1.2f);
    EXPECT_EQ(win.findChild<QLabel*>(QStringLiteral("LabelPopUpHelpZoom"))->text(), QStringLiteral("120%"));
    // Outside kiosk use the zoom is written to the configuration.
    EXPECT_EQ(fCfg->ZoomFactor(), 120.0f);

    // A customer's zoom on a kiosk with its catalogue lasts until the next
    // customer only.
    fCfg->SetQzuseMode(TQzUseMode::Kiosk);
    win.CatalogueLoaded = true;
    // The 120 stored above must survive, so this 90 may not be written.
    win.SetZoomFactor(90);
    EXPECT_EQ(fCfg->ZoomFactor(), 120.0f);
}

TEST(ToolBarKeys, CtrlTabIsSwallowedAndEnterMovesOnLikeTab)
{
    TestToolsWindow win;
    auto* page = new QWidget(win.LayoutAppTabContent());
    auto* lay = new QVBoxLayout(page);
    auto* first = new QLineEdit(page);
    auto* second = new QLineEdit(page);
    lay->addWidget(first);
    lay->addWidget(second);
    win.TabControlMain()->addWidget(page);
    win.TabControlMain()->setCurrentWidget(page);
    win.show();
    win.activateWindow();
    // A widget gets the keyboard focus only in an active window; without this the focus checks
    // would depend on the desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    first->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return first->hasFocus(); }, 5000));
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());

    // True means that the key was taken and goes no further. Plain Tab gives false, which leaves
    // it free to move the focus.
    EXPECT_TRUE(win.FormKeyDown(Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_FALSE(win.FormKeyDown(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(win.TabControlMain()->currentWidget(), page);
}

TEST(ToolBarKeys, CtrlKWithASecondLetterRunsTheMaintenanceShortcut)
{
    TestToolsWindow win;
    win.show();
    win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    // K alone does nothing; K held with Z clears the cache.
    QTest::keyPress(&win, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(win.Infos.isEmpty());
    QTest::keyPress(&win, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyRelease(&win, Qt::Key_Z, Qt::ControlModifier);
    // Both releases are needed for the list of held keys to end up empty; a K left in it would
    // turn the lone Z below into the shortcut.
    QTest::keyRelease(&win, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(win.Infos, QStringList { QStringLiteral("Cache cleared !") });
    EXPECT_TRUE(win.Warnings.isEmpty());
    EXPECT_TRUE(win.KeysDown().isEmpty());
    // Z without K held is no shortcut.
    QTest::keyClick(&win, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(win.Infos.size(), 1);
}

TEST(ToolBarActions, ModeRefusalsAndHomeChoice)
{
    TestToolsWindow win;
    // In kiosk use the update and full-screen actions are never offered; run
    // all the same, they refuse.
    struct KioskWindow : TestToolsWindow {
        // Holds only once the object is fully built: while the base constructor runs, a call to it
        // still gets the base's answer.
        bool IsKiosk() override { return true; }
    } kiosk;
    kiosk.Action(QStringLiteral("ActionUpdateApp"))->setVisible(true);
    // Qt ignores a trigger on a disabled action, so the action is enabled by hand to reach the
    // refusal inside it.
    kiosk.Action(QStringLiteral("ActionUpdateApp"))->setEnabled(true);
    // Drops earlier messages, so that the comparison sees just the refusal.
    kiosk.Errors.clear();
    kiosk.Action(QStringLiteral("ActionUpdateApp"))->trigger();
    EXPECT_EQ(kiosk.Errors, QStringList { QStringLiteral("TMainNavi.ActionUpdateAppExecute: unexpected call") });
    kiosk.Errors.clear();
    kiosk.Action(QStringLiteral("ActionFullScreen"))->setEnabled(true);
    kiosk.Action(QStringLiteral("ActionFullScreen"))->trigger();
    EXPECT_EQ(kiosk.Errors, QStringList { QStringLiteral("TMainNavi.ActionFullScreenExecute: unexpected call") });

    // "Home" with an order in use asks through the back-home popup.
    QStringList pushed;
    QStringList log;
    // Puts a recording popup in the place of the real class and notes which panel it was given.
    // The function holds references to the two lists above, so it must not outlive them.
    PopupClasses::TCtrlPopupBackHome.Set([&](IMainFrame* main, TPopupPanel* bg) {
        pushed << bg->objectName();
        return TCtrlCommonBase::Create<RecPopup>(main, bg, QStringLiteral("backHome"), &log);
    });
    // An active cancel action is what makes the window treat an order as in use.
    TMainFrameTools::setActionActivatedStatus(win.Action(QStringLiteral("ActionCancelOrder")), true);
    win.Action(QStringLiteral("ActionStartAgain"))->setEnabled(true);
    win.ActionStartAgainExecute();
    EXPECT_EQ(pushed, QStringList { QStringLiteral("PanelPopupBackHome") });
    EXPECT_TRUE(log.contains(QStringLiteral("backHome.open")));
    // The hook is shared beyond this window, and its function refers to locals of this test, so it
    // is emptied before they go.
    PopupClasses::TCtrlPopupBackHome.Set(nullptr);

    // A popup class the program left empty names its hook.
    win.Action(QStringLiteral("ActionMyAccount"))->setEnabled(true);
    win.Action(QStringLiteral("ActionMyAccount"))->trigger();
    EXPECT_TRUE(win.Errors.last().contains(QStringLiteral("PopupClasses.TCtrlPopupMyAccount")));

    // Cancelling the order asks first; yes resets on the GUI Queue.
    win.ActionCancelOrderExecute();
    // No answer has been given yet, so nothing may have been reset.
    EXPECT_EQ(win.OrderResets, 0);
    win.popupCloseAll();
}

TEST_F(ToolsConfigTest, SaveOrderKeepsADatedCopyAndOpensItsFolder)
{
    TestToolsWindow win(fCfg.get());
    // With no automatic backup there is nothing to copy, and the customer gets no message.
    win.ActionSaveOrderExecute();
    EXPECT_TRUE(win.Infos.isEmpty()); // no automatic backup yet
    // Written by hand in the place of the automatic backup; the save action copies this file.
    QFile backup(fCfg->GetFileOrderBackupPath());
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("<order/>");
    backup.close();
    win.ActionSaveOrderExecute();
    const QStringList copies = TFileTools::GetFiles(fCfg->CalcOrderBackupPath(), { QStringLiteral("*.qzo") });
    // Exactly one: the call made before the backup existed left no file behind.
    ASSERT_EQ(copies.size(), 1);
    // The pattern is anchored at both ends and takes six two-digit fields and three last digits,
    // as in 26-01-01_10-00-00-000.qzo.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d\\d\\d\\.qzo$"))
                    .match(QFileInfo(copies[0]).fileName())
                    .hasMatch());
    EXPECT_EQ(TAppTools::LoadByteArrayFromFile(copies[0]), QByteArray("<order/>"));
    ASSERT_EQ(win.Infos.size(), 1);
    EXPECT_EQ(win.Infos[0], QStringLiteral("Your order is now saved as \"%1\"").arg(QFileInfo(copies[0]).fileName()))
        << "the customer reads the copy's name, not a path";
    EXPECT_EQ(win.Opened, QStringList { QUrl::fromLocalFile(fCfg->CalcOrderBackupPath()).toString() });
    // The copy just made counts as a saved order, so loading is offered at once.
    EXPECT_TRUE(win.Action(QStringLiteral("ActionLoadOrder"))->isVisible());
}

// ------------------------------------------------------------ update policy

namespace {

QByteArray toolsProgramWithVersion(const QString& version)
{
    return QByteArray(400, '\0') + QByteArray("@(#)") + "KIOSKVERSION " + version.toLatin1() + '\0' + QByteArray(200, 'x');
}

// The running version with its build number moved by delta.
QString toolsRunningVersionPlus(int delta)
{
    // Needs a version of four parts, since the build number is the fourth. A delta of 1 gives a
    // newer version, 0 the running one.
    QStringList parts = TAppTools::GetAppVersionStr().split(QLatin1Char('.'));
    parts[3] = QString::number(parts[3].toInt() + delta);
    return parts.join(QLatin1Char('.'));
}

} // namespace

TEST_F(ToolsConfigTest, StartPolicyLaunchesPurgesOrWaits)
{
    struct Case {
        const char* name;
        // The value -99 also has a special sense: the candidate is written, but its marker breaks
        // off before any version.
        int versionDelta; // no candidate when 99
        // One case carries a line end after its word, which must not keep the mode from being
        // recognised.
        QByteArray updateMode; // null: no file
        // The expected answer of updatePolicyAtStart: true when the normal start gives way to the
        // update.
        bool skipped;
        bool launched;
        // A newer version without a mode file is neither launched nor purged: it stays in the
        // folder and waits.
        bool purged;
    };
    const Case cases[] = {
        { "newer, Start", 1, "Start", true, true, false },
        { "newer, Manual", 1, "Manual\r\n", true, true, false },
        { "newer, no mode file (Stop)", 1, QByteArray(), false, false, false },
        { "same version", 0, "Start", false, false, true },
        { "corrupt candidate", -99, "Start", false, false, true },
        { "no candidate", 99, "Start", false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestToolsWindow win(fCfg.get());
        const QString folder = win.GetFolderUpdatePathWithOs();
        // The cases share one configuration and so one update folder; what an earlier case left
        // there would change the result.
        QDir(win.SelfUpdate().GetUpdateInstallRoot()).removeRecursively();
        QDir().mkpath(folder);
        const QString candidate = QDir(folder).filePath(TFileTools::AppExeName());
        if (c.versionDelta == -99)
            TAppTools::WriteByteArrayToFile(QByteArray(50, 'x') + "@(#)KIOSKVERS", candidate);
        else if (c.versionDelta != 99)
            TAppTools::WriteByteArrayToFile(toolsProgramWithVersion(toolsRunningVersionPlus(c.versionDelta)), candidate);
        // A second file beside the candidate shows whether the whole folder is purged. It is there
        // even when there is no candidate.
        TAppTools::WriteByteArrayToFile("x", QDir(folder).filePath(QStringLiteral("lib.so")));
        const QString modeFile = QDir(fCfg->CalcTempPath()).filePath(QStringLiteral("updateMode.txt"));
        // Removed first, so that the case without a mode file does not find the one of the case
        // before it.
        QFile::remove(modeFile);
        if (!c.updateMode.isNull())
            TAppTools::WriteByteArrayToFile(c.updateMode, modeFile);

        EXPECT_EQ(win.GetLaunchMode(), TLaunchMode::Normal);
        EXPECT_EQ(win.updatePolicyAtStart(), c.skipped);
        // Runs what the policy has queued before its effects are looked at.
        win.RunQueue();
        EXPECT_EQ(!win.Started.empty(), c.launched);
        if (c.launched) {
            // The candidate is started from the update folder itself and told, through update=,
            // which folder to bring up to date.
            EXPECT_EQ(win.Started[0].program, candidate);
            // The program's folder as the configuration knows it.
            EXPECT_EQ(win.Started[0].args,
                      QStringList { QStringLiteral("update=") + QFileInfo(fCfg->GetRuVodevadeExePath()).absolutePath() });
        }
        EXPECT_EQ(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("lib.so"))), c.purged);
    }
}

TEST_F(ToolsConfigTest, UpdateLaunchModeSkipsTheStartAndQueuesTheCopy)
{
    TestToolsWindow win(fCfg.get());
    const QString installed = fDir.filePath(QStringLiteral("installed"));
    // The quotes enclose the whole argument, name included; they must be gone from the path
    // checked below.
    win.Args = { QStringLiteral("\"update=") + installed + QLatin1Char('"') };
    EXPECT_TRUE(win.updatePolicyAtStart());
    EXPECT_EQ(win.GetLaunchMode(), TLaunchMode::Update);
    EXPECT_EQ(win.SelfUpdate().UpdatePath(), installed);
    // The copy is only queued at this point; it runs with RunQueue below.
    EXPECT_TRUE(win.GuiTaskQueue()->hasTasks());
    // The target does not exist: the queued run fails before copying
    // anything, and starts nothing.
    win.RunQueue();
    EXPECT_TRUE(win.Started.empty());
}

TEST_F(ToolsConfigTest, RunWinExeSplitsTheCommandLine)
{
    TestToolsWindow win(fCfg.get());
    // Both parts contain spaces, so splitting at spaces alone would give four pieces. The quotes
    // hold each part together and are not passed on.
    win.RunWinExe(QStringLiteral("\"/opt/my kiosk/prog\" \"update=/opt/a b\""), 0x08000000);
    ASSERT_EQ(win.Started.size(), 1u);
    EXPECT_EQ(win.Started[0].program, QStringLiteral("/opt/my kiosk/prog"));
    EXPECT_EQ(win.Started[0].args, QStringList { QStringLiteral("update=/opt/a b") });
}

namespace {
// A logo of one colour and size, written where the shop's catalogue puts it.
void logoWrite(TConfig& cfg, QSize size, QColor colour)
{
    QDir().mkpath(QFileInfo(cfg.CalcLogoPath()).absolutePath());
    QImage logo(size, QImage::Format_RGB32);
    logo.fill(colour);
    ASSERT_TRUE(logo.save(cfg.CalcLogoPath(), "PNG"));
}
} // namespace

// The tool bar shows the shop's logo as its file holds it when the bar
// shows it, also when the file was written again after the window was made
// (the window reads the logo ahead while it is built).
TEST_F(ToolsConfigTest, TheTopBarShowsTheLogoItsFileHoldsWhenShown)
{
    struct Case {
        const char* name;
        bool rewritten;
    };
    for (const Case c : { Case { "as when the window was made", false }, Case { "written again since", true } }) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(logoWrite(*fCfg, QSize(200, 100), Qt::red));
        // Made after the first logo is on disk, so that the red one is what it reads ahead.
        TestToolsWindow win(fCfg.get(), zebd_kiosk);
        // The read ahead is over: the bar takes what it read.
        QThreadPool::globalInstance()->waitForDone();
        if (c.rewritten)
            ASSERT_NO_FATAL_FAILURE(logoWrite(*fCfg, QSize(300, 100), Qt::blue));
        // In the rewritten case the logo read ahead is out of date by now, and the bar has to
        // notice that.
        win.updateTopBarInfo();
        auto* label = win.findChild<QLabel*>(QStringLiteral("layoutlogo"));
        ASSERT_NE(label, nullptr);
        // The window is never shown, so isVisible would be false in any case; isHidden tells
        // whether the label itself was hidden.
        ASSERT_FALSE(label->isHidden());
        // Both pictures are brought to one format, so that the comparison is about pixels and not
        // about how they are stored.
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = QPixmap(fCfg->CalcLogoPath())
                                    .scaledToHeight(64, Qt::SmoothTransformation)
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        // Scaled to a height of 64 with the proportions kept: 200 by 100 becomes 128 by 64, and
        // 300 by 100 becomes 192 by 64. The width alone tells which file was shown.
        EXPECT_EQ(shown.size(), c.rewritten ? QSize(192, 64) : QSize(128, 64));
        EXPECT_TRUE(shown == expected);
        QFile::remove(fCfg->CalcLogoPath());
    }
}
