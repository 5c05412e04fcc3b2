#pragma once
// TCtrlPopupWebBrowserFacebook: the popup in which a customer logs in to the
// social network so that his albums become a photo source.
//
// It shows the network's OAuth dialog in an embedded browser, reads the
// loaded page every 100 ms until the lab's redirect page carries the result
// in its hidden elements, and then adds the customer's account to the media
// file system and closes, or reports the failure and closes, or closes
// quietly when the customer refused.
//
// Every opening browses with a profile of its own that keeps nothing on disk
// (no cookies, cache or history), freed when the popup closes: nothing of
// one customer's log-in is left for the next one.
#include "UCtrlPopupWebBrowserBase.h"
#include "UFacebookGraphPhoto.h"

class TPopupPanel;

class TCtrlPopupWebBrowserFacebook : public TCtrlPopupWebBrowserBase {
public:
    TCtrlPopupWebBrowserFacebook(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlPopupWebBrowserFacebook() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    // Reads the lab's redirect page for the log-in's result.
    void PageScan() override;
    void startBrowser() override;
    void stopBrowser() override;
    // The status line is cleared once a page is there, until the result
    // is seen.
    QString statusTextLoaded() override;

    // Whether the photo-source screen may offer the social-network tile.
    static bool IsOffered(IMainFrame* main);

    const std::shared_ptr<TFacebookGraphPhoto>& Graph() const { return fGraph; }

private:
    void onPageValues(const QVariantMap& values);
    void GraphReady(const IFacebookGraphRef& graph);
    void GraphError(const IFacebookGraphRef& graph, const std::exception* ex, const QString& errorCode,
                    const QString& errorReasonCode, const QString& errorMsg);
    void GraphCancel(const IFacebookGraphRef& graph);
    void closeQueued();

    std::shared_ptr<TFacebookGraphPhoto> fGraph;
    std::unique_ptr<TWebBrowserFacebookHelper> fWebBrowserInfo;
    bool fScanBusy = false;
    // The browser is being taken down: late page answers are dropped.
    bool fStopping = false;
    bool fResultSeen = false;
};
