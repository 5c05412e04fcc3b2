#pragma once
// The image editor: the full-screen popup in which the customer edits one
// picture of the order (one print size of a photo, or the photo of a page
// frame): moves, zooms and turns it in its print frame, crops it, applies
// colour effects and, for prints, sets how many copies to order per size.
//
// Every edit goes at once into the picture's effect list (there is no
// working copy, no OK and no Cancel); Undo and Undo All are the way back and
// closing keeps everything. The preview never renders the framing into a
// bitmap: it draws the whole picture (colour effects only) through the
// matrix the effect list gives, the same placement the print rendering
// plays, so the customer sees what is printed.
//
// The opening screen implements ICtrlImageEditor and opens the editor with
// TCtrlImageEditor::Open (main frame, itself).
#include "ICtrlImageEditor.h"
#include "UCtrlImageEditorActions.h"
#include "UCtrlPopupBase.h"
#include "UCtrlPopupImageJump.h"
#include "UImageEditorGeometry.h"
#include "UOrderBitmapCache.h"
#include "UPopupPanel.h"

#include <QPushButton>
#include <QScrollArea>

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QGestureEvent;
class TCtrlImageEditor;
class TCtrlImageEditorTirageQty;
class TImageEffects;
class TImageWithEffects;

// The image area: paints the preview and hands pointer, wheel and pinch
// events to the editor.
class TImageEditorImageArea : public QWidget, public IOrderBitmapNotif {
    Q_OBJECT
public:
    explicit TImageEditorImageArea(QWidget* parent);
    void setEditor(TCtrlImageEditor* editor) { fEditor = editor; }
    void OnOrderBitmapLoaded(const IOrderBitmapRef& bmp) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TCtrlImageEditor* fEditor = nullptr;
};

class TCtrlImageEditor : public TCtrlPopupHard, public ICtrlPopupImageJumpNotif {
public:
    TCtrlImageEditor(IMainFrame* main, ICtrlImageEditor* editorInfo);
    ~TCtrlImageEditor() override;

    // Builds the editor on the host's panel and opens it: the entry point of
    // every host.
    static std::shared_ptr<TCtrlImageEditor> Open(IMainFrame* main, ICtrlImageEditor* host);
    // Builds the components of the editor in its panel when it has none.
    static void BuildForm(TPopupPanel* bg);

    // --- controller
    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    bool hasActionNext() override { return true; }
    bool onActionNextClick(QObject* sender) override;
    void OnBackgroundClick() override;

    // --- image-jump popup (Change Image of the mobile design)
    void OnImageClick(QObject* sender, TCtrlPopupImageJumpOp op, IDragOrderImage* image) override;
    IMainFrame* MainFrame() override { return TCtrlScreenBase::MainFrame(); }
    QString PopupTitle(TCtrlPopupImageJumpOp op) override;

    // --- operations of the columns and the image area
    ICtrlImageEditor* Host() const { return fEditorInfo; }
    TImageWithEffects* CurrentData() const;
    TImageEffects* CurrentEffects() const;
    // After an edit: repaint, action states, image timer, order changed,
    // host told; editAppliedInfo also refreshes the image information.
    void editApplied();
    void editAppliedInfo();
    // Keeps the picture filling or fitting its frame.
    void framingFix();
    void actionsStateUpdate();
    void imageDataSwitch(TImageWithEffects* data);
    void qtyChanged();
    void navButtonsUpdate();
    void imgTimerRestart();
    void mobileToolsHide();
    void imageInfoUpdate();
    void actionsLayout();
    void tirageSelectionMake();
    void tirageSelectionLayout();
    void tirageSelectionFree();

    // --- actions
    void effectApply(const std::function<void(TImageEffects&)>& change, bool reframe = false);
    void actionRotate();
    void actionFitInFillIn();
    void actionDuplicateImage();
    void actionRedEye();
    void actionBlackAndWhite();
    void actionSepia();
    void actionRotateFine(float angleStep);
    void actionRotateFineTyped(float value);
    void actionFade(float step);
    void actionFadeTyped(float value);
    void actionBrightness(float step);
    void actionBrightnessTyped(float value);
    void actionUndo();
    void actionUndoAll();
    void actionsMoreClick();
    void sizesMoreClick();
    void imagePrevious();
    void imageNext();

    // --- direct manipulation and crop mode
    void pointerDown(QPointF p);
    void pointerMove(QPointF p);
    void pointerUp();
    void wheel(int delta, Qt::KeyboardModifiers mods);
    void pinch(QGestureEvent* e);
    void hitTestUpdate(QPointF p);
    void imageMove(double dx, double dy);
    void cropFrameDrag(TCtrlImageEditorHitTest grab, double dx, double dy);
    void cropModeStart();
    void cropModeCancel();
    void cropModeLeave();
    void cropApply();
    double cropZoomCalc();
    void rotateCrop();
    void navigationShow(bool visible);
    void mobileCropClick();
    void sidePanelsShow();
    void sidePanelsHide();
    void sidePanelsLook(bool shown);

    // --- painting
    void imageEditorImageContainerPaint(QPainter& p);
    void ImgTimerInvalidateImgTimer();
    void frameHandlesPlace();
    void onImageAreaResize();

    // --- state for the tests and the columns
    bool InCropMode() const { return fInCropMode; }
    bool InCropActivity() const { return fInCropActivity; }
    QRectF LastImgFrame() const { return fLastImgFrame; }
    TCtrlImageEditorHitTest HitTestState() const { return fHitTest; }
    const std::vector<TCtrlImageEditorActionBase*>& ActionsList() const { return fActionsList; }
    const std::vector<TCtrlImageEditorTirageQty*>& TirageSelList() const { return fTirageSelList; }
    bool TirageListMade() const { return fTirageListMade; }
    int ActionsLeftIdx() const { return fActionsLeftIdx; }
    int ActionsLeftNextIdx() const { return fActionsLeftNextIdx; }
    int TirageSelIdx() const { return fTirageSelIdx; }
    int TirageSelNextIdx() const { return fTirageSelNextIdx; }
    QTimer* ImgTimer() const { return fImgTimer; }
    TCtrlImageEditorActionButton* ActionUndo() const { return fActionUndo; }
    TCtrlImageEditorActionButton* ActionUndoAll() const { return fActionUndoAll; }
    TCtrlImageEditorActionButton* ActionApplyCrop() const { return fActionApplyCrop; }
    TCtrlImageEditorActionButton* ActionRotateCrop() const { return fActionRotateCrop; }
    TCtrlImageEditorActionButton* ActionRedEye() const { return fActionRedEye; }
    TCtrlImageEditorActionButton* ActionDuplicate() const { return fDuplicateImage; }
    TCtrlImageEditorActionButton* ActionFitInFillIn() const { return fActionFitInFillIn; }
    TCtrlImageEditorActionSlide* ActionRotateFine() const { return fActionRotateFine; }
    TCtrlImageEditorActionSlide* ActionBrightness() const { return fActionBrightness; }
    TCtrlImageEditorActionSlide* ActionLightness() const { return fActionLightness; }

    // The components of the form (found in the panel by name).
    QPointer<QWidget> imageEditorImageScreen;
    QPointer<TImageEditorImageArea> imageEditorImageContainer;
    QPointer<QWidget> imageEditorImageContainerFrame;
    QPointer<QWidget> imageEditorImageCornerLeftTop;
    QPointer<QWidget> imageEditorImageCornerLeftBottom;
    QPointer<QWidget> imageEditorImageCornerRightBottom;
    QPointer<QWidget> imageEditorImageCornerRightTop;
    QPointer<QWidget> imageEditorImageCornerCenter;
    QPointer<QWidget> imageEditorMobileBtnBar;
    QPointer<QWidget> imageEditorMobileBtnBarCont;
    QPointer<QWidget> imageEditorActionsLayer;
    QPointer<QWidget> imageEditorBtnBar;
    QPointer<QWidget> imageEditorBtnBarLayout;
    QPointer<QPushButton> imageEditorBtnImgPrev;
    QPointer<QPushButton> imageEditorBtnImgNext;
    QPointer<QPushButton> imageEditorBtnExit;
    QPointer<QWidget> imageEditorActionsLayerLeft;
    QPointer<QPushButton> imageEditorBtnGoBack;
    QPointer<QPushButton> imageEditorPanelHideLeft;
    QPointer<QWidget> imageEditorImageActionsLayer;
    QPointer<QPushButton> imageEditorBtnMoreActions;
    QPointer<QWidget> imageEditorActionsLayerRight;
    QPointer<QPushButton> imageEditorPanelHideRight;
    QPointer<QWidget> imageEditorPrintsActions;
    QPointer<QPushButton> imageEditorBtnMoreSizes;
    QPointer<QWidget> imageEditorImageInfo;
    QPointer<TPopupPanel> PanelPopUpImageJump;

    // Floating buttons of the mobile design (null in the other designs).
    QPointer<QPushButton> ButtonimageEditorMobileRotate;
    QPointer<QPushButton> ButtonimageEditorMobileCrop;
    QPointer<QPushButton> ButtonimageEditorMobileMoreTools;
    QPointer<QPushButton> ButtonimageEditorMobileAddPrint;
    QPointer<QPushButton> ButtonimageEditorMobileRotateCrop;
    QPointer<QPushButton> ButtonimageEditorMobileChangeImage;

private:
    // Runs a handler of a widget; an error goes to the main window's error box.
    template <class F>
    void guarded(F&& f);
    void bindForm();
    void designLayout();
    void actionsMake();
    void mobileButtonsMake();
    void layersPlace();
    void actionsLayerMaskUpdate();
    QSizeF areaSize() const;
    QSizeF printMm() const;
    QSizeF pictureSize() const;

    bool fWorkflowBreadcrumbVisibleBck = false;
    ICtrlImageEditor* fEditorInfo = nullptr;
    TCtrlImageEditorHitTest fHitTest = cieht_none;
    bool fmoveStarted = false;
    QPointF fmoveStartPos;
    QPointF fMoveOffsetStart;
    TImageEditorPinch fPinch;
    IOrderBitmapRef fBmpCacheLastGood;
    QRectF fLastImgFrame;
    QRectF fMouseDnImgFrame;
    QRectF fBeforeCropImgFrame;
    QTimer* fImgTimer = nullptr;
    TCtrlImageEditorActionButton* fActionUndo = nullptr;
    TCtrlImageEditorActionButton* fActionUndoAll = nullptr;
    TCtrlImageEditorActionButton* fActionRotateCrop = nullptr;
    TCtrlImageEditorActionButton* fActionRedEye = nullptr;
    TCtrlImageEditorActionButton* fDuplicateImage = nullptr;
    TCtrlImageEditorActionButton* fActionApplyCrop = nullptr;
    std::vector<TCtrlImageEditorActionBase*> fActionsList;
    TCtrlImageEditorActionButton* fActionFitInFillIn = nullptr;
    TCtrlImageEditorActionSlide* fActionRotateFine = nullptr;
    TCtrlImageEditorActionSlide* fActionBrightness = nullptr;
    TCtrlImageEditorActionSlide* fActionLightness = nullptr;
    int fActionsLeftIdx = 0;
    int fActionsLeftNextIdx = -1;
    bool fInCropMode = false;
    bool fInCropModeRotateFrame = false;
    bool fInCropActivity = false;
    std::vector<TCtrlImageEditorTirageQty*> fTirageSelList;
    bool fTirageListMade = false;
    int fTirageSelIdx = 0;
    int fTirageSelNextIdx = -1;
    bool fPrintMode = true;
    std::vector<QMetaObject::Connection> fConnections;
};
