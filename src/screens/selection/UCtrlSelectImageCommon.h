#pragma once
// The photo selection of the photo books, calendars and cards: before the
// design editor the customer picks the photos the product will use. A photo
// is chosen or not (a check mark), no quantities; a header says how many
// photos are wanted and how many are chosen, and for photo books two advice
// popups say when too few are chosen and when there are enough.
#include "UCtrlSelectImageBase.h"
#include "UImageSelectCommon.h"

#include <QPointer>

#include <memory>

class QLabel;
class QSlider;
class TAniIndicator;
class TCtrlSelectImageCommon;
class TWorkflowDataProductBase;
class TProduct;

// The choose list of the step: its two questions go to the step; an empty
// list at home asks in large letters for pictures to be dropped.
class TQzguiVarSizeListViewSelectImageCommon : public TQzguiVarSizeListViewImgSelectHosted {
public:
    TQzguiVarSizeListViewSelectImageCommon(IMainFrame* main, TCtrlSelectImageCommon* ctrl, QWidget* parent = nullptr);
    ~TQzguiVarSizeListViewSelectImageCommon() override;

protected:
    void paintNoItem(QPainter& p, const QRectF& rect) override;
};

class TCtrlSelectImageCommon : public TCtrlSelectImageBase, public IImageSelectHost {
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
    // --- IImageSelectHost: the list's questions
    bool HasImageChosen(TOrderImageBase* image) override;
    // Toggles a photo in the product; the drop always ends and the order
    // change is always signalled.
    void ImageChoose(IDragOrderImage* dragged) override;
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
    TImageSelectInfoBar fInfoBar;

private:
    int chosenCount() const { return TImageSelectRules::chosenCount(wkProd().get()); }
    bool isPhotoBook() const;
    QWidget* loadingIndicator() const override;
    void orderChangedUpdate() override { photoCountUpdate(); }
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
