/*
 * Lists pictures in a scrolling box and hands the tapped one to the opener through its notifier.
 * The box belongs to the panel and is found again by object name, while the scroll area and the
 * list live from OnOpen to OnClose. How the list is filled depends on the platform: directly from
 * the product at home, or by registering it with the data source elsewhere. OnImageClick informs
 * the opener and queues Close, and OnClose ends the feed before it frees the list.
 */
#include "UCtrlPopupImageJump.h"

#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzguiTouchScroll.h"
#include "UWorkflowDataSource.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

void TCtrlPopupImageJump::BuildForm(TPopupPanel* bg)
{
    // The box outlives the popup, so a later popup on the same panel reuses it instead of adding a
    // second one with the same name.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageJump")))
        return;
    static TLangText& txtJump = TLangText::Create(QStringLiteral("Jump to photo:"));
    auto* box = new QGroupBox(txtJump.Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupImageJump"));
    box->setProperty("styleLookup", QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(1150, 610);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("ContainerPopupImageJump"));
    // Keeps the list clear of the box title, which takes the top 120.
    content->setContentsMargins(0, 120, 0, 0);
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 1);
}

// The base is initialised before fNotif takes the reference over, so notif can still be asked for
// its main frame.
TCtrlPopupImageJump::TCtrlPopupImageJump(IMainFrame* main, TCtrlPopupImageJumpOp op,
                                         ICtrlPopupImageJumpNotifRef notif, TPopupPanel* bg)
    : TCtrlPopupHard(notif ? notif->MainFrame() : main, bg, nullptr)
    , fNotif(std::move(notif))
    , fOp(op)
{
    BuildForm(bg);
    if (bg) {
        // Looked up by name because BuildForm may have found an existing box and built nothing. If
        // the container is missing, OnOpen falls back on the panel itself.
        GroupBoxPopupImageJump = bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageJump"));
        ContainerPopupImageJump = bg->findChild<QWidget*>(QStringLiteral("ContainerPopupImageJump"));
    }
    // The design size of the panel's box: nearly the whole window.
    fOriginalWidth = 1150;
    fOriginalHeight = 610;
    fMarginsWidth = 25;
    fMarginsHeight = 85;
}

TCtrlPopupImageJump::~TCtrlPopupImageJump()
{
    fCtrlLst.reset();
    delete fVertScrollBoxContainer.data();
}

std::shared_ptr<TCtrlPopupImageJump> TCtrlPopupImageJump::New(TCtrlPopupImageJumpOp op,
                                                              ICtrlPopupImageJumpNotifRef notif, TPopupPanel* bg)
{
    // Read before the call below, where notif is moved away.
    IMainFrame* main = notif ? notif->MainFrame() : nullptr;
    return TCtrlCommonBase::Create<TCtrlPopupImageJump>(main, op, std::move(notif), bg);
}

void TCtrlPopupImageJump::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    // Lets the same popup object accept a tap again when it is reopened.
    fClosePending = false;
    if (GroupBoxPopupImageJump && fNotif)
        GroupBoxPopupImageJump->setTitle(fNotif->PopupTitle(fOp));
    QWidget* container = ContainerPopupImageJump ? ContainerPopupImageJump.data() : Background();
    fVertScrollBoxContainer = new QScrollArea(container);
    fVertScrollBoxContainer->setObjectName(QStringLiteral("VertScrollBoxPopupImageJump"));
    fVertScrollBoxContainer->setFrameShape(QFrame::NoFrame);
    fVertScrollBoxContainer->setWidgetResizable(true);
    TQzguiTouchScroll::Enable(fVertScrollBoxContainer);
    if (container && container->layout())
        container->layout()->addWidget(fVertScrollBoxContainer);
    // The hook may be unset or return null; the popup then opens with an empty scroll area and
    // OnClose skips the feed.
    if (ListCreate)
        fCtrlLst = ListCreate(this, fVertScrollBoxContainer);
    if (!fCtrlLst) {
        LogDebug(QStringLiteral("TCtrlPopupImageJump.OnOpen: no picture list"));
    } else {
        fVertScrollBoxContainer->setWidget(fCtrlLst->widget());
        auto src = WorkflowData<TWorkflowDataSource>(main);
        if (main->Zebdesign() == zebd_home) {
            // At home: the pictures of the product being designed.
            fCtrlLst->feedProductImages(src->ImageGroupBy());
        } else {
            // Kiosk and mobile: every picture of the customer's sources,
            // fed by the source's worker.
            src->registerControlToFeed(fCtrlLst->feedTarget());
            fRegistered = true;
        }
    }
    fVertScrollBoxContainer->show();
}

void TCtrlPopupImageJump::OnImageClick(IDragOrderImage* image)
{
    // The close is only queued: a second tap would otherwise reach the
    // opener again with a popup that is already going.
    if (fClosePending || !fNotif)
        return;
    fNotif->OnImageClick(nullptr, fOp, image);
    // Set once the opener has returned, so if it throws, the popup still accepts another tap.
    fClosePending = true;
    IMainFrame* main = MainFrame();
    // The popup may be gone when the queued call runs. A weak pointer makes the call do nothing
    // then, without keeping the popup alive.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    main->GuiQueueAddCall(
        [weak] {
            if (auto self = std::static_pointer_cast<TCtrlPopupImageJump>(weak.lock()))
                self->Close();
        },
        true, nullptr);
}

void TCtrlPopupImageJump::OnClose()
{
    if (fCtrlLst) {
        // The feed ends before the list goes (also where it never began:
        // the source then has nothing to do).
        if (IMainFrame* main = MainFrame())
            WorkflowData<TWorkflowDataSource>(main)->unregisterControlToFeed(fCtrlLst->feedTarget());
        fRegistered = false;
        // A scroll area deletes the widget it holds, so the list's widget is taken out first and
        // the list alone decides its end.
        if (fVertScrollBoxContainer)
            fVertScrollBoxContainer->takeWidget();
        fCtrlLst.reset();
    }
    // The QPointer becomes null here, so the delete in the destructor has nothing left to do.
    delete fVertScrollBoxContainer.data();
    TCtrlPopupHard::OnClose();
}
