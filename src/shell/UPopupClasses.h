#pragma once
// The popups that the shell and the screen libraries open by class name:
// the controller classes live in libraries above the one that pushes them,
// so each class is one named hook here, filled by the program's assembly
// with the factory of its controller, and it knows the background panel it
// opens on:
//
//   PopupClasses::TCtrlPopupHelp.Set([](IMainFrame* main, TPopupPanel* bg) { ... });
//   tools->popupPush(PopupClasses::TCtrlPopupHelp);
//
// A class left empty is reported when the kiosk starts (TKioskHooks).
#include "IMainFrame.h"
#include "UKioskHook.h"

#include <vector>

class TPopupPanel;

using TPopupFactory = std::function<IMainPopupControllerRef(IMainFrame* main, TPopupPanel* bg)>;

class TPopupClass : public TKioskHook<IMainPopupControllerRef(IMainFrame* main, TPopupPanel* bg)> {
public:
    // Literals, which live as long as the class: the hook's name
    // ("PopupClasses.<class>"), the controller class and its panel.
    TPopupClass(const char* hookName, const char* className, const char* panelName);

    QString ClassName() const { return QString::fromLatin1(fClassName); }
    QString PanelName() const { return QString::fromLatin1(fPanelName); }

    // Every popup class, in the order of this list.
    static const std::vector<TPopupClass*>& All();
    // The class of that controller name; null when none.
    static TPopupClass* ByName(const QString& className);

private:
    const char* fClassName;
    const char* fPanelName;
};

namespace PopupClasses {
#define KIOSK_POPUP_CLASS(Class, Panel) extern TPopupClass Class;
#include "UPopupClassesList.h"
#undef KIOSK_POPUP_CLASS
} // namespace PopupClasses
