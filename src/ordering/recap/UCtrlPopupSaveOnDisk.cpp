/*
 * Lets the customer pick a drive, keeps the list in step with the media layer and hands the chosen
 * path to the order. While the popup is open, a timer has the drives refreshed and refills the
 * list when the layer's tick has changed. A refill runs from root() through of() and offered() to
 * selectionAfterRefill(), which keeps the drive rules apart from the widgets. Save writes the path
 * into the order, closes the popup and then runs the continuation.
 */
#include "UCtrlPopupSaveOnDisk.h"

#include "IMainFrame.h"
#include "UDebug.h"
#include "UOrderingTexts.h"
#include "UPopupPanel.h"
#include "UPrintOrder.h"
#include "UQzFileSystemRoot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kButtonW = 200;
constexpr double kSaveFullScaleBoxWidth = 350;

// The popup's controls on its panel, built once.
void buildSaveForm(TPopupPanel* bg)
{
    // The box, found by its name, marks a panel that is already built: another popup on the same
    // panel reuses its controls instead of adding a second set.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPanelPopupSaveOnDisk")))
        return;
    auto* box = new QGroupBox(OrderingText("Save on disk").Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPanelPopupSaveOnDisk"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(30, 60, 30, 16);
    lay->setSpacing(14);
    auto* choose = new QLabel(OrderingText("Choose your media").Text(), box);
    choose->setObjectName(QStringLiteral("LabelPopupSaveOnDiskChoose"));
    KioskSetStyleLookup(choose, QStringLiteral("textBold"));
    lay->addWidget(choose);
    auto* insert = new QLabel(OrderingText("Please insert removable disk and select it to copy your order ").Text(), box);
    insert->setObjectName(QStringLiteral("LabelPopupSaveOnDiskInsert"));
    insert->setWordWrap(true);
    lay->addWidget(insert);
    auto* combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("ComboBoxPopupSaveOnDisk"));
    combo->setMinimumHeight(48);
    lay->addWidget(combo);
    lay->addStretch(1);
    // The buttons take their height from the style (Save, the primary
    // action, the tallest) and the row the height of its buttons, so that
    // none is cut off.
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("LayoutPopUpSaveOnDisk"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* save = new QPushButton(OrderingText("Save").Text(), row);
    save->setObjectName(QStringLiteral("ButtonPopupSaveOnDiskSave"));
    KioskSetStyleLookup(save, QStringLiteral("BackBtnNext"));
    save->setProperty("primary", true);
    auto* cancel = new QPushButton(OrderingText("Cancel").Text(), row);
    cancel->setObjectName(QStringLiteral("ButtonPopupSaveOnDiskCancel"));
    KioskSetStyleLookup(cancel, QStringLiteral("BackBtnPrevious"));
    for (QPushButton* b : { save, cancel }) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(kButtonW);
    }
    h->addWidget(save, 0, Qt::AlignBottom);
    h->addStretch(1);
    h->addWidget(cancel, 0, Qt::AlignBottom);
    lay->addWidget(row);
    // Hidden until OnOpen shows it.
    box->hide();
}

} // namespace

// A window that is no root container, a container without a root and a root whose drives are not
// available all give null. The callers take that as having no drives to list or refresh, not as an
// error.
std::shared_ptr<IQzfsFolder> TSaveOnDiskDrives::root(IMainFrame* main)
{
    auto* container = dynamic_cast<IQzfsRootContainer*>(main);
    IQzfsRootRef root = container ? container->RootFolder() : nullptr;
    return root && root->DrivesRootAvailable() ? root->DrivesRoot() : nullptr;
}

// Walks the root by index until the first null folder. An entry that is not a drive is skipped
// without ending the walk.
QList<TSaveOnDiskDrives::TDrive> TSaveOnDiskDrives::of(IQzfsFolder& root)
{
    QList<TDrive> drives;
    TQzfsCursor cursor;
    for (int i = 0;; ++i) {
        IQzfsFolderRef f = root.FolderByIndice(i, cursor);
        if (!f)
            break;
        if (auto* drive = dynamic_cast<IQzfsRootDrive*>(f.get()))
            drives << TDrive { f->folderLabel(), drive->GetDrivePhysicalPath(), drive->IsDriveRemoveable(),
                               drive->IsDriveReadOnly() };
    }
    // The same cursor served every call of the walk, so its data is released only here, after the
    // last one.
    root.FolderByIndiceFreeData(cursor);
    return drives;
}

// A drive without a path is left out too: the path identifies the selection across refills, and
// Save refuses an empty one.
QList<TSaveOnDiskDrives::TDrive> TSaveOnDiskDrives::offered(const QList<TDrive>& drives)
{
    QList<TDrive> out;
    for (const TDrive& d : drives)
        if (d.removable && !d.readOnly && !d.path.isEmpty())
            out << d;
    return out;
}

// With D, E and F offered and E chosen the result is 1. Once D is pulled out the list is E, F and
// the result 0, still the same drive. If E goes instead, the list is D, F and the result 0 falls
// back to D.
int TSaveOnDiskDrives::selectionAfterRefill(const QList<TDrive>& offered, const QString& chosenPath)
{
    if (offered.isEmpty())
        return -1;
    if (!chosenPath.isEmpty())
        for (int i = 0; i < offered.size(); ++i)
            if (offered[i].path == chosenPath)
                return i;
    return 0;
}

// The comma expression builds the form while the base class argument is evaluated, so the controls
// exist before the base class and the members are constructed. In the constructor's body it would
// come too late for them.
TCtrlPopupSaveOnDisk::TCtrlPopupSaveOnDisk(IMainFrame* main, TPopupPanel* bg, QWidget* newFocus, TProc sendOrder)
    : TCtrlPopupHard((buildSaveForm(bg), main), bg, newFocus)
    , fSendOrder(std::move(sendOrder))
    , fTimer(std::make_unique<QTimer>())
{
    fTimer->setObjectName(QStringLiteral("TimerPopupSaveOnDisk"));
    fTimer->setInterval(300);
}

TCtrlPopupSaveOnDisk::~TCtrlPopupSaveOnDisk()
{
    fTimer->stop();
}

void TCtrlPopupSaveOnDisk::OnOpen(IMainFrame* main)
{
    TCtrlPopupHard::OnOpen(main);
    forder = main->GetOrder();
    fHandlers << QObject::connect(ButtonPopupSaveOnDiskCancel.get(), &QPushButton::clicked,
                                  GroupBoxPanelPopupSaveOnDisk.get(), [this] { Close(); });
    fHandlers << QObject::connect(ButtonPopupSaveOnDiskSave.get(), &QPushButton::clicked,
                                  GroupBoxPanelPopupSaveOnDisk.get(), [this] {
                                      try {
                                          ButtonPopupSaveOnDiskSaveClick();
                                      } catch (const std::exception& e) {
                                          if (fMain)
                                              fMain->ShowEx(e, nullptr);
                                      }
                                  });
    fHandlers << QObject::connect(fTimer.get(), &QTimer::timeout, [this] { timerTick(); });
    GroupBoxPanelPopupSaveOnDisk->show();
    GroupBoxPanelPopupSaveOnDisk->raise();
    // Filled before the watch starts, so that the first timer tick compares with the tick of the
    // list on screen and does not refill it without need.
    listFill();
    fTimer->start();
}

void TCtrlPopupSaveOnDisk::listFill()
{
    // Read before clear() empties the combo box: the selection is found again by this path, as
    // indexes shift when drives come and go.
    const QString chosen = ComboBoxPopupSaveOnDisk->currentData().toString();
    QList<TSaveOnDiskDrives::TDrive> drives;
    if (std::shared_ptr<IQzfsFolder> root = TSaveOnDiskDrives::root(fMain)) {
        // Taken before the drives are read. A change that comes in between then shows as a
        // different tick at the next check and causes another refill; taken afterwards, it could
        // be missed.
        fTickChange = root->refreshTick();
        drives = TSaveOnDiskDrives::of(*root);
    }
    const QList<TSaveOnDiskDrives::TDrive> offered = TSaveOnDiskDrives::offered(drives);
    // Keeps the combo box from signalling the passing selections of the clear and refill.
    const QSignalBlocker block(ComboBoxPopupSaveOnDisk.get());
    ComboBoxPopupSaveOnDisk->clear();
    for (const TSaveOnDiskDrives::TDrive& d : offered)
        ComboBoxPopupSaveOnDisk->addItem(d.label, d.path);
    ComboBoxPopupSaveOnDisk->setCurrentIndex(TSaveOnDiskDrives::selectionAfterRefill(offered, chosen));
    // Save is offered once there is a drive to save on; until then the
    // popup only tells the customer to insert one.
    ButtonPopupSaveOnDiskSave->setEnabled(ComboBoxPopupSaveOnDisk->currentIndex() >= 0);
    ComboBoxPopupSaveOnDisk->setEnabled(!offered.isEmpty());
    // With nothing to offer, the request to insert a disk turns bold; it goes back to the plain
    // style once a drive is listed.
    KioskSetStyleLookup(LabelPopupSaveOnDiskInsert.get(), offered.isEmpty() ? QStringLiteral("textBold") : QString());
}

void TCtrlPopupSaveOnDisk::timerTick()
{
    // Stopped during the work and started again at the end, so the interval counts from the end of
    // a check: one that takes 500 ms is still followed by a full 300 ms pause.
    fTimer->stop();
    try {
        if (std::shared_ptr<IQzfsFolder> root = TSaveOnDiskDrives::root(fMain)) {
            root->refreshNow();
            // An unchanged tick leaves the combo box alone, so the customer's choice is not
            // disturbed three times a second.
            if (root->refreshTick() != fTickChange)
                listFill();
        }
    } catch (const std::exception& e) {
        // A failed refresh is only logged, and the watch goes on with the next tick.
        LogError(QStringLiteral("TCtrlPopupSaveOnDisk.timerTick"), e);
    }
    // A popup closed during the check must not have its timer started again after OnClose stopped
    // it.
    if (Opened())
        fTimer->start();
}

void TCtrlPopupSaveOnDisk::ButtonPopupSaveOnDiskSaveClick()
{
    const QString path = ComboBoxPopupSaveOnDisk->currentIndex() >= 0 ? ComboBoxPopupSaveOnDisk->currentData().toString()
                                                                     : QString();
    // With no drive selected or no continuation the popup stays open and the order is left
    // untouched.
    if (path.isEmpty() || !fSendOrder)
        return;
    // Closing releases the popup: it and its continuation are held.
    auto self = shared_from_this();
    TProc proc = fSendOrder;
    // Set before proc() runs, so that the continuation finds the path in the order.
    if (forder)
        forder->SetSendSavePath(path);
    Close();
    proc();
}

void TCtrlPopupSaveOnDisk::OnResize(QWidget* parent)
{
    TCtrlPopupHard::OnResize(parent);
    const int w = GroupBoxPanelPopupSaveOnDisk->width();
    // A box 175 wide gives 0.5 and buttons of 100; a width of zero or less counts as full scale.
    const double s = w >= kSaveFullScaleBoxWidth || w <= 0 ? 1 : w / kSaveFullScaleBoxWidth;
    // The exact comparison works because equal widths give the same quotient; an unchanged scale
    // needs no new widths.
    if (s == fButtonScale)
        return;
    fButtonScale = s;
    for (QPushButton* b : { ButtonPopupSaveOnDiskSave.get(), ButtonPopupSaveOnDiskCancel.get() })
        b->setFixedWidth(std::max(1, int(std::lround(kButtonW * s))));
}

void TCtrlPopupSaveOnDisk::OnClose()
{
    TCtrlPopupHard::OnClose();
    fHandlers.clear();
    fTimer->stop();
    // Back to the state buildSaveForm left it in, since the controls stay on the panel for the
    // next popup.
    if (GroupBoxPanelPopupSaveOnDisk)
        GroupBoxPanelPopupSaveOnDisk->hide();
}
