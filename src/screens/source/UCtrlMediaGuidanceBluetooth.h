#pragma once
// Guidance of a phone over Bluetooth: the kiosk's Bluetooth name and PIN,
// and the state of the reception. The step moves on as soon as a first
// file has been received; a service that cannot start sends the customer
// back to the previous step.
#include "UQzbluetoothServer.h"
#include "UCtrlMediaGuidanceBase.h"

class TCtrlMediaGuidanceBluetooth : public TCtrlMediaGuidanceBase, public IBluetoothObexNotif {
public:
    using TCtrlMediaGuidanceBase::TCtrlMediaGuidanceBase;
    void OnOpen(IMainFrame* main) override;

    void OnRecvConnecStart(TBluetoothServiceBase* sender) override;
    void OnRecvFileStart(TBluetoothServiceBase* sender, const QString& fname, qint64 lgExpected) override;
    void OnRecvFileProgress(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten,
                            qint64 lgExpected) override;
    void OnRecvFileEnd(TBluetoothServiceBase* sender, const QString& fname, qint64 lgWritten) override;
    void OnRecvConnecEnd(TBluetoothServiceBase* sender) override;
    bool OnRecvConnecError(TBluetoothServiceBase* sender, const std::exception& ex) override;
    void OnRecvServiceError(const std::exception& ex) override;
    void OnRecvServiceStatus() override;

    TGuidanceLayout* guidanceLayout() override { return LayoutBluetooth; }

    QPointer<TGuidanceLayout> LayoutBluetooth;
    QPointer<TSvgImagePart> svgImgPhone10;
    QPointer<TSvgImagePart> svgImgPhone11;
    QPointer<TSvgImagePart> svgImgPhone12;
    QPointer<QPushButton> ButtonBluetoothContinue;
    QPointer<QLabel> TextBluetoothNameTitle;
    QPointer<QLabel> TextBluetoothName;
    QPointer<QLabel> TextBluetoothPinTitle;
    QPointer<QLabel> TextBluetoothPin;
    QPointer<QLabel> LabelBluetoothStatus;

protected:
    void buildLayout() override;
};
