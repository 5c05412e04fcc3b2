#pragma once
// The "Options" button of the image-selection screens: a floating button
// that drops down a small panel of view options for the picture list -
// "Change View", "Show Filenames" / "Hide Filenames" and, when the host can,
// "Go to Date". The host screen implements IViewOptionsNotif; the button
// keeps no copy of its settings.
//
// The panel is an overlay child of the button's window (no separate popup
// window), placed above the button.
#include "UQzguiButton.h"

#include <QFrame>
#include <QPointer>

#include <vector>

enum TViewOptionsItem { voi_changeView, voi_showFileNames, voi_gotoDate };

class IViewOptionsNotif {
public:
    virtual ~IViewOptionsNotif() = default;
    virtual bool gotoDateAvailable() = 0;
    virtual bool GetShowFileNames() = 0;
    virtual void SetShowFileNames(bool value) = 0;
    virtual void changeViewOpen(QObject* sender) = 0;
    virtual void gotoDateOpen(QObject* sender) = 0;
};

class TViewOptionsButton;

class TViewOptionsItemButton : public TFloatingButtonImage {
    Q_OBJECT
public:
    TViewOptionsItemButton(TViewOptionsButton* optBtn, TViewOptionsItem opt, QWidget* parent = nullptr);

    TViewOptionsItem Option() const { return fOpt; }
    // Caption and visibility from the host's state.
    void Update();

private:
    TViewOptionsButton* fOptBtn;
    TViewOptionsItem fOpt;
};

class TViewOptionsButton : public TFloatingButtonImage {
    Q_OBJECT
public:
    // notif: the host (not owned, outlives the button).
    TViewOptionsButton(IViewOptionsNotif* notif, QSvgRenderer* defaultImage, const QString& style,
                       QWidget* parent = nullptr);
    ~TViewOptionsButton() override;

    // Opens the panel, or closes it when it is open.
    void DropDown();
    void ClosePopup();
    bool PopupOpen() const;
    QFrame* Popup() const { return fPopup; }
    const std::vector<TViewOptionsItemButton*>& Items() const { return fBtnList; }

    bool ShowFileNames() const { return fNotif->GetShowFileNames(); }
    void SetShowFileNames(bool value) { fNotif->SetShowFileNames(value); }
    IViewOptionsNotif* Notif() const { return fNotif; }

    // An item was chosen: acts through the host, then closes the panel.
    void itemClick(TViewOptionsItemButton* item);
    // Lays the visible items out from the top, 2 apart inside the padding;
    // the panel's height follows the last one.
    void ResizePopup();

    static constexpr int PopupWidth = 200;
    static constexpr int PopupHeight = 290;
    static constexpr int PopupPadding = 5;
    static constexpr int ItemHeight = 70;
    static constexpr int ItemSpacing = 2;

private:
    void placePopup();

    std::vector<TViewOptionsItemButton*> fBtnList;
    QPointer<QFrame> fPopup;
    IViewOptionsNotif* fNotif;
};
