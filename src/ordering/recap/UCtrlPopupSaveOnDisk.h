#pragma once
// The save-on-disk popup: the customer chooses the removable drive on which
// the order is saved as an archive instead of being sent. The list shows
// the writable removable drives of the media layer and follows drives being
// plugged in and pulled out (a 300 ms watch); Save stores the chosen
// drive's folder in the order and runs the caller's continuation.
#include "UCtrlHandlers.h"
#include "UCtrlPopupBase.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <memory>

class IMainFrame;
class IQzfsFolder;
class TPrintOrder;

// The drives the popup offers and the one it keeps selected.
class TSaveOnDiskDrives {
public:
    struct TDrive {
        QString label;
        QString path;
        bool removable = false;
        bool readOnly = true;
    };
    // The drives root of the window's media layer; null when it has none.
    static std::shared_ptr<IQzfsFolder> root(IMainFrame* main);
    // The drives under that root, in the media layer's order.
    static QList<TDrive> of(IQzfsFolder& root);
    // The writable removable drives, in the media layer's order.
    static QList<TDrive> offered(const QList<TDrive>& drives);
    // The item selected after the list was filled again: the drive chosen
    // before (by its folder) while it is still offered, else the first
    // one; -1 for an empty list. A drive plugged in or pulled out so never
    // moves the selection to another stick under the customer's finger.
    static int selectionAfterRefill(const QList<TDrive>& offered, const QString& chosenPath);
};

class TCtrlPopupSaveOnDisk : public TCtrlPopupHard {
public:
    // sendOrder: what runs once the customer saved (the recap's
    // continuation); may be empty, in which case Save does nothing.
    TCtrlPopupSaveOnDisk(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus, TProc sendOrder);
    ~TCtrlPopupSaveOnDisk() override;

    KIOSK_PUBLISHED(QGroupBox, GroupBoxPanelPopupSaveOnDisk);
    KIOSK_PUBLISHED(QComboBox, ComboBoxPopupSaveOnDisk);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupSaveOnDiskCancel);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupSaveOnDiskSave);
    KIOSK_PUBLISHED(QWidget, LayoutPopUpSaveOnDisk);
    KIOSK_PUBLISHED(QLabel, LabelPopupSaveOnDiskInsert);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;

    // Fills the list from the drives root of the media layer.
    void listFill();
    // One tick of the drive watch: refresh the drives, refill on a change.
    void timerTick();
    void ButtonPopupSaveOnDiskSaveClick();

    QTimer* Timer() const { return fTimer.get(); }
    // The scale of the button row: 1, or below 1 in a box narrower than 350.
    double ButtonScale() const { return fButtonScale; }

private:
    TPrintOrder* forder = nullptr;
    TProc fSendOrder;
    std::unique_ptr<QTimer> fTimer;
    quint32 fTickChange = 0;
    double fButtonScale = 1;
    TCtrlHandlers fHandlers;
};
