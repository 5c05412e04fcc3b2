// The crop check: every print of the visit's print products is a cell (a
// picture printed twice shows two, one printed only in another product shows
// only that one), a tap only makes a cell current, the names button shows the
// product labels and quantities, Next leads on only with a print, the slider
// sets the large thumbnails, and closing the step while its feed runs stops
// the feed before the list goes; the current cell's full-screen button
// opens the image editor with the step as its host.
#include "ImageEditorTestWindow.h"
#include "SelectionTestWindow.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UCtrlImageEditor.h"
#include "UCtrlPrintCropCheck.h"
#include "UImageTirageData.h"
#include "UOrderImageFile.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UThreadTaskQueue.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowType.h"
#include "UWidgetTexts.h"
#include "UPopupPanel.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <thread>

namespace S = WorkflowSteps;
using orderfakes::TestImage;

namespace {

// A picture whose preparation on the feed thread holds the feed until the
// feed is asked to stop (at most a while), so a test can close the step
// while the feed is surely running.
class HoldingImage : public TestImage {
public:
    // The destructor body runs before the atomics below and the base class are destroyed, so the
    // image is detached while it is still whole.
    ~HoldingImage() override { ImageCacheDetach(); }
    using TestImage::TestImage;
    // Runs on the feed thread and spins until the running task is told to cancel. The deadline of
    // 20000 ms bounds the wait, so a feed that is never asked to stop ends in a failed expectation
    // and not in a hang.
    void SortAndDesignInfoPreLoad() override
    {
        entered.store(true);
        const QDeadlineTimer deadline(20000);
        while (!TThreadTaskQueueWithoutThread::TaskToCancel() && !deadline.hasExpired())
            std::this_thread::yield();
        // Asked again after the loop because the loop also ends at the deadline; in that case the
        // value stays false and the closing test can tell the two apart.
        stopAsked.store(TThreadTaskQueueWithoutThread::TaskToCancel());
    }
    // Both flags are written on the feed thread and read on the test's thread, hence atomics.
    std::atomic<bool> entered { false };
    std::atomic<bool> stopAsked { false };
};

// Counts the pictures the feed prepared.
class CountedImage : public TestImage {
public:
    using TestImage::TestImage;
    void SortAndDesignInfoPreLoad() override { ++prepared; }
    // One counter for all instances, and it lives across tests, so SetUp has to zero it or the
    // count of an earlier test would be carried on.
    static inline std::atomic<int> prepared { 0 };
};

// Fixture with a window, the registered step and two print products: product is the 10 x 15 print
// with id 1, other the 13 x 18 print with id 2. Tests fill the order through print(), open the
// step through open(), then look at cells through cell() and shownCells().
struct PrintCropCheck : ::testing::Test {
    std::unique_ptr<SelectionWindow> win;
    // Has to outlive the window. Plain member destruction would end it first, since it is declared
    // after win, so TearDown resets the two by hand in the right order.
    std::unique_ptr<StepRegistration<TCtrlPrintCropCheck>> reg;
    TTirageProduct* product = nullptr;
    TTirageProduct* other = nullptr;

    void SetUp() override
    {
        CountedImage::prepared = 0;
        win = std::make_unique<SelectionWindow>(zebd_home);
        reg = std::make_unique<StepRegistration<TCtrlPrintCropCheck>>(S::TCtrlPrintCropCheck);
        win->setWorkflowType(TWorkflowPrint);
        product = win->GetOrder()->TirageProductAdd(win->AddPrint(1, 10, 15, 1, 1, 0.25), 1);
        other = win->GetOrder()->TirageProductAdd(win->AddPrint(2, 13, 18, 1, 1, 0.35), 1);
        auto wk = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(win.get());
        // The last call counts: product ends up as the one being filled, which is why a picture
        // printed only in other has a cell "00" without room.
        wk->setCurrentPrintProduct(other);
        wk->setCurrentPrintProduct(product);
        win->show();
    }
    void TearDown() override
    {
        // Leaves the step and runs the queue while the window still exists, so that closing, with
        // the stop of a running feed, is finished before the window is destroyed.
        win->goWorkflowStep(&S::TCtrlConnec, false, false);
        win->RunQueue();
        win.reset();
        reg.reset();
    }
    // Puts a picture in the order and books it in each given product; an empty list leaves it in
    // the order without a print. The returned pointer belongs to the order, not to the caller.
    TOrderImageBase* print(std::unique_ptr<TOrderImageBase> img, std::initializer_list<TTirageProduct*> in)
    {
        TOrderImageBase* own = win->GetOrder()->GlobalImageUsedAdd(img.get());
        // The order may hand back another object than the one offered. Ownership is given up only
        // if it kept ours; otherwise img deletes the unused picture on return and the kept one is
        // booked.
        if (own == img.get())
            img.release();
        for (TTirageProduct* p : in)
            p->ImageUsedAdd(own);
        return own;
    }
    // Opens the step and, by default, waits for the feed to end and the layout to settle, so cells
    // can be read at once. With waitFeed false it returns while the feed may still be queued or
    // running. The result is null if another step became active, so callers assert on it.
    TCtrlPrintCropCheck* open(bool waitFeed = true)
    {
        win->goWorkflowStep(&S::TCtrlPrintCropCheck, false, true);
        win->RunQueue();
        EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
        auto* step = dynamic_cast<TCtrlPrintCropCheck*>(win->ActiveStep().get());
        if (!step || !waitFeed)
            return step;
        // The task is fetched anew at each poll and checked for null first, as it need not exist
        // at the first look.
        EXPECT_TRUE(testsupport::waitFor([&] { return step->FeedTask() && step->FeedTask()->IsDone(); }))
            << "the feed ends";
        settle(step->List());
        return step;
    }
    // Drives the list's timer by hand instead of waiting for it, at least once, until no layout is
    // pending and no size is left to compute. It gives up silently after 100 rounds, so a list
    // that never settles shows in the caller's expectations.
    static void settle(TQzguiVarSizeListViewPrintImgSel* list)
    {
        int ticks = 0;
        do {
            list->onTimer();
            QCoreApplication::processEvents();
        } while ((list->isLayoutPending() || list->RootFolder()->isSizeToCalc()) && ++ticks < 100);
    }
    // Finds a picture's cell by its id within the picture's folder. With the two products here
    // "00" is the cell of product and "01" that of other: a picture printed only in other is shown
    // at "01". Null if the picture has no folder in the list or the element is not a print cell.
    // The pointer owns nothing and is good only while the list keeps the cell.
    static TQzguiVarSizePrintImg* cell(TQzguiVarSizeListViewPrintImgSel* list, TOrderImageBase* img, const char* id)
    {
        auto folder = std::dynamic_pointer_cast<TQzguiVarSizeFolderBase>(list->elementByData(img));
        if (!folder)
            return nullptr;
        int index = 0;
        return dynamic_cast<TQzguiVarSizePrintImg*>(folder->elementByID(QString::fromLatin1(id), index, vf_optional).get());
    }
    // The cells that show a print, as "picture/product id".
    QStringList shownCells(TQzguiVarSizeListViewPrintImgSel* list, const std::vector<TOrderImageBase*>& imgs)
    {
        // The result follows the order of imgs and then of the ids, and expected lists must do the
        // same. Id "02" is tried although there are only two products, so a surplus third cell
        // would show up in the comparison.
        QStringList out;
        for (TOrderImageBase* img : imgs)
            for (const char* id : { "00", "01", "02" })
                if (TQzguiVarSizePrintImg* c = cell(list, img, id); c && !c->imgDeleted())
                    out << img->ImageID() + QLatin1Char('/') + (c->Product() ? QString::number(c->Product()->Tirage()->Id()) : QStringLiteral("-"));
        return out;
    }
    // Sums the quantities of every format of every picture in the order, so a print added or a
    // quantity raised anywhere changes the number, not just one on the tapped picture.
    int formatCount()
    {
        int n = 0;
        for (TImageTirageGroupData* g : win->GetOrder()->ImagesSelectionneesTirage())
            for (TImageTirageData* f : g->LstFormats())
                n += f->Quantity();
        return n;
    }
};

TEST_F(PrintCropCheck, EveryPrintOfTheVisitIsACellAndATapOnlyMakesItCurrent)
{
    TOrderImageBase* a = print(std::make_unique<TestImage>("demo:\\a.jpg"), { product });
    TOrderImageBase* b = print(std::make_unique<TestImage>("demo:\\b.jpg"), { other });
    TOrderImageBase* c = print(std::make_unique<TestImage>("demo:\\c.jpg"), { product, other });
    TOrderImageBase* unprinted = print(std::make_unique<TestImage>("demo:\\d.jpg"), {});
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownCells(list, { a, b, c }), QStringList({ "demo:\\a.jpg/1", "demo:\\b.jpg/2", "demo:\\c.jpg/1", "demo:\\c.jpg/2" }));
    EXPECT_EQ(list->elementByData(unprinted), nullptr) << "a picture without a print is not fed";
    ASSERT_NE(cell(list, b, "00"), nullptr);
    EXPECT_EQ(cell(list, b, "00")->FinalViewRect(vrt_Item).width(), 0) << "no print of the product being filled: no room";
    EXPECT_TRUE(step->btnPrintCropNext->isEnabled());
    // One print each for the first two pictures and two for the third, which is in both products:
    // 1 + 1 + 2 = 4. The unprinted picture adds nothing.
    EXPECT_EQ(step->topBarSubTitle(), "4 prints");

    // A tap makes the cell current and changes no print.
    const int before = formatCount();
    TQzguiVarSizePrintImg* target = cell(list, b, "01");
    // The cell's rectangle is in content coordinates while mouseClick wants viewport pixels, so
    // the point is wrapped in a 1 x 1 rectangle to go through contentToViewport.
    const QPointF at = target->FinalViewRect(vrt_Item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->contentToViewport(QRectF(at, QSizeF(1, 1))).topLeft().toPoint());
    settle(list);
    EXPECT_TRUE(target->GetCurrent());
    EXPECT_EQ(formatCount(), before);
    EXPECT_FALSE(product->IsImageUsed(b)) << "the tap printed nothing";
}

// The crop check's pictures may wait behind another list's feed on the feed
// thread: until its own feed has run the list says it is loading, never that
// there is no picture (a customer with 48 prints read "No image found").
TEST_F(PrintCropCheck, TheListSaysItIsLoadingUntilItsFeedHasRun)
{
    TOrderImageBase* a = print(std::make_unique<TestImage>("demo:\\a.jpg"), { product });
    TThreadTaskQueue* queue = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(win.get())->feedCtrlTaskQueue();
    ASSERT_NE(queue, nullptr);
    std::atomic<bool> busy { false };
    std::atomic<bool> release { false };
    // Occupies the feed thread until release is set, or until the deadline. The lambda refers to
    // locals of this test, so the test waits for this task to be done before it ends.
    IThreadTaskRef before = queue->AddCall([&] {
        busy.store(true);
        const QDeadlineTimer deadline(20000);
        while (!release.load() && !deadline.hasExpired())
            std::this_thread::yield();
    });
    // Only once the blocking call is really running is it certain that the step's own feed, queued
    // afterwards, has to wait behind it.
    ASSERT_TRUE(testsupport::waitFor([&] { return busy.load(); }));
    // Must not wait for the feed here: it cannot end before release is set further down.
    TCtrlPrintCropCheck* step = open(false);
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    settle(list);
    EXPECT_TRUE(list->isFeedInProgress()) << "its feed is waiting its turn";
    EXPECT_EQ(list->noItemText(), WidgetTexts::LoadingImages().Text());
    release.store(true);
    EXPECT_TRUE(testsupport::waitFor([&] { return before->IsDone() && step->FeedTask() && step->FeedTask()->IsDone(); }));
    settle(list);
    EXPECT_FALSE(list->isFeedInProgress());
    EXPECT_NE(cell(list, a, "00"), nullptr) << "the print is a cell once the feed ran";
}

TEST_F(PrintCropCheck, TheCurrentCellsFullScreenButtonOpensTheEditorOnItsPrint)
{
    TOrderImageBase* a = print(std::make_unique<PatternImage>("demo:\\a.jpg"), { product });
    TOrderImageBase* c = print(std::make_unique<PatternImage>("demo:\\c.jpg"), { product, other });
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
    auto tapAt = [&](const QPointF& at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->contentToViewport(QRectF(at, QSizeF(1, 1))).topLeft().toPoint());
        settle(list);
    };
    TQzguiVarSizePrintImg* target = cell(list, c, "01");
    ASSERT_NE(target, nullptr);
    // The button exists only on the current cell, so two taps are needed: the first makes the cell
    // current, the second hits the button.
    EXPECT_FALSE(painter->buttons(*list, *target).fullScreen) << "not current yet";
    tapAt(target->FinalViewRect(vrt_Item).center());
    ASSERT_TRUE(target->GetCurrent());
    ASSERT_TRUE(painter->buttons(*list, *target).fullScreen);
    // The cell's rectangle is read again after the first tap has settled, so the button is aimed
    // at in the layout that is on screen now.
    tapAt(TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(
              painter->contentRect(*list, *target, target->FinalViewRect(vrt_Item)))
              .center());
    win->RunQueue();
    // Holding a shared pointer keeps the editor alive, so it can still be asked whether it is open
    // after its host step has closed.
    std::shared_ptr<TCtrlImageEditor> editor = list->imageEditorOpened();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Opened());
    EXPECT_EQ(editor->Host(), static_cast<ICtrlImageEditor*>(step));
    EXPECT_EQ(step->getCurrentImage(), c);
    EXPECT_EQ(step->getCurrentImageData(), target->TirageData());
    EXPECT_EQ(target->Product(), other) << "the cell of the other product's print";
    EXPECT_TRUE(step->hasPreviousImageData()) << "the picture before it in list order";
    EXPECT_FALSE(step->hasNextImageData());
    // Moves by picture: from the second cell of the last picture the step goes to the first
    // picture, not to the other cell of the same picture.
    step->goPreviousImageData();
    EXPECT_TRUE(cell(list, a, "00")->GetCurrent());
    EXPECT_EQ(step->getCurrentImage(), a);
    // Closing the step closes the editor it hosts.
    win->goWorkflowStep(&S::TCtrlConnec, false, false);
    win->RunQueue();
    EXPECT_FALSE(editor->Opened());
}

TEST_F(PrintCropCheck, TheNamesButtonShowsProductLabelsAndQuantities)
{
    TOrderImageBase* a = print(std::make_unique<TestImage>("demo:\\a.jpg"), { product });
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    TQzguiVarSizePrintImg* c = cell(list, a, "00");
    ASSERT_NE(c, nullptr);
    auto& painter = *list->itemPainter();
    // The first row is the state on opening and gets no click; the next two follow one click each.
    // The caption names what the next click will do, so "Show" goes with hidden bars.
    struct Case {
        const char* caption;
        bool bars;
    } cases[] = { { "Show product names", false }, { "Hide product names", true }, { "Show product names", false } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            QTest::mouseClick(step->btnPrintCropShowFileNames, Qt::LeftButton);
        settle(list);
        EXPECT_EQ(step->btnPrintCropShowFileNames->text(), cases[i].caption);
        EXPECT_EQ(painter.titleBarWanted(*list, *c), cases[i].bars);
        EXPECT_EQ(painter.qtyBarWanted(*list, *c), cases[i].bars);
        EXPECT_EQ(c->titleBarVisible(*list), cases[i].bars);
        EXPECT_EQ(TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(win.get())->ShowFileNames(), cases[i].bars)
            << "the choice outlives the step";
        if (cases[i].bars)
            EXPECT_EQ(painter.titleText(*list, *c), product->ProductShortLabel());
    }
}

TEST_F(PrintCropCheck, WithoutAPrintNextIsDisabledAndTheSliderSetsTheLargeThumbnails)
{
    TOrderImageBase* a = print(std::make_unique<TestImage>("demo:\\a.jpg"), { product });
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->btnPrintCropNext->isEnabled());
    product->ImageUsedDel(win.get(), a, true);
    // The print was removed directly on the product, so the change is announced before the step's
    // button and subtitle are read.
    win->orderChanged();
    EXPECT_FALSE(step->btnPrintCropNext->isEnabled());
    EXPECT_EQ(step->topBarSubTitle(), "");

    step->btnPrintCropTrackBarForImageSize->setValue(250);
    EXPECT_EQ(win->ThumbnailsBigFactor, 250);
    EXPECT_EQ(win->ThumbnailsFactor, 100) << "the selection step's thumbnails stay as they were";
}

// The large thumbnails follow the slider as it moves.
TEST_F(PrintCropCheck, TheSliderLaysTheCellsOutAtItsSize)
{
    TOrderImageBase* a = print(std::make_unique<TestImage>("demo:\\a.jpg"), { product });
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    ASSERT_NE(list, nullptr);
    // Looks the cell up at each call instead of keeping a pointer across layouts. A missing cell
    // gives -1, which fails the check for a positive width.
    auto width = [&] {
        TQzguiVarSizePrintImg* c = cell(list, a, "00");
        return c ? c->FinalViewRect(vrt_Item).width() : -1.0;
    };
    step->btnPrintCropTrackBarForImageSize->setValue(100);
    settle(list);
    const double before = width();
    ASSERT_GT(before, 0);
    step->btnPrintCropTrackBarForImageSize->setValue(50);
    settle(list);
    // Halving the slider value need not halve the width exactly, so three quarters is the limit: a
    // cell 200 wide at 100 has to be under 150 at 50.
    EXPECT_LT(width(), before * 0.75);
}

TEST_F(PrintCropCheck, ClosingWhileTheFeedRunsStopsItBeforeTheListGoes)
{
    for (int i = 0; i < 3; ++i)
        print(std::make_unique<CountedImage>(QStringLiteral("demo:\\first%1.jpg").arg(i)), { product });
    // The cast is right only because the order keeps this very object; its id differs from those
    // of all the other pictures added here.
    auto* holding = static_cast<HoldingImage*>(print(std::make_unique<HoldingImage>("demo:\\holding.jpg"), { product }));
    for (int i = 0; i < 40; ++i)
        print(std::make_unique<CountedImage>(QStringLiteral("demo:\\later%1.jpg").arg(i)), { product });
    TCtrlPrintCropCheck* step = open(false);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return holding->entered.load(); })) << "the feed reached the held picture";
    // A QPointer turns null when its object is deleted, which lets the test see that the list is
    // gone. The task reference below is kept for the same reason: it must be asked after the step
    // has closed.
    QPointer<TQzguiVarSizeListViewPrintImgCrop> list = step->List();
    IThreadTaskRef task = step->FeedTask();
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->IsDone());

    win->goWorkflowStep(&S::TCtrlConnec, false, false);
    win->RunQueue();
    EXPECT_TRUE(holding->stopAsked.load()) << "closing asked the feed to stop";
    EXPECT_FALSE(task->IsWaitingForExec()) << "nothing left running";
    EXPECT_TRUE(list.isNull()) << "the list is gone";
    // Just the three pictures queued ahead of the held one were prepared; had the feed gone on
    // after the stop, the count would rise towards 43.
    EXPECT_EQ(CountedImage::prepared.load(), 3) << "no picture after the held one was fed";
}

TEST_F(PrintCropCheck, ScreenshotOfTheDemonstrationPhotos)
{
    QDir demo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Demo Pictures"));
    QStringList files;
    // Takes pictures from the direct subfolders only, sorted by name within each; the test is
    // skipped when there are fewer than three.
    for (const QString& sub : demo.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(demo.filePath(sub)).entryList({ "*.jpg" }, QDir::Files, QDir::Name))
            files << demo.filePath(sub + QLatin1Char('/') + f);
    if (files.size() < 3)
        GTEST_SKIP() << "no demonstration set at " << demo.path().toStdString();
    std::vector<TOrderImageBase*> printed;
    for (int i = 0; i < 3; ++i)
        printed.push_back(print(std::make_unique<TOrderImageFile>(QStringLiteral("demo:\\") + QFileInfo(files[i]).fileName(), files[i]),
                                { product }));
    // The second photo moved in its print: the frame shows another part.
    TImageTirageGroupData* g = win->GetOrder()->ImagesSelectionneesTirageFind(printed[1]);
    ASSERT_NE(g, nullptr);
    // Set before the step is opened, so the cell is fed with the moved print.
    g->LstFormats().Items(0)->Effects()->SetOffset(QPointF(0, 30));
    TCtrlPrintCropCheck* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgCrop* list = step->List();
    // Each poll forces a paint before counting, so the grab below is taken only when a fresh paint
    // lacks no thumbnail.
    ASSERT_TRUE(testsupport::waitFor([&] {
        list->viewport()->repaint();
        return list->missingThumbnails() == 0;
    }));
    win->grab().save(ScreenShotPath(QStringLiteral("print_crop_check")));
    EXPECT_EQ(step->topBarSubTitle(), "3 prints");
}

} // namespace
