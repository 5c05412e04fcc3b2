// The kiosk's style sheet and font. Qt drops a whole style sheet it cannot parse
// (one missing brace and none of the rules after it apply), and says so only
// in a warning, so the sheet is parsed here with the warnings caught.
#include "UAppStyle.h"
#include "TextFit.h"
#include "ULangLoad.h"
#include "UlangDico.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {
QStringList gWarnings;
void catchWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gWarnings << message;
}
} // namespace

TEST(AppStyle, TheStyleSheetParsesWhole)
{
    const QString sheet = TAppStyle::StyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchWarnings);
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(sheet);
    QPushButton button;
    button.ensurePolished();
    qApp->setStyleSheet(before);
    qInstallMessageHandler(previous);
    for (const QString& w : gWarnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Could not parse"))) << w.toStdString();
}

namespace {
// The kiosk's font as the style sheet asks for it, plain and bold.
std::vector<QFont> kioskFonts()
{
    std::vector<QFont> out;
    for (const bool bold : { false, true }) {
        QFont f(TAppStyle::FontFamily());
        f.setPixelSize(20);
        f.setBold(bold);
        out.push_back(f);
    }
    return out;
}
} // namespace

// The checker itself: a character that no font of the machine has is found,
// ordinary ones are not.
TEST(AppStyle, AMissingGlyphIsFound)
{
    ASSERT_FALSE(TAppStyle::FontFamily().isEmpty());
    const QFont font = kioskFonts().front();
    EXPECT_EQ(testsupport::missingGlyphs(font, QStringLiteral("Ab 1,5 €")), QString());
    // A character of the private-use area: no font draws it.
    EXPECT_EQ(testsupport::missingGlyphs(font, QStringLiteral("A\uF8FFb")), QStringLiteral("\uF8FF"));
}

// Each language the kiosk offers is offered under its own name, in its own
// script: a customer who reads only that script must find it in the list.
TEST(AppStyle, EveryOfferedLanguageNameIsDrawn)
{
    TLanguages list;
    list.loadFromXmlFile(TLangTools::ResourcePath(QStringLiteral("lang_choices")), false);
    ASSERT_GE(list.Choices().size(), 15u);
    for (const QFont& font : kioskFonts())
        for (const TLangChoice& c : list.Choices()) {
            SCOPED_TRACE(c.IsoCode.toStdString() + (font.bold() ? " bold" : ""));
            EXPECT_EQ(testsupport::missingGlyphs(font, c.DisplayName).toStdString(), "") << c.DisplayName.toStdString();
        }
}

// Every text of every built-in dictionary (what any screen can show in that
// language) is drawn by the kiosk's font or its fallbacks.
TEST(AppStyle, EveryDictionaryTextIsDrawn)
{
    TLanguages list;
    list.loadFromXmlFile(TLangTools::ResourcePath(QStringLiteral("lang_choices")), false);
    ASSERT_GE(list.Choices().size(), 15u);
    for (const TLangChoice& c : list.Choices())
        for (const int kind : { int(TLangTools::KindApp), int(TLangTools::KindCommon) }) {
            SCOPED_TRACE(c.IsoCode.toStdString() + (kind == TLangTools::KindApp ? " application" : " common"));
            const QString path = TLangTools::ResourcePath(TLangTools::GetLangFileID(c.IsoCode, kind));
            ASSERT_FALSE(path.isEmpty());
            const auto dico = TLangTools::XmlLoadLang(path);
            ASSERT_TRUE(dico);
            ASSERT_FALSE(dico->Translations.empty());
            QString all;
            for (const TLangTranslation& t : dico->Translations)
                all += t.TranslatedString;
            for (const QFont& font : kioskFonts()) {
                const QString missing = testsupport::missingGlyphs(font, all);
                EXPECT_TRUE(missing.isEmpty()) << (font.bold() ? "bold: " : "plain: ") << missing.size()
                                               << " characters drawn as empty boxes, among them \""
                                               << missing.left(12).toStdString() << "\"";
            }
        }
}

// The scaled sheet of each scale, asked in any order and again after more
// scales than are kept: every length of the sheet multiplied by that scale,
// never the sheet of a scale asked before.
TEST(AppStyle, EachScaleGivesItsOwnScaledSheet)
{
    const QString sheet = TAppStyle::StyleSheet();
    static const QRegularExpression px(QStringLiteral("(\\d+(?:\\.\\d+)?)px"));
    std::vector<double> lengths;
    for (auto it = px.globalMatch(sheet); it.hasNext();)
        lengths.push_back(it.next().captured(1).toDouble());
    ASSERT_GE(lengths.size(), 20u);
    for (const float scale : { 0.5f, 0.75f, 0.5f, 1.25f, 0.6f, 0.7f, 0.8f, 0.9f, 0.5f, 0.75f }) {
        SCOPED_TRACE(scale);
        const QString scaled = TAppStyle::ScaledStyleSheet(scale);
        std::vector<double> got;
        for (auto it = px.globalMatch(scaled); it.hasNext();)
            got.push_back(it.next().captured(1).toDouble());
        ASSERT_EQ(got.size(), lengths.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], lengths[i] == 0 ? 0.0 : double(std::max(1L, std::lround(lengths[i] * scale)))) << "length " << i;
    }
}
