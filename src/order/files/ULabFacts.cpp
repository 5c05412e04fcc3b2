#include "ULabFacts.h"
#include "UOrderSend.h"
#include "UOrderSend_p.h"

#include "LumLabService.h"
#include "UDebug.h"
#include "UFormat.h"
#include "UImageTransfer.h"
#include "UNetTransfer.h"
#include "UPrintOrder.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

// ------------------------------------------------------------ shared by the send's units

namespace OrderSendShared {

// A lab order number as a folder of the lab's file store: one plain name,
// never a path, the root or one of the kiosk's upload folders ("#...").
bool labNumberFolder(const QString& numero)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.-]{0,63}")));
    return form.match(numero).hasMatch() && !numero.contains(QStringLiteral(".."));
}

// The file names of a folder's listing (its entries are server paths).
QStringList listedNames(const QStringList& entries)
{
    QStringList names;
    for (const QString& e : entries)
        names << e.mid(std::max(e.lastIndexOf(QLatin1Char('/')), e.lastIndexOf(QLatin1Char('\\'))) + 1);
    return names;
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

} // namespace OrderSendShared

namespace {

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

constexpr qint32 kHistoryFirst = 100;
constexpr qint32 kHistoryMost = 6400;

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

// What a folder of the lab's file store holds of the files a record gave
// the lab.
enum class TLabHolds { lhNone, lhSome, lhWhole };

// Whole: every file the record says the lab took whole is in the folder
// with its recorded size, and the SHA-1 of the filed lab order file
// (withLabOrderFile, when one is given), or else of the first of those
// files, is the recorded one: bytes only this order made. Some: the folder holds
// a file of the record's names, not all as recorded. None: no such file.
TLabHolds labHolds(TNetTransfer& files, const QString& folder, const QStringList& entries,
                   const TOrderSendProgress::Item& item, bool withLabOrderFile, const QString& labOrderDigest)
{
    const QStringList listed = OrderSendShared::listedNames(entries);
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
QList<qint32> labIdsPostedBefore(const TOrderSendProgress& progress, const TOrderSendProgress::Item& item, qint64 ms)
{
    QList<qint32> ids;
    for (const TOrderSendProgress::Item* other : progress.Items()) {
        if (other == &item || !other->posted || other->readBack || other->held || other->labId <= 0)
            continue;
        const std::optional<QDateTime> at = recordedPostDate(*other);
        if (at && at->isValid() && at->toMSecsSinceEpoch() < ms)
            ids << other->labId;
    }
    return ids;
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
    const QStringList listed = OrderSendShared::listedNames(entries);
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
    const bool reached = history.Reach(postMs, labIdsPostedBefore(order.SendProgress(), item, postMs));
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
            = labFiles && OrderSendShared::labNumberFolder(h->Numero()) ? labFiles->DirectoryList(h->Numero(), false) : std::nullopt;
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

} // namespace

// ------------------------------------------------------------ TLabHistoryReader

bool TLabHistoryReader::Reach(qint64 sinceMs, const QList<qint32>& olderIds)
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

bool TLabHistoryReader::reachedBefore(qint64 sinceMs, const QList<qint32>& olderIds) const
{
    for (const auto& h : fList)
        if (h && (labDateSurelyBefore(labDateOf(*h), sinceMs) || olderIds.contains(h->Id())))
            return true;
    return false;
}

void TLabHistoryReader::read()
{
    fList = fAsk(fAsked);
    LogDebugFmt(QStringLiteral("TOrderSend: the lab's history of the account read, %d orders asked, %d given"),
                { fAsked, qint32(fList.size()) });
}

// ------------------------------------------------------------ TLabEvidence

TLabFacts::History TLabEvidence::HistoryOfPosted(TLabHistoryReader& history, const TOrderSendProgress& progress,
                                                 const TOrderSendProgressItem& item, qint64 orderAtMs)
{
    const std::optional<QDateTime> at = recordedPostDate(item);
    const bool dated = at && at->isValid();
    const qint64 sinceMs = dated ? at->toMSecsSinceEpoch() : orderAtMs;
    const bool reached = history.Reach(sinceMs, labIdsPostedBefore(progress, item, sinceMs));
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

// ------------------------------------------------------------ checking a record

namespace OrderSendShared {

// The account's history as the web-service queue's lab service gives it.
TLabHistoryReader::TAsk labHistoryAsk(IMainFrame* main)
{
    return [main](qint32 count) {
        const QString failure = QStringLiteral("WebService: Can't read the history of the account !");
        ILumLabServiceRef service = labService(main, failure);
        Consommateur2* consumer = main->GetWebSvcConsumerFull();
        if (!consumer)
            throw EOrder(failure);
        return service->GetConsumerLastOrders(main->GetWebSvcAsker(), consumer->Id(), count);
    };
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
    f.printStarted = OrderSendShared::printInFlight(item);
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
    f.numberUsable = OrderSendShared::labNumberFolder(item.numero) && !numeros.contains(item.numero);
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
                                  : TLabEvidence::HistoryOfPosted(history, order.SendProgress(), item,
                                                                order.DateOrder().toMSecsSinceEpoch());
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
        OrderSendShared::labClaimsDrop(item);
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
        if (labClaims(*item) || OrderSendShared::printInFlight(*item))
            OrderSendShared::labCheck(order, main, labFiles, history, *item, numeros, QStringLiteral("TOrderSend.ReadBackCheck"));
        item->readBack = false;
        checked = true;
    }
    // The backup keeps the record as checked.
    if (checked)
        order.SetDirty();
}

} // namespace OrderSendShared

// ------------------------------------------------------------ TOrderSend: the decision

void TOrderSend::ReadBackCheck(TPrintOrder& order, IMainFrame* main, TNetTransfer* labFiles)
{
    TLabHistoryReader history(OrderSendShared::labHistoryAsk(main));
    OrderSendShared::readBackCheck(order, main, labFiles, history);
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
