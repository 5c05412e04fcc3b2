// The road of an order from the sending step to the lab, local folders or
// an archive, on the program's window against the lab simulator: an order
// of prints made from pictures in a folder is sent by the sending step in
// each connection mode; the test waits on the window's queues, never on time.
#include "LogCapture.h"
#include "ReceiptPrinter.h"
#include "BookRoadSupport.h"
#include "ExifPhotos.h"
#include "SendRoadSupport.h"
#include "TextFit.h"
#include "TinyDisk.h"
#include "history/UCtrlMyOrders.h"
#include "UImageEffects.h"
#include "UCtrlShoppingCart.h"
#include "UImageTirageData.h"
#include "UOrderImageFile.h"
#include "UWorkflowDataSource.h"
#include "UPopupPanel.h"
#include "UPrintOrderReceipt.h"
#include "UProductPrice.h"
#include "UOrderSend.h"
#include "UPictureCheck.h"
#include "UOrderingTexts.h"
#include "UTools.h"

#include <QBuffer>
#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTransform>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <signal.h>
#include <iostream>
#include <map>

using namespace sendroads;
using testsupport::waitFor;

namespace {

// The full-disk road mounts a small disk of its own, in a private copy of
// the machine's mounts taken before the program starts any thread.
const bool gPrivateMounts = testsupport::PrivateMounts();

class SendRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        shopSetUp(fSim, *fCfg);
        // The receipts come out of the test's own print service, one PDF a
        // receipt, read back by a bar code reader.
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
        picturesMake(QDir(fPictures.path()));
    }
    void TearDown() override
    {
        // A failed road shows what the program logged as errors.
        if (HasFailure() && qEnvironmentVariableIsSet("KIOSK_ROAD_LOG")) {
            QFile f(qEnvironmentVariable("KIOSK_ROAD_LOG"));
            if (f.open(QIODevice::WriteOnly))
                f.write(fLog.Text().toUtf8());
        }
        if (HasFailure())
            fLog.PrintErrors();
        fWindow = nullptr;
    }

    void startKiosk(SendNavi& w)
    {
        fWindow = &w;
        windowStart(w);
    }
    void fillOrder(SendNavi& w) { orderFill(w, QDir(fPictures.path())); }
    void send(SendNavi& w) { sendRun(w); }
    // The check beside the customer knows every photo of the order as its
    // file is now: the cart lets the send step open at once (else its Next
    // reads them first and goes on to the next step).
    void photosKnown(SendNavi& w)
    {
        TPictureCheck* check = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->pictureCheck();
        ASSERT_TRUE(waitFor([&] { return check->AllKnown(true) && !w.GuiTaskQueue()->hasTasks(); }, 60000)) << shown(w);
    }

    // The message of a send held in part, as the customer reads it,
    // photographed at both screen sizes ("<shot>-<width>.png"); OK closes it.
    QString heldMessageRead(SendNavi& w, const QString& shot)
    {
        QPushButton* ok = nullptr;
        const bool shownBox = waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 60000);
        EXPECT_TRUE(shownBox) << "a message box: " << shown(w);
        if (!shownBox)
            return {};
        QString said;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                said = l->text();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
            w.resize(size);
            QCoreApplication::processEvents();
            w.grab().save(QStringLiteral("/tmp/shots/%1-%2.png").arg(shot).arg(size.width()));
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") == nullptr; }));
        return said;
    }

    // The message of a failed send, as the customer reads it; OK closes it.
    QString answerMessage(SendNavi& w)
    {
        QPushButton* ok = nullptr;
        const bool shownBox = waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 30000);
        EXPECT_TRUE(shownBox) << "a message box: " << shown(w);
        if (!shownBox)
            return {};
        QString text;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                text = l->text();
        if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            w.grab().save(QStringLiteral("/tmp/shots/sending-failed.png"));
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") == nullptr; }));
        return text;
    }

    QJsonObject storedOrders() { return sendroads::storedOrders(fSim); }

    // An order a send held in part, left as its customer leaves it: Home on
    // the tool bar asks nothing (the order is not lost, he has read where
    // it is kept); his visit ends, the home screen waits for the next one.
    void heldOrderLeftByHome(SendNavi& w, const QString& shot)
    {
        QPushButton* home = visibleButton(&w, "btnHome");
        ASSERT_NE(home, nullptr) << shown(w);
        QTest::mouseClick(home, Qt::LeftButton);
        const bool left = waitFor([&] {
            return w.GetOrder() && w.GetOrder()->IsEmpty()
                && currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
        });
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        w.grab().save(QStringLiteral("/tmp/shots/%1.png").arg(shot));
        EXPECT_EQ(visibleButton(&w, "ButtonPopupBackHomeAbandon"), nullptr) << "not asked whether to lose it";
        ASSERT_TRUE(left) << shown(w);
    }

    // An order sent where the disk is full: the customer reads that the
    // disk is full (neither a file nor an operation), the store's log names
    // the cause, and the order stays on the recap with all it holds.
    void sendOnAFullDisk(SendNavi& w)
    {
        fillOrder(w);
        TPrintOrder* order = w.GetOrder();
        const int pictures = order->ImageUsedCount();
        const int products = order->ProductUsedCount();
        ASSERT_GT(pictures, 0);
        send(w);
        const QString said = answerMessage(w);
        EXPECT_TRUE(said.contains(qt_error_string(ENOSPC))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1Char('/'))) << "no file nor operation for the customer: " << said.toStdString();
        EXPECT_TRUE(fLog.Text().contains(qt_error_string(ENOSPC))) << "the store's log names the cause";
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
        EXPECT_EQ(w.GetOrder(), order) << "the order stays";
        EXPECT_EQ(order->ImageUsedCount(), pictures) << "with all its pictures";
        EXPECT_EQ(order->ProductUsedCount(), products);
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fPictures;
    SendNavi* fWindow = nullptr;
    testsupport::ReceiptPrinter& fPrinter = testsupport::ReceiptPrinter::Instance();

    // The copies of a receipt the lab's account asks for (one print job
    // each).
    int copies() { return fCfg->GetKioskReceiptCopyNumber(); }
    // The receipts printed so far, once the print service has written them.
    QStringList receipts(int count)
    {
        EXPECT_TRUE(fPrinter.waitForReceipts(count)) << fPrinter.receipts().join(u' ').toStdString();
        return fPrinter.receipts();
    }
};

TEST_F(SendRoadTest, KioskOnLineTheLabHoldsTheOrderAndTheReceiptCarriesItsNumber)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    fillOrder(w);
    TPrintOrder* sentOrder = w.GetOrder();
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);

    // The lab holds one order, created and paid at the shop.
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QJsonObject kept = orders.begin()->toObject();
    EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
    EXPECT_EQ(kept.value(QStringLiteral("payment_status")).toString(), QStringLiteral("EUR"));
    const QString numero = kept.value(QStringLiteral("Numero")).toString();
    ASSERT_FALSE(numero.isEmpty()) << QJsonDocument(kept).toJson().toStdString();

    // The upload folder took the lab's number: the three pictures and the
    // lab order file.
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
    EXPECT_TRUE(QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs).isEmpty());

    // The receipt was printed after posting, in the copies the account
    // asks for, with the lab's number, which each bar code gives back.
    EXPECT_EQ(copies(), 2) << "the demonstration shop's kiosk prints two";
    const QStringList printed = receipts(copies());
    ASSERT_EQ(printed.size(), copies());
    for (const QString& pdf : printed)
        EXPECT_EQ(testsupport::ReceiptPrinter::barCodes(pdf), QStringList({ numero })) << pdf.toStdString();

    // The next customer: an empty order, and the customer saw the order go.
    EXPECT_NE(w.GetOrder(), nullptr);
    EXPECT_FALSE(w.GetOrder()->isUsed());
    (void)sentOrder;
    EXPECT_FALSE(fLog.Text().contains(QStringLiteral("run dropped"))) << "one run of the step per send";
    // The log tells the print sub-orders apart.
    const QString log = fLog.Text();
    const qsizetype begin = log.indexOf(QStringLiteral("TCtrlImgSend: Sending All Prints : BEGIN"));
    const qsizetype end = log.indexOf(QStringLiteral("TCtrlImgSend: Sending Prints : ENDING Normal Prints"));
    EXPECT_GE(begin, 0);
    EXPECT_GT(end, begin);
    if (w.PopupPanel(QStringLiteral("PanelPopupOrderSent"))->isVisible() && !qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
        w.grab().save(QStringLiteral("/tmp/shots/order-sent-window.png"));
}

// A kiosk whose print service has no printer: the order is in the lab, so
// the customer reads that it was sent and the kiosk goes home; the store
// reads in the log why no receipt came out, and the customer reads it on
// the popup with his order's number, in his language, to take it away.
// Nothing is sent twice.
TEST_F(SendRoadTest, AReceiptThatCannotBePrintedNeitherStopsNorRepeatsTheSentOrder)
{
    ASSERT_TRUE(fPrinter.setPlugged(false));
    const std::shared_ptr<void> plugBack(nullptr, [this](void*) { EXPECT_TRUE(fPrinter.setPlugged(true)); });
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    fillOrder(w);
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    QPushButton* sent = nullptr;
    EXPECT_TRUE(waitFor([&] { return (sent = visibleButton(&w, "ButtonPopupOrderSent")) != nullptr; }, 30000))
        << "the customer reads it was sent: " << shown(w);
    EXPECT_FALSE(w.GetOrder()->isUsed()) << "the next customer starts afresh";
    const QJsonObject orders = storedOrders();
    EXPECT_EQ(orders.size(), 1);
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the receipt was not printed"))) << fLog.Text().toStdString();
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("Printer not found ()")));
    EXPECT_TRUE(fPrinter.receipts().isEmpty());

    // The popup tells the receipt is missing, with the lab's number.
    ASSERT_NE(sent, nullptr);
    ASSERT_FALSE(orders.isEmpty());
    const QString numero = orders.begin()->toObject().value(QStringLiteral("Numero")).toString();
    ASSERT_FALSE(numero.isEmpty());
    auto* note = w.findChild<QLabel*>(QStringLiteral("LabelPopupOrderSentReceipt"));
    ASSERT_TRUE(note && note->isVisible()) << shown(w);
    EXPECT_EQ(note->text(), QStringLiteral("Ihr Beleg konnte nicht gedruckt werden. Bitte notieren Sie Ihre Bestellnummer: ") + numero);
    for (const QSize size : { QSize(1280, 800), QSize(1920, 1080) }) {
        w.resize(size);
        ASSERT_TRUE(waitFor([&] { return w.size() == size && note->isVisible(); })) << shown(w);
        const QRect box(note->parentWidget()->mapTo(&w, QPoint(0, 0)), note->parentWidget()->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(box)) << "the popup is on the window";
        EXPECT_TRUE(QRect(QPoint(0, 0), note->parentWidget()->size()).contains(note->geometry())) << "the note is in the popup";
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is shown whole";
        w.grab().save(QStringLiteral("/tmp/shots/order_sent_no_receipt_%1x%2.png").arg(size.width()).arg(size.height()));
    }
    QTest::mouseClick(sent, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonPopupOrderSent") == nullptr; }));
}

TEST_F(SendRoadTest, KioskOffLineWritesOneArchivePerSendNamedByDay)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    QTemporaryDir offline;
    fCfg->SetKioskOffLinePath(offline.path());
    w.Connection().SetConnectionMode(22);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        fillOrder(w);
        send(w);
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    }
    QStringList names = QDir(offline.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, QStringList({ QStringLiteral("Order%1(1).qzz").arg(day), QStringLiteral("Order%1.qzz").arg(day) }));
    EXPECT_TRUE(storedOrders().isEmpty()) << "no lab call off line";
    EXPECT_EQ(receipts(2 * copies()).size(), 2 * copies());
}

// An off-line kiosk whose disk is full: the customer reads the system's
// words for it, the order stays in the cart and nothing of the archive is
// left on the disk; once there is room, the same order is saved.
TEST_F(SendRoadTest, KioskOffLineOnAFullDiskSaysSoAndKeepsTheOrder)
{
    if (!gPrivateMounts)
        GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
    QTemporaryDir offline;
    // A disk of one page, taken by another file: no room left.
    testsupport::TinyDiskMount disk(offline.path(), 4096);
    ASSERT_TRUE(disk.Mounted());
    ASSERT_TRUE(testsupport::writeAll(QDir(offline.path()).filePath(QStringLiteral("other.bin")), "x"));
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    fCfg->SetKioskOffLinePath(offline.path());
    w.Connection().SetConnectionMode(22);
    ASSERT_NO_FATAL_FAILURE(sendOnAFullDisk(w));
    EXPECT_EQ(QDir(offline.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("other.bin") }))
        << "nothing of the archive is left";
    EXPECT_TRUE(fPrinter.receipts().isEmpty()) << "no receipt for an order not saved";

    // Room again: the same order is saved, in one archive.
    disk.Unmount();
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(QDir(offline.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("Order%1.qzz").arg(day) }));
}

// A kiosk in local mode whose disk is full: the customer reads that the
// disk is full, the order stays in the cart, no piece of a picture or of
// the order file is left (the order's folders stay, empty, for the next
// try under the same number), and once there is room the same order fills
// the Ready folder.
TEST_F(SendRoadTest, KioskLocalOnAFullDiskSaysSoAndKeepsTheOrder)
{
    if (!gPrivateMounts)
        GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
    const QString orders = fCfg->CalcLocalOrdersPath();
    // A disk of one page, taken by another file: no room left.
    testsupport::TinyDiskMount disk(orders, 4096);
    ASSERT_TRUE(disk.Mounted());
    ASSERT_TRUE(testsupport::writeAll(QDir(orders).filePath(QStringLiteral("other.bin")), "x"));
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(21);
    ASSERT_NO_FATAL_FAILURE(sendOnAFullDisk(w));
    QStringList left;
    for (QDirIterator it(orders, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        left << QDir(orders).relativeFilePath(it.next());
    EXPECT_EQ(left, QStringList({ QStringLiteral("other.bin") })) << "no piece of a picture or of the order file is left";
    EXPECT_TRUE(fPrinter.receipts().isEmpty()) << "no receipt for an order not saved";

    // Room again: the same order fills the Ready folder.
    disk.Unmount();
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QDir ready(QDir(orders).filePath(QStringLiteral("Ready")));
    const QStringList local = ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(QDir(ready.filePath(local[0] + QStringLiteral("/IMAGE"))).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFileInfo::exists(ready.filePath(local[0] + QStringLiteral("/DATA/order.xml"))));
}

TEST_F(SendRoadTest, KioskLocalModeFillsTheReadyFolder)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(21);
    fillOrder(w);
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QDir ready(QDir(fCfg->CalcLocalOrdersPath()).filePath(QStringLiteral("Ready")));
    const QStringList local = ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(QDir(ready.filePath(local[0] + QStringLiteral("/IMAGE"))).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QFileInfo::exists(ready.filePath(local[0] + QStringLiteral("/DATA/order.xml"))));
    const QStringList printed = receipts(copies());
    ASSERT_EQ(printed.size(), copies());
    for (const QString& pdf : printed)
        EXPECT_EQ(testsupport::ReceiptPrinter::barCodes(pdf), QStringList({ local[0].toUpper() }))
            << "the receipt names the local order (its bar code in capitals)";
    EXPECT_TRUE(storedOrders().isEmpty());
}

// Every file below a folder with its bytes (links are not followed).
std::map<QString, QByteArray> filesOf(const QString& folder)
{
    std::map<QString, QByteArray> out;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        out[path] = QFileInfo(path).isSymLink() ? QByteArray("->") + QFileInfo(path).symLinkTarget().toUtf8()
                                                : testsupport::readAll(path);
    }
    return out;
}

// A kiosk in local mode started again with an order whose send record names
// a local order folder that is not this order's: another order's finished
// folder, the orders folder's parent, a path out of it, a Ready folder
// replaced by a link to a folder elsewhere, or the folder the send made,
// which the store has moved away since (taken as it was: not made again).
// The lab prints are held for the staff (the customer reads so, the order
// stays, the store's log names the folder); nothing outside the order's own
// folder is touched, the other order's folder keeps every file as it was.
TEST_F(SendRoadTest, KioskLocalARecordNamingAFolderNotItsOwnHoldsThePartAndTouchesNothing)
{
    const QString orders = fCfg->CalcLocalOrdersPath();
    const QDir ready(QDir(orders).filePath(QStringLiteral("Ready")));
    // Another customer's order, sent and finished.
    auto w = std::make_unique<SendNavi>(fCfg.get(), World());
    startKiosk(*w);
    w->Connection().SetConnectionMode(21);
    ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
    send(*w);
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(*w);
    const QStringList sent = ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(sent.size(), 1);
    fWindow = nullptr;
    w->sticksPull();
    w.reset();
    // Files where a number of ".." or a path out of the folder would lead.
    QTemporaryDir outside;
    ASSERT_TRUE(testsupport::writeAll(QDir(orders).filePath(QStringLiteral("IMAGE/keep.jpg")), "keep"));
    ASSERT_TRUE(testsupport::writeAll(QDir(orders).filePath(QStringLiteral("DATA/order.xml")), "<keep/>"));
    ASSERT_TRUE(testsupport::writeAll(outside.filePath(QStringLiteral("victim/IMAGE/keep.jpg")), "keep"));
    ASSERT_TRUE(testsupport::writeAll(outside.filePath(QStringLiteral("victim/DATA/order.xml")), "<keep/>"));
    // A Ready folder of the kiosk's form that is a link to that folder.
    const QString linked = QStringLiteral("09999-linked-261217");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("victim")), ready.filePath(linked)));
    const QString up = QDir(ready.path()).relativeFilePath(outside.filePath(QStringLiteral("victim")));

    // The folder a send made, moved out of Ready by the store with its mark.
    const QString moved = QStringLiteral("00042-kiosk-261218");
    const QString mark = QStringLiteral("a-mark-of-this-order");
    ASSERT_TRUE(testsupport::writeAll(QDir(orders).filePath(QStringLiteral("Taken/") + moved + QStringLiteral("/.kiosk-order")),
                                      "order " + mark.toUtf8() + "\n"));
    ASSERT_TRUE(testsupport::writeAll(QDir(orders).filePath(QStringLiteral("Taken/") + moved + QStringLiteral("/IMAGE/keep.jpg")),
                                      "keep"));

    struct Case {
        const char* name;
        QString number;
        bool made = false; // the record says the send made its folder
    } cases[] = {
        { "another order's number", sent[0] },
        { "the parent folder", QStringLiteral("..") },
        { "a path out of the orders folder", up },
        { "a Ready folder that is a link", linked },
        { "its own folder, moved away by the store", moved, true },
    };
    const auto world = [&] {
        std::map<QString, QByteArray> all = filesOf(orders);
        all.merge(filesOf(outside.path()));
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is in the backup with its record naming the folder when
        // the kiosk stops.
        w = std::make_unique<SendNavi>(fCfg.get(), World());
        startKiosk(*w);
        ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
        TOrderSendProgressItem& record = w->GetOrder()->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr });
        record.localNumber = c.number;
        record.localMark = mark;
        record.localMade = c.made;
        w->GetOrder()->SetDirty();
        w->OnBackupAuto(true);
        ASSERT_TRUE(testsupport::readAll(fCfg->GetFileOrderBackupPath()).contains("LocalNumber"));
        fWindow = nullptr;
        w->sticksPull();
        w.reset();
        const std::map<QString, QByteArray> before = world();

        // Started again, the kiosk reloads it; the customer sends it.
        w = std::make_unique<SendNavi>(fCfg.get(), World());
        w->stickPlug(fPictures.path());
        startKiosk(*w);
        ASSERT_TRUE(waitFor([&] { return !w->GetOrder()->IsEmpty(); }, 60000)) << "the order came back";
        w->Connection().SetConnectionMode(21);
        const qsizetype told = fLog.Text().count(QStringLiteral("names the local order folder"));
        send(*w);
        EXPECT_EQ(answerMessage(*w), OrderingText("Your order could not be sent completely. It is kept at the kiosk: "
                                                  "please ask the staff.")
                                         .Text());
        ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(*w);
        EXPECT_FALSE(w->GetOrder()->IsEmpty()) << "the order stays";
        EXPECT_TRUE(w->GetOrder()->SendProgress().AnyHeld());
        EXPECT_EQ(fLog.Text().count(QStringLiteral("names the local order folder")) - told, 1) << "the store is told";
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("local order folder \"") + c.number + QStringLiteral("\")")))
            << "the held part names its folder";
        // Nothing written, cleared nor replaced anywhere.
        EXPECT_TRUE(world() == before);
        EXPECT_EQ(ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System).size(), 2)
            << ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System).join(u' ').toStdString();
        EXPECT_TRUE(fPrinter.waitForReceipts(copies()));
        EXPECT_EQ(fPrinter.receipts().size(), copies()) << "no receipt for a held order";
        fWindow = nullptr;
        w->sticksPull();
        w.reset();
        // The staff takes the kept order away.
        QFile::remove(fCfg->GetFileOrderBackupPath());
    }
}

// Local orders named after the kiosk's number (the first name of the
// kiosk's account at the lab): a number names the Ready folder's order; a
// first name that is no number is told to the store when the kiosk
// connects, before any customer orders.
TEST_F(SendRoadTest, KioskLocalOrdersNamedAfterTheKioskNumberOrToldAtConnection)
{
    struct Case {
        const char* firstName;
        bool usable;
    } cases[] = { { "Demo", false }, { "7", true } };
    int changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstName);
        testsupport::labServiceControl(
            fSim, { { "cmd", "set" }, { "record", "consumer" },
                    { "values", QJsonObject { { "Prenom", QString::fromLatin1(c.firstName) } } } });
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "photographer" },
                                               { "values", QJsonObject { { "KioskOrderNaming", 1 } } } });
        // The lab stamps the account's change, so that the kiosk reads it
        // again rather than the copy it keeps.
        ++changes;
        testsupport::labServiceControl(
            fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                    { "values", QJsonObject { { "LastUpdateConsumer", QDateTime::currentDateTime().addSecs(changes)
                                                                           .toString(Qt::ISODate) } } } });
        SendNavi w(fCfg.get(), World());
        fWindow = &w;
        QStringList boxes;
        windowStart(w, &boxes);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(w.QzConnectionMode(), 21);
        // The warning comes once the shop's data is in, maybe after the
        // start's own boxes.
        auto toldNow = [&] {
            QStringList texts = boxes;
            for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
                if (l->isVisible())
                    texts << l->text();
            return texts.filter(QStringLiteral("is not a number")).join(QLatin1Char('|'));
        };
        if (!c.usable) {
            EXPECT_TRUE(waitFor([&] { return toldNow().contains(QStringLiteral("\"Demo\"")); }, 30000))
                << boxes.join(QLatin1Char('|')).toStdString();
            continue;
        }
        const QString told = toldNow();
        EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        fillOrder(w);
        send(w);
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
            << shown(w);
        const QDir ready(QDir(fCfg->CalcLocalOrdersPath()).filePath(QStringLiteral("Ready")));
        const QStringList local = ready.entryList({ QStringLiteral("o07*") }, QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(local.size(), 1) << ready.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^o0700\\d{3}$")).match(local[0]).hasMatch()) << local[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(ready.filePath(local[0] + QStringLiteral("/DATA/order.xml"))));
        const QStringList printed = receipts(copies());
        ASSERT_EQ(printed.size(), copies());
        for (const QString& pdf : printed)
            EXPECT_EQ(testsupport::ReceiptPrinter::barCodes(pdf), QStringList({ local[0].toUpper() })) << pdf.toStdString();
    }
}

TEST_F(SendRoadTest, TransferPageDownThenBackPostsEachSubOrderOnce)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(10);
    fillOrder(w);
    TPrintOrder* order = w.GetOrder();

    // The page is down: the connection test fails, the mode goes off line,
    // the customer reads why, back on the recap with the tool bar.
    ASSERT_TRUE(fSim.addFault({ { "kind", "reply" }, { "status", 503 }, { "path", "/FileTransfer.aspx" } }));
    send(w);
    EXPECT_EQ(w.QzConnectionMode(), 11);
    const QString lost = answerMessage(w);
    EXPECT_TRUE(lost.contains(QStringLiteral("Please connect to internet."))) << lost.toStdString();
    EXPECT_FALSE(lost.contains(QStringLiteral("http"), Qt::CaseInsensitive)) << lost.toStdString();
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
    EXPECT_TRUE(storedOrders().isEmpty());
    EXPECT_EQ(w.GetOrder(), order) << "the order stays";

    // The page is back, but the folder rename fails once the lab has the
    // sub-order: the send stops again.
    ASSERT_TRUE(fSim.clearFaults());
    ASSERT_TRUE(fSim.addFault({ { "kind", "reply" }, { "status", 500 }, { "path", "/FileTransfer.aspx" },
                                { "action", "RENAME" } }));
    send(w);
    EXPECT_EQ(w.QzConnectionMode(), 10) << "the test of the lab passed";
    // The customer reads the kiosk's own words; the request and the lab's
    // status are for the log.
    EXPECT_EQ(answerMessage(w), QStringLiteral("There was an error during connection."));
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("500"))) << "the detail is logged";
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
    EXPECT_EQ(storedOrders().size(), 1);

    // The retry resumes: nothing is posted twice.
    ASSERT_TRUE(fSim.clearFaults());
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QJsonObject kept = orders.begin()->toObject();
    EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
    EXPECT_EQ(kept.value(QStringLiteral("payment_status")).toString(), QStringLiteral("EUR"));
    EXPECT_TRUE(receipts(0).isEmpty()) << "no receipt off the kiosk";
}

// A lab that stops answering in the middle of the upload (its process
// stopped, its connections open) is a lost connection once it has been
// silent for the store's idle time: the customer reads the kiosk's words for
// a lost connection, the order stays, and the next send, with the lab back,
// ends the same order at the lab, once, with all its pictures.
TEST_F(SendRoadTest, ALabSilentMidUploadIsALostConnectionAndTheNextSendResumes)
{
    // The store's configuration: a lab silent for 3 s is lost.
    fCfg->SetLabIdleTimeoutS(3);
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    fillOrder(w);
    TPrintOrder* order = w.GetOrder();

    // The lab stops once the first picture is there and the next is on its
    // way: the progress step is shown on the main thread while the upload
    // waits for it, so the stop falls between two pictures every time.
    const qint64 lab = fSim.processId();
    ASSERT_GT(lab, 0);
    bool stopped = false;
    const std::shared_ptr<void> labBack(nullptr, [&](void*) {
        if (stopped)
            ::kill(pid_t(lab), SIGCONT);
    });
    w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
    bool armed = true;
    QProgressBar* bar = nullptr;
    QMetaObject::Connection watch;
    QObject watchScope; // ends the watch whatever way the test leaves
    // Watched from the moment the step shows its progress box.
    ASSERT_TRUE(waitFor([&] {
        auto* box = w.findChild<QGroupBox*>(QStringLiteral("GroupBoxSendImgContent"));
        bar = w.findChild<QProgressBar*>(QStringLiteral("ProgressBarSendImg"));
        if (!bar || !box)
            return false;
        watch = QObject::connect(bar, &QProgressBar::valueChanged, &watchScope, [&, box](int value) {
            if (armed && value == 1 && bar->maximum() > 1 && box->title().contains(QStringLiteral("Uploading"))) {
                armed = false;
                stopped = ::kill(pid_t(lab), SIGSTOP) == 0;
            }
        });
        return true;
    })) << "the send step's progress box";
    const bool began = waitFor([&] { return stopped; }, 120000);
    QObject::disconnect(watch);
    ASSERT_TRUE(began) << "the upload began: " << shown(w);

    // The message of a lost connection comes after the set idle time, long
    // before the transport's own minutes; the customer reads no technical
    // word, the store's log says what happened.
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") != nullptr; }, 25000))
        << "a message while the lab is silent: " << shown(w);
    if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        w.grab().save(QStringLiteral("/tmp/shots/sending-lab-silent.png"));
    }
    const QString lost = answerMessage(w);
    EXPECT_TRUE(lost.contains(QStringLiteral("server not available"))) << lost.toStdString();
    EXPECT_TRUE(lost.contains(QStringLiteral("Please connect to internet."))) << lost.toStdString();
    EXPECT_FALSE(lost.contains(QStringLiteral("time-out"), Qt::CaseInsensitive)) << lost.toStdString();
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the server sent nothing for 3 s"))) << "the detail is logged";
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
    ASSERT_TRUE(waitFor([&] { return w.toolBar()->isEnabled(); })) << "the customer may go on";
    EXPECT_EQ(w.GetOrder(), order) << "the order stays";

    // The lab answers again; the customer sends once more.
    ASSERT_EQ(::kill(pid_t(lab), SIGCONT), 0);
    stopped = false;
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1) << "one order at the lab";
    const QString numero = orders.begin()->toObject().value(QStringLiteral("Numero")).toString();
    ASSERT_FALSE(numero.isEmpty());
    // Its folder holds the three pictures whole (each a complete JPEG, read
    // as it travels, plain or scrambled) and the lab order file; no upload
    // folder is left over.
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    const QStringList pictures = folder.entryList(QDir::Files);
    EXPECT_EQ(pictures.size(), 3) << pictures.join(u' ').toStdString();
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes = testsupport::readAll(folder.filePath(name));
        if (!bytes.startsWith("\xFF\xD8"))
            bytes = TAppTools::LoadByteArrayFromCryptedFile(folder.filePath(name));
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9")) << bytes.size();
        EXPECT_FALSE(QImage::fromData(bytes).isNull());
    }
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
    EXPECT_TRUE(QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs).isEmpty());
}

// The kiosk closed while a print is being uploaded and the next prints are
// being made: the send stops (the upload and the renders with it) before
// the window goes, nothing is posted, and the kiosk started again finds the
// order and ends it at the lab, once, with all its pictures.
TEST_F(SendRoadTest, TheKioskClosedDuringAnUploadStopsTheSendAndTheNextStartEndsTheOrder)
{
    // Each upload takes a while: the lab answers it slowly.
    ASSERT_TRUE(fSim.addFault({ { "kind", "slow" }, { "path", "/FileTransfer.aspx" }, { "action", "PUT" },
                                { "chunk", 1 }, { "delay_ms", 700 } }));
    {
        auto w = std::make_unique<SendNavi>(fCfg.get(), World());
        startKiosk(*w);
        w->Connection().SetConnectionMode(20);
        fillOrder(*w);
        w->goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
        ASSERT_TRUE(waitFor(
            [&] {
                auto* box = w->findChild<QGroupBox*>(QStringLiteral("GroupBoxSendImgContent"));
                return box && box->title().contains(QStringLiteral("Uploading"));
            },
            120000))
            << "an upload began: " << shown(*w);
        if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            w->grab().save(QStringLiteral("/tmp/shots/sending-uploading.png"));
        }
        fWindow = nullptr;
        w.reset();
    }
    EXPECT_TRUE(storedOrders().isEmpty()) << "nothing posted";
    EXPECT_FALSE(fLog.Text().contains(QStringLiteral("unexpected"), Qt::CaseInsensitive));

    ASSERT_TRUE(fSim.clearFaults());
    SendNavi again(fCfg.get(), World());
    again.stickPlug(fPictures.path());
    startKiosk(again);
    ASSERT_TRUE(waitFor([&] { return !again.GetOrder()->IsEmpty(); }, 60000)) << "the order came back";
    EXPECT_EQ(again.GetOrder()->ImageUsedCount(), 3);
    again.Connection().SetConnectionMode(20);
    send(again);
    ASSERT_TRUE(waitFor([&] { return currentTab(again) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(again);
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QString numero = orders.begin()->toObject().value(QStringLiteral("Numero")).toString();
    // The three pictures; the one whose upload the close cut may stay
    // beside them under its first name (the kiosk started again names its
    // print files anew).
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    const qsizetype files = folder.entryList(QDir::Files).size();
    EXPECT_GE(files, 3) << numero.toStdString();
    EXPECT_LE(files, 4) << numero.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
}

// An order backup read back at start whose send record was damaged to name
// the order sent before: its number as the upload folder, the lab's root,
// or its number and date as the lab's number of this order's post. Each
// time the order that came back reaches the lab once, in a folder of its
// own with its three pictures and its lab order file, the store's log says
// what was dropped, and the order sent before keeps every file it had at
// the lab and its record there.
TEST_F(SendRoadTest, ADamagedBackupNamingAnotherOrderLeavesItIntactAndSendsItsOwnOnce)
{
    auto w = std::make_unique<SendNavi>(fCfg.get(), World());
    startKiosk(*w);
    w->Connection().SetConnectionMode(20);
    ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
    send(*w);
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(*w);
    const QJsonObject sentBefore = storedOrders();
    ASSERT_EQ(sentBefore.size(), 1);
    const QJsonObject first = sentBefore.begin()->toObject();
    const qint32 firstId = first.value(QStringLiteral("Id")).toInt();
    const QString firstNumero = first.value(QStringLiteral("Numero")).toString();
    const QString firstPosted = first.value(QStringLiteral("order")).toObject().value(QStringLiteral("DateCommande")).toString();
    ASSERT_FALSE(firstNumero.isEmpty());
    ASSERT_FALSE(firstPosted.isEmpty());
    const QDir lab(fSim.folder());
    const QStringList firstPictures = QDir(lab.filePath(firstNumero)).entryList(QDir::Files);
    ASSERT_EQ(firstPictures.size(), 3);
    std::map<QString, QByteArray> firstFiles;
    for (QDirIterator it(lab.filePath(firstNumero), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        firstFiles[path] = testsupport::readAll(path);
    }
    // The next order is made in a later second than the one sent.
    const qint64 sentAt = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentSecsSinceEpoch() > sentAt; }));

    // An order made before the one sent was posted (its backup restored
    // later) is dated a minute before that post.
    const QDateTime beforeFirstPost = TXSDateTime::FromXS(firstPosted).AsDateTime().addSecs(-60);

    using Item = TOrderSendProgress::Item;
    struct Case {
        const char* name;
        std::function<void(Item&)> damage;
        bool madeBeforeTheFirstPost = false;
    };
    const Case cases[] = {
        { "posted as the other order, a record of an older kind (no date), made before its post",
          [&](Item& i) {
              i.posted = true;
              i.labId = firstId;
              i.numero = firstNumero;
          },
          true },
        { "posted as the other order with its date, made before its post",
          [&](Item& i) {
              i.posted = true;
              i.labId = firstId;
              i.numero = firstNumero;
              i.postDate = firstPosted;
          },
          true },
        { "a post without answer dated as the other order's post, made before it",
          [&](Item& i) {
              i.postUnclear = true;
              i.postDate = firstPosted;
          },
          true },
        { "the upload folder is the other order's",
          [&](Item& i) {
              i.uploadFolder = firstNumero;
              i.UploadsName(firstPictures);
          } },
        { "the upload folder is the lab's root",
          [&](Item& i) {
              i.uploadFolder = QStringLiteral(".");
              i.UploadsName(firstPictures);
          } },
        { "posted as the other order, its number and date",
          [&](Item& i) {
              i.posted = true;
              i.labId = firstId;
              i.numero = firstNumero;
              i.postDate = firstPosted;
              i.labOrderXml = QStringLiteral("<?xml version=\"1.0\"?><order/>");
          } },
    };
    int sent = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is in the backup with its record damaged when the kiosk
        // stops.
        ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
        if (c.madeBeforeTheFirstPost)
            w->GetOrder()->SetDateOrder(beforeFirstPost);
        c.damage(w->GetOrder()->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr }));
        w->GetOrder()->SetDirty();
        w->OnBackupAuto(true);
        ASSERT_TRUE(testsupport::readAll(fCfg->GetFileOrderBackupPath()).contains("SendProgress"));
        fWindow = nullptr;
        w.reset();

        // Started again, the kiosk reloads it; the customer sends it.
        const qsizetype logged = fLog.Text().count(QStringLiteral("TOrderSend.ReadBackCheck"));
        w = std::make_unique<SendNavi>(fCfg.get(), World());
        w->stickPlug(fPictures.path());
        startKiosk(*w);
        ASSERT_TRUE(waitFor([&] { return !w->GetOrder()->IsEmpty(); }, 60000)) << "the order came back";
        w->Connection().SetConnectionMode(20);
        send(*w);
        ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
            << shown(*w);
        EXPECT_EQ(fLog.Text().count(QStringLiteral("TOrderSend.ReadBackCheck")) - logged, 1) << "one log line";

        // Posted once, in a folder of its own.
        const QJsonObject orders = storedOrders();
        ASSERT_EQ(orders.size(), ++sent) << "the order reached the lab once";
        // The lab numbers its orders in turn: the newest is this one.
        QJsonObject newest;
        for (const QJsonValue& v : orders)
            if (v.toObject().value(QStringLiteral("Id")).toInt() > newest.value(QStringLiteral("Id")).toInt())
                newest = v.toObject();
        const QString numero = newest.value(QStringLiteral("Numero")).toString();
        ASSERT_NE(numero, firstNumero);
        EXPECT_EQ(newest.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        const QDir folder(lab.filePath(numero));
        EXPECT_EQ(folder.entryList(QDir::Files).size(), 3) << numero.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
        EXPECT_TRUE(lab.entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs).isEmpty());
        EXPECT_TRUE(lab.entryList(QDir::Files).isEmpty()) << "nothing in the lab's root";

        // The order sent before: its record and every file as they were.
        EXPECT_EQ(orders.value(QString::number(firstId)).toObject().value(QStringLiteral("status_history")).toArray(),
                  QJsonArray({ "ECC", "CRE" }));
        for (const auto& [path, bytes] : firstFiles)
            EXPECT_TRUE(testsupport::readAll(path) == bytes) << path.toStdString();
        EXPECT_EQ(QDir(lab.filePath(firstNumero)).entryList(QDir::Files), firstPictures);
    }
    fWindow = nullptr;
}

// An order comes back from its backup at start with a record saying its
// prints were filed, confirmed and paid under a lab number that the lab's
// history shows at the very second of the recorded post, while the lab's
// folder of that number does not hold what the record gave it: the prints
// may be at the lab, nothing confirms they are this order's. Sent, nothing
// of them is posted nor filed; the customer reads in his language that his
// order is kept for the staff, never that it was sent; the order stays in
// the kiosk, not archived, its backup naming the held part, and the store's
// log says it in one line.
TEST_F(SendRoadTest, APartThatMayBeAtTheLabUnconfirmedIsHeldAndTheOrderKeptForTheStaff)
{
    auto w = std::make_unique<SendNavi>(fCfg.get(), World());
    startKiosk(*w);
    w->Connection().SetConnectionMode(20);
    ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
    send(*w);
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(*w);
    const QJsonObject sentBefore = storedOrders();
    ASSERT_EQ(sentBefore.size(), 1);
    const QJsonObject first = sentBefore.begin()->toObject();
    const QString firstPosted = first.value(QStringLiteral("order")).toObject().value(QStringLiteral("DateCommande")).toString();
    const QStringList archived = QDir(fCfg->CalcOrderArchivePath()).entryList({ QStringLiteral("*.qzo") }, QDir::Files);

    // Made a minute before that post (its backup restored later).
    ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
    w->GetOrder()->SetDateOrder(TXSDateTime::FromXS(firstPosted).AsDateTime().addSecs(-60));
    TOrderSendProgress::Item& item = w->GetOrder()->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr });
    item.posted = item.filed = item.validated = item.paid = true;
    item.labId = first.value(QStringLiteral("Id")).toInt();
    item.numero = first.value(QStringLiteral("Numero")).toString();
    item.postDate = firstPosted;
    w->GetOrder()->SetDirty();
    w->OnBackupAuto(true);
    fWindow = nullptr;
    w.reset();

    w = std::make_unique<SendNavi>(fCfg.get(), World());
    w->stickPlug(fPictures.path());
    startKiosk(*w);
    ASSERT_TRUE(waitFor([&] { return !w->GetOrder()->IsEmpty(); }, 60000)) << "the order came back";
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(*w, QStringLiteral("de")));
    w->Connection().SetConnectionMode(20);
    TPrintOrder* order = w->GetOrder();
    const int pictures = order->ImageUsedCount();
    const qsizetype keptForStaff = fLog.Text().count(QStringLiteral("kept for the staff"));
    send(*w);
    EXPECT_EQ(heldMessageRead(*w, QStringLiteral("order-kept-for-staff-de")),
              QStringLiteral("Ihre Bestellung konnte nicht vollständig gesendet werden. Sie bleibt am Terminal "
                             "gespeichert: Bitte wenden Sie sich an das Personal."));

    EXPECT_EQ(storedOrders().size(), 1) << "nothing posted";
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(*w);
    EXPECT_EQ(w->GetOrder(), order) << "the order stays in the kiosk";
    EXPECT_EQ(order->ImageUsedCount(), pictures);
    EXPECT_EQ(QDir(fCfg->CalcOrderArchivePath()).entryList({ QStringLiteral("*.qzo") }, QDir::Files), archived)
        << "not archived as sent";
    EXPECT_TRUE(testsupport::readAll(fCfg->GetFileOrderBackupPath()).contains("<SendProgressItem.Held"))
        << "the backup names the held part";
    EXPECT_EQ(fLog.Text().count(QStringLiteral("kept for the staff")) - keptForStaff, 1) << "one log line";

    // The customer leaves: his session ends, the order held for the staff
    // is kept where they find it, naming the held part, apart from the
    // backups the kiosk keeps aside in turn (a later damaged backup does not
    // push it out).
    ASSERT_NO_FATAL_FAILURE(heldOrderLeftByHome(*w, QStringLiteral("order-kept-for-staff-home-de")));
    const QDir aside(QDir(fCfg->CalcOrderBackupPath()).filePath(QStringLiteral("Set aside")));
    EXPECT_TRUE(aside.entryList({ QStringLiteral("OrderBackup_*.qzo") }, QDir::Files).isEmpty())
        << "not among the backups kept aside in turn";
    const QDir held(aside.filePath(QStringLiteral("Held")));
    const QStringList keptHeld = held.entryList({ QStringLiteral("OrderBackup_*.qzo") }, QDir::Files);
    ASSERT_EQ(keptHeld.size(), 1) << held.path().toStdString();
    EXPECT_TRUE(testsupport::readAll(held.filePath(keptHeld.first())).contains("<SendProgressItem.Held"));
    EXPECT_FALSE(QFileInfo::exists(fCfg->GetFileOrderBackupPath())) << "the next customer starts afresh";
    fWindow = nullptr;
}

// At home the lab takes the post of the prints and its answer is lost; the
// customer tries again: the lab holds an order of that second unfiled, which
// nothing the program reads back tells from another computer's post of the
// account. The part is held: nothing is posted twice, the customer reads in
// his language that his order stays on his computer to be tried again later,
// with the shop's contact, and the order stays. When he loads the order he
// saved before, he is not told he would lose this one: it is kept among the
// saved orders, where "Load" finds it.
TEST_F(SendRoadTest, AtHomeAnOrderHeldInPartStaysOnTheComputerWithTheShopsContact)
{
    shopSetUp(fSim, *fCfg, "N");
    auto w = std::make_unique<SendNavi>(fCfg.get(), World());
    startKiosk(*w);
    ASSERT_FALSE(w->IsKiosk());
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(*w, QStringLiteral("de")));
    w->Connection().SetConnectionMode(10);
    ASSERT_NO_FATAL_FAILURE(fillOrder(*w));
    TPrintOrder* order = w->GetOrder();
    // A copy kept with "Save" before the send.
    w->orderChanged();
    QAction* save = w->Action(QStringLiteral("ActionSaveOrder"));
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    ASSERT_FALSE(answerMessage(*w).isEmpty()) << "the copy's name is told";
    const QDir saved(fCfg->CalcOrderBackupPath());
    const QStringList copies = saved.entryList({ QStringLiteral("*.qzo") }, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QFileInfo(copies.first()).completeBaseName();
    testsupport::labServiceControl(fSim, { { "cmd", "answer" }, { "answer", "silent" },
                                           { "operation", "PasserCommande" }, { "times", 1 } });
    send(*w);
    ASSERT_FALSE(answerMessage(*w).isEmpty()) << "the lost answer is told";
    ASSERT_EQ(storedOrders().size(), 1) << "the lab took the post";
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(*w);

    const qsizetype kept = fLog.Text().count(QStringLiteral("kept for the staff"));
    termsAcceptIfAsked(*w);
    send(*w);
    const QString said = heldMessageRead(*w, QStringLiteral("order-held-at-home-de"));
    const QJsonObject lab = testsupport::labServiceControl(fSim, { { "cmd", "data" } }).value(QStringLiteral("data")).toObject();
    const QString email = lab.value(QStringLiteral("photographer")).toObject().value(QStringLiteral("Email")).toString();
    ASSERT_FALSE(email.isEmpty());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Ihre Bestellung konnte nicht vollständig gesendet werden. Sie bleibt auf "
                                               "diesem Computer gespeichert: Bitte versuchen Sie es später erneut.\n"
                                               "Wenn sie sich weiterhin nicht senden lässt, wenden Sie sich bitte an "
                                               "das Geschäft: ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(email)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Personal"))) << "no staff at home";
    EXPECT_EQ(storedOrders().size(), 1) << "nothing posted twice";
    EXPECT_EQ(fLog.Text().count(QStringLiteral("kept for the staff")) - kept, 1) << "one log line";
    ASSERT_TRUE(waitFor([&] { return currentTab(*w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(*w);
    EXPECT_EQ(w->GetOrder(), order) << "the order stays";

    // The customer loads the copy he saved: nothing warns him that the
    // order on the screen would be lost, and it is not: it is kept among
    // his saved orders, the copy in its place.
    const QStringList before = saved.entryList({ QStringLiteral("*.qzo") }, QDir::Files);
    QAction* load = w->Action(QStringLiteral("ActionLoadOrder"));
    ASSERT_TRUE(load && load->isEnabled());
    load->trigger();
    QComboBox* combo = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* c : w->findChildren<QComboBox*>(QStringLiteral("ComboBoxPopupLoadOrderBackup")))
            if (c->isVisible())
                combo = c;
        return combo != nullptr;
    })) << shown(*w);
    for (QLabel* warn : w->findChildren<QLabel*>(QStringLiteral("LabelPopupLoadOrderBackup")))
        EXPECT_FALSE(warn->isVisible()) << warn->text().toStdString();
    combo->setCurrentIndex(combo->findData(copy));
    ASSERT_GE(combo->currentIndex(), 0);
    w->grab().save(QStringLiteral("/tmp/shots/order-held-at-home-load-de.png"));
    QTest::mouseClick(visibleButton(w.get(), "ButtonPopupLoadOrderBackupLoad"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return currentTab(*w) == WorkflowSteps::TCtrlShoppingCart.TabName() && !w->GetOrder()->IsEmpty()
            && !w->GetOrder()->SendProgress().AnyHeld();
    })) << shown(*w);
    const QStringList after = saved.entryList({ QStringLiteral("*.qzo") }, QDir::Files);
    ASSERT_EQ(after.size(), before.size() + 1) << after.join(u' ').toStdString();
    QString added;
    for (const QString& name : after)
        if (!before.contains(name))
            added = name;
    EXPECT_TRUE(testsupport::readAll(saved.filePath(added)).contains("<SendProgressItem.Held"));
    EXPECT_TRUE(load->isEnabled()) << "Load finds it";
    fWindow = nullptr;
}

// Pictures damaged on their medium once they are in the order (cut in half,
// read by the kiosk before or not): the send reads what it does not know
// whole as it is now before its first upload, uploads and posts nothing;
// the customer is back in the cart, where the damaged pictures have left the
// order (the cart prices the one left) and one message names them all; the
// send does not start again by itself, and the next send ends the order at
// the lab with the one left.
TEST_F(SendRoadTest, PicturesDamagedSinceTheyWereReadAreAllNamedBeforeTheFirstUpload)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    fillOrder(w);
    TPrintOrder* order = w.GetOrder();

    // The files the photos read: the kiosk's copies off the stick, once
    // they are made.
    TThreadTaskQueue* copies = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w)->imgCopyTaskQueue();
    ASSERT_TRUE(waitFor([&] { return !copies->Busy() && !copies->hasTasks(); })) << shown(w);
    const QStringList damaged { QStringLiteral("IMG_0001"), QStringLiteral("IMG_0003") };
    for (const QString& label : damaged) {
        QString file;
        for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
            if (auto* photo = dynamic_cast<TOrderImageFile*>(group->Image()); photo && group->ImageLabel() == label)
                file = photo->ImagePath();
        const QByteArray bytes = testsupport::readAll(file);
        ASSERT_FALSE(bytes.isEmpty()) << label.toStdString();
        ASSERT_TRUE(testsupport::writeAll(file, bytes.left(bytes.size() / 2)));
    }
    send(w);
    const QString said = answerMessage(w);
    for (const QString& label : damaged)
        EXPECT_TRUE(said.contains(label)) << "one message names every damaged picture: " << said.toStdString();
    ASSERT_TRUE(waitFor([&] {
        return currentTab(w) == WorkflowSteps::TCtrlShoppingCart.TabName() && !w.WebSvcQueue()->Busy()
            && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
    })) << shown(w);
    EXPECT_EQ(fLog.Text().count(QStringLiteral("TCtrlImgSend: send failed")), 1) << "sent again by itself";
    EXPECT_EQ(w.GetOrder(), order) << "the order stays";
    EXPECT_TRUE(storedOrders().isEmpty()) << "nothing posted";
    for (const QString& folder : QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs))
        EXPECT_TRUE(QDir(fSim.folder() + QLatin1Char('/') + folder).entryList(QDir::Files).isEmpty())
            << "nothing uploaded before the damaged pictures were known: " << folder.toStdString();

    // The damaged pictures have left the order: the customer is back at the
    // cart, which prices the one print left, and reads nothing more.
    for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
        EXPECT_FALSE(damaged.contains(group->ImageLabel())) << group->ImageLabel().toStdString();
    EXPECT_EQ(order->ImagesSelectionneesTirage().Count(), 1);
    auto* cart = dynamic_cast<TCtrlShoppingCart*>(w.ActiveStep().get());
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->TextShoppingCartSubTotal->text(),
              OrderingText("Subtotal: %s").Text({ w.priceToStr(order->totalPrice(), true) }));
    EXPECT_EQ(cart->Lines().size(), 1u);
    EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << "one message";
    // The next send ends it.
    ASSERT_NO_FATAL_FAILURE(photosKnown(w));
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QString numero = orders.begin()->toObject().value(QStringLiteral("Numero")).toString();
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 1) << folder.entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
}


// A send that fails before any print reached the lab leaves nothing at the
// lab, however often the customer tries: no empty upload folder per try.
// Two pictures are damaged on the stick before they are put in the order.
// They leave the order and are named before the first upload (by the check
// beside the customer, the cart's Next or the send, whichever finds them);
// the send after that ends the order with the third picture, and no upload
// folder is left over.
TEST_F(SendRoadTest, FailedSendsLeaveNoEmptyFolderAtTheLab)
{
    // The two pictures are damaged on the stick before they are put in the
    // order: the kiosk copies a used picture off its medium in the
    // background, and a copy made before the damage would print whole.
    const QStringList damaged { QStringLiteral("IMG_0001"), QStringLiteral("IMG_0002") };
    for (const QString& label : damaged) {
        const QString file = QDir(fPictures.path()).filePath(label + QStringLiteral(".jpg"));
        const QByteArray bytes = testsupport::readAll(file);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(testsupport::writeAll(file, bytes.left(bytes.size() / 2)));
    }
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    fillOrder(w);
    TPrintOrder* order = w.GetOrder();
    const auto inOrder = [&](const QString& label) {
        for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
            if (group->ImageLabel() == label)
                return true;
        return false;
    };
    const auto brokenInOrder = [&] {
        for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
            for (TImageTirageData* format : group->LstFormats())
                if (!format->IsImageValid())
                    return true;
        return false;
    };
    const QDir lab(fSim.folder());
    // The customer in the cart goes on while it holds a photo found broken:
    // the photo leaves the order and is named; the cart stays, with the new
    // total.
    const auto takeOutBroken = [&] {
        while (brokenInOrder()) {
            QPushButton* go = nullptr;
            ASSERT_TRUE(waitFor([&] { return (go = visibleButton(&w, "ButtonShoppingCartOrder")) != nullptr; }))
                << shown(w);
            QTest::mouseClick(go, Qt::LeftButton);
            QPushButton* yes = nullptr;
            QString named;
            // (named once it has left the order)
            ASSERT_TRUE(waitFor([&] {
                yes = visibleButton(&w, "ButtonMsgBox1");
                for (const QString& label : damaged)
                    if (yes && shown(w).find(label.toStdString()) != std::string::npos)
                        named = label;
                return !named.isEmpty();
            })) << shown(w);
            QTest::mouseClick(yes, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] {
                return !inOrder(named) && visibleButton(&w, "ButtonMsgBox1") == nullptr && !w.GuiTaskQueue()->hasTasks();
            })) << shown(w);
            EXPECT_EQ(currentTab(w), WorkflowSteps::TCtrlShoppingCart.TabName());
        }
    };
    int failed = 0;
    for (;;) {
        ASSERT_NO_FATAL_FAILURE(takeOutBroken());
        if (!inOrder(damaged[0]) && !inOrder(damaged[1]))
            break;
        SCOPED_TRACE(++failed);
        ASSERT_LE(failed, damaged.size());
        send(w);
        const QString said = answerMessage(w);
        EXPECT_TRUE(std::any_of(damaged.begin(), damaged.end(), [&](const QString& l) { return said.contains(l); }))
            << said.toStdString();
        ASSERT_TRUE(waitFor([&] {
            return currentTab(w) == WorkflowSteps::TCtrlShoppingCart.TabName() && !w.WebSvcQueue()->Busy()
                && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
        })) << shown(w);
        EXPECT_EQ(w.GetOrder(), order) << "the order stays";
        const QStringList folders = lab.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : folders)
            EXPECT_FALSE(QDir(lab.filePath(name)).isEmpty()) << "an empty folder at the lab: " << name.toStdString();
        // A print made and uploaded before the failure (the prints are made
        // side by side) stays in the send's upload folder, which the next
        // try takes up again: one such folder at most, never one per try.
        EXPECT_LE(lab.entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs).size(), 1)
            << lab.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u' ').toStdString();
    }
    EXPECT_EQ(failed, 1) << "one send names every damaged picture";
    EXPECT_TRUE(storedOrders().isEmpty()) << "nothing posted";

    // Without the damaged pictures the order goes.
    ASSERT_NO_FATAL_FAILURE(photosKnown(w));
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QString numero = orders.begin()->toObject().value(QStringLiteral("Numero")).toString();
    EXPECT_EQ(QDir(lab.filePath(numero)).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(lab.entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs).isEmpty());
}

// The order history in German, the language whose column headings run
// longest ("Bestellnummer"), reads whole on both screens: no heading or
// line cut by its column or running into the next.
TEST_F(SendRoadTest, HistoryReadsWholeInGermanOnBothScreens)
{
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.resize(1280, 800);
    ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QStringLiteral("de")));
    w.Action(QStringLiteral("ActionMyOrders"))->trigger();
    TCtrlMyOrders* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        popup = dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get());
        return popup && popup->RowCount() > 0 && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks()
            && !w.LayoutWaiting()->isVisible();
    })) << shown(w);
    auto* heading = w.findChild<QLabel*>(QStringLiteral("LayoutMyOrdersColOrderNumberHeader"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Bestellnummer"));
    for (const QSize size : { QSize(1280, 800), QSize(1920, 1080) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        w.resize(size);
        EXPECT_TRUE(waitFor([&] { return testsupport::textFitProblems(popup->GroupBoxMyOrders.get()).isEmpty(); }, 5000))
            << testsupport::textFitProblems(popup->GroupBoxMyOrders.get()).join(QLatin1Char('\n')).toStdString();
        w.grab().save(QStringLiteral("/tmp/shots/my-orders-de-%1.png").arg(size.width()));
    }
}

// The order history of a customer on line: the order sent from this
// computer can be loaded again (its archive is here), the lab's older ones
// cannot; the loaded order goes to the cart and, sent again, is a new order
// at the lab. An archive gone since the list was built loses its button.
TEST_F(SendRoadTest, HistoryLoadsTheArchivedOrderIntoTheCartToOrderItAgain)
{
    // The desktop program of a customer on line.
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    ASSERT_EQ(w.QzConnectionMode(), 10);
    fillOrder(w);
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    ASSERT_EQ(storedOrders().size(), 1);
    const QString numero = storedOrders().begin()->toObject().value(QStringLiteral("Numero")).toString();
    const QString archive = QDir(fCfg->CalcOrderArchivePath()).filePath(numero + QStringLiteral(".qzo"));
    ASSERT_TRUE(QFileInfo::exists(archive));

    auto openHistory = [&] {
        QAction* history = w.Action(QStringLiteral("ActionMyOrders"));
        ASSERT_TRUE(history && history->isEnabled());
        history->trigger();
        ASSERT_TRUE(waitFor([&] {
            auto* popup = dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get());
            return popup && popup->RowCount() > 0 && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
        })) << shown(w);
    };
    auto loadButtons = [&] {
        QList<QPushButton*> shownButtons;
        for (QPushButton* b : w.findChildren<QPushButton*>(QStringLiteral("ButtonMyOrdersLoad")))
            if (b->isVisible())
                shownButtons << b;
        return shownButtons;
    };
    openHistory();
    ASSERT_FALSE(HasFatalFailure());
    auto* popup = dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get());
    ASSERT_GT(popup->RowCount(), 1) << "the lab's older orders are listed too";
    ASSERT_EQ(loadButtons().size(), 1) << "only the order archived here can be loaded";
    ASSERT_EQ(popup->LoadButtons().size(), 1);
    EXPECT_EQ(popup->LoadButtons()[0]->HistoConsoCommande()->Numero(), numero);
    // The list says what it is, gives each order's total (the newest, sent
    // here, first) and can be left with Close or Esc.
    // Its title is the card's own, as on every popup, and the list and
    // Close lie on that card, not on the dimmed screen beneath.
    EXPECT_TRUE(popup->GroupBoxMyOrders->isVisible());
    EXPECT_EQ(popup->GroupBoxMyOrders->title(), QStringLiteral("My Orders"));
    for (QWidget* on : { static_cast<QWidget*>(popup->VertScrollBoxMyOrder.get()),
                         static_cast<QWidget*>(popup->ButtonMyOrdersClose.get()) }) {
        EXPECT_TRUE(popup->GroupBoxMyOrders->isAncestorOf(on)) << on->objectName().toStdString();
        EXPECT_TRUE(popup->GroupBoxMyOrders->rect().contains(on->geometry())) << on->objectName().toStdString();
    }
    const double cost = storedOrders().begin()->toObject().value(QStringLiteral("cost")).toDouble();
    ASSERT_GT(cost, 0);
    auto* total = w.findChild<QLabel*>(QStringLiteral("TextMyOrders4_0"));
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->isVisible());
    EXPECT_EQ(total->text(), w.priceToStr(Money::FromDouble(cost), true));
    EXPECT_TRUE(popup->ButtonMyOrdersClose->isVisible());
    ASSERT_TRUE(waitFor([&] { return !w.LayoutWaiting()->isVisible(); })) << "the list is there";
    w.grab().save(QStringLiteral("/tmp/shots/my-orders.png"));
    w.activateWindow();
    QTest::keyClick(popup->VertScrollBoxMyOrder.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << "Esc closes the list";
    openHistory();
    ASSERT_FALSE(HasFatalFailure());
    popup = dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get());
    QTest::mouseClick(popup->ButtonMyOrdersClose.get(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << "Close closes the list";
    openHistory();
    ASSERT_FALSE(HasFatalFailure());

    // Loading asks first; OK brings the order into the cart.
    QTest::mouseClick(loadButtons()[0], Qt::LeftButton);
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; })) << shown(w);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlShoppingCart.TabName(); }, 30000))
        << shown(w);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0; })) << shown(w);
    EXPECT_EQ(w.GetOrder()->usedImagesList().Count(), 3);
    EXPECT_TRUE(w.GetOrder()->SendProgress().IsEmpty()) << "a new order, not the sent one";

    // Sent again, it is a second order at the lab.
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);
    EXPECT_EQ(storedOrders().size(), 2);

    // Both archives are here now; one of them goes away while the list is
    // open: its button goes too, with a word to the customer.
    openHistory();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(loadButtons().size(), 2);
    ASSERT_TRUE(QFile::remove(archive));
    QPushButton* gone = nullptr;
    for (TLoadButton* b : dynamic_cast<TCtrlMyOrders*>(w.Popups().popupShownGet(0).get())->LoadButtons())
        if (b->HistoConsoCommande()->Numero() == numero)
            gone = b;
    ASSERT_NE(gone, nullptr);
    QTest::mouseClick(gone, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") != nullptr; })) << shown(w);
    EXPECT_NE(shown(w).find("The archive of this ordre was not found"), std::string::npos) << shown(w);
    QTest::mouseClick(visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return loadButtons().size() == 1; }));
}

} // namespace


// A phone stores a photo taken in portrait turned, with its orientation in
// Exif. Whatever the orientation (1 to 8), a print whose crop the customer
// moved, zoomed and turned reaches the lab as the same photo stored upright
// does with the same crop, pixel for pixel.
TEST_F(SendRoadTest, EveryExifOrientationWithAMovedCropReachesTheLabAsTheUprightPhoto)
{
    // The photo as the customer sees it: 1200 x 1600, stored 1600 x 1200
    // when turned a quarter.
    const QImage upright = testsupport::wavingPhoto(1200, 1600);
    QTemporaryDir phone;
    QStringList names { QStringLiteral("IMG_2000.jpg") };
    ASSERT_TRUE(upright.save(QDir(phone.path()).filePath(names.first()), "JPG", 97));
    for (const testsupport::ExifOrientation& o : testsupport::kExifOrientations) {
        const QImage unmirrored = o.mirrored ? upright.mirrored(true, false) : upright;
        const QImage stored = unmirrored.transformed(QTransform().rotate(-90.0 * o.quarterTurns));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(stored.save(&buffer, "JPG", 97));
        const QString name = QStringLiteral("IMG_200%1.jpg").arg(o.tag);
        ASSERT_TRUE(testsupport::writeAll(QDir(phone.path()).filePath(name), testsupport::withExifOrientation(bytes, o.tag)));
        names << name;
    }

    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    w.Connection().SetConnectionMode(20);
    orderFill(w, QDir(phone.path()), names);
    TPrintOrder* order = w.GetOrder();
    // Each print's crop as the image editor leaves it: the frame turned,
    // the photo zoomed in and moved sideways in it.
    int cropped = 0;
    for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage())
        for (TImageTirageData* print : group->LstFormats()) {
            TImageEffects* fx = print->Effects();
            ASSERT_NE(fx, nullptr);
            ASSERT_EQ(print->ImageSource()->ImageSize(), QSizeF(1200, 1600)) << group->ImageLabel().toStdString();
            fx->GroupOpStart();
            fx->SetRotateFrame(!fx->RotateFrame());
            fx->ZoomMultiply(1.6f);
            fx->SetOffset(QPointF(14, -9));
            fx->framingCorrect(print->ImageSource()->ImageSize(), print->GetImageSizeInMm(&w),
                               print->ImageRotateIfBetter(), false);
            fx->GroupOpEnd();
            ++cropped;
        }
    ASSERT_EQ(cropped, names.size());
    send(w);
    ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
        << shown(w);

    const QJsonObject orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    const QDir folder(fSim.folder() + QLatin1Char('/')
                      + orders.begin()->toObject().value(QStringLiteral("Numero")).toString());
    const QStringList atLab = folder.entryList(QDir::Files);
    ASSERT_EQ(atLab.size(), names.size()) << atLab.join(u' ').toStdString();
    // The lab's files (scrambled on line) are named by the print, not by
    // the photo: each is held against the first, so that every one is
    // within twice the codec's rounding of the upright photo's print.
    const QImage expected = labPicture(folder.filePath(atLab.first())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull());
    for (const QString& file : atLab.mid(1)) {
        SCOPED_TRACE(file.toStdString());
        const QImage print = labPicture(folder.filePath(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(print.size(), expected.size());
        int worst = 0;
        qint64 sum = 0;
        for (int y = 0; y < print.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(print.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < print.width(); ++x) {
                const int d = std::max({ qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                         qAbs(qBlue(a[x]) - qBlue(b[x])) });
                worst = std::max(worst, d);
                sum += d;
            }
        }
        EXPECT_LE(worst, 24) << "largest difference of a channel";
        EXPECT_LT(double(sum) / (double(print.width()) * print.height()), 3.5) << "mean difference";
    }
}
