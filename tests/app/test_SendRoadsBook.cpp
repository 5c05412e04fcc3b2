// The road of a photo book and of a calendar from the demonstration set to
// the lab, on the program's window against the lab simulator: the product is
// chosen through its choice screens, filled with the demonstration photos by
// its overview, then sent by the sending step in the kiosk's on-line mode.
// The lab must hold one order whose pages and frames are the product's, and
// the upload folder one rendered file per order line.
#include "BookRoadSupport.h"
#include "ReceiptPrinter.h"
#include "SendRoadSupport.h"
#include "UAlbumSize.h"
#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCalendar.h"
#include "UCtrlOverview.h"
#include "UCtrlPopupChangeClipart.h"
#include "ULabAlbumContracts.h"
#include "ULabPrintContracts.h"
#include "UZebguiCatalogueGrids.h"
#include "UZebguiClipartGrids.h"
#include "UTemplateProduct.h"
#include "UWorkflowDataProductCard.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"
#include "ULangTexts.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UPrintOrderReceipt.h"
#include "UDragObject.h"
#include "UZebguiOverview.h"
#include "UPageRendering.h"
#include "UTextLayout.h"
#include "UQzguiCustomizedPage.h"
#include "UCtrlDesignBase.h"
#include "UTextBloc.h"
#include "UOrderingTexts.h"
#include "UOrderSend.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QPainter>
#include <map>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class BookSendRoadTest : public bookroad::DemoShopTest {
protected:
    void SetUp() override
    {
        DemoShopTest::SetUp();
        // The receipts come out of the test's own print service.
        ASSERT_TRUE(fPrinter.ok()) << fPrinter.error().toStdString();
        fPrinter.clear();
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

    // A photo book chosen and filled, its overview open with its list laid
    // out and painted.
    void bookOverviewReady(SendNavi& w, TAlbumProduct*& book, QPointer<TZebguiOverviewAlbumList>& list)
    {
        ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
        ASSERT_NO_FATAL_FAILURE(overviewOpen(w, S::TCtrlOverviewAlbum));
        auto* overview = dynamic_cast<TCtrlOverviewAlbum*>(w.ActiveStep().get());
        ASSERT_NE(overview, nullptr);
        list = overview->AlbumOverviewList();
        ASSERT_TRUE(waitFor([&] { return !list || (!list->isLayoutPending() && !list->paintedElements().empty()); },
                            60000));
        ASSERT_TRUE(list) << shown(w);
    }

    // A customer's account of the shop on a phone (not a kiosk, whose design
    // is always the kiosk's): the program starts in its mobile design.
    void phoneShopSetUp()
    {
        sendroads::shopSetUp(fSim, *fCfg, "N");
        fCfg->SetQzuseMode(TQzUseMode::Mobile);
    }
    void phoneEditorOpen(SendNavi& w, TAlbumProduct*& book, TCtrlDesignAlbum*& editor)
    {
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_EQ(w.Zebdesign(), zebd_mobile);
        ASSERT_NO_FATAL_FAILURE(editorOnSecondSpread(w, book, editor));
    }

    // The book's overview ready, and its editor opened on the right page of
    // the second spread (page index 4) by a touch in the overview.
    void editorOnSecondSpread(SendNavi& w, TAlbumProduct*& book, TCtrlDesignAlbum*& editor)
    {
        QPointer<TZebguiOverviewAlbumList> list;
        ASSERT_NO_FATAL_FAILURE(bookOverviewReady(w, book, list));
        auto item = list->RootFolder()->itemByPath(QStringLiteral("05"), vf_required);
        const QRectF r = list->contentToViewport(item->FinalViewRect(vrt_Item));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPointF(r.left() + r.width() * 0.7, r.center().y()).toPoint());
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignAlbum)) << shown(w);
        editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->pageSelected(), book->GetPagesList()->GetItem(4));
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
        // A test may send several orders: the receipts read are this one's.
        fPrinter.clear();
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
        // One print job a copy the account asks for.
        const int copies = fCfg->GetKioskReceiptCopyNumber();
        EXPECT_TRUE(fPrinter.waitForReceipts(copies));
        const QStringList printed = fPrinter.receipts();
        EXPECT_EQ(printed.size(), copies);
        for (const QString& pdf : printed)
            EXPECT_EQ(testsupport::ReceiptPrinter::barCodes(pdf), QStringList { numero })
                << "the receipt carries the lab's number";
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

    // A card chosen on the home screen, filled with demonstration photos,
    // open in its editor.
    void cardDesignOpen(SendNavi& w, TTemplateProduct*& card,
                        THomeButton* TCtrlTileChoiceHomeProducts::*family = &TCtrlTileChoiceHomeProducts::ButtonHomeCards)
    {
        ASSERT_NO_FATAL_FAILURE(bookroad::cardChoose(w, family, card));
        ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, card, fDemoFiles));
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w)->autofillUserFramesToDo();
        w.orderChanged();
        QPushButton* next = nullptr;
        ASSERT_TRUE(waitFor([&] { return (next = visibleButton(&w, "btnSelectImageCommonPlaceOrder")) != nullptr; }));
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCard)) << shown(w);
    }

    testsupport::ReceiptPrinter& fPrinter = testsupport::ReceiptPrinter::Instance();
};

TEST_F(BookSendRoadTest, APhotoBookFromTheDemonstrationSetReachesTheLabWithItsPagesAndFrames)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
    // The overview lays the photos into the book.
    ASSERT_NO_FATAL_FAILURE(overviewOpen(w, S::TCtrlOverviewAlbum));
    int pageCount = 0, photoFrames = 0;
    photoFramesCount(book, pageCount, photoFrames);
    ASSERT_GE(pageCount, 6);
    ASSERT_GT(photoFrames, 0) << "the book was filled with the demonstration photos";

    // The book goes with its order once the order is sent: its label is taken now.
    const QString label = book->DebugLabel();
    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderAlbum"));
    // The sending step told each stage of the book, in order.
    const QString log = fLog.Text();
    qsizetype at = 0;
    for (const QString& line : { QStringLiteral("TCtrlImgSend: Sending product = ") + label,
                                 QStringLiteral("status=Generating album %1 order...").arg(label),
                                 QStringLiteral("status=Generating order xml file for %1...").arg(label),
                                 QStringLiteral("status=Order xml file "), QStringLiteral("status=Sending order xml file "),
                                 QStringLiteral("status=Album order sent !") }) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0);
        if (found >= 0)
            at = found;
    }
    // Its pages and their photo frames are the book's.
    const QJsonArray labPages = kept.value(QStringLiteral("pages")).toArray();
    int labFrames = 0;
    for (const QJsonValue& p : labPages)
        labFrames += p.toObject().value(QStringLiteral("Cadres")).toArray().size();
    EXPECT_EQ(labPages.size(), pageCount) << QJsonDocument(labPages).toJson().left(2000).toStdString();
    EXPECT_GE(labFrames, photoFrames);
}

// A customer who pays by card orders prints and a photo book. The lab takes
// the prints' post and its answer is lost; sent again, the lab holds an order
// of that second unfiled, which nothing the kiosk reads back tells from
// another kiosk's post: the prints are held, posted neither again nor
// confirmed; the book goes. The customer reads that his order is kept for the
// staff, then is offered the card payment of what the lab has, as for any
// order (left unpaid, he is back at the recap with his order).
TEST_F(BookSendRoadTest, ThePartsThatWentOfAnOrderHeldInPartAreOfferedTheCardPayment)
{
    bookroad::cardCustomerSet(fSim);
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    QTemporaryDir stick;
    QString left;
    ASSERT_NO_FATAL_FAILURE(bookroad::heldInPartSend(w, fSim, fDemoFiles, QDir(stick.path()), left));
    TPrintOrder* order = w.GetOrder();
    const auto boxText = [&] { return bookroad::boxShownText(w); };
    EXPECT_EQ(boxText().toStdString(),
              OrderingText("Your order could not be sent completely. It is kept at the kiosk: please ask the staff.")
                  .Text()
                  .toStdString());
    QTest::mouseClick(MainNaviTest::visibleButton(&w, "ButtonMsgBox1"), Qt::LeftButton);
    // The payment of what went.
    ASSERT_TRUE(waitFor([&] { return boxText().contains(QStringLiteral("redirected")); })) << shown(w);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.grab().save(QStringLiteral("/tmp/shots/order-held-pay-what-went.png"));
    const QJsonObject orders = storedOrders(fSim);
    ASSERT_EQ(orders.size(), 2) << "each part at the lab once";
    for (const QJsonValue& v : orders) {
        const QJsonObject kept = v.toObject();
        if (kept.value(QStringLiteral("operation")).toString() == QLatin1String("AddOrderAlbum")) {
            EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC", "CRE" }));
            EXPECT_EQ(kept.value(QStringLiteral("Id")).toInt(), order->FirstCmdId()) << "the payment's order";
        } else {
            EXPECT_EQ(kept.value(QStringLiteral("status_history")).toArray(), QJsonArray({ "ECC" })) << "held";
        }
    }
    // Left unpaid: back where the send was asked, the order kept.
    w.popupCloseAll();
    ASSERT_TRUE(waitFor([&] { return currentTab(w) != S::TCtrlImgSend.TabName() && w.toolBar()->isEnabled(); }))
        << shown(w);
    EXPECT_EQ(left, currentTab(w));
    EXPECT_EQ(w.GetOrder(), order);
    EXPECT_TRUE(order->SendProgress().AnyHeld());
}

TEST_F(BookSendRoadTest, ACalendarFromTheDemonstrationSetReachesTheLabWithItsFrames)
{
    SendNavi w(fCfg.get(), World());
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

// A greeting card (the shop's classic card is French) and a designer
// print, each filled with the demonstration photos: the lab takes the order
// on the page of the template it was designed on (the card's product size
// names its paper in the other orientation), and every photo placed is in a
// frame of that page.
TEST_F(BookSendRoadTest, ACardAndADesignerPrintReachTheLabOnTheirTemplatesPage)
{
    struct Case {
        const char* name;
        const char* language;
        THomeButton* TCtrlTileChoiceHomeProducts::*family;
        int width, height; // the template's page, in millimetres
    } cases[] = {
        { "card", "fr", &TCtrlTileChoiceHomeProducts::ButtonHomeCards, 105, 148 },
        { "designer print", "en", &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints, 300, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::labServiceControl(fSim, { { "cmd", "reset" } });
        sendroads::shopSetUp(fSim, *fCfg);
        fCfg->SetLanguage(QString::fromLatin1(c.language));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        TTemplateProduct* card = nullptr;
        ASSERT_NO_FATAL_FAILURE(bookroad::cardChoose(w, c.family, card));
        auto cards = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);
        ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, card, fDemoFiles));
        cards->autofillUserFramesToDo();
        w.orderChanged();
        // The editor fills the frames as the selection asked.
        QPushButton* next = nullptr;
        ASSERT_TRUE(waitFor([&] { return (next = visibleButton(&w, "btnSelectImageCommonPlaceOrder")) != nullptr; }));
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlSelectImageCommon));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCard)) << shown(w);
        int pageCount = 0, photoFrames = 0;
        photoFramesCount(card, pageCount, photoFrames);
        ASSERT_GT(photoFrames, 0);

        const QJsonObject kept = sendChecked(w);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(kept.value(QStringLiteral("operation")).toString(), QStringLiteral("AddOrderTemplate"));
        EXPECT_EQ(kept.value(QStringLiteral("page")).toArray(), QJsonArray({ c.width, c.height }))
            << "the page of the template, in its orientation";
        const QJsonArray labFrames
            = kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("TemplateCadres")).toArray();
        EXPECT_GE(labFrames.size(), photoFrames) << QJsonDocument(labFrames).toJson().left(2000).toStdString();
        for (const QJsonValue& v : labFrames) {
            const QJsonObject f = v.toObject();
            EXPECT_LE(f.value(QStringLiteral("X")).toDouble() + f.value(QStringLiteral("Largeur")).toDouble(),
                      c.width + 0.5);
            EXPECT_LE(f.value(QStringLiteral("Y")).toDouble() + f.value(QStringLiteral("Hauteur")).toDouble(),
                      c.height + 0.5);
        }
    }
}

// A picture reduced to a few pixels after a centre cut to the given aspect
// (width over height): the rendered print of a photo in a frame that it
// fills, and the photo itself, reduce to nearly the same pixels.
QImage printSignature(const QImage& picture, double aspect)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    QRect cut = src.rect();
    if (double(cut.width()) / cut.height() > aspect) {
        const int w = int(cut.height() * aspect);
        cut = QRect((cut.width() - w) / 2, 0, w, cut.height());
    } else {
        const int h = int(cut.width() / aspect);
        cut = QRect(0, (cut.height() - h) / 2, cut.width(), h);
    }
    return src.copy(cut).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double signatureDistance(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (a.width() * a.height() * 3);
}

// The demonstration photo (by its name) that a print shows: the nearest
// of them all once both are reduced.
QString photoShown(const QString& printFile, const std::map<QString, QImage>& photos)
{
    // The prints travel scrambled for the lab.
    QImage print(printFile);
    if (print.isNull())
        print = QImage::fromData(TAppTools::LoadByteArrayFromCryptedFile(printFile));
    if (print.isNull() || photos.empty())
        return QString();
    const double aspect = double(print.width()) / print.height();
    const QImage printed = printSignature(print, aspect);
    QString best;
    double bestDistance = 1e9;
    for (const auto& [name, photo] : photos) {
        const double d = signatureDistance(printed, printSignature(photo, aspect));
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    return best;
}

// What the lab must receive of a photo book: its customizable pages in
// order, each with its background and the frames that go to the lab.
struct SentFrame {
    QRectF mm;
    QString photo; // the name of its photo, empty for other frames
};
struct SentPage {
    int number = 0;
    qint32 background = 0;
    std::vector<SentFrame> frames;
};

std::vector<SentPage> bookAsSent(TAlbumProduct* book)
{
    std::vector<SentPage> out;
    IArcList<TCustomizedPageBase*> pages = book->GetPagesList();
    for (int i = 0; i < pages->GetCount(); ++i) {
        TCustomizedPageBase* page = pages->GetItem(i);
        if (!page->IsCustomizable())
            continue;
        SentPage p;
        p.number = page->PageNumForLab();
        if (auto* albumPage = dynamic_cast<TCustomizedAlbumPageBase*>(page); albumPage && albumPage->BgAlbum())
            p.background = albumPage->BgAlbum()->Id();
        for (TCustomizedFrame* f : page->CustomizedFrameList()) {
            if (!f->isToSendToLumlab())
                continue;
            EXPECT_FALSE(f->HasClipartFrame()) << "no clip-art border on this road";
            const bool photo = f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid();
            p.frames.push_back({ f->RectInMm(), photo ? f->Image()->ImageLabel() : QString() });
        }
        out.push_back(std::move(p));
    }
    return out;
}

TCustomizedFrame* firstPhotoFrame(TCustomizedPageBase* page)
{
    for (TCustomizedFrame* f : page->CustomizedFrameList())
        if (f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid())
            return f;
    return nullptr;
}

// The customer designs the book in its editor: a spread opened from the
// overview, the photo of the right page swapped with the photo of the left
// page through the swap tool, the left page given another background from
// the background grid; back in the overview the book is sent. The lab holds
// exactly the book's pages and frames: each frame's print shows the photo
// the book has there (the swapped ones included), each page names its
// background, and the changed page names the chosen one, whose picture is
// the one the grid showed.
TEST_F(BookSendRoadTest, APhotoBookDesignedInItsEditorReachesTheLabWithItsSwappedPhotosAndItsNewBackground)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    QPointer<TZebguiOverviewAlbumList> list;
    ASSERT_NO_FATAL_FAILURE(bookOverviewReady(w, book, list));

    // A spread whose two pages hold two different photos.
    IArcList<TCustomizedPageBase*> pages = book->GetPagesList();
    int spread = -1;
    for (int b = 2; spread < 0 && b + 2 < pages->GetCount(); b += 2) {
        TCustomizedFrame* l = firstPhotoFrame(pages->GetItem(b - 1));
        TCustomizedFrame* r = firstPhotoFrame(pages->GetItem(b));
        if (l && r && l->Image()->ImageLabel() != r->Image()->ImageLabel())
            spread = b;
    }
    ASSERT_GT(spread, 0) << "the filled book has a spread of two photos";
    TCustomizedPageBase* leftPage = pages->GetItem(spread - 1);
    TCustomizedPageBase* rightPage = pages->GetItem(spread);
    TCustomizedFrame* left = firstPhotoFrame(leftPage);
    TCustomizedFrame* right = firstPhotoFrame(rightPage);
    TOrderImageBase* leftPhoto = left->Image();
    TOrderImageBase* rightPhoto = right->Image();
    // The order is freed once sent: what is checked afterwards is copied.
    const QString leftLabel = leftPhoto->ImageLabel();
    const QString rightLabel = rightPhoto->ImageLabel();
    const int leftNumber = leftPage->PageNumForLab();
    const int rightNumber = rightPage->PageNumForLab();

    // The spread touched in the overview (its left half) opens the editor.
    auto item = list->RootFolder()->itemByPath(QStringLiteral("%1").arg(spread + 1, 2, 10, QLatin1Char('0')), vf_required);
    const QRectF r = list->contentToViewport(item->FinalViewRect(vrt_Item));
    ASSERT_TRUE(list->viewport()->rect().contains(r.center().toPoint())) << "the spread is on screen";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPointF(r.left() + r.width() * 0.3, r.center().y()).toPoint());
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignAlbum)) << shown(w);
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->CurrentPageIndex(), spread);
    auto* panel = static_cast<TPanelDoublePageFrame*>(editor->PanelPageFrame());
    TZebguiCustomizedPage* leftCanvas = panel->CtrlCustomizedPageLeft();
    TZebguiCustomizedPage* rightCanvas = panel->CtrlCustomizedPage();
    ASSERT_EQ(leftCanvas->CurrentPage(), leftPage);
    ASSERT_EQ(rightCanvas->CurrentPage(), rightPage);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    // The editor drawn as the customer sees it: the image strip lists the
    // book's photos and the page strip shows the spreads.
    QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = editor->listViewImages();
    QPointer<TZebguiOverviewAlbumList> spreads = editor->pageStrip();
    ASSERT_TRUE(strip && spreads);
    const bool drawn = waitFor([&] {
        return !strip || !spreads
            || (!strip->isLayoutPending() && !strip->paintedElements().empty() && !spreads->isLayoutPending()
                && !spreads->paintedElements().empty());
    }, 30000);
    // The thumbnails come from the photo-source bitmap queue.
    auto source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    EXPECT_TRUE(waitFor([&] {
        auto* q = dynamic_cast<TThreadTaskQueueWithoutThread*>(source ? source->bitmapTaskQueue() : nullptr);
        return !q || (!q->hasTasks() && !q->Busy());
    }, 60000)) << "the editor's pictures are built";
    w.grab().save(QStringLiteral("/tmp/shots/road_design_1_open.png"));
    ASSERT_TRUE(strip && spreads) << shown(w);
    EXPECT_TRUE(drawn) << "image strip: " << strip->RootFolder()->GetCount() << " photos, "
                       << strip->paintedElements().size() << " painted; page strip: "
                       << spreads->RootFolder()->GetCount() << " spreads, " << spreads->paintedElements().size()
                       << " painted";
    EXPECT_EQ(strip->RootFolder()->GetCount(), fDemoFiles) << "the strip lists every photo of the book";

    // The right photo touched, the swap tool, then the left photo.
    QTest::mouseClick(rightCanvas, Qt::LeftButton, Qt::NoModifier, rightCanvas->FrameRectInPx(right).center().toPoint());
    ASSERT_TRUE(waitFor([&] { return editor->frameSelected() == right; })) << shown(w);
    QPushButton* swap = nullptr;
    ASSERT_TRUE(waitFor([&] {
        swap = w.findChild<QPushButton*>(QStringLiteral("ButtonSwapImage"));
        return swap && swap->isVisible() && swap->isEnabled();
    })) << "the swap tool is offered for the selected photo";
    QTest::mouseClick(swap, Qt::LeftButton);
    ASSERT_EQ(rightCanvas->swapFrameSource(), right);
    w.grab().save(QStringLiteral("/tmp/shots/road_design_2_swapping.png"));
    QTest::mouseClick(leftCanvas, Qt::LeftButton, Qt::NoModifier, leftCanvas->FrameRectInPx(left).center().toPoint());
    ASSERT_EQ(left->Image(), rightPhoto) << "the left page took the right page's photo";
    ASSERT_EQ(right->Image(), leftPhoto) << "and the right page the left page's";
    EXPECT_EQ(rightCanvas->swapFrameSource(), nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_design_3_swapped.png"));

    // Another background for the left page (its photo is selected), from
    // the background grid.
    ASSERT_EQ(editor->pageSelected(), leftPage);
    auto* leftAlbumPage = dynamic_cast<TCustomizedAlbumPageBase*>(leftPage);
    ASSERT_NE(leftAlbumPage, nullptr);
    const qint32 backgroundBefore = leftAlbumPage->BgAlbum() ? leftAlbumPage->BgAlbum()->Id() : 0;
    auto* category = w.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryBackground"));
    ASSERT_NE(category, nullptr);
    ASSERT_TRUE(category->isVisible() && category->isEnabled());
    QTest::mouseClick(category, Qt::LeftButton);
    QPointer<TZebguiAlbumBackground> grid = editor->backgroundGrid();
    ASSERT_TRUE(grid && grid->isVisible()) << "the background category shows its grid";
    int chosenIndex = -1;
    for (int i = 0; chosenIndex < 0 && i < grid->thumbCount(); ++i)
        if (editor->bgAlbumByIndex(i)->BackgroundAlbum()->Id() != backgroundBefore)
            chosenIndex = i;
    ASSERT_GE(chosenIndex, 0) << "the book's range offers another background";
    TBgAlbumData* chosen = editor->bgAlbumByIndex(chosenIndex);
    const qint32 chosenId = chosen->BackgroundAlbum()->Id();
    ASSERT_NE(chosen->BackgroundAlbum()->Image(), nullptr);
    const qint32 chosenPicture = chosen->BackgroundAlbum()->Image()->VignetteId();
    grid->bringToView(chosenIndex);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(chosenIndex).center().toPoint());
    ASSERT_TRUE(waitFor([&] {
        return leftAlbumPage->BgAlbum() && leftAlbumPage->BgAlbum()->Id() == chosenId && !editor->backgroundTaskWaiting();
    })) << shown(w);
    TCustomizedFrame* backgroundFrame = nullptr;
    for (TCustomizedFrame* f : leftPage->CustomizedFrameList())
        if (f->TypeFrame() == TTypeFrame::FrameBackground)
            backgroundFrame = f;
    ASSERT_NE(backgroundFrame, nullptr);
    EXPECT_EQ(backgroundFrame->Image(), chosen->Image()) << "the page shows the chosen background";
    EXPECT_EQ(left->Image(), rightPhoto) << "the photos stay where the customer put them";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_design_4_background.png"));

    // Back to the overview, then the order is sent.
    QTest::mouseClick(editor->buttonCompleteProduct(), Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlOverviewAlbum)) << shown(w);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
    const std::vector<SentPage> expected = bookAsSent(book);
    std::map<QString, QImage> photos;
    QDirIterator files(QStringLiteral(KIOSK_DEMO_SET_DIR), { QStringLiteral("*.jpg") }, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // A print is matched by a 24-pixel signature: a small copy of each
        // photo gives the same one, without scaling the whole picture again
        // for every print.
        photos[QFileInfo(file).completeBaseName()] = QImage(file).scaled(240, 240, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation);
    }
    ASSERT_EQ(int(photos.size()), fDemoFiles);

    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(HasFailure());
    const QString numero = kept.value(QStringLiteral("Numero")).toString();
    const QDir folder(fSim.folder() + QLatin1Char('/') + numero);
    const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
    const QJsonArray labPages = kept.value(QStringLiteral("pages")).toArray();
    ASSERT_EQ(labPages.size(), int(expected.size()));
    int photosChecked = 0;
    for (int i = 0; i < labPages.size(); ++i) {
        const QJsonObject labPage = labPages.at(i).toObject();
        const SentPage& page = expected[i];
        SCOPED_TRACE(QStringLiteral("page %1").arg(page.number).toStdString());
        EXPECT_EQ(labPage.value(QStringLiteral("NumeroPage")).toInt(), page.number);
        EXPECT_EQ(labPage.value(QStringLiteral("FondAlbumId")).toInt(), page.background);
        const QJsonArray cadres = labPage.value(QStringLiteral("Cadres")).toArray();
        if (page.frames.empty()) {
            EXPECT_EQ(cadres.size(), 1) << "a page without frame holds one empty record";
            continue;
        }
        ASSERT_EQ(cadres.size(), int(page.frames.size()));
        for (int k = 0; k < cadres.size(); ++k) {
            const QJsonObject cadre = cadres.at(k).toObject();
            const SentFrame& frame = page.frames[k];
            SCOPED_TRACE(QStringLiteral("frame %1").arg(k).toStdString());
            EXPECT_NEAR(cadre.value(QStringLiteral("X")).toDouble(), frame.mm.x(), 0.01);
            EXPECT_NEAR(cadre.value(QStringLiteral("Y")).toDouble(), frame.mm.y(), 0.01);
            EXPECT_NEAR(cadre.value(QStringLiteral("Largeur")).toDouble(), frame.mm.width(), 0.01);
            EXPECT_NEAR(cadre.value(QStringLiteral("Hauteur")).toDouble(), frame.mm.height(), 0.01);
            const int line = cadre.value(QStringLiteral("CmdLignId")).toInt(-1);
            ASSERT_TRUE(line >= 0 && line < lines.size());
            if (frame.photo.isEmpty())
                continue;
            const QString file = folder.filePath(lines.at(line).toObject().value(QStringLiteral("Image")).toString());
            EXPECT_EQ(photoShown(file, photos), frame.photo) << file.toStdString();
            ++photosChecked;
        }
    }
    EXPECT_GT(photosChecked, 2);
    // The swapped photos at the lab, and the changed background.
    const auto pageAtLab = [&](int number) {
        for (const QJsonValue& p : labPages)
            if (p.toObject().value(QStringLiteral("NumeroPage")).toInt() == number)
                return p.toObject();
        return QJsonObject();
    };
    const QJsonObject labLeft = pageAtLab(leftNumber);
    const QJsonObject labRight = pageAtLab(rightNumber);
    ASSERT_FALSE(labLeft.isEmpty());
    ASSERT_FALSE(labRight.isEmpty());
    EXPECT_EQ(labLeft.value(QStringLiteral("FondAlbumId")).toInt(), chosenId);
    const auto photoOfFirstPhotoFrame = [&](const QJsonObject& labPage, const SentPage& page) {
        const QJsonArray cadres = labPage.value(QStringLiteral("Cadres")).toArray();
        for (int k = 0; k < int(page.frames.size()) && k < cadres.size(); ++k)
            if (!page.frames[k].photo.isEmpty()) {
                const int line = cadres.at(k).toObject().value(QStringLiteral("CmdLignId")).toInt();
                return photoShown(folder.filePath(lines.at(line).toObject().value(QStringLiteral("Image")).toString()), photos);
            }
        return QString();
    };
    for (const SentPage& page : expected) {
        if (page.number == leftNumber)
            EXPECT_EQ(photoOfFirstPhotoFrame(labLeft, page), rightLabel) << "the left page's print";
        if (page.number == rightNumber)
            EXPECT_EQ(photoOfFirstPhotoFrame(labRight, page), leftLabel) << "the right page's print";
    }
    // The background the lab knows by that id has the picture the grid showed.
    const QJsonArray labBackgrounds = testsupport::labServiceControl(fSim, { { "cmd", "data" } })
                                          .value(QStringLiteral("data")).toObject()
                                          .value(QStringLiteral("shop")).toObject()
                                          .value(QStringLiteral("backgrounds")).toArray();
    int labPicture = 0;
    for (const QJsonValue& b : labBackgrounds)
        if (b.toObject().value(QStringLiteral("Id")).toInt() == chosenId)
            labPicture = b.toObject().value(QStringLiteral("Image")).toObject().value(QStringLiteral("VignetteId")).toInt();
    EXPECT_EQ(labPicture, chosenPicture);
}

// The mean colour of a print, over its pixels that are not transparent.
QColor printColour(const QString& printFile)
{
    QImage print(printFile);
    if (print.isNull())
        print = QImage::fromData(TAppTools::LoadByteArrayFromCryptedFile(printFile));
    print = print.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < print.height(); ++y)
        for (int x = 0; x < print.width(); ++x) {
            const QRgb p = print.pixel(x, y);
            if (qAlpha(p) < 128)
                continue;
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// A clip-art of the shop tapped in the editor's clip-art category lands on
// the selected page, in the order, and at the lab as a frame of its own
// whose print is the clip-art's picture.
TEST_F(BookSendRoadTest, AClipartTappedInTheEditorReachesTheLabOnItsPage)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(editorOnSecondSpread(w, book, editor));
    IArcList<TCustomizedPageBase*> pages = book->GetPagesList();
    TCustomizedPageBase* page = pages->GetItem(4);
    const int framesBefore = int(page->CustomizedFrameList().Count());

    auto* category = w.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryClipart"));
    ASSERT_TRUE(category && category->isVisible() && category->isEnabled());
    QTest::mouseClick(category, Qt::LeftButton);
    QPointer<TZebguiClipart> grid = editor->clipartGrid();
    ASSERT_TRUE(grid && grid->isVisible()) << "the clip-art category shows its grid";
    // The shop's decorations less the border kept out of the clip-arts.
    ASSERT_EQ(grid->thumbCount(), 2);
    int heart = -1;
    for (int i = 0; i < grid->thumbCount(); ++i)
        if (static_cast<TClipartObj*>(editor->clipartAt(i).get())->Id() == QStringLiteral("heart.png"))
            heart = i;
    ASSERT_GE(heart, 0);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_clipart_1_grid.png"));
    grid->bringToView(heart);
    // The shop's picture is not in the kiosk's cache yet: the tap has it
    // fetched from the lab and the clip-art lands once it is there.
    const QString heartFile = QDir(fCfg->CalcCacheScrapPath()).filePath(QStringLiteral("heart.png"));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(heart).center().toPoint());
    ASSERT_TRUE(waitFor([&] { return int(page->CustomizedFrameList().Count()) == framesBefore + 1; })) << shown(w);
    EXPECT_TRUE(QFileInfo::exists(heartFile));
    TCustomizedFrame* clip = page->CustomizedFrameList().Last();
    ASSERT_NE(clip->Image(), nullptr);
    EXPECT_TRUE(clip->Image()->IsImageScrap());
    EXPECT_EQ(editor->frameSelected(), clip);
    EXPECT_TRUE(clip->isToSendToLumlab());
    const QRectF clipMm = clip->RectInMm();
    const int pageNumber = page->PageNumForLab();
    // The grid's thumbnails and the page drawn before the screenshot.
    auto* bitmaps = dynamic_cast<TThreadTaskQueueWithoutThread*>(editor->bitmapTaskQueue());
    ASSERT_NE(bitmaps, nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !bitmaps->hasTasks() && !bitmaps->hasTaskInProgress(); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_clipart_2_placed.png"));

    QTest::mouseClick(editor->buttonCompleteProduct(), Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlOverviewAlbum)) << shown(w);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); })) << shown(w);
    const std::vector<SentPage> expected = bookAsSent(book);
    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(HasFailure());
    const QDir folder(fSim.folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString());
    const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
    QJsonObject labPage;
    for (const QJsonValue& p : kept.value(QStringLiteral("pages")).toArray())
        if (p.toObject().value(QStringLiteral("NumeroPage")).toInt() == pageNumber)
            labPage = p.toObject();
    ASSERT_FALSE(labPage.isEmpty());
    const QJsonArray cadres = labPage.value(QStringLiteral("Cadres")).toArray();
    const SentPage* sent = nullptr;
    for (const SentPage& sp : expected)
        if (sp.number == pageNumber)
            sent = &sp;
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(cadres.size(), int(sent->frames.size())) << "the page's frames, the clip-art among them";
    EXPECT_EQ(sent->frames.back().mm, clipMm) << "the clip-art is the page's top frame";
    // The clip-art is the page's top frame.
    const QJsonObject last = cadres.at(cadres.size() - 1).toObject();
    EXPECT_NEAR(last.value(QStringLiteral("X")).toDouble(), clipMm.x(), 0.01);
    EXPECT_NEAR(last.value(QStringLiteral("Y")).toDouble(), clipMm.y(), 0.01);
    EXPECT_NEAR(last.value(QStringLiteral("Largeur")).toDouble(), clipMm.width(), 0.01);
    EXPECT_NEAR(last.value(QStringLiteral("Hauteur")).toDouble(), clipMm.height(), 0.01);
    const int line = last.value(QStringLiteral("CmdLignId")).toInt(-1);
    ASSERT_TRUE(line >= 0 && line < lines.size());
    const QColor colour = printColour(folder.filePath(lines.at(line).toObject().value(QStringLiteral("Image")).toString()));
    // The heart is crimson (220, 20, 60).
    EXPECT_NEAR(colour.red(), 220, 25) << colour.name().toStdString();
    EXPECT_NEAR(colour.green(), 20, 25) << colour.name().toStdString();
    EXPECT_NEAR(colour.blue(), 60, 25) << colour.name().toStdString();
}

// The program in its mobile design (a customer's account, not a shop's
// kiosk, whose design is always the kiosk's): the editor hides its tool
// column, and the "Add Clipart" button of its "More" bar opens the clip-art
// popup. A clip-art tapped there (its picture still at the lab) lands on the
// selected page and in the book, and the popup closes.
TEST_F(BookSendRoadTest, AClipartOfTheMobileAddClipartPopupLandsOnTheSelectedPage)
{
    phoneShopSetUp();
    SendNavi w(fCfg.get(), World());
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(phoneEditorOpen(w, book, editor));
    IArcList<TCustomizedPageBase*> pages = book->GetPagesList();
    TCustomizedPageBase* page = pages->GetItem(4);
    const int framesBefore = int(page->CustomizedFrameList().Count());
    const int facingBefore = int(pages->GetItem(3)->CustomizedFrameList().Count());
    auto* category = w.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryClipart"));
    EXPECT_TRUE(!category || !category->isVisible()) << "the mobile design has no tool column";

    auto* more = w.findChild<QPushButton*>(QStringLiteral("ButtonMoreMobile"));
    ASSERT_TRUE(more && more->isVisible() && more->isEnabled()) << shown(w);
    QTest::mouseClick(more, Qt::LeftButton);
    auto* add = w.findChild<QPushButton*>(QStringLiteral("ButtonAddClipartMobile"));
    ASSERT_TRUE(add && add->isVisible() && add->isEnabled()) << shown(w);
    QTest::mouseClick(add, Qt::LeftButton);
    std::shared_ptr<TCtrlPopupChangeClipart> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = w.Popups().Count() == 1 ? std::dynamic_pointer_cast<TCtrlPopupChangeClipart>(w.popupShownGet(0)) : nullptr;
        return popup && popup->CtrlClipart() && popup->CtrlClipart()->isVisible();
    })) << shown(w);
    QPointer<TZebguiClipart> grid = popup->CtrlClipart();
    ASSERT_EQ(grid->thumbCount(), 2);
    int heart = -1;
    for (int i = 0; i < grid->thumbCount(); ++i)
        if (static_cast<TClipartObj*>(editor->clipartAt(i).get())->Id() == QStringLiteral("heart.png"))
            heart = i;
    ASSERT_GE(heart, 0);
    auto* bitmaps = dynamic_cast<TThreadTaskQueueWithoutThread*>(editor->bitmapTaskQueue());
    ASSERT_NE(bitmaps, nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !bitmaps->hasTasks() && !bitmaps->hasTaskInProgress(); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_clipart_mobile_1_popup.png"));

    grid->bringToView(heart);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(heart).center().toPoint());
    ASSERT_TRUE(waitFor([&] {
        return int(page->CustomizedFrameList().Count()) == framesBefore + 1 && w.Popups().Count() == 0;
    })) << shown(w);
    EXPECT_FALSE(popup->Opened());
    TCustomizedFrame* clip = page->CustomizedFrameList().Last();
    ASSERT_NE(clip->Image(), nullptr);
    EXPECT_EQ(clip->Image()->ImageID(), QStringLiteral("scrap:\\heart.png"));
    EXPECT_TRUE(book->IsImageUsed(clip->Image())) << "the book holds the clip-art's picture";
    EXPECT_EQ(editor->frameSelected(), clip);
    EXPECT_TRUE(clip->isToSendToLumlab());
    EXPECT_EQ(int(pages->GetItem(3)->CustomizedFrameList().Count()), facingBefore) << "the facing page is untouched";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !bitmaps->hasTasks() && !bitmaps->hasTaskInProgress(); }));
    w.grab().save(QStringLiteral("/tmp/shots/road_clipart_mobile_2_placed.png"));
}

// The program in its mobile design: the editor's tool bar turns the book's
// pages one at a time ("Next Page", "Previous Page"), the page strip
// scrolls sideways to the page asked, and a frame of that page is selected.
TEST_F(BookSendRoadTest, ThePhoneTurnsTheBooksPagesFromTheEditorsToolBar)
{
    phoneShopSetUp();
    SendNavi w(fCfg.get(), World());
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(phoneEditorOpen(w, book, editor));
    IArcList<TCustomizedPageBase*> pages = book->GetPagesList();
    QPushButton* next = editor->buttonNext();
    QPushButton* back = editor->buttonBack();
    ASSERT_TRUE(next && back && next->isVisible() && back->isVisible()) << shown(w);
    EXPECT_EQ(next->text(), LangTexts::Design::NextPage.Text());
    EXPECT_EQ(back->text(), LangTexts::Design::PreviousPage.Text());
    QScrollArea* strip = editor->horzScrollBoxPageMobile();
    ASSERT_NE(strip, nullptr);
    auto inView = [&](TCustomizedPageBase* page) {
        TZebguiCustomizedPage* canvas = editor->pageControlFromPage(page);
        if (!canvas || !canvas->isVisible())
            return false;
        const QRect view(strip->viewport()->mapToGlobal(QPoint(0, 0)), strip->viewport()->size());
        const QRect c(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        return view.intersected(c).width() >= std::min(c.width(), view.width() - 20);
    };
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && inView(pages->GetItem(4)); })) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/road_phone_paging_1_page5.png"));

    struct Step {
        QPushButton* button;
        int index; // page index shown and selected
    };
    const Step steps[] = { { next, 5 }, { next, 6 }, { back, 5 }, { back, 4 }, { back, 3 } };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        ASSERT_TRUE(s.button->isEnabled());
        QTest::mouseClick(s.button, Qt::LeftButton);
        TCustomizedPageBase* page = pages->GetItem(s.index);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && inView(page); })) << shown(w);
        EXPECT_EQ(editor->CurrentSubPageIndex(), s.index);
        ASSERT_NE(editor->frameSelected(), nullptr) << "a frame of the page asked is selected";
        EXPECT_EQ(editor->frameSelected()->Page(), page);
    }
    w.grab().save(QStringLiteral("/tmp/shots/road_phone_paging_2_page4.png"));
    // Back to the front cover: Previous Page goes no further.
    while (back->isEnabled()) {
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    }
    EXPECT_EQ(editor->CurrentPageIndex(), 0);
    EXPECT_TRUE(inView(pages->GetItem(0)));
    EXPECT_TRUE(next->isEnabled());
    w.grab().save(QStringLiteral("/tmp/shots/road_phone_paging_3_cover.png"));
}

} // namespace

namespace {

// The rendered files of the text frames of an order the lab holds, in the
// order of its frames: each decoded picture (the prints travel scrambled)
// with its frame's size.
std::vector<QImage> labTextPrints(testsupport::LabSim& sim, const QJsonObject& kept)
{
    QJsonArray frames;
    if (kept.value(QStringLiteral("operation")).toString() == QLatin1String("AddOrderAlbum"))
        for (const QJsonValue& p : kept.value(QStringLiteral("pages")).toArray())
            for (const QJsonValue& f : p.toObject().value(QStringLiteral("Cadres")).toArray())
                frames << f;
    else
        frames = kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("TemplateCadres")).toArray();
    const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
    const QDir folder(sim.folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString());
    std::vector<QImage> out;
    for (const QJsonValue& v : frames) {
        const QJsonObject f = v.toObject();
        if (!f.value(QStringLiteral("ZoneTexte")).toBool())
            continue;
        const QString name = lines.at(f.value(QStringLiteral("CmdLignId")).toInt()).toObject().value(QStringLiteral("Image")).toString();
        const QString file = folder.filePath(name);
        QImage print(file);
        if (print.isNull())
            print = QImage::fromData(TAppTools::LoadByteArrayFromCryptedFile(file));
        EXPECT_FALSE(print.isNull()) << file.toStdString();
        out.push_back(print.convertToFormat(QImage::Format_ARGB32));
    }
    return out;
}

} // namespace

// A photo book and a greeting card, each given a text frame in its editor
// ("Summer 2024", typed in the frame), backed up by the kiosk, then sent
// twice: by the kiosk that designed them, and by a kiosk started again on
// the backup (the window rebuilt as the program's restart rebuilds it). The
// lab gets the same text frames, and each text frame's print is the same
// picture either way (not the empty frame's placeholder).
TEST_F(BookSendRoadTest, ATextFrameRestoredFromTheBackupReachesTheLabAsTyped)
{
    enum class Family { Book, Card };
    struct Case {
        const char* name;
        Family family;
        const char* language;
    } cases[] = {
        { "photo book", Family::Book, "en" },
        { "greeting card", Family::Card, "fr" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::labServiceControl(fSim, { { "cmd", "reset" } });
        sendroads::shopSetUp(fSim, *fCfg);
        fCfg->SetLanguage(QString::fromLatin1(c.language));
        const QString backup = fCfg->GetFileOrderBackupPath();
        QFile::remove(backup);
        const QString kept = backup + QStringLiteral(".kept");
        QFile::remove(kept);
        std::vector<QImage> sentAtOnce;
        {
            SendNavi w(fCfg.get(), World());
            ASSERT_NO_FATAL_FAILURE(startKiosk(w));
            TCtrlDesignBase* editor = nullptr;
            if (c.family == Family::Book) {
                TAlbumProduct* book = nullptr;
                ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
                TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->autofillUserFramesToDo();
                ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
                TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->setAskedPageNum(4);
                ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
            } else {
                TTemplateProduct* card = nullptr;
                ASSERT_NO_FATAL_FAILURE(cardDesignOpen(w, card));
            }
            editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
            // "Add text frame", the text typed in the frame's editor.
            auto* text = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
            ASSERT_TRUE(text && text->isVisible() && text->isEnabled()) << shown(w);
            QTest::mouseClick(text, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
            TCustomizedFrame* frame = editor->frameSelected();
            ASSERT_TRUE(frame && frame->isText()) << "a text frame was added";
            QWidget* memo = nullptr;
            ASSERT_TRUE(waitFor([&] {
                memo = w.findChild<QWidget*>(QStringLiteral("MemoFrameText"));
                return memo && memo->isVisible();
            }));
            // What the page draws under the transparent editor while the
            // customer types (the frame's former text must not show there).
            if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS")) {
                memo->hide();
                memo->parentWidget()->grab(memo->geometry()).save(QStringLiteral("/tmp/shots/app_text_under_%1.png").arg(int(c.family)));
                memo->show();
            }
            QTest::keyClicks(memo, QStringLiteral("Summer 2024"));
            if (!qEnvironmentVariableIsEmpty("KIOSK_SHOTS"))
                w.grab().save(QStringLiteral("/tmp/shots/app_text_typing_%1.png").arg(int(c.family)));
            editor->textEditEnd(frame);
            ASSERT_EQ(frame->TextBloc()->Text(), QStringLiteral("Summer 2024"));
            w.orderChanged();
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
            w.grab().save(QStringLiteral("/tmp/shots/app_text_frame_%1.png").arg(int(c.family)));

            // The kiosk's automatic backup; kept for the second life.
            w.OnBackupAuto(true);
            ASSERT_TRUE(QFile::copy(backup, kept));
            const QJsonObject order = sendChecked(w);
            ASSERT_FALSE(order.isEmpty()) << "the lab holds the order";
            sentAtOnce = labTextPrints(fSim, order);
            ASSERT_EQ(sentAtOnce.size(), 1u) << "the lab got the text frame";
        }

        // The program started again on the backup of the first life.
        testsupport::labServiceControl(fSim, { { "cmd", "reset" } });
        sendroads::shopSetUp(fSim, *fCfg);
        QFile::remove(backup);
        ASSERT_TRUE(QFile::copy(kept, backup));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_TRUE(waitFor([&] { return !w.GetOrder()->IsEmpty() && bookroad::settled(w); }, 60000))
            << "the order came back from its backup";
        const QJsonObject order = sendChecked(w);
        ASSERT_FALSE(order.isEmpty()) << "the lab holds the order";
        const std::vector<QImage> sentRestored = labTextPrints(fSim, order);
        ASSERT_EQ(sentRestored.size(), sentAtOnce.size()) << "the restored order keeps its text frame";
        for (size_t i = 0; i < sentRestored.size(); ++i) {
            EXPECT_EQ(sentRestored[i].size(), sentAtOnce[i].size());
            if (sentRestored[i] != sentAtOnce[i]) {
                // Both prints kept in the temporary folder, to see how they differ.
                const QString stem = QDir::temp().filePath(QStringLiteral("textframe_%1_%2_").arg(int(c.family)).arg(QCoreApplication::applicationPid()));
                sentAtOnce[i].save(stem + QStringLiteral("atonce.png"));
                sentRestored[i].save(stem + QStringLiteral("restored.png"));
                ADD_FAILURE() << "the text frame's print is the same picture; both kept as " << stem.toStdString() << "*.png";
            }
        }
        QFile::remove(kept);
    }
}

// The customer types in a text frame and the kiosk dies before he leaves
// it (kill -9, a power cut): what a restart finds is the backup the timed
// backup wrote while he was still typing. That backup holds his text, not
// the new frame's placeholder, and the restored order brings it to the lab
// as the kiosk that designed it would have: a card in German, a designer
// print and a photo book.
TEST_F(BookSendRoadTest, TextStillBeingTypedInAFrameIsInTheTimedBackup)
{
    struct Case {
        const char* name;
        THomeButton* TCtrlTileChoiceHomeProducts::*family; // null: a photo book
        const char* language;
        const char* typed;
    } cases[] = {
        { "greeting card", &TCtrlTileChoiceHomeProducts::ButtonHomeCards, "de", "Absturz 1" },
        { "designer print", &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints, "en", "Poster Text" },
        { "photo book", nullptr, "fr", "Vacances 2024" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::labServiceControl(fSim, { { "cmd", "reset" } });
        sendroads::shopSetUp(fSim, *fCfg);
        fCfg->SetLanguage(QString::fromLatin1(c.language));
        // The timed backup as a kiosk runs it, every second.
        fCfg->SetBackupAutoDelayS(1);
        const QString typed = QString::fromUtf8(c.typed);
        const QString backup = fCfg->GetFileOrderBackupPath();
        const QString kept = backup + QStringLiteral(".killed");
        QFile::remove(backup);
        QFile::remove(kept);
        std::vector<QImage> sentAtOnce;
        QString placeholder;
        {
            SendNavi w(fCfg.get(), World());
            ASSERT_NO_FATAL_FAILURE(startKiosk(w));
            if (c.family) {
                TTemplateProduct* product = nullptr;
                ASSERT_NO_FATAL_FAILURE(cardDesignOpen(w, product, c.family));
            } else {
                TAlbumProduct* book = nullptr;
                ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
                TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->autofillUserFramesToDo();
                ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
                TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w)->setAskedPageNum(4);
                ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
            }
            auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
            auto* text = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
            ASSERT_TRUE(text && text->isVisible() && text->isEnabled()) << shown(w);
            QTest::mouseClick(text, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
            TCustomizedFrame* frame = editor->frameSelected();
            ASSERT_TRUE(frame && frame->isText()) << "a text frame was added";
            placeholder = frame->TextBloc()->Text();
            QTextEdit* memo = nullptr;
            ASSERT_TRUE(waitFor([&] {
                memo = w.findChild<QTextEdit*>(QStringLiteral("MemoFrameText"));
                return memo && memo->isVisible();
            }));
            QTest::keyClicks(memo, typed);
            ASSERT_EQ(memo->toPlainText(), typed);

            // The timed backup holds the text while the frame is still
            // being typed in: what a kill -9 now leaves on the disk.
            ASSERT_TRUE(waitFor([&] { return testsupport::readAll(backup).contains(typed.toUtf8()); }, 30000))
                << "the timed backup took the text being typed";
            ASSERT_TRUE(memo->isVisible() && memo->parentWidget()) << "the typing has not ended";
            ASSERT_TRUE(QFile::copy(backup, kept));
            EXPECT_FALSE(testsupport::readAll(kept).contains(placeholder.toUtf8())) << "the placeholder is gone";

            // What the lab gets when the customer leaves the frame and orders.
            editor->textEditEnd(frame);
            ASSERT_EQ(frame->TextBloc()->Text(), typed);
            const QJsonObject order = sendChecked(w);
            ASSERT_FALSE(order.isEmpty()) << "the lab holds the order";
            sentAtOnce = labTextPrints(fSim, order);
            ASSERT_EQ(sentAtOnce.size(), 1u) << "the lab got the text frame";
        }

        // The kiosk started again on what the killed one left.
        testsupport::labServiceControl(fSim, { { "cmd", "reset" } });
        sendroads::shopSetUp(fSim, *fCfg);
        QFile::remove(backup);
        ASSERT_TRUE(QFile::copy(kept, backup));
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_TRUE(waitFor([&] { return !w.GetOrder()->IsEmpty() && bookroad::settled(w); }, 60000))
            << "the order came back from its backup";
        QStringList texts;
        auto textsOf = [&](TProduct* p) {
            for (int i = 0; p->GetPagesList() && i < p->GetPagesList()->GetCount(); ++i)
                for (TCustomizedFrame* f : p->GetPagesList()->GetItem(i)->CustomizedFrameList())
                    if (f->isText() && f->TextBloc())
                        texts << f->TextBloc()->Text();
        };
        for (TTemplateProduct* p : w.GetOrder()->TemplatesProducts())
            textsOf(p);
        for (TAlbumProduct* p : w.GetOrder()->AlbumsProducts())
            textsOf(p);
        EXPECT_EQ(texts, QStringList { typed }) << "the restored frame holds the text, not \""
                                                << placeholder.toStdString() << "\"";
        const QJsonObject order = sendChecked(w);
        ASSERT_FALSE(order.isEmpty()) << "the lab holds the order";
        const std::vector<QImage> sentRestored = labTextPrints(fSim, order);
        ASSERT_EQ(sentRestored.size(), 1u) << "the restored order keeps its text frame";
        EXPECT_TRUE(sentRestored.front() == sentAtOnce.front()) << "the lab's print of the frame is the text typed";
        QFile::remove(kept);
        fCfg->SetBackupAutoDelayS(0);
    }
}

namespace {

// How dark a picture is over white paper: the sum, over its pixels, of the
// ink laid down (0 for white, 255 for black).
struct InkMeasure {
    double total = 0;
    // Bands of rows holding ink, top to bottom (a line of text each).
    int bands = 0;
    // The ink's bounding box.
    QRect box;
};

InkMeasure inkOf(const QImage& picture)
{
    QImage paper(picture.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter p(&paper);
        p.drawImage(0, 0, picture);
    }
    InkMeasure m;
    bool inBand = false;
    for (int y = 0; y < paper.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(paper.constScanLine(y));
        double rowInk = 0;
        for (int x = 0; x < paper.width(); ++x) {
            const int ink = 255 - qGray(row[x]);
            rowInk += ink;
            if (ink > 64)
                m.box |= QRect(x, y, 1, 1);
        }
        m.total += rowInk;
        const bool inked = rowInk > 2 * 255;
        if (inked && !inBand)
            ++m.bands;
        inBand = inked;
    }
    return m;
}

} // namespace

// A word longer than a card's text frame: the editor breaks it where the
// frame's picture will break it, in the font and size of that picture, and
// the lab's picture of the frame holds every letter typed (as much ink as
// the word drawn on one unbounded line), in as many lines as the editor
// showed, inside the frame's margins.
TEST_F(BookSendRoadTest, ALongWordTypedInACardsTextFrameReachesTheLabWhole)
{
    const QString word = QStringLiteral("CARDTEXT77");
    fCfg->SetLanguage(QStringLiteral("fr"));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* card = nullptr;
    ASSERT_NO_FATAL_FAILURE(cardDesignOpen(w, card));
    auto* editor = dynamic_cast<TCtrlDesignBase*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
    auto* addText
        = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
    ASSERT_TRUE(addText && addText->isVisible() && addText->isEnabled()) << shown(w);
    QTest::mouseClick(addText, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    TCustomizedFrame* frame = editor->frameSelected();
    ASSERT_TRUE(frame && frame->isText()) << "a text frame was added";
    QTextEdit* memo = nullptr;
    ASSERT_TRUE(waitFor([&] {
        memo = w.findChild<QTextEdit*>(QStringLiteral("MemoFrameText"));
        return memo && memo->isVisible();
    }));
    QTest::keyClicks(memo, word);
    ASSERT_EQ(memo->toPlainText(), word);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.grab().save(QStringLiteral("/tmp/shots/app_card_long_word_typing.png"));

    // The editor: the picture's font at the page's scale, the word broken
    // in lines that all fit the frame.
    auto* canvas = qobject_cast<TZebguiCustomizedPage*>(memo->parentWidget());
    ASSERT_NE(canvas, nullptr);
    const QFont printed = TTextLayout::Font(*frame->TextBloc(), canvas->RatioMmPerPx());
    const QFont shown = memo->document()->defaultFont();
    EXPECT_EQ(QFontInfo(shown).family().toStdString(), QFontInfo(printed).family().toStdString());
    EXPECT_EQ(QFontInfo(shown).pixelSize(), QFontInfo(printed).pixelSize());
    QStringList editorLines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            editorLines << b.text().mid(line.textStart(), line.textLength());
        }
    ASSERT_GE(editorLines.size(), 2) << "the word is wider than the frame: " << editorLines.join('/').toStdString();
    EXPECT_EQ(editorLines.join(QString()), word);

    editor->textEditEnd(frame);
    ASSERT_EQ(frame->TextBloc()->Text(), word);
    w.orderChanged();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    w.grab().save(QStringLiteral("/tmp/shots/app_card_long_word_left.png"));

    // The frame goes with the order once it is sent.
    const QSizeF frameMm(frame->Width(), frame->Height());
    const QFont fontAtOneMmPerPx = TTextLayout::Font(*frame->TextBloc(), 1.0);
    const double fontMm = frame->TextBloc()->FontSize();
    const QRgb inkColor = frame->TextBloc()->FontAlphaColor();
    const QJsonObject order = sendChecked(w);
    ASSERT_FALSE(order.isEmpty()) << "the lab holds the order";
    const std::vector<QImage> prints = labTextPrints(fSim, order);
    ASSERT_EQ(prints.size(), 1u) << "the lab got the text frame";
    const QImage& print = prints.front();
    print.save(QStringLiteral("/tmp/shots/lab_card_long_word.png"));

    // The same word in the same font, on one line without bounds.
    const double r = frameMm.width() / print.width();
    QFont font = fontAtOneMmPerPx;
    font.setPixelSize(qMax(1, qRound(fontMm / r)));
    const QFontMetrics fm(font);
    QImage reference(fm.horizontalAdvance(word) + 4 * fm.height(), 3 * fm.height(),
                     QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(QColor::fromRgba(inkColor));
        p.setFont(font);
        p.drawText(QPointF(2 * fm.height(), fm.height() + fm.ascent()), word);
    }
    const InkMeasure all = inkOf(reference);
    const InkMeasure lab = inkOf(print);
    ASSERT_GT(all.total, 0);
    EXPECT_NEAR(lab.total / all.total, 1.0, 0.1) << "every letter is printed";
    EXPECT_EQ(lab.bands, editorLines.size()) << "in the editor's lines";
    const double margin = TPageRenderTools::TextMarginMm / r;
    const QRectF inner = QRectF(print.rect()).adjusted(margin - 2, margin - 2, -margin + 2, -margin + 2);
    EXPECT_TRUE(inner.contains(QRectF(lab.box))) << "inside the frame's margins";
}

// A month of a calendar dragged in its overview: the list hands the page to
// the window's drag (the window system's drag, which the test plays: the
// page taken from the drag the window started and dropped on another
// month), and the two months change places.
TEST_F(BookSendRoadTest, AMonthDraggedInTheCalendarOverviewGoesThroughTheWindowsDrag)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TTemplateProduct* calendar = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, calendar));
    ASSERT_NO_FATAL_FAILURE(overviewOpen(w, S::TCtrlOverviewCalendar));
    auto* overview = dynamic_cast<TCtrlOverviewCalendar*>(w.ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    QPointer<TZebguiOverviewCalendarList> list = overview->CalendarOverviewList();
    ASSERT_TRUE(list);
    auto pagesNow = [&] {
        std::vector<TCustomizedPageBase*> v;
        IArcList<TCustomizedPageBase*> pages = calendar->GetPagesList();
        for (int i = 0; i < pages->GetCount(); ++i)
            v.push_back(pages->GetItem(i));
        return v;
    };
    const std::vector<TCustomizedPageBase*> before = pagesNow();
    ASSERT_GE(before.size(), 4u);
    // The viewport point of the middle of a page's thumbnail, once laid out
    // and drawn.
    auto pointOf = [&](TCustomizedPageBase* page, QPoint& at) {
        return waitFor([&] {
            if (!list || list->isLayoutPending())
                return false;
            list->viewport()->repaint();
            for (const auto& e : list->paintedElements()) {
                auto item = std::dynamic_pointer_cast<TZebguiOverviewBaseItem>(e);
                if (item && item->customizedPage() == page && item->fBmpCacheLastGood) {
                    at = list->contentToViewport(item->FinalViewRect(vrt_Item)).center().toPoint();
                    return true;
                }
            }
            return false;
        }, 30000);
    };
    QPoint from, to;
    ASSERT_TRUE(pointOf(before[1], from)) << "the first month is drawn";
    ASSERT_TRUE(pointOf(before[2], to)) << "the second month is drawn";
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_overview_before_drag.png"));

    // Pressed on the first month and moved aside (the list scrolls up and
    // down): the drag starts. The window's drag is a QDrag of the list.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Along the list the pointer scrolls it; aside, a page drags at once.
    ASSERT_EQ(list->longTapPending(), list->dragLongTap());
    const QPoint aside = from + QPoint(list->dragHorzOk() ? 60 : 0, list->dragHorzOk() ? 0 : 60);
    QMouseEvent move(QEvent::MouseMove, QPointF(aside), list->viewport()->mapToGlobal(QPointF(aside)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    const QList<QDrag*> drags = list->findChildren<QDrag*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(drags.size(), 1) << "the list started the window's drag";
    QDrag* drag = drags.front();
    ASSERT_NE(drag->mimeData(), nullptr);
    EXPECT_EQ(TOverviewPageMimeData::PageOf(drag->mimeData()), before[1]) << "the drag carries the month";
    EXPECT_FALSE(drag->pixmap().isNull()) << "and its picture";
    EXPECT_FALSE(list->dragRunning()) << "the window's drag is over";

    // The window system drops it on the second month.
    QMimeData* mime = drag->mimeData();
    QDragEnterEvent enter(to, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent over(to, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(list->dragTargetPage(), before[2]);
    QDropEvent drop(QPointF(to), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, aside);
    std::vector<TCustomizedPageBase*> expected = before;
    std::swap(expected[1], expected[2]);
    EXPECT_EQ(pagesNow(), expected) << "the two months changed places";
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    EXPECT_EQ(bookroad::tab(w), S::TCtrlOverviewCalendar.TabName()) << "the drag opened no page";
    QPoint moved;
    EXPECT_TRUE(pointOf(before[1], moved));
    EXPECT_EQ(moved, to) << "the list shows the new order";
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_overview_after_drag.png"));
}

// An annual calendar of the demonstration shop (29x42): its template lays a
// photo slot over the whole page under its picture, which is opaque, and a
// photo window over that picture. The customer picks the demonstration
// photos and the editor fills the page: both slots, as every slot of a
// template is filled. What the customer sees is the one photo in the window
// over the template's plain paper: the editor's canvas and the page strip's
// thumbnail as it shows on screen agree on it, and the editor selects the
// window, not the slot it cannot show. The lab gets the template's two
// frames, each with its photo (it lays the picture over the slot under it),
// never the editor's placeholder.
namespace {

// The annual calendar's one page: the photo slot its picture hides wholly
// and the window the picture leaves open.
struct AnnualCalendarPage {
    TTemplateProduct* calendar = nullptr;
    TCustomizedPageBase* page = nullptr;
    TCustomizedFrame* hidden = nullptr;
    TCustomizedFrame* window = nullptr;
};

void annualCalendarPageOf(TTemplateProduct* calendar, AnnualCalendarPage& out)
{
    out = AnnualCalendarPage { calendar };
    ASSERT_NE(calendar, nullptr);
    ASSERT_EQ(calendar->GetPagesList()->GetCount(), 1);
    out.page = calendar->GetPagesList()->GetItem(0);
    ASSERT_EQ(QSize(out.page->PageWidth(), out.page->PageHeight()), QSize(297, 420));
    for (TCustomizedFrame* f : out.page->CustomizedFrameList()) {
        if (f->TypeFrame() == TTypeFrame::FrameFixedUnderBg)
            out.hidden = f;
        else if (f->TypeFrame() == TTypeFrame::FrameFixed)
            out.window = f;
    }
    ASSERT_TRUE(out.hidden && out.window) << "the template's slot under its picture and its window";
    ASSERT_EQ(out.hidden->RectInMm(), QRectF(0, 0, 297, 420));
}

// The customer chooses the annual calendar, picks the demonstration set and
// goes on to the calendar's editor.
void annualCalendarDesign(SendNavi& w, int demoFiles, AnnualCalendarPage& out)
{
    ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, &TCtrlTileChoiceHomeProducts::ButtonHomeCalendars,
                                                   { { &S::TCtrlTileChoiceCalendarTypes, true, "ButtonCalendarTypesYear" },
                                                     { &S::TCtrlProductSizeCalendar, false } }));
    ASSERT_NO_FATAL_FAILURE(annualCalendarPageOf(
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&w)->currentCalendarProduct(), out));
    ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, out.calendar, demoFiles));
    QPushButton* next = nullptr;
    ASSERT_TRUE(waitFor([&] { return (next = MainNaviTest::visibleButton(&w, "btnSelectImageCommonPlaceOrder")) != nullptr; }))
        << shown(w);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlSelectImageCommon));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCalendar)) << shown(w);
}

} // namespace

TEST_F(BookSendRoadTest, AnAnnualCalendarShowsItsWindowsPhotoOnItsCanvasAndInItsStripAndTheLabGetsAPhotoInEachSlot)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    AnnualCalendarPage design;
    ASSERT_NO_FATAL_FAILURE(annualCalendarDesign(w, fDemoFiles, design));
    TTemplateProduct* calendar = design.calendar;
    TCustomizedPageBase* page = design.page;
    TCustomizedFrame* hidden = design.hidden;
    TCustomizedFrame* window = design.window;
    auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    TZebguiCustomizedPage* canvas = editor->pageControlFromPage(page);
    ASSERT_NE(canvas, nullptr);
    QPointer<TZebguiOverviewCalendarList> strip = editor->pageStrip();
    auto* bar = w.TabControlMain()->currentWidget()->findChild<QScrollArea*>(QStringLiteral("HorzScrollBoxOverview"));
    ASSERT_TRUE(strip && bar);
    auto* bitmaps = dynamic_cast<TThreadTaskQueueWithoutThread*>(editor->bitmapTaskQueue());
    ASSERT_NE(bitmaps, nullptr);
    // The page's thumbnail once built, and where the strip draws it (the
    // bitmap centred in its item).
    IOrderBitmapRef thumb;
    QRectF thumbOnBar;
    ASSERT_TRUE(waitFor([&] {
        if (!strip || strip->isLayoutPending())
            return false;
        strip->viewport()->repaint();
        canvas->repaint();
        for (const auto& e : strip->paintedElements())
            if (auto item = std::dynamic_pointer_cast<TZebguiOverviewBaseItem>(e);
                item && item->customizedPage() == page && item->fBmpCacheLastGood) {
                thumb = item->fBmpCacheLastGood;
                const QRectF r = strip->contentToViewport(item->FinalViewRect(vrt_Item));
                const QPointF centre = strip->viewport()->mapTo(bar->viewport(), r.center().toPoint());
                const QSizeF size = thumb->Bitmap().size();
                thumbOnBar = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
            }
        return thumb && bookroad::settled(w) && !bitmaps->hasTasks() && !bitmaps->hasTaskInProgress();
    }, 60000)) << shown(w);
    canvas->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_annual_editor.png"));

    // The editor filled the window and the slot under the picture, each
    // with one of the customer's photos; what it selects for the customer is
    // the window.
    ASSERT_TRUE(window->Image() && window->Image()->IsImageValid());
    ASSERT_TRUE(hidden->Image() && hidden->Image()->IsImageValid());
    const QString windowPhoto = window->Image()->ImageLabel();
    const QString hiddenPhoto = hidden->Image()->ImageLabel();
    EXPECT_NE(hiddenPhoto, windowPhoto);
    IArcList<TOrderImageBase*> picked = calendar->ImgsAvailableList();
    bool hiddenPicked = false;
    for (int i = 0; i < picked->GetCount(); ++i)
        hiddenPicked = hiddenPicked || picked->GetItem(i) == hidden->Image();
    EXPECT_TRUE(hiddenPicked) << "the slot under the picture holds one of the customer's photos";
    EXPECT_EQ(editor->frameSelected(), window);

    // The canvas's page, and the strip's thumbnail whole on the bar, show
    // the same page.
    const QRectF pageOnCanvas(QPointF(canvas->PagePosLeft(), canvas->PagePosTop()),
                              QPointF(canvas->PagePosRight(), canvas->PagePosBottom()));
    const QImage shownCanvas = canvas->grab().toImage().copy(pageOnCanvas.toAlignedRect());
    shownCanvas.save(QStringLiteral("/tmp/shots/app_calendar_annual_canvas.png"));
    EXPECT_TRUE(QRectF(bar->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(thumbOnBar))
        << "the thumbnail " << thumbOnBar.width() << "x" << thumbOnBar.height() << " at " << thumbOnBar.y()
        << " shows whole on the bar, " << bar->viewport()->height() << " high";
    const QImage shownStrip = bar->viewport()->grab().toImage().copy(thumbOnBar.toAlignedRect());
    shownStrip.save(QStringLiteral("/tmp/shots/app_calendar_annual_strip.png"));
    const double aspect = 297.0 / 420.0;
    EXPECT_LT(signatureDistance(printSignature(shownCanvas, aspect), printSignature(shownStrip, aspect)), 20)
        << "the strip shows the canvas's page";
    EXPECT_LT(signatureDistance(printSignature(shownCanvas, aspect), printSignature(thumb->Bitmap(), aspect)), 20)
        << "the strip's picture of the page is the canvas's";

    // The lab gets the template's two frames, each printed from its own
    // photo.
    std::map<QString, QImage> photos;
    QDirIterator files(QStringLiteral(KIOSK_DEMO_SET_DIR), { QStringLiteral("*.jpg") }, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        photos[QFileInfo(file).completeBaseName()]
            = QImage(file).scaled(240, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    ASSERT_EQ(int(photos.size()), fDemoFiles);
    // The order is freed once sent: what is checked afterwards is copied.
    const QRectF hiddenMm = hidden->RectInMm();
    const QRectF windowMm = window->RectInMm();
    // The cart's check before the checkout.
    try {
        calendar->Check();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the cart refuses the calendar: " << e.what();
    }
    const QJsonObject kept = sendChecked(w);
    ASSERT_FALSE(kept.isEmpty()) << "the lab holds the order";
    const QDir folder(fSim.folder() + QLatin1Char('/') + kept.value(QStringLiteral("Numero")).toString());
    QFile xml(folder.filePath(QStringLiteral("DATA/order.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray orderXml = xml.readAll();
    EXPECT_EQ(orderXml.count("<CommandeTemplateCadre>"), 2);
    EXPECT_EQ(orderXml.count("<Background>true</Background>"), 1);
    const QJsonArray lines = kept.value(QStringLiteral("lignes")).toArray();
    const QJsonArray labFrames
        = kept.value(QStringLiteral("order")).toObject().value(QStringLiteral("TemplateCadres")).toArray();
    ASSERT_EQ(labFrames.size(), 2) << QJsonDocument(labFrames).toJson().toStdString();
    for (const QJsonValue& v : labFrames) {
        const QJsonObject f = v.toObject();
        const bool background = f.value(QStringLiteral("Background")).toBool();
        SCOPED_TRACE(background ? "the frame under the picture" : "the window");
        const QRectF mm(f.value(QStringLiteral("X")).toDouble(), f.value(QStringLiteral("Y")).toDouble(),
                        f.value(QStringLiteral("Largeur")).toDouble(), f.value(QStringLiteral("Hauteur")).toDouble());
        EXPECT_EQ(mm, background ? hiddenMm : windowMm);
        const QString file = folder.filePath(
            lines.at(f.value(QStringLiteral("CmdLignId")).toInt()).toObject().value(QStringLiteral("Image")).toString());
        QImage print(file);
        if (print.isNull())
            print = QImage::fromData(TAppTools::LoadByteArrayFromCryptedFile(file));
        ASSERT_FALSE(print.isNull()) << file.toStdString();
        print.save(QStringLiteral("/tmp/shots/lab_calendar_annual_%1.png").arg(background ? "under" : "window"));
        const double ratio = double(print.width()) / print.height();
        double nearest = 1e9;
        for (const auto& [name, photo] : photos)
            nearest = std::min(nearest, signatureDistance(printSignature(print, ratio), printSignature(photo, ratio)));
        EXPECT_LT(nearest, 30) << "a photo, not the editor's placeholder";
        EXPECT_EQ(photoShown(file, photos), background ? hiddenPhoto : windowPhoto);
    }
}

// The annual calendar in the cart, the kiosk killed after its backup and
// started again on it: the page's picture is not in memory yet. With the
// picture gone from the kiosk's cache and the lab's page never serving it,
// the cart's Next moves on at once: the main thread keeps serving its
// events (a timer posted before the tap fires) and the order goes on to
// the next step, the picture still not had. Opened again from the cart (the
// picture at hand), the editor settles on the window, not on the slot the
// picture hides, once the picture is in.
TEST_F(BookSendRoadTest, AnAnnualCalendarRestoredFromTheBackupPassesTheCartAndOpensOnItsWindow)
{
    const QString backup = fCfg->GetFileOrderBackupPath();
    const QString kept = backup + QStringLiteral(".kept");
    QFile::remove(backup);
    QFile::remove(kept);
    QStringList templatePictures;
    {
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        AnnualCalendarPage design;
        ASSERT_NO_FATAL_FAILURE(annualCalendarDesign(w, fDemoFiles, design));
        auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }, 60000));
        ASSERT_TRUE(design.window->Image() && design.window->Image()->IsImageValid());
        for (TCustomizedFrame* f : design.page->CustomizedFrameList())
            if (auto* picture = f->TypeFrame() == TTypeFrame::FrameBackground
                        ? dynamic_cast<TOrderImageFile*>(f->Image())
                        : nullptr)
                templatePictures << picture->ImagePath();
        w.OnBackupAuto(true);
        ASSERT_TRUE(QFile::copy(backup, kept));
    }
    ASSERT_EQ(templatePictures.size(), 1);

    enum class First { CartNextWithoutPicture, EditorFromTheCart };
    struct Case {
        const char* name;
        First first;
    } cases[] = {
        { "the editor opened from the cart", First::EditorFromTheCart },
        { "the cart's Next, the template's picture never served", First::CartNextWithoutPicture },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(backup);
        ASSERT_TRUE(QFile::copy(kept, backup));
        const QString pictureName = QFileInfo(templatePictures.first()).fileName();
        if (c.first == First::CartNextWithoutPicture) {
            ASSERT_TRUE(QFile::remove(templatePictures.first())) << templatePictures.first().toStdString();
            ASSERT_TRUE(fSim.addFault({ { "kind", "hang" }, { "file", pictureName } }));
        }
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_TRUE(waitFor([&] { return w.GetOrder()->TemplatesProducts().Count() == 1 && bookroad::settled(w); },
                            60000))
            << "the calendar came back from its backup";
        AnnualCalendarPage restored;
        ASSERT_NO_FATAL_FAILURE(annualCalendarPageOf(*w.GetOrder()->TemplatesProducts().begin(), restored));
        ASSERT_TRUE(restored.hidden->Image() && restored.hidden->Image()->IsImageValid())
            << "the slot under the picture came back with its photo";
        ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlShoppingCart));
        if (c.first == First::CartNextWithoutPicture) {
            QPushButton* order = nullptr;
            ASSERT_TRUE(waitFor([&] { return (order = visibleButton(&w, "ButtonShoppingCartOrder")) != nullptr; }));
            bool fired = false;
            QTimer::singleShot(0, &w, [&fired] { fired = true; });
            QTest::mouseClick(order, Qt::LeftButton);
            ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlShoppingCart)) << shown(w);
            EXPECT_TRUE(fired) << "the main thread served its events";
            EXPECT_FALSE(QFileInfo::exists(templatePictures.first())) << "the picture was never had";
            EXPECT_NE(bookroad::tab(w), S::TCtrlShoppingCart.TabName()) << shown(w);
            ASSERT_TRUE(fSim.clearFaults());
            continue;
        }
        QLabel* line = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* l : w.TabControlMain()->currentWidget()->findChildren<QLabel*>(QStringLiteral("textdescription")))
                if (l->isVisible())
                    line = l;
            return line != nullptr;
        }));
        QTest::mouseClick(line, Qt::LeftButton);
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCalendar)) << shown(w);
        auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
        auto* bitmaps = dynamic_cast<TThreadTaskQueueWithoutThread*>(editor->bitmapTaskQueue());
        ASSERT_NE(bitmaps, nullptr);
        // Once the page's picture is in, the selection is the window's.
        ASSERT_TRUE(waitFor([&] {
            return bookroad::settled(w) && !bitmaps->hasTasks() && !bitmaps->hasTaskInProgress()
                && editor->frameSelected() != nullptr;
        }, 60000));
        EXPECT_EQ(editor->frameSelected(), restored.window)
            << "the editor selects " << (editor->frameSelected() == restored.hidden ? "the hidden slot" : "another frame");
    }
    QFile::remove(kept);
}
