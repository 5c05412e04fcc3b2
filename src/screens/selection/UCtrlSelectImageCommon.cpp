/*
 * Builds the step's header, photo list and bottom bar on opening and takes them down on closing.
 * At home the list is filled once from the order's own pictures; in the other designs it is
 * registered with the photo source, which feeds it. A choice made in the list arrives at
 * ImageChoose and changes the current product; the order change then leads through
 * orderChangedUpdate to photoCountUpdate, which brings the header, the reachable step and the
 * photo book advice up to date. The product's workflow data is held weakly and can vanish while
 * the step is open, so wkProd() has to be asked again at each use.
 */
#include "UCtrlSelectImageCommon.h"

#include "IMainFrame.h"
#include "UAniIndicator.h"
#include "UCtrlPopupHelpInfo.h"
#include "UDebug.h"
#include "ULangText.h"
#include "ULangTexts.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "UWorkflowType.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Text() is called when OnOpen builds the bar, not here at static initialisation.
TLangText& txtSelCommonNext = TLangText::Create(QStringLiteral("Next"));
TLangText& txtSelCommonAddPhotos = TLangText::Create(QStringLiteral("Add Photos"));
TLangText& txtSelCommonThumbSizes = TLangText::Create(QStringLiteral("Thumbnails sizes :"));
} // namespace

// ---------------------------------------------------------------------------
// List

TQzguiVarSizeListViewSelectImageCommon::TQzguiVarSizeListViewSelectImageCommon(IMainFrame* main,
                                                                               TCtrlSelectImageCommon* ctrl,
                                                                               QWidget* parent)
    : TQzguiVarSizeListViewImgSelectHosted(main, ctrl, parent)
{
    setObjectName(QStringLiteral("selectImageCommonList"));
}

TQzguiVarSizeListViewSelectImageCommon::~TQzguiVarSizeListViewSelectImageCommon()
{
    LogDebug(QStringLiteral("TQzguiVarSizeListViewSelectImageCommon.Destroy"));
    // Runs while this class's overrides are still in force; once this destructor body has ended,
    // virtual calls on the object resolve to the base class.
    detachForDestruction();
}

// Lends the base painter a larger font for one call: 40 at home when no feed is running, otherwise
// the size already set.
void TQzguiVarSizeListViewSelectImageCommon::paintNoItem(QPainter& p, const QRectF& rect)
{
    const int saved = fNoImgFontSize;
    if (!isFeedInProgress() && fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        fNoImgFontSize = 40;
    TQzguiVarSizeListViewImgSelectHosted::paintNoItem(p, rect);
    // The size is a member of the list, so without this the 40 would stay and the next paint
    // during a feed would use it too.
    fNoImgFontSize = saved;
}

// ---------------------------------------------------------------------------
// Step

TCtrlSelectImageCommon::TCtrlSelectImageCommon(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlSelectImageBase(main, stepTabItem)
{
}

// After a normal OnClose the list and bar pointers are already null and the first two steps do
// nothing; they matter when the step is destroyed while still open.
TCtrlSelectImageCommon::~TCtrlSelectImageCommon()
{
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.Destroy"));
    // The list is a widget in the tab and may outlive the step, so its way back to this object is
    // cut first.
    if (fCtrlLst)
        fCtrlLst->ctrlForget();
    delete SelectImageCommonBtnBar.data();
    fInfoBar.remove();
}

// Null before OnOpen and after OnClose, and also once Qt has deleted the widget, because fCtrlLst
// is a QPointer.
TQzguiVarSizeListViewImgSelBase* TCtrlSelectImageCommon::imageListView()
{
    return fCtrlLst;
}

TQzguiVarSizeListViewSelectImageCommon* TCtrlSelectImageCommon::List() const
{
    return fCtrlLst;
}

// The lock on the workflow data ends with this call, so the returned pointer is not kept alive by
// it: use it at once and do not store it.
TProduct* TCtrlSelectImageCommon::currentProduct() const
{
    const auto wk = wkProd();
    return wk ? wk->CurrentProduct() : nullptr;
}

// A dynamic_cast of null gives null, so expired workflow data answers false. A true answer
// therefore also means that the data was still there.
bool TCtrlSelectImageCommon::isPhotoBook() const
{
    return dynamic_cast<TWorkflowDataProductAlbum*>(wkProd().get()) != nullptr;
}

// The temporary shared pointer lives until the end of the full expression, which keeps the raw
// pointer valid during the call. Expired data is passed on as null.
QString TCtrlSelectImageCommon::topBarTitle()
{
    return TImageSelectRules::requestTextOf(wkProd().get());
}

QString TCtrlSelectImageCommon::topBarSubTitle()
{
    return TImageSelectRules::countText(chosenCount());
}

void TCtrlSelectImageCommon::OnOpen(IMainFrame* main)
{
    // Created before the base opens, so imageListView() already returns the list during that call.
    // It has no parent until listInstall places it.
    fCtrlLst = new TQzguiVarSizeListViewSelectImageCommon(main, this);
    TCtrlSelectImageBase::OnOpen(main);
    fPopupHelpInfoPhotoOkOpened = false;
    // Has to be set before the first count or header text: an unset weak pointer locks to null,
    // and photoCountUpdate would return without doing anything.
    fWkProd = workflowDataProductCur();
    const TZebdesign design = main->Zebdesign();
    QWidget* tab = StepTabItem();
    // The cast is unchecked, so the tab must have a QVBoxLayout; inserting the header at position
    // 0 depends on it.
    auto* tabLayout = static_cast<QVBoxLayout*>(tab->layout());

    // The header: how many photos are wanted, how many are chosen.
    if (design != zebd_mobile) {
        fInfoBar.build(tab);
        tabLayout->insertWidget(0, fInfoBar.container);
    }

    // The list: the order's pictures at once at home, else the photo sources'.
    listInstall(fCtrlLst);
    auto source = WorkflowData<TWorkflowDataSource>();
    if (design == zebd_home) {
        fCtrlLst->feedOrderImages(nullptr, source->ImageGroupBy());
    } else {
        source->registerControlToFeed(fCtrlLst->AsFeedTarget());
        // Remembers that this branch was taken, so OnClose unregisters the list only if it was
        // registered; the home list never is.
        fRegistered = true;
    }

    // The bottom bar.
    SelectImageCommonBtnBar = new QWidget(tab);
    SelectImageCommonBtnBar->setObjectName(QStringLiteral("SelectImageCommonBtnBar"));
    SelectImageCommonBtnBar->setFixedHeight(61);
    auto* bar = new QHBoxLayout(SelectImageCommonBtnBar);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(10);
    AniSelectImageCommonLoading = new TAniIndicator(SelectImageCommonBtnBar);
    AniSelectImageCommonLoading->setObjectName(QStringLiteral("AniSelectImageCommonLoading"));
    AniSelectImageCommonLoading->setFixedSize(50, 61);
    // The view options lead the bar.
    bar->addWidget(viewOptionsButtonCreate(SelectImageCommonBtnBar));
    bar->addWidget(AniSelectImageCommonLoading);
    LayoutSelectImageCommonThumbSize = new QWidget(SelectImageCommonBtnBar);
    LayoutSelectImageCommonThumbSize->setObjectName(QStringLiteral("LayoutSelectImageCommonThumbSize"));
    LabelSelectImageCommonThumbSize = new QLabel(txtSelCommonThumbSizes.Text(), LayoutSelectImageCommonThumbSize);
    LabelSelectImageCommonThumbSize->setObjectName(QStringLiteral("LabelSelectImageCommonThumbSize"));
    TrackBarSelectImageCommonThumbSize =
        SelectionThumbSlider(LayoutSelectImageCommonThumbSize, LabelSelectImageCommonThumbSize,
                             "TrackBarSelectImageCommonThumbSize", 250, int(main->GetThumbnailsFactor()));
    // Stretch 1, while the other widgets are added with 0, gives the slider area the width that is
    // left over.
    bar->addWidget(LayoutSelectImageCommonThumbSize, 1);
    btnSelectImageCommonSelectAll = SelectionBarButton(SelectImageCommonBtnBar, "btnSelectImageCommonSelectAll",
                                              LangTexts::Widgets::SelectAll.Text(), QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImageCommonSelectNone = SelectionBarButton(SelectImageCommonBtnBar, "btnSelectImageCommonSelectNone",
                                               LangTexts::Widgets::SelectNone.Text(), QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImageCommonAddPhoto = SelectionBarButton(SelectImageCommonBtnBar, "btnSelectImageCommonAddPhoto",
                                             txtSelCommonAddPhotos.Text(), QStringLiteral("btnfloatingbigbottombar"));
    btnSelectImageCommonPlaceOrder = SelectionBarButton(SelectImageCommonBtnBar, "btnSelectImageCommonPlaceOrder",
                                               txtSelCommonNext.Text(), QStringLiteral("btnfloatingbigbottombar"));
    // A height of 41 in a bar of 61 with no vertical margins leaves 20 pixels, shared above and
    // below the button.
    for (QPushButton* b : { btnSelectImageCommonSelectAll.data(), btnSelectImageCommonSelectNone.data() }) {
        b->setMinimumWidth(150);
        b->setFixedHeight(41);
    }
    bar->addWidget(btnSelectImageCommonSelectAll);
    bar->addWidget(btnSelectImageCommonSelectNone);
    bar->addWidget(btnSelectImageCommonAddPhoto);
    bar->addWidget(btnSelectImageCommonPlaceOrder);
    buttonLayout(btnSelectImageCommonAddPhoto, false, false, false);
    buttonLayout(btnSelectImageCommonPlaceOrder, false, true, false);
    tabLayout->addWidget(SelectImageCommonBtnBar);

    // The button is also the context object of its connection, so the lambda with its raw this can
    // run only as long as the button lives. The connections below follow the same pattern.
    QObject::connect(btnSelectImageCommonAddPhoto, &QPushButton::clicked, btnSelectImageCommonAddPhoto,
                     [this] { btnAddPhotosClick(); });
    QObject::connect(btnSelectImageCommonSelectAll, &QPushButton::clicked, btnSelectImageCommonSelectAll,
                     [this] { btnSelectImageCommonSelectAllClick(); });
    QObject::connect(btnSelectImageCommonSelectNone, &QPushButton::clicked, btnSelectImageCommonSelectNone,
                     [this] { btnSelectImageCommonSelectNoneClick(); });
    QObject::connect(btnSelectImageCommonPlaceOrder, &QPushButton::clicked, btnSelectImageCommonPlaceOrder,
                     [this] { btnSelectImageCommonPlaceOrderClick(); });
    // Connected after the slider was handed its starting value, so building the bar does not write
    // the factor back. A factor of 120.5 is passed as 120 and stays 120.5 in the main frame until
    // the slider moves.
    QObject::connect(TrackBarSelectImageCommonThumbSize, &QSlider::valueChanged, TrackBarSelectImageCommonThumbSize,
                     [this, main](int v) {
                         main->SetThumbnailsFactor(float(v));
                         if (fCtrlLst)
                             fCtrlLst->askRecalcAll();
                     });

    btnSelectImageCommonAddPhoto->setVisible(design == zebd_home);
    const bool notMobile = design != zebd_mobile;
    LayoutSelectImageCommonThumbSize->setVisible(notMobile);
    btnSelectImageCommonSelectAll->setVisible(notMobile);
    btnSelectImageCommonSelectNone->setVisible(notMobile);

    // Needs the indicator created above, since loadingIndicator() returns null before that.
    loadingUpdate();
    // Registered only now that the widgets exist, because an event leads to updates of the bar and
    // the header.
    main->EventObserverRegister(observerRef(), moe_imagesLoading);
    main->EventObserverRegister(observerRef(), moe_orderChanged);
    // Shows the state found on opening, without waiting for an order change. For a photo book only
    // one advice can result: with a minimum of 20, 20 photos make this call push the "enough"
    // advice, while 19 meet the test below.
    photoCountUpdate();
    // Too few photos in a photo book: the advice says how many are wanted.
    if (isPhotoBook() && chosenCount() < wkProd()->getMinPhotos())
        helpPopupPush(false);
}

// Cuts the ways into the step first (observers, signals, feed) and only then drops the list and
// deletes the bar, so that nothing calls back into a half closed step.
void TCtrlSelectImageCommon::OnClose()
{
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(1)"));
    if (IMainFrame* main = MainFrame()) {
        // An exception here is logged and goes no further, so the rest of the closing still runs.
        try {
            main->EventObserverUnregister(observerRef(), moe_imagesLoading);
            main->EventObserverUnregister(observerRef(), moe_orderChanged);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImageCommon.OnClose"), e);
        }
    }
    // Null for signal, receiver and slot removes all connections going out from the widget,
    // whoever made them.
    for (QObject* o : { static_cast<QObject*>(TrackBarSelectImageCommonThumbSize.data()),
                        static_cast<QObject*>(btnSelectImageCommonAddPhoto.data()),
                        static_cast<QObject*>(btnSelectImageCommonSelectAll.data()),
                        static_cast<QObject*>(btnSelectImageCommonSelectNone.data()),
                        static_cast<QObject*>(btnSelectImageCommonPlaceOrder.data()) })
        if (o)
            QObject::disconnect(o, nullptr, nullptr, nullptr);
    fInfoBar.remove();
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(2)"));
    // Has to come before fCtrlLst is cleared, because the feed target is obtained from the list.
    if (fCtrlLst && fRegistered) {
        try {
            WorkflowData<TWorkflowDataSource>()->unregisterControlToFeed(fCtrlLst->AsFeedTarget());
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImageCommon.OnClose"), e);
        }
    }
    fRegistered = false;
    if (fCtrlLst)
        fCtrlLst->ctrlForget();
    // Only the pointer is dropped; the list widget itself is not deleted here.
    fCtrlLst = nullptr;
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(3)"));
    // The widgets parented to the bar are deleted with it and their QPointers turn null, so
    // loadingIndicator() returns null from here on.
    delete SelectImageCommonBtnBar.data();
    TCtrlSelectImageBase::OnClose();
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(4)"));
}

void TCtrlSelectImageCommon::photoCountUpdate()
{
    IMainFrame* main = MainFrame();
    const auto wk = wkProd();
    // The customer's workflow data went with the order: the step is leaving.
    if (!wk)
        return;
    const int n = chosenCount();
    // The breadcrumb stops here without a photo; "Next" itself stays enabled.
    if (n <= 0)
        main->setWorkflowStepMax(&WorkflowSteps::TCtrlSelectImageCommon);
    else
        main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlSelectImageCommon);
    main->updateTopBarInfo();
    fInfoBar.update(topBarTitle(), topBarSubTitle());
    // Falling below the minimum arms the advice again. With a minimum of 20, going from 19 to 20
    // pushes it, 21 does not, and going back to 19 and up to 20 pushes it once more.
    const int min = wk->getMinPhotos();
    if (n < min)
        fPopupHelpInfoPhotoOkOpened = false;
    if (isPhotoBook() && !fPopupHelpInfoPhotoOkOpened && n >= min) {
        // Set before the push, so an update arriving while the popup is being added cannot push a
        // second one. It records that the advice was requested, not that it was shown.
        fPopupHelpInfoPhotoOkOpened = true;
        helpPopupPush(true);
    }
}

// Does nothing when the main frame is not a TMainFrameBase or has no such panel; the caller is not
// told.
void TCtrlSelectImageCommon::helpPopupPush(bool photoOk)
{
    IMainFrame* main = MainFrame();
    auto* base = dynamic_cast<TMainFrameBase*>(main);
    TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopupHelpInfo")) : nullptr;
    if (!panel)
        return;
    // Whether it really shows is the popup's own rule (once per advice).
    if (photoOk)
        main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupHelpInfoPhotoOk>(main, panel));
    else
        main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupHelpInfoPhotoMin>(main, panel));
}

bool TCtrlSelectImageCommon::HasImageChosen(TOrderImageBase* image)
{
    TProduct* p = currentProduct();
    return p && image && p->IsImageUsed(image);
}

void TCtrlSelectImageCommon::ImageChoose(IDragOrderImage* dragged)
{
    // The callback asks wkProd() again instead of capturing it, so the autofill is skipped if the
    // data has gone. The count is not updated here but by the order change that follows.
    ImageSelectToggle(MainFrame(), currentProduct(), dragged, false, QStringLiteral("TCtrlSelectImageCommon"),
                      [this](TOrderImageBase*) {
                          if (const auto wk = wkProd())
                              wk->autofillUserFramesToDo();
                      });
}

void TCtrlSelectImageCommon::btnSelectImageCommonSelectAllClick()
{
    if (fCtrlLst)
        fCtrlLst->selectAllImg();
}

void TCtrlSelectImageCommon::btnSelectImageCommonSelectNoneClick()
{
    if (fCtrlLst)
        fCtrlLst->selectNoneImg();
}

// No count is tested here; an empty choice is expressed only by the step limit that
// photoCountUpdate sets.
void TCtrlSelectImageCommon::btnSelectImageCommonPlaceOrderClick()
{
    MainFrame()->goWorkflowNext(true);
}

QWidget* TCtrlSelectImageCommon::loadingIndicator() const
{
    return AniSelectImageCommonLoading.data();
}
