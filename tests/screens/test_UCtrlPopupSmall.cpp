// The small popups: the user-idle countdown driven tick by tick, the
// media reminder and the language popup it holds back, the back-home
// question, the more-actions panel, the one-time advice, and the shop
// information and menu of the phone-sized design.
#include "ScreensTestSupport.h"
#include "UCtrlMobileMenu.h"
#include "UCtrlPopupBackHome.h"
#include "UCtrlPopupHelp.h"
#include "UCtrlPopupHelpInfo.h"
#include "UCtrlPopupMediaForgotten.h"
#include "UCtrlPopupShopInfo.h"
#include "UCtrlPopupUserIdle.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "USoundPlayerQt.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include "UConfig.h"
#include "UMainObservers.h"
#include "UPopupPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

namespace {

// Each small popup is created on its named panel, added to the test window and settled; the test
// then drives it by ticks, clicks or observed events and settles again before asking whether it is
// still open. Hooks are static members or globals that outlive a test, so a test that sets one
// clears it at its end, and many of them refer to the test's local variables. Two plain tests
// check layout arithmetic without any window. The HelpInfo fixture builds on this one and adds
// push(), which reports whether an advice showed.
struct SmallPopups : ::testing::Test {
    TestScreensWindow win;
    void SetUp() override
    {
        win.workflowInit();
        win.show();
    }
    TPopupPanel* panel(const char* name) { return win.PopupPanel(QLatin1String(name)); }
    // Qt's events go first and the window's queue second, so work that an event puts on the queue
    // is done within the same call.
    void settle()
    {
        QCoreApplication::processEvents();
        win.RunQueue();
    }
};

TEST_F(SmallPopups, UserIdleCountsDownAndResetsTheOrderAtZero)
{
    // The clock is the test's: each tick is one second.
    auto popup = TCtrlCommonBase::Create<TCtrlPopupUserIdle>(&win, panel("PanelPopupUserIdle"));
    win.popupAdd(popup);
    settle();
    win.grab().save(ScreenShotPath(QStringLiteral("popup_user_idle")));
    EXPECT_TRUE(popup->TimerUserIdle()->isActive());
    EXPECT_EQ(popup->TimerUserIdle()->interval(), 1000);
    EXPECT_EQ(popup->TextPopupUserIdle()->text(),
              QStringLiteral("Without action in the next 60 seconds, your order will be reset"));
    // The count starts at 60, so these 59 calls bring it down to 1. No events are processed inside
    // the loop, so the running timer cannot add a tick of its own. The spaces around the number
    // keep 5 from matching inside 15.
    for (int left = 59; left >= 1; --left) {
        popup->OnTimerTick();
        ASSERT_EQ(popup->Remaining(), left);
        ASSERT_TRUE(popup->TextPopupUserIdle()->text().contains(QStringLiteral(" %1 ").arg(left)));
    }
    // With one second left nothing has been reset yet; the 60th tick below does it.
    EXPECT_EQ(win.OrderResets, 0);
    EXPECT_TRUE(popup->Opened());
    popup->OnTimerTick();
    settle();
    // Exactly one reset, and the timer has stopped, so no later tick can ask for another.
    EXPECT_EQ(win.OrderResets, 1);
    EXPECT_FALSE(popup->Opened());
    EXPECT_FALSE(popup->TimerUserIdle()->isActive());
}

TEST_F(SmallPopups, UserIdleClosedByATapKeepsTheOrder)
{
    auto popup = TCtrlCommonBase::Create<TCtrlPopupUserIdle>(&win, panel("PanelPopupUserIdle"));
    win.popupAdd(popup);
    settle();
    popup->OnTimerTick();
    // A tap outside the box counts as a sign of life. The close it asks for is carried out by
    // settle(), so Opened() is read after that.
    popup->OnBackgroundClick();
    settle();
    EXPECT_FALSE(popup->Opened());
    EXPECT_FALSE(popup->TimerUserIdle()->isActive());
    // Called directly although the timer has stopped: the object is still held here, and a late
    // tick must find it inert.
    popup->OnTimerTick();
    EXPECT_EQ(win.OrderResets, 0) << "a closed countdown does nothing";
}

TEST_F(SmallPopups, MediaReminderClosesWhenTheLastMediumIsRemoved)
{
    bool plugged = true;
    // Captured by reference, so changing plugged below changes what the popup finds the next time
    // it asks. The hook must be cleared before this variable goes out of scope.
    TCtrlTileChoiceHomeProducts::DevicesDetected.Set([&plugged](IMainFrame*) { return plugged; });
    auto popup = TCtrlCommonBase::Create<TCtrlPopupMediaForgotten>(&win, panel("PanelPopupMediaForgotten"));
    win.popupAdd(popup);
    settle();
    ASSERT_NE(popup->soundTimer(), nullptr);
    EXPECT_EQ(popup->soundTimer()->interval(), 6000);
    EXPECT_TRUE(popup->soundTimer()->isActive());
    // The event says only that devices changed. The popup asks the hook again and closes when no
    // medium is left, so this first event leaves it open.
    win.EventObservedRaise(moe_devices, nullptr);
    EXPECT_TRUE(popup->Opened()) << "a medium is still there";
    plugged = false;
    win.EventObservedRaise(moe_devices, nullptr);
    settle();
    EXPECT_FALSE(popup->Opened());
    // The timer existed before, as asserted above, and is gone after the close, not merely
    // stopped.
    EXPECT_EQ(popup->soundTimer(), nullptr) << "the sound stops with the popup";
    TCtrlTileChoiceHomeProducts::DevicesDetected.Set(nullptr);
}

TEST_F(SmallPopups, MediaReminderHoldsTheLanguagePopupBackOnAKiosk)
{
    TCtrlTileChoiceHomeProducts::DevicesDetected.Set([](IMainFrame*) { return true; });
    int languageOpened = 0;
    TCtrlPopupMediaForgotten::LanguagePopupOpen.Set([&languageOpened](IMainFrame*) { ++languageOpened; });
    auto popup = TCtrlCommonBase::Create<TCtrlPopupMediaForgotten>(&win, panel("PanelPopupMediaForgotten"));
    win.popupAdd(popup);
    settle();
    // Both popups have the same class and differ only in their panel, so it is the panel that
    // decides which one is held back.
    auto language = std::make_shared<TCtrlPopupHard>(&win, panel("PanelPopupLangText"));
    auto other = std::make_shared<TCtrlPopupHard>(&win, panel("PanelPopUpHelp"));
    // True means blocked: the reminder keeps the language popup from being added and remembers
    // that it is waiting. Other popups pass.
    EXPECT_TRUE(popup->popupAddBlock(language.get()));
    EXPECT_FALSE(popup->popupAddBlock(other.get()));
    EXPECT_TRUE(popup->languagePopupWaiting());
    popup->Close();
    settle();
    // Closing the reminder opens the popup it held back, once. The hook counts the opening in
    // place of showing a real one.
    EXPECT_EQ(languageOpened, 1);
    TCtrlTileChoiceHomeProducts::DevicesDetected.Set(nullptr);
    TCtrlPopupMediaForgotten::LanguagePopupOpen.Set(nullptr);
}

// The reminder's sound with the program's own player, on this machine's
// sound output: it plays when there is one; without one nothing fails, and
// the log says so once, not at each of the reminder's rings.
TEST_F(SmallPopups, MediaReminderSoundPlaysOrSaysOnceThatThereIsNoOutput)
{
    LogCapture log;
    // Set before the sound is created and cleared after the inner block, so the sound is destroyed
    // while its player's maker is still installed.
    SoundPlayerMake.Set(SoundPlayerQtMake);
    {
        TSoundExeResource sound(&win, QStringLiteral("mediaforgotten"), QStringLiteral("wav"));
        // The machine running the test may have no sound output, so the expectations below follow
        // what Qt reports.
        const bool output = !QMediaDevices::defaultAudioOutput().isNull();
        for (int ring = 0; ring < 5; ++ring) {
            sound.PlayStart();
            // Playback starts some time after PlayStart returns, hence the wait; without an output
            // the answer can be read at once.
            if (output)
                EXPECT_TRUE(testsupport::waitFor([&] { return sound.Playing(); }, 5000)) << ring;
            else
                EXPECT_FALSE(sound.Playing());
        }
        sound.PlayStop();
        const QString text = log.Text();
        // Counts the log lines that name PlayStart: none with an output, and at most one for all
        // five rings without.
        EXPECT_LE(text.count(QStringLiteral("TSoundExeResource.PlayStart")), output ? 0 : 1) << text.toStdString();
    }
    SoundPlayerMake.Set(nullptr);
}

TEST(BackHomeLayout, WidthAndScaleFollowThePanel)
{
    // The widths fit the panel less 40, held between 570 and 900: 800 gives 760, and 940 is the
    // first panel to reach 900. Below 610 the width stays at 570 and the box is shrunk instead, so
    // a panel of 500 gives the scale 500 / 610, about 0.82.
    struct Case {
        int panel, width;
        double scale;
    } cases[] = { { 1280, 900, 1 }, { 940, 900, 1 }, { 800, 760, 1 }, { 610, 570, 1 }, { 500, 570, 500.0 / 610 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const auto l = TCtrlPopupBackHome::BoxLayout(c.panel);
        EXPECT_EQ(l.width, c.width);
        EXPECT_DOUBLE_EQ(l.scale, c.scale);
    }
}

TEST_F(SmallPopups, BackHomeRunsTheWindowActionsOrContinues)
{
    auto popup = TCtrlCommonBase::Create<TCtrlPopupBackHome>(&win, panel("PanelPopupBackHome"));
    win.popupAdd(popup);
    settle();
    win.grab().save(ScreenShotPath(QStringLiteral("popup_back_home")));
    QAction* cancel = win.Action(QStringLiteral("ActionCancelOrder"));
    ASSERT_NE(cancel, nullptr);
    int triggered = 0;
    QObject::connect(cancel, &QAction::triggered, [&triggered] { ++triggered; });
    // The action may be on or off in this window, and the button must follow it: one click
    // triggers the action once, or the button is disabled too.
    if (cancel->isEnabled()) {
        popup->ButtonPopupBackHomeAbandon->click();
        EXPECT_EQ(triggered, 1);
    } else {
        EXPECT_FALSE(popup->ButtonPopupBackHomeAbandon->isEnabled());
    }
    // Abandoning may already have closed the popup; Continue is clicked only while it is open, so
    // both paths end closed.
    if (popup->Opened()) {
        popup->ButtonPopupBackHomeContinue->click();
        settle();
    }
    EXPECT_FALSE(popup->Opened());
    EXPECT_EQ(win.OrderResets, 0);
}

TEST_F(SmallPopups, MoreActionsShowsTheButtonsTheShopAllowsAndNamesThem)
{
    struct Case {
        const char* name;
        bool kiosk, shell;
        bool priceFile, update;
    } cases[] = {
        { "kiosk", true, true, false, false },
        { "desk with price file", false, true, true, true },
        { "desk without desktop", false, false, false, true },
    };
    // The price file exists in all three cases, so its button depends on the rest: it is hidden on
    // a kiosk, and on a desk that cannot open files in a shell. The update button is hidden on the
    // kiosk alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win.Kiosk = c.kiosk;
        // Refers to the loop's current case; each pass replaces it, and it is cleared after the
        // loop.
        TCtrlPopupHelp::ShellOpenSupportedHook = [&c] { return c.shell; };
        win.PriceFile = QStringLiteral("/tmp/prices.pdf");
        // The window offers its commands as a connected store's window does.
        win.actionsOnConnected();
        TShopActionsState shop;
        shop.commonLoaded = true;
        shop.priceFilePath = win.PriceFile;
        win.shopActionsUpdate(shop);
        auto popup = TCtrlCommonBase::Create<TCtrlPopupHelp>(&win, panel("PanelPopUpHelp"));
        win.popupAdd(popup);
        settle();
        EXPECT_EQ(popup->button(QStringLiteral("SpeedButtonPopUpHelpPriceFile"))->isVisible(), c.priceFile);
        EXPECT_EQ(popup->button(QStringLiteral("SpeedButtonPopUpHelpUpdate"))->isVisible(), c.update);
        EXPECT_FALSE(popup->button(QStringLiteral("SpeedButtonPopUpHelpCgv"))->isVisible());
        EXPECT_FALSE(popup->button(QStringLiteral("SpeedButtonPopUpHelpCgu"))->isVisible());
        QPushButton* zoom = popup->button(QStringLiteral("SpeedButtonPopUpHelpZoomIn"));
        QPushButton* exitB = popup->button(QStringLiteral("SpeedButtonPopUpHelpExit"));
        // The pointer is imitated by sending Enter and Leave straight to the buttons. sendEvent
        // returns after the event is handled, so the label can be read without settling.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QCoreApplication::sendEvent(zoom, &enter);
        EXPECT_EQ(popup->LabelPopUpHelpTooltip()->text(), QStringLiteral("Zoom in"));
        QCoreApplication::sendEvent(exitB, &enter);
        EXPECT_TRUE(popup->LabelPopUpHelpTooltip()->text().startsWith(QStringLiteral("Exit ")));
        QCoreApplication::sendEvent(exitB, &leave);
        // Leaving a button empties the label, so no name stays behind once the pointer is off the
        // buttons.
        EXPECT_TRUE(popup->LabelPopUpHelpTooltip()->text().isEmpty());
        if (c.kiosk)
            win.grab().save(ScreenShotPath(QStringLiteral("popup_more_actions")));
        popup->ButtonPopUpHelpClose()->click();
        settle();
        EXPECT_FALSE(popup->Opened());
    }
    TCtrlPopupHelp::ShellOpenSupportedHook = nullptr;
}

// The store's details on the phone-sized design: the pack balance only for
// a customer who pays with packs, the message button only with a message.
TEST_F(SmallPopups, ShopInfoShowsTheStoresDetailsAndWhatTheCustomerHas)
{
    win.SetDesign(zebd_mobile);
    win.resize(600, 900);
    struct Case {
        const char* name;
        Tarif_TypeTarif tariff;
        const char* message;
    } cases[] = {
        { "packs and a message", Tarif_TypeTarif::Packs, "Closed on Monday" },
        { "money, no message", Tarif_TypeTarif::EurosMagasin, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win.consumer.setTypeTarif(c.tariff);
        // Set in both cases, so when the balance is hidden for a customer who pays with money, the
        // tariff is the reason and not a missing balance.
        win.consumer.setSoldePacks(7);
        win.boot.setMessage_(QString::fromUtf8(c.message));
        auto popup = TCtrlCommonBase::Create<TCtrlPopupShopInfo>(&win, panel("PanelPopUpShopInfo"));
        win.popupAdd(popup);
        settle();
        ASSERT_TRUE(popup->Opened());
        EXPECT_EQ(popup->popupGroupBox()->title(), QStringLiteral("Studio Lumière"));
        EXPECT_EQ(popup->text("TextHomeProductsContactMobile")->text(), QStringLiteral("Clara Meunier"));
        EXPECT_EQ(popup->text("TextHomeProductsEmailMobile")->text(), QStringLiteral("contact@studio-lumiere.example"));
        EXPECT_EQ(popup->text("TextHomeProductsZipCodeMobile")->text(), QStringLiteral("69003"));
        const bool packs = c.tariff == Tarif_TypeTarif::Packs;
        EXPECT_EQ(popup->LayoutPopUpPackBalance()->isVisible(), packs);
        if (packs)
            EXPECT_EQ(popup->text("TextHomeProductsPackMobile")->text(), QStringLiteral("7"));
        // The first character tells whether the case has a message: an empty C string begins with
        // its terminating 0, and the message part must then be hidden.
        EXPECT_EQ(popup->LayoutPopUpMessage()->isVisible(), *c.message != 0);
        EXPECT_TRUE(popup->Background()->rect().contains(popup->popupGroupBox()->geometry()));
        if (packs)
            win.grab().save(ScreenShotPath(QStringLiteral("popup_shop_info_mobile")));
        popup->Close();
        settle();
        EXPECT_FALSE(popup->Opened());
    }
}

// The phone-sized menu offers the buttons of the actions the window
// offers; a button closes the menu and runs its action; the menu button
// closes it again.
TEST_F(SmallPopups, MobileMenuOffersTheWindowsActionsAndRunsOne)
{
    win.SetDesign(zebd_mobile);
    win.resize(600, 900);
    QAction* save = win.Action(QStringLiteral("ActionSaveOrder"));
    QAction* load = win.Action(QStringLiteral("ActionLoadOrder"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(load, nullptr);
    // One action is switched on and the other off before the menu is created, so the menu has both
    // kinds to deal with.
    TMainFrameTools::setActionActivatedStatus(save, true);
    TMainFrameTools::setActionActivatedStatus(load, false);
    int saves = 0;
    QObject::connect(save, &QAction::triggered, save, [&saves] { ++saves; });

    auto menu = TCtrlCommonBase::Create<TCtrlMobileMenu>(&win, panel("PanelMobileMenuPopup"));
    win.popupAdd(menu);
    settle();
    ASSERT_TRUE(menu->Opened());
    EXPECT_TRUE(menu->button(QStringLiteral("ActionSaveOrder"))->isVisible());
    EXPECT_FALSE(menu->button(QStringLiteral("ActionLoadOrder"))->isVisible()) << "not offered";
    EXPECT_TRUE(menu->button(QString())->isVisible()) << "more actions";
    // Every shown button is square at least and lies inside the panel.
    for (QPushButton* b : menu->panel()->findChildren<QPushButton*>()) {
        // Buttons of actions that are not offered stay in the panel but hidden; their size and
        // place are not checked.
        if (b->isHidden())
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->width(), TCtrlMobileMenu::kButtonSize);
        EXPECT_GE(b->height(), TCtrlMobileMenu::kButtonSize);
        EXPECT_TRUE(menu->panel()->rect().contains(b->geometry()));
    }
    win.grab().save(ScreenShotPath(QStringLiteral("popup_mobile_menu")));

    QTest::mouseClick(menu->button(QStringLiteral("ActionSaveOrder")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(menu->Opened());
    // The click both closed the menu and ran the action, and ran it a single time.
    EXPECT_EQ(saves, 1);

    // The first menu is closed, so a new one is created on the same panel.
    auto again = TCtrlCommonBase::Create<TCtrlMobileMenu>(&win, panel("PanelMobileMenuPopup"));
    win.popupAdd(again);
    settle();
    ASSERT_TRUE(again->Opened());
    // Stands for a press of the menu button while the menu is open: the menu reports it as handled
    // and closes, and the save count below stays at 1.
    EXPECT_TRUE(again->onActionMobileMenuClick(nullptr));
    settle();
    EXPECT_FALSE(again->Opened());
    EXPECT_EQ(saves, 1);
}

TEST(HelpInfoLayout, ScaleAndSizeInUnzoomedUnits)
{
    // Design 900 x 360, margins 40 x 80.
    auto l = TCtrlPopupHelpInfo::BoxLayout(900, 360, 900, 360, 1200, 1200, 780, 125, 40, 80);
    EXPECT_DOUBLE_EQ(l.scale, 1);
    EXPECT_DOUBLE_EQ(l.width, 900) << "A = 1200 / 125 x 100 - 40 = 920 leaves the design width";
    // The 450 wide panel leaves 450 - 40 = 410. Dividing by the scale gives a width of about
    // 546.7, which covers 410 again once scaled.
    l = TCtrlPopupHelpInfo::BoxLayout(900, 360, 900, 360, 450, 450, 780, 100, 40, 80);
    EXPECT_DOUBLE_EQ(l.scale, 0.75);
    EXPECT_DOUBLE_EQ(l.width, (450 - 40) / 0.75);
    // Here the height is short: 400 - 80 = 320 is less than the design's 360, so the box takes
    // 320.
    l = TCtrlPopupHelpInfo::BoxLayout(900, 360, 900, 360, 1200, 1200, 400, 100, 40, 80);
    EXPECT_DOUBLE_EQ(l.height, 320);
}

struct HelpInfo : SmallPopups {
    std::shared_ptr<TCtrlPopupHelpInfo> last;
    // Pushes a new advice of class T; true when it showed.
    template <class T>
    bool push()
    {
        auto popup = TCtrlCommonBase::Create<T>(&win, panel("PanelPopupHelpInfo"));
        last = popup;
        win.popupAdd(popup);
        settle();
        // Read before the close below, since afterwards an advice that showed and one that was
        // held back would look the same.
        const bool shown = popup->Opened();
        if (shown) {
            popup->Close();
            settle();
        }
        return shown;
    }
};

TEST_F(HelpInfo, EachAdviceShowsOncePerOrderOnAKiosk)
{
    win.setWorkflowType(TWorkflowPrint);
    EXPECT_TRUE(push<TCtrlPopupHelpInfoPrintSelection>());
    EXPECT_FALSE(push<TCtrlPopupHelpInfoPrintSelection>()) << "the same key again";
    // The order itself remembers what was shown, under a key made of the advice's name and the
    // workflow's type.
    EXPECT_TRUE(win.order->getPopupHelpOpenedList().contains(QStringLiteral("PrintSelection.TWorkflowPrint")));
    // Cancelling the order drops the remembered keys, so the same advice may show again.
    win.orderCancelAndUserPrefReset();
    EXPECT_TRUE(push<TCtrlPopupHelpInfoPrintSelection>()) << "a new order, a new customer";
}

TEST_F(HelpInfo, PhotoAdviceFollowsTheProduct)
{
    THelpInfoProductFacts facts { 3, 20, -1 };
    // Returns the local facts at the time of the call, so each later change to facts reaches the
    // next popup created. The hook must be cleared before facts goes out of scope.
    TCtrlPopupHelpInfoPhotoMin::ProductFacts = [&facts](IMainFrame*) { return facts; };
    win.setWorkflowType(TWorkflowAlbum);
    auto popup = TCtrlCommonBase::Create<TCtrlPopupHelpInfoPhotoMin>(&win, panel("PanelPopupHelpInfo"));
    win.popupAdd(popup);
    settle();
    ASSERT_TRUE(popup->Opened());
    // The 20 in the title comes from the facts above, and "book" from the album workflow.
    EXPECT_EQ(popup->popupGroupBox()->title(), QStringLiteral("Please select at least 20 photos for your book"));
    win.grab().save(ScreenShotPath(QStringLiteral("popup_help_info")));
    popup->Close();
    settle();
    EXPECT_FALSE(push<TCtrlPopupHelpInfoPhotoMin>()) << "once per book kind";
    // The workflow is unchanged, so the frames per page must be part of the key; otherwise this
    // advice would count as shown already.
    facts.framesPerPage = 2;
    EXPECT_TRUE(push<TCtrlPopupHelpInfoPhotoMin>()) << "another book kind, another key";
    win.setWorkflowType(TWorkflowCalendarMonthly);
    EXPECT_TRUE(push<TCtrlPopupHelpInfoPhotoMin>());
    // 25 available photos are more than the 20 asked for. The card workflow has not been used
    // before in this order, so the advice is held back by the count and not by a remembered key.
    facts.available = 25;
    win.setWorkflowType(TWorkflowCard);
    EXPECT_FALSE(push<TCtrlPopupHelpInfoPhotoMin>()) << "enough photos: no advice";

    // Thanks: automatic books offer to create now, fixed ones only OK, blank
    // ones nothing.
    win.setWorkflowType(TWorkflowAlbum);
    // Back to the value that PhotoMin was first shown with for an album; PhotoOk still shows
    // below, so the two do not share a key.
    facts.framesPerPage = -1;
    auto ok = TCtrlCommonBase::Create<TCtrlPopupHelpInfoPhotoOk>(&win, panel("PanelPopupHelpInfo"));
    win.popupAdd(ok);
    settle();
    ASSERT_TRUE(ok->Opened());
    EXPECT_EQ(ok->ButtonPopupHelpInfoOk()->text(), QStringLiteral("Create Book"));
    EXPECT_TRUE(ok->ButtonPopupHelpInfoCancel()->isVisible());
    // Declining the offer has to close the popup as well.
    ok->ButtonPopupHelpInfoCancel()->click();
    settle();
    EXPECT_FALSE(ok->Opened());
    // With one frame per page there is nothing to create automatically, so the popup only
    // acknowledges: a single OK button and no Cancel.
    facts.framesPerPage = 1;
    auto ok2 = TCtrlCommonBase::Create<TCtrlPopupHelpInfoPhotoOk>(&win, panel("PanelPopupHelpInfo"));
    win.popupAdd(ok2);
    settle();
    ASSERT_TRUE(ok2->Opened());
    EXPECT_EQ(ok2->ButtonPopupHelpInfoOk()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(ok2->ButtonPopupHelpInfoCancel()->isVisible());
    ok2->Close();
    settle();
    // 0 has not been used with an album so far, so no remembered key can explain the refusal: a
    // blank book gets no thanks at all.
    facts.framesPerPage = 0;
    EXPECT_FALSE(push<TCtrlPopupHelpInfoPhotoOk>());
    TCtrlPopupHelpInfoPhotoMin::ProductFacts = nullptr;
}

} // namespace
