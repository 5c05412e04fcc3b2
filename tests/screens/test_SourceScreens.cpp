// The photo-source choice and the media guidance steps on a window whose
// media root lists fake volumes: the tiles follow what the kiosk offers, a
// choice leads to its guidance step, and a drive plugged in (or a Bluetooth
// picture received) moves the customer on without a touch.
#include "DriveFakes.h"
#include "MediaFakes.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UAppExceptions.h"
#include "UCtrlMediaGuidanceAppInstall.h"
#include "UCtrlMediaGuidanceBluetooth.h"
#include "UCtrlMediaGuidanceCameraCard.h"
#include "UCtrlMediaGuidanceDisc.h"
#include "UCtrlMediaGuidanceUsb.h"
#include "UCtrlMediaGuidanceUsbPhone.h"
#include "UCtrlMediaGuidanceWifiConnection.h"
#include "UCtrlTileChoiceSourceMedia.h"
#include "UQzFileSystemRoot.h"
#include "UQzguiButton.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowType.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// The scale is the smaller of the width and height ratios, so the whole design fits. An area of
// 1200 x 250 for a design of 600 x 500 gives 2.0 and 0.5, hence 0.5. An empty area or a design
// without width must give 0, not a division by zero.
TEST(GuidanceLayoutScale, FitsTheDesignUniformly)
{
    struct Case {
        const char* name;
        QSizeF area;
        QSizeF design;
        double expected;
    } cases[] = {
        { "half the design height halves it", { 1200, 250 }, { 600, 500 }, 0.5 },
        { "a larger screen grows it", { 1800, 1000 }, { 600, 500 }, 2.0 },
        { "the narrower ratio wins", { 1280, 800 }, { 900, 500 }, 1280.0 / 900.0 },
        { "exactly the design", { 900, 549 }, { 900, 549 }, 1.0 },
        { "no area", { 0, 0 }, { 600, 500 }, 0.0 },
        { "no design", { 800, 600 }, { 0, 500 }, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For 1280 x 800 and a design of 900 x 500 the ratios are 1.422 and 1.6; the width decides
        // there, while the height decides in the first two rows.
        EXPECT_DOUBLE_EQ(GuidanceLayoutScale(c.area, c.design), c.expected);
    }
}

// The four media tiles stand in front in every row, and the offers add theirs behind them in a
// fixed order. Comparing whole vectors checks that order too: with everything offered, GalleryPro
// comes before Demo and Demo before Facebook.
TEST(SourceMediaTiles, FollowWhatTheKioskOffers)
{
    using T = TSourceMediaTile;
    struct Case {
        const char* name;
        // The three flags add, in this order, the GalleryPro, the Demo and the Facebook tile, as
        // the rows below show one by one.
        TSourceMediaOffer offer;
        std::vector<T> expected;
    } cases[] = {
        { "nothing more than the media", {}, { T::Phone, T::Usb, T::CameraCard, T::Disc } },
        { "demonstration set", { false, true, false }, { T::Phone, T::Usb, T::CameraCard, T::Disc, T::Demo } },
        { "everything", { true, true, true },
          { T::Phone, T::Usb, T::CameraCard, T::Disc, T::GalleryPro, T::Demo, T::Facebook } },
        { "social network only", { false, false, true }, { T::Phone, T::Usb, T::CameraCard, T::Disc, T::Facebook } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceMediaTiles(c.offer), c.expected);
    }
}

// The screens' window with a media root over fake volumes, a Bluetooth
// adapter as the test says, and the device watch driven by the test.
class SourceWindow : public TestScreensWindow, public IQzfsRootContainer {
public:
    // demo: the kiosk has a demonstration set.
    explicit SourceWindow(bool demo = false)
    {
        // The base folder has to be set before CalcDemoImagePath is asked for a path. The
        // demonstration picture is written before the root is created, so the root finds it from
        // its first look.
        config.base = tmp.path();
        if (demo)
            mediafakes::writeJpeg(config.CalcDemoImagePath() + QStringLiteral("/Beach/beach.jpg"), 640, 480);
        TQzfsRootSources sources;
        // The root gets the same FakeVolumes object that plug() and pull() change later; that is
        // how a test's drives reach it.
        sources.volumes = volumes;
        root = TQzfsFolderRoot::Create(this, tmp.path() + QStringLiteral("/ImagesCache"), sources);
    }
    ~SourceWindow() override
    {
        // The order matters: first the open step goes, then the data source it works with, then
        // the root below both. It has to happen in this body, because the base class is destroyed
        // after the members declared here, and its calls to RootFolder() or Config() would no
        // longer reach this class.
        activeStepClose();
        setWorkflowData(typeid(TWorkflowDataSource), nullptr);
        root.reset();
    }
    std::shared_ptr<IQzfsRoot> RootFolder() override { return root; }
    TConfigInfo* Config() override { return &config; }
    QStringList imageSupportedExtList() override { return { QStringLiteral("*.jpg") }; }
    bool IsOnline() override { return false; }
    quint8 QzConnectionMode() override { return 20; }
    // Read from a plain field at the time of the call, so a test can switch the mode between two
    // openings of a step.
    TBluetoothMode BluetoothMode() override { return Bluetooth; }
    QString BluetoothDeviceId() override { return QStringLiteral("KIOSK-BT"); }
    QString BluetoothDevicePwd() override { return BtPin; }
    void orderMarkAsUsed() override { }

    // A stick with n pictures (none: an empty key).
    void plug(const QString& name, const QString& uuid, int pictures)
    {
        // The name makes the mount point, so two sticks plugged in one test need different names,
        // and pull() must get the same name again.
        const QString mp = tmp.path() + QStringLiteral("/media/") + name;
        QDir().mkpath(mp);
        // The pictures are on disk before the volume is announced, so a scan started by the new
        // drive finds them all. With 0 pictures the folder is still made and the key is empty.
        for (int i = 0; i < pictures; ++i)
            mediafakes::writeJpeg(mp + QStringLiteral("/IMG_%1.jpg").arg(i), 320, 240);
        // The device name takes the first letter of the uuid: ABCD-0001 gives /dev/sda1. Uuids
        // with the same first letter share it, so such sticks differ by mount point and uuid.
        volumes->plug(mp, QStringLiteral("/dev/sd%1").arg(uuid.left(1).toLower()) + QStringLiteral("1"),
                      mediafakes::FakeVolumes::stick(uuid, name));
    }
    void pull(const QString& name) { volumes->pull(tmp.path() + QStringLiteral("/media/") + name); }
    // What the device watch does at a tick that saw a change.
    void deviceTick()
    {
        // The drives are read again before the event is raised, so that the observers see the new
        // state. RunQueue then carries out the moves they queued, and processEvents lets Qt finish
        // what the moves posted.
        root->refreshNow();
        EventObservedRaise(moe_devices, &root);
        RunQueue();
        QCoreApplication::processEvents();
    }

    // Declared first, so it exists when the constructor builds paths from it, and it is destroyed
    // last of these members, after everything that may still hold files in the folder.
    QTemporaryDir tmp;
    mediafakes::MediaConfig config;
    std::shared_ptr<mediafakes::FakeVolumes> volumes = std::make_shared<mediafakes::FakeVolumes>();
    std::shared_ptr<IQzfsRoot> root;
    TBluetoothMode Bluetooth = TBluetoothMode::BluetoothEnabled;
    QString BtPin = QStringLiteral("4321");
};

// Gives each test a fresh window with the real source and guidance steps. The step classes are
// global objects shared by the whole test program, so the fixture changes their factories for one
// test and puts them back afterwards.
struct SourceScreens : ::testing::Test {
    std::unique_ptr<SourceWindow> win;
    // The step classes with the factories they had before SetUp; TearDown writes them back.
    std::vector<std::pair<TWorkflowStepClass*, TStepControllerFactory>> saved;

    void SetUp() override
    {
        // The factories must be noted before the registrations below replace them. A step newly
        // registered here needs its entry in this list as well, or its factory leaks into the
        // tests that follow.
        for (TWorkflowStepClass* s :
             { &S::TCtrlTileChoiceSourceMedia, &S::TCtrlTileChoiceSourcePhone, &S::TCtrlMediaGuidanceUsb,
               &S::TCtrlMediaGuidanceCameraCard, &S::TCtrlMediaGuidanceDisc, &S::TCtrlMediaGuidanceUsbPhone,
               &S::TCtrlMediaGuidanceBluetooth, &S::TCtrlMediaGuidanceAppInstall,
               &S::TCtrlMediaGuidanceWifiConnection })
            saved.emplace_back(s, s->Create);
        // The print size step is not registered here: the tests that end on it look at the name of
        // its tab and not at its controls.
        WorkflowStepRegister<TCtrlTileChoiceSourceMedia>(S::TCtrlTileChoiceSourceMedia);
        WorkflowStepRegister<TCtrlTileChoiceSourcePhone>(S::TCtrlTileChoiceSourcePhone);
        WorkflowStepRegister<TCtrlMediaGuidanceUsb>(S::TCtrlMediaGuidanceUsb);
        WorkflowStepRegister<TCtrlMediaGuidanceCameraCard>(S::TCtrlMediaGuidanceCameraCard);
        WorkflowStepRegister<TCtrlMediaGuidanceDisc>(S::TCtrlMediaGuidanceDisc);
        WorkflowStepRegister<TCtrlMediaGuidanceUsbPhone>(S::TCtrlMediaGuidanceUsbPhone);
        WorkflowStepRegister<TCtrlMediaGuidanceBluetooth>(S::TCtrlMediaGuidanceBluetooth);
        WorkflowStepRegister<TCtrlMediaGuidanceAppInstall>(S::TCtrlMediaGuidanceAppInstall);
        WorkflowStepRegister<TCtrlMediaGuidanceWifiConnection>(S::TCtrlMediaGuidanceWifiConnection);
        // Comes last, so the window starts its workflow with the factories already in place.
        create(false);
    }
    void create(bool demo)
    {
        // The old window goes before the new one is built. The assignment alone would construct
        // the second window while the first still lives, and both would be there at once for a
        // moment.
        win.reset();
        win = std::make_unique<SourceWindow>(demo);
        win->workflowInit();
        win->setWorkflowType(TWorkflowPrint);
        // A widget counts as visible in Qt only when its window is shown too, so every isVisible
        // check in the tests rests on this call.
        win->show();
    }
    void TearDown() override
    {
        // The window closes its step while the test's factories still stand; they are restored
        // only after that.
        win.reset();
        for (auto& [s, f] : saved)
            s->Create = f;
    }
    std::shared_ptr<TWorkflowDataSource> source() const
    {
        // Asked anew from the current window at every call, so the result stays right after
        // create() has replaced the window. The tests also use it to set a choice before a step
        // opens.
        return TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(win.get());
    }
    template <class T>
    T* open(TWorkflowStep step)
    {
        // The step may be opened by way of the queue and of posted events, so both are run before
        // the result is looked at.
        win->goWorkflowStep(step, false, true);
        win->RunQueue();
        QCoreApplication::processEvents();
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        // A test that provokes an error has to clear Errors before it opens another step.
        EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join(QLatin1Char('\n')).toStdString();
        // Null when the active step is of another class, for instance because the workflow went
        // elsewhere; callers check the pointer before they use it.
        return dynamic_cast<T*>(win->ActiveStep().get());
    }
    template <class T>
    T* active() const
    {
        // For steps reached by a click, where open() would enter the step a second time.
        return dynamic_cast<T*>(win->ActiveStep().get());
    }
    QString tab() const { return win->TabControlMain()->currentWidget()->objectName(); }
    void click(QAbstractButton* b)
    {
        // A fatal failure leaves this function but not the test that called it; the test goes on
        // without the click, and its next checks may fail as well.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        win->RunQueue();
        QCoreApplication::processEvents();
    }
    static QStringList names(const TTileButtonList& list)
    {
        QStringList out;
        // A null entry becomes "-", so a gap in the list shows up at its place in the failure text
        // instead of crashing the test.
        for (const auto& b : list)
            out << (b ? b->objectName() : QStringLiteral("-"));
        return out;
    }
};

TEST_F(SourceScreens, WithoutGalleryDemoOrSocialNetworkTheSourceStepShowsFourTiles)
{
    auto* step = open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
    ASSERT_NE(step, nullptr);
    // The whole list is compared, so the order of the tiles counts as well as their number.
    EXPECT_EQ(names(step->buttonListGet()),
              QStringList({ "ButtonSourceMediaPhone", "ButtonSourceMediaUSB", "ButtonSourceMediaCameraCard",
                            "ButtonSourceMediaDisc" }));
    // The tiles not offered still exist as widgets and are merely hidden, which is why they can be
    // asked here.
    for (TTileButton* hidden : { step->ButtonSourceMediaFacebook, step->ButtonSourceMediaInstagram,
                                 step->ButtonSourceMediaCloud, step->ButtonSourceMediaDemoImages,
                                 step->ButtonSourceMediaGalleryPro })
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(step->ButtonSourceMediaUSB->isVisible());
    EXPECT_EQ(source()->photoSourceChoice(), psc_none);
    EXPECT_FALSE(step->BottomContainer()->isVisible()) << "no pictures loaded yet";
    ASSERT_NE(step->pageTitle(), nullptr);
    EXPECT_EQ(step->pageTitle()->text(), QStringLiteral("Insert your media, or choose a source"));
    // The title takes its room from the tiles: both rows fit without scrolling.
    ASSERT_NE(step->scrollBox(), nullptr);
    EXPECT_LE(step->ButtonSourceMediaDisc->geometry().bottom(), step->scrollBox()->viewport()->height());
    win->grab().save(ScreenShotPath(QStringLiteral("source_media")));
}

TEST_F(SourceScreens, TheDemonstrationSetIsOfferedWhenPresentAndItsTileMovesOn)
{
    // SetUp has already built a window without the set; this one takes its place.
    create(true);
    auto* step = open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(win->root->FolderDemoAvailable());
    EXPECT_EQ(names(step->buttonListGet()).last(), QStringLiteral("ButtonSourceMediaDemoImages"));
    win->grab().save(ScreenShotPath(QStringLiteral("source_media_demo")));
    click(step->ButtonSourceMediaDemoImages);
    EXPECT_EQ(source()->photoSourceChoice(), psc_demo);
    EXPECT_EQ(tab(), S::TCtrlProductSizePrint.TabName()) << "on to the print size";
    const auto reps = source()->Repositories();
    ASSERT_EQ(reps.size(), 1u) << "the demonstration set is browsed";
}

TEST_F(SourceScreens, EachMediumLeadsToItsGuidanceAndPreviousComesBack)
{
    // Three tiles lead straight to a guidance step; the phone tile leads to another choice first.
    struct Case {
        const char* tile;
        TWorkflowStep step;
        TPhotoSourceChoice choice;
    } cases[] = {
        { "ButtonSourceMediaUSB", &S::TCtrlMediaGuidanceUsb, psc_usb },
        { "ButtonSourceMediaCameraCard", &S::TCtrlMediaGuidanceCameraCard, psc_cameraCard },
        { "ButtonSourceMediaDisc", &S::TCtrlMediaGuidanceDisc, psc_disc },
        { "ButtonSourceMediaPhone", &S::TCtrlTileChoiceSourcePhone, psc_phone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        auto* step = open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
        ASSERT_NE(step, nullptr);
        // The tile is found by its object name. A missing one gives null, which click() reports.
        click(step->tilesContainer()->findChild<QAbstractButton*>(QLatin1String(c.tile)));
        EXPECT_EQ(source()->photoSourceChoice(), c.choice);
        EXPECT_EQ(tab(), c.step->TabName());
        win->goWorkflowPrevious(false);
        win->RunQueue();
        EXPECT_EQ(tab(), S::TCtrlTileChoiceSourceMedia.TabName()) << "the move is in the step history";
    }
}

TEST_F(SourceScreens, PluggingADriveOnTheUsbGuidanceMovesOn)
{
    // The second round starts with KEY3 still plugged in, so its first tick must leave the step
    // open although a drive with pictures is there. Only KEY1 is new then. The single picture
    // checks that one is enough.
    for (int pictures : { 3, 1 }) {
        SCOPED_TRACE(pictures);
        auto* step = open<TCtrlMediaGuidanceUsb>(&S::TCtrlMediaGuidanceUsb);
        ASSERT_NE(step, nullptr);
        win->deviceTick(); // the first tick knows the drives already there
        ASSERT_EQ(tab(), S::TCtrlMediaGuidanceUsb.TabName());
        win->grab().save(ScreenShotPath(QStringLiteral("guidance_usb")));

        win->plug(QStringLiteral("KEY%1").arg(pictures), QStringLiteral("ABCD-000%1").arg(pictures), pictures);
        win->deviceTick();
        EXPECT_EQ(tab(), S::TCtrlProductSizePrint.TabName()) << "moved on without a touch";
    }
}

TEST_F(SourceScreens, PullingADriveOrNothingChangingDoesNotMoveOn)
{
    win->plug(QStringLiteral("KEY"), QStringLiteral("ABCD-0001"), 1);
    auto* step = open<TCtrlMediaGuidanceCameraCard>(&S::TCtrlMediaGuidanceCameraCard);
    ASSERT_NE(step, nullptr);
    // The key plugged before the step opened is browsed at the first tick.
    win->deviceTick();
    ASSERT_EQ(tab(), S::TCtrlProductSizePrint.TabName());

    // Opened again with the same key in place: it was taken up in the first visit and is no longer
    // new, so the tick leaves the step alone.
    open<TCtrlMediaGuidanceCameraCard>(&S::TCtrlMediaGuidanceCameraCard);
    win->deviceTick();
    EXPECT_EQ(tab(), S::TCtrlMediaGuidanceCameraCard.TabName()) << "nothing new";
    win->pull(QStringLiteral("KEY"));
    win->deviceTick();
    EXPECT_EQ(tab(), S::TCtrlMediaGuidanceCameraCard.TabName()) << "a key pulled out does not move on";
}

TEST_F(SourceScreens, PluggingADriveOnTheSourceStepMovesOnAndLoadedPhotosOfferTheSkip)
{
    auto* step = open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
    ASSERT_NE(step, nullptr);
    win->deviceTick();
    win->plug(QStringLiteral("HOLIDAYS"), QStringLiteral("ABCD-0002"), 2);
    win->deviceTick();
    EXPECT_EQ(tab(), S::TCtrlProductSizePrint.TabName());

    // Back on the source step with a drive that holds pictures.
    ASSERT_TRUE(testsupport::waitFor([&] { return source()->HasDevicesDetectedWithImages(); }));
    // The pointer is taken again, because the workflow has left the step since and the earlier one
    // may be gone.
    step = open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->BottomContainer()->isVisible());
    win->grab().save(ScreenShotPath(QStringLiteral("source_media_loaded")));
    win->pull(QStringLiteral("HOLIDAYS"));
    win->deviceTick();
    // The step was not reopened, so this shows that the open step itself answers the devices
    // event. Losing the last pictures takes the skip away but does not change the step.
    EXPECT_FALSE(step->BottomContainer()->isVisible()) << "hidden again at the next devices event";
    EXPECT_EQ(tab(), S::TCtrlTileChoiceSourceMedia.TabName());
}

TEST_F(SourceScreens, PhonePagesFollowTheKindOfPhoneAndTheBluetoothMode)
{
    struct Case {
        const char* name;
        const char* phoneTile;
        TBluetoothMode bt;
        TTCSPPage page;
        QStringList tiles;
    } cases[] = {
        { "android with Bluetooth", "ButtonSourcePhoneAndroid", TBluetoothMode::BluetoothEnabled, tcspAndroid,
          { "ButtonSourcePhoneUsb", "ButtonSourcePhoneBluetooth" } },
        { "android without Bluetooth", "ButtonSourcePhoneAndroid", TBluetoothMode::BluetoothDisabled, tcspAndroid,
          { "ButtonSourcePhoneUsb" } },
        { "windows", "ButtonSourcePhoneWindows", TBluetoothMode::BluetoothEnabled, tcspWindows,
          { "ButtonSourcePhoneUsb", "ButtonSourcePhoneBluetooth" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the phone step opens, so its pages are built for this mode.
        win->Bluetooth = c.bt;
        // From the second round on, the phone step is still open on the page of the last case.
        // Going to the source step in between makes the next opening a new entry, which starts at
        // tcspHome.
        open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
        auto* step = open<TCtrlTileChoiceSourcePhone>(&S::TCtrlTileChoiceSourcePhone);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(names(step->buttonListGet()),
                  QStringList({ "ButtonSourcePhoneIphone", "ButtonSourcePhoneAndroid", "ButtonSourcePhoneWindows" }));
        EXPECT_EQ(step->lastPage(), tcspHome);
        click(step->tilesContainer()->findChild<QAbstractButton*>(QLatin1String(c.phoneTile)));
        EXPECT_EQ(step->lastPage(), c.page);
        EXPECT_EQ(names(step->buttonListGet()), c.tiles);
        EXPECT_FALSE(step->ButtonSourcePhoneIphone->isVisible());
        EXPECT_TRUE(step->ButtonSourcePhoneUsb->isVisible());
        // True for the first case alone, so the later ones do not overwrite its picture.
        if (c.page == tcspAndroid && c.bt == TBluetoothMode::BluetoothEnabled)
            win->grab().save(ScreenShotPath(QStringLiteral("source_phone_android")));
    }
}

TEST_F(SourceScreens, TheApplePhoneGoesStraightToTheCableWithItsOwnTexts)
{
    auto* step = open<TCtrlTileChoiceSourcePhone>(&S::TCtrlTileChoiceSourcePhone);
    ASSERT_NE(step, nullptr);
    win->grab().save(ScreenShotPath(QStringLiteral("source_phone")));
    click(step->ButtonSourcePhoneIphone);
    EXPECT_EQ(source()->photoSourcePhone(), psp_iphone);
    // The cable is set without a second page of tiles: one click decides both the phone and the
    // way.
    EXPECT_EQ(source()->photoSourcePhoneChoice(), pspc_usb);
    ASSERT_EQ(tab(), S::TCtrlMediaGuidanceUsbPhone.TabName());
    auto* g = active<TCtrlMediaGuidanceUsbPhone>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->TextUsbIphoneSubtitle->isVisible());
    EXPECT_TRUE(g->TextUsbIphoneExplanation->isVisible());
    EXPECT_FALSE(g->LayoutUsbPhoneAndroid->isVisible());
    EXPECT_EQ(g->svgImgPhone8->document(), g->svgDocAppleIphone5);
    EXPECT_FALSE(g->ButtonUsbPhoneApple->isVisible());
    win->grab().save(ScreenShotPath(QStringLiteral("guidance_usbphone_apple")));

    // The kind of phone is changed in the data, then another step is opened in between, so that
    // the cable step is entered anew and chooses its texts and drawing again.
    source()->setPhotoSourcePhone(psp_windows);
    open<TCtrlTileChoiceSourceMedia>(&S::TCtrlTileChoiceSourceMedia);
    g = open<TCtrlMediaGuidanceUsbPhone>(&S::TCtrlMediaGuidanceUsbPhone);
    EXPECT_FALSE(g->LayoutUsbPhoneIphone->isVisible());
    EXPECT_TRUE(g->LayoutUsbPhoneAndroid->isVisible());
    EXPECT_FALSE(g->TextUsbAndroidSubtitle->isVisible()) << "a Windows phone has no MTP line";
    EXPECT_EQ(g->svgImgPhone8->document(), g->svgDocWindowsPhone);
}

TEST_F(SourceScreens, GuidanceScalesOnceForASizeAndCentresItsLayout)
{
    auto* g = open<TCtrlMediaGuidanceDisc>(&S::TCtrlMediaGuidanceDisc);
    ASSERT_NE(g, nullptr);
    // A bare widget that is never shown; it merely lends OnResize a size.
    QWidget host;
    host.resize(1200, 250);
    g->OnResize(&host);
    // The layout's design is 600 x 500: in 1200 x 250 the ratios are 2.0 and 0.5, so it becomes
    // 300 x 250. It sits at x = (1200 - 300) / 2 = 450 and, as it fills the height, at y = 0.
    EXPECT_DOUBLE_EQ(g->LayoutDisc->scale(), 0.5);
    EXPECT_EQ(g->LayoutDisc->size(), QSize(300, 250));
    EXPECT_EQ(g->LayoutDisc->pos(), QPoint(450, 0));
    // The same size again: nothing is recomputed, even after a change made
    // behind the step's back.
    g->LayoutDisc->setScale(1);
    g->OnResize(&host);
    EXPECT_DOUBLE_EQ(g->LayoutDisc->scale(), 1.0);
    host.resize(1800, 1000);
    g->OnResize(&host);
    // A new size is computed again: 1800 / 600 = 3 and 1000 / 500 = 2, and the smaller one counts.
    EXPECT_DOUBLE_EQ(g->LayoutDisc->scale(), 2.0) << "a larger screen grows the layout";
}

// Stands in as the sender of the reception events, which the tests call on the step directly, so
// no adapter is needed.
class FakeBt : public TBluetoothServiceBase {
public:
    FakeBt()
        : TBluetoothServiceBase({ QStringLiteral("*.jpg") })
    {
    }
    QString AdapterName() override { return QStringLiteral("KIOSK-BT"); }
    // Empty on purpose of no consequence here: the PIN the test expects on the screen is the
    // window's BtPin.
    QString AdapterPwd() override { return QString(); }
    bool AdapterConnected() override { return true; }
};

TEST_F(SourceScreens, BluetoothShowsItsProgressAndMovesOnWithTheFirstFile)
{
    auto* g = open<TCtrlMediaGuidanceBluetooth>(&S::TCtrlMediaGuidanceBluetooth);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->TextBluetoothName->text(), QStringLiteral("KIOSK-BT"));
    EXPECT_TRUE(g->TextBluetoothPin->isVisible());
    EXPECT_EQ(g->TextBluetoothPin->text(), QStringLiteral("4321"));
    win->grab().save(ScreenShotPath(QStringLiteral("guidance_bluetooth")));
    win->BtPin.clear();
    // The status event makes the step read the password again, so the change shows without
    // reopening the step.
    g->OnRecvServiceStatus();
    EXPECT_FALSE(g->TextBluetoothPin->isVisible()) << "an empty password hides the Pin: line";
    EXPECT_FALSE(g->TextBluetoothPinTitle->isVisible());

    FakeBt bt;
    g->OnRecvConnecStart(&bt);
    EXPECT_EQ(g->LabelBluetoothStatus->text(), QStringLiteral("Bluetooth connection started..."));
    g->OnRecvFileStart(&bt, QStringLiteral("a.jpg"), 1000);
    EXPECT_EQ(g->LabelBluetoothStatus->text(), QStringLiteral("Bluetooth reception started..."));
    g->OnRecvFileProgress(&bt, QStringLiteral("a.jpg"), 500, 1000);
    // Connection, start and progress change the status line but not the step; the move comes with
    // the end of the file.
    EXPECT_EQ(tab(), S::TCtrlMediaGuidanceBluetooth.TabName());
    g->OnRecvFileEnd(&bt, QStringLiteral("a.jpg"), 1000);
    win->RunQueue();
    // The step was opened directly and no tile was clicked, so this choice was set by the
    // Bluetooth step itself.
    EXPECT_EQ(source()->photoSourceChoice(), psc_bluetooth);
    EXPECT_EQ(tab(), S::TCtrlProductSizePrint.TabName());
}

TEST_F(SourceScreens, ABluetoothErrorStaysOnTheStatusLineAndAServiceErrorGoesBack)
{
    auto* src = open<TCtrlTileChoiceSourcePhone>(&S::TCtrlTileChoiceSourcePhone);
    ASSERT_NE(src, nullptr);
    // The step is reached through the tiles, not through open(): this sets the Android phone for
    // the drawing and puts the phone step into the history, where the service error leads back to.
    click(src->ButtonSourcePhoneAndroid);
    click(src->ButtonSourcePhoneBluetooth);
    ASSERT_EQ(tab(), S::TCtrlMediaGuidanceBluetooth.TabName());
    auto* g = active<TCtrlMediaGuidanceBluetooth>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->svgImgPhone10->document(), g->svgDocAndroidPhone);

    FakeBt bt;
    g->OnRecvConnecStart(&bt);
    EXPECT_TRUE(g->OnRecvConnecError(&bt, Exception(QStringLiteral("link lost"))));
    EXPECT_EQ(g->LabelBluetoothStatus->text(), QStringLiteral("Bluetooth error !"));
    EXPECT_EQ(win->Errors, QStringList({ "link lost" }));
    // The connection also ends after an error, and that later event must not replace the message
    // the customer should read.
    g->OnRecvConnecEnd(&bt);
    EXPECT_EQ(g->LabelBluetoothStatus->text(), QStringLiteral("Bluetooth error !")) << "the error stays";
    EXPECT_EQ(tab(), S::TCtrlMediaGuidanceBluetooth.TabName()) << "the step stays";

    // Emptied so that the last check sees the service error alone.
    win->Errors.clear();
    g->OnRecvServiceError(Exception(QStringLiteral("no adapter")));
    win->RunQueue();
    EXPECT_EQ(tab(), S::TCtrlTileChoiceSourcePhone.TabName());
    EXPECT_EQ(win->Errors, QStringList({ "no adapter" }));
}

// For the cable and Bluetooth the expected step is the Wi-Fi step itself: the click leads nowhere.
// The choice is set before the step opens, as the tiles would have done.
TEST_F(SourceScreens, ConnectedOnTheWifiStepLeadsOnlyOnTheApplicationAndAirPrintWays)
{
    struct Case {
        TPhotoSourcePhoneChoice choice;
        TWorkflowStep expected;
    } cases[] = {
        { pspc_usb, &S::TCtrlMediaGuidanceWifiConnection },
        { pspc_bluetooth, &S::TCtrlMediaGuidanceWifiConnection },
        { pspc_app, &S::TCtrlMediaGuidanceAppSend },
        { pspc_airPrint, &S::TCtrlMediaGuidanceAirPrintSend },
    };
    for (const Case& c : cases) {
        // Shown as a number, since the rows have no name of their own.
        SCOPED_TRACE(int(c.choice));
        source()->setPhotoSourcePhoneChoice(c.choice);
        auto* g = open<TCtrlMediaGuidanceWifiConnection>(&S::TCtrlMediaGuidanceWifiConnection);
        ASSERT_NE(g, nullptr);
        click(g->ButtonWifiConnectionConnected);
        EXPECT_EQ(tab(), c.expected->TabName());
    }
}

TEST_F(SourceScreens, TheApplicationStepTakesTheStoreOfThePhone)
{
    // Set before the step opens, because the texts name the store that belongs to the phone:
    // Android gives the Play store.
    source()->setPhotoSourcePhone(psp_android);
    auto* g = open<TCtrlMediaGuidanceAppInstall>(&S::TCtrlMediaGuidanceAppInstall);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->TextAppInstallTitle->text(), QStringLiteral("Download the Velmora App from the Play store"));
    EXPECT_EQ(g->TextSearchVelmoraApp->text(), QStringLiteral("Search \"Velmora\" in the Play store"));
    click(g->ButtonAppInstalled);
    EXPECT_EQ(tab(), S::TCtrlMediaGuidanceWifiConnection.TabName());
}

} // namespace
