#pragma once
// Guidance of the AirPrint way: print the photos to the kiosk from the
// phone's share sheet.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceAirPrintSend : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;

    TGuidanceLayout* guidanceLayout() override { return LayoutAirPrintSend; }

    QPointer<TGuidanceLayout> LayoutAirPrintSend;
    QPointer<QPushButton> ButtonAirPrintSendContinue;

protected:
    void buildLayout() override;
};
