#pragma once
// The stages of one run of the order sending step, as an explicit state
// machine: which stage follows which, for a connection mode, a send type and
// what the order needs. The step (TCtrlImgSend) runs the stages on the
// web-service queue's worker and asks this class where to go next; every
// failure, in any stage and in any run, goes to issFailed, the one way out
// that cancels the send and shows its error.
#include <QString>
#include <QtGlobal>

enum class TSendType : int;

enum class TImgSendState {
    issIdle,          // not started
    issConnecTest,    // transfer page and lab account checked
    issOperatorStage, // receipt numbered (and printed) before anything is sent
    issWaitOperator,  // the run stopped; the operator code popup holds the send
    issSubOrders,     // each sub-order: render, upload, post, rename, validate, payment
    issOutputEnd,     // disc burning popup, receipt
    issOrderSent,     // the order-sent popup
    issEnded,         // the main window took the order over
    issFailed,        // cancelled, back to the recap, error shown
};

// What decides the road of a run.
struct TImgSendFacts {
    quint8 mode = 20;
    TSendType sendType {};
    // Direct prints or a disc burnt on the kiosk.
    bool operatorNeeded = false;
    // The operator stage is still to be run (first run of the send).
    bool needAuthorization = true;
    // The shop set an operator code.
    bool operatorCode = false;
    // An online card payment follows: the main window opens it instead of
    // the order-sent popup.
    bool paymentDue = false;
};

class TImgSendMachine {
public:
    // Connection modes.
    static constexpr quint8 kModeUserOnline = 10;
    static constexpr quint8 kModeUserOffline = 11;
    static constexpr quint8 kModeKioskOnline = 20;
    static constexpr quint8 kModeKioskLocal = 21;
    static constexpr quint8 kModeKioskOffline = 22;

    static bool ModeSupported(quint8 mode);
    // The lab and its transfer page are tested (and used) by this send.
    static bool TransferNeeded(quint8 mode, TSendType sendType);
    // The lab's records are posted, renamed, validated and paid.
    static bool PostsRecords(quint8 mode, TSendType sendType);
    // Kiosks print the receipt.
    static bool ReceiptPrinted(quint8 mode);
    // Files go into an order archive.
    static bool Zipped(quint8 mode, TSendType sendType);

    // The stage after `from` for these facts; issFailed and issEnded stay.
    static TImgSendState Next(TImgSendState from, const TImgSendFacts& facts);
    static QString StateName(TImgSendState state);

    TImgSendState State() const { return fState; }
    // A new run (the first, or the one the operator code lets go on).
    void Start(const TImgSendFacts& facts);
    // Moves to the next stage and returns it.
    TImgSendState Advance();
    void Fail() { fState = TImgSendState::issFailed; }
    const TImgSendFacts& Facts() const { return fFacts; }
    void SetPaymentDue(bool due) { fFacts.paymentDue = due; }
    void SetOperatorCode(bool code) { fFacts.operatorCode = code; }

private:
    TImgSendState fState = TImgSendState::issIdle;
    TImgSendFacts fFacts;
};
