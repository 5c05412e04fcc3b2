/*
 * Keeps one record per sub-order of what an order's send has done so far, and describes these
 * records to the XML serializer so that they can be stored and read back. A record is found by its
 * kind and product together: Find gives null when there is none, Get makes it, and Adopt takes in
 * one that was read back. Callers set the flags on the record itself, and the queries here derive
 * their answers from those flags at the time of the call. Records are held by pointer, so a
 * borrowed Item stays good while the list grows, but not once its record is erased or
 * ClearButUploads has rebuilt it.
 */
#include "UOrderSendProgress.h"

#include "UFormat.h"
#include "UPrintOrder.h"

#include <algorithm>
#include <functional>
#include <type_traits>

// ------------------------------------------------------------ TSubOrder

QString TSubOrder::Label() const
{
    switch (kind) {
    case TSubOrderKind::sokDirectPrints: return QStringLiteral("kiosk prints");
    case TSubOrderKind::sokLabPrints: return QStringLiteral("lab prints");
    case TSubOrderKind::sokTemplate: return QStringLiteral("template product");
    case TSubOrderKind::sokAlbum: return QStringLiteral("photo book");
    }
    // Reached only when kind holds a value outside the four named ones.
    return QString();
}

// --------------------------------------------------- TOrderSendProgress

KIOSK_ENUM_DEFINE(TSubOrderKind, QStringLiteral("TSubOrderKind"), QString(), QStringLiteral("sokDirectPrints"),
                  QStringLiteral("sokLabPrints"), QStringLiteral("sokTemplate"), QStringLiteral("sokAlbum"))

namespace {

// The stored properties of the send's records, each a member of the record:
// always stored, or when the record's test says.
template <class C, class T>
void memberProperty(TClassBuilder<C>& b, const char* name, T C::*member,
                    std::type_identity_t<std::function<bool(const C&)>> stored = nullptr)
{
    // The type_identity_t in the signature keeps the test out of template deduction, so callers
    // can pass a bare lambda or nothing. The setter takes its value by copy and moves it into the
    // member.
    b.template Property<T>(
        name, [member](const C& c) { return c.*member; }, [member](C& c, T v) { c.*member = std::move(v); },
        std::move(stored));
}

// A flag stored only when it is set.
template <class C>
void flagProperty(TClassBuilder<C>& b, const char* name, bool C::*member)
{
    memberProperty(b, name, member, [member](const C& c) { return c.*member; });
}

// A text stored only when it is not empty.
template <class C>
void textProperty(TClassBuilder<C>& b, const char* name, QString C::*member)
{
    memberProperty(b, name, member, [member](const C& c) { return !(c.*member).isEmpty(); });
}

// The records a record owns, stored when it holds one; an empty entry read
// back is left out.
template <class C, class T>
void recordsProperty(TClassBuilder<C>& b, const char* name, std::vector<std::unique_ptr<T>> C::*member)
{
    b.template Property<std::vector<std::unique_ptr<T>>>(
        name,
        [member](const C& c) {
            // The getter lends plain pointers and the record keeps ownership; the setter below
            // receives owning pointers and takes the entries over.
            std::vector<T*> out;
            for (const auto& record : c.*member)
                out.push_back(record.get());
            return out;
        },
        [member](C& c, std::vector<std::unique_ptr<T>> records) {
            (c.*member).clear();
            // The old entries are cleared first, so reading replaces the list instead of adding to
            // it.
            for (auto& record : records)
                if (record)
                    (c.*member).push_back(std::move(record));
        },
        [member](const C& c) { return !(c.*member).empty(); });
}

} // namespace

// The sub-order's product pointer is not stored, only its kind and the productIndex, so the
// pointer has to be resolved again after reading. readBack is left out too, being true only of a
// record in memory. PostDate is written for an unclear post even when empty, but for an accepted
// post only when there is a date.
KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendProgressItem, TXMLSerializable,
    b.Property<TSubOrderKind>("Kind", [](const TOrderSendProgressItem& i) { return i.sub.kind; },
                              [](TOrderSendProgressItem& i, TSubOrderKind v) { i.sub.kind = v; }, nullptr);
    memberProperty(b, "Product", &Self::productIndex);
    memberProperty(b, "LabId", &Self::labId);
    memberProperty(b, "Numero", &Self::numero);
    memberProperty(b, "Posted", &Self::posted);
    memberProperty(b, "Printed", &Self::printed);
    flagProperty(b, "PrintStarted", &Self::printStarted);
    flagProperty(b, "Held", &Self::held);
    memberProperty(b, "Version", &Self::version);
    memberProperty(b, "Filed", &Self::filed);
    textProperty(b, "LocalNumber", &Self::localNumber);
    textProperty(b, "LocalMark", &Self::localMark);
    flagProperty(b, "LocalMade", &Self::localMade);
    flagProperty(b, "ReceiptPrinted", &Self::receiptPrinted);
    textProperty(b, "Output", &Self::output);
    flagProperty(b, "Written", &Self::written);
    memberProperty(b, "Validated", &Self::validated);
    flagProperty(b, "Paid", &Self::paid);
    textProperty(b, "LabOrderFile", &Self::labOrderXml);
    textProperty(b, "LabOrderDigest", &Self::labOrderDigest);
    flagProperty(b, "PostUnclear", &Self::postUnclear);
    memberProperty(b, "PostDate", &Self::postDate,
                   [](const Self& i) { return i.postUnclear || (i.posted && !i.postDate.isEmpty()); });
    memberProperty(b, "PostReference", &Self::postReference,
                   [](const Self& i) { return (i.postUnclear || i.posted) && !i.postReference.isEmpty(); });
    textProperty(b, "UploadFolder", &Self::uploadFolder);
    recordsProperty(b, "Uploads", &Self::uploads);
    recordsProperty(b, "PrintJobs", &Self::printJobs);)

KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendPrintJob, TXMLSerializable,
    memberProperty(b, "Place", &Self::place);
    memberProperty(b, "Photo", &Self::photo);
    memberProperty(b, "TirageId", &Self::tirageId);
    memberProperty(b, "Copies", &Self::copies);
    textProperty(b, "Title", &Self::title);
    textProperty(b, "Queue", &Self::queue);
    memberProperty(b, "JobId", &Self::jobId, [](const Self& j) { return j.jobId != 0; });
    flagProperty(b, "Started", &Self::started);
    flagProperty(b, "Printed", &Self::printed);
    flagProperty(b, "Failed", &Self::failed);
    textProperty(b, "Why", &Self::why);)

QString TOrderSendPrintJob::Label() const
{
    return Format(QStringLiteral("%s (x%d)"), { photo, copies });
}

// Size and Digest are written only with Confirmed, since for an unconfirmed file they are not
// evidence of what the lab holds.
KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendUpload, TXMLSerializable,
    memberProperty(b, "Place", &Self::place);
    memberProperty(b, "Name", &Self::name);
    flagProperty(b, "Confirmed", &Self::confirmed);
    memberProperty(b, "Size", &Self::size, [](const Self& u) { return u.confirmed; });
    memberProperty(b, "Digest", &Self::digest, [](const Self& u) { return u.confirmed; });)

TOrderSendUpload* TOrderSendProgressItem::UploadAt(qint32 place) const
{
    for (const auto& u : uploads)
        if (u->place == place)
            return u.get();
    return nullptr;
}

TOrderSendUpload* TOrderSendProgressItem::UploadNamed(const QString& name) const
{
    for (const auto& u : uploads)
        if (u->name == name)
            return u.get();
    return nullptr;
}

// Brings the records in line with the list and keeps the confirmation of files whose name is
// unchanged. With names "a.jpg", "", "c.jpg" and records at 0 "a.jpg", 1 "x.jpg", 2 "b.jpg" and 3
// "d.jpg", the records at 1 and 3 go, 0 stays confirmed, and 2 becomes "c.jpg", unconfirmed.
void TOrderSendProgressItem::UploadsName(const QStringList& names)
{
    // The range tests come first because they guard the index into names.
    std::erase_if(uploads, [&](const std::unique_ptr<TOrderSendUpload>& u) {
        return u->place < 0 || u->place >= names.size() || names[u->place].isEmpty();
    });
    for (qint32 place = 0; place < names.size(); ++place) {
        if (names[place].isEmpty())
            continue;
        TOrderSendUpload* u = UploadAt(place);
        if (!u) {
            // A new record has an empty name, so it always differs from the listed one and is
            // filled in by the branch below.
            uploads.push_back(std::make_unique<TOrderSendUpload>());
            u = uploads.back().get();
            u->place = place;
        }
        // Size and digest described the file under its old name, so they are reset together with
        // the confirmation.
        if (u->name != names[place]) {
            u->name = names[place];
            u->confirmed = false;
            u->size = -1;
            u->digest.clear();
        }
    }
}

// The returned reference points at a record owned by printJobs; it ends when a later call replaces
// the job at that place.
TOrderSendPrintJob& TOrderSendProgressItem::PrintJobFor(const TDirectPrintJob& job)
{
    const QString photo = job.group ? job.group->ImageLabel() : QString();
    const Tirage2* tirage = job.format ? job.format->TirageRecord() : nullptr;
    const qint32 tirageId = tirage ? tirage->Id() : 0;
    for (const auto& j : printJobs)
        if (j->place == job.place) {
            // Same place, photo and tirage id make it the same print, and the record is returned
            // with its printed, failed and started flags intact. The copies are not compared.
            if (j->photo == photo && j->tirageId == tirageId)
                return *j;
            // Another print at that place: the order changed since.
            std::erase_if(printJobs, [&](const auto& other) { return other->place == job.place; });
            // The erase has changed the vector this loop walks and freed the record j refers to,
            // so the loop must end here.
            break;
        }
    auto record = std::make_unique<TOrderSendPrintJob>();
    record->place = job.place;
    record->photo = photo;
    record->tirageId = tirageId;
    // At least one copy is recorded: a quantity of 0 or a missing format gives 1, a quantity of 3
    // gives 3.
    record->copies = job.format ? std::max(1, job.format->Quantity()) : 1;
    printJobs.push_back(std::move(record));
    return *printJobs.back();
}

// Each job falls into one group at most: printed wins over failed, and failed over started. A job
// with none of these flags is not mentioned, so records alone can still give "no job given to the
// printer". One printed and one failed job read like "printed: IMG_0001 (x2); not printed:
// IMG_0002 (x1): reason".
QString TOrderSendProgressItem::PrintJobsSaid() const
{
    QStringList printed, failed, unknown;
    for (const auto& j : printJobs) {
        if (j->printed)
            printed << j->Label();
        else if (j->failed)
            failed << Format(QStringLiteral("%s: %s"), { j->Label(), j->why });
        else if (j->started)
            unknown << (j->why.isEmpty() ? j->Label() : Format(QStringLiteral("%s: %s"), { j->Label(), j->why }));
    }
    QStringList said;
    if (!printed.isEmpty())
        said << QStringLiteral("printed: ") + printed.join(QStringLiteral(", "));
    if (!failed.isEmpty())
        said << QStringLiteral("not printed: ") + failed.join(QStringLiteral(", "));
    if (!unknown.isEmpty())
        said << QStringLiteral("fate unknown: ") + unknown.join(QStringLiteral(", "));
    return said.isEmpty() ? QStringLiteral("no job given to the printer") : said.join(QStringLiteral("; "));
}

// A job that was started and has a reason counts although its fate is open; one started without a
// reason does not, as a mere stop leaves it that way.
bool TOrderSendProgressItem::PrintFailed() const
{
    for (const auto& j : printJobs)
        if (!j->printed && (j->failed || !j->why.isEmpty()))
            return true;
    return false;
}

// Products are compared by address. The print kinds carry no product, so for them the kind alone
// decides.
TOrderSendProgress::Item* TOrderSendProgress::Find(const TSubOrder& sub)
{
    for (auto& item : fItems)
        if (item->sub == sub)
            return item.get();
    return nullptr;
}

TOrderSendProgress::Item& TOrderSendProgress::Get(const TSubOrder& sub)
{
    if (Item* item = Find(sub))
        return *item;
    auto item = std::make_unique<Item>();
    item->sub = sub;
    // The member's default is 1, which marks an older record, so one made here must be stamped
    // with the current version.
    item->version = Item::kRecordVersion;
    fItems.push_back(std::move(item));
    return *fItems.back();
}

// Each kept record is rebuilt from a fresh one, so whatever is not copied below falls back to its
// default: posted, paid, held, the print jobs and so on. A new field that must outlive a new send
// has to be added to the copies.
void TOrderSendProgress::ClearButUploads()
{
    // The local number stays too, with its folders' mark: the folder named
    // after it may hold what an earlier attempt wrote, written again in
    // place. So does the receipt printed: it is not printed twice.
    std::erase_if(fItems, [](const std::unique_ptr<Item>& item) {
        // An upload folder named without any file recorded does not keep the record.
        return item->uploads.empty() && item->localNumber.isEmpty() && !item->receiptPrinted;
    });
    // The uploads keep their confirmations, and readBack goes along so that a record not checked
    // yet still counts as unchecked.
    for (auto& item : fItems) {
        auto fresh = std::make_unique<Item>();
        fresh->sub = item->sub;
        fresh->version = Item::kRecordVersion;
        fresh->uploadFolder = item->uploadFolder;
        fresh->uploads = std::move(item->uploads);
        fresh->localNumber = item->localNumber;
        fresh->localMark = item->localMark;
        fresh->localMade = item->localMade;
        fresh->receiptPrinted = item->receiptPrinted;
        fresh->readBack = item->readBack;
        item = std::move(fresh);
    }
}

bool TOrderSendProgress::AnyPosted() const
{
    for (const auto& item : fItems)
        if (item->posted)
            return true;
    return false;
}

// An output name alone counts, because it is set before the file is written, and so does a print
// that was started without word back.
bool TOrderSendProgress::AnyDone() const
{
    for (const auto& item : fItems)
        if (item->posted || item->postUnclear || item->printed || item->printStarted || item->held || item->written
            || !item->output.isEmpty())
            return true;
    return false;
}

bool TOrderSendProgress::AnyHeld() const
{
    for (const auto& item : fItems)
        if (item->held)
            return true;
    return false;
}

// Judges the sub-orders passed in, not the recorded ones: one without a record means the send has
// not ended, and so does an empty list.
bool TOrderSendProgress::Ended(const std::vector<TSubOrder>& subs)
{
    for (const TSubOrder& sub : subs) {
        const Item* item = Find(sub);
        if (!item || !item->validated || !item->paid || item->held)
            return false;
    }
    return !subs.empty();
}

// Looks at recorded sub-orders only, and at neither payment nor holds; with no records the answer
// is false.
bool TOrderSendProgress::AllValidated() const
{
    for (const auto& item : fItems)
        if (!item->validated)
            return false;
    return !fItems.empty();
}

std::vector<TOrderSendProgress::Item*> TOrderSendProgress::Items() const
{
    std::vector<Item*> out;
    for (const auto& item : fItems)
        out.push_back(item.get());
    return out;
}

void TOrderSendProgress::Forget(TProduct* product)
{
    // The print sub-orders have a null product, so without this test a null argument would erase
    // their records.
    if (!product)
        return;
    std::erase_if(fItems, [product](const std::unique_ptr<Item>& item) { return item->sub.product == product; });
}

void TOrderSendProgress::Adopt(std::unique_ptr<Item> item)
{
    // The record already present wins, and the one passed in is freed on return. The product must
    // be resolved before the call: two template records both still at null would compare equal and
    // the second would be lost.
    if (item && !Find(item->sub))
        fItems.push_back(std::move(item));
}
