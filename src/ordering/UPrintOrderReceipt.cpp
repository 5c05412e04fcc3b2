/*
 * Collects the priced lines of an order into blocks and paints them, with fees and totals, on
 * paper or on screen. The constructor reads the fees from the order, AddItem finds or makes the
 * block a line belongs to, and totals are summed from the lines again at every call. print opens a
 * device for each copy and hands it to paintReceipt; paintOrderRecap draws the priced part on a
 * canvas it is given. Both set the width, resolution, font scale and paging fields first, because
 * the layout methods read them. Those methods draw at fCurrentY and move it down, so the order of
 * calls is the order on the receipt.
 */
#include "UPrintOrderReceipt.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UBarCodeForOrder.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UDesignedProducts.h"
#include "ULangTexts.h"
#include "UCatalogueRanges.h"
#include "UOrderSend.h"
#include "UPrintOrder.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <mutex>

// The resources of this library: declared at namespace scope, as Qt's
// initialiser must be.
static void initOrderingResources()
{
    // Registers the compiled-in resources by hand. When this code is linked from a static library,
    // the ":/ordering/" paths of the fonts may not resolve without it.
    Q_INIT_RESOURCE(ordering);
}

namespace {

// The screen receipt has no printer resolution; its font sizes are points
// at the screen's logical resolution.
constexpr int kScreenDpi = 96;

// The family of the receipt font built into the program.
QString receiptFontFamily()
{
    static QString family;
    static std::once_flag once;
    // The fonts are registered on the first call, and later calls reuse the family name. If the
    // regular font cannot be loaded, its family list is empty and the name stays empty, so Qt
    // picks a font of its own.
    std::call_once(once, [] {
        initOrderingResources();
        const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/ordering/ReceiptFont.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/ordering/ReceiptFontBold.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        family = families.isEmpty() ? QString() : families.first();
    });
    return family;
}

qint64 roundHalfEven(double v)
{
    // nearbyint follows the current floating-point rounding mode, which by default sends a half to
    // the even neighbour. std::lround, used for lengths below, rounds halves away from zero
    // instead.
    return qint64(std::nearbyint(v));
}

// The whole number of packs of an amount on the money grid, halves to even.
int wholePacks(Currency amount)
{
    // An amount of 2.5 times Money::Scale gives 2 packs, and one of 3.5 times gives 4. Divide
    // before rounding: the amount is a count of grid steps, not of packs.
    return int(roundHalfEven(double(amount) / double(Money::Scale)));
}

} // namespace

// ------------------------------------------------------------ TOrderItem

TOrderItem::TOrderItem(IMainFrame* main, const QString& designation, const TProductPrice& unitPrice, int quantity)
    : fMain(main)
    , fDesignation(designation)
    , fUnitPrice(unitPrice)
    , fQuantity(quantity)
{
}

TProductPrice TOrderItem::getTotalPrice() const
{
    // Starting from a copy keeps the price type of the unit price; price and qty are then both
    // multiplied. A unit price with a qty of 10, ordered 3 times, gives a total qty of 30.
    TProductPrice total = fUnitPrice;
    total.price = Money::Mul(fUnitPrice.price, fQuantity);
    total.qty = fUnitPrice.qty * fQuantity;
    return total;
}

QString TOrderItem::getPriceString() const
{
    return QString::number(fQuantity) + QStringLiteral(" x ") + fMain->priceToStr(fUnitPrice, true)
        + QStringLiteral(" = ") + fMain->priceToStr(getTotalPrice(), true);
}

// ------------------------------------------------------------ TReceiptOrder

TReceiptOrder::TReceiptOrder(IMainFrame* main, TOrderType orderType, TProduct* product)
    : fMain(main)
    , fOrderType(orderType)
    , fProduct(product)
{
}

void TReceiptOrder::addOrUpdateItem(const QString& designation, const TProductPrice& unitPrice, int quantity)
{
    // From here on the item is reached through fItemsList, which was built as an owning list, so
    // callers must not delete it.
    fItemsList.Add(new TOrderItem(fMain, designation, unitPrice, quantity));
}

TProductPrice TReceiptOrder::getTotalPrice() const
{
    TProductPrice total;
    for (int i = 0; i < fItemsList.Count(); ++i) {
        const TProductPrice line = fItemsList[i]->getTotalPrice();
        // The block takes the price type of its first line, and later lines are added without
        // comparing theirs. An empty block returns a default TProductPrice.
        if (i == 0)
            total.priceType = line.priceType;
        total.price = Money::Add(total.price, line.price);
        total.qty += line.qty;
    }
    return total;
}

// ------------------------------------------------------------ TReceipt

TReceipt::TReceipt(IMainFrame* main, const QDateTime& now)
    : fMain(main)
{
    // A default-constructed QDateTime is invalid, so leaving the argument out selects the current
    // time.
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTime();
    // The customer's language (the default locale), not the machine's.
    const QLocale regional;
    fDate = regional.toString(at.date(), QStringLiteral("dddd d MMMM yyyy"));
    fHour = regional.toString(at.time(), QLocale::LongFormat);
    // Without an order these fees keep their initial 0. They are read once, here; a later change
    // in the order reaches the receipt for the shipping fee alone, through updateShippingFees.
    if (TPrintOrder* order = fMain->GetOrder()) {
        Photographe2* photographer = fMain->GetWebSvcPhotographer();
        if (order->CdWanted() && photographer)
            fCdBurnCosts = CatalogueRanges::FeeCharged(photographer->PrixCd());
        if (order->IndexWanted() && photographer)
            fIndexCosts = CatalogueRanges::FeeCharged(photographer->PrixIndex());
        fExpressCosts = order->getExpressFees();
        fFdpcCosts = order->getFDPCfees();
    }
    updateShippingFees();
}

void TReceipt::updateShippingFees()
{
    // The fee is replaced, not added, so this can be called again whenever the delivery changes.
    // Without an order it falls back to 0.
    TPrintOrder* order = fMain->GetOrder();
    fShippingCosts = order ? order->getShippingFees() : 0;
}

int TReceipt::barCodeHeightPixel() const
{
    // Depends on the resolution of the last layout: 80 pixels at 203 dpi, and 0 before
    // paintReceipt has run or after paintOrderRecap, which sets the resolution to 0.
    return mm(10);
}

int TReceipt::mm(double millimetres) const
{
    // At 203 dpi, 10 mm is 203 / 25.4 * 10 = 79.9, rounded to 80 pixels. fWidthDPI must be set
    // before this is called, or the length is 0.
    return int(std::lround(fWidthDPI / 25.4 * millimetres));
}

void TReceipt::AddItem(Tirage2* tirage, const QString& description, const TProductPrice& unitPrice, int qtyLine)
{
    // Prints of a format with a kiosk printer and no lab channel are made here.
    const bool direct = tirage && tirage->Channel() == 0 && tirage->ImprimanteBorneId() != 0;
    // Both print kinds use a null product as key, so a receipt has at most one block of each. A
    // null tirage counts as a lab print.
    blockOf(direct ? TOrderType::DirectPrint : TOrderType::Print, nullptr)
        ->addOrUpdateItem(description, unitPrice, qtyLine);
}

void TReceipt::AddItem(TProduct* prod, const QString& description, const TProductPrice& unitPrice, int qtyLine)
{
    // The class of the product decides the kind of block. A null product fails both casts and ends
    // in the exception, like a product of another class.
    TOrderType type;
    if (dynamic_cast<TTemplateProduct*>(prod))
        type = TOrderType::Template;
    else if (dynamic_cast<TAlbumProduct*>(prod))
        type = TOrderType::Album;
    else
        throw Exception(QStringLiteral("TReceipt.AddItem: product not supported"));
    blockOf(type, prod)->addOrUpdateItem(description, unitPrice, qtyLine);
}

// Blocks are told apart by kind and by the address of the product, not by its content, so two
// albums get two blocks. Returns null when there is no match, which lets the public getters look
// without creating anything.
TReceiptOrder* TReceipt::firstOf(TOrderType type, TProduct* product) const
{
    for (TReceiptOrder* block : fOrderList)
        if (block->orderType() == type && block->product() == product)
            return block;
    return nullptr;
}

// Gets the block or creates it at the end of the list, so blocks appear in the order of their
// first lines. fOrderList owns the result.
TReceiptOrder* TReceipt::blockOf(TOrderType type, TProduct* product)
{
    if (TReceiptOrder* block = firstOf(type, product))
        return block;
    auto* block = new TReceiptOrder(fMain, type, product);
    fOrderList.Add(block);
    return block;
}

Currency TReceipt::getExtraCostsPrice(const TReceiptOrder* block) const
{
    // The CD and index costs belong to the lab print block. As blockOf keeps a single block of
    // that kind, getTotalPrice counts them once.
    return block->orderType() == TOrderType::Print ? Money::Add(fCdBurnCosts, fIndexCosts) : 0;
}

TProductPrice TReceipt::getTotalPrice() const
{
    TProductPrice total;
    for (int i = 0; i < fOrderList.Count(); ++i) {
        const TProductPrice block = fOrderList[i]->getTotalPrice();
        if (i == 0)
            total.priceType = block.priceType;
        // Sums blocks with their extras, then the fees of the whole order below. A print block of
        // 5.00 with a CD at 3.00, an album of 20.00 and 4.00 of shipping make 8.00 + 20.00 + 4.00
        // = 32.00.
        total.price = Money::Add(total.price, Money::Add(block.price, getExtraCostsPrice(fOrderList[i])));
    }
    total.price = Money::Add(total.price, Money::Add(fExpressCosts, Money::Add(fFdpcCosts, fShippingCosts)));
    // The receipt as a whole counts as one unit, whatever the quantities of its lines; an empty
    // one counts as 0.
    total.qty = fOrderList.Count() > 0 ? 1 : 0;
    return total;
}

// One line for each fee above zero, and for each block its items plus two. Two fees, a block of 3
// items and a block of 1 give 2 + 5 + 3 = 10.
int TReceipt::getRecapLinesCount() const
{
    int lines = 0;
    for (Currency extra : { fShippingCosts, fFdpcCosts, fCdBurnCosts, fIndexCosts, fExpressCosts })
        lines += extra > 0;
    for (const TReceiptOrder* block : fOrderList)
        lines += block->items().Count() + 2;
    return lines;
}

bool TReceipt::accountInPacks() const
{
    // A customer who is not known counts as paying in money.
    const Consommateur2* account = fMain->GetWebSvcConsumerFull();
    return account && PriceTypeIsPacks(account->TypeTarif());
}

QString TReceipt::amountText(Currency amount) const
{
    // The price type of the account, not that of the lines, picks between money and packs. In
    // packs the amount is rounded to a whole number by wholePacks.
    if (!accountInPacks())
        return fMain->priceToStr(amount, true);
    return fMain->pricePackToStr(wholePacks(amount), true);
}

// ------------------------------------------------------------ layout primitives

void TReceipt::setFont(QPainter& canvas, double points, bool bold)
{
    QFont font(receiptFontFamily());
    // Sizes are in pixels, so the text follows the resolution passed to the layout and not the one
    // the device reports. 12 points at 203 dpi give 12 * 203 / 72 = 33.8, so 34 pixels; with no
    // resolution the screen value applies and gives 16. Qt refuses a pixel size of 0, hence the
    // lower bound.
    font.setPixelSize(std::max(1, int(std::lround(points * (fWidthDPI > 0 ? fWidthDPI : kScreenDpi) / 72.0))));
    font.setBold(bold);
    // Unhinted outlines: the text measures the same on a printer, in a PDF
    // and on screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    canvas.setFont(font);
}

QSizeF TReceipt::measure(const QPainter& canvas, const QString& text) const
{
    // Measures with the font now on the canvas, so setFont must come first. The large rectangle
    // leaves the text unwrapped, and line breaks in the text still add height.
    return QFontMetricsF(canvas.font())
        .boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text)
        .size();
}

void TReceipt::roomFor(double height)
{
    // Breaks the page when the next element would cross its end: at 980 on a page of 1000, a
    // height of 40 starts a new one. At the top of a page there is no break, so an element taller
    // than the page is drawn there instead of leaving blank pages.
    if (fNewPage && fPageHeight > 0 && fCurrentY > 0 && fCurrentY + height > fPageHeight) {
        fNewPage();
        fCurrentY = 0;
    }
}

void TReceipt::centredLine(QPainter& canvas, const QString& text)
{
    const QSizeF size = measure(canvas, text);
    // roomFor may set fCurrentY back to 0, so it has to run before the rectangle is built from it.
    roomFor(size.height());
    canvas.drawText(QRectF(0, fCurrentY, fWidthPixel, size.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
    fCurrentY += float(size.height());
}

void TReceipt::twoColumnLine(QPainter& canvas, const QString& left, const QString& right)
{
    const QSizeF leftSize = measure(canvas, left);
    QSizeF rightSize = measure(canvas, right);
    rightSize.rwidth() += 10;
    roomFor(std::max(leftSize.height(), rightSize.height()));
    canvas.drawText(QRectF(QPointF(0, fCurrentY), leftSize), Qt::AlignLeft | Qt::AlignVCenter, left);
    // In a width of 400, a price box of 110 pixels with 11 characters starts at 290. Two
    // characters count as 20, so a left text wider than 270 sends the price to the next line.
    const double x = fWidthPixel - rightSize.width();
    double leftHeight = leftSize.height();
    // A price that would come within about two characters of the text goes
    // to the next line.
    if (!right.isEmpty() && leftSize.width() + 2 * rightSize.width() / right.size() > x) {
        fCurrentY += float(leftHeight);
        leftHeight = 0;
        // The price now stands on a line of its own and needs its own check; it may open a new
        // page while its text stays on the one before.
        roomFor(rightSize.height());
    }
    canvas.drawText(QRectF(QPointF(x, fCurrentY), rightSize), Qt::AlignRight | Qt::AlignVCenter, right);
    fCurrentY += float(std::max(leftHeight, rightSize.height()));
}

void TReceipt::numberSection(QPainter& canvas, int a, const QString& number)
{
    setFont(canvas, (a + 12) * fFontScale, true);
    // The number as text always, on as many lines as it needs: the
    // customer keeps it even where no bar code can be printed.
    const QRectF box = QFontMetricsF(canvas.font())
                           .boundingRect(QRectF(0, 0, std::max(1, fWidthPixel), 100000),
                                         Qt::AlignHCenter | Qt::TextWrapAnywhere, number);
    roomFor(box.height());
    canvas.drawText(QRectF(0, fCurrentY, fWidthPixel, box.height()), Qt::AlignHCenter | Qt::TextWrapAnywhere,
                    number);
    fCurrentY += float(box.height());
    TBarCodeForOrder code(number);
    code.SetWidth(fWidthBarCodePixel);
    code.SetHeight(barCodeHeightPixel());
    // The number is already on the receipt as text, so a failed bar code costs a warning in the
    // log and a note on paper, and the rest is still painted.
    try {
        code.encode();
    } catch (const Exception& e) {
        // A blank number, or one too long for the bar code's width.
        LogWarn(QStringLiteral("TReceipt.print: no bar code for the order number [%1]").arg(number), e);
        setFont(canvas, a + 10, false);
        centredLine(canvas, QStringLiteral("Bar code could not be printed"));
        fCurrentY += 30;
        return;
    }
    // Room for the full height is made before painting, so that the bars are not split over two
    // pages.
    roomFor(code.Height());
    // The bars go on paper as rectangles on whole device pixels; a picture
    // would be resampled on its way to the printer.
    code.paint(canvas, QPointF((fWidthPixel - fWidthBarCodePixel) / 2, std::round(fCurrentY)));
    fCurrentY += float(code.Height() + 30);
}

void TReceipt::blockSection(QPainter& canvas, int a)
{
    for (const TReceiptOrder* block : fOrderList) {
        if (!block->number().isEmpty())
            numberSection(canvas, a, block->number());
        // numberSection leaves another font on the canvas, so it is set again here. Item lines
        // ignore fFontScale: on the recap they are 12 points, while the subtotal is 12 * 1.5 = 18.
        setFont(canvas, a + 10, false);
        for (const TOrderItem* item : block->items())
            twoColumnLine(canvas, item->designation(), item->getPriceString());
        // The same kind of block as in getExtraCostsPrice: the costs listed here are those added
        // to the subtotal below, and the two places must stay in step.
        if (block->orderType() == TOrderType::Print) {
            if (fCdBurnCosts > 0)
                twoColumnLine(canvas, LangTexts::Ordering::CDPrice.Text(), amountText(fCdBurnCosts));
            if (fIndexCosts > 0)
                twoColumnLine(canvas, LangTexts::Ordering::IndexPrice.Text(), amountText(fIndexCosts));
        }
        fCurrentY += 30;
        setFont(canvas, (a + 10) * fFontScale, true);
        twoColumnLine(canvas, LangTexts::Ordering::SubTotal.Text(),
                      amountText(Money::Add(block->getTotalPrice().price, getExtraCostsPrice(block))));
        fCurrentY += 30;
    }
    // Fees of the whole order follow the last block. They are in no subtotal, only in the total,
    // and a fee of 0 gets no line.
    setFont(canvas, (a + 10) * fFontScale, false);
    if (fExpressCosts > 0)
        twoColumnLine(canvas, LangTexts::Ordering::ExpressDevelopmentCosts.Text(), amountText(fExpressCosts));
    if (fShippingCosts > 0)
        twoColumnLine(canvas, LangTexts::Ordering::ShippingFees.Text(), amountText(fShippingCosts));
    if (fFdpcCosts > 0)
        twoColumnLine(canvas, LangTexts::Ordering::HandlingFees.Text(), amountText(fFdpcCosts));
}

void TReceipt::totalLine(QPainter& canvas, int a)
{
    setFont(canvas, (a + 12) * fFontScale, true);
    // Goes through the price type of the first block, carried by getTotalPrice, and not through
    // amountText, which asks the account.
    twoColumnLine(canvas, LangTexts::Ordering::Total.Text(), fMain->priceToStr(getTotalPrice(), true));
    fCurrentY += 30;
}

void TReceipt::packBalanceLine(QPainter& canvas, int a)
{
    const Consommateur2* account = fMain->GetWebSvcConsumerFull();
    // With 20 packs on the account and a total of 12.5, the rounded 12 leaves 8. A missing account
    // counts as 0 packs, and the balance may be negative.
    const int balance = (account ? account->SoldePacks() : 0) - wholePacks(getTotalPrice().price);
    setFont(canvas, (a + 10) * fFontScale, true);
    twoColumnLine(canvas, LangTexts::Ordering::PackBalance.Text(), fMain->pricePackToStr(balance, true));
    fCurrentY += 30;
}

// ------------------------------------------------------------ paper and screen

void TReceipt::paintReceipt(QPainter& canvas, int dpi, int pageWidth, int pageHeight,
                            const std::function<void()>& newPage)
{
    // The resolution comes first because mm, used for the widths below, reads it.
    fWidthDPI = dpi;
    fPageHeight = pageHeight;
    fNewPage = newPage;
    TConfigInfo* config = fMain->Config();
    // A configured width in millimetres wins over the page. At 203 dpi, 72 mm give 575 pixels for
    // the text and 58 mm, 464 pixels, for the bar code; with neither a configured nor a page
    // width, both are 50 mm, 400 pixels.
    const double width = config ? config->GetKioskReceiptWidth() : 0;
    if (width > 0) {
        fWidthPixel = mm(width);
        fWidthBarCodePixel = width > 58 ? mm(58) : fWidthPixel;
    } else if (pageWidth < 1) {
        fWidthPixel = fWidthBarCodePixel = mm(50);
    } else {
        fWidthPixel = pageWidth - mm(10);
        fWidthBarCodePixel = pageWidth > mm(58) ? mm(58) : fWidthPixel;
    }
    fCurrentY = 0;
    fFontScale = 1;
    canvas.setPen(Qt::black);

    setFont(canvas, 10 * fFontScale, false);
    centredLine(canvas, fDate);
    centredLine(canvas, fHour);
    fCurrentY += 30;
    // An empty path means a receipt without a logo, but a path whose picture cannot be read raises
    // and stops the receipt.
    const QString logoPath = config ? config->CalcFileReceiptLogoPath() : QString();
    if (!logoPath.isEmpty()) {
        QImageReader reader(logoPath);
        QImage logo = reader.read();
        if (logo.isNull())
            throw Exception(QStringLiteral("TReceipt.print: cannot read the logo %1 (%2)")
                                .arg(logoPath, reader.errorString()));
        // The logo may take the receipt's width less 240 pixels, and 300 in height. For a width of
        // 575 the box is 335 by 300, so a logo of 670 by 200 shrinks to 335 by 100; a smaller one
        // keeps its size.
        const QSize box(std::max(1, fWidthPixel - 240), 300);
        if (logo.width() > box.width() || logo.height() > box.height())
            logo = logo.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        roomFor(logo.height());
        canvas.drawImage(QPointF((fWidthPixel - logo.width()) / 2, fCurrentY), logo);
        fCurrentY += float(logo.height() + 30);
    }
    setFont(canvas, 12 * fFontScale, true);
    centredLine(canvas, fCustomerName);
    centredLine(canvas, fCustomerPhone);
    fCurrentY += 30;

    blockSection(canvas, 0);

    totalLine(canvas, 0);
    setFont(canvas, 12 * fFontScale, false);
    const Photographe2* shop = fMain->GetWebSvcPhotographer();
    const Adresse2* address = fMain->GetWebSvcAddressPhotographer();
    if (shop)
        centredLine(canvas, shop->RaisonSociale());
    if (address) {
        centredLine(canvas, address->Rue());
        centredLine(canvas, address->ComplementAdresse1() + QStringLiteral(" ") + address->ComplementAdresse2());
        centredLine(canvas, address->CodePostal() + QStringLiteral(" ") + address->Ville());
        if (!address->BoitePostale().isEmpty())
            centredLine(canvas, address->BoitePostale());
        centredLine(canvas, address->Telephone());
    }
    // The function passed by print refers to its local printer and writer, so it must not be kept
    // after the painting.
    fNewPage = nullptr;
}

void TReceipt::print()
{
    if (fDate.isEmpty())
        throw Exception(QStringLiteral("TReceipt.print: date is empty"));
    if (fHour.isEmpty())
        throw Exception(QStringLiteral("TReceipt.print: hour is empty"));
    if (fOrderList.Count() == 0)
        throw Exception(QStringLiteral("TReceipt.print: orderList is empty"));
    TConfigInfo* config = fMain->Config();
    // Without a configuration two copies are made.
    const int copies = config ? config->GetKioskReceiptCopyNumber() : 2;
    // The kiosk's default printer is the print service's default queue.
    const QString printerName = TPrintService::DefaultQueue();
    // Files still listed from an earlier print are deleted here, so the caller must have handed
    // them over before printing again.
    for (const TPrintDocument& d : fPrintDocuments)
        QFile::remove(d.path);
    fPrintDocuments.clear();
    QStringList numbers;
    for (const TReceiptOrder* block : fOrderList)
        if (block && !block->number().isEmpty())
            numbers << block->number();
    for (int copy = 0; copy < copies; ++copy) {
        std::unique_ptr<QPrinter> printer = TOrderSend::InstalledPrinter(printerName);
        // The title the print service shows the store.
        const QString title = TPrintService::JobTitle((QStringLiteral("Receipt ") + numbers.join(u' ')).trimmed());
        printer->setDocName(title);
        // A queue's document is the kiosk's own PDF, handed over by the
        // caller; a printer that writes its own file is painted on.
        const bool queued = !TPrintService::TicketOf(*printer, title).queue.isEmpty();
        // Stays null for a printer that paints its own output; the choice of device and of page
        // break below depends on that.
        std::unique_ptr<QPdfWriter> writer;
        TPrintDocument document;
        if (queued) {
            document = TPrintService::DocumentFor(*printer, title, TPrintService::DocumentPath());
            writer = TPrintService::PdfWriterFor(*printer, title, document.path);
        }
        QPainter canvas;
        if (!canvas.begin(writer ? static_cast<QPaintDevice*>(writer.get()) : printer.get())) {
            QFile::remove(document.path);
            throw Exception(QStringLiteral("TReceipt.print: cannot print on ") + printerName);
        }
        // The page size and resolution come from the printer even when the PDF writer is painted
        // on, so both ways share one layout.
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        paintReceipt(canvas, printer->resolution(), page.width(), page.height(), [&] {
            if (writer)
                writer->newPage();
            else
                printer->newPage();
        });
        // The painter has to end before the writer is released, since it must not outlive its
        // device. A failure here removes the file of this copy.
        if (!canvas.end()) {
            QFile::remove(document.path);
            throw Exception(QStringLiteral("TReceipt.print: the printer did not take the receipt on ") + printerName);
        }
        writer.reset();
        // Reached once the copy is complete, so the list holds finished documents even when a
        // later copy raises.
        if (queued)
            fPrintDocuments << document;
    }
}

float TReceipt::paintOrderRecap(QPainter& canvas, const QRectF& rect)
{
    // A resolution of 0 makes setFont use the screen value, and the null page function set below
    // switches page breaks off, which would otherwise remain from a paper layout.
    fWidthDPI = 0;
    fCurrentY = 0;
    fFontScale = 1.5f;
    fWidthPixel = int(std::lround(rect.width()));
    fPageHeight = 0;
    fNewPage = nullptr;
    canvas.save();
    // The layout methods draw from 0,0, so the origin is moved to the rectangle; restore undoes
    // this and the pen and fonts set here.
    canvas.translate(rect.topLeft());
    canvas.setPen(QColor::fromRgba(0xFF000000));
    blockSection(canvas, 2);
    totalLine(canvas, 3);
    if (accountInPacks())
        packBalanceLine(canvas, 2);
    canvas.restore();
    // The height really used, which can exceed that of the rectangle: nothing here clips or stops
    // at its lower edge.
    return fCurrentY;
}
