/*
 * Puts the shop's terms into the shared scrolling popup and passes the customer's answer to the
 * listener, if one was given. The constructor builds the frame and both buttons, OnOpen wires the
 * clicks and picks the captions, and each click tells the listener before it closes the popup.
 * OnClose cuts the clicks again, so that a second OnOpen does not leave them connected twice.
 */
#include "UCtrlPopupCgu.h"

#include "UGuardedCall.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"

#include <QGroupBox>
#include <QPushButton>

#include <cmath>

namespace {

constexpr int kButtonH = 57;
constexpr int kDisagreeW = 150;
constexpr int kAgreeW = 175;
// Below this box width the button row shrinks as a whole.
constexpr double kFullScaleBoxWidth = 205;

// Position and size are rounded separately: at 0.5 a button of 150 x 57 becomes 75 x 29.
QRect scaled(double x, double y, double w, double h, double s)
{
    return QRect(int(std::lround(x * s)), int(std::lround(y * s)), int(std::lround(w * s)), int(std::lround(h * s)));
}

} // namespace

// Whether there is a listener is settled once, here. One that goes away later leaves the Disagree
// button in place, and a click then just closes the popup. fHasNotif reads the member, since the
// parameter has been moved from, so fNotif must stay declared before it.
TCtrlPopupCgu::TCtrlPopupCgu(IMainFrame* main, TPopupPanel* bg, std::weak_ptr<ICtrlPopupCguNotif> notif)
    : TCtrlPopupCgBase(main, bg)
    , fNotif(std::move(notif))
    , fHasNotif(!fNotif.expired())
{
    frameBuild(QStringLiteral("GroupBoxPopUpCgu"), OrderingText("Terms of service").Text(),
               QStringLiteral("VertScrollBoxPopUpCguContent"), QStringLiteral("LayoutPopUpCguDetails"),
               QStringLiteral("LayoutPopUpCguButtons"));
    ButtonPopUpCguDisagree = addButton(QStringLiteral("ButtonPopUpCguDisagree"), OrderingText("Disagree").Text());
    ButtonPopUpCguAgree = addButton(QStringLiteral("ButtonPopUpCguAgree"), OrderingText("Agree").Text());
    KioskSetStyleLookup(ButtonPopUpCguDisagree, QStringLiteral("BackBtnPrevious"));
    KioskSetStyleLookup(ButtonPopUpCguAgree, QStringLiteral("BackBtnNext"));
    ButtonPopUpCguAgree->setProperty("primary", true);
}

QString TCtrlPopupCgu::shownText()
{
    // Read at every paint: a catalogue refresh shows at once.
    return fMain ? fMain->GetWebSvcPhotographerCgu() : QString();
}

void TCtrlPopupCgu::OnOpen(IMainFrame* main)
{
    TCtrlPopupCgBase::OnOpen(main);
    ConnectClickGuarded(ButtonPopUpCguAgree, fMain, this, &TCtrlPopupCgu::ButtonPopUpCguAgreeClick);
    ConnectClickGuarded(ButtonPopUpCguDisagree, fMain, this, &TCtrlPopupCgu::ButtonPopUpCguDisagreeClick);
    ButtonPopUpCguDisagree->setVisible(fHasNotif);
    ButtonPopUpCguAgree->setText(fHasNotif ? OrderingText("Agree").Text() : OrderingText("Close").Text());
    if (popupGroupBox()) {
        popupGroupBox()->show();
        popupGroupBox()->raise();
    }
    viewportTop();
}

void TCtrlPopupCgu::OnResize(QWidget* parent)
{
    TCtrlPopupCgBase::OnResize(parent);
}

void TCtrlPopupCgu::buttonsLayout(int w)
{
    if (!buttonRow())
        return;
    // A box 164 wide gives 164 / 205 = 0.8. A width of zero or less counts as full scale, which
    // keeps the division by s below valid.
    fButtonScale = w >= kFullScaleBoxWidth || w <= 0 ? 1 : w / kFullScaleBoxWidth;
    const double s = fButtonScale;
    const int rw = buttonRow()->width();
    buttonRow()->setFixedHeight(int(std::lround(kButtonH * s)));
    ButtonPopUpCguDisagree->setGeometry(scaled(0, 0, kDisagreeW, kButtonH, s));
    // rw is in real pixels, so it is divided by s before scaled() multiplies it back: the button
    // then ends at the row's right edge.
    ButtonPopUpCguAgree->setGeometry(scaled(rw / s - kAgreeW, 0, kAgreeW, kButtonH, s));
}

void TCtrlPopupCgu::ButtonPopUpCguAgreeClick()
{
    // Closing may free the popup: it is held until the click is done.
    auto self = shared_from_this();
    if (auto notif = fNotif.lock())
        notif->onCguAgree();
    Close();
}

void TCtrlPopupCgu::ButtonPopUpCguDisagreeClick()
{
    // Held past Close(), as in the Agree click.
    auto self = shared_from_this();
    if (auto notif = fNotif.lock())
        notif->onCguDisagree();
    Close();
}

void TCtrlPopupCgu::OnClose()
{
    TCtrlPopupCgBase::OnClose();
    // Null receiver and method match every connection of the clicked signal.
    for (QPushButton* b : { ButtonPopUpCguAgree, ButtonPopUpCguDisagree })
        QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
}
