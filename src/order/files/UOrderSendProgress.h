#pragma once
// The send's record: what the current send of an order achieved for each of
// its lab sub-orders (posted, printed on the kiosk printer, filed,
// confirmed, the files given to the lab), stored with the order so that a
// send cut by a failure or a crash goes on where it stopped.
#include "UXmlSerializer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TProduct;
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
