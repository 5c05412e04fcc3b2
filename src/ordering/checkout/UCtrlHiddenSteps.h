#pragma once
// The hidden steps of the order's way to the lab: the delivery details, the
// transfer and the online payment. The workflow keeps their tabs, and the
// kiosk has nothing to show or do on them: each is a plain step.
#include "UCtrlStepBase.h"

class TCtrlDeliveryInformations : public TCtrlStepBase {
public:
    using TCtrlStepBase::TCtrlStepBase;
};

class TCtrlOrderTransfert : public TCtrlStepBase {
public:
    using TCtrlStepBase::TCtrlStepBase;
};

class TCtrlOnlinePayment : public TCtrlStepBase {
public:
    using TCtrlStepBase::TCtrlStepBase;
};
