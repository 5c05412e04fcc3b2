/*
 * Shows two phone pictures with short texts on installing the companion app, and lets the customer
 * confirm with a button. The layout is first built with Apple wording and Android drawings; OnOpen
 * then adapts both to the phone held in the workflow's source data. The button is the customer's
 * way on to the Wi-Fi step, while the base's device watch can still move the workflow by itself.
 */
#include "UCtrlMediaGuidanceAppInstall.h"

#include "ULangText.h"
#include "UScreensResources.h"
#include "UWorkflowSteps.h"

namespace {
TLangText& txtTitleApple = TLangText::Create(QStringLiteral("Download the Velmora App from the App store"));
TLangText& txtTitleAndroid = TLangText::Create(QStringLiteral("Download the Velmora App from the Play store"));
TLangText& txtSearchApple = TLangText::Create(QStringLiteral("Search \"Velmora\" in the App store"));
TLangText& txtSearchAndroid = TLangText::Create(QStringLiteral("Search \"Velmora\" in the Play store"));
TLangText& txtInstall = TLangText::Create(QStringLiteral("Install the app"));
TLangText& txtInstalled = TLangText::Create(QStringLiteral("I have installed the app"));
} // namespace

void TCtrlMediaGuidanceAppInstall::buildLayout()
{
    LayoutAppInstall = layoutCreate(QStringLiteral("LayoutAppInstall"), QSizeF(600, 500));
    TGuidanceLayout* l = LayoutAppInstall;
    TextAppInstallTitle
        = l->addText(QStringLiteral("TextAppInstallTitle"), txtTitleApple.Text(), QRectF(0, 10, 600, 70), 30, true);
    svgImgPhone1 = l->addImage(QStringLiteral("svgImgPhone1"), svgDocAndroidPhone, QRectF(110, 90, 130, 260));
    svgImgPhone2 = l->addImage(QStringLiteral("svgImgPhone2"), svgDocAndroidPhone, QRectF(360, 90, 130, 260));
    // Added after the second phone, so it is stacked on top of it. Both share a centre line: 385 +
    // 80 / 2 and 360 + 130 / 2 are each 425.
    l->addImage(QStringLiteral("svgImgAppIcon"), TScreensResources::Svg(QStringLiteral("source_app")),
                QRectF(385, 170, 80, 80));
    TextSearchVelmoraApp = l->addText(QStringLiteral("TextSearchVelmoraApp"), txtSearchApple.Text(),
                                      QRectF(40, 355, 260, 50), 18);
    l->addText(QStringLiteral("TextAppInstallInstall"), txtInstall.Text(), QRectF(300, 355, 260, 50), 18);
    ButtonAppInstalled = l->addButton(QStringLiteral("ButtonAppInstalled"), txtInstalled.Text(),
                                      QRectF(150, 425, 300, 60));
}

void TCtrlMediaGuidanceAppInstall::OnOpen(IMainFrame* main)
{
    // Must come first: the base calls buildLayout, and until then the labels, pictures and button
    // used below are null.
    TCtrlMediaGuidanceBase::OnOpen(main);
    switch (source()->photoSourcePhone()) {
    case psp_iphone:
        TextAppInstallTitle->setText(txtTitleApple.Text());
        TextSearchVelmoraApp->setText(txtSearchApple.Text());
        break;
    case psp_android:
        TextAppInstallTitle->setText(txtTitleAndroid.Text());
        TextSearchVelmoraApp->setText(txtSearchAndroid.Text());
        break;
    // Neither text is changed here, so the wording set by buildLayout stays; only the drawings
    // follow the phone.
    case psp_windows:
        break;
    }
    phonePicturesApply({ svgImgPhone1, svgImgPhone2 });
    // Hooked anew at each opening, because OnClose deletes the button together with its layout.
    hookButton(ButtonAppInstalled, [this] {
        MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceWifiConnection, true, true);
    });
}
