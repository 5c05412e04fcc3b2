#pragma once
// TCtrlPopupLoadOrderBackup: the saved order popup of the "Load" action. It
// lists the order files (".qzo") of the order backup folder (the copies the
// kiosk keeps aside at start-up and those saved by the order-saving action)
// and loads the chosen one into the kiosk in place of the current order.
// With no saved order the popup closes at once.
#include "UCtrlPopupBase.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QList>
#include <QPushButton>
#include <QStringList>

class TCtrlPopupLoadOrderBackup : public TCtrlPopupHard {
public:
    TCtrlPopupLoadOrderBackup(IMainFrame* main, TPopupPanel* bg);
    ~TCtrlPopupLoadOrderBackup() override;

    static void BuildForm(TPopupPanel* bg);
    // One saved order as the list shows it: its file's name without ".qzo"
    // and the text the customer reads (date and time saved to the second,
    // and its size, or that it cannot be read).
    struct TEntry {
        QString name;
        QString text;
    };
    // The entries of the order files, newest first; the text follows the
    // language in force (QLocale's default).
    static QList<TEntry> EntriesOf(const QFileInfoList& files);

    KIOSK_PUBLISHED(QGroupBox, GroupBoxPopupLoadOrderBackup);
    KIOSK_PUBLISHED(QComboBox, ComboBoxPopupLoadOrderBackup);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupLoadOrderBackupLoad);
    KIOSK_PUBLISHED(QPushButton, ButtonPopupLoadOrderBackupCancel);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;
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
