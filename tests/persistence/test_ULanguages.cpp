/*
 * Switches the text constants and a list of strings standing for a screen from one language to
 * another and compares what comes out. A dictionary goes through PrepareLangDico, waits in
 * TLangSwitch after SetPending and takes effect in Apply, whose callback sends the shown strings
 * through TLangTextBase::Translate. That state is shared by the whole process, so the slot must be
 * emptied before the next SetPending, and the fixture puts the built-in texts back after each
 * test.
 */
#include "ULanguages.h"

#include "UAppExceptions.h"
#include "ULangTexts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class LangSwitch : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Some tests leave a dictionary pending, and the next SetPending would throw if it were
        // still there.
        TLangSwitch::ClearPending();
        TLangSwitch::Restore({});
    }

    // Loads the built-in parts of a language and applies them; returns the
    // texts a fake screen shows after the switch.
    void switchTo(const QString& code)
    {
        auto app = TLangTools::LoadLangFromXmlFile(fFolder, code, TLangTools::KindApp);
        auto com = TLangTools::LoadLangFromXmlFile(fFolder, code, TLangTools::KindCommon);
        // A failing assertion here leaves only switchTo; the calling test goes on and fails at its
        // next comparison.
        ASSERT_TRUE(app && com);
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(app.get(), com.get()));
        TLangSwitch::Apply([this] {
            // The shown text itself is overwritten, so the next switch starts from German or
            // French and has to find the English source again.
            for (QString& s : fScreen)
                s = TLangTextBase::Translate(s);
        });
        TLangSwitch::ClearPending();
    }

    QTemporaryDir fDir;
    // Built from fDir, which therefore has to be declared first.
    QString fFolder = fDir.path() + QLatin1Char('/');
    QStringList fScreen { QStringLiteral("Cancel"), QStringLiteral("Yes") };
};

} // namespace

TEST_F(LangSwitch, EnglishGermanFrenchRetranslatesConstantsAndScreen)
{
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Yes"));
    switchTo(QStringLiteral("de"));
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Ja"));
    EXPECT_EQ(fScreen.at(1), QStringLiteral("Ja"));
    const QString germanCancel = fScreen.at(0);
    EXPECT_NE(germanCancel, QStringLiteral("Cancel"));

    switchTo(QStringLiteral("fr"));
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Oui"));
    EXPECT_EQ(fScreen.at(1), QStringLiteral("Oui")) << "a German text on screen becomes French";
    EXPECT_EQ(LangTexts::Catalogue::PrintFormats.Text(2), QStringLiteral("10 x 15 cm"));
    EXPECT_EQ(LangTexts::Order::PaperTypes.Text(1), QStringLiteral("Brillant"));
    EXPECT_EQ(LangTexts::Order::PaperTypes.MaxId(), 3) << "the family ends at the dictionary's last number";

    TLangSwitch::Restore([this] {
        for (QString& s : fScreen)
            s = TLangTextBase::Translate(s);
    });
    EXPECT_EQ(LangTexts::Shell::Yes.Text(), QStringLiteral("Yes"));
    // Without a dictionary the family runs up to 47 and entry 1 shows its own key; the French
    // dictionary had cut it to 3.
    EXPECT_EQ(LangTexts::Order::PaperTypes.MaxId(), 47);
    EXPECT_EQ(LangTexts::Order::PaperTypes.Text(1), QStringLiteral("Common.GroupeProduitPhotographe.Tirages.TypePapier001"));
    EXPECT_EQ(fScreen, (QStringList { QStringLiteral("Cancel"), QStringLiteral("Yes") }));
}

TEST_F(LangSwitch, SharedTranslationsSwitchBackToTheirOwnSource)
{
    // Two sources with one German translation: each finds its way back.
    fScreen = { QStringLiteral("Close"), QStringLiteral("Shut"), QStringLiteral("Untranslated") };
    TLangDico de;
    de.Translations = { { QStringLiteral("Close"), QStringLiteral("Schließen") }, { QStringLiteral("Shut"), QStringLiteral("Schließen") } };
    TLangDico fr;
    fr.Translations = { { QStringLiteral("Close"), QStringLiteral("Fermer") }, { QStringLiteral("Shut"), QStringLiteral("Clore") } };
    auto apply = [this](TLangDico& d) {
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(&d, nullptr));
        TLangSwitch::Apply([this] {
            for (QString& s : fScreen)
                s = TLangTextBase::Translate(s);
        });
        TLangSwitch::ClearPending();
    };
    apply(de);
    // Close already has the plain German word, so Shut gets the marker behind it; without that
    // difference the French switch could not tell which source a shown text came from.
    EXPECT_EQ(fScreen.at(1), QStringLiteral("Schließen") + TLangTools::DupMarker);
    apply(fr);
    EXPECT_EQ(fScreen, (QStringList { QStringLiteral("Fermer"), QStringLiteral("Clore"), QStringLiteral("Untranslated") }));
}

// Texts made where they are first needed (a screen built after the switch)
// start in the language in force, follow the next switch and go back to
// English with the built-in texts.
TEST_F(LangSwitch, AConstantCreatedAfterTheSwitchStartsInTheLanguageInForce)
{
    TLangDico de;
    de.Translations = { { QStringLiteral("Late text for the cart"), QStringLiteral("Später Text") } };
    TLangDico fr;
    fr.Translations = { { QStringLiteral("Late text for the cart"), QStringLiteral("Texte tardif") } };
    // Passes no screen callback, so only the constants follow the switch.
    auto apply = [](TLangDico& d) {
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(&d, nullptr));
        TLangSwitch::Apply({});
        TLangSwitch::ClearPending();
    };
    apply(de);
    TLangText& late = TLangText::Named(QStringLiteral("Late text for the cart"));
    EXPECT_EQ(late.Text(), QStringLiteral("Später Text"));
    EXPECT_EQ(&TLangText::Named(QStringLiteral("Late text for the cart")), &late) << "one constant per text";
    EXPECT_EQ(TLangText::Named(QStringLiteral("Late text nobody translated")).Text(),
              QStringLiteral("Late text nobody translated"));

    apply(fr);
    EXPECT_EQ(late.Text(), QStringLiteral("Texte tardif")) << "the German text found its source again";

    TLangSwitch::Restore({});
    EXPECT_EQ(late.Text(), QStringLiteral("Late text for the cart"));
    EXPECT_EQ(TLangText::Named(QStringLiteral("Late text made in English")).Text(),
              QStringLiteral("Late text made in English"));
}

TEST_F(LangSwitch, SecondPendingDictionaryIsRefused)
{
    // A default-constructed dictionary fills the slot too, which is why the second call throws.
    TLangSwitch::SetPending({});
    try {
        TLangSwitch::SetPending({});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TCtrlPopupLangText.AsyncLanguageLoad: unexpected state"));
    }
}

TEST_F(LangSwitch, FailingRestyleStillRemovesTheHook)
{
    TLangSwitch::SetPending({});
    // Apply lets the callback's exception through, and the hook must be gone by then, or later
    // Translate calls would still go through it.
    EXPECT_THROW(TLangSwitch::Apply([] { throw Exception(QStringLiteral("boom")); }), Exception);
    EXPECT_FALSE(TLangTextBase::HasTranslateHook());
}

TEST_F(LangSwitch, CollectSeesSourcesAndLeavesTheScreenAlone)
{
    switchTo(QStringLiteral("de"));
    const QStringList before = fScreen;
    // The screen is German at this point: Collect runs the same callback, but Translate hands back
    // the text it was given, while the English source is noted in the result.
    const QStringList collected = TLangSwitch::Collect([this] {
        for (QString& s : fScreen)
            s = TLangTextBase::Translate(s);
    });
    EXPECT_EQ(fScreen, before);
    EXPECT_TRUE(collected.contains(QStringLiteral("Cancel")));
    EXPECT_TRUE(collected.contains(QStringLiteral("Yes")));
}
