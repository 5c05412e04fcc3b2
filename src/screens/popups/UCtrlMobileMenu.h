#pragma once
// The menu of the phone-sized design: a panel of square buttons for the
// main window's actions (start again, save, load, update, prices, terms of
// service and of sales, privacy policy, more actions, language). A button
// shows only while its action is offered; choosing one closes the menu and
// runs the action. The menu button closes the menu again.
#include "UCtrlPopupBase.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QAction;

class TCtrlMobileMenu : public TCtrlPopupHard {
public:
    TCtrlMobileMenu(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlMobileMenu() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
    QGroupBox* popupGroupBox() override { return nullptr; }
    bool hasActionMobileMenu() override { return true; }
    bool onActionMobileMenuClick(QObject* sender) override;

    static constexpr int kButtonSize = 65;
    static constexpr int kSpacing = 10;

    QWidget* panel() const { return fPanel; }
    // The button of an action ("ActionSaveOrder"...), null when the menu has none.
    QPushButton* button(const QString& action) const;

private:
    struct TEntry {
        QPushButton* button;
        QString action; // empty: the more-actions popup
    };
    void flow();
    QPointer<QWidget> fPanel;
    std::vector<TEntry> fEntries;
};
