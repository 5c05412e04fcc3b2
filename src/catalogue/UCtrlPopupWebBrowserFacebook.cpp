/*
 * Logs a customer in to Facebook through an embedded page and hands the resulting session to the
 * media file system. OnOpen makes a graph object with three login callbacks and then starts the
 * browser, whose helper gets that graph and gives the address to open. Each scan runs one script
 * in the page and passes the values it finds to the helper, until the helper reports a result or
 * throws. The graph's callbacks add the session, report the error or just close. Graph and helper
 * live for one opening, and the flags that steer scanning are reset at the next.
 */
#include "UCtrlPopupWebBrowserFacebook.h"

#include "IKioskWebEngine.h"
#include "LumLabService.h"
#include "UConfig.h"
#include "UDebug.h"
#include "ULangText.h"
#include "ULangTexts.h"
#include "UPopupPanel.h"
#include "UQzFileSystemFacebook.h"
#include "UQzFileSystemRoot.h"
#include "UVirtualKeyboard.h"
#include "UWebEngineStart.h"

namespace {

TLangText& txtTitle()
{
    static TLangText& t = TLangText::Create(QStringLiteral("Facebook"));
    return t;
}

// Reads the "value" attribute of each result element of the redirect page at
// once; a missing element reads as an empty text.
QString resultScript()
{
    // The ids go into the script unescaped, so they must hold no quote or backslash. Two ids a and
    // b give ids=["a","b"], and the script returns an object with one text per id, which arrives
    // here as a map.
    QStringList quoted;
    for (const QString& id : TWebBrowserFacebookHelper::ResultElementIds())
        quoted << QLatin1Char('"') + id + QLatin1Char('"');
    return QStringLiteral("(function(){var ids=[%1];var r={};for(var i=0;i<ids.length;i++){"
                          "var e=document.getElementById(ids[i]);"
                          "r[ids[i]]=e?String(e.getAttribute('value')||''):'';}return r;})()")
        .arg(quoted.join(QLatin1Char(',')));
}

} // namespace

TCtrlPopupWebBrowserFacebook::TCtrlPopupWebBrowserFacebook(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupWebBrowserBase(main, bg, nullptr)
{
    // A smaller card than the other browser popups', with their margins.
    fOriginalWidth = 700;
    fOriginalHeight = 450;
    // A former customer's cookie would log the next one in as him.
    SetPrivateProfile(true);
}

TCtrlPopupWebBrowserFacebook::~TCtrlPopupWebBrowserFacebook()
{
    // The base destructor does not reach this class's stopBrowser, so the flag is set here.
    fStopping = true;
}

bool TCtrlPopupWebBrowserFacebook::IsOffered(IMainFrame* main)
{
    if (!main)
        return false;
    // Every condition must hold. Other connection modes are turned down first, before the
    // settings, the network state and the photographer's data are looked at.
    const quint8 mode = main->QzConnectionMode();
    if (mode != 10 && mode != 20 && mode != 21)
        return false;
    // A configuration that is not a TConfig counts as not disabled.
    if (auto* cfg = dynamic_cast<TConfig*>(main->Config()); cfg && cfg->FacebookDisabled())
        return false;
    if (!main->IsOnline())
        return false;
    // An app id that is empty or begins with an exclamation mark counts as not set up: "!123"
    // hides the offer just as an empty one does.
    Photographe2* phot = main->GetWebSvcPhotographer();
    if (!phot || phot->FacebookAppID().isEmpty() || phot->FacebookAppID().startsWith(QLatin1Char('!'))
        || phot->FacebookAppSecret().isEmpty())
        return false;
    return main->isZebfeatureOk(QStringLiteral("Facebook"));
}

void TCtrlPopupWebBrowserFacebook::OnOpen(IMainFrame* main)
{
    if (QGroupBox* box = popupGroupBox())
        box->setTitle(txtTitle().Text());
    btnPopUpWebBrowserAccept()->hide();
    auto* cfg = dynamic_cast<TConfig*>(main->Config());
    // Made before the base's OnOpen, because that calls startBrowser, which passes the graph to
    // the helper.
    fGraph = std::make_shared<TFacebookGraphPhoto>(
        QString(), cfg ? TFacebookEndpoints::FromConfig(*cfg) : TFacebookEndpoints::Default());
    // The popup owns the graph and the graph holds these callbacks. A strong pointer in them would
    // form a cycle and keep both alive; with the weak one, a callback that comes after the popup
    // is gone does nothing.
    std::weak_ptr<TCtrlCommonBase> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<TCtrlPopupWebBrowserFacebook>(weak.lock()); };
    fGraph->SetLoginReady([self](const IFacebookGraphRef& g) {
        if (auto p = self())
            p->GraphReady(g);
    });
    fGraph->SetLoginError([self](const IFacebookGraphRef& g, const std::exception* ex, const QString& code,
                                 const QString& reason, const QString& msg) {
        if (auto p = self())
            p->GraphError(g, ex, code, reason, msg);
    });
    fGraph->SetLoginCancel([self](const IFacebookGraphRef& g) {
        if (auto p = self())
            p->GraphCancel(g);
    });
    // Reset before the browser starts. An earlier closing leaves fStopping set, and with it the
    // answers of the new page would be dropped.
    fResultSeen = false;
    fScanBusy = false;
    fStopping = false;
    TCtrlPopupWebBrowserBase::OnOpen(main);
    fMain->orderMarkAsUsed();
    // The customer types his credentials into the page: on a touch screen
    // the on-screen keyboard comes up for the browser, and a tap on the
    // page brings it back once closed, as on any text field.
    if (Browser())
        Browser()->setProperty("takesText", true);
    if (fMain->HasTouchScreen() && Browser())
        TVirtualKeyboardService::Instance().ShowVirtualKeyboard(Browser());
}

void TCtrlPopupWebBrowserFacebook::startBrowser()
{
    // Made once per opening; stopBrowser frees it.
    if (!fWebBrowserInfo) {
        Photographe2* phot = fMain->GetWebSvcPhotographer();
        QString root = fMain->WebSvcRootUrl();
        // The slash is added only where it is missing, so a root ending in "lab" and one ending in
        // "lab/" both lead to "lab/facebook.aspx".
        if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        fWebBrowserInfo = std::make_unique<TWebBrowserFacebookHelper>(
            fGraph, phot ? phot->FacebookAppID() : QString(), phot ? phot->FacebookAppSecret() : QString(),
            root + QStringLiteral("facebook.aspx"));
        // The network's dialog sends the customer on to the lab's page.
        AllowOrigin(QUrl(root));
    }
    // The view must exist before Navigate can load anything into it. Without the browser module,
    // Navigate merely records the origin.
    TCtrlPopupWebBrowserBase::startBrowser();
    Navigate(QUrl(fWebBrowserInfo->StartUrl(QStringLiteral("user_photos"))));
}

void TCtrlPopupWebBrowserFacebook::stopBrowser()
{
    // A page answering a pending scan while the browser goes finds nothing
    // to read.
    fStopping = true;
    TCtrlPopupWebBrowserBase::stopBrowser();
    // Freed after the browser is stopped, so no new page answer can reach the missing helper.
    fWebBrowserInfo.reset();
}

QString TCtrlPopupWebBrowserFacebook::statusTextLoaded()
{
    return fResultSeen ? LangTexts::Media::ConnectedFacebook.Text() : QString();
}

void TCtrlPopupWebBrowserFacebook::PageScan()
{
    // One script runs at a time. A scan asked for while an answer is outstanding can be skipped,
    // since that answer starts the timer again itself. Once a result is seen, scanning ends for
    // this opening.
    if (!Browser() || fScanBusy || fResultSeen)
        return;
    // The page answers asynchronously; the popup may be gone by then.
    fScanBusy = true;
    std::weak_ptr<TCtrlCommonBase> weak = shared_from_this();
    WebEngineModule()->RunJavaScript(Browser(), resultScript(), [weak](const QVariant& v) {
        if (auto p = std::static_pointer_cast<TCtrlPopupWebBrowserFacebook>(weak.lock())) {
            if (p->fStopping)
                return;
            // Cleared before the values are handled, because they may lead to the next scan.
            p->fScanBusy = false;
            if (p->Opened() && p->Browser())
                p->onPageValues(v.toMap());
        }
    });
}

void TCtrlPopupWebBrowserFacebook::onPageValues(const QVariantMap& values)
{
    // Keeps the popup alive while an event closes it.
    auto keep = shared_from_this();
    // Three outcomes: a result ends the scanning, an exception counts as a result so that the same
    // bad page is not reported again, and anything else falls through to the next scan.
    try {
        // An id missing from the map reads as an empty text.
        const bool done = fWebBrowserInfo->ResponsePageScanOk(
            [&values](const QString& id) { return values.value(id).toString(); });
        if (done) {
            fResultSeen = true;
            lblPopUpWebBrowserStatus()->setText(LangTexts::Media::ConnectedFacebook.Text());
            return;
        }
    } catch (const std::exception& e) {
        // An invalid result page: shown, the popup stays open with its
        // cancel button.
        fResultSeen = true;
        LogError(QStringLiteral("TCtrlPopupWebBrowserFacebook.PageScan"), e);
        fMain->ShowError(ExceptionMessage(e), nullptr);
        return;
    }
    PageScanStart();
}

void TCtrlPopupWebBrowserFacebook::GraphReady(const IFacebookGraphRef& graph)
{
    // The main frame must also be a root container, and its "facebook:" folder must be a Facebook
    // root. If either is not so, top stays null and the session cannot be stored.
    auto* container = dynamic_cast<IQzfsRootContainer*>(fMain);
    IQzfsRootRef root = container ? container->RootFolder() : nullptr;
    auto top = root ? std::dynamic_pointer_cast<IQzfsFacebookRoot>(root->FolderFind(QStringLiteral("facebook:"))) : nullptr;
    if (!top)
        throw Exception(QStringLiteral("TCtrlPopupWebBrowserFacebook.GraphReady: no social-network source"));
    top->AddGraphSession(std::dynamic_pointer_cast<IFacebookGraphPhoto>(graph));
    closeQueued();
}

void TCtrlPopupWebBrowserFacebook::GraphError(const IFacebookGraphRef&, const std::exception*,
                                              const QString& errorCode, const QString& errorReasonCode,
                                              const QString& errorMsg)
{
    // The log gets both codes and the message; the customer is shown the message alone.
    LogError(QStringLiteral("facebook error: ") + errorCode + QLatin1Char('/') + errorReasonCode + QLatin1Char(':')
             + errorMsg);
    std::weak_ptr<TCtrlCommonBase> weak = shared_from_this();
    fMain->ShowError(TLangTextBase::Format(LangTexts::Media::ConnectionFacebookFailedError.Text(), { errorMsg }),
                     [weak] {
                         if (auto p = weak.lock())
                             std::static_pointer_cast<TCtrlPopupWebBrowserFacebook>(p)->Close();
                     });
}

void TCtrlPopupWebBrowserFacebook::GraphCancel(const IFacebookGraphRef&)
{
    closeQueued();
}

void TCtrlPopupWebBrowserFacebook::closeQueued()
{
    // Closing frees the graph and the helper, and this may be called from within one of them, so
    // the closing waits in the GUI queue. By then the customer may have closed the popup himself,
    // hence the weak pointer and the test of Opened().
    std::weak_ptr<TCtrlCommonBase> weak = shared_from_this();
    fMain->GuiQueueAddCall(
        [weak] {
            if (auto p = std::static_pointer_cast<TCtrlPopupWebBrowserFacebook>(weak.lock()))
                if (p->Opened())
                    p->Close();
        },
        true, {});
}

void TCtrlPopupWebBrowserFacebook::OnClose()
{
    // Goes first: it stops the browser and frees the helper that was given the graph, before the
    // popup lets go of the graph.
    TCtrlPopupWebBrowserBase::OnClose();
    fGraph.reset();
    if (fMain && fMain->HasTouchScreen()) {
        TVirtualKeyboardService::Instance().HideVirtualKeyboard();
        TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode::Always);
    }
}
