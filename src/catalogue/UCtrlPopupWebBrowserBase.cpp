/*
 * Runs an embedded web page from the opening of its popup to the closing. OnOpen shows the box and
 * calls startBrowser, which takes or makes a view and ties the page's events to the popup; a load
 * that ends well arms the scan timer, whose timeout runs the subclass's PageScan. OnClose calls
 * stopBrowser, which cuts the events before the view is parked or freed. The customers' profile
 * and the parked view are shared by the popups through browserState, and a page has to go before
 * its profile does.
 */
#include "UCtrlPopupWebBrowserBase.h"

#include "IKioskWebEngine.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UPopupPanel.h"
#include "UWebEngineStart.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
TLangText& txtBrowserTitle = TLangText::Create(QStringLiteral("WebBrowser"));
TLangText& txtBrowserCancel = TLangText::Create(QStringLiteral("Cancel"));
TLangText& txtBrowserAgree = TLangText::Create(QStringLiteral("Agree"));
TLangText& txtBrowserLoading = TLangText::Create(QStringLiteral("Loading page..."));
TLangText& txtBrowserLoaded = TLangText::Create(QStringLiteral("Page loaded, please follow statements..."));
TLangText& txtBrowserLoadError = TLangText::Create(QStringLiteral("Page load error !"));

constexpr int kPageScanMs = 100;
constexpr int kBrowserBarH = 57;

// Cuts the address down to scheme, host and port in lower case, so that origins compare as plain
// text: a path such as /pay?id=1 and a user name fall away, while a port written in the address
// stays and makes another origin. An empty address gives an empty text.
QString browserOriginOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toLower();
}

// Shared by the popups. The profile is a plain pointer that ClearCache has to reset; the spare is
// guarded and reads as null if the widget is deleted elsewhere.
struct TBrowserState {
    QObject* profile = nullptr;
    QPointer<QWidget> spare;
    int viewsCreated = 0;
};
TBrowserState& browserState()
{
    static TBrowserState s;
    return s;
}

// Script text of a string value.
QString browserJsString(const QString& s)
{
    QString out = s;
    // Backslashes are doubled first; done after the quotes, this step would also double the
    // backslash just put before each quote. The text it's becomes 'it\'s', outer quotes included.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}
} // namespace

// ---------------------------------------------------------------------------
// Customers' browsing

QObject* TCtrlPopupWebBrowserBase::CustomerProfile()
{
    TBrowserState& s = browserState();
    if (!s.profile) {
        // Without the module nothing is stored, so a later call tries again.
        if (IKioskWebEngine* engine = WebEngineModule())
            s.profile = engine->ProfileMake();
    }
    return s.profile;
}

void TCtrlPopupWebBrowserBase::ClearCache()
{
    TBrowserState& s = browserState();
    if (!s.profile)
        return;
    // The spare's page belongs to the old profile: it goes first.
    if (s.spare) {
        delete s.spare.data();
        s.spare = nullptr;
    }
    QObject* old = s.profile;
    // Reset before the old profile is cleared, so that CustomerProfile makes a new one from here
    // on.
    s.profile = nullptr;
    // A profile exists only once the module is loaded.
    WebEngineModule()->ProfileClear(old);
    // Views of an open popup may still hold pages of it.
    old->deleteLater();
}

void TCtrlPopupWebBrowserBase::ClearCacheNoThrow()
{
    try {
        ClearCache();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlPopupWebBrowserBase.ClearCache"), e);
    }
}

void TCtrlPopupWebBrowserBase::WebBrowserDestroy()
{
    try {
        TBrowserState& s = browserState();
        // The profile stays. A popup opened later finds no spare and makes a new view.
        delete s.spare.data();
        s.spare = nullptr;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TCtrlPopupWebBrowserBase.WebBrowserDestroy"), e);
    }
}

int TCtrlPopupWebBrowserBase::ViewsCreated()
{
    return browserState().viewsCreated;
}

double TCtrlPopupWebBrowserBase::BarScale(double w, double h, double b)
{
    // Starts at 1, so the bar is never enlarged. A width under 500 gives w / 500, a bar over a
    // tenth of the height is cut to that tenth, and the smaller factor wins: 400 x 500 with a bar
    // of 57 gives 0.8 from the width and 50 / 57 = 0.88 from the height, so 0.8.
    double s = 1;
    if (w < 500)
        s = w / 500;
    if (b > h / 10)
        s = std::min(s, (h / 10) / b);
    return s;
}

// ---------------------------------------------------------------------------
// The popup

TCtrlPopupWebBrowserBase::TCtrlPopupWebBrowserBase(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus)
    : TCtrlPopupHard(main, bg, newFocus)
{
    // Defaults that a subclass can replace in its own constructor, which runs after this one.
    fOriginalWidth = 1200;
    fOriginalHeight = 780;
    fMarginsWidth = 20;
    fMarginsHeight = 40;
    fBox = new QGroupBox(txtBrowserTitle.Text(), bg);
    fBox->setObjectName(QStringLiteral("gbPopUpWebBrowserBase"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(3, 60, 3, 8);
    fContent = new QWidget(fBox);
    fContent->setObjectName(QStringLiteral("layPopUpWebBrowserContent"));
    auto* cl = new QVBoxLayout(fContent);
    cl->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the page the height that the button bar leaves.
    lay->addWidget(fContent, 1);
    fButtonBar = new QWidget(fBox);
    fButtonBar->setObjectName(QStringLiteral("layPopUpWebBrowserBtn"));
    // At least the bar's own height; taller where the style makes the
    // buttons taller, so that they are never cut at the popup's bottom.
    fButtonBar->setMinimumHeight(kBrowserBarH);
    auto* bl = new QHBoxLayout(fButtonBar);
    bl->setContentsMargins(0, 0, 0, 0);
    fCancel = new QPushButton(txtBrowserCancel.Text(), fButtonBar);
    fCancel->setObjectName(QStringLiteral("btnPopUpWebBrowserCancel"));
    KioskSetStyleLookup(fCancel, QStringLiteral("BackBtnPrevious"));
    fStatus = new QLabel(QStringLiteral("..."), fButtonBar);
    fStatus->setObjectName(QStringLiteral("lblPopUpWebBrowserStatus"));
    fStatus->setContentsMargins(20, 5, 20, 5);
    fAccept = new QPushButton(txtBrowserAgree.Text(), fButtonBar);
    fAccept->setObjectName(QStringLiteral("btnPopUpWebBrowserAccept"));
    KioskSetStyleLookup(fAccept, QStringLiteral("BackBtnNext"));
    fAccept->hide();
    bl->addWidget(fCancel);
    bl->addWidget(fStatus, 1);
    bl->addWidget(fAccept);
    lay->addWidget(fButtonBar);
    fBox->hide();
}

TCtrlPopupWebBrowserBase::~TCtrlPopupWebBrowserBase()
{
    // A popup freed without closing still parks its view.
    try {
        // In a destructor the call reaches this class's stopBrowser, not a subclass's override:
        // whatever an override does beyond it must be done in the subclass's own destructor.
        stopBrowser();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlPopupWebBrowserBase.Destroy"), e);
    }
    // The box is a child of the background panel. If the panel went first, the guarded pointer is
    // already null.
    if (fBox)
        fBox->deleteLater();
}

QGroupBox* TCtrlPopupWebBrowserBase::popupGroupBox()
{
    return fBox.data();
}

QString TCtrlPopupWebBrowserBase::statusTextLoading()
{
    return txtBrowserLoading.Text();
}

QString TCtrlPopupWebBrowserBase::statusTextLoaded()
{
    return txtBrowserLoaded.Text();
}

QString TCtrlPopupWebBrowserBase::statusTextLoadError()
{
    return txtBrowserLoadError.Text();
}

void TCtrlPopupWebBrowserBase::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
    // Connected at each opening and cut again in OnClose; otherwise a reopened popup would handle
    // one click twice.
    QObject::connect(fCancel, &QPushButton::clicked, fCancel, [this] { ButtonCloseClick(); });
    fStatus->setText(QStringLiteral("..."));
    // Comes last because an override may navigate at once, and the load's events write to the
    // status line set above.
    startBrowser();
}

void TCtrlPopupWebBrowserBase::startBrowser()
{
    // A browser that is already running is kept, with its page.
    if (fWebBrowser)
        return;
    IKioskWebEngine* engine = WebEngineModule();
    if (!engine) {
        // Logged where the module failed to load; the customer reads why
        // there is no page.
        fStatus->setText(statusTextLoadError());
        return;
    }
    LogDebugFmt(QStringLiteral("%s.startBrowser: start %s"), { ClassName(), AppMemoryUsageStr() });
    TBrowserState& s = browserState();
    QWidget* view = nullptr;
    QObject* profile = nullptr;
    if (fPrivateProfile) {
        // A view of its own: the spare's page belongs to the customers'
        // profile.
        fOwnProfile = engine->ProfileMake();
        profile = fOwnProfile;
        view = engine->ViewMake();
        ++s.viewsCreated;
    } else {
        view = s.spare;
        // Taken out of the shared state at once, so that a second popup opened meanwhile makes its
        // own view and does not grab this one.
        s.spare = nullptr;
        if (!view) {
            view = engine->ViewMake();
            ++s.viewsCreated;
        }
        // A page of the current customer's profile (a spare from an
        // earlier customer was dropped with its profile).
        profile = CustomerProfile();
    }
    TWebPageEvents events;
    // The first three handlers hold a bare pointer to the popup, so the page must be muted before
    // the popup goes; stopBrowser does that.
    events.allow = [this](const QUrl& url) {
        if (NavigationAllowed(url))
            return true;
        LogInfo(QStringLiteral("TCtrlPopupWebBrowserBase: navigation refused to ") + url.toString());
        return false;
    };
    events.loadStarted = [this] { WebBrowserDidStartLoad(); };
    events.loadFinished = [this](bool ok) { WebBrowserDidFinishLoad(ok); };
    // A page whose process ends by itself (it could not start, it crashed
    // or was killed) is told to the log and to the customer, who would
    // otherwise face an empty page.
    events.processEnded = [owner = ClassName(), label = QPointer<QLabel>(fStatus.data())](const QString& how, int code) {
        // Works on a copy of the class name and a guarded label pointer, not on the popup itself.
        // That is why it shows the fixed text and not the one from the virtual
        // statusTextLoadError.
        LogErrorFmt(QStringLiteral("%s: the web page's process %s (exit code %d)"), { owner, how, code });
        if (label)
            label->setText(txtBrowserLoadError.Text());
    };
    engine->PageOpen(view, profile, std::move(events));
    fWebBrowser = view;
    // Stays hidden until a load ends well and WebBrowserDidFinishLoad shows it.
    view->hide();
    view->setParent(fContent);
    fContent->layout()->addWidget(view);
    LogDebugFmt(QStringLiteral("%s.startBrowser: end %s"), { ClassName(), AppMemoryUsageStr() });
}

void TCtrlPopupWebBrowserBase::stopBrowser()
{
    // Dropped ahead of the check below, so that a pending scan is cancelled whether or not a
    // browser is running.
    fTimerPageScan.reset();
    if (!fWebBrowser)
        return;
    LogDebugFmt(QStringLiteral("%s.stopBrowser: start %s"), { ClassName(), AppMemoryUsageStr() });
    QWidget* view = fWebBrowser;
    // Cleared before the page is stopped: Browser() answers null from here on, and a second call,
    // such as the destructor's after OnClose, returns early.
    fWebBrowser = nullptr;
    // A browser runs only once the module is loaded.
    IKioskWebEngine* engine = WebEngineModule();
    // The page tells this popup nothing more.
    engine->PageMute(view);
    view->hide();
    engine->Stop(view);
    // Taken out of the popup's widgets, since a child would be deleted together with the box and
    // could not be parked.
    view->setParent(nullptr);
    if (fOwnProfile) {
        // The page (a child of the view) goes before its profile, which
        // must outlive every page.
        delete view;
        delete fOwnProfile;
        fOwnProfile = nullptr;
    } else {
        TBrowserState& s = browserState();
        // One spare is kept at most. When two popups were open together, the view of the one
        // closed last replaces the other.
        delete s.spare.data();
        s.spare = view;
    }
    LogDebugFmt(QStringLiteral("%s.stopBrowser: end %s"), { ClassName(), AppMemoryUsageStr() });
}

QObject* TCtrlPopupWebBrowserBase::BrowserProfile() const
{
    if (!fWebBrowser)
        return nullptr;
    return fOwnProfile ? fOwnProfile : CustomerProfile();
}

void TCtrlPopupWebBrowserBase::Navigate(const QUrl& url)
{
    // Must precede the load, because the page's allow handler checks the address against this
    // list.
    AllowOrigin(url);
    if (fWebBrowser)
        WebEngineModule()->Load(fWebBrowser, url);
}

void TCtrlPopupWebBrowserBase::AllowOrigin(const QUrl& url)
{
    // An address without an origin is ignored, and an origin already listed is not added twice.
    const QString origin = browserOriginOf(url);
    if (!origin.isEmpty() && !fAllowedOrigins.contains(origin))
        fAllowedOrigins << origin;
}

bool TCtrlPopupWebBrowserBase::NavigationAllowed(const QUrl& url) const
{
    // These two schemes name no host that could be compared. Other addresses must match a listed
    // origin exactly, so a subdomain has to be allowed by itself.
    if (url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data"))
        return true;
    return fAllowedOrigins.contains(browserOriginOf(url));
}

void TCtrlPopupWebBrowserBase::WebBrowserDidStartLoad()
{
    fStatus->setText(statusTextLoading());
}

void TCtrlPopupWebBrowserBase::WebBrowserDidFinishLoad(bool ok)
{
    if (!ok) {
        WebBrowserDidFailLoad();
        return;
    }
    fStatus->setText(statusTextLoaded());
    // While another popup covers this one the view stays hidden; OnCoveredByPopup shows it later.
    if (fWebBrowser && !fPopupBgEffect)
        fWebBrowser->show();
    // Each load that ends well asks for a scan, so a page reached through a redirect is looked at
    // too.
    PageScanStart();
}

void TCtrlPopupWebBrowserBase::WebBrowserDidFailLoad()
{
    fStatus->setText(statusTextLoadError());
}

void TCtrlPopupWebBrowserBase::PageScanStart()
{
    // The timer fires once per start, so PageScan decides whether another scan follows. Starting
    // it while it is pending begins the 100 ms again, and scans do not pile up.
    if (!fTimerPageScan) {
        fTimerPageScan = std::make_unique<QTimer>();
        fTimerPageScan->setInterval(kPageScanMs);
        fTimerPageScan->setSingleShot(true);
        QObject::connect(fTimerPageScan.get(), &QTimer::timeout, fTimerPageScan.get(), [this] {
            // An exception must not escape into Qt's event loop. After one, scanning rests until
            // PageScanStart is called again.
            try {
                PageScan();
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TCtrlPopupWebBrowserBase.PageScan"), e);
            }
        });
    }
    fTimerPageScan->start();
}

void TCtrlPopupWebBrowserBase::EvaluateJavaScriptGet(const QString& script, TReturnCb cb)
{
    if (!fWebBrowser) {
        if (cb)
            cb(QString());
        return;
    }
    // The answer may come after the popup is gone; it is then dropped and the callback is not
    // called.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    WebEngineModule()->RunJavaScript(fWebBrowser, script, [weak, cb](const QVariant& v) {
        if (weak.lock() && cb)
            cb(v.isNull() ? QString() : v.toString());
    });
}

void TCtrlPopupWebBrowserBase::GetTagValue(const QString& tagName, const QString& valueName, TReturnCb cb)
{
    // Both names are quoted by browserJsString, so a quote in them cannot end the script's string.
    // The two-argument arg() fills both places in one pass, so a "%2" inside tagName stays as it
    // is.
    EvaluateJavaScriptGet(QStringLiteral("(function(){var e=document.getElementById(%1);"
                                         "var v=e?e.getAttribute(%2):null;return v===null?'':String(v);})()")
                              .arg(browserJsString(tagName), browserJsString(valueName)),
                          std::move(cb));
}

void TCtrlPopupWebBrowserBase::GetHTMLSource(TReturnCb cb)
{
    EvaluateJavaScriptGet(QStringLiteral("document.body?document.body.innerHTML:''"), std::move(cb));
}

void TCtrlPopupWebBrowserBase::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    if (!fButtonBar || !fbg)
        return;
    QWidget* window = fbg->window();
    const double s = BarScale(window->width(), window->height(), kBrowserBarH);
    // The scale starts at 1, so the buttons keep their natural width until a small window changes
    // it. A window of 400 x 600 gives 0.8: a bar at least 46 high and buttons 140 wide.
    if (s == fBarScale)
        return;
    fBarScale = s;
    fButtonBar->setMinimumHeight(int(std::lround(kBrowserBarH * s)));
    for (QPushButton* b : { fCancel.data(), fAccept.data() })
        b->setFixedWidth(int(std::lround(175 * s)));
}

void TCtrlPopupWebBrowserBase::OnCoveredByPopup(bool covered)
{
    // Remembered as well as applied, because a load may end while the popup is covered.
    fPopupBgEffect = covered;
    // The page would otherwise paint over the popup above.
    if (fWebBrowser)
        fWebBrowser->setVisible(!covered);
}

void TCtrlPopupWebBrowserBase::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    // Cuts every connection to the button's click, including one made outside this class.
    QObject::disconnect(fCancel, &QPushButton::clicked, nullptr, nullptr);
    stopBrowser();
}
