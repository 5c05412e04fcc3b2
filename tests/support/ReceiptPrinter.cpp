/*
 * Runs a private CUPS print service whose queues turn each document into a PDF in a folder, and
 * reads those PDFs back for the tests. The single instance is made before the first test: it
 * adopts a parent program's service, or starts one and puts its address in the environment, where
 * libcups and the command-line tools find it. Queues are changed by CUPS commands, jobs are listed
 * over IPP, and the daemon itself is steered by signals to the process named in its pid file. The
 * waits watch folder and queues together, so a PDF is read only when no job is left.
 */
#include "ReceiptPrinter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <cups/cups.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <memory>
#include <optional>
#include <thread>

namespace testsupport {

namespace {

// Names the folder of the print service to the test programs a test starts.
constexpr const char* kInheritedVar = "KIOSK_TEST_RECEIPT_PRINTER";

QString demoSetupScript()
{
    return QStringLiteral(KIOSK_DEMO_SETUP_SCRIPT);
}

// No queue holds a job (every printed document is written), as lpstat -o
// tells, asked in the process: the waits ask often, and a sanitizer
// build's process is slow to fork. False when the service does not answer
// within 10 s.
bool queueEmpty()
{
    // One bound serves twice: in milliseconds for connecting, and as 10000 / 1000.0 = 10 seconds
    // for each later wait on the open connection. With no callback given, a timeout ends the
    // request instead of prolonging it.
    constexpr int kBoundMs = 10000;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kBoundMs, nullptr);
    if (!http)
        return false;
    httpSetTimeout(http, kBoundMs / 1000.0, nullptr, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    // This address names the service as a whole, not one printer, so the jobs of all its queues
    // count. Without "which-jobs", Get-Jobs lists only jobs that are not finished.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    ipp_t* response = cupsDoRequest(http, request, "/");
    // Only job-id was asked for, so a good answer without one means that no job waits or prints.
    // No answer or an error status counts as not empty, which keeps a polling caller waiting. The
    // request is freed by cupsDoRequest; only the response is left to delete.
    const bool none = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
        && !ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    ippDelete(response);
    httpClose(http);
    return none;
}

// Runs a CUPS command; true when it ended well.
bool cupsCommand(const QString& program, const QStringList& args)
{
    // A program that cannot be started makes waitForFinished false as well, so a missing CUPS tool
    // reads as a failed command.
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList pdfsIn(const QString& folder)
{
    QStringList out;
    // Sorted by file name, not by time of printing. A folder that does not exist gives an empty
    // list.
    for (const QFileInfo& f : QDir(folder).entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

// libcups reads CUPS_SERVER once, at the process's first question to a print
// service, and the kiosk asks for its printers long before a test prints:
// a program that prints receipts starts its service before its first test.
class ReceiptPrinterStart : public ::testing::Environment {
public:
    // A service that could not be started does not fail here: the constructor keeps the reason in
    // fError and goes on.
    void SetUp() override { ReceiptPrinter::Instance(); }
};
// Registered while the program's globals are initialised, so linking this object is enough to have
// the service started before the first test. GoogleTest takes ownership of the environment and
// deletes it.
[[maybe_unused]] ::testing::Environment* const receiptPrinterStart
    = ::testing::AddGlobalTestEnvironment(new ReceiptPrinterStart);

} // namespace

QString demoSetupRun(const QStringList& args, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList { demoSetupScript() } + args);
    // Covers a script that did not start, took more than two minutes, crashed or returned
    // non-zero. Both output streams go into the error text, since nothing else shows them.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("demo-setup.sh %1 failed: %2%3")
                         .arg(args.join(u' '), QString::fromUtf8(p.readAllStandardOutput()),
                              QString::fromUtf8(p.readAllStandardError()));
        return QString();
    }
    // Only the last non-empty line is the result, so the script may print progress before it. A
    // last line "CUPS_SERVER=abc" returns "abc"; the prefix is 12 characters long.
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
    // Built at the first call and destroyed at the program's exit, which is when a service started
    // here is ended.
    static ReceiptPrinter printer;
    return printer;
}

ReceiptPrinter::ReceiptPrinter()
{
    // A test program started by a test (a life of the kiosk that the test
    // may kill) prints through its parent's service: a service of its own
    // would outlive a killed child.
    const QString inherited = qEnvironmentVariable(kInheritedVar);
    // The parent's service is taken over only when its folder, its pid file and its address are
    // all there; otherwise this program starts its own. Returning before fOwner is set keeps the
    // destructor from ending a service that belongs to the parent.
    if (!inherited.isEmpty() && QFileInfo::exists(inherited + QStringLiteral("/cups/cupsd.pid"))
        && !qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
        fBase = inherited;
        fFolder = fBase + QStringLiteral("/receipts");
        return;
    }
    // Static, and not a member, for the order of destruction: this folder is complete before the
    // printer's constructor ends, so it is removed only after the printer's destructor has waited
    // for the service to go.
    static QTemporaryDir dir;
    fBase = dir.path();
    fFolder = fBase + QStringLiteral("/receipts");
    const QString server = demoSetupRun({ QStringLiteral("--printer"), fBase }, &fError);
    // On failure the environment stays untouched and fOwner unset, so neither child programs nor
    // the destructor act on a service that never came up.
    if (server.isEmpty())
        return;
    // Set in the process's own environment, so that libcups here and each command started later
    // through QProcess reach the private service, not the machine's. The second variable lets
    // child test programs find the folder.
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    qputenv(kInheritedVar, fBase.toLocal8Bit());
    fOwner = true;
}

ReceiptPrinter::~ReceiptPrinter()
{
    // Comes before the owner check because a program using its parent's service can have a watch
    // thread too, and destroying a std::thread that is still joinable terminates the program.
    setFrozenOnDocument(false);
    // At the program's exit: the print service ends with the program that
    // started it.
    if (!fOwner)
        return;
    const QByteArray pid = readAll(fBase + QStringLiteral("/cups/cupsd.pid")).trimmed();
    // Only a positive pid may be signalled: kill() takes 0 or a negative number as a whole group
    // of processes. The wait below sends signal 0, which merely tests that the process exists, and
    // gives up after 1000 sleeps of 10 ms, about 10 seconds.
    if (!pid.isEmpty() && pid.toInt() > 0) {
        // A service a test left frozen ends too.
        ::kill(pid.toInt(), SIGCONT);
        ::kill(pid.toInt(), SIGTERM);
        // The service writes its state as it ends: its folder is removed
        // once it is gone (it is not our child, and the program's event
        // loop is gone by now: a bounded wait of plain sleeps).
        for (int i = 0; i < 1000 && ::kill(pid.toInt(), 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QStringList ReceiptPrinter::receipts() const
{
    return pdfsIn(fFolder);
}

QStringList ReceiptPrinter::kioskPrints() const
{
    return pdfsIn(kioskFolder());
}

void ReceiptPrinter::clear()
{
    // Starts the counts of waitForReceipts and waitForKioskPrints at zero again. Jobs are not
    // touched: one still in a queue can write its PDF afterwards.
    for (const QString& f : receipts() + kioskPrints())
        QFile::remove(f);
}

bool ReceiptPrinter::waitForKioskPrints(int count, int timeoutMs) const
{
    // A PDF may be listed before it is fully written, hence the second condition. The folder is
    // counted first, so the service is asked only once enough files are there. More files than
    // count also satisfy the wait, while a job held on any queue, even an unrelated one, keeps it
    // from succeeding.
    return waitFor([&] { return kioskPrints().size() >= count && queueEmpty(); }, timeoutMs);
}

bool ReceiptPrinter::setKioskPlugged(bool plugged)
{
    return plugged ? addQueue(QString::fromLatin1(kKioskQueue), QString::fromLatin1(kKioskPrinter), kioskFolder())
                   : removeQueue(QString::fromLatin1(kKioskQueue));
}

bool ReceiptPrinter::addQueue(const QString& name, const QString& description, const QString& folder,
                              const QStringList& options)
{
    QDir().mkpath(folder);
    // The target folder travels in the device URI. The order of arguments matters: after "-p",
    // "-E" enables the queue and lets it accept jobs, whereas before it the same switch asks for
    // an encrypted connection.
    return cupsCommand(QStringLiteral("lpadmin"), QStringList { QStringLiteral("-p"), name, QStringLiteral("-D"),
                                                                description, QStringLiteral("-v"),
                                                                QStringLiteral("kioskpdf:") + folder }
                                                      + options + QStringList { QStringLiteral("-E") });
}

// Writes a printer description offering two papers, the given one as default and A4 beside it. The
// key is used as the paper's name throughout, so it must differ from "A4".
bool ReceiptPrinter::writePaperPpd(const QString& path, const QString& key, QSize points)
{
    // The service has no filters of its own (its folder of programs holds
    // the backend alone): "-" hands the PDF to the device unchanged.
    const QString size = QStringLiteral("%1 %2").arg(points.width()).arg(points.height());
    QString ppd = QStringLiteral("*PPD-Adobe: \"4.3\"\n"
                                 "*FormatVersion: \"4.3\"\n"
                                 "*FileVersion: \"1.0\"\n"
                                 "*LanguageVersion: English\n"
                                 "*LanguageEncoding: ISOLatin1\n"
                                 "*PCFileName: \"KIOSKTST.PPD\"\n"
                                 "*Manufacturer: \"Kiosk tests\"\n"
                                 "*Product: \"(Paper %1)\"\n"
                                 "*ModelName: \"Paper %1\"\n"
                                 "*ShortNickName: \"Paper %1\"\n"
                                 "*NickName: \"Paper %1\"\n"
                                 "*PSVersion: \"(3010.000) 0\"\n"
                                 "*LanguageLevel: \"3\"\n"
                                 "*ColorDevice: True\n"
                                 "*DefaultColorSpace: RGB\n"
                                 "*FileSystem: False\n"
                                 "*Throughput: \"1\"\n"
                                 "*cupsVersion: 2.4\n"
                                 "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n")
                      .arg(key);
    // PageSize and PageRegion must offer the same choices, hence one loop. With the key "Label"
    // and 288 x 432 points, the first pass writes "*DefaultPageSize: Label" and the choice
    // "*PageSize Label/Label" with "<</PageSize[288 432]>>setpagedevice".
    for (const char* option : { "PageSize", "PageRegion" }) {
        ppd += QStringLiteral("*OpenUI *%1: PickOne\n*OrderDependency: 10 AnySetup *%1\n*Default%1: %2\n")
                   .arg(QLatin1String(option), key);
        ppd += QStringLiteral("*%1 %2/%2: \"<</PageSize[%3]>>setpagedevice\"\n").arg(QLatin1String(option), key, size);
        ppd += QStringLiteral("*%1 A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *%1\n")
                   .arg(QLatin1String(option));
    }
    // The printable area starts at 0 0 and spans the whole sheet, so neither paper has margins.
    ppd += QStringLiteral("*DefaultImageableArea: %1\n*ImageableArea %1/%1: \"0 0 %2\"\n"
                          "*ImageableArea A4/A4: \"0 0 595 842\"\n")
               .arg(key, size);
    ppd += QStringLiteral("*DefaultPaperDimension: %1\n*PaperDimension %1/%1: \"%2\"\n"
                          "*PaperDimension A4/A4: \"595 842\"\n")
               .arg(key, size);
    // Latin-1 matches the LanguageEncoding declared in the text.
    return writeAll(path, ppd.toLatin1());
}

bool ReceiptPrinter::removeQueue(const QString& name)
{
    return cupsCommand(QStringLiteral("lpadmin"), { QStringLiteral("-x"), name });
}

bool ReceiptPrinter::setAccepting(const QString& queue, bool accepting)
{
    // A rejecting queue refuses new jobs; a disabled one, see setEnabled, still takes them but
    // holds them unprinted.
    return cupsCommand(accepting ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"), { queue });
}

bool ReceiptPrinter::setEnabled(const QString& queue, bool enabled)
{
    return cupsCommand(enabled ? QStringLiteral("cupsenable") : QStringLiteral("cupsdisable"), { queue });
}

bool ReceiptPrinter::setRunning(bool running)
{
    const QString cups = fBase + QStringLiteral("/cups");
    const QString pidFile = cups + QStringLiteral("/cupsd.pid");
    if (!running) {
        // A missing or unreadable pid file converts to 0 and gives false, without any signal being
        // sent.
        const qint64 pid = readAll(pidFile).trimmed().toLongLong();
        if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
            return false;
        // Gone once its process is (its socket answers nothing then).
        return waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000);
    }
    // As the set-up starts it, on the configuration it left.
    qint64 pid = 0;
    QProcess cupsd;
    cupsd.setProgram(QStringLiteral("cupsd"));
    // "-f" keeps the daemon in the foreground, so the process started here stays the daemon and
    // its pid is the right one to record. Without it cupsd would fork and the pid would name a
    // process that has ended.
    cupsd.setArguments({ QStringLiteral("-f"), QStringLiteral("-c"), cups + QStringLiteral("/cupsd.conf"),
                         QStringLiteral("-s"), cups + QStringLiteral("/cups-files.conf") });
    cupsd.setStandardInputFile(QProcess::nullDevice());
    cupsd.setStandardOutputFile(cups + QStringLiteral("/log/cupsd.out"), QIODevice::Append);
    cupsd.setStandardErrorFile(cups + QStringLiteral("/log/cupsd.out"), QIODevice::Append);
    // Detached, because the service has to live on after this QProcess object is gone.
    if (!cupsd.startDetached(&pid) || pid <= 0)
        return false;
    // The new pid must replace the old one: setFrozen, setFrozenOnDocument, the next stop and the
    // destructor all find the service through this file.
    writeAll(pidFile, QByteArray::number(pid) + '\n');
    return waitFor([] { return cupsCommand(QStringLiteral("lpstat"), { QStringLiteral("-r") }); }, 30000);
}

bool ReceiptPrinter::setMaxJobs(int maxJobs)
{
    const QString conf = fBase + QStringLiteral("/cups/cupsd.conf");
    QStringList lines = QString::fromUtf8(readAll(conf)).split(u'\n');
    // Removing the earlier line lets repeated calls replace the limit instead of piling up lines.
    // The space in the prefix spares other settings whose names merely begin with MaxJobs.
    lines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("MaxJobs ")); });
    lines.prepend(QStringLiteral("MaxJobs %1").arg(maxJobs));
    if (!writeAll(conf, lines.join(u'\n').toUtf8()))
        return false;
    // The daemon reads its configuration as it starts, so the new limit needs a restart. A service
    // that is not running makes the stop fail, and with it the call, though the file is already
    // changed.
    return setRunning(false) && setRunning(true);
}

bool ReceiptPrinter::addBackendQueue(const QString& name, const QString& scheme, const QByteArray& script,
                                     const QString& folder)
{
    QDir().mkpath(folder);
    // CUPS chooses the backend program by the scheme of the device URI, so the file must bear the
    // scheme's name and be in place before the queue is added. Scheme "slow" with folder "/tmp/x"
    // gives the program "slow" and the device "slow:/tmp/x".
    const QString backend = fBase + QStringLiteral("/cups/bin/backend/") + scheme;
    if (!writeAll(backend, script))
        return false;
    // 0700: CUPS runs such a backend as its owner.
    QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cupsCommand(QStringLiteral("lpadmin"), { QStringLiteral("-p"), name, QStringLiteral("-v"),
                                                    scheme + QLatin1Char(':') + folder, QStringLiteral("-E") });
}

bool ReceiptPrinter::setFrozen(bool frozen)
{
    // A stopped service keeps its sockets but answers nothing, so queueEmpty runs into its time
    // limit. In a program that adopted its parent's service, this freezes the parent's printing as
    // well.
    const qint64 pid = readAll(fBase + QStringLiteral("/cups/cupsd.pid")).trimmed().toLongLong();
    return pid > 0 && ::kill(pid_t(pid), frozen ? SIGSTOP : SIGCONT) == 0;
}

namespace {

// The service's RequestRoot (scripts/demo-setup.sh), and the name of the
// file it spools a request's data to (its jobs' own files are c<n> and
// d<n>-<m>).
QString spoolOf(const QString& base)
{
    return base + QStringLiteral("/cups/spool");
}
const QRegularExpression& requestDataName()
{
    // Exactly eight lower-case hexadecimal digits: "0000001a" matches, while job files such as
    // "c00012" and "d00012-001" do not.
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{8}$"));
    return name;
}

} // namespace

// Arms or disarms a thread that stops the service the moment it begins to spool a request's data.
// Disarming only ends the watch; a service already frozen stays so until setFrozen(false).
bool ReceiptPrinter::setFrozenOnDocument(bool armed)
{
    // An earlier watch is ended first, in this order: the write wakes the thread from its poll,
    // the join waits for it, and only then is the descriptor it was polling closed.
    if (fDocumentWatch.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fDocumentWatchStop, &one, sizeof(one));
        fDocumentWatch.join();
        ::close(fDocumentWatchStop);
        fDocumentWatchStop = -1;
    }
    if (!armed)
        return true;
    // Cleared only when arming, so a test can still read after disarming whether the freeze took
    // place.
    fFrozenOnDocument = false;
    const pid_t pid = pid_t(readAll(fBase + QStringLiteral("/cups/cupsd.pid")).trimmed().toLongLong());
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (pid <= 0 || watch < 0)
        return false;
    const QByteArray spool = QFile::encodeName(spoolOf(fBase));
    // Lets another thread end the watch, which otherwise sleeps in poll without a time limit.
    fDocumentWatchStop = ::eventfd(0, EFD_CLOEXEC);
    // The watch is in place before the thread starts and before the call returns, so no document
    // sent after that is missed. IN_CREATE reports a file as it appears, before its data is
    // complete; files already there are not reported.
    if (fDocumentWatchStop < 0 || ::inotify_add_watch(watch, spool.constData(), IN_CREATE) < 0) {
        ::close(watch);
        if (fDocumentWatchStop >= 0)
            ::close(fDocumentWatchStop);
        fDocumentWatchStop = -1;
        return false;
    }
    // The freeze comes from this thread, at once, as the file appears: the
    // test's event loop may be busy.
    fDocumentWatch = std::thread([this, watch, pid, stop = fDocumentWatchStop] {
        // The buffer is read as inotify_event records, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        while (!fFrozenOnDocument) {
            pollfd fds[2] = { { watch, POLLIN, 0 }, { stop, POLLIN, 0 } };
            // The stop request is looked at first and wins over file events that arrived together
            // with it.
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                break;
            const ssize_t n = ::read(watch, buffer, sizeof(buffer));
            // One read can return several records of different lengths. On Linux the header takes
            // 16 bytes and the name is padded, so an eight-character name has len 16 and the next
            // record starts 32 bytes on.
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && requestDataName().match(QString::fromLocal8Bit(e->name)).hasMatch() && !fFrozenOnDocument) {
                    ::kill(pid, SIGSTOP);
                    // Set after the signal is sent, so whoever sees it true knows that the stop
                    // was already requested. It also ends the outer loop and prevents a second
                    // stop for another file in the same batch.
                    fFrozenOnDocument = true;
                }
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
    });
    return true;
}

bool ReceiptPrinter::documentComing() const
{
    // Looks at the folder as it is now and needs no armed watch.
    const QStringList files = QDir(spoolOf(fBase)).entryList(QDir::Files);
    return std::any_of(files.begin(), files.end(), [](const QString& f) { return requestDataName().match(f).hasMatch(); });
}

bool ReceiptPrinter::jobHasDocument(int jobId) const
{
    // Job numbers are padded to at least five digits: job 42 is looked up as "d00042-*", and job
    // 123456 as "d123456-*".
    return !QDir(spoolOf(fBase)).entryList({ QStringLiteral("d%1-*").arg(jobId, 5, 10, QLatin1Char('0')) }, QDir::Files).isEmpty();
}

QStringList ReceiptPrinter::jobsHeld(const QString& queue)
{
    QProcess p;
    p.start(QStringLiteral("lpstat"), { QStringLiteral("-o"), queue });
    // The marker makes a silent service look different from an empty queue: a test expecting no
    // jobs fails with readable text.
    if (!p.waitForFinished(10000))
        return { QStringLiteral("<lpstat did not answer>") };
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QList<ReceiptPrinter::Job> ReceiptPrinter::jobs(const QString& queue, int after)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    // Asked as their owner: the service tells no one else their titles.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Finished and cancelled jobs are wanted too, which Get-Jobs leaves out by default.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const asked[] = { "job-id", "job-name", "copies", "job-state" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(asked)), nullptr,
                  asked);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QList<Job> out;
    // The failure is recorded without ending the test, and the caller gets an empty list.
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ADD_FAILURE() << "the print service did not list the jobs of " << queue.toStdString() << ": "
                      << cupsLastErrorString();
        ippDelete(response);
        return out;
    }
    // The jobs' groups, each ended by a separator (an attribute without a
    // name) or the answer's end.
    Job job;
    // Keeps the job gathered so far if it is newer than the given number, then starts from a blank
    // one so that no value carries over. With after at 5, jobs 4 and 5 are dropped and 6 is kept.
    const auto close = [&] {
        if (job.id > after)
            out << job;
        job = Job();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name) {
            close();
            continue;
        }
        const QByteArray n(name);
        if (n == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (n == "job-name")
            job.title = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (n == "copies")
            job.copies = ippGetInteger(a, 0);
        else if (n == "job-state")
            job.state = ippGetInteger(a, 0);
    }
    // No separator follows the last group, so its job would be lost without this call.
    close();
    ippDelete(response);
    // Ascending numbers are promised to callers here: lastJobId takes the last entry as the
    // newest.
    std::sort(out.begin(), out.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return out;
}

int ReceiptPrinter::lastJobId(const QString& queue)
{
    // Taken before printing and passed to jobs() as its lower bound, the number leaves only the
    // jobs a test itself caused. 0 stands for a queue without jobs.
    const QList<Job> all = jobs(queue);
    return all.isEmpty() ? 0 : all.last().id;
}

bool ReceiptPrinter::cancelAll(const QString& queue)
{
    return cupsCommand(QStringLiteral("cancel"), { QStringLiteral("-a"), queue });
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
    // The default destination is lost with the removed queue, so plugging in sets it again, and
    // only after the queue exists.
    return lpadmin({ QStringLiteral("-p"), QStringLiteral("Kiosk_Receipts"), QStringLiteral("-D"),
                     QStringLiteral("Receipts as PDF files"), QStringLiteral("-v"), QStringLiteral("kioskpdf:") + fFolder,
                     QStringLiteral("-E") })
        && lpadmin({ QStringLiteral("-d"), QStringLiteral("Kiosk_Receipts") });
}

QStringList ReceiptPrinter::barCodes(const QString& pdf)
{
    QTemporaryDir pages;
    QProcess render;
    // At 300 dots per inch a page 288 points (4 inches) wide becomes 1200 pixels, which gives the
    // narrow bars several pixels each.
    render.start(QStringLiteral("pdftoppm"),
                 { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, pages.filePath(QStringLiteral("p")) });
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return { QStringLiteral("<pdftoppm failed: %1>").arg(QString::fromUtf8(render.readAllStandardError())) };
    QStringList texts;
    // pdftoppm pads its page numbers to equal width, so the order of names is the order of pages,
    // and the texts follow it.
    for (const QFileInfo& page : QDir(pages.path()).entryInfoList({ QStringLiteral("p*.png") }, QDir::Files, QDir::Name)) {
        QProcess zbar;
        // All symbologies are switched off before Code 128 is switched on, so other patterns on
        // the page are not read as codes.
        zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus"),
                                                QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                                                page.absoluteFilePath() });
        // The exit code is not looked at, because zbarimg also ends with an error code when a page
        // holds no bar code. Such a page simply adds nothing.
        zbar.waitForFinished(60000);
        for (const QString& line : QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            texts << line;
    }
    return texts;
}

QSize ReceiptPrinter::pageSize(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return QSize();
    // "Page size:       288 x 432 pts (...)"
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                         QRegularExpression::MultilineOption);
    // For a document of several pages this is the size of the first one, the only one pdfinfo
    // reports when no page range is asked for.
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(info.readAllStandardOutput()));
    if (!m.hasMatch())
        return QSize();
    // Rounded to whole points, so A4 at 595.276 x 841.89 compares equal to 595 x 842.
    return QSize(int(std::lround(m.captured(1).toDouble())), int(std::lround(m.captured(2).toDouble())));
}

int ReceiptPrinter::pages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return -1;
    // The 6 skips "Pages:", so "Pages:          2" gives 2. A document pdfinfo cannot read gives
    // -1.
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

namespace {

// The rows of pdfimages -list for the pictures of a PDF (page num type
// width height color ...): an alpha channel is a picture's "smask", not a
// picture of its own. Null when pdfimages failed.
std::optional<QList<QStringList>> pictureRows(const QString& pdf)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), { QStringLiteral("-list"), pdf });
    if (!list.waitForFinished(60000) || list.exitCode() != 0)
        return std::nullopt;
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // The columns are padded with runs of blanks; simplified() reduces each to one, so that
        // fields can be taken by position.
        const QStringList f = line.simplified().split(u' ');
        bool onPage = false;
        // More than five fields are required, so callers may read up to f[5] without a check. The
        // dashed line under the headings is a single field and drops out here.
        if (f.size() > 5)
            f[0].toInt(&onPage); // the header lines name no page
        if (onPage && f[2] == QLatin1String("image"))
            rows << f;
    }
    return rows;
}

} // namespace

QList<QSize> ReceiptPrinter::pictures(const QString& pdf)
{
    const std::optional<QList<QStringList>> rows = pictureRows(pdf);
    // One impossible size marks the failure, since an empty list already means a PDF without
    // pictures.
    if (!rows)
        return { QSize(-1, -1) };
    QList<QSize> sizes;
    for (const QStringList& f : *rows)
        sizes << QSize(f[3].toInt(), f[4].toInt());
    return sizes;
}

QList<QSize> ReceiptPrinter::pictureResolutions(const QString& pdf)
{
    const std::optional<QList<QStringList>> rows = pictureRows(pdf);
    if (!rows)
        return { QSize(-1, -1) };
    QList<QSize> ppi;
    // Fields 12 and 13 are the horizontal and vertical pixels per inch, counted with the object
    // column taking two fields (number and generation). A shorter row gives -1 x -1 instead of
    // reading past its end.
    for (const QStringList& f : *rows)
        ppi << (f.size() > 13 ? QSize(f[12].toInt(), f[13].toInt()) : QSize(-1, -1));
    return ppi;
}

QStringList ReceiptPrinter::pictureColours(const QString& pdf)
{
    const std::optional<QList<QStringList>> rows = pictureRows(pdf);
    if (!rows)
        return { QStringLiteral("<pdfimages failed>") };
    QStringList colours;
    for (const QStringList& f : *rows)
        colours << f[5];
    return colours;
}

} // namespace testsupport
