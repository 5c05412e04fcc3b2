// The lab's answers the sending step must not take for more than they say,
// on the program's window against the lab simulator: a transfer page that
// did not store a file, a post whose answer could not be read. The customer
// reads "order sent" only once every file is stored and every sub-order
// confirmed; an order the lab may already hold is not posted again.
#include "LogCapture.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "UOrderSend.h"
#include "UOrderingTexts.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class SendLabAnswersTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        shopSetUp(fSim, *fCfg);
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
        picturesMake(QDir(fCamera.path()));
    }
    void TearDown() override
    {
        if (HasFailure())
            fLog.PrintErrors();
    }

    // A kiosk on line, on its home screen.
    void startKiosk(SendNavi& w)
    {
        windowStart(w);
        w.Connection().SetConnectionMode(20);
    }

    // The message of a failed send as the customer reads it; OK closes it.
    QString failureRead(SendNavi& w, const QString& shot)
    {
        QPushButton* ok = nullptr;
        const bool boxShown = waitFor([&] { return (ok = visibleButton(&w, "ButtonMsgBox1")) != nullptr; }, 30000);
        EXPECT_TRUE(boxShown) << "a message box: " << shown(w);
        if (!boxShown)
            return {};
        QString text;
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                text = l->text();
        w.grab().save(QStringLiteral("/tmp/shots/%1.png").arg(shot));
        EXPECT_EQ(visibleButton(&w, "ButtonPopupOrderSent"), nullptr) << "no \"order sent\" beside it";
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return visibleButton(&w, "ButtonMsgBox1") == nullptr; }));
        return text;
    }

    // The failed send left the customer on the recap with the whole order.
    void expectOrderKept(SendNavi& w, TPrintOrder* order, int pictures)
    {
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlOrderRecap.TabName(); })) << shown(w);
        ASSERT_TRUE(waitFor([&] { return w.toolBar()->isEnabled(); })) << "the customer may go on";
        EXPECT_EQ(w.GetOrder(), order) << "the order stays";
        EXPECT_EQ(order->ImageUsedCount(), pictures);
    }

    // The send went to its end: the kiosk is home, the customer read that
    // the order was sent.
    void expectSent(SendNavi& w)
    {
        ASSERT_TRUE(waitFor([&] { return currentTab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName(); }))
            << shown(w);
        EXPECT_FALSE(w.GetOrder()->isUsed()) << "the next customer starts afresh";
    }

    // The lab holds the posted order unconfirmed, and nothing the kiosk
    // reads back tells it from another kiosk's post of that second: the
    // send holds it for the staff and says so, posts nothing again, and the
    // order stays in the kiosk.
    void expectHeld(SendNavi& w, TPrintOrder* order, int pictures, const QString& shot)
    {
        const QString said = failureRead(w, shot);
        EXPECT_EQ(said.toStdString(),
                  OrderingText("Your order could not be sent completely. It is kept at the kiosk: please ask the staff.")
                      .Text()
                      .toStdString());
        expectOrderKept(w, order, pictures);
        EXPECT_TRUE(order->SendProgress().AnyHeld());
    }

    // The lab's order of that id is confirmed, and its folder holds the
    // three pictures and the lab order file, with no upload folder left
    // (but those of orders held before, which stay for the staff).
    void expectWholeAtTheLab(const QJsonObject& kept, const QStringList& heldUploads = {})
    {
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }))
            << QJsonDocument(kept).toJson().toStdString();
        const QString numero = kept.value(QStringLiteral("Numero")).toString();
        ASSERT_FALSE(numero.isEmpty());
        const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
        EXPECT_EQ(folder.entryList(QDir::Files).size(), 3) << folder.entryList(QDir::Files).join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DATA/order.xml"))));
        QStringList uploads = QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs);
        for (const QString& held : heldUploads)
            uploads.removeAll(held);
        EXPECT_TRUE(uploads.isEmpty()) << uploads.join(u' ').toStdString();
    }

    // The calls of a lab operation so far.
    int calls(const QString& operation)
    {
        int n = 0;
        for (const QJsonValue& e : fSim.journal())
            n += e.toObject().value(QStringLiteral("operation")).toString() == operation ? 1 : 0;
        return n;
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    QTemporaryDir fCamera;
    testsupport::ReceiptPrinter& fPrinter = testsupport::ReceiptPrinter::Instance();
};

// The transfer page answers an upload with status 200 and an error text,
// with nothing, or with a redirect to another server that says "OK", and
// does not store the file: the page does not hold it, so the send fails with the kiosk's own words, the
// order stays, the lab holds nothing of it unconfirmed; the next send ends
// it whole. The lab order file refused after the post leaves the order
// unconfirmed until the next send stores it.
TEST_F(SendLabAnswersTest, AnUploadThePageDidNotStoreFailsTheSendAndTheNextEndsIt)
{
    const QString elsewhere = QStringLiteral("http://localhost:%1/__text?text=OK").arg(fSim.port());
    struct Case {
        const char* name;
        QJsonObject fault;
        bool posted; // the lab got the records before the refused upload
    };
    const Case cases[] = {
        { "error text", { { "kind", "reply" }, { "status", 200 }, { "body", "Error: the disk is full" } }, false },
        { "empty answer", { { "kind", "reply" }, { "status", 200 }, { "body", "" } }, false },
        { "redirect to another server",
          { { "kind", "reply" }, { "status", 302 }, { "reason", "Found" }, { "body", "" },
            { "headers", QJsonArray { QJsonArray { "Location", elsewhere } } } },
          false },
        { "lab order file not stored",
          { { "kind", "reply" }, { "status", 200 }, { "body", "Error: the disk is full" }, { "file", "order.xml" } },
          true },
    };
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    int ordersBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orderFill(w, QDir(fCamera.path()));
        TPrintOrder* order = w.GetOrder();
        const int pictures = order->ImageUsedCount();
        QJsonObject fault = c.fault;
        fault["path"] = "/FileTransfer.aspx";
        fault["action"] = "PUT";
        ASSERT_TRUE(fSim.addFault(fault));
        fSim.clearJournal();

        sendRun(w);
        EXPECT_EQ(failureRead(w, QStringLiteral("upload-not-stored")), QStringLiteral("There was an error during connection."));
        expectOrderKept(w, order, pictures);
        EXPECT_TRUE(fLog.Text().contains(QStringLiteral("did not store the file"))
                    || fLog.Text().contains(QStringLiteral("redirects to another address")))
            << "the store's log says why";
        for (const QJsonValue& e : fSim.journal())
            EXPECT_NE(e.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/__text"))
                << "no other server was asked";
        QJsonObject orders = storedOrders(fSim);
        ASSERT_EQ(orders.size(), ordersBefore + (c.posted ? 1 : 0));
        int unconfirmed = 0;
        for (const QJsonValue& v : orders)
            unconfirmed += v.toObject().value(QStringLiteral("status_history")).toArray() == QJsonArray({ "ECC" }) ? 1 : 0;
        EXPECT_EQ(unconfirmed, c.posted ? 1 : 0) << "posted, not confirmed";

        ASSERT_TRUE(fSim.clearFaults());
        sendRun(w);
        expectSent(w);
        orders = storedOrders(fSim);
        ASSERT_EQ(orders.size(), ordersBefore + 1) << "the order went once";
        for (const QJsonValue& v : orders)
            expectWholeAtTheLab(v.toObject());
        ordersBefore = int(orders.size());
    }
}

// The transfer page stores each upload (or renames the folder) and says so
// in words of its own, or says nothing: what the page holds counts, not
// its words. The send ends, the lab holds the order once, whole and
// confirmed; the store's log keeps what the page said.
TEST_F(SendLabAnswersTest, AnUploadThePageStoredIsSentWhateverThePageSays)
{
    struct Case {
        const char* name;
        const char* action;
        const char* body;
    };
    const Case cases[] = {
        { "upload answered in other words", "PUT", "Datei gespeichert." },
        { "upload answered with nothing", "PUT", "" },
        { "rename answered in other words", "RENAME", "Folder renamed" },
    };
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    int ordersBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orderFill(w, QDir(fCamera.path()));
        ASSERT_TRUE(fSim.addFault({ { "kind", "answer" }, { "path", "/FileTransfer.aspx" },
                                    { "action", QString::fromLatin1(c.action) }, { "body", QString::fromUtf8(c.body) } }));
        const qsizetype logBefore = fLog.Text().size();
        sendRun(w);
        expectSent(w);
        const QJsonObject orders = storedOrders(fSim);
        ASSERT_EQ(orders.size(), ordersBefore + 1) << "the order went once";
        for (const QJsonValue& v : orders)
            expectWholeAtTheLab(v.toObject());
        EXPECT_TRUE(fLog.Text().mid(logBefore).contains(QStringLiteral("the transfer page answered: ")))
            << "the store's log keeps the page's words";
        ordersBefore = int(orders.size());
        ASSERT_TRUE(fSim.clearFaults());
    }
}

// The lab takes the post, then trickles its answer a byte every three
// seconds (never silent, never done): the call ends at the store's bound,
// the customer reads the words of a lost connection, the order stays, and
// the next send asks the lab's history: the lab holds an order of that
// second unfiled, which nothing tells from another kiosk's post, so the
// order is held for the staff and not posted again.
TEST_F(SendLabAnswersTest, ATricklingLabEndsAtTheStoresBoundAsALostConnection)
{
    fCfg->SetLabRequestMaxS(6);
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    orderFill(w, QDir(fCamera.path()));
    TPrintOrder* order = w.GetOrder();
    const int pictures = order->ImageUsedCount();
    testsupport::labServiceControl(fSim, { { "cmd", "answer" }, { "answer", "trickle" }, { "delay_ms", 3000 },
                                           { "operation", "PasserCommande" }, { "times", 1 } });
    fSim.clearJournal();

    sendRun(w);
    const QString said = failureRead(w, QStringLiteral("post-trickled"));
    EXPECT_TRUE(said.contains(QStringLiteral("Please connect to internet."))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("time-out"), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("did not end within its deadline (6 s, at most 6 s")))
        << "the store's log says why";
    EXPECT_EQ(calls(QStringLiteral("PasserCommande")), 1) << "posted once";
    expectOrderKept(w, order, pictures);
    ASSERT_EQ(storedOrders(fSim).size(), 1) << "the lab took the post";

    sendRun(w);
    expectHeld(w, order, pictures, QStringLiteral("post-trickled-held"));
    const QJsonObject orders = storedOrders(fSim);
    ASSERT_EQ(orders.size(), 1) << "the order is at the lab once";
    EXPECT_EQ(orders.begin()->toObject().value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC" }));
    EXPECT_EQ(calls(QStringLiteral("PasserCommande")), 1) << "not posted again";
}

// The lab stores the post and never answers, the connection left open: the
// call ends after the store's idle time (not minutes later) as a lost
// connection. While it waits, the step says that it sends the order, the
// photos being up. The customer reads why in his language, the order stays,
// and the next send holds it for the staff (the lab's history shows an
// order of that second that nothing tells from another's) and posts nothing
// twice.
TEST_F(SendLabAnswersTest, ALabSilentAfterTakingThePostEndsAtTheStoresIdleTime)
{
    fCfg->SetLanguage(QStringLiteral("de"));
    fCfg->SetLabIdleTimeoutS(5);
    fCfg->SetLabRequestMaxS(600);
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    orderFill(w, QDir(fCamera.path()));
    TPrintOrder* order = w.GetOrder();
    const int pictures = order->ImageUsedCount();
    testsupport::labServiceControl(fSim, { { "cmd", "answer" }, { "answer", "done_hang" },
                                           { "operation", "PasserCommande" }, { "times", 1 } });
    fSim.clearJournal();

    w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
    const auto stored = [&] {
        for (const QJsonValue& e : fSim.journal())
            if (e.toObject().value(QStringLiteral("answer")).toString() == QLatin1String("done_hang"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(stored, 60000)) << shown(w);
    QGroupBox* progress = nullptr;
    ASSERT_TRUE(waitFor([&] {
        progress = w.findChild<QGroupBox*>(QStringLiteral("GroupBoxSendImgContent"));
        return progress && progress->isVisible() && progress->title() == QStringLiteral("Ihre Bestellung wird gesendet...");
    }, 10000)) << "the step says what it waits for: " << shown(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.grab().save(QStringLiteral("/tmp/shots/send_order_waiting_de.png"));
    // The failure comes within the half minute failureRead waits, not after
    // the transport's five minutes.
    const QString said = failureRead(w, QStringLiteral("post-silent-open"));
    EXPECT_TRUE(said.contains(QStringLiteral("Bitte stellen Sie eine Internetverbindung her."))) << said.toStdString();
    EXPECT_TRUE(fLog.Text().contains(QStringLiteral("the server sent nothing for 5 s"))) << "the store's log says why";
    EXPECT_EQ(calls(QStringLiteral("PasserCommande")), 1) << "posted once";
    expectOrderKept(w, order, pictures);
    ASSERT_EQ(storedOrders(fSim).size(), 1) << "the lab took the post";

    sendRun(w);
    expectHeld(w, order, pictures, QStringLiteral("post-silent-held-de"));
    const QJsonObject orders = storedOrders(fSim);
    ASSERT_EQ(orders.size(), 1) << "the order is at the lab once";
    EXPECT_EQ(orders.begin()->toObject().value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC" }));
    EXPECT_EQ(calls(QStringLiteral("PasserCommande")), 1) << "not posted again";
    EXPECT_EQ(calls(QStringLiteral("GetConsumerLastOrders")), 1) << "the history was asked once";
}

// The lab's answer to the post cannot be read (an order number that is not
// XML, a connection cut once the lab took the post, closed with no answer
// at all, a fault after the lab took it) or the lab declined it:
// the send fails and the order stays. Unread, the next send asks the lab's
// history of the account before posting. Declined in the answer, the next
// send posts it again without asking, and the lab holds it once, whole and
// confirmed. Taken, the lab holds an order of
// that second unfiled that nothing the kiosk reads back tells from another
// kiosk's post: it is held for the staff, never posted again. The post is
// never sent again by the transport on its own, and the customer reads why
// in his language, never the lab's words.
TEST_F(SendLabAnswersTest, AnOrderWhoseAnswerWasNotReadIsPostedOnlyIfTheLabDoesNotHoldIt)
{
    struct Case {
        const char* name;
        const char* answer; // the lab service's special answer to the post
        bool taken;         // the lab keeps the posted order
        const char* said;   // in what the customer reads (German)
    };
    const Case cases[] = {
        { "order number that is not XML", "bad_numero", true, "Beim Verbindungsaufbau ist ein Fehler aufgetreten." },
        { "connection cut after the post", "dropped", true, "Bitte stellen Sie eine Internetverbindung her." },
        // On the connection the previous calls kept alive: sent again on
        // another one, the post would reach the lab twice.
        { "connection closed with no answer after the post", "silent", true,
          "Bitte stellen Sie eine Internetverbindung her." },
        { "lab fault after taking the post", "fault", true, "Beim Verbindungsaufbau ist ein Fehler aufgetreten." },
        { "lab declined the post", "refused", false,
          "Das Labor hat Ihre Bestellung nicht angenommen. Sie bleibt erhalten: Bitte senden Sie sie später erneut." },
    };
    fCfg->SetLanguage(QStringLiteral("de"));
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    int ordersBefore = 0;
    QStringList heldUploads;
    QDateTime lastCase;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each order is posted more than a second after the one before:
        // posts of one second are the lab's twins, which the kiosk cannot
        // tell apart (held, another road's business).
        ASSERT_TRUE(waitFor([&] { return !lastCase.isValid() || QDateTime::currentDateTime() > lastCase.addSecs(2); }));
        orderFill(w, QDir(fCamera.path()));
        TPrintOrder* order = w.GetOrder();
        const int pictures = order->ImageUsedCount();
        testsupport::labServiceControl(fSim, { { "cmd", "answer" }, { "answer", c.answer },
                                               { "operation", "PasserCommande" }, { "times", 1 } });
        fSim.clearJournal();

        sendRun(w);
        const QString said = failureRead(w, QStringLiteral("post-unclear-%1").arg(QLatin1String(c.answer)));
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("WebService"))) << said.toStdString();
        EXPECT_EQ(calls(QStringLiteral("PasserCommande")), 1) << "posted once";
        expectOrderKept(w, order, pictures);
        ASSERT_EQ(storedOrders(fSim).size(), ordersBefore + (c.taken ? 1 : 0));

        // Sent again: the lab's history is asked first, and the order is
        // posted only when the lab does not hold it.
        sendRun(w);
        if (c.taken) {
            expectHeld(w, order, pictures, QStringLiteral("post-unclear-held-%1").arg(QLatin1String(c.answer)));
            // Its pictures stay in its upload folder, for the staff.
            heldUploads = QDir(fSim.folder()).entryList(QStringList { QStringLiteral("#*") }, QDir::Dirs);
            // The customer leaves; the order is kept for the staff.
            w.orderCancelAndUserPrefReset();
            ASSERT_TRUE(waitFor([&] { return w.GetOrder() && w.GetOrder()->IsEmpty(); })) << shown(w);
        } else {
            expectSent(w);
        }
        const QJsonObject orders = storedOrders(fSim);
        ASSERT_EQ(orders.size(), ordersBefore + 1) << "the order is at the lab once";
        for (const QJsonValue& v : orders) {
            const QJsonObject kept = v.toObject();
            if (kept.value(QStringLiteral("status_history")).toArray().size() > 1)
                expectWholeAtTheLab(kept, heldUploads);
        }
        EXPECT_EQ(calls(QStringLiteral("PasserCommande")), c.taken ? 1 : 2);
        // A post the lab declined in its answer holds nothing to ask about.
        EXPECT_EQ(calls(QStringLiteral("GetConsumerLastOrders")), c.taken ? 1 : 0)
            << (c.taken ? "the history was asked once" : "a declined post is posted again without asking");
        ordersBefore = int(orders.size());
        lastCase = QDateTime::currentDateTime();
    }
}

// The automatic backup comes while a send holds the order: the send has
// given the lab its first picture, kept in the uploads' journal beside the
// backup, and waits for the lab to take the second (the lab does not
// answer). The order is the send's: the backup reads none of it and leaves
// the record to the send. Once the send let the order go (the lab went
// away), the backup writes it, with what the journal told, and the journal
// goes.
TEST_F(SendLabAnswersTest, TheBackupLeavesAnOrderBeingSentToTheSend)
{
    SendNavi w(fCfg.get(), World());
    startKiosk(w);
    orderFill(w, QDir(fCamera.path()));
    TPrintOrder* order = w.GetOrder();
    const QString backup = fCfg->GetFileOrderBackupPath();
    ASSERT_TRUE(fSim.addFault({ { "kind", "hang" }, { "path", "/FileTransfer.aspx" }, { "action", "PUT" },
                                { "file", ".jpg" }, { "skip", 1 } }));
    w.goWorkflowStep(&WorkflowSteps::TCtrlImgSend, false, true);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QJsonValue& e : fSim.journal())
                if (e.toObject().value(QStringLiteral("fault")).toString() == QLatin1String("hang"))
                    return true;
            return false;
        },
        120000))
        << shown(w);
    // The send's last backup: its pictures named before the first went; the
    // first one the lab took is in the journal.
    const QByteArray kept = testsupport::readAll(backup);
    ASSERT_FALSE(kept.isEmpty());
    const QString journal = TOrderSendJournal::PathOf(backup);
    EXPECT_EQ(testsupport::readAll(journal).count('\n'), 1) << "one line: the picture the lab took";

    w.OnBackupAuto(false);
    EXPECT_EQ(testsupport::readAll(backup), kept) << "the backup did not write the order the send holds";

    fSim.stop();
    failureRead(w, QStringLiteral("backup-send-holds"));
    expectOrderKept(w, order, 3);
    ASSERT_TRUE(waitFor([&] { return !w.WebSvcQueue()->Busy() && !w.WebSvcQueue()->hasTasks(); }));
    w.OnBackupAuto(false);
    EXPECT_NE(testsupport::readAll(backup), kept) << "the send's record is written once the send let the order go";
    EXPECT_FALSE(QFileInfo::exists(journal)) << "the backup holds what the journal told";
    EXPECT_FALSE(order->Dirty());
}

} // namespace
