// The card payment page: its address per provider and the reading of the
// outcome the lab's page writes.
#include "UAppExceptions.h"
#include "UCtrlPopupWebBrowserPayment.h"
#include "UPopupPanel.h"

#include <gtest/gtest.h>

namespace {

TEST(PaymentPage, AddressPerProvider)
{
    struct Case {
        const char* mode;
        const char* url;
    } cases[] = {
        { "PP", "http://lab.test/ProcessPaymentPaypal.aspx?photid=12&refcmd=qz_7001&appver=3.2.0.15&loc=fr"
                "&desc=Total%3A%2012%2C50%20%E2%82%AC" },
        { "PBX", "http://lab.test/ProcessPaymentPaybox.aspx?photid=12&refcmd=qz_7001&appver=3.2.0.15&loc=fr" },
        { "STR", "http://lab.test/ProcessPaymentStripe.aspx?photid=12&refcmd=qz_7001&appver=3.2.0.15&loc=fr" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TPaymentUrlParts parts;
        parts.rootUrl = QStringLiteral("http://lab.test/");
        parts.payMode = QString::fromLatin1(c.mode);
        parts.photographerId = 12;
        parts.firstCmdId = 7001;
        parts.appVersion = QStringLiteral("3.2.0.15");
        parts.lang = QStringLiteral("fr");
        parts.totalText = QString::fromUtf8("12,50 €");
        EXPECT_EQ(TCtrlPopupWebBrowserPayment::PaymentUrl(parts).toStdString(), c.url);
    }
    // A provider without page: refused, nothing to open.
    for (const char* mode : { "VAD", "", "XYZ" }) {
        SCOPED_TRACE(mode);
        TPaymentUrlParts parts;
        parts.payMode = QString::fromLatin1(mode);
        EXPECT_THROW(TCtrlPopupWebBrowserPayment::PaymentUrl(parts), EToDo);
    }
    EXPECT_EQ(TCtrlPopupWebBrowserPayment::PaymentModeName(QStringLiteral("PBX")), QStringLiteral("PayBox"));
    EXPECT_EQ(TCtrlPopupWebBrowserPayment::PaymentModeName(QStringLiteral("VAD")), QStringLiteral("VAD"));
}

TEST(PaymentPage, OnlyTheKnownOutcomesCount)
{
    struct Case {
        const char* value;
        TPaymentOutcome outcome;
    } cases[] = {
        { "", TPaymentOutcome::None },
        { "PayboxAccepted", TPaymentOutcome::Accepted },
        { "PaypalAccepted", TPaymentOutcome::Accepted },
        { "Accepted", TPaymentOutcome::Accepted },
        { "StripeRejected", TPaymentOutcome::Rejected },
        { "PayboxUserCancelled", TPaymentOutcome::UserCancelled },
        // Near misses are no outcome: a refusal is never taken as payment.
        { "PaymentNotAccepted", TPaymentOutcome::Invalid },
        { "payboxaccepted", TPaymentOutcome::Invalid },
        { "PayboxAccepted ", TPaymentOutcome::Invalid },
        { "PayboxNotUserCancelled", TPaymentOutcome::Invalid },
        { "Error", TPaymentOutcome::Invalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TCtrlPopupWebBrowserPayment::Outcome(QString::fromLatin1(c.value)), c.outcome);
    }
}

} // namespace
