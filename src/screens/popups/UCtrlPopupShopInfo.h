#pragma once
// The store's contact details on the phone-sized design (the desktop shows
// them in the home screen's shop box): name, contact, e-mail, address,
// phone, the pack balance for a customer who pays with packs, and the
// store's message behind a button. A tap beside the box closes it.
#include "UCtrlPopupBase.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class TCtrlPopupShopInfo : public TCtrlPopupHard {
public:
    TCtrlPopupShopInfo(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlPopupShopInfo() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    QGroupBox* popupGroupBox() override { return fBox.data(); }

    QLabel* text(const char* name) const;
    QPushButton* ButtonDisplayMessageMobile() const { return fMessageButton; }
    QWidget* LayoutPopUpPackBalance() const { return fPackRow; }
    QWidget* LayoutPopUpMessage() const { return fMessageRow; }

private:
    QPointer<QGroupBox> fBox;
    QPointer<QWidget> fPackRow;
    QPointer<QWidget> fMessageRow;
    QPointer<QPushButton> fMessageButton;
    QString fMessage;
};
