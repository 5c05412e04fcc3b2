#pragma once
// Named hooks: what a lower library needs of the program (a popup class, a
// provider, a file dialog) and leaves for the program's assembly to fill.
//
//   inline TKioskHook<void(IMainFrame* main, ICtrlImageEditor* host)> ImageEditorOpen { "ImageEditorOpen" };
//
// Every hook knows its name and registers itself in one process-wide list
// when it is constructed. Once the kiosk has started, the assembly asks the
// list for the hooks still empty (TKioskHooks::Check): each is logged at
// FATAL, and in strict mode (the test programs) the start is refused, so a
// forgotten piece is found at start-up, never when a customer taps.
//
// A hook is filled on the main thread before the kiosk starts and read
// afterwards; it is not meant to change while workers call it.
#include "UAppExceptions.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class TKioskHookBase {
public:
    explicit TKioskHookBase(const char* name);
    virtual ~TKioskHookBase();
    TKioskHookBase(const TKioskHookBase&) = delete;
    TKioskHookBase& operator=(const TKioskHookBase&) = delete;

    QString Name() const { return QString::fromLatin1(fName); }
    virtual bool IsSet() const = 0;

protected:
    // "<name>: hook not set by the program's assembly".
    [[noreturn]] void raiseEmpty() const;

private:
    const char* fName;
};

template <class Signature>
class TKioskHook;

template <class R, class... Args>
class TKioskHook<R(Args...)> : public TKioskHookBase {
public:
    using Function = std::function<R(Args...)>;
    using TKioskHookBase::TKioskHookBase;

    void Set(Function fn) { fFn = std::move(fn); }
    bool IsSet() const override { return bool(fFn); }
    explicit operator bool() const { return IsSet(); }
    const Function& Get() const { return fFn; }

    // Calls the hook; an empty one raises an exception naming it.
    R operator()(Args... args) const
    {
        if (!fFn)
            raiseEmpty();
        return fFn(std::forward<Args>(args)...);
    }

private:
    Function fFn;
};

// The list of every hook of the process.
class TKioskHooks {
public:
    // The names of every hook, sorted.
    static QStringList Names();
    // The names of the hooks still empty, sorted.
    static QStringList Empty();
    // The hook of that name, null when none.
    static TKioskHookBase* Find(const QString& name);
    // Logs every empty hook at FATAL ("TKioskHooks.Check: hook not set:
    // <name>"); in strict mode then raises an exception naming them all.
    // Returns the empty names.
    static QStringList Check();
    // Strict mode: the test programs refuse a kiosk that starts with an
    // empty hook.
    static void SetStrict(bool strict);
    static bool Strict();
};
