// The road of an order from the sending step to the lab, local folders or
// an archive, on the program's window against the lab simulator: an order
// of prints made from pictures in a folder is sent by the sending step in
// each connection mode; the test waits on the window's queues, never on time.
#include "BarcodeReaders.h"
#include "LogCapture.h"
#include "SendRoadSupport.h"
#include "history/UCtrlMyOrders.h"
#include "UOrderSend.h"
#include "UPopupPanel.h"
#include "UPrintOrderReceipt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <iostream>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class SendRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        shopSetUp(fSim, *fCfg);
        TOrderSend::SetPrinterFactory([this](const QString&) {
            auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(fPictures.filePath(QStringLiteral("printer.pdf")));
            return printer;
        });
        // The receipt as the shop's printer would print it, read back by a
        // bar code reader.
        TCtrlImgSend::ReceiptPrinter = [this](TReceipt& r) {
            ++fReceipts;
            fReceiptNumbers.clear();
            for (TReceiptOrder* block : r.orderList())
                fReceiptNumbers << block->number();
            QImage page(800, 2400, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter p(&page);
            r.paintReceipt(p, 203, 600);
            p.end();
            fReceiptPng = fPictures.filePath(QStringLiteral("receipt%1.png").arg(fReceipts));
            page.save(fReceiptPng);
            if (fWindow && !qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
                QDir().mkpath(QStringLiteral("/tmp/shots"));
                fWindow->grab().save(QStringLiteral("/tmp/shots/sending-step.png"));
            }
        };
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
            for (const QString& line : fLog.Text().split(QLatin1Char('\n')))
                if (line.contains(QStringLiteral("ERROR")) || line.contains(QStringLiteral("FATAL")))
                    std::cerr << line.toStdString() << '\n';
        TOrderSend::SetPrinterFactory(nullptr);
        TCtrlImgSend::ReceiptPrinter = nullptr;
        fWindow = nullptr;
    }

    void startKiosk(SendNavi& w)
    {
        fWindow = &w;
        windowStart(w);
    }
    void fillOrder(SendNavi& w) { orderFill(w, QDir(fPictures.path())); }
    void send(SendNavi& w) { sendRun(w); }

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

    std::shared_ptr<mediafakes::FakeVolumes> fVolumes = std::make_shared<mediafakes::FakeVolumes>();
    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fPictures;
    SendNavi* fWindow = nullptr;
    int fReceipts = 0;
    QStringList fReceiptNumbers;
    QString fReceiptPng;
};

TEST_F(SendRoadTest, KioskOnLineTheLabHoldsTheOrderAndTheReceiptCarriesItsNumber)
{
    SendNavi w(fCfg.get(), fVolumes);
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

    // The receipt was printed once, after posting, with the lab's number,
    // which its bar code gives back.
    EXPECT_EQ(fReceipts, 1);
    EXPECT_EQ(fReceiptNumbers, QStringList({ numero }));
    EXPECT_TRUE(readers::zbar(fReceiptPng).contains(numero)) << readers::zbar(fReceiptPng).join(u',').toStdString();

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

TEST_F(SendRoadTest, KioskOffLineWritesOneArchivePerSendNamedByDay)
{
    SendNavi w(fCfg.get(), fVolumes);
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
    EXPECT_EQ(fReceipts, 2);
}

TEST_F(SendRoadTest, KioskLocalModeFillsTheReadyFolder)
{
    SendNavi w(fCfg.get(), fVolumes);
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
    EXPECT_EQ(fReceiptNumbers, QStringList({ local[0] })) << "the receipt names the local order";
    EXPECT_TRUE(storedOrders().isEmpty());
}

TEST_F(SendRoadTest, TransferPageDownThenBackPostsEachSubOrderOnce)
{
    SendNavi w(fCfg.get(), fVolumes);
    startKiosk(w);
    w.Connection().SetConnectionMode(10);
    fillOrder(w);
    TPrintOrder* order = w.GetOrder();

    // The page is down: the connection test fails, the mode goes off line,
    // the customer reads why, back on the recap with the tool bar.
    ASSERT_TRUE(fSim.addFault({ { "kind", "reply" }, { "status", 503 }, { "path", "/FileTransfer.aspx" } }));
    send(w);
    EXPECT_EQ(w.QzConnectionMode(), 11);
    EXPECT_TRUE(answerMessage(w).contains(QStringLiteral("Please connect to internet.")));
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
    EXPECT_FALSE(answerMessage(w).isEmpty()) << "the customer reads why";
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
    EXPECT_EQ(fReceipts, 0) << "no receipt off the kiosk";
}

// The order history of a customer on line: the order sent from this
// computer can be loaded again (its archive is here), the lab's older ones
// cannot; the loaded order goes to the cart and, sent again, is a new order
// at the lab. An archive gone since the list was built loses its button.
TEST_F(SendRoadTest, HistoryLoadsTheArchivedOrderIntoTheCartToOrderItAgain)
{
    // The desktop program of a customer on line.
    shopSetUp(fSim, *fCfg, "N");
    SendNavi w(fCfg.get(), fVolumes);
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
    if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
        w.grab().save(QStringLiteral("/tmp/shots/my-orders.png"));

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
