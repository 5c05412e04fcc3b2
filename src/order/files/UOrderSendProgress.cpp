#include "UOrderSendProgress.h"

#include "UFormat.h"
#include "UPrintOrder.h"

#include <algorithm>

// ------------------------------------------------------------ TSubOrder

QString TSubOrder::Label() const
{
    switch (kind) {
    case TSubOrderKind::sokDirectPrints: return QStringLiteral("kiosk prints");
    case TSubOrderKind::sokLabPrints: return QStringLiteral("lab prints");
    case TSubOrderKind::sokTemplate: return QStringLiteral("template product");
    case TSubOrderKind::sokAlbum: return QStringLiteral("photo book");
    }
    return QString();
}

// --------------------------------------------------- TOrderSendProgress

KIOSK_ENUM_DEFINE(TSubOrderKind, QStringLiteral("TSubOrderKind"), QString(), QStringLiteral("sokDirectPrints"),
                  QStringLiteral("sokLabPrints"), QStringLiteral("sokTemplate"), QStringLiteral("sokAlbum"))

KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendProgressItem, TXMLSerializable,
    b.Property<TSubOrderKind>("Kind", [](const TOrderSendProgressItem& i) { return i.sub.kind; },
                              [](TOrderSendProgressItem& i, TSubOrderKind v) { i.sub.kind = v; }, nullptr);
    b.Property<qint32>("Product", [](const TOrderSendProgressItem& i) { return i.productIndex; },
                       [](TOrderSendProgressItem& i, qint32 v) { i.productIndex = v; }, nullptr);
    b.Property<qint32>("LabId", [](const TOrderSendProgressItem& i) { return i.labId; },
                       [](TOrderSendProgressItem& i, qint32 v) { i.labId = v; }, nullptr);
    b.Property<QString>("Numero", [](const TOrderSendProgressItem& i) { return i.numero; },
                        [](TOrderSendProgressItem& i, QString v) { i.numero = v; }, nullptr);
    b.Property<bool>("Posted", [](const TOrderSendProgressItem& i) { return i.posted; },
                     [](TOrderSendProgressItem& i, bool v) { i.posted = v; }, nullptr);
    b.Property<bool>("Printed", [](const TOrderSendProgressItem& i) { return i.printed; },
                     [](TOrderSendProgressItem& i, bool v) { i.printed = v; }, nullptr);
    b.Property<bool>("PrintStarted", [](const TOrderSendProgressItem& i) { return i.printStarted; },
                     [](TOrderSendProgressItem& i, bool v) { i.printStarted = v; },
                     [](const TOrderSendProgressItem& i) { return i.printStarted; });
    b.Property<bool>("Held", [](const TOrderSendProgressItem& i) { return i.held; },
                     [](TOrderSendProgressItem& i, bool v) { i.held = v; },
                     [](const TOrderSendProgressItem& i) { return i.held; });
    b.Property<qint32>("Version", [](const TOrderSendProgressItem& i) { return i.version; },
                       [](TOrderSendProgressItem& i, qint32 v) { i.version = v; }, nullptr);
    b.Property<bool>("Filed", [](const TOrderSendProgressItem& i) { return i.filed; },
                     [](TOrderSendProgressItem& i, bool v) { i.filed = v; }, nullptr);
    b.Property<QString>("LocalNumber", [](const TOrderSendProgressItem& i) { return i.localNumber; },
                        [](TOrderSendProgressItem& i, QString v) { i.localNumber = v; },
                        [](const TOrderSendProgressItem& i) { return !i.localNumber.isEmpty(); });
    b.Property<QString>("LocalMark", [](const TOrderSendProgressItem& i) { return i.localMark; },
                        [](TOrderSendProgressItem& i, QString v) { i.localMark = v; },
                        [](const TOrderSendProgressItem& i) { return !i.localMark.isEmpty(); });
    b.Property<bool>("LocalMade", [](const TOrderSendProgressItem& i) { return i.localMade; },
                     [](TOrderSendProgressItem& i, bool v) { i.localMade = v; },
                     [](const TOrderSendProgressItem& i) { return i.localMade; });
    b.Property<bool>("ReceiptPrinted", [](const TOrderSendProgressItem& i) { return i.receiptPrinted; },
                     [](TOrderSendProgressItem& i, bool v) { i.receiptPrinted = v; },
                     [](const TOrderSendProgressItem& i) { return i.receiptPrinted; });
    b.Property<QString>("Output", [](const TOrderSendProgressItem& i) { return i.output; },
                        [](TOrderSendProgressItem& i, QString v) { i.output = v; },
                        [](const TOrderSendProgressItem& i) { return !i.output.isEmpty(); });
    b.Property<bool>("Written", [](const TOrderSendProgressItem& i) { return i.written; },
                     [](TOrderSendProgressItem& i, bool v) { i.written = v; },
                     [](const TOrderSendProgressItem& i) { return i.written; });
    b.Property<bool>("Validated", [](const TOrderSendProgressItem& i) { return i.validated; },
                     [](TOrderSendProgressItem& i, bool v) { i.validated = v; }, nullptr);
    b.Property<bool>("Paid", [](const TOrderSendProgressItem& i) { return i.paid; },
                     [](TOrderSendProgressItem& i, bool v) { i.paid = v; },
                     [](const TOrderSendProgressItem& i) { return i.paid; });
    b.Property<QString>("LabOrderFile", [](const TOrderSendProgressItem& i) { return i.labOrderXml; },
                        [](TOrderSendProgressItem& i, QString v) { i.labOrderXml = v; },
                        [](const TOrderSendProgressItem& i) { return !i.labOrderXml.isEmpty(); });
    b.Property<QString>("LabOrderDigest", [](const TOrderSendProgressItem& i) { return i.labOrderDigest; },
                        [](TOrderSendProgressItem& i, QString v) { i.labOrderDigest = v; },
                        [](const TOrderSendProgressItem& i) { return !i.labOrderDigest.isEmpty(); });
    b.Property<bool>("PostUnclear", [](const TOrderSendProgressItem& i) { return i.postUnclear; },
                     [](TOrderSendProgressItem& i, bool v) { i.postUnclear = v; },
                     [](const TOrderSendProgressItem& i) { return i.postUnclear; });
    b.Property<QString>("PostDate", [](const TOrderSendProgressItem& i) { return i.postDate; },
                        [](TOrderSendProgressItem& i, QString v) { i.postDate = v; },
                        [](const TOrderSendProgressItem& i) {
                            return i.postUnclear || (i.posted && !i.postDate.isEmpty());
                        });
    b.Property<QString>("PostReference", [](const TOrderSendProgressItem& i) { return i.postReference; },
                        [](TOrderSendProgressItem& i, QString v) { i.postReference = v; },
                        [](const TOrderSendProgressItem& i) {
                            return (i.postUnclear || i.posted) && !i.postReference.isEmpty();
                        });
    b.Property<QString>("UploadFolder", [](const TOrderSendProgressItem& i) { return i.uploadFolder; },
                        [](TOrderSendProgressItem& i, QString v) { i.uploadFolder = v; },
                        [](const TOrderSendProgressItem& i) { return !i.uploadFolder.isEmpty(); });
    b.Property<std::vector<std::unique_ptr<TOrderSendUpload>>>(
        "Uploads",
        [](const TOrderSendProgressItem& i) {
            std::vector<TOrderSendUpload*> out;
            for (const auto& u : i.uploads)
                out.push_back(u.get());
            return out;
        },
        [](TOrderSendProgressItem& i, std::vector<std::unique_ptr<TOrderSendUpload>> v) {
            i.uploads.clear();
            for (auto& u : v)
                if (u)
                    i.uploads.push_back(std::move(u));
        },
        [](const TOrderSendProgressItem& i) { return !i.uploads.empty(); });
    b.Property<std::vector<std::unique_ptr<TOrderSendPrintJob>>>(
        "PrintJobs",
        [](const TOrderSendProgressItem& i) {
            std::vector<TOrderSendPrintJob*> out;
            for (const auto& j : i.printJobs)
                out.push_back(j.get());
            return out;
        },
        [](TOrderSendProgressItem& i, std::vector<std::unique_ptr<TOrderSendPrintJob>> v) {
            i.printJobs.clear();
            for (auto& j : v)
                if (j)
                    i.printJobs.push_back(std::move(j));
        },
        [](const TOrderSendProgressItem& i) { return !i.printJobs.empty(); });)

KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendPrintJob, TXMLSerializable,
    b.Property<qint32>("Place", [](const TOrderSendPrintJob& j) { return j.place; },
                       [](TOrderSendPrintJob& j, qint32 v) { j.place = v; }, nullptr);
    b.Property<QString>("Photo", [](const TOrderSendPrintJob& j) { return j.photo; },
                        [](TOrderSendPrintJob& j, QString v) { j.photo = v; }, nullptr);
    b.Property<qint32>("TirageId", [](const TOrderSendPrintJob& j) { return j.tirageId; },
                       [](TOrderSendPrintJob& j, qint32 v) { j.tirageId = v; }, nullptr);
    b.Property<qint32>("Copies", [](const TOrderSendPrintJob& j) { return j.copies; },
                       [](TOrderSendPrintJob& j, qint32 v) { j.copies = v; }, nullptr);
    b.Property<QString>("Title", [](const TOrderSendPrintJob& j) { return j.title; },
                        [](TOrderSendPrintJob& j, QString v) { j.title = v; },
                        [](const TOrderSendPrintJob& j) { return !j.title.isEmpty(); });
    b.Property<QString>("Queue", [](const TOrderSendPrintJob& j) { return j.queue; },
                        [](TOrderSendPrintJob& j, QString v) { j.queue = v; },
                        [](const TOrderSendPrintJob& j) { return !j.queue.isEmpty(); });
    b.Property<qint32>("JobId", [](const TOrderSendPrintJob& j) { return j.jobId; },
                       [](TOrderSendPrintJob& j, qint32 v) { j.jobId = v; },
                       [](const TOrderSendPrintJob& j) { return j.jobId != 0; });
    b.Property<bool>("Started", [](const TOrderSendPrintJob& j) { return j.started; },
                     [](TOrderSendPrintJob& j, bool v) { j.started = v; },
                     [](const TOrderSendPrintJob& j) { return j.started; });
    b.Property<bool>("Printed", [](const TOrderSendPrintJob& j) { return j.printed; },
                     [](TOrderSendPrintJob& j, bool v) { j.printed = v; },
                     [](const TOrderSendPrintJob& j) { return j.printed; });
    b.Property<bool>("Failed", [](const TOrderSendPrintJob& j) { return j.failed; },
                     [](TOrderSendPrintJob& j, bool v) { j.failed = v; },
                     [](const TOrderSendPrintJob& j) { return j.failed; });
    b.Property<QString>("Why", [](const TOrderSendPrintJob& j) { return j.why; },
                        [](TOrderSendPrintJob& j, QString v) { j.why = v; },
                        [](const TOrderSendPrintJob& j) { return !j.why.isEmpty(); });)

QString TOrderSendPrintJob::Label() const
{
    return Format(QStringLiteral("%s (x%d)"), { photo, copies });
}

KIOSK_SERIALIZABLE_DESCRIBE(
    TOrderSendUpload, TXMLSerializable,
    b.Property<qint32>("Place", [](const TOrderSendUpload& u) { return u.place; },
                       [](TOrderSendUpload& u, qint32 v) { u.place = v; }, nullptr);
    b.Property<QString>("Name", [](const TOrderSendUpload& u) { return u.name; },
                        [](TOrderSendUpload& u, QString v) { u.name = v; }, nullptr);
    b.Property<bool>("Confirmed", [](const TOrderSendUpload& u) { return u.confirmed; },
                     [](TOrderSendUpload& u, bool v) { u.confirmed = v; },
                     [](const TOrderSendUpload& u) { return u.confirmed; });
    b.Property<qint64>("Size", [](const TOrderSendUpload& u) { return u.size; },
                       [](TOrderSendUpload& u, qint64 v) { u.size = v; },
                       [](const TOrderSendUpload& u) { return u.confirmed; });
    b.Property<QString>("Digest", [](const TOrderSendUpload& u) { return u.digest; },
                        [](TOrderSendUpload& u, QString v) { u.digest = v; },
                        [](const TOrderSendUpload& u) { return u.confirmed; });)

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

void TOrderSendProgressItem::UploadsName(const QStringList& names)
{
    std::erase_if(uploads, [&](const std::unique_ptr<TOrderSendUpload>& u) {
        return u->place < 0 || u->place >= names.size() || names[u->place].isEmpty();
    });
    for (qint32 place = 0; place < names.size(); ++place) {
        if (names[place].isEmpty())
            continue;
        TOrderSendUpload* u = UploadAt(place);
        if (!u) {
            uploads.push_back(std::make_unique<TOrderSendUpload>());
            u = uploads.back().get();
            u->place = place;
        }
        if (u->name != names[place]) {
            u->name = names[place];
            u->confirmed = false;
            u->size = -1;
            u->digest.clear();
        }
    }
}

TOrderSendPrintJob& TOrderSendProgressItem::PrintJobFor(const TDirectPrintJob& job)
{
    const QString photo = job.group ? job.group->ImageLabel() : QString();
    const Tirage2* tirage = job.format ? job.format->TirageRecord() : nullptr;
    const qint32 tirageId = tirage ? tirage->Id() : 0;
    for (const auto& j : printJobs)
        if (j->place == job.place) {
            if (j->photo == photo && j->tirageId == tirageId)
                return *j;
            // Another print at that place: the order changed since.
            std::erase_if(printJobs, [&](const auto& other) { return other->place == job.place; });
            break;
        }
    auto record = std::make_unique<TOrderSendPrintJob>();
    record->place = job.place;
    record->photo = photo;
    record->tirageId = tirageId;
    record->copies = job.format ? std::max(1, job.format->Quantity()) : 1;
    printJobs.push_back(std::move(record));
    return *printJobs.back();
}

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

bool TOrderSendProgressItem::PrintFailed() const
{
    for (const auto& j : printJobs)
        if (!j->printed && (j->failed || !j->why.isEmpty()))
            return true;
    return false;
}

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
    item->version = Item::kRecordVersion;
    fItems.push_back(std::move(item));
    return *fItems.back();
}

void TOrderSendProgress::ClearButUploads()
{
    // The local number stays too, with its folders' mark: the folder named
    // after it may hold what an earlier attempt wrote, written again in
    // place. So does the receipt printed: it is not printed twice.
    std::erase_if(fItems, [](const std::unique_ptr<Item>& item) {
        return item->uploads.empty() && item->localNumber.isEmpty() && !item->receiptPrinted;
    });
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

bool TOrderSendProgress::Ended(const std::vector<TSubOrder>& subs)
{
    for (const TSubOrder& sub : subs) {
        const Item* item = Find(sub);
        if (!item || !item->validated || !item->paid || item->held)
            return false;
    }
    return !subs.empty();
}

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
    if (!product)
        return;
    std::erase_if(fItems, [product](const std::unique_ptr<Item>& item) { return item->sub.product == product; });
}

void TOrderSendProgress::Adopt(std::unique_ptr<Item> item)
{
    if (item && !Find(item->sub))
        fItems.push_back(std::move(item));
}
