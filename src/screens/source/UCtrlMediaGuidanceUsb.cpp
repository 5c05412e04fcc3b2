/*
 * Draws the step that asks for a USB device, with a title, a plug picture and a hidden button. The
 * base rebuilds it on each opening and moves on when a device is detected.
 */
#include "UCtrlMediaGuidanceUsb.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtUsbTitle = TLangText::Create(QStringLiteral("Please connect your USB device"));
TLangText& txtUsbConnected = TLangText::Create(QStringLiteral("Device connected"));
} // namespace

void TCtrlMediaGuidanceUsb::buildLayout()
{
    LayoutUsb = layoutCreate(QStringLiteral("LayoutUsb"), QSizeF(600, 500));
    LayoutUsb->addText(QStringLiteral("TextUsbTitle"), txtUsbTitle.Text(), QRectF(0, 10, 600, 80), 34, true);
    LayoutUsb->addImage(QStringLiteral("svgImgUsb"), TScreensResources::Svg(QStringLiteral("source_usb_plug")),
                        QRectF(60, 110, 480, 320));
    // Hidden in the design: the key is seen without a touch.
    ButtonUsbConnected = LayoutUsb->addButton(QStringLiteral("ButtonUsbConnected"), txtUsbConnected.Text(),
                                              QRectF(175, 430, 250, 60));
    // Set last, because addButton would show the button again.
    ButtonUsbConnected->setVisible(false);
}
