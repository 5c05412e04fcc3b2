// The image-jump popup: the opener's title, the list fed by the photo
// sources (kiosk) or filled from the product (home), one action per
// opening however often the customer taps, and an opener's failure that
// leaves the popup open.
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "OrderFakes.h"
#include "UAppExceptions.h"
#include "UCtrlPopupImageJump.h"
#include "UQzguiVarSizeListViewImgJump.h"
#include "UDragDropTools.h"
#include "UPopupPanel.h"
#include "UWorkflowDataSource.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace {

class FakeImage : public IDragOrderImage {
public:
    TOrderImageBase* DraggedImage() override { return nullptr; }
    void DraggedImageDetach(TOrderImageBase*) override { }
    void DropUseEnd() override { }
};

class FakeTarget : public IDataSourceImgTarget {
public:
    void ImageFeedStart() override { ++starts; }
    void ImageFeedReset(TPhotoSourceGroupBy) override { }
    void ImageFeed(const IDataSourceImgRepositoryRef&, TOrderImageBase*) override { }
    void ImageFeedEnd() override { ++ends; }
    // Atomic because a test polls the counts while a photo source may still be feeding, possibly
    // from another thread.
    std::atomic<int> starts { 0 };
    std::atomic<int> ends { 0 };
};

class FakeList : public IImageJumpList {
public:
    explicit FakeList(QWidget* parent)
        : fWidget(new QWidget(parent))
    {
        fWidget->setObjectName(QStringLiteral("ListImageJump"));
        ++Live;
    }
    ~FakeList() override
    {
        --Live;
        delete fWidget.data();
    }
    QWidget* widget() override { return fWidget; }
    IDataSourceImgTargetRef feedTarget() override { return target; }
    void feedProductImages(TPhotoSourceGroupBy) override { ++productFeeds; }

    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
    int productFeeds = 0;
    // Shared by all instances, raised in the constructor and lowered in the destructor, so 0 after
    // a close proves that the popup let go of its list.
    static inline int Live = 0;

private:
    // The widget also has a Qt parent, which may delete it first; the QPointer then reads null,
    // and the destructor's delete does nothing instead of freeing it twice.
    QPointer<QWidget> fWidget;
};

class Opener : public ICtrlPopupImageJumpNotif {
public:
    explicit Opener(IMainFrame* main)
        : fMain(main)
    {
    }
    void OnImageClick(QObject*, TCtrlPopupImageJumpOp op, IDragOrderImage* image) override
    {
        // Throws before anything is recorded, so chosen holds accepted pictures only.
        if (fail)
            throw EUser(QStringLiteral("This picture is too small"));
        chosen.push_back({ op, image });
    }
    IMainFrame* MainFrame() override { return fMain; }
    QString PopupTitle(TCtrlPopupImageJumpOp op) override
    {
        return op == cpijo_changeImage ? QStringLiteral("Change to photo:") : QStringLiteral("Jump to photo:");
    }
    std::vector<std::pair<TCtrlPopupImageJumpOp, IDragOrderImage*>> chosen;
    bool fail = false;

private:
    IMainFrame* fMain;
};

struct ImageJump : ::testing::Test {
    TestScreensWindow win;
    // Not owned: the hook in SetUp stores the newest list here, and the pointer dangles once the
    // popup has freed that list.
    FakeList* list = nullptr;

    void SetUp() override
    {
        // Must be set before a popup is created. The raw pointer is kept before ownership passes
        // to the popup, and the lambda holds the fixture's address, so TearDown has to clear the
        // hook.
        TCtrlPopupImageJump::ListCreate.Set([this](TCtrlPopupImageJump*, QWidget* parent) {
            auto l = std::make_unique<FakeList>(parent);
            list = l.get();
            return l;
        });
        win.workflowInit();
        win.show();
    }
    void TearDown() override
    {
        // gtest calls this after a failed ASSERT too, so a popup may still be open. The queue runs
        // before the hook is cleared, as closes wait on it.
        win.popupClose(nullptr);
        win.RunQueue();
        TCtrlPopupImageJump::ListCreate.Set(nullptr);
        win.setWorkflowData(typeid(TWorkflowDataSource), nullptr);
    }
    std::shared_ptr<TCtrlPopupImageJump> open(const std::shared_ptr<Opener>& opener, TCtrlPopupImageJumpOp op)
    {
        TPopupPanel* panel = win.PopupPanel(QStringLiteral("PanelPopupImageJump"));
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns the popup.
        EXPECT_NE(panel, nullptr);
        auto popup = TCtrlPopupImageJump::New(op, opener, panel);
        win.popupAdd(popup);
        win.RunQueue();
        return popup;
    }
};

TEST_F(ImageJump, ADoubleTapActsOnceAndClosesThePopup)
{
    auto opener = std::make_shared<Opener>(&win);
    auto popup = open(opener, cpijo_changeImage);
    ASSERT_EQ(win.Popups().Count(), 1);
    ASSERT_NE(popup->GroupBoxPopupImageJump, nullptr);
    EXPECT_EQ(popup->GroupBoxPopupImageJump->title(), QStringLiteral("Change to photo:"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(popup->VertScrollBoxContainer()->widget(), list->widget());
    win.grab().save(ScreenShotPath(QStringLiteral("popup_image_jump")));

    FakeImage first, second;
    popup->OnImageClick(&first);
    popup->OnImageClick(&second); // the second finger, before the queued close ran
    ASSERT_EQ(opener->chosen.size(), 1u) << "the opener acts once";
    EXPECT_EQ(opener->chosen[0].first, cpijo_changeImage);
    // The opener must receive the first picture tapped; a later tap may not replace it. Pictures
    // are told apart by address alone.
    EXPECT_EQ(opener->chosen[0].second, &first);
    EXPECT_EQ(win.Popups().Count(), 1) << "the close is only queued";
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 0);
    // The test still holds the popup by shared pointer, so the list is freed by the close itself
    // and not by the popup's destructor.
    EXPECT_EQ(FakeList::Live, 0) << "the list goes with the popup";
    popup->OnImageClick(&second);
    EXPECT_EQ(opener->chosen.size(), 1u) << "a closed popup does nothing";
}

TEST_F(ImageJump, AnOpenerThatRefusesThePictureLeavesThePopupOpen)
{
    auto opener = std::make_shared<Opener>(&win);
    auto popup = open(opener, cpijo_jump);
    FakeImage img;
    opener->fail = true;
    EXPECT_THROW(popup->OnImageClick(&img), EUser);
    // Gives a wrongly queued close the chance to take effect; without this run the popup would
    // count as open in either case.
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 1) << "no close was queued";
    EXPECT_FALSE(popup->ClosePending());
    opener->fail = false;
    // The same popup is tapped again: a refused picture must not leave it marked as having acted.
    popup->OnImageClick(&img);
    EXPECT_EQ(opener->chosen.size(), 1u) << "the next tap is taken";
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 0);
}

TEST_F(ImageJump, TheKioskListIsFedByThePhotoSourcesTheHomeListByTheProduct)
{
    struct Case {
        TZebdesign design;
        bool fed;
    } cases[] = { { zebd_kiosk, true }, { zebd_mobile, true }, { zebd_home, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.design));
        win.SetDesign(c.design);
        auto opener = std::make_shared<Opener>(&win);
        auto popup = open(opener, cpijo_jump);
        ASSERT_NE(list, nullptr);
        // A shared pointer of the test's own keeps the counters readable whatever becomes of the
        // list.
        std::shared_ptr<FakeTarget> target = list->target;
        if (c.fed) {
            // The sources deliver later, so the test polls until at least one feed has ended.
            ASSERT_TRUE(testsupport::waitFor([&] { return target->ends.load() >= 1; }))
                << "the source's feed reaches the list";
            EXPECT_EQ(list->productFeeds, 0);
        } else {
            EXPECT_EQ(list->productFeeds, 1);
            // Read right after opening, without waiting: the product fill has already happened and
            // no source feed has begun.
            EXPECT_EQ(target->starts.load(), 0);
        }
        popup->Close();
        win.RunQueue();
        EXPECT_EQ(win.Popups().Count(), 0);
        EXPECT_EQ(FakeList::Live, 0);
        // The close freed the list. Clearing the pointer makes the next case fail at its ASSERT if
        // no new list was made, where a stale pointer would pass.
        list = nullptr;
    }
}

// The popup's own list: nothing is dragged out of it in any design, so a
// finger moved over the pictures scrolls; its pictures have the design
// editor's style, and the phone design fills its small cells, 2 apart.
TEST_F(ImageJump, ThePictureListScrollsUnderAFingerAndFillsThePhonesCells)
{
    struct Case {
        TZebdesign design;
        bool mobile;
    } cases[] = { { zebd_kiosk, false }, { zebd_home, false }, { zebd_mobile, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.design));
        win.SetDesign(c.design);
        auto opener = std::make_shared<Opener>(&win);
        auto popup = TCtrlPopupImageJump::New(cpijo_jump, opener, win.PopupPanel(QStringLiteral("PanelPopupImageJump")));
        // Built by hand on a popup that is never added to the window. It hides the fixture's
        // member of the same name, and being declared after the popup it is destroyed before it.
        TQzguiVarSizeListViewImgJump list(popup.get(), nullptr);
        EXPECT_EQ(list.VarDragMode(), vdm_dragOff);
        const auto painter = std::dynamic_pointer_cast<TQzguiVarSizeListViewImgJumpCtrl>(list.itemPainter());
        ASSERT_NE(painter, nullptr);
        EXPECT_EQ(painter->StyleID(c.design, false), QStringLiteral("designSelImgUsed"));
        EXPECT_EQ(painter->StyleID(c.design, true), QStringLiteral("designSelImgUsed.tv"));
        // The element the list creates depends on the design: the phone design alone yields a
        // TQzguiVarSizeImgJump.
        IQzguiVarSizeItemBase item = list.createItemElement(list.RootFolder().get(), QStringLiteral("a"));
        auto* img = dynamic_cast<TQzguiVarSizeImgBase*>(item.get());
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(dynamic_cast<TQzguiVarSizeImgJump*>(img) != nullptr, c.mobile);
        EXPECT_EQ(img->GetBitmapMode(),
                  c.mobile ? TOrderBitmapMode::obm_sizeMinForCrop : TOrderBitmapMode::obm_sizeMax);
        if (c.mobile)
            EXPECT_EQ(list.SpacesDefault(), QSizeF(2, 2));
        else
            EXPECT_EQ(list.SpacesDefault(), QSizeF(kVarDefaultSpacing, kVarDefaultSpacing));
    }
}

// The list, with the framework's drag replaced by a count: a drag out of
// it would start here.
class SwipedList : public TQzguiVarSizeListViewImgJump {
public:
    using TQzguiVarSizeListViewImgJump::TQzguiVarSizeListViewImgJump;
    int drags = 0;

protected:
    void beginDrag(std::unique_ptr<TDragObjectMimeData>, const QImage&) override { ++drags; }
};

// Stands outside the ImageJump fixture, so no FakeList hook is installed. The list sits directly
// on the window, and the popup serves to pass a choice on to the opener.
TEST(ImageJumpList, AFingerMovedOverAPictureNeverDragsItOrChoosesIt)
{
    CachedScreensWindow win;
    win.workflowInit();
    win.show();
    auto opener = std::make_shared<Opener>(&win);
    auto popup = TCtrlPopupImageJump::New(cpijo_jump, opener, win.PopupPanel(QStringLiteral("PanelPopupImageJump")));
    SwipedList list(popup.get(), &win);
    list.setGeometry(0, 0, 800, 400);
    list.show();
    // The list is fed raw pointers; the vector owns the images, and holding them by unique_ptr
    // keeps their addresses fixed while it grows.
    std::vector<std::unique_ptr<orderfakes::TestImage>> pictures;
    list.ImageFeedStart();
    list.ImageFeedReset(psgb_filename);
    for (int i = 0; i < 30; ++i) {
        // Numbers are padded to two digits, p00.jpg to p29.jpg, so sorting by file name gives the
        // feeding order.
        pictures.push_back(std::make_unique<orderfakes::TestImage>(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar('0'))));
        list.ImageFeed(nullptr, pictures.back().get());
    }
    list.ImageFeedEnd();
    // Layout is pushed along by hand: onTimer advances it and repaint paints at once, which fills
    // paintedElements.
    ASSERT_TRUE(testsupport::waitFor([&] {
        list.onTimer();
        list.viewport()->repaint();
        return !list.isLayoutPending() && !list.paintedElements().empty();
    }, 5000)) << "pending " << list.isLayoutPending() << " painted " << list.paintedElements().size() << " noitem "
              << list.noItem() << " visible " << list.isVisible() << " size " << list.width() << "x" << list.height()
              << " content " << list.contentHeight() << " root " << list.RootFolder()->GetCount();
    const IQzguiVarSizeItemBase first = list.paintedElements().front();
    const QPoint at = list.contentToViewport(first->FinalViewRect(vrt_Item)).center().toPoint();
    struct Case {
        const char* name;
        QPoint move;
    } cases[] = { { "down", QPoint(0, 60) }, { "up", QPoint(0, -60) }, { "sideways", QPoint(60, 0) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
        // Six moves of 10 pixels each, as a finger would slide: for "down" the offsets are 10, 20
        // and so on to 60.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(list.viewport(), at + c.move * step / 6);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at + c.move);
        EXPECT_EQ(list.drags, 0);
        EXPECT_TRUE(opener->chosen.empty()) << "a swipe is no tap";
    }
    // A tap still chooses.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    // Shows that the empty results above were not due to a point that misses the pictures: a click
    // there goes through the popup to the opener.
    EXPECT_EQ(opener->chosen.size(), 1u);
    // The queue and the cache are emptied while the pictures still live; the vector frees them
    // when the test returns.
    win.RunQueue();
    win.Cache.ClearAll();
}

} // namespace
