#include "UVirtualKeyboard.h"

#include "UDebug.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

TVKAutoShowMode gAutoShowMode = TVKAutoShowMode::DefinedBySystem;

const QString kDefaultFolder = QStringLiteral("/usr/bin");
const QString kDefaultExe = QStringLiteral("onboard");

// A control's address for the "%p" of the log lines.
qulonglong ptrText(const void* p)
{
    return qulonglong(quintptr(p));
}

// The desktop keyboard on the session bus.
const QString kBusName = QStringLiteral("kiosk-onscreen-keyboard");
const QString kKeyboardService = QStringLiteral("org.onboard.Onboard");
const QString kKeyboardPath = QStringLiteral("/org/onboard/Onboard/Keyboard");
const QString kKeyboardIface = QStringLiteral("org.onboard.Onboard.Keyboard");

// How a keyboard program knows the kiosk that started it.
const QString kStartedBy = QStringLiteral("KIOSK_KEYBOARD_STARTED_BY");

// A process as the system lists it: when it started (clock ticks after the
// machine's start; with its id it names one process, as ids are used
// again) and whether it has ended, waiting to be reaped. Start 0: none.
struct TProcessSeen {
    qint64 start = 0;
    bool ended = false;
    bool running() const { return start != 0 && !ended; }
};

TProcessSeen processSeen(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The fields after the command's name (in parentheses, holding
    // anything): the state is the 3rd field, the start the 22nd.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return {};
    return { fields.at(19).toLongLong(), fields.at(0) == "Z" || fields.at(0) == "X" };
}

// A variable of a process's environment (empty: none, or not readable).
QByteArray environmentOf(qint64 pid, const QString& name)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray prefix = name.toLatin1() + '=';
    for (const QByteArray& v : f.readAll().split('\0'))
        if (v.startsWith(prefix))
            return v.mid(prefix.size());
    return {};
}

// Ends a process that is no child of ours: asked first, then killed.
bool processEnd(qint64 pid, qint64 start)
{
    for (const int sig : { SIGTERM, SIGKILL }) {
        // Only the process seen, not one that took its id since.
        if (processSeen(pid).start != start)
            return true;
        ::kill(pid_t(pid), sig);
        const QDeadlineTimer deadline(2000);
        while (processSeen(pid).running() && processSeen(pid).start == start && !deadline.hasExpired())
            QThread::msleep(20);
        if (!processSeen(pid).running() || processSeen(pid).start != start)
            return true;
    }
    return false;
}

// The session names its bus (a session without one would have the bus
// library start a daemon of its own, left running after the kiosk).
bool sessionBusKnown()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
        || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

// A field the customer types into: not one that only shows a text.
bool isTextField(const QWidget* w)
{
    if (!w)
        return false;
    if (w->property("takesText").toBool())
        return true;
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return !e->isReadOnly();
    return false;
}

QRect rectIn(QWidget* w, QWidget* form)
{
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size()).normalized();
}

// The visible primary button nearest the field: the one of its screen or
// popup, not one of a screen beneath.
QPushButton* primaryButtonOf(QWidget* control)
{
    QWidget* form = control ? control->window() : nullptr;
    if (!form)
        return nullptr;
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
    return best;
}

// Where a group box draws its title, in its own coordinates (as its style,
// the style sheet's included, places it).
QRect groupBoxTitleRect(QGroupBox* box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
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
    busDrain();
    if (fBusContext) {
        fBusThread.quit();
        fBusThread.wait();
        delete fBusContext;
    }
    if (fInstalled && qApp)
        qApp->removeEventFilter(this);
    quit();
    // The service ends with the program: what is still ending ends now.
    for (QProcess* p : fEnding) {
        QObject::disconnect(p, nullptr, this, nullptr);
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(500)) {
            p->kill();
            p->waitForFinished(500);
        }
        delete p;
    }
    fEnding.clear();
}

void TVirtualKeyboardService::busPost(std::function<void()> job)
{
    if (!fBusContext) {
        fBusThread.setObjectName(QStringLiteral("KeyboardBus"));
        fBusContext = new QObject();
        fBusContext->moveToThread(&fBusThread);
        fBusThread.start();
    }
    QMetaObject::invokeMethod(fBusContext, std::move(job), Qt::QueuedConnection);
}

void TVirtualKeyboardService::busDrain()
{
    if (fBusContext && fBusThread.isRunning())
        QMetaObject::invokeMethod(fBusContext, [] { }, Qt::BlockingQueuedConnection);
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

QString TVirtualKeyboardService::StartedByVariable()
{
    return kStartedBy;
}

TKeyboardArrangement TVirtualKeyboardService::Arrange(const TKeyboardPlacement& p, const QRect& fixed)
{
    const QRect& w = p.form;
    // Integer division toward zero, as the window may be narrower than the
    // keyboard.
    const int left = w.left() + (w.width() - kWidth) / 2;
    const QRect atBottom(left, w.top() + w.height() - kHeight, kWidth, kHeight);
    const QRect atTop = atBottom.translated(0, w.top() - atBottom.top());
    // The field, the action and the others on the screen, as the keyboard.
    auto onScreen = [&](const QRect& r) { return r.isEmpty() ? QRect() : r.translated(w.topLeft()); };
    const QRect field = onScreen(p.control);
    const QRect action = onScreen(p.action);
    QList<QRect> must;
    for (const QRect& r : { field, action })
        if (!r.isEmpty())
            must << r;
    QList<QRect> all = must;
    for (const QRect& r : p.others)
        if (!r.isEmpty())
            all << onScreen(r);
    const QList<QRect> places = fixed.isEmpty() ? QList<QRect> { atBottom, atTop } : QList<QRect> { fixed };

    // The smallest move of the content that takes the rectangles clear of
    // the keyboard and leaves them on the window: up for a keyboard in the
    // lower half, down for one in the upper half.
    auto moveClearing = [&](const QRect& kb, const QList<QRect>& rs) -> std::optional<int> {
        const bool up = kb.center().y() >= w.center().y();
        int dy = 0;
        for (const QRect& r : rs)
            if (r.left() <= kb.right() && r.right() >= kb.left())
                dy = up ? std::min(dy, kb.top() - 1 - r.bottom()) : std::max(dy, kb.bottom() + 1 - r.top());
        if (std::abs(dy) > kb.height())
            return std::nullopt;
        for (const QRect& r : rs) {
            const QRect moved = r.translated(0, dy);
            if (moved.top() < w.top() || moved.bottom() > w.bottom() || moved.intersects(kb))
                return std::nullopt;
        }
        return dy;
    };
    auto best = [&](const QList<QRect>& rs) -> std::optional<TKeyboardArrangement> {
        std::optional<TKeyboardArrangement> b;
        for (const QRect& kb : places)
            if (const std::optional<int> dy = moveClearing(kb, rs); dy && (!b || std::abs(*dy) < std::abs(b->offset)))
                b = TKeyboardArrangement { kb, *dy };
        return b;
    };
    QList<QRect> titled = all;
    for (const QRect& r : p.titles)
        if (!r.isEmpty())
            titled << onScreen(r);
    if (titled.size() > all.size())
        if (auto b = best(titled))
            return *b;
    if (auto b = best(all))
        return *b;
    if (auto b = best(must))
        return *b;
    // Neither place clears the field and the action, even with a move (they
    // lie further apart than the window's height less the keyboard's), but
    // the gap between them may hold the keyboard: just above the lower of
    // the two, else just below the upper one, inside the window.
    if (fixed.isEmpty() && must.size() == 2) {
        const QRect upper = field.top() <= action.top() ? field : action;
        const QRect lower = field.top() <= action.top() ? action : field;
        for (const int top : { lower.top() - kHeight, upper.bottom() + 1 }) {
            const QRect between = atBottom.translated(0, top - atBottom.top());
            if (top >= w.top() && between.bottom() <= atBottom.bottom() && !between.intersects(field)
                && !between.intersects(action))
                return { between, 0 };
        }
    }
    if (!field.isEmpty())
        if (auto b = best({ field }))
            return *b;
    if (!fixed.isEmpty())
        return { fixed, 0 };
    auto covered = [&](const QRect& kb) {
        const QRect c = kb & field;
        return qint64(c.width()) * c.height();
    };
    return { covered(atTop) < covered(atBottom) ? atTop : atBottom, 0 };
}

QRect TVirtualKeyboardService::PrimaryActionOf(QWidget* control)
{
    QPushButton* b = primaryButtonOf(control);
    return b ? rectIn(b, control->window()) : QRect();
}

QWidget* TVirtualKeyboardService::TextFieldOf(QWidget* w)
{
    // The outermost text field up to the window: the spin box of its
    // editor, the memo of its viewport, the marked web view of its page.
    QWidget* field = nullptr;
    for (QWidget* a = w; a; a = a->isWindow() ? nullptr : a->parentWidget())
        if (isTextField(a))
            field = a;
    return field;
}

TKeyboardPlacement TVirtualKeyboardService::placementOf(QWidget* control)
{
    TKeyboardPlacement p;
    QWidget* form = control ? control->window() : nullptr;
    if (!form)
        return p;
    p.form = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
    p.windowId = quint64(form->winId());
    // The places as they are without a move of the content.
    auto* room = dynamic_cast<IKeyboardRoom*>(form);
    const int offset = room ? room->KeyboardOffset() : 0;
    auto unmoved = [&](QWidget* w) { return rectIn(w, form).translated(0, -offset); };
    if (control->property("takesText").toBool()) {
        // A web page: the caret of the field typed into, where the page
        // tells it.
        QWidget* focus = QApplication::focusWidget();
        const QRect caret = focus && (focus == control || control->isAncestorOf(focus))
            ? focus->inputMethodQuery(Qt::ImCursorRectangle).toRect()
            : QRect();
        if (caret.height() > 0)
            p.control = QRect(focus->mapTo(form, caret.topLeft()), QSize(std::max(caret.width(), 1), caret.height()))
                            .translated(0, -offset);
    } else {
        p.control = unmoved(control);
    }
    QPushButton* action = primaryButtonOf(control);
    if (action)
        p.action = unmoved(action);
    // The field's screen or popup: what holds the field and its action.
    QWidget* page = control->parentWidget();
    while (action && page && !page->isAncestorOf(action))
        page = page->parentWidget();
    if (page)
        for (QWidget* o : page->findChildren<QWidget*>()) {
            if (o == action || o == control || !o->isVisible() || control->isAncestorOf(o) || o->isAncestorOf(control))
                continue;
            if (qobject_cast<QAbstractButton*>(o) ? !TextFieldOf(o) : TextFieldOf(o) == o)
                p.others << unmoved(o);
        }
    // The title of the popup or box that holds the field tells what is asked
    // (a code, a name): kept free where there is room.
    for (QWidget* a = control->parentWidget(); a && !a->isWindow(); a = a->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(a); box && box->isVisible() && !box->title().isEmpty()) {
            // The band of the box down to its title's bottom: its frame's
            // top edge with the title.
            if (const QRect title = groupBoxTitleRect(box); !title.isEmpty())
                p.titles << QRect(box->mapTo(form, QPoint(0, 0)), QSize(box->width(), title.bottom() + 1))
                                .translated(0, -offset);
            break;
        }
    p.type = keyboardTypeOf(control);
    // A field asking for full-width katakana says so in a property.
    p.kanaInput = control->property("kanaInput").toBool();
    return p;
}

void TVirtualKeyboardService::roomMake(QWidget* control, int offset)
{
    QWidget* window = control ? control->window() : nullptr;
    if (fRoomWindow && fRoomWindow != window)
        if (auto* room = dynamic_cast<IKeyboardRoom*>(fRoomWindow.data()))
            room->KeyboardOffsetSet(0);
    fRoomWindow = window;
    if (auto* room = dynamic_cast<IKeyboardRoom*>(window))
        room->KeyboardOffsetSet(offset);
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
    QWidget* field = TextFieldOf(now);
    if (field) {
        fHideOnRelease = false;
        if (AutoShows())
            ShowVirtualKeyboard(field);
    } else if (TextFieldOf(old)) {
        // A press that took the focus away (on "Next") ends where it began:
        // the content slides back once the button has its release.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            fHideOnRelease = true;
        else
            HideVirtualKeyboard();
    }
}

bool TVirtualKeyboardService::eventFilter(QObject* watched, QEvent* e)
{
    // The window whose content makes room changed its size (full screen,
    // another screen): the room is worked out again for the keyboard where
    // it stands, once the window's content is laid out at its new size.
    if (e->type() == QEvent::Resize && watched == fRoomWindow && !fRearrangePending) {
        fRearrangePending = true;
        QTimer::singleShot(0, this, [this] {
            fRearrangePending = false;
            QWidget* field = TextFieldOf(QApplication::focusWidget());
            if (fRoomWindow && field && field->window() == fRoomWindow && VirtualKeyboardState() == TvkbState::Shown)
                roomMake(field, Arrange(placementOf(field), fKeyboardRect).offset);
        });
    }
    // Pressing a control that takes the focus clears the mark that keeps a
    // keyboard the customer closed from coming back; a press on any part of
    // a text field is a press on the field.
    if (e->type() == QEvent::MouseButtonRelease && fHideOnRelease) {
        fHideOnRelease = false;
        QTimer::singleShot(0, this, [this] {
            if (!TextFieldOf(QApplication::focusWidget()))
                HideVirtualKeyboard();
        });
    }
    // The finger went to the keyboard (the pointer left the kiosk's
    // window), or a key of it reached the kiosk: what the keyboard says
    // from now on follows what the customer did there.
    if ((e->type() == QEvent::Leave && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        || e->type() == QEvent::KeyPress)
        fPressedSinceKeys = nullptr;
    // A press that follows the one before at its place within the double
    // click's time comes to the widget as a double click instead (a tap on
    // the field right after a tap on it and one on the keyboard's close
    // key): it is a press all the same.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* field = TextFieldOf(w);
        fPressedSinceKeys = field && VirtualKeyboardState() == TvkbState::Shown ? field : nullptr;
        if (field) {
            ResetVirtualKeyboard(field);
            // The field has the focus already: no focus change brings the
            // keyboard.
            QWidget* focus = QApplication::focusWidget();
            if (AutoShows() && focus && TextFieldOf(focus) == field)
                ShowVirtualKeyboard(field);
        } else if (w && w->focusPolicy() != Qt::NoFocus) {
            ResetVirtualKeyboard(w);
        }
    }
    return false;
}

TvkbState TVirtualKeyboardService::VirtualKeyboardState() const
{
    if (!fProcess || fProcess->state() == QProcess::NotRunning)
        return TvkbState::None;
    return fVisible ? TvkbState::Shown : TvkbState::Hidden;
}

bool TVirtualKeyboardService::ShowVirtualKeyboard(QWidget* control)
{
    fLastCtrlHandle = control;
    if (fError)
        return false;
    const TvkbState state = VirtualKeyboardState();
    if (state == TvkbState::Shown) {
        LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.ShowVirtualKeyboard called (%p) -> vkb already shown"),
                    { ptrText(control) });
        fLastCtrlFocusedHandle = control;
        // The keyboard stays where it is; the content moves for this field.
        if (control && control->window())
            roomMake(control, Arrange(placementOf(control), fKeyboardRect).offset);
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
    if (state == TvkbState::Hidden)
        restore(control);
    else
        launch(control);
    return true;
}

bool TVirtualKeyboardService::HideVirtualKeyboard()
{
    if (!fAutoHide || fError)
        return false;
    if (VirtualKeyboardState() != TvkbState::None || fLaunchPending)
        quit();
    return true;
}

void TVirtualKeyboardService::SessionEnd()
{
    if (VirtualKeyboardState() == TvkbState::None && !fLaunchPending) {
        fLastCtrlFocusedHandle = nullptr;
        fLastCtrlHandle = nullptr;
        return;
    }
    LogDebug(QStringLiteral("TVirtualKeyboardWin: the customer's session ended, keyboard closed"));
    quit();
}

void TVirtualKeyboardService::ResetVirtualKeyboard(QObject* control)
{
    if (control && control == fLastCtrlFocusedHandle && VirtualKeyboardState() != TvkbState::Shown) {
        LogDebugFmt(QStringLiteral("TVirtualKeyboardWin.ResetVirtualKeyboard called (%p)"), { ptrText(control) });
        fLastCtrlFocusedHandle = nullptr;
    }
}

void TVirtualKeyboardService::restore(QWidget* control)
{
    // The kiosk's own keyboard, by its name on the bus (its "hidden" told
    // it), not whichever holds the desktop keyboard's name; asked on the
    // service's thread.
    const QString name = fKeyboardBusName;
    const quint64 launchNo = fLaunchNo;
    QPointer<QWidget> field = control;
    busPost([this, name, launchNo, field] {
        QDBusConnection bus(kBusName);
        QDBusMessage show = QDBusMessage::createMethodCall(name, kKeyboardPath, kKeyboardIface, QStringLiteral("Show"));
        if (!name.isEmpty() && bus.isConnected() && bus.send(show))
            return;
        const QString error = bus.lastError().message();
        QMetaObject::invokeMethod(this, [this, launchNo, field, error] {
            if (launchNo != fLaunchNo)
                return;
            // The keyboard cannot be reached: a new one is started in its place.
            LogError(QStringLiteral("TVirtualKeyboardWin: the hidden keyboard cannot be shown again over the session bus: ")
                     + error);
            quit();
            fLastCtrlFocusedHandle = field.data();
            launch(field);
        }, Qt::QueuedConnection);
    });
    LogDebug(QStringLiteral("TVirtualKeyboardWin: hidden keyboard shown again"));
    fVisible = true;
    if (control && control->window())
        roomMake(control, Arrange(placementOf(control), fKeyboardRect).offset);
}

namespace {

// The process of a program on the keyboard's bus connection (0: none).
qint64 busPid(const QString& name)
{
    QDBusConnection bus(kBusName);
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || name.isEmpty())
        return 0;
    const QDBusReply<uint> pid = daemon->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// The process holding the desktop keyboard's name (0: none).
qint64 keyboardHolderPid()
{
    QDBusConnection bus(kBusName);
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return 0;
    const QDBusReply<QString> holder = daemon->serviceOwner(kKeyboardService);
    return holder.isValid() ? busPid(holder.value()) : 0;
}

// Ends the keyboards on the bus that earlier kiosks left running: holders
// of the desktop keyboard's name, or waiting for it, whose mark names a
// kiosk that no longer runs. The names of the others, the holder first.
QStringList leftKeyboardsEnd(QDBusConnectionInterface* daemon)
{
    if (!daemon)
        return {};
    // The holder of the desktop keyboard's name first, then those waiting
    // for it (none: an error reply).
    const QDBusReply<QStringList> holders = daemon->call(QStringLiteral("ListQueuedOwners"), kKeyboardService);
    if (!holders.isValid())
        return {};
    QStringList others;
    for (const QString& name : holders.value()) {
        const QDBusReply<uint> reply = daemon->servicePid(name);
        if (!reply.isValid())
            continue;
        const qint64 pid = reply.value();
        const TProcessSeen seen = processSeen(pid);
        // A program that has ended (the kiosk's own keyboard just closed)
        // holds the name only until the bus sees its connection go.
        if (!seen.running())
            continue;
        // Started by a kiosk that no longer runs ("<pid> <start>"): a
        // keyboard that outlived it.
        const QList<QByteArray> by = environmentOf(pid, kStartedBy).split(' ');
        const TProcessSeen kiosk = by.size() == 2 ? processSeen(by.at(0).toLongLong()) : TProcessSeen();
        const bool left = by.size() == 2 && seen.running()
            && (!kiosk.running() || kiosk.start != by.at(1).toLongLong());
        if (left) {
            LogWarnFmt(QStringLiteral("TVirtualKeyboardWin: keyboard left running by an earlier kiosk ended (pid %d)"), { pid });
            if (processEnd(pid, seen.start)) {
                // Its name is free once the bus has seen it go.
                const QDeadlineTimer deadline(2000);
                while (daemon->isServiceRegistered(name).value() && !deadline.hasExpired())
                    QThread::msleep(20);
                continue;
            }
        }
        others << name;
    }
    return others;
}

} // namespace

void TVirtualKeyboardService::keyboardPropertiesChanged(const QString& iface, const QVariantMap& changed,
                                                        const QStringList& invalidated, const QDBusMessage& message)
{
    Q_UNUSED(invalidated);
    const QString sender = message.service();
    if (iface != kKeyboardIface || !changed.contains(QStringLiteral("Visible")) || sender.isEmpty() || !fProcess
        || fProcess->state() == QProcess::NotRunning || fKeyboardPid <= 0)
        return;
    const bool visible = changed.value(QStringLiteral("Visible")).toBool();
    if (!fKeyboardBusName.isEmpty() && fSignalsInFlight == 0) {
        if (sender == fKeyboardBusName)
            visibleChanged(visible);
        return;
    }
    // Whose word it is, the bus says, on the service's thread; the words
    // are taken in the order they came.
    ++fSignalsInFlight;
    const quint64 launchNo = fLaunchNo;
    const bool asked = fKeyboardBusName.isEmpty();
    busPost([this, sender, visible, launchNo, asked] {
        const qint64 pid = asked ? busPid(sender) : 0;
        QMetaObject::invokeMethod(this, [this, sender, visible, launchNo, pid] {
            --fSignalsInFlight;
            if (launchNo != fLaunchNo || !fProcess || fProcess->state() == QProcess::NotRunning)
                return;
            if (fKeyboardBusName.isEmpty() && pid > 0 && pid == fKeyboardPid)
                fKeyboardBusName = sender;
            if (!fKeyboardBusName.isEmpty() && sender == fKeyboardBusName)
                visibleChanged(visible);
        }, Qt::QueuedConnection);
    });
}

void TVirtualKeyboardService::visibleChanged(bool visible)
{
    if (visible == fVisible)
        return;
    fVisible = visible;
    if (visible)
        return;
    LogDebug(QStringLiteral("TVirtualKeyboardWin: keyboard hidden"));
    // The customer touched the close key and then the field (the kiosk got
    // his press before the keyboard's word): he wants the keyboard back. The
    // finger is still on that field then; after a press on the field and
    // then the close key it is on the keyboard (the word that it left the
    // kiosk's window may come after the keyboard's, on another channel).
    QWidget* field = TextFieldOf(QApplication::focusWidget());
    if (fPressedSinceKeys && field == fPressedSinceKeys && AutoShows() && !fError
        && QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(QCursor::pos(field->screen()))) {
        LogDebug(QStringLiteral("TVirtualKeyboardWin: the field was pressed after the close key: keyboard shown again"));
        fPressedSinceKeys = nullptr;
        fLastCtrlHandle = field;
        fLastCtrlFocusedHandle = field;
        restore(field);
        return;
    }
    // Closed by the customer with the keyboard's own key: the content goes
    // back in place; the keyboard comes back at the next field (or the same
    // one pressed again).
    roomRelease();
}

void TVirtualKeyboardService::launch(QWidget* control)
{
    const QString program = Program();
    if (!QFileInfo(program).isExecutable()) {
        LogError(QStringLiteral("TVirtualKeyboardWin: keyboard program not found: ") + program);
        fError = true;
        return;
    }
    fLaunchControl = control;
    if (fLaunchPending)
        return;
    ++fLaunchNo;
    if (fVelmoraKb || !sessionBusKnown()) {
        processStart(control);
        return;
    }
    // The desktop keyboard tells on the session bus when its own close key
    // hides it: the bus of the session the keyboard runs in now, readied on
    // the service's thread, after the sweep of the kiosk's start.
    fLaunchPending = true;
    const quint64 launchNo = fLaunchNo;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QList<QPair<qint64, qint64>> ending = fEndingSeen;
    busPost([this, launchNo, address, ending] {
        // The kiosk's own keyboards being closed are gone first: they
        // would hold the name the new one asks for.
        for (const auto& [pid, start] : ending) {
            const QDeadlineTimer deadline(3000);
            while (processSeen(pid).running() && processSeen(pid).start == start && !deadline.hasExpired())
                QThread::msleep(20);
        }
        QDBusConnection::disconnectFromBus(kBusName);
        // By its address where the session names it: the bus library reads
        // the session's address once per process.
        QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, kBusName)
                                                : QDBusConnection::connectToBus(address, kBusName);
        // From any sender: the kiosk's own keyboard is told by its process,
        // not by the name it may or may not hold.
        bus.connect(QString(), kKeyboardPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(keyboardPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
        const QStringList others = bus.isConnected() ? leftKeyboardsEnd(bus.interface()) : QStringList();
        const QString other = others.isEmpty() ? QString() : others.first();
        if (!other.isEmpty())
            bus.send(QDBusMessage::createMethodCall(other, kKeyboardPath, kKeyboardIface, QStringLiteral("Hide")));
        QMetaObject::invokeMethod(this, [this, launchNo, other] { launchContinue(launchNo, other); },
                                  Qt::QueuedConnection);
    });
}

void TVirtualKeyboardService::launchContinue(quint64 launchNo, const QString& other)
{
    // Closed, or started again, meanwhile.
    if (launchNo != fLaunchNo || !fLaunchPending)
        return;
    fLaunchPending = false;
    fLaunchOther = other;
    processStart(fLaunchControl);
}

void TVirtualKeyboardService::processStart(QWidget* control)
{
    TKeyboardPlacement p = placementOf(control);
    p.lang = fKBlang;
    p.logPath = fLogPath;
    const TKeyboardArrangement arranged = Arrange(p);
    fLastArgs = fVelmoraKb ? ExternalArguments(p) : DefaultArguments(p);
    fKeyboardRect = arranged.keyboard;
    if (!fLaunchOther.isEmpty()) {
        // Another keyboard (the desktop's own) holds the name: a start
        // would only show that one, at its own place. The kiosk's runs
        // beside it, the other one hidden.
        LogWarnFmt(QStringLiteral("TVirtualKeyboardWin: another keyboard is on the session bus (%s): hidden, the kiosk's own started beside it"),
                   { fLaunchOther });
        fLastArgs << QStringLiteral("--allow-multiple-instances");
        fLaunchOther.clear();
    }
    if (fProcess)
        processClose(std::move(fProcess));
    fProcess = std::make_unique<QProcess>();
    fProcess->setProgram(Program());
    fProcess->setArguments(fLastArgs);
    fProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    // The keyboard ends with the kiosk, however the kiosk ends (a crash, a
    // kill): asked to end (it releases the keys it holds down) when the
    // kiosk's thread that started it is gone, also when that happened
    // before the keyboard got this far. And it knows which kiosk started
    // it, so that the next kiosk can tell a keyboard left behind.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const pid_t kiosk = ::getpid();
    env.insert(kStartedBy, QStringLiteral("%1 %2").arg(kiosk).arg(processSeen(kiosk).start));
    fProcess->setProcessEnvironment(env);
    fProcess->setChildProcessModifier([kiosk] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != kiosk)
            ::_exit(0);
    });
    fKeyboardBusName.clear();
    fPressedSinceKeys = nullptr;
    QObject::connect(fProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError err) {
        if (err == QProcess::FailedToStart) {
            LogError(QStringLiteral("TVirtualKeyboardWin: keyboard program failed to start: ") + Program());
            fError = true;
            roomRelease();
        }
    });
    QObject::connect(fProcess.get(), &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus status) { ended(code, status); });
    fVisible = true;
    fProcess->start();
    fKeyboardPid = fProcess->processId();
    if (control && control->window())
        roomMake(control, arranged.offset);
}

void TVirtualKeyboardService::LeftKeyboardsEnd()
{
    // One sweep at a time; a start while one is under way is served by it.
    if (!sessionBusKnown() || fLeftSweeping->exchange(true))
        return;
    // On a connection of its own: the keyboard's is made anew at each
    // start of the keyboard.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString name = QStringLiteral("kiosk-onscreen-keyboard-left-%1").arg(quintptr(this));
    busPost([address, name, sweeping = fLeftSweeping] {
        {
            QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                                    : QDBusConnection::connectToBus(address, name);
            if (bus.isConnected())
                leftKeyboardsEnd(bus.interface());
        }
        QDBusConnection::disconnectFromBus(name);
        *sweeping = false;
    });
}

void TVirtualKeyboardService::ended(int code, QProcess::ExitStatus status)
{
    fVisible = false;
    fKeyboardBusName.clear();
    fPressedSinceKeys = nullptr;
    roomRelease();
    if (status == QProcess::NormalExit && code == 0) {
        if (fVelmoraKb || !sessionBusKnown()) {
            endedDecide(fLaunchNo, 0);
            return;
        }
        // Who holds the desktop keyboard's name now, the bus says on the
        // service's thread.
        const quint64 launchNo = fLaunchNo;
        busPost([this, launchNo] {
            const qint64 holder = keyboardHolderPid();
            QMetaObject::invokeMethod(this, [this, launchNo, holder] { endedDecide(launchNo, holder); },
                                      Qt::QueuedConnection);
        });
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

void TVirtualKeyboardService::endedDecide(quint64 launchNo, qint64 holder)
{
    // Closed or started again meanwhile: nothing to decide.
    if (launchNo != fLaunchNo || fLaunchPending || VirtualKeyboardState() != TvkbState::None)
        return;
    // A desktop keyboard that found another one holding its name shows
    // that one and ends with success: a hand-over, not a close. The
    // field that asked gets the kiosk's own, started beside the other.
    if (holder > 0 && holder != fKeyboardPid) {
        ++fFailedEnds;
        LogWarnFmt(QStringLiteral("TVirtualKeyboardWin: keyboard program %s handed over to the keyboard already on the session bus (pid %d)"),
                   { Program(), holder });
        fLastCtrlFocusedHandle = nullptr;
        if (fFailedEnds >= kFailedEndsMax) {
            LogErrorFmt(QStringLiteral("TVirtualKeyboardWin: keyboard program %s failed %d times, not started again"),
                        { Program(), fFailedEnds });
            fError = true;
            return;
        }
        // Not from within the ended process's own signal.
        QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(qobject_cast<QWidget*>(fLastCtrlHandle.data()))] {
            if (field && field == TextFieldOf(QApplication::focusWidget()) && VirtualKeyboardState() == TvkbState::None)
                ShowVirtualKeyboard(field);
        });
        return;
    }
    // Ending with success is the customer closing the keyboard's
    // window: the same field does not bring it back (see
    // ResetVirtualKeyboard).
    LogDebug(QStringLiteral("TVirtualKeyboardWin: keyboard closed"));
}

void TVirtualKeyboardService::quit()
{
    fLastCtrlFocusedHandle = nullptr;
    fLastCtrlHandle = nullptr;
    fVisible = false;
    fKeyboardBusName.clear();
    fPressedSinceKeys = nullptr;
    roomRelease();
    // A start waiting for the bus does not happen; what the bus says of
    // this keyboard from now on is dropped.
    fLaunchPending = false;
    fLaunchOther.clear();
    ++fLaunchNo;
    if (!fProcess)
        return;
    // Its end is ours, not a failure.
    QObject::disconnect(fProcess.get(), nullptr, this, nullptr);
    // A keyboard that ran until it was closed works: its earlier failures
    // were passing ones.
    if (fProcess->state() == QProcess::Running)
        fFailedEnds = 0;
    processClose(std::move(fProcess));
}

void TVirtualKeyboardService::processClose(std::unique_ptr<QProcess> process)
{
    QObject::disconnect(process.get(), nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process.release()->deleteLater();
        return;
    }
    // Closed as a window would be: asked first, then ended; the window
    // does not wait for either.
    QProcess* p = process.release();
    const qint64 pid = p->processId();
    const QPair<qint64, qint64> seen { pid, processSeen(pid).start };
    fEnding.push_back(p);
    fEndingSeen << seen;
    QObject::connect(p, &QProcess::finished, this, [this, p, seen] {
        fEnding.erase(std::remove(fEnding.begin(), fEnding.end(), p), fEnding.end());
        fEndingSeen.removeAll(seen);
        p->deleteLater();
    });
    p->terminate();
    QTimer::singleShot(500, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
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
