/*
 * Builds the print step's list and bottom bar on opening and keeps the way forward in line with
 * what is selected for printing. The selection is not stored here but read from
 * TWorkflowDataProductPrint whenever it is needed. Most of the state meets in
 * selectionStateUpdate, which sets the reachable step, the "Next" button, the count text and the
 * help popup; OnOpen calls it once, and quantity changes reach it through currentImageQtyChanged.
 * The step is also the host of the image editor, so the list is given to the editor side on
 * opening and stays available until the editor host has closed.
 */
#include "UCtrlSelectImagePrint.h"

#include "UCaptionFit.h"

#include "IMainFrame.h"
#include "UAniIndicator.h"
#include "UCtrlImageEditor.h"
#include "UCtrlPopupHelpInfo.h"
#include "UDebug.h"
#include "UImageSelectCommon.h"
#include "UImageTirageData.h"
#include "ULangText.h"
#include "UMainFrameBase.h"
#include "UPopupPanel.h"
#include "UMainFrameTypes.h"
#include "UPrintOrder.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "UWorkflowType.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {
TLangText& txtSelPrintTitle = TLangText::Create(QStringLiteral("Choose Photos"));
TLangText& txtSelPrintPrintAll = TLangText::Create(QStringLiteral("Print All"));
TLangText& txtSelPrintPrintNone = TLangText::Create(QStringLiteral("Print None"));
TLangText& txtSelPrintNext = TLangText::Create(QStringLiteral("Next"));
TLangText& txtSelPrintAddPhotos = TLangText::Create(QStringLiteral("Add Photos"));
TLangText& txtSelPrintThumbSizes = TLangText::Create(QStringLiteral("Thumbnails sizes :"));
TLangText& txtConfirmNone = TLangText::Create(QStringLiteral("Are you sure to want to remove all selected products ?"));

} // namespace

TCtrlSelectImagePrint::TCtrlSelectImagePrint(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlSelectImageBase(main, stepTabItem)
{
}

// After OnClose the pointer is already null and the delete does nothing; it matters when the step
// is destroyed while still open.
TCtrlSelectImagePrint::~TCtrlSelectImagePrint()
{
    delete selectImagePrintBtnBar.data();
}

// Null until OnOpen has created the list and again after OnClose, so callers have to test it.
TQzguiVarSizeListViewImgSelBase* TCtrlSelectImagePrint::imageListView()
{
    return fCtrlLst;
}

TQzguiVarSizeListViewPrintImgSel* TCtrlSelectImagePrint::List() const
{
    return fCtrlLst;
}

QString TCtrlSelectImagePrint::topBarTitle()
{
    return txtSelPrintTitle.Text();
}

// Also the source of the text in the bottom bar's count label, so the two show the same number.
QString TCtrlSelectImagePrint::topBarSubTitle()
{
    const int n = WorkflowData<TWorkflowDataProductPrint>()->ImageSelectedCount();
    return TImageSelectRules::printCountText(n);
}

void TCtrlSelectImagePrint::OnOpen(IMainFrame* main)
{
    // The base opens before the list is created, so imageListView() still returns null during this
    // call.
    TCtrlSelectImageBase::OnOpen(main);
    // The popup is offered at most once per opening; coming back to the step allows it again.
    fPopupHelpInfoPrintSelectionOpened = false;
    const TZebdesign design = main->Zebdesign();

    fCtrlLst = new TQzguiVarSizeListViewPrintImgSel(main);
    // Gives the list a plain pointer to this step as editor host, which is why OnClose closes the
    // host side before it lets go of the list.
    fCtrlLst->setImageEditorHost(this);
    listInstall(fCtrlLst);
    auto source = WorkflowData<TWorkflowDataSource>();
    if (design == zebd_home) {
        fCtrlLst->feedOrderImages(nullptr, source->ImageGroupBy());
    } else {
        source->registerControlToFeed(fCtrlLst->AsFeedTarget());
        // Tells OnClose that there is a registration to undo; the home list is filled directly and
        // has none.
        fRegistered = true;
    }

    // The bottom bar.
    selectImagePrintBtnBar = new QWidget(StepTabItem());
    selectImagePrintBtnBar->setObjectName(QStringLiteral("selectImagePrintBtnBar"));
    selectImagePrintBtnBar->setFixedHeight(61);
    auto* bar = new QHBoxLayout(selectImagePrintBtnBar);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(10);
    aniSelectImagePrintLoading = new TAniIndicator(selectImagePrintBtnBar);
    aniSelectImagePrintLoading->setObjectName(QStringLiteral("aniSelectImagePrintLoading"));
    aniSelectImagePrintLoading->setFixedSize(50, 61);
    // The view options (regroup, file names, go to a date) lead the bar.
    bar->addWidget(viewOptionsButtonCreate(selectImagePrintBtnBar));
    bar->addWidget(aniSelectImagePrintLoading);
    selectImagePrintBarForTrackThumbSize = new QWidget(selectImagePrintBtnBar);
    selectImagePrintBarForTrackThumbSize->setObjectName(QStringLiteral("selectImagePrintBarForTrackThumbSize"));
    // The caption label is kept in no member: its parent widget owns it, and hiding that widget
    // hides the caption and the slider together.
    selectImagePrintTrackThumbSize = SelectionThumbSlider(
        selectImagePrintBarForTrackThumbSize, new QLabel(txtSelPrintThumbSizes.Text(), selectImagePrintBarForTrackThumbSize),
        "selectImagePrintTrackThumbSize", 250, int(main->GetThumbnailsFactor()));
    // The only widget added with a stretch, so it takes the spare width and is the first to shrink
    // when captions get longer.
    bar->addWidget(selectImagePrintBarForTrackThumbSize, 1);
    // Connected once the slider has been handed its starting value, so only later moves change the
    // factor and lay the list out again. The slider is the context object, which ends the
    // connection when the bar is deleted.
    QObject::connect(selectImagePrintTrackThumbSize, &QSlider::valueChanged, selectImagePrintTrackThumbSize,
                     [this, main](int v) {
                         main->SetThumbnailsFactor(float(v));
                         if (fCtrlLst)
                             fCtrlLst->askRecalcAll();
                     });

    TextSelectImagePrintCount = new QLabel(selectImagePrintBtnBar);
    TextSelectImagePrintCount->setObjectName(QStringLiteral("TextSelectImagePrintCount"));
    TextSelectImagePrintCount->setMinimumWidth(150);
    // font() gives read-only access, so the size is changed in a copy that is then set back.
    QFont f = TextSelectImagePrintCount->font();
    f.setPixelSize(18);
    TextSelectImagePrintCount->setFont(f);
    CaptionFitKeep(TextSelectImagePrintCount);
    bar->addWidget(TextSelectImagePrintCount);
    btnSelectImagePrintSelectAll = SelectionBarButton(selectImagePrintBtnBar, "btnSelectImagePrintSelectAll",
                                                      txtSelPrintPrintAll.Text(), QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImagePrintSelectNone = SelectionBarButton(selectImagePrintBtnBar, "btnSelectImagePrintSelectNone",
                                                       txtSelPrintPrintNone.Text(),
                                                       QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImagePrintAddPhotos = SelectionBarButton(selectImagePrintBtnBar, "btnSelectImagePrintAddPhotos", txtSelPrintAddPhotos.Text(),
                                                      QStringLiteral("btnfloatingbigbottombar"));
    btnSelectImagePrintPlaceOrder = SelectionBarButton(selectImagePrintBtnBar, "btnSelectImagePrintPlaceOrder", txtSelPrintNext.Text(),
                                                       QStringLiteral("btnfloatingbigbottombar"));
    // As wide as their caption needs ("Ne rien imprimer"): the thumbnail
    // slider gives way.
    for (QPushButton* b : { btnSelectImagePrintSelectAll.data(), btnSelectImagePrintSelectNone.data() }) {
        b->setFixedHeight(41);
        b->setMinimumWidth(150);
    }
    bar->addWidget(btnSelectImagePrintSelectAll);
    bar->addWidget(btnSelectImagePrintSelectNone);
    bar->addWidget(btnSelectImagePrintAddPhotos);
    bar->addWidget(btnSelectImagePrintPlaceOrder);
    buttonLayout(btnSelectImagePrintAddPhotos, false, false, false);
    buttonLayout(btnSelectImagePrintPlaceOrder, false, true, false);
    StepTabItem()->layout()->addWidget(selectImagePrintBtnBar);

    QObject::connect(btnSelectImagePrintSelectNone, &QPushButton::clicked, btnSelectImagePrintSelectNone,
                     [this] { btnSelectImagePrintSelectNoneClick(); });
    QObject::connect(btnSelectImagePrintSelectAll, &QPushButton::clicked, btnSelectImagePrintSelectAll,
                     [this] { btnSelectImagePrintSelectAllClick(); });
    QObject::connect(btnSelectImagePrintPlaceOrder, &QPushButton::clicked, btnSelectImagePrintPlaceOrder,
                     [this] { btnSelectImagePrintPlaceOrderClick(); });
    QObject::connect(btnSelectImagePrintAddPhotos, &QPushButton::clicked, btnSelectImagePrintAddPhotos,
                     [this] { btnAddPhotosClick(); });

    // The phone-sized design keeps only the view options, the loading indicator and "Next" in the
    // bar. With the count label hidden there, selectionStateUpdate leaves its text alone.
    btnSelectImagePrintAddPhotos->setVisible(design == zebd_home);
    const bool notMobile = design != zebd_mobile;
    TextSelectImagePrintCount->setVisible(notMobile);
    selectImagePrintBarForTrackThumbSize->setVisible(notMobile);
    btnSelectImagePrintSelectNone->setVisible(notMobile);
    btnSelectImagePrintSelectAll->setVisible(notMobile);

    // Comes after the indicator is created, because loadingIndicator() returns null until then.
    loadingUpdate();
    main->EventObserverRegister(observerRef(), moe_imagesLoading);
    main->EventObserverRegister(observerRef(), moe_orderChanged);
    // Sets the limit, button and count for what is already selected on opening, without waiting
    // for a change.
    selectionStateUpdate();
}

// Undoes OnOpen from the outside in: observers, feed registration, editor host, then the list
// pointer and the bar, with the base last.
void TCtrlSelectImagePrint::OnClose()
{
    if (IMainFrame* main = MainFrame()) {
        // A failure to unregister is logged and does not stop the rest of the closing.
        try {
            main->EventObserverUnregister(observerRef(), moe_imagesLoading);
            main->EventObserverUnregister(observerRef(), moe_orderChanged);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImagePrint.OnClose"), e);
        }
    }
    // Needs the list pointer for its feed target, so it has to run before fCtrlLst is cleared.
    if (fCtrlLst && fRegistered) {
        try {
            WorkflowData<TWorkflowDataSource>()->unregisterControlToFeed(fCtrlLst->AsFeedTarget());
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImagePrint.OnClose"), e);
        }
    }
    fRegistered = false;
    // Done while fCtrlLst is still set, so that editorList() can return the list as the editor
    // side closes.
    editorHostClose(MainFrame());
    fCtrlLst = nullptr;
    delete selectImagePrintBtnBar.data();
    TCtrlSelectImageBase::OnClose();
}

void TCtrlSelectImagePrint::selectionStateUpdate()
{
    IMainFrame* main = MainFrame();
    // One answer drives both the step limit and the button: with nothing selected this step is the
    // last one reachable and "Next" is disabled.
    const bool has = WorkflowData<TWorkflowDataProductPrint>()->HasImageSelected();
    if (has)
        main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlSelectImagePrint);
    else
        main->setWorkflowStepMax(&WorkflowSteps::TCtrlSelectImagePrint);
    if (btnSelectImagePrintPlaceOrder)
        btnSelectImagePrintPlaceOrder->setEnabled(has);
    main->updateTopBarInfo();
    // isVisibleTo asks whether the label would show if the bar did. It is already true during
    // OnOpen, when the tab may not be on screen and isVisible() would still be false, so the first
    // count is not lost.
    if (TextSelectImagePrintCount && TextSelectImagePrintCount->isVisibleTo(selectImagePrintBtnBar))
        TextSelectImagePrintCount->setText(topBarSubTitle());
    // This and the returns below leave the flag unset, so a later update can still bring up the
    // popup.
    if (main->getWorkflowType() != TWorkflowPrint || fPopupHelpInfoPrintSelectionOpened)
        return;
    // At home the popup waits for an order with at least one used picture: a count of 0 returns
    // here, and the update after the first picture goes on.
    if (main->Zebdesign() == zebd_home && (!main->GetOrder() || main->GetOrder()->ImageUsedCount() <= 0))
        return;
    auto* base = dynamic_cast<TMainFrameBase*>(main);
    TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupHelpInfo")) : nullptr;
    if (!panel)
        return;
    // Set only once a panel is found, and before the popup is added, so an update triggered by
    // adding it returns early instead of adding another.
    fPopupHelpInfoPrintSelectionOpened = true;
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupHelpInfoPrintSelection>(main, panel));
}

void TCtrlSelectImagePrint::btnSelectImagePrintSelectAllClick()
{
    if (fCtrlLst)
        fCtrlLst->printSelectAll({});
}

// Clears only after the customer has confirmed; refusing runs the empty TProc and changes nothing.
void TCtrlSelectImagePrint::btnSelectImagePrintSelectNoneClick()
{
    // The answer may come after the step has closed, so the lambda holds a QPointer to the list
    // and does not capture this.
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = fCtrlLst;
    MainFrame()->ConfirmYesNo(
        txtConfirmNone.Text(),
        [list] {
            if (!list)
                return;
            // Asked when the answer arrives, so the product that is current then is the one
            // cleared.
            TTirageProduct* product = list->currentPrintProduct();
            // Entries that are not print folders fail the cast and are skipped; each print folder
            // clears its own part.
            for (const IQzguiVarSizeItemBase& e : list->RootFolder()->enumSnapshot())
                if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(e.get()))
                    f->printSelectNone(product);
            // The content of a scroll area is painted on its viewport, so the update goes there.
            // One request after the loop covers the changes of all folders.
            list->viewport()->update();
        },
        TProc());
}

void TCtrlSelectImagePrint::btnSelectImagePrintPlaceOrderClick()
{
    MainFrame()->goWorkflowNext(true);
}

TQzguiVarSizeListViewPrintImgSel* TCtrlSelectImagePrint::editorList() const
{
    return fCtrlLst;
}

// Null when the main frame is not a TMainFrameBase; a null main frame gives the same result,
// because dynamic_cast passes null through.
TPopupPanel* TCtrlSelectImagePrint::getEditorPanel()
{
    auto* base = dynamic_cast<TMainFrameBase*>(MainFrame());
    return base ? base->PopupPanel(QStringLiteral("PanelPopupImageEditor")) : nullptr;
}

// The base handles the change first, so the selection is read afterwards. Without a current item
// the step's state is left as it is.
void TCtrlSelectImagePrint::currentImageQtyChanged()
{
    TPrintImgSelEditorHost::currentImageQtyChanged();
    if (currentItem())
        selectionStateUpdate();
}

// Null before OnOpen has built the bar and after it is deleted, since the QPointer clears itself.
QWidget* TCtrlSelectImagePrint::loadingIndicator() const
{
    return aniSelectImagePrintLoading.data();
}
