// The print selection of the running kiosk, on the demonstration shop over
// the lab simulator: its view-options button regroups the photos (by date,
// folder or file name) through the "Sort photos by:" popup and brings a
// date into view through the "Go to Date:" popup; the crop check after it
// shows every print whole.
#include "BookRoadSupport.h"
#include "PrintListSupport.h"
#include "SendRoadSupport.h"

#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlImageEditor.h"
#include "UCtrlPrintCropCheck.h"
#include "UCtrlSelectImagePrint.h"
#include "UQzguiTouchScroll.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UWorkflowDataProductPrint.h"
#include "UZebguiViewOptions.h"

#include <QPointer>
#include <QScrollBar>
#include <QScroller>

#include <algorithm>
#include <functional>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class PrintSelectionRoadTest : public bookroad::DemoShopTest {
protected:
    // The print selection of the first choices, its help closed.
    void selectionOpen(SendNavi& w, TCtrlSelectImagePrint*& step)
    {
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
        ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
        if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(ok, Qt::LeftButton);
        step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
        ASSERT_NE(step, nullptr);
    }
    // The photos fed and laid out, no popup open, nothing pending.
    static bool laidOut(SendNavi& w, const QPointer<TQzguiVarSizeListViewPrintImgSel>& list)
    {
        return list && list->RootFolder() && list->RootFolder()->GetCount() > 0 && !list->isFeedInProgress()
            && !list->isLayoutPending() && !list->RootFolder()->isSizeToCalc() && w.Popups().Count() == 0
            && bookroad::settled(w);
    }
    // The photos without a print wholly on screen, as painted, top first.
    static std::vector<TQzguiVarSizePrintImg*> unprintedOnScreen(TQzguiVarSizeListViewPrintImgSel* list)
    {
        std::vector<TQzguiVarSizePrintImg*> cells;
        list->viewport()->repaint();
        const QRectF view(QPointF(0, 0), QSizeF(list->viewport()->size()));
        for (const IQzguiVarSizeItemBase& e : list->paintedElements())
            if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->IsFirst() && !c->TirageData()
                && view.contains(list->contentToViewport(c->FinalViewRect(vrt_Item))))
                cells.push_back(c);
        std::stable_sort(cells.begin(), cells.end(), [](auto* a, auto* b) {
            return a->FinalViewRect(vrt_Item).top() < b->FinalViewRect(vrt_Item).top();
        });
        return cells;
    }
};

TEST_F(PrintSelectionRoadTest, TheViewOptionsRegroupThePhotosAndGoToADate)
{
    SendNavi w(fCfg.get(), World());
    // Prints of the first of each choice, from the demonstration photos.
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    ASSERT_EQ(src->ImageGroupBy(), psgb_date);
    // The photos in their date folders, laid out.
    ASSERT_TRUE(waitFor([&] { return laidOut(w, list); }, 60000)) << shown(w);
    EXPECT_FALSE(list->RootFolder()->GetItem(0)->FinalViewRect(vrt_FolderStart).isEmpty());

    // The button leads the bottom bar.
    auto* options = step->selectImagePrintBtnBar->findChild<TViewOptionsButton*>(QStringLiteral("ButtonViewOptions"));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    EXPECT_EQ(options, step->ViewOptionsButton());
    EXPECT_LE(options->geometry().bottom(), step->selectImagePrintBtnBar->height()) << "the button fits its bar";
    auto item = [&](TViewOptionsItem which) { return bookroad::viewOption(options, which); };
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(options->PopupOpen());
    for (TViewOptionsItem i : { voi_changeView, voi_showFileNames, voi_gotoDate })
        EXPECT_TRUE(item(i) && item(i)->isVisible()) << int(i);
    w.grab().save(QStringLiteral("/tmp/shots/app_print_selection_options.png"));

    // Go to Date: the oldest date on screen becomes the list's current folder.
    QTest::mouseClick(item(voi_gotoDate), Qt::LeftButton);
    TQzguiVarSizeImgFolderDate* oldest = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::goToDateTouchOldest(
        w, list->RootFolder(), QStringLiteral("/tmp/shots/app_print_selection_go_to_date.png"), oldest));
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); }));
    ASSERT_TRUE(list->Current());
    EXPECT_EQ(list->Current()->GetData(), static_cast<void*>(oldest));

    // Change View, then each of the three groupings in turn.
    struct Case {
        TTileButton* TCtrlPopupImageSort::*tile;
        TPhotoSourceGroupBy groupBy;
        const char* shot;
    };
    const Case cases[] = { { &TCtrlPopupImageSort::ButtonPhotoViewFolder, psgb_folder, "folder" },
                           { &TCtrlPopupImageSort::ButtonPhotoViewFilename, psgb_filename, "filename" },
                           { &TCtrlPopupImageSort::ButtonPhotoViewDate, psgb_date, "date" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        QTest::mouseClick(options, Qt::LeftButton);
        QTest::mouseClick(item(voi_changeView), Qt::LeftButton);
        TCtrlPopupImageSort* sort = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sort = dynamic_cast<TCtrlPopupImageSort*>(w.popupShownGet(0).get());
            return sort && sort->*c.tile && (sort->*c.tile)->isVisible();
        })) << shown(w);
        if (c.groupBy == psgb_folder)
            w.grab().save(QStringLiteral("/tmp/shots/app_print_selection_sort.png"));
        QTest::mouseClick(sort->*c.tile, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr; })) << "the popup closes";
        EXPECT_EQ(src->ImageGroupBy(), c.groupBy);
        ASSERT_TRUE(waitFor([&] {
            return list && list->GroupBy() == c.groupBy && !list->isFeedInProgress() && bookroad::settled(w);
        }, 30000));
        QTest::mouseClick(options, Qt::LeftButton);
        EXPECT_EQ(item(voi_gotoDate)->isVisible(), c.groupBy == psgb_date);
        options->ClosePopup();
        w.grab().save(QStringLiteral("/tmp/shots/app_print_selection_by_%1.png").arg(QLatin1String(c.shot)));
    }
}

// A tap on a photo orders its print and leaves the list where it is: the
// next tap lands on the photo the customer aims at. (Each tap used to scroll
// the tapped row towards the top.) The list may move only as far as it takes
// to show the tapped photo whole once its print's bars are added.
TEST_F(PrintSelectionRoadTest, ATapOnAPhotoLeavesTheListWhereItIs)
{
    SendNavi w(fCfg.get(), World());
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto laidOut = [&] { return PrintSelectionRoadTest::laidOut(w, list); };
    ASSERT_TRUE(waitFor(laidOut, 60000)) << shown(w);
    // Somewhere in the middle of the photos.
    const int range = list->verticalScrollBar()->maximum();
    ASSERT_GT(range, list->viewport()->height()) << "the demonstration photos fill more than a screen";
    list->verticalScrollBar()->setValue(range / 2);
    auto wholeOnScreen = [&] { return unprintedOnScreen(list); };
    ASSERT_TRUE(waitFor([&] { return laidOut() && wholeOnScreen().size() >= 2; }, 30000)) << shown(w);
    // The lowest photo wholly shown, then the highest one.
    for (const bool lowest : { true, false }) {
        SCOPED_TRACE(lowest ? "the lowest photo on screen" : "the highest photo on screen");
        const std::vector<TQzguiVarSizePrintImg*> cells = wholeOnScreen();
        ASSERT_FALSE(cells.empty());
        TQzguiVarSizePrintImg* cell = lowest ? cells.back() : cells.front();
        TOrderImageBase* photo = cell->Image();
        const int before = list->verticalScrollBar()->value();
        const QPoint at = list->contentToViewport(cell->FinalViewRect(vrt_Item)).center().toPoint();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitFor([&] { return laidOut() && cell->TirageData(); }, 30000)) << shown(w);
        list->viewport()->repaint();
        ASSERT_TRUE(waitFor(laidOut, 30000));
        const QRectF shown = cell->FinalViewRect(vrt_Item);
        const int after = list->verticalScrollBar()->value();
        // What it takes to show the tapped photo whole from where the list was.
        const double overflow = std::max(0.0, shown.bottom() - (before + list->viewport()->height()));
        EXPECT_LE(std::abs(after - before), overflow + 20)
            << "the list moved by " << after - before << " px; the photo overflowed by " << overflow << " px";
        if (overflow == 0)
            EXPECT_EQ(list->getThumbInfoByMousePos(at).item.get(), cell)
            << "the same place shows the tapped photo " << photo->ImageLabel().toStdString();
        w.grab().save(QStringLiteral("/tmp/shots/app_print_selection_tap_%1.png").arg(lowest ? 1 : 2));
    }
}

// The pointer as the window receives it (a touch screen that reports itself
// as a mouse gives the same): pressed at `from`, moved by `by` in `steps`
// steps of stepMs each, released.
void windowDrag(QWidget& w, QPoint from, QPoint by, int steps, int stepMs)
{
    QWindow* window = w.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // (at a hand's pace: the content follows the pointer on the scroller's
    // own clock)
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(stepMs);
        QTest::mouseMove(window, from + by * i / steps, stepMs);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + by, stepMs);
}

// Three hundred photos of a stick's in the print list: a drag of the mouse
// scrolls the list (nothing ordered), a flick glides on, and a tap on a
// photo while the list glides only stops it; the next tap orders. A picture
// moved inside its thumbnail moves the picture, not the list.
TEST_F(PrintSelectionRoadTest, ThePhotoListScrollsByADragAndATapWhileItGlidesOnlyStopsIt)
{
    // Square photos: every print format crops them, so a picture can move
    // inside its thumbnail.
    const QString stick = fCfg->CalcDemoImagePath() + QStringLiteral("/stick");
    ASSERT_TRUE(QDir().mkpath(stick));
    constexpr int kPhotos = 300;
    for (int i = 1; i <= kPhotos; ++i) {
        QImage img(480, 480, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 37 % 360, 150, 230));
        ASSERT_TRUE(img.save(stick + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "JPG", 80));
    }
    SendNavi w(fCfg.get(), World());
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto laidOut = [&] { return PrintSelectionRoadTest::laidOut(w, list); };
    ASSERT_TRUE(waitFor([&] {
        return laidOut() && printlist::photoCells(*list).size() >= size_t(kPhotos + fDemoFiles);
    }, 180000)) << shown(w);
    TTirageProduct* prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w)->currentPrintProduct();
    ASSERT_NE(prints, nullptr);
    const int ordered = prints->ImgsAvailableCount();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 5 * list->viewport()->height());
    ASSERT_EQ(bar->value(), 0);
    QWidget* view = list->viewport();
    const auto inWindow = [&](QPointF p) { return view->mapTo(&w, p.toPoint()); };
    const auto settled = [&] {
        return !TQzguiTouchScroll::TouchScrollRunning(list)
            && QScroller::scroller(view)->state() == QScroller::Inactive && laidOut();
    };

    // Up by half the list's height, slowly, from a photo.
    const int by = view->height() / 2;
    const QPoint from = inWindow(QPointF(view->width() / 2.0, view->height() * 0.8));
    windowDrag(w, from, QPoint(0, -by), 20, 20);
    EXPECT_TRUE(waitFor([&] { return bar->value() >= by * 3 / 4; })) << bar->value() << " of " << by;
    ASSERT_TRUE(waitFor(settled, 30000));
    EXPECT_EQ(prints->ImgsAvailableCount(), ordered) << "a drag orders nothing";
    list->viewport()->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_print_list_300_dragged.png"));

    // A flick: the list glides on after the release.
    windowDrag(w, from, QPoint(0, -view->height() / 2), 5, 10);
    ASSERT_TRUE(waitFor([&] { return TQzguiTouchScroll::TouchScrollRunning(list); })) << "it glides";
    const int released = bar->value();
    // A tap on a photo while it glides: the glide stops, nothing is ordered.
    const QPoint middle = inWindow(QPointF(view->width() / 2.0, view->height() / 2.0));
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollRunning(list)) << "the tap stopped the glide";
    EXPECT_GE(bar->value(), released);
    ASSERT_TRUE(waitFor(settled, 30000));
    // The next tap on an unprinted photo orders its print: one print more
    // in all, so the tap in the glide ordered none.
    std::vector<TQzguiVarSizePrintImg*> free = unprintedOnScreen(list);
    ASSERT_FALSE(free.empty());
    TQzguiVarSizePrintImg* cell = free.front();
    const QPointF at = list->contentToViewport(cell->FinalViewRect(vrt_Item)).center();
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, inWindow(at));
    ASSERT_TRUE(waitFor([&] { return laidOut() && cell->TirageData(); }, 30000)) << shown(w);
    EXPECT_EQ(prints->ImgsAvailableCount(), ordered + 1) << "the tap in the glide ordered nothing";

    // The photo printed, its picture dragged inside its thumbnail: the
    // picture moves, the list stays.
    // (its picture moves while it is the list's current photo)
    if (list->currentPrintItem() != cell)
        cell->Focus();
    ASSERT_TRUE(waitFor([&] { return laidOut() && list->currentPrintItem() == cell; }, 30000));
    TImageTirageData* data = cell->TirageData();
    ASSERT_TRUE(data->Effects() && data->Effects()->HasOnlyMoves());
    const QPointF offset = data->Effects()->Offset();
    const int stays = bar->value();
    const QPointF picture = list->contentToViewport(cell->FinalViewRect(vrt_Item)).center();
    windowDrag(w, inWindow(picture), QPoint(0, -40), 10, 20);
    ASSERT_TRUE(waitFor(settled, 30000));
    EXPECT_EQ(bar->value(), stays) << "the list did not scroll";
    EXPECT_NE(data->Effects()->Offset(), offset) << "the picture moved inside its thumbnail";
    EXPECT_FALSE(TQzguiTouchScroll::TouchScrollLocked(list)) << "unlocked at the release";
    EXPECT_EQ(prints->ImgsAvailableCount(), ordered + 1);
}

// The thumbnail size changed elsewhere than on the list's own slider (the
// design editors' photo popup shares it): the print selection's cells
// follow it.
TEST_F(PrintSelectionRoadTest, EveryListFollowsTheThumbnailSizeWhereverItIsSet)
{
    SendNavi w(fCfg.get(), World());
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto laidOut = [&] { return PrintSelectionRoadTest::laidOut(w, list); };
    ASSERT_TRUE(waitFor(laidOut, 60000)) << shown(w);
    auto cellWidth = [&] {
        for (const IQzguiVarSizeItemBase& e : list->paintedElements())
            if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->IsFirst())
                return c->FinalViewRect(vrt_Item).width();
        return -1.0;
    };
    list->viewport()->repaint();
    const double before = cellWidth();
    ASSERT_GT(before, 0);
    w.SetThumbnailsFactor(w.GetThumbnailsFactor() * 2);
    EXPECT_TRUE(waitFor([&] {
        if (!laidOut())
            return false;
        list->viewport()->repaint();
        return cellWidth() > before * 1.5;
    }, 30000)) << "the cells stayed " << before << " px wide";
}

// The image editor opened on a print steps to the next print of the list,
// whatever date folder it lies in: "Next Photo" is on while a later photo
// has a print, "Previous Photo" while an earlier one has.
TEST_F(PrintSelectionRoadTest, TheImageEditorsNextPhotoReachesEveryLaterPrint)
{
    SendNavi w(fCfg.get(), World());
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto laidOut = [&] { return PrintSelectionRoadTest::laidOut(w, list); };
    ASSERT_TRUE(waitFor(laidOut, 60000)) << shown(w);
    // The first (or last) photo on screen, as painted, without a print.
    auto firstUnprinted = [&](bool last) -> TQzguiVarSizePrintImg* {
        const std::vector<TQzguiVarSizePrintImg*> cells = unprintedOnScreen(list);
        if (cells.empty())
            return nullptr;
        if (!last)
            return cells.front();
        // The leftmost of the lowest row.
        const double bottomRow = cells.back()->FinalViewRect(vrt_Item).top();
        return *std::find_if(cells.begin(), cells.end(),
                             [&](auto* c) { return c->FinalViewRect(vrt_Item).top() == bottomRow; });
    };
    auto tap = [&](TQzguiVarSizePrintImg* c, const QPointF& content) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->contentToViewport(QRectF(content, QSizeF(1, 1))).topLeft().toPoint());
        ASSERT_TRUE(waitFor([&] { return laidOut() && c->TirageData(); }, 30000)) << shown(w);
    };
    // A print of a photo at the top and of one at the very end of the list.
    TQzguiVarSizePrintImg* first = nullptr;
    ASSERT_TRUE(waitFor([&] { return laidOut() && (first = firstUnprinted(false)) != nullptr; }, 30000));
    ASSERT_NO_FATAL_FAILURE(tap(first, first->FinalViewRect(vrt_Item).center()));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    TQzguiVarSizePrintImg* later = nullptr;
    ASSERT_TRUE(waitFor([&] { return laidOut() && (later = firstUnprinted(true)) != nullptr; }, 30000));
    ASSERT_NE(later->PrintFolder()->GetParent(), first->PrintFolder()->GetParent()) << "another date";
    ASSERT_NO_FATAL_FAILURE(tap(later, later->FinalViewRect(vrt_Item).center()));
    // Back up to the first print; its "show it large" button.
    list->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return laidOut(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(tap(first, first->FinalViewRect(vrt_Item).center()));
    ASSERT_TRUE(first->GetCurrent());
    list->viewport()->repaint();
    auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(list->itemPainter().get());
    const QRectF button = TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(
        painter->contentRect(*list, *first, first->FinalViewRect(vrt_Item)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->contentToViewport(button).center().toPoint());
    std::shared_ptr<TCtrlImageEditor> editor;
    ASSERT_TRUE(waitFor([&] { return (editor = list->imageEditorOpened()) && bookroad::settled(w); }, 60000)) << shown(w);
    EXPECT_EQ(step->getCurrentImage(), first->Image());
    EXPECT_FALSE(editor->imageEditorBtnImgPrev->isEnabled());
    EXPECT_TRUE(editor->imageEditorBtnImgNext->isEnabled()) << "a later photo has a print";
    w.grab().save(QStringLiteral("/tmp/shots/app_print_selection_editor_next.png"));
    QTest::mouseClick(editor->imageEditorBtnImgNext, Qt::LeftButton);
    EXPECT_EQ(step->getCurrentImage(), later->Image());
    EXPECT_TRUE(editor->imageEditorBtnImgPrev->isEnabled());
    EXPECT_FALSE(editor->imageEditorBtnImgNext->isEnabled()) << "the last print";
    QTest::mouseClick(editor->imageEditorBtnExit, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.Popups().Count() == 0 && bookroad::settled(w); }, 60000)) << shown(w);
}

// The crop check shows each print as a large cell: at the kiosk's two screen
// sizes every cell stands whole in the list's view (at 1280 x 800 in French
// the first one was a 490-pixel box in a 482-pixel view, its bottom cut),
// and the list still shows every print, also after the window changed size.
TEST_F(PrintSelectionRoadTest, TheCropChecksCellsStandWholeInTheirView)
{
    // French: its longer captions leave the list its lowest view.
    fCfg->SetLanguage(QStringLiteral("fr"));
    SendNavi w(fCfg.get(), World());
    TCtrlSelectImagePrint* step = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectionOpen(w, step));
    QPointer<TQzguiVarSizeListViewPrintImgSel> selection = step->List();
    ASSERT_TRUE(waitFor([&] { return laidOut(w, selection); }, 60000)) << shown(w);
    auto prints = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(&w);
    auto* all = MainNaviTest::visibleButton(&w, "btnSelectImagePrintSelectAll");
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return prints->ImageSelectedCount() == fDemoFiles && bookroad::settled(w); }, 30000))
        << prints->ImageSelectedCount() << " of " << fDemoFiles;
    auto* next = MainNaviTest::visibleButton(&w, "btnSelectImagePrintPlaceOrder");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlPrintCropCheck)) << shown(w);
    if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    auto* crop = dynamic_cast<TCtrlPrintCropCheck*>(w.ActiveStep().get());
    ASSERT_NE(crop, nullptr);
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = crop->List();
    ASSERT_TRUE(list);

    // The cells that show a print, with their rectangles (content
    // coordinates), in list order.
    auto cells = [&] {
        std::vector<QRectF> out;
        std::function<void(TQzguiVarSizeFolderBase&)> walk = [&](TQzguiVarSizeFolderBase& folder) {
            for (int i = 0; i < folder.GetCount(); ++i) {
                const IQzguiVarSizeItemBase e = folder.GetItem(i);
                if (auto* f = dynamic_cast<TQzguiVarSizeFolderBase*>(e.get()))
                    walk(*f);
                else if (auto* c = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); c && c->TirageData())
                    out.push_back(c->FinalViewRect(vrt_Item));
            }
        };
        walk(*list->RootFolder());
        return out;
    };
    // 1920 x 1080, 1280 x 800, and back: a view that changed its height
    // lays its cells out again.
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 800), QSize(1920, 1080), QSize(1280, 800) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        w.resize(size);
        ASSERT_TRUE(waitFor([&] {
            return laidOut(w, list) && int(cells().size()) == fDemoFiles && !list->noItem();
        }, 30000)) << cells().size() << " cells with a print of " << fDemoFiles;
        list->verticalScrollBar()->setValue(0);
        list->viewport()->repaint();
        const QRectF view(list->scrollOffset(), QSizeF(list->viewport()->size()));
        const std::vector<QRectF> shown = cells();
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE("cell " + std::to_string(i));
            EXPECT_FALSE(shown[i].isEmpty()) << "every print is shown";
            EXPECT_LE(shown[i].height(), view.height())
                << "a cell " << shown[i].height() << " px high in a view " << view.height() << " px high";
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(view.contains(shown.front()))
            << "the first cell at " << shown.front().top() << ".." << shown.front().bottom() << " in a view "
            << view.height() << " px high";
        w.grab().save(QStringLiteral("/tmp/shots/app_crop_check_%1.png").arg(size.width()));
    }
}

} // namespace
