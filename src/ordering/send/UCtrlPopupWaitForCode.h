#pragma once
// TCtrlPopupWaitForCode: the operator code popup. Before an order that
// prints on the kiosk's printer or burns a disc on the kiosk is sent, a
// member of staff types the shop's code (compared without regard to letter
// case; OK shows only for the right code), or the kiosk's companion program
// removes the kiosk-locked signal file this popup writes when it opens. Either
// way the send goes on, on the web-service queue; Cancel ends the send and
// gives the customer the recap and the tool bar back.
#include "UCtrlPopupBase.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

class TCtrlPopupWaitForCode : public TCtrlPopupHard {
public:
    static constexpr int kSignalWatchMs = 600;

    // sendOrder: queued on the web-service queue once the popup is passed;
    // cancelled: run on the main thread when the customer cancels.
    TCtrlPopupWaitForCode(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus, std::function<void()> sendOrder,
                          std::function<void()> cancelled);
    ~TCtrlPopupWaitForCode() override;

    static void BuildForm(TPopupPanel* bg);
    // The typed text opens the way: the code, in any letter case.
    static bool CodeMatches(const QString& typed, const QString& code);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxPopupPwdImpBorne);
    KIOSK_PUBLISHED(QLineEdit, EditPassWordImpBorne);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupPwdImpBorneCancel);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupPwdImPBorneOK);
    KIOSK_PUBLISHED(QWidget, LayoutPopupPwdImpBorneButtoms);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    bool userIdleBlocked() override { return true; }
    void OnBackgroundClick() override { }
    QGroupBox* popupGroupBox() override { return GroupBoxPopupPwdImpBorne.get(); }

    void EditPassWordImpBorneKeyUp();
    void ButtonOkClick();
    void ButtonCancelClick();
    void TimerImpTimer();

    const QString& SignalFile() const { return fFicQzPwdImpBorne; }
    QTimer* signalTimer() const { return fTimerImp.get(); }

private:
    void passed();

    QString fFicQzPwdImpBorne;
    QString fPwd;
    std::function<void()> fSendOrder;
    std::function<void()> fCancelled;
    std::unique_ptr<QTimer> fTimerImp;
    QList<QMetaObject::Connection> fConns;
    bool fDone = false;
};
