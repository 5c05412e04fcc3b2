/*
 * Builds the window's named actions and the tool bar that shows them, and carries out the commands
 * behind them, from zoom and shortcuts to order saving and self-update. kActionDefs is the table
 * the rest hangs on: buildActions gives each row a QAction, bindButton ties a button to one, and
 * later state changes touch the action, whose changed signal updates the button. Commands run
 * through runAction or the key filter, which both show a standard exception instead of letting it
 * escape into Qt. The constructor has to build the actions before the bar, because the buttons
 * look them up by name.
 */
#include "UMainFrameTools.h"

#include "UAppStyle.h"
#include "UCaptionFit.h"
#include "UConfig.h"
#include "UCtrlPopupCalibration.h"
#include "UCtrlPopupHiddenBck.h"
#include "UCtrlPopupLangText.h"
#include "UCtrlPopupUpdater.h"
#include "UDebug.h"
#include "UFullScreen.h"
#include "ULangTexts.h"
#include "UOrderSend.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UTools.h"
#include "UVirtualKeyboard.h"
#include "UWorkflowSteps.h"
#include "UWorkflowType.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <memory>

namespace {

// name, caption, in the order of the action list.
struct TActionDef {
    // Key of the action in fActions, its objectName and its registered field name, so it has to be
    // unique in the table and match the literals used below.
    const char* name;
    // A doubled ampersand, as in "T&&C", shows as one on a button; a single one would mark the
    // next letter as a mnemonic.
    const char* caption;
};
const TActionDef kActionDefs[] = {
    { "ActionPreviousStep", "Previous" },
    { "ActionNextStep", "Next" },
    { "ActionCancelOrder", "Abandon this order" },
    { "ActionExitApp", "Exit application" },
    { "ActionZoomInc", "Zoom +" },
    { "ActionZoomDec", "Zoom -" },
    { "ActionZoomStd", "Zoom default" },
    { "ActionFullScreen", "Full Screen" },
    { "ActionMyAccount", "My Account" },
    { "ActionCgu", "T&&C" },
    { "ActionCgv", "Terms of sales" },
    { "ActionPriceFile", "Prices" },
    { "ActionUpdateApp", "Update" },
    { "ActionHome", "Start again but keep my photos" },
    { "ActionCart", "$ 0.00" },
    { "ActionStartAgain", "Home" },
    { "ActionLoadOrder", "Load" },
    { "ActionMyOrders", "My Orders" },
    { "ActionSaveOrder", "Save" },
    { "ActionMobileMenuOpen", "Open" },
    { "ActionDisconnect", "Disconnect" },
    { "ActionShopInfo", "Shop Info" },
    { "ActionLang", "Language" },
    { "ActionClearCache", "Clear Cache" },
    { "ActionLangKiosk", "ActionLangKiosk" },
    { "ActionPrivacyPolicy", "Privacy Policy" },
};

// The left-aligned desktop buttons in their order, then the right-aligned.
const char* const kLeftButtons[] = { "ButtonToolBarSave", "ButtonToolBarLoad", "ButtonToolBarUpdate",
                                     "ButtonToolBarPrices", "ButtonToolBarCG", "ButtonToolBarCGV",
                                     "ButtonToolBarMenu", "LayoutLanguageChoose", "ButtonToolBarLang" };
const char* const kRightButtons[] = { "ButtonToolBarMyOrders", "ButtonToolBarCart" };

// Dynamic property in which scaleWidget leaves the scale a widget was last styled with.
// WidgetScale reads it back, so that ZoomApply can pass over widgets that are already right.
const char* const kScaleProperty = "kioskScale";
// This and the next two codes are compared in FormKeyUp, which receives the platform's native key
// code where there is one; Qt's own key constants are tested beside them.
constexpr int kKeyHardwareBack = 137;
constexpr int kKeyAlt = 18;
constexpr int kKeyContextMenu = 93;

// At scale 1 the widget's own sheet is emptied, so it falls back to the sheets of its parents and
// the application. Any other sheet set on the widget is lost here.
void scaleWidget(QWidget* w, float scale)
{
    w->setStyleSheet(scale == 1.0f ? QString() : TAppStyle::ScaledStyleSheet(scale));
    w->setProperty(kScaleProperty, scale);
}

// Lets a plain function act as an event filter. The function's result is the filter's: true keeps
// the event from its receiver, false lets it go on.
class TKeyFilter : public QObject {
public:
    explicit TKeyFilter(std::function<bool(QObject*, QEvent*)> f)
        : fFilter(std::move(f))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override { return fFilter(watched, e); }

private:
    std::function<bool(QObject*, QEvent*)> fFilter;
};

} // namespace

TMainFrameTools::TMainFrameTools(TConfig* cfg, QWidget* parent)
    : TMainFrameWorkflow(cfg, parent)
{
    if (fCfg)
        fZoomFactor = std::clamp(fCfg->ZoomFactor(), kZoomMin, kZoomMax);
    buildActions();
    buildToolBar();
    // Installed on the application, so keyEventFilter sees the events of other windows too and has
    // to sort them out itself.
    fKeyFilter = std::make_unique<TKeyFilter>([this](QObject* w, QEvent* e) { return keyEventFilter(w, e); });
    qApp->installEventFilter(fKeyFilter.get());
    toolBarDesignApply(Zebdesign());
    putToolbarButtonsBackInOrder();
    // The bar's scale follows the content's width, which the window gets
    // when it is shown: its first resize event applies it (restyling the
    // bar for the width of a window not yet laid out cost as much as the
    // restyle at the real width).
}

TMainFrameTools::~TMainFrameTools()
{
    // Removed before anything else is taken down, since events sent during the destruction would
    // otherwise still call keyEventFilter on a half-destroyed window.
    qApp->removeEventFilter(fKeyFilter.get());
    for (auto it = fBindings.begin(); it != fBindings.end(); ++it)
        QObject::disconnect(it.value());
}

// The list is put together at the first call and then shared; it keeps the order of kActionDefs.
const QStringList& TMainFrameTools::ActionNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TActionDef& d : kActionDefs)
            n << QString::fromLatin1(d.name);
        return n;
    }();
    return names;
}

// Gives null for an unknown name. The callers in this layer use the result without a test, so a
// name they pass has to be in kActionDefs.
QAction* TMainFrameTools::Action(const QString& name) const
{
    return fActions.value(name, nullptr);
}

// Hidden and disabled go together: a hidden action that stayed enabled could still be triggered
// from code or by a shortcut.
void TMainFrameTools::setActionActivatedStatus(QAction* action, bool on)
{
    action->setVisible(on);
    action->setEnabled(on);
}

void TMainFrameTools::buildActions()
{
    // These three exist already in the workflow layer. They are found by objectName, get their
    // caption and are registered, but keep their owner and state; for the other rows a new action
    // is made, hidden and disabled until something offers it.
    QAction* shared[] = { ActionPreviousStep(), ActionNextStep(), ActionMobileMenuOpen() };
    for (const TActionDef& d : kActionDefs) {
        const QString name = QString::fromLatin1(d.name);
        QAction* a = nullptr;
        for (QAction* s : shared)
            if (s->objectName() == name)
                a = s;
        if (!a) {
            fOwnActions.push_back(std::make_unique<QAction>());
            a = fOwnActions.back().get();
            a->setObjectName(name);
            setActionActivatedStatus(a, false);
        }
        a->setText(QString::fromUtf8(d.caption));
        fActions.insert(name, a);
        RegisterField(name, a);
    }
    // Offered from the start: the window's own commands.
    for (const char* name : { "ActionExitApp", "ActionZoomInc", "ActionZoomDec", "ActionZoomStd", "ActionLang",
                              "ActionClearCache", "ActionHome" })
        setActionActivatedStatus(Action(QString::fromLatin1(name)), true);
    Action(QStringLiteral("ActionFullScreen"))->setCheckable(true);

    // Connects an action to a member function, by way of runAction, so that what the handler
    // throws ends in a message box.
    auto on = [this](const char* name, void (TMainFrameTools::*handler)()) {
        QObject::connect(Action(QString::fromLatin1(name)), &QAction::triggered, this,
                         [this, handler] { runAction([this, handler] { (this->*handler)(); }); });
    };
    on("ActionCancelOrder", &TMainFrameTools::ActionCancelOrderExecute);
    on("ActionExitApp", &TMainFrameTools::ActionExitAppExecute);
    on("ActionFullScreen", &TMainFrameTools::ActionFullScreenExecute);
    on("ActionPriceFile", &TMainFrameTools::ActionPriceFileExecute);
    on("ActionUpdateApp", &TMainFrameTools::ActionUpdateAppExecute);
    on("ActionHome", &TMainFrameTools::ActionHomeExecute);
    on("ActionCart", &TMainFrameTools::ActionCartExecute);
    on("ActionStartAgain", &TMainFrameTools::ActionStartAgainExecute);
    on("ActionSaveOrder", &TMainFrameTools::ActionSaveOrderExecute);
    on("ActionMobileMenuOpen", &TMainFrameTools::ActionMobileMenuOpenExecute);
    on("ActionDisconnect", &TMainFrameTools::ActionDisconnectExecute);
    on("ActionClearCache", &TMainFrameTools::ActionClearCacheExecute);
    // The same for commands of one line, given as a function; it is copied into the connection and
    // lives as long as that.
    auto action = [this](const char* name, std::function<void()> f) {
        QObject::connect(Action(QString::fromLatin1(name)), &QAction::triggered, this,
                         [this, f] { runAction(f); });
    };
    action("ActionZoomInc", [this] { SetZoomFactor(fZoomFactor + kZoomStep); });
    action("ActionZoomDec", [this] { SetZoomFactor(fZoomFactor - kZoomStep); });
    action("ActionMyAccount", [this] { popupPush(PopupClasses::TCtrlPopupMyAccount); });
    action("ActionCgu", [this] { popupPush(PopupClasses::TCtrlPopupCgu); });
    action("ActionCgv", [this] { popupPush(PopupClasses::TCtrlPopupCgv); });
    action("ActionLoadOrder", [this] {
        popupPush(PopupClasses::TCtrlPopupLoadOrderBackup);
    });
    action("ActionMyOrders", [this] { popupPush(PopupClasses::TCtrlMyOrders); });
    action("ActionShopInfo", [this] { popupPush(PopupClasses::TCtrlPopupShopInfo); });
    action("ActionPrivacyPolicy", [this] {
        popupPush(PopupClasses::TCtrlPopupWebBrowserPrivacyPolicy);
    });
    action("ActionLang", [this] { languagePopupOpen(TCtrlPopupLangMode::LangChoose); });
    action("ActionLangKiosk", [this] { languagePopupOpen(TCtrlPopupLangMode::LangChooseForKiosk); });
}

void TMainFrameTools::runAction(const std::function<void()>& handler)
{
    // An action runs from an event handler: what it raises is shown, as
    // the application's exception handler would.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowEx(e, nullptr);
    }
}

// ----------------------------------------------------------------- tool bar

QPushButton* TMainFrameTools::toolBarButton(const QString& name, QWidget* parent, QAction* action)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    // Without focus of its own a button leaves the cursor in the field the customer was typing in
    // when it is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    KioskSetStyleLookup(b, QStringLiteral("ToolBarHdrstyle"));
    // The desktop program's bar holds many buttons: in a long-worded
    // language they take a smaller step of their font rather than cut, the
    // row's buttons all the same step (fitted by their row). Home keeps its
    // size: the row makes room around it.
    if (parent == fLayoutToolBarButtonHome)
        b->setSizePolicy(QSizePolicy::Fixed, b->sizePolicy().verticalPolicy());
    else if (parent != fLayoutToolBarButtons)
        CaptionFitKeep(b);
    // A button without an action starts hidden, yet it is entered in fButtons, so that
    // toolBarDesignApply can find and bind it later.
    if (action)
        bindButton(b, action);
    else
        b->hide();
    fButtons.insert(name, b);
    return b;
}

// Ties a button to an action, replacing an earlier tie; a null action only unties and hides.
// Information flows both ways: a change of the action updates the button, and a click triggers the
// action.
void TMainFrameTools::bindButton(QAbstractButton* button, QAction* action)
{
    if (fBindings.contains(button)) {
        QObject::disconnect(fBindings.take(button));
        // Takes away every clicked handler of the button, not only the one made here. Left in
        // place, the old one would trigger the former action along with the new one.
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    }
    if (!action) {
        button->hide();
        return;
    }
    // The button takes the action's caption when the caption changes (the
    // cart's total), not when only its state does: a language switch
    // translates the button's caption, and the action keeps the English one.
    auto synced = std::make_shared<QString>();
    // The last caption is held by a shared pointer because the connection stores a copy of this
    // lambda; the first call below and later ones thus compare with the same string. It starts
    // empty, so the first call sets the caption.
    auto sync = [button, action, synced] {
        if (action->text() != *synced) {
            *synced = action->text();
            button->setText(*synced);
        }
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    sync();
    fBindings.insert(button, QObject::connect(action, &QAction::changed, button, sync));
    // The action is the context object, so the connection ends with it. Triggering a disabled
    // action does nothing, which covers a click that arrives just after a state change.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

// Fills the bar around fLayoutTopBar, which is expected to be in its horizontal layout already.
// From left to right come Home, the mobile buttons, the top bar's texts, the desktop row and the
// mobile shop and cart buttons. Both designs are built here; toolBarDesignApply decides which one
// shows.
void TMainFrameTools::buildToolBar()
{
    auto* bar = qobject_cast<QHBoxLayout*>(fTopToolBar->layout());

    fLayoutToolBarButtonHome = new QWidget(fTopToolBar);
    fLayoutToolBarButtonHome->setObjectName(QStringLiteral("LayoutToolBarButtonHome"));
    auto* homeLay = new QHBoxLayout(fLayoutToolBarButtonHome);
    homeLay->setContentsMargins(0, 0, 8, 0);
    homeLay->addWidget(toolBarButton(QStringLiteral("btnHome"), fLayoutToolBarButtonHome, Action(QStringLiteral("ActionStartAgain"))));
    bar->insertWidget(0, fLayoutToolBarButtonHome);

    // Each one goes directly before the top bar, whose index moves up by one each time, so they
    // end up in the order listed.
    for (const char* name : { "ButtonMobileMenuOpen", "ButtonMobileBack", "ButtonMobileDone" })
        bar->insertWidget(bar->indexOf(fLayoutTopBar), toolBarButton(QString::fromLatin1(name), fTopToolBar, nullptr));

    fLayoutToolBarButtons = new QWidget(fTopToolBar);
    fLayoutToolBarButtons->setObjectName(QStringLiteral("LayoutToolBarButtons"));
    auto* lay = new QHBoxLayout(fLayoutToolBarButtons);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    fLayoutLeft = fLayoutToolBarButtons;
    const std::pair<const char*, const char*> bound[] = {
        { "ButtonToolBarSave", "ActionSaveOrder" },     { "ButtonToolBarLoad", "ActionLoadOrder" },
        { "ButtonToolBarUpdate", "ActionUpdateApp" },   { "ButtonToolBarPrices", "ActionPriceFile" },
        { "ButtonToolBarCG", "ActionCgu" },             { "ButtonToolBarCGV", "ActionCgv" },
        { "ButtonToolBarLang", "ActionLang" },          { "ButtonToolBarMyOrders", "ActionMyOrders" },
        { "ButtonToolBarCart", "ActionCart" },
    };
    // The buttons only get their parent here; putToolbarButtonsBackInOrder, called later by the
    // constructor, places them in the row's layout.
    for (const auto& [name, action] : bound)
        toolBarButton(QString::fromLatin1(name), fLayoutToolBarButtons, Action(QString::fromLatin1(action)));
    // More has no action, so toolBarButton hides it and it has to be shown again. Its click opens
    // the help popup directly, through runAction like an action would.
    QPushButton* menu = toolBarButton(QStringLiteral("ButtonToolBarMenu"), fLayoutToolBarButtons, nullptr);
    menu->setText(QStringLiteral("More..."));
    menu->show();
    QObject::connect(menu, &QPushButton::clicked, this, [this] {
        runAction([this] { popupPush(PopupClasses::TCtrlPopupHelp); });
    });

    auto* langChoose = new QWidget(fLayoutToolBarButtons);
    langChoose->setObjectName(QStringLiteral("LayoutLanguageChoose"));
    auto* langLay = new QHBoxLayout(langChoose);
    langLay->setContentsMargins(0, 0, 0, 0);
    auto* langImage = new QPushButton(langChoose);
    langImage->setObjectName(QStringLiteral("Image_lang_selected"));
    langImage->setFocusPolicy(Qt::NoFocus);
    fLabelLanguageChoose = new QLabel(langChoose);
    fLabelLanguageChoose->setObjectName(QStringLiteral("LabelLanguageChoose"));
    langLay->addWidget(langImage);
    langLay->addWidget(fLabelLanguageChoose);
    QObject::connect(langImage, &QPushButton::clicked, this,
                     [this] { runAction([this] { languagePopupOpen(TCtrlPopupLangMode::LangChoose); }); });
    langChoose->hide();
    // The desktop row goes directly after the top bar and takes the spare width through its
    // stretch of 2.
    bar->insertWidget(bar->indexOf(fLayoutTopBar) + 1, fLayoutToolBarButtons, 2);
    // Down to a small step: on a 1280 pixel wide screen a long-worded
    // language needs it for the whole row, Save included.
    CaptionFitKeepRow(fLayoutToolBarButtons, 9);
    // The buttons' captions come first; the top bar's texts have what is left.
    bar->setStretchFactor(fLayoutTopBar, 0);

    // Each is inserted directly after the desktop row, so the later one pushes the earlier to the
    // right: the result is shop info, then cart.
    for (const char* name : { "ButtonMobileCart", "ButtonMobileShopInfo" }) {
        QPushButton* b = toolBarButton(QString::fromLatin1(name), fTopToolBar, nullptr);
        bar->insertWidget(bar->indexOf(fLayoutToolBarButtons) + 1, b);
    }

    fLabelPopUpHelpZoom = new QLabel(this);
    fLabelPopUpHelpZoom->setObjectName(QStringLiteral("LabelPopUpHelpZoom"));
    fLabelPopUpHelpZoom->hide();
    fLabelPopUpHelpZoom->setText(QString::number(qRound(fZoomFactor)) + QLatin1Char('%'));
}

void TMainFrameTools::putToolbarButtonsBackInOrder()
{
    // Rebuilt in the fixed order: hidden buttons leave no gap, the left ones
    // keep Save, Load, Update, Prices, terms, More, language; My Orders and
    // the cart stay on the right.
    auto* lay = qobject_cast<QHBoxLayout*>(fLayoutToolBarButtons->layout());
    // takeAt hands over the layout item, not the widget: deleting the item leaves the button
    // alive, still a child of the row, to be added again below.
    while (QLayoutItem* item = lay->takeAt(0))
        delete item;
    for (const char* name : kLeftButtons) {
        const QString n = QString::fromLatin1(name);
        // LayoutLanguageChoose is a plain container and not in fButtons; it is found among the
        // row's children instead.
        QWidget* w = fButtons.value(n);
        if (!w)
            w = fLayoutToolBarButtons->findChild<QWidget*>(n);
        lay->addWidget(w);
    }
    lay->addStretch(1);
    for (const char* name : kRightButtons)
        lay->addWidget(fButtons.value(QString::fromLatin1(name)));
}

// Shrinks the bar on narrow content and does not enlarge it. A desktop content 905 wide gives 900
// / 1200 = 0.75, and from 1205 on the scale is 1. The lower limit of 1 pixel keeps the scale
// positive before the window is laid out, when the width may be 0.
float TMainFrameTools::ToolBarScaleFor(int contentWidth, bool mobile)
{
    const float w = float(contentWidth - 5);
    const float reference = mobile ? 600 : 1200;
    return reference > w ? std::max(w, 1.0f) / reference : 1.0f;
}

void TMainFrameTools::toolBarScaleApply(float scale)
{
    fToolBarScale = scale;
    fTopToolBar->setProperty(kScaleProperty, scale);
    scaleWidget(fTopToolBar, scale);
}

// Reached from keyEventFilter when the tab content changes size. An exception is logged and not
// shown, because a message box for each step of a resize would pile up.
void TMainFrameTools::LayoutAppContentResize()
{
    try {
        const float scale = ToolBarScaleFor(LayoutAppTabContent()->width(), Zebdesign() == zebd_mobile);
        // A new style sheet makes Qt restyle the bar and its children, so it is set only when the
        // scale moves. Above the reference width it stays 1 and a resize costs nothing here.
        if (scale != fToolBarScale)
            toolBarScaleApply(scale);
        breadCrumbScaleUpdate();
        for (const auto& p : Popups().Items())
            p->OnResize(this);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.LayoutAppContentResize"), e);
    }
}

// ------------------------------------------------------------ offered

void TMainFrameTools::actionsOnConnected()
{
    // Offers what depends on the connection alone. What also needs the shop's data or an order is
    // decided in shopActionsUpdate and actionsOnOrderChanged.
    const bool kiosk = IsKiosk();
    const bool mobile = Zebdesign() == zebd_mobile;
    setActionActivatedStatus(Action(QStringLiteral("ActionStartAgain")), true);
    setActionActivatedStatus(Action(QStringLiteral("ActionUpdateApp")), !mobile && !kiosk);
    for (const char* name : { "ActionMyOrders", "ActionMyAccount", "ActionDisconnect" })
        setActionActivatedStatus(Action(QString::fromLatin1(name)), !kiosk);
    setActionActivatedStatus(Action(QStringLiteral("ActionLangKiosk")), !mobile);
}

// Offers the shop's actions from what has been loaded so far. Apart from the cart, none of them is
// offered on a kiosk, and each legal text or price file needs its own content to be there.
void TMainFrameTools::shopActionsUpdate(const TShopActionsState& shop)
{
    const bool kiosk = IsKiosk();
    bool backupHasOrders = false;
    // The backup folder is read only when the answer can matter; on a kiosk, or before the
    // families are visible, the disk is left alone.
    if (!kiosk && shop.allFamiliesVisible && fCfg)
        backupHasOrders = !TFileTools::GetFiles(fCfg->CalcOrderBackupPath(), { QStringLiteral("*.qzo") }).isEmpty();
    setActionActivatedStatus(Action(QStringLiteral("ActionLoadOrder")), !kiosk && shop.allFamiliesVisible && backupHasOrders);
    const bool common = !kiosk && shop.commonLoaded;
    setActionActivatedStatus(Action(QStringLiteral("ActionPriceFile")), common && !shop.priceFilePath.isEmpty());
    setActionActivatedStatus(Action(QStringLiteral("ActionCgu")), common && !shop.cguText.isEmpty());
    setActionActivatedStatus(Action(QStringLiteral("ActionCgv")), common && !shop.cgvText.isEmpty());
    setActionActivatedStatus(Action(QStringLiteral("ActionPrivacyPolicy")), common && !shop.privacyPolicyUrl.isEmpty());
    setActionActivatedStatus(Action(QStringLiteral("ActionShopInfo")), common);
    setActionActivatedStatus(Action(QStringLiteral("ActionCart")), shop.allFamiliesVisible);
}

// Only the action is written: its changed signal carries the new total to the cart button of the
// row and, in the mobile design, to the mobile one.
void TMainFrameTools::cartCaptionSet(const QString& total)
{
    Action(QStringLiteral("ActionCart"))->setText(total);
}

// Withdraws what needs a connection. Reconnecting through actionsOnConnected gives back only a
// part; the shop and order actions return when their own update methods run.
void TMainFrameTools::actionsOnDisconnected()
{
    for (const char* name : { "ActionStartAgain", "ActionSaveOrder", "ActionLoadOrder", "ActionUpdateApp",
                              "ActionPriceFile", "ActionMyOrders", "ActionCart", "ActionCgu", "ActionCgv",
                              "ActionPrivacyPolicy", "ActionMyAccount", "ActionDisconnect", "ActionShopInfo" })
        setActionActivatedStatus(Action(QString::fromLatin1(name)), false);
    putToolbarButtonsBackInOrder();
}

void TMainFrameTools::actionsOnUseModeApplied(bool fullScreen, TZebdesign designBefore)
{
    const bool kiosk = IsKiosk();
    QAction* full = Action(QStringLiteral("ActionFullScreen"));
    setActionActivatedStatus(full, !kiosk && QzUseMode() != TQzUseMode::Mobile);
    // setChecked does not emit triggered, so bringing the check mark into line with the window
    // does not run the full screen command again.
    full->setChecked(fullScreen);
    setActionActivatedStatus(Action(QStringLiteral("ActionExitApp")), !kiosk);
    setActionActivatedStatus(Action(QStringLiteral("ActionLangKiosk")), designBefore != zebd_mobile);
    putToolbarButtonsBackInOrder();
}

// Switches the bar between the desktop and the mobile set. It can be called repeatedly, since
// bindButton drops an earlier tie before making a new one.
void TMainFrameTools::toolBarDesignApply(TZebdesign design)
{
    const bool mobile = design == zebd_mobile;
    fLayoutToolBarButtonHome->setVisible(!mobile);
    fLayoutToolBarButtons->setVisible(!mobile);
    // The mobile buttons are bound to their actions in the mobile design
    // only; otherwise they are unbound and hidden.
    setActionActivatedStatus(ActionMobileMenuOpen(), mobile);
    // Previous and Next step have no button in the desktop row; in the mobile design the Back and
    // Done buttons stand for them.
    const std::pair<const char*, QAction*> mobileButtons[] = {
        { "ButtonMobileMenuOpen", ActionMobileMenuOpen() },
        { "ButtonMobileBack", ActionPreviousStep() },
        { "ButtonMobileDone", ActionNextStep() },
        { "ButtonMobileCart", Action(QStringLiteral("ActionCart")) },
        { "ButtonMobileShopInfo", Action(QStringLiteral("ActionShopInfo")) },
    };
    for (const auto& [name, action] : mobileButtons)
        bindButton(fButtons.value(QString::fromLatin1(name)), mobile ? action : nullptr);
    putToolbarButtonsBackInOrder();
}

void TMainFrameTools::actionsOnOrderChanged(bool orderFilled, bool orderInUse)
{
    // Saving needs an order with content and is not offered on a kiosk, while abandoning is
    // offered for any order in use, on a kiosk too. ActionStartAgainExecute reads the visibility
    // of the cancel action as its sign that an order is in use.
    setActionActivatedStatus(Action(QStringLiteral("ActionSaveOrder")), orderFilled && !IsKiosk());
    setActionActivatedStatus(Action(QStringLiteral("ActionCancelOrder")), orderInUse);
}

void TMainFrameTools::actionsOnOrderReset()
{
    setActionActivatedStatus(Action(QStringLiteral("ActionSaveOrder")), false);
    setActionActivatedStatus(Action(QStringLiteral("ActionCancelOrder")), false);
}

// ------------------------------------------------------------------- zoom

void TMainFrameTools::SetZoomFactor(float fact)
{
    // Stores the zoom within its limits, disables the zoom action that has reached its end and
    // hands over to ZoomApply, which restyles and saves. Asking for the current value returns at
    // once, without restyling.
    TCtrlScreenBase::mainThreadCheck();
    if (fact == fZoomFactor)
        return;
    fZoomFactor = std::clamp(fact, kZoomMin, kZoomMax);
    Action(QStringLiteral("ActionZoomDec"))->setEnabled(fZoomFactor > kZoomMin);
    Action(QStringLiteral("ActionZoomInc"))->setEnabled(fZoomFactor < kZoomMax);
    ZoomApply();
}

// A widget that scaleWidget has not touched has no such property and counts as scale 1.
float TMainFrameTools::WidgetScale(const QWidget* w)
{
    const QVariant v = w->property(kScaleProperty);
    return v.isValid() ? v.toFloat() : 1.0f;
}

void TMainFrameTools::ZoomApply()
{
    // Widgets have no scale of their own: the popup panels and the content
    // get the style sheet at the zoom's scale.
    const float s = fZoomFactor / 100;
    // Only panels whose scale differs are restyled: at a zoom of 150 the scale is 1.5, and a panel
    // that already carries 1.5 is left alone.
    for (const QString& name : WindowPopupPanelNames())
        if (TPopupPanel* p = PopupPanel(name); p && WidgetScale(p) != s)
            scaleWidget(p, s);
    if (WidgetScale(LayoutAppTabContent()) != s)
        scaleWidget(LayoutAppTabContent(), s);
    fLabelPopUpHelpZoom->setText(QString::number(qRound(fZoomFactor)) + QLatin1Char('%'));
    // A kiosk customer's zoom is not saved, so the configuration keeps the kiosk's own value for
    // the next one. Before a catalogue is loaded nobody counts as a customer and the value is
    // saved.
    if (fCfg && (!catalogueLoaded() || !IsKiosk()))
        fCfg->SetZoomFactor(fZoomFactor);
    // The open popups (the zoom is asked from one) are laid out again at
    // the sizes of their scaled sheet.
    try {
        for (const auto& p : Popups().Items())
            p->OnResize(this);
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TMainNavi.ZoomApply"), e);
    }
}

// ------------------------------------------------------------------- keys

bool TMainFrameTools::keyEventFilter(QObject* watched, QEvent* e)
{
    // The bar's scale hangs on this resize. The result is false because the widget itself still
    // has to receive the event.
    if (e->type() == QEvent::Resize && watched == LayoutAppTabContent()) {
        LayoutAppContentResize();
        return false;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys for another top-level window, such as a separate dialog, are left to it; so are events
    // whose receiver is not a widget.
    if (!w || w->window() != this)
        return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    const int key = ke->key();
    try {
        if (e->type() == QEvent::KeyPress) {
            // Qt reports one key per event, so the keys held are collected here; FormKeyDown needs
            // them to recognise K together with a second letter.
            fKeysDown.insert(key);
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Ctrl+Enter and the multi-line editors keep the key, since there Enter has a
                // meaning of its own, such as a new line.
                if (ke->modifiers() == Qt::ControlModifier || qobject_cast<QTextEdit*>(w)
                    || qobject_cast<QPlainTextEdit*>(w))
                    return false;
                // Enter moves on to the next control, as Tab would.
                focusNextChild();
                return true;
            }
            return FormKeyDown(key, ke->modifiers());
        }
        // While a key is held, auto-repeat may send releases as well; taking the key out on those
        // would break a combination still being held.
        if (!ke->isAutoRepeat())
            fKeysDown.remove(key);
        // The native code comes first because the kKey constants are compared with it; where the
        // platform gives 0, Qt's key is passed on instead.
        return FormKeyUp(ke->nativeVirtualKey() ? int(ke->nativeVirtualKey()) : key, ke->modifiers());
    } catch (const std::exception& ex) {
        ShowEx(ex, nullptr);
        // The key counts as handled after an error, so it does not also reach the control behind
        // the message box.
        return true;
    }
}

// Only Ctrl alone is looked at: Ctrl with Shift or Alt goes on to the control. True means the key
// is consumed, and Ctrl with Tab is consumed without doing anything.
bool TMainFrameTools::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::ControlModifier)
        return false;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true;
    // Ctrl+K with a second letter held down, in this order of precedence.
    if (!fKeysDown.contains(Qt::Key_K))
        return false;
    // Qt's codes for the letter keys equal the capital letters' character codes, so a letter can
    // be looked up directly. With K, C and E held, E wins because it stands before C in the
    // string.
    for (QChar letter : QStringLiteral("LMECDRZI"))
        if (fKeysDown.contains(letter.unicode()))
            return maintenanceShortcut(letter);
    return false;
}

// The letters handled here act at once; the others of the list go to maintenanceKey. Exceptions
// travel up to keyEventFilter, which shows them.
bool TMainFrameTools::maintenanceShortcut(QChar letter)
{
    switch (letter.unicode()) {
    case 'E':
        languagePopupOpen(TCtrlPopupLangMode::LangsExport);
        return true;
    case 'C':
        ActionDisconnectExecute();
        return true;
    case 'Z':
        ActionClearCacheExecute();
        return true;
    case 'R': {
        // Without an active step there is no screen to rebuild, so the key is consumed and the
        // mode stays as it is.
        if (!ActiveStep())
            return true;
        useModeSet(QzUseMode() == TQzUseMode::Mobile ? TQzUseMode::Std : TQzUseMode::Mobile);
        // A change of design needs the screen built again. The connection step is rebuilt in
        // place, and the furthest reachable step is put back to it; from any other step the window
        // goes home.
        if (WorkflowStep() == &WorkflowSteps::TCtrlConnec) {
            activeStepRebuild();
            setWorkflowStepMax(&WorkflowSteps::TCtrlConnec);
        } else {
            homeStepShow();
        }
        // The calls go through IMainFrame, so the class of the actual window answers. Each has its
        // own try, so one that is not served does not keep the others from being reset to 100.
        for (auto set : { &IMainFrame::SetThumbnailsFactor, &IMainFrame::SetThumbnailsBigFactor,
                          &IMainFrame::SetThumbnailsOvwFactor }) {
            try {
                (this->*set)(100);
            } catch (const EToDo&) {
                // The display factors are not served by this window.
            }
        }
        return true;
    }
    default:
        return maintenanceKey(letter);
    }
}

// This layer knows no further letters; false lets the key travel on to the control.
bool TMainFrameTools::maintenanceKey(QChar letter)
{
    return false;
}

bool TMainFrameTools::FormKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    // The key is consumed even when the previous-step action is disabled; trigger() then does
    // nothing, and the key does not reach anything else.
    if (key == kKeyHardwareBack || key == Qt::Key_Back) {
        ActionPreviousStep()->trigger();
        return true;
    }
    // Alt and the menu key open the menu in the mobile design only; on the desktop they keep their
    // usual meaning.
    if (Zebdesign() == zebd_mobile
        && (key == kKeyAlt || key == kKeyContextMenu || key == Qt::Key_Alt || key == Qt::Key_Menu)) {
        ActionMobileMenuOpenExecute();
        return true;
    }
    return false;
}

// ----------------------------------------------------------------- popups

void TMainFrameTools::popupPush(const TPopupClass& popupClass)
{
    // Finds the background panel the popup class asks for, makes the controller on it and puts it
    // on the stack. A missing panel raises an exception naming panel and class; from a tool bar
    // command runAction shows it.
    TPopupPanel* panel = PopupPanel(popupClass.PanelName());
    if (!panel)
        throw Exception(QStringLiteral("TMainNavi.popupPush: no panel %1 for %2")
                            .arg(popupClass.PanelName(), popupClass.ClassName()));
    popupAdd(popupClass(this, panel));
}

// ---------------------------------------------------------------- actions

void TMainFrameTools::ActionCancelOrderExecute()
{
    // A yes only queues the work: the order is cancelled as a task of the GUI Queue, not inside
    // the click handler of the box. A no has no handler and changes nothing.
    ConfirmYesNo(LangTexts::Shell::DoReallyWantCancelOrder.Text(),
                 [this] { GuiQueueAddCall([this] { orderCancelAndUserPrefReset(); }, false, nullptr); }, nullptr);
}

void TMainFrameTools::ActionExitAppExecute()
{
    // Set before close(), which delivers the close event before it returns; a mode left over from
    // closeWithoutAsking must not count for a close the user asks for.
    fCloseMode = TCloseMode::CloseToAsk;
    close();
}

void TMainFrameTools::useModeSet(TQzUseMode mode)
{
    // Read before the configuration changes, as the design may follow the use mode and
    // actionsOnUseModeApplied needs the former one.
    const TZebdesign before = Zebdesign();
    if (fCfg)
        fCfg->SetQzuseMode(mode);
    const bool full = mode == TQzUseMode::FullScreen || mode == TQzUseMode::FullTouchScreen || mode == TQzUseMode::Kiosk;
    // showNormal is called only to leave full screen. On a maximised window it would also undo the
    // maximising, which a change of mode between two windowed ones should not do.
    if (full)
        KioskFullScreenShow(this);
    else if (isFullScreen())
        showNormal();
    actionsOnUseModeApplied(full, before);
}

void TMainFrameTools::ActionFullScreenExecute()
{
    const TQzUseMode mode = QzUseMode();
    if (IsKiosk() || mode == TQzUseMode::Mobile)
        throw Exception(QStringLiteral("TMainNavi.ActionFullScreenExecute: unexpected call"));
    if (Action(QStringLiteral("ActionFullScreen"))->isChecked())
        useModeSet(mode == TQzUseMode::FullTouchScreen ? TQzUseMode::TouchScreen : TQzUseMode::Std);
    else
        useModeSet(mode == TQzUseMode::TouchScreen ? TQzUseMode::FullTouchScreen : TQzUseMode::FullScreen);
}

void TMainFrameTools::openWithShell(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void TMainFrameTools::ActionPriceFileExecute()
{
    const QString path = GetWebSvcPhotographerPriceFilepath();
    LogInfoFmt(QStringLiteral("open price file in : %s"), { path });
    openWithShell(QUrl::fromLocalFile(path).toString());
}

void TMainFrameTools::ActionUpdateAppExecute()
{
    if (IsKiosk())
        throw Exception(QStringLiteral("TMainNavi.ActionUpdateAppExecute: unexpected call"));
    popupAdd(TCtrlCommonBase::Create<TCtrlPopupUpdater>(this, PopupPanel(QStringLiteral("PanelPopupUpdater")),
                                                         TCtrlPopupUpdaterMode::updaterCheckManual));
}

void TMainFrameTools::ActionHomeExecute()
{
    // Home ends the customer's visit: the keyboard he left up goes too.
    TVirtualKeyboardService::Instance().SessionEnd();
    goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceHomeProducts, true, true);
}

void TMainFrameTools::ActionCartExecute()
{
    // The cart belongs to no product workflow, so the type is cleared before the step is shown;
    // the observers hear of the order once the cart is the current step.
    setWorkflowType(TWorkflowNone);
    goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, true, true);
    EventObservedRaise(moe_orderChanged, nullptr);
}

// Three ways home: an order with a held part is put away without a question, a session without an
// order in use goes home directly, and otherwise the popup lets the customer decide what becomes
// of the order.
void TMainFrameTools::ActionStartAgainExecute()
{
    // An order a send held a part of is not lost when its customer leaves
    // it: the window keeps it for the staff (at home among the saved
    // orders), as the customer has read. Nothing to ask: the visit ends.
    if (TPrintOrder* order = GetOrder(); order && order->SendProgress().AnyHeld())
        GuiQueueAddCall([this] { orderCancelAndUserPrefReset(); }, false, nullptr);
    else if (!Action(QStringLiteral("ActionCancelOrder"))->isVisible())
        ActionHomeExecute();
    else
        popupPush(PopupClasses::TCtrlPopupBackHome);
}

void TMainFrameTools::ActionSaveOrderExecute()
{
    if (!fCfg)
        return;
    // The current order is written to its usual backup file first, and that file is what gets
    // copied. If none exists afterwards, there was nothing to save and the command ends quietly.
    orderBackupWrite();
    const QString backup = fCfg->GetFileOrderBackupPath();
    if (!QFileInfo::exists(backup))
        return;
    const QString folder = TFileTools::MakeDirRec(fCfg->CalcOrderBackupPath());
    // Year first and milliseconds last: the names sort by time, and two saves fall on the same
    // name only within one millisecond.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd_hh-mm-ss-zzz")) + QStringLiteral(".qzo");
    const QString target = QDir(folder).filePath(name);
    // A copy never replaces an existing one.
    if (QFileInfo::exists(target) || !QFile::copy(backup, target))
        throw EOSError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(backup, target));
    // The copy's name, not its full path: the folder opens beside it.
    ShowInfo(LangTexts::Shell::OrderNowBackuped.Text({ QFileInfo(target).fileName() }), nullptr);
    openWithShell(QUrl::fromLocalFile(folder).toString());
    // Looks into the folder again, so that loading is offered right after the first save instead
    // of at the next update of the shop's actions.
    setActionActivatedStatus(Action(QStringLiteral("ActionLoadOrder")),
                             !IsKiosk() && !TFileTools::GetFiles(folder, { QStringLiteral("*.qzo") }).isEmpty());
}

void TMainFrameTools::ActionMobileMenuOpenExecute()
{
    // The popup shown, or else the active step, is asked first and may take the click by answering
    // true; the general mobile menu opens only if it does not.
    IMainControllerRef top = popupShownGet(0);
    if (!top)
        top = ActiveStep();
    if (top && top->onActionMobileMenuClick(ActionMobileMenuOpen()))
        return;
    popupPush(PopupClasses::TCtrlMobileMenu);
}

void TMainFrameTools::ActionDisconnectExecute()
{
    // The maintenance shortcut calls this method directly, without a button, so a disabled bar has
    // to be respected here as well.
    if (!catalogueLoaded() || !fTopToolBar->isEnabled())
        return;
    // The popups are closed before the step changes, so none is left over the connection screen.
    // The step is made visible first because it is about to be gone to.
    popupCloseAll();
    setWorkflowStepVisible(&WorkflowSteps::TCtrlConnec, true);
    goWorkflowStep(&WorkflowSteps::TCtrlConnec, true, true);
}

void TMainFrameTools::ActionClearCacheExecute()
{
    if (fCfg)
        fCfg->SetPopupHelpOpened(QString());
    LogInfoFmt(QStringLiteral("TMainNavi.memoryCleanUp: start%s"), { AppMemoryUsageStrRelease() });
    memoryCleanUp();
    LogInfoFmt(QStringLiteral("TMainNavi.memoryCleanUp: end%s"), { AppMemoryUsageStrRelease() });
    // An acknowledgement, not a problem: shown as information.
    ShowInfo(QStringLiteral("Cache cleared !"), nullptr);
}

// ------------------------------------------------------------ self-update

QStringList TMainFrameTools::launchArguments()
{
    // The first argument is the program itself and is dropped; what is left is what the launch
    // mode is read from.
    return QCoreApplication::arguments().mid(1);
}

// The one place that names how a program is started: the update methods, the companion set-up and
// RunWinExe all take their starter from here.
TProcessStarter TMainFrameTools::processStarter()
{
    return &TSelfUpdate::StartDetached;
}

// Made at the first call and kept, so the paths are those of that moment; a later change in the
// configuration does not reach it. Without a configuration the program's own folders are used.
TSelfUpdate& TMainFrameTools::SelfUpdate()
{
    if (!fSelfUpdate) {
        TSelfUpdatePaths p;
        p.tempFolder = fCfg ? fCfg->CalcTempPath() : TFileTools::AppTempPathLow();
        // The program's folder as the configuration knows it (the one that
        // holds the companion program): the executable's own.
        p.exeFolder = fCfg ? QFileInfo(fCfg->GetRuVodevadeExePath()).absolutePath() : TFileTools::AppExePath();
        p.exeName = TFileTools::AppExeName();
        p.platformName = QString::fromLatin1(TConfig::kUpdatePlatformName);
        p.runningVersion = TAppTools::GetAppVersionStr();
        fSelfUpdate = std::make_unique<TSelfUpdate>(p);
    }
    return *fSelfUpdate;
}

QString TMainFrameTools::GetFolderUpdatePathWithOs()
{
    return SelfUpdate().GetFolderUpdatePathWithOs();
}

TLaunchMode TMainFrameTools::GetLaunchMode()
{
    return SelfUpdate().GetLaunchMode(launchArguments());
}

TUpdateType TMainFrameTools::GetUpdateType()
{
    return SelfUpdate().GetUpdateType();
}

bool TMainFrameTools::IsUpdateAvailable()
{
    return SelfUpdate().IsUpdateAvailable();
}

void TMainFrameTools::PurgeUpdateFolder()
{
    SelfUpdate().PurgeUpdateFolder();
}

void TMainFrameTools::closeWithoutAsking()
{
    // The mode has to be set before close(), because the close event is handled inside that call.
    // It also keeps kioskUserPrefRestore from changing anything in a window on its way out.
    fCloseMode = TCloseMode::CloseAsked;
    close();
}

void TMainFrameTools::LaunchUpdate()
{
    // The window closes only when the update reports that it started; otherwise the program goes
    // on running in its present version.
    if (SelfUpdate().LaunchUpdate(processStarter()))
        closeWithoutAsking();
}

void TMainFrameTools::DoUpdate()
{
    GetLaunchMode();
    // Here the window closes whatever the outcome, unless an exception leaves the method first.
    SelfUpdate().DoUpdate(processStarter());
    closeWithoutAsking();
}

void TMainFrameTools::RunWinExe(const QString& commandLine, quint32 visibility)
{
    // No console windows to hide here: the creation flags have no meaning.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty())
        throw EOSError(QStringLiteral("RunWinExe: empty command line"));
    const QString program = args.takeFirst();
    processStarter()(program, args);
}

void TMainFrameTools::InitRuVodevadeConfig()
{
    if (!fCfg)
        return;
    // Name and version come from SelfUpdate, so the companion program is given the same values the
    // updater works with; the folders come from the configuration.
    TCompanionValues v;
    v.exeName = SelfUpdate().Paths().exeName;
    v.currentVersion = SelfUpdate().Paths().runningVersion;
    v.tempFolder = fCfg->CalcTempPath();
    v.internalResFolder = fCfg->CalcInternalResPath();
    v.updateTempFolder = fCfg->GetUpdateTempPath();
    v.updateInstallRoot = fCfg->GetUpdateInstallPathRoot();
    v.localOrdersFolder = fCfg->CalcLocalOrdersPath();
    v.photoFolder = fCfg->CalcGalleryProPath();
    v.logFolder = fCfg->CalcLogFilePath();
    v.cacheFolder = fCfg->CalcCachePath();
    v.configFilePath = fCfg->FilePath();
    TSelfUpdate::InitCompanion(QzConnectionMode(), fCfg->GetRuVodevadeExePath(), fCfg->GetRuVodevadeConfigPath(), v,
                               processStarter());
}

// True means that an update has been queued. A process launched to update does just that, and one
// launched to initialise data leaves updates alone. Otherwise an available update is launched,
// unless its type is Stop, which waits for updatePolicyAtClose. With none available the update
// folder is emptied.
bool TMainFrameTools::updatePolicyAtStart()
{
    switch (GetLaunchMode()) {
    case TLaunchMode::Update:
        // Queued with the GUI lock instead of run at once, so the caller finishes first and the
        // user cannot start anything while the update is under way.
        GuiQueueAddCall([this] { DoUpdate(); }, true, nullptr);
        return true;
    case TLaunchMode::InitData:
        return false;
    default:
        break;
    }
    if (!IsUpdateAvailable()) {
        PurgeUpdateFolder();
        return false;
    }
    if (GetUpdateType() == TUpdateType::Stop)
        return false;
    GuiQueueAddCall([this] { LaunchUpdate(); }, true, nullptr);
    return true;
}

// Acts only in a normal launch and for the Manual type; the Stop type is left to
// updatePolicyAtClose.
void TMainFrameTools::updatePolicyAtIdleBackup()
{
    if (GetLaunchMode() != TLaunchMode::Normal || GetUpdateType() != TUpdateType::Manual)
        return;
    if (IsUpdateAvailable())
        GuiQueueAddCall([this] { LaunchUpdate(); }, true, nullptr);
    else
        PurgeUpdateFolder();
}

// The counterpart of updatePolicyAtStart for the Stop type, which is put off until the program
// ends. An update of another type is left in its folder for the next start.
void TMainFrameTools::updatePolicyAtClose()
{
    if (GetLaunchMode() != TLaunchMode::Normal)
        return;
    if (!IsUpdateAvailable())
        PurgeUpdateFolder();
    else if (GetUpdateType() == TUpdateType::Stop)
        SelfUpdate().LaunchUpdate(processStarter()); // the window is closing already
}

// ------------------------------------------------- back office, calibration

void TMainFrameTools::hiddenBackOfficeShow()
{
    popupAdd(TCtrlCommonBase::Create<TCtrlPopupHiddenBck>(this, PopupPanel(QStringLiteral("PanelPopUpHiddenBck"))));
}

void TMainFrameTools::calibrationPopupShow(QAbstractButton* recapCheckBox)
{
    // The check box is handed on to the popup, and without a configuration the calibration path is
    // passed as an empty string.
    popupAdd(TCtrlPopupCalibration::Open(this, PopupPanel(QStringLiteral("PanelPopUpCalibration")), recapCheckBox,
                                         fCfg ? fCfg->GetCalibrationPath() : QString()));
}
