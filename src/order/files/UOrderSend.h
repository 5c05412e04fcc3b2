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

#include "UXmlSerializer.h"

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

enum class TSubOrderKind : int { sokDirectPrints, sokLabPrints, sokTemplate, sokAlbum };
KIOSK_ENUM_DECLARE(TSubOrderKind)

// One lab sub-order of the order: a print kind, or one designed product.
struct TSubOrder {
    TSubOrderKind kind = TSubOrderKind::sokLabPrints;
    TProduct* product = nullptr;

    bool operator==(const TSubOrder& o) const { return kind == o.kind && product == o.product; }
    QString Label() const;
};

// A print file of a sub-order as the send gave it to the lab's upload
// folder. Kept with the sub-order's progress, in the backup as soon as the
// lab took it whole, so that a send resumed after a restart gives each
// picture the name the lab may hold it under already and sends again only
// what the lab does not hold as it was sent; once the folder is filed, it
// tells a record read back that the numbered folder is this order's.
class TOrderSendUpload : public TXMLSerializable {
    KIOSK_SERIALIZABLE_CLASS(TOrderSendUpload)
public:
    // Place of the picture among the files of its sub-order
    // (TOrderSend::TransferItems).
    qint32 place = -1;
    // The file's name in the upload folder.
    QString name;
    // The lab gave the file the size of the local file sent; its size and
    // SHA-1 (hex), which a file made again must match to count as sent.
    bool confirmed = false;
    qint64 size = -1;
    QString digest;
};

// A kiosk print job as the send gave it to the kiosk printer. Kept with the
// kiosk prints' progress (in the backup before the job goes), so that a job
// that printed is never printed again and the store can read which printed
// and which did not.
class TOrderSendPrintJob : public TXMLSerializable {
    KIOSK_SERIALIZABLE_CLASS(TOrderSendPrintJob)
public:
    // Place of the job among the order's kiosk print jobs
    // (TPrintOrder::DirectPrintJobs), and what it prints.
    qint32 place = -1;
    QString photo;
    qint32 tirageId = 0;
    qint32 copies = 1;
    // Its title at the print service, once handed over.
    QString title;
    // The queue it went to and the id the print service gave the job, kept
    // before its document goes: a send resumed after a stop asks the
    // service by it what became of the job. No id: a record of an older
    // version of the kiosk, or a stop before the service made the job.
    QString queue;
    qint32 jobId = 0;
    // It went to the printer and its fate is not known (the kiosk stopped
    // meanwhile, or the print service could not say that nothing printed).
    bool started = false;
    bool printed = false;
    // Surely nothing of it printed (the printer missing, the queue refusing
    // it, the job cancelled before it printed).
    bool failed = false;
    // Why it did not print, for the store.
    QString why;

    // "IMG_0001 (x2)".
    QString Label() const;
};

// What the current send achieved for one sub-order. Stored with the order
// (backup and saved orders), so that a send cut by a crash and retried
// after the reload posts nothing twice; the product is stored as its place
// in the order's list of its kind.
class TOrderSendProgressItem : public TXMLSerializable {
    KIOSK_SERIALIZABLE_CLASS(TOrderSendProgressItem)
public:
    TSubOrder sub;
    // Place of the product in the order's template or photo-book list, as
    // stored; -1 for the print sub-orders.
    qint32 productIndex = -1;
    qint32 labId = -1;
    QString numero;
    // The lab accepted the records.
    bool posted = false;
    // The kiosk printer printed the sub-order's prints.
    bool printed = false;
    // The prints went to the kiosk printer and it has not said yet that it
    // printed them: a record read back so tells that a stop left the job's
    // fate unknown, and the prints are not sent to the printer again
    // without the staff.
    bool printStarted = false;
    // The upload folder carries the lab's number and holds the lab
    // order file.
    bool filed = false;
    // The sub-order's status is "CRE".
    bool validated = false;
    // Off line (local order folders, archives): the local number the
    // sub-order's folder is named after, taken before its first file is
    // written, so that a send resumed after a stop writes that folder again
    // instead of a second one beside what the stop left of it.
    QString localNumber;
    // Local mode: the token of the mark written into each folder the
    // sub-order made under its local number, in the record before the
    // folder is made: a resumed send clears and writes only a folder whose
    // mark names it.
    QString localMark;
    // Local mode: the sub-order's folders were made (or found) with that
    // mark. A resumed send that no longer finds one of them (the store
    // moved or renamed it) holds the sub-order rather than write the
    // order a second time.
    bool localMade = false;
    // The receipt naming the sub-order's number was printed: a resumed
    // send does not print it again.
    bool receiptPrinted = false;
    // Off line: the order file or archive that completes the sub-order's
    // output, named before it is written; with labOrderDigest it tells a
    // resumed send whether the output was written whole before the stop.
    QString output;
    // Off line: the sub-order's output is written whole; it is not written
    // again.
    bool written = false;
    // Its payment is recorded at the lab.
    bool paid = false;
    // The lab order file the sub-order was posted with, until it is filed.
    QString labOrderXml;
    // The SHA-1 (hex) of the lab order file the sub-order was posted and
    // filed with: with the size and SHA-1 of each file given to the lab
    // (uploads, kept once the folder is filed too) it tells that what the
    // lab holds under the number is this order's.
    QString labOrderDigest;
    // The records went to the lab and no readable answer came back (an
    // answer that could not be read, a connection cut): the lab may hold
    // the sub-order. The order date (XML Schema text) the records carried
    // finds the lab's orders it may be in the account's history (the
    // reference, the customer's, is kept for the staff); kept once the lab
    // took them, they tell a record read back that the lab's number is this
    // order's.
    bool postUnclear = false;
    QString postDate;
    QString postReference;
    // The lab's upload folder of the sub-order's files, until the folder is
    // filed, and each file given to it. In the backup before the first file
    // goes.
    QString uploadFolder;
    std::vector<std::unique_ptr<TOrderSendUpload>> uploads;
    // The kiosk prints' jobs given to the kiosk printer in this send.
    std::vector<std::unique_ptr<TOrderSendPrintJob>> printJobs;
    // Read back from an order file and not checked yet: until TOrderSend::Run
    // has found it this order's own, nothing of it is used. Not stored.
    bool readBack = false;
    // Its lab claim could not be confirmed while the sub-order may be at the
    // lab (or its kiosk prints' job has an unknown fate): it is neither
    // posted again, printed again nor filed under the number it names, and
    // the order is kept for the staff. Stored, so that the kept order names
    // what is held.
    bool held = false;
    // How the record was written: kRecordVersion by this kiosk; 1 for a
    // record of the version before, which kept no lab order file's digest
    // and dropped the uploads once the folder was filed.
    qint32 version = 1;
    static constexpr qint32 kRecordVersion = 2;

    // The file recorded at that place; null when none is.
    TOrderSendUpload* UploadAt(qint32 place) const;
    // The file recorded under that name; null when none is.
    TOrderSendUpload* UploadNamed(const QString& name) const;
    // The files of the sub-order are named at places 0..names-1 (an empty
    // name: that picture has no file yet): a place whose name changed is
    // no longer confirmed, places beyond the list go.
    void UploadsName(const QStringList& names);
    // The record of that kiosk print job (made when there is none, or when
    // the one at its place was of another print).
    TOrderSendPrintJob& PrintJobFor(const TDirectPrintJob& job);
    // What the kiosk print jobs came to, for the store's log: "printed:
    // ...; not printed: ... (why); fate unknown: ...".
    QString PrintJobsSaid() const;
    // Some kiosk print job did not print, or may not have (its record says
    // why): not a stop of the kiosk.
    bool PrintFailed() const;
};

// What the current send achieved for each of its sub-orders.
class TOrderSendProgress {
public:
    using Item = TOrderSendProgressItem;

    Item* Find(const TSubOrder& sub);
    Item& Get(const TSubOrder& sub);
    // Some sub-order of the send reached the lab: a new run is a retry.
    bool AnyPosted() const;
    // Something of the send cannot be done again without harm: a post (one
    // whose answer was not read included), a print on the kiosk printer, or
    // an output written (or being written) off line.
    bool AnyDone() const;
    bool AllValidated() const;
    // Some sub-order is held for the staff.
    bool AnyHeld() const;
    // The send of those sub-orders ended: each confirmed and paid at the
    // lab, none held.
    bool Ended(const std::vector<TSubOrder>& subs);
    void Clear() { fItems.clear(); }
    // A new send of the order: what the lab's upload folder holds stays
    // known (a folder and files the send gave it before), and the local
    // numbers the order's folders took, the rest goes.
    void ClearButUploads();
    bool IsEmpty() const { return fItems.empty(); }
    std::vector<Item*> Items() const;
    // The product left the order: what was recorded for it goes.
    void Forget(TProduct* product);
    // Items read back from an order file (their sub-order resolved).
    void Adopt(std::unique_ptr<Item> item);

private:
    std::vector<std::unique_ptr<Item>> fItems;
};

// The uploads' journal of an order's backup: one line appended per file
// named for or given to the lab's upload folder, beside the backup file, so
// that what the lab took reaches the disk as it happens without the whole
// order being written after each file. A backup written later holds it all
// and the journal goes (TPrintOrder::Save); the order read back from its
// backup takes the journal's lines after it (TPrintOrder::TryLoadCreate),
// each only for a sub-order of the same upload folder, not filed.
class TOrderSendJournal {
public:
    TOrderSendJournal() = delete;
    static QString PathOf(const QString& backupPath);
    // The line of that upload of the item (its name, and its size and
    // SHA-1 once confirmed).
    static QByteArray Line(const TPrintOrder& order, const TOrderSendProgressItem& item, const TOrderSendUpload& upload);
    // Appends and flushes; raises when it cannot be written.
    static void Append(const QString& backupPath, const QByteArray& line);
    // The lines taken into the order read back from that backup; how many
    // were. A line that does not read ends the reading (a stop while it was
    // written).
    static int Apply(TPrintOrder& order, const QString& backupPath);
    static void Remove(const QString& backupPath);
};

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

// What the lab holds of one sub-order whose record claims it may be there.
enum class TLabVerdict {
    lvKeep,     // the record is confirmed: the send goes on from it
    lvResume,   // a post without answer found at the lab: goes on as posted
    lvHold,     // may be at the lab, not confirmed: nothing of it done again
    lvSendAnew, // surely not at the lab: what the record says of it goes
};

// What the decision rests on: the record, the sub-order's kind and what the
// lab shows.
struct TLabFacts {
    // A folder of the lab's file store, against the files the record gave
    // the lab.
    // fAbsent: no such folder; fNone: it holds none of those files (or the
    // record gives none to look for).
    enum class Folder { fAbsent, fNone, fSome, fWhole };
    // The account's history, against what only this sub-order could make.
    // hFound: an answered post's lab id, of its number, at a date that may
    // be its post's; a post without answer, exactly one order of that date
    // whose numbered folder holds what only this record gave the lab.
    // hAbsent: a history that reaches past the post without it (nor, for a
    // post without answer, any order of that date). hUnknown: anything else
    // (a history that stops short, an order of that date that cannot be
    // told from this one).
    enum class History { hFound, hAbsent, hUnknown };

    // The record.
    bool posted = false;      // the lab answered the post (id and number)
    bool postUnclear = false; // posted, no answer read
    bool filed = false;
    // The lab confirmed it (status "CRE"): it took the sub-order in whole.
    bool validated = false;
    bool printStarted = false;
    bool printed = false;
    // It says the lab took files of the sub-order (an upload confirmed).
    bool uploaded = false;
    // The lab's file store was looked at (a kiosk that gives the lab no
    // files through it, as in local mode, has none to look at).
    bool filesSeen = true;
    qint32 version = TOrderSendProgressItem::kRecordVersion;
    // Its post date reads, and is not before the order's date.
    bool dateOwn = true;
    // It gives a post date at all (the oldest records keep none).
    bool dated = true;
    // Its lab number can name a folder and no other sub-order of the
    // order claims it.
    bool numberUsable = true;
    TSubOrderKind kind = TSubOrderKind::sokLabPrints;
    // The lab.
    Folder numbered = Folder::fAbsent; // the folder named after the number
    Folder own = Folder::fAbsent;      // the order's own upload folder
    History history = History::hUnknown;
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

    // The printer of a kiosk print format, by its system name: the named
    // hook "TOrderSend.PrinterFactory" that the program's assembly fills
    // (the installed printers, InstalledPrinter, unless its world gives
    // another). Empty, NewPrinter raises an exception naming the hook.
    using TPrinterFactory = std::function<std::unique_ptr<QPrinter>(const QString& printerName)>;
    static void SetPrinterFactory(TPrinterFactory factory);
    static std::unique_ptr<QPrinter> NewPrinter(const QString& printerName);
    // The installed printer of that name; "Printer not found (%s)" for a
    // missing one.
    static std::unique_ptr<QPrinter> InstalledPrinter(const QString& printerName);
};
