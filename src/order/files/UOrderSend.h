#pragma once
// Sending the order to the lab: the sub-orders of a send, what the order
// remembers of each while it is sent, and the run of a whole send.
//
// An order leaves the kiosk as lab sub-orders, in this order: the prints
// for the kiosk's own printer, the prints for the lab, each template
// product, each photo book. For each the order builds the lab's records,
// writes the lab order file and, on line, posts the records, has the upload
// folder renamed after the lab's number and confirms the sub-order. The
// first sub-order's lab id becomes the main id of the later ones.
//
// A send that fails midway is retried as a whole: the order keeps, per
// sub-order, what was already done (posted, printed on the kiosk printer,
// filed, confirmed), so the retry goes on where the failure stopped and
// posts or prints nothing twice. The order's backup stores it, so this
// holds across a crash of the kiosk as well.
#include "UAppExceptions.h"
#include "ULabOrderContracts.h"
#include "UPrintService.h"

#include "ULabFacts.h"
#include "UOrderSendJournal.h"
#include "UOrderSendProgress.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IMainFrame;
class QPrinter;
class TNetTransfer;
class TPrintOrder;
class TProduct;
class TImageToTransfer;
class TOrderImageBase;
struct TDirectPrintJob;

// The steps of a send that belong to the sending step: files on the
// transfer page or in local folders, and the kiosk printer.
// Where one sub-order stands while it is sent, for the screen's status.
enum class TSendStage {
    sstRecordsBuild, // its lab records are about to be built
    sstLabFileMake,  // its lab order file is about to be written
    sstLabFileMade,  // the lab order file is written
    sstOrderSend,    // its pictures are at the lab: the order itself goes now (on line)
    sstDone,         // everything of the sub-order is done
};

class IOrderSendSteps {
public:
    virtual ~IOrderSendSteps() = default;
    // The sub-order reached a stage (labOrderFile: the lab order file once
    // written). Nothing to do by default.
    virtual void StageReached(const TSubOrder& sub, TSendStage stage, const QString& labOrderFile) { }
    // What the send recorded in the order must be in the order's backup
    // before it goes on: the next lab call must not be made twice, and a
    // kiosk stopped during or after it finds the record on disk.
    virtual void Keep(TPrintOrder& order) = 0;
    // Before the records of a sub-order are built: its print files are
    // produced (and uploaded). Not called again once the lab has the
    // sub-order, so a retry posts the very files it recorded.
    virtual void PrepareFiles(TPrintOrder& order, const TSubOrder& sub) = 0;
    // One kiosk print job goes to the kiosk printer: called for each job of
    // the kiosk prints not printed yet, after the lab accepted their
    // sub-order (off line, after its records were built), so that a failed
    // post leaves nothing printed and a retry prints nothing twice. Returns
    // what the print service made of the job; raises when nothing of it was
    // handed over.
    virtual TPrintJobOutcome PrintJob(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job) = 0;
    // The same, created given the job's ticket (the print service's id)
    // once the service made the job, before its document goes. Steps that
    // print through no service leave it uncalled.
    virtual TPrintJobOutcome PrintJobHandOver(TPrintOrder& order, const TSubOrder& sub, const TDirectPrintJob& job,
                                              const std::function<void(const TPrintJobTicket&)>& created)
    {
        return PrintJob(order, sub, job);
    }
    // What became of a job a stopped send handed over, asked by its id.
    virtual TPrintJobOutcome PrintJobAsk(const TPrintJobTicket& ticket) { return TPrintService::JobFate(ticket); }
    // After the lab accepted the sub-order (answer) or, off line, after its
    // records were built (answer null): the files get their final place and
    // the lab order file goes beside them.
    virtual void FileSubOrder(TPrintOrder& order, const TSubOrder& sub, const Commande2* answer,
                              const QString& labOrderFile) = 0;
    // Off line, for a sub-order whose record names its output (item.output)
    // without saying it was written: true when that output holds the lab
    // order file the record's digest names, written whole before a stop.
    // Nothing was written by steps without an output of their own.
    virtual bool OutputWritten(const TOrderSendProgressItem& item) { return false; }
    // On line, after the lab confirmed the sub-order (the order's lab answer
    // is that sub-order's): its payment is recorded. Called once per
    // sub-order, also when a retry finds it confirmed but not paid.
    virtual void RecordPayment(TPrintOrder& order, const TSubOrder& sub) { }
    // The lab's file store the send gives its files to (on line), where a
    // record read back is checked; null when there is none.
    virtual TNetTransfer* LabFiles() { return nullptr; }
};

// A send that could not confirm some sub-order which may be at the lab:
// what could go went, the held ones stay as recorded (Item::held), and the
// order is kept for the staff. Message for the store's log.
class EOrderHeld : public EOrder {
public:
    using EOrder::EOrder;
    KIOSK_EXCEPTION_CLASSNAME(EOrderHeld)
};

// The lab read the post and answered it with no order (neither a lab id
// nor a number): it declined it, and holds nothing of it. The send records
// nothing of the post, and the next send posts it again without asking the
// lab's history. Message as for any refused post.
class EOrderDeclined : public EOrder {
public:
    using EOrder::EOrder;
    KIOSK_EXCEPTION_CLASSNAME(EOrderDeclined)
};

// The kiosk printer printed none of the kiosk prints, surely: the first job
// was not handed over, or the print service took nothing of it. Nothing of
// the kiosk prints is recorded as done, and a new send prints them. Message
// for the store's log.
class EKioskPrintFailed : public EOrder {
public:
    using EOrder::EOrder;
    KIOSK_EXCEPTION_CLASSNAME(EKioskPrintFailed)
};

class TOrderSend {
public:
    TOrderSend() = delete;

    // The sub-orders of the order, in sending order.
    static std::vector<TSubOrder> SubOrders(TPrintOrder& order);
    // The SHA-1 of a file's bytes, in hex (how the record knows a file the
    // send gave the lab); raises when it cannot be read.
    static QString FileSha1(const QString& path);
    // Builds the records of one sub-order into the order.
    static void Build(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub);
    // Posts the records just built for that sub-order.
    static void Post(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub);
    // The print files of a template product or photo book: every frame that
    // goes to the lab, cropped, each followed by its clip-art border's file,
    // in the order of the pages and frames whose records name them. A
    // product without any raises "Template doesn't have Image to send" or
    // "Album doesn't have Image to send".
    static QStringList DesignedFilesMake(IMainFrame* main, const TSubOrder& sub);
    // The pictures whose files a sub-order gives the lab's upload folder,
    // in the order they are made: the lab prints, or the frames (each
    // followed by its clip-art border) of a designed product. None for the
    // kiosk prints.
    static std::vector<TImageToTransfer*> TransferItems(TPrintOrder& order, const TSubOrder& sub);
    // The order's own photos a sub-order's files are made from, each once,
    // in the order they are first used: the photos of its prints, or those
    // placed in the frames of a designed product that go to the lab (not
    // the placeholder of an empty frame, nor a picture of the catalogue).
    static std::vector<TOrderImageBase*> Photos(TPrintOrder& order, const TSubOrder& sub);

    // One whole send (on the web-service queue's worker, main being its
    // proxy). online: post and confirm every sub-order; otherwise only the
    // records and the lab order files are made. A run that follows a failed
    // run of the same order resumes it; once every sub-order is confirmed
    // the progress is forgotten. On line, a record read back from the
    // order's file is checked first (ReadBackCheck), and a sub-order whose
    // post got no readable answer is looked for in the lab's history before
    // anything else: found (the one order of its date whose numbered folder
    // holds what only this record gave the lab), it goes on as posted;
    // posted again only when the lab surely does not hold it. A sub-order
    // posted in an earlier run is filed only with all its files at the lab,
    // given again if the lab lost them. What could not be confirmed while
    // it may be at the lab is held: the other sub-orders go, then the run
    // raises EOrderHeld (the record naming the held ones kept, one log line).
    static void Run(TPrintOrder& order, IMainFrame* main, IOrderSendSteps& steps, bool online);

    // What the items read back from the order's file say of the lab is
    // kept only when it is this order's own: the upload folder the kiosk
    // names for this order (TPrintOrder::ftpPathGet: its kiosk and date) and
    // file names in the form the kiosk gives print files are kept, others
    // dropped (one log line each). What a record claims of the lab is then
    // decided by LabVerdict over what the lab shows: the folder named after
    // the lab's number (the files the record gave the lab, each of its
    // recorded size, and the SHA-1 of the filed lab order file or of one
    // picture), the order's own upload folder, and the account's history
    // (the lab id the answer gave and a date that may be the post's, read
    // back past the post's date). One log line per claim: kept, resumed,
    // held (the store must check it) or dropped to be sent anew. Lab worker
    // thread, main being the queue's proxy.
    static void ReadBackCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles);

    // What the lab holds of a sub-order, from what its record says, its kind
    // and what the lab shows (TLabFacts).
    static TLabVerdict LabVerdict(const TLabFacts& facts);
    static const char* VerdictName(TLabVerdict verdict);

    // Held by the worker of a send for as long as it works on its order, so
    // that one thread at a time reads or changes it: the main thread's
    // automatic backup only tries it and leaves an order being sent to the
    // send, which has it written where it must (the main thread writing it
    // while the worker waits). One send runs at a time.
    static std::mutex& OrderHold();

    // The printer of a kiosk print format or of the receipts, by its system
    // name: the installed printer of that name, on the paper its queue is
    // set up for; "Printer not found (%s)" for a missing one.
    static std::unique_ptr<QPrinter> InstalledPrinter(const QString& printerName);
};
