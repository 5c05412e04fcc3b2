/*
 * Builds the AirPrint guidance screen as one fixed 900 x 500 layout showing two steps side by
 * side: choosing Print in the phone's share sheet, then choosing a printer. Both steps draw the
 * same phone picture, and texts placed over or under it tell them apart.
 */
#include "UCtrlMediaGuidanceAirPrintSend.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtAirPrintTitle = TLangText::Create(QStringLiteral("Send photos using"));
TLangText& txtSelectTap = TLangText::Create(QStringLiteral("Select photo then tap"));
TLangText& txtAirPrintPrint = TLangText::Create(QStringLiteral("Print"));
TLangText& txtScrollRight = TLangText::Create(QStringLiteral("Scroll right to find Print button"));
TLangText& txtPrinterOptions = TLangText::Create(QStringLiteral("Printer options"));
TLangText& txtSelectPrinter = TLangText::Create(QStringLiteral("Select printer"));
TLangText& txtAirPrintContinue = TLangText::Create(QStringLiteral("Continue"));
} // namespace

void TCtrlMediaGuidanceAirPrintSend::buildLayout()
{
    // The layout comes first because every later call adds to it through this pointer; all
    // rectangles are in its 900 x 500 units.
    LayoutAirPrintSend = layoutCreate(QStringLiteral("LayoutAirPrintSend"), QSizeF(900, 500));
    TGuidanceLayout* l = LayoutAirPrintSend;
    // The product name is appended outside the language text, so it reads the same in every
    // language; its leading space separates the two.
    l->addText(QStringLiteral("TextAirPrintSendTitle"), txtAirPrintTitle.Text() + QStringLiteral(" AirPrint"),
               QRectF(0, 10, 900, 70), 34, true);
    // The phone's share sheet, then its printer dialog.
    QSvgRenderer* phone = TScreensResources::Svg(QStringLiteral("phone_apple"));
    l->addImage(QStringLiteral("svgImgAirPrintShare"), phone, QRectF(120, 100, 150, 300));
    // The caption is centred under the phone: 40 + 310 / 2 = 195, as is 120 + 150 / 2.
    l->addText(QStringLiteral("TextAirPrintSelectTap"), txtSelectTap.Text(), QRectF(40, 410, 310, 30), 20);
    // Lies over the phone picture, which spans y 100 to 400.
    l->addText(QStringLiteral("TextAirPrintPrint"), txtAirPrintPrint.Text(), QRectF(140, 300, 110, 40), 20, true);
    l->addText(QStringLiteral("TextAirPrintScrollRight"), txtScrollRight.Text(), QRectF(40, 440, 310, 50), 16);
    l->addImage(QStringLiteral("svgImgAirPrintPrinter"), phone, QRectF(560, 100, 150, 300));
    l->addText(QStringLiteral("TextAirPrintPrinterOptions"), txtPrinterOptions.Text(), QRectF(560, 140, 150, 30),
               16, true);
    // Centred under the second phone at x 635.
    l->addText(QStringLiteral("TextAirPrintSelectPrinter"), txtSelectPrinter.Text(), QRectF(480, 410, 310, 30), 20);
    // In the design and without effect: the pictures arrive by themselves.
    ButtonAirPrintSendContinue = l->addButton(QStringLiteral("ButtonAirPrintSendContinue"), txtAirPrintContinue.Text(),
                                              QRectF(725, 430, 160, 56));
}
