// The image editor popup: the actions the shop's switches offer, the Rotate
// slide's value, Apply Crop undone in one step, crop mode left without a
// change or by a resize, the wheel, the print quantities (a size raised and
// lowered again leaves the order as it was), the columns' paging, the
// preview against the print file, navigation and closing, and screenshots
// of the editor in its modes.
#include "ImageEditorTestWindow.h"
#include "TestSupport.h"

#include "UCtrlImageEditor.h"
#include "UCtrlImageEditorTirageQty.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

// Shared state of the editor tests. A test calls make(), adds photos, then calls open(), because
// the host picks its photo when the editor opens. The raw pointers are set anew by make() and are
// not cleared by TearDown(), so they may be used just between the two.
struct ImageEditor : ::testing::Test {
    std::unique_ptr<ImageEditorWindow> win;
    std::unique_ptr<TestEditorHost> host;
    Tirage2* t1015 = nullptr;
    Tirage2* t1318 = nullptr;
    Tirage2* t2030 = nullptr;
    TTirageProduct* product = nullptr;
    std::shared_ptr<TCtrlImageEditor> editor;

    // Tests call this themselves because the design, the mode and the window size vary. Three
    // sizes are offered, but only 10 x 15 gets a product in the order, so the others start without
    // product or quantity.
    void make(TZebdesign design = zebd_kiosk, bool printMode = true, QSize size = QSize(1280, 800))
    {
        win = std::make_unique<ImageEditorWindow>(design);
        win->resize(size);
        t1015 = win->AddPrint(1, 15, 10, 0, 0, 0.25);
        t1318 = win->AddPrint(2, 18, 13, 0, 0, 0.40);
        t2030 = win->AddPrint(3, 30, 20, 0, 0, 2.00);
        product = win->GetOrder()->TirageProductAdd(t1015, 1);
        TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(win.get())->setCurrentPrintProduct(product);
        host = std::make_unique<TestEditorHost>(win.get(), printMode);
        win->show();
    }
    // The editor was given the host as a raw pointer, so the host goes last. Resetting an empty
    // pointer does nothing, which lets a test call this by hand before the framework does.
    void TearDown() override
    {
        editor.reset();
        win.reset();
        host.reset();
    }
    TOrderImageBase* addPhoto(const QString& id, QSize size = QSize(600, 400))
    {
        auto img = std::make_unique<PatternImage>(id, size);
        // The product may return the image passed in or another one. Ownership is given up only in
        // the first case; otherwise the local image is freed at the end and the returned one is
        // used.
        TOrderImageBase* own = product->ImageUsedAdd(img.get());
        if (own == img.get())
            img.release();
        host->Photos.push_back(own);
        return own;
    }
    // Gives the photo's first print, or null when the photo has no print group or the group is
    // empty. After a duplicate it is still the first print, not the edited one.
    TImageTirageData* printOf(TOrderImageBase* img)
    {
        TImageTirageGroupData* g = win->GetOrder()->ImagesSelectionneesTirageFind(img);
        return g && g->LstFormats().Count() > 0 ? g->LstFormats().Items(0) : nullptr;
    }
    // Reads the print being edited at the moment of the call, so the result changes when a test
    // moves to another photo or size. Do not keep the pointer across such a step.
    TImageEffects* effects() { return host->Current ? host->Current->Effects() : nullptr; }
    // The photo is chosen before the editor is opened on the host. A failed ASSERT leaves just
    // this helper, so callers check HasFatalFailure() before they use the editor.
    void open(int index = 0)
    {
        host->go(index);
        editor = TCtrlImageEditor::Open(win.get(), host.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor->Opened());
        ASSERT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
    }
    // The preview has drawn its picture and placed the print frame.
    void waitPreview()
    {
        // The frame is known once the preview has been painted, so each poll forces a repaint. As
        // an old frame is not empty either, this wait does not show that a later change has been
        // drawn.
        ASSERT_TRUE(testsupport::waitFor([&] {
            editor->imageEditorImageContainer->repaint();
            return !editor->LastImgFrame().isEmpty();
        }));
    }
    QStringList actionNames()
    {
        QStringList names;
        for (TCtrlImageEditorActionBase* a : editor->ActionsList())
            names << a->objectName();
        return names;
    }
    // Plays a press, a move to the midpoint, a move to the end and a release. Positions are
    // rounded to whole pixels, which is why the frame checks allow a difference of 1.
    void drag(QPointF from, QPointF to)
    {
        QWidget* area = editor->imageEditorImageContainer;
        QTest::mousePress(area, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(area, ((from + to) / 2).toPoint());
        QTest::mouseMove(area, to.toPoint());
        QTest::mouseRelease(area, Qt::LeftButton, {}, to.toPoint());
    }
    void wheel(int delta, Qt::KeyboardModifiers mods = {})
    {
        QWidget* area = editor->imageEditorImageContainer;
        const QPointF c = QRectF(area->rect()).center();
        // The wheel event is aimed at the middle of the preview with a vertical angle delta; 120
        // is one notch of a usual mouse wheel. sendEvent delivers it at once, so the effects can
        // be read on return.
        QWheelEvent e(c, area->mapToGlobal(c), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(area, &e);
    }
    // Returns the first row of the size, or null. A duplicated print gives its size a second row,
    // which this does not find.
    TCtrlImageEditorTirageQty* rowOf(Tirage2* t)
    {
        for (TCtrlImageEditorTirageQty* r : editor->TirageSelList())
            if (r->TirageRecord() == t)
                return r;
        return nullptr;
    }
};

// The wanted names are in the order of the editor's list, as the comparison covers the order too.
struct ActionsCase {
    const char* name;
    TZebdesign design;
    bool printMode;
    QStringList featuresOff;
    QStringList want;
};

TEST_F(ImageEditor, TheActionListFollowsTheDesignTheModeAndTheShopsSwitches)
{
    const ActionsCase cases[] = {
        { "PrintEverySwitchOn", zebd_kiosk, true, {},
          { "actionRotate", "actionRotateCrop", "actionFitInFillIn", "actionDuplicateImage", "actionRedEye",
            "actionBlackAndWhite", "actionSepia", "actionRotateFine", "actionBrightness", "actionUndoAll" } },
        { "PrintColourSwitchesOff", zebd_kiosk, true, { "B&W", "Sepia", "Brightness", "FixRedEye" },
          { "actionRotate", "actionRotateCrop", "actionFitInFillIn", "actionDuplicateImage", "actionRotateFine",
            "actionUndoAll" } },
        { "DesignEverySwitchOn", zebd_home, false, {},
          { "actionRotate", "actionBlackAndWhite", "actionSepia", "actionRotateFine", "actionFade",
            "actionBrightness", "actionUndoAll" } },
        { "DesignFadeOff", zebd_home, false, { "Fade" },
          { "actionRotate", "actionBlackAndWhite", "actionSepia", "actionRotateFine", "actionBrightness",
            "actionUndoAll" } },
        { "MobilePrint", zebd_mobile, true, {},
          { "actionFitInFillIn", "actionDuplicateImage", "actionRedEye", "actionBlackAndWhite", "actionSepia",
            "actionRotateFine", "actionBrightness", "actionUndoAll" } },
    };
    for (const ActionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.design, c.printMode);
        // The switches are turned off before the editor opens, so its action list is built with
        // them off.
        for (const QString& f : c.featuresOff)
            win->FeaturesOff << f;
        // In design mode no photo is added, so the editor opens without a picture to edit.
        if (c.printMode)
            addPhoto(QStringLiteral("demo:\\a.jpg"));
        open();
        // open() may have stopped before the editor was usable, so the test must end here and not
        // touch it.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(actionNames(), c.want);
        // Design mode without a frame's picture: everything stays disabled.
        if (!c.printMode) {
            EXPECT_FALSE(editor->ActionRotateFine()->isEnabled());
            EXPECT_FALSE(editor->ActionUndo()->isEnabled());
            EXPECT_TRUE(editor->imageEditorPrintsActions->isHidden());
        }
        // The next make() replaces the window first. The editor has to be gone by then, so the
        // fixture is emptied after each case.
        TearDown();
    }
}

TEST_F(ImageEditor, RotateSlideShowsTheTurnTheOtherWayRound)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    // The slide shows 360 minus the stored angle, so a stored 90 reads 270. One click on more
    // stores 89 and shows 271; two clicks on less then store 91 and show 269.
    printOf(a)->Effects()->SetAngle(90);
    open();
    ASSERT_FALSE(HasFatalFailure());
    TCtrlImageEditorActionSlide* slide = editor->ActionRotateFine();
    ASSERT_NE(slide, nullptr);
    ASSERT_NE(slide->ValuePart(), nullptr);
    EXPECT_EQ(slide->ValuePart()->text(), QStringLiteral("270\u00B0"));
    EXPECT_EQ(slide->Edit(), nullptr);
    // The more button turns towards larger shown values.
    QTest::mouseClick(slide->BtnMore(), Qt::LeftButton);
    EXPECT_EQ(slide->ValuePart()->text(), QStringLiteral("271\u00B0"));
    EXPECT_FLOAT_EQ(effects()->Angle(), 89);
    QTest::mouseClick(slide->BtnLess(), Qt::LeftButton);
    QTest::mouseClick(slide->BtnLess(), Qt::LeftButton);
    EXPECT_EQ(slide->ValuePart()->text(), QStringLiteral("269\u00B0"));
    // The three clicks must each have told the host of a change; further notices are allowed.
    EXPECT_GE(host->SizeChanges, 3);
}

TEST_F(ImageEditor, ApplyCropThenUndoRestoresThePlacementInOneStep)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    // An earlier edit that must survive the crop's undo.
    wheel(120);
    // The list of operations is copied here, after the wheel step, to compare it entry by entry
    // once the crop has been undone.
    const std::vector<TImageEffectOpItem> before = effects()->Operations();
    const float zoomBefore = effects()->Zoom();
    EXPECT_FALSE(editor->InCropMode());

    const QRectF f = editor->LastImgFrame();
    // A drag that starts on the frame's corner begins a crop. Moving the corner in by a quarter of
    // each side leaves a frame of three quarters the width and height.
    drag(f.topLeft(), f.topLeft() + QPointF(f.width() / 4, f.height() / 4));
    ASSERT_TRUE(editor->InCropMode());
    EXPECT_TRUE(editor->InCropActivity());
    EXPECT_TRUE(editor->ActionApplyCrop()->isVisibleTo(win.get()));
    // Crop mode hides the navigation and the print rows, so the photo or size cannot be changed
    // through them halfway through a crop.
    EXPECT_FALSE(editor->imageEditorBtnImgNext->isVisibleTo(win.get()));
    EXPECT_FALSE(editor->imageEditorPrintsActions->isVisibleTo(win.get()));
    EXPECT_TRUE(editor->ActionUndo()->isEnabled());
    // The crop frame keeps the print's ratio and its bottom-right corner.
    const QRectF crop = editor->LastImgFrame();
    EXPECT_NEAR(crop.width() / crop.height(), f.width() / f.height(), 0.02);
    EXPECT_NEAR(crop.right(), f.right(), 1);
    EXPECT_NEAR(crop.bottom(), f.bottom(), 1);
    ShotSave(win.get(), "imgedit_crop_mode");

    QTest::mouseClick(editor->ActionApplyCrop(), Qt::LeftButton);
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_TRUE(editor->imageEditorBtnImgNext->isVisibleTo(win.get()));
    // The remaining three quarters are enlarged to fill the frame, so the zoom grows by 4/3: from
    // 1.05 after the one wheel step to about 1.40.
    EXPECT_NEAR(effects()->Zoom(), zoomBefore * 4.0 / 3.0, 0.02);
    EXPECT_NE(effects()->Operations(), before);

    QTest::mouseClick(editor->ActionUndo(), Qt::LeftButton);
    // Whatever the crop added to the list goes with one click, and the wheel's zoom stays. Two
    // recorded steps for one crop would fail here.
    EXPECT_EQ(effects()->Operations(), before);
    EXPECT_FLOAT_EQ(effects()->Zoom(), zoomBefore);
    (void)a;
}

TEST_F(ImageEditor, CropModeLeftUntouchedOrByAResizeChangesNothing)
{
    make();
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TImageEffectOpItem> before = effects()->Operations();
    const QRectF f = editor->LastImgFrame();

    // Entering and leaving without moving the frame must not record an operation, or Undo would
    // have a step with no visible effect.
    editor->cropModeStart();
    ASSERT_TRUE(editor->InCropMode());
    editor->cropModeLeave();
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_EQ(effects()->Operations(), before);

    // A crop under way is dropped by a resize of the window.
    drag(f.bottomRight(), f.bottomRight() - QPointF(100, 100));
    ASSERT_TRUE(editor->InCropMode());
    win->resize(1200, 760);
    // The editor may react to the resize after the call has returned, so the end of crop mode is
    // waited for.
    ASSERT_TRUE(testsupport::waitFor([&] { return !editor->InCropMode(); }));
    EXPECT_EQ(effects()->Operations(), before);

    // Undo in crop mode cancels the crop.
    waitPreview();
    // The resize moved the frame, so its corners are read again. A drag from the old corner could
    // miss and move the picture instead.
    const QRectF g = editor->LastImgFrame();
    drag(g.topRight(), g.topRight() + QPointF(-60, 60));
    ASSERT_TRUE(editor->InCropMode());
    QTest::mouseClick(editor->ActionUndo(), Qt::LeftButton);
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_EQ(effects()->Operations(), before);
}

TEST_F(ImageEditor, PictureDragWheelAndShiftWheel)
{
    make();
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    wheel(120);
    EXPECT_NEAR(effects()->Zoom(), 1.05, 1e-4);
    wheel(120);
    wheel(-120);
    // One notch up gives 1.05, and a further notch up and one down cancel out. The small tolerance
    // allows for float rounding.
    EXPECT_NEAR(effects()->Zoom(), 1.05, 1e-4);
    wheel(-120, Qt::ShiftModifier);
    // With Shift or Ctrl held the wheel turns the picture by one degree a notch. One step down
    // from 0 wraps to 359, and one step up comes back to 0, not 360.
    EXPECT_FLOAT_EQ(effects()->Angle(), 359);
    wheel(120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(effects()->Angle(), 0);

    // A drag inside the frame moves the picture (a zoomed picture has room).
    const QRectF f = editor->LastImgFrame();
    const QPointF c = f.center();
    // The drag starts at the centre, away from the corners that would start a crop, and a move to
    // the right must give a positive offset.
    drag(c, c + QPointF(10, 0));
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_GT(effects()->Offset().x(), 0);
    EXPECT_TRUE(win->GetOrder()->Dirty());
}

TEST_F(ImageEditor, ASizeRaisedAndLoweredAgainLeavesTheOrderAsItWas)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    addPhoto(QStringLiteral("demo:\\b.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    // The edited size first, then the other offered sizes.
    ASSERT_EQ(editor->TirageSelList().size(), 3u);
    EXPECT_EQ(editor->TirageSelList()[0]->TirageRecord(), t1015);
    // The first row is tied to the very print being edited, not just to its size.
    EXPECT_EQ(editor->TirageSelList()[0]->TirageData(), printOf(a));
    TCtrlImageEditorTirageQty* row = rowOf(t1318);
    ASSERT_NE(row, nullptr);
    // The size is offered without a product, so its quantity is zero and cannot be lowered.
    EXPECT_EQ(row->Product(), nullptr);
    EXPECT_FALSE(row->BtnLess()->isEnabled());
    // The count is taken before the click, because raising the quantity adds a product that must
    // be gone again after closing.
    const int productsBefore = win->GetOrder()->TirageProducts().Count();

    QTest::mouseClick(row->BtnMore(), Qt::LeftButton);
    ASSERT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
    ASSERT_NE(row->Product(), nullptr);
    EXPECT_EQ(row->Qty(), 1);
    EXPECT_EQ(row->Edit()->text(), QStringLiteral("1"));
    EXPECT_TRUE(row->BtnLess()->isEnabled());
    EXPECT_EQ(win->GetOrder()->TirageProducts().Count(), productsBefore + 1);
    // The size's print became the edited one.
    EXPECT_EQ(host->Current, row->TirageData());
    EXPECT_GE(host->QtyChanges, 1);

    QTest::mouseClick(row->BtnLess(), Qt::LeftButton);
    EXPECT_EQ(row->Qty(), 0);
    // Kept while the row lives...
    EXPECT_NE(row->TirageData(), nullptr);
    // ...and taken out with its product when the editor closes.
    editor->Close();
    EXPECT_FALSE(editor->Opened());
    EXPECT_EQ(win->GetOrder()->TirageProducts().Count(), productsBefore);
    EXPECT_EQ(win->GetOrder()->TirageProductFind(t1318), nullptr);
    EXPECT_NE(printOf(a), nullptr);
    // The host does not keep the print that went.
    EXPECT_EQ(host->Current, printOf(a));
    EXPECT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
}

TEST_F(ImageEditor, TypedQuantitiesOutOfRangeMarkTheFieldAndChangeNothing)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    TCtrlImageEditorTirageQty* row = editor->TirageSelList()[0];
    // The quantity expected after each text is the last accepted one. The three refused texts
    // leave the starting 1, so the valid 9999 has to come last.
    const struct {
        const char* text;
        const char* hint;
        int qty;
    } cases[] = {
        { "10000", "Maximum value is 9999", 1 },
        { "-1", "Minimum value is 0", 1 },
        { "x", "'x' is not a valid integer value", 1 },
        { "9999", "", 9999 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        row->Edit()->setText(QString::fromLatin1(c.text));
        // The handlers are called directly: this one checks the text as it is typed and sets the
        // hint, and editChange() below ends the entry.
        row->editChangeTracking();
        // An accepted text must also clear the hint that the refused text before it left behind.
        EXPECT_EQ(row->Edit()->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(printOf(a)->Quantity(), c.qty);
        row->editChange();
    }
    // 9999 is the upper limit, so the quantity cannot be raised past it by button either.
    EXPECT_FALSE(row->BtnMore()->isEnabled());
    EXPECT_EQ(row->Edit()->text(), QStringLiteral("9999"));
}

TEST_F(ImageEditor, ShortColumnsPageAndCycleBackToTheFirstPage)
{
    // The window is 160 pixels lower than in the other tests, too low for the action column, which
    // is what brings up the paging button.
    make(zebd_kiosk, true, QSize(1280, 640));
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(editor->imageEditorBtnMoreActions->isVisibleTo(win.get()));
    // The index of the next page's first action must be above 0, or paging would stay on the same
    // actions.
    const int next = editor->ActionsLeftNextIdx();
    ASSERT_GT(next, 0);
    QStringList seen;
    // Collects the names seen on each page until the whole list has been shown. The limit of ten
    // clicks turns paging that never gets there into a failed check and not an endless loop.
    for (int click = 0; click < 10 && seen.size() < int(editor->ActionsList().size()); ++click) {
        for (TCtrlImageEditorActionBase* a : editor->ActionsList())
            if (a->isVisibleTo(win.get()) && !seen.contains(a->objectName()))
                seen << a->objectName();
        QTest::mouseClick(editor->imageEditorBtnMoreActions, Qt::LeftButton);
    }
    EXPECT_EQ(seen.size(), int(editor->ActionsList().size()));
    for (int click = 0; click < 10 && editor->ActionsLeftIdx() != 0; ++click)
        QTest::mouseClick(editor->imageEditorBtnMoreActions, Qt::LeftButton);
    // Paging on from any page must come round to index 0, as the button goes in one direction.
    EXPECT_EQ(editor->ActionsLeftIdx(), 0);

    // The sizes page too, and a page index left from a longer list starts
    // again from the first row on the next photo.
    if (editor->imageEditorBtnMoreSizes->isVisibleTo(win.get())) {
        QTest::mouseClick(editor->imageEditorBtnMoreSizes, Qt::LeftButton);
        EXPECT_GT(editor->TirageSelIdx(), 0);
    }
}

TEST_F(ImageEditor, NavigationBreadcrumbAndClosing)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    TOrderImageBase* b = addPhoto(QStringLiteral("demo:\\b.jpg"));
    // The breadcrumb is switched on first, so that hiding it on opening and bringing it back on
    // closing can both be seen.
    win->setWorkflowBreadCrumbVisible(true);
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(win->getWorkflowBreadCrumbVisible());
    EXPECT_EQ(editor->topBarTitle(), QStringLiteral("Edit Photo"));
    EXPECT_FALSE(editor->imageEditorBtnImgPrev->isEnabled());
    EXPECT_TRUE(editor->imageEditorBtnImgNext->isEnabled());
    QTest::mouseClick(editor->imageEditorBtnImgNext, Qt::LeftButton);
    EXPECT_EQ(host->getCurrentImage(), b);
    EXPECT_EQ(host->Current, printOf(b));
    // On the second of two photos Next is off and Previous is on, the reverse of the first photo;
    // navigation does not wrap round.
    EXPECT_FALSE(editor->imageEditorBtnImgNext->isEnabled());
    EXPECT_TRUE(editor->imageEditorBtnImgPrev->isEnabled());
    // The rows follow the photo: the first one must now hold the print of b, or quantities would
    // be changed on the photo just left.
    EXPECT_EQ(editor->TirageSelList()[0]->TirageData(), printOf(b));

    // A click beside the picture does not close the editor.
    editor->OnBackgroundClick();
    EXPECT_TRUE(editor->Opened());
    // The main window's Next ends the editing.
    EXPECT_TRUE(editor->hasActionNext());
    // The click is reported as handled, and it closes the editor.
    EXPECT_TRUE(editor->onActionNextClick(nullptr));
    EXPECT_FALSE(editor->Opened());
    EXPECT_TRUE(win->getWorkflowBreadCrumbVisible());
    (void)a;
}

TEST_F(ImageEditor, FiltersAndUndoAll)
{
    make();
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    // Finds a button by its object name and clicks it. The ASSERT leaves just the lambda, so a
    // missing button fails the test but the steps after the call still run.
    const auto click = [&](const char* name) {
        auto* w = editor->imageEditorImageActionsLayer->findChild<TCtrlImageEditorActionButton*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        w->Click();
    };
    // An unedited photo cannot be duplicated; the same button is checked again after the edits
    // below, when it must be enabled.
    EXPECT_FALSE(editor->ActionDuplicate()->isEnabled());
    click("actionBlackAndWhite");
    click("actionSepia");
    // Sepia replaces black and white, so the two filters are never on together here. A second
    // click on the same filter turns it off.
    EXPECT_TRUE(effects()->Sepia());
    EXPECT_FALSE(effects()->BlackAndWhite());
    click("actionSepia");
    EXPECT_FALSE(effects()->Sepia());
    click("actionRedEye");
    EXPECT_TRUE(effects()->RedEyes());
    EXPECT_EQ(editor->ActionRedEye()->TextPart()->text(), QStringLiteral("Fix Red Eye (ON)"));
    // Brightness typed with its unit.
    TCtrlImageEditorActionSlide* br = editor->ActionBrightness();
    // The unit is accepted as part of the typed text, since the field itself shows its value with
    // one.
    br->Edit()->setText(QStringLiteral("45%"));
    br->editChangeTracking();
    EXPECT_FLOAT_EQ(effects()->Brightness(), 45);
    br->Edit()->setText(QStringLiteral("-101"));
    br->editChangeTracking();
    EXPECT_EQ(br->Edit()->toolTip(), QStringLiteral("Minimum value is -100"));
    // The refused -101 leaves the brightness at the last good value, 45.
    EXPECT_FLOAT_EQ(effects()->Brightness(), 45);
    // Ending the entry puts the kept value back into the field, so the refused text does not stay
    // on screen.
    br->editChange();
    EXPECT_EQ(br->Edit()->text(), QStringLiteral("45%"));
    EXPECT_TRUE(editor->ActionUndoAll()->isEnabled());
    EXPECT_TRUE(editor->ActionDuplicate()->isEnabled());
    click("actionUndoAll");
    // Undo All drops the filters, red eye and brightness together, and the brightness field has to
    // follow back to 0%.
    EXPECT_TRUE(effects()->isEmpty());
    EXPECT_FALSE(editor->ActionUndoAll()->isEnabled());
    EXPECT_EQ(br->Edit()->text(), QStringLiteral("0%"));
}

TEST_F(ImageEditor, DuplicateImageEditsTheNewPrint)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    TImageTirageData* first = printOf(a);
    // The photo is turned first because duplicating is disabled while it has no edits.
    editor->actionRotate();
    editor->ActionDuplicate()->Click();
    ASSERT_TRUE(win->Errors.isEmpty()) << win->Errors.join('\n').toStdString();
    TImageTirageGroupData* g = win->GetOrder()->ImagesSelectionneesTirageFind(a);
    ASSERT_EQ(g->LstFormats().Count(), 2);
    EXPECT_NE(host->Current, first);
    // The copy is added after the original, and the editor goes on with the copy, so further edits
    // leave the first print alone.
    EXPECT_EQ(host->Current, g->LstFormats().Items(1));
    // One row more for the size.
    int rows1015 = 0;
    for (TCtrlImageEditorTirageQty* r : editor->TirageSelList())
        rows1015 += r->TirageRecord() == t1015 ? 1 : 0;
    // Rows stand for prints, not sizes: two prints of 10 x 15 need two rows with quantities of
    // their own.
    EXPECT_EQ(rows1015, 2);
}

// The print file of an edited photo shows what the editor showed.
TEST_F(ImageEditor, ThePrintFileMatchesThePreview)
{
    make();
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    win->GetOrder()->SetTempPath(dir.path());
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    const QRectF f = editor->LastImgFrame();
    // The crop, the fine turn and the sepia filter bring placement, rotation and colour into the
    // comparison together.
    drag(f.bottomRight(), f.bottomRight() - QPointF(f.width() / 3, f.height() / 3));
    QTest::mouseClick(editor->ActionApplyCrop(), Qt::LeftButton);
    editor->actionRotateFine(-10);
    auto* sepia = editor->imageEditorImageActionsLayer->findChild<TCtrlImageEditorActionButton*>("actionSepia");
    ASSERT_NE(sepia, nullptr);
    sepia->Click();
    ASSERT_TRUE(effects()->Sepia());
    // The preview's bitmap is made again from the new effects.
    editor->ImgTimerInvalidateImgTimer();
    // The print is kept in a variable because the wait and the print file below must both use the
    // same one.
    TImageTirageData* data = printOf(a);
    ASSERT_TRUE(testsupport::waitFor([&] {
        editor->imageEditorImageContainer->repaint();
        // The bitmap's bound is the longer side of the preview area less the frame space, rounded.
        // The wait asks the cache for that size and repaints at each poll until the bitmap is
        // loaded.
        const int n = int(std::lround(std::max(editor->imageEditorImageContainer->width(),
                                               editor->imageEditorImageContainer->height())
                                      - ImageEditorConst::FrameSpace));
        IOrderBitmapRef bmp = win->Cache.Access(data, n, n, TOrderBitmapMode::obm_sizeMaxNoRender);
        return bmp && bmp->IsBitmapLoaded();
    }));
    // One more repaint draws the bitmap that has just finished loading; the grab would otherwise
    // risk an earlier picture.
    editor->imageEditorImageContainer->repaint();
    // Four pixels are taken off each side so that the edge of the frame does not enter the
    // comparison.
    const QRect frame = editor->LastImgFrame().toAlignedRect().adjusted(4, 4, -4, -4);
    const QImage shot = editor->imageEditorImageContainer->grab(frame).toImage();

    const QString path = data->ImageTransfo(win.get(), false);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    QImage print(path);
    ASSERT_FALSE(print.isNull());
    // Takes about the same border off the print, converted to its own pixels: a frame 600 wide and
    // a print 1800 wide give 12. At least one pixel is cut even from a small print.
    const int cut = std::max(1, print.width() * 4 / frame.width());
    print = print.copy(print.rect().adjusted(cut, cut, -cut, -cut));

    // Both pictures are brought to the same 30 x 20 pixels, which lines them up and evens out fine
    // differences from scaling. The 3:2 shape is that of the 10 x 15 print lying flat.
    const QSize low(30, 20);
    const QImage x = shot.scaled(low, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = print.scaled(low, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < low.height(); ++j)
        for (int i = 0; i < low.width(); ++i) {
            const QColor p = x.pixelColor(i, j);
            const QColor q = y.pixelColor(i, j);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    // The sum is divided by 3 channels times 600 pixels, so a total of 18000 gives a mean of 10,
    // which is below the limit of 12.
    const double mean = sum / (3.0 * low.width() * low.height());
    x.save(ScreenShotPath(QStringLiteral("imgedit_preview_low")));
    y.save(ScreenShotPath(QStringLiteral("imgedit_print_low")));
    EXPECT_LT(mean, 12.0) << "mean difference per channel";
    // The measure tells pictures apart: the print turned upside down is far
    // from the preview.
    const QImage turned = y.mirrored(true, true);
    double far = 0;
    for (int j = 0; j < low.height(); ++j)
        for (int i = 0; i < low.width(); ++i) {
            const QColor p = x.pixelColor(i, j);
            const QColor q = turned.pixelColor(i, j);
            far += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    // The bound grows with the measured difference: a mean of 5 asks for more than 20 from the
    // turned picture.
    EXPECT_GT(far / (3.0 * low.width() * low.height()), 2 * mean + 10);
}

TEST_F(ImageEditor, ScreenshotsOfTheEditor)
{
    make();
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    addPhoto(QStringLiteral("demo:\\b.jpg"), QSize(400, 600));
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    ShotSave(win.get(), "imgedit_normal");
    QTest::mouseClick(editor->imageEditorBtnImgNext, Qt::LeftButton);
    // The old landscape frame is not empty, so waitPreview() would return at once. Waiting for a
    // frame taller than wide shows that the portrait photo has been laid out.
    ASSERT_TRUE(testsupport::waitFor([&] {
        editor->imageEditorImageContainer->repaint();
        return editor->LastImgFrame().height() > editor->LastImgFrame().width();
    }));
    ShotSave(win.get(), "imgedit_portrait");
    const QRectF f = editor->LastImgFrame();
    // The screenshot needs a crop under way, so the drag starts on a corner and is not applied.
    drag(f.topLeft(), f.topLeft() + QPointF(50, 80));
    ASSERT_TRUE(editor->InCropMode());
    ShotSave(win.get(), "imgedit_crop_portrait");
    editor->sidePanelsHide();
    ShotSave(win.get(), "imgedit_columns_hidden");
}

} // namespace

namespace {

TEST_F(ImageEditor, SizesListTheEditedOneThenThePhotosThenTheVisitsThenTheOrdersThenTheRest)
{
    make();
    // These sizes are added before the editor opens, since the rows are built from what the window
    // offers by then.
    Tirage2* t4060 = win->AddPrint(4, 60, 40, 0, 0, 9.00);
    Tirage2* t5070 = win->AddPrint(5, 70, 50, 0, 0, 12.00);
    TOrderImageBase* a = addPhoto(QStringLiteral("demo:\\a.jpg"));
    TOrderImageBase* b = addPhoto(QStringLiteral("demo:\\b.jpg"));
    // The photo is also printed in 20 x 30 (a product outside this visit's
    // list); the visit has a 13 x 18 product; another photo is in 40 x 60.
    TTirageProduct* p2030 = win->GetOrder()->TirageProductAdd(t2030, 1);
    p2030->ImageUsedAdd(a);
    auto print = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(win.get());
    TTirageProduct* p1318 = win->GetOrder()->TirageProductAdd(t1318, 1);
    // Of the products added here, only 13 x 18 joins the visit's list. The other two are in the
    // order alone, which is what separates the visit's rank from the order's.
    print->currentPrintProductList()->Add(p1318);
    TTirageProduct* p4060 = win->GetOrder()->TirageProductAdd(t4060, 1);
    p4060->ImageUsedAdd(b);
    open();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<Tirage2*> order;
    for (TCtrlImageEditorTirageQty* r : editor->TirageSelList())
        order.push_back(r->TirageRecord());
    // The sizes were added as 10 x 15, 13 x 18, 20 x 30, 40 x 60, 50 x 70. Having 20 x 30 before
    // 13 x 18 shows that the photo's own prints outrank the order in which sizes were added.
    EXPECT_EQ(order, (std::vector<Tirage2*> { t1015, t2030, t1318, t4060, t5070 }));
    EXPECT_EQ(editor->TirageSelList()[1]->Qty(), 1);
    EXPECT_EQ(editor->TirageSelList()[2]->Product(), p1318);
    EXPECT_EQ(editor->TirageSelList()[3]->Product(), p4060);
    // The 40 x 60 product belongs to the order through photo b. Its row has the product, but no
    // print of the photo being edited.
    EXPECT_EQ(editor->TirageSelList()[3]->TirageData(), nullptr);
    EXPECT_EQ(editor->TirageSelList()[4]->Product(), nullptr);
    // Entering a row of another size edits that size's print (its own crop).
    TCtrlImageEditorTirageQty* r2030 = editor->TirageSelList()[1];
    r2030->Edit()->setFocus();
    QApplication::processEvents();
    // The selection is called directly, so the check does not depend on the test window really
    // getting the keyboard focus.
    r2030->sizeSelect();
    EXPECT_EQ(host->Current, r2030->TirageData());
    EXPECT_EQ(r2030->TirageData()->Product(), p2030);
}

TEST_F(ImageEditor, MobileDesignHasFloatingButtonsAndCropsOnlyThroughItsCropButton)
{
    make(zebd_mobile);
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(editor->ButtonimageEditorMobileRotate, nullptr);
    ASSERT_NE(editor->ButtonimageEditorMobileCrop, nullptr);
    ASSERT_NE(editor->ButtonimageEditorMobileMoreTools, nullptr);
    ASSERT_NE(editor->ButtonimageEditorMobileAddPrint, nullptr);
    ASSERT_NE(editor->ButtonimageEditorMobileRotateCrop, nullptr);
    // With a host in print mode this button is not created, so code that uses the pointer has to
    // expect null.
    EXPECT_EQ(editor->ButtonimageEditorMobileChangeImage, nullptr);
    EXPECT_EQ(editor->imageEditorMobileBtnBarCont->width(), 340);
    EXPECT_FALSE(editor->imageEditorActionsLayer->isVisibleTo(win.get()));
    // The corner handles are hidden until crop mode begins; they are checked again once the Crop
    // button has been pressed.
    EXPECT_FALSE(editor->imageEditorImageCornerLeftTop->isVisibleTo(win.get()));
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    ShotSave(win.get(), "imgedit_mobile");

    // A press on a corner outside crop mode moves the (zoomed) picture.
    wheel(120);
    const QRectF f = editor->LastImgFrame();
    // The press is three pixels inside the corner. In this design it must be taken as a move of
    // the picture, so the offset grows and no crop starts.
    drag(f.topLeft() + QPointF(3, 3), f.topLeft() + QPointF(13, 3));
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_GT(effects()->Offset().x(), 0);

    // The Crop button enters crop mode and leaves it unchanged.
    const std::vector<TImageEffectOpItem> before = effects()->Operations();
    QTest::mouseClick(editor->ButtonimageEditorMobileCrop, Qt::LeftButton);
    EXPECT_TRUE(editor->InCropMode());
    EXPECT_TRUE(editor->imageEditorImageCornerLeftTop->isVisibleTo(win.get()));
    ShotSave(win.get(), "imgedit_mobile_crop");
    // The same button leaves crop mode again, and with the frame untouched no operation is
    // recorded.
    QTest::mouseClick(editor->ButtonimageEditorMobileCrop, Qt::LeftButton);
    EXPECT_FALSE(editor->InCropMode());
    EXPECT_EQ(effects()->Operations(), before);

    // More Tools opens the action column; a press on the picture closes it.
    QTest::mouseClick(editor->ButtonimageEditorMobileMoreTools, Qt::LeftButton);
    EXPECT_TRUE(editor->imageEditorActionsLayerLeft->isVisibleTo(win.get()));
    ShotSave(win.get(), "imgedit_mobile_tools");
    // The press goes straight to the editor's pointer handlers at the middle of the frame, and the
    // release follows so that no drag stays open.
    editor->pointerDown(editor->LastImgFrame().center());
    editor->pointerUp();
    EXPECT_FALSE(editor->imageEditorActionsLayerLeft->isVisibleTo(win.get()));

    // Rotate Crop outside crop mode turns the print frame.
    QTest::mouseClick(editor->ButtonimageEditorMobileRotateCrop, Qt::LeftButton);
    // Outside crop mode the turn is stored in the effects at once; within it, the turn waits for
    // Apply Crop.
    EXPECT_TRUE(effects()->RotateFrame());
}

TEST_F(ImageEditor, RotateCropInCropModeTurnsTheCropFrameAndApplyingSetsTheFrameOrientation)
{
    make();
    addPhoto(QStringLiteral("demo:\\a.jpg"));
    open();
    ASSERT_FALSE(HasFatalFailure());
    waitPreview();
    ASSERT_FALSE(HasFatalFailure());
    const QRectF f = editor->LastImgFrame();
    // Halving the frame leaves room to turn it within the picture without having to shrink it.
    drag(f.bottomRight(), f.bottomRight() - QPointF(f.width() / 2, f.height() / 2));
    ASSERT_TRUE(editor->InCropMode());
    const QRectF crop = editor->LastImgFrame();
    editor->ActionRotateCrop()->Click();
    const QRectF turned = editor->LastImgFrame();
    EXPECT_GT(turned.height(), turned.width());
    // The turn swaps the sides about the same centre: a crop of 300 x 200 becomes 200 x 300. The
    // tolerance of one pixel covers rounding.
    EXPECT_NEAR(turned.width(), crop.height(), 1);
    EXPECT_NEAR(turned.center().x(), crop.center().x(), 1);
    // Until the crop is applied the turn belongs to the crop frame alone, and the print's stored
    // orientation stays as it was.
    EXPECT_FALSE(effects()->RotateFrame());
    editor->ActionApplyCrop()->Click();
    EXPECT_TRUE(effects()->RotateFrame());
    EXPECT_FALSE(editor->InCropMode());
    // One Undo takes the whole crop back, the orientation with it.
    editor->ActionUndo()->Click();
    EXPECT_FALSE(effects()->RotateFrame());
    // The crop was the first edit here, so after one Undo the effects must be empty, with neither
    // zoom nor offset left over.
    EXPECT_TRUE(effects()->isEmpty());
}

} // namespace
