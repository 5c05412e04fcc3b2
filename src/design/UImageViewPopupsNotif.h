#pragma once
// What the "Sort photos by:" and "Go to Date:" popups ask of the screen
// that opens them, and how a design popup opens them. The popups live with
// the product screens' image selection; the image-select popup of the
// design editors reaches them through ImageSortPopupCreate and
// ImageGoToDatePopupCreate, which the program's assembly fills.
#include "UKioskHook.h"
#include "UQzguiVarSizeTree.h"

#include <functional>
#include <memory>

class IMainFrame;
class IMainPopupController;
class TPopupPanel;
class TQzguiVarSizeImgFolderDate;

class ICtrlPopupImageSort {
public:
    virtual ~ICtrlPopupImageSort() = default;
    // The grouping of the photo source was changed by the popup.
    virtual void onImageSortChanged() = 0;
};

class ICtrlPopupImageGoToDateNotif {
public:
    virtual ~ICtrlPopupImageGoToDateNotif() = default;
    // Brings the date folder of that date into view.
    virtual void SeekToDate(TQzguiVarSizeImgFolderDate* date) = 0;
    // The root folder of the opener's image list, the source of the dates.
    virtual IQzguiVarSizeRoot RootFolder() = 0;
};

// Build the popup on its background panel with its opener (kept alive
// while the popup is open), ready for IMainFrame::popupAdd.
inline TKioskHook<std::shared_ptr<IMainPopupController>(IMainFrame* main, TPopupPanel* bg,
                                                        std::shared_ptr<ICtrlPopupImageSort> notif)>
    ImageSortPopupCreate { "ImageSortPopupCreate" };
inline TKioskHook<std::shared_ptr<IMainPopupController>(IMainFrame* main, TPopupPanel* bg,
                                                        std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif)>
    ImageGoToDatePopupCreate { "ImageGoToDatePopupCreate" };
