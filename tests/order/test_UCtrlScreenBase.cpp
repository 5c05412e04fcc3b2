/*
 * These tests check how per-class workflow data is created, shared and reset across threads, and
 * which texts users see when a photo medium is away. The workflow tests run against a recording
 * main frame whose table accepts calls from the main thread alone; workers reach it through
 * WorkflowData, which has the work done on the main thread and hands back a counted reference.
 * While a worker is busy, the test thread therefore waits through waitFor rather than blocking.
 * The remaining tests are tables of cases for medium detection and message wording, plus the
 * default messages of the exception classes.
 */
#include "FakeMainFrame.h"
#include "TestSupport.h"
#include "UCtrlScreenBase.h"
#include "UMediaEjected.h"
#include "UOrderImage.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"
#include "ULangTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <thread>
#include <pwd.h>
#include <unistd.h>

namespace {

// Must match the text thrown by mainThreadCheck to the letter; two tests compare against it.
const QString kMainOnly = QStringLiteral("Call to this function is forbidden for current thread, allowed only for main thread");

// A main frame with the workflow-data table of the main window: main thread
// only, one counted reference per class.
class TableMain : public RecordingMainFrame {
public:
    void setWorkflowData(TWorkflowDataType dataType, IWorkflowDataRef data) override
    {
        // The check precedes the recording, so a call from a wrong thread throws and leaves
        // neither a record nor a table entry.
        TCtrlScreenBase::mainThreadCheck();
        record(QStringLiteral("setWorkflowData"));
        fTable[dataType] = std::move(data);
    }
    IWorkflowDataRef getWorkflowData(TWorkflowDataType dataType) override
    {
        TCtrlScreenBase::mainThreadCheck();
        record(QStringLiteral("getWorkflowData"));
        auto it = fTable.find(dataType);
        // A class not yet in the table yields a null reference, not an exception.
        return it == fTable.end() ? nullptr : it->second;
    }

private:
    // Holds one counted reference per class. Replacing or clearing an entry releases only that
    // reference, so an object lives on while another holder remains.
    std::map<TWorkflowDataType, IWorkflowDataRef> fTable;
};

// Shared by all tests here and never reset by the class, so a test that reads the count sets it to
// 0 first. Both variables are atomic because construction and reading may happen on different
// threads.
std::atomic<int> gCreated { 0 };
std::atomic<bool> gCreatedOnMain { false };

// Its constructor notes that it ran and on which thread, which lets the tests tell a new object
// from a reused one and see where it was built.
class TPhotoSources : public TWorkflowData {
public:
    explicit TPhotoSources(IMainFrame* main)
        : TWorkflowData(main)
    {
        ++gCreated;
        gCreatedOnMain = TCtrlScreenBase::isMainThread();
    }
    int value = 0;
};

// Shares only the base class with TPhotoSources, so it can be stored under that class's key but
// can't be handed out as one.
class TOtherData : public TWorkflowData {
public:
    using TWorkflowData::TWorkflowData;
};

// Throws after the base part is built, so no complete object ever exists that could be registered.
class TFailingData : public TWorkflowData {
public:
    explicit TFailingData(IMainFrame* main)
        : TWorkflowData(main)
    {
        throw ESystem(QStringLiteral("catalogue not loaded"));
    }
};

// Runs f on a worker and returns once it has finished. A request that f makes to WorkflowData is
// served on the main thread, so blocking here with a plain join would leave both sides waiting for
// each other. If f throws, done stays false and the wait fails. ASSERT_TRUE needs a function
// returning void, so f passes its results out through captured variables.
template <class F>
void onWorker(F&& f)
{
    TThreadTaskQueue q(QCoreApplication::instance(), nullptr, QStringLiteral("Worker"));
    std::atomic<bool> done { false };
    q.AddCall([&] {
        f();
        done = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); }));
}

} // namespace

TEST(CtrlScreenBase, MainThreadCheck)
{
    EXPECT_TRUE(TCtrlScreenBase::isMainThread());
    EXPECT_NO_THROW(TCtrlScreenBase::mainThreadCheck());
    QString message;
    // Starts with the wrong answer, so the false expected below proves that the thread really set
    // it.
    bool onMain = true;
    std::thread th([&] {
        onMain = TCtrlScreenBase::isMainThread();
        try {
            TCtrlScreenBase::mainThreadCheck();
        } catch (const Exception& e) {
            message = e.Message();
        }
    });
    // mainThreadCheck needs nothing from the main thread, so a blocking join is fine here. It also
    // makes the thread's writes to onMain and message visible before they are read.
    th.join();
    EXPECT_FALSE(onMain);
    EXPECT_EQ(message, kMainOnly);
}

TEST(WorkflowData, CreatedOnceOnTheMainThread)
{
    TableMain main;
    gCreated = 0;
    auto first = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main);
    auto second = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main);
    EXPECT_EQ(first, second);
    EXPECT_EQ(gCreated.load(), 1);
    EXPECT_EQ(first->mainFrame(), &main);

    // After a reset the next call builds a new one with the same main frame.
    std::weak_ptr<TPhotoSources> old = first;
    // Both local references have to go before the reset. With either one alive, the object would
    // outlast its table entry and old would not be expired.
    first.reset();
    second.reset();
    TCtrlScreenBase::WorkflowDataReset<TPhotoSources>(&main);
    EXPECT_TRUE(old.expired());
    auto third = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main);
    // The count was not cleared in between: 1 from the first object plus 1 from its replacement.
    EXPECT_EQ(gCreated.load(), 2);
    EXPECT_EQ(third->mainFrame(), &main);
}

TEST(WorkflowData, WorkerRequestIsServedOnTheMainThread)
{
    TableMain main;
    gCreated = 0;
    gCreatedOnMain = false;
    std::shared_ptr<TPhotoSources> fromWorker;
    onWorker([&] { fromWorker = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main); });
    ASSERT_TRUE(fromWorker);
    EXPECT_TRUE(gCreatedOnMain);
    // Asking again from the main thread must find the worker's object in the table, so the count
    // stays at 1.
    EXPECT_EQ(TCtrlScreenBase::WorkflowData<TPhotoSources>(&main), fromWorker);
    EXPECT_EQ(gCreated.load(), 1);
    // Covers both the look-up and the registration that the worker's request caused.
    for (const auto& call : main.Calls())
        EXPECT_TRUE(call.onMain) << call.op.toStdString();
}

TEST(WorkflowData, ConcurrentWorkersGetTheSameObject)
{
    TableMain main;
    gCreated = 0;
    std::shared_ptr<TPhotoSources> a, b;
    TThreadTaskQueue q1(QCoreApplication::instance(), nullptr, QStringLiteral("One"));
    TThreadTaskQueue q2(QCoreApplication::instance(), nullptr, QStringLiteral("Two"));
    std::atomic<int> done { 0 };
    // The counter goes up after the assignment, so once the test thread sees done at 2, both a and
    // b can be read. The same order matters in the second queue.
    q1.AddCall([&] { a = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main); ++done; });
    q2.AddCall([&] { b = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main); ++done; });
    ASSERT_TRUE(testsupport::waitFor([&] { return done.load() == 2; }));
    // Both workers may ask before an object exists, yet the second request must get what the first
    // one registered instead of building its own.
    EXPECT_EQ(a, b);
    EXPECT_EQ(gCreated.load(), 1);
}

TEST(WorkflowData, ResetNeverFreesAnObjectAWorkerStillHolds)
{
    TableMain main;
    TThreadTaskQueue q(QCoreApplication::instance(), nullptr, QStringLiteral("Holder"));
    std::atomic<bool> holding { false };
    std::atomic<bool> reset { false };
    std::atomic<int> seen { 0 };
    // The worker takes its reference, reports it and then spins until the table entry is gone, so
    // the write to value is certain to come after the reset.
    q.AddCall([&] {
        auto data = TCtrlScreenBase::WorkflowData<TPhotoSources>(&main);
        holding = true;
        while (!reset.load())
            QThread::msleep(1);
        data->value = 42; // still alive: the worker's reference keeps it
        seen = data->value;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return holding.load(); }));
    // Drops the table's reference while the worker still holds its own. Setting the flag before
    // this line would let the worker finish too early and prove nothing.
    TCtrlScreenBase::WorkflowDataReset<TPhotoSources>(&main);
    reset = true;
    ASSERT_TRUE(testsupport::waitFor([&] { return seen.load() == 42; }));
}

TEST(WorkflowData, FailuresReachTheCaller)
{
    // Every call is expected to end in an exception on the test's thread. An empty expectedMessage
    // means that only the class is compared.
    struct Case {
        const char* name;
        std::function<void(TableMain&)> call;
        QString expectedClass;
        QString expectedMessage;
    };
    const Case cases[] = {
        { "constructor failure on the main thread",
          [](TableMain& m) { TCtrlScreenBase::WorkflowData<TFailingData>(&m); }, "ESystem", "catalogue not loaded" },
        { "constructor failure carried back to a worker",
          [](TableMain& m) {
              // The worker's exception is caught on its own thread and only its text is brought
              // over, to be thrown again here. If nothing was caught, the call returns normally
              // and the loop reports the lack of an exception.
              std::unique_ptr<Exception> caught;
              onWorker([&] {
                  try {
                      TCtrlScreenBase::WorkflowData<TFailingData>(&m);
                  } catch (const ESystem& e) {
                      caught = std::make_unique<ESystem>(e.Message());
                  }
              });
              if (caught)
                  throw ESystem(caught->Message());
          },
          "ESystem", "catalogue not loaded" },
        { "object of another class under the key",
          [](TableMain& m) {
              // Puts a TOtherData under the key of TPhotoSources. WorkflowData must notice the
              // mismatch and throw rather than return a wrongly typed pointer.
              m.setWorkflowData(typeid(TPhotoSources), std::make_shared<TOtherData>(&m));
              TCtrlScreenBase::WorkflowData<TPhotoSources>(&m);
          },
          "Exception", "" },
        { "reset off the main thread",
          [](TableMain& m) {
              // Stays empty if the reset does not throw; the exception built from it below then
              // fails the comparison with kMainOnly.
              QString message;
              std::thread th([&] {
                  try {
                      TCtrlScreenBase::WorkflowDataReset<TPhotoSources>(&m);
                  } catch (const Exception& e) {
                      message = e.Message();
                  }
              });
              th.join();
              throw Exception(message);
          },
          "Exception", kMainOnly },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new main frame for each case keeps recorded calls and table entries from leaking into
        // the next.
        TableMain main;
        try {
            c.call(main);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.expectedClass);
            if (!c.expectedMessage.isEmpty())
                EXPECT_EQ(e.Message(), c.expectedMessage);
        }
        // Applies only to cases whose name starts with "constructor", so renaming one of those
        // switches this check off. The case with the foreign class registers an object itself and
        // has to be left out.
        EXPECT_FALSE(main.Ops().contains("setWorkflowData") && QString(c.name).startsWith("constructor"))
            << "nothing is registered when the constructor fails";
    }
}

TEST(WorkflowData, CancelledTaskNeverTouchesTheTable)
{
    TableMain main;
    TThreadTaskQueue q(QCoreApplication::instance(), nullptr, QStringLiteral("Cancelled"));
    IThreadTaskRef self;
    std::atomic<bool> started { false };
    std::atomic<bool> cancelAsked { false };
    // 0 means still running, 1 that ECancel arrived, 2 that the task got an object in spite of the
    // cancel.
    std::atomic<int> outcome { 0 };
    self = q.AddCall([&] {
        started = true;
        // Holds the task back until the cancel has been requested, so WorkflowData is sure to
        // start in a cancelled task.
        while (!cancelAsked.load())
            QThread::msleep(1);
        try {
            TCtrlScreenBase::WorkflowData<TPhotoSources>(&main);
            outcome = 2;
        } catch (const ECancel&) {
            outcome = 1;
        }
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return started.load(); }));
    // The request must not wait for the task to end: the task loops until cancelAsked is set,
    // which happens only on the next line.
    self->CancelAsk(ttwm_nowait);
    cancelAsked = true;
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome.load() != 0; }));
    EXPECT_EQ(outcome.load(), 1);
    // An empty record means that not even a look-up reached the main frame.
    EXPECT_TRUE(main.Calls().empty());
    self.reset();
}

TEST(MediaEjected, MessageFollowsTheMediumLabel)
{
    const QString app = TAppTools::GetAppNameStrForUI();
    // Follows the quoted label, so it starts with the full stop. The text without a label ends in
    // dots and goes straight to the line break, which is why those cases spell out their ending.
    const QString tail = QStringLiteral(".\r\n") + app + QStringLiteral(" needs it to place the images you ordered in cache.");
    struct Case {
        const char* name;
        QString label;
        QString expected;
    };
    // A label of "?" counts as unknown, just like an empty one, and must not show up in quotes.
    const Case cases[] = {
        { "named device", "Kingston 8GB", "Please reinsert/reconnect your device named \"Kingston 8GB\"" + tail },
        { "unknown label", "?", "Please reinsert/reconnect your usb key/smartphone/...\r\n" + app
                                    + " needs it to place the images you ordered in cache." },
        { "empty label", "", "Please reinsert/reconnect your usb key/smartphone/...\r\n" + app
                                 + " needs it to place the images you ordered in cache." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EMediaEjected e(c.label, QStringLiteral("E:\\DCIM not found"));
        EXPECT_EQ(e.Message(), c.expected);
        EXPECT_EQ(e.MessageDetails(), QStringLiteral("E:\\DCIM not found"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("EMediaEjected"));
        // The conversion compiles only if EMediaEjected derives from ECancel, so handlers that
        // catch a cancel also catch this exception.
        const ECancel* asCancel = &e;
        EXPECT_NE(asCancel, nullptr);
    }
    // Here the details come from a language text and must contain the application's name.
    EMediaEjected fromText(QStringLiteral("?"), LangTexts::Order::PleaseReinsertReconnectDeviceNamed);
    EXPECT_TRUE(fromText.MessageDetails().contains(app));
}

// The box asking for the medium of photos away names the medium by its kind
// and label, and says what the kiosk needs it for in a store (it copies the
// photos) or at home (it reads them there), for one photo or several.
TEST(MediaEjected, TheAskForAMediumFitsItsKindTheUseAndTheNumber)
{
    const QString app = TAppTools::GetAppNameStrForUI();
    struct Case {
        const char* name;
        TPhotoMedium medium;
        int photos;
        bool store;
        QString title;
        QString text;
    };
    // The use picks the verb and the number picks the noun: store with 298 photos gives copyMany,
    // home with 1 photo gives readOne.
    const QString copyOne = app + QStringLiteral(" needs it to copy the photo you ordered.");
    const QString copyMany = app + QStringLiteral(" needs it to copy the photos you ordered.");
    const QString readOne = app + QStringLiteral(" reads the photo you ordered from it.");
    const QString readMany = app + QStringLiteral(" reads the photos you ordered from it.");
    // The title for a single photo is written out without a figure, while the other one starts
    // with the count.
    const QString one = QStringLiteral("A photo of your order cannot be read now");
    const QString many = QStringLiteral("298 photos of your order cannot be read now");
    // The label is trimmed, so " HOLIDAYS " appears as "HOLIDAYS". An empty label or "?" outweighs
    // the kind: even a known memory card then gets the general request. A label with an unknown
    // kind is still named, as a device.
    const Case cases[] = {
        { "a drive of either kind in a store, many photos", { TMediumKind::mk_drive, "HOLIDAYS" }, 298, true, many,
          "Please plug your USB stick or memory card \"HOLIDAYS\" back in.\r\n" + copyMany },
        { "a drive of either kind at home, one photo", { TMediumKind::mk_drive, " HOLIDAYS " }, 1, false, one,
          "Please plug your USB stick or memory card \"HOLIDAYS\" back in.\r\n" + readOne },
        { "a USB stick in a store", { TMediumKind::mk_stick, "HOLIDAYS" }, 298, true, many,
          "Please plug your USB stick \"HOLIDAYS\" back in.\r\n" + copyMany },
        { "a memory card at home, one photo", { TMediumKind::mk_card, "EOS_DIGITAL" }, 1, false, one,
          "Please put your memory card \"EOS_DIGITAL\" back in.\r\n" + readOne },
        { "a memory card whose label could not be read", { TMediumKind::mk_card, "" }, 1, true, one,
          "Please reconnect the USB stick, memory card or phone that holds your photos.\r\n" + copyOne },
        { "a phone in a store, one photo", { TMediumKind::mk_phone, "Pixel 7" }, 1, true, one,
          "Please connect your phone or camera \"Pixel 7\" again.\r\n" + copyOne },
        { "a folder at home", { TMediumKind::mk_folder, "/home/eva/Urlaub" }, 298, false, many,
          "Please make the folder \"/home/eva/Urlaub\" available again.\r\n" + readMany },
        { "a named device of no known kind", { TMediumKind::mk_unknown, "Kingston 8GB" }, 298, true, many,
          "Please reinsert/reconnect your device named \"Kingston 8GB\".\r\n" + copyMany },
        { "a stick whose label could not be read", { TMediumKind::mk_drive, "?" }, 298, false, many,
          "Please reconnect the USB stick, memory card or phone that holds your photos.\r\n" + readMany },
        { "nothing known", {}, 1, true, one,
          "Please reconnect the USB stick, memory card or phone that holds your photos.\r\n" + copyOne },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediumAsk ask = TMediumAsk::For(c.medium, c.photos, c.store);
        EXPECT_EQ(ask.title, c.title);
        EXPECT_EQ(ask.text, c.text);
        // The exception takes only the text of the ask as its message; the title is not part of
        // it.
        EMediaEjected e(ask, QStringLiteral("details"));
        EXPECT_EQ(e.Message(), c.text);
        EXPECT_EQ(e.MessageDetails(), QStringLiteral("details"));
    }
}

// A file of the PC is on the volume the desktop mounted it from, named by
// its label, or else in its folder.
TEST(PhotoMedium, AFileOfThePcIsOnItsVolumeOrInItsFolder)
{
    struct Case {
        const char* name;
        QString path;
        TPhotoMedium medium;
    };
    // Where the label sits depends on the mount folder. Under /run/media the user's folder comes
    // first, so /run/media/eva/HOLIDAYS gives HOLIDAYS, while under /mnt the first folder is
    // already the volume. A path outside these places yields its cleaned folder, with "//" and
    // "/./" removed. A file lying directly in /media has no volume folder above it and counts as
    // being in a plain folder.
    const Case cases[] = {
        { "mounted by a desktop under /run/media", "/run/media/eva/HOLIDAYS/DCIM/100/IMG_1.jpg",
          { TMediumKind::mk_drive, "HOLIDAYS" } },
        { "mounted by the system under /media", "/media/HOLIDAYS/IMG_1.jpg", { TMediumKind::mk_drive, "HOLIDAYS" } },
        { "mounted under /mnt", "/mnt/card/DCIM/IMG_1.jpg", { TMediumKind::mk_drive, "card" } },
        { "a folder of the PC", "/home/eva/Pictures/Urlaub/IMG_1.jpg",
          { TMediumKind::mk_folder, "/home/eva/Pictures/Urlaub" } },
        { "a folder written untidily", "/home/eva//Pictures/./Urlaub/IMG_1.jpg",
          { TMediumKind::mk_folder, "/home/eva/Pictures/Urlaub" } },
        { "the mount folder itself holds no volume", "/media/IMG_1.jpg", { TMediumKind::mk_folder, "/media" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPhotoMedium m = TPhotoMedium::OfPath(c.path);
        // Compared as int so that a mismatch prints plain numbers.
        EXPECT_EQ(int(m.kind), int(c.medium.kind));
        EXPECT_EQ(m.label, c.medium.label);
    }
    // Below the desktop's folder of the user running the kiosk.
    const passwd* pw = getpwuid(geteuid());
    // getpwuid returns null when the user has no entry, so the test must stop here before the name
    // is read.
    ASSERT_TRUE(pw && pw->pw_name);
    // Under /media the first folder may be a volume or a user's folder. The name of the user
    // running the process decides: with that name in front, the label is the next folder,
    // HOLIDAYS, and not the user name.
    const TPhotoMedium m
        = TPhotoMedium::OfPath(QStringLiteral("/media/%1/HOLIDAYS/IMG_1.jpg").arg(QString::fromLocal8Bit(pw->pw_name)));
    EXPECT_EQ(int(m.kind), int(TMediumKind::mk_drive));
    EXPECT_EQ(m.label, QStringLiteral("HOLIDAYS"));
}

TEST(ExceptionTree, DefaultMessages)
{
    EXPECT_EQ(EToDo().Message(), QStringLiteral("This function is not yet supported"));
    // These three carry no text by default, so code that shows a message must be ready for an
    // empty one.
    EXPECT_TRUE(ECancel().Message().isEmpty());
    EXPECT_TRUE(ETaskRetry().Message().isEmpty());
    EXPECT_TRUE(ETaskNotReady().Message().isEmpty());
    // Built from a message alone, the exception has no control attached; ProcessShowEnd must cope
    // with that null and not throw.
    EUser noCtrl(QStringLiteral("Login is required"));
    EXPECT_EQ(noCtrl.Ctrl(), nullptr);
    EXPECT_NO_THROW(noCtrl.ProcessShowEnd());
}
