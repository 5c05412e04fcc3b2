#include "UCtrlSelectImageCommon.h"

#include "IMainFrame.h"
#include "UAniIndicator.h"
#include "UCtrlPopupHelpInfo.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UWidgetTexts.h"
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
TLangText& txtSelectRange = TLangText::Create(QStringLiteral("Select %1d - %2d Photos"));
TLangText& txtSelectN = TLangText::Create(QStringLiteral("Please select %1d Photos"));
TLangText& txtSelectAny = TLangText::Create(QStringLiteral("Please select Photos"));
TLangText& txtSelected = TLangText::Create(QStringLiteral("%d Selected"));
TLangText& txtSelectAll = TLangText::Create(QStringLiteral("Select All"));
TLangText& txtSelectNone = TLangText::Create(QStringLiteral("Select None"));
TLangText& txtNext = TLangText::Create(QStringLiteral("Next"));
TLangText& txtAddPhotos = TLangText::Create(QStringLiteral("Add Photos"));
TLangText& txtThumbSizes = TLangText::Create(QStringLiteral("Thumbnails sizes :"));
TLangText& txtDragDrop = TLangText::Create(QStringLiteral("Drag and drop your pictures here"));

QPushButton* barButton(QWidget* bar, const char* name, const QString& text, const QString& style)
{
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QString::fromLatin1(name));
    KioskSetStyleLookup(b, style);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

QString SelectImageCommonTitle(bool photoBook, int framesPerPage, int min, int max)
{
    if (photoBook && framesPerPage < 0) {
        if (max > 0 && max != min)
            return txtSelectRange.Text({ min, max });
        return txtSelectN.Text({ min });
    }
    if (photoBook && framesPerPage == 0)
        return txtSelectAny.Text();
    return txtSelectN.Text({ min });
}

// ---------------------------------------------------------------------------
// List

TQzguiVarSizeListViewSelectImageCommon::TQzguiVarSizeListViewSelectImageCommon(IMainFrame* main,
                                                                               TCtrlSelectImageCommon* ctrl,
                                                                               QWidget* parent)
    : TQzguiVarSizeListViewImgChoose(main, parent)
    , fctrl(ctrl)
{
    setObjectName(QStringLiteral("selectImageCommonList"));
}

TQzguiVarSizeListViewSelectImageCommon::~TQzguiVarSizeListViewSelectImageCommon()
{
    LogDebug(QStringLiteral("TQzguiVarSizeListViewSelectImageCommon.Destroy"));
    fctrl = nullptr;
    detachForDestruction();
}

bool TQzguiVarSizeListViewSelectImageCommon::HasImageChosen(TOrderImageBase* image)
{
    return fctrl && fctrl->HasImageChosen(image);
}

void TQzguiVarSizeListViewSelectImageCommon::ImageChoose(IDragOrderImage* dragged)
{
    if (fctrl)
        fctrl->ImageChoose(dragged);
}

QString TQzguiVarSizeListViewSelectImageCommon::noItemText() const
{
    if (isFeedInProgress())
        return WidgetTexts::LoadingImages().Text();
    if (fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        return txtDragDrop.Text();
    return WidgetTexts::NoImageFound().Text();
}

void TQzguiVarSizeListViewSelectImageCommon::paintNoItem(QPainter& p, const QRectF& rect)
{
    const int saved = fNoImgFontSize;
    if (!isFeedInProgress() && fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        fNoImgFontSize = 40;
    TQzguiVarSizeListViewImgChoose::paintNoItem(p, rect);
    fNoImgFontSize = saved;
}

// ---------------------------------------------------------------------------
// Step

TCtrlSelectImageCommon::TCtrlSelectImageCommon(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlSelectImageBase(main, stepTabItem)
{
}

TCtrlSelectImageCommon::~TCtrlSelectImageCommon()
{
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.Destroy"));
    if (fCtrlLst)
        fCtrlLst->ctrlForget();
    delete SelectImageCommonBtnBar.data();
    delete fNbImgSelectionInfoContainer.data();
}

TQzguiVarSizeListViewImgSelBase* TCtrlSelectImageCommon::imageListView()
{
    return fCtrlLst;
}

TQzguiVarSizeListViewSelectImageCommon* TCtrlSelectImageCommon::List() const
{
    return fCtrlLst;
}

TProduct* TCtrlSelectImageCommon::currentProduct() const
{
    const auto wk = wkProd();
    return wk ? wk->CurrentProduct() : nullptr;
}

bool TCtrlSelectImageCommon::isPhotoBook() const
{
    return dynamic_cast<TWorkflowDataProductAlbum*>(wkProd().get()) != nullptr;
}

int TCtrlSelectImageCommon::chosenCount() const
{
    TProduct* p = currentProduct();
    if (!p)
        return 0;
    const IArcList<TOrderImageBase*> images = p->ImgsAvailableList();
    return images ? images->GetCount() : 0;
}

QString TCtrlSelectImageCommon::topBarTitle()
{
    const auto wk = wkProd();
    if (!wk)
        return QString();
    auto* album = dynamic_cast<TWorkflowDataProductAlbum*>(wk.get());
    return SelectImageCommonTitle(album != nullptr, album ? album->nbFramesPerPage() : 0, wk->getMinPhotos(),
                                  wk->getMaxPhotos());
}

QString TCtrlSelectImageCommon::topBarSubTitle()
{
    const int n = chosenCount();
    return n != 0 ? txtSelected.Text({ n }) : QString();
}

void TCtrlSelectImageCommon::OnOpen(IMainFrame* main)
{
    fCtrlLst = new TQzguiVarSizeListViewSelectImageCommon(main, this);
    TCtrlSelectImageBase::OnOpen(main);
    fPopupHelpInfoPhotoOkOpened = false;
    fWkProd = WorkflowDataProductFor(main, int(main->getWorkflowType()));
    const TZebdesign design = main->Zebdesign();
    QWidget* tab = StepTabItem();
    auto* tabLayout = static_cast<QVBoxLayout*>(tab->layout());

    // The header: how many photos are wanted, how many are chosen.
    if (design != zebd_mobile) {
        fNbImgSelectionInfoContainer = new QWidget(tab);
        fNbImgSelectionInfoContainer->setObjectName(QStringLiteral("NbImgSelectionInfoContainer"));
        fNbImgSelectionInfoContainer->setFixedHeight(50);
        auto* hl = new QHBoxLayout(fNbImgSelectionInfoContainer);
        hl->setContentsMargins(0, 0, 0, 0);
        auto* panel = new QFrame(fNbImgSelectionInfoContainer);
        panel->setObjectName(QStringLiteral("panelnbimgselection"));
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        fPanelNbImgSelection = panel;
        auto* pl = new QHBoxLayout(panel);
        pl->setContentsMargins(20, 0, 20, 0);
        fPanelNbImgSelectionText = new QLabel(panel);
        fPanelNbImgSelectionText->setObjectName(QStringLiteral("txtnbimgselection"));
        QFont f = fPanelNbImgSelectionText->font();
        f.setPixelSize(24);
        f.setBold(true);
        fPanelNbImgSelectionText->setFont(f);
        fPanelNbImgSelectionCountText = new QLabel(panel);
        fPanelNbImgSelectionCountText->setObjectName(QStringLiteral("txtnbimgselectioncount"));
        f.setBold(false);
        f.setPixelSize(20);
        fPanelNbImgSelectionCountText->setFont(f);
        pl->addStretch(1);
        pl->addWidget(fPanelNbImgSelectionText);
        pl->addSpacing(20);
        pl->addWidget(fPanelNbImgSelectionCountText);
        pl->addStretch(1);
        hl->addWidget(panel);
        tabLayout->insertWidget(0, fNbImgSelectionInfoContainer);
    }

    // The list: the order's pictures at once at home, else the photo sources'.
    listInstall(fCtrlLst);
    auto source = WorkflowData<TWorkflowDataSource>();
    if (design == zebd_home) {
        fCtrlLst->feedOrderImages(nullptr, source->ImageGroupBy());
    } else {
        source->registerControlToFeed(fCtrlLst->AsFeedTarget());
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
    auto* sliderBox = new QHBoxLayout(LayoutSelectImageCommonThumbSize);
    sliderBox->setContentsMargins(0, 0, 0, 0);
    sliderBox->addStretch(1);
    LabelSelectImageCommonThumbSize = new QLabel(txtThumbSizes.Text(), LayoutSelectImageCommonThumbSize);
    LabelSelectImageCommonThumbSize->setObjectName(QStringLiteral("LabelSelectImageCommonThumbSize"));
    sliderBox->addWidget(LabelSelectImageCommonThumbSize);
    TrackBarSelectImageCommonThumbSize = new QSlider(Qt::Horizontal, LayoutSelectImageCommonThumbSize);
    TrackBarSelectImageCommonThumbSize->setObjectName(QStringLiteral("TrackBarSelectImageCommonThumbSize"));
    TrackBarSelectImageCommonThumbSize->setFixedSize(250, 30);
    TrackBarSelectImageCommonThumbSize->setRange(50, 400);
    TrackBarSelectImageCommonThumbSize->setValue(int(main->GetThumbnailsFactor()));
    TrackBarSelectImageCommonThumbSize->installEventFilter(new TSliderDoubleClickReset(TrackBarSelectImageCommonThumbSize));
    sliderBox->addWidget(TrackBarSelectImageCommonThumbSize);
    sliderBox->addStretch(1);
    bar->addWidget(LayoutSelectImageCommonThumbSize, 1);
    btnSelectImageCommonSelectAll = barButton(SelectImageCommonBtnBar, "btnSelectImageCommonSelectAll",
                                              txtSelectAll.Text(), QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImageCommonSelectNone = barButton(SelectImageCommonBtnBar, "btnSelectImageCommonSelectNone",
                                               txtSelectNone.Text(), QStringLiteral("btnfloatingbigbottombarlow"));
    btnSelectImageCommonAddPhoto = barButton(SelectImageCommonBtnBar, "btnSelectImageCommonAddPhoto",
                                             txtAddPhotos.Text(), QStringLiteral("btnfloatingbigbottombar"));
    btnSelectImageCommonPlaceOrder = barButton(SelectImageCommonBtnBar, "btnSelectImageCommonPlaceOrder",
                                               txtNext.Text(), QStringLiteral("btnfloatingbigbottombar"));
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

    QObject::connect(btnSelectImageCommonAddPhoto, &QPushButton::clicked, btnSelectImageCommonAddPhoto,
                     [this] { btnAddPhotosClick(); });
    QObject::connect(btnSelectImageCommonSelectAll, &QPushButton::clicked, btnSelectImageCommonSelectAll,
                     [this] { btnSelectImageCommonSelectAllClick(); });
    QObject::connect(btnSelectImageCommonSelectNone, &QPushButton::clicked, btnSelectImageCommonSelectNone,
                     [this] { btnSelectImageCommonSelectNoneClick(); });
    QObject::connect(btnSelectImageCommonPlaceOrder, &QPushButton::clicked, btnSelectImageCommonPlaceOrder,
                     [this] { btnSelectImageCommonPlaceOrderClick(); });
    QObject::connect(TrackBarSelectImageCommonThumbSize, &QSlider::valueChanged, TrackBarSelectImageCommonThumbSize,
                     [main](int v) { main->SetThumbnailsFactor(float(v)); });

    btnSelectImageCommonAddPhoto->setVisible(design == zebd_home);
    const bool notMobile = design != zebd_mobile;
    LayoutSelectImageCommonThumbSize->setVisible(notMobile);
    btnSelectImageCommonSelectAll->setVisible(notMobile);
    btnSelectImageCommonSelectNone->setVisible(notMobile);

    loadingUpdate();
    main->EventObserverRegister(observerRef(), moe_imagesLoading);
    main->EventObserverRegister(observerRef(), moe_orderChanged);
    photoCountUpdate();
    // Too few photos in a photo book: the advice says how many are wanted.
    if (isPhotoBook() && chosenCount() < wkProd()->getMinPhotos())
        helpPopupPush(false);
}

void TCtrlSelectImageCommon::OnClose()
{
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(1)"));
    if (IMainFrame* main = MainFrame()) {
        try {
            main->EventObserverUnregister(observerRef(), moe_imagesLoading);
            main->EventObserverUnregister(observerRef(), moe_orderChanged);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlSelectImageCommon.OnClose"), e);
        }
    }
    for (QObject* o : { static_cast<QObject*>(TrackBarSelectImageCommonThumbSize.data()),
                        static_cast<QObject*>(btnSelectImageCommonAddPhoto.data()),
                        static_cast<QObject*>(btnSelectImageCommonSelectAll.data()),
                        static_cast<QObject*>(btnSelectImageCommonSelectNone.data()),
                        static_cast<QObject*>(btnSelectImageCommonPlaceOrder.data()) })
        if (o)
            QObject::disconnect(o, nullptr, nullptr, nullptr);
    fPanelNbImgSelectionText = nullptr;
    fPanelNbImgSelectionCountText = nullptr;
    fPanelNbImgSelection = nullptr;
    delete fNbImgSelectionInfoContainer.data();
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(2)"));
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
    fCtrlLst = nullptr;
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(3)"));
    delete SelectImageCommonBtnBar.data();
    TCtrlSelectImageBase::OnClose();
    LogDebug(QStringLiteral("TCtrlSelectImageCommon.OnClose(4)"));
}

void TCtrlSelectImageCommon::headerUpdate()
{
    if (fPanelNbImgSelectionText) {
        const QString title = topBarTitle();
        fPanelNbImgSelectionText->setText(title);
        if (fPanelNbImgSelection)
            fPanelNbImgSelection->setVisible(!title.isEmpty());
    }
    if (fPanelNbImgSelectionCountText) {
        const QString count = topBarSubTitle();
        fPanelNbImgSelectionCountText->setText(count);
        fPanelNbImgSelectionCountText->setVisible(!count.isEmpty());
    }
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
    headerUpdate();
    const int min = wk->getMinPhotos();
    if (n < min)
        fPopupHelpInfoPhotoOkOpened = false;
    if (isPhotoBook() && !fPopupHelpInfoPhotoOkOpened && n >= min) {
        fPopupHelpInfoPhotoOkOpened = true;
        helpPopupPush(true);
    }
}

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
    if (!dragged)
        return;
    IMainFrame* main = MainFrame();
    // The drop ends and the order change is signalled in every case.
    struct Always {
        IDragOrderImage* d;
        IMainFrame* m;
        ~Always()
        {
            try {
                d->DropUseEnd();
                if (m)
                    m->orderChanged();
            } catch (const std::exception& e) {
                LogError(QStringLiteral("TCtrlSelectImageCommon.ImageChoose"), e);
            }
        }
    } always { dragged, main };
    TOrderImageBase* image = dragged->DraggedImage();
    TProduct* product = currentProduct();
    if (!image || !product)
        return;
    if (product->IsImageUsed(image)) {
        product->ImageUsedDel(main, image, false);
        return;
    }
    if (!image->IsImageValid())
        return;
    TOrderImageBase* kept = product->ImageUsedAdd(image);
    if (!kept)
        throw Exception(QStringLiteral("TCtrlSelectImageCommon.ImageChoose/ImageUsedAdd: unexpected result"));
    // The product owns the very picture now: the list cell gives it up.
    if (kept == image)
        dragged->DraggedImageDetach(image);
    if (const auto wk = wkProd())
        wk->autofillUserFramesToDo();
}

void TCtrlSelectImageCommon::btnSelectImageCommonSelectAllClick()
{
    if (!fCtrlLst)
        return;
    for (const IQzguiVarSizeItemBase& e : fCtrlLst->RootFolder()->enumSnapshot()) {
        if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get()))
            f->selectAllImg();
        else if (auto* i = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get()))
            i->selectImg();
    }
    fCtrlLst->viewport()->update();
}

void TCtrlSelectImageCommon::btnSelectImageCommonSelectNoneClick()
{
    if (!fCtrlLst)
        return;
    for (const IQzguiVarSizeItemBase& e : fCtrlLst->RootFolder()->enumSnapshot()) {
        if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderChoose*>(e.get()))
            f->selectNoneImg();
        else if (auto* i = dynamic_cast<TQzguiVarSizeImgChoose*>(e.get()))
            i->unselectImg();
    }
    fCtrlLst->viewport()->update();
}

void TCtrlSelectImageCommon::btnSelectImageCommonPlaceOrderClick()
{
    MainFrame()->goWorkflowNext(true);
}

QWidget* TCtrlSelectImageCommon::loadingIndicator() const
{
    return AniSelectImageCommonLoading.data();
}
