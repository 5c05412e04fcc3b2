/*
 * Runs a popup that fills its panel and lets pictures be ticked into the current product. The form
 * is built once per panel and outlives the popup: the constructor binds its widgets by object
 * name, OnOpen adds the list, information bar, options button and connections, and OnClose removes
 * them. A tick goes from the list through ImageChoose to ImageSelectToggle; the texts follow
 * separately, on moe_orderChanged. The bottom bar is placed by hand, OnResize computing fBarScale
 * and barPlace applying it. The popup must be owned by a shared_ptr, because it hands out
 * references to itself.
 */
#include "UCtrlPopupImageSelect.h"

#include "IMainFrame.h"
#include "UAniIndicator.h"
#include "UCtrlDesignBase.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UPopupPressStop.h"
#include "UProductBase.h"
#include "UQzguiTouchScroll.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowDataSource.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Height in unscaled units; the drawn height is this times fBarScale, so a scale of 1.5 gives
// lround(91.5) = 92 pixels.
constexpr int kSelectBarHeight = 61;

// Runs a handler on the resize of the watched widget.
class TResizeHook : public QObject {
public:
    // The parent owns the hook, but the function may capture something that dies sooner; the hook
    // must then be deleted first, which also takes it off the watched widget.
    TResizeHook(QObject* parent, std::function<void()> f) : QObject(parent), fF(std::move(f)) { }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Qt sends the resize event once the geometry has changed, so fF already reads the new
        // size. An empty function is skipped, since calling it would throw.
        if (e->type() == QEvent::Resize && fF)
            fF();
        // The event is passed on, so the watched widget still handles its own resize.
        return QObject::eventFilter(o, e);
    }
    std::function<void()> fF;
};

} // namespace

// ---------------------------------------------------------------------------
// List

TQzguiVarSizeListViewPopupSelectImage::TQzguiVarSizeListViewPopupSelectImage(IMainFrame* main,
                                                                             TCtrlPopupImageSelect* ctrl,
                                                                             QWidget* parent)
    : TQzguiVarSizeListViewImgSelectHosted(main, ctrl, parent)
{
    setObjectName(QStringLiteral("ListViewPopupSelectImage"));
}

void TQzguiVarSizeListViewPopupSelectImage::mousePressEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgSelectHosted::mousePressEvent(e);
    // Accepting after the base call has the last word: even if the base handler ignored the event,
    // it does not travel up to the parent widgets.
    e->accept();
}

void TQzguiVarSizeListViewPopupSelectImage::mouseReleaseEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgSelectHosted::mouseReleaseEvent(e);
    e->accept();
}

// ---------------------------------------------------------------------------
// Popup

void TCtrlPopupImageSelect::BuildForm(TPopupPanel* bg)
{
    // The container's name marks a panel that already has its form. A second popup on the same
    // panel reuses it, so nothing specific to one opening may be built here.
    if (!bg || bg->findChild<QWidget*>(QStringLiteral("ContainerPopupSelectImage")))
        return;
    // The panel covers the step's content: the popup's content fills it.
    auto* outer = new QVBoxLayout(bg);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QFrame(bg);
    content->setObjectName(QStringLiteral("ContainerPopupSelectImage"));
    content->setAutoFillBackground(true);
    // The content covers the whole panel: no tap is beside the popup.
    TPopupPressStop::Install(content);
    outer->addWidget(content);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The object names below are a contract with the constructor, which looks the widgets up by
    // them; a name changed on one side only leaves that QPointer null.
    auto* bar = new QWidget(content);
    bar->setObjectName(QStringLiteral("PopupSelectImageBtnBar"));
    bar->setFixedHeight(kSelectBarHeight);
    auto* ani = new TAniIndicator(bar);
    ani->setObjectName(QStringLiteral("AniPopupSelectImage"));
    auto* thumbs = new QWidget(bar);
    thumbs->setObjectName(QStringLiteral("LayoutPopupSelectImageThumbSize"));
    auto* label = new QLabel(LangTexts::Design::ThumbnailsSizes.Text(), thumbs);
    label->setObjectName(QStringLiteral("LabelPopupSelectImageThumbSize"));
    // Its range and value are the opened popup's.
    SelectionThumbSlider(thumbs, label, "TrackBarPopupSelectImageThumbSize", 250, 100);
    SelectionBarButton(bar, "btnPopupSelectImageSelectAll", LangTexts::Widgets::SelectAll.Text(),
              QStringLiteral("btnfloatingbigbottombarlow"));
    SelectionBarButton(bar, "btnPopupSelectImageSelectNone", LangTexts::Widgets::SelectNone.Text(),
              QStringLiteral("btnfloatingbigbottombarlow"));
    SelectionBarButton(bar, "btnPopupSelectImageNext", LangTexts::Design::ReturnEditor.Text(),
              QStringLiteral("btnfloatingbigbottombar"));
    v->addWidget(bar);
    // Stays hidden until OnOpen shows it, so a form that is built but not opened covers nothing.
    content->hide();
}

TCtrlPopupImageSelect::TCtrlPopupImageSelect(IMainFrame* main, TPopupPanel* bg, ICtrlPopupImageSelectNotifRef notif)
    : TCtrlPopupHard(main, bg, nullptr)
    , fNotif(std::move(notif))
{
    // Must come before the lookups, which would find nothing in a panel that has no form yet.
    BuildForm(bg);
    if (bg) {
        PopupSelectImageBtnBar = bg->findChild<QWidget*>(QStringLiteral("PopupSelectImageBtnBar"));
        btnPopupSelectImageNext = bg->findChild<QPushButton*>(QStringLiteral("btnPopupSelectImageNext"));
        btnPopupSelectImageSelectNone = bg->findChild<QPushButton*>(QStringLiteral("btnPopupSelectImageSelectNone"));
        btnPopupSelectImageSelectAll = bg->findChild<QPushButton*>(QStringLiteral("btnPopupSelectImageSelectAll"));
        AniPopupSelectImage = bg->findChild<TAniIndicator*>(QStringLiteral("AniPopupSelectImage"));
        LayoutPopupSelectImageThumbSize = bg->findChild<QWidget*>(QStringLiteral("LayoutPopupSelectImageThumbSize"));
        TrackBarPopupSelectImageThumbSize = bg->findChild<QSlider*>(QStringLiteral("TrackBarPopupSelectImageThumbSize"));
        LabelPopupSelectImageThumbSize = bg->findChild<QLabel*>(QStringLiteral("LabelPopupSelectImageThumbSize"));
    }
}

TCtrlPopupImageSelect::~TCtrlPopupImageSelect()
{
    // Covers a popup destroyed without OnClose. After OnClose these QPointers are already null and
    // the deletes do nothing.
    if (fCtrlLst)
        fCtrlLst->ctrlForget();
    // The scroll area is a child of the panel's content, not of the popup, so it has to be deleted
    // here. The list goes with it once setWidget has made it a child.
    delete fVertScrollBoxContainer.data();
    fInfoBar.remove();
    delete fBtnOptions.data();
    delete fBarFilter.data();
}

IMainObserverRef TCtrlPopupImageSelect::observerRef()
{
    // Shares ownership with the popup but points to its IMainObserver part. shared_from_this needs
    // a living shared_ptr owner, so this cannot be called from the constructor or the destructor.
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

void TCtrlPopupImageSelect::OnOpen(IMainFrame* main)
{
    // The list starts without a parent; setWidget below hands it to the scroll area.
    fCtrlLst = new TQzguiVarSizeListViewPopupSelectImage(main, this);
    TCtrlPopupHard::OnOpen(main);
    // Reset so that each opening tells the opener about its end once.
    fEndTold = false;
    TPopupPanel* bg = Background();
    auto* content = bg ? bg->findChild<QWidget*>(QStringLiteral("ContainerPopupSelectImage")) : nullptr;
    if (!content || !PopupSelectImageBtnBar)
        throw Exception(QStringLiteral("TCtrlPopupImageSelect.OnOpen: the popup has no form"));
    // The cast relies on the container having a QVBoxLayout, as BuildForm gives it; a panel that
    // brings its own container must keep to that.
    auto* v = static_cast<QVBoxLayout*>(content->layout());
    const TZebdesign design = main->Zebdesign();
    const bool mobile = design == zebd_mobile;

    fVertScrollBoxContainer = new QScrollArea(content);
    fVertScrollBoxContainer->setObjectName(QStringLiteral("VertScrollBoxPopupSelectImage"));
    fVertScrollBoxContainer->setFrameShape(QFrame::NoFrame);
    fVertScrollBoxContainer->setWidgetResizable(true);
    TQzguiTouchScroll::Enable(fVertScrollBoxContainer);
    // Goes in above the button bar, with stretch 1 so that it takes all the height the fixed bars
    // leave.
    v->insertWidget(0, fVertScrollBoxContainer, 1);

    main->EventObserverRegister(observerRef(), moe_devices);
    // From here on OnClose unregisters the observed events.
    fObserving = true;
    fWkProd = workflowDataProductCur();

    // The information bar (the mobile design shows the texts in the
    // window's top bar).
    if (!mobile) {
        fInfoBar.build(content);
        // Also inserted at index 0, which pushes the list down: the order is information bar,
        // list, button bar.
        v->insertWidget(0, fInfoBar.container);
    }

    // The list: the order's pictures at home, else the photo sources' feed.
    fVertScrollBoxContainer->setWidget(fCtrlLst);
    auto source = WorkflowData<TWorkflowDataSource>(main);
    if (design == zebd_home) {
        fCtrlLst->feedOrderImages(nullptr, source->ImageGroupBy());
    } else {
        source->registerControlToFeed(fCtrlLst->AsFeedTarget());
        // Only a registered list is unregistered in OnClose; at home the flag stays false, and
        // onImageSortChanged has to refill the list itself.
        fRegistered = true;
    }

    // The button is the context object, so the connection lives as long as the button, which
    // outlives the popup. The lambda holds this popup, hence the disconnect in OnClose.
    QObject::connect(btnPopupSelectImageSelectNone, &QPushButton::clicked, btnPopupSelectImageSelectNone,
                     [this] { GuardedCall(MainFrame(), [this] { selectNoneClick(); }); });
    QObject::connect(btnPopupSelectImageSelectAll, &QPushButton::clicked, btnPopupSelectImageSelectAll,
                     [this] { GuardedCall(MainFrame(), [this] { selectAllClick(); }); });
    buttonLayout(btnPopupSelectImageNext, false, true, false);
    loadingUpdate();
    main->EventObserverRegister(observerRef(), moe_imagesLoading);
    main->EventObserverRegister(observerRef(), moe_orderChanged);

    // The range is set before the value because a slider clamps its value to the range: a factor
    // of 500 shows as 400.
    TrackBarPopupSelectImageThumbSize->setRange(50, 400);
    // Set before valueChanged is connected, so opening the popup does not write the rounded value
    // back. A factor of 120.7 shows as 120 and stays 120.7 until the slider is moved.
    TrackBarPopupSelectImageThumbSize->setValue(int(main->GetThumbnailsFactor()));
    QObject::connect(TrackBarPopupSelectImageThumbSize, &QSlider::valueChanged, TrackBarPopupSelectImageThumbSize,
                     [this, main](int value) {
                         main->SetThumbnailsFactor(float(value));
                         if (fCtrlLst)
                             fCtrlLst->askRecalcAll();
                     });
    LayoutPopupSelectImageThumbSize->setVisible(!mobile);
    btnPopupSelectImageSelectAll->setVisible(!mobile);
    btnPopupSelectImageSelectNone->setVisible(!mobile);

    btnPopupSelectImageNext->setText(LangTexts::Design::ReturnEditor.Text());
    QObject::connect(btnPopupSelectImageNext, &QPushButton::clicked, btnPopupSelectImageNext,
                     [this] { GuardedCall(MainFrame(), [this] { nextClick(); }); });

    fBtnOptions = new TViewOptionsButton(this, TDesignIcons::get(QStringLiteral("ViewOptions")),
                                         mobile ? QStringLiteral("btnfloatinglowsubtitle")
                                                : QStringLiteral("btnfloatingbigbottombarimagelow"),
                                         PopupSelectImageBtnBar);
    fBtnOptions->setText(LangTexts::Widgets::Options.Text());
    // Must come before the first barPlace, which reads the margins and the width stored here.
    buttonLayout(fBtnOptions, true, false, false);
    fBtnOptions->show();

    // Zero makes the comparison in OnResize see a change and set the bar's height, even if the
    // scale equals that of the previous opening. Until then barPlace returns early.
    fBarScale = 0; // placed anew
    // The bar can be resized by its layout without a call to OnResize, and its children have no
    // layout to follow it.
    fBarFilter = new TResizeHook(PopupSelectImageBtnBar, [this] { barPlace(); });
    PopupSelectImageBtnBar->installEventFilter(fBarFilter);
    // Shown before the placing, because barPlace asks isVisible of a button, and that is false
    // while a parent is hidden.
    content->show();
    OnResize(bg);
    selectionInfoUpdate();
}

void TCtrlPopupImageSelect::buttonLayout(QPushButton* button, bool wideLeft, bool wideRight, bool keepWidth)
{
    if (!button)
        return;
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    const auto g = TImageSelectRules::buttonLayout(mobile, wideLeft, wideRight, keepWidth);
    // The geometry is kept as dynamic properties on the button, in unscaled units, for barPlace to
    // read at each placing. Without a main frame the non-mobile rules apply.
    button->setProperty("layoutMargins", QVariant::fromValue(g.margins));
    button->setProperty("layoutWidth", g.width);
}

void TCtrlPopupImageSelect::OnResize(QWidget* parent)
{
    TPopupPanel* bg = Background();
    if (!bg || !PopupSelectImageBtnBar)
        return;
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    const double s = TImageSelectRules::barScale(bg->width(), bg->height(), kSelectBarHeight, mobile);
    // The height is touched only when the scale changes; barPlace runs regardless, since the width
    // can change while the scale does not.
    if (s != fBarScale) {
        fBarScale = s;
        PopupSelectImageBtnBar->setFixedHeight(std::max(1, int(std::lround(kSelectBarHeight * s))));
    }
    barPlace();
}

void TCtrlPopupImageSelect::barPlace()
{
    QWidget* bar = PopupSelectImageBtnBar;
    if (!bar || fBarScale <= 0)
        return;
    const double s = fBarScale;
    // Takes x and width in unscaled units, margins included, and scales at the end. Select-all,
    // 170 wide with margins 5, 10, 5, 10, becomes 160 by 41 at scale 1, and 240 by 62 at scale 1.5
    // with its top at 15. Sizes never fall below one pixel.
    auto place = [s, bar](QWidget* w, double x, double width) {
        if (!w)
            return;
        const QMargins m = w->property("layoutMargins").value<QMargins>();
        const double h = kSelectBarHeight - m.top() - m.bottom();
        w->setGeometry(int(std::lround((x + m.left()) * s)), int(std::lround(m.top() * s)),
                       std::max(1, int(std::lround((width - m.left() - m.right()) * s))),
                       std::max(1, int(std::lround(h * s))));
        Q_UNUSED(bar);
    };
    const auto xs = TImageSelectRules::barButtonsX(bar->width(), s);
    for (QPushButton* b : { btnPopupSelectImageSelectAll.data(), btnPopupSelectImageSelectNone.data() })
        if (b)
            b->setProperty("layoutMargins", QVariant::fromValue(QMargins(5, 10, 5, 10)));
    place(btnPopupSelectImageSelectAll, xs[0], 170);
    place(btnPopupSelectImageSelectNone, xs[1], 170);
    place(btnPopupSelectImageNext, xs[2], 240);
    // The view options most-left, then the indicator and the slider in the
    // room left before the selection buttons.
    const double optW = fBtnOptions ? fBtnOptions->property("layoutWidth").toInt() : 0;
    // The options button shows its caption under its icon: the bar's
    // height, inside its side margins.
    if (fBtnOptions) {
        const QMargins m = fBtnOptions->property("layoutMargins").value<QMargins>();
        fBtnOptions->setGeometry(int(std::lround(m.left() * s)), 0,
                                 std::max(1, int(std::lround((optW - m.left() - m.right()) * s))), bar->height());
    }
    // With an options width of 150 the indicator starts at 160 and is 50 wide, and the slider area
    // starts at 220, all before scaling.
    const double left = optW + 10;
    if (AniPopupSelectImage)
        AniPopupSelectImage->setGeometry(int(std::lround(left * s)), int(std::lround(5 * s)),
                                         int(std::lround(50 * s)), int(std::lround(50 * s)));
    if (LayoutPopupSelectImageThumbSize) {
        const double from = left + 60;
        // The slider area ends at the first visible button: select-all, or the return button when
        // select-all is hidden.
        const double to = TrackBarPopupSelectImageThumbSize && btnPopupSelectImageSelectAll->isVisible() ? xs[0] : xs[2];
        // On a narrow bar the end can lie left of the start, for example 200 against 220; the
        // width is then 0 instead of negative.
        LayoutPopupSelectImageThumbSize->setGeometry(int(std::lround(from * s)), 0,
                                                     std::max(0, int(std::lround((to - from) * s))), bar->height());
    }
}

QString TCtrlPopupImageSelect::topBarTitle()
{
    return TImageSelectRules::requestTextOf(wkProd().get());
}

QString TCtrlPopupImageSelect::topBarSubTitle()
{
    return TImageSelectRules::countText(TImageSelectRules::chosenCount(wkProd().get()));
}

void TCtrlPopupImageSelect::selectionInfoUpdate()
{
    // The window's top bar and the information bar show the same two texts; in the mobile design
    // fInfoBar has no container and only the top bar is updated.
    if (IMainFrame* main = MainFrame())
        main->updateTopBarInfo();
    if (fInfoBar.container)
        fInfoBar.update(topBarTitle(), topBarSubTitle());
}

void TCtrlPopupImageSelect::loadingUpdate()
{
    if (!AniPopupSelectImage || !MainFrame())
        return;
    // The state is read from the source and not from the event, so OnOpen can call this too, for a
    // load that began before the popup opened.
    const bool loading = WorkflowData<TWorkflowDataSource>(MainFrame())->ImagesLoading();
    AniPopupSelectImage->setVisible(loading);
    AniPopupSelectImage->setEnabled(loading);
}

void TCtrlPopupImageSelect::OnMainObservedEvent(TMainObservedEvent evtype, void* data)
{
    IMainFrame* main = MainFrame();
    if (!main)
        return;
    switch (evtype) {
    case moe_devices:
        // The photo sources scan the window's media root again.
        WorkflowData<TWorkflowDataSource>(main)->OnDevicesChangesDetected(nullptr);
        break;
    case moe_imagesLoading:
        loadingUpdate();
        break;
    // The chosen count is refreshed by this event, not by ImageChoose, so changes to the order
    // made elsewhere show up as well.
    case moe_orderChanged:
        selectionInfoUpdate();
        break;
    default:
        break;
    }
}

bool TCtrlPopupImageSelect::HasImageChosen(TOrderImageBase* image)
{
    // The local shared_ptr keeps the workflow data alive during the question. Once that data is
    // gone, no picture counts as chosen.
    const auto wk = wkProd();
    TProduct* p = wk ? wk->CurrentProduct() : nullptr;
    return p && image && p->IsImageUsed(image);
}

void TCtrlPopupImageSelect::ImageChoose(IDragOrderImage* dragged)
{
    const auto wk = wkProd();
    // Called even without a product, with nullptr, so that the drop is still ended by the same
    // path.
    ImageSelectToggle(MainFrame(), wk ? wk->CurrentProduct() : nullptr, dragged, true,
                      QStringLiteral("TCtrlPopupImageSelect"), [this](TOrderImageBase* kept) {
                          if (fNotif)
                              fNotif->imageSelected(this, kept);
                      });
}

void TCtrlPopupImageSelect::selectAllClick()
{
    if (fCtrlLst)
        fCtrlLst->selectAllImg();
}

void TCtrlPopupImageSelect::selectNoneClick()
{
    if (fCtrlLst)
        fCtrlLst->selectNoneImg();
}

void TCtrlPopupImageSelect::endTell()
{
    if (fEndTold || !fNotif)
        return;
    // Set before the call, so an opener that throws or closes the popup from inside it is not told
    // a second time.
    fEndTold = true;
    fNotif->imageSelectEnd(this);
}

void TCtrlPopupImageSelect::nextClick()
{
    // Tells the opener while the popup is still complete; the endTell in OnClose then does
    // nothing.
    endTell();
    Close();
}

// --- view options

bool TCtrlPopupImageSelect::gotoDateAvailable()
{
    IMainFrame* main = MainFrame();
    // A date can be sought only while the pictures are grouped by date and the list has at least
    // one group.
    if (!main || !fCtrlLst || WorkflowData<TWorkflowDataSource>(main)->ImageGroupBy() != psgb_date)
        return false;
    return fCtrlLst->RootFolder() && fCtrlLst->RootFolder()->GetCount() > 0;
}

bool TCtrlPopupImageSelect::GetShowFileNames()
{
    return fCtrlLst && fCtrlLst->ShowFileNames();
}

void TCtrlPopupImageSelect::SetShowFileNames(bool value)
{
    if (fCtrlLst)
        fCtrlLst->SetShowFileNames(value);
}

namespace {

// Finds a panel by its field name in the main frame. An unknown name, or a field that is no
// TPopupPanel, throws, so callers always get a valid panel.
TPopupPanel* popupPanelOf(IMainFrame* main, const QString& name)
{
    QVariant v;
    TPopupPanel* bg = nullptr;
    if (main && main->GetFieldValueByName(name, v))
        bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlPopupImageSelect: no popup panel ") + name);
    return bg;
}

} // namespace

void TCtrlPopupImageSelect::changeViewOpen(QObject*)
{
    IMainFrame* main = MainFrame();
    // Shares ownership with this popup, which therefore stays alive for as long as the sort popup
    // holds the reference.
    std::shared_ptr<ICtrlPopupImageSort> notif(shared_from_this(), static_cast<ICtrlPopupImageSort*>(this));
    main->popupAdd(ImageSortPopupCreate(main, popupPanelOf(main, QStringLiteral("PanelPopUpImageSort")), notif));
}

void TCtrlPopupImageSelect::gotoDateOpen(QObject*)
{
    IMainFrame* main = MainFrame();
    std::shared_ptr<ICtrlPopupImageGoToDateNotif> notif(shared_from_this(),
                                                        static_cast<ICtrlPopupImageGoToDateNotif*>(this));
    main->popupAdd(
        ImageGoToDatePopupCreate(main, popupPanelOf(main, QStringLiteral("PanelPopupImageGoToDate")), notif));
}

void TCtrlPopupImageSelect::onImageSortChanged()
{
    IMainFrame* main = MainFrame();
    if (!main || main->Zebdesign() != zebd_home || !fCtrlLst)
        return;
    fCtrlLst->feedOrderImages(nullptr, WorkflowData<TWorkflowDataSource>(main)->ImageGroupBy());
}

void TCtrlPopupImageSelect::SeekToDate(TQzguiVarSizeImgFolderDate* date)
{
    if (fCtrlLst)
        fCtrlLst->SeekToDate(date);
}

IQzguiVarSizeRoot TCtrlPopupImageSelect::RootFolder()
{
    return fCtrlLst ? fCtrlLst->RootFolder() : nullptr;
}

void TCtrlPopupImageSelect::OnClose()
{
    // However the popup goes (its button, the popup stack), the editor gets
    // its strip refilled with what was added.
    try {
        endTell();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlPopupImageSelect.OnClose"), e);
    }
    // This button belongs to one opening and sits on the bar that stays, so a leftover would
    // appear beside the next popup's button.
    delete fBtnOptions.data();
    IMainFrame* main = MainFrame();
    if (main && fObserving) {
        try {
            main->EventObserverUnregister(observerRef(), moe_imagesLoading);
            main->EventObserverUnregister(observerRef(), moe_orderChanged);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPopupImageSelect.OnClose"), e);
        }
    }
    // These widgets stay in the panel for the next popup. Connections left on them would call into
    // this popup after its end, and one click would be handled twice.
    for (QObject* o : { static_cast<QObject*>(TrackBarPopupSelectImageThumbSize.data()),
                        static_cast<QObject*>(btnPopupSelectImageSelectAll.data()),
                        static_cast<QObject*>(btnPopupSelectImageSelectNone.data()),
                        static_cast<QObject*>(btnPopupSelectImageNext.data()) })
        if (o)
            QObject::disconnect(o, nullptr, nullptr, nullptr);
    fInfoBar.remove();
    if (main && fCtrlLst && fRegistered) {
        try {
            // The source must let go of the list before the list is deleted below. A failure is
            // only logged, so the rest of the closing still runs.
            WorkflowData<TWorkflowDataSource>(main)->unregisterControlToFeed(fCtrlLst->AsFeedTarget());
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPopupImageSelect.OnClose"), e);
        }
    }
    fRegistered = false;
    if (main && fObserving) {
        try {
            main->EventObserverUnregister(observerRef(), moe_devices);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPopupImageSelect.OnClose"), e);
        }
    }
    fObserving = false;
    if (fCtrlLst)
        fCtrlLst->ctrlForget();
    fCtrlLst = nullptr;
    // The hook calls barPlace on this popup and its parent is the lasting bar, so it would
    // otherwise outlive the popup.
    delete fBarFilter.data();
    delete fVertScrollBoxContainer.data();
    if (TPopupPanel* bg = Background())
        if (auto* content = bg->findChild<QWidget*>(QStringLiteral("ContainerPopupSelectImage")))
            content->hide();
    TCtrlPopupHard::OnClose();
}
