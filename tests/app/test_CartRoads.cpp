// The cart of the running kiosk over the lab simulator's demonstration
// shop: its lines and its cross-selling tiles show their pictures, the
// tiles their "From" prices; a line tapped re-opens that very product in
// its own editor; the Card and Designer Print tiles start a new product of
// their family.
#include "BookRoadSupport.h"
#include "UPrintOrderReceipt.h"
#include "SendRoadSupport.h"
#include "TextFit.h"

#include "UCtrlDesignCard.h"
#include "UCtrlPrintCropCheck.h"
#include "UCtrlShoppingCart.h"
#include "UShoppingCartCrossSelling.h"
#include "UShoppingCartLines.h"
#include "UTemplateProduct.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataProducts.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class CartRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        bookroad::DemoShopTest::SetUp();
        ASSERT_TRUE(fPictures.isValid());
        ASSERT_NO_FATAL_FAILURE(picturesMake(QDir(fPictures.path())));
    }

    // The cart's product lines on screen.
    static std::vector<TShoppingCartLineBase*> lines(TMainNavi& w)
    {
        std::vector<TShoppingCartLineBase*> out;
        // (the line classes have no meta-object of their own)
        for (auto* f : w.TabControlMain()->currentWidget()->findChildren<QFrame*>())
            if (auto* l = dynamic_cast<TShoppingCartLineBase*>(f); l && l->isVisible())
                out.push_back(l);
        return out;
    }
    static TShoppingCartLineBase* lineOf(TMainNavi& w, TProduct* product)
    {
        for (TShoppingCartLineBase* l : lines(w))
            if (l->product() == product)
                return l;
        return nullptr;
    }
    static TShoppingCartCrossSelling* crossSelling(TMainNavi& w)
    {
        return w.TabControlMain()->currentWidget()->findChild<TShoppingCartCrossSelling*>(QStringLiteral("crossselling"));
    }

    // Opens the cart and waits until it has settled.
    static void cartOpen(SendNavi& w)
    {
        w.goWorkflowStep(&S::TCtrlShoppingCart, true, true);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlShoppingCart)) << shown(w);
    }

    // A designer print (its first theme, size and background) made from
    // the home screen, with the demonstration photos; the product made.
    void designerPrintMake(SendNavi& w, TTemplateProduct*& product)
    {
        product = nullptr;
        if (bookroad::tab(w) != S::TCtrlTileChoiceHomeProducts.TabName()) {
            w.goWorkflowStep(&S::TCtrlTileChoiceHomeProducts, false, true);
            ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlTileChoiceHomeProducts)) << shown(w);
        }
        bookroad::familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints,
                               { { &S::TCtrlProductChoiceCardGroups, true },
                                 { &S::TCtrlProductSizeCard, false },
                                 { &S::TCtrlCardBackground, false } });
        if (HasFatalFailure()) {
            w.grab().save(QStringLiteral("/tmp/shots/app_cart_failed_designer_print.png"));
            FAIL() << shown(w);
        }
        product = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->currentCardProduct();
        ASSERT_NE(product, nullptr);
        ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, product, fDemoFiles));
        // Its frames filled (an empty product leaves the order on the way
        // home).
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->autofillUserFrames(false);
        w.orderChanged();
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !product->IsEmpty(); })) << shown(w);
    }

    QTemporaryDir fPictures;
};

// A store whose lab marks the index print "not offered" (price -1) opens as
// any other: its home screen offers every family, the families load, and the
// cart of an order of lab prints offers no index print (the demonstration
// shop's own price, 0.50, shows its tile there).
TEST_F(CartRoadTest, AStoreThatOffersNoIndexPrintSellsEverythingElse)
{
    const QJsonObject set = testsupport::labServiceControl(
        fSim, { { "cmd", "set" }, { "record", "photographer" }, { "values", QJsonObject { { "PrixIndex", -1 } } } });
    ASSERT_TRUE(set.value(QStringLiteral("ok")).toBool());
    SendNavi w(fCfg.get(), World());
    QStringList boxes;
    ASSERT_NO_FATAL_FAILURE(windowStart(w, &boxes));
    w.GetOrder()->SetAcceptedCgv(true);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(bookroad::tab(w), S::TCtrlTileChoiceHomeProducts.TabName());
    ASSERT_NE(w.GetWebSvcPhotographer(), nullptr);
    EXPECT_EQ(w.GetWebSvcPhotographer()->PrixIndex(), -1);

    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(w.ActiveStep().get());
    ASSERT_NE(home, nullptr);
    struct Family {
        const char* name;
        TProductVisibilityType family;
        THomeButton* TCtrlTileChoiceHomeProducts::*tile;
    };
    const Family families[] = {
        { "prints", pvt_print, &TCtrlTileChoiceHomeProducts::ButtonHomePrints },
        { "books", pvt_book, &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks },
        { "calendars", pvt_calendar, &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars },
        { "cards", pvt_card, &TCtrlTileChoiceHomeProducts::ButtonHomeCards },
        { "designer prints", pvt_photoprod, &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints },
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(w.getProductVisibility(f.family), pvm_visible);
        EXPECT_TRUE(waitFor([&] { return (home->*f.tile)->isVisible(); })) << shown(w);
    }
    EXPECT_FALSE(fLog.Text().contains(QStringLiteral("fee out of range"))) << "-1 is the lab's \"not offered\"";
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_no_index_home.png"));

    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path())));
    ASSERT_NO_FATAL_FAILURE(cartOpen(w));
    ASSERT_TRUE(waitFor([&] { return lines(w).size() == 1; })) << shown(w);
    TShoppingCartCrossSelling* panel = crossSelling(w);
    ASSERT_NE(panel, nullptr);
    QWidget* prints = panel->tile("layoutprint");
    ASSERT_NE(prints, nullptr);
    EXPECT_TRUE(waitFor([&] { return prints->isVisible() && bookroad::settled(w); })) << shown(w);
    EXPECT_FALSE(panel->layoutIndex()->isVisible()) << "no index print offered";
    EXPECT_FALSE(w.GetOrder()->IndexWanted());
    EXPECT_EQ(w.GetOrder()->totalPrice().price, w.GetOrder()->calcPrintPrice(nullptr, nullptr).price);
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_no_index_cart.png"));
}

// A designer print is named by the size the customer chose it in, on the
// size step, in the cart and on the receipt (and the recap it paints),
// whatever the orientation of its design: the demonstration shop's 20 x 30
// print designed landscape was "30x20" on the receipt.
TEST_F(CartRoadTest, ADesignerPrintKeepsTheSizeItWasChosenInOnTheReceipt)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* designer = nullptr;
    ASSERT_NO_FATAL_FAILURE(designerPrintMake(w, designer));
    Tirage2* format = designer->Tirage();
    ASSERT_NE(format, nullptr);
    // As the size step names it.
    const QString chosen = w.printFmtSizeLabel(format, nullptr, plm_std).trimmed();
    const QString chosenFull = w.printFmtSizeLabel(format, nullptr, plm_full).trimmed();
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_TRUE(designer->ProductCartLabel().contains(chosenFull)) << designer->ProductCartLabel().toStdString();
    TReceipt receipt(&w);
    w.GetOrder()->calcTemplatePrice(&receipt);
    QStringList lines;
    for (const TReceiptOrder* block : receipt.orderList())
        for (const TOrderItem* item : block->items())
            lines << item->designation();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(chosen)) << lines.first().toStdString() << " for " << chosen.toStdString();
}

// Every line of the cart draws the thumbnails of its product, built on the
// photo sources' bitmap queue; every family tile draws its picture and
// starts from the lowest price of its family.
TEST_F(CartRoadTest, TheCartDrawsItsThumbnailsAndTilePicturesAndTheTilesTheirFromPrices)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* designer = nullptr;
    ASSERT_NO_FATAL_FAILURE(designerPrintMake(w, designer));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path())));
    ASSERT_NO_FATAL_FAILURE(cartOpen(w));

    ASSERT_TRUE(waitFor([&] { return lines(w).size() == 2; })) << shown(w);
    TTirageProduct* prints = *w.GetOrder()->TirageProducts().begin();
    for (TProduct* product : { static_cast<TProduct*>(prints), static_cast<TProduct*>(designer) }) {
        SCOPED_TRACE(product->ProductLabel().toStdString());
        TShoppingCartLineBase* line = lineOf(w, product);
        ASSERT_NE(line, nullptr);
        // Drawn as the thumbnails arrive: nothing but the line itself
        // repaints it.
        ASSERT_TRUE(waitFor([&] { return line->thumbnailsDrawn() > 0 && line->thumbnailsMissing() == 0; }, 30000))
            << "drawn " << line->thumbnailsDrawn() << ", missing " << line->thumbnailsMissing();
    }
    EXPECT_EQ(lineOf(w, prints)->thumbnailsDrawn(), 3) << "one thumbnail per print";

    TShoppingCartCrossSelling* panel = crossSelling(w);
    ASSERT_NE(panel, nullptr);
    struct Tile {
        const char* name;
        TProductVisibilityType family;
    };
    const Tile tiles[] = { { "print", pvt_print },
                           { "album", pvt_book },
                           { "calendar", pvt_calendar },
                           { "card", pvt_card },
                           { "designerprint", pvt_photoprod } };
    int pictures = 0;
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.name);
        QWidget* tile = panel->tile((QByteArray("layout") + t.name).constData());
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->isVisible(), w.getProductVisibility(t.family) == pvm_visible);
        if (!tile->isVisible())
            continue;
        ++pictures;
        auto* price = tile->findChild<QLabel*>(QStringLiteral("text%1price").arg(QLatin1String(t.name)));
        ASSERT_NE(price, nullptr);
        const std::optional<TProductPrice> min = WorkflowDataFamilyMinPrice(&w, t.family);
        ASSERT_TRUE(min.has_value()) << "the demonstration shop prices every family it shows";
        EXPECT_EQ(price->text(), QStringLiteral("From ") + w.priceToStr(*min, true));
    }
    ASSERT_GE(pictures, 3);
    // The index print, offered with lab prints, has its picture too.
    if (panel->layoutIndex()->isVisible())
        ++pictures;
    ASSERT_TRUE(waitFor([&] { return panel->picturesDrawn() >= pictures; }, 30000))
        << "tile pictures drawn: " << panel->picturesDrawn();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_thumbnails.png"));
}

// A print line with an extra set: "Add an extra set of prints" and
// "Remove extra set" stand whole in their line, one above the other, at
// both screen sizes of a kiosk.
TEST_F(CartRoadTest, ThePrintLinesExtraSetButtonsStandWholeInTheLine)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path())));
    ASSERT_NO_FATAL_FAILURE(cartOpen(w));
    ASSERT_TRUE(waitFor([&] { return lines(w).size() == 1; })) << shown(w);
    auto* line = dynamic_cast<TShoppingCartLinePrint*>(lines(w).front());
    ASSERT_NE(line, nullptr);
    QPushButton* add = line->findChild<QPushButton*>(QStringLiteral("buttonextraset"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    QPushButton* remove = line->buttonRemoveExtraSet();
    ASSERT_TRUE(waitFor([&] { return remove->isVisible() && bookroad::settled(w); })) << shown(w);
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        w.resize(size);
        auto cut = [&] {
            QStringList out;
            for (QPushButton* b : { add, remove })
                if (testsupport::textfit_detail::seenRect(b, &w) != b->rect().translated(b->mapTo(&w, QPoint(0, 0))))
                    out << b->objectName();
            if (add->geometry().intersects(remove->geometry()))
                out << QStringLiteral("the two overlap");
            return out + testsupport::textFitProblems(line);
        };
        EXPECT_TRUE(waitFor([&] { return bookroad::settled(w) && cut().isEmpty(); }, 10000))
            << cut().join(QLatin1Char('\n')).toStdString();
        w.grab().save(QStringLiteral("/tmp/shots/app_cart_extra_set_%1.png").arg(size.width()));
    }
}

// With two designer prints in the cart, tapping the first line opens the
// editor on the first, tapping the second on the second; a print line
// opens the crop check on its own prints.
TEST_F(CartRoadTest, ACartLineTappedReopensThatVeryProduct)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* first = nullptr;
    TTemplateProduct* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(designerPrintMake(w, first));
    ASSERT_NO_FATAL_FAILURE(designerPrintMake(w, second));
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path())));
    ASSERT_NE(first, second);
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 2);
    TTirageProduct* prints = *w.GetOrder()->TirageProducts().begin();

    for (TTemplateProduct* product : { first, second, first }) {
        ASSERT_NO_FATAL_FAILURE(cartOpen(w));
        TShoppingCartLineBase* line = nullptr;
        ASSERT_TRUE(waitFor([&] { return (line = lineOf(w, product)) != nullptr; })) << shown(w);
        QTest::mouseClick(line->preview(), Qt::LeftButton);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCard)) << shown(w);
        auto* editor = dynamic_cast<TCtrlDesignCard*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->designedProduct(), product) << "the editor shows the product of the line";
        auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);
        EXPECT_EQ(data->currentCardProduct(), product);
        EXPECT_EQ(data->mode(), TTemplateType::DesignerPrint);
        EXPECT_EQ(w.getWorkflowType(), TWorkflowDesignerPrint);
        EXPECT_EQ(editor->PanelPageFrame()->GetCurrentPage(), product->GetPagesList()->GetItem(0));
        // Its strip offers that product's photos again.
        ASSERT_GT(product->ImgsAvailableList()->GetCount(), 0);
        QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = editor->listViewImages();
        ASSERT_TRUE(strip);
        EXPECT_TRUE(waitFor([&] {
            return strip && !strip->isFeedInProgress() && !strip->isLayoutPending() && !strip->noItem()
                && strip->RootFolder()->GetCount() == product->ImgsAvailableList()->GetCount();
        }, 30000)) << (strip ? strip->RootFolder()->GetCount() : -1) << " of " << product->ImgsAvailableList()->GetCount();
    }
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_cart_reopened_designer_print.png"));

    ASSERT_NO_FATAL_FAILURE(cartOpen(w));
    TShoppingCartLineBase* printLine = nullptr;
    ASSERT_TRUE(waitFor([&] { return (printLine = lineOf(w, prints)) != nullptr; }));
    QTest::mouseClick(printLine->description(), Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlPrintCropCheck)) << shown(w);
    EXPECT_EQ(TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct(), prints);
    EXPECT_EQ(w.getWorkflowType(), TWorkflowPrint);
}

// The cross-selling tiles of the two template families: each starts a
// fresh product of its own family (the card workflow in its mode) at the
// photo-source choice of the kiosk, and the theme choice that follows
// offers that family's themes.
TEST_F(CartRoadTest, TheCardAndDesignerPrintTilesStartTheirFamily)
{
    // The demonstration shop's classic card is French.
    fCfg->SetLanguage(QStringLiteral("fr"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    ASSERT_TRUE(waitFor([&] {
        return w.getProductVisibility(pvt_card) == pvm_visible && w.getProductVisibility(pvt_photoprod) == pvm_visible;
    }, 60000)) << "the shop offers both families";
    ASSERT_NO_FATAL_FAILURE(orderFill(w, QDir(fPictures.path())));
    struct Case {
        const char* tile;
        TTemplateType mode;
        TWorkflowType workflow;
    };
    const Case cases[] = { { "card", TTemplateType::ClassicTemplate, TWorkflowCard },
                           { "designerprint", TTemplateType::DesignerPrint, TWorkflowDesignerPrint } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        ASSERT_NO_FATAL_FAILURE(cartOpen(w));
        TShoppingCartCrossSelling* panel = crossSelling(w);
        ASSERT_NE(panel, nullptr);
        QWidget* tile = panel->tile((QByteArray("layout") + c.tile).constData());
        ASSERT_TRUE(tile && tile->isVisible());
        auto* add = tile->findChild<QPushButton*>(QStringLiteral("button") + QLatin1String(c.tile));
        ASSERT_NE(add, nullptr);
        auto source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
        source->setPhotoSourceChoice(psc_demo);
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_EQ(w.getWorkflowType(), c.workflow);
        auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);
        EXPECT_EQ(data->mode(), c.mode);
        EXPECT_EQ(data->currentCardProduct(), nullptr) << "a new product, not the last one";
        EXPECT_EQ(source->photoSourceChoice(), psc_none) << "the photo source is chosen again";
        // The kiosk asks for the photos first (a stick still plugged in
        // may move the customer on by itself).
        ASSERT_TRUE(waitFor([&] {
            return bookroad::settled(w) && bookroad::tab(w) != S::TCtrlShoppingCart.TabName();
        })) << shown(w);
        if (bookroad::tab(w) == S::TCtrlTileChoiceSourceMedia.TabName()) {
            auto* demo = w.findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaDemoImages"));
            ASSERT_TRUE(waitFor([&] { return demo && demo->isVisible(); }));
            QTest::mouseClick(demo, Qt::LeftButton);
        }
        // The family's themes (a single one is taken at once: its sizes).
        ASSERT_TRUE(waitFor([&] {
            const QString t = bookroad::tab(w);
            return bookroad::settled(w)
                && (t == S::TCtrlProductChoiceCardGroups.TabName() || t == S::TCtrlProductSizeCard.TabName());
        }, 30000)) << shown(w);
        ASSERT_TRUE(waitFor([&] { return bookroad::firstTile(w) != nullptr; })) << shown(w);
        waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 10000);
        w.grab().save(QStringLiteral("/tmp/shots/app_cart_tile_%1.png").arg(QLatin1String(c.tile)));
    }
}

} // namespace
