// The main window's lab connection: requester, client address, connection
// modes and their letters, the design, the hand-over of a catalogue and the
// status texts.
#include "CatalogueFakes.h"

#include "LogCapture.h"
#include "UConnecEndpoints.h"

#include <QUrl>
#include "USoapHttpTrans.h"
#include "UTools.h"

#include <gtest/gtest.h>

// Checks the connection object that ties the configuration to the lab's web service, then the
// table of known server addresses and the progress percentage. Address, login and use mode live in
// the configuration, while catalogue, online state and connection mode are read from the
// connection. Several tests therefore build a connection over fCfg, act on one of the two and look
// at the other. The calls that need neither, such as the mode for a letter, the offered actions
// and the status texts, are checked as plain functions of their arguments.
class WebSvcConnectionTest : public ConfigTestBase {
protected:
    void SetUp() override
    {
        ConfigTestBase::SetUp();
        fCfg = start();
    }

    // Builds a catalogue root whose consumer carries fixed ids and a fixed name, which the log
    // test looks for; only the account letter varies, and u'\0' means an account without one. The
    // caller owns the root until SetWebSvcShopInfo takes it.
    static std::unique_ptr<TShopInfo> shopWithLetter(char16_t letter)
    {
        auto shop = std::make_unique<TShopInfo>();
        auto consumer = std::make_unique<Zebconsumer2>();
        consumer->setId(345);
        consumer->setPhotographeId(12);
        consumer->setShopName(QStringLiteral("Demo Photo"));
        consumer->setBorneModeCommunication(letter);
        shop->SetConsumer(std::move(consumer));
        return shop;
    }

    // Connections get this as a raw pointer. They are locals of the test bodies, so they are gone
    // before the fixture releases the configuration.
    std::unique_ptr<TTestConfig> fCfg;
};

TEST_F(WebSvcConnectionTest, ConnectionModeFollowsTheAccountLetter)
{
    struct Case {
        const char* name;
        char16_t letter;
        bool online;
        int mode; // -1: refused
    };
    const Case cases[] = {
        { "no letter on-line", u'\0', true, 10 },
        { "no letter off-line", u'\0', false, 11 },
        { "other letter on-line", u'X', true, 10 },
        { "I on-line", u'I', true, 20 },
        { "I off-line is refused", u'I', false, -1 },
        { "L on-line", u'L', true, 21 },
        { "L off-line", u'L', false, 21 },
        { "O off-line", u'O', false, 22 },
        { "lower-case l is no kiosk letter", u'l', true, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode < 0) {
            try {
                TWebSvcConnection::ConnectionModeFor(c.letter, c.online);
                // Reached only when nothing was thrown. ADD_FAILURE records the failure without
                // throwing, so the catch below cannot swallow it.
                ADD_FAILURE() << "no refusal";
            } catch (const Econnection& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("The internet connection is not available.\nThis kiosk must "
                                                      "be connected to the internet to function."));
            }
        } else {
            EXPECT_EQ(TWebSvcConnection::ConnectionModeFor(c.letter, c.online), c.mode);
        }
    }
}

TEST_F(WebSvcConnectionTest, KioskLettersForceTheKioskUseModeAndDesign)
{
    TWebSvcConnection conn(fCfg.get());
    // Starting from Std makes sure that the Kiosk use mode seen later comes from the account
    // letter.
    fCfg->SetQzuseMode(TQzUseMode::Std);
    // This first update settles the design on home, so the second one, after the L account, has a
    // real change to report.
    EXPECT_TRUE(conn.zebdesignUpdate());
    EXPECT_EQ(conn.Zebdesign(), zebd_home);

    auto shop = shopWithLetter(u'L');
    LogCapture log;
    // The root is passed by reference: when the catalogue is accepted the caller's pointer is
    // emptied, and the connection holds it from then on.
    EXPECT_TRUE(conn.SetWebSvcShopInfo(shop, true));
    EXPECT_EQ(shop, nullptr) << "the window owns the catalogue";
    EXPECT_EQ(conn.QzConnectionMode(), 21);
    EXPECT_EQ(fCfg->QzuseMode(), TQzUseMode::Kiosk);
    EXPECT_TRUE(conn.zebdesignUpdate());
    EXPECT_EQ(conn.Zebdesign(), zebd_kiosk);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Consumer = ID : 345")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Photographer = ID : 12 / Name: Demo Photo")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Use mode = Kiosk")));
    EXPECT_TRUE(text.contains(QStringLiteral("SetWebSvcShopInfo [CONNECTION] : Connection mode = 21")));

    // A plain account afterwards takes the kiosk use mode back to a touch screen.
    auto plain = shopWithLetter(u'\0');
    EXPECT_TRUE(conn.SetWebSvcShopInfo(plain, false));
    EXPECT_EQ(conn.QzConnectionMode(), 11);
    // The use mode does not return to the Std set at the start: leaving Kiosk gives
    // FullTouchScreen.
    EXPECT_EQ(fCfg->QzuseMode(), TQzUseMode::FullTouchScreen);
}

// The order matters here: the old catalogue is dropped and the online state cleared before the
// exception leaves, but the mode is not yet replaced. It stays 10, from the first account, which
// had no letter and was on-line.
TEST_F(WebSvcConnectionTest, AccountInModeIOffLineReleasesThePreviousCatalogueBeforeRefusing)
{
    TWebSvcConnection conn(fCfg.get());
    auto first = shopWithLetter(u'\0');
    conn.SetWebSvcShopInfo(first, true);
    // Without a catalogue in place first, the null check after the refusal would prove nothing.
    ASSERT_NE(conn.ShopInfo(), nullptr);

    auto refused = shopWithLetter(u'I');
    EXPECT_THROW(conn.SetWebSvcShopInfo(refused, false), Econnection);
    EXPECT_EQ(conn.ShopInfo(), nullptr) << "the old account's catalogue stays in use";
    EXPECT_FALSE(conn.IsOnline());
    ASSERT_NE(refused, nullptr) << "the refused root stays the caller's";
    EXPECT_EQ(conn.QzConnectionMode(), 10) << "the mode is unchanged from before";
}

TEST_F(WebSvcConnectionTest, NoCatalogueOrNoConsumerGivesModeOffLine)
{
    TWebSvcConnection conn(fCfg.get());
    std::unique_ptr<TShopInfo> none;
    // On-line is passed as true, yet the result is 11 and not the 10 of a letterless account:
    // without a consumer the flag does not count.
    conn.SetWebSvcShopInfo(none, true);
    EXPECT_EQ(conn.QzConnectionMode(), 11);
    auto bare = std::make_unique<TShopInfo>();
    conn.SetWebSvcShopInfo(bare, true);
    EXPECT_EQ(conn.QzConnectionMode(), 11);
    EXPECT_NE(bare, nullptr) << "a root without consumer is not taken";
    EXPECT_EQ(conn.ShopInfo(), nullptr);
}

// The scheme is compared without regard to case and a missing final slash is added, but the
// address is otherwise stored as typed.
TEST_F(WebSvcConnectionTest, ServerAddressCheck)
{
    struct Case {
        const char* name;
        const char* url;
        const char* stored; // null: refused
    };
    const Case cases[] = {
        { "upper-case scheme, no slash", "HTTPS://lab.example/JPN", "HTTPS://lab.example/JPN/" },
        { "http with slash", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/" },
        { "ftp refused", "ftp://lab.example/", nullptr },
        { "no scheme refused", "lab.example/JPN/", nullptr },
        { "empty refused", "", nullptr },
    };
    TWebSvcConnection conn(fCfg.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, because accepted rows change it. For the refused rows it is the
        // address of the second row, which must survive the refusal.
        const QString before = fCfg->ServerUrl();
        if (!c.stored) {
            try {
                conn.SetServerUrl(QString::fromLatin1(c.url));
                ADD_FAILURE() << "accepted";
            } catch (const EUser& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Server url is invalid: it should start with 'http://' or 'https://'"));
            }
            EXPECT_EQ(fCfg->ServerUrl(), before);
        } else {
            conn.SetServerUrl(QString::fromLatin1(c.url));
            EXPECT_EQ(fCfg->ServerUrl(), QString::fromLatin1(c.stored));
            EXPECT_EQ(conn.ConnecStatus(), kConnecStatusConnecting);
        }
    }
    // Relies on the loop above: the configuration still holds the last accepted address, which the
    // connection already uses, so there is nothing to replace.
    EXPECT_FALSE(conn.SetWebSvcRootUrl(fCfg->ServerUrl())) << "the same address keeps the client";
    EXPECT_TRUE(conn.SetWebSvcRootUrl(QStringLiteral("http://other.example/")));
}

TEST_F(WebSvcConnectionTest, ClientAddressAndRequester)
{
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:9/Lab/"));
    fCfg->SetLogin(QStringLiteral("kiosk-demo"));
    fCfg->SetPassword(QStringLiteral("secret"));
    TWebSvcConnection conn(fCfg.get());
    // The requester carries the configured password between a fixed prefix and suffix. An empty
    // password gets neither, as checked at the end of this test.
    EXPECT_EQ(conn.GetWebSvcAsker()->Password(), QStringLiteral("Q7#secret!K4"));
    EXPECT_EQ(conn.GetWebSvcAsker()->Login(), QStringLiteral("kiosk-demo"));
    EXPECT_EQ(conn.GetWebSvcAsker()->TypeDemandeur(), Demandeur_Profil::Consommateur);
    EXPECT_FALSE(conn.GetWebSvcAsker()->CodeLangue_Specified());

    LogCapture log;
    THTTPReqResp node;
    THTTPRIO rio(node);
    conn.WebSvcInit(&rio);
    EXPECT_EQ(rio.URL(), QStringLiteral("http://127.0.0.1:9/Lab/LumLabService.svc"));
    EXPECT_EQ(node.ReceiveTimeout(), 300000);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Connecting to webService: http://127.0.0.1:9/Lab/LumLabService.svc")));
    // With the server marked off-line, a second set-up of the same client replaces its address by
    // the bare root, without the service name.
    fCfg->SetServerOffline(true);
    conn.WebSvcInit(&rio);
    EXPECT_EQ(rio.URL(), QStringLiteral("http://127.0.0.1:9/Lab/"));

    conn.SetWebSvcAskerClearPassword(QString());
    EXPECT_EQ(conn.GetWebSvcAsker()->Password(), QString()) << "an empty password is sent empty";
    // A new login goes to both places, the configuration and the requester.
    conn.SetWebSvcAskerClearLogin(QStringLiteral("other"));
    EXPECT_EQ(fCfg->Login(), QStringLiteral("other"));
    EXPECT_EQ(conn.GetWebSvcAsker()->Login(), QStringLiteral("other"));
}

// Both bounds of the store's configuration: the longest request, and the
// idle time after which a lab that says nothing is a lost connection (the
// transport's own is minutes).
TEST_F(WebSvcConnectionTest, TheLabBoundsOfTheConfigurationReachTheHttpClient)
{
    // Port 9 of this machine refuses at once: the request fails, but only
    // after its client was set up.
    fCfg->SetServerUrl(QStringLiteral("http://127.0.0.1:9/Lab/"));
    // The two bounds get different values, so one passed in place of the other would fail the
    // test.
    fCfg->SetLabRequestMaxS(1234);
    fCfg->SetLabIdleTimeoutS(7);
    TWebSvcConnection conn(fCfg.get());
    THTTPReqResp node;
    THTTPRIO rio(node);
    conn.WebSvcInit(&rio);
    EXPECT_THROW(node.Execute(QByteArray("<Envelope/>")), std::exception);
    // An ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(node.NetHttp(), nullptr);
    EXPECT_EQ(node.NetHttp()->RequestMaxSec(), 1234);
    EXPECT_EQ(node.NetHttp()->IdleTimeoutSec(), 7);
}

TEST_F(WebSvcConnectionTest, ActionsOfferedAfterConnecting)
{
    const TConnectedActions kiosk = TWebSvcConnection::ConnectedActions(zebd_kiosk, TQzUseMode::Kiosk);
    EXPECT_TRUE(kiosk.StartAgain);
    EXPECT_FALSE(kiosk.UpdateApp);
    // The OR under EXPECT_FALSE requires all three to be off; the AND under EXPECT_TRUE for the
    // mobile design requires all three to be on.
    EXPECT_FALSE(kiosk.MyOrders || kiosk.MyAccount || kiosk.Disconnect);
    EXPECT_TRUE(kiosk.LangKiosk);
    const TConnectedActions mobile = TWebSvcConnection::ConnectedActions(zebd_mobile, TQzUseMode::Mobile);
    EXPECT_FALSE(mobile.UpdateApp);
    EXPECT_FALSE(mobile.LangKiosk);
    EXPECT_TRUE(mobile.MyOrders && mobile.MyAccount && mobile.Disconnect);
    const TConnectedActions home = TWebSvcConnection::ConnectedActions(zebd_home, TQzUseMode::Std);
    EXPECT_TRUE(home.UpdateApp && home.LangKiosk && home.MyOrders);
}

TEST_F(WebSvcConnectionTest, StatusTexts)
{
    const QString app = TAppTools::GetAppNameStr();
    // The extra text is appended for status 17. Statuses 19 and 0 are given one too and drop it,
    // and the unknown status 0 yields no text at all.
    EXPECT_EQ(TWebSvcConnection::ConnecStatusText(17, QStringLiteral("\nline")), app + QStringLiteral(" is connected to the server.\nline"));
    EXPECT_EQ(TWebSvcConnection::ConnecStatusText(18, QString()), app + QStringLiteral(" is in offline mode."));
    EXPECT_EQ(TWebSvcConnection::ConnecStatusText(19, QStringLiteral("x")), app + QStringLiteral(" is not connected to the server."));
    EXPECT_EQ(TWebSvcConnection::ConnecStatusText(20, QString()), app + QStringLiteral(" is connecting to the server..."));
    EXPECT_EQ(TWebSvcConnection::ConnecStatusText(0, QStringLiteral("x")), QString());
    EXPECT_EQ(TWebSvcConnection::PrintSizeLimitInfo(nullptr, 8192), QString());

    TWebSvcConnection conn(fCfg.get());
    // The result tells whether the status changed, so setting 19 a second time gives false.
    EXPECT_TRUE(conn.connecStatusSet(19));
    EXPECT_FALSE(conn.connecStatusSet(19));
}

TEST(ConnecEndpoints, TableShapeAndChoiceFromAddress)
{
    const auto& rows = ConnecEndpoints();
    // Stops the test on a wrong size, because the rows are indexed below and paths has exactly one
    // entry for each row after the first.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].url, QStringLiteral("https://"));
    const char* paths[] = { "/JPN/", "/lum/LumWCF/", "/USA/", "/CAN/", "/SGP/", "/LumTEST/LumWCF/",
                            "/Lum/LumWCF/", "/LumTEST/LumWCF/", "/JPN/", "/LumServer/", "/LumServer/" };
    // Row 0 is only the bare scheme, so the loop starts at 1 and row i is matched with paths[i -
    // 1].
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].label.toStdString());
        EXPECT_TRUE(rows[i].url.endsWith(QString::fromLatin1(paths[i - 1])));
        // Rows 7, 8, 10 and 11 are plain http; the others are https.
        EXPECT_TRUE(rows[i].url.startsWith(i == 7 || i == 8 || i >= 10 ? QStringLiteral("http://") : QStringLiteral("https://")));
        const QString host = QUrl(rows[i].url).host();
        EXPECT_TRUE(host.endsWith(QStringLiteral(".example")) || host == QStringLiteral("127.0.0.1")
                    || host.startsWith(QStringLiteral("192.0.2.")))
            << "only our own or documentation hosts";
    }
    EXPECT_EQ(rows[1].url, QString::fromLatin1(TConfig::kDefaultServerUrl)) << "the default is row 1";
    EXPECT_EQ(ConnecEndpointIndexOf(QStringLiteral("http://127.0.0.1:1362/LumServer/")), 11);
    EXPECT_EQ(ConnecEndpointIndexOf(QStringLiteral("HTTPS://jpn.lumlab.example/JPN/")), 0) << "exact comparison";
    // An address that is not in the table gives 0, the row with the bare scheme, so 0 also means
    // no match. SetServerUrl keeps an upper-case scheme as typed, and such an address ends up here
    // too.
    EXPECT_EQ(ConnecEndpointIndexOf(QStringLiteral("https://shop.example/")), 0);
}

// A total of 0 gives 0 whatever the count done. Otherwise 1 of 4 gives 25, and 5 of 4, which would
// be 125, is held at 100.
TEST(ConnecEndpoints, ProgressOfAnEmptyListDoesNotDivideByZero)
{
    EXPECT_EQ(ConnecProgressPercent(0, 0), 0);
    EXPECT_EQ(ConnecProgressPercent(3, 0), 0);
    EXPECT_EQ(ConnecProgressPercent(1, 4), 25);
    EXPECT_EQ(ConnecProgressPercent(5, 4), 100);
}
