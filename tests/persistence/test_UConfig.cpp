// The configuration: where its file is found, what a first run imports, the
// keys' defaults, clamping and dirty rules, and how the file is written.
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "UTools.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// start() loads a configuration from the files in place at that moment, so a second call within a
// test stands for the next launch of the program.
class ConfigTest : public ConfigTestBase { };

// The store's lab address, log-in and password, and a key after the one a
// test damages: what must load whatever that key holds.
const QByteArray kStoreKeys = "<Config.ServerUrl type=\"UString\">https://lab.example.invalid/JPN/</Config.ServerUrl>\r\n"
                              "<Config.Login type=\"UString\">shop7</Config.Login>\r\n"
                              "<Config.Password type=\"UString\">secret</Config.Password>\r\n";
const QByteArray kKeyAfter = "<Config.KioskTurnOverTimer type=\"Int64\">240</Config.KioskTurnOverTimer>\r\n";

// The keys above as loaded.
void expectStoreKeysLoaded(TConfig& cfg)
{
    // An empty message means that the file as a whole was accepted. A single bad value is reported
    // through LoadWarnings() instead, so this helper also serves the tests that damage one key.
    EXPECT_EQ(cfg.IOerrorMsg(), QString());
    EXPECT_EQ(cfg.ServerUrl(), QStringLiteral("https://lab.example.invalid/JPN/"));
    EXPECT_EQ(cfg.Login(), QStringLiteral("shop7"));
    EXPECT_EQ(cfg.Password(), QStringLiteral("secret"));
    // 240 differs from the default of 180, so this proves that loading went on past the damaged
    // key placed before it.
    EXPECT_EQ(cfg.KioskTurnOverTimer(), 240);
}

// The default is a question mark followed by the device's language. It is computed at run time
// because it differs between machines, so a literal here would fail on some of them.
QString deviceLanguageDefault()
{
    return QStringLiteral("?") + TAppTools::getDeviceLanguage();
}

TEST_F(ConfigTest, FirstRunCreatesThePerUserFileWithDefaults)
{
    // No configuration file has been put anywhere yet, neither beside the executable nor in the
    // per-user folder, so this start has to create one.
    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    EXPECT_EQ(cfg->FilePath(), userFile());
    EXPECT_FALSE(cfg->AllFilesNearCfgFile());
    // The first start has already written its defaults, which leaves nothing to save, although a
    // TConfig that was merely constructed is dirty.
    EXPECT_FALSE(cfg->IsDirty());
    ASSERT_TRUE(QFileInfo::exists(userFile()));
    // The file may hold the lab password.
    EXPECT_EQ(ownerGroupOther(userFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // From here on the defaults are spelled out as literals, so a changed default fails here.
    // Other tests rely on several of them, such as 7 for LogFileMax and 900 for LabRequestMaxS, to
    // recognise a key that fell back.
    EXPECT_EQ(cfg->Language(), deviceLanguageDefault());
    EXPECT_EQ(cfg->ServerUrl(), QString::fromLatin1(TConfig::kDefaultServerUrl));
    EXPECT_TRUE(cfg->ServerUrl().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(cfg->ServerUrl().endsWith(QLatin1String("/JPN/")));
    EXPECT_FALSE(cfg->ServerOffline());
    EXPECT_EQ(cfg->QzuseMode(), TQzUseMode::Std);
    EXPECT_TRUE(cfg->AutoLogin());
    EXPECT_EQ(cfg->LogFileMax(), 7);
    EXPECT_EQ(cfg->LogFileLevel(), 30);
    EXPECT_TRUE(cfg->ShowScreenTel());
    EXPECT_TRUE(cfg->ShowScreenNameRef());
    EXPECT_EQ(cfg->BluetoothMode(), TBluetoothMode::BluetoothAuto);
    EXPECT_EQ(cfg->ZoomFactor(), 100.0f);
    EXPECT_EQ(cfg->ThumbnailsFactor(), 100.0f);
    EXPECT_EQ(cfg->ThumbnailsBigFactor(), 100.0f);
    EXPECT_EQ(cfg->ThumbnailsOvwFactor(), 100.0f);
    EXPECT_EQ(cfg->BackupAutoDelayS(), 15);
    EXPECT_EQ(cfg->KioskReceiptWidth(), 0.0f);
    EXPECT_EQ(cfg->KioskReceiptCopyNumber(), 2);
    EXPECT_EQ(cfg->KioskTurnOverTimer(), 180);
    EXPECT_EQ(cfg->LabIdleTimeoutS(), 30);
    EXPECT_EQ(cfg->LabRequestMaxS(), 900);
    EXPECT_TRUE(cfg->AutoHideKeyboard());
    EXPECT_EQ(cfg->GalleryProCoeff(), 1.0);
    EXPECT_FALSE(cfg->UpdateAppOnLoad());
    EXPECT_EQ(cfg->PopupHelpOpened(), QString());
    EXPECT_FALSE(cfg->FacebookDisabled());
    EXPECT_EQ(cfg->FacebookGraphUrl(), QStringLiteral("https://graph.facebook.com/"));
    EXPECT_EQ(cfg->FacebookDialogUrl(), QStringLiteral("https://www.facebook.com/"));
    EXPECT_EQ(cfg->FacebookApiVersion(), QStringLiteral("v2.7"));

    // The second start reads what the first one wrote.
    auto again = start();
    EXPECT_EQ(again->FilePath(), userFile());
    EXPECT_EQ(again->Language(), deviceLanguageDefault());
    EXPECT_FALSE(again->IsDirty());
}

TEST_F(ConfigTest, ReadOnlyFileBesideTheExecutableIsCopiedOnceToThePerUserFolder)
{
    ASSERT_TRUE(testsupport::writeAll(exeFile(), configDoc("<Config.Login type=\"UString\">shop7</Config.Login>\r\n")));
    // Write permission is what separates this case from the in-place one below: with the same
    // content but a writable file, the program keeps using the file beside the executable. It has
    // to be removed after the content is written.
    QFile::setPermissions(exeFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    EXPECT_EQ(cfg->FilePath(), userFile());
    EXPECT_FALSE(cfg->AllFilesNearCfgFile());
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop7"));
    // Makes the two files differ, "shop8" in the per-user copy and "shop7" beside the executable,
    // so the next start shows which of them was read.
    cfg->SetLogin(QStringLiteral("shop8"));
    cfg->Save();
    // The source file was readable by group and others; the copy must not inherit that.
    EXPECT_EQ(ownerGroupOther(userFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Next start: the copy is kept, not overwritten by the file beside the
    // executable.
    auto again = start();
    EXPECT_EQ(again->FilePath(), userFile());
    EXPECT_EQ(again->Login(), QStringLiteral("shop8"));
    // Saving went to the copy alone; the original still has its old log-in.
    EXPECT_TRUE(testsupport::readAll(exeFile()).contains("shop7"));
}

TEST_F(ConfigTest, WritableFileBesideTheExecutableIsUsedInPlace)
{
    ASSERT_TRUE(testsupport::writeAll(exeFile(), configDoc("<Config.Login type=\"UString\">shop7</Config.Login>\r\n")));
    auto cfg = start();
    // A writable file beside the executable wins over the per-user folder, and
    // AllFilesNearCfgFile() follows that choice. No per-user file is created on the side.
    EXPECT_EQ(cfg->FilePath(), exeFile());
    EXPECT_TRUE(cfg->AllFilesNearCfgFile());
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop7"));
    EXPECT_FALSE(QFileInfo::exists(userFile()));
}

// One place where the sibling product's configuration may be found. The test runs once per place
// and expects the same result from both.
struct SiblingCase {
    const char* name;
    bool beside;        // beside the executable, else at the fixed path
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SiblingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SiblingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigSiblingTest : public ConfigTest, public ::testing::WithParamInterface<SiblingCase> { };

TEST_P(ConfigSiblingTest, FirstRunImportsServerAndAccountOfTheSiblingProduct)
{
    const SiblingCase c = GetParam();
    // Just one of the two places is filled per run, so a successful import proves that this very
    // place was searched.
    const QString sibling = c.beside ? fPlaces.exe + QStringLiteral("/Tallowfern.exe.config") : fPlaces.siblingFixed;
    ASSERT_TRUE(testsupport::writeAll(sibling, testsupport::readAll(testsupport::dataPath("Tallowfern.exe.config"))));

    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    // After an import the program's own file is created beside the executable, not in the per-user
    // folder where a first run without a sibling puts it.
    EXPECT_EQ(cfg->FilePath(), exeFile());
    EXPECT_TRUE(cfg->AllFilesNearCfgFile());
    EXPECT_EQ(cfg->ServerUrl(), QStringLiteral("https://lab.tallowfern.example/FRA/"));
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop42"));
    // The "&" is special in XML. The second start below expects the same text, so the password has
    // to survive being written and read back.
    EXPECT_EQ(cfg->Password(), QStringLiteral("s3cret&more"));
    EXPECT_TRUE(cfg->IsLoginOrPasswordFilled());
    // Written beside the executable, owner only.
    ASSERT_TRUE(QFileInfo::exists(exeFile()));
    EXPECT_EQ(ownerGroupOther(exeFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(userFile()));

    // The next start uses that file and no longer imports.
    QFile::remove(sibling);
    auto again = start();
    EXPECT_EQ(again->FilePath(), exeFile());
    EXPECT_EQ(again->Password(), QStringLiteral("s3cret&more"));
}

// The generated name becomes part of the test name, so the case names must be unique and consist
// of letters, digits or underscores; a space would be rejected.
INSTANTIATE_TEST_SUITE_P(Places, ConfigSiblingTest,
                         ::testing::Values(SiblingCase { "BesideTheExecutable", true },
                                           SiblingCase { "AtTheFixedPath", false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, UnreadableSiblingConfigurationFallsBackToThePerUserFile)
{
    // The cut file stands where an import would look first-hand, yet nothing is taken from it: the
    // server stays at its default and no file appears beside the executable. The failed import is
    // not an error of the configuration itself, so IOerrorMsg() stays empty.
    ASSERT_TRUE(testsupport::writeAll(fPlaces.exe + QStringLiteral("/Tallowfern.exe.config"),
                                      testsupport::readAll(testsupport::dataPath("Tallowfern-cut.exe.config"))));
    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    EXPECT_EQ(cfg->FilePath(), userFile());
    EXPECT_FALSE(cfg->AllFilesNearCfgFile());
    EXPECT_EQ(cfg->ServerUrl(), QString::fromLatin1(TConfig::kDefaultServerUrl));
    EXPECT_FALSE(QFileInfo::exists(exeFile()));
}

TEST_F(ConfigTest, NoPerUserFolderLeavesNoFileAndEmptyPaths)
{
    // Simulates a per-user folder that cannot be created. With no file beside the executable and
    // no sibling to import, the configuration then has no file at all.
    fPlaces.userFails = true;
    auto cfg = start();
    EXPECT_EQ(cfg->FilePath(), QString());
    EXPECT_TRUE(cfg->IOerrorMsg().contains(QLatin1String("MakeDirRec failure")));
    // The log, archive and backup paths report the missing folder as an empty string, whereas the
    // local orders and demo image paths below throw. Callers have to handle the two groups
    // differently.
    EXPECT_EQ(cfg->CalcLogFilePath(), QString());
    EXPECT_EQ(cfg->CalcOrderArchivePath(), QString());
    EXPECT_EQ(cfg->CalcOrderBackupPath(), QString());
    // Paths in the configuration folder fail; the per-user cache still works.
    EXPECT_THROW(cfg->CalcLocalOrdersPath(), std::exception);
    EXPECT_THROW(cfg->CalcDemoImagePath(), std::exception);
    EXPECT_EQ(cfg->CalcCachePath(), fPlaces.cache);
    // Load and Save do nothing.
    cfg->SetLogin(QStringLiteral("x"));
    EXPECT_NO_THROW(cfg->Save());
    EXPECT_NO_THROW(cfg->Load());
    // Save() had nowhere to write, so the change made above must still count as unsaved.
    EXPECT_TRUE(cfg->IsDirty());
}

TEST_F(ConfigTest, UnparsableFileKeepsTheDefaultsAndReportsTheProblem)
{
    // The LogFileMax element is not closed, which breaks the XML itself. This differs from a
    // well-formed file with one bad value, where the other keys load and IOerrorMsg() stays empty.
    ASSERT_TRUE(testsupport::writeAll(userFile(), configDoc("<Config.Login type=\"UString\">shop7</Config.Login>\r\n"
                                                            "<Config.LogFileMax type=\"Int64\">12")));
    auto cfg = start();
    EXPECT_EQ(cfg->FilePath(), userFile());
    EXPECT_FALSE(cfg->IOerrorMsg().isEmpty());
    // The 12 that was read before the break must not be kept.
    EXPECT_EQ(cfg->LogFileMax(), 7);
    // The broken file is left as it was for the store to look at.
    EXPECT_TRUE(testsupport::readAll(userFile()).contains("shop7"));
}

// A well-formed file with one value that cannot be read among good ones:
// that key alone keeps its default, with one warning naming it; the store's
// log-in, password and lab address load, and the file is not written over.
TEST_F(ConfigTest, OneValueThatCannotBeReadKeepsItsDefaultAndTheRestLoads)
{
    const QByteArray good = kStoreKeys;
    const QByteArray after = kKeyAfter;
    // Each case damages one key in its own way. The type attribute says Int64, yet 99999999999 is
    // refused because it exceeds the 32-bit maximum of 2147483647. "12abc" must not be cut down to
    // 12, and "nan%" must not become a zoom.
    const struct {
        const char* name;
        QByteArray bad;
        const char* key;
    } cases[] = {
        { "a text", "<Config.LabRequestMaxS type=\"Int64\">twelve</Config.LabRequestMaxS>\r\n", "LabRequestMaxS" },
        { "beyond 32 bits", "<Config.LabRequestMaxS type=\"Int64\">99999999999</Config.LabRequestMaxS>\r\n",
          "LabRequestMaxS" },
        { "digits then letters", "<Config.LogFileMax type=\"Int64\">12abc</Config.LogFileMax>\r\n", "LogFileMax" },
        { "not a boolean", "<Config.AutoLogin type=\"Enumeration\">maybe</Config.AutoLogin>\r\n", "AutoLogin" },
        { "not a size", "<Config.ZoomFactor type=\"Double\">nan%</Config.ZoomFactor>\r\n", "ZoomFactor" },
        { "unknown type", "<Config.LogFileMax type=\"Quaternion\">12</Config.LogFileMax>\r\n", "LogFileMax" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = configDoc(good + c.bad + after);
        ASSERT_TRUE(testsupport::writeAll(userFile(), bytes));
        // Clears a copy left by an earlier case, so that the check for its absence below speaks
        // about this start alone.
        QFile::remove(userFile() + QStringLiteral(".bad"));
        auto cfg = start();
        expectStoreKeysLoaded(*cfg);
        // The four keys are checked in each case, not just the damaged one: those absent from the
        // file have their defaults anyway, so one block of checks fits the whole table.
        EXPECT_EQ(cfg->LabRequestMaxS(), 900);
        EXPECT_EQ(cfg->LogFileMax(), 7);
        EXPECT_TRUE(cfg->AutoLogin());
        EXPECT_EQ(cfg->ZoomFactor(), 100.0f);
        // An assertion rather than an expectation, because first() below must not be called on an
        // empty list.
        ASSERT_EQ(cfg->LoadWarnings().size(), 1) << cfg->LoadWarnings().join(QLatin1Char('\n')).toStdString();
        // Only the beginning is compared. The reason in parentheses depends on the kind of damage
        // and is left open.
        EXPECT_TRUE(cfg->LoadWarnings().first().startsWith(QStringLiteral("TConfig.Load: %1 in %2 cannot be read, it "
                                                                          "keeps its default (")
                                                               .arg(QLatin1String(c.key), userFile())))
            << cfg->LoadWarnings().first().toStdString();
        // The start writes nothing over the store's file.
        EXPECT_EQ(testsupport::readAll(userFile()), bytes);
        EXPECT_FALSE(QFileInfo::exists(userFile() + QStringLiteral(".bad")));
        // A later save writes what was read, and the default of that key only.
        cfg->SetLanguage(QStringLiteral("de"));
        // Saving puts the default in place of the damaged text, which is why the next start has no
        // warnings left. The keys that did load must come through this save unchanged.
        cfg->Save();
        auto again = start();
        EXPECT_TRUE(again->LoadWarnings().isEmpty());
        EXPECT_EQ(again->Login(), QStringLiteral("shop7"));
        EXPECT_EQ(again->ServerUrl(), QStringLiteral("https://lab.example.invalid/JPN/"));
        EXPECT_EQ(again->KioskTurnOverTimer(), 240);
        EXPECT_EQ(again->Language(), QStringLiteral("de"));
    }
}

// Each form of a value that cannot be read (a bad text, an element inside
// it, the value in an attribute, nothing where a number or a switch is
// due), in keys of each kind: that key keeps its default with one warning
// that names it, the store's log-in and lab address load with the rest,
// and the start writes nothing over the file. An empty text key stays
// empty without a word: that is how an empty text is saved.
TEST_F(ConfigTest, EveryFormOfAnUnreadableValueKeepsItsDefaultAndTheRestLoads)
{
    // The getter turns its value into text, so that one table and one comparison can serve
    // strings, numbers, flags and enumerations.
    struct Key {
        const char* name;
        const char* type;
        std::function<QString(TConfig&)> value;
    };
    const Key keys[] = {
        { "LogFilePath", "UString", [](TConfig& c) { return c.LogFilePath(); } },
        { "PopupHelpOpened", "UString", [](TConfig& c) { return c.PopupHelpOpened(); } },
        { "LogFileMax", "Int64", [](TConfig& c) { return QString::number(c.LogFileMax()); } },
        { "LogFileLevel", "Int64", [](TConfig& c) { return QString::number(c.LogFileLevel()); } },
        { "AutoLogin", "Enumeration", [](TConfig& c) { return QString::number(c.AutoLogin()); } },
        { "QzuseMode", "Enumeration", [](TConfig& c) { return QString::number(int(c.QzuseMode())); } },
        { "ZoomFactor", "Double", [](TConfig& c) { return QString::number(c.ZoomFactor()); } },
        { "GalleryProCoeff", "Double", [](TConfig& c) { return QString::number(c.GalleryProCoeff()); } },
    };
    struct Form {
        const char* name;
        const char* body; // %1: the element's name, %2: its type
        // False for forms that are harmless in a text key: "twelve" is a perfectly good text,
        // though not a number.
        bool textKeyToo; // also a fault for a text key
        // False just for the empty text key, which must load without a warning.
        bool warned;
    };
    // Two forms guard against a plausible wrong reading. "1<b/>2" must not be joined to 12, and a
    // Config.Login nested in another key must not replace the store's log-in:
    // expectStoreKeysLoaded still wants "shop7", not "intruder".
    const Form forms[] = {
        { "a bad text", "<%1 type=\"%2\">twelve</%1>", false, true },
        { "an element inside", "<%1 type=\"%2\"><Value>12</Value></%1>", true, true },
        { "an element among its text", "<%1 type=\"%2\">1<b/>2</%1>", true, true },
        { "an object element inside", "<%1 type=\"%2\"><Config/></%1>", true, true },
        { "another key inside",
          "<%1 type=\"%2\"><Config.Login type=\"UString\">intruder</Config.Login></%1>", true, true },
        { "the value in an attribute", "<%1 type=\"%2\" value=\"12\"/>", true, true },
        { "no type", "<%1>12</%1>", false, true },
        { "empty", "<%1 type=\"%2\"></%1>", false, true },
        { "empty, closed at once", "<%1 type=\"%2\"/>", false, true },
        { "blank", "<%1 type=\"%2\">  </%1>", false, true },
        { "empty text key", "<%1 type=\"%2\"></%1>", true, false },
    };
    const QByteArray good = kStoreKeys;
    const QByteArray after = kKeyAfter;
    ASSERT_TRUE(testsupport::writeAll(userFile(), configDoc(good)));
    // Loaded from the good keys alone, so for the keys under test it holds the defaults. Comparing
    // with it avoids repeating those values in the table.
    auto reference = start();
    ASSERT_TRUE(reference->LoadWarnings().isEmpty());
    for (const Key& key : keys) {
        const bool textKey = QLatin1String(key.type) == QLatin1String("UString");
        for (const Form& form : forms) {
            // Picks the forms that apply. A text key takes the five structural faults and the
            // empty text, six forms; another key takes the ten forms other than the empty text.
            // With two text keys and six others that makes 2 * 6 + 6 * 10 = 72 runs.
            const bool forTextKeys = QLatin1String(form.name) == QLatin1String("empty text key");
            if ((textKey && !form.textKeyToo && !forTextKeys) || (!textKey && forTextKeys))
                continue;
            SCOPED_TRACE(std::string(key.name) + ", " + form.name);
            // Both values go into one arg() call, which fills the places in a single pass. For
            // LogFileMax the first form becomes <Config.LogFileMax
            // type="Int64">twelve</Config.LogFileMax>.
            const QByteArray bad = QString::fromLatin1(form.body)
                                       .arg(QStringLiteral("Config.") + QLatin1String(key.name), QLatin1String(key.type))
                                       .toUtf8()
                + "\r\n";
            const QByteArray bytes = configDoc(good + bad + after);
            ASSERT_TRUE(testsupport::writeAll(userFile(), bytes));
            auto cfg = start();
            expectStoreKeysLoaded(*cfg);
            // Both sides went through the same getter, so equal text means equal values as far as
            // QString::number shows them.
            EXPECT_EQ(key.value(*cfg), key.value(*reference)) << "the default";
            if (form.warned) {
                ASSERT_EQ(cfg->LoadWarnings().size(), 1) << cfg->LoadWarnings().join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(cfg->LoadWarnings().first().startsWith(
                    QStringLiteral("TConfig.Load: %1 in %2 cannot be read, it keeps its default (")
                        .arg(QLatin1String(key.name), userFile())))
                    << cfg->LoadWarnings().first().toStdString();
            } else {
                EXPECT_TRUE(cfg->LoadWarnings().isEmpty()) << cfg->LoadWarnings().join(QLatin1Char('\n')).toStdString();
            }
            EXPECT_EQ(testsupport::readAll(userFile()), bytes) << "the start writes nothing over the file";
            EXPECT_FALSE(QFileInfo::exists(userFile() + QStringLiteral(".bad")));
        }
    }
}

// A file that is not made of keys (a stray text among them) cannot be read
// as a whole: nothing of it is loaded, the problem is reported, and the file
// is kept beside as ".bad" before the next save writes over it.
TEST_F(ConfigTest, AFileNotMadeOfKeysLoadsNothingAndIsKeptBeforeTheNextSave)
{
    // The stray text stands beside the keys, not inside one, so there is no single key that could
    // take the blame and fall back to its default.
    const QByteArray bytes = configDoc("<Config.Login type=\"UString\">shop7</Config.Login>\r\n"
                                       "<Config.Password type=\"UString\">secret</Config.Password>\r\n"
                                       "stray\r\n");
    ASSERT_TRUE(testsupport::writeAll(userFile(), bytes));
    QFile::remove(userFile() + QStringLiteral(".bad"));
    auto cfg = start();
    EXPECT_FALSE(cfg->IOerrorMsg().isEmpty());
    // The log-in and password come before the stray text and are well formed, yet they are dropped
    // too: such a file is taken whole or not at all.
    EXPECT_EQ(cfg->Login(), QString());
    EXPECT_EQ(cfg->Password(), QString());
    EXPECT_EQ(testsupport::readAll(userFile() + QStringLiteral(".bad")), bytes);
    // The problem shows up twice: IOerrorMsg() says that loading failed, and this one warning
    // tells where the copy is.
    EXPECT_EQ(cfg->LoadWarnings(),
              QStringList { QStringLiteral("TConfig.Load: unreadable file kept as ") + userFile()
                            + QStringLiteral(".bad") });
    // The next save writes what the object holds; the copy stays.
    cfg->SetLanguage(QStringLiteral("de"));
    cfg->Save();
    const QByteArray saved = testsupport::readAll(userFile());
    // The object never held the old log-in, so the save loses it from the main file. From then on
    // the ".bad" copy is the one place that still has it, and a save must not touch that copy.
    EXPECT_FALSE(saved.contains("shop7"));
    EXPECT_EQ(testsupport::readAll(userFile() + QStringLiteral(".bad")), bytes);
}

TEST_F(ConfigTest, SizesAreClampedOnLoadAndLoadingLeavesTheObjectClean)
{
    ASSERT_TRUE(testsupport::writeAll(
        userFile(), configDoc("<Config.ZoomFactor type=\"Double\">20</Config.ZoomFactor>\r\n"
                              "<Config.ThumbnailsFactor type=\"Double\">1000</Config.ThumbnailsFactor>\r\n"
                              "<Config.ThumbnailsBigFactor type=\"Double\">75.5</Config.ThumbnailsBigFactor>\r\n"
                              "<Config.ThumbnailsOvwFactor type=\"Double\">-3</Config.ThumbnailsOvwFactor>\r\n")));
    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    // Values outside the range move to its nearest end: zoom 20 becomes 50, thumbnails 1000 become
    // 400 and -3 becomes 50, while 75.5 lies inside and is kept.
    EXPECT_EQ(cfg->ZoomFactor(), 50.0f);
    EXPECT_EQ(cfg->ThumbnailsFactor(), 400.0f);
    EXPECT_EQ(cfg->ThumbnailsBigFactor(), 75.5f);
    EXPECT_EQ(cfg->ThumbnailsOvwFactor(), 50.0f);
    // Although three values now differ from the file, clamping during a load does not count as a
    // change made by the user.
    EXPECT_FALSE(cfg->IsDirty());
}

TEST_F(ConfigTest, TheLabRequestBoundIsReadAndKeptInItsRange)
{
    // The accepted range is 1 to 14400. A readable number outside it is clamped, so "0" gives 1
    // and "1000000" gives 14400; a number too large for 32 bits is instead unreadable and falls
    // back to the default of 900.
    struct Case {
        const char* text;
        int kept;
    } cases[] = { { "1800", 1800 }, { "5", 5 }, { "0", 1 }, { "-1", 1 }, { "1000000", 14400 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(testsupport::writeAll(userFile(), configDoc(QByteArray("<Config.LabRequestMaxS type=\"Int64\">")
                                                                + c.text + "</Config.LabRequestMaxS>\r\n")));
        auto cfg = start();
        EXPECT_EQ(cfg->IOerrorMsg(), QString());
        EXPECT_EQ(cfg->LabRequestMaxS(), c.kept);
        // The two getters must agree for each value, the clamped ones included.
        EXPECT_EQ(cfg->GetLabRequestMaxS(), c.kept);
    }
}

TEST_F(ConfigTest, EmptyTextsInTheFileKeepTheDefaults)
{
    // An empty server address or language counts as not set and gives way to the default, unlike
    // PopupHelpOpened, for instance, where an empty text is a value of its own. The log-in after
    // them shows that loading continues.
    ASSERT_TRUE(testsupport::writeAll(userFile(),
                                      configDoc("<Config.ServerUrl type=\"UString\"></Config.ServerUrl>\r\n"
                                                "<Config.Language type=\"UString\"></Config.Language>\r\n"
                                                "<Config.Login type=\"UString\">shop7</Config.Login>\r\n")));
    auto cfg = start();
    EXPECT_EQ(cfg->ServerUrl(), QString::fromLatin1(TConfig::kDefaultServerUrl));
    EXPECT_EQ(cfg->Language(), deviceLanguageDefault());
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop7"));
}

TEST_F(ConfigTest, ElementNamedAfterTheClassLoadsAndIsSavedAsConfig)
{
    // Here the class name stands in the root element as well as in the key. Both spellings have to
    // be accepted on load.
    ASSERT_TRUE(testsupport::writeAll(
        userFile(), configDoc("<TConfig.Login type=\"UString\">shop9</TConfig.Login>\r\n", "TConfig")));
    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop9"));
    cfg->SetLanguage(QStringLiteral("de"));
    cfg->Save();
    const QByteArray saved = testsupport::readAll(userFile());
    EXPECT_TRUE(saved.contains("<Config>"));
    EXPECT_TRUE(saved.contains("<Config.Login type=\"UString\">shop9</Config.Login>"));
    // Covers the root element and the keys at once: after one save the file is entirely in the
    // "Config" form.
    EXPECT_FALSE(saved.contains("TConfig"));
}

TEST_F(ConfigTest, UnknownKeysAreSkippedAndTheRestLoads)
{
    ASSERT_TRUE(testsupport::writeAll(userFile(),
                                      configDoc("<Config.NoLongerAKey type=\"UString\">x</Config.NoLongerAKey>\r\n"
                                                "<Config.Login type=\"UString\">shop7</Config.Login>\r\n")));
    // A key that the program does not know is no error, so a file holding keys it no longer uses
    // still loads.
    auto cfg = start();
    EXPECT_EQ(cfg->IOerrorMsg(), QString());
    EXPECT_EQ(cfg->Login(), QStringLiteral("shop7"));
}

TEST_F(ConfigTest, SavedFileHoldsEveryKeyInOrder)
{
    auto cfg = start();
    // The default language depends on the device, so a fixed one is needed before the file can be
    // compared with a stored one.
    cfg->SetLanguage(QStringLiteral("fr"));
    // Holds the characters that XML reserves, both kinds of quote among them, to test escaping on
    // the way out and back in.
    cfg->SetPassword(QStringLiteral("p<&>\"'"));
    cfg->SetPopupHelpOpened(QStringLiteral("a;b"));
    cfg->SetQzuseMode(TQzUseMode::FullTouchScreen);
    cfg->SetBluetoothMode(TBluetoothMode::BluetoothExtern);
    // In double arithmetic this sum is 0.30000000000000004, not 0.3. Writing too few digits would
    // bring back a different number and fail the exact comparison after the reload.
    cfg->SetGalleryProCoeff(0.1 + 0.2);
    cfg->Save();
    const QByteArray expected = testsupport::readAll(testsupport::dataPath("config_saved.qzcfg"));
    // If the data file were missing, the comparison below would fail with a confusing difference;
    // this stops with a clear cause.
    ASSERT_FALSE(expected.isEmpty());
    QByteArray saved = testsupport::readAll(userFile());
    // The default server address is this build's; compare the rest.
    EXPECT_EQ(saved, expected);

    auto again = start();
    EXPECT_EQ(again->Password(), QStringLiteral("p<&>\"'"));
    EXPECT_EQ(again->QzuseMode(), TQzUseMode::FullTouchScreen);
    EXPECT_EQ(again->BluetoothMode(), TBluetoothMode::BluetoothExtern);
    EXPECT_EQ(again->GalleryProCoeff(), 0.1 + 0.2);
    EXPECT_EQ(again->PopupHelpOpened(), QStringLiteral("a;b"));
}

// --- setters, without any file

class ConfigKeysTest : public ::testing::Test {
protected:
    // The using-declaration makes ClearDirty callable from the tests, which need a clean object
    // without going through a load or a save.
    struct Bare : TConfig {
        Bare() = default;
        using TConfig::ClearDirty;
    };
    Bare fCfg;
};

TEST_F(ConfigKeysTest, ANewObjectIsDirty)
{
    // A constructed object has not been written anywhere yet. Tests of the dirty flag therefore
    // have to clear it first, or they would see this initial state instead of the effect of a
    // setter.
    EXPECT_TRUE(fCfg.IsDirty());
}

// The setter and getter are held as member pointers, so one loop can run the same check on
// different keys.
struct ClampCase {
    const char* name;
    void (TConfig::*set)(float);
    float (TConfig::*get)() const;
    float value;
    float expected;
};

TEST_F(ConfigKeysTest, SizeKeysAreClamped)
{
    // Zoom runs from 50 to 150 and the thumbnail sizes up to 400, with 50 as the lower end where
    // it is tested. The last case sits exactly on the limit and must come back unchanged.
    const ClampCase cases[] = {
        { "zoom below", &TConfig::SetZoomFactor, &TConfig::ZoomFactor, 20, 50 },
        { "zoom above", &TConfig::SetZoomFactor, &TConfig::ZoomFactor, 151, 150 },
        { "zoom inside", &TConfig::SetZoomFactor, &TConfig::ZoomFactor, 120.5f, 120.5f },
        { "thumbnails above", &TConfig::SetThumbnailsFactor, &TConfig::ThumbnailsFactor, 1000, 400 },
        { "thumbnails below", &TConfig::SetThumbnailsFactor, &TConfig::ThumbnailsFactor, 49.9f, 50 },
        { "big thumbnails above", &TConfig::SetThumbnailsBigFactor, &TConfig::ThumbnailsBigFactor, 401, 400 },
        { "overview thumbnails", &TConfig::SetThumbnailsOvwFactor, &TConfig::ThumbnailsOvwFactor, 400, 400 },
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        (fCfg.*c.set)(c.value);
        EXPECT_EQ((fCfg.*c.get)(), c.expected);
    }
}

struct DirtyCase {
    const char* name;
    // Runs before the flag is cleared, so it sets the starting value without influencing the
    // result. Cases with an empty function start from the default.
    std::function<void(TConfig&)> prepare;
    std::function<void(TConfig&)> change;
    bool dirty;
};

TEST_F(ConfigKeysTest, OnlyAChangedValueMarksTheObjectDirty)
{
    // Where the comparison happens matters. Zoom 200 clamps to the current 150 and still marks the
    // object dirty, since the value differs before clamping. Log level 286 is reduced to its low
    // byte, 30, which equals the default, so it stays clean. Language is compared with regard to
    // case. SetPopupHelpOpened leaves the object clean even when the text changes, while
    // popupHelpOpenedListAdd marks it dirty.
    const DirtyCase cases[] = {
        { "same language", [](TConfig& c) { c.SetLanguage("fr"); }, [](TConfig& c) { c.SetLanguage("fr"); }, false },
        { "language in other case", [](TConfig& c) { c.SetLanguage("fr"); }, [](TConfig& c) { c.SetLanguage("FR"); },
          true },
        { "same flag", [](TConfig&) { }, [](TConfig& c) { c.SetAutoLogin(true); }, false },
        { "other flag", [](TConfig&) { }, [](TConfig& c) { c.SetAutoLogin(false); }, true },
        { "same mode", [](TConfig&) { }, [](TConfig& c) { c.SetQzuseMode(TQzUseMode::Std); }, false },
        { "zoom clamping to the current value", [](TConfig& c) { c.SetZoomFactor(150); },
          [](TConfig& c) { c.SetZoomFactor(200); }, true },
        { "same zoom", [](TConfig& c) { c.SetZoomFactor(150); }, [](TConfig& c) { c.SetZoomFactor(150); }, false },
        { "log level same low byte", [](TConfig&) { }, [](TConfig& c) { c.SetLogFileLevel(256 + 30); }, false },
        { "help popups written", [](TConfig&) { }, [](TConfig& c) { c.SetPopupHelpOpened("a;b"); }, false },
        { "help popup added", [](TConfig&) { }, [](TConfig& c) { c.popupHelpOpenedListAdd("a"); }, true },
        { "same coefficient", [](TConfig&) { }, [](TConfig& c) { c.SetGalleryProCoeff(1.0); }, false },
    };
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case keeps values set by one case from becoming the starting point of
        // the next.
        Bare cfg;
        c.prepare(cfg);
        cfg.ClearDirty();
        c.change(cfg);
        EXPECT_EQ(cfg.IsDirty(), c.dirty);
    }
}

TEST_F(ConfigKeysTest, LogLevelKeepsTheLowByte)
{
    // 261 is 256 + 5, and the part above the low byte is dropped rather than clamped to 255.
    fCfg.SetLogFileLevel(256 + 5);
    EXPECT_EQ(fCfg.LogFileLevel(), 5);
}

TEST_F(ConfigKeysTest, LoginOrPasswordFilledNeedsBoth)
{
    // True needs a log-in and a password together; either one alone is not enough, and emptying
    // the log-in later turns the answer back to false.
    EXPECT_FALSE(fCfg.IsLoginOrPasswordFilled());
    fCfg.SetLogin(QStringLiteral("shop"));
    EXPECT_FALSE(fCfg.IsLoginOrPasswordFilled());
    fCfg.SetPassword(QStringLiteral("pwd"));
    EXPECT_TRUE(fCfg.IsLoginOrPasswordFilled());
    fCfg.SetLogin(QString());
    EXPECT_FALSE(fCfg.IsLoginOrPasswordFilled());
}

TEST_F(ConfigKeysTest, HelpPopupKeysAreJoinedWithSemicolons)
{
    fCfg.SetPopupHelpOpened(QStringLiteral("cart;crop"));
    EXPECT_EQ(fCfg.getPopupHelpOpenedList(), QStringList({ "cart", "crop" }));
    EXPECT_EQ(fCfg.PopupHelpOpened(), QStringLiteral("cart;crop"));
    // The empty entry between the two semicolons is kept, so splitting and joining give back the
    // same text.
    fCfg.SetPopupHelpOpened(QStringLiteral("a;;b"));
    EXPECT_EQ(fCfg.getPopupHelpOpenedList(), QStringList({ "a", "", "b" }));
    // Adding does not look for an existing entry: "a" is appended a second time, and a caller that
    // wants it once has to check the list first.
    fCfg.popupHelpOpenedListAdd(QStringLiteral("a"));
    EXPECT_EQ(fCfg.PopupHelpOpened(), QStringLiteral("a;;b;a"));
    fCfg.SetPopupHelpOpened(QString());
    // An empty text means no entries. A plain split would give a list with one empty string
    // instead.
    EXPECT_TRUE(fCfg.getPopupHelpOpenedList().isEmpty());
}

} // namespace
