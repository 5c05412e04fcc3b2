/*
 * Warns that media are still plugged in, with a sound that repeats while the popup is open. OnOpen
 * registers the popup for device events and starts the timer; each such event checks the devices
 * again and closes the popup when none is left. On a kiosk a language popup that arrives meanwhile
 * is held back and opened at the end of OnClose.
 */
#include "UCtrlPopupMediaForgotten.h"

#include "UCtrlTileChoiceHomeProducts.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzFileSystemRes.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
TLangText& txtForgottenTitle = TLangText::Create(QStringLiteral("Please do not forget your media"));
TLangText& txtForgottenText = TLangText::Create(QStringLiteral("At least one media you inserted is still plugged"));
constexpr int kSoundIntervalMs = 6000;
} // namespace

TCtrlPopupMediaForgotten::TCtrlPopupMediaForgotten(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus)
    : TCtrlPopupHard(main, bg, newFocus)
{
    // A sound that cannot be loaded is only logged: the pointer stays null, its users test for
    // that, and the warning appears in silence.
    try {
        fSoundMediaForgotten = std::make_unique<TSoundExeResource>(main, QStringLiteral("mediaforgotten"),
                                                                   QStringLiteral("wav"));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlPopupMediaForgotten.Create"), e);
    }
    fBox = new QGroupBox(txtForgottenTitle.Text(), bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopupMediaForgotten"));
    KioskSetStyleLookup(fBox, QStringLiteral("GroupBoxSimpleStyle"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(30, 120, 30, 30);
    auto* text = new QLabel(txtForgottenText.Text(), fBox);
    text->setObjectName(QStringLiteral("TextPopupMediaForgotten"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    lay->addWidget(text, 1);
    fBox->hide();
}

TCtrlPopupMediaForgotten::~TCtrlPopupMediaForgotten()
{
    if (fBox)
        fBox->deleteLater();
}

QGroupBox* TCtrlPopupMediaForgotten::popupGroupBox()
{
    return fBox.data();
}

IMainObserverRef TCtrlPopupMediaForgotten::observerRef()
{
    // The reference points to the observer part but shares ownership of the whole popup. It needs
    // a popup already held by a shared pointer, so it cannot be used in the constructor or
    // destructor.
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

void TCtrlPopupMediaForgotten::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
    main->EventObserverRegister(observerRef(), moe_devices);
    fObserving = true;
    fTimerSound = std::make_unique<QTimer>();
    fTimerSound->setInterval(kSoundIntervalMs);
    QObject::connect(fTimerSound.get(), &QTimer::timeout, fTimerSound.get(), [this] {
        // A sound longer than the interval is left to finish. The first one comes after 6 seconds,
        // as nothing is played at opening.
        if (fSoundMediaForgotten && !fSoundMediaForgotten->Playing())
            fSoundMediaForgotten->PlayStart();
    });
    fTimerSound->start();
}

void TCtrlPopupMediaForgotten::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype != moe_devices)
        return;
    const auto& detected = TCtrlTileChoiceHomeProducts::DevicesDetected;
    // With no hook installed, the first device event closes the popup.
    if (!detected || !detected(fMain))
        Close();
}

bool TCtrlPopupMediaForgotten::popupAddBlock(IMainPopupController* newPopup)
{
    // The language popup is the one on the language panel.
    auto* hard = dynamic_cast<TCtrlPopupHard*>(newPopup);
    const bool language = hard && hard->Background()
        && hard->Background()->objectName() == QLatin1String("PanelPopupLangText");
    if (fMain && fMain->Zebdesign() == zebd_kiosk && language) {
        // Remembers the popup being turned away, so that OnClose can open it in its place.
        fPopupLangTextWaiting = true;
        return true;
    }
    return false;
}

void TCtrlPopupMediaForgotten::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    // The timer goes before the sound stops, so no tick can start it again.
    fTimerSound.reset();
    if (fSoundMediaForgotten)
        fSoundMediaForgotten->PlayStop();
    // The flag keeps a second close from unregistering twice.
    if (fObserving && fMain) {
        fMain->EventObserverUnregister(observerRef(), moe_devices);
        fObserving = false;
    }
    if (fMain && fMain->Zebdesign() == zebd_kiosk && fPopupLangTextWaiting) {
        // Cleared before the hook runs, so one held-back request opens the language popup once.
        fPopupLangTextWaiting = false;
        if (LanguagePopupOpen)
            LanguagePopupOpen(fMain);
    }
}
