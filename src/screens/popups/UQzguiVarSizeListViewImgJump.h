#pragma once
// The picture list of the image-jump popup: the customer's pictures, marked
// when the product being designed uses them; a tap on a picture (not on a
// folder) hands it to the popup. Nothing is dragged out of it: a finger
// moved over the pictures scrolls the list.
#include "UCtrlPopupImageJump.h"
#include "UQzguiVarSizeListViewImgCtrl.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <QPointer>

// The painter of its pictures: the style of the design editor's pictures,
// with the used mark.
class TQzguiVarSizeListViewImgJumpCtrl : public TQzguiVarSizeListViewImgDesignSelCtrl {
public:
    // "designSelImgUsed", with ".tv" when the title bar shows (every design).
    QString StyleID(TZebdesign zebd, bool bTitleBarVisible) const override;
};

// A picture of the mobile design's list: its thumbnail fills the cell,
// cropped to it, so the phone's small cells show no bands.
class TQzguiVarSizeImgJump : public TQzguiVarSizeImgDesignSel {
public:
    using TQzguiVarSizeImgDesignSel::TQzguiVarSizeImgDesignSel;
    TOrderBitmapMode GetBitmapMode() const override { return TOrderBitmapMode::obm_sizeMinForCrop; }
};

class TQzguiVarSizeListViewImgJump : public TQzguiVarSizeListViewImgDesignSel {
public:
    TQzguiVarSizeListViewImgJump(TCtrlPopupImageJump* popup, QWidget* parent);
    ~TQzguiVarSizeListViewImgJump() override;

    // The list as the popup holds it.
    static std::unique_ptr<IImageJumpList> New(TCtrlPopupImageJump* popup, QWidget* parent);

protected:
    void elementTap(const TQzguiVarThumbInfo& info) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCtrlPopupImageJump* fPopup;
};
