#include "AppTestSupport.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "LabServiceSim.h"
#include "LogCapture.h"
#include "LumLabService.h"
#include "TextFit.h"
#include "ULangTexts.h"
#include "UAlbumProduct.h"
#include "UAppStyle.h"
#include "UDragDropTools.h"
#include "UCtrlPopupHiddenBck.h"
#include "UKioskHook.h"
#include "UMainFrameSession.h"
#include "UOrderImageFile.h"
#include "UOrderSend.h"
#include "UPopupClasses.h"
#include "UPopupPanel.h"
#include "UTemplateProduct.h"
#include "UntilCancelledTask.h"
#include "USoapHttpTrans.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace {

QString visibleMessage(QWidget* win)
{
    for (auto* l : win->findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            return l->text();
    return QString();
}

// Sets a folder's modification time that many days back.
void ageFolder(const QString& path, int days)
{
    const qint64 when = QDateTime::currentDateTime().addDays(-days).addSecs(-60).toSecsSinceEpoch();
    timeval times[2] { { time_t(when), 0 }, { time_t(when), 0 } };
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

TEST_F(MainNaviTest, TheProgramsAssemblyFillsEveryNamedHookAndEveryPopupClass)
{
    LogCapture log;
    TMainNavi w(fCfg.get(), World());
    EXPECT_EQ(TKioskHooks::Empty(), QStringList()) << "hooks the assembly left empty";
    EXPECT_FALSE(log.Text().contains(QStringLiteral("TKioskHooks.Check")));
    // The popups the code opens by class name, and the providers the
    // libraries leave to the program, are among the named hooks.
    const QStringList names = TKioskHooks::Names();
    for (const TPopupClass* c : TPopupClass::All()) {
        SCOPED_TRACE(c->ClassName().toStdString());
        EXPECT_TRUE(names.contains(c->Name()));
        EXPECT_TRUE(c->IsSet());
        EXPECT_NE(w.PopupPanel(c->PanelName()), nullptr) << "its panel exists";
    }
    for (const char* hook : { "TCtrlTileChoiceHomeProducts.FamilyDataReset", "TCtrlPopupImageJump.ListCreate",
                              "QzfsImageCopyQueueProvider", "TPrintOrder.ProductWorkflowsProvider",
                              "TDraggedFileSystemFiles.FileChooser", "ImageEditorOpen", "ImageSortPopupCreate",
                              "ImageGoToDatePopupCreate", "TTemplateProduct.Factory", "TAlbumProduct.Factory",
                              "TMainFrameSession.SessionClear", "TWorkflowDataSource.PhotoFoundBroken" })
        EXPECT_TRUE(names.contains(QString::fromLatin1(hook))) << hook;
    // The product factories make the program's own products.
    EXPECT_NE(dynamic_cast<TTemplateProductImpl*>(TTemplateProduct::Factory()(nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<TAlbumProductImpl*>(TAlbumProduct::Factory()(nullptr).get()), nullptr);
    EXPECT_TRUE(TMainFrameSession::SessionClearHookNames().contains(QStringLiteral("web browser")));
    // Every workflow step is in the check and has its controller, but for
    // the page-based payment step the kiosk leaves without one (and only it).
    const QStringList unbuiltAllowed { QStringLiteral("TCtrlOrderPayment") };
    QStringList unbuilt;
    for (const TWorkflowStepClass* step : WorkflowSteps::All()) {
        SCOPED_TRACE(step->ClassName.toStdString());
        EXPECT_TRUE(names.contains(QStringLiteral("WorkflowStep.") + step->ClassName));
        if (!step->Create)
            unbuilt << step->ClassName;
    }
    EXPECT_EQ(unbuilt, unbuiltAllowed);
}

// Each kind of piece the assembly fills is found by the start-up check when
// it is empty, and the strict check of the test programs refuses it.
TEST_F(MainNaviTest, TheStartUpCheckFindsEachKindOfPieceLeftEmpty)
{
    struct Case {
        const char* name;
        const char* hook;
        std::function<void()> empty;
    } cases[] = {
        { "a product factory", "TAlbumProduct.Factory", [] { TAlbumProduct::SetFactory(nullptr); } },
        { "the picture open dialog", "TDraggedFileSystemFiles.FileChooser",
          [] { TDraggedFileSystemFiles::FileChooser.Set(nullptr); } },
        { "the session clean-up", "TMainFrameSession.SessionClear",
          [] {
              for (const QString& name : TMainFrameSession::SessionClearHookNames())
                  TMainFrameSession::SessionClearHookRemove(name);
          } },
        { "a step's controller", "WorkflowStep.TCtrlShoppingCart",
          [] { WorkflowSteps::TCtrlShoppingCart.Create = nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The log outlives the window: its workers, which log as they
            // start, have stopped before the log closes.
            LogCapture log;
            TMainNavi w(fCfg.get(), World());
            ASSERT_EQ(TKioskHooks::Empty(), QStringList());
            c.empty();
            EXPECT_EQ(TKioskHooks::Empty(), QStringList { QString::fromLatin1(c.hook) });
            EXPECT_THROW(TKioskHooks::Check(), Exception);
            EXPECT_TRUE(log.Text().contains(QStringLiteral("TKioskHooks.Check: hook not set: ") + QLatin1String(c.hook)));
        }
        // The next window's assembly fills it again.
        TMainNavi again(fCfg.get(), World());
        EXPECT_EQ(TKioskHooks::Empty(), QStringList());
    }
}

TEST_F(MainNaviTest, StartsOnTheStartTabAndOpensTheLanguagePopupOnce)
{
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    EXPECT_EQ(w.TabControlMain()->currentWidget()->objectName(), QStringLiteral("TabItem_0000appStart"));
    EXPECT_TRUE(w.TimerQueue()->isActive());
    // The language load ends at once for now: the popup opens and closes.
    EXPECT_TRUE(testsupport::waitFor([&] { return !w.GuiTaskQueue()->hasTasks() && w.Popups().Count() == 0; }));
    EXPECT_FALSE(w.PopupPanel(QStringLiteral("PanelPopupLangText"))->isVisible());
    const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/mainnavi_start.png");
    EXPECT_TRUE(w.grab().save(shot));
}

TEST_F(MainNaviTest, CloseAsksOnceNoKeepsTheWindowYesCloses)
{
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return !w.GuiTaskQueue()->hasTasks() && w.Popups().Count() == 0; }));

    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(visibleMessage(&w), QStringLiteral("Do you really want to exit %1 application ?").arg(TAppTools::GetAppNameStr()));
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Popups().Count(), 0);
    EXPECT_EQ(w.CloseMode(), TCloseMode::CloseToAsk);

    EXPECT_FALSE(w.close());
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.CloseMode(), TCloseMode::CloseAsked);
    EXPECT_EQ(w.Popups().Count(), 0); // no second question
}

TEST_F(MainNaviTest, BackupDelayZeroDisablesTheTimerButDestroyWritesTheLastBackup)
{
    const QString file = fCfg->FilePath();
    {
        TMainNavi w(fCfg.get(), World());
        EXPECT_FALSE(w.TimerBackupAuto()->isActive());
        fCfg->SetLanguage(QStringLiteral("de"));
        EXPECT_FALSE(testsupport::readAll(file).contains(">de</Config.Language>"));
    }
    EXPECT_TRUE(testsupport::readAll(file).contains(">de</Config.Language>"));
}

TEST_F(MainNaviTest, BackupDelayArmsTheTimer)
{
    fCfg->SetBackupAutoDelayS(15);
    TMainNavi w(fCfg.get(), World());
    EXPECT_TRUE(w.TimerBackupAuto()->isActive());
    EXPECT_EQ(w.TimerBackupAuto()->interval(), 15000);
}

TEST_F(MainNaviTest, BusyWebServiceQueueDoesNotHoldBackConfigurationBackup)
{
    LogCapture logs;
    TMainNavi w(fCfg.get(), World());
    std::atomic<bool> release { false };
    std::atomic<bool> running { false };
    w.WebSvcAddCall([&] {
        running = true;
        while (!release)
            QThread::msleep(5);
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return running.load(); }));
    fCfg->SetLanguage(QStringLiteral("fr"));
    w.OnBackupAuto(false);
    EXPECT_TRUE(testsupport::readAll(fCfg->FilePath()).contains(">fr</Config.Language>"));
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("TMainNavi.OnBackupAuto postponed, web svc queue busy")));
    release = true;
}

TEST_F(MainNaviTest, WebServiceQueueBuildsItsOwnLabClient)
{
    LogCapture logs;
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:9/JPN/"));
    TMainNavi w(fCfg.get(), World());
    std::atomic<bool> done { false };
    QString url;
    int timeout = 0;
    w.WebSvcAddCall([&] {
        ILumLabServiceRef lab = TThreadTaskWebSvcQueue::Current()->mainFrame()->GetWebSvcLum();
        url = lab->Transport().URL();
        timeout = lab->Transport().ReceiveTimeout();
        done = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); }));
    EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:9/JPN/LumLabService.svc"));
    EXPECT_EQ(timeout, 300000);
    EXPECT_TRUE(logs.Text().contains(QStringLiteral("Connecting to webService: http://127.0.0.1:9/JPN/LumLabService.svc")));
    try {
        w.GetWebSvcLum();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TMainNavi.GetWebSvcLum: not implemented"));
    }
}

TEST_F(MainNaviTest, KioskFoldersDropDatedSubfoldersAfterFourteenDays)
{
    TMainNavi w(fCfg.get(), World());
    const QString base = fCfg->CalcLocalOrdersPath();
    w.Connection().SetConnectionMode(10);
    w.kioskInit();
    EXPECT_FALSE(QDir(base + QStringLiteral("/Archive")).exists());

    w.Connection().SetConnectionMode(21);
    QDir().mkpath(base + QStringLiteral("/Archive/old"));
    QDir().mkpath(base + QStringLiteral("/Archive/recent"));
    QDir().mkpath(base + QStringLiteral("/Direct/old"));
    ageFolder(base + QStringLiteral("/Archive/old"), 14);
    ageFolder(base + QStringLiteral("/Archive/recent"), 13);
    ageFolder(base + QStringLiteral("/Direct/old"), 20);
    w.kioskInit();
    EXPECT_TRUE(QDir(base + QStringLiteral("/Ready")).exists());
    EXPECT_FALSE(QDir(base + QStringLiteral("/Archive/old")).exists());
    EXPECT_TRUE(QDir(base + QStringLiteral("/Archive/recent")).exists());
    EXPECT_FALSE(QDir(base + QStringLiteral("/Direct/old")).exists());
}

TEST_F(MainNaviTest, TenTitleClicksOpenTheBackOfficeNineAndAPauseReset)
{
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
    QWidget* title = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
    ASSERT_NE(title, nullptr);
    const QPoint spot(title->width() / 2, title->height() / 2);
    auto backOffice = [&] { return std::dynamic_pointer_cast<TCtrlPopupHiddenBck>(w.popupShownGet(0)); };
    // Each tap counts once. Of two quick taps the widgets get the second as
    // a double-click event in place of its press: that event is a tap too.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, spot);
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, spot);
    EXPECT_EQ(w.HiddenClickCount(), 9);
    EXPECT_EQ(backOffice(), nullptr) << "nine clicks open nothing";
    w.TimerPopUpHiddenClickTimer(); // two seconds without a click
    EXPECT_EQ(w.HiddenClickCount(), 0);
    for (int i = 0; i < 9; ++i)
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, spot);
    EXPECT_EQ(backOffice(), nullptr);
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, spot);
    ASSERT_NE(backOffice(), nullptr) << "the tenth click opens the back office";
    EXPECT_EQ(w.HiddenClickCount(), 0);
    EXPECT_TRUE(w.PopupPanel(QStringLiteral("PanelPopUpHiddenBck"))->isVisible());
    ASSERT_TRUE(testsupport::waitFor([&] { return !w.GuiTaskQueue()->hasTasks(); }));
    w.grab().save(QStringLiteral("/tmp/shots/app_backoffice.png"));
}

TEST_F(MainNaviTest, AnExceptionFromAnEventHandlerIsShown)
{
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
    w.AppException(EUser(QStringLiteral("Please choose a size")));
    EXPECT_EQ(visibleMessage(&w), QStringLiteral("Please choose a size"));
}

namespace {
// Left in a call of the GUI Queue: tells, when it goes, whether the window
// was still whole then.
struct WindowProbe {
    IMainFrame* main;
    bool* whole;
    ~WindowProbe() { *whole = dynamic_cast<TMainNavi*>(main) != nullptr; }
};
} // namespace

// The whole window: a photo-source task runs, a list
// elsewhere still holds the photo sources and a call waits on the GUI Queue
// when the window goes. The window's own destructor stops the workers and
// drops the waiting call: nothing reaches it while its base classes are
// destroyed ("pure virtual method called").
TEST_F(MainNaviTest, TheWindowStopsItsWorkersAndDropsItsCallsBeforeItsBaseClassesGo)
{
    auto w = std::make_unique<TMainNavi>(fCfg.get());
    w->resize(1280, 800);
    w->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w->Popups().Count() == 0 && !w->GuiTaskQueue()->hasTasks(); }));
    std::shared_ptr<TWorkflowDataSource> heldByAList = w->workflowDataSource();
    std::atomic<bool> started { false };
    std::atomic<bool> cancelled { false };
    heldByAList->bitmapTaskQueue()->AddCall(testsupport::untilCancelled(started, cancelled));
    ASSERT_TRUE(testsupport::waitFor([&] { return started.load(); }));
    bool wholeWhenDropped = false;
    auto probe = std::make_shared<WindowProbe>(WindowProbe { w.get(), &wholeWhenDropped });
    w->GuiQueueAddCall([probe] { }, false, nullptr);
    probe.reset();

    w.reset();
    EXPECT_TRUE(cancelled.load());
    EXPECT_FALSE(heldByAList->bitmapTaskQueue()->WorkerAlive());
    EXPECT_FALSE(heldByAList->repositoryTaskQueue()->WorkerAlive());
    EXPECT_TRUE(wholeWhenDropped) << "the waiting call was dropped under a base class's destructor";
}

// The whole start of the program against the lab simulator: language popup,
// connection step with the stored log-in, catalogue, home step.
class MainNaviLabTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        fCfg->SetServerUrl(fSim.baseUrl() + QLatin1Char('/'));
        fCfg->SetLogin(QStringLiteral("kiosk-demo"));
        fCfg->SetPassword(QStringLiteral("secret"));
    }

    static QString currentTab(TMainNavi& w) { return w.TabControlMain()->currentWidget()->objectName(); }

    testsupport::LabSim fSim;
};

TEST_F(MainNaviLabTest, StartLogsInToTheLabAndReachesTheHomeStep)
{
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_NE(w.ShopInfo(), nullptr);
    EXPECT_TRUE(w.IsOnline());
    // The catalogue's parts load in the background once home is shown.
    ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    bool loggedIn = false;
    for (const QJsonValue& v : fSim.journal())
        loggedIn |= v.toObject().value(QStringLiteral("operation")).toString() == QStringLiteral("GetConsumerByLogin");
    EXPECT_TRUE(loggedIn);

    // The home step shows one tile per family the shop offers, with its
    // picture.
    auto* homeStep = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(homeStep, nullptr);
    const std::pair<THomeButton*, TProductVisibilityType> tiles[] = {
        { homeStep->ButtonHomePrints, pvt_print }, { homeStep->ButtonHomePhotoBooks, pvt_book },
        { homeStep->ButtonHomeCalendars, pvt_calendar }, { homeStep->ButtonHomeCards, pvt_card },
        { homeStep->ButtonHomeDesignerPrints, pvt_photoprod },
    };
    int shown = 0;
    for (const auto& [tile, family] : tiles) {
        SCOPED_TRACE(tile->caption().toStdString());
        const bool offered = w.getProductVisibility(family) != pvm_hidden;
        ASSERT_TRUE(testsupport::waitFor([&] { return tile->isVisible() == offered; }, 30000));
        if (offered) {
            ++shown;
            ASSERT_NE(tile->homeImage(), nullptr) << "the tile's picture is a resource of the program";
            // Written on the pool while the window was built, or by the tile
            // itself: the file holds the resource's own picture.
            auto* file = dynamic_cast<TOrderImageFile*>(tile->homeImage());
            ASSERT_NE(file, nullptr);
            QFile written(file->ImagePath()), resource(QStringLiteral(":/media/%1.jpg").arg(tile->resId()));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), resource.readAll());
            ASSERT_TRUE(testsupport::waitFor([&] { return tile->drawLayout()->Drawn(); }, 30000));
        }
    }
    EXPECT_GE(shown, 1);
    EXPECT_EQ(w.getProductVisibility(pvt_print), pvm_visible) << "the demonstration shop sells prints";
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/app_home.png")));
    EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/mainnavi_home.png")));
}

TEST_F(MainNaviLabTest, ChoosingALanguageLoadsItFromTheLabAndSwitchesTheScreen)
{
    TMainNavi w(fCfg.get(), World());
    // Styled as the program styles it: the popup's room is what its sheet leaves.
    w.setStyleSheet(TAppStyle::StyleSheet());
    w.resize(1280, 800);
    w.show();
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    // A text the home screen shows.
    auto shown = [&](const QString& text) {
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shown(QStringLiteral("Prints")));

    // The language button of the tool bar offers the lab's languages.
    w.Action(QStringLiteral("ActionLang"))->trigger();
    QPushButton* german = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        german = w.findChild<QPushButton*>(QStringLiteral("btnLang_de"));
        return german && german->isVisible();
    }, 30000));
    // Every language stands whole in the popup on both screens of a kiosk:
    // nothing of the list is left below the fold for the customer to find.
    QWidget* panel = w.PopupPanel(QStringLiteral("PanelPopupLangText"));
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        w.resize(size);
        auto hidden = [&] {
            QStringList out;
            for (QPushButton* b : panel->findChildren<QPushButton*>())
                if (b->objectName().startsWith(QStringLiteral("btnLang_"))
                    && (!b->isVisible()
                        || testsupport::textfit_detail::seenRect(b, &w) != b->rect().translated(b->mapTo(&w, QPoint(0, 0)))))
                    out << b->text();
            return out;
        };
        EXPECT_TRUE(testsupport::waitFor([&] { return hidden().isEmpty() && testsupport::textFitProblems(panel).isEmpty(); }, 10000))
            << "out of sight: " << hidden().join(QStringLiteral(", ")).toStdString() << "; cut: "
            << testsupport::textFitProblems(panel).join(QStringLiteral("; ")).toStdString();
        int offered = 0;
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            offered += b->objectName().startsWith(QStringLiteral("btnLang_")) ? 1 : 0;
        EXPECT_EQ(offered, 15);
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/app_lang_popup_%1.png").arg(size.width())));
    }
    QTest::mouseClick(german, Qt::LeftButton);
    // The dictionaries come from the lab on the web-service queue; the
    // screen switches and every popup closes.
    ASSERT_TRUE(testsupport::waitFor([&] { return shown(QStringLiteral("Fotoabzüge")); }, 60000));
    ASSERT_TRUE(testsupport::waitFor([&] { return w.popupShownGet(0) == nullptr; }, 30000));
    EXPECT_EQ(LangTexts::Shell::GoBack.Text(), QStringLiteral("Zurück"));
    EXPECT_EQ(w.Lang(), QStringLiteral("de"));
    // A number a customer sets is written as the language writes it, in a
    // box the screens make after the switch (an editor's border width) as
    // in one that was there before.
    auto* before = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->locale().decimalPoint(), QStringLiteral(","));
    auto* width = new QDoubleSpinBox(w.TabControlMain()->currentWidget());
    width->setValue(1.5);
    EXPECT_EQ(width->text(), QStringLiteral("1,50"));
    width->resize(160, 48);
    width->grab().save(QStringLiteral("/tmp/shots/app_spin_de.png"));
    delete width;
    // Both parts of the chosen language were asked of the lab.
    int germanParts = 0;
    for (const QJsonValue& v : fSim.journal()) {
        const QJsonObject call = v.toObject();
        if (call.value(QStringLiteral("operation")).toString() == QStringLiteral("GetLangDico")
            && call.value(QStringLiteral("body")).toString().contains(QStringLiteral("<isoCode>de</isoCode>")))
            ++germanParts;
    }
    EXPECT_EQ(germanParts, 2);
    EXPECT_TRUE(w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/mainnavi_german.png")));
}

TEST_F(MainNaviLabTest, WithTheLabStoppedAKioskAccountStartsFromItsCachedCatalogue)
{
    // A kiosk-mode account ("L") may work off-line.
    testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                           { "values", QJsonObject { { "BorneModeCommunication", "L" } } } });
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    {
        TMainNavi w(fCfg.get(), World());
        w.show();
        ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000));
        ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    }
    fSim.stop();
    TMainNavi w(fCfg.get(), World());
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_NE(w.ShopInfo(), nullptr);
    EXPECT_FALSE(w.IsOnline());
    EXPECT_EQ(w.QzConnectionMode(), 21);
}

TEST_F(MainNaviLabTest, AStartFromTheCachedCatalogueLogsWhenTheHomeScreenIsPainted)
{
    // The first start fills the catalogue's cache; the second reads it, as a
    // store's kiosk restarted in the morning does, and still tells in its log
    // when the customer first sees the home screen with the whole catalogue.
    testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                           { "values", QJsonObject { { "BorneModeCommunication", "I" } } } });
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    {
        TMainNavi w(fCfg.get(), World());
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000));
        ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    }
    LogCapture log;
    // Shown as the program shows it (a store's kiosk: full screen).
    TMainNavi w(fCfg.get(), World());
    w.ShowAtStart();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return log.Text().contains(QStringLiteral("Home screen painted, ")); }, 30000))
        << "the start from the cache logged no paint of the home screen";
    EXPECT_EQ(log.Text().count(QStringLiteral("Home screen painted, ")), 1);
}

TEST_F(MainNaviLabTest, TheDictionariesAreCheckedWithTheLabOnceTheHomeScreenPainted)
{
    // The check of the language's dictionaries against the lab waits for
    // the home screen's first paint, and then asks the lab for both parts.
    const auto dictionaryCalls = [&] {
        int n = 0;
        for (const QJsonValue& v : fSim.journal())
            n += v.toObject().value(QStringLiteral("operation")).toString() == QStringLiteral("GetLangDico") ? 1 : 0;
        return n;
    };
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    LogCapture log;
    TMainNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    ASSERT_TRUE(testsupport::waitFor([&] { return log.Text().contains(QStringLiteral("Home screen painted, ")); }, 30000));
    EXPECT_TRUE(testsupport::waitFor([&] { return dictionaryCalls() >= 2; }, 30000))
        << "the lab was asked for " << dictionaryCalls() << " dictionaries";
}

TEST_F(MainNaviLabTest, WithTheLabStoppedAndNoCacheTheConnectionStepShowsWhy)
{
    fSim.stop();
    TMainNavi w(fCfg.get(), World());
    w.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return !visibleMessage(&w).isEmpty(); }, 60000));
    EXPECT_TRUE(visibleMessage(&w).contains(QStringLiteral("server not available"))) << visibleMessage(&w).toStdString();
    EXPECT_EQ(currentTab(w), WorkflowSteps::TCtrlConnec.TabName());
    EXPECT_EQ(w.ShopInfo(), nullptr);
}

TEST_F(MainNaviLabTest, TheBackupSavesAChangedCatalogueAndClosingStopsItsLoadAndNavigation)
{
    TMainNavi w(fCfg.get());
    w.resize(1280, 800);
    w.show();
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    ASSERT_TRUE(testsupport::waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    TShopInfo* shop = w.ShopInfo();
    ASSERT_NE(shop, nullptr);

    // The help popup tells how the kiosk is connected.
    w.popupPush(PopupClasses::TCtrlPopupHelp);
    QLabel* info = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        info = w.findChild<QLabel*>(QStringLiteral("LabelPopUpHelpConnectionInfo"));
        return info && info->isVisible();
    }));
    EXPECT_TRUE(info->text().startsWith(TAppTools::GetAppNameStr() + QStringLiteral(" is connected to the server.")))
        << info->text().toStdString();
    auto* glyph = w.findChild<QLabel*>(QStringLiteral("GlyphPopUpHelpConnectionInfo"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->property("connecStatus").toInt(), 17);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.grab().save(QStringLiteral("/tmp/shots/help-connection-status.png"));
    QTest::mouseClick(visibleButton(&w, "ButtonPopUpHelpClose"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return w.Popups().Count() == 0; }));

    // The boot file of the catalogue: written by the backup when the
    // catalogue changed, left alone otherwise. (Forced: the catalogue's
    // background load may still keep the web-service queue busy, and a busy
    // queue postpones the catalogue's part of the periodic backup.)
    const QString boot = fCfg->GetShopInfoBootPath();
    ASSERT_TRUE(QFile::exists(boot));
    ASSERT_TRUE(QFile::remove(boot));
    w.OnBackupAuto(true);
    EXPECT_FALSE(QFile::exists(boot)) << "an unchanged catalogue is not written again";
    w.SetShopInfoDirty();
    w.OnBackupAuto(true);
    EXPECT_TRUE(QFile::exists(boot)) << "a changed catalogue is saved with the configuration and the order";

    // Closing: a navigation asked just before does not happen, and the
    // catalogue's background load is stopped and forgotten.
    ASSERT_TRUE(shop->productInfoLoadStarted());
    EXPECT_FALSE(w.close());
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    // The answer queued the close; a move asked now comes after it.
    w.goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, false, true);
    EXPECT_TRUE(testsupport::waitFor([&] { return !w.isVisible() && !w.GuiTaskQueue()->hasTasks(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(currentTab(w), home) << "no step opens after the window closed";
    EXPECT_FALSE(shop->productInfoLoadStarted());
}
