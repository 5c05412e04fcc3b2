/*
 * Builds a small world in which a photo source can be driven by hand. SourceWorld wires a frame,
 * fake volumes, a folder root and the source under test. A test plugs or pulls sticks, then calls
 * scan, which refreshes the root and hands it to the source. What comes out is read back from the
 * frame (events, boxes) and from RecordingTarget (the feed calls). Both recorders lock around
 * their records, because a source may report from worker threads while the test reads.
 */
#pragma once
// Test doubles of the photo sources: a main frame that runs GUI Queue calls
// on the event loop and records events, warning boxes and closes; a
// selection list that records what it is fed; a media root whose drives are
// temporary folders plugged and pulled by the test.
#include "DriveFakes.h"
#include "MediaFakes.h"
#include "UQzFileSystemDisk.h"
#include "UQzFileSystemRoot.h"
#include "UWorkflowDataSource.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

namespace sourcefakes {

// A popup controller that only stands for a box (identity).
class NullPopup : public IMainPopupController {
public:
    void OnOpen(IMainFrame*) override { }
    void OnClose() override { }
    QString topBarTitle() override { return {}; }
    QString topBarSubTitle() override { return {}; }
    bool hasActionNext() override { return false; }
    bool hasActionPrevious() override { return false; }
    bool hasActionMobileMenu() override { return false; }
    bool onActionNextClick(QObject*) override { return false; }
    bool onActionPreviousClick(QObject*) override { return false; }
    bool onActionMobileMenuClick(QObject*) override { return false; }
    bool isTaskWaiting() override { return false; }
    bool taskCancel() override { return false; }
    bool imagesWorkingIndicator() override { return false; }
    bool userIdleBlocked() override { return false; }
    void OnResize(QWidget*) override { }
    int popupRequiredLevel() override { return -1; }
    void OnCoveredByPopup(bool) override { }
    bool popupAddBlock(IMainPopupController*) override { return false; }
    void OnPopupClosed() override { }
    void OnPopupOpening() override { }
    bool closeOnStepChange() override { return false; }
    void OnPopupModalWait() override { }
};

// fSync guards the events and the boxes, so tests read them through eventCount, openBoxes, lastBox
// and boxCount. The root and the source are read without that lock and have to be set before
// another thread asks for them.
class SourceMainFrame : public mediafakes::MediaMainFrame, public IQzfsRootContainer {
public:
    // Keeps the callbacks of a box, so that a test can press a button by calling retry or cancel
    // itself. The first button's callback is stored as retry, the second's as cancel.
    struct Box {
        QString icon, title, msg;
        TProc retry, cancel, close;
        IMainPopupControllerRef ctrl;
        bool closed = false;
    };

    // Runs the call on the event loop, unless this frame is gone by then
    // (a worker's last event may be posted while the test ends).
    IThreadTaskRef GuiQueueAddCall(TProc proc, bool, IInterfaceRef) override
    {
        // The call holds a weak pointer and so does not prolong the frame's life: once the frame
        // drops its token, lock() fails.
        std::weak_ptr<int> alive = fAlive;
        // A queued call returns at once, even when made from the application's own thread. A test
        // has to run the event loop before it can see the effect.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, proc = std::move(proc)] {
                // Tested when the call runs and not when it is posted. A call that comes too late
                // is dropped without a trace.
                if (alive.lock())
                    proc();
            },
            Qt::QueuedConnection);
        return nullptr;
    }
    void EventObservedRaise(TMainObservedEvent evtype, void*) override
    {
        std::lock_guard lk(fSync);
        events.push_back(evtype);
    }
    void orderMarkAsUsed() override { ++markedUsed; }
    // The photo source the window holds (none unless a test gives it one).
    IWorkflowDataRef getWorkflowData(TWorkflowDataType type) override
    {
        // Asking for another type of workflow data gives null, as does asking before a test has
        // set the source.
        return type == TWorkflowDataType(typeid(TWorkflowDataSource)) ? source : nullptr;
    }
    std::shared_ptr<TWorkflowDataSource> source;
    IMainPopupControllerRef MessageDlgCusto(const QString& icon, const QString& title, const QString& msg,
                                            const QString&, TProc btnProc1, const QString&, TProc btnProc2, bool,
                                            TProc closeProc) override
    {
        // A new controller for each box: its address is the identity by which popupClose finds the
        // box again.
        auto ctrl = std::make_shared<NullPopup>();
        std::lock_guard lk(fSync);
        // The values follow the order of Box's fields. The closed flag is left out and keeps its
        // default, false.
        boxes.push_back({ icon, title, msg, btnProc1, btnProc2, closeProc, ctrl });
        return ctrl;
    }
    void popupClose(IMainPopupControllerRef ctrl) override
    {
        // The close callback is copied under the lock and called after it is released. A callback
        // that opens another box or counts the boxes would otherwise block on the same mutex,
        // which is not recursive.
        TProc close;
        {
            std::lock_guard lk(fSync);
            for (Box& b : boxes)
                if (b.ctrl == ctrl && !b.closed) {
                    // Marking the box first makes a second close of the same controller do
                    // nothing. An unknown controller matches no box and leaves the callback empty.
                    b.closed = true;
                    close = b.close;
                }
        }
        if (close)
            close();
    }
    std::shared_ptr<IQzfsRoot> RootFolder() override { return root; }

    int eventCount(TMainObservedEvent e) const
    {
        std::lock_guard lk(fSync);
        return int(std::count(events.begin(), events.end(), e));
    }
    int openBoxes() const
    {
        std::lock_guard lk(fSync);
        return int(std::count_if(boxes.begin(), boxes.end(), [](const Box& b) { return !b.closed; }));
    }
    Box lastBox() const
    {
        std::lock_guard lk(fSync);
        // Returns a copy, which stays valid when later boxes make the vector grow. With no box
        // yet, the answer is a default Box with a null controller and empty texts.
        return boxes.empty() ? Box() : boxes.back();
    }
    int boxCount() const
    {
        std::lock_guard lk(fSync);
        return int(boxes.size());
    }

    // Atomic because orderMarkAsUsed counts without taking fSync.
    std::atomic<int> markedUsed { 0 };
    std::shared_ptr<IQzfsRoot> root;
    std::vector<TMainObservedEvent> events;

private:
    // The one lasting strong reference to the token that queued calls watch. The number in it has
    // no meaning.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
    mutable std::mutex fSync;
    std::vector<Box> boxes;
};

// A selection list: records its calls as text ("start", "reset:0", the
// picture's file name, "end").
class RecordingTarget : public IDataSourceImgTarget {
public:
    // Several targets can write to one shared list, which then shows the order of pictures across
    // them as "name:label". Whoever passes the list must pass its mutex too, since ImageFeed locks
    // it without a test.
    explicit RecordingTarget(QString name, QStringList* shared = nullptr, std::mutex* sharedSync = nullptr)
        : fName(std::move(name))
        , fShared(shared)
        , fSharedSync(sharedSync)
    {
    }
    void ImageFeedStart() override { add(QStringLiteral("start")); }
    void ImageFeedReset(TPhotoSourceGroupBy groupBy) override { add(QStringLiteral("reset:%1").arg(int(groupBy))); }
    void ImageFeed(const IDataSourceImgRepositoryRef& rep, TOrderImageBase* img) override
    {
        const QString label = img->ImageLabel();
        // Releases fSync before the shared mutex is taken, so the two locks are never held
        // together.
        add(label);
        if (fShared) {
            std::lock_guard lk(*fSharedSync);
            fShared->append(fName + QLatin1Char(':') + label);
        }
    }
    void ImageFeedEnd() override { add(QStringLiteral("end")); }

    QStringList calls() const
    {
        std::lock_guard lk(fSync);
        return fCalls;
    }
    // The pictures fed since the last reset.
    QStringList pictures() const
    {
        QStringList out;
        // Works on a copy of the calls and so holds no lock in the loop. For example start,
        // reset:0, a.jpg, reset:0, b.jpg, end gives just b.jpg.
        for (const QString& c : calls()) {
            if (c.startsWith(QStringLiteral("reset:")))
                out.clear();
            else if (c != QStringLiteral("start") && c != QStringLiteral("end"))
                out << c;
        }
        return out;
    }
    // False before the first call, and false again as soon as a new feed starts after an earlier
    // end.
    bool endedLast() const
    {
        const QStringList c = calls();
        return !c.isEmpty() && c.last() == QStringLiteral("end");
    }

private:
    void add(const QString& c)
    {
        std::lock_guard lk(fSync);
        fCalls << c;
    }
    QString fName;
    QStringList* fShared;
    std::mutex* fSharedSync;
    mutable std::mutex fSync;
    QStringList fCalls;
};

// A media root over fake volumes; sticks are temporary folders.
struct SourceWorld {
    // Declared first and so destroyed last: the folders outlive the root and the source that use
    // them.
    QTemporaryDir tmp;
    SourceMainFrame main;
    std::shared_ptr<mediafakes::FakeVolumes> volumes = std::make_shared<mediafakes::FakeVolumes>();
    std::shared_ptr<TQzfsFolderRoot> root;
    std::shared_ptr<TWorkflowDataSource> wk;

    explicit SourceWorld(bool kiosk = true)
    {
        main.config.base = tmp.path();
        main.kiosk = kiosk;
        TQzfsRootSources sources;
        sources.volumes = volumes;
        const QString bt = tmp.path() + QStringLiteral("/Bluetooth");
        QDir().mkpath(bt);
        // Captures the path by value, since the function may be called after the constructor has
        // returned.
        sources.bluetooth = [bt](IQzfsRoot* r) -> IQzfsFolderRef {
            return std::make_shared<TQzfsFolderDiskRoot>(r->mainFrame(), QStringLiteral("bt:"), bt,
                                                         QStringLiteral("Bluetooth"), 10);
        };
        root = TQzfsFolderRoot::Create(&main, tmp.path() + QStringLiteral("/ImagesCache"), sources);
        // Set before the source is built, so that RootFolder() already answers while the source is
        // being constructed.
        main.root = root;
        wk = std::make_shared<TWorkflowDataSource>(&main);
    }
    ~SourceWorld() { wk.reset(); }

    QString stickPath(const QString& name) const { return tmp.path() + QStringLiteral("/media/") + name; }
    // A stick holding the named pictures (w x h each).
    QString plug(const QString& name, const QString& uuid, const QList<std::tuple<QString, int, int>>& pictures)
    {
        const QString mp = stickPath(name);
        for (const auto& [file, w, h] : pictures)
            mediafakes::writeJpeg(mp + QLatin1Char('/') + file, w, h);
        // Needed when the list of pictures is empty: the mount folder has to exist for a blank
        // stick too.
        QDir().mkpath(mp);
        // The device name takes the first letter of the uuid: "B123" becomes /dev/sdb1. Sticks
        // plugged together need different first letters to get different device names.
        volumes->plug(mp, QStringLiteral("/dev/sd") + uuid.left(1).toLower() + QStringLiteral("1"),
                      mediafakes::FakeVolumes::stick(uuid, name));
        return mp;
    }
    void pull(const QString& name) { volumes->pull(stickPath(name)); }
    // What the device watch does at its tick.
    bool scan()
    {
        // The root has to be refreshed first, so that the source compares against the present
        // state of the drives.
        root->refreshNow();
        return wk->OnDevicesChangesDetected(root);
    }
};

} // namespace sourcefakes
