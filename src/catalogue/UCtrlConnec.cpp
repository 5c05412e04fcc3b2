/*
 * Builds the log-in form, lays it out by hand and runs one connection attempt at a time from it.
 * OnOpen fills the form, connects the handlers and may start at once; otherwise the Next button
 * leads through NextClick to StartConnect, which stores the log-in data and queues AsyncConnect on
 * the web-service worker. The result comes back to the main thread through the GUI queue, where
 * the wait is ended. The server list and the address field mirror each other, with two flags that
 * stop one from answering the other's change. OnResize does all the geometry and can be repeated
 * through relayout.
 */
#include "UCtrlConnec.h"

#include "UAniIndicator.h"
#include "UAppStyle.h"
#include "UConfig.h"
#include "UConnecBoxLayout.h"
#include "UConnecEndpoints.h"
#include "UCtrlConnecNotif.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UShopConnect.h"
#include "UTools.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

TLangText& txt(const char* text)
{
    return TLangText::Named(QString::fromUtf8(text));
}

// Searches from the top-level window down, for components that lie outside this step. Gives null
// for a null start or an unknown name, so callers test the result.
QWidget* findInWindow(QWidget* from, const char* name)
{
    QWidget* top = from ? from->window() : nullptr;
    return top ? top->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// The box's own state, kept on the widget across the step's controllers:
// its unscaled width and height and its scale.
const char* const kBoxWidth = "connecBoxWidth";
const char* const kBoxHeight = "connecBoxHeight";
const char* const kBoxScale = "connecBoxScale";
// A label's text before it was cut to its width.
const char* const kFullText = "connecFullText";
// Design height of a form row: a touch target.
constexpr int kRowHeight = 48;

// Returns the widget it was given, with its own type, so that creating, naming and storing fit in
// one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

void TCtrlConnec::BuildForm(QWidget* stepTabItem)
{
    // The box is placed and sized by OnResize (TConnecBoxLayout), not by
    // layouts: it keeps its design proportions and scales as a whole on
    // small windows.
    auto* outer = new QVBoxLayout(stepTabItem);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = named(new QScrollArea(stepTabItem), "VertScrollBoxStepConnec");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // OnResize sets the client widget's size itself; a resizable scroll area would override it
    // with the size of its viewport.
    scroll->setWidgetResizable(false);
    outer->addWidget(scroll);
    auto* layoutStep = named(new QWidget(), "LayoutStepConnec");
    scroll->setWidget(layoutStep);
    auto* box = named(new QGroupBox(txt("Connection").Text(), layoutStep), "gbConnecSteps");
    box->setProperty(kBoxWidth, TConnecBoxLayout::DesignWidth);
    // Outside the init-data mode a computed height is at least 63 + 70 = 133, so 0 makes the first
    // OnResize see a change and set the box's size.
    box->setProperty(kBoxHeight, 0);
    box->setProperty(kBoxScale, 1.0);

    auto* pages = named(new QStackedWidget(box), "TabControlStepLogin");
    auto* login = named(new QWidget(pages), "TabItemConnectLogin");
    pages->addWidget(login);
    auto label = [login](const char* text, const char* name) {
        auto* l = named(new QLabel(txt(text).Text(), login), name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setWordWrap(false);
        return l;
    };
    label("Login *", "lblLogin");
    named(new QLineEdit(login), "EditLogin");
    label("Password *", "lblPassword");
    named(new QLineEdit(login), "EditPassword")->setEchoMode(QLineEdit::Password);
    label("Use Mode", "lblConnecMode");
    named(new QComboBox(login), "cbConnecMode");
    label("Server *", "lblConnecServer");
    named(new QComboBox(login), "cbConnecServer");
    named(new QLineEdit(login), "EditConnecServer")->setInputMethodHints(Qt::ImhUrlCharactersOnly);

    named(new QPushButton(box), "btnConnectStepPrevious");
    named(new TAniIndicator(box), "ConnecAniIndicator");
    auto* status = named(new QLabel(box), "lblConnecStatus");
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(false);
    // The page's action: the on-screen keyboard leaves it free.
    named(new QPushButton(txt("Go >").Text(), box), "btnConnectStepNext")->setProperty("primary", true);
    auto* progress = named(new QProgressBar(box), "ProgressBarConnect");
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    progress->hide();
}

// fConfig is initialised from fNotif, so fNotif must stay declared before it in the class. Without
// a notification interface the constructor throws before it builds anything.
TCtrlConnec::TCtrlConnec(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
    , fNotif(dynamic_cast<ICtrlConnecNotif*>(main))
    , fConfig(fNotif ? fNotif->ConfigObj() : nullptr)
{
    if (!fNotif)
        throw Exception(QStringLiteral("TCtrlConnec.Create: the main frame offers no connection notifications"));
    // The step's components are built with its first controller; the
    // binding that follows the construction finds them.
    if (stepTabItem && !stepTabItem->findChild<QGroupBox*>(QStringLiteral("gbConnecSteps")))
        BuildForm(stepTabItem);
}

TCtrlConnec::~TCtrlConnec() = default;

bool TCtrlConnec::initDataMode() const
{
    return int(fMain->GetLaunchMode()) == kLaunchModeInitData;
}

void TCtrlConnec::statusShow(const QString& text)
{
    lblConnecStatus->setText(text);
}

// Disabling the group box also disables the fields and buttons inside it, so Next can't start a
// second connection during the wait. The language chooser lies outside the box and is looked up by
// name; a window without one is accepted.
void TCtrlConnec::waitShow()
{
    if (QWidget* lang = findInWindow(StepTabItem(), "LayoutLanguageChoose"))
        lang->setEnabled(false);
    gbConnecSteps->setEnabled(false);
    ConnecAniIndicator->show();
    ConnecAniIndicator->setEnabled(true);
}

void TCtrlConnec::waitHide()
{
    ProgressBarConnect->hide();
    ConnecAniIndicator->hide();
    ConnecAniIndicator->setEnabled(false);
    gbConnecSteps->setEnabled(true);
    if (QWidget* lang = findInWindow(StepTabItem(), "LayoutLanguageChoose"))
        lang->setEnabled(true);
}

// Off the main thread the method calls itself again on the main thread, since widgets may be
// touched only there. The lambda holds the arguments by reference, so that call has to finish
// before this one returns. For 3 of 12 the bar gets 25, while the text gets the raw numbers 3 and
// 12.
void TCtrlConnec::updateProgressBar(int val, int total, const TLangText& text)
{
    TThreadTaskQueueWithoutThread::CheckCancel();
    if (!isMainThread()) {
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] { updateProgressBar(val, total, text); });
        return;
    }
    ProgressBarConnect->setValue(int(ConnecProgressPercent(val, total)));
    ProgressBarConnect->show();
    statusShow(text.Text({ val, total }));
}

void TCtrlConnec::hideProgressBar()
{
    TThreadTaskQueueWithoutThread::MainThreadSynchro([this] { ProgressBarConnect->hide(); });
}

// ------------------------------------------------------------------- form

void TCtrlConnec::ServerListInit()
{
    // Clearing the list and adding its first item both change the current index. With the flag
    // off, the handler doesn't copy these passing choices over the address field.
    fServerListChange = false;
    cbConnecServer->clear();
    for (const TConnecEndpoint& e : ConnecEndpoints())
        cbConnecServer->addItem(e.label, e.url);
    fServerListChange = true;
}

void TCtrlConnec::ServerEditFromChoice()
{
    // An empty list has index -1 and no data; going on would blank the address field.
    if (cbConnecServer->currentIndex() < 0)
        return;
    // Keeps the text change below from running ServerChoiceFromEdit, which would answer a choice
    // with another choice.
    fServerChangeTracking = false;
    EditConnecServer->setText(cbConnecServer->currentData().toString());
    fServerChangeTracking = true;
}

void TCtrlConnec::ServerChoiceFromEdit()
{
    fServerListChange = false;
    cbConnecServer->setCurrentIndex(ConnecEndpointIndexOf(EditConnecServer->text()));
    fServerListChange = true;
}

void TCtrlConnec::LoginFieldsInit(IMainFrame* main)
{
    EditLogin->setText(main->GetWebSvcAskerClearLogin());
    EditPassword->setText(main->GetWebSvcAskerClearPassword());
    // Cleared first so that setting the address raises textChanged even when the field already
    // held the same text. The handler then selects the matching server row, which ServerListInit
    // has just put back to the first one.
    EditConnecServer->setText(QString());
    EditConnecServer->setText(main->WebSvcRootUrl());
    cbConnecMode->setEnabled(true);
    // findData gives -1 for a mode that isn't in the list; nothing is then selected, and
    // StartConnect falls back on the main window's current mode.
    cbConnecMode->setCurrentIndex(-1);
    cbConnecMode->setCurrentIndex(cbConnecMode->findData(int(main->QzUseMode())));
}

void TCtrlConnec::DebugModeVisibility()
{
    const bool debug = fMain->GetDebugMode();
    for (QWidget* w : { static_cast<QWidget*>(lblConnecMode.get()), static_cast<QWidget*>(cbConnecMode.get()),
                        static_cast<QWidget*>(lblConnecServer.get()), static_cast<QWidget*>(cbConnecServer.get()),
                        static_cast<QWidget*>(EditConnecServer.get()) })
        w->setVisible(debug);
    // The layout skips hidden rows, so the rows and the box's height must be computed again after
    // the change.
    relayout();
}

void TCtrlConnec::relayout()
{
    // fResizeParent is a QPointer and turns null when its widget is destroyed, as it is before the
    // first OnResize. The main tab control then stands in; with neither, nothing is laid out.
    QWidget* parent = fResizeParent;
    if (!parent)
        parent = findInWindow(StepTabItem(), "TabControlMain");
    if (parent)
        OnResize(parent);
}

// The lambdas capture this, but the connections have no context object that would end them with
// the controller. They last as long as the widgets, so OnClose must call handlersDisconnect.
void TCtrlConnec::handlersConnect()
{
    fHandlers << QObject::connect(btnConnectStepNext.get(), &QPushButton::clicked, [this] {
        // StartConnect throws again after ending the wait. The error must be shown here, because
        // an exception may not pass through Qt's signal delivery.
        try {
            NextClick();
        } catch (const std::exception& e) {
            fMain->ShowEx(e, nullptr);
        }
    });
    fHandlers << QObject::connect(cbConnecServer.get(), qOverload<int>(&QComboBox::currentIndexChanged), [this](int) {
        if (fServerListChange)
            ServerEditFromChoice();
    });
    fHandlers << QObject::connect(EditConnecServer.get(), &QLineEdit::textChanged, [this](const QString&) {
        if (fServerChangeTracking)
            ServerChoiceFromEdit();
    });
}

void TCtrlConnec::handlersDisconnect()
{
    for (const QMetaObject::Connection& c : fHandlers)
        QObject::disconnect(c);
    // Emptied so that the next OnOpen starts with a fresh list.
    fHandlers.clear();
}

void TCtrlConnec::loginPageShow()
{
    statusShow(QString());
    gbConnecSteps->setTitle(initDataMode() ? txt("Please wait while downloading installation datas").Text()
                                           : txt("Connection").Text());
    btnConnectStepPrevious->hide();
    btnConnectStepNext->setText(txt("Go >").Text());
    EditLogin->setFocus();
    LogDebug(QStringLiteral("Connection: login form start (ram: %1)").arg(TAppTools::AppMemoryUsageStr()));
}

// The order counts: the server list is filled before the handlers are connected, and the handlers
// are connected before LoginFieldsInit, which needs them to select the server row. An automatic
// connection comes last, once the form is filled and the connected state dropped.
void TCtrlConnec::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    // The components can outlive a controller, so the modes are added only to an empty list. Each
    // item carries its enum value, which LoginFieldsInit searches for and StartConnect reads back.
    if (cbConnecMode->count() == 0) {
        const std::pair<const char*, TQzUseMode> modes[] = {
            { "Standard Interface", TQzUseMode::Std }, { "Touch Screen", TQzUseMode::TouchScreen },
            { "Full Screen", TQzUseMode::FullScreen }, { "Full Touch Screen", TQzUseMode::FullTouchScreen },
            { "Public Kiosk", TQzUseMode::Kiosk }, { "Mobile", TQzUseMode::Mobile },
        };
        for (const auto& m : modes)
            cbConnecMode->addItem(txt(m.first).Text(), int(m.second));
    }
    statusShow(QString());
    ConnecAniIndicator->hide();
    DebugModeVisibility();
    ServerListInit();
    handlersConnect();
    LoginFieldsInit(main);
    QObject* sender = StepTabItem();
    if (initDataMode()) {
        if (QWidget* bar = findInWindow(StepTabItem(), "TopToolBar"))
            bar->hide();
        btnConnectStepNext->hide();
        // In this mode the layout takes the height from the property instead of computing it from
        // the rows, so it must be set before relayout.
        gbConnecSteps->setProperty(kBoxHeight, 110);
        fNotif->SetAutoLogin(sender, true);
    }
    TabControlStepLogin->setCurrentWidget(TabItemConnectLogin);
    loginPageShow();
    relayout();
    fNotif->onCtrlDisconnected(sender);
    // shared_from_this needs a controller owned by a shared_ptr, which is also why this can't be
    // done in the constructor.
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        main->EventObserverRegister(self, moe_debugMode);
    if (fNotif->AutoLogin(sender)) {
        // Cleared before connecting, so one request gives one attempt. If a field is empty the
        // request is spent as well, and the form waits for the user.
        fNotif->SetAutoLogin(sender, false);
        if (!EditLogin->text().isEmpty() && !EditPassword->text().isEmpty() && !EditConnecServer->text().isEmpty())
            StartConnect();
    }
}

// Drops the task reference, then undoes OnOpen: first the observer, then the handlers, and the
// base class last.
void TCtrlConnec::OnClose()
{
    fConnecTask.reset();
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
        fMain->EventObserverUnregister(self, moe_debugMode);
    handlersDisconnect();
    TCtrlStepBase::OnClose();
}

void TCtrlConnec::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype == moe_debugMode)
        DebugModeVisibility();
}

bool TCtrlConnec::isTaskWaiting()
{
    return fConnecTask && fConnecTask->IsWaitingForExec();
}

// Only a task still waiting in the queue is cancelled. With no task, or one that has already
// begun, the answer is false and nothing changes.
bool TCtrlConnec::taskCancel()
{
    if (!isTaskWaiting())
        return false;
    fConnecTask->CancelAsk(ttwm_nowait);
    return true;
}

// Works in two passes: the first compute gives the scale, the fields are measured under it, and
// the second compute places the rows with their real heights. All values in TInput and TResult are
// unscaled except topLeft and clientHeight; sc converts rectangles to screen size.
void TCtrlConnec::OnResize(QWidget* parent)
{
    if (!parent)
        return;
    fResizeParent = parent;
    QGroupBox* box = gbConnecSteps;
    TConnecBoxLayout::TInput in;
    in.parentWidth = parent->width();
    in.parentHeight = parent->height();
    // The unscaled width comes from the property, not from the widget, whose real width already
    // includes the scale and would be scaled again.
    in.boxWidth = box->property(kBoxWidth).toInt();
    in.boxHeight = box->property(kBoxHeight).toInt();
    in.initData = initDataMode();
    in.mobile = fMain->Zebdesign() == zebd_mobile;
    in.loginPage = TabControlStepLogin->currentWidget() == TabItemConnectLogin.get();
    // The order must match labels[] below; true marks the address field, which has no label.
    const std::pair<QWidget*, bool> fields[] = { { EditLogin.get(), false },    { EditPassword.get(), false },
                                                 { cbConnecMode.get(), false }, { cbConnecServer.get(), false },
                                                 { EditConnecServer.get(), true } };
    // isHidden tells whether the field itself was hidden. isVisible would also be false while the
    // step or the window isn't shown, and would drop all the rows.
    for (const auto& f : fields)
        in.rows.push_back({ kRowHeight, !f.first->isHidden(), f.second });
    // The scale follows from the window alone; under it, a row is as high as
    // the style makes its field (at least a touch target).
    const double s = TConnecBoxLayout::compute(in).scale;
    // Must come before the measuring below, so that the size hints belong to the scaled style.
    TAppStyle::ScaleWidget(box, float(s), 0);
    for (size_t i = 0; i < in.rows.size(); ++i) {
        fields[i].first->ensurePolished();
        // Dividing by the scale turns the hint back into design units: a hint of 45 at scale 0.8
        // gives 56.25, rounded up to 57, so the field isn't cut after scaling.
        in.rows[i].fieldHeight
            = std::max(kRowHeight, int(std::ceil(fields[i].first->sizeHint().height() / s)));
    }
    btnConnectStepNext->ensurePolished();
    const int bh = std::max(48, int(std::ceil(btnConnectStepNext->sizeHint().height() / s)));
    // A button up to 54 high fits the normal bar of 70; one of 60 makes the bar 76.
    in.barHeight = std::max(TConnecBoxLayout::BarHeight, bh + 16);
    // Only row and bar heights have changed since the first pass, and the scale doesn't depend on
    // them, so s still holds.
    const TConnecBoxLayout::TResult r = TConnecBoxLayout::compute(in);
    const auto sc = [s](const QRect& rc) {
        return QRect(qRound(rc.x() * s), qRound(rc.y() * s), qRound(rc.width() * s), qRound(rc.height() * s));
    };

    // The actual size is compared too, since the properties alone don't show whether the widget
    // has been given that size.
    const bool written = in.boxWidth != r.width || in.boxHeight != r.height
        || box->property(kBoxScale).toDouble() != s || box->size() != QSize(qRound(r.width * s), qRound(r.height * s));
    if (written) {
        box->setProperty(kBoxWidth, r.width);
        box->setProperty(kBoxHeight, r.height);
        box->setProperty(kBoxScale, s);
        box->setFixedSize(qRound(r.width * s), qRound(r.height * s));
    }

    // The form rows; in the init-data mode the box only shows its status.
    TabControlStepLogin->setVisible(!in.initData);
    // The page ends where the bottom bar begins; the limit of 0 covers a box lower than its bar.
    TabControlStepLogin->setGeometry(0, 0, box->width(), std::max(0, qRound((r.height - in.barHeight) * s)));
    QLabel* const labels[] = { lblLogin.get(), lblPassword.get(), lblConnecMode.get(), lblConnecServer.get(), nullptr };
    for (size_t i = 0; i < in.rows.size(); ++i) {
        fields[i].first->setGeometry(sc(r.rows[i].field));
        if (QLabel* l = labels[i]) {
            l->setGeometry(sc(r.rows[i].label));
            // One line, cut with an ellipsis when the language's text is long.
            QString full = l->property(kFullText).toString();
            // The stored text is replaced when the label shows something that is neither it nor a
            // cut form. With "Password *" stored, "Passw…" keeps it, while a new text set after a
            // language change takes its place.
            if (full.isEmpty() || (l->text() != full && !l->text().endsWith(QChar(0x2026))))
                full = l->text();
            l->setProperty(kFullText, full);
            // Cutting from the full text each time lets the label grow back when the window
            // widens.
            l->setText(l->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, l->width())));
        }
    }
    // The bottom bar: Previous left, Next right, the status between them
    // with the wait indicator, the progress bar under the status.
    const int y0 = r.height - in.barHeight;
    // Both buttons take the width that Next needs, which keeps the bar symmetrical.
    const int bw = std::max(130, int(std::ceil(btnConnectStepNext->sizeHint().width() / s)));
    btnConnectStepPrevious->setGeometry(sc(QRect(10, y0 + 6, bw, bh)));
    btnConnectStepNext->setGeometry(sc(QRect(r.width - 10 - bw, y0 + 6, bw, bh)));
    ConnecAniIndicator->setGeometry(sc(QRect(bw + 20, y0 + 12, 24, 24)));
    // With a box of 597 and buttons of 130, the status runs from 178 to 439 and Next starts at
    // 457.
    lblConnecStatus->setGeometry(sc(QRect(bw + 48, y0 + 6, std::max(0, r.width - 2 * bw - 76), 36)));
    ProgressBarConnect->setGeometry(sc(QRect(bw + 20, y0 + 46, std::max(0, r.width - 2 * bw - 40), 14)));

    // The client area and the box's place in it. The step fills the main
    // tab control: its width is the parent's (the scroll box shows no bar;
    // it scrolls by the wheel).
    QWidget* client = LayoutStepConnec;
    // (Taller than the step when the box is: the rest is scrolled to.)
    const int clientH = r.clientHeight >= 0 ? r.clientHeight
                                            : std::max(parent->height(), box->height() + int(2 * r.topMargin * s));
    const int clientW = parent->width();
    client->resize(clientW, clientH);
    // Phone design uses the computed place, otherwise the box is centred. For a step 400 high at
    // scale 0.8, a box of 600 becomes 480, the client 480 + 48 = 528, and the box lies at y = 24.
    if (r.placedAtTop)
        box->move(r.topLeft);
    else
        box->move(std::max(0, (clientW - box->width()) / 2), std::max(0, (clientH - box->height()) / 2));
}

// ------------------------------------------------------------- connecting

void TCtrlConnec::NextClick()
{
    // The checks stand between fieldCheckStart and FieldCheckOk, and the latter alone decides
    // whether the connection starts.
    fieldCheckStart();
    fieldCheck(lblConnecServer, EditConnecServer, 0, 1, QString(), true);
    fieldCheck(lblPassword, EditPassword, 0, 1, QString(), true);
    fieldCheck(lblLogin, EditLogin, 0, 1, QString(), true);
    if (FieldCheckOk())
        StartConnect();
}

// Runs on the main thread, from NextClick or straight from OnOpen. It returns once the task is
// queued; an error before that ends the wait and goes on to the caller.
void TCtrlConnec::StartConnect()
{
    QObject* sender = StepTabItem();
    fNotif->onCtrlDisconnected(sender);
    waitStart();
    try {
        // Tested here as well, because a caller needn't have come through NextClick's checks.
        if (EditLogin->text().isEmpty()) {
            EditLogin->setFocus();
            throw EUser(txt("Login is required"));
        }
        if (EditPassword->text().isEmpty()) {
            EditPassword->setFocus();
            throw EUser(txt("Password is required"));
        }
        status(txt("Connecting...").Text());
        // Log-in data, address and mode are handed over before the task is queued, so they are in
        // place when the worker starts.
        fMain->SetWebSvcAskerClearLogin(EditLogin->text());
        fMain->SetWebSvcAskerClearPassword(EditPassword->text());
        const QVariant mode = cbConnecMode->currentData();
        fNotif->SetServerUrlAndUseMode(EditConnecServer->text(),
                                       mode.isValid() ? TQzUseMode(mode.toInt()) : fMain->QzUseMode());
        // The wait started above keeps the controller alive until the task
        // ends it; the task itself holds it weakly, or the controller and its
        // task would keep each other.
        std::weak_ptr<TCtrlConnec> weak = std::static_pointer_cast<TCtrlConnec>(shared_from_this());
        fConnecTask = fMain->WebSvcAddCall([weak] {
            if (auto self = weak.lock())
                self->AsyncConnect();
        });
    } catch (...) {
        // Without this the form would stay disabled, since no task exists that could end the wait.
        statusShow(QString());
        waitEnd();
        throw;
    }
}

// Runs on the worker. Success is reported through the GUI queue, and a failure of the connection
// itself goes to waitEndEx with the login field.
void TCtrlConnec::AsyncConnect()
{
    QObject* sender = StepTabItem();
    try {
        TShopConnect connect(fNotif, fMain, this, sender);
        connect.AsyncConnect();
        auto self = std::static_pointer_cast<TCtrlConnec>(shared_from_this());
        // The lambda holds a strong reference, so the controller lives until the call has run. It
        // needs its own handlers to end the wait when onCtrlConnected fails.
        fMain->GuiQueueAddCall(
            [self, sender] {
                try {
                    self->fNotif->onCtrlConnected(sender);
                    self->waitEnd();
                } catch (const ETaskRetry&) {
                    // Passed on to the queue with the wait still open, so this handler must stay
                    // ahead of the general one.
                    throw;
                } catch (const std::exception& e) {
                    self->waitEndEx(e, nullptr);
                }
            },
            true, {});
    } catch (const std::exception& e) {
        waitEndEx(e, EditLogin.get());
    }
}
