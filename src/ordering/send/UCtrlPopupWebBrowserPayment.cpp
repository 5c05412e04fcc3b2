/*
 * Runs an online payment in an embedded browser and tells the notifier how it ended. startBrowser
 * builds the address from the order, loads it and asks for the first scan. Each PageScan then ends
 * the payment on time-out, asks for another scan, or reads a field of the lab's page, whose answer
 * comes back through a callback to ResponsePageScanOk. Answers can arrive after the payment is
 * over, so the handlers test fEnded first, and end tells the notifier once per opening.
 */
#include "UCtrlPopupWebBrowserPayment.h"

#include "IKioskWebEngine.h"
#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlSessionNotif.h"
#include "UDebug.h"
#include "ULabPartyContracts.h"
#include "UNetTransfer.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UWebEngineStart.h"

namespace {

// The code is matched against the payment mode, the page is appended to the service's root
// address, and the log key only appears in the debug line.
struct Provider {
    const char* code;
    const char* name;
    const char* page;
    const char* logKey;
};

// A mode is supported exactly when it has a row here. PaymentMode can also return "VAD", which has
// none, so Supported answers false for it.
const Provider kProviders[] = {
    { "PP", "PayPal", "ProcessPaymentPaypal.aspx", "paypal" },
    { "PBX", "PayBox", "ProcessPaymentPaybox.aspx", "paybox" },
    { "STR", "Stripe", "ProcessPaymentStripe.aspx", "stripe" },
};

// The match is exact, letter case included: "PP" is found, "pp" gives null.
const Provider* providerOf(const QString& code)
{
    for (const Provider& p : kProviders)
        if (code == QLatin1String(p.code))
            return &p;
    return nullptr;
}

// Leaves scheme, host and port, so two pages of one site compare equal whatever their path or
// query.
QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toLower();
}

} // namespace

QString TCtrlPopupWebBrowserPayment::PaymentMode(IMainFrame* main)
{
    const Photographe2* phot = main ? main->GetWebSvcPhotographer() : nullptr;
    if (!phot)
        return QString();
    // A mode given as text wins; the enumerated field is read only when that text is empty.
    if (!phot->TypeOnlinePaymentMode().isEmpty())
        return phot->TypeOnlinePaymentMode();
    switch (phot->TypePaiementADistance()) {
    case Photographe_TypePaiementEnLigne::VAD:
        return QStringLiteral("VAD");
    case Photographe_TypePaiementEnLigne::PAYPAL:
        return QStringLiteral("PP");
    case Photographe_TypePaiementEnLigne::PAYBOX:
        return QStringLiteral("PBX");
    case Photographe_TypePaiementEnLigne::NA:
        break;
    }
    return QString();
}

QString TCtrlPopupWebBrowserPayment::PaymentModeName(const QString& code)
{
    const Provider* p = providerOf(code);
    // An unknown code is shown as it stands rather than as an empty name.
    return p ? QString::fromLatin1(p->name) : code;
}

bool TCtrlPopupWebBrowserPayment::Supported(IMainFrame* main)
{
    if (providerOf(PaymentMode(main)))
        return true;
    // This call still answers false; a later one reads the mode again and can see updated data.
    main->WebSvcConsumerForceUpdate();
    return false;
}

QString TCtrlPopupWebBrowserPayment::PaymentUrl(const TPaymentUrlParts& parts)
{
    const Provider* p = providerOf(parts.payMode);
    if (!p)
        throw EToDo(QStringLiteral("Online payment type(") + parts.payMode + QStringLiteral(") not yet supported !"));
    // The page name follows the root directly, so rootUrl must end with a slash. An order whose
    // first id is 1234 is sent as refcmd=qz_1234.
    QString url = parts.rootUrl + QLatin1String(p->page) + QStringLiteral("?photid=")
        + QString::number(parts.photographerId) + QStringLiteral("&refcmd=qz_") + QString::number(parts.firstCmdId)
        + QStringLiteral("&appver=") + parts.appVersion + QStringLiteral("&loc=") + parts.lang;
    // Only PayPal's page gets the total. The text is encoded because it contains at least a colon
    // and a space.
    if (parts.payMode == QLatin1String("PP"))
        url += QStringLiteral("&desc=")
            + TNetTransfer::URIparamsEncode(QStringLiteral("Total: %1").arg(parts.totalText));
    LogDebug(QStringLiteral("TCtrlPopupWebBrowserPayment.paymentUrl/%1: %2").arg(QLatin1String(p->logKey), url));
    return url;
}

TPaymentOutcome TCtrlPopupWebBrowserPayment::Outcome(const QString& value)
{
    // An empty value means that the page has not decided yet, which is not an error.
    if (value.isEmpty())
        return TPaymentOutcome::None;
    // Only the values the lab's pages write: a near miss such as
    // "PaymentNotAccepted" is no acceptance.
    static const QStringList prefixes { QString(), QStringLiteral("Paypal"), QStringLiteral("Paybox"),
                                        QStringLiteral("Stripe") };
    // Four prefixes, one of them empty, with three endings make twelve accepted values, such as
    // "Accepted" or "StripeRejected". The comparison is exact, so "accepted" is Invalid.
    for (const QString& prefix : prefixes) {
        if (value == prefix + QStringLiteral("Accepted"))
            return TPaymentOutcome::Accepted;
        if (value == prefix + QStringLiteral("Rejected"))
            return TPaymentOutcome::Rejected;
        if (value == prefix + QStringLiteral("UserCancelled"))
            return TPaymentOutcome::UserCancelled;
    }
    return TPaymentOutcome::Invalid;
}

// The payment mode is read once here, so the title and the address agree even if the
// photographer's settings change later. The notifier may be null; end tests it.
TCtrlPopupWebBrowserPayment::TCtrlPopupWebBrowserPayment(IMainFrame* main, TPopupPanel* bg, ICtrlPaymentNotif* notif)
    : TCtrlPopupWebBrowserBase(main, bg)
    , fNotif(notif)
    , m_payMode(PaymentMode(main))
{
    fOriginalWidth = 1024;
    fOriginalHeight = 730;
}

void TCtrlPopupWebBrowserPayment::OnOpen(IMainFrame* main)
{
    if (QGroupBox* box = popupGroupBox())
        box->setTitle(PaymentModeLabel());
    // The flag and the clock are reset before the base class opens, so a scan that follows does
    // not see the end or the elapsed time of an earlier opening.
    fEnded = false;
    fSinceOpen.start();
    TCtrlPopupWebBrowserBase::OnOpen(main);
}

QString TCtrlPopupWebBrowserPayment::paymentUrl()
{
    TPaymentUrlParts parts;
    parts.rootUrl = fMain->WebSvcRootUrl();
    parts.payMode = m_payMode;
    if (const Photographe2* phot = fMain->GetWebSvcPhotographer())
        parts.photographerId = phot->Id();
    TPrintOrder* order = fMain->GetOrder();
    // The lab's id is part of the address, so the order must have reached the lab before it can be
    // paid.
    if (!order || order->FirstCmdId() <= 0)
        throw Exception(QStringLiteral("TCtrlPopupWebBrowserPayment.paymentUrl: the order has no lab id"));
    parts.firstCmdId = order->FirstCmdId();
    if (const Demandeur2* asker = fMain->GetWebSvcAsker())
        parts.appVersion = asker->Version();
    parts.lang = fMain->Lang();
    // What the lab holds of the order, which is what it charges: of an
    // order held in part, only the parts that went.
    if (m_payMode == QLatin1String("PP"))
        parts.totalText = fMain->priceToStr(order->sentPrice(), true);
    // Asks for fresh data before PaymentUrl throws for the unsupported mode.
    if (!providerOf(m_payMode))
        fMain->WebSvcConsumerForceUpdate();
    return PaymentUrl(parts);
}

void TCtrlPopupWebBrowserPayment::startBrowser()
{
    // Built first because it can throw, for an order without a lab id or an unsupported mode; the
    // browser is then never started.
    const QString url = paymentUrl();
    // Set before any scan, because onLabPage compares the current page with it.
    fLabRoot = QUrl(fMain->WebSvcRootUrl());
    TCtrlPopupWebBrowserBase::startBrowser();
    Navigate(QUrl(url));
    // Scanning from the start also ends a page that never loads.
    PageScanStart();
}

bool TCtrlPopupWebBrowserPayment::onLabPage() const
{
    return Browser() && originOf(WebEngineModule()->Url(Browser())) == originOf(fLabRoot);
}

void TCtrlPopupWebBrowserPayment::PageScan()
{
    if (fEnded || !Browser())
        return;
    // Tested before looking at the page, so the limit also holds while the customer is on the
    // provider's site.
    if (fSinceOpen.elapsed() > fTimeoutMs) {
        LogInfo(QStringLiteral("TCtrlPopupWebBrowserPayment.PageScan: no payment outcome in time"));
        end(false);
        fMain->ShowInfo(OrderingText("The payment did not end in time. Your order is kept: you can pay it again.").Text(),
                        nullptr);
        return;
    }
    // The provider's own pages are not read: only the lab's page reports
    // the outcome.
    if (!onLabPage()) {
        PageScanStart();
        return;
    }
    // The answer may come after the popup has gone; the weak pointer then fails to lock and the
    // answer is dropped. The next scan is asked for only once the answer is handled, so two reads
    // do not overlap.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    GetTagValue(QStringLiteral("payPayCode"), QStringLiteral("value"), [weak](const QString& value) {
        if (auto self = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPayment>(weak.lock()))
            self->ResponsePageScanOk(value);
    });
}

void TCtrlPopupWebBrowserPayment::ResponsePageScanOk(const QString& value)
{
    // The close button may have ended the payment while the read was under way.
    if (fEnded)
        return;
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    switch (Outcome(value)) {
    case TPaymentOutcome::None:
        PageScanStart();
        return;
    case TPaymentOutcome::UserCancelled:
        LogDebug(QStringLiteral("TCtrlPopupWebBrowserPayment.ResponsePageScanOk/cancelled: ") + value);
        end(false);
        return;
    case TPaymentOutcome::Rejected:
        LogDebug(QStringLiteral("TCtrlPopupWebBrowserPayment.ResponsePageScanOk/rejected: ") + value);
        // A second read fetches the reason. The payment is not ended until that answer arrives,
        // and no new scan is asked for meanwhile.
        GetTagValue(QStringLiteral("payPayMsg"), QStringLiteral("value"), [weak](const QString& message) {
            if (auto self = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPayment>(weak.lock()))
                self->ResponsePageScanRejected(message);
        });
        return;
    case TPaymentOutcome::Accepted:
        LogDebug(QStringLiteral("TCtrlPopupWebBrowserPayment.ResponsePageScanOk/accepted: ") + value);
        // As for a rejection, the message is read first; here it only goes to the log.
        GetTagValue(QStringLiteral("payPayMsg"), QStringLiteral("value"), [weak](const QString& message) {
            if (auto self = std::dynamic_pointer_cast<TCtrlPopupWebBrowserPayment>(weak.lock()))
                self->ResponsePageScanAccepted(message);
        });
        return;
    case TPaymentOutcome::Invalid:
        // Logged once; the page is watched on, so the time-out still ends
        // a payment that never gives a known outcome.
        if (!fInvalidLogged)
            LogError(QStringLiteral("Invalid payment system return (") + value + QStringLiteral(")!"));
        fInvalidLogged = true;
        PageScanStart();
        return;
    }
}

void TCtrlPopupWebBrowserPayment::ResponsePageScanAccepted(const QString& message)
{
    if (fEnded)
        return;
    LogInfo(QStringLiteral("TCtrlPopupWebBrowserPayment.ResponsePageScanOk: Accepted ") + message);
    end(true);
}

void TCtrlPopupWebBrowserPayment::ResponsePageScanRejected(const QString& message)
{
    if (fEnded)
        return;
    LogInfo(QStringLiteral("TCtrlPopupWebBrowserPayment.ResponsePageScanOk: Rejected ") + message);
    // Kept in a local so that showing the error does not depend on fMain after Close. The
    // callback's locked pointer keeps this object alive for the call to end below.
    IMainFrame* main = fMain;
    Close();
    main->ShowError(OrderingText("Payment rejected !\nReason code: %s").Text({ message }),
                    nullptr);
    end(false);
}

void TCtrlPopupWebBrowserPayment::ButtonCloseClick()
{
    LogInfo(QStringLiteral("TCtrlPopupWebBrowserPayment.ButtonCloseClick"));
    // Closing by hand counts as a cancel, unless an outcome was already reported.
    end(false);
}

void TCtrlPopupWebBrowserPayment::end(bool accepted)
{
    if (fEnded)
        return;
    // Set before the notifier is called, so a notifier that leads back here is not called twice.
    fEnded = true;
    if (!fNotif)
        return;
    if (accepted)
        fNotif->onCtrlPaymentEnd();
    else
        fNotif->onCtrlPaymentCancel();
}
