// The receipt: its blocks and prices, its geometry on paper, the print jobs
// of its copies, and its bar codes read back from the rasterised PDF.
#include "BarcodeReaders.h"
#include "OrderingTestSupport.h"
#include "UAppExceptions.h"
#include "UOrderSend.h"
#include "UBarCodeForOrder.h"
#include "UPrintOrderReceipt.h"
#include "UPrintService.h"
#include "ReceiptPrinter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace orderfakes;
using orderingtest::exceptionText;

namespace {

// Prices as "12.50 €", packs as "3 packs".
class ReceiptMainFrame : public OrderMainFrame {
public:
    ReceiptMainFrame()
    {
        photographer.setRaisonSociale(QStringLiteral("Photo Corner"));
        address.setRue(QStringLiteral("12 Market Street"));
        address.setCodePostal(QStringLiteral("75011"));
        address.setVille(QStringLiteral("Paris"));
        address.setTelephone(QStringLiteral("01 23 45 67 89"));
    }
    QString priceToStr(Currency price, bool) override
    {
        return QString::number(double(price) / Money::Scale, 'f', 2) + QStringLiteral(" \u20AC");
    }
    QString pricePackToStr(int price, bool) override { return QStringLiteral("%1 packs").arg(price); }
    QString priceToStr(const TProductPrice& price, bool seeSymbol) override
    {
        return PriceTypeIsPacks(price.priceType) ? pricePackToStr(int(price.price / Money::Scale), seeSymbol)
                                                 : priceToStr(price.price, seeSymbol);
    }
    Adresse2* GetWebSvcAddressPhotographer() override { return &address; }

    Adresse2 address;
};

TProductPrice euros(double amount)
{
    return TProductPrice { 1, Money::FromDouble(amount), Tarif_TypeTarif::EurosMagasin };
}

std::unique_ptr<Tirage2> labFormat()
{
    auto t = makeTirage(1, 10, 15);
    t->setChannel(3);
    return t;
}

std::unique_ptr<Tirage2> kioskFormat()
{
    auto t = makeTirage(2, 10, 15);
    t->setChannel(0);
    t->setImprimanteBorneId(7);
    t->setImprimanteBorneNomWindows(QStringLiteral("Kiosk-DNP"));
    return t;
}

// The receipt painted into a picture at the given resolution; the layout's
// widths come back in the receipt.
QImage paintAt(TReceipt& receipt, int dpi, int pageWidth, int height = 2400)
{
    QImage page(std::max(pageWidth, 800), height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    receipt.paintReceipt(p, dpi, pageWidth);
    return page;
}

// The print service's default queue, the receipt printer.
const QString kReceiptQueue = QStringLiteral("Kiosk_Receipts");

// Pixels of that many millimetres at dpi.
int mmPixels(double mm, int dpi)
{
    return int(std::lround(mm * dpi / 25.4));
}

// An order of the receipt's main frame; the receipts print through the
// tests' print service as the kiosk prints them, on its default printer
// (a queue without a driver: A4 paper, 1200 dpi), the receipt 80 mm wide.
struct ReceiptFixture : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(service.ok()) << service.error().toStdString();
        service.clear();
        main.config.SetKioskReceiptWidth(80);
    }

    // Prints the receipt as the kiosk does, each copy handed over to the
    // print service; the documents the receipt printer received of it.
    QStringList print(TReceipt& receipt)
    {
        const QStringList before = service.receipts();
        receipt.print();
        for (const TPrintDocument& document : receipt.printDocuments()) {
            const TPrintJobOutcome outcome = TPrintService::Print(document);
            EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();
        }
        EXPECT_TRUE(service.waitForReceipts(int(before.size() + receipt.printDocuments().size())));
        QStringList added = service.receipts();
        for (const QString& pdf : before)
            added.removeAll(pdf);
        return added;
    }

    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    ReceiptMainFrame main;
    orderingtest::OrderOf order { main };
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReceiptFixture, GeometryFollowsConfiguredWidthOrPage)
{
    struct Case {
        const char* name;
        float configuredMm;
        int pageWidth;
        int width, barCode;
    } cases[] = {
        { "Roll80", 80, 2000, 639, 464 },
        { "Roll50", 50, 2000, 400, 400 },
        { "NoWidthNoPage", 0, 0, 400, 400 },
        // 48 mm page: less 10 mm (80 px); narrower than 58 mm, so the bar code takes the whole width
        { "NarrowPage", 0, 383, 303, 303 },
        // 72 mm page: less 10 mm; the bar code is 58 mm
        { "WidePage", 0, 575, 495, 464 },
    };
    TReceipt receipt(&main);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15"), euros(0.5), 2);
    receipt.orderList()[0]->setNumber(QStringLiteral("4711"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.config.SetKioskReceiptWidth(c.configuredMm);
        paintAt(receipt, 203, c.pageWidth);
        EXPECT_EQ(receipt.widthPixel(), c.width);
        EXPECT_EQ(receipt.widthBarCodePixel(), c.barCode);
        EXPECT_EQ(receipt.barCodeHeightPixel(), 80);
    }
}

TEST_F(ReceiptFixture, BlocksByKindWithExtraCostsInTheLabPrintBlock)
{
    order->SetCdWanted(true);
    order->SetIndexWanted(true);
    main.photographer.setPrixCd(4.5);
    main.photographer.setPrixIndex(1.0);
    TestTemplateProduct card(order.get());
    TestAlbumProduct book(order.get());
    TReceipt receipt(&main);
    EXPECT_EQ(receipt.cdBurnCosts(), Money::FromDouble(4.5));
    EXPECT_EQ(receipt.indexCosts(), Money::FromDouble(1.0));

    receipt.AddItem(kioskFormat().get(), QStringLiteral("10x15 kiosk"), euros(0.3), 4);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15 matt"), euros(0.5), 2);
    receipt.AddItem(&book, QStringLiteral("Photo book"), euros(20), 1);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15 matt"), euros(0.5), 2);
    receipt.AddItem(&card, QStringLiteral("Card"), euros(2), 3);

    ASSERT_EQ(receipt.orderList().Count(), 4);
    EXPECT_EQ(receipt.orderList()[0], receipt.getDirectPrintOrder());
    EXPECT_EQ(receipt.orderList()[1], receipt.getPrintOrder());
    EXPECT_EQ(receipt.orderList()[2], receipt.getAlbumOrderByAlbum(&book));
    EXPECT_EQ(receipt.orderList()[3], receipt.getTemplateOrderByTemplate(&card));
    EXPECT_EQ(receipt.getAlbumOrderByAlbum(&card), nullptr);
    // The same text twice stays two lines.
    EXPECT_EQ(receipt.getPrintOrder()->items().Count(), 2);
    EXPECT_EQ(receipt.getPrintOrder()->items()[1]->getPriceString(), QStringLiteral("2 x 0.50 \u20AC = 1.00 \u20AC"));
    EXPECT_EQ(receipt.getPrintOrder()->getTotalPrice().price, Money::FromDouble(2.0));
    EXPECT_EQ(receipt.getExtraCostsPrice(receipt.getPrintOrder()), Money::FromDouble(5.5));
    EXPECT_EQ(receipt.getExtraCostsPrice(receipt.getDirectPrintOrder()), 0);
    EXPECT_EQ(receipt.getExtraCostsPrice(receipt.getAlbumOrderByAlbum(&book)), 0);
    // 1.20 + (2.00 + 5.50) + 20 + 6 = 34.70
    EXPECT_EQ(receipt.getTotalPrice().price, Money::FromDouble(34.7));
    EXPECT_EQ(receipt.getTotalPrice().qty, 1);
    // Two extra costs; lines + 2 per block.
    EXPECT_EQ(receipt.getRecapLinesCount(), 2 + 3 + 4 + 3 + 3);

    EXPECT_EQ(exceptionText([&] { receipt.AddItem(static_cast<TProduct*>(nullptr), QString(), euros(1), 1); }),
              QStringLiteral("TReceipt.AddItem: product not supported"));
}

TEST_F(ReceiptFixture, PhotoBooksOnlyCarryNoDiscPrice)
{
    order->SetCdWanted(true);
    main.photographer.setPrixCd(4.5);
    TestAlbumProduct book(order.get());
    TReceipt receipt(&main);
    receipt.AddItem(&book, QStringLiteral("Photo book"), euros(20), 1);
    EXPECT_EQ(receipt.getTotalPrice().price, Money::FromDouble(20));
}

TEST_F(ReceiptFixture, LongPriceGoesToItsOwnLine)
{
    TReceipt shortLine(&main);
    shortLine.AddItem(labFormat().get(), QStringLiteral("10x15"), euros(0.5), 2);
    TReceipt longLine(&main);
    longLine.AddItem(labFormat().get(), QStringLiteral("Premium glossy 10x15 with white border and back print"),
                     euros(123456.78), 99999);
    QImage canvas(500, 800, QImage::Format_RGB32);
    QPainter p(&canvas);
    const float one = shortLine.paintOrderRecap(p, QRectF(0, 0, 500, 800));
    const float two = longLine.paintOrderRecap(p, QRectF(0, 0, 500, 800));
    // 12 pt at 96 dpi is 16 px: the long line takes one more line of text.
    EXPECT_GT(two - one, 14);
    EXPECT_LT(two - one, 30);
}

TEST_F(ReceiptFixture, RefusesAnIncompleteReceipt)
{
    const int before = testsupport::ReceiptPrinter::lastJobId(kReceiptQueue);
    TReceipt empty(&main);
    EXPECT_EQ(exceptionText([&] { print(empty); }), QStringLiteral("TReceipt.print: orderList is empty"));
    EXPECT_TRUE(empty.printDocuments().isEmpty());
    EXPECT_TRUE(testsupport::ReceiptPrinter::jobs(kReceiptQueue, before).isEmpty());
}

TEST_F(ReceiptFixture, EachCopyIsAPrintJobOfItsOwn)
{
    TReceipt receipt(&main);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15"), euros(0.5), 2);
    receipt.orderList()[0]->setNumber(QStringLiteral("4711"));
    const int before = testsupport::ReceiptPrinter::lastJobId(kReceiptQueue);
    main.config.SetKioskReceiptCopyNumber(0);
    EXPECT_TRUE(print(receipt).isEmpty());
    EXPECT_TRUE(testsupport::ReceiptPrinter::jobs(kReceiptQueue, before).isEmpty());
    main.config.SetKioskReceiptCopyNumber(2);
    const QStringList printed = print(receipt);
    ASSERT_EQ(printed.size(), 2);
    for (const QString& pdf : printed)
        EXPECT_TRUE(testsupport::readAll(pdf).startsWith("%PDF"));
    const QList<testsupport::ReceiptPrinter::Job> jobs = testsupport::ReceiptPrinter::jobs(kReceiptQueue, before);
    ASSERT_EQ(jobs.size(), 2);
    for (const testsupport::ReceiptPrinter::Job& job : jobs) {
        EXPECT_TRUE(job.title.startsWith(QStringLiteral("Receipt 4711 ["))) << job.title.toStdString();
        EXPECT_EQ(job.copies, 1) << "a job a copy";
    }
    EXPECT_NE(jobs[0].title, jobs[1].title) << "each job told from the other";
}

TEST_F(ReceiptFixture, ANumberWithoutABarCodeStillGivesTheReceipt)
{
    // A blank number and one too long for the bar code's width (58 mm at
    // the printer's 1200 dpi): the receipt is printed all the same, each
    // number as text, a note where its bar code could not be printed, the
    // bar code of the good one.
    const QString longNumber = QStringLiteral("LAB-2026-12-09-") + QString(300, QLatin1Char('X'));
    const QStringList numbers = { QStringLiteral("   "), longNumber, QStringLiteral("20261209001") };
    main.config.SetKioskReceiptCopyNumber(1);
    TestTemplateProduct card(order.get());
    TestAlbumProduct book(order.get());
    TReceipt receipt(&main);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15 matt"), euros(0.5), 12);
    receipt.AddItem(&book, QStringLiteral("Photo book 20x30"), euros(29.9), 1);
    receipt.AddItem(&card, QStringLiteral("Greeting card"), euros(2), 5);
    for (int b = 0; b < 3; ++b)
        receipt.orderList()[b]->setNumber(numbers[b]);
    QStringList printed;
    EXPECT_NO_THROW(printed = print(receipt));
    ASSERT_EQ(printed.size(), 1);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), { printed.last(), QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(words.count(QStringLiteral("Bar code could not be printed")), 2) << qPrintable(words);
    // The long number, on as many lines as it takes.
    QString joined = words;
    joined.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(joined.contains(longNumber)) << qPrintable(words);
    EXPECT_TRUE(words.contains(QStringLiteral("20261209001")));
    EXPECT_TRUE(words.contains(QStringLiteral("Total")));

    const QString raster = dir.filePath(QStringLiteral("raster"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                { QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"),
                                  QStringLiteral("-png"), QStringLiteral("-singlefile"), printed.last(), raster }),
              0);
    EXPECT_EQ(readers::zbar(raster + QStringLiteral(".png")), QStringList { QStringLiteral("20261209001") });
    if (qEnvironmentVariableIsSet("KIOSK_SCREENSHOT_DIR"))
        QImage(raster + QStringLiteral(".png"))
            .save(QDir(qEnvironmentVariable("KIOSK_SCREENSHOT_DIR")).filePath(QStringLiteral("receipt-nobarcode.png")));
}

TEST_F(ReceiptFixture, LongReceiptContinuesOnANewPage)
{
    TReceipt receipt(&main);
    for (int i = 0; i < 60; ++i)
        receipt.AddItem(labFormat().get(), QStringLiteral("Print %1").arg(i), euros(0.5), 1);
    QImage canvas(700, 4000, QImage::Format_RGB32);
    QPainter p(&canvas);
    int pages = 1;
    receipt.paintReceipt(p, 203, 639, 800, [&] { ++pages; });
    EXPECT_GE(pages, 2);
}

// Every order number of the table, printed on receipts through the print
// service and rasterised at 203 dpi (a receipt printer's), reads back with
// zbar and with ZXing.
TEST_F(ReceiptFixture, BarCodesReadBackFromTheRasterisedPdf)
{
    const QStringList numbers = { "20261209001", "K-0042/7", "o'brien-12", "A1B2C3D4", "7", "\u00E9t\u00E9_99",
                                  "[X]\\@:;<=>?", "ORDER 12345" };
    order->SetCdWanted(true);
    main.photographer.setPrixCd(4.5);
    main.config.SetKioskReceiptCopyNumber(1);
    TestTemplateProduct card(order.get());
    TestAlbumProduct book(order.get());
    // The printer as the kiosk finds it: its resolution, and its page and
    // where it is drawn on at the 203 dpi of the rasters.
    const std::unique_ptr<QPrinter> printer = TOrderSend::InstalledPrinter(kReceiptQueue);
    const int dpi = printer->resolution();
    const QRect paper = printer->pageLayout().fullRectPixels(203);
    const QRect drawn = printer->pageLayout().paintRectPixels(203);
    for (int r = 0; r < numbers.size() / 4; ++r) {
        TReceipt receipt(&main);
        receipt.setCustomerName(QStringLiteral("Martin Dupont"));
        receipt.setCustomerPhone(QStringLiteral("06 01 02 03 04"));
        receipt.AddItem(labFormat().get(), QStringLiteral("10x15 matt"), euros(0.5), 12);
        receipt.AddItem(kioskFormat().get(), QStringLiteral("10x15 kiosk"), euros(0.3), 2);
        receipt.AddItem(&book, QStringLiteral("Photo book 20x30"), euros(29.9), 1);
        receipt.AddItem(&card, QStringLiteral("Greeting card"), euros(2), 5);
        for (int b = 0; b < 4; ++b)
            receipt.orderList()[b]->setNumber(numbers[r * 4 + b]);
        const QStringList printed = print(receipt);
        ASSERT_EQ(printed.size(), 1);
        // 80 mm, its bar codes 58 mm wide and 10 mm high, at the printer's
        // resolution.
        EXPECT_NEAR(receipt.widthPixel(), mmPixels(80, dpi), 1);
        EXPECT_NEAR(receipt.widthBarCodePixel(), mmPixels(58, dpi), 1);
        EXPECT_NEAR(receipt.barCodeHeightPixel(), mmPixels(10, dpi), 1);

        const QString raster = dir.filePath(QStringLiteral("raster%1").arg(r));
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    { QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"),
                                      QStringLiteral("-png"), QStringLiteral("-singlefile"), printed.last(), raster }),
                  0);
        const QString png = raster + QStringLiteral(".png");
        const QImage page(png);
        ASSERT_FALSE(page.isNull());
        // The printer's page (in whole points).
        EXPECT_NEAR(page.width(), paper.width(), 2);
        QStringList expected;
        for (int b = 0; b < 4; ++b)
            expected << TBarCodeForOrder::orderToIntBarCode(numbers[r * 4 + b]);
        QStringList zbar = readers::zbar(png);
        // ZXing reads one symbol a picture: each bar code cut out with its margins.
        const QList<QRect> bands = readers::barBands(page);
        ASSERT_EQ(bands.size(), 4);
        QStringList zxing;
        for (int b = 0; b < bands.size(); ++b) {
            SCOPED_TRACE(b);
            const QRect& band = bands[b];
            // 80 rows high (10 mm); the bars inside the 464 pixels (58 mm)
            // from x = 87, quiet zones left; centred on the 639-pixel
            // (80 mm) receipt drawn from the page's left margin.
            EXPECT_NEAR(band.height(), 80, 2);
            EXPECT_GE(band.left(), drawn.left() + 87 + 20);
            EXPECT_LE(band.right(), drawn.left() + 87 + 464 - 20);
            EXPECT_NEAR(band.center().x(), drawn.left() + 639 / 2, 4);
            const QString cut = (qEnvironmentVariableIsSet("KIOSK_SCREENSHOT_DIR") ? qEnvironmentVariable("KIOSK_SCREENSHOT_DIR") + QStringLiteral("/cut%1").arg(r) : raster) + QStringLiteral("-%1.png").arg(b);
            ASSERT_TRUE(page.copy(band.adjusted(-40, 0, 40, 0)).save(cut));
            zxing << readers::zxing(cut);
        }
        expected.sort();
        zbar.sort();
        zxing.sort();
        EXPECT_EQ(zbar, expected);
        EXPECT_EQ(zxing, expected);
        // A copy to look at, when asked for.
        if (r == 0 && qEnvironmentVariableIsSet("KIOSK_SCREENSHOT_DIR"))
            page.save(QDir(qEnvironmentVariable("KIOSK_SCREENSHOT_DIR")).filePath(QStringLiteral("receipt.png")));
    }
}

// The receipt printer is an 80 mm roll (its driver's default page) and the
// configuration gives no receipt width: the receipt is the roll's printed
// width less 10 mm, on the roll's page, not on A4.
TEST_F(ReceiptFixture, WithoutAConfiguredWidthTheReceiptFollowsTheRoll)
{
    const QString roll = QStringLiteral("Receipt_Roll");
    const QString ppd = dir.filePath(QStringLiteral("roll-80.ppd"));
    // 80 mm (227 points) wide, an A4's length.
    ASSERT_TRUE(testsupport::ReceiptPrinter::writePaperPpd(ppd, QStringLiteral("w227h842"), QSize(227, 842)));
    const QString folder = dir.filePath(QStringLiteral("roll"));
    ASSERT_TRUE(testsupport::ReceiptPrinter::addQueue(roll, QStringLiteral("Receipt roll"), folder,
                                                      { QStringLiteral("-P"), ppd }));
    // The roll is the service's default printer for this test only.
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        EXPECT_TRUE(QProcess::execute(QStringLiteral("lpadmin"), { QStringLiteral("-d"), kReceiptQueue }) == 0);
        testsupport::ReceiptPrinter::removeQueue(roll);
    });
    ASSERT_EQ(QProcess::execute(QStringLiteral("lpadmin"), { QStringLiteral("-d"), roll }), 0);
    main.config.SetKioskReceiptWidth(0);
    main.config.SetKioskReceiptCopyNumber(1);

    TReceipt receipt(&main);
    receipt.AddItem(labFormat().get(), QStringLiteral("10x15 matt"), euros(0.5), 12);
    receipt.orderList()[0]->setNumber(QStringLiteral("4711"));
    receipt.print();
    ASSERT_EQ(receipt.printDocuments().size(), 1);
    EXPECT_EQ(receipt.printDocuments()[0].queue, roll);
    const TPrintJobOutcome outcome = TPrintService::Print(receipt.printDocuments()[0]);
    EXPECT_EQ(outcome.fate, TPrintJobFate::pjfPrinted) << outcome.why.toStdString();

    const std::unique_ptr<QPrinter> printer = TOrderSend::InstalledPrinter(roll);
    const int dpi = printer->resolution();
    const int printable = printer->pageLayout().paintRectPixels(dpi).width();
    EXPECT_LE(printable, mmPixels(80.1, dpi));
    EXPECT_GE(printable, mmPixels(70, dpi)) << "the roll less its margins";
    EXPECT_EQ(receipt.widthPixel(), printable - mmPixels(10, dpi));
    EXPECT_TRUE(testsupport::waitFor([&] { return !QDir(folder).entryList({ QStringLiteral("*.pdf") }).isEmpty(); }, 60000));
    const QStringList pdfs = QDir(folder).entryList({ QStringLiteral("*.pdf") });
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(testsupport::ReceiptPrinter::pageSize(QDir(folder).filePath(pdfs[0])), QSize(227, 842));
    EXPECT_TRUE(service.receipts().isEmpty()) << "nothing on the A4 queue";
}

// The date line is in the customer's language (the language
// switch sets the default locale), whatever the machine's own locale.
TEST_F(ReceiptFixture, DateAndHourFollowTheCustomersLanguage)
{
    const QLocale before;
    const QDateTime at(QDate(2026, 12, 13), QTime(14, 5));
    struct Case {
        const char* locale;
        const char* date;
    } cases[] = { { "fr_FR", "dimanche 13 décembre 2026" }, { "de_DE", "Sonntag 13 Dezember 2026" },
                  { "en_GB", "Sunday 13 December 2026" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        TReceipt receipt(&main, at);
        EXPECT_EQ(receipt.date(), QString::fromUtf8(c.date));
    }
    QLocale::setDefault(before);
}
