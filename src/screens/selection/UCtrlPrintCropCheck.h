#pragma once
// The crop check after the print selection: every print of the print
// products filled in this visit, larger, each showing which part of its
// photo will be printed; the customer drags a crop into place and goes on to
// the cart. The list is filled on the photo source's feed thread; closing
// the step stops that feed and waits for it before the list goes. It hosts
// the image editor on the current print, like the print selection.
#include "IMainStepController.h"
#include "UCtrlStepBase.h"
#include "UMainObservers.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UThreadTaskQueue.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QSlider;
class TQzguiVarSizeListViewPrintImgCrop;

class TCtrlPrintCropCheck : public TCtrlStepBase, public IMainObserver, public TPrintImgSelEditorHost {
public:
    TCtrlPrintCropCheck(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlPrintCropCheck() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    QString topBarSubTitle() override;
    bool imagesWorkingIndicator() override { return false; }
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;

    TQzguiVarSizeListViewPrintImgCrop* List() const;
    // The feed task of this opening (null once closed).
    IThreadTaskRef FeedTask() const { return fTask; }

    void cropCheckStateUpdate();
    void btnPrintCropShowFileNamesClick();
    void btnPrintCropNextClick();

    TPopupPanel* getEditorPanel() override;
    void currentImageQtyChanged() override;

    QPointer<QWidget> printCropBtnBar;
    QPointer<QPushButton> btnPrintCropChangeView;
    QPointer<QPushButton> btnPrintCropShowFileNames;
    QPointer<QPushButton> btnPrintCropNext;
    QPointer<QWidget> printCropTrackBarLayout;
    QPointer<QSlider> btnPrintCropTrackBarForImageSize;
    QPointer<QLabel> btnPrintCropTrackBarLabel;
    QPointer<QWidget> printCropStepTitle;
    QPointer<QLabel> printCropStepTitleLabel;

private:
    IMainObserverRef observerRef();
    void namesCaptionUpdate();
    void feedStart();
    TQzguiVarSizeListViewPrintImgSel* editorList() const override;
    QString editorHostName() const override { return QStringLiteral("TCtrlPrintCropCheck"); }

    QPointer<QWidget> fVertScrollBoxContainer;
    QPointer<TQzguiVarSizeListViewPrintImgCrop> fCtrlLst;
    IThreadTaskRef fTask;
};
