/*
 * Declares a step that supplies only its layout to the base and leaves opening, closing and moving
 * on to the inherited code.
 */
#pragma once
// Guidance of the memory-card source: insert the card.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceCameraCard : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;

    TGuidanceLayout* guidanceLayout() override { return LayoutCameraCard; }

    QPointer<TGuidanceLayout> LayoutCameraCard;
    QPointer<QPushButton> ButtonCameraCardInserted;

protected:
    void buildLayout() override;
};
