// A module as another build of the program may leave beside it, loaded by
// the program's module loader in the tests. Built several times, each time
// with other definitions: the interface version it tells (none when
// KIOSK_TEST_MODULE_INTERFACE is not defined) and whether its entry calls a
// function that no library of the machine has.
#include "IKioskModule.h"

#ifdef KIOSK_TEST_MODULE_INTERFACE
KIOSK_MODULE_INTERFACE(KIOSK_TEST_MODULE_INTERFACE)
#endif

#ifdef KIOSK_TEST_MODULE_UNRESOLVED
// Only a newer library than the machine's would have it.
extern "C" int KioskTestModuleOfANewerLibrary();
#endif

extern "C" __attribute__((visibility("default"))) int KioskTestModuleAnswer()
{
#ifdef KIOSK_TEST_MODULE_UNRESOLVED
    return KioskTestModuleOfANewerLibrary();
#else
    return 42;
#endif
}
