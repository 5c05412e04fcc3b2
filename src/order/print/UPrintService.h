#pragma once
// The machine's print service (CUPS), as the kiosk prints on it.
//
// The lab names a kiosk printer as a Windows PC knows it ("DNP DS620"). On
// Linux a store installs that printer as a CUPS queue: under that very name
// when CUPS takes it, else under the name with the characters CUPS refuses
// in a queue name turned into '_' ("DNP_DS620"), usually with the Windows
// name as its description. One rule finds the queue, for the catalogue that
// offers the printer's formats and for the send that prints them.
//
// The kiosk renders a job's document itself (a PDF of the queue's page, as
// Qt's print support would have sent it) and hands it over through libcups:
// the service creates the job and gives its id, which the caller keeps
// (the send's record) before the document goes. What the service made of a
// job is asked by that id: a server keeping any number of jobs answers it,
// whatever the job's title. Every question to the service is bounded: a
// service that does not answer is a printer that cannot print.
#include "UAppExceptions.h"

#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPdfWriter;
class QPrinter;

// The print service did not answer within the kiosk's bound: told as a
// printer that cannot print.
class EPrintServiceSilent : public Exception {
public:
    using Exception::Exception;
};

// A queue of the print service: its name, and its description (what
// printer-info holds, and Qt's QPrinterInfo::description gives).
struct TPrintQueue {
    QString name;
    QString description;
};

// A job handed over to the print service: the queue it went to, its title
// and the id the service gave it. No queue: the printer wrote a file of its
// own (no service to ask). No id (0): a job handed over by an older version
// of the kiosk, known by its title only, whose fate cannot be asked.
struct TPrintJobTicket {
    QString queue;
    QString title;
    qint32 id = 0;
};

// A document rendered for a queue, to be handed over: the PDF file (a
// temporary file its owner removes) and the options Qt's print support
// would have given CUPS with it. No queue: the printer wrote its own file,
// nothing is to be handed over.
struct TPrintDocument {
    QString queue;
    QString title;
    QString path;
    QList<QPair<QByteArray, QByteArray>> options;
};

enum class TPrintJobFate {
    pjfPrinted,    // printed, printing, or waiting on a queue that prints
    pjfNotPrinted, // surely nothing of it printed: refused, or stopped before it printed
    pjfUnknown,    // it may have printed, in part or whole (aborted, cancelled midway, no answer)
};

struct TPrintJobOutcome {
    TPrintJobFate fate = TPrintJobFate::pjfUnknown;
    // Why it did not print, for the store's log.
    QString why;
    qint32 jobId = 0;
    // The job's title at the print service (empty when nothing was handed
    // over).
    QString title;
    // The printer reported it cannot print (out of paper, jammed, its door
    // open, off line...) for longer than the kiosk waits, or the service
    // did not answer: the staff must see to it. The job is left as it is.
    bool printerStopped = false;
};

// What the print service shows of one job and of its queue.
struct TPrintJobFacts {
    // The service answered the questions (not: it could not be reached).
    bool answered = false;
    bool jobFound = false;
    // IPP job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7 cancelled,
    // 8 aborted, 9 completed.
    int jobState = 0;
    bool queueFound = false;
    bool queueAccepting = false;
    // IPP printer-state: 3 idle, 4 processing, 5 stopped.
    int queueState = 0;
    // The queue's printer-state-reasons and the job's job-state-reasons.
    QStringList printerReasons;
    QStringList jobReasons;
};

// What the kiosk does of a job from the facts.
struct TPrintJobJudgement {
    TPrintJobFate fate = TPrintJobFate::pjfUnknown;
    // The job would print later (held, on a stopped queue): it is cancelled,
    // so that it never comes out after the customer was told it failed.
    // Once cancelled it did not print; a cancel that fails leaves its fate
    // unknown.
    bool cancel = false;
    // The printer cannot print now (a reason that stops its output): the
    // job is asked about again until the printer goes on or the kiosk's
    // wait is over.
    bool waits = false;
    QString why;
};

class TPrintService {
public:
    TPrintService() = delete;

    // The name CUPS takes for a printer of that name: each character it
    // refuses in a queue name (a blank or control character, DEL, '/', '\',
    // '?', quote, double quote, '#') becomes '_'.
    static QString QueueNameFor(const QString& printerName);
    // The queue for the lab's printer name among queues, letter case aside:
    // the one of that name, else the one whose description is that name,
    // else the one named as CUPS takes that name. Empty when none is.
    static QString QueueMatch(const QString& printerName, const QList<TPrintQueue>& queues);
    // The print service's queues (empty when it does not answer within
    // boundMs: the caller never waits longer, however many questions
    // libcups asks). answered, when given, tells an empty list of a service
    // that has no queue from one of a service that did not answer.
    static QList<TPrintQueue> Queues(int boundMs = kAnswerBoundMs, bool* answered = nullptr);
    // The service's default queue (empty when none, or no answer within
    // boundMs, waited no longer).
    static QString DefaultQueue(int boundMs = kAnswerBoundMs);
    // The paper the queue is set up for by default (its media-default, as
    // a queue without a driver keeps it): invalid when it names none, names
    // a paper libcups does not know, or the service does not answer within
    // boundMs.
    static QPageSize DefaultPaper(const QString& queue, int boundMs = kAnswerBoundMs);
    // The service answers a question within boundMs: asked before Qt's
    // print support, which waits on the service without bound, is used.
    static bool Answers(int boundMs = kAnswerBoundMs);
    // QueueMatch over those queues; a name no queue stands for is logged
    // once per program run, with the queues seen.
    static QString QueueFind(const QString& printerName, const QList<TPrintQueue>& queues);
    static QString QueueFind(const QString& printerName);

    // A job title for the store: what it is, and a random mark, within
    // what CUPS keeps of a job's name (TitleFit).
    static QString JobTitle(const QString& what);
    // The title cut to the 255 bytes of UTF-8 CUPS keeps, on a character's
    // boundary.
    static QString TitleFit(const QString& title);
    static constexpr int kTitleMaxBytes = 255;
    // A PDF writer onto path with the printer's page layout (no margins
    // for a printer set to its full page) and resolution: what Qt's print support renders for
    // a queue. The document's options follow the printer's set-up (copies,
    // paper, orientation, colour).
    static std::unique_ptr<QPdfWriter> PdfWriterFor(const QPrinter& printer, const QString& title, const QString& path);
    static TPrintDocument DocumentFor(const QPrinter& printer, const QString& title, const QString& path);
    // A new temporary file's path for a document.
    static QString DocumentPath();
    // Hands the document over: the service creates the job, created is
    // given its ticket (with the id) before the document goes, then the
    // document is sent. Every exchange is bounded by boundMs. Raises when
    // surely nothing was handed over (no answer, the queue refuses jobs,
    // the document did not go and its job was cancelled before it
    // printed); a ticket whose fate is to be asked otherwise.
    static TPrintJobTicket HandOver(const TPrintDocument& document,
                                    const std::function<void(const TPrintJobTicket&)>& created,
                                    int boundMs = kAnswerBoundMs);
    // Hands the document over and asks what became of it (HandOver, then
    // JobFate); its file is removed. A document without a queue (the
    // printer wrote its own file) is printed.
    static TPrintJobOutcome Print(const TPrintDocument& document,
                                  const std::function<void(const TPrintJobTicket&)>& created = {});
    // Cancels the job; false when the service did not.
    static bool Cancel(const TPrintJobTicket& ticket, int boundMs = kAnswerBoundMs);
    // A printer-state-reasons keyword that stops the printer's output: any
    // "-error", and the states of paper, ink, doors and connection that
    // stop a printer whatever their level ("-report" only informs).
    static bool StopsOutput(const QString& reason);
    // The ticket of a job the printer was given under that title: the
    // print service's queue, or none when it writes a file of its own.
    static TPrintJobTicket TicketOf(const QPrinter& printer, const QString& title);
    // The kiosk's judgement of a job from what the service shows.
    static TPrintJobJudgement Judge(const TPrintJobFacts& facts);
    // What the print service made of a job handed over, asked by its id:
    // each question bounded by boundMs (the service not answering by then
    // leaves the fate unknown, the printer stopped). A printer that reports
    // it cannot print is waited for StallBoundMs(), then the fate is
    // unknown and the printer stopped. A job judged to be cancelled is
    // cancelled. A ticket without a queue (the printer wrote its file) is
    // printed; one without an id has an unknown fate.
    static TPrintJobOutcome JobFate(const TPrintJobTicket& ticket, int boundMs = kFateBoundMs);
    static constexpr int kFateBoundMs = 5000;
    static constexpr int kAnswerBoundMs = 3000;
    // A job printing (or waiting on a queue that prints) is watched that
    // long for its printer to tell it cannot print before it counts as
    // printed.
    static constexpr int kSettleMs = 2000;
    // How long a printer that cannot print is waited for (20 s; tests set
    // their own).
    static int StallBoundMs();
    static void SetStallBoundMs(int ms);
};
