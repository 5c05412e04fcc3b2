#include "UVirtualKeyboard.h"

#include "UDebug.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

namespace {

TVKAutoShowMode gAutoShowMode = TVKAutoShowMode::DefinedBySystem;

const QString kDefaultFolder = QStringLiteral("/usr/bin");
const QString kDefaultExe = QStringLiteral("onboard");

// A control's address for the "%p" of the log lines.
qulonglong ptrText(const void* p)
{
    return qulonglong(quintptr(p));
}

bool isTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A field's keyboard type, from its input-method hints.
TVirtualKeyboardType keyboardTypeOf(const QWidget* w)
{
    const Qt::InputMethodHints h = w->inputMethodHints();
    if (h & Qt::ImhEmailCharactersOnly)
        return TVirtualKeyboardType::EmailAddress;
    if (h & Qt::ImhUrlCharactersOnly)
        return TVirtualKeyboardType::URL;
    if (h & Qt::ImhDialableCharactersOnly)
        return TVirtualKeyboardType::PhonePad;
    if (h & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly) || qobject_cast<const QAbstractSpinBox*>(w))
        return TVirtualKeyboardType::NumberPad;
    return TVirtualKeyboardType::Default;
}

} // namespace

TVirtualKeyboardService::TVirtualKeyboardService()
    : fPath(kDefaultFolder)
    , fExeName(kDefaultExe)
{
}

TVirtualKeyboardService::~TVirtualKeyboardService()
{
    if (fInstalled && qApp)
        qApp->removeEventFilter(this);
    quit();
}

TVirtualKeyboardService& TVirtualKeyboardService::Instance()
{
    static TVirtualKeyboardService service;
    return service;
}

void TVirtualKeyboardService::SetAutoShowMode(TVKAutoShowMode mode)
{
    gAutoShowMode = mode;
}

TVKAutoShowMode TVirtualKeyboardService::AutoShowMode()
{
    return gAutoShowMode;
}

bool TVirtualKeyboardService::AutoShows()
{
    return gAutoShowMode == TVKAutoShowMode::Always;
}

QRect TVirtualKeyboardService::KeyboardRect(const TKeyboardPlacement& p)
{
    const QRect& w = p.form;
    // Integer division toward zero, as the window may be narrower than the
    // keyboard.
    const int left = w.left() + (w.width() - kWidth) / 2;
    const int bottom = w.top() + w.height();
    const QRect atBottom(left, bottom - kHeight, kWidth, kHeight);
    const QRect atTop = atBottom.translated(0, w.top() - atBottom.top());
    // The field and the action on the screen, as the keyboard.
    const QRect field = p.control.isEmpty() ? QRect() : p.control.translated(w.topLeft());
    const QRect action = p.action.isEmpty() ? QRect() : p.action.translated(w.topLeft());
    auto covers = [](const QRect& kb, const QRect& r) { return !r.isEmpty() && r.intersects(kb); };
    auto clears = [&](const QRect& kb) { return !covers(kb, field) && !covers(kb, action); };
    if (clears(atBottom))
        return atBottom;
    if (clears(atTop))
        return atTop;
    // Neither edge is free, but the gap between the field and the action
    // may hold the keyboard (a form at the top of a small screen, "Next" at
    // its bottom): just above the lower of the two, else just below the
    // upper one, inside the window.
    if (!field.isEmpty() && !action.isEmpty()) {
        const QRect upper = field.top() <= action.top() ? field : action;
        const QRect lower = field.top() <= action.top() ? action : field;
        for (const int top : { lower.top() - kHeight, upper.bottom() + 1 }) {
            const QRect between = atBottom.translated(0, top - atBottom.top());
            if (top >= w.top() && between.bottom() <= atBottom.bottom() && clears(between))
                return between;
        }
    }
    return covers(atBottom, field) ? atTop : atBottom;
}

QRect TVirtualKeyboardService::PrimaryActionOf(QWidget* control)
{
    QWidget* form = control ? control->window() : nullptr;
    if (!form)
        return {};
    // The visible primary button nearest the field: the one of its screen
    // or popup, not one of a screen beneath.
    QPushButton* best = nullptr;
    int bestDepth = -1;
    for (QPushButton* b : form->findChildren<QPushButton*>()) {
        if (!b->property("primary").toBool() || !b->isVisible())
            continue;
        int depth = 0;
        for (QWidget* a = b->parentWidget(); a && !a->isAncestorOf(control); a = a->parentWidget())
            ++depth;
        // fewer steps up to the shared ancestor: nearer the field
        if (!best || depth < bestDepth) {
            best = b;
            bestDepth = depth;
        }
    }
    return best ? QRect(best->mapTo(form, QPoint(0, 0)), best->size()) : QRect();
}

QStringList TVirtualKeyboardService::ExternalArguments(const TKeyboardPlacement& p)
{
    const QRect kb = KeyboardRect(p);
    QStringList args = { QStringLiteral("width=%1").arg(kWidth), QStringLiteral("height=%1").arg(kHeight),
                         QStringLiteral("left=%1").arg(kb.left()), QStringLiteral("top=%1").arg(kb.top()),
                         QStringLiteral("titlebar=yes"), QStringLiteral("GetIMEStatusEveryTime=yes"),
                         QStringLiteral("targetWHandle=%1").arg(p.windowId) };
    if (p.lang.toUpper() == QLatin1String("JA"))
        args << QStringLiteral("Lang=EN");
    else if (p.kanaInput)
        args << QStringLiteral("Init=KANA");
    else if (p.type != TVirtualKeyboardType::Default)
        args << QStringLiteral("Init=EN");
    if (!p.logPath.isEmpty())
        args << QStringLiteral("logpath=") + p.logPath;
    return args;
}

QString TVirtualKeyboardService::ExternalArgumentText(const TKeyboardPlacement& p)
{
    QStringList args = ExternalArguments(p);
    if (!p.logPath.isEmpty())
        args.last() = QLatin1Char('"') + args.last() + QLatin1Char('"');
    return args.join(QLatin1Char(' '));
}

QStringList TVirtualKeyboardService::DefaultArguments(const TKeyboardPlacement& p)
{
    const QRect kb = KeyboardRect(p);
    return { QStringLiteral("-x"), QString::number(kb.left()), QStringLiteral("-y"), QString::number(kb.top()),
             QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight) };
}

QString TVirtualKeyboardService::Program() const
{
    return fPath.isEmpty() ? fExeName : fPath + QLatin1Char('/') + fExeName;
}

void TVirtualKeyboardService::Install()
{
    if (fInstalled || !qApp)
        return;
    fInstalled = true;
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

void TVirtualKeyboardService::focusChanged(QWidget* old, QWidget* now)
{
    if (now && isTextField(now)) {
        if (AutoShows())
            ShowVirtualKeyboard(now);
    } else if (old && isTextField(old)) {
        HideVirtualKeyboard();
    }
}

bool TVirtualKeyboardService::eventFilter(QObject* watched, QEvent* e)
{
    // Pressing a control that takes the focus clears the mark that keeps a
    // keyboard the customer closed from coming back.
    if (e->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->focusPolicy() != Qt::NoFocus) {
            ResetVirtualKeyboard(w);
            if (AutoShows() && isTextField(w) && w->hasFocus())
                ShowVirtualKeyboard(w);
        }
    }
    return false;
}

TvkbState TVirtualKeyboardService::VirtualKeyboardState() const
{
    return fProcess && fProcess->state() != QProcess::NotRunning ? TvkbState::Shown : TvkbState::None;
}

bool TVirtualKeyboardService::ShowVirtualKeyboard(QWidget* control)
{
    fLastCtrlHandle = control;
    if (fError)
        return false;
    if (VirtualKeyboardState() == TvkbState::Shown) {
        LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.ShowVirtualKeyboard called (%p) -> vkb already shown"),
                    { ptrText(control) });
        fLastCtrlFocusedHandle = control;
        return true;
    }
    LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.ShowVirtualKeyboard called (%p) -> vkb to show"), { ptrText(control) });
    if (control && fLastCtrlFocusedHandle == control) {
        LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.TimerVisibleProc: shown ignored (%p=%p)"),
                    { ptrText(control), ptrText(fLastCtrlFocusedHandle.data()) });
        return true;
    }
    LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.TimerVisibleProc: shown processed (%p<>%p)"),
                { ptrText(control), ptrText(fLastCtrlFocusedHandle.data()) });
    fLastCtrlFocusedHandle = control;
    launch(control);
    return true;
}

bool TVirtualKeyboardService::HideVirtualKeyboard()
{
    if (!fAutoHide || fError)
        return false;
    if (VirtualKeyboardState() == TvkbState::Shown)
        quit();
    return true;
}

void TVirtualKeyboardService::ResetVirtualKeyboard(QObject* control)
{
    if (control && control == fLastCtrlFocusedHandle && VirtualKeyboardState() != TvkbState::Shown) {
        LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.ResetVirtualKeyboard called (%p)"), { ptrText(control) });
        fLastCtrlFocusedHandle = nullptr;
    }
}

void TVirtualKeyboardService::launch(QWidget* control)
{
    const QString program = Program();
    if (!QFileInfo(program).isExecutable()) {
        LogError(QStringLiteral("TVirtualKeyboardWin: keyboard program not found: ") + program);
        fError = true;
        return;
    }
    TKeyboardPlacement p;
    QWidget* form = control ? control->window() : nullptr;
    if (form) {
        p.form = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
        p.windowId = quint64(form->winId());
    }
    if (control && form) {
        p.control = QRect(control->mapTo(form, QPoint(0, 0)), control->size()).normalized();
        p.action = PrimaryActionOf(control);
        p.type = keyboardTypeOf(control);
        // A field asking for full-width katakana says so in a property.
        p.kanaInput = control->property("kanaInput").toBool();
    }
    p.lang = fKBlang;
    p.logPath = fLogPath;
    fLastArgs = fVelmoraKb ? ExternalArguments(p) : DefaultArguments(p);
    fProcess = std::make_unique<QProcess>();
    fProcess->setProgram(program);
    fProcess->setArguments(fLastArgs);
    fProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(fProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError err) {
        if (err == QProcess::FailedToStart) {
            LogError(QStringLiteral("TVirtualKeyboardWin: keyboard program failed to start: ") + Program());
            fError = true;
        }
    });
    QObject::connect(fProcess.get(), &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus status) { ended(code, status); });
    fProcess->start();
}

void TVirtualKeyboardService::ended(int code, QProcess::ExitStatus status)
{
    // Ending with success is the customer closing the keyboard's window: the
    // same field does not bring it back (see ResetVirtualKeyboard).
    if (status == QProcess::NormalExit && code == 0) {
        LogDebug(QStringLiteral("TVirtualKeyboardWin: keyboard closed"));
        return;
    }
    // A keyboard that failed or crashed leaves a touch-only customer unable
    // to type: the next focus starts it again, but one that keeps failing
    // (no display or session bus for it) is not started for ever.
    ++fFailedEnds;
    if (status == QProcess::CrashExit)
        LogErrorFmt(QStringLiteral("TVirtualKeyboardWin: keyboard program %s crashed (signal %d)"), { Program(), code });
    else
        LogErrorFmt(QStringLiteral("TVirtualKeyboardWin: keyboard program %s ended with exit status %d"), { Program(), code });
    fLastCtrlFocusedHandle = nullptr;
    if (fFailedEnds >= kFailedEndsMax) {
        LogErrorFmt(QStringLiteral("TVirtualKeyboardWin: keyboard program %s failed %d times, not started again"),
                    { Program(), fFailedEnds });
        fError = true;
    }
}

void TVirtualKeyboardService::quit()
{
    fLastCtrlFocusedHandle = nullptr;
    fLastCtrlHandle = nullptr;
    if (!fProcess)
        return;
    // Its end is ours, not a failure.
    QObject::disconnect(fProcess.get(), nullptr, this, nullptr);
    // A keyboard that ran until it was closed works: its earlier failures
    // were passing ones.
    if (fProcess->state() == QProcess::Running)
        fFailedEnds = 0;
    // Closed as a window would be: asked first, then ended.
    fProcess->terminate();
    if (!fProcess->waitForFinished(500)) {
        fProcess->kill();
        fProcess->waitForFinished(500);
    }
    fProcess.reset();
}

void TVirtualKeyboardService::setVirtualKeyboardToDefault()
{
    quit();
    fError = false;
    fFailedEnds = 0;
    fPath = kDefaultFolder;
    fExeName = kDefaultExe;
    fWndClassName.clear();
    fWndWinTitle.clear();
    fVelmoraKb = false;
    fLogPath.clear();
}
