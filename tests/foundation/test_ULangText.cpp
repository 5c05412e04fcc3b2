/*
 * Checks translatable text constants: argument formatting, the {APP} placeholder, numbered
 * families, and the switch of all constants to another language. A switch runs through static
 * hooks: the translate hook maps the text a constant shows now to its new text, the pending
 * dictionary tells which family keys exist, and CollectConstTranslate applies both. As look-ups go
 * by the displayed text, a test returns to English by applying the inverted dictionary. Constants
 * outlive the test that made them, so later switches visit them too and texts must not clash
 * between tests.
 */
#include "UAppExceptions.h"
#include "ULangText.h"
#include "UTools.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

// Applies one "language switch": every constant goes through dict (texts
// missing from it stay as they are), the family keys it holds are pending.
void switchTo(const QHash<QString, QString>& dict)
{
    TLangTextBase::SetTranslateHook([dict](const QString& t) { return dict.value(t, t); });
    TLangTextBase::SetPendingDictionary([dict](const QString& key) { return dict.contains(key); });
    // Both hooks have to be set before this call, which walks the constants. They are cleared
    // afterwards so that a later collection does not use this dictionary.
    TLangTextBase::CollectConstTranslate();
    TLangTextBase::SetPendingDictionary(nullptr);
    TLangTextBase::SetTranslateHook(nullptr);
}

// The reverse of a switch: back to the English source texts.
QHash<QString, QString> inverse(const QHash<QString, QString>& dict)
{
    // The inverse is exact only while the translations differ from one another: insert overwrites,
    // so two keys with one translation would leave a single way back.
    QHash<QString, QString> inv;
    for (auto it = dict.begin(); it != dict.end(); ++it)
        inv.insert(it.value(), it.key());
    return inv;
}

} // namespace

TEST(LangText, AppPlaceholderIsTheDisplayName)
{
    struct Case {
        const char* name;
        QString source;
        QString expected;
    };
    const QString app = TAppTools::GetAppNameStrForUI();
    const Case cases[] = {
        { "one placeholder", "Update {APP}", "Update " + app },
        { "two placeholders", "{APP} is connected.\r\n{APP} is ready", app + " is connected.\r\n" + app + " is ready" },
        { "no placeholder", "Retry", "Retry" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLangText::Create(c.source).Text(), c.expected);
    }
    // With an empty name the rows above would also pass if the placeholder were merely dropped.
    EXPECT_FALSE(app.isEmpty());
}

// A key told apart by "__" ("%d __print", the singular of "%d prints")
// never shows its mark where no dictionary translates it.
TEST(LangText, AKeysMarkIsNotShownUntranslated)
{
    struct Case {
        const char* name;
        QString source;
        QVariantList args;
        QString expected;
    };
    // The last row keeps its underscores: one pair stands inside a word and the other is followed
    // by a space, so neither counts as a mark.
    const Case cases[] = {
        { "a singular count", "%d __print", { 1 }, "1 print" },
        { "a plural count", "%d __prints", { 3 }, "3 prints" },
        { "no mark", "%d prints", { 2 }, "2 prints" },
        { "underscores that are no mark", "file__name and __ alone", {}, "file__name and __ alone" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLangText::Create(c.source).Text(c.args), c.expected);
    }
}

TEST(LangText, FormatNeverRaises)
{
    struct Case {
        const char* name;
        QString text;
        QVariantList args;
        QString expected;
    };
    // Arguments that do not fit leave the text wholly unformatted: one argument for "Pages %d and
    // %d" does not even fill the first %d. In the indexed row the number before the colon picks
    // the argument, so %1:d takes the 2.
    const Case cases[] = {
        { "fits", "Page %d", { 3 }, "Page 3" },
        { "indexed", "the %0:s %1:d page", { "left", 2 }, "the left 2 page" },
        { "missing argument", "Pages %d and %d", { 3 }, "Pages %d and %d" },
        { "wrong kind", "Page %d", { "three" }, "Page %d" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLangTextBase::Format(c.text, c.args), c.expected);
        EXPECT_EQ(TLangText::Create(c.text).Text(c.args), c.expected);
    }
}

TEST(LangText, TranslationThatLostItsPlaceholderIsShownUnformatted)
{
    TLangText& t = TLangText::Create("Print %s");
    switchTo({ { "Print %s", "Tirage" } });
    // The translation has no %s to take the argument, so it is shown as it stands instead of
    // raising.
    EXPECT_EQ(t.Text({ "10x15" }), QStringLiteral("Tirage"));
    switchTo(inverse({ { "Print %s", "Tirage" } }));
    EXPECT_EQ(t.Text({ "10x15" }), QStringLiteral("Print 10x15"));
}

TEST(LangText, ExceptionKeepsTheLanguageOfItsCreation)
{
    TLangText& t = TLangText::Create("Your cart is empty, you can't complete your order");
    // The key is read before the switch, while the constant still shows its English source.
    const QHash<QString, QString> de { { t.Text(), "Ihr Warenkorb ist leer" } };
    switchTo(de);
    // Both exceptions are built while German is active and must hold that text as their own; if
    // they read the constant late, they would turn English with the switch below.
    EUser e(t);
    ECancel c(t);
    switchTo(inverse(de));
    EXPECT_EQ(e.Message(), QStringLiteral("Ihr Warenkorb ist leer"));
    EXPECT_EQ(c.Message(), QStringLiteral("Ihr Warenkorb ist leer"));
    EXPECT_EQ(EappBase(t).Message(), QStringLiteral("Your cart is empty, you can't complete your order"));
}

TEST(LangText, NumberedFamilyFollowsTheDictionary)
{
    TLangTextArray& fmt = TLangTextArray::Create("Test.Format%03d", 1, 99);
    EXPECT_EQ(fmt.MinId(), 1);
    EXPECT_EQ(fmt.MaxId(), 99);
    EXPECT_EQ(fmt.MaxMaxId(), 99);
    EXPECT_EQ(fmt.Text(7), QStringLiteral("Test.Format007")) << "before any switch a number reads its key";
    // A number outside the family's range, here 0 and 100 against 1 to 99, reads as an empty text.
    EXPECT_EQ(fmt.Text(0), QString());
    EXPECT_EQ(fmt.Text(100), QString());

    QHash<QString, QString> dict;
    // The keys run without a gap from 1 to 40; 42 is then added on its own, leaving 41 out.
    for (int i = 1; i <= 40; ++i)
        dict.insert(QStringLiteral("Test.Format%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Format %1").arg(i));
    dict.insert("Test.Format042", "Format 42");
    switchTo(dict);

    struct Case {
        qint32 id;
        QString expected;
    };
    // The family ends at the first missing key: 41 is absent, so 42 stays empty although the
    // dictionary has it.
    const Case cases[] = { { 0, "" }, { 1, "Format 1" }, { 40, "Format 40" }, { 41, "" }, { 42, "" }, { 99, "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fmt.Text(c.id), c.expected);
    }
    EXPECT_EQ(fmt.MaxId(), 40);
    // The upper limit given at creation survives the shrinking, which leaves a later dictionary
    // room to extend the family again.
    EXPECT_EQ(fmt.MaxMaxId(), 99);
    EXPECT_EQ(fmt.Text(3, { 1 }), QStringLiteral("Format 3"));

    // A later dictionary knowing 1..60 extends the family; the new numbers
    // start from their keys.
    QHash<QString, QString> back = inverse(dict);
    // Numbers 41 to 60 show no translation yet, so their entries are filed under the key, while 1
    // to 40 are filed under "Format 1" and so on.
    for (int i = 41; i <= 60; ++i)
        back.insert(QStringLiteral("Test.Format%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Formato %1").arg(i));
    // The switch look-up sees the displayed texts; the pending dictionary
    // holds the keys.
    TLangTextBase::SetTranslateHook([&](const QString& t) { return back.value(t, t); });
    TLangTextBase::SetPendingDictionary([&](const QString& key) {
        // The prefix is eleven characters long, so mid(11) leaves the digits: "Test.Format060"
        // gives 60 and is known, 061 gives 61 and ends the family.
        return key.startsWith(QLatin1String("Test.Format")) && key.mid(11).toInt() <= 60;
    });
    TLangTextBase::CollectConstTranslate();
    TLangTextBase::SetPendingDictionary(nullptr);
    TLangTextBase::SetTranslateHook(nullptr);
    EXPECT_EQ(fmt.MaxId(), 60);
    EXPECT_EQ(fmt.Text(40), QStringLiteral("Test.Format040"));
    EXPECT_EQ(fmt.Text(41), QStringLiteral("Formato 41"));
    EXPECT_EQ(fmt.Text(60), QStringLiteral("Formato 60"));
    EXPECT_EQ(fmt.Text(61), QString());
}

TEST(LangText, TranslatesInCreationOrder)
{
    // A prefix of its own keeps the check apart from constants of earlier
    // runs of the test (the global list keeps every constant).
    static int run = 0;
    const QString p = QStringLiteral("Order%1.").arg(++run);
    TLangText& a = TLangText::Create(p + "First");
    TLangTextArray& b = TLangTextArray::Create(p + "Second%03d", 1, 2);
    TLangText& c = TLangText::Create(p + "Third");
    QStringList seen;
    // The hook records the texts in the order it is asked and returns them unchanged, so the
    // collection alters nothing.
    TLangTextBase::SetTranslateHook([&](const QString& t) {
        if (t.startsWith(p))
            seen << t;
        return t;
    });
    TLangTextBase::CollectConstTranslate();
    TLangTextBase::SetTranslateHook(nullptr);
    // The family is visited at its own place between the two single texts, number by number.
    EXPECT_EQ(seen, (QStringList { p + "First", p + "Second001", p + "Second002", p + "Third" }));
    EXPECT_EQ(a.Text(), p + "First");
    EXPECT_EQ(b.Text(2), p + "Second002");
    EXPECT_EQ(c.Text(), p + "Third");
}

// Worker threads read texts while the main thread switches language: every
// read is one whole text of one language.
TEST(LangText, ReadersNeverSeeAHalfSwitchedText)
{
    const QString en = QStringLiteral("Please reinsert/reconnect your usb key/smartphone/...\r\n{APP} needs it");
    const QString fr = QStringLiteral("Veuillez reconnecter votre clé usb/smartphone/...\r\n{APP} en a besoin");
    TLangText& t = TLangText::Create(en);
    TLangTextArray& fam = TLangTextArray::Create("Race.Type%03d", 1, 3);
    const QString app = TAppTools::GetAppNameStrForUI();
    // Texts are compared as read, with the placeholder already filled in, so the allowed set needs
    // the same replacement.
    const QSet<QString> allowed { QString(en).replace("{APP}", app), QString(fr).replace("{APP}", app) };

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::atomic<int> reads { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (!allowed.contains(t.Text()))
                    ++bad;
                const QString f = fam.Text(2);
                if (f != QLatin1String("Race.Type002") && f != QLatin1String("Type deux"))
                    ++bad;
                ++reads;
            }
        });
    const QHash<QString, QString> toFr { { en, fr }, { "Race.Type001", "Type un" }, { "Race.Type002", "Type deux" },
                                         { "Race.Type003", "Type trois" } };
    // The inverse is keyed by the French texts and no longer holds "Race.Type001", which is why
    // the pending check below asks toFr in both directions.
    const QHash<QString, QString> toEn = inverse(toFr);
    // The dictionary being applied always knows the family's keys.
    TLangTextBase::SetPendingDictionary([&](const QString& key) { return toFr.contains(key); });
    for (int i = 0; i < 200; ++i) {
        // Each switch waits for the readers to have read since the last one, so
        // reads and switches interleave even on a single busy core.
        for (const int seen = reads.load(); reads.load() == seen;)
            std::this_thread::yield();
        // Even rounds go to French and odd ones back. The last round is 199, so the run ends in
        // English, as the final check expects.
        const QHash<QString, QString>& dict = i % 2 == 0 ? toFr : toEn;
        TLangTextBase::SetTranslateHook([&](const QString& s) { return dict.value(s, s); });
        TLangTextBase::CollectConstTranslate();
    }
    // The hooks hold references to local variables and must be gone before the test returns.
    TLangTextBase::SetTranslateHook(nullptr);
    TLangTextBase::SetPendingDictionary(nullptr);
    // The readers loop until they see this flag, so join would never return without it.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(t.Text(), QString(en).replace("{APP}", app));
}
