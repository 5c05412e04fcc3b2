#pragma once
// TCtrlPopupOrderSent: the popup that closes every completed order ("Your
// order has been sent", "... saved", "... payed"); it goes away four
// seconds after it is first painted, or on its button. A receipt that could
// not be printed is told on it with the order's number, and it then stays
// long enough for the customer to note the number. On a kiosk it then
// reminds a customer who left a drive plugged in, and it holds the
// language popup back while it is up.
#include "UCtrlPopupBase.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <memory>

enum class TSendType : int;

class TCtrlPopupOrderSent : public TCtrlPopupHard {
public:
    static constexpr int kAutoCloseMs = 4000;
    static constexpr int kAutoCloseReceiptMs = 30000;

    TCtrlPopupOrderSent(IMainFrame* main, TPopupPanel* bg, TSendType sendType);
    ~TCtrlPopupOrderSent() override;

    // The title by send type.
    static QString MessageOf(TSendType sendType);
    // The receipt could not be printed: the order's numbers (an empty one:
    // none known) are told, before the popup opens.
    void ReceiptNotPrinted(const QStringList& numbers);
    static QString ReceiptNotPrintedText(const QStringList& numbers);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    bool popupAddBlock(IMainPopupController* newPopup) override;
    QGroupBox* popupGroupBox() override { return fBox.data(); }

    // The box on a popup panel of panelW x panelH pixels at the window's
    // zoom (percent): below two thirds of its design width it is scaled by
    // the panel's width over that; its width and height (before the scale)
    // shrink to the room inside the margins and come back to the design
    // size when there is room again.
    struct TBoxSize {
        double scale = 1;
        double width = 0;  // before the scale
        double height = 0;
    };
    static TBoxSize BoxSizeFor(double boxW, double boxH, double designW, double designH, double marginsW,
                               double marginsH, double panelW, double panelH, double zoomPercent);

    QTimer* closeTimer() const { return fTimer.get(); }
    QPushButton* button() const { return fButton.data(); }
    bool languagePopupWaiting() const { return fPopupLangTextWaiting; }

private:
    TSendType fSendType;
    bool fPopupLangTextWaiting = false;
    QPointer<QGroupBox> fBox;
    QPointer<QPushButton> fButton;
    QPointer<QLabel> fReceiptNote;
    std::unique_ptr<QTimer> fTimer;
    QMetaObject::Connection fClickConn;
    // The box's size before its scale, kept between resizes.
    double fBoxWidth = 0;
    double fBoxHeight = 0;
};
