#include "ReceiptPrinter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

namespace testsupport {

namespace {

// Names the folder of the print service to the test programs a test starts.
constexpr const char* kInheritedVar = "KIOSK_TEST_RECEIPT_PRINTER";

QString demoSetupScript()
{
    return QStringLiteral(KIOSK_DEMO_SETUP_SCRIPT);
}

// The queue holds no job (every printed document is written).
bool queueEmpty()
{
    QProcess p;
    p.start(QStringLiteral("lpstat"), { QStringLiteral("-o") });
    return p.waitForFinished(10000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty();
}

// libcups reads CUPS_SERVER once, at the process's first question to a print
// service, and the kiosk asks for its printers long before a test prints:
// a program that prints receipts starts its service before its first test.
class ReceiptPrinterStart : public ::testing::Environment {
public:
    void SetUp() override { ReceiptPrinter::Instance(); }
};
[[maybe_unused]] ::testing::Environment* const receiptPrinterStart
    = ::testing::AddGlobalTestEnvironment(new ReceiptPrinterStart);

} // namespace

QString demoSetupRun(const QStringList& args, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList { demoSetupScript() } + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("demo-setup.sh %1 failed: %2%3")
                         .arg(args.join(u' '), QString::fromUtf8(p.readAllStandardOutput()),
                              QString::fromUtf8(p.readAllStandardError()));
        return QString();
    }
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.last().startsWith(QStringLiteral("CUPS_SERVER="))) {
        if (error)
            *error = QStringLiteral("demo-setup.sh %1: no CUPS_SERVER line").arg(args.join(u' '));
        return QString();
    }
    return lines.last().mid(int(qstrlen("CUPS_SERVER=")));
}

ReceiptPrinter& ReceiptPrinter::Instance()
{
    static ReceiptPrinter printer;
    return printer;
}

ReceiptPrinter::ReceiptPrinter()
{
    // A test program started by a test (a life of the kiosk that the test
    // may kill) prints through its parent's service: a service of its own
    // would outlive a killed child.
    const QString inherited = qEnvironmentVariable(kInheritedVar);
    if (!inherited.isEmpty() && QFileInfo::exists(inherited + QStringLiteral("/cups/cupsd.pid"))
        && !qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
        fBase = inherited;
        fFolder = fBase + QStringLiteral("/receipts");
        return;
    }
    static QTemporaryDir dir;
    fBase = dir.path();
    fFolder = fBase + QStringLiteral("/receipts");
    const QString server = demoSetupRun({ QStringLiteral("--printer"), fBase }, &fError);
    if (server.isEmpty())
        return;
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    qputenv(kInheritedVar, fBase.toLocal8Bit());
    fOwner = true;
}

ReceiptPrinter::~ReceiptPrinter()
{
    // At the program's exit: the print service ends with the program that
    // started it.
    if (!fOwner)
        return;
    const QByteArray pid = readAll(fBase + QStringLiteral("/cups/cupsd.pid")).trimmed();
    if (!pid.isEmpty() && pid.toInt() > 0)
        ::kill(pid.toInt(), SIGTERM);
}

QStringList ReceiptPrinter::receipts() const
{
    QStringList out;
    for (const QFileInfo& f : QDir(fFolder).entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

void ReceiptPrinter::clear()
{
    for (const QString& f : receipts())
        QFile::remove(f);
}

bool ReceiptPrinter::waitForReceipts(int count, int timeoutMs) const
{
    return waitFor([&] { return receipts().size() >= count && queueEmpty(); }, timeoutMs);
}

bool ReceiptPrinter::setPlugged(bool plugged)
{
    const auto lpadmin = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!plugged)
        return lpadmin({ QStringLiteral("-x"), QStringLiteral("Kiosk_Receipts") });
    return lpadmin({ QStringLiteral("-p"), QStringLiteral("Kiosk_Receipts"), QStringLiteral("-v"),
                     QStringLiteral("kioskpdf:") + fFolder, QStringLiteral("-E") })
        && lpadmin({ QStringLiteral("-d"), QStringLiteral("Kiosk_Receipts") });
}

QStringList ReceiptPrinter::barCodes(const QString& pdf)
{
    QTemporaryDir pages;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, pages.filePath(QStringLiteral("p")) });
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return { QStringLiteral("<pdftoppm failed: %1>").arg(QString::fromUtf8(render.readAllStandardError())) };
    QStringList texts;
    for (const QFileInfo& page : QDir(pages.path()).entryInfoList({ QStringLiteral("p*.png") }, QDir::Files, QDir::Name)) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus"),
                                                QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                                                page.absoluteFilePath() });
        zbar.waitForFinished(60000);
        for (const QString& line : QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            texts << line;
    }
    return texts;
}

QList<QSize> ReceiptPrinter::pictures(const QString& pdf)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf });
    if (!list.waitForFinished(60000) || list.exitCode() != 0)
        return { QSize(-1, -1) };
    // page num type width height ...: an alpha channel is a picture's
    // "smask", not a picture of its own.
    QList<QSize> sizes;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(u' ');
        bool onPage = false;
        if (f.size() > 4)
            f[0].toInt(&onPage); // the header lines name no page
        if (onPage && f[2] == QLatin1String("image"))
            sizes << QSize(f[3].toInt(), f[4].toInt());
    }
    return sizes;
}

} // namespace testsupport
