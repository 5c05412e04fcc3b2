#include "UCtrlPopupMsgBox.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UPopupPanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The shown size of the 128 x 128 icons of the program.
constexpr int kIconSide = 96;

// A text of this many lines or more (a list of names) scrolls inside the
// box; a shorter one is a plain label, whole.
constexpr int kLinesBeforeScroll = 6;

// The box's text, scrolled by touch when it is taller than the room the box
// has on the window: the title and the buttons stay in view whatever its
// length (a list of names). Its wanted height is the whole text's at the
// width it has, so that a short text never scrolls.
class TMsgBoxTextScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* text = widget();
        if (!text)
            return QScrollArea::sizeHint();
        const int w = std::max(viewport()->width(), text->sizeHint().width());
        const int h = text->hasHeightForWidth() ? text->heightForWidth(std::min(w, text->sizeHint().width()))
                                                : text->sizeHint().height();
        return QSize(text->sizeHint().width(), h) + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override { return QSize(fontMetrics().height() * 6, fontMetrics().height() * 3); }
};
} // namespace

QPixmap TCtrlPopupMsgBox::IconLoad(const QString& name)
{
    // The icons are pictures of the program, named in calls by their
    // lower-case resource names ("msgbox_info", "msgbox_warn", ...).
    QPixmap pm;
    if (name.isEmpty() || !pm.load(QStringLiteral(":/shell/%1.png").arg(name.toLower())))
        throw Exception(QStringLiteral("TCtrlPopupMsgBox.IconLoad: no icon \"%1\"").arg(name));
    return pm;
}

TCtrlPopupMsgBox::TCtrlPopupMsgBox(IMainFrame* main, TPopupPanel* bg, const QString& icon, const QString& title,
                                   const QString& msg, const QString& btnText1, TProc btnProc1,
                                   const QString& btnText2, TProc btnProc2, bool bBtn2IfClickOut, TProc closeProc)
    : TCtrlPopupHard(main, bg)
    , fBtnProc1(std::move(btnProc1))
    , fBtnProc2(std::move(btnProc2))
    , fCloseProc(std::move(closeProc))
    , fBtn2IfClickOut(bBtn2IfClickOut)
    , fIcon(icon)
    , fTitle(title)
    , fMsg(msg)
{
    // Each box builds its own group box: while a second box opens, the first
    // one is still on the panel until the stack closes it.
    fBox = new QGroupBox(bg);
    fBox->setObjectName(QStringLiteral("GroupBoxMsgBox"));
    fBox->setProperty("msgBoxKind", icon);
    auto* lay = new QVBoxLayout(fBox);
    lay->setContentsMargins(24, 24, 24, 24);
    lay->setSpacing(16);

    auto* head = new QHBoxLayout;
    auto* iconLbl = new QLabel(fBox);
    iconLbl->setObjectName(QStringLiteral("ImageMsgBoxIcon"));
    iconLbl->setFixedSize(kIconSide, kIconSide);
    fIconLbl = iconLbl;
    auto* titleLbl = new QLabel(title, fBox);
    titleLbl->setObjectName(QStringLiteral("LabelMsgBoxTitle"));
    titleLbl->setWordWrap(true);
    head->addWidget(iconLbl);
    head->addWidget(titleLbl, 1);
    lay->addLayout(head);

    auto* msgLbl = new QLabel(msg, fBox);
    msgLbl->setObjectName(QStringLiteral("LabelMsgBoxMsg"));
    msgLbl->setWordWrap(true);
    msgLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fMsgLbl = msgLbl;
    if (msg.count(QLatin1Char('\n')) < kLinesBeforeScroll) {
        lay->addWidget(msgLbl, 1);
    } else {
        // A list (names, one a line): it scrolls inside the box.
        auto* scroll = new TMsgBoxTextScroll(fBox);
        scroll->setObjectName(QStringLiteral("ScrollBoxMsgBoxMsg"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The text stands on the box as a plain label does.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QLabel { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        msgLbl->setAutoFillBackground(false);
        scroll->setWidget(msgLbl);
        // The text is dragged (a kiosk has no wheel), by whatever the
        // screen reports: a mouse's pressed button, which is also what a
        // touch screen that reports as a mouse gives, and a finger on one
        // that reports as a touch screen (Qt turns a touch that no widget
        // takes into the mouse's events).
        QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
        lay->addWidget(scroll, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fBtn2 = new QPushButton(btnText2, fBox);
    fBtn2->setObjectName(QStringLiteral("ButtonMsgBox2"));
    fBtn2->setVisible(!btnText2.isEmpty());
    fBtn1 = new QPushButton(btnText1, fBox);
    fBtn1->setObjectName(QStringLiteral("ButtonMsgBox1"));
    fBtn1->setProperty("primary", true);
    buttons->addWidget(fBtn2);
    buttons->addWidget(fBtn1);
    lay->addLayout(buttons);

    QObject::connect(fBtn1, &QPushButton::clicked, fBox, [this] { buttonClicked(1); });
    QObject::connect(fBtn2, &QPushButton::clicked, fBox, [this] { buttonClicked(2); });
    fBox->hide();
}

TCtrlPopupMsgBox::~TCtrlPopupMsgBox()
{
    if (fBox)
        fBox->deleteLater();
}

void TCtrlPopupMsgBox::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    LogDebugFmt(QStringLiteral("TCtrlPopupMsgBox.OnOpen: title=%s, message=%s"), { fTitle, fMsg });
    // A box whose icon cannot be had still opens, without picture.
    try {
        fIconLbl->setPixmap(IconLoad(fIcon).scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (const std::exception& e) {
        fIconLbl->clear();
        LogError(QStringLiteral("TCtrlPopupMsgBox.OnOpen"), e);
    }
    fIconLbl->setVisible(!fIconLbl->pixmap().isNull());
}

void TCtrlPopupMsgBox::SetMessage(const QString& msg)
{
    fMsg = msg;
    if (fMsgLbl)
        fMsgLbl->setText(msg);
}

void TCtrlPopupMsgBox::buttonClicked(int which)
{
    auto self = weak_from_this().lock();
    if (!self || !Opened() || fChosen != 0)
        return;
    QPushButton* b = which == 1 ? fBtn1 : fBtn2;
    LogDebugFmt(which == 1 ? QStringLiteral("TCtrlPopupMsgBox.ButtonPopUpMsgBox1Click: btn=%s called")
                           : QStringLiteral("TCtrlPopupMsgBox.ButtonPopUpMsgBox2Click: btn=%s called"),
                { b ? b->text() : QString() });
    fChosen = which;
    Close();
}

void TCtrlPopupMsgBox::OnBackgroundClick()
{
    if (!fBtn2IfClickOut)
        return;
    LogDebug(QStringLiteral("TCtrlPopupMsgBox.PanelClick -> close"));
    Close();
}

void TCtrlPopupMsgBox::OnPopupOpening()
{
    TCtrlPopupHard::OnPopupOpening();
    fPushed = true;
    if (fBox) {
        fBox->show();
        fBox->raise();
    }
}

void TCtrlPopupMsgBox::runProc()
{
    if (fProcDone)
        return;
    fProcDone = true;
    TProc proc;
    if (fChosen == 1)
        proc = fBtnProc1;
    else if (fChosen == 2)
        proc = fBtnProc2;
    else
        proc = fCloseProc ? fCloseProc : fBtnProc2;
    if (proc)
        proc();
}

void TCtrlPopupMsgBox::OnPopupClosed()
{
    TCtrlPopupHard::OnPopupClosed();
    if (fBox) {
        fBox->hide();
        fBox->deleteLater();
    }
    runProc();
}

void TCtrlPopupMsgBox::RunCloseProcIfNeverOpened()
{
    if (fPushed)
        return;
    if (fBox) {
        fBox->hide();
        fBox->deleteLater();
    }
    runProc();
}

QGroupBox* TCtrlPopupMsgBox::popupGroupBox()
{
    return fBox.data();
}
