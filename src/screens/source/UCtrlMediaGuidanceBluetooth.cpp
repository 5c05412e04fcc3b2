/*
 * Shows how to send a photo over Bluetooth, with the kiosk's name and PIN beside three phone
 * pictures. OnOpen fills in name and PIN by calling the service status handler itself; later
 * notifications write the progress to a single status label. A received file records Bluetooth as
 * the photo source and asks for the next step, while a service error asks for the previous one.
 * The label handlers check their QPointers, which are null before the layout is built and after
 * OnClose has deleted it.
 */
#include "UCtrlMediaGuidanceBluetooth.h"

#include "ULangText.h"
#include "UScreensResources.h"

namespace {
TLangText& txtBluetoothTitle = TLangText::Create(QStringLiteral("Please send photo using Bluetooth"));
TLangText& txtOpenShare = TLangText::Create(QStringLiteral("Open photo then touch Share"));
TLangText& txtSelectBt = TLangText::Create(QStringLiteral("Select Bluetooth"));
TLangText& txtNameTitle = TLangText::Create(QStringLiteral("Bluetooth Name:"));
TLangText& txtPinTitle = TLangText::Create(QStringLiteral("Pin:"));
TLangText& txtBluetoothContinue = TLangText::Create(QStringLiteral("Continue"));
TLangText& txtConnecStarted = TLangText::Create(QStringLiteral("Bluetooth connection started..."));
TLangText& txtRecvStarted = TLangText::Create(QStringLiteral("Bluetooth reception started..."));
// Also serves as a marker: OnRecvConnecEnd compares the label with it to recognise a failed
// connection.
TLangText& txtError = TLangText::Create(QStringLiteral("Bluetooth error !"));
} // namespace

void TCtrlMediaGuidanceBluetooth::buildLayout()
{
    LayoutBluetooth = layoutCreate(QStringLiteral("LayoutBluetooth"), QSizeF(900, 500));
    TGuidanceLayout* l = LayoutBluetooth;
    l->addText(QStringLiteral("TextBluetoothTitle"), txtBluetoothTitle.Text(), QRectF(0, 10, 900, 70), 32, true);
    svgImgPhone10 = l->addImage(QStringLiteral("svgImgPhone10"), svgDocAndroidPhone, QRectF(70, 90, 130, 260));
    svgImgPhone11 = l->addImage(QStringLiteral("svgImgPhone11"), svgDocAndroidPhone, QRectF(300, 90, 130, 260));
    // Placed over the middle phone, centred on x = 365 (335 + 30 and 300 + 65), and added after it
    // so that it lies on top.
    l->addImage(QStringLiteral("svgImgBluetooth"), TScreensResources::Svg(QStringLiteral("source_bluetooth")),
                QRectF(335, 170, 60, 90));
    svgImgPhone12 = l->addImage(QStringLiteral("svgImgPhone12"), svgDocAndroidPhone, QRectF(530, 90, 130, 260));
    l->addText(QStringLiteral("TextBluetoothOpenShare"), txtOpenShare.Text(), QRectF(20, 355, 230, 60), 18);
    l->addText(QStringLiteral("TextBluetoothSelect"), txtSelectBt.Text(), QRectF(250, 355, 230, 60), 18);
    TextBluetoothNameTitle = l->addText(QStringLiteral("TextBluetoothNameTitle"), txtNameTitle.Text(),
                                        QRectF(680, 130, 220, 30), 18, false, Qt::AlignLeft | Qt::AlignVCenter);
    // Left empty here, like the PIN and the status; OnRecvServiceStatus supplies the name and PIN.
    TextBluetoothName = l->addText(QStringLiteral("TextBluetoothName"), QString(), QRectF(680, 160, 220, 40), 24,
                                   true, Qt::AlignLeft | Qt::AlignVCenter);
    TextBluetoothPinTitle = l->addText(QStringLiteral("TextBluetoothPinTitle"), txtPinTitle.Text(),
                                       QRectF(680, 215, 220, 30), 18, false, Qt::AlignLeft | Qt::AlignVCenter);
    TextBluetoothPin = l->addText(QStringLiteral("TextBluetoothPin"), QString(), QRectF(680, 245, 220, 40), 24, true,
                                  Qt::AlignLeft | Qt::AlignVCenter);
    LabelBluetoothStatus
        = l->addText(QStringLiteral("LabelBluetoothStatus"), QString(), QRectF(100, 420, 700, 40), 22, true);
    // Hidden in the design: the first picture received moves on.
    ButtonBluetoothContinue = l->addButton(QStringLiteral("ButtonBluetoothContinue"), txtBluetoothContinue.Text(),
                                           QRectF(720, 430, 160, 56));
    // Must follow addButton, because adding a part shows it.
    ButtonBluetoothContinue->setVisible(false);
}

void TCtrlMediaGuidanceBluetooth::OnOpen(IMainFrame* main)
{
    TCtrlMediaGuidanceBase::OnOpen(main);
    // Called directly so that the name and PIN are there at once, without waiting for a
    // notification. It needs the labels that the base has just built.
    OnRecvServiceStatus();
    // With true, an iPhone leaves the Android drawings in place, while a Windows phone still gets
    // its own.
    phonePicturesApply({ svgImgPhone10, svgImgPhone11, svgImgPhone12 }, true);
}

void TCtrlMediaGuidanceBluetooth::OnRecvConnecStart(TBluetoothServiceBase*)
{
    if (LabelBluetoothStatus)
        LabelBluetoothStatus->setText(txtConnecStarted.Text());
}

void TCtrlMediaGuidanceBluetooth::OnRecvFileStart(TBluetoothServiceBase*, const QString&, qint64)
{
    if (LabelBluetoothStatus)
        LabelBluetoothStatus->setText(txtRecvStarted.Text());
}

// Progress isn't displayed; the text set by OnRecvFileStart stays until the next notification that
// changes the label.
void TCtrlMediaGuidanceBluetooth::OnRecvFileProgress(TBluetoothServiceBase*, const QString&, qint64, qint64) { }

void TCtrlMediaGuidanceBluetooth::OnRecvFileEnd(TBluetoothServiceBase*, const QString&, qint64)
{
    // The move is only queued: the main window adds the file to the
    // Bluetooth source first, so the next step finds the picture.
    source()->setPhotoSourceChoice(psc_bluetooth);
    MainFrame()->goWorkflowNext(true);
}

// Clears a passing state but keeps an error readable. After start and end the label is empty;
// after start, error and end it still shows the error text.
void TCtrlMediaGuidanceBluetooth::OnRecvConnecEnd(TBluetoothServiceBase*)
{
    if (LabelBluetoothStatus && LabelBluetoothStatus->text() != txtError.Text())
        LabelBluetoothStatus->clear();
}

bool TCtrlMediaGuidanceBluetooth::OnRecvConnecError(TBluetoothServiceBase*, const std::exception& ex)
{
    if (LabelBluetoothStatus)
        LabelBluetoothStatus->setText(txtError.Text());
    MainFrame()->ShowEx(ex, nullptr);
    return true;
}

// The return to the previous step is requested before the error is shown, and the status label
// isn't used.
void TCtrlMediaGuidanceBluetooth::OnRecvServiceError(const std::exception& ex)
{
    IMainFrame* main = MainFrame();
    main->goWorkflowPrevious(true);
    main->ShowEx(ex, nullptr);
}

void TCtrlMediaGuidanceBluetooth::OnRecvServiceStatus()
{
    // A status notification also wipes an error text left by an earlier connection.
    if (LabelBluetoothStatus)
        LabelBluetoothStatus->clear();
    IMainFrame* main = MainFrame();
    if (TextBluetoothName)
        TextBluetoothName->setText(main->BluetoothDeviceId());
    const QString pwd = main->BluetoothDevicePwd();
    if (TextBluetoothPinTitle && TextBluetoothPin) {
        // With an empty password both the caption and the value are hidden, so no lone "Pin:"
        // remains on screen.
        TextBluetoothPinTitle->setVisible(!pwd.isEmpty());
        TextBluetoothPin->setVisible(!pwd.isEmpty());
        TextBluetoothPin->setText(pwd);
    }
}
