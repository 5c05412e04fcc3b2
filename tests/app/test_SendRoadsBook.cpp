// The road of a photo book and of a calendar from the demonstration set to
// the lab, on the program's window against the lab simulator: the product is
// chosen through its choice screens, filled with the demonstration photos by
// its overview, then sent by the sending step in the kiosk's on-line mode.
// The lab must hold one order whose pages and frames are the product's, and
// the upload folder one rendered file per order line.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"
#include "UCtrlOverview.h"
#include "UTemplateProduct.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UOrderSend.h"
#include "UPrintOrderReceipt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinter>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class BookSendRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        DemoShopTest::SetUp();
        TOrderSend::SetPrinterFactory([this](const QString&) {
            auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(fOut.filePath(QStringLiteral("printer.pdf")));
            return printer;
        });
        TCtrlImgSend::ReceiptPrinter = [this](TReceipt& r) {
            fReceiptNumbers.clear();
            for (TReceiptOrder* block : r.orderList())
                fReceiptNumbers << block->number();
        };
    }
    void TearDown() override
    {
        TOrderSend::SetPrinterFactory(nullptr);
        TCtrlImgSend::ReceiptPrinter = nullptr;
        DemoShopTest::TearDown();
    }

    void startKiosk(SendNavi& w)
    {
        ASSERT_NO_FATAL_FAILURE(DemoShopTest::startKiosk(w));
        w.Connection().SetConnectionMode(20);
    }

    // The overview step opened as the breadcrumb opens it, its one-time
    // advice closed.
    void overviewOpen(SendNavi& w, const TWorkflowStepClass& step)
    {
        w.goWorkflowStep(&step, true, true);
        ASSERT_TRUE(bookroad::waitTab(w, step)) << shown(w);
        if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 60000)) << shown(w);
    }

    // The product's designed pages, their photo frames, and those that
    // carry a photo.
    static void photoFramesCount(TProduct* product, int& pageCount, int& photoFrames, int* photoSlots = nullptr)
    {
        pageCount = photoFrames = 0;
        if (photoSlots)
            *photoSlots = 0;
        IArcList<TCustomizedPageBase*> pages = product->GetPagesList();
        for (int i = 0; i < pages->GetCount(); ++i) {
            TCustomizedPageBase* page = pages->GetItem(i);
            pageCount += page->IsCustomizable();
            for (TCustomizedFrame* f : page->CustomizedFrameList()) {
                photoFrames += f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid();
                if (photoSlots)
                    *photoSlots += f->isImageCustomizableForAutoFill();
            }
        }
    }

    // Sends the order and returns the lab's record of it, after checking
    // what every sent order shares: created and paid at the shop, the
    // receipt carrying its number, the upload folder named after it with
    // one file per line and the lab order file, the next customer on an
    // empty order back home.
    QJsonObject sendChecked(SendNavi& w)
    {
        TPrintOrder* order = w.GetOrder();
        order->SetConsumerName(QStringLiteral("Martin"));
        order->SetDateOrder(QDateTime::currentDateTime());
        order->SetSendType(TSendType::stUpload);
        order->markAsUsed();
        sendRun(w);
        if (HasFatalFailure())
            return {};
        EXPECT_TRUE(waitFor([&] { return currentTab(w) == S::TCtrlTileChoiceHomeProducts.TabName(); })) << shown(w);
        const QJsonObject orders = storedOrders(fSim);
        EXPECT_EQ(orders.size(), 1);
        if (orders.size() != 1)
            return {};
        const QJsonObject kept = orders.begin()->toObject();
        EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
        EXPECT_EQ(kept.value(QStringLiteral("payment_status")).toString(), QStringLiteral("EUR"));
        const QString numero = kept.value(QStringLiteral("Numero")).toString();
        EXPECT_FALSE(numero.isEmpty()) << QJsonDocument(kept).toJson().toStdString();
        EXPECT_EQ(fReceiptNumbers, QStringList { numero }) << "the receipt carries the lab's number";
        const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
        EXPECT_GE(lines.size(), 1);
        const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
        EXPECT_TRUE(folder.exists()) << QDir(fSim.folder()).entryList().join(' ').toStdString();
        EXPECT_EQ(folder.entryList({ QStringLiteral("*.jpg"), QStringLiteral("*.png") }, QDir::Files).size(),
                  lines.size())
            << folder.entryList(QDir::Files).join(' ').toStdString();
        EXPECT_TRUE(folder.exists(QStringLiteral("DATA/order.xml")));
        EXPECT_FALSE(w.GetOrder()->isUsed());
        EXPECT_EQ(w.GetOrder()->AlbumsProducts().Count(), 0);
        EXPECT_EQ(w.GetOrder()->TemplatesProducts().Count(), 0);
        return kept;
    }

    QTemporaryDir fOut;
    QStringList fReceiptNumbers;
};

TEST_F(BookSendRoadTest, APhotoBookFromTheDemonstrationSetReachesTheLabWithItsPagesAndFrames)
{
    SendNavi w(fCfg.get(), fVolumes);
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
    // The overview lays the photos into the book.
    ASSERT_NO_FATAL_FAILURE(overviewOpen(w, S::TCtrlOverviewAlbum));
    int pageCount = 0, photoFrames = 0;
    photoFramesCount(book, pageCount, photoFrames);
    ASSERT_GE(pageCount, 6);
    ASSERT_GT(photoFrames, 0) << "the book was filled with the demonstration photos";

    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderAlbum"));
    // Its pages and their photo frames are the book's.
    const QJsonArray labPages = kept.value(QStringLiteral("pages")).toArray();
    int labFrames = 0;
    for (const QJsonValue& p : labPages)
        labFrames += p.toObject().value(QStringLiteral("Cadres")).toArray().size();
    EXPECT_EQ(labPages.size(), pageCount) << QJsonDocument(labPages).toJson().left(2000).toStdString();
    EXPECT_GE(labFrames, photoFrames);
}

TEST_F(BookSendRoadTest, ACalendarFromTheDemonstrationSetReachesTheLabWithItsFrames)
{
    SendNavi w(fCfg.get(), fVolumes);
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* calendar = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, calendar));
    ASSERT_NO_FATAL_FAILURE(overviewOpen(w, S::TCtrlOverviewCalendar));
    auto* overview = dynamic_cast<TCtrlOverviewCalendar*>(w.ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    // The customer asks the overview to fill the months.
    ASSERT_TRUE(overview->buttonAutofill()->isVisible());
    QTest::mouseClick(overview->buttonAutofill(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 60000)) << shown(w);
    int pageCount = 0, photoFrames = 0, photoSlots = 0;
    photoFramesCount(calendar, pageCount, photoFrames, &photoSlots);
    ASSERT_EQ(pageCount, 13) << "the cover and a page per month";
    ASSERT_GE(photoSlots, 13) << "every page has a photo frame";
    EXPECT_EQ(photoFrames, std::min(photoSlots, fDemoFiles)) << "each photo used once, as far as they go";

    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderTemplate"));
    const QJsonArray labFrames = kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("TemplateCadres")).toArray();
    EXPECT_GE(labFrames.size(), photoFrames) << QJsonDocument(kept).toJson().left(2000).toStdString();
}

} // namespace
