// The module kiosk_web: the embedded browser behind IKioskWebEngine. It links
// Qt's browser and nothing of the program.
#include "IKioskWebEngine.h"

#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

QString terminationName(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("ended");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("failed");
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("crashed");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("was killed");
    }
    return QStringLiteral("ended");
}

// The page of a view: it asks its owner before going anywhere and tells it
// how loading goes.
class TGuardedPage : public QWebEnginePage {
public:
    TGuardedPage(QWebEngineProfile* profile, QObject* parent, TWebPageEvents events)
        : QWebEnginePage(profile, parent)
        , fEvents(std::move(events))
    {
        settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
        connect(this, &QWebEnginePage::loadStarted, this, [this] {
            if (fEvents.loadStarted)
                fEvents.loadStarted();
        });
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (fEvents.loadFinished)
                fEvents.loadFinished(ok);
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](RenderProcessTerminationStatus status, int code) {
                    if (fEvents.processEnded)
                        fEvents.processEnded(terminationName(status), code);
                });
    }
    void Mute() { fEvents = {}; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return !fEvents.allow || fEvents.allow(url);
    }

private:
    TWebPageEvents fEvents;
};

QWebEngineView* viewOf(QWidget* view)
{
    return qobject_cast<QWebEngineView*>(view);
}

// The view's page made here (a child of the view); asking the view for its
// page would make it a default one.
TGuardedPage* guardedPageOf(QWidget* view)
{
    QWebEngineView* v = viewOf(view);
    return v ? v->findChild<TGuardedPage*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

class TKioskWebEngine final : public IKioskWebEngine {
public:
    QWidget* ViewMake() override
    {
        auto* view = new QWebEngineView;
        view->setObjectName(QStringLiteral("WebBrowser"));
        return view;
    }

    QObject* ProfileMake() override
    {
        // No storage name: off the record, nothing ever reaches the disk.
        auto* profile = new QWebEngineProfile();
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return profile;
    }

    void ProfileClear(QObject* profile) override
    {
        auto* p = qobject_cast<QWebEngineProfile*>(profile);
        if (!p)
            return;
        p->clearHttpCache();
        if (p->cookieStore())
            p->cookieStore()->deleteAllCookies();
    }

    void PageOpen(QWidget* view, QObject* profile, TWebPageEvents events) override
    {
        QWebEngineView* v = viewOf(view);
        auto* p = qobject_cast<QWebEngineProfile*>(profile);
        if (!v || !p)
            return;
        // The view frees a page it made itself; a guarded page of an
        // earlier opening is freed here.
        TGuardedPage* earlier = guardedPageOf(view);
        v->setPage(new TGuardedPage(p, v, std::move(events)));
        delete earlier;
    }

    void PageMute(QWidget* view) override
    {
        if (TGuardedPage* page = guardedPageOf(view))
            page->Mute();
    }

    void Load(QWidget* view, const QUrl& url) override
    {
        if (QWebEngineView* v = viewOf(view))
            v->setUrl(url);
    }

    QUrl Url(QWidget* view) override
    {
        QWebEngineView* v = viewOf(view);
        return v ? v->url() : QUrl();
    }

    void Stop(QWidget* view) override
    {
        if (QWebEngineView* v = viewOf(view))
            v->stop();
    }

    void RunJavaScript(QWidget* view, const QString& script, std::function<void(const QVariant&)> answer) override
    {
        QWebEngineView* v = viewOf(view);
        if (!v) {
            if (answer)
                answer(QVariant());
            return;
        }
        v->page()->runJavaScript(script, [answer = std::move(answer)](const QVariant& value) {
            if (answer)
                answer(value);
        });
    }
};

} // namespace

KIOSK_MODULE_INTERFACE(kKioskWebEngineInterface)

extern "C" Q_DECL_EXPORT IKioskWebEngine* KioskWebEngine()
{
    static TKioskWebEngine engine;
    return &engine;
}
