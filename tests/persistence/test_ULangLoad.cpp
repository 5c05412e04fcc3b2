/*
 * Runs the language load against a fake host that plays both the lab and the main window and
 * records what it is asked. A load finds its texts in the built-in files, the cache folder or the
 * lab, then reports the code through LanguageSet() and switches the texts through ApplySwitch().
 * The tests check these records, the files left in the cache folder and the text of
 * LangTexts::Shell::Yes. The pending switch, the applied texts, the list path and the list's
 * update flag are static, so the fixture sets or resets them around each test.
 */
#include "ULangLoad.h"

#include "UAppExceptions.h"
#include "ULangTexts.h"
#include "ULanguages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Stands for a lost connection: IsNetError() of the fake host accepts this type only, so a plain
// Exception counts as another kind of failure.
class ENetDown : public Exception {
public:
    using Exception::Exception;
};

// The lab and the main window as the language load sees them.
class FakeHost : public ILangLoadHost {
public:
    QString CacheFolder() override { return folder; }
    bool IsOnline() override { return online; }
    std::vector<TLangChoice> GetLangChoices() override
    {
        // Counted before the fault can throw, so failed requests count as well.
        ++choiceCalls;
        if (fault)
            fault();
        return labChoices;
    }
    // Plays the lab: null means that it has no such part or nothing newer than since. Parts are
    // stored under the upper-case code, so "de" finds the entry "DE".
    std::unique_ptr<TLangDico> GetLangDico(int appId, const QString& iso, const std::optional<QDateTime>& since) override
    {
        asked.push_back({ appId, since });
        if (fault)
            fault();
        auto it = lab.find({ appId, iso.toUpper() });
        // A part dated exactly since is not newer and gives null. With labIgnoresSince the date is
        // disregarded and an old part is handed out all the same.
        if (it == lab.end() || (since && it->second.LastUpdate && *it->second.LastUpdate <= *since && !labIgnoresSince))
            return nullptr;
        return std::make_unique<TLangDico>(it->second);
    }
    bool IsNetError(const std::exception& e) override { return dynamic_cast<const ENetDown*>(&e) != nullptr; }
    void LanguageSet(const QString& iso, bool save) override { sets.push_back(iso + (save ? "+save" : "")); }
    void ApplySwitch(const QString&) override
    {
        ++switches;
        // There are no widgets here, so the switch gets an empty callback and changes only the
        // text constants.
        TLangSwitch::Apply({});
    }

    QString folder;
    bool online = false;
    bool labIgnoresSince = false;
    // Empty means no fault; otherwise it is called inside both lab requests and throws from there.
    std::function<void()> fault;
    std::vector<TLangChoice> labChoices;
    std::map<std::pair<int, QString>, TLangDico> lab;
    std::vector<std::pair<int, std::optional<QDateTime>>> asked;
    QStringList sets;
    int switches = 0;
    int choiceCalls = 0;
};

TLangDico labDico(const QString& iso, const QDateTime& when, const QString& yes)
{
    TLangDico d;
    d.IsoCode = iso;
    d.LastUpdate = when;
    d.Translations = { { QStringLiteral("Yes"), yes } };
    return d;
}

class LangLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.folder = dir.path() + QLatin1Char('/');
        // The flag is static and a successful online load clears it, so each test starts as if the
        // list had not been asked for yet.
        TLanguages::setLanguagesListToUpdate(true);
    }
    void TearDown() override
    {
        TLangSwitch::ClearPending();
        TLangSwitch::Restore({});
        TLanguages::SetLanguagesListPath(QString());
    }
    QTemporaryDir dir;
    FakeHost host;
    TLanguages lg;
};

} // namespace

TEST_F(LangLoad, OfflineLoadsBuiltInAndConfirmsTheCode)
{
    // The question mark marks a code that is not confirmed yet. Once its dictionary is found, the
    // code is reported without the mark and with the request to save it.
    EXPECT_TRUE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("?de"), true, false));
    EXPECT_EQ(host.sets, QStringList { QStringLiteral("de+save") });
    EXPECT_EQ(host.switches, 1);
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Ja"));
    EXPECT_TRUE(QFile::exists(host.folder + QStringLiteral("langapp_de.xml")));
    EXPECT_TRUE(host.asked.empty());
}

TEST_F(LangLoad, UnconfirmedCodeWithoutDictionaryFallsBackToEnglishQuietly)
{
    // The code is unconfirmed, so the load answers false and saves English instead of raising,
    // although the language is required.
    EXPECT_FALSE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("?xx"), true, false));
    EXPECT_EQ(host.sets, QStringList { QStringLiteral("en+save") });
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Yes"));
}

TEST_F(LangLoad, ConfirmedCodeWithoutDictionaryShowsTheMessage)
{
    struct Case { const char* name; bool online; QString message; } cases[] = {
        { "off line", false, QStringLiteral("No translation found for language \"xx\".\nPlease connect to internet.") },
        { "on line", true, QStringLiteral("Translations are not yet available for language \"xx\".\nPlease retry later.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.online = c.online;
        // Both cases share one host, so the first case's record has to go before the second load.
        host.sets.clear();
        try {
            TLangLoad::LanguageLoad(host, lg, QStringLiteral("xx"), true, false);
            ADD_FAILURE() << "no exception";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Checked after the exception was caught: English was already set when it was raised, and
        // without "+save" the stored choice stays as it is.
        EXPECT_EQ(host.sets, QStringList { QStringLiteral("en") }) << "English loaded first, not saved";
    }
}

TEST_F(LangLoad, NotRequiredMissingLanguageAnswersFalse)
{
    // With the fourth argument false, a missing language is no error: no exception, no switch and
    // no fallback to English.
    EXPECT_FALSE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("xx"), false, true));
    EXPECT_EQ(host.switches, 0);
}

TEST_F(LangLoad, NewerLabPartIsSavedAndApplied)
{
    host.online = true;
    host.labChoices = { { QStringLiteral("English"), QStringLiteral("en") }, { QStringLiteral("Deutsch"), QStringLiteral("de") } };
    // Only part 4 exists in the lab. Part 0 is asked first and gives null, so it has to come from
    // the local files.
    host.lab[{ 4, QStringLiteral("DE") }] = labDico(QStringLiteral("DE"), QDateTime(QDate(2024, 1, 11), QTime(9, 30), Qt::UTC), QStringLiteral("Jawohl"));
    EXPECT_TRUE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("de"), true, true));
    EXPECT_EQ(host.switches, 1);
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Jawohl"));
    // A single translation shows that the saved file holds the lab's part alone, not merged with
    // the built-in texts.
    EXPECT_EQ(TLangTools::XmlLoadLang(host.folder + QStringLiteral("langapp_de.xml"))->Translations.size(), 1u);
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[0].first, 0);
    EXPECT_TRUE(host.asked[0].second.has_value()) << "the local part's date is sent";
    EXPECT_FALSE(TLanguages::isLanguagesListToUpdate());
    TLanguages saved;
    saved.loadFromXmlFile(host.folder + QStringLiteral("lang_choices.xml"), false);
    EXPECT_EQ(saved.Choices().size(), 2u);

    // Nothing newer: no switch when only changes are applied.
    host.switches = 0;
    // The saved part now carries the lab's own date, 2024-01-11 09:30, so the lab has nothing
    // newer and answers null.
    EXPECT_TRUE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("de"), true, true));
    EXPECT_EQ(host.switches, 0);
    EXPECT_EQ(host.choiceCalls, 1) << "the list is asked once per run";
}

TEST_F(LangLoad, OlderLabAnswerIsDropped)
{
    host.online = true;
    // Makes the lab hand out its part of 1 January although the local one dates from 1 March, so
    // the load itself has to compare the dates.
    host.labIgnoresSince = true;
    TLangTools::SaveLangToXmlFile(labDico(QStringLiteral("DE"), QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Ja!")),
                                  host.folder, QStringLiteral("de"), 4);
    QFile::copy(TLangTools::ResourcePath(QStringLiteral("langapp_de")), host.folder + QStringLiteral("langapp_de.xmlres"));
    host.lab[{ 4, QStringLiteral("DE") }] = labDico(QStringLiteral("DE"), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Alt"));
    EXPECT_TRUE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("de"), true, true));
    EXPECT_EQ(host.switches, 0);
    EXPECT_EQ(TLangTools::XmlLoadLang(host.folder + QStringLiteral("langapp_de.xml"))->Translations[0].TranslatedString, QStringLiteral("Ja!"));
}

TEST_F(LangLoad, NetworkFailureGoesOfflineQuietlyOtherFailuresAreWrapped)
{
    host.online = true;
    host.fault = [] { throw ENetDown(QStringLiteral("no route")); };
    // A network error is no failure for the caller: the load goes on with the local French texts
    // and answers true.
    EXPECT_TRUE(TLangLoad::LanguageLoad(host, lg, QStringLiteral("fr"), true, false));
    EXPECT_EQ(host.asked.size(), 1u) << "the second part is not asked";
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Oui"));

    host.fault = [] { throw Exception(QStringLiteral("bad reply")); };
    // Keeps the list request out of this step, since the same fault would also throw from
    // GetLangChoices().
    TLanguages::setLanguagesListToUpdate(false);
    try {
        TLangLoad::LanguageLoad(host, lg, QStringLiteral("fr"), true, false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Loading language FR failure!"));
        // The original error travels inside the wrapper, so the cause is still there for whoever
        // catches it.
        ASSERT_TRUE(e.InnerException());
        EXPECT_THROW(std::rethrow_exception(e.InnerException()), Exception);
    }
    // A dictionary left pending after a failed load could be applied by a later switch.
    EXPECT_FALSE(TLangSwitch::HasPending());
}

TEST_F(LangLoad, OfferedLanguagesFallBackInOrder)
{
    // Relies on an empty list path, which TearDown() restores after each test.
    TLanguages none;
    EXPECT_EQ(none.getLanguages().size(), 9u) << "no path yet: the last-resort list";
    TLanguages::SetLanguagesListPath(host.folder + QStringLiteral("lang_choices.xml"));
    TLanguages builtIn;
    const auto& list = builtIn.getLanguages();
    ASSERT_EQ(list.size(), 15u);
    // The trailing space belongs to the expected name; the comparison is exact.
    EXPECT_EQ(list[7].DisplayName, QStringLiteral("русский "));
    EXPECT_EQ(list[6].IsoCode, QStringLiteral("zh-CN"));
    EXPECT_TRUE(QFile::exists(host.folder + QStringLiteral("lang_choices.xmlres")));
}
