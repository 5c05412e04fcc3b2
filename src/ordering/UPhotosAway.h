#pragma once
// Photos of the order whose files cannot be read now, however the kiosk
// came to miss them: their medium pulled during the visit, the kiosk started
// again without it (the order came back with stand-ins for them), a store's
// copy of them not made. They are not broken: the customer is asked for
// their medium, named by what the kiosk knows of it, in one box whose words
// fit the use (a store's kiosk copies the photos, at home the program reads
// them where they are) and their number. Retry says the medium is back:
// what waited for it runs again and the photos are read (or, for stand-ins,
// looked for) again. Cancel asks whether they go; only that question's Yes
// takes them out of the order.
//
// Photos are named by their ids across the turns of the event loop (the
// box, the question): the object behind an id may be replaced meanwhile
// (a stand-in found again), and a freed one must never be touched.
//
// Main thread.
#include "UMainFrameIntf.h"

#include <QStringList>
#include <functional>

class TOrderImageBase;
class TPrintOrder;

class TPhotosAway {
public:
    // The ids of the order's photos whose files cannot be read now (those
    // a product holds).
    static QStringList Of(TPrintOrder& order);
    // The order's photos of these ids (those still in it).
    static std::vector<TOrderImageBase*> Photos(TPrintOrder& order, const QStringList& ids);

    // Asks for the medium of these photos of the order. Retry: the store's
    // copies waiting for the medium run, then retry; Cancel: AskOut. While
    // the box is up, the copies of the same medium ask nothing of their own.
    static IMainPopupControllerRef Ask(IMainFrame* main, const QStringList& ids, std::function<void()> retry);
    // Asks whether these photos go: Yes takes them out of the order
    // (TBrokenPhotosOut::GiveUp), No keeps them.
    static IMainPopupControllerRef AskOut(IMainFrame* main, const QStringList& ids);

    // The photos the order holds stand-ins for are looked for again where
    // they were: those found take their stand-ins' places. True when any was
    // found (the order then says it changed).
    static bool FindAgain(IMainFrame* main);
    // An order come back from its backup with photos away: their medium is
    // asked for at once. Retry looks for them again and asks again for those
    // still away.
    static void AskAfterReload(IMainFrame* main);
};
