/*
 * Draws the numbered step buttons of a workflow between a back and a next button, and turns
 * presses into calls on the main frame. UpdateBreadCrumbContent matches the step buttons to the
 * workflow's visible entries, then UpdateBreadCrumbStep gives them the main frame and their
 * states; until that second call a new button looks far ahead and ignores presses. Buttons hold
 * plain pointers to entries the workflow keeps, so DetachBreadCrumbSteps has to run before those
 * entries go. Sizes are design values multiplied by one scale, and each change of scale, size or
 * button count ends in layoutButtons.
 */
#include "UZebguiBreadcrumb.h"

#include "UCaptionFit.h"

#include "UCtrlCommonBase.h"
#include "ULangTexts.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The paddings are in pixels at scale 1; ContentRect multiplies them by the bar's scale.
constexpr qreal kPaddingTop = 10;
constexpr qreal kPaddingLeft = 5;
constexpr qreal kPaddingRight = 5;
constexpr qreal kPaddingBottom = 0;
// Height of the part of a button that the line crosses (number and text).
constexpr qreal kButtonBody = 90;
// The side of the round number. Together with kPaddingTop and kButtonBody it decides whether the
// line meets the number's centre, see layoutButtons.
constexpr qreal kStepNoSize = 40;
constexpr qreal kLineHeight = 4;
// Between a step's number and its name, and under the name, above the bar's
// lower edge (its border line).
constexpr qreal kStepNameSpacing = 4;
constexpr qreal kStepNameBottomGap = 6;

// Any state other than done or current gets the OFF look, which is also the look of a button that
// has not been updated yet.
QString styleOf(TWorkflowStepState state)
{
    switch (state) {
    case WorkflowStepDone:
        return QStringLiteral("breadcrumbBtnStepDone");
    case WorkflowStepCurrent:
        return QStringLiteral("breadcrumbBtnStepToDo");
    default:
        return QStringLiteral("breadcrumbBtnStepToDoOFF");
    }
}

} // namespace

// Splits the content into n + 2 equal cells, the outer two for back and next. With a width of 1000
// and n = 3 a cell is 200 wide, lineLeft is 300 and lineWidth 400, so the line ends at 700, the
// middle of the last step's cell. lineLeft counts from the content's left edge, while the cells
// already include that edge. For n of 0 or less the cells stay empty, so callers must not take
// front() or back() then.
TBreadcrumbLayout BreadcrumbLayoutCalc(const QRectF& content, int n)
{
    TBreadcrumbLayout l;
    if (n <= 0)
        return l;
    const qreal cell = content.width() / (n + 2);
    for (int i = 0; i < n + 2; ++i)
        l.cells.emplace_back(content.left() + i * cell, content.top(), cell, content.height());
    // From the centre of the first step button to the centre of the last.
    l.lineLeft = 1.5 * cell;
    l.lineWidth = (n - 1) * cell;
    return l;
}

// ---------------------------------------------------------------- buttons

TZebguiBreadcrumbButtonBase::TZebguiBreadcrumbButtonBase(QWidget* owner)
    : QPushButton(owner)
{
    setProperty("breadcrumb", true);
    setFocusPolicy(Qt::NoFocus);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 0, 2, 0);
    lay->setSpacing(4);
    fText = new QLabel(this);
    fText->setObjectName(QStringLiteral("text"));
    fText->setWordWrap(true);
    fText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A press on the caption has to land on the button underneath.
    fText->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(fText, 1);
}

// The flag makes later resizes and style changes compute the margins again. Step buttons do not
// call this, because SetScale sets their margins and the two would overwrite each other.
void TZebguiBreadcrumbButtonBase::KeepCaptionInBox()
{
    fCaptionInBox = true;
    placeCaptionInBox();
}

// Turns the gap between the button's rectangle and the style's contents box into layout margins. A
// button spanning 0 to 99 with a box from 10 to 89 gets 10 on both sides. Negative gaps count as
// 0, and an invalid box leaves the margins as they were.
void TZebguiBreadcrumbButtonBase::placeCaptionInBox()
{
    if (!fCaptionInBox || !layout())
        return;
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    if (!box.isValid())
        return;
    const QRect all = rect();
    layout()->setContentsMargins(std::max(0, box.left() - all.left()), std::max(0, box.top() - all.top()),
                                 std::max(0, all.right() - box.right()), std::max(0, all.bottom() - box.bottom()));
}

void TZebguiBreadcrumbButtonBase::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    placeCaptionInBox();
}

void TZebguiBreadcrumbButtonBase::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    // A new style sheet can move the contents box without any change of size, so no resize event
    // would correct the margins.
    if (e->type() == QEvent::StyleChange)
        placeCaptionInBox();
}

void TZebguiBreadcrumbButtonBase::TextRefresh()
{
    fText->setText(LabelText());
}

TZebguiBreadcrumbButtonStep::TZebguiBreadcrumbButtonStep(QWidget* owner)
    : TZebguiBreadcrumbButtonBase(owner)
{
    setObjectName(QStringLiteral("breadcrumbBtnStep"));
    fTextStepNo = new QLabel(this);
    fTextStepNo->setObjectName(QStringLiteral("textStepNo"));
    fTextStepNo->setAlignment(Qt::AlignCenter);
    fTextStepNo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cast relies on the base constructor having installed a QVBoxLayout; the number goes in
    // front of the caption.
    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->insertWidget(0, fTextStepNo, 0, Qt::AlignHCenter);
    SetScale(1);
    // UpdateFrom skips a state equal to fState, so the look of the initial state has to be set
    // here.
    KioskSetStyleLookup(this, styleOf(fState));
    QObject::connect(this, &QPushButton::clicked, this, [this] { onClick(); });
}

// Sizes the number, the gaps and the number's font for one scale. At 0.5 the side is 20, the
// radius 10 and the font 12 pixels, from (20 - 4) * 0.8 = 12.8 cut down; the bottom margin would
// be 3 but is held at 4.
void TZebguiBreadcrumbButtonStep::SetScale(float scale)
{
    const int side = int(std::lround(kStepNoSize * scale));
    fTextStepNo->setFixedSize(side, side);
    // A name on two lines ("Choose a Start / Date") ends clear of the bar's
    // lower edge on a low screen too: its room stops short of the edge, and
    // a name too tall for that room takes a smaller step of its font.
    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->setSpacing(std::max(2, int(std::lround(kStepNameSpacing * scale))));
    lay->setContentsMargins(2, 0, 2, std::max(4, int(std::lround(kStepNameBottomGap * scale))));
    // A round number at every scale: the radius follows the side, and the
    // number's line fits inside the 2-pixel ring (18 pixels at full size).
    const int px = std::clamp(int((side - 4) * 0.8), 8, 18);
    fTextStepNo->setStyleSheet(QStringLiteral("border-radius: %1px; font-size: %2px;").arg(side / 2).arg(px));
}

QString TZebguiBreadcrumbButtonStep::LabelText() const
{
    return fBreadCrumbStep ? fBreadCrumbStep->BreadCrumbLabel() : QString();
}

void TZebguiBreadcrumbButtonStep::TextRefresh()
{
    TZebguiBreadcrumbButtonBase::TextRefresh();
    fTextStepNo->setText(fBreadCrumbStep ? QString::number(fBreadCrumbStep->BreadCrumbOrder()) : QString());
}

// Entries are compared by address, so the same entry returns early and its text is not read again;
// a language change goes through TextRefresh instead. A null entry drops the pointer but leaves
// the last number and name on screen.
bool TZebguiBreadcrumbButtonStep::SetBreadCrumbStep(TCtrlWorkflowBreadCrumb* entry)
{
    if (entry == fBreadCrumbStep)
        return false;
    fBreadCrumbStep = entry;
    if (entry)
        TextRefresh();
    return true;
}

void TZebguiBreadcrumbButtonStep::UpdateFrom(IMainFrame* main, TCtrlWorkflow* workflow)
{
    TZebguiBreadcrumbButtonBase::UpdateFrom(main, workflow);
    if (!fBreadCrumbStep || !workflow)
        return;
    const TWorkflowStepState state = workflow->GetStepState(fBreadCrumbStep);
    // The restyling below runs only on a real change of state; the main frame has already been
    // stored by then.
    if (state == fState)
        return;
    fState = state;
    KioskSetStyleLookup(this, styleOf(state));
    for (QWidget* part : { static_cast<QWidget*>(fText), static_cast<QWidget*>(fTextStepNo) }) {
        // The parts' look follows the button's style lookup.
        part->style()->unpolish(part);
        // Qt does not match property selectors again by itself when a property changes, so each
        // label is unpolished and polished to pick up the new look.
        part->style()->polish(part);
    }
    // A step far ahead stays enabled as well; it is onClick that ignores its presses.
    setEnabled(true);
    setCursor(state == WorkflowStepFarNext ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TZebguiBreadcrumbButtonStep::onClick()
{
    // fMain is null until the first UpdateFrom, and the entry is null after a detach.
    if (fState == WorkflowStepFarNext || !fBreadCrumbStep || !fMain)
        return;
    fMain->goWorkflowStep(fBreadCrumbStep->Step()->StepClass(), true, true);
}

TZebguiBreadcrumbButtonPrevious::TZebguiBreadcrumbButtonPrevious(QWidget* owner)
    : TZebguiBreadcrumbButtonBase(owner)
{
    setObjectName(QStringLiteral("breadcrumbBtnPrev"));
    KioskSetStyleLookup(this, QStringLiteral("breadcrumbBtnPrev"));
    fText->setAlignment(Qt::AlignCenter);
    KeepCaptionInBox();
    CaptionFitKeep(fText);
    // The base constructor cannot do this, since LabelText is still pure virtual there.
    TextRefresh();
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (fMain)
            fMain->ActionPreviousClick();
    });
}

QString TZebguiBreadcrumbButtonPrevious::LabelText() const
{
    return LangTexts::Shell::GoBack.Text();
}

void TZebguiBreadcrumbButtonPrevious::UpdateFrom(IMainFrame* main, TCtrlWorkflow* workflow)
{
    TZebguiBreadcrumbButtonBase::UpdateFrom(main, workflow);
    // A hidden button keeps its cell in the layout, so the steps do not shift when it comes and
    // goes.
    setVisible(main && main->hasActionPreviousClick());
}

TZebguiBreadcrumbButtonNext::TZebguiBreadcrumbButtonNext(QWidget* owner)
    : TZebguiBreadcrumbButtonBase(owner)
{
    setObjectName(QStringLiteral("breadcrumbBtnNext"));
    KioskSetStyleLookup(this, QStringLiteral("breadcrumbBtnNext"));
    fText->setAlignment(Qt::AlignCenter);
    KeepCaptionInBox();
    CaptionFitKeep(fText);
    TextRefresh();
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (fMain)
            fMain->ActionNextClick();
    });
}

QString TZebguiBreadcrumbButtonNext::LabelText() const
{
    return LangTexts::Shell::NextStep.Text();
}

void TZebguiBreadcrumbButtonNext::UpdateFrom(IMainFrame* main, TCtrlWorkflow* workflow)
{
    TZebguiBreadcrumbButtonBase::UpdateFrom(main, workflow);
    setVisible(main && main->hasActionNextClick());
}

// -------------------------------------------------------------------- bar

TZebguiBreadcrumb::TZebguiBreadcrumb(QWidget* owner)
    : QFrame(owner)
{
    setObjectName(QStringLiteral("ZebguiBreadcrumb"));
    setAttribute(Qt::WA_StyledBackground, true);
    KioskSetStyleLookup(this, QStringLiteral("breadcrumbPanel"));
    fLine = new QFrame(this);
    fLine->setObjectName(QStringLiteral("line"));
    fLine->setAttribute(Qt::WA_StyledBackground, true);
    fLine->hide();
    // The steps' names, side by side, read in one size: a name that needs a
    // third line in its language (CJK lines are taller) or runs down to the
    // bar's edge steps down the font of all of them.
    CaptionFitKeepTogether(this, [this] {
        // The list is collected at each call because the step buttons are created and deleted as
        // the workflow changes.
        std::vector<QLabel*> names;
        for (TZebguiBreadcrumbButtonStep* b : fBtns)
            names.push_back(b->TextPart());
        return names;
    });
    // Needs fLine to exist, since it ends in layoutButtons.
    applyScale();
}

TZebguiBreadcrumb::~TZebguiBreadcrumb() = default;

bool TZebguiBreadcrumb::getBreadCrumbVisible()
{
    // Tells whether the bar itself is hidden; isVisible would also be false while a parent is
    // hidden.
    return !isHidden();
}

void TZebguiBreadcrumb::setBreadCrumbVisible(bool visible)
{
    // A bar without steps stays hidden whatever is asked.
    setVisible(visible && !fBtns.empty());
}

QRectF TZebguiBreadcrumb::ContentRect() const
{
    return QRectF(rect()).adjusted(kPaddingLeft * fScale, kPaddingTop * fScale, -kPaddingRight * fScale,
                                   -kPaddingBottom * fScale);
}

// Reuses buttons by position: i counts the visible entries, and each takes the button at that
// index or a new one. Going from five visible steps to three rebinds the first three buttons as
// needed and deletes the last two.
void TZebguiBreadcrumb::UpdateBreadCrumbContent(IMainFrame* main, TCtrlWorkflow* workflow)
{
    bool added = false;
    bool changed = false;
    size_t i = 0;
    for (const auto& entry : workflow->BreadCrumbList()) {
        if (!entry->IsVisible())
            continue;
        TZebguiBreadcrumbButtonStep* btn = nullptr;
        if (i < fBtns.size())
            btn = fBtns[i];
        else {
            if (i == 0) {
                delete fBtnPrev;
                fBtnPrev = new TZebguiBreadcrumbButtonPrevious(this);
                fBtnPrev->show();
            }
            btn = new TZebguiBreadcrumbButtonStep(this);
            btn->SetScale(fScale);
            btn->show();
            fBtns.push_back(btn);
            added = true;
        }
        if (btn->SetBreadCrumbStep(entry.get()))
            changed = true;
        ++i;
    }
    while (fBtns.size() > i) {
        delete fBtns.back();
        fBtns.pop_back();
    }
    if (i > 0) {
        if (added) {
            if (!fBtnNext)
                fBtnNext = new TZebguiBreadcrumbButtonNext(this);
            // Step buttons created later are stacked above the next button, so it is brought to
            // the front again.
            fBtnNext->raise();
            fBtnNext->show();
        }
        // When steps were only dropped from the end, or nothing changed, a bar hidden by
        // setBreadCrumbVisible stays hidden.
        if (added || changed)
            show();
        layoutButtons();
    } else {
        delete fBtnNext;
        fBtnNext = nullptr;
        delete fBtnPrev;
        fBtnPrev = nullptr;
        hide();
        // With no buttons left this hides the line and resets its measures.
        layoutButtons();
    }
}

void TZebguiBreadcrumb::UpdateBreadCrumbStep(IMainFrame* main, TCtrlWorkflow* workflow)
{
    if (fBtnPrev)
        fBtnPrev->UpdateFrom(main, workflow);
    for (TZebguiBreadcrumbButtonStep* btn : fBtns)
        btn->UpdateFrom(main, workflow);
    if (fBtnNext)
        fBtnNext->UpdateFrom(main, workflow);
}

// Clearing the pointers also makes the next content update treat each entry as new, even one
// allocated at an old address.
void TZebguiBreadcrumb::DetachBreadCrumbSteps(IMainFrame* main, TCtrlWorkflow* workflow)
{
    for (TZebguiBreadcrumbButtonStep* btn : fBtns)
        btn->SetBreadCrumbStep(nullptr);
}

QSizeF TZebguiBreadcrumb::GetGuiSize()
{
    // The design size: the scale does not change it.
    return QSizeF(width() / fScale, kDesignHeight);
}

void TZebguiBreadcrumb::SetGuiScale(float scale)
{
    // GetGuiSize divides by the scale, so zero must not be stored.
    if (scale <= 0)
        return;
    fScale = scale;
    applyScale();
}

void TZebguiBreadcrumb::applyScale()
{
    setFixedHeight(int(std::lround(kDesignHeight * fScale)));
    for (TZebguiBreadcrumbButtonStep* btn : fBtns)
        btn->SetScale(fScale);
    // The new height may bring no resize event at once, for instance while the bar is hidden, yet
    // the paddings have already changed.
    layoutButtons();
}

void TZebguiBreadcrumb::OnLangChanged()
{
    if (fBtnPrev)
        fBtnPrev->TextRefresh();
    for (TZebguiBreadcrumbButtonStep* btn : fBtns)
        btn->TextRefresh();
    if (fBtnNext)
        fBtnNext->TextRefresh();
}

void TZebguiBreadcrumb::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    layoutButtons();
}

void TZebguiBreadcrumb::layoutButtons()
{
    fLineMarginLeft = 0;
    fLineWidth = 0;
    const int n = int(fBtns.size());
    if (n == 0) {
        fLine->hide();
        return;
    }
    const QRectF content = ContentRect();
    const TBreadcrumbLayout l = BreadcrumbLayoutCalc(content, n);
    // Edges rounded one by one, so that neighbouring cells meet and differ
    // by one pixel at most.
    auto place = [](QWidget* w, const QRectF& r) {
        if (w) {
            // Seven cells over a width of 1000 starting at 5 have edges at 5, 148, 291, 434 and
            // 576, so widths are 143 or 142 with no gaps.
            const int left = int(std::lround(r.left()));
            const int top = int(std::lround(r.top()));
            w->setGeometry(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
        }
    };
    place(fBtnPrev, l.cells.front());
    for (int i = 0; i < n; ++i)
        place(fBtns[size_t(i)], l.cells[size_t(i) + 1]);
    place(fBtnNext, l.cells.back());
    fLineMarginLeft = l.lineLeft;
    fLineWidth = l.lineWidth;
    const qreal pt = kPaddingTop * fScale;
    const qreal pb = kPaddingBottom * fScale;
    // This is the middle of the line, at the centre of the numbers: at scale 1 it is 10 + (120 -
    // 10 - 0 - 90) / 2 + 10 = 30, and a number 40 high starting at 10 has its centre at 30 too.
    // Changing a padding, the body height or the number's size alone breaks this match.
    const qreal lineTop = pt + (height() - pt - pb - kButtonBody * fScale) / 2 + 10 * fScale;
    const qreal lineHeight = kLineHeight * fScale;
    fLine->setGeometry(QRectF(content.left() + fLineMarginLeft, lineTop - lineHeight / 2, fLineWidth, lineHeight)
                           .toAlignedRect());
    // A single step gives a line of width 0, so there is nothing to join.
    fLine->setVisible(n > 1);
    // The line runs through the numbers' centres and has to stay beneath the buttons.
    fLine->lower();
}
