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
// Qt's print support hands a job over and says nothing of what became of
// it: a queue that refuses jobs, a paused queue or a held job all look
// printed. What the service made of a job is asked of CUPS afterwards, by
// the job's title, which the kiosk makes unique.
#include <QList>
#include <QString>

class QPrinter;

// A queue of the print service: its name, and its description (what
// printer-info holds, and Qt's QPrinterInfo::description gives).
struct TPrintQueue {
    QString name;
    QString description;
};

// A job handed over to the print service: the queue it went to and its
// title. No queue: the printer wrote a file of its own (no service to ask).
struct TPrintJobTicket {
    QString queue;
    QString title;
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
};

// What the kiosk does of a job from the facts.
struct TPrintJobJudgement {
    TPrintJobFate fate = TPrintJobFate::pjfUnknown;
    // The job would print later (held, on a stopped queue): it is cancelled,
    // so that it never comes out after the customer was told it failed.
    // Once cancelled it did not print; a cancel that fails leaves its fate
    // unknown.
    bool cancel = false;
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
    // The print service's queues (Qt's print support).
    static QList<TPrintQueue> Queues();
    // QueueMatch over those queues; a name no queue stands for is logged
    // once per program run, with the queues seen.
    static QString QueueFind(const QString& printerName, const QList<TPrintQueue>& queues);
    static QString QueueFind(const QString& printerName);

    // A job title no other job carries: what it is, and a random mark.
    static QString JobTitle(const QString& what);
    // The ticket of a job the printer was given under that title: the
    // print service's queue, or none when it writes a file of its own.
    static TPrintJobTicket TicketOf(const QPrinter& printer, const QString& title);
    // The kiosk's judgement of a job from what the service shows.
    static TPrintJobJudgement Judge(const TPrintJobFacts& facts);
    // What the print service made of a job handed over: asked for at most
    // boundMs (the service not answering by then leaves the fate unknown).
    // A job judged to be cancelled is cancelled. A ticket without a queue
    // (the printer wrote its file) is printed.
    static TPrintJobOutcome JobFate(const TPrintJobTicket& ticket, int boundMs = kFateBoundMs);
    static constexpr int kFateBoundMs = 5000;
};
