#include "UQzguiVarSizeTree.h"
#include "WidgetsFakes.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <mutex>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct TreeFixture : ::testing::Test {
    TFakeTreeHost host;
    IQzguiVarSizeRoot root = TQzguiVarSizeRoot::Create(&host);

    IQzguiVarSizeItem make(const QString& path)
    {
        IQzguiVarSizeItem item = root->itemByPath(path, vf_createIfNot);
        item->InitializationEnd();
        return item;
    }
    QString thrown(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
};

TEST_F(TreeFixture, PathSearchFindsTheSameElementWhateverTheBlanksAndSeparators)
{
    const IQzguiVarSizeItem c = make(QStringLiteral("a\\b\\c"));
    const QStringList paths = { QStringLiteral("a\\b\\c"), QStringLiteral("  \\a\\b\\c\\ "), QStringLiteral("a\\\\b\\\\\\c"),
                                QStringLiteral("\\\\a\\b\\c\\\\"), QStringLiteral("\t a\\b\\c") };
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(root->itemByPath(p, vf_required), c);
        EXPECT_EQ(root->elementByPath(p, vf_required), c);
        EXPECT_EQ(root->itemByPath(p, vf_optional), c);
    }
    EXPECT_EQ(root->folderByPath(QString(), vf_required), root);
    EXPECT_EQ(root->folderByPath(QStringLiteral("  "), vf_required), root);
    EXPECT_EQ(c->GetPath(), QStringLiteral("\\a\\b\\c"));
    EXPECT_EQ(root->folderByPath(QStringLiteral("a\\b"), vf_required)->GetPath(), QStringLiteral("\\a\\b"));
}

TEST_F(TreeFixture, CreatingAPathMakesFoldersInitialisedAndTheItemNot)
{
    const IQzguiVarSizeItem c = root->itemByPath(QStringLiteral("a\\b\\c"), vf_createIfNot);
    const IQzguiVarSizeFolder a = root->folderByPath(QStringLiteral("a"), vf_required);
    const IQzguiVarSizeFolder b = root->folderByPath(QStringLiteral("a\\b"), vf_required);
    EXPECT_TRUE(a->IsInitialized());
    EXPECT_TRUE(b->IsInitialized());
    EXPECT_FALSE(c->IsInitialized());
    EXPECT_EQ(c->GetParent(), b.get());
    // A second lookup finds the same elements instead of creating others.
    EXPECT_EQ(root->itemByPath(QStringLiteral("a\\b\\c"), vf_createIfNot), c);
    EXPECT_EQ(root->GetCount(), 1);
    EXPECT_EQ(a->GetCount(), 1);
}

TEST_F(TreeFixture, SearchFailuresFollowTheFindMode)
{
    make(QStringLiteral("f\\item"));
    struct Case {
        std::function<void()> call;
        QString message;
    };
    const std::vector<Case> cases = {
        { [&] { int i; root->elementByID(QStringLiteral("x"), i, vf_required); },
          QStringLiteral("TQzguiVarSizeFolderBase.elementByID: element \"x\" not found") },
        { [&] { int i; root->elementByID(QStringLiteral("x"), i, vf_createIfNot); },
          QStringLiteral("TQzguiVarSizeFolderBase.elementByID: element \"x\" not found") },
        { [&] { root->folderByPath(QStringLiteral("g\\h"), vf_required); },
          QStringLiteral("TQzguiVarSizeFolderBase.folderByPath: element \"g\" not found") },
        { [&] { root->folderByPath(QStringLiteral("f\\item\\z"), vf_createIfNot); },
          QStringLiteral("TQzguiVarSizeFolderBase.folderByPath: element \"item\" exists but it is not a folder") },
        { [&] { root->itemByPath(QStringLiteral("f"), vf_required); },
          QStringLiteral("TQzguiVarSizeFolderBase.itemByPath: element \"f\" exists but it is not an item") },
        { [&] { root->itemByPath(QStringLiteral("f\\nothing"), vf_required); },
          QStringLiteral("TQzguiVarSizeFolderBase.itemByPath: element \"nothing\" not found") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown(c.call), c.message);
    // vf_optional never raises.
    int i = 0;
    EXPECT_EQ(root->elementByID(QStringLiteral("x"), i, vf_optional), nullptr);
    EXPECT_EQ(root->folderByPath(QStringLiteral("f\\item\\z"), vf_optional), nullptr);
    EXPECT_EQ(root->itemByPath(QStringLiteral("f"), vf_optional), nullptr);
    EXPECT_EQ(root->itemByPath(QStringLiteral("g\\h"), vf_optional), nullptr);
    EXPECT_EQ(root->GetCount(), 1) << "optional searches create nothing";
}

TEST_F(TreeFixture, ChildrenStaySortedByLocaleAwareIdAndDescendingOnRequest)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char* id : { "pear", "Apple", "banana", "apple", "cherry", "Zebra" })
        make(QString::fromLatin1(id));
    root->folderByPath(QStringLiteral("x"), vf_createIfNot)->InitializationEnd();
    QStringList order;
    for (int i = 0; i < root->GetCount(); ++i)
        order << root->GetItem(i)->GetID();
    // Case-insensitive first, lower case before upper case at equal letters.
    EXPECT_EQ(order, QStringList({ "apple", "Apple", "banana", "cherry", "pear", "x", "Zebra" }));

    EXPECT_EQ(thrown([&] { root->SetItemsSortMode(vdm_sortDesc); }),
              QStringLiteral("TQzguiVarSizeFolderBase.SetSortMode: can't be changed when children already present"));
    const IQzguiVarSizeFolder empty = root->folderByPath(QStringLiteral("x"), vf_required);
    empty->SetItemsSortMode(vdm_sortDesc);
    for (const char* id : { "2", "10", "1", "3" })
        make(QStringLiteral("x\\") + QLatin1String(id));
    order.clear();
    for (int i = 0; i < empty->GetCount(); ++i)
        order << empty->GetItem(i)->GetID();
    EXPECT_EQ(order, QStringList({ "3", "2", "10", "1" }));

    // An empty id sorts before any other, two empty ids are equal.
    const auto blank = std::make_shared<TQzguiVarSizeItem>(root.get(), QString());
    EXPECT_LT(TQzguiVarSortComparer::Asc().Compare(*blank, TQzguiVarSortKey::Make(QStringLiteral("a"))), 0);
    EXPECT_EQ(TQzguiVarSortComparer::Asc().Compare(*blank, TQzguiVarSortKey::Make(QString())), 0);
    EXPECT_GT(TQzguiVarSortComparer::Desc().Compare(*blank, TQzguiVarSortKey::Make(QStringLiteral("a"))), 0);
    QLocale::setDefault(saved);
}

TEST(TreeSortKeys, OrderIdsAsTheLocalesCollatorDoes)
{
    // The tree's keys (bytes compared as byte strings) against Qt's own
    // collator of the same default locale, pair by pair: accents, case,
    // digits, punctuation, blanks, long shared beginnings (beyond the heads'
    // 16 bytes), other scripts, and an empty id.
    const QStringList ids = {
        QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ä"), QStringLiteral("Ä"),
        QStringLiteral("ae"), QStringLiteral("z"), QStringLiteral("å"), QStringLiteral("ö"), QStringLiteral("o"),
        QStringLiteral("ch"), QStringLiteral("cz"), QStringLiteral("h"), QStringLiteral("10"), QStringLiteral("9"),
        QStringLiteral("IMG_20230512_123456.jpg"), QStringLiteral("IMG_20230512_123457.jpg"),
        QStringLiteral("IMG_20230512_123456.JPG"), QStringLiteral("img 2023.jpg"), QStringLiteral("img-2023.jpg"),
        QStringLiteral("été"), QStringLiteral("ete"), QStringLiteral("Ete"), QStringLiteral("straße"),
        QStringLiteral("strasse"), QStringLiteral("写真"), QStringLiteral("しゃしん"), QStringLiteral("シャシン"),
        QStringLiteral("фото"), QStringLiteral("Фото"), QStringLiteral("φωτό"), QStringLiteral("e\u0301"),
    };
    const QLocale saved;
    for (const char* name : { "en_US", "de_DE", "sv_SE", "fr_FR", "es_ES", "ja_JP", "ru_RU", "C" }) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        const QCollator collator(locale);
        std::vector<TQzguiVarSortKey> keys;
        for (const QString& id : ids)
            keys.push_back(TQzguiVarSortKey::Make(id));
        auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
        for (size_t i = 0; i < keys.size(); ++i)
            for (size_t j = 0; j < keys.size(); ++j) {
                const int expected = ids[int(i)].isEmpty() || ids[int(j)].isEmpty()
                    ? sign(int(!ids[int(i)].isEmpty()) - int(!ids[int(j)].isEmpty()))
                    : sign(collator.sortKey(ids[int(i)]).compare(collator.sortKey(ids[int(j)])));
                ASSERT_EQ(sign(TQzguiVarSortKey::CompareKeys(keys[i].key, keys[j].key)), expected)
                    << ids[int(i)].toStdString() << " against " << ids[int(j)].toStdString();
            }
    }
    QLocale::setDefault(saved);
}

TEST_F(TreeFixture, InitialisationGatesSizeRequests)
{
    const IQzguiVarSizeItem item = root->itemByPath(QStringLiteral("one"), vf_createIfNot);
    const int before = host.recalcs;
    item->RecalcSize();
    EXPECT_EQ(host.recalcs, before) << "a request of an element not initialised changes nothing";
    EXPECT_FALSE(item->isSizeToCalc());
    item->InitializationEnd();
    EXPECT_TRUE(item->isSizeToCalc());
    EXPECT_TRUE(root->isSizeToCalc());
    EXPECT_EQ(host.recalcs, before + 1);
    EXPECT_EQ(thrown([&] { item->InitializationEnd(); }),
              QStringLiteral("TQzguiVarSizeItemBase.InitializationEnd: already called"));
}

TEST_F(TreeFixture, ExpandingADeepFolderExpandsEveryFolderAbove)
{
    make(QStringLiteral("a\\b\\c\\leaf"));
    const IQzguiVarSizeFolder a = root->folderByPath(QStringLiteral("a"), vf_required);
    const IQzguiVarSizeFolder b = root->folderByPath(QStringLiteral("a\\b"), vf_required);
    const IQzguiVarSizeFolder c = root->folderByPath(QStringLiteral("a\\b\\c"), vf_required);
    for (const auto& f : { a, b, c }) {
        f->sizeCalcDone(vrt_Item);
        EXPECT_FALSE(f->GetExpanded());
    }
    c->SetExpanded(true);
    for (const auto& f : { a, b, c }) {
        EXPECT_TRUE(f->GetExpanded());
        EXPECT_TRUE(f->AllSizeToCalc());
    }
    EXPECT_TRUE(root->isSizeToCalc());
}

TEST_F(TreeFixture, ADetachedTreeDropsRequestsAndRefusesTheListView)
{
    const IQzguiVarSizeItem item = make(QStringLiteral("f\\one"));
    root->detachFromListView();
    const int recalcs = host.recalcs;
    const int guiOps = host.guiOps;
    item->SetTitle(QStringLiteral("other"));
    item->RecalcSize();
    root->RecalcAllSize();
    item->askGuiOp();
    item->Invalidate();
    item->SetSelected(true);
    item->SetCurrent(true);
    item->Click();
    EXPECT_EQ(host.recalcs, recalcs);
    EXPECT_EQ(host.guiOps, guiOps);
    EXPECT_EQ(host.clicks, 0);
    for (const auto& call : std::vector<std::function<void()>> {
             [&] { item->ListView(); }, [&] { item->mainFrame(); }, [&] { item->Focus(); },
             [&] { root->itemByPath(QStringLiteral("f\\two"), vf_createIfNot); } }) {
        try {
            call();
            ADD_FAILURE() << "no cancel error";
        } catch (const ECancel& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TQzguiVarSizeRoot.ListView: root detached"));
        }
    }
}

TEST_F(TreeFixture, ElementByDataSearchesDepthFirst)
{
    int a = 0, b = 0, missing = 0;
    const IQzguiVarSizeItem deep = make(QStringLiteral("f\\g\\deep"));
    const IQzguiVarSizeItem top = make(QStringLiteral("z"));
    deep->SetData(&a);
    top->SetData(&b);
    EXPECT_EQ(root->elementByData(&a), deep);
    EXPECT_EQ(root->elementByData(&b), top);
    EXPECT_EQ(root->elementByData(&missing), nullptr);
}

TEST_F(TreeFixture, TitleFallsBackToTheIdAndChangesAreReported)
{
    struct Titled : TQzguiVarSizeItem {
        using TQzguiVarSizeItem::TQzguiVarSizeItem;
        int changes = 0;
        void onTitleChanged() override { ++changes; }
    };
    auto item = std::make_shared<Titled>(root.get(), QStringLiteral("id"));
    EXPECT_EQ(item->GetTitle(), QStringLiteral("id"));
    item->SetTitle(QStringLiteral("Title"));
    item->SetTitle(QStringLiteral("Title"));
    EXPECT_EQ(item->GetTitle(), QStringLiteral("Title"));
    EXPECT_EQ(item->changes, 1);
    EXPECT_EQ(item->GetQty(), QString());
}

// --- the children in blocks: feeds in any order, inserts at an index

// Ids as a camera names its files, in both cases, with a few of another
// shape (accents, blanks) among them.
QStringList fileNames(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        QString id = QStringLiteral("%1_%2.jpg").arg(QLatin1String(i % 3 == 0 ? "img" : "IMG")).arg(i, 5, 10, QLatin1Char('0'));
        if (i % 97 == 0)
            id = QStringLiteral("été %1").arg(i);
        ids << id;
    }
    return ids;
}

// The ids of a folder's children in its order, read by index, by snapshot
// and by search (each child's search index being its own).
QStringList childIds(const IQzguiVarSizeFolder& folder)
{
    QStringList byIndex;
    for (int i = 0; i < folder->GetCount(); ++i)
        byIndex << folder->GetItem(i)->GetID();
    QStringList bySnapshot;
    for (const IQzguiVarSizeItemBase& e : folder->enumSnapshot())
        bySnapshot << e->GetID();
    EXPECT_EQ(byIndex, bySnapshot);
    for (int i = 0; i < byIndex.size(); i += 37) {
        int index = -1;
        const IQzguiVarSizeItemBase e = folder->elementByID(byIndex[i], index, vf_required);
        EXPECT_EQ(index, i) << byIndex[i].toStdString();
        EXPECT_EQ(folder->IndexOf(e.get()), i);
    }
    if (!byIndex.isEmpty())
        EXPECT_EQ(folder->lastElement()->GetID(), byIndex.back());
    return byIndex;
}

// The names in the order a sorted feed of a tree gives them.
QStringList sortedFeedOrder(const QStringList& names)
{
    TFakeTreeHost host;
    const IQzguiVarSizeRoot sorted = TQzguiVarSizeRoot::Create(&host);
    for (const QString& id : names)
        sorted->itemByPath(id, vf_createIfNot)->InitializationEnd();
    return childIds(sorted);
}

// The names of inOrder fed so far (those made holds), in the tree's order.
template <class Made>
QStringList fedSoFar(const QStringList& inOrder, const Made& made, TQzguiVarSortMode mode)
{
    QStringList expected;
    for (const QString& id : inOrder)
        if (made.count(id))
            expected << id;
    if (mode == vdm_sortDesc)
        std::reverse(expected.begin(), expected.end());
    return expected;
}

// The names in a shuffled order, the same for the same seed.
QStringList shuffledOrder(QStringList names, unsigned seed)
{
    std::shuffle(names.begin(), names.end(), std::mt19937(seed));
    return names;
}

// A root sorting its children in the mode, on the host.
IQzguiVarSizeRoot rootSorted(TFakeTreeHost& host, TQzguiVarSortMode mode)
{
    const IQzguiVarSizeRoot r = TQzguiVarSizeRoot::Create(&host);
    r->SetItemsSortMode(mode);
    return r;
}

const char* modeName(TQzguiVarSortMode mode)
{
    return mode == vdm_sortAsc ? "ascending" : "descending";
}

TEST_F(TreeFixture, AFeedInAnyOrderMakesTheSameChildrenAsASortedOne)
{
    // Enough children for many blocks; the reference is the same names fed
    // one by one in the order of a sorted feed of the same tree.
    const QStringList names = fileNames(3000);
    TFakeTreeHost sortedHost;
    const IQzguiVarSizeRoot sorted = TQzguiVarSizeRoot::Create(&sortedHost);
    for (const QString& id : names)
        sorted->itemByPath(id, vf_createIfNot)->InitializationEnd();
    const QStringList inOrder = childIds(sorted);
    for (int i = 1; i < inOrder.size(); ++i)
        ASSERT_LT(TQzguiVarSortComparer::Asc().Compare(*sorted->GetItem(i - 1), TQzguiVarSortKey::Make(inOrder[i])), 0)
            << "sorted at " << i;

    struct Case {
        const char* name;
        std::function<QStringList()> order;
        TQzguiVarSortMode mode;
    };
    const std::vector<Case> cases = {
        { "sorted", [&] { return inOrder; }, vdm_sortAsc },
        { "reversed", [&] { QStringList r(inOrder.rbegin(), inOrder.rend()); return r; }, vdm_sortAsc },
        { "shuffled", [&] { return shuffledOrder(names, 7); }, vdm_sortAsc },
        { "shuffled, twice each", [&] { return shuffledOrder(names + names, 8); }, vdm_sortAsc },
        { "shuffled, descending", [&] { return shuffledOrder(names, 9); }, vdm_sortDesc },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeTreeHost h;
        const IQzguiVarSizeRoot r = rootSorted(h, c.mode);
        std::map<QString, IQzguiVarSizeItem> made;
        for (const QString& id : c.order()) {
            const IQzguiVarSizeItem item = r->itemByPath(id, vf_createIfNot);
            auto [it, added] = made.emplace(id, item);
            if (added)
                item->InitializationEnd();
            else
                ASSERT_EQ(it->second, item) << "a name fed again finds its element";
        }
        EXPECT_GT(r->childBlockCount(), 4u);
        const QStringList expected = c.mode == vdm_sortAsc ? inOrder : QStringList(inOrder.rbegin(), inOrder.rend());
        EXPECT_EQ(childIds(r), expected);
    }
}

TEST_F(TreeFixture, ReadsDuringAFeedOutOfOrderSeeEveryChildInItsPlace)
{
    // A shuffled feed, read now and then as the layout and the views read
    // it: the snapshot and the walks first (they see the children that wait
    // outside the blocks in their places), then the reads by index, each
    // time against the names fed so far in the order of a sorted feed.
    // Enough names for merges cut short after a few blocks.
    const QStringList names = fileNames(15000);
    const QStringList inOrder = sortedFeedOrder(names);

    for (const TQzguiVarSortMode mode : { vdm_sortAsc, vdm_sortDesc }) {
        SCOPED_TRACE(modeName(mode));
        TFakeTreeHost h;
        const IQzguiVarSizeRoot r = rootSorted(h, mode);
        const QStringList order = shuffledOrder(names, 21);
        std::map<QString, IQzguiVarSizeItem> made;
        size_t mostWaiting = 0;
        for (int n = 0; n < order.size(); ++n) {
            made[order[n]] = r->itemByPath(order[n], vf_createIfNot);
            if (n % 7 == 3) {
                // A name fed again finds its element, waiting or not.
                const QString& again = order[n / 2];
                ASSERT_EQ(r->itemByPath(again, vf_createIfNot), made[again]) << n;
            }
            // Reads far apart late in the feed: merges cut short between them.
            static const std::set<int> readAt = { 300, 1500, 4000, 9000, 13500 };
            if (!readAt.count(n) && n != order.size() - 1)
                continue;
            const QStringList expected = fedSoFar(inOrder, made, mode);
            mostWaiting = std::max(mostWaiting, r->childWaitingCount());
            QStringList bySnapshot;
            for (const IQzguiVarSizeItemBase& e : r->enumSnapshot())
                bySnapshot << e->GetID();
            ASSERT_EQ(bySnapshot, expected) << n;
            for (int i = 0; i < expected.size(); i += 101)
                ASSERT_EQ(r->IndexOf(made[expected[i]].get()), i) << n;
            ASSERT_EQ(r->GetCount(), expected.size());
            ASSERT_EQ(r->lastElement()->GetID(), expected.back()) << n;
            ASSERT_EQ(r->childWaitingCount(), 0u) << "the reads by index merged them";
            ASSERT_EQ(childIds(r), expected) << n;
        }
        EXPECT_GT(mostWaiting, 0u) << "some reads came while children waited";
        EXPECT_GT(r->childBlockCount(), 4u);
    }
}

TEST_F(TreeFixture, ReadsBetweenAnyTwoNamesOfAFeedOutOfOrderSeeEveryChildInItsPlace)
{
    // The children that wait are sorted a step at a time, between names of
    // the feed: a read after any name (the snapshot, a search, an index,
    // the last child) sees them all in their places, whatever step the sort
    // and the merge stand at, in either order. Each stop is a tree of its
    // own, fed up to there and read once.
    const QStringList names = fileNames(1000);
    const QStringList inOrder = sortedFeedOrder(names);
    const QStringList order = shuffledOrder(names, 33);

    for (const TQzguiVarSortMode mode : { vdm_sortAsc, vdm_sortDesc }) {
        SCOPED_TRACE(modeName(mode));
        int stopsWhileSorting = 0;
        for (int stop = 700; stop < order.size(); ++stop) {
            TFakeTreeHost h;
            const IQzguiVarSizeRoot r = rootSorted(h, mode);
            std::set<QString> made;
            for (int n = 0; n < stop; ++n) {
                r->itemByPath(order[n], vf_createIfNot);
                made.insert(order[n]);
            }
            if (r->childSortUnderWay())
                ++stopsWhileSorting;
            const QStringList expected = fedSoFar(inOrder, made, mode);
            QStringList bySnapshot;
            for (const IQzguiVarSizeItemBase& e : r->enumSnapshot())
                bySnapshot << e->GetID();
            ASSERT_EQ(bySnapshot, expected) << stop;
            const QString& probe = order[stop / 2];
            int index = -1;
            ASSERT_TRUE(r->elementByID(probe, index, vf_optional)) << stop;
            ASSERT_EQ(expected.at(index), probe) << stop;
            ASSERT_EQ(r->GetItem(index)->GetID(), probe) << stop;
            ASSERT_EQ(r->lastElement()->GetID(), expected.back()) << stop;
        }
        EXPECT_GT(stopsWhileSorting, 3) << "some stops came while a sort was under way";
    }
}

TEST_F(TreeFixture, AWalkDuringAFeedOutOfOrderGivesEachChildOnceInItsPlace)
{
    // The layout's walk reads a few children at a time while a shuffled feed
    // goes on: each read gives the children that follow the walk's last one
    // among those fed so far (the ones waiting outside the blocks included,
    // and those added after its place since the last read), in order. The
    // walk leaves the waiting children where they are: their merge is the
    // feed's, a few blocks at a time. A read twice in a row, with no name
    // fed between, goes on by index.
    const QStringList names = fileNames(12000);
    const QStringList inOrder = sortedFeedOrder(names);

    for (const TQzguiVarSortMode mode : { vdm_sortAsc, vdm_sortDesc }) {
        SCOPED_TRACE(modeName(mode));
        TFakeTreeHost h;
        const IQzguiVarSizeRoot r = rootSorted(h, mode);
        const QStringList order = shuffledOrder(names, 41);
        std::set<QString> made;
        TQzguiVarChildWalk walk;
        TQzguiVarElementList stretch;
        QString last; // the walk's last child, empty before the first read
        int readsLeavingWaiting = 0;
        int given = 0;
        for (int n = 0; n <= order.size(); ++n) {
            if (n < order.size()) {
                r->itemByPath(order[n], vf_createIfNot);
                made.insert(order[n]);
            }
            if (n % 97 != 50 && n < order.size())
                continue;
            for (int again = 0; again < (n % 3 == 0 ? 2 : 1); ++again) {
                const QStringList expected = fedSoFar(inOrder, made, mode);
                const qsizetype from = last.isEmpty() ? 0 : expected.indexOf(last) + 1;
                ASSERT_GT(from, last.isEmpty() ? -1 : 0) << n;
                const size_t waiting = r->childWaitingCount();
                r->enumNext(walk, 60, stretch);
                QStringList read;
                for (const IQzguiVarSizeItemBase& e : stretch)
                    read << e->GetID();
                ASSERT_EQ(read, expected.mid(from, 60)) << n;
                ASSERT_EQ(walk.next, size_t(from + read.size())) << n;
                if (waiting > 0 && r->childWaitingCount() == waiting)
                    ++readsLeavingWaiting;
                if (!read.isEmpty())
                    last = read.back();
                given += int(read.size());
            }
        }
        // The rest after the feed, to the end.
        for (;;) {
            r->enumNext(walk, 500, stretch);
            if (stretch.empty())
                break;
            given += int(stretch.size());
        }
        EXPECT_EQ(walk.last->GetID(), mode == vdm_sortAsc ? inOrder.back() : inOrder.front());
        EXPECT_GT(readsLeavingWaiting, 10) << "reads came while children waited, and left them waiting";
        EXPECT_LT(given, int(names.size())) << "children fed before the walk's place are not given";
    }
}

TEST_F(TreeFixture, InsertsAtAnIndexLandThereAcrossBlockBoundaries)
{
    // Items and folders put at given indexes (the front, the back, inside
    // full blocks) stand where a plain list would have them.
    std::mt19937 random(11);
    std::vector<QString> model;
    for (int i = 0; i < 2500; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        int index = int(random() % unsigned(model.size() + 1));
        if (i % 10 == 0)
            index = 0;
        else if (i % 10 == 1)
            index = int(model.size());
        const IQzguiVarSizeItemBase e = i % 50 == 0 ? root->folderCreateAt(index, id) : root->itemCreateAt(index, id);
        model.insert(model.begin() + index, id);
        ASSERT_EQ(root->IndexOf(e.get()), index) << i;
    }
    EXPECT_GT(root->childBlockCount(), 4u);
    ASSERT_EQ(root->GetCount(), int(model.size()));
    for (int i = 0; i < int(model.size()); ++i)
        ASSERT_EQ(root->GetItem(i)->GetID(), model[size_t(i)]) << i;
    const TQzguiVarElementList snapshot = root->enumSnapshot();
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(snapshot[i]->GetID(), model[i]) << i;
    // Out of range: the front and the back.
    root->itemCreateAt(-5, QStringLiteral("front"));
    root->itemCreateAt(1 << 30, QStringLiteral("back"));
    EXPECT_EQ(root->GetItem(0)->GetID(), QStringLiteral("front"));
    EXPECT_EQ(root->lastElement()->GetID(), QStringLiteral("back"));
}

// A host whose item factory stops at one id until the test lets it go (two
// seconds at most).
class StoppingTreeHost : public TFakeTreeHost {
public:
    explicit StoppingTreeHost(QString stopAt) : fStopAt(std::move(stopAt)) { }
    IQzguiVarSizeItemBase createItemElement(TQzguiVarSizeFolderBase* parent, const QString& id) override
    {
        if (id == fStopAt && !fStoppedOnce.exchange(true)) {
            fStopped.set_value();
            fReleased.wait_for(std::chrono::seconds(2));
        }
        return TFakeTreeHost::createItemElement(parent, id);
    }
    void waitUntilStopped() { fStopped.get_future().wait(); }
    void release() { fRelease.set_value(); }

private:
    const QString fStopAt;
    std::atomic<bool> fStoppedOnce { false };
    std::promise<void> fStopped;
    std::promise<void> fRelease;
    std::shared_future<void> fReleased { fRelease.get_future().share() };
};

TEST(TreeFeed, AnElementWhosePlaceMovedWhileItWasMadeIsLinkedInOrder)
{
    // A feeder stops while it makes "01001" (its place found among 1500
    // children); another links 700 children before that place meanwhile,
    // splitting the blocks around it. The stopped feeder's element still
    // lands in order.
    StoppingTreeHost host(QStringLiteral("01001"));
    const IQzguiVarSizeRoot root = TQzguiVarSizeRoot::Create(&host);
    auto id = [](int i) { return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); };
    for (int i = 0; i < 3000; i += 2)
        root->itemByPath(id(i), vf_createIfNot)->InitializationEnd();
    std::thread stopped([&] { root->itemByPath(id(1001), vf_createIfNot)->InitializationEnd(); });
    host.waitUntilStopped();
    for (int i = 1; i < 1400; i += 2)
        if (i != 1001)
            root->itemByPath(id(i), vf_createIfNot)->InitializationEnd();
    host.release();
    stopped.join();
    ASSERT_EQ(root->GetCount(), 1500 + 700);
    std::vector<int> expected;
    for (int i = 0; i < 3000; ++i)
        if (i % 2 == 0 || i < 1400)
            expected.push_back(i);
    for (int i = 0; i < root->GetCount(); ++i)
        ASSERT_EQ(root->GetItem(i)->GetID(), id(expected[size_t(i)])) << i;
}

TEST(TreeFeed, FeedersInTheirOwnOrdersLinkEachNameOnce)
{
    // Four feeders, each with an overlapping half of the names in its own
    // shuffled order: each name is linked once, every feeder got that
    // element, and the children stand sorted.
    TFakeTreeHost host;
    const IQzguiVarSizeRoot root = TQzguiVarSizeRoot::Create(&host);
    const QStringList names = fileNames(4000);
    constexpr int kFeeders = 4;
    std::vector<std::map<QString, IQzguiVarSizeItem>> got(kFeeders);
    std::vector<std::thread> feeders;
    for (int f = 0; f < kFeeders; ++f)
        feeders.emplace_back([&, f] {
            QStringList mine = names.mid(f * 1000, 2000) + names.mid(0, f == kFeeders - 1 ? 1000 : 0);
            std::shuffle(mine.begin(), mine.end(), std::mt19937(unsigned(f)));
            for (const QString& id : mine)
                got[size_t(f)][id] = root->itemByPath(id, vf_createIfNot);
        });
    for (auto& t : feeders)
        t.join();
    ASSERT_EQ(root->GetCount(), names.size());
    for (int f = 0; f < kFeeders; ++f)
        for (const auto& [id, item] : got[size_t(f)]) {
            int index = -1;
            ASSERT_EQ(root->elementByID(id, index, vf_required), item) << id.toStdString();
        }
    const QStringList ids = childIds(root);
    for (int i = 1; i < ids.size(); ++i)
        ASSERT_LT(TQzguiVarSortComparer::Asc().Compare(*root->GetItem(i - 1), TQzguiVarSortKey::Make(ids[i])), 0) << i;
}

// --- position index and hit test, on a laid-out tree

struct LaidOutTree : TreeFixture {
    // 1000 wide, items 100 x 100, spacing 10 (standard size ignored).
    void layout()
    {
        TFakeLayoutHost lh(root);
        lh.ah = vat_Leading;
        lh.ahLast = vat_Leading;
        lh.layoutAll();
    }
};

TEST_F(LaidOutTree, PositionIndexFindsTheVisibleChildren)
{
    EXPECT_EQ(root->firstChildIndexAt(0), 0);
    EXPECT_EQ(root->lastChildIndexAt(0), -1);
    addItems(root, 25); // 9 per line: rows start at y 0, 110, 220
    layout();
    ASSERT_EQ(root->childYposCount(), 25);
    struct Case {
        float y;
        int first;
        int last;
    };
    // Keys of the rows: 0 (0..8), 110 (9..17), 220 (18..24).
    const std::vector<Case> cases = {
        { -50, 0, 0 }, // before all children: 0; the last is the insertion index
        { 0, 0, -1 }, // exactly a row's key: the row before it is the last
        { 60, 0, 9 },
        { 110, 9, 8 },
        { 200, 9, 18 },
        { 5000, 18, 24 }, // past all: count - 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(root->firstChildIndexAt(c.y), c.first);
        EXPECT_EQ(root->lastChildIndexAt(c.y), c.last);
    }
}

TEST_F(LaidOutTree, AClickInTheGapHitsTheNearerItem)
{
    addItems(root, 3);
    layout();
    // Items at x 0..100, 110..210, 220..320 on the line y 0..100.
    struct Case {
        QPointF p;
        QString id;
    };
    const std::vector<Case> cases = {
        { { 50, 50 }, "00000" },   { { 104, 50 }, "00000" }, { { 105, 50 }, "00001" },
        { { 106, 50 }, "00001" },  { { 214, 50 }, "00001" }, { { 216, 50 }, "00002" },
        { { 50, 0 }, "00000" },    { { 50, 100 }, QString() }, { { 400, 50 }, QString() },
    };
    for (const Case& c : cases) {
        TQzguiVarThumbInfo info;
        const bool hit = root->elementByMousePos(c.p, info);
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.p.x()).arg(c.p.y()).toStdString());
        EXPECT_EQ(hit, !c.id.isEmpty());
        if (hit) {
            EXPECT_EQ(info.item->GetID(), c.id);
            EXPECT_EQ(info.ptLocal, c.p - info.itemRect.topLeft());
        }
    }
}

TEST_F(LaidOutTree, CollapsedFolderIsHitAsAWholeAndExpandedOneThroughItsChildren)
{
    make(QStringLiteral("f\\a"));
    make(QStringLiteral("f\\b"));
    layout();
    const IQzguiVarSizeFolder f = root->folderByPath(QStringLiteral("f"), vf_required);
    TQzguiVarThumbInfo info;
    ASSERT_TRUE(root->elementByMousePos(QPointF(500, 20), info));
    EXPECT_EQ(info.item, f);

    f->SetExpanded(true);
    layout();
    // Header 0..30, children line from y 40 at indent 20.
    ASSERT_TRUE(root->elementByMousePos(QPointF(30, 60), info));
    EXPECT_EQ(info.item->GetID(), QStringLiteral("a"));
    EXPECT_FALSE(root->elementByMousePos(QPointF(900, 60), info));
}

TEST_F(LaidOutTree, AFolderCollapsedAndExpandedAgainIndexesItsChildrenOnlyWhileExpanded)
{
    for (int i = 0; i < 30; ++i)
        make(QStringLiteral("f\\%1").arg(i, 2, 10, QLatin1Char('0')));
    const IQzguiVarSizeFolder f = root->folderByPath(QStringLiteral("f"), vf_required);
    f->SetExpanded(true);
    layout();
    ASSERT_EQ(f->childYposCount(), 30);
    TQzguiVarThumbInfo info;
    ASSERT_TRUE(root->elementByMousePos(QPointF(30, 60), info));
    EXPECT_EQ(info.item->GetID(), QStringLiteral("00"));

    f->SetExpanded(false);
    layout();
    EXPECT_EQ(f->childYposCount(), 0);
    EXPECT_EQ(f->firstChildIndexAt(60), 0);
    EXPECT_EQ(f->lastChildIndexAt(60), -1);
    EXPECT_THROW(f->childByYposIndex(0), std::out_of_range);
    ASSERT_TRUE(root->elementByMousePos(QPointF(500, 20), info));
    EXPECT_EQ(info.item, f) << "collapsed: hit as a whole";
    EXPECT_FALSE(root->elementByMousePos(QPointF(30, 60), info)) << "no child of the collapsed folder";

    make(QStringLiteral("f\\05a"));
    f->SetExpanded(true);
    layout();
    ASSERT_EQ(f->childYposCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(f->childByYposIndex(i), f->GetItem(i)) << i;
    ASSERT_TRUE(root->elementByMousePos(QPointF(20 + 110 * 6 + 10, 60), info));
    EXPECT_EQ(info.item->GetID(), QStringLiteral("05a"));
}

TEST_F(LaidOutTree, RectanglesOfTheWrongPartAreRefused)
{
    const IQzguiVarSizeItem item = root->itemByPath(QStringLiteral("i"), vf_createIfNot);
    EXPECT_EQ(thrown([&] { item->SizeCalcRect(vrt_Item); }), QStringLiteral("TQzguiVarSizeItemBase.SizeCalcRect: unexpected call"));
    EXPECT_EQ(thrown([&] { item->FinalViewRect(vrt_FolderStart); }),
              QStringLiteral("TQzguiVarSizeItemBase.FinalViewRect: unexpected call (not item)"));
    EXPECT_EQ(thrown([&] { item->SetSizeCalcRect(vrt_FolderEnd, QRectF(), false); }),
              QStringLiteral("TQzguiVarSizeItemBase.SetSizeCalcRect: unexpected call (not item)"));
    const IQzguiVarSizeFolder f = root->folderByPath(QStringLiteral("f"), vf_createIfNot);
    EXPECT_EQ(thrown([&] { f->SetSizeCalcRect(vrt_FolderEnd, QRectF(), false); }),
              QStringLiteral("TQzguiVarSizeFolderBase.SetSizeCalcRect: unexpected call (folderEnd without folderStart)"));
    EXPECT_EQ(thrown([&] { f->SizeCalcRect(vrt_Item); }), QStringLiteral("TQzguiVarSizeFolderBase.SizeCalcRect: unexpected call"));
    f->SetSizeCalcRect(vrt_FolderStart, QRectF(0, 100, 500, 30), false);
    EXPECT_EQ(thrown([&] { f->SizeCalcRect(vrt_Item); }),
              QStringLiteral("TQzguiVarSizeFolderBase.SizeCalcRect: unexpected call (folderEnd not set)"));
    f->SetSizeCalcRect(vrt_FolderEnd, QRectF(0, 50, 600, 0), false);
    EXPECT_EQ(thrown([&] { f->SizeCalcRect(vrt_Item); }),
              QStringLiteral("TQzguiVarSizeFolderBase.SizeCalcRect: unexpected call (folderEnd not well set)"));
    f->SetSizeCalcRect(vrt_FolderEnd, QRectF(0, 400, 600, 5), false);
    EXPECT_EQ(f->SizeCalcRect(vrt_Item), QRectF(0, 100, 600, 305));
}

} // namespace

namespace {

// Whether the thread sleeps in the kernel (blocked on a lock), from its
// state in /proc: a thread descheduled while it runs is not asleep.
bool threadAsleep(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name > 0 && line.size() > name + 2 && line[name + 2] == 'S';
}

// A worker that takes the lock and holds it until it is let go.
class WorkerHolding {
public:
    explicit WorkerHolding(TQzguiVarLock& lock)
        : fThread([this, &lock] {
            lock.lock();
            fHeld.set_value();
            fLetGo.get_future().wait();
            lock.unlock();
        })
    {
        fHeld.get_future().wait();
    }
    ~WorkerHolding()
    {
        if (fThread.joinable())
            letGo();
    }
    void letGo()
    {
        fLetGo.set_value();
        fThread.join();
    }

private:
    std::promise<void> fHeld;
    std::promise<void> fLetGo;
    std::thread fThread;
};

} // namespace

TEST(TreeLock, ExclusiveAndReentrantForWorkersAndTheMainThread)
{
    // Three workers and the main thread each add to a plain counter under
    // the lock, taking it again inside (lock and try_lock) as the tree's
    // nested calls do: no addition is lost, the nested takes never wait, and
    // a try_lock from another thread fails while the lock is held.
    TQzguiVarLock lock;
    long counter = 0;
    std::atomic<int> refusedWhileHeld { 0 };
    constexpr int perThread = 20000;
    auto addAll = [&] {
        for (int i = 0; i < perThread; ++i) {
            std::lock_guard outer(lock);
            const long before = counter;
            {
                std::lock_guard inner(lock);
                ASSERT_TRUE(lock.try_lock());
                lock.unlock();
            }
            std::this_thread::yield();
            counter = before + 1;
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(addAll);
    {
        std::lock_guard held(lock);
        std::thread probe([&] {
            if (!lock.try_lock())
                ++refusedWhileHeld;
            else
                lock.unlock();
        });
        probe.join();
    }
    addAll();
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(counter, 4L * perThread);
    EXPECT_EQ(refusedWhileHeld, 1);
    // Released whole: another thread takes it at once.
    std::thread last([&] {
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    });
    last.join();
}

TEST(TreeLock, TheMainThreadsBatchTakesTheLockAtOnceOrNotAtAll)
{
    TQzguiVarLock lock;
    EXPECT_TRUE(lock.tryLockSoon()) << "free";
    EXPECT_TRUE(lock.tryLockSoon()) << "re-entrant";
    EXPECT_TRUE(lock.tryLockWithin(std::chrono::microseconds(0)));
    lock.unlock();
    lock.unlock();
    std::thread([&] { EXPECT_FALSE(lock.try_lock()) << "still held once"; }).join();
    lock.unlock();

    // Held by a worker: refused within the bound, and the refusal leaves
    // the lock to the worker and free once it lets go.
    WorkerHolding worker(lock);
    EXPECT_FALSE(lock.tryLockSoon());
    EXPECT_FALSE(lock.tryLockWithin(std::chrono::milliseconds(2)));
    worker.letGo();
    EXPECT_TRUE(lock.tryLockSoon());
    std::thread([&] { EXPECT_FALSE(lock.try_lock()) << "taken by the main thread"; }).join();
    lock.unlock();
}

TEST(TreeLock, KeepsTheLongestWaitOfTheMainThreadOnly)
{
    TQzguiVarLock lock;
    ASSERT_TRUE(lock.tryLockSoon());
    lock.unlock();
    EXPECT_EQ(lock.longestMainWait().count(), 0) << "a free lock is no wait";

    // A worker waits for the main thread's lock: not the screen's wait.
    lock.lock();
    std::promise<void> started;
    std::thread waiting([&] {
        started.set_value();
        lock.lock();
        lock.unlock();
    });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    lock.unlock();
    waiting.join();
    EXPECT_EQ(lock.longestMainWait().count(), 0);

    // The main thread waits out its bound for a worker's lock, and then
    // waits on it until the worker lets go: both are kept, the longer stays.
    // The worker lets go 20 ms after the main thread is seen asleep on the
    // lock, however late the main thread got there.
    WorkerHolding worker(lock);
    EXPECT_FALSE(lock.tryLockWithin(std::chrono::milliseconds(2)));
    EXPECT_GE(lock.longestMainWait(), std::chrono::milliseconds(2));
    const pid_t mainThread = ::gettid();
    std::atomic<bool> aboutToWait { false };
    std::thread releaser([&] {
        while (!aboutToWait)
            std::this_thread::yield();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!threadAsleep(mainThread) && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        EXPECT_TRUE(threadAsleep(mainThread)) << "the main thread never slept on the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        worker.letGo();
    });
    aboutToWait = true;
    lock.lock();
    lock.unlock();
    releaser.join();
    EXPECT_GE(lock.longestMainWait(), std::chrono::milliseconds(20));
}
