// The web-page popup with a real embedded browser (run under Xvfb): it loads
// a page of the lab simulator, its page scan reads a value out of the page,
// navigation stays on the allowed pages, a closed popup's view serves the
// next one, and one customer's cookie is gone for the next customer.
#include "LabSim.h"
#include "TestWebView.h"
#include "LogCapture.h"
#include "MainFrameStub.h"
#include "UCtrlPopupWebBrowserBase.h"
#include "UMainFrameBase.h"
#include "UPopupPanel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// A popup that opens one address and scans the page with a script until the
// script answers something.
class ScanPopup : public TCtrlPopupWebBrowserBase {
public:
    ScanPopup(IMainFrame* main, TPopupPanel* bg, QUrl url, QString script)
        : TCtrlPopupWebBrowserBase(main, bg)
        , fUrl(std::move(url))
        , fScript(std::move(script))
    {
    }
    void startBrowser() override
    {
        TCtrlPopupWebBrowserBase::startBrowser();
        Navigate(fUrl);
    }
    void PageScan() override
    {
        ++scans;
        EvaluateJavaScriptGet(fScript, [this](const QString& v) {
            if (v.isEmpty())
                PageScanStart();
            else
                answer = v;
        });
    }
    QString answer;
    int scans = 0;

private:
    QUrl fUrl;
    QString fScript;
};

class WebPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start()) << sim.error().toStdString();
        win.resize(1280, 800);
        win.show();
    }
    std::shared_ptr<ScanPopup> open(const QString& path, const QString& script)
    {
        auto p = TCtrlCommonBase::Create<ScanPopup>(&win, win.PopupPanel(QStringLiteral("PanelPopUpWebBrowser")),
                                                    QUrl(sim.baseUrl() + path), script);
        win.popupAdd(p);
        return p;
    }
    bool waitAnswer(ScanPopup& p)
    {
        return QTest::qWaitFor([&] { return !p.answer.isEmpty(); }, 30000);
    }

    testsupport::LabSim sim;
    TMainFrameStub<TMainFrameBase> win { nullptr };
};

TEST_F(WebPopup, LoadsAPageAndTheScanReadsAValue)
{
    auto p = open(QStringLiteral("/shop/privacy?lang=fr"), QStringLiteral("document.getElementById('lang')?"
                                                                           "document.getElementById('lang').textContent:''"));
    ASSERT_TRUE(waitAnswer(*p)) << p->lblPopUpWebBrowserStatus()->text().toStdString();
    EXPECT_EQ(p->answer, QStringLiteral("Language: fr"));
    EXPECT_EQ(p->lblPopUpWebBrowserStatus()->text(), QStringLiteral("Page loaded, please follow statements..."));
    EXPECT_TRUE(WebView(*p)->isVisible());
    QString id;
    p->GetTagValue(QStringLiteral("title"), QStringLiteral("id"), [&id](const QString& v) { id = v.isEmpty() ? QStringLiteral("-") : v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !id.isEmpty(); }, 30000));
    EXPECT_EQ(id, QStringLiteral("title"));
    QString missing;
    bool answered = false;
    p->GetTagValue(QStringLiteral("nothing"), QStringLiteral("id"), [&](const QString& v) { missing = v; answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    EXPECT_TRUE(missing.isEmpty());
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win.grab().save(QStringLiteral("/tmp/shots/popup_web.png"));
    p->Close();
}

TEST_F(WebPopup, NavigationStaysOnTheAllowedPages)
{
    LogCapture log;
    auto p = open(QStringLiteral("/shop/privacy?lang=en"), QStringLiteral("document.title"));
    ASSERT_TRUE(waitAnswer(*p));
    EXPECT_TRUE(p->NavigationAllowed(QUrl(sim.baseUrl() + QStringLiteral("/__echo"))));
    EXPECT_FALSE(p->NavigationAllowed(QUrl(QStringLiteral("http://127.0.0.2:1/elsewhere"))));
    // A link off the store's pages leads nowhere.
    p->answer.clear();
    p->EvaluateJavaScriptGet(QStringLiteral("window.location.href='http://127.0.0.2:9/x'; 'moved'"), [](const QString&) { });
    // The page asked to go there and the popup said no: only then does the
    // address it still shows prove anything.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.Text().contains(QStringLiteral("navigation refused to http://127.0.0.2:9/x")); }, 30000));
    QString href;
    p->EvaluateJavaScriptGet(QStringLiteral("window.location.href"), [&href](const QString& v) { href = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !href.isEmpty(); }, 30000));
    EXPECT_TRUE(href.startsWith(sim.baseUrl())) << href.toStdString();
    p->Close();
}

TEST_F(WebPopup, TheNextPopupTakesTheSpareViewAndTheNextCustomerHasNoCookie)
{
    const QString echoCookie = QStringLiteral(
        "(function(){try{var j=JSON.parse(document.body.innerText);var c='none';"
        "j.headers.forEach(function(h){if(h[0].toLowerCase()==='cookie')c=h[1];});return c;}catch(e){return '';}})()");
    // Customer A gets a cookie from the store's pages.
    auto a = open(QStringLiteral("/__cookie?set=session=customerA"), QStringLiteral("document.body.innerText"));
    ASSERT_TRUE(waitAnswer(*a));
    a->Close();
    const int views = TCtrlPopupWebBrowserBase::ViewsCreated();
    auto a2 = open(QStringLiteral("/__echo"), echoCookie);
    ASSERT_TRUE(waitAnswer(*a2));
    EXPECT_EQ(a2->answer, QStringLiteral("session=customerA")) << "the same customer keeps the session";
    EXPECT_EQ(TCtrlPopupWebBrowserBase::ViewsCreated(), views) << "the spare view was taken back";
    a2->Close();

    // The order ends: the next customer starts with nothing.
    TCtrlPopupWebBrowserBase::ClearCache();
    auto b = open(QStringLiteral("/__echo"), echoCookie);
    ASSERT_TRUE(waitAnswer(*b));
    EXPECT_EQ(b->answer, QStringLiteral("none"));
    b->Close();
}

TEST_F(WebPopup, ClosingTheProgramReleasesTheSpareView)
{
    auto a = open(QStringLiteral("/__echo"), QStringLiteral("document.body.innerText"));
    ASSERT_TRUE(waitAnswer(*a));
    a->Close();
    // What the main window does while it closes: the spare view and its
    // page engine go; a popup after that builds a view of its own.
    TCtrlPopupWebBrowserBase::WebBrowserDestroy();
    const int views = TCtrlPopupWebBrowserBase::ViewsCreated();
    auto b = open(QStringLiteral("/__echo"), QStringLiteral("document.body.innerText"));
    ASSERT_TRUE(waitAnswer(*b));
    EXPECT_EQ(TCtrlPopupWebBrowserBase::ViewsCreated(), views + 1);
    b->Close();
}

// A page whose process dies (killed here from outside, as the system kills
// one that runs out of memory) leaves the customer the system's own text,
// not an empty page, and the log one ERROR line saying how it ended.
TEST_F(WebPopup, APageWhoseProcessDiesIsToldToTheCustomerAndTheLog)
{
    LogCapture log;
    auto p = open(QStringLiteral("/shop/privacy?lang=fr"), QStringLiteral("document.getElementById('lang')?"
                                                                           "document.getElementById('lang').textContent:''"));
    ASSERT_TRUE(waitAnswer(*p));
    const qint64 pid = WebView(*p)->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->lblPopUpWebBrowserStatus()->text() == QStringLiteral("Page load error !"); }, 30000))
        << p->lblPopUpWebBrowserStatus()->text().toStdString();
    const QString text = log.Text();
    EXPECT_EQ(text.count(QStringLiteral("the web page's process was killed (exit code")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ERROR"))) << text.toStdString();
    win.grab().save(QStringLiteral("/tmp/shots/popup_web_process_killed.png"));
    p->Close();
}

TEST(WebPopupLayout, BarScalesOnSmallWindows)
{
    EXPECT_DOUBLE_EQ(TCtrlPopupWebBrowserBase::BarScale(1280, 800, 57), 1);
    EXPECT_DOUBLE_EQ(TCtrlPopupWebBrowserBase::BarScale(400, 800, 57), 0.8);
    EXPECT_DOUBLE_EQ(TCtrlPopupWebBrowserBase::BarScale(1280, 300, 57), 30.0 / 57);
}

} // namespace

namespace {

// The browser's one profile and engine go before the application does, as
// the program's end does it.
class WebBrowserEnd : public ::testing::Environment {
public:
    void TearDown() override { TCtrlPopupWebBrowserBase::WebBrowserDestroy(); }
};
const auto* const kWebBrowserEnd = ::testing::AddGlobalTestEnvironment(new WebBrowserEnd);

} // namespace
