/*
 * Drops a panel of view options over the window and passes the chosen one to the host. Opening
 * refreshes the items from the host, sizes the panel around those shown, places it beside the
 * button and shows it; a tap on an item goes through the button to the host and closes the panel.
 * The file-name setting is read from the host at each use, so no copy has to be kept in step.
 */
#include "UZebguiViewOptions.h"

#include "UDebug.h"
#include "UWidgetTexts.h"

#include <QEvent>

#include <algorithm>

// ---------------------------------------------------------------------------
// TViewOptionsItemButton

TViewOptionsItemButton::TViewOptionsItemButton(TViewOptionsButton* optBtn, TViewOptionsItem opt, QWidget* parent)
    : TFloatingButtonImage(nullptr, QStringLiteral("btnfloatingbigbottombarimagelow"), parent)
    , fOptBtn(optBtn)
    , fOpt(opt)
{
    setObjectName(opt == voi_changeView      ? QStringLiteral("ButtonViewOptionsChangeView")
                      : opt == voi_showFileNames ? QStringLiteral("ButtonViewOptionsFileNames")
                                                 : QStringLiteral("ButtonViewOptionsGotoDate"));
    setFixedHeight(TViewOptionsButton::ItemHeight);
    // Stays hidden until Update() has asked the host, so a layout made before that leaves the item
    // out.
    setVisible(false);
    QObject::connect(this, &QPushButton::clicked, this, [this] { fOptBtn->itemClick(this); });
}

void TViewOptionsItemButton::Update()
{
    IViewOptionsNotif* notif = fOptBtn->Notif();
    switch (fOpt) {
    case voi_changeView:
        setText(WidgetTexts::ChangeView().Text());
        setVisible(true);
        break;
    case voi_showFileNames:
        // The caption names what the tap will do, not the present state: names shown gives "Hide
        // Filenames".
        setText(notif->GetShowFileNames() ? WidgetTexts::HideFilenames().Text() : WidgetTexts::ShowFilenames().Text());
        setVisible(true);
        break;
    case voi_gotoDate:
        setText(WidgetTexts::GotoDate().Text());
        setVisible(notif->gotoDateAvailable());
        break;
    }
}

// ---------------------------------------------------------------------------
// TViewOptionsButton

TViewOptionsButton::TViewOptionsButton(IViewOptionsNotif* notif, QSvgRenderer* defaultImage, const QString& style,
                                       QWidget* parent)
    : TFloatingButtonImage(defaultImage, style, parent)
    , fNotif(notif)
{
    setObjectName(QStringLiteral("ButtonViewOptions"));
    setFocusPolicy(Qt::StrongFocus);
    setText(WidgetTexts::Options().Text());
    setContentsMargins(20, 10, 10, 10);
    // The panel belongs to the button; its parent is the button's window
    // once the button is placed, so that it may show outside the button.
    fPopup = new QFrame(this);
    fPopup->setObjectName(QStringLiteral("PopupViewOptions"));
    fPopup->setProperty("styleLookup", QStringLiteral("combopopupstyle"));
    fPopup->setFrameShape(QFrame::NoFrame);
    fPopup->setContentsMargins(PopupPadding, PopupPadding, PopupPadding, PopupPadding);
    fPopup->resize(PopupWidth, PopupHeight);
    fPopup->hide();
    for (TViewOptionsItem opt : { voi_changeView, voi_showFileNames, voi_gotoDate })
        fBtnList.push_back(new TViewOptionsItemButton(this, opt, fPopup));
    QObject::connect(this, &QPushButton::clicked, this, [this] { DropDown(); });
}

// The QPointer is null if the window has already destroyed the panel, and deleting null does
// nothing.
TViewOptionsButton::~TViewOptionsButton()
{
    // The panel may live in the window by now: it goes with the button.
    delete fPopup.data();
}

bool TViewOptionsButton::PopupOpen() const
{
    return fPopup && fPopup->isVisible();
}

void TViewOptionsButton::DropDown()
{
    if (!fPopup)
        return;
    if (PopupOpen()) {
        ClosePopup();
        return;
    }
    // The order matters: Update() decides which items count, ResizePopup() derives the size from
    // them, and placePopup() needs that size. Showing comes last because setParent() hides a
    // widget.
    for (TViewOptionsItemButton* b : fBtnList)
        b->Update();
    ResizePopup();
    placePopup();
    fPopup->show();
    fPopup->raise();
}

void TViewOptionsButton::ClosePopup()
{
    if (fPopup)
        fPopup->hide();
}

void TViewOptionsButton::placePopup()
{
    QWidget* top = window();
    if (fPopup->parentWidget() != top)
        fPopup->setParent(top);
    // Above the button (placement Top), its left edge on the button's,
    // kept inside the window.
    const QPoint at = mapTo(top, QPoint(0, 0));
    int x = std::max(0, std::min(at.x(), top->width() - fPopup->width()));
    int y = at.y() - fPopup->height();
    // No room above, so the panel goes below the button, or as low as the window allows. In a
    // window 1000 high, a panel of 224 over a button at y 900 lands at 676; for a button at y 100,
    // 60 high, -124 becomes 160.
    if (y < 0)
        y = std::min(at.y() + height(), std::max(0, top->height() - fPopup->height()));
    fPopup->move(x, y);
}

void TViewOptionsButton::ResizePopup()
{
    if (!fPopup)
        return;
    // As wide as the longest caption needs (a language's texts may be
    // longer than the design width), never narrower than that width.
    int w = PopupWidth - 2 * PopupPadding;
    // Tests isHidden(), not isVisible(): while the panel is closed its children all report not
    // visible, whatever Update() set.
    for (TViewOptionsItemButton* b : fBtnList)
        if (!b->isHidden())
            w = std::max(w, b->sizeHint().width());
    if (fPopup->width() != w + 2 * PopupPadding)
        fPopup->resize(w + 2 * PopupPadding, fPopup->height());
    int y = PopupPadding;
    int bottom = PopupPadding;
    for (TViewOptionsItemButton* b : fBtnList) {
        if (b->isHidden())
            continue;
        // Three items 70 high start at 5, 77 and 149, so the last ends at 219 and the panel
        // becomes 224 high; without the third it is 152.
        b->setGeometry(PopupPadding, y, w, b->height());
        bottom = y + b->height();
        y = bottom + ItemSpacing;
    }
    const int newHeight = bottom + PopupPadding;
    if (newHeight != fPopup->height()) {
        LogDebugFmt(QStringLiteral("TViewOptionsButton.ResizePopup: FPopup: old height=%.1f, new height=%.1f"),
                    { double(fPopup->height()), double(newHeight) });
        fPopup->resize(fPopup->width(), newHeight);
    }
}

void TViewOptionsButton::itemClick(TViewOptionsItemButton* item)
{
    switch (item->Option()) {
    case voi_changeView:
        // The host receives the options button as sender, not the tapped item.
        fNotif->changeViewOpen(this);
        break;
    case voi_showFileNames:
        // The item's caption is not changed here; the next opening refreshes it.
        fNotif->SetShowFileNames(!fNotif->GetShowFileNames());
        break;
    case voi_gotoDate:
        fNotif->gotoDateOpen(this);
        break;
    }
    ClosePopup();
}
