// The photo selection of the designed products: the header's title by the
// book's frames per page, a tap choosing and un-choosing a photo in the
// product, the breadcrumb stopping without a photo while Next stays enabled,
// and no header, slider or select buttons on the phone-sized design.
#include "SelectionTestWindow.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UWidgetTexts.h"
#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UCtrlPopupHelpInfo.h"
#include "UCtrlSelectImageCommon.h"
#include "UPageModeleZeb.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowType.h"

#include <gtest/gtest.h>

#include <optional>

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace S = WorkflowSteps;
using orderfakes::TestImage;

namespace {

// Checks the photo selection by driving a real window: a tap goes through the list to the order's
// album, and the tests read the album, the header texts and the recorded popups and breadcrumb
// calls. The title rule is tested alone from a table, while the other tests share a fixture. They
// call make() first, then add photos, then open the step, because the advice depends on how many
// photos the book holds at opening. Each tap is followed by a settling loop, so results are read
// on a finished layout.
TEST(SelectImageCommonTitle, FollowsTheBookAndItsFramesPerPage)
{
    // The rows separate the ways to a single number. With -1 frames per page, 20 and 40 give a
    // range, but 20 and 20, or a maximum of 0, give only the minimum. With 2 frames per page the
    // maximum of 48 is ignored, and a minimum of 0 leaves the number out.
    struct Case {
        const char* name;
        bool book;
        int framesPerPage;
        int min;
        int max;
        QString title;
    } cases[] = {
        { "automatic book, a range", true, -1, 20, 40, "Select 20 - 40 Photos" },
        { "automatic book, min = max", true, -1, 20, 20, "Please select 20 Photos" },
        { "automatic book, no maximum", true, -1, 20, 0, "Please select 20 Photos" },
        { "fixed frames per page", true, 2, 24, 48, "Please select 24 Photos" },
        { "blank pages", true, 0, 0, 0, "Please select Photos" },
        { "calendar or card", false, 0, 12, 0, "Please select 12 Photos" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TImageSelectRules::requestText(c.book, c.framesPerPage, c.min, c.max), c.title);
    }
}

// The selection window whose catalogue knows the book's page size (its page
// models hold 1 or 2 frames, so a book of 2 pages wants 2 to 4 photos), and
// which records the advice popups pushed, shown or not.
class SelectCommonWindow : public SelectionWindow {
public:
    explicit SelectCommonWindow(TZebdesign design)
        : SelectionWindow(design)
    {
        // The 200 by 200 size has to match the page width and height that make() gives the book,
        // so that the book meets these page models.
        auto* size = new TAlbumSize(200, 200);
        auto models = std::make_unique<TOwnerList<PageModeleZeb>>(true);
        // One model with one frame and one with two set the photo limits: 2 pages times 1 frame is
        // 2 photos, 2 pages times 2 frames is 4. Changing these counts changes the expected title
        // and the moment each advice appears.
        for (int frames : { 1, 2 }) {
            auto* m = new PageModeleZeb();
            for (int i = 0; i < frames; ++i)
                m->Cadres().Add(new PageModelFrameZeb());
            models->Add(m);
        }
        size->SetPageModelList(std::move(models));
        Sizes.Add(size);
    }
    TAlbumSizeList* GetWebSvcAlbumSize() override { return &Sizes; }
    void popupAdd(IMainPopupControllerRef ctrl) override
    {
        // The type is read before the call below moves the reference away. Popups of other types
        // are passed on without being recorded.
        if (dynamic_cast<TCtrlPopupHelpInfoPhotoMin*>(ctrl.get()))
            Pushed << QStringLiteral("PhotoMin");
        else if (dynamic_cast<TCtrlPopupHelpInfoPhotoOk*>(ctrl.get()))
            Pushed << QStringLiteral("PhotoOk");
        SelectionWindow::popupAdd(std::move(ctrl));
    }
    // Where the breadcrumb stops: at the step itself, or one step further.
    void setWorkflowStepMax(TWorkflowStep step) override
    {
        // Calls about other steps leave the record alone, so BreadcrumbNext speaks only of the
        // photo selection.
        if (step == &WorkflowSteps::TCtrlSelectImageCommon)
            BreadcrumbNext = false;
        SelectionWindow::setWorkflowStepMax(step);
    }
    void setWorkflowStepNextMax(TWorkflowStep step) override
    {
        if (step == &WorkflowSteps::TCtrlSelectImageCommon)
            BreadcrumbNext = true;
        SelectionWindow::setWorkflowStepNextMax(step);
    }
    TAlbumSizeList Sizes { true };
    QStringList Pushed;
    // Empty until the step first reports its breadcrumb position. The tests compare with an
    // optional holding false, so a step that never reported would fail instead of passing as
    // "stops here".
    std::optional<bool> BreadcrumbNext;
};

// Shared state of the window tests. The order receives a pointer to the book member, and members
// are destroyed in reverse order, so TearDown resets the window by hand while the book still
// exists.
struct SelectCommon : ::testing::Test {
    std::unique_ptr<SelectCommonWindow> win;
    std::unique_ptr<StepRegistration<TCtrlSelectImageCommon>> reg;
    AlbumPhotographe2 book;
    TAlbumProduct* album = nullptr;

    // Called by each test instead of a SetUp, because the design differs between tests. The album
    // is made current before the step opens, and the window is shown because the helpers look for
    // buttons with isVisible(), which is false inside a hidden window.
    void make(TZebdesign design)
    {
        // The book is made by the program's own factory, which the kiosk's
        // assembly installs; this window is built without it.
        TAlbumProductImpl::InstallFactory();
        win = std::make_unique<SelectCommonWindow>(design);
        reg = std::make_unique<StepRegistration<TCtrlSelectImageCommon>>(S::TCtrlSelectImageCommon);
        win->setWorkflowType(TWorkflowAlbum);
        book.setLargeurPage(200);
        book.setHauteurPage(200);
        // Two pages at least, the figure behind the limits of 2 and 4 photos.
        book.setNombrePagesMini(2);
        album = win->GetOrder()->AlbumProductAdd(&book, 1);
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(win.get())->setCurrentAlbumProduct(album);
        win->show();
    }
    void TearDown() override
    {
        // A test that stopped before make() has no window to leave.
        if (!win)
            return;
        // Moves to another step first, so the tested step is left while its window and its
        // registration still exist. The registration goes last.
        win->goWorkflowStep(&S::TCtrlConnec, false, false);
        win->RunQueue();
        win.reset();
        reg.reset();
    }
    TOrderImageBase* addPhoto(const QString& id)
    {
        auto img = std::make_unique<TestImage>(id);
        // The order answers with the image it holds. If that is the one just made, the order has
        // it now and the unique_ptr must let go; if it is another one, the new image is deleted
        // here and the caller works with the order's own.
        TOrderImageBase* own = win->GetOrder()->GlobalImageUsedAdd(img.get());
        if (own == img.get())
            img.release();
        return own;
    }
    // Brings the step up ready for taps, or returns null when another step is active. It uses
    // EXPECT and a null result because the fatal ASSERT macros cannot be used in a function that
    // returns a value; callers assert on the pointer.
    TCtrlSelectImageCommon* open()
    {
        win->goWorkflowStep(&S::TCtrlSelectImageCommon, false, true);
        win->RunQueue();
        EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
        auto* step = dynamic_cast<TCtrlSelectImageCommon*>(win->ActiveStep().get());
        if (!step)
            return nullptr;
        // Advice popups the book pushes cover the step; the customer closes them.
        for (int i = 0; i < 3; ++i) {
            QPushButton* ok = nullptr;
            for (QPushButton* each : win->findChildren<QPushButton*>(QStringLiteral("ButtonPopupHelpInfoOk")))
                if (each->isVisible())
                    ok = each;
            if (!ok)
                break;
            QTest::mouseClick(ok, Qt::LeftButton);
            // The list being enabled again is the sign that the popup is gone. The queue is run
            // inside the wait, since closing needs it to advance.
            EXPECT_TRUE(testsupport::waitFor([&] {
                win->RunQueue();
                return step->List()->isEnabled();
            }));
        }
        settle(step->List());
        return step;
    }
    // The customer answers the visible advice with one of its buttons.
    bool answerAdvice(const char* button)
    {
        // A QPointer turns null if the click deletes the button, so the wait below can test it
        // whether the popup is destroyed or only hidden.
        QPointer<QPushButton> b;
        for (QPushButton* each : win->findChildren<QPushButton*>(QString::fromLatin1(button)))
            if (each->isVisible())
                b = each;
        if (!b) {
            ADD_FAILURE() << "no " << button << " to answer; pushed " << win->Pushed.join(' ').toStdString() << "; "
                          << win->Errors.join('\n').toStdString();
            return false;
        }
        QTest::mouseClick(b, Qt::LeftButton);
        return testsupport::waitFor([&] {
            win->RunQueue();
            return !b || !b->isVisible();
        });
    }
    // Ticks the list by hand until no layout is pending and no size is left to compute. The body
    // runs at least once and at most 100 times, so a list that never settles cannot hang the test.
    static void settle(TQzguiVarSizeListViewImgSelBase* list)
    {
        int ticks = 0;
        do {
            list->onTimer();
            QCoreApplication::processEvents();
        } while ((list->isLayoutPending() || list->RootFolder()->isSizeToCalc()) && ++ticks < 100);
    }
    static void tap(TQzguiVarSizeListViewImgSelBase* list, TOrderImageBase* img)
    {
        IQzguiVarSizeItemBase e = list->elementByData(img);
        ASSERT_TRUE(e);
        // The rectangle is in content coordinates, while the mouse event needs viewport ones; the
        // conversion keeps the tap on the photo when the list is scrolled.
        const QPointF at = e->FinalViewRect(vrt_Item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->contentToViewport(QRectF(at, QSizeF(1, 1))).topLeft().toPoint());
        settle(list);
    }
};

TEST_F(SelectCommon, ATapChoosesAPhotoAndTheNextTapTakesItBack)
{
    make(zebd_home);
    TOrderImageBase* a = addPhoto("demo:\\a.jpg");
    TOrderImageBase* b = addPhoto("demo:\\b.jpg");
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    auto* list = step->List();
    EXPECT_EQ(step->fInfoBar.text->text(), TImageSelectRules::requestText(true, -1, 2, 4));
    EXPECT_FALSE(album->IsImageUsed(a));
    EXPECT_EQ(step->topBarSubTitle(), "");
    // isVisibleTo() asks about the label relative to its panel, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_FALSE(step->fInfoBar.countText->isVisibleTo(step->fInfoBar.panel));
    EXPECT_EQ(win->BreadcrumbNext, std::optional<bool>(false)) << "the breadcrumb stops here without a photo";
    EXPECT_TRUE(step->btnSelectImageCommonPlaceOrder->isEnabled()) << "Next stays enabled without a photo";

    tap(list, a);
    EXPECT_TRUE(album->IsImageUsed(a));
    EXPECT_FALSE(album->IsImageUsed(b));
    EXPECT_TRUE(list->HasImageChosen(a));
    EXPECT_EQ(step->topBarSubTitle(), "1 Selected");
    EXPECT_EQ(step->fInfoBar.countText->text(), "1 Selected");
    EXPECT_TRUE(step->fInfoBar.countText->isVisibleTo(step->fInfoBar.panel));
    EXPECT_EQ(win->BreadcrumbNext, std::optional<bool>(true));
    tap(list, a);
    EXPECT_FALSE(album->IsImageUsed(a)) << "a second tap takes the photo back";
    EXPECT_EQ(step->topBarSubTitle(), "");
    EXPECT_EQ(win->BreadcrumbNext, std::optional<bool>(false));
    tap(list, a);
    EXPECT_TRUE(album->IsImageUsed(a)) << "and a third one chooses it again";
    // Back to no photo, so that "2 Selected" below comes from Select All alone. Until here at most
    // one photo was chosen, which is under the minimum of 2 and brings no "enough" advice.
    tap(list, a);

    QTest::mouseClick(step->btnSelectImageCommonSelectAll, Qt::LeftButton);
    EXPECT_TRUE(album->IsImageUsed(a));
    EXPECT_TRUE(album->IsImageUsed(b));
    EXPECT_EQ(step->topBarSubTitle(), "2 Selected");
    // Enough photos for the book: the customer chooses to select more.
    ASSERT_TRUE(answerAdvice("ButtonPopupHelpInfoCancel"));
    // The advice had to be answered first, as it covers the step and its buttons.
    QTest::mouseClick(step->btnSelectImageCommonSelectNone, Qt::LeftButton);
    EXPECT_FALSE(album->IsImageUsed(a));
    EXPECT_FALSE(album->IsImageUsed(b));
    EXPECT_TRUE(step->btnSelectImageCommonPlaceOrder->isEnabled());
}

TEST_F(SelectCommon, TheBookAdviceSaysTooFewThenEnoughAndAgainAfterFallingBelow)
{
    make(zebd_home);
    TOrderImageBase* a = addPhoto("demo:\\a.jpg");
    TOrderImageBase* b = addPhoto("demo:\\b.jpg");
    TOrderImageBase* c = addPhoto("demo:\\c.jpg");
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(win->Pushed, QStringList { "PhotoMin" }) << "opened with fewer photos than the book wants";
    auto* list = step->List();
    tap(list, a);
    // One photo is still below the minimum of 2, and the first advice is not repeated.
    EXPECT_EQ(win->Pushed.size(), 1);
    tap(list, b);
    EXPECT_EQ(win->Pushed, (QStringList { "PhotoMin", "PhotoOk" })) << "the minimum is reached";
    ASSERT_TRUE(answerAdvice("ButtonPopupHelpInfoCancel"));
    tap(list, c);
    EXPECT_EQ(win->Pushed.size(), 2) << "more photos: no second advice";
    tap(list, c);
    // The count goes from 3 to 2 with the tap on c, then to 1 with this one. Falling below the
    // minimum pushes nothing by itself; it only makes the next rise to 2 count as new.
    tap(list, b);
    EXPECT_EQ(win->Pushed.size(), 2);
    tap(list, b);
    EXPECT_EQ(win->Pushed, (QStringList { "PhotoMin", "PhotoOk", "PhotoOk" }))
        << "below the minimum and back: the advice is asked again";
}

TEST_F(SelectCommon, TheMinimumAdviceCountsTheBooksPhotos)
{
    make(zebd_home);
    addPhoto("demo:\\a.jpg");
    // Goes to the step directly, because open() would close the very popup this test reads.
    win->goWorkflowStep(&S::TCtrlSelectImageCommon, false, true);
    win->RunQueue();
    ASSERT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
    auto* advice = win->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupHelpInfo"));
    ASSERT_TRUE(advice && advice->isVisible()) << "a book of 2 to 4 photos with none chosen";
    EXPECT_EQ(advice->title(), "Please select at least 2 photos for your book");
}

TEST_F(SelectCommon, TheInvalidPhotoIsNeverChosen)
{
    make(zebd_home);
    TOrderImageBase* bad = addPhoto("demo:\\bad.jpg");
    // Lowered before the step opens. The cast holds because addPhoto() makes its images as
    // TestImage.
    static_cast<TestImage*>(bad)->fValid = false;
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    tap(step->List(), bad);
    EXPECT_FALSE(album->IsImageUsed(bad));
    // The customer reads why, in words.
    EXPECT_EQ(win->Warnings, QStringList { WidgetTexts::PhotoCannotBePrinted().Text({ bad->ImageLabel() }) });
}

TEST_F(SelectCommon, ThePhoneSizedDesignHasNoHeaderSliderOrSelectButtons)
{
    make(zebd_mobile);
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    // The header is not built at all on this design, whereas the controls below exist but are
    // hidden within their bar.
    EXPECT_TRUE(step->fInfoBar.container.isNull());
    EXPECT_FALSE(step->LayoutSelectImageCommonThumbSize->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonSelectAll->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonSelectNone->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonAddPhoto->isVisibleTo(step->SelectImageCommonBtnBar));
}

} // namespace
