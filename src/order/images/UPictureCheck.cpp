#include "UPictureCheck.h"

#include "UDebug.h"
#include "UImageCodec.h"
#include "UImageTirageData.h"
#include "UOrderBitmapCache.h"
#include "UOrderImage.h"
#include "UPrintOrder.h"
#include "UThreadCancel.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <unordered_set>

// What the check's reads report back to, on the main thread: it outlives the
// check while reads of it are still posted.
namespace {
std::atomic<int> sMediumBack { 0 };
} // namespace

struct TPictureCheck::TState {
    bool alive = true;
    int pending = 0;
    // The pictures waiting for a read.
    std::unordered_set<TOrderImageBase*> waiting;
    std::vector<std::function<void()>> done;
    std::function<void(const QString& id)> read;
    // Queues the read again of the order's picture of that id found away
    // (the check's own); false when there is none or it is not away.
    std::function<bool(const QString& id)> readAgain;

    // A read of img ended. The photo read may have left the order and been
    // freed since, another one made in its place: what follows names it by
    // its id, and is about the order's photo of that id now.
    void ended(TOrderImageBase* img, const QString& id, int mediumBackAtQueue)
    {
        waiting.erase(img);
        --pending;
        // Found away by a read queued before the medium was said to be
        // back: read again, the customer is not asked for it.
        if (alive && readAgain && mediumBackAtQueue != sMediumBack.load() && readAgain(id))
            return;
        if (alive && read)
            read(id);
        if (pending > 0 || !alive)
            return;
        pending = 0;
        std::vector<std::function<void()>> calls;
        calls.swap(done);
        for (const auto& call : calls)
            call();
    }
};

TPictureCheck::TPictureCheck(QCoreApplication* app, IMainFrame* main, int workers)
    : fState(std::make_shared<TState>())
    , fMain(main)
{
    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < workers; ++i) {
        auto q = std::make_unique<TThreadTaskQueue>(app, main, QStringLiteral("TPictureCheck %1").arg(i + 1));
        q->SetThreadPriority(QThread::IdlePriority);
        // Started with its first read: a kiosk whose customer chooses no
        // photo runs no such thread.
        fQueues.push_back(std::move(q));
    }
    // Called on the main thread while the check lives (its state outlives
    // it only to drop the reads posted late, once alive is false).
    fState->readAgain = [this](const QString& id) {
        TPrintOrder* order = fMain ? fMain->GetOrder() : nullptr;
        TOrderImageBase* img = order ? order->ImageUsedFind(id) : nullptr;
        if (!img || !img->IsFileAway() || img->IsStandIn() || fState->waiting.contains(img))
            return false;
        queueReads({ readFor(img, true) });
        return true;
    };
    std::lock_guard lk(checksLock());
    checks().push_back({ main, fState });
}

std::mutex& TPictureCheck::checksLock()
{
    static std::mutex m;
    return m;
}

std::vector<std::pair<IMainFrame*, std::weak_ptr<TPictureCheck::TState>>>& TPictureCheck::checks()
{
    static std::vector<std::pair<IMainFrame*, std::weak_ptr<TState>>> list;
    return list;
}

void TPictureCheck::FoundBrokenElsewhere(IMainFrame* main, TOrderImageBase* img)
{
    if (!main || !img)
        return;
    const QString id = img->ImageID();
    TThreadTaskQueueWithoutThread::MainThreadPost([main, id] {
        // The window's check, while it lives: the window lives then too.
        std::shared_ptr<TState> state;
        {
            std::lock_guard lk(checksLock());
            for (const auto& [frame, weak] : checks())
                if (frame == main)
                    if (auto s = weak.lock(); s && s->alive)
                        state = s;
        }
        if (state && state->read)
            state->read(id);
    });
}

void TPictureCheck::MediumBack()
{
    ++sMediumBack;
}

TPictureCheck::~TPictureCheck()
{
    Stop();
    std::lock_guard lk(checksLock());
    std::erase_if(checks(), [this](const auto& c) {
        const auto s = c.second.lock();
        return !s || s == fState;
    });
}

void TPictureCheck::Stop()
{
    fState->alive = false;
    fState->readAgain = nullptr;
    for (auto& q : fQueues)
        q->Shutdown();
}

void TPictureCheck::SetReadBoxOf(TReadBoxOf boxOf)
{
    fBoxOf = std::move(boxOf);
}

TPictureCheck::TReadBox TPictureCheck::ReadBoxFor(const TReadBox& asked)
{
    if (asked.box.width() <= 0 || asked.box.height() <= 0)
        return { QSize(ReadSideDefault, ReadSideDefault), TOrderBitmapMode::obm_sizeMax };
    return asked;
}

void TPictureCheck::SetUrgent(bool urgent)
{
    fFeed->urgent = urgent;
    for (auto& q : fQueues)
        q->SetThreadPriority(urgent ? QThread::HighPriority : QThread::IdlePriority);
}

bool TPictureCheck::Busy() const
{
    return fState->pending > 0;
}

int TPictureCheck::Left() const
{
    return std::max(0, fState->pending);
}

bool TPictureCheck::AllKnown(bool fileNow) const
{
    if (fState->pending > 0)
        return false;
    TPrintOrder* order = fMain ? fMain->GetOrder() : nullptr;
    if (!order)
        return true;
    for (TOrderImageBase* img : order->usedImagesList()) {
        if (!img)
            continue;
        const TPictureState state = StateOf(img, fileNow);
        if (state != TPictureState::Sound && state != TPictureState::Broken)
            return false;
    }
    return true;
}

void TPictureCheck::WhenDone(std::function<void()> done)
{
    if (fState->pending > 0) {
        fState->done.push_back(std::move(done));
        return;
    }
    // From the event loop all the same: the caller finishes what it does
    // before it hears the answer.
    std::weak_ptr<TState> weak = fState;
    TThreadTaskQueueWithoutThread::MainThreadPost([weak, done = std::move(done)] {
        if (auto state = weak.lock(); state && state->alive)
            done();
    });
}

void TPictureCheck::WhenRead(std::function<void(const QString& id)> read)
{
    fState->read = std::move(read);
}

void TPictureCheck::Start(bool fileNow)
{
    if (!fState->alive || !fMain)
        return;
    TPrintOrder* order = fMain->GetOrder();
    if (!order)
        return;
    std::vector<TFeed::TRead> batch;
    for (TOrderImageBase* img : order->usedImagesList()) {
        if (!img || fState->waiting.contains(img))
            continue;
        // A broken picture is read again only when its file changed since.
        if (!img->IsImageValid() && !(fileNow && img->FileChangedSinceBroken()))
            continue;
        // Without fileNow only what no read ever took: a look at each file
        // is the workers' (a stick answers slowly).
        if (!fileNow && img->IsReadWhole(false))
            continue;
        batch.push_back(readFor(img, fileNow));
    }
    queueReads(std::move(batch));
}

TPictureCheck::TFeed::TRead TPictureCheck::readFor(TOrderImageBase* img, bool fileNow)
{
    TImageSource::HoldAnnounce(img);
    fState->waiting.insert(img);
    ++fState->pending;
    std::weak_ptr<TState> weak = fState;
    const TReadBox read = ReadBoxFor(fBoxOf ? fBoxOf(img) : TReadBox {});
    const int mediumBack = sMediumBack.load();
    const QString id = img->ImageID();
    auto report = [weak, img, id, mediumBack] {
        TThreadTaskQueueWithoutThread::MainThreadPost([weak, img, id, mediumBack] {
            if (auto state = weak.lock())
                state->ended(img, id, mediumBack);
        });
    };
    return { img, read.box, read.mode, fileNow, std::move(report) };
}

void TPictureCheck::queueReads(std::vector<TFeed::TRead> batch)
{
    if (batch.empty())
        return;
    // The reads join one list that every worker takes from: a worker free
    // takes the next picture, so that a few slow pictures (a large or
    // progressive file) never hold back a whole share of the order while the
    // other workers stand idle. A worker takes reads until the list is
    // empty: one task a worker wakes as many workers as there are reads (a
    // whole order's reads are queued at once, on the main thread).
    std::shared_ptr<TFeed> feed = fFeed;
    {
        std::lock_guard lk(feed->sync);
        // A read moved keeps its picture's pointer, which the refusal
        // below still reads.
        for (TFeed::TRead& read : batch)
            feed->reads.push_back(std::move(read));
    }
    IMainFrame* main = fMain;
    const size_t workers = std::min(batch.size(), fQueues.size());
    for (size_t i = 0; i < workers; ++i) {
        TThreadTaskQueue& q = *fQueues[fNext++ % fQueues.size()];
        try {
            q.AddCall([main, feed] {
                while (std::optional<TFeed::TRead> read = feed->next()) {
                    TThreadTaskQueueWithoutThread::CheckCancel();
                    // A read that fails (it reported its end: its picture
                    // stays unknown) leaves the worker to the next ones.
                    try {
                        readOne(main, *feed, *read);
                    } catch (const ECancel&) {
                        throw;
                    } catch (const std::exception& e) {
                        LogError(QStringLiteral("TPictureCheck: a read failed"), e);
                    }
                }
            });
        } catch (const std::exception& e) {
            // The queues refuse reads (they stop): nothing waits for the
            // reads of this batch that no worker took already.
            LogDebug(QStringLiteral("TPictureCheck.Start"), e);
            for (const TFeed::TRead& read : batch)
                if (feed->drop(read.img))
                    fState->ended(read.img, read.img->ImageID(), sMediumBack.load());
            return;
        }
    }
}

std::optional<TPictureCheck::TFeed::TRead> TPictureCheck::TFeed::next()
{
    std::lock_guard lk(sync);
    std::deque<TRead>* from = &reads;
    if (!putOff.empty() && (reads.empty() || urgent || !TImageCodec::ScansDecodeRunning()))
        from = &putOff;
    if (from->empty())
        return std::nullopt;
    TRead read = std::move(from->front());
    from->pop_front();
    return read;
}

bool TPictureCheck::TFeed::putAside(const TRead& read)
{
    std::lock_guard lk(sync);
    if (reads.empty())
        return false;
    putOff.push_back(read);
    return true;
}

bool TPictureCheck::TFeed::drop(TOrderImageBase* img)
{
    std::lock_guard lk(sync);
    for (std::deque<TRead>* list : { &reads, &putOff }) {
        const auto it = std::find_if(list->begin(), list->end(), [img](const TRead& r) { return r.img == img; });
        if (it != list->end()) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

void TPictureCheck::readOne(IMainFrame* main, TFeed& feed, const TFeed::TRead& read)
{
    TOrderImageBase* img = read.img;
    // The thread gives way only for this read: it serves no other work, but
    // a flag left set would outlive an exception.
    struct TGiveWay {
        explicit TGiveWay(bool on) { TImageCodec::SetGivingWayToScans(on); }
        ~TGiveWay() { TImageCodec::SetGivingWayToScans(false); }
    };
    // A read of the same bitmap elsewhere (a list drawing it) is waited
    // for, the picture let go meanwhile, within this bound.
    const QDeadlineTimer bound(OtherReadBoundMs);
    // A file that changes while it is read (cut, copied over) is read
    // again as it is now, a few times at most: a read that began before the
    // change says nothing of the file the customer's order will send.
    constexpr int kChangedRereadsMax = 3;
    int changedRereads = 0;
    bool fileNow = read.fileNow;
    for (;;) {
        // The picture may have left the order and gone since it was
        // queued: then it is not touched.
        if (!TImageSource::HoldBegin(img))
            break;
        const QString label = img->DebugLabel();
        try {
            const TGiveWay giveWay(!feed.urgent);
            // A picture taken out of the order (or the order reset) while it
            // is read stops its read at the next piece of its file, instead
            // of holding the main thread until the decode ends.
            const TImageSource::THoldCancel stopWhenGoing(img);
            const bool sound = ReadWhole(main, img, read.box, read.mode, fileNow);
            if (!sound)
                LogInfoFmt(img->IsFileAway() ? QStringLiteral("TPictureCheck: the file of %s cannot be read now")
                                             : QStringLiteral("TPictureCheck: %s cannot be decoded"),
                           { label });
            // Its file looked at again once the read ended (the read noted
            // the file as it was when it began).
            const bool changedSince = sound && !img->IsReadWhole(true);
            const bool again = changedSince && ++changedRereads <= kChangedRereadsMax;
            if (changedSince && !again) {
                // Left unknown, never sound: whoever asks names it as a
                // picture that cannot be read.
                img->ReadWholeForget();
                LogInfoFmt(QStringLiteral("TPictureCheck: the file of %s kept changing while it was read"), { label });
            }
            // Read again: announced again, as a read queued anew is.
            TImageSource::HoldEnd(img, again);
            if (!again)
                break;
            LogDebugFmt(QStringLiteral("TPictureCheck: the file of %s changed while it was read: read again"), { label });
            fileNow = true;
        } catch (const EScansPutOff&) {
            // Another picture in several scans is decoded: this one waits
            // its turn behind the reads that need no such memory; with none
            // of those, the worker waits here for the other decode to end.
            TImageSource::HoldEnd(img, true);
            LogDebugFmt(QStringLiteral("TPictureCheck: %s put off while another picture in several scans is decoded"),
                        { label });
            if (feed.putAside(read))
                return;
            while (TImageCodec::ScansDecodeRunning() && !feed.urgent) {
                TThreadTaskQueueWithoutThread::CheckCancel();
                QThread::msleep(10);
            }
        } catch (const ETaskRetry&) {
            TImageSource::HoldEnd(img, true);
            if (!otherReadWait(img, bound)) {
                // Left unknown: whoever asks (the cart, the send) names it
                // as a picture that cannot be read.
                LogInfoFmt(QStringLiteral("TPictureCheck: %s could not be read within %d s"),
                           { label, OtherReadBoundMs / 1000 });
                break;
            }
        } catch (...) {
            TImageSource::HoldEnd(img);
            read.report();
            throw;
        }
    }
    read.report();
}

bool TPictureCheck::otherReadWait(const TOrderImageBase* img, const QDeadlineTimer& bound)
{
    while (!bound.hasExpired()) {
        TThreadTaskQueueWithoutThread::CheckCancel();
        ThreadCancel::Check();
        // In slices, so that a stop is heard; with no such read running
        // (what made it wanted is on its way back), a short pause.
        const int slice = int(std::min<qint64>(200, std::max<qint64>(1, bound.remainingTime())));
        if (TOrderBitmapCache::WaitBuildsOf(img, slice, std::min(slice, 20)))
            return true;
    }
    return false;
}

TPictureState TPictureCheck::StateOf(TOrderImageBase* img, bool fileNow)
{
    if (!img)
        return TPictureState::Unknown;
    // A picture the kiosk could not find is away until it is found again.
    if (img->IsStandIn())
        return TPictureState::Away;
    if (!img->IsImageValid())
        return fileNow && img->FileChangedSinceBroken() ? TPictureState::Unknown : TPictureState::Broken;
    // Away at its last read, even when an earlier one read it whole: until
    // a read gets its data again.
    if (img->IsFileAway())
        return TPictureState::Away;
    return img->IsReadWhole(fileNow) ? TPictureState::Sound : TPictureState::Unknown;
}

TPictureState TPictureCheck::StateInOrder(TPrintOrder& order, TOrderImageBase* img)
{
    const TPictureState state = StateOf(img, false);
    if (state == TPictureState::Away || state == TPictureState::Broken)
        return state;
    if (TImageTirageGroupData* group = img ? order.ImagesSelectionneesTirageFind(img) : nullptr)
        for (TImageTirageData* format : group->LstFormats())
            if (!format->IsImageValid())
                return TPictureState::Broken;
    return state;
}

TPictureState TPictureCheck::Judge(IMainFrame* main, TOrderImageBase* img, bool fileNow)
{
    const QSize box(ReadSideDefault, ReadSideDefault);
    const QDeadlineTimer bound(OtherReadBoundMs);
    int changedRereads = 0;
    for (;;) {
        try {
            ReadWhole(main, img, box, TOrderBitmapMode::obm_sizeMax, fileNow);
            const TPictureState state = StateOf(img, fileNow);
            // Read whole, but its file is not the one read (it changed
            // while it was read, or the photo was pointed at its cached
            // copy meanwhile): read again as it is now, a few times at most.
            if (state == TPictureState::Unknown && fileNow && img->IsImageValid() && img->IsReadWhole(false)) {
                if (++changedRereads <= 3)
                    continue;
                img->ReadWholeForget();
            }
            return state;
        } catch (const EScansPutOff&) {
            throw;
        } catch (const ETaskRetry&) {
            if (!otherReadWait(img, bound)) {
                LogInfoFmt(QStringLiteral("TPictureCheck.Judge: %s could not be read within %d s"),
                           { img->DebugLabel(), OtherReadBoundMs / 1000 });
                return StateOf(img, fileNow);
            }
        }
    }
}

bool TPictureCheck::ReadWhole(IMainFrame* main, TOrderImageBase* img, QSize box, TOrderBitmapMode mode, bool fileNow)
{
    if (!img->IsImageValid()) {
        // A mark is not for good: a file changed since (put back whole, a
        // medium back with the right file) is read again.
        if (!(fileNow && img->FileChangedSinceBroken()))
            return false;
        img->CacheInvalidate(nullptr);
    }
    if (img->IsReadWhole(fileNow)) {
        // Away at a read since: with fileNow, its file is there again as it
        // was read whole; without, it is read again to tell.
        if (!img->IsFileAway())
            return true;
        if (fileNow) {
            img->FileAwaySet(false);
            return true;
        }
    }
    // Read whole once, its file changed since: what was made of it is out of
    // date (a tile shows the picture as it was), and so is the mark, so that
    // until this read ends the picture is not known (a customer's wait
    // counts it among the photos left).
    if (fileNow && img->IsReadWhole(false)) {
        img->ReadWholeForget();
        img->CacheInvalidate(nullptr);
    }
    IOrderBitmapRef bmp = main->BitmapCache(img, box.width(), box.height(), mode);
    if (bmp->IsBitmapLoaded())
        bmp->Reset();
    // Away at its last read: this read tells again (a read failing marks it).
    const bool wasAway = img->IsFileAway();
    img->FileAwaySet(false);
    // At once on this thread, whatever queue it serves. A failed build
    // leaves the bitmap unmade (the cache asks for another try): the
    // picture's mark tells whether it failed on the picture.
    try {
        bmp->IsBitmapLoaded(nullptr, nullptr, true);
    } catch (const ETaskRetry&) {

        if (img->IsImageValid())
            throw;
    }
    if (!img->IsImageValid() || img->IsFileAway())
        return false;
    const QSize whole(ReadSideDefault, ReadSideDefault);
    const bool atDefaultBox = box == whole && mode == TOrderBitmapMode::obm_sizeMax;
    // With fileNow, only a read of the file as it is now counts: a bitmap
    // made from the embedded thumbnail of a file changed since its last
    // read says nothing of its data.
    if (img->IsReadWhole(fileNow)) {
        // A thumbnail at the default box is one no list draws: unless a list
        // uses it, it gives up its pixels (the picture stays known), so that
        // the reads of a whole order fill no memory nor push the lists'
        // thumbnails out of the cache. One read at a list's own cell box is
        // kept for the cell scrolled to later.
        if (auto* item = dynamic_cast<IOrderBitmapForCache*>(bmp.get()); atDefaultBox && item && !item->IsUsed())
            bmp->Reset();
        return true;
    }
    // Read whole at the default box (no thumbnail serves it), its file
    // changed while it was read: the read noted the file as it was when it
    // began. The caller judges it as it is now (the check reads it again).
    if (atDefaultBox && bmp->IsBitmapLoaded() && img->IsReadWhole(false))
        return true;
    // Made here from the picture's embedded thumbnail: its data is read at
    // the default box, which no thumbnail serves.
    if (bmp->IsBitmapLoaded() && !atDefaultBox)
        return ReadWhole(main, img, whole, TOrderBitmapMode::obm_sizeMax, fileNow);
    // Its bitmap is built elsewhere: a file away before stays so until a
    // read tells otherwise.
    if (wasAway && !img->IsReadWhole(false))
        img->FileAwaySet(true);
    throw ETaskRetry(QStringLiteral("TPictureCheck.ReadWhole: the picture is being read elsewhere"));
}
