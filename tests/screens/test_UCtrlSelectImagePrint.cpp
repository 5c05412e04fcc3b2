// The print selection: a tap prints a photo, the quantity buttons stay in
// 0 .. 9999, a photo printed in another product of the visit shows a second
// cell, the warning icon follows its table, Next leads on only with a print,
// a cell's full-screen button opens the image editor on its print (the step
// is the editor's host), and a screenshot of the step with the demonstration
// photos.
#include "ImageEditorTestWindow.h"
#include "SelectionTestWindow.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UCtrlImageEditor.h"
#include "UCtrlImageEditorActions.h"
#include "UCtrlImageEditorTirageQty.h"
#include "UCtrlSelectImagePrint.h"
#include "UImageTirageData.h"
#include "UOrderBitmapCache.h"
#include "UOrderImageFile.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWidgetTexts.h"
#include "UWorkflowType.h"
#include "UPopupPanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <QPushButton>
#include <QTest>

namespace S = WorkflowSteps;
using orderfakes::TestImage;

namespace {

// Drives the print selection with real mouse clicks and checks the result in the order, not only
// on the screen. The fixture builds a window with one current print product; a test adds its
// photos, opens the step, finds a photo's cell, taps it and reads the print back from the order.
// Photos must be added before opening, because the helper expects the advice that comes with them.
// A derived fixture starts from two printed photos and follows the image editor that the step
// hosts.
struct PrintSelection : ::testing::Test {
    std::unique_ptr<SelectionWindow> win;
    std::unique_ptr<StepRegistration<TCtrlSelectImagePrint>> reg;
    TTirageProduct* product = nullptr;
    std::vector<TOrderImageBase*> photos;

    // The step is registered before any test navigates to it, and the product is made current
    // before it opens, since the current product decides what the first cell of each photo stands
    // for.
    void SetUp() override
    {
        win = std::make_unique<SelectionWindow>(zebd_home);
        reg = std::make_unique<StepRegistration<TCtrlSelectImagePrint>>(S::TCtrlSelectImagePrint);
        win->setWorkflowType(TWorkflowPrint);
        Tirage2* t = win->AddPrint(1, 10, 15, 1, 1, 0.25);
        product = win->GetOrder()->TirageProductAdd(t, 1);
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(win.get())->setCurrentPrintProduct(product);
        win->show();
    }
    void TearDown() override
    {
        // Leaves the tested step before the window goes, and keeps the registration until the
        // window is destroyed.
        win->goWorkflowStep(&S::TCtrlConnec, false, false);
        win->RunQueue();
        win.reset();
        reg.reset();
    }
    // Takes any kind of image, so tests can mix fake pictures with real files. Ownership passes to
    // the order only if it kept this very object; otherwise the new one is deleted here and the
    // order's own is returned.
    TOrderImageBase* addPhoto(std::unique_ptr<TOrderImageBase> img)
    {
        TOrderImageBase* own = win->GetOrder()->GlobalImageUsedAdd(img.get());
        if (own == img.get())
            img.release();
        // Kept in the order of adding, which the screenshot test relies on to pick the first two.
        photos.push_back(own);
        return own;
    }
    // Needs at least one photo and is meant for the first opening, as a missing advice is reported
    // as a failure. It returns null if another step is active, and otherwise a step whose advice
    // is closed and whose list is laid out.
    TCtrlSelectImagePrint* open()
    {
        win->goWorkflowStep(&S::TCtrlSelectImagePrint, false, true);
        win->RunQueue();
        QCoreApplication::processEvents();
        EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
        auto* step = dynamic_cast<TCtrlSelectImagePrint*>(win->ActiveStep().get());
        if (!step)
            return nullptr;
        // On the first opening with photos the print advice covers the step
        // and nothing under it takes a tap; the customer closes it.
        auto* ok = win->findChild<QPushButton*>(QStringLiteral("ButtonPopupHelpInfoOk"));
        EXPECT_TRUE(ok && ok->isVisible()) << "the print advice is shown";
        EXPECT_FALSE(step->List()->isEnabled()) << "the advice covers the step";
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        // Runs the queue on each try, because the click alone does not finish the closing of the
        // advice.
        EXPECT_TRUE(testsupport::waitFor([&] {
            win->RunQueue();
            return step->List()->isEnabled();
        })) << "the step is usable once the advice is closed";
        settle(step->List());
        return step;
    }
    // Stops as soon as the layout and the sizes are done, and after 100 ticks in any case.
    static void settle(TQzguiVarSizeListViewPrintImgSel* list)
    {
        int ticks = 0;
        do {
            list->onTimer();
            QCoreApplication::processEvents();
        } while ((list->isLayoutPending() || list->RootFolder()->isSizeToCalc()) && ++ticks < 100);
    }
    // Two lookups: the photo leads to its folder, and the id picks a cell inside it. "00" is the
    // photo in the current product, "01" its print in another one. A null result means the photo
    // has no folder or no such cell, so callers assert before using it.
    static TQzguiVarSizePrintImg* cell(TQzguiVarSizeListViewPrintImgSel* list, TOrderImageBase* img, const char* id)
    {
        auto folder = std::dynamic_pointer_cast<TQzguiVarSizeFolderBase>(list->elementByData(img));
        if (!folder)
            return nullptr;
        int index = 0;
        return dynamic_cast<TQzguiVarSizePrintImg*>(folder->elementByID(QString::fromLatin1(id), index, vf_optional).get());
    }
    // Takes a point in content coordinates, not an image, so the same helper can press a cell or
    // one of the small buttons painted on it. Those buttons are not widgets and can only be
    // reached by position.
    static void tap(TQzguiVarSizeListViewPrintImgSel* list, const QPointF& contentPoint)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->contentToViewport(QRectF(contentPoint, QSizeF(1, 1))).topLeft().toPoint());
        settle(list);
    }
    // Reads the order rather than the cell, so a tap is proved to have reached the data. It gives
    // the first format of the photo, or null when the photo has no group or an empty one. With
    // prints in several products it does not tell which one it found, so that test asks the cells
    // instead.
    TImageTirageData* printOf(TOrderImageBase* img)
    {
        TImageTirageGroupData* g = win->GetOrder()->ImagesSelectionneesTirageFind(img);
        return g && g->LstFormats().Count() > 0 ? g->LstFormats().Items(0) : nullptr;
    }
};

TEST_F(PrintSelection, TapPrintsThePhotoAndTheQuantityStaysInItsRange)
{
    TOrderImageBase* a = addPhoto(std::make_unique<TestImage>("demo:\\a.jpg"));
    addPhoto(std::make_unique<TestImage>("demo:\\b.jpg"));
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgSel* list = step->List();
    // No photo is printed yet, so Next is closed. The designed products differ here, as they keep
    // it enabled.
    EXPECT_FALSE(step->btnSelectImagePrintPlaceOrder->isEnabled());
    TQzguiVarSizePrintImg* c = cell(list, a, "00");
    ASSERT_NE(c, nullptr);
    const QRectF r = c->FinalViewRect(vrt_Item);
    ASSERT_GT(r.width(), 0);

    tap(list, r.center());
    ASSERT_NE(printOf(a), nullptr);
    EXPECT_EQ(printOf(a)->Quantity(), 1);
    // The tap also makes the cell current, which the quantity buttons used below depend on.
    EXPECT_TRUE(c->GetCurrent());
    EXPECT_TRUE(step->btnSelectImagePrintPlaceOrder->isEnabled());
    EXPECT_EQ(step->TextSelectImagePrintCount->text(), "1 print");

    // "+" and "-" on the current cell.
    auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
    // Worked out again at each use, because every tap lays the list out and the buttons follow the
    // cell's rectangle.
    auto content = [&] { return painter->contentRect(*list, *c, c->FinalViewRect(vrt_Item)); };
    tap(list, TQzguiVarSizeListViewPrintCtrlImg::moreRect(content()).center());
    EXPECT_EQ(printOf(a)->Quantity(), 2);
    // Set directly in the order to reach the upper limit without thousands of taps; the next "+"
    // must then leave the quantity as it is.
    printOf(a)->SetQuantity(kPrintQtyMax);
    tap(list, TQzguiVarSizeListViewPrintCtrlImg::moreRect(content()).center());
    EXPECT_EQ(printOf(a)->Quantity(), kPrintQtyMax);
    printOf(a)->SetQuantity(1);
    tap(list, TQzguiVarSizeListViewPrintCtrlImg::lessRect(content()).center());
    // Going from 1 to 0 removes the print itself, and no print with quantity 0 stays behind. The
    // cell remains, without data, and the count label turns empty instead of showing a zero.
    EXPECT_EQ(printOf(a), nullptr);
    EXPECT_EQ(c->TirageData(), nullptr);
    EXPECT_FALSE(step->btnSelectImagePrintPlaceOrder->isEnabled());
    EXPECT_EQ(step->TextSelectImagePrintCount->text(), "");
}

// A photo found broken (its file cannot be decoded) after it was printed,
// between two good ones: "Print All" prints the good ones, takes the broken
// one's print out and names it in one message; a tap on its tile orders
// nothing and says why, and so does its "+". No error box, no internal name.
TEST_F(PrintSelection, PrintAllLeavesABrokenPhotoOutAndATapOnItSaysWhy)
{
    TOrderImageBase* a = addPhoto(std::make_unique<TestImage>("demo:\\a.jpg"));
    auto broken = std::make_unique<TestImage>("demo:\\cut.jpg");
    // Taken before the image is moved into the order, so the test can still change its state.
    TestImage* cut = broken.get();
    TOrderImageBase* b = addPhoto(std::move(broken));
    TOrderImageBase* c = addPhoto(std::make_unique<TestImage>("demo:\\c.jpg"));
    // Printed while still valid, then marked broken, so the step opens on a print that already
    // exists for a photo that can no longer be printed.
    product->ImageUsedAdd(b);
    cut->fValid = false;
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgSel* list = step->List();
    // Only the messages caused by the actions below are to be compared.
    win->Warnings.clear();

    QTest::mouseClick(step->btnSelectImagePrintSelectAll, Qt::LeftButton);
    settle(list);
    EXPECT_NE(printOf(a), nullptr);
    EXPECT_NE(printOf(c), nullptr);
    EXPECT_EQ(printOf(b), nullptr) << "the broken photo's print goes";
    EXPECT_EQ(win->Warnings, QStringList { WidgetTexts::PhotosNotAddedBroken().Text({ b->ImageLabel() }) });
    // Three photos, one of them taken out: the count follows the prints left in the order.
    EXPECT_EQ(step->TextSelectImagePrintCount->text(), "2 prints");

    const QString why = WidgetTexts::PhotoCannotBePrinted().Text({ b->ImageLabel() });
    // The message names the photo by its label, which comes from "demo:\\cut.jpg" without the
    // prefix or the extension.
    EXPECT_TRUE(why.contains(QStringLiteral("'cut'"))) << why.toStdString();
    win->Warnings.clear();
    TQzguiVarSizePrintImg* cell00 = cell(list, b, "00");
    ASSERT_NE(cell00, nullptr);
    tap(list, cell00->FinalViewRect(vrt_Item).center());
    EXPECT_EQ(printOf(b), nullptr);
    EXPECT_EQ(win->Warnings, QStringList { why });
    // Called on the cell directly, as a cell without a print is not sure to show its "+". It
    // refuses with false and gives the same warning again, hence two equal entries in the list
    // below.
    EXPECT_FALSE(cell00->qtyMore());
    EXPECT_EQ(printOf(b), nullptr);
    EXPECT_EQ(win->Warnings, QStringList({ why, why }));
    EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
}

// The thumbnail slider lays the photos out again at its size as it moves:
// nothing else on the screen has to change for the cells to grow or shrink.
TEST_F(PrintSelection, TheThumbnailSliderLaysTheCellsOutAtItsSize)
{
    TOrderImageBase* a = addPhoto(std::make_unique<TestImage>("demo:\\a.jpg"));
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgSel* list = step->List();
    // Looks the cell up at each call, so no cell pointer is kept across a new layout. The -1 for a
    // missing cell makes the check on the starting width fail.
    auto width = [&] {
        TQzguiVarSizePrintImg* c = cell(list, a, "00");
        return c ? c->FinalViewRect(vrt_Item).width() : -1.0;
    };
    const double before = width();
    ASSERT_GT(before, 0);
    step->selectImagePrintTrackThumbSize->setValue(200);
    EXPECT_EQ(win->ThumbnailsFactor, 200);
    settle(list);
    // The bounds leave room for margins and rounding: a cell that was 100 wide must pass 150 at
    // the setting 200, and stay under 75 at the setting 50.
    EXPECT_GT(width(), before * 1.5) << "larger";
    step->selectImagePrintTrackThumbSize->setValue(50);
    settle(list);
    EXPECT_LT(width(), before * 0.75) << "smaller";
}

TEST_F(PrintSelection, APhotoPrintedInTwoProductsShowsCells00And01)
{
    TOrderImageBase* a = addPhoto(std::make_unique<TestImage>("demo:\\a.jpg"));
    Tirage2* t2 = win->AddPrint(2, 13, 18, 1, 1, 0.35);
    TTirageProduct* other = win->GetOrder()->TirageProductAdd(t2, 1);
    auto wk = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(win.get());
    // The other product is current only while the photo is printed in it. The first product is
    // current again before the step opens, so "00" belongs to it and the earlier print moves to
    // "01".
    wk->setCurrentPrintProduct(other);
    other->ImageUsedAdd(a);
    wk->setCurrentPrintProduct(product);
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizePrintImg* c00 = cell(step->List(), a, "00");
    TQzguiVarSizePrintImg* c01 = cell(step->List(), a, "01");
    ASSERT_NE(c00, nullptr);
    ASSERT_NE(c01, nullptr);
    EXPECT_EQ(c00->TirageData(), nullptr);
    EXPECT_EQ(c00->Product(), product);
    ASSERT_NE(c01->TirageData(), nullptr);
    EXPECT_EQ(c01->Product(), other);
    // Next counts prints of the whole visit: the current product has none here, and the one in the
    // other product is enough.
    EXPECT_TRUE(step->btnSelectImagePrintPlaceOrder->isEnabled());
    // Printing the photo in the current product as well keeps both cells.
    tap(step->List(), c00->FinalViewRect(vrt_Item).center());
    EXPECT_NE(c00->TirageData(), nullptr);
    EXPECT_NE(c01->TirageData(), nullptr);
    // The tap has refreshed the photo's folder, and the second cell must have been kept rather
    // than marked for removal, since the checks below still use the same pointers.
    EXPECT_FALSE(c01->imgDeleted());
    // "Print None" asks first, then removes only the current product's prints.
    QTest::mouseClick(step->btnSelectImagePrintSelectNone, Qt::LeftButton);
    // Nothing is removed until the question is answered, so the test has to give the answer
    // itself.
    ASSERT_EQ(win->Questions.size(), 1);
    win->Answer(true);
    EXPECT_EQ(c00->TirageData(), nullptr);
    EXPECT_NE(c01->TirageData(), nullptr);
}

TEST_F(PrintSelection, TheWarningIconFollowsQualityAndPrintedDate)
{
    // Neighbouring rows isolate one cause each. The undated picture of good size is fine without a
    // printed date and warns with one; giving it a date takes the warning away. The low resolution
    // row carries a date and prints none, so only its size can explain the warning.
    struct Case {
        const char* name;
        QSizeF pixels;
        bool valid;
        TPrintDateFormat date;
        bool exifDate;
        bool printed;
        bool warning;
    } cases[] = {
        { "no print: no warning", QSizeF(3000, 2000), true, TPrintDateFormat::pdWithout, false, false, false },
        { "good print", QSizeF(3000, 2000), true, TPrintDateFormat::pdWithout, false, true, false },
        { "low resolution", QSizeF(200, 150), true, TPrintDateFormat::pdWithout, true, true, true },
        { "date printed, picture undated", QSizeF(3000, 2000), true, TPrintDateFormat::pdWithDate, false, true, true },
        { "date printed, picture dated", QSizeF(3000, 2000), true, TPrintDateFormat::pdWithDate, true, true, false },
    };
    int n = 0;
    std::vector<std::pair<TOrderImageBase*, const Case*>> made;
    for (const Case& c : cases) {
        // The counter gives each row its own name, from w0 to w4, so the rows do not share an
        // image in the order.
        auto img = std::make_unique<TestImage>(QStringLiteral("demo:\\w%1.jpg").arg(n++), c.pixels);
        img->fValid = c.valid;
        if (c.exifDate) {
            img->fExif = std::make_unique<TSimplifiedExifData>();
            img->fExif->SetDateTimeOriginal(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
        }
        TOrderImageBase* own = addPhoto(std::move(img));
        if (c.printed)
            product->ImageUsedAdd(own);
        // The address stays good because the table is a local array that lives until the end of
        // the test.
        made.emplace_back(own, &c);
    }
    // Opened once for all the rows, since the advice that open() waits for belongs to the first
    // opening.
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    for (auto [img, c] : made) {
        SCOPED_TRACE(c->name);
        // The date format belongs to the order, not to a photo, so it is set again before each
        // cell is asked. The "good print" row is undated and passes only because its own format
        // prints no date.
        win->GetOrder()->SetPrintDateFormat(c->date);
        TQzguiVarSizePrintImg* item = cell(step->List(), img, "00");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->hasImageWarning(), c->warning);
        // A warning must also come with words to show. The text is not checked for rows without
        // one.
        if (c->warning)
            EXPECT_FALSE(item->imageWarningText().isEmpty());
    }
}

TEST_F(PrintSelection, ScreenshotOfTheDemonstrationPhotos)
{
    // The build draws the demonstration set beside the test programs.
    QDir demo(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Demo Pictures"));
    // One level of subfolders is read, with the files of each sorted by name.
    QStringList files;
    for (const QString& sub : demo.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(demo.filePath(sub)).entryList({ "*.jpg" }, QDir::Files, QDir::Name))
            files << demo.filePath(sub + QLatin1Char('/') + f);
    // A build without the pictures skips the test instead of failing it.
    if (files.isEmpty())
        GTEST_SKIP() << "no demonstration set at " << demo.path().toStdString();
    for (const QString& f : files)
        addPhoto(std::make_unique<TOrderImageFile>(QStringLiteral("demo:\\") + QFileInfo(f).fileName(), f));
    TCtrlSelectImagePrint* step = open();
    ASSERT_NE(step, nullptr);
    TQzguiVarSizeListViewPrintImgSel* list = step->List();
    // Print two photos; the first stays current with its buttons.
    tap(list, cell(list, photos[1], "00")->FinalViewRect(vrt_Item).center());
    tap(list, cell(list, photos[0], "00")->FinalViewRect(vrt_Item).center());
    // Each try repaints the list before counting, and the picture is grabbed only once no
    // thumbnail is missing; otherwise it could show unfinished cells.
    ASSERT_TRUE(testsupport::waitFor([&] {
        list->viewport()->repaint();
        return list->missingThumbnails() == 0;
    }));
    win->grab().save(ScreenShotPath(QStringLiteral("print_selection")));
    EXPECT_EQ(step->TextSelectImagePrintCount->text(), "2 prints");
}

} // namespace

namespace {

// Adds the way into the image editor to the print fixture. The step, list and photo pointers own
// nothing: they are filled on opening and hold while the window and its order live.
struct PrintSelectionEditor : PrintSelection {
    TCtrlSelectImagePrint* step = nullptr;
    TQzguiVarSizeListViewPrintImgSel* list = nullptr;
    TOrderImageBase* a = nullptr;
    TOrderImageBase* b = nullptr;

    // Two printed photos, the first one current.
    void openWithTwoPrints()
    {
        // Two pictures of different shape, kept in the order a then b, which decides what the
        // editor calls previous and next.
        a = addPhoto(std::make_unique<PatternImage>("demo:\\a.jpg"));
        b = addPhoto(std::make_unique<PatternImage>("demo:\\b.jpg", QSize(400, 600)));
        step = open();
        ASSERT_NE(step, nullptr);
        list = step->List();
        // The third tap goes to a photo that is already printed: it makes that cell current again
        // without removing its print or raising its quantity. Without it the second photo would
        // stay current and the full-screen button would not be on the first.
        for (TOrderImageBase* img : { a, b, a }) {
            TQzguiVarSizePrintImg* c = cell(list, img, "00");
            ASSERT_NE(c, nullptr);
            tap(list, c->FinalViewRect(vrt_Item).center());
        }
        // These are fatal only inside this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_NE(printOf(a), nullptr);
        ASSERT_NE(printOf(b), nullptr);
        ASSERT_TRUE(cell(list, a, "00")->GetCurrent());
    }
    // Computes where the button would be painted, whether or not the cell shows it. A tap there
    // opens the editor only if the photo's cell is current.
    QRectF fullScreenButton(TOrderImageBase* img)
    {
        TQzguiVarSizePrintImg* c = cell(list, img, "00");
        auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
        return TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(
            painter->contentRect(*list, *c, c->FinalViewRect(vrt_Item)));
    }
    // Returns the editor the list has open, so callers check for null. Holding the shared pointer
    // also keeps the editor alive after it closes, which lets a test ask whether it is still
    // opened.
    std::shared_ptr<TCtrlImageEditor> openEditorOn(TOrderImageBase* img)
    {
        tap(list, fullScreenButton(img).center());
        win->RunQueue();
        QCoreApplication::processEvents();
        EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
        return list->imageEditorOpened();
    }
};

TEST_F(PrintSelectionEditor, TheFullScreenButtonEditsThatPrintAndClosingReturnsToTheStep)
{
    ASSERT_NO_FATAL_FAILURE(openWithTwoPrints());
    auto painter = std::static_pointer_cast<TQzguiVarSizeListViewPrintCtrlImg>(list->itemPainter());
    EXPECT_FALSE(painter->buttons(*list, *cell(list, b, "00")).fullScreen) << "only the current cell has the button";
    ShotSave(win.get(), "print_selection_fullscreen_button");

    std::shared_ptr<TCtrlImageEditor> editor = openEditorOn(a);
    ASSERT_NE(editor, nullptr) << "a tap on the button opens the editor";
    EXPECT_TRUE(editor->Opened());
    // The cast to the host interface gives both sides the same pointer type, as the interface part
    // of the step may lie at another address than the step itself.
    EXPECT_EQ(editor->Host(), static_cast<ICtrlImageEditor*>(step));
    EXPECT_EQ(step->getCurrentImage(), a);
    EXPECT_EQ(step->getCurrentImageData(), printOf(a));
    // The first of two prints has nothing before it and one after it.
    EXPECT_FALSE(step->hasPreviousImageData());
    EXPECT_TRUE(step->hasNextImageData());
    ShotSave(win.get(), "print_selection_editor");

    // An effect made in the editor is the order's print.
    auto* sepia = editor->imageEditorImageActionsLayer->findChild<TCtrlImageEditorActionButton*>("actionSepia");
    ASSERT_NE(sepia, nullptr);
    sepia->Click();
    // Read from the order while the editor is still open: the effect is written at once and does
    // not wait for the closing.
    EXPECT_TRUE(printOf(a)->Effects()->Sepia());
    // The editor's next photo is the list's next print, and a quantity
    // raised there counts in the step.
    QTest::mouseClick(editor->imageEditorBtnImgNext, Qt::LeftButton);
    // The step and its list move along with the editor, so the current cell always shows which
    // print is being edited.
    EXPECT_EQ(step->getCurrentImage(), b);
    EXPECT_TRUE(cell(list, b, "00")->GetCurrent());
    EXPECT_FALSE(step->hasNextImageData());
    ASSERT_FALSE(editor->TirageSelList().empty());
    TCtrlImageEditorTirageQty* row = editor->TirageSelList()[0];
    // Makes sure the row has followed the move to the second photo before its "+" is pressed;
    // otherwise the click would raise some other print.
    ASSERT_EQ(row->TirageData(), printOf(b));
    QTest::mouseClick(row->BtnMore(), Qt::LeftButton);
    EXPECT_EQ(printOf(b)->Quantity(), 2);
    // A print without an effects object counts as having no sepia, so both forms are accepted.
    EXPECT_FALSE(printOf(b)->Effects() && printOf(b)->Effects()->Sepia()) << "the other print kept its own effects";

    // Closing returns to the step, usable, on the print edited last.
    EXPECT_TRUE(editor->onActionNextClick(nullptr));
    EXPECT_FALSE(editor->Opened());
    // The step becomes usable only after the queue has run, so the checks below wait for the list.
    ASSERT_TRUE(testsupport::waitFor([&] {
        win->RunQueue();
        return list->isEnabled();
    }));
    // The same step object comes back; it was not built again behind the editor.
    EXPECT_EQ(dynamic_cast<TCtrlSelectImagePrint*>(win->ActiveStep().get()), step);
    EXPECT_TRUE(cell(list, b, "00")->GetCurrent());
    // One print of the first photo and two of the second, the second copy having been added inside
    // the editor.
    EXPECT_EQ(step->TextSelectImagePrintCount->text(), "3 prints");
    EXPECT_TRUE(printOf(a)->Effects()->Sepia()) << "closing keeps the edits";
}

TEST_F(PrintSelectionEditor, LeavingTheStepClosesTheEditorItHosts)
{
    ASSERT_NO_FATAL_FAILURE(openWithTwoPrints());
    // Kept here so that the editor can still be asked after the step that opened it has been left.
    std::shared_ptr<TCtrlImageEditor> editor = openEditorOn(a);
    ASSERT_NE(editor, nullptr);
    win->goWorkflowStep(&S::TCtrlConnec, false, false);
    win->RunQueue();
    EXPECT_FALSE(editor->Opened()) << "the editor does not outlive the list it edits";
}

TEST_F(PrintSelectionEditor, WithoutACurrentPrintTheMovesRaiseAndTheRestAnswersNothing)
{
    // One unprinted photo is enough for open() to find its advice, and with no tap afterwards no
    // cell becomes current.
    addPhoto(std::make_unique<TestImage>("demo:\\a.jpg"));
    step = open();
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->List()->currentPrintItem(), nullptr);
    // Each move names itself in its message, so the exact text also proves that the exception came
    // from that call and not from a deeper one.
    struct Case {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        { "TCtrlSelectImagePrint.setCurrentImageData: no current image", [&] { step->setCurrentImageData(nullptr); } },
        { "TCtrlSelectImagePrint.goNextImageData: no current image", [&] { step->goNextImageData(); } },
        { "TCtrlSelectImagePrint.goPreviousImageData: no current image", [&] { step->goPreviousImageData(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.call();
            // Records the failure and goes on, so the remaining calls are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromLatin1(c.text));
        }
    }
    // Unlike the moves, the questions answer null when there is no current print.
    EXPECT_EQ(step->getCurrentImageData(), nullptr);
    EXPECT_EQ(step->getCurrentImage(), nullptr);
    // With nothing current these notices have nothing to update; the test only requires that they
    // return without raising.
    step->currentImageDataChanged();
    step->currentImageSizeChanged();
    step->currentImageQtyChanged();
    // These answers belong to the step as a host and do not depend on a current print.
    EXPECT_TRUE(step->isPrintMode());
    EXPECT_NE(step->getEditorPanel(), nullptr);
}

} // namespace
