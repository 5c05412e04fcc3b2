/*
 * Builds the touch controls of the image editor's columns: a push button with picture and caption,
 * and a value control with minus, plus and a field or label for the number. Both share a base
 * frame that holds the caption and swaps the child widgets whenever a style is applied; the part
 * pointers are valid only between two such swaps. A user action ends in a handler given to the
 * constructor, which receives the control itself. For the value control, typed text is parsed
 * first, and only an accepted number is stored and reported.
 */
#include "UCtrlImageEditorActions.h"

#include "UCaptionFit.h"
#include "UCtrlCommonBase.h"
#include "UImageEditorGeometry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace {

QSvgWidget* makeImagePart(const QString& doc, QWidget* parent)
{
    // The picture takes no mouse events; they land on the frame that holds it. With an empty
    // document the widget still keeps its 32 by 32 place, so captions stay aligned.
    auto* img = new QSvgWidget(parent);
    img->setObjectName(QStringLiteral("image"));
    img->setFixedSize(32, 32);
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!doc.isEmpty())
        img->load(doc);
    return img;
}

QLabel* makeTextPart(QWidget* parent)
{
    auto* t = new QLabel(parent);
    t->setObjectName(QStringLiteral("text"));
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long caption (German, French) takes a second line, which the
    // button's height has room for, and a smaller step of its font where
    // two lines do not fit either.
    t->setWordWrap(true);
    CaptionFitKeep(t);
    return t;
}

// Empties a widget so that a new set of parts can be built. The layout has to go first, because Qt
// refuses a second layout on a widget that still has one. Deleting layout items leaves their
// widgets alive, so the direct children are deleted afterwards, at once and not later; deeper
// widgets go with their parents.
void clearParts(QWidget* w)
{
    if (QLayout* l = w->layout()) {
        while (QLayoutItem* it = l->takeAt(0))
            delete it;
        delete l;
    }
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete c;
}

} // namespace

// ------------------------------------------------------------------ base

TCtrlImageEditorActionBase::TCtrlImageEditorActionBase(TLangText* text, QWidget* parent)
    : QFrame(parent)
    , fTxt(text)
{
    setFocusPolicy(Qt::StrongFocus);
}

TCtrlImageEditorActionBase::~TCtrlImageEditorActionBase() = default;

void TCtrlImageEditorActionBase::SetText(TLangText* text)
{
    // The pointer is kept and read again at each language change, so the text object must stay
    // alive while this control shows it.
    fTxt = text;
    textUpdate();
}

void TCtrlImageEditorActionBase::textUpdate()
{
    // Without a caption label, as between two styles, nothing happens; a null text shows as an
    // empty caption.
    if (fCtrlTxt)
        fCtrlTxt->setText(fTxt ? fTxt->Text() : QString());
}

QString TCtrlImageEditorActionBase::StyleLookup() const
{
    return property("styleLookup").toString();
}

// The order matters: the subclass drops its pointers first, then the widgets are deleted, then the
// new parts are built. It calls virtual methods, so the subclass constructors call it; from the
// base constructor the subclass versions would not run.
void TCtrlImageEditorActionBase::applyStyle(const QString& lookup)
{
    freeStyleParts();
    clearParts(this);
    KioskSetStyleLookup(this, lookup);
    applyStyleParts(lookup);
}

void TCtrlImageEditorActionBase::applyStyleParts(const QString&)
{
    textUpdate();
}

void TCtrlImageEditorActionBase::freeStyleParts()
{
    fCtrlTxt = nullptr;
}

void TCtrlImageEditorActionBase::changeEvent(QEvent* e)
{
    // A language switch translates the constants in place: show them again.
    if (e->type() == QEvent::LanguageChange)
        textUpdate();
    QFrame::changeEvent(e);
}

// ---------------------------------------------------------------- button

TCtrlImageEditorActionButton::TCtrlImageEditorActionButton(TLangText* text, const QString& svgDoc,
                                                           TImageEditorEvent onClick, QWidget* parent)
    : TCtrlImageEditorActionBase(text, parent)
    , fDoc(svgDoc)
    , fClickevent(std::move(onClick))
{
    setFixedHeight(48);
    fTopMargin = 20;
    setCursor(Qt::PointingHandCursor);
    // The members used by the parts, such as fDoc, must be set before this call.
    applyStyle(QStringLiteral("buttonimageeditoraction"));
}

void TCtrlImageEditorActionButton::applyStyleParts(const QString& lookup)
{
    auto* h = new QHBoxLayout(this);
    // Of the fixed height of 48, the margins leave 48 - 4 - 4 = 40 for the content, enough for the
    // 32 high picture.
    h->setContentsMargins(10, 4, 10, 4);
    h->setSpacing(12);
    fCtrlImg = makeImagePart(fDoc, this);
    h->addWidget(fCtrlImg);
    fCtrlTxt = makeTextPart(this);
    h->addWidget(fCtrlTxt, 1);
    TCtrlImageEditorActionBase::applyStyleParts(lookup);
}

void TCtrlImageEditorActionButton::freeStyleParts()
{
    fCtrlImg = nullptr;
    TCtrlImageEditorActionBase::freeStyleParts();
}

void TCtrlImageEditorActionButton::Click()
{
    if (!isEnabled())
        return;
    if (fClickevent)
        fClickevent(this);
}

void TCtrlImageEditorActionButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        fPressed = true;
        setProperty("pressed", true);
        // A changed property does not restyle a widget by itself; unpolish and polish make the
        // style evaluate it again.
        style()->unpolish(this);
        style()->polish(this);
    }
    QFrame::mousePressEvent(e);
}

void TCtrlImageEditorActionButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Decided before fPressed is cleared. Letting go outside the button cancels the click: at a
    // height of 48 the rows 0 to 47 count, so a release at y = 48 does nothing.
    const bool click = fPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    fPressed = false;
    setProperty("pressed", false);
    style()->unpolish(this);
    style()->polish(this);
    QFrame::mouseReleaseEvent(e);
    // Runs last, when the pressed look is already gone and the base class has had its event.
    if (click)
        Click();
}

void TCtrlImageEditorActionButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Click();
        return;
    }
    QFrame::keyPressEvent(e);
}

// ----------------------------------------------------------------- slide

TCtrlImageEditorActionSlide::TCtrlImageEditorActionSlide(TLangText* text, const QString& svgDoc, bool editVisible,
                                                         TImageEditorEvent onLess, TImageEditorEvent onMore,
                                                         TImageEditorEvent onChanged, QWidget* parent)
    : TCtrlImageEditorActionBase(text, parent)
    , fDoc(svgDoc)
    , fEditVisible(editVisible)
    , fClickLessEvent(std::move(onLess))
    , fClickMoreEvent(std::move(onMore))
    , fChangedEvent(std::move(onChanged))
{
    setFixedHeight(120);
    fTopMargin = 20;
    applyStyle(editVisible ? QStringLiteral("panelimageeditorintsettingwimg")
                           : QStringLiteral("panelImageEditorIntSettingWimgNoEdit"));
}

void TCtrlImageEditorActionSlide::applyStyleParts(const QString& lookup)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    fCtrlImg = makeImagePart(fDoc, this);
    top->addWidget(fCtrlImg);
    fCtrlTxt = makeTextPart(this);
    top->addWidget(fCtrlTxt, 1);
    v->addLayout(top);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    fBtnLess = new QPushButton(QStringLiteral("\u2212"), this);
    fBtnLess->setObjectName(QStringLiteral("btnLess"));
    fBtnMore = new QPushButton(QStringLiteral("+"), this);
    fBtnMore->setObjectName(QStringLiteral("btnMore"));
    for (QPushButton* b : { fBtnLess.data(), fBtnMore.data() }) {
        KioskSetStyleLookup(b, QStringLiteral("buttonimageeditorslide"));
        // Holding the button repeats the click.
        b->setAutoRepeat(true);
        // Tab passes over both buttons.
        b->setFocusPolicy(Qt::NoFocus);
    }
    // The buttons leave fValue alone and only call the handler.
    QObject::connect(fBtnLess, &QPushButton::clicked, this, [this] {
        if (fClickLessEvent)
            fClickLessEvent(this);
    });
    QObject::connect(fBtnMore, &QPushButton::clicked, this, [this] {
        if (fClickMoreEvent)
            fClickMoreEvent(this);
    });
    row->addWidget(fBtnLess);
    // The comparison is exact, including case. Any other lookup gives the label, so after this
    // just one of fEdit and fValueLbl is set.
    if (lookup == QLatin1String("panelimageeditorintsettingwimg")) {
        fEdit = new QLineEdit(this);
        fEdit->setObjectName(QStringLiteral("edit"));
        fEdit->setAlignment(Qt::AlignCenter);
        row->addWidget(fEdit, 1);
    } else {
        fValueLbl = new QLabel(this);
        fValueLbl->setObjectName(QStringLiteral("value"));
        fValueLbl->setAlignment(Qt::AlignCenter);
        row->addWidget(fValueLbl, 1);
    }
    row->addWidget(fBtnMore);
    v->addLayout(row);
    TCtrlImageEditorActionBase::applyStyleParts(lookup);
    // Needs the field or label made above; for a field it also connects the handlers.
    editRefresh();
}

void TCtrlImageEditorActionSlide::freeStyleParts()
{
    // Disconnected while fEdit is still set, so the old field cannot call back into the slide
    // while it is being deleted.
    editHandlersRemove();
    fCtrlImg = nullptr;
    fBtnLess = nullptr;
    fBtnMore = nullptr;
    fEdit = nullptr;
    fValueLbl = nullptr;
    TCtrlImageEditorActionBase::freeStyleParts();
}

// Sets the value from the program: it neither limits it to fValueMin and fValueMax nor calls
// fChangedEvent, so a handler may call it without starting a loop.
void TCtrlImageEditorActionSlide::SetValue(float v)
{
    // A NaN never equals anything: it is always stored and shown.
    if (v == fValue)
        return;
    fValue = v;
    editRefresh();
}

void TCtrlImageEditorActionSlide::SetValueUnit(const QString& unit)
{
    if (unit == fValueUnit)
        return;
    fValueUnit = unit;
    editRefresh();
}

QString TCtrlImageEditorActionSlide::ValueText() const
{
    return TImageEditorValueParse::ValueText(fValue, fValueUnit);
}

void TCtrlImageEditorActionSlide::editHandlersRemove()
{
    QObject::disconnect(fEditTracking);
    QObject::disconnect(fEditChanged);
}

void TCtrlImageEditorActionSlide::editHandlersAdd()
{
    if (!fEdit)
        return;
    // textEdited reports typing only, not setText, so the refresh after an accepted number does
    // not come back here.
    fEditTracking = QObject::connect(fEdit, &QLineEdit::textEdited, this, [this] { editChangeTracking(); });
    fEditChanged = QObject::connect(fEdit, &QLineEdit::editingFinished, this, [this] { editChange(); });
}

void TCtrlImageEditorActionSlide::editRefresh()
{
    // The slide without edit field shows its value in its label.
    if (fValueLbl)
        fValueLbl->setText(ValueText());
    if (!fEdit)
        return;
    // Removing before adding keeps one connection per signal; otherwise each refresh would add
    // another and one keystroke would run the handler several times.
    editHandlersRemove();
    fEdit->setText(ValueText());
    KioskSetStyleLookup(fEdit, QStringLiteral("editFieldStyle"));
    fEdit->setToolTip(QString());
    editHandlersAdd();
}

// Runs at each change the user types. Refused text stays in the field with the error as its
// tooltip, while fValue keeps the last accepted number and no handler is called.
void TCtrlImageEditorActionSlide::editChangeTracking()
{
    if (!fEdit)
        return;
    float v = 0;
    QString error;
    if (!TImageEditorValueParse::ParseFloat(fEdit->text(), fValueUnit, fValueMin, fValueMax, v, error)) {
        fEdit->setToolTip(error);
        KioskSetStyleLookup(fEdit, QStringLiteral("editFieldRequiredStyle"));
        return;
    }
    // Stored directly and not through SetValue, which returns early on an equal number: retyping
    // the old value after refused text must still clear the error look.
    fValue = v;
    editRefresh();
    if (fChangedEvent)
        fChangedEvent(this);
}

// At the end of editing, refused text gives way to the last accepted value. No handler is called,
// since the tracking has already reported each accepted number.
void TCtrlImageEditorActionSlide::editChange()
{
    editRefresh();
}
