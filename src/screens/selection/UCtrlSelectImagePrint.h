#pragma once
// The print selection step: the customer picks the photos to print in the
// print list, sets the quantities and moves on to the crop check. Next
// leads on only while a print of the visit's print products exists. It
// hosts the image editor for its list: the editor works on the list's
// current print and moves over the prints in list order.
#include "UCtrlSelectImageBase.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"

#include <QPointer>

class QLabel;
class QSlider;
class TAniIndicator;

class TCtrlSelectImagePrint : public TCtrlSelectImageBase, public TPrintImgSelEditorHost {
public:
    TCtrlSelectImagePrint(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlSelectImagePrint() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    QString topBarSubTitle() override;
    TQzguiVarSizeListViewImgSelBase* imageListView() override;
    TQzguiVarSizeListViewPrintImgSel* List() const;

    void selectionStateUpdate();
    void btnSelectImagePrintSelectAllClick();
    void btnSelectImagePrintSelectNoneClick();
    void btnSelectImagePrintPlaceOrderClick();

    // The image editor's host (the list's current print); a quantity
    // changed in the editor also updates the count and Next.
    TPopupPanel* getEditorPanel() override;
    void currentImageQtyChanged() override;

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
    QWidget* loadingIndicator() const override;
    void orderChangedUpdate() override { selectionStateUpdate(); }
    TQzguiVarSizeListViewPrintImgSel* editorList() const override;
    QString editorHostName() const override { return QStringLiteral("TCtrlSelectImagePrint"); }
    QPointer<TQzguiVarSizeListViewPrintImgSel> fCtrlLst;
    bool fPopupHelpInfoPrintSelectionOpened = false;
    bool fRegistered = false;
};
