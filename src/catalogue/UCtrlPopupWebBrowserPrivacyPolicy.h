#pragma once
// TCtrlPopupWebBrowserPrivacyPolicy: a modal popup that shows the store's
// privacy-policy page in an embedded browser. With an accept procedure it
// asks for agreement ("Agree", or Cancel after a confirmation); without, it
// only shows the policy.
//
// It browses in the customers' profile of the web-browser base, which the
// session clean-up drops: one customer's visit leaves nothing for the next.
#include "UCtrlPopupWebBrowserBase.h"

class Photographe2;
class TPopupPanel;

class TCtrlPopupWebBrowserPrivacyPolicy : public TCtrlPopupWebBrowserBase {
public:
    TCtrlPopupWebBrowserPrivacyPolicy(IMainFrame* main, TPopupPanel* bg);

    void SetAcceptProc(TProc proc) { fAcceptProc = std::move(proc); }
    void SetRefuseProc(TProc proc) { fRefuseProc = std::move(proc); }
    void SetPolicyPhotographer(Photographe2* phot) { fPolicyPhotographer = phot; }
    void SetReturnToConnecScreenMsg(bool value) { fReturnToConnecScreenMsg = value; }

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnBackgroundClick() override { }
    // Cancel: closes, or with a refuse procedure asks first.
    void ButtonCloseClick() override;
    // Nothing is read from the page: the scan only keeps its timer going.
    void PageScan() override;
    void startBrowser() override;
    // The status line is cleared once the page is there.
    QString statusTextLoaded() override { return QString(); }

    // The page address: every "[langCode]" replaced by the interface
    // language without its "not confirmed" question marks.
    static QString PolicyAddress(const QString& url, const QString& lang);

    QLabel* TextExplanatory() const { return fTextExplanatory; }

private:
    void accept();
    void refuse();

    TProc fAcceptProc;
    TProc fRefuseProc;
    Photographe2* fPolicyPhotographer = nullptr;
    bool fReturnToConnecScreenMsg = false;
    QPointer<QLabel> fTextExplanatory;
    QMetaObject::Connection fAcceptHandler;
};
