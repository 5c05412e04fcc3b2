// The customer session of the program's window: the session predicate and
// the kiosk-in-use marker, the idle countdown driven by the test (the
// test is the clock), the order archive, the device watch over fake
// volumes, the display factors and the Bluetooth hooks.
#include "AppTestSupport.h"
#include "DriveFakes.h"
#include "LabServiceSim.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "UCtrlPopupBase.h"
#include "UCtrlPopupUserIdle.h"
#include "ULabOrderContracts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UQzFileSystemBluetooth.h"
#include "UQzguiButton.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "UFileName.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <thread>

using testsupport::waitFor;

namespace {

using testworld::FakeBtService;

// The program's window with the test's accessors; it overrides nothing.
class SessionNavi : public TMainNavi {
public:
    using TMainNavi::TMainNavi;
    using TMainNavi::mediaRootCreate;
};

// A radio held by another program.
std::unique_ptr<TBluetoothServiceBase> btHeld(TBluetoothMode)
{
    throw Exception(QStringLiteral("adapter held by another program"));
}

// A popup that wants the Bluetooth service's news.
class BtPopup : public TCtrlPopupHard, public IBluetoothObexNotif {
public:
    using TCtrlPopupHard::TCtrlPopupHard;
    void OnRecvConnecStart(TBluetoothServiceBase*) override { log << QStringLiteral("connec"); }
    void OnRecvFileStart(TBluetoothServiceBase*, const QString& f, qint64) override { log << QStringLiteral("start:") + f; }
    void OnRecvFileProgress(TBluetoothServiceBase*, const QString&, qint64, qint64) override { }
    void OnRecvFileEnd(TBluetoothServiceBase*, const QString& f, qint64) override { log << QStringLiteral("end:") + f; }
    void OnRecvConnecEnd(TBluetoothServiceBase*) override { }
    bool OnRecvConnecError(TBluetoothServiceBase*, const std::exception&) override { return true; }
    void OnRecvServiceError(const std::exception& e) override { log << QStringLiteral("error:") + ExceptionMessage(e); }
    void OnRecvServiceStatus() override { log << QStringLiteral("status"); }
    QStringList log;
};

class DevicesObserver : public IMainObserver {
public:
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override
    {
        if (evtype == moe_devices)
            seen.push_back(data);
    }
    std::vector<void*> seen;
};

QString sessionTab(TMainNavi& w)
{
    return w.TabControlMain()->currentWidget()->objectName();
}

// A kiosk account of the lab simulator: the window reaches home with the
// whole catalogue, in kiosk use.
class SessionLabTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        fCfg->SetServerUrl(fSim.baseUrl() + QLatin1Char('/'));
        fCfg->SetLogin(QStringLiteral("kiosk-demo"));
        fCfg->SetPassword(QStringLiteral("secret"));
        fCfg->SetKioskTurnOverTimer(180);
        fCfg->SetBluetoothMode(TBluetoothMode::BluetoothDisabled);
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                               { "values", QJsonObject { { "BorneModeCommunication", "L" } } } });
    }
    void startKiosk(SessionNavi& w)
    {
        w.resize(1280, 800);
        w.show();
        const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
        ASSERT_TRUE(waitFor([&] { return sessionTab(w) == home; }, 60000)) << sessionTab(w).toStdString();
        ASSERT_TRUE(waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
        // The language check that follows the connection may put the lab's
        // newer texts in force and rebuild the step on screen (a source
        // step opened again forgets the source touched): the roads start
        // once it is over.
        ASSERT_TRUE(waitFor([&] {
            return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks() && !w.languageTasksPending();
        }, 60000));
        ASSERT_TRUE(w.IsKiosk());
        ASSERT_NE(w.GetOrder(), nullptr);
    }

    testsupport::LabSim fSim;
};

} // namespace

TEST_F(SessionLabTest, IdleCountdownResetsOrderZoomAndLanguageAndTheMarkerFollowsTheSession)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    const QString marker = fCfg->GetKioskInUsePath();
    const QString kioskLang = w.Lang();

    // Home, order not in use, no popup, the kiosk's preferences: no session.
    EXPECT_FALSE(w.isCustomerSessionActive());
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(w.TimerUserIdle()->isActive());

    // The customer plugs a stick in (the order is marked), zooms and picks
    // a language: a session, with its marker.
    w.orderMarkAsUsed();
    EXPECT_TRUE(w.GetOrder()->isUsed());
    EXPECT_TRUE(w.Action(QStringLiteral("ActionCancelOrder"))->isEnabled());
    EXPECT_TRUE(w.isCustomerSessionActive());
    EXPECT_TRUE(QFile::exists(marker));
    w.SetZoomFactor(120);
    w.SetThumbnailsFactor(150);
    w.languageSet(QStringLiteral("de"), false);
    EXPECT_EQ(fCfg->ZoomFactor(), 100.0f) << "a kiosk customer's zoom is not saved";
    EXPECT_EQ(fCfg->ThumbnailsFactor(), 100.0f);
    EXPECT_TRUE(w.isUserPrefChanged());

    // The turn-over time, shortened: the timer is armed with it.
    fCfg->SetKioskTurnOverTimer(2);
    w.userIdleTimerReset();
    ASSERT_TRUE(w.TimerUserIdle()->isActive());
    EXPECT_EQ(w.TimerUserIdle()->interval(), 2000);

    // Its tick (the test is the clock) opens the program's countdown.
    w.onUserIdleTimer();
    auto countdown = std::dynamic_pointer_cast<TCtrlPopupUserIdle>(w.popupShownGet(0));
    ASSERT_NE(countdown, nullptr);
    EXPECT_TRUE(w.PopupPanel(QStringLiteral("PanelPopupUserIdle"))->isVisible());
    EXPECT_EQ(countdown->Remaining(), TCtrlPopupUserIdle::kCountdownSeconds);
    countdown->OnTimerTick();
    ASSERT_NE(countdown->TextPopupUserIdle(), nullptr);
    EXPECT_TRUE(countdown->TextPopupUserIdle()->text().contains(QStringLiteral("59")))
        << countdown->TextPopupUserIdle()->text().toStdString();
    w.grab().save(QStringLiteral("/tmp/shots/app_idle_countdown.png"));
    TPrintOrder* before = w.GetOrder();
    // Activity while the countdown runs leaves it alone.
    w.userIdleTimerReset();
    EXPECT_EQ(w.popupShownGet(0), countdown);
    for (int s = 1; s < TCtrlPopupUserIdle::kCountdownSeconds - 1; ++s)
        countdown->OnTimerTick();
    EXPECT_EQ(w.GetOrder(), before);
    EXPECT_EQ(countdown->Remaining(), 1);
    countdown->OnTimerTick();
    EXPECT_EQ(w.popupShownGet(0), nullptr);

    // The next customer: a new order, the kiosk's zoom, sizes and language.
    ASSERT_NE(w.GetOrder(), nullptr);
    EXPECT_FALSE(w.GetOrder()->isUsed());
    EXPECT_EQ(w.GetZoomFactor(), 100.0f);
    EXPECT_EQ(w.GetThumbnailsFactor(), 100.0f);
    EXPECT_EQ(w.Lang(), kioskLang);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
    EXPECT_EQ(sessionTab(w), WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName());
    EXPECT_FALSE(w.isCustomerSessionActive());
    EXPECT_FALSE(QFile::exists(marker)) << "the marker exists only during a session";
    EXPECT_FALSE(w.TimerUserIdle()->isActive());
}

// The timer's own ticks (each runs whatever the timer is connected to, as
// a real second does): the turn-over tick opens one countdown, and every
// later tick counts that very countdown down, without opening another, so
// the log holds one "Step starting" line for it and the order is reset at
// zero. The next customer's session arms the turn-over watch again.
TEST_F(SessionLabTest, EachTickOfTheTimerCountsTheOneCountdownDown)
{
    LogCapture log;
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    QTimer* timer = w.TimerUserIdle();
    auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); };
    const auto countdownLines = [&log] {
        return log.Text().count(QStringLiteral("Step starting : TCtrlPopupUserIdle"));
    };
    w.orderMarkAsUsed();
    fCfg->SetKioskTurnOverTimer(2);
    w.userIdleTimerReset();
    ASSERT_TRUE(timer->isActive());
    TPrintOrder* before = w.GetOrder();

    tick();
    auto countdown = std::dynamic_pointer_cast<TCtrlPopupUserIdle>(w.popupShownGet(0));
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    for (int s = 1; s < TCtrlPopupUserIdle::kCountdownSeconds; ++s) {
        tick();
        ASSERT_EQ(w.popupShownGet(0), countdown) << "second " << s << ": another countdown replaced it";
        ASSERT_EQ(countdown->Remaining(), TCtrlPopupUserIdle::kCountdownSeconds - s);
    }
    EXPECT_EQ(countdownLines(), 1);
    EXPECT_EQ(w.GetOrder(), before);
    tick();
    EXPECT_EQ(w.popupShownGet(0), nullptr);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
    ASSERT_NE(w.GetOrder(), nullptr);
    EXPECT_FALSE(w.GetOrder()->isUsed()) << "the next customer's order";
    EXPECT_FALSE(timer->isActive());

    w.orderMarkAsUsed();
    w.userIdleTimerReset(); // the customer's next touch
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    tick();
    EXPECT_NE(std::dynamic_pointer_cast<TCtrlPopupUserIdle>(w.popupShownGet(0)), nullptr);
    EXPECT_EQ(countdownLines(), 2);
}

// A tap anywhere on the countdown, on its text, on its box or beside it, is
// the customer's answer: the countdown closes, the order stays and the
// turn-over watch starts again from the full time.
TEST_F(SessionLabTest, ATapOnTheCountdownKeepsTheOrder)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    QTimer* timer = w.TimerUserIdle();
    auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); };
    struct Case {
        const char* name;
        // The widget tapped and where, in its own coordinates.
        std::function<std::pair<QWidget*, QPoint>(TCtrlPopupUserIdle&)> where;
    } cases[] = {
        { "the message", [](TCtrlPopupUserIdle& p) {
             return std::pair<QWidget*, QPoint>(p.TextPopupUserIdle(), p.TextPopupUserIdle()->rect().center());
         } },
        { "the box's edge", [](TCtrlPopupUserIdle& p) {
             return std::pair<QWidget*, QPoint>(p.popupGroupBox(), QPoint(8, p.popupGroupBox()->height() - 8));
         } },
        { "beside the box", [&w](TCtrlPopupUserIdle&) {
             QWidget* bg = w.PopupPanel(QStringLiteral("PanelPopupUserIdle"));
             return std::pair<QWidget*, QPoint>(bg, QPoint(4, 4));
         } },
    };
    fCfg->SetKioskTurnOverTimer(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.orderMarkAsUsed();
        TPrintOrder* order = w.GetOrder();
        w.userIdleTimerReset();
        ASSERT_TRUE(timer->isActive());
        tick();
        auto countdown = std::dynamic_pointer_cast<TCtrlPopupUserIdle>(w.popupShownGet(0));
        ASSERT_NE(countdown, nullptr);
        for (int s = 0; s < 50; ++s)
            tick();
        ASSERT_EQ(countdown->Remaining(), 10);
        const auto [target, pos] = c.where(*countdown);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
        EXPECT_EQ(w.popupShownGet(0), nullptr) << "the tap closes the countdown";
        EXPECT_FALSE(countdown->Opened());
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
        EXPECT_EQ(w.GetOrder(), order) << "the order stays";
        EXPECT_TRUE(w.GetOrder()->isUsed());
        EXPECT_TRUE(timer->isActive()) << "the turn-over watch is armed again";
        EXPECT_EQ(timer->interval(), 2000);
    }
}

TEST_F(SessionLabTest, SentOrdersAreArchivedOnlyWhenSentOnLineToTheLab)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    struct Case {
        const char* name;
        quint8 mode;
        TSendType sendType;
        bool received;
        bool archived;
    } cases[] = {
        { "on line, uploaded, lab record", 10, TSendType::stUpload, true, true },
        { "off line", 11, TSendType::stUpload, true, false },
        { "saved to disk", 10, TSendType::stSave, true, false },
        { "no lab record", 10, TSendType::stUpload, false, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QStringLiteral("47%1").arg(++n);
        w.onCtrlImgSendChangeConnectionMode(c.mode);
        EXPECT_EQ(w.QzConnectionMode(), c.mode);
        EXPECT_EQ(w.IsOnline(), c.mode == 10);
        TPrintOrder* order = w.GetOrder();
        order->markAsUsed();
        order->SetSendType(c.sendType);
        if (c.received) {
            auto cmd = std::make_unique<Commande2>();
            cmd->setNumero(number);
            order->SetWebSvcOrderReceived(std::move(cmd));
        }
        // The backup of the order in progress exists.
        testsupport::writeAll(fCfg->GetFileOrderBackupPath(), "<order/>");
        w.orderArchive();
        EXPECT_EQ(QFile::exists(QDir(fCfg->CalcOrderArchivePath()).filePath(number + QStringLiteral(".qzo"))),
                  c.archived);
        order->SetWebSvcOrderReceived(nullptr);
    }
    EXPECT_THROW(w.onCtrlImgSendChangeConnectionMode(21), Exception);

    // The end of sending without payment: the next customer starts.
    w.GetOrder()->markAsUsed();
    w.onCtrlImgSendEnd(false);
    EXPECT_FALSE(w.GetOrder()->isUsed());
}

// The lab's order number names the archived copy of a sent order: whatever
// the lab answers, the copy lands in the archive folder, under the name the
// kiosk makes of the number, and nothing is written outside.
TEST_F(SessionLabTest, AHostileOrderNumberNeverLeadsOutOfTheArchiveFolder)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    w.onCtrlImgSendChangeConnectionMode(10);
    const QDir archive(fCfg->CalcOrderArchivePath());
    ASSERT_TRUE(QDir().mkpath(archive.path()));
    const QString outside = QFileInfo(archive.absolutePath()).absolutePath();
    struct Case {
        const char* name;
        QString number;
    } cases[] = {
        { "a plain number", QStringLiteral("4711") },
        { "parent folder", QStringLiteral("../escaped") },
        { "two levels up", QStringLiteral("../../escaped2") },
        { "a sub-folder", QStringLiteral("sub/dir") },
        { "back slashes", QStringLiteral("..\\escaped3") },
        { "only dots", QStringLiteral("..") },
        { "a line break", QStringLiteral("47\n11") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrintOrder* order = w.GetOrder();
        order->markAsUsed();
        order->SetSendType(TSendType::stUpload);
        auto cmd = std::make_unique<Commande2>();
        cmd->setNumero(c.number);
        order->SetWebSvcOrderReceived(std::move(cmd));
        testsupport::writeAll(fCfg->GetFileOrderBackupPath(), "<order/>");
        const QStringList before = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        w.orderArchive();
        const QString kept = archive.filePath(TFileName::SafeFileNamePart(c.number) + QStringLiteral(".qzo"));
        EXPECT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
        EXPECT_EQ(QFileInfo(kept).absolutePath(), archive.absolutePath());
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char('|')).toStdString(),
                  before.join(QLatin1Char('|')).toStdString())
            << "nothing written beside the archive folder";
        order->SetWebSvcOrderReceived(nullptr);
    }
}

TEST_F(SessionLabTest, AnUnreadableBackupIsDroppedAndAMissingOneGivesAnEmptyOrder)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    QFile::remove(fCfg->GetFileOrderBackupPath());
    w.orderReload();
    ASSERT_NE(w.GetOrder(), nullptr);
    EXPECT_FALSE(w.GetOrder()->isUsed());
    EXPECT_EQ(w.Popups().Count(), 0) << "no warning";

    testsupport::writeAll(fCfg->GetFileOrderBackupPath(), "this is no order");
    w.orderReload();
    ASSERT_NE(w.GetOrder(), nullptr);
    EXPECT_FALSE(w.GetOrder()->isUsed());
    EXPECT_GE(w.Popups().Count(), 1) << "the failure is shown";
}

TEST_F(MainNaviTest, DeviceWatchReportsTheFirstTickThenOnlyChanges)
{
    auto& volumes = fVolumes;
    SessionNavi w(fCfg.get(), World());
    w.mediaRootCreate();
    auto observer = std::make_shared<DevicesObserver>();
    EXPECT_FALSE(w.TimerDeviceWatch()->isActive());
    w.EventObserverRegister(observer, moe_devices);
    ASSERT_TRUE(w.TimerDeviceWatch()->isActive());
    EXPECT_EQ(w.TimerDeviceWatch()->interval(), 1000);

    w.TimerDeviceWatchTimer();
    ASSERT_EQ(observer->seen.size(), 1u) << "the first observer hears the first tick";
    auto* root = static_cast<std::shared_ptr<IQzfsRoot>*>(observer->seen[0]);
    EXPECT_EQ(*root, w.RootFolder());
    w.TimerDeviceWatchTimer();
    EXPECT_EQ(observer->seen.size(), 1u) << "nothing changed";

    QTemporaryDir stick;
    volumes->plug(stick.path(), QStringLiteral("/dev/sdc1"), mediafakes::FakeVolumes::stick(QStringLiteral("ABCD-0001")));
    w.TimerDeviceWatchTimer();
    EXPECT_EQ(observer->seen.size(), 2u) << "a stick came";
    w.TimerDeviceWatchTimer();
    EXPECT_EQ(observer->seen.size(), 2u);
    volumes->pull(stick.path());
    w.TimerDeviceWatchTimer();
    EXPECT_EQ(observer->seen.size(), 3u) << "it went";

    w.EventObserverUnregister(observer, moe_devices);
    EXPECT_FALSE(w.TimerDeviceWatch()->isActive());
}

TEST_F(MainNaviTest, DisplayFactorsAreClampedAndRaiseOnlyOnChange)
{
    SessionNavi w(fCfg.get(), World());
    struct Counter : IMainObserver {
        int n = 0;
        void OnMainObservedEvent(TMainObservedEvent e, void*) override { n += e == moe_thumbnailsSize; }
    };
    auto counter = std::make_shared<Counter>();
    w.EventObserverRegister(counter, moe_thumbnailsSize);
    struct Case {
        const char* name;
        float asked, expected;
        int events;
    } cases[] = {
        { "above the top", 1000, 400, 1 }, { "same again", 400, 400, 0 }, { "below the bottom", 10, 50, 1 },
        { "inside", 175, 175, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = counter->n;
        w.SetThumbnailsFactor(c.asked);
        EXPECT_EQ(w.GetThumbnailsFactor(), c.expected);
        EXPECT_EQ(counter->n - before, c.events);
        w.SetThumbnailsBigFactor(c.asked);
        EXPECT_EQ(w.GetThumbnailsBigFactor(), c.expected);
        w.SetThumbnailsOvwFactor(c.asked);
        EXPECT_EQ(w.GetThumbnailsOvwFactor(), c.expected);
    }
    // Without a catalogue the choice is the store's: saved.
    EXPECT_EQ(fCfg->ThumbnailsFactor(), 175.0f);

    w.SetZoomFactor(40);
    EXPECT_EQ(w.GetZoomFactor(), 50.0f);
    EXPECT_FALSE(w.Action(QStringLiteral("ActionZoomDec"))->isEnabled());
    w.SetZoomFactor(150);
    EXPECT_EQ(w.GetZoomFactor(), 150.0f);
    EXPECT_FALSE(w.Action(QStringLiteral("ActionZoomInc"))->isEnabled());
    EXPECT_TRUE(w.Action(QStringLiteral("ActionZoomDec"))->isEnabled());
}

TEST_F(MainNaviTest, BluetoothModesFollowTheConfigurationAndTheAdapter)
{
    SessionNavi w(fCfg.get(), World());
    struct Case {
        const char* name;
        TBluetoothMode configured;
        QString deviceId;
        int adapter; // -1 the start raises, 0 no adapter, 1 adapter
        TBluetoothMode answered;
    } cases[] = {
        { "disabled by configuration", TBluetoothMode::BluetoothDisabled, {}, 1, TBluetoothMode::BluetoothDisabled },
        { "extern without device id", TBluetoothMode::BluetoothExtern, {}, 1, TBluetoothMode::BluetoothDisabled },
        { "no adapter", TBluetoothMode::BluetoothAuto, {}, 0, TBluetoothMode::BluetoothDisabled },
        { "adapter", TBluetoothMode::BluetoothEnabled, {}, 1, TBluetoothMode::BluetoothEnabled },
        { "start raises: the screen reports it", TBluetoothMode::BluetoothAuto, {}, -1, TBluetoothMode::BluetoothEnabled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.bluetoothServiceFree();
        fCfg->SetBluetoothMode(c.configured);
        fCfg->SetBluetoothDeviceId(c.deviceId);
        fWorld->bluetooth = btHeld;
        if (c.adapter >= 0)
            fWorld->bluetooth = [c](TBluetoothMode) { return std::make_unique<FakeBtService>(c.adapter == 1); };
        EXPECT_EQ(w.BluetoothMode(), c.answered);
        EXPECT_EQ(w.BluetoothDeviceId().isEmpty(), c.adapter != 1 || c.answered != TBluetoothMode::BluetoothEnabled);
    }
}

TEST_F(MainNaviTest, BluetoothPopupStartsTheServiceAndReceivedPicturesJoinTheInbox)
{
    fCfg->SetBluetoothMode(TBluetoothMode::BluetoothEnabled);
    fWorld->bluetooth = btHeld;
    SessionNavi w(fCfg.get(), World());
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
    w.mediaRootCreate();

    // The adapter is held by another program: the popup is told why.
    auto failing = TCtrlCommonBase::Create<BtPopup>(&w, w.PopupPanel(QStringLiteral("PanelPopUpHelp")));
    w.popupAdd(failing);
    ASSERT_FALSE(failing->log.isEmpty());
    EXPECT_TRUE(failing->log.last().startsWith(QStringLiteral("error:"))) << failing->log.join(' ').toStdString();
    EXPECT_TRUE(failing->log.last().contains(QStringLiteral("can't start bluetooth sever")));
    EXPECT_EQ(w.BluetoothService(), nullptr);
    w.popupClose(failing);

    fWorld->bluetooth = [](TBluetoothMode) { return std::make_unique<FakeBtService>(true); };
    auto popup = TCtrlCommonBase::Create<BtPopup>(&w, w.PopupPanel(QStringLiteral("PanelPopUpHelp")));
    w.popupAdd(popup);
    ASSERT_NE(w.BluetoothService(), nullptr);
    EXPECT_EQ(popup->log, QStringList({ "status" }));
    EXPECT_TRUE(w.BluetoothService()->ReceptionEnabled());
    EXPECT_EQ(w.BluetoothDeviceId(), QStringLiteral("KIOSK-BT"));

    // A phone sends a picture: the service thread reports, the window hands
    // it over on the main thread.
    const QString folder = w.BluetoothPath();
    QDir().mkpath(folder);
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(folder + QStringLiteral("/phone.jpg")));
    TBluetoothServiceBase* service = w.BluetoothService();
    std::thread sender([service] { service->Notif()->OnRecvFileEnd(service, QStringLiteral("phone.jpg"), 1234); });
    sender.join();
    ASSERT_TRUE(waitFor([&] { return popup->log.contains(QStringLiteral("end:phone.jpg")); }));
    auto wk = w.workflowDataSourceIfAny();
    ASSERT_TRUE(wk);
    ASSERT_EQ(wk->Repositories().size(), 1u);
    EXPECT_EQ(wk->Repositories()[0]->GetImageCount(), 1);

    // The next customer: reception off, the received files gone.
    w.popupClose(popup);
    w.orderCancel();
    EXPECT_FALSE(w.BluetoothService()->ReceptionEnabled());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::Files));
}

// The running kiosk: the prints tile leads to the photo-source step, the USB
// tile to its guidance, and a key plugged in moves on to the print options
// by itself.
TEST_F(SessionLabTest, PrintsAskWhereThePhotosComeFromAndAPluggedKeyMovesTheGuidanceOn)
{
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.GetOrder()->SetAcceptedCgv(true); // the shop's conditions are another test's business
    QPushButton* prints = visibleButton(&w, "ButtonHomePrints");
    ASSERT_NE(prints, nullptr);
    QTest::mouseClick(prints, Qt::LeftButton);
    const QString sourceTab = WorkflowSteps::TCtrlTileChoiceSourceMedia.TabName();
    ASSERT_TRUE(waitFor([&] { return sessionTab(w) == sourceTab; })) << sessionTab(w).toStdString();
    QPushButton* usb = nullptr;
    ASSERT_TRUE(waitFor([&] { return (usb = visibleButton(&w, "ButtonSourceMediaUSB")) != nullptr; }));
    EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/app_source_media.png")));

    QTest::mouseClick(usb, Qt::LeftButton);
    const QString usbTab = WorkflowSteps::TCtrlMediaGuidanceUsb.TabName();
    ASSERT_TRUE(waitFor([&] { return sessionTab(w) == usbTab; })) << sessionTab(w).toStdString();
    EXPECT_TRUE(w.TimerDeviceWatch()->isActive()) << "the guidance watches the devices";
    w.TimerDeviceWatchTimer();
    EXPECT_EQ(sessionTab(w), usbTab) << "nothing plugged in yet";
    EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/app_guidance_usb.png")));

    QTemporaryDir stick;
    for (int i = 0; i < 2; ++i) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(i ? Qt::darkGreen : Qt::darkBlue);
        ASSERT_TRUE(img.save(stick.path() + QStringLiteral("/IMG_%1.jpg").arg(i), "JPG"));
    }
    fVolumes->plug(stick.path(), QStringLiteral("/dev/sdc1"), mediafakes::FakeVolumes::stick(QStringLiteral("ABCD-0042")));
    w.TimerDeviceWatchTimer();
    ASSERT_TRUE(waitFor([&] { return sessionTab(w) != usbTab; })) << "moved on without a touch";
    const QString next = sessionTab(w);
    EXPECT_TRUE(next == WorkflowSteps::TCtrlProductSizePrint.TabName()
                || next == WorkflowSteps::TCtrlProductChoicePrintGroup.TabName())
        << next.toStdString();
    auto src = w.workflowDataSource();
    EXPECT_EQ(src->photoSourceChoice(), psc_usb);
    ASSERT_TRUE(waitFor([&] { return src->HasDevicesDetectedWithImages(); }));
    EXPECT_TRUE(w.GetOrder()->isUsed()) << "a drive plugged in marks the order";
    ASSERT_TRUE(waitFor([&] { return !w.GuiTaskQueue()->hasTasks(); }));
    EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/app_after_usb.png")));
}

// The running kiosk over the demonstration shop: each family of the home
// screen leads, taking the first choice offered at each step and the USB key
// as the photos' source, through its steps until a step offers no more
// tiles. The demonstration shop's only classic card is in French: on this
// English kiosk the cards family says so and goes back home. Every step is
// saved as a screenshot.
TEST_F(SessionLabTest, EachFamilyLeadsThroughItsChoices)
{
    QTemporaryDir stick;
    for (int i = 0; i < 3; ++i) {
        QImage img(i == 1 ? 300 : 400, i == 1 ? 400 : 300, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 100, 160, 200));
        ASSERT_TRUE(img.save(stick.path() + QStringLiteral("/IMG_%1.jpg").arg(i), "JPG"));
    }
    SessionNavi w(fCfg.get(), World());
    startKiosk(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    const QString source = WorkflowSteps::TCtrlTileChoiceSourceMedia.TabName();
    const QString usb = WorkflowSteps::TCtrlMediaGuidanceUsb.TabName();
    auto settled = [&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); };
    // What a message box on the screen says.
    auto shownMessage = [&] {
        QStringList texts;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                texts << l->text();
        return texts.join(QLatin1String(" / "));
    };
    // The first tile a customer could tap on the current step.
    auto firstTile = [&](const QString& tab) -> TTileButton* {
        QWidget* page = w.TabControlMain()->currentWidget();
        if (tab == source)
            return page->findChild<TTileButton*>(QStringLiteral("ButtonSourceMediaUSB"));
        for (TTileButton* b : page->findChildren<TTileButton*>())
            if (b->isVisible() && b->isEnabled())
                return b;
        return nullptr;
    };
    struct Family {
        const char* tile;
        const char* lastStep; // where the walk ends
        const char* message;  // what the customer is told on the way, if anything
    } families[] = {
        { "ButtonHomePrints", "4100selectImagePrint", "" },
        // The shop's all-languages greeting card: offered in English too.
        { "ButtonHomeCards", "3900selectImageCommon", "" },
        { "ButtonHomeDesignerPrints", "", "" },
        { "ButtonHomeCalendars", "", "" },
        { "ButtonHomePhotoBooks", "", "" },
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.tile);
        QPushButton* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = visibleButton(&w, family.tile)) != nullptr; }));
        w.GetOrder()->SetAcceptedCgv(true); // the shop's conditions are another test's business
        QStringList path { home };
        QString message;
        QTest::mouseClick(tile, Qt::LeftButton);
        // A step's one-time advice (the print selection's, on its first
        // opening) covers it until the customer closes it.
        auto advice = [&] { return visibleButton(&w, "ButtonPopupHelpInfoOk"); };
        // The pictures a photo selection shows (the stick's three come in on
        // the feed thread); -1 on a step without a picture list.
        auto picturesShown = [&] {
            auto* list = w.TabControlMain()->currentWidget()->findChild<TQzguiVarSizeListViewImgSelBase*>();
            if (!list)
                return -1;
            int n = 0;
            std::function<void(const TQzguiVarSizeFolderBase&)> count = [&](const TQzguiVarSizeFolderBase& f) {
                for (const IQzguiVarSizeItemBase& e : f.enumSnapshot()) {
                    if (auto* sub = dynamic_cast<TQzguiVarSizeFolderBase*>(e.get()))
                        count(*sub);
                    else if (auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(e.get()); img && img->Image())
                        ++n;
                }
            };
            count(*list->RootFolder());
            // Laid out, so that they are painted.
            return list->isLayoutPending() || list->RootFolder()->isSizeToCalc() ? 0 : n;
        };
        for (int step = 0; step < 10; ++step) {
            ASSERT_TRUE(waitFor([&] {
                return (sessionTab(w) != path.last() && (settled() || advice())) || !shownMessage().isEmpty();
            },
                                30000))
                << "stuck on " << path.last().toStdString() << " after " << path.join(QLatin1String(" > ")).toStdString();
            if (QPushButton* ok = advice()) {
                QTest::mouseClick(ok, Qt::LeftButton);
                ASSERT_TRUE(waitFor(settled));
            }
            if (!(message = shownMessage()).isEmpty()) {
                EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/family_%1_message.png").arg(QLatin1String(family.tile))));
                QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
                ASSERT_TRUE(waitFor(settled));
                path << sessionTab(w);
                break;
            }
            const QString tab = sessionTab(w);
            path << tab;
            if (picturesShown() >= 0)
                EXPECT_TRUE(waitFor([&] { return picturesShown() >= 3 && settled(); }, 30000))
                    << "the stick's pictures on " << tab.toStdString() << ": " << picturesShown();
            EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/shots/family_%1_%2.png").arg(QLatin1String(family.tile)).arg(step)));
            if (tab == usb) {
                // The customer plugs the key in: the guidance moves on.
                fVolumes->plug(stick.path(), QStringLiteral("/dev/sdc1"),
                               mediafakes::FakeVolumes::stick(QStringLiteral("ABCD-0042")));
                w.TimerDeviceWatchTimer();
                continue;
            }
            TTileButton* next = firstTile(tab);
            if (!next)
                break;
            QTest::mouseClick(next, Qt::LeftButton);
        }
        std::cout << family.tile << ": " << path.join(QLatin1String(" > ")).toStdString() << std::endl;
        EXPECT_EQ(message, QString::fromUtf8(family.message));
        if (*family.lastStep)
            EXPECT_EQ(path.last(), QStringLiteral("TabItem_") + QLatin1String(family.lastStep));
        else
            EXPECT_GE(path.size(), 5) << "photos, then at least one choice";
        // The key goes with the customer.
        fVolumes->pull(stick.path());
        w.TimerDeviceWatchTimer();
        w.orderCancel();
        ASSERT_TRUE(waitFor([&] { return sessionTab(w) == home && settled(); }, 30000));
    }
}
