/*
 * Draws the step that asks for a disc, with a title, a picture and a hidden button. The base
 * builds it anew on each opening and handles the rest.
 */
#include "UCtrlMediaGuidanceDisc.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtDiscTitle = TLangText::Create(QStringLiteral("Please insert your disk"));
TLangText& txtDiscInserted = TLangText::Create(QStringLiteral("Media inserted"));
} // namespace

void TCtrlMediaGuidanceDisc::buildLayout()
{
    LayoutDisc = layoutCreate(QStringLiteral("LayoutDisc"), QSizeF(600, 500));
    LayoutDisc->addText(QStringLiteral("TextDiscTitle"), txtDiscTitle.Text(), QRectF(0, 10, 600, 80), 34, true);
    LayoutDisc->addImage(QStringLiteral("svgImgDisc"), TScreensResources::Svg(QStringLiteral("source_disc")),
                         QRectF(150, 110, 300, 300));
    // Hidden in the design: the disc is seen without a touch.
    ButtonDiscInserted
        = LayoutDisc->addButton(QStringLiteral("ButtonDiscInserted"), txtDiscInserted.Text(), QRectF(175, 430, 250, 60));
    // Hidden only after being added, since adding a part makes it visible.
    ButtonDiscInserted->setVisible(false);
}
