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

class TCtrlPopupChangeBackgroundAlbum : public TCtrlPopupChangeBackgroundBase, public IZebguiAlbumBackgroundNotif {
public:
    TCtrlPopupChangeBackgroundAlbum(IMainFrame* main, std::shared_ptr<IZebguiAlbumBackgroundNotif> notif, TPopupPanel* bg);

    IMainFrame* mainFrame() override { return fNotif->mainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return fNotif->bitmapTaskQueue(); }
    TBgAlbumData* bgAlbumByIndex(int index) override { return fNotif->bgAlbumByIndex(index); }
    IArcList<TBgAlbumData*> bgAlbumList() override { return fNotif->bgAlbumList(); }
    void onBgAlbumSelectedChanged(TZebguiAlbumBackground* sender, TBgAlbumData* background) override;
    bool isBackgroundAll(TZebguiAlbumBackground*) override { return allPagesChecked(); }

    TZebguiAlbumBackground* Grid() const { return fCtrlBackground; }

protected:
    QWidget* gridCreate(QWidget* parent) override;
    void gridForget() override { fCtrlBackground = nullptr; }
    std::shared_ptr<ICtrlPopupImageJumpNotif> jumpNotif() override
    {
        return std::dynamic_pointer_cast<ICtrlPopupImageJumpNotif>(fNotif);
    }

private:
    // Holds the editor alive while the popup is open.
    std::shared_ptr<IZebguiAlbumBackgroundNotif> fNotif;
    QPointer<TZebguiAlbumBackground> fCtrlBackground;
};

class TCtrlPopupChangeBackground : public TCtrlPopupChangeBackgroundBase, public IZebguiCalendarBackgroundNotif {
public:
    TCtrlPopupChangeBackground(IMainFrame* main, std::shared_ptr<IZebguiCalendarBackgroundNotif> notif, TPopupPanel* bg);

    void OnResize(QWidget* parent) override;
    IMainFrame* mainFrame() override { return fNotif->mainFrame(); }
    TThreadTaskQueueBase* bitmapTaskQueue() override { return fNotif->bitmapTaskQueue(); }
    TTemplateVelmoraData* bgCalendarByIndex(int index) override { return fNotif->bgCalendarByIndex(index); }
    IArcList<TTemplateVelmoraData*> bgCalendarList() override { return fNotif->bgCalendarList(); }
    void onBgCalendarSelectedChanged(TZebguiCalendarBackground* sender, TTemplateVelmoraData* background) override;
    bool isBackgroundAll(TZebguiCalendarBackground*) override { return allPagesChecked(); }

    TZebguiCalendarBackground* Grid() const { return fCtrlBackground; }

protected:
    QWidget* gridCreate(QWidget* parent) override;
    void gridForget() override { fCtrlBackground = nullptr; }
    std::shared_ptr<ICtrlPopupImageJumpNotif> jumpNotif() override
    {
        return std::dynamic_pointer_cast<ICtrlPopupImageJumpNotif>(fNotif);
    }

private:
    std::shared_ptr<IZebguiCalendarBackgroundNotif> fNotif;
    QPointer<TZebguiCalendarBackground> fCtrlBackground;
};
