// The starting price step a customer is shown from a format's price list,
// whose steps may be offered in money and in packs side by side.
#include "UCustomerTariff.h"

#include "UAppExceptions.h"

#include <gtest/gtest.h>

namespace {

using enum Tarif_TypeTarif;

// A step carries a price in money or in packs, and type says which of the two counts, so the other
// stays 0.
struct TariffRow {
    qint32 id;
    Tarif_TypeTarif type;
    double money;
    qint32 packs;
};

} // namespace

TEST(CustomerTariff, CheapestStepOfTheCustomersWayOfPaying)
{
    struct Case {
        const char* name;
        std::vector<TariffRow> rows;
        Tarif_TypeTarif customer;
        // The ids in the rows start at 1, which leaves 0 free to mean that no step came back.
        qint32 expectedId; // 0: none
    };
    // The cheapest step is never the first of its kind here: 0.15 beats 0.25 in money (id 2) and 1
    // pack beats 2 (id 4). As the list opens with a money step, a customer whose way of paying is
    // not offered ends at id 2.
    const std::vector<TariffRow> mixed { { 1, EurosMagasin, 0.25, 0 }, { 2, EurosMagasin, 0.15, 0 },
                                   { 3, Packs, 0, 2 }, { 4, Packs, 0, 1 } };
    const Case cases[] = {
        { "money customer, mixed list", mixed, EurosMagasin, 2 },
        { "pack customer, mixed list", mixed, Packs, 4 },
        { "card customer, no card steps: the first step's way", mixed, EurosCB, 2 },
        { "no account: the first step's way", mixed, Undef, 2 },
        { "pack customer, money only list", { { 1, EurosMagasin, 0.3, 0 }, { 2, EurosMagasin, 0.2, 0 } }, Packs, 2 },
        { "first of equal steps", { { 1, Packs, 0, 3 }, { 2, Packs, 0, 3 }, { 3, EurosMagasin, 0.1, 0 } }, Packs, 1 },
        { "empty list", {}, EurosMagasin, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTarifList list(true);
        for (const TariffRow& r : c.rows) {
            auto* t = new Tarif2;
            t->setId(r.id);
            t->setTypeDeTarif(r.type);
            t->setCoutEnPrix(r.money);
            t->setCoutEnPacks(r.packs);
            list.Add(t);
        }
        const Tarif2* best = nullptr;
        ASSERT_NO_THROW(best = TCustomerTariff::MinimumPrice(&list, c.customer));
        EXPECT_EQ(best ? best->Id() : 0, c.expectedId);
    }
    // No list at all gives the same answer as an empty one, a null step and no exception.
    EXPECT_EQ(TCustomerTariff::MinimumPrice(nullptr, EurosMagasin), nullptr);
}

TEST(CustomerTariff, StepsOfAnUnknownWayStillRaise)
{
    TTarifList list(true);
    // Two steps are listed so that there is a pair to compare, since the expected message comes
    // from the comparison.
    for (int i = 1; i <= 2; ++i) {
        auto* t = new Tarif2;
        t->setId(i);
        t->setTypeDeTarif(Undef);
        list.Add(t);
    }
    try {
        TCustomerTariff::MinimumPrice(&list, Undef);
        // Reached only when the call returns normally; without this line a missing exception would
        // let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTarifList.priceCompare: unsupported currency mode"));
    }
}
