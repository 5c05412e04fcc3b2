#pragma once
// The on-screen keyboard of a touch-screen kiosk: whenever a text field
// takes the focus the keyboard program is started beside it, and it is
// closed again when the focus leaves the text fields (unless automatic
// hiding is off).
//
// The keyboard is a separate program driven through QProcess: by default
// the desktop's on-screen keyboard ("onboard", placed with its -x/-y/-s
// options), or the maker's external keyboard program "ScreenKeyboard"
// beside the executable, which reads its size, place, language and log
// folder from its arguments. A process that has ended is no keyboard. The
// desktop keyboard's own close key only hides its window and keeps running:
// it tells so on the session bus (its "Visible" property), and is shown
// again there ("Show").
//
// Once the customer has closed the keyboard on a field it is not opened
// again for that field until the field is pressed again; another field
// opens it at once. A press anywhere on a field counts, also on the inner
// part of a memo or spin box, and inside a widget marked with the property
// "takesText" (a web page with a log-in form). A keyboard program that
// fails or crashes is logged and started again at the next focus, up to
// kFailedEndsMax times.
//
// The keyboard is the kiosk's own: it ends with the kiosk however the kiosk
// ends (a crash, a kill), one left running by an earlier kiosk is ended
// when the kiosk starts and again before a new one starts, and the kiosk
// follows only the program it started, not whoever holds the desktop
// keyboard's name on the bus. A start that hands over to another keyboard
// already on the bus (the program ends at once with success) is no close
// by the customer: the kiosk's own is started beside it and the other one
// hidden.
//
// Everything the keyboard asks of the session bus, and every wait for a
// program to end, runs on a thread of the service's own, one after the
// other: the window keeps painting and taking taps while a keyboard starts
// or a left one takes its time to end. The keyboard program is closed
// without waiting: asked to end, and killed if it is still there half a
// second later.
//
// The keyboard is placed to leave the field typed into, the primary action
// of its screen or popup and the other fields and buttons beside them free;
// where neither edge of the window does, the window's content is moved
// whole (IKeyboardRoom) until they are.
#include "IKeyboardRoom.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

enum class TVKAutoShowMode { DefinedBySystem, Never, Always };
enum class TvkbState { None, Hidden, Shown };
enum class TVirtualKeyboardType { Default, NumbersAndPunctuation, NumberPad, PhonePad, Alphabet, URL, NamePhonePad, EmailAddress };

// The system's extension of the keyboard service.
class IFMXVirtualKeyboardServiceExt {
public:
    virtual ~IFMXVirtualKeyboardServiceExt() = default;
    virtual void ResetVirtualKeyboard(QObject* control) = 0;
    virtual void setAutoHideKeyboard(bool value) = 0;
    virtual void setVirtualKeyboardPath(const QString& path) = 0;
    virtual void setVirtualKeyboardExe(const QString& exe) = 0;
    virtual void setVirtualKeyboardClassName(const QString& name) = 0;
    virtual void setVirtualKeyboardTitle(const QString& title) = 0;
    virtual void setVelmoraKeyboard(bool value) = 0;
    virtual bool getVelmoraKeyboard() = 0;
    virtual void setVirtualKeyboardLogPath(const QString& path) = 0;
    virtual void setVirtualKeyboardToDefault() = 0;
    virtual void setVirtualKeyboardLang(const QString& lang) = 0;
};

// What the keyboard's place is worked out from.
struct TKeyboardPlacement {
    QRect form;              // the window, in screen coordinates
    QRect control;           // the focused field, in the window's coordinates (empty: none)
    QRect action;            // the primary action shown with it ("Next"), in the window's coordinates (empty: none)
    // The other fields and buttons of the field's screen or popup, in the
    // window's coordinates: kept free where there is room.
    QList<QRect> others;
    // The title of the popup or box that holds the field (what is asked),
    // in the window's coordinates: kept free with the others where there is
    // room.
    QList<QRect> titles;
    TVirtualKeyboardType type = TVirtualKeyboardType::Default;
    bool kanaInput = false;  // the field asks for full-width katakana
    QString lang;
    QString logPath;
    quint64 windowId = 0;
};

// Where the keyboard goes, and how far the window's content moves down for
// it (negative: up).
struct TKeyboardArrangement {
    QRect keyboard;
    int offset = 0;
    bool operator==(const TKeyboardArrangement&) const = default;
};

class TVirtualKeyboardService : public QObject, public IFMXVirtualKeyboardServiceExt {
    Q_OBJECT
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 300;
    // Failed or crashed ends of the keyboard program after which it is not
    // started again.
    static constexpr int kFailedEndsMax = 3;

    TVirtualKeyboardService();
    ~TVirtualKeyboardService() override;

    // The service of the program (created on first use).
    static TVirtualKeyboardService& Instance();
    static void SetAutoShowMode(TVKAutoShowMode mode);
    static TVKAutoShowMode AutoShowMode();
    // The keyboard shows by itself: mode Always (a hardware keyboard is
    // taken as present, so DefinedBySystem does not show it).
    static bool AutoShows();

    // The keyboard's place (bottom centre of the window, or its top) and the
    // move of the window's content, the first that serves of:
    // - the field, the action, the others and the titles free, with the
    //   smallest move (none where an edge leaves them free);
    // - the field, the action and the others free, with the smallest move;
    // - the field and the action free, with the smallest move;
    // - the keyboard in the gap between the field and the action;
    // - the field alone free, with the smallest move;
    // - the edge that covers less of the field, the bottom on a tie.
    // A move never takes what it frees off the window, nor goes further
    // than the keyboard's height. With `fixed` (a keyboard already on the
    // screen) only the move is worked out.
    static TKeyboardArrangement Arrange(const TKeyboardPlacement& p, const QRect& fixed = QRect());
    static QRect KeyboardRect(const TKeyboardPlacement& p) { return Arrange(p).keyboard; }
    // The visible primary button ("primary" property) nearest the field,
    // in its window's coordinates; empty when none shows.
    static QRect PrimaryActionOf(QWidget* control);
    // The external keyboard's arguments, and the same as one text.
    static QStringList ExternalArguments(const TKeyboardPlacement& p);
    static QString ExternalArgumentText(const TKeyboardPlacement& p);
    // The desktop keyboard's placement arguments.
    static QStringList DefaultArguments(const TKeyboardPlacement& p);

    // Follows the application's focus and presses (start once, with the
    // application object existing).
    void Install();

    // Ends the keyboards that earlier kiosks left running on the session
    // bus (they outlived a crash or a kill of theirs), on the service's
    // thread: the kiosk's start calls it, so that such a keyboard does not
    // stand over the home screen until the customer's first tap, and the
    // start is not held up. The first keyboard's start waits for it.
    void LeftKeyboardsEnd();
    // A customer's session ended: the keyboard goes whatever the automatic
    // hiding, so that the next customer starts with none.
    void SessionEnd();

    bool ShowVirtualKeyboard(QWidget* control);
    // The text field a widget belongs to (itself, the memo of a viewport,
    // the spin box of its editor, a widget marked "takesText"); null: none.
    static QWidget* TextFieldOf(QWidget* w);
    // Where the keyboard stands on the screen while it is up (empty: none).
    QRect KeyboardOnScreen() const { return VirtualKeyboardState() == TvkbState::Shown ? fKeyboardRect : QRect(); }
    bool HideVirtualKeyboard();
    TvkbState VirtualKeyboardState() const;
    bool Error() const { return fError; }
    bool AutoHide() const { return fAutoHide; }
    QString Program() const;
    // The arguments of the last start.
    const QStringList& LastArguments() const { return fLastArgs; }
    // The keyboard program's process id (0 when none runs).
    qint64 KeyboardProcessId() const { return fProcess ? fProcess->processId() : 0; }
    // The name of the environment variable by which a keyboard program
    // knows the kiosk that started it ("<pid> <start time>").
    static QString StartedByVariable();

    // IFMXVirtualKeyboardServiceExt
    void ResetVirtualKeyboard(QObject* control) override;
    void setAutoHideKeyboard(bool value) override { fAutoHide = value; }
    void setVirtualKeyboardPath(const QString& path) override { fPath = path; }
    void setVirtualKeyboardExe(const QString& exe) override { fExeName = exe; }
    void setVirtualKeyboardClassName(const QString& name) override { fWndClassName = name; }
    void setVirtualKeyboardTitle(const QString& title) override { fWndWinTitle = title; }
    void setVelmoraKeyboard(bool value) override { fVelmoraKb = value; }
    bool getVelmoraKeyboard() override { return fVelmoraKb; }
    void setVirtualKeyboardLogPath(const QString& path) override { fLogPath = path; }
    void setVirtualKeyboardToDefault() override;
    void setVirtualKeyboardLang(const QString& lang) override { fKBlang = lang; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private slots:
    // The desktop keyboard's properties as it announces them on the bus.
    // Signals of any program on the bus: only those of the keyboard this
    // kiosk started count.
    void keyboardPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList& invalidated,
                                   const QDBusMessage& message);

private:
    // The control's placement as the window would be without a move.
    static TKeyboardPlacement placementOf(QWidget* control);
    // Moves the control's window's content as the arrangement says (0 and
    // null: back in place).
    void roomMake(QWidget* control, int offset);
    void roomRelease() { roomMake(nullptr, 0); }
    // Brings the desktop keyboard that hid itself back (over the bus).
    void restore(QWidget* control);
    // Starts the keyboard for the control: at once for the maker's keyboard
    // or without a session bus, else once the service's thread has readied
    // the bus (launchContinue).
    void launch(QWidget* control);
    // The bus ready for the start of that number: other is the bus name of
    // another keyboard that holds the desktop keyboard's name and was not
    // left by an earlier kiosk (empty: none).
    void launchContinue(quint64 launchNo, const QString& other);
    void processStart(QWidget* control);
    // Runs job on the service's thread, after the jobs given before.
    void busPost(std::function<void()> job);
    // Waits for the jobs given so far (at the service's end only).
    void busDrain();
    // The keyboard program's window was shown or hidden.
    void visibleChanged(bool visible);
    // A keyboard that ended with success, the desktop keyboard's name held
    // by holder (0: none): a hand-over or the customer's close.
    void endedDecide(quint64 launchNo, qint64 holder);
    void quit();
    // Closes the program without waiting for it.
    void processClose(std::unique_ptr<QProcess> process);
    void focusChanged(QWidget* old, QWidget* now);
    void ended(int code, QProcess::ExitStatus status);

    std::unique_ptr<QProcess> fProcess;
    // Keyboard programs asked to end, not ended yet, and what the system
    // said of each when asked (process id, start).
    std::vector<QProcess*> fEnding;
    QList<QPair<qint64, qint64>> fEndingSeen;
    // The service's thread for the session bus and the waits.
    QThread fBusThread;
    QObject* fBusContext = nullptr;
    // A sweep of left keyboards is under way.
    std::shared_ptr<std::atomic<bool>> fLeftSweeping = std::make_shared<std::atomic<bool>>(false);
    // Each start and each close of the keyboard gets a new number: what
    // comes back from the bus for an earlier one is dropped.
    quint64 fLaunchNo = 0;
    bool fLaunchPending = false;
    QPointer<QWidget> fLaunchControl;
    // The other keyboard on the bus that the start found (empty: none).
    QString fLaunchOther;
    // Words of keyboards on the bus whose sender is being asked after.
    int fSignalsInFlight = 0;
    // The keyboard program started last (its process id, kept after its
    // end), and its name on the session bus once it has spoken there.
    qint64 fKeyboardPid = 0;
    QString fKeyboardBusName;
    // A text field pressed while the keyboard was up, since the finger last
    // went to the keyboard: a "hidden" that the keyboard announces after
    // that press, the finger still on the field, came from a close key
    // touched before it.
    QPointer<QWidget> fPressedSinceKeys;
    bool fError = false;
    int fFailedEnds = 0;
    bool fAutoHide = true;
    bool fVelmoraKb = false;
    QString fPath;
    QString fExeName;
    QString fWndClassName;
    QString fWndWinTitle;
    QString fLogPath;
    QString fKBlang;
    QPointer<QObject> fLastCtrlHandle;
    QPointer<QObject> fLastCtrlFocusedHandle;
    QStringList fLastArgs;
    bool fInstalled = false;
    // The keyboard program's window is up (it may hide it on its own).
    bool fVisible = false;
    // The focus left the fields during a press: hidden after its release.
    bool fHideOnRelease = false;
    QRect fKeyboardRect;
    QPointer<QWidget> fRoomWindow;
    // A new arrangement after a resize of the room's window is due.
    bool fRearrangePending = false;
};
