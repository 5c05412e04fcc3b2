// The product workflow data on the lab simulator's demonstration shop: the
// starting prices its formats show, whose price lists hold money steps and
// a pack step side by side.
#include "DemoShopWindow.h"

#include "UCatalogueLists.h"
#include "UCtrlScreenBase.h"
#include "UShopTplInfo.h"
#include "UTemplatesInfo.h"
#include "UThreadTaskWebSvcQueue.h"
#include "UTools.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataProductPrint.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <atomic>
#include <gtest/gtest.h>

class DemoShopProducts : public DemoShopSuite { };

// Each format's starting price is its cheapest step among those the
// account pays with: the demonstration prices list the money steps and a
// pack step for every format.
TEST_F(DemoShopProducts, StartingPricesUseTheStepsOfTheAccountsWayOfPaying)
{
    struct Case {
        const char* name;
        Tarif_TypeTarif type;
        QMap<qint32, qint32> rowOfFormat; // format id -> id of its cheapest step
        Currency prints, calendars;
    };
    const Case cases[] = {
        { "money at the shop", Tarif_TypeTarif::EurosMagasin,
          { { 101, 1002 }, { 102, 1011 }, { 103, 1020 }, { 104, 1031 }, { 106, 1050 } }, 1500, 145000 },
        { "packs", Tarif_TypeTarif::Packs,
          { { 101, 1003 }, { 102, 1012 }, { 103, 1021 }, { 104, 1032 }, { 106, 1051 } }, 10000, 150000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTariffType(c.type);
        TWorkflowDataProductPrint prints(fWin.get());
        IArcList<Tirage2*> offered = prints.getPrintProductListNoFilter();
        ASSERT_GE(offered->GetCount(), 4);
        for (int i = 0; i < offered->GetCount(); ++i) {
            const Tirage2* t = offered->GetItem(i);
            SCOPED_TRACE(t->Id());
            ASSERT_TRUE(c.rowOfFormat.contains(t->Id()));
            const Tarif2* row = nullptr;
            ASSERT_NO_THROW(row = prints.getMinimumPrice(t));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Id(), c.rowOfFormat.value(t->Id()));
            EXPECT_EQ(row->TypeDeTarif(), c.type);
        }
        TProductPrice p;
        ASSERT_NO_THROW(p = prints.getMinPrice());
        EXPECT_EQ(p.priceType, c.type);
        EXPECT_EQ(p.price, c.prints);
        EXPECT_EQ(p.qty, 1);
        // The choices of groups and surfaces compare the same steps.
        ASSERT_NO_THROW(prints.getPrintGroupList());
        for (const TGroupIdChoice* g : prints.getPrintGroupList())
            EXPECT_TRUE(!g->MinPrice() || g->MinPrice()->TypeDeTarif() == c.type);
        ASSERT_NO_THROW(prints.getPrintFinishListWithGroupFilter());
        EXPECT_FALSE(prints.getPrintFinishListWithGroupFilter().First()->FullDescription(fWin.get()).isEmpty());

        TWorkflowDataProductCalendar calendars(fWin.get());
        ASSERT_NO_THROW(p = calendars.getMinPrice());
        EXPECT_EQ(p.priceType, c.type);
        EXPECT_EQ(p.price, c.calendars);
        TWorkflowDataProductCard cards(fWin.get());
        ASSERT_NO_THROW(p = cards.getMinPrice());
        EXPECT_EQ(p.priceType, c.type);
        EXPECT_GT(p.price, 0);
    }
}

namespace {

int labCalls(testsupport::LabSim& lab, const QString& operation)
{
    int n = 0;
    for (const QJsonValue& v : lab.journal())
        n += v.toObject().value(QStringLiteral("operation")).toString() == operation;
    return n;
}

} // namespace

// The frame-detail sets worth loading ahead: one per calendar kind and one
// per card theme and format size the kiosk's language offers; each is
// fetched from the lab once per catalogue stamp and kept on disk.
TEST_F(DemoShopProducts, FrameDetailSetsAreListedAndFetchedOncePerStamp)
{
    auto info = TCtrlScreenBase::WorkflowData<TTemplatesInfo>(fWin.get());
    const std::vector<TTemplatesInfo::TplInfoRec> list = info->getTplInfoList();
    const std::vector<TTemplatesInfo::TplInfoRec> expected {
        { 2, QSize(105, 148) }, { 101, QSize(200, 300) }, { -2, QSize(-1, -1) }, { -3, QSize(-1, -1) } };
    EXPECT_EQ(list, expected);

    const QString frames = QStringLiteral("GetZebtemplatesVelmoraFrames");
    auto loadAll = [&](double stamp) {
        std::atomic<bool> done { false };
        QString error;
        fWin->WebSvcAddCall([&] {
            try {
                for (const auto& rec : list)
                    TTemplatesInfo::loadTplInfo(TThreadTaskWebSvcQueue::Current(), rec, stamp);
            } catch (const std::exception& e) {
                error = ExceptionMessage(e);
            }
            done = true;
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return done.load(); }));
        EXPECT_EQ(error, QString());
    };
    ASSERT_TRUE(sim->clearJournal());
    loadAll(46000.25);
    EXPECT_EQ(labCalls(*sim, frames), int(list.size()));
    // Stored with the stamp: the designer-print set holds its template's
    // frames.
    std::unique_ptr<TShopTplInfo> stored = TShopTplInfo::TryLoadCreate(fCfg.get(), 101, 200, 300, 46000.25);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->findById(902), nullptr);
    EXPECT_EQ(stored->Count(), 1);

    loadAll(46000.25);
    EXPECT_EQ(labCalls(*sim, frames), int(list.size())) << "current copies are not fetched again";
    loadAll(46001.0);
    EXPECT_EQ(labCalls(*sim, frames), 2 * int(list.size())) << "a newer catalogue fetches them again";
}
