#include "UQzguiVarSizeListViewImgJump.h"

#include "IMainFrame.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"

#include <QGroupBox>
#include <QMouseEvent>
#include <QScrollArea>

namespace {
// The popup owns the list through this holder; the widget itself goes with
// its parent (the popup's scroll box) or with the holder, whichever is first.
class TImageJumpListHolder : public IImageJumpList {
public:
    explicit TImageJumpListHolder(TQzguiVarSizeListViewImgJump* list) : fList(list) { }
    ~TImageJumpListHolder() override { delete fList.data(); }
    QWidget* widget() override { return fList; }
    IDataSourceImgTargetRef feedTarget() override { return fList ? fList->AsFeedTarget() : nullptr; }
    void feedProductImages(TPhotoSourceGroupBy groupBy) override
    {
        if (fList)
            fList->feedOrderImages(fList->currentProduct(), groupBy);
    }

private:
    QPointer<TQzguiVarSizeListViewImgJump> fList;
};
} // namespace

TQzguiVarSizeListViewImgJump::TQzguiVarSizeListViewImgJump(TCtrlPopupImageJump* popup, QWidget* parent)
    : TQzguiVarSizeListViewImgDesignSel(popup->MainFrame(), parent)
    , fPopup(popup)
{
    setObjectName(QStringLiteral("ListViewImageJump"));
    setPainters(std::make_shared<TQzguiVarSizeListViewImgJumpCtrl>(),
                std::make_shared<TQzguiVarSizeListViewImgFolderDesignSelCtrl>());
    // A picture is only chosen here: a finger moved over it scrolls.
    SetVarDragMode(vdm_dragOff);
    IMainFrame* main = popup->MainFrame();
    if (main && main->Zebdesign() == zebd_mobile) {
        setElementClasses<TQzguiVarSizeImgJump, TQzguiVarSizeImgFolderDesignSel>();
        SetSpacesDefault(QSizeF(2, 2));
    }
}

QString TQzguiVarSizeListViewImgJumpCtrl::StyleID(TZebdesign, bool bTitleBarVisible) const
{
    return bTitleBarVisible ? QStringLiteral("designSelImgUsed.tv") : QStringLiteral("designSelImgUsed");
}

// A tap closes the popup from the GUI queue; it must not also reach the
// popup's panel as a tap beside the popup (which would close the popup, and
// free this list, while the tap is still being handled).
void TQzguiVarSizeListViewImgJump::mousePressEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgDesignSel::mousePressEvent(e);
    e->accept();
}

void TQzguiVarSizeListViewImgJump::mouseReleaseEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgDesignSel::mouseReleaseEvent(e);
    e->accept();
}

TQzguiVarSizeListViewImgJump::~TQzguiVarSizeListViewImgJump()
{
    fPopup = nullptr;
    detachForDestruction();
}

std::unique_ptr<IImageJumpList> TQzguiVarSizeListViewImgJump::New(TCtrlPopupImageJump* popup, QWidget* parent)
{
    return std::make_unique<TImageJumpListHolder>(new TQzguiVarSizeListViewImgJump(popup, parent));
}

void TQzguiVarSizeListViewImgJump::elementTap(const TQzguiVarThumbInfo& info)
{
    TQzguiVarSizeListViewImgDesignSel::elementTap(info);
    if (!fPopup || !info.item || info.item->IsFolder())
        return;
    if (auto* image = dynamic_cast<IDragOrderImage*>(info.item.get())) {
        TCtrlPopupImageJump* popup = fPopup;
        GuardedCall(popup->MainFrame(), [popup, image] { popup->OnImageClick(image); });
    }
}
