#pragma once
// TCtrlPopupLoadOrderBackup: the saved order popup of the "Load" action. It
// lists the order files (".qzo") of the order backup folder (the copies the
// kiosk keeps aside at start-up and those saved by the order-saving action)
// and loads the chosen one into the kiosk in place of the current order.
// With no saved order the popup closes at once.
#include "UCtrlPopupBase.h"

#include <QComboBox>
#include <QGroupBox>
#include <QList>
#include <QPushButton>
#include <QStringList>

class TCtrlPopupLoadOrderBackup : public TCtrlPopupHard {
public:
    TCtrlPopupLoadOrderBackup(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlPopupLoadOrderBackup() override;

    static void BuildForm(TPopupPanel* bg);
    // The entries of the order files of folder, in the order given: each
    // file's name without its ".qzo".
    static QStringList EntriesOf(const QStringList& files);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxPopupLoadOrderBackup);
    KIOSK_PUBLISHED(QComboBox, ComboBoxPopupLoadOrderBackup);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupLoadOrderBackupLoad);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupLoadOrderBackupCancel);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    bool closeOnStepChange() override { return true; }
    QGroupBox* popupGroupBox() override { return GroupBoxPopupLoadOrderBackup.get(); }

    void ButtonLoadClick();
    void ButtonCancelClick() { Close(); }
    void ComboBoxChange();

    const QString& SelectedOrderBackupName() const { return fSelectedOrderBackupName; }

private:
    QString fFolder;
    QString fSelectedOrderBackupName;
    QList<QMetaObject::Connection> fConns;
};
