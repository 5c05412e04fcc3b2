#include "UAppStart.h"

#include "MainForm.h"
#include "UAppExceptions.h"
#include "UAppStyle.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UHttpClient.h"
#include "UKioskDataLock.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "USelfUpdate.h"
#include "UTools.h"
#include "UWebEngineStart.h"
#include "UlangDico.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// A process that was built with the leak checker has these; otherwise the
// weak references stay null.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));

namespace {

constexpr int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
constexpr int kMaxSignal = 64;

std::atomic<int> gDescriptionGuard { 0 };
std::atomic<bool> gInstalled { false };
struct sigaction gPrevious[kMaxSignal];
// The log file's path up to its day ("<folder>/Qz-"), noted at
// installation; the handler adds the day of the fault, so that a fault after
// midnight goes to that day's file as the log's own lines do.
char gLogFilePrefix[4096];
long gUtcOffsetS = 0;
stack_t gAltStack {};
stack_t gPrevAltStack {};

// Appending into a fixed buffer without allocating: the fault handler's
// only formatting tools.
struct TSafeText {
    char* buf;
    std::size_t cap;
    std::size_t len = 0;

    void add(const char* s)
    {
        while (*s && len + 1 < cap)
            buf[len++] = *s++;
        buf[len] = '\0';
    }
    void addHex(unsigned long long v, int digits)
    {
        char tmp[17];
        for (int i = digits - 1; i >= 0; --i) {
            tmp[i] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        }
        tmp[digits] = '\0';
        add(tmp);
    }
    void addDec(long long v, int width)
    {
        char tmp[24];
        int n = 0;
        bool neg = v < 0;
        unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = char('0' + u % 10);
            u /= 10;
        } while (u && n < 20);
        while (n < width && n < 20)
            tmp[n++] = '0';
        if (neg)
            tmp[n++] = '-';
        char out[24];
        for (int i = 0; i < n; ++i)
            out[i] = tmp[n - 1 - i];
        out[n] = '\0';
        add(out);
    }
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
    }
}

// Local date and time of a moment from the offset noted at installation
// (the C library's time zone functions are not safe in the handler).
struct TLocalTime {
    long long y, m, d, secs;
};

TLocalTime localTime(long long unixSeconds)
{
    long long s = unixSeconds + gUtcOffsetS;
    long long days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    long long secs = s - days * 86400;
    // Civil date from days since 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    return { y, m, d, secs };
}

// "yyyy-MM-dd HH:mm:ss.zzz" of a moment.
void addTimeStamp(TSafeText& t, const timespec& ts)
{
    const TLocalTime l = localTime(static_cast<long long>(ts.tv_sec));
    t.addDec(l.y, 4);
    t.add("-");
    t.addDec(l.m, 2);
    t.add("-");
    t.addDec(l.d, 2);
    t.add(" ");
    t.addDec(l.secs / 3600, 2);
    t.add(":");
    t.addDec(l.secs / 60 % 60, 2);
    t.add(":");
    t.addDec(l.secs % 60, 2);
    t.add(".");
    t.addDec(ts.tv_nsec / 1000000, 3);
}

// The log file of a moment's day ("<folder>/Qz-yyyyMMdd.log"); empty when
// the program has no file log.
void logFileAt(TSafeText& t, long long unixSeconds)
{
    if (!gLogFilePrefix[0])
        return;
    const TLocalTime l = localTime(unixSeconds);
    t.add(gLogFilePrefix);
    t.addDec(l.y, 4);
    t.addDec(l.m, 2);
    t.addDec(l.d, 2);
    t.add(".log");
}

void writeAll(int fd, const char* text, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= std::size_t(n);
    }
}

void onFatalSignal(int sig, siginfo_t* info, void* uctx)
{
    const int savedErrno = errno;
    char desc[200];
    ExceptRecordToStr(sig, info, desc, sizeof desc);
    char line[512];
    TSafeText t { line, sizeof line };
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    t.add("FATAL ");
    addTimeStamp(t, now);
    t.add(":");
    t.addHex(static_cast<unsigned long long>(syscall(SYS_gettid)), 8);
    t.add(":ZebgetExceptionProc: os exception created(");
    t.add(desc);
    t.add(")\r\n");
    char logFile[sizeof gLogFilePrefix + 16];
    TSafeText path { logFile, sizeof logFile };
    logFileAt(path, static_cast<long long>(now.tv_sec));
    if (logFile[0]) {
        const int fd = ::open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeAll(fd, line, t.len);
            ::close(fd);
        }
    }
    writeAll(STDERR_FILENO, line, t.len);
    errno = savedErrno;

    // Ordinary handling goes on as without the hook: the previous handler
    // (a sanitizer's, for instance), then the default action.
    const struct sigaction& prev = gPrevious[sig];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, uctx);
    } else if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Delivered with the default action once the handler returns (the
    // signal is blocked while it runs); a hardware fault also comes back
    // by itself when the faulting instruction runs again.
    ::raise(sig);
}

} // namespace

TExceptDescriptionGuard::TExceptDescriptionGuard()
    : fAcquired(gDescriptionGuard.fetch_add(1) == 0)
{
}

TExceptDescriptionGuard::~TExceptDescriptionGuard()
{
    gDescriptionGuard.fetch_sub(1);
}

std::size_t ExceptRecordToStr(int sig, const siginfo_t* info, char* buf, std::size_t cap)
{
    if (!buf || cap == 0)
        return 0;
    TSafeText t { buf, cap };
    buf[0] = '\0';
    TExceptDescriptionGuard guard;
    if (!guard.Acquired()) {
        t.add("??");
        return t.len;
    }
    if (!info) {
        t.add("nil");
        return t.len;
    }
    t.add("code: ");
    t.addHex(static_cast<unsigned>(sig), 8);
    t.add(", signal: ");
    t.add(signalName(sig));
    t.add(", si_code: ");
    t.addDec(info->si_code, 1);
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) {
        t.add(", address: 0x");
        t.addHex(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    return t.len;
}

void TFatalSignalHook::Install()
{
    if (gInstalled.exchange(true))
        return;
    gLogFilePrefix[0] = '\0';
    const QDateTime now = QDateTime::currentDateTime();
    gUtcOffsetS = now.offsetFromUtc();
    if (TLogFile* log = TLogFile::Global()) {
        try {
            // The file name ends in its day, "yyyyMMdd.log".
            const QByteArray path = log->logFileName(now).toLocal8Bit();
            const qsizetype prefix = path.size() - qsizetype(sizeof "yyyyMMdd.log" - 1);
            if (prefix > 0 && std::size_t(prefix) < sizeof gLogFilePrefix) {
                std::memcpy(gLogFilePrefix, path.constData(), std::size_t(prefix));
                gLogFilePrefix[prefix] = '\0';
            }
        } catch (const std::exception&) {
            // No file log: the line goes to standard error only.
        }
    }
    // A stack overflow leaves no stack for the handler: it runs on its own.
    const std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    gAltStack.ss_sp = ::operator new(size);
    gAltStack.ss_size = size;
    gAltStack.ss_flags = 0;
    ::sigaltstack(&gAltStack, &gPrevAltStack);
    for (int sig : kFatalSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = onFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, &gPrevious[sig]);
    }
}

QByteArray TFatalSignalHook::LogFileAt(const QDateTime& when)
{
    char buf[sizeof gLogFilePrefix + 16];
    buf[0] = '\0';
    TSafeText t { buf, sizeof buf };
    logFileAt(t, when.toSecsSinceEpoch());
    return QByteArray(buf);
}

void TFatalSignalHook::Uninstall()
{
    if (!gInstalled.exchange(false))
        return;
    for (int sig : kFatalSignals)
        ::sigaction(sig, &gPrevious[sig], nullptr);
    ::sigaltstack(&gPrevAltStack, nullptr);
    ::operator delete(gAltStack.ss_sp);
    gAltStack = {};
}

bool TFatalSignalHook::Installed()
{
    return gInstalled.load();
}

void RuntimeLogHook(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    LogDebugFmt(QStringLiteral("%s"), { msg });
    if (type == QtFatalMsg)
        LogFatal(msg);
}

namespace {
std::function<void(const std::exception&)> gExceptionHandler;
}

TKioskApplication::TKioskApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void TKioskApplication::SetExceptionHandler(std::function<void(const std::exception&)> handler)
{
    gExceptionHandler = std::move(handler);
}

bool TKioskApplication::notify(QObject* receiver, QEvent* e)
{
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        if (gExceptionHandler)
            gExceptionHandler(ex);
        else
            LogFatal(QStringLiteral("TKioskApplication.notify"), ex);
    } catch (...) {
        LogFatal(QStringLiteral("TKioskApplication.notify: unknown exception"));
    }
    return false;
}

double ProcessAgeSeconds()
{
    // The 22nd field of /proc/self/stat: the process's start, in clock
    // ticks since boot; the command name (2nd field) may hold blanks, so the
    // count starts after its closing parenthesis.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Fields from the 3rd on: the 22nd is at 19.
    bool ok = false;
    const double startTicks = fields.size() > 19 ? double(fields[19].toULongLong(&ok)) : 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now {};
    if (!ok || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startTicks / double(ticksPerSecond);
}

void KioskLogStarting()
{
    LogDebugFmt(QStringLiteral("%s starting (%s)..."), { TAppTools::GetAppNameStr(), TAppTools::GetAppVersionStr() });
}

namespace {

const char* const kKioskAlreadyRunning = "The kiosk is already running on this computer.";
const char* const kDataFolderUnusable = "The kiosk cannot start: its data folder cannot be used.\n%s";
// Known to the dictionaries like every text of the program.
[[maybe_unused]] TLangText& txtKioskAlreadyRunning = TLangText::Create(QStringLiteral("The kiosk is already running on this computer."));
[[maybe_unused]] TLangText& txtDataFolderUnusable
    = TLangText::Create(QStringLiteral("The kiosk cannot start: its data folder cannot be used.\n%s"));

// A start that waits for the lock gives a kiosk that is ending (one that
// started its own update) the time to close.
constexpr int kDataLockWaitMs = 5000;
// The notice of a second start goes away by itself: on an unattended kiosk
// nobody may be there to close it over the running kiosk's screen.
constexpr int kAlreadyRunningNoticeMs = 10000;

// A text in a language of the built-in dictionaries, before any language
// has been put in force (the language popup does that, in the window);
// English when the language has no translation of it.
QString builtInTranslation(const QString& english, const QString& language)
{
    const QString path = TLangTools::ResourcePath(TLangTools::GetLangFileID(language, TLangTools::KindApp));
    if (language.isEmpty() || path.isEmpty())
        return english;
    try {
        const std::unique_ptr<TLangDico> dico = TLangTools::XmlLoadLang(path);
        for (const TLangTranslation& t : dico->Translations)
            if (TLangTools::trEqual(t.InitialString, english) && !TLangTools::trEmpty(t.TranslatedString))
                return t.TranslatedString;
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("builtInTranslation"), e);
    }
    return english;
}

} // namespace

void KioskAlreadyRunningNotice(QMessageBox& box, const QString& language)
{
    box.setObjectName(QStringLiteral("MessageBoxKioskAlreadyRunning"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(TAppTools::GetAppNameStr());
    box.setText(builtInTranslation(QString::fromLatin1(kKioskAlreadyRunning), language));
    box.setStandardButtons(QMessageBox::Ok);
}

void KioskDataFolderNotice(QMessageBox& box, const QString& language, const QString& why)
{
    box.setObjectName(QStringLiteral("MessageBoxKioskDataFolder"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(TAppTools::GetAppNameStr());
    box.setText(TLangTextBase::Format(builtInTranslation(QString::fromLatin1(kDataFolderUnusable), language), { why }));
    box.setStandardButtons(QMessageBox::Ok);
}

namespace {

// A start that ends before its window: the notice on screen until it is
// closed (or for closeAfterMs), then the log and the configuration closed.
int startEnd(QMessageBox& box, int closeAfterMs)
{
    QObject::connect(&box, &QDialog::finished, qApp, &QCoreApplication::quit);
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, &box, &QMessageBox::accept);
    box.open();
    QApplication::exec();
    // The reads ahead on the application's pool may still log.
    QThreadPool::globalInstance()->waitForDone();
    TLogFile::GlobalClose();
    TConfig::InstanceFree();
    return 1;
}

// A data folder the kiosk cannot use ends the start, in one line for the
// log and the same reason on screen, for whoever looks after the kiosk;
// why: the folder and what fails ("/data: it cannot be written (...)").
int startEndDataFolder(TConfig& cfg, const QString& why)
{
    LogFatalFmt(QStringLiteral("The kiosk cannot use its data folder %s. This start ends."), { why });
    QMessageBox box;
    KioskDataFolderNotice(box, cfg.Language(), why);
    return startEnd(box, 0);
}

} // namespace

int KioskMain(int argc, char** argv)
{
    // The embedded browser is set up for this machine before anything can
    // start it (and before the application object, which it configures).
    WebEngineStartPrepare();
    // The application object comes next: the configuration finds its
    // folders through it.
    TKioskApplication app(argc, argv);
    TConfig* cfg = TConfig::Instance();
    cfg->SetLastUsedByApp(TAppTools::GetAppWebSvcVersionStr());
    // The leak report at exit is wanted in developer mode only.
    const bool leakReport = cfg->DevMode();
    if (!leakReport && __lsan_disable)
        __lsan_disable();
    TLogFile::GlobalOpen(cfg->CalcLogFilePath(), TLogLevel(cfg->LogFileLevel()), cfg->LogFileMax(),
                         cfg->LastUsedByApp(), cfg->DebugMode());
    // The data folder (the cache of the catalogue, the order backup, the
    // lock); made when missing.
    QString dataFolder;
    QString dataFolderProblem;
    try {
        dataFolder = cfg->CalcCachePath();
    } catch (const std::exception& e) {
        // The message names the folder that cannot be made, between double
        // quotes; why it cannot is asked of the system.
        const QString message = QString::fromUtf8(e.what());
        const QString folder = message.section(QLatin1Char('"'), 1, -2);
        const QString why = folder.isEmpty() ? QString() : TKioskDataLock::MakeProblem(folder);
        dataFolderProblem = why.isEmpty() ? message : folder + QStringLiteral(": ") + why;
    }
    // The language's dictionaries are read on another core while the
    // window is built: the language step at start finds them read.
    if (!dataFolder.isEmpty()) {
        QString cache = dataFolder;
        if (!cache.endsWith(QLatin1Char('/')))
            cache += QLatin1Char('/');
        TLangTools::ReadAhead(cache, QString(cfg->Language()).remove(QLatin1Char('?')));
    }
    TAppStyle::Apply(app);
    KioskLogStarting();
    WebEngineStartLog();
    // What the configuration could not read was met before the log opened.
    for (const QString& warning : cfg->LoadWarnings())
        LogWarn(warning);

    // One kiosk per data folder, always: the folder's lock alone decides.
    // The run that copies an update in place works for the kiosk that
    // started it and takes no lock.
    QString updatePath;
    const bool locks = TSelfUpdate::ParseLaunchMode(QCoreApplication::arguments().mid(1), updatePath) != TLaunchMode::Update;
    if (locks && !dataFolderProblem.isEmpty())
        return startEndDataFolder(*cfg, dataFolderProblem);
    TKioskDataLock dataLock(dataFolder);
    if (locks && dataLock.Acquire(kDataLockWaitMs)) {
        if (!dataLock.TakenOver().isEmpty())
            LogWarnFmt(QStringLiteral("No kiosk holds the lock file %s (found: %s): this start takes it over."),
                       { dataLock.Path(), dataLock.TakenOver() });
        if (!dataLock.FileProblem().isEmpty())
            LogWarnFmt(QStringLiteral("The lock file %s cannot be put in place (%s): the data folder's lock alone keeps other kiosks out."),
                       { dataLock.Path(), dataLock.FileProblem() });
    } else if (locks) {
        if (!dataLock.HeldByOther())
            return startEndDataFolder(*cfg, dataFolder + QStringLiteral(": ") + dataLock.Problem());
        LogErrorFmt(QStringLiteral("Another kiosk (process %d) already uses the data folder %s: this start ends."),
                    { dataLock.HolderPid(), dataFolder });
        QMessageBox box;
        KioskAlreadyRunningNotice(box, cfg->Language());
        return startEnd(box, kAlreadyRunningNoticeMs);
    }

    struct Hooks {
        Hooks()
        {
            TFatalSignalHook::Install();
            qInstallMessageHandler(RuntimeLogHook);
        }
        ~Hooks()
        {
            qInstallMessageHandler(nullptr);
            TFatalSignalHook::Uninstall();
        }
    };
    try {
        Hooks hooks;
        {
            // The real world: this machine's volumes, phones and devices.
            auto window = std::make_unique<TMainNavi>(cfg, TKioskWorld {});
            // The HTTP library loads on another core while the window is
            // shown, and is ready for the lab's first call at the connection
            // step. Not sooner: the loader's lock would hold up the window's
            // own plugin loads.
            THttpClient::LoadAhead();
            window->ShowAtStart();
            QApplication::exec();
        }
        LogDebugFmt(QStringLiteral("%s stopping (%s)..."), { TAppTools::GetAppNameStr(), TAppTools::GetAppVersionStr() });
    } catch (const Exception& e) {
        LogFatal(QStringLiteral("main"), e);
    }
    if (leakReport && __lsan_do_recoverable_leak_check)
        __lsan_do_recoverable_leak_check();
    // The tasks of the application's pool (the reads ahead at start) may
    // still log: they end before the log closes.
    QThreadPool::globalInstance()->waitForDone();
    TLogFile::GlobalClose();
    TConfig::InstanceFree();
    return 0;
}
