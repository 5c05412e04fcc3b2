// Start-up of the kiosk program as a customer waits for it: from the start
// of its process to the first paint of its home screen with the product
// families, the shop's catalogue already cached on disk (the common case:
// the kiosk is restarted in the morning), the lab being the simulator on
// 127.0.0.1. The kiosk is the program the build makes (`kiosk`), started as a
// process with its own configuration, data and temporary folders; it tells
// when its home screen first painted in its log, as it does in a shop
// ("Home screen painted ... after the program's start"), and the line's time
// is what counts.
//
// The reference, in the same run: a bare Qt Widgets program (this program
// started again with --bare-window) that makes its application object, shows
// one window and paints it, and prints the time of that first paint. Both run
// offscreen on one screen of a kiosk's size (1280×800, the smaller of the
// two the shops use; --screen=WxH for another), the bare window as large as
// that screen, timed alike from just before their process is started to the
// time they give for their first paint; then they are stopped.
//
// One warm-up start fills the kiosk's catalogue cache from the lab; then
// rounds of one start each, the order of the two changing from round to
// round. Printed: the median time of each, the median and the spread of the
// per-round ratio kiosk / bare program (aims: 3 at most, and 0.5 s at most
// on a quiet machine), the load average.
//
// With --kiosk-before=PROGRAM a second kiosk program (say, a build of an
// earlier commit, copied aside) takes its turn in each round on the same
// folders, and its time and ratio are printed beside: a change measured
// before and after in one run.
//
// Run: build/release/bench/bench_startup [--pair_rounds=N] [--kiosk-before=PROGRAM] [--screen=WxH]
// (default 7 rounds, 1280x800)
#include "BenchPairs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Milliseconds since the epoch, with the fraction.
double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// --- the bare program --------------------------------------------------

class TBareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Hello"));
        if (!fPainted) {
            fPainted = true;
            std::printf("PAINTED %.3f\n", nowMs());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool fPainted = false;
};

int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    TBareWindow w;
    w.resize(QGuiApplication::primaryScreen()->size());
    w.show();
    return app.exec();
}

// The offscreen platform with one screen of width × height pixels at 96 dpi,
// described in a file in dir; the value for QT_QPA_PLATFORM. Without it the
// offscreen screen is 800×600, a size no kiosk has.
QString offscreenPlatform(const QString& dir, int width, int height)
{
    const QString path = dir + QStringLiteral("/offscreen-screen.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("offscreen");
    f.write(QStringLiteral("{ \"screens\": [ { \"name\": \"kiosk\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                           "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
                .arg(width)
                .arg(height)
                .toUtf8());
    return QStringLiteral("offscreen:configfile=") + path;
}

// --- the world of the kiosk --------------------------------------------

struct World {
    QTemporaryDir dir;
    QProcess sim;
    int port = 0;
    QString logDir;
    QProcessEnvironment env;
    // QT_QPA_PLATFORM of both programs.
    QString platform;
    // Bytes of each log file already read.
    std::map<QString, qint64> logRead;
};

bool simStart(World& w)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    w.sim.setProcessEnvironment(env);
    w.sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    w.sim.start(QStringLiteral(KIOSK_PYTHON3),
                { QStringLiteral(KIOSK_LABSIM_SCRIPT), w.dir.filePath(QStringLiteral("labstore")), QStringLiteral("--port"),
                  QStringLiteral("0") });
    QElapsedTimer t;
    t.start();
    while (!w.sim.canReadLine() && t.elapsed() < 60000 && w.sim.state() != QProcess::NotRunning)
        w.sim.waitForReadyRead(200);
    const QByteArray line = w.sim.readLine().trimmed();
    if (!line.startsWith("LABSIM_PORT="))
        return false;
    w.port = line.mid(12).toInt();
    return w.port > 0;
}

// A command of the simulator's lab service page.
bool labService(const World& w, const QJsonObject& cmd)
{
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/__labservice").arg(w.port)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(req, QJsonDocument(cmd).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

// The kiosk's folders below the temporary folder, and its configuration:
// the simulator's shop, a store's kiosk without Bluetooth reception.
bool worldSetUp(World& w)
{
    const QString base = w.dir.path();
    for (const char* d : { "home/config/XJQ/Brindlewick", "home/data", "home/cache", "tmp", "log", "offline", "labstore" })
        if (!QDir().mkpath(base + QLatin1Char('/') + QLatin1String(d)))
            return false;
    if (!simStart(w)) {
        std::fprintf(stderr, "the lab simulator did not start\n");
        return false;
    }
    labService(w, QJsonObject { { "cmd", "set" }, { "record", "zebconsumer" },
                                { "values", QJsonObject { { "BorneModeCommunication", "I" } } } });
    const QString lab = QStringLiteral("http://127.0.0.1:%1/").arg(w.port);
    w.logDir = base + QStringLiteral("/log");
    QFile cfg(base + QStringLiteral("/home/config/XJQ/Brindlewick/Brindlewick.qzcfg"));
    if (!cfg.open(QIODevice::WriteOnly))
        return false;
    cfg.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XmlSerializerV1_0>\n<Config>\n"
                             "<Config.ServerUrl type=\"UString\">%1</Config.ServerUrl>\n"
                             "<Config.Login type=\"UString\">kiosk-demo</Config.Login>\n"
                             "<Config.Password type=\"UString\">secret</Config.Password>\n"
                             "<Config.Language type=\"UString\">en</Config.Language>\n"
                             "<Config.LogFilePath type=\"UString\">%2</Config.LogFilePath>\n"
                             "<Config.KioskOffLinePath type=\"UString\">%3</Config.KioskOffLinePath>\n"
                             "<Config.BluetoothMode type=\"Enumeration\">BluetoothDisabled</Config.BluetoothMode>\n"
                             "</Config>\n</XmlSerializerV1_0>\n")
                  .arg(lab, w.logDir, base + QStringLiteral("/offline"))
                  .toUtf8());
    cfg.close();
    w.env = QProcessEnvironment::systemEnvironment();
    w.env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/home/config"));
    w.env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/home/data"));
    w.env.insert(QStringLiteral("XDG_CACHE_HOME"), base + QStringLiteral("/home/cache"));
    w.env.insert(QStringLiteral("TMPDIR"), base + QStringLiteral("/tmp"));
    w.env.insert(QStringLiteral("QT_QPA_PLATFORM"), w.platform);
    return true;
}

// Skips what the log holds already.
void logSkip(World& w)
{
    for (const QFileInfo& f : QDir(w.logDir).entryInfoList({ QStringLiteral("*.log") }, QDir::Files))
        w.logRead[f.filePath()] = f.size();
}

// The time of the kiosk's line about its home screen's first paint, when a
// new one is in the log (milliseconds since the epoch).
std::optional<double> logHomePainted(World& w)
{
    static const QRegularExpression line(
        QStringLiteral("^[A-Z]+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}):[0-9A-F]+:Home screen painted"),
        QRegularExpression::MultilineOption);
    for (const QFileInfo& f : QDir(w.logDir).entryInfoList({ QStringLiteral("*.log") }, QDir::Files)) {
        qint64& read = w.logRead[f.filePath()];
        if (f.size() <= read)
            continue;
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(read))
            continue;
        const QByteArray chunk = file.readAll();
        // Only whole lines: the rest is read again next time.
        const qsizetype end = chunk.lastIndexOf('\n') + 1;
        read += end;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(chunk.left(end)));
        if (m.hasMatch()) {
            const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return double(at.toMSecsSinceEpoch());
        }
    }
    return std::nullopt;
}

// Starts the kiosk and answers the seconds from its start to the first
// paint of its home screen (negative when it did not come within a minute),
// then stops it; settleMs more are left to it first (the warm-up start,
// which writes the catalogue's cache).
double kioskStart(World& w, const QString& program, int settleMs = 0)
{
    logSkip(w);
    QProcess kiosk;
    kiosk.setProcessEnvironment(w.env);
    kiosk.setProcessChannelMode(QProcess::ForwardedChannels);
    const double started = nowMs();
    kiosk.start(program, {});
    std::optional<double> painted;
    QElapsedTimer t;
    t.start();
    while (!painted && t.elapsed() < 60000 && kiosk.state() != QProcess::NotRunning) {
        QThread::msleep(5);
        painted = logHomePainted(w);
    }
    if (painted && settleMs > 0)
        kiosk.waitForFinished(settleMs);
    kiosk.kill();
    kiosk.waitForFinished(10000);
    return painted ? (*painted - started) / 1000.0 : -1.0;
}

// Starts the bare program and answers the seconds to its first paint.
double bareStart(const World& w)
{
    QProcess bare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), w.platform);
    bare.setProcessEnvironment(env);
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double started = nowMs();
    bare.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--bare-window") });
    bare.waitForFinished(60000);
    const QByteArray out = bare.readAllStandardOutput();
    const qsizetype at = out.indexOf("PAINTED ");
    if (at < 0)
        return -1.0;
    return (out.mid(at + 8).trimmed().toDouble() - started) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--bare-window") == 0)
            return bareWindow(argc, argv);
    const int rounds = benchpairs::takeRounds(argc, argv, 7);
    QString before;
    int screenWidth = 1280;
    int screenHeight = 800;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kiosk-before=", 15) == 0)
            before = QString::fromLocal8Bit(argv[i] + 15);
        else if (std::strncmp(argv[i], "--screen=", 9) == 0
                 && std::sscanf(argv[i] + 9, "%dx%d", &screenWidth, &screenHeight) != 2) {
            std::fprintf(stderr, "--screen wants WIDTHxHEIGHT, as 1920x1080\n");
            return 2;
        }
    }
    const QString program = QStringLiteral(KIOSK_PROGRAM);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    World w;
    w.platform = offscreenPlatform(w.dir.path(), screenWidth, screenHeight);
    if (!worldSetUp(w))
        return 1;
    // The first start loads the catalogue from the lab and caches it.
    if (kioskStart(w, program, 5000) < 0) {
        std::fprintf(stderr, "the kiosk's home screen did not paint within a minute (its log: %s)\n", qPrintable(w.logDir));
        return 1;
    }
    bool failed = false;
    std::vector<std::function<double()>> contenders {
        [&] {
            const double s = kioskStart(w, program);
            failed = failed || s < 0;
            return s;
        },
        [&] {
            const double s = bareStart(w);
            failed = failed || s < 0;
            return s;
        },
    };
    if (!before.isEmpty())
        contenders.push_back([&] {
            const double s = kioskStart(w, before);
            failed = failed || s < 0;
            return s;
        });
    const benchpairs::Rounds r = benchpairs::run(rounds, contenders);
    if (failed) {
        std::fprintf(stderr, "a start did not paint within a minute\n");
        return 1;
    }
    const std::vector<double> ratios = r.ratios(0, 1);
    std::printf("start to the first painted home screen (cached catalogue, %dx%d screen, load average %.1f, %d rounds): kiosk %.3f s "
                "(spread %.3f-%.3f), bare Qt Widgets program %.3f s (spread %.3f-%.3f); kiosk / bare %.2f (spread "
                "%.2f-%.2f; aims: 3 at most, and 0.5 s at most on a quiet machine)\n",
                screenWidth, screenHeight, benchpairs::loadAverage(), rounds, r.medianTime(0),
                *std::min_element(r.times[0].begin(), r.times[0].end()),
                *std::max_element(r.times[0].begin(), r.times[0].end()), r.medianTime(1),
                *std::min_element(r.times[1].begin(), r.times[1].end()),
                *std::max_element(r.times[1].begin(), r.times[1].end()), benchpairs::median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    if (!before.isEmpty()) {
        const std::vector<double> ratiosBefore = r.ratios(2, 1);
        std::printf("the kiosk before (%s): %.3f s (spread %.3f-%.3f); before / bare %.2f (spread %.2f-%.2f); "
                    "kiosk / before %.2f\n",
                    qPrintable(before), r.medianTime(2), *std::min_element(r.times[2].begin(), r.times[2].end()),
                    *std::max_element(r.times[2].begin(), r.times[2].end()), benchpairs::median(ratiosBefore),
                    *std::min_element(ratiosBefore.begin(), ratiosBefore.end()),
                    *std::max_element(ratiosBefore.begin(), ratiosBefore.end()), benchpairs::median(r.ratios(0, 2)));
    }
    w.sim.closeWriteChannel();
    if (!w.sim.waitForFinished(3000)) {
        w.sim.kill();
        w.sim.waitForFinished(2000);
    }
    return 0;
}
