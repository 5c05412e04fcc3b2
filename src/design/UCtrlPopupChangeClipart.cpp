/*
 * Shows a clip-art grid inside a form kept in the popup's panel and reports the chosen clip-art to
 * the opener. The constructor builds or finds the form, OnOpen puts a scroll box with the grid
 * into it, and OnClose removes both but leaves the form for the next popup. The close after a
 * choice runs later from the GUI queue, because it deletes the grid that reported the choice.
 */
#include "UCtrlPopupChangeClipart.h"

#include "IMainFrame.h"
#include "UPopupPanel.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Used for both the form's size and the popup's original size, which must agree.
constexpr float kDesignWidth = 900;
constexpr float kDesignHeight = 300;
} // namespace

void TCtrlPopupChangeClipart::BuildForm(TPopupPanel* bg)
{
    // The object name marks a panel that already has its form, so repeated calls add no second
    // one.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpChangeClipart")))
        return;
    auto* box = new QGroupBox(bg);
    box->setObjectName(QStringLiteral("GroupBoxPopUpChangeClipart"));
    box->resize(int(kDesignWidth), int(kDesignHeight));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 10, 10, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("LayoutPopUpChangeClipart"));
    content->setContentsMargins(0, 10, 0, 0);
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 1);
}

TCtrlPopupChangeClipart::TCtrlPopupChangeClipart(IMainFrame* main, IZebguiClipartNotif* notif, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg, nullptr)
    , fNotif(notif)
{
    BuildForm(bg);
    fOriginalWidth = kDesignWidth;
    fOriginalHeight = kDesignHeight;
    if (bg)
        fLayout = bg->findChild<QWidget*>(QStringLiteral("LayoutPopUpChangeClipart"));
}

TCtrlPopupChangeClipart::~TCtrlPopupChangeClipart()
{
    // Takes the grid with it when OnClose has not run; otherwise the pointer is already null.
    delete fVertScrollBoxPresentationLayoutListClipart.data();
}

IMainFrame* TCtrlPopupChangeClipart::mainFrame()
{
    return fNotif->mainFrame();
}

void TCtrlPopupChangeClipart::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    // Without a content area, as with a null panel, the popup opens without a grid and CtrlClipart
    // stays null.
    if (!fLayout)
        return;
    auto* box = new QScrollArea(fLayout);
    box->setObjectName(QStringLiteral("VertScrollBoxPresentationLayoutListClipart"));
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fLayout->layout()->addWidget(box);
    fVertScrollBoxPresentationLayoutListClipart = box;
    fCtrlClipart = new TZebguiClipart(this, box);
    box->setWidget(fCtrlClipart);
    fCtrlClipart->contentCountChanged();
    if (QGroupBox* g = popupGroupBox())
        g->show();
}

void TCtrlPopupChangeClipart::OnClose()
{
    TCtrlPopupHard::OnClose();
    // A plain pointer to a child of the scroll box; cleared first so that CtrlClipart does not
    // return a deleted grid.
    fCtrlClipart = nullptr;
    delete fVertScrollBoxPresentationLayoutListClipart.data();
}

void TCtrlPopupChangeClipart::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
}

void TCtrlPopupChangeClipart::clipartChosen(const IClipartRef& clipart)
{
    // A refusal of the opener leaves the popup open.
    fNotif->clipartChosen(clipart);
    // A second tap before the queued task runs still reaches the opener, but adds no second close:
    // two taps give two choices and one Close.
    if (fCloseQueued)
        return;
    fCloseQueued = true;
    // Closed from the GUI queue, once the grid's click has ended.
    std::weak_ptr<TCtrlCommonBase> self = weak_from_this();
    mainFrame()->GuiQueueAddCall(
        [self] {
            if (auto me = std::static_pointer_cast<TCtrlPopupChangeClipart>(self.lock()))
                me->Close();
        },
        true, nullptr);
}
