#include "UKioskHook.h"

#include "UDebug.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Hooks live in static storage of every library: the list is reached
// through a function so that it exists before the first hook registers.
struct THookList {
    std::mutex lock;
    std::vector<TKioskHookBase*> hooks;
};

THookList& hookList()
{
    static THookList list;
    return list;
}

std::atomic<bool> gStrict { false };

} // namespace

TKioskHookBase::TKioskHookBase(const char* name)
    : fName(name)
{
    THookList& list = hookList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.hooks.push_back(this);
}

TKioskHookBase::~TKioskHookBase()
{
    THookList& list = hookList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.hooks.erase(std::remove(list.hooks.begin(), list.hooks.end(), this), list.hooks.end());
}

void TKioskHookBase::raiseEmpty() const
{
    throw Exception(Name() + QStringLiteral(": hook not set by the program's assembly"));
}

QStringList TKioskHooks::Names()
{
    THookList& list = hookList();
    std::lock_guard<std::mutex> guard(list.lock);
    QStringList names;
    for (const TKioskHookBase* h : list.hooks)
        names << h->Name();
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList TKioskHooks::Empty()
{
    THookList& list = hookList();
    std::lock_guard<std::mutex> guard(list.lock);
    QStringList names;
    for (const TKioskHookBase* h : list.hooks)
        if (!h->IsSet())
            names << h->Name();
    names.sort();
    names.removeDuplicates();
    return names;
}

TKioskHookBase* TKioskHooks::Find(const QString& name)
{
    THookList& list = hookList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (TKioskHookBase* h : list.hooks)
        if (h->Name() == name)
            return h;
    return nullptr;
}

QStringList TKioskHooks::Check()
{
    const QStringList empty = Empty();
    for (const QString& name : empty)
        LogFatal(QStringLiteral("TKioskHooks.Check: hook not set: ") + name);
    if (!empty.isEmpty() && Strict())
        throw Exception(QStringLiteral("TKioskHooks.Check: hooks not set: ") + empty.join(QStringLiteral(", ")));
    return empty;
}

void TKioskHooks::SetStrict(bool strict)
{
    gStrict = strict;
}

bool TKioskHooks::Strict()
{
    return gStrict;
}
