#pragma once
// Guidance of the disc source: insert the disc.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceDisc : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;

    TGuidanceLayout* guidanceLayout() override { return LayoutDisc; }

    QPointer<TGuidanceLayout> LayoutDisc;
    QPointer<QPushButton> ButtonDiscInserted;

protected:
    void buildLayout() override;
};
