#include "UQzguiVarResizeCalcCtx.h"
#include "WidgetsFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <unordered_set>

namespace {

TEST(VarItemSize, StandardSizeFollowsTheWidth)
{
    struct Case {
        float width;
        float factor;
        int minItems;
        QSizeF item;
        double spaceX;
    };
    const std::vector<Case> cases = {
        { 1000, 100, 1, { 191.6, 191.6 }, 10 }, // n = 4.8: five columns fill the line
        { 950, 100, 1, { 229.5, 229.5 }, 10 },  // n = 4.56: four columns enlarged
        { 900, 100, 1, { 200, 200 }, 10 },      // n = 4.32: the default, free room stays
        { 150, 100, 1, { 148, 148 }, 3.75 },    // narrow: spacing 150 / 40, one column
        { 150, 100, 2, { (151.75 / 2) - 3.75, (151.75 / 2) - 3.75 }, 3.75 },
        { 1000, 187.5, 1, { 191.6 * 1.875, 191.6 * 1.875 }, 10 }, // factor 150 on a kiosk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TQzguiVarItemSizeInput in;
        in.rect = QRectF(0, 0, c.width, 800);
        in.factor = c.factor;
        in.minItemsPerLine = c.minItems;
        QSizeF item;
        QSizeF spaces;
        VarCalcViewItemSize(in, item, spaces);
        EXPECT_NEAR(item.width(), c.item.width(), 1e-3);
        EXPECT_NEAR(item.height(), c.item.height(), 1e-3);
        EXPECT_NEAR(spaces.width(), c.spaceX, 1e-6);
    }
    // Five items of 191.6 take 998 of the 1000 points.
    EXPECT_NEAR(5 * 191.6 + 4 * 10, 998, 1e-9);
}

struct PassFixture : ::testing::Test {
    TFakeTreeHost host;
    IQzguiVarSizeRoot root = TQzguiVarSizeRoot::Create(&host);
    TFakeLayoutHost lh { root };
};

TEST_F(PassFixture, TwoThousandFiveHundredItemsTakeThreeBatches)
{
    addItems(root, 2500);
    TQzguiVarResizeCalcCtx pass(lh);
    EXPECT_FALSE(pass.CalcSize());
    EXPECT_FALSE(pass.CalcSize());
    for (const auto& h : lh.heights)
        EXPECT_FALSE(h.second) << "the content only grows while the pass runs";
    EXPECT_TRUE(pass.CalcSize());
    pass.CalcSizeEnd();
    ASSERT_FALSE(lh.heights.empty());
    EXPECT_TRUE(lh.heights.back().second);
    // 9 per line, 278 lines of 100 + 10.
    EXPECT_FLOAT_EQ(lh.heights.back().first, 278 * 110 - 10);
    EXPECT_EQ(pass.ItemCount(), 2500);
    EXPECT_FALSE(root->isSizeToCalc());
    for (float prev = -1e9; const auto& h : lh.heights) {
        EXPECT_GE(h.first, prev);
        prev = h.first;
    }
}

TEST_F(PassFixture, LinesAreAlignedAndTheLineThatEndsThePassCentred)
{
    addItems(root, 12);
    lh.av = vat_Trailing;
    lh.rootEnd = QSizeF(0, 0); // the pass ends on the items' last line
    lh.sizeById[QStringLiteral("00001")] = QSizeF(100, 50);
    lh.layoutAll();
    // First line full (9 items, 980 wide): leading; the short one sits at
    // the bottom of its line.
    EXPECT_EQ(root->GetItem(0)->FinalViewRect(vrt_Item), QRectF(0, 0, 100, 100));
    EXPECT_EQ(root->GetItem(1)->FinalViewRect(vrt_Item), QRectF(110, 50, 100, 50));
    // Last line: 3 items and the root's closing part, 330 wide, centred.
    EXPECT_EQ(root->GetItem(9)->FinalViewRect(vrt_Item), QRectF(335, 110, 100, 100));
    EXPECT_EQ(root->GetItem(11)->FinalViewRect(vrt_Item), QRectF(555, 110, 100, 100));

    // With a closing part across the line, the items' last line ends as a
    // full one and takes the leading alignment.
    lh.rootEnd = QSizeF(-1, 0);
    root->RecalcAllSize();
    lh.layoutAll();
    EXPECT_EQ(root->GetItem(9)->FinalViewRect(vrt_Item), QRectF(0, 110, 100, 100));
}

TEST_F(PassFixture, WideElementsAndEmptyLines)
{
    addItems(root, 2);
    lh.sizeById[QStringLiteral("00000")] = QSizeF(50, 100);
    lh.sizeById[QStringLiteral("00001")] = QSizeF(5000, 80); // wider than the line
    lh.layoutAll();
    EXPECT_EQ(root->GetItem(0)->FinalViewRect(vrt_Item), QRectF(0, 0, 50, 100));
    EXPECT_EQ(root->GetItem(1)->FinalViewRect(vrt_Item), QRectF(0, 110, 1000, 80)) << "alone on its line, cut";

    // A header of height 0 across the line takes no room, not even spacing.
    TFakeTreeHost host2;
    IQzguiVarSizeRoot r2 = TQzguiVarSizeRoot::Create(&host2);
    r2->itemByPath(QStringLiteral("f\\a"), vf_createIfNot)->InitializationEnd();
    r2->folderByPath(QStringLiteral("f"), vf_required)->SetExpanded(true);
    TFakeLayoutHost lh2(r2);
    lh2.folderHeader = 0;
    lh2.layoutAll();
    const auto a = r2->itemByPath(QStringLiteral("f\\a"), vf_required);
    EXPECT_EQ(a->FinalViewRect(vrt_Item).top(), 0);
    EXPECT_EQ(a->FinalViewRect(vrt_Item).left(), 20) << "children begin at the folder's indent";
}

TEST_F(PassFixture, HorizontalListIsCutIntoChunksOfEleven)
{
    addItems(root, 14);
    lh.horizontal = true;
    lh.fContent = QRectF(0, 0, 800, 200);
    lh.sizeById[QStringLiteral("00003")] = QSizeF(100, 50);
    lh.layoutAll();
    // Items are 200 high (the strip) and 100 wide, 10 apart, one endless line.
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root->GetItem(i)->FinalViewRect(vrt_Item).left(), 110 * i);
    }
    EXPECT_EQ(root->GetItem(3)->FinalViewRect(vrt_Item), QRectF(330, 75, 100, 50)) << "centred in the strip";
    ASSERT_GE(lh.widths.size(), 2u);
    EXPECT_TRUE(lh.widths.back().second);
    // 14 items and the root's closing part (no width, but after a spacing).
    EXPECT_FLOAT_EQ(lh.widths.back().first, 110 * 14);
    // The first chunk (root start + 10 items) ends before the twelfth element.
    EXPECT_FLOAT_EQ(lh.widths.at(1).first, 110 * 10 - 10);
}

TEST_F(PassFixture, VisibleFinishedLinesArePaintedAtOnce)
{
    addItems(root, 100);
    lh.fVisible = QRectF(0, 0, 1000, 300);
    lh.layoutAll();
    EXPECT_EQ(lh.repaintsNow, 3) << "lines at 0, 110 and 220 meet the visible area";
}

TEST_F(PassFixture, AFailingSizeLeavesTheTreeForTheNextPass)
{
    struct Failing : TFakeLayoutHost {
        using TFakeLayoutHost::TFakeLayoutHost;
        bool fail = true;
        QSizeF calcItemSize(TQzguiVarResizeCalcCtx& p, TQzguiVarSizeItemBase& item) override
        {
            if (fail && item.GetID() == QStringLiteral("00005"))
                throw Exception(QStringLiteral("broken"));
            return TFakeLayoutHost::calcItemSize(p, item);
        }
    } failing(root);
    addItems(root, 10);
    {
        TQzguiVarResizeCalcCtx pass(failing);
        EXPECT_THROW(pass.CalcSize(), Exception);
    }
    failing.fail = false;
    root->RecalcAllSize();
    failing.layoutAll();
    EXPECT_EQ(root->GetItem(9)->FinalViewRect(vrt_Item), QRectF(0, 110, 100, 100));
    EXPECT_EQ(root->childYposCount(), 10);
}

// The id of the i-th name of a large feed.
QString feedId(int i)
{
    return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
}

// How many of the children the pass holds now. Besides the pass, a child is
// held by its folder, by the caller's list and, once laid out, by the
// folder's position index.
size_t heldByThePass(const IQzguiVarSizeFolder& folder, const TQzguiVarElementList& children)
{
    std::unordered_set<const TQzguiVarSizeItemBase*> indexed;
    for (int i = 0; i < folder->childYposCount(); ++i)
        indexed.insert(folder->childByYposIndex(i).get());
    return size_t(std::count_if(children.begin(), children.end(), [&](const IQzguiVarSizeItemBase& c) {
        return c.use_count() > 2 + long(indexed.count(c.get()));
    }));
}

TEST_F(PassFixture, APassOverALargeFolderHoldsAFewHundredOfItsChildrenAtATime)
{
    // Copying the references of 200,000 children in one step, and dropping
    // them in one step at the folder's end, stalls the screen for tens of
    // milliseconds: the pass reads them a stretch at a time.
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        root->itemByPath(feedId(i), vf_createIfNot)->InitializationEnd();
    const TQzguiVarElementList children = root->enumSnapshot();
    // A stretch read, and the line being filled.
    const size_t most = kVarResizeChildrenPerRead + 10;
    TQzguiVarResizeCalcCtx pass(lh);
    struct Stop {
        int steps; // 1: the root's start, 1 + k: the k-th child placed
        const char* where;
    };
    int done = 0;
    const Stop stops[] = { { 2, "first child" }, { 1 + n / 2, "half way" }, { 1 + n, "last child" } };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.where);
        ASSERT_FALSE(pass.CalcSize(stop.steps - done));
        done = stop.steps;
        EXPECT_LE(heldByThePass(root, children), most);
    }
    EXPECT_TRUE(pass.CalcSize(1)) << "the root's end";
    EXPECT_LE(heldByThePass(root, children), most);
    pass.CalcSizeEnd();
    EXPECT_EQ(pass.ItemCount(), n);
    ASSERT_EQ(root->childYposCount(), n);
    EXPECT_EQ(root->childByYposIndex(n - 1), children.back());
    // 9 per line, 22,223 lines of 100 + 10.
    EXPECT_FLOAT_EQ(lh.heights.back().first, 22223 * 110 - 10);
}

TEST_F(PassFixture, AFeedBetweenTheStepsOfAPassEndsInTheLayoutOfTheWholeFeed)
{
    // A worker feeds names while the main thread's ticks lay the folder out
    // (between two ticks, as the tick holds the tree's lock): the pass
    // places each child once, in order, every child there when it began
    // among them; the new layout the feed asks for then gives what one pass
    // over the whole feed gives.
    struct Case {
        const char* name;
        bool shuffled;
        TQzguiVarSortMode mode;
    };
    const Case cases[] = {
        { "sorted", false, vdm_sortAsc },
        { "shuffled", true, vdm_sortAsc },
        { "shuffled, descending", true, vdm_sortDesc },
    };
    const int n = 5000;
    const int before = 2000; // fed before the pass begins
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Recording : TFakeLayoutHost {
            using TFakeLayoutHost::TFakeLayoutHost;
            std::vector<const TQzguiVarSizeItemBase*> placed;
            void onElementSizeReady(const IQzguiVarSizeItemBase& e, TQzguiVarResizeType part) override
            {
                if (part == vrt_Item && !e->IsFolder())
                    placed.push_back(e.get());
            }
        };
        TFakeTreeHost h;
        const IQzguiVarSizeRoot r = TQzguiVarSizeRoot::Create(&h);
        r->SetItemsSortMode(c.mode);
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        if (c.shuffled)
            std::shuffle(order.begin(), order.end(), std::mt19937(80));
        int fed = 0;
        auto feed = [&](int count) {
            for (; count > 0 && fed < n; --count, ++fed)
                r->itemByPath(feedId(order[size_t(fed)]), vf_createIfNot)->InitializationEnd();
        };
        feed(before);
        const TQzguiVarElementList atStart = r->enumSnapshot();
        Recording rec(r);
        {
            TQzguiVarResizeCalcCtx pass(rec);
            while (!pass.CalcSize(50))
                feed(30);
            pass.CalcSizeEnd();
        }
        ASSERT_LT(fed, n) << "the feed goes on after the pass";
        std::map<const TQzguiVarSizeItemBase*, size_t> place;
        for (const IQzguiVarSizeItemBase& e : r->enumSnapshot())
            place.emplace(e.get(), place.size());
        for (size_t i = 1; i < rec.placed.size(); ++i)
            ASSERT_LT(place.at(rec.placed[i - 1]), place.at(rec.placed[i])) << "placed " << i;
        const std::unordered_set<const TQzguiVarSizeItemBase*> placed(rec.placed.begin(), rec.placed.end());
        for (const IQzguiVarSizeItemBase& e : atStart)
            ASSERT_TRUE(placed.count(e.get())) << e->GetID().toStdString();
        EXPECT_GT(rec.placed.size(), atStart.size()) << "children fed after the pass's place come in their turn";

        feed(n);
        EXPECT_TRUE(r->isSizeToCalc());
        for (int passes = 0; r->isSizeToCalc() && passes < 5; ++passes)
            rec.layoutAll();
        TFakeTreeHost h2;
        const IQzguiVarSizeRoot whole = TQzguiVarSizeRoot::Create(&h2);
        whole->SetItemsSortMode(c.mode);
        for (int i = 0; i < n; ++i)
            whole->itemByPath(feedId(i), vf_createIfNot)->InitializationEnd();
        TFakeLayoutHost once(whole);
        once.layoutAll();
        ASSERT_EQ(r->GetCount(), n);
        ASSERT_EQ(r->childYposCount(), n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(r->GetItem(i)->GetID(), whole->GetItem(i)->GetID());
            ASSERT_EQ(r->GetItem(i)->FinalViewRect(vrt_Item), whole->GetItem(i)->FinalViewRect(vrt_Item));
            ASSERT_EQ(r->childByYposIndex(i), r->GetItem(i)) << "the position index in the children's order";
        }
        EXPECT_EQ(rec.heights.back(), once.heights.back());
    }
}

TEST_F(PassFixture, ALayoutThatMeetsANewChildEarlyReplacesThePositionIndexOneEntryAtATime)
{
    // A child fed near the front of a large folder laid out already: the
    // new layout rewrites the position index from there. Dropping the rest
    // of the index at that point lets go of a reference per child in one
    // step (a stall of milliseconds at 200,000); the entries are replaced
    // as the layout reaches them.
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        root->itemByPath(feedId(2 * i + 2), vf_createIfNot)->InitializationEnd();
    lh.layoutAll();
    root->itemByPath(feedId(1), vf_createIfNot)->InitializationEnd();
    const TQzguiVarElementList children = root->enumSnapshot();
    TQzguiVarResizeCalcCtx pass(lh);
    ASSERT_FALSE(pass.CalcSize(100));
    ASSERT_EQ(root->childByYposIndex(0)->GetID(), feedId(1)) << "the new child is in the index";
    // Far beyond the pass, each child keeps its entry: the folder, the
    // list here and the index hold it.
    const size_t far = 100 + 2 * kVarResizeChildrenPerRead;
    const auto dropped = std::count_if(children.begin() + std::ptrdiff_t(far), children.end(),
                                       [](const IQzguiVarSizeItemBase& c) { return c.use_count() < 3; });
    EXPECT_EQ(dropped, 0);
    while (!pass.CalcSize()) { }
    pass.CalcSizeEnd();
    ASSERT_EQ(root->childYposCount(), n + 1);
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(root->childByYposIndex(i), children[size_t(i)]) << i;
    // A hit test finds the children in their new places.
    TQzguiVarThumbInfo info;
    ASSERT_TRUE(root->elementByMousePos(QPointF(50 + 110 * 3, 50 + 110 * 1000), info));
    EXPECT_EQ(info.item, children[9 * 1000 + 3]);
}

} // namespace
