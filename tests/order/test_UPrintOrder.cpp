// The order's lists and their consistency: products, photos, print groups,
// the product for picture selection, the delivery address, the dirty flag
// and the check before sending.
#include "OrderFakes.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace orderfakes;

// A new order counts as dirty although it holds nothing, so emptiness and the dirty flag are
// independent. The used mark does not follow from the contents either: the order is still empty
// when markAsUsed turns it on.
TEST(PrintOrder, CreatedEmptyAndDirty)
{
    OrderEnv env;
    TPrintOrder& o = *env.order;
    EXPECT_TRUE(o.Dirty());
    EXPECT_EQ(o.sendType(), TSendType::stUpload);
    EXPECT_FALSE(o.acceptedCgv());
    EXPECT_FALSE(o.SendImgCustoAlbumInitAuto());
    EXPECT_EQ(o.FirstCmdId(), -1);
    EXPECT_TRUE(o.FirstCmdNum().isEmpty());
    EXPECT_EQ(o.DateWithdrawal().date(), QDate::currentDate());
    // The order's time was taken a moment before the clock is read here, hence five seconds of
    // slack in either direction; the withdrawal date is compared by day alone.
    EXPECT_LE(qAbs(o.DateOrder().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(o.ImageUsedCount(), 0);
    EXPECT_EQ(o.ProductUsedCount(), 0);
    EXPECT_TRUE(o.IsEmpty());
    EXPECT_FALSE(o.isUsed());
    o.markAsUsed();
    EXPECT_TRUE(o.isUsed());
}

// Creating an order through its class information, with no arguments, has to raise instead of
// giving an order that lacks what its normal constructor receives.
TEST(PrintOrder, RefusesTheLoadersConstructor)
{
    try {
        TPrintOrder::StaticClassInfo().CreateInstance();
        // FAIL records the failure and returns from the test without throwing, so it cannot be
        // swallowed by the catch below.
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPrintOrder.Create without args not supported"));
    }
}

// Every change that must reach the backup marks the order dirty, the terms
// acceptance, the print-date format and the quantities included.
TEST(PrintOrder, ChangesMarkTheOrderDirty)
{
    // A new setter whose value must reach the backup belongs in this table. The changes are run
    // through the environment, so a case can reach the order, its products and the catalogue
    // alike.
    struct Case {
        const char* name;
        std::function<void(OrderEnv&)> change;
    } cases[] = {
        { "consumer name", [](OrderEnv& e) { e.order->SetConsumerName(QStringLiteral("Ann")); } },
        { "consumer phone", [](OrderEnv& e) { e.order->SetConsumerPhone(QStringLiteral("1")); } },
        { "reference", [](OrderEnv& e) { e.order->SetConsumerReference(QStringLiteral("r")); } },
        { "comments", [](OrderEnv& e) { e.order->SetComments(QStringLiteral("c")); } },
        { "express", [](OrderEnv& e) { e.order->SetExpressOrder(true); } },
        { "index", [](OrderEnv& e) { e.order->SetIndexWanted(true); } },
        { "cd", [](OrderEnv& e) { e.order->SetCdWanted(true); } },
        { "calibration", [](OrderEnv& e) { e.order->SetCalibrationImage(true); } },
        { "postal shipping", [](OrderEnv& e) { e.order->SetPostalShipping(true); } },
        { "date order", [](OrderEnv& e) { e.order->SetDateOrder(QDateTime::currentDateTime()); } },
        { "date withdrawal", [](OrderEnv& e) { e.order->SetDateWithdrawal(QDateTime::currentDateTime()); } },
        { "terms accepted", [](OrderEnv& e) { e.order->SetAcceptedCgv(true); } },
        { "print date format", [](OrderEnv& e) { e.order->SetPrintDateFormat(TPrintDateFormat::pdWithDate); } },
        { "product quantity", [](OrderEnv& e) { e.order->TirageProducts()[0]->SetQuantity(3); } },
        { "print quantity",
          [](OrderEnv& e) { e.order->ImagesSelectionneesTirage()[0]->LstFormats()[0]->SetQuantity(5); } },
        { "print product added", [](OrderEnv& e) { e.order->TirageProductAdd(e.main.prints[1], 1); } },
        { "template product added", [](OrderEnv& e) { e.order->TemplateProductAdd(e.main.prints[1], 1); } },
        { "photo book added", [](OrderEnv& e) { e.order->AlbumProductAdd(nullptr, 1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh order for each case: a flag raised by one change cannot make the next one pass.
        OrderEnv env;
        env.main.addTirage(1, 10, 15);
        // The second format serves the cases that add a product; the first carries the product and
        // the photo that the two quantity cases reach by index 0.
        env.main.addTirage(2, 13, 18);
        TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
        env.addPrint(p, QStringLiteral("a.jpg"));
        // A new order is dirty and the set-up above changes it further, so without this reset the
        // check at the end would pass whatever the change did.
        env.order->SetDirtyFlag(false);
        c.change(env);
        EXPECT_TRUE(env.order->Dirty());
    }
}

// The counterpart of the previous test: a setter must compare before it marks the order dirty.
TEST(PrintOrder, UnchangedValuesLeaveTheOrderClean)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 2);
    env.order->SetDirtyFlag(false);
    // These three calls give the order what it already holds: terms not accepted, prints without a
    // date, and the quantity 2 the product was added with. A setter that marks the order without
    // comparing fails here.
    env.order->SetAcceptedCgv(false);
    env.order->SetPrintDateFormat(TPrintDateFormat::pdWithout);
    p->SetQuantity(2);
    EXPECT_FALSE(env.order->Dirty());
}

// A print product leaves the pending selection where it is, unlike a designed product, which takes
// it over (next test).
TEST(PrintOrder, AddingAPrintProductWithAPendingSelectionNeverRaises)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TProductBase* pending = env.order->productForImageSelection();
    // The picture goes through the waiting product into the order; a null result would mean the
    // order refused it, and the rest of the test would then prove nothing.
    ASSERT_NE(pending->ImageUsedAdd(new TestImage(QStringLiteral("w.jpg"))), nullptr);
    env.order->SetDirtyFlag(false);
    TTirageProduct* p = nullptr;
    // The assignment sits inside the macro so that a raised exception is reported as a failure of
    // this line while the product stays available to the checks below.
    ASSERT_NO_THROW(p = env.order->TirageProductAdd(env.main.prints[0], 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(env.order->TirageProducts().Count(), 1);
    EXPECT_EQ(p->Quantity(), 2);
    EXPECT_EQ(p->Tirage(), env.main.prints[0]);
    EXPECT_TRUE(env.order->Dirty());
    // The selection waits for the next product.
    EXPECT_EQ(env.order->productForImageSelection(), pending);
    EXPECT_TRUE(env.order->productForImageSelectionOk());
}

TEST(PrintOrder, DesignedProductTakesOverThePendingSelection)
{
    OrderEnv env;
    Tirage2* month = env.main.addTirage(5, 20, 30);
    // This flag on the format, not the call, makes the product a month calendar; the card below
    // goes through the same call without it and becomes a classic template.
    month->setTemplateCalendrierMois(true);
    Tirage2* card = env.main.addTirage(6, 10, 15);
    // The selection has to exist before the product is added, since the hand-over takes place
    // inside TemplateProductAdd.
    env.order->productForImageSelection()->ImageUsedAdd(new TestImage(QStringLiteral("w.jpg")));

    auto* calendar = static_cast<TestTemplateProduct*>(env.order->TemplateProductAdd(month, 1));
    EXPECT_EQ(calendar->TplType(), TTemplateType::MonthCalendar);
    ASSERT_EQ(calendar->images->GetCount(), 1);
    EXPECT_EQ(calendar->images->GetItem(0)->ImageID(), QStringLiteral("w.jpg"));
    // WaitingProduct only reports what is there. Asking productForImageSelection instead would
    // create a new waiting product and hide whether the old one had gone.
    EXPECT_EQ(env.order->WaitingProduct(), nullptr);

    auto* classic = static_cast<TestTemplateProduct*>(env.order->TemplateProductAdd(card, 1));
    EXPECT_EQ(classic->TplType(), TTemplateType::ClassicTemplate);
    EXPECT_EQ(env.order->ProductUsedCount(), 2);
}

TEST(PrintOrder, DesignedProductsNeedTheirFactory)
{
    OrderEnv env;
    // Cleared after the environment is built, because an OrderEnv is all the other tests need to
    // get designed products. The hook is static, so it is not tied to this one order.
    TTemplateProduct::SetFactory(nullptr);
    env.main.addTirage(1, 10, 15);
    try {
        env.order->TemplateProductAdd(env.main.prints[0], 1);
        ADD_FAILURE() << "a product without its factory";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTemplateProduct.Factory: hook not set by the program's assembly"));
    }
    // The failure must come before the order's lists are touched: a half-added product would be
    // counted here.
    EXPECT_EQ(env.order->ProductUsedCount(), 0);
}

TEST(PrintOrder, GlobalImageUsedAdd)
{
    OrderEnv env;
    LogCapture log;
    // Allocated on the heap because the order takes ownership of the first picture it accepts
    // under an id. The two later pictures can live on the stack: one is a duplicate, the other is
    // refused, and neither is kept.
    auto* first = new TestImage(QStringLiteral("dcim\\a.jpg"));
    EXPECT_EQ(env.order->GlobalImageUsedAdd(first), first);
    EXPECT_EQ(first->fPrepared, 1);

    // Same id: the order's object comes back, the caller keeps its own.
    TestImage second(QStringLiteral("dcim\\a.jpg"));
    EXPECT_EQ(env.order->GlobalImageUsedAdd(&second), first);
    // A repeated add prepares the object the order already holds, not the duplicate: its counter
    // goes from 1 to 2 while the number of images stays at 1.
    EXPECT_EQ(first->fPrepared, 2);
    EXPECT_EQ(env.order->ImageUsedCount(), 1);

    // Ids are case-sensitive.
    TestImage upper(QStringLiteral("DCIM\\A.JPG"));
    // Being invalid makes the two outcomes differ: if ids were matched without regard to case, the
    // call would find the first picture and return it; as the id is unknown, validity decides and
    // the result is null with a line in the log.
    upper.fValid = false;
    EXPECT_EQ(env.order->GlobalImageUsedAdd(&upper), nullptr);
    EXPECT_EQ(env.order->ImageUsedCount(), 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TPrintOrder.ImageUsedAdd(DCIM\\A.JPG): image invalid")));
    EXPECT_TRUE(env.order->IsImageUsed(QStringLiteral("dcim\\a.jpg")));
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("DCIM\\A.JPG")));
}

// How photos, groups and formats fit together: a photo has one print group in the order, and the
// group holds one format for each print product that uses the photo.
TEST(PrintOrder, PrintProductPictures)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    env.main.addTirage(2, 13, 18);
    // The product's quantity is what its new formats start with: 2 here and 1 for the large
    // product, which the checks on formats[0] and formats[1] read back.
    TTirageProduct* small = env.order->TirageProductAdd(env.main.prints[0], 2);
    TTirageProduct* large = env.order->TirageProductAdd(env.main.prints[1], 1);
    TestImage* a = env.addPrint(small, QStringLiteral("a.jpg"));
    ASSERT_NE(a, nullptr);
    // Twice to one product: one format.
    EXPECT_EQ(env.addPrint(small, QStringLiteral("a.jpg")), a);
    ASSERT_EQ(env.order->ImagesSelectionneesTirage().Count(), 1);
    EXPECT_EQ(env.order->ImagesSelectionneesTirage()[0]->LstFormats().Count(), 1);
    // To a second product: a second format in the same group.
    EXPECT_EQ(env.addPrint(large, QStringLiteral("a.jpg")), a);
    ASSERT_EQ(env.order->ImagesSelectionneesTirage().Count(), 1);
    const auto& formats = env.order->ImagesSelectionneesTirage()[0]->LstFormats();
    ASSERT_EQ(formats.Count(), 2);
    EXPECT_EQ(formats[0]->Quantity(), 2);
    EXPECT_EQ(formats[0]->TirageId(), 1);
    EXPECT_EQ(formats[1]->Quantity(), 1);
    EXPECT_EQ(formats[1]->Product(), large);
    EXPECT_TRUE(small->IsImageUsed(a));
    EXPECT_EQ(small->ImgsAvailableCount(), 1);
    // Both products hold the photo by now; the one added to the order first is the expected
    // answer.
    EXPECT_EQ(env.order->ImageUsedByProduct(a), small);

    // A picture the order refuses changes nothing.
    auto* invalid = new TestImage(QStringLiteral("bad.jpg"));
    invalid->fValid = false;
    EXPECT_EQ(small->ImageUsedAdd(invalid), nullptr);
    delete invalid;
    EXPECT_EQ(env.order->ImageUsedCount(), 1);
    EXPECT_EQ(env.order->ImagesSelectionneesTirage().Count(), 1);
}

// The limit counts photos with a print group, not formats or copies, and going over it must leave
// the order as it was.
TEST(PrintOrder, PrintGroupLimit)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    // The names differ because a repeated id would join an existing group and the count would
    // never reach the limit.
    for (int i = 0; i < TTirageProduct::MaxPrintGroups; ++i)
        ASSERT_NE(env.addPrint(p, QStringLiteral("img%1.jpg").arg(i)), nullptr) << i;
    // Written as a number, not as the constant, so that a change of MaxPrintGroups shows up here
    // as well as in the message below.
    EXPECT_EQ(env.order->ImagesSelectionneesTirage().Count(), 9999);

    auto* next = new TestImage(QStringLiteral("one-too-many.jpg"));
    try {
        // Adding a print touches both the order's images and its groups. When the group is
        // refused, the image has to come out again: the count below stays at 9999, and the delete
        // is valid only if the order no longer owns the picture.
        p->ImageUsedAdd(next);
        FAIL() << "accepted";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You can't have more than 9999 photos to print per order"));
    }
    // The picture did not stay in the order: it is still the caller's.
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("one-too-many.jpg")));
    EXPECT_EQ(env.order->ImageUsedCount(), 9999);
    delete next;
    // A picture already in the order still takes more formats.
    env.main.addTirage(2, 13, 18);
    // img0.jpg already has its group, so a format for a second product adds no group and passes
    // although the order is at its limit.
    TTirageProduct* q = env.order->TirageProductAdd(env.main.prints[1], 1);
    EXPECT_NE(env.addPrint(q, QStringLiteral("img0.jpg")), nullptr);
}

TEST(PrintOrder, RemovingTheOnlyFormatOfAPhotoRemovesItsGroup)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    env.main.addTirage(2, 13, 18);
    // Photo a is printed by p1 alone and photo b by both products. Deleting p1 therefore leaves
    // a's group with no format, and it goes, while b's group keeps the format of p2: two groups
    // become one.
    TTirageProduct* p1 = env.order->TirageProductAdd(env.main.prints[0], 1);
    TTirageProduct* p2 = env.order->TirageProductAdd(env.main.prints[1], 1);
    TestImage* a = env.addPrint(p1, QStringLiteral("a.jpg"));
    TestImage* b = env.addPrint(p1, QStringLiteral("b.jpg"));
    env.addPrint(p2, QStringLiteral("b.jpg"));
    // A customised format goes with its product too.
    env.order->ImagesSelectionneesTirage()[0]->LstFormats()[0]->Effects()->SetSepia(true);

    // The second argument says whether a workflow editing this product is to be ended; no workflow
    // is involved here.
    env.order->TirageProductDel(p1, false);
    EXPECT_EQ(env.order->TirageProducts().Count(), 1);
    ASSERT_EQ(env.order->ImagesSelectionneesTirage().Count(), 1);
    EXPECT_EQ(env.order->ImagesSelectionneesTirage()[0]->Image(), b);
    EXPECT_EQ(env.order->ImagesSelectionneesTirageFind(a), nullptr);
    // The photos stay in the order.
    EXPECT_EQ(env.order->ImageUsedCount(), 2);
}

// The workflow ends only when three things hold together: it is the print workflow, it is editing
// this very product, and the caller asked for the reset. The last three cases each drop one of
// them.
TEST(PrintOrder, DeletingTheEditedProductEndsItsWorkflow)
{
    struct Case {
        const char* name;
        TWorkflowType type;
        bool current;
        bool reset;
        TWorkflowType expected;
    } cases[] = {
        { "edited print product", TWorkflowPrint, true, true, TWorkflowNone },
        { "another print product", TWorkflowPrint, false, true, TWorkflowPrint },
        { "no reset asked", TWorkflowPrint, true, false, TWorkflowPrint },
        { "other workflow", TWorkflowAlbum, true, true, TWorkflowAlbum },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        env.main.addTirage(1, 10, 15);
        TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
        env.main.workflow = c.type;
        env.workflows->print = c.current ? p : nullptr;
        // The selection is aimed at the product about to be freed, so a deletion that forgets to
        // clear it would leave a dangling pointer behind.
        env.order->SetProductForImageSelection(p);
        env.order->TirageProductDel(p, c.reset);
        EXPECT_EQ(env.main.workflow, c.expected);
        EXPECT_EQ(env.order->TirageProducts().Count(), 0);
        // The product for picture selection no longer points at it.
        EXPECT_EQ(env.order->WaitingProduct(), nullptr);
        // Asked after WaitingProduct on purpose: this call makes a new waiting product when there
        // is none, and the line above would then no longer find null.
        EXPECT_NE(env.order->productForImageSelection(), nullptr);
    }
}

// ProductDel receives the product without being told its kind and must reach the list and the
// workflow that belong to its class. It takes no reset argument: the workflow editing the product
// ends with it.
TEST(PrintOrder, ProductDelDispatchesOnTheClass)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTemplateProduct* card = env.order->TemplateProductAdd(env.main.prints[0], 1);
    env.main.workflow = TWorkflowCard;
    env.workflows->card = card;
    env.order->ProductDel(card);
    EXPECT_EQ(env.main.workflow, TWorkflowNone);
    // The same steps for a photo book, which has its own list, its own workflow type and its own
    // pointer to the edited product.
    TAlbumProduct* book = env.order->AlbumProductAdd(nullptr, 1);
    env.main.workflow = TWorkflowAlbum;
    env.workflows->album = book;
    env.order->ProductDel(book);
    EXPECT_EQ(env.main.workflow, TWorkflowNone);
    EXPECT_EQ(env.order->ProductUsedCount(), 0);
}

TEST(PrintOrder, ProductsCleanSparesTheEditedProduct)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    env.main.addTirage(2, 13, 18);
    env.main.addTirage(3, 20, 30);
    // Two print products are empty, but this one is being edited and must survive; the third holds
    // a photo. Of the print products only emptyPrint may go, so three become two.
    TTirageProduct* edited = env.order->TirageProductAdd(env.main.prints[0], 1);
    TTirageProduct* emptyPrint = env.order->TirageProductAdd(env.main.prints[1], 1);
    TTirageProduct* filled = env.order->TirageProductAdd(env.main.prints[2], 1);
    env.addPrint(filled, QStringLiteral("a.jpg"));
    auto* emptyBook = static_cast<TestAlbumProduct*>(env.order->AlbumProductAdd(nullptr, 1));
    // The fake book says itself whether it is empty, so no pages have to be built to have it
    // removed.
    emptyBook->empty = true;
    env.main.workflow = TWorkflowPrint;
    env.workflows->print = edited;
    env.workflows->printList->Add(edited);
    // The workflow's own list also points at the product to be removed. Cleaning has to take it
    // out there too, or the list would keep a pointer to a freed product.
    env.workflows->printList->Add(emptyPrint);

    env.order->ProductsClean();
    EXPECT_EQ(env.order->TirageProducts().Count(), 2);
    EXPECT_TRUE(env.order->TirageProducts().Contains(edited));
    EXPECT_TRUE(env.order->TirageProducts().Contains(filled));
    EXPECT_EQ(env.order->AlbumsProducts().Count(), 0);
    EXPECT_EQ(env.workflows->printList->GetCount(), 1);
    // One notice for the whole clean-up, although a print product and a book were both removed.
    EXPECT_EQ(env.main.orderChangedCount, 1);

    // Nothing left to remove: no change told.
    env.order->ProductsClean();
    EXPECT_EQ(env.main.orderChangedCount, 1);
}

TEST(PrintOrder, ImageUsedReplace)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    TestImage* printed = env.addPrint(p, QStringLiteral("p.jpg"));
    auto* unused = new TestImage(QStringLiteral("u.jpg"));
    env.order->GlobalImageUsedAdd(unused);
    // Counted while the old picture is alive and before its replacement exists. The replacement
    // adds one and freeing the old picture takes one away, so the count must come back to this
    // value.
    const int alive = TestImage::sAlive;

    // Unused: the entry goes, the new picture stays with the caller.
    auto* fresh = new TestImage(QStringLiteral("u.jpg"));
    // False tells the caller that the order did not take the new picture, which is why it is
    // deleted by hand below.
    EXPECT_FALSE(env.order->ImageUsedReplace(unused, fresh));
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("u.jpg")));
    EXPECT_EQ(TestImage::sAlive, alive); // old freed, fresh alive
    delete fresh;

    // Used by a print group: the group and the list take the new picture.
    auto* repl = new TestImage(QStringLiteral("p.jpg"));
    // True means the opposite for ownership: the order now holds the new picture, so there is no
    // delete here. The group must be found through the new pointer, since groups are looked up by
    // picture.
    EXPECT_TRUE(env.order->ImageUsedReplace(printed, repl));
    EXPECT_EQ(env.order->ImageUsedFind(QStringLiteral("p.jpg")), repl);
    EXPECT_EQ(env.order->ImagesSelectionneesTirage()[0]->Image(), repl);
    EXPECT_EQ(env.order->ImagesSelectionneesTirageFind(repl), env.order->ImagesSelectionneesTirage()[0]);

    // A picture that was never added is an error, not a silent no: returning false would be read
    // as an unused picture having been dropped.
    TestImage stranger(QStringLiteral("x.jpg"));
    try {
        env.order->ImageUsedReplace(&stranger, repl);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPrintOrder.ImageUsedReplace: image not found"));
    }
}

TEST(PrintOrder, ImageUsedFindAndRepair)
{
    OrderEnv env;
    TTemplateProduct* card = nullptr;
    env.main.addTirage(1, 10, 15);
    card = env.order->TemplateProductAdd(env.main.prints[0], 1);
    auto* broken = new TestImage(QStringLiteral("b.jpg"));
    card->ImageUsedAdd(broken);
    // Spoiled only after it was added, because the order refuses a picture that is already
    // invalid.
    broken->fValid = false;
    // An output of each call below: whether the caller still has to free the picture it passed in.
    // It must be read after every call, also when null comes back.
    bool toFree = false;

    // The caller's object is the order's own: never to be freed.
    TOrderImageBase* same = env.order->ImageUsedFindAndRepair(broken, toFree);
    EXPECT_EQ(same, broken);
    EXPECT_FALSE(toFree);

    // A valid copy repairs an invalid photo in use.
    auto* good = new TestImage(QStringLiteral("b.jpg"));
    // The good copy takes the place of the broken one and becomes the order's, so the result is
    // the caller's own object and it must not be freed by the caller.
    EXPECT_EQ(env.order->ImageUsedFindAndRepair(good, toFree), good);
    EXPECT_FALSE(toFree);
    EXPECT_EQ(env.order->ImageUsedFind(QStringLiteral("b.jpg")), good);

    // An unknown id gives nothing; the caller frees its picture.
    TestImage other(QStringLiteral("o.jpg"));
    EXPECT_EQ(env.order->ImageUsedFindAndRepair(&other, toFree), nullptr);
    EXPECT_TRUE(toFree);
    // A valid photo in the order stays; the caller frees its copy.
    TestImage copy(QStringLiteral("b.jpg"));
    // The photo is valid since the repair above, so the order keeps its object and returns that
    // one; the copy was not taken.
    EXPECT_EQ(env.order->ImageUsedFindAndRepair(&copy, toFree), good);
    EXPECT_TRUE(toFree);
}

// The order gives up ownership here, so whatever still refers to the photo has to let go first:
// the print group, the books and the pending selection.
TEST(PrintOrder, GlobalImageUsedDelHandsThePhotoBack)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    TestImage* a = env.addPrint(p, QStringLiteral("a.jpg"));
    TWaitingProduct* waiting = static_cast<TWaitingProduct*>(env.order->productForImageSelection());
    waiting->ImageUsedAdd(a);
    auto* book = static_cast<TestAlbumProduct*>(env.order->AlbumProductAdd(nullptr, 1));
    // A new waiting product becomes the selection, whatever adding the book did to the earlier
    // one. The local pointer moves in the same call, so nothing below touches the earlier object.
    env.order->SetProductForImageSelection(waiting = new TWaitingProduct(env.order.get()));
    waiting->ImageUsedAdd(a);
    env.order->SetDirtyFlag(false);

    // The photo now belongs to this pointer, which is destroyed before the environment. A product
    // still holding the photo would then point at freed memory while the order is taken down.
    std::unique_ptr<TOrderImageBase> back = env.order->GlobalImageUsedDel(QStringLiteral("a.jpg"));
    EXPECT_EQ(back.get(), a);
    EXPECT_TRUE(env.order->Dirty());
    EXPECT_EQ(env.order->ImageUsedCount(), 0);
    EXPECT_EQ(env.order->ImagesSelectionneesTirage().Count(), 0);
    EXPECT_EQ(book->dels, 1);
    // The pending selection does not keep a photo the order gave away.
    EXPECT_FALSE(waiting->IsImageUsed(a));
    // Null for an id the order does not know, so taking a photo out twice does no harm.
    EXPECT_EQ(env.order->GlobalImageUsedDel(QStringLiteral("a.jpg")), nullptr);
}

TEST(PrintOrder, PhotoTakeOutLeavesEveryProductThatHoldsIt)
{
    // Products: print A (10x15, 2 copies a photo), print B (13x18), a card;
    // each case puts the photo "x.jpg" and the other photo "o.jpg" in some.
    struct Case {
        // Reading a row: prints counts the formats taken out and copies adds up their quantities,
        // 2 for A and 1 for B. A photo in both gives 2 prints and 3 copies; a card adds to
        // neither. A product left with another photo is listed as changed, one left with none as
        // removed.
        const char* name;
        bool xInA, oInA, xInB, oInB, xInCard, oInCard, xPending;
        int prints, copies;
        std::vector<const char*> changed, removed;
        bool pending;
    } cases[] = {
        { "in no product", false, true, false, false, false, false, false, 0, 0, {}, {}, false },
        { "a print beside another", true, true, false, false, false, false, false, 1, 2, { "A" }, {}, false },
        { "the only print of its product", true, false, false, false, false, false, false, 1, 2, {}, { "A" }, false },
        { "prints of two products, one left empty", true, true, true, false, false, false, false, 2, 3, { "A" }, { "B" },
          false },
        { "a card beside another photo", false, true, false, false, true, true, false, 0, 0, { "Card" }, {}, false },
        { "the card's only photo", false, true, false, false, true, false, false, 0, 0, {}, { "Card" }, false },
        { "prints and a card", true, false, true, true, true, false, false, 2, 3, { "B" }, { "A", "Card" }, false },
        { "the pending selection", false, true, false, false, false, false, true, 0, 0, {}, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderEnv env;
        env.main.addTirage(1, 10, 15);
        env.main.addTirage(2, 13, 18);
        TTirageProduct* a = env.order->TirageProductAdd(env.main.prints[0], 2);
        TTirageProduct* b = env.order->TirageProductAdd(env.main.prints[1], 1);
        auto* card = static_cast<TestTemplateProduct*>(env.order->TemplateProductAdd(env.main.prints[0], 1));
        // Turns the names of the table into this order's products. After the call these addresses
        // are only compared, as a removed product may not be used any more.
        std::map<QString, const TProduct*> named { { "A", a }, { "B", b }, { "Card", card } };
        // The photos enter the order before any product holds them.
        auto* x = new TestImage(QStringLiteral("x.jpg"));
        auto* o = new TestImage(QStringLiteral("o.jpg"));
        // Both photos are in the order in all cases, even where no product uses them, so the count
        // afterwards can be the same for the whole table: two before, one after.
        ASSERT_EQ(env.order->GlobalImageUsedAdd(x), x);
        ASSERT_EQ(env.order->GlobalImageUsedAdd(o), o);
        const auto put = [](TProductBase* product, TestImage* photo, bool wanted) {
            if (wanted)
                product->ImageUsedAdd(photo);
        };
        put(a, x, c.xInA);
        put(a, o, c.oInA);
        put(b, x, c.xInB);
        put(b, o, c.oInB);
        put(card, x, c.xInCard);
        put(card, o, c.oInCard);
        // Done last because adding the card would take over a selection that was already pending.
        // The selection is asked for in all cases, so an empty waiting product exists even where
        // the photo is not put in it.
        put(env.order->productForImageSelection(), x, c.xPending);
        // The edited card leaves its workflow when it leaves the order.
        env.main.workflow = TWorkflowCard;
        env.workflows->card = card;
        // The set-up has dirtied the order; cleared here, the flag checked below can come only
        // from taking the photo out.
        env.order->SetDirtyFlag(false);

        const TPhotoTakenOut out = env.order->PhotoTakeOut(x);
        EXPECT_EQ(out.prints, c.prints);
        EXPECT_EQ(out.copies, c.copies);
        EXPECT_EQ(out.pending, c.pending);
        // Equal sizes plus finding each expected name show that the lists match without fixing the
        // order in which products are reported.
        EXPECT_EQ(out.changed.size(), c.changed.size());
        for (const char* name : c.changed)
            EXPECT_NE(std::find(out.changed.begin(), out.changed.end(), named[name]), out.changed.end()) << name;
        EXPECT_EQ(out.removed.size(), c.removed.size());
        for (const char* name : c.removed)
            EXPECT_NE(std::find(out.removed.begin(), out.removed.end(), named[name]), out.removed.end()) << name;
        // The photo leaves the order's images whatever held it: no backup
        // keeps it; the other photo is where it was.
        EXPECT_TRUE(out.left);
        EXPECT_TRUE(env.order->Dirty());
        EXPECT_EQ(env.order->ImageUsedByProduct(x), nullptr);
        EXPECT_EQ(env.order->ImagesSelectionneesTirageFind(x), nullptr);
        EXPECT_EQ(env.order->ImageUsedCount(), 1);
        EXPECT_EQ(env.order->ImageUsedFind(QStringLiteral("x.jpg")), nullptr);
        EXPECT_EQ(env.order->ImageUsedFind(QStringLiteral("o.jpg")), o);
        // Starts from the two print products and takes away the removed ones that are not the
        // card. With A and the card removed this is 2 - 1 = 1.
        EXPECT_EQ(env.order->TirageProducts().Count(), 2 - int(std::count_if(c.removed.begin(), c.removed.end(), [](const char* n) {
                                                           return QString::fromLatin1(n) != "Card";
                                                       })));
        const bool cardGone = std::find_if(c.removed.begin(), c.removed.end(), [](const char* n) {
                                  return QString::fromLatin1(n) == "Card";
                              }) != c.removed.end();
        EXPECT_EQ(env.order->TemplatesProducts().Count(), cardGone ? 0 : 1);
        // The card was being edited: its workflow ends when the card leaves the order and goes on
        // when the card only lost a photo.
        EXPECT_EQ(env.main.workflow, cardGone ? TWorkflowNone : TWorkflowCard);
        // The card may be looked at only if it is still in the order. Product A needs no such test
        // below: where it held the other photo it cannot have been emptied.
        if (!cardGone)
            EXPECT_EQ(card->IsImageUsed(o), c.oInCard);
        if (c.oInA)
            EXPECT_TRUE(a->IsImageUsed(o));
        // Once more: nothing left to take out.
        env.order->SetDirtyFlag(false);
        // The photo is passed in again after it left the order, so the object has to outlive its
        // removal. A call that finds nothing must report nothing and leave the order clean.
        const TPhotoTakenOut again = env.order->PhotoTakeOut(x);
        EXPECT_FALSE(again.Any() || again.left);
        EXPECT_FALSE(env.order->Dirty());
        // The same photo chosen again (a list on screen still shows it): the
        // order's list owns it once more (the sanitizer sees a double free).
        EXPECT_EQ(env.order->GlobalImageUsedAdd(x), x);
        EXPECT_EQ(env.order->ImageUsedCount(), 2);
    }
}

TEST(PrintOrder, ImageRemoveIfNoMoreUsed)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    TestImage* used = env.addPrint(p, QStringLiteral("used.jpg"));
    auto* shown = new TestImage(QStringLiteral("shown.jpg"));
    auto* hidden = new TestImage(QStringLiteral("hidden.jpg"));
    env.order->GlobalImageUsedAdd(shown);
    env.order->GlobalImageUsedAdd(hidden);
    IArcList<TOrderImageBase*> browsed = TArcList<TOrderImageBase*>::Create();
    // A plain list of what is on screen, which does not free its pictures; the owning list beside
    // it is where a picture goes when the order lets go of it while it is still shown.
    browsed->Add(shown);
    TOwnerList<TOrderImageBase> browsedOwned(true);
    // Taken with all three pictures alive. Only the hidden one may be freed below: the used one
    // stays in the order and the shown one changes owner, hence one less at the end.
    const int alive = TestImage::sAlive;

    env.order->ImageRemoveIfNoMoreUsed(used, browsed, browsedOwned);
    EXPECT_TRUE(env.order->IsImageUsed(QStringLiteral("used.jpg")));
    // Not used by any product but still on screen: freeing it would leave the screen list with a
    // dangling pointer, so ownership moves to the second list.
    env.order->ImageRemoveIfNoMoreUsed(shown, browsed, browsedOwned);
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("shown.jpg")));
    EXPECT_TRUE(browsedOwned.Contains(shown));
    // In no product and not on screen, so nobody is left to own it and the call frees it.
    env.order->ImageRemoveIfNoMoreUsed(hidden, browsed, browsedOwned);
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("hidden.jpg")));
    EXPECT_EQ(TestImage::sAlive, alive - 1);
}

TEST(PrintOrder, UsedImagesListDetach)
{
    OrderEnv env;
    env.order->GlobalImageUsedAdd(new TestImage(QStringLiteral("a.jpg")));
    env.order->GlobalImageUsedAdd(new TestImage(QStringLiteral("b.jpg")));
    // The whole list changes hands together with its pictures, which are freed when this pointer
    // goes. The order must be left with an empty list and must also forget the ids, or a lookup
    // would lead to pictures it no longer owns.
    std::unique_ptr<TOwnerList<TOrderImageBase>> all = env.order->usedImagesListDetach();
    EXPECT_EQ(all->Count(), 2);
    EXPECT_TRUE(all->OwnsObjects());
    EXPECT_EQ(env.order->ImageUsedCount(), 0);
    EXPECT_FALSE(env.order->IsImageUsed(QStringLiteral("a.jpg")));
}

TEST(PrintOrder, PostalAddress)
{
    OrderEnv env;
    auto seven = std::make_unique<Adresse2>();
    seven->setId(7);
    Adresse2* known = seven.get();
    // Fetched before release hands the address to the delivery list; the plain pointer is needed
    // later to check that the order refers to this very object.
    env.main.delivery.Add(seven.release());
    env.main.home = std::make_unique<Adresse2>();
    env.main.home->setId(3);

    auto own = std::make_unique<Adresse2>();
    // An id that matches no known address: the order keeps the object it was given and owns it.
    own->setId(-1);
    Adresse2* ownPtr = own.get();
    env.order->SetPostalAddress(std::move(own));
    EXPECT_EQ(env.order->PostalAddress(), ownPtr);
    EXPECT_TRUE(env.order->OwnsPostalAddress());

    auto ref = std::make_unique<Adresse2>();
    // The id of an address in the delivery list: the order points at the listed object instead of
    // keeping this one, and must not free what the list owns.
    ref->setId(7);
    env.order->SetPostalAddress(std::move(ref));
    EXPECT_EQ(env.order->PostalAddress(), known);
    EXPECT_FALSE(env.order->OwnsPostalAddress());

    // The lookup by id covers the home address too, which is not in the delivery list.
    env.order->SetPostalAddressId(3);
    EXPECT_EQ(env.order->PostalAddress(), env.main.home.get());
    try {
        // An unknown id raises instead of leaving the order without an address.
        env.order->SetPostalAddressId(99);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Adresse not found"));
    }
}

TEST(PrintOrder, ProductForImageSelection)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    TProductBase* waiting = env.order->productForImageSelection();
    ASSERT_NE(dynamic_cast<TWaitingProduct*>(waiting), nullptr);
    // Made on first request and then kept: a new object per call would lose the photos chosen so
    // far.
    EXPECT_EQ(env.order->productForImageSelection(), waiting);
    // The selection exists but holds no photo, which is not enough; the last check shows it
    // turning valid once the selected product has one.
    EXPECT_FALSE(env.order->productForImageSelectionOk());
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    env.order->SetProductForImageSelection(p); // frees the waiting product
    EXPECT_EQ(env.order->productForImageSelection(), p);
    EXPECT_EQ(env.order->WaitingProduct(), nullptr);
    env.addPrint(p, QStringLiteral("a.jpg"));
    EXPECT_TRUE(env.order->productForImageSelectionOk());
}

// Both formats have the same size. Only the printer name on the second makes it a direct print,
// made on the kiosk, so the kind cannot be told from the dimensions.
TEST(PrintOrder, DirectAndLabPrints)
{
    OrderEnv env;
    Tirage2* lab = env.main.addTirage(1, 10, 15);
    Tirage2* kiosk = env.main.addTirage(2, 10, 15);
    kiosk->setImprimanteBorneNomWindows(QStringLiteral("Kiosk printer"));
    env.order->TirageProductAdd(kiosk, 1);
    EXPECT_TRUE(env.order->HasDirectPrint());
    EXPECT_FALSE(env.order->HasLabPrint());
    // True only while nothing goes to the lab; adding the lab format below turns it to false.
    EXPECT_TRUE(env.order->HasOnlyDirectPrint());
    env.order->TirageProductAdd(lab, 1);
    EXPECT_TRUE(env.order->HasLabPrint());
    EXPECT_FALSE(env.order->HasOnlyDirectPrint());
}

// The checks run in a fixed order, and the first that fails decides the exception: photographer,
// then empty cart, then invalid photos.
TEST(PrintOrder, CheckBeforeSending)
{
    OrderEnv env;
    env.main.addTirage(1, 10, 15);
    env.main.photographerOk = false;
    // The cart is empty too, yet a cancel is expected and not the empty-cart message, which shows
    // that the photographer is asked about first.
    EXPECT_THROW(env.order->Check(), ECancel);
    env.main.photographerOk = true;
    try {
        env.order->Check();
        FAIL() << "accepted";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Your cart is empty, you can't complete your order"));
    }
    TTirageProduct* p = env.order->TirageProductAdd(env.main.prints[0], 1);
    TestImage* a = env.addPrint(p, QStringLiteral("dcim\\holiday.jpg"));
    EXPECT_NO_THROW(env.order->Check());
    // The photo was valid when added and goes bad afterwards, so acceptance on adding is no
    // guarantee at sending time and the photos have to be looked at again.
    a->fValid = false;
    try {
        env.order->Check();
        FAIL() << "accepted";
    } catch (const EUser& e) {
        // The photo is named without folder and extension: dcim\holiday.jpg is shown as holiday.
        // The space before the closing quote comes from the product's label.
        EXPECT_EQ(e.Message(), QStringLiteral("The product 'Print 10x15 ' has at least one invalid image (holiday)"));
    }
}

// After a load, formats know their product only by a stored position; XMLloadFinalize turns that
// position back into a pointer.
TEST(PrintOrder, ReloadedPrintProductsTakeBackTheirFormats)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(1, 10, 15);
    TTirageProduct* first = env.order->TirageProductAdd(fmt, 1);
    // Two products of the same format, so the format's id cannot tell which of them a print
    // belongs to: only the position, 0 or 1, can.
    TTirageProduct* second = env.order->TirageProductAdd(fmt, 1);
    TestImage* a = env.addPrint(first, QStringLiteral("a.jpg"));
    env.addPrint(second, QStringLiteral("a.jpg"));
    auto& formats = env.order->ImagesSelectionneesTirage()[0]->LstFormats();
    ASSERT_EQ(formats.Count(), 2);
    EXPECT_EQ(formats[0]->ProductOrder(), 0);
    EXPECT_EQ(formats[1]->ProductOrder(), 1);

    // As read from a file: no product yet, the stored positions, a third
    // format whose position is out of range.
    auto* stray = env.order->ImagesSelectionneesTirage()[0]->TirageDuplicate(&env.main, formats[0]);
    for (int i = 0; i < formats.Count(); ++i) {
        // The position is set before the product is cleared, which gives the state of a format
        // just read. The third format gets 7, though the order has only two print products.
        formats[i]->SetProductOrder(i == 2 ? 7 : i);
        formats[i]->SetProduct(nullptr);
    }
    // Without a product the reported position is -1, even though a stored one was set just above:
    // the getter answers for the linked product, and the stored value is used only when the load
    // is finished.
    EXPECT_EQ(formats[0]->ProductOrder(), -1);
    // Finished in reverse order on purpose. The second product must take only the format stored
    // for position 1 and leave the stray one alone; the first then takes position 0 and the stray,
    // so no print is lost.
    EXPECT_TRUE(second->XMLloadFinalize(env.order.get(), &env.main));
    EXPECT_TRUE(first->XMLloadFinalize(env.order.get(), &env.main));
    EXPECT_EQ(formats[0]->Product(), first);
    EXPECT_EQ(formats[1]->Product(), second);
    EXPECT_EQ(stray->Product(), first);
    EXPECT_TRUE(first->IsImageUsed(a));
}

TEST(PrintOrder, ReloadedProductWhoseFormatLeftTheCatalogue)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(1, 10, 15);
    TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
    // The product holds a copy read from a file.
    p->SetTirageOwned(makeTirage(42, 13, 18));
    // Id 42 is not in the catalogue. The result is false, but the product keeps its own copy and
    // can still show its label, so an order with a withdrawn format stays readable.
    EXPECT_FALSE(p->XMLloadFinalize(env.order.get(), &env.main));
    EXPECT_TRUE(p->OwnsTirage());
    EXPECT_EQ(p->ProductLabel(), QStringLiteral("Print 13x18 "));
    // A copy of a format the catalogue has is replaced by the catalogue's.
    p->SetTirageOwned(makeTirage(1, 10, 15));
    // Id 1 is in the catalogue, so the product drops its copy and points at the catalogue's
    // object, which it does not own.
    EXPECT_TRUE(p->XMLloadFinalize(env.order.get(), &env.main));
    EXPECT_EQ(p->Tirage(), fmt);
    EXPECT_FALSE(p->OwnsTirage());
}

TEST(PrintOrder, ProductBasics)
{
    OrderEnv env;
    Tirage2* fmt = env.main.addTirage(4, 10, 15);
    fmt->setChannel(12);
    TTirageProduct* p = env.order->TirageProductAdd(fmt, 1);
    EXPECT_EQ(p->TirageId(), 4);
    EXPECT_EQ(p->ChannelId(), 12);
    EXPECT_EQ(p->DebugLabel(), QStringLiteral("Print 10x15 (ID : 4)"));
    // A print product has no pages: asking for one gives null, whereas asking for a page's label
    // below is treated as a programming error and raises.
    EXPECT_EQ(p->GetPageByNum(1), nullptr);
    EXPECT_EQ(p->GetPagesList(), nullptr);
    EXPECT_THROW(p->InitWithProduct(nullptr), EToDo);
    try {
        p->PageLabel(1, plm_std);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTirageProduct.PageLabel: unexpected call"));
    }
    try {
        p->ImageUsedReplace(nullptr, nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error Message"));
    }
    // A product with an order but no format yet. Its id cannot be given and raises, while the
    // short label falls back to a question mark so that it can still be displayed.
    TTirageProduct bare(env.order.get());
    try {
        bare.TirageId();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TTirageProductBase.GetTirageId: no tirage"));
    }
    EXPECT_EQ(bare.ProductShortLabel(), QStringLiteral("?"));

    auto res = std::make_shared<int>(1);
    p->AddArcResource(res);
    // The same resource again must not be stored twice. The use count of 2 is the local pointer
    // plus the single one held by the product; a second entry would make it 3.
    p->AddArcResource(res);
    EXPECT_EQ(p->ArcResourceCount(), 1);
    EXPECT_EQ(res.use_count(), 2);

    // A loaded product's help pop-ups start empty; the order is its parent.
    TTirageProduct loaded;
    EXPECT_TRUE(loaded.getPopupHelpOpenedList().isEmpty());
    // Null means the parent was accepted, and the order is set from it. An object of the wrong
    // class is answered with the class that was expected, as the last check shows.
    EXPECT_EQ(loaded.GiveParent(env.order.get()), nullptr);
    EXPECT_EQ(loaded.Order(), env.order.get());
    EXPECT_EQ(loaded.GiveParent(&loaded), &TPrintOrder::StaticClassInfo());
}
