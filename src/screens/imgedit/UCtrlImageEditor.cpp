/*
 * Shows one picture of the host's order or product in a full-screen editor and turns presses,
 * drags, wheel, pinch and button clicks into changes of the picture's effects. The image area
 * forwards its events to the controller, which asks the host for the current picture, changes its
 * effects, corrects the framing and repaints through a matrix; a timer drops the cached rendering
 * later. Dragging the frame or a handle starts crop mode, which works on a separate frame
 * rectangle and writes to the effects when the crop is applied. The form is built once per panel
 * and outlives the controller, so OnOpen connects it and OnClose releases it. In print mode a
 * second column lists quantity rows, rebuilt for each picture.
 */
#include "UCtrlImageEditor.h"

#include "UAppExceptions.h"
#include "UCaptionFit.h"
#include "UCtrlImageEditorTirageQty.h"
#include "UCustomizedFrame.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "UCustomizedPage.h"
#include "UDragDropTools.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UImageTirageData.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWidgetTexts.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

namespace T = LangTexts::Screens;

// The placeholder takes the bare icon name: svg("crop") gives ":/screens/imgedit/crop.svg".
const QString kSvg = QStringLiteral(":/screens/imgedit/%1.svg");
QString svg(const char* name)
{
    return kSvg.arg(QLatin1String(name));
}

// Width of each side column in the desktop design. layersPlace also uses it as the left and right
// margin of the picture, so that columns and picture never share room while the columns show.
constexpr int kColumnWidth = 250;
// The least height of the bottom bar; layersPlace raises it when a button needs more.
constexpr int kBtnBarHeight = 70;
constexpr int kMobileBarHeight = 50;

// The object name matters: bindForm finds the widgets again by it, so a name changed here must be
// changed there too.
template <class W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const char* lookup)
{
    auto* b = named<QPushButton>(parent, name);
    b->setText(text);
    KioskSetStyleLookup(b, QLatin1String(lookup));
    // A click must not take the keyboard focus away from the widget that has it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// -------------------------------------------------------------- image area

TImageEditorImageArea::TImageEditorImageArea(QWidget* parent)
    : QWidget(parent)
{
    // Moves must arrive with no button pressed too: pointerMove then only updates the cursor to
    // show what a press would grab.
    setMouseTracking(true);
    // Touch events have to be accepted for the pinch gesture to be recognised on a touch screen.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setFocusPolicy(Qt::ClickFocus);
}

// The repaint asks the cache again and now finds the bitmap loaded, so it replaces the last good
// one that was painted in the meantime.
void TImageEditorImageArea::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    // The cache tells a QObject on the main thread.
    update();
}

// QWidget has no handler of its own for gestures, so they are picked out here. Without an editor
// attached the gesture falls through to the base class.
bool TImageEditorImageArea::event(QEvent* e)
{
    if (e->type() == QEvent::Gesture && fEditor) {
        fEditor->pinch(static_cast<QGestureEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

void TImageEditorImageArea::paintEvent(QPaintEvent*)
{
    if (!fEditor)
        return;
    QPainter p(this);
    fEditor->imageEditorImageContainerPaint(p);
}

void TImageEditorImageArea::mousePressEvent(QMouseEvent* e)
{
    if (fEditor)
        fEditor->pointerDown(e->position());
}

void TImageEditorImageArea::mouseMoveEvent(QMouseEvent* e)
{
    if (fEditor)
        fEditor->pointerMove(e->position());
}

void TImageEditorImageArea::mouseReleaseEvent(QMouseEvent*)
{
    if (fEditor)
        fEditor->pointerUp();
}

// Leaving the area ends a drag just as a release does, so a move on coming back starts from a
// plain hit test and not from the old press.
void TImageEditorImageArea::leaveEvent(QEvent*)
{
    if (fEditor)
        fEditor->pointerUp();
}

void TImageEditorImageArea::wheelEvent(QWheelEvent* e)
{
    if (fEditor)
        fEditor->wheel(e->angleDelta().y(), e->modifiers());
    // Accepted even when no editor is attached, so that the wheel does not go on to a parent
    // widget.
    e->accept();
}

void TImageEditorImageArea::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (fEditor)
        fEditor->onImageAreaResize();
}

// ------------------------------------------------------------------ form

void TCtrlImageEditor::BuildForm(TPopupPanel* bg)
{
    // The panel keeps its form when an editor is destroyed. A second editor on the same panel
    // finds the screen by name and uses it again instead of stacking another one on top.
    if (!bg || bg->findChild<QWidget*>(QStringLiteral("imageEditorImageScreen")))
        return;
    if (!bg->layout()) {
        auto* l = new QVBoxLayout(bg);
        l->setContentsMargins(0, 0, 0, 0);
    }
    auto* screen = named<QWidget>(bg, "imageEditorImageScreen");
    bg->layout()->addWidget(screen);
    auto* sv = new QVBoxLayout(screen);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);

    auto* area = named<TImageEditorImageArea>(screen, "imageEditorImageContainer");
    sv->addWidget(area, 1);
    auto* frame = named<QFrame>(area, "imageEditorImageContainerFrame");
    KioskSetStyleLookup(frame, QStringLiteral("panelImageEditorFrame"));
    // The frame, its centre and the handles are only drawn. Presses pass through them to the image
    // area, where hitTestUpdate decides by geometry what was grabbed.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setGeometry(150, 100, 900, 500);
    // The centre mark is a child of the frame and moves with it, so it needs placing again only
    // when the frame's size changes.
    auto* center = named<QFrame>(frame, "imageEditorImageCornerCenter");
    KioskSetStyleLookup(center, QStringLiteral("panelImageEditorCenter"));
    center->setAttribute(Qt::WA_TransparentForMouseEvents);
    center->resize(80, 80);
    // The handles lie half outside the frame: they belong to the area.
    for (const char* n : { "imageEditorImageCornerLeftTop", "imageEditorImageCornerLeftBottom",
                           "imageEditorImageCornerRightBottom", "imageEditorImageCornerRightTop" }) {
        auto* c = named<QFrame>(area, n);
        KioskSetStyleLookup(c, QStringLiteral("panelImageEditorCorner"));
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->resize(int(ImageEditorConst::HandleSize), int(ImageEditorConst::HandleSize));
    }

    auto* mobileBar = named<QWidget>(screen, "imageEditorMobileBtnBar");
    mobileBar->setFixedHeight(kMobileBarHeight);
    auto* mh = new QHBoxLayout(mobileBar);
    mh->setContentsMargins(0, 0, 0, 0);
    auto* mobileCont = named<QWidget>(mobileBar, "imageEditorMobileBtnBarCont");
    mobileCont->setFixedHeight(kMobileBarHeight);
    mh->addStretch(1);
    mh->addWidget(mobileCont);
    mh->addStretch(1);
    new QHBoxLayout(mobileCont);
    mobileCont->layout()->setContentsMargins(0, 0, 0, 0);
    mobileCont->layout()->setSpacing(10);
    sv->addWidget(mobileBar);
    // Hidden until designLayout finds the mobile design.
    mobileBar->hide();

    // The columns and the bottom bar lie over the image area; the layer lets
    // presses through wherever it has no control (its mask).
    auto* layer = named<QWidget>(screen, "imageEditorActionsLayer");
    auto* bar = named<QWidget>(layer, "imageEditorBtnBar");
    auto* barLayout = named<QWidget>(bar, "imageEditorBtnBarLayout");
    auto* bh = new QHBoxLayout(barLayout);
    bh->setContentsMargins(0, 6, 0, 6);
    bh->addWidget(button(barLayout, "imageEditorBtnImgPrev", LangTexts::Screens::PreviousPhoto.Text(), "buttonprevbig"));
    bh->addStretch(1);
    bh->addWidget(button(barLayout, "imageEditorBtnExit", LangTexts::Screens::ExitFullscreen.Text(), "buttonbighigh"));
    bh->addStretch(1);
    bh->addWidget(button(barLayout, "imageEditorBtnImgNext", LangTexts::Screens::NextPhoto.Text(), "buttonnextbig"));
    // The three share the bar's width; in a long language they take one
    // smaller step of their font together.
    CaptionFitKeepRow(barLayout);

    auto* left = named<QWidget>(layer, "imageEditorActionsLayerLeft");
    button(left, "imageEditorBtnGoBack", LangTexts::Shell::GoBack.Text(), "buttonbackbig");
    auto* actions = named<QFrame>(left, "imageEditorImageActionsLayer");
    KioskSetStyleLookup(actions, QStringLiteral("panelimageeditoractions"));
    // The column's width is fixed: a caption longer than it takes a
    // smaller step of its font.
    CaptionFitKeep(button(actions, "imageEditorBtnMoreActions", LangTexts::Screens::MoreEditingOptions.Text(),
                          "btnfloatingbigbottombarlow"),
                   10);
    button(layer, "imageEditorPanelHideLeft", QString(), "buttoncarretleftright");

    auto* right = named<QWidget>(layer, "imageEditorActionsLayerRight");
    auto* prints = named<QFrame>(right, "imageEditorPrintsActions");
    KioskSetStyleLookup(prints, QStringLiteral("panelimageeditoractions"));
    CaptionFitKeep(button(prints, "imageEditorBtnMoreSizes", LangTexts::Screens::MoreSizes.Text(),
                          "btnfloatingbigbottombarlow"));
    auto* info = named<QFrame>(right, "imageEditorImageInfo");
    KioskSetStyleLookup(info, QStringLiteral("panelimageeditorimageinfo"));
    info->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* grid = new QGridLayout(info);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setVerticalSpacing(2);
    auto* title = named<QLabel>(info, "title");
    grid->addWidget(title, 0, 0, 1, 2);
    const char* parts[][2] = { { "labelImgName", "imgName" }, { "labelImgDPI", "imgDPI" },
                               { "labelImgQuality", "imgQuality" }, { "labelImgSize", "imgSize" } };
    // Row 0 holds the title over both columns; the four pairs of caption and value take rows 1 to
    // 4.
    int row = 1;
    for (auto& p : parts) {
        grid->addWidget(named<QLabel>(info, p[0]), row, 0);
        grid->addWidget(named<QLabel>(info, p[1]), row, 1);
        ++row;
    }
    // The box's height is fixed: in the taller CJK lines or a longer name
    // (Italian) its texts take one smaller step of their font together.
    CaptionFitKeepTogether(
        info, [info] { const QList<QLabel*> l = info->findChildren<QLabel*>(); return std::vector<QLabel*>(l.begin(), l.end()); }, 9);
    button(layer, "imageEditorPanelHideRight", QString(), "buttoncarretrightleft");
}

// Without a host the panel is null; BuildForm and bindForm then return at once and the widget
// pointers stay empty, which is why the methods test them before use.
TCtrlImageEditor::TCtrlImageEditor(IMainFrame* main, ICtrlImageEditor* editorInfo)
    : TCtrlPopupHard(main, editorInfo ? editorInfo->getEditorPanel() : nullptr, nullptr)
    , fEditorInfo(editorInfo)
{
    BuildForm(fbg);
    bindForm();
}

// After OnClose the lists are empty and the pointers null, so this does nothing twice. It matters
// for an editor destroyed without being closed: the form outlives it, and its buttons and image
// area must not keep calling it.
TCtrlImageEditor::~TCtrlImageEditor()
{
    for (auto& c : fConnections)
        QObject::disconnect(c);
    for (TCtrlImageEditorActionBase* a : fActionsList)
        delete a;
    fActionsList.clear();
    for (TCtrlImageEditorTirageQty* r : fTirageSelList)
        delete r;
    fTirageSelList.clear();
    delete fActionUndo;
    delete fActionApplyCrop;
    delete fImgTimer;
    if (imageEditorImageContainer)
        imageEditorImageContainer->setEditor(nullptr);
}

std::shared_ptr<TCtrlImageEditor> TCtrlImageEditor::Open(IMainFrame* main, ICtrlImageEditor* host)
{
    auto editor = TCtrlCommonBase::Create<TCtrlImageEditor>(main, host);
    main->popupAdd(editor);
    return editor;
}

// Fills the widget pointers by object name, both for a form just built and for one left by an
// earlier editor. A name that is not found gives null, and the other methods skip that part.
void TCtrlImageEditor::bindForm()
{
    if (!fbg)
        return;
    const auto find = [this](const char* name) { return fbg->findChild<QWidget*>(QLatin1String(name)); };
    const auto btn = [this](const char* name) { return fbg->findChild<QPushButton*>(QLatin1String(name)); };
    imageEditorImageScreen = find("imageEditorImageScreen");
    imageEditorImageContainer = fbg->findChild<TImageEditorImageArea*>(QStringLiteral("imageEditorImageContainer"));
    imageEditorImageContainerFrame = find("imageEditorImageContainerFrame");
    imageEditorImageCornerLeftTop = find("imageEditorImageCornerLeftTop");
    imageEditorImageCornerLeftBottom = find("imageEditorImageCornerLeftBottom");
    imageEditorImageCornerRightBottom = find("imageEditorImageCornerRightBottom");
    imageEditorImageCornerRightTop = find("imageEditorImageCornerRightTop");
    imageEditorImageCornerCenter = find("imageEditorImageCornerCenter");
    imageEditorMobileBtnBar = find("imageEditorMobileBtnBar");
    imageEditorMobileBtnBarCont = find("imageEditorMobileBtnBarCont");
    imageEditorActionsLayer = find("imageEditorActionsLayer");
    imageEditorBtnBar = find("imageEditorBtnBar");
    imageEditorBtnBarLayout = find("imageEditorBtnBarLayout");
    imageEditorBtnImgPrev = btn("imageEditorBtnImgPrev");
    imageEditorBtnImgNext = btn("imageEditorBtnImgNext");
    imageEditorBtnExit = btn("imageEditorBtnExit");
    imageEditorActionsLayerLeft = find("imageEditorActionsLayerLeft");
    imageEditorBtnGoBack = btn("imageEditorBtnGoBack");
    imageEditorPanelHideLeft = btn("imageEditorPanelHideLeft");
    imageEditorImageActionsLayer = find("imageEditorImageActionsLayer");
    imageEditorBtnMoreActions = btn("imageEditorBtnMoreActions");
    imageEditorActionsLayerRight = find("imageEditorActionsLayerRight");
    imageEditorPanelHideRight = btn("imageEditorPanelHideRight");
    imageEditorPrintsActions = find("imageEditorPrintsActions");
    imageEditorBtnMoreSizes = btn("imageEditorBtnMoreSizes");
    imageEditorImageInfo = find("imageEditorImageInfo");
    // The panel of the picture chooser is not part of the editor's form, so it is searched from
    // the top-level window.
    if (QWidget* top = fbg->window())
        PanelPopUpImageJump = top->findChild<TPopupPanel*>(QStringLiteral("PanelPopupImageJump"));
}

// Click handlers and pointer input pass through here to GuardedCall with the main frame, so that
// they share one way of being run.
template <class F>
void TCtrlImageEditor::guarded(F&& f)
{
    GuardedCall(TCtrlScreenBase::MainFrame(), std::forward<F>(f));
}

// ------------------------------------------------------------ open, close

QString TCtrlImageEditor::topBarTitle()
{
    return T::EditPhoto.Text();
}

// The step's next action only closes the editor; true reports the click as handled.
bool TCtrlImageEditor::onActionNextClick(QObject*)
{
    Close();
    return true;
}

void TCtrlImageEditor::OnBackgroundClick()
{
    // A press beside the picture never closes the editor.
    mobileToolsHide();
}

// The host is asked each time and no copy is kept, so a switch of picture takes effect at the next
// call. Null without a host or when the host has no current picture.
TImageWithEffects* TCtrlImageEditor::CurrentData() const
{
    return fEditorInfo ? fEditorInfo->getCurrentImageData() : nullptr;
}

TImageEffects* TCtrlImageEditor::CurrentEffects() const
{
    TImageWithEffects* d = CurrentData();
    return d ? d->Effects() : nullptr;
}

void TCtrlImageEditor::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    // The breadcrumb's state is remembered before it is hidden, because OnClose puts back this
    // value and not simply "visible".
    fWorkflowBreadcrumbVisibleBck = main->getWorkflowBreadCrumbVisible();
    main->setWorkflowBreadCrumbVisible(false);
    // Must be known before designLayout: the right caret button and the choice of mobile buttons
    // depend on it.
    fPrintMode = fEditorInfo && fEditorInfo->isPrintMode();

    designLayout();

    if (imageEditorImageContainer) {
        imageEditorImageContainer->setEditor(this);
        imageEditorImageContainer->setCursor(Qt::ArrowCursor);
    }
    // The form's buttons outlive the editor and are themselves the context of the connection, so
    // Qt does not cut it when the editor goes. Keeping the connections in fConnections lets
    // OnClose and the destructor cut them; otherwise a second opening would run each handler
    // twice.
    const auto click = [this](QPushButton* b, auto handler) {
        if (b)
            fConnections.push_back(QObject::connect(b, &QPushButton::clicked, b, [this, handler] {
                guarded([this, handler] { (this->*handler)(); });
            }));
    };
    click(imageEditorBtnMoreActions, &TCtrlImageEditor::actionsMoreClick);
    click(imageEditorBtnMoreSizes, &TCtrlImageEditor::sizesMoreClick);
    click(imageEditorBtnImgPrev, &TCtrlImageEditor::imagePrevious);
    click(imageEditorBtnImgNext, &TCtrlImageEditor::imageNext);
    click(imageEditorBtnExit, &TCtrlPopupBase::Close);
    click(imageEditorBtnGoBack, &TCtrlPopupBase::Close);
    // The style name of the caret button is the only record of whether the panels show. shownStyle
    // is the style it has while they do, so a click with that style hides them and with the other
    // one shows them.
    const auto toggle = [this](QPushButton* b, const char* shownStyle) {
        if (!b)
            return;
        fConnections.push_back(QObject::connect(b, &QPushButton::clicked, b, [this, b, shownStyle] {
            if (b->property("styleLookup").toString() == QLatin1String(shownStyle))
                sidePanelsHide();
            else
                sidePanelsShow();
        }));
    };
    toggle(imageEditorPanelHideLeft, "buttoncarretleftright");
    toggle(imageEditorPanelHideRight, "buttoncarretrightleft");

    // Rendered again from the effects once a second after opening, then
    // 500 ms after each edit.
    fImgTimer = new QTimer();
    fImgTimer->setInterval(1000);
    QObject::connect(fImgTimer, &QTimer::timeout, fImgTimer, [this] { ImgTimerInvalidateImgTimer(); });
    fImgTimer->start();

    actionsMake();
    tirageSelectionMake();

    fInCropMode = false;
    fActionsLeftIdx = 0;
    // The layers are placed before the actions are laid out, because actionsLayout and
    // tirageSelectionLayout take their width and height from them.
    layersPlace();
    actionsLayout();
    actionsStateUpdate();
    navigationShow(true);
    navButtonsUpdate();
    // The box is hidden in the mobile design, so its texts are not worked out there.
    if (imageEditorImageInfo && !imageEditorImageInfo->isHidden())
        imageInfoUpdate();
    tirageSelectionLayout();
    // Last, because the steps before it show, hide and move the widgets whose areas make up the
    // mask.
    actionsLayerMaskUpdate();
}

// Switches between the two designs. Desktop shows the columns, the bottom bar and the picture
// information; mobile hides them and shows its own button bar instead. The right caret needs print
// mode as well, since without it there are no print sizes to list.
void TCtrlImageEditor::designLayout()
{
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    const bool mobile = main->Zebdesign() == zebd_mobile;
    if (imageEditorPanelHideLeft)
        imageEditorPanelHideLeft->setVisible(!mobile);
    if (imageEditorPanelHideRight)
        imageEditorPanelHideRight->setVisible(!mobile && fPrintMode);
    if (imageEditorImageInfo)
        imageEditorImageInfo->setVisible(!mobile);
    if (imageEditorActionsLayer)
        imageEditorActionsLayer->setVisible(!mobile);
    if (imageEditorBtnBar)
        imageEditorBtnBar->setVisible(!mobile);
    if (imageEditorMobileBtnBar)
        imageEditorMobileBtnBar->setVisible(mobile);
    if (imageEditorBtnGoBack)
        imageEditorBtnGoBack->setVisible(!mobile);
    if (imageEditorActionsLayerLeft)
        imageEditorActionsLayerLeft->setVisible(!mobile);
    if (imageEditorActionsLayerRight)
        imageEditorActionsLayerRight->setVisible(!mobile);
    if (mobile)
        mobileButtonsMake();
    else
        sidePanelsShow();
}

// Makes the buttons of the mobile bar from a table and leaves out those the mode does not use.
// Rows with a handler call it directly; the three without one are told apart by their field: tools
// and prints open a column, the remaining one opens the picture chooser. OnClose deletes the
// buttons, so each opening makes new ones.
void TCtrlImageEditor::mobileButtonsMake()
{
    if (!imageEditorMobileBtnBarCont)
        return;
    struct Def {
        QPointer<QPushButton>* field;
        const char* name;
        const char* icon;
        TLangText* text;
        void (TCtrlImageEditor::*handler)();
        bool shown;
    };
    const Def defs[] = {
        { &ButtonimageEditorMobileRotate, "ButtonimageEditorMobileRotate", "rotate", &T::Rotate3,
          &TCtrlImageEditor::actionRotate, true },
        { &ButtonimageEditorMobileCrop, "ButtonimageEditorMobileCrop", "crop", &T::Crop,
          &TCtrlImageEditor::mobileCropClick, true },
        { &ButtonimageEditorMobileMoreTools, "ButtonimageEditorMobileMoreTools", "palette", &T::MoreTools,
          nullptr, true },
        { &ButtonimageEditorMobileAddPrint, "ButtonimageEditorMobileAddPrint", "copy", &T::AddPrint, nullptr,
          fPrintMode },
        { &ButtonimageEditorMobileRotateCrop, "ButtonimageEditorMobileRotateCrop", "rotate_crop", &T::RotateCrop2,
          &TCtrlImageEditor::rotateCrop, fPrintMode },
        { &ButtonimageEditorMobileChangeImage, "ButtonimageEditorMobileChangeImage", "image", &T::ChangeImage,
          nullptr, !fPrintMode },
    };
    int n = 0;
    for (const Def& d : defs) {
        if (!d.shown)
            continue;
        auto* b = new QPushButton(d.text->Text(), imageEditorMobileBtnBarCont);
        b->setObjectName(QLatin1String(d.name));
        b->setIcon(QIcon(svg(d.icon)));
        b->setFixedWidth(60);
        KioskSetStyleLookup(b, QStringLiteral("btnfloatinglowsubtitle"));
        imageEditorMobileBtnBarCont->layout()->addWidget(b);
        *d.field = b;
        ++n;
        const auto handler = d.handler;
        if (handler) {
            QObject::connect(b, &QPushButton::clicked, b, [this, handler] { guarded([&] { (this->*handler)(); }); });
        } else if (d.field == &ButtonimageEditorMobileMoreTools || d.field == &ButtonimageEditorMobileAddPrint) {
            const bool tools = d.field == &ButtonimageEditorMobileMoreTools;
            QObject::connect(b, &QPushButton::clicked, b, [this, tools] {
                guarded([&] {
                    // A crop still open is settled first, applied if the frame was moved and
                    // dropped otherwise, because the columns about to open lie over the picture.
                    cropModeLeave();
                    QWidget* show = tools ? imageEditorActionsLayerLeft : imageEditorActionsLayerRight;
                    QWidget* hide = tools ? imageEditorActionsLayerRight : imageEditorActionsLayerLeft;
                    if (hide)
                        hide->hide();
                    // A second tap on the same button closes its column again; a tap on the other
                    // button swaps the columns.
                    if (show)
                        show->setVisible(show->isHidden());
                    // designLayout and mobileToolsHide hide the whole layer, and a column inside a
                    // hidden layer would stay out of sight.
                    if (imageEditorActionsLayer)
                        imageEditorActionsLayer->show();
                    layersPlace();
                    actionsLayout();
                    tirageSelectionLayout();
                    actionsLayerMaskUpdate();
                });
            });
        } else {
            QObject::connect(b, &QPushButton::clicked, b, [this] {
                guarded([&] {
                    // The popup gets a reference built from the editor's own shared pointer,
                    // together with the interface through which the chosen picture comes back to
                    // OnImageClick.
                    auto self = std::static_pointer_cast<TCtrlImageEditor>(shared_from_this());
                    ICtrlPopupImageJumpNotifRef notif(self, static_cast<ICtrlPopupImageJumpNotif*>(this));
                    TCtrlScreenBase::MainFrame()->popupAdd(
                        TCtrlPopupImageJump::New(cpijo_changeImage, notif, PanelPopUpImageJump));
                });
            });
        }
    }
    // Buttons of 60 with gaps of 10. Print mode shows five: 5 * 60 + 4 * 10 = 340; otherwise four:
    // 4 * 60 + 3 * 10 = 270. The max keeps the gap part at 0 for an empty bar.
    imageEditorMobileBtnBarCont->setFixedWidth(n * 60 + std::max(0, n - 1) * 10);
}

// Closes in a fixed order: an open crop is settled while effects and action widgets still exist, a
// rendering still waiting is dropped at once, then the widgets and connections go. The form itself
// stays, but its image area loses the editor, so later events do nothing.
void TCtrlImageEditor::OnClose()
{
    cropModeLeave();
    try {
        // An active timer means an edit, or the opening itself, has not yet dropped the cached
        // rendering. It is done now, because the timer is deleted below and the stale rendering
        // would otherwise remain.
        if (fImgTimer && fImgTimer->isActive())
            ImgTimerInvalidateImgTimer();
        if (imageEditorImageContainer)
            TCtrlScreenBase::MainFrame()->BitmapCacheCtrlDestroyed(imageEditorImageContainer);
    } catch (const std::exception& e) {
        // Logged and not passed on, so that the rest of the closing still takes place.
        LogError(QStringLiteral("TCtrlImageEditor.OnClose"), e);
    }
    for (TCtrlImageEditorActionBase* a : fActionsList)
        delete a;
    fActionsList.clear();
    // These pointers refer to actions just deleted through the list. They must be null, since the
    // layout and state methods take a non-null pointer for a living widget.
    fActionRotateCrop = nullptr;
    fActionRedEye = nullptr;
    fDuplicateImage = nullptr;
    fActionFitInFillIn = nullptr;
    fActionRotateFine = nullptr;
    fActionBrightness = nullptr;
    fActionLightness = nullptr;
    fActionUndoAll = nullptr;
    // Deleting the rows also takes out prints left at 0, so this must happen while the order and
    // the host can still be reached.
    tirageSelectionFree();
    delete fActionUndo;
    fActionUndo = nullptr;
    delete fActionApplyCrop;
    fActionApplyCrop = nullptr;
    delete fImgTimer;
    fImgTimer = nullptr;
    for (QPointer<QPushButton>* b : { &ButtonimageEditorMobileRotate, &ButtonimageEditorMobileCrop,
                                      &ButtonimageEditorMobileMoreTools, &ButtonimageEditorMobileAddPrint,
                                      &ButtonimageEditorMobileRotateCrop, &ButtonimageEditorMobileChangeImage }) {
        delete b->data();
        *b = nullptr;
    }
    for (auto& c : fConnections)
        QObject::disconnect(c);
    fConnections.clear();
    if (imageEditorImageContainer)
        imageEditorImageContainer->setEditor(nullptr);
    // Gives up the hold on the bitmap, so a later opening cannot paint this picture while another
    // one loads.
    fBmpCacheLastGood.reset();
    TCtrlScreenBase::MainFrame()->setWorkflowBreadCrumbVisible(fWorkflowBreadcrumbVisibleBck);
    TCtrlPopupHard::OnClose();
}

// -------------------------------------------------------------- layout

void TCtrlImageEditor::layersPlace()
{
    if (!imageEditorImageScreen || !imageEditorImageContainer || !imageEditorActionsLayer)
        return;
    const bool mobile = TCtrlScreenBase::MainFrame()->Zebdesign() == zebd_mobile;
    // The bar grows with buttons the style makes taller than the design, so
    // that they are never cut at the window's edge.
    int barHeight = kBtnBarHeight;
    if (imageEditorBtnBarLayout)
        for (QPushButton* b : imageEditorBtnBarLayout->findChildren<QPushButton*>())
            barHeight = std::max(barHeight, b->minimumSizeHint().height() + 12);
    const bool hidden = imageEditorPanelHideLeft
        && imageEditorPanelHideLeft->property("styleLookup").toString() == QLatin1String("buttoncarretrightright");
    // The columns and the bar stand beside the picture, not over it, so that
    // the whole print frame and its four handles can be reached; hiding the
    // columns gives the picture the whole width. In the mobile design the
    // tools open over the picture.
    if (QLayout* l = imageEditorImageScreen->layout()) {
        const QMargins m = mobile ? QMargins() : QMargins(hidden ? 0 : kColumnWidth, 0, hidden ? 0 : kColumnWidth,
                                                           barHeight);
        // Set only when they differ: new margins resize the image area, and its resize event calls
        // this method again. The test ends that round trip at the second pass.
        if (l->contentsMargins() != m)
            l->setContentsMargins(m);
    }
    const QRect area = mobile ? imageEditorImageContainer->geometry() : imageEditorImageScreen->rect();
    imageEditorActionsLayer->setGeometry(area);
    const int w = area.width();
    const int h = area.height();
    if (imageEditorBtnBar) {
        imageEditorBtnBar->setGeometry(0, h - barHeight, w, barHeight);
        // Between the columns when they are shown.
        const int side = (mobile || hidden) ? 0 : kColumnWidth;
        // At a width of 1600 with the columns shown, 1600 - 2 * 250 leaves 1100; the buttons take
        // 900 of it and start at 250 + (1100 - 900) / 2 = 350. In a narrower window they take all
        // the room there is.
        const int room = std::max(0, w - 2 * side);
        if (imageEditorBtnBarLayout)
            imageEditorBtnBarLayout->setGeometry(side + std::max(0, (room - 900) / 2), 0, std::min(900, room),
                                                 barHeight);
    }
    if (imageEditorActionsLayerLeft) {
        // Hidden, the column is not made invisible but moved out to x = -250. In the mobile design
        // a strip of 100 beside the column stays free, so the picture can still be pressed there.
        const QRect r = mobile ? QRect(0, 0, w - 100, h) : QRect(hidden ? -kColumnWidth : 0, 0, kColumnWidth, h);
        imageEditorActionsLayerLeft->setGeometry(r);
        int top = 0;
        if (imageEditorBtnGoBack && !imageEditorBtnGoBack->isHidden()) {
            imageEditorBtnGoBack->setGeometry(5, 10, r.width() - 10, 50);
            top = 70;
        }
        if (imageEditorImageActionsLayer)
            imageEditorImageActionsLayer->setGeometry(0, top + 10, r.width(), std::max(0, h - top - 10 - 90));
        if (imageEditorPanelHideLeft)
            // Half way down: clear of the frame's corner handles.
            imageEditorPanelHideLeft->setGeometry(r.x() + kColumnWidth, (h - barHeight - 50) / 2, 35, 50);
    }
    if (imageEditorActionsLayerRight) {
        // The mirror image of the left column: hidden, it starts at x = w just outside the layer,
        // and its caret button lies at w - 35, still inside.
        const QRect r = mobile ? QRect(100, 0, w - 100, h) : QRect(hidden ? w : w - kColumnWidth, 0, kColumnWidth, h);
        imageEditorActionsLayerRight->setGeometry(r);
        int bottom = h;
        if (imageEditorImageInfo && !imageEditorImageInfo->isHidden()) {
            // Its title and four lines, each a whole line of text high.
            const int infoHeight = 135;
            imageEditorImageInfo->setGeometry(0, h - 10 - infoHeight, r.width(), infoHeight);
            // The prints panel ends above the information box when that shows. With h = 800 the
            // box starts at 800 - 10 - 135 = 655, and the panel gets 655 - 10 - 20 = 625. In the
            // mobile design, without the box, it is 800 - 10 - 90 = 700.
            bottom = h - 10 - infoHeight;
        }
        const int topM = 10;
        const int bottomM = mobile ? 90 : 20;
        if (imageEditorPrintsActions)
            imageEditorPrintsActions->setGeometry(0, topM, r.width(), std::max(0, bottom - topM - bottomM));
        if (imageEditorPanelHideRight)
            imageEditorPanelHideRight->setGeometry(r.x() - 35, (h - barHeight - 50) / 2, 35, 50);
    }
    if (imageEditorImageActionsLayer && imageEditorBtnMoreActions) {
        const QRect r = imageEditorImageActionsLayer->rect();
        // The button sits at the foot of its panel, 40 high with 10 below it; actionsLayout keeps
        // that room free whenever there is more than one page.
        imageEditorBtnMoreActions->setGeometry(10, r.height() - 10 - 40, r.width() - 20, 40);
    }
    if (imageEditorPrintsActions && imageEditorBtnMoreSizes) {
        const QRect r = imageEditorPrintsActions->rect();
        imageEditorBtnMoreSizes->setGeometry(10, r.height() - 10 - 40, r.width() - 20, 40);
    }
    actionsLayerMaskUpdate();
}

// Cuts the layer down to the areas of its visible direct children, so presses elsewhere reach the
// picture under it. It has to run after each change of their geometry or visibility, or a control
// would be cut off or an empty spot would swallow presses.
void TCtrlImageEditor::actionsLayerMaskUpdate()
{
    if (!imageEditorActionsLayer)
        return;
    QRegion region;
    for (QWidget* c : imageEditorActionsLayer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isHidden())
            region += c->geometry();
    // Qt takes an empty region as no mask at all, and the whole layer would then catch the
    // presses. One pixel keeps it masked, for example in the mobile design after both columns are
    // closed.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    imageEditorActionsLayer->setMask(region);
    imageEditorActionsLayer->raise();
}

void TCtrlImageEditor::onImageAreaResize()
{
    // The crop frame is in coordinates of the old area and fits no longer, so an open crop is
    // dropped and not applied.
    cropModeCancel();
    layersPlace();
    actionsLayout();
    tirageSelectionLayout();
}

void TCtrlImageEditor::sidePanelsShow()
{
    sidePanelsLook(true);
}

void TCtrlImageEditor::sidePanelsHide()
{
    sidePanelsLook(false);
}

// The caret buttons of the side panels point outwards while the panels show
// (they hide them) and inwards while hidden.
void TCtrlImageEditor::sidePanelsLook(bool shown)
{
    if (imageEditorPanelHideLeft) {
        KioskSetStyleLookup(imageEditorPanelHideLeft,
                            shown ? QStringLiteral("buttoncarretleftright") : QStringLiteral("buttoncarretrightright"));
        imageEditorPanelHideLeft->setText(shown ? QStringLiteral("\u25C0") : QStringLiteral("\u25B6"));
    }
    if (imageEditorPanelHideRight) {
        KioskSetStyleLookup(imageEditorPanelHideRight,
                            shown ? QStringLiteral("buttoncarretrightleft") : QStringLiteral("buttoncarretleftleft"));
        imageEditorPanelHideRight->setText(shown ? QStringLiteral("\u25B6") : QStringLiteral("\u25C0"));
    }
    // Must come after the styles are set: layersPlace reads the left button's style to learn
    // whether the columns are hidden.
    layersPlace();
}

// Does nothing in the desktop design, so the common handlers can call it without asking for the
// design. It hides the two columns as well as the layer; otherwise the next tap on a tool button
// would find its column not hidden and close it instead of opening it.
void TCtrlImageEditor::mobileToolsHide()
{
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    if (!main || main->Zebdesign() != zebd_mobile)
        return;
    for (QWidget* w : { imageEditorActionsLayer.data(), imageEditorActionsLayerLeft.data(),
                        imageEditorActionsLayerRight.data() })
        if (w)
            w->hide();
}

// ------------------------------------------------------------- actions

void TCtrlImageEditor::actionsMake()
{
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    const bool mobile = main->Zebdesign() == zebd_mobile;
    QWidget* parent = imageEditorImageActionsLayer;
    const auto act = [this](void (TCtrlImageEditor::*h)()) {
        return [this, h](QObject*) { guarded([&] { (this->*h)(); }); };
    };
    // Undo and the apply button stay out of fActionsList because they do not take part in the
    // paging: Undo is on each page and the apply button shows in crop mode only. For the same
    // reason they are deleted on their own.
    fActionUndo = new TCtrlImageEditorActionButton(&T::Undo, svg("undo"), act(&TCtrlImageEditor::actionUndo), parent);
    fActionUndo->setObjectName(QStringLiteral("actionUndo"));
    fActionUndo->SetTopMargin(0);
    fActionApplyCrop =
        new TCtrlImageEditorActionButton(&T::ApplyCrop, svg("crop"), act(&TCtrlImageEditor::cropApply), parent);
    fActionApplyCrop->setObjectName(QStringLiteral("actionApplyCrop"));
    fActionApplyCrop->hide();

    const auto add = [&](TCtrlImageEditorActionBase* a, const char* name) {
        a->setObjectName(QLatin1String(name));
        // Hidden until actionsLayout has worked out which actions fit on the page.
        a->hide();
        fActionsList.push_back(a);
        return a;
    };
    // The mobile bar has its own button for this and for turning the frame, so the column does not
    // repeat them.
    if (!mobile)
        add(new TCtrlImageEditorActionButton(&T::Rotate, svg("rotate"), act(&TCtrlImageEditor::actionRotate), parent),
            "actionRotate");
    if (fPrintMode && !mobile)
        fActionRotateCrop = static_cast<TCtrlImageEditorActionButton*>(
            add(new TCtrlImageEditorActionButton(&T::RotateCrop, svg("rotate_crop"),
                                                 act(&TCtrlImageEditor::rotateCrop), parent),
                "actionRotateCrop"));
    if (fPrintMode)
        fActionFitInFillIn = static_cast<TCtrlImageEditorActionButton*>(add(
            new TCtrlImageEditorActionButton(&T::FitFill, svg("divers"), act(&TCtrlImageEditor::actionFitInFillIn),
                                             parent),
            "actionFitInFillIn"));
    if (fPrintMode)
        fDuplicateImage = static_cast<TCtrlImageEditorActionButton*>(add(
            new TCtrlImageEditorActionButton(&T::DuplicateImage, svg("image"),
                                             act(&TCtrlImageEditor::actionDuplicateImage), parent),
            "actionDuplicateImage"));
    if (fPrintMode && main->isZebfeatureOk(QStringLiteral("FixRedEye")))
        fActionRedEye = static_cast<TCtrlImageEditorActionButton*>(add(
            new TCtrlImageEditorActionButton(&T::FixRedEye, svg("red_eye"), act(&TCtrlImageEditor::actionRedEye),
                                             parent),
            "actionRedEye"));
    if (main->isZebfeatureOk(QStringLiteral("B&W")))
        add(new TCtrlImageEditorActionButton(&T::BlackWhite, svg("palette"),
                                             act(&TCtrlImageEditor::actionBlackAndWhite), parent),
            "actionBlackAndWhite");
    if (main->isZebfeatureOk(QStringLiteral("Sepia")))
        add(new TCtrlImageEditorActionButton(&T::Sepia, svg("palette"), act(&TCtrlImageEditor::actionSepia), parent),
            "actionSepia");

    // The slide shows the turn the other way round: its more button (larger
    // shown values) turns the picture by -1 degree.
    fActionRotateFine = static_cast<TCtrlImageEditorActionSlide*>(add(
        new TCtrlImageEditorActionSlide(
            &T::Rotate2, svg("rotate_fine"), false,
            [this](QObject*) { guarded([&] { actionRotateFine(1); }); },
            [this](QObject*) { guarded([&] { actionRotateFine(-1); }); },
            [this](QObject* s) {
                guarded([&] { actionRotateFineTyped(static_cast<TCtrlImageEditorActionSlide*>(s)->Value()); });
            },
            parent),
        "actionRotateFine"));
    fActionRotateFine->SetValueUnit(QStringLiteral("\u00B0"));
    fActionRotateFine->fValueMin = 0;
    fActionRotateFine->fValueMax = 359;
    // Fading is offered only outside print mode. Its value is a percentage from 0 to 100, while
    // the brightness below goes both ways from 0, from -100 to 100.
    if (!fPrintMode && main->isZebfeatureOk(QStringLiteral("Fade"))) {
        fActionLightness = static_cast<TCtrlImageEditorActionSlide*>(add(
            new TCtrlImageEditorActionSlide(
                &T::Fade, svg("palette"), true,
                [this](QObject*) { guarded([&] { actionFade(ImageEditorConst::FadeStepLess); }); },
                [this](QObject*) { guarded([&] { actionFade(ImageEditorConst::FadeStepMore); }); },
                [this](QObject* s) {
                    guarded([&] { actionFadeTyped(static_cast<TCtrlImageEditorActionSlide*>(s)->Value()); });
                },
                parent),
            "actionFade"));
        fActionLightness->SetValueUnit(QStringLiteral("%"));
        fActionLightness->fValueMin = 0;
        fActionLightness->fValueMax = 100;
    }
    if (main->isZebfeatureOk(QStringLiteral("Brightness"))) {
        fActionBrightness = static_cast<TCtrlImageEditorActionSlide*>(add(
            new TCtrlImageEditorActionSlide(
                &T::Brightness, svg("palette"), true,
                [this](QObject*) { guarded([&] { actionBrightness(ImageEditorConst::BrightnessStepLess); }); },
                [this](QObject*) { guarded([&] { actionBrightness(ImageEditorConst::BrightnessStepMore); }); },
                [this](QObject* s) {
                    guarded(
                        [&] { actionBrightnessTyped(static_cast<TCtrlImageEditorActionSlide*>(s)->Value()); });
                },
                parent),
            "actionBrightness"));
        fActionBrightness->SetValueUnit(QStringLiteral("%"));
        fActionBrightness->fValueMin = -100;
        fActionBrightness->fValueMax = 100;
    }
    // Added last, so it closes the last page of the column.
    fActionUndoAll = static_cast<TCtrlImageEditorActionButton*>(add(
        new TCtrlImageEditorActionButton(&T::UndoAll, svg("undo"), act(&TCtrlImageEditor::actionUndoAll), parent),
        "actionUndoAll"));
}

// Shows either the short column of crop mode or one page of the normal actions, with Undo on top
// in both cases. It returns early before actionsMake and after OnClose, when there is no Undo
// button.
void TCtrlImageEditor::actionsLayout()
{
    if (!imageEditorImageActionsLayer || !fActionUndo)
        return;
    const int pad = 10;
    const int width = imageEditorImageActionsLayer->width() - 2 * pad;
    fActionUndo->setGeometry(pad, pad, width, fActionUndo->height());
    fActionUndo->show();
    if (fInCropMode) {
        for (TCtrlImageEditorActionBase* a : fActionsList)
            a->hide();
        // The crop column is stacked by hand: Undo, then the frame's turn where it exists, then
        // the apply button 20 lower. These few need no paging, so the button for more actions is
        // hidden.
        double y = pad + fActionUndo->height();
        if (fActionRotateCrop && fPrintMode) {
            fActionRotateCrop->setGeometry(pad, int(y + fActionRotateCrop->TopMargin()), width,
                                           fActionRotateCrop->height());
            fActionRotateCrop->show();
            y += fActionRotateCrop->TopMargin() + fActionRotateCrop->height();
        }
        fActionApplyCrop->setGeometry(pad, int(y + 20), width, fActionApplyCrop->height());
        fActionApplyCrop->show();
        if (imageEditorBtnMoreActions)
            imageEditorBtnMoreActions->hide();
        return;
    }
    fActionApplyCrop->hide();
    const QRect r = imageEditorImageActionsLayer->rect();
    const double moreH = imageEditorBtnMoreActions ? imageEditorBtnMoreActions->height() : 0;
    std::vector<TColumnPageItem> items;
    for (TCtrlImageEditorActionBase* a : fActionsList)
        items.push_back({ double(a->TopMargin()), double(a->height()) });
    // The pager gets two lower limits, one above the button for more actions and one at the
    // panel's foot. In a panel 500 high, r.bottom() is 499, and with a button of 40 the limits are
    // 439 and 499.
    const TColumnPageResult res = TColumnPager::Layout(items, fActionsLeftIdx, pad + fActionUndo->height(),
                                                       r.bottom() - moreH - 20, r.bottom(), false);
    // The pager's start is stored back, so the next layout begins from a start that fits the
    // present size.
    fActionsLeftIdx = res.startIdx;
    fActionsLeftNextIdx = res.nextIdx;
    for (size_t i = 0; i < fActionsList.size(); ++i) {
        TCtrlImageEditorActionBase* a = fActionsList[i];
        if (res.visible[i]) {
            a->setGeometry(pad, int(res.top[i]), width, a->height());
            a->show();
        } else {
            a->hide();
        }
    }
    if (imageEditorBtnMoreActions)
        imageEditorBtnMoreActions->setVisible(res.moreVisible);
}

void TCtrlImageEditor::actionsMoreClick()
{
    // Moves to the page after the one shown; fActionsLeftNextIdx comes from the last
    // actionsLayout, so the column must have been laid out before.
    fActionsLeftIdx = TColumnPager::NextPage(fActionsLeftNextIdx);
    actionsLayout();
}

void TCtrlImageEditor::actionsStateUpdate()
{
    TImageEffects* fx = CurrentEffects();
    // In crop mode Undo stays enabled even with an empty history, because there it drops the crop
    // instead of taking back an edit.
    if (fActionUndo)
        fActionUndo->setEnabled(fx && (fx->CanUndo() || fInCropMode));
    if (fActionUndoAll)
        fActionUndoAll->setEnabled(fx && fx->CanUndo());
    // Duplicating needs at least one edit that can be undone; an unedited picture leaves the
    // button disabled.
    if (fDuplicateImage)
        fDuplicateImage->setEnabled(fx && fx->CanUndo());
    if (fActionRotateFine) {
        fActionRotateFine->setEnabled(fx != nullptr);
        // The slide does not show the stored angle itself: RotateSlideValue converts it, and
        // actionRotateFineTyped converts typed values back with AngleFromSlideValue.
        fActionRotateFine->SetValue(fx ? TImageEditorGeometry::RotateSlideValue(fx->Angle()) : 0);
    }
    if (fActionBrightness) {
        fActionBrightness->setEnabled(fx != nullptr);
        fActionBrightness->SetValue(fx ? fx->Brightness() : 0);
    }
    if (fActionLightness) {
        fActionLightness->setEnabled(fx != nullptr);
        fActionLightness->SetValue(fx ? fx->Lightness() : 0);
    }
    if (fActionRedEye) {
        fActionRedEye->setEnabled(fx != nullptr);
        fActionRedEye->SetText(fx && fx->RedEyes() ? &T::FixRedEyeON : &T::FixRedEye);
    }
}

// What follows a change of the effects: the repaint shows it at once through the painter's matrix,
// the timer postpones the costlier new rendering, the order is marked as changed and the host
// learns that the picture's size may differ.
void TCtrlImageEditor::editApplied()
{
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    actionsStateUpdate();
    imgTimerRestart();
    if (TPrintOrder* order = TCtrlScreenBase::MainFrame()->GetOrder())
        order->SetDirty();
    if (fEditorInfo)
        fEditorInfo->currentImageSizeChanged();
}

void TCtrlImageEditor::editAppliedInfo()
{
    editApplied();
    imageInfoUpdate();
}

void TCtrlImageEditor::framingFix()
{
    // The correction needs both the effects and a source picture. It compares the picture's size
    // with the size of the print, so it has to follow a change of angle, zoom, offset or frame and
    // come before the repaint.
    TImageWithEffects* d = CurrentData();
    if (!d || !d->Effects() || !d->ImageSource())
        return;
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    d->Effects()->framingCorrect(d->ImageSource()->ImageSize(), d->GetImageSizeInMm(main), d->ImageRotateIfBetter(),
                                 main->GetDebugMode());
}

// Restarting puts the rendering off while edits keep coming: edits at 0, 200 and 400 ms lead to a
// single one at 900 ms, 500 ms after the last.
void TCtrlImageEditor::imgTimerRestart()
{
    if (!fImgTimer)
        return;
    fImgTimer->stop();
    fImgTimer->setInterval(500);
    fImgTimer->start();
}

void TCtrlImageEditor::ImgTimerInvalidateImgTimer()
{
    // Stopping first makes the repeating timer fire just once per start, even if the work below
    // fails.
    if (fImgTimer)
        fImgTimer->stop();
    try {
        TImageWithEffects* d = CurrentData();
        if (!d)
            return;
        LogDebug(QStringLiteral("TCtrlImageEditor.ImgTimerInvalidateImgTimer called"));
        // Drops the cached renderings of this picture, so they are made again from the present
        // effects when next asked for.
        d->CacheInvalidate(nullptr);
        if (imageEditorImageContainer)
            imageEditorImageContainer->update();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TCtrlImageEditor.ImgTimerInvalidateImgTimer"), e);
    }
}

void TCtrlImageEditor::qtyChanged()
{
    TCtrlScreenBase::MainFrame()->orderChanged();
    if (fEditorInfo)
        fEditorInfo->currentImageQtyChanged();
}

void TCtrlImageEditor::imageDataSwitch(TImageWithEffects* data)
{
    // Choosing the picture already shown must not drop an open crop or the last bitmap.
    if (!fEditorInfo || data == fEditorInfo->getCurrentImageData())
        return;
    // Before the switch, because the crop belongs to the old picture and cancelling it still reads
    // the current effects.
    cropModeCancel();
    fEditorInfo->setCurrentImageData(data);
    // Without this the old picture would be painted in the new one's frame until the new bitmap is
    // loaded.
    fBmpCacheLastGood.reset();
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    actionsStateUpdate();
    imageInfoUpdate();
}

void TCtrlImageEditor::navButtonsUpdate()
{
    if (imageEditorBtnImgPrev)
        imageEditorBtnImgPrev->setEnabled(fEditorInfo && fEditorInfo->hasPreviousImageData());
    if (imageEditorBtnImgNext)
        imageEditorBtnImgNext->setEnabled(fEditorInfo && fEditorInfo->hasNextImageData());
}

// The quantity rows go first, while the host still points at the picture they belong to, because
// deleting them takes out prints left at 0. tirageSelectionLayout then finds no list and makes one
// for the new picture. The host must exist here; navButtonsUpdate disables the button without one.
void TCtrlImageEditor::imagePrevious()
{
    tirageSelectionFree();
    fEditorInfo->goPreviousImageData();
    fBmpCacheLastGood.reset();
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    navButtonsUpdate();
    tirageSelectionLayout();
    actionsStateUpdate();
    imageInfoUpdate();
}

void TCtrlImageEditor::imageNext()
{
    // Same order as in imagePrevious: the old picture's rows are deleted before the host moves on
    // and are made again afterwards.
    tirageSelectionFree();
    fEditorInfo->goNextImageData();
    fBmpCacheLastGood.reset();
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    navButtonsUpdate();
    tirageSelectionLayout();
    actionsStateUpdate();
    imageInfoUpdate();
}

// Fills the information box from the current picture. Without a source picture the captions stay
// and the values are emptied. A hidden box is skipped, so it must be called again when the box is
// shown.
void TCtrlImageEditor::imageInfoUpdate()
{
    if (!imageEditorImageInfo || imageEditorImageInfo->isHidden())
        return;
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    TImageWithEffects* d = CurrentData();
    const auto set = [this](const char* part, const QString& text) {
        if (auto* l = imageEditorImageInfo->findChild<QLabel*>(QLatin1String(part)))
            l->setText(text);
    };
    // The general title gives way to the product's short label when the current data is a print
    // with a product.
    QString title = T::ImageInformation.Text();
    if (auto* tir = dynamic_cast<TImageTirageData*>(d))
        if (tir->Product())
            title = tir->Product()->ProductShortLabel();
    set("title", title);
    TOrderImageBase* src = d ? d->ImageSource() : nullptr;
    set("imgName", src ? src->ImageLabel() : QString());
    set("labelImgName", T::Film.Text());
    set("imgDPI", src ? QString::number(d->GetImageDPI(main)) : QString());
    set("labelImgDPI", T::PPI.Text());
    // The quality in the panel's text colour, poor in red and good in
    // green; the style sheet chooses shades readable on the dark panel.
    QString q;
    QString quality;
    // No picture counts as iq_na, which leaves both the text and the style property empty.
    switch (src ? d->GetImageQuality(main) : TImageQuality::iq_na) {
    case TImageQuality::iq_na:
        break;
    case TImageQuality::iq_poor:
        q = T::Poor.Text();
        quality = QStringLiteral("poor");
        break;
    case TImageQuality::iq_average:
        q = T::Average.Text();
        quality = QStringLiteral("average");
        break;
    case TImageQuality::iq_good:
        q = T::Good.Text();
        quality = QStringLiteral("good");
        break;
    }
    set("imgQuality", q);
    if (auto* l = imageEditorImageInfo->findChild<QLabel*>(QStringLiteral("imgQuality"));
        l && l->property("quality").toString() != quality) {
        l->setProperty("quality", quality);
        // Qt does not look at a style sheet's property selectors again when a property changes.
        // Unpolishing and polishing makes the new colour appear, and the test above saves the work
        // while the quality stays the same.
        l->style()->unpolish(l);
        l->style()->polish(l);
    }
    set("labelImgQuality", T::Quality.Text());
    const QSizeF s = src ? src->ImageSize() : QSizeF();
    set("imgSize", src ? QStringLiteral("%1 x %2").arg(s.width(), 0, 'f', 0).arg(s.height(), 0, 'f', 0) : QString());
    set("labelImgSize", T::Size.Text());
}

// The handlers of the actions; each does nothing without current effects.

void TCtrlImageEditor::actionRotate()
{
    mobileToolsHide();
    // A quarter turn changes which part of the picture fills the print, so the framing is
    // corrected along with it.
    effectApply([](TImageEffects& fx) { fx.AngleAdd(-90); }, true);
}

// Changes the current effects (nothing without them), keeps the picture
// framed when asked, and shows the edit.
void TCtrlImageEditor::effectApply(const std::function<void(TImageEffects&)>& change, bool reframe)
{
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    // Change, correction and display must keep this order: the correction works on the changed
    // effects, and the repaint has to show the corrected framing.
    change(*fx);
    if (reframe)
        framingFix();
    editAppliedInfo();
}

// One button switches between showing the whole picture and filling the print. The framing is not
// corrected afterwards, since both modes set it themselves through the effects.
void TCtrlImageEditor::actionFitInFillIn()
{
    effectApply([](TImageEffects& fx) {
        if (fx.FitInMode())
            fx.FillIn();
        else
            fx.FitIn();
    });
}

// Unlike the other effects this one does not go through editApplied: it changes the button's
// caption and marks the order as changed, but starts no repaint and no new rendering.
void TCtrlImageEditor::actionRedEye()
{
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    fx->SetRedEyes(!fx->RedEyes());
    actionsStateUpdate();
    if (TPrintOrder* order = TCtrlScreenBase::MainFrame()->GetOrder())
        order->SetDirty();
}

void TCtrlImageEditor::actionBlackAndWhite()
{
    effectApply([](TImageEffects& fx) { fx.SetBlackAndWhite(!fx.BlackAndWhite()); });
}

void TCtrlImageEditor::actionSepia()
{
    effectApply([](TImageEffects& fx) { fx.SetSepia(!fx.Sepia()); });
}

void TCtrlImageEditor::actionRotateFine(float angleStep)
{
    effectApply([angleStep](TImageEffects& fx) { fx.AngleAdd(angleStep); }, true);
}

void TCtrlImageEditor::actionRotateFineTyped(float value)
{
    // The typed number is in the slide's direction and has to be converted back to an angle before
    // it is stored.
    effectApply([value](TImageEffects& fx) { fx.SetAngle(TImageEditorGeometry::AngleFromSlideValue(value)); }, true);
}

void TCtrlImageEditor::actionFade(float step)
{
    effectApply([step](TImageEffects& fx) { fx.LightnessAdd(step); });
}

void TCtrlImageEditor::actionFadeTyped(float value)
{
    effectApply([value](TImageEffects& fx) { fx.SetLightness(value); });
}

void TCtrlImageEditor::actionBrightness(float step)
{
    effectApply([step](TImageEffects& fx) { fx.BrightnessAdd(step); });
}

void TCtrlImageEditor::actionBrightnessTyped(float value)
{
    effectApply([value](TImageEffects& fx) { fx.SetBrightness(value); });
}

// In crop mode only the crop is dropped. Its dragging has not touched the effects yet, so taking
// back a step of the history as well would lose an earlier edit.
void TCtrlImageEditor::actionUndo()
{
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    if (fInCropMode)
        cropModeCancel();
    else if (fx->CanUndo())
        fx->Undo();
    editAppliedInfo();
}

void TCtrlImageEditor::actionUndoAll()
{
    effectApply([](TImageEffects& fx) { fx.Reset(); });
}

// Copies the current print, with its effects still to be edited further, inside the picture's
// group in the order and goes on with the copy. It does nothing when the current data is not a
// print or the picture has no group in the order.
void TCtrlImageEditor::actionDuplicateImage()
{
    auto* cur = dynamic_cast<TImageTirageData*>(CurrentData());
    if (!cur || !fEditorInfo)
        return;
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    TImageTirageGroupData* group = main->GetOrder()->ImagesSelectionneesTirageFind(fEditorInfo->getCurrentImage());
    if (!group)
        return;
    TImageTirageData* data = group->TirageDuplicate(main, cur);
    // The old rows go before the host switches to the copy; the layout at the end lists the prints
    // again, now with the copy first because it is the current one.
    tirageSelectionFree();
    fEditorInfo->currentImageDataChanged();
    imageDataSwitch(data);
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    navButtonsUpdate();
    tirageSelectionLayout();
}

// ------------------------------------------------------- image-jump popup

QString TCtrlImageEditor::PopupTitle(TCtrlPopupImageJumpOp)
{
    return LangTexts::Design::ChangePhoto.Text();
}

// Replaces the picture of a page's frame with the one chosen in the popup. The only operation
// handled is cpijo_changeImage; another one throws, and a null picture is ignored.
void TCtrlImageEditor::OnImageClick(QObject*, TCtrlPopupImageJumpOp op, IDragOrderImage* image)
{
    if (op != cpijo_changeImage)
        throw EToDo();
    if (!image)
        return;
    // Tells the popup's picture that its use has ended on each way out below, the early returns
    // and the exceptions included.
    struct TDropEnd {
        IDragOrderImage* img;
        ~TDropEnd() { img->DropUseEnd(); }
    } dropEnd { image };
    auto* frame = dynamic_cast<TCustomizedFrame*>(CurrentData());
    if (!frame)
        return;
    TOrderImageBase* img = image->DraggedImage();
    TProduct* product = frame->Page() ? frame->Page()->Product() : nullptr;
    if (!product)
        throw Exception(QStringLiteral("TCtrlImageEditor.OnImageClick: the frame has no product"));
    // The order refuses a picture known broken: the customer reads why.
    TOrderImageBase* used = product->ImageUsedAdd(img);
    if (!used)
        throw EUser(WidgetTexts::PhotoCannotBePrinted().Text({ img ? img->ImageLabel() : QString() }));
    // When the product took over this very object, it is detached from the popup's item so that it
    // does not have two holders. When the product answers with another object, the item keeps its
    // own.
    if (used == img)
        image->DraggedImageDetach(img);
    frame->SetImage(used);
    // Zoom, offset and colours were chosen for the old picture and make no sense for the new one.
    // The cached rendering is dropped afterwards, so it is made from the new picture and the reset
    // effects.
    if (frame->Effects())
        frame->Effects()->Reset();
    frame->CacheInvalidate(nullptr);
    if (fEditorInfo)
        fEditorInfo->currentImageSizeChanged();
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
}

// ---------------------------------------------------------------- preview

QSizeF TCtrlImageEditor::areaSize() const
{
    return imageEditorImageContainer ? QSizeF(imageEditorImageContainer->size()) : QSizeF();
}

QSizeF TCtrlImageEditor::printMm() const
{
    TImageWithEffects* d = CurrentData();
    return d ? d->GetImageSizeInMm(TCtrlScreenBase::MainFrame()) : QSizeF();
}

// An empty size without a source picture, so that callers need no null test of their own.
QSizeF TCtrlImageEditor::pictureSize() const
{
    TImageWithEffects* d = CurrentData();
    TOrderImageBase* img = d ? d->ImageSource() : nullptr;
    return img ? img->ImageSize() : QSizeF();
}

// Paints the picture twice through the same matrix, once darkened as a whole and once bright
// inside the frame, and moves the frame widgets to match. Outside crop mode it also sets
// fLastImgFrame, the rectangle that hit tests, moves and crops start from, so those depend on a
// paint having taken place.
void TCtrlImageEditor::imageEditorImageContainerPaint(QPainter& p)
{
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    TImageWithEffects* d = CurrentData();
    if (!d || !d->Effects() || !imageEditorImageContainer || !main)
        return;
    p.save();
    try {
        main->BitmapCacheCtrlStartUse(imageEditorImageContainer);
        // Ends the cache's use on an exception too. The destructor swallows errors, because an
        // exception leaving it while another one is under way would end the program.
        struct TEndUse {
            IMainFrame* main;
            QObject* ctrl;
            ~TEndUse()
            {
                try {
                    main->BitmapCacheCtrlEndUse(ctrl, true);
                } catch (...) {
                }
            }
        } endUse { main, imageEditorImageContainer };

        const QSizeF area = areaSize();
        const QSizeF mm = d->GetImageSizeInMm(main);
        // The whole picture with its colour effects, at most n x n: the
        // framing is the painter's matrix, never a new bitmap.
        const int n = int(std::lround(std::max(area.width(), area.height()) - ImageEditorConst::FrameSpace));
        IOrderBitmapRef bmp = n > 0 ? main->BitmapCache(d, n, n, TOrderBitmapMode::obm_sizeMaxNoRender) : nullptr;
        TThreadTaskQueueBase* queue = WorkflowData<TWorkflowDataSource>(main)->bitmapTaskQueue();
        // While the bitmap is still loading the last loaded one is painted, so the picture does
        // not flicker; the image area is passed along to be told when loading is done.
        if (bmp && bmp->IsBitmapLoaded(queue, imageEditorImageContainer, false))
            fBmpCacheLastGood = bmp;
        else
            bmp = fBmpCacheLastGood;
        QRectF frame;
        if (bmp) {
            const QImage pic = bmp->Bitmap();
            const TImageEditorPreviewPlacement pl = TImageEditorGeometry::PreviewPlacement(
                area, mm, QSizeF(pic.size()), d->ImageRotateIfBetter(), *d->Effects());
            frame = pl.frame;
            // In crop mode fLastImgFrame is the rectangle being dragged. Taking the computed frame
            // here would throw the customer's crop away at the next paint.
            if (!fInCropMode)
                fLastImgFrame = frame;
            // The whole picture darkened, then the part inside the frame
            // (the crop frame in crop mode) bright.
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The matrix is combined with the painter's own one instead of replacing it, so an
            // offset already set for the widget is kept.
            p.setTransform(pl.matrix, true);
            p.drawImage(pl.sourceRect, pic, pl.sourceRect);
            // Black at 165 of 255, about 65 percent. It is filled through the same matrix, so the
            // shade covers the picture exactly even when it is turned.
            p.fillRect(pl.sourceRect, QColor(0, 0, 0, 165));
            p.restore();
            // 2 smaller on each side, so the bright part ends inside the frame's border. In crop
            // mode the matrix stays as it was and only this clip follows the dragged frame.
            const QRectF bright = (fInCropMode ? fLastImgFrame : frame).adjusted(2, 2, -2, -2);
            p.save();
            p.setClipRect(bright);
            p.setTransform(pl.matrix, true);
            p.drawImage(pl.sourceRect, pic, pl.sourceRect);
            p.restore();
        } else {
            // With no bitmap at all the frame still shows, sized from the area and the print.
            // fLastImgFrame is left as it was.
            frame = TImageEditorGeometry::FrameRect(area, TImageEditorGeometry::FrameSize(area, mm, false));
        }
        if (!fInCropMode && imageEditorImageContainerFrame) {
            const QRect g = frame.toAlignedRect();
            // A paint that changes nothing moves no widget; the handles follow only when the frame
            // has moved.
            if (imageEditorImageContainerFrame->geometry() != g) {
                imageEditorImageContainerFrame->setGeometry(g);
                frameHandlesPlace();
            }
        }
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TCtrlImageEditor.imageEditorImageContainerPaint"), e);
    }
    p.restore();
}

// Centres each handle on a corner of the frame, in the area's coordinates. For a frame at (150,
// 100) of 900 x 500 the lower right handle is centred on (1050, 600).
void TCtrlImageEditor::frameHandlesPlace()
{
    if (!imageEditorImageContainerFrame)
        return;
    const QRect f = imageEditorImageContainerFrame->geometry();
    const int h = int(ImageEditorConst::HandleSize);
    const auto place = [h](QWidget* w, QPoint corner) {
        if (w)
            w->setGeometry(corner.x() - h / 2, corner.y() - h / 2, h, h);
    };
    place(imageEditorImageCornerLeftTop, f.topLeft());
    place(imageEditorImageCornerLeftBottom, QPoint(f.left(), f.top() + f.height()));
    // Left plus width, not QRect::right(), which is one less than the edge.
    place(imageEditorImageCornerRightBottom, QPoint(f.left() + f.width(), f.top() + f.height()));
    place(imageEditorImageCornerRightTop, QPoint(f.left() + f.width(), f.top()));
    // The centre mark lies in the frame's own coordinates: with the default 900 x 500 frame and
    // its size of 80 it goes to (410, 210).
    if (imageEditorImageCornerCenter)
        imageEditorImageCornerCenter->move((f.width() - imageEditorImageCornerCenter->width()) / 2,
                                           (f.height() - imageEditorImageCornerCenter->height()) / 2);
}

// --------------------------------------------------- direct manipulation

void TCtrlImageEditor::hitTestUpdate(QPointF p)
{
    const bool mobile = TCtrlScreenBase::MainFrame()->Zebdesign() == zebd_mobile;
    // In the mobile design the third argument is true only in crop mode, which is also the only
    // time navigationShow shows the handles there.
    fHitTest = TImageEditorGeometry::HitTest(fLastImgFrame, p, !mobile || fInCropMode, fInCropMode);
    if (!imageEditorImageContainer)
        return;
    switch (fHitTest) {
    case cieht_topLeft:
    case cieht_bottomRight:
        imageEditorImageContainer->setCursor(Qt::SizeFDiagCursor);
        break;
    case cieht_topRight:
    case cieht_bottomLeft:
        imageEditorImageContainer->setCursor(Qt::SizeBDiagCursor);
        break;
    case cieht_frame:
    case cieht_image:
        imageEditorImageContainer->setCursor(Qt::SizeAllCursor);
        break;
    case cieht_none:
        imageEditorImageContainer->setCursor(Qt::ArrowCursor);
        break;
    }
}

void TCtrlImageEditor::pointerDown(QPointF p)
{
    guarded([&] {
        mobileToolsHide();
        TImageEffects* fx = CurrentEffects();
        // A press while a drag is still marked as running means its end was missed. It is used to
        // clear that state, and the next press starts afresh.
        if (!fx || fmoveStarted) {
            fmoveStarted = false;
            return;
        }
        hitTestUpdate(p);
        fmoveStartPos = p;
        // The offset and the frame at the press are the fixed starting points of the drag.
        // cropApply later uses the same offset as the one the crop started from.
        fMoveOffsetStart = fx->Offset();
        fMouseDnImgFrame = fLastImgFrame;
        fmoveStarted = true;
    });
}

void TCtrlImageEditor::pointerMove(QPointF p)
{
    guarded([&] {
        // With no drag running a move only updates the hit test and the cursor. Should the picture
        // disappear during a drag, the drag ends here.
        if (!fmoveStarted || !CurrentEffects()) {
            fmoveStarted = false;
            hitTestUpdate(p);
            return;
        }
        // Measured from the press and not from the last move, so that rounding and limits do not
        // add up over a long drag.
        const double dx = p.x() - fmoveStartPos.x();
        const double dy = p.y() - fmoveStartPos.y();
        if (fHitTest == cieht_image) {
            imageMove(dx, dy);
        } else if (fHitTest != cieht_none) {
            // Every move works from the frame at the press.
            fLastImgFrame = fMouseDnImgFrame;
            cropFrameDrag(fHitTest, dx, dy);
        }
    });
}

// Ends the drag only. A crop stays open after the release, so that the customer can adjust the
// frame further before applying it.
void TCtrlImageEditor::pointerUp()
{
    fmoveStarted = false;
}

// Moves the picture under the fixed frame. The new offset is always worked out from the one at the
// press; when MoveOffset reports that it has no result, nothing changes. The information box is
// not refreshed, as it is after a zoom.
void TCtrlImageEditor::imageMove(double dx, double dy)
{
    TImageEffects* fx = CurrentEffects();
    QPointF offset;
    if (!fx || !TImageEditorGeometry::MoveOffset(fMoveOffsetStart, dx, dy, fLastImgFrame.size(), offset))
        return;
    fx->SetOffset(offset);
    framingFix();
    editApplied();
}

void TCtrlImageEditor::wheel(int delta, Qt::KeyboardModifiers mods)
{
    guarded([&] {
        TImageEffects* fx = CurrentEffects();
        if (!fx)
            return;
        // With Shift or Ctrl the wheel turns the picture, otherwise it zooms; both are followed by
        // the framing correction.
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier))
            fx->AngleAdd(TImageEditorGeometry::WheelAngleStep(delta));
        else
            fx->ZoomMultiply(TImageEditorGeometry::WheelZoomFactor(delta));
        framingFix();
        editAppliedInfo();
    });
}

void TCtrlImageEditor::pinch(QGestureEvent* e)
{
    guarded([&] {
        auto* g = static_cast<QPinchGesture*>(e->gesture(Qt::PinchGesture));
        TImageEffects* fx = CurrentEffects();
        if (!g || !fx)
            return;
        e->accept(g);
        // The first finger may already have started a drag as a press. Ending it keeps the move
        // and the pinch from changing the effects against each other.
        fmoveStarted = false;
        if (g->state() == Qt::GestureStarted) {
            // The angle at the start is kept, because Qt reports the rotation as a total since the
            // start of the gesture. Each update then sets the angle anew instead of adding to it.
            fPinch.Begin(fx->Angle());
            return;
        }
        if (g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled)
            return;
        const QPinchGesture::ChangeFlags changed = g->changeFlags();
        if (changed & QPinchGesture::RotationAngleChanged) {
            fx->SetAngle(fPinch.Angle(g->totalRotationAngle()));
            framingFix();
            editApplied();
        }
        if (changed & QPinchGesture::ScaleFactorChanged) {
            // Zooming multiplies the present zoom, so the gesture's total scale has to be turned
            // into a step first. A step of 1 would change nothing and is skipped.
            const double f = fPinch.ZoomStep(g->totalScaleFactor());
            if (f != 1) {
                fx->ZoomMultiply(float(f));
                framingFix();
                editAppliedInfo();
            }
        }
    });
}

// ------------------------------------------------------------- crop mode

void TCtrlImageEditor::navigationShow(bool visible)
{
    const bool mobile = TCtrlScreenBase::MainFrame()->Zebdesign() == zebd_mobile;
    if (!mobile) {
        for (QWidget* w : { static_cast<QWidget*>(imageEditorBtnImgPrev.data()),
                            static_cast<QWidget*>(imageEditorBtnImgNext.data()),
                            static_cast<QWidget*>(imageEditorBtnExit.data()) })
            if (w)
                w->setVisible(visible);
        if (fPrintMode && imageEditorPrintsActions)
            imageEditorPrintsActions->setVisible(visible);
    }
    if (imageEditorImageCornerCenter) {
        imageEditorImageCornerCenter->setProperty("opacity", visible ? 0.7 : 0.4);
        KioskSetStyleLookup(imageEditorImageCornerCenter,
                            visible ? QStringLiteral("panelImageEditorCenter") : QStringLiteral("panelImageEditorCenterDim"));
    }
    // The desktop design shows the handles all the time. The mobile one shows them in crop mode
    // only, that is when visible is false.
    for (QWidget* c : { imageEditorImageCornerLeftTop.data(), imageEditorImageCornerLeftBottom.data(),
                        imageEditorImageCornerRightBottom.data(), imageEditorImageCornerRightTop.data() })
        if (c)
            c->setVisible(mobile ? !visible : true);
    actionsLayerMaskUpdate();
}

void TCtrlImageEditor::cropModeStart()
{
    TImageEffects* fx = CurrentEffects();
    // Called on each move of a frame drag, so a crop already running must keep the state it began
    // with.
    if (!fx || fInCropMode)
        return;
    fInCropMode = true;
    // Separates a crop mode that was merely opened from one in which the frame was changed;
    // cropModeLeave applies only the latter.
    fInCropActivity = false;
    fBeforeCropImgFrame = fLastImgFrame;
    // The frame's orientation is kept here during the crop and written to the effects only by
    // cropApply, so cancelling has nothing to undo there.
    fInCropModeRotateFrame = fx->RotateFrame();
    actionsLayout();
    actionsStateUpdate();
    navigationShow(false);
}

// Puts back the frame from before the crop. The effects need no restoring, since a crop does not
// change them before it is applied.
void TCtrlImageEditor::cropModeCancel()
{
    if (!fInCropMode)
        return;
    // Cleared before actionsLayout and actionsStateUpdate, which choose the normal column and
    // Undo's state by it.
    fInCropMode = false;
    fLastImgFrame = fBeforeCropImgFrame;
    if (imageEditorImageContainerFrame) {
        imageEditorImageContainerFrame->setGeometry(fLastImgFrame.toAlignedRect());
        frameHandlesPlace();
    }
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
    actionsLayout();
    actionsStateUpdate();
    navigationShow(true);
}

// For the ways out of crop mode that say neither apply nor cancel, such as closing the editor:
// work already done on the frame is kept, an untouched frame is dropped.
void TCtrlImageEditor::cropModeLeave()
{
    if (!fInCropMode)
        return;
    if (fInCropActivity)
        cropApply();
    else
        cropModeCancel();
}

void TCtrlImageEditor::mobileCropClick()
{
    mobileToolsHide();
    if (fInCropMode)
        cropModeLeave();
    else
        cropModeStart();
}

// Drags the frame or one of its handles. The first move starts crop mode by itself, so the desktop
// design needs no button for it. The caller sets fLastImgFrame to the frame at the press
// beforehand, because dx and dy count from there.
void TCtrlImageEditor::cropFrameDrag(TCtrlImageEditorHitTest grab, double dx, double dy)
{
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    cropModeStart();
    fInCropActivity = true;
    const QSizeF a = areaSize();
    const double in = ImageEditorConst::CropInset;
    // The frame may not go closer to the area's edge than the inset, on all four sides.
    const QRectF area(in, in, a.width() - 2 * in, a.height() - 2 * in);
    fLastImgFrame = TImageEditorGeometry::CropFrameDrag(fLastImgFrame, grab, dx, dy, area, fBeforeCropImgFrame.size(),
                                                        fInCropModeRotateFrame != fx->RotateFrame());
    if (imageEditorImageContainerFrame) {
        imageEditorImageContainerFrame->setGeometry(fLastImgFrame.toAlignedRect());
        frameHandlesPlace();
    }
    if (imageEditorImageContainer)
        imageEditorImageContainer->update();
}

// Turns the print frame between upright and lying. Outside crop mode this is an ordinary edit of
// the effects; in crop mode only the crop's own rectangle turns.
void TCtrlImageEditor::rotateCrop()
{
    mobileToolsHide();
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    if (fInCropMode) {
        fInCropModeRotateFrame = !fInCropModeRotateFrame;
        fLastImgFrame = TImageEditorGeometry::RotateRect(fLastImgFrame);
        // A drag by nothing passes the turned rectangle through the limits of the area, marks the
        // crop as changed and repaints.
        cropFrameDrag(cieht_frame, 0, 0);
        return;
    }
    fx->SetRotateFrame(!fx->RotateFrame());
    framingFix();
    editAppliedInfo();
}

// The zoom for the present effects, as the base for the factor in cropApply. 1 without a picture,
// so that a multiplication by it changes nothing.
double TCtrlImageEditor::cropZoomCalc()
{
    TImageWithEffects* d = CurrentData();
    if (!d || !d->Effects())
        return 1;
    return TImageEditorGeometry::CropZoomCalc(areaSize(), printMm(), pictureSize(), d->ImageRotateIfBetter(),
                                              *d->Effects());
}

// Turns the dragged frame into zoom and offset, so that the part inside it fills the print's
// frame. The picture itself is not cut. The changes are made as one group in the effects.
void TCtrlImageEditor::cropApply()
{
    TImageEffects* fx = CurrentEffects();
    if (!fx)
        return;
    fx->GroupOpStart();
    try {
        // Has to be measured before the frame is turned and the fit mode is left, since both
        // change the effects it is calculated from. The second measure below follows them, and the
        // two together let the crop's factor make up for that change.
        const double zBefore = cropZoomCalc();
        const bool turned = fx->RotateFrame() != fInCropModeRotateFrame;
        if (turned)
            fx->SetRotateFrame(fInCropModeRotateFrame);
        if (fx->FitInMode())
            fx->FramingFree();
        const double zAfter = cropZoomCalc();
        const TImageEditorGeometry::TCropResult r = TImageEditorGeometry::CropApplyCalc(
            fBeforeCropImgFrame, fLastImgFrame, turned, zBefore, zAfter, fMoveOffsetStart);
        fx->ZoomMultiply(float(r.zoomFactor));
        fx->SetOffset(r.offset);
        framingFix();
    } catch (...) {
        // The group has to be closed on failure as well, or later edits would be added to it.
        fx->GroupOpEnd();
        throw;
    }
    fx->GroupOpEnd();
    editAppliedInfo();
    // Cleared before the coming repaint, which then computes the frame from the new effects and
    // stores it in fLastImgFrame again.
    fInCropMode = false;
    navigationShow(true);
    actionsLayout();
    actionsStateUpdate();
}

// ------------------------------------------------------- print quantities

void TCtrlImageEditor::tirageSelectionMake()
{
    if (!fPrintMode) {
        if (imageEditorPrintsActions)
            imageEditorPrintsActions->hide();
        return;
    }
    // A second list would be appended to the first and double the rows, so tirageSelectionFree
    // must come between two calls.
    if (fTirageListMade)
        throw Exception(QStringLiteral("TCtrlImageEditor.tirageSelectionMake: unexpected call"));
    fTirageListMade = true;
    IMainFrame* main = TCtrlScreenBase::MainFrame();
    TWorkflowDataProductPrint* print = WorkflowData<TWorkflowDataProductPrint>(main).get();
    TPrintOrder* order = main->GetOrder();
    std::vector<Tirage2*> formats;
    std::vector<TImageTirageData*> datas;
    // Prints are compared by their data, empty rows by their format. A picture with two prints of
    // one format therefore gets two rows, and no further empty row for that format.
    const auto hasFormat = [&](Tirage2* t) { return std::find(formats.begin(), formats.end(), t) != formats.end(); };
    const auto hasData = [&](TImageTirageData* d) { return std::find(datas.begin(), datas.end(), d) != datas.end(); };
    const auto add = [&](TImageTirageData* d, TTirageProduct* prod, Tirage2* tir) {
        fTirageSelList.push_back(new TCtrlImageEditorTirageQty(this, d, prod, tir));
        formats.push_back(tir);
        if (d)
            datas.push_back(d);
    };
    IArcList<TTirageProduct*> visit = print->currentPrintProductList();
    const auto inVisit = [&](TTirageProduct* p) { return visit && p && visit->Contains(p); };

    if (auto* cur = dynamic_cast<TImageTirageData*>(CurrentData()))
        add(cur, cur->Product(), cur->Product() ? cur->Product()->Tirage() : cur->TirageRecord());
    TOrderImageBase* img = fEditorInfo ? fEditorInfo->getCurrentImage() : nullptr;
    if (TImageTirageGroupData* group = img ? order->ImagesSelectionneesTirageFind(img) : nullptr) {
        // Two passes over the picture's prints: first those whose product is among the visited
        // ones, then the rest. hasData keeps the second pass from repeating the first.
        for (TImageTirageData* d : group->LstFormats())
            if (!hasData(d) && inVisit(d->Product()))
                add(d, d->Product(), d->Product()->Tirage());
        for (TImageTirageData* d : group->LstFormats())
            if (!hasData(d))
                add(d, d->Product(), d->Product() ? d->Product()->Tirage() : d->TirageRecord());
    }
    if (TTirageProduct* p = print->currentPrintProduct())
        if (!hasFormat(p->Tirage()))
            add(nullptr, p, p->Tirage());
    if (visit)
        for (int i = 0; i < visit->GetCount(); ++i) {
            TTirageProduct* p = visit->GetItem(i);
            if (p && !hasFormat(p->Tirage()))
                add(nullptr, p, p->Tirage());
        }
    IArcList<Tirage2*> offered = print->getPrintProductListNoFilter();
    if (offered) {
        // Offered formats that already have a product in the order come before those without one,
        // hence the two loops. The first skips formats without a product, and the second picks
        // them up.
        for (int i = 0; i < offered->GetCount(); ++i) {
            Tirage2* t = offered->GetItem(i);
            if (hasFormat(t))
                continue;
            if (TTirageProduct* p = order->TirageProductFind(t))
                add(nullptr, p, t);
        }
        for (int i = 0; i < offered->GetCount(); ++i) {
            Tirage2* t = offered->GetItem(i);
            if (!hasFormat(t))
                add(nullptr, nullptr, t);
        }
    }
    for (size_t i = 0; i < fTirageSelList.size(); ++i) {
        fTirageSelList[i]->setObjectName(QStringLiteral("tirageQty%1").arg(i));
        fTirageSelList[i]->hide();
    }
}

// Makes the rows when there are none, then shows one page of them. That is why freeing the list
// and calling this is enough to renew it for another picture.
void TCtrlImageEditor::tirageSelectionLayout()
{
    if (!fPrintMode) {
        if (imageEditorPrintsActions)
            imageEditorPrintsActions->hide();
        return;
    }
    if (!fTirageListMade)
        tirageSelectionMake();
    if (!imageEditorPrintsActions)
        return;
    const int pad = 10;
    const QRect r = imageEditorPrintsActions->rect();
    const double moreH = imageEditorBtnMoreSizes ? imageEditorBtnMoreSizes->height() : 0;
    std::vector<TColumnPageItem> items;
    for (TCtrlImageEditorTirageQty* row : fTirageSelList)
        items.push_back({ 10, double(row->height()) });
    // The sum and not QRect::bottom(), which is one less. In a panel 625 high with a button of 40
    // the limits are 625 - 40 - 20 = 565 above the button and 615 without it.
    const double bottom = r.y() + r.height();
    const TColumnPageResult res =
        TColumnPager::Layout(items, fTirageSelIdx, r.top() + pad, bottom - moreH - pad - 10, bottom - pad, true);
    fTirageSelIdx = res.startIdx;
    fTirageSelNextIdx = res.nextIdx;
    const int width = r.width() - 2 * pad;
    for (size_t i = 0; i < fTirageSelList.size(); ++i) {
        TCtrlImageEditorTirageQty* row = fTirageSelList[i];
        // The rows are created without a parent widget and join the panel at their first layout.
        if (!row->parentWidget())
            row->setParent(imageEditorPrintsActions);
        if (res.visible[i]) {
            row->setGeometry(pad, int(res.top[i]), width, row->height());
            row->show();
        } else {
            row->hide();
        }
    }
    if (imageEditorBtnMoreSizes) {
        imageEditorBtnMoreSizes->setVisible(res.moreVisible);
        // The rows joined the panel after the button and would otherwise lie over it.
        imageEditorBtnMoreSizes->raise();
    }
}

void TCtrlImageEditor::sizesMoreClick()
{
    fTirageSelIdx = TColumnPager::NextPage(fTirageSelNextIdx);
    tirageSelectionLayout();
}

void TCtrlImageEditor::tirageSelectionFree()
{
    std::vector<TCtrlImageEditorTirageQty*> rows;
    // The list is emptied before the rows are deleted, because deleting a row can take a print out
    // of the order. Code that runs meanwhile then finds an empty list and not a half-deleted one.
    rows.swap(fTirageSelList);
    fTirageListMade = false;
    for (TCtrlImageEditorTirageQty* row : rows)
        delete row; // each takes out its print left at 0
}
