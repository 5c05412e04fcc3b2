// One walk through the program as its entry routine assembles it, against
// the lab simulator's demonstration shop: every popup the code opens by
// class name opens; every action of the tool bar and of the "More..." popup
// runs without an error box; every step of every product family opens; every
// photo-source tile finds its source. Web pages are shown: the program runs
// under Xvfb.
#include "BookRoadSupport.h"
#include "TestWebView.h"
#include "SendRoadSupport.h"

#include "UConfig.h"
#include "UCtrlCommonBase.h"
#include "UCtrlPopupHelp.h"
#include "UCtrlPopupWebBrowserPrivacyPolicy.h"
#include "ULangTexts.h"
#include "UPopupClasses.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UTools.h"
#include "UWorkflowDataSource.h"

#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QWebEngineView>
#include <set>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class WalkTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        DemoShopTest::SetUp();
        // The desktop program: every tool of the store is offered.
        shopSetUp(fSim, *fCfg, "N");
        // The store's transfer server publishes this very version (its
        // policy page is the simulator's own).
        const QString updates = fSim.folder() + QStringLiteral("/ZebUpdate/") + QString::fromLatin1(TConfig::kUpdatePlatformName);
        QDir().mkpath(updates);
        testsupport::writeAll(updates + QStringLiteral("/V") + TAppTools::GetAppVersionStr() + QStringLiteral(".ver"), "");
    }
    void TearDown() override
    {
        // A failed walk leaves the program's whole log behind.
        if (HasFailure()) {
            QFile out(QStringLiteral("/tmp/shots/walk_failed.log"));
            if (out.open(QIODevice::WriteOnly))
                out.write(fLog.Text().toUtf8());
        }
        DemoShopTest::TearDown();
    }

    // A box that reports a failure or a refusal, as "title: text"; empty
    // when none is shown.
    static QString failureShown(TMainNavi& w)
    {
        const QStringList failures { QStringLiteral("msgbox_error"), QStringLiteral("msgbox_warn") };
        for (QGroupBox* box : w.findChildren<QGroupBox*>(QStringLiteral("GroupBoxMsgBox")))
            if (box->isVisible() && failures.contains(box->property("msgBoxKind").toString())) {
                QString text;
                for (QLabel* l : box->findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
                    text += l->text();
                return box->property("msgBoxKind").toString() + QStringLiteral(": ") + text;
            }
        return {};
    }
    // Answers the visible message box with its first or second button.
    static bool answer(TMainNavi& w, const char* button)
    {
        QPushButton* b = visibleButton(&w, button);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    static bool settled(TMainNavi& w) { return !w.GuiTaskQueue()->hasTasks() && !w.WebSvcQueue()->Busy(); }
    // Back on the home step with no popup open.
    static void home(TMainNavi& w)
    {
        w.popupCloseAll();
        w.homeStepShow();
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlTileChoiceHomeProducts.TabName() && settled(w); }))
            << shown(w);
        w.popupCloseAll();
    }
    // The class of the popup on top.
    static QString topPopup(TMainNavi& w)
    {
        IMainPopupControllerRef p = w.popupShownGet(0);
        return p ? KioskClassName(typeid(*p)) : QString();
    }
};

} // namespace

TEST_F(WalkTest, EveryPopupTheCodeOpensByClassNameOpens)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    for (TPopupClass* c : TPopupClass::All()) {
        SCOPED_TRACE(c->ClassName().toStdString());
        w.popupCloseAll();
        // The advice popups show once: the store's list of advice shown is
        // emptied, as "Clear Cache" does.
        fCfg->SetPopupHelpOpened(QString());
        try {
            w.popupPush(*c);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the push raised: " << e.what();
            continue;
        }
        EXPECT_EQ(topPopup(w), c->ClassName());
        EXPECT_TRUE(w.PopupPanel(c->PanelName())->isVisible());
        waitFor([&] { return settled(w); }, 5000);
        EXPECT_EQ(failureShown(w).toStdString(), std::string());
        w.grab().save(QStringLiteral("/tmp/shots/walk_popup_%1.png").arg(c->ClassName()));
        w.popupCloseAll();
    }
}

TEST_F(WalkTest, EveryActionOfTheToolBarAndOfMoreRunsWithoutAnErrorBox)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    // A saved order for "Save", a filled cart for the rest.
    w.OnBackupAuto(true);
    auto run = [&](const QString& name, const std::function<void()>& trigger) {
        SCOPED_TRACE(name.toStdString());
        trigger();
        // A question is answered no: Exit and "Abandon this order" leave
        // everything as it was.
        if (waitFor([&] { return visibleButton(&w, "ButtonMsgBox2") != nullptr; }, 1000))
            answer(w, "ButtonMsgBox2");
        waitFor([&] { return settled(w); }, 30000);
        EXPECT_EQ(failureShown(w).toStdString(), std::string());
        EXPECT_TRUE(w.isVisible());
        // An acknowledgement ("Cache cleared !") is read.
        while (answer(w, "ButtonMsgBox1"))
            waitFor([&] { return settled(w); }, 5000);
        ASSERT_NO_FATAL_FAILURE(home(w));
    };
    int ran = 0;
    for (const QString& name : TMainFrameTools::ActionNames()) {
        QAction* a = w.Action(name);
        // Disconnecting ends the walk; the step actions belong to steps.
        if (!a->isVisible() || !a->isEnabled() || name == QLatin1String("ActionDisconnect")
            || name == QLatin1String("ActionNextStep") || name == QLatin1String("ActionPreviousStep"))
            continue;
        run(name, [a] { a->trigger(); });
        ++ran;
    }
    EXPECT_GE(ran, 12);
    // "More...": each command it offers.
    QStringList commands;
    {
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ButtonToolBarMenu")), Qt::LeftButton);
        auto more = std::dynamic_pointer_cast<TCtrlPopupHelp>(w.popupShownGet(0));
        ASSERT_NE(more, nullptr);
        w.grab().save(QStringLiteral("/tmp/shots/walk_more.png"));
        for (QPushButton* b : more->buttonBar()->parentWidget()->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("SpeedButtonPopUpHelp")) && b->isVisible() && b->isEnabled())
                commands << b->objectName();
        w.popupCloseAll();
    }
    EXPECT_FALSE(commands.isEmpty());
    for (const QString& command : commands)
        run(command, [&] {
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ButtonToolBarMenu")), Qt::LeftButton);
            auto more = std::dynamic_pointer_cast<TCtrlPopupHelp>(w.popupShownGet(0));
            ASSERT_NE(more, nullptr);
            QTest::mouseClick(more->button(command), Qt::LeftButton);
        });
    // Last: Disconnect leads back to the connection step.
    w.Action(QStringLiteral("ActionDisconnect"))->trigger();
    ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlConnec.TabName(); })) << shown(w);
    EXPECT_EQ(failureShown(w).toStdString(), std::string());
}

TEST_F(WalkTest, EveryStepOfEveryProductFamilyOpens)
{
    // The steps a customer reaches, family by family, from the home screen:
    // the choices by their first tile, then the photos, the design, the cart
    // and the order's details.
    std::set<QString> shownTabs;
    struct Family {
        const char* name;
        const char* language; // the demonstration shop's only classic card is French
        THomeButton* TCtrlTileChoiceHomeProducts::*tile;
        std::vector<bookroad::ChoiceStep> choices;
        std::vector<const TWorkflowStepClass*> then;
    } families[] = {
        { "prints", "en", &TCtrlTileChoiceHomeProducts::ButtonHomePrints,
          { { &S::TCtrlProductChoicePrintGroup, true }, { &S::TCtrlProductChoicePrintSurface, true },
            { &S::TCtrlProductSizePrint, false }, { &S::TCtrlProductChoicePrintFinish, true },
            { &S::TCtrlProductChoicePrintBorder, true }, { &S::TCtrlProductChoicePrintFront, true } },
          { &S::TCtrlTileChoiceSourceMedia, &S::TCtrlSelectImagePrint, &S::TCtrlTileChoiceChangeViewPrint,
            &S::TCtrlPrintCropCheck } },
        { "cards", "fr", &TCtrlTileChoiceHomeProducts::ButtonHomeCards,
          { { &S::TCtrlProductChoiceCardGroups, true }, { &S::TCtrlProductSizeCard, false },
            { &S::TCtrlCardBackground, false } },
          { &S::TCtrlSelectImageCommon, &S::TCtrlTileChoiceChangeViewCommon, &S::TCtrlDesignCard } },
        { "designer prints", "en", &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints,
          { { &S::TCtrlProductChoiceCardGroups, true }, { &S::TCtrlProductSizeCard, false },
            { &S::TCtrlCardBackground, false } },
          { &S::TCtrlSelectImageCommon, &S::TCtrlDesignCard } },
        { "calendars", "en", &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars,
          { { &S::TCtrlTileChoiceCalendarTypes, true, "ButtonCalendarTypesMonth" }, { &S::TCtrlProductSizeCalendar, false } },
          { &S::TCtrlStartDate, &S::TCtrlSelectImageCommon, &S::TCtrlOverviewCalendar, &S::TCtrlDesignCalendar } },
        { "photo books", "en", &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks,
          { { &S::TCtrlTileChoiceAlbumTypes, true }, { &S::TCtrlProductSizeAlbum, false }, { &S::TCtrlAlbumTheme, false },
            { &S::TCtrlAlbumFramesPerPage, true } },
          { &S::TCtrlSelectImageCommon, &S::TCtrlOverviewAlbum, &S::TCtrlDesignAlbum } },
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        fCfg->SetLanguage(QString::fromLatin1(f.language));
        SendNavi w(fCfg.get(), World());
        QObject::connect(w.TabControlMain(), &QStackedWidget::currentChanged, &w,
                         [&] { shownTabs.insert(w.TabControlMain()->currentWidget()->objectName()); });
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        if (f.tile == &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars)
            ASSERT_TRUE(waitFor([&] { return w.LoadWebSvcTemplateVelmoraInfo(-2, -1, -1); }, 90000));
        ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, f.tile, f.choices));
        EXPECT_EQ(failureShown(w).toStdString(), std::string());
        for (const TWorkflowStepClass* step : f.then) {
            SCOPED_TRACE(step->ClassName.toStdString());
            if (bookroad::tab(w) != step->TabName())
                w.goWorkflowStep(step, false, true);
            ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == step->TabName() && settled(w); }, 30000)) << shown(w);
            if (QPushButton* ok = visibleButton(&w, "ButtonPopupHelpInfoOk"))
                QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_NE(w.ActiveStep(), nullptr);
            EXPECT_EQ(failureShown(w).toStdString(), std::string());
            w.grab().save(QStringLiteral("/tmp/shots/walk_step_%1.png").arg(step->TabId));
            if (step == &S::TCtrlTileChoiceSourceMedia) {
                // The prints take their photos from the source the customer
                // taps: the demonstration set, which leads on by itself.
                auto* demo = w.findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaDemoImages"));
                ASSERT_NE(demo, nullptr);
                ASSERT_TRUE(waitFor([&] { return demo->isVisible(); })) << shown(w);
                QTest::mouseClick(demo, Qt::LeftButton);
                ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != step->TabName() && settled(w); })) << shown(w);
            }
        }
        if (f.tile != &TCtrlTileChoiceHomeProducts::ButtonHomePrints)
            continue;
        // The photo sources and their guidance; the cart to the recap, with
        // one print of the demonstration set.
        Tirage2* format = nullptr;
        for (Tirage2* t : *w.GetWebSvcPrintProducts())
            if (!format && t->Channel() != 0 && t->ImprimanteBorneNomWindows().isEmpty())
                format = t;
        ASSERT_NE(format, nullptr);
        TTirageProduct* product = w.GetOrder()->TirageProductAdd(format, 1);
        auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
        ASSERT_TRUE(waitFor([&] {
            int n = 0;
            for (const auto& r : src->Repositories())
                n += r->GetImageCount();
            return n > 0;
        }, 30000));
        int idx = 0;
        IDataSourceImgRepositoryRef rep;
        TOrderImageBase* img = src->imageLoaded(idx, rep);
        ASSERT_NE(img, nullptr);
        // The order takes the photo over from its repository, as a pick of
        // the customer's does (the walk changes the source afterwards).
        ASSERT_NE(src->setImageOwnedByRepository(img, false), nullptr);
        if (product->ImageUsedAdd(img) != img)
            delete img;
        w.GetOrder()->SetConsumerName(QStringLiteral("Martin"));
        w.orderChanged();
        for (const TWorkflowStepClass* step :
             { &S::TCtrlTileChoiceSourceMedia, &S::TCtrlTileChoiceSourcePhone, &S::TCtrlMediaGuidanceUsb,
               &S::TCtrlMediaGuidanceCameraCard, &S::TCtrlMediaGuidanceDisc, &S::TCtrlMediaGuidanceUsbPhone,
               &S::TCtrlMediaGuidanceBluetooth, &S::TCtrlMediaGuidanceAppInstall, &S::TCtrlMediaGuidanceWifiConnection,
               &S::TCtrlMediaGuidanceAppSend, &S::TCtrlMediaGuidanceAirPrintSend, &S::TCtrlTileChoiceAddMedia,
               &S::TCtrlShoppingCart, &S::TCtrlOrderInfosAskExpress, &S::TCtrlDeliveryInformations,
               &S::TCtrlCustomerDetails, &S::TCtrlOrderTransfert, &S::TCtrlOnlinePayment, &S::TCtrlOrderRecap }) {
            SCOPED_TRACE(step->ClassName.toStdString());
            w.goWorkflowStep(step, false, true);
            ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == step->TabName() && settled(w); }, 30000)) << shown(w);
            EXPECT_NE(w.ActiveStep(), nullptr);
            EXPECT_EQ(failureShown(w).toStdString(), std::string());
            w.grab().save(QStringLiteral("/tmp/shots/walk_step_%1.png").arg(step->TabId));
        }
    }
    // Every step with a screen of its own was shown (sending is the send
    // roads' business, the social-network log-in the photo sources'), but
    // for a choice the demonstration shop offers one option of: that step
    // chooses by itself and leaves no screen.
    std::set<QString> chosenByThemselves;
    for (const Family& f : families)
        for (const bookroad::ChoiceStep& c : f.choices)
            if (c.optional)
                chosenByThemselves.insert(c.step->TabName());
    for (const TWorkflowStepClass* step : S::All())
        if (step->Create && step != &S::TCtrlImgSend && step != &S::TCtrlSocialLogin
            && !chosenByThemselves.count(step->TabName()))
            EXPECT_TRUE(shownTabs.count(step->TabName())) << step->ClassName.toStdString() << " never shown";
}

TEST_F(WalkTest, EveryPhotoSourceTileFindsItsSource)
{
    // A kiosk: the phones' and the store's gallery's tiles are shown too.
    shopSetUp(fSim, *fCfg, "L");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    std::shared_ptr<IQzfsRoot> root = w.RootFolder();
    ASSERT_TRUE(root);
    struct Tile {
        const char* button;
        const char* source; // the media root's folder the tile leads to
        const TWorkflowStepClass* step;
    } tiles[] = {
        { "ButtonSourceMediaUSB", "root:", &S::TCtrlMediaGuidanceUsb },
        { "ButtonSourceMediaCameraCard", "root:", &S::TCtrlMediaGuidanceCameraCard },
        { "ButtonSourceMediaDisc", "root:", &S::TCtrlMediaGuidanceDisc },
        { "ButtonSourceMediaPhone", "wpd:", &S::TCtrlTileChoiceSourcePhone },
        { "ButtonSourceMediaDemoImages", "demo:", nullptr },
        { "ButtonSourceMediaGalleryPro", "gallery:", nullptr },
        { "ButtonSourceMediaFacebook", "facebook:", &S::TCtrlSocialLogin },
    };
    int shownTiles = 0;
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.button);
        ASSERT_NO_FATAL_FAILURE(home(w));
        w.setWorkflowType(TWorkflowPrint);
        w.goWorkflowStep(&S::TCtrlTileChoiceSourceMedia, false, true);
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlTileChoiceSourceMedia.TabName() && settled(w); }));
        auto* button = w.TabControlMain()->currentWidget()->findChild<QAbstractButton*>(QString::fromLatin1(t.button));
        if (!button || !button->isVisible())
            continue;
        ++shownTiles;
        EXPECT_TRUE(root->FolderFind(QString::fromLatin1(t.source))) << "the media root has " << t.source;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != S::TCtrlTileChoiceSourceMedia.TabName() && settled(w); }, 30000))
            << shown(w);
        if (t.step)
            EXPECT_EQ(bookroad::tab(w), t.step->TabName());
        EXPECT_EQ(failureShown(w).toStdString(), std::string());
    }
    EXPECT_GE(shownTiles, 4);
}

// The "Privacy Policy" action shows the shop's policy page for reading:
// nothing to agree to.
TEST_F(WalkTest, ThePrivacyPolicyActionShowsThePolicyForReading)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    QAction* privacy = w.Action(QStringLiteral("ActionPrivacyPolicy"));
    ASSERT_TRUE(privacy->isVisible() && privacy->isEnabled()) << "the demonstration shop has a policy";
    privacy->trigger();
    std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
    ASSERT_TRUE(waitFor([&] {
        return (popup = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(w.popupShownGet(0))) != nullptr;
    }));
    EXPECT_FALSE(popup->btnPopUpWebBrowserAccept()->isVisible());
    EXPECT_TRUE(popup->btnPopUpWebBrowserCancel()->isVisible());
    ASSERT_NE(popup->Browser(), nullptr);
    ASSERT_TRUE(waitFor([&] { return WebView(*popup)->url().toString().startsWith(fSim.baseUrl() + QStringLiteral("/shop/privacy")); }))
        << WebView(*popup)->url().toString().toStdString();
    waitFor([&] { return settled(w); }, 10000);
    EXPECT_EQ(failureShown(w).toStdString(), std::string());
    waitFor([&] { return popup->lblPopUpWebBrowserStatus()->text().isEmpty(); }, 10000);
    w.grab().save(QStringLiteral("/tmp/shots/app_privacy_policy.png"));
    QTest::mouseClick(popup->btnPopUpWebBrowserCancel(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr; }));
}

// A desktop customer who has not accepted the shop's changed privacy policy
// is asked at the log-in; "Agree" records the acceptance at the lab.
TEST_F(WalkTest, AChangedPrivacyPolicyIsAskedAtTheLogInAndTheAgreementRecorded)
{
    testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                           { "values", QJsonObject { { "PrivacyPolicyConsumerDate", QJsonValue() } } } });
    {
        SendNavi w(fCfg.get(), World());
        w.resize(1280, 800);
        w.show();
        std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
        ASSERT_TRUE(waitFor([&] {
            // The shop's message comes first: read and closed.
            answer(w, "ButtonMsgBox1");
            for (int i = 0; i < w.Popups().Count(); ++i)
                if (auto p = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(w.popupShownGet(i)))
                    popup = p;
            return popup != nullptr;
        }, 60000)) << shown(w);
        // The page is the shop's own, served by the lab.
        ASSERT_TRUE(waitFor([&] {
            return popup->Browser() && WebView(*popup)->url().toString().startsWith(fSim.baseUrl() + QStringLiteral("/shop/privacy"));
        })) << (popup->Browser() ? WebView(*popup)->url().toString().toStdString() : std::string("no browser"));
        ASSERT_TRUE(waitFor([&] { return popup->btnPopUpWebBrowserAccept()->isVisible(); }));
        waitFor([&] { return popup->lblPopUpWebBrowserStatus()->text().isEmpty(); }, 10000);
        w.grab().save(QStringLiteral("/tmp/shots/app_privacy_agree.png"));
        QTest::mouseClick(popup->btnPopUpWebBrowserAccept(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            for (const QJsonValue& e : fSim.journal())
                if (e.toObject().value(QStringLiteral("operation")).toString() == QLatin1String("ModifyConsumerPrivacyPolicyDate"))
                    return true;
            return false;
        }, 30000)) << "the lab records the agreement";
        EXPECT_EQ(failureShown(w).toStdString(), std::string());
        ASSERT_TRUE(waitFor([&] { return settled(w); }));
    }
    const QJsonObject boot = testsupport::labServiceControl(fSim, { { "cmd", "data" } })
                                 .value(QStringLiteral("data")).toObject().value(QStringLiteral("zebconsumer")).toObject();
    // Accepted on the day of the change.
    EXPECT_EQ(boot.value(QStringLiteral("PrivacyPolicyConsumerDate")).toString().left(10),
              boot.value(QStringLiteral("PrivacyPolicyModifDate")).toString().left(10))
        << boot.value(QStringLiteral("PrivacyPolicyConsumerDate")).toString().toStdString();

    // The next start of the program finds the agreement and does not ask
    // again.
    SendNavi again(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(again));
    ASSERT_TRUE(waitFor([&] { return fLog.Text().contains(QStringLiteral("TMainNavi.privacyPolicyCheck: no change")); }, 30000));
    ASSERT_TRUE(waitFor([&] { return settled(again); }));
    for (int i = 0; i < again.Popups().Count(); ++i)
        EXPECT_EQ(std::dynamic_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(again.popupShownGet(i)), nullptr);
    again.grab().save(QStringLiteral("/tmp/shots/app_privacy_kept.png"));
}
