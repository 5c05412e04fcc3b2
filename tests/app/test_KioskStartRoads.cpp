// The kiosk program itself started on a data folder that another kiosk
// program uses: the second start says so and ends before it makes its
// window, the first goes on; and the notice of that refused start in the
// configured language. The programs run as child processes on a home folder
// of the test's, against the lab simulator.
#include "ImmutableFile.h"
#include "LabServiceSim.h"
#include "TestSupport.h"
#include "UAppStart.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>

using testsupport::waitFor;

namespace {

class KioskProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fRoot.isValid());
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        // The configuration a store writes: the lab, the account, the
        // language, where the log and the off-line orders go, and no
        // Bluetooth reception (the test's machine has no adapter).
        const QString cfgDir = fRoot.filePath(QStringLiteral("home/config/XJQ/Brindlewick"));
        ASSERT_TRUE(QDir().mkpath(cfgDir));
        for (const char* d : { "home/data", "home/cache", "tmp", "log", "offline" })
            ASSERT_TRUE(QDir().mkpath(fRoot.filePath(QLatin1String(d))));
        const QString cfg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XmlSerializerV1_0>\n<Config>\n"
                                           "<Config.ServerUrl type=\"UString\">%1/</Config.ServerUrl>\n"
                                           "<Config.Login type=\"UString\">kiosk-demo</Config.Login>\n"
                                           "<Config.Password type=\"UString\">secret</Config.Password>\n"
                                           "<Config.Language type=\"UString\">de</Config.Language>\n"
                                           "<Config.LogFilePath type=\"UString\">%2</Config.LogFilePath>\n"
                                           "<Config.KioskOffLinePath type=\"UString\">%3</Config.KioskOffLinePath>\n"
                                           "<Config.BluetoothMode type=\"Enumeration\">BluetoothDisabled</Config.BluetoothMode>\n"
                                           "</Config>\n</XmlSerializerV1_0>\n")
                                .arg(fSim.baseUrl(), fRoot.filePath(QStringLiteral("log")),
                                     fRoot.filePath(QStringLiteral("offline")));
        ASSERT_TRUE(testsupport::writeAll(cfgDir + QStringLiteral("/Brindlewick.qzcfg"), cfg.toUtf8()));
    }
    void TearDown() override
    {
        for (auto& p : fRunning)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(30000);
            }
        if (HasFailure())
            std::cerr << Log().right(6000).toStdString() << '\n';
    }

    // The kiosk program started on the test's home folder.
    QProcess* start(const QString& name)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = testsupport::childProcessEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fRoot.filePath(QStringLiteral("home/config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), fRoot.filePath(QStringLiteral("home/data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), fRoot.filePath(QStringLiteral("home/cache")));
        env.insert(QStringLiteral("TMPDIR"), fRoot.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(fRoot.filePath(name + QStringLiteral(".out")));
        p->start(QStringLiteral(KIOSK_PROGRAM), {});
        fRunning.push_back(std::move(p));
        return fRunning.back().get();
    }
    // The kiosks' log (every run writes to the same folder).
    QString Log() const
    {
        QString all;
        const QDir dir(fRoot.filePath(QStringLiteral("log")));
        for (const QString& name : dir.entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    // The home screens a kiosk reached so far, as the program logs them at
    // its usual log level (INFO).
    int homesReached() const { return int(Log().count(QStringLiteral("Step starting : TCtrlTileChoiceHomeProducts"))); }

    QTemporaryDir fRoot;
    testsupport::LabSim fSim;
    std::vector<std::unique_ptr<QProcess>> fRunning;
};

} // namespace

TEST_F(KioskProcessTest, ASecondKioskOnTheSameDataFolderSaysSoAndEnds)
{
    // Generous: a sanitizer build on a loaded machine.
    const int startMs = 300000;
    QProcess* first = start(QStringLiteral("first"));
    ASSERT_TRUE(first->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return homesReached() == 1 || first->state() == QProcess::NotRunning; }, startMs));
    ASSERT_EQ(first->state(), QProcess::Running);

    // The second start waits a moment for a kiosk that is ending, shows its
    // notice for a while, then ends.
    QProcess* second = start(QStringLiteral("second"));
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning || homesReached() > 1; }, startMs));
    ASSERT_EQ(homesReached(), 1) << "the second start made no window";
    ASSERT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("Another kiosk (process %1) already uses the data folder")
                                   .arg(first->processId())));
    EXPECT_EQ(first->state(), QProcess::Running) << "the first kiosk goes on";
}

// A lock file that no running process holds keeps no kiosk out of its data
// folder: what a power cut leaves (an empty file), a file of another kind
// (random bytes, a folder), the file of a process of another host name (a
// renamed machine, a restored disk) and the file of a kiosk killed on this
// machine. The start takes it over, says in one line what it found and
// reaches its home screen.
TEST_F(KioskProcessTest, ALockFileNoRunningKioskHoldsIsTakenOver)
{
    const int startMs = 300000;
    const QString folder = fRoot.filePath(QStringLiteral("home/data/XJQ/Brindlewick"));
    const QString lockPath = folder + QStringLiteral("/Kiosk.lock");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A process that ran on this machine and no longer runs.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(30000));
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(30000));
    int killedPid = 0;

    struct Case {
        const char* name;
        std::function<void()> leave; // what the earlier life left in the folder
        std::function<QString()> found; // what the start says it found
    } cases[] = {
        { "an empty file", [&] { ASSERT_TRUE(testsupport::writeAll(lockPath, {})); },
          [] { return QStringLiteral("an empty file"); } },
        { "random bytes",
          [&] { ASSERT_TRUE(testsupport::writeAll(lockPath, QByteArray::fromHex("8f02d1ee7a00c3915b0a4e22ff17a6"))); },
          [] { return QStringLiteral("a file that names no process"); } },
        { "a folder",
          [&] {
              ASSERT_TRUE(QDir().mkpath(lockPath));
              ASSERT_TRUE(testsupport::writeAll(lockPath + QStringLiteral("/note.txt"), "kept"));
          },
          [] { return QStringLiteral("a folder, moved to Kiosk.lock.found-"); } },
        { "a process of another host name",
          [&] {
              ASSERT_TRUE(testsupport::writeAll(lockPath, QStringLiteral("%1\nkiosk\ntill-before-its-rename\n")
                                                               .arg(gonePid)
                                                               .toUtf8()));
          },
          [&] { return QStringLiteral("process %1 of the host till-before-its-rename").arg(gonePid); } },
        { "a kiosk killed on this machine",
          [&] {
              QProcess* killed = start(QStringLiteral("killed"));
              ASSERT_TRUE(killed->waitForStarted(30000));
              const int before = homesReached();
              ASSERT_TRUE(waitFor([&] { return homesReached() > before || killed->state() == QProcess::NotRunning; },
                                  startMs));
              killedPid = int(killed->processId());
              killed->kill();
              ASSERT_TRUE(killed->waitForFinished(30000));
              ASSERT_TRUE(QFileInfo::exists(lockPath));
          },
          [&] { return QStringLiteral("process %1, which no longer runs").arg(killedPid); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kiosks of this test end by a signal, which leaves their file;
        // a folder left stays when its start failed.
        if (QFileInfo(lockPath).isDir())
            QDir(lockPath).removeRecursively();
        QFile::remove(lockPath);
        c.leave();
        if (HasFatalFailure())
            return;
        const int homes = homesReached();
        const int takeovers = int(Log().count(QStringLiteral("this start takes it over")));
        QProcess* kiosk = start(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        ASSERT_TRUE(kiosk->waitForStarted(30000));
        ASSERT_TRUE(waitFor([&] { return homesReached() > homes || kiosk->state() == QProcess::NotRunning; }, startMs));
        // Each case on its own: the next one starts from a folder of its own
        // making.
        if (kiosk->state() != QProcess::Running) {
            ADD_FAILURE() << "the start ended";
            continue;
        }
        EXPECT_EQ(int(Log().count(QStringLiteral("this start takes it over"))), takeovers + 1);
        EXPECT_TRUE(Log().contains(QStringLiteral("No kiosk holds the lock file %1 (found: %2")
                                       .arg(lockPath, c.found())));
        // The kiosk's own lock names it.
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        EXPECT_EQ(lock.readLine().trimmed().toLongLong(), kiosk->processId());
        lock.close();
        kiosk->terminate();
        ASSERT_TRUE(kiosk->waitForFinished(120000));
    }
    // What the folder held is kept beside it.
    const QStringList aside = QDir(folder).entryList({ QStringLiteral("Kiosk.lock.found-*") }, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + aside.first() + QStringLiteral("/note.txt")));
}

// A lock file that cannot be replaced (immutable): the first start runs and
// says so once; the folder's lock alone keeps a second start out.
TEST_F(KioskProcessTest, ALockFileThatCannotBeReplacedStillKeepsASecondKioskOut)
{
    const int startMs = 300000;
    const QString folder = fRoot.filePath(QStringLiteral("home/data/XJQ/Brindlewick"));
    const QString lockPath = folder + QStringLiteral("/Kiosk.lock");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testsupport::writeAll(lockPath, "4242\nkiosk\nanother-host\n"));
    const testsupport::ImmutableFile immutable(lockPath);
    if (!immutable.Set())
        GTEST_SKIP() << "the file system does not take the immutable attribute here";

    QProcess* first = start(QStringLiteral("first"));
    ASSERT_TRUE(first->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return homesReached() == 1 || first->state() == QProcess::NotRunning; }, startMs));
    ASSERT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(Log().count(QStringLiteral("The lock file %1 cannot be put in place (it cannot be replaced: "
                                         "Operation not permitted): the data folder's lock alone keeps other kiosks out.")
                              .arg(lockPath)),
              1);

    QProcess* second = start(QStringLiteral("second"));
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning || homesReached() > 1; }, startMs));
    EXPECT_EQ(homesReached(), 1) << "the second start made no window";
    EXPECT_EQ(second->exitCode(), 1);
    // The process named is the one the file that stayed names.
    EXPECT_TRUE(Log().contains(QStringLiteral("Another kiosk (process 4242) already uses the data folder %1: this start ends.")
                                   .arg(folder)));
    EXPECT_EQ(first->state(), QProcess::Running) << "the first kiosk goes on";
}

// A data folder the kiosk cannot use: one that takes no new file (made
// read-only by the immutable attribute, which binds the superuser too) and
// a file where a folder of its path should be. The start says why in one
// FATAL line, shows it on screen and goes no further: no window, no line of
// a folder that a later step could not make.
TEST_F(KioskProcessTest, ADataFolderTheKioskCannotUseIsToldInOneLine)
{
    const int startMs = 300000;
    const QString folder = fRoot.filePath(QStringLiteral("home/data/XJQ/Brindlewick"));
    const QString maker = fRoot.filePath(QStringLiteral("home/data/XJQ"));
    // Cleared whatever happens: the test's folder could not go otherwise.
    std::unique_ptr<testsupport::ImmutableFile> readOnly;
    struct Case {
        const char* name;
        std::function<bool()> damage; // false: cannot be made here
        std::function<void()> repair;
        QString why;
    } cases[] = {
        { "a read-only data folder",
          [&] {
              if (!QDir().mkpath(folder))
                  return false;
              readOnly = std::make_unique<testsupport::ImmutableFile>(folder);
              return readOnly->Set();
          },
          [&] { readOnly.reset(); },
          folder + QStringLiteral(": it cannot be written (Operation not permitted)") },
        { "a file where a folder of its path should be",
          [&] { return QDir(maker).removeRecursively() && testsupport::writeAll(maker, "not a folder"); },
          [&] { QFile::remove(maker); }, folder + QStringLiteral(": ") + maker + QStringLiteral(" is a file, not a folder") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.damage()) {
            c.repair();
            std::cout << "[  SKIPPED ] " << c.name << ": the damage cannot be made on this file system\n";
            continue;
        }
        const QString line = QStringLiteral("The kiosk cannot use its data folder %1. This start ends.").arg(c.why);
        const qsizetype fatals = Log().count(QStringLiteral("\nFATAL "));
        QProcess* kiosk = start(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        ASSERT_TRUE(kiosk->waitForStarted(30000));
        const bool told = waitFor([&] { return Log().contains(line) || kiosk->state() == QProcess::NotRunning; }, startMs);
        // The notice stays until someone closes it.
        EXPECT_EQ(kiosk->state(), QProcess::Running);
        kiosk->kill();
        kiosk->waitForFinished(30000);
        c.repair();
        ASSERT_TRUE(told);
        EXPECT_EQ(Log().count(line), 1) << Log().right(3000).toStdString();
        EXPECT_EQ(Log().count(QStringLiteral("\nFATAL ")), fatals + 1) << "that line alone";
        EXPECT_FALSE(Log().contains(QStringLiteral("MakeDirRec")));
        EXPECT_EQ(homesReached(), 0);
    }
}

// A store's kiosk restarted in the morning reads its catalogue from the cache
// and tells in its log when the customer first sees the home screen with the
// whole catalogue. The program itself, started as a process, with no other
// event to paint its window again: a paint that came before the catalogue
// was whole does not count, and the whole catalogue must bring one.
TEST_F(KioskProcessTest, AStartFromTheCachedCatalogueLogsItsHomeScreenPainted)
{
    const int startMs = 300000;
    const auto painted = [&] { return int(Log().count(QStringLiteral("Home screen painted, "))); };
    // The first start fills the cache.
    QProcess* first = start(QStringLiteral("first"));
    ASSERT_TRUE(first->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return painted() == 1 || first->state() == QProcess::NotRunning; }, startMs));
    ASSERT_EQ(painted(), 1) << "the first start painted its home screen";
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(60000));

    QProcess* second = start(QStringLiteral("second"));
    ASSERT_TRUE(second->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return homesReached() == 2 || second->state() == QProcess::NotRunning; }, startMs));
    EXPECT_TRUE(waitFor([&] { return painted() == 2 || second->state() == QProcess::NotRunning; }, 120000))
        << "the start from the cache logged no paint of its home screen";
    EXPECT_EQ(second->state(), QProcess::Running);
}

// A store whose configuration file holds one value the program cannot read
// (the lab request bound beyond any number it takes) and whose lab record
// holds one fee it cannot read (the index print's price): the kiosk logs in
// with the store's account, offers its whole catalogue on its home screen and
// says in one line each what it does without; the store's file keeps its
// account and lab address.
TEST_F(KioskProcessTest, OneValueThatCannotBeReadCostsOnlyItself)
{
    const int startMs = 300000;
    const QString cfgPath = fRoot.filePath(QStringLiteral("home/config/XJQ/Brindlewick/Brindlewick.qzcfg"));
    QByteArray cfg = testsupport::readAll(cfgPath);
    cfg.replace("</Config>", "<Config.LabRequestMaxS type=\"Int64\">99999999999</Config.LabRequestMaxS>\n</Config>");
    ASSERT_TRUE(testsupport::writeAll(cfgPath, cfg));
    ASSERT_TRUE(labServiceControl(fSim, { { "cmd", "answer" }, { "answer", "value" },
                                          { "operation", "GetPhotographerById" }, { "times", 100 },
                                          { "member", "PrixIndex" }, { "text", "abc" } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    const auto painted = [&] { return int(Log().count(QStringLiteral("Home screen painted, "))); };
    QProcess* kiosk = start(QStringLiteral("kiosk"));
    ASSERT_TRUE(kiosk->waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return painted() == 1 || kiosk->state() == QProcess::NotRunning; }, startMs));
    ASSERT_EQ(kiosk->state(), QProcess::Running);
    const QString log = Log();
    EXPECT_EQ(log.count(QStringLiteral("TConfig.Load: LabRequestMaxS in %1 cannot be read, it keeps its default (")
                            .arg(cfgPath)),
              1);
    EXPECT_EQ(log.count(QStringLiteral("shop info: photographer id 12 with a fee that cannot be read (PrixIndex: "
                                       "'abc' is not a valid double) -> option not offered")),
              1);
    EXPECT_FALSE(log.contains(QStringLiteral("wrong value in GetPhotographerByIdResult")));
    kiosk->terminate();
    ASSERT_TRUE(kiosk->waitForFinished(120000));
    const QByteArray kept = testsupport::readAll(cfgPath);
    EXPECT_TRUE(kept.contains("<Config.Login type=\"UString\">kiosk-demo</Config.Login>"));
    EXPECT_TRUE(kept.contains("<Config.Password type=\"UString\">secret</Config.Password>"));
    EXPECT_TRUE(kept.contains(QStringLiteral("<Config.ServerUrl type=\"UString\">%1/</Config.ServerUrl>")
                                  .arg(fSim.baseUrl())
                                  .toUtf8()));
}

// The notice of the refused start reads in the configured language, from
// the dictionaries built into the program (no language is in force yet).
TEST(KioskAlreadyRunningNoticeTest, ReadsInTheConfiguredLanguage)
{
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        { "de", "Der Kiosk läuft auf diesem Computer bereits." },
        { "fr", "La borne est déjà lancée sur cet ordinateur." },
        { "en", "The kiosk is already running on this computer." },
        { "xx", "The kiosk is already running on this computer." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QMessageBox box;
        KioskAlreadyRunningNotice(box, QString::fromLatin1(c.language));
        EXPECT_EQ(box.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        if (QLatin1String(c.language) == QLatin1String("de")) {
            box.show();
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            box.grab().save(QStringLiteral("/tmp/shots/app_kiosk_already_running_de.png"));
        }
    }
}

// The notice of a start refused for its data folder reads in the configured
// language, the reason as the log gives it.
TEST(KioskDataFolderNoticeTest, ReadsInTheConfiguredLanguageWithTheReason)
{
    const QString why = QStringLiteral("/var/kiosk/XJQ/Brindlewick: it cannot be written (Read-only file system)");
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        { "de", "Der Kiosk kann nicht starten: Sein Datenordner kann nicht verwendet werden.\n" },
        { "fr", "La borne ne peut pas démarrer : son dossier de données est inutilisable.\n" },
        { "en", "The kiosk cannot start: its data folder cannot be used.\n" },
        { "xx", "The kiosk cannot start: its data folder cannot be used.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QMessageBox box;
        KioskDataFolderNotice(box, QString::fromLatin1(c.language), why);
        EXPECT_EQ(box.text(), QString::fromUtf8(c.text) + why);
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        if (QLatin1String(c.language) == QLatin1String("de")) {
            box.show();
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            box.grab().save(QStringLiteral("/tmp/shots/app_kiosk_data_folder_de.png"));
        }
    }
}
