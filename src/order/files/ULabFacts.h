#pragma once
// What the lab holds of a sub-order whose send record claims it may be
// there: the evidence (the account's history, read by TLabHistoryReader
// through whatever asks the lab for it; the folders of the lab's file
// store), gathered into TLabFacts, and the decision over them
// (TOrderSend::LabVerdict).
#include "ULabHistoContracts.h"
#include "UOrderSendProgress.h"

#include <QList>
#include <functional>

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
class TLabHistoryReader {
public:
    // The lab's answer to "the account's last count orders".
    using TAsk = std::function<HistoConsoCommande2List(qint32 count)>;
    explicit TLabHistoryReader(TAsk ask) : fAsk(std::move(ask)) { }

    // The history holds every order of the account from that moment
    // (milliseconds since the epoch) on; olderIds: lab ids of orders the
    // lab took before it.
    bool Reach(qint64 sinceMs, const QList<qint32>& olderIds = {});
    const HistoConsoCommande2List& List() const { return fList; }

private:
    bool reachedBefore(qint64 sinceMs, const QList<qint32>& olderIds) const;
    void read();

    TAsk fAsk;
    qint32 fAsked = 0;
    HistoConsoCommande2List fList;
};

// What the account's history says of a sub-order's record.
class TLabEvidence {
public:
    TLabEvidence() = delete;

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
    // progress: the order's records (its other sub-orders' answered posts
    // dated before this one show the history reaches past it); orderAtMs:
    // the order's date, from which a record without a post date is sought.
    static TLabFacts::History HistoryOfPosted(TLabHistoryReader& history, const TOrderSendProgress& progress,
                                              const TOrderSendProgressItem& item, qint64 orderAtMs);
};
