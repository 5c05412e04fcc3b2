// The print service as the kiosk prints on it: the queue a lab's printer
// name stands for, and what became of a job, judged from what CUPS shows
// and asked of the test's own CUPS service (scripts/demo-setup.sh, the
// demonstration's) after Qt's print support handed the job over.
#include "LogCapture.h"
#include "ReceiptPrinter.h"
#include "TestSupport.h"
#include "UPrintService.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <functional>

namespace {

using testsupport::ReceiptPrinter;
using testsupport::waitFor;

TEST(PrintService, TheQueueALabPrinterNameStandsFor)
{
    const QList<TPrintQueue> office { { QStringLiteral("Office"), QStringLiteral("Office laser") },
                                      { QStringLiteral("Kiosk_Receipts"), QStringLiteral("Receipts") } };
    struct Case {
        const char* name;
        QString lab;
        QList<TPrintQueue> queues;
        QString queue;
    } cases[] = {
        { "named as the lab names it, letter case aside", QStringLiteral("Photo-Printer"),
          office + QList<TPrintQueue> { { QStringLiteral("photo-printer"), QString() } }, QStringLiteral("photo-printer") },
        { "described as the lab names it", QStringLiteral("DNP DS620"),
          office + QList<TPrintQueue> { { QStringLiteral("Kiosk_1"), QStringLiteral("dnp ds620") } }, QStringLiteral("Kiosk_1") },
        { "named as CUPS takes the lab's name", QStringLiteral("DNP DS620"),
          office + QList<TPrintQueue> { { QStringLiteral("dnp_ds620"), QStringLiteral("Photo printer") } },
          QStringLiteral("dnp_ds620") },
        { "every character CUPS refuses becomes '_'", QStringLiteral("Lab #2 / Shop\\Front 'A' \"B\"?"),
          office + QList<TPrintQueue> { { QStringLiteral("Lab__2___Shop_Front__A___B__"), QString() } },
          QStringLiteral("Lab__2___Shop_Front__A___B__") },
        { "a tab and a control character too", QStringLiteral("DNP\tDS620\x01"),
          { { QStringLiteral("DNP_DS620_"), QString() } }, QStringLiteral("DNP_DS620_") },
        { "letters beyond ASCII stay", QStringLiteral("Fotodrucker Köln"),
          { { QStringLiteral("Fotodrucker_Köln"), QString() } }, QStringLiteral("Fotodrucker_Köln") },
        { "a queue of that very name first", QStringLiteral("Studio"),
          { { QStringLiteral("Other"), QStringLiteral("Studio") }, { QStringLiteral("Studio"), QStringLiteral("Lab") } },
          QStringLiteral("Studio") },
        { "a description before the name CUPS would take", QStringLiteral("DNP DS620"),
          { { QStringLiteral("DNP_DS620"), QStringLiteral("Old one") }, { QStringLiteral("Kiosk"), QStringLiteral("DNP DS620") } },
          QStringLiteral("Kiosk") },
        { "no queue stands for it", QStringLiteral("DNP DS620"),
          office + QList<TPrintQueue> { { QStringLiteral("DNP-DS620"), QStringLiteral("DNP DS6200") },
                                        { QStringLiteral("DNP_DS6200"), QString() } },
          QString() },
        { "no queue at all", QStringLiteral("DNP DS620"), {}, QString() },
        { "an empty name stands for none", QString(), { { QString(), QString() } }, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TPrintService::QueueMatch(c.lab, c.queues), c.queue);
    }
    EXPECT_EQ(TPrintService::QueueNameFor(QStringLiteral("DNP DS620")), QStringLiteral("DNP_DS620"));
}

TEST(PrintService, WhatAJobCameToFromWhatTheServiceShows)
{
    using F = TPrintJobFate;
    // IPP states: job 3 pending, 4 held, 5 processing, 6 stopped, 7
    // cancelled, 8 aborted, 9 completed; queue 3 idle, 4 processing, 5
    // stopped.
    struct Case {
        const char* name;
        TPrintJobFacts facts;
        F fate;
        bool cancel;
    } cases[] = {
        { "no answer", { false, false, 0, false, false, 0 }, F::pjfUnknown, false },
        { "the queue gone", { true, false, 0, false, false, 0 }, F::pjfNotPrinted, false },
        { "refused: no job, the queue takes none", { true, false, 0, true, false, 3 }, F::pjfNotPrinted, false },
        { "no record of it on a queue that takes jobs", { true, false, 0, true, true, 3 }, F::pjfUnknown, false },
        { "completed", { true, true, 9, true, true, 3 }, F::pjfPrinted, false },
        { "printing", { true, true, 5, true, true, 4 }, F::pjfPrinted, false },
        { "waiting on a queue that prints", { true, true, 3, true, true, 4 }, F::pjfPrinted, false },
        { "waiting on an idle queue", { true, true, 3, true, true, 3 }, F::pjfPrinted, false },
        { "waiting on a queue that stopped taking more", { true, true, 3, true, false, 3 }, F::pjfPrinted, false },
        { "waiting on a stopped queue", { true, true, 3, true, true, 5 }, F::pjfNotPrinted, true },
        { "held", { true, true, 4, true, true, 3 }, F::pjfNotPrinted, true },
        { "stopped while it printed", { true, true, 6, true, true, 5 }, F::pjfUnknown, true },
        { "cancelled", { true, true, 7, true, true, 3 }, F::pjfUnknown, false },
        { "aborted", { true, true, 8, true, true, 3 }, F::pjfUnknown, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPrintJobJudgement j = TPrintService::Judge(c.facts);
        EXPECT_EQ(j.fate, c.fate);
        EXPECT_EQ(j.cancel, c.cancel);
        EXPECT_EQ(j.why.isEmpty(), c.fate == F::pjfPrinted) << j.why.toStdString();
    }
}

class PrintServiceCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
    }

    // A page handed over to the queue through Qt's print support.
    static TPrintJobTicket handOver(const QString& queue)
    {
        const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
        EXPECT_FALSE(info.isNull()) << queue.toStdString();
        QPrinter printer(info, QPrinter::ScreenResolution);
        const QString title = TPrintService::JobTitle(QStringLiteral("test page"));
        printer.setDocName(title);
        QPainter painter;
        EXPECT_TRUE(painter.begin(&printer));
        painter.fillRect(QRect(10, 10, 100, 100), Qt::darkBlue);
        EXPECT_TRUE(painter.end());
        return TPrintService::TicketOf(printer, title);
    }

    ReceiptPrinter& fPrinter = ReceiptPrinter::Instance();
};

TEST_F(PrintServiceCups, TheKioskPrinterIsFoundAsAStoreInstallsIt)
{
    LogCapture log;
    const QList<TPrintQueue> queues = TPrintService::Queues();
    bool described = false;
    for (const TPrintQueue& q : queues)
        described = described || (q.name == QLatin1String(ReceiptPrinter::kKioskQueue) && q.description == QLatin1String(ReceiptPrinter::kKioskPrinter));
    EXPECT_TRUE(described) << "Qt gives the queue's description";
    EXPECT_EQ(TPrintService::QueueFind(QString::fromLatin1(ReceiptPrinter::kKioskPrinter)),
              QString::fromLatin1(ReceiptPrinter::kKioskQueue));
    EXPECT_EQ(TPrintService::QueueFind(QStringLiteral("kiosk_receipts")), QStringLiteral("Kiosk_Receipts"));

    // A printer no queue stands for is told once, with the queues seen.
    EXPECT_TRUE(TPrintService::QueueFind(QStringLiteral("Mitsubishi CP-D90")).isEmpty());
    EXPECT_TRUE(TPrintService::QueueFind(QStringLiteral("Mitsubishi CP-D90")).isEmpty());
    const QString text = log.Text();
    EXPECT_EQ(text.count(QStringLiteral("no print queue for the printer \"Mitsubishi CP-D90\"")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DNP_DS620 (\"DNP DS620\")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mitsubishi_CP-D90"))) << "the name it looked for";
}

// A job handed over to the kiosk printer's queue in each state the store
// may leave it in: what the service made of it is known within the bound,
// and a job that would come out later (paused, held) is cancelled so that
// it never does.
TEST_F(PrintServiceCups, WhatBecameOfAJobIsAskedOfTheService)
{
    const QString queue = QString::fromLatin1(ReceiptPrinter::kKioskQueue);
    const auto holdAll = [&](bool hold) {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), { QStringLiteral("-p"), queue, QStringLiteral("-o"),
                                             hold ? QStringLiteral("job-hold-until-default=indefinite")
                                                  : QStringLiteral("job-hold-until-default=no-hold") });
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> before; // the queue's state before the job
        std::function<bool()> after;  // the state put back
        TPrintJobFate fate;
        int printed;
    } cases[] = {
        { "a queue that prints", [] { return true; }, [] { return true; }, TPrintJobFate::pjfPrinted, 1 },
        { "a queue refusing jobs (cupsreject)", [&] { return ReceiptPrinter::setAccepting(queue, false); },
          [&] { return ReceiptPrinter::setAccepting(queue, true); }, TPrintJobFate::pjfNotPrinted, 0 },
        { "a paused queue (cupsdisable)", [&] { return ReceiptPrinter::setEnabled(queue, false); },
          [&] { return ReceiptPrinter::setEnabled(queue, true); }, TPrintJobFate::pjfNotPrinted, 0 },
        { "a queue that holds its jobs", [&] { return holdAll(true); }, [&] { return holdAll(false); },
          TPrintJobFate::pjfNotPrinted, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrinter.clear();
        ASSERT_TRUE(c.before());
        const TPrintJobTicket ticket = handOver(queue);
        EXPECT_EQ(ticket.queue, queue);
        const TPrintJobOutcome outcome = TPrintService::JobFate(ticket);
        EXPECT_EQ(outcome.fate, c.fate) << outcome.why.toStdString();
        EXPECT_EQ(outcome.title, ticket.title);
        // A job said not printed is left nowhere to come out later (a job
        // said printed may still be printing: it counts as printed).
        if (c.printed == 0)
            EXPECT_TRUE(ReceiptPrinter::jobsHeld(queue).isEmpty()) << ReceiptPrinter::jobsHeld(queue).join(u'\n').toStdString();
        ASSERT_TRUE(c.after());
        // Once the queue is as it was, what comes out is what was said.
        EXPECT_TRUE(fPrinter.waitForKioskPrints(c.printed));
        EXPECT_TRUE(waitFor([&] { return ReceiptPrinter::jobsHeld(queue).isEmpty(); }, 60000))
            << ReceiptPrinter::jobsHeld(queue).join(u'\n').toStdString();
        EXPECT_EQ(fPrinter.kioskPrints().size(), c.printed);
    }
}

// A service that stops answering after it took the job: the fate is
// unknown once the bound has passed (not printed is never said of a job
// that may print).
TEST_F(PrintServiceCups, AServiceThatDoesNotAnswerLeavesTheFateUnknown)
{
    const TPrintJobTicket ticket = handOver(QString::fromLatin1(ReceiptPrinter::kKioskQueue));
    ASSERT_TRUE(fPrinter.setFrozen(true));
    const TPrintJobOutcome outcome = TPrintService::JobFate(ticket, 1500);
    ASSERT_TRUE(fPrinter.setFrozen(false));
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfUnknown);
    EXPECT_TRUE(outcome.why.contains(QStringLiteral("did not answer"))) << outcome.why.toStdString();
    // The service, answering again, prints it.
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
}

// A printer that writes its own file has no service to ask: printed.
TEST(PrintService, APrinterWritingAFileIsNoJobToAsk)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/tmp/unused.pdf"));
    const TPrintJobTicket ticket = TPrintService::TicketOf(printer, QStringLiteral("x"));
    EXPECT_TRUE(ticket.queue.isEmpty());
    EXPECT_EQ(TPrintService::JobFate(ticket).fate, TPrintJobFate::pjfPrinted);
}

} // namespace
