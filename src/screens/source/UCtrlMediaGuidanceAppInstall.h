#pragma once
// Guidance of the companion application, first step: install it. Its
// button leads to joining the kiosk's Wi-Fi network.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceAppInstall : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;
    void OnOpen(IMainFrame* main) override;
    TGuidanceLayout* guidanceLayout() override { return LayoutAppInstall; }

    QPointer<TGuidanceLayout> LayoutAppInstall;
    QPointer<QLabel> TextAppInstallTitle;
    QPointer<QLabel> TextSearchVelmoraApp;
    QPointer<TSvgImagePart> svgImgPhone1;
    QPointer<TSvgImagePart> svgImgPhone2;
    QPointer<QPushButton> ButtonAppInstalled;

protected:
    void buildLayout() override;
};
