/*
 * Checks the helpers of TLangTools: paths and locales derived from a language code, the texts Qt
 * draws itself, the XML dictionaries on disk and the merge of two dictionaries into one lookup.
 * The disk tests build their path with GetLangFilePath, save or load through it in a temporary
 * folder, then read the file back. A dictionary of a single item stands for the user's cache, and
 * one of more than 400 for the built-in texts, so the size tells which was chosen. Qt's own texts
 * are shared by the whole application, so the test that switches them ends in English.
 */
#include "UlangDico.h"

#include "TestSupport.h"
#include "UAppExceptions.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The items come by value and are moved in, so a call can pass a braced list. Without a date,
// LastUpdate receives std::nullopt.
TLangDico dico(const QString& iso, std::vector<TLangTranslation> items, std::optional<QDateTime> last = std::nullopt)
{
    TLangDico d;
    d.IsoCode = iso;
    d.LastUpdate = last;
    d.Translations = std::move(items);
    return d;
}

} // namespace

TEST(TLangTools, FileIdsAndPaths)
{
    // The code is lower-cased and its dash becomes an underscore: "zh-CN" with kind 4 gives
    // langapp_zh_cn.xml. Kind 0 selects langcom, while 4 and 7 both give langapp. The flag appends
    // "res" to the whole name, hence .xmlres.
    struct Case { const char* name; QString iso; int kind; bool res; QString expected; } cases[] = {
        { "app part, region code", QStringLiteral("zh-CN"), 4, false, QStringLiteral("/c/langapp_zh_cn.xml") },
        { "common part, upper case", QStringLiteral("DE"), 0, false, QStringLiteral("/c/langcom_de.xml") },
        { "any other kind is the app part", QStringLiteral("fr"), 7, true, QStringLiteral("/c/langapp_fr.xmlres") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLangTools::GetLangFilePath(QStringLiteral("/c/"), c.iso, c.kind, c.res), c.expected);
    }
}

// Each lab language code brings its own decimal separator and date format:
// the photo lists' dates and the prices follow the customer's language.
// The dialogs Qt draws itself (the home program's "Add Photos" dialog) speak
// the customer's language too; a language the system has no Qt texts for
// falls back to English, and English drops the previous language's.
TEST(TLangTools, QtsOwnTextsFollowTheLanguage)
{
    // Lambdas rather than stored strings: the lookup has to run again after each switch to see the
    // texts then installed.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    struct Case {
        const char* iso;
        // A null here still demands a text other than "Cancel", whereas a null lookIn is not
        // checked at all.
        const char* cancel;
        const char* lookIn;
    } cases[] = {
        { "de", "Abbrechen", "Suchen in:" },
        { "ES", "Cancelar", nullptr },
        { "fr", "Annuler", nullptr },
        { "JA", nullptr, nullptr },
        { "en", "Cancel", "Look in:" },
        { "MS", "Cancel", "Look in:" },
        { "DK", "Annuller", nullptr },
        { "xx", "Cancel", "Look in:" },
    };
    // The order matters. "en" comes right after Japanese and "xx" right after Danish, so a
    // translation left installed from the previous row would show as a wrong "Cancel".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        TLangTools::QtTextsUse(QString::fromLatin1(c.iso));
        if (c.cancel)
            EXPECT_EQ(cancel().toStdString(), c.cancel);
        else
            EXPECT_NE(cancel(), QStringLiteral("Cancel"));
        if (c.lookIn)
            EXPECT_EQ(lookIn().toStdString(), c.lookIn);
    }
    // Later tests in the same process would otherwise start with whatever language the last row
    // left.
    TLangTools::QtTextsUse(QStringLiteral("en"));
}

TEST(TLangTools, LocaleOfEachLabLanguage)
{
    // Upper and lower case are both accepted, "JA" and "jp" both lead to Japanese, and a leading
    // question mark is ignored, as "?fr" shows. "DK" and "gr" are the codes used here for Danish
    // and Greek.
    struct Case {
        const char* iso;
        QLocale::Language language;
        const char* decimalPoint;
        const char* shortDate; // 14 June 2024
    } cases[] = {
        { "en", QLocale::English, ".", "14/06/2024" },
        { "fr", QLocale::French, ",", "14/06/2024" },
        { "de", QLocale::German, ",", "14.06.24" },
        { "ES", QLocale::Spanish, ",", "14/6/24" },
        { "DK", QLocale::Danish, ",", "14.06.2024" },
        { "gr", QLocale::Greek, ",", "14/6/24" },
        { "JA", QLocale::Japanese, ".", "2024/06/14" },
        { "jp", QLocale::Japanese, ".", "2024/06/14" },
        { "zh-TW", QLocale::Chinese, ".", "2024/6/14" },
        { "?fr", QLocale::French, ",", "14/06/2024" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        const QLocale l = TLangTools::LocaleOf(QString::fromLatin1(c.iso));
        EXPECT_EQ(l.language(), c.language);
        EXPECT_EQ(l.decimalPoint(), QString::fromLatin1(c.decimalPoint));
        // The expected dates come from Qt's own locale data, so a change of Qt may alter them
        // without any change in LocaleOf.
        EXPECT_EQ(l.toString(QDate(2024, 6, 14), QLocale::ShortFormat), QString::fromLatin1(c.shortDate));
    }
    // The C locale is a fixed answer, so an unknown code does not pick up the settings of the
    // machine running the test.
    EXPECT_EQ(TLangTools::LocaleOf(QStringLiteral("xx")), QLocale::c()) << "an unknown code";
}

TEST(TLangTools, FirstRunCreatesCacheFromBuiltInAndKeepsCopies)
{
    QTemporaryDir dir;
    // The folder carries its trailing slash because the file checks below append the names
    // directly to it.
    const QString folder = dir.path() + QLatin1Char('/');
    auto app = TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("de"), 4);
    auto com = TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("de"), 0);
    // Stops here on a missing dictionary, since app is dereferenced next.
    ASSERT_TRUE(app && com);
    EXPECT_GT(app->Translations.size(), 400u);
    // Each load leaves two files: the .xml cache and the .xmlres copy. Two kinds loaded make four
    // files.
    for (const char* f : { "langapp_de.xml", "langcom_de.xml", "langapp_de.xmlres", "langcom_de.xmlres" })
        EXPECT_TRUE(QFile::exists(folder + QLatin1String(f))) << f;
    // An unknown language yields an empty result, not an exception, so callers have to test what
    // they get.
    EXPECT_FALSE(TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("xx"), 4)) << "no dictionary at all";
}

TEST(TLangTools, BuiltInAppPartReplacesOlderCacheOncePerVersion)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString cache = TLangTools::GetLangFilePath(folder, QStringLiteral("fr"), 4, false);
    // A cache newer than the built-in copy stays in use.
    const QDateTime newer(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    TLangTools::XmlSaveLang(dico(QStringLiteral("FR"), { { QStringLiteral("Yes"), QStringLiteral("Oui!") } }, newer), cache);
    auto d = TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("fr"), 4);
    ASSERT_EQ(d->Translations.size(), 1u);
    // The .xmlres copy is written even though the cache won; its presence is what later holds off
    // another comparison.
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("res")));

    // Older than the built-in one: only compared again after the copies are
    // cleaned (a new program version).
    const QDateTime older(QDate(1899, 12, 29), QTime(0, 0), Qt::UTC);
    TLangTools::XmlSaveLang(dico(QStringLiteral("FR"), { { QStringLiteral("Yes"), QStringLiteral("Oui!") } }, older), cache);
    // The cache is now the older one, yet its single item is still returned, because the .xmlres
    // copy from the first load is in place.
    EXPECT_EQ(TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("fr"), 4)->Translations.size(), 1u);
    // With the .xmlres copy gone, the next load compares the dates again and the built-in
    // dictionary wins.
    TLangTools::CleanLangFileFromRes(folder);
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("res")));
    EXPECT_GT(TLangTools::LoadLangFromXmlFile(folder, QStringLiteral("fr"), 4)->Translations.size(), 400u);
    // Reads the cache file directly, to prove that the built-in texts were written to disk and not
    // merely returned.
    EXPECT_GT(TLangTools::XmlLoadLang(cache)->Translations.size(), 400u) << "cache replaced";
}

TEST(TLangTools, SaveLoadRoundTripKeepsEveryCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xml"));
    // The 789 milliseconds are deliberate: the comparison after loading fails if the saved date is
    // cut to whole seconds.
    const QDateTime when(QDate(2023, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    // Each item carries its own hazard: line ends and outer blanks, XML special characters, the
    // duplicate marker, a control character. The last literal is split because "\x07b" would be
    // read as one longer hexadecimal escape.
    const TLangDico in = dico(QStringLiteral("zh-CN"),
                              { { QStringLiteral("Line 1\r\nLine 2  "), QStringLiteral(" <a> & \"b\" ") },
                                { QStringLiteral("Dup"), QStringLiteral("X") + TLangTools::DupMarker },
                                { QStringLiteral("Bell"), QStringLiteral("a\x07" "b") } },
                              when);
    TLangTools::XmlSaveLang(in, path);
    // The file has to begin with the UTF-8 byte order mark.
    EXPECT_TRUE(testsupport::readAll(path).startsWith("\xEF\xBB\xBF"));
    const auto out = TLangTools::XmlLoadLang(path);
    EXPECT_EQ(out->IsoCode, in.IsoCode);
    EXPECT_EQ(out->LastUpdate, when);
    ASSERT_EQ(out->Translations.size(), 3u);
    EXPECT_EQ(out->Translations[0].InitialString, in.Translations[0].InitialString);
    EXPECT_EQ(out->Translations[0].TranslatedString, in.Translations[0].TranslatedString);
    EXPECT_EQ(out->Translations[1].TranslatedString, in.Translations[1].TranslatedString);
    // XML 1.0 does not allow U+0007, so saving drops that character and keeps its neighbours
    // instead of failing.
    EXPECT_EQ(out->Translations[2].TranslatedString, QStringLiteral("ab")) << "not writable in XML, left out";
}

TEST(TLangTools, AFileReadAgainGivesWhatItHoldsNow)
{
    // A dictionary read before is not parsed again while its bytes stay the
    // same; any change to them (here in place, at the same size, as fast as
    // the disk's clock cannot tell) is read, and so is a read ahead file.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString path = TLangTools::GetLangFilePath(folder, QStringLiteral("fr"), TLangTools::KindCommon, false);
    // Rewrites the same file in place. The texts used are all four ASCII characters long, so the
    // size never changes. The QFile closes when the lambda ends, which puts the bytes on disk
    // before the next read.
    const auto write = [&](const QString& yes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(TLangTools::XmlLangToBytes(dico(QStringLiteral("FR"), { { QStringLiteral("Yes"), yes } })));
    };
    // Uses at(0) so that an empty dictionary throws instead of reading past the end.
    const auto yes = [&] { return TLangTools::XmlLoadLang(path)->Translations.at(0).TranslatedString; };
    write(QStringLiteral("Oui!"));
    TLangTools::ReadAhead(folder, QStringLiteral("fr"));
    EXPECT_EQ(yes(), QStringLiteral("Oui!"));
    // Each reader gets a copy of its own.
    TLangTools::XmlLoadLang(path)->Translations.at(0).TranslatedString = QStringLiteral("mine");
    EXPECT_EQ(yes(), QStringLiteral("Oui!"));
    // "Oui!" returns after "Non!", so going back to earlier bytes is covered as well as moving to
    // new ones.
    for (const QString& next : { QStringLiteral("Non!"), QStringLiteral("Oui!"), QStringLiteral("Si !") }) {
        SCOPED_TRACE(next.toStdString());
        write(next);
        EXPECT_EQ(yes(), next);
    }
    // Here the reading ahead meets a file already parsed with other content, and must not leave
    // the old text in use.
    write(QStringLiteral("Bof!"));
    TLangTools::ReadAhead(folder, QStringLiteral("fr"));
    EXPECT_EQ(yes(), QStringLiteral("Bof!"));
    // What was remembered must not answer for a file that is gone: the load raises.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_THROW(TLangTools::XmlLoadLang(path), EFOpenError);
}

TEST(TLangTools, MalformedDocumentsRaise)
{
    // "truncated" and "empty" are not complete XML. The three between them are well formed but do
    // not describe a dictionary, so an unknown element is refused rather than skipped.
    struct Case { const char* name; QByteArray bytes; } cases[] = {
        { "truncated", "<XmlSerializerV1_0><LangDico2><LangDico2.IsoCode>de" },
        { "other root object", "<XmlSerializerV1_0><TLanguages/></XmlSerializerV1_0>" },
        { "bad date", "<XmlSerializerV1_0><LangDico2><LangDico2.LastUpdate>soon</LangDico2.LastUpdate></LangDico2></XmlSerializerV1_0>" },
        { "unknown item", "<XmlSerializerV1_0><LangDico2><LangDico2.Translations><Foo/></LangDico2.Translations></LangDico2></XmlSerializerV1_0>" },
        { "empty", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW also accepts derived classes, so this fixes that an error is raised, not
        // which one.
        EXPECT_THROW(TLangTools::XmlLoadLangBytes(c.bytes, QStringLiteral("x")), Exception);
    }
}

TEST(TLangTools, TextHelpers)
{
    // trPrepare turns CR LF into LF and cuts trailing blanks, but leaves a text of blanks alone as
    // it is. trEmpty receives the raw text and counts the marker and the ideographic space as
    // nothing.
    struct Case { const char* name; QString in; QString prepared; bool empty; } cases[] = {
        { "CR LF and trailing blank", QStringLiteral("A\r\nB "), QStringLiteral("A\nB"), false },
        { "blanks alone stay", QStringLiteral("   "), QStringLiteral("   "), true },
        { "tab is not a blank", QStringLiteral("A\t"), QStringLiteral("A\t"), false },
        { "marker and ideographic space", QString(TLangTools::DupMarker) + QChar(0x3000), QString(TLangTools::DupMarker) + QChar(0x3000), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLangTools::trPrepare(c.in), c.prepared);
        EXPECT_EQ(TLangTools::trEmpty(c.in), c.empty);
    }
    // The comparison ignores the marker but respects case.
    EXPECT_TRUE(TLangTools::trEqual(QStringLiteral("Oui") + TLangTools::DupMarker, QStringLiteral("Oui")));
    EXPECT_FALSE(TLangTools::trEqual(QStringLiteral("oui"), QStringLiteral("Oui")));
}

TEST(TLangTools, PrepareMakesTranslationsUniqueAndAppWins)
{
    // "Close " loses its trailing blank and becomes the key "Close". The later "Close" is then a
    // repeated key, and its "again" is dropped.
    TLangDico app = dico(QStringLiteral("FR"), { { QStringLiteral("Close "), QStringLiteral("Fermer") },
                                                 { QStringLiteral("Shut"), QStringLiteral("Fermer") },
                                                 { QStringLiteral("Empty"), QString() },
                                                 { QStringLiteral("Close"), QStringLiteral("again") } });
    TLangDico com = dico(QStringLiteral("FR"), { { QStringLiteral("Shut"), QStringLiteral("Clore") },
                                                 { QStringLiteral("Lid"), QStringLiteral("Fermer") } });
    const TLangLookup l = TLangTools::PrepareLangDico(&app, &com);
    EXPECT_EQ(l.value(QStringLiteral("Close")), QStringLiteral("Fermer"));
    // "Fermer" is already taken by Close, so Shut gets it with one marker. The common part's
    // "Clore" is ignored because the app part has the key.
    EXPECT_EQ(l.value(QStringLiteral("Shut")), QStringLiteral("Fermer") + TLangTools::DupMarker);
    // The third use of "Fermer" gets two markers, so uniqueness holds across both dictionaries.
    EXPECT_EQ(l.value(QStringLiteral("Lid")), QStringLiteral("Fermer") + TLangTools::DupMarker + TLangTools::DupMarker);
    // An empty translation falls back to the initial string.
    EXPECT_EQ(l.value(QStringLiteral("Empty")), QStringLiteral("Empty"));
    // Six entries make four keys: the second Close and the second Shut add none.
    EXPECT_EQ(l.size(), 4);
}

TEST(TLangTools, DuplicateMarkerTakesNoRoomOnScreen)
{
    const QFontMetricsF fm(QGuiApplication::font());
    const QString text = QStringLiteral("Fermer");
    // Two markers, as on the third equal translation above. A marker with any width would shift
    // the layout of translated texts.
    EXPECT_DOUBLE_EQ(fm.horizontalAdvance(text + TLangTools::DupMarker + TLangTools::DupMarker), fm.horizontalAdvance(text));
}
