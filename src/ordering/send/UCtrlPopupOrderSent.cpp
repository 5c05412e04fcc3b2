#include "UCtrlPopupOrderSent.h"

#include "IMainFrame.h"
#include "UCtrlPopupMediaForgotten.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UDebug.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"

#include <QVBoxLayout>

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
    lay->setContentsMargins(30, 90, 30, 30);
    fButton = new QPushButton(OrderingText("Back to home").Text(), fBox);
    fButton->setObjectName(QStringLiteral("ButtonPopupOrderSent"));
    KioskSetStyleLookup(fButton, QStringLiteral("btnfloatingblack"));
    fButton->setProperty("primary", true);
    fButton->setMinimumSize(220, 50);
    lay->addWidget(fButton, 0, Qt::AlignHCenter | Qt::AlignBottom);
    fBox->hide();
}

TCtrlPopupOrderSent::~TCtrlPopupOrderSent()
{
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
    fTimer->setInterval(kAutoCloseMs);
    fTimer->setSingleShot(true);
    QObject::connect(fTimer.get(), &QTimer::timeout, fTimer.get(), [this] { Close(); });
    fTimer->start();
    if (fButton)
        fClickConn = QObject::connect(fButton.data(), &QPushButton::clicked, [this] { Close(); });
}

void TCtrlPopupOrderSent::OnClose()
{
    TCtrlPopupHard::OnClose();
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
                LogError(QStringLiteral("TCtrlPopupOrderSent.OnClose"), e);
            }
        }
    }
    if (fPopupLangTextWaiting) {
        fPopupLangTextWaiting = false;
        if (TCtrlPopupMediaForgotten::LanguagePopupOpen)
            TCtrlPopupMediaForgotten::LanguagePopupOpen(main);
    }
}

bool TCtrlPopupOrderSent::popupAddBlock(IMainPopupController* newPopup)
{
    if (dynamic_cast<TCtrlPopupMediaForgotten*>(newPopup))
        return true;
    auto* hard = dynamic_cast<TCtrlPopupHard*>(newPopup);
    const bool language = hard && hard->Background()
        && hard->Background()->objectName() == QLatin1String("PanelPopupLangText");
    if (language && fMain && fMain->Zebdesign() == zebd_kiosk) {
        fPopupLangTextWaiting = true;
        return true;
    }
    return false;
}

void TCtrlPopupOrderSent::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
}
