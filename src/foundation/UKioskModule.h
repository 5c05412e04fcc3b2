#pragma once
// Modules of the program loaded on first use: shared libraries named
// lib<name>.so beside the executable, each with one entry function. The
// program's large optional parts (the embedded browser, the media player)
// live in them, so that their libraries are mapped only when a customer
// first needs them, not at every start.
#include <QString>

// The module's entry function, loaded once per process and kept; null when
// the module or its entry cannot be loaded, with the reason in error. A
// module is loaded only with every symbol it needs resolved, and only when it
// implements interfaceVersion (its KioskModuleInterface, IKioskModule.h): a
// module of another build is refused as a missing one is. Main thread or any
// thread.
void* KioskModuleEntry(const QString& name, const char* entry, int interfaceVersion, QString& error);
// Where the module is looked for: the file the reasons of KioskModuleEntry
// are about.
QString KioskModulePath(const QString& name);
