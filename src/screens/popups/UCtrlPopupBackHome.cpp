/*
 * Shows a question with three answers and fits the box to the panel behind it. Two of the buttons
 * trigger actions looked up by name in the main window; the third closes the popup. Connections
 * are made in OnOpen and removed in OnClose, while the widgets live as long as the popup. OnResize
 * takes width and scale from BoxLayout, then chooses a row or a column for the buttons, and from
 * that works out the height.
 */
#include "UCtrlPopupBackHome.h"

#include "ULangText.h"
#include "UPopupPanel.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
TLangText& txtBackHomeTitle = TLangText::Create(QStringLiteral("Are you sure you want to start again?"));
TLangText& txtBackHomeText = TLangText::Create(QStringLiteral("If you go back to the home screen now, you will lose this order."));
TLangText& txtAbandon = TLangText::Create(QStringLiteral("Abandon this order"));
TLangText& txtKeep = TLangText::Create(QStringLiteral("Start again but keep my photos"));
TLangText& txtBackHomeContinue = TLangText::Create(QStringLiteral("Continue this order"));

constexpr int kBackHomeDesignW = 900;
constexpr int kDesignH = 300;
constexpr int kMinW = 570;

// The window's action of that name (null when it has none).
QAction* backHomeWindowAction(IMainFrame* main, const QString& name)
{
    // The window hands the field out as a QVariant holding a QObject pointer. qobject_cast turns
    // anything that is not a QAction into null, so callers need just one null test.
    QVariant v;
    if (!main || !main->GetFieldValueByName(name, v))
        return nullptr;
    return qobject_cast<QAction*>(v.value<QObject*>());
}
} // namespace

TCtrlPopupBackHome::TCtrlPopupBackHome(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg)
{
    fOriginalWidth = kBackHomeDesignW;
    fOriginalHeight = kDesignH;
    fBox = new QGroupBox(txtBackHomeTitle.Text(), bg);
    fBox->setObjectName(QStringLiteral("GroupBoxPopupBackHome"));
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(24, 60, 24, 24);
    auto* text = new QLabel(txtBackHomeText.Text(), fBox);
    text->setObjectName(QStringLiteral("TextPopupBackHome"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    lay->addWidget(text, 1);
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    // Kept so that OnResize can switch the same layout between row and column without rebuilding
    // the buttons.
    fRow = row;
    row->setSpacing(16);
    row->addStretch(1);
    ButtonPopupBackHomeAbandon = new QPushButton(txtAbandon.Text(), fBox);
    ButtonPopupBackHomeAbandon->setObjectName(QStringLiteral("ButtonPopupBackHomeAbandon"));
    ButtonPopupBackHomeKeep = new QPushButton(txtKeep.Text(), fBox);
    ButtonPopupBackHomeKeep->setObjectName(QStringLiteral("ButtonPopupBackHomeKeep"));
    ButtonPopupBackHomeContinue = new QPushButton(txtBackHomeContinue.Text(), fBox);
    ButtonPopupBackHomeContinue->setObjectName(QStringLiteral("ButtonPopupBackHomeContinue"));
    ButtonPopupBackHomeContinue->setProperty("primary", true);
    KioskSetStyleLookup(ButtonPopupBackHomeContinue, QStringLiteral("btnfloatingblack"));
    for (QPushButton* b : { ButtonPopupBackHomeAbandon, ButtonPopupBackHomeKeep, ButtonPopupBackHomeContinue })
        row->addWidget(b);
    row->addStretch(1);
    lay->addLayout(row);
    fBox->hide();
}

TCtrlPopupBackHome::~TCtrlPopupBackHome()
{
    if (fBox)
        fBox->deleteLater();
}

QGroupBox* TCtrlPopupBackHome::popupGroupBox()
{
    return fBox.data();
}

void TCtrlPopupBackHome::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
    // The two first buttons are the window's actions, enabled as they are.
    const std::pair<QPushButton*, const char*> linked[] = { { ButtonPopupBackHomeAbandon, "ActionCancelOrder" },
                                                            { ButtonPopupBackHomeKeep, "ActionHome" } };
    for (const auto& [button, name] : linked) {
        QAction* action = backHomeWindowAction(main, QLatin1String(name));
        // The enabled state is read once here, at opening; the button is not bound to later
        // changes of the action.
        button->setEnabled(!action || action->isEnabled());
        QObject::connect(button, &QPushButton::clicked, button, [action] {
            if (action)
                action->trigger();
        });
    }
    QObject::connect(ButtonPopupBackHomeContinue, &QPushButton::clicked, ButtonPopupBackHomeContinue,
                     [this] { Close(); });
}

TCtrlPopupBackHome::TBoxLayout TCtrlPopupBackHome::BoxLayout(int p)
{
    TBoxLayout r;
    // A panel 1000 wide gives 900 at scale 1, and one 800 wide gives 760. At 500 the width stays
    // 570 and the scale is 500 / 610, about 0.82, which OnResize turns into a box 467 wide. Both
    // formulas meet at 610, so the box does not jump there.
    r.width = kBackHomeDesignW + 40 <= p ? kBackHomeDesignW : std::max(kMinW, p - 40);
    r.scale = p < kMinW + 40 ? double(p) / (kMinW + 40) : 1;
    return r;
}

void TCtrlPopupBackHome::OnResize(QWidget* parent)
{
    if (!fBox || !fbg)
        return;
    const int p = fbg->width();
    const TBoxLayout l = BoxLayout(p);
    fScale = l.scale;
    // Scaling the box as a whole: its design lengths shrink by the scale.
    const int w = int(l.width * l.scale);
    // Three buttons side by side while their captions fit the box (German
    // ones need more than its width), else one below the other, the box
    // growing to hold them.
    if (fRow && fBox->layout()) {
        const QMargins m = fBox->layout()->contentsMargins();
        // Two gaps between three buttons, then the width each caption asks for. This is compared
        // with the box less its side margins: a box 467 wide with margins of 24 leaves 419, and a
        // larger need stacks the buttons.
        int need = fRow->spacing() * 2;
        for (QPushButton* b : { ButtonPopupBackHomeAbandon, ButtonPopupBackHomeKeep, ButtonPopupBackHomeContinue })
            need += b->sizeHint().width();
        const auto direction = need > w - m.left() - m.right() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (fRow->direction() != direction)
            fRow->setDirection(direction);
        // Drops the cached size hints, so that the height computed below belongs to the direction
        // just chosen.
        fBox->layout()->invalidate();
    }
    // The label wraps its words, so the height needed depends on the width; totalHeightForWidth
    // answers for the width w that the box is about to get.
    const int content = fBox->layout() ? (fBox->layout()->hasHeightForWidth() ? fBox->layout()->totalHeightForWidth(w)
                                                                             : fBox->layout()->totalSizeHint().height())
                                       : 0;
    // The box is at least its scaled design height and grows with its content, but the panel's
    // height less fMarginsHeight has the last word.
    const int h = std::min(int(fbg->height() - fMarginsHeight), std::max(int(kDesignH * l.scale), content));
    // Centred in the panel. On a panel lower than fMarginsHeight h is negative, hence the cut to
    // 0.
    fBox->setGeometry((p - w) / 2, (fbg->height() - h) / 2, w, std::max(0, h));
}

void TCtrlPopupBackHome::OnClose()
{
    TCtrlPopupHard::OnClose();
    if (fBox)
        fBox->hide();
    // Without this the next OnOpen would add a second connection to each button and one click
    // would trigger its action twice.
    for (QPushButton* b : { ButtonPopupBackHomeAbandon, ButtonPopupBackHomeKeep, ButtonPopupBackHomeContinue })
        QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
}
