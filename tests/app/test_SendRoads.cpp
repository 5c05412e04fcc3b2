// The road of an order from the sending step to the lab, local folders or
// an archive, on the program's window against the lab simulator: an order
// of prints made from pictures in a folder is sent by the sending step in
// each connection mode; the test waits on the window's queues, never on time.
#include "AppTestSupport.h"
#include "BarcodeReaders.h"
#include "DriveFakes.h"
#include "LabServiceSim.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "UAppStyle.h"
#include "UCatalogueLists.h"
#include "UCtrlImgSend.h"
#include "UOrderImageFile.h"
#include "UOrderSend.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UPrintOrderReceipt.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UTirageProduct.h"
#include "UWorkflowSteps.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonArray>
#include <QPainter>
#include <QPrinter>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

using testsupport::waitFor;

namespace {

class SendNavi : public TMainNavi {
public:
    SendNavi(TConfig* cfg, std::shared_ptr<mediafakes::FakeVolumes> volumes)
        : TMainNavi(cfg)
        , fVolumes(std::move(volumes))
    {
    }
    QWidget* toolBar() const { return fTopToolBar; }

protected:
    TQzfsRootSources mediaSources() override
    {
        TQzfsRootSources s;
        s.volumes = fVolumes;
        return s;
    }

private:
    std::shared_ptr<mediafakes::FakeVolumes> fVolumes;
};

QString currentTab(TMainNavi& w)
{
    return w.TabControlMain()->currentWidget()->objectName();
}

// What the window shows: its tab and the texts of its visible labels and
// group boxes (a failure's message box among them).
std::string shown(TMainNavi& w)
{
    QStringList texts { currentTab(w) };
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            texts << l->text();
    for (QGroupBox* b : w.findChildren<QGroupBox*>())
        if (b->isVisible() && !b->title().isEmpty())
            texts << b->title();
    return texts.join(QStringLiteral(" | ")).toStdString();
}

class SendRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        fCfg->SetServerUrl(fSim.baseUrl() + QLatin1Char('/'));
        fCfg->SetLogin(QStringLiteral("kiosk-demo"));
        fCfg->SetPassword(QStringLiteral("secret"));
        fCfg->SetBluetoothMode(TBluetoothMode::BluetoothDisabled);
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                               { "values", QJsonObject { { "BorneModeCommunication", "L" } } } });
        // The transfer page is the simulator's.
        testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "photographer" },
                                               { "values", QJsonObject { { "ServeurFtpOrHttp",
                                                                           QStringLiteral("127.0.0.1:%1").arg(fSim.port()) },
                                                                         // Local orders named by number, computer and date.
                                                                         { "KioskOrderNaming", 0 } } } });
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
        for (int i = 1; i <= 3; ++i) {
            QImage img(1200, 800, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 90, 200, 220));
            ASSERT_TRUE(img.save(fPictures.filePath(QStringLiteral("IMG_000%1.jpg").arg(i)), "JPG", 90));
        }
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
        // Styled as the program styles it: the screenshots show what a
        // customer sees.
        w.setStyleSheet(TAppStyle::StyleSheet());
        w.resize(1280, 800);
        w.show();
        const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == home; }, 60000)) << currentTab(w).toStdString();
        ASSERT_TRUE(waitFor([&] { return w.getProductVisibility(pvt_all) == pvm_visible; }, 60000));
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && !w.GuiTaskQueue()->hasTasks(); }));
        ASSERT_NE(w.GetOrder(), nullptr);
    }

    // Two lab prints of the first lab format: the three pictures of the
    // folder, the first one twice.
    void fillOrder(SendNavi& w)
    {
        TPrintOrder* order = w.GetOrder();
        Tirage2* format = nullptr;
        for (Tirage2* t : *w.GetWebSvcPrintProducts())
            if (!format && t->Channel() != 0 && t->ImprimanteBorneNomWindows().isEmpty())
                format = t;
        ASSERT_NE(format, nullptr);
        TTirageProduct* product = order->TirageProductAdd(format, 1);
        for (int i = 1; i <= 3; ++i) {
            const QString path = fPictures.filePath(QStringLiteral("IMG_000%1.jpg").arg(i));
            auto* img = new TOrderImageFile(QStringLiteral("/media/usb/DCIM/IMG_000%1.jpg").arg(i), path);
            TOrderImageBase* own = product->ImageUsedAdd(img);
            if (own != img)
                delete img;
        }
        order->SetConsumerName(QStringLiteral("Martin"));
        order->SetDateOrder(QDateTime::currentDateTime());
        order->SetSendType(TSendType::stUpload);
        order->markAsUsed();
    }

    // The step runs until the window is back on home with a new order, or
    // back on the recap after a failure.
    void send(SendNavi& w)
    {
        w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlImgSend.TabName(); }, 30000));
        ASSERT_TRUE(waitFor(
            [&] {
                auto* step = dynamic_cast<TCtrlImgSend*>(w.ActiveStep().get());
                return (!step || step->State() == TImgSendState::issEnded || step->State() == TImgSendState::issFailed)
                    && !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks() && !w.GuiTaskQueue()->hasTasks();
            },
            120000));
        ASSERT_TRUE(waitFor([&] { return w.toolBar()->isEnabled(); }, 30000)) << "the tool bar is back";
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

    QJsonObject storedOrders()
    {
        return testsupport::labServiceControl(fSim, { { "cmd", "data" } })
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("shop"))
            .toObject()
            .value(QStringLiteral("orders"))
            .toObject();
    }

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

} // namespace
