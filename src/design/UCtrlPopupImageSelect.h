#pragma once
// The image-select popup of the design editors: the pictures of the photo
// sources with a check mark each; a tick adds the picture to the product
// being designed at once and an untick removes it (also from its frames).
// An information bar says how many pictures the product asks for and how
// many it has; the bottom bar offers select all and none, the thumbnail
// size, the view options and "Return to Editor", which hands the editor
// back its refreshed strip.
#include "UCtrlPopupBase.h"
#include "UImageSelectCommon.h"
#include "UImageViewPopupsNotif.h"
#include "UMainObservers.h"
#include "UZebguiViewOptions.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class TAniIndicator;
class TCtrlPopupImageSelect;
class TOrderImageBase;
class TWorkflowDataProductBase;

// The opener of the popup (the design editor).
class ICtrlPopupImageSelectNotif {
public:
    virtual ~ICtrlPopupImageSelectNotif() = default;
    // A picture was added to the product (the product's own object).
    virtual void imageSelected(TCtrlPopupImageSelect* popup, TOrderImageBase* image) = 0;
    // The popup is being closed.
    virtual void imageSelectEnd(TCtrlPopupImageSelect* popup) = 0;
};
using ICtrlPopupImageSelectNotifRef = std::shared_ptr<ICtrlPopupImageSelectNotif>;

// The popup's choose list: its two questions go to the popup; taps stay
// with the list (they are no taps beside the popup).
class TQzguiVarSizeListViewPopupSelectImage : public TQzguiVarSizeListViewImgSelectHosted {
public:
    TQzguiVarSizeListViewPopupSelectImage(IMainFrame* main, TCtrlPopupImageSelect* ctrl, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TCtrlPopupImageSelect : public TCtrlPopupHard,
                              public ICtrlPopupImageGoToDateNotif,
                              public ICtrlPopupImageSort,
                              public IViewOptionsNotif,
                              public IMainObserver,
                              public IImageSelectHost {
public:
    TCtrlPopupImageSelect(IMainFrame* main, TPopupPanel* bg, ICtrlPopupImageSelectNotifRef notif);
    ~TCtrlPopupImageSelect() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    QString topBarTitle() override;
    QString topBarSubTitle() override;
    bool imagesWorkingIndicator() override { return false; }

    // --- IMainObserver
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;
    // --- IViewOptionsNotif
    bool gotoDateAvailable() override;
    bool GetShowFileNames() override;
    void SetShowFileNames(bool value) override;
    // The "Sort photos by:" and "Go to Date:" popups, over this one.
    void changeViewOpen(QObject* sender) override;
    void gotoDateOpen(QObject* sender) override;
    // --- ICtrlPopupImageSort: at home the list is refilled from the order
    // at once; elsewhere the photo source feeds its lists again itself.
    void onImageSortChanged() override;
    // --- ICtrlPopupImageGoToDateNotif
    void SeekToDate(TQzguiVarSizeImgFolderDate* date) override;
    IQzguiVarSizeRoot RootFolder() override;

    // --- IImageSelectHost: the list's questions
    bool HasImageChosen(TOrderImageBase* image) override;
    // Ticks or unticks a picture (an untick also empties its frames); the
    // drop always ends and the order change is always signalled.
    void ImageChoose(IDragOrderImage* dragged) override;

    void selectAllClick();
    void selectNoneClick();
    void nextClick();
    void selectionInfoUpdate();
    void loadingUpdate();
    void buttonLayout(QPushButton* button, bool wideLeft, bool wideRight, bool keepWidth);
    double barScale() const { return fBarScale; }

    // Builds the popup's form in its panel when the panel has none.
    static void BuildForm(TPopupPanel* bg);

    TQzguiVarSizeListViewPopupSelectImage* List() const { return fCtrlLst; }
    QScrollArea* VertScrollBoxContainer() const { return fVertScrollBoxContainer; }
    TViewOptionsButton* BtnOptions() const { return fBtnOptions; }
    QLabel* PanelNbImgSelectionText() const { return fInfoBar.text; }
    QLabel* PanelNbImgSelectionCountText() const { return fInfoBar.countText; }
    QWidget* PanelNbImgSelection() const { return fInfoBar.panel; }

    // Bound from the panel's form.
    QPointer<QWidget> PopupSelectImageBtnBar;
    QPointer<QPushButton> btnPopupSelectImageNext;
    QPointer<QPushButton> btnPopupSelectImageSelectNone;
    QPointer<QPushButton> btnPopupSelectImageSelectAll;
    QPointer<TAniIndicator> AniPopupSelectImage;
    QPointer<QWidget> LayoutPopupSelectImageThumbSize;
    QPointer<QSlider> TrackBarPopupSelectImageThumbSize;
    QPointer<QLabel> LabelPopupSelectImageThumbSize;

private:
    IMainObserverRef observerRef();
    std::shared_ptr<TWorkflowDataProductBase> wkProd() const { return fWkProd.lock(); }
    void barPlace();
    void endTell();

    QPointer<QScrollArea> fVertScrollBoxContainer;
    QPointer<TQzguiVarSizeListViewPopupSelectImage> fCtrlLst;
    // The product kind's workflow data, as long as the customer's lives.
    std::weak_ptr<TWorkflowDataProductBase> fWkProd;
    // The information bar (none in the mobile design).
    TImageSelectInfoBar fInfoBar;
    ICtrlPopupImageSelectNotifRef fNotif;
    QPointer<TViewOptionsButton> fBtnOptions;
    QPointer<QObject> fBarFilter;
    double fBarScale = 1;
    bool fRegistered = false;
    bool fObserving = false;
    bool fEndTold = false;
};
