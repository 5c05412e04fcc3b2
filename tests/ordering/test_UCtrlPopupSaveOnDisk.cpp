// The save-on-disk popup over fake drives of the media layer: only the
// writable removable drives are offered, the list follows drives plugged in
// and pulled out and keeps the customer's choice, and Save hands the chosen
// folder to the order and runs the continuation.
#include "DriveFakes.h"
#include "OrderingWindow.h"
#include "TestSupport.h"
#include "UCtrlPopupSaveOnDisk.h"
#include "UPopupPanel.h"
#include "UQzFileSystemRoot.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using mediafakes::FakeVolumes;

namespace {

// The media root's gallery and demonstration folders in the test's folder.
class DriveConfig : public orderfakes::TestConfig {
public:
    QString CalcDemoImagePath() override { return base + QStringLiteral("/Demo Pictures"); }
    QString CalcGalleryProPath() override { return base + QStringLiteral("/Shop Pictures"); }
    QString base;
};

// The window is passed to TQzfsFolderRoot::Create as the container of the root, and RootFolder
// gives that same root back. It is null until SetUp has built it, so nothing may ask for drives
// before then.
class DriveWindow : public OrderingWindow, public IQzfsRootContainer {
public:
    std::shared_ptr<IQzfsRoot> RootFolder() override { return root; }
    TConfigInfo* Config() override { return &driveConfig; }
    std::shared_ptr<IQzfsRoot> root;
    DriveConfig driveConfig;
};

// A disk that is known but not removable. The tests plug it as writable, so its removableMedia
// flag is the reason left for keeping it out of the list.
TDeviceInfo fixedDisk()
{
    TDeviceInfo d;
    d.known = true;
    d.bus = QStringLiteral("ata");
    d.removableMedia = false;
    d.fsUuid = QStringLiteral("FIXED-1");
    d.fsLabel = QStringLiteral("SYSTEM");
    return d;
}

struct SaveOnDisk : ::testing::Test {
    // Declared first and so destroyed last: the window and the root still have their folder while
    // they are torn down.
    QTemporaryDir tmp;
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::unique_ptr<DriveWindow> win = std::make_unique<DriveWindow>();
    std::shared_ptr<TCtrlPopupSaveOnDisk> popup;
    // Counts the runs of the continuation given to the popup: 0 after a cancel, 1 after one Save.
    int sent = 0;

    void SetUp() override
    {
        TQzfsRootSources sources;
        sources.volumes = volumes;
        // The base folder is set before the root is created, because both configured paths are
        // built from it at each call and would otherwise start at "/".
        win->driveConfig.base = tmp.path();
        win->root = TQzfsFolderRoot::Create(win.get(), tmp.path() + QStringLiteral("/ImagesCache"), sources);
        win->show();
    }
    void TearDown() override
    {
        // The fixture lets go of its own reference first, so that it does not keep the popup alive
        // past popupCloseAll.
        popup.reset();
        win->popupCloseAll();
    }
    // Makes a real folder to mount on and returns it without a final slash. The popup's paths end
    // in one, which is why the tests append '/' before comparing.
    QString mount(const QString& name)
    {
        const QString mp = tmp.path() + QStringLiteral("/media/") + name;
        QDir().mkpath(mp);
        return mp;
    }
    // Plugs a writable removable stick. Its identity comes from n (1 gives "1-AAAA"), so sticks
    // plugged together in one test need different numbers as well as different names.
    QString plugStick(const QString& name, int n)
    {
        const QString mp = mount(name);
        volumes->plug(mp, QStringLiteral("/dev/sd%11").arg(QChar(u'b' + n)),
                      FakeVolumes::stick(QStringLiteral("%1-AAAA").arg(n), name));
        return mp;
    }
    // Drives plugged before this call are listed as soon as it returns; those plugged later need a
    // timerTick or the popup's running timer.
    void open()
    {
        popup = TCtrlCommonBase::Create<TCtrlPopupSaveOnDisk>(
            win.get(), win->PopupPanel(QStringLiteral("PanelPopupSaveOnDisk")), nullptr, [this] { ++sent; });
        win->popupAdd(popup);
    }
    QComboBox* combo() { return popup->ComboBoxPopupSaveOnDisk; }
    // Reads the item data, which holds the folder to save to, and not the label the customer sees.
    QStringList paths()
    {
        QStringList out;
        for (int i = 0; i < combo()->count(); ++i)
            out << combo()->itemData(i).toString();
        return out;
    }
};

} // namespace

TEST(SaveOnDiskDrives, OnlyWritableRemovableDrivesAndTheChoiceKeptByPath)
{
    using D = TSaveOnDiskDrives::TDrive;
    const QList<D> drives { { "SYSTEM", "/", false, false },
                            { "CARD", "/media/card/", true, true },
                            { "STICK", "/media/stick/", true, false },
                            { "NOPATH", "", true, false },
                            { "PHOTOS", "/media/photos/", true, false } };
    // SYSTEM is not removable, CARD is read-only and NOPATH has nowhere to write. The two drives
    // left keep their order, so STICK is 0 and PHOTOS is 1.
    const QList<D> offered = TSaveOnDiskDrives::offered(drives);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].label, QStringLiteral("STICK"));
    EXPECT_EQ(offered[1].label, QStringLiteral("PHOTOS"));
    struct Case {
        const char* name;
        const char* chosen;
        int selected;
    } cases[] = {
        { "chosen drive still there", "/media/photos/", 1 },
        { "nothing chosen yet", "", 0 },
        { "chosen drive pulled out", "/media/gone/", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice is looked up by path in the new list. A path that is empty or no longer there
        // falls back to the first drive, index 0.
        EXPECT_EQ(TSaveOnDiskDrives::selectionAfterRefill(offered, QString::fromLatin1(c.chosen)), c.selected);
    }
    // With no drive at all there is no first one to fall back to: -1 is the index a QComboBox uses
    // for no selection.
    EXPECT_EQ(TSaveOnDiskDrives::selectionAfterRefill({}, QStringLiteral("/media/stick/")), -1);
}

TEST_F(SaveOnDisk, ListsOnlyWritableRemovableDrives)
{
    const QString stick = plugStick(QStringLiteral("STICK_B"), 1);
    const QString card = mount(QStringLiteral("CARD"));
    TDeviceInfo cardDevice = FakeVolumes::stick(QStringLiteral("CARD-1"), QStringLiteral("CARD"));
    // The card is removable but read-only, and the disk below is writable but fixed, so each is
    // refused for a single reason.
    volumes->plugReadOnly(card, QStringLiteral("/dev/mmcblk0p1"), cardDevice);
    volumes->plug(mount(QStringLiteral("DATA")), QStringLiteral("/dev/sda2"), fixedDisk());
    open();
    EXPECT_EQ(paths(), QStringList { stick + QLatin1Char('/') });
    EXPECT_EQ(combo()->currentIndex(), 0);
    shot(win.get(), QStringLiteral("save-on-disk"));
}

TEST_F(SaveOnDisk, KeepsTheChosenDriveWhenAnotherAppears)
{
    const QString b = plugStick(QStringLiteral("STICK_B"), 1);
    const QString c = plugStick(QStringLiteral("STICK_C"), 2);
    open();
    ASSERT_EQ(paths().size(), 2);
    // The index is found from the path, so the test does not depend on the order in which the two
    // sticks are listed.
    combo()->setCurrentIndex(paths().indexOf(c + QLatin1Char('/')));
    // A new stick that sorts before the chosen one.
    plugStick(QStringLiteral("STICK_A"), 0);
    // The tick is called directly, so the list is refilled at once without waiting for the timer.
    popup->timerTick();
    ASSERT_EQ(paths().size(), 3);
    EXPECT_EQ(combo()->currentData().toString(), c + QLatin1Char('/'));
    // The chosen stick pulled out: the first one is taken.
    volumes->pull(c);
    popup->timerTick();
    ASSERT_EQ(paths().size(), 2);
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_TRUE(paths().contains(b + QLatin1Char('/')));
}

TEST_F(SaveOnDisk, NoDriveSaveDoesNothingUntilAStickIsPlugged)
{
    open();
    EXPECT_EQ(combo()->count(), 0);
    // The popup tells what to do, and offers no Save that would do nothing.
    EXPECT_TRUE(popup->LabelPopupSaveOnDiskInsert->isVisible());
    EXPECT_FALSE(popup->ButtonPopupSaveOnDiskSave->isEnabled());
    EXPECT_TRUE(popup->ButtonPopupSaveOnDiskCancel->isEnabled());
    // The button is disabled, so the click must neither run the continuation nor close the popup.
    QTest::mouseClick(popup->ButtonPopupSaveOnDiskSave, Qt::LeftButton);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(popup->Opened());
    ASSERT_TRUE(popup->Timer()->isActive());
    const QString stick = plugStick(QStringLiteral("STICK"), 1);
    // The drive watch of the popup finds it by itself.
    ASSERT_TRUE(testsupport::waitFor([&] { return combo()->count() == 1; }, 10000));
    EXPECT_EQ(combo()->currentIndex(), 0);
    EXPECT_TRUE(popup->ButtonPopupSaveOnDiskSave->isEnabled());

    QTest::mouseClick(popup->ButtonPopupSaveOnDiskSave, Qt::LeftButton);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(win->order->SendSavePath(), stick + QLatin1Char('/'));
    EXPECT_FALSE(popup->Opened());
    // The drive watch ends with the popup; a timer still running would go on refilling a list that
    // is closed.
    EXPECT_FALSE(popup->Timer()->isActive());
}

TEST_F(SaveOnDisk, CancelClosesWithoutSaving)
{
    plugStick(QStringLiteral("STICK"), 1);
    open();
    QTest::mouseClick(popup->ButtonPopupSaveOnDiskCancel, Qt::LeftButton);
    // Runs what the click may have queued, so that a late save would be seen by the checks below.
    win->RunQueue();
    EXPECT_FALSE(popup->Opened());
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(win->order->SendSavePath().isEmpty());
}
