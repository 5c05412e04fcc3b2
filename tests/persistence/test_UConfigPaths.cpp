// Folders and files computed from the configuration, the theme catalogue
// names, the version and crash markers and the clean-ups.
#include "ConfigTestSupport.h"
#include "UFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Most tests get their configuration from start() and compare it with the folders in fPlaces.
// startNearExe() is the variant that first puts a configuration file beside the program, which
// moves every base folder there.
class ConfigPathsTest : public ConfigTestBase {
protected:
    // A writable file beside the executable: everything lies beside it.
    std::unique_ptr<TTestConfig> startNearExe()
    {
        // The file has to be in place before start(). Without it start() ends in the per-user
        // layout, as PerUserFileUsesThePerUserCacheAndTemporaryFolders asserts.
        EXPECT_TRUE(testsupport::writeAll(exeFile(), configDoc("")));
        auto cfg = start();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(cfg->AllFilesNearCfgFile());
        return cfg;
    }
};

// One row of the path table: op runs on the shared configuration and must return base, one slash
// and rest. For example "cache" with "visuals/4711.jpg" stands for <exe>/Cache/visuals/4711.jpg.
struct PathCase {
    const char* name;
    // A lambda per row lets calls that need an argument, such as
    // CalcCacheScrapFilePath("heart-01.png"), share the table with those that take none.
    std::function<QString(TConfig&)> op;
    const char* base;     // "cfg", "cache", "temp", "exe" or "internal"
    const char* rest;     // what follows the base and one separator
    // True demands a folder on disk after the call. False checks nothing, so it does not prove
    // that the operation leaves the disk alone.
    bool createdFolder;   // the operation creates the folder it returns
};

// The rows run in order on one configuration and one disk, so folders made by earlier rows stay. A
// row with createdFolder therefore proves that the folder exists after its call, not that this
// call alone made it.
TEST_F(ConfigPathsTest, PathTableBesideTheExecutable)
{
    auto cfg = startNearExe();
    const QString k = fPlaces.exe;
    // The expected folders are built from literals and not asked from cfg. An error in
    // CalcCachePath() thus shows in each row based on the cache instead of shifting expected and
    // actual value together.
    const QString cache = k + QStringLiteral("/Cache");
    const QString temp = k + QStringLiteral("/Temp");
    const QString internal = cache + QStringLiteral("/internalRes");
    const PathCase cases[] = {
        { "temp folder", [](TConfig& c) { return c.CalcTempPath(); }, "cfg", "Temp", true },
        { "cache folder", [](TConfig& c) { return c.CalcCachePath(); }, "cfg", "Cache", true },
        { "internal resources", [](TConfig& c) { return c.CalcInternalResPath(); }, "cache", "internalRes", true },
        { "log folder", [](TConfig& c) { return c.CalcLogFilePath(); }, "cfg", "Logs", false },
        { "keyboard log folder", [](TConfig& c) { return c.CalcVkbLogFilePath(); }, "cfg", "Logs", false },
        { "order archive", [](TConfig& c) { return c.CalcOrderArchivePath(); }, "cfg", "Order Archive", false },
        { "order backup", [](TConfig& c) { return c.CalcOrderBackupPath(); }, "cfg", "Order Backup", false },
        { "local orders", [](TConfig& c) { return c.CalcLocalOrdersPath(); }, "cfg", "Orders", true },
        { "demo pictures", [](TConfig& c) { return c.CalcDemoImagePath(); }, "cfg", "Demo Pictures", false },
        { "shop pictures", [](TConfig& c) { return c.CalcGalleryProPath(); }, "cfg", "Shop Pictures", false },
        { "calibration", [](TConfig& c) { return c.GetCalibrationPath(); }, "cfg", "calibration.jpg", false },
        { "languages export", [](TConfig& c) { return c.CalcLanguagesExportPath(); }, "cfg", "LanguagesExport", true },
        { "companion program", [](TConfig& c) { return c.GetRuVodevadeExePath(); }, "exe", "RuVodevade", false },
        { "companion file", [](TConfig& c) { return c.GetRuVodevadeConfigPath(); }, "temp", "RuVodevade.cfg", false },
        { "update download", [](TConfig& c) { return c.GetUpdateTempPath(); }, "temp", "Update temp", false },
        { "update unpack", [](TConfig& c) { return c.GetUpdateInstallPathRoot(); }, "temp", "Update install", false },
        { "update platform", [](TConfig& c) { return c.FolderUpdateInstallPathWithOS(); }, "temp",
          "Update install/linux64", false },
        { "kiosk in use", [](TConfig& c) { return c.GetKioskInUsePath(); }, "temp", "KioskInUse.qz", false },
        { "kiosk locked", [](TConfig& c) { return c.GetKioskLockedPath(); }, "temp", "KioskLocked.qz", false },
        { "kiosk locked (info)", [](TConfig& c) { return c.CalcFileKioskLockedPath(); }, "temp", "KioskLocked.qz",
          false },
        { "bluetooth", [](TConfig& c) { return c.CalcBluetoothPath(); }, "temp", "Bluetooth", false },
        { "offline kiosk", [](TConfig& c) { return c.CalcKioskOffLinePath(); }, "temp", "KioskOffLine", false },
        { "images cache", [](TConfig& c) { return c.CalcImagesCachePath(); }, "temp", "ImagesCache", true },
        { "order backup file", [](TConfig& c) { return c.GetFileOrderBackupPath(); }, "cache", "OrderBackup.qzo",
          false },
        { "style file", [](TConfig& c) { return c.CalcStyleInfoPath(); }, "cache", "styleInfo.xml", false },
        { "boot catalogue", [](TConfig& c) { return c.GetShopInfoBootPath(); }, "cache", "ShopInfoBoot.qzinf", false },
        { "common catalogue", [](TConfig& c) { return c.GetShopInfoCommonPath(); }, "cache", "ShopInfoCommon.qzinf",
          false },
        { "print catalogue", [](TConfig& c) { return c.GetShopInfoProdPrintPath(); }, "cache", "ShopInfoPrint.qzinf",
          false },
        { "template catalogue", [](TConfig& c) { return c.GetShopInfoProdTplPath(); }, "cache", "ShopInfoTpl.qzinf",
          false },
        { "book catalogue", [](TConfig& c) { return c.GetShopInfoProdBookPath(); }, "cache", "ShopInfoBook.qzinf",
          false },
        { "scrap pictures", [](TConfig& c) { return c.CalcCacheScrapPath(); }, "cache", "scrapPictures", true },
        { "scrap picture", [](TConfig& c) { return c.CalcCacheScrapFilePath("heart-01.png"); }, "cache",
          "scrapPictures/heart-01.png", false },
        { "visuals", [](TConfig& c) { return c.CalcCacheVisualsPath(); }, "cache", "visuals", true },
        { "visual", [](TConfig& c) { return c.CalcCacheVisualsFilePath(4711); }, "cache", "visuals/4711.jpg", false },
        { "price prefix", [](TConfig& c) { return c.GetPriceFilePath(); }, "internal", "price-file-", false },
        { "price file", [](TConfig& c) { return c.CalcFilePricePath("abc.pdf"); }, "internal", "price-file-abc.pdf",
          false },
        { "logo", [](TConfig& c) { return c.CalcLogoPath(); }, "internal", "zeb-logo.png", false },
        { "front print with date", [](TConfig& c) { return c.CalcFrontPrintImgWithDate(); }, "internal",
          "ImgWithDate.jpg", false },
        { "front print with date and time", [](TConfig& c) { return c.CalcFrontPrintImgWithDateTime(); }, "internal",
          "ImgWithDateTime.jpg", false },
        { "front print without date", [](TConfig& c) { return c.CalcFrontPrintImgWithoutDate(); }, "internal",
          "ImgWithoutDate.jpg", false },
        { "soft crash marker", [](TConfig& c) { return c.SoftCrashFilePath(); }, "cache", "3.2.0.15.crash.vers",
          false },
        { "hard crash marker", [](TConfig& c) { return c.HardCrashFilePath(); }, "cache", "3.2.0.15.crash2.vers",
          false },
        { "version marker", [](TConfig& c) { return c.VersionMarkerFilePath(); }, "cache", "3.2.0.15.vers", false },
    };
    for (const PathCase& c : cases) {
        // All rows share the same two checks, so the row name in the trace is what tells which
        // operation failed.
        SCOPED_TRACE(c.name);
        // As a QString the comparisons below compare text; on the plain char pointer they would
        // compare addresses.
        const QString base = QString::fromLatin1(c.base);
        // "cfg" and "exe" give the same folder in this layout, because the configuration file lies
        // beside the program. Any name not listed ends in the last branch, so a mistyped base is
        // treated as "internal" and shows up as a path mismatch.
        const QString root = base == "cfg" ? k : base == "cache" ? cache : base == "temp" ? temp
            : base == "exe"                ? k
                                           : internal;
        const QString path = c.op(*cfg);
        EXPECT_EQ(path, root + QLatin1Char('/') + QString::fromLatin1(c.rest));
        if (c.createdFolder)
            EXPECT_TRUE(QFileInfo(path).isDir());
    }
    // Nothing was made in the per-user folders.
    EXPECT_FALSE(QFileInfo::exists(fPlaces.cache));
    // Both checks stand after the loop, when the operations that create folders have run. They
    // hold only as long as the fixture names these two folders without creating them.
    EXPECT_FALSE(QFileInfo::exists(fPlaces.temp));
}

// In this layout the cache and the temporary folder have roots of their own, while logs and orders
// lie under the user folder. The last parts of the paths are the same as in the table above.
TEST_F(ConfigPathsTest, PerUserFileUsesThePerUserCacheAndTemporaryFolders)
{
    auto cfg = start();
    // Fatal, because each path expected below belongs to the per-user layout and would only add
    // follow-up failures.
    ASSERT_FALSE(cfg->AllFilesNearCfgFile());
    EXPECT_EQ(cfg->CalcCachePath(), fPlaces.cache);
    EXPECT_EQ(cfg->CalcTempPath(), fPlaces.temp);
    EXPECT_EQ(cfg->GetShopInfoBootPath(), fPlaces.cache + QStringLiteral("/ShopInfoBoot.qzinf"));
    EXPECT_EQ(cfg->CalcLogFilePath(), fPlaces.user + QStringLiteral("/Logs"));
    EXPECT_EQ(cfg->CalcLocalOrdersPath(), fPlaces.user + QStringLiteral("/Orders"));
}

// A folder that is set is returned as it stands: the log folder becomes /var/log/kiosk, with
// neither the user folder in front nor "/Logs" behind it.
TEST_F(ConfigPathsTest, KeysReplaceTheDefaultFolders)
{
    auto cfg = start();
    // The values are set after start() with no reload in between, so the calculations below have
    // to honour the current value of each key.
    cfg->SetLogFilePath(QStringLiteral("/var/log/kiosk"));
    cfg->SetOrderArchivePath(QStringLiteral("/srv/archive"));
    cfg->SetOrderBackupPath(QStringLiteral("/srv/backup"));
    // By default this folder and the offline one lie under the temporary folder; a set value takes
    // them out of it.
    cfg->SetBluetoothPath(QStringLiteral("/srv/bt"));
    cfg->SetKioskOffLinePath(QStringLiteral("/srv/offline"));
    EXPECT_EQ(cfg->CalcLogFilePath(), QStringLiteral("/var/log/kiosk"));
    EXPECT_EQ(cfg->CalcOrderArchivePath(), QStringLiteral("/srv/archive"));
    EXPECT_EQ(cfg->CalcOrderBackupPath(), QStringLiteral("/srv/backup"));
    EXPECT_EQ(cfg->CalcBluetoothPath(), QStringLiteral("/srv/bt"));
    EXPECT_EQ(cfg->CalcKioskOffLinePath(), QStringLiteral("/srv/offline"));
}

struct ThemeCase {
    const char* name;
    // The sides are given as the caller has them, but the file name carries the smaller one first:
    // 300 x 200 and 200 x 300 both give "-200-300".
    int theme, width, height;
    const char* fileName; // null: raises
};

TEST_F(ConfigPathsTest, ThemeCatalogueFileNames)
{
    auto cfg = start();
    // Two zero sizes leave the size out of the name, while a single zero is kept, so 0 and 90 give
    // "-0-90". Themes from 2 upwards appear as numbers; -1, -2 and -3 become "*", "CM" and "CA".
    // The rows 1, 0 and -4 are the direct neighbours of these ranges and must raise.
    const ThemeCase cases[] = {
        { "theme with sizes", 12, 200, 150, "ShopTplInfo-12-150-200.qzinf" },
        { "no size", 7, 0, 0, "ShopTplInfo-7.qzinf" },
        { "landscape", 7, 300, 200, "ShopTplInfo-7-200-300.qzinf" },
        { "portrait", 7, 200, 300, "ShopTplInfo-7-200-300.qzinf" },
        { "one side only", 7, 0, 90, "ShopTplInfo-7-0-90.qzinf" },
        { "calendar models", -2, 10, 20, "ShopTplInfo-CM-10-20.qzinf" },
        { "calendar pictures", -3, 0, 0, "ShopTplInfo-CA.qzinf" },
        { "search pattern", -1, -1, -1, "ShopTplInfo-*.qzinf" },
        { "smallest theme", 2, 0, 0, "ShopTplInfo-2.qzinf" },
        { "theme 1", 1, 0, 0, nullptr },
        { "theme 0", 0, 0, 0, nullptr },
        { "theme -4", -4, 0, 0, nullptr },
    };
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fileName) {
            // Caught by hand and not with EXPECT_THROW, since the message is compared as well.
            try {
                cfg->GetShopTplInfoPath(c.theme, c.width, c.height);
                // Reached only if the call returned. ADD_FAILURE records the failure without
                // leaving the test, so the remaining rows still run.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("TConfig.GetShopTplInfoPath: invalid theme id"));
            }
            // Without this the call below would raise again, this time outside the try block, and
            // end the whole test.
            continue;
        }
        EXPECT_EQ(cfg->GetShopTplInfoPath(c.theme, c.width, c.height),
                  fPlaces.cache + QLatin1Char('/') + QString::fromLatin1(c.fileName));
    }
}

// Listing and cleaning have to agree on what a theme catalogue is: a regular file in the cache
// folder whose whole name matches ShopTplInfo-*.qzinf.
TEST_F(ConfigPathsTest, ThemeCatalogueFilesAreListedAndCleaned)
{
    auto cfg = start();
    const QString cache = cfg->CalcCachePath();
    // Two names match the pattern. ShopInfoBoot.qzinf differs in its prefix and the .bak file in
    // its ending, so both must stay out of the list and survive the cleaning.
    for (const char* name : { "ShopTplInfo-12.qzinf", "ShopTplInfo-CM-10-20.qzinf", "ShopInfoBoot.qzinf",
                              "ShopTplInfo-7.qzinf.bak" })
        ASSERT_TRUE(testsupport::writeAll(cache + QLatin1Char('/') + QString::fromLatin1(name), "x"));
    // A folder whose name fits the pattern: only a filter on the entry type keeps it out of the
    // list.
    QDir().mkpath(cache + QStringLiteral("/ShopTplInfo-dir.qzinf"));

    QStringList files = cfg->GetShopTplInfoFiles();
    // Sorted so that the comparison does not depend on the order of the listing; "-12" comes
    // before "-CM" because digits sort before capital letters.
    files.sort();
    EXPECT_EQ(files, QStringList({ cache + "/ShopTplInfo-12.qzinf", cache + "/ShopTplInfo-CM-10-20.qzinf" }));

    cfg->CleanShopTplInfoFiles();
    // An empty list alone would also hold if the cleaning had emptied the cache, hence the checks
    // for the three survivors that follow.
    EXPECT_TRUE(cfg->GetShopTplInfoFiles().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cache + "/ShopInfoBoot.qzinf"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/ShopTplInfo-7.qzinf.bak"));
    EXPECT_TRUE(QFileInfo(cache + "/ShopTplInfo-dir.qzinf").isDir());
}

// The files are added from the least to the most preferred and none is removed. Each step thus
// shows that the new file wins over those already there.
TEST_F(ConfigPathsTest, ReceiptLogoPrefersJpegThenPngThenNoExtension)
{
    auto cfg = start();
    const QString base = cfg->CalcInternalResPath() + QStringLiteral("/receipt-logo");
    // With no logo file the answer is empty, not a path to a missing file. A null and an empty
    // QString compare equal, so either passes.
    EXPECT_EQ(cfg->GetReceiptLogoPath(), QString());
    ASSERT_TRUE(testsupport::writeAll(base, "x"));
    EXPECT_EQ(cfg->GetReceiptLogoPath(), base);
    ASSERT_TRUE(testsupport::writeAll(base + ".png", "x"));
    // This step asks through CalcFileReceiptLogoPath(), the others through GetReceiptLogoPath();
    // both have to follow the same preference.
    EXPECT_EQ(cfg->CalcFileReceiptLogoPath(), base + ".png");
    ASSERT_TRUE(testsupport::writeAll(base + ".jpg", "x"));
    EXPECT_EQ(cfg->GetReceiptLogoPath(), base + ".jpg");
}

TEST_F(ConfigPathsTest, FirstBootOfAVersionCleansOldMarkersAndExtractedLanguages)
{
    auto cfg = start();
    const QString cache = cfg->CalcCachePath();
    // The files are empty because only their names count: two markers of another version, one
    // .xmlres language file that must go and one .xml language file that must stay.
    for (const char* name : { "3.1.0.9.vers", "3.1.0.9.crash2.vers", "langapp_fr.xmlres", "langapp_fr.xml" })
        ASSERT_TRUE(testsupport::writeAll(cache + QLatin1Char('/') + QString::fromLatin1(name), ""));

    // True, because the cache holds no 3.2.0.15.vers yet. The call writes that marker itself,
    // which is why the same call answers false further down.
    EXPECT_TRUE(cfg->DoOpOnFirstAppVersionBoot());
    EXPECT_TRUE(QFileInfo::exists(cache + "/3.2.0.15.vers"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/3.1.0.9.vers"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/3.1.0.9.crash2.vers"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/langapp_fr.xmlres"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/langapp_fr.xml"));

    // Second start of the same version: nothing is touched.
    ASSERT_TRUE(testsupport::writeAll(cache + "/langcom_fr.xmlres", ""));
    // Puts the running version's own crash marker in place before the second call, so the last
    // check can show that it is left alone.
    cfg->HardCrashDetectionStart();
    EXPECT_FALSE(cfg->DoOpOnFirstAppVersionBoot());
    EXPECT_TRUE(QFileInfo::exists(cache + "/langcom_fr.xmlres"));
    EXPECT_TRUE(QFileInfo::exists(cfg->HardCrashFilePath()));
}

TEST_F(ConfigPathsTest, HardCrashMarkerFollowsStartAndEnd)
{
    auto cfg = start();
    // The status moves from 0 before the detection starts to 1 while it runs and to -1 after its
    // end.
    EXPECT_EQ(cfg->HardCrashStatus(), 0);
    // The query changes state: finding no marker, it answers false and writes one. The same
    // question three lines down therefore answers true, and the order of these calls matters.
    EXPECT_FALSE(cfg->IsHardCrashDetected()); // no marker: detection starts
    EXPECT_EQ(cfg->HardCrashStatus(), 1);
    EXPECT_TRUE(QFileInfo::exists(cfg->HardCrashFilePath()));
    EXPECT_TRUE(cfg->IsHardCrashDetected()); // a marker left behind

    cfg->HardCrashDetectionEnd();
    EXPECT_EQ(cfg->HardCrashStatus(), -1);
    EXPECT_FALSE(QFileInfo::exists(cfg->HardCrashFilePath()));
    EXPECT_FALSE(cfg->IsHardCrashDetected()); // after a clean end
    // Asking after the end opened a new round: the marker is back and the status went from -1 to
    // 1.
    EXPECT_TRUE(QFileInfo::exists(cfg->HardCrashFilePath()));
    EXPECT_EQ(cfg->HardCrashStatus(), 1);
}

// Differs from the hard crash detection in its start, which leaves the status at 0 instead of 1.
TEST_F(ConfigPathsTest, SoftCrashDetectionOnlyEnds)
{
    auto cfg = start();
    EXPECT_FALSE(cfg->IsSoftCrashDetected());
    // Written by hand so that the last check means something: without a file there, it would pass
    // even if the end deleted nothing.
    ASSERT_TRUE(testsupport::writeAll(cfg->SoftCrashFilePath(), ""));
    cfg->SoftCrashDetectionStart();
    EXPECT_EQ(cfg->SoftCrashStatus(), 0);
    cfg->SoftCrashDetectionEnd();
    EXPECT_EQ(cfg->SoftCrashStatus(), -1);
    EXPECT_FALSE(QFileInfo::exists(cfg->SoftCrashFilePath()));
}

struct SafeNameCase {
    const char* name;
    QString input;
    QString expected;
};

// A plain TEST without the fixture, because the function is static and needs neither a
// configuration nor folders.
TEST(ConfigSafeFileName, LabTextsCannotLeaveTheirFolder)
{
    // Slashes, backslashes and control characters each become one underscore, so
    // "../../etc/passwd" gives ".._.._etc_passwd". Dots inside a longer name may stay, since
    // without a separator they no longer climb. A name that is just "." or ".." gets an underscore
    // in front, and an empty one becomes "_".
    const SafeNameCase cases[] = {
        { "plain id unchanged", "heart-01.png", "heart-01.png" },
        { "spaces and accents unchanged", "cœur été (2).png", "cœur été (2).png" },
        { "parent folder", "../../etc/passwd", ".._.._etc_passwd" },
        { "dot dot", "..", "_.." },
        { "dot", ".", "_." },
        { "empty", "", "_" },
        { "backslash", "a\\b", "a_b" },
        { "control character", QString("a") + QChar(1) + "b", "a_b" },
        { "absolute path", "/tmp/x", "_tmp_x" },
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TFileName::SafeFileNamePart(c.input), c.expected);
    }
}

TEST_F(ConfigPathsTest, ScrapIdFromTheLabStaysInsideItsFolder)
{
    auto cfg = start();
    // Taken literally, this id would climb from the scrapPictures folder to a file beside the
    // cache folder.
    const QString path = cfg->CalcCacheScrapFilePath(QStringLiteral("../../evil"));
    // absolutePath() drops only the file name, so the rest equals the folder exactly only if no
    // separator of the id survived.
    EXPECT_EQ(QFileInfo(path).absolutePath(), cfg->CalcCacheScrapPath());
    const QString price = cfg->CalcFilePricePath(QStringLiteral("../x.pdf"));
    EXPECT_EQ(QFileInfo(price).absolutePath(), cfg->CalcInternalResPath());
}

} // namespace
