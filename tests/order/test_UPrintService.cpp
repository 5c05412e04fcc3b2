// The print service as the kiosk prints on it: the queue a lab's printer
// name stands for, and what became of a job, judged from what CUPS shows
// and asked by the job's id of the test's own CUPS service
// (scripts/demo-setup.sh, the demonstration's) after the kiosk handed its
// document over.
#include "LogCapture.h"
#include "ReceiptPrinter.h"
#include "TestSupport.h"
#include "UPrintService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <cups/cups.h>
#include <functional>
#include <future>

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
    const QStringList none;
    const QStringList paperOut { QStringLiteral("media-empty-error") };
    struct Case {
        const char* name;
        TPrintJobFacts facts;
        F fate;
        bool cancel;
        bool waits;
    } cases[] = {
        { "no answer", { false, false, 0, false, false, 0, none, none }, F::pjfUnknown, false, false },
        { "the queue gone", { true, false, 0, false, false, 0, none, none }, F::pjfNotPrinted, false, false },
        { "no record of the job's id", { true, false, 0, true, true, 3, none, none }, F::pjfUnknown, false, false },
        { "completed", { true, true, 9, true, true, 3, none, none }, F::pjfPrinted, false, false },
        { "completed, the printer out of paper since", { true, true, 9, true, true, 4, paperOut, none }, F::pjfPrinted, false, false },
        { "printing", { true, true, 5, true, true, 4, none, none }, F::pjfPrinted, false, false },
        { "printing, the printer saying it runs low", { true, true, 5, true, true, 4, { QStringLiteral("media-low-warning"), QStringLiteral("offline-report") }, none },
          F::pjfPrinted, false, false },
        { "printing on a printer out of paper", { true, true, 5, true, true, 4, paperOut, none }, F::pjfUnknown, false, true },
        { "printing on a jammed printer", { true, true, 5, true, true, 4, { QStringLiteral("media-jam") }, none }, F::pjfUnknown, false, true },
        { "printing, the door open", { true, true, 5, true, true, 4, { QStringLiteral("door-open-warning") }, none }, F::pjfUnknown, false, true },
        { "waiting on an off-line printer", { true, true, 3, true, true, 3, { QStringLiteral("offline") }, none }, F::pjfUnknown, false, true },
        { "waiting on a queue that prints", { true, true, 3, true, true, 4, none, none }, F::pjfPrinted, false, false },
        { "waiting on an idle queue", { true, true, 3, true, true, 3, none, none }, F::pjfPrinted, false, false },
        { "waiting on a queue that stopped taking more", { true, true, 3, true, false, 3, none, none }, F::pjfPrinted, false, false },
        { "waiting on a stopped queue", { true, true, 3, true, true, 5, none, none }, F::pjfNotPrinted, true, false },
        { "waiting for a document that never came", { true, true, 3, true, true, 3, none, { QStringLiteral("job-incoming") } },
          F::pjfNotPrinted, true, false },
        { "held", { true, true, 4, true, true, 3, none, none }, F::pjfNotPrinted, true, false },
        { "stopped while it printed", { true, true, 6, true, true, 5, none, none }, F::pjfUnknown, true, false },
        { "cancelled", { true, true, 7, true, true, 3, none, none }, F::pjfUnknown, false, false },
        { "aborted", { true, true, 8, true, true, 3, none, none }, F::pjfUnknown, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPrintJobJudgement j = TPrintService::Judge(c.facts);
        EXPECT_EQ(j.fate, c.fate);
        EXPECT_EQ(j.cancel, c.cancel);
        EXPECT_EQ(j.waits, c.waits);
        EXPECT_EQ(j.why.isEmpty(), c.fate == F::pjfPrinted) << j.why.toStdString();
    }
}

// CUPS keeps 255 bytes of a job's name: a title is cut there, never inside
// a character, and a job title keeps its mark whole.
TEST(PrintService, ATitleFitsWhatTheServiceKeeps)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // 4 bytes, a surrogate pair
    struct Case {
        const char* name;
        QString title;
        QString fitted;
    } cases[] = {
        { "short", QStringLiteral("Receipt 42"), QStringLiteral("Receipt 42") },
        { "255 bytes exactly", QString(255, u'a'), QString(255, u'a') },
        { "300 bytes of ASCII", QString(300, u'a'), QString(255, u'a') },
        { "two-byte letters across the bound", QStringLiteral("a") + QString(200, QChar(0xE9)), QStringLiteral("a") + QString(127, QChar(0xE9)) },
        { "CJK (3 bytes each)", QString(100, QChar(0x5199)), QString(85, QChar(0x5199)) },
        { "a surrogate pair across the bound", QString(253, u'a') + emoji, QString(253, u'a') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = TPrintService::TitleFit(c.title);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(fitted.toUtf8().size(), 255);
        EXPECT_EQ(QString::fromUtf8(fitted.toUtf8()), fitted) << "whole characters";
    }
    const QString title = TPrintService::JobTitle(QString(300, QChar(0x5199)));
    EXPECT_LE(title.toUtf8().size(), 255);
    EXPECT_TRUE(title.startsWith(QString(10, QChar(0x5199))));
    EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral(" \\[[0-9A-Z]+\\]$")))) << "the mark whole";
}

TEST(PrintService, TheReasonsThatStopAPrinter)
{
    for (const char* r : { "media-empty-error", "media-empty", "media-empty-warning", "media-jam", "marker-supply-empty-warning",
                           "door-open", "cover-open-error", "offline", "offline-warning", "shutdown", "anything-else-error" })
        EXPECT_TRUE(TPrintService::StopsOutput(QString::fromLatin1(r))) << r;
    for (const char* r : { "none", "media-low-warning", "marker-supply-low-warning", "offline-report", "media-empty-report",
                           "cups-waiting-for-job-completed", "paused" })
        EXPECT_FALSE(TPrintService::StopsOutput(QString::fromLatin1(r))) << r;
}

class PrintServiceCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
    }

    // A page rendered for the queue as the kiosk renders a job, and handed
    // over; the id the service gave the job is known before the document
    // goes (recorded).
    static TPrintJobTicket handOver(const QString& queue, qint32* recorded = nullptr,
                                    const QString& what = QStringLiteral("test page"))
    {
        const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
        EXPECT_FALSE(info.isNull()) << queue.toStdString();
        QPrinter printer(info, QPrinter::ScreenResolution);
        printer.setFullPage(true);
        const QString title = TPrintService::JobTitle(what);
        const TPrintDocument doc = TPrintService::DocumentFor(printer, title, TPrintService::DocumentPath());
        const std::shared_ptr<void> drop(nullptr, [&](void*) { QFile::remove(doc.path); });
        {
            std::unique_ptr<QPdfWriter> writer = TPrintService::PdfWriterFor(printer, title, doc.path);
            QPainter painter;
            EXPECT_TRUE(painter.begin(writer.get()));
            painter.fillRect(QRect(10, 10, 100, 100), Qt::darkBlue);
            EXPECT_TRUE(painter.end());
        }
        qint32 seen = 0;
        const TPrintJobTicket ticket = TPrintService::HandOver(doc, [&](const TPrintJobTicket& t) { seen = t.id; });
        EXPECT_GT(ticket.id, 0);
        EXPECT_EQ(seen, ticket.id) << "the id given before the document went";
        if (recorded)
            *recorded = seen;
        return ticket;
    }

    // The job's name as the service keeps it.
    static QString jobName(qint32 id)
    {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", int(id));
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        QString name;
        if (ipp_attribute_t* a = response ? ippFindAttribute(response, "job-name", IPP_TAG_NAME) : nullptr)
            name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        ippDelete(response);
        return name;
    }

    // The printer's reasons as the service shows them.
    static QStringList printerReasons(const QString& queue)
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
        QStringList out;
        if (dest) {
            out = QString::fromUtf8(cupsGetOption("printer-state-reasons", dest->num_options, dest->options)).split(u',');
            cupsFreeDests(1, dest);
        }
        return out;
    }

    ReceiptPrinter& fPrinter = ReceiptPrinter::Instance();
};

TEST_F(PrintServiceCups, TheKioskPrinterIsFoundAsAStoreInstallsIt)
{
    LogCapture log;
    bool answered = false;
    const QList<TPrintQueue> queues = TPrintService::Queues(TPrintService::kAnswerBoundMs, &answered);
    EXPECT_TRUE(answered);
    bool described = false;
    for (const TPrintQueue& q : queues)
        described = described || (q.name == QLatin1String(ReceiptPrinter::kKioskQueue) && q.description == QLatin1String(ReceiptPrinter::kKioskPrinter));
    EXPECT_TRUE(described) << "the service gives the queue's description";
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
        const char* why; // what the store reads of a job not printed
    } cases[] = {
        { "a queue that prints", [] { return true; }, [] { return true; }, TPrintJobFate::pjfPrinted, 1, "" },
        { "a queue refusing jobs (cupsreject)", [&] { return ReceiptPrinter::setAccepting(queue, false); },
          [&] { return ReceiptPrinter::setAccepting(queue, true); }, TPrintJobFate::pjfNotPrinted, 0,
          "the queue refuses jobs" },
        { "a paused queue (cupsdisable)", [&] { return ReceiptPrinter::setEnabled(queue, false); },
          [&] { return ReceiptPrinter::setEnabled(queue, true); }, TPrintJobFate::pjfNotPrinted, 0,
          "the queue is stopped: cancelled" },
        { "a queue that holds its jobs", [&] { return holdAll(true); }, [&] { return holdAll(false); },
          TPrintJobFate::pjfNotPrinted, 0, "the job is held: cancelled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrinter.clear();
        ASSERT_TRUE(c.before());
        TPrintJobOutcome outcome;
        TPrintJobTicket ticket;
        try {
            ticket = handOver(queue);
            EXPECT_EQ(ticket.queue, queue);
            outcome = TPrintService::JobFate(ticket);
            EXPECT_EQ(outcome.title, ticket.title);
            EXPECT_EQ(outcome.jobId, ticket.id);
        } catch (const Exception& e) {
            // A queue refusing jobs makes none: nothing was handed over.
            outcome = { TPrintJobFate::pjfNotPrinted, e.Message() };
        }
        EXPECT_EQ(outcome.fate, c.fate) << outcome.why.toStdString();
        EXPECT_TRUE(outcome.why.contains(QString::fromLatin1(c.why))) << outcome.why.toStdString();
        EXPECT_FALSE(outcome.printerStopped);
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

// A service that stops answering: the window never waits on it beyond the
// bound. Its queues are none, it takes no job, and the fate of a job it
// took is unknown, told as a printer that cannot print (not printed is
// never said of a job that may print).
TEST_F(PrintServiceCups, AServiceThatDoesNotAnswerLeavesTheFateUnknown)
{
    const TPrintJobTicket ticket = handOver(QString::fromLatin1(ReceiptPrinter::kKioskQueue));
    ASSERT_TRUE(fPrinter.setFrozen(true));
    const std::shared_ptr<void> thaw(nullptr, [&](void*) { fPrinter.setFrozen(false); });
    const TPrintJobOutcome outcome = TPrintService::JobFate(ticket, 1500);
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfUnknown);
    EXPECT_TRUE(outcome.printerStopped);
    EXPECT_TRUE(outcome.why.contains(QStringLiteral("did not answer"))) << outcome.why.toStdString();
    EXPECT_FALSE(TPrintService::Answers(1000));
    // libcups asks several questions in turn to list the queues, each
    // waited for: the caller is never held much beyond the bound for all of
    // them (it was held two and a half bounds).
    QElapsedTimer clock;
    clock.start();
    bool answered = true;
    EXPECT_TRUE(TPrintService::Queues(1000, &answered).isEmpty());
    EXPECT_LT(clock.restart(), 2000) << "the queues waited for beyond their bound";
    EXPECT_FALSE(answered) << "an empty list of a service that did not answer, not of one without queues";
    EXPECT_TRUE(TPrintService::DefaultQueue(1000).isEmpty());
    EXPECT_LT(clock.restart(), 2000) << "the default queue waited for beyond its bound";
    TPrintDocument doc { QString::fromLatin1(ReceiptPrinter::kKioskQueue), QStringLiteral("frozen"),
                         TPrintService::DocumentPath(), {} };
    const std::shared_ptr<void> drop(nullptr, [&](void*) { QFile::remove(doc.path); });
    bool created = false;
    EXPECT_THROW(TPrintService::HandOver(doc, [&](const TPrintJobTicket&) { created = true; }, 1000), Exception);
    EXPECT_FALSE(created);
    // The service, answering again, prints the job it took.
    ASSERT_TRUE(fPrinter.setFrozen(false));
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
    EXPECT_EQ(TPrintService::JobFate(ticket).fate, TPrintJobFate::pjfPrinted);
}

// A photo whose name is longer than CUPS keeps of a job's name: the title
// is cut to what it keeps, the job is found by its id and the store reads
// the very title.
TEST_F(PrintServiceCups, APhotoOfA300ByteNameIsFound)
{
    const QString name = QString(80, QChar(0x5199)) + QString(60, u'x') + QStringLiteral(".jpg"); // 304 bytes
    ASSERT_GE(name.toUtf8().size(), 300);
    const TPrintJobTicket ticket = handOver(QString::fromLatin1(ReceiptPrinter::kKioskQueue), nullptr, name);
    EXPECT_LE(ticket.title.toUtf8().size(), 255);
    const TPrintJobOutcome outcome = TPrintService::JobFate(ticket);
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
    EXPECT_EQ(jobName(ticket.id), ticket.title);
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
    EXPECT_EQ(fPrinter.kioskPrints().size(), 1);
}

// A printer out of paper: its backend says so (media-empty-error) and waits
// for paper. The kiosk waits for it within its bound: paper put in within
// it, the job printed; past it, the printer needs the staff, the job is
// left to print once they put paper in (never handed over again).
TEST_F(PrintServiceCups, APrinterOutOfPaperIsWaitedForThenNeedsTheStaff)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("prints"));
    const QString paper = folder + QStringLiteral("/paper");
    const QString queue = QStringLiteral("Paper_Out");
    ASSERT_TRUE(fPrinter.addBackendQueue(queue, QStringLiteral("kioskpaper"), R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct kioskpaper "Unknown" "A printer out of paper"'
  exit 0
fi
dir="${DEVICE_URI#kioskpaper:}"
if [ ! -e "$dir/paper" ]; then
  echo "STATE: +media-empty-error" >&2
  while [ ! -e "$dir/paper" ]; do sleep 0.1; done
  echo "STATE: -media-empty-error" >&2
fi
out="$dir/print-job$1.pdf"
if [ -n "${6:-}" ]; then cat "$6" >"$out.part"; else cat >"$out.part"; fi || exit 1
mv "$out.part" "$out"
)", folder));
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        testsupport::writeAll(paper, "");
        TPrintService::SetStallBoundMs(20000);
        waitFor([&] { return ReceiptPrinter::jobsHeld(queue).isEmpty(); }, 60000);
        ReceiptPrinter::removeQueue(queue);
    });
    const auto prints = [&] { return QDir(folder).entryList({ QStringLiteral("*.pdf") }, QDir::Files).size(); };

    // Past the bound: the printer needs the staff; the job stays.
    TPrintService::SetStallBoundMs(1000);
    const TPrintJobTicket first = handOver(queue);
    ASSERT_TRUE(waitFor([&] { return printerReasons(queue).contains(QStringLiteral("media-empty-error")); }, 60000))
        << printerReasons(queue).join(u',').toStdString();
    const TPrintJobOutcome stopped = TPrintService::JobFate(first);
    EXPECT_EQ(stopped.fate, TPrintJobFate::pjfUnknown);
    EXPECT_TRUE(stopped.printerStopped);
    EXPECT_TRUE(stopped.why.contains(QStringLiteral("media-empty-error"))) << stopped.why.toStdString();
    EXPECT_EQ(prints(), 0);
    EXPECT_EQ(ReceiptPrinter::jobsHeld(queue).size(), 1) << "left for the staff";

    // The staff put paper in: it prints, once.
    ASSERT_TRUE(testsupport::writeAll(paper, ""));
    ASSERT_TRUE(waitFor([&] { return prints() == 1 && ReceiptPrinter::jobsHeld(queue).isEmpty(); }, 60000));
    EXPECT_EQ(TPrintService::JobFate(first).fate, TPrintJobFate::pjfPrinted);

    // Within the bound: out of paper again, the kiosk waits; paper put in,
    // the job printed.
    ASSERT_TRUE(QFile::remove(paper));
    TPrintService::SetStallBoundMs(600000);
    const TPrintJobTicket second = handOver(queue);
    ASSERT_TRUE(waitFor([&] { return printerReasons(queue).contains(QStringLiteral("media-empty-error")); }, 60000))
        << printerReasons(queue).join(u',').toStdString();
    std::future<TPrintJobOutcome> fate = std::async(std::launch::async, [&] { return TPrintService::JobFate(second); });
    // The printer shows it cannot print and nothing printed: the kiosk
    // cannot have an answer yet.
    EXPECT_EQ(fate.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(testsupport::writeAll(paper, ""));
    const TPrintJobOutcome printed = fate.get();
    EXPECT_EQ(printed.fate, TPrintJobFate::pjfPrinted) << printed.why.toStdString();
    EXPECT_FALSE(printed.printerStopped);
    EXPECT_TRUE(waitFor([&] { return prints() == 2; }, 60000));
}

// A server that keeps its history (MaxJobs 0) and holds 2,000 finished
// jobs: the list of its jobs names the oldest only, the job asked for by
// its id is found.
TEST_F(PrintServiceCups, AJobIsFoundOnAServerKeeping2000Jobs)
{
    ASSERT_TRUE(fPrinter.setMaxJobs(0));
    const QString queue = QString::fromLatin1(ReceiptPrinter::kKioskQueue);
    const QByteArray name = queue.toUtf8();
    // Finished jobs: made held, then cancelled (nothing printed).
    cups_option_t* hold = nullptr;
    const int holdCount = cupsAddOption("job-hold-until", "indefinite", 0, &hold);
    for (int i = 0; i < 2000; ++i) {
        const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), "history", holdCount, hold);
        ASSERT_GT(id, 0) << cupsLastErrorString();
        ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0), IPP_STATUS_OK) << cupsLastErrorString();
    }
    cupsFreeOptions(holdCount, hold);
    const TPrintJobTicket ticket = handOver(queue);
    const TPrintJobOutcome outcome = TPrintService::JobFate(ticket);
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
    EXPECT_TRUE(fPrinter.waitForKioskPrints(1));
    // What the job list of the server shows: not the new job.
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    bool listed = false;
    for (int i = 0; i < count; ++i)
        listed = listed || jobs[i].id == ticket.id;
    cupsFreeJobs(count, jobs);
    EXPECT_GE(count, 500);
    EXPECT_FALSE(listed) << "the server lists " << count << " jobs, the new one among them: the fixture shows nothing";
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
