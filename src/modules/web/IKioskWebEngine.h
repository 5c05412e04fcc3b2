#pragma once
// The embedded browser, as the program's web-page popups use it. It lives in
// a module of its own (kiosk_web, a shared library beside the executable)
// that the program loads the first time a page is shown: the browser's
// libraries are the largest the program has, and mapping them at every start
// made the customer wait for them before the home screen although most
// customers never open a page. The module depends on Qt only; it reports
// back through the callbacks it is given.
#include "../IKioskModule.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;

// What the page of a view tells its owner. Each is optional; all are called
// on the main thread.
struct TWebPageEvents {
    // Asked before the page goes anywhere; false refuses the navigation.
    std::function<bool(const QUrl& url)> allow;
    std::function<void()> loadStarted;
    std::function<void(bool ok)> loadFinished;
    // The page's process ended by itself: how ("ended", "failed", "crashed",
    // "was killed") and its exit code.
    std::function<void(const QString& how, int exitCode)> processEnded;
};

class IKioskWebEngine {
public:
    virtual ~IKioskWebEngine() = default;

    // A new browser view (object name "WebBrowser"), without a parent.
    virtual QWidget* ViewMake() = 0;
    // A browsing profile off the record: its cache and cookies stay in
    // memory. The caller owns it; it must outlive the pages made with it.
    virtual QObject* ProfileMake() = 0;
    // Drops the profile's cache and cookies.
    virtual void ProfileClear(QObject* profile) = 0;
    // Gives the view a new page of the profile (local storage on) that
    // reports to events; the view's earlier page made here is freed.
    virtual void PageOpen(QWidget* view, QObject* profile, TWebPageEvents events) = 0;
    // The view's page reports nothing more (its navigations are no longer
    // asked about).
    virtual void PageMute(QWidget* view) = 0;
    virtual void Load(QWidget* view, const QUrl& url) = 0;
    virtual QUrl Url(QWidget* view) = 0;
    virtual void Stop(QWidget* view) = 0;
    // Runs the script in the view's page; the answer comes later.
    virtual void RunJavaScript(QWidget* view, const QString& script, std::function<void(const QVariant&)> answer) = 0;
};

// The module's entry: its one engine object (made on the first call).
#define KIOSK_WEB_ENGINE_ENTRY "KioskWebEngine"
extern "C" {
using TKioskWebEngineEntry = IKioskWebEngine* (*)();
}
