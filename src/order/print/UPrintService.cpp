#include "UPrintService.h"

#include "UDebug.h"
#include "UFormat.h"

#include <QDeadlineTimer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <mutex>

#include <cups/cups.h>

namespace {

// The names no queue was found for, logged once each per program run.
std::mutex gUnmatchedSync;
QSet<QString>& unmatchedLogged()
{
    static QSet<QString> names;
    return names;
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A connection of our own to the service the process prints through
// (CUPS_SERVER, the client configuration, or the local scheduler), which
// gives up on a service that does not answer within msec.
struct TCupsConnection {
    http_t* http = nullptr;
    explicit TCupsConnection(int msec)
    {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, std::max(msec, 1), nullptr);
        if (http)
            httpSetTimeout(http, std::max(msec, 1000) / 1000.0, nullptr, nullptr);
    }
    ~TCupsConnection()
    {
        if (http)
            httpClose(http);
    }
    TCupsConnection(const TCupsConnection&) = delete;
    TCupsConnection& operator=(const TCupsConnection&) = delete;
};

// The queue's state and whether it takes jobs; false when the service did
// not answer.
bool queueLook(http_t* http, const QString& queue, TPrintJobFacts& facts)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = { "printer-state", "printer-is-accepting-jobs" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response)
        return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    const ipp_status_t status = ippGetStatusCode(response);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return true;
    }
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        return false;
    }
    facts.queueFound = true;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        facts.queueState = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        facts.queueAccepting = ippGetBoolean(a, 0) != 0;
    ippDelete(response);
    return true;
}

// The job of that title on the queue (the newest of the process's own jobs,
// done or not); false when the service did not answer.
bool jobLook(http_t* http, const TPrintJobTicket& ticket, TPrintJobFacts& facts, qint32& jobId, bool& started)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, ticket.queue.toUtf8().constData(), 1, CUPS_WHICHJOBS_ALL);
    if (count < 0)
        return false;
    const QByteArray title = ticket.title.toUtf8();
    for (int i = 0; i < count; ++i) {
        if (!jobs[i].title || title != jobs[i].title || (facts.jobFound && jobs[i].id < jobId))
            continue;
        facts.jobFound = true;
        facts.jobState = int(jobs[i].state);
        jobId = jobs[i].id;
        started = jobs[i].processing_time != 0;
    }
    cupsFreeJobs(count, jobs);
    return true;
}

// What the service shows of the ticket's job, through http.
TPrintJobFacts look(http_t* http, const TPrintJobTicket& ticket, qint32& jobId, bool& started)
{
    TPrintJobFacts facts;
    if (!http || !queueLook(http, ticket.queue, facts))
        return facts;
    if (facts.queueFound && !jobLook(http, ticket, facts, jobId, started))
        return facts;
    facts.answered = true;
    return facts;
}

} // namespace

QString TPrintService::QueueNameFor(const QString& printerName)
{
    QString out = printerName;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u <= u' ' || u == 0x7f || u == u'/' || u == u'\\' || u == u'?' || u == u'\'' || u == u'"' || u == u'#')
            c = u'_';
    }
    return out;
}

QString TPrintService::QueueMatch(const QString& printerName, const QList<TPrintQueue>& queues)
{
    if (printerName.isEmpty())
        return QString();
    for (const TPrintQueue& q : queues)
        if (sameText(q.name, printerName))
            return q.name;
    for (const TPrintQueue& q : queues)
        if (sameText(q.description, printerName))
            return q.name;
    const QString cupsName = QueueNameFor(printerName);
    for (const TPrintQueue& q : queues)
        if (sameText(q.name, cupsName))
            return q.name;
    return QString();
}

QList<TPrintQueue> TPrintService::Queues()
{
    QList<TPrintQueue> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        out.push_back({ info.printerName(), info.description() });
    return out;
}

QString TPrintService::QueueFind(const QString& printerName, const QList<TPrintQueue>& queues)
{
    const QString queue = QueueMatch(printerName, queues);
    if (!queue.isEmpty() || printerName.isEmpty())
        return queue;
    {
        std::lock_guard lock(gUnmatchedSync);
        if (unmatchedLogged().contains(printerName))
            return queue;
        unmatchedLogged().insert(printerName);
    }
    QStringList seen;
    for (const TPrintQueue& q : queues)
        seen << (q.description.isEmpty() || q.description == q.name ? q.name
                                                                     : Format(QStringLiteral("%s (\"%s\")"), { q.name, q.description }));
    LogWarnFmt(QStringLiteral("TPrintService: no print queue for the printer \"%s\" (none named so or \"%s\", none "
                              "described so); the queues: %s"),
               { printerName, QueueNameFor(printerName), seen.isEmpty() ? QStringLiteral("none") : seen.join(QStringLiteral(", ")) });
    return queue;
}

QString TPrintService::QueueFind(const QString& printerName)
{
    return QueueFind(printerName, Queues());
}

QString TPrintService::JobTitle(const QString& what)
{
    return Format(QStringLiteral("%s [%s]"),
                  { what, QString::number(QRandomGenerator::global()->generate64(), 36).toUpper() });
}

TPrintJobTicket TPrintService::TicketOf(const QPrinter& printer, const QString& title)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return { QString(), title };
    return { printer.printerName(), title };
}

TPrintJobJudgement TPrintService::Judge(const TPrintJobFacts& f)
{
    using F = TPrintJobFate;
    if (!f.answered)
        return { F::pjfUnknown, false, QStringLiteral("the print service did not answer") };
    if (!f.queueFound)
        return { F::pjfNotPrinted, false, QStringLiteral("the queue is not there") };
    if (!f.jobFound) {
        // The service took no job of that title: the queue refused it. A
        // queue that takes jobs and has no record of it may have printed it
        // and forgotten it (a service that keeps no history).
        if (!f.queueAccepting)
            return { F::pjfNotPrinted, false, QStringLiteral("the queue refuses jobs") };
        return { F::pjfUnknown, false, QStringLiteral("the print service keeps no record of the job") };
    }
    switch (f.jobState) {
    case IPP_JSTATE_COMPLETED: return { F::pjfPrinted, false, QString() };
    case IPP_JSTATE_PROCESSING: return { F::pjfPrinted, false, QString() };
    case IPP_JSTATE_PENDING:
        if (f.queueState == IPP_PSTATE_STOPPED)
            return { F::pjfNotPrinted, true, QStringLiteral("the queue is stopped") };
        return { F::pjfPrinted, false, QString() };
    case IPP_JSTATE_HELD: return { F::pjfNotPrinted, true, QStringLiteral("the job is held") };
    case IPP_JSTATE_STOPPED: return { F::pjfUnknown, true, QStringLiteral("the job stopped while it printed") };
    case IPP_JSTATE_CANCELED: return { F::pjfUnknown, false, QStringLiteral("the job was cancelled") };
    case IPP_JSTATE_ABORTED: return { F::pjfUnknown, false, QStringLiteral("the job was aborted") };
    default: return { F::pjfUnknown, false, QStringLiteral("the job is in state %1").arg(f.jobState) };
    }
}

TPrintJobOutcome TPrintService::JobFate(const TPrintJobTicket& ticket, int boundMs)
{
    if (ticket.queue.isEmpty())
        return { TPrintJobFate::pjfPrinted, QString(), 0, ticket.title };
    const QDeadlineTimer deadline(boundMs);
    TPrintJobOutcome out;
    for (;;) {
        qint32 jobId = 0;
        bool started = false;
        TCupsConnection cups(int(deadline.remainingTime()));
        const TPrintJobFacts facts = look(cups.http, ticket, jobId, started);
        if (facts.answered) {
            const TPrintJobJudgement j = Judge(facts);
            out = { j.fate, j.why, jobId, ticket.title };
            if (j.cancel) {
                // Cancelled before it began to print, it printed nothing.
                const bool cancelled = cupsCancelJob2(cups.http, ticket.queue.toUtf8().constData(), jobId, 0) == IPP_STATUS_OK;
                TPrintJobFacts after;
                started = false;
                if (cancelled)
                    after = look(cups.http, ticket, jobId, started);
                if (!cancelled || !after.answered || after.jobState != IPP_JSTATE_CANCELED || started)
                    out.fate = TPrintJobFate::pjfUnknown;
                out.why += cancelled ? QStringLiteral(": cancelled") : QStringLiteral(": could not be cancelled (%1)").arg(QString::fromUtf8(cupsLastErrorString()));
            }
            break;
        }
        if (deadline.hasExpired()) {
            out = { TPrintJobFate::pjfUnknown,
                    QStringLiteral("the print service did not answer within %1 s").arg(boundMs / 1000.0), 0,
                    ticket.title };
            break;
        }
        QThread::msleep(200);
    }
    if (out.fate != TPrintJobFate::pjfPrinted)
        LogWarnFmt(QStringLiteral("TPrintService.JobFate: \"%s\" on %s (job %d): %s"),
                   { ticket.title, ticket.queue, out.jobId, out.why });
    else
        LogInfoFmt(QStringLiteral("TPrintService.JobFate: \"%s\" on %s (job %d): printing"),
                   { ticket.title, ticket.queue, out.jobId });
    return out;
}
