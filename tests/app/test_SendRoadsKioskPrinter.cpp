// Prints at the kiosk, on the program's window against the lab simulator and
// the test's own CUPS print service (the demonstration's, with its kiosk
// printer installed as a store installs the lab's "DNP DS620": the queue
// "DNP_DS620" described so). The shop's kiosk works in local mode or off
// line, the modes that offer prints at the kiosk; the staff types the
// store's operator code. Each print comes out at most once, and the customer
// reads what became of his prints and receipt.
#include "LogCapture.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UOrderSend.h"
#include "UWorkflowDataProductPrint.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>

using namespace sendroads;
using testsupport::ReceiptPrinter;
using testsupport::waitFor;

namespace {

// The shop's 10 x 15 at the kiosk, on "DNP DS620".
constexpr qint32 kKioskFormat = 105;

class KioskPrinterRoadTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
        picturesMake(QDir(fPictures.path()));
        fCfg->SetKioskOffLinePath(fOffline.path());
    }
    void TearDown() override
    {
        if (HasFailure())
            fLog.PrintErrors();
    }

    // The shop's kiosk in the mode its letter gives ("L" local, "O" off
    // line), with the store's operator code.
    void shop(const char* letter)
    {
        shopSetUp(fSim, *fCfg, letter);
        operatorCodeSet(fSim);
    }

    // Goes to the send and waits for the popup that asks the store's
    // operator code; its field.
    static QLineEdit* sendUntilOperatorCode(SendNavi& w)
    {
        w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
        QLineEdit* code = nullptr;
        const bool asked = waitFor([&] {
            code = w.findChild<QLineEdit*>(QStringLiteral("EditPassWordImpBorne"));
            return code && code->isVisible();
        }, 60000);
        EXPECT_TRUE(asked) << shown(w);
        return asked ? code : nullptr;
    }

    // The kiosk on its home screen; the print workflow offers the format at
    // the kiosk.
    void start(SendNavi& w)
    {
        ASSERT_NO_FATAL_FAILURE(windowStart(w));
        ASSERT_TRUE(offered(w, kKioskFormat)) << "the kiosk printer's format is offered";
    }
    static bool offered(SendNavi& w, qint32 format)
    {
        const IArcList<Tirage2*> list
            = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->getPrintProductListNoFilter();
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i)->Id() == format)
                return true;
        return false;
    }

    // An order of kiosk prints of those photos, and lab prints of others.
    void fill(SendNavi& w, const QStringList& kiosk, const QStringList& lab = {})
    {
        const QDir pictures(fPictures.path());
        if (!kiosk.isEmpty())
            ASSERT_NO_FATAL_FAILURE(orderFill(w, pictures, kiosk, PrintsAt::kioskPrinter));
        if (!lab.isEmpty())
            ASSERT_NO_FATAL_FAILURE(orderFill(w, pictures, lab));
    }

    // The message of a failed send as the customer reads it; OK closes it.
    QString answer(SendNavi& w, const QString& shot = QString())
    {
        QPushButton* ok = nullptr;
        const bool up = waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 60000);
        EXPECT_TRUE(up) << shown(w);
        if (!up)
            return QString();
        QString said;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                said = l->text();
        if (!shot.isEmpty())
            shots(w, shot);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") == nullptr; }));
        return said;
    }
    // Screenshots of the window at both screen sizes of a kiosk.
    static void shots(SendNavi& w, const QString& name)
    {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
            w.resize(size);
            // Laid out for the size: the step's page fills the window.
            waitFor([&] {
                QWidget* page = w.TabControlMain()->currentWidget();
                return w.size() == size && page && page->mapTo(&w, QPoint(page->width(), page->height())).y() >= size.height() - 80;
            }, 5000);
            QCoreApplication::processEvents();
            w.grab().save(QStringLiteral("/tmp/shots/%1-%2.png").arg(name).arg(size.width()));
        }
    }
    bool home(SendNavi& w)
    {
        return waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); });
    }
    bool recap(SendNavi& w)
    {
        return waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); });
    }
    // The files below a folder, relative to it.
    static QStringList filesBelow(const QString& folder)
    {
        QStringList out;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // The order's kiosk prints' record.
    static const TOrderSendProgressItem* kioskRecord(SendNavi& w)
    {
        return w.GetOrder() ? w.GetOrder()->SendProgress().Find({ TSubOrderKind::sokDirectPrints }) : nullptr;
    }
    int copies() { return fCfg->GetKioskReceiptCopyNumber(); }

    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fPictures;
    QTemporaryDir fOffline;
    ReceiptPrinter& fPrinter = ReceiptPrinter::Instance();
};

// A kiosk in local mode, in German: an order of two prints at the kiosk and
// one lab print. The operator code is asked; the two prints come out of the
// kiosk printer, once each; the local order folders hold the kiosk prints'
// order (its copies in Direct) and the lab prints' order; the receipts name
// both local orders.
TEST_F(KioskPrinterRoadTest, InLocalModeKioskPrintsComeOutOnceAndTheOrderFillsTheLocalFolders)
{
    shop("L");
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    EXPECT_EQ(w.QzConnectionMode(), 21);
    ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg") },
                                 { QStringLiteral("IMG_0003.jpg") }));
    // The staff is asked for the code; the popup in the customer's language.
    QLineEdit* code = sendUntilOperatorCode(w);
    ASSERT_TRUE(code);
    EXPECT_NE(shown(w).find("Passwort"), std::string::npos) << shown(w);
    shots(w, QStringLiteral("kiosk-print-operator-code-de"));
    for (const char* name : { "ButtonPopupPwdImpBorneCancel", "EditPassWordImpBorne" }) {
        QWidget* part = w.findChild<QWidget*>(QString::fromLatin1(name));
        QWidget* box = w.findChild<QWidget*>(QStringLiteral("GroupBoxPopupPwdImpBorne"));
        ASSERT_TRUE(part && box);
        EXPECT_TRUE(QRect(QPoint(0, 0), box->size()).contains(QRect(part->mapTo(box, QPoint(0, 0)), part->size())))
            << name << " whole in the popup";
    }
    ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
    ASSERT_TRUE(home(w)) << shown(w);
    ASSERT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonPopupOrderSent") != nullptr; }, 30000)) << shown(w);
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("LabelPopupOrderSentReceipt")) == nullptr
                  || !w.findChild<QLabel*>(QStringLiteral("LabelPopupOrderSentReceipt"))->isVisible(),
              true)
        << "the receipt was printed";

    ASSERT_TRUE(fPrinter.waitForKioskPrints(2)) << fPrinter.kioskPrints().join(u' ').toStdString();
    const QStringList prints = fPrinter.kioskPrints();
    ASSERT_EQ(prints.size(), 2) << "each print once";
    for (const QString& pdf : prints) {
        EXPECT_EQ(ReceiptPrinter::pictureColours(pdf), QStringList { QStringLiteral("rgb") })
            << "one photo, in colour: " << pdf.toStdString();
        // The queue's page is not the print's shape (the tests' queue
        // names no paper: A4): the photo keeps its own.
        const QList<QSize> ppi = ReceiptPrinter::pictureResolutions(pdf);
        ASSERT_EQ(ppi.size(), 1) << pdf.toStdString();
        EXPECT_EQ(ppi[0].width(), ppi[0].height()) << "the photo stretched on the page: " << pdf.toStdString();
    }

    // Direct/<a>: the copies of the prints at the kiosk; Ready/<a>: their
    // order file; Ready/<b>: the lab print and its order file.
    const QString orders = fCfg->CalcLocalOrdersPath();
    const QStringList direct = QDir(orders + QStringLiteral("/Direct")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(direct.size(), 1);
    EXPECT_EQ(filesBelow(orders + QStringLiteral("/Direct/") + direct[0]),
              QStringList({ QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg") }));
    const QStringList ready = QDir(orders + QStringLiteral("/Ready")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(ready.size(), 2);
    EXPECT_TRUE(ready.contains(direct[0]));
    for (const QString& n : ready) {
        const QStringList files = filesBelow(orders + QStringLiteral("/Ready/") + n);
        EXPECT_TRUE(files.contains(QStringLiteral("DATA/order.xml"))) << n.toStdString();
        EXPECT_EQ(files.size(), n == direct[0] ? 1 : 2) << files.join(u' ').toStdString();
    }
    // Two receipts, each naming both local orders.
    ASSERT_TRUE(fPrinter.waitForReceipts(copies()));
    for (const QString& pdf : fPrinter.receipts())
        EXPECT_EQ(ReceiptPrinter::barCodes(pdf).size(), 2) << pdf.toStdString();
    EXPECT_TRUE(storedOrders(fSim).isEmpty()) << "nothing posted in local mode";
}

// Order A (a print at the kiosk and lab prints) meets a kiosk queue that
// refuses jobs: nothing printed, A stays with the local numbers of its
// parts, its receipt printed. The kiosk started again without A (its backup
// kept aside), order B is sent; then A is brought back and sent. B never
// gets a number A holds, B's folder keeps every file, A's lab prints fill
// A's own folder, and A's receipt is not printed a second time.
TEST_F(KioskPrinterRoadTest, InLocalModeAKeptOrdersNumbersAreNeverGivenToAnotherAcrossRestarts)
{
    const QString queue = QString::fromLatin1(ReceiptPrinter::kKioskQueue);
    shop("L");
    const QString orders = fCfg->CalcLocalOrdersPath();
    const QString backup = fCfg->GetFileOrderBackupPath();
    const QString saved = fCfg->CalcOrderBackupPath();
    const QString aside = QDir(QDir(saved.isEmpty() ? fCfg->CalcCachePath() : saved).filePath(QStringLiteral("Set aside")))
                              .filePath(QStringLiteral("OrderBackup_26-12-17_10-00-00-000.qzo"));
    const QStringList labPhotos { QStringLiteral("IMG_0002.jpg"), QStringLiteral("IMG_0003.jpg") };
    QSet<QString> numbersOfA;
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(start(w));
        ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0001.jpg") }, labPhotos));
        ASSERT_TRUE(ReceiptPrinter::setAccepting(queue, false));
        bool mended = false;
        const std::shared_ptr<void> mendAnyway(nullptr, [&](void*) {
            if (!mended)
                ReceiptPrinter::setAccepting(queue, true);
        });
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        EXPECT_TRUE(answer(w).contains(QStringLiteral("nothing was printed")));
        ASSERT_TRUE(recap(w)) << shown(w);
        mended = true;
        ASSERT_TRUE(ReceiptPrinter::setAccepting(queue, true));
        for (const TOrderSendProgressItem* item : w.GetOrder()->SendProgress().Items())
            numbersOfA.insert(item->localNumber);
        numbersOfA.remove(QString());
        ASSERT_EQ(numbersOfA.size(), 2) << "a number for each part";
        w.OnBackupAuto(true);
        w.sticksPull();
    }
    ASSERT_TRUE(fPrinter.waitForReceipts(copies()));
    const int receiptsOfA = int(fPrinter.receipts().size());
    EXPECT_EQ(receiptsOfA, copies());
    // A kept aside; the kiosk started again.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(aside).path()));
    ASSERT_TRUE(QFile::rename(backup, aside));
    QString folderOfB;
    std::map<QString, QByteArray> filesOfB;
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(start(w));
        ASSERT_TRUE(w.GetOrder()->IsEmpty());
        ASSERT_NO_FATAL_FAILURE(fill(w, {}, { QStringLiteral("IMG_0003.jpg") }));
        ASSERT_NO_FATAL_FAILURE(sendRun(w));
        ASSERT_TRUE(home(w)) << shown(w);
        for (const QString& n : QDir(orders + QStringLiteral("/Ready")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!numbersOfA.contains(n))
                folderOfB = orders + QStringLiteral("/Ready/") + n;
        ASSERT_FALSE(folderOfB.isEmpty());
        EXPECT_FALSE(numbersOfA.contains(QFileInfo(folderOfB).fileName())) << "B never gets a number A holds";
        for (const QString& f : filesBelow(folderOfB))
            filesOfB[f] = testsupport::readAll(folderOfB + QLatin1Char('/') + f);
        EXPECT_EQ(filesOfB.size(), 2u) << "B's print and order file";
        w.sticksPull();
    }
    // A brought back and sent.
    ASSERT_TRUE(QFile::rename(aside, backup));
    {
        SendNavi w(fCfg.get(), World());
        w.stickPlug(fPictures.path());
        ASSERT_NO_FATAL_FAILURE(start(w));
        ASSERT_TRUE(waitFor([&] { return !w.GetOrder()->IsEmpty(); }, 60000)) << "A came back";
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        ASSERT_TRUE(home(w)) << shown(w);
    }
    for (const auto& [f, bytes] : filesOfB)
        EXPECT_TRUE(testsupport::readAll(folderOfB + QLatin1Char('/') + f) == bytes) << f.toStdString();
    EXPECT_EQ(filesBelow(folderOfB).size(), filesOfB.size()) << "nothing of A in B's folder";
    EXPECT_FALSE(fLog.Text().contains(QStringLiteral("an earlier attempt's file goes: ") + folderOfB));
    // A's lab prints and order file in A's own folder.
    int labFolders = 0;
    for (const QString& n : numbersOfA) {
        const QStringList files = filesBelow(orders + QStringLiteral("/Ready/") + n);
        if (files.size() == labPhotos.size() + 1) {
            ++labFolders;
            EXPECT_TRUE(files.contains(QStringLiteral("DATA/order.xml")));
        }
    }
    EXPECT_EQ(labFolders, 1) << "A's lab prints in A's own folder";
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
    EXPECT_EQ(fPrinter.kioskPrints().size(), 1);
    // A's receipt once, B's once.
    EXPECT_TRUE(fPrinter.waitForReceipts(2 * copies()));
    EXPECT_EQ(fPrinter.receipts().size(), 2 * copies()) << "A's receipt is not printed again";
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the receipt was printed by an earlier attempt")));
}

// A kiosk off line: an order of prints at the kiosk alone, then one with lab
// prints. Each print comes out once; each sub-order is an archive (the
// kiosk prints' holding only their order file), the copies in Direct.
TEST_F(KioskPrinterRoadTest, OffLineKioskPrintsComeOutOnceAndEachSubOrderIsAnArchive)
{
    shop("O");
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    EXPECT_EQ(w.QzConnectionMode(), 22);
    ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0001.jpg") }));
    ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
    ASSERT_TRUE(home(w)) << shown(w);
    ASSERT_TRUE(fPrinter.waitForKioskPrints(1));
    EXPECT_EQ(QDir(fOffline.path()).entryList(QDir::Files).size(), 1);

    ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0002.jpg") }, { QStringLiteral("IMG_0003.jpg") }));
    ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
    ASSERT_TRUE(home(w)) << shown(w);
    ASSERT_TRUE(fPrinter.waitForKioskPrints(2));
    EXPECT_EQ(fPrinter.kioskPrints().size(), 2) << "each print once";
    EXPECT_EQ(QDir(fOffline.path()).entryList(QDir::Files).size(), 3) << "one archive per sub-order";
    const QStringList direct
        = QDir(fCfg->CalcLocalOrdersPath() + QStringLiteral("/Direct")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(direct.size(), 2) << "the copies of each order's prints at the kiosk";
    ASSERT_TRUE(fPrinter.waitForReceipts(2 * copies()));
    EXPECT_TRUE(storedOrders(fSim).isEmpty());
}

// The kiosk printer prints nothing of an order: its queue refuses jobs
// (cupsreject), is paused (cupsdisable), is gone, or the print service is
// stopped. The customer reads in German that nothing was printed (a print
// service that does not answer is a printer that needs the staff) and stays
// on the recap with his order; nothing comes out later (the paused job is
// cancelled). Once the printer is back, the next send prints each photo
// once.
TEST_F(KioskPrinterRoadTest, AKioskPrinterThatPrintsNothingIsToldAndTheNextSendPrintsOnce)
{
    const QString queue = QString::fromLatin1(ReceiptPrinter::kKioskQueue);
    const QString nothingPrinted = QStringLiteral(
        "Ihre Fotos konnten am Terminal nicht gedruckt werden: Es wurde nichts gedruckt. "
        "Bitte wenden Sie sich an das Personal.");
    const QString needsStaff = QStringLiteral(
        "Der Drucker des Terminals kann gerade nicht drucken und braucht das Personal. Ihr Auftrag bleibt am "
        "Terminal gespeichert: Bitte wenden Sie sich an das Personal.");
    struct Case {
        const char* name;
        std::function<bool()> breakIt;
        std::function<bool()> mend;
        QString told;
    } cases[] = {
        { "a queue refusing jobs", [&] { return ReceiptPrinter::setAccepting(queue, false); },
          [&] { return ReceiptPrinter::setAccepting(queue, true); }, nothingPrinted },
        { "a paused queue", [&] { return ReceiptPrinter::setEnabled(queue, false); },
          [&] { return ReceiptPrinter::setEnabled(queue, true); }, nothingPrinted },
        { "the printer gone", [&] { return fPrinter.setKioskPlugged(false); }, [&] { return fPrinter.setKioskPlugged(true); },
          nothingPrinted },
        { "the print service stopped", [&] { return fPrinter.setRunning(false); }, [&] { return fPrinter.setRunning(true); },
          needsStaff },
    };
    shop("L");
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    int printed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg") }));
        TPrintOrder* order = w.GetOrder();
        ASSERT_TRUE(c.breakIt());
        bool mended = false;
        const std::shared_ptr<void> mendAnyway(nullptr, [&](void*) {
            if (!mended)
                c.mend();
        });
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        EXPECT_EQ(answer(w, QStringLiteral("kiosk-printer-printed-nothing-de")), c.told);
        ASSERT_TRUE(recap(w)) << shown(w);
        EXPECT_EQ(w.GetOrder(), order) << "the order stays";
        EXPECT_FALSE(order->SendProgress().AnyDone()) << "nothing of the kiosk prints done";
        mended = true;
        ASSERT_TRUE(c.mend());
        EXPECT_TRUE(ReceiptPrinter::jobsHeld(queue).isEmpty()) << "no job left to come out later";
        EXPECT_TRUE(fPrinter.waitForKioskPrints(printed));
        EXPECT_EQ(fPrinter.kioskPrints().size(), printed) << "nothing came out";
        const QString direct = fCfg->CalcLocalOrdersPath() + QStringLiteral("/Direct");
        EXPECT_EQ(filesBelow(direct).size(), printed) << "no copy of a print that did not print";

        // The printer back, the next send prints each photo once.
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        ASSERT_TRUE(home(w)) << shown(w);
        printed += 2;
        EXPECT_TRUE(fPrinter.waitForKioskPrints(printed));
        EXPECT_EQ(fPrinter.kioskPrints().size(), printed);
        EXPECT_EQ(filesBelow(direct).size(), printed) << "a copy of each print";
    }
    const QString log = fLog.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("the queue refuses jobs"))) << "the store reads why";
    EXPECT_TRUE(log.contains(QStringLiteral("the queue is stopped: cancelled")));
    EXPECT_TRUE(log.contains(QStringLiteral("Printer not found (DNP DS620)")));
    EXPECT_TRUE(log.contains(QStringLiteral("no print queue for the printer \"DNP DS620\"")));
}

// The print service freezes (SIGSTOP, as a print server behind a stalled
// link) while an order of kiosk prints is sent, from the staff's code on.
// The window goes on serving the customer: the send ends while the service
// is still frozen, the customer reads in German that the printer needs the
// staff and his tap on OK is served; the order stays on the recap with
// nothing of it done. Once the service goes on, nothing of that send comes
// out, and the next send prints the photo once.
TEST_F(KioskPrinterRoadTest, APrintServiceFrozenDuringASendIsToldAndTheWindowServesTheCustomer)
{
    shop("L");
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0001.jpg") }));
    TPrintOrder* order = w.GetOrder();
    ASSERT_TRUE(sendUntilOperatorCode(w));

    bool frozen = fPrinter.setFrozen(true);
    ASSERT_TRUE(frozen);
    const std::shared_ptr<void> thaw(nullptr, [&](void*) {
        if (frozen)
            fPrinter.setFrozen(false);
    });
    ASSERT_TRUE(operatorCodeEnter(w, kOperatorCode));
    // The send ends though the service answers nothing.
    ASSERT_TRUE(waitFor([&] {
        auto* step = dynamic_cast<TCtrlImgSend*>(w.ActiveStep().get());
        return !step || step->State() == TImgSendState::issEnded || step->State() == TImgSendState::issFailed;
    }, 120000)) << shown(w);
    EXPECT_EQ(answer(w, QStringLiteral("kiosk-print-service-frozen-de")),
              QStringLiteral("Der Drucker des Terminals kann gerade nicht drucken und braucht das Personal. Ihr "
                             "Auftrag bleibt am Terminal gespeichert: Bitte wenden Sie sich an das Personal."));
    ASSERT_TRUE(recap(w)) << shown(w);
    EXPECT_EQ(w.GetOrder(), order) << "the order stays";
    EXPECT_FALSE(order->SendProgress().AnyDone()) << "nothing of the kiosk prints done";

    frozen = false;
    ASSERT_TRUE(fPrinter.setFrozen(false));
    EXPECT_TRUE(fPrinter.waitForKioskPrints(0));
    EXPECT_TRUE(fPrinter.kioskPrints().isEmpty()) << "nothing came out of the frozen send";
    ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
    ASSERT_TRUE(home(w)) << shown(w);
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
    EXPECT_EQ(fPrinter.kioskPrints().size(), 1) << "the photo once";
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("The print service does not answer (DNP DS620)")))
        << "the store reads why";
}

// The print service freezes (SIGSTOP, as a print server whose link stalls)
// in the middle of a kiosk print's hand-over: the service made the job and
// its document is coming in (its spool shows the document's file). The
// send screen says in German that the kiosk prints. The window keeps
// painting while the send waits on the service: a screenshot a second,
// none late by more than a few of the service's answer bounds.
// Left frozen until the send ends, the print's fate is unknown: the
// customer reads in German that the printer needs the staff (never that
// nothing printed), the order is kept for the staff with the job the kiosk
// recorded, nothing comes out while the service is frozen, and once it goes
// on the job the kiosk recorded ends there and prints at most once; a new
// send prints nothing of it. Thawed while the send waits, the customer
// reads what became of the print, and it printed once when the order was
// told sent.
TEST_F(KioskPrinterRoadTest, APrintServiceFrozenWhileAPrintsDocumentGoesIsToldAndTheWindowKeepsPainting)
{
    const QString queue = QString::fromLatin1(ReceiptPrinter::kKioskQueue);
    const QString needsStaff = QStringLiteral(
        "Der Drucker des Terminals kann gerade nicht drucken und braucht das Personal. Ihr Auftrag bleibt am "
        "Terminal gespeichert: Bitte wenden Sie sich an das Personal.");
    struct Case {
        const char* name;
        bool thawWhileSending;
    } cases[] = {
        { "left frozen until the send ends", false },
        { "thawed while the send waits", true },
    };
    // A photo of noise: its print's document is megabytes, long enough in
    // coming for the freeze to fall while it comes (a plain photo's is a
    // few kilobytes, taken whole before the freeze lands).
    {
        QImage noise(2400, 1600, QImage::Format_RGB32);
        QRandomGenerator random(127);
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                row[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        ASSERT_TRUE(noise.save(QDir(fPictures.path()).filePath(QStringLiteral("IMG_0100.jpg")), "JPG", 95));
    }
    shop("L");
    fCfg->SetLanguage(QStringLiteral("de"));
    const QString backup = fCfg->GetFileOrderBackupPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrinter.clear();
        // Each case a customer of his own: the kiosk starts on an empty order.
        QFile::remove(backup);
        SendNavi w(fCfg.get(), World());
        const std::shared_ptr<void> leave(nullptr, [&](void*) { w.sticksPull(); });
        ASSERT_NO_FATAL_FAILURE(start(w));
        ASSERT_NO_FATAL_FAILURE(fill(w, { QStringLiteral("IMG_0100.jpg") }));
        TPrintOrder* order = w.GetOrder();
        ASSERT_TRUE(sendUntilOperatorCode(w));

        ASSERT_TRUE(fPrinter.setFrozenOnDocument(true));
        bool thawed = false;
        // Whatever the case left in the queue is cleared, as the staff
        // clears it: a job left without its document waits there a quarter
        // of an hour before the service aborts it.
        const std::shared_ptr<void> thaw(nullptr, [&](void*) {
            fPrinter.setFrozenOnDocument(false);
            if (fPrinter.frozenOnDocument() && !thawed)
                fPrinter.setFrozen(false);
            ReceiptPrinter::cancelAll(queue);
        });
        // A screenshot of the window a second, taken on the window's thread:
        // when each came.
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> shotsAt;
        bool frozenShot = false;
        QTimer painter;
        QObject::connect(&painter, &QTimer::timeout, [&] {
            const QPixmap shot = w.grab();
            if (!shot.isNull())
                shotsAt.push_back(clock.elapsed());
            // The first one while the service is frozen, to look at.
            if (!frozenShot && fPrinter.frozenOnDocument())
                frozenShot = shot.save(QStringLiteral("/tmp/shots/kiosk-print-frozen-hand-over-%1.png").arg(c.thawWhileSending));
        });
        painter.start(1000);

        ASSERT_TRUE(operatorCodeEnter(w, kOperatorCode));
        ASSERT_TRUE(waitFor([&] { return fPrinter.frozenOnDocument(); }, 120000))
            << "the print's document never came: " << shown(w);
        const qsizetype shotsBefore = qsizetype(shotsAt.size());
        // While the print goes, the send screen tells the customer in his
        // language that the kiosk prints (not the rendering's last 100 %).
        ASSERT_TRUE(waitFor([&] {
            auto* box = w.findChild<QGroupBox*>(QStringLiteral("GroupBoxSendImgContent"));
            return box && box->isVisible() && box->title() == QStringLiteral("Druck auf dem Drucker des Terminals...");
        }, 10000)) << "the send screen says the kiosk prints: " << shown(w);
        auto* figure = w.findChild<QLabel*>(QStringLiteral("LabelProgressBarSendImg"));
        ASSERT_NE(figure, nullptr);
        EXPECT_FALSE(figure->text().contains(u'%')) << figure->text().toStdString();
        // The German "please wait" takes two lines: both are shown whole.
        auto* info = w.findChild<QLabel*>(QStringLiteral("LabelMainInfoSendImg"));
        ASSERT_NE(info, nullptr);
        EXPECT_GE(info->height(), info->heightForWidth(info->width())) << "the screen's text is cut";
        w.grab().save(QStringLiteral("/tmp/shots/kiosk-print-printing-de-%1.png").arg(c.thawWhileSending));
        // The job the kiosk recorded before its document went.
        const TOrderSendProgressItem* record = kioskRecord(w);
        ASSERT_TRUE(record && record->printJobs.size() == 1) << "the record names the job before its document goes";
        const qint32 jobId = record->printJobs[0]->jobId;
        EXPECT_GT(jobId, 0);
        if (c.thawWhileSending) {
            // The window painted while the service was frozen.
            ASSERT_TRUE(waitFor([&] { return qsizetype(shotsAt.size()) >= shotsBefore + 2; }, 30000));
            thawed = true;
            ASSERT_TRUE(fPrinter.setFrozen(false));
        }
        ASSERT_TRUE(waitFor([&] {
            auto* step = dynamic_cast<TCtrlImgSend*>(w.ActiveStep().get());
            return !step || step->State() == TImgSendState::issEnded || step->State() == TImgSendState::issFailed;
        }, 120000)) << shown(w);
        painter.stop();
        const qint64 endedAt = clock.elapsed();
        // The screenshots from the staff's code to the send's end: none late
        // by more than a few answer bounds (the send waits on the frozen
        // service up to a few of them, on its own thread).
        qint64 latest = 0;
        qint64 previous = 0;
        for (const qint64 at : shotsAt) {
            latest = std::max(latest, at - previous);
            previous = at;
        }
        latest = std::max(latest, endedAt - previous);
        EXPECT_LE(latest, 3 * TPrintService::kAnswerBoundMs) << "the window did not paint for " << latest << " ms";

        if (!c.thawWhileSending) {
            EXPECT_EQ(answer(w, QStringLiteral("kiosk-print-service-frozen-hand-over-de")), needsStaff);
            ASSERT_TRUE(recap(w)) << shown(w);
            EXPECT_EQ(w.GetOrder(), order) << "the order stays for the staff";
            record = kioskRecord(w);
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->held) << "the print's fate is unknown: held for the staff";
            EXPECT_EQ(record->printJobs[0]->jobId, jobId);
            // The freeze comes as the document begins to come in: a service
            // quicker than the freeze may have taken it whole already (and
            // its printer, which the freeze does not stop, printed it).
            if (fPrinter.jobHasDocument(jobId))
                std::cout << "[ NOTE     ] the service took the whole document before it froze" << std::endl;
            thawed = true;
            ASSERT_TRUE(fPrinter.setFrozen(false));
        } else {
            // The customer reads the truth, whichever it is: the order sent
            // (the print came out), or kept (it did not, or may have).
            const bool sent = waitFor([&] {
                return visibleButton(&w, "ButtonPopupOrderSent") != nullptr || visibleButton(&w, "ButtonMsgBox1") != nullptr;
            }, 60000) && visibleButton(&w, "ButtonPopupOrderSent") != nullptr;
            if (sent) {
                EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
                EXPECT_EQ(fPrinter.kioskPrints().size(), 1) << "told printed: printed once";
                EXPECT_TRUE(home(w)) << shown(w);
                continue;
            }
            std::cout << "[ NOTE     ] the service answered too late for the send: the print was not told printed"
                      << std::endl;
            const QString said = answer(w);
            EXPECT_TRUE(said == needsStaff || said.contains(QStringLiteral("Es wurde nichts gedruckt")))
                << said.toStdString();
            ASSERT_TRUE(recap(w)) << shown(w);
            if (said != needsStaff) {
                EXPECT_TRUE(fPrinter.waitForKioskPrints(0));
                EXPECT_TRUE(fPrinter.kioskPrints().isEmpty()) << "told nothing printed: nothing printed";
                continue;
            }
        }
        // What reached the service: the job the kiosk recorded. Going on,
        // the service takes the document that was coming in whole, or drops
        // it with its connection; the job then prints, is cancelled (the
        // kiosk's cancel, sent while it was frozen), or stays without a
        // document, which never prints. The kiosk could not tell which, and
        // did not say that nothing printed: the print comes out once at most.
        // The recorded job as the service keeps it, and none after it.
        const auto kept = [&] { return ReceiptPrinter::jobs(queue, jobId - 1); };
        // Cancelled, aborted or completed.
        const auto ended = [](const ReceiptPrinter::Job& j) { return j.state >= 7; };
        ASSERT_TRUE(waitFor([&] {
            const QList<ReceiptPrinter::Job> jobs = kept();
            if (fPrinter.documentComing() || jobs.isEmpty() || jobs.first().id != jobId)
                return false;
            return ended(jobs.first()) || !fPrinter.jobHasDocument(jobId);
        }, 60000)) << ReceiptPrinter::jobsHeld(queue).join(u'\n').toStdString();
        EXPECT_EQ(kept().size(), 1) << "no job but the recorded one";
        const qsizetype printed = fPrinter.kioskPrints().size();
        EXPECT_LE(printed, 1);
        // Sent again, nothing of the held print goes to the printer.
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        EXPECT_TRUE(answer(w).contains(QStringLiteral("Personal")));
        ASSERT_TRUE(recap(w)) << shown(w);
        EXPECT_EQ(w.GetOrder(), order) << "the order stays for the staff";
        EXPECT_EQ(fPrinter.kioskPrints().size(), printed) << "nothing printed again";
        EXPECT_EQ(kept().size(), 1) << "no job but the recorded one";
    }
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the print service did not answer")))
        << "the store reads why";
}

// A customer, in French, starts his prints (the home screen's tile) while
// the print service is frozen (SIGSTOP, as a print server behind a stalled
// link): the print list waits on the window's thread for the service's
// queues. The window goes on serving: it is held for the service's answer
// bound at most (it was held for minutes, then for one and a half bounds
// while libcups asked its questions in turn), well under two of them. The
// kiosk printer's format is not offered while the printer cannot be
// reached, and the print list tells the customer so, once. A kiosk printer
// the store did not install is left out without a word. Once the printer is
// back, the next visit offers its format again.
TEST_F(KioskPrinterRoadTest, APrintServiceFrozenWhileTheFormatsAreListedIsToldAndHoldsTheWindowNoLongerThanItsBound)
{
    struct Case {
        const char* name;
        std::function<bool()> breakIt;
        std::function<bool()> mend;
        QString told;
    } cases[] = {
        { "the print service frozen", [&] { return fPrinter.setFrozen(true); }, [&] { return fPrinter.setFrozen(false); },
          QStringLiteral("L'imprimante de la borne ne peut pas imprimer pour le moment et nécessite le personnel : les "
                         "tirages sur la borne ne sont pas proposés pour l'instant.") },
        { "the kiosk printer not installed", [&] { return fPrinter.setKioskPlugged(false); },
          [&] { return fPrinter.setKioskPlugged(true); }, QString() },
    };
    shop("L");
    fCfg->SetLanguage(QStringLiteral("fr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(start(w));
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        ASSERT_NE(home, nullptr);

        // The window's thread, looked at every 50 ms: the longest it went
        // without serving its events.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start(50);

        ASSERT_TRUE(c.breakIt());
        bool mended = false;
        const std::shared_ptr<void> mendAnyway(nullptr, [&](void*) {
            if (!mended)
                c.mend();
        });
        // The customer's tap; a new customer agrees to the shop's conditions
        // first, and his tap goes on. The window's thread serves both (a
        // hold shows in the ticks).
        QTest::mouseClick(home->ButtonHomePrints, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] {
            if (QPushButton* agree = visibleButton(&w, "ButtonPopUpCondKioskUseAgree"))
                QTest::mouseClick(agree, Qt::LeftButton);
            return currentTab(w) != WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName() && !w.GuiTaskQueue()->hasTasks();
        }, 120000)) << shown(w);
        // The print list, as the customer reaches it once his photos are
        // found.
        const TWorkflowStepClass& list
            = w.isAltPrintWorkflow() ? WorkflowSteps::TCtrlProductChoicePrintGroup : WorkflowSteps::TCtrlProductSizePrint;
        w.goWorkflowStep(&list, false, true);
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == list.TabName() && !w.GuiTaskQueue()->hasTasks(); }, 60000))
            << shown(w);
        // Settle a tick after the list, so that the time it took is counted.
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() - last < 50; }));
        EXPECT_LT(longest, 2 * TPrintService::kAnswerBoundMs) << "the window was held " << longest << " ms";
        EXPECT_FALSE(offered(w, kKioskFormat)) << "a printer that cannot be reached offers nothing to print on it";
        if (c.told.isEmpty()) {
            EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << "nothing told: " << shown(w);
        } else {
            EXPECT_EQ(answer(w, QStringLiteral("kiosk-print-service-frozen-list-fr")), c.told);
            // Told once: the list opened again tells nothing more.
            w.goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceSourceMedia, false, true);
            w.goWorkflowStep(&list, false, true);
            ASSERT_TRUE(waitFor([&] { return currentTab(w) == list.TabName() && !w.GuiTaskQueue()->hasTasks(); }))
                << shown(w);
            EXPECT_EQ(visibleButton(&w, "ButtonMsgBox1"), nullptr) << shown(w);
        }

        mended = true;
        ASSERT_TRUE(c.mend());
        TCtrlScreenBase::WorkflowDataReset<TWorkflowDataProductPrint>(&w);
        EXPECT_TRUE(offered(w, kKioskFormat)) << "the next visit offers the kiosk printer's format again";
    }
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("TPrintService.Queues: the print service did not answer")))
        << "the store reads why";
}

// Two prints at the kiosk on two printers ("DNP DS620" and a second
// format's "Mitsubishi CP-D90", both installed when the customer chose
// them); the second printer is gone when the order is sent. The first print
// came out: the kiosk prints are held for the staff, the customer reads so
// in German, the order stays, and sending it again prints nothing more.
TEST_F(KioskPrinterRoadTest, APrinterMissingForTheSecondFormatHoldsThePrintsForTheStaff)
{
    constexpr qint32 kSecondFormat = 103;
    const QString second = QStringLiteral("Mitsubishi CP-D90");
    QTemporaryDir secondFolder;
    ASSERT_TRUE(ReceiptPrinter::addQueue(QStringLiteral("Mitsubishi_CP-D90"), second, secondFolder.path()));
    bool removed = false;
    const std::shared_ptr<void> remove(nullptr, [&](void*) {
        if (!removed)
            ReceiptPrinter::removeQueue(QStringLiteral("Mitsubishi_CP-D90"));
    });
    shop("L");
    testsupport::labServiceControl(
        fSim, { { "cmd", "set" }, { "record", "shop.prints" }, { "where", QJsonObject { { "Id", kSecondFormat } } },
                { "values", QJsonObject { { "ImprimanteBorneId", 4 }, { "ImprimanteBorneLib", "CP-D90 in shop" },
                                          { "ImprimanteBorneNomWindows", second }, { "Channel", 0 } } } });
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    ASSERT_TRUE(offered(w, kSecondFormat));
    for (const auto& [photo, format] : { std::pair { "IMG_0001.jpg", kKioskFormat }, std::pair { "IMG_0002.jpg", kSecondFormat } })
        ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path()), { QString::fromLatin1(photo) },
                                          PrintsAt::kioskPrinter, format));
    ASSERT_TRUE(ReceiptPrinter::removeQueue(QStringLiteral("Mitsubishi_CP-D90")));
    removed = true;
    TPrintOrder* order = w.GetOrder();

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_NO_FATAL_FAILURE(sendRun(w, kOperatorCode));
        EXPECT_EQ(answer(w, attempt == 0 ? QStringLiteral("kiosk-prints-held-de") : QString()),
                  QStringLiteral("Einige Ihrer Fotos konnten am Terminal nicht gedruckt werden. Ihre Bestellung "
                                 "bleibt am Terminal gespeichert: Bitte wenden Sie sich an das Personal."));
        ASSERT_TRUE(recap(w)) << shown(w);
        EXPECT_EQ(w.GetOrder(), order) << "the order stays for the staff";
        const TOrderSendProgressItem* record = kioskRecord(w);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->held);
        EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
        EXPECT_EQ(fPrinter.kioskPrints().size(), 1) << "the first print once, nothing again";
    }
    EXPECT_TRUE(fLog.Text().contains(
        QStringLiteral("printed: IMG_0001 (x1); not printed: IMG_0002 (x1): Printer not found (Mitsubishi CP-D90)")))
        << fLog.Text().right(3000).toStdString();
    EXPECT_TRUE(testsupport::readAll(fCfg->GetFileOrderBackupPath()).contains("<SendProgressPrintJob"))
        << "the backup records each job";
}

// A receipt the print service takes and does not print: the queue refuses
// it, or is paused. The order is sent; the order-sent popup tells the
// customer, in German, his order's number; the paused receipt never comes
// out later for the next customer.
TEST_F(KioskPrinterRoadTest, AReceiptTheServiceDoesNotPrintIsToldWithTheOrderNumber)
{
    const QString receipts = QStringLiteral("Kiosk_Receipts");
    struct Case {
        const char* name;
        std::function<bool(bool)> set; // false: broken
    } cases[] = {
        { "a receipt queue refusing jobs", [&](bool ok) { return ReceiptPrinter::setAccepting(receipts, ok); } },
        { "a paused receipt queue", [&](bool ok) { return ReceiptPrinter::setEnabled(receipts, ok); } },
    };
    shop("L");
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(start(w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrinter.clear();
        ASSERT_NO_FATAL_FAILURE(fill(w, {}, { QStringLiteral("IMG_0001.jpg") }));
        ASSERT_TRUE(c.set(false));
        bool mended = false;
        const std::shared_ptr<void> mendAnyway(nullptr, [&](void*) {
            if (!mended)
                c.set(true);
        });
        ASSERT_NO_FATAL_FAILURE(sendRun(w));
        ASSERT_TRUE(home(w)) << shown(w);
        QLabel* note = nullptr;
        ASSERT_TRUE(waitFor([&] {
            note = w.findChild<QLabel*>(QStringLiteral("LabelPopupOrderSentReceipt"));
            return note && note->isVisible();
        }, 30000)) << shown(w);
        const QString ready = QDir(fCfg->CalcLocalOrdersPath() + QStringLiteral("/Ready"))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time).value(0);
        EXPECT_EQ(note->text(), QStringLiteral("Ihr Beleg konnte nicht gedruckt werden. Bitte notieren Sie Ihre Bestellnummer: ")
                                    + ready);
        QTest::mouseClick(visibleButton(&w, "ButtonPopupOrderSent"), Qt::LeftButton);
        EXPECT_TRUE(ReceiptPrinter::jobsHeld(receipts).isEmpty()) << "no receipt left to come out later";
        mended = true;
        ASSERT_TRUE(c.set(true));
        EXPECT_TRUE(fPrinter.waitForReceipts(0));
        EXPECT_TRUE(fPrinter.receipts().isEmpty());
    }
}

} // namespace
