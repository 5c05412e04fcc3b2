#pragma once
// Guidance of the companion application, last step: send the photos.
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceAppSend : public TCtrlMediaGuidanceBase {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;
    void OnOpen(IMainFrame* main) override;
    TGuidanceLayout* guidanceLayout() override { return LayoutAppSend; }

    QPointer<TGuidanceLayout> LayoutAppSend;
    QPointer<TSvgImagePart> svgImgPhone6;
    QPointer<TSvgImagePart> svgImgPhone7;

protected:
    void buildLayout() override;
};
