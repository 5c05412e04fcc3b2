/*
 * Shows a scrollable grid of page models in a popup and stands between that grid and fNotif. The
 * group box is built once per panel and stays there, while each OnOpen makes a new scroll box with
 * a new grid in it and OnClose deletes both. The grid is given this popup as its notif, so its
 * questions and selections arrive here and go on to fNotif; without one they get null or are
 * dropped, except that mainFrame falls back on the popup's own.
 */
#include "UCtrlPopupChangeFrameTemplate.h"

#include "ULangText.h"
#include "UPopupPanel.h"
#include "UQzguiTouchScroll.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
TLangText& txtChooseLayout = TLangText::Create(QStringLiteral("Choose a Layout"));
} // namespace

void TCtrlPopupChangeFrameTemplate::BuildForm(TPopupPanel* bg)
{
    // The object name marks a panel that already has the form, so a second popup on the same panel
    // reuses the box instead of stacking another one on it.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpChangeFrameTemplate")))
        return;
    auto* box = new QGroupBox(txtChooseLayout.Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopUpChangeFrameTemplate"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(900, 300);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 60, 10, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("LayoutPopUpChangeFrameTemplate"));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 1);
    box->hide();
}

TCtrlPopupChangeFrameTemplate::TCtrlPopupChangeFrameTemplate(IMainFrame* main,
                                                             std::shared_ptr<IZebguiPageModelNotif> notif,
                                                             TPopupPanel* bg)
    : TCtrlPopupHard(main, bg, nullptr), fNotif(std::move(notif))
{
    BuildForm(bg);
    if (bg) {
        // Looked up by name rather than handed over by BuildForm, because the box may come from an
        // earlier popup on this panel.
        GroupBoxPopUpChangeFrameTemplate = bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpChangeFrameTemplate"));
        LayoutPopUpChangeFrameTemplate = bg->findChild<QWidget*>(QStringLiteral("LayoutPopUpChangeFrameTemplate"));
    }
    fOriginalWidth = 900;
    fOriginalHeight = 300;
    fMarginsWidth = 50;
    fMarginsHeight = 170;
}

TCtrlPopupChangeFrameTemplate::~TCtrlPopupChangeFrameTemplate()
{
    // The QPointer is null once OnClose or the parent widget has deleted the scroll box, so a
    // popup destroyed after closing deletes nothing here.
    delete VertScrollBoxPresentationLayoutListPageModel.data();
}

void TCtrlPopupChangeFrameTemplate::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    if (GroupBoxPopUpChangeFrameTemplate) {
        // The box outlives a single opening, so its title is read again each time.
        GroupBoxPopUpChangeFrameTemplate->setTitle(txtChooseLayout.Text());
        GroupBoxPopUpChangeFrameTemplate->show();
    }
    // Without the form's content area the scroll box goes straight on the background; it joins a
    // layout only if that container has one.
    QWidget* container = LayoutPopUpChangeFrameTemplate ? LayoutPopUpChangeFrameTemplate.data() : Background();
    auto* box = new QScrollArea(container);
    box->setObjectName(QStringLiteral("VertScrollBoxPresentationLayoutListPageModel"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TQzguiTouchScroll::Enable(box);
    VertScrollBoxPresentationLayoutListPageModel = box;
    if (container && container->layout())
        container->layout()->addWidget(box);
    auto* grid = new TZebguiPageModel(this, nullptr);
    grid->setObjectName(QStringLiteral("PageModelPopupGrid"));
    box->setWidget(grid);
    fCtrlPageModel = grid;
    grid->contentCountChanged();
    box->show();
}

void TCtrlPopupChangeFrameTemplate::OnClose()
{
    TCtrlPopupHard::OnClose();
    // The scroll box takes the grid with it.
    fCtrlPageModel = nullptr;
    // Deletes the grid too, as a child of the scroll box, and the QPointer then reads null.
    delete VertScrollBoxPresentationLayoutListPageModel.data();
}

IMainFrame* TCtrlPopupChangeFrameTemplate::mainFrame()
{
    return fNotif ? fNotif->mainFrame() : MainFrame();
}

TThreadTaskQueueBase* TCtrlPopupChangeFrameTemplate::bitmapTaskQueue()
{
    return fNotif ? fNotif->bitmapTaskQueue() : nullptr;
}

void TCtrlPopupChangeFrameTemplate::onPageModelSelectedChanged(QObject* sender, PageModeleZeb* model, TCtrlPopupBase*)
{
    if (fNotif)
        fNotif->onPageModelSelectedChanged(sender, model, this);
}

PageModeleZeb* TCtrlPopupChangeFrameTemplate::pageModelByIndex(int index)
{
    return fNotif ? fNotif->pageModelByIndex(index) : nullptr;
}

IArcList<PageModeleZeb*> TCtrlPopupChangeFrameTemplate::pageModelList()
{
    return fNotif ? fNotif->pageModelList() : nullptr;
}
