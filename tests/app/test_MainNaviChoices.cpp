// The product choices of the running kiosk over the lab simulator's
// demonstration shop: the background tiles of a designer print preview the
// print with their own background, the chosen background is the one the
// product gets, and choosing again while a product is being designed asks
// before anything is replaced.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"
#include "UCtrlCardBackground.h"
#include "UCustomizedFrame.h"
#include "ULangTexts.h"
#include "UCustomizedPage.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UWorkflowDataProductCard.h"

#include <QPointer>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class ChoiceLabTest : public bookroad::DemoShopTest {
protected:
    // The background tiles of the step, once each has drawn its preview.
    static std::vector<TCardBackgroundButton*> backgroundTiles(SendNavi& w)
    {
        std::vector<TCardBackgroundButton*> tiles;
        for (auto* b : w.TabControlMain()->currentWidget()->findChildren<TCardBackgroundButton*>())
            if (b->isVisible())
                tiles.push_back(b);
        return tiles;
    }

    // The share of a picture's pixels within 12 of a colour on each channel.
    static double colourShare(const QImage& img, QColor c)
    {
        if (img.isNull())
            return 0;
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        qint64 near = 0;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QColor p = rgb.pixelColor(x, y);
                near += std::abs(p.red() - c.red()) <= 12 && std::abs(p.green() - c.green()) <= 12
                    && std::abs(p.blue() - c.blue()) <= 12;
            }
        return double(near) / (double(rgb.width()) * rgb.height());
    }

    // What a visible message box asks, and its buttons.
    static QString question(SendNavi& w)
    {
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                return l->text();
        return {};
    }

};

// The demonstration shop's designer print has one background, a dark poster
// picture, around a photo window: its tile must show that dark border, and
// the print the customer chooses must carry it.
TEST_F(ChoiceLabTest, ADesignerPrintsBackgroundShowsInItsPreviewAndInTheProduct)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints,
                                                   { { &S::TCtrlProductChoiceCardGroups, true },
                                                     { &S::TCtrlProductSizeCard, false } }));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCardBackground)) << shown(w);
    // The step may build its tiles again while the previews come (a new
    // layout, a late answer of the lab): the first tile is looked up afresh
    // at each check and only held through a guarded pointer.
    QPointer<TCardBackgroundButton> tile;
    auto firstTile = [&] {
        const std::vector<TCardBackgroundButton*> tiles = backgroundTiles(w);
        tile = tiles.empty() ? nullptr : tiles.front();
        return tile != nullptr;
    };
    ASSERT_TRUE(waitFor(firstTile)) << shown(w);
    ASSERT_NE(tile->previewPart(), nullptr);
    // The preview is drawn once the template's frame details and its
    // pictures are here: the poster's dark background shows.
    const QColor poster(20, 20, 20);
    double share = 0;
    ASSERT_TRUE(waitFor([&] {
        if (!firstTile() || !tile->previewPart())
            return false;
        share = colourShare(tile->previewPart()->grab().toImage(), poster);
        return tile->preview() && share > 0.05;
    }, 30000)) << "dark share " << share;
    // The images' wait indicator goes once the previews are built.
    QWidget* waiting = w.findChild<QWidget*>(QStringLiteral("LayoutWaiting"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waitFor([&] { return !waiting->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_designer_background.png"));
    ASSERT_TRUE(firstTile());
    ASSERT_NE(tile->templateVelmoraData()->ImgRecto(), nullptr);
    const QString chosen = tile->templateVelmoraData()->ImgRecto()->ImageID();

    QTest::mouseClick(tile.data(), Qt::LeftButton); // the step and its tiles go
    ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlCardBackground));
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1);
    TTemplateProduct* print = *w.GetOrder()->TemplatesProducts().begin();
    EXPECT_EQ(print, TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->currentCardProduct());
    TCustomizedFrame* background = print->GetPagesList()->GetItem(0)->getFrameBackground();
    ASSERT_NE(background, nullptr);
    ASSERT_NE(background->Image(), nullptr);
    EXPECT_EQ(background->Image()->ImageID(), chosen);
}

// A second choice of background while a designer print is being designed
// asks first: "No" keeps the print being designed (with its photos) and
// adds another, "Yes" replaces the one being designed.
TEST_F(ChoiceLabTest, ChoosingAgainAsksBeforeReplacingTheProductBeingDesigned)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints,
                                                   { { &S::TCtrlProductChoiceCardGroups, true },
                                                     { &S::TCtrlProductSizeCard, false },
                                                     { &S::TCtrlCardBackground, false } }));
    TPrintOrder* order = w.GetOrder();
    ASSERT_EQ(order->TemplatesProducts().Count(), 1);
    auto cards = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);
    TTemplateProduct* first = cards->currentCardProduct();
    ASSERT_NE(first, nullptr);
    // The customer puts photos in it (an empty product is dropped from the
    // order as soon as another one is designed).
    ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, first, fDemoFiles));
    cards->autofillUserFrames(true);
    ASSERT_FALSE(first->IsEmpty());

    struct Case {
        const char* answer;
        const char* button;
        int productsAfter;
        bool firstKept;
    } cases[] = {
        { "No: another print besides the first", "ButtonMsgBox2", 2, true },
        { "Yes: the print being designed is replaced", "ButtonMsgBox1", 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TTemplateProduct* designed = cards->currentCardProduct();
        w.goWorkflowStep(&S::TCtrlCardBackground, false, true);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlCardBackground)) << shown(w);
        std::vector<TCardBackgroundButton*> tiles;
        ASSERT_TRUE(waitFor([&] { return !(tiles = backgroundTiles(w)).empty(); }));
        QTest::mouseClick(tiles.front(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !question(w).isEmpty(); })) << shown(w);
        EXPECT_EQ(question(w), LangTexts::Screens::DoWantDeleteCurrentDesigner.Text());
        EXPECT_EQ(cards->currentCardProduct(), designed) << "nothing changes before the answer";
        w.grab().save(QStringLiteral("/tmp/shots/app_designer_replace_question.png"));
        QPushButton* button = MainNaviTest::visibleButton(&w, c.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlCardBackground));
        EXPECT_EQ(order->TemplatesProducts().Count(), c.productsAfter);
        bool firstThere = false;
        for (TTemplateProduct* p : order->TemplatesProducts())
            firstThere = firstThere || p == first;
        EXPECT_EQ(firstThere, c.firstKept);
        EXPECT_NE(cards->currentCardProduct(), nullptr);
        EXPECT_NE(cards->currentCardProduct(), first) << "the new print is the one being designed";
    }
}

} // namespace
