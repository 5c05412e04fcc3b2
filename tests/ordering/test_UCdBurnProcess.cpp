// The disc-burning job on a pseudo-drive: pictures copied under unique
// names, discs asked for one after the other, cancel, the error box with
// Retry and Cancel, and no copy left behind.
#include "OrderingTestSupport.h"
#include "TestSupport.h"
#include "UCdBurnProcess.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QProcess>

using namespace orderfakes;
using namespace orderingtest;

namespace {

// Binary megabytes: the 7 MB disc used below holds 7340032 bytes and an 8 MB picture takes
// 8388608.
constexpr qint64 kProcessMB = 1024 * 1024;

// Plays the operator's side of the main window. It opens no dialog: each question is stored with
// its callbacks, and the test answers by calling yes, no, retry or cancel. A new question of the
// same kind replaces the earlier callbacks, so a test answers the latest one.
class BurnMainFrame : public OrderMainFrame {
public:
    TConfigInfo* Config() override { return &tempConfig; }
    void ConfirmYesNo(const QString& text, TProc yesProc, TProc noProc) override
    {
        confirms << text;
        yes = std::move(yesProc);
        no = std::move(noProc);
    }
    IMainPopupControllerRef MessageDlgCusto(const QString& icon, const QString& title, const QString& msg,
                                            const QString& btnText1, TProc btnProc1, const QString& btnText2,
                                            TProc btnProc2, bool bBtn2IfClickOut, TProc) override
    {
        boxes << QStringList { icon, title, msg, btnText1, btnText2 };
        // A click outside the error box has to count as the second button, here Cancel, so
        // dismissing the box cannot start a retry.
        EXPECT_TRUE(bBtn2IfClickOut);
        retry = std::move(btnProc1);
        cancel = std::move(btnProc2);
        return nullptr;
    }

    TempConfig tempConfig;
    QStringList confirms;
    QList<QStringList> boxes;
    // Filled only when the job asks, so a test waits for confirms or boxes to grow before it calls
    // one of these.
    TProc yes, no, retry, cancel;
};

// The popup as the job sees it.
class RecordingView : public ICdBurnerView {
public:
    void SetButtonStartVisible(bool visible) override { startVisible = visible; }
    // Keeps the last real value of each field: an empty string or a count of 0 or less leaves what
    // was recorded before. The text is kept as a history instead, because a message may already be
    // replaced when the test looks.
    void UpdateInterface(const QString& Texte, const QString& Media, int, int, int NbMedia, int, int) override
    {
        if (!Texte.isEmpty())
            texts << Texte;
        if (!Media.isEmpty())
            media = Media;
        if (NbMedia > 0)
            nbMedia = NbMedia; // the last disc count shown
    }
    void Close() override { ++closed; }

    bool startVisible = false;
    QStringList texts;
    QString media;
    int nbMedia = -1;
    // A count and not a flag, so the tests can wait for exactly one closing.
    int closed = 0;
};

// Member order matters: order is built from main, so main has to come first, and dir is declared
// before both so that the folder is removed after they are gone. The job itself is a local of each
// test and ends before all of these.
struct ProcessFixture : testing::Test {
    void SetUp() override
    {
        // The copies go to a folder of this test alone, so whatever tempIsEmpty finds there was
        // left by the job.
        main.tempConfig.temp = dir.filePath(QStringLiteral("temp"));
        format = makeTirage(1, 10, 15);
    }
    // The first call creates the product and later calls reuse it, so all pictures of a test
    // belong to one product of the order.
    void addPicture(const QString& id, qint64 size)
    {
        if (!product)
            product = order->TirageProductAdd(format.get(), 1);
        addCopyingPicture(product, id, size);
    }
    QString disc() const { return dir.filePath(QStringLiteral("drive.iso")); }
    // Takes the written disc out of the pseudo-drive.
    QString eject(int n)
    {
        const QString taken = dir.filePath(QStringLiteral("disc%1.iso").arg(n));
        EXPECT_TRUE(QFile::rename(disc(), taken));
        return taken;
    }
    // Folders count as well as files, so an empty subfolder left behind also fails the check. A
    // temp folder that was never created counts as empty.
    bool tempIsEmpty() const
    {
        QDirIterator it(main.tempConfig.temp, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        return !it.hasNext();
    }

    QTemporaryDir dir;
    BurnMainFrame main;
    OrderOf order { main };
    std::unique_ptr<Tirage2> format;
    TTirageProduct* product = nullptr;
    RecordingView view;
};

} // namespace

// The pictures total 8 MB for discs of 7 MB, hence two discs. Filling starts at the end of the
// list: 2 + 3 = 5 MB fit, another 3 would make 8, so the first picture waits for disc two. Two
// sources share the name IMG_0001.jpg, and the second one becomes IMG_0001(1).jpg.
TEST_F(ProcessFixture, WritesEveryPictureOverTwoDiscsAndLeavesNoCopy)
{
    addPicture(QStringLiteral("/media/usb/DCIM/IMG_0001.jpg"), 3 * kProcessMB);
    addPicture(QStringLiteral("/media/usb/OLD/IMG_0001.jpg"), 3 * kProcessMB);
    addPicture(QStringLiteral("/media/usb/OLD/IMG_0002.JPG"), 2 * kProcessMB);
    auto burner = std::make_shared<TestBurner>(disc(), 7 * kProcessMB);
    TCdBurnProcess process(&main, burner, &view);
    process.Start();
    // The first disc: the last two pictures. The written disc left in the
    // pseudo-drive holds files: the operator is asked before it is written
    // over, refuses once, is not asked again while it stays in the drive, and
    // the job waits for the next disc.
    ASSERT_TRUE(testsupport::waitFor([&] { return burner->MediaCountInBurn() == 1 && !main.confirms.isEmpty(); }));
    EXPECT_EQ(main.confirms.last(),
              QStringLiteral("This disc already holds files.\r\nErase it and write the pictures of the order?"));
    const QString insert = QStringLiteral("Please insert a new CD/DVD.\r\nClick on \"Start burn\" when CD/DVD is ready");
    // The insert message may have been shown before the refusal. Counting it first lets the wait
    // below recognise a new one that follows the answer.
    const auto asked = view.texts.count(insert);
    main.no();
    ASSERT_TRUE(testsupport::waitFor([&] { return process.WaitingMedia() && view.texts.count(insert) > asked; }));
    EXPECT_EQ(main.confirms.size(), 1);
    EXPECT_EQ(view.nbMedia, 2);
    EXPECT_TRUE(view.startVisible);
    // Moving the file away leaves a blank disc in the drive. The test never presses the start
    // button: the job has to notice the new disc by itself.
    const QString first = eject(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return view.closed == 1; }));
    // The popup may close slightly before the job ends, so running is still allowed here, but only
    // with both discs already counted.
    EXPECT_FALSE(process.Running() && burner->MediaCountInBurn() != 2);
    EXPECT_EQ(discFiles(first), (QStringList { QStringLiteral("IMG_0001(1).jpg"), QStringLiteral("IMG_0002.JPG") }));
    EXPECT_EQ(discFiles(eject(2)), QStringList { QStringLiteral("IMG_0001.jpg") });
    EXPECT_TRUE(view.texts.contains(QStringLiteral("Please wait \r\nImage creation is in progress...")));
    // Only the beginning is compared, as the message may carry more text after it.
    EXPECT_TRUE(std::any_of(view.texts.begin(), view.texts.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Please wait \r\nBurn process is in progress..."));
    }));
    EXPECT_EQ(view.media, QStringLiteral("stdio file"));
    // The copies are checked only after the job has ended, since it may still be clearing them
    // when the popup closes.
    ASSERT_TRUE(testsupport::waitFor([&] { return !process.Running(); }));
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(ProcessFixture, CancelWhileWaitingAsksThenClosesWithoutWriting)
{
    addPicture(QStringLiteral("/media/usb/IMG_0001.jpg"), 1 * kProcessMB);
    // No disc in the drive: the job waits.
    auto burner = std::make_shared<TestBurner>(dir.filePath(QStringLiteral("no-such-folder/drive.iso")), 7 * kProcessMB);
    TCdBurnProcess process(&main, burner, &view);
    process.Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return process.WaitingMedia() && !view.texts.isEmpty(); }));
    process.ButtonCdBurnerCancelClick();
    ASSERT_EQ(main.confirms, QStringList { QStringLiteral("Do you really want to cancel burning ?") });
    // Refusing must leave the job waiting with no stop requested. The second click then has to ask
    // again, and this time yes ends it.
    main.no();
    EXPECT_FALSE(process.StopAsked());
    process.ButtonCdBurnerCancelClick();
    main.yes();
    ASSERT_TRUE(testsupport::waitFor([&] { return view.closed == 1 && !process.Running(); }));
    EXPECT_EQ(burner->MediaCountInBurn(), 0);
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(ProcessFixture, WriteErrorOffersRetryThenCancelCloses)
{
    addPicture(QStringLiteral("/media/usb/IMG_0001.jpg"), 1 * kProcessMB);
    auto burner = std::make_shared<TestBurner>(disc(), 7 * kProcessMB);
    // One failing write: the first attempt brings up the error box and the retry goes through.
    burner->failWrites = 1;
    TCdBurnProcess process(&main, burner, &view);
    process.Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return main.boxes.size() == 1; }));
    EXPECT_EQ(main.boxes[0],
              (QStringList { "msgbox_error", "Error !",
                             "An error occured during burn process\r\nCDburner.Burn: the disc could not be written",
                             "Retry", "Cancel" }));
    // Retry: the same pictures are written on the next disc.
    main.retry();
    ASSERT_TRUE(testsupport::waitFor([&] { return view.closed == 1 && !process.Running(); }));
    EXPECT_EQ(discFiles(disc()), QStringList { QStringLiteral("IMG_0001.jpg") });

    // Cancel after an error closes the popup.
    QFile::remove(disc());
    // A fresh view starts its closed count at 0, whereas the first one already stands at 1.
    RecordingView second;
    // The written file was removed just before, so the drive looks blank and the job reaches the
    // write without the overwrite question.
    auto failing = std::make_shared<TestBurner>(disc(), 7 * kProcessMB);
    failing->failWrites = 5;
    TCdBurnProcess again(&main, failing, &second);
    again.Start();
    // The main frame still holds the box of the first job, so the second job's error is number 2.
    ASSERT_TRUE(testsupport::waitFor([&] { return main.boxes.size() == 2; }));
    main.cancel();
    ASSERT_TRUE(testsupport::waitFor([&] { return second.closed == 1 && !again.Running(); }));
    EXPECT_TRUE(tempIsEmpty());
}

// No disc of this size can take 8388608 bytes, so asking for another disc would never end. The job
// has to show the error box instead, with no disc counted as burnt.
TEST_F(ProcessFixture, PictureLargerThanTheDiscIsReportedNotBurntForever)
{
    addPicture(QStringLiteral("/media/usb/MOV_0001.jpg"), 8 * kProcessMB);
    auto burner = std::make_shared<TestBurner>(disc(), 7 * kProcessMB);
    TCdBurnProcess process(&main, burner, &view);
    process.Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return main.boxes.size() == 1; }));
    // Index 2 is the message, after the icon and the title.
    EXPECT_TRUE(main.boxes[0][2].contains(QStringLiteral("larger than the free space")));
    EXPECT_EQ(burner->MediaCountInBurn(), 0);
    main.cancel();
    ASSERT_TRUE(testsupport::waitFor([&] { return view.closed == 1 && !process.Running(); }));
}

// Checks how one update changes the shown values and which arguments leave them alone.
TEST(CdBurnerDisplay, UpdatesFollowTheBurnerRules)
{
    TCdBurnerDisplay d;
    d.text = QStringLiteral("Please insert a CD");
    // Each row gives the arguments first, then the expected display. An empty string or -1 keeps
    // the old value, while a single space is a real value and replaces the media name. A max of 0
    // keeps the previous maximum: OnePictureAdded passes value 1 with max 0 and shows 1 of 3.
    // Seconds become minutes and seconds, so 125 gives 02:05 and 61 gives 01:01.
    struct Step {
        const char* name;
        QString texte, media;
        int remaining, elapsed, nbMedia, value, max;
        QString text, shownMedia, left, elapsedText, discs;
        int shownValue, shownMax;
    } steps[] = {
        { "InsertDisc", "Insert", " ", 0, 0, 0, 0, 0, "Insert", " ", "00:00", "00:00", "0", 0, 100 },
        { "DiscFound", "", "DVD+R", -1, -1, -1, -1, 0, "Insert", "DVD+R", "00:00", "00:00", "0", 0, 100 },
        { "ImageCreation", "Image", "", -1, -1, 2, 0, 3, "Image", "DVD+R", "00:00", "00:00", "2", 0, 3 },
        { "OnePictureAdded", "", "", -1, -1, -1, 1, 0, "Image", "DVD+R", "00:00", "00:00", "2", 1, 3 },
        { "Writing", "Burn", "", 125, 61, -1, 61, 186, "Burn", "DVD+R", "02:05", "01:01", "2", 61, 186 },
    };
    // All rows run on the same display, each starting from what the previous one left, so their
    // order cannot be changed freely.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        d.apply(s.texte, s.media, s.remaining, s.elapsed, s.nbMedia, s.value, s.max);
        EXPECT_EQ(d.text, s.text);
        EXPECT_EQ(d.media, s.shownMedia);
        EXPECT_EQ(d.timeLeft, s.left);
        EXPECT_EQ(d.timeElapsed, s.elapsedText);
        EXPECT_EQ(d.nbMedia, s.discs);
        EXPECT_EQ(d.progressValue, s.shownValue);
        EXPECT_EQ(d.progressMax, s.shownMax);
    }
    EXPECT_EQ(TCdBurnProcess::ActionName(TWriteAction::WritingData), QStringLiteral("writing data"));
    // A value outside the named actions gives a placeholder text.
    EXPECT_EQ(TCdBurnProcess::ActionName(TWriteAction(9)), QStringLiteral("??"));
}
