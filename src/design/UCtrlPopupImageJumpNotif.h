#pragma once
// What the image-jump popup asks of the screen that opens it, and how a
// design editor opens it. The popup itself lives with the product screens;
// the design editors reach it through ImageJumpPopupCreate, which the
// program's assembly fills.
#include "UKioskHook.h"

#include <QString>

#include <functional>
#include <memory>

class IDragOrderImage;
class IMainFrame;
class IMainPopupController;
class QObject;
class TPopupPanel;

enum TCtrlPopupImageJumpOp {
    cpijo_jump,
    cpijo_changeImage,
    cpijo_changeBackgroundThisPage,
    cpijo_changeBackgroundAllPages
};

// The opener of the popup.
class ICtrlPopupImageJumpNotif {
public:
    virtual ~ICtrlPopupImageJumpNotif() = default;
    // A picture was chosen; the opener uses it (DraggedImage,
    // DraggedImageDetach, DropUseEnd).
    virtual void OnImageClick(QObject* sender, TCtrlPopupImageJumpOp op, IDragOrderImage* image) = 0;
    virtual IMainFrame* MainFrame() = 0;
    virtual QString PopupTitle(TCtrlPopupImageJumpOp op) = 0;
};
using ICtrlPopupImageJumpNotifRef = std::shared_ptr<ICtrlPopupImageJumpNotif>;

// Builds the image-jump popup of an opener on its background panel, ready
// for IMainFrame::popupAdd.
inline TKioskHook<std::shared_ptr<IMainPopupController>(TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif,
                                                       TPopupPanel* bg)>
    ImageJumpPopupCreate { "ImageJumpPopupCreate" };
