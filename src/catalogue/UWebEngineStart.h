#pragma once
// How the program's embedded browser starts on this machine.
//
// The browser runs each page in a sandbox. A process running as root (as a
// store machine is often set up), or a system that lets no process make a
// user namespace, cannot give it one, and the engine then ends the whole
// program at the first page it opens, with nothing in the log. So the
// program decides once, before the engine starts, whether the pages get
// their sandbox, and says so in the log; a page whose process dies later is
// told to the customer and to the log.
//
// The browser itself is in the module kiosk_web, loaded the first time a
// page is shown (WebEngineModule).
#include <QString>

class IKioskWebEngine;

// What the engine can be given on this machine.
struct TWebEngineSandbox {
    bool on = true;
    // Why the pages run without it (empty while it is on).
    QString reason;
};

// The decision from what the machine offers: the sandbox stays on wherever
// it can work; switched off already (by the machine's administrator) stays
// off.
TWebEngineSandbox WebEngineSandboxDecide(bool runningAsRoot, bool userNamespaces, bool offAlready);

// Decides for this process and prepares the engine for it. Runs before the
// application object (the engine shares its OpenGL contexts, which must be
// asked for first) and before any page; a second call changes nothing.
void WebEngineStartPrepare();
// The decision taken by WebEngineStartPrepare.
const TWebEngineSandbox& WebEngineSandboxTaken();
// Writes the decision to the log, once in the process's life (the log opens
// after the application object).
void WebEngineStartLog();

// The embedded browser, its module loaded on the first call; null (and
// one ERROR line in the log) when the module cannot be loaded. Main thread.
IKioskWebEngine* WebEngineModule();
