#pragma once
// TCtrlOrderRecap: the order recap step (tab "TabItem_z300recapOrder"), the
// last step before the order is sent. It shows the order summary painted
// by the order's receipt, takes the order information (withdrawal date,
// reference, comment, calibration print) and the delivery (collect at the
// shop, or by post to a known or new address), asks for the shop's terms
// of use when there are any, and offers to save the order on a removable
// drive instead of sending it. In a window 800 pixels wide or less it
// becomes a small wizard: information, delivery, summary.
#include "UCtrlHandlers.h"
#include "UCtrlPopupCgu.h"
#include "UCtrlStepBase.h"
#include "UOrderRecapLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <memory>

class Adresse2;
class TPrintOrder;
class TReceipt;

class TCtrlOrderRecap : public TCtrlStepBase, public ICtrlPopupCguNotif {
public:
    TCtrlOrderRecap(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlOrderRecap() override;

    static void BuildForm(QWidget* stepTabItem);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxRecapOrder);
    KIOSK_PUBLISHED(QScrollArea, VertScrollBoxRecapOrderContainer);
    KIOSK_PUBLISHED(QWidget, LayoutRecapOrderContainer);
    KIOSK_PUBLISHED(QWidget, LayoutTopRecapOrder);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxTopLeftRecapOrder);
    KIOSK_PUBLISHED(QWidget, LayoutTopLeftRecapOrderConsumer);
    KIOSK_PUBLISHED(QWidget, LayoutTopLeftRecapOrderKiosk);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxTopRightRecapOrder);
    KIOSK_PUBLISHED(QLabel, lblPanelOrderRecapConsDate);
    KIOSK_PUBLISHED(QLineEdit, editPanelOrderRecapConsDate);
    KIOSK_PUBLISHED(QLineEdit, editPanelOrderRecapConsRef);
    KIOSK_PUBLISHED(QPlainTextEdit, memoPanelOrderRecapConsComment);
    KIOSK_PUBLISHED(QCheckBox, chkPanelOrderRecapConsCalibration);
    KIOSK_PUBLISHED(QPushButton, btnCalibrationReadMore);
    KIOSK_PUBLISHED(QCheckBox, chkPanelOrderRecapConsPostDelivery);
    KIOSK_PUBLISHED(QComboBox, CbOrderRecapAddressChoose);
    KIOSK_PUBLISHED(QLineEdit, editPanelOrderRecapKioskName);
    KIOSK_PUBLISHED(QLineEdit, editPanelOrderRecapKioskPhone);
    KIOSK_PUBLISHED(QLineEdit, editPanelOrderRecapKioskRef);
    KIOSK_PUBLISHED(QWidget, layoutRecapOrderAddress);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressLabel);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressName);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressAdr1);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressAdr2);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressAdr3);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressPostcode);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressPostbox);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressCity);
    KIOSK_PUBLISHED(QLineEdit, editLayoutRecapOrderAddressCountry);
    KIOSK_PUBLISHED(QLabel, lblLayoutRecapOrderAddressName);
    KIOSK_PUBLISHED(QLabel, lblLayoutRecapOrderAddressAdr1);
    KIOSK_PUBLISHED(QLabel, lblLayoutRecapOrderAddressPostcode);
    KIOSK_PUBLISHED(QLabel, lblLayoutRecapOrderAddressCity);
    KIOSK_PUBLISHED(QLabel, lblLayoutRecapOrderAddressCountry);
    KIOSK_PUBLISHED(QLabel, layoutRecapOrderAddressNoForm);
    KIOSK_PUBLISHED(QWidget, LayoutBottomRecapOrder);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxRecapOrderSummary);
    KIOSK_PUBLISHED(QScrollArea, VertScrollBoxRecapOrder);
    KIOSK_PUBLISHED(QWidget, LayoutRecapOrder);
    KIOSK_PUBLISHED(QWidget, LayoutBottomRecapButtons);
    KIOSK_PUBLISHED(QWidget, LayoutPanelBottomRecapLeft);
    KIOSK_PUBLISHED(QPushButton, btnPanelBottomRecapPrevious);
    KIOSK_PUBLISHED(QWidget, LayoutPanelBottomRecapCgu);
    KIOSK_PUBLISHED(QCheckBox, checkBoxCguAccept);
    KIOSK_PUBLISHED(QLabel, labelCguAccept);
    KIOSK_PUBLISHED(QWidget, LayoutPanelBottomRecapRight);
    KIOSK_PUBLISHED(QPushButton, btnSaveOnMedia);
    KIOSK_PUBLISHED(QPushButton, btnPanelBottomRecapNext);

    // IMainController.
    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    QString topBarTitle() override;
    bool hasActionNext() override { return false; }
    bool hasActionPrevious() override { return fSubStep != corss_full; }
    bool onActionNextClick(QObject* sender) override;
    bool onActionPreviousClick(QObject* sender) override;
    // IMainStepController.
    void OnResize(QWidget* parent) override;
    void OnStepLeaveNext() override;
    // ICtrlPopupCguNotif.
    void onCguAgree() override;
    void onCguDisagree() override;

    void btnPanelBottomRecapNextClick();
    void btnSaveOnMediaClick();
    // The continuation of the save-on-disk popup.
    void saveOnMediaSendOrder();
    void labelCguAcceptClick();
    void checkBoxCguAcceptClick();

    void addressesFill();
    void addressShow();
    bool addressCheck();
    void chkPanelOrderRecapConsPostDeliveryChange();
    void editPanelOrderRecapConsDateChange();
    void updateShippingFees();

    TCtrlOrderRecapSubStep SubStep() const { return fSubStep; }
    TReceipt* Receipt() const;
    bool CguToAccept() const { return fCguToAccept; }
    int BlinkCount() const { return fTimerGuiEffectCount; }
    QTimer* TimerGuiEffect() const { return fTimerGuiEffect.get(); }
    void timerGuiEffectTick();
    // The height the summary took at its last painting.
    float SummaryHeight() const { return fSummaryHeight; }

private:
    void unhook();
    void cguCheck();
    void cguBlinkStart();
    void cguBlinkStop();
    void cguColour(bool orange);
    void viewModeSwitch(bool compact);
    void viewModeApply();
    // The room below the form fields for an on-screen keyboard (phone-sized
    // design); toTop scrolls the form back to its first field.
    void keyboardRoomApply(bool toTop);
    void buttonsLayout();
    // The top area's scale for the window (TOrderRecapLayout::topScale).
    void topScaleApply(float s);
    void displayOrderDetails(QPainter& canvas, const QRectF& rect);
    bool dateCheck();
    // The withdrawal date shown in its edit, in the program's date format.
    void dateShow(const QDate& date);
    // The date the edit holds: the one shown, or the one typed over it
    // (invalid when the text is no date).
    QDate dateTyped() const;
    Adresse2* addressById(qint32 id) const;
    QList<QLineEdit*> addressEdits() const;

    TPrintOrder* fOrder = nullptr;
    TCtrlOrderRecapSubStep fSubStep = corss_full;
    int fTimerGuiEffectCount = 0;
    bool fCguToAccept = false;
    std::unique_ptr<QTimer> fTimerGuiEffect;
    float fSummaryHeight = 0;
    // The withdrawal date as shown, and the text written for it.
    QDate fDateShown;
    QString fDateShownText;
    int fLastWidth = 0;
    float fTopScale = -1; // none applied yet by this controller
    TCtrlHandlers fHandlers;
    // The form's widgets whose callbacks reach this controller.
    QPointer<QWidget> fHooked[4];
};
