#pragma once
// Guidance of a phone on a cable: an Apple phone must trust the kiosk, an
// Android phone must offer its pictures over MTP.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceUsbPhone : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;
    void OnOpen(IMainFrame* main) override;
    TGuidanceLayout* guidanceLayout() override { return LayoutUsbPhone; }

    QPointer<TGuidanceLayout> LayoutUsbPhone;
    QPointer<TGuidanceLayout> LayoutUsbPhoneAndroid;
    QPointer<TGuidanceLayout> LayoutUsbPhoneIphone;
    QPointer<QPushButton> ButtonUsbPhoneApple;
    QPointer<QPushButton> ButtonUsbPhoneAndroid;
    QPointer<TSvgImagePart> svgImgPhone8;
    QPointer<QLabel> TextUsbIphoneExplanation;
    QPointer<QLabel> TextUsbIphoneSubtitle;
    QPointer<QLabel> TextUsbAndroidSubtitle;

protected:
    void buildLayout() override;
};
