// The tap that follows the privacy-policy popup, as the display server hands
// it to the program (under Xvfb): a press and a release on the window, by
// mouse and by finger on a touch screen. The customer who agreed to the
// shop's policy and then touches a tile or a button gets what is under the
// finger, once.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"
#include "TestWebView.h"

#include "UCtrlPopupWebBrowserPrivacyPolicy.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UProductPrice.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>
#include <QWebEngineView>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// The kiosk's touch screen: there from before the program starts, as on a
// store's machine.
QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

enum class TapBy { Mouse, Finger };

class PopupTapRoadTest : public bookroad::DemoShopTest, public ::testing::WithParamInterface<TapBy> {
protected:
    void SetUp() override
    {
        touchScreen();
        DemoShopTest::SetUp();
        // The desktop program, whose customer has not agreed to the shop's
        // changed policy: the kiosk asks at the log-in.
        shopSetUp(fSim, *fCfg, "N");
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                               { "values", QJsonObject { { "PrivacyPolicyConsumerDate", QJsonValue() } } } });
    }

    // A tap at pos of the window, pressed and released where it was
    // pressed, the way the display server delivers it.
    static void tap(QWidget& window, QPoint pos)
    {
        QWindow* handle = window.windowHandle();
        ASSERT_NE(handle, nullptr);
        if (GetParam() == TapBy::Mouse) {
            QTest::mouseMove(handle, pos);
            QTest::mousePress(handle, Qt::LeftButton, {}, pos);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, pos);
        } else {
            QTest::touchEvent(handle, touchScreen()).press(0, pos, handle);
            QTest::touchEvent(handle, touchScreen()).release(0, pos, handle);
        }
    }
    // What stands between a tap at pos and the widget under it, to tell why
    // a tap went astray.
    static std::string inputState(QWidget& window, QPoint pos)
    {
        auto name = [](const QObject* o) {
            return o ? (QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName()).toStdString()
                     : std::string("none");
        };
        std::string out = "under the tap " + name(window.childAt(pos));
        out += ", mouse grabber " + name(QWidget::mouseGrabber());
        out += ", keyboard grabber " + name(QWidget::keyboardGrabber());
        out += ", active popup " + name(QApplication::activePopupWidget());
        out += ", modal " + name(QApplication::activeModalWidget());
        out += ", active window " + name(QApplication::activeWindow());
        out += ", focus " + name(QApplication::focusWidget());
        out += ", mouse buttons " + std::to_string(int(QGuiApplication::mouseButtons()));
        return out;
    }
    // A tap on the middle of a widget of the window.
    static void tap(QWidget& window, QWidget* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        ASSERT_NO_FATAL_FAILURE(tap(window, target->mapTo(&window, target->rect().center())));
    }

    // The window shown (at the store's larger screen size unless told), at
    // its home screen, the shop's message read, the privacy popup loaded
    // over it.
    std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> policyShown(SendNavi& w, QSize size = { 1920, 1080 })
    {
        w.setStyleSheet(TAppStyle::StyleSheet());
        w.resize(size);
        w.show();
        const bool home = waitFor([&] { return bookroad::tab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); }, 60000);
        EXPECT_TRUE(home) << shown(w);
        if (!home)
            return nullptr;
        std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
        const bool loaded = waitFor([&] {
            popup = policyLoaded(w);
            if (QPushButton* ok = visibleButton(&w, "ButtonMsgBox1"); ok && !popup)
                tap(w, ok);
            return popup != nullptr;
        }, 60000);
        EXPECT_TRUE(loaded) << shown(w);
        return popup;
    }
    // The privacy popup on top with its page loaded; null before.
    std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> policyLoaded(SendNavi& w)
    {
        std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
        for (int i = 0; i < w.Popups().Count(); ++i)
            if (auto p = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(w.popupShownGet(i)))
                popup = p;
        const bool loaded = popup && w.popupShownGet(0) == popup && popup->Browser()
            && WebView(*popup)->url().toString().startsWith(fSim.baseUrl() + QStringLiteral("/shop/privacy"))
            && popup->btnPopUpWebBrowserAccept()->isVisible() && popup->lblPopUpWebBrowserStatus()->text().isEmpty()
            && popup->Browser()->isVisible();
        return loaded ? popup : nullptr;
    }
};

// The previous customer left an unfinished order (three prints from his
// stick) in the backup of a kiosk that stopped; the shop's changed policy
// is to be asked at the next start, where the stick is still in the
// machine. The popups the customer then keeps open for minutes are, to the
// program, many more tries of what waits behind them than it once allowed
// (it gave a waiting task up after 30): the test makes those tries come
// every millisecond instead of every two seconds.
class PopupWaitRoadTest : public PopupTapRoadTest {
protected:
    void SetUp() override
    {
        PopupTapRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(fStick.isValid());
        picturesMake(QDir(fStick.path()));
    }

    // The first life of the kiosk: the order made and backed up, the
    // policy accepted then, asked again from the next start on.
    void backupLeft()
    {
        policyAccepted(QJsonValue(QStringLiteral("2023-11-20T08:00:00")));
        {
            SendNavi first(fCfg.get(), World());
            ASSERT_NO_FATAL_FAILURE(windowStart(first));
            ASSERT_NO_FATAL_FAILURE(orderFill(first, QDir(fStick.path())));
            first.GetOrder()->SetAcceptedCgv(true);
            first.orderChanged();
            first.OnBackupAuto(true);
            fPrints = first.GetOrder()->usedImagesList().Count();
            fTotal = first.GetOrder()->totalPrice();
        }
        ASSERT_EQ(fPrints, 3);
        ASSERT_TRUE(QFileInfo::exists(fCfg->GetFileOrderBackupPath()));
        policyAccepted(QJsonValue());
    }
    void policyAccepted(const QJsonValue& when) { bootSet({ { "PrivacyPolicyConsumerDate", when } }); }
    // The reload waiting behind the policy is lost (the queue cleared), the
    // policy accepted: the backups go on (previous: the backup left).
    void reloadLostBehindThePolicy(SendNavi& w, std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup,
                                   const QByteArray& previous);
    // The shop's message of the next log-in (null: none).
    void shopMessage(const QJsonValue& text) { bootSet({ { "Message", text } }); }
    // Values of the account's boot record that the lab sends at the log-in.
    void bootSet(const QJsonObject& values)
    {
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" }, { "values", values } });
    }
    // The next start's window, the stick still plugged; what waits for a
    // popup to close is tried again every millisecond.
    void nextStart(SendNavi& w)
    {
        w.stickPlug(fStick.path());
        w.GuiTaskQueue()->SetRetryDelays(1, 1);
    }
    // Waits while the popup on top stays open until what waits behind it
    // has been tried more often than the program once allowed.
    void keptOpenLong(SendNavi& w)
    {
        const IMainPopupControllerRef top = w.popupShownGet(0);
        ASSERT_TRUE(top);
        ASSERT_TRUE(waitFor([&] { return w.GuiTaskQueue()->WaitingRetriesMost() > 40; }, 60000))
            << w.GuiTaskQueue()->WaitingRetriesMost();
        ASSERT_EQ(w.popupShownGet(0), top) << "the popup stayed";
    }
    // The restored order: the previous customer's prints at his total.
    void expectRestored(SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] { return !w.GetOrder()->IsEmpty() && bookroad::settled(w); }, 30000))
            << "the backed-up order did not come back: " << shown(w);
        EXPECT_EQ(w.GetOrder()->usedImagesList().Count(), fPrints);
        EXPECT_TRUE(w.GetOrder()->totalPrice() == fTotal) << "the previous customer's total";
        EXPECT_EQ(w.GetOrder()->ImageUsedInvalidCount(), 0);
    }
    // The backup follows the order on screen from now on.
    void expectBackupWritten(SendNavi& w)
    {
        const QString backup = fCfg->GetFileOrderBackupPath();
        ASSERT_TRUE(QFile::remove(backup));
        w.orderChanged();
        w.OnBackupAuto(true);
        EXPECT_TRUE(QFileInfo::exists(backup)) << "no backup of the order on screen";
    }

    QTemporaryDir fStick;
    int fPrints = 0;
    TProductPrice fTotal;
};

} // namespace

// The customer reads the policy (a finger on the page), agrees, and touches
// the prints tile: the prints road opens.
TEST_P(PopupTapRoadTest, TheFirstTapAfterThePrivacyPopupActsOnWhatIsUnderIt)
{
    SendNavi w(fCfg.get(), World());
    auto popup = policyShown(w);
    ASSERT_NE(popup, nullptr);
    // The page read: a tap on it.
    QWidget* page = popup->Browser();
    ASSERT_NO_FATAL_FAILURE(tap(w, page));
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 30000)) << shown(w);
    w.GetOrder()->SetAcceptedCgv(true);
    // The tile of the home screen shown when the finger comes down: the
    // start-up's language check, which waited for the popup to close, may
    // build the screen again meanwhile.
    QPointer<QWidget> tile;
    QPoint at;
    ASSERT_TRUE(waitFor([&] {
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        tile = home ? home->ButtonHomePrints : nullptr;
        return tile && tile->isVisible() && tile->isEnabled();
    })) << shown(w);
    at = tile->mapTo(&w, tile->rect().center());
    ASSERT_NO_FATAL_FAILURE(tap(w, at));
    const bool left = waitFor([&] { return bookroad::tab(w) != S::TCtrlTileChoiceHomeProducts.TabName(); }, 10000);
    if (!left)
        w.grab().save(QStringLiteral("/tmp/shots/popup_tap_lost.png"));
    EXPECT_TRUE(left) << "the tap on the prints tile after the popup was lost: " << shown(w) << "\n"
                      << inputState(w, at);
}

// The customer agrees and touches the prints tile at once, without waiting
// for anything: the screen the tile was on is not rebuilt under the tap or
// after it (the language check of the start-up waited for the popup to
// close), and the prints road opens once.
TEST_P(PopupTapRoadTest, ATapRightAfterAgreeingActsOnce)
{
    SendNavi w(fCfg.get(), World());
    auto popup = policyShown(w);
    ASSERT_NE(popup, nullptr);
    w.GetOrder()->SetAcceptedCgv(true);
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    // The customer reads the policy for a while: what waits for the popup
    // to close (the start-up's language check rebuilds the screen once no
    // popup is open) is tried again later and later.
    ASSERT_TRUE(waitFor([&] { return w.GuiTaskQueue()->NextTaskDueInMs() >= 1000; }, 30000))
        << "nothing waits for the popup to close";
    // Where the customer sees the tile, behind the popup.
    const QPoint prints = home->ButtonHomePrints->mapTo(&w, home->ButtonHomePrints->rect().center());
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    popup.reset();
    ASSERT_NO_FATAL_FAILURE(tap(w, prints));
    ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != S::TCtrlTileChoiceHomeProducts.TabName(); }, 10000))
        << "the tap on the prints tile right after the popup was lost: " << shown(w) << "\n" << inputState(w, prints);
    const std::weak_ptr<IMainStepControllerRef::element_type> opened = w.ActiveStep();
    const std::string openedTab = bookroad::tab(w).toStdString();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && w.Popups().Count() == 0; }, 30000)) << shown(w);
    EXPECT_EQ(openedTab, S::TCtrlProductChoicePrintGroup.TabName().toStdString());
    EXPECT_EQ(bookroad::tab(w).toStdString(), openedTab) << shown(w);
    EXPECT_FALSE(opened.expired()) << "the screen the tap opened was made again after it: " << shown(w);
    EXPECT_EQ(w.ActiveStep().get(), opened.lock().get());
}

// The customer reads the policy from the tool bar ("Privacy Policy"),
// closes it with Cancel, and touches the language button: the languages
// come; the one touched is chosen, and nothing under the list is.
TEST_P(PopupTapRoadTest, TheLanguageButtonAfterReadingThePolicyOpensTheList)
{
    SendNavi w(fCfg.get(), World());
    auto asked = policyShown(w);
    ASSERT_NE(asked, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(w, asked->btnPopUpWebBrowserAccept()));
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 30000)) << shown(w);
    // The policy again, for reading.
    w.Action(QStringLiteral("ActionPrivacyPolicy"))->trigger();
    std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(w.popupShownGet(0));
        return popup && popup->Browser() && popup->Browser()->isVisible();
    }, 30000)) << shown(w);
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->Browser()));
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserCancel()));
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; }, 10000)) << shown(w);
    QPushButton* lang = visibleButton(&w, "ButtonToolBarLang");
    ASSERT_NE(lang, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(w, lang));
    QPushButton* italiano = nullptr;
    const bool listed = waitFor([&] {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isVisible() && b->objectName().compare(QStringLiteral("btnLang_IT"), Qt::CaseInsensitive) == 0)
                italiano = b;
        return italiano != nullptr;
    }, 10000);
    if (!listed)
        w.grab().save(QStringLiteral("/tmp/shots/popup_tap_lang_lost.png"));
    ASSERT_TRUE(listed) << "the tap on the language button after the popup was lost: " << shown(w) << "\n"
                        << inputState(w, lang->mapTo(&w, lang->rect().center()));
    const int prints = w.GetOrder()->usedImagesList().Count();
    ASSERT_NO_FATAL_FAILURE(tap(w, italiano));
    EXPECT_TRUE(waitFor([&] { return w.Lang().compare(QStringLiteral("IT"), Qt::CaseInsensitive) == 0; }, 30000))
        << w.Lang().toStdString() << "; " << inputState(w, italiano->mapTo(&w, italiano->rect().center()));
    EXPECT_EQ(w.GetOrder()->usedImagesList().Count(), prints) << "nothing under the list was chosen";
}

// The customer reads the policy for minutes before he agrees: the order of
// the previous start comes back as he agrees, and its backup goes on.
TEST_P(PopupWaitRoadTest, ThePolicyReadForMinutesDropsNothingBehindIt)
{
    shopMessage(QJsonValue());
    ASSERT_NO_FATAL_FAILURE(backupLeft());
    SendNavi w(fCfg.get(), World());
    nextStart(w);
    auto popup = policyShown(w, { 1280, 800 });
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(keptOpenLong(w));
    EXPECT_TRUE(w.GetOrder()->IsEmpty()) << "the order waits for the popup";
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    popup.reset();
    ASSERT_NO_FATAL_FAILURE(expectRestored(w));
    ASSERT_NO_FATAL_FAILURE(expectBackupWritten(w));
}

// The shop changed its message and its privacy policy since the previous
// start (a message is shown at a log-in only when it differs from the one
// the previous log-in brought): the message comes first, and the customer
// reads it for minutes while the policy and the order of the previous start
// wait behind it. Once he closes it, the policy is asked, his agreement
// reaches the lab, and the order comes back.
TEST_P(PopupWaitRoadTest, TheShopsNewMessageReadForMinutesStillAsksThePolicy)
{
    ASSERT_NO_FATAL_FAILURE(backupLeft());
    const QString news = QStringLiteral("Closed on Monday: orders placed today are printed on Tuesday.");
    shopMessage(news);
    SendNavi w(fCfg.get(), World());
    nextStart(w);
    w.setStyleSheet(TAppStyle::StyleSheet());
    w.resize(1280, 800);
    w.show();
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 60000)) << shown(w);
    QString boxText;
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            boxText = l->text();
    EXPECT_TRUE(boxText.contains(news)) << "the box tells the shop's new message: " << boxText.toStdString();
    ASSERT_NO_FATAL_FAILURE(keptOpenLong(w));
    EXPECT_EQ(policyLoaded(w), nullptr) << "the policy waits for the message";
    EXPECT_TRUE(w.GetOrder()->IsEmpty()) << "the order waits for the message";
    w.grab().save(QStringLiteral("/tmp/shots/popup_wait_shop_message.png"));
    ASSERT_NO_FATAL_FAILURE(tap(w, ok));
    std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup;
    ASSERT_TRUE(waitFor([&] { return (popup = policyLoaded(w)) != nullptr; }, 60000))
        << "the policy was not asked: " << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/popup_wait_policy_after_message.png"));
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    popup.reset();
    QJsonObject boot;
    EXPECT_TRUE(waitFor([&] {
        boot = testsupport::labServiceControl(fSim, { { "cmd", "data" } })
                   .value(QStringLiteral("data")).toObject().value(QStringLiteral("zebconsumer")).toObject();
        return boot.value(QStringLiteral("PrivacyPolicyConsumerDate")).isString();
    }, 30000)) << "the agreement did not reach the lab";
    // Accepted on the day of the change.
    EXPECT_EQ(boot.value(QStringLiteral("PrivacyPolicyConsumerDate")).toString().left(10).toStdString(),
              boot.value(QStringLiteral("PrivacyPolicyModifDate")).toString().left(10).toStdString());
    ASSERT_NO_FATAL_FAILURE(expectRestored(w));
    ASSERT_NO_FATAL_FAILURE(expectBackupWritten(w));
}

// The reload waiting behind the policy is lost (its queue cleared): the
// backups are not switched off for the rest of the session. The order of
// the previous start is kept aside whole, where a technician finds it, and
// the order on screen is backed up again.
TEST_P(PopupWaitRoadTest, AReloadThatNeverComesDoesNotStopTheBackups)
{
    shopMessage(QJsonValue());
    // The reload waits behind the policy's popup when the policy is asked
    // before every product family is shown; where the start's own order of
    // events restored the order first (the popup then opens over the cart,
    // nothing lost), there is no reload left to lose: the start is made
    // again.
    for (int start = 1;; ++start) {
        ASSERT_NO_FATAL_FAILURE(backupLeft());
        const QByteArray previous = testsupport::readAll(fCfg->GetFileOrderBackupPath());
        SendNavi w(fCfg.get(), World());
        nextStart(w);
        auto popup = policyShown(w, { 1280, 800 });
        ASSERT_NE(popup, nullptr);
        if (w.GetOrder()->IsEmpty()) {
            ASSERT_NO_FATAL_FAILURE(reloadLostBehindThePolicy(w, popup, previous));
            return;
        }
        ASSERT_LT(start, 5) << "the order came back before the policy's popup at every start";
    }
}

void PopupWaitRoadTest::reloadLostBehindThePolicy(SendNavi& w, std::shared_ptr<TCtrlPopupWebBrowserPrivacyPolicy> popup,
                                                  const QByteArray& previous)
{
    w.GuiTaskQueue()->ClearTasks();
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    popup.reset();
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 30000)) << shown(w);
    ASSERT_TRUE(w.GetOrder()->IsEmpty());
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fStick.path()), { QStringLiteral("IMG_0002.jpg") }));
    w.orderChanged();
    w.OnBackupAuto(true);
    const QByteArray now = testsupport::readAll(fCfg->GetFileOrderBackupPath());
    EXPECT_FALSE(now.isEmpty()) << "the order on screen is backed up";
    EXPECT_NE(now, previous);
    const QString saved = fCfg->CalcOrderBackupPath();
    const QDir aside(QDir(saved.isEmpty() ? fCfg->CalcCachePath() : saved).filePath(QStringLiteral("Set aside")));
    const QStringList kept = aside.entryList({ QStringLiteral("*.qzo") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << aside.path().toStdString();
    EXPECT_EQ(testsupport::readAll(aside.filePath(kept.first())), previous) << "the previous order is kept whole";
}

// German, at the smaller screen: the customer agrees and touches the prints
// tile at once. The order of the previous start joins him; the prints road
// he opened stays on screen.
TEST_P(PopupWaitRoadTest, TheRestoredOrderJoinsTheCustomerWhereHeIs)
{
    fCfg->SetLanguage(QStringLiteral("de"));
    shopMessage(QJsonValue());
    ASSERT_NO_FATAL_FAILURE(backupLeft());
    SendNavi w(fCfg.get(), World());
    nextStart(w);
    auto popup = policyShown(w, { 1280, 800 });
    ASSERT_NE(popup, nullptr);
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    const QPoint prints = home->ButtonHomePrints->mapTo(&w, home->ButtonHomePrints->rect().center());
    ASSERT_NO_FATAL_FAILURE(tap(w, popup->btnPopUpWebBrowserAccept()));
    popup.reset();
    ASSERT_NO_FATAL_FAILURE(tap(w, prints));
    ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlProductChoicePrintGroup.TabName(); }, 10000))
        << shown(w) << "\n" << inputState(w, prints);
    const std::weak_ptr<IMainStepControllerRef::element_type> opened = w.ActiveStep();
    ASSERT_NO_FATAL_FAILURE(expectRestored(w));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && w.Popups().Count() == 0; }, 30000)) << shown(w);
    EXPECT_EQ(bookroad::tab(w).toStdString(), S::TCtrlProductChoicePrintGroup.TabName().toStdString()) << shown(w);
    EXPECT_EQ(w.ActiveStep().get(), opened.lock().get()) << "the screen he opened was left or made again";
    w.grab().save(QStringLiteral("/tmp/shots/popup_wait_prints_joined.png"));
}

INSTANTIATE_TEST_SUITE_P(Taps, PopupWaitRoadTest, ::testing::Values(TapBy::Mouse, TapBy::Finger),
                         [](const ::testing::TestParamInfo<TapBy>& info) {
                             return info.param == TapBy::Mouse ? std::string("Mouse") : std::string("Finger");
                         });

INSTANTIATE_TEST_SUITE_P(Taps, PopupTapRoadTest, ::testing::Values(TapBy::Mouse, TapBy::Finger),
                         [](const ::testing::TestParamInfo<TapBy>& info) {
                             return info.param == TapBy::Mouse ? std::string("Mouse") : std::string("Finger");
                         });
