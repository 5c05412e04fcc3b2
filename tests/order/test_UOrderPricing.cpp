// Money on the fixed-point grid and the price rules of the order: tiers,
// packs, the free first tier, the gallery surcharge, nearest tier, and the
// three fees.
#include "UOrderPricing.h"

#include "UAppExceptions.h"
#include "UCatalogueRanges.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Money_ tiers stand for cash at the shop and Card for payment by card. Both are money types, and
// the tables tell them apart only where the type itself matters: the type carried by a result and
// the handling fee's shop flag.
constexpr auto Money_ = Tarif_TypeTarif::EurosMagasin;
constexpr auto Card = Tarif_TypeTarif::EurosCB;
constexpr auto Packs = Tarif_TypeTarif::Packs;

// Builds a tier from plain money, so 0.25 here shows up as 2500 in the expected values, which are
// in ten-thousandths. A pack tier passes prix 0 and gives its price through packs instead.
TPriceTier tier(qint32 min, qint32 max, double prix, qint32 packs = 0, Tarif_TypeTarif t = Money_)
{
    return TPriceTier { min, max, prix, packs, t };
}

// A flat copy of one line reported by PricePrints, with the unit price already on the grid. It
// exists so that a whole breakdown can be compared with a list in a single expectation.
struct Line {
    int tier;
    bool gallery;
    Currency unit;
    qint32 qty;
    // Compares all four fields, and comparing two vectors of lines also checks their order and
    // number. A missing, extra or swapped line therefore fails the case.
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as Line. Without it a failing comparison would show raw bytes.
void PrintTo(const Line& l, std::ostream* os)
{
    *os << "{tier " << l.tier << (l.gallery ? " gallery " : " normal ") << l.unit << " x " << l.qty << "}";
}

} // namespace

TEST(Money, FromDoubleRoundsHalvesToEven)
{
    // A value is scaled by 10000 and rounded to a whole number of grid units. For instance 0.00035
    // is 3.5 units and goes to 4, while 0.00025 is 2.5 units and goes to 2. The inexact 0.1 must
    // still land on exactly 1000.
    struct Case {
        const char* name;
        double value;
        Currency expected;
    } cases[] = {
        { "quarter", 0.25, 2500 },
        { "thirty cents", 0.30, 3000 },
        { "ten cents (inexact in binary)", 0.1, 1000 },
        { "half unit of the grid rounds to even (down)", 0.00005, 0 },
        { "three and a half units rounds to even (up)", 0.00035, 4 },
        { "1234.5 units rounds to even (down)", 0.12345, 1234 },
        { "20002.5 units rounds to even (down)", 2.00025, 20002 },
        { "two and a half units rounds to even (down)", 0.00025, 2 },
        { "negative half unit", -0.00005, 0 },
        { "large price", 123456789.1234, 1234567891234 },
        { "zero", 0.0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Money::FromDouble(c.value), c.expected);
    }
}

TEST(Money, BadValuesRaiseConvertError)
{
    EXPECT_THROW(Money::FromDouble(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(Money::FromDouble(std::numeric_limits<double>::infinity()), EConvertError);
    // Unlike the two values above, 1e300 is an ordinary finite number; it is refused because its
    // scaled value does not fit in 64 bits.
    EXPECT_THROW(Money::FromDouble(1e300), EConvertError);
    // Half the maximum times 3 is about one and a half times what 64 bits hold, so the product
    // must be refused rather than wrap to a negative price.
    EXPECT_THROW(Money::Mul(std::numeric_limits<Currency>::max() / 2, 3), EConvertError);
    EXPECT_THROW(Money::Add(std::numeric_limits<Currency>::max(), 1), EConvertError);
    // The argument itself fits in 64 bits, so the refusal comes from scaling it to the grid.
    EXPECT_THROW(Money::FromUnits(std::numeric_limits<qint64>::max()), EConvertError);
}

TEST(Money, TextIsExact)
{
    EXPECT_EQ(Money::ToText(31000), QStringLiteral("3.1000"));
    // The whole part is 0 and cannot carry the sign, so the minus has to be written separately.
    EXPECT_EQ(Money::ToText(-5), QStringLiteral("-0.0005"));
    // The smallest 64-bit value has no positive counterpart. Text made by negating the value first
    // would overflow on exactly this input.
    EXPECT_EQ(Money::ToText(std::numeric_limits<Currency>::min()), QStringLiteral("-922337203685477.5808"));
}

TEST(Money, RoundToDecimalsHalvesToEven)
{
    // The maximum ends in 5807. Kept to 4 decimals it stays as it is, but rounded to 0 decimals it
    // would go up to the next multiple of 10000, which no longer fits.
    constexpr Currency kMax = std::numeric_limits<Currency>::max();
    // The rounding step is 10000 divided by ten for each decimal kept, so 2 decimals give a step
    // of 100. 21250 is 212 steps and a half and stays at the even 212, giving 21200; 23750 is 237
    // and a half and goes to 238, giving 23800. Negative values mirror the positive ones.
    struct Case {
        const char* name;
        Currency value;
        int decimals;
        Currency expected;
    } cases[] = {
        { "2.125 to 2 decimals: half, even below", 21250, 2, 21200 },
        { "2.375 to 2 decimals: half, even above", 23750, 2, 23800 },
        { "12.345 to 2", 123450, 2, 123400 },
        { "12.355 to 2", 123550, 2, 123600 },
        { "12.3449 to 2: below the half", 123449, 2, 123400 },
        { "12.3451 to 2: above the half", 123451, 2, 123500 },
        { "1234.5 to 0: even below", 12345000, 0, 12340000 },
        { "1235.5 to 0: even above", 12355000, 0, 12360000 },
        { "negative decimals count as 0", 12355000, -1, 12360000 },
        { "-2.125 to 2", -21250, 2, -21200 },
        { "-2.375 to 2", -23750, 2, -23800 },
        { "-0.004 to 2", -40, 2, 0 },
        { "3 decimals", 12345, 3, 12340 },
        { "4 decimals: the grid itself", 12345, 4, 12345 },
        { "more decimals than the grid", 12345, 6, 12345 },
        { "largest value, grid kept", kMax, 4, kMax },
        { "zero", 0, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Money::RoundTo(c.value, c.decimals), c.expected);
    }
    // Rounding up past the largest value does not wrap.
    EXPECT_THROW(Money::RoundTo(kMax, 0), EConvertError);
    // The minimum plus 5000 ends in 0808, so the nearest whole amount lies 808 units towards zero
    // and still fits. The check asks only that the result is a multiple of 10000.
    EXPECT_EQ(Money::RoundTo(std::numeric_limits<Currency>::min() + 5000, 0) % 10000, 0);
}

// A tier is free only when it starts at 1, costs 0 and is priced in money. Each refused tier below
// differs from the accepted one in just one of these respects.
TEST(OrderPricing, IsFreePrice)
{
    EXPECT_TRUE(TOrderPricing::IsFreePrice(tier(1, 5, 0)));
    EXPECT_FALSE(TOrderPricing::IsFreePrice(tier(2, 5, 0)));
    EXPECT_FALSE(TOrderPricing::IsFreePrice(tier(1, 5, 0.01)));
    // The money price of a pack tier is 0 because its price is in packs, so a zero there must not
    // be taken as free.
    EXPECT_FALSE(TOrderPricing::IsFreePrice(tier(1, 5, 0, 1, Packs)));
}

TEST(OrderPricing, AppliedTiers)
{
    // The result lists indices into the tier list, in the order they are applied. Nearness is the
    // distance to the closer bound: between 1..10 and 20..30, a quantity of 13 is 3 from the first
    // and 7 from the second, 18 is 8 and 2 away, and 15 is 5 from both.
    struct Case {
        const char* name;
        std::vector<TPriceTier> tiers;
        qint32 qty;
        // When false, a free first tier is no candidate at all, even for a quantity inside it: 4
        // prints then fall to the tier 6..50 as the nearest one left.
        bool freeAllowed;
        std::vector<int> expected;
    } cases[] = {
        { "matching tier", { tier(1, 10, 0.3), tier(11, 50, 0.25), tier(51, 100, 0.2) }, 20, true, { 1 } },
        { "bounds are inclusive", { tier(1, 10, 0.3), tier(11, 50, 0.25) }, 10, true, { 0 } },
        { "nearest tier below", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 13, true, { 0 } },
        { "nearest tier above", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 18, true, { 1 } },
        { "tie goes to the earlier tier", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 15, true, { 0 } },
        { "beyond every tier", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 500, true, { 1 } },
        { "free tier holding the quantity stops the walk", { tier(1, 5, 0), tier(6, 50, 0.2) }, 4, true, { 0 } },
        { "free tier then the matching tier", { tier(1, 5, 0), tier(6, 50, 0.2) }, 8, true, { 0, 1 } },
        { "free tier skipped when not allowed", { tier(1, 5, 0), tier(6, 50, 0.2) }, 4, false, { 1 } },
        { "only the first tier may be free", { tier(1, 5, 0.1), tier(1, 5, 0) }, 3, true, { 0 } },
        { "empty list", {}, 3, true, {} },
        { "free tier alone, quantity beyond it", { tier(1, 5, 0) }, 8, true, { 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TOrderPricing::AppliedTiers(c.tiers, c.qty, c.freeAllowed), c.expected);
    }
}

TEST(OrderPricing, PricePrintsTable)
{
    // Two cases traced: with packs of 10, 10 normal and 5 gallery prints make 15 prints, so 2
    // packs; one is normal at 2.00, the other gallery at 2.00 x 1.5, in total 50000. With a free
    // tier 1..5, 3 normal and 5 gallery prints use up the free places as 3 normal and 2 gallery,
    // and the 3 gallery prints left cost 0.20 x 2.0 each, in total 12000.
    struct Case {
        const char* name;
        std::vector<TPriceTier> tiers;
        // With 0 each print is priced by itself. Above 0 the prints are sold in packs of this
        // size, a started pack counts as a whole one, and the resulting quantity is the number of
        // packs.
        qint32 packQty;
        // Normal prints come first, gallery prints second.
        TPrintCount count;
        // The surcharge applies to gallery prints only, and a coefficient below 1 acts as 1. On a
        // pack tier the raised count is brought back to whole packs, halves to even, before it is
        // multiplied by the quantity: 5 x 1.1 = 5.5 gives 6 packs, or 60000.
        double coeff;
        // The customer's tariff type, which the result takes over even when the tier has another
        // money type.
        Tarif_TypeTarif priceType;
        TProductPrice expected;
        std::vector<Line> lines;
    } cases[] = {
        { "12 prints at 0.25", { tier(1, 100, 0.25) }, 0, { 12, 0 }, 1.0, Money_, { 12, 30000, Money_ }, { { 0, false, 2500, 12 } } },
        { "2 of 12 from the gallery at 1.2", { tier(1, 100, 0.25) }, 0, { 10, 2 }, 1.2, Money_, { 12, 31000, Money_ },
          { { 0, false, 2500, 10 }, { 0, true, 3000, 2 } } },
        { "coefficient below 1 never lowers the gallery price", { tier(1, 100, 0.25) }, 0, { 10, 2 }, 0.5, Money_,
          { 12, 30000, Money_ }, { { 0, false, 2500, 10 }, { 0, true, 2500, 2 } } },
        { "packs of 10: 3 normal and 2 gallery are one normal pack", { tier(1, 100, 2.0) }, 10, { 3, 2 }, 1.5, Money_,
          { 1, 20000, Money_ }, { { 0, false, 20000, 1 } } },
        { "packs of 10: 10 normal and 5 gallery are a normal and a gallery pack", { tier(1, 100, 2.0) }, 10, { 10, 5 }, 1.5,
          Money_, { 2, 50000, Money_ }, { { 0, false, 20000, 1 }, { 0, true, 30000, 1 } } },
        { "free first tier 1..5 then 0.20: 8 prints", { tier(1, 5, 0), tier(6, 50, 0.2) }, 0, { 8, 0 }, 1.0, Money_,
          { 8, 6000, Money_ }, { { 0, false, 0, 5 }, { 1, false, 2000, 3 } } },
        { "free tier takes normal pictures first, then gallery", { tier(1, 5, 0), tier(6, 50, 0.2) }, 0, { 3, 5 }, 2.0, Money_,
          { 8, 12000, Money_ }, { { 0, false, 0, 3 }, { 0, true, 0, 2 }, { 1, true, 4000, 3 } } },
        { "quantity inside the free tier costs nothing", { tier(1, 5, 0), tier(6, 50, 0.2) }, 0, { 4, 0 }, 1.0, Money_,
          { 4, 0, Money_ }, { { 0, false, 0, 4 } } },
        { "nearest tier prices the whole quantity", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 0, { 18, 0 }, 1.0, Money_,
          { 18, 45000, Money_ }, { { 1, false, 2500, 18 } } },
        { "tie between tiers: the earlier prices it", { tier(1, 10, 0.3), tier(20, 30, 0.25) }, 0, { 15, 0 }, 1.0, Money_,
          { 15, 45000, Money_ }, { { 0, false, 3000, 15 } } },
        { "pack tier", { tier(1, 100, 0, 2, Packs) }, 0, { 3, 1 }, 1.5, Packs, { 4, 90000, Packs },
          { { 0, false, 20000, 3 }, { 0, true, 30000, 1 } } },
        { "pack gallery count never below the normal count", { tier(1, 100, 0, 5, Packs) }, 0, { 0, 1 }, 0.5, Packs,
          { 1, 50000, Packs }, { { 0, true, 50000, 1 } } },
        { "pack gallery 1 x 2.5 = 2.5 -> 2 (halves to even)", { tier(1, 100, 0, 1, Packs) }, 0, { 0, 1 }, 2.5, Packs,
          { 1, 20000, Packs }, { { 0, true, 20000, 1 } } },
        { "pack gallery 5 x 1.1 = 5.5 -> 6", { tier(1, 100, 0, 5, Packs) }, 0, { 0, 1 }, 1.1, Packs, { 1, 60000, Packs },
          { { 0, true, 60000, 1 } } },
        { "pack gallery 3 x 1.5 = 4.5 -> 4", { tier(1, 100, 0, 3, Packs) }, 0, { 0, 1 }, 1.5, Packs, { 1, 40000, Packs },
          { { 0, true, 40000, 1 } } },
        { "nothing to price", {}, 0, { 0, 0 }, 1.0, Card, { 0, 0, Card }, {} },
        { "result carries the customer's tariff type", { tier(1, 100, 0.25) }, 0, { 1, 0 }, 1.0, Card, { 1, 2500, Card },
          { { 0, false, 2500, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Line> lines;
        // The null argument means no shop rounding, so these cases show the bare price rules. The
        // callback receives the breakdown one line at a time, and a group without prints yields no
        // line.
        const TProductPrice p = TOrderPricing::PricePrints(
            c.tiers, c.packQty, c.count, c.coeff, c.priceType, nullptr,
            [&](const TPrintPriceLine& l) { lines.push_back({ l.tierIndex, l.gallery, l.unitPrice.price, l.qty }); });
        EXPECT_EQ(p.qty, c.expected.qty);
        EXPECT_EQ(p.price, c.expected.price) << Money::ToText(p.price).toStdString();
        EXPECT_EQ(p.priceType, c.expected.priceType);
        EXPECT_EQ(lines, c.lines);
    }
}

// An empty tier list is accepted only while there is nothing to price, as a case of the table
// above shows. With 3 prints it must fail instead of pricing them at zero.
TEST(OrderPricing, EmptyTierListRaisesCalcProblem)
{
    // Caught by hand because the message is checked as well as the throw.
    try {
        TOrderPricing::PricePrints({}, 0, { 3, 0 }, 1.0, Money_, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Calc problem"));
    }
}

TEST(OrderPricing, UnitPricesGoThroughTheShopRounding)
{
    // The shop rounds money to two decimals (halves up in this fake) and
    // sees each unit with the tier's own type.
    std::vector<Tarif_TypeTarif> seen;
    // Adding 50 before the integer division rounds to a step of 100, halves up: 1250 becomes 1300.
    // Halves to even would give 1200, so the result shows that this function did the rounding.
    auto round2 = [&](TProductPrice& p) {
        seen.push_back(p.priceType);
        p.price = (p.price + 50) / 100 * 100;
    };
    const std::vector<TPriceTier> tiers { tier(1, 100, 0.125) };
    const TProductPrice p = TOrderPricing::PricePrints(tiers, 0, { 4, 1 }, 1.0, Card, round2, nullptr);
    // The unit is rounded before it is multiplied. Rounding only the total would turn 6250 into
    // 6300 instead of 6500.
    EXPECT_EQ(p.price, 1300 * 5);
    // Two entries for five prints: the rounding runs once for the normal unit price and once for
    // the gallery one, not once per print. Both carry the tier's type although the customer pays
    // by card.
    EXPECT_EQ(seen, (std::vector<Tarif_TypeTarif> { Money_, Money_ }));
}

TEST(OrderPricing, SumsAreExactOverManyPrints)
{
    // 0.1 has no exact binary value; a float sum of a million of them drifts,
    // the fixed-point sum does not.
    const std::vector<TPriceTier> tiers { tier(1, 10'000'000, 0.1) };
    const TProductPrice p = TOrderPricing::PricePrints(tiers, 0, { 1'000'000, 0 }, 1.0, Money_, nullptr, nullptr);
    // A million prints at 1000 grid units each, which is 100000.0000 in money.
    EXPECT_EQ(p.price, Currency(100000) * 10000);
}

TEST(OrderPricing, ExpressFee)
{
    TFeeSettings s;
    s.PrixExpress = 4.5;
    // The fee needs an express order and at least one product made by the lab or from a template;
    // it is a flat amount, so 4.5 gives 45000.
    struct Case {
        const char* name;
        bool express, tplOrAlbum, labPrint;
        Currency expected;
    } cases[] = {
        { "not express", false, true, true, 0 },
        { "express with a template product", true, true, false, 45000 },
        { "express with a lab print", true, false, true, 45000 },
        { "express with only direct prints", true, false, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TOrderPricing::ExpressFee(c.express, c.tplOrAlbum, c.labPrint, s), c.expected);
    }
}

TEST(OrderPricing, ShippingFee)
{
    TFeeSettings s;
    s.FraisDePortEnPrix = 6.9;
    s.FraisDePortEnPacks = 3;
    // Both flags must be set for a fee. The tariff type then picks one of the two settings: 6.9 in
    // money gives 69000, and 3 packs give 30000 on the same grid.
    struct Case {
        const char* name;
        bool postal, canHave;
        Tarif_TypeTarif type;
        Currency expected;
    } cases[] = {
        { "not shipped", false, true, Money_, 0 },
        { "nothing to ship", true, false, Money_, 0 },
        { "money", true, true, Card, 69000 },
        { "undefined type counts as money", true, true, Tarif_TypeTarif::Undef, 69000 },
        { "packs", true, true, Packs, 30000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TOrderPricing::ShippingFee(c.postal, c.canHave, c.type, s), c.expected);
    }
}

TEST(OrderPricing, HandlingFee)
{
    TFeeSettings base;
    base.FraisDePriseEnCharge = 2.5;
    base.FraisPriseEnChargeEurosMagasin = true;
    base.MontantPalierDeLaCommande = 20.0;
    // The fee is charged when the order's amount is strictly below the threshold: 199999 against
    // 20.00 pays 25000, while 200000 pays nothing. A threshold of 0 still asks for the amount but
    // charges nothing for an amount of 0.
    struct Case {
        const char* name;
        Tarif_TypeTarif type;
        bool allIgnore;
        Currency amount;
        double fee;
        // Matters for the shop's cash type only; a card order is charged with the flag off.
        bool atShopAllowed;
        double threshold;
        Currency expected;
        // Whether the amount had to be worked out. The cases settled by tariff type, fee,
        // exemption or an unset threshold must return without asking for it.
        bool amountAsked;
    } cases[] = {
        { "pack tariff", Packs, false, 0, 2.5, true, 20, 0, false },
        { "undefined tariff", Tarif_TypeTarif::Undef, false, 0, 2.5, true, 20, 0, false },
        { "fee not set", Card, false, 0, 0, true, 20, 0, false },
        { "money at the shop not allowed", Money_, false, 0, 2.5, false, 20, 0, false },
        { "card payment ignores the shop flag", Card, false, 100000, 2.5, false, 20, 25000, true },
        { "every product exempt", Card, true, 0, 2.5, true, 20, 0, false },
        { "threshold reached", Card, false, 200000, 2.5, true, 20, 0, true },
        { "threshold 0 never charges", Card, false, 0, 2.5, true, 0, 0, true },
        { "below threshold", Money_, false, 199999, 2.5, true, 20, 25000, true },
        // The threshold is a bound, not a price: any number is compared with.
        { "threshold beyond the largest price", Card, false, 200000, 2.5, true, 5e6, 25000, true },
        { "threshold beyond the money range", Card, false, std::numeric_limits<Currency>::max(), 2.5, true, 1e300,
          25000, true },
        { "threshold below 0", Card, false, std::numeric_limits<Currency>::min(), 2.5, true, -1e300, 0, true },
        { "threshold not a number: not set", Card, false, 0, 2.5, true, std::numeric_limits<double>::quiet_NaN(), 0,
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFeeSettings s = base;
        s.FraisDePriseEnCharge = c.fee;
        s.FraisPriseEnChargeEurosMagasin = c.atShopAllowed;
        s.MontantPalierDeLaCommande = c.threshold;
        bool asked = false;
        // The amount is passed as a function so that it can be computed on demand, and this one
        // records that it was called.
        const Currency fee = TOrderPricing::HandlingFee(c.type, c.allIgnore, [&] {
            asked = true;
            return c.amount;
        }, s);
        EXPECT_EQ(fee, c.expected);
        EXPECT_EQ(asked, c.amountAsked);
    }
}

// The store's fees, option prices and the handling fee's threshold: what
// each value means to the order. Zero and below: not offered, never charged;
// out of range (not a number, infinite, beyond the largest price): the same,
// so one absurd figure costs only its own option or fee. The threshold is a
// bound: any number is compared with as it stands, one that is no number is
// not set.
TEST(OrderPricing, StoreFeeValuesAndTheirMeaning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
        // The two differ for -1 and 0, which are acceptable figures yet offer nothing. The upper
        // bound of 1e6 is itself a valid price.
        bool inRange, offered;
        Currency charged;
        // The handling fee of 2.50 on an order of 10.00 with this threshold.
        Currency underThreshold;
    } cases[] = {
        { "-1: not offered", -1, true, false, 0, 0 },
        { "0: not offered", 0, true, false, 0, 0 },
        { "a price", 2.5, true, true, 25000, 0 },
        { "the largest price", 1e6, true, true, Currency(1e6) * 10000, 25000 },
        { "just beyond the largest price", 1000000.5, false, false, 0, 25000 },
        { "NaN", nan, false, false, 0, 0 },
        { "inf", inf, false, false, 0, 25000 },
        { "-inf", -inf, false, false, 0, 0 },
        { "huge", 1e300, false, false, 0, 25000 },
        { "huge below 0", -1e300, false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CatalogueRanges::FeeInRange(c.value), c.inRange);
        EXPECT_EQ(CatalogueRanges::FeeOffered(c.value), c.offered);
        EXPECT_EQ(CatalogueRanges::FeeCharged(c.value), c.charged);

        // The same figure is put in all three money fees, so the express, shipping and handling
        // rules must agree with FeeCharged on every value.
        TFeeSettings s;
        s.PrixExpress = c.value;
        s.FraisDePortEnPrix = c.value;
        s.FraisDePriseEnCharge = c.value;
        // Far above the order of 10.00 used below, so the handling fee here depends on the fee's
        // own value alone.
        s.MontantPalierDeLaCommande = 1e6;
        EXPECT_EQ(TOrderPricing::ExpressFee(true, true, true, s), c.charged) << "express";
        EXPECT_EQ(TOrderPricing::ShippingFee(true, true, Card, s), c.charged) << "shipping";
        EXPECT_EQ(TOrderPricing::HandlingFee(Card, false, [] { return Currency(100000); }, s), c.charged)
            << "handling fee";

        // The roles are now swapped: the fee is a plain 2.50 and the tested value becomes the
        // threshold. Infinity is out of range as a fee but works as a bound, so it charges 25000
        // here.
        s.FraisDePriseEnCharge = 2.5;
        s.MontantPalierDeLaCommande = c.value;
        EXPECT_EQ(TOrderPricing::HandlingFee(Card, false, [] { return Currency(100000); }, s), c.underThreshold)
            << "threshold";
    }

    // Fees in packs follow the same limits as money: nothing at 0 or below, 1000000 still charged,
    // 1000001 charged as 0. The cast in the expected value matters, as 1000000 x 10000 does not
    // fit in 32 bits.
    struct PacksCase {
        qint32 packs;
        Currency charged;
    } packs[] = { { -1, 0 }, { 0, 0 }, { 3, 30000 }, { 1000000, Currency(1000000) * 10000 }, { 1000001, 0 },
                  { std::numeric_limits<qint32>::max(), 0 }, { std::numeric_limits<qint32>::min(), 0 } };
    for (const PacksCase& c : packs) {
        SCOPED_TRACE(c.packs);
        EXPECT_EQ(CatalogueRanges::FeePacksCharged(c.packs), c.charged);
        TFeeSettings s;
        s.FraisDePortEnPacks = c.packs;
        EXPECT_EQ(TOrderPricing::ShippingFee(true, true, Packs, s), c.charged) << "shipping in packs";
    }
}
