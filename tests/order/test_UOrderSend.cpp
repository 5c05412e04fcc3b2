// Sending without a lab: the order's folders, the records of print
// sub-orders, the rule that tells kiosk prints from lab prints, the
// refusals before a post, and the kiosk printer (printing to PDF).
#include "ReceiptPrinter.h"
#include "SendFakes.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sendfakes;

TEST(OrderSend, TransferAndUploadFolders)
{
    SendEnv env;
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 30, 15));
    env.order->SetDateOrder(when);
    const QString first = env.order->tempFolderGet();
    EXPECT_EQ(first, QDir(env.main.temp.path()).filePath(QStringLiteral("O260305143015")));
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(env.order->tempFolderGet(), first);

    // Orders of the same second get the next free name.
    TPrintOrder second(&env.main);
    second.SetDateOrder(when);
    EXPECT_EQ(second.tempFolderGet(), first + QStringLiteral("-1"));
    TPrintOrder third(&env.main);
    third.SetDateOrder(when);
    EXPECT_EQ(third.tempFolderGet(), first + QStringLiteral("-2"));
    third.tempFolderDel();
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("-2")));

    EXPECT_EQ(env.order->ftpPathGet(&env.main), QStringLiteral("#4711_2026-03-05T14_30_15"));
}

// Once a send began, the order keeps the date its upload folder is named
// after: a customer sent back to the recap by a failed send passes it again
// (which dates the order anew), and the record the send kept in the backup
// must still name this order's folder after a restart.
TEST(OrderSend, AnOrderWhoseSendBeganKeepsItsDate)
{
    SendEnv env;
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 30, 15));
    const QDateTime later = when.addSecs(600);
    env.order->SetDateOrder(when);
    env.order->SetDateOrder(later);
    EXPECT_EQ(env.order->DateOrder(), later) << "before any send the date is the last one set";

    // The upload folder named.
    const QString folder = env.order->ftpPathGet(&env.main);
    env.order->SetDateOrder(when);
    EXPECT_EQ(env.order->DateOrder(), later);
    EXPECT_EQ(env.order->ftpPathGet(&env.main), folder);

    // Read back with the record of its send: the date stays the folder's.
    env.addPrint(env.order->TirageProductAdd(env.main.prints[0], 1), QStringLiteral("A.jpg"));
    TOrderSendProgress::Item& item = env.order->SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr });
    item.uploadFolder = folder;
    item.UploadsName({ QStringLiteral("1_084001000.jpg") });
    env.order->SetDirty();
    const QString file = env.main.temp.filePath(QStringLiteral("sending.qzo"));
    env.order->Save(file);
    std::unique_ptr<TPrintOrder> back = TPrintOrder::TryLoadCreate(&env.main, file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DateOrder(), later);
    back->SetDateOrder(when.addSecs(3600));
    EXPECT_EQ(back->DateOrder(), later);
    EXPECT_EQ(back->ftpPathGet(&env.main), folder);
}

// One rule decides: a print format that names a kiosk printer goes to the
// kiosk printer, every other to the lab; each print is in exactly one
// sub-order, and the order's own queries agree.
TEST(OrderSend, EveryPrintIsEitherTheLabsOrTheKioskPrinters)
{
    struct Case {
        const char* name;
        qint32 printerId;
        const char* printerName;
        qint32 channel;
        bool direct;
    } cases[] = {
        { "lab format", 0, "", 3, false },
        { "printer id without a printer name", 9, "", 0, false },
        { "named printer", 9, "Kiosk DNP", 0, true },
        { "named printer on a channel", 9, "Kiosk DNP", 5, true },
        { "named printer without id", 0, "Kiosk DNP", 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendEnv env;
        Tirage2* t = env.main.addTirage(20, 10, 15);
        t->setImprimanteBorneId(c.printerId);
        t->setImprimanteBorneNomWindows(QString::fromLatin1(c.printerName));
        t->setChannel(c.channel);
        TTirageProduct* p = env.order->TirageProductAdd(t, 1);
        env.addPrint(p, QStringLiteral("k.jpg"));
        TImageTirageData* format = env.order->ImagesSelectionneesTirage()[0]->LstFormats()[0];
        EXPECT_EQ(format->IsDirectPrint(), c.direct);
        EXPECT_EQ(p->IsDirectPrint(), c.direct);
        EXPECT_EQ(env.order->HasDirectPrint(), c.direct);
        EXPECT_EQ(env.order->HasLabPrint(), !c.direct);
        const std::vector<TSubOrder> subs = TOrderSend::SubOrders(*env.order);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(subs[0].kind, c.direct ? TSubOrderKind::sokDirectPrints : TSubOrderKind::sokLabPrints);
    }
}

TEST(OrderSend, PrintRecords)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    o.SetConsumerName(QStringLiteral("Martin"));
    o.SetConsumerPhone(QStringLiteral("0601"));
    o.SetConsumerReference(QStringLiteral("ref-7"));
    o.SetComments(QStringLiteral("matte"));
    o.SetCalibrationImage(true);
    o.SetDateWithdrawal(QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    Tirage2* kiosk = env.addKioskTirage(7, QStringLiteral("Kiosk DNP"));
    TTirageProduct* p1 = o.TirageProductAdd(env.main.prints[0], 1);
    TTirageProduct* p2 = o.TirageProductAdd(env.main.prints[1], 3);
    TTirageProduct* pk = o.TirageProductAdd(kiosk, 2);
    // The gallery photo comes first among the print groups.
    env.addPrint(p1, QStringLiteral("/gallery/pro/G1.jpg"), true);
    env.addPrint(p1, QStringLiteral("/media/usb/A.jpg"));
    env.addPrint(p2, QStringLiteral("/media/usb/A.jpg"));
    env.addPrint(pk, QStringLiteral("/media/usb/K.jpg"));
    env.useTestFormats(2100);
    env.renderLabFiles();

    o.WebSvcInitOrderPrint(&env.main, false);
    const Commande2& h = *o.WebSvcOrder();
    EXPECT_EQ(h.Id(), -1);
    EXPECT_EQ(h.Type_(), Commande_TypeCommande::Tirages);
    EXPECT_EQ(h.Statut(), QStringLiteral("ECC"));
    EXPECT_EQ(h.ConsommateurId(), 77);
    EXPECT_EQ(h.AdresseLivraisonId(), 501);
    EXPECT_EQ(h.NumeroVersion(), QStringLiteral("d010203w64"));
    EXPECT_EQ(h.CmdNomConso(), QStringLiteral("Martin"));
    EXPECT_EQ(h.CmdNumTelConso(), QStringLiteral("0601"));
    EXPECT_EQ(h.Reference(), QStringLiteral("ref-7"));
    EXPECT_EQ(h.Commentaire(), QStringLiteral("matte"));
    EXPECT_TRUE(h.CmdTirCalib());
    EXPECT_FALSE(h.LivraisonPostale());
    EXPECT_FALSE(h.CmdForImprimanteBorne());
    EXPECT_FALSE(h.CmdLocale());
    EXPECT_FALSE(h.CmdLocalePath_Specified());
    EXPECT_FALSE(h.CmdMainId_Specified());
    EXPECT_EQ(h.DatePassage()->AsDateTime(), QDateTime(QDate(2026, 3, 7), QTime(0, 0)));

    struct Line {
        const char* image;
        qint32 channel, tirageId, qty;
        qint64 kib;
        const char* coeff;
        const char* label;
    } expected[] = {
        { "1_A_T1.jpg", 3, 1, 1, 2, "1", "A" },
        { "3_A_T2.jpg", 4, 2, 3, 2, "1", "A" },
        { "1_G1_T1.jpg", 3, 1, 1, 2, "1.25", "G1" },
    };
    const TOwnerList<LigneDeCommande2>& lines = o.WebSvcOrderLines();
    ASSERT_EQ(lines.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LigneDeCommande2& l = *lines[i];
        EXPECT_EQ(l.Image(), QString::fromLatin1(expected[i].image));
        EXPECT_EQ(l.Channel(), expected[i].channel);
        EXPECT_EQ(l.TirageId(), expected[i].tirageId);
        EXPECT_EQ(l.Quantite(), expected[i].qty);
        EXPECT_EQ(l.TailleImage(), expected[i].kib);
        EXPECT_EQ(l.CoefficientPrix()->NativeToXS(), QString::fromLatin1(expected[i].coeff));
        EXPECT_EQ(l.NomFichier(), QString::fromLatin1(expected[i].label));
        EXPECT_EQ(l.Id(), -1);
        EXPECT_EQ(l.CommandeId(), -1);
        EXPECT_EQ(l.UnitePrix(), -1.0);
        EXPECT_EQ(l.UnitePacks(), 0);
    }

    // The kiosk printer's lines name the photo and carry no file.
    o.WebSvcInitOrderPrint(&env.main, true);
    EXPECT_TRUE(o.WebSvcOrder()->CmdForImprimanteBorne());
    ASSERT_EQ(o.WebSvcOrderLines().Count(), 1);
    EXPECT_EQ(o.WebSvcOrderLines()[0]->Image(), QStringLiteral("K"));
    EXPECT_EQ(o.WebSvcOrderLines()[0]->TailleImage(), 0);
    EXPECT_EQ(o.WebSvcOrderLines()[0]->Quantite(), 2);
}

TEST(OrderSend, FrontPrintDateFormat)
{
    struct Case {
        TPrintDateFormat format;
        const char* expected;
    } cases[] = {
        { TPrintDateFormat::pdWithout, "" },
        { TPrintDateFormat::pdWithDate, "dd/MM/yy" },
        { TPrintDateFormat::pdWithDateTime, "dd/MM/yyH" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SendEnv env;
        env.order->SetPrintDateFormat(c.format);
        env.order->WebSvcInitOrderPrint(&env.main, false);
        EXPECT_TRUE(env.order->WebSvcOrder()->CmdPrintDateFormat_Specified());
        EXPECT_EQ(env.order->WebSvcOrder()->CmdPrintDateFormat(), QString::fromLatin1(c.expected));
    }
}

// The kiosk-local mode records the order's own number and never leaves
// the customer's name blank.
TEST(OrderSend, LocalModeNeedsTheOrderNumber)
{
    SendEnv env;
    env.main.connectionMode = 21;
    env.order->SetConsumerName(QStringLiteral("   "));
    try {
        env.order->WebSvcInitOrderPrint(&env.main, false);
        FAIL() << "built without a number";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPrintOrder.WebSvcInitOrderCommande: order number is empty !"));
    }
    env.order->SetNumCommande(QStringLiteral("K-0042"));
    env.order->WebSvcInitOrderPrint(&env.main, false);
    const Commande2& h = *env.order->WebSvcOrder();
    EXPECT_TRUE(h.CmdLocale());
    EXPECT_EQ(h.CmdLocalePath(), QStringLiteral("K-0042"));
    EXPECT_EQ(h.CmdNomConso(), QStringLiteral("Photo Martin"));
}

TEST(OrderSend, NothingToConfirmBeforeAPost)
{
    SendEnv env;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        { "status", [&] { env.order->WebSvcValidateOrder(&env.main); },
          "WebService: Can't modify order status, order not sent !" },
        { "payment", [&] { env.order->WebSvcOrderPayment(&env.main, QStringLiteral("EUR")); },
          "WebService: Can't modify order payment status, order not sent !" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no refusal";
        } catch (const EOrder& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
    // Without the web-service queue's lab client the lab's refusal texts
    // stand for the missing service.
    auto answer = std::make_unique<Commande2>();
    answer->setId(7001);
    answer->setNumero(QStringLiteral("K-1"));
    env.order->SetWebSvcOrderReceived(std::move(answer));
    try {
        env.order->WebSvcValidateOrder(&env.main);
        ADD_FAILURE() << "no refusal";
    } catch (const EOrder& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("WebService: Can't modify order status !"));
    }
    // A postal order needs its address.
    env.order->SetPostalShipping(true);
    EXPECT_THROW(env.order->WebSvcInitOrderPrint(&env.main, false), EOrder);
}

namespace {

// One lab print and one kiosk print, priced, with their print files.
void addLabAndKioskPrint(SendEnv& env)
{
    TPrintOrder& o = *env.order;
    Tirage2* kiosk = env.addKioskTirage(7, QStringLiteral("Kiosk DNP"));
    env.main.addTier(1, 1, 100, 0.25);
    env.main.addTier(7, 1, 100, 0.4);
    env.addPrint(o.TirageProductAdd(env.main.prints[0], 1), QStringLiteral("A.jpg"));
    env.addPrint(o.TirageProductAdd(kiosk, 1), QStringLiteral("K.jpg"));
    env.useTestFormats(100);
}

} // namespace

// Off line a send builds every sub-order and its lab order file, posts
// nothing and remembers nothing for a retry.
TEST(OrderSend, OfflineRunFilesEverySubOrder)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    addLabAndKioskPrint(env);

    struct Steps : IOrderSendSteps {
        void PrepareFiles(TPrintOrder& order, const TSubOrder& sub) override
        {
            prepared.push_back(sub.kind);
            if (sub.kind == TSubOrderKind::sokLabPrints)
                env->renderLabFiles();
        }
        void Keep(TPrintOrder&) override { }
        TPrintJobOutcome PrintJob(TPrintOrder&, const TSubOrder& sub, const TDirectPrintJob&) override
        {
            printed.push_back(sub.kind);
            return { TPrintJobFate::pjfPrinted };
        }
        void FileSubOrder(TPrintOrder& order, const TSubOrder& sub, const Commande2* answer,
                          const QString& file) override
        {
            filed.push_back(sub.kind);
            EXPECT_EQ(answer, nullptr);
            EXPECT_TRUE(QFileInfo::exists(file));
            firstFees.push_back(order.WebSvcOrder()->FraisDePriseEnCharge_Specified());
        }
        SendEnv* env = nullptr;
        std::vector<TSubOrderKind> prepared, printed, filed;
        std::vector<bool> firstFees;
    } steps;
    steps.env = &env;
    TOrderSend::Run(o, &env.main, steps, false);
    const std::vector<TSubOrderKind> both { TSubOrderKind::sokDirectPrints, TSubOrderKind::sokLabPrints };
    EXPECT_EQ(steps.prepared, both);
    EXPECT_EQ(steps.filed, both);
    EXPECT_EQ(steps.printed, std::vector<TSubOrderKind> { TSubOrderKind::sokDirectPrints });
    EXPECT_FALSE(o.SendProgress().AnyPosted());
    EXPECT_EQ(o.FirstCmdId(), -1);
}

// Off line too, a send that fails after the kiosk printer printed and is
// run again prints nothing twice; once it went through, a new send starts
// afresh.
TEST(OrderSend, OfflineRetryPrintsOnce)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    addLabAndKioskPrint(env);

    struct Steps : IOrderSendSteps {
        void PrepareFiles(TPrintOrder&, const TSubOrder& sub) override
        {
            if (sub.kind == TSubOrderKind::sokLabPrints)
                env->renderLabFiles();
        }
        void Keep(TPrintOrder&) override { }
        TPrintJobOutcome PrintJob(TPrintOrder&, const TSubOrder&, const TDirectPrintJob&) override
        {
            ++prints;
            return { TPrintJobFate::pjfPrinted };
        }
        void FileSubOrder(TPrintOrder&, const TSubOrder& sub, const Commande2*, const QString&) override
        {
            if (sub.kind == TSubOrderKind::sokLabPrints && failLab) {
                failLab = false;
                throw Exception(QStringLiteral("Steps: the order folder is full"));
            }
        }
        SendEnv* env = nullptr;
        bool failLab = true;
        int prints = 0;
    } steps;
    steps.env = &env;
    EXPECT_THROW(TOrderSend::Run(o, &env.main, steps, false), Exception);
    EXPECT_EQ(steps.prints, 1);
    EXPECT_TRUE(o.SendProgress().AnyDone());
    TOrderSend::Run(o, &env.main, steps, false);
    EXPECT_EQ(steps.prints, 1);
    EXPECT_FALSE(o.SendProgress().AnyDone());
    TOrderSend::Run(o, &env.main, steps, false);
    EXPECT_EQ(steps.prints, 2);
}

// Three kiosk print jobs and lab prints sent off line, the print service
// giving each job a fate ('P' printed, 'N' surely not printed, 'U' fate
// unknown, 'T' nothing handed over: the printer missing). A job printed is
// never handed over again; a first job that surely printed nothing ends the
// send with nothing of the kiosk prints done, and the next send prints
// them all; any other failure holds the kiosk prints for the staff (the lab
// prints still go), and neither a new send nor the order read back from its
// file hands anything more to the printer.
TEST(OrderSend, KioskPrintJobsEachPrintAtMostOnce)
{
    struct Case {
        const char* name;
        const char* fates; // one per job handed over, in order
        bool nothingPrinted;
        std::vector<qint32> printed; // the places recorded printed
    } cases[] = {
        { "every job printed", "PPP", false, { 0, 1, 2 } },
        { "the first job refused", "N", true, {} },
        { "the printer missing for the first job", "T", true, {} },
        { "the first job's fate unknown", "U", false, {} },
        { "the second job refused", "PN", false, { 0 } },
        { "the printer missing for the second job", "PT", false, { 0 } },
        { "the third job aborted", "PPU", false, { 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendEnv env;
        std::unique_ptr<TPrintOrder>& o = env.order;
        Tirage2* kiosk = env.addKioskTirage(7, QStringLiteral("Kiosk DNP"));
        env.main.addTier(1, 1, 100, 0.25);
        env.main.addTier(7, 1, 100, 0.4);
        env.addPrint(o->TirageProductAdd(env.main.prints[0], 1), QStringLiteral("A.jpg"));
        TTirageProduct* kioskPrints = o->TirageProductAdd(kiosk, 1);
        for (const char* photo : { "K1.jpg", "K2.jpg", "K3.jpg" })
            env.addPrint(kioskPrints, QString::fromLatin1(photo));
        env.useTestFormats(100);

        struct Steps : IOrderSendSteps {
            void PrepareFiles(TPrintOrder&, const TSubOrder& sub) override
            {
                if (sub.kind == TSubOrderKind::sokLabPrints)
                    env->renderLabFiles();
            }
            void Keep(TPrintOrder& order) override
            {
                // The job about to go is in the backup.
                for (const TOrderSendProgressItem* item : order.SendProgress().Items())
                    for (const auto& job : item->printJobs)
                        if (job->started && !kept.contains(job->place))
                            kept << job->place;
            }
            TPrintJobOutcome PrintJob(TPrintOrder&, const TSubOrder&, const TDirectPrintJob& job) override
            {
                EXPECT_TRUE(kept.contains(job.place)) << "in the backup before it goes";
                handed << job.place;
                const char fate = fates.isEmpty() ? 'P' : fates.takeFirst();
                if (fate == 'T')
                    throw Exception(QStringLiteral("Printer not found (Kiosk DNP)"));
                return { fate == 'P' ? TPrintJobFate::pjfPrinted
                                     : fate == 'N' ? TPrintJobFate::pjfNotPrinted : TPrintJobFate::pjfUnknown,
                         fate == 'P' ? QString() : QStringLiteral("the queue refuses jobs"), 1,
                         QStringLiteral("job %1").arg(job.place) };
            }
            void FileSubOrder(TPrintOrder&, const TSubOrder& sub, const Commande2*, const QString&) override
            {
                filed.push_back(sub.kind);
            }
            SendEnv* env = nullptr;
            QList<char> fates;
            QList<qint32> handed, kept;
            std::vector<TSubOrderKind> filed;
        } steps;
        steps.env = &env;
        for (const char* f = c.fates; *f; ++f)
            steps.fates << *f;
        const auto printedPlaces = [](TPrintOrder& order) {
            std::vector<qint32> places;
            if (const TOrderSendProgressItem* item = order.SendProgress().Find({ TSubOrderKind::sokDirectPrints }))
                for (const auto& job : item->printJobs)
                    if (job->printed)
                        places.push_back(job->place);
            return places;
        };
        const qsizetype tried = qsizetype(strlen(c.fates));
        const bool allPrinted = c.printed.size() == 3;
        if (allPrinted) {
            TOrderSend::Run(*o, &env.main, steps, false);
            EXPECT_EQ(steps.handed, QList<qint32>({ 0, 1, 2 }));
            EXPECT_EQ(steps.filed, std::vector<TSubOrderKind>({ TSubOrderKind::sokDirectPrints, TSubOrderKind::sokLabPrints }));
            continue;
        }
        if (c.nothingPrinted) {
            EXPECT_THROW(TOrderSend::Run(*o, &env.main, steps, false), EKioskPrintFailed);
            EXPECT_EQ(steps.handed.size(), tried);
            EXPECT_TRUE(steps.filed.empty()) << "the send stopped at the kiosk prints";
            EXPECT_FALSE(o->SendProgress().AnyDone()) << "nothing of the kiosk prints recorded as done";
            // The next send prints them all, once.
            TOrderSend::Run(*o, &env.main, steps, false);
            EXPECT_EQ(steps.handed.size(), tried + 3);
            EXPECT_EQ(steps.filed.size(), 2u);
            continue;
        }
        EXPECT_THROW(TOrderSend::Run(*o, &env.main, steps, false), EOrderHeld);
        EXPECT_EQ(steps.handed.size(), tried) << "no job after the failed one";
        EXPECT_EQ(steps.filed, std::vector<TSubOrderKind>({ TSubOrderKind::sokLabPrints })) << "the lab prints went";
        const TOrderSendProgressItem* item = o->SendProgress().Find({ TSubOrderKind::sokDirectPrints });
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->held);
        EXPECT_TRUE(item->printStarted && !item->printed);
        EXPECT_EQ(printedPlaces(*o), c.printed);
        // Sent again: held, nothing handed over.
        EXPECT_THROW(TOrderSend::Run(*o, &env.main, steps, false), EOrderHeld);
        EXPECT_EQ(steps.handed.size(), tried);
        // Read back from its file (the backup, a restart): the same.
        const QString file = env.main.temp.filePath(QStringLiteral("held.qzo"));
        o->SetDirty();
        o->Save(file);
        std::unique_ptr<TPrintOrder> back = TPrintOrder::TryLoadCreate(&env.main, file);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(printedPlaces(*back), c.printed);
        EXPECT_THROW(TOrderSend::Run(*back, &env.main, steps, false), EOrderHeld);
        EXPECT_EQ(steps.handed.size(), tried) << "nothing printed again without the staff";
    }
}

// The kiosk print goes to the queue the format's printer name stands for,
// as one job of its copies named after the order and the photo; the
// rendered picture is kept under the photo's file name.
TEST(OrderSend, DirectPrintGoesToTheKioskPrintersQueue)
{
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(service.ok()) << service.error().toStdString();
    service.clear();
    SendEnv env;
    Tirage2* kiosk = env.addKioskTirage(7, QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter));
    env.addPrint(env.order->TirageProductAdd(kiosk, 2), QStringLiteral("/media/usb/DCIM/K.jpg"));
    env.addPrint(env.order->TirageProductAdd(env.main.prints[0], 1), QStringLiteral("/media/usb/DCIM/L.jpg"));
    env.useTestFormats(100);
    const QString saveDir = env.main.temp.filePath(QStringLiteral("direct"));
    QDir().mkpath(saveDir);

    const std::vector<TDirectPrintJob> jobs = env.order->DirectPrintJobs();
    ASSERT_EQ(jobs.size(), 1u) << "one job: the kiosk print, not the lab's";
    const QString queue = QString::fromLatin1(testsupport::ReceiptPrinter::kKioskQueue);
    const int jobsBefore = testsupport::ReceiptPrinter::lastJobId(queue);
    const TPrintDocument document = env.order->SendDirectPrint(jobs[0], saveDir);
    EXPECT_EQ(document.queue, queue);
    const TPrintJobOutcome outcome = TPrintService::Print(document);
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
    ASSERT_TRUE(service.waitForKioskPrints(1));

    const QList<testsupport::ReceiptPrinter::Job> held = testsupport::ReceiptPrinter::jobs(queue, jobsBefore);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].id, outcome.jobId);
    EXPECT_TRUE(held[0].title.contains(QStringLiteral(" x2 ["))) << held[0].title.toStdString();
    EXPECT_EQ(held[0].copies, 2);
    const QStringList prints = service.kioskPrints();
    ASSERT_EQ(prints.size(), 1);
    EXPECT_TRUE(testsupport::readAll(prints[0]).startsWith("%PDF"));
    EXPECT_EQ(testsupport::ReceiptPrinter::pages(prints[0]), 1);
    EXPECT_EQ(testsupport::ReceiptPrinter::pictures(prints[0]).size(), 1);
    EXPECT_TRUE(service.receipts().isEmpty()) << "nothing on the receipt printer";
    EXPECT_EQ(QDir(saveDir).entryList(QDir::Files), QStringList { QStringLiteral("K.jpg") });
    EXPECT_FALSE(QImage(QDir(saveDir).filePath(QStringLiteral("K.jpg"))).isNull());
}

namespace {

// An order of one kiosk print (a test format) for the printer the lab names
// "DNP DS620", printed through the print service the way the program finds
// it: the tests' queue DNP_DS620, which has no driver and names no paper (A4,
// 1200 dpi) and writes each job as a PDF. The PDF of the job, or an empty
// text.
QString kioskPrintThroughService(SendEnv& env, const std::function<void(TestPrintFormat&)>& before)
{
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    if (!service.ok()) {
        ADD_FAILURE() << service.error().toStdString();
        return QString();
    }
    service.clear();
    env.addPrint(env.order->TirageProductAdd(
                     env.addKioskTirage(7, QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter)), 1),
                 QStringLiteral("K.jpg"));
    env.useTestFormats(100);
    const std::vector<TDirectPrintJob> jobs = env.order->DirectPrintJobs();
    if (jobs.size() != 1) {
        ADD_FAILURE() << "one kiosk print job";
        return QString();
    }
    before(*static_cast<TestPrintFormat*>(jobs[0].format));
    const TPrintJobOutcome outcome = TPrintService::Print(env.order->SendDirectPrint(jobs[0], QString()));
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
    if (!service.waitForKioskPrints(1)) {
        ADD_FAILURE() << "the job did not come out";
        return QString();
    }
    return service.kioskPrints().value(0);
}

} // namespace

// A queue whose paper is not the format's (A4 for a 10 x 15 print): the
// picture is printed whole, centred and in its own proportions, not
// stretched over the page.
TEST(OrderSend, DirectPrintOnPaperOfOtherProportionsKeepsThePicturesShape)
{
    SendEnv env;
    const QString pdf = kioskPrintThroughService(env, [](TestPrintFormat& f) { f.rendered = QSize(400, 600); });
    ASSERT_FALSE(pdf.isEmpty());

    // The page as a picture; the printed part is what is not white.
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), pdf, env.main.temp.filePath(QStringLiteral("page")) });
    ASSERT_TRUE(render.waitForFinished(60000) && render.exitCode() == 0) << render.readAllStandardError().toStdString();
    const QImage page(env.main.temp.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    QRect printed;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                printed |= QRect(x, y, 1, 1);
    ASSERT_TRUE(printed.isValid());
    EXPECT_NEAR(double(printed.width()) / printed.height(), 2.0 / 3.0, 0.02) << "the picture's shape";
    EXPECT_GE(printed.height(), page.height() - 2) << "as large as the page lets it";
    EXPECT_NEAR(printed.left(), page.width() - 1 - printed.right(), 2) << "centred";
}

// The queue says it prints at 1200 dpi (one without a driver does): the
// print is rendered at the shop's print resolution (300 dpi here), not at
// half a gigabyte a picture.
TEST(OrderSend, DirectPrintIsRenderedNoFinerThanTheShopsPrintResolution)
{
    SendEnv env;
    TestPrintFormat* format = nullptr;
    const QString pdf = kioskPrintThroughService(env, [&](TestPrintFormat& f) { format = &f; });
    ASSERT_FALSE(pdf.isEmpty());
    ASSERT_NE(format, nullptr);
    // A4 at 300 dpi: 2480 x 3508 pixels (at 1200 dpi: 9921 x 14031).
    EXPECT_NEAR(format->asked.width(), 2480, 3);
    EXPECT_NEAR(format->asked.height(), 3508, 3);
}

// The kiosk print comes out on the paper its queue is set up for: the
// default page of its driver, else the media default of a queue without a
// driver; a queue that names none, or a paper nobody knows, gets A4 as
// before. Rendered at that page at the shop's 300 dpi.
TEST(OrderSend, DirectPrintIsOnThePaperOfItsQueue)
{
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(service.ok()) << service.error().toStdString();
    const QString queue = QString::fromLatin1(testsupport::ReceiptPrinter::kKioskQueue);
    // The tests' queue, without a driver or paper, is put back whatever
    // the cases did.
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        testsupport::ReceiptPrinter::removeQueue(queue);
        EXPECT_TRUE(service.setKioskPlugged(true));
    });
    QTemporaryDir dir;
    const QString ppd = dir.filePath(QStringLiteral("photo-4x6.ppd"));
    ASSERT_TRUE(testsupport::ReceiptPrinter::writePaperPpd(ppd, QStringLiteral("w288h432"), QSize(288, 432)));
    struct Case {
        const char* name;
        QStringList options;
        QSize page; // points
        QSize rendered;
    } const cases[] = {
        { "driver's 4x6", { QStringLiteral("-P"), ppd }, QSize(288, 432), QSize(1200, 1800) },
        { "media default 4x6", { QStringLiteral("-o"), QStringLiteral("media-default=na_index-4x6_4x6in") },
          QSize(288, 432), QSize(1200, 1800) },
        { "media default 10x15 cm", { QStringLiteral("-o"), QStringLiteral("media-default=om_100x150mm_100x150mm") },
          QSize(283, 425), QSize(1181, 1772) },
        { "nothing said", {}, QSize(595, 842), QSize(2480, 3508) },
        { "a paper nobody knows", { QStringLiteral("-o"), QStringLiteral("media-default=shop-special") },
          QSize(595, 842), QSize(2480, 3508) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ReceiptPrinter::removeQueue(queue);
        ASSERT_TRUE(testsupport::ReceiptPrinter::addQueue(queue, QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter),
                                                          service.kioskFolder(), c.options));
        SendEnv env;
        TestPrintFormat* format = nullptr;
        const QString pdf = kioskPrintThroughService(env, [&](TestPrintFormat& f) { format = &f; });
        ASSERT_FALSE(pdf.isEmpty());
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(testsupport::ReceiptPrinter::pageSize(pdf), c.page);
        EXPECT_NEAR(format->asked.width(), c.rendered.width(), 3);
        EXPECT_NEAR(format->asked.height(), c.rendered.height(), 3);
        EXPECT_EQ(testsupport::ReceiptPrinter::pictures(pdf).size(), 1);
    }
}

TEST(OrderSend, MissingKioskPrinter)
{
    SendEnv env;
    Tirage2* kiosk = env.addKioskTirage(7, QStringLiteral("No Such Printer 42"));
    env.addPrint(env.order->TirageProductAdd(kiosk, 1), QStringLiteral("K.jpg"));
    env.useTestFormats(100);
    try {
        env.order->SendDirectPrint(env.order->DirectPrintJobs().at(0), env.main.temp.path());
        ADD_FAILURE() << "printed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Printer not found (No Such Printer 42)"));
    }
}

// A send stopped (the kiosk killed) while a kiosk print job was handed over
// to the print service, after the service made the job and its id reached
// the backup: the send resumed from the order's file asks the service by
// that id. The job printed: it is not printed again and nothing is held.
// The job did not print (the queue held it): the kiosk prints are held for
// the staff, and the job is cancelled so that it never comes out later.
TEST(OrderSend, AResumedSendAsksTheServiceByTheRecordedJobId)
{
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(service.ok()) << service.error().toStdString();
    const QString queue = QString::fromLatin1(testsupport::ReceiptPrinter::kKioskQueue);
    const auto holdAll = [&](bool hold) {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), { QStringLiteral("-p"), queue, QStringLiteral("-o"),
                                             hold ? QStringLiteral("job-hold-until-default=indefinite")
                                                  : QStringLiteral("job-hold-until-default=no-hold") });
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    for (const bool printsThere : { true, false }) {
        SCOPED_TRACE(printsThere ? "the job printed" : "the job held at the service");
        service.clear();
        ASSERT_TRUE(holdAll(!printsThere));
        const std::shared_ptr<void> unhold(nullptr, [&](void*) { holdAll(false); });
        SendEnv env;
        TPrintOrder& o = *env.order;
        Tirage2* kiosk = env.addKioskTirage(7, QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter));
        env.main.addTier(7, 1, 100, 0.4);
        env.addPrint(o.TirageProductAdd(kiosk, 1), QStringLiteral("K.jpg"));
        env.useTestFormats(100);

        struct Steps : IOrderSendSteps {
            void PrepareFiles(TPrintOrder&, const TSubOrder&) override { }
            void Keep(TPrintOrder&) override { }
            TPrintJobOutcome PrintJob(TPrintOrder&, const TSubOrder&, const TDirectPrintJob&) override
            {
                ADD_FAILURE() << "handed over without its id recorded";
                return {};
            }
            TPrintJobOutcome PrintJobHandOver(TPrintOrder&, const TSubOrder&, const TDirectPrintJob&,
                                              const std::function<void(const TPrintJobTicket&)>& created) override
            {
                ++handed;
                TPrintDocument doc { queue, TPrintService::JobTitle(QStringLiteral("K.jpg")), TPrintService::DocumentPath(), {} };
                {
                    QPdfWriter writer(doc.path);
                    QPainter painter(&writer);
                    painter.fillRect(QRect(0, 0, 200, 300), Qt::darkGreen);
                }
                TPrintService::HandOver(doc, created);
                QFile::remove(doc.path);
                // The kiosk stops here, before it asked what became of it.
                throw ECancel(QStringLiteral("stopped"));
            }
            void FileSubOrder(TPrintOrder&, const TSubOrder&, const Commande2*, const QString&) override { ++filed; }
            QString queue;
            int handed = 0;
            int filed = 0;
        } steps;
        steps.queue = queue;
        EXPECT_THROW(TOrderSend::Run(o, &env.main, steps, false), ECancel);
        ASSERT_EQ(steps.handed, 1);
        const TOrderSendProgressItem* item = o.SendProgress().Find({ TSubOrderKind::sokDirectPrints });
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->printJobs.size(), 1u);
        const qint32 id = item->printJobs[0]->jobId;
        EXPECT_GT(id, 0) << "the id in the record";
        EXPECT_EQ(item->printJobs[0]->queue, queue);
        EXPECT_TRUE(item->printJobs[0]->started);
        if (printsThere)
            ASSERT_TRUE(service.waitForKioskPrints(1));

        // Read back from its file, as a restarted kiosk finds it.
        const QString file = env.main.temp.filePath(QStringLiteral("stopped.qzo"));
        o.SetDirty();
        o.Save(file);
        std::unique_ptr<TPrintOrder> back = TPrintOrder::TryLoadCreate(&env.main, file);
        ASSERT_NE(back, nullptr);
        if (printsThere) {
            TOrderSend::Run(*back, &env.main, steps, false);
            EXPECT_EQ(steps.handed, 1) << "not printed again";
            EXPECT_EQ(steps.filed, 1) << "its order file written, nothing held";
        } else {
            EXPECT_THROW(TOrderSend::Run(*back, &env.main, steps, false), EOrderHeld);
            EXPECT_EQ(steps.handed, 1) << "not printed again without the staff";
            EXPECT_EQ(steps.filed, 0);
            EXPECT_TRUE(testsupport::ReceiptPrinter::jobsHeld(queue).isEmpty()) << "cancelled, it never comes out";
        }
        ASSERT_TRUE(holdAll(false));
        EXPECT_TRUE(service.waitForKioskPrints(printsThere ? 1 : 0));
        EXPECT_EQ(service.kioskPrints().size(), printsThere ? 1 : 0);
    }
}
