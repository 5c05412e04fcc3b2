/*
 * Holds what the image selection steps share: the container for the list, the reaction to observed
 * events, and the view options with their two popups. OnOpen makes the container, and only then
 * can a step hand its list to listInstall. Methods that work on the list ask imageListView() for
 * it each time and do nothing, or answer with false or null, when there is none. The popups get
 * the step itself as their notifier and call back into it.
 */
#include "UCtrlSelectImageBase.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UDebug.h"
#include "UDragDropTools.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UScreensResources.h"
#include "UQzFileSystemRoot.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UWorkflowDataSource.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QRect>

#include <algorithm>
#include <QVBoxLayout>

TCtrlSelectImageBase::TCtrlSelectImageBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
}

TCtrlSelectImageBase::~TCtrlSelectImageBase()
{
    // Does nothing after a normal close, as the pointer is null by then.
    delete fVertScrollBoxContainer.data();
}

IMainObserverRef TCtrlSelectImageBase::observerRef()
{
    // Tied to the ownership of the step while pointing at its observer part; the step must already
    // be held by a shared_ptr.
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

void TCtrlSelectImageBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    QWidget* tab = StepTabItem();
    // The layout stays on the tab when the step closes, so it is made at the first opening only.
    if (!tab->layout()) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    fVertScrollBoxContainer = new QWidget(tab);
    fVertScrollBoxContainer->setObjectName(QStringLiteral("VertScrollBoxContainer"));
    auto* l = new QVBoxLayout(fVertScrollBoxContainer);
    l->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout*>(tab->layout())->addWidget(fVertScrollBoxContainer, 1);
    // The home design does not register for device changes, so there moe_devices does not reach
    // the step through this registration.
    if (main->Zebdesign() != zebd_home) {
        main->EventObserverRegister(observerRef(), moe_devices);
        fDevicesObserved = true;
    }
}

void TCtrlSelectImageBase::OnClose()
{
    LogDebug(QStringLiteral("TCtrlSelectImageBase.OnClose(1)"));
    if (IMainFrame* main = MainFrame()) {
        // Runs in every design, also at home where OnOpen registered nothing. An exception is
        // logged so that the widgets below are still deleted.
        try {
            main->EventObserverUnregister(observerRef(), moe_devices);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImageBase.OnClose"), e);
        }
    }
    fDevicesObserved = false;
    LogDebug(QStringLiteral("TCtrlSelectImageBase.OnClose(2)"));
    // Deleted on its own because it sits in the bar given to viewOptionsButtonCreate, not
    // necessarily in the container.
    delete fBtnOptions.data();
    // The installed list is a child of this container and is deleted with it.
    delete fVertScrollBoxContainer.data();
    LogDebug(QStringLiteral("TCtrlSelectImageBase.OnClose(4)"));
    TCtrlStepBase::OnClose();
}

void TCtrlSelectImageBase::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    // OnOpen registers for moe_devices alone; the other two cases work for a step that registers
    // for those events itself.
    switch (evtype) {
    case moe_devices:
        // The photo sources scan the window's media root again.
        WorkflowData<TWorkflowDataSource>()->OnDevicesChangesDetected(nullptr);
        break;
    case moe_imagesLoading:
        loadingUpdate();
        break;
    case moe_orderChanged:
        orderChangedUpdate();
        break;
    default:
        break;
    }
}

void TCtrlSelectImageBase::loadingUpdate()
{
    QWidget* indicator = loadingIndicator();
    if (!indicator)
        return;
    // The state is read from the source at each event, not counted from the events, so a missed or
    // repeated one cannot leave the indicator wrong after the next.
    const bool loading = WorkflowData<TWorkflowDataSource>()->ImagesLoading();
    indicator->setVisible(loading);
    indicator->setEnabled(loading);
}

void TCtrlSelectImageBase::listInstall(TQzguiVarSizeListViewImgSelBase* list)
{
    // From here the container owns the list, so the step must not delete it separately. OnOpen has
    // to have run, or there is no container.
    list->setParent(fVertScrollBoxContainer);
    fVertScrollBoxContainer->layout()->addWidget(list);
    // At home pictures dropped on the list (from the desktop or a file
    // window) go into the current product, which then fills its frames.
    if (MainFrame()->Zebdesign() == zebd_home)
        list->dropImportEnable(true);
    // Qt hides a widget when its parent is set, so the list has to be shown again after the move.
    list->show();
}

void TCtrlSelectImageBase::buttonLayout(QPushButton* button, bool wideLeft, bool wideRight, bool keepWidth)
{
    if (!button)
        return;
    const auto r = TImageSelectRules::buttonLayout(MainFrame()->Zebdesign() == zebd_mobile, wideLeft, wideRight, keepWidth);
    button->setFixedWidth(r.width);
    // What the margins leave of the 61 high bar, but at least 24: margins of 12 and 12 give 37.
    button->setFixedHeight(std::max(24, 61 - r.margins.top() - r.margins.bottom()));
    // A QRect used as four numbers: the right margin is stored as the width and the bottom one as
    // the height.
    button->setProperty("barMargins", QRect(r.margins.left(), r.margins.top(), r.margins.right(), r.margins.bottom()));
}

void TCtrlSelectImageBase::btnAddPhotosClick()
{
    // The chosen pictures are imported into the current product by the
    // list, when the list is still there once the dialog is closed.
    QPointer<TQzguiVarSizeListViewImgSelBase> list = imageListView();
    if (!list)
        return;
    TDraggedFileSystemFiles::getImagesSetFromSelectionWindow(MainFrame(), [list](IDragOrderImagesSetRef set) {
        // Gives null for an empty reference as well as for another kind of set, so both end
        // without an import.
        auto* files = dynamic_cast<TDraggedFileSystemFiles*>(set.get());
        if (list && files && files->FileCount() > 0)
            list->dealWithDragOrderImagesSet(set, true);
    });
}

// ---------------------------------------------------------------------------
// View options

QSvgRenderer* TCtrlSelectImageBase::svgDocViewOptions()
{
    return TScreensResources::Svg(QStringLiteral("view_options"));
}

TViewOptionsButton* TCtrlSelectImageBase::viewOptionsButtonCreate(QWidget* bar)
{
    // There is one options button at a time; asking again replaces the earlier one.
    delete fBtnOptions.data();
    auto* b = new TViewOptionsButton(this, svgDocViewOptions(), QStringLiteral("btnfloatingbigbottombarimagelow"), bar);
    buttonLayout(b, true, false, false);
    fBtnOptions = b;
    return b;
}

bool TCtrlSelectImageBase::gotoDateAvailable()
{
    // Going to a date makes sense only while the pictures are grouped by date, and the list must
    // already hold at least one folder.
    if (WorkflowData<TWorkflowDataSource>()->ImageGroupBy() != psgb_date)
        return false;
    TQzguiVarSizeListViewImgSelBase* list = imageListView();
    IQzguiVarSizeRoot root = list ? list->RootFolder() : nullptr;
    return root && root->GetCount() > 0;
}

bool TCtrlSelectImageBase::GetShowFileNames()
{
    TQzguiVarSizeListViewImgSelBase* list = imageListView();
    return list && list->ShowFileNames();
}

void TCtrlSelectImageBase::SetShowFileNames(bool value)
{
    if (TQzguiVarSizeListViewImgSelBase* list = imageListView())
        list->SetShowFileNames(value);
}

namespace {

// Finds a panel through the main frame's named fields. An unknown name, a value that is no object
// and an object of another class all end in the same exception, so callers never get null.
TPopupPanel* popupPanel(IMainFrame* main, const QString& name)
{
    QVariant v;
    TPopupPanel* bg = nullptr;
    if (main->GetFieldValueByName(name, v))
        bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlSelectImageBase: no popup panel ") + name);
    return bg;
}

} // namespace

void TCtrlSelectImageBase::changeViewOpen(QObject*)
{
    IMainFrame* main = MainFrame();
    // Shares the step's ownership while pointing at its notifier part. The popup keeps this
    // reference, so the step stays alive as long as the popup may call it.
    std::shared_ptr<ICtrlPopupImageSort> notif(shared_from_this(), static_cast<ICtrlPopupImageSort*>(this));
    main->popupAdd(
        TCtrlCommonBase::Create<TCtrlPopupImageSort>(main, popupPanel(main, QStringLiteral("PanelPopUpImageSort")), notif));
}

void TCtrlSelectImageBase::gotoDateOpen(QObject*)
{
    IMainFrame* main = MainFrame();
    std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif(shared_from_this(),
                                                        static_cast<ICtrlPopupImageGoToDateNotif*>(this));
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupImageGoToDate>(
        main, popupPanel(main, QStringLiteral("PanelPopupImageGoToDate")), notif));
}

void TCtrlSelectImageBase::onImageSortChanged()
{
    IMainFrame* main = MainFrame();
    // Only the home design feeds its order pictures again from here; in the others this call
    // changes nothing.
    if (!main || main->Zebdesign() != zebd_home)
        return;
    // The popup stored the new grouping before it called, so the value read here is the one just
    // chosen.
    if (TQzguiVarSizeListViewImgSelBase* list = imageListView())
        list->feedOrderImages(nullptr, WorkflowData<TWorkflowDataSource>()->ImageGroupBy());
}

void TCtrlSelectImageBase::SeekToDate(TQzguiVarSizeImgFolderDate* date)
{
    if (TQzguiVarSizeListViewImgSelBase* list = imageListView())
        list->SeekToDate(date);
}

IQzguiVarSizeRoot TCtrlSelectImageBase::RootFolder()
{
    TQzguiVarSizeListViewImgSelBase* list = imageListView();
    return list ? list->RootFolder() : nullptr;
}
