/*
 * Lets the customer set how many prints of one size the photo gets, and keeps the order in step
 * with that number. The buttons and the edit field end in SetQty, which has productAndDataEnsure
 * find or make the product and the print before it writes the quantity and tells the editor.
 * Entering the row goes through sizeSelect, which makes the print as well, at quantity 0, so that
 * the editor has something to switch to. The destructor takes such a print out again if it is
 * still at 0. The row works through the editor and its host, so both must still be usable when the
 * row is destroyed.
 */
#include "UCtrlImageEditorTirageQty.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlCommonBase.h"
#include "UCtrlImageEditor.h"
#include "UGuardedCall.h"
#include "UImageEditorGeometry.h"
#include "UImageTirageData.h"
#include "UPrintOrder.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWidgetTexts.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// The pointer is borrowed: callers fetch it for each use and the row keeps no copy.
TWorkflowDataProductPrint* printData(IMainFrame* main)
{
    return TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(main).get();
}

} // namespace

// tirDta and prod may be null when the order has no print of this size yet. The base gets no
// caption, since textUpdate takes the name from the size.
TCtrlImageEditorTirageQty::TCtrlImageEditorTirageQty(TCtrlImageEditor* editor, TImageTirageData* tirDta,
                                                     TTirageProduct* prod, Tirage2* tir, QWidget* parent)
    : TCtrlImageEditorActionBase(nullptr, parent)
    , fCtrl(editor)
    , fTirage(tir)
    , fTirageData(tirDta)
    , fProduct(prod)
{
    setFixedHeight(100);
    fTopMargin = 20;
    // Has to come after the members are set: building the parts ends in editRefresh, which reads
    // the quantity from fTirageData.
    applyStyle(QStringLiteral("panelimageeditorintsetting"));
}

TCtrlImageEditorTirageQty::~TCtrlImageEditorTirageQty()
{
    try {
        productAndDataRelease();
    } catch (const std::exception& e) {
        // A destructor must not raise: the main window shows the error.
        GuardedCallError(fCtrl ? fCtrl->MainFrame() : nullptr, e);
    }
}

// Runs a handler under GuardedCall, because an exception must not travel through Qt's event loop.
template <class F>
void TCtrlImageEditorTirageQty::guarded(F&& f)
{
    GuardedCall(fCtrl ? fCtrl->MainFrame() : nullptr, std::forward<F>(f));
}

void TCtrlImageEditorTirageQty::applyStyleParts(const QString& lookup)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(6);
    fCtrlTxt = new QLabel(this);
    fCtrlTxt->setObjectName(QStringLiteral("text"));
    fCtrlTxt->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(fCtrlTxt);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    fBtnLess = new QPushButton(QStringLiteral("\u2212"), this);
    fBtnLess->setObjectName(QStringLiteral("btnLess"));
    fEdit = new QLineEdit(this);
    fEdit->setObjectName(QStringLiteral("edit"));
    fEdit->setAlignment(Qt::AlignCenter);
    // The focus goes to the field and not to the row, so focusInEvent alone would miss a tap into
    // the number.
    fEdit->installEventFilter(this);
    fBtnMore = new QPushButton(QStringLiteral("+"), this);
    fBtnMore->setObjectName(QStringLiteral("btnMore"));
    for (QPushButton* b : { fBtnLess.data(), fBtnMore.data() }) {
        KioskSetStyleLookup(b, QStringLiteral("buttonimageeditorslide"));
        // A click on a button leaves the focus where it is, so it does not end the editing of the
        // field.
        b->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(fBtnLess, &QPushButton::clicked, this, [this] {
        // Selecting comes first, so the quantity is read from the print that was found or made: a
        // new one goes from 0 to 1 with the more button.
        guarded([&] {
            sizeSelect();
            SetQty(Qty() - 1);
        });
    });
    QObject::connect(fBtnMore, &QPushButton::clicked, this, [this] {
        guarded([&] {
            sizeSelect();
            SetQty(Qty() + 1);
        });
    });
    row->addWidget(fBtnLess);
    row->addWidget(fEdit, 1);
    row->addWidget(fBtnMore);
    v->addLayout(row);
    TCtrlImageEditorActionBase::applyStyleParts(lookup);
    // Also makes the field's two connections, so the field and the buttons must exist by now.
    editRefresh();
}

void TCtrlImageEditorTirageQty::freeStyleParts()
{
    QObject::disconnect(fEditTracking);
    QObject::disconnect(fEditChanged);
    fBtnLess = nullptr;
    fBtnMore = nullptr;
    fEdit = nullptr;
    TCtrlImageEditorActionBase::freeStyleParts();
}

// The event is only observed: the base's answer is returned, so the field still handles its own
// focus.
bool TCtrlImageEditorTirageQty::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fEdit && e->type() == QEvent::FocusIn)
        guarded([&] {
            sizeSelect();
            editRefresh();
        });
    return TCtrlImageEditorActionBase::eventFilter(watched, e);
}

void TCtrlImageEditorTirageQty::focusInEvent(QFocusEvent* e)
{
    TCtrlImageEditorActionBase::focusInEvent(e);
    guarded([&] { sizeSelect(); });
}

void TCtrlImageEditorTirageQty::textUpdate()
{
    if (!fCtrlTxt)
        return;
    IMainFrame* main = fCtrl ? fCtrl->MainFrame() : nullptr;
    fCtrlTxt->setText(fTirage && main ? TTirageProductBase::FormatTirageName(main, fTirage, plm_short)
                                      : QStringLiteral("???"));
    // A new text need not bring a resize, so the font is fitted here too.
    nameFit();
}

void TCtrlImageEditorTirageQty::resizeEvent(QResizeEvent* e)
{
    TCtrlImageEditorActionBase::resizeEvent(e);
    nameFit();
}

void TCtrlImageEditorTirageQty::nameFit()
{
    if (!fCtrlTxt || !layout())
        return;
    // The style's own size first, then smaller until the name fits.
    fCtrlTxt->setStyleSheet(QString());
    // The font is read only after the empty style sheet has been applied. Otherwise a size shrunk
    // earlier would count as the full one and the name could never grow back.
    fCtrlTxt->ensurePolished();
    const QMargins m = layout()->contentsMargins();
    const int room = width() - m.left() - m.right();
    QFont font = fCtrlTxt->font();
    // QFontInfo gives pixels even if the style sets the font in points, where QFont's own
    // pixelSize would be -1.
    int px = QFontInfo(font).pixelSize();
    const int full = px;
    font.setPixelSize(px);
    while (px > kMinNamePixels && QFontMetrics(font).horizontalAdvance(fCtrlTxt->text()) > room)
        font.setPixelSize(--px);
    if (px != full)
        fCtrlTxt->setStyleSheet(QStringLiteral("font-size: %1px;").arg(px));
}

int TCtrlImageEditorTirageQty::Qty() const
{
    return fTirageData ? fTirageData->Quantity() : 0;
}

QString TCtrlImageEditorTirageQty::QtyText() const
{
    return QString::number(Qty());
}

void TCtrlImageEditorTirageQty::SetQty(int v)
{
    // Compared before clamping: at 9999 a call with 10000 passes here, is clamped and writes 9999
    // again.
    if (v == Qty())
        return;
    v = TImageEditorValueParse::QtyClamp(v);
    // Only a quantity above 0 makes a print. Setting 0 on a row without one changes nothing.
    if (v > 0)
        productAndDataEnsure();
    else if (!fTirageData)
        return;
    fTirageData->SetQuantity(v);
    // Rewrites the field even while the customer types, so 007 becomes 7.
    editRefresh();
    fCtrl->qtyChanged();
}

void TCtrlImageEditorTirageQty::productAndDataEnsure()
{
    IMainFrame* main = fCtrl->MainFrame();
    TWorkflowDataProductPrint* print = printData(main);
    TPrintOrder* order = main->GetOrder();
    if (!fProduct) {
        fProduct = order->TirageProductFind(fTirage);
        // The order is searched first, so that a size it already has does not get a second
        // product.
        if (!fProduct)
            fProduct = order->TirageProductAdd(fTirage, 1);
    }
    IArcList<TTirageProduct*> list = print->currentPrintProductList();
    if (list && !list->Contains(fProduct)) {
        list->Add(fProduct);
        fCtrl->Host()->currentImageDataChanged();
    }
    if (fTirageData)
        return;
    TOrderImageBase* img = fCtrl->Host()->getCurrentImage();
    // The photo is already in this product: its first print is taken over with the quantity it
    // has.
    if (fProduct->IsImageUsed(img)) {
        TImageTirageGroupData* group = order->ImagesSelectionneesTirageFind(img);
        IArcList<TImageTirageData*> found = group ? group->TiragesFindByProd(fProduct) : nullptr;
        fTirageData = found && found->GetCount() > 0 ? found->GetItem(0) : nullptr;
        return;
    }
    TOrderImageBase* used = fProduct->ImageUsedAdd(img);
    // The order refuses a picture known broken: the customer reads why.
    if (!used)
        throw EUser(WidgetTexts::PhotoCannotBePrinted().Text({ img ? img->ImageLabel() : QString() }));
    if (used != img)
        throw Exception(QStringLiteral("TCtrlImageEditorTirageQty.SetQty: ImageUsedAdd returns unexpected image"));
    TImageTirageGroupData* group = order->ImagesSelectionneesTirageFind(used);
    IArcList<TImageTirageData*> found = group ? group->TiragesFindByProd(fProduct) : nullptr;
    fTirageData = found && found->GetCount() > 0 ? found->GetItem(0) : nullptr;
    // A print made here starts at 0, so that merely entering the row orders nothing. SetQty writes
    // the wanted number afterwards.
    if (fTirageData)
        fTirageData->SetQuantity(0);
    fCtrl->Host()->currentImageDataChanged();
}

void TCtrlImageEditorTirageQty::productAndDataRelease()
{
    if (!fTirageData || fTirageData->Quantity() > 0 || !fCtrl)
        return;
    IMainFrame* main = fCtrl->MainFrame();
    // Reports the change on every way out below, early returns and exceptions included, and only
    // after the work is done.
    struct TChanged {
        IMainFrame* main;
        ~TChanged() { main->orderChanged(); }
    } changed { main };
    TTirageProduct* product = fTirageData->Product() ? fTirageData->Product() : fProduct;
    if (!product)
        return;
    // The edited print is about to go: the host moves to another print of
    // the photo (or to none) instead of keeping a freed one.
    const bool wasCurrent = fCtrl->Host() && fCtrl->Host()->getCurrentImageData() == fTirageData;
    // Read before the deletion, since the print cannot be asked afterwards.
    TOrderImageBase* img = fTirageData->Image();
    product->TirageDel(main, fTirageData, true);
    fTirageData = nullptr;
    if (wasCurrent) {
        TImageTirageGroupData* group = main->GetOrder()->ImagesSelectionneesTirageFind(img);
        fCtrl->Host()->setCurrentImageData(group && group->LstFormats().Count() > 0 ? group->LstFormats().Items(0)
                                                                                     : nullptr);
    }
    fCtrl->Host()->currentImageDataChanged();
    TWorkflowDataProductPrint* print = printData(main);
    // The product stays while it has photos, and also while it is the visit's current one.
    if (product->HasImgsAvailable() || print->currentPrintProduct() == product)
        return;
    IArcList<TTirageProduct*> list = print->currentPrintProductList();
    if (list && list->Contains(product)) {
        // Leaves the visit's list before the order drops it, so the list does not keep a pointer
        // to a removed product.
        list->Remove(product);
        fCtrl->Host()->currentImageDataChanged();
    }
    main->GetOrder()->TirageProductDel(product, false);
    fProduct = nullptr;
}

void TCtrlImageEditorTirageQty::sizeSelect()
{
    // Must precede the switch, which needs the print that this call finds or makes.
    productAndDataEnsure();
    fCtrl->imageDataSwitch(fTirageData);
}

void TCtrlImageEditorTirageQty::editRefresh()
{
    if (!fEdit)
        return;
    // Dropped and made again below: without this each refresh would add another pair and one key
    // press would run the handler several times.
    QObject::disconnect(fEditTracking);
    QObject::disconnect(fEditChanged);
    fEdit->setText(QtyText());
    // Takes back the error look and the hint that editChangeTracking may have left.
    KioskSetStyleLookup(fEdit, QStringLiteral("editFieldStyle"));
    fEdit->setToolTip(QString());
    fEditTracking = QObject::connect(fEdit, &QLineEdit::textEdited, this, [this] { editChangeTracking(); });
    fEditChanged = QObject::connect(fEdit, &QLineEdit::editingFinished, this, [this] { editChange(); });
    if (fBtnLess)
        fBtnLess->setEnabled(Qty() > 0);
    if (fBtnMore)
        fBtnMore->setEnabled(Qty() < ImageEditorConst::QtyMax);
}

void TCtrlImageEditorTirageQty::editChangeTracking()
{
    if (!fEdit)
        return;
    int v = 0;
    QString error;
    // A wrong entry stays in the field, marked, and the quantity is kept. With 12 prints, clearing
    // the field still leaves 12 in the order.
    if (!TImageEditorValueParse::ParseInt(fEdit->text(), 0, ImageEditorConst::QtyMax, v, error)) {
        fEdit->setToolTip(error);
        KioskSetStyleLookup(fEdit, QStringLiteral("editFieldRequiredStyle"));
        return;
    }
    guarded([&] { SetQty(v); });
}

void TCtrlImageEditorTirageQty::editChange()
{
    // Nothing to store, as each valid key press was already taken over. A rejected text gives way
    // to the current quantity.
    editRefresh();
}
