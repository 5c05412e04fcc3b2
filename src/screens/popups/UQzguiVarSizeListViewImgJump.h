#pragma once
// The picture list of the image-jump popup: the customer's pictures, marked
// when the product being designed uses them; a tap on a picture (not on a
// folder) hands it to the popup.
#include "UCtrlPopupImageJump.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <QPointer>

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
