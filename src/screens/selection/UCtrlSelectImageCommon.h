#pragma once
// The photo selection of the photo books, calendars and cards: before the
// design editor the customer picks the photos the product will use. A photo
// is chosen or not (a check mark), no quantities; a header says how many
// photos are wanted and how many are chosen, and for photo books two advice
// popups say when too few are chosen and when there are enough.
#include "UCtrlSelectImageBase.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <QPointer>

#include <memory>

class QLabel;
class QSlider;
class TAniIndicator;
class TCtrlSelectImageCommon;
class TWorkflowDataProductBase;
class TProduct;

// The header's title: how many photos a product wants. framesPerPage is the
// photo book's choice (below 0: automatic, 0: blank pages); other products
// pass photoBook false.
QString SelectImageCommonTitle(bool photoBook, int framesPerPage, int min, int max);

// The choose list of the step: its two questions go to the step.
class TQzguiVarSizeListViewSelectImageCommon : public TQzguiVarSizeListViewImgChoose {
public:
    TQzguiVarSizeListViewSelectImageCommon(IMainFrame* main, TCtrlSelectImageCommon* ctrl, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewSelectImageCommon() override;

    bool HasImageChosen(TOrderImageBase* image) override;
    void ImageChoose(IDragOrderImage* dragged) override;
    QString noItemText() const override;
    // The step goes first: the list then answers nothing.
    void ctrlForget() { fctrl = nullptr; }

protected:
    void paintNoItem(QPainter& p, const QRectF& rect) override;

private:
    TCtrlSelectImageCommon* fctrl;
};

class TCtrlSelectImageCommon : public TCtrlSelectImageBase {
public:
    TCtrlSelectImageCommon(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlSelectImageCommon() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    QString topBarSubTitle() override;
    TQzguiVarSizeListViewImgSelBase* imageListView() override;
    TQzguiVarSizeListViewSelectImageCommon* List() const;

    // The product the photos are chosen for (null when none).
    TProduct* currentProduct() const;
    bool HasImageChosen(TOrderImageBase* image);
    // Toggles a photo in the product; the drop always ends and the order
    // change is always signalled.
    void ImageChoose(IDragOrderImage* dragged);
    void photoCountUpdate();
    void btnSelectImageCommonSelectAllClick();
    void btnSelectImageCommonSelectNoneClick();
    void btnSelectImageCommonPlaceOrderClick();

    QPointer<QWidget> SelectImageCommonBtnBar;
    QPointer<TAniIndicator> AniSelectImageCommonLoading;
    QPointer<QPushButton> btnSelectImageCommonAddPhoto;
    QPointer<QPushButton> btnSelectImageCommonPlaceOrder;
    QPointer<QPushButton> btnSelectImageCommonSelectAll;
    QPointer<QPushButton> btnSelectImageCommonSelectNone;
    QPointer<QWidget> LayoutSelectImageCommonThumbSize;
    QPointer<QSlider> TrackBarSelectImageCommonThumbSize;
    QPointer<QLabel> LabelSelectImageCommonThumbSize;
    // The header above the list (none in the phone-sized design).
    QPointer<QWidget> fNbImgSelectionInfoContainer;
    QPointer<QWidget> fPanelNbImgSelection;
    QPointer<QLabel> fPanelNbImgSelectionText;
    QPointer<QLabel> fPanelNbImgSelectionCountText;

private:
    int chosenCount() const;
    bool isPhotoBook() const;
    QWidget* loadingIndicator() const override;
    void orderChangedUpdate() override { photoCountUpdate(); }
    void headerUpdate();
    void helpPopupPush(bool photoOk);

    QPointer<TQzguiVarSizeListViewSelectImageCommon> fCtrlLst;
    // The product kind's workflow data taken at opening, as long as the
    // customer's workflow data lives: a new order drops it (and the products
    // it points into) while the step may still hear the order change.
    std::weak_ptr<TWorkflowDataProductBase> fWkProd;
    std::shared_ptr<TWorkflowDataProductBase> wkProd() const { return fWkProd.lock(); }
    bool fPopupHelpInfoPhotoOkOpened = false;
    bool fRegistered = false;
};
