/*
 * Builds, times, sizes and closes the box that ends an order. ReceiptNotPrinted, when needed, has
 * to run before OnOpen, which picks the closing delay from whether the note exists. The timer and
 * the button both call Close. OnClose then, on a kiosk, may add the forgotten-media popup and
 * opens the language popup that popupAddBlock held back. OnResize feeds the last stored size
 * through BoxSizeFor, so the box shrinks and grows back with its panel.
 */
#include "UCtrlPopupOrderSent.h"

#include "IMainFrame.h"
#include "UAppStyle.h"
#include "UCtrlPopupMediaForgotten.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UDebug.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Design sizes of the box's content, scaled with it.
const QMargins kContentMargins(30, 90, 30, 30);
const QSize kButtonSize(220, 50);

// Starts the close timer again when the box is first painted: a kiosk busy
// on its main thread as the popup opens (the order reset for the next
// customer, on a loaded machine) would otherwise let the four seconds run
// out before the customer could see the box at all.
class TCloseCountFromFirstPaint : public QObject {
public:
    // The timer is also the filter's parent, so replacing the timer in OnOpen deletes the old
    // filter with it.
    explicit TCloseCountFromFirstPaint(QTimer* timer) : QObject(timer), fTimer(timer) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Left installed, the filter would restart the delay at each repaint.
            watched->removeEventFilter(this);
            // A paint that comes after OnClose has stopped the timer must not start it again.
            if (fTimer->isActive())
                fTimer->start();
        }
        return false;
    }

private:
    QTimer* fTimer;
};

} // namespace

TCtrlPopupOrderSent::TCtrlPopupOrderSent(IMainFrame* main, TPopupPanel* bg, TSendType sendType)
    : TCtrlPopupHard(main, bg)
    , fSendType(sendType)
{
    fOriginalWidth = 600;
    fOriginalHeight = 200;
    fBox = new QGroupBox(MessageOf(sendType), bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopupOrderSent"));
    KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyle"));
    fBox->resize(600, 200);
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(kContentMargins);
    fButton = new QPushButton(OrderingText("Back to home").Text(), fBox);
    fButton->setObjectName(QStringLiteral("ButtonPopupOrderSent"));
    KioskSetStyleLookup(fButton, QStringLiteral("btnfloatingblack"));
    fButton->setProperty("primary", true);
    fButton->setMinimumSize(kButtonSize);
    lay->addWidget(fButton, 0, Qt::AlignHCenter | Qt::AlignBottom);
    fBox->hide();
}

TCtrlPopupOrderSent::~TCtrlPopupOrderSent()
{
    // The panel owns the box, so the QPointer is already null if the panel went first. Deletion
    // waits for the event loop, as the button inside may still be emitting its click.
    if (fBox)
        fBox->deleteLater();
}

QString TCtrlPopupOrderSent::MessageOf(TSendType sendType)
{
    switch (sendType) {
    case TSendType::stSave: return OrderingText("Your order has been saved").Text();
    case TSendType::stPayed: return OrderingText("Your order has been payed").Text();
    case TSendType::stUpload: break;
    }
    return OrderingText("Your order has been sent").Text();
}

QString TCtrlPopupOrderSent::ReceiptNotPrintedText(const QStringList& numbers)
{
    QStringList known = numbers;
    // Empty entries are dropped: {"", "12", "15"} gives "12, 15", while {""} leaves nothing and
    // picks the text without a number.
    known.removeAll(QString());
    if (known.isEmpty())
        return OrderingText("Your receipt could not be printed.").Text();
    return OrderingText("Your receipt could not be printed. Please note your order number: %s")
        .Text({ known.join(QStringLiteral(", ")) });
}

void TCtrlPopupOrderSent::ReceiptNotPrinted(const QStringList& numbers)
{
    if (!fBox || fReceiptNote)
        return;
    fReceiptNote = new QLabel(ReceiptNotPrintedText(numbers), fBox);
    fReceiptNote->setObjectName(QStringLiteral("LabelPopupOrderSentReceipt"));
    fReceiptNote->setWordWrap(true);
    fReceiptNote->setAlignment(Qt::AlignCenter);
    fReceiptNote->setTextInteractionFlags(Qt::NoTextInteraction);
    if (auto* lay = qobject_cast<QVBoxLayout*>(fBox->layout()))
        lay->insertWidget(0, fReceiptNote, 1);
    // Room for the note above the button.
    fOriginalHeight = 300;
    // If OnResize has already stored a height of 200, the next resize brings it to 300 when the
    // panel has more room than that.
    fBox->resize(600, 300);
}

void TCtrlPopupOrderSent::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->setTitle(MessageOf(fSendType));
        fBox->show();
        fBox->raise();
    }
    fTimer = std::make_unique<QTimer>();
    fTimer->setObjectName(QStringLiteral("TimerGuiEffect"));
    // A number to note takes longer to read than a word of thanks.
    fTimer->setInterval(fReceiptNote ? kAutoCloseReceiptMs : kAutoCloseMs);
    fTimer->setSingleShot(true);
    QObject::connect(fTimer.get(), &QTimer::timeout, fTimer.get(), [this] { Close(); });
    // Started before any paint, so a box that is never painted still closes. A first paint after 3
    // s restarts the 4 s delay, which then ends at 7 s.
    fTimer->start();
    if (fBox)
        fBox->installEventFilter(new TCloseCountFromFirstPaint(fTimer.get()));
    // The lambda holds this and no context object limits the connection, so OnClose has to cut it
    // through fClickConn.
    if (fButton)
        fClickConn = QObject::connect(fButton.data(), &QPushButton::clicked, [this] { Close(); });
}

void TCtrlPopupOrderSent::OnClose()
{
    TCtrlPopupHard::OnClose();
    // Stopped but not destroyed: when Close was called from this timer's own timeout, deleting the
    // timer here would free the lambda that is still running.
    if (fTimer)
        fTimer->stop();
    QObject::disconnect(fClickConn);
    if (fBox)
        fBox->hide();
    IMainFrame* main = fMain;
    if (!main || main->Zebdesign() != zebd_kiosk)
        return;
    // A drive left plugged in by a customer whose order is over.
    TPrintOrder* order = main->GetOrder();
    const auto& detected = TCtrlTileChoiceHomeProducts::DevicesDetected;
    if ((!order || !order->isUsed()) && detected && detected(main)) {
        auto* base = dynamic_cast<TMainFrameBase*>(main);
        if (TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupMediaForgotten")) : nullptr) {
            try {
                main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupMediaForgotten>(main, panel, nullptr));
            } catch (const std::exception& e) {
                // Logged and swallowed, so a failed reminder does not keep the language popup
                // below from opening.
                LogError(QStringLiteral("TCtrlPopupOrderSent.OnClose"), e);
            }
        }
    }
    if (fPopupLangTextWaiting) {
        // Cleared before the call, so a nested close cannot open the language popup twice.
        fPopupLangTextWaiting = false;
        if (TCtrlPopupMediaForgotten::LanguagePopupOpen)
            TCtrlPopupMediaForgotten::LanguagePopupOpen(main);
    }
}

bool TCtrlPopupOrderSent::popupAddBlock(IMainPopupController* newPopup)
{
    // Not remembered for later, because OnClose looks for a drive itself.
    if (dynamic_cast<TCtrlPopupMediaForgotten*>(newPopup))
        return true;
    auto* hard = dynamic_cast<TCtrlPopupHard*>(newPopup);
    const bool language = hard && hard->Background()
        && hard->Background()->objectName() == QLatin1String("PanelPopupLangText");
    // Held back on a kiosk only, because OnClose returns early elsewhere and would never open the
    // waiting popup.
    if (language && fMain && fMain->Zebdesign() == zebd_kiosk) {
        fPopupLangTextWaiting = true;
        return true;
    }
    return false;
}

TCtrlPopupOrderSent::TBoxSize TCtrlPopupOrderSent::BoxSizeFor(double boxW, double boxH, double designW,
                                                             double designH, double marginsW, double marginsH,
                                                             double panelW, double panelH, double zoomPercent)
{
    TBoxSize r;
    r.width = boxW;
    r.height = boxH;
    const double third2 = designW * 2 / 3;
    // For a design width of 600 the limit is 400: a panel 300 wide gives a scale of 0.75, one of
    // 400 or more gives 1.
    r.scale = panelW < third2 && third2 > 0 ? panelW / third2 : 1;
    const double zoom = zoomPercent > 0 ? zoomPercent / 100 : 1;
    const double roomW = panelW / zoom - marginsW;
    const double roomH = panelH / zoom - marginsH;
    // The width is stored before the scale, hence the division. With that 300 panel, 20 of margins
    // and no zoom, the room is 280 and the width 280 / 0.75 = 373.3, which is 280 again on screen.
    if (boxW * r.scale > roomW || designW > roomW)
        r.width = roomW / r.scale;
    else if (roomW > designW)
        r.width = designW / r.scale;
    // The height is not divided by the scale.
    if (boxH > roomH || designH > roomH)
        r.height = roomH;
    else if (roomH > designH)
        r.height = designH;
    return r;
}

void TCtrlPopupOrderSent::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    if (!fBox || !Background())
        return;
    // The first resize starts from the design size, later ones from the last result. A stored
    // width of zero or less, left by a panel narrower than its margins, also starts over here.
    if (fBoxWidth <= 0) {
        fBoxWidth = fOriginalWidth;
        fBoxHeight = fOriginalHeight;
    }
    const QWidget* panel = Background();
    // The window's zoom, which it gave the popup panels.
    const QVariant panelScale = panel->property("kioskScale");
    const double zoom = panelScale.isValid() ? panelScale.toDouble() * 100 : 100;
    const TBoxSize size = BoxSizeFor(fBoxWidth, fBoxHeight, fOriginalWidth, fOriginalHeight, fMarginsWidth,
                                     fMarginsHeight, panel->width(), panel->height(), zoom);
    fBoxWidth = size.width;
    fBoxHeight = size.height;
    // On the screen: the box's size times its scale and the window's zoom;
    // its texts and button follow the same scale.
    TAppStyle::ScaleWidget(fBox, float(size.scale), float(zoom));
    const double onScreen = size.scale * (zoom > 0 ? zoom / 100 : 1);
    // The room can be negative on a very small panel; the box keeps at least one pixel.
    const int bw = std::max(1, int(std::lround(size.width * onScreen)));
    const int bh = std::max(1, int(std::lround(size.height * onScreen)));
    // Scaled from the design constants, not from the current values, so repeated resizes do not
    // add up. At 0.75 the button's 220 x 50 becomes 165 x 38.
    const auto scaled = [&](int v) { return int(std::lround(v * size.scale)); };
    if (QLayout* lay = fBox->layout())
        lay->setContentsMargins(scaled(kContentMargins.left()), scaled(kContentMargins.top()),
                                scaled(kContentMargins.right()), scaled(kContentMargins.bottom()));
    if (fButton)
        fButton->setMinimumSize(scaled(kButtonSize.width()), scaled(kButtonSize.height()));
    fBox->setGeometry((panel->width() - bw) / 2, (panel->height() - bh) / 2, bw, bh);
}
