// The print workflow data: offered format kinds, the filtered lists and their
// caches, surface and group choices with prices, the kiosk-printer check and
// the print products of a visit.
#include "ProductWorkflowFakes.h"
#include "ReceiptPrinter.h"

#include "UAppExceptions.h"
#include "UWorkflowDataProductPrint.h"

#include <gtest/gtest.h>

using namespace productfakes;

namespace {

// Fills a small fake store with print formats and prices, then compares the lists, choices and
// prices that the workflow data object gives back with the expected ones. A Fmt row describes one
// format, which add() puts into the fixture's store together with a price. The data object works
// on that same store through a pointer, so what a test adds later is seen by the queries that
// follow. Tests that need another store build a second ProductEnv with its own data object, which
// keeps ids and settings of the two apart.
struct Fmt {
    qint32 id;
    qint32 w, h;
    double price;
    qint32 group = 0;
    qint32 surface = 0;
    bool border = false;
    QString prefix = QString();
};

class PrintTest : public ::testing::Test {
protected:
    // The returned pointer lets a test look at the format again after a query has worked on it, as
    // the surface-eleven test does.
    Tirage2* add(const Fmt& f)
    {
        Tirage2* t = env.main.addTirage(f.id, f.w, f.h);
        t->setNumeroGroupeFormat(f.group);
        t->setNumeroGroupePapier(f.surface);
        t->setAvecMarges(f.border);
        t->setPrefixe(f.prefix);
        env.main.addTier(f.id, 1, 0, f.price);
        return t;
    }
    // Keeps the list's order, so comparing with an expected list checks the sequence as well as
    // the contents.
    static QList<qint32> ids(const IArcList<Tirage2*>& list)
    {
        QList<qint32> out;
        for (int i = 0; i < list->GetCount(); ++i)
            out << list->GetItem(i)->Id();
        return out;
    }

    // Must stay declared before data, whose initializer takes the address of env.main. Members are
    // built in this order and destroyed in reverse, so the store outlives the object pointing to
    // it.
    ProductEnv env;
    TWorkflowDataProductPrint data { &env.main };
};

} // namespace

// Two formats count as one kind when their sizes agree after swapping width and height and neither
// border nor prefix differs; one of them is then kept. With 10x15 at 0.30 and 15x10 at 0.25, only
// id 2 remains.
TEST_F(PrintTest, OfferedKindsMergeBothOrientationsKeepingTheCheaper)
{
    struct Case {
        const char* name;
        std::vector<Fmt> formats;
        QList<qint32> expected;
    };
    // Id 1 is added before id 2 in each row. At 0.25 against 0.25 the result is id 2, so a later
    // format replaces an earlier one on an equal price too, not just on a lower one. The trailing
    // values in the border and prefix rows are group, surface, border and prefix.
    const Case cases[] = {
        { "the cheaper of 10x15 and 15x10", { { 1, 10, 15, 0.30 }, { 2, 15, 10, 0.25 } }, { 2 } },
        { "the earlier when it is cheaper", { { 1, 10, 15, 0.20 }, { 2, 15, 10, 0.25 } }, { 1 } },
        { "the later on equal prices", { { 1, 10, 15, 0.25 }, { 2, 15, 10, 0.25 } }, { 2 } },
        { "border makes another kind", { { 1, 10, 15, 0.25 }, { 2, 10, 15, 0.25, 0, 0, true } }, { 1, 2 } },
        { "prefix makes another kind", { { 1, 10, 15, 0.25 }, { 2, 10, 15, 0.25, 0, 0, false, "M" } }, { 1, 2 } },
        { "another size", { { 1, 10, 15, 0.25 }, { 2, 13, 18, 0.25 } }, { 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse ids 1 and 2, so each one needs a store of its own.
        ProductEnv local;
        for (const Fmt& f : c.formats) {
            // add() would write to the fixture's store, hence the direct calls on the local one.
            Tirage2* t = local.main.addTirage(f.id, f.w, f.h);
            t->setAvecMarges(f.border);
            t->setPrefixe(f.prefix);
            local.main.addTier(f.id, 1, 0, f.price);
        }
        TWorkflowDataProductPrint d(&local.main);
        EXPECT_EQ(ids(d.getPrintProductListNoFilter()), c.expected);
    }
}

TEST_F(PrintTest, ProductGroupIsPartOfTheKindOnlyWhenGroupsAreInUse)
{
    // The two formats differ in nothing but their group. Once the store lists groups 1 and 2, that
    // alone keeps them from merging.
    add({ 1, 10, 15, 0.30, 1 });
    add({ 2, 10, 15, 0.30, 2 });
    env.main.addGroup(env.main.groups, 1);
    env.main.addGroup(env.main.groups, 2);
    EXPECT_EQ(ids(data.getPrintProductListNoFilter()), (QList<qint32> { 1, 2 }));
    data.setGroup(2);
    EXPECT_EQ(ids(data.getPrintProductListWithGroupFilter()), (QList<qint32> { 2 }));

    // The same formats when the store has no product groups: one kind.
    ProductEnv noGroups;
    // Same size and same price, with no group number set: they merge, and the count is 1 instead
    // of 2.
    for (qint32 id : { 1, 2 }) {
        noGroups.main.addTirage(id, 10, 15);
        noGroups.main.addTier(id, 1, 0, 0.30);
    }
    TWorkflowDataProductPrint plain(&noGroups.main);
    EXPECT_EQ(plain.getPrintProductListNoFilter()->GetCount(), 1);
    // Without groups the list is not empty but holds one nameless choice with id 0, so a caller
    // still finds an entry to work with.
    ASSERT_EQ(plain.getPrintGroupList().Count(), 1);
    TGroupIdChoice* only = plain.getPrintGroupList().Items(0);
    EXPECT_EQ(only->GroupId(), 0);
    EXPECT_TRUE(only->Name().isEmpty());
    // A choice may have no price. Callers must test for null before using it; the description just
    // ends after "From ".
    EXPECT_EQ(only->MinPrice(), nullptr);
    EXPECT_EQ(only->FullDescription(&noGroups.main), "From ");
}

TEST_F(PrintTest, FormatsWithoutSurfaceAreSoldAsSurfaceEleven)
{
    add({ 1, 10, 15, 0.30, 0, 3 });
    Tirage2* bare = add({ 2, 13, 18, 0.40 });
    env.main.addGroup(env.main.surfaces, 3);
    env.main.addGroup(env.main.surfaces, 11);
    EXPECT_EQ(ids(data.getPrintProductListNoFilter()), (QList<qint32> { 1, 2 }));
    // Must follow the list query: the format itself, set up with surface 0, now carries 11, so the
    // replacement is stored and not merely shown.
    EXPECT_EQ(bare->NumeroGroupePapier(), 11);

    // A store whose surfaces leave out 11 does not offer them at all.
    ProductEnv other;
    // Widths of 11 and 12 keep the two from merging as one kind, so the surface alone decides.
    // Format 2 has surface 0 and the store lists only surface 3, which leaves format 1.
    for (auto [id, surface] : { std::pair { 1, 3 }, std::pair { 2, 0 } }) {
        Tirage2* t = other.main.addTirage(id, 10 + id, 15);
        t->setNumeroGroupePapier(surface);
        other.main.addTier(id, 1, 0, 0.30);
    }
    other.main.addGroup(other.main.surfaces, 3);
    TWorkflowDataProductPrint d(&other.main);
    EXPECT_EQ(ids(d.getPrintProductListNoFilter()), (QList<qint32> { 1 }));
}

TEST_F(PrintTest, FilteredListsAndTheirCaches)
{
    // Formats 1 and 2 share a size and differ in surface, 3 differs in size, and 4 has the size of
    // 1 and 2 but a prefix. Each filter below therefore removes a different set.
    add({ 1, 10, 15, 0.30, 0, 3 });
    add({ 2, 10, 15, 0.35, 0, 5 });
    add({ 3, 13, 18, 0.50, 0, 3 });
    add({ 4, 10, 15, 0.40, 0, 3, false, "P" });

    // Until a width and height are set, the size filters match nothing instead of letting
    // everything through.
    EXPECT_EQ(data.getPrintProductListWithSizeFilter()->GetCount(), 0);
    EXPECT_EQ(data.getPrintProductListWithSizeAndFinishFilter()->GetCount(), 0);

    data.setFilterWidth(10);
    data.setFilterHeight(15);
    // Kept so that the checks below can compare the list object itself. Comparing ids would not
    // show a rebuild, as a new list may hold the same formats.
    const IArcList<Tirage2*> size = data.getPrintProductListWithSizeFilter();
    // Format 4 has the right size but is left out, because its prefix "P" differs from the empty
    // one in force.
    EXPECT_EQ(ids(size), (QList<qint32> { 1, 2 }));
    data.setFinish(5);
    EXPECT_EQ(data.getPrintProductListWithSizeFilter(), size) << "finish keeps the size list";
    EXPECT_EQ(ids(data.getPrintProductListWithSizeAndFinishFilter()), (QList<qint32> { 2 }));
    // No size is applied here; format 2 is simply the only one with surface 5.
    EXPECT_EQ(ids(data.getPrintProductListWithGroupAndFinishFilter()), (QList<qint32> { 2 }));

    data.setPrefix(QString());
    EXPECT_NE(data.getPrintProductListWithSizeFilter(), size) << "the same prefix still drops the size list";
    data.setPrefix(QStringLiteral("P"));
    EXPECT_EQ(ids(data.getPrintProductListWithSizeFilter()), (QList<qint32> { 4 }));

    // The size step lists the group list, or the group-and-finish list when
    // the store offers several product groups.
    EXPECT_EQ(data.getPrintProductListForSizeChoice()->GetCount(), 4);
    env.main.altPrintWorkflow = true;
    // The finish 5 set earlier still holds, which narrows the four formats to format 2.
    EXPECT_EQ(ids(data.getPrintProductListForSizeChoice()), (QList<qint32> { 2 }));
}

TEST_F(PrintTest, SurfaceChoicesFollowTheStoreOrderWithTheirCheapestPrice)
{
    add({ 1, 10, 15, 0.30, 0, 3 });
    add({ 2, 13, 18, 0.25, 0, 3 });
    add({ 3, 10, 15, 0.45, 0, 5 });
    // The store's order 5, 7, 3 decides the order of the choices, not the ids or the prices.
    // Surface 7 has no format and is dropped, which leaves 5 and 3.
    env.main.addGroup(env.main.surfaces, 5);
    env.main.addGroup(env.main.surfaces, 7);
    env.main.addGroup(env.main.surfaces, 3);

    const auto& choices = data.getPrintFinishListWithGroupFilter();
    ASSERT_EQ(choices.Count(), 2);
    EXPECT_EQ(choices.Items(0)->GroupId(), 5);
    EXPECT_DOUBLE_EQ(choices.Items(0)->MinPrice()->CoutEnPrix(), 0.45);
    EXPECT_EQ(choices.Items(1)->GroupId(), 3);
    // Surface 3 has formats at 0.30 and 0.25, and the lower one is its price, whatever the size.
    EXPECT_DOUBLE_EQ(choices.Items(1)->MinPrice()->CoutEnPrix(), 0.25);
    EXPECT_EQ(choices.Items(1)->PriceAsString(&env.main), "€0.2500");

    // Formats without any surface: the single choice 0.
    data.setFilterWidth(10);
    data.setFilterHeight(15);
    ProductEnv bare;
    bare.main.addTirage(1, 10, 15);
    bare.main.addTier(1, 1, 0, 0.30);
    TWorkflowDataProductPrint d(&bare.main);
    // This store lists no surfaces at all, so there is still one entry to choose, with id 0.
    ASSERT_EQ(d.getPrintFinishListWithGroupFilter().Count(), 1);
    EXPECT_EQ(d.getPrintFinishListWithGroupFilter().Items(0)->GroupId(), 0);
}

// The kiosk printer's formats are offered in the kiosk modes that print at
// the kiosk, when the store's print service (the test's own CUPS service,
// with the demonstration's kiosk printer installed as a store installs it:
// the queue "DNP_DS620" described "DNP DS620") has a queue for the printer
// the lab names, and the store has an operator code. A service that does
// not answer offers none of them either, and the customer is told so once;
// a printer the service has no queue for is left out without a word.
TEST_F(PrintTest, KioskPrinterFormatsNeedAMatchingPrinterInKioskModes)
{
    // One service object serves all the cases, so a case that unplugs the printer or freezes the
    // service has to undo it before the next.
    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ASSERT_TRUE(service.ok()) << service.error().toStdString();
    struct Case {
        const char* name;
        quint8 mode;
        const char* printer; // as the lab names it
        bool offered;
        const char* operatorCode = "1234"; // null: the store sent none
        bool unplugged = false;
        bool frozen = false; // the print service answers nothing
    };
    const Case cases[] = {
        { "the queue described as the lab names the printer", 21, "DNP DS620", true },
        { "the queue named so, letter case aside", 22, "dnp_ds620", true },
        { "the queue named as CUPS takes the lab's name", 21, "DNP/DS620", true },
        { "no queue for that printer", 21, "Mitsubishi CP-D90", false },
        { "the printer taken away", 21, "DNP DS620", false, "1234", true },
        { "the print service frozen", 21, "DNP DS620", false, "1234", false, true },
        { "on-line mode", 10, "DNP DS620", false },
        { "off-line mode", 11, "DNP DS620", false },
        { "kiosk mode I", 20, "DNP DS620", false },
        { "the store sent no operator code: printing here would be refused", 21, "DNP DS620", false, nullptr },
        { "an empty operator code is none sent", 21, "DNP DS620", false, "" },
        { "the store asks for no code", 22, "DNP DS620", true, "*" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductEnv local;
        local.main.connectionMode = c.mode;
        // For null the setter is not called at all, which keeps "none sent" apart from the case
        // that sends an empty code.
        if (c.operatorCode)
            local.main.photographer.setPasswordForImprimanteBorne(QString::fromLatin1(c.operatorCode));
        if (c.unplugged)
            ASSERT_TRUE(service.setKioskPlugged(false));
        if (c.frozen)
            ASSERT_TRUE(service.setFrozen(true));
        // A shared_ptr runs its deleter even when it holds null, so this thaws the service
        // whenever the loop body is left, also when a failed ASSERT returns early.
        const std::shared_ptr<void> thaw(nullptr, [&](void*) {
            if (c.frozen)
                service.setFrozen(false);
        });
        // Format 1 is tied to the kiosk printer and may vanish from the list. Format 2 below has
        // no printer and must stay in every case, which shows that only the tied format is
        // filtered.
        Tirage2* direct = local.main.addTirage(1, 10, 15);
        direct->setImprimanteBorneId(4);
        direct->setImprimanteBorneNomWindows(QString::fromLatin1(c.printer));
        local.main.addTier(1, 1, 0, 0.30);
        local.main.addTirage(2, 13, 18);
        local.main.addTier(2, 1, 0, 0.30);
        TWorkflowDataProductPrint d(&local.main);
        EXPECT_EQ(ids(d.getPrintProductListNoFilter()).contains(1), c.offered);
        EXPECT_TRUE(ids(d.getPrintProductListNoFilter()).contains(2));
        // Read after the list queries. A printer that was taken away leaves this false, since the
        // service did answer.
        EXPECT_EQ(d.KioskPrinterUnanswered(), c.frozen);
        // Called twice on purpose: the second call must not add another warning.
        d.KioskPrinterUnansweredTell();
        d.KioskPrinterUnansweredTell();
        EXPECT_EQ(local.main.warnings.size(), c.frozen ? 1 : 0) << "told once, and only of a service that did not answer";
        if (c.unplugged)
            ASSERT_TRUE(service.setKioskPlugged(true));
    }
}

TEST_F(PrintTest, StartingPriceAndItsFailures)
{
    // The inner catch checks the message and throws on, because EXPECT_THROW sees only the type
    // and needs the exception to reach it.
    EXPECT_THROW(
        {
            try {
                data.getMinPrice();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "TWorkflowDataProductPrint.getMinPrice: no product");
                throw;
            }
        },
        Exception);

    ProductEnv priced;
    // The lowest price is shared by formats 2 and 3, so a tie must still give one result. These
    // fractions are exact in binary, so rounding cannot disturb the integer compared below.
    for (auto [id, price] : { std::pair { 1, 0.375 }, std::pair { 2, 0.125 }, std::pair { 3, 0.125 } }) {
        priced.main.addTirage(id, 10 + id, 15);
        priced.main.addTier(id, 1, 0, price);
    }
    TWorkflowDataProductPrint d(&priced.main);
    const TProductPrice p = d.getMinPrice();
    EXPECT_EQ(p.qty, 1);
    // The price is an integer in the price type's own units: 0.125 comes back as 1200.
    EXPECT_EQ(p.price, 1200);
    EXPECT_EQ(p.priceType, Tarif_TypeTarif::EurosMagasin);
}

TEST_F(PrintTest, CurrentPrintProductsOfTheVisit)
{
    Tirage2* t = add({ 1, 10, 15, 0.30 });
    TTirageProduct* product = env.order->TirageProductAdd(t, 1);
    EXPECT_FALSE(data.HasImageSelected());
    EXPECT_EQ(data.ImageSelectedCount(), 0);

    // Set twice to show that a product already in the list is not entered again.
    data.setCurrentPrintProduct(product);
    data.setCurrentPrintProduct(product);
    EXPECT_EQ(data.currentPrintProductList()->GetCount(), 1);
    EXPECT_EQ(data.CurrentProduct(), product);

    product->SetQuantity(3);
    TOrderImageBase* a = product->ImageUsedAdd(new TestImage(QStringLiteral("a")));
    product->ImageUsedAdd(new TestImage(QStringLiteral("b")));
    EXPECT_TRUE(data.HasImageSelected());
    // Counts prints rather than pictures: two images at quantity 3 make 6.
    EXPECT_EQ(data.ImageSelectedCount(), 6);
    EXPECT_TRUE(data.isUsingImage(a));
    EXPECT_THROW(data.UpdateControlList(nullptr), Exception);
}
