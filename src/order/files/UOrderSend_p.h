#pragma once
// What the units of the order's send share (the run, the lab's evidence,
// the kiosk printer's step, the order's lab records and posts) and nothing
// outside them uses.
#include "UMainFrameIntf.h"
#include "UOrderSend.h"

#include <QString>
#include <QStringList>
#include <vector>

class IMainFrame;
class TCustomizedPageBase;
class TNetTransfer;
class TPrintOrder;
class TProduct;

namespace OrderSendShared {

// The lab service of the web-service queue's proxy; any other main frame
// has none, and the operation is refused with its own failure text.
ILumLabServiceRef labService(IMainFrame* main, const QString& failure);

// The pages whose frames go to the lab: every page of a template product,
// the customizable pages of a photo book; in page-list order.
std::vector<TCustomizedPageBase*> sentPages(TProduct* product, bool album);

// The kiosk printer's step (UOrderSendKioskPrinter.cpp): the kiosk prints
// of the sub-order go to the kiosk printer once per send, job by job;
// printJobsAsk, for a send resumed after a stop, asks the print service
// what became of the jobs the record says went to it.
void printOnce(TPrintOrder& order, IOrderSendSteps& steps, const TSubOrder& sub, TOrderSendProgress::Item& item);
void printJobsAsk(TPrintOrder& order, IOrderSendSteps& steps);

// The lab's evidence (ULabFacts.cpp). A lab order number as a folder of
// the lab's file store: one plain name, never a path, the root or one of
// the kiosk's upload folders ("#...").
bool labNumberFolder(const QString& numero);
// The file names of a folder's listing (its entries are server paths).
QStringList listedNames(const QStringList& entries);
// What the item says of the lab goes: the sub-order is posted anew. What
// the kiosk printer printed stays printed.
void labClaimsDrop(TOrderSendProgress::Item& item);
// The kiosk prints went to the printer and some job's fate is not known (or
// one surely failed after others printed): what a stop leaves held.
bool printInFlight(const TOrderSendProgress::Item& item);
// The account's history as the web-service queue's lab service gives it.
TLabHistoryReader::TAsk labHistoryAsk(IMainFrame* main);
// What the lab holds of the sub-order whose record claims it may be there
// (or whose kiosk prints went to the printer without word back), decided
// and applied; one log line. numeros: the lab numbers found this order's so
// far.
void labCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, TLabHistoryReader& history,
              TOrderSendProgress::Item& item, QStringList& numeros, const QString& who);
// What the items read back from the order's file say of the lab is kept
// only when it is this order's own (TOrderSend::ReadBackCheck).
void readBackCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, TLabHistoryReader& history);

} // namespace OrderSendShared
