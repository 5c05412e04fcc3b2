/*
 * Carries a popup from opening to closing and keeps its group box sized to the panel behind it.
 * OnOpen sets fOpened, OnClose clears it, and Close does nothing without it. A background click
 * goes through OnBackgroundClick to Close, which hands PopupRef to the main frame. OnResize turns
 * the box and panel sizes into a centred geometry through PopupBoxSizeCalc, and boxHeightFitLayout
 * can make the box taller afterwards.
 */
#include "UCtrlPopupBase.h"

#include "UMainFrameTypes.h"
#include "UPopupPanel.h"

#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QWidget>

#include <algorithm>

TCtrlPopupBase::TCtrlPopupBase(IMainFrame* main, QObject* parent)
    : TCtrlCommonBase(main, parent)
{
}

IMainPopupControllerRef TCtrlPopupBase::PopupRef()
{
    // shared_from_this needs an owning shared_ptr, so this must not be called from a constructor,
    // where it throws std::bad_weak_ptr.
    return std::dynamic_pointer_cast<TCtrlPopupBase>(shared_from_this());
}

void TCtrlPopupBase::Close()
{
    if (fOpened && fMain)
        fMain->popupClose(PopupRef());
}

void TCtrlPopupBase::OnOpen(IMainFrame* main)
{
    TCtrlCommonBase::OnOpen(main);
    fOpened = true;
}

void TCtrlPopupBase::OnClose()
{
    TCtrlCommonBase::OnClose();
    fOpened = false;
}

void TCtrlPopupBase::OnPopupClosed()
{
    if (QWidget* w = QApplication::focusWidget())
        w->clearFocus();
}

void TCtrlPopupBase::OnBackgroundClick()
{
    Close();
}

TCtrlPopupHard::TCtrlPopupHard(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus)
    : TCtrlPopupBase(main, bg)
    , fpopupRequiredLevel(main ? main->calcPopupLevel(bg) : -1)
    , fbg(bg)
    , fnewFocus(newFocus)
{
    if (bg) {
        // The connection has no context object and the panel can outlive this popup, so fClickConn
        // is kept for the destructor to cut.
        fClickConn = QObject::connect(bg, &TPopupPanel::backgroundClicked, [this] {
            // Closing may drop the stack's reference, the last one.
            auto self = weak_from_this().lock();
            if (self)
                OnBackgroundClick();
        });
    }
}

TCtrlPopupHard::~TCtrlPopupHard()
{
    QObject::disconnect(fClickConn);
}

QGroupBox* TCtrlPopupHard::popupGroupBox()
{
    if (!fbg)
        return nullptr;
    return fbg->findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* TCtrlPopupHard::popupContentLayout()
{
    QGroupBox* box = popupGroupBox();
    if (!box)
        return nullptr;
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->objectName().isEmpty() && w->contentsMargins().top() > 0)
            return w;
    return nullptr;
}

void TCtrlPopupHard::OnOpen(IMainFrame* main)
{
    TCtrlPopupBase::OnOpen(main);
    if (fbg) {
        fbg->show();
        fbg->raise();
    }
    // Without a control of its own to focus, the popup takes the focus from whatever holds it, so
    // that keys no longer reach a control behind it.
    if (fnewFocus)
        fnewFocus->setFocus();
    else if (QWidget* w = QApplication::focusWidget())
        w->clearFocus();

    QGroupBox* box = popupGroupBox();
    QWidget* layout = popupContentLayout();
    if (!box || !layout)
        return;
    const QString lookup = box->property("styleLookup").toString().toLower();
    if (lookup != QLatin1String("groupboxsimplemobilestyle") && lookup != QLatin1String("groupboxsimplestyle"))
        return;
    const bool mobile = fMain && fMain->Zebdesign() == zebd_mobile;
    const int boxTop = mobile ? 50 : 120;
    const int layoutTop = mobile ? 40 : 120;
    QMargins m = box->contentsMargins();
    m.setTop(boxTop);
    box->setContentsMargins(m);
    KioskSetStyleLookup(box, mobile ? QStringLiteral("groupboxsimplemobilestyle") : QStringLiteral("groupboxsimplestyle"));
    QMargins lm = layout->contentsMargins();
    lm.setTop(layoutTop);
    layout->setContentsMargins(lm);
}

void TCtrlPopupHard::OnClose()
{
    TCtrlPopupBase::OnClose();
    if (fbg)
        fbg->hide();
}

// With a design size of 654 by 434 and margins of 40 and 80, a panel of 1024 by 768 leaves 984 by
// 688 and a box that fits gets 654 by 434; a panel of 600 by 400 gives 560 by 320.
TPopupBoxSize PopupBoxSizeCalc(float boxW, float boxH, float& originalW, float& originalH, float marginsW,
                               float marginsH, float panelW, float panelH)
{
    if (originalW == 0) {
        originalW = boxW;
        originalH = boxH;
    }
    const float roomW = panelW - marginsW;
    const float roomH = panelH - marginsH;
    if (boxW > roomW || boxH > roomH || originalW > roomW || originalH > roomH)
        return { roomW, roomH };
    if (originalW != 0 && roomW > originalW && roomH > originalH)
        return { originalW, originalH };
    // Reached when the room equals the design size in one direction, such as a panel 694 wide with
    // margin 40 and design width 654: the box keeps its current size.
    return { boxW, boxH };
}

void TCtrlPopupHard::OnResize(QWidget* parent)
{
    QGroupBox* box = popupGroupBox();
    if (!box || !fbg)
        return;
    const float w = float(fbg->width());
    const float h = float(fbg->height());
    const TPopupBoxSize size = PopupBoxSizeCalc(float(box->width()), float(box->height()), fOriginalWidth,
                                                fOriginalHeight, fMarginsWidth, fMarginsHeight, w, h);
    // Margins wider than the panel give a negative room, for example 30 - 40 = -10, which is cut
    // to 0.
    const int bw = qMax(0, int(size.width));
    const int bh = qMax(0, int(size.height));
    // The panel has no layout of its own: the box is centred on it.
    box->setGeometry((int(w) - bw) / 2, (int(h) - bh) / 2, bw, bh);
}

void TCtrlPopupHard::boxHeightFitLayout()
{
    QGroupBox* box = popupGroupBox();
    QLayout* lay = box ? box->layout() : nullptr;
    if (!lay || !fbg)
        return;
    // (a wrapped text's height depends on the box's width)
    const int wanted = lay->hasHeightForWidth() ? lay->totalHeightForWidth(box->width()) : lay->totalSizeHint().height();
    // The box only grows here, at most to the panel's height: a wanted height of 520 in a panel of
    // 768 turns 460 into 520 at y 124.
    const int need = std::min(wanted, fbg->height());
    if (box->height() < need)
        box->setGeometry(box->x(), (fbg->height() - need) / 2, box->width(), need);
}
