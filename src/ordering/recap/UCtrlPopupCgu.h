#pragma once
// The shop's terms of use in an overlay popup. Opened from the order recap
// with the recap as listener, Agree and Disagree tick or untick the recap's
// acceptance box; opened from the main window's terms action, without a
// listener, it is for reading only and its one button reads Close. A tap
// beside the box never closes it: the customer answers with a button.
#include "UCtrlPopupCgBase.h"

#include <memory>

class ICtrlPopupCguNotif {
public:
    virtual ~ICtrlPopupCguNotif() = default;
    virtual void onCguAgree() = 0;
    virtual void onCguDisagree() = 0;
};

class TCtrlPopupCgu : public TCtrlPopupCgBase {
public:
    // Without a listener the popup is for reading only. The listener is
    // held weakly: a recap closed meanwhile is simply not told.
    TCtrlPopupCgu(IMainFrame* main, TPopupPanel* bg, std::weak_ptr<ICtrlPopupCguNotif> notif = {});

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    void OnBackgroundClick() override { }

    void ButtonPopUpCguAgreeClick();
    void ButtonPopUpCguDisagreeClick();

    QPushButton* ButtonPopUpCguAgree = nullptr;
    QPushButton* ButtonPopUpCguDisagree = nullptr;
    // The scale of the button row: 1, or below 1 in a box narrower than 205.
    double ButtonScale() const { return fButtonScale; }

protected:
    QString shownText() override;
    void buttonsLayout(int w) override;

private:
    std::weak_ptr<ICtrlPopupCguNotif> fNotif;
    bool fHasNotif;
    double fButtonScale = 1;
};
