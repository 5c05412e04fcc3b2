/*
 * Builds the rows of the cart, one per product or taken option, and carries the customer's changes
 * back to the order. The base class owns the copy count, the click detection and the thumbnail
 * drawing; the print and designed rows supply the texts and choose the pictures to paint. A change
 * goes to the product or order first, then to the row's own widgets or the listener. Painting only
 * asks for bitmaps: one that is not ready is drawn as an outline and painted again after
 * OnOrderBitmapLoaded. Product rows reach the bitmap cache through the main frame, so they must
 * release it while that frame exists.
 */
#include "UShoppingCartLines.h"

#include "UAlbumProduct.h"
#include "UAppExceptions.h"
#include "UCtrlCommonBase.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UImageTirageData.h"
#include "UImageTransfer.h"
#include "UOrderingForms.h"
#include "UOrderingTexts.h"
#include "UPrintOrder.h"
#include "UTemplateProduct.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowDataSource.h"

#include "ULabPrintContracts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Puts a finished line into the cart's list. It is called at the end of the constructors that use
// it, because it also shows the line.
void lineGeometry(QFrame* line, IMainFrame* main, QWidget* parentLayout, int height)
{
    line->setFixedHeight(height);
    line->setFocusPolicy(Qt::StrongFocus);
    line->setParent(parentLayout);
    // Inserts before the last item of the box, which therefore stays last: with 3 items the line
    // goes in at index 2. An empty box takes it at index 0, and a parent without a box layout only
    // becomes the parent.
    if (auto* box = qobject_cast<QBoxLayout*>(parentLayout ? parentLayout->layout() : nullptr))
        box->insertWidget(box->count() > 0 ? box->count() - 1 : 0, line);
    // setParent hides a widget, so the line has to be shown explicitly.
    line->show();
}

} // namespace

// The queue on which cart pictures are loaded, for the lines and the cross-selling panel alike. It
// belongs to the photo source of the workflow; without a main frame or a source the result is
// null.
TThreadTaskQueueBase* CartBitmapQueue(IMainFrame* main)
{
    if (!main)
        return nullptr;
    auto source = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(main);
    return source ? source->bitmapTaskQueue() : nullptr;
}

// ------------------------------------------------------------ product line

TShoppingCartLineBase::TShoppingCartLineBase(IMainFrame* main, IProductNotif* productNotif, QWidget* parentLayout,
                                             TProduct* product, const QString& styleLookup)
    : fMain(main)
    , fProduct(product)
    , fProductNotif(productNotif)
{
    // The style lookup doubles as the object name, so the mobile and the normal variant of a line
    // also differ in name.
    setObjectName(styleLookup);
    KioskSetStyleLookup(this, styleLookup);
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(15);

    fLayoutProduct = named(new QWidget(this), "layoutproduct");
    auto* productRow = new QHBoxLayout(fLayoutProduct);
    productRow->setContentsMargins(0, 0, 0, 0);
    fLayoutPreview = named(new QWidget(fLayoutProduct), "layoutpreview");
    fLayoutPreview->setCursor(Qt::PointingHandCursor);
    fLayoutPreview->setMinimumWidth(120);
    // The preview and the description are plain widgets without click signals; eventFilter gives
    // them their clicks and paints the preview.
    fLayoutPreview->installEventFilter(this);
    productRow->addWidget(fLayoutPreview, 1);
    fTextDescription = named(new QLabel(fLayoutProduct), "textdescription");
    fTextDescription->setWordWrap(true);
    fTextDescription->setCursor(Qt::PointingHandCursor);
    fTextDescription->installEventFilter(this);
    fTextDescription->setMinimumWidth(200);
    productRow->addWidget(fTextDescription, 1);
    row->addWidget(fLayoutProduct, 1);

    fLayoutControls = named(new QWidget(this), "layoutcontrols");
    auto* controls = new QHBoxLayout(fLayoutControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    fExtraColumn = new QWidget(fLayoutControls);
    auto* extra = new QVBoxLayout(fExtraColumn);
    extra->setContentsMargins(0, 0, 0, 0);
    // Two buttons of a finger's height (a print line's extra-set pair) take
    // 96 of the 99 pixels the line gives its column: a wider gap would push
    // the lower one's edge out of the line.
    extra->setSpacing(2);
    controls->addWidget(fExtraColumn);
    fButtonCopieSub = named(new QPushButton(QStringLiteral("-"), fLayoutControls), "buttoncopiesub");
    fEditCopyCount = named(new QLineEdit(fLayoutControls), "editcopiecount");
    fEditCopyCount->setAlignment(Qt::AlignCenter);
    fEditCopyCount->setInputMethodHints(Qt::ImhDigitsOnly);
    fButtonCopieAdd = named(new QPushButton(QStringLiteral("+"), fLayoutControls), "buttoncopieadd");
    controls->addWidget(fButtonCopieSub);
    controls->addWidget(fEditCopyCount);
    controls->addWidget(fButtonCopieAdd);
    fTextTotalPrice = named(new QLabel(fLayoutControls), "texttotalprice");
    fTextTotalPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fTextTotalPrice->setMinimumWidth(110);
    controls->addWidget(fTextTotalPrice);
    fButtonDelete = named(new QPushButton(OrderingText("Delete").Text(), fLayoutControls), "buttondelete");
    controls->addWidget(fButtonDelete);
    row->addWidget(fLayoutControls, 0);

    // The listener gets the line itself, not the product. Both copy buttons go through
    // setCopyCount, so they meet the same checks as a typed number.
    QObject::connect(fButtonDelete, &QPushButton::clicked, this, [this] { fProductNotif->askProductDel(this); });
    QObject::connect(fButtonCopieAdd, &QPushButton::clicked, this, [this] { setCopyCount(copyCount() + 1); });
    QObject::connect(fButtonCopieSub, &QPushButton::clicked, this, [this] { setCopyCount(copyCount() - 1); });
    QObject::connect(fEditCopyCount, &QLineEdit::textEdited, this, [this](const QString& t) { copyCountTyped(t); });
    // Leaving the edit puts the stored quantity back, which also clears the mark of a rejected
    // entry.
    QObject::connect(fEditCopyCount, &QLineEdit::editingFinished, this, [this] { copyCountRefresh(); });

    const bool mobile = main->Zebdesign() == zebd_mobile;
    lineGeometry(this, main, parentLayout, mobile ? 102 : 111);
    // Only the quantity is filled in here. Description and price come from productRefresh, which
    // the derived constructors call once their own fields are set.
    copyCountRefresh();
}

TShoppingCartLineBase::~TShoppingCartLineBase()
{
    bitmapCacheRelease();
}

// May be called ahead of the destructor, while the main frame is still there; the destructor's own
// call then returns at once and does not touch fMain.
void TShoppingCartLineBase::bitmapCacheRelease()
{
    if (fCacheReleased)
        return;
    // Set before the call, so that a failure is logged once and not tried again from the
    // destructor.
    fCacheReleased = true;
    try {
        fMain->BitmapCacheCtrlDestroyed(this);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TShoppingCartLineBase.Destroy"), e);
    }
}

int TShoppingCartLineBase::copyCount() const
{
    return fProduct->Quantity();
}

// The one way the quantity changes from the line's controls: check, store, then refresh and
// notify. An unchanged value returns early, without an orderChanged.
void TShoppingCartLineBase::setCopyCount(qint64 value)
{
    // The check sees the full 64-bit value, ahead of the narrowing below: cut to qint32 first, a
    // typed 5000000000 would arrive as 705032704.
    TShoppingCartRules::copyCountCheck(value);
    if (value == fProduct->Quantity())
        return;
    fProduct->SetQuantity(qint32(value));
    copyCountRefresh();
    fMain->orderChanged();
    productRefresh();
    // A quantity of 0 is stored and then becomes a request to delete the line. The request stays
    // last, so that no member is used after the listener has had its turn.
    if (value == 0)
        fProductNotif->askProductDel(this);
}

// Shows the stored quantity, takes back any error mark and limits the buttons: "-" is off at 0 and
// "+" is off from MaxCopyCount on.
void TShoppingCartLineBase::copyCountRefresh()
{
    fEditTracking = false;
    fEditCopyCount->setText(QString::number(fProduct->Quantity()));
    KioskSetStyleLookup(fEditCopyCount, QStringLiteral("editFieldStyle"));
    fEditCopyCount->setToolTip(QString());
    fEditTracking = true;
    fButtonCopieAdd->setEnabled(fProduct->Quantity() < TShoppingCartRules::MaxCopyCount);
    fButtonCopieSub->setEnabled(fProduct->Quantity() > 0);
}

// Runs at each keystroke, so a valid number takes effect while it is typed: "12" sets 1 and then
// 12.
void TShoppingCartLineBase::copyCountTyped(const QString& text)
{
    if (!fEditTracking)
        return;
    // A typing error only marks the edit: the quantity stays, and leaving
    // the edit shows it again.
    try {
        bool ok = false;
        // Surrounding blanks are dropped. Empty text does not convert either, so clearing the edit
        // to type another number marks it and does not count as 0.
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        setCopyCount(value);
    } catch (const Exception& e) {
        fEditCopyCount->setToolTip(e.Message());
        KioskSetStyleLookup(fEditCopyCount, QStringLiteral("editFieldRequiredStyle"));
    }
}

// Serves two children: the preview is painted here, the description still draws its own text, and
// both act as one click area that asks to open the product.
bool TShoppingCartLineBase::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != fLayoutPreview && watched != fTextDescription)
        return QFrame::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::Paint:
        if (watched == fLayoutPreview) {
            QPainter p(fLayoutPreview);
            try {
                // The cache knows the line, not the preview widget, as the user of these bitmaps;
                // the same key is given up in bitmapCacheRelease.
                fMain->BitmapCacheCtrlStartUse(this);
                p.save();
                // The counters describe a single paint: afterwards their sum is the number of
                // thumbnails previewPaint tried to draw.
                fThumbnailsDrawn = fThumbnailsMissing = 0;
                previewPaint(p, QRectF(fLayoutPreview->rect()));
                p.restore();
                fMain->BitmapCacheCtrlEndUse(this, true);
            } catch (const std::exception& ex) {
                LogError(QStringLiteral("TShoppingCartLineBase.fmxLayoutPreviewPaint"), ex);
            }
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // Global positions are used because local ones would shift if the line itself moved under
        // the pointer. The release counts only when fClick still sees a click.
        fClick.press(static_cast<QMouseEvent*>(e)->globalPosition());
        return true;
    case QEvent::MouseMove:
        fClick.move(static_cast<QMouseEvent*>(e)->globalPosition());
        return true;
    case QEvent::MouseButtonRelease:
        if (fClick.isClick())
            fProductNotif->askProductTransfert(this);
        return true;
    default:
        break;
    }
    return QFrame::eventFilter(watched, e);
}

// Draws one thumbnail at the bitmap's own size, centred in its place: a bitmap of 90 by 60 in a
// place of 100 by 100 at (10, 0) starts at (15, 20). A null source counts as missing and gets the
// outline.
void TShoppingCartLineBase::thumbnailDraw(QPainter& canvas, TImageSource* src, const QRectF& rect)
{
    const int w = int(std::lround(rect.width()));
    const int h = int(std::lround(rect.height()));
    IOrderBitmapRef bmp = src ? fMain->BitmapCache(src, w, h, TOrderBitmapMode::obm_sizeMax) : nullptr;
    // Passing the line as listener leads a later load to OnOrderBitmapLoaded, which repaints the
    // preview.
    if (bmp && bmp->IsBitmapLoaded(CartBitmapQueue(fMain), this, false)) {
        const QImage img = bmp->Bitmap();
        canvas.drawImage(QPointF(rect.left() + (rect.width() - img.width()) / 2, rect.top() + (rect.height() - img.height()) / 2), img);
        ++fThumbnailsDrawn;
        return;
    }
    ++fThumbnailsMissing;
    // Not built yet: the outline of the picture, so that nothing moves
    // when the thumbnail arrives.
    canvas.setPen(QPen(Qt::gray, 1));
    // The half pixel on each side keeps the one-pixel pen inside the place: a width of 100 is
    // outlined from 0.5 to 99.5.
    canvas.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void TShoppingCartLineBase::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    // The pointer is copied into the call instead of the line, so nothing of the line is used if
    // it has been deleted by the time the call runs.
    QPointer<QWidget> preview = fLayoutPreview;
    TThreadTaskQueueWithoutThread::MainThreadSynchro([preview] {
        if (preview)
            preview->update();
    });
}

// -------------------------------------------------------------- print line

TShoppingCartLinePrint::TShoppingCartLinePrint(IMainFrame* main, IProductNotif* productNotif, QWidget* parentLayout,
                                               TTirageProduct* product)
    : TShoppingCartLineBase(main, productNotif, parentLayout, product,
                            main->Zebdesign() == zebd_mobile ? QStringLiteral("shoppingcartlineprintmobile")
                                                             : QStringLiteral("shoppingcartlineprint"))
    , fPrintProduct(product)
{
    auto* col = extraColumn()->layout();
    fButtonAddExtraSet = named(new QPushButton(OrderingText("Add an extra set of prints").Text(), extraColumn()),
                               "buttonextraset");
    fButtonRemoveExtraSet = named(new QPushButton(OrderingText("Remove extra set").Text(), extraColumn()),
                                  "buttonremoveextraset");
    col->addWidget(fButtonAddExtraSet);
    col->addWidget(fButtonRemoveExtraSet);
    // There is no extra set to take back on a new line; addExtraSet and removeExtraSet show or
    // hide the button by what the ledger allows.
    fButtonRemoveExtraSet->setVisible(false);
    // The prints are counted photo by photo: more copies of the whole line
    // are an extra set. The product's own quantity only seeds new photos
    // and changes nothing the customer pays, so it is not offered here.
    for (QWidget* copies : { static_cast<QWidget*>(buttonCopyAdd()), static_cast<QWidget*>(buttonCopySub()),
                             static_cast<QWidget*>(editCopyCount()) })
        copies->setVisible(false);
    QObject::connect(fButtonAddExtraSet, &QPushButton::clicked, this, [this] { addExtraSet(); });
    QObject::connect(fButtonRemoveExtraSet, &QPushButton::clicked, this, [this] { removeExtraSet(); });
    productRefresh();
}

// Collects the entries of this product across all photo groups of the order, group by group, which
// is also the order of the thumbnails. The pointers belong to the order's data, so callers fetch
// the list anew and do not keep it.
QList<TImageTirageData*> TShoppingCartLinePrint::entries() const
{
    QList<TImageTirageData*> out;
    TPrintOrder* order = fPrintProduct->Order();
    if (!order)
        return out;
    for (TImageTirageGroupData* group : order->ImagesSelectionneesTirage()) {
        const IArcList<TImageTirageData*> formats = group->TiragesFindByProd(fPrintProduct);
        for (TImageTirageData* e : *formats)
            out << e;
    }
    return out;
}

// Hands the current entries to the ledger, then updates the button, the texts and finally the
// listener, which so finds the line already up to date.
void TShoppingCartLinePrint::addExtraSet()
{
    fLedger.add(entries());
    fButtonRemoveExtraSet->setVisible(fLedger.canRemove());
    productRefresh();
    fProductNotif->productChanged(this);
}

void TShoppingCartLinePrint::removeExtraSet()
{
    if (!fLedger.canRemove())
        return;
    // The entries are read again here, since photos may have come or gone since the set was added.
    fLedger.remove(entries());
    fButtonRemoveExtraSet->setVisible(fLedger.canRemove());
    productRefresh();
    fProductNotif->productChanged(this);
}

void TShoppingCartLinePrint::productRefresh()
{
    // The count shown is the quantity of the price, not the product's own quantity: 12 gives the
    // label followed by "(12 prints)", while 1 takes the singular text.
    const TProductPrice price = fPrintProduct->GetPrice();
    // One print reads in the singular ("%d __print" is the dictionaries'
    // singular of a print count).
    const QString label = fPrintProduct->ProductCartLabel();
    description()->setText(price.qty == 1
                               ? label + QStringLiteral(" (") + OrderingText("%d __print").Text({ 1 }) + QLatin1Char(')')
                               : OrderingText("%s (%d prints)").Text({ label, price.qty }));
    totalPrice()->setText(fMain->priceToStr(price, true));
}

void TShoppingCartLinePrint::previewPaint(QPainter& canvas, const QRectF& rect)
{
    // The entries are read at every paint: a print removed elsewhere must
    // never be drawn from a list kept since the line was built.
    const QList<TImageTirageData*> list = fPrintProduct->Order() ? entries() : QList<TImageTirageData*>();
    Tirage2* format = fPrintProduct->Tirage();
    if (list.isEmpty() || !format)
        return;
    // The places are worked out from the size of the print format and start at 0, 0, hence the
    // shift to the preview's corner. The loop runs over the places, so there must not be more of
    // them than entries.
    const auto places = TShoppingCartRules::stripLayout(TShoppingCartRules::TStripKind::Print,
                                                       int(std::lround(rect.width())), int(std::lround(rect.height())),
                                                       format->Largeur(), format->Longueur(), int(list.size()));
    for (size_t i = 0; i < places.size(); ++i)
        thumbnailDraw(canvas, list[int(i)], places[i].translated(rect.topLeft()));
}

// ----------------------------------------------------------- designed lines

TShoppingCartLineDesigned::TShoppingCartLineDesigned(IMainFrame* main, IProductNotif* productNotif,
                                                     QWidget* parentLayout, TProduct* product,
                                                     const QString& styleLookup, TShoppingCartRules::TStripKind kind)
    : TShoppingCartLineBase(main, productNotif, parentLayout, product, styleLookup)
    , fKind(kind)
{
    // Serves the album, calendar and card lines as well, whose constructors make no call of their
    // own. An override in one of them would not be reached from here, as their part does not exist
    // yet.
    productRefresh();
}

// Also brings the copy count up to date, unlike the print line, whose copy controls are hidden.
void TShoppingCartLineDesigned::productRefresh()
{
    description()->setText(fProduct->ProductCartLabel());
    totalPrice()->setText(fMain->priceToStr(fProduct->GetPrice(), true));
    copyCountRefresh();
}

void TShoppingCartLineDesigned::previewPaint(QPainter& canvas, const QRectF& rect)
{
    IArcList<TCustomizedPageBase*> pages = fProduct->GetPagesList();
    if (!pages || pages->GetCount() == 0)
        return;
    // The first page sets the proportions for the whole strip, so the pages are laid out as if
    // they all had its size. The empty list has to be ruled out before this.
    TCustomizedPageBase* first = pages->GetItem(0);
    const auto places = TShoppingCartRules::stripLayout(fKind, int(std::lround(rect.width())),
                                                       int(std::lround(rect.height())), first->PageWidth(),
                                                       first->PageHeight(), pages->GetCount());
    for (size_t i = 0; i < places.size(); ++i)
        thumbnailDraw(canvas, pages->GetItem(int(i)), places[i].translated(rect.topLeft()));
}

namespace {

// Gives the style name for the current design: "shoppingcartlinecard" becomes
// "shoppingcartlinecardmobile" on mobile. It is a free function because the constructors call it
// before their base class is built.
QString lookupFor(IMainFrame* main, const char* base)
{
    QString s = QString::fromLatin1(base);
    if (main->Zebdesign() == zebd_mobile)
        s += QStringLiteral("mobile");
    return s;
}

} // namespace

TShoppingCartLineAlbum::TShoppingCartLineAlbum(IMainFrame* main, IProductNotif* productNotif, QWidget* parentLayout,
                                               TAlbumProduct* product)
    : TShoppingCartLineDesigned(main, productNotif, parentLayout, product, lookupFor(main, "shoppingcartlinealbum"),
                                TShoppingCartRules::TStripKind::Book)
    , fAlbumProduct(product)
{
}

// The template type is read while the base class is being set up, so product must not be null. Any
// type other than MonthCalendar gets the annual style.
TShoppingCartLineCalendar::TShoppingCartLineCalendar(IMainFrame* main, IProductNotif* productNotif,
                                                     QWidget* parentLayout, TTemplateProduct* product)
    : TShoppingCartLineDesigned(main, productNotif, parentLayout, product,
                                lookupFor(main, product->TplType() == TTemplateType::MonthCalendar ? "shoppingcartlinecalendarmonthly"
                                                                             : "shoppingcartlinecalendarannual"),
                                TShoppingCartRules::TStripKind::Pages)
    , fCalendarProduct(product)
{
}

TShoppingCartLineCard::TShoppingCartLineCard(IMainFrame* main, IProductNotif* productNotif, QWidget* parentLayout,
                                             TTemplateProduct* product)
    : TShoppingCartLineDesigned(main, productNotif, parentLayout, product, lookupFor(main, "shoppingcartlinecard"),
                                TShoppingCartRules::TStripKind::Pages)
    , fCardProduct(product)
{
}

// -------------------------------------------------------------- option line

TShoppingCartOptionLine::TShoppingCartOptionLine(IMainFrame* main, IOptionNotif* optionNotif, QWidget* parentLayout,
                                                 TShoppingCartOptions option)
    : fMain(main)
    , fOptionNotif(optionNotif)
    , fOption(option)
{
    // Both names are set by the switch or the constructor throws, so no line for an unknown option
    // is ever shown.
    const char* lookup = nullptr;
    const char* label = nullptr;
    switch (option) {
    case sco_cd:
        lookup = "shoppingcartlinecd";
        label = "CD";
        break;
    case sco_index:
        lookup = "shoppingcartlineindex";
        label = "Index";
        break;
    default:
        throw EToDo(QStringLiteral("TShoppingCartOptionLine.Create: option not supported"));
    }
    setObjectName(QString::fromLatin1(lookup));
    KioskSetStyleLookup(this, QString::fromLatin1(lookup));
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 2, 10, 2);
    fLabelDescription = named(new QLabel(OrderingText(label).Text(), this), "labeldescription");
    row->addWidget(fLabelDescription, 1);
    fTextTotalPrice = named(new QLabel(this), "texttotalprice");
    fTextTotalPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(fTextTotalPrice);
    fButtonDelete = named(new QPushButton(OrderingText("Delete").Text(), this), "buttondelete");
    row->addWidget(fButtonDelete);
    QObject::connect(fButtonDelete, &QPushButton::clicked, this, [this] { deleteClick(); });
    // Starts at a price of 0; the real amount is set from outside through setTotalPrice.
    setTotalPrice(0);
    lineGeometry(this, main, parentLayout, 46);
}

TShoppingCartOptionLine::~TShoppingCartOptionLine()
{
    try {
        // A refresh still waiting in the queue is cancelled with the line. Exceptions are logged
        // here because they must not leave a destructor.
        if (fRefreshTask)
            fRefreshTask->CancelAsk(ttwm_wait);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TShoppingCartOptionLine.Destroy"), e);
    }
}

void TShoppingCartOptionLine::setTotalPrice(Currency amount)
{
    fTotalPrice = amount;
    if (fTextTotalPrice)
        fTextTotalPrice->setText(fMain->priceToStr(amount, true));
}

// Changes the order at once but leaves the notifications to the GUI queue, so the listener can
// remove this line without doing so in the middle of its button's click.
void TShoppingCartOptionLine::deleteClick()
{
    TPrintOrder* order = fMain->GetOrder();
    if (fOption == sco_cd)
        order->SetCdWanted(false);
    else if (fOption == sco_index)
        order->SetIndexWanted(false);
    else
        throw EToDo(QStringLiteral("TShoppingCartOptionLine.ButtonDeleteClick: option not supported"));
    // An earlier call is cancelled before a new one is queued, so the line keeps track of one
    // refresh at a time.
    if (fRefreshTask) {
        fRefreshTask->CancelAsk(ttwm_wait);
        fRefreshTask.reset();
    }
    // Copied to locals so that the queued call captures no pointer to the line, which may be gone
    // when it runs.
    IMainFrame* main = fMain;
    IOptionNotif* notif = fOptionNotif;
    const TShoppingCartOptions option = fOption;
    fRefreshTask = main->GuiQueueAddCall([main, notif, option] {
        main->orderChanged();
        notif->optionRefresh(option);
    }, true, nullptr);
}
