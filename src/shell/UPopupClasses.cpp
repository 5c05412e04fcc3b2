/*
 * Expands the single popup list twice, first into the global hook objects and then into a table of
 * their addresses that ByName searches, so a line added to the list reaches both.
 */
#include "UPopupClasses.h"

namespace PopupClasses {
#define KIOSK_POPUP_CLASS(Class, Panel) TPopupClass Class { "PopupClasses." #Class, #Class, Panel };
#include "UPopupClassesList.h"
#undef KIOSK_POPUP_CLASS
} // namespace PopupClasses

TPopupClass::TPopupClass(const char* hookName, const char* className, const char* panelName)
    : TKioskHook(hookName)
    , fClassName(className)
    , fPanelName(panelName)
{
}

const std::vector<TPopupClass*>& TPopupClass::All()
{
    // Built on the first call, in the order of the list.
    static const std::vector<TPopupClass*> all {
#define KIOSK_POPUP_CLASS(Class, Panel) &PopupClasses::Class,
#include "UPopupClassesList.h"
#undef KIOSK_POPUP_CLASS
    };
    return all;
}

TPopupClass* TPopupClass::ByName(const QString& className)
{
    for (TPopupClass* c : All())
        if (c->ClassName() == className)
            return c;
    return nullptr;
}
