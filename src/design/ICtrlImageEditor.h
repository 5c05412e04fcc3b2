#pragma once
// What the image editor asks of the screen that opened it (its host): the
// background panel, the picture data being edited and the way to the other
// pictures. The print selection list and the crop check answer in print
// mode (the data is one print size of one photo), the design editors in
// design mode (the data is the selected frame of a page).
//
// The editor lives with the product screens, above the design editors:
// they open it through ImageEditorOpen, which the program's assembly fills.
#include "UKioskHook.h"

class IMainFrame;
class TImageWithEffects;
class TOrderImageBase;
class TPopupPanel;

class ICtrlImageEditor {
public:
    virtual ~ICtrlImageEditor() = default;
    // The background panel of the editor ("PanelPopupImageEditor").
    virtual TPopupPanel* getEditorPanel() = 0;
    // The data being edited (a TImageTirageData in print mode, a
    // TCustomizedFrame in design mode); null when there is none.
    virtual TImageWithEffects* getCurrentImageData() = 0;
    // Makes another data the edited one (print mode: another print size of
    // the same photo).
    virtual void setCurrentImageData(TImageWithEffects* data) = 0;
    // The photo of the current data.
    virtual TOrderImageBase* getCurrentImage() = 0;
    // The print sizes of the current photo changed (added, removed, duplicated).
    virtual void currentImageDataChanged() = 0;
    // The placement or the effects of the current data changed.
    virtual void currentImageSizeChanged() = 0;
    // A quantity of the current photo changed.
    virtual void currentImageQtyChanged() = 0;
    virtual void goNextImageData() = 0;
    virtual void goPreviousImageData() = 0;
    virtual bool hasNextImageData() = 0;
    virtual bool hasPreviousImageData() = 0;
    // True for the print screens, false for the design editors.
    virtual bool isPrintMode() = 0;
};

// Opens the image editor with host as its host (pushed on main's popups).
inline TKioskHook<void(IMainFrame* main, ICtrlImageEditor* host)> ImageEditorOpen { "ImageEditorOpen" };
