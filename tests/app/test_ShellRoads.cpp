// The shell of the running kiosk over the lab simulator: the tool bar after
// a log-in and after a disconnection, in desktop and in kiosk use; the use
// mode a kiosk account forces on the window; the launch modes and update
// policies of the command line; the companion program; the on-screen
// keyboard; the maintenance keys; the store's web payment mode; the
// back office.
#include "BookRoadSupport.h"
#include "BoxFrame.h"
#include "SendRoadSupport.h"

#include "LogCapture.h"
#include "TextFit.h"
#include "UAppStyle.h"
#include "UCtrlPopupHelp.h"
#include "UCtrlPopupHiddenBck.h"
#include "UCtrlPopupLangText.h"
#include "UCtrlPopupWebBrowserPayment.h"
#include "ULangTexts.h"
#include "UOrderingTexts.h"
#include "UVirtualKeyboard.h"
#include "UlangDico.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// The actions the window offers, by name.
QStringList offered(TMainNavi& w)
{
    QStringList names;
    for (const QString& n : TMainFrameTools::ActionNames())
        if (QAction* a = w.Action(n); a->isVisible() && a->isEnabled())
            names << n;
    return names;
}

// The text of the visible message box.
QString message(TMainNavi& w)
{
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
        if (l->isVisible())
            return l->text();
    return {};
}

// Closes the visible message box by its first button.
void messageClose(TMainNavi& w)
{
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")))
            if (b->isVisible())
                ok = b;
        return ok != nullptr;
    }));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return message(w).isEmpty() && !w.GuiTaskQueue()->hasTasks(); }));
}

// Ctrl+K and a letter held down together.
void maintenanceKey(TMainNavi& w, Qt::Key letter)
{
    QTest::keyPress(&w, Qt::Key_K, Qt::ControlModifier);
    QTest::keyPress(&w, letter, Qt::ControlModifier);
    QTest::keyRelease(&w, letter, Qt::ControlModifier);
    QTest::keyRelease(&w, Qt::Key_K, Qt::ControlModifier);
}

// Where the shown icons of the "More…" popup leave a hole: a row with a
// gap between two neighbours, or a row less full than one below it. Empty
// when they fill their rows one after another.
QStringList iconHoles(TCtrlPopupHelp& more)
{
    std::vector<QPushButton*> shown;
    for (QPushButton* b : more.buttonBar()->parentWidget()->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("SpeedButtonPopUpHelp")) && b->isVisible())
            shown.push_back(b);
    std::map<int, std::vector<QPushButton*>> rows; // by top, left to right
    for (QPushButton* b : shown)
        rows[b->geometry().top()].push_back(b);
    QStringList holes;
    size_t firstRow = 0;
    int step = 0;
    for (auto& [top, row] : rows) {
        std::sort(row.begin(), row.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        if (firstRow == 0)
            firstRow = row.size();
        else if (row.size() > firstRow)
            holes << QStringLiteral("the row at %1 holds %2 icons, the first %3").arg(top).arg(row.size()).arg(firstRow);
        for (size_t i = 1; i < row.size(); ++i) {
            const int gap = row[i]->x() - row[i - 1]->x();
            if (step == 0)
                step = gap;
            if (gap != step)
                holes << QStringLiteral("%1 stands %2 px after %3, not %4")
                             .arg(row[i]->objectName(), QString::number(gap), row[i - 1]->objectName(), QString::number(step));
        }
    }
    return holes;
}

class ShellRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
    }
    void TearDown() override
    {
        if (HasFailure())
            fLog.PrintErrors();
        MainNaviTest::TearDown();
    }

    // The maker's regional labs of the languages export: one more
    // simulator, which knows the export's own account only.
    TKioskWorld World()
    {
        TKioskWorld w = MainNaviTest::World();
        if (fRegional.isRunning())
            w.languagesExportServerAsia = w.languagesExportServerEurope = fRegional.baseUrl() + QLatin1Char('/');
        return w;
    }
    void regionalLabStart()
    {
        ASSERT_TRUE(fRegional.start()) << fRegional.error().toStdString();
        // The lab service's own account of the export (not the transfer
        // server's credentials).
        testsupport::labServiceControl(fRegional, { { "cmd", "credentials" }, { "login", "LANGUAGES_EXPORT_BOT" },
                                                    { "password", "" } });
    }

    // A grab of the top bar alone.
    static void toolBarShot(TMainNavi& w, const QString& name)
    {
        QWidget* bar = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
        ASSERT_NE(bar, nullptr);
        bar->grab().save(QStringLiteral("/tmp/shots/app_%1.png").arg(name));
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    testsupport::LabSim fRegional;
};

} // namespace

TEST_F(ShellRoadTest, AtHomeTheDesktopToolBarOffersTheStoresToolsUntilTheDisconnection)
{
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    EXPECT_FALSE(w.isFullScreen());
    const QStringList actions = offered(w);
    for (const char* name : { "ActionStartAgain", "ActionCart", "ActionShopInfo", "ActionPrivacyPolicy", "ActionUpdateApp",
                              "ActionDisconnect", "ActionMyOrders", "ActionMyAccount", "ActionExitApp", "ActionFullScreen",
                              "ActionLangKiosk" })
        EXPECT_TRUE(actions.contains(QString::fromLatin1(name))) << name << " in " << actions.join(' ').toStdString();
    // Home and the cart with the order's total are on the bar itself.
    for (const char* name : { "btnHome", "ButtonToolBarCart", "ButtonToolBarUpdate", "ButtonToolBarMyOrders" }) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isVisible()) << name;
    }
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("ButtonToolBarCart"))->text(),
              w.priceToStr(w.GetOrder()->totalPrice(), true));
    ASSERT_NO_FATAL_FAILURE(toolBarShot(w, "toolbar_desktop"));

    // The cart action shows the cart.
    w.Action(QStringLiteral("ActionCart"))->trigger();
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlShoppingCart.TabName() && !w.GuiTaskQueue()->hasTasks(); }))
        << shown(w);

    // Disconnected: back on the connection step, the store's tools gone.
    w.Action(QStringLiteral("ActionDisconnect"))->trigger();
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlConnec.TabName(); })) << shown(w);
    const QStringList after = offered(w);
    for (const char* name : { "ActionStartAgain", "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp", "ActionPriceFile",
                              "ActionMyOrders", "ActionCart", "ActionCgu", "ActionCgv", "ActionPrivacyPolicy",
                              "ActionMyAccount", "ActionDisconnect", "ActionShopInfo" })
        EXPECT_FALSE(after.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(after.contains(QStringLiteral("ActionExitApp")));
}

TEST_F(ShellRoadTest, AKioskAccountPutsTheWindowInFullScreenWithoutTheStoresToolsOrExit)
{
    shopSetUp(fSim, *fCfg, "L");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    EXPECT_EQ(w.QzUseMode(), TQzUseMode::Kiosk);
    EXPECT_TRUE(w.isFullScreen()) << "the kiosk use fills the screen";
    EXPECT_EQ(w.Zebdesign(), zebd_kiosk);
    const QStringList actions = offered(w);
    for (const char* name : { "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp", "ActionPriceFile", "ActionCgu",
                              "ActionCgv", "ActionPrivacyPolicy", "ActionShopInfo", "ActionMyOrders", "ActionMyAccount",
                              "ActionDisconnect", "ActionExitApp", "ActionFullScreen" })
        EXPECT_FALSE(actions.contains(QString::fromLatin1(name))) << name;
    for (const char* name : { "ActionStartAgain", "ActionCart" })
        EXPECT_TRUE(actions.contains(QString::fromLatin1(name))) << name;
    ASSERT_NO_FATAL_FAILURE(toolBarShot(w, "toolbar_kiosk"));

    // More... offers no way out of the kiosk.
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ButtonToolBarMenu")), Qt::LeftButton);
    std::shared_ptr<TCtrlPopupHelp> more;
    ASSERT_TRUE(waitFor([&] { return (more = std::dynamic_pointer_cast<TCtrlPopupHelp>(w.popupShownGet(0))) != nullptr; }));
    QPushButton* exit = more->button(QStringLiteral("SpeedButtonPopUpHelpExit"));
    ASSERT_NE(exit, nullptr);
    EXPECT_FALSE(exit->isVisible());
    w.grab().save(QStringLiteral("/tmp/shots/app_more_kiosk.png"));
    w.popupCloseAll();
    // Nor does the window's exit action, should anything trigger it.
    w.Action(QStringLiteral("ActionExitApp"))->trigger();
    EXPECT_TRUE(w.isVisible());
}

// "Zoom in" on the More... popup enlarges the popup it was touched on too:
// at every step up to the largest zoom the popup is laid out again, its
// Close and its texts whole and on its card, and its zoom buttons usable as
// far as their actions are (at the largest zoom "+" is greyed). Its icons
// fill their rows without holes.
TEST_F(ShellRoadTest, MoreZoomedInKeepsItsCloseAndTextsWhole)
{
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ButtonToolBarMenu")), Qt::LeftButton);
    std::shared_ptr<TCtrlPopupHelp> more;
    ASSERT_TRUE(waitFor([&] { return (more = std::dynamic_pointer_cast<TCtrlPopupHelp>(w.popupShownGet(0))) != nullptr; }));
    QPushButton* zoomIn = more->button(QStringLiteral("SpeedButtonPopUpHelpZoomIn"));
    ASSERT_TRUE(zoomIn && zoomIn->isVisible());
    QGroupBox* box = more->popupGroupBox();
    QPushButton* close = more->ButtonPopUpHelpClose();
    QPushButton* zoomOut = more->button(QStringLiteral("SpeedButtonPopUpHelpZoomOut"));
    // The icons the window does not offer here (the store's texts, the
    // price file) leave no hole in the grid.
    EXPECT_TRUE(waitFor([&] { return iconHoles(*more).isEmpty(); }))
        << iconHoles(*more).join(QLatin1Char('\n')).toStdString();
    const float before = w.GetZoomFactor();
    while (w.Action(QStringLiteral("ActionZoomInc"))->isEnabled()) {
        const float zoom = w.GetZoomFactor();
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        ASSERT_GT(w.GetZoomFactor(), zoom);
        SCOPED_TRACE(std::to_string(int(w.GetZoomFactor())) + "%");
        EXPECT_TRUE(waitFor([&] { return testsupport::textFitProblems(box).isEmpty(); }, 3000))
            << testsupport::textFitProblems(box).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(box->rect().contains(QRect(close->mapTo(box, QPoint(0, 0)), close->size())));
        EXPECT_TRUE(w.PopupPanel(QStringLiteral("PanelPopUpHelp"))->rect().contains(box->geometry()));
        // Each zoom button is as usable as its action, at once.
        EXPECT_EQ(zoomIn->isEnabled(), w.Action(QStringLiteral("ActionZoomInc"))->isEnabled());
        EXPECT_EQ(zoomOut->isEnabled(), w.Action(QStringLiteral("ActionZoomDec"))->isEnabled());
    }
    EXPECT_GT(w.GetZoomFactor(), before);
    EXPECT_FALSE(zoomIn->isEnabled()) << "the largest zoom is reached";
    EXPECT_TRUE(zoomOut->isEnabled());
    EXPECT_TRUE(waitFor([&] { return iconHoles(*more).isEmpty(); }))
        << iconHoles(*more).join(QLatin1Char('\n')).toStdString();
    w.grab().save(QStringLiteral("/tmp/shots/app_more_zoomed.png"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return w.Popups().Count() == 0; }));
}

TEST_F(ShellRoadTest, TheStoresWebPaymentModeIsCheckedBeforeTheOrderIsPosted)
{
    struct Case {
        const char* name;
        const char* onlineMode; // the photographer's TypeOnlinePaymentMode, null: none
        const char* remote;     // TypePaiementADistance
        bool supported;
        const char* named;      // the mode the warning names
    } cases[] = {
        { "PayPal", nullptr, "PAYPAL", true, "" },
        { "Stripe", "STR", "NA", true, "" },
        { "an unknown provider", "XYZ", "NA", false, "(XYZ)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shopSetUp(fSim, *fCfg, "N");
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "consumer" },
                                               { "values", QJsonObject { { "TypeTarif", "EurosCB" } } } });
        testsupport::labServiceControl(
            fSim, { { "cmd", "set" }, { "record", "photographer" },
                    { "values", QJsonObject { { "TypeOnlinePaymentMode", c.onlineMode ? QJsonValue(c.onlineMode) : QJsonValue() },
                                              { "TypePaiementADistance", c.remote } } } });
        // The shop's part of the catalogue comes from the lab, not from the
        // previous case's copy.
        QFile::remove(fCfg->GetShopInfoCommonPath());
        SendNavi w(fCfg.get(), World());
        w.setStyleSheet(TAppStyle::StyleSheet());
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible && currentTab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); }, 60000));
        ASSERT_TRUE(waitFor([&] { return !w.GuiTaskQueue()->hasTasks(); }));
        ASSERT_EQ(TCtrlPopupWebBrowserPayment::PaymentMode(&w).toStdString(), c.onlineMode ? c.onlineMode : "PP");
        if (c.supported) {
            EXPECT_TRUE(w.checkPhotographer());
            // Only the cart's content refuses the order then: it is empty.
            EXPECT_THROW(w.GetOrder()->Check(), EUser);
            continue;
        }
        // The refusal is told once no popup is open, naming the mode.
        ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); })) << shown(w);
        EXPECT_TRUE(message(w).contains(QString::fromLatin1(c.named))) << message(w).toStdString();
        w.grab().save(QStringLiteral("/tmp/shots/app_payment_unsupported.png"));
        ASSERT_NO_FATAL_FAILURE(messageClose(w));
        // An order of such a shop never reaches the lab.
        EXPECT_FALSE(w.checkPhotographer());
        EXPECT_THROW(w.GetOrder()->Check(), ECancel);
    }
}

TEST_F(ShellRoadTest, TheMaintenanceKeysExportAndRestoreTheTextsAndExportTheCatalogue)
{
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    QTemporaryDir out;

    // Ctrl+K I: the catalogue, into the file of the save dialog.
    const QString shopFile = out.filePath(QStringLiteral("shop_info.xml"));
    fWorld->saveAnswers = QStringList { shopFile };
    maintenanceKey(w, Qt::Key_I);
    ASSERT_EQ(fWorld->saveAsked.size(), 1u);
    EXPECT_EQ(fWorld->saveAsked.back().title, QStringLiteral("Shop info export"));
    EXPECT_EQ(fWorld->saveAsked.back().fileName, QStringLiteral("shop_info.xml"));
    ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }));
    EXPECT_EQ(message(w).toStdString(), QString(QStringLiteral("Shop info exported to ") + shopFile + QStringLiteral(" !")).toStdString());
    EXPECT_GT(QFileInfo(shopFile).size(), 100);
    ASSERT_NO_FATAL_FAILURE(messageClose(w));
    // A cancelled dialog writes nothing and says so.
    maintenanceKey(w, Qt::Key_I);
    ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }));
    EXPECT_EQ(message(w).toStdString(), QString(QStringLiteral("Shop info export cancelled !")).toStdString());
    ASSERT_NO_FATAL_FAILURE(messageClose(w));

    // Ctrl+K L: the texts the dictionaries lack, checked before they are
    // written. At home the screen also shows the lab's data through the
    // translated widgets (the cart's total in euros, the shop's e-mail):
    // the export names each text it refuses and writes nothing.
    const QString devFile = out.filePath(QStringLiteral("langapp_dev.xml"));
    fWorld->saveAnswers = QStringList { devFile };
    maintenanceKey(w, Qt::Key_L);
    ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }));
    EXPECT_EQ(fWorld->saveAsked.back().title, QStringLiteral("Translations export"));
    EXPECT_EQ(fWorld->saveAsked.back().fileName, QStringLiteral("langapp_dev.xml"));
    const QString refused = message(w);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Some translation entries are invalid :\n- ["))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("]: invalid character '") + QChar(0x20AC) + QLatin1Char('\'')))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("]: invalid character '@'"))) << refused.toStdString();
    EXPECT_FALSE(QFileInfo::exists(devFile));
    ASSERT_NO_FATAL_FAILURE(messageClose(w));

    // Ctrl+K M: the screen back to the built-in texts.
    maintenanceKey(w, Qt::Key_M);
    ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }));
    EXPECT_EQ(message(w).toStdString(), QString(QStringLiteral("Translations restored to development version !")).toStdString());
    ASSERT_NO_FATAL_FAILURE(messageClose(w));
}

// The regional lab holds the English and French dictionaries of the
// languages the kiosk lists: those two are exported.
TEST_F(ShellRoadTest, CtrlKEExportsEveryLanguageOfTheRegionalLabsAndPutsTheKioskBack)
{
    shopSetUp(fSim, *fCfg, "N");
    ASSERT_NO_FATAL_FAILURE(regionalLabStart());
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));

    // Ctrl+K E: every language of the lab into the export folder.
    maintenanceKey(w, Qt::Key_E);
    ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }, 60000)) << shown(w);
    const QString folder = fCfg->CalcLanguagesExportPath() + QLatin1Char('/');
    EXPECT_TRUE(message(w).startsWith(QStringLiteral("All languages (en, fr) exported to "))) << message(w).toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("lang_choices.xml"))));
    for (const char* iso : { "en", "fr" }) {
        EXPECT_TRUE(QFileInfo::exists(TLangTools::GetLangFilePath(folder, QString::fromLatin1(iso), TLangTools::KindCommon, false))) << iso;
        EXPECT_TRUE(QFileInfo::exists(TLangTools::GetLangFilePath(folder, QString::fromLatin1(iso), TLangTools::KindApp, false))) << iso;
    }
    ASSERT_NO_FATAL_FAILURE(messageClose(w));
    EXPECT_EQ(w.Lang(), QStringLiteral("en")) << "the kiosk's language is back";
    EXPECT_EQ(w.WebSvcRootUrl(), fSim.baseUrl() + QLatin1Char('/')) << "and its lab";
    EXPECT_EQ(w.GetWebSvcAsker()->Login(), QStringLiteral("kiosk-demo")) << "and its account";
}

TEST_F(ShellRoadTest, TheOnScreenKeyboardOfAKioskFollowsTheLabsKeyboardValue)
{
    struct Case {
        const char* name;
        int keyboard;
        TVKAutoShowMode mode;
        const char* program;
    } cases[] = {
        { "the desktop's keyboard", 0, TVKAutoShowMode::Always, "onboard" },
        { "the maker's keyboard", 1, TVKAutoShowMode::Always, "ScreenKeyboard" },
        { "no keyboard", 2, TVKAutoShowMode::Never, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shopSetUp(fSim, *fCfg, "L");
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                               { "values", QJsonObject { { "Keyboard", c.keyboard } } } });
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(windowStart(w));
        EXPECT_EQ(TVirtualKeyboardService::AutoShowMode(), c.mode);
        if (c.mode == TVKAutoShowMode::Never)
            continue;
        TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
        EXPECT_EQ(QFileInfo(vk.Program()).fileName(), QString::fromLatin1(c.program));
        EXPECT_EQ(vk.getVelmoraKeyboard(), c.keyboard == 1);
        // A text field taking the focus shows the keyboard.
        QFile::remove(fKeyboards.filePath(QStringLiteral("started.txt")));
        auto* field = new QLineEdit(w.TabControlMain()->currentWidget());
        field->show();
        field->setFocus();
        ASSERT_TRUE(waitFor([&] { return vk.VirtualKeyboardState() == TvkbState::Shown; }));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(fKeyboards.filePath(QStringLiteral("started.txt"))); }));
        delete field;
        vk.HideVirtualKeyboard();
    }
}

// A kiosk whose lab does not answer at its first start shows the connection
// page, its use mode not known yet (the configuration holds none). Its
// Login and Password fields get the desktop's keyboard by a tap where the
// machine has no physical keyboard (a touch screen alone), or where the
// configuration asks for it (a touch use mode); a machine with a keyboard
// plugged in types with it.
TEST_F(ShellRoadTest, TheConnectionPageOfAKioskWhoseLabDoesNotAnswerGetsTheKeyboardWithoutAPhysicalOne)
{
    struct Case {
        const char* name;
        QByteArray inputDevices;
        std::optional<TQzUseMode> configured;
        bool keyboard;
    } cases[] = {
        { "a touch screen alone", testworld::kInputDevicesTouchOnly, std::nullopt, true },
        { "a keyboard plugged in", testworld::kInputDevicesDesk, std::nullopt, false },
        { "a touch use mode configured, a keyboard plugged in", testworld::kInputDevicesDesk, TQzUseMode::TouchScreen, true },
    };
    shopSetUp(fSim, *fCfg, "L");
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
    const QString started = fKeyboards.filePath(QStringLiteral("started.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fWorld->inputDevices = c.inputDevices;
        fCfg->SetQzuseMode(c.configured.value_or(TQzUseMode::Std));
        // Nothing answers there.
        fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:9/"));
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::DefinedBySystem);
        SendNavi w(fCfg.get(), World());
        w.setStyleSheet(TAppStyle::StyleSheet());
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlConnec.TabName(); }, 60000)) << shown(w);
        // The kiosk says it cannot reach its lab; the technician closes that.
        ASSERT_TRUE(waitFor([&] { return !message(w).isEmpty(); }, 60000)) << shown(w);
        ASSERT_NO_FATAL_FAILURE(messageClose(w));
        EXPECT_EQ(w.GetWebSvcConsumerBoot(), nullptr) << "no lab has answered";
        EXPECT_EQ(TVirtualKeyboardService::AutoShowMode(), c.keyboard ? TVKAutoShowMode::Always : TVKAutoShowMode::Never);
        for (const char* name : { "EditLogin", "EditPassword" }) {
            SCOPED_TRACE(name);
            auto* edit = w.findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_TRUE(edit && edit->isVisible()) << shown(w);
            vk.SessionEnd();
            QFile::remove(started);
            QTest::mouseClick(edit, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return edit->hasFocus() && bookroad::settled(w); })) << shown(w);
            if (c.keyboard) {
                EXPECT_TRUE(waitFor([&] { return vk.VirtualKeyboardState() == TvkbState::Shown; })) << shown(w);
                EXPECT_TRUE(waitFor([&] { return testsupport::readAll(started).contains("onboard"); }));
            } else {
                EXPECT_EQ(vk.VirtualKeyboardState(), TvkbState::None);
                EXPECT_FALSE(QFileInfo::exists(started));
            }
        }
        if (c.keyboard)
            w.grab().save(QStringLiteral("/tmp/shots/app_connection_keyboard.png"));
        vk.SessionEnd();
    }
}

// The keyboard a customer left up (automatic hiding off, so leaving the
// field does not close it) goes when his visit ends: Home, the end of the
// idle countdown or of his order. The next customer starts with none.
TEST_F(ShellRoadTest, TheKeyboardACustomerLeftUpGoesWhenHisVisitEnds)
{
    struct Case {
        const char* name;
        std::function<void(SendNavi&)> end;
    } cases[] = {
        { "Home", [](SendNavi& w) { w.Action(QStringLiteral("ActionStartAgain"))->trigger(); } },
        { "the idle countdown or the order placed", [](SendNavi& w) { w.orderCancelAndUserPrefReset(); } },
    };
    shopSetUp(fSim, *fCfg, "L");
    fCfg->SetAutoHideKeyboard(false);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    TVirtualKeyboardService& vk = TVirtualKeyboardService::Instance();
    ASSERT_EQ(TVirtualKeyboardService::AutoShowMode(), TVKAutoShowMode::Always);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* field = new QLineEdit(w.TabControlMain()->currentWidget());
        field->show();
        field->setFocus();
        ASSERT_TRUE(waitFor([&] { return vk.VirtualKeyboardState() == TvkbState::Shown; }));
        delete field;
        EXPECT_EQ(vk.VirtualKeyboardState(), TvkbState::Shown) << "automatic hiding is off";
        c.end(w);
        EXPECT_TRUE(waitFor([&] { return vk.VirtualKeyboardState() == TvkbState::None; })) << shown(w);
        ASSERT_TRUE(waitFor([&] { return !w.GuiTaskQueue()->hasTasks(); }));
    }
    fCfg->SetAutoHideKeyboard(true);
    vk.setAutoHideKeyboard(true);
}

TEST_F(ShellRoadTest, InAKioskOfTheLocalModeTheCompanionProgramGetsItsFile)
{
    shopSetUp(fSim, *fCfg, "L");
    // The companion program beside the executable.
    const QString companion = fCfg->GetRuVodevadeExePath();
    QDir().mkpath(QFileInfo(companion).absolutePath());
    const bool installed = QFileInfo::exists(companion) || testsupport::writeAll(companion, "#!/bin/sh\n");
    ASSERT_TRUE(installed);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    EXPECT_EQ(w.QzConnectionMode(), 21);
    const QString file = fCfg->GetRuVodevadeConfigPath();
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FILE_PENDING_ORDER=KioskInUse.qz")));
    EXPECT_TRUE(text.contains(QStringLiteral("FILE_CONFIG_COMPLETE_PATH=") + fCfg->FilePath()));
    bool started = false;
    for (const auto& s : fWorld->started)
        started |= s.program == companion && s.args == QStringList { file };
    EXPECT_TRUE(started) << "the companion program started with its file";
}

// A tap as a person makes it, 150 ms after the one before, handed to the
// window as the display server hands it over. (QTest's clicks are spaced
// so that they never make a double click; a person's quick taps do.)
namespace {
void personTap(QWindow* window, QPoint at)
{
    QTest::lastMouseTimestamp += 150;
    qt_handleMouseEvent(window, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, QTest::lastMouseTimestamp);
    QTest::lastMouseTimestamp += 40;
    qt_handleMouseEvent(window, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}
} // namespace

// The store's back office on the kiosk as a store's staff opens it: ten
// taps on the title bar, landing on what fills it (the program's name and
// version, the store's logo, the room between them), at both screen sizes;
// taps on the bar's buttons do their own work and open nothing.
TEST_F(ShellRoadTest, TenTapsOnTheTitleBarsTextsAndLogoOpenTheBackOffice)
{
    shopSetUp(fSim, *fCfg, "L");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    QWidget* bar = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
    ASSERT_NE(bar, nullptr);
    auto office = [&] { return std::dynamic_pointer_cast<TCtrlPopupHiddenBck>(w.popupShownGet(0)); };
    for (const QSize screen : { QSize(1280, 800), QSize(1920, 1080) }) {
        SCOPED_TRACE(screen.width());
        w.resize(screen);
        ASSERT_TRUE(waitFor([&] { return w.size() == screen && bookroad::settled(w); }));
        // Where the taps land: each visible child of the bar that is no
        // button, at its middle (what the press reaches first).
        QList<QWidget*> spots;
        for (const char* name : { "textapp1", "textapp2", "layouttopbar", "layoutlogo" })
            if (auto* c = bar->findChild<QWidget*>(QString::fromLatin1(name)); c && c->isVisible() && !c->rect().isEmpty())
                spots << c;
        ASSERT_GE(spots.size(), 1) << "the bar shows its texts";
        // The room around them: a point of the bar on none of its children.
        QPoint room(-1, -1);
        for (int x = 0; x < bar->width() && room.x() < 0; ++x)
            if (!bar->childAt(QPoint(x, 2)))
                room = QPoint(x, 2);
        ASSERT_GE(room.x(), 0) << "the bar has room of its own";
        // Taps on a button of the bar count for nothing.
        QPushButton* cart = visibleButton(&w, "ButtonToolBarCart");
        for (int tap = 0; cart && tap < 10; ++tap)
            QTest::mouseClick(cart, Qt::LeftButton, Qt::NoModifier, QPoint(cart->width() / 2, cart->height() / 2));
        EXPECT_EQ(w.HiddenClickCount(), 0) << "the cart button is no part of the count";
        w.TimerPopUpHiddenClickTimer();
        if (w.Popups().Count() > 0)
            w.popupCloseAll();
        // A busy machine may show the waiting layer over the window a moment
        // after the back office closes; a person taps once it is gone.
        QWidget* waiting = w.findChild<QWidget*>(QStringLiteral("LayoutWaiting"));
        ASSERT_TRUE(waitFor([&] {
            return bookroad::settled(w) && w.Popups().Count() == 0 && !(waiting && waiting->isVisible());
        }));
        // Each tap goes to the window at a point of the screen, as the
        // display server delivers it: the window finds what lies there, and
        // taps 150 ms apart make double clicks of every second one.
        for (int tap = 0; tap < 10; ++tap) {
            QPoint at;
            if (tap % 3 == 2) {
                at = bar->mapTo(&w, room);
            } else {
                QWidget* spot = spots[tap % spots.size()];
                at = spot->mapTo(&w, QPoint(spot->width() / 2, spot->height() / 2));
            }
            QWidget* hit = w.childAt(at);
            EXPECT_TRUE(hit && (hit == bar || bar->isAncestorOf(hit)))
                << "tap " << tap + 1 << " at " << at.x() << "," << at.y() << " lands on "
                << (hit ? qPrintable(QString::fromLatin1(hit->metaObject()->className()) + QLatin1Char(' ') + hit->objectName()) : "nothing");
            personTap(w.windowHandle(), at);
            if (tap < 9)
                EXPECT_EQ(office(), nullptr) << tap + 1 << " taps open nothing yet";
        }
        ASSERT_TRUE(waitFor([&] { return office() != nullptr; })) << "the tenth tap opens the back office";
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        w.grab().save(QStringLiteral("/tmp/shots/app_backoffice_taps_%1.png").arg(screen.width()));
        QTest::mouseClick(office()->ButtonPopUpHiddenBckClose.get(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 10000)) << shown(w);
    }
}

// The back office of a store's kiosk, opened by ten touches on the title
// bar, with a stick plugged in and the lab's transfer server known: it
// offers both backups (on the stick and to the server), and at both screen
// sizes, with the kiosk in English and in German, its rows stand clear of
// each other on its card, every caption whole, the drive box's frame and the
// stick's name in it too.
TEST_F(ShellRoadTest, TheBackOfficeOffersBothBackupsWithItsRowsClearOfEachOther)
{
    shopSetUp(fSim, *fCfg, "L");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    std::map<QWidget*, QString> english; // the card's captions in English
    for (const char* code : { "en", "de" }) {
        SCOPED_TRACE(code);
        if (w.Lang().compare(QLatin1String(code), Qt::CaseInsensitive) != 0)
            ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QString::fromLatin1(code)));
        // The store's stick, plugged in for the backup.
        QTemporaryDir stick;
        ASSERT_TRUE(stick.isValid());
        w.stickPlug(stick.path());
        QWidget* title = w.findChild<QWidget*>(QStringLiteral("TopToolBar"));
        ASSERT_NE(title, nullptr);
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(title->width() / 2, title->height() / 2));
        std::shared_ptr<TCtrlPopupHiddenBck> office;
        ASSERT_TRUE(waitFor([&] {
            return (office = std::dynamic_pointer_cast<TCtrlPopupHiddenBck>(w.popupShownGet(0))) != nullptr;
        })) << "the tenth touch opens the back office";
        QGroupBox* box = office->gbPopUpHiddenBck.get();
        ASSERT_TRUE(waitFor([&] {
            return office->FlowLayoutHiddenBckContentToKey->isVisible()
                && office->SpeedButtonPopUpHiddenBckBackup->isVisible()
                && office->FlowLayoutHiddenBckContentToHttp->isVisible() && office->cbPopUpHiddenBckSelectDrive->count() == 1;
        }, 10000)) << "the stick and the lab's server are offered";
        for (const QSize screen : { QSize(1920, 1080), QSize(1280, 800) }) {
            SCOPED_TRACE(screen.width());
            w.resize(screen);
            ASSERT_TRUE(waitFor([&] { return w.size() == screen && bookroad::settled(w); }));
            QCoreApplication::processEvents();
            w.grab().save(QStringLiteral("/tmp/shots/app_backoffice_%1_%2.png").arg(QString::fromLatin1(code)).arg(screen.width()));
            // Every shown control of the card, where it stands on the card.
            std::vector<std::pair<QWidget*, QRect>> shown;
            for (QWidget* c : box->findChildren<QWidget*>())
                if (c->isVisible()
                    && (qobject_cast<QPushButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QCheckBox*>(c)))
                    shown.emplace_back(c, QRect(c->mapTo(box, QPoint(0, 0)), c->size()));
            ASSERT_GE(shown.size(), 10u);
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(box->rect().contains(shown[i].second))
                    << shown[i].first->objectName().toStdString() << " leaves the card";
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                        << shown[i].first->objectName().toStdString() << " overlaps "
                        << shown[j].first->objectName().toStdString();
            }
            EXPECT_TRUE(w.PopupPanel(QStringLiteral("PanelPopUpHiddenBck"))->rect().contains(box->geometry()));
            const QStringList cut = testsupport::textFitProblems(box) + testsupport::boxFrameProblems(box)
                + testsupport::boxTextProblems(box);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
            // Every text of the card in the kiosk's language: in German no
            // caption reads as it did in English (the status line holds
            // figures, not words).
            QList<QWidget*> texts = box->findChildren<QWidget*>();
            texts << box;
            for (QWidget* c : texts) {
                QString text;
                if (auto* b = qobject_cast<QAbstractButton*>(c))
                    text = b->text();
                else if (auto* l = qobject_cast<QLabel*>(c))
                    text = l->text();
                else if (auto* g = qobject_cast<QGroupBox*>(c))
                    text = g->title();
                if (text.isEmpty() || c->objectName() == QLatin1String("LabelPopUpHiddenBckStatus"))
                    continue;
                if (QLatin1String(code) == QLatin1String("en"))
                    english[c] = text;
                else if (english.count(c))
                    EXPECT_NE(text, english[c]) << "left in English";
            }
        }
        QTest::mouseClick(office->ButtonPopUpHiddenBckClose.get(), Qt::LeftButton);
        // The stick is pulled out once the backup is done.
        fVolumes->pull(stick.path());
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 10000)) << shown(w);
    }
}

// The cart's question naming photos that cannot be read, as the window
// shows it in German for one, 40 and 300 photos at both screen sizes: the
// question (the box's title) and both buttons stand whole inside the box on
// the window whatever the number; the names, one a line, scroll by touch
// inside it when they do not all fit (by touch on a touch screen), the last
// one among them.
TEST_F(ShellRoadTest, AQuestionNamingPhotosKeepsItsQuestionAndButtonsOnScreenWhateverTheirNumber)
{
    shopSetUp(fSim, *fCfg, "L");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(windowStart(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    for (const int count : { 1, 40, 300 }) {
        QStringList labels;
        for (int i = 0; i < count; ++i)
            labels << QStringLiteral("IMG_%1").arg(11 + i, 4, 10, QLatin1Char('0'));
        for (const QSize screen : { QSize(1280, 800), QSize(1920, 1080) }) {
            SCOPED_TRACE(QStringLiteral("%1 names at %2").arg(count).arg(screen.width()).toStdString());
            w.resize(screen);
            ASSERT_TRUE(waitFor([&] { return w.size() == screen && bookroad::settled(w); }));
            const QString question
                = OrderingText(count == 1 ? "Take this photo out of your order?" : "Take these photos out of your order?").Text();
            bool answered = false;
            w.MessageDlgCusto(QStringLiteral("msgbox_question"), question, BrokenPhotosText(labels),
                              LangTexts::Shell::Yes.Text(), [] {}, LangTexts::Shell::No.Text(),
                              [&answered] { answered = true; }, false, nullptr);
            QPushButton* yes = nullptr;
            QPushButton* no = nullptr;
            ASSERT_TRUE(waitFor([&] {
                yes = visibleButton(&w, "ButtonMsgBox1");
                no = visibleButton(&w, "ButtonMsgBox2");
                return yes && no && bookroad::settled(w);
            }));
            QCoreApplication::processEvents();
            auto* box = qobject_cast<QGroupBox*>(yes->parentWidget());
            ASSERT_NE(box, nullptr);
            w.grab().save(QStringLiteral("/tmp/shots/app_msgbox_names_de_%1_%2.png").arg(count).arg(screen.width()));
            const QRect onWindow(box->mapTo(&w, QPoint(0, 0)), box->size());
            EXPECT_TRUE(w.rect().contains(onWindow)) << "the box stands on the window";
            auto* title = box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), question);
            for (QWidget* whole : { static_cast<QWidget*>(title), static_cast<QWidget*>(yes), static_cast<QWidget*>(no) }) {
                SCOPED_TRACE(whole->objectName().toStdString());
                EXPECT_TRUE(whole->isVisible());
                EXPECT_TRUE(box->rect().contains(QRect(whole->mapTo(box, QPoint(0, 0)), whole->size())));
                EXPECT_GE(whole->height(), whole->minimumSizeHint().height()) << "shown whole";
            }
            auto* names = box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxMsg"));
            ASSERT_NE(names, nullptr);
            EXPECT_EQ(names->text(), BrokenPhotosText(labels));
            auto* scroll = box->findChild<QScrollArea*>(QStringLiteral("ScrollBoxMsgBoxMsg"));
            if (count == 1) {
                EXPECT_EQ(scroll, nullptr) << "one name is a plain text";
                EXPECT_TRUE(box->rect().contains(QRect(names->mapTo(box, QPoint(0, 0)), names->size())));
                EXPECT_GE(names->height(), names->heightForWidth(names->width())) << "shown whole";
            } else {
                ASSERT_NE(scroll, nullptr) << "the names scroll";
                EXPECT_EQ(scroll->widget(), names);
                if (count == 300)
                    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "300 names scroll";
                // Scrolled to its end, the text shows its last name.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                const QRect shownPart(-names->pos(), scroll->viewport()->size());
                EXPECT_GE(shownPart.bottom() + 1, names->height() - names->fontMetrics().height())
                    << "the last name can be scrolled into view";
            }
            QTest::mouseClick(no, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return answered && !visibleButton(&w, "ButtonMsgBox1"); }));
        }
    }
}
