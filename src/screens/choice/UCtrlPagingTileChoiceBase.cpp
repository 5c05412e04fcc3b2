/*
 * Runs a selection step whose tiles are spread over pages in a scroll box, with a paging bar
 * below. The controller fills its tile list on opening, then creates the box, which cuts that list
 * into pages when first laid out or asked about them; each page claims its own slice of the tiles.
 * Every move of the view, by drag, arrow or timer, ends in the scroll bar, from which the box
 * derives the current page and has the controller refresh the page text. A finished drag is
 * measured once and then corrected tick by tick until the view rests on a page. A changed tile
 * height takes a separate route: it is stored and the layout is repeated from the GUI queue.
 */
#include "UCtrlPagingTileChoiceBase.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UQzguiTouchScroll.h"
#include "UQzguiVarSizeListViewExt.h"
#include "UScreensResources.h"
#include "UThreadTaskQueue.h"
#include "UWorkflowSteps.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
TLangText& txtMoreSizes = TLangText::Create(QStringLiteral("More Sizes"));
// The two placeholders take the current page and the page count, in the order pagingTextUpdate
// passes them.
TLangText& txtPage = TLangText::Create(QStringLiteral("Page %d / %d"));
TLangText& txtPagingNoProduct = TLangText::Create(QStringLiteral("No product available for this language"));

// Interval of the page-seek glide.
constexpr int kPageSeekIntervalMs = 16;
// Duration of the glide to a page chosen with the arrows.
constexpr int kAnimateScrollMs = 250;
} // namespace

// ---------------------------------------------------------------------------
// TPagingTileCalc

int TPagingTileCalc::PageCount(int count, int perPage)
{
    // Guards the division below and makes an empty list yield no pages at all, which the seek and
    // the scroll box test for.
    if (count <= 0 || perPage <= 0)
        return 0;
    // Integer division rounded up: 7 tiles at 3 a page give (7 + 2) / 3 = 3 pages, while 6 tiles
    // give 8 / 3 = 2.
    return (count + perPage - 1) / perPage;
}

// The page number changes late, once four fifths of a page have gone by. With an extent of 1000,
// position 800 still counts as page 1 and 801 as page 2. Without pages the result is 0.
int TPagingTileCalc::CurrentPageAt(double pos, int pageCount, double extent)
{
    for (int n = 1; n <= pageCount; ++n)
        if ((n - 1) * extent + extent * 4 / 5 >= pos)
            return n;
    return pageCount;
}

// A short pull is enough to turn the page in either direction. With an extent of 1000, a drag from
// 0 to 150 passes the mark of page 1 at 100 and settles on page 2; a drag from 1000 back to 880 is
// within the mark of page 1 at 900 and settles on page 1, but one that stops at 950 returns to
// page 2.
int TPagingTileCalc::SeekTargetPage(double pos, double lastPos, int pageCount, double extent)
{
    // An unmoved view counts as backward. The wide edge of nine tenths then keeps a view that
    // stands exactly on a page start on that page.
    const bool forward = pos - lastPos > 0;
    const double edge = forward ? extent / 10 : extent * 9 / 10;
    for (int n = 1; n <= pageCount; ++n)
        if ((n - 1) * extent + edge >= pos)
            return n;
    return pageCount;
}

// Works without memory of earlier steps: the target is worked out again from the present position
// each time. With an extent of 1000, a drag from 0 to 150 has 850 left and moves by 200 four
// times, to 350, 550, 750 and 950, then by the last 50 to 1000.
TPagingTileCalc::TSeekStep TPagingTileCalc::SeekStep(double pos, double lastPos, int step, int pageCount,
                                                     double extent)
{
    TSeekStep r;
    const int target = SeekTargetPage(pos, lastPos, pageCount, extent);
    // The target is 0 when there are no pages; the zero result tells the caller that nothing is
    // left to do.
    if (target < 1)
        return r;
    const double maxStep = extent / 5;
    double delta = (target - 1) * extent - pos;
    if (std::abs(delta) < 0.1)
        return r;
    // A measurement reports the full distance and leaves move at 0, so the caller can decide on a
    // glide without shifting the view.
    if (step < 0) {
        r.result = delta;
        return r;
    }
    delta = std::clamp(delta, -maxStep, maxStep);
    r.result = delta;
    r.move = delta;
    return r;
}

// With the default widths the bar needs 65 + 20 + 65 + 200 = 350. At w = 1080 the margins are
// (1080 - 350) / 2 = 365 and the scale is 1. At w = 185 the bar does not fit, so the margin is 10
// and the scale 185 / 370 = 0.5. That margin is still unscaled; pagingBarPlace multiplies it by
// the scale.
TPagingTileCalc::TPagingBar TPagingTileCalc::PagingBarLayout(double w, double arrowW, double moreMargin, double moreW)
{
    TPagingBar r;
    const double d = arrowW + 2 * moreMargin + arrowW + moreW;
    if (w - d - 20 < 0) {
        r.arrowMargin = 10;
        r.scale = w / (d + 20);
    } else {
        r.arrowMargin = (w - d) / 2;
        r.scale = 1;
    }
    return r;
}

// ---------------------------------------------------------------------------
// TCtrlPagingTileChoiceButton

TCtrlPagingTileChoiceButton::TCtrlPagingTileChoiceButton(QSvgRenderer* defaultImage, const QString& style,
                                                         QWidget* parent)
    : TTileButton(defaultImage, style, parent)
{
}

// ---------------------------------------------------------------------------
// TCtrlPagingTileChoicePage

TCtrlPagingTileChoicePage::TCtrlPagingTileChoicePage(TCtrlPagingTileChoiceScrollBox* scrollBox, int pageNo)
    : QWidget(nullptr)
    , fbVertScroll(scrollBox->VertScroll())
    , fbScaledProducts(scrollBox->ScaledProducts())
    , fPageNo(pageNo)
    , fScrollBox(scrollBox)
{
    setObjectName(QStringLiteral("PagingTileChoicePage%1").arg(pageNo));
}

TCtrlPagingTileChoiceBase* TCtrlPagingTileChoicePage::controller() const
{
    return fScrollBox->Controller();
}

const TPagingButtonList& TCtrlPagingTileChoicePage::buttonList() const
{
    return controller()->buttonList();
}

float TCtrlPagingTileChoicePage::btnExternalHeight() const
{
    return controller()->btnExternalHeight();
}

// Picks the tiles by position in the controller's list: page 2 with 3 a page takes indexes 3 to 5,
// and the last page may hold fewer. The first call also moves the tiles onto this page, so the
// order of the list must be settled before pages are laid out.
TPagingButtonList TCtrlPagingTileChoicePage::pageButtons()
{
    TPagingButtonList page;
    const TPagingButtonList& all = buttonList();
    const int per = fScrollBox->ItemPerPage();
    const size_t from = size_t(std::max(0, (fPageNo - 1) * per));
    for (size_t i = from; i < all.size() && i < from + size_t(per); ++i) {
        TCtrlPagingTileChoiceButton* b = all[i];
        // Qt hides a widget when its parent changes, hence the show after it. Tiles already on
        // this page are left alone, which keeps repeated layouts from hiding and showing them
        // again.
        if (b->parentWidget() != this) {
            b->setParent(this);
            b->show();
        }
        page.push_back(b);
    }
    return page;
}

void TCtrlPagingTileChoicePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

// ---------------------------------------------------------------------------
// TCtrlPagingTileChoiceScrollBox

TCtrlPagingTileChoiceScrollBox::TCtrlPagingTileChoiceScrollBox(TCtrlPagingTileChoiceBase* ctrl, bool bVertScroll,
                                                               bool bScaledProducts, int itemPerPage, QWidget* parent)
    : QScrollArea(parent)
    , fbVertScroll(bVertScroll)
    , fbScaledProducts(bScaledProducts)
    , fItemPerPage(std::max(1, itemPerPage))
    , fCtrl(ctrl)
{
    setObjectName(QStringLiteral("ScrollBoxPagingTileChoice"));
    setProperty("styleLookup", QStringLiteral("scrollboxstyle"));
    setFrameShape(QFrame::NoFrame);
    // pagesPlace sets the size of the content itself, as a multiple of the viewport; automatic
    // resizing would squeeze all pages into one view.
    setWidgetResizable(false);
    // The bars are hidden but still work: their value and range carry the scroll position that the
    // paging reads and writes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("LayoutPagingTileChoiceContent"));
    setWidget(content);
    fCalc = std::make_unique<TCtrlPagingTileChoiceScrollCalc>(this);

    // A drag of any pointer moves the pages along the scroll axis only (the
    // arrows and "More Sizes" page through as well).
    TQzguiTouchScroll::Enable(this);
    // Asking for a scroller creates one when none is there, so its presence is tested first.
    if (QScroller::hasScroller(viewport())) {
        QScroller* scroller = QScroller::scroller(viewport());
        QScrollerProperties props = scroller->scrollerProperties();
        const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
        // Overshoot is switched off across the scroll axis only: horizontally for stacked pages,
        // vertically for pages side by side.
        props.setScrollMetric(fbVertScroll ? QScrollerProperties::HorizontalOvershootPolicy
                                           : QScrollerProperties::VerticalOvershootPolicy,
                              off);
        scroller->setScrollerProperties(props);
        // Inactive comes after the inertia has run out, so the seek starts from the place where
        // the view really came to rest and does not compete with the scroller.
        connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
            if (state == QScroller::Dragging)
                fCalc->DoStart();
            else if (state == QScroller::Inactive)
                fCalc->DoStop();
        });
    }
}

TCtrlPagingTileChoiceScrollBox::~TCtrlPagingTileChoiceScrollBox()
{
    // The glide stops before the pages go.
    fCalc.reset();
    if (fAnim)
        fAnim->stop();
}

QScrollBar* TCtrlPagingTileChoiceScrollBox::axisBar() const
{
    return fbVertScroll ? verticalScrollBar() : horizontalScrollBar();
}

double TCtrlPagingTileChoiceScrollBox::ScrollPos() const
{
    const QScrollBar* bar = axisBar();
    return bar ? bar->value() : 0;
}

TCtrlPagingTileChoicePage* TCtrlPagingTileChoiceScrollBox::pageCreate(int pageNo)
{
    return fCtrl->createPage(this, pageNo);
}

// Runs once, on first need, so the page count is fixed by the tiles present at that moment. The
// controller must have filled its list before anything asks the box for its pages.
void TCtrlPagingTileChoiceScrollBox::pagesBuild()
{
    if (fPagesBuilt)
        return;
    // Set before the work, because pagingTextUpdate at the end asks for CurrentPage and PageCount,
    // and both call this method again.
    fPagesBuilt = true;
    const int pages = TPagingTileCalc::PageCount(int(fCtrl->buttonList().size()), fItemPerPage);
    for (int n = 1; n <= pages; ++n) {
        TCtrlPagingTileChoicePage* page = pageCreate(n);
        // Pages stay hidden until pagesPlace has given them their geometry.
        page->setVisible(false);
        page->setParent(widget());
        fPages.push_back(page);
    }
    fCurrentPage = 1;
    fCtrl->pagingTextUpdate(this);
}

int TCtrlPagingTileChoiceScrollBox::PageCount()
{
    pagesBuild();
    return int(fPages.size());
}

int TCtrlPagingTileChoiceScrollBox::CurrentPage()
{
    pagesBuild();
    return fCurrentPage;
}

const std::vector<TCtrlPagingTileChoicePage*>& TCtrlPagingTileChoiceScrollBox::Pages()
{
    pagesBuild();
    return fPages;
}

void TCtrlPagingTileChoiceScrollBox::SetCurrentPage(int n)
{
    pagesBuild();
    // Without pages the limits give 1, and the bounds test below then skips the glide, since there
    // is no page to read a position from.
    n = std::max(1, std::min(n, int(fPages.size())));
    fCurrentPage = n;
    if (n >= 1 && n <= int(fPages.size())) {
        const TCtrlPagingTileChoicePage* page = fPages[size_t(n - 1)];
        const double dx = horizontalScrollBar() ? page->x() - horizontalScrollBar()->value() : 0;
        const double dy = verticalScrollBar() ? page->y() - verticalScrollBar()->value() : 0;
        AnimateScroll(dx, dy);
    }
    fCtrl->pagingTextUpdate(this);
}

void TCtrlPagingTileChoiceScrollBox::goNextPage()
{
    const int n = CurrentPage();
    SetCurrentPage(n >= PageCount() ? 1 : n + 1);
}

void TCtrlPagingTileChoiceScrollBox::goPreviousPage()
{
    const int n = CurrentPage();
    SetCurrentPage(n <= 1 ? PageCount() : n - 1);
}

// Gives each page the size of the viewport and lines the pages up along the axis. Three pages in a
// box of 400 by 600 make a horizontal content of 1200 by 600, with page 3 at x = 800. A page whose
// size changes lays out its tiles through its own resizeEvent.
void TCtrlPagingTileChoiceScrollBox::pagesPlace()
{
    pagesBuild();
    const QSize vp = viewport()->size();
    const int count = int(fPages.size());
    // The content never extends across the scroll axis.
    if (fbVertScroll)
        widget()->resize(vp.width(), vp.height() * std::max(1, count));
    else
        widget()->resize(vp.width() * std::max(1, count), vp.height());
    for (int i = 0; i < count; ++i) {
        TCtrlPagingTileChoicePage* page = fPages[size_t(i)];
        page->setGeometry(fbVertScroll ? 0 : i * vp.width(), fbVertScroll ? i * vp.height() : 0, vp.width(),
                          vp.height());
        page->setVisible(true);
    }
}

void TCtrlPagingTileChoiceScrollBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    pagesPlace();
    // The view stays on its page when the box changes size.
    if (QScrollBar* bar = axisBar(); bar && !fPages.empty() && !(fAnim && fAnim->state() == QAbstractAnimation::Running)) {
        // The offset depends on the box size, so it is worked out anew: page 3 starts at 800 when
        // the box is 400 wide, but at 1000 when it is 500 wide. A running animation is left to
        // finish its own movement.
        const int extent = fbVertScroll ? viewport()->height() : viewport()->width();
        bar->setValue((fCurrentPage - 1) * extent);
    }
}

// The explicit layoutButtons calls are needed when only the tile height has changed: the pages
// then keep their size, so no resizeEvent reaches them.
void TCtrlPagingTileChoiceScrollBox::pagesRelayout()
{
    pagesPlace();
    for (TCtrlPagingTileChoicePage* page : fPages)
        page->layoutButtons();
}

// Qt calls this for changes of either scroll bar, which makes it the one place where drags,
// animated glides and seek steps all update the page number.
void TCtrlPagingTileChoiceScrollBox::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    alignContent();
}

// Reads fPages directly, so a scroll event before the first layout does not build the pages. The
// text is refreshed only when the page number changes, not at each pixel of movement.
void TCtrlPagingTileChoiceScrollBox::alignContent()
{
    if (fPages.empty())
        return;
    const double extent = fbVertScroll ? viewport()->height() : viewport()->width();
    if (extent <= 0)
        return;
    const int n = TPagingTileCalc::CurrentPageAt(ScrollPos(), int(fPages.size()), extent);
    if (n != fCurrentPage) {
        fCurrentPage = n;
        fCtrl->pagingTextUpdate(this);
    }
}

double TCtrlPagingTileChoiceScrollBox::ScrollPageSeek(double lastPos, int step)
{
    // A box with unscaled products does no seeking: the zero makes DoStop leave its timer off, and
    // a drag rests where its inertia ends.
    if (fPages.empty() || !fbScaledProducts)
        return 0;
    // Moving the scroll bar below runs scrollContentsBy at once, inside this call. A seek started
    // from there would act on a half-finished step, so it is refused.
    if (fInScrollPageSeek)
        throw Exception(QStringLiteral("TCtrlPagingTileChoiceScrollBox.ScrollPageSeek: recursive call"));
    fInScrollPageSeek = true;
    // Clears the flag on every way out, exceptions included; a flag left set would make DoStart
    // and DoStop skip each later drag. The throw above comes before this object exists, so it
    // leaves the outer call's flag alone.
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset { fInScrollPageSeek };
    const double extent = fbVertScroll ? viewport()->height() : viewport()->width();
    const TPagingTileCalc::TSeekStep s
        = TPagingTileCalc::SeekStep(ScrollPos(), lastPos, step, int(fPages.size()), extent);
    if (s.move != 0) {
        if (QScrollBar* bar = axisBar())
            bar->setValue(int(std::lround(bar->value() + s.move)));
    }
    // This is the distance before the move, so a step that arrives still returns a non-zero value.
    // The next tick finds the view in place, returns 0 and thereby ends the glide.
    return s.result;
}

void TCtrlPagingTileChoiceScrollBox::AnimateScroll(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    QScrollBar* bar = axisBar();
    const double d = fbVertScroll ? dy : dx;
    if (!bar || d == 0)
        return;
    double from = bar->value();
    if (fAnim && fAnim->state() == QAbstractAnimation::Running) {
        from = fAnim->endValue().toDouble();
        fAnim->stop();
    }
    if (!fAnim) {
        // Created on the first glide and reused afterwards. It writes the scroll bar's value, so
        // the page number follows along through scrollContentsBy.
        fAnim = new QPropertyAnimation(bar, "value", this);
        fAnim->setEasingCurve(QEasingCurve::OutCubic);
    }
    fAnim->setDuration(kAnimateScrollMs);
    fAnim->setStartValue(bar->value());
    fAnim->setEndValue(int(std::lround(from + d)));
    fAnim->start();
}

bool TCtrlPagingTileChoiceScrollBox::AnimationRunning() const
{
    return fAnim && fAnim->state() == QAbstractAnimation::Running;
}

// ---------------------------------------------------------------------------
// TCtrlPagingTileChoiceScrollCalc

TCtrlPagingTileChoiceScrollCalc::TCtrlPagingTileChoiceScrollCalc(TCtrlPagingTileChoiceScrollBox* owner)
    : QObject(nullptr)
    , fOwner(owner)
{
    fTimer.setInterval(kPageSeekIntervalMs);
    connect(&fTimer, &QTimer::timeout, this, [this] { PageSeekTick(); });
}

TCtrlPagingTileChoiceScrollCalc::~TCtrlPagingTileChoiceScrollCalc()
{
    fTimer.stop();
}

void TCtrlPagingTileChoiceScrollCalc::DoStart()
{
    if (fOwner->InScrollPageSeek()) {
        LogDebug(QStringLiteral("TCtrlPagingTileChoiceScrollCalc.DoStart: skipped"));
        return;
    }
    // A drag can begin while the view is still settling; without this the timer would go on
    // pulling the page away from the pointer.
    fTimer.stop();
    fScrollPosStart = fOwner->ScrollPos();
}

void TCtrlPagingTileChoiceScrollCalc::DoStop()
{
    if (fOwner->InScrollPageSeek()) {
        LogDebug(QStringLiteral("TCtrlPagingTileChoiceScrollCalc.DoStop: skipped"));
        return;
    }
    fScrollDiff = 0;
    fScrollDiffStep = 0;
    // Step -1 only measures. The timer runs just when there is a distance to cover, and the
    // movement itself begins with the first tick.
    fScrollDiff = fOwner->ScrollPageSeek(fScrollPosStart, -1);
    if (fScrollDiff != 0)
        fTimer.start();
}

// Steps count up from 0, so they are never taken for a measurement. The start position stays that
// of the drag, which lets each tick judge the direction in the same way.
void TCtrlPagingTileChoiceScrollCalc::PageSeekTick()
{
    fScrollDiff = fOwner->ScrollPageSeek(fScrollPosStart, fScrollDiffStep);
    if (fScrollDiff != 0) {
        ++fScrollDiffStep;
        return;
    }
    fTimer.stop();
    fScrollDiffStep = 0;
}

// ---------------------------------------------------------------------------
// TCtrlPagingTileChoiceBase

// The outside height of a screen's tiles is kept in the process-wide style
// information as the bottom of a rectangle (0, 0, 0, h) under
// "<class>.szch", so the style file carries it into the next run and the
// first layout of a screen is right at once.
float TCtrlPagingTileChoiceBase::StoredExternalHeight(const QString& className)
{
    return float(TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(className + QStringLiteral(".szch")).bottom());
}

void TCtrlPagingTileChoiceBase::StoreExternalHeight(const QString& className, float h)
{
    TQzguiVarSizeListViewExtBase::setGlobalStyleInfo(className + QStringLiteral(".szch"), QMarginsF(0, 0, 0, h));
}

TCtrlPagingTileChoiceBase::TCtrlPagingTileChoiceBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
    , svgDocArrowLeft(TScreensResources::Svg(QStringLiteral("arrow_left")))
    , svgDocArrowRight(TScreensResources::Svg(QStringLiteral("arrow_right")))
{
}

TCtrlPagingTileChoiceBase::~TCtrlPagingTileChoiceBase()
{
    freeAll();
}

// Mobile gets a vertical box with unscaled products, which also means no page seek after a drag;
// the other designs get a horizontal box that seeks.
TCtrlPagingTileChoiceScrollBox* TCtrlPagingTileChoiceBase::createScrollBox()
{
    if (MainFrame() && MainFrame()->Zebdesign() == zebd_mobile)
        return new TCtrlPagingTileChoiceScrollBox(this, true, false, 2);
    return new TCtrlPagingTileChoiceScrollBox(this, false, true, 3);
}

// The order matters: the remembered tile height and the tiles come first, because the box counts
// its pages from the tile list and the pages use that height for their layout.
void TCtrlPagingTileChoiceBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    // The class is known only now: the constructor runs before the
    // concrete screen's part exists.
    fBtnExternalHeightForSizeCalc = StoredExternalHeight(ClassName());
    choiceButtonsBuild();

    QWidget* tab = StepTabItem();
    auto* lay = qobject_cast<QVBoxLayout*>(tab->layout());
    // A layout of another kind has to be deleted before the new one is set, since a widget holds
    // one layout at a time.
    if (!lay) {
        delete tab->layout();
        lay = new QVBoxLayout(tab);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
    }

    const bool mobile = main && main->Zebdesign() == zebd_mobile;
    fTextTitle = new QLabel(tab);
    fTextTitle->setObjectName(QStringLiteral("TextTitle"));
    fTextTitle->setAlignment(Qt::AlignCenter);
    fTextTitle->setFixedHeight(50);
    KioskSetStyleLookup(fTextTitle, QStringLiteral("pagingtitlestyle"));
    fTextTitle->setVisible(!mobile);
    if (!mobile)
        fTextTitle->setText(topBarTitle());

    fLayoutPaging = new QWidget(tab);
    fLayoutPaging->setObjectName(QStringLiteral("LayoutPaging"));
    fLayoutPaging->setFixedHeight(105);
    fLayoutPagingTop = new QWidget(fLayoutPaging);
    fLayoutPagingTop->setObjectName(QStringLiteral("LayoutPagingTop"));
    fButtonPagingPrevious
        = new TFloatingButtonImage(svgDocArrowLeft, QStringLiteral("btnfloatinglowimageonly"), fLayoutPagingTop);
    fButtonPagingPrevious->setObjectName(QStringLiteral("ButtonPagingPrevious"));
    fButtonPagingNext
        = new TFloatingButtonImage(svgDocArrowRight, QStringLiteral("btnfloatinglowimageonly"), fLayoutPagingTop);
    fButtonPagingNext->setObjectName(QStringLiteral("ButtonPagingNext"));
    fButtonPagingMore = new QPushButton(txtMoreSizes.Text(), fLayoutPagingTop);
    fButtonPagingMore->setObjectName(QStringLiteral("ButtonPagingMore"));
    KioskSetStyleLookup(fButtonPagingMore, QStringLiteral("btnfloatingblacklarge"));
    fLayoutPagingBottom = new QWidget(fLayoutPaging);
    fLayoutPagingBottom->setObjectName(QStringLiteral("LayoutPagingBottom"));
    fTextPaging = new QLabel(fLayoutPagingBottom);
    fTextPaging->setObjectName(QStringLiteral("TextPaging"));
    fTextPaging->setAlignment(Qt::AlignCenter);
    // Without a focus policy, a tap on the paging bar does not take the keyboard focus from
    // another widget.
    for (QPushButton* b : { static_cast<QPushButton*>(fButtonPagingPrevious.data()),
                            static_cast<QPushButton*>(fButtonPagingNext.data()), fButtonPagingMore.data() })
        b->setFocusPolicy(Qt::NoFocus);
    // The button itself is the context object, so the connection ends with the button. The box is
    // checked because it is deleted separately from the bar.
    QObject::connect(fButtonPagingPrevious, &QPushButton::clicked, fButtonPagingPrevious, [this] {
        if (fScrollBox)
            fScrollBox->goPreviousPage();
    });
    QObject::connect(fButtonPagingNext, &QPushButton::clicked, fButtonPagingNext, [this] {
        if (fScrollBox)
            fScrollBox->goNextPage();
    });
    QObject::connect(fButtonPagingMore, &QPushButton::clicked, fButtonPagingMore, [this] {
        if (fScrollBox)
            fScrollBox->goNextPage();
    });
    // Hidden until pagingTextUpdate knows whether the tiles fill more than one page.
    fLayoutPagingTop->setVisible(false);
    fLayoutPagingBottom->setVisible(false);

    fScrollBox = createScrollBox();
    fScrollBox->setParent(tab);

    lay->addWidget(fTextTitle);
    // Only the box has a stretch factor; it takes the height that the fixed title and paging bar
    // leave over.
    lay->addWidget(fScrollBox, 1);
    lay->addWidget(fLayoutPaging);
    fScrollBox->show();
    fLayoutPaging->show();
    pagingBarPlace();
}

void TCtrlPagingTileChoiceBase::choiceButtonsBuild()
{
    fBtnChoiceList.clear();
    fBtnGuards.clear();
    choiceButtonsFill(fBtnChoiceList);
    for (TCtrlPagingTileChoiceButton* b : fBtnChoiceList) {
        fBtnGuards.emplace_back(b);
        b->setMain(MainFrame());
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] {
            // An exception must not leave a slot and travel through Qt's event loop, so errors of
            // the screen's click handler are shown here.
            try {
                choiceButtonClick(b);
            } catch (const std::exception& e) {
                if (MainFrame())
                    MainFrame()->ShowEx(e, nullptr);
            }
        });
        b->setCtrlToResize(this);
    }
}

void TCtrlPagingTileChoiceBase::OnResize(QWidget* parent)
{
    TCtrlStepBase::OnResize(parent);
    if (!parent)
        return;
    const QSizeF size(parent->width(), parent->height());
    // Repeated calls with the same size do nothing. CtrlResize clears fszFrm to get past this test
    // when the size is unchanged but the tiles are not.
    if (size == fszFrm)
        return;
    fszFrm = size;
    pagingLayout();
    if (QLayout* l = parent->layout())
        l->activate();
}

void TCtrlPagingTileChoiceBase::pagingLayout()
{
    // The stock noChoiceAvailable throws, so an empty list ends the layout here.
    if (fBtnChoiceList.empty())
        noChoiceAvailable();
    const double w = fszFrm.width();
    if (w == 0)
        return;
    const TPagingTileCalc::TPagingBar bar = TPagingTileCalc::PagingBarLayout(w);
    fPagingMargin = bar.arrowMargin;
    fPagingScale = bar.scale;
    pagingBarPlace();
}

// Places the parts by hand from the unscaled heights: 105 in all, of which 75 for the top with a
// pad of 10, leaving 65 for the buttons and 30 for the page text. At scale 1 and width 1080 the
// margin is 365, so the middle button starts at 365 + 65 + 10 = 440 and is 1080 - 880 = 200 wide.
void TCtrlPagingTileChoiceBase::pagingBarPlace()
{
    if (!fLayoutPaging)
        return;
    // Scaling the bar as a whole: every length of it shrinks by the scale.
    const double s = fPagingScale;
    // OnOpen calls this before any size is recorded, and a cleared fszFrm has a negative width; in
    // both cases the tab's own width stands in.
    const int w = int(fszFrm.width() > 0 ? fszFrm.width() : StepTabItem()->width());
    fLayoutPaging->setFixedHeight(int(std::lround(105 * s)));
    const int topH = int(std::lround(75 * s));
    const int pad = int(std::lround(10 * s));
    fLayoutPagingTop->setGeometry(0, pad, w, topH - pad);
    const int arrowW = int(std::lround(65 * s));
    const int margin = int(std::lround(fPagingMargin * (s < 1 ? s : 1)));
    fButtonPagingPrevious->setGeometry(margin, 0, arrowW, topH - pad);
    fButtonPagingNext->setGeometry(w - margin - arrowW, 0, arrowW, topH - pad);
    // The arrows alone fill their buttons, centred.
    for (TFloatingButtonImage* arrow : { fButtonPagingPrevious.data(), fButtonPagingNext.data() }) {
        // At full scale a button of 65 by 65 gets a picture of 49 with 8 around it. The lower
        // limit of 1 keeps the picture from vanishing in a tiny bar.
        const int side = std::max(1, std::min(arrow->width(), arrow->height()) - int(std::lround(16 * s)));
        arrow->imagePart()->setGeometry((arrow->width() - side) / 2, (arrow->height() - side) / 2, side, side);
    }
    const int moreMargin = int(std::lround(10 * s));
    const int moreLeft = margin + arrowW + moreMargin;
    fButtonPagingMore->setGeometry(moreLeft, 0, std::max(0, w - 2 * moreLeft), topH - pad);
    // Taken as the remainder, so rounding leaves no gap: at scale 0.5 the bar is 53 high, the top
    // 38 and the text 15.
    fLayoutPagingBottom->setGeometry(0, topH, w, int(std::lround(105 * s)) - topH);
    fTextPaging->setGeometry(fLayoutPagingBottom->rect());
}

void TCtrlPagingTileChoiceBase::noChoiceAvailable()
{
    // The change of step has to come before the throw, which ends this method and carries the
    // message to the caller.
    if (MainFrame())
        MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceHomeProducts, true, true);
    throw EUser(txtPagingNoProduct.Text());
}

void TCtrlPagingTileChoiceBase::pagingTextUpdate(TCtrlPagingTileChoiceScrollBox* box)
{
    if (!box || !fTextPaging)
        return;
    fTextPaging->setText(txtPage.Text({ box->CurrentPage(), box->PageCount() }));
    // The bar appears only when the tiles exceed one page: with 3 a page, 3 tiles hide it and 4
    // show it.
    const bool several = box->ItemPerPage() < int(fBtnChoiceList.size());
    fLayoutPagingTop->setVisible(several);
    fLayoutPagingBottom->setVisible(several);
    LogDebugFmt(QStringLiteral("Choice list(%s): page %d %s"), { ClassName(), box->CurrentPage(), AppMemoryUsageStr() });
}

void TCtrlPagingTileChoiceBase::CtrlResize(TTileButton* button)
{
    const float h = float(button->getExternalHeight());
    // Tiles reporting the height already in use stop here, so a layout that leads to the same
    // height does not queue another one.
    if (h == fBtnExternalHeightForSizeCalc)
        return;
    fBtnExternalHeightForSizeCalc = h;
    StoreExternalHeight(ClassName(), h);
    // A newer height replaces a layout still waiting in the queue.
    if (fResizeTask)
        fResizeTask->CancelAsk(ttwm_nowait);
    // An empty size differs from any real one, so the queued OnResize cannot take its early exit.
    fszFrm = QSizeF();
    if (!MainFrame())
        return;
    // Deferred: the style of the tile is being applied right now.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    // The call may run after the controller is gone; the weak reference detects that before any
    // member is touched. OnResize renews the paging bar, while the pages need their own relayout
    // because their size may not have changed.
    fResizeTask = MainFrame()->GuiQueueAddCall(
        [this, weak] {
            if (!weak.lock())
                return;
            if (StepTabItem())
                OnResize(StepTabItem());
            if (fScrollBox)
                fScrollBox->pagesRelayout();
        },
        false, nullptr);
}

int TCtrlPagingTileChoiceBase::Compare(const TCtrlPagingTileChoiceButton* left, const TCtrlPagingTileChoiceButton* right)
{
    int r = left->displayOrder() - right->displayOrder();
    if (r == 0)
        r = left->tileY() - right->tileY();
    if (r == 0)
        r = left->tileX() - right->tileX();
    // Ids have 64 bits, so they are compared, not subtracted: a difference cut down to int could
    // get the wrong sign.
    if (r == 0)
        r = left->id() > right->id() ? 1 : (left->id() < right->id() ? -1 : 0);
    return r;
}

void TCtrlPagingTileChoiceBase::Sort(TPagingButtonList& list)
{
    // Tiles that agree in all four keys keep the order in which they were given.
    std::stable_sort(list.begin(), list.end(),
                     [](const TCtrlPagingTileChoiceButton* a, const TCtrlPagingTileChoiceButton* b) {
                         return Compare(a, b) < 0;
                     });
}

void TCtrlPagingTileChoiceBase::OnClose()
{
    if (fResizeTask) {
        // The queued layout works on the box and the bar, so it is cancelled, with waiting, before
        // freeAll deletes them.
        fResizeTask->CancelAsk(ttwm_wait);
        fResizeTask.reset();
    }
    TCtrlStepBase::OnClose();
    freeAll();
}

// Runs from both OnClose and the destructor. A second run finds empty lists and null pointers and
// has nothing left to delete.
void TCtrlPagingTileChoiceBase::freeAll()
{
    for (const QPointer<TCtrlPagingTileChoiceButton>& b : fBtnGuards) {
        if (!b)
            continue;
        // Tiles are cut off from the controller before anything is deleted, so neither a click nor
        // a height report can reach it during the teardown.
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        b->setCtrlToResize(nullptr);
    }
    // The tiles first: the pages that hold them go with the scroll box.
    fBtnChoiceList.clear();
    for (const QPointer<TCtrlPagingTileChoiceButton>& b : fBtnGuards)
        delete b.data();
    fBtnGuards.clear();
    // Takes the arrows, the middle button and the page text along, as they are its children.
    delete fLayoutPaging.data();
    delete fScrollBox.data();
    delete fTextTitle.data();
    // Makes the next opening lay everything out even when the tab has kept its size.
    fszFrm = QSizeF();
}
