#pragma once
// The print selection step: the customer picks the photos to print in the
// print list, sets the quantities and moves on to the crop check. Next
// leads on only while a print of the visit's print products exists.
#include "UCtrlSelectImageBase.h"

#include <QPointer>

class QLabel;
class QSlider;
class TAniIndicator;
class TQzguiVarSizeListViewPrintImgSel;

class TCtrlSelectImagePrint : public TCtrlSelectImageBase {
public:
    TCtrlSelectImagePrint(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlSelectImagePrint() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    QString topBarSubTitle() override;
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;
    TQzguiVarSizeListViewImgSelBase* imageListView() override;
    TQzguiVarSizeListViewPrintImgSel* List() const;

    void selectionStateUpdate();
    void btnSelectImagePrintSelectAllClick();
    void btnSelectImagePrintSelectNoneClick();
    void btnSelectImagePrintPlaceOrderClick();

    QPointer<QWidget> selectImagePrintBtnBar;
    QPointer<QPushButton> btnSelectImagePrintSelectNone;
    QPointer<QPushButton> btnSelectImagePrintSelectAll;
    QPointer<QPushButton> btnSelectImagePrintPlaceOrder;
    QPointer<QPushButton> btnSelectImagePrintAddPhotos;
    QPointer<QLabel> TextSelectImagePrintCount;
    QPointer<QWidget> selectImagePrintBarForTrackThumbSize;
    QPointer<QSlider> selectImagePrintTrackThumbSize;
    QPointer<TAniIndicator> aniSelectImagePrintLoading;

private:
    void loadingUpdate();
    QPointer<TQzguiVarSizeListViewPrintImgSel> fCtrlLst;
    bool fPopupHelpInfoPrintSelectionOpened = false;
    bool fRegistered = false;
};
