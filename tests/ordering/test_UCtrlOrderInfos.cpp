// The order-information steps: the express question and the customer
// details with their checks.
#include "OrderingWindow.h"
#include "TestSupport.h"
#include "UCtrlCustomerDetails.h"
#include "UCtrlOrderInfos.h"
#include "UCtrlShoppingCart.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// Gives each test a shown window whose order already holds one print. Tests change the
// configuration or the order first, then open a step with Go, and call RunQueue after a click
// before they look at the result.
struct Infos : ::testing::Test {
    std::unique_ptr<OrderingWindow> win = std::make_unique<OrderingWindow>();

    void SetUp() override
    {
        // The forms are registered before any test calls Go, which needs them to open these steps.
        WorkflowStepRegister<TCtrlCustomerDetails>(S::TCtrlCustomerDetails);
        WorkflowStepRegister<TCtrlOrderInfosAskExpress>(S::TCtrlOrderInfosAskExpress);
        win->addTirage(1, 10, 15);
        win->addTier(1, 1, 0, 0.25);
        // Without this print the cart would be empty and the express step would refuse to open.
        win->addPrint(win->order->TirageProductAdd(win->prints[0], 1), QStringLiteral("p"));
        win->show();
    }
    // Searches the whole window and gives null when no child has both this name and this type.
    // Forms may be built only when their step opens, so look widgets up after Go.
    template <class W>
    W* find(const char* name)
    {
        return win->findChild<W*>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(Infos, ExpressShowsItsFeeAndEachAnswerSetsTheFlag)
{
    // The label shows the fee with a plus sign and two decimals: 2.5 becomes +2.50.
    win->photographer.setPrixExpress(2.5);
    win->setWorkflowStepVisible(&S::TCtrlOrderInfosAskExpress, true);
    struct Case {
        const char* button;
        bool express;
    } cases[] = { { "btnExpressPrinting", true }, { "btnStandardPrinting", false } };
    // The express answer comes first, so the standard answer has to clear a flag that is really
    // set. Answering leaves the step, which is why each round opens it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        win->Go(&S::TCtrlOrderInfosAskExpress);
        ASSERT_NE(win->Active<TCtrlOrderInfosAskExpress>(), nullptr);
        EXPECT_EQ(find<QLabel>("lblPanelExpressOrderExpressPrice")->text(), QStringLiteral("Fees : +2.50 €"));
        QTest::mouseClick(find<QPushButton>(c.button), Qt::LeftButton);
        win->RunQueue();
        EXPECT_EQ(win->order->ExpressOrder(), c.express);
        EXPECT_NE(win->ActiveTabName(), QStringLiteral("TabItem_z205expressOrder"));
    }
}

TEST_F(Infos, AnOrderThatCannotBeCompletedDoesNotOpen)
{
    // A separate window, because the fixture's own already has a print in its order.
    auto empty = std::make_unique<OrderingWindow>();
    empty->setWorkflowStepVisible(&S::TCtrlOrderInfosAskExpress, true);
    empty->Go(&S::TCtrlOrderInfosAskExpress);
    EXPECT_EQ(empty->Active<TCtrlOrderInfosAskExpress>(), nullptr);
    ASSERT_FALSE(empty->errors.isEmpty());
    EXPECT_EQ(empty->errors.last(), QStringLiteral("Your cart is empty, you can't complete your order"));
}

TEST_F(Infos, CustomerDetailsRowsFollowTheConfiguration)
{
    struct Case {
        const char* name;
        bool nameRef, tel;
        bool nameVisible, phoneVisible;
    } cases[] = {
        { "name and reference", true, false, true, false },
        { "telephone only", false, true, false, true },
        { "both", true, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->config.SetShowScreenNameRef(c.nameRef);
        win->config.SetShowScreenTel(c.tel);
        // Leaves the details step first, so each case opens it anew under the changed settings.
        win->Go(&S::TCtrlTileChoiceHomeProducts);
        win->Go(&S::TCtrlCustomerDetails);
        ASSERT_NE(win->Active<TCtrlCustomerDetails>(), nullptr);
        // isHidden reads the row's own state, while isVisible would also depend on its parents
        // being shown. The notes row follows the same setting as the name.
        EXPECT_EQ(!find<QWidget>("LayoutCustomerDetailsName")->isHidden(), c.nameVisible);
        EXPECT_EQ(!find<QWidget>("LayoutCustomerDetailsNotes")->isHidden(), c.nameVisible);
        EXPECT_EQ(!find<QWidget>("LayoutCustomerDetailsPhone")->isHidden(), c.phoneVisible);
        // No case fills in a value, so the button has to start disabled whichever rows are
        // required.
        EXPECT_FALSE(find<QPushButton>("ButtonCustomerDetailsPlaceOrder")->isEnabled());
    }
}

TEST_F(Infos, TelephoneAloneEnablesNextAndHiddenValuesAreKept)
{
    win->config.SetShowScreenTel(true);
    // The name and the notes have no row on this form, as only the telephone is turned on. Saving
    // the form must not overwrite them with empty text.
    win->order->SetConsumerName(QStringLiteral("Kept Name"));
    win->order->SetConsumerReference(QStringLiteral("kept notes"));
    win->Go(&S::TCtrlCustomerDetails);
    auto* phone = find<QLineEdit>("EditCustomerDetailsPhone");
    auto* next = find<QPushButton>("ButtonCustomerDetailsPlaceOrder");
    // The required style marks an empty field and its label; the field returns to the plain style
    // once it has text.
    EXPECT_EQ(phone->property("styleLookup").toString(), QStringLiteral("editFieldRequiredStyle"));
    EXPECT_EQ(find<QLabel>("LabelCustomerDetailsPhone")->property("styleLookup").toString(),
              QStringLiteral("lblFieldRequiredStyle"));
    // Real key events, so the form reacts as it does to a customer typing.
    QTest::keyClicks(phone, QStringLiteral("0601020304"));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(phone->property("styleLookup").toString(), QStringLiteral("editFieldStyle"));
    shot(win.get(), QStringLiteral("details"));
    QTest::mouseClick(next, Qt::LeftButton);
    win->RunQueue();
    EXPECT_EQ(win->order->ConsumerPhone(), QStringLiteral("0601020304"));
    EXPECT_EQ(win->order->ConsumerName(), QStringLiteral("Kept Name"));
    EXPECT_EQ(win->order->ConsumerReference(), QStringLiteral("kept notes"));
    EXPECT_NE(win->ActiveTabName(), QStringLiteral("TabItem_8200customerDetails"));
}

// With both settings on, name and telephone are each needed: the telephone alone does not keep the
// button enabled once the name is emptied.
TEST_F(Infos, EmptyingAFieldDisablesNextAgainAndPrefilledValuesEnableIt)
{
    win->config.SetShowScreenNameRef(true);
    win->config.SetShowScreenTel(true);
    win->order->SetConsumerName(QStringLiteral("Ann"));
    win->order->SetConsumerPhone(QStringLiteral("123"));
    win->Go(&S::TCtrlCustomerDetails);
    auto* next = find<QPushButton>("ButtonCustomerDetailsPlaceOrder");
    EXPECT_TRUE(next->isEnabled()) << "values from an earlier visit";
    auto* name = find<QLineEdit>("EditCustomerDetailsName");
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_FALSE(next->isEnabled());
    // A disabled button ignores the click, so the step stays open and the order keeps Ann although
    // the field is now empty.
    QTest::mouseClick(next, Qt::LeftButton);
    win->RunQueue();
    EXPECT_EQ(win->ActiveTabName(), QStringLiteral("TabItem_8200customerDetails"));
    EXPECT_EQ(win->order->ConsumerName(), QStringLiteral("Ann"));
}

TEST_F(Infos, EachStepHasABackButtonToThePreviousStep)
{
    // The back button of the customer details leads to the cart, so that step needs its form too.
    WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
    win->photographer.setPrixExpress(2.5);
    win->setWorkflowStepVisible(&S::TCtrlOrderInfosAskExpress, true);
    struct Case {
        TWorkflowStep step;
        const char* button;
        const char* previousTab;
    } cases[] = {
        { &S::TCtrlOrderInfosAskExpress, "btnPanelExpressOrderPrevious", "TabItem_8200customerDetails" },
        { &S::TCtrlCustomerDetails, "btnCustomerDetailsPrevious", "TabItem_8000shoppingCart" },
    };
    // Go jumps straight to the step under test. In the first case the customer details were never
    // visited, yet back leads there: the target comes from the order of the steps and not from the
    // path taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        win->Go(c.step);
        auto* back = find<QPushButton>(c.button);
        ASSERT_NE(back, nullptr);
        // A form built when its step opens joins a shown tab: its layout shows it on the next turn of the loop.
        EXPECT_TRUE(testsupport::waitFor([&] { return back->isVisible(); }));
        EXPECT_EQ(back->property("styleLookup").toString(), QStringLiteral("buttonbackbig"));
        QTest::mouseClick(back, Qt::LeftButton);
        win->RunQueue();
        EXPECT_EQ(win->ActiveTabName(), QString::fromLatin1(c.previousTab));
    }
}
