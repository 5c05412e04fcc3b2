// The launch modes of the program's command line and the update policies of
// its start, its idle backups and its close, on the program's window: the
// programs it starts and its own folder are the test's (the world's process
// starter records them; the configuration's program folder is temporary).
#include "AppTestSupport.h"
#include "LabServiceSim.h"
#include "LogCapture.h"
#include "SendRoadSupport.h"
#include "TestSupport.h"
#include "USelfUpdate.h"
#include "UTools.h"
#include "UlangDico.h"

#include <QDirIterator>
#include <QStackedWidget>
#include <QTest>

using testsupport::waitFor;

namespace {

class LaunchTest : public MainNaviTest {
protected:
    void TearDown() override
    {
        // A failed start leaves the program's log behind.
        if (HasFailure()) {
            QFile out(QStringLiteral("/tmp/shots/launch_failed.log"));
            if (out.open(QIODevice::WriteOnly))
                out.write(fLog.Text().toUtf8());
        }
        MainNaviTest::TearDown();
    }
    LogCapture fLog;
    // The update folder's candidate: a program of a higher version.
    QString candidateWrite(const char* version)
    {
        TSelfUpdatePaths p;
        p.tempFolder = fCfg->CalcTempPath();
        p.exeName = TFileTools::AppExeName();
        p.platformName = QString::fromLatin1(TConfig::kUpdatePlatformName);
        const QString path = TSelfUpdate(p).CandidatePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray bytes("a downloaded program\n@(#)");
        bytes += QByteArray("KIOSKVERSION ") + version;
        bytes += QByteArray(80, '\0');
        EXPECT_TRUE(testsupport::writeAll(path, bytes));
        return path;
    }
    void updateModeWrite(const char* mode)
    {
        EXPECT_TRUE(testsupport::writeAll(QDir(fCfg->CalcTempPath()).filePath(QStringLiteral("updateMode.txt")), mode));
    }
    // The program's folder as the configuration knows it.
    QString exeFolder() { return QFileInfo(fCfg->GetRuVodevadeExePath()).absolutePath(); }
    bool startedWith(const QString& program, const QStringList& args)
    {
        for (const auto& s : fWorld->started)
            if (s.program == program && s.args == args)
                return true;
        return false;
    }
    QString updateRoot() { return QDir(fCfg->CalcTempPath()).filePath(QStringLiteral("Update install")); }
};

} // namespace

TEST_F(LaunchTest, TheUpdateArgumentCopiesTheProgramOverTheInstalledOneAndStartsIt)
{
    QTemporaryDir installed;
    QDir().mkpath(exeFolder());
    ASSERT_TRUE(testsupport::writeAll(QDir(exeFolder()).filePath(QStringLiteral("library.bin")), "new library"));
    auto world = World();
    world.arguments = QStringList { QStringLiteral("\"update=") + installed.path() + QLatin1Char('"') };
    auto w = std::make_unique<TMainNavi>(fCfg.get(), world);
    EXPECT_EQ(w->GetLaunchMode(), TLaunchMode::Update);
    // The start stops after queuing the copy: no backup timer, no language.
    EXPECT_FALSE(w->TimerBackupAuto()->isActive());
    EXPECT_EQ(w->Popups().Count(), 0);
    w->show();
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 30000)) << "the update run ends by itself";
    EXPECT_TRUE(QFileInfo::exists(QDir(installed.path()).filePath(QStringLiteral("library.bin"))));
    EXPECT_TRUE(startedWith(QDir(installed.path()).filePath(TFileTools::AppExeName()), {}));
}

TEST_F(LaunchTest, ADownloadedUpdateStartsWhenItsTypeSays)
{
    // Start: at once, before anything else of the start-up.
    const QString candidate = candidateWrite("99.0.0.0");
    updateModeWrite("Start\r\n");
    {
        auto w = std::make_unique<TMainNavi>(fCfg.get(), World());
        w->show();
        ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 30000));
        EXPECT_TRUE(startedWith(candidate, { QStringLiteral("update=") + exeFolder() }));
        EXPECT_EQ(w->Popups().Count(), 0) << "no language popup before the update";
    }

    // Stop: when the program closes.
    fWorld->started.clear();
    QFile::remove(QDir(fCfg->CalcTempPath()).filePath(QStringLiteral("updateMode.txt")));
    {
        auto w = std::make_unique<TMainNavi>(fCfg.get(), World());
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(waitFor([&] { return w->Popups().Count() == 0 && !w->GuiTaskQueue()->hasTasks(); }));
        EXPECT_TRUE(fWorld->started.empty());
        w->Action(QStringLiteral("ActionExitApp"))->trigger();
        QPushButton* yes = nullptr;
        ASSERT_TRUE(waitFor([&] { return (yes = visibleButton(w.get(), "ButtonMsgBox1")) != nullptr; }));
        QTest::mouseClick(yes, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
        EXPECT_TRUE(startedWith(candidate, { QStringLiteral("update=") + exeFolder() }));
    }

    // Manual: at the first automatic backup of an idle kiosk.
    fWorld->started.clear();
    updateModeWrite("Manual");
    QFile::remove(candidate);
    {
        auto w = std::make_unique<TMainNavi>(fCfg.get(), World());
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(waitFor([&] { return w->Popups().Count() == 0 && !w->GuiTaskQueue()->hasTasks(); }));
        candidateWrite("99.0.0.0");
        w->OnBackupAuto(false);
        ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 30000));
        EXPECT_TRUE(startedWith(candidate, { QStringLiteral("update=") + exeFolder() }));
    }
}

TEST_F(LaunchTest, AnUpdateFolderWithoutANewerProgramIsEmptiedAtStart)
{
    candidateWrite("0.0.0.1");
    ASSERT_TRUE(QFileInfo::exists(updateRoot()));
    TMainNavi w(fCfg.get(), World());
    EXPECT_EQ(w.GetLaunchMode(), TLaunchMode::Normal);
    EXPECT_TRUE(QDir(updateRoot()).isEmpty()) << "the old download is purged";
    EXPECT_TRUE(fWorld->started.empty());
}

// "init-data": the small window logs in, downloads everything an off-line
// kiosk needs and closes by itself.
TEST_F(LaunchTest, InitDataDownloadsTheCatalogueItsPicturesFrameDetailsAndLanguagesThenCloses)
{
    testsupport::LabSim sim;
    ASSERT_TRUE(sim.start()) << sim.error().toStdString();
    sendroads::shopSetUp(sim, *fCfg, "L");
    fCfg->SetLanguage(QStringLiteral("en"));
    auto world = World();
    world.arguments = QStringList { QStringLiteral("init-data") };
    auto w = std::make_unique<TMainNavi>(fCfg.get(), world);
    EXPECT_EQ(w->GetLaunchMode(), TLaunchMode::InitData);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->size(), QSize(600, 110));
    w->ShowAtStart();
    EXPECT_FALSE(w->isFullScreen());
    ASSERT_TRUE(waitFor([&] { return w->TabControlMain()->currentWidget()->objectName() == WorkflowSteps::TCtrlConnec.TabName(); }, 60000));
    w->grab().save(QStringLiteral("/tmp/shots/app_initdata.png"));
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 240000)) << "the window closes once everything is in";
    w.reset();

    // The catalogue's pictures, the decorations', the frame details of
    // every template set and the dictionaries of both languages.
    EXPECT_TRUE(QFileInfo::exists(QDir(fCfg->CalcCacheVisualsPath()).filePath(QStringLiteral("visualsList.xml"))));
    EXPECT_FALSE(QDir(fCfg->CalcCacheVisualsPath()).entryList(QDir::Files).filter(QStringLiteral(".xml"), Qt::CaseInsensitive).size()
                 == QDir(fCfg->CalcCacheVisualsPath()).entryList(QDir::Files).size())
        << "pictures next to the list";
    EXPECT_FALSE(QDir(fCfg->CalcCachePath()).entryList({ QStringLiteral("ShopTplInfo-*.qzinf") }, QDir::Files).isEmpty());
    for (const char* iso : { "en", "fr" })
        for (int kind : { int(TLangTools::KindCommon), int(TLangTools::KindApp) })
            EXPECT_TRUE(QFileInfo::exists(TLangTools::GetLangFilePath(fCfg->CalcCachePath() + QLatin1Char('/'), QString::fromLatin1(iso), kind, false)))
                << iso << " " << kind;
    EXPECT_EQ(fCfg->Language(), QString()) << "installing data stores no language";
}
