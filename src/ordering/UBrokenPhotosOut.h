#pragma once
// Photos of the order found broken beside the customer (their file is there
// and does not decode) leave the order, and the customer is told once which
// ones. The check of the order's pictures, the cart's Next and the send hand
// what they find here; each photo leaves through the order's one operation
// (TPrintOrder::PhotoTakeOut: its prints in every format, its frames in the
// designed products, the products it leaves empty), and the count, the top
// bar and the price follow (orderChanged).
//
// A photo leaves at once while the screen the customer is on can let it go:
// the home and photo-source steps (they show no product of the order), the
// cart (its lines follow) and the print list (its cells of the photo drop
// their prints first, and a print product left without print stays: the
// list fills it). Anywhere else - a design editor or its overview, the crop
// check, the pictures chosen for a product, the checkout steps and the send,
// or while any other popup is up (the image editor, the cart's wait, a
// question) - the photo stays in the order until the customer is on such a
// screen.
//
// A photo is named by its id, the order's own key for it, from the moment it
// is found to the moment it leaves: the object found may be freed meanwhile
// (the customer took it out, a stand-in was found again) and another one
// made in its place. When its turn comes, the photo of that id leaves only
// if the order still holds it and it is still broken.
//
// The photos taken out are named in one box, the same box of names the
// cart's questions use: those found together are told together (the box
// waits while the check still reads, a moment at most, and for any other
// popup to close); those found while it is up are told in the next one.
// A photo is told once: once out, nothing of the order holds it.
//
// One per main window (workflow data of the visit). Main thread.
#include "UAppExceptions.h"
#include "UMainFrameIntf.h"
#include "UWorkflowData.h"

#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <vector>

class TOrderImageBase;
class TPrintOrder;
struct TPhotoTakenOut;

class TBrokenPhotosOut : public TWorkflowData, public std::enable_shared_from_this<TBrokenPhotosOut> {
public:
    explicit TBrokenPhotosOut(IMainFrame* main);
    ~TBrokenPhotosOut() override;

    // The window's own.
    static std::shared_ptr<TBrokenPhotosOut> Of(IMainFrame* main);
    // What the check of the order's pictures found: the program's hook.
    static void FoundByCheck(IMainFrame* main, TOrderImageBase* photo);

    // The photos, found broken, leave the order as soon as the screen lets
    // them go, and are told. Photos no longer in the order are left alone.
    void Found(const std::vector<TOrderImageBase*>& photos);
    void Found(const QStringList& ids);
    // The customer chose to go on without these photos (his medium is not
    // there, no read could judge them): they leave the order as broken ones
    // do, whatever they are now, and are not told.
    void GiveUp(const QStringList& ids);
    // Takes out what may go now and, with tellNow, tells at once what was
    // taken out (unless another popup is up: then once it closes).
    void Flush(bool tellNow);
    // Photos found that wait to be taken out or told.
    bool Waiting() const { return !fPending.empty() || !fUntold.isEmpty(); }
    // The box naming the photos taken out, while it is shown.
    IMainPopupControllerRef Box() const;

    // How long the box waits for the check's other reads before it names
    // what was taken out so far.
    static constexpr int GatherMs = 1500;

private:
    struct TPending {
        QString id;
        // The customer's choice, not a read's finding.
        bool givenUp = false;
    };
    void pendingAdd(const QString& id, bool givenUp);
    // The shown screen can let a photo go now.
    bool screenLetsGo() const;
    // Takes the photo out, the shown screen letting go of it first and
    // following after.
    bool takeOut(TPrintOrder& order, TOrderImageBase* photo);
    bool checkReading() const;
    void tell();
    // Comes back in ms (while anything waits).
    void later(int ms);

    std::vector<TPending> fPending;
    QStringList fUntold;
    QElapsedTimer fSinceUntold;
    std::weak_ptr<IMainPopupController> fBox;
    bool fLater = false;
};

// A send found these photos of the order broken before it posted anything:
// they leave the order, and the customer is told, once he is back at the
// cart (the message names them for the log, and for the ones no read could
// judge, which stay).
class EPhotosBroken : public EUser {
public:
    // The photos are named by their ids: the exception reaches the main
    // thread later, when the objects may be gone.
    EPhotosBroken(const std::vector<TOrderImageBase*>& photos, const QString& message);
    KIOSK_EXCEPTION_CLASSNAME(EPhotosBroken)
    const QStringList& PhotoIds() const { return fPhotoIds; }

private:
    QStringList fPhotoIds;
};
