// The card payment page with a real embedded browser (run under Xvfb)
// against the lab simulator's payment pages: the popup opens the page of
// the shop's provider for the order the lab holds, reads the outcome from
// the lab's page and tells the main window once; a page without outcome
// ends at the time-out.
#include "LabSim.h"
#include "MainFrameStub.h"
#include "UCtrlPopupWebBrowserPayment.h"
#include "UCtrlSessionNotif.h"
#include "ULabPartyContracts.h"
#include "UMainFrameBase.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A main window with what the payment page asks of it: the lab's root, the
// store, the requester, the order the lab holds under id 7001.
class PayWindow : public TMainFrameStub<TMainFrameBase>, public ICtrlPaymentNotif {
public:
    explicit PayWindow(QString root)
        : TMainFrameStub(nullptr)
        , fRoot(std::move(root))
    {
        fPhot.setId(12);
        fPhot.setTypeOnlinePaymentMode(QStringLiteral("PBX"));
        fAsker.setVersion(QStringLiteral("3.2.0.15"));
        fOrder.SetFirstCmd(7001, QStringLiteral("K-0012-007001"));
    }
    using TMainFrameStub::priceToStr;
    QString WebSvcRootUrl() override { return fRoot; }
    Photographe2* GetWebSvcPhotographer() override { return &fPhot; }
    Demandeur2* GetWebSvcAsker() override { return &fAsker; }
    TPrintOrder* GetOrder() override { return &fOrder; }
    QString priceToStr(const TProductPrice&, bool) override { return QStringLiteral("12,50 EUR"); }
    void WebSvcConsumerForceUpdate() override { ++forceUpdates; }
    void onCtrlPaymentEnd() override { ++ends; }
    void onCtrlPaymentCancel() override { ++cancels; }

    Photographe2 fPhot;
    Demandeur2 fAsker;
    TPrintOrder fOrder { nullptr };
    int ends = 0;
    int cancels = 0;
    int forceUpdates = 0;

private:
    QString fRoot;
};

class PaymentPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start()) << sim.error().toStdString();
        win = std::make_unique<PayWindow>(sim.baseUrl() + QLatin1Char('/'));
        win->resize(1280, 800);
        win->show();
    }
    void TearDown() override
    {
        win->popupCloseAll();
        win.reset();
    }
    QJsonObject payment(QJsonObject cmd)
    {
        cmd.insert(QStringLiteral("cmd"), QStringLiteral("payment"));
        return sim.command(cmd);
    }
    std::shared_ptr<TCtrlPopupWebBrowserPayment> open()
    {
        auto p = TCtrlCommonBase::Create<TCtrlPopupWebBrowserPayment>(
            win.get(), win->PopupPanel(QStringLiteral("PanelPopUpWebBrowser")), win.get());
        win->popupAdd(p);
        return p;
    }
    // The text of the message box on the screen, if any.
    QString boxText()
    {
        for (QLabel* l : win->findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                return l->text();
        return {};
    }

    testsupport::LabSim sim;
    std::unique_ptr<PayWindow> win;
};

TEST_F(PaymentPopup, TheCustomerPaysOnTheProvidersFormAndTheLabsPageSaysSo)
{
    auto p = open();
    EXPECT_EQ(p->popupGroupBox()->title(), QStringLiteral("PayBox"));
    // The provider's card form of the lab: the customer pays.
    bool shown = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            p->EvaluateJavaScriptGet(QStringLiteral("document.getElementById('pay') ? 'yes' : ''"),
                                     [&](const QString& v) { shown = shown || v == QLatin1String("yes"); });
            return shown;
        },
        30000));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win->grab().save(QStringLiteral("/tmp/shots/payment-page.png"));
    p->EvaluateJavaScriptGet(QStringLiteral("document.getElementById('pay').click(); 'ok'"), [](const QString&) { });
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->ends + win->cancels > 0; }, 30000));
    EXPECT_EQ(win->ends, 1);
    EXPECT_EQ(win->cancels, 0);
    // The page was asked for the order the lab holds.
    const QJsonArray calls = payment({ { "op", "calls" } }).value(QStringLiteral("calls")).toArray();
    ASSERT_FALSE(calls.isEmpty());
    const QJsonObject query = calls.first().toObject().value(QStringLiteral("query")).toObject();
    EXPECT_EQ(calls.first().toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/ProcessPaymentPaybox.aspx"));
    EXPECT_EQ(query.value(QStringLiteral("refcmd")).toString(), QStringLiteral("qz_7001"));
    EXPECT_EQ(query.value(QStringLiteral("photid")).toString(), QStringLiteral("12"));
    // The outcome counts once, however long the page stays.
    QTest::qWait(300);
    EXPECT_EQ(win->ends, 1);
}

TEST_F(PaymentPopup, EachOutcomeOfTheLabsPageEndsThePaymentItsWay)
{
    struct Case {
        const char* outcome;
        bool raw;
        int ends;
        int cancels;
        const char* box; // what the customer reads, if anything
    } cases[] = {
        { "Accepted", false, 1, 0, "" },
        { "Rejected", false, 0, 1, "Reason code: CARD-42" },
        { "UserCancelled", false, 0, 1, "" },
        { "none", false, 0, 1, "did not end in time" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        win->ends = win->cancels = 0;
        payment({ { "op", "outcome" }, { "outcome", c.outcome }, { "message", "CARD-42" }, { "raw", c.raw } });
        auto p = open();
        // Short only where the page gives no outcome.
        p->SetResultTimeoutMs(QByteArray(c.outcome) == "none" ? 3000 : 120000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return win->ends + win->cancels > 0; }, 30000));
        EXPECT_EQ(win->ends, c.ends);
        EXPECT_EQ(win->cancels, c.cancels);
        if (*c.box) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxText().isEmpty(); }, 5000));
            EXPECT_TRUE(boxText().contains(QString::fromLatin1(c.box))) << boxText().toStdString();
        }
        win->popupCloseAll();
    }
}

TEST_F(PaymentPopup, ANearMissIsNoPayment)
{
    // The page writes a value that only ends like an acceptance.
    payment({ { "op", "outcome" }, { "outcome", "PaymentNotAccepted" }, { "raw", true } });
    auto p = open();
    p->SetResultTimeoutMs(1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->ends + win->cancels > 0; }, 30000));
    EXPECT_EQ(win->ends, 0) << "not taken as paid";
    EXPECT_EQ(win->cancels, 1);
}

} // namespace
