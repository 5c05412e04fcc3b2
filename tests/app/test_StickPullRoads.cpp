// The customer's USB stick pulled while the kiosk of a store copies his
// photos from it (the tests' own mount table): the pull is certain to fall
// in the middle of the copy, because the stick's last photo answers no
// reader until the test pulls the stick (the kernel holds its opens,
// FileOpenLatch). A pulled stick looks to the kiosk as it does in a store:
// its files still listed a moment, every read of them failing, then the
// volume gone from the mount table.
#include "FileOpenLatch.h"
#include "PrintListSupport.h"

#include "UCtrlSelectImagePrint.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "ULangText.h"
#include "ULangTexts.h"
#include "UOrderingTexts.h"
#include "UMediaEjected.h"
#include "UPhotosAway.h"
#include "UWorkflowDataProductPrint.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;
using testsupport::FileOpenLatch;

class StickCopyRoadTest : public bookroad::DemoShopTest {
protected:
    static constexpr int kPhotos = 120;

    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        // A store's kiosk that sends its orders to the lab on line.
        sendroads::shopSetUp(fSim, *fCfg, "I");
        ASSERT_TRUE(fStick.isValid());
        for (int i = 1; i <= kPhotos; ++i) {
            fNames << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            ASSERT_TRUE(printlist::cameraPhoto(QDir(fStick.path()).filePath(fNames.last()), i));
        }
    }

    // From home to the print selection over the stick, every photo of it
    // listed and laid out: Prints, the USB source, the stick plugged in,
    // the print choices.
    void toPrintStepListing(SendNavi& w, TCtrlSelectImagePrint*& step, TTirageProduct*& prints)
    {
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        ASSERT_NE(home, nullptr);
        QTest::mouseClick(home->ButtonHomePrints, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(bookroad::chooseFirst(w, S::TCtrlTileChoiceSourceMedia, "ButtonSourceMediaUSB"));
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == S::TCtrlMediaGuidanceUsb.TabName(); })) << shown(w);
        w.stickPlug(fStick.path());
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != S::TCtrlMediaGuidanceUsb.TabName() && bookroad::settled(w); },
                            30000))
            << shown(w);
        ASSERT_NO_FATAL_FAILURE(bookroad::choicesWalk(w, bookroad::printChoices()));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint, 60000)) << shown(w);
        printlist::boxesRead(w);
        step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
        ASSERT_NE(prints, nullptr);
        QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
        ASSERT_TRUE(waitFor([&] {
            return list && printlist::photoCells(*list).size() == size_t(kPhotos) && printlist::laidOut(*list)
                && bookroad::settled(w);
        }, 120000)) << shown(w);
    }

    // How many of the stick's photos the kiosk holds copied (a copy is
    // written aside and put in place whole).
    int copied(SendNavi& w) const
    {
        int n = 0;
        QDirIterator it(w.RootFolder()->ImageCachePath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            n += fNames.contains(QFileInfo(it.next()).fileName());
        return n;
    }

    // The stick pulled: its files still listed, every read of them refused
    // (those held too), then the volume gone from the mount table.
    void pull(FileOpenLatch& latch)
    {
        latch.SetRule([](const FileOpenLatch::Open&) { return FileOpenLatch::Answer::deny; });
        latch.Release([](const FileOpenLatch::Open&) { return true; }, false);
        fVolumes->pull(fStick.path());
    }
    // The same stick put back where it was.
    void putBack(FileOpenLatch& latch)
    {
        latch.SetRule(nullptr);
        fVolumes->plug(fStick.path(), QStringLiteral("/dev/sdc1"), mediafakes::FakeVolumes::stick(QStringLiteral("ABCD-0001")));
    }

    // The kiosk's box asking for the stick back (the stick named by its
    // label), with its Retry; null when none is shown.
    static QPushButton* askedBack(SendNavi& w)
    {
        QPushButton* retry = MainNaviTest::visibleButton(&w, "ButtonMsgBox1");
        if (!retry)
            return nullptr;
        const QString text = printlist::boxText(w);
        return text.contains(QStringLiteral("HOLIDAYS")) ? retry : nullptr;
    }

    // "Print All", and the stick pulled once the kiosk copied half of the
    // photos: the kiosk asks for it back, naming it, the copy stopped in
    // its middle.
    void printAllPulledDuringTheCopy(SendNavi& w, FileOpenLatch& latch, TCtrlSelectImagePrint* step)
    {
        // The last photo answers no reader until the stick is pulled: the
        // copy, which goes through the photos in the order's order, cannot
        // end first.
        const QString last = QFileInfo(QDir(fStick.path()).filePath(fNames.last())).canonicalFilePath();
        latch.SetRule([last](const FileOpenLatch::Open& o) {
            return o.path == last ? FileOpenLatch::Answer::hold : FileOpenLatch::Answer::allow;
        });
        ASSERT_TRUE(step->btnSelectImagePrintSelectAll && step->btnSelectImagePrintSelectAll->isVisible());
        QTest::mouseClick(step->btnSelectImagePrintSelectAll, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return copied(w) >= kPhotos / 2; }, 120000)) << copied(w) << " copied; " << shown(w);
        ASSERT_NO_FATAL_FAILURE(pull(latch));
        // Asked back once every copy left failed: the box counts them.
        ASSERT_TRUE(waitFor([&] {
            return askedBack(w) != nullptr && bookroad::settled(w)
                && printlist::boxTitle(w) == TLangText::Named(QStringLiteral("Warning - %d images in error")).Text({ kPhotos - copied(w) });
        }, 120000)) << copied(w) << " copied; " << shown(w);
        EXPECT_LT(copied(w), kPhotos) << "pulled before the copy's end";
    }

    QTemporaryDir fStick;
    QStringList fNames;
};

// "Print All" over a stick of 120 camera photos in a German store; the
// stick pulled once the kiosk copied half of them. The kiosk asks for the
// stick back, naming it; the stick put back and Retry, the copy reaches
// every photo. The stick then pulled at the cart for good: the cart's Next
// asks nothing (every photo is the kiosk's own copy), the recap prices all
// 120 and the lab gets all 120.
TEST_F(StickCopyRoadTest, AStickPulledDuringTheCopyIsAskedBackAndTheCopyReachesEveryPhotoAfterRetry)
{
    FileOpenLatch latch(fStick.path());
    if (!latch.Active())
        GTEST_SKIP() << "this machine lets no test hold a file's readers (fanotify)";
    SendNavi w(fCfg.get(), World());
    // (the window ends after its readers, which the latch may hold)
    const auto readersLetGo = qScopeGuard([&] { latch.LetAllThrough(); });
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(toPrintStepListing(w, step, prints));

    ASSERT_NO_FATAL_FAILURE(printAllPulledDuringTheCopy(w, latch, step));
    w.grab().save(QStringLiteral("/tmp/shots/app_stick_pulled_during_copy_de.png"));

    // Put back, Retry: every photo is copied.
    ASSERT_NO_FATAL_FAILURE(putBack(latch));
    QPushButton* retry = askedBack(w);
    ASSERT_NE(retry, nullptr) << shown(w);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return copied(w) == kPhotos && bookroad::settled(w); }, 120000))
        << copied(w) << " copied of " << kPhotos << "; " << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty());
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const QString& n : fNames) {
        expected[n] = 1;
        atLab[QFileInfo(n).completeBaseName()] = 1;
    }
    EXPECT_EQ(printlist::printsByFile(prints), expected);

    // Pulled again at the cart, for good: nothing of the order needs it.
    ASSERT_NO_FATAL_FAILURE(pull(latch));
    EXPECT_EQ(printlist::cartNextTold(w), QStringList()) << "the cart's Next asks nothing";
    EXPECT_EQ(printlist::printsByFile(prints), expected) << "what the recap prices";
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

// The same pull, and the kiosk's box answered Cancel: the customer goes on
// without his stick. At the cart, Next asks for the stick back, naming it,
// and calls none of the photos left on it broken; the stick put back and
// Retry, the order goes on with all 120: the recap prices them and the lab
// gets them.
TEST_F(StickCopyRoadTest, AtTheCartPhotosLeftOnAPulledStickAreAskedBackNotBroken)
{
    FileOpenLatch latch(fStick.path());
    if (!latch.Active())
        GTEST_SKIP() << "this machine lets no test hold a file's readers (fanotify)";
    SendNavi w(fCfg.get(), World());
    // (the window ends after its readers, which the latch may hold)
    const auto readersLetGo = qScopeGuard([&] { latch.LetAllThrough(); });
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    TCtrlSelectImagePrint* step = nullptr;
    TTirageProduct* prints = nullptr;
    ASSERT_NO_FATAL_FAILURE(toPrintStepListing(w, step, prints));
    ASSERT_NO_FATAL_FAILURE(printAllPulledDuringTheCopy(w, latch, step));
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !askedBack(w) && bookroad::settled(w); })) << shown(w);
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const QString& n : fNames) {
        expected[n] = 1;
        atLab[QFileInfo(n).completeBaseName()] = 1;
    }

    // The cart's Next: the stick is asked back, no photo is called broken.
    QPushButton* order = printlist::cartOpened(w);
    ASSERT_NE(order, nullptr);
    QTest::mouseClick(order, Qt::LeftButton);
    QPushButton* retry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (retry = askedBack(w)) != nullptr && bookroad::settled(w); }, 120000))
        << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_stick_pulled_cart_next_de.png"));
    const std::string said = shown(w);
    EXPECT_EQ(said.find(OrderingText("Take these photos out of your order?").Text().toStdString()), std::string::npos)
        << said;
    EXPECT_EQ(said.find(OrderingText("Take this photo out of your order?").Text().toStdString()), std::string::npos)
        << said;
    EXPECT_EQ(bookroad::tab(w), S::TCtrlShoppingCart.TabName());
    EXPECT_EQ(printlist::printsByFile(prints), expected) << "the order as it was";

    // The stick back, Retry: the order goes on with every photo.
    ASSERT_NO_FATAL_FAILURE(putBack(latch));
    ASSERT_TRUE((retry = askedBack(w)) != nullptr) << shown(w);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return (bookroad::tab(w) == S::TCtrlCustomerDetails.TabName() || bookroad::tab(w) == S::TCtrlOrderRecap.TabName())
            && bookroad::settled(w);
    }, 120000)) << shown(w);
    EXPECT_TRUE(printlist::boxesRead(w).isEmpty());
    EXPECT_EQ(printlist::printsByFile(prints), expected) << "what the recap prices";
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

// A German store's kiosk stops (its window gone after the timed backup) once
// the customer's stick was pulled in the middle of the copy: the photos
// copied come back from the kiosk's copies, the others have none. Started
// again with the stick still out, the kiosk asks for the stick at once,
// naming it, in the words of a kiosk that copies the photos, for those
// photos alone (looked at on both screen sizes): none is called broken nor
// taken out, and no other box is shown. Retry without the stick asks again.
// Cancel, then Yes: those photos leave the order, untold; the others stay,
// priced, and reach the lab.
TEST_F(StickCopyRoadTest, AfterARestartPhotosNotCopiedAreAskedBackAndGoOnlyWhenTakenOut)
{
    FileOpenLatch latch(fStick.path());
    if (!latch.Active())
        GTEST_SKIP() << "this machine lets no test hold a file's readers (fanotify)";
    fCfg->SetLanguage(QStringLiteral("de"));
    int notCopied = 0;
    {
        SendNavi w(fCfg.get(), World());
        // (the window ends after its readers, which the latch may hold)
        const auto readersLetGo = qScopeGuard([&] { latch.LetAllThrough(); });
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        TCtrlSelectImagePrint* step = nullptr;
        TTirageProduct* prints = nullptr;
        ASSERT_NO_FATAL_FAILURE(toPrintStepListing(w, step, prints));
        ASSERT_NO_FATAL_FAILURE(printAllPulledDuringTheCopy(w, latch, step));
        notCopied = kPhotos - copied(w);
        QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !askedBack(w) && bookroad::settled(w); })) << shown(w);
        ASSERT_EQ(prints->ImgsAvailableCount(), kPhotos);
        w.OnBackupAuto(true);
    }
    ASSERT_GT(notCopied, 0);

    SendNavi w(fCfg.get(), World());
    const QString title = TMediumAsk::For({}, notCopied, true).title;
    const QString why = LangTexts::Order::MediumNeededToCopyPhotos.Text();
    const auto askedAtStart = [&] {
        return askedBack(w) && printlist::boxTitle(w) == title && printlist::boxText(w).endsWith(why)
            && w.Popups().Count() == 1 && bookroad::settled(w);
    };
    ASSERT_NO_FATAL_FAILURE(startKiosk(w, askedAtStart));
    ASSERT_TRUE(waitFor(askedAtStart, 120000)) << shown(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        w.resize(size);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        w.grab().save(QStringLiteral("/tmp/shots/app_store_restart_stick_away_de_%1.png").arg(size.width()));
    }
    TPrintOrder* order = w.GetOrder();
    ASSERT_EQ(order->TirageProducts().Count(), 1);
    TTirageProduct* prints = order->TirageProducts()[0];
    EXPECT_EQ(prints->ImgsAvailableCount(), kPhotos) << "nothing taken out";
    EXPECT_EQ(TPhotosAway::Of(*order).size(), notCopied);

    // Retry without the stick: asked again.
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor(askedAtStart)) << shown(w);
    EXPECT_EQ(prints->ImgsAvailableCount(), kPhotos);

    // Cancel, then Yes: they go, and nothing more is said.
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox2"), Qt::LeftButton);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (yes = MainNaviTest::visibleButton(&w, "ButtonMsgBox1")) != nullptr
            && printlist::boxTitle(w) == OrderingText("Take these photos out of your order?").Text();
    })) << shown(w);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return prints->ImgsAvailableCount() == kPhotos - notCopied && w.Popups().Count() == 0 && bookroad::settled(w);
    })) << prints->ImgsAvailableCount() << "; " << shown(w);
    EXPECT_TRUE(TPhotosAway::Of(*order).isEmpty());

    // The others: priced, and at the lab.
    std::map<QString, int> expected;
    std::map<QString, int> atLab;
    for (const auto& [file, n] : printlist::printsByFile(prints)) {
        expected[file] = 1;
        atLab[QFileInfo(file).completeBaseName()] = 1;
    }
    EXPECT_EQ(int(expected.size()), kPhotos - notCopied);
    EXPECT_EQ(printlist::cartNextTold(w), QStringList()) << "the cart's Next asks nothing";
    EXPECT_EQ(printlist::printsByFile(prints), expected) << "what the recap prices";
    ASSERT_NO_FATAL_FAILURE(printlist::cartToLab(w));
    EXPECT_EQ(printlist::labLines(fSim), atLab);
}

} // namespace
