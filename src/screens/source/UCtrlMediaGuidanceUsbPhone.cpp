/*
 * Guides the customer through connecting a phone by cable, with instructions that depend on the
 * kind of phone. The layout holds an iPhone group and an Android group on the same spot, and
 * OnOpen shows one of them. Both buttons stay hidden, so the workflow moves on through the base's
 * device watch.
 */
#include "UCtrlMediaGuidanceUsbPhone.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtUsbPhoneTitle = TLangText::Create(QStringLiteral("Please connect your phone using a USB cable"));
TLangText& txtIphoneSubtitle
    = TLangText::Create(QStringLiteral("Unlock phone, connect cable and choose Trust when prompted"));
TLangText& txtIphoneExplanation = TLangText::Create(
    QStringLiteral("When you have clicked on the trust button on your iPhone, and if it is no detected by kiosk, try "
                   "to disconnect and reconnect it."));
TLangText& txtAndroidSubtitle = TLangText::Create(QStringLiteral("Unlock phone, connect cable and choose MTP mode"));
TLangText& txtPhoneConnected = TLangText::Create(QStringLiteral("Phone connected"));
TLangText& txtChooseTrust = TLangText::Create(QStringLiteral("Choose trust"));
} // namespace

void TCtrlMediaGuidanceUsbPhone::buildLayout()
{
    LayoutUsbPhone = layoutCreate(QStringLiteral("LayoutUsbPhone"), QSizeF(900, 549));
    TGuidanceLayout* l = LayoutUsbPhone;
    l->addText(QStringLiteral("TextUsbPhoneTitle"), txtUsbPhoneTitle.Text(), QRectF(0, 10, 900, 70), 32, true);
    svgImgPhone8 = l->addImage(QStringLiteral("svgImgPhone8"), svgDocAndroidPhone, QRectF(170, 90, 150, 300));
    l->addImage(QStringLiteral("svgImgUsbPhoneCable"), TScreensResources::Svg(QStringLiteral("source_usb_plug")),
                QRectF(380, 140, 330, 220));

    // The group fills the bottom of the design: 400 + 149 = 549, the design height. Its parts use
    // the group's own coordinates, so the subtitle at (50, 0) appears at (50, 400) of the panel.
    LayoutUsbPhoneIphone = l->addGroup(QStringLiteral("LayoutUsbPhoneIphone"), QRectF(0, 400, 900, 149));
    TextUsbIphoneSubtitle = LayoutUsbPhoneIphone->addText(QStringLiteral("TextUsbIphoneSubtitle"),
                                                          txtIphoneSubtitle.Text(), QRectF(50, 0, 800, 40), 24, true);
    TextUsbIphoneExplanation = LayoutUsbPhoneIphone->addText(
        QStringLiteral("TextUsbIphoneExplanation"), txtIphoneExplanation.Text(), QRectF(100, 45, 700, 60), 18);
    ButtonUsbPhoneApple = LayoutUsbPhoneIphone->addButton(QStringLiteral("ButtonUsbPhoneApple"),
                                                          txtChooseTrust.Text(), QRectF(350, 105, 200, 40));
    ButtonUsbPhoneApple->setVisible(false);

    // Has the same rectangle as the iPhone group and would cover it, so the two must not be shown
    // together.
    LayoutUsbPhoneAndroid = l->addGroup(QStringLiteral("LayoutUsbPhoneAndroid"), QRectF(0, 400, 900, 149));
    TextUsbAndroidSubtitle = LayoutUsbPhoneAndroid->addText(
        QStringLiteral("TextUsbAndroidSubtitle"), txtAndroidSubtitle.Text(), QRectF(50, 0, 800, 40), 24, true);
    ButtonUsbPhoneAndroid = LayoutUsbPhoneAndroid->addButton(QStringLiteral("ButtonUsbPhoneAndroid"),
                                                             txtPhoneConnected.Text(), QRectF(350, 105, 200, 40));
    ButtonUsbPhoneAndroid->setVisible(false);
}

void TCtrlMediaGuidanceUsbPhone::OnOpen(IMainFrame* main)
{
    // Builds the layout; the groups and labels used below are null before it.
    TCtrlMediaGuidanceBase::OnOpen(main);
    const TPhotoSourcePhone phone = source()->photoSourcePhone();
    const bool iphone = phone == psp_iphone;
    LayoutUsbPhoneIphone->setVisible(iphone);
    TextUsbIphoneExplanation->setVisible(iphone);
    TextUsbIphoneSubtitle->setVisible(iphone);
    // Exactly one group is visible: any phone other than an iPhone gets this one.
    LayoutUsbPhoneAndroid->setVisible(!iphone);
    // The MTP advice is for Android only. For a Windows phone the group is shown but its subtitle
    // and button are both hidden, leaving just the title and pictures.
    TextUsbAndroidSubtitle->setVisible(phone == psp_android);
    phonePicturesApply({ svgImgPhone8 });
}
