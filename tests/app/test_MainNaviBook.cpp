// The running kiosk against the lab simulator's demonstration shop: a photo
// book (and a monthly calendar) chosen through its choice screens, filled
// with the demonstration photos, shown page by page in its overview, and one
// spread (page) opened in its editor by touching it.
#include "AppTestSupport.h"
#include "LabSim.h"
#include "LogCapture.h"

#include "UAlbumProduct.h"
#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCalendar.h"
#include "UCtrlOverview.h"
#include "UCtrlTileChoiceHomeProducts.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UPrintOrder.h"
#include "UQzguiButton.h"
#include "UQzguiCustomizedPage.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"
#include "UZebguiOverview.h"

#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

namespace S = WorkflowSteps;

class BookLabTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fSim.start()) << fSim.error().toStdString();
        fCfg->SetServerUrl(fSim.baseUrl() + QLatin1Char('/'));
        fCfg->SetLogin(QStringLiteral("kiosk-demo"));
        fCfg->SetPassword(QStringLiteral("secret"));
        // The demonstration set the build drew, where the kiosk looks for it.
        const QString from = QStringLiteral(KIOSK_DEMO_SET_DIR);
        const QString to = fCfg->CalcDemoImagePath();
        QDirIterator it(from, { QStringLiteral("*.jpg") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).absolutePath());
            ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
            ++fDemoFiles;
        }
        ASSERT_GT(fDemoFiles, 0) << "no demonstration set in " << from.toStdString();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
    }
    void TearDown() override
    {
        if (fWin && HasFailure())
            fWin->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/mainnavi_book_failed.png"));
        fWin.reset();
        if (HasFailure()) {
            QFile out(QStringLiteral("/tmp/design2-book.log"));
            out.open(QIODevice::WriteOnly);
            out.write(fLog.Text().toUtf8());
        }
        MainNaviTest::TearDown();
    }

    QString tab() const { return fWin->TabControlMain()->currentWidget()->objectName(); }
    bool settled() const { return !fWin->GuiTaskQueue()->hasTasks(); }
    bool waitTab(const TWorkflowStepClass& step, int ms = 30000)
    {
        return testsupport::waitFor([&] { return tab() == step.TabName() && settled(); }, ms);
    }
    // The first visible tile of the current step, in reading order.
    TTileButton* firstTile() const
    {
        QWidget* page = fWin->TabControlMain()->currentWidget();
        std::vector<TTileButton*> shown;
        for (TTileButton* b : page->findChildren<TTileButton*>())
            if (b->isVisible())
                shown.push_back(b);
        if (shown.empty())
            return nullptr;
        return *std::min_element(shown.begin(), shown.end(), [page](TTileButton* a, TTileButton* b) {
            const QPoint pa = a->mapTo(page, QPoint());
            const QPoint pb = b->mapTo(page, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
    }
    // Waits for the step and touches its first tile.
    void chooseFirst(const TWorkflowStepClass& step)
    {
        ASSERT_TRUE(waitTab(step)) << "on " << tab().toStdString() << ", waiting for " << step.TabName().toStdString();
        TTileButton* tile = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] { return (tile = firstTile()) != nullptr; })) << step.TabId.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&] { return tab() != step.TabName() && settled(); }))
            << step.TabId.toStdString() << " moves on";
    }

    // Starts the kiosk on its home screen at 1280 x 800, the shop's
    // conditions accepted.
    void kioskStart()
    {
        fWin = std::make_unique<TMainNavi>(fCfg.get());
        fWin->resize(1280, 800);
        fWin->show();
        ASSERT_TRUE(waitTab(S::TCtrlTileChoiceHomeProducts, 60000)) << tab().toStdString();
        ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }, 60000));
        ASSERT_NE(fWin->GetOrder(), nullptr);
        fWin->GetOrder()->SetAcceptedCgv(true);
    }
    // Touches the family's tile on the home screen, with the demonstration
    // photos as their source.
    void familyWithDemoPhotos(QAbstractButton* family)
    {
        QTest::mouseClick(family, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&] { return tab() != S::TCtrlTileChoiceHomeProducts.TabName() && settled(); }));
        if (tab() == S::TCtrlTileChoiceSourceMedia.TabName()) {
            auto* demo = fWin->findChild<QAbstractButton*>(QStringLiteral("ButtonSourceMediaDemoImages"));
            ASSERT_NE(demo, nullptr);
            ASSERT_TRUE(testsupport::waitFor([&] { return demo->isVisible(); }));
            QTest::mouseClick(demo, Qt::LeftButton);
            ASSERT_TRUE(testsupport::waitFor(
                [&] { return tab() != S::TCtrlTileChoiceSourceMedia.TabName() && settled(); }))
                << "the demonstration set leads on";
        } else {
            auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fWin.get());
            src->setPhotoSourceChoice(psc_demo);
        }
        auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fWin.get());
        ASSERT_EQ(src->photoSourceChoice(), psc_demo);
    }
    // The photos the customer picks: every demonstration photo (the
    // repository stays alive as long as the product shows its pictures).
    void demoPhotosGive(TProduct* product)
    {
        auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(fWin.get());
        ASSERT_TRUE(testsupport::waitFor([&] {
            int n = 0;
            for (const auto& rep : src->Repositories())
                n += rep->GetImageCount();
            return n == fDemoFiles;
        }, 30000));
        int idx = 0;
        IDataSourceImgRepositoryRef rep;
        while (TOrderImageBase* img = src->imageLoaded(idx, rep)) {
            product->ImgsAvailableList()->Add(img);
            product->AddArcResource(rep);
        }
        ASSERT_EQ(product->ImgsAvailableList()->GetCount(), fDemoFiles);
    }

    LogCapture fLog;
    testsupport::LabSim fSim;
    std::unique_ptr<TMainNavi> fWin;
    int fDemoFiles = 0;
};

TEST_F(BookLabTest, APhotoBookGoesFromItsChoicesThroughTheOverviewIntoTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(kioskStart());

    // Photo books, with the demonstration photos as their source.
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(fWin->ActiveStep().get());
    ASSERT_NE(home, nullptr);
    ASSERT_NO_FATAL_FAILURE(familyWithDemoPhotos(home->ButtonHomePhotoBooks));

    // The book's choices: kind, size, theme, photos per page.
    if (tab() != S::TCtrlTileChoiceAlbumTypes.TabName() && tab() != S::TCtrlProductSizeAlbum.TabName())
        fWin->goWorkflowStep(&S::TCtrlTileChoiceAlbumTypes, false, true);
    ASSERT_TRUE(testsupport::waitFor([&] { return settled(); }));
    if (tab() == S::TCtrlTileChoiceAlbumTypes.TabName())
        ASSERT_NO_FATAL_FAILURE(chooseFirst(S::TCtrlTileChoiceAlbumTypes));
    ASSERT_NO_FATAL_FAILURE(chooseFirst(S::TCtrlProductSizeAlbum));
    ASSERT_NO_FATAL_FAILURE(chooseFirst(S::TCtrlAlbumTheme));
    if (tab() == S::TCtrlAlbumFramesPerPage.TabName())
        ASSERT_NO_FATAL_FAILURE(chooseFirst(S::TCtrlAlbumFramesPerPage));
    auto book = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(fWin.get());
    TAlbumProduct* product = book->currentAlbumProduct();
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(fWin->GetOrder()->AlbumsProducts().Count(), 1);

    // The photos the customer picks: every demonstration photo.
    ASSERT_NO_FATAL_FAILURE(demoPhotosGive(product));

    // The overview: the breadcrumb's "Design Book".
    fWin->goWorkflowStep(&S::TCtrlOverviewAlbum, true, true);
    ASSERT_TRUE(waitTab(S::TCtrlOverviewAlbum)) << tab().toStdString();
    auto* overview = dynamic_cast<TCtrlOverviewAlbum*>(fWin->ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    TZebguiOverviewAlbumList* list = overview->AlbumOverviewList();
    ASSERT_NE(list, nullptr);
    IArcList<TCustomizedPageBase*> pages = product->GetPagesList();
    ASSERT_GE(pages->GetCount(), 6);
    EXPECT_EQ(list->RootFolder()->GetCount(), pages->GetCount() / 2 + 1) << "one element per spread";
    int photos = 0;
    for (int i = 0; i < pages->GetCount(); ++i)
        for (TCustomizedFrame* f : pages->GetItem(i)->CustomizedFrameList())
            photos += f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid();
    EXPECT_GT(photos, 0) << "the book was filled with the demonstration photos";
    // The advice on page order shows once: closed by its button.
    if (QPushButton* ok = visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    // (The lab simulator has no bytes for some background pictures: those
    // pages show what they can, so the wait is for the list, not for every
    // thumbnail.)
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !list->isLayoutPending() && !list->paintedElements().empty() && fWin->popupShownGet(0) == nullptr;
    }, 60000));
    fWin->grab().save(QStringLiteral("/tmp/shots/app_book_overview.png"));

    // A touch on the left half of the second spread opens it in the editor.
    auto item = list->RootFolder()->itemByPath(QStringLiteral("03"), vf_required);
    const QRectF r = list->contentToViewport(item->FinalViewRect(vrt_Item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPointF(r.left() + r.width() * 0.3, r.center().y()).toPoint());
    ASSERT_TRUE(waitTab(S::TCtrlDesignAlbum)) << tab().toStdString();
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(fWin->ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentPageIndex(), 2);
    auto* panel = static_cast<TPanelDoublePageFrame*>(editor->PanelPageFrame());
    EXPECT_EQ(panel->CurrentPageLeft(), pages->GetItem(1));
    EXPECT_EQ(panel->GetCurrentPage(), pages->GetItem(2));
    // The page commands read in full.
    for (QPushButton* b : { editor->buttonPageAdd(), editor->buttonPageRemove() }) {
        if (!b->isVisible())
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->height(), 30);
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return settled(); }));
    fWin->grab().save(QStringLiteral("/tmp/shots/app_book_editor.png"));
}

using CalendarLabTest = BookLabTest;

TEST_F(CalendarLabTest, AMonthlyCalendarGoesFromItsChoicesThroughTheOverviewIntoTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(kioskStart());
    auto* home = dynamic_cast<TCtrlTileChoiceHomeProducts*>(fWin->ActiveStep().get());
    ASSERT_NE(home, nullptr);
    ASSERT_NO_FATAL_FAILURE(familyWithDemoPhotos(home->ButtonHomeCalendars));

    // The calendar's choices: a page per month, the first size, the start.
    ASSERT_TRUE(waitTab(S::TCtrlTileChoiceCalendarTypes)) << tab().toStdString();
    auto* month = fWin->findChild<QAbstractButton*>(QStringLiteral("ButtonCalendarTypesMonth"));
    ASSERT_NE(month, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return month->isVisible(); }));
    QTest::mouseClick(month, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(chooseFirst(S::TCtrlProductSizeCalendar));
    ASSERT_TRUE(waitTab(S::TCtrlStartDate)) << tab().toStdString();
    auto* go = visibleButton(fWin.get(), "ButtonStartDateContinue");
    ASSERT_NE(go, nullptr);
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return tab() != S::TCtrlStartDate.TabName() && settled(); }));
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(fWin.get());
    auto* calendar = dynamic_cast<TTemplateProductImpl*>(data->currentCalendarProduct());
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->IsCalendarMonthly());
    IArcList<TCustomizedPageBase*> pages = calendar->GetPagesList();
    ASSERT_EQ(pages->GetCount(), 13) << "a cover and twelve months";
    ASSERT_NO_FATAL_FAILURE(demoPhotosGive(calendar));

    // The overview: the breadcrumb's "Design Calendar".
    fWin->goWorkflowStep(&S::TCtrlOverviewCalendar, true, true);
    ASSERT_TRUE(waitTab(S::TCtrlOverviewCalendar)) << tab().toStdString();
    auto* overview = dynamic_cast<TCtrlOverviewCalendar*>(fWin->ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    TZebguiOverviewCalendarList* list = overview->CalendarOverviewList();
    ASSERT_NE(list, nullptr);
    if (QPushButton* ok = visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !list->isLayoutPending() && !list->paintedElements().empty() && fWin->popupShownGet(0) == nullptr;
    }, 60000));
    EXPECT_EQ(list->RootFolder()->GetCount(), 13) << "one element per page";

    // A touch on April's page (page 5) opens it in the calendar editor.
    auto item = list->RootFolder()->itemByPath(QStringLiteral("05"), vf_required);
    const QRectF r = list->contentToViewport(item->FinalViewRect(vrt_Item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
    ASSERT_TRUE(waitTab(S::TCtrlDesignCalendar)) << tab().toStdString();
    auto* editor = dynamic_cast<TCtrlDesignCalendar*>(fWin->ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentPageIndex(), 4);
    EXPECT_EQ(editor->PanelPageFrame()->GetCurrentPage(), pages->GetItem(4));
    EXPECT_EQ(editor->textPagging()->text(), calendar->PageLabel(5, plm_short));
    EXPECT_EQ(editor->buttonCompleteProduct()->text(), QStringLiteral("Back to Overview"));
    ASSERT_NE(editor->buttonCategoryCalendarGrid(), nullptr);
    ASSERT_NE(editor->buttonCategoryBackground(), nullptr);
    EXPECT_TRUE(editor->buttonCategoryBackground()->isEnabled());
    // The page shows the month of its place in the calendar.
    TTemplateCalendar* grid = data->currentCalendarGrid();
    ASSERT_NE(grid, nullptr);
    TOrderImageBase* monthPicture = nullptr;
    for (TCustomizedFrame* f : pages->GetItem(4)->CustomizedFrameList())
        if (f->TypeFrame() == TTypeFrame::FrameCalendarGrid)
            monthPicture = f->Image();
    EXPECT_EQ(monthPicture, grid->getImgForDate(calendar->DateStart() + 3));
    ASSERT_TRUE(testsupport::waitFor([&] { return settled(); }));
    fWin->grab().save(QStringLiteral("/tmp/shots/app_calendar_editor.png"));

    // The next page, then back to the overview.
    QTest::mouseClick(editor->buttonNext(), Qt::LeftButton);
    EXPECT_EQ(editor->CurrentPageIndex(), 5);
    QTest::mouseClick(editor->buttonCompleteProduct(), Qt::LeftButton);
    ASSERT_TRUE(waitTab(S::TCtrlOverviewCalendar)) << tab().toStdString();
}

} // namespace
