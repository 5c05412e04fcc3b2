/*
 * Builds a card of icon buttons and mirrors the main window's actions onto them. The constructor
 * creates the widgets and fills fSpeed, the table that ties each button to an action name and a
 * tooltip; the later steps walk that table. OnOpen wires clicks, hover and action changes, then
 * lets buttonsUpdate decide which buttons show and where. OnClose undoes that wiring, so the two
 * must stay paired or a reopened popup would run an action twice per click. OnResize scales the
 * card and its bottom bar with the zoom.
 */
#include "UCtrlPopupHelp.h"

#include "ULangText.h"
#include "UMainFrameTools.h"
#include "UPopupPanel.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMap>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The constructor reads Text() once for the captions and tooltips, so they keep the wording of
// that moment for as long as the popup object lives.
TLangText& txtHelpTitle = TLangText::Create(QStringLiteral("More actions..."));
TLangText& txtHelpClose = TLangText::Create(QStringLiteral("Close"));
TLangText& txtMyAccount = TLangText::Create(QStringLiteral("My Account"));
TLangText& txtCgu = TLangText::Create(QStringLiteral("Terms of service"));
TLangText& txtCgv = TLangText::Create(QStringLiteral("Terms of sales"));
TLangText& txtPrivacy = TLangText::Create(QStringLiteral("Privacy Policy"));
TLangText& txtPrices = TLangText::Create(QStringLiteral("Prices file"));
TLangText& txtZoomOut = TLangText::Create(QStringLiteral("Zoom out"));
TLangText& txtZoomIn = TLangText::Create(QStringLiteral("Zoom in"));
TLangText& txtFullscreen = TLangText::Create(QStringLiteral("Fullscreen"));
TLangText& txtExit = TLangText::Create(QStringLiteral("Exit {APP}"));
TLangText& txtUpdate = TLangText::Create(QStringLiteral("Update {APP}"));

// Sizes at a scale of 1; OnResize multiplies both by fBarScale.
constexpr int kHelpBarH = 57;
constexpr int kCloseW = 175;
// Shared by the constructor and buttonsUpdate, which must place the buttons on the same grid.
constexpr int kHelpColumns = 5;
// The card's size at zoom 100 %.
constexpr float kHelpDesignW = 565;
constexpr float kHelpDesignH = 434;

// Finds the action by its field name in the window. The result is null for a null window, an
// unknown name or a field that is not a QAction, so callers must test it.
QAction* helpWindowAction(IMainFrame* main, const QString& name)
{
    QVariant v;
    if (!main || !main->GetFieldValueByName(name, v))
        return nullptr;
    return qobject_cast<QAction*>(v.value<QObject*>());
}
} // namespace

bool ShellOpen(const QString& pathOrUrl)
{
    const QUrl url = QUrl::fromUserInput(pathOrUrl);
    // True means only that the desktop took the request, not that a program managed to show the
    // document.
    return QDesktopServices::openUrl(url);
}

bool ShellOpenSupported()
{
    // The offscreen and minimal platforms have no desktop to hand files to.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

TCtrlPopupHelp::TCtrlPopupHelp(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fOriginalWidth = kHelpDesignW;
    fOriginalHeight = kHelpDesignH;
    fBox = new QGroupBox(txtHelpTitle.Text(), bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopUpHelp"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(20, 60, 20, 16);
    auto* content = new QWidget(fBox);
    content->setObjectName(QStringLiteral("LayoutPopUpHelpContent"));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* flow = new QWidget(content);
    flow->setObjectName(QStringLiteral("FlowLayoutPopUpHelpContent"));
    auto* grid = new QGridLayout(flow);
    grid->setSpacing(10);
    fGrid = grid;
    // The order here is the order on the grid. buttonsUpdate finds some of these buttons by their
    // object names, and button() gives null for a name it does not know, so a name changed here
    // must change there too.
    const struct {
        const char* name;
        const char* action;
        TLangText& tip;
        const char* glyph;
    } buttons[] = {
        { "SpeedButtonPopUpHelpMyAccount", "ActionMyAccount", txtMyAccount, "\u263A" },
        { "SpeedButtonPopUpHelpCgu", "ActionCgu", txtCgu, "\u00A7" },
        { "SpeedButtonPopUpHelpCgv", "ActionCgv", txtCgv, "\u00A7" },
        { "SpeedButtonPopUpHelpPrivacyPolicy", "ActionPrivacyPolicy", txtPrivacy, "\u00B6" },
        { "SpeedButtonPopUpHelpPriceFile", "ActionPriceFile", txtPrices, "\u20AC" },
        { "SpeedButtonPopUpHelpZoomOut", "ActionZoomDec", txtZoomOut, "\u2212" },
        { "SpeedButtonPopUpHelpZoomIn", "ActionZoomInc", txtZoomIn, "+" },
        { "SpeedButtonPopUpHelpFullscreen", "ActionFullScreen", txtFullscreen, "\u2922" },
        { "SpeedButtonPopUpHelpUpdate", "ActionUpdateApp", txtUpdate, "\u21BB" },
        { "SpeedButtonPopUpHelpExit", "ActionExitApp", txtExit, "\u2715" },
    };
    int i = 0;
    for (const auto& b : buttons) {
        // The glyphs are narrow literals decoded as UTF-8, so the compiler must store them in
        // UTF-8.
        auto* pb = new QPushButton(QString::fromUtf8(b.glyph), flow);
        pb->setObjectName(QLatin1String(b.name));
        pb->setFixedSize(64, 64);
        // A click leaves the keyboard focus where it was.
        pb->setFocusPolicy(Qt::NoFocus);
        KioskSetStyleLookup(pb, QStringLiteral("SpeedButtonPopupHelpStyle1"));
        // First placement, hidden buttons included: index 7 goes to row 1, column 2. buttonsUpdate
        // places them again at each opening.
        grid->addWidget(pb, i / kHelpColumns, i % kHelpColumns, Qt::AlignCenter);
        fSpeed.push_back({ pb, QLatin1String(b.action), b.tip.Text() });
        ++i;
    }
    cl->addWidget(flow, 0, Qt::AlignHCenter);
    fTooltip = new QLabel(content);
    fTooltip->setObjectName(QStringLiteral("LabelPopUpHelpTooltip"));
    fTooltip->setAlignment(Qt::AlignCenter);
    fTooltip->setMinimumHeight(40);
    cl->addWidget(fTooltip);
    // The lab connection's status: its glyph and its text.
    auto* connec = new QWidget(content);
    auto* connecLay = new QHBoxLayout(connec);
    connecLay->setContentsMargins(0, 0, 0, 0);
    fConnecGlyph = new QLabel(connec);
    fConnecGlyph->setObjectName(QStringLiteral("GlyphPopUpHelpConnectionInfo"));
    fConnecGlyph->setFixedWidth(32);
    fConnecGlyph->setAlignment(Qt::AlignCenter);
    connecLay->addWidget(fConnecGlyph, 0, Qt::AlignTop);
    fConnecInfo = new QLabel(connec);
    fConnecInfo->setObjectName(QStringLiteral("LabelPopUpHelpConnectionInfo"));
    fConnecInfo->setWordWrap(true);
    connecLay->addWidget(fConnecInfo, 1);
    cl->addWidget(connec);
    cl->addStretch(1);
    lay->addWidget(content, 1);
    fBar = new QWidget(fBox);
    fBar->setObjectName(QStringLiteral("LayoutPopUpHelpButton"));
    fBar->setFixedHeight(kHelpBarH);
    // The bar has no layout of its own: Close gets its place and size only in OnResize.
    fClose = new QPushButton(txtHelpClose.Text(), fBar);
    fClose->setObjectName(QStringLiteral("ButtonPopUpHelpClose"));
    KioskSetStyleLookup(fClose, QStringLiteral("BackBtnNext"));
    lay->addWidget(fBar);
    fBox->hide();
}

TCtrlPopupHelp::~TCtrlPopupHelp()
{
    // The watcher has no parent and keeps a plain pointer to this popup, so it must not outlive
    // it. After OnClose the pointer is already null and the delete does nothing.
    delete fHoverWatcher.data();
    if (fBox)
        fBox->deleteLater();
}

QGroupBox* TCtrlPopupHelp::popupGroupBox()
{
    return fBox.data();
}

QPushButton* TCtrlPopupHelp::button(const QString& name) const
{
    for (const TSpeed& s : fSpeed)
        if (s.button->objectName() == name)
            return s.button;
    return nullptr;
}

bool TCtrlPopupHelp::eventFilterButtons(QObject* watched, QEvent* event)
{
    for (const TSpeed& s : fSpeed) {
        if (s.button != watched)
            continue;
        if (event->type() == QEvent::Enter)
            fTooltip->setText(s.tooltip);
        else if (event->type() == QEvent::Leave)
            fTooltip->clear();
    }
    // The event is only observed; passing it on lets the button still draw its own hover state.
    return false;
}

void TCtrlPopupHelp::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
    QObject::connect(fClose, &QPushButton::clicked, fClose, [this] { Close(); });
    struct TWatcher : QObject {
        TCtrlPopupHelp* popup;
        explicit TWatcher(TCtrlPopupHelp* p) : popup(p) { }
        bool eventFilter(QObject* watched, QEvent* event) override { return popup->eventFilterButtons(watched, event); }
    };
    auto* watcher = new TWatcher(this);
    // Kept so that OnClose can take the filter off the buttons and delete it.
    fHoverWatcher = watcher;
    for (const TSpeed& s : fSpeed) {
        s.button->installEventFilter(watcher);
        QAction* action = helpWindowAction(main, s.action);
        // The action is looked up once per opening and held as a plain pointer, so it must live
        // until OnClose. With no action the click does nothing.
        QObject::connect(s.button, &QPushButton::clicked, s.button, [action] {
            if (action)
                action->trigger();
        });
        // An action the popup's own buttons change (a zoom at its limit)
        // changes its button at once, not at the next opening.
        if (action)
            fActionLinks.push_back(
                QObject::connect(action, &QAction::changed, s.button, [this, main] { buttonsUpdate(main); }));
    }
    buttonsUpdate(main);
    // A window that does not implement the interface leaves the status line as it is.
    if (auto* notif = dynamic_cast<ICtrlPopupHelpNotif*>(main))
        ConnecStatusShow(fBox, notif->connecStatusCode(), notif->connecStatusText());
}

void TCtrlPopupHelp::buttonsUpdate(IMainFrame* main)
{
    for (const TSpeed& s : fSpeed) {
        QAction* action = helpWindowAction(main, s.action);
        // A command the window does not offer (Exit in kiosk use, the
        // store's texts before a connection) is absent, not greyed.
        s.button->setVisible(action != nullptr && action->isVisible());
        s.button->setEnabled(action != nullptr && action->isEnabled());
    }
    // These two stay hidden whatever their actions say; this must follow the loop, which would
    // show them again.
    button(QStringLiteral("SpeedButtonPopUpHelpCgu"))->setVisible(false);
    button(QStringLiteral("SpeedButtonPopUpHelpCgv"))->setVisible(false);
    const bool shell = ShellOpenSupportedHook ? ShellOpenSupportedHook() : ShellOpenSupported();
    QPushButton* prices = button(QStringLiteral("SpeedButtonPopUpHelpPriceFile"));
    // isHidden tells the button's own flag, whereas isVisible would also be false while the card
    // itself is hidden. With no action found the button is already hidden, so the chain stops
    // before main is used.
    prices->setVisible(!prices->isHidden() && shell && !main->GetWebSvcPhotographerPriceFilepath().isEmpty()
                       && !main->IsKiosk());
    QPushButton* update = button(QStringLiteral("SpeedButtonPopUpHelpUpdate"));
    update->setVisible(!update->isHidden() && !main->IsKiosk());
    // The buttons shown fill the grid's rows in their order: an absent one
    // leaves no hole.
    auto* grid = fGrid.data();
    if (!grid)
        return;
    // All are taken out first, since a button left in its old cell could share it with another.
    // removeWidget neither deletes nor hides a button.
    for (const TSpeed& s : fSpeed)
        grid->removeWidget(s.button);
    int i = 0;
    for (const TSpeed& s : fSpeed)
        if (!s.button->isHidden()) {
            // For example, with the prices button and the two terms buttons hidden and the rest
            // shown, Fullscreen is fifth and ends row 0, and Update opens row 1.
            grid->addWidget(s.button, i / kHelpColumns, i % kHelpColumns, Qt::AlignCenter);
            ++i;
        }
}

void TCtrlPopupHelp::ConnecStatusShow(QWidget* window, int code, const QString& text)
{
    if (!window)
        return;
    // One glyph per status: connected, off line, not connected, connecting.
    static const QMap<int, QString> glyphs { { 17, QStringLiteral("\u2714") },
                                             { 18, QStringLiteral("\u26A0") },
                                             { 19, QStringLiteral("\u2716") },
                                             { 20, QStringLiteral("\u21BB") } };
    if (auto* glyph = window->findChild<QLabel*>(QStringLiteral("GlyphPopUpHelpConnectionInfo"))) {
        // A code outside the table clears the glyph; the property and the text are still set.
        glyph->setText(glyphs.value(code));
        glyph->setProperty("connecStatus", code);
    }
    if (auto* info = window->findChild<QLabel*>(QStringLiteral("LabelPopUpHelpConnectionInfo")))
        info->setText(text);
}

void TCtrlPopupHelp::OnResize(QWidget* parent)
{
    // The zoom enlarges what the card holds (its sheet's fonts, paddings and
    // icon squares): the card grows with it, as far as its panel has room,
    // and so does the bar that holds Close.
    const float zoom = fbg ? TMainFrameTools::WidgetScale(fbg) : 1.0f;
    // Set ahead of the base call so that it works with the size for the current zoom: at 1.5 the
    // card asks for 847.5 by 651.
    fOriginalWidth = kHelpDesignW * zoom;
    fOriginalHeight = kHelpDesignH * zoom;
    TCtrlPopupHard::OnResize(parent);
    if (!fBox || !fBar)
        return;
    // Applies the box's new size to the bar now; otherwise the bar's width read below could still
    // be the old one.
    if (fBox->layout())
        fBox->layout()->activate();
    const int w = fBox->width();
    // From 205 * zoom upwards the scale is the zoom itself; below that it shrinks to w / 205. At
    // zoom 1.5 a box 847 wide gives 1.5, so the bar is 86 high and Close 263 wide; a box 164 wide
    // gives 0.8 at either zoom.
    fBarScale = (w >= 205 * zoom ? 1 : w / (205.0 * zoom)) * zoom;
    const double s = fBarScale;
    fBar->setFixedHeight(int(std::lround(kHelpBarH * s)));
    const int cw = int(std::lround(kCloseW * s));
    // Keeps Close against the right edge of the bar.
    fClose->setGeometry(fBar->width() - cw, 0, cw, int(std::lround(kHelpBarH * s)));
}

void TCtrlPopupHelp::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    QObject::disconnect(fClose, &QPushButton::clicked, nullptr, nullptr);
    // These signals come from the window's own actions, which may have other listeners, so each
    // link is cut by its handle rather than by clearing the whole signal.
    for (const QMetaObject::Connection& link : fActionLinks)
        QObject::disconnect(link);
    fActionLinks.clear();
    for (const TSpeed& s : fSpeed) {
        QObject::disconnect(s.button, &QPushButton::clicked, nullptr, nullptr);
        if (fHoverWatcher)
            s.button->removeEventFilter(fHoverWatcher);
    }
    // The QPointer turns null here, which makes a later delete in the destructor harmless.
    delete fHoverWatcher.data();
}
