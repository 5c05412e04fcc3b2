// The home screen's family tiles of the running kiosk over a lab simulator
// whose shop designs its cards for one language only: a customer in another
// language is offered no card tile (a tap on it led nowhere), the designer
// prints and calendars stay offered, and a customer in the cards' language
// finds the tile again.
#include "BookRoadSupport.h"
#include "UCtrlTileChoiceHomeProducts.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace sendroads;
using testsupport::waitFor;

namespace {

class FamilyTilesRoadTest : public bookroad::DemoShopTest {
protected:
    // The shop's design templates of one type, all in the given language.
    void designsOnlyIn(int type, const QString& language)
    {
        QJsonObject shop = testsupport::labServiceControl(fSim, { { "cmd", "data" } })
                               .value(QStringLiteral("data"))
                               .toObject()
                               .value(QStringLiteral("shop"))
                               .toObject();
        QJsonArray designs = shop.value(QStringLiteral("design_templates")).toArray();
        int changed = 0;
        for (qsizetype i = 0; i < designs.size(); ++i) {
            QJsonObject d = designs[i].toObject();
            if (d.value(QStringLiteral("Type")).toInt() != type)
                continue;
            d.insert(QStringLiteral("CodeLangue"), language);
            designs[i] = d;
            ++changed;
        }
        ASSERT_GT(changed, 0) << "the shop has designs of type " << type;
        const QJsonObject answer = testsupport::labServiceControl(
            fSim, { { "cmd", "set" }, { "record", "shop" }, { "values", QJsonObject { { "design_templates", designs } } } });
        ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
    }

    // The family tiles the home screen shows, by family.
    struct Tiles {
        bool cards, designerPrints, calendars;
    };
    static Tiles tiles(SendNavi& w)
    {
        auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
        EXPECT_NE(home, nullptr);
        if (!home)
            return {};
        return { home->ButtonHomeCards->isVisible(), home->ButtonHomeDesignerPrints->isVisible(),
                 home->ButtonHomeCalendars->isVisible() };
    }
};

TEST_F(FamilyTilesRoadTest, ACardTileOnlyForTheLanguageTheShopDesignedCardsIn)
{
    // Greeting cards (design type 2) in French only.
    ASSERT_NO_FATAL_FAILURE(designsOnlyIn(2, QStringLiteral("FR")));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    struct Case {
        const char* language;
        bool cards;
    } cases[] = { { "en", false }, { "fr", true }, { "de", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        if (w.Lang().compare(QLatin1String(c.language), Qt::CaseInsensitive) != 0)
            ASSERT_NO_FATAL_FAILURE(bookroad::languageChoose(w, QString::fromLatin1(c.language)));
        ASSERT_TRUE(waitFor([&] {
            return bookroad::tab(w) == WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName() && bookroad::settled(w);
        }));
        EXPECT_EQ(w.getProductVisibility(pvt_card) == pvm_visible, c.cards);
        EXPECT_EQ(w.getProductVisibility(pvt_photoprod), pvm_visible);
        EXPECT_EQ(w.getProductVisibility(pvt_calendar), pvm_visible);
        Tiles shown;
        EXPECT_TRUE(waitFor([&] {
            shown = tiles(w);
            return shown.cards == c.cards;
        }, 10000)) << "the card tile " << (c.cards ? "shows" : "is hidden");
        EXPECT_TRUE(shown.designerPrints);
        EXPECT_TRUE(shown.calendars);
        w.grab().save(QStringLiteral("/tmp/shots/family_tiles_%1.png").arg(QLatin1String(c.language)));
    }
}

} // namespace
