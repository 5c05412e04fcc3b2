/*
 * Builds a text box and format controls for the selected frame's text block, and fits them into
 * the upper half of the window. OnOpen creates the controls, fills them from the text block, only
 * then connects them, and finally scales them through OnResize. Typing goes straight into the text
 * block, whereas a format control goes through OnChangeRouter to fNotif, after which the toggles
 * are read back. OnClose deletes the controls but leaves the group box and the last scale, so
 * fScale, fLayoutTopMargin and fMemoFontSize carry over to the next opening and must change
 * together.
 */
#include "UCtrlPopupEditText.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCustomizedFrame.h"
#include "ULangTexts.h"
#include "UPopupPanel.h"
#include "UQzFonts.h"
#include "UQzguiCustomizedPage.h"
#include "UDesignIcons.h"
#include "UDesignRules.h"
#include "UQzguiButton.h"
#include "UZebguiColorPalette.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The design of the content, in its own units (scaled as a whole by k).
constexpr int kLineHeight = 60;
constexpr int kButtonLineHeight = 35;
constexpr int kMemoHeight = 110;
constexpr int kButtonWidth = 35;
constexpr int kButtonContainerWidth = 260;
constexpr int kLabelHeight = 25;
constexpr int kMargin = 10;
constexpr int kColumnGap = 5;
// The room either side of the caption of "Remove this Text" and "OK".
constexpr int kButtonCaptionPad = 12;
// ScaleCalc divides the room left by these two, so they set the window size below which the
// content starts to shrink.
constexpr double kEditTextDesignWidth = 320;
constexpr double kEditTextDesignHeight = 350;
constexpr double kTopMargin = 40;
constexpr double kMemoFont = 12;
// The font of the labels, buttons and lists in the design's units.
constexpr double kTextFont = 12;

// One of the six toggles: its picture only, on the "off" look until the
// owner says otherwise.
TFloatingButtonImage* toggle(QWidget* parent, const QString& name, const QString& icon)
{
    auto* b = new TFloatingButtonImage(TDesignIcons::get(icon), QStringLiteral("btnfloatinglowimage"), parent);
    b->setObjectName(name);
    b->setImage(TDesignIcons::get(icon));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A label over a control, the presentation block of one setting.
QWidget* presentation(QWidget* parent, const QString& name, const QString& label, QWidget* control,
                      std::vector<QLabel*>& labels)
{
    // The control needs its object name before this call, since the caption's own name is made
    // from it. It may come without a parent: the block takes it over and deletes it with the rest
    // of the content.
    auto* block = new QWidget(parent);
    block->setObjectName(name);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* text = new QLabel(label, block);
    text->setObjectName(QStringLiteral("TextLabel") + control->objectName());
    v->addWidget(text);
    labels.push_back(text);
    control->setParent(block);
    // The stretch gives the control whatever height the caption leaves, so a taller caption
    // shrinks the control and not the line.
    v->addWidget(control, 1);
    return block;
}

// The height a text takes on screen: a face the font falls back on for a
// script may be taller than the font's own line.
int textHeight(const QFontMetrics& fm, const QString& text)
{
    // The huge rectangle keeps the text from being wrapped or limited, and the mnemonic flag
    // measures an "&" the way a button or label shows it. The font's own line height is the lower
    // bound, so an empty text still gets a full line.
    return std::max(fm.height(), fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextShowMnemonic, text).height());
}

int scaled(double v, double k)
{
    // Rounds to the nearest pixel and never goes below 1, so no margin, size or font vanishes at a
    // small scale: 35 at 0.5 is 17.5 and becomes 18, while 5 at 0.05 is 0.25 and becomes 1.
    return std::max(1, int(std::lround(v * k)));
}

} // namespace

void TCtrlPopupEditText::BuildForm(TPopupPanel* bg)
{
    // A panel that already carries the box keeps it, with the margins the last resize gave its
    // content area.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopUpEditText")))
        return;
    auto* box = new QGroupBox(bg);
    box->setObjectName(QStringLiteral("GroupBoxPopUpEditText"));
    box->resize(654, 434);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("LayoutPopUpEditText"));
    new QVBoxLayout(content);
    content->layout()->setContentsMargins(0, int(kTopMargin), 0, 0);
    v->addWidget(content, 1);
}

TEditTextScale TCtrlPopupEditText::ScaleCalc(double W, double H, double s, const QMarginsF& m)
{
    // With the top margin of 10, the bottom margin leaves the box half the window's height: for H
    // = 600 it is 290, and 600 - 10 - 290 = 300.
    TEditTextScale r;
    // The upper half of the window; the lower half stays free for a keyboard.
    r.marginBottom = int(H / 2 - 10);
    // The margins come in content units and are turned into pixels by s, the scale they were
    // computed for. Passing a margin from one scale with the s of another would give the wrong
    // room.
    r.roomV = H - r.marginTop - r.marginBottom - (m.top() + m.bottom()) * s;
    r.roomH = W - r.marginLeft - r.marginRight - (m.left() + m.right()) * s;
    // The tighter direction decides, and 1.0 caps it so the content never grows past the design.
    // For a window of 1000 x 600 with a top margin of 40 pixels, roomV is 260 and roomH 980, so
    // the scale is min(260 / 350, 980 / 320, 1) = 0.743.
    r.scale = std::min({ r.roomV / kEditTextDesignHeight, r.roomH / kEditTextDesignWidth, 1.0 });
    // A window too small for the margins gives a scale of zero or less, for example at a height of
    // 80, where roomV is 0. The divisions are skipped then and the struct keeps its defaults, so
    // callers test the scale before using the rest.
    if (r.scale > 0) {
        // Dividing by the scale makes the result stable: at 0.743 the margin is 53.8 units, which
        // the next call multiplies back to 40 pixels, so an unchanged window gives the same scale
        // again.
        r.layoutTopMargin = kTopMargin / r.scale;
        r.memoFontSize = kMemoFont / r.scale;
        r.leftColumnWidth = (r.roomH / r.scale - 10) / 2 - 20;
    }
    return r;
}

TCtrlPopupEditText::TCtrlPopupEditText(IMainFrame* main, ICtrlPopupEditTextNotif* notif, TPopupPanel* bg)
    : TCtrlPopupHard(main, bg, nullptr)
    , fNotif(notif)
{
    // The form has to be there before OnOpen, because buildContent hangs the controls into its
    // content area.
    BuildForm(bg);
}

TCtrlPopupEditText::~TCtrlPopupEditText()
{
    // Covers a popup destroyed while still open; after OnClose the pointer is null and this does
    // nothing.
    delete fContent.data();
}

void TCtrlPopupEditText::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    buildContent();
    fill(true);

    // Hooked after the first fill, so filling tells the owner nothing.
    QObject::connect(fCombo, &QComboBox::currentIndexChanged, fContent, [this] { OnChangeRouter(fCombo); });
    QObject::connect(fSpin, &QDoubleSpinBox::valueChanged, fContent, [this] { OnChangeRouter(fSpin); });
    QObject::connect(fFontColor, &TColorPalette::Change, fContent, [this] { OnChangeRouter(fFontColor); });
    QObject::connect(fBackColor, &TColorPalette::Change, fContent, [this] { OnChangeRouter(fBackColor); });
    for (QPushButton* b : { fBold, fItalic, fUnderline, fLeft, fCenter, fRight })
        QObject::connect(b, &QPushButton::clicked, fContent, [this, b] { OnChangeRouter(b); });
    QObject::connect(fMemo, &QTextEdit::textChanged, fContent, [this] { onTextChanged(); });
    QObject::connect(fRemove, &QPushButton::clicked, fContent, [this] { fNotif->frameDelete(this); });
    // The queued calls below may run after the popup is gone, so they hold a weak pointer and do
    // nothing once it has expired. This needs a popup owned by a shared_ptr, and so could not be
    // done in the constructor.
    std::weak_ptr<TCtrlCommonBase> self = weak_from_this();
    QObject::connect(fOK, &QPushButton::clicked, fContent, [this, self] {
        // Closed once the click has been handled.
        MainFrame()->GuiQueueAddCall(
            [self] {
                if (auto p = std::dynamic_pointer_cast<TCtrlPopupEditText>(self.lock()))
                    p->Close();
            },
            true, nullptr);
    });
    // Queued so that focus is set after the opening has run its course. The popup may have been
    // closed in the meantime while still alive, which is why fMemo is tested as well as the
    // pointer.
    MainFrame()->GuiQueueAddCall(
        [self] {
            auto p = std::dynamic_pointer_cast<TCtrlPopupEditText>(self.lock());
            if (!p || !p->fMemo)
                return;
            p->fMemo->setFocus();
            // A new text block's default text goes away with the first key.
            if (p->fMemo->toPlainText() == LangTexts::Order::ReplaceDefaultTextYours.Text())
                p->fMemo->selectAll();
        },
        true, nullptr);
    // The content was built with a provisional column width and the scale of the last opening;
    // this fits it to the window as it is now.
    if (fbg)
        OnResize(fbg->parentWidget());
}

void TCtrlPopupEditText::OnClose()
{
    // Deleting the built controls also drops every connection made on open.
    delete fContent.data();
    // The controls are held by plain pointers, which do not notice the deletion. They are cleared
    // by hand because the accessors, the queued focus call and onTextChanged rely on null meaning
    // closed.
    fContent = nullptr;
    fMemo = nullptr;
    fCombo = nullptr;
    fSpin = nullptr;
    fFontColor = fBackColor = nullptr;
    fBold = fItalic = fUnderline = fLeft = fCenter = fRight = fRemove = fOK = nullptr;
    // The lists hold deleted widgets now. buildContent appends to fLines and fLabels, so leftovers
    // would be touched by the next applyScale and would shift the line indexes it counts on.
    fLeftColumn.clear();
    fLines.clear();
    fLabels.clear();
    fButtonContainer = nullptr;
    TCtrlPopupHard::OnClose();
}

// Creates the content afresh for one opening: the text box on top, then four lines of controls.
// Sizes are left to applyScale, which runs at the end and needs all the controls and lists in
// place.
void TCtrlPopupEditText::buildContent()
{
    QWidget* host = LayoutPopUpEditText.get();
    fContent = new QWidget(host);
    fContent->setObjectName(QStringLiteral("PopUpEditTextContent"));
    host->layout()->addWidget(fContent);
    auto* v = new QVBoxLayout(fContent);
    v->setSpacing(0);

    fMemo = new QTextEdit(fContent);
    fMemo->setObjectName(QStringLiteral("MemoEditText"));
    KioskSetStyleLookup(fMemo, QStringLiteral("MemoFrameTextBorderStyle"));
    // Pasted text loses its formatting, in keeping with onTextChanged, which stores plain text
    // only.
    fMemo->setAcceptRichText(false);
    fMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The only stretch in the column, so the text box takes all the height the fixed lines leave.
    v->addWidget(fMemo, 1);

    // Adds one row and records it in fLines. The order of the calls matters: applyScale makes the
    // first two rows taller, and takes the last one for the row of "Remove this Text" and "OK".
    const auto line = [&](const QString& name) {
        auto* w = new QWidget(fContent);
        w->setObjectName(name);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        v->addWidget(w);
        fLines.push_back(w);
        return w;
    };

    QWidget* line1 = line(QStringLiteral("LayoutLine1"));
    // Made without a parent, as are the spin box and the palettes; presentation puts them into
    // their block.
    fCombo = new QComboBox();
    fCombo->setObjectName(QStringLiteral("ComboBoxFontFamily"));
    fSpin = new QDoubleSpinBox();
    fSpin->setObjectName(QStringLiteral("SpinBoxFontSize"));
    // The same range as the tool column's: a size of 0 would make the text
    // vanish from the page and from the print.
    fSpin->setRange(TDesignRules::kFontSizeMinMm, TDesignRules::kFontSizeMaxMm);
    QWidget* famBlock = presentation(line1, QStringLiteral("LayoutPresentationComboBoxFontFamily"),
                                     LangTexts::Design::Font.Text(), fCombo, fLabels);
    line1->layout()->addWidget(famBlock);
    line1->layout()->addWidget(presentation(line1, QStringLiteral("LayoutPresentationSpinBoxFontSize"),
                                            LangTexts::Design::FontSizeMm.Text(), fSpin, fLabels));

    QWidget* line2 = line(QStringLiteral("LayoutLine2"));
    fFontColor = new TColorPalette(nullptr, false);
    fFontColor->setObjectName(QStringLiteral("ComboColorBoxFontColor"));
    fBackColor = new TColorPalette(nullptr, true);
    fBackColor->setObjectName(QStringLiteral("ComboColorBoxFontBackgroundColor"));
    QWidget* colBlock = presentation(line2, QStringLiteral("LayoutPresentationComboColorBoxFontColor"),
                                     LangTexts::Design::FontColor.Text(), fFontColor, fLabels);
    line2->layout()->addWidget(colBlock);
    line2->layout()->addWidget(presentation(line2, QStringLiteral("LayoutPresentationComboColorBoxFontBackgroundColor"),
                                            LangTexts::Design::BackgroundColor.Text(), fBackColor, fLabels));

    // Three toggles on the left, bold left-aligned, italic centred,
    // underline right-aligned; the alignments likewise on the right.
    QWidget* line3 = line(QStringLiteral("LayoutLine3"));
    const auto toggleRow = [&](const QString& name, std::initializer_list<QPushButton*> buttons) {
        auto* row = new QWidget(line3);
        row->setObjectName(name);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        int i = 0;
        for (QPushButton* b : buttons) {
            // A stretch goes before each button but the first, which pushes the outer two to the
            // edges and leaves the middle one between them.
            if (i++)
                h->addStretch(1);
            b->setParent(row);
            h->addWidget(b);
        }
        line3->layout()->addWidget(row);
        return row;
    };
    fBold = toggle(line3, QStringLiteral("ButtonFontBold"), QStringLiteral("FontBold"));
    fItalic = toggle(line3, QStringLiteral("ButtonFontItalic"), QStringLiteral("FontItalic"));
    fUnderline = toggle(line3, QStringLiteral("ButtonFontUnderline"), QStringLiteral("FontUnderline"));
    fLeft = toggle(line3, QStringLiteral("ButtonFontPositionLeft"), QStringLiteral("AlignLeft"));
    fCenter = toggle(line3, QStringLiteral("ButtonFontPositionCenter"), QStringLiteral("AlignCenter"));
    fRight = toggle(line3, QStringLiteral("ButtonFontPositionRight"), QStringLiteral("AlignRight"));
    QWidget* fontButtons = toggleRow(QStringLiteral("LayoutPresentationButtonsFont"), { fBold, fItalic, fUnderline });
    toggleRow(QStringLiteral("LayoutPresentationButtonsFontPosition"), { fLeft, fCenter, fRight });

    QWidget* line4 = line(QStringLiteral("LayoutLine4"));
    fButtonContainer = new QWidget(line4);
    fButtonContainer->setObjectName(QStringLiteral("LayoutButtonContainer"));
    auto* cb = new QHBoxLayout(fButtonContainer);
    cb->setContentsMargins(0, 0, 0, 0);
    fRemove = new QPushButton(LangTexts::Design::RemoveText.Text(), fButtonContainer);
    fRemove->setObjectName(QStringLiteral("ButtonRemoveText"));
    KioskSetStyleLookup(fRemove, QStringLiteral("btnfloatinglow"));
    fOK = new QPushButton(LangTexts::Design::OK.Text(), fButtonContainer);
    fOK->setObjectName(QStringLiteral("ButtonOK"));
    KioskSetStyleLookup(fOK, QStringLiteral("btnfloatingblack"));
    cb->addWidget(fRemove);
    cb->addStretch(1);
    cb->addWidget(fOK);
    // Equal stretches on both sides keep the button container in the middle. The cast is needed
    // because QLayout has no addStretch; line() always installs a QHBoxLayout.
    static_cast<QHBoxLayout*>(line4->layout())->addStretch(1);
    line4->layout()->addWidget(fButtonContainer);
    static_cast<QHBoxLayout*>(line4->layout())->addStretch(1);

    // One widget from each of the first three lines; applyScale gives them a common width so that
    // the right-hand parts start at the same place.
    fLeftColumn = { famBlock, colBlock, fontButtons };
    // The formula of ScaleCalc at the design's width, (320 - 10) / 2 - 20 = 135, which serves
    // until OnResize passes the width for the real window.
    applyScale((kEditTextDesignWidth - 10) / 2 - 20);
    fContent->show();
}

void TCtrlPopupEditText::applyScale(double leftColumnWidth)
{
    // OnResize may come while the popup is closed. The scale is kept in the fields by then, and
    // the next opening builds with it.
    if (!fContent)
        return;
    const double k = fScale;
    const int m = scaled(kMargin, k);
    auto* v = static_cast<QVBoxLayout*>(fContent->layout());
    v->setContentsMargins(m, 0, m, m);
    v->setSpacing(m);
    fMemo->setMinimumHeight(scaled(kMemoHeight, k));
    // The text box's font keeps its size on screen (12 / k of the content's
    // units at the scale k); everything else follows the scale.
    fMemo->setStyleSheet(QStringLiteral("QTextEdit#MemoEditText { font-size: %1px; }")
                             .arg(scaled(fMemoFontSize * k * kStyleFontUnit, 1)));
    // Here the size does shrink: 12 * 0.5 * 20 / 12 gives 10 pixels at k = 0.5.
    fContent->setStyleSheet(QStringLiteral("QLabel, QComboBox, QAbstractSpinBox, QPushButton { font-size: %1px; }")
                                .arg(scaled(kTextFont * k * kStyleFontUnit, 1)));
    for (size_t i = 0; i < fLines.size(); ++i) {
        // Sets the height anew on each call, so what the button loop below adds to the last line
        // does not pile up from one resize to the next.
        fLines[i]->setFixedHeight(scaled(i < 2 ? kLineHeight : kButtonLineHeight, k));
        fLines[i]->layout()->setSpacing(2 * scaled(kColumnGap, k));
    }
    // A caption's line is as tall as its script needs (the CJK faces need
    // taller lines than the design's): the control under it gives way.
    for (QLabel* l : fLabels) {
        // The style sheet's font reaches a widget when it is polished; without this the metrics
        // could still be those of the former font.
        l->ensurePolished();
        l->setFixedHeight(std::max(scaled(kLabelHeight, k), textHeight(l->fontMetrics(), l->text())));
    }
    for (QPushButton* b : { fBold, fItalic, fUnderline, fLeft, fCenter, fRight }) {
        b->setFixedSize(scaled(kButtonWidth, k), scaled(kButtonLineHeight, k));
        // The cast holds because all six come from toggle(). The picture is placed by hand, inset
        // by the pad on each side: at k = 1 a button 35 wide leaves it 35 - 2 * 4 = 27.
        if (auto* img = static_cast<TFloatingButtonImage*>(b)->imagePart()) {
            const int pad = scaled(4, k);
            img->setGeometry(pad, pad, b->width() - 2 * pad, b->height() - 2 * pad);
        }
    }
    // Each button as wide as the design's half of the container or as its
    // caption needs in the style's font, whichever is more: a longer
    // caption (or another language's) is never cut.
    int buttonsW = scaled(kMargin, k);
    // The sum starts with one margin as the gap between the two buttons. At k = 1 with short
    // captions each is (260 - 10) / 2 = 125 wide, and 10 + 125 + 125 gives exactly the container's
    // 260.
    for (QPushButton* b : { fRemove, fOK }) {
        b->ensurePolished();
        const int w = std::max(scaled((kButtonContainerWidth - 10) / 2, k),
                               b->fontMetrics().horizontalAdvance(b->text()) + 2 * scaled(kButtonCaptionPad, k));
        b->setFixedWidth(w);
        buttonsW += w;
        // Their line as tall as the caption's script needs, as for the
        // captions above.
        const QFontMetrics fm = b->fontMetrics();
        // What the caption needs beyond the font's ordinary line; zero for most Latin captions,
        // which leaves the line as it is.
        const int taller = textHeight(fm, b->text()) - fm.height();
        // The maximum with the present height keeps the need of the first button when the second
        // one's is smaller.
        if (taller > 0 && !fLines.empty())
            fLines.back()->setFixedHeight(std::max(fLines.back()->height(), scaled(kButtonLineHeight, k) + taller));
    }
    // Widens past the design when the captions made the buttons wider, so that they do not
    // overlap.
    fButtonContainer->setFixedWidth(std::max(scaled(kButtonContainerWidth, k), buttonsW));
    // The left column lines up on the three lines.
    for (QWidget* w : fLeftColumn)
        w->setFixedWidth(std::max(0, int(std::lround(leftColumnWidth * k))));
}

// Shows the text block's state in the controls. The first call of an opening sets all of them,
// later ones only the toggles: setting the text again after each change would fire textChanged and
// throw the cursor back to the start.
void TCtrlPopupEditText::fill(bool first)
{
    TCustomizedFrame* frame = fNotif->frameSelected();
    TTextBloc* text = frame ? frame->TextBloc() : nullptr;
    // With no frame selected, or a frame without text, the controls stay as they are.
    if (!text)
        return;
    const int style = text->FontStyle();
    const TTextAlign align = text->FontHorzPosition();
    // Styles are bits and may be on together, whereas the alignment is a single value, so at most
    // one of the three alignment toggles is lit.
    fNotif->toggleButtonLook((style & fsBold) != 0, fBold);
    fNotif->toggleButtonLook((style & fsItalic) != 0, fItalic);
    fNotif->toggleButtonLook((style & fsUnderline) != 0, fUnderline);
    fNotif->toggleButtonLook(align == TTextAlign::Leading, fLeft);
    fNotif->toggleButtonLook(align == TTextAlign::Center, fCenter);
    fNotif->toggleButtonLook(align == TTextAlign::Trailing, fRight);
    if (!first)
        return;
    fCombo->clear();
    QStringList fonts;
    TPlatformExtensions::GetSystemFonts(fonts);
    for (const QString& family : fonts) {
        fCombo->addItem(family);
        // Each family is listed in its own face.
        fCombo->setItemData(fCombo->count() - 1, QFont(family), Qt::FontRole);
    }
    // A family that is not installed leaves the list without selection.
    fCombo->setCurrentIndex(fCombo->findText(text->FontFamily(), Qt::MatchExactly));
    // The spin box limits the value to its range, so a size outside it is shown as the nearest
    // bound. The text block keeps its own size, since nothing is connected yet.
    fSpin->setValue(text->FontSize());
    fFontColor->SetColor(text->FontAlphaColor());
    fBackColor->SetColor(text->BackAlphaColor());
    fMemo->setPlainText(text->Text());
}

// Finds the control by comparing pointers. The test for a null sender matters while the popup is
// closed: the fields are null then, and a null sender would otherwise pass for the font list.
void TCtrlPopupEditText::OnChangeRouter(QObject* sender)
{
    if (sender && sender == fCombo)
        fNotif->fontFamilyChanged(sender);
    else if (sender && sender == fSpin)
        fNotif->fontSizeChanged(sender);
    else if (sender && sender == fFontColor)
        fNotif->fontColorChanged(sender);
    else if (sender && sender == fBackColor)
        fNotif->backColorChanged(sender);
    else if (sender && sender == fBold)
        fNotif->fontBoldClick(sender);
    else if (sender && sender == fItalic)
        fNotif->fontItalicClick(sender);
    else if (sender && sender == fUnderline)
        fNotif->fontUnderlineClick(sender);
    else if (sender && sender == fLeft)
        fNotif->alignLeftClick(sender);
    else if (sender && sender == fCenter)
        fNotif->alignCenterClick(sender);
    else if (sender && sender == fRight)
        fNotif->alignRightClick(sender);
    else
        throw EToDo(QStringLiteral("Option not supported"));
    // The toggles are read back from the text block instead of being flipped here, so they show
    // what the owner really applied; choosing one alignment thereby also turns off the former one.
    fill(false);
}

void TCtrlPopupEditText::onTextChanged()
{
    // Asked for on each change and not remembered, so the text goes to the frame selected at that
    // moment.
    TCustomizedFrame* frame = fNotif->frameSelected();
    if (!frame || !frame->TextBloc() || !fMemo)
        return;
    // The text is stored and the frame's cache invalidated before the page is told, so that the
    // page finds the new state. Without a selected page the text is stored all the same.
    frame->TextBloc()->SetText(fMemo->toPlainText());
    frame->CacheInvalidate(nullptr);
    if (TZebguiCustomizedPage* canvas = fNotif->pageControlSelected())
        canvas->contentAndOrderChanged();
}

void TCtrlPopupEditText::OnResize(QWidget* parent)
{
    QGroupBox* box = GroupBoxPopUpEditText.get();
    QWidget* content = LayoutPopUpEditText.get();
    if (!parent || !box || !content)
        return;
    // The content's margins in its own units.
    const QMarginsF m(0, fLayoutTopMargin, 0, 0);
    // fScale and fLayoutTopMargin belong to the same earlier result, so their product is the
    // margin's present size in pixels.
    const TEditTextScale s = ScaleCalc(parent->width(), parent->height(), fScale, m);
    box->setGeometry(s.marginLeft, s.marginTop, std::max(0, parent->width() - s.marginLeft - s.marginRight),
                     std::max(0, parent->height() - s.marginTop - s.marginBottom));
    // The box has its new place, but a window without room for the content leaves the last usable
    // scale and the controls untouched.
    if (s.scale <= 0)
        return;
    // The three fields are taken over together, because the margin and the font are only right
    // with the scale they were divided by.
    if (s.scale != fScale) {
        fScale = s.scale;
        fLayoutTopMargin = s.layoutTopMargin;
        fMemoFontSize = s.memoFontSize;
        content->layout()->setContentsMargins(0, int(std::lround(fLayoutTopMargin * fScale)), 0, 0);
    }
    // Runs even when the scale is unchanged, since the column still follows the window's width: at
    // scale 1 it is (980 - 10) / 2 - 20 = 465 for a window 1000 wide, and 365 for one of 800.
    applyScale(s.leftColumnWidth);
}
