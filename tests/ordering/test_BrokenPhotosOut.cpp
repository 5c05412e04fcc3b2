// Photos found broken leave the order and are told once (TBrokenPhotosOut),
// as the customer meets it on the cart: every print of the photo goes and
// the products it leaves empty with their lines, the photos found together
// are named in one box, a photo is never told twice, and nothing leaves the
// order while another popup is up (it may be about that photo): it goes
// once that popup is closed. A photo is named by its id while it waits: one
// freed meanwhile, another made at its very address, leaves nothing.
#include "OrderingWindow.h"
#include "UBrokenPhotosOut.h"
#include "UCtrlShoppingCart.h"
#include "UOrderingTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

struct BrokenPhotosCase {
    const char* name;
    // Which photos are found, by index (0..3: p0, p1, p2 in the 10x15
    // prints, "big" alone in the 20x30 prints, "big" also in a card).
    std::vector<int> found;
    // A message box is up when they are found (closed afterwards).
    bool popupUp = false;
    // Found once more after they left.
    bool foundAgain = false;
    // What follows: the names told in the one box, the prints and lines left.
    QStringList told;
    int printsLeft;
    size_t linesLeft;
};

struct BrokenPhotos : ::testing::TestWithParam<BrokenPhotosCase> { };

// The visible message boxes' title and text.
std::vector<std::pair<QString, QString>> boxesShown(OrderingWindow& win)
{
    std::vector<std::pair<QString, QString>> boxes;
    for (auto* b : win.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")))
        if (b->isVisible()) {
            QWidget* box = b->parentWidget();
            boxes.emplace_back(box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxTitle"))->text(),
                               box->findChild<QLabel*>(QStringLiteral("LabelMsgBoxMsg"))->text());
        }
    return boxes;
}

// Lets the teller's retries run until nothing is left to do.
void settle(OrderingWindow& win, TBrokenPhotosOut& out)
{
    for (int i = 0; i < 100 && (out.Waiting() || win.GuiTaskQueue()->hasTasks()); ++i)
        QTest::qWait(20);
    win.RunQueue();
}

} // namespace

TEST_P(BrokenPhotos, LeaveTheOrderAndAreToldOnce)
{
    const BrokenPhotosCase& c = GetParam();
    WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
    OrderingWindow win;
    win.addTirage(1, 10, 15);
    win.addTirage(2, 20, 30);
    win.addTier(1, 1, 0, 0.25);
    win.addTier(2, 1, 0, 2);
    win.show();
    TTirageProduct* prints = win.order->TirageProductAdd(win.prints[0], 1);
    std::vector<TOrderImageBase*> photos;
    for (int i = 0; i < 3; ++i)
        photos.push_back(win.addPrint(prints, QStringLiteral("p%1").arg(i)));
    TTirageProduct* bigPrints = win.order->TirageProductAdd(win.prints[1], 1);
    photos.push_back(win.addPrint(bigPrints, QStringLiteral("big")));
    TTemplateProduct* card = win.order->TemplateProductAdd(win.prints[0], 1);
    ASSERT_EQ(card->ImageUsedAdd(photos[3]), photos[3]);
    win.Go(&S::TCtrlShoppingCart);
    auto* cart = win.Active<TCtrlShoppingCart>();
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->Lines().size(), 3u);
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&win);

    if (c.popupUp)
        win.MessageDlgCusto(QStringLiteral("msgbox_info"), QStringLiteral("another"), QStringLiteral("popup"),
                            QStringLiteral("OK"), [] {}, QString(), nullptr, false, nullptr);
    std::vector<TOrderImageBase*> found;
    for (int i : c.found) {
        found.push_back(photos[size_t(i)]);
        // Found broken by a read: it shows the placeholder.
        static_cast<orderfakes::TestImage*>(photos[size_t(i)])->fValid = false;
    }
    out->Found(found);
    settle(win, *out);
    if (c.popupUp) {
        // Nothing left while it is up.
        EXPECT_EQ(prints->ImgsAvailableCount(), 3);
        EXPECT_EQ(cart->Lines().size(), 3u);
        ASSERT_EQ(boxesShown(win).size(), 1u);
        QTest::mouseClick(win.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")).front(), Qt::LeftButton);
        settle(win, *out);
    }
    const auto boxes = boxesShown(win);
    if (c.told.isEmpty()) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u) << "one box for the photos found together";
        EXPECT_EQ(boxes.front().first, BrokenPhotosTakenOutTitle());
        EXPECT_EQ(boxes.front().second, c.told.join(u'\n'));
        QTest::mouseClick(win.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")).front(), Qt::LeftButton);
        settle(win, *out);
    }
    if (c.foundAgain) {
        out->Found(found);
        settle(win, *out);
        EXPECT_TRUE(boxesShown(win).empty()) << "told once";
    }
    int printsLeft = 0;
    for (TTirageProduct* p : win.order->TirageProducts())
        printsLeft += p->ImgsAvailableCount();
    EXPECT_EQ(printsLeft, c.printsLeft);
    EXPECT_EQ(cart->Lines().size(), c.linesLeft);
    EXPECT_FALSE(out->Waiting());
    for (int i : c.found)
        EXPECT_EQ(win.order->ImageUsedByProduct(photos[size_t(i)]), nullptr) << "nothing holds it";
}

INSTANTIATE_TEST_SUITE_P(
    Cart, BrokenPhotos,
    ::testing::Values(BrokenPhotosCase { "one print", { 1 }, false, false, { "p1" }, 3, 3u },
                      BrokenPhotosCase { "a print and a card's frame, each alone in its product", { 3 }, false, false,
                                         { "big" }, 3, 1u },
                      BrokenPhotosCase { "found together", { 0, 2 }, false, false, { "p0", "p2" }, 2, 3u },
                      BrokenPhotosCase { "found again after it left", { 1 }, false, true, { "p1" }, 3, 3u },
                      BrokenPhotosCase { "under another popup", { 0, 3 }, true, false, { "p0", "big" }, 2, 1u }),
    [](const ::testing::TestParamInfo<BrokenPhotosCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.name))
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
        return name;
    });

// A photo found broken waits while another popup is up. Meanwhile it leaves
// the order and its object is freed, and a new photo is made in the very
// same memory (the storage is the test's: the reuse is certain) and printed;
// another photo found broken is read whole again. Once the popup closes,
// neither the new photo nor the one read whole leaves the order, and no box
// names anything.
TEST(BrokenPhotosOut, APhotoFreedAndAnotherMadeAtItsAddressOrReadWholeAgainStays)
{
    WorkflowStepRegister<TCtrlShoppingCart>(S::TCtrlShoppingCart);
    OrderingWindow win;
    win.addTirage(1, 10, 15);
    win.addTier(1, 1, 0, 0.25);
    win.show();
    TTirageProduct* prints = win.order->TirageProductAdd(win.prints[0], 1);
    orderfakes::TestImage* healed = win.addPrint(prints, QStringLiteral("healed"));
    // Memory the order frees as it frees any photo (operator delete).
    void* storage = ::operator new(sizeof(orderfakes::TestImage));
    auto* broken = new (storage) orderfakes::TestImage(QStringLiteral("broken"));
    ASSERT_EQ(prints->ImageUsedAdd(broken), broken);
    win.Go(&S::TCtrlShoppingCart);
    auto* cart = win.Active<TCtrlShoppingCart>();
    ASSERT_NE(cart, nullptr);
    std::shared_ptr<TBrokenPhotosOut> out = TBrokenPhotosOut::Of(&win);

    win.MessageDlgCusto(QStringLiteral("msgbox_info"), QStringLiteral("another"), QStringLiteral("popup"),
                        QStringLiteral("OK"), [] {}, QString(), nullptr, false, nullptr);
    broken->fValid = false;
    healed->fValid = false;
    out->Found(std::vector<TOrderImageBase*> { broken, healed });
    settle(win, *out);
    ASSERT_TRUE(out->Waiting());
    ASSERT_EQ(prints->ImgsAvailableCount(), 2);

    // The photo leaves the order; its object is destroyed and a new photo
    // made in its memory joins the prints.
    std::unique_ptr<TOrderImageBase> taken = win.order->GlobalImageUsedDel(QStringLiteral("broken"));
    ASSERT_EQ(taken.get(), broken);
    taken.release()->~TOrderImageBase();
    auto* fresh = new (storage) orderfakes::TestImage(QStringLiteral("fresh"));
    ASSERT_EQ(static_cast<void*>(fresh), static_cast<void*>(broken)) << "the new photo has the old one's address";
    ASSERT_EQ(prints->ImageUsedAdd(fresh), fresh);
    // The other one is read whole again.
    healed->fValid = true;

    QTest::mouseClick(win.findChildren<QPushButton*>(QStringLiteral("ButtonMsgBox1")).front(), Qt::LeftButton);
    settle(win, *out);
    EXPECT_FALSE(out->Waiting());
    EXPECT_TRUE(boxesShown(win).empty()) << boxesShown(win).front().second.toStdString();
    EXPECT_EQ(win.order->ImageUsedByProduct(fresh), prints) << "the new photo keeps its print";
    EXPECT_EQ(win.order->ImageUsedByProduct(healed), prints) << "the photo read whole keeps its print";
    EXPECT_EQ(prints->ImgsAvailableCount(), 2);
    EXPECT_EQ(cart->Lines().size(), 1u);
}
