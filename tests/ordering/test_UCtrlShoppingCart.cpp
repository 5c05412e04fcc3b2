// The cart step: its lines and sub-total, copies down to 0 asking before a
// deletion, the last product going home, typed copies, extra sets, the CD
// and index options through their tiles and lines, and the steps after the
// cart.
#include "OrderingWindow.h"
#include "UCtrlShoppingCart.h"
#include "UShoppingCartCrossSelling.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// Holds a window with two formats, at 0.25 and 2.00 a print. A test fills the order first and then
// opens the cart, so that the lines are built from a known content. The product pointers belong to
// the current window's order and are set by fill or by the test itself.
struct Cart : ::testing::Test {
    std::unique_ptr<OrderingWindow> win;
    TTirageProduct* prints = nullptr;
    TTirageProduct* bigPrints = nullptr;

    void SetUp() override
    {
        WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
        make(zebd_kiosk);
    }
    // Can be called again for another design, which replaces the window together with its order.
    // Do it before fill: prints and bigPrints would otherwise point into the order that went with
    // the old window.
    void make(TZebdesign design)
    {
        win = std::make_unique<OrderingWindow>(design);
        win->photographer.setPrixCd(4);
        win->photographer.setPrixIndex(0.5);
        win->addTirage(1, 10, 15);
        win->addTirage(2, 20, 30);
        // The first argument is the number of the format given to addTirage above, the last one
        // the price of a print. Three prints at 0.25 make 0.75, one at 2 makes 2.00.
        win->addTier(1, 1, 0, 0.25);
        win->addTier(2, 1, 0, 2);
        win->show();
    }
    // Three photos at 10x15, one at 20x30.
    void fill()
    {
        prints = win->order->TirageProductAdd(win->prints[0], 1);
        for (int i = 0; i < 3; ++i)
            win->addPrint(prints, QStringLiteral("p%1").arg(i));
        bigPrints = win->order->TirageProductAdd(win->prints[1], 1);
        win->addPrint(bigPrints, QStringLiteral("big"));
    }
    TCtrlShoppingCart* open()
    {
        win->Go(&S::TCtrlShoppingCart);
        auto* cart = win->Active<TCtrlShoppingCart>();
        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function returning
        // void. After a failure here the caller gets a null pointer.
        EXPECT_NE(cart, nullptr);
        return cart;
    }
    // A card with one picture (an empty product leaves the cart).
    orderfakes::TestTemplateProduct* addCard(int qty)
    {
        // The cast is unchecked: it relies on the order of the tests creating its designed
        // products as TestTemplateProduct.
        auto* card = static_cast<orderfakes::TestTemplateProduct*>(win->order->TemplateProductAdd(win->prints[0], qty));
        auto* img = new orderfakes::TestImage(QStringLiteral("card%1").arg(++cards));
        // ImageUsedAdd returns the image the product holds. When that is not the one passed in,
        // nobody else has taken the new image and it is deleted here.
        if (card->ImageUsedAdd(img) != img)
            delete img;
        return card;
    }
    // Numbers the pictures card1, card2 and so on, so that two cards of a test never share a
    // picture name.
    int cards = 0;
    // Looks the label up again at each call and does not check the result, so the cart has to be
    // open.
    QString subTotal() { return win->findChild<QLabel*>(QStringLiteral("TextShoppingCartSubTotal"))->text(); }
};

} // namespace

TEST_F(Cart, ShowsOneLinePerProductAndTheOrderTotal)
{
    fill();
    // The unit price counts ten-thousandths of a euro: 30000 shows as 3.00 €.
    addCard(1)->unit = 30000;
    TCtrlShoppingCart* cart = open();
    const auto lines = cart->Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->product(), prints);
    EXPECT_EQ(lines[1]->product(), bigPrints);
    EXPECT_NE(dynamic_cast<TShoppingCartLineCard*>(lines[2]), nullptr);
    EXPECT_TRUE(lines[0]->description()->text().contains(QStringLiteral("(3 prints)")));
    // One print reads in the singular.
    EXPECT_TRUE(lines[1]->description()->text().endsWith(QStringLiteral(" (1 print)")))
        << lines[1]->description()->text().toStdString();
    // Three prints at 0.25.
    EXPECT_EQ(lines[0]->totalPrice()->text(), QStringLiteral("0.75 €"));
    // 0.75 + 2.00 + 3.00
    EXPECT_EQ(subTotal(), QStringLiteral("Subtotal: 5.75 €"));
    EXPECT_EQ(cart->topBarTitle(), QStringLiteral("Basket"));
    shot(win.get(), QStringLiteral("cart"));
}

TEST_F(Cart, CopiesAtZeroAskBeforeDeletingAndNoPutsOneBack)
{
    fill();
    auto* card = addCard(1);
    TCtrlShoppingCart* cart = open();
    TShoppingCartLineBase* line = cart->Lines()[2];
    ASSERT_EQ(line->product(), card);
    // The count goes from 1 to 0 at once, before the customer has answered. The product itself
    // stays in the order until the answer is yes.
    QTest::mouseClick(line->buttonCopySub(), Qt::LeftButton);
    EXPECT_EQ(card->Quantity(), 0);
    ASSERT_EQ(win->confirmations.size(), 1);
    EXPECT_TRUE(win->confirmations[0].startsWith(QStringLiteral("Are you sure you want to delete product '")));
    // At 0 the minus button is disabled, so the count cannot go below it while the question is
    // open.
    EXPECT_FALSE(line->buttonCopySub()->isEnabled());
    // A no sets the count back to 1, since a product left in the cart with no copies would make no
    // sense.
    win->Answer(false);
    EXPECT_EQ(card->Quantity(), 1);
    EXPECT_EQ(cart->Lines().size(), 3u);
    EXPECT_EQ(win->order->TemplatesProducts().Count(), 1);
}

// Copies of a designed product change what the customer pays on the line
// and in the cart's total; a print line is counted photo by photo (its extra
// sets), so it offers no copy count that would change nothing.
TEST_F(Cart, CopiesOfADesignedProductChangeItsPriceAndTheTotalAndPrintLinesHaveNone)
{
    fill();
    addCard(1)->unit = 30000;
    TCtrlShoppingCart* cart = open();
    TShoppingCartLineBase* card = cart->Lines()[2];
    EXPECT_EQ(card->totalPrice()->text(), QStringLiteral("3.00 €"));
    // Two copies at 3.00 make 6.00, and both the line and the sub-total must follow within the
    // click, without running the queue.
    QTest::mouseClick(card->buttonCopyAdd(), Qt::LeftButton);
    EXPECT_EQ(card->editCopyCount()->text(), QStringLiteral("2"));
    EXPECT_EQ(card->totalPrice()->text(), QStringLiteral("6.00 €"));
    // 0.75 + 2.00 + 6.00
    EXPECT_EQ(subTotal(), QStringLiteral("Subtotal: 8.75 €"));
    for (TShoppingCartLineBase* print : { cart->Lines()[0], cart->Lines()[1] }) {
        EXPECT_FALSE(print->buttonCopyAdd()->isVisible());
        EXPECT_FALSE(print->buttonCopySub()->isVisible());
        EXPECT_FALSE(print->editCopyCount()->isVisible());
    }
}

TEST_F(Cart, DeletingOneOfTwoKeepsTheCartAndTheLastGoesHome)
{
    fill();
    TCtrlShoppingCart* cart = open();
    // A deletion takes three steps: the click asks, the answer accepts, and the queue then
    // rebuilds the cart. The lines are checked only after RunQueue, and are fetched anew because
    // the old ones may be gone.
    QTest::mouseClick(cart->Lines()[1]->buttonDelete(), Qt::LeftButton);
    win->Answer(true);
    win->RunQueue();
    EXPECT_EQ(cart->Lines().size(), 1u);
    EXPECT_EQ(win->order->TirageProducts().Count(), 1);
    // One product is left, so the order is not cancelled and the customer stays on the cart.
    EXPECT_EQ(win->orderCancelCount, 0);
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_8000shoppingCart"));

    QTest::mouseClick(cart->Lines()[0]->buttonDelete(), Qt::LeftButton);
    win->Answer(true);
    win->RunQueue();
    // Deleting the last product cancels the order once and leads back to the home step.
    EXPECT_EQ(win->orderCancelCount, 1);
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_1000homeProducts"));
}

TEST_F(Cart, TypedCopiesOutOfRangeOnlyMarkTheEdit)
{
    fill();
    // Starts at 2, a value that none of the typed texts contains, so that an unwanted change would
    // show in Quantity.
    auto* card = addCard(2);
    TCtrlShoppingCart* cart = open();
    TShoppingCartLineBase* line = cart->Lines()[2];
    ASSERT_EQ(line->product(), card);
    struct Case {
        const char* typed;
        const char* hint;
    } cases[] = {
        { "10000", "Maximum value is 9999" },
        { "-3", "Minimum value is 0" },
        { "abc", "'abc' is not a valid integer value" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The whole text at once, as a paste gives it.
        line->editCopyCount()->setText(QString::fromLatin1(c.typed));
        // QLineEdit does not emit textEdited for a setText from code, so the signal a customer's
        // paste would give is sent by hand.
        emit line->editCopyCount()->textEdited(line->editCopyCount()->text());
        EXPECT_EQ(line->editCopyCount()->toolTip(), QString::fromLatin1(c.hint));
        EXPECT_EQ(line->editCopyCount()->property("styleLookup").toString(), QStringLiteral("editFieldRequiredStyle"));
        // A refused text only marks the field: the product keeps its 2 copies.
        EXPECT_EQ(card->Quantity(), 2);
        // Leaving the field puts the product's own count back and takes the mark away, so each
        // case starts from a valid field.
        emit line->editCopyCount()->editingFinished();
        EXPECT_EQ(line->editCopyCount()->text(), QStringLiteral("2"));
        EXPECT_EQ(line->editCopyCount()->property("styleLookup").toString(), QStringLiteral("editFieldStyle"));
    }
    line->editCopyCount()->selectAll();
    // The selected text is replaced by the key, so the count goes straight from 2 to 7. Real key
    // presses emit textEdited by themselves.
    QTest::keyClicks(line->editCopyCount(), QStringLiteral("7"));
    EXPECT_EQ(card->Quantity(), 7);
    EXPECT_TRUE(win->confirmations.isEmpty());
    // Typing 0 asks for the deletion.
    line->editCopyCount()->selectAll();
    QTest::keyClicks(line->editCopyCount(), QStringLiteral("0"));
    EXPECT_EQ(win->confirmations.size(), 1);
}

TEST_F(Cart, CopyButtonsStopAtTheirLimits)
{
    fill();
    // One below the maximum of 9999, so that a single click reaches the limit and must disable the
    // plus button.
    auto* card = addCard(9998);
    TCtrlShoppingCart* cart = open();
    TShoppingCartLineBase* line = cart->Lines()[2];
    QTest::mouseClick(line->buttonCopyAdd(), Qt::LeftButton);
    EXPECT_EQ(card->Quantity(), 9999);
    EXPECT_FALSE(line->buttonCopyAdd()->isEnabled());
    EXPECT_TRUE(line->buttonCopySub()->isEnabled());
}

TEST_F(Cart, ExtraSetAddsAndTakesBackOneCopyOfEachPrint)
{
    fill();
    TCtrlShoppingCart* cart = open();
    auto* line = dynamic_cast<TShoppingCartLinePrint*>(cart->Lines()[0]);
    ASSERT_NE(line, nullptr);
    // isHidden tells whether the button itself was hidden; isVisible would also be false when a
    // parent is not shown.
    EXPECT_TRUE(line->buttonRemoveExtraSet()->isHidden());
    const int changes = win->orderChangedCount;
    QTest::mouseClick(line->buttonAddExtraSet(), Qt::LeftButton);
    // The entries are the product's own data, so the same list shows the new quantities after each
    // click.
    const IArcList<TImageTirageData*> list = prints->ImgsDataList();
    for (TImageTirageData* e : *list)
        EXPECT_EQ(e->Quantity(), 2);
    // Counts the copies added and not the clicks: one set over three photos gives 3.
    EXPECT_EQ(line->extraSetCount(), 3);
    EXPECT_FALSE(line->buttonRemoveExtraSet()->isHidden());
    EXPECT_GT(win->orderChangedCount, changes);
    // Three photos at two copies each.
    EXPECT_TRUE(line->description()->text().contains(QStringLiteral("(6 prints)")));
    QTest::mouseClick(line->buttonRemoveExtraSet(), Qt::LeftButton);
    for (TImageTirageData* e : *list)
        EXPECT_EQ(e->Quantity(), 1);
    EXPECT_TRUE(line->buttonRemoveExtraSet()->isHidden());
    // The other product's prints were never touched.
    EXPECT_EQ(bigPrints->ImgsDataList()->GetItem(0)->Quantity(), 1);
}

TEST_F(Cart, CdOptionFromItsTileToItsLineAndBack)
{
    fill();
    TCtrlShoppingCart* cart = open();
    TShoppingCartCrossSelling* cross = cart->CrossSelling();
    ASSERT_NE(cross, nullptr);
    EXPECT_FALSE(cross->layoutCd()->isHidden());
    EXPECT_EQ(cross->textCd()->text(), QStringLiteral("4.00 €"));
    EXPECT_FALSE(cross->layoutIndex()->isHidden());
    // 0.75 for the small prints and 2.00 for the big one; the disc adds its 4.00 only once it is
    // wanted.
    EXPECT_EQ(subTotal(), QStringLiteral("Subtotal: 2.75 €"));

    QTest::mouseClick(cross->layoutCd()->findChild<QPushButton*>(QStringLiteral("buttoncd")), Qt::LeftButton);
    EXPECT_TRUE(win->order->CdWanted());
    // An option shows either as a tile to add or as a line to remove: the tile goes when the line
    // comes.
    EXPECT_TRUE(cross->layoutCd()->isHidden());
    ASSERT_NE(cart->OptionLine(sco_cd), nullptr);
    EXPECT_EQ(cart->OptionLine(sco_cd)->priceText()->text(), QStringLiteral("4.00 €"));
    EXPECT_EQ(subTotal(), QStringLiteral("Subtotal: 6.75 €"));

    // The order changes within the click, but the line is removed from the queue, because
    // destroying it at once would delete the button whose signal is still being handled.
    QTest::mouseClick(cart->OptionLine(sco_cd)->buttonDelete(), Qt::LeftButton);
    EXPECT_FALSE(win->order->CdWanted());
    EXPECT_NE(cart->OptionLine(sco_cd), nullptr) << "the line goes after its click handler returned";
    win->RunQueue();
    EXPECT_EQ(cart->OptionLine(sco_cd), nullptr);
    EXPECT_FALSE(cross->layoutCd()->isHidden());
    EXPECT_EQ(subTotal(), QStringLiteral("Subtotal: 2.75 €"));
}

TEST_F(Cart, DeletingTheLabPrintsDropsTheOptions)
{
    prints = win->order->TirageProductAdd(win->prints[0], 1);
    win->addPrint(prints, QStringLiteral("p"));
    // The card keeps the cart from becoming empty. Without it, deleting the prints would cancel
    // the order and leave the step, and the options could not be checked here.
    addCard(1);
    win->order->SetCdWanted(true);
    win->order->SetIndexWanted(true);
    TCtrlShoppingCart* cart = open();
    ASSERT_NE(cart->OptionLine(sco_cd), nullptr);
    ASSERT_NE(cart->OptionLine(sco_index), nullptr);
    QTest::mouseClick(cart->Lines()[0]->buttonDelete(), Qt::LeftButton);
    win->Answer(true);
    win->RunQueue();
    EXPECT_FALSE(win->order->CdWanted());
    EXPECT_FALSE(win->order->IndexWanted());
    EXPECT_EQ(cart->OptionLine(sco_cd), nullptr);
    EXPECT_EQ(cart->OptionLine(sco_index), nullptr);
    // The disc tile must not come back either: with no lab print left there is nothing to offer
    // the option for.
    EXPECT_TRUE(cart->CrossSelling()->layoutCd()->isHidden());
}

TEST_F(Cart, HomeDesignClearsStoredOptions)
{
    // Replaces the kiosk window of SetUp, and so has to come before fill.
    make(zebd_home);
    fill();
    win->order->SetCdWanted(true);
    TCtrlShoppingCart* cart = open();
    // The option was stored before the cart opened. Opening it at home takes the option off, since
    // its tile and line could not be used there.
    EXPECT_FALSE(win->order->CdWanted());
    EXPECT_TRUE(cart->CrossSelling()->layoutCd()->isHidden());
    EXPECT_TRUE(cart->CrossSelling()->layoutIndex()->isHidden());
}

TEST_F(Cart, CheckoutStepsFollowTheOrder)
{
    win->photographer.setPrixExpress(1.5);
    // The express price and the telephone screen are set up front, so that the content of the
    // order is what changes between the two rounds of checks.
    win->config.SetShowScreenTel(true);
    open();
    EXPECT_FALSE(win->getWorkflowStepVisible(&S::TCtrlOrderInfosAskExpress)) << "no picture: not ready";
    EXPECT_FALSE(win->getWorkflowStepVisible(&S::TCtrlCustomerDetails));
    // Checking out an order that is not ready keeps the customer here.
    win->ActionNextClick();
    win->RunQueue();
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_8000shoppingCart"));
    ASSERT_FALSE(win->errors.isEmpty());
    EXPECT_EQ(win->errors.last(), QStringLiteral("Your cart is empty, you can't complete your order"));

    win->addPrint(win->order->TirageProductAdd(win->prints[0], 1), QStringLiteral("p"));
    // The print was added to the order directly and not through a step, so the window is told
    // before the steps are checked again.
    win->orderChanged();
    EXPECT_TRUE(win->getWorkflowStepVisible(&S::TCtrlOrderInfosAskExpress));
    EXPECT_TRUE(win->getWorkflowStepVisible(&S::TCtrlCustomerDetails));
}

TEST_F(Cart, BottomBarShrinksWithTheWindow)
{
    fill();
    TCtrlShoppingCart* cart = open();
    win->resize(900, 800);
    QApplication::processEvents();
    // Called directly once the events have given the window its new size, so the scale is measured
    // against the current width.
    cart->OnResize(win->TabControlMain());
    EXPECT_LT(cart->BottomScale(), 1.0f);
    // The bar is drawn for a width of 1200: a tab control 900 wide would give 0.75.
    EXPECT_FLOAT_EQ(cart->BottomScale(), float(win->TabControlMain()->width()) / 1200);
}

TEST_F(Cart, ExtraSetKeepsCopiesChangedByHandInBetween)
{
    fill();
    TCtrlShoppingCart* cart = open();
    auto* line = dynamic_cast<TShoppingCartLinePrint*>(cart->Lines()[0]);
    ASSERT_NE(line, nullptr);
    const IArcList<TImageTirageData*> list = prints->ImgsDataList();
    QTest::mouseClick(line->buttonAddExtraSet(), Qt::LeftButton);
    // The customer raises one print by hand (in the editor) before taking
    // the set back: the set's copy goes, the customer's stay.
    list->GetItem(0)->SetQuantity(5);
    // The first print has 5 copies, one of them from the set, and goes to 4. The other two go from
    // 2 to 1. Setting the quantities back to those before the set would lose the customer's
    // change.
    QTest::mouseClick(line->buttonRemoveExtraSet(), Qt::LeftButton);
    std::vector<int> quantities;
    for (TImageTirageData* e : *list)
        quantities.push_back(e->Quantity());
    EXPECT_EQ(quantities, (std::vector<int> { 4, 1, 1 }));
    EXPECT_TRUE(line->buttonRemoveExtraSet()->isHidden());
    // 4 + 1 + 1.
    EXPECT_TRUE(line->description()->text().contains(QStringLiteral("(6 prints)")));
}

TEST(CartOptions, TilesFollowTheAvailabilityTable)
{
    // This test does not use the Cart fixture, so it registers the step itself.
    WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
    // The disc tile needs a lab print and the kiosk design. Without burning on the kiosk it also
    // needs a price; with it, a burner and an operator code are needed instead, and a free disc is
    // offered too. The index tile depends on its price, the lab print and the design, not on the
    // burner.
    struct Case {
        const char* name;
        TZebdesign design;
        bool labPrint;
        double prixCd, prixIndex;
        bool burnOnKiosk, burner;
        bool cdTile, indexTile;
        const char* operatorCode = "*"; // null: the store sent none
    } cases[] = {
        { "kiosk, both priced", zebd_kiosk, true, 4, 0.5, false, false, true, true },
        { "kiosk, index free", zebd_kiosk, true, 4, 0, false, false, true, false },
        { "kiosk burns, no burner", zebd_kiosk, true, 4, 0.5, true, false, false, true },
        { "kiosk burns, burner, free disc", zebd_kiosk, true, 0, 0.5, true, true, true, true },
        { "kiosk burns, burner, the store sent no operator code", zebd_kiosk, true, 0, 0.5, true, true, false, true,
          nullptr },
        { "only kiosk prints", zebd_kiosk, false, 4, 0.5, false, false, false, false },
        { "at home", zebd_home, true, 4, 0.5, false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that no price or option carries over from the one before.
        OrderingWindow win(c.design);
        win.photographer.setPrixCd(c.prixCd);
        win.photographer.setPrixIndex(c.prixIndex);
        win.photographer.setCDburnOnKiosk(c.burnOnKiosk);
        // For null the setter is not called at all, which differs from storing an empty code.
        if (c.operatorCode)
            win.photographer.setPasswordForImprimanteBorne(QString::fromLatin1(c.operatorCode));
        win.cdBurner = c.burner;
        Tirage2* format = win.addTirage(1, 10, 15);
        win.addTier(1, 1, 0, 0.25);
        if (!c.labPrint)
            format->setImprimanteBorneNomWindows(QStringLiteral("Kiosk-DNP"));
        win.addPrint(win.order->TirageProductAdd(format, 1), QStringLiteral("p"));
        win.show();
        win.Go(&S::TCtrlShoppingCart);
        auto* cart = win.Active<TCtrlShoppingCart>();
        ASSERT_NE(cart, nullptr);
        ASSERT_NE(cart->CrossSelling(), nullptr);
        EXPECT_EQ(!cart->CrossSelling()->layoutCd()->isHidden(), c.cdTile);
        EXPECT_EQ(!cart->CrossSelling()->layoutIndex()->isHidden(), c.indexTile);
    }
}
