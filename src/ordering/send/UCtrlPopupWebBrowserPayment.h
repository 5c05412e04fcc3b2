#pragma once
// TCtrlPopupWebBrowserPayment: the lab's card payment page of the store's
// payment provider (PayPal, PayBox or Stripe), shown once the order of a
// card-paying customer is sent. The page, served by the lab, writes the
// outcome into itself (element "payPayCode", attribute "value", and the
// provider's message in "payPayMsg"); the popup reads it from the lab's own
// page only and tells the main window: accepted, or cancelled / rejected /
// abandoned. A page that gives no outcome within the time-out counts as
// abandoned.
#include "UCtrlPopupWebBrowserBase.h"

#include <QElapsedTimer>

class ICtrlPaymentNotif;
class TPrintOrder;

// The outcome a payment page reports.
enum class TPaymentOutcome { None, Accepted, Rejected, UserCancelled, Invalid };

// What the payment address is made of.
struct TPaymentUrlParts {
    QString rootUrl;   // the lab's web root, ending with "/"
    QString payMode;   // "PP", "PBX", "STR", ...
    qint32 photographerId = 0;
    qint32 firstCmdId = 0;
    QString appVersion;
    QString lang;
    QString totalText; // the order's total with its currency symbol
};

class TCtrlPopupWebBrowserPayment : public TCtrlPopupWebBrowserBase {
public:
    // Seconds the page has to give its outcome once loaded.
    static constexpr int kResultTimeoutS = 15 * 60;

    // The provider code of the shop: its online payment mode, or the one of
    // its remote payment type ("VAD", "PP", "PBX", or empty).
    static QString PaymentMode(IMainFrame* main);
    static QString PaymentModeName(const QString& code);
    // A provider the popup can show; otherwise the consumer record is
    // marked for reloading.
    static bool Supported(IMainFrame* main);
    // The payment page's address; raises EToDo for a provider without page.
    static QString PaymentUrl(const TPaymentUrlParts& parts);
    // The outcome of a "payPayCode" value: one of the known values exactly
    // (a provider's name, then "Accepted", "Rejected" or "UserCancelled").
    static TPaymentOutcome Outcome(const QString& value);

    TCtrlPopupWebBrowserPayment(IMainFrame* main, TPopupPanel* bg, ICtrlPaymentNotif* notif);

    const QString& payMode() const { return m_payMode; }
    QString PaymentModeLabel() const { return PaymentModeName(m_payMode); }

    void OnOpen(IMainFrame* main) override;
    void OnBackgroundClick() override { }
    void startBrowser() override;
    void PageScan() override;
    void ButtonCloseClick() override;

    QString paymentUrl();
    void ResponsePageScanOk(const QString& value);
    void ResponsePageScanAccepted(const QString& message);
    void ResponsePageScanRejected(const QString& message);

    // The time-out, shortened by tests.
    void SetResultTimeoutMs(qint64 ms) { fTimeoutMs = ms; }
    bool Ended() const { return fEnded; }

private:
    // The page shown is the lab's own (the provider's pages are not read).
    bool onLabPage() const;
    void end(bool accepted);

    ICtrlPaymentNotif* fNotif;
    QString m_payMode;
    QUrl fLabRoot;
    QElapsedTimer fSinceOpen;
    qint64 fTimeoutMs = qint64(kResultTimeoutS) * 1000;
    bool fEnded = false;
    bool fInvalidLogged = false;
};
