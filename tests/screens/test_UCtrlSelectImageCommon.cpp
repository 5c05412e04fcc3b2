// The photo selection of the designed products: the header's title by the
// book's frames per page, a tap choosing and un-choosing a photo in the
// product, the breadcrumb stopping without a photo while Next stays enabled,
// and no header, slider or select buttons on the phone-sized design.
#include "SelectionTestWindow.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UCtrlSelectImageCommon.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowType.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace S = WorkflowSteps;
using orderfakes::TestImage;

namespace {

TEST(SelectImageCommonTitle, FollowsTheBookAndItsFramesPerPage)
{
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
        EXPECT_EQ(SelectImageCommonTitle(c.book, c.framesPerPage, c.min, c.max), c.title);
    }
}

struct SelectCommon : ::testing::Test {
    std::unique_ptr<SelectionWindow> win;
    std::unique_ptr<StepRegistration<TCtrlSelectImageCommon>> reg;
    AlbumPhotographe2 book;
    TAlbumProduct* album = nullptr;

    void make(TZebdesign design)
    {
        win = std::make_unique<SelectionWindow>(design);
        reg = std::make_unique<StepRegistration<TCtrlSelectImageCommon>>(S::TCtrlSelectImageCommon);
        win->setWorkflowType(TWorkflowAlbum);
        book.setLargeurPage(200);
        book.setHauteurPage(200);
        album = win->GetOrder()->AlbumProductAdd(&book, 1);
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(win.get())->setCurrentAlbumProduct(album);
        win->show();
    }
    void TearDown() override
    {
        if (!win)
            return;
        win->goWorkflowStep(&S::TCtrlConnec, false, false);
        win->RunQueue();
        win.reset();
        reg.reset();
    }
    TOrderImageBase* addPhoto(const QString& id)
    {
        auto img = std::make_unique<TestImage>(id);
        TOrderImageBase* own = win->GetOrder()->GlobalImageUsedAdd(img.get());
        if (own == img.get())
            img.release();
        return own;
    }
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
            auto* ok = win->findChild<QPushButton*>(QStringLiteral("ButtonPopupHelpInfoOk"));
            if (!ok || !ok->isVisible())
                break;
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_TRUE(testsupport::waitFor([&] {
                win->RunQueue();
                return step->List()->isEnabled();
            }));
        }
        settle(step->List());
        return step;
    }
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
    EXPECT_FALSE(album->IsImageUsed(a));
    EXPECT_EQ(step->topBarSubTitle(), "");
    EXPECT_TRUE(step->btnSelectImageCommonPlaceOrder->isEnabled()) << "Next stays enabled without a photo";

    tap(list, a);
    EXPECT_TRUE(album->IsImageUsed(a));
    EXPECT_FALSE(album->IsImageUsed(b));
    EXPECT_TRUE(list->HasImageChosen(a));
    EXPECT_EQ(step->topBarSubTitle(), "1 Selected");
    EXPECT_EQ(step->fPanelNbImgSelectionCountText->text(), "1 Selected");
    tap(list, a);
    EXPECT_FALSE(album->IsImageUsed(a)) << "a second tap takes the photo back";
    EXPECT_EQ(step->topBarSubTitle(), "");

    QTest::mouseClick(step->btnSelectImageCommonSelectAll, Qt::LeftButton);
    EXPECT_TRUE(album->IsImageUsed(a));
    EXPECT_TRUE(album->IsImageUsed(b));
    QTest::mouseClick(step->btnSelectImageCommonSelectNone, Qt::LeftButton);
    EXPECT_FALSE(album->IsImageUsed(a));
    EXPECT_FALSE(album->IsImageUsed(b));
    EXPECT_TRUE(step->btnSelectImageCommonPlaceOrder->isEnabled());
}

TEST_F(SelectCommon, TheInvalidPhotoIsNeverChosen)
{
    make(zebd_home);
    TOrderImageBase* bad = addPhoto("demo:\\bad.jpg");
    static_cast<TestImage*>(bad)->fValid = false;
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    tap(step->List(), bad);
    EXPECT_FALSE(album->IsImageUsed(bad));
}

TEST_F(SelectCommon, ThePhoneSizedDesignHasNoHeaderSliderOrSelectButtons)
{
    make(zebd_mobile);
    TCtrlSelectImageCommon* step = open();
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->fNbImgSelectionInfoContainer.isNull());
    EXPECT_FALSE(step->LayoutSelectImageCommonThumbSize->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonSelectAll->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonSelectNone->isVisibleTo(step->SelectImageCommonBtnBar));
    EXPECT_FALSE(step->btnSelectImageCommonAddPhoto->isVisibleTo(step->SelectImageCommonBtnBar));
}

} // namespace
