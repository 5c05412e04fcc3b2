// The parts of the sending step that need no lab: the road of a run through
// its stages, the order archive, the operator code popup and the order-sent
// popup.
#include "OrderingWindow.h"
#include "TestSupport.h"
#include "UCtrlImgSend.h"
#include "UCtrlPopupOrderSent.h"
#include "UCtrlPopupWaitForCode.h"
#include "UImgSendMachine.h"
#include "UOrderArchive.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

using testsupport::waitFor;

namespace {

using SendState = TImgSendState;

// The stages a run goes through from idle until it stops.
std::vector<SendState> road(const TImgSendFacts& facts)
{
    // Start takes the facts once; after that Advance is called with no input, so the whole road
    // follows from the facts given here.
    TImgSendMachine m;
    m.Start(facts);
    std::vector<SendState> out;
    // The bound keeps a machine that never reaches a stopping stage from hanging the test. The
    // longest road expected below has five stages, so a list of 20 fails the comparison instead.
    for (int i = 0; i < 20; ++i) {
        const SendState s = m.Advance();
        out.push_back(s);
        // The stage is stored before this check, so the stopping stage is the last entry of the
        // list. Waiting for the operator counts as a stop too: the run after the code is a new
        // Start with needAuthorization false, not a continuation of this one.
        if (s == SendState::issEnded || s == SendState::issWaitOperator || s == SendState::issFailed)
            break;
    }
    return out;
}

TEST(ImgSendMachine, EachRunFollowsItsRoad)
{
    // The four flags of a row stand in the order of this declaration. Rows with paymentDue true
    // end without issOrderSent, and the rows for modes 21 and 22 and for stSave have no
    // issConnecTest. The two rows with a code differ in needAuthorization alone: true ends at
    // issWaitOperator, false goes from the lab test straight to issSubOrders.
    struct Case {
        const char* name;
        quint8 mode;
        TSendType sendType;
        bool operatorNeeded, needAuthorization, code, paymentDue;
        std::vector<SendState> expected;
    } cases[] = {
        { "kiosk on line, prints", 20, TSendType::stUpload, false, true, false, false,
          { SendState::issConnecTest, SendState::issSubOrders, SendState::issOutputEnd, SendState::issOrderSent, SendState::issEnded } },
        { "desktop on line, card payment follows", 10, TSendType::stUpload, false, true, false, true,
          { SendState::issConnecTest, SendState::issSubOrders, SendState::issOutputEnd, SendState::issEnded } },
        { "desktop off line tests the lab again", 11, TSendType::stUpload, false, true, false, false,
          { SendState::issConnecTest, SendState::issSubOrders, SendState::issOutputEnd, SendState::issOrderSent, SendState::issEnded } },
        { "kiosk local mode: no lab test", 21, TSendType::stUpload, false, true, false, false,
          { SendState::issSubOrders, SendState::issOutputEnd, SendState::issOrderSent, SendState::issEnded } },
        { "saved on a drive in mode 20: no lab test", 20, TSendType::stSave, false, true, false, true,
          { SendState::issSubOrders, SendState::issOutputEnd, SendState::issEnded } },
        { "kiosk prints with a code: the first run stops for it", 20, TSendType::stUpload, true, true, true, false,
          { SendState::issConnecTest, SendState::issOperatorStage, SendState::issWaitOperator } },
        { "the run after the code skips the operator stage", 20, TSendType::stUpload, true, false, true, false,
          { SendState::issConnecTest, SendState::issSubOrders, SendState::issOutputEnd, SendState::issOrderSent, SendState::issEnded } },
        { "kiosk prints, code switched off", 22, TSendType::stUpload, true, true, false, false,
          { SendState::issOperatorStage, SendState::issSubOrders, SendState::issOutputEnd, SendState::issOrderSent, SendState::issEnded } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImgSendFacts f;
        f.mode = c.mode;
        f.sendType = c.sendType;
        f.operatorNeeded = c.operatorNeeded;
        f.needAuthorization = c.needAuthorization;
        f.operatorCode = c.code;
        f.paymentDue = c.paymentDue;
        // Comparing whole lists checks the order and the length as well, so a stage added, dropped
        // or swapped in the machine fails the row that covers it.
        EXPECT_EQ(road(f), c.expected);
    }
}

TEST(ImgSendMachine, FailureIsFinalAndModesAreKnown)
{
    TImgSendMachine m;
    m.Start({});
    // One step first, so that the failure hits a run already under way and not an idle machine.
    m.Advance();
    m.Fail();
    // Advance after Fail must answer issFailed and not the next stage; this is also what lets
    // road() stop on a failed run.
    EXPECT_EQ(m.Advance(), SendState::issFailed);
    for (quint8 mode : { 10, 11, 20, 21, 22 })
        EXPECT_TRUE(TImgSendMachine::ModeSupported(mode)) << int(mode);
    EXPECT_FALSE(TImgSendMachine::ModeSupported(12));
    // Both arguments count: mode 10 with an upload posts records, mode 20 does not when the order
    // is saved, and mode 21 does not even with an upload.
    EXPECT_TRUE(TImgSendMachine::PostsRecords(10, TSendType::stUpload));
    EXPECT_FALSE(TImgSendMachine::PostsRecords(20, TSendType::stSave));
    EXPECT_FALSE(TImgSendMachine::PostsRecords(21, TSendType::stUpload));
    EXPECT_FALSE(TImgSendMachine::ReceiptPrinted(10));
    EXPECT_TRUE(TImgSendMachine::ReceiptPrinted(22));
}

TEST(ImgSendProgress, SeveralSubOrdersPrefixTheTitle)
{
    // The index counts from 0 and the text from 1, so index 1 of 3 reads "Order 2/3 : ". With a
    // single sub-order the title stays as it was given, with no "Order 1/1".
    EXPECT_EQ(TCtrlImgSend::ProgressTitleText(QStringLiteral("Processing Photos..."), 0, 1),
              QStringLiteral("Processing Photos..."));
    EXPECT_EQ(TCtrlImgSend::ProgressTitleText(QStringLiteral("Processing Photos..."), 0, 3),
              QStringLiteral("Order 1/3 : Processing Photos..."));
    EXPECT_EQ(TCtrlImgSend::ProgressTitleText(QStringLiteral("Uploading Photos..."), 1, 3),
              QStringLiteral("Order 2/3 : Uploading Photos..."));
}

// ------------------------------------------------------------ archive

QStringList zipEntries(const QString& path, QByteArray* orderXml = nullptr)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return { QStringLiteral("<unreadable>") };
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // st.name points to memory that belongs to the open archive, so the name is copied before
        // zip_close releases it.
        names << QString::fromUtf8(st.name);
        // Checked inside the helper, so a test that lists an archive also proves that its entries
        // are deflated and not merely stored.
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        if (orderXml && QString::fromUtf8(st.name) == QLatin1String("DATA/order.xml")) {
            zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
            // st.size is the size after unpacking, so the buffer has room for the whole entry in
            // one read.
            orderXml->resize(qsizetype(st.size));
            zip_fread(f, orderXml->data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(za);
    return names;
}

TEST(OrderArchive, NamedByDayNumberedWhenTakenAndWrittenWhole)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("src/000001_x.jpg"));
    // The declaration says utf-16 while the bytes are UTF-8 (c3 a9 is one letter) and the line
    // ends in CR LF. An archive step that parsed, re-encoded or normalised the text would change
    // these bytes and fail the last check.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<order>\xc3\xa9</order>";
    ASSERT_TRUE(testsupport::writeAll(picture, QByteArray(5000, 'p')));
    ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("src/order.xml")), xml));
    const QDate day(2026, 12, 11);
    QStringList written;
    // Each round commits before the next archive is made for the same day, so the second and third
    // find names already taken and get (1) and (2).
    for (int i = 0; i < 3; ++i) {
        TOrderArchive a(dir.path(), day);
        a.AddFile(QStringLiteral("IMAGE/000001_x.jpg"), picture);
        // Nothing under the final name while it is written.
        EXPECT_FALSE(QFile::exists(a.FinalPath()));
        a.AddFile(QStringLiteral("DATA/order.xml"), dir.filePath(QStringLiteral("src/order.xml")));
        a.Commit();
        // The name is noted after Commit, when the file stands under it.
        written << QFileInfo(a.FinalPath()).fileName();
    }
    EXPECT_EQ(written, QStringList({ "Order20261211.qzz", "Order20261211(1).qzz", "Order20261211(2).qzz" }));
    QByteArray inside;
    // Entries are expected in the order they were added, IMAGE before DATA, not sorted by name.
    // The archive numbered (1) is opened to show that a numbered one is as complete as the first.
    EXPECT_EQ(zipEntries(dir.filePath(QStringLiteral("Order20261211(1).qzz")), &inside),
              QStringList({ "IMAGE/000001_x.jpg", "DATA/order.xml" }));
    EXPECT_EQ(inside, xml) << "the lab order file is copied byte for byte";
}

TEST(OrderArchive, AnIncompleteArchiveLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeAll(dir.filePath(QStringLiteral("a.jpg")), "jpeg"));
    {
        // The inner block matters: the archive is destroyed at its closing brace without a Commit,
        // and the folder is listed after that.
        TOrderArchive a(dir.path(), QDate(2026, 12, 11));
        a.AddFile(QStringLiteral("IMAGE/a.jpg"), dir.filePath(QStringLiteral("a.jpg")));
        // The missing file is reported by AddFile itself, not put off until Commit. One good entry
        // was added before it, so there is something to throw away.
        EXPECT_THROW(a.AddFile(QStringLiteral("IMAGE/gone.jpg"), dir.filePath(QStringLiteral("gone.jpg"))),
                     std::exception);
        // The send fails: the archive goes with it.
    }
    // a.jpg is the source picture, which must survive; any other name here would be a leftover of
    // the archive.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "a.jpg" }));
    // A target folder that does not exist is refused by the constructor, before any file is added.
    EXPECT_THROW(TOrderArchive(dir.filePath(QStringLiteral("missing")), QDate(2026, 12, 11)), Exception);
}

namespace {

// The memory the process holds (resident pages), in bytes.
qint64 residentBytes()
{
    // The second field of Linux's statm counts resident pages, so it is multiplied by the page
    // size to get bytes. An unreadable or short file gives -1, which the caller's check for a
    // value above 0 turns into a failure.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

TEST(OrderArchive, APictureIsReadFromItsFileWhenTheArchiveIsWrittenNotHeldInMemory)
{
    // A 256 MiB print file (sparse, so the disk need not hold it).
    QTemporaryDir dir;
    constexpr qint64 kBig = 256LL * 1024 * 1024;
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    {
        // The block closes the file before it is added, so the four bytes written and the new
        // length are on record by then. The resize extends the file to its full length without
        // writing the rest.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("JPEG");
        ASSERT_TRUE(f.resize(kBig));
    }
    TOrderArchive a(dir.path(), QDate(2026, 12, 11));
    // Measured after the archive object exists, so its own cost is not counted against the
    // picture.
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    a.AddFile(QStringLiteral("IMAGE/big.jpg"), big);
    // The limit is an eighth of the picture's size: wide enough for ordinary growth of the
    // process, yet far too small for a loaded copy. It is read before Commit, so it covers AddFile
    // alone.
    EXPECT_LT(residentBytes() - before, 32LL * 1024 * 1024) << "adding a picture does not load it";
    a.Commit();
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(a.FinalPath()).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, "IMAGE/big.jpg", 0, &st), 0);
    // This is the unpacked size, which shows that the whole file was read at Commit although
    // AddFile had not loaded it.
    EXPECT_EQ(qint64(st.size), kBig);
    zip_close(za);
}

TEST(OrderArchive, AFileChangedBeforeTheArchiveIsWrittenFailsIt)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testsupport::writeAll(picture, "first rendering"));
    TOrderArchive a(dir.path(), QDate(2026, 12, 11));
    a.AddFile(QStringLiteral("IMAGE/a.jpg"), picture);
    // The new text is longer than the old (25 bytes against 15), so the change shows in the size
    // even if both writes fall within the same tick of the file's time stamp.
    ASSERT_TRUE(testsupport::writeAll(picture, "another rendering, longer"));
    // AddFile has already succeeded, so the change has to be noticed here, when the content is
    // really read. Without that check the archive could hold another rendering than the one that
    // was added.
    EXPECT_THROW(a.Commit(), Exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "a.jpg" })) << "no archive, no leftover";
}

// ------------------------------------------------------------ popups

class TempConfig : public orderfakes::TestConfig {
public:
    // Set by PopupWindow to its own temporary folder, so windows of different tests do not share a
    // temp path.
    QString temp;
    QString CalcTempPath() override { return temp; }
};

// An ordering window with its own configuration, temp folder and operator code, so that a popup
// can be tried without the kiosk's real settings. The folder is a member and is removed together
// with the window.
class PopupWindow : public OrderingWindow {
public:
    PopupWindow()
    {
        cfg.temp = dir.path();
    }
    TConfigInfo* Config() override { return &cfg; }
    QString PasswordForDirectPrintOrBurn() override { return code; }
    QTemporaryDir dir;
    TempConfig cfg;
    // Mixed case on purpose: the tests type it as sHOP42 and shop42 to show that case does not
    // count.
    QString code = QStringLiteral("Shop42");
};

// Counts how often the popup called back, so a test can tell one call from two. Holding the popup
// here keeps the object alive after it closes, and Opened() can still be asked.
struct CodeRun {
    int sent = 0;
    int cancelled = 0;
    std::shared_ptr<TCtrlPopupWaitForCode> popup;
};

void openCodePopup(PopupWindow& w, CodeRun& run)
{
    // The first callback reports that the order may be sent, the second that the customer
    // cancelled. Both hold run by reference, so run must stay in place for as long as the popup
    // can call them.
    run.popup = TCtrlCommonBase::Create<TCtrlPopupWaitForCode>(
        &w, w.PopupPanel(QStringLiteral("PanelPopupWaitForCode")), nullptr, [&run] { ++run.sent; },
        [&run] { ++run.cancelled; });
    w.popupAdd(run.popup);
}

TEST(CtrlPopupWaitForCode, TheCodeInAnyCaseOrTheSignalFilePassesCancelEnds)
{
    struct Case {
        const char* name;
        std::function<void(PopupWindow&, CodeRun&)> act;
        bool okShown;
        int sent;
        int cancelled;
    } cases[] = {
        { "the code in other letter case shows OK, its click sends",
          [](PopupWindow&, CodeRun& r) {
              QTest::keyClicks(r.popup->EditPassWordImpBorne.get(), QStringLiteral("sHOP42"));
              EXPECT_TRUE(r.popup->ButtonPopupPwdImPBorneOK->isVisibleTo(r.popup->GroupBoxPopupPwdImpBorne.get()));
              QTest::mouseClick(r.popup->ButtonPopupPwdImPBorneOK.get(), Qt::LeftButton);
          },
          true, 1, 0 },
        { "one more character hides OK again",
          [](PopupWindow&, CodeRun& r) {
              // OK is allowed after the sixth character and must be withdrawn at the seventh, so
              // the match has to be checked again on each change of the text.
              QTest::keyClicks(r.popup->EditPassWordImpBorne.get(), QStringLiteral("shop42x"));
          },
          false, 0, 0 },
        { "a wrong code does nothing",
          [](PopupWindow&, CodeRun& r) {
              QTest::keyClicks(r.popup->EditPassWordImpBorne.get(), QStringLiteral("1234"));
              // The handler is called directly because the button is hidden. It must check the
              // code itself and not rely on the button being out of sight.
              r.popup->ButtonOkClick();
          },
          false, 0, 0 },
        { "the companion removes the signal file",
          [](PopupWindow&, CodeRun& r) {
              ASSERT_TRUE(QFile::remove(r.popup->SignalFile()));
              // Nothing is clicked here: the popup has to notice the missing file by itself, hence
              // the wait of up to ten seconds. A failed ASSERT leaves just this lambda, and the
              // checks in the loop below still run.
              ASSERT_TRUE(waitFor([&] { return r.sent == 1; }, 10000));
          },
          false, 1, 0 },
        { "Cancel",
          [](PopupWindow&, CodeRun& r) {
              QTest::mouseClick(r.popup->ButtonPopupPwdImpBorneCancel.get(), Qt::LeftButton);
          },
          false, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupWindow w;
        w.show();
        CodeRun run;
        openCodePopup(w, run);
        // The path is kept before the action, so the file can still be looked for once the popup
        // has closed.
        const QString signal = run.popup->SignalFile();
        ASSERT_TRUE(QFile::exists(signal)) << "written when the popup opens";
        EXPECT_FALSE(testsupport::readAll(signal).trimmed().isEmpty()) << "today's date";
        EXPECT_TRUE(run.popup->userIdleBlocked());
        c.act(w, run);
        // Asked only while the popup is open, since the visibility of a button in a closed one
        // proves nothing. The row that shows OK checks it inside its own action, before the click
        // closes the popup.
        if (!c.okShown && run.popup->Opened())
            EXPECT_FALSE(run.popup->ButtonPopupPwdImPBorneOK->isVisibleTo(run.popup->GroupBoxPopupPwdImpBorne.get()));
        EXPECT_EQ(run.sent, c.sent);
        EXPECT_EQ(run.cancelled, c.cancelled);
        // The rows with a wrong or overlong code leave both counts at 0 and the popup open. Their
        // signal file is expected to go with popupCloseAll below, which the last check of the loop
        // covers.
        if (c.sent || c.cancelled) {
            EXPECT_FALSE(run.popup->Opened());
            EXPECT_FALSE(QFile::exists(signal)) << "no signal file left behind";
        }
        w.popupCloseAll();
        EXPECT_FALSE(QFile::exists(signal));
    }
}

TEST(CtrlPopupWaitForCode, NoCodeTypedAndNothingPassesWithoutOne)
{
    EXPECT_TRUE(TCtrlPopupWaitForCode::CodeMatches(QStringLiteral("ABC"), QStringLiteral("abc")));
    EXPECT_FALSE(TCtrlPopupWaitForCode::CodeMatches(QString(), QString())) << "no built-in code";
    // Letter case is ignored but spaces are not trimmed: a trailing space makes it another code.
    EXPECT_FALSE(TCtrlPopupWaitForCode::CodeMatches(QStringLiteral("abc "), QStringLiteral("abc")));
}

TEST(CtrlPopupOrderSent, BoxSizeTable)
{
    // Design 600 x 200, margins 40 x 80 (the popups' defaults).
    struct Case {
        // boxW and boxH are the box's present size, panelW and panelH the room around it, and zoom
        // is in percent. The last three are the expected result. At 360 wide the scale is 360 /
        // 400 = 0.9 and the width (360 - 40) / 0.9, about 355.6. At zoom 150 a panel 800 wide
        // counts as 533.3, which less the margin of 40 gives 493.3.
        const char* name;
        double boxW, boxH, panelW, panelH, zoom;
        double scale, width, height;
    } cases[] = {
        { "room enough: the design size", 600, 200, 1280, 800, 100, 1, 600, 200 },
        { "a narrower window: the width follows the room", 600, 200, 500, 800, 100, 1, 460, 200 },
        { "wider again: back to the design width", 460, 200, 1280, 800, 100, 1, 600, 200 },
        { "below two thirds of the design width: scaled", 600, 200, 360, 640, 100, 360.0 / 400, 320 / (360.0 / 400),
          200 },
        { "a low window: the height follows the room, unscaled", 600, 200, 1280, 250, 100, 1, 600, 170 },
        { "zoomed 150 %: the room counts in design pixels", 600, 200, 800, 600, 150, 1, 800 / 1.5 - 40, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed arguments are the design size 600 x 200 and the margins 40 and 80. The row
        // that starts from a box 460 wide shows why the design size is passed apart from the
        // present one: without it a box once narrowed could not grow back.
        const TCtrlPopupOrderSent::TBoxSize r
            = TCtrlPopupOrderSent::BoxSizeFor(c.boxW, c.boxH, 600, 200, 40, 80, c.panelW, c.panelH, c.zoom);
        // Compared with a tolerance, since quotients such as 800 / 1.5 have no exact double value.
        EXPECT_NEAR(r.scale, c.scale, 1e-9);
        EXPECT_NEAR(r.width, c.width, 1e-9);
        EXPECT_NEAR(r.height, c.height, 1e-9);
    }
}

TEST(CtrlPopupOrderSent, FitsAPhoneWindowWithItsButtonInside)
{
    PopupWindow w;
    w.resize(360, 640);
    w.show();
    auto popup = TCtrlCommonBase::Create<TCtrlPopupOrderSent>(&w, w.PopupPanel(QStringLiteral("PanelPopupOrderSent")),
                                                               TSendType::stUpload);
    w.popupAdd(popup);
    ASSERT_TRUE(popup->Opened());
    // Pending layout and resize events are handled first, so OnResize works with the final size of
    // the panel and not one from before the window was shown.
    QApplication::processEvents();
    popup->OnResize(&w);
    QGroupBox* box = popup->popupGroupBox();
    QWidget* panel = popup->Background();
    EXPECT_LE(box->width(), panel->width());
    EXPECT_GE(box->x(), 0);
    EXPECT_FALSE(box->styleSheet().isEmpty()) << "narrower than 400: texts scaled";
    // The button's position is mapped into the box because its own coordinates are relative to its
    // direct parent, which need not be the box.
    const QRect button(popup->button()->mapTo(box, QPoint(0, 0)), popup->button()->size());
    EXPECT_TRUE(box->rect().contains(button));
    shot(&w, QStringLiteral("order-sent-phone"));
    QTest::mouseClick(popup->button(), Qt::LeftButton);
    EXPECT_FALSE(popup->Opened());
}

TEST(CtrlPopupOrderSent, TellsHowTheOrderLeftAndClosesOnItsButtonOrAlone)
{
    struct Case {
        TSendType type;
        const char* text;
    } cases[] = {
        { TSendType::stUpload, "Your order has been sent" },
        { TSendType::stSave, "Your order has been saved" },
        { TSendType::stPayed, "Your order has been payed" },
    };
    PopupWindow w;
    w.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto popup = TCtrlCommonBase::Create<TCtrlPopupOrderSent>(&w, w.PopupPanel(QStringLiteral("PanelPopupOrderSent")),
                                                                   c.type);
        w.popupAdd(popup);
        ASSERT_TRUE(popup->Opened());
        EXPECT_EQ(popup->popupGroupBox()->title(), QString::fromLatin1(c.text));
        // The timer must be running as soon as the popup is open, with the full four seconds ahead
        // of it.
        EXPECT_EQ(popup->closeTimer()->interval(), 4000);
        EXPECT_TRUE(popup->closeTimer()->isActive());
        if (c.type == TSendType::stUpload)
            shot(&w, QStringLiteral("order-sent"));
        // Closing by the button at once keeps the timer from having a part in this, and leaves the
        // window without an open popup for the next row.
        QTest::mouseClick(popup->button(), Qt::LeftButton);
        EXPECT_FALSE(popup->Opened());
    }
    // Without a touch it goes after four seconds.
    auto popup = TCtrlCommonBase::Create<TCtrlPopupOrderSent>(&w, w.PopupPanel(QStringLiteral("PanelPopupOrderSent")),
                                                               TSendType::stUpload);
    w.popupAdd(popup);
    // The limit is well above the four seconds, so a slow machine does not fail the test; how
    // early the popup may close is checked by the test below.
    ASSERT_TRUE(waitFor([&] { return !popup->Opened(); }, 15000));
}

// A kiosk busy on its main thread as the popup opens (longer than the popup's
// four seconds): the customer still sees the box for four seconds from its
// first paint before it goes by itself.
TEST(CtrlPopupOrderSent, StaysFourSecondsFromItsFirstPaintWhenTheKioskWasBusy)
{
    struct FirstPaint : QObject {
        QElapsedTimer at;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // An elapsed timer is invalid until it is started, so the first paint starts it and
            // later repaints do not move the moment.
            if (event->type() == QEvent::Paint && !at.isValid())
                at.start();
            // Returning false lets the event go on to the box, which must still paint itself.
            return false;
        }
    } painted;
    PopupWindow w;
    w.show();
    // A window not yet exposed may get no paint events, and then the moment measured would depend
    // on the window system and not on the popup.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto popup = TCtrlCommonBase::Create<TCtrlPopupOrderSent>(&w, w.PopupPanel(QStringLiteral("PanelPopupOrderSent")),
                                                               TSendType::stUpload);
    w.popupAdd(popup);
    ASSERT_TRUE(popup->Opened());
    // Installed before the thread is blocked and events are handled again, so the paint that
    // follows the pause is seen.
    popup->popupGroupBox()->installEventFilter(&painted);
    // The main thread's work after the popup opened, longer than its time.
    QThread::msleep(TCtrlPopupOrderSent::kAutoCloseMs + 500);
    // Events run again only from here on. The pause has outlasted the popup's time, so a countdown
    // that simply ran from the opening would be due at once, next to the first paint. The
    // customer's four seconds must therefore be counted anew from that paint.
    ASSERT_TRUE(waitFor([&] { return !popup->Opened(); }, 20000));
    // Guards the measurement below, which means nothing if no paint was seen. With a time of 4000
    // ms the lower bound there is 4000 * 95 / 100 - 50 = 3750 ms.
    ASSERT_TRUE(painted.at.isValid()) << "closed before the customer could see it";
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(painted.at.elapsed(), TCtrlPopupOrderSent::kAutoCloseMs * 95 / 100 - 50);
}

} // namespace
