#pragma once
// Guidance of the USB source: plug the key in.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceUsb : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;

    TGuidanceLayout* guidanceLayout() override { return LayoutUsb; }

    QPointer<TGuidanceLayout> LayoutUsb;
    QPointer<QPushButton> ButtonUsbConnected;

protected:
    void buildLayout() override;
};
