#include "UCtrlPopupUserIdle.h"

#include "ULangText.h"
#include "UPopupPanel.h"

#include <QEvent>
#include <QGroupBox>
#include <QVBoxLayout>

#include <functional>

namespace {
TLangText& txtUserIdleTitle = TLangText::Create(QStringLiteral("Are you still there?"));
TLangText& txtCountdown
    = TLangText::Create(QStringLiteral("Without action in the next %d seconds, your order will be reset"));

// A tap on the countdown's box is the customer's answer as much as a tap
// beside it: the box and its text take the press, so the background never
// hears of it. A press and a release on the box close the countdown.
class TUserIdleBoxTap : public QObject {
public:
    TUserIdleBoxTap(QObject* parent, std::function<void()> tapped)
        : QObject(parent)
        , fTapped(std::move(tapped))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            fPressed = true;
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && fPressed) {
            fPressed = false;
            fTapped();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> fTapped;
    bool fPressed = false;
};
} // namespace

TCtrlPopupUserIdle::TCtrlPopupUserIdle(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus, QTimer* timer)
    : TCtrlPopupHard(main, bg, newFocus)
    , fTimer(timer)
{
    if (!fTimer) {
        fOwnTimer = std::make_unique<QTimer>();
        fTimer = fOwnTimer.get();
    }
    fBox = new QGroupBox(txtUserIdleTitle.Text(), bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopupUserIdle"));
    KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyle"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(30, 120, 30, 30);
    fText = new QLabel(fBox);
    fText->setObjectName(QStringLiteral("TextPopupUserIdle"));
    fText->setWordWrap(true);
    fText->setAlignment(Qt::AlignCenter);
    lay->addWidget(fText, 1);
    auto* tap = new TUserIdleBoxTap(fBox, [this] {
        // Closing may drop the stack's reference, the last one.
        if (auto self = weak_from_this().lock(); self && Opened())
            OnBackgroundClick();
    });
    tap->setObjectName(QStringLiteral("UserIdleBoxTap"));
    fBox->installEventFilter(tap);
    fText->installEventFilter(tap);
    fBox->hide();
}

TCtrlPopupUserIdle::~TCtrlPopupUserIdle()
{
    QObject::disconnect(fTick);
    if (fBox) {
        // The box outlives this popup until its deferred deletion: its taps
        // must not reach a popup that is gone.
        delete fBox->findChild<QObject*>(QStringLiteral("UserIdleBoxTap"), Qt::FindDirectChildrenOnly);
        fBox->deleteLater();
    }
}

QGroupBox* TCtrlPopupUserIdle::popupGroupBox()
{
    return fBox.data();
}

void TCtrlPopupUserIdle::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
    fUserIdleRemaining = kCountdownSeconds;
    textUpdate();
    if (fTimer) {
        fTimer->stop();
        fTimer->setInterval(1000);
        // The countdown takes the timer over: the main window's handler,
        // which opened it, must not open a new countdown at every second
        // (each starting again from the full count). The main window
        // connects its own again when it re-arms the timer.
        QObject::disconnect(fTimer, &QTimer::timeout, nullptr, nullptr);
        fTick = QObject::connect(fTimer, &QTimer::timeout, fTimer, [this] { OnTimerTick(); });
        fTimer->start();
    }
}

void TCtrlPopupUserIdle::textUpdate()
{
    if (fText)
        fText->setText(txtCountdown.Text({ fUserIdleRemaining }));
}

void TCtrlPopupUserIdle::OnTimerTick()
{
    if (!Opened())
        return;
    --fUserIdleRemaining;
    if (fUserIdleRemaining <= 0) {
        // The popup may go with the order: hold it across the reset.
        auto self = shared_from_this();
        if (fTimer)
            fTimer->stop();
        fMain->orderCancelAndUserPrefReset();
        Close();
        return;
    }
    textUpdate();
}

void TCtrlPopupUserIdle::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    if (fTimer)
        fTimer->stop();
    QObject::disconnect(fTick);
}
