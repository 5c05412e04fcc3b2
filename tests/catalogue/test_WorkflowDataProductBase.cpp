// The shared operations of the product workflow data: automatic filling by
// orientation, the picture order, removal, page moves and the price of a
// tariff row.
#include "ProductWorkflowFakes.h"

#include "UAppExceptions.h"
#include "UCtrlCommonBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowType.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace productfakes;

namespace {

// A product workflow data editing one template product.
class TestProductData : public TWorkflowDataProductBase {
public:
    using TWorkflowDataProductBase::TWorkflowDataProductBase;
    // Each override answers with a fixed stub value, so the tests exercise only the shared base
    // code. The product handed out is whatever the test last put in the field below.
    TProduct* CurrentProduct() override { return product; }
    TProductPrice getMinPrice() override { return TProductPrice(); }
    bool isUsingImage(TOrderImageBase*) override { return false; }
    bool hasMinMaxPhotos() override { return false; }
    int getMinPhotos() override { return 0; }
    int getMaxPhotos() override { return 0; }
    // Not owned. It has to be set again each time the fixture replaces its product, because the
    // old object is destroyed at that moment.
    TProduct* product = nullptr;
};

// Holds one template product and a workflow data that edits it. Tests lay out frames with
// setPages, offer pictures with addAvailable, call the operation on data and read the result back
// with imageAt.
class ProductBaseTest : public ::testing::Test {
protected:
    ProductBaseTest()
    {
        tpl = std::make_unique<TTemplateProductImpl>(env.order.get());
        data.product = tpl.get();
    }
    // Pages given as frame sizes; returns the pages in order.
    std::vector<TCustomizedPageBase*> setPages(const std::vector<std::vector<QSizeF>>& pages)
    {
        // The product takes ownership of the pages through the move, so the returned raw pointers
        // are read back from its own list and stay usable only while the product keeps those
        // pages.
        std::vector<std::unique_ptr<TCustomizedPageBase>> list;
        for (const auto& frames : pages)
            list.push_back(framesPage(&env.main, frames));
        tpl->SetPages(std::move(list));
        std::vector<TCustomizedPageBase*> out;
        for (int i = 0; i < tpl->GetPagesList()->GetCount(); ++i)
            out.push_back(tpl->GetPagesList()->GetItem(i));
        return out;
    }
    void addAvailable(TOrderImageBase* img) { tpl->ImgsAvailableList()->Add(img); }
    // Gives the id of the picture in a frame, or "-" when the frame has no image or one that is
    // not valid. The drop placeholder therefore also reads as "-".
    static QString imageAt(TCustomizedPageBase* page, int frame)
    {
        TOrderImageBase* img = page->CustomizedFrameList().Items(frame)->Image();
        return img && img->IsImageValid() ? img->ImageID() : QStringLiteral("-");
    }

    // Declaration order matters: the product is built on env.order and data points at env.main, so
    // env must be created first and destroyed last.
    ProductEnv env;
    std::unique_ptr<TTemplateProductImpl> tpl;
    TestProductData data { &env.main };
};

// Width by height: L is landscape and P is portrait. They serve as frame sizes and as picture
// sizes.
const QSizeF L(150, 100);
const QSizeF P(100, 150);

} // namespace

TEST_F(ProductBaseTest, AutofillMatchesFrameAndPictureOrientation)
{
    struct Case {
        const char* name;
        std::vector<QSizeF> frames;
        std::vector<std::pair<const char*, QSizeF>> pictures; // in available order
        QStringList expected;                                 // picture per frame
    };
    // The expected values fit landscape frames being served before portrait ones, each taking a
    // matching picture first and any other one after that. With frames P, L and pictures L1, L2,
    // the landscape frame gets L1 and the portrait frame is left with L2. With frames L, P, L and
    // only P1, the first landscape frame takes P1 although a portrait frame exists.
    const Case cases[] = {
        { "landscape frames take landscape pictures", { L, L, P }, { { "L1", L }, { "P1", P }, { "L2", L } },
          { "L1", "L2", "P1" } },
        { "portrait pictures fill landscape frames when nothing else is left", { L, L }, { { "P1", P }, { "P2", P } },
          { "P1", "P2" } },
        { "a leftover landscape picture goes to the portrait frame", { P, L }, { { "L1", L }, { "L2", L } },
          { "L2", "L1" } },
        { "a square picture counts as portrait", { L, P }, { { "S1", QSizeF(100, 100) }, { "L1", L } },
          { "L1", "S1" } },
        { "more frames than pictures keep their placeholders", { L, P, L }, { { "P1", P } }, { "P1", "-", "-" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new product for each case keeps pictures offered in an earlier case out of the
        // available list. The pointer in data must follow at once.
        tpl = std::make_unique<TTemplateProductImpl>(env.order.get());
        data.product = tpl.get();
        auto pages = setPages({ c.frames });
        for (const auto& [id, size] : c.pictures)
            addAvailable(env.image(QString::fromLatin1(id), int(size.width()), int(size.height())));
        data.autofillUserFrames(false);
        QStringList got;
        for (int i = 0; i < int(c.frames.size()); ++i)
            got << imageAt(pages[0], i);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ProductBaseTest, AutofillSkipsPlacedAndClipArtPicturesAndRunsAcrossPages)
{
    // One frame on the first page and two on the second. A already sits on the first page, so B
    // and C must carry on to the second page, and the clip art, listed before them, must be passed
    // over.
    auto pages = setPages({ { L }, { L, L } });
    TestImage* placed = env.image(QStringLiteral("A"), 150, 100);
    pages[0]->CustomizedFrameList().Items(0)->SetImage(placed);
    ScrapImage scrap(QStringLiteral("clip"), QSizeF(150, 100));
    addAvailable(placed);
    addAvailable(&scrap);
    addAvailable(env.image(QStringLiteral("B"), 150, 100));
    addAvailable(env.image(QStringLiteral("C"), 150, 100));
    // Setting up may notify changes too, so only the difference is checked: one notification for
    // the whole fill, not one per frame.
    const int changedBefore = env.main.orderChangedCount;

    data.autofillUserFrames(false);

    EXPECT_EQ(imageAt(pages[0], 0), "A");
    EXPECT_EQ(imageAt(pages[1], 0), "B");
    EXPECT_EQ(imageAt(pages[1], 1), "C");
    EXPECT_EQ(env.main.orderChangedCount, changedBefore + 1);
}

TEST_F(ProductBaseTest, AutofillAskedByTheCustomerWithoutPicturesRaises)
{
    auto pages = setPages({ { L, P } });
    try {
        // The argument tells whether the customer asked for the fill. With true, an empty picture
        // list raises an error meant for the user; with false, the same situation passes silently.
        data.autofillUserFrames(true);
        FAIL() << "no EUser";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "No image found for autoFill function");
    }
    // Compared by address: after the failed fill the frame still holds the placeholder shared
    // through the main object.
    EXPECT_EQ(pages[0]->CustomizedFrameList().Items(0)->Image(), &env.main.dropImage);

    EXPECT_NO_THROW(data.autofillUserFrames(false));
    EXPECT_EQ(pages[0]->CustomizedFrameList().Items(1)->Image(), &env.main.dropImage);
}

TEST_F(ProductBaseTest, PendingAutofillSortsPicturesByDateThenIdCollation)
{
    auto pages = setPages({ { L, L, L, L } });
    // The dates give z_early on 30 April, img2 and img10 on 1 May and a_late on 2 May. The ids run
    // against the dates, and the pictures are added in another order, so neither sorting by id
    // alone nor keeping the list order would pass.
    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0));
    TestImage* late = env.image(QStringLiteral("a_late"), 150, 100);
    late->fDate = day.addDays(1);
    TestImage* i2 = env.image(QStringLiteral("img2"), 150, 100);
    i2->fDate = day;
    TestImage* i10 = env.image(QStringLiteral("img10"), 150, 100);
    i10->fDate = day;
    TestImage* early = env.image(QStringLiteral("z_early"), 150, 100);
    early->fDate = day.addDays(-1);
    for (TestImage* img : { late, i2, i10, early })
        addAvailable(img);

    // This only marks the fill as pending. The check call below carries it out and clears the
    // mark.
    data.autofillUserFramesToDo();
    EXPECT_TRUE(data.autofillUserFramesPending());
    data.autofillUserFramesToCheck();

    EXPECT_FALSE(data.autofillUserFramesPending());
    // Character by character, "img10" comes before "img2".
    EXPECT_EQ((QStringList { imageAt(pages[0], 0), imageAt(pages[0], 1), imageAt(pages[0], 2), imageAt(pages[0], 3) }),
              (QStringList { "z_early", "img10", "img2", "a_late" }));
    // The available list itself is reordered, not just the order in which frames are filled.
    EXPECT_EQ(tpl->ImgsAvailableList()->GetItem(0), early);
}

TEST_F(ProductBaseTest, RemoveAllPhotosPutsPlaceholdersBackAndKeepsPictures)
{
    auto pages = setPages({ { L }, { L } });
    TestImage* a = env.image(QStringLiteral("A"), 150, 100);
    addAvailable(a);
    addAvailable(env.image(QStringLiteral("B"), 150, 100));
    data.autofillUserFrames(false);
    // A zoom other than 1 shows that removing the picture also resets the effects of its frame.
    pages[0]->CustomizedFrameList().Items(0)->ImageEffects()->SetZoom(2.0f);
    const int changedBefore = env.main.orderChangedCount;

    // A null page is accepted and changes nothing, so no change is notified either.
    data.removePhotosOfPage(nullptr);
    EXPECT_EQ(env.main.orderChangedCount, changedBefore);
    data.removeAllPhotos();

    EXPECT_EQ(env.main.orderChangedCount, changedBefore + 1);
    EXPECT_EQ(imageAt(pages[0], 0), "-");
    EXPECT_EQ(imageAt(pages[1], 0), "-");
    EXPECT_FLOAT_EQ(pages[0]->CustomizedFrameList().Items(0)->ImageEffects()->Zoom(), 1.0f);
    // Both pictures remain on offer after leaving their frames, so they can be placed again.
    EXPECT_EQ(tpl->ImgsAvailableList()->GetCount(), 2);
}

TEST_F(ProductBaseTest, MoveAndReplacePagesRenumber)
{
    struct Case {
        const char* name;
        bool replace;
        int from, to;
        std::vector<int> order; // original index at each position
    };
    // Moving takes the page out and puts it back at the target, shifting those between: 0 to 2
    // turns 0, 1, 2 into 1, 2, 0. Replacing swaps the two pages and leaves the middle one alone.
    const Case cases[] = {
        { "move first to last", false, 0, 2, { 1, 2, 0 } },
        { "move last to first", false, 2, 0, { 2, 0, 1 } },
        { "exchange first and last", true, 0, 2, { 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointers are taken before the operation, so order can refer to pages by their
        // original index.
        auto pages = setPages({ { L }, { L }, { L } });
        c.replace ? data.ReplacePage(c.from, c.to) : data.MovePage(c.from, c.to);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tpl->GetPagesList()->GetItem(i), pages[size_t(c.order[size_t(i)])]);
            // Page numbers start at 1 and must follow the new position.
            EXPECT_EQ(tpl->GetPagesList()->GetItem(i)->PageNum(), i + 1);
        }
    }
    // With three pages the last index is 2. A target of 3 raises instead of meaning "append".
    EXPECT_THROW(data.MovePage(0, 3), Exception);
}

TEST(ProductBasePrice, TariffRowBecomesStartingPrice)
{
    struct Case {
        const char* name;
        Tarif_TypeTarif type;
        double money;
        qint32 packs;
        Currency expected;
    };
    // Prices are held in ten-thousandths and euros are first rounded to cents, ties going to the
    // even cent: 2.125 becomes 2.12, stored as 21200, and 2.375 becomes 2.38, stored as 23800.
    // Both are exact in binary, so they are real ties. 0.29 is not exact, and cutting off its
    // cents instead of rounding could give 28. For packs the number of packs is the price, and the
    // 9.99 is ignored.
    const Case cases[] = {
        { "half cent goes down to even", Tarif_TypeTarif::EurosMagasin, 2.125, 0, 21200 },
        { "half cent goes up to even", Tarif_TypeTarif::EurosCB, 2.375, 0, 23800 },
        { "plain cents", Tarif_TypeTarif::EurosMagasin, 0.29, 0, 2900 },
        { "packs", Tarif_TypeTarif::Packs, 9.99, 3, 30000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = orderfakes::makeTier(1, 1, 0, c.money, c.packs, c.type);
        const TProductPrice p = TWorkflowDataProductBase::PriceFromTarif(row.get(), QStringLiteral("X"));
        EXPECT_EQ(p.qty, 1);
        EXPECT_EQ(p.price, c.expected);
        EXPECT_EQ(p.priceType, c.type);
    }
    // A row of undefined type has no price to give. The name passed by the caller becomes the
    // start of the error message.
    auto odd = orderfakes::makeTier(1, 1, 0, 1.0, 0, Tarif_TypeTarif::Undef);
    try {
        TWorkflowDataProductBase::PriceFromTarif(odd.get(), QStringLiteral("TWorkflowDataProductPrint"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TWorkflowDataProductPrint.getMinPrice: unsupported currency mode");
    }
}

namespace {

// The product environment with the window's store of workflow data.
class StoringMain : public ProductMain {
public:
    void setWorkflowData(TWorkflowDataType t, IWorkflowDataRef d) override
    {
        // Storing null removes the entry, so a later lookup finds nothing and returns null.
        if (d)
            fStore[t] = d;
        else
            fStore.erase(t);
    }
    IWorkflowDataRef getWorkflowData(TWorkflowDataType t) override
    {
        auto it = fStore.find(t);
        return it == fStore.end() ? nullptr : it->second;
    }
    // Lets go of the stored data while the map and the ProductMain base still exist, since that
    // data was obtained for this main object.
    ~StoringMain() override { fStore.clear(); }

private:
    std::map<TWorkflowDataType, IWorkflowDataRef> fStore;
};

} // namespace

TEST(ProductWorkflowData, TheCurrentWorkflowChoosesItsData)
{
    struct Case {
        TWorkflowType type;
        const char* name;
        // Tests the real class of the returned object with dynamic_cast, as the lookup hands back
        // only the base type.
        std::function<bool(TWorkflowDataProductBase*)> is;
    } cases[] = {
        { TWorkflowPrint, "prints", [](auto* d) { return dynamic_cast<TWorkflowDataProductPrint*>(d) != nullptr; } },
        { TWorkflowCard, "cards", [](auto* d) { return dynamic_cast<TWorkflowDataProductCard*>(d) != nullptr; } },
        { TWorkflowDesignerPrint, "designer prints",
          [](auto* d) { return dynamic_cast<TWorkflowDataProductCard*>(d) != nullptr; } },
        { TWorkflowCalendarMonthly, "monthly calendars",
          [](auto* d) { return dynamic_cast<TWorkflowDataProductCalendar*>(d) != nullptr; } },
        { TWorkflowCalendarAnnual, "annual calendars",
          [](auto* d) { return dynamic_cast<TWorkflowDataProductCalendar*>(d) != nullptr; } },
        { TWorkflowAlbum, "photo books", [](auto* d) { return dynamic_cast<TWorkflowDataProductAlbum*>(d) != nullptr; } },
    };
    // Shared by all cases, so data stored for one workflow is still there when the next one is
    // looked up.
    StoringMain main;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.workflow = c.type;
        std::shared_ptr<TWorkflowDataProductBase> data = TCtrlCommonBase::workflowDataProduct(&main);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(c.is(data.get()));
        // A second lookup must return the very same object, otherwise edits made through the first
        // would be lost to later callers.
        EXPECT_EQ(TCtrlCommonBase::workflowDataProduct(&main), data) << "one object per class, kept by the window";
    }
    // The gift workflow has no product data, and the lookup raises instead of returning null.
    main.workflow = TWorkflowGift;
    try {
        TCtrlCommonBase::workflowDataProduct(&main);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TCtrlCommonBase.workflowDataProduct: invalid workflow"));
    }
}
