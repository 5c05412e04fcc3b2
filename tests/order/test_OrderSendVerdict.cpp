// What the lab holds of a sub-order whose record claims it may be there: one
// decision over what the record says, the sub-order's kind and what the lab
// shows. A claim is kept only on evidence only this sub-order could leave;
// what may be at the lab unconfirmed is held; only what surely never reached
// it is sent anew.
#include "UOrderSend.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using VFolder = TLabFacts::Folder;
using VHistory = TLabFacts::History;
using VKind = TSubOrderKind;

enum class VClaim { none, posted, filed, confirmed, unclear };

struct VerdictCase {
    const char* name;
    VKind kind;
    VClaim claim;
    qint32 version;
    bool dated;
    bool dateOwn;
    bool numberUsable;
    VFolder own;
    VFolder numbered;
    VHistory history;
    bool printStarted;
    TLabVerdict expected;
    // No file store to look at (the kiosk gives the lab no files through it).
    bool noFileStore = false;
};

constexpr qint32 kNow = TOrderSendProgressItem::kRecordVersion;
constexpr qint32 kBefore = 1;

TLabFacts factsOf(const VerdictCase& c)
{
    TLabFacts f;
    f.kind = c.kind;
    f.posted = c.claim == VClaim::posted || c.claim == VClaim::filed || c.claim == VClaim::confirmed;
    f.filed = c.claim == VClaim::filed || c.claim == VClaim::confirmed;
    f.validated = c.claim == VClaim::confirmed;
    f.postUnclear = c.claim == VClaim::unclear;
    f.version = c.version;
    f.dated = c.dated;
    f.dateOwn = c.dateOwn;
    f.numberUsable = c.numberUsable;
    f.own = c.own;
    f.numbered = c.numbered;
    f.history = c.history;
    f.printStarted = c.printStarted;
    f.filesSeen = !c.noFileStore;
    f.printed = !c.printStarted && c.kind == VKind::sokDirectPrints && c.claim != VClaim::none;
    return f;
}

const VerdictCase kVerdictCases[] = {
    // The kiosk printer.
    { "a print job whose fate a stop left unknown", VKind::sokDirectPrints, VClaim::posted, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, true, TLabVerdict::lvHold },
    { "a print job started before any post", VKind::sokDirectPrints, VClaim::none, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hAbsent, true, TLabVerdict::lvHold },
    // Nothing claimed.
    { "no claim", VKind::sokLabPrints, VClaim::none, kNow, true, true, true, VFolder::fWhole, VFolder::fAbsent,
      VHistory::hUnknown, false, TLabVerdict::lvSendAnew },
    // A claim dated before the order, or not readable: another order's.
    { "posted before the order, nothing of it at the lab", VKind::sokLabPrints, VClaim::posted, kNow, true, false,
      true, VFolder::fAbsent, VFolder::fNone, VHistory::hFound, false, TLabVerdict::lvSendAnew },
    { "posted before the order, its files in the order's folder", VKind::sokTemplate, VClaim::posted, kNow, true,
      false, true, VFolder::fSome, VFolder::fNone, VHistory::hFound, false, TLabVerdict::lvHold },
    // Lab prints and designed products: files go before the post.
    { "posted, its files never went", VKind::sokLabPrints, VClaim::posted, kNow, true, true, true, VFolder::fAbsent,
      VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvSendAnew },
    { "posted, not filed, the history shows its id at its second", VKind::sokTemplate, VClaim::posted, kNow, true,
      true, true, VFolder::fWhole, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvKeep },
    { "posted, not filed, the history has no such post", VKind::sokLabPrints, VClaim::posted, kNow, true, true, true,
      VFolder::fWhole, VFolder::fAbsent, VHistory::hAbsent, false, TLabVerdict::lvHold },
    { "posted, not filed, the history not read back far enough", VKind::sokAlbum, VClaim::posted, kNow, true, true,
      true, VFolder::fWhole, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "filed, the numbered folder holds what it gave", VKind::sokLabPrints, VClaim::filed, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fWhole, VHistory::hUnknown, false, TLabVerdict::lvKeep },
    { "filed, the numbered folder holds other files, the history shows the id", VKind::sokAlbum, VClaim::filed,
      kNow, true, true, true, VFolder::fAbsent, VFolder::fNone, VHistory::hFound, false, TLabVerdict::lvHold },
    { "filed, its folder removed by the store, the history shows the id", VKind::sokAlbum, VClaim::filed, kNow, true,
      true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvKeep },
    { "filed, no numbered folder, the history has no such post", VKind::sokLabPrints, VClaim::filed, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hAbsent, false, TLabVerdict::lvSendAnew },
    // Confirmed at the lab: the store removes the folder of what it took in.
    { "confirmed, its folder removed, the history shows its id at its second", VKind::sokLabPrints,
      VClaim::confirmed, kNow, true, true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false,
      TLabVerdict::lvKeep },
    { "confirmed, its folder removed, the history not read back far enough", VKind::sokAlbum, VClaim::confirmed,
      kNow, true, true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "confirmed, its number names a folder of other files", VKind::sokTemplate, VClaim::confirmed, kNow, true,
      true, true, VFolder::fAbsent, VFolder::fNone, VHistory::hFound, false, TLabVerdict::lvHold },
    // Records of the version before: filed, they kept no digest nor upload.
    { "the version before, filed, the history shows its id at its second", VKind::sokLabPrints, VClaim::filed,
      kBefore, true, true, true, VFolder::fAbsent, VFolder::fNone, VHistory::hFound, false, TLabVerdict::lvKeep },
    { "the version before, filed, kiosk prints in the history", VKind::sokDirectPrints, VClaim::filed, kBefore, true,
      true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvKeep },
    { "the version before, filed, the history has no such post", VKind::sokTemplate, VClaim::filed, kBefore, true,
      true, true, VFolder::fAbsent, VFolder::fNone, VHistory::hAbsent, false, TLabVerdict::lvSendAnew },
    { "the version before, filed, the history not read back far enough", VKind::sokLabPrints, VClaim::filed, kBefore,
      true, true, true, VFolder::fAbsent, VFolder::fNone, VHistory::hUnknown, false, TLabVerdict::lvHold },
    // Kiosk prints: no file, the history decides.
    { "kiosk prints posted, the history shows their id", VKind::sokDirectPrints, VClaim::posted, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvKeep },
    { "kiosk prints posted, the history has no such post", VKind::sokDirectPrints, VClaim::posted, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hAbsent, false, TLabVerdict::lvSendAnew },
    { "kiosk prints posted, the history not read back far enough", VKind::sokDirectPrints, VClaim::posted, kNow, true,
      true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "kiosk prints filed, the numbered folder holds their lab order file", VKind::sokDirectPrints, VClaim::filed,
      kNow, true, true, true, VFolder::fAbsent, VFolder::fWhole, VHistory::hUnknown, false, TLabVerdict::lvKeep },
    // A number another sub-order of the order claims, or that names no
    // folder.
    { "a number not this sub-order's, nothing of it at the lab", VKind::sokDirectPrints, VClaim::posted, kNow, true,
      true, false, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvSendAnew },
    { "a number not this sub-order's, its files in the order's folder", VKind::sokLabPrints, VClaim::posted, kNow,
      true, true, false, VFolder::fWhole, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvHold },
    // A post whose answer was not read.
    { "no answer, kiosk prints found in the history", VKind::sokDirectPrints, VClaim::unclear, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvResume },
    { "no answer, kiosk prints not in the history", VKind::sokDirectPrints, VClaim::unclear, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hAbsent, false, TLabVerdict::lvSendAnew },
    { "no answer, two posts of that second in the history", VKind::sokDirectPrints, VClaim::unclear, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "no answer, lab prints found in the history", VKind::sokLabPrints, VClaim::unclear, kNow, true, true, true,
      VFolder::fWhole, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvResume },
    { "no answer, lab prints whose files never went", VKind::sokLabPrints, VClaim::unclear, kNow, true, true, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvSendAnew },
    { "no answer and no date, its files at the lab", VKind::sokAlbum, VClaim::unclear, kNow, false, false, true,
      VFolder::fWhole, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "no answer and no date, nothing at the lab", VKind::sokDirectPrints, VClaim::unclear, kNow, false, false, true,
      VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvSendAnew },
    // No file store to look at: the history decides.
    { "no file store, posted, the history shows its id at its second", VKind::sokLabPrints, VClaim::posted, kNow, true,
      true, true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hFound, false, TLabVerdict::lvKeep, true },
    { "no file store, posted, the history has no such post", VKind::sokTemplate, VClaim::posted, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hAbsent, false, TLabVerdict::lvSendAnew, true },
    { "no file store, no answer, not read back far enough", VKind::sokLabPrints, VClaim::unclear, kNow, true, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold, true },
    // The oldest records keep no post date.
    { "no date, not filed, its files as recorded and no folder of the number", VKind::sokLabPrints, VClaim::posted,
      kBefore, false, true, true, VFolder::fWhole, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvKeep },
    { "no date, not filed, a folder of the number holds other files", VKind::sokLabPrints, VClaim::posted, kBefore,
      false, true, true, VFolder::fWhole, VFolder::fNone, VHistory::hUnknown, false, TLabVerdict::lvHold },
    { "no date, the id is another order's in the history", VKind::sokTemplate, VClaim::posted, kBefore, false, true,
      true, VFolder::fWhole, VFolder::fNone, VHistory::hAbsent, false, TLabVerdict::lvHold },
    { "no date, kiosk prints, the id in the history", VKind::sokDirectPrints, VClaim::posted, kBefore, false, true,
      true, VFolder::fAbsent, VFolder::fAbsent, VHistory::hUnknown, false, TLabVerdict::lvHold },
};

TEST(OrderSendVerdict, EachClaimAgainstWhatTheLabShows)
{
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        const TLabVerdict verdict = TOrderSend::LabVerdict(factsOf(c));
        EXPECT_EQ(verdict, c.expected) << TOrderSend::VerdictName(verdict) << ", expected "
                                       << TOrderSend::VerdictName(c.expected);
    }
}

// Every combination of what the decision rests on. The invariants say what
// a combination proves of the lab, independently of the decision's own
// rules: a sub-order is taken for this order's (kept, resumed) only on
// evidence this order alone could leave, sent anew only when it cannot be at
// the lab, and held otherwise; a part the lab confirmed is never held for
// want of its folder; a print job of unknown fate is always held.
TEST(OrderSendVerdict, EveryCombinationOfItsInputsKeepsTheInvariants)
{
    const VFolder folders[] = { VFolder::fAbsent, VFolder::fNone, VFolder::fSome, VFolder::fWhole };
    const VHistory histories[] = { VHistory::hFound, VHistory::hAbsent, VHistory::hUnknown };
    const VKind kinds[] = { VKind::sokDirectPrints, VKind::sokLabPrints, VKind::sokTemplate, VKind::sokAlbum };
    std::map<TLabVerdict, int> seen;
    int combinations = 0;
    int failures = 0;
    for (unsigned bits = 0; bits < (1u << 11); ++bits) {
        TLabFacts f;
        const auto bit = [bits](int n) { return (bits >> n & 1u) != 0; };
        f.posted = bit(0);
        f.postUnclear = bit(1);
        f.filed = bit(2);
        f.validated = bit(3);
        f.printStarted = bit(4);
        f.printed = bit(5);
        f.uploaded = bit(6);
        f.filesSeen = bit(7);
        f.dateOwn = bit(8);
        f.dated = bit(9);
        f.numberUsable = bit(10);
        // A claim is answered or without answer, never both.
        if (f.posted && f.postUnclear)
            continue;
        for (const qint32 version : { kBefore, kNow })
            for (const VKind kind : kinds)
                for (const VFolder numbered : folders)
                    for (const VFolder own : folders)
                        for (const VHistory history : histories) {
                            f.version = version;
                            f.kind = kind;
                            f.numbered = numbered;
                            f.own = own;
                            f.history = history;
                            ++combinations;
                            const TLabVerdict v = TOrderSend::LabVerdict(f);
                            ++seen[v];

                            const bool claim = f.posted || f.postUnclear;
                            const bool jobUnknown = f.printStarted && !f.printed;
                            const bool withFiles = kind != VKind::sokDirectPrints;
                            const bool filesAtLab = own == VFolder::fSome || own == VFolder::fWhole;
                            // The record gave the lab no file, the lab holds none and never
                            // confirmed it: a post made only once its files were given
                            // never left.
                            const bool filesNeverWent = withFiles && f.filesSeen && !f.filed && !f.validated
                                && !f.uploaded
                                && !filesAtLab && numbered != VFolder::fWhole;
                            // Bytes only this order made, in the folder of its own number.
                            const bool ownBytesUnderNumber
                                = f.posted && f.dateOwn && f.numberUsable && numbered == VFolder::fWhole;
                            // The lab's history shows the id the lab answered, at the post's
                            // date: a folder of other files under the number of a filed
                            // sub-order contradicts it (the store may remove the folder, not
                            // fill it with others' files).
                            const bool contradicted = f.filed && version == kNow
                                && (numbered == VFolder::fNone || numbered == VFolder::fSome);
                            const bool historyShowsIt = f.posted && f.dateOwn && f.numberUsable && f.dated
                                && history == VHistory::hFound;
                            // Records without a date: posted, unfiled, the order's own
                            // folder holds what they gave, no folder carries the number.
                            const bool undatedOwnFolder = f.posted && f.dateOwn && f.numberUsable && !f.dated
                                && withFiles && !f.filed && own == VFolder::fWhole && numbered == VFolder::fAbsent;
                            const bool unclearProven = f.postUnclear && f.dateOwn && history == VHistory::hFound;

                            std::vector<const char*> broken;
                            const auto expect = [&](bool ok, const char* what) {
                                if (!ok)
                                    broken.push_back(what);
                            };
                            expect(!jobUnknown || v == TLabVerdict::lvHold, "a print job of unknown fate is held");
                            expect(claim || jobUnknown || v == TLabVerdict::lvSendAnew, "nothing claimed is sent");
                            expect(v != TLabVerdict::lvResume || unclearProven,
                                   "a post without answer goes on only as the one order proven its own");
                            expect(v != TLabVerdict::lvKeep
                                       || ownBytesUnderNumber || (historyShowsIt && !contradicted) || undatedOwnFolder,
                                   "kept only on evidence this order alone could leave");
                            expect(v != TLabVerdict::lvSendAnew || !ownBytesUnderNumber,
                                   "never sent anew while its own bytes are under its number");
                            expect(v != TLabVerdict::lvSendAnew || !claim || history == VHistory::hAbsent
                                       || filesNeverWent || (!f.dateOwn || (f.posted && !f.numberUsable)),
                                   "sent anew only when the lab cannot hold it");
                            expect(v != TLabVerdict::lvSendAnew || !f.posted || !filesAtLab,
                                   "a claim not found while its files are at the lab is not sent anew");
                            expect(!((f.validated || f.filed) && historyShowsIt && numbered == VFolder::fAbsent)
                                       || jobUnknown || v == TLabVerdict::lvKeep,
                                   "a part filed or confirmed is not held for want of its folder");
                            expect(!ownBytesUnderNumber || jobUnknown || v == TLabVerdict::lvKeep,
                                   "its own bytes under its number keep it");
                            expect(!(f.postUnclear && f.dateOwn && !f.posted) || jobUnknown || filesNeverWent
                                       || v == (history == VHistory::hFound    ? TLabVerdict::lvResume
                                                : history == VHistory::hAbsent ? TLabVerdict::lvSendAnew
                                                                               : TLabVerdict::lvHold),
                                   "a post without answer: proven, absent or held");
                            if (!broken.empty() && ++failures <= 20)
                                ADD_FAILURE() << TOrderSend::VerdictName(v) << " breaks \"" << broken.front()
                                              << "\": posted " << f.posted << " unclear " << f.postUnclear
                                              << " filed " << f.filed << " validated " << f.validated
                                              << " printStarted " << f.printStarted << " printed " << f.printed
                                              << " uploaded " << f.uploaded << " filesSeen " << f.filesSeen
                                              << " dateOwn " << f.dateOwn << " dated " << f.dated
                                              << " numberUsable " << f.numberUsable << " version " << version
                                              << " kind " << int(kind) << " numbered " << int(numbered)
                                              << " own " << int(own) << " history " << int(history);
                        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(combinations, 1536 * 2 * 4 * 4 * 4 * 3);
    // Each verdict is reached: the invariants are not met by a decision
    // that always holds.
    for (const TLabVerdict v : { TLabVerdict::lvKeep, TLabVerdict::lvResume, TLabVerdict::lvHold, TLabVerdict::lvSendAnew })
        EXPECT_GT(seen[v], 0) << TOrderSend::VerdictName(v);
}

} // namespace

namespace {

// A send ended when each sub-order of the order is confirmed and paid at
// the lab and none is held: a record that knows only some of them (a send
// stopped between two) has not.
TEST(OrderSendVerdict, TheSendEndedOverTheOrdersSubOrders)
{
    const TSubOrder kiosk { TSubOrderKind::sokDirectPrints, nullptr };
    const TSubOrder lab { TSubOrderKind::sokLabPrints, nullptr };
    struct Case {
        const char* name;
        bool kioskRecorded, kioskDone, labRecorded, labDone, labHeld;
        bool ended;
    } cases[] = {
        { "both confirmed and paid", true, true, true, true, false, true },
        { "stopped between the two: the second not recorded", true, true, false, false, false, false },
        { "the second recorded, not confirmed", true, true, true, false, false, false },
        { "the second held", true, true, true, true, true, false },
        { "nothing recorded", false, false, false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrderSendProgress progress;
        const auto record = [&](const TSubOrder& sub, bool done, bool held) {
            TOrderSendProgress::Item& item = progress.Get(sub);
            item.posted = item.filed = true;
            item.validated = item.paid = done;
            item.held = held;
        };
        if (c.kioskRecorded)
            record(kiosk, c.kioskDone, false);
        if (c.labRecorded)
            record(lab, c.labDone, c.labHeld);
        EXPECT_EQ(progress.Ended({ kiosk, lab }), c.ended);
    }
}


// The account's history against an answered post's record, over lab answers
// of every form the lab may give. The lab's own id and number, found again,
// are this post whatever zone or clock the lab wrote its date in; the id
// under another number, or at a date no reading makes the post's, is a
// doubt; "absent" only where the list itself shows it holds every order
// from the post on (it is empty, or reaches an order surely older).
TEST(OrderSendVerdict, AnAnsweredPostAgainstWhatTheLabsHistoryLists)
{
    using Hist = TLabFacts::History;
    // The kiosk's figures of its post (its local time, no zone), as its
    // record keeps them, and the moment they stand for on this machine.
    const QString postDate = QStringLiteral("2026-12-18T10:00:00.250");
    const qint64 postMs = TXSDateTime::FromXS(postDate).AsDateTime().toMSecsSinceEpoch();
    const QString xs = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    constexpr qint32 kId = 7001;
    // How the lab writes an entry's date: the kiosk's own figures moved by
    // some seconds (its clock), or the post's moment moved by some seconds
    // (a misreading of the kiosk's figures in another zone) in UTC figures,
    // with "Z" or bare, or in its own zone's figures with their offset.
    enum class Form { kioskFigures, utc, utcBare, plus14 };
    struct Entry {
        qint32 id;
        const char* numero;
        Form form;
        qint64 shiftS;
    };
    const auto dateOf = [&](const Entry& e) {
        switch (e.form) {
        case Form::kioskFigures:
            return TXSDateTime::FromXS(
                TXSDateTime::FromXS(postDate).AsDateTime().addSecs(e.shiftS).toString(xs));
        case Form::utc:
        case Form::utcBare:
            return TXSDateTime::FromXS(QDateTime::fromMSecsSinceEpoch(postMs + e.shiftS * 1000, Qt::UTC).toString(xs)
                                       + (e.form == Form::utc ? QStringLiteral("Z") : QString()));
        case Form::plus14:
            return TXSDateTime::FromXS(
                QDateTime::fromMSecsSinceEpoch(postMs + e.shiftS * 1000, Qt::OffsetFromUTC, 14 * 3600).toString(xs)
                + QStringLiteral("+14:00"));
        }
        return TXSDateTime();
    };
    constexpr qint64 kHour = 3600;
    constexpr qint64 kDay = 24 * kHour;
    const Entry older { 6990, "K-0012-006990", Form::kioskFigures, -3 * kDay };
    struct Case {
        const char* name;
        std::vector<Entry> lab;
        Hist expected;
    } cases[] = {
        { "its id and number, the kiosk's own figures", { { kId, "K-0012-007001", Form::kioskFigures, 0 } },
          Hist::hFound },
        { "its id and number, the kiosk's figures read 2 h east, given in UTC",
          { { kId, "K-0012-007001", Form::utc, -2 * kHour } }, Hist::hFound },
        { "its id and number, the kiosk's figures read 12 h west, given in UTC without a zone",
          { { kId, "K-0012-007001", Form::utcBare, 12 * kHour } }, Hist::hFound },
        { "its id and number, given in the figures of UTC+14 with their offset",
          { { kId, "K-0012-007001", Form::plus14, 0 } }, Hist::hFound },
        { "its id and number, the lab's own clock 8 min behind",
          { { kId, "K-0012-007001", Form::kioskFigures, -480 } }, Hist::hFound },
        { "its id and number among others' orders, one surely older",
          { { 7003, "K-0012-007003", Form::kioskFigures, 60 }, { kId, "K-0012-007001", Form::kioskFigures, 37 }, older },
          Hist::hFound },
        { "its id under another number", { { kId, "K-0012-009999", Form::kioskFigures, 0 } }, Hist::hUnknown },
        { "its id under another number, the list reaching past the post",
          { { kId, "K-0012-009999", Form::kioskFigures, 0 }, older }, Hist::hUnknown },
        { "its id and number two days after the post, which no reading makes the post's",
          { { kId, "K-0012-007001", Form::kioskFigures, 2 * kDay }, older }, Hist::hUnknown },
        { "an empty history: the account has no order", {}, Hist::hAbsent },
        { "others' orders only, one surely older than the post",
          { { 7003, "K-0012-007003", Form::kioskFigures, 60 }, older }, Hist::hAbsent },
        { "others' orders only, none surely older: the list stops short of the post",
          { { 7003, "K-0012-007003", Form::kioskFigures, kHour }, { 7002, "K-0012-007002", Form::kioskFigures, 60 } },
          Hist::hUnknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrderSendProgress progress;
        TOrderSendProgress::Item& item = progress.Get({ TSubOrderKind::sokLabPrints, nullptr });
        item.posted = true;
        item.labId = kId;
        item.numero = QStringLiteral("K-0012-007001");
        item.postDate = postDate;
        int asked = 0;
        TLabHistoryReader history([&](qint32 count) {
            ++asked;
            HistoConsoCommande2List list;
            for (const Entry& e : c.lab) {
                if (qint32(list.size()) >= count)
                    break;
                auto h = std::make_unique<HistoConsoCommande2>();
                h->setId(e.id);
                h->setNumero(QString::fromLatin1(e.numero));
                h->setDateCommande(dateOf(e));
                list.push_back(std::move(h));
            }
            return list;
        });
        EXPECT_EQ(TLabEvidence::HistoryOfPosted(history, progress, item, postMs - 5 * 60 * 1000), c.expected);
        EXPECT_EQ(asked, 1) << "a list shorter than asked is read once";
    }
}
} // namespace
