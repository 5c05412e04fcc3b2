/*
 * Draws the step that asks for a camera card: a title, one picture and a button kept hidden.
 * Opening, scaling and the device watch all come from the base, which calls buildLayout on each
 * opening.
 */
#include "UCtrlMediaGuidanceCameraCard.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtCameraCardTitle = TLangText::Create(QStringLiteral("Please insert your camera card"));
TLangText& txtCameraCardInserted = TLangText::Create(QStringLiteral("Media inserted"));
} // namespace

void TCtrlMediaGuidanceCameraCard::buildLayout()
{
    LayoutCameraCard = layoutCreate(QStringLiteral("LayoutCameraCard"), QSizeF(600, 500));
    LayoutCameraCard->addText(QStringLiteral("TextCameraCardTitle"), txtCameraCardTitle.Text(), QRectF(0, 10, 600, 80), 34,
                              true);
    LayoutCameraCard->addImage(QStringLiteral("svgImgCameraCard"),
                               TScreensResources::Svg(QStringLiteral("source_camera")), QRectF(160, 110, 280, 300));
    // Hidden in the design: the card is seen without a touch.
    ButtonCameraCardInserted = LayoutCameraCard->addButton(QStringLiteral("ButtonCameraCardInserted"),
                                                           txtCameraCardInserted.Text(), QRectF(175, 430, 250, 60));
    // Has to come after addButton, which shows each part it adds.
    ButtonCameraCardInserted->setVisible(false);
}
