#pragma once
// TCtrlImgSend: the order sending step (tab "TabItem_z400sendImg"), the last
// step of every order. It shows a progress box while the send runs on the
// web-service queue: the connection test, the operator stage (receipt
// numbered, the operator code asked for when the kiosk printer or disc
// burner is needed), every sub-order (render, upload, post, rename,
// validate, payment record), then the disc burning, the receipt and the
// order-sent popup. The stages follow TImgSendMachine; every failure, of the
// first run or of the run the operator code let go on, takes the same way:
// the send is cancelled (tool bar back, recap step) and the error shown.
// A send run again after a failure resumes where it stopped: the order's
// send progress keeps what the lab already has.
#include "UCtrlStepBase.h"
#include "UImgSendMachine.h"
#include "UImgSendOutput.h"
#include "UKioskHook.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class ICtrlImgSendNotif;
class TNetTransfer;
class TPrintOrder;
class TReceipt;

class TCtrlImgSend : public TCtrlStepBase, public IImgSendProgress {
public:
    TCtrlImgSend(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlImgSend() override;

    static void BuildForm(QWidget* stepTabItem);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxSendImg);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxSendImgContent);
    KIOSK_PUBLISHED(QLabel, LabelProgressBarSendImg);
    KIOSK_PUBLISHED(QProgressBar, ProgressBarSendImg);
    KIOSK_PUBLISHED(QLabel, LabelMainInfoSendImg);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override { }
    // The texts follow the new language in place: rebuilding the step would
    // open it again, and opening it starts a send.
    bool OnLangChanged() override;
    bool userIdleBlocked() override { return true; }
    void OnResize(QWidget* parent) override;

    // Starts the send (main thread).
    void StartSend();

    // IImgSendProgress: any thread, shown on the main thread.
    void ProgressTitleSet(const QString& title) override;
    void ProgressMaxSet(int cnt) override;
    void ProgressSet(int cnt) override;
    void ProgressLabelSet(const QString& lbl) override;
    void SendStatus(const QString& text) override { status(text); }
    void SubOrderSet(int no, int count) override;

    // The stage the send is in (any thread).
    TImgSendState State() const { return fState.load(); }
    // The title of the progress box, with the sub-order prefix.
    static QString ProgressTitleText(const QString& title, int no, int count);
    // Kiosk prints, or a disc burnt on the kiosk.
    bool OperatorActionNeeded(IMainFrame* main) const;
    // A card payment follows the send.
    bool PaymentDue(IMainFrame* main) const;
    // What the customer reads of an order part of which is held: in a store,
    // to ask the staff; at home, that the order stays on the computer to be
    // tried again later, with the shop's contact.
    static QString HeldText(IMainFrame* main);
    // The kiosk printer cannot print (or its print service does not
    // answer): what the customer reads.
    static QString PrinterStoppedText();

protected:
    void statusShow(const QString& text) override;
    void waitShow() override;
    void waitHide() override { }

private:
    // One run on the web-service queue (the first, or after the code).
    void AsyncSend();
    void asyncSendDo(IMainFrame* q);
    // The one way out of a failed run, from any thread.
    void sendFailed(std::exception_ptr ex);
    void sendCancelledByOperator();
    void connecTest(IMainFrame* q, TNetTransfer& transfer);
    // Returns true when the run stops for the operator code.
    bool operatorStage(IMainFrame* q, TImgSendOutput& output);
    void outputEnd(IMainFrame* q);
    void receiptNumbersFromLab();
    void receiptPrint();
    void stateSet(TImgSendState s);
    TReceipt* receipt() const;
    // A held part of the order is kiosk prints the printer did not all
    // print (not a stop of the kiosk).
    bool kioskPrintsFailed() const;
    void progressLabelRefresh();
    void textsApply();

    ICtrlImgSendNotif* fNotif = nullptr;
    TPrintOrder* forder = nullptr;
    TImgSendMachine fMachine;
    std::atomic<TImgSendState> fState { TImgSendState::issIdle };
    std::atomic<bool> fNeedAuthorization { true };
    bool fHaveDirectPrint = false;
    // The numbers of the order whose receipt could not be printed (empty:
    // printed, or none to print), for the customer to take away; main
    // thread only.
    QStringList fReceiptNotPrinted;
    // A kiosk print of this send found the printer unable to print (or the
    // print service silent): the customer is told the printer needs the
    // staff.
    std::atomic<bool> fPrinterStopped { false };
    bool fHaveOrderPrint = false;
    std::atomic<int> fLumorderNo { 0 };
    std::atomic<int> fLumorderCount { 0 };
    QString fLabelProgressBarSendImg;
};
