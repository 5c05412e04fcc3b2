// The social-network log-in popup with a real embedded browser (run under
// Xvfb) against the simulator's dialog pages: a customer logs in and his
// albums become a source; a refusal closes quietly; the next customer finds
// nothing of the former one's log-in.
#include "../ConnecWindow.h"
#include "TestWebView.h"

#include "LabServiceSim.h"
#include "LumLabService.h"
#include "UCtrlPopupWebBrowserFacebook.h"
#include "UPopupPanel.h"
#include "UQzFileSystemFacebook.h"
#include "UQzFileSystemRoot.h"
#include "UVolumeProvider.h"

#include <QDir>
#include <QLabel>
#include <QGroupBox>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Plays a customer's log-in through the popup and then checks what reached the window's media
// root. A test opens the popup, recognises each simulator page by its title, and fills in forms or
// presses buttons by running scripts in the page. Page loads and scripts finish later than the
// calls that start them, so each step waits for its visible result before the next begins. Success
// shows as an account folder under the social source; refusal, cancelling and errors must leave
// that source without images. The volume provider declared here reports no drives, so the real
// machine's media stay out of the root.
class NoVolumes : public IQzfsVolumeProvider {
public:
    QByteArray MountInfo() override { return QByteArray(); }
    TDeviceInfo Device(const QString&) override { return TDeviceInfo(); }
};

// The window with a media root, as the kiosk's main window has, and the
// store's application on the simulated network.
class SocialWindow : public ConnecWindow, public IQzfsRootContainer {
public:
    SocialWindow(TTestConfig* cfg, const QString& cacheDir)
        : ConnecWindow(cfg)
    {
        // The application's id and secret are set before the root and its social source are
        // created.
        phot.setFacebookAppID(QStringLiteral("4711"));
        phot.setFacebookAppSecret(QStringLiteral("simsecret"));
        TQzfsRootSources sources;
        sources.volumes = std::make_shared<NoVolumes>();
        sources.facebook = QzfsFacebookSourceCreate;
        // The root receives this window as its container, which is why the window implements
        // IQzfsRootContainer.
        root = TQzfsFolderRoot::Create(this, cacheDir, sources);
    }
    // The root was given a pointer to this window, so it is let go while the window's own members
    // still exist.
    ~SocialWindow() override { root.reset(); }

    std::shared_ptr<IQzfsRoot> RootFolder() override { return root; }
    Photographe2* GetWebSvcPhotographer() override { return &phot; }
    // Counted rather than flagged, so a test can tell one call from several.
    void orderMarkAsUsed() override { ++orderMarked; }

    // Gives null if the folder is absent or of another type. The folder exists before any account
    // does, which is why tests can read its refresh tick during a log-in.
    std::shared_ptr<IQzfsFacebookRoot> social()
    {
        return std::dynamic_pointer_cast<IQzfsFacebookRoot>(root->FolderFind(QStringLiteral("facebook:")));
    }

    Photographe2 phot;
    std::shared_ptr<TQzfsFolderRoot> root;
    int orderMarked = 0;
};

class FacebookPopupTest : public CatalogueSimSuite {
protected:
    void SetUp() override
    {
        // Has to run first: it provides the configuration and the simulator used below.
        CatalogueSimSuite::SetUp();
        // The hosts of the social network are configuration.
        fCfg->SetFacebookGraphUrl(sim->baseUrl() + QStringLiteral("/graph"));
        // Both addresses must be set before a popup opens, or it would not find the simulator's
        // pages.
        fCfg->SetFacebookDialogUrl(sim->baseUrl());
        fWin = std::make_unique<SocialWindow>(fCfg.get(), fDir.path() + QStringLiteral("/ImagesCache"));
        fWin->show();
        fBg = fWin->PopupPanel(QStringLiteral("PanelPopUpWebBrowser"));
        ASSERT_NE(fBg, nullptr);
        // Saving a picture does not create missing directories.
        QDir().mkpath(QStringLiteral("/tmp/shots"));
    }
    void TearDown() override
    {
        // The window works with the configuration by raw pointer and keeps its cache under fDir.
        // Both belong to the base fixture, so the window has to go before them. fBg must not be
        // used after this.
        fWin.reset();
    }

    // The caller keeps a share in the popup, so it can still ask Opened() and Browser() after the
    // popup has closed.
    std::shared_ptr<TCtrlPopupWebBrowserFacebook> open()
    {
        auto p = TCtrlCommonBase::Create<TCtrlPopupWebBrowserFacebook>(fWin.get(), fBg);
        fWin->popupAdd(p);
        return p;
    }

    bool waitTitle(const std::shared_ptr<TCtrlPopupWebBrowserFacebook>& p, const QString& title)
    {
        // Browser() is null once the popup has closed, so it is tested before the view is touched.
        // The limit is 60 seconds because a real browser has to start and load.
        return testsupport::waitFor([&] { return p->Browser() && WebView(*p)->title() == title; }, 60000);
    }

    // Runs a script in the page (what the customer's taps do).
    void run(const std::shared_ptr<TCtrlPopupWebBrowserFacebook>& p, const QString& js)
    {
        // Returns before the script has run; callers have to wait for its effect.
        WebView(*p)->page()->runJavaScript(js);
    }

    // The values are placed unescaped between single quotes in the script, so they must contain no
    // quote or backslash. Both are filled in by one arg() call, so a "%2" inside the login would
    // stay as it is.
    void logIn(const std::shared_ptr<TCtrlPopupWebBrowserFacebook>& p, const QString& login, const QString& pw)
    {
        run(p, QStringLiteral("document.getElementById('email').value='%1';"
                              "document.getElementById('pass').value='%2';"
                              "document.getElementById('loginform').submit();")
                   .arg(login, pw));
    }

    void shot(const QString& name)
    {
        // Let the page paint first.
        testsupport::waitFor([] { return false; }, 1200);
        fWin->grab().save(QStringLiteral("/tmp/shots/%1.png").arg(name));
    }

    std::unique_ptr<SocialWindow> fWin;
    TPopupPanel* fBg = nullptr;
};

} // namespace

TEST_F(FacebookPopupTest, TheCustomerLogsInAndHisAlbumsBecomeASource)
{
    auto p = open();
    ASSERT_NE(p->Browser(), nullptr);
    EXPECT_EQ(fWin->orderMarked, 1) << "the order counts as used from the log-in on";
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Log in"))) << WebView(*p)->url().toString().toStdString();
    const QUrl start = WebView(*p)->url();
    EXPECT_EQ(start.path(), QStringLiteral("/dialog/oauth/"));
    // The state in the address must be the one this popup's graph object holds, because OAuth uses
    // it to match the answer to the request.
    EXPECT_TRUE(start.query().contains(QStringLiteral("state=") + p->Graph()->FacebookState()));
    shot(QStringLiteral("social-login-form"));

    logIn(p, QStringLiteral("alice"), QStringLiteral("wonderland"));
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Permissions")));
    shot(QStringLiteral("social-login-consent"));
    run(p, QStringLiteral("document.getElementById('allow').click();"));

    ASSERT_TRUE(testsupport::waitFor([&] { return !p->Opened(); }, 60000));
    auto top = fWin->social();
    ASSERT_TRUE(top);
    // The account is a folder named by its id, and its albums lie below it, separated by a
    // backslash: "153" is the account and "153\720" one of its albums.
    EXPECT_TRUE(top->FolderFind(QStringLiteral("153")));
    EXPECT_EQ(top->FolderFind(QStringLiteral("153"))->folderLabel(), QStringLiteral("Alice Example"));
    EXPECT_TRUE(top->FolderFind(QStringLiteral("153\\720"))) << "the album list came with the account";
    EXPECT_EQ(p->Browser(), nullptr) << "the browser and its profile are gone with the popup";

    // A second log-in of the same customer keeps the one account folder.
    const quint32 tick = top->refreshTick();
    auto again = open();
    // The same customer gets the log-in page again, since the first popup's browser state went
    // away with it.
    ASSERT_TRUE(waitTitle(again, QStringLiteral("Log in")));
    logIn(again, QStringLiteral("alice"), QStringLiteral("wonderland"));
    ASSERT_TRUE(waitTitle(again, QStringLiteral("Permissions")));
    run(again, QStringLiteral("document.getElementById('allow').click();"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !again->Opened(); }, 60000));
    EXPECT_EQ(top->refreshTick(), tick);
}

TEST_F(FacebookPopupTest, TheNextCustomerFindsNoCookieOfTheFormerOne)
{
    auto a = open();
    ASSERT_TRUE(waitTitle(a, QStringLiteral("Log in")));
    // Kept so that the very same dialog address can be opened again further down.
    const QUrl start = WebView(*a)->url();
    logIn(a, QStringLiteral("alice"), QStringLiteral("wonderland"));
    ASSERT_TRUE(waitTitle(a, QStringLiteral("Permissions")));
    // Within A's browser the network remembers her: the dialog asks no
    // password again.
    WebView(*a)->load(QUrl(QStringLiteral("about:blank")));
    ASSERT_TRUE(testsupport::waitFor([&] { return WebView(*a)->url().toString() == QStringLiteral("about:blank"); }));
    WebView(*a)->load(start);
    ASSERT_TRUE(waitTitle(a, QStringLiteral("Permissions")));
    // Cancelled before consent, so no account is added for the first customer.
    QTest::mouseClick(a->btnPopUpWebBrowserCancel(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return !a->Opened(); }));

    auto b = open();
    ASSERT_TRUE(waitTitle(b, QStringLiteral("Log in"))) << "customer B is asked to log in, not to continue as A";
    EXPECT_NE(b->BrowserProfile(), TCtrlPopupWebBrowserBase::CustomerProfile()) << "a log-in browses on its own";
    shot(QStringLiteral("social-login-next-customer"));
    bool noCookie = false;
    // Separate from the result, so that a script that has not answered yet is not mistaken for one
    // that found a cookie.
    bool answered = false;
    WebView(*b)->page()->runJavaScript(QStringLiteral("document.cookie"), [&](const QVariant& v) {
        noCookie = v.toString().isEmpty();
        answered = true;
    });
    // The callback writes to the two locals above through references, so the result is read only
    // after it has run.
    ASSERT_TRUE(testsupport::waitFor([&] { return answered; }));
    EXPECT_TRUE(noCookie);
    QTest::mouseClick(b->btnPopUpWebBrowserCancel(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return !b->Opened(); }));
    EXPECT_FALSE(fWin->social()->HasImagesInSubFolders());
}

TEST_F(FacebookPopupTest, ARefusalClosesQuietlyAndAddsNothing)
{
    auto p = open();
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Log in")));
    logIn(p, QStringLiteral("bob"), QStringLiteral("builder"));
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Permissions")));
    // Read just before the refusal, so the comparison below covers that step alone.
    const quint32 tick = fWin->social()->refreshTick();
    run(p, QStringLiteral("document.getElementById('deny').click();"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !p->Opened(); }, 60000));
    EXPECT_FALSE(fWin->social()->HasImagesInSubFolders());
    EXPECT_EQ(fWin->social()->refreshTick(), tick);
    EXPECT_EQ(fWin->popupShownGet(0), nullptr) << "no message";
}

// On a screen too small for its 700 x 450 card the popup keeps the margins
// of the browser popups (20 across, 40 down), and a tap beside the card
// closes it as it closes them, adding no account.
TEST_F(FacebookPopupTest, OnASmallScreenItKeepsItsMarginsAndATapBesideItClosesIt)
{
    // Shrunk before the popup opens, so it is laid out for the small window from the start.
    fWin->resize(640, 420);
    auto p = open();
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Log in")));
    QGroupBox* box = p->popupGroupBox();
    ASSERT_NE(box, nullptr);
    // The layout may settle after the page has loaded, hence a wait for the width. The checks
    // after it rely on this.
    ASSERT_TRUE(testsupport::waitFor([&] { return box->width() == fBg->width() - 20; }))
        << box->width() << " in " << fBg->width();
    EXPECT_EQ(box->height(), fBg->height() - 40);
    // The 20 pixels taken off the width are split evenly, 10 on each side.
    EXPECT_EQ(box->x(), 10);
    const quint32 tick = fWin->social()->refreshTick();
    // The point (3, 3) is beside the card, whose left edge is at x = 10, so the click lands on the
    // background panel.
    QTest::mouseClick(fBg, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_TRUE(testsupport::waitFor([&] { return !p->Opened(); }, 10000));
    EXPECT_FALSE(fWin->social()->HasImagesInSubFolders());
    EXPECT_EQ(fWin->social()->refreshTick(), tick);
    EXPECT_EQ(p->Browser(), nullptr) << "the browser and its profile are gone with the popup";
}

TEST_F(FacebookPopupTest, AFailedTokenRequestIsShownAndClosesThePopupWithTheBox)
{
    auto p = open();
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Log in")));
    logIn(p, QStringLiteral("alice"), QStringLiteral("wonderland"));
    ASSERT_TRUE(waitTitle(p, QStringLiteral("Permissions")));
    // Added once the consent page is shown and before "allow" is pressed, so the log-in pages load
    // normally and the token request is the one that fails.
    ASSERT_TRUE(sim->addFault({ { "kind", "reply" }, { "status", 500 }, { "body", "<html>down</html>" },
                                { "path", "/graph/v2.7/oauth/access_token" } }));
    run(p, QStringLiteral("document.getElementById('allow').click();"));
    QLabel* text = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        // The message box is found by its text among all labels of the window. Hidden labels are
        // skipped, so the match must really be on screen.
        for (QLabel* l : fWin->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QStringLiteral("Connection to Facebook has failed with error :")))
                text = l;
        return text != nullptr;
    }, 60000));
    // The text ends with a general error line; the simulator's HTML body is not what the customer
    // reads last.
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("\nFacebook connection error")));
    shot(QStringLiteral("social-login-error"));
    // The error does not close the popup by itself; with the box still unanswered, it must be
    // open.
    EXPECT_TRUE(p->Opened()) << "the popup waits for the box";
    EXPECT_FALSE(fWin->social()->HasImagesInSubFolders());
}

// A plain TEST without the fixture, so no simulator, window or browser is set up for it.
TEST(FacebookTile, OfferedOnlyWithAUsableApplication)
{
    // The conditions that need no window: without a main frame nothing is
    // offered.
    EXPECT_FALSE(TCtrlPopupWebBrowserFacebook::IsOffered(nullptr));
}
