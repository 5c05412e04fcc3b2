// The card payment of an order on the lab's payment page, on the program's
// window against the lab simulator, with the embedded browser (under Xvfb).
#include "BookRoadSupport.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"

#include "UCtrlPopupWebBrowserPayment.h"
#include "UOrderSend.h"
#include "UOrderingTexts.h"
#include "UPrintOrder.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class PaymentRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        DemoShopTest::SetUp();
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
    }

    // The lab's payment pages asked so far: path and query of each.
    QJsonArray paymentCalls()
    {
        return fSim.command({ { "cmd", "payment" }, { "op", "calls" } }).value(QStringLiteral("calls")).toArray();
    }

    testsupport::ReceiptPrinter& fPrinter = testsupport::ReceiptPrinter::Instance();
};

// A German customer who pays by card sends prints and a photo book; the
// prints are held (their post's answer lost, the lab's order of that second
// not told from another kiosk's), the book goes. The payment page he is
// sent to names the price of the book, which the lab holds and charges,
// never the whole order's; he pays and his visit ends, the order kept for
// the staff.
TEST_F(PaymentRoadTest, TheCardPaymentOfAnOrderHeldInPartNamesThePriceOfWhatWent)
{
    bookroad::cardCustomerSet(fSim);
    fSim.command({ { "cmd", "payment" }, { "op", "reset" } });
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    w.Connection().SetConnectionMode(20);
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    ASSERT_EQ(TCtrlPopupWebBrowserPayment::PaymentMode(&w), QStringLiteral("PP")) << "the page gets the total";
    QTemporaryDir stick;
    QString left;
    ASSERT_NO_FATAL_FAILURE(bookroad::heldInPartSend(w, fSim, fDemoFiles, QDir(stick.path()), left));
    TPrintOrder* order = w.GetOrder();
    ASSERT_TRUE(order->SendProgress().AnyHeld());
    const QString bookTotal = QStringLiteral("Total: ") + w.priceToStr(order->calcAlbumPrice(nullptr), true);
    const QString wholeTotal = QStringLiteral("Total: ") + w.priceToStr(order->totalPrice(), true);
    ASSERT_NE(bookTotal, wholeTotal) << "the prints cost something";
    EXPECT_TRUE(bookroad::boxShownText(w).startsWith(QStringLiteral("Ihre Bestellung konnte nicht vollständig")))
        << bookroad::boxShownText(w).toStdString();
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::boxShownText(w).contains(QStringLiteral("PayPal")); })) << shown(w);
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);

    // The provider's card form, as the lab's page shows it.
    std::shared_ptr<TCtrlPopupWebBrowserPayment> page;
    QString form;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!page)
                for (int i = 0; i < w.Popups().Count(); ++i)
                    if (auto p = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPayment>(w.Popups().popupShownGet(i)))
                        page = p;
            if (page)
                page->EvaluateJavaScriptGet(
                    QStringLiteral("document.getElementById('pay') ? document.getElementById('order').textContent : ''"),
                    [&](const QString& v) { form = v; });
            return !form.isEmpty();
        },
        60000))
        << shown(w);
    // Shown once the window has been told the page is loaded.
    const auto status = [&] {
        auto* label = w.findChild<QLabel*>(QStringLiteral("lblPopUpWebBrowserStatus"));
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(waitFor([&] { return status() == page->statusTextLoaded(); }, 30000)) << status().toStdString();
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    // The browser's own process draws the page (on the screen, not in the
    // window's widgets), maybe a moment after it says it is loaded.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("/tmp/shots/order-held-payment-page-de.png"));
    const QJsonArray calls = paymentCalls();
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject query = calls.first().toObject().value(QStringLiteral("query")).toObject();
    EXPECT_EQ(query.value(QStringLiteral("refcmd")).toString(), QStringLiteral("qz_%1").arg(order->FirstCmdId()));
    EXPECT_EQ(query.value(QStringLiteral("desc")).toString().toStdString(), bookTotal.toStdString());
    EXPECT_TRUE(form.contains(bookTotal)) << form.toStdString();

    // He pays: the visit ends, the order is kept for the staff.
    page->EvaluateJavaScriptGet(QStringLiteral("document.getElementById('pay').click(); 'ok'"), [](const QString&) { });
    ASSERT_TRUE(waitFor([&] { return w.GetOrder() && w.GetOrder()->IsEmpty(); }, 60000)) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/order-held-paid-de.png"));
    const QDir held(QDir(fCfg->CalcOrderBackupPath()).filePath(QStringLiteral("Set aside/Held")));
    EXPECT_EQ(held.entryList({ QStringLiteral("OrderBackup_*.qzo") }, QDir::Files).size(), 1) << held.path().toStdString();
}

} // namespace
