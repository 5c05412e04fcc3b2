#include "UQzguiVarSizeListViewImgJump.h"

#include "UDebug.h"
#include "UGuardedCall.h"
#include "UMainFrameTypes.h"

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
