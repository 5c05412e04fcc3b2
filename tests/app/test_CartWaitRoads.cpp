// The cart's wait for the order's pictures, at home in German: the
// customer's camera photos chosen from his folder, whose reads by the
// picture check answer only when the test lets them (the kernel holds the
// check's opens of the files, FileOpenLatch), so that the wait is certain
// to outlast the moment before its box shows.
#include "FileOpenLatch.h"
#include "PrintListSupport.h"

#include "UCtrlSelectImagePrint.h"
#include "ULangText.h"
#include "UOpenPictureDialog.h"
#include "UPictureCheck.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>

#include <sched.h>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;
using testsupport::FileOpenLatch;

class CartWaitRoadTest : public bookroad::DemoShopTest {
protected:
    static constexpr int kPhotos = 80;

    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        // A customer's account: the desktop program at home.
        shopSetUp(fSim, *fCfg, "N");
        ASSERT_TRUE(fPictures.isValid());
        for (int i = 1; i <= kPhotos; ++i) {
            fNames << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(printlist::cameraPhoto(fPictures.filePath(fNames.last()), i));
        }
    }

    // Prints from the home screen, the photos chosen in the open dialog of
    // the print selection's "Add Photos" (typed as a file window takes
    // several names); the print product once it holds them all.
    void printsFromDialog(SendNavi& w, TTirageProduct*& prints)
    {
        ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
        auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
        ASSERT_NE(prints, nullptr);
        ASSERT_TRUE(waitFor([&] { return step->btnSelectImagePrintAddPhotos->isVisible(); })) << shown(w);
        QTest::mouseClick(step->btnSelectImagePrintAddPhotos, Qt::LeftButton);
        TOpenPictureDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* d : w.findChildren<TOpenPictureDialog*>())
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        })) << "the open dialog is shown";
        dialog->setDirectory(fPictures.path());
        QStringList quoted;
        for (const QString& n : fNames)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(quoted.join(QLatin1Char(' ')));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            const IThreadTaskRef task = step->List() ? step->List()->importTask() : nullptr;
            return printlist::printsByFile(prints).size() == size_t(kPhotos) && (!task || task->IsDone())
                && bookroad::settled(w);
        }, 120000)) << shown(w);
        printlist::boxesRead(w);
    }

    // The wait's box on screen: its way back and the count it shows
    // ("left / total"); null when none is shown.
    static QPushButton* waitShown(SendNavi& w, int* left = nullptr, int* total = nullptr)
    {
        QPushButton* back = MainNaviTest::visibleButton(&w, "ButtonPicturesWaitBack");
        if (!back)
            return nullptr;
        static const QRegularExpression count(QStringLiteral("^(\\d+) / (\\d+)$"));
        const QRegularExpressionMatch m = count.match(printlist::boxText(w));
        if (!m.hasMatch())
            return nullptr;
        if (left)
            *left = m.captured(1).toInt();
        if (total)
            *total = m.captured(2).toInt();
        return back;
    }

    // The scheduling class of each of the check's workers (the threads the
    // check names "TPictureCheck <n>"), read back from the system.
    static std::vector<int> checkWorkerClasses()
    {
        std::vector<int> classes;
        for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (FileOpenLatch::ThreadName(tid.toInt()).startsWith(QStringLiteral("TPictureCheck")))
                classes.push_back(::sched_getscheduler(tid.toInt()));
        return classes;
    }
    static bool allOf(const std::vector<int>& classes, std::initializer_list<int> allowed)
    {
        return !classes.empty() && std::all_of(classes.begin(), classes.end(), [&](int c) {
            return std::find(allowed.begin(), allowed.end(), c) != allowed.end();
        });
    }

    // Lets the check's reads go on, one file it waits on at a time, until
    // the count the wait's box shows drops below before (a file let go may
    // be the look at a photo known already, which leaves the count as it
    // is); left: the count then.
    void readsLetGoUntilBelow(SendNavi& w, FileOpenLatch& latch, int before, int& left)
    {
        int total = 0;
        for (int n = 0; n < 2 * kPhotos; ++n) {
            const int heldEver = latch.HeldEver();
            ASSERT_NO_FATAL_FAILURE(readLetGo(latch));
            // The read ends: the count drops, or the worker waits on its
            // next file.
            ASSERT_TRUE(waitFor([&] {
                return (waitShown(w, &left, &total) && left < before) || latch.HeldEver() > heldEver;
            }, 60000)) << "after " << before << ": " << shown(w);
            if (waitShown(w, &left, &total) && left < before)
                return;
        }
        FAIL() << "the count stays at " << before;
    }

    // Lets the check read one more file (one it waits on): its opens of
    // that file go through from now on.
    void readLetGo(FileOpenLatch& latch)
    {
        std::vector<FileOpenLatch::Open> held;
        ASSERT_TRUE(waitFor([&] { return !(held = latch.Held()).empty(); }, 60000)) << "a read of the check waits";
        const QString file = held.front().path;
        {
            std::lock_guard lk(fLetGoSync);
            fLetGo << file;
        }
        latch.Release([&](const FileOpenLatch::Open& o) { return o.path == file; }, true);
    }

    std::mutex fLetGoSync;
    QStringList fLetGo;
    QStringList fNames;
};

// Eighty photos whose reads cannot end before the wait's box shows. The box
// counts the photos left ("left / total") down as their reads end, while
// the check's workers run in the normal scheduling class; its button takes
// the customer back to the cart with his order as it was, the reads going
// on at the lowest priority. His next Next waits only for what is left,
// then goes on.
TEST_F(CartWaitRoadTest, TheWaitCountsThePhotosLeftAndLetsTheCustomerBackWhileTheReadsGoOn)
{
    FileOpenLatch latch(fPictures.path());
    if (!latch.Active())
        GTEST_SKIP() << "this machine lets no test hold a file's readers (fanotify)";
    // The check's reads wait for the test; the import's and the list's go
    // through.
    latch.SetRule([this](const FileOpenLatch::Open& o) {
        std::lock_guard lk(fLetGoSync);
        return o.thread.startsWith(QStringLiteral("TPictureCheck")) && !fLetGo.contains(o.path)
            ? FileOpenLatch::Answer::hold
            : FileOpenLatch::Answer::allow;
    });
    SendNavi w(fCfg.get(), World());
    // (the window ends after its readers, which the latch may hold)
    const auto readersLetGo = qScopeGuard([&] { latch.LetAllThrough(); });
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(printsFromDialog(w, prints));
    const std::map<QString, int> ordered = printlist::printsByFile(prints);
    TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();

    // Next: the wait's box, every photo not read yet left.
    QPushButton* order = printlist::cartOpened(w);
    ASSERT_NE(order, nullptr);
    QTest::mouseClick(order, Qt::LeftButton);
    int left = 0;
    int total = 0;
    ASSERT_TRUE(waitFor([&] { return waitShown(w, &left, &total) && bookroad::settled(w); }, 60000)) << shown(w);
    EXPECT_EQ(left, total) << "no read ended";
    EXPECT_GE(total, 10) << "photos not drawn by the list yet";
    EXPECT_NE(shown(w).find(TLangText::Named(QStringLiteral("Loading images, please wait...")).Text().toStdString()),
              std::string::npos)
        << shown(w);
    EXPECT_TRUE(allOf(checkWorkerClasses(), { SCHED_OTHER })) << "the customer waits: the normal class";
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_wait_de_1280.png"));
    w.resize(1920, 1080);
    ASSERT_TRUE(waitFor([&] { return waitShown(w) && bookroad::settled(w); })) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_wait_de_1920.png"));
    w.resize(1280, 800);

    // The count goes down as reads end.
    const int first = total;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(readsLetGoUntilBelow(w, latch, left, left));
        ASSERT_TRUE(waitShown(w, nullptr, &total));
        EXPECT_GE(total, first) << "the total stays";
    }

    // Back to the cart: the order as it was, the reads going on beside the
    // customer at the lowest priority.
    QTest::mouseClick(waitShown(w), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !waitShown(w) && w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
    EXPECT_EQ(bookroad::tab(w), S::TCtrlShoppingCart.TabName());
    EXPECT_EQ(printlist::printsByFile(prints), ordered);
    EXPECT_TRUE(allOf(checkWorkerClasses(), { SCHED_IDLE, SCHED_BATCH })) << "back to the lowest priority";
    const int leftBack = check->Left();
    EXPECT_GT(leftBack, 0);
    ASSERT_NO_FATAL_FAILURE(readLetGo(latch));
    ASSERT_TRUE(waitFor([&] { return check->Left() < leftBack; }, 60000)) << "the reads go on";

    // Next again: the wait counts only what is left, then goes on.
    order = printlist::cartOpened(w);
    ASSERT_NE(order, nullptr);
    QTest::mouseClick(order, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return waitShown(w, &left, &total) && bookroad::settled(w); }, 60000)) << shown(w);
    EXPECT_EQ(left, total);
    EXPECT_LT(total, first) << "only what is left";
    EXPECT_TRUE(allOf(checkWorkerClasses(), { SCHED_OTHER })) << "the customer waits again";
    latch.SetRule(nullptr);
    latch.Release([](const FileOpenLatch::Open&) { return true; }, true);
    ASSERT_TRUE(waitFor([&] {
        return (bookroad::tab(w) == S::TCtrlCustomerDetails.TabName() || bookroad::tab(w) == S::TCtrlOrderRecap.TabName())
            && bookroad::settled(w);
    }, 120000)) << shown(w);
    EXPECT_EQ(printlist::printsByFile(prints), ordered) << "what the recap prices";
    EXPECT_EQ(check->Left(), 0);
}

} // namespace
