#pragma once
// The image-select popup of the design editors: the pictures of the photo
// sources with a check mark each; a tick adds the picture to the product
// being designed at once and an untick removes it (also from its frames).
// An information bar says how many pictures the product asks for and how
// many it has; the bottom bar offers select all and none, the thumbnail
// size, the view options and "Return to Editor", which hands the editor
// back its refreshed strip.
#include "UCtrlPopupBase.h"
#include "UMainObservers.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UZebguiViewOptions.h"

#include <QMargins>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <array>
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

// The computable rules of the popup.
struct TImageSelectRules {
    // The request text: a photo book with automatic frames per page (below
    // 0) and a range asks for "Select min - max Photos", a photo book of
    // blank pages (0) for "Please select Photos", anything else for
    // "Please select min Photos".
    static QString requestText(bool photoBook, int framesPerPage, int min, int max);
    // "n Selected", empty for none.
    static QString countText(int n);
    struct TButtonGeometry {
        QMargins margins;
        int width = 0;
    };
    static TButtonGeometry buttonLayout(bool mobile, bool wideLeft, bool wideRight, bool keepWidth);
    // The bottom bar's scale on a panel of w x h for a bar of barH: at most
    // 1, lowered to w / 1200 (500 in the mobile design) and further when the
    // bar would be taller than a tenth of the panel.
    static double barScale(double w, double h, double barH, bool mobile);
    // Left edges of select all, select none and the next button in the
    // bar's unscaled coordinates, for a bar of barW on screen: the buttons
    // keep their places from the bar's right end.
    static std::array<double, 3> barButtonsX(double barW, double scale);
};

// The popup's choose list: its two questions go to the popup.
class TQzguiVarSizeListViewPopupSelectImage : public TQzguiVarSizeListViewImgChoose {
public:
    TQzguiVarSizeListViewPopupSelectImage(IMainFrame* main, TCtrlPopupImageSelect* ctrl, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewPopupSelectImage() override;

    bool HasImageChosen(TOrderImageBase* image) override;
    void ImageChoose(IDragOrderImage* dragged) override;
    QString noItemText() const override;
    // The popup goes first: the list then answers nothing.
    void ctrlForget() { fctrl = nullptr; }

protected:
    // Taps stay with the list (they are no taps beside the popup).
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCtrlPopupImageSelect* fctrl;
};

class TCtrlPopupImageSelect : public TCtrlPopupHard, public IViewOptionsNotif, public IMainObserver {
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
    void changeViewOpen(QObject* sender) override;
    void gotoDateOpen(QObject* sender) override;

    // --- the list's questions
    bool HasImageChosen(TOrderImageBase* image);
    // Ticks or unticks a picture; the drop always ends and the order change
    // is always signalled.
    void ImageChoose(IDragOrderImage* dragged);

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
    QLabel* PanelNbImgSelectionText() const { return fPanelNbImgSelectionText; }
    QLabel* PanelNbImgSelectionCountText() const { return fPanelNbImgSelectionCountText; }
    QWidget* PanelNbImgSelection() const { return fPanelNbImgSelection; }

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
    QPointer<QWidget> fNbImgSelectionInfoContainer;
    QPointer<QWidget> fPanelNbImgSelection;
    QPointer<QLabel> fPanelNbImgSelectionText;
    QPointer<QLabel> fPanelNbImgSelectionCountText;
    ICtrlPopupImageSelectNotifRef fNotif;
    QPointer<TViewOptionsButton> fBtnOptions;
    QPointer<QObject> fBarFilter;
    double fBarScale = 1;
    bool fRegistered = false;
    bool fObserving = false;
    bool fEndTold = false;
};
