#pragma once
// Guidance of the application and AirPrint ways: join the kiosk's Wi-Fi
// network; Connected leads on by the way the customer chose.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceWifiConnection : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;
    void OnOpen(IMainFrame* main) override;
    TGuidanceLayout* guidanceLayout() override { return LayoutWifiConnection; }

    QPointer<TGuidanceLayout> LayoutWifiConnection;
    QPointer<QLabel> TextWifiConnectionTitle;
    QPointer<TSvgImagePart> svgImgPhone3;
    QPointer<TSvgImagePart> svgImgPhone4;
    QPointer<TSvgImagePart> svgImgPhone5;
    QPointer<QPushButton> ButtonWifiConnectionConnected;

protected:
    void buildLayout() override;
};
