#include "UCtrlPopupShopInfo.h"

#include "UCtrlConnecNotif.h"
#include "UGuardedCall.h"
#include "ULangText.h"
#include "UPopupPanel.h"
#include "UShopContact.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
TLangText& txtSeeMessage = TLangText::Create(QStringLiteral("See photographer message"));
TLangText& txtShopInfoPackBalance = TLangText::Create(QStringLiteral("Pack balance :"));

// The box fills the window but for these margins (left, top, right, bottom).
constexpr int kMarginLeft = 25;
constexpr int kMarginTop = 120;
constexpr int kMarginRight = 25;
constexpr int kMarginBottom = 50;

const char* const kTexts[] = { "TextHomeProductsContactMobile", "TextHomeProductsEmailMobile",
                               "TextHomeProductsAddressMobile", "TextHomeProductsZipCodeMobile",
                               "TextHomeProductsCityMobile",    "TextHomeProductsPhoneMobile" };
} // namespace

TCtrlPopupShopInfo::TCtrlPopupShopInfo(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fBox = new QGroupBox(bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopUpShopInfo"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(24, 60, 24, 24);
    lay->setSpacing(8);
    for (const char* name : kTexts) {
        auto* label = new QLabel(fBox);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(label);
    }
    fPackRow = new QWidget(fBox);
    fPackRow->setObjectName(QStringLiteral("LayoutPopUpPackBalance"));
    auto* packLay = new QHBoxLayout(fPackRow);
    packLay->setContentsMargins(0, 8, 0, 0);
    packLay->addWidget(new QLabel(txtShopInfoPackBalance.Text(), fPackRow));
    auto* packs = new QLabel(fPackRow);
    packs->setObjectName(QStringLiteral("TextHomeProductsPackMobile"));
    packLay->addWidget(packs, 1);
    lay->addWidget(fPackRow);
    fMessageRow = new QWidget(fBox);
    fMessageRow->setObjectName(QStringLiteral("LayoutPopUpMessage"));
    auto* messageLay = new QHBoxLayout(fMessageRow);
    messageLay->setContentsMargins(0, 8, 0, 0);
    fMessageButton = new QPushButton(txtSeeMessage.Text(), fMessageRow);
    fMessageButton->setObjectName(QStringLiteral("ButtonDisplayMessageMobile"));
    messageLay->addWidget(fMessageButton);
    lay->addWidget(fMessageRow);
    lay->addStretch(1);
    fBox->hide();
}

TCtrlPopupShopInfo::~TCtrlPopupShopInfo()
{
    if (fBox)
        fBox->deleteLater();
}

QLabel* TCtrlPopupShopInfo::text(const char* name) const
{
    return fBox ? fBox->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

void TCtrlPopupShopInfo::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    const TShopContact shop = TShopContact::Read(main);
    fBox->setTitle(shop.shopName);
    const QString values[] = { shop.contact, shop.email, shop.street, shop.zipCode, shop.city, shop.phone };
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        QLabel* label = text(kTexts[i]);
        label->setText(values[i]);
        label->setVisible(!values[i].isEmpty());
    }
    fPackRow->setVisible(shop.packsTariff);
    text("TextHomeProductsPackMobile")->setText(QString::number(shop.packBalance));
    fMessage = shop.message;
    fMessageRow->setVisible(!fMessage.isEmpty());
    QObject::connect(fMessageButton, &QPushButton::clicked, fMessageButton, [this] {
        GuardedCall(fMain, [this] {
            if (auto* notif = dynamic_cast<ICtrlConnecNotif*>(fMain))
                notif->showPhotographerMessage(fMessageButton, fMessage, false);
        });
    });
    fBox->show();
    fBox->raise();
    OnResize(fbg);
}

void TCtrlPopupShopInfo::OnResize(QWidget*)
{
    if (!fBox || !fbg)
        return;
    const QRect r = fbg->rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
    fBox->setGeometry(r.isValid() ? r : fbg->rect());
}

void TCtrlPopupShopInfo::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fMessageButton)
        QObject::disconnect(fMessageButton, &QPushButton::clicked, nullptr, nullptr);
    if (fBox)
        fBox->hide();
}
