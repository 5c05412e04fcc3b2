#pragma once
// What every module (a shared library beside the executable, loaded on first
// use) and the program that loads it agree on, beside the module's own entry.
//
// A module and the program are built together, but they are files of their
// own: an update may replace one and not the other, and a module may have
// been built against a newer library than the machine has. A module of
// another interface would be called as if it were of this one (a table of
// functions of another length, an object of another class), and a symbol the
// machine lacks would end the process at its first call. So each module
// exports, beside its entry, the function KioskModuleInterface that returns
// the version of the interface it was built with, and the program loads a
// module only when that is the version it was built with, all of the
// module's symbols resolved at load.
//
// Whoever changes a module's interface header (a function, a member, a type,
// a type of a library it hands over) gives that module a new number below.

// The function every module exports: the interface version it implements.
#define KIOSK_MODULE_INTERFACE_ENTRY "KioskModuleInterface"
extern "C" {
using TKioskModuleInterfaceEntry = int (*)();
}

// The interface versions of the modules, one place for all of them.
constexpr int kKioskHttpInterface = 1; // kiosk_http: IKioskHttp.h
constexpr int kKioskSoundInterface = 1; // kiosk_sound: IKioskSound.h
constexpr int kKioskWebEngineInterface = 1; // kiosk_web: IKioskWebEngine.h

// In a module's source: the module implements this interface version.
#define KIOSK_MODULE_INTERFACE(version)                                                             \
    extern "C" __attribute__((visibility("default"))) int KioskModuleInterface() { return (version); }
