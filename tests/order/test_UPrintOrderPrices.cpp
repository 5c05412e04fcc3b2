// Prices and fees of an order: prints through the lab's tiers (receipt
// lines included), designed products, the total, and the three fees.
#include "OrderFakes.h"
#include "UOrderSend.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orderfakes;

namespace {

// Checks what an order charges by building small orders in a fresh fake environment and comparing
// the prices and receipt lines it returns with hand-computed amounts. Amounts are in
// ten-thousandths, so a price set as 0.25 is expected back as 2500. The first tests price prints
// through tiers and match each product's own price with the order's walk; later ones add designed
// products, the options, held parts and the fees. This receipt stands in for the real output: both
// AddItem overloads append to one list, so lines keep the order in which the pricing code issued
// them.
class TestReceipt : public TReceiptOutput {
public:
    // Keeps the unit price but not the tariff type or the quantity inside the TProductPrice; the
    // quantity here is the separate one passed to AddItem.
    struct Line {
        QString description;
        Currency unit;
        int qty;
        // Lets a whole vector of lines be compared at once, so a missing, extra or reordered line
        // fails as surely as a wrong amount.
        bool operator==(const Line&) const = default;
    };
    void AddItem(Tirage2*, const QString& d, const TProductPrice& u, int q) override { lines.push_back({ d, u.price, q }); }
    void AddItem(TProduct*, const QString& d, const TProductPrice& u, int q) override { lines.push_back({ d, u.price, q }); }
    std::vector<Line> lines;
};

void PricesPrintTo(const TestReceipt::Line& l, std::ostream* os)
{
    *os << "{" << l.description.toStdString() << ", " << l.unit << " x " << l.qty << "}";
}

// An order with one 10x15 product of quantity 1 holding `normal` plus
// `gallery` photos, priced by `tiers`.
struct PrintSetup {
    // Lowest quantity, highest quantity and price of each tier, added in this order. The order
    // matters when two tiers are equally near a quantity.
    std::vector<std::tuple<qint32, qint32, double>> tiers;
    int normal = 0;
    int gallery = 0;
    // Multiplier on the price of gallery photos. At 1.0 they cost the same as normal ones, and the
    // rows below show that a value under 1 does not make them cheaper.
    double coeff = 1.0;
    // Prints per pack. Left at 0, the format is priced by the print, and the expected quantity
    // then counts prints instead of packs.
    qint32 packQty = 0;
};

} // namespace

// Takes single-product orders through tier choice, the gallery coefficient and packs. Worked
// example: 10 normal prints at 2500 plus 2 gallery prints at 2500 x 1.2 = 3000 make 25000 + 6000 =
// 31000, on two receipt lines. With a coefficient of 0.8 the gallery line keeps 2500, and the
// total is 30000.
TEST(PrintOrderPrices, PrintPriceTable)
{
    // The last two rows both total 45000, so their receipt lines tell them apart. For 18 prints,
    // the tier starting at 20 is 2 away and the one ending at 10 is 8 away, giving 18 x 2500. For
    // 15 prints both are 5 away and the earlier one wins, giving 15 x 3000. In the pack row, 3 + 2
    // photos make one started pack of 10 at 20000, with no gallery line despite the coefficient of
    // 1.5.
    struct Case {
        const char* name;
        PrintSetup setup;
        TProductPrice expected;
        std::vector<TestReceipt::Line> lines;
    } cases[] = {
        { "12 prints at 0.25", { { { 1, 100, 0.25 } }, 12, 0 }, { 12, 30000, Tarif_TypeTarif::EurosMagasin },
          { { QStringLiteral("Print 10x15 "), 2500, 12 } } },
        { "2 of 12 from the gallery, coefficient 1.2", { { { 1, 100, 0.25 } }, 10, 2, 1.2 },
          { 12, 31000, Tarif_TypeTarif::EurosMagasin },
          { { QStringLiteral("Print 10x15 "), 2500, 10 }, { QStringLiteral("Print 10x15  PRO Pictures"), 3000, 2 } } },
        { "coefficient below 1", { { { 1, 100, 0.25 } }, 10, 2, 0.8 }, { 12, 30000, Tarif_TypeTarif::EurosMagasin },
          { { QStringLiteral("Print 10x15 "), 2500, 10 }, { QStringLiteral("Print 10x15  PRO Pictures"), 2500, 2 } } },
        { "packs of 10: 3 normal and 2 gallery are one normal pack", { { { 1, 100, 2.0 } }, 3, 2, 1.5, 10 },
          { 1, 20000, Tarif_TypeTarif::EurosMagasin }, { { QStringLiteral("Print 10x15 "), 20000, 1 } } },
        { "free tier 1..5, then 0.20: 8 prints", { { { 1, 5, 0.0 }, { 6, 50, 0.20 } }, 8, 0 },
          { 8, 6000, Tarif_TypeTarif::EurosMagasin },
          { { QStringLiteral("Print 10x15 "), 0, 5 }, { QStringLiteral("Print 10x15 "), 2000, 3 } } },
        { "no tier holds 18: the nearest prices it", { { { 1, 10, 0.30 }, { 20, 30, 0.25 } }, 18, 0 },
          { 18, 45000, Tarif_TypeTarif::EurosMagasin }, { { QStringLiteral("Print 10x15 "), 2500, 18 } } },
        { "tie at 15: the earlier tier prices it", { { { 1, 10, 0.30 }, { 20, 30, 0.25 } }, 15, 0 },
          { 15, 45000, Tarif_TypeTarif::EurosMagasin }, { { QStringLiteral("Print 10x15 "), 3000, 15 } } },
    };
    // A new environment for each row keeps tiers, coefficient and photos of one row from reaching
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        Tirage2* fmt = env.main.addTirage(1, 10, 15);
        fmt->setPackQty(c.setup.packQty);
        for (auto [min, max, prix] : c.setup.tiers)
            env.main.addTier(1, min, max, prix);
        env.main.config.SetGalleryProCoeff(c.setup.coeff);
        TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
        for (int i = 0; i < c.setup.normal; ++i)
            env.addPrint(p, QStringLiteral("n%1.jpg").arg(i));
        for (int i = 0; i < c.setup.gallery; ++i)
            env.addPrint(p, QStringLiteral("g%1.jpg").arg(i), true);
        TestReceipt receipt;
        // A null product asks for the price of the whole order; the receipt is filled during the
        // same call.
        const TProductPrice price = env.order->calcPrintPrice(nullptr, &receipt);
        EXPECT_EQ(price, c.expected) << Money::ToText(price.price).toStdString();
        EXPECT_EQ(receipt.lines, c.lines);
        // With a single product in the order, its own price must equal the order's in quantity,
        // amount and tariff type.
        EXPECT_EQ(p->GetPrice(), c.expected);
    }
}

// Covers copies multiplying photos, and the product argument narrowing the calculation to one
// product.
TEST(PrintOrderPrices, QuantitiesAndFiltersPerProduct)
{
    OrderEnv env;
    Tirage2* small = env.main.addTirage(1, 10, 15);
    Tirage2* large = env.main.addTirage(2, 20, 30);
    env.main.addTier(1, 1, 1000, 0.25);
    env.main.addTier(2, 1, 1000, 1.5);
    TTirageProduct* ps = env.order->TirageProductAdd(small, 3);
    TTirageProduct* pl = env.order->TirageProductAdd(large, 1);
    env.addPrint(ps, QStringLiteral("a.jpg"));
    env.addPrint(ps, QStringLiteral("b.jpg"));
    env.addPrint(pl, QStringLiteral("a.jpg"));
    // Two photos at 3 copies are 6 small prints, 6 x 2500 = 15000; one large print at 1.5 adds
    // 15000, so the order comes to 30000.
    EXPECT_EQ(env.order->calcPrintPrice(nullptr, nullptr).price, 6 * 2500 + 15000);
    EXPECT_EQ(env.order->calcPrintPrice(pl, nullptr).price, 15000);
    EXPECT_EQ(ps->GetPrice().qty, 6);
    // Every unit price goes through the shop's rounding.
    EXPECT_GT(env.main.roundCount, 0);
}

// Quantities near the 32-bit limit are summed in 64 bits: too many prints
// is a clear error, never a wrapped count.
TEST(PrintOrderPrices, QuantitySumsBeyondThe32BitRangeAreAnError)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(1, 10, 15);
    // The tier reaches the largest 32-bit quantity, so a single photo at that many copies would
    // still have a tier that holds it. It is the sum over the photos that goes out of range.
    env.main.addTier(1, 1, std::numeric_limits<qint32>::max(), 0.25);
    // Three photos at 2147483647 copies make 6442450941 prints. The two normal ones alone are
    // 4294967294, which in 32 bits would wrap to -2.
    TTirageProduct* p = env.order->TirageProductAdd(fmt, std::numeric_limits<qint32>::max());
    env.addPrint(p, QStringLiteral("a.jpg"));
    env.addPrint(p, QStringLiteral("b.jpg"), true);
    env.addPrint(p, QStringLiteral("c.jpg"));
    EXPECT_THROW(env.order->calcPrintPrice(nullptr, nullptr), EConvertError);
}

// Compares three ways of getting a price: the order's total, the walk limited to one product, and
// the price the product gives of itself. No amounts are written out, because the property must
// hold whatever the tiers are.
TEST(PrintOrderPrices, ProductPricesSumToTheOrderPrice)
{
    // The cart shows each product's own price; together they must make the
    // order's price, whatever the mix of formats, copies, gallery photos,
    // shared photos and empty products.
    struct Photo {
        const char* id;
        bool gallery;
        // A photo listed under several products is added to each of them under the same id, which
        // makes it a shared photo.
        std::vector<int> products; // indexes into the case's products
    };
    struct Case {
        const char* name;
        // Format ids start at 1 and serve as indexes into the formats array below after
        // subtracting 1, so a new id needs a new entry there too.
        std::vector<std::pair<qint32, qint32>> products; // format id, copies
        std::vector<Photo> photos;
    } cases[] = {
        { "one format, free tier then paid, gallery mixed in",
          { { 1, 1 } },
          { { "a.jpg", false, { 0 } }, { "b.jpg", true, { 0 } }, { "c.jpg", false, { 0 } } } },
        { "one photo in three products of two formats",
          { { 1, 2 }, { 2, 1 }, { 1, 1 } },
          { { "a.jpg", false, { 0, 1, 2 } }, { "b.jpg", true, { 1 } }, { "c.jpg", false, { 0 } } } },
        { "packs of ten next to single prints, one product left empty",
          { { 3, 4 }, { 1, 3 }, { 2, 1 } },
          { { "a.jpg", false, { 0, 1 } }, { "b.jpg", false, { 0 } }, { "c.jpg", true, { 0, 1 } },
            { "d.jpg", true, { 1 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        Tirage2* formats[] = { env.main.addTirage(1, 10, 15), env.main.addTirage(2, 20, 30),
                               env.main.addTirage(3, 13, 18) };
        // Only the third format is sold in packs. In the last case it has 3 photos x 4 copies = 12
        // prints, which do not fill whole packs of 10.
        formats[2]->setPackQty(10);
        // The first two prints of format 1 are free and the third starts the paid tier, so the
        // split between free and paid prints has to come out the same in the products' prices and
        // in the order's.
        env.main.addTier(1, 1, 2, 0.0);
        env.main.addTier(1, 3, 1000, 0.25);
        env.main.addTier(2, 1, 1000, 1.5);
        env.main.addTier(3, 1, 1000, 2.0);
        env.main.config.SetGalleryProCoeff(1.5);
        std::vector<TTirageProduct*> products;
        for (auto [format, copies] : c.products)
            products.push_back(env.order->TirageProductAdd(formats[format - 1], copies));
        for (const Photo& photo : c.photos)
            for (int k : photo.products)
                env.addPrint(products[size_t(k)], QString::fromLatin1(photo.id), photo.gallery);

        const TProductPrice order = env.order->calcPrintPrice(nullptr, nullptr);
        // Without this, an order priced at zero would satisfy the sums below without showing
        // anything.
        ASSERT_GT(order.price, 0);
        Currency sum = 0;
        // Added up in 64 bits, so the test's own sum cannot wrap before it is compared.
        qint64 qty = 0;
        for (TTirageProduct* p : env.order->TirageProducts()) {
            const TProductPrice own = p->GetPrice();
            EXPECT_EQ(own, env.order->calcPrintPrice(p, nullptr)) << p->ProductLabel().toStdString();
            sum += own.price;
            qty += own.qty;
        }
        EXPECT_EQ(sum, order.price);
        EXPECT_EQ(qty, order.qty);
    }
}

// Changes an order step by step, and after each step compares every remaining product with the
// walk and one product with a hand-computed amount. The steps build on each other, so moving or
// removing one changes the amounts expected after it.
TEST(PrintOrderPrices, ProductPriceFollowsEveryChangeOfItsFormats)
{
    // A product's own price is counted from its formats; after each change
    // it must still be the one the walk over the whole order gives it.
    OrderEnv env;
    Tirage2* small = env.main.addTirage(1, 10, 15);
    Tirage2* large = env.main.addTirage(2, 20, 30);
    env.main.addTier(1, 1, 2, 0.0);
    env.main.addTier(1, 3, 1000, 0.25);
    env.main.addTier(2, 1, 1000, 1.5);
    // Gallery prints in the paid tier of format 1 cost 2500 x 2.0 = 5000.
    env.main.config.SetGalleryProCoeff(2.0);
    TTirageProduct* ps = env.order->TirageProductAdd(small, 2);
    TTirageProduct* ps2 = env.order->TirageProductAdd(small, 1);
    TTirageProduct* pl = env.order->TirageProductAdd(large, 1);
    // Loops over the order's current products, not over the pointers held by the test, so it can
    // still be called after pl and ps2 are removed. The product ps must stay in the order, as its
    // price is read at every step.
    auto expectWalk = [&](const char* step, Currency psPrice) {
        SCOPED_TRACE(step);
        for (TTirageProduct* p : env.order->TirageProducts())
            EXPECT_EQ(p->GetPrice(), env.order->calcPrintPrice(p, nullptr)) << p->ProductLabel().toStdString();
        EXPECT_EQ(ps->GetPrice().price, psPrice);
    };
    // A product without photos has quantity 0 and price 0 but still carries the order's tariff
    // type.
    EXPECT_EQ(ps->GetPrice(), (TProductPrice { 0, 0, env.order->TariffType() }));

    TestImage* a = env.addPrint(ps, QStringLiteral("a.jpg"));
    TestImage* b = env.addPrint(ps, QStringLiteral("b.jpg"), true);
    env.addPrint(ps2, QStringLiteral("b.jpg"));
    env.addPrint(pl, QStringLiteral("a.jpg"));
    env.addPrint(pl, QStringLiteral("c.jpg"), true);
    // ps: 2 normal + 2 gallery; 2 free, then 2 gallery at 0.50.
    expectWalk("filled", 2 * 5000);

    TImageTirageGroupData* ga = env.order->ImagesSelectionneesTirageFind(a);
    ASSERT_NE(ga, nullptr);
    // The photo a.jpg was added to ps first and to pl later, so its first format is expected to be
    // the one in ps; the assertion below guards that before the format is changed.
    TImageTirageData* fa = ga->LstFormats()[0];
    ASSERT_EQ(fa->Product(), ps);
    // Sets the quantity of this one format to 5 in place of the 2 copies it got from the product;
    // the gallery photo keeps its 2.
    fa->SetQuantity(5);
    // 7 prints: 2 free (normal first), 3 normal at 0.25, 2 gallery at 0.50.
    expectWalk("quantity", 3 * 2500 + 2 * 5000);

    // The duplicate adds 2 normal prints, not 5: the expected amount has 5 paid normal prints,
    // that is 5 + 2 less the 2 free ones. With the gallery prints this makes 12500 + 10000 =
    // 22500.
    TImageTirageData* dup = ga->TirageDuplicate(&env.main, fa);
    ASSERT_EQ(dup->Product(), ps);
    expectWalk("duplicated", 5 * 2500 + 2 * 5000);

    // Moving the duplicate takes its 2 prints out of ps, whose price returns to 7500 + 10000 =
    // 17500.
    dup->SetProduct(ps2);
    expectWalk("moved to another product", 3 * 2500 + 2 * 5000);

    // Removes the gallery photo and its 2 prints from ps. The 5 normal prints left are 2 free and
    // 3 at 2500, so 7500.
    ps->ImageUsedDel(&env.main, b, true);
    expectWalk("photo left the product", 3 * 2500);

    env.order->TirageProductDel(pl, false);
    expectWalk("other product removed", 3 * 2500);

    // This product holds the duplicate made from a format of ps. Removing it must leave the
    // original format, and so the 7500, untouched.
    env.order->TirageProductDel(ps2, false);
    ASSERT_EQ(env.order->TirageProducts().Count(), 1);
    expectWalk("product with a moved format removed", 3 * 2500);
}

// Two different states both have to raise an error instead of giving a price of zero: a format
// with no price list, and one whose list exists but has no rows.
TEST(PrintOrderPrices, CalcProblemAndMissingPrices)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
    env.addPrint(p, QStringLiteral("a.jpg"));
    // No price list for the format at all.
    EXPECT_THROW(env.order->calcPrintPrice(nullptr, nullptr), Exception);
    // An empty price list.
    env.main.prices.AddOrSetValue(1, std::make_unique<TTarifList>(true));
    try {
        env.order->calcPrintPrice(nullptr, nullptr);
        // Reached only if the call returned a price; otherwise a missing exception would pass
        // unnoticed.
        FAIL() << "priced";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Calc problem"));
    }
}

// Checks the tier helpers directly, without any product in the order.
TEST(PrintOrderPrices, AppliedPricesAndBaseTariff)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    env.main.addTier(1, 1, 5, 0.0);
    env.main.addTier(1, 6, 50, 0.20);
    env.main.addTier(1, 51, 100, 0.15);
    TTarifList* tiers = env.main.prices.Items(1);
    // Eight prints run through the tier 1 to 5 and into the tier 6 to 50, so two rows apply and
    // the one starting at 51 does not.
    auto applied = TPrintOrder::GetAppliedPrices(tiers, 8, true);
    ASSERT_EQ(applied->Count(), 2);
    // The result points at the same rows as the price list, as the comparisons below show. If it
    // owned them, destroying it would delete rows the list still uses.
    EXPECT_FALSE(applied->OwnsObjects());
    EXPECT_EQ((*applied)[0], (*tiers)[0]);
    EXPECT_EQ((*applied)[1], (*tiers)[1]);
    EXPECT_TRUE(TPrintOrder::IsFreePrice((*tiers)[0]));

    // The base tariff is the list's first row once a tier applies.
    EXPECT_EQ(TTirageProduct::GetBaseTarif(&env.main, 1, 60), (*tiers)[0]);
    // A quantity of 60 lies in the third tier, yet the base price comes from the first row. That
    // row is free here, so the price is 0 while the quantity asked for is kept.
    const TProductPrice base = TTirageProduct::GetBasePrice(&env.main, 1, 60);
    EXPECT_EQ(base.qty, 60);
    EXPECT_EQ(base.price, 0);

    env.main.prices.AddOrSetValue(2, std::make_unique<TTarifList>(true));
    try {
        TTirageProduct::GetBaseTarif(&env.main, 2, 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTirageProduct.GetBaseTarif: price not found"));
    }
}

// Prices each kind of product separately with its receipt lines, then checks that the total adds
// them up, first without and then with the CD and the index.
TEST(PrintOrderPrices, DesignedProductsAndTotal)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(1, 10, 15);
    env.main.addTier(1, 1, 100, 0.25);
    TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
    env.addPrint(p, QStringLiteral("a.jpg"));
    // The cast relies on the fake order creating TestTemplateProduct objects; it gives access to
    // the unit price the test sets.
    auto* card = static_cast<TestTemplateProduct*>(env.order->TemplateProductAdd(fmt, 2));
    card->unit = 15000;
    env.order->TemplateProductAdd(fmt, 0); // not priced
    auto* book = static_cast<TestAlbumProduct*>(env.order->AlbumProductAdd(nullptr, 3));
    book->extraPages = 4;
    env.main.photographer.setPrixCd(5.0);
    env.main.photographer.setPrixIndex(1.1);

    TestReceipt receipt;
    const TProductPrice tpl = env.order->calcTemplatePrice(&receipt);
    EXPECT_EQ(tpl.qty, 2);
    EXPECT_EQ(tpl.price, 30000);
    const TProductPrice album = env.order->calcAlbumPrice(&receipt);
    EXPECT_EQ(album.qty, 3);
    // Three books at 200000 are 600000, and 4 extra pages in each of 3 books are 12 pages at 5000,
    // or 60000. Together they make the 660000 used in the totals below.
    EXPECT_EQ(album.price, 3 * 200000 + 4 * 3 * 5000);
    // Stops the test before the indexing below if a line is missing. Three lines also show that
    // the card with quantity 0 left none.
    ASSERT_EQ(receipt.lines.size(), 3u);
    EXPECT_EQ(receipt.lines[0], (TestReceipt::Line { QStringLiteral("Card"), 15000, 2 }));
    EXPECT_EQ(receipt.lines[1], (TestReceipt::Line { QStringLiteral("Book (0 pages)"), 200000, 3 }));
    EXPECT_EQ(receipt.lines[2], (TestReceipt::Line { QStringLiteral("Additional pages"), 5000, 12 }));

    TProductPrice total = env.order->totalPrice();
    // The total counts the order as one item, whatever the quantities of its products.
    EXPECT_EQ(total.qty, 1);
    EXPECT_EQ(total.price, 2500 + 30000 + 660000);
    env.order->SetCdWanted(true);
    env.order->SetIndexWanted(true);
    total = env.order->totalPrice();
    // The CD at 5.0 adds 50000 and the index at 1.1 adds 11000, bringing 692500 to 753500.
    EXPECT_EQ(total.price, 2500 + 30000 + 660000 + 50000 + 11000);
    EXPECT_EQ(total.priceType, Tarif_TypeTarif::EurosMagasin);
}

// What the lab holds of an order a send held in part, which its card
// payment pays: the total but for each held sub-order, the CD and the index
// with the lab prints that carry them.
TEST(PrintOrderPrices, WhatWentIsTheTotalButTheHeldParts)
{
    // The sums are left written out so that a missing term shows what was held: 2500 lab print,
    // 8000 kiosk prints (2 copies at 4000), 30000 cards, 660000 books, and 61000 for the CD and
    // index. Holding the lab prints removes both 2500 and 61000.
    struct Case {
        const char* name;
        std::vector<TSubOrderKind> held;
        Currency sent;
    } cases[] = {
        { "nothing held: the total", {}, 2500 + 8000 + 30000 + 660000 + 61000 },
        { "lab prints held, with the CD and the index", { TSubOrderKind::sokLabPrints }, 8000 + 30000 + 660000 },
        { "kiosk prints held", { TSubOrderKind::sokDirectPrints }, 2500 + 30000 + 660000 + 61000 },
        { "the card held", { TSubOrderKind::sokTemplate }, 2500 + 8000 + 660000 + 61000 },
        { "the book held", { TSubOrderKind::sokAlbum }, 2500 + 8000 + 30000 + 61000 },
        { "all but the book held",
          { TSubOrderKind::sokLabPrints, TSubOrderKind::sokDirectPrints, TSubOrderKind::sokTemplate },
          660000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        Tirage2* lab = env.main.addTirage(1, 10, 15);
        env.main.addTier(1, 1, 100, 0.25);
        Tirage2* kiosk = env.main.addTirage(2, 10, 15);
        // A printer name on the format is what makes its prints direct ones. Without it this
        // product would be counted with the lab prints.
        kiosk->setImprimanteBorneNomWindows(QStringLiteral("Kiosk printer"));
        env.main.addTier(2, 1, 100, 0.4);
        env.addPrint(env.order->TirageProductAdd(lab, 1), QStringLiteral("a.jpg"));
        TTirageProduct* direct = env.order->TirageProductAdd(kiosk, 2);
        env.addPrint(direct, QStringLiteral("b.jpg"));
        auto* card = static_cast<TestTemplateProduct*>(env.order->TemplateProductAdd(lab, 2));
        card->unit = 15000;
        auto* book = static_cast<TestAlbumProduct*>(env.order->AlbumProductAdd(nullptr, 3));
        book->extraPages = 4;
        env.main.photographer.setPrixCd(5.0);
        env.main.photographer.setPrixIndex(1.1);
        env.order->SetCdWanted(true);
        env.order->SetIndexWanted(true);
        for (TSubOrderKind kind : c.held) {
            // Card and book are held as individual products, so their key names the product. The
            // two kinds of prints use a null product, one key for the whole sub-order.
            TProduct* product = kind == TSubOrderKind::sokTemplate ? static_cast<TProduct*>(card)
                : kind == TSubOrderKind::sokAlbum                  ? static_cast<TProduct*>(book)
                                                                    : nullptr;
            env.order->SendProgress().Get({ kind, product }).held = true;
        }
        // Marking parts as held must not change the order's total; only the sent price gets
        // smaller.
        EXPECT_EQ(env.order->totalPrice().price, 2500 + 8000 + 30000 + 660000 + 61000);
        const TProductPrice sent = env.order->sentPrice();
        EXPECT_EQ(sent.price, c.sent) << Money::ToText(sent.price).toStdString();
        EXPECT_EQ(sent.priceType, env.order->totalPrice().priceType);
    }
}

// An order that still asks for the disc or the index (reloaded from a file)
// while the store does not offer it is charged nothing for it: a price of
// -1 never pays the customer back, a price out of range never raises.
TEST(PrintOrderPrices, OptionsTheStoreDoesNotOfferCostNothing)
{
    // NaN is listed because every ordered comparison with it is false, so a check for "zero or
    // less" alone would let it through. Infinity and 1e300 pass such a check too but do not fit a
    // price.
    const double cases[] = { -1, 0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e300 };
    for (double price : cases) {
        SCOPED_TRACE(price);
        OrderEnv env;
        Tirage2* fmt = env.main.addTirage(1, 10, 15);
        env.main.addTier(1, 1, 100, 0.25);
        env.addPrint(env.order->TirageProductAdd(fmt, 1), QStringLiteral("a.jpg"));
        env.main.photographer.setPrixCd(price);
        env.main.photographer.setPrixIndex(price);
        env.order->SetCdWanted(true);
        env.order->SetIndexWanted(true);
        // What remains is the single print at 0.25; both options were asked for and neither adds
        // anything.
        EXPECT_EQ(env.order->totalPrice().price, 2500);
    }
}

// Express and shipping fees depend on which kinds of products the order has. The products here
// have no photos and the formats no tiers, so the fees cannot come from print prices.
TEST(PrintOrderPrices, Fees)
{
    struct Case {
        const char* name;
        bool labPrint, directPrint, designed, express, postal;
        Tarif_TypeTarif tariff;
        // The amounts expected, as opposed to the flags above that request the service. A shipping
        // fee of 2 packs is expected as 20000, so packs use the same scale as money.
        Currency express_, shipping;
    } cases[] = {
        { "express with a lab print", true, false, false, true, false, Tarif_TypeTarif::EurosCB, 45000, 0 },
        { "express with only direct prints", false, true, false, true, false, Tarif_TypeTarif::EurosCB, 0, 0 },
        { "express with a designed product", false, true, true, true, false, Tarif_TypeTarif::EurosCB, 45000, 0 },
        { "shipping in money", true, false, false, false, true, Tarif_TypeTarif::EurosCB, 0, 69000 },
        { "shipping in packs", true, false, false, false, true, Tarif_TypeTarif::Packs, 0, 20000 },
        { "nothing to ship", false, true, false, false, true, Tarif_TypeTarif::EurosCB, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        env.main.consumer.setTypeTarif(c.tariff);
        env.main.photographer.setPrixExpress(4.5);
        env.main.photographer.setFraisDePortEnPrix(6.9);
        env.main.photographer.setFraisDePortEnPacks(2);
        if (c.labPrint)
            env.order->TirageProductAdd(env.main.addTirage(1, 10, 15), 1);
        if (c.directPrint) {
            Tirage2* kiosk = env.main.addTirage(2, 10, 15);
            // Gives the format a kiosk printer, which makes it a direct print: on its own it leads
            // to neither an express nor a shipping fee.
            kiosk->setImprimanteBorneNomWindows(QStringLiteral("printer"));
            env.order->TirageProductAdd(kiosk, 1);
        }
        if (c.designed)
            env.order->AlbumProductAdd(nullptr, 1);
        env.order->SetExpressOrder(c.express);
        env.order->SetPostalShipping(c.postal);
        EXPECT_EQ(env.order->getExpressFees(), c.express_);
        EXPECT_EQ(env.order->getShippingFees(), c.shipping);
    }
}

// The rows expecting 0 show one reason each for not charging the fee, set against the "below
// threshold" row, where 2.5 is charged as 25000.
TEST(PrintOrderPrices, HandlingFee)
{
    // The prints come to 12 x 0.25 = 3.00. A threshold of 3.0 is therefore met exactly and already
    // waives the fee. With a threshold of 8.0 the prints alone fall short, but 3.00 + 6.00
    // shipping = 9.00 reaches it. A threshold of 0 is reached by any order, while 5e6 must count
    // as not reached instead of failing or wrapping.
    struct Case {
        const char* name;
        Tarif_TypeTarif tariff;
        double fee;
        bool atShop;
        double threshold;
        bool ignoreAll;
        bool postal;
        Currency expected;
    } cases[] = {
        { "pack tariff", Tarif_TypeTarif::Packs, 2.5, true, 100, false, false, 0 },
        { "fee not set", Tarif_TypeTarif::EurosCB, 0, true, 100, false, false, 0 },
        { "money at the shop not allowed", Tarif_TypeTarif::EurosMagasin, 2.5, false, 100, false, false, 0 },
        { "every product exempt", Tarif_TypeTarif::EurosCB, 2.5, true, 100, true, false, 0 },
        { "threshold reached", Tarif_TypeTarif::EurosCB, 2.5, true, 3.0, false, false, 0 },
        { "shipping counts toward the threshold", Tarif_TypeTarif::EurosCB, 2.5, true, 8.0, false, true, 0 },
        { "threshold 0", Tarif_TypeTarif::EurosCB, 2.5, true, 0, false, false, 0 },
        { "below threshold", Tarif_TypeTarif::EurosCB, 2.5, true, 100, false, false, 25000 },
        { "threshold beyond the largest price", Tarif_TypeTarif::EurosCB, 2.5, true, 5e6, false, false, 25000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        env.main.consumer.setTypeTarif(c.tariff);
        env.main.photographer.setFraisDePriseEnCharge(c.fee);
        env.main.photographer.setFraisPriseEnChargeEurosMagasin(c.atShop);
        env.main.photographer.setMontantPalierDeLaCommande(c.threshold);
        env.main.photographer.setFraisDePortEnPrix(6.0);
        Tirage2* fmt = env.main.addTirage(1, 10, 15);
        fmt->setFdpcIgnore(c.ignoreAll);
        // The tier's tariff follows the customer's in the pack row, so that the prints are priced
        // in packs there.
        env.main.addTier(1, 1, 100, 0.25, 1, c.tariff == Tarif_TypeTarif::Packs ? Tarif_TypeTarif::Packs
                                                                               : Tarif_TypeTarif::EurosCB);
        TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
        for (int i = 0; i < 12; ++i)
            env.addPrint(p, QStringLiteral("%1.jpg").arg(i)); // 3.00 of prints
        env.order->SetPostalShipping(c.postal);
        EXPECT_EQ(env.order->getFDPCfees(), c.expected);
    }
    // The fee and the threshold are those of the row that is charged 25000, so the 0 expected here
    // comes from the order having no products.
    OrderEnv empty;
    empty.main.consumer.setTypeTarif(Tarif_TypeTarif::EurosCB);
    empty.main.photographer.setFraisDePriseEnCharge(2.5);
    empty.main.photographer.setMontantPalierDeLaCommande(100);
    EXPECT_EQ(empty.order->getFDPCfees(), 0); // an order without products counts as exempt
}
