/*
 * Holds an order back until the right code is typed or a signal file disappears. BuildForm makes
 * the widgets once per panel, and they outlast the popup, so OnOpen resets and connects them and
 * OnClose disconnects them. OnOpen has to write the file before it starts the timer, and OnClose
 * has to stop the timer before it deletes the file, because a missing file means "go on". A right
 * code and a vanished file both end in passed, which shares fDone with Cancel so that only one
 * outcome runs.
 */
#include "UCtrlPopupWaitForCode.h"

#include "IMainFrame.h"
#include "UConfig.h"
#include "UDebug.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UTools.h"

#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

TCtrlPopupWaitForCode::TCtrlPopupWaitForCode(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus,
                                             std::function<void()> sendOrder, std::function<void()> cancelled)
    : TCtrlPopupHard(main, bg, newFocus)
    , fSendOrder(std::move(sendOrder))
    , fCancelled(std::move(cancelled))
    , fTimerImp(std::make_unique<QTimer>())
{
    fOriginalWidth = 526;
    fOriginalHeight = 278;
    fTimerImp->setObjectName(QStringLiteral("TimerImp"));
    if (bg)
        BuildForm(bg);
}

TCtrlPopupWaitForCode::~TCtrlPopupWaitForCode()
{
    fTimerImp.reset();
}

void TCtrlPopupWaitForCode::BuildForm(TPopupPanel* bg)
{
    // A form left by an earlier popup on this panel is used again; a second one would duplicate
    // the object names.
    if (bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupPwdImpBorne")))
        return;
    auto* box = new QGroupBox(OrderingText("Enter the password").Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupPwdImpBorne"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(526, 278);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(30, 70, 30, 20);
    lay->setSpacing(14);
    auto* hint = new QLabel(OrderingText("Enter here the password given by your photographer").Text(), box);
    hint->setObjectName(QStringLiteral("LabelPopupPwdImpBorne"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("EditPassWordImpBorne"));
    edit->setAlignment(Qt::AlignCenter);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(44);
    lay->addWidget(edit);
    // The stretch takes the spare height and keeps the buttons at the bottom.
    lay->addStretch(1);
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("LayoutPopupPwdImpBorneButtoms"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* ok = new QPushButton(OrderingText("OK").Text(), row);
    ok->setObjectName(QStringLiteral("ButtonPopupPwdImPBorneOK"));
    KioskSetStyleLookup(ok, QStringLiteral("btnfloatingblack"));
    ok->setMinimumSize(150, 48);
    auto* cancel = new QPushButton(OrderingText("Cancel").Text(), row);
    cancel->setObjectName(QStringLiteral("ButtonPopupPwdImpBorneCancel"));
    cancel->setMinimumSize(150, 48);
    h->addWidget(ok);
    h->addStretch(1);
    h->addWidget(cancel);
    lay->addWidget(row);
    box->hide();
}

bool TCtrlPopupWaitForCode::CodeMatches(const QString& typed, const QString& code)
{
    // With no code configured nothing matches; otherwise an empty field would equal an empty code.
    // "AbC1" matches "abc1".
    return !code.isEmpty() && typed.toLower() == code.toLower();
}

void TCtrlPopupWaitForCode::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    // Lets the same popup be opened again after an earlier outcome.
    fDone = false;
    // The shared field may still hold the text of the previous opening.
    EditPassWordImpBorne->clear();
    ButtonPopupPwdImPBorneOK->hide();
    GroupBoxPopupPwdImpBorne->show();
    GroupBoxPopupPwdImpBorne->raise();
    TConfigInfo* cfg = main->Config();
    // Without a configuration the path stays empty, which fails just below.
    fFicQzPwdImpBorne = cfg ? cfg->CalcFileKioskLockedPath() : QString();
    try {
        if (fFicQzPwdImpBorne.isEmpty())
            throw Exception(QStringLiteral("no kiosk-locked file configured"));
        // The machine's regional date format, whatever the customer's language.
        TAppTools::WriteByteArrayToFile(
            (QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char('\n')).toUtf8(),
            fFicQzPwdImpBorne);
    } catch (const std::exception& e) {
        // Thrown before the timer starts: a watch on a file that was never written would let the
        // order through at its first tick.
        throw Exception(QStringLiteral("Failed to create fic ImpBorne %1").arg(ExceptionMessage(e)));
    }
    // These lambdas hold this without a context object, so each connection is kept in fConns for
    // OnClose to cut.
    fConns << QObject::connect(ButtonPopupPwdImpBorneCancel.get(), &QPushButton::clicked, [this] { ButtonCancelClick(); });
    fConns << QObject::connect(ButtonPopupPwdImPBorneOK.get(), &QPushButton::clicked, [this] { ButtonOkClick(); });
    fConns << QObject::connect(EditPassWordImpBorne.get(), &QLineEdit::textChanged,
                               [this](const QString&) { EditPassWordImpBorneKeyUp(); });
    fPwd = main->PasswordForDirectPrintOrBurn().toLower();
    fConns << QObject::connect(fTimerImp.get(), &QTimer::timeout, [this] { TimerImpTimer(); });
    fTimerImp->setInterval(kSignalWatchMs);
    fTimerImp->start();
    EditPassWordImpBorne->setFocus();
}

void TCtrlPopupWaitForCode::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fTimerImp)
        fTimerImp->stop();
    // The widgets stay on the panel, so a connection left here would call into this popup after
    // its end.
    for (const auto& c : fConns)
        QObject::disconnect(c);
    fConns.clear();
    if (GroupBoxPopupPwdImpBorne.get())
        GroupBoxPopupPwdImpBorne->hide();
    // The file is already gone when its removal was the signal. A failed deletion is only logged,
    // and the close goes on.
    if (!fFicQzPwdImpBorne.isEmpty() && QFile::exists(fFicQzPwdImpBorne) && !QFile::remove(fFicQzPwdImpBorne))
        LogError(QStringLiteral("TCtrlPopupWaitForCode.OnClose: cannot delete ") + fFicQzPwdImpBorne);
}

void TCtrlPopupWaitForCode::EditPassWordImpBorneKeyUp()
{
    // Runs at each change of the text, so OK also hides again when a right code is edited.
    ButtonPopupPwdImPBorneOK->setVisible(CodeMatches(EditPassWordImpBorne->text(), fPwd));
}

void TCtrlPopupWaitForCode::passed()
{
    // The timer and a click may both arrive: the send goes on once.
    if (fDone)
        return;
    fDone = true;
    fTimerImp->stop();
    // Copied first because Close may release this popup; no member is touched after it.
    std::function<void()> send = fSendOrder;
    Close();
    if (send)
        send();
}

void TCtrlPopupWaitForCode::ButtonOkClick()
{
    // Tested again, since a hidden button can still be clicked from code.
    if (!CodeMatches(EditPassWordImpBorne->text(), fPwd))
        return;
    LogInfo(QStringLiteral("TCtrlPopupWaitForCode: operator code accepted"));
    passed();
}

void TCtrlPopupWaitForCode::ButtonCancelClick()
{
    if (fDone)
        return;
    // Shares the flag with passed, so a late timer tick cannot send an order that was cancelled.
    fDone = true;
    fTimerImp->stop();
    std::function<void()> cancelled = fCancelled;
    Close();
    if (cancelled)
        cancelled();
}

void TCtrlPopupWaitForCode::TimerImpTimer()
{
    // Stopped during the check, so the next one comes a full 600 ms after this one has ended.
    fTimerImp->stop();
    if (QFile::exists(fFicQzPwdImpBorne)) {
        fTimerImp->start();
        return;
    }
    LogInfo(QStringLiteral("TCtrlPopupWaitForCode: the kiosk-locked file was removed"));
    passed();
}

void TCtrlPopupWaitForCode::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    QGroupBox* box = GroupBoxPopupPwdImpBorne.get();
    QWidget* row = LayoutPopupPwdImpBorneButtoms.get();
    // The button row narrows with a box narrower than 350.
    const double scale = box->width() < 350 ? box->width() / 350.0 : 1.0;
    for (auto* b : row->findChildren<QPushButton*>())
        b->setMinimumWidth(int(150 * scale));
    // A hint that wraps to two lines (German, French) would push the button
    // row out of the box: the box grows to hold it.
    boxHeightFitLayout();
}
