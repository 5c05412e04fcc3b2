/*
 * Answers what a send does for its connection mode and send type, and keeps the current stage of
 * one run. Next holds the whole road and changes nothing. Start stores the facts and goes back to
 * idle, then Advance applies Next to the stored state and facts, so a fact changed between two
 * calls counts from the next fork on.
 */
#include "UImgSendMachine.h"

#include "UPrintOrder.h"

bool TImgSendMachine::ModeSupported(quint8 mode)
{
    return mode == kModeUserOnline || mode == kModeUserOffline || mode == kModeKioskOnline || mode == kModeKioskLocal
        || mode == kModeKioskOffline;
}

bool TImgSendMachine::TransferNeeded(quint8 mode, TSendType sendType)
{
    // Mode 11 uploading gives true here but false in PostsRecords: the connection is tested though
    // no record is posted.
    return sendType == TSendType::stUpload
        && (mode == kModeUserOnline || mode == kModeUserOffline || mode == kModeKioskOnline);
}

bool TImgSendMachine::PostsRecords(quint8 mode, TSendType sendType)
{
    return sendType == TSendType::stUpload && (mode == kModeUserOnline || mode == kModeKioskOnline);
}

bool TImgSendMachine::ReceiptPrinted(quint8 mode)
{
    return mode == kModeKioskOnline || mode == kModeKioskLocal || mode == kModeKioskOffline;
}

bool TImgSendMachine::Zipped(quint8 mode, TSendType sendType)
{
    // A save is zipped in whatever mode; mode 22 is zipped even for an upload.
    return sendType == TSendType::stSave || mode == kModeKioskOffline;
}

TImgSendState TImgSendMachine::Next(TImgSendState from, const TImgSendFacts& f)
{
    auto afterConnecTest = [&f] {
        // Once needAuthorization is false, a run goes straight to the sub-orders, so the operator
        // stage is not run twice.
        return f.operatorNeeded && f.needAuthorization ? TImgSendState::issOperatorStage : TImgSendState::issSubOrders;
    };
    switch (from) {
    case TImgSendState::issIdle:
        return TransferNeeded(f.mode, f.sendType) ? TImgSendState::issConnecTest : afterConnecTest();
    case TImgSendState::issConnecTest:
        return afterConnecTest();
    case TImgSendState::issOperatorStage:
        return f.operatorCode ? TImgSendState::issWaitOperator : TImgSendState::issSubOrders;
    case TImgSendState::issWaitOperator:
        // The run that stopped for the code ends here; the popup starts the
        // next one.
        return TImgSendState::issWaitOperator;
    case TImgSendState::issSubOrders:
        return TImgSendState::issOutputEnd;
    case TImgSendState::issOutputEnd:
        // paymentDue must be set before the step that leaves issOutputEnd; later it changes
        // nothing.
        return f.paymentDue ? TImgSendState::issEnded : TImgSendState::issOrderSent;
    case TImgSendState::issOrderSent:
        return TImgSendState::issEnded;
    case TImgSendState::issEnded:
    case TImgSendState::issFailed:
        return from;
    }
    // Reached only by a value outside the enumerators.
    return TImgSendState::issFailed;
}

QString TImgSendMachine::StateName(TImgSendState state)
{
    switch (state) {
    case TImgSendState::issIdle: return QStringLiteral("idle");
    case TImgSendState::issConnecTest: return QStringLiteral("connection test");
    case TImgSendState::issOperatorStage: return QStringLiteral("operator stage");
    case TImgSendState::issWaitOperator: return QStringLiteral("waiting for the operator");
    case TImgSendState::issSubOrders: return QStringLiteral("sub-orders");
    case TImgSendState::issOutputEnd: return QStringLiteral("end of output");
    case TImgSendState::issOrderSent: return QStringLiteral("order sent");
    case TImgSendState::issEnded: return QStringLiteral("ended");
    case TImgSendState::issFailed: return QStringLiteral("failed");
    }
    return QString();
}

void TImgSendMachine::Start(const TImgSendFacts& facts)
{
    // Replaces all the facts, including those given through the setters.
    fFacts = facts;
    fState = TImgSendState::issIdle;
}

TImgSendState TImgSendMachine::Advance()
{
    // Waiting, ended and failed return themselves, so a loop over Advance must stop on these
    // three.
    fState = Next(fState, fFacts);
    return fState;
}
