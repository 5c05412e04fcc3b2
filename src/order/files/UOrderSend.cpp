#include "UOrderSend.h"

#include "LumLabService.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UFileName.h"
#include "UFormat.h"
#include "UImageTransfer.h"
#include "UKioskHook.h"
#include "UNetTransfer.h"
#include "UAlbumProduct.h"
#include "UCustomizedPage.h"
#include "UPrintOrder.h"
#include "UPrintService.h"
#include "UTemplateProduct.h"
#include "UThreadCancel.h"
#include "UTools.h"
#include "ULabAlbumContracts.h"
#include "ULabHistoContracts.h"
#include "ULabTemplateContracts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Set by the assembly on the main thread, read by the send on its worker;
// tests swap it between sends.
std::mutex gPrinterSync;
TKioskHook<std::unique_ptr<QPrinter>(const QString& printerName)> gPrinterFactory { "TOrderSend.PrinterFactory" };

std::vector<const LigneDeCommande2*> constLines(const TOwnerList<LigneDeCommande2>& lines)
{
    std::vector<const LigneDeCommande2*> out;
    for (LigneDeCommande2* line : lines)
        out.push_back(line);
    return out;
}

// The lab service of the web-service queue's proxy; any other main frame
// has none, and the operation is refused with its own failure text.
ILumLabServiceRef labService(IMainFrame* main, const QString& failure)
{
    ILumLabServiceRef service = main->GetWebSvcLum();
    if (!service)
        throw EOrder(failure);
    return service;
}

// The file name part of a photo id ("/media/usb/DCIM/a.jpg", "res\\b.png").
QString idFileName(const QString& imageId)
{
    const qsizetype cut = std::max(imageId.lastIndexOf(QLatin1Char('/')), imageId.lastIndexOf(QLatin1Char('\\')));
    QString name = imageId.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("image");
    return TFileName::SafeFileNamePart(name);
}

TTemplateProduct* templateOf(const TSubOrder& sub)
{
    auto* product = dynamic_cast<TTemplateProduct*>(sub.product);
    if (!product)
        throw Exception(QStringLiteral("TOrderSend: the template sub-order has no template product"));
    return product;
}

TAlbumProduct* albumOf(const TSubOrder& sub)
{
    auto* product = dynamic_cast<TAlbumProduct*>(sub.product);
    if (!product)
        throw Exception(QStringLiteral("TOrderSend: the photo-book sub-order has no photo book"));
    return product;
}

// The pages whose frames go to the lab: every page of a template product,
// the customizable pages of a photo book; in page-list order.
std::vector<TCustomizedPageBase*> sentPages(TProduct* product, bool album)
{
    std::vector<TCustomizedPageBase*> out;
    IArcList<TCustomizedPageBase*> pages = product ? product->GetPagesList() : nullptr;
    if (!pages)
        return out;
    for (int i = 0; i < pages->GetCount(); ++i) {
        TCustomizedPageBase* page = pages->GetItem(i);
        if (page && (!album || page->IsCustomizable()))
            out.push_back(page);
    }
    return out;
}

// Every frame that goes to the lab, page by page, bottom first.
void forEachSentFrame(const TSubOrder& sub,
                      const std::function<void(TCustomizedPageBase*, TCustomizedFrame*)>& each)
{
    for (TCustomizedPageBase* page : sentPages(sub.product, sub.kind == TSubOrderKind::sokAlbum))
        for (TCustomizedFrame* frame : page->CustomizedFrameList())
            if (frame->isToSendToLumlab())
                each(page, frame);
}

// A print file, cropped; a picture not ready yet is asked again.
// A picture still being prepared is asked again, 100 ms apart, for at most
// a minute: a picture that never becomes ready fails the send with a message
// instead of holding it for ever.
constexpr int kTransferAttempts = 600;

QString transferWithRetry(IMainFrame* main, TImageToTransfer& item)
{
    for (int attempt = 1;; ++attempt) {
        ThreadCancel::Check();
        try {
            return item.ImageTransfo(main, true);
        } catch (const ETaskRetry&) {
            if (attempt >= kTransferAttempts)
                throw Exception(QStringLiteral("TOrderSend.DesignedFilesMake: the picture %1 is still not ready after %2 attempts")
                                    .arg(item.SourceFileName())
                                    .arg(attempt));
            LogDebug(QStringLiteral("TOrderSend.DesignedFilesMake: retry"));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

// The lab order file a sub-order was posted with, kept until it is filed.
QString labOrderFileRead(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("TOrderSend.Run: cannot read ") + path);
    return QString::fromUtf8(f.readAll());
}

// Writes the kept lab order file back where the order writes it.
QString labOrderFileRestore(IMainFrame* main, const QString& xml)
{
    const QString path = QDir(main->Config()->CalcTempPath()).filePath(QStringLiteral("order.xml"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0 || !f.commit())
        throw Exception(QStringLiteral("TOrderSend.Run: cannot write ") + path);
    return path;
}

// A lab order number as a folder of the lab's file store: one plain name,
// never a path, the root or one of the kiosk's upload folders ("#...").
bool labNumberFolder(const QString& numero)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.-]{0,63}")));
    return form.match(numero).hasMatch() && !numero.contains(QStringLiteral(".."));
}

QString sha1Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Dates as the lab gives them back. The kiosk posts its local time with
// milliseconds and no zone; a lab may keep it so, round or cut it to the
// second, give it back in UTC with or without saying so, read it in a zone
// other than the kiosk's (a server elsewhere, a kiosk set to UTC), or stamp
// the order with its own clock, seconds or minutes off the kiosk's. A date
// of the history thus stands for every moment its figures may be in any
// zone of the world (UTC-12 to UTC+14), give or take the lab's clock: a
// date written with its zone says no more, since a lab that misreads the
// kiosk's figures writes its misreading with a zone as well.
constexpr qint64 kLabDateSlackMs = 1000;
constexpr qint64 kLabClockMostOffMs = 15 * 60 * 1000;
constexpr qint64 kZoneMostEastMs = 14 * 3600 * 1000;
constexpr qint64 kZoneMostWestMs = 12 * 3600 * 1000;

struct TLabDateSpan {
    qint64 earliest;
    qint64 latest;
};

std::optional<TLabDateSpan> labDateSpan(const QDateTime& given)
{
    if (!given.isValid())
        return std::nullopt;
    const QDateTime figures(given.date(), given.time(), Qt::UTC);
    if (!figures.isValid())
        return std::nullopt;
    const qint64 at = figures.toMSecsSinceEpoch();
    const qint64 off = kLabClockMostOffMs + kLabDateSlackMs;
    return TLabDateSpan { at - kZoneMostEastMs - off, at + kZoneMostWestMs + off };
}

// The lab's date may be the moment sent.
bool labDateMayBe(const QDateTime& given, qint64 sentMs)
{
    const std::optional<TLabDateSpan> span = labDateSpan(given);
    return span && span->earliest <= sentMs && sentMs <= span->latest;
}

// The lab's date is surely before the moment, however it is read.
bool labDateSurelyBefore(const QDateTime& given, qint64 ms)
{
    const std::optional<TLabDateSpan> span = labDateSpan(given);
    return span && span->latest < ms;
}

QDateTime labDateOf(const HistoConsoCommande2& h)
{
    return h.DateCommande() ? h.DateCommande()->AsDateTime() : QDateTime();
}

// The account's history, read back from the newest order as far as a
// moment: asked for the last kHistoryFirst orders, then four times as many,
// up to kHistoryMost. It holds every order from the moment on only once the
// list itself shows it: an order surely older is in it (by its date, or an
// order the kiosk itself posted before, by the id the lab answered), or it
// is empty (the history lists every order of the account, whatever its
// state: a lab that lists none has none, and one that caps its list still
// lists one). A list shorter than asked tells nothing more (a lab may give
// fewer than it is asked), it only tells that asking for more gives no
// more. Read once per send; a history that cannot be read fails the send
// (nothing is posted while it is unknown whether the lab holds a
// sub-order).
constexpr qint32 kHistoryFirst = 100;
constexpr qint32 kHistoryMost = 6400;

class TLabHistoryReader {
public:
    explicit TLabHistoryReader(IMainFrame* main) : fMain(main) { }

    // The history holds every order of the account from that moment
    // (milliseconds since the epoch) on; olderIds: lab ids of orders the
    // lab took before it.
    bool Reach(qint64 sinceMs, const QList<qint32>& olderIds = {})
    {
        for (;;) {
            if (fAsked > 0 && (fList.empty() || reachedBefore(sinceMs, olderIds)))
                return true;
            if (fAsked >= kHistoryMost || (fAsked > 0 && qint32(fList.size()) < fAsked))
                return false;
            fAsked = fAsked > 0 ? std::min(fAsked * 4, kHistoryMost) : kHistoryFirst;
            read();
        }
    }
    const HistoConsoCommande2List& List() const { return fList; }

private:
    bool reachedBefore(qint64 sinceMs, const QList<qint32>& olderIds) const
    {
        for (const auto& h : fList)
            if (h && (labDateSurelyBefore(labDateOf(*h), sinceMs) || olderIds.contains(h->Id())))
                return true;
        return false;
    }

    void read()
    {
        const QString failure = QStringLiteral("WebService: Can't read the history of the account !");
        ILumLabServiceRef service = labService(fMain, failure);
        Consommateur2* consumer = fMain->GetWebSvcConsumerFull();
        if (!consumer)
            throw EOrder(failure);
        fList = service->GetConsumerLastOrders(fMain->GetWebSvcAsker(), consumer->Id(), fAsked);
        LogDebugFmt(QStringLiteral("TOrderSend: the lab's history of the account read, %d orders asked, %d given"),
                    { fAsked, qint32(fList.size()) });
    }

    IMainFrame* fMain;
    qint32 fAsked = 0;
    HistoConsoCommande2List fList;
};

// The date a record gives its post, to the second: nullopt when it gives
// one that does not read, an invalid date when it gives none.
std::optional<QDateTime> recordedPostDate(const TOrderSendProgress::Item& item)
{
    if (item.postDate.isEmpty())
        return QDateTime();
    try {
        const QDateTime at = TXSDateTime::FromXS(item.postDate).AsDateTime();
        return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The item says the lab holds its sub-order (or may).
bool labClaims(const TOrderSendProgress::Item& item)
{
    return item.posted || item.postUnclear || item.filed || item.validated || item.paid;
}

// What the item says of the lab goes: the sub-order is posted anew. What
// the kiosk printer printed stays printed.
void labClaimsDrop(TOrderSendProgress::Item& item)
{
    item.labId = -1;
    item.numero.clear();
    item.posted = false;
    item.filed = false;
    item.validated = false;
    item.paid = false;
    item.labOrderXml.clear();
    item.labOrderDigest.clear();
    item.postUnclear = false;
    item.postDate.clear();
    item.postReference.clear();
    item.held = false;
    item.version = TOrderSendProgressItem::kRecordVersion;
}

// What a folder of the lab's file store holds of the files a record gave
// the lab.
enum class TLabHolds { lhNone, lhSome, lhWhole };

// The file names of a folder's listing (its entries are server paths).
QStringList listedNames(const QStringList& entries)
{
    QStringList names;
    for (const QString& e : entries)
        names << e.mid(std::max(e.lastIndexOf(QLatin1Char('/')), e.lastIndexOf(QLatin1Char('\\'))) + 1);
    return names;
}

// Whole: every file the record says the lab took whole is in the folder
// with its recorded size, and the SHA-1 of the filed lab order file
// (withLabOrderFile, when one is given), or else of the first of those
// files, is the recorded one: bytes only this order made. Some: the folder holds
// a file of the record's names, not all as recorded. None: no such file.
TLabHolds labHolds(TNetTransfer& files, const QString& folder, const QStringList& entries,
                   const TOrderSendProgress::Item& item, bool withLabOrderFile, const QString& labOrderDigest)
{
    const QStringList listed = listedNames(entries);
    int named = 0;
    bool whole = true;
    const TOrderSendUpload* first = nullptr;
    for (const auto& u : item.uploads) {
        const bool recorded = u->confirmed && u->size >= 0 && !u->digest.isEmpty();
        if (!listed.contains(u->name)) {
            whole = whole && !recorded;
            continue;
        }
        ++named;
        if (!recorded)
            continue;
        if (files.FileSize(folder + QLatin1Char('/') + u->name, false) != u->size) {
            whole = false;
            continue;
        }
        if (!first)
            first = u.get();
    }
    bool labOrderFileSame = false;
    if (withLabOrderFile && !labOrderDigest.isEmpty()) {
        const QString path = folder + QStringLiteral("/DATA/order.xml");
        labOrderFileSame = files.FileSize(path, false) >= 0 && sha1Hex(files.DownloadBytes(path)) == labOrderDigest;
        whole = whole && labOrderFileSame;
        named += labOrderFileSame ? 1 : 0;
    }
    if (whole && !labOrderFileSame && first
        && sha1Hex(files.DownloadBytes(folder + QLatin1Char('/') + first->name)) != first->digest)
        whole = false;
    if (whole && (labOrderFileSame || first))
        return TLabHolds::lhWhole;
    return named > 0 ? TLabHolds::lhSome : TLabHolds::lhNone;
}

TLabFacts::Folder folderOf(TLabHolds holds)
{
    switch (holds) {
    case TLabHolds::lhNone: return TLabFacts::Folder::fNone;
    case TLabHolds::lhSome: return TLabFacts::Folder::fSome;
    case TLabHolds::lhWhole: return TLabFacts::Folder::fWhole;
    }
    return TLabFacts::Folder::fNone;
}

// Another sub-order of the order claims that lab id.
bool labIdKnown(TPrintOrder& order, const TOrderSendProgress::Item& item, qint32 labId)
{
    for (const TOrderSendProgress::Item* other : order.SendProgress().Items())
        if (other != &item && other->labId == labId && (other->posted || other->filed || other->validated))
            return true;
    return false;
}

// The lab ids of the order's other sub-orders the lab took before the
// moment: answered posts, checked already (or made by this run), whose
// record dates them before it. The lab lists them after any later order.
QList<qint32> labIdsPostedBefore(TPrintOrder& order, const TOrderSendProgress::Item& item, qint64 ms)
{
    QList<qint32> ids;
    for (const TOrderSendProgress::Item* other : order.SendProgress().Items()) {
        if (other == &item || !other->posted || other->readBack || other->held || other->labId <= 0)
            continue;
        const std::optional<QDateTime> at = recordedPostDate(*other);
        if (at && at->isValid() && at->toMSecsSinceEpoch() < ms)
            ids << other->labId;
    }
    return ids;
}

// A post answered, in the account's history. The lab id and number the
// lab answered are the lab's own identity of the post: found again, the
// post is there, at a date that may be its post's (in whatever zone, by
// whatever clock the lab writes it). The id under another number, or at a
// date that cannot be the post's, is a doubt, never a proof that the lab
// does not hold it: unknown. A record without a date is found by its id
// only, which a damaged record may name as well: unknown. Absent: the id is
// not in a history that holds every order from the post on. The reference
// is not compared: the lab keeps the customer's text as it likes (trimmed,
// cut).
TLabFacts::History historyOfPosted(TLabHistoryReader& history, TPrintOrder& order, const TOrderSendProgress::Item& item,
                                   const std::optional<QDateTime>& at, qint64 orderAtMs)
{
    const bool dated = at && at->isValid();
    const qint64 sinceMs = dated ? at->toMSecsSinceEpoch() : orderAtMs;
    const bool reached = history.Reach(sinceMs, labIdsPostedBefore(order, item, sinceMs));
    bool doubt = false;
    for (const auto& h : history.List()) {
        if (!h || h->Id() != item.labId)
            continue;
        if (h->Numero() != item.numero || !dated || !labDateMayBe(labDateOf(*h), sinceMs)) {
            doubt = true;
            continue;
        }
        return TLabFacts::History::hFound;
    }
    return reached && !doubt ? TLabFacts::History::hAbsent : TLabFacts::History::hUnknown;
}

// The folder of a lab number holds what the record of a post without answer
// gave the lab: the lab order file it was posted with (by its SHA-1, or, for
// a record of the version before, by its text), and its files as recorded.
bool filedByThisPost(TNetTransfer& files, const QString& folder, const QStringList& entries,
                     const TOrderSendProgress::Item& item)
{
    if (!item.labOrderDigest.isEmpty())
        return labHolds(files, folder, entries, item, true, item.labOrderDigest) == TLabHolds::lhWhole;
    const bool uploaded = std::any_of(item.uploads.begin(), item.uploads.end(), [](const auto& u) { return u->confirmed; });
    if (uploaded && labHolds(files, folder, entries, item, false, QString()) != TLabHolds::lhWhole)
        return false;
    if (item.labOrderXml.isEmpty())
        return uploaded;
    // The record keeps the file as text: line ends aside, the same text.
    const QString path = folder + QStringLiteral("/DATA/order.xml");
    if (files.FileSize(path, false) < 0)
        return false;
    QString filed = QString::fromUtf8(files.DownloadBytes(path));
    QString posted = item.labOrderXml;
    filed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    posted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return filed == posted;
}

// What the folder of a candidate's number tells of a post without answer.
enum class TCandidateFolder {
    cfThisPost, // it holds what only this record gave the lab
    cfAnother,  // it holds another order's lab order file, or only others' files
    cfUntold,   // empty, or some of this record's files only
};

TCandidateFolder candidateFolderOf(TNetTransfer& files, const QString& folder, const QStringList& entries,
                                   const TOrderSendProgress::Item& item)
{
    // Filed by this post: its lab order file and its files as recorded (a
    // stop between the filing and the backup).
    if (filedByThisPost(files, folder, entries, item))
        return TCandidateFolder::cfThisPost;
    const QString xmlPath = folder + QStringLiteral("/DATA/order.xml");
    const bool xmlThere = files.FileSize(xmlPath, false) >= 0;
    const bool uploaded = std::any_of(item.uploads.begin(), item.uploads.end(), [](const auto& u) { return u->confirmed; });
    // Renamed after this post's number, its lab order file not there yet:
    // this record's files, as recorded (the SHA-1 of one of them).
    if (!xmlThere && uploaded && labHolds(files, folder, entries, item, false, QString()) == TLabHolds::lhWhole)
        return TCandidateFolder::cfThisPost;
    if (xmlThere) {
        // A lab order file this record did not post is another order's.
        const QByteArray xml = files.DownloadBytes(xmlPath);
        if (!item.labOrderDigest.isEmpty())
            return sha1Hex(xml) == item.labOrderDigest ? TCandidateFolder::cfUntold : TCandidateFolder::cfAnother;
        if (!item.labOrderXml.isEmpty()) {
            QString filed = QString::fromUtf8(xml);
            QString posted = item.labOrderXml;
            filed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            posted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            return filed == posted ? TCandidateFolder::cfUntold : TCandidateFolder::cfAnother;
        }
        return TCandidateFolder::cfUntold;
    }
    // Files, none of them this record's: another order's upload folder,
    // renamed before its lab order file came.
    const QStringList listed = listedNames(entries);
    const bool anyOfThis = std::any_of(item.uploads.begin(), item.uploads.end(),
                                       [&](const auto& u) { return listed.contains(u->name); });
    const bool anyFile = std::any_of(listed.begin(), listed.end(), [](const QString& n) { return n != QLatin1String("DATA"); });
    return !anyOfThis && anyFile ? TCandidateFolder::cfAnother : TCandidateFolder::cfUntold;
}

// A post without answer, in the account's history. Its candidates are the
// orders of a date that may be the post's (or of no date at all: read in
// any zone, by the lab's clock, that is within hours of it), under a
// lab id no other sub-order of the order holds. Nothing the kiosk sends and
// reads back marks an order as this one's alone: the date is the second at
// best, the reference is the customer's, and another kiosk of the account
// may post in the same second. So a candidate is this post only when the
// folder of its number holds what only this record gave the lab (it was
// renamed after the number, or filed, just before a stop); a folder holding
// another order's lab order file, or only others' files, is another order's;
// a candidate without a folder, or with an empty one, cannot be told from
// another's. Found: exactly one candidate proven this post. Absent: no
// candidate at all in a history that reaches past the post. Anything else
// is unknown.
TLabFacts::History historyOfUnclear(TLabHistoryReader& history, TPrintOrder& order, TNetTransfer* labFiles,
                                    const TOrderSendProgress::Item& item, const QDateTime& at, qint32& labId,
                                    QString& numero, QStringList& untoldNumbers)
{
    const qint64 postMs = at.toMSecsSinceEpoch();
    const bool reached = history.Reach(postMs, labIdsPostedBefore(order, item, postMs));
    int proven = 0;
    int untold = 0;
    for (const auto& h : history.List()) {
        if (!h)
            continue;
        const QDateTime heldAt = labDateOf(*h);
        if (heldAt.isValid() && !labDateMayBe(heldAt, postMs))
            continue;
        if (labIdKnown(order, item, h->Id()))
            continue;
        const std::optional<QStringList> entries
            = labFiles && labNumberFolder(h->Numero()) ? labFiles->DirectoryList(h->Numero(), false) : std::nullopt;
        switch (entries ? candidateFolderOf(*labFiles, h->Numero(), *entries, item) : TCandidateFolder::cfUntold) {
        case TCandidateFolder::cfThisPost:
            ++proven;
            labId = h->Id();
            numero = h->Numero();
            break;
        case TCandidateFolder::cfAnother: break;
        case TCandidateFolder::cfUntold:
            ++untold;
            untoldNumbers << Format(QStringLiteral("\"%s\" (id %d)"), { h->Numero(), h->Id() });
            break;
        }
    }
    if (proven == 1)
        return TLabFacts::History::hFound;
    if (proven == 0 && untold == 0 && reached)
        return TLabFacts::History::hAbsent;
    return TLabFacts::History::hUnknown;
}

// The kiosk prints went to the printer and some job's fate is not known (or
// one surely failed after others printed): what a stop leaves held. A
// record of no job is an older kiosk's, which kept none.
bool printInFlight(const TOrderSendProgress::Item& item)
{
    return item.printStarted && !item.printed
        && (item.printJobs.empty()
            || std::any_of(item.printJobs.begin(), item.printJobs.end(),
                           [](const auto& j) { return j->started || j->failed; }));
}

// What the lab holds of the sub-order whose record claims it may be there
// (or whose kiosk prints went to the printer without word back), decided
// and applied: kept as recorded, resumed as the post the history shows,
// held, or its claim dropped to be sent anew. One log line. numeros: the lab
// numbers found this order's so far.
void labCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, TLabHistoryReader& history,
              TOrderSendProgress::Item& item, QStringList& numeros, const QString& who)
{
    const QString label = item.sub.Label();
    const qint64 orderAt = order.DateOrder().toSecsSinceEpoch();
    TLabFacts f;
    f.postUnclear = item.postUnclear && !item.posted;
    f.posted = !f.postUnclear && labClaims(item);
    f.filed = item.filed;
    f.validated = item.validated;
    f.printStarted = printInFlight(item);
    f.printed = item.printed;
    f.version = item.version;
    f.kind = item.sub.kind;
    f.uploaded = std::any_of(item.uploads.begin(), item.uploads.end(), [](const auto& u) { return u->confirmed; });
    f.filesSeen = labFiles != nullptr;
    // The records are built after the order's date is set (and the order
    // keeps it once its send began): a post dated before is another order's,
    // and a date that does not read is none of its posts.
    const std::optional<QDateTime> at = recordedPostDate(item);
    f.dated = at && at->isValid();
    f.dateOwn = at && (!at->isValid() || at->toSecsSinceEpoch() >= orderAt) && (f.dated || !f.postUnclear);
    f.numberUsable = labNumberFolder(item.numero) && !numeros.contains(item.numero);
    if (labFiles && !item.filed && item.sub.kind != TSubOrderKind::sokDirectPrints) {
        // The order's own upload folder: anything in it is this order's,
        // whatever the record kept of it.
        const QString folder = order.ftpPathGet(main);
        const std::optional<QStringList> entries = labFiles->DirectoryList(folder, false);
        f.own = entries ? folderOf(labHolds(*labFiles, folder, *entries, item, false, QString()))
                        : TLabFacts::Folder::fAbsent;
        if (f.own == TLabFacts::Folder::fNone && entries && !entries->isEmpty())
            f.own = TLabFacts::Folder::fSome;
    }
    if (labFiles && f.posted && f.numberUsable) {
        const std::optional<QStringList> numbered = labFiles->DirectoryList(item.numero, false);
        f.numbered = numbered ? folderOf(labHolds(*labFiles, item.numero, *numbered, item, true, item.labOrderDigest))
                              : TLabFacts::Folder::fAbsent;
    }
    // The history is asked only when what it says changes the verdict.
    qint32 foundId = -1;
    QString foundNumero;
    QStringList untold;
    TLabVerdict verdict = TOrderSend::LabVerdict(f);
    bool asks = false;
    for (TLabFacts::History h : { TLabFacts::History::hFound, TLabFacts::History::hAbsent }) {
        f.history = h;
        asks = asks || TOrderSend::LabVerdict(f) != verdict;
    }
    f.history = TLabFacts::History::hUnknown;
    if (asks) {
        f.history = f.postUnclear ? historyOfUnclear(history, order, labFiles, item, *at, foundId, foundNumero, untold)
                                  : historyOfPosted(history, order, item, at, order.DateOrder().toMSecsSinceEpoch());
        verdict = TOrderSend::LabVerdict(f);
    }
    switch (verdict) {
    case TLabVerdict::lvKeep:
        if (f.posted)
            numeros << item.numero;
        LogInfoFmt(QStringLiteral("%s: the %s record is this order's, as the lab holds it (\"%s\")"),
                   { who, label, item.numero });
        break;
    case TLabVerdict::lvResume:
        item.labId = foundId;
        item.numero = foundNumero;
        item.posted = true;
        item.postUnclear = false;
        numeros << item.numero;
        LogInfoFmt(QStringLiteral("%s: the %s post without answer is at the lab as %s (id %d): not posted again"),
                   { who, label, item.numero, item.labId });
        break;
    case TLabVerdict::lvHold:
        item.held = true;
        if (f.printStarted && !f.printed)
            LogWarnFmt(QStringLiteral("%s: the %s went to the kiosk printer and the kiosk stopped before it "
                                      "printed them: held, not printed again; the store must check the printer"),
                       { who, label });
        else if (f.postUnclear)
            LogWarnFmt(QStringLiteral("%s: the %s went to the lab (posted %s) and no answer was read; the lab's "
                                      "history %s: held, neither sent again nor filed; the store must check it at "
                                      "the lab"),
                       { who, label, item.postDate,
                         untold.isEmpty() ? QStringLiteral("does not tell whether it holds it")
                                          : QStringLiteral("shows ") + untold.join(QStringLiteral(", "))
                                 + QStringLiteral(" of that time, which nothing tells from another kiosk's post") });
        else
            LogWarnFmt(QStringLiteral("%s: the %s record says the lab holds it as \"%s\" (id %d, posted %s), which "
                                      "the lab does not confirm while it may hold it: held, neither sent again nor "
                                      "filed; the store must check it at the lab"),
                       { who, label, item.numero, item.labId, item.postDate });
        break;
    case TLabVerdict::lvSendAnew:
        if (f.postUnclear && f.dateOwn)
            LogInfoFmt(QStringLiteral("%s: the %s post without answer is not at the lab: posted again"), { who, label });
        else
            LogWarnFmt(QStringLiteral("%s: the %s record says the lab holds it as \"%s\" (id %d, posted %s), which "
                                      "is not this order's: dropped, it is sent anew"),
                       { who, label, item.numero, item.labId, item.postDate });
        // The files of a filed sub-order were the numbered folder's.
        if (item.filed)
            item.uploads.clear();
        labClaimsDrop(item);
        break;
    }
    order.SetDirty();
}

// What the items read back from the order's file say of the lab is kept
// only when it is this order's own (TOrderSend::ReadBackCheck).
void readBackCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, TLabHistoryReader& history)
{
    QString folder;
    const auto ownFolder = [&] {
        if (folder.isEmpty())
            folder = order.ftpPathGet(main);
        return folder;
    };
    QStringList numeros; // the lab numbers found this order's so far
    bool checked = false;
    for (TOrderSendProgress::Item* item : order.SendProgress().Items()) {
        if (!item->readBack)
            continue;
        const QString label = item->sub.Label();
        if (item->filed) {
            // The files of a filed sub-order are in the folder of its
            // number: no upload folder is its.
            item->uploadFolder.clear();
        } else if (!item->uploadFolder.isEmpty() || !item->uploads.empty()) {
            if (item->uploadFolder != ownFolder()) {
                LogWarnFmt(QStringLiteral("TOrderSend.ReadBackCheck: the %s record names the upload folder \"%s\", "
                                          "not this order's \"%s\": its uploads are dropped"),
                           { label, item->uploadFolder, folder });
                item->uploadFolder.clear();
                item->uploads.clear();
            }
        }
        std::erase_if(item->uploads, [&](const std::unique_ptr<TOrderSendUpload>& u) {
            if (TImageTransferTools::IsPrintFileName(u->name))
                return false;
            LogWarnFmt(QStringLiteral("TOrderSend.ReadBackCheck: the %s record names the upload \"%s\", "
                                      "no print file's name: dropped"),
                       { label, u->name });
            return true;
        });
        // A held sub-order is looked at again: the lab may confirm it now.
        item->held = false;
        if (labClaims(*item) || printInFlight(*item))
            labCheck(order, main, labFiles, history, *item, numeros, QStringLiteral("TOrderSend.ReadBackCheck"));
        item->readBack = false;
        checked = true;
    }
    // The backup keeps the record as checked.
    if (checked)
        order.SetDirty();
}

// Some sub-order is held: the record naming it is in the backup, the store
// reads one log line naming what is held, and the send ends without "sent".
[[noreturn]] void heldRaise(TPrintOrder& order, IOrderSendSteps& steps)
{
    QStringList held;
    for (const TOrderSendProgress::Item* item : order.SendProgress().Items())
        if (item->held)
            held << (!item->posted && !item->postUnclear && !item->printStarted && !item->localNumber.isEmpty()
                         ? Format(QStringLiteral("%s (local order folder \"%s\")"), { item->sub.Label(), item->localNumber })
                     : item->postUnclear && !item->posted
                         ? Format(QStringLiteral("%s (posted %s, no answer read)"), { item->sub.Label(), item->postDate })
                         : Format(QStringLiteral("%s (\"%s\", id %d, posted %s%s)"),
                                  { item->sub.Label(), item->numero, item->labId, item->postDate,
                                    item->printStarted && !item->printed
                                        ? (item->printJobs.empty() ? QStringLiteral(", its print job's fate unknown")
                                                                   : QStringLiteral(", ") + item->PrintJobsSaid())
                                        : QString() }));
    order.SetDirty();
    steps.Keep(order);
    const QString message = QStringLiteral("TOrderSend.Run: the order is kept for the staff, held: ") + held.join(QStringLiteral(", "));
    LogWarn(message);
    throw EOrderHeld(message);
}

// A send that gave the lab's upload folder files before (a run cut by a
// restart of the kiosk) names the pictures of the sub-order that have no
// file yet as the lab may hold them: a picture whose file the lab holds as
// it is made again is not sent twice, any other is sent again under the
// same name instead of beside it.
void labNamesReuse(TPrintOrder& order, const TSubOrder& sub, const TOrderSendProgress::Item& item)
{
    if (item.uploads.empty())
        return;
    const std::vector<TImageToTransfer*> pictures = TOrderSend::TransferItems(order, sub);
    for (const auto& upload : item.uploads)
        if (upload->place >= 0 && size_t(upload->place) < pictures.size()
            && !pictures[size_t(upload->place)]->HasTransfoPath())
            pictures[size_t(upload->place)]->LabNameReuse(upload->name);
}

// The kiosk prints go to the kiosk printer once per send, job by job. That
// a job goes is in the backup before it goes, what the print service made
// of it with the next job's (or once all printed): a stop in between leaves
// the job's fate unknown, and the record read back holds the sub-order for
// the staff instead of printing it twice. A first job that surely printed
// nothing ends the send with nothing of the kiosk prints done (a new send
// prints them); a job that failed after others printed, or whose fate the
// print service cannot tell, holds the sub-order: what printed is never
// printed again without the staff, and the order is kept for them.
void printOnce(TPrintOrder& order, IOrderSendSteps& steps, const TSubOrder& sub, TOrderSendProgress::Item& item)
{
    if (sub.kind != TSubOrderKind::sokDirectPrints || item.printed || item.held)
        return;
    item.printStarted = true;
    for (const TDirectPrintJob& job : order.DirectPrintJobs()) {
        TOrderSendPrintJob& record = item.PrintJobFor(job);
        if (record.printed)
            continue;
        if (!record.started) {
            record.started = true;
            record.failed = false;
            record.why.clear();
            record.title.clear();
            record.queue.clear();
            record.jobId = 0;
            order.SetDirty();
            steps.Keep(order);
            // The job's identity is in the backup before its document goes.
            const auto created = [&](const TPrintJobTicket& ticket) {
                record.title = ticket.title;
                record.queue = ticket.queue;
                record.jobId = ticket.id;
                order.SetDirty();
                steps.Keep(order);
            };
            TPrintJobOutcome outcome;
            try {
                outcome = steps.PrintJobHandOver(order, sub, job, created);
            } catch (const ECancel&) {
                throw;
            } catch (const std::exception& e) {
                // Nothing of the job was handed over.
                outcome.fate = TPrintJobFate::pjfNotPrinted;
                outcome.why = ExceptionMessage(e);
            }
            if (!outcome.title.isEmpty())
                record.title = outcome.title;
            record.why = outcome.why;
            if (outcome.fate == TPrintJobFate::pjfPrinted) {
                record.started = false;
                record.printed = true;
                continue;
            }
            if (outcome.fate == TPrintJobFate::pjfNotPrinted) {
                record.started = false;
                record.failed = true;
            }
        }
        const bool anyPrinted = std::any_of(item.printJobs.begin(), item.printJobs.end(),
                                            [](const auto& j) { return j->printed; });
        if (record.failed && !anyPrinted) {
            const QString why = record.why;
            LogWarnFmt(QStringLiteral("TOrderSend.Run: the kiosk printer printed none of the %s: %s"),
                       { sub.Label(), item.PrintJobsSaid() });
            item.printStarted = false;
            item.printJobs.clear();
            order.SetDirty();
            steps.Keep(order);
            throw EKioskPrintFailed(QStringLiteral("TOrderSend.Run: the kiosk printer printed nothing: ") + why);
        }
        item.held = true;
        LogWarnFmt(QStringLiteral("TOrderSend.Run: the %s did not all print: held, nothing of them printed again; %s"),
                   { sub.Label(), item.PrintJobsSaid() });
        order.SetDirty();
        steps.Keep(order);
        return;
    }
    item.printed = true;
    item.printStarted = false;
    order.SetDirty();
    steps.Keep(order);
}

// A send resumed after a stop: the kiosk prints' jobs the record says went
// to the print service, their fate unknown, are asked about by the id the
// service gave them. A job that printed is not printed again; one that did
// not, or whose fate the service cannot tell, is left for the record read
// back to hold (never printed again without the staff). A record without
// an id (an older kiosk's, or a stop before the service made the job) is
// held as it is.
void printJobsAsk(TPrintOrder& order, IOrderSendSteps& steps)
{
    for (TOrderSendProgress::Item* item : order.SendProgress().Items()) {
        if (!item->readBack || !item->printStarted || item->printed || item->sub.kind != TSubOrderKind::sokDirectPrints)
            continue;
        for (const auto& record : item->printJobs) {
            if (!record->started)
                continue;
            if (record->jobId > 0 && !record->queue.isEmpty()) {
                const TPrintJobOutcome outcome = steps.PrintJobAsk({ record->queue, record->title, record->jobId });
                record->why = outcome.why;
                if (outcome.fate == TPrintJobFate::pjfPrinted) {
                    record->started = false;
                    record->printed = true;
                    LogInfoFmt(QStringLiteral("TOrderSend.Run: the %s job %d (\"%s\") printed before the stop: not "
                                              "printed again"),
                               { item->sub.Label(), record->jobId, record->title });
                }
            }
        }
        order.SetDirty();
    }
}

// The files the record gave the lab for a sub-order posted and not filed
// are all at the lab, each of the size it was taken at: in the order's
// upload folder, or in the folder of the number (renamed before a stop).
// True when there is nothing to look at (no file store, kiosk prints, a
// record of no file).
bool labFilesThere(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles, const TOrderSendProgress::Item& item)
{
    if (!labFiles || item.sub.kind == TSubOrderKind::sokDirectPrints || item.uploads.empty())
        return true;
    const auto whole = [&](const QString& folder) {
        const std::optional<QStringList> entries = labFiles->DirectoryList(folder, false);
        if (!entries)
            return false;
        const QStringList listed = listedNames(*entries);
        for (const auto& u : item.uploads)
            if (!u->confirmed || !listed.contains(u->name)
                || labFiles->FileSize(folder + QLatin1Char('/') + u->name, false) != u->size)
                return false;
        return true;
    };
    return whole(order.ftpPathGet(main)) || (labNumberFolder(item.numero) && whole(item.numero));
}

// The payment of a confirmed sub-order is recorded once.
void recordPayment(TPrintOrder& order, IOrderSendSteps& steps, const TSubOrder& sub, TOrderSendProgress::Item& item)
{
    if (item.paid)
        return;
    steps.RecordPayment(order, sub);
    item.paid = true;
    order.SetDirty();
}

} // namespace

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

// ------------------------------------------------------ TOrderSendJournal

namespace {

qint32 journalProductIndex(const TPrintOrder& order, const TSubOrder& sub)
{
    if (sub.kind == TSubOrderKind::sokTemplate)
        return order.TemplatesProducts().IndexOf(static_cast<TTemplateProduct*>(sub.product));
    if (sub.kind == TSubOrderKind::sokAlbum)
        return order.AlbumsProducts().IndexOf(static_cast<TAlbumProduct*>(sub.product));
    return -1;
}

} // namespace

QString TOrderSendJournal::PathOf(const QString& backupPath)
{
    return backupPath + QStringLiteral(".uploads");
}

QByteArray TOrderSendJournal::Line(const TPrintOrder& order, const TOrderSendProgressItem& item,
                                   const TOrderSendUpload& upload)
{
    QJsonObject o { { QStringLiteral("kind"), qint32(item.sub.kind) },
                    { QStringLiteral("product"), journalProductIndex(order, item.sub) },
                    { QStringLiteral("folder"), item.uploadFolder },
                    { QStringLiteral("place"), upload.place },
                    { QStringLiteral("name"), upload.name } };
    if (upload.confirmed) {
        o.insert(QStringLiteral("size"), QString::number(upload.size));
        o.insert(QStringLiteral("digest"), upload.digest);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

void TOrderSendJournal::Append(const QString& backupPath, const QByteArray& line)
{
    QFile f(PathOf(backupPath));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush())
        throw Exception(QStringLiteral("TOrderSendJournal.Append: cannot write ") + f.fileName());
}

int TOrderSendJournal::Apply(TPrintOrder& order, const QString& backupPath)
{
    QFile f(PathOf(backupPath));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return 0;
    int taken = 0;
    // A journal is a few lines a picture: one larger than any order's is
    // not read past its bound.
    constexpr qint64 kJournalMost = 64 * 1024 * 1024;
    while (!f.atEnd() && f.pos() < kJournalMost) {
        const QByteArray raw = f.readLine(64 * 1024);
        if (!raw.endsWith('\n'))
            break;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(raw, &error).object();
        if (error.error != QJsonParseError::NoError)
            break;
        const int kind = o.value(QStringLiteral("kind")).toInt(-1);
        const qint32 product = o.value(QStringLiteral("product")).toInt(-1);
        const QString folder = o.value(QStringLiteral("folder")).toString();
        const qint32 place = o.value(QStringLiteral("place")).toInt(-1);
        const QString name = o.value(QStringLiteral("name")).toString();
        if (kind < 0 || kind > qint32(TSubOrderKind::sokAlbum) || place < 0 || name.isEmpty() || folder.isEmpty())
            continue;
        TOrderSendProgressItem* item = nullptr;
        for (TOrderSendProgressItem* i : order.SendProgress().Items())
            if (qint32(i->sub.kind) == kind && journalProductIndex(order, i->sub) == product)
                item = i;
        if (!item || item->filed || item->uploadFolder != folder)
            continue;
        TOrderSendUpload* u = item->UploadAt(place);
        if (!u) {
            item->uploads.push_back(std::make_unique<TOrderSendUpload>());
            u = item->uploads.back().get();
            u->place = place;
        }
        if (u->name != name) {
            u->name = name;
            u->confirmed = false;
            u->size = -1;
            u->digest.clear();
        }
        bool sized = false;
        const qint64 size = o.value(QStringLiteral("size")).toString().toLongLong(&sized);
        const QString digest = o.value(QStringLiteral("digest")).toString();
        if (sized && size >= 0 && !digest.isEmpty()) {
            u->confirmed = true;
            u->size = size;
            u->digest = digest;
        } else if (o.contains(QStringLiteral("digest")) || o.contains(QStringLiteral("size"))) {
            u->confirmed = false;
        }
        ++taken;
    }
    if (taken > 0) {
        order.SetDirty();
        LogInfoFmt(QStringLiteral("TOrderSendJournal.Apply: %d upload lines taken from %s"), { taken, f.fileName() });
    }
    return taken;
}

void TOrderSendJournal::Remove(const QString& backupPath)
{
    const QString path = PathOf(backupPath);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        LogWarnFmt(QStringLiteral("TOrderSendJournal.Remove: cannot remove %s"), { path });
}

// ------------------------------------------------------------ TOrderSend

std::vector<TSubOrder> TOrderSend::SubOrders(TPrintOrder& order)
{
    bool direct = false;
    bool lab = false;
    for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
        for (TImageTirageData* format : group->LstFormats())
            (format->IsDirectPrint() ? direct : lab) = true;
    std::vector<TSubOrder> subs;
    if (direct)
        subs.push_back({ TSubOrderKind::sokDirectPrints });
    if (lab)
        subs.push_back({ TSubOrderKind::sokLabPrints });
    for (TTemplateProduct* p : order.TemplatesProducts())
        subs.push_back({ TSubOrderKind::sokTemplate, p });
    for (TAlbumProduct* p : order.AlbumsProducts())
        subs.push_back({ TSubOrderKind::sokAlbum, p });
    return subs;
}

QString TOrderSend::FileSha1(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        throw Exception(QStringLiteral("TOrderSend.FileSha1: cannot read ") + path);
    return QString::fromLatin1(hash.result().toHex());
}

void TOrderSend::Build(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub)
{
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: order.WebSvcInitOrderPrint(main, true); return;
    case TSubOrderKind::sokLabPrints: order.WebSvcInitOrderPrint(main, false); return;
    case TSubOrderKind::sokTemplate: order.WebSvcInitOrderTemplate(main, templateOf(sub)); return;
    case TSubOrderKind::sokAlbum: order.WebSvcInitOrderAlbum(main, albumOf(sub)); return;
    }
}

void TOrderSend::Post(TPrintOrder& order, IMainFrame* main, const TSubOrder& sub)
{
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: order.WebSvcSendOrder(main, true); return;
    case TSubOrderKind::sokLabPrints: order.WebSvcSendOrder(main, false); return;
    case TSubOrderKind::sokTemplate: order.WebSvcSendOrderTemplate(main, templateOf(sub)); return;
    case TSubOrderKind::sokAlbum: order.WebSvcSendOrderAlbum(main, albumOf(sub)); return;
    }
}

QStringList TOrderSend::DesignedFilesMake(IMainFrame* main, const TSubOrder& sub)
{
    QString empty;
    switch (sub.kind) {
    case TSubOrderKind::sokTemplate: empty = QStringLiteral("Template doesn't have Image to send"); break;
    case TSubOrderKind::sokAlbum: empty = QStringLiteral("Album doesn't have Image to send"); break;
    default: throw Exception(QStringLiteral("TOrderSend.DesignedFilesMake: a ") + sub.Label() + QStringLiteral(" has no pages"));
    }
    QStringList files;
    forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
        files << transferWithRetry(main, *frame);
        if (frame->HasClipartFrame())
            files << transferWithRetry(main, *frame->FrameBorder());
    });
    if (files.isEmpty())
        throw Exception(empty);
    return files;
}

std::vector<TImageToTransfer*> TOrderSend::TransferItems(TPrintOrder& order, const TSubOrder& sub)
{
    std::vector<TImageToTransfer*> items;
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints: break;
    case TSubOrderKind::sokLabPrints:
        for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
            for (TImageTirageData* format : group->LstFormats())
                if (!format->IsDirectPrint())
                    items.push_back(format);
        break;
    case TSubOrderKind::sokTemplate:
    case TSubOrderKind::sokAlbum:
        forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
            items.push_back(frame);
            if (frame->HasClipartFrame())
                items.push_back(frame->FrameBorder());
        });
        break;
    }
    return items;
}

std::vector<TOrderImageBase*> TOrderSend::Photos(TPrintOrder& order, const TSubOrder& sub)
{
    std::vector<TOrderImageBase*> photos;
    const auto add = [&photos](TOrderImageBase* photo) {
        if (photo && std::find(photos.begin(), photos.end(), photo) == photos.end())
            photos.push_back(photo);
    };
    switch (sub.kind) {
    case TSubOrderKind::sokDirectPrints:
    case TSubOrderKind::sokLabPrints: {
        const bool direct = sub.kind == TSubOrderKind::sokDirectPrints;
        for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage())
            for (TImageTirageData* format : group->LstFormats())
                if (format->IsDirectPrint() == direct)
                    add(group->Image());
        break;
    }
    case TSubOrderKind::sokTemplate:
    case TSubOrderKind::sokAlbum:
        forEachSentFrame(sub, [&](TCustomizedPageBase*, TCustomizedFrame* frame) {
            if (!frame->isText())
                add(frame->StoredImage());
        });
        break;
    }
    return photos;
}

void TOrderSend::Run(TPrintOrder& order, IMainFrame* main, IOrderSendSteps& steps, bool online)
{
    LogInfo(QStringLiteral("TOrderSend.Run: START"));
    const std::vector<TSubOrder> subs = SubOrders(order);
    TOrderSendProgress& progress = order.SendProgress();
    // Off line the record is not used (nothing of the lab is), and the run
    // ends by forgetting it.
    TNetTransfer* labFiles = steps.LabFiles();
    TLabHistoryReader history(main);
    printJobsAsk(order, steps);
    if (online) {
        readBackCheck(order, main, labFiles, history);
    } else {
        // Off line nothing of the lab is looked at: kiosk prints whose job a
        // stop left with an unknown fate are held all the same. The other
        // sub-orders still go, as on line.
        for (TOrderSendProgress::Item* item : progress.Items()) {
            if (item->readBack && printInFlight(*item)) {
                item->held = true;
                LogWarnFmt(QStringLiteral("TOrderSend.Run: the %s went to the kiosk printer and the kiosk stopped "
                                          "before it printed them: held, not printed again"),
                           { item->sub.Label() });
            }
            item->readBack = false;
        }
    }
    if (!progress.AnyDone()) {
        progress.ClearButUploads();
        order.resetFirstCmdParams();
    } else {
        LogInfo(QStringLiteral("TOrderSend.Run: resuming a send that stopped midway"));
    }
    for (size_t i = 0; i < subs.size(); ++i) {
        ThreadCancel::Check();
        const TSubOrder& sub = subs[i];
        TOrderSendProgress::Item& item = progress.Get(sub);
        if (!online && !item.written && !item.held && !item.output.isEmpty() && steps.OutputWritten(item)) {
            // A stop came between the output's last write and the record of
            // it: it is there whole, and is not written a second time.
            item.written = true;
            order.SetDirty();
            steps.Keep(order);
            LogInfoFmt(QStringLiteral("TOrderSend.Run: the %s were written to %s before the stop: not written again"),
                       { sub.Label(), item.output });
        }
        if (!online && item.written) {
            LogDebugFmt(QStringLiteral("TOrderSend.Run: %s written already, left as they are"), { sub.Label() });
            continue;
        }
        if (item.held) {
            // Its claim could not be confirmed while it may be at the lab, or
            // its kiosk prints' job has an unknown fate: not posted again,
            // nothing filed under the number, not printed again (the store
            // was told when the record was checked).
            LogDebugFmt(QStringLiteral("TOrderSend.Run: %s held, left as it is"), { sub.Label() });
            continue;
        }
        if (online && item.validated) {
            // A send resumed from a reloaded order learns the first
            // sub-order's identity again from what it recorded.
            if (order.FirstCmdId() < 0)
                order.SetFirstCmd(item.labId, item.numero);
            if (!item.paid) {
                auto answer = std::make_unique<Commande2>();
                answer->setId(item.labId);
                answer->setNumero(item.numero);
                order.SetWebSvcOrderReceived(std::move(answer));
                recordPayment(order, steps, sub, item);
            }
            continue;
        }
        if (online && !item.posted && item.postUnclear) {
            // The post got no readable answer: the lab's history tells
            // whether it took it.
            QStringList numeros;
            labCheck(order, main, labFiles, history, item, numeros, QStringLiteral("TOrderSend.Run"));
            if (item.held)
                continue;
        }
        QString labOrderFile;
        const auto build = [&] {
            steps.StageReached(sub, TSendStage::sstRecordsBuild, QString());
            Build(order, main, sub);
            steps.StageReached(sub, TSendStage::sstLabFileMake, QString());
            labOrderFile = order.GenerateLabOrderFile(main, i == 0);
            steps.StageReached(sub, TSendStage::sstLabFileMade, labOrderFile);
        };
        if (!online || !item.posted) {
            if (online)
                labNamesReuse(order, sub, item);
            steps.PrepareFiles(order, sub);
            // A local order folder that is not this order's holds the
            // sub-order (the steps told the store why).
            if (item.held)
                continue;
            build();
        } else if (!item.filed) {
            // The lab has the records: their files stay as they were, and
            // the lab order file goes as it was posted. The print files of
            // an order reloaded after a crash cannot be named again, so the
            // records are not built anew.
            // A record without it (one of an older kind, or a post found in
            // the lab's history) builds them again from the files the
            // sub-order gave the lab, made again under the names the record
            // keeps.
            if (!item.labOrderXml.isEmpty()) {
                labOrderFile = labOrderFileRestore(main, item.labOrderXml);
                // The lab may have lost the upload folder since the post (a
                // store that clears what stays unfiled): the sub-order is
                // filed only with all its files, given again if need be.
                if (!labFilesThere(order, main, labFiles, item)) {
                    LogWarnFmt(QStringLiteral("TOrderSend.Run: the lab no longer holds every file of the %s "
                                              "posted as %s: they are given again before it is filed"),
                               { sub.Label(), item.numero });
                    labNamesReuse(order, sub, item);
                    steps.PrepareFiles(order, sub);
                    if (!labFilesThere(order, main, labFiles, item))
                        throw EOrder(QStringLiteral("WebService: the lab does not hold the files of the order !"));
                }
            } else {
                labNamesReuse(order, sub, item);
                steps.PrepareFiles(order, sub);
                build();
            }
        }
        if (!online) {
            printOnce(order, steps, sub, item);
            if (item.held)
                continue;
            // What the output's order file will hold, for a resumed send
            // that finds it written.
            item.labOrderDigest = FileSha1(labOrderFile);
            steps.FileSubOrder(order, sub, nullptr, labOrderFile);
            item.written = true;
            order.SetDirty();
            steps.Keep(order);
            steps.StageReached(sub, TSendStage::sstDone, labOrderFile);
            continue;
        }
        steps.StageReached(sub, TSendStage::sstOrderSend, labOrderFile);
        if (!item.posted) {
            // A delivery address new to the lab is registered first: the
            // backup below keeps its lab id with the rest.
            order.InsertPostalShipping(main);
            // From the moment the post leaves, the lab may hold the
            // sub-order until its answer is read: what finds it there, with
            // the lab order file it is posted with, is on disk before the
            // post, so that a kiosk stopped at any point of it (the answer
            // lost, or read and not saved yet) asks the lab's history
            // instead of posting again.
            const Commande2* records = order.WebSvcOrder();
            item.postUnclear = true;
            item.postDate = records && records->DateCommande() ? records->DateCommande()->NativeToXS() : QString();
            item.postReference = records ? records->Reference() : QString();
            item.labOrderXml = labOrderFileRead(labOrderFile);
            // The bytes the lab order file is filed with, should a stop
            // come between the filing and the next backup.
            item.labOrderDigest = FileSha1(labOrderFile);
            item.version = TOrderSendProgressItem::kRecordVersion;
            order.SetDirty();
            steps.Keep(order);
            try {
                Post(order, main, sub);
            } catch (const EOrderDeclined&) {
                // The lab said no in its answer: it holds nothing of this
                // post, which the next send makes again as a new one.
                LogWarnFmt(QStringLiteral("TOrderSend.Run: the lab declined the %s post: nothing of it is at the "
                                          "lab, it is posted again by the next send"),
                           { sub.Label() });
                labClaimsDrop(item);
                order.SetDirty();
                steps.Keep(order);
                throw;
            }
            item.labId = order.WebSvcOrderReceived()->Id();
            item.numero = order.WebSvcOrderReceived()->Numero();
            item.posted = true;
            item.postUnclear = false;
            // The backup must learn it before anything else can fail.
            order.SetDirty();
            LogInfoFmt(QStringLiteral("TOrderSend.Run: %s posted as %s (id %d)"),
                       { sub.Label(), item.numero, item.labId });
        } else {
            // The lab's identity of the sub-order is what the next steps
            // need.
            auto answer = std::make_unique<Commande2>();
            answer->setId(item.labId);
            answer->setNumero(item.numero);
            order.SetWebSvcOrderReceived(std::move(answer));
        }
        printOnce(order, steps, sub, item);
        if (item.held)
            continue;
        if (!item.filed) {
            steps.FileSubOrder(order, sub, order.WebSvcOrderReceived(), labOrderFile);
            item.filed = true;
            item.labOrderXml.clear();
            // What the numbered folder holds, for a record read back later:
            // the files given (kept) and the lab order file's digest.
            item.labOrderDigest = FileSha1(labOrderFile);
            // The folder carries the lab's number now: nothing is uploaded
            // into it again.
            item.uploadFolder.clear();
            order.SetDirty();
            // Filing is not made twice: the backup learns it before the lab
            // is asked anything more.
            steps.Keep(order);
        }
        // "order.xml" is in the lab's folder before the order is set to
        // "CRE": the lab never sees a created order without its file.
        order.WebSvcValidateOrder(main);
        item.validated = true;
        order.SetDirty();
        order.saveCmdParamsIfFirst();
        recordPayment(order, steps, sub, item);
        // Confirmed and paid: a resume asks the lab nothing more of it.
        steps.Keep(order);
        steps.StageReached(sub, TSendStage::sstDone, labOrderFile);
    }
    if (progress.AnyHeld())
        heldRaise(order, steps);
    // Off line nothing reached the lab: a later run starts afresh.
    if (!online) {
        progress.Clear();
        order.SetDirty();
    }
    LogInfo(QStringLiteral("TOrderSend.Run: END"));
}

void TOrderSend::ReadBackCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles)
{
    TLabHistoryReader history(main);
    readBackCheck(order, main, labFiles, history);
}

TLabVerdict TOrderSend::LabVerdict(const TLabFacts& f)
{
    using Folder = TLabFacts::Folder;
    using History = TLabFacts::History;
    // A print job whose fate a stop left unknown is never sent to the
    // printer again without the staff.
    if (f.printStarted && !f.printed)
        return TLabVerdict::lvHold;
    if (!f.posted && !f.postUnclear)
        return TLabVerdict::lvSendAnew;
    const bool withFiles = f.kind != TSubOrderKind::sokDirectPrints;
    const bool filesAtLab = f.own == Folder::fSome || f.own == Folder::fWhole;
    // A claim that is not this order's: the sub-order may be at the lab all
    // the same while the lab holds files of it.
    const TLabVerdict notOwn = filesAtLab ? TLabVerdict::lvHold : TLabVerdict::lvSendAnew;
    if (!f.dateOwn)
        return notOwn;
    // The files of a sub-order go to the order's own folder before its post:
    // the record says none went, the lab holds none there nor filed, and
    // never confirmed it: the post never left.
    if (withFiles && f.filesSeen && !f.filed && !f.validated && !f.uploaded && !filesAtLab
        && f.numbered != Folder::fWhole)
        return TLabVerdict::lvSendAnew;
    if (f.postUnclear) {
        switch (f.history) {
        case History::hFound: return TLabVerdict::lvResume;
        case History::hAbsent: return TLabVerdict::lvSendAnew;
        case History::hUnknown: return TLabVerdict::lvHold;
        }
    }
    if (!f.numberUsable)
        return notOwn;
    // The folder named after the number holds what only this order made.
    if (f.numbered == Folder::fWhole)
        return TLabVerdict::lvKeep;
    // The lab id and the date of the post: the history confirms a post not
    // filed yet (its files, if they are gone, are given again before it is
    // filed), a filed one of the version before (it kept nothing to find in
    // the folder), and a filed one whose folder is gone (the store removes
    // the folder of an order the lab has taken in, confirmed or not yet
    // known so to the kiosk). A filed record of this version whose number
    // names a folder of other files is contradicted: not kept.
    const bool historyConfirms = f.dated
        && (!f.filed || f.version < TOrderSendProgressItem::kRecordVersion || f.numbered == Folder::fAbsent);
    if (historyConfirms && f.history == History::hFound)
        return TLabVerdict::lvKeep;
    // The oldest records keep no date: posted, not filed, its files in the
    // order's own folder as recorded and no folder carries the number.
    if (!f.dated && withFiles && !f.filed && f.own == Folder::fWhole && f.numbered == Folder::fAbsent)
        return TLabVerdict::lvKeep;
    return f.history == History::hAbsent ? notOwn : TLabVerdict::lvHold;
}

const char* TOrderSend::VerdictName(TLabVerdict verdict)
{
    switch (verdict) {
    case TLabVerdict::lvKeep: return "keep";
    case TLabVerdict::lvResume: return "resume";
    case TLabVerdict::lvHold: return "hold";
    case TLabVerdict::lvSendAnew: return "send anew";
    }
    return "?";
}

std::mutex& TOrderSend::OrderHold()
{
    static std::mutex hold;
    return hold;
}

void TOrderSend::SetPrinterFactory(TPrinterFactory factory)
{
    std::lock_guard lock(gPrinterSync);
    gPrinterFactory.Set(std::move(factory));
}

std::unique_ptr<QPrinter> TOrderSend::NewPrinter(const QString& printerName)
{
    TPrinterFactory factory;
    {
        std::lock_guard lock(gPrinterSync);
        factory = gPrinterFactory.Get();
    }
    if (!factory)
        return gPrinterFactory(printerName); // raises, naming the empty hook
    return factory(printerName);
}

std::unique_ptr<QPrinter> TOrderSend::InstalledPrinter(const QString& printerName)
{
    // The print service's queue the name stands for, as the catalogue found
    // it when it offered the format.
    // Qt's print support waits on the service without bound: it is used
    // only once the service answers.
    if (!TPrintService::Answers())
        throw EPrintServiceSilent(Format(QStringLiteral("The print service does not answer (%s)"), { printerName }));
    const QString queue = TPrintService::QueueFind(printerName);
    const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(queue);
    if (info.isNull())
        throw Exception(Format(QStringLiteral("Printer not found (%s)"), { printerName }));
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

// ------------------------------------------------------------ TPrintOrder: folders

TOrderSendProgress& TPrintOrder::SendProgress()
{
    if (!fSendProgress)
        fSendProgress = std::make_shared<TOrderSendProgress>();
    return *fSendProgress;
}

std::vector<TOrderSendProgressItem*> TPrintOrder::SendProgressForSave() const
{
    std::vector<TOrderSendProgressItem*> out;
    if (!fSendProgress)
        return out;
    for (TOrderSendProgressItem* item : fSendProgress->Items()) {
        item->productIndex = -1;
        if (item->sub.kind == TSubOrderKind::sokTemplate)
            item->productIndex = fprodTemplatesList->IndexOf(static_cast<TTemplateProduct*>(item->sub.product));
        else if (item->sub.kind == TSubOrderKind::sokAlbum)
            item->productIndex = fprodAlbumsList->IndexOf(static_cast<TAlbumProduct*>(item->sub.product));
        else {
            out.push_back(item);
            continue;
        }
        if (item->productIndex >= 0)
            out.push_back(item);
    }
    return out;
}

void TPrintOrder::SetSendProgressLoaded(std::vector<std::unique_ptr<TOrderSendProgressItem>> items)
{
    TOrderSendProgress& progress = SendProgress();
    progress.Clear();
    for (auto& item : items) {
        if (!item)
            continue;
        const qint32 index = item->productIndex;
        switch (item->sub.kind) {
        case TSubOrderKind::sokDirectPrints:
        case TSubOrderKind::sokLabPrints: item->sub.product = nullptr; break;
        case TSubOrderKind::sokTemplate:
            item->sub.product = index >= 0 && index < fprodTemplatesList->Count() ? (*fprodTemplatesList)[index] : nullptr;
            break;
        case TSubOrderKind::sokAlbum:
            item->sub.product = index >= 0 && index < fprodAlbumsList->Count() ? (*fprodAlbumsList)[index] : nullptr;
            break;
        }
        if ((item->sub.kind == TSubOrderKind::sokTemplate || item->sub.kind == TSubOrderKind::sokAlbum)
            && !item->sub.product) {
            LogWarnFmt(QStringLiteral("TPrintOrder.SetSendProgressLoaded: no product %d for a %s, its progress is dropped"),
                       { index, item->sub.Label() });
            continue;
        }
        item->readBack = true;
        progress.Adopt(std::move(item));
    }
}

QString TPrintOrder::tempFolderGet()
{
    if (!ftempPath.isEmpty())
        return ftempPath;
    const QString base = QDir(fMainFrame->Config()->CalcTempPath())
                             .filePath(QStringLiteral("O") + fDateOrder.toString(QStringLiteral("yyMMddHHmmss")));
    QString path = base;
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n);
    if (!QDir().mkpath(path))
        throw Exception(QStringLiteral("TPrintOrder.tempFolderGet: cannot create ") + path);
    ftempPath = path;
    return ftempPath;
}

void TPrintOrder::tempFolderDel()
{
    if (ftempPath.isEmpty())
        return;
    try {
        if (QDir(ftempPath).exists())
            TFileTools::DeleteDirRec(ftempPath);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TPrintOrder.tempFolderDel"), e);
    }
    ftempPath.clear();
}

QString TPrintOrder::ftpPathGet(IMainFrame* main)
{
    if (fftpPath.isEmpty()) {
        Zebconsumer2* boot = main->GetWebSvcConsumerBoot();
        if (!boot)
            throw Exception(QStringLiteral("TPrintOrder.ftpPathGet: the shop account is not loaded"));
        fftpPath = QStringLiteral("#") + QString::number(boot->Id()) + QLatin1Char('_')
            + fDateOrder.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
            + fDateOrder.toString(QStringLiteral("HH_mm_ss"));
    }
    return fftpPath;
}

// ------------------------------------------------------------ TPrintOrder: records

void TPrintOrder::WebSvcInitOrderCommande(IMainFrame* main, std::unique_ptr<Commande2> cmd)
{
    fLabOrderRecv.reset();
    fLabOrder = std::move(cmd);
    forderLines->Clear();
    fOrderAlbumPages->Clear();

    Consommateur2* consumer = main->GetWebSvcConsumerFull();
    Demandeur2* asker = main->GetWebSvcAsker();
    if (!consumer || !asker)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderCommande: the customer account is not loaded"));
    Commande2& c = *fLabOrder;
    c.setId(LabOrderWire::kNewId);
    c.setConsommateurId(consumer->Id());
    c.setDateCommande(TXSDateTime(QDateTime::currentDateTime()));
    c.setNumeroVersion(asker->Version());
    c.setCmdNomConso(fConsumerName);
    c.setCmdNumTelConso(fConsumerPhone);
    c.setDatePassage(TXSDateTime(fDateWithdrawal));
    c.setStatut(LabOrderWire::kStatusPosted);
    c.setReference(fReference);
    c.setCommentaire(fComments);
    c.setLivraisonPostale(fPostalShipping);
    c.setCmdTirCalib(fCalibrationImage);
    if (fPostalShipping) {
        // A postal order without an address cannot be delivered.
        if (!fPostalAddr)
            throw EOrder(QStringLiteral("TPrintOrder.WebSvcInitOrderCommande: postal shipping without address !"));
        c.setAdresseLivraisonId(fPostalAddr->Id());
    } else {
        c.setAdresseLivraisonId(consumer->AdresseCouranteId());
    }
    const bool local = main->QzConnectionMode() == 21;
    c.setCmdLocale(local);
    if (local) {
        if (fNumCommande.isEmpty())
            throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderCommande: order number is empty !"));
        c.setCmdLocalePath(fNumCommande);
        if (fConsumerName.trimmed().isEmpty())
            c.setCmdNomConso(consumer->Nom());
    }
}

void TPrintOrder::WebSvcInitOrderPrint(IMainFrame* main, bool directPrint)
{
    auto cmd = std::make_unique<Commande>();
    cmd->setCmdForImprimanteBorne(directPrint);
    switch (fPrintDateFormat) {
    case TPrintDateFormat::pdWithout: cmd->setCmdPrintDateFormat(QString()); break;
    case TPrintDateFormat::pdWithDate: cmd->setCmdPrintDateFormat(main->GetWebSvcFrontPrintFormat()); break;
    case TPrintDateFormat::pdWithDateTime:
        cmd->setCmdPrintDateFormat(main->GetWebSvcFrontPrintFormat() + QLatin1Char('H'));
        break;
    }
    cmd->setType_(Commande_TypeCommande::Tirages);
    WebSvcInitOrderCommande(main, std::move(cmd));
    webSvcPrintLinesAdd(directPrint, false);
    webSvcPrintLinesAdd(directPrint, true);
}

void TPrintOrder::webSvcPrintLinesAdd(bool directPrint, bool galleryPass)
{
    const qint64 galleryCoeff = qint64(std::nearbyint(fMainFrame->Config()->GetGalleryProCoeff() * 10000.0));
    for (TImageTirageGroupData* group : *fImagesSelectionneesTirage) {
        TOrderImageBase* image = group->Image();
        if (!image || image->IsImageGalleryPro() != galleryPass)
            continue;
        for (TImageTirageData* format : group->LstFormats()) {
            if (format->IsDirectPrint() != directPrint)
                continue;
            auto line = std::make_unique<LigneDeCommande2>();
            line->setChannel(format->Channel());
            line->setCommandeId(LabOrderWire::kNewId);
            line->setId(LabOrderWire::kNewId);
            line->setQuantite(format->Quantity());
            line->setImage(directPrint ? image->ImageLabel() : format->FTPFilename());
            line->setTailleImage(directPrint ? 0 : format->ImageFileSize());
            line->setTirageId(format->TirageId());
            line->setUnitePacks(0);
            line->setUnitePrix(-1.0);
            line->setCoefficientPrix(TXSDecimal::FromFixed4(galleryPass ? galleryCoeff : 10000));
            line->setNomFichier(image->ImageLabel());
            forderLines->Add(line.release());
        }
    }
}

// ------------------------------------------------------------ TPrintOrder: designed products

namespace {

// The border line drawn by the lab around a frame: a plain border (a
// clip-art border goes as a picture of its own).
bool hasLineBorder(const TCustomizedFrame& frame)
{
    const TFrameBorder* border = frame.FrameBorder();
    return border && border->BorderThickness() > 0 && !frame.HasClipartFrame();
}

// The members common to the frame records of photo books and template
// products.
template <class R>
void frameRecordFill(R& r, const TCustomizedFrame& frame, qint32 lineIndex)
{
    r.setAngleRotation(-double(frame.RotationAngle()));
    r.setCmdLignId(lineIndex);
    if (hasLineBorder(frame)) {
        r.setCouleurLisere(LabOrderWire::BorderColour(frame.FrameBorder()->BorderAlphaColor()));
        r.setLargeurLisere(double(frame.FrameBorder()->BorderThickness()) / 10.0);
    } else {
        r.setCouleurLisere(QString());
        r.setLargeurLisere(0.0);
    }
    r.setHauteur(double(frame.Height()));
    r.setLargeur(double(frame.Width()));
    r.setX(double(frame.PositionX()));
    r.setY(double(frame.PositionY()));
    r.setZoneTexte(frame.isText());
}

// The record of a frame's clip-art border: the frame's rectangle grown by
// the border's bands.
template <class R>
void borderRecordFill(R& r, const TCustomizedFrame& frame, qint32 lineIndex)
{
    const TCustomizedFrameRules::TBands bands = frame.FrameBorder()->GetBorderRectInMm();
    r.setAngleRotation(-double(frame.RotationAngle()));
    r.setCmdLignId(lineIndex);
    r.setHauteur(double(frame.Height()) + bands.top + bands.bottom);
    r.setLargeur(double(frame.Width()) + bands.left + bands.right);
    r.setX(double(frame.PositionX()) - bands.left);
    r.setY(double(frame.PositionY()) - bands.top);
    r.setZoneTexte(false);
}

std::unique_ptr<LigneDeCommande2> frameLine(TCustomizedFrame& frame, qint32 channel)
{
    auto line = std::make_unique<LigneDeCommande2>();
    line->setChannel(channel);
    line->setCommandeId(LabOrderWire::kNewId);
    line->setId(LabOrderWire::kNewId);
    line->setImage(frame.FTPFilename());
    line->setQuantite(1);
    line->setTailleImage(frame.ImageFileSize());
    line->setUnitePacks(0);
    line->setUnitePrix(0.0);
    line->setCoefficientPrix(TXSDecimal::FromFixed4(10000));
    return line;
}

std::unique_ptr<LigneDeCommande2> borderLine(TCustomizedFrame& frame, qint32 channel)
{
    TFrameBorder& border = *frame.FrameBorder();
    auto line = std::make_unique<LigneDeCommande2>();
    line->setChannel(channel);
    line->setCommandeId(LabOrderWire::kNewId);
    line->setId(LabOrderWire::kNewId);
    line->setQuantite(1);
    line->setTailleImage(border.ImageFileSize());
    line->setImage(QFileInfo(border.FTPFilepath()).fileName());
    return line;
}

} // namespace

void TPrintOrder::WebSvcInitOrderTemplate(IMainFrame* main, TTemplateProduct* product)
{
    if (!product)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderTemplate: no product"));
    Tirage2* format = product->Tirage();
    if (!format)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderTemplate: no format for ") + product->DebugLabel());
    const std::vector<TCustomizedPageBase*> pages = sentPages(product, false);
    auto* firstPage = pages.empty() ? nullptr : dynamic_cast<TCustomizedPage*>(pages.front());
    ZebtemplateVelmora2* firstTpl = firstPage ? firstPage->TplVelmora() : nullptr;
    if (!firstTpl)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderTemplate: no lab template for ")
                        + product->DebugLabel());

    auto cmd = std::make_unique<CommandeTemplate>();
    cmd->setType_(Commande_TypeCommande::Templates);
    CommandeTemplate2* tpl = cmd.get();
    WebSvcInitOrderCommande(main, std::move(cmd));

    tpl->setChannel(format->Channel());
    tpl->setTemplateHauteur(format->TemplateHauteur());
    tpl->setTemplateLargeur(format->TemplateLargeur());
    tpl->setTemplateVelmoraId(firstTpl->Id());
    tpl->setTemplatePU(-1.0);
    tpl->setTemplatePictIdRectoHD(firstTpl->RectoHDid());
    if (firstTpl->VersoHDid() > 0)
        tpl->setTemplatePictIdVersoHD(firstTpl->VersoHDid());
    tpl->setTemplateQuantite(product->Quantity());
    tpl->setTemplateTypeTarif(main->GetWebSvcConsumerFull()->TypeTarif());
    tpl->setTirageId(format->Id());
    if (product->TplType() == TTemplateType::MonthCalendar) {
        auto* impl = dynamic_cast<TTemplateProductImpl*>(product);
        if (!impl)
            throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderTemplate: no calendar data for ")
                            + product->DebugLabel());
        tpl->SetStartMonthCount(impl->DateStart());
        tpl->setTemplateCalendrierId(impl->TplCalId());
    }

    CommandeTemplateCadre2List frames;
    const qint32 channel = format->Channel();
    for (TCustomizedPageBase* page : pages) {
        auto* tplPage = dynamic_cast<TCustomizedPage*>(page);
        ZebtemplateVelmora2* pageTpl = tplPage ? tplPage->TplVelmora() : nullptr;
        const qint32 pageNum = page->PageNumForLab();
        auto templateFields = [&](CommandeTemplateCadre2& r, const TCustomizedFrame& frame) {
            r.setBackground(frame.TypeFrame() == TTypeFrame::FrameFixedUnderBg);
            if (pageTpl)
                r.setIdFond(pageTpl->Id());
            r.setNumeroPage(pageNum);
        };
        for (TCustomizedFrame* frame : page->CustomizedFrameList()) {
            if (!frame->isToSendToLumlab())
                continue;
            forderLines->Add(frameLine(*frame, channel).release());
            auto record = std::make_unique<CommandeTemplateCadre2>();
            frameRecordFill(*record, *frame, forderLines->Count() - 1);
            templateFields(*record, *frame);
            frames.push_back(std::move(record));
            if (frame->HasClipartFrame()) {
                forderLines->Add(borderLine(*frame, channel).release());
                auto border = std::make_unique<CommandeTemplateCadre2>();
                borderRecordFill(*border, *frame, forderLines->Count() - 1);
                templateFields(*border, *frame);
                frames.push_back(std::move(border));
            }
        }
    }
    tpl->setTemplateCadres(std::move(frames));
}

void TPrintOrder::WebSvcInitOrderAlbum(IMainFrame* main, TAlbumProduct* album)
{
    if (!album)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderAlbum: no product"));
    AlbumPhotographe2* model = album->Album();
    if (!model)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcInitOrderAlbum: no photo-book model for ")
                        + album->DebugLabel());

    auto cmd = std::make_unique<CommandeAlbum>();
    cmd->setType_(Commande_TypeCommande::Albums);
    CommandeAlbum2* rec = cmd.get();
    WebSvcInitOrderCommande(main, std::move(cmd));

    rec->setChannel(model->Channel());
    rec->setAlbumPhotographeId(model->AlbumPhotographeId());
    rec->setChannelCouvertureImprimee(model->ChannelCouvertureImprimee());
    rec->setHauteurPage(model->HauteurPage());
    rec->setLargeurPage(model->LargeurPage());
    rec->setMargeInfoTechnique(model->MargeInfoTechnique());
    rec->setRectoVerso(model->RectoVerso());
    rec->setAlbumQuantite(album->Quantity());
    rec->setAlbumTypeTarif(main->GetWebSvcConsumerFull()->TypeTarif());

    // The record owns its page records; the order's list names them for
    // the post.
    CommandeAlbumPage2List pageRecords;
    for (TCustomizedPageBase* page : sentPages(album, true)) {
        const qint32 channel = page->OutputChannelId();
        CommandeAlbumCadre2List frames;
        for (TCustomizedFrame* frame : page->CustomizedFrameList()) {
            if (!frame->isToSendToLumlab())
                continue;
            forderLines->Add(frameLine(*frame, channel).release());
            auto record = std::make_unique<CommandeAlbumCadre2>();
            frameRecordFill(*record, *frame, forderLines->Count() - 1);
            record->setCommandeAlbumPageId(0);
            frames.push_back(std::move(record));
            if (frame->HasClipartFrame()) {
                forderLines->Add(borderLine(*frame, channel).release());
                auto border = std::make_unique<CommandeAlbumCadre2>();
                borderRecordFill(*border, *frame, forderLines->Count() - 1);
                frames.push_back(std::move(border));
            }
        }
        // The lab expects every page to hold a frame record.
        if (frames.empty())
            frames.push_back(std::make_unique<CommandeAlbumCadre2>());
        auto pageRecord = std::make_unique<CommandeAlbumPage2>();
        pageRecord->setCadres(std::move(frames));
        pageRecord->setCommandeId(LabOrderWire::kNewId);
        pageRecord->setId(LabOrderWire::kNewId);
        if (auto* albumPage = dynamic_cast<TCustomizedAlbumPageBase*>(page); albumPage && albumPage->BgAlbum())
            pageRecord->setFondAlbumId(albumPage->BgAlbum()->Id());
        pageRecord->setNumeroPage(page->PageNumForLab());
        fOrderAlbumPages->Add(pageRecord.get());
        pageRecords.push_back(std::move(pageRecord));
    }
    rec->setAlbumPages(std::move(pageRecords));
}

// ------------------------------------------------------------ TPrintOrder: posting

void TPrintOrder::InsertPostalShipping(IMainFrame* main)
{
    if (!fPostalShipping || !fPostalAddr || fPostalAddr->Id() > 0)
        return;
    fPostalAddr->setId(-1);
    fPostalAddr->setType_(QStringLiteral("LIVR"));
    const QString failure = QStringLiteral("WebService: Can't add shipping address !");
    const qint32 id = labService(main, failure)->AddAddress(main->GetWebSvcAsker(), fPostalAddr);
    if (id <= 0)
        throw EOrder(failure);
    fPostalAddr->setId(id);
    if (fPostalAddrToFree) {
        main->GetWebSvcAddressesDelivery()->Add(fPostalAddr);
        fPostalAddrToFree = false;
    }
}

ILumLabServiceRef TPrintOrder::webSvcSendPrepare(IMainFrame* main, const QString& failure)
{
    InsertPostalShipping(main);
    if (!fLabOrder)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcSendOrder: no lab order built"));
    if (fFirstCmdId >= 0)
        fLabOrder->setCmdMainId(fFirstCmdId);
    if (fLabOrder->LivraisonPostale() && fLabOrder->AdresseLivraisonId() <= 0 && fPostalAddr)
        fLabOrder->setAdresseLivraisonId(fPostalAddr->Id());
    return labService(main, failure);
}

void TPrintOrder::webSvcSendAnswer(IMainFrame* main, std::unique_ptr<Commande2> answer, const QString& failure)
{
    fLabOrderRecv = std::move(answer);
    if (!fLabOrderRecv || fLabOrderRecv->Numero().isEmpty()) {
        // A record read whole without an id or a number is the lab's "no";
        // no record at all (nil, no result) says nothing of what it did.
        const bool declined = fLabOrderRecv && fLabOrderRecv->Id() <= 0;
        fLabOrderRecv.reset();
        if (declined)
            throw EOrderDeclined(failure);
        throw EOrder(failure);
    }
    if (Consommateur2* consumer = main->GetWebSvcConsumerFull(); consumer && fLabOrderRecv->SoldePacks_Specified())
        consumer->setSoldePacks(fLabOrderRecv->SoldePacks());
}

void TPrintOrder::WebSvcSendOrder(IMainFrame* main, bool directPrint)
{
    const QString failure = QStringLiteral("WebService: Can't post print order !");
    ILumLabServiceRef service = webSvcSendPrepare(main, failure);
    webSvcSendAnswer(main, service->PasserCommande(main->GetWebSvcAsker(), fLabOrder.get(), constLines(*forderLines)),
                     failure);
}

void TPrintOrder::WebSvcSendOrderTemplate(IMainFrame* main, TTemplateProduct* product)
{
    const QString failure = QStringLiteral("WebService: Can't post template order !");
    ILumLabServiceRef service = webSvcSendPrepare(main, failure);
    auto* record = dynamic_cast<CommandeTemplate2*>(fLabOrder.get());
    if (!record)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcSendOrderTemplate: no template order built for ")
                        + (product ? product->DebugLabel() : QStringLiteral("nil")));
    webSvcSendAnswer(main, service->AddOrderTemplate(main->GetWebSvcAsker(), record, constLines(*forderLines)),
                     failure);
}

void TPrintOrder::WebSvcSendOrderAlbum(IMainFrame* main, TAlbumProduct* album)
{
    const QString failure = QStringLiteral("WebService: Can't post template order !");
    ILumLabServiceRef service = webSvcSendPrepare(main, failure);
    auto* record = dynamic_cast<CommandeAlbum2*>(fLabOrder.get());
    if (!record)
        throw Exception(QStringLiteral("TPrintOrder.WebSvcSendOrderAlbum: no photo-book order built for ")
                        + (album ? album->DebugLabel() : QStringLiteral("nil")));
    std::vector<const CommandeAlbumPage2*> pages;
    for (CommandeAlbumPage2* page : *fOrderAlbumPages)
        pages.push_back(page);
    webSvcSendAnswer(main, service->AddOrderAlbum(main->GetWebSvcAsker(), record, constLines(*forderLines), pages),
                     failure);
}

void TPrintOrder::saveCmdParamsIfFirst()
{
    if (fFirstCmdId < 0 && fLabOrderRecv)
        SetFirstCmd(fLabOrderRecv->Id(), fLabOrderRecv->Numero());
}

void TPrintOrder::WebSvcValidateOrder(IMainFrame* main)
{
    if (!fLabOrderRecv)
        throw EOrder(QStringLiteral("WebService: Can't modify order status, order not sent !"));
    const QString failure = QStringLiteral("WebService: Can't modify order status !");
    if (!labService(main, failure)->ModifyOrderStatus(main->GetWebSvcAsker(), fLabOrderRecv->Id(),
                                                      LabOrderWire::kStatusCreated))
        throw EOrder(failure);
}

void TPrintOrder::WebSvcOrderPayment(IMainFrame* main, const QString& status)
{
    if (!fLabOrderRecv)
        throw EOrder(QStringLiteral("WebService: Can't modify order payment status, order not sent !"));
    const QString failure = QStringLiteral("WebService: Can't modify order payment status !");
    if (!labService(main, failure)->ModifyOrderPaymentStatus(main->GetWebSvcAsker(), fLabOrderRecv->Id(), status))
        throw EOrder(failure);
}

// ------------------------------------------------------------ TPrintOrder: kiosk printer

std::vector<TDirectPrintJob> TPrintOrder::DirectPrintJobs() const
{
    std::vector<TDirectPrintJob> jobs;
    for (TImageTirageGroupData* group : *fImagesSelectionneesTirage)
        for (TImageTirageData* format : group->LstFormats())
            if (format->IsDirectPrint())
                jobs.push_back({ group, format, qint32(jobs.size()) });
    return jobs;
}

QString TPrintOrder::DirectPrintCopyName(const TDirectPrintJob& job)
{
    return idFileName(job.group && job.group->Image() ? job.group->Image()->ImageID() : QString());
}

TPrintDocument TPrintOrder::SendDirectPrint(const TDirectPrintJob& job, const QString& pathToSave)
{
    TImageTirageGroupData* group = job.group;
    TImageTirageData* format = job.format;
    Tirage2* tirage = format->TirageRecord();
    const QString printerName = tirage ? tirage->ImprimanteBorneNomWindows() : QString();
    std::unique_ptr<QPrinter> printer = TOrderSend::NewPrinter(printerName);
    printer->setCopyCount(std::max(1, format->Quantity()));
    printer->setFullPage(true);
    // A photo prints in colour, whatever the queue says it prints by
    // default (Qt takes a queue without a driver for a grey one).
    printer->setColorMode(QPrinter::Color);
    // The title the print service shows the store.
    const QString title = TPrintService::JobTitle(
        Format(QStringLiteral("%s %s x%d"), { fNumCommande, group->ImageLabel(), std::max(1, format->Quantity()) })
            .simplified());
    printer->setDocName(title);
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    // Rendered at the page's size in pixels, but never finer than the
    // shop's print resolution: a queue without a driver says 1200 dpi, and
    // a 10 x 15 page would be a picture of half a gigabyte. The painter
    // scales it onto the page.
    QSize render = page.size();
    QSizeF most;
    try {
        most = fMainFrame->BitmapSizeMmToPixel(0, printer->pageLayout().fullRect(QPageLayout::Millimeter).size(),
                                               nullptr, true);
    } catch (const Exception& e) {
        // A shop without a print resolution: the page's own size.
        LogError(QStringLiteral("TPrintOrder.SendDirectPrint: ") + e.Message());
    }
    if (most.width() >= 1 && most.height() >= 1 && (render.width() > most.width() || render.height() > most.height()))
        render = render.scaled(most.toSize(), Qt::KeepAspectRatio);
    QImage picture;
    format->onAsyncBitmapBuild(fMainFrame, render.width(), render.height(), TOrderBitmapMode::obm_sizeMax, picture);
    if (picture.isNull())
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: nothing rendered for ") + group->ImageLabel());
    if (!pathToSave.isEmpty()) {
        const QString saved = QDir(pathToSave).filePath(DirectPrintCopyName(job));
        if (!picture.save(saved, "JPG"))
            LogError(QStringLiteral("TPrintOrder.SendDirectPrint: cannot save ") + saved);
    }
    // A queue's document is the kiosk's own PDF of the printer's page,
    // handed over through the print service by the caller; a printer that
    // writes its own file is painted on.
    const bool queued = TPrintService::TicketOf(*printer, title).queue.size() > 0;
    std::unique_ptr<QPdfWriter> writer;
    TPrintDocument document;
    if (queued) {
        document = TPrintService::DocumentFor(*printer, title, TPrintService::DocumentPath());
        writer = TPrintService::PdfWriterFor(*printer, title, document.path);
    }
    std::shared_ptr<void> drop(nullptr, [&](void*) {
        if (!document.path.isEmpty() && std::uncaught_exceptions() > 0)
            QFile::remove(document.path);
    });
    QPainter painter;
    if (!painter.begin(writer ? static_cast<QPaintDevice*>(writer.get()) : printer.get()))
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: cannot print on ") + printerName);
    painter.setOpacity(1.0);
    // The picture has the format's proportions; a page of others (a queue
    // whose paper is not the format's) gets it whole and centred, never
    // stretched out of shape.
    QSize drawn = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    if (qAbs(drawn.width() - page.width()) <= 1 && qAbs(drawn.height() - page.height()) <= 1)
        drawn = page.size();
    painter.drawImage(QRect(QPoint((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn),
                      picture);
    // The document is written (or goes to the printer) when the painter
    // ends.
    if (!painter.end())
        throw Exception(QStringLiteral("TPrintOrder.SendDirectPrint: the printer did not take the document on ")
                        + printerName);
    writer.reset();
    if (!queued)
        document = { QString(), title, QString(), {} };
    return document;
}
