#pragma once
// The check of the order's pictures beside the customer.
//
// A picture enters the order at its header's speed; whether its data can be
// decoded is known once a decode of all of it ran. The check reads, on
// workers of the lowest priority, each used picture of the order that is not
// known yet at the size of a thumbnail (a reduced decode still reads all the
// data), through the bitmap cache: read at a list's own cell box, it is the
// thumbnail that list finds made when it draws the picture; read at the
// default box, its pixels go at once unless a list uses it. A picture that
// fails is marked broken as a drawn one is (it shows the placeholder, the
// order refuses it, Print All and Select All leave it out and name it, the
// cart names it), so that the customer learns it before a price, never
// through a failed send. A picture whose file cannot be read (its medium
// out) is not broken: its file is marked away, and it is read again with
// the next start.
//
// Main thread: Start, WhenDone, SetReadBoxOf, SetUrgent. The reads themselves
// run on the check's own queues, one per core; each takes the next picture
// from one shared list. A picture in several scans (a progressive JPEG) holds
// the coefficients of all of it while it is read: unless the customer waits
// for the check, such a picture is read only while no other one is decoded in
// the kiosk, and is put aside for later otherwise, so that the check never
// holds several of them at once beside the lists' own work.
#include "UImageTransfer.h"
#include "UMainFrameIntf.h"
#include "UThreadTaskQueue.h"

#include <QDeadlineTimer>
#include <QSize>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TOrderImageBase;
class TPrintOrder;

// What is known of a picture of the order, one rule for the cart, the send
// and the lists: read whole and sound; broken (its file is there and does
// not decode); its file away (its medium out, its folder gone, a read
// error: told as a medium to put back, read again when asked); unknown (no
// read judged it yet, or none could within its bound: it cannot be read,
// and is never taken as sound).
enum class TPictureState { Sound, Broken, Away, Unknown };

class TPictureCheck {
public:
    // The box a picture is read at unless a list said which: a decode for
    // it reads all of the picture's data, whatever its shape (a box under
    // 200 on both sides once fitted may be served by an embedded thumbnail).
    static constexpr int ReadSideDefault = 256;

    // How long, in all, a read of a picture waits for a read of the same
    // picture's bitmap on another thread before it leaves the picture
    // unknown.
    static constexpr int OtherReadBoundMs = 120000;

    // workers 0: one per core.
    TPictureCheck(QCoreApplication* app, IMainFrame* main, int workers = 0);
    ~TPictureCheck();
    TPictureCheck(const TPictureCheck&) = delete;
    TPictureCheck& operator=(const TPictureCheck&) = delete;

    // Queues a read of each used picture of the order that is neither known
    // broken nor read whole yet (a picture whose file was away is read
    // again); with fileNow, also of each one whose file changed since it
    // was read or found broken (every picture's file gets a look, on the
    // workers). A picture already waiting is not queued twice.
    void Start(bool fileNow = false);
    // Every used picture of the order is known (sound or broken: none
    // away nor unknown) and no read waits; with fileNow, none of the files
    // changed since (a look at each file: no picture is read).
    bool AllKnown(bool fileNow) const;
    // done runs on the main thread once no read is waiting or running (from
    // the event loop, also when none was).
    void WhenDone(std::function<void()> done);
    // read runs on the main thread after each read ends, with the id of its
    // picture, before the calls of WhenDone that this end lets go: the
    // photo read may have left the order and be freed since, another one
    // made in its place, so that what it tells is about the order's photo
    // of that id now.
    void WhenRead(std::function<void(const QString& id)> read);
    // A picture of the window's order was found broken by a read of its
    // own (a list's thumbnail, a screen's print): the check's WhenRead hears
    // of its id, on the main thread, as after its own reads. Any thread.
    static void FoundBrokenElsewhere(IMainFrame* main, TOrderImageBase* img);
    bool Busy() const;
    // How many reads wait or run.
    int Left() const;
    // The box and mode a list asks the bitmap cache for to draw a picture's
    // thumbnail (an empty box: it does not draw that picture).
    struct TReadBox {
        QSize box;
        TOrderBitmapMode mode = TOrderBitmapMode::obm_sizeMax;
    };
    using TReadBoxOf = std::function<TReadBox(TOrderImageBase*)>;
    // The list the customer scrolls through next: each picture is read at
    // the box its thumbnail is drawn at there, so that the thumbnail is
    // what the read makes (one read per picture). Asked on the main thread
    // when a read is queued; null: the default box.
    void SetReadBoxOf(TReadBoxOf boxOf);
    // The box a picture is read at: the one asked, else the default box.
    static TReadBox ReadBoxFor(const TReadBox& asked);
    // While the customer waits for the check, its workers run in the normal
    // scheduling class at the process's own weight (the window that shows
    // the wait keeps its share of the cores).
    void SetUrgent(bool urgent);
    // Cancels the reads and stops the workers for good.
    void Stop();

    // The customer's medium is said to be back (a Retry, a medium plugged
    // in): a read that found a file away and began before is made again
    // instead of telling the file away (it may have failed just before
    // the medium came back).
    static void MediumBack();

    // What is known of the picture now (no read); with fileNow, a picture
    // whose file changed since it was read, or since it was found broken,
    // is unknown again.
    static TPictureState StateOf(TOrderImageBase* img, bool fileNow);
    // What is known of a photo of the order now (no read), its prints
    // included: a photo with a print that cannot be made (it shows the
    // placeholder) cannot be printed, and is broken unless its file is away.
    static TPictureState StateInOrder(TPrintOrder& order, TOrderImageBase* img);
    // Reads the picture as ReadWhole does, on the calling thread, waiting
    // for a read of the same bitmap elsewhere within OtherReadBoundMs: what
    // is known of it then. Raises ECancel when the running task stops.
    static TPictureState Judge(IMainFrame* main, TOrderImageBase* img, bool fileNow);

    // Reads the picture whole at the box's size, on the calling thread (the
    // check's worker, or a send's): false when it cannot be decoded (it is
    // then marked broken) or its file cannot be read now (marked away). A
    // picture marked broken whose file changed since is read again with
    // fileNow. ETaskRetry when the same bitmap is read elsewhere. A box small enough for the picture's embedded
    // thumbnail to stand in (it reads none of the picture's data) may be
    // made from it: the picture is then read at the default box too.
    // fileNow: a picture read whole before is read again when its file
    // changed since. The caller keeps the picture alive.
    static bool ReadWhole(IMainFrame* main, TOrderImageBase* img, QSize box, TOrderBitmapMode mode, bool fileNow);

private:
    struct TState;
    // The reads queued and not taken yet, shared by the workers.
    struct TFeed {
        struct TRead {
            TOrderImageBase* img = nullptr;
            QSize box;
            TOrderBitmapMode mode = TOrderBitmapMode::obm_sizeMax;
            bool fileNow = false;
            std::function<void()> report;
        };
        std::mutex sync;
        std::deque<TRead> reads;
        // Reads of pictures in several scans put off while another such
        // decode ran: taken first once none runs (or nothing else waits).
        std::deque<TRead> putOff;
        // The customer waits for the check: its reads give way to nothing.
        std::atomic<bool> urgent { false };
        std::optional<TRead> next();
        // Puts a read off for later: false (and nothing done) when no other
        // read waits to be taken meanwhile.
        bool putAside(const TRead& read);
        // Takes a read of img out unless a worker took it: whether it did.
        bool drop(TOrderImageBase* img);
    };
    // A read of img, counted as waiting (on the main thread).
    TFeed::TRead readFor(TOrderImageBase* img, bool fileNow);
    // Puts the reads on the shared list and wakes as many workers.
    void queueReads(std::vector<TFeed::TRead> batch);
    static void readOne(IMainFrame* main, TFeed& feed, const TFeed::TRead& read);
    // Waits for the read of img's bitmap on another thread (ETaskRetry met):
    // false once bound expired.
    static bool otherReadWait(const TOrderImageBase* img, const QDeadlineTimer& bound);
    // The checks of the windows: FoundBrokenElsewhere finds a window's by it.
    static std::mutex& checksLock();
    static std::vector<std::pair<IMainFrame*, std::weak_ptr<TState>>>& checks();

    std::shared_ptr<TState> fState;
    std::shared_ptr<TFeed> fFeed = std::make_shared<TFeed>();
    IMainFrame* fMain = nullptr;
    std::vector<std::unique_ptr<TThreadTaskQueue>> fQueues;
    size_t fNext = 0;
    TReadBoxOf fBoxOf;
};
