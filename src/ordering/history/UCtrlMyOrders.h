#pragma once
// TCtrlMyOrders: the order history popup of the "My Orders" action. It asks
// the lab, on the web-service queue, for the customer's last 100 orders and
// lists their date, number, reference, status and total in columns on a
// card under its title, with Close (or Esc) below; an order whose
// archive copy is on this kiosk gets a "Load Order" button that brings it
// back into the cart in place of the current order.
#include "UCtrlPopupBase.h"
#include "ULabHistoContracts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <optional>
#include <vector>

// Where the rows and buttons of the history go, and how the columns are
// centred in the scroll box (plain computations).
class TMyOrdersLayout {
public:
    static constexpr int kRowHeight = 35;
    static constexpr int kColumnWidth = 160;
    static constexpr int kTextTop = 30;
    // The content's top and bottom margins together.
    static constexpr int kContentMargins = 20;
    static constexpr int kButtonTop = 35;
    // The load button takes its column's width but for a margin each side
    // (and the column's dividing line): its caption is long in some
    // languages ("Charger la commande").
    static constexpr int kButtonX = 5;
    static constexpr int kButtonWidth = kColumnWidth - 2 * kButtonX - 1;
    static constexpr int kButtonHeight = 25;

    static int TextY(int row) { return kRowHeight * row + kTextTop; }
    static int ButtonY(int row) { return kRowHeight * row + kButtonTop; }
    // The headings, rows x 35 and the margins, or the scroll box's height
    // without any row.
    static int ContentHeight(int rows, int scrollBoxHeight);

    struct Centring {
        int margin;                  // left and right margins
        std::optional<double> scale; // set when the columns must shrink
    };
    // The columns (widths of the visible ones) centred in the scroll box.
    static Centring Centre(int scrollBoxWidth, const std::vector<int>& columnWidths);
    // The status text (English wording) of a lab order status.
    static const char* StatusText(HistoConsoCommande_StatutCommande status);
};

// The button of a history row that can be loaded.
class TLoadButton : public QPushButton {
public:
    TLoadButton(QWidget* owner, const HistoConsoCommande2* record);
    const HistoConsoCommande2* HistoConsoCommande() const { return fHistoConsoCommande; }

private:
    const HistoConsoCommande2* fHistoConsoCommande;
};

class TCtrlMyOrders : public TCtrlPopupHard {
public:
    static constexpr int kOrderCount = 100;

    TCtrlMyOrders(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlMyOrders() override;

    static void BuildForm(TPopupPanel* bg);

    KIOSK_PUBLISHED(QWidget, TopToolBar);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxMyOrders);
    KIOSK_PUBLISHED(QScrollArea, VertScrollBoxMyOrder);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersContent);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColDate);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColOrderNumber);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColReference);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColStatus);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColPrice);
    KIOSK_PUBLISHED(QPushButton, ButtonMyOrdersClose);
    KIOSK_PUBLISHED(QWidget, LayoutMyOrdersColActions);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    bool hasActionMobileMenu() override { return true; }
    bool isTaskWaiting() override;
    bool taskCancel() override;

    void buttonLoadOrderClick(QObject* sender);
    // The rows shown (tests).
    int RowCount() const { return fHisto ? int(fHisto->size()) : 0; }
    QList<TLoadButton*> LoadButtons() const;

protected:
    void waitShow() override;
    void waitHide() override;

private:
    void startLoad();
    void rowsBuild(std::unique_ptr<HistoConsoCommande2List> records);
    void rowsClear();
    void centre();
    void loadOrder(const QString& archive);
    QString archivePath(const HistoConsoCommande2* record) const;

    std::vector<QPointer<QWidget>> fControlList;
    IThreadTaskRef fLoadTask;
    std::unique_ptr<HistoConsoCommande2List> fHisto;
    double fScale = 1.0;
    QObject* fResizeFilter = nullptr;
    QMetaObject::Connection fCloseHandler;
    QPointer<QShortcut> fEscape;
};
