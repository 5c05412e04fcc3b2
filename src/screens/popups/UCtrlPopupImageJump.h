#pragma once
// The image-jump popup: the customer's pictures in a scrolling thumbnail
// list; the picture tapped goes to the screen that opened the popup, which
// says what the choice is for (jump to the picture in its strip, put it in
// the selected frame, use it as a page background) and acts on it. The
// popup then closes through the GUI Queue: it cannot close inside the
// list's click, which would free the list still handling it.
//
// A tap after the first (a double tap, a second finger) is ignored: the
// opener acts once per opening.
#include "UCtrlPopupBase.h"
#include "UKioskHook.h"
#include "UCtrlPopupImageJumpNotif.h"
#include "UDataSourceImg.h"

#include <QPointer>

#include <functional>
#include <memory>

class IDragOrderImage;
class QGroupBox;
class QScrollArea;
class TCtrlPopupImageJump;

// What the popup needs of its picture list: the widget, the feed target of
// the photo sources, and the fill from the current product. The list calls
// the popup's OnImageClick for a tapped picture (not for a folder).
class IImageJumpList {
public:
    virtual ~IImageJumpList() = default;
    virtual QWidget* widget() = 0;
    virtual IDataSourceImgTargetRef feedTarget() = 0;
    virtual void feedProductImages(TPhotoSourceGroupBy groupBy) = 0;
};

class TCtrlPopupImageJump : public TCtrlPopupHard {
public:
    // main is the opener's main frame (Create passes notif->MainFrame()).
    TCtrlPopupImageJump(IMainFrame* main, TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif,
                        TPopupPanel* bg);
    ~TCtrlPopupImageJump() override;
    // The popup of an opener, ready for IMainFrame::popupAdd.
    static std::shared_ptr<TCtrlPopupImageJump> New(TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif,
                                                    TPopupPanel* bg);

    // The picture list of the popup (the image-selection lists provide it,
    // through the program's assembly).
    static inline TKioskHook<std::unique_ptr<IImageJumpList>(TCtrlPopupImageJump* popup, QWidget* parent)> ListCreate {
        "TCtrlPopupImageJump.ListCreate"
    };

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    // A picture of the list was tapped.
    void OnImageClick(IDragOrderImage* image);

    TCtrlPopupImageJumpOp Op() const { return fOp; }
    bool ClosePending() const { return fClosePending; }
    QScrollArea* VertScrollBoxContainer() const { return fVertScrollBoxContainer; }
    IImageJumpList* CtrlLst() const { return fCtrlLst.get(); }

    QPointer<QGroupBox> GroupBoxPopupImageJump;
    QPointer<QWidget> ContainerPopupImageJump;

    // Builds the box of the popup in its panel when the panel has none.
    static void BuildForm(TPopupPanel* bg);

private:
    QPointer<QScrollArea> fVertScrollBoxContainer;
    std::unique_ptr<IImageJumpList> fCtrlLst;
    ICtrlPopupImageJumpNotifRef fNotif;
    TCtrlPopupImageJumpOp fOp;
    bool fRegistered = false;
    bool fClosePending = false;
};
