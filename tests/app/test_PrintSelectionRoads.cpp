// The print selection of the running kiosk, on the demonstration shop over
// the lab simulator: its view-options button regroups the photos (by date,
// folder or file name) through the "Sort photos by:" popup and brings a
// date into view through the "Go to Date:" popup.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlSelectImagePrint.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UZebguiViewOptions.h"

#include <QPointer>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class PrintSelectionRoadTest : public bookroad::DemoShopTest { };

TEST_F(PrintSelectionRoadTest, TheViewOptionsRegroupThePhotosAndGoToADate)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    // Prints of the first of each choice, from the demonstration photos.
    ASSERT_NO_FATAL_FAILURE(bookroad::printsChoose(w));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlSelectImagePrint)) << shown(w);
    if (QPushButton* ok = MainNaviTest::visibleButton(&w, "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    auto* step = dynamic_cast<TCtrlSelectImagePrint*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    QPointer<TQzguiVarSizeListViewPrintImgSel> list = step->List();
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    ASSERT_EQ(src->ImageGroupBy(), psgb_date);
    // The photos in their date folders, laid out.
    ASSERT_TRUE(waitFor([&] {
        return list && list->RootFolder() && list->RootFolder()->GetCount() > 0 && !list->isFeedInProgress()
            && !list->isLayoutPending() && !list->RootFolder()->isSizeToCalc() && w.Popups().Count() == 0
            && bookroad::settled(w);
    }, 60000)) << shown(w);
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

} // namespace
