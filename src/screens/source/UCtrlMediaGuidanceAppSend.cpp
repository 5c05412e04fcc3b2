/*
 * Shows the customer two phone pictures, one for selecting photos in the app and one for sending
 * them to the kiosk. There is no button here: the device watch of the base moves the workflow on.
 */
#include "UCtrlMediaGuidanceAppSend.h"

#include "ULangText.h"

namespace {
TLangText& txtAppSendTitle = TLangText::Create(QStringLiteral("Open the Velmora App and follow the instructions"));
TLangText& txtSelect = TLangText::Create(QStringLiteral("Select photos"));
TLangText& txtSend = TLangText::Create(QStringLiteral("Send to kiosk"));
} // namespace

void TCtrlMediaGuidanceAppSend::buildLayout()
{
    LayoutAppSend = layoutCreate(QStringLiteral("LayoutAppSend"), QSizeF(600, 500));
    LayoutAppSend->addText(QStringLiteral("TextAppSendTitle"), txtAppSendTitle.Text(), QRectF(0, 10, 600, 80), 30, true);
    // The Android drawing is only a starting value, since OnOpen replaces it on both phones.
    svgImgPhone6 = LayoutAppSend->addImage(QStringLiteral("svgImgPhone6"), svgDocAndroidPhone,
                                           QRectF(100, 110, 150, 300));
    svgImgPhone7 = LayoutAppSend->addImage(QStringLiteral("svgImgPhone7"), svgDocAndroidPhone,
                                           QRectF(350, 110, 150, 300));
    LayoutAppSend->addText(QStringLiteral("TextAppSendSelect"), txtSelect.Text(), QRectF(50, 420, 250, 40), 22);
    LayoutAppSend->addText(QStringLiteral("TextAppSendSend"), txtSend.Text(), QRectF(300, 420, 250, 40), 22);
}

void TCtrlMediaGuidanceAppSend::OnOpen(IMainFrame* main)
{
    // The base builds the layout in this call, so the two pictures exist only after it.
    TCtrlMediaGuidanceBase::OnOpen(main);
    phonePicturesApply({ svgImgPhone6, svgImgPhone7 });
}
