#include "UDebug.h"

#include "UAppExceptions.h"
#include "UFormat.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSysInfo>
#include <QVersionNumber>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLogFile, "kiosk.logfile")

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNoFile = QStringLiteral("none");
const QString kSixSpaces = QStringLiteral("      ");

std::atomic<TLogFile*> gLog { nullptr };

// Calls into the global log under way. Closing takes the log away first and
// then waits for this to reach zero, so a thread that logs while the program
// closes its log never writes into a deleted one.
std::atomic<int> gLogUsers { 0 };

// Holds the global log for one call: the log seen at construction stays alive
// until destruction. A call nested in another (an exception's details that log)
// simply counts twice.
class TGlobalLogUse {
public:
    TGlobalLogUse()
    {
        gLogUsers.fetch_add(1);
        fLog = gLog.load();
    }
    ~TGlobalLogUse() { gLogUsers.fetch_sub(1); }
    TGlobalLogUse(const TGlobalLogUse&) = delete;
    TGlobalLogUse& operator=(const TGlobalLogUse&) = delete;
    TLogFile* get() const { return fLog; }

private:
    TLogFile* fLog = nullptr;
};

// Set while the calling thread composes or writes a line. Composing may call
// code that logs in turn (an exception's details, the device description of
// the header); such a nested line would wait forever for the lock its own
// thread holds, so it goes to the platform's debug output instead.
thread_local bool tInsideLogAdd = false;

// Closes the global log at the very end of the process, after everything
// else that may log has gone.
struct TLogFinalizer {
    ~TLogFinalizer() { TLogFile::GlobalClose(); }
} gLogFinalizer;

// The kernel's id of the calling thread as 8 upper-case hex digits: short,
// unique while the thread lives, and the one that system tools (top -H, gdb)
// show. Worked out once per thread.
const char* threadIdHex()
{
    thread_local const std::array<char, 9> hex = [] {
        std::array<char, 9> h {};
        std::snprintf(h.data(), h.size(), "%08X", static_cast<unsigned>(::gettid()));
        return h;
    }();
    return hex.data();
}

const char* levelName(TLogLevel level)
{
    switch (quint8(level)) {
    case ll_debug:
        return "DEBUG";
    case ll_info:
        return "INFO";
    case ll_warn:
        return "WARN";
    case ll_error:
        return "ERROR";
    case ll_fatal:
        return "FATAL";
    default:
        return "??";
    }
}

// The local time of a line, to the millisecond.
struct LineTime {
    QDate date;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// The same clock and conversion as QDateTime::currentDateTime(), whose
// conversion to local time re-reads the time zone file (a path lookup and a
// stat) each call, which is most of the cost of a line. The conversion is
// made once per second and per thread; the milliseconds come from the
// clock.
LineTime currentLineTime()
{
    struct Cached {
        qint64 epochSecond = std::numeric_limits<qint64>::min();
        LineTime local;
    };
    thread_local Cached cached;
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const qint64 sec = qint64(ts.tv_sec);
    if (sec != cached.epochSecond) {
        const QDateTime dt = QDateTime::fromSecsSinceEpoch(sec);
        const QTime t = dt.time();
        cached.local.date = dt.date();
        cached.local.date.getDate(&cached.local.year, &cached.local.month, &cached.local.day);
        cached.local.hour = t.hour();
        cached.local.minute = t.minute();
        cached.local.second = t.second();
        cached.epochSecond = sec;
    }
    LineTime now = cached.local;
    now.msec = int(ts.tv_nsec / 1000000);
    return now;
}

// Writes value as `digits` decimal digits (zeros in front) at out.
char* putDigits(char* out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// The line as written: "LEVEL yyyy-MM-dd HH:mm:ss.zzz:TTTTTTTT:" then the
// message, in one buffer.
QByteArray composeLine(TLogLevel level, const LineTime& t, const QString& msg)
{
    char buf[64];
    char* p = buf;
    const char* name = levelName(level);
    const size_t nameLen = std::strlen(name);
    std::memcpy(p, name, nameLen);
    p += nameLen;
    *p++ = ' ';
    p = putDigits(p, std::clamp(t.year, 0, 9999), 4);
    *p++ = '-';
    p = putDigits(p, t.month, 2);
    *p++ = '-';
    p = putDigits(p, t.day, 2);
    *p++ = ' ';
    p = putDigits(p, t.hour, 2);
    *p++ = ':';
    p = putDigits(p, t.minute, 2);
    *p++ = ':';
    p = putDigits(p, t.second, 2);
    *p++ = '.';
    p = putDigits(p, t.msec, 3);
    *p++ = ':';
    std::memcpy(p, threadIdHex(), 8);
    p += 8;
    *p++ = ':';
    QByteArray line;
    // Room for the message in UTF-8 at its longest and the line end.
    line.reserve(qsizetype(p - buf) + msg.size() * 3 + 2);
    line.append(buf, qsizetype(p - buf));
    line.append(msg.toUtf8());
    return line;
}

QString osDescription()
{
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5-bit Edition)")
        .arg(QSysInfo::prettyProductName())
        .arg(kernel.majorVersion())
        .arg(kernel.minorVersion())
        .arg(kernel.microVersion())
        .arg(QSysInfo::WordSize);
}

quint8 applyLevelRule(TLogLevel level, bool debugMode)
{
    if (debugMode)
        return ll_debug;
    return quint8(level) > quint8(ll_info) ? quint8(ll_info) : quint8(level);
}

bool writesNoFile(const QString& path)
{
    return path.isEmpty() || path == kNoFile;
}

// A side-file suffix becomes part of a file name: it must not leave the log
// folder.
bool isSafeSuffix(const QString& suffix)
{
    return !suffix.contains(QLatin1Char('/')) && !suffix.contains(QLatin1Char('\\')) && !suffix.contains(QLatin1String(".."))
        && !suffix.contains(QChar(0));
}

} // namespace

void LogPlatformDebugOutput(const QString& text)
{
    qCDebug(lcLogFile).noquote() << text;
}

// The watch of the open day's file: a thread waiting for the kernel's file
// notifications, so that writing a line costs no status call of its own (on
// a virtual machine a status call costs as much as the write). A deletion
// shows as a change of the file's link count (IN_ATTRIB); an emptied file as
// a writer closing it (IN_CLOSE_WRITE): the log keeps its own descriptor
// open, so such a close is always someone else's.
class TLogFileWatch {
public:
    explicit TLogFileWatch(std::function<void()> onEvent)
        : fOnEvent(std::move(onEvent))
    {
        fNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        fWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fNotify < 0 || fWake < 0)
            return;
        try {
            fThread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }

    ~TLogFileWatch()
    {
        if (fThread.joinable()) {
            const quint64 one = 1;
            while (::write(fWake, &one, sizeof one) < 0 && errno == EINTR) { }
            fThread.join();
        }
        if (fNotify >= 0)
            ::close(fNotify);
        if (fWake >= 0)
            ::close(fWake);
    }

    TLogFileWatch(const TLogFileWatch&) = delete;
    TLogFileWatch& operator=(const TLogFileWatch&) = delete;

    // Whether the system gave a watch (it may refuse one: its limits).
    bool isRunning() const { return fThread.joinable(); }

    // Watches that file instead of the one before; false when it cannot.
    bool watch(const QString& fileName)
    {
        const int old = fWd.exchange(-1);
        if (old >= 0)
            ::inotify_rm_watch(fNotify, old);
        const int wd = ::inotify_add_watch(fNotify, QFile::encodeName(fileName).constData(), IN_ATTRIB | IN_CLOSE_WRITE);
        fWd.store(wd);
        return wd >= 0;
    }

private:
    void run()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = { { fNotify, POLLIN, 0 }, { fWake, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            bool changed = false;
            for (;;) {
                const ssize_t n = ::read(fNotify, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (e->wd == fWd.load() && (e->mask & (IN_ATTRIB | IN_CLOSE_WRITE)) != 0)
                        changed = true;
                    at += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
                }
            }
            if (changed)
                fOnEvent();
        }
    }

    std::function<void()> fOnEvent;
    int fNotify = -1;
    int fWake = -1;
    std::atomic<int> fWd { -1 };
    std::thread fThread;
};

TLogFile::TLogFile(const QString& path, TLogLevel level, qint32 fileCount, const QString& appInfo, bool debugMode)
    : fLogFilePath(path)
    , fLogLevel(applyLevelRule(level, debugMode))
    , fLogFileCount(fileCount)
    , fAppInfo(appInfo)
    , fDebugMode(debugMode)
{
}

TLogFile::~TLogFile()
{
    // The watch first: its thread may be waiting for the lock.
    fWatch.reset();
    closeFile();
}

void TLogFile::ChangeLevel(TLogLevel level, bool debugMode)
{
    fDebugMode.store(debugMode, std::memory_order_relaxed);
    fLogLevel.store(applyLevelRule(level, debugMode), std::memory_order_relaxed);
}

QString TLogFile::logLevelToString(TLogLevel level)
{
    return QString::fromLatin1(levelName(level));
}

QString TLogFile::exceptionToString(const std::exception& ex, TQzLogDest logDest, bool bForDebug)
{
    auto details = [](const std::exception& e) -> QString {
        if (const auto* app = dynamic_cast<const EappBase*>(&e))
            return app->MessageDetails();
        return QString();
    };
    auto bracketed = [](const std::exception& e) {
        return QLatin1Char('[') + ExceptionClassName(e) + QLatin1Char(']') + ExceptionMessage(e);
    };

    QString text;
    switch (logDest) {
    case TQzLogDest::MsgBox:
        text = ExceptionMessage(ex);
        break;
    case TQzLogDest::EventLog:
        text = bracketed(ex);
        break;
    case TQzLogDest::FileLog: {
        text = bracketed(ex);
        const QString d = details(ex);
        if (!d.isEmpty())
            text += kCrLf + d;
        break;
    }
    }

    const bool withInner = logDest != TQzLogDest::MsgBox || bForDebug;
    if (!withInner)
        return text;

    // Follow the chain of causes. The depth cap guards against a chain that
    // loops back on itself.
    const std::exception* current = &ex;
    for (int depth = 0; depth < 64; ++depth) {
        const auto* own = dynamic_cast<const Exception*>(current);
        if (!own)
            break;
        const std::exception* inner = ExceptionFromPtr(own->InnerException());
        if (!inner)
            break;
        text += kCrLf + (logDest == TQzLogDest::MsgBox ? ExceptionMessage(*inner) : bracketed(*inner));
        const QString d = details(*inner);
        if (!d.isEmpty())
            text += kCrLf + d;
        current = inner;
    }
    return text;
}

QString TLogFile::HeaderText() const
{
    const QString dashes(86, QLatin1Char('-'));
    QString h;
    h += kCrLf;
    h += dashes + kCrLf;
    h += QStringLiteral("App Info: ") + fAppInfo + kCrLf;
    h += QStringLiteral("OS Info : ") + osDescription() + kCrLf;
    h += QStringLiteral("Device  : ") + TAppTools::getDeviceDebugInfo() + kCrLf;
    h += QStringLiteral("Compil. :") + QStringLiteral(" [GUI DISAPPEAR OPTIM]") + QStringLiteral(" [BMP RES OPTIM]")
        + QStringLiteral(" [BMP TEX OPTIM]") + QStringLiteral(" [STYLECACHE OFF]") + kCrLf;
    h += dashes;
    return h;
}

void TLogFile::LogAdd(TLogLevel level, const QString& msg, const std::exception* ex)
{
    if (quint8(level) < fLogLevel.load(std::memory_order_relaxed))
        return;
    if (tInsideLogAdd) {
        LogPlatformDebugOutput(logLevelToString(level) + QStringLiteral(" (nested): ") + msg);
        return;
    }
    struct InsideScope {
        InsideScope() { tInsideLogAdd = true; }
        ~InsideScope() { tInsideLogAdd = false; }
    } inside;
    try {
        // The line is composed before taking the lock: threads only wait for
        // each other's writes.
        const LineTime now = currentLineTime();
        QByteArray line;
        if (msg.startsWith(QLatin1String("$$")))
            line = QStringView(msg).mid(2).toUtf8();
        else
            line = composeLine(level, now, msg);
        if (ex) {
            if (!msg.isEmpty())
                line += "\r\n";
            line += exceptionToString(*ex, TQzLogDest::FileLog, fDebugMode.load(std::memory_order_relaxed)).toUtf8();
        }
        line += "\r\n";
        std::lock_guard<std::mutex> lock(fFileSync);
        logWrite(now.date, line);
    } catch (const std::exception& e) {
        LogPlatformDebugOutput(QStringLiteral("LOGERROR: ") + ExceptionMessage(e) + QLatin1Char('.') + kSixSpaces);
    } catch (...) {
        LogPlatformDebugOutput(QStringLiteral("LOGERROR: unknown failure.") + kSixSpaces);
    }
}

QString TLogFile::logFileName(const QDateTime& when) const
{
    if (writesNoFile(fLogFilePath))
        return QString();
    if (!QDir().mkpath(fLogFilePath))
        throw Exception(QStringLiteral("TLogFile.logFileName failure on path \"%1\"").arg(fLogFilePath));
    return QDir(fLogFilePath).filePath(QStringLiteral("Qz-") + when.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

void TLogFile::logWrite(const QDate& day, const QByteArray& line)
{
    if (writesNoFile(fLogFilePath))
        return;
    ensureOpen(day);
    if (!fStarted) {
        LogPlatformDebugOutput(QStringLiteral("DEBUG: logfile=") + fFileName + QLatin1Char('.') + kSixSpaces);
        writeBlock(HeaderText().toUtf8() + "\r\n");
        // Only a header that reached the file counts; otherwise the next
        // line tries again.
        fStarted = true;
    }
    writeBlock(line);
}

void TLogFile::ensureOpen(const QDate& day)
{
    if (fFile >= 0) {
        // A watched file tells of its changes itself; an unwatched one is
        // looked at before each line.
        if (day == fFileDay && (fWatchActive || followOutsideChange()))
            return;
        closeFile();
    }
    const QString fileName = logFileName(QDateTime(day, QTime(0, 0)));
    if (!QFileInfo::exists(fileName))
        logRotate();
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, qt_error_string(errno)));
    struct stat st {};
    fFileEmpty = ::fstat(fd, &st) == 0 && st.st_size == 0;
    fFile = fd;
    fFileName = fileName;
    fFileDay = day;
    if (!fWatchTried) {
        fWatchTried = true;
        auto watch = std::make_unique<TLogFileWatch>([this] { onFileWatchEvent(); });
        if (watch->isRunning())
            fWatch = std::move(watch);
    }
    fWatchActive = fWatch && fWatch->watch(fileName);
}

bool TLogFile::followOutsideChange()
{
    if (fFile < 0)
        return false;
    // Deleted (no link left): the next line starts a new file. Emptied: its
    // next block starts with the byte-order mark again.
    struct stat st {};
    if (::fstat(fFile, &st) != 0 || st.st_nlink == 0) {
        closeFile();
        return false;
    }
    fFileEmpty = st.st_size == 0;
    return true;
}

void TLogFile::onFileWatchEvent()
{
    std::lock_guard<std::mutex> lock(fFileSync);
    try {
        // An emptied file gets its mark at once, not with the next line.
        if (followOutsideChange() && fFileEmpty)
            writeBlock(QByteArray());
    } catch (const std::exception& e) {
        LogPlatformDebugOutput(QStringLiteral("LOGERROR: ") + ExceptionMessage(e) + QLatin1Char('.') + kSixSpaces);
    }
}

void TLogFile::closeFile()
{
    if (fFile >= 0)
        ::close(fFile);
    fFile = -1;
}

void TLogFile::writeBlock(const QByteArray& text)
{
    auto writeAll = [this](const char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t n = ::write(fFile, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const QString reason = qt_error_string(n < 0 ? errno : ENOSPC);
                closeFile();
                throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fFileName, reason));
            }
            data += n;
            size -= n;
        }
    };
    if (fFileEmpty) {
        writeAll("\xEF\xBB\xBF", 3);
        fFileEmpty = false;
    }
    writeAll(text.constData(), text.size());
}

void TLogFile::logRotate() const
{
    if (fLogFileCount <= 0)
        return;
    QDir dir(fLogFilePath);
    if (!dir.exists())
        return;
    // Only this log's own files: other programs' ".log" files in a shared
    // folder are none of our business.
    const QStringList names = dir.entryList({ QStringLiteral("Qz-*.log") },
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& n : names) {
        if (n.startsWith(QLatin1String("Qz-")) && n.endsWith(QLatin1String(".log")))
            paths << dir.filePath(n);
    }
    if (paths.size() < fLogFileCount)
        return;
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    const qsizetype toDelete = paths.size() - fLogFileCount + 1;
    for (qsizetype i = 0; i < toDelete; ++i) {
        QFile f(paths[i]);
        // A file that cannot go (permissions, removed meanwhile) must not
        // cost today's lines: it is reported and the write goes on.
        if (!f.remove() && QFileInfo::exists(paths[i])) {
            LogPlatformDebugOutput(QStringLiteral("LOGERROR: TLogFile.logRotate: can't delete file '%1': %2.")
                                       .arg(paths[i], f.errorString())
                + kSixSpaces);
        }
    }
}

void TLogFile::DumpInFile(TLogLevel level, QIODevice& stream, const QString& suffix)
{
    if (quint8(level) < fLogLevel.load(std::memory_order_relaxed) || writesNoFile(fLogFilePath))
        return;
    try {
        if (!QDir().mkpath(fLogFilePath))
            throw Exception(QStringLiteral("TLogFile.DumpInFile failure on path \"%1\"").arg(fLogFilePath));
        if (!isSafeSuffix(suffix))
            throw Exception(QStringLiteral("TLogFile.DumpInFile: invalid file suffix '%1'").arg(suffix));
        const QString fileName = QDir(fLogFilePath).filePath(QStringLiteral("Qz-")
            + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + suffix + QStringLiteral(".log"));
        if (stream.isSequential() || !stream.isReadable())
            throw EStreamError(QStringLiteral("TLogFile.DumpInFile: stream cannot be read from its start"));
        const qint64 savedPos = stream.pos();
        struct Restore {
            QIODevice& s;
            qint64 pos;
            ~Restore() { s.seek(pos); }
        } restore { stream, savedPos };
        if (!stream.seek(0))
            throw EStreamError(QStringLiteral("TLogFile.DumpInFile: stream cannot be read from its start"));
        QSaveFile out(fileName);
        if (!out.open(QIODevice::WriteOnly))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, out.errorString()));
        char buffer[65536];
        for (;;) {
            const qint64 n = stream.read(buffer, sizeof buffer);
            if (n < 0)
                throw EStreamError(QStringLiteral("TLogFile.DumpInFile: stream read error"));
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, out.errorString()));
        }
        if (!out.commit())
            throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, out.errorString()));
    } catch (const std::exception& e) {
        LogAdd(ll_fatal, QStringLiteral("TLogFile.DumpInFile"), &e);
    }
}

void TLogFile::GlobalOpen(const QString& path, TLogLevel level, qint32 fileCount, const QString& appInfo, bool debugMode)
{
    if (gLog.load())
        throw Exception(QStringLiteral("TLogFile.GlobalOpen: already opened"));
    auto* log = new TLogFile(path, level, fileCount, appInfo, debugMode);
    TLogFile* expected = nullptr;
    if (!gLog.compare_exchange_strong(expected, log)) {
        delete log;
        throw Exception(QStringLiteral("TLogFile.GlobalOpen: already opened"));
    }
}

void TLogFile::GlobalClose()
{
    TLogFile* log = gLog.exchange(nullptr);
    if (!log)
        return;
    // Calls that saw the log before it was taken away finish with it first.
    while (gLogUsers.load() != 0)
        std::this_thread::yield();
    delete log;
}

TLogFile* TLogFile::Global()
{
    return gLog.load();
}

void TLogFile::GlobalChangeLevel(TLogLevel level, bool debugMode)
{
    const TGlobalLogUse use;
    if (TLogFile* log = use.get())
        log->ChangeLevel(level, debugMode);
}

void TLogFile::GlobalLogAdd(TLogLevel level, const QString& msg, const std::exception* ex)
{
    const TGlobalLogUse use;
    if (TLogFile* log = use.get())
        log->LogAdd(level, msg, ex);
}

void TLogFile::GlobalLogAdd(TLogLevel level, const QString& fmt, const QVariantList& args, const std::exception* ex)
{
    const TGlobalLogUse use;
    TLogFile* log = use.get();
    if (!log || quint8(level) < log->fLogLevel.load(std::memory_order_relaxed))
        return;
    log->LogAdd(level, Format(fmt, args), ex);
}

TLogLevel TLogFile::GlobalLogLevel()
{
    const TGlobalLogUse use;
    if (TLogFile* log = use.get())
        return log->LogLevel();
    return ll_info;
}

void TLogFile::GlobalDumpInFile(TLogLevel level, QIODevice& stream, const QString& suffix)
{
    const TGlobalLogUse use;
    if (TLogFile* log = use.get())
        log->DumpInFile(level, stream, suffix);
}

void LogDebug(const QString& msg, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_debug, msg, ex); }
void LogDebug(const QString& msg, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_debug, msg, &ex); }
void LogDebugFmt(const QString& fmt, const QVariantList& args, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_debug, fmt, args, ex); }
void LogDebugFmt(const QString& fmt, const QVariantList& args, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_debug, fmt, args, &ex); }
void LogInfo(const QString& msg, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_info, msg, ex); }
void LogInfo(const QString& msg, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_info, msg, &ex); }
void LogInfoFmt(const QString& fmt, const QVariantList& args, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_info, fmt, args, ex); }
void LogInfoFmt(const QString& fmt, const QVariantList& args, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_info, fmt, args, &ex); }
void LogWarn(const QString& msg, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_warn, msg, ex); }
void LogWarn(const QString& msg, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_warn, msg, &ex); }
void LogWarnFmt(const QString& fmt, const QVariantList& args, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_warn, fmt, args, ex); }
void LogWarnFmt(const QString& fmt, const QVariantList& args, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_warn, fmt, args, &ex); }
void LogError(const QString& msg, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_error, msg, ex); }
void LogError(const QString& msg, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_error, msg, &ex); }
void LogErrorFmt(const QString& fmt, const QVariantList& args, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_error, fmt, args, ex); }
void LogErrorFmt(const QString& fmt, const QVariantList& args, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_error, fmt, args, &ex); }
void LogFatal(const QString& msg, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_fatal, msg, ex); }
void LogFatal(const QString& msg, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_fatal, msg, &ex); }
void LogFatalFmt(const QString& fmt, const QVariantList& args, const std::exception* ex) { TLogFile::GlobalLogAdd(ll_fatal, fmt, args, ex); }
void LogFatalFmt(const QString& fmt, const QVariantList& args, const std::exception& ex) { TLogFile::GlobalLogAdd(ll_fatal, fmt, args, &ex); }

bool LogIsDebug()
{
    return TLogFile::GlobalLogLevel() == ll_debug;
}
