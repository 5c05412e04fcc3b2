/*
 * Offers a fixed list of the main window's actions as buttons on one panel. The constructor
 * creates the buttons in list order and keeps them with their action names in fEntries, which the
 * other methods walk. Opening decides afresh which buttons show, connects their clicks and then
 * lets flow() place them; closing undoes the connections and hides the panel. A click closes the
 * menu before it runs the action.
 */
#include "UCtrlMobileMenu.h"

#include "UGuardedCall.h"
#include "ULangText.h"
#include "UMainFrameTools.h"
#include "UPopupPanel.h"

#include <QAction>

#include <algorithm>

namespace {
TLangText& txtMore = TLangText::Create(QStringLiteral("More..."));

// The menu's actions in their order; "" is the more-actions popup.
const char* const kActions[] = { "ActionStartAgain", "ActionSaveOrder", "ActionLoadOrder",
                                 "ActionUpdateApp",  "ActionPriceFile", "ActionCgu",
                                 "ActionCgv",        "ActionPrivacyPolicy", "", "ActionLang" };
} // namespace

TCtrlMobileMenu::TCtrlMobileMenu(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fPanel = new QWidget(bg);
    fPanel->setObjectName(QStringLiteral("FlowLayoutMobileMenuPopup"));
    fPanel->setAttribute(Qt::WA_StyledBackground, true);
    fPanel->setProperty("styleLookup", QStringLiteral("panelmobilemenupopupstyle"));
    auto* tools = dynamic_cast<TMainFrameTools*>(main);
    for (const char* name : kActions) {
        const QString action = QLatin1String(name);
        QAction* a = tools && !action.isEmpty() ? tools->Action(action) : nullptr;
        // Qt writes a literal ampersand in an action's text as "&&", while the button is to show
        // one. Without an action object the caption falls back to the action's name.
        auto* b = new QPushButton(action.isEmpty() ? txtMore.Text() : (a ? a->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : action), fPanel);
        // mid(6) drops the leading "Action": "ActionSaveOrder" gives "ButtonMobileMenuSaveOrder".
        b->setObjectName(QStringLiteral("ButtonMobileMenu") + (action.isEmpty() ? QStringLiteral("More") : action.mid(6)));
        b->setMinimumSize(kButtonSize, kButtonSize);
        fEntries.push_back({ b, action });
    }
    fPanel->hide();
}

TCtrlMobileMenu::~TCtrlMobileMenu()
{
    // Deletion waits for the event loop, so a button whose click is still being delivered is not
    // destroyed under it. The QPointer is null if the parent has deleted the panel already.
    if (fPanel)
        fPanel->deleteLater();
}

QPushButton* TCtrlMobileMenu::button(const QString& action) const
{
    for (const TEntry& e : fEntries)
        if (e.action == action)
            return e.button;
    return nullptr;
}

void TCtrlMobileMenu::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    auto* tools = dynamic_cast<TMainFrameTools*>(main);
    for (const TEntry& e : fEntries) {
        QAction* a = tools && !e.action.isEmpty() ? tools->Action(e.action) : nullptr;
        // A button shows while its action is offered.
        e.button->setVisible(e.action.isEmpty() || (a && a->isVisible() && a->isEnabled()));
        const QString action = e.action;
        QObject::connect(e.button, &QPushButton::clicked, e.button, [this, tools, action] {
            GuardedCall(fMain, [this, tools, action] {
                Close();
                if (!tools)
                    return;
                if (action.isEmpty())
                    tools->popupPush(PopupClasses::TCtrlPopupHelp);
                else if (QAction* a = tools->Action(action))
                    a->trigger();
            });
        });
    }
    fPanel->show();
    fPanel->raise();
    // Runs last because flow() skips hidden buttons and so needs the visibility set above.
    flow();
}

bool TCtrlMobileMenu::onActionMobileMenuClick(QObject*)
{
    Close();
    return true;
}

void TCtrlMobileMenu::OnResize(QWidget*)
{
    flow();
}

void TCtrlMobileMenu::flow()
{
    // The shown buttons flow left to right, as many a row as the panel's
    // width holds, each at least square and as wide as its caption.
    if (!fPanel || !fbg)
        return;
    const int width = fbg->width();
    int x = kSpacing;
    int y = kSpacing;
    int rowHeight = 0;
    for (const TEntry& e : fEntries) {
        // isHidden() reads the button's own flag, so the test also works while the panel itself is
        // not on screen.
        if (e.button->isHidden())
            continue;
        const QSize hint = e.button->sizeHint().expandedTo(QSize(kButtonSize, kButtonSize));
        const int w = std::min(hint.width(), width - 2 * kSpacing);
        // The first button of a row never wraps, which avoids an empty row. With a width of 240
        // and buttons 65 wide, three end at 75, 150 and 225; the fourth would need 310 and starts
        // a row at y = 85.
        if (x > kSpacing && x + w + kSpacing > width) {
            x = kSpacing;
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        e.button->setGeometry(x, y, w, hint.height());
        x += w + kSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    fPanel->setGeometry(0, 0, width, y + rowHeight + kSpacing);
}

void TCtrlMobileMenu::OnClose()
{
    TCtrlPopupHard::OnClose();
    // OnOpen connects again at each opening; connections left over would run an action twice after
    // the second one.
    for (const TEntry& e : fEntries)
        QObject::disconnect(e.button, &QPushButton::clicked, nullptr, nullptr);
    if (fPanel)
        fPanel->hide();
}
