#pragma once
// The background popups of the mobile design: the backgrounds of the photo
// book (TCtrlPopupChangeBackgroundAlbum) or of the monthly calendar
// (TCtrlPopupChangeBackground) in a grid, "Apply to all pages" and "Choose a
// photo as background". The popup knows no product: every question of its
// grid goes to the editor that opened it, which also performs the change;
// the popup answers only "all pages" with its own check box. After a choice
// (or after opening the photo chooser) it closes itself one GUI-queue cycle
// later, out of the grid's own click handling.
#include "UCtrlPopupBase.h"
#include "UCtrlPopupImageJumpNotif.h"
#include "UZebguiCatalogueGrids.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

class QCheckBox;
class QPushButton;
class QScrollArea;

// What the two popups share: the form, the photo button, the close.
class TCtrlPopupChangeBackgroundBase : public TCtrlPopupHard {
public:
    TCtrlPopupChangeBackgroundBase(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlPopupChangeBackgroundBase() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    bool imagesWorkingIndicator() override { return true; }

    bool allPagesChecked() const;
    // Opens the image-jump popup for the editor ("all pages" or "this page"
    // after the box), then closes this popup; both from the GUI queue.
    void ButtonPhotoBackgroundClick();
    // Closes this popup from the GUI queue.
    void closeQueued();

    QCheckBox* CheckBoxBackgroundAll() const { return fCheckBoxBackgroundAll; }
    QPushButton* ButtonPhotoBackground() const { return fButtonPhotoBackground; }
    QScrollArea* ScrollBoxBackground() const { return fVertScrollBoxPresentationLayoutListBackground; }
    QWidget* LayoutPopUpChangeBackground() const { return fLayoutPopUpChangeBackground; }

    // Builds the popup's box in its panel when the panel has none.
    static void BuildForm(TPopupPanel* bg);

protected:
    // The grid of the popup, owned by the scroll box.
    virtual QWidget* gridCreate(QWidget* parent) = 0;
    virtual void gridForget() = 0;
    // The editor as the opener of the image-jump popup (null when it is not
    // one).
    virtual std::shared_ptr<ICtrlPopupImageJumpNotif> jumpNotif() = 0;

    QPointer<QWidget> fLayoutPresentationCheckBoxBackgroundAll;
    QPointer<QCheckBox> fCheckBoxBackgroundAll;
    QPointer<QPushButton> fButtonPhotoBackground;
    QPointer<QScrollArea> fVertScrollBoxPresentationLayoutListBackground;
    QPointer<QWidget> fLayoutPopUpChangeBackground;
};

// The popup over one kind of background grid: Notif is what the grid asks
// (the editor answers it, held alive while the popup is open; the popup
// answers only "all pages"), TGrid the grid the popup shows.
template <class Notif, class TGrid>
class TCtrlPopupChangeBackgroundOf : public TCtrlPopupChangeBackgroundBase, public Notif {
public:
    TCtrlPopupChangeBackgroundOf(IMainFrame* main, std::shared_ptr<Notif> notif, TPopupPanel* bg)
        : TCtrlPopupChangeBackgroundBase(main, bg)
        , fNotif(std::move(notif))
    {
    }

    IMainFrame* mainFrame() override { return fNotif->mainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return fNotif->bitmapTaskQueue(); }
    bool isBackgroundAll(TGrid*) override { return allPagesChecked(); }

    TGrid* Grid() const { return fCtrlBackground; }

protected:
    QWidget* gridCreate(QWidget* parent) override
    {
        fCtrlBackground = new TGrid(this, parent);
        fCtrlBackground->setObjectName(QStringLiteral("PopupBackgroundGrid"));
        fCtrlBackground->contentCountChanged();
        return fCtrlBackground;
    }
    void gridForget() override { fCtrlBackground = nullptr; }
    std::shared_ptr<ICtrlPopupImageJumpNotif> jumpNotif() override
    {
        return std::dynamic_pointer_cast<ICtrlPopupImageJumpNotif>(fNotif);
    }
    std::shared_ptr<Notif> fNotif;
    QPointer<TGrid> fCtrlBackground;
};

class TCtrlPopupChangeBackgroundAlbum
    : public TCtrlPopupChangeBackgroundOf<IZebguiAlbumBackgroundNotif, TZebguiAlbumBackground> {
public:
    using TCtrlPopupChangeBackgroundOf::TCtrlPopupChangeBackgroundOf;

    TBgAlbumData* bgAlbumByIndex(int index) override { return fNotif->bgAlbumByIndex(index); }
    IArcList<TBgAlbumData*> bgAlbumList() override { return fNotif->bgAlbumList(); }
    void onBgAlbumSelectedChanged(TZebguiAlbumBackground* sender, TBgAlbumData* background) override
    {
        // The editor performs the choice; the popup then closes.
        fNotif->onBgAlbumSelectedChanged(sender, background);
        closeQueued();
    }
};

class TCtrlPopupChangeBackground
    : public TCtrlPopupChangeBackgroundOf<IZebguiCalendarBackgroundNotif, TZebguiCalendarBackground> {
public:
    using TCtrlPopupChangeBackgroundOf::TCtrlPopupChangeBackgroundOf;

    void OnResize(QWidget* parent) override;
    TTemplateVelmoraData* bgCalendarByIndex(int index) override { return fNotif->bgCalendarByIndex(index); }
    IArcList<TTemplateVelmoraData*> bgCalendarList() override { return fNotif->bgCalendarList(); }
    void onBgCalendarSelectedChanged(TZebguiCalendarBackground* sender, TTemplateVelmoraData* background) override
    {
        fNotif->onBgCalendarSelectedChanged(sender, background);
        closeQueued();
    }
};
