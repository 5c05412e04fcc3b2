// The home step on a window with the workflow: the tiles follow the states
// of the product families, the conditions are asked once per order and the
// tap is replayed after acceptance, loading and failed families cannot be
// started, the shop box of the desktop design.
#include "ScreensTestSupport.h"
#include "UCtrlPopupCgBase.h"
#include "UCtrlTileChoiceHomeProducts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace S = WorkflowSteps;

namespace {

// Home puts the real home controller behind its workflow step and notes each family passed to
// FamilyDataReset in resets, so a test can tell whether a tap really started a family. The step
// object and the hook are static and outlive the fixture, so TearDown has to put both back.
struct Home : ::testing::Test {
    TestScreensWindow win;
    TStepControllerFactory saved;
    std::vector<TProductVisibilityType> resets;

    void SetUp() override
    {
        // Read the factory before registering the test's controller: TearDown writes this value
        // back into Create, and a later read would save the replacement.
        saved = S::TCtrlTileChoiceHomeProducts.Create;
        WorkflowStepRegister<TCtrlTileChoiceHomeProducts>(S::TCtrlTileChoiceHomeProducts);
        // The lambda captures this, so it must not stay installed after the fixture is gone.
        // TearDown sets the hook to null for that reason.
        TCtrlTileChoiceHomeProducts::FamilyDataReset.Set([this](IMainFrame*, TProductVisibilityType f) {
            resets.push_back(f);
        });
        win.workflowInit();
        win.show();
    }
    void TearDown() override
    {
        // Leave the home step and drain the queue first, so home is no longer the active step when
        // its hook and factory are taken away.
        win.goWorkflowStep(&S::TCtrlConnec, false, false);
        win.RunQueue();
        TCtrlTileChoiceHomeProducts::FamilyDataReset.Set(nullptr);
        S::TCtrlTileChoiceHomeProducts.Create = saved;
    }
    // Opens home, or opens it again from any step, and returns once queued work and Qt events have
    // run. Errors raised on the way fail the test without stopping it, and the list is cleared so
    // that the next call does not report them twice.
    void openHome()
    {
        win.goWorkflowStep(&S::TCtrlTileChoiceHomeProducts, false, true);
        win.RunQueue();
        QCoreApplication::processEvents();
        EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join(QLatin1Char('\n')).toStdString();
        win.Errors.clear();
    }
    TCtrlTileChoiceHomeProducts* home() const
    {
        // The cast gives null when another step is active. Fetch the controller again after each
        // openHome() or tap, because a pointer kept from before may belong to a step that was
        // left.
        return dynamic_cast<TCtrlTileChoiceHomeProducts*>(win.ActiveStep().get());
    }
    THomeButton* prints() const { return home()->ButtonHomePrints; }
    IMainPopupControllerRef topPopup() { return win.popupShownGet(0); }
    // A click may only queue its effect, so the queue and the events are run here. Callers can
    // check the step, popup and workflow type right after tap().
    void tap(QAbstractButton* b)
    {
        QTest::mouseClick(b, Qt::LeftButton);
        win.RunQueue();
        QCoreApplication::processEvents();
    }
};

TEST_F(Home, TilesFollowTheFamilyStates)
{
    struct Case {
        const char* name;
        TProductVisibilityMode prints, books, calendars, cards, designer;
    } cases[] = {
        { "all shown", pvm_visible, pvm_visible, pvm_visible, pvm_visible, pvm_visible },
        { "prints only", pvm_visible, pvm_hidden, pvm_hidden, pvm_hidden, pvm_hidden },
        { "loading and errors shown", pvm_loading, pvm_error, pvm_visible, pvm_hidden, pvm_loading },
        { "all hidden", pvm_hidden, pvm_hidden, pvm_hidden, pvm_hidden, pvm_hidden },
    };
    openHome();
    ASSERT_NE(home(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // modes, families and the tiles array below share one index order: prints, books,
        // calendars, cards, designer prints. Change all three together.
        const TProductVisibilityMode modes[] = { c.prints, c.books, c.calendars, c.cards, c.designer };
        const TProductVisibilityType families[] = { pvt_print, pvt_book, pvt_calendar, pvt_card, pvt_photoprod };
        for (int i = 0; i < 5; ++i)
            win.Visibility[families[i]] = modes[i];
        // One event rebuilds every tile from the states.
        win.setProductVisibility(pvt_all, pvm_visible);
        QCoreApplication::processEvents();
        THomeButton* tiles[] = { home()->ButtonHomePrints, home()->ButtonHomePhotoBooks, home()->ButtonHomeCalendars,
                                 home()->ButtonHomeCards, home()->ButtonHomeDesignerPrints };
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tiles[i]->isVisible(), modes[i] != pvm_hidden);
            EXPECT_EQ(tiles[i]->VisibilityMode(), modes[i]);
            // isHidden() reads the widget's own flag. isVisible() is also false under a hidden
            // parent, so it would miss a loading part left switched on inside a hidden tile.
            EXPECT_EQ(!tiles[i]->loadingLayout()->isHidden(), modes[i] == pvm_loading);
            EXPECT_EQ(tiles[i]->loadingAni()->Turning(), modes[i] == pvm_loading);
            EXPECT_EQ(!tiles[i]->errorLayout()->isHidden(), modes[i] == pvm_error);
            shown += modes[i] != pvm_hidden;
        }
        // Only tiles that are not hidden belong to the button list. In "loading and errors shown"
        // the cards are hidden and the other four count, so the list holds 4, even though two
        // tiles are loading and one has failed.
        EXPECT_EQ(int(home()->buttonListGet().size()), shown);
    }
    // Four cases rebuild five tiles each, yet only 5 pictures are requested, so a rebuild must not
    // ask again.
    EXPECT_EQ(win.ResImgAsked.size(), 5) << "each tile asked once for its picture";
}

TEST_F(Home, ATapStartsTheFamilyWorkflow)
{
    win.AllVisible();
    // Without conditions no popup comes between the tap and the workflow, so each result below is
    // that of the tap alone.
    win.HasConditions = false;
    openHome();
    EXPECT_EQ(win.getWorkflowType(), TWorkflowNone);
    struct Case {
        int tile;
        TProductVisibilityType family;
        TWorkflowType workflow;
    } cases[] = {
        { 0, pvt_print, TWorkflowPrint },
        { 3, pvt_card, TWorkflowCard },
        { 4, pvt_photoprod, TWorkflowDesignerPrint },
        { 2, pvt_calendar, TWorkflowCalendarMonthly },
        { 1, pvt_book, TWorkflowAlbum },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        // The previous tap moved on, so home is opened again for each family. resets is cleared
        // after opening, so that it holds only what the tap adds.
        openHome();
        resets.clear();
        THomeButton* tiles[] = { home()->ButtonHomePrints, home()->ButtonHomePhotoBooks, home()->ButtonHomeCalendars,
                                 home()->ButtonHomeCards, home()->ButtonHomeDesignerPrints };
        tap(tiles[c.tile]);
        EXPECT_EQ(win.getWorkflowType(), c.workflow);
        // Comparing the whole vector checks two things: the tapped family was reset exactly once,
        // and no other family was touched.
        EXPECT_EQ(resets, std::vector<TProductVisibilityType> { c.family });
        EXPECT_NE(win.WorkflowStep(), &S::TCtrlTileChoiceHomeProducts) << "moved on";
    }
}

TEST_F(Home, LoadingOrFailedFamiliesCannotBeStarted)
{
    win.AllVisible();
    win.HasConditions = false;
    // The states are set before the step opens, so the tiles are loading or failed from the start.
    // Both remain on screen and can be clicked, but the click must change neither the step, the
    // workflow type nor the family data.
    win.Visibility[pvt_print] = pvm_loading;
    win.Visibility[pvt_book] = pvm_error;
    openHome();
    tap(home()->ButtonHomePrints);
    tap(home()->ButtonHomePhotoBooks);
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlTileChoiceHomeProducts);
    EXPECT_TRUE(resets.empty());
    EXPECT_EQ(win.getWorkflowType(), TWorkflowNone);
}

// Which taps meet a conditions popup: kiosk-use conditions on a kiosk, terms
// of sale elsewhere.
TEST_F(Home, ConditionsPopupDependsOnTheShop)
{
    struct Case {
        const char* name;
        bool kiosk, hasConditions, enabled;
        const char* conditionsText;
        const char* cgv;
        bool mandatory, accepted;
        const char* popup; // group box of the popup, or nothing
    } cases[] = {
        { "kiosk, conditions on", true, true, true, "Be careful", "", false, false, "GroupBoxPopUpCondKioskUse" },
        { "kiosk, conditions on without text", true, true, true, "", "", false, false, "GroupBoxPopUpCondKioskUse" },
        { "kiosk, conditions off with text", true, true, false, "Be careful", "", false, false, nullptr },
        { "kiosk, no conditions", true, false, false, "", "Terms", true, false, nullptr },
        { "kiosk, already accepted", true, true, true, "Be careful", "", false, true, nullptr },
        { "desk, mandatory terms", false, false, false, "", "Terms", true, false, "GroupBoxPopUpCgv" },
        { "desk, terms not mandatory", false, false, false, "", "Terms", false, false, nullptr },
        { "desk, no terms", false, false, false, "", "", true, false, nullptr },
        { "desk, terms accepted", false, false, false, "", "Terms", true, true, nullptr },
    };
    win.AllVisible();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win.Kiosk = c.kiosk;
        win.HasConditions = c.hasConditions;
        win.conditions.setConditionsEnabled(c.enabled);
        win.conditions.setConditionsText(QString::fromUtf8(c.conditionsText));
        win.Cgv = QString::fromUtf8(c.cgv);
        win.CguMandatory = c.mandatory;
        // Written in every round, so that the acceptance of one case cannot carry over into the
        // next.
        win.order->SetAcceptedCgv(c.accepted);
        openHome();
        tap(prints());
        IMainPopupControllerRef popup = topPopup();
        if (c.popup) {
            ASSERT_NE(popup, nullptr);
            auto* hard = dynamic_cast<TCtrlPopupHard*>(popup.get());
            ASSERT_NE(hard, nullptr);
            EXPECT_EQ(hard->popupGroupBox()->objectName(), QString::fromLatin1(c.popup));
            EXPECT_EQ(win.WorkflowStep(), &S::TCtrlTileChoiceHomeProducts) << "waits for the answer";
            // Closes the popup without an answer, so that the next case does not find it still on
            // top.
            win.popupClose(nullptr);
            win.RunQueue();
        } else {
            EXPECT_EQ(popup, nullptr);
            // Opening home sets the type back to TWorkflowNone, so TWorkflowPrint here can only
            // come from this tap and not from the case before.
            EXPECT_EQ(win.getWorkflowType(), TWorkflowPrint);
        }
    }
}

TEST_F(Home, AcceptingTheConditionsReplaysTheTapAndLastsTheOrder)
{
    win.AllVisible();
    win.Kiosk = true;
    win.conditions.setConditionsEnabled(true);
    win.conditions.setConditionsText(QStringLiteral("Please keep a copy of your pictures."));
    openHome();
    tap(prints());
    // This raw pointer does not own the popup. Use it only while the popup is shown, and fetch it
    // again for the next one, as done after the new order below.
    auto* cond = dynamic_cast<TCtrlPopupCondKioskUse*>(topPopup().get());
    ASSERT_NE(cond, nullptr);
    win.grab().save(ScreenShotPath(QStringLiteral("home_conditions")));
    EXPECT_TRUE(cond->ButtonPopUpCondKioskUseDisagree->isVisible());
    tap(cond->ButtonPopUpCondKioskUseAgree);
    EXPECT_TRUE(win.order->acceptedCgv());
    EXPECT_EQ(topPopup(), nullptr);
    EXPECT_EQ(win.getWorkflowType(), TWorkflowPrint);
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlTileChoiceSourceMedia) << "the replayed tap moved on";
    // One reset for the blocked tap and its replay together: the family must not be reset a second
    // time when the tap is replayed.
    EXPECT_EQ(resets.size(), 1u);

    // Back home for another product of the same order: no second question.
    openHome();
    tap(home()->ButtonHomeCards);
    // The acceptance is stored in the order and not in the tapped family, so cards start without a
    // popup although only prints were accepted.
    EXPECT_EQ(topPopup(), nullptr);
    EXPECT_EQ(win.getWorkflowType(), TWorkflowCard);

    // A new order asks again; refusing leaves the customer home.
    win.orderCancelAndUserPrefReset();
    openHome();
    tap(prints());
    cond = dynamic_cast<TCtrlPopupCondKioskUse*>(topPopup().get());
    ASSERT_NE(cond, nullptr);
    tap(cond->ButtonPopUpCondKioskUseDisagree);
    EXPECT_EQ(topPopup(), nullptr);
    // Refusing closes the popup like accepting does, but it leaves the order unaccepted and does
    // not replay the tap.
    EXPECT_FALSE(win.order->acceptedCgv());
    EXPECT_EQ(win.WorkflowStep(), &S::TCtrlTileChoiceHomeProducts);
}

TEST_F(Home, OpeningResetsTheWorkflowAndForgetsTheStepHistory)
{
    win.AllVisible();
    win.HasConditions = false;
    openHome();
    tap(prints());
    // Makes sure there is a history to forget; otherwise the check after the second openHome()
    // would prove nothing.
    ASSERT_FALSE(win.History().isEmpty());
    openHome();
    EXPECT_EQ(win.getWorkflowType(), TWorkflowNone);
    // Both outcomes are fine: an empty history, or one that holds just the home step itself. The
    // steps of the print workflow must be gone.
    EXPECT_TRUE(win.History().isEmpty() || win.History() == QStringList { S::TCtrlTileChoiceHomeProducts.TabId });
    QPushButton* cart = win.findChild<QPushButton*>(QStringLiteral("ButtonMobileCart"));
    ASSERT_NE(cart, nullptr);
    // The button exists in the window and is merely hidden, which is why it is looked up and
    // asserted before its visibility is checked.
    EXPECT_FALSE(cart->isVisible()) << "the kiosk design has no mobile buttons";
}

TEST_F(Home, DesktopDesignShowsTheWelcomeAndTheShopBox)
{
    // Design, tariff, balance and message are set before the step opens, because the first block
    // of checks reads what opening alone has filled in.
    win.SetDesign(zebd_home);
    win.AllVisible();
    win.consumer.setTypeTarif(Tarif_TypeTarif::Packs);
    win.consumer.setSoldePacks(42);
    win.boot.setMessage_(QStringLiteral("Closed on Sunday."));
    openHome();
    ASSERT_NE(home()->pageTitle(), nullptr);
    EXPECT_TRUE(home()->pageTitle()->text().startsWith(QStringLiteral("Welcome to ")));
    ASSERT_NE(home()->LayoutHomeProductsShopInfo(), nullptr);
    EXPECT_TRUE(home()->LayoutHomeProductsShopInfo()->isVisible());
    EXPECT_EQ(home()->shopText("TextHomeProductsShopName")->text(), QStringLiteral("Studio Lumière"));
    EXPECT_EQ(home()->shopText("TextHomeProductsCity")->text(), QStringLiteral("Lyon"));
    EXPECT_EQ(home()->shopText("TextHomeProductsPackBalance")->text(), QStringLiteral("42"));
    EXPECT_TRUE(home()->LayoutInfosPackBalance()->isVisible());
    EXPECT_TRUE(home()->LayoutInfosMessage()->isVisible());
    win.grab().save(ScreenShotPath(QStringLiteral("home_desktop")));
    EXPECT_TRUE(home()->ButtonHomePrints->isVisible());

    // No message and no packs: the text box alone, centred.
    win.consumer.setTypeTarif(Tarif_TypeTarif::EurosMagasin);
    win.boot.setMessage_(QString());
    // The common state is written without an event of its own. The print event that follows makes
    // the step read the states again, so the shop box must hide although the event names another
    // family.
    win.Visibility[pvt_common] = pvm_hidden;
    win.setProductVisibility(pvt_print, pvm_visible);
    EXPECT_FALSE(home()->LayoutHomeProductsShopInfo()->isVisible());
    win.setProductVisibility(pvt_common, pvm_visible);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home()->LayoutHomeProductsShopInfo()->isVisible());
    EXPECT_TRUE(home()->RectangleHomeProductsPack()->isHidden());
    // The content's geometry is relative to its parent and is final only after the events above
    // have run. Its centre is compared with half the box width, with 2 pixels allowed for
    // rounding.
    const QRect content = home()->LayoutHomeProductsInfosContent()->geometry();
    const int boxW = home()->LayoutHomeProductsShopInfo()->width();
    EXPECT_EQ(content.width(), 420 + 20);
    EXPECT_NEAR(content.center().x(), boxW / 2, 2);
}

TEST_F(Home, KioskScreenshotWithEveryFamily)
{
    win.AllVisible();
    // A loading family keeps its tile, so the screenshot shows all five tiles and the designer one
    // must still be visible.
    win.Visibility[pvt_photoprod] = pvm_loading;
    openHome();
    win.grab().save(ScreenShotPath(QStringLiteral("home_kiosk")));
    EXPECT_TRUE(home()->ButtonHomeDesignerPrints->isVisible());
}

} // namespace
