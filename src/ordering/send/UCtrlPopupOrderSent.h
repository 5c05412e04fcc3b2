#pragma once
// TCtrlPopupOrderSent: the popup that closes every completed order ("Your
// order has been sent", "... saved", "... payed"); it goes away after four
// seconds or on its button. On a kiosk it then reminds a customer who left a
// drive plugged in, and it holds the language popup back while it is up.
#include "UCtrlPopupBase.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <memory>

enum class TSendType : int;

class TCtrlPopupOrderSent : public TCtrlPopupHard {
public:
    static constexpr int kAutoCloseMs = 4000;

    TCtrlPopupOrderSent(IMainFrame* main, TPopupPanel* bg, TSendType sendType);
    ~TCtrlPopupOrderSent() override;

    // The title by send type.
    static QString MessageOf(TSendType sendType);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    bool popupAddBlock(IMainPopupController* newPopup) override;
    QGroupBox* popupGroupBox() override { return fBox.data(); }

    QTimer* closeTimer() const { return fTimer.get(); }
    QPushButton* button() const { return fButton.data(); }
    bool languagePopupWaiting() const { return fPopupLangTextWaiting; }

private:
    TSendType fSendType;
    bool fPopupLangTextWaiting = false;
    QPointer<QGroupBox> fBox;
    QPointer<QPushButton> fButton;
    std::unique_ptr<QTimer> fTimer;
    QMetaObject::Connection fClickConn;
};
