#pragma once
// The browser view of a web-page popup, as the embedded browser's module
// made it, for the tests that read or drive its page.
#include "UCtrlPopupWebBrowserBase.h"

#include <QWebEngineView>

inline QWebEngineView* WebView(const TCtrlPopupWebBrowserBase& popup)
{
    return qobject_cast<QWebEngineView*>(popup.Browser());
}
