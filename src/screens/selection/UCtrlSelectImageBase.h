#pragma once
// The common base of the two image selection steps (prints, and the photos
// of a photo book, calendar or card): the area that holds the step's image
// list, the import of dropped or chosen pictures in the home design, the
// photo sources refreshed when a medium comes or goes in the kiosk
// designs, and the layout of the bottom-bar buttons.
#include "IMainStepController.h"
#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlStepBase.h"
#include "UImageSelectCommon.h"
#include "UMainObservers.h"
#include "UZebguiViewOptions.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QSvgRenderer;
class QVBoxLayout;
class TQzguiVarSizeListViewImgSelBase;

class TCtrlSelectImageBase : public TCtrlStepBase,
                             public ICtrlPopupImageGoToDateNotif,
                             public ICtrlPopupImageSort,
                             public IViewOptionsNotif,
                             public IMainObserver {
public:
    TCtrlSelectImageBase(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlSelectImageBase() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    bool imagesWorkingIndicator() override { return false; }
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;

    virtual TQzguiVarSizeListViewImgSelBase* imageListView() = 0;
    QWidget* ListContainer() const { return fVertScrollBoxContainer; }

    // Bottom-bar button geometry of the design.
    void buttonLayout(QPushButton* button, bool wideLeft, bool wideRight, bool keepWidth);
    // "Add Photos" (home design): the picture open dialog's files are
    // imported into the current product.
    void btnAddPhotosClick();

    // Shows the bottom bar's indicator while the photo sources read
    // pictures.
    void loadingUpdate();

    // --- IViewOptionsNotif: the "Options" button of the bottom bar
    // "Go to Date" only while the photos are grouped by date and the list
    // holds a folder.
    bool gotoDateAvailable() override;
    bool GetShowFileNames() override;
    void SetShowFileNames(bool value) override;
    // The "Sort photos by:" popup.
    void changeViewOpen(QObject* sender) override;
    // The "Go to Date:" popup.
    void gotoDateOpen(QObject* sender) override;
    // --- ICtrlPopupImageSort: at home the list is refilled from the order
    // at once; elsewhere the photo source feeds its lists again itself.
    void onImageSortChanged() override;
    // --- ICtrlPopupImageGoToDateNotif
    void SeekToDate(TQzguiVarSizeImgFolderDate* date) override;
    IQzguiVarSizeRoot RootFolder() override;
    // The picture of the "Options" button.
    static QSvgRenderer* svgDocViewOptions();
    // The "Options" button for the bottom bar (the subclass places it).
    TViewOptionsButton* viewOptionsButtonCreate(QWidget* bar);
    TViewOptionsButton* ViewOptionsButton() const { return fBtnOptions; }

protected:
    // The bottom bar's indicator of pictures being read (null before the
    // bar is built).
    virtual QWidget* loadingIndicator() const { return nullptr; }
    // The order changed: what the step shows of it follows.
    virtual void orderChangedUpdate() { }
    IMainObserverRef observerRef();
    // The list goes into the container, filling it.
    void listInstall(TQzguiVarSizeListViewImgSelBase* list);

    QPointer<QWidget> fVertScrollBoxContainer;
    QPointer<TViewOptionsButton> fBtnOptions;
    bool fDevicesObserved = false;
};
