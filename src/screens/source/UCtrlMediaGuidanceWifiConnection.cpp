/*
 * Lays out the page that shows how to join the kiosk's Wi-Fi network and leads on by the phone way
 * chosen earlier. buildLayout fills the picture and button fields; OnOpen then uses them, so the
 * layout has to exist once the base's OnOpen returns. The choice is read from the workflow data at
 * the tap, not when the page opens.
 */
#include "UCtrlMediaGuidanceWifiConnection.h"

#include "ULangText.h"
#include "UWorkflowSteps.h"

namespace {
TLangText& txtWifiTitle = TLangText::Create(QStringLiteral("Please connect to this wifi network"));
TLangText& txtSettings = TLangText::Create(QStringLiteral("Settings"));
TLangText& txtWifi = TLangText::Create(QStringLiteral("Wi-Fi"));
TLangText& txtNetwork = TLangText::Create(QStringLiteral("Wi-Fi network:"));
TLangText& txtPassword = TLangText::Create(QStringLiteral("Password:"));
TLangText& txtWifiConnected = TLangText::Create(QStringLiteral("Connected"));
// The network of the design; a real installation shows its own.
const char* const kNetworkName = "Velmora-Kiosk";
const char* const kNetworkPassword = "4817263";
} // namespace

void TCtrlMediaGuidanceWifiConnection::buildLayout()
{
    // The rectangles below are measured in this 900 x 500 area. The button, for example, is
    // centred: 350 + 200 + 350 = 900.
    LayoutWifiConnection = layoutCreate(QStringLiteral("LayoutWifiConnection"), QSizeF(900, 500));
    TGuidanceLayout* l = LayoutWifiConnection;
    TextWifiConnectionTitle
        = l->addText(QStringLiteral("TextWifiConnectionTitle"), txtWifiTitle.Text(), QRectF(0, 10, 900, 70), 32, true);
    // The phones stand 220 apart and are 130 wide; the last one ends at 650, which leaves 20
    // before the text column at 670.
    svgImgPhone3 = l->addImage(QStringLiteral("svgImgPhone3"), svgDocAndroidPhone, QRectF(80, 90, 130, 260));
    svgImgPhone4 = l->addImage(QStringLiteral("svgImgPhone4"), svgDocAndroidPhone, QRectF(300, 90, 130, 260));
    svgImgPhone5 = l->addImage(QStringLiteral("svgImgPhone5"), svgDocAndroidPhone, QRectF(520, 90, 130, 260));
    // The caption box shares the centre of the phone above it: 45 + 100 = 80 + 65 = 145.
    l->addText(QStringLiteral("TextWifiSettings"), txtSettings.Text(), QRectF(45, 355, 200, 36), 20);
    l->addText(QStringLiteral("TextWifiWifi"), txtWifi.Text(), QRectF(265, 355, 200, 36), 20);
    l->addText(QStringLiteral("TextWifiNetworkTitle"), txtNetwork.Text(), QRectF(670, 130, 220, 30), 18, false,
               Qt::AlignLeft | Qt::AlignVCenter);
    l->addText(QStringLiteral("TextWifiNetworkName"), QLatin1String(kNetworkName), QRectF(670, 160, 220, 36), 22,
               true, Qt::AlignLeft | Qt::AlignVCenter);
    l->addText(QStringLiteral("TextWifiPasswordTitle"), txtPassword.Text(), QRectF(670, 210, 220, 30), 18, false,
               Qt::AlignLeft | Qt::AlignVCenter);
    l->addText(QStringLiteral("TextWifiPassword"), QLatin1String(kNetworkPassword), QRectF(670, 240, 220, 36), 22,
               true, Qt::AlignLeft | Qt::AlignVCenter);
    ButtonWifiConnectionConnected = l->addButton(QStringLiteral("ButtonWifiConnectionConnected"),
                                                 txtWifiConnected.Text(), QRectF(350, 420, 200, 60));
}

void TCtrlMediaGuidanceWifiConnection::OnOpen(IMainFrame* main)
{
    // The base goes first: the calls below need the pictures and the button.
    TCtrlMediaGuidanceBase::OnOpen(main);
    phonePicturesApply({ svgImgPhone3, svgImgPhone4, svgImgPhone5 });
    hookButton(ButtonWifiConnectionConnected, [this] {
        // Only the application and AirPrint ways go through this network.
        switch (source()->photoSourcePhoneChoice()) {
        case pspc_airPrint:
            MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceAirPrintSend, true, true);
            break;
        case pspc_app:
            MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceAppSend, true, true);
            break;
        // Any other choice leaves the customer on this page.
        default:
            break;
        }
    });
}
