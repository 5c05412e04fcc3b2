#include "UPrintService.h"

#include "UDebug.h"
#include "UAppExceptions.h"
#include "UFormat.h"

#include <QDeadlineTimer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
// gives up on a service that does not answer within msec. With whole, msec
// bounds everything asked on the connection together: a call of libcups
// that asks several questions in turn (cupsGetDests2) would otherwise wait
// msec for each of them on a service that takes the connection and then
// answers nothing.
struct TCupsConnection {
    http_t* http = nullptr;
    QDeadlineTimer wholeBy;
    explicit TCupsConnection(int msec, bool whole = false)
    {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, std::max(msec, 1), nullptr);
        if (!http)
            return;
        if (!whole) {
            httpSetTimeout(http, std::max(msec, 1000) / 1000.0, nullptr, nullptr);
            return;
        }
        // Waited for in short steps, each asking whether the whole bound
        // is over.
        wholeBy = QDeadlineTimer(std::max(msec, 1));
        httpSetTimeout(
            http, 0.25, [](http_t*, void* by) { return static_cast<QDeadlineTimer*>(by)->hasExpired() ? 0 : 1; },
            &wholeBy);
    }
    ~TCupsConnection()
    {
        if (http)
            httpClose(http);
    }
    TCupsConnection(const TCupsConnection&) = delete;
    TCupsConnection& operator=(const TCupsConnection&) = delete;
};

// A queue as the service listed it (its instances left out).
struct TDestSeen {
    std::string name;
    std::string info;
    bool isDefault = false;
};

// What the service said when asked for its queues.
struct TDestsSeen {
    // It took the connection.
    bool connected = false;
    // Why it gave no list (a service that took the connection and answered
    // nothing within the bound); empty when it answered.
    std::string error;
    std::vector<TDestSeen> dests;
};

// Asks the service for its queues through a connection of its own bounded
// as a whole by boundMs. Plain data only: it runs on a thread that may
// outlive its caller, and libcups keeps the last error per thread.
TDestsSeen destsList(int boundMs)
{
    TDestsSeen seen;
    TCupsConnection cups(boundMs, true);
    if (!cups.http)
        return seen;
    seen.connected = true;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(cups.http, &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        const char* why = cupsLastErrorString();
        seen.error = why && *why ? why : "no answer";
    }
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) {
            const char* info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
            seen.dests.push_back({ dests[i].name, info ? info : "", dests[i].is_default != 0 });
        }
    cupsFreeDests(count, dests);
    return seen;
}

// The service's queues, waited for boundMs at most; none when the answer
// is not in by then. libcups asks several questions in turn to list them,
// and its own waits add up beyond the bound on a service that takes the
// connection and then answers nothing: the questions go on a thread of
// their own, and the caller (the window, at the print list) stops waiting
// at the bound. The thread ends on its connection's bound; an answer that
// comes after the caller left is dropped with the state the thread shares.
// The thread is not joined: one still waiting in libcups when the program
// exits holds nothing up (not one of the pool the program waits for at
// exit), and it touches nothing but that shared state.
std::optional<TDestsSeen> destsAsk(int boundMs)
{
    struct Shared {
        std::mutex sync;
        std::condition_variable done;
        std::optional<TDestsSeen> seen;
    };
    const auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, boundMs] {
            TDestsSeen seen = destsList(boundMs);
            std::lock_guard lock(shared->sync);
            shared->seen = std::move(seen);
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: asked here, within the connection's bound.
        return destsList(boundMs);
    }
    std::unique_lock lock(shared->sync);
    shared->done.wait_for(lock, std::chrono::milliseconds(std::max(boundMs, 1)), [&] { return shared->seen.has_value(); });
    return std::move(shared->seen);
}

// The queue's state, its reasons and whether it takes jobs; false when the
// service did not answer.
bool queueLook(http_t* http, const QString& queue, TPrintJobFacts& facts)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = { "printer-state", "printer-state-reasons", "printer-is-accepting-jobs" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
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
    facts.printerReasons.clear();
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            facts.printerReasons << QString::fromUtf8(ippGetString(a, i, nullptr));
    ippDelete(response);
    return true;
}

// The job of that id: its state and reasons, and whether it began to
// print; false when the service did not answer.
bool jobLook(http_t* http, qint32 id, TPrintJobFacts& facts, bool& started)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", int(id));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = { "job-state", "job-state-reasons", "time-at-processing" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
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
    facts.jobFound = true;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        facts.jobState = ippGetInteger(a, 0);
    facts.jobReasons.clear();
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i)
            facts.jobReasons << QString::fromUtf8(ippGetString(a, i, nullptr));
    ipp_attribute_t* at = ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER);
    started = at && ippGetInteger(at, 0) > 0;
    ippDelete(response);
    return true;
}

// What the service shows of the ticket's job, through http.
TPrintJobFacts look(http_t* http, const TPrintJobTicket& ticket, bool& started)
{
    TPrintJobFacts facts;
    if (!http || !queueLook(http, ticket.queue, facts))
        return facts;
    if (!jobLook(http, ticket.id, facts, started))
        return facts;
    facts.answered = true;
    return facts;
}

std::atomic<int> gStallBoundMs { 20000 };

// The text cut to at most maxBytes of UTF-8, never inside a character (nor
// between the halves of a surrogate pair).
QString fitBytes(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t u = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const int n = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

// The reasons of the list that stop the printer's output, for the log.
QString stoppingReasons(const QStringList& reasons)
{
    QStringList out;
    for (const QString& r : reasons)
        if (TPrintService::StopsOutput(r))
            out << r;
    return out.join(QStringLiteral(", "));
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

QList<TPrintQueue> TPrintService::Queues(int boundMs, bool* answered)
{
    QList<TPrintQueue> out;
    if (answered)
        *answered = false;
    const std::optional<TDestsSeen> seen = destsAsk(boundMs);
    if (!seen || !seen->connected) {
        LogWarn(QStringLiteral("TPrintService.Queues: the print service did not answer"));
        return out;
    }
    // A service that took the connection and then answered nothing within
    // the bound (a hung one) lists no queue: the store reads why.
    if (!seen->error.empty()) {
        LogWarn(QStringLiteral("TPrintService.Queues: the print service did not answer: ")
                + QString::fromStdString(seen->error));
        return out;
    }
    if (answered)
        *answered = true;
    for (const TDestSeen& d : seen->dests)
        out.push_back({ QString::fromStdString(d.name), QString::fromStdString(d.info) });
    return out;
}

QString TPrintService::DefaultQueue(int boundMs)
{
    const std::optional<TDestsSeen> seen = destsAsk(boundMs);
    if (seen)
        for (const TDestSeen& d : seen->dests)
            if (d.isDefault)
                return QString::fromStdString(d.name);
    return QString();
}

QPageSize TPrintService::DefaultPaper(const QString& queue, int boundMs)
{
    if (queue.isEmpty())
        return QPageSize();
    TCupsConnection cups(boundMs);
    if (!cups.http)
        return QPageSize();
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "media-default");
    ipp_t* response = cupsDoRequest(cups.http, request, "/");
    QPageSize paper;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
            if (const char* name = ippGetString(a, 0, nullptr)) {
                // A PWG name ("na_index-4x6_4x6in") or a legacy one ("A4");
                // sizes in hundredths of millimetres.
                const pwg_media_t* media = pwgMediaForPWG(name);
                if (!media)
                    media = pwgMediaForLegacy(name);
                if (media && media->width > 0 && media->length > 0)
                    paper = QPageSize(QSizeF(media->width / 100.0, media->length / 100.0), QPageSize::Millimeter,
                                      QString(), QPageSize::ExactMatch);
            }
    ippDelete(response);
    return paper;
}

bool TPrintService::Answers(int boundMs)
{
    TCupsConnection cups(boundMs);
    if (!cups.http)
        return false;
    // Any answer (even "no default queue") is an answer.
    ipp_t* response = cupsDoRequest(cups.http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    if (!response)
        return false;
    ippDelete(response);
    return true;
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
    const QString mark = Format(QStringLiteral(" [%s]"), { QString::number(QRandomGenerator::global()->generate64(), 36).toUpper() });
    // The mark stays whole; what the job is gives way.
    return fitBytes(what, kTitleMaxBytes - int(mark.toUtf8().size())) + mark;
}

QString TPrintService::TitleFit(const QString& title)
{
    return fitBytes(title, kTitleMaxBytes);
}

TPrintJobTicket TPrintService::TicketOf(const QPrinter& printer, const QString& title)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return { QString(), title };
    return { printer.printerName(), title };
}

std::unique_ptr<QPdfWriter> TPrintService::PdfWriterFor(const QPrinter& printer, const QString& title, const QString& path)
{
    auto writer = std::make_unique<QPdfWriter>(path);
    QPageLayout layout = printer.pageLayout();
    // A printer set to its full page is painted from the paper's corner.
    if (printer.fullPage()) {
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(QMarginsF());
    }
    writer->setPageLayout(layout);
    writer->setResolution(printer.resolution());
    writer->setTitle(title);
    writer->setCreator(printer.creator());
    return writer;
}

TPrintDocument TPrintService::DocumentFor(const QPrinter& printer, const QString& title, const QString& path)
{
    TPrintDocument doc { printer.printerName(), TitleFit(title), path, {} };
    // The options Qt's print support gives CUPS with a document.
    const auto add = [&](const char* name, const QByteArray& value) { doc.options.push_back({ QByteArray(name), value }); };
    add("media", printer.pageLayout().pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        add("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            add("Collate", "True");
    }
    add("sides", "one-sided");
    if (printer.pageLayout().orientation() == QPageLayout::Landscape)
        add("landscape", QByteArray());
    add("print-color-mode", printer.colorMode() == QPrinter::Color ? QByteArray("color") : QByteArray("monochrome"));
    return doc;
}

QString TPrintService::DocumentPath()
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("kiosk-print-XXXXXX.pdf")));
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("TPrintService: cannot make a file in ") + QDir::tempPath());
    return file.fileName();
}

TPrintJobTicket TPrintService::HandOver(const TPrintDocument& document,
                                        const std::function<void(const TPrintJobTicket&)>& created, int boundMs)
{
    const QByteArray queue = document.queue.toUtf8();
    TPrintJobTicket ticket { document.queue, TitleFit(document.title), 0 };
    QFile file(document.path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("TPrintService.HandOver: cannot read ") + document.path);
    TCupsConnection cups(boundMs);
    if (!cups.http)
        throw EPrintServiceSilent(QStringLiteral("TPrintService.HandOver: the print service did not answer within %1 s").arg(boundMs / 1000.0));
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : document.options)
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    // Create-Job asked on our connection (cupsCreateJob looks the queue up
    // on a connection of its own, without bound).
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ticket.title.toUtf8().constData());
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    ipp_t* response = cupsDoRequest(cups.http, request, "/resources");
    if (!response)
        throw EPrintServiceSilent(Format(QStringLiteral("TPrintService.HandOver: %s did not answer: %s"),
                                         { document.queue, QString::fromUtf8(cupsLastErrorString()) }));
    const ipp_status_t createdStatus = ippGetStatusCode(response);
    if (createdStatus <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            ticket.id = ippGetInteger(a, 0);
    ippDelete(response);
    if (ticket.id <= 0) {
        // The store reads why in its own words: a queue set to refuse jobs
        // (cupsreject) or one that is not there.
        QString why = QString::fromUtf8(cupsLastErrorString());
        if (createdStatus == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            why = QStringLiteral("the queue refuses jobs (") + why + QLatin1Char(')');
        else if (createdStatus == IPP_STATUS_ERROR_NOT_FOUND)
            why = QStringLiteral("the queue is not there (") + why + QLatin1Char(')');
        throw Exception(Format(QStringLiteral("TPrintService.HandOver: %s did not take the job: %s"),
                               { document.queue, why }));
    }
    try {
        if (created)
            created(ticket);
    } catch (...) {
        // Not recorded: the job never gets its document.
        Cancel(ticket, boundMs);
        throw;
    }
    QString failure;
    if (cupsStartDocument(cups.http, queue.constData(), ticket.id, ticket.title.toUtf8().constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        failure = QStringLiteral("the document was refused");
    } else {
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(chunk.data(), chunk.size());
            if (n < 0)
                failure = QStringLiteral("cannot read ") + document.path;
            if (n <= 0)
                break;
            if (cupsWriteRequestData(cups.http, chunk.constData(), size_t(n)) != HTTP_STATUS_CONTINUE) {
                failure = QStringLiteral("the document was cut");
                break;
            }
        }
        if (cupsFinishDocument(cups.http, queue.constData()) != IPP_STATUS_OK && failure.isEmpty())
            failure = QStringLiteral("the document was not taken");
    }
    if (failure.isEmpty())
        return ticket;
    failure += QStringLiteral(" (") + QString::fromUtf8(cupsLastErrorString()) + QStringLiteral(")");
    // A job without its whole document is cancelled; cancelled before it
    // began, it printed nothing.
    if (Cancel(ticket, boundMs)) {
        TCupsConnection again(boundMs);
        TPrintJobFacts facts;
        bool started = true;
        if (again.http && jobLook(again.http, ticket.id, facts, started) && facts.jobState == IPP_JSTATE_CANCELED && !started)
            throw Exception(Format(QStringLiteral("TPrintService.HandOver: job %d on %s: %s: cancelled"),
                                   { ticket.id, document.queue, failure }));
    }
    LogWarnFmt(QStringLiteral("TPrintService.HandOver: job %d on %s: %s"), { ticket.id, document.queue, failure });
    return ticket;
}

TPrintJobOutcome TPrintService::Print(const TPrintDocument& document,
                                      const std::function<void(const TPrintJobTicket&)>& created)
{
    const std::shared_ptr<void> drop(nullptr, [&](void*) {
        if (!document.path.isEmpty())
            QFile::remove(document.path);
    });
    if (document.queue.isEmpty())
        return { TPrintJobFate::pjfPrinted, QString(), 0, document.title };
    return JobFate(HandOver(document, created));
}

bool TPrintService::Cancel(const TPrintJobTicket& ticket, int boundMs)
{
    if (ticket.queue.isEmpty() || ticket.id <= 0)
        return false;
    TCupsConnection cups(boundMs);
    return cups.http && cupsCancelJob2(cups.http, ticket.queue.toUtf8().constData(), ticket.id, 0) == IPP_STATUS_OK;
}

bool TPrintService::StopsOutput(const QString& reason)
{
    if (reason.endsWith(QLatin1String("-report")))
        return false;
    if (reason.endsWith(QLatin1String("-error")))
        return true;
    QString base = reason;
    if (base.endsWith(QLatin1String("-warning")))
        base.chop(8);
    static const QSet<QString> stopping {
        QStringLiteral("media-empty"),        QStringLiteral("media-needed"),       QStringLiteral("media-jam"),
        QStringLiteral("marker-supply-empty"), QStringLiteral("toner-empty"),       QStringLiteral("marker-waste-full"),
        QStringLiteral("door-open"),          QStringLiteral("cover-open"),         QStringLiteral("interlock-open"),
        QStringLiteral("input-tray-missing"), QStringLiteral("output-tray-missing"), QStringLiteral("output-area-full"),
        QStringLiteral("offline"),            QStringLiteral("shutdown"),
    };
    return stopping.contains(base);
}

TPrintJobJudgement TPrintService::Judge(const TPrintJobFacts& f)
{
    using F = TPrintJobFate;
    if (!f.answered)
        return { F::pjfUnknown, false, false, QStringLiteral("the print service did not answer") };
    if (!f.queueFound)
        return { F::pjfNotPrinted, false, false, QStringLiteral("the queue is not there") };
    if (!f.jobFound) {
        // The job of that id is gone: a service that keeps no history may
        // have printed it and forgotten it.
        return { F::pjfUnknown, false, false, QStringLiteral("the print service keeps no record of the job") };
    }
    const QString stops = stoppingReasons(f.printerReasons);
    switch (f.jobState) {
    case IPP_JSTATE_COMPLETED: return { F::pjfPrinted, false, false, QString() };
    case IPP_JSTATE_PROCESSING:
        if (!stops.isEmpty())
            return { F::pjfUnknown, false, true, QStringLiteral("the printer cannot print (%1)").arg(stops) };
        return { F::pjfPrinted, false, false, QString() };
    case IPP_JSTATE_PENDING:
        if (f.queueState == IPP_PSTATE_STOPPED)
            return { F::pjfNotPrinted, true, false, QStringLiteral("the queue is stopped") };
        // A job still waiting for its document (its sender stopped): it
        // never gets it.
        if (f.jobReasons.contains(QStringLiteral("job-incoming")))
            return { F::pjfNotPrinted, true, false, QStringLiteral("the job never got its whole document") };
        if (!stops.isEmpty())
            return { F::pjfUnknown, false, true, QStringLiteral("the printer cannot print (%1)").arg(stops) };
        return { F::pjfPrinted, false, false, QString() };
    case IPP_JSTATE_HELD: return { F::pjfNotPrinted, true, false, QStringLiteral("the job is held") };
    case IPP_JSTATE_STOPPED: return { F::pjfUnknown, true, false, QStringLiteral("the job stopped while it printed") };
    case IPP_JSTATE_CANCELED: return { F::pjfUnknown, false, false, QStringLiteral("the job was cancelled") };
    case IPP_JSTATE_ABORTED: return { F::pjfUnknown, false, false, QStringLiteral("the job was aborted") };
    default: return { F::pjfUnknown, false, false, QStringLiteral("the job is in state %1").arg(f.jobState) };
    }
}

int TPrintService::StallBoundMs()
{
    return gStallBoundMs.load();
}

void TPrintService::SetStallBoundMs(int ms)
{
    gStallBoundMs.store(std::max(0, ms));
}

TPrintJobOutcome TPrintService::JobFate(const TPrintJobTicket& ticket, int boundMs)
{
    if (ticket.queue.isEmpty())
        return { TPrintJobFate::pjfPrinted, QString(), 0, ticket.title };
    TPrintJobOutcome out { TPrintJobFate::pjfUnknown, QString(), ticket.id, ticket.title };
    if (ticket.id <= 0) {
        out.why = QStringLiteral("the job's id is not known");
        LogWarnFmt(QStringLiteral("TPrintService.JobFate: \"%s\" on %s: %s"), { ticket.title, ticket.queue, out.why });
        return out;
    }
    QDeadlineTimer answerBy(boundMs);
    std::optional<QDeadlineTimer> stallBy;
    // A printer tells it cannot print once its job reached it: a job not
    // done yet counts as printed once it was seen going for a while.
    const QDeadlineTimer settled(kSettleMs);
    bool waitLogged = false;
    for (;;) {
        bool started = false;
        TCupsConnection cups(int(std::max<qint64>(1, answerBy.remainingTime())));
        const TPrintJobFacts facts = look(cups.http, ticket, started);
        if (facts.answered) {
            const TPrintJobJudgement j = Judge(facts);
            out = { j.fate, j.why, ticket.id, ticket.title };
            if (j.waits) {
                if (!stallBy)
                    stallBy = QDeadlineTimer(StallBoundMs());
                if (!waitLogged) {
                    LogWarnFmt(QStringLiteral("TPrintService.JobFate: \"%s\" on %s (job %d): %s: waiting %d s for it"),
                               { ticket.title, ticket.queue, ticket.id, j.why, StallBoundMs() / 1000 });
                    waitLogged = true;
                }
                if (stallBy->hasExpired()) {
                    out.printerStopped = true;
                    out.why += QStringLiteral(": it did not go on within %1 s").arg(StallBoundMs() / 1000.0);
                    break;
                }
                answerBy = QDeadlineTimer(boundMs);
                QThread::msleep(200);
                continue;
            }
            if (j.fate == TPrintJobFate::pjfPrinted && facts.jobState != IPP_JSTATE_COMPLETED && !settled.hasExpired()) {
                answerBy = QDeadlineTimer(boundMs);
                QThread::msleep(200);
                continue;
            }
            if (j.cancel) {
                // Cancelled before it began to print, it printed nothing.
                const bool cancelled = cupsCancelJob2(cups.http, ticket.queue.toUtf8().constData(), ticket.id, 0) == IPP_STATUS_OK;
                TPrintJobFacts after;
                started = false;
                if (cancelled)
                    after = look(cups.http, ticket, started);
                if (!cancelled || !after.answered || after.jobState != IPP_JSTATE_CANCELED || started)
                    out.fate = TPrintJobFate::pjfUnknown;
                out.why += cancelled ? QStringLiteral(": cancelled") : QStringLiteral(": could not be cancelled (%1)").arg(QString::fromUtf8(cupsLastErrorString()));
            }
            break;
        }
        if (answerBy.hasExpired()) {
            out = { TPrintJobFate::pjfUnknown,
                    QStringLiteral("the print service did not answer within %1 s").arg(boundMs / 1000.0), ticket.id,
                    ticket.title, true };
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
