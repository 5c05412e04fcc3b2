#pragma once
// The receipt printer of the tests: a CUPS print service of the test
// program's own (scripts/demo-setup.sh --printer, the one the demonstration
// uses), whose default queue writes each printed document to a PDF file, so
// the kiosk prints through the system's print service as in a shop and the
// test reads what came out.
//
// libcups reads CUPS_SERVER once per process: the service of a test program
// that uses it is started before its first test and serves the whole program
// (ended at its exit), and the test programs a test starts (they share it).
// A test empties the receipts folder first (clear()).
//
//   auto& printer = testsupport::ReceiptPrinter::Instance();
//   ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
//   printer.clear();
//   ... the kiosk prints ...
//   ASSERT_TRUE(printer.waitForReceipts(1));
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <ostream>

// A size in a failure's message as "288x432", not its bytes.
inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << 'x' << size.height();
}

namespace testsupport {

class ReceiptPrinter {
public:
    static ReceiptPrinter& Instance();
    ReceiptPrinter(const ReceiptPrinter&) = delete;
    ReceiptPrinter& operator=(const ReceiptPrinter&) = delete;

    bool ok() const { return fError.isEmpty(); }
    QString error() const { return fError; }
    // Where each printed document lands (one PDF file a job).
    QString folder() const { return fFolder; }
    // The printed documents so far, oldest first.
    QStringList receipts() const;
    void clear();
    // Waits (running the event loop) until count documents are printed and
    // the queue holds no job.
    bool waitForReceipts(int count, int timeoutMs = 60000) const;
    // Takes the queue away (the service then has no default printer) or puts
    // it back as the default destination; false when lpadmin failed.
    bool setPlugged(bool plugged);

    // The kiosk printer on the same service, installed as a store installs
    // the lab's "DNP DS620" (kKioskPrinter): the queue kKioskQueue described
    // so, writing each print to a PDF file of kioskFolder(). clear() empties
    // its folder too.
    static constexpr const char* kKioskPrinter = "DNP DS620";
    static constexpr const char* kKioskQueue = "DNP_DS620";
    QString kioskFolder() const { return fBase + QStringLiteral("/kiosk-prints"); }
    QStringList kioskPrints() const;
    // Waits until count prints are written and no queue holds a job.
    bool waitForKioskPrints(int count, int timeoutMs = 60000) const;
    // Takes the kiosk printer's queue away, or installs it again.
    bool setKioskPlugged(bool plugged);
    // Installs a queue of that name and description on the service that
    // writes each job as a PDF file of folder (made), or takes it away.
    // options are more of lpadmin's ("-P", a PPD; "-o", "media-default=...").
    static bool addQueue(const QString& name, const QString& description, const QString& folder,
                         const QStringList& options = {});
    // Writes a printer description (PPD) of our own to path: paper of that
    // size in points (its choice named key) by default, or A4, drawn on
    // whole; the job's PDF goes to the queue's device as it is.
    static bool writePaperPpd(const QString& path, const QString& key, QSize points);
    static bool removeQueue(const QString& name);
    // The queue stops taking jobs (cupsreject) or takes them again.
    static bool setAccepting(const QString& queue, bool accepting);
    // The queue is paused (cupsdisable: it takes jobs and keeps them) or
    // prints again.
    static bool setEnabled(const QString& queue, bool enabled);
    // The print service ends (SIGTERM) or starts again on its configuration
    // and socket, with its queues as they were.
    bool setRunning(bool running);
    // The print service is frozen (SIGSTOP: it answers nothing, as a hung
    // service) or runs on (SIGCONT).
    bool setFrozen(bool frozen);
    // Freezes the print service the moment a document starts coming in
    // (the file the service spools a request's data to appears in its
    // spool folder: a job was created and its document is on the way), as
    // a print server whose link stalls in the middle of a job. Armed until
    // it fires once or is disarmed; false when it cannot watch the folder.
    bool setFrozenOnDocument(bool armed);
    // It fired: the service is frozen (setFrozen(false) thaws it).
    bool frozenOnDocument() const { return fFrozenOnDocument.load(); }
    // A document is coming in: the file the service spools a request's data
    // to is there (it goes once the service took the document whole, or
    // dropped it with its connection).
    bool documentComing() const;
    // The service holds a document of the job (its spool file d<id>-<n>):
    // a job without one never prints.
    bool jobHasDocument(int jobId) const;
    // The service keeps that many jobs (0: every job, as a store's server
    // keeping its history): its configuration says so and it is started
    // again on it.
    bool setMaxJobs(int maxJobs);
    // Installs a queue whose device is a backend of the test's own: the
    // shell script is installed as the backend scheme, and the queue's
    // address is "<scheme>:<folder>" (the folder made).
    bool addBackendQueue(const QString& name, const QString& scheme, const QByteArray& script, const QString& folder);
    // The jobs of the queue the service still holds (not completed,
    // cancelled or aborted), as lpstat -o lists them.
    static QStringList jobsHeld(const QString& queue);
    // A job the service was given, as it keeps it.
    struct Job {
        int id = 0;
        QString title;
        int copies = 1;
        int state = 0; // ipp_jstate_t: 9 completed, 7 cancelled, 8 aborted
    };
    // The jobs the service keeps of the queue, done or not, oldest first,
    // of an id past after (the service numbers its jobs in the order it
    // takes them): a failure of the test when it does not answer.
    static QList<Job> jobs(const QString& queue, int after = 0);
    // The id of the last job the service keeps of the queue (0: none).
    static int lastJobId(const QString& queue);
    // Cancels every job of the queue (cancel -a), as the staff clears it.
    static bool cancelAll(const QString& queue);

    // The bar code texts zbarimg reads on a printed PDF (its pages drawn at
    // 300 dpi by pdftoppm), in reading order.
    static QStringList barCodes(const QString& pdf);
    // The size of a printed PDF's first page in whole points (pdfinfo);
    // invalid when it cannot be read.
    static QSize pageSize(const QString& pdf);
    // The pages of a printed PDF (pdfinfo); -1 when it cannot be read.
    static int pages(const QString& pdf);
    // The sizes, in pixels, of the pictures a printed PDF holds (pdfimages),
    // in the order of the document.
    static QList<QSize> pictures(const QString& pdf);
    // The resolution each of those pictures is drawn at on its page, in
    // pixels per inch across and down (pdfimages): the same both ways for
    // a picture drawn as it is, not stretched.
    static QList<QSize> pictureResolutions(const QString& pdf);
    // The colour of each of those pictures as pdfimages names it ("rgb",
    // "gray", ...).
    static QStringList pictureColours(const QString& pdf);

private:
    ReceiptPrinter();
    ~ReceiptPrinter();
    QString fBase;
    QString fFolder;
    QString fError;
    bool fOwner = false; // started the service (and stops it)
    // The watch of setFrozenOnDocument: its thread, and the descriptor
    // that wakes it to end.
    std::thread fDocumentWatch;
    int fDocumentWatchStop = -1;
    std::atomic<bool> fFrozenOnDocument { false };
};

// Runs bash scripts/demo-setup.sh with these arguments; the CUPS_SERVER of
// its last line, or an empty text (and the output in error).
QString demoSetupRun(const QStringList& args, QString* error);

} // namespace testsupport
