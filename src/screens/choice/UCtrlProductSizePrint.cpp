/*
 * Implements size buttons with a two-part caption, and the print size step that uses them. The
 * text button moves the inherited caption label into a container together with a second label for
 * part of the prefix, measures both and stacks them. The step gets its choices ready-made from
 * TPrintSizeChoices, copies each into a button, and on a click stores the button's filter values
 * for the step that follows.
 */
#include "UCtrlProductSizePrint.h"

#include "UChoiceFormats.h"
#include "UChoicePriceText.h"
#include "UMainFrameTypes.h"
#include "UPrintSizeChoices.h"
#include "UProductBase.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowSteps.h"
#include "ULangTexts.h"

#include <QLabel>

TProductSizeTextButton::TProductSizeTextButton(QSvgRenderer* defaultImage, const QString& style, QWidget* parent)
    : TProductSizeButton(defaultImage, style, parent)
    , fTLayoutText(new QWidget(this))
    , fTTextPrefix(new QLabel(fTLayoutText))
{
    fTLayoutText->setObjectName(QStringLiteral("layouttext"));
    fTLayoutText->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* text = textPart();
    // Moving a widget to another parent hides it in Qt, so whether the caption has text is noted
    // first and its visibility is set again after the move.
    const bool shown = !text->text().isEmpty();
    text->setParent(fTLayoutText);
    text->setWordWrap(true);
    text->setVisible(shown);
    fTTextPrefix->setObjectName(QStringLiteral("textPrefix2"));
    fTTextPrefix->setAlignment(Qt::AlignCenter);
    fTTextPrefix->setWordWrap(true);
    fTTextPrefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    fTTextPrefix->hide();
    layoutParts();
}

// The base class keeps the full prefix, which a click hands on, while the label shows only the
// part returned by prefixSecondLine. The new text can change the height needed, so the parts are
// laid out again.
void TProductSizeTextButton::setPrefix(const QString& prefix)
{
    TProductSizeButton::setPrefix(prefix);
    fPrefix2 = TPrintSizeChoices::prefixSecondLine(prefix);
    fTTextPrefix->setText(fPrefix2);
    fitTexts();
}

// An absent or empty label needs no height. Any other is measured wrapped, at the button's width
// less the padding on both sides: at width 110 and a padding of 5 that is 100. The result is never
// less than one line of text.
int TProductSizeTextButton::fittedHeight(QLabel* part) const
{
    if (!part || part->text().isEmpty())
        return 0;
    const int room = std::max(1, width() - 2 * kTilePad);
    return std::max(part->heightForWidth(room), part->fontMetrics().height());
}

int TProductSizeTextButton::captionHeightNeeded() const
{
    return fittedHeight(textPart()) + fittedHeight(fTTextPrefix);
}

void TProductSizeTextButton::fitTexts()
{
    layoutParts();
}

// The vertical page layout passes the width of the page, but these texts wrap within the button,
// so its own width is used instead.
void TProductSizeTextButton::setTextAndDescMinWidth(int)
{
    TProductSizeButton::setTextAndDescMinWidth(width());
}

// The labels are positioned inside the container, hence from 0. A caption 40 high and a prefix 20
// high put the prefix at 40; an empty label has height 0 and is hidden.
void TProductSizeTextButton::placeCaption(const QRect& r)
{
    fTLayoutText->setGeometry(r);
    const int textH = fittedHeight(textPart());
    const int prefixH = fittedHeight(fTTextPrefix);
    textPart()->setGeometry(0, 0, r.width(), textH);
    textPart()->setVisible(textH > 0);
    fTTextPrefix->setGeometry(0, textH, r.width(), prefixH);
    fTTextPrefix->setVisible(prefixH > 0);
    // Only a changed height is reported. It is stored before the call, so if the call leads back
    // here with the same height, the exchange ends instead of going round again.
    if (r.height() != fTextHeight) {
        fTextHeight = r.height();
        outsideHeightChanged();
    }
}

TProductPrintSizeButton::TProductPrintSizeButton(QWidget* parent)
    : TProductSizeTextButton(nullptr, QStringLiteral("productsizeprint"), parent)
{
}

QString TCtrlProductSizePrint::topBarTitle()
{
    if (MainFrame() && MainFrame()->Zebdesign() == zebd_mobile)
        return LangTexts::Screens::SelectSize.Text();
    return LangTexts::Screens::ChoosePrintSize.Text();
}

void TCtrlProductSizePrint::OnOpen(IMainFrame* main)
{
    TCtrlProductSizeBase::OnOpen(main);
    WorkflowData<TWorkflowDataProductPrint>()->KioskPrinterUnansweredTell();
}

void TCtrlProductSizePrint::choiceButtonsFill(TPagingButtonList& list)
{
    IMainFrame* main = MainFrame();
    auto data = WorkflowData<TWorkflowDataProductPrint>();
    const bool mobile = main->Zebdesign() == zebd_mobile;
    // The price lookup is passed in as a function, so the choices can be built without knowing the
    // workflow data.
    const std::vector<TSizeChoice> choices = TPrintSizeChoices::build(
        ChoiceListToVector(data->getPrintProductListForSizeChoice()),
        [&](Tirage2* f) { return data->getMinimumPrice(f); }, mobile);
    for (const TSizeChoice& c : choices) {
        // Owned until listed: a failure while it is filled frees it.
        auto owned = std::make_unique<TProductPrintSizeButton>();
        auto* b = owned.get();
        b->setId(c.id);
        b->setKey(c.key);
        b->setCaption(main->printFmtSizeLabel(c.format, nullptr, plm_full_2_lines));
        b->setTileX(c.x);
        b->setTileY(c.y);
        b->setFilterWidth(c.filterWidth);
        b->setFilterHeight(c.filterHeight);
        b->setDisplayOrder(c.displayOrder);
        b->setPrefix(c.prefix);
        b->setHideSizeTxt(c.hideSizeTxt);
        b->setPriceTxt(TChoicePriceText::from(TChoicePriceText::tariff(main, c.minPrice)));
        list.push_back(owned.release());
    }
    Sort(list);
}

void TCtrlProductSizePrint::choiceButtonClick(TCtrlPagingTileChoiceButton* sender)
{
    // The general button type is enough here, because the filter sizes, the prefix and the hide
    // flag all live in it.
    auto* b = dynamic_cast<TProductSizeButton*>(sender);
    if (!b)
        return;
    auto data = WorkflowData<TWorkflowDataProductPrint>();
    // All four values are written on every click, so none is left over from an earlier choice.
    data->setFilterWidth(b->filterWidth());
    data->setFilterHeight(b->filterHeight());
    data->setPrefix(b->prefix());
    data->setHideSizeTxt(b->hideSizeTxt());
    IMainFrame* main = MainFrame();
    // The alternative print workflow goes on to the border step, the usual one to the finish step.
    if (main->isAltPrintWorkflow())
        main->goWorkflowStep(&WorkflowSteps::TCtrlProductChoicePrintBorder, true, true);
    else
        main->goWorkflowStep(&WorkflowSteps::TCtrlProductChoicePrintFinish, true, true);
}
