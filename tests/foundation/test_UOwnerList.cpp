/*
 * Checks a list that may own its objects: which operation frees which object, and when. The items
 * are counted objects, so a test can ask whether a pointer still refers to a live one and how many
 * are left. Ownership is a flag that can change during the list's life; an object standing in
 * several slots is freed once, when its last slot goes, and the notification handler runs before
 * the free. The last part publishes a list as an array property, whose setter hands the array's
 * objects to the owning list.
 */
#include "CountedItem.h"
#include "UAppExceptions.h"
#include "UOwnerList.h"

#include <gtest/gtest.h>

namespace {

using TList3 = TOwnerList<TCounted>;

// A named list class, as the document model declares them.
class TCountedList : public TOwnerList<TCounted> {
public:
    using TOwnerList<TCounted>::TOwnerList;
    // Inherited constructors do not include a default one, so it is written out here. It makes the
    // list owning, which TDocument relies on.
    TCountedList()
        : TOwnerList<TCounted>(true)
    {
    }
    int Sum() const
    {
        // Nil slots are allowed in a list and count as 0; an object listed twice counts twice.
        int sum = 0;
        for (TCounted* item : *this)
            sum += item ? item->Value() : 0;
        return sum;
    }
};

std::vector<TCounted*> OwnedItems(const TList<TCounted*>& list)
{
    // A snapshot of the pointers, independent of later changes to the list, so contents can be
    // compared before and after an operation.
    return list.ToArray().ToVector();
}

// Deletes whatever a test left alive on purpose (objects a non-owning list
// referred to, extracted objects), after the list is gone.
void FreeSurvivors(std::initializer_list<TCounted*> objects)
{
    // The check makes it fine to pass all objects of a test, including those the list has freed
    // already.
    for (TCounted* item : objects)
        if (TCounted::IsAlive(item))
            delete item;
}

// Raw pointers on purpose: the list or FreeSurvivors does the deleting, and the pointer values
// must stay usable for IsAlive after an object is gone.
struct Objects {
    TCounted* a = new TCounted(1);
    TCounted* b = new TCounted(2);
    TCounted* c = new TCounted(3);
    TCounted* d = new TCounted(4); // not in the list at the start
};

class OwnerListTest : public CountedFixture { };

// Runs each operation on the list [a, b, c], once owning and once not, and compares the letters of
// the dead objects with the expected ones. A list that does not own must free nothing.
TEST_F(OwnerListTest, OwnershipEffects)
{
    using Op = std::function<void(std::unique_ptr<TList3>&, Objects&)>;
    struct Case {
        const char* name;
        Op op;
        std::string freedWhenOwning; // letters of the objects freed by the operation
        // Set where the operation resets the pointer, so that the checks below do not walk a list
        // that no longer exists.
        bool listGone = false;
    };
    // DeleteRange takes a start and a length: (1, 2) removes b and c. Lowering Capacity to 2 also
    // cuts the third item, so c is freed just as if Count had been lowered.
    const Case cases[] = {
        { "Remove frees the removed item", [](auto& l, auto& o) { EXPECT_EQ(l->Remove(o.b), 1); }, "b" },
        { "Remove of an absent item frees nothing", [](auto& l, auto& o) { EXPECT_EQ(l->Remove(o.d), -1); }, "" },
        { "Delete", [](auto& l, auto&) { l->Delete(0); }, "a" },
        { "DeleteRange", [](auto& l, auto&) { l->DeleteRange(1, 2); }, "bc" },
        { "Clear", [](auto& l, auto&) { l->Clear(); }, "abc" },
        { "lowering Count", [](auto& l, auto&) { l->SetCount(1); }, "bc" },
        { "lowering Capacity", [](auto& l, auto&) { l->SetCapacity(2); }, "c" },
        { "replacing an item", [](auto& l, auto& o) { l->SetItems(1, o.d); }, "b" },
        { "Extract hands the item over", [](auto& l, auto& o) { EXPECT_EQ(l->Extract(o.b), o.b); }, "" },
        { "Exchange", [](auto& l, auto&) { l->Exchange(0, 2); }, "" },
        { "Move", [](auto& l, auto&) { l->Move(0, 2); }, "" },
        { "Reverse", [](auto& l, auto&) { l->Reverse(); }, "" },
        { "Sort", [](auto& l, auto&) { l->Sort(); }, "" },
        { "freeing the list", [](auto& l, auto&) { l.reset(); }, "abc", true },
        { "clearing OwnsObjects, then freeing", [](auto& l, auto&) { l->SetOwnsObjects(false); l.reset(); }, "", true },
        { "setting OwnsObjects later, then freeing", [](auto& l, auto&) { l->SetOwnsObjects(true); l.reset(); }, "abc", true },
    };
    for (bool owns : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (owns ? " (owning)" : " (not owning)"));
            Objects o;
            // The braced list needs its type spelled out, since make_unique cannot deduce it.
            auto list = std::make_unique<TList3>(std::initializer_list<TCounted*> { o.a, o.b, o.c }, owns);
            c.op(list, o);
            std::string freed;
            // Letters are collected in the order a to d, so freedWhenOwning has to be written in
            // that order too.
            const std::pair<char, TCounted*> named[] = { { 'a', o.a }, { 'b', o.b }, { 'c', o.c }, { 'd', o.d } };
            for (const auto& [letter, item] : named)
                if (!TCounted::IsAlive(item))
                    freed += letter;
            // The "setting" row turns ownership on even in the non-owning pass, so its objects are
            // freed in both. It is recognised by the start of its name: renaming the case changes
            // the expectation.
            const bool ownsAtTheEnd = owns || std::string(c.name).starts_with("setting");
            EXPECT_EQ(freed, ownsAtTheEnd ? c.freedWhenOwning : std::string());
            if (!c.listGone)
                for (TCounted* item : *list)
                    EXPECT_TRUE(TCounted::IsAlive(item)); // the list never holds a freed object
            // Ownership is dropped before the list goes, which leaves all remaining objects to
            // FreeSurvivors in both passes.
            if (list)
                list->SetOwnsObjects(false);
            list.reset();
            FreeSurvivors({ o.a, o.b, o.c, o.d });
        }
    }
}

// An index out of range must raise before anything changes: the same two pointers stay in the list
// and both objects stay alive.
TEST_F(OwnerListTest, RangeErrors)
{
    struct Case {
        const char* name;
        std::function<void(TList3&)> op;
    };
    // With two items the valid indexes are 0 and 1. DeleteRange(1, 2) starts inside but would
    // reach index 2, so it is refused as a whole rather than shortened.
    const Case cases[] = {
        { "OwnedItems(Count)", [](auto& l) { l.Items(2); } },
        { "SetItems(-1)", [](auto& l) { l.SetItems(-1, nullptr); } },
        { "Insert(Count + 1)", [](auto& l) { l.Insert(3, nullptr); } },
        { "Delete(Count)", [](auto& l) { l.Delete(2); } },
        { "DeleteRange(1, 2)", [](auto& l) { l.DeleteRange(1, 2); } },
        { "Exchange(0, Count)", [](auto& l) { l.Exchange(0, 2); } },
        { "Move(Count, 0)", [](auto& l) { l.Move(2, 0); } },
        { "Move(0, Count)", [](auto& l) { l.Move(0, 2); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TList3 list({ new TCounted(1), new TCounted(2) }, true);
        const auto before = OwnedItems(list);
        try {
            c.op(list);
            // Records the failure without throwing, so the state checks below still run.
            ADD_FAILURE() << "no exception";
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Argument out of range"));
        }
        EXPECT_EQ(OwnedItems(list), before);
        EXPECT_EQ(TCounted::Live(), 2);
    }
}

TEST_F(OwnerListTest, SameObjectTwiceIsFreedOnce)
{
    struct Case {
        const char* name;
        std::function<void(TList3&, TCounted*, TCounted*)> op;
        // True while at least one slot still holds a after the operation. Putting a over itself
        // must not free it, and after b replaces the last copy the list is [a, b, b], with a still
        // in the first slot.
        bool aAliveAfterOp;
    };
    // The list starts as [a, b, a].
    const Case cases[] = {
        { "Delete of one copy keeps the other", [](auto& l, auto*, auto*) { l.Delete(0); }, true },
        { "Remove of one copy keeps the other", [](auto& l, auto* a, auto*) { l.Remove(a); }, true },
        { "DeleteRange over both copies", [](auto& l, auto*, auto*) { l.DeleteRange(0, 3); }, false },
        { "Clear", [](auto& l, auto*, auto*) { l.Clear(); }, false },
        { "replacing an item by itself", [](auto& l, auto* a, auto*) { l.SetItems(0, a); }, true },
        { "replacing one copy by another object", [](auto& l, auto*, auto* b) { l.SetItems(2, b); }, true },
        { "lowering Count below both copies", [](auto& l, auto*, auto*) { l.SetCount(0); }, false },
        { "nothing: the list's end frees it", [](auto&, auto*, auto*) {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = new TCounted(1);
        auto* b = new TCounted(2);
        {
            // The inner scope ends the list before the live count is taken, so whatever the
            // operation left, including a doubled b, has to be freed by then.
            TList3 list({ a, b, a }, true);
            c.op(list, a, b);
            EXPECT_EQ(TCounted::IsAlive(a), c.aAliveAfterOp);
        }
        // ASan reports any second free of the same object.
        EXPECT_EQ(TCounted::Live(), 0);
    }
}

TEST_F(OwnerListTest, ConstructorsFromArrays)
{
    TList3 empty(TArray<TCounted*>(), true);
    EXPECT_EQ(empty.Count(), 0);
    TList3 emptyLiteral({}, true);
    EXPECT_EQ(emptyLiteral.Count(), 0);

    auto* a = new TCounted(1);
    auto* b = new TCounted(2);
    TList3 withNils(TArray<TCounted*> { nullptr, a, nullptr, b }, true);
    // Nil entries keep their places; they are neither skipped nor moved to the end.
    EXPECT_EQ(OwnedItems(withNils), (std::vector<TCounted*> { nullptr, a, nullptr, b }));
    withNils.Delete(0); // a nil item leaves without harm
    EXPECT_TRUE(withNils.OwnsObjects());

    // The vector keeps its pointers for the comparison, but the object now belongs to the list.
    std::vector<TCounted*> source { new TCounted(3) };
    TList3 fromVector(source, true);
    EXPECT_EQ(OwnedItems(fromVector), source);
}

TEST_F(OwnerListTest, ComparerIsUsedForSearchesAndRemoval)
{
    // Comparing by value lets a separate probe object match an item at another address. The plain
    // difference is enough for these small values.
    const IComparer<TCounted*> byValue =
        TComparer<TCounted*>::Construct([](TCounted* const& l, TCounted* const& r) { return l->Value() - r->Value(); });
    TList3 list(byValue, true);
    auto* one = new TCounted(1);
    list.AddRange({ new TCounted(3), one, new TCounted(2) });
    TCounted probe(1);
    EXPECT_TRUE(list.Contains(&probe));
    // The list is still [3, 1, 2] here, so value 1 is found at index 1.
    EXPECT_EQ(list.IndexOf(&probe), 1);
    list.Sort();
    EXPECT_EQ(list.First(), one);
    int index = -1;
    TCounted probe2(2);
    // The binary search needs the list sorted by the same comparer. After Sort it is [1, 2, 3],
    // which puts value 2 at index 1.
    EXPECT_TRUE(list.BinarySearch(&probe2, index));
    EXPECT_EQ(index, 1);
    // Removal frees the list's own item, not the probe that matched it.
    EXPECT_EQ(list.Remove(&probe), 0);
    // The sort had moved this item to the front, hence the index 0 returned by the removal.
    EXPECT_FALSE(TCounted::IsAlive(one));
    EXPECT_TRUE(TCounted::IsAlive(&probe));
}

TEST_F(OwnerListTest, ToArrayKeepRef)
{
    TList3 list(true);
    EXPECT_TRUE(list.ToArrayKeepRef().empty());

    auto* a = new TCounted(1);
    list.Add(a);
    TArray<TCounted*> first = list.ToArrayKeepRef();
    // One reference is the caller's, the other is kept by the list.
    EXPECT_EQ(first.RefCount(), 2);
    TArray<TCounted*> second = list.ToArrayKeepRef();
    // Each call builds a new array, and the list swaps its kept reference to it, which drops the
    // count of the first to one.
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(first.RefCount(), 1); // the list keeps only the second
    EXPECT_EQ(first.ToVector(), (std::vector<TCounted*> { a })); // the first stays intact

    auto* b = new TCounted(2);
    list.Add(b);
    EXPECT_EQ(second.Length(), 1); // no later changes
    // Makes the list let go of its kept array, so the caller's reference is the last one.
    list.ArrayClearRef();
    EXPECT_EQ(second.RefCount(), 1);

    // The array keeps the items neither owned nor alive.
    TArray<TCounted*> kept = list.ToArrayKeepRef();
    list.Delete(0);
    // Only the pointer value is compared: the owning list has freed the object, so it must not be
    // read through the array.
    EXPECT_EQ(kept[0], a);
    EXPECT_FALSE(TCounted::IsAlive(kept[0]));
}

TEST_F(OwnerListTest, NonOwningCopyCanBeWalkedWhileTheSourceLosesItems)
{
    auto owner = std::make_unique<TList3>(true);
    for (int i = 1; i <= 5; ++i)
        owner->Add(new TCounted(i));
    {
        // Removing from the list being walked would shift the items under the loop, so the loop
        // runs over a copy. The copy must not own, or the same objects would have two owners.
        TList3 copy(*owner, false);
        int walked = 0;
        for (TCounted* item : copy) {
            ++walked;
            // The value is read before Remove, as the item is gone afterwards. Items 1, 3 and 5
            // leave, so 2 and 4 remain with the owner.
            if (item->Value() % 2 == 1)
                owner->Remove(item); // frees it
        }
        EXPECT_EQ(walked, 5);
        EXPECT_EQ(copy.Count(), 5); // still lists the removed items
        EXPECT_EQ(owner->Count(), 2);
    } // freeing the copy frees nothing
    EXPECT_EQ(TCounted::Live(), 2);
}

TEST_F(OwnerListTest, ExtractedItemBelongsToTheCaller)
{
    auto* a = new TCounted(1);
    auto list = std::make_unique<TList3>(std::initializer_list<TCounted*> { a, new TCounted(2) }, true);
    std::vector<TCollectionNotification> actions;
    // Taken beforehand, because the handler also runs while the list is being destroyed.
    TList<TCounted*>* const self = list.get();
    list->SetOnNotify([&](TList<TCounted*>* sender, TCounted* const&, TCollectionNotification action) {
        EXPECT_EQ(sender, self);
        actions.push_back(action);
    });
    EXPECT_EQ(list->Extract(a), a);
    EXPECT_EQ(list->Extract(a), nullptr); // no longer there
    // The list is freed here and not at the end of the test, since the handler writes to the local
    // vector, which would be destroyed first.
    list.reset();
    // The first Extract reports cnExtracted, the second finds nothing and reports nothing, and
    // cnRemoved comes from the other item when the list ends.
    EXPECT_EQ(actions, (std::vector<TCollectionNotification> { cnExtracted, cnRemoved }));
    EXPECT_TRUE(TCounted::IsAlive(a));
    delete a;
}

TEST_F(OwnerListTest, HandlerSeesItemsBeforeTheyAreFreed)
{
    TList3 list({ new TCounted(1), new TCounted(2) }, true);
    int sum = 0;
    list.SetOnNotify([&](TList<TCounted*>*, TCounted* const& item, TCollectionNotification action) {
        if (action == cnRemoved)
            sum += item->Value(); // ASan reports a read of a freed item
    });
    list.Clear();
    EXPECT_EQ(sum, 3);
}

TEST_F(OwnerListTest, FailingHandlerStillFreesTheItems)
{
    TList3 list({ new TCounted(1), new TCounted(2), new TCounted(3) }, true);
    list.SetOnNotify([](TList<TCounted*>*, TCounted* const&, TCollectionNotification action) {
        if (action == cnRemoved)
            throw Exception(QStringLiteral("handler"));
    });
    // The handler's exception reaches the caller, yet the range is gone and its two objects are
    // freed; only the third remains.
    EXPECT_THROW(list.DeleteRange(0, 2), Exception);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(TCounted::Live(), 1);
    // The end of the list cannot pass the failure on; it still frees.
}

// --- the published array property ------------------------------------------

class TDocument {
public:
    TDocument()
        : fItems(std::make_unique<TCountedList>())
    {
    }
    // Hands out a separate array: later changes to the list do not show in it, and it does not
    // keep the objects alive.
    TArray<TCounted*> GetItems() { return fItems->ToArrayKeepRef(); }
    // Objects found in the new array stay alive and pass to the list, while current ones missing
    // from it are freed.
    void SetItems(const TArray<TCounted*>& value) { ReplaceOwnerList(fItems, value); }
    TCountedList& List() { return *fItems; }

private:
    // Filled in the constructor, since GetItems and List use it without a check.
    std::unique_ptr<TCountedList> fItems;
};

TEST_F(OwnerListTest, PropertySetterTakesOverItsArray)
{
    struct Case {
        const char* name;
        // Builds the array to set from the document's current items a, b.
        std::function<TArray<TCounted*>(TDocument&, TCounted*, TCounted*)> value;
        int sumAfter;
        int liveAfter;
    };
    // In the mixed row a is freed and b stays, so the sum is 20 + 2 = 22 with two objects alive.
    // With a listed twice the sum is 1 + 1 = 2, but one object is alive and b is freed.
    const Case cases[] = {
        { "new objects only: the old ones are freed",
          [](auto&, auto*, auto*) { return TArray<TCounted*> { new TCounted(10) }; }, 10, 1 },
        { "round trip of the getter's own array",
          [](auto& doc, auto*, auto*) { return doc.GetItems(); }, 3, 2 },
        { "old and new mixed",
          [](auto&, auto*, auto* b) { return TArray<TCounted*> { new TCounted(20), b }; }, 22, 2 },
        { "an old item twice",
          [](auto&, auto* a, auto*) { return TArray<TCounted*> { a, a }; }, 2, 1 },
        { "empty array",
          [](auto&, auto*, auto*) { return TArray<TCounted*>(); }, 0, 0 },
        { "nil entries",
          [](auto&, auto* a, auto*) { return TArray<TCounted*> { nullptr, a }; }, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TDocument doc;
            auto* a = new TCounted(1);
            auto* b = new TCounted(2);
            doc.List().AddRange({ a, b });
            // The array is built from the current items before the setter runs, so old objects in
            // it are still alive when they are taken over.
            doc.SetItems(c.value(doc, a, b));
            EXPECT_EQ(doc.List().Sum(), c.sumAfter);
            EXPECT_TRUE(doc.List().OwnsObjects());
            EXPECT_EQ(TCounted::Live(), c.liveAfter);
            for (TCounted* item : doc.List())
                EXPECT_TRUE(item == nullptr || TCounted::IsAlive(item));
        }
        EXPECT_EQ(TCounted::Live(), 0);
    }
}

TEST_F(OwnerListTest, SetterOnAnEmptyHolder)
{
    std::unique_ptr<TCountedList> held;
    // A holder without a list is accepted and gets a new one.
    ReplaceOwnerList(held, TArray<TCounted*> { new TCounted(5) });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Sum(), 5);
}

TEST_F(OwnerListTest, AddingTheListToItself)
{
    TList3 list({ new TCounted(1), new TCounted(2) }, false);
    // The source grows while it is being added, so the call must stop after the original two items
    // instead of following its own additions.
    list.AddRange(list);
    EXPECT_EQ(list.Count(), 4);
    // Now each object stands twice; an owning end frees each once.
    list.SetOwnsObjects(true);
}

} // namespace
