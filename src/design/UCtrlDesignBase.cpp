/*
 * Builds and runs the screen on which a customer designs a printed product, and holds the
 * behaviour the product editors share. OnOpen builds the widgets and OnClose deletes them and
 * clears the pointers to them, so a null pointer elsewhere means that a widget is not on the
 * screen. A selection on a page canvas arrives in OnFrameSelected, which chooses the option
 * category and refills the tool column. An edit changes the selected frame and ends in
 * frameChanged, which redraws its canvas or, when the page is not shown, marks the order changed
 * and queues one repaint of the page strip. The selected frame, the current option category and
 * the current page index are the state these paths share.
 */
#include "UCtrlDesignBase.h"

#include "UFrameTyping.h"
#include "UZebguiOverview.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCaptionFit.h"
#include "UCtrlPopupChangeClipart.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "UImageEffects.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UOrderImage.h"
#include "UPageRendering.h"
#include "UTextLayout.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UQzFonts.h"
#include "UQzguiButton.h"
#include "UQzguiTouchScroll.h"
#include "UTextBloc.h"
#include "UThreadTaskQueue.h"
#include "UPopupPanel.h"
#include "UWorkflowDataProductBase.h"
#include "UWorkflowDataProductCard.h"
#include "UWorkflowDataSource.h"
#include "UQzguiVarSizeListViewExt.h"
#include "UZebguiColorPalette.h"
#include "UWidgetTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Height of the top bar at scale 1. OnResize multiplies it by the scale that
// TDesignRules::topBarScale returns; the breadcrumb buttons are as high as the bar and at least as
// wide as they are high.
constexpr int kBarHeight = 120;
// The column of the page commands at scale 1.
constexpr int kPagesCommandWidth = 190;
// A tool column row is 35 high and the next one starts 45 below its top, which leaves 10 free
// between two rows.
constexpr int kRowHeight = 35;
constexpr int kRowStep = 45;
// The value box or colour box at the right end of a text or border tools
// row, and the gap its caption keeps from it.
constexpr int kToolBoxWidth = 80;
constexpr int kToolBoxGap = 8;
// The right column is 300 wide with a padding of 10 on both sides, so the rows built into it are
// 300 - 2 * 10 = 280 wide.
constexpr int kColumnWidth = 300;
constexpr int kColumnPadding = 10;
constexpr int kOptionsWidth = kColumnWidth - 2 * kColumnPadding;
// The inline text editor covers the frame less the margin its picture keeps.
constexpr double kMemoMarginMm = TPageRenderTools::TextMarginMm;

// Follows the size of the page canvas an inline text editor sits on: each
// resize places the editor again. Owned by the editor.
class TMemoCanvasFollower : public QObject {
public:
    TMemoCanvasFollower(QWidget* editor, QWidget* canvas, std::function<void()> place)
        : QObject(editor), fCanvas(canvas), fPlace(std::move(place))
    {
        // The filter sits on the canvas while this object belongs to the editor, so either of the
        // two may be destroyed first. That is why the canvas is held in a QPointer and the
        // destructor tests it before taking the filter off.
        canvas->installEventFilter(this);
    }
    ~TMemoCanvasFollower() override
    {
        if (fCanvas)
            fCanvas->removeEventFilter(this);
    }

    // The editor no longer follows its canvas.
    static void Drop(QWidget* editor)
    {
        for (QObject* c : editor->children())
            if (auto* follower = dynamic_cast<TMemoCanvasFollower*>(c))
                delete follower;
    }

    // The queued call has this object as its context, so Qt drops it when the follower is deleted
    // before the event loop gets to it, as happens when textEditEnd runs right after a resize. The
    // event itself is not consumed: the canvas still handles its own resize.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Placed once the canvas has taken its new size and scale.
        if (o == fCanvas && e->type() == QEvent::Resize && fPlace)
            QMetaObject::invokeMethod(this, fPlace, Qt::QueuedConnection);
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<QWidget> fCanvas;
    std::function<void()> fPlace;
};

// A plain container that tells its owner when it was resized.
class TResizeLayout : public QWidget {
public:
    explicit TResizeLayout(QWidget* parent) : QWidget(parent) { }
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (onResize)
            onResize();
    }
};

// A scroll area that tells its owner when it was resized.
class TResizeScrollArea : public QScrollArea {
public:
    explicit TResizeScrollArea(QWidget* parent) : QScrollArea(parent) { }
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // The base class adapts its scroll bars and the position of its widget first, so the
        // callback works with the area's new state. The callback may be unset, hence the test.
        QScrollArea::resizeEvent(e);
        if (onResize)
            onResize();
    }
};

// Names a new widget and hands it back with its own type, so that creating, naming and storing it
// fit into one expression. Style rules can address the widget by this name.
template <class T>
T* named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// The width a text button of designWidth x height takes: its design width,
// grown by what its caption lacks inside the border and padding of the
// style in force (the kiosk's style sheet gives the editor's buttons a
// larger font than their design widths were made for).
int captionWidth(QPushButton* b, int designWidth, int height)
{
    // Polishing applies the style sheet now, so that the font and the padding measured below are
    // those the button will be drawn with and not the defaults of a fresh widget.
    b->ensurePolished();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = QRect(0, 0, designWidth, height);
    opt.text = b->text();
    const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    // With TextShowMnemonic the ampersand that marks a shortcut letter is not counted as a drawn
    // character.
    const int need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
    // The button grows by what is lacking and does not shrink. With a design width of 150 of which
    // the style leaves 130 for the contents, a caption of 160 gives 150 + 30 = 180, while a
    // caption of 100 keeps the 150.
    return designWidth + std::max(0, need - room);
}

// Calls relayout once the event loop has settled, after a watched widget's
// font or style changed: a size measured from a caption holds only for the
// font it was measured in, and a style sheet (the screen's scale, the zoom)
// may change it after the widget was placed.
class TRelayoutOnFontChange : public QObject {
public:
    TRelayoutOnFontChange(QObject* parent, std::function<void()> relayout)
        : QObject(parent)
        , fRelayout(std::move(relayout))
    {
    }
    void watch(QWidget* w) { w->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            later();
        return QObject::eventFilter(o, e);
    }

    // Once, when the event loop has settled.
    void later()
    {
        if (fPending)
            return;
        fPending = true;
        // The flag folds all changes that come before the timer fires into one relayout. It is
        // cleared before fRelayout runs, so a font set by the relayout itself schedules one more
        // round. The callback must therefore compare the fonts and do nothing once they are
        // unchanged, as the one in buildScreen does; otherwise the two would call each other
        // without end.
        QTimer::singleShot(0, this, [this] {
            fPending = false;
            fRelayout();
        });
    }

private:
    std::function<void()> fRelayout;
    bool fPending = false;
};

QPushButton* textButton(QWidget* parent, const QString& name, const QString& text, const QString& style)
{
    auto* b = named(new QPushButton(text, parent), name);
    KioskSetStyleLookup(b, style);
    // A click must not take the keyboard focus, or the inline text editor would lose it whenever a
    // tool or a page command is touched.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// TPanelPageFrame

TPanelPageFrame::TPanelPageFrame(TCtrlDesignBase* controller, QWidget* parent)
    : QFrame(parent), fController(controller)
{
    setObjectName(QStringLiteral("PanelPageFrame"));
    fCtrlCustomizedPage = new TZebguiCustomizedPage(this);
    fCtrlCustomizedPage->setObjectName(QStringLiteral("CtrlCustomizedPage"));
    fCtrlCustomizedPage->SetNotif(controller);
    fCtrlCustomizedPage->MagnetTargetCreate();
    fCtrlCustomizedPage->SetPagePlacement(TPagePlacement::PageCenter);
}

TPanelPageFrame::~TPanelPageFrame()
{
    // The canvas lets go of its page while the panel is still whole. As a child widget it is
    // itself destroyed only later, by the QWidget destructor.
    fCtrlCustomizedPage->SetCurrentPage(nullptr);
}

void TPanelPageFrame::SetCurrentPage(TCustomizedPageBase* page)
{
    fCtrlCustomizedPage->SetCurrentPage(page);
    // Has to follow the change of page: layoutCanvases shows or hides the canvas depending on
    // whether it has a page.
    partsLayout();
}

TCustomizedPageBase* TPanelPageFrame::GetCurrentPage() const
{
    return fCtrlCustomizedPage->CurrentPage();
}

// The largest size with the page's proportions that fits into the room given, without the style's
// margins, which LayoutPageAreaResize takes off before and adds again after. A page of 200 x 100
// in a room of 600 x 400 gives 600 x 300. Without a page, with a page that has no extent or with
// no room the result is 0 x 0.
QSizeF TPanelPageFrame::GetPagePanelSize(QSizeF available) const
{
    TCustomizedPageBase* page = GetCurrentPage();
    if (!page || page->PageWidth() <= 0 || page->PageHeight() <= 0 || available.isEmpty())
        return QSizeF(0, 0);
    return QSizeF(page->PageWidth(), page->PageHeight()).scaled(available, Qt::KeepAspectRatio);
}

void TPanelPageFrame::refreshPage()
{
    fCtrlCustomizedPage->update();
}

// The size is worked out again even when styleApply finds the style unchanged and returns early,
// because the page now shown may have other proportions than the last one under the same style.
void TPanelPageFrame::refreshStyle()
{
    styleApply(fController->pagePanelStyleLookup(this));
    fController->LayoutPageAreaRecalcSize();
}

// Null tells the caller that the page is not on this panel. frameChanged and pageChanged rely on
// that to choose between redrawing a canvas and only marking the order as changed.
TZebguiCustomizedPage* TPanelPageFrame::pageControlFromPage(TCustomizedPageBase* page) const
{
    return page && fCtrlCustomizedPage->CurrentPage() == page ? fCtrlCustomizedPage : nullptr;
}

// Refuses a frame of another page and leaves the selection as it was; setFrameSelected takes the
// false as the sign to go to that page first. Null clears the selection and succeeds on whatever
// page is shown.
bool TPanelPageFrame::SetCurrentFrame(TCustomizedFrame* frame)
{
    if (frame && frame->Page() != GetCurrentPage())
        return false;
    fCtrlCustomizedPage->SetFrameSelected(frame);
    return true;
}

bool TPanelPageFrame::SelectFirstFrame()
{
    return fCtrlCustomizedPage->SelectFirstFrame();
}

// The name is read from a widget property and not from a field of its own, so it is empty until a
// style has been set. changeEvent uses this to leave a panel without a style alone.
QString TPanelPageFrame::styleName() const
{
    return property("styleLookup").toString();
}

QString TPanelPageFrame::className() const
{
    return QString::fromLatin1(metaObject()->className());
}

// A part can die with the part it lies in, so the list holds QPointers, and an entry that has
// become null is skipped.
QWidget* TPanelPageFrame::stylePart(const QString& name) const
{
    for (const QPointer<QWidget>& w : fParts)
        if (w && w->objectName() == name)
            return w;
    return nullptr;
}

// Reads four numbers from 0 up, separated by white space, in the order left, top, right, bottom:
// "5 10 5 0" gives left 5, top 10, right 5, bottom 0. With a different count, a word that is no
// number or a negative value it returns false and leaves margins untouched. An empty text fails as
// well, which is how styleBuild and partsLayout recognise that the style has no such part.
bool TPanelPageFrame::marginsParse(const QString& text, QMarginsF& margins)
{
    const QStringList v = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() != 4)
        return false;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = v[i].toDouble(&ok);
        if (!ok || n[i] < 0)
            return false;
    }
    margins = QMarginsF(n[0], n[1], n[2], n[3]);
    return true;
}

// Swaps the parts of the old style for those of the new one: release the old parts, clear the
// margin texts, apply the style, then build parts from the margins it gave. With the same name and
// the parts in place there is nothing to do. Setting the style raises style change events on this
// panel; fInStyleApply keeps changeEvent from queueing a second rebuild for them.
void TPanelPageFrame::styleApply(const QString& name)
{
    if (name == styleName() && !fParts.empty())
        return;
    fInStyleApply = true;
    styleRelease();
    // A rule sets only what it names: the parts of the previous style must
    // not outlive it.
    fDrawLayoutMargins.clear();
    fDrawRectMargins.clear();
    if (name == styleName()) {
        // The margin texts have just been cleared and styleBuild reads them right after, so the
        // style is polished once more although its name stays the same.
        style()->unpolish(this);
        style()->polish(this);
    } else {
        KioskSetStyleLookup(this, name);
    }
    fInStyleApply = false;
    styleBuild();
}

// The canvases belong to the panel for as long as it lives, while the parts come and go with the
// style. A canvas left inside a part would be deleted with it, so each is first moved back to the
// panel, hidden until it is placed again.
void TPanelPageFrame::styleRelease()
{
    // The canvases leave the parts before these go.
    for (TZebguiCustomizedPage* c : findChildren<TZebguiCustomizedPage*>())
        if (c->parentWidget() != this) {
            c->hide();
            c->setParent(this);
        }
    // Parts are listed with the outer one before those inside it, so deleting drawRect destroys
    // the rectangles and layouts in it too. Their QPointers then read null, and deleting null does
    // nothing.
    for (QPointer<QWidget>& w : fParts)
        delete w.data();
    fParts.clear();
}

// Creates the parts the margin texts ask for. Valid drawRect margins give two halves side by side,
// each with a page layout inside, and win over drawlayout margins, which give a single page layout
// directly on the panel. With neither there is no page part, and the canvas stays on the panel
// itself.
void TPanelPageFrame::styleBuild()
{
    auto part = [this](QWidget* parent, const char* name) {
        auto* w = new QWidget(parent);
        w->setObjectName(QString::fromLatin1(name));
        // A part shows the style's look; the canvas in it takes the touches.
        w->setAttribute(Qt::WA_StyledBackground);
        fParts.emplace_back(w);
        w->show();
        return w;
    };
    // The texts of the style (shared with the overview tiles) have nothing
    // to say on a page being designed.
    for (const char* name : { "text", "description", "pricetext" }) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        fParts.emplace_back(l);
    }
    QMarginsF m;
    if (marginsParse(fDrawRectMargins, m)) {
        fDrawRectGlobal = part(this, "drawRect");
        fDrawRectGlobal->installEventFilter(this);
        fRectLeft = part(fDrawRectGlobal, "rectangleleft");
        fRectRight = part(fDrawRectGlobal, "rectangleright");
        fDrawLayout = part(fRectLeft, "drawlayout");
        fDrawLayoutRight = part(fRectRight, "drawlayoutRight");
    } else if (marginsParse(fDrawLayoutMargins, m)) {
        fDrawLayout = part(this, "drawlayout");
    }
    for (const char* name : { "text", "description", "pricetext" })
        if (QWidget* w = stylePart(QString::fromLatin1(name)))
            w->hide();
    // The geometry comes first: onPageApplyStyle puts the canvas into its part and measures the
    // margins from where that part lies.
    partsLayout();
    onPageApplyStyle();
}

void TPanelPageFrame::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    // The style sheet was replaced (the application's look): the parts
    // follow its rules. Rebuilt once the change has reached every widget:
    // the parts must not go while the application still walks them.
    if (e->type() == QEvent::StyleChange && !fInStyleApply && !fRestylePending && !styleName().isEmpty()) {
        // Several style changes before the event loop gets to the call lead to one rebuild. The
        // panel is the context of the call, so Qt drops it when the panel is destroyed first.
        fRestylePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fRestylePending = false;
                // These are the steps of styleApply, written out because styleApply itself would
                // return at once here: the name is unchanged and the parts still exist. Only the
                // rules behind the name are new.
                fInStyleApply = true;
                styleRelease();
                fDrawLayoutMargins.clear();
                fDrawRectMargins.clear();
                style()->unpolish(this);
                style()->polish(this);
                fInStyleApply = false;
                styleBuild();
            },
            Qt::QueuedConnection);
    }
}

bool TPanelPageFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fDrawRectGlobal && e->type() == QEvent::Resize)
        onDrawRectResize();
    return QFrame::eventFilter(watched, e);
}

// Splits drawRect down the middle and gives the odd pixel to the right half: a width of 301 gives
// a left half of 150 and a right half that starts at 150 and is 151 wide. Each page layout then
// fills its half. A layout that lies directly on the panel is left out, because partsLayout places
// it from its own margins.
void TPanelPageFrame::onDrawRectResize()
{
    if (!fDrawRectGlobal || !fRectLeft || !fRectRight)
        return;
    const int w = fDrawRectGlobal->width();
    const int h = fDrawRectGlobal->height();
    fRectLeft->setGeometry(0, 0, w / 2, h);
    fRectRight->setGeometry(w / 2, 0, w - w / 2, h);
    for (QWidget* l : { fDrawLayout.data(), fDrawLayoutRight.data() })
        if (l && l->parentWidget() != this)
            l->setGeometry(l->parentWidget()->rect());
}

// Places the outer part inside the style's margins, then the halves, then the canvases, since each
// is measured from the one before it.
void TPanelPageFrame::partsLayout()
{
    QMarginsF m;
    if (fDrawRectGlobal && marginsParse(fDrawRectMargins, m))
        fDrawRectGlobal->setGeometry(rect().marginsRemoved(m.toMargins()));
    else if (fDrawLayout && fDrawLayout->parentWidget() == this && marginsParse(fDrawLayoutMargins, m))
        fDrawLayout->setGeometry(rect().marginsRemoved(m.toMargins()));
    // Called directly as well as through the event filter, because setting the geometry sends no
    // resize event when the size stays the same, and Qt delays the event for a widget that is not
    // yet visible.
    onDrawRectResize();
    layoutCanvases();
}

// Moves a canvas into a part and fills it. Without a part the canvas is hidden and goes back to
// the panel, so that it does not depend on a part that may be deleted with the next style.
void TPanelPageFrame::canvasPlace(TZebguiCustomizedPage* canvas, QWidget* part)
{
    if (!part) {
        canvas->hide();
        if (canvas->parentWidget() != this)
            canvas->setParent(this);
        return;
    }
    if (canvas->parentWidget() != part)
        canvas->setParent(part);
    canvas->setGeometry(part->rect());
    // setParent hides a widget, so the visibility is set again as the last step; a canvas without
    // a page stays hidden.
    canvas->setVisible(canvas->CurrentPage() != nullptr);
}

// Stores the distance between the panel's edges and the page part under the style's name, where
// LayoutPageAreaResize looks it up to size the panel around a page. The controller is asked for a
// new size only when these margins differ from the ones it last used.
void TPanelPageFrame::marginsMemorize(QWidget* part)
{
    // Measured on the part once the panel has room for it; before its first
    // layout the part is where the style's margins put it.
    QMarginsF m;
    if (part->width() > 0 && part->height() > 0) {
        const QRect r(part->mapTo(this, QPoint(0, 0)), part->size());
        // QRect::right and bottom name the last pixel inside, hence the - 1. A part at (20, 10) of
        // 360 x 280 in a panel of 400 x 300 ends at 379 and 289, which leaves 400 - 379 - 1 = 20
        // on the right and 300 - 289 - 1 = 10 at the bottom.
        m = QMarginsF(r.left(), r.top(), width() - r.right() - 1, height() - r.bottom() - 1);
    } else if (!marginsParse(fDrawRectGlobal && (part == fDrawRectGlobal || fDrawRectGlobal->isAncestorOf(part)) ? fDrawRectMargins : fDrawLayoutMargins, m)) {
        m = QMarginsF();
    }
    TQzguiVarSizeListViewExtBase::setGlobalStyleInfo(styleName() + QStringLiteral(".ds"), m);
    if (m != fController->MarginPageFrameRect()) {
        LogDebugFmt(QStringLiteral("TPanelPageFrame(%s).onPageApplyStyle: margins changed"), { className() });
        fController->LayoutPageAreaRecalcSize();
    } else {
        LogDebugFmt(QStringLiteral("TPanelPageFrame(%s).onPageApplyStyle: margins ok"), { className() });
    }
}

void TPanelPageFrame::onPageApplyStyle()
{
    if (!fDrawLayout) {
        LogDebugFmt(QStringLiteral("TPanelPageFrame(%s).onPageApplyStyle: drawlayout not found !!"), { className() });
        return;
    }
    // The canvas is put into the part before the margins are stored, because storing them may
    // resize the panel at once, and layoutCanvases then expects to find the canvas in its part.
    canvasPlace(fCtrlCustomizedPage, fDrawLayout);
    marginsMemorize(fDrawLayout);
    if (!fDrawLayout->isVisibleTo(this)) {
        LogDebugFmt(QStringLiteral("TPanelPageFrame(%s).onPageApplyStyle: layout visible=false !!"), { className() });
        fDrawLayout->show();
    }
}

void TPanelPageFrame::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    partsLayout();
}

// A derived panel with more canvases lays them out by overriding this method, which partsLayout
// calls last on each change of page, size or style.
void TPanelPageFrame::layoutCanvases()
{
    // Without a page part the canvas stays on the panel itself.
    if (fCtrlCustomizedPage->parentWidget() == this && !fDrawLayout)
        fCtrlCustomizedPage->setGeometry(rect());
    else if (fDrawLayout && fCtrlCustomizedPage->parentWidget() == fDrawLayout) {
        fCtrlCustomizedPage->setGeometry(fDrawLayout->rect());
        fCtrlCustomizedPage->setVisible(fCtrlCustomizedPage->CurrentPage() != nullptr);
    }
}

// ---------------------------------------------------------------------------
// TCtrlDesignBase: opening and closing

TCtrlDesignBase::TCtrlDesignBase(IMainFrame* main, QWidget* stepTabItem) : TCtrlStepBase(main, stepTabItem) { }

TCtrlDesignBase::~TCtrlDesignBase()
{
    // A step closed by its window goes through OnClose; this is the safety
    // net of an editor dropped without it.
    if (fTaskOverviewRepaint)
        fTaskOverviewRepaint->CancelAsk(ttwm_wait);
    clipartFetchesCancel();
    // A memo that has a parent sits on a canvas, which means typing is under way; the mark for the
    // frame being typed in is withdrawn before the memo goes.
    if (fMemoText && fMemoText->parentWidget())
        TFrameTyping::Set(nullptr);
    // The memo is deleted before the containers. While it sits on a canvas it is their descendant
    // and would be deleted with them, leaving this pointer to be deleted a second time. The
    // containers may have gone with the step's tab already; their guarded pointers then read null.
    delete fMemoText;
    delete fLayoutOverviewNav.data();
    delete fLayoutContainer.data();
}

void TCtrlDesignBase::guarded(const std::function<void()>& f)
{
    GuardedCall(MainFrame(), f);
}

void TCtrlDesignBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    main->setWorkflowBreadCrumbVisible(false);
    fBorderChangePaused = false;
    buildScreen();
    // The tab may have its size already and then sends no resize event, so the first layout is
    // made by hand once the widgets exist.
    OnResize(StepTabItem());
    if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this())) {
        main->EventObserverRegister(self, moe_orderChanged);
        // Remembers that the registration took place, so that OnClose unregisters exactly once.
        fObserving = true;
    }
    stripFill();
}

// Builds from the outside in, because later parts use earlier ones: category buttons need their
// bar, the frame tools need the options list, and the page panel's refreshStyle calls back into
// LayoutPageAreaResize, which needs the page area and fPanelPageFrame. The mobile design gets no
// drag hint, picture strip or inline text editor, so code that uses these tests for null.
void TCtrlDesignBase::buildScreen()
{
    IMainFrame* main = MainFrame();
    QWidget* tab = StepTabItem();
    const bool mobile = main->Zebdesign() == zebd_mobile;

    // Top bar: breadcrumb buttons, the page strip and the page commands.
    // The two parts are shown once complete: a child added to a widget
    // already on screen would stay hidden.
    auto* nav = named(new QWidget(tab), QStringLiteral("LayoutOverviewNav"));
    fLayoutOverviewNav = nav;
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->setSpacing(10);
    fButtonBreadcrumbPrevious = textButton(nav, QStringLiteral("ButtonBreadcrumbPrevious"),
                                           LangTexts::Shell::GoBack.Text(), QStringLiteral("breadcrumbBtnPrev"));
    fButtonBreadcrumbPrevious->setFixedSize(captionWidth(fButtonBreadcrumbPrevious, kBarHeight, kBarHeight), kBarHeight);
    // The bar is the context object, so the connection ends when the bar is deleted in OnClose and
    // no click can reach the controller through it afterwards. The connections below follow the
    // same pattern with their own containers.
    QObject::connect(fButtonBreadcrumbPrevious, &QPushButton::clicked, nav,
                     [this] { guarded([this] { MainFrame()->goWorkflowPrevious(true); }); });
    navRow->addWidget(fButtonBreadcrumbPrevious);
    fHorzScrollBoxOverview = named(new QScrollArea(nav), QStringLiteral("HorzScrollBoxOverview"));
    KioskSetStyleLookup(fHorzScrollBoxOverview, QStringLiteral("HorzScrollBoxSmallStyle"));
    fHorzScrollBoxOverview->setWidgetResizable(true);
    fHorzScrollBoxOverview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fHorzScrollBoxOverview->setFrameShape(QFrame::NoFrame);
    navRow->addWidget(fHorzScrollBoxOverview, 1);
    fLayoutPagesCommand = named(new QWidget(nav), QStringLiteral("LayoutPagesCommand"));
    fLayoutPagesCommand->setFixedWidth(kPagesCommandWidth);
    {
        // Two full-width buttons, one above the other, each with its caption
        // inside: large enough for a finger and for the longest caption.
        fButtonPageAdd = textButton(fLayoutPagesCommand, QStringLiteral("ButtonPageAdd"),
                                    QStringLiteral("+  ") + LangTexts::Design::AddPage.Text(),
                                    QStringLiteral("btnfloatingwhitemore"));
        fButtonPageRemove = textButton(fLayoutPagesCommand, QStringLiteral("ButtonPageRemove"),
                                       QStringLiteral("\u2212  ") + LangTexts::Design::RemovePage.Text(),
                                       QStringLiteral("btnfloatingwhiteless"));
        // A first layout at scale 1; OnResize repeats it with the real height and scale of the
        // bar.
        pagesCommandLayout(kBarHeight, 1);
        auto* refit = new TRelayoutOnFontChange(fLayoutPagesCommand,
                                                [this] {
                                                    // Either caption may get a font of its own (a style
                                                    // sheet, a zoom step): the column is measured again
                                                    // whenever one differs from the font it was measured in.
                                                    if (fPagesCommandStale || fButtonPageAdd->font() != fPagesCommandFontAdd
                                                        || fButtonPageRemove->font() != fPagesCommandFontRemove)
                                                        pagesCommandLayout(fPagesCommandBarHeight, fPagesCommandScale);
                                                });
        refit->watch(fButtonPageAdd);
        refit->watch(fButtonPageRemove);
        // A font added to the process (the receipt's, say) may change how an
        // unchanged font draws a caption: measure again.
        QObject::connect(qApp, &QGuiApplication::fontDatabaseChanged, refit, [this, refit] {
            // The fonts compare equal in this case although their measurements may differ, so the
            // flag forces the new layout that the comparison alone would skip.
            fPagesCommandStale = true;
            refit->later();
        });
        QObject::connect(fButtonPageAdd, &QPushButton::clicked, nav, [this] { guarded([this] { ButtonPageAddClick(); }); });
        QObject::connect(fButtonPageRemove, &QPushButton::clicked, nav,
                         [this] { guarded([this] { ButtonPageRemoveClick(); }); });
    }
    navRow->addWidget(fLayoutPagesCommand);
    // Where completing the product leads back instead of on, the bar has no Next button and the
    // pointer stays null, which is why OnResize tests it.
    if (completeGoesForward()) {
        fButtonBreadcrumbNext = textButton(nav, QStringLiteral("ButtonBreadcrumbNext"),
                                           LangTexts::Shell::NextStep.Text(), QStringLiteral("breadcrumbBtnNext"));
        // The step's way on: the on-screen keyboard keeps it free while
        // the customer types into a text frame.
        fButtonBreadcrumbNext->setProperty("primary", true);
        fButtonBreadcrumbNext->setFixedSize(captionWidth(fButtonBreadcrumbNext, kBarHeight, kBarHeight), kBarHeight);
        QObject::connect(fButtonBreadcrumbNext, &QPushButton::clicked, nav,
                         [this] { guarded([this] { MainFrame()->goWorkflowNext(true); }); });
        navRow->addWidget(fButtonBreadcrumbNext);
    }

    // Body: the page container on the left, the tool column on the right.
    auto* container = named(new QWidget(tab), QStringLiteral("LayoutContainer"));
    fLayoutContainer = container;
    auto* body = new QHBoxLayout(container);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    fLayoutPageContainer = named(new QWidget(container), QStringLiteral("LayoutPageContainer"));
    auto* pageCol = new QVBoxLayout(fLayoutPageContainer);
    pageCol->setContentsMargins(10, 0, 10, 10);
    pageCol->setSpacing(0);
    body->addWidget(fLayoutPageContainer, 1);

    if (!mobile) {
        fTextDragDropInfo = named(new QLabel(LangTexts::Design::DragDropAddChangePhotos.Text(), fLayoutPageContainer),
                                  QStringLiteral("TextDragDropInfo"));
        fTextDragDropInfo->setAlignment(Qt::AlignCenter);
        fTextDragDropInfo->setFixedHeight(50);
        QFont f = fTextDragDropInfo->font();
        f.setPixelSize(30);
        fTextDragDropInfo->setFont(f);
        pageCol->addWidget(fTextDragDropInfo);
    }
    if (mobile && hasPageScrollMobile()) {
        // The phone shows a spread larger than its screen: the page area
        // scrolls sideways in a box as wide as the whole screen.
        pageCol->setContentsMargins(0, 0, 0, 10);
        auto* box = new TResizeScrollArea(fLayoutPageContainer);
        box->setObjectName(QStringLiteral("HorzScrollBoxPageMobile"));
        box->setFrameShape(QFrame::NoFrame);
        // The content keeps the width it is given instead of being fitted to the box; being wider
        // than the box is what makes it scroll.
        box->setWidgetResizable(false);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->onResize = [this] { guarded([this] { pageScrollMobileResize(); }); };
        TQzguiTouchScroll::Enable(box);
        fHorzScrollBoxPageMobile = box;
        fLayoutPageMobile = named(new QWidget(), QStringLiteral("LayoutPageMobile"));
        auto* inner = new QVBoxLayout(fLayoutPageMobile);
        inner->setContentsMargins(0, 10, 0, 10);
        box->setWidget(fLayoutPageMobile);
        pageCol->addWidget(box, 1);
    }
    auto* area = new TResizeLayout(fLayoutPageMobile ? fLayoutPageMobile : fLayoutPageContainer);
    area->setObjectName(QStringLiteral("LayoutPageArea"));
    // Resize events can come while the screen is still being built; LayoutPageAreaResize returns
    // as long as there is no page panel.
    area->onResize = [this] { guarded([this] { LayoutPageAreaResize(); }); };
    fLayoutPageArea = area;
    if (fLayoutPageMobile) {
        fLayoutPageMobile->layout()->addWidget(area);
    } else {
        pageCol->addSpacing(10);
        pageCol->addWidget(area, 1);
        pageCol->addSpacing(10);
    }

    // Mobile tool bar (two rows), shown in the mobile design only.
    fLayoutProductOptionsMobile = named(new QWidget(fLayoutPageContainer), QStringLiteral("LayoutProductOptionsMobile"));
    fLayoutProductOptionsMobile->setVisible(mobile);
    fLayoutProductOptionsMobile->setFixedHeight(55);
    fLayoutProductOptionsMobileMore = named(new QWidget(fLayoutProductOptionsMobile),
                                            QStringLiteral("LayoutProductOptionsMobileMore"));
    fLayoutProductOptionsMobileMore->hide();
    auto mobileButton = [this](QWidget* row, const QString& name, const QString& icon, const QString& text,
                               std::function<void()> click) {
        auto* b = named(new TFloatingButtonSubtitle(TDesignIcons::get(icon), QStringLiteral("btnfloatinglowsubtitle"), row),
                        name);
        b->setText(text);
        b->setFixedSize(70, 50);
        QObject::connect(b, &QPushButton::clicked, row, [this, click] { guarded(click); });
        return b;
    };
    QWidget* row1 = fLayoutProductOptionsMobile;
    QWidget* row2 = fLayoutProductOptionsMobileMore;
    if (mobile) {
        // The phone changes page from its tool bar: Back first, Next last.
        fButtonBack = mobileButton(row1, QStringLiteral("ButtonBack"), QStringLiteral("Chevron"),
                                   LangTexts::Design::PreviousPage.Text(), [this] { ButtonBackClick(); });
        auto* next = mobileButton(row1, QStringLiteral("ButtonNext"), QStringLiteral("Chevron"),
                                  LangTexts::Design::NextPage.Text(), [this] { ButtonNextClick(); });
        next->setImageRotation(180);
        fButtonNext = next;
    }
    fButtonChangeLayoutMobile = mobileButton(row1, QStringLiteral("ButtonChangeLayoutMobile"), QStringLiteral("ImgLayout"),
                                             LangTexts::Design::ChangeLayout.Text(), [this] { ButtonChangeLayoutMobileClick(); });
    fButtonAddTextMobile = mobileButton(row1, QStringLiteral("ButtonAddTextMobile"), QStringLiteral("Font"),
                                        LangTexts::Design::AddText.Text(), [this] { textAddOrEdit(); });
    fButtonMoreMobile = mobileButton(row1, QStringLiteral("ButtonMoreMobile"), QStringLiteral("EllipsisH"),
                                     LangTexts::Design::More.Text(), [this] {
                                         // The second row is a child of the first row's widget and
                                         // lies at y = 55 in it, so opening it means raising that
                                         // widget from 55 to 110, and closing it means going back.
                                         // The layout of the page column gives or takes the
                                         // difference from the page area above.
                                         const bool show = !fLayoutProductOptionsMobileMore->isVisible();
                                         fLayoutProductOptionsMobileMore->setVisible(show);
                                         fLayoutProductOptionsMobile->setFixedHeight(show ? 110 : 55);
                                     });
    fButtonChangeBackgroundMobile = mobileButton(row2, QStringLiteral("ButtonChangeBackgroundMobile"), QStringLiteral("Image"),
                                                 LangTexts::Design::ChangeBackground.Text(),
                                                 [this] { ButtonChangeBackgroundMobileClick(); });
    fButtonAddFrameMobile = mobileButton(row2, QStringLiteral("ButtonAddFrameMobile"), QStringLiteral("Image"),
                                         LangTexts::Design::AddFrame.Text(), [this] { frameAdd(); });
    fButtonAddClipartMobile = mobileButton(row2, QStringLiteral("ButtonAddClipartMobile"), QStringLiteral("Clipart"),
                                           LangTexts::Design::AddClipart2.Text(), [this] { clipartPopupOpen(); });
    fButtonAddPageMobile = mobileButton(row2, QStringLiteral("ButtonAddPageMobile"), QStringLiteral("More"),
                                        LangTexts::Design::AddPage2.Text(), [this] { ButtonAddPageMobileClick(); });
    fButtonRemovePageMobile = mobileButton(row2, QStringLiteral("ButtonRemovePageMobile"), QStringLiteral("Less"),
                                           LangTexts::Design::RemovePage2.Text(), [this] { ButtonRemovePageMobileClick(); });
    pageCol->addWidget(fLayoutProductOptionsMobile);

    // Product options bar with the paging controls.
    fLayoutProductOptions = named(new QWidget(fLayoutPageContainer), QStringLiteral("LayoutProductOptions"));
    fLayoutProductOptions->setFixedHeight(kRowHeight);
    fLayoutProductOptions->setVisible(!mobile);
    auto* opts = new QHBoxLayout(fLayoutProductOptions);
    opts->setContentsMargins(0, 0, 0, 0);
    opts->setSpacing(10);
    fButtonRemoveAll = textButton(fLayoutProductOptions, QStringLiteral("ButtonRemoveAll"),
                                  LangTexts::Design::RemoveAllPhotos.Text(), QStringLiteral("btnfloatinglow"));
    fButtonRemoveAll->setFixedWidth(captionWidth(fButtonRemoveAll, 150, kRowHeight));
    QObject::connect(fButtonRemoveAll, &QPushButton::clicked, fLayoutProductOptions,
                     [this] { guarded([this] { ButtonRemoveAllClick(); }); });
    opts->addWidget(fButtonRemoveAll);
    fButtonAutofill = textButton(fLayoutProductOptions, QStringLiteral("ButtonAutofill"),
                                 LangTexts::Design::Autofill.Text(), QStringLiteral("btnfloatinglow"));
    fButtonAutofill->setFixedWidth(captionWidth(fButtonAutofill, 100, kRowHeight));
    QObject::connect(fButtonAutofill, &QPushButton::clicked, fLayoutProductOptions,
                     [this] { guarded([this] { ButtonAutofillClick(); }); });
    opts->addWidget(fButtonAutofill);
    opts->addStretch(1);
    auto* paging = named(new QWidget(fLayoutProductOptions), QStringLiteral("LayoutPaging"));
    paging->setFixedWidth(290);
    auto* pagingRow = new QHBoxLayout(paging);
    pagingRow->setContentsMargins(0, 0, 0, 0);
    fTextPagging = named(new QLabel(paging), QStringLiteral("TextPagging"));
    fTextPagging->setAlignment(Qt::AlignCenter);
    fTextPagging->setFixedWidth(200);
    {
        QFont f = fTextPagging->font();
        f.setPixelSize(20);
        fTextPagging->setFont(f);
    }
    // A long page name ("front cover" in some languages) takes a smaller
    // step of the font.
    CaptionFitKeep(fTextPagging);
    if (!mobile) {
        fButtonBack = named(new TFloatingButtonImage(TDesignIcons::get(QStringLiteral("Chevron")),
                                                     QStringLiteral("btnfloatinglowimage"), paging),
                            QStringLiteral("ButtonBack"));
        fButtonBack->setFixedWidth(kRowHeight);
        auto* next = new TFloatingButtonImage(TDesignIcons::get(QStringLiteral("Chevron")),
                                              QStringLiteral("btnfloatinglowimage"), paging);
        next->setImageRotation(180);
        fButtonNext = named(next, QStringLiteral("ButtonNext"));
        fButtonNext->setFixedWidth(kRowHeight);
        pagingRow->addWidget(fButtonBack);
        pagingRow->addWidget(fTextPagging, 1);
        pagingRow->addWidget(fButtonNext);
        QObject::connect(fButtonNext, &QPushButton::clicked, paging, [this] { guarded([this] { ButtonNextClick(); }); });
        QObject::connect(fButtonBack, &QPushButton::clicked, paging, [this] { guarded([this] { ButtonBackClick(); }); });
    } else {
        // The label exists in the mobile design too, although the bar around it is hidden there,
        // so updatePagingText needs no special case.
        pagingRow->addWidget(fTextPagging, 1);
    }
    opts->addWidget(paging);
    opts->addStretch(1);
    pageCol->addWidget(fLayoutProductOptions);

    if (!mobile) {
        // The image strip: the add-photo buttons, then the product's pictures.
        fLayoutImages = named(new QWidget(fLayoutPageContainer), QStringLiteral("LayoutImages"));
        fLayoutImages->setFixedHeight(90);
        auto* strip = new QHBoxLayout(fLayoutImages);
        strip->setContentsMargins(0, 0, 0, 0);
        strip->setSpacing(10);
        auto* bar = named(new QWidget(fLayoutImages), QStringLiteral("LayoutImagesBtnBar"));
        fSVGImagePlusSign = named(new TFloatingButtonImage(TDesignIcons::get(QStringLiteral("More")),
                                                           QStringLiteral("btnfloatinglowimage"), bar),
                                  QStringLiteral("SVGImagePlusSign"));
        fButtonAddPhoto = textButton(bar, QStringLiteral("ButtonAddPhoto"), LangTexts::Design::AddPhotos.Text(),
                                     QStringLiteral("btnfloatingblack"));
        // The bar is as wide as "Add Photos" needs.
        const int addW = captionWidth(fButtonAddPhoto, 100, 40);
        bar->setFixedWidth(addW);
        fSVGImagePlusSign->setGeometry(0, 0, addW, 40);
        fButtonAddPhoto->setGeometry(0, 50, addW, 40);
        for (QPushButton* b : { fSVGImagePlusSign, fButtonAddPhoto }) {
            QObject::connect(b, &QPushButton::clicked, bar, [this] { guarded([this] { addPhotosClick(); }); });
        }
        strip->addWidget(bar);
        auto* list = new TQzguiVarSizeListViewImgForCtrlDesign(this);
        list->setParent(fLayoutImages);
        list->setObjectName(QStringLiteral("ListViewImages"));
        // Scrolled by the finger: the bar's height goes to the pictures.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // At home pictures dragged from the desktop onto the strip join the
        // product.
        if (main->Zebdesign() == zebd_home)
            list->dropImportEnable(false);
        fListViewImages = list;
        strip->addWidget(list, 1);
        pageCol->addSpacing(10);
        pageCol->addWidget(fLayoutImages);
    }
    // Created stopped; stripImageDrop starts it when a tapped picture has no frame to go to.
    fTimerGuiEffect = std::make_unique<QTimer>();
    QObject::connect(fTimerGuiEffect.get(), &QTimer::timeout, fTimerGuiEffect.get(),
                     [this] { guarded([this] { hintBlinkTick(); }); });

    // Right column: the options list, the category bar, the completion button.
    fPanelRightColumn = named(new QFrame(container), QStringLiteral("PanelRightColumn"));
    KioskSetStyleLookup(fPanelRightColumn, QStringLiteral("PanelRightColumnStyle1"));
    fPanelRightColumn->setFixedWidth(kColumnWidth);
    fPanelRightColumn->setVisible(!mobile);
    fRightColumnLayout = new QVBoxLayout(fPanelRightColumn);
    fRightColumnLayout->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    fRightColumnLayout->setSpacing(10);
    fLayoutOptionsList = named(new QWidget(fPanelRightColumn), QStringLiteral("LayoutOptionsList"));
    fRightColumnLayout->addWidget(fLayoutOptionsList, 1);
    fLayoutOptionsCategories = named(new QWidget(fPanelRightColumn), QStringLiteral("LayoutOptionsCategories"));
    new QVBoxLayout(fLayoutOptionsCategories);
    fLayoutOptionsCategories->layout()->setContentsMargins(25, 0, 25, 0);
    fRightColumnLayout->addWidget(fLayoutOptionsCategories);
    fButtonCompleteProduct = textButton(fPanelRightColumn, QStringLiteral("ButtonCompleteProduct"),
                                        QStringLiteral("ButtonCompleteProduct"), QStringLiteral("btnfloatingblack"));
    fButtonCompleteProduct->setFixedHeight(kRowHeight);
    CaptionFitKeep(fButtonCompleteProduct);
    QObject::connect(fButtonCompleteProduct, &QPushButton::clicked, fPanelRightColumn,
                     [this] { guarded([this] { ButtonCompleteProductClick(); }); });
    fRightColumnLayout->addWidget(fButtonCompleteProduct);
    body->addWidget(fPanelRightColumn);

    // Each category button is put in at the top of the bar, so the three added here end up as
    // clip-art, text, border from top to bottom. Categories that a product editor adds later stand
    // above them.
    fButtonOptionsCategoryBorder = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryBorder"),
                                                            LangTexts::Design::FrameEffects.Text(),
                                                            [this] { borderToolsShow(); });
    fButtonOptionsCategoryText = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryText"),
                                                          LangTexts::Design::TextEffects.Text(), [this] { textToolsShow(); });
    fButtonOptionsCategoryClipart = optionsCategoryButtonAdd(QStringLiteral("ButtonOptionsCategoryClipart"),
                                                             LangTexts::Design::AddClipart.Text(),
                                                             [this] { clipartToolsShow(); });

    buildFrameTools();
    // A factory call, so that an editor can supply a panel with more than one canvas. The member
    // must be set before refreshStyle, because that reaches LayoutPageAreaResize, which returns
    // without sizing anything while it is null.
    fPanelPageFrame = pagePanelCreate();
    fPanelPageFrame->setParent(fLayoutPageArea);
    fPanelPageFrame->show();
    fPanelPageFrame->refreshStyle();

    if (!mobile) {
        // Created without a parent on purpose. textEditStart puts the editor on a canvas and
        // textEditEnd takes it off again, so having a parent means that typing is under way;
        // several methods test exactly that. The mobile design has no inline editor and edits text
        // in a popup instead.
        fMemoText = named(new QTextEdit(), QStringLiteral("MemoFrameText"));
        KioskSetStyleLookup(fMemoText, QStringLiteral("MemoFrameTextStyle"));
        fMemoText->setLineWrapMode(QTextEdit::WidgetWidth);
        fMemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fMemoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fMemoText->setFrameShape(QFrame::NoFrame);
        fMemoText->setAttribute(Qt::WA_TranslucentBackground);
        fMemoText->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        QObject::connect(fMemoText, &QTextEdit::textChanged, fMemoText, [this] { memoTextTake(); });
    }
    nav->setVisible(!mobile);
    container->show();
}

// Stacks the two page buttons into the bar and finds a common width for them. At a bar height of
// 120 and scale 1 the gap is 8 and each button (120 - 8) / 2 = 56 high, so the second starts at 64
// and ends at 120. The width is at least 190, and more when a caption with 24 of padding on both
// sides needs it.
void TCtrlDesignBase::pagesCommandLayout(int barHeight, double scale)
{
    if (!fLayoutPagesCommand)
        return;
    fPagesCommandBarHeight = barHeight;
    fPagesCommandScale = scale;
    // The captions decide the width; the column never gets narrower than
    // its scaled design width.
    QFont f = fButtonPageAdd->font();
    // The lower limits keep the captions readable and touchable on a small screen. At scale 0.5
    // the font would be 17 * 0.5 = 8.5, rounded to 9, and is raised to 11, while the padding is
    // exactly at its limit of 12.
    f.setPixelSize(std::max(11, int(std::lround(17 * scale))));
    fButtonPageAdd->setFont(f);
    fButtonPageRemove->setFont(f);
    const QFontMetrics fm(f);
    const int pad = std::max(12, int(std::lround(24 * scale)));
    const int textW = std::max(fm.horizontalAdvance(fButtonPageAdd->text()),
                               fm.horizontalAdvance(fButtonPageRemove->text()));
    const int gap = std::max(4, int(std::lround(8 * scale)));
    // Each caption in the font it has (a style sheet's wins over the one
    // set here).
    fButtonPageAdd->ensurePolished();
    fButtonPageRemove->ensurePolished();
    const int lineH = std::max({ fm.height(), fButtonPageAdd->fontMetrics().height(),
                                 fButtonPageRemove->fontMetrics().height() });
    // A button is at least one text line plus 8 high, even if the two then reach below a very low
    // bar: the captions count more than the bar's height.
    const int h = std::max(lineH + 8, (barHeight - gap) / 2);
    // A style sheet's font wins over the one set here: the captions are
    // measured again in the font in force.
    const int designW = std::max(int(std::lround(kPagesCommandWidth * scale)), textW + 2 * pad);
    const int w = std::max(captionWidth(fButtonPageAdd, designW, h), captionWidth(fButtonPageRemove, designW, h));
    fLayoutPagesCommand->setFixedWidth(w);
    fButtonPageAdd->setGeometry(0, 0, w, h);
    fButtonPageRemove->setGeometry(0, h + gap, w, h);
    // The fonts these measurements hold for. The watcher set up in buildScreen compares them with
    // the fonts in force and asks for a new layout only when one has changed.
    fPagesCommandFontAdd = fButtonPageAdd->font();
    fPagesCommandFontRemove = fButtonPageRemove->font();
    fPagesCommandStale = false;
}

// Lays out the top bar and the body for the size of the step's tab, and on the phone the tool
// bar's two rows. It can be called before the screen is built or after it is gone, hence the first
// test.
void TCtrlDesignBase::OnResize(QWidget* parent)
{
    if (!fLayoutOverviewNav || !parent)
        return;
    const double w = parent->width();
    const double h = parent->height();
    const double s = TDesignRules::topBarScale(w, h, kBarHeight);
    // (The step's tab may not be on screen yet: what counts is whether the
    // part is hidden.)
    const int barH = !fLayoutOverviewNav->isHidden() ? int(std::lround(kBarHeight * s)) : 0;
    if (!fLayoutOverviewNav->isHidden()) {
        fLayoutOverviewNav->setGeometry(10, 10, std::max(0, int(w) - 20), barH);
        // The bar's content follows its scale.
        for (QPushButton* b : { fButtonBreadcrumbPrevious, fButtonBreadcrumbNext })
            if (b)
                b->setFixedSize(captionWidth(b, barH, barH), barH);
        pagesCommandLayout(barH, s);
    }
    // The bar has 10 above and 10 below it: at a height of 120 the body starts at 140. On the
    // phone the bar is hidden, barH is 0 and the body takes the whole tab.
    const int top = barH ? barH + 20 : 0;
    fLayoutContainer->setGeometry(0, top, int(w), std::max(0, int(h) - top));
    if (fLayoutProductOptionsMobile && !fLayoutProductOptionsMobile->isHidden()) {
        // Each row's visible buttons centred, 70 wide and 10 apart.
        auto place = [](const std::vector<QWidget*>& row, double width, int y) {
            // Hidden buttons take no place: the starts are computed for the number of buttons
            // shown, so the rest closes up and stays centred.
            std::vector<QWidget*> shown;
            for (auto* b : row)
                if (!b->isHidden())
                    shown.push_back(b);
            const auto starts = TDesignRules::mobileRowStarts(width, int(shown.size()));
            for (size_t i = 0; i < shown.size(); ++i)
                shown[i]->move(int(std::lround(starts[i])), y);
        };
        const double bw = fLayoutProductOptionsMobile->width();
        place({ fButtonBack, fButtonChangeLayoutMobile, fButtonAddTextMobile, fButtonMoreMobile, fButtonNext }, bw, 5);
        // The second row lies directly under the first inside the same widget, out of sight until
        // the More button raises the widget to 110.
        fLayoutProductOptionsMobileMore->setGeometry(0, 55, int(bw), 55);
        place({ fButtonChangeBackgroundMobile, fButtonAddFrameMobile, fButtonAddClipartMobile, fButtonAddPageMobile,
                fButtonRemovePageMobile },
              bw, 5);
    }
}

// Takes the screen down in the order its parts depend on each other. First whatever could still
// call in is stopped: timer, observer, queued repaint, clip-art fetches. Then the typed text is
// taken while its frame and canvas still exist, and the selection is cleared. Only after that are
// the widgets deleted and the pointers to them forgotten.
void TCtrlDesignBase::OnClose()
{
    hintBlinkStop();
    if (fObserving) {
        fObserving = false;
        if (auto self = std::dynamic_pointer_cast<IMainObserver>(shared_from_this()))
            MainFrame()->EventObserverUnregister(self, moe_orderChanged);
    }
    if (fTaskOverviewRepaint) {
        // Waits for the task instead of only asking it to stop, so that it is no longer running
        // while the strip it paints is taken down.
        fTaskOverviewRepaint->CancelAsk(ttwm_wait);
        fTaskOverviewRepaint.reset();
    }
    clipartFetchesCancel();
    if (fPanelPageFrame) {
        // The memo keeps the text typed so far.
        textEditEnd(fFrameSelected);
        fPanelPageFrame->SetCurrentFrame(nullptr);
    }
    fFrameSelected = nullptr;
    fOverviewCtrl = nullptr;
    // The popup is held weakly; if the customer has closed it already, there is nothing left to
    // close.
    if (auto popup = std::static_pointer_cast<TCtrlPopupChangeClipart>(fClipartPopup.lock()))
        popup->Close();
    fClipartPopup.reset();
    TCtrlStepBase::OnClose();
    if (fMemoText && fMemoText->parentWidget())
        TFrameTyping::Set(nullptr);
    // Deleted before the containers, because a memo still on a canvas would be deleted with them,
    // and this plain pointer would not notice.
    delete fMemoText;
    fMemoText = nullptr;
    delete fLayoutOverviewNav.data();
    delete fLayoutContainer.data();
    forgetScreen();
    // The clip-arts the grids showed; the pages keep those they took.
    fClipartList.reset();
    if (IMainFrame* main = MainFrame())
        main->setWorkflowBreadCrumbVisible(true);
}

// Clears the pointers to widgets that went with the two containers. Other methods test them for
// null to find out whether the screen is there, so a widget added to buildScreen and kept in a
// plain pointer needs a line here as well.
void TCtrlDesignBase::forgetScreen()
{
    fButtonBreadcrumbPrevious = nullptr;
    fHorzScrollBoxOverview = nullptr;
    fLayoutPagesCommand = nullptr;
    fButtonPageAdd = nullptr;
    fButtonPageRemove = nullptr;
    fButtonBreadcrumbNext = nullptr;
    fLayoutPageContainer = nullptr;
    fTextDragDropInfo = nullptr;
    fHorzScrollBoxPageMobile = nullptr;
    fLayoutPageMobile = nullptr;
    fLayoutImages = nullptr;
    fButtonAddPhoto = fSVGImagePlusSign = nullptr;
    fLayoutPageArea = nullptr;
    fPanelPageFrame = nullptr;
    fLayoutProductOptionsMobile = nullptr;
    fLayoutProductOptionsMobileMore = nullptr;
    fButtonAddTextMobile = fButtonMoreMobile = fButtonChangeLayoutMobile = nullptr;
    fButtonChangeBackgroundMobile = fButtonAddFrameMobile = fButtonAddClipartMobile = nullptr;
    fButtonAddPageMobile = fButtonRemovePageMobile = nullptr;
    fLayoutProductOptions = nullptr;
    fButtonRemoveAll = fButtonAutofill = nullptr;
    fTextPagging = nullptr;
    fButtonNext = fButtonBack = nullptr;
    fPanelRightColumn = nullptr;
    fButtonCompleteProduct = nullptr;
    fRightColumnLayout = nullptr;
    fLayoutOptionsList = nullptr;
    fLayoutOptionsCategories = nullptr;
    fButtonOptionsCategoryBorder = fButtonOptionsCategoryText = fButtonOptionsCategoryClipart = nullptr;
    fCategoryShows.clear();
    fCurrentOptionCategory = nullptr;
    // Comes last on purpose: with the options list and the column layout already null, no new list
    // is made and only the pointers to the tool controls are cleared. The method is virtual, so an
    // editor clears its own controls by the same call.
    optionsListReset();
}

// Null when there is no source data; clipartChosen then places a clip-art at once instead of
// fetching it in the background.
TThreadTaskQueueBase* TCtrlDesignBase::bitmapTaskQueue()
{
    auto src = WorkflowData<TWorkflowDataSource>();
    return src ? src->bitmapTaskQueue() : nullptr;
}

// ---------------------------------------------------------------------------
// Pages and selection

TCustomizedPageBase* TCtrlDesignBase::pageSelected()
{
    return fPanelPageFrame ? fPanelPageFrame->GetCurrentPage() : nullptr;
}

TZebguiCustomizedPage* TCtrlDesignBase::pageControlSelected()
{
    return pageControlFromPage(pageSelected());
}

TZebguiCustomizedPage* TCtrlDesignBase::pageControlFromPage(TCustomizedPageBase* page)
{
    return fPanelPageFrame ? fPanelPageFrame->pageControlFromPage(page) : nullptr;
}

// Selects through the panel and does not write fFrameSelected itself. The canvas is expected to
// report the new selection to OnFrameSelected before SetCurrentFrame returns; the last check
// raises if that did not happen. Without this order the tool column and the canvas could show
// different frames.
void TCtrlDesignBase::setFrameSelected(TCustomizedFrame* frame)
{
    if (frame == fFrameSelected)
        return;
    if (!fPanelPageFrame)
        throw Exception(QStringLiteral("TCtrlDesignBase.setFrameSelected: unexpected result"));
    if (frame) {
        // False means that the frame lies on a page not shown. After going to that page the
        // selection is tried once more, and a second refusal is an error.
        if (!fPanelPageFrame->SetCurrentFrame(frame)) {
            // Another page: show it first.
            if (frame->Page())
                goToPageNum(frame->Page()->PageNum());
            if (!fPanelPageFrame->SetCurrentFrame(frame))
                throw Exception(QStringLiteral("TCtrlDesignBase.setFrameSelected: unable to seek to frame"));
        }
    } else if (!fPanelPageFrame->SetCurrentFrame(nullptr)) {
        throw Exception(QStringLiteral("TCtrlDesignBase.setFrameSelected: unexpected result"));
    }
    if (fFrameSelected != frame)
        throw Exception(QStringLiteral("TCtrlDesignBase.setFrameSelected: unexpected result(2)"));
}

void TCtrlDesignBase::refreshPage()
{
    if (fPanelPageFrame)
        fPanelPageFrame->refreshPage();
}

// The strip is repainted as a whole, so no page needs to be named.
void TCtrlDesignBase::refreshPageAndOverview()
{
    refreshPage();
    OnPageInvalidated(nullptr);
}

TPanelPageFrame* TCtrlDesignBase::pagePanelCreate()
{
    return new TPanelPageFrame(this);
}

// Fits the page panel into the page area: take off the room kept free below and the style's
// margins, fit the page, add the margins again and centre. An area of 800 x 600 with margins of 20
// leaves 760 x 560; a page of 200 x 100 becomes 760 x 380 in it and the panel 800 x 420, placed at
// x = 0 and y = (600 - 420) / 2 = 90.
void TCtrlDesignBase::LayoutPageAreaResize()
{
    if (!fPanelPageFrame || !fLayoutPageArea)
        return;
    QSizeF a = fLayoutPageArea->size();
    a.rheight() -= fPageAreaBottomFree;
    // The style's margins around the page, as its panel measured them.
    const QMarginsF m = TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(fPanelPageFrame->styleName() + QStringLiteral(".ds"));
    // Kept so that marginsMemorize can tell whether newly measured margins differ from the ones
    // the panel was last sized with.
    fMarginPageFrameRect = m;
    LogDebugFmt(QStringLiteral("TCtrlDesignBase.LayoutPageAreaResize: margins=%.1f;%.1f;%.1f;%.1f"),
                { m.left(), m.right(), m.top(), m.bottom() });
    a.rwidth() -= m.left() + m.right();
    a.rheight() -= m.top() + m.bottom();
    if (fHorzScrollBoxPageMobile)
        a.rwidth() -= 20;
    // An area smaller than its margins gives negative sizes. These are raised to 0, for which
    // GetPagePanelSize answers 0 x 0, so the panel is left with its margins alone.
    const QSizeF p = fPanelPageFrame->GetPagePanelSize(a.expandedTo(QSizeF(0, 0)));
    const QSize s(int(std::lround(p.width() + m.left() + m.right())), int(std::lround(p.height() + m.top() + m.bottom())));
    // Centred in the page area (above the room kept free under it).
    fPanelPageFrame->setGeometry((fLayoutPageArea->width() - s.width()) / 2,
                                 int(std::lround((fLayoutPageArea->height() - fPageAreaBottomFree - s.height()) / 2)),
                                 s.width(), s.height());
}

// Scrolls just far enough to bring a control into view with 20 to spare. With a box from 100 to
// 500, a control starting at 60 scrolls back by 100 - 60 + 20 = 60 and then starts at 120; one
// ending at 560 scrolls on by 80 and then ends at 480. The left edge is tested first, so a control
// that sticks out on both sides shows its beginning. False means there is no control or no scroll
// box.
bool TCtrlDesignBase::pageScrollMobileShow(QWidget* control)
{
    if (!control)
        return false;
    if (!fHorzScrollBoxPageMobile)
        return false;
    QScrollBar* bar = fHorzScrollBoxPageMobile->horizontalScrollBar();
    const QWidget* box = fHorzScrollBoxPageMobile->viewport();
    const int boxLeft = box->mapToGlobal(QPoint(0, 0)).x();
    const int boxRight = boxLeft + box->width();
    const int left = control->mapToGlobal(QPoint(0, 0)).x();
    const int right = left + control->width();
    if (boxLeft > left)
        bar->setValue(bar->value() - (boxLeft - left + 20));
    else if (right > boxRight)
        bar->setValue(bar->value() + (right - boxRight + 20));
    return true;
}

// While the box is locked, a finger that drags something on the page does not scroll the page away
// under it. There is one box for the whole page area, so the canvas passed in does not matter;
// each lock needs its scrollUnlock.
void TCtrlDesignBase::scrollLock(TZebguiCustomizedPage*)
{
    if (fHorzScrollBoxPageMobile)
        TQzguiTouchScroll::SetTouchScrollLocked(fHorzScrollBoxPageMobile, true);
}

void TCtrlDesignBase::scrollUnlock(TZebguiCustomizedPage*)
{
    if (fHorzScrollBoxPageMobile)
        TQzguiTouchScroll::SetTouchScrollLocked(fHorzScrollBoxPageMobile, false);
}

void TCtrlDesignBase::LayoutPageAreaRecalcSize()
{
    LayoutPageAreaResize();
}

// The index is not limited here. singlePageShow disables the button at the last page, as it does
// Back at the first, and raises for an index out of range.
void TCtrlDesignBase::ButtonNextClick()
{
    goToPageIndex(fCurrentPageIndex + 1);
}

void TCtrlDesignBase::ButtonBackClick()
{
    goToPageIndex(fCurrentPageIndex - 1);
}

void TCtrlDesignBase::updatePagingText()
{
    if (fTextPagging)
        fTextPagging->setText(pageLabel(fCurrentPageIndex));
}

void TCtrlDesignBase::ButtonCompleteProductClick()
{
    if (completeGoesForward())
        MainFrame()->goWorkflowNext(true);
    else
        MainFrame()->goWorkflowPrevious(true);
}

// The default for commands that a product editor has to override before it can offer them. The
// exception is raised inside guarded when such a button is clicked.
static void toDo(const char* what)
{
    throw EToDo(QStringLiteral("TCtrlDesignBase.%1: not available").arg(QLatin1String(what)));
}

void TCtrlDesignBase::ButtonChangeLayoutMobileClick() { toDo("ButtonChangeLayoutMobileClick"); }
void TCtrlDesignBase::ButtonChangeBackgroundMobileClick() { toDo("ButtonChangeBackgroundMobileClick"); }
void TCtrlDesignBase::ButtonAddPageMobileClick() { toDo("ButtonAddPageMobileClick"); }
void TCtrlDesignBase::ButtonRemovePageMobileClick() { toDo("ButtonRemovePageMobileClick"); }
void TCtrlDesignBase::ButtonRemoveAllClick() { toDo("ButtonRemoveAllClick"); }
void TCtrlDesignBase::ButtonAutofillClick() { toDo("ButtonAutofillClick"); }
void TCtrlDesignBase::ButtonPageAddClick() { toDo("ButtonPageAddClick"); }
void TCtrlDesignBase::ButtonPageRemoveClick() { toDo("ButtonPageRemoveClick"); }

// Text and frames can be added only while a page is shown and that page is customizable.
bool TCtrlDesignBase::canAddText()
{
    TCustomizedPageBase* p = pageSelected();
    return p && p->IsCustomizable();
}

bool TCtrlDesignBase::canAddFrame()
{
    return canAddText();
}

// Finds the next (dir 1) or previous (dir -1) frame that holds a valid customer picture, starting
// beside the selected one and going on through the neighbouring pages. With the third of three
// frames selected and dir 1, the position 3 is past the end, so the search goes on at frame 0 of
// the page with the next number. It returns null when nothing is selected or the pages run out.
TCustomizedFrame* TCtrlDesignBase::customizableFrameStep(int dir)
{
    TCustomizedFrame* f = fFrameSelected;
    if (!f || !f->Page())
        return nullptr;
    const char* what = dir > 0 ? "TCtrlDesignBase.nextCustomizableFrame: unexpected result"
                               : "TCtrlDesignBase.previousCustomizableFrame: unexpected result";
    TCustomizedPageBase* page = f->Page();
    int pos = page->CustomizedFrameList().IndexOf(f);
    // The selected frame must be in the list of the page it names; if it is not, the model is
    // inconsistent and the search has no starting point.
    if (pos < 0)
        throw Exception(QString::fromLatin1(what));
    pos += dir;
    while (page) {
        const auto& list = page->CustomizedFrameList();
        for (; pos >= 0 && pos < list.Count(); pos += dir) {
            TCustomizedFrame* c = list[pos];
            if (c->isImageCustomizable() && c->Image() && c->Image()->IsImageValid())
                return c;
        }
        page = pageByNum(page->PageNum() + dir);
        // Backwards the next page is entered at its last frame. On a page without frames this
        // gives -1, the inner loop does not run, and the search moves on to the page after it.
        if (page)
            pos = dir > 0 ? 0 : page->CustomizedFrameList().Count() - 1;
    }
    return nullptr;
}

TCustomizedFrame* TCtrlDesignBase::nextCustomizableFrame()
{
    return customizableFrameStep(1);
}

TCustomizedFrame* TCtrlDesignBase::previousCustomizableFrame()
{
    return customizableFrameStep(-1);
}

// ---------------------------------------------------------------------------
// Changes of the order model

void TCtrlDesignBase::frameChanged(TCustomizedFrame* frame)
{
    if (!frame)
        return;
    // The cached picture is dropped first, so that whatever draws the frame next, canvas or page
    // strip, draws its new state.
    frame->CacheInvalidate(nullptr);
    if (TZebguiCustomizedPage* canvas = pageControlFromPage(frame->Page())) {
        canvas->contentAndOrderChanged();
        // The column shows values and button states of this very frame, so it is filled again. The
        // text and border categories hold back the change signals of their own controls while
        // being filled, so this does not come back here as a new edit.
        if (frame == fFrameSelected) {
            if (fCurrentOptionCategory)
                categoryRefresh();
            else
                buildFrameTools();
        }
    } else {
        // No canvas shows the page, so nothing would report the change on its own: the order is
        // marked here and the strip is asked to repaint.
        MainFrame()->orderChanged();
        OnPageInvalidated(frame->Page());
    }
}

void TCtrlDesignBase::pageChanged(TCustomizedPageBase* page)
{
    if (!page)
        return;
    page->CacheInvalidate(nullptr);
    if (TZebguiCustomizedPage* canvas = pageControlFromPage(page)) {
        canvas->contentAndOrderChanged();
    } else {
        MainFrame()->orderChanged();
        OnPageInvalidated(page);
    }
}

// To be called before a frame leaves its page, so that fFrameSelected does not go on pointing to a
// frame that is no longer there.
void TCtrlDesignBase::frameRemoving(TCustomizedFrame* frame)
{
    if (frame && frame == fFrameSelected)
        setFrameSelected(nullptr);
}

// Deselects the frame and only then deletes it from the page's list. A frame that is not in the
// list is left alone. No change is reported here; that is up to the caller.
void TCtrlDesignBase::frameRemove(TCustomizedPageBase* page, TCustomizedFrame* frame)
{
    const int i = page->CustomizedFrameList().IndexOf(frame);
    if (i < 0)
        return;
    frameRemoving(frame);
    page->CustomizedFrameList().Delete(i);
}

bool TCtrlDesignBase::overviewRepaintPending() const
{
    return fTaskOverviewRepaint && fTaskOverviewRepaint->IsWaitingForExec() && !fTaskOverviewRepaint->IsDone();
}

void TCtrlDesignBase::OnPageInvalidated(TCustomizedPageBase*)
{
    if (!fOverviewCtrl || overviewRepaintPending())
        return;
    // Any number of invalidations before the queue runs cost one repaint.
    QPointer<QWidget> strip = fOverviewCtrl;
    // The task holds the strip through a QPointer, so a strip destroyed before the queue gets to
    // the task is simply skipped.
    fTaskOverviewRepaint = MainFrame()->GuiQueueAddCall(
        [strip] {
            if (strip)
                strip->update();
        },
        false, nullptr);
}

// ---------------------------------------------------------------------------
// Selection and the tool column

void TCtrlDesignBase::OnFrameSelected(TCustomizedFrame* frame)
{
    // The selection is recorded even when there are no category buttons, because setFrameSelected
    // checks it; the tool column is only touched when they exist.
    fFrameSelected = frame;
    if (!fButtonOptionsCategoryText)
        return;
    // Has to come before the choice below, which asks whether the current category's button is
    // still enabled for the new frame.
    categoryButtonsUpdate();
    if (frame && frame->isText()) {
        fCurrentOptionCategory = fButtonOptionsCategoryText;
        fButtonOptionsCategoryText->setText(LangTexts::Design::TextEffects.Text());
    } else {
        // A frame that is not text keeps the open category when it still applies, so going from
        // picture to picture with the border tools open leaves them open. The text category, or
        // one whose button is now disabled, gives way to the frame tools.
        if (fCurrentOptionCategory == fButtonOptionsCategoryText || !fCurrentOptionCategory
            || !fCurrentOptionCategory->isEnabled())
            fCurrentOptionCategory = nullptr;
        fButtonOptionsCategoryText->setText(LangTexts::Design::AddTextFrame.Text());
    }
    categoryRefresh();
}

// Besides asking the frame, this answers no while fBorderChangePaused is set. Code that sets the
// border controls itself relies on that: their change signals still fire, but the handlers return
// here instead of changing the border.
bool TCtrlDesignBase::borderEditable()
{
    return fFrameSelected && !fBorderChangePaused && fFrameSelected->isBorderEditable();
}

void TCtrlDesignBase::categoryButtonsUpdate()
{
    if (fButtonOptionsCategoryBorder)
        fButtonOptionsCategoryBorder->setEnabled(fFrameSelected && fFrameSelected->isBorderEditable());
    if (fButtonOptionsCategoryText)
        fButtonOptionsCategoryText->setEnabled(canAddText());
    if (fButtonOptionsCategoryClipart)
        fButtonOptionsCategoryClipart->setEnabled(true);
}

QPushButton* TCtrlDesignBase::optionsCategoryButtonAdd(const QString& name, const QString& text,
                                                       std::function<void()> show)
{
    auto* b = textButton(fLayoutOptionsCategories, name, text, QStringLiteral("btnfloatinglow"));
    b->setFixedHeight(kRowHeight);
    // A long-worded language takes a smaller step of the font, not a cut.
    CaptionFitKeep(b);
    // buildScreen gave the bar a QVBoxLayout, which the cast relies on. Index 0 puts the newest
    // category on top.
    static_cast<QVBoxLayout*>(fLayoutOptionsCategories->layout())->insertWidget(0, b);
    // Product editors add their categories while the screen may be shown.
    b->show();
    // The button and the function that fills the column for it are kept as a pair; categoryToggle
    // finds the function by the button.
    fCategoryShows.emplace_back(b, std::move(show));
    QObject::connect(b, &QPushButton::clicked, b, [this, b] { guarded([this, b] { categoryToggle(b, true); }); });
    return b;
}

static void boldText(QPushButton* b, bool bold)
{
    QFont f = b->font();
    f.setBold(bold);
    b->setFont(f);
}

// Opens a category's tools in the column. A click on the category already open closes it and
// brings back the frame tools. categoryRefresh calls with fromUser false, which fills the open
// category again and neither closes it nor adds anything to the page.
void TCtrlDesignBase::categoryToggle(QPushButton* button, bool fromUser)
{
    if (button == fCurrentOptionCategory && fromUser) {
        boldText(button, false);
        fCurrentOptionCategory = nullptr;
        buildFrameTools();
        return;
    }
    for (auto& [b, show] : fCategoryShows)
        boldText(b, b == button);
    for (auto& [b, show] : fCategoryShows)
        if (b == button) {
            fCurrentOptionCategory = button;
            show();
            optionsListShow();
            // A click on the text category also adds a text frame, or on the phone opens the popup
            // of the selected one. A refresh must not: adding a frame selects it, and the
            // selection refreshes the category, so each new frame would lead to another.
            if (button == fButtonOptionsCategoryText && fromUser)
                textAddOrEdit();
            return;
        }
}

void TCtrlDesignBase::categoryRefresh()
{
    QPushButton* current = fCurrentOptionCategory;
    if (!current) {
        buildFrameTools();
        return;
    }
    categoryToggle(current, false);
}

// Throws away the whole options list and puts an empty one in its place. Deleting the list deletes
// the controls in it, so each pointer to one is cleared below. The builders depend on this: each
// tests one of its own pointers to see whether its tools are already on show, and with a stale
// pointer it would go on to fill deleted controls. Anything new that is built into the list needs
// clearing here too.
void TCtrlDesignBase::optionsListReset()
{
    if (fLayoutOptionsList && fRightColumnLayout) {
        delete fLayoutOptionsList;
        fLayoutOptionsList = named(new QWidget(fPanelRightColumn), QStringLiteral("LayoutOptionsList"));
        fRightColumnLayout->insertWidget(0, fLayoutOptionsList, 1);
        auto* l = new QVBoxLayout(fLayoutOptionsList);
        l->setContentsMargins(0, 0, 0, 0);
        // Shown with its content by optionsListShow.
    }
    fCheckBoxBackgroundAll = nullptr;
    fButtonPhotoBackground = nullptr;
    fButtonFrameMoveToFront = fButtonFrameRotate90AntiClockwise = fButtonFrameRotate90Clockwise = nullptr;
    fButtonFrameRotate1AntiClockwise = fButtonFrameRotate1Clockwise = fButtonFrameDelete = nullptr;
    fButtonPhotoRotate90AntiClockwise = fButtonPhotoRotate90Clockwise = nullptr;
    fButtonPhotoRotate1AntiClockwise = fButtonPhotoRotate1Clockwise = nullptr;
    fButtonPhotoUnzoom = fButtonPhotoZoom = fButtonViewFullScreen = fButtonSwapImage = nullptr;
    fSpinBoxBorderThickness = nullptr;
    fComboColorBoxBorder = nullptr;
    fComboBoxFontFamily = nullptr;
    fSpinBoxFontSize = nullptr;
    fComboColorBoxFontColor = fComboColorBoxFontBackgroundColor = nullptr;
    fButtonFontBold = fButtonFontItalic = fButtonFontUnderline = nullptr;
    fButtonFontPositionLeft = fButtonFontPositionCenter = fButtonFontPositionRight = nullptr;
    fVertScrollBoxPresentationListClipart = nullptr;
    // Both grids go with the column.
    fCtrlClipart = nullptr;
    fCtrlClipartFrame = nullptr;
}

void TCtrlDesignBase::optionsListShow()
{
    // Everything built into the new list since its reset shows with it.
    if (fLayoutOptionsList && fPanelRightColumn && !fPanelRightColumn->isHidden())
        fLayoutOptionsList->show();
}

// Adds a scroll box whose content has the fixed width of the column. The box does not resize its
// content, so the caller either sets the height once the rows are in, or replaces the content by a
// grid.
QScrollArea* TCtrlDesignBase::optionsScrollBoxAdd(const QString& name)
{
    auto* box = named(new QScrollArea(fLayoutOptionsList), name);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setObjectName(name + QStringLiteral("Content"));
    content->setFixedWidth(kOptionsWidth);
    box->setWidget(content);
    fLayoutOptionsList->layout()->addWidget(box);
    return box;
}

// y is the running position: the row is placed there and y moves on to the next row. Three rows
// starting at 0 lie at 0, 45 and 90 and leave y at 135, which the callers then use as the height
// of the whole container.
QWidget* TCtrlDesignBase::optionsRowAdd(QWidget* container, int& y)
{
    auto* row = new QWidget(container);
    row->setGeometry(0, y, kOptionsWidth, kRowHeight);
    y += kRowStep;
    return row;
}

// The options scroll under a vertical scroll bar that covers the right end
// of the rows: the width it takes from a row.
static int scrollBarCover(QWidget* row)
{
    // Looks upwards for the nearest scroll area around the row; a row outside of one loses
    // nothing.
    for (QWidget* p = row; p; p = p->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(p)) {
            QScrollBar* bar = box->verticalScrollBar();
            bar->ensurePolished();
            return bar->sizeHint().width();
        }
    return 0;
}

// right: the room the row keeps at its right end for its control.
static QLabel* optionsLabelAdd(QWidget* row, const QString& name, const QString& text, int left, int right = 0)
{
    auto* l = named(new QLabel(text, row), name);
    l->setGeometry(left, 0, row->width() - left - right, row->height());
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (right != 0) {
        // A caption beside its control: on the row's two lines if it must,
        // in a smaller step of the font for a long word, fitted with the
        // font it is drawn in.
        l->setWordWrap(true);
        CaptionFitKeep(l, 10);
        return l;
    }
    // A caption longer than the room left of the scroll bar gets a smaller
    // font (down to 12 pixels) rather than losing its end.
    const int room = l->width() - scrollBarCover(row);
    l->ensurePolished();
    QFont f = l->font();
    // A font given in points has no pixel size (Qt returns -1 for it), so the size actually used
    // is asked from QFontInfo.
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    const int was = px;
    // Goes down one pixel at a time until the caption fits or 12 is reached. A caption still too
    // long at 12 stays there.
    while (px > 12 && QFontMetrics(f).horizontalAdvance(text) > room) {
        f.setPixelSize(--px);
    }
    // The label's own style sheet wins over the window's font size.
    if (px != was)
        l->setStyleSheet(QStringLiteral("font-size: %1px;").arg(px));
    return l;
}

static QLabel* sectionTitleAdd(QWidget* container, const QString& name, const QString& text, int& y)
{
    auto* l = named(new QLabel(text, container), name);
    QFont f = l->font();
    f.setPixelSize(20);
    l->setFont(f);
    l->setGeometry(0, y, kOptionsWidth, kRowHeight);
    y += kRowStep;
    return l;
}

QPushButton* TCtrlDesignBase::optionsButtonRowAdd(QWidget* container, const QString& name, const QString& text, int& y)
{
    auto* b = textButton(container, name, text, QStringLiteral("btnfloatinglow"));
    // 25 stay free on both sides: in a container of 280 the button is 230 wide.
    b->setGeometry(25, y, container->width() - 50, kRowHeight);
    CaptionFitKeep(b);
    y += kRowStep;
    return b;
}

namespace {

// A check box's caption as a label beside it: a touch on the label ticks the
// box as a touch on the box does, and the label is greyed with the box.
class TCheckCaption : public QObject {
public:
    TCheckCaption(QCheckBox* box, QLabel* caption)
        : QObject(caption)
        , fBox(box)
        , fCaption(caption)
    {
        box->installEventFilter(this);
        caption->installEventFilter(this);
        caption->setEnabled(box->isEnabled());
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == fBox && e->type() == QEvent::EnabledChange && fCaption)
            fCaption->setEnabled(fBox->isEnabled());
        // The touch counts as on a button: released with the left button, on the label itself and
        // with the box enabled. A finger that slides off before lifting changes nothing. click()
        // is used so that the box sends the same signals as when it is touched directly.
        if (o == fCaption && e->type() == QEvent::MouseButtonRelease && fBox && fBox->isEnabled()
            && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && fCaption->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
            if (auto* box = qobject_cast<QCheckBox*>(fBox.data()))
                box->click();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    // Held as widgets: the box's last events come while it is being
    // destroyed, when it is no longer a check box.
    QPointer<QWidget> fBox;
    QPointer<QWidget> fCaption;
};

} // namespace

QCheckBox* TCtrlDesignBase::optionsCheckRowAdd(QWidget* container, const QString& name, const QString& text, int& y)
{
    QWidget* row = optionsRowAdd(container, y);
    row->setObjectName(QStringLiteral("LayoutPresentation") + name);
    // The box alone, its caption a label beside it that wraps onto the
    // row's two lines in a long-worded language (a check box's own caption
    // keeps to one line and is cut).
    auto* c = named(new QCheckBox(row), name);
    c->ensurePolished();
    // The box has no text of its own, so its size hint is the width of the indicator; the caption
    // starts 6 to the right of it and ends before the scroll bar.
    const int box = c->sizeHint().width();
    c->setGeometry(0, 0, box, row->height());
    auto* l = named(new QLabel(text, row), name + QStringLiteral("Caption"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int left = box + 6;
    l->setGeometry(left, 0, row->width() - left - scrollBarCover(row), row->height());
    CaptionFitKeep(l);
    // Owned by the caption, so it goes when the options list is deleted and needs no pointer here.
    new TCheckCaption(c, l);
    return c;
}

// Places the button 10 to the right of the last tool button in the row: the first at 0, the second
// at 45, a third at 90. The captions beside them are set to match, at 45 after one button and at
// 90 after two. With repeat the click is sent again and again while the button is held, which the
// one-degree turns use.
TFloatingButtonImage* TCtrlDesignBase::toolButtonAdd(QWidget* row, const QString& name, const QString& icon,
                                                     std::function<void()> click, bool repeat)
{
    int x = 0;
    for (QObject* o : row->children())
        if (auto* b = qobject_cast<TFloatingButtonImage*>(o))
            x = std::max(x, b->geometry().right() + 1 + 10);
    auto* b = named(new TFloatingButtonImage(TDesignIcons::get(icon), QStringLiteral("btnfloatinglowimage"), row), name);
    b->setGeometry(x, 0, kRowHeight, kRowHeight);
    b->setAutoRepeat(repeat);
    QObject::connect(b, &QPushButton::clicked, row, [this, click] { guarded(click); });
    return b;
}

// Collects the facts about the selection, its canvas and the shown page; which tool they allow is
// decided in TDesignRules::toolStates. The canvas is that of the selected frame, or that of the
// selected page when no frame is selected. The two page commands are asked through virtual
// methods, so each editor sets its own limits.
TDesignToolStates TCtrlDesignBase::toolStates()
{
    TDesignToolInput in;
    TCustomizedFrame* f = fFrameSelected;
    in.frameSelected = f != nullptr;
    if (f) {
        in.imageCustomizable = f->isImageCustomizable();
        in.imageValid = f->Image() && f->Image()->IsImageValid();
        in.moveableAndResizable = f->isMoveableAndResizable();
        in.deletable = f->isDeletable();
    }
    TZebguiCustomizedPage* canvas = f ? pageControlFromPage(f->Page()) : pageControlSelected();
    in.canvasSelected = canvas != nullptr;
    in.canSwap = canvas && canvas->CanSwapFrame(f);
    TCustomizedPageBase* page = pageSelected();
    in.pageSelected = page != nullptr;
    in.pageCustomizable = page && page->IsCustomizable();
    return TDesignRules::toolStates(in, addPageAllowed(), removePageAllowed());
}

// The content of the column when no category is open, hence the reset of the current category. The
// controls are built only when they are not there yet; after that each call just sets what is
// enabled. This matters because frameChanged calls here on each edit: building anew would destroy
// the button the customer is still holding down.
void TCtrlDesignBase::buildFrameTools()
{
    fCurrentOptionCategory = nullptr;
    if (!fLayoutOptionsList)
        return;
    if (!fButtonViewFullScreen) {
        optionsListReset();
        QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationFrameEffects"));
        QWidget* c = box->widget();
        int y = 0;
        sectionTitleAdd(c, QStringLiteral("TextLabelFrameTools"), LangTexts::Design::FrameTools.Text(), y);
        QWidget* row = optionsRowAdd(c, y);
        fButtonFrameMoveToFront = toolButtonAdd(row, QStringLiteral("ButtonFrameMoveToFront"), QStringLiteral("BringToFront"), [this] {
            swapCancel();
            if (auto* canvas = pageControlSelected())
                canvas->bringToFrontFrameSelected();
        });
        optionsLabelAdd(row, QStringLiteral("TextLabelFrameMoveToFront"), LangTexts::Design::MoveFront.Text(), 90);
        row = optionsRowAdd(c, y);
        // Positive angles turn anti-clockwise and negative ones clockwise, for the frame here and
        // for the picture further down.
        fButtonFrameRotate90AntiClockwise = toolButtonAdd(row, QStringLiteral("ButtonFrameRotate90AntiClockwise"),
                                                          QStringLiteral("RotateBack"), [this] { frameRotate(90); });
        fButtonFrameRotate90Clockwise = toolButtonAdd(row, QStringLiteral("ButtonFrameRotate90Clockwise"),
                                                      QStringLiteral("Rotate"), [this] { frameRotate(-90); });
        optionsLabelAdd(row, QStringLiteral("TextLabelFrameRotate90"), LangTexts::Design::RotateFrame90.Text(), 90);
        row = optionsRowAdd(c, y);
        fButtonFrameRotate1AntiClockwise = toolButtonAdd(row, QStringLiteral("ButtonFrameRotate1AntiClockwise"),
                                                         QStringLiteral("RotateBack"), [this] { frameRotate(1); }, true);
        fButtonFrameRotate1Clockwise = toolButtonAdd(row, QStringLiteral("ButtonFrameRotate1Clockwise"),
                                                     QStringLiteral("Rotate"), [this] { frameRotate(-1); }, true);
        optionsLabelAdd(row, QStringLiteral("TextLabelFrameRotate1"), LangTexts::Design::RotateFrame1.Text(), 90);
        row = optionsRowAdd(c, y);
        fButtonFrameDelete = toolButtonAdd(row, QStringLiteral("ButtonFrameDelete"), QStringLiteral("Remove"), [this] {
            swapCancel();
            if (auto* canvas = pageControlSelected())
                canvas->removeFrameSelectedConfirm(nullptr);
        });
        optionsLabelAdd(row, QStringLiteral("TextLabelFrameDelete"), LangTexts::Design::DeleteFrame.Text(), 90);
        sectionTitleAdd(c, QStringLiteral("TextLabelPhotoTools"), LangTexts::Design::PhotoTools.Text(), y);
        row = optionsRowAdd(c, y);
        fButtonPhotoRotate90AntiClockwise = toolButtonAdd(row, QStringLiteral("ButtonPhotoRotate90AntiClockwise"),
                                                          QStringLiteral("RotateBack"), [this] { photoRotate(90); });
        fButtonPhotoRotate90Clockwise = toolButtonAdd(row, QStringLiteral("ButtonPhotoRotate90Clockwise"),
                                                      QStringLiteral("Rotate"), [this] { photoRotate(-90); });
        optionsLabelAdd(row, QStringLiteral("TextLabelPhotoRotate90"), LangTexts::Design::RotatePhoto90.Text(), 90);
        row = optionsRowAdd(c, y);
        fButtonPhotoRotate1AntiClockwise = toolButtonAdd(row, QStringLiteral("ButtonPhotoRotate1AntiClockwise"),
                                                         QStringLiteral("RotateBack"), [this] { photoRotate(1); }, true);
        fButtonPhotoRotate1Clockwise = toolButtonAdd(row, QStringLiteral("ButtonPhotoRotate1Clockwise"),
                                                     QStringLiteral("Rotate"), [this] { photoRotate(-1); }, true);
        optionsLabelAdd(row, QStringLiteral("TextLabelPhotoRotate1"), LangTexts::Design::RotatePhoto1.Text(), 90);
        row = optionsRowAdd(c, y);
        fButtonPhotoUnzoom = toolButtonAdd(row, QStringLiteral("ButtonPhotoUnzoom"), QStringLiteral("SearchMinus"),
                                           [this] { photoZoom(false); });
        fButtonPhotoZoom = toolButtonAdd(row, QStringLiteral("ButtonPhotoZoom"), QStringLiteral("SearchPlus"),
                                         [this] { photoZoom(true); });
        optionsLabelAdd(row, QStringLiteral("TextLabelPhotoZoom"), LangTexts::Design::Zoom.Text(), 90);
        row = optionsRowAdd(c, y);
        fButtonViewFullScreen = toolButtonAdd(row, QStringLiteral("ButtonViewFullScreen"), QStringLiteral("Fullscreen"), [this] {
            swapCancel();
            imageEditorOpen();
        });
        optionsLabelAdd(row, QStringLiteral("TextLabelViewFullScreen"), LangTexts::Design::EditImage.Text(), 45);
        row = optionsRowAdd(c, y);
        fButtonSwapImage = toolButtonAdd(row, QStringLiteral("ButtonSwapImage"), QStringLiteral("SwapImage"), [this] {
            // The one tool here that does not cancel a pending swap, since it is the one that
            // starts it.
            if (auto* canvas = fFrameSelected ? pageControlFromPage(fFrameSelected->Page()) : nullptr)
                canvas->swapFrameSelectedStart();
        });
        optionsLabelAdd(row, QStringLiteral("TextLabelSwapImage"), LangTexts::Design::SwapImages.Text(), 45);
        c->setFixedHeight(y);
        optionsListShow();
    }
    const TDesignToolStates s = toolStates();
    for (auto* b : { fButtonViewFullScreen, fButtonPhotoRotate90AntiClockwise, fButtonPhotoRotate90Clockwise,
                     fButtonPhotoRotate1AntiClockwise, fButtonPhotoRotate1Clockwise, fButtonPhotoUnzoom, fButtonPhotoZoom })
        b->setEnabled(s.editImage);
    for (auto* b : { fButtonFrameMoveToFront, fButtonFrameRotate90AntiClockwise, fButtonFrameRotate90Clockwise,
                     fButtonFrameRotate1AntiClockwise, fButtonFrameRotate1Clockwise })
        b->setEnabled(s.frameMove);
    fButtonFrameDelete->setEnabled(s.frameDelete);
    fButtonSwapImage->setEnabled(s.swap);
    if (fButtonAddTextMobile) {
        fButtonAddTextMobile->setEnabled(s.addText);
        for (auto* b : { fButtonChangeLayoutMobile, fButtonChangeBackgroundMobile, fButtonAddFrameMobile,
                         fButtonAddClipartMobile })
            b->setEnabled(s.pageTools);
        fButtonAddPageMobile->setEnabled(s.addPage);
        fButtonRemovePageMobile->setEnabled(s.removePage);
        fButtonMoreMobile->setEnabled(s.more);
    }
}

// A swap waits for the customer to touch a second picture. The other tools end this state first,
// so that a later touch is not taken as the second half of a swap he has left.
void TCtrlDesignBase::swapCancel()
{
    if (auto* canvas = pageControlSelected())
        canvas->swapFrameSelectedCancel();
}

// Adds d degrees to the frame's angle. The size and position check and the magnets run before
// frameChanged, so that the picture drawn is that of the corrected frame. On a page without a
// canvas only the angle changes.
void TCtrlDesignBase::frameRotate(float d)
{
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    if (!f)
        return;
    f->SetRotationAngle(f->RotationAngle() + d);
    if (auto* canvas = pageControlFromPage(f->Page())) {
        canvas->checkFrameSizeAndPos(f, TPointClickLocation::Rotate);
        // The magnet target is told of the turn as it would be for a turn made by hand on the
        // canvas.
        if (auto target = canvas->MagnetTarget())
            target->targetMove(canvas, { f, TPointClickLocation::Rotate }, false);
    }
    frameChanged(f);
}

// Turns the picture inside its frame while the frame itself stays. The framing is corrected before
// the change is reported, because a turned picture covers the frame differently. Without a
// customizable picture or its effects nothing happens.
void TCtrlDesignBase::photoRotate(float d)
{
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    if (!f || !f->isImageCustomizable() || !f->ImageEffects())
        return;
    f->ImageEffects()->AngleAdd(d);
    imageFramingCorrect();
    selectedFrameChanged();
}

// Zooms by a factor and not by a fixed step, so one touch changes a small and a large picture in
// the same proportion. The framing is corrected after it, as for a turn.
void TCtrlDesignBase::photoZoom(bool in)
{
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    if (!f || !f->isImageCustomizable() || !f->ImageEffects())
        return;
    f->ImageEffects()->ZoomMultiply(in ? TDesignRules::kZoomIn : TDesignRules::kZoomOut);
    imageFramingCorrect();
    selectedFrameChanged();
}

// Fits the placement of the picture to its frame from the size of both. It only changes the
// effects; the caller reports the change.
void TCtrlDesignBase::imageFramingCorrect()
{
    TCustomizedFrame* f = fFrameSelected;
    if (!f || !f->isImageCustomizable() || !f->ImageEffects() || !f->Image())
        return;
    f->ImageEffects()->framingCorrect(f->Image()->ImageSize(), QSizeF(f->Width(), f->Height()),
                                      f->ImageRotateIfBetter(), MainFrame()->GetDebugMode());
}

void TCtrlDesignBase::selectedFrameChanged()
{
    if (fFrameSelected)
        frameChanged(fFrameSelected);
}

void TCtrlDesignBase::frameAdd()
{
    if (!canAddFrame())
        return;
    float w = 0;
    float h = 0;
    pageSizeMm(w, h);
    TCustomizedPageBase* page = pageSelected();
    auto f = std::make_unique<TCustomizedFrame>(page);
    f->SetTypeFrame(TTypeFrame::FrameUser);
    // An example picture stands in the frame until the customer puts one of his own into it.
    f->SetImage(MainFrame()->GetDropImgExample(w / 2, h / 2));
    f->SetWidth(w / 2);
    // Half the page's size, placed a quarter in, is the middle: on a page of 200 x 100 the frame
    // is 100 x 50 at (50, 25).
    f->SetHeight(h / 2);
    f->SetPositionX(w / 4);
    f->SetPositionY(h / 4);
    // The page takes over the frame here and f is empty afterwards, so the rest works with the
    // pointer the page returns.
    TCustomizedFrame* added = page->FrameAdd(std::move(f));
    frameChanged(added);
    setFrameSelected(added);
}

// With a text frame selected, the phone opens its text popup and other designs do nothing, as the
// customer types directly on the page there. In any other case a new text frame of half the page's
// size is put in the middle, selected and opened for typing at once.
void TCtrlDesignBase::textAddOrEdit()
{
    const bool mobile = MainFrame()->Zebdesign() == zebd_mobile;
    if (fFrameSelected && fFrameSelected->isText()) {
        if (mobile)
            popupEditFrame(pageControlSelected(), fFrameSelected);
        return;
    }
    if (!canAddText())
        return;
    float w = 0;
    float h = 0;
    pageSizeMm(w, h);
    TCustomizedPageBase* page = pageSelected();
    auto f = std::make_unique<TCustomizedFrame>(page);
    f->SetTypeFrame(TTypeFrame::FrameUser);
    auto text = std::make_unique<TTextBloc>();
    QStringList fonts;
    TPlatformExtensions::GetSystemFonts(fonts);
    if (!fonts.isEmpty())
        text->SetFontFamily(fonts.first());
    f->SetTextBloc(std::move(text));
    f->SetWidth(w / 2);
    f->SetHeight(h / 2);
    f->SetPositionX((w - w / 2) / 2);
    f->SetPositionY((h - h / 2) / 2);
    TCustomizedFrame* added = page->FrameAdd(std::move(f));
    frameChanged(added);
    setFrameSelected(added);
    // Has no effect on the phone, which has no inline editor; the popup opened below takes its
    // place.
    textEditStart();
    if (mobile)
        popupEditFrame(pageControlSelected(), added);
}

// Puts a clip-art on the selected page. One whose size is not known yet goes through a background
// fetch first, provided there is a queue for it; without a queue it is placed directly.
void TCtrlDesignBase::clipartChosen(const IClipartRef& clipart)
{
    TZebguiCustomizedPage* canvas = pageControlSelected();
    if (!canvas)
        throw EUser(LangTexts::Design::PleaseSelectFramePageFirst.Text());
    // A shop picture not yet in the local cache is fetched from the lab
    // first: the GUI never waits on the network.
    TOrderImageBase* img = clipart ? clipart->Image() : nullptr;
    if (img && !img->IsImageSizeReady() && bitmapTaskQueue()) {
        clipartPlaceWhenFetched(clipart, canvas);
        return;
    }
    canvas->addImgIntoCustomizedPage(clipart);
}

// Fetches the picture on the bitmap queue and then places it from the GUI queue, since widgets may
// be used on the GUI thread only. Between the two steps the editor may close or the page change,
// so the tasks hold weak references to the controller, the canvas and the clip-art. The page is
// kept as a plain pointer that is compared but not used, so it need not exist any more by then.
void TCtrlDesignBase::clipartPlaceWhenFetched(const IClipartRef& clipart, TZebguiCustomizedPage* canvas)
{
    IMainFrame* main = MainFrame();
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    QPointer<TZebguiCustomizedPage> target = canvas;
    TCustomizedPageBase* page = canvas->CurrentPage();
    // The editor's clip-art list owns the clip-art; it lives until the
    // editor closes, which first cancels this fetch and waits for it.
    std::weak_ptr<IClipart> weakClipart = clipart;
    // Fetches that have ended are dropped here, so the list holds about as many entries as there
    // are fetches still open.
    std::erase_if(fClipartFetches, [](const IThreadTaskRef& t) { return !t || t->IsDone(); });
    fClipartFetches.push_back(bitmapTaskQueue()->AddCall([main, self, target, page, weakClipart] {
        std::exception_ptr failure;
        if (IClipartRef c = weakClipart.lock()) {
            // Reading the size fetches a missing picture (on this worker)
            // and keeps the size, so placing it on the GUI thread reads no
            // file.
            try {
                c->Image()->SortAndDesignInfoPreLoad();
            } catch (const ECancel&) {
                // A cancel has to end the task. Caught by the handler below, it would be carried
                // to the GUI thread and shown as a failed fetch.
                throw;
            } catch (const std::exception&) {
                // Kept and raised again on the GUI thread, where GuardedCall handles it like any
                // other failure of a command.
                failure = std::current_exception();
            }
        }
        // A fetch cancelled while it was reading stops here and queues nothing more for the GUI
        // thread.
        TThreadTaskQueueWithoutThread::CheckCancel();
        main->GuiQueueAddCall(
            [main, self, target, page, weakClipart, failure] {
                // The editor closed, or the customer moved to another page
                // meanwhile: the clip-art is not put anywhere else.
                IClipartRef c = weakClipart.lock();
                if (!c || self.expired() || !target || target->CurrentPage() != page)
                    return;
                GuardedCall(main, [&] {
                    if (failure)
                        std::rethrow_exception(failure);
                    target->addImgIntoCustomizedPage(c);
                });
            },
            false, nullptr);
    }));
}

// Asks each fetch to stop and waits for it, so that none of them still uses a clip-art when
// OnClose lets the clip-art list go.
void TCtrlDesignBase::clipartFetchesCancel()
{
    // Also called by the destructor: a fetch that outlasts the wait is
    // logged, never raised from there.
    for (const IThreadTaskRef& t : fClipartFetches) {
        try {
            if (t)
                t->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlDesignBase.clipartFetchesCancel"), e);
        }
    }
    fClipartFetches.clear();
}

void TCtrlDesignBase::clipartPopupOpen()
{
    IMainFrame* main = MainFrame();
    QVariant v;
    TPopupPanel* bg = nullptr;
    if (main->GetFieldValueByName(QStringLiteral("PanelPopUpChangeClipart"), v))
        bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlDesignBase.clipartPopupOpen: no clip-art popup panel"));
    auto popup = TCtrlCommonBase::Create<TCtrlPopupChangeClipart>(main, static_cast<IZebguiClipartNotif*>(this), bg);
    // Only a weak reference is kept here, which lets OnClose close the popup if it is still open.
    fClipartPopup = popup;
    main->popupAdd(popup);
}

IArcList<IClipartRef> TCtrlDesignBase::clipartList()
{
    if (!fClipartList) {
        // The shop's decoration pictures offered as clip-arts, made once
        // for this opening of the editor.
        auto list = TArcList<IClipartRef>::Create();
        IMainFrame* main = MainFrame();
        // A fetch on the bitmap queue may hold a clip-art last.
        for (const QString& id : WorkflowData<TWorkflowDataProductCard>()->getClipartList())
            list->Add(MakeSharedMainThreadDeleted<TClipartObj>(id, main));
        fClipartList = list;
    }
    return fClipartList;
}

// An index outside the list gives null instead of raising, and the callers have to allow for that.
IClipartRef TCtrlDesignBase::clipartAt(int index)
{
    IArcList<IClipartRef> l = clipartList();
    return index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
}

IArcList<TClipartFrame*> TCtrlDesignBase::clipartFrameList()
{
    return WorkflowData<TWorkflowDataProductCard>()->getClipartFrameList();
}

TOrderImageBase* TCtrlDesignBase::clipartFrameAt(int index)
{
    IArcList<TClipartFrame*> l = clipartFrameList();
    TClipartFrame* c = l && index >= 0 && index < l->GetCount() ? l->GetItem(index) : nullptr;
    return c ? c->Image() : nullptr;
}

// Looks for the border that holds this very picture object; another object with the same picture
// is not found. Null gives null, which clipartBorderChosen takes as the wish for no clip-art
// border.
TClipartFrame* TCtrlDesignBase::clipartFrameOfImage(TOrderImageBase* image)
{
    IArcList<TClipartFrame*> l = image ? clipartFrameList() : nullptr;
    for (int i = 0; l && i < l->GetCount(); ++i)
        if (l->GetItem(i) && l->GetItem(i)->Image() == image)
            return l->GetItem(i);
    return nullptr;
}

// Replaces the border of the selected frame by the chosen clip-art, or takes it away when the
// picture belongs to no known border. The thickness box is set to the new border's value or to 0,
// and the palette goes to black, since a clip-art border has no plain colour to show.
void TCtrlDesignBase::clipartBorderChosen(TOrderImageBase* image)
{
    if (!borderEditable())
        return;
    TClipartFrame* clipart = clipartFrameOfImage(image);
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    f->SetFrameBorder(nullptr);
    {
        // Setting the controls raises their change signals. Without the pause
        // borderThicknessChange and borderColorChange would take them for edits, and the latter
        // would remove the clip-art border just set.
        const TBorderChangePause pause(fBorderChangePaused);
        if (clipart) {
            f->SetFrameBorder(std::make_unique<TFrameBorder>(f, clipart, MainFrame()));
            if (fSpinBoxBorderThickness)
                fSpinBoxBorderThickness->setValue(f->FrameBorder()->BorderThickness());
        } else if (fSpinBoxBorderThickness) {
            fSpinBoxBorderThickness->setValue(0);
        }
        if (fComboColorBoxBorder)
            fComboColorBoxBorder->SetColor(0xFF000000);
    }
    frameChanged(f);
}

// Chooses the editor by what the frame holds: the text popup for text, the image editor for a
// valid picture, and the choice of a picture for a picture frame without one. Anything else cannot
// be edited and raises.
void TCtrlDesignBase::popupEditFrame(TZebguiCustomizedPage*, TCustomizedFrame* frame)
{
    if (!frame)
        return;
    IMainFrame* main = MainFrame();
    QVariant v;
    if (frame->isText()) {
        TPopupPanel* bg = nullptr;
        if (main->GetFieldValueByName(QStringLiteral("PanelPopUpEditText"), v))
            bg = qobject_cast<TPopupPanel*>(v.value<QObject*>());
        if (!bg)
            throw EToDo(QStringLiteral("TCtrlDesignBase.popupEditFrame: no text popup panel"));
        main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupEditText>(main, this, bg));
        return;
    }
    if (frame->isImageCustomizable()) {
        // A frame without a picture of the customer asks for one.
        if (!frame->Image() || !frame->Image()->IsImageValid()) {
            imageJumpOpen(cpijo_changeImage);
            return;
        }
        imageEditorOpen();
        return;
    }
    throw Exception(QStringLiteral("Unexpected call"));
}

void TCtrlDesignBase::imageEditorOpen()
{
    if (!fFrameSelected)
        return;
    ImageEditorOpen(MainFrame(), this);
}

TPopupPanel* TCtrlDesignBase::getEditorPanel()
{
    return popupPanel(QStringLiteral("PanelPopupImageEditor"));
}

TImageWithEffects* TCtrlDesignBase::getCurrentImageData()
{
    return fFrameSelected;
}

// Null, or data that is not a page frame, clears the selection.
void TCtrlDesignBase::setCurrentImageData(TImageWithEffects* data)
{
    setFrameSelected(dynamic_cast<TCustomizedFrame*>(data));
}

TOrderImageBase* TCtrlDesignBase::getCurrentImage()
{
    return fFrameSelected ? fFrameSelected->Image() : nullptr;
}

void TCtrlDesignBase::currentImageSizeChanged()
{
    // The picture's placement or effects changed: its page is drawn again
    // and the order (its backup, the page strip) follows.
    if (TZebguiCustomizedPage* canvas = fFrameSelected ? pageControlFromPage(fFrameSelected->Page()) : nullptr)
        canvas->contentAndOrderChanged();
}

// The hint above the page tells what the next touch does. A blink still running is stopped first,
// which also sets the text back to black.
void TCtrlDesignBase::swapModeChanged(TZebguiCustomizedPage*, bool on)
{
    if (!fTextDragDropInfo)
        return;
    hintBlinkStop();
    fTextDragDropInfo->setText(on ? LangTexts::Design::SelectPictureThatWillSwapped.Text()
                                      : LangTexts::Design::DragDropAddChangePhotos.Text());
}

// ---------------------------------------------------------------------------
// Inline text editing

void TCtrlDesignBase::memoFontApply()
{
    TCustomizedFrame* f = fFrameSelected;
    TZebguiCustomizedPage* canvas = f ? pageControlFromPage(f->Page()) : nullptr;
    if (!fMemoText || !f || !f->TextBloc() || !canvas)
        return;
    TTextBloc* t = f->TextBloc();
    // The editor shows the text as the frame's picture will: the same font
    // at the same scale, the same colour, wrapped the same way in the same
    // box. The kiosk's style sheet gives every widget its own font and ink,
    // which this editor's own sheet overrides.
    const QFont font = TTextLayout::Font(*t, canvas->RatioMmPerPx());
    const QColor ink = QColor::fromRgba(t->FontAlphaColor());
    fMemoText->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; "
                                            "font-family: \"%1\"; font-size: %2px; font-weight: %3; "
                                            "font-style: %4; color: rgba(%5, %6, %7, %8); }")
                                 .arg(font.family())
                                 .arg(font.pixelSize())
                                 .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
                                 .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
                                 .arg(ink.red())
                                 .arg(ink.green())
                                 .arg(ink.blue())
                                 .arg(ink.alpha()));
    // The new sheet is applied now, so that setFont comes after it and is not undone when the
    // widget is polished later.
    fMemoText->ensurePolished();
    fMemoText->setFont(font);
    QTextDocument* doc = fMemoText->document();
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    QTextOption opt = TTextLayout::Option(*t);
    // Only the horizontal part of the alignment is passed on to the document and its paragraphs.
    opt.setAlignment(opt.alignment() & Qt::AlignHorizontal_Mask);
    doc->setDefaultTextOption(opt);
    fMemoText->setWordWrapMode(opt.wrapMode());
    // setAlignment acts on the paragraphs of the selection, so the whole text is selected for a
    // moment. The cursor is put back afterwards; otherwise a resize during typing would leave all
    // the text selected, and the next key would replace it.
    QTextCursor cur = fMemoText->textCursor();
    fMemoText->selectAll();
    fMemoText->setAlignment(opt.alignment());
    fMemoText->setTextCursor(cur);
}

// Puts the inline editor over the selected text frame. The order matters: the frame is marked as
// being typed in before the canvas repaints, a follower left from before is dropped so that there
// is just one, and the editor gets its parent before place runs, because place does nothing while
// the editor sits elsewhere.
void TCtrlDesignBase::textEditStart()
{
    TCustomizedFrame* f = fFrameSelected;
    if (!fMemoText || !f || !f->isText())
        return;
    TZebguiCustomizedPage* canvas = pageControlFromPage(f->Page());
    if (!canvas)
        return;
    // An unrotated editor over the frame less its margins, in the frame's
    // font at the page's scale; placed again whenever the page's canvas
    // changes size (the options beside it change as typing starts), so that
    // it keeps covering the frame at the size the frame will print.
    auto place = [this, canvas] {
        TCustomizedFrame* frame = fFrameSelected;
        // place also runs later, from the follower, so it looks again at what is selected and
        // whether the editor is still on this canvas instead of relying on the state at the start.
        if (!fMemoText || fMemoText->parentWidget() != canvas || !frame || !frame->isText())
            return;
        const QPointF origin = canvas->OffsetFrame();
        const int x = int(std::lround(origin.x() + canvas->MmToPx(kMemoMarginMm + frame->PositionX())));
        const int y = int(std::lround(origin.y() + canvas->MmToPx(kMemoMarginMm + frame->PositionY())));
        // The margin is taken off on both sides: with a margin of 2 mm, a frame 100 mm wide at 20
        // mm would get an editor that starts at 22 mm and is 96 mm wide.
        const int w = int(std::lround(canvas->MmToPx(frame->Width() - 2 * kMemoMarginMm)));
        const int h = int(std::lround(canvas->MmToPx(frame->Height() - 2 * kMemoMarginMm)));
        // At least 20 pixels each way, so that even a tiny frame leaves something to type into.
        fMemoText->setGeometry(x, y, std::max(w, 20), std::max(h, 20));
        memoFontApply();
    };
    TFrameTyping::Set(f);
    canvas->update();
    TMemoCanvasFollower::Drop(fMemoText);
    fMemoText->setParent(canvas);
    fMemoText->setPlainText(f->TextBloc()->Text());
    place();
    new TMemoCanvasFollower(fMemoText, canvas, place);
    fMemoText->show();
    // The default text is selected as a whole, so the first key replaces it. A frame that already
    // has a text of its own gets the editor without focus and without a selection.
    if (f->TextBloc()->Text() == LangTexts::Order::ReplaceDefaultTextYours.Text()) {
        fMemoText->setFocus();
        fMemoText->selectAll();
    }
}

void TCtrlDesignBase::memoTextTake()
{
    // Every keystroke goes into the order at once, and the order is marked
    // changed: the timed backup then holds what the customer typed even when
    // the kiosk dies before he leaves the frame. The frame's picture is drawn
    // again only when the typing ends (the editor shows the text meanwhile).
    TCustomizedFrame* f = fFrameSelected;
    // textChanged also comes when the editor is filled or cleared outside of typing. The text is
    // taken only while the editor is on a canvas and the selected frame is the one marked as being
    // typed in.
    if (!fMemoText || !fMemoText->parentWidget() || !f || !f->isText() || !f->TextBloc() || !TFrameTyping::Is(f))
        return;
    const QString text = fMemoText->toPlainText();
    // Formatting raises textChanged too, as memoFontApply does at each placing. The same text must
    // not mark the order as changed.
    if (text == f->TextBloc()->Text())
        return;
    f->TextBloc()->SetText(text);
    MainFrame()->orderChanged();
}

// Takes the editor off the page and writes its text into the frame given, which is then drawn
// again through frameChanged. The caller names the frame to write to; with null, or a frame
// without text, the text is not written. Without an open editor nothing happens, so the call may
// be repeated.
void TCtrlDesignBase::textEditEnd(TCustomizedFrame* frame)
{
    if (!fMemoText || !fMemoText->parentWidget())
        return;
    fMemoText->clearFocus();
    const QString text = fMemoText->toPlainText();
    // The canvas is remembered before the editor loses its parent, so that it can be repainted.
    // Losing the parent is what marks the typing as ended for memoTextTake and the other methods.
    QWidget* canvas = fMemoText->parentWidget();
    TMemoCanvasFollower::Drop(fMemoText);
    fMemoText->hide();
    fMemoText->setParent(nullptr);
    TFrameTyping::Set(nullptr);
    canvas->update();
    if (frame && frame->TextBloc()) {
        frame->TextBloc()->SetText(text);
        frameChanged(frame);
    }
}

// A change of format ends the typing, which stores the text and draws the frame with the new
// format in one go. With no editor open the frame is just drawn again.
void TCtrlDesignBase::textFormatChanged()
{
    if (fMemoText && fMemoText->parentWidget())
        textEditEnd(fFrameSelected);
    else
        selectedFrameChanged();
}

// The text of a frame, or null when there is no frame or it is not text; the format handlers below
// all start with this test.
static TTextBloc* textOf(TCustomizedFrame* f)
{
    return f && f->isText() ? f->TextBloc() : nullptr;
}

void TCtrlDesignBase::fontFamilyChanged(QObject* sender)
{
    auto* combo = qobject_cast<QComboBox*>(sender);
    TTextBloc* t = textOf(fFrameSelected);
    // The index is -1 when the family of the text is not among the system's fonts, and choosing
    // nothing must not change the text. The same family again is no change either.
    if (!combo || !t || combo->currentIndex() < 0 || combo->currentText() == t->FontFamily())
        return;
    t->SetFontFamily(combo->currentText());
    textFormatChanged();
}

void TCtrlDesignBase::fontSizeChanged(QObject* sender)
{
    auto* spin = qobject_cast<QDoubleSpinBox*>(sender);
    TTextBloc* t = textOf(fFrameSelected);
    // A size the design rules do not allow is ignored and the text keeps its old one.
    if (!spin || !t || spin->value() == t->FontSize() || !TDesignRules::fontSizeAllowed(spin->value()))
        return;
    t->SetFontSize(spin->value());
    textFormatChanged();
}

void TCtrlDesignBase::fontColorChanged(QObject* sender)
{
    auto* p = qobject_cast<TColorPalette*>(sender);
    TTextBloc* t = textOf(fFrameSelected);
    if (!p || !t || p->Color() == t->FontAlphaColor())
        return;
    t->SetFontAlphaColor(p->Color());
    textFormatChanged();
}

void TCtrlDesignBase::backColorChanged(QObject* sender)
{
    auto* p = qobject_cast<TColorPalette*>(sender);
    TTextBloc* t = textOf(fFrameSelected);
    if (!p || !t || p->Color() == t->BackAlphaColor())
        return;
    t->SetBackAlphaColor(p->Color());
    textFormatChanged();
}

void TCtrlDesignBase::fontStyleToggle(int bit)
{
    TTextBloc* t = textOf(fFrameSelected);
    if (!t)
        return;
    // Each style is one bit, bold 1, italic 2 and underline 4, so XOR switches one on or off and
    // leaves the others. Bold and italic together are 3; touching bold gives 3 ^ 1 = 2, italic
    // alone.
    t->SetFontStyle(t->FontStyle() ^ bit);
    textFormatChanged();
}

void TCtrlDesignBase::fontAlign(Qt::Alignment a)
{
    TTextBloc* t = textOf(fFrameSelected);
    if (!t)
        return;
    // Leading and Trailing are used for left and right; anything that is neither counts as
    // centred.
    TTextAlign v = a == Qt::AlignLeft ? TTextAlign::Leading : a == Qt::AlignRight ? TTextAlign::Trailing : TTextAlign::Center;
    // The current alignment clicked again goes back to the left.
    t->SetFontHorzPosition(t->FontHorzPosition() == v ? TTextAlign::Leading : v);
    textFormatChanged();
}

void TCtrlDesignBase::frameDelete(TCtrlPopupEditText* sender)
{
    swapCancel();
    if (auto* canvas = pageControlSelected())
        canvas->removeFrameSelectedConfirm(sender);
}

void TCtrlDesignBase::toggleButtonLook(bool selected, QPushButton* button)
{
    if (button)
        KioskSetStyleLookup(button, selected ? QStringLiteral("btnfloatingblackimage") : QStringLiteral("btnfloatinglowimage"));
}

// ---------------------------------------------------------------------------
// Text, border and clip-art categories

void TCtrlDesignBase::textToolsShow()
{
    fCurrentOptionCategory = fButtonOptionsCategoryText;
    // Tests the control that is created last, so it is set only when the whole category is on
    // show. The tools are then kept, and only their values are filled in again.
    if (!fButtonFontPositionRight) {
        optionsListReset();
        QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationTextEffects"));
        QWidget* c = box->widget();
        int y = 0;
        QWidget* row = optionsRowAdd(c, y);
        // The box keeps at least 160 pixels of the row.
        QLabel* fontLabel = optionsLabelAdd(row, QStringLiteral("TextLabelComboBoxFontFamily"),
                                            LangTexts::Design::Font.Text(), 0, 160);
        fComboBoxFontFamily = named(new QComboBox(row), QStringLiteral("ComboBoxFontFamily"));
        // One item per system font, each shown in its own font.
        QStringList fonts;
        TPlatformExtensions::GetSystemFonts(fonts);
        for (const QString& family : fonts) {
            fComboBoxFontFamily->addItem(family);
            fComboBoxFontFamily->setItemData(fComboBoxFontFamily->count() - 1, QFont(family), Qt::FontRole);
        }
        // The family names are long ("DejaVu Math TeX Gyre"): the box takes
        // the row but for its caption.
        const int fontLeft = std::min(kOptionsWidth - 160,
                                      fontLabel->fontMetrics().horizontalAdvance(fontLabel->text()) + 12);
        fontLabel->setFixedWidth(fontLeft);
        fComboBoxFontFamily->setGeometry(fontLeft, 0, kOptionsWidth - fontLeft, kRowHeight);
        // Connected after the items are in, because adding the first item to an empty combo box
        // selects it and would be taken as the customer's choice of font.
        QObject::connect(fComboBoxFontFamily, &QComboBox::currentIndexChanged, row,
                         [this] { guarded([this] { fontFamilyChanged(fComboBoxFontFamily); }); });
        row = optionsRowAdd(c, y);
        optionsLabelAdd(row, QStringLiteral("TextLabelSpinBoxFontSize"), LangTexts::Design::FontSizeMm.Text(), 0,
                        kToolBoxWidth + kToolBoxGap);
        fSpinBoxFontSize = named(new QDoubleSpinBox(row), QStringLiteral("SpinBoxFontSize"));
        fSpinBoxFontSize->setRange(TDesignRules::kFontSizeMinMm, TDesignRules::kFontSizeMaxMm);
        fSpinBoxFontSize->setGeometry(kOptionsWidth - kToolBoxWidth, 0, kToolBoxWidth, kRowHeight);
        QObject::connect(fSpinBoxFontSize, &QDoubleSpinBox::valueChanged, row,
                         [this] { guarded([this] { fontSizeChanged(fSpinBoxFontSize); }); });
        row = optionsRowAdd(c, y);
        optionsLabelAdd(row, QStringLiteral("TextLabelComboColorBoxFontColor"), LangTexts::Design::FontColor.Text(), 0,
                        kToolBoxWidth + kToolBoxGap);
        fComboColorBoxFontColor = named(new TColorPalette(row, false), QStringLiteral("ComboColorBoxFontColor"));
        fComboColorBoxFontColor->setGeometry(kOptionsWidth - kToolBoxWidth, 0, kToolBoxWidth, kRowHeight);
        row = optionsRowAdd(c, y);
        optionsLabelAdd(row, QStringLiteral("TextLabelComboColorBoxFontBackgroundColor"),
                        LangTexts::Design::BackgroundColor.Text(), 0, kToolBoxWidth + kToolBoxGap);
        fComboColorBoxFontBackgroundColor = named(new TColorPalette(row, true),
                                                  QStringLiteral("ComboColorBoxFontBackgroundColor"));
        fComboColorBoxFontBackgroundColor->setGeometry(kOptionsWidth - kToolBoxWidth, 0, kToolBoxWidth, kRowHeight);
        row = optionsRowAdd(c, y);
        fButtonFontBold = toolButtonAdd(row, QStringLiteral("ButtonFontBold"), QStringLiteral("FontBold"), [this] { fontStyleToggle(1); });
        fButtonFontItalic = toolButtonAdd(row, QStringLiteral("ButtonFontItalic"), QStringLiteral("FontItalic"), [this] { fontStyleToggle(2); });
        fButtonFontUnderline = toolButtonAdd(row, QStringLiteral("ButtonFontUnderline"), QStringLiteral("FontUnderline"),
                                             [this] { fontStyleToggle(4); });
        row = optionsRowAdd(c, y);
        fButtonFontPositionLeft = toolButtonAdd(row, QStringLiteral("ButtonFontPositionLeft"), QStringLiteral("AlignLeft"),
                                                [this] { fontAlign(Qt::AlignLeft); });
        fButtonFontPositionCenter = toolButtonAdd(row, QStringLiteral("ButtonFontPositionCenter"), QStringLiteral("AlignCenter"),
                                                  [this] { fontAlign(Qt::AlignHCenter); });
        fButtonFontPositionRight = toolButtonAdd(row, QStringLiteral("ButtonFontPositionRight"), QStringLiteral("AlignRight"),
                                                 [this] { fontAlign(Qt::AlignRight); });
        c->setFixedHeight(y);
    }
    textToolsFill();
}

// Shows the format of the selected text, or neutral values with all controls disabled when no text
// is selected. Signals are held back meanwhile, so that setting a control does not come back as a
// change of the text.
void TCtrlDesignBase::textToolsFill()
{
    TTextBloc* t = textOf(fFrameSelected);
    QList<QWidget*> controls { fComboBoxFontFamily, fSpinBoxFontSize, fComboColorBoxFontColor,
                               fComboColorBoxFontBackgroundColor, fButtonFontBold, fButtonFontItalic,
                               fButtonFontUnderline, fButtonFontPositionLeft, fButtonFontPositionCenter,
                               fButtonFontPositionRight };
    for (QWidget* w : controls) {
        w->setEnabled(t != nullptr);
        w->blockSignals(true);
    }
    // The palettes are connected again at the end of each fill. Without this step every fill would
    // add one more connection, and one choice of colour would be handled several times.
    QObject::disconnect(fComboColorBoxFontColor, &TColorPalette::Change, nullptr, nullptr);
    QObject::disconnect(fComboColorBoxFontBackgroundColor, &TColorPalette::Change, nullptr, nullptr);
    if (!t) {
        fComboBoxFontFamily->setCurrentIndex(-1);
        fSpinBoxFontSize->setValue(5);
        fComboColorBoxFontColor->SetColor(0xFF000000);
        fComboColorBoxFontBackgroundColor->SetColor(0xFF000000);
        for (auto* b : { fButtonFontBold, fButtonFontItalic, fButtonFontUnderline, fButtonFontPositionLeft,
                         fButtonFontPositionCenter, fButtonFontPositionRight })
            toggleButtonLook(false, b);
    } else {
        // findText gives -1 for a family the system does not have, and the box then shows no
        // family rather than a wrong one.
        fComboBoxFontFamily->setCurrentIndex(fComboBoxFontFamily->findText(t->FontFamily()));
        fSpinBoxFontSize->setValue(t->FontSize());
        fComboColorBoxFontColor->SetColor(t->FontAlphaColor());
        fComboColorBoxFontBackgroundColor->SetColor(t->BackAlphaColor());
        toggleButtonLook(t->FontStyle() & 1, fButtonFontBold);
        toggleButtonLook(t->FontStyle() & 2, fButtonFontItalic);
        toggleButtonLook(t->FontStyle() & 4, fButtonFontUnderline);
        toggleButtonLook(t->FontHorzPosition() == TTextAlign::Leading, fButtonFontPositionLeft);
        toggleButtonLook(t->FontHorzPosition() == TTextAlign::Center, fButtonFontPositionCenter);
        toggleButtonLook(t->FontHorzPosition() == TTextAlign::Trailing, fButtonFontPositionRight);
    }
    for (QWidget* w : controls)
        w->blockSignals(false);
    QObject::connect(fComboColorBoxFontColor, &TColorPalette::Change, fComboColorBoxFontColor,
                     [this] { guarded([this] { fontColorChanged(fComboColorBoxFontColor); }); });
    QObject::connect(fComboColorBoxFontBackgroundColor, &TColorPalette::Change, fComboColorBoxFontBackgroundColor,
                     [this] { guarded([this] { backColorChanged(fComboColorBoxFontBackgroundColor); }); });
}

void TCtrlDesignBase::borderToolsShow()
{
    fCurrentOptionCategory = fButtonOptionsCategoryBorder;
    if (!fSpinBoxBorderThickness) {
        optionsListReset();
        auto* c = named(new QWidget(fLayoutOptionsList), QStringLiteral("LayoutPresentationBorder"));
        c->setFixedWidth(kOptionsWidth);
        fLayoutOptionsList->layout()->addWidget(c);
        int y = 0;
        QWidget* row = optionsRowAdd(c, y);
        optionsLabelAdd(row, QStringLiteral("TextLabelSpinBoxBorderThickness"), LangTexts::Design::BorderThickness.Text(), 0,
                        kToolBoxWidth + kToolBoxGap);
        fSpinBoxBorderThickness = named(new QDoubleSpinBox(row), QStringLiteral("SpinBoxBorderThickness"));
        fSpinBoxBorderThickness->setRange(0, 1000);
        fSpinBoxBorderThickness->setGeometry(kOptionsWidth - kToolBoxWidth, 0, kToolBoxWidth, kRowHeight);
        QObject::connect(fSpinBoxBorderThickness, &QDoubleSpinBox::valueChanged, row,
                         [this] { guarded([this] { borderThicknessChange(); }); });
        row = optionsRowAdd(c, y);
        optionsLabelAdd(row, QStringLiteral("TextLabelComboColorBoxBorder"), LangTexts::Design::BorderColor.Text(), 0,
                        kToolBoxWidth + kToolBoxGap);
        fComboColorBoxBorder = named(new TColorPalette(row, false), QStringLiteral("ComboColorBoxBorder"));
        fComboColorBoxBorder->setGeometry(kOptionsWidth - kToolBoxWidth, 0, kToolBoxWidth, kRowHeight);
        QObject::connect(fComboColorBoxBorder, &TColorPalette::Change, row, [this] { guarded([this] { borderColorChange(); }); });
        // Lets an editor add rows of its own at this place; it has to move y on by what it adds,
        // as the rows after it and the height of the container depend on it.
        borderToolsExtend(y);
        optionsLabelAdd(optionsRowAdd(c, y), QStringLiteral("TextLabelLayoutListClipartBorder"),
                        LangTexts::Design::AddClipartBorder.Text(), 0);
        c->setFixedHeight(y);
        // The clip-art borders below, in a list area of their own.
        QScrollArea* box = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationListClipartBorder"));
        const int w = box->widget() ? box->widget()->width() : kOptionsWidth;
        // takeWidget hands the old content over to the caller, so it has to be deleted here. The
        // grid takes its place at the same width.
        delete box->takeWidget();
        fCtrlClipartFrame = new TZebguiClipartFrame(this, nullptr);
        fCtrlClipartFrame->setFixedWidth(w);
        box->setWidget(fCtrlClipartFrame);
        fCtrlClipartFrame->contentCountChanged();
        optionsListShow();
    }
    borderToolsFill();
}

// Shows the border of the selected frame without changing it; the pause makes the change handlers
// return while the controls are being set. Only picture and text frames are asked for a border.
// Without one the thickness is 0 and the colour black.
void TCtrlDesignBase::borderToolsFill()
{
    const TBorderChangePause pause(fBorderChangePaused);
    TCustomizedFrame* f = fFrameSelected;
    TFrameBorder* border = f && (f->isImageCustomizable() || f->isText()) ? f->FrameBorder() : nullptr;
    TOrderImageBase* clipart = border && border->HasClipart() ? border->ClipartFrame()->Image() : nullptr;
    if (border) {
        fSpinBoxBorderThickness->setValue(border->BorderThickness());
        // A clip-art border shows in the grid, a plain one in the palette.
        fComboColorBoxBorder->SetColor(clipart ? 0xFF000000 : border->BorderAlphaColor());
    } else {
        fSpinBoxBorderThickness->setValue(0);
        fComboColorBoxBorder->SetColor(0xFF000000);
    }
    if (fCtrlClipartFrame) {
        // The frame holds its own copy of the border: the grid shows the
        // catalogue's border of the same picture.
        TOrderImageBase* shown = nullptr;
        IArcList<TClipartFrame*> l = clipart ? clipartFrameList() : nullptr;
        for (int i = 0; !shown && l && i < l->GetCount(); ++i) {
            TOrderImageBase* img = l->GetItem(i) ? l->GetItem(i)->Image() : nullptr;
            // The same object is compared first, then the picture's ID, since the frame may hold
            // another object for the same picture.
            if (img && (img == clipart || img->ImageID() == clipart->ImageID()))
                shown = img;
        }
        fCtrlClipartFrame->SetSelected(shown);
    }
}

// A thickness of 0 means no border, so the border object is removed. The first other value creates
// a plain border in the colour the palette shows; an existing border, clip-art or plain, only
// changes its thickness.
void TCtrlDesignBase::borderThicknessChange()
{
    if (!borderEditable() || !fSpinBoxBorderThickness)
        return;
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    const double v = fSpinBoxBorderThickness->value();
    if (v != 0) {
        if (!f->FrameBorder()) {
            auto b = std::make_unique<TFrameBorder>(f, nullptr, MainFrame());
            b->SetBorderAlphaColor(fComboColorBoxBorder->Color());
            f->SetFrameBorder(std::move(b));
        }
        f->FrameBorder()->SetBorderThickness(float(v));
    } else {
        f->SetFrameBorder(nullptr);
    }
    frameChanged(f);
}

// A colour and a clip-art border exclude each other: choosing a colour drops the clip-art and its
// mark in the grid. When the frame then has no border, a plain one is created, so that the chosen
// colour can be seen at all.
void TCtrlDesignBase::borderColorChange()
{
    if (!borderEditable() || !fComboColorBoxBorder)
        return;
    swapCancel();
    TCustomizedFrame* f = fFrameSelected;
    if (f->FrameBorder() && f->FrameBorder()->HasClipart()) {
        f->SetFrameBorder(nullptr);
        if (fCtrlClipartFrame)
            fCtrlClipartFrame->SetSelected(nullptr);
    }
    if (!f->FrameBorder()) {
        f->SetFrameBorder(std::make_unique<TFrameBorder>(f, nullptr, MainFrame()));
        // The box takes over the thickness the new border starts with. The pause keeps
        // borderThicknessChange from running in the middle of this change.
        const TBorderChangePause pause(fBorderChangePaused);
        fSpinBoxBorderThickness->setValue(f->FrameBorder()->BorderThickness());
    }
    f->FrameBorder()->SetBorderAlphaColor(fComboColorBoxBorder->Color());
    frameChanged(f);
}

void TCtrlDesignBase::clipartToolsShow()
{
    fCurrentOptionCategory = fButtonOptionsCategoryClipart;
    if (!fVertScrollBoxPresentationListClipart) {
        optionsListReset();
        fVertScrollBoxPresentationListClipart = optionsScrollBoxAdd(QStringLiteral("VertScrollBoxPresentationListClipart"));
        // The grid takes the place of the box's content, at its width; a
        // clip-art is tapped or dragged onto the page.
        const int w = fVertScrollBoxPresentationListClipart->widget()
            ? fVertScrollBoxPresentationListClipart->widget()->width()
            : kOptionsWidth;
        // As in the border tools, the box gives up its old content to the caller, who has to
        // delete it before the grid moves in.
        delete fVertScrollBoxPresentationListClipart->takeWidget();
        fCtrlClipart = new TZebguiClipart(this, nullptr);
        fCtrlClipart->setFixedWidth(w);
        fVertScrollBoxPresentationListClipart->setWidget(fCtrlClipart);
        fCtrlClipart->contentCountChanged();
        optionsListShow();
    }
}

// ---------------------------------------------------------------------------
// Image strip and hint

TQzguiVarSizeListViewImgForCtrlDesign::TQzguiVarSizeListViewImgForCtrlDesign(TCtrlDesignBase* ctrl)
    : TQzguiVarSizeListViewImgDesignSel(ctrl->MainFrame(), nullptr, true), fctrl(ctrl)
{
}

TQzguiVarSizeListViewImgForCtrlDesign::~TQzguiVarSizeListViewImgForCtrlDesign() = default;

// A tap on a picture does the same as choosing it for the selected frame: it goes on to
// stripImageDrop. Folders and items that are not pictures get only the base class's handling.
void TQzguiVarSizeListViewImgForCtrlDesign::elementTap(const TQzguiVarThumbInfo& info)
{
    TQzguiVarSizeListViewImgDesignSel::elementTap(info);
    if (!info.item || info.item->IsFolder())
        return;
    if (auto image = std::dynamic_pointer_cast<IDragOrderImage>(info.item)) {
        TCtrlDesignBase* ctrl = fctrl;
        GuardedCall(ctrl->MainFrame(), [ctrl, image] { ctrl->stripImageDrop(image); });
    }
}

// The product of the workflow in progress, looked up again on each call. It is null without a main
// frame, without data for the workflow or without a current product, so callers test it.
TProductBase* TCtrlDesignBase::designedProduct()
{
    IMainFrame* main = MainFrame();
    std::shared_ptr<TWorkflowDataProductBase> data = main ? WorkflowDataProductFor(main, main->getWorkflowType()) : nullptr;
    return data ? data->CurrentProduct() : nullptr;
}

void TCtrlDesignBase::stripFill()
{
    // The product's pictures in the order they were added to it.
    if (fListViewImages)
        fListViewImages->feedOrderImages(designedProduct(), psgb_addOrder);
}

// Adds pictures the product has gained since the strip was filled, without listing the rest anew;
// it removes none. A running feed is left alone, because pictures it has still to bring would look
// missing here. Scrapped pictures are passed over.
void TCtrlDesignBase::stripAddMissing()
{
    TProductBase* product = designedProduct();
    if (!fListViewImages || !product || fListViewImages->isFeedInProgress())
        return;
    // The list is held while walked (a temporary would die first).
    const IArcList<TOrderImageBase*> available = product->ImgsAvailableList();
    for (TOrderImageBase* img : *available)
        if (img && !img->IsImageScrap() && !fListViewImages->elementByData(img))
            fListViewImages->ImageFeed(nullptr, img);
}

void TCtrlDesignBase::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype == moe_orderChanged && fListViewImages) {
        // The new pictures come in first, so that the refresh after it covers them as well.
        stripAddMissing();
        fListViewImages->refreshImagesUsed();
    }
}

// Puts a picture tapped in the strip into the selected frame, provided that its page is on screen
// and the frame takes pictures. If not, the hint above the page blinks; a second tap during the
// blinking starts it again from the beginning.
void TCtrlDesignBase::stripImageDrop(const std::shared_ptr<IDragOrderImage>& image)
{
    TCustomizedFrame* frame = fFrameSelected;
    TZebguiCustomizedPage* canvas = frame ? pageControlFromPage(frame->Page()) : nullptr;
    if (frame && canvas && frame->isDroppable()) {
        canvas->addImgIntoCustomizedPage(image);
        return;
    }
    // Nothing can take the picture: the hint blinks (again from the start).
    if (!fTextDragDropInfo)
        return;
    hintColorSet(0xFFFFA500);
    fTimerGuiEffectCount = 7;
    fTimerGuiEffect->setInterval(200);
    fTimerGuiEffect->start();
}

// Alternates the hint between orange and black, reading the present colour back from the label
// instead of keeping a state. From a count of 7 the ticks set black, orange, black, orange, black,
// orange and, at count 0, black with the timer stopped. With the orange set at the start this is
// four flashes in 7 * 200 = 1400 ms, ending in black.
void TCtrlDesignBase::hintBlinkTick()
{
    --fTimerGuiEffectCount;
    if (fTimerGuiEffectCount <= 0) {
        fTimerGuiEffect->stop();
        fTimerGuiEffectCount = 0;
    }
    const bool black = hintColor() == QColor::fromRgba(0xFF000000);
    hintColorSet(fTimerGuiEffectCount > 0 && black ? 0xFFFFA500 : 0xFF000000);
}

// Also puts the colour back, since the blinking may be cut off while the text is orange.
void TCtrlDesignBase::hintBlinkStop()
{
    if (fTimerGuiEffect)
        fTimerGuiEffect->stop();
    fTimerGuiEffectCount = 0;
    hintColorSet(0xFF000000);
}

void TCtrlDesignBase::hintColorSet(QRgb colour)
{
    if (!fTextDragDropInfo)
        return;
    QPalette pal = fTextDragDropInfo->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    fTextDragDropInfo->setPalette(pal);
}

QColor TCtrlDesignBase::hintColor() const
{
    return fTextDragDropInfo ? fTextDragDropInfo->palette().color(QPalette::WindowText) : QColor();
}

void TCtrlDesignBase::addPhotosClick()
{
    IMainFrame* main = MainFrame();
    if (main->Zebdesign() == zebd_home) {
        if (!fListViewImages)
            return;
        // The chosen pictures are added to the product by the strip's
        // import, when the strip is still there once the dialog is closed.
        QPointer<TQzguiVarSizeListViewImgForCtrlDesign> strip = fListViewImages;
        TDraggedFileSystemFiles::getImagesSetFromSelectionWindow(main, [strip](IDragOrderImagesSetRef set) {
            auto* files = dynamic_cast<TDraggedFileSystemFiles*>(set.get());
            if (strip && files && files->FileCount() > 0)
                strip->dealWithDragOrderImagesSet(set, false);
        });
        return;
    }
    TPopupPanel* bg = popupPanel(QStringLiteral("PanelPopUpSelectImage"));
    if (!bg)
        throw EToDo(QStringLiteral("TCtrlDesignBase.addPhotosClick: no image-select popup panel"));
    ICtrlPopupImageSelectNotifRef notif(shared_from_this(), static_cast<ICtrlPopupImageSelectNotif*>(this));
    main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupImageSelect>(main, bg, notif));
}

// Finds a popup's panel by the name of the main frame's field. No main frame, no such field and a
// field that is no popup panel all give null; whether this is an error is up to the caller.
TPopupPanel* TCtrlDesignBase::popupPanel(const QString& name)
{
    QVariant v;
    IMainFrame* main = MainFrame();
    if (!main || !main->GetFieldValueByName(name, v))
        return nullptr;
    return qobject_cast<TPopupPanel*>(v.value<QObject*>());
}

void TCtrlDesignBase::imageJumpOpen(TCtrlPopupImageJumpOp op)
{
    TPopupPanel* bg = popupPanel(QStringLiteral("PanelPopUpImageJump"));
    if (!bg)
        throw Exception(QStringLiteral("TCtrlDesignBase.imageJumpOpen: no panel PanelPopUpImageJump"));
    ICtrlPopupImageJumpNotifRef notif(shared_from_this(), static_cast<ICtrlPopupImageJumpNotif*>(this));
    MainFrame()->popupAdd(ImageJumpPopupCreate(op, notif, bg));
}

void TCtrlDesignBase::imageSelectEnd(TCtrlPopupImageSelect*)
{
    if (!fListViewImages)
        return;
    // Pictures unticked in the popup left their frames: the pages show it.
    refreshPageAndOverview();
    stripFill();
    TProductBase* product = designedProduct();
    const IArcList<TOrderImageBase*> images = product ? product->ImgsAvailableList() : IArcList<TOrderImageBase*>();
    // The strip lists pictures in the order they were added, so going to the last one shows the
    // customer what he has just chosen.
    if (images && images->GetCount() > 0)
        fListViewImages->SeekToImage(images->GetItem(images->GetCount() - 1));
}

namespace {
bool isBackgroundOp(TCtrlPopupImageJumpOp op)
{
    return op == cpijo_changeBackgroundThisPage || op == cpijo_changeBackgroundAllPages;
}
} // namespace

QString TCtrlDesignBase::imageJumpTitle(TCtrlPopupImageJumpOp op)
{
    if (isBackgroundOp(op) && photoBackgroundOffered())
        return LangTexts::Design::UsePhotoAsBackground.Text();
    return op == cpijo_changeImage ? LangTexts::Design::ChangePhoto.Text() : LangTexts::Design::JumpPhoto.Text();
}

namespace {
// The dragged picture as product's own: added to it (the list cell gives
// up the very picture it handed over). Raises when the product refuses it.
TOrderImageBase* imageAdopt(TProductBase* product, IDragOrderImage* dragged, TOrderImageBase* image)
{
    // The product may answer with another object than the one offered, for instance one it already
    // has. The result is what a frame must use, not the picture passed in.
    TOrderImageBase* kept = product->ImageUsedAdd(image);
    // The order refuses a picture known broken: the customer reads why.
    if (!kept)
        throw EUser(WidgetTexts::PhotoCannotBePrinted().Text({ image ? image->ImageLabel() : QString() }));
    // The product has kept this very object, so the drag must give it up, or two owners would hold
    // it. When the product answers with another object, the dragged one stays with the drag.
    if (kept == image)
        dragged->DraggedImageDetach(image);
    return kept;
}

// Ends the drop in every case, also when what it was for fails.
struct TDropEnd {
    IDragOrderImage* d;
    ~TDropEnd() { d->DropUseEnd(); }
};
} // namespace

// Carries out what the picture popup was opened for: use the picture as a background, go to it in
// the strip, or put it into the selected frame. The background case is handled apart, ahead of the
// swap cancel, and only where the editor offers photo backgrounds; otherwise those two operations
// end in the error of the default branch.
void TCtrlDesignBase::OnImageClick(QObject*, TCtrlPopupImageJumpOp op, IDragOrderImage* dragged)
{
    if (!dragged)
        return;
    if (isBackgroundOp(op) && photoBackgroundOffered()) {
        TDropEnd end { dragged };
        TOrderImageBase* image = dragged->DraggedImage();
        TProductBase* product = designedProduct();
        if (!image || !product)
            return;
        photoBackgroundChosen(imageAdopt(product, dragged, image), op == cpijo_changeBackgroundAllPages);
        // The new picture is one of the product's: the strip lists it.
        stripFill();
        return;
    }
    swapCancel();
    switch (op) {
    case cpijo_jump:
        if (fListViewImages)
            fListViewImages->SeekToImage(dragged->DraggedImage());
        return;
    case cpijo_changeImage: {
        TDropEnd end { dragged };
        TCustomizedFrame* frame = fFrameSelected;
        TOrderImageBase* image = dragged->DraggedImage();
        if (!frame || !image || !frame->Page())
            return;
        TProductBase* product = frame->Page()->Product();
        if (!product)
            return;
        // The frame gets the object the product returned, so the picture it shows is one the
        // product holds as well.
        frame->SetImage(imageAdopt(product, dragged, image));
        // Zoom, angle and the other effects were set for the old picture and would place the new
        // one wrongly.
        if (frame->ImageEffects())
            frame->ImageEffects()->Reset();
        frameChanged(frame);
        return;
    }
    default:
        throw EToDo(QStringLiteral("TCtrlDesignBase.OnImageClick: unsupported operation"));
    }
}

// Adds the check box and the photo button at the head of the background options. The two rows of
// 45 fill the fixed height of 90. Both pointers are cleared by optionsListReset when the list
// goes.
QWidget* TCtrlDesignBase::backgroundOptionsTopAdd()
{
    auto* top = new QWidget(fLayoutOptionsList);
    top->setObjectName(QStringLiteral("LayoutPresentationBackgroundTop"));
    top->setFixedSize(280, 90);
    int y = 0;
    fCheckBoxBackgroundAll = optionsCheckRowAdd(top, QStringLiteral("CheckBoxBackgroundAll"),
                                                LangTexts::Design::ApplyAllPages.Text(), y);
    fButtonPhotoBackground = optionsButtonRowAdd(top, QStringLiteral("ButtonPhotoBackground"),
                                                 LangTexts::Design::ChoosePhotoAsBackground.Text(), y);
    QObject::connect(fButtonPhotoBackground, &QPushButton::clicked, fButtonPhotoBackground,
                     [this] { guarded([this] { ButtonPhotoBackgroundClick(); }); });
    fLayoutOptionsList->layout()->addWidget(top);
    return top;
}

// The check box is read when the popup opens and its state travels in the operation, so the
// popup's answer does not depend on the options list still being there.
void TCtrlDesignBase::ButtonPhotoBackgroundClick()
{
    imageJumpOpen(fCheckBoxBackgroundAll && fCheckBoxBackgroundAll->isChecked() ? cpijo_changeBackgroundAllPages
                                                                                : cpijo_changeBackgroundThisPage);
}

// The shown page is passed along with each page, so that photoBackgroundApply can tell the one
// page on which the new frame may be selected.
void TCtrlDesignBase::photoBackgroundChosen(TOrderImageBase* image, bool allPages)
{
    TCustomizedPageBase* shown = pageSelected();
    if (allPages) {
        for (int i = 0; i < pageCount(); ++i)
            photoBackgroundApply(pageByIndex(i), image, shown);
    } else if (shown) {
        photoBackgroundApply(shown, image, shown);
    }
}

// Puts the photo as a new frame of the same size right behind the page's first background frame in
// the list, ahead of the frames that followed it. The background frame itself stays.
void TCtrlDesignBase::photoBackgroundApply(TCustomizedPageBase* page, TOrderImageBase* image,
                                           TCustomizedPageBase* selectedPage)
{
    if (!page || !image)
        return;
    auto& frames = page->CustomizedFrameList();
    for (int i = 0; i < frames.Count(); ++i) {
        TCustomizedFrame* bg = frames[i];
        if (bg->TypeFrame() != TTypeFrame::FrameBackground)
            continue;
        auto photo = std::make_unique<TCustomizedFrame>(page);
        photo->SetTypeFrame(TTypeFrame::FrameBgUser);
        photo->SetImage(image);
        photo->SetWidth(bg->Width());
        photo->SetHeight(bg->Height());
        photo->SetPositionX(0);
        photo->SetPositionY(0);
        // The plain pointer is taken before release, because the list takes over the frame with
        // Insert and photo is empty afterwards.
        TCustomizedFrame* added = photo.get();
        frames.Insert(i + 1, photo.release());
        frameChanged(added);
        // Only on the shown page: selecting a frame of another page makes setFrameSelected go
        // there, so a choice for all pages would leaf through the whole product.
        if (page == selectedPage)
            setFrameSelected(added);
        return;
    }
    // A page without background frame: only what was taken away changes.
    pageChanged(page);
}

// Shows one page and sets everything that depends on it. The index must be within the pages; a
// product without pages therefore raises for any index. Of three pages, index 0 disables Back and
// index 2 disables Next.
void TCtrlDesignBase::singlePageShow(int index, const char* who)
{
    const int count = pageCount();
    if (index < 0 || index >= count)
        throw Exception(QString::asprintf("%s.goToPageIndex: page index %d not in range [%d-%d]", who, index, 0,
                                          count - 1));
    fCurrentPageIndex = index;
    // The selection is cleared while the old page is still on the panel, so that its frame is
    // released before the page changes.
    fPanelPageFrame->SetCurrentFrame(nullptr);
    fPanelPageFrame->SetCurrentPage(pageByIndex(index));
    fButtonNext->setEnabled(index < count - 1);
    fButtonBack->setEnabled(index > 0);
    // After the page is set, as the style may depend on it and the size does.
    fPanelPageFrame->refreshStyle();
    refreshPage();
    updatePagingText();
    categoryButtonsUpdate();
    // Comes last: selecting a frame leads to OnFrameSelected, which fills the tool column for the
    // page as it now stands.
    fPanelPageFrame->SelectFirstFrame();
}

TCustomizedPageBase* TCtrlDesignBase::pageAt(const IArcList<TCustomizedPageBase*>& pages, int index)
{
    if (!pages || index < 0 || index >= pages->GetCount())
        return nullptr;
    return pages->GetItem(index);
}

// The size in which frameAdd and textAddOrEdit place a new frame, 0 x 0 when no page is shown. It
// is virtual, because an editor may have more than one page on show.
void TCtrlDesignBase::pageSizeMm(float& width, float& height)
{
    TCustomizedPageBase* p = pageSelected();
    width = p ? float(p->PageWidth()) : 0;
    height = p ? float(p->PageHeight()) : 0;
}

// Puts the page strip of an editor into the top bar, so the bar must exist already. The scroll
// area takes ownership of the strip with setWidget, and the strip goes when the bar is deleted.
void TCtrlDesignBase::pageStripInstall(TZebguiOverviewBaseList* strip, const QString& name,
                                       IOverviewListItemNotif* notif)
{
    strip->setObjectName(name);
    strip->setShowDesc(false);
    strip->setDragEnabled(false);
    strip->setItemNotif(notif);
    // The strip scrolls itself, and is exactly as high as the bar: its
    // thumbnails are fitted into the height that shows. Left to its own
    // size hint, the list grew taller than the bar, which then cut off the
    // lower part of every portrait page.
    fHorzScrollBoxOverview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    fHorzScrollBoxOverview->setWidget(strip);
    strip->show(); // the bar may already be on screen
    // Makes this the widget that OnPageInvalidated repaints; until then changes of a page are not
    // drawn in any strip.
    setOverviewCtrl(strip);
}
