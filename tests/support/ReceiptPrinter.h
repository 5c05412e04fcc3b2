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
#include <gtest/gtest.h>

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
    // Takes the queue away (the service then has no printer at all) or puts
    // it back as the default destination; false when lpadmin failed.
    bool setPlugged(bool plugged);

    // The bar code texts zbarimg reads on a printed PDF (its pages drawn at
    // 300 dpi by pdftoppm), in reading order.
    static QStringList barCodes(const QString& pdf);
    // The sizes, in pixels, of the pictures a printed PDF holds (pdfimages),
    // in the order of the document.
    static QList<QSize> pictures(const QString& pdf);

private:
    ReceiptPrinter();
    ~ReceiptPrinter();
    QString fBase;
    QString fFolder;
    QString fError;
    bool fOwner = false; // started the service (and stops it)
};

// Runs bash scripts/demo-setup.sh with these arguments; the CUPS_SERVER of
// its last line, or an empty text (and the output in error).
QString demoSetupRun(const QStringList& args, QString* error);

} // namespace testsupport
