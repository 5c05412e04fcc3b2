// The running kiosk against the lab simulator's demonstration shop: a photo
// book (a monthly calendar) chosen through its choice screens, filled with
// the demonstration photos, shown page by page in its overview, and one
// spread (page) opened in its editor by touching it.
#include "AppTestSupport.h"
#include "BookRoadSupport.h"
#include "LabSim.h"
#include "LogCapture.h"

#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCalendar.h"
#include "UCtrlOverview.h"
#include "UCtrlProductSizeAlbum.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UQzguiCustomizedPage.h"
#include "UTemplateProduct.h"
#include "UTemplatesInfo.h"
#include "UZebguiOverview.h"

#include <QPointer>
#include <QPushButton>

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
        fDemoFiles = bookroad::demoSetCopy(*fCfg);
        ASSERT_GT(fDemoFiles, 0);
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

    QString tab() const { return bookroad::tab(*fWin); }
    bool waitTab(const TWorkflowStepClass& step, int ms = 30000) { return bookroad::waitTab(*fWin, step, ms); }
    bool settled() const { return bookroad::settled(*fWin); }

    LogCapture fLog;
    testsupport::LabSim fSim;
    std::unique_ptr<TMainNavi> fWin;
    int fDemoFiles = 0;
};

TEST_F(BookLabTest, APhotoBookGoesFromItsChoicesThroughTheOverviewIntoTheEditor)
{
    fWin = std::make_unique<TMainNavi>(fCfg.get(), World());
    fWin->resize(1280, 800);
    fWin->show();
    ASSERT_TRUE(waitTab(S::TCtrlTileChoiceHomeProducts, 60000)) << tab().toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    ASSERT_NE(fWin->GetOrder(), nullptr);
    fWin->GetOrder()->SetAcceptedCgv(true);

    // Photo books with the demonstration photos: every one of them picked.
    TAlbumProduct* product = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(*fWin, fDemoFiles, product));

    // The overview: the breadcrumb's "Design Book".
    fWin->goWorkflowStep(&S::TCtrlOverviewAlbum, true, true);
    ASSERT_TRUE(waitTab(S::TCtrlOverviewAlbum)) << tab().toStdString();
    auto* overview = dynamic_cast<TCtrlOverviewAlbum*>(fWin->ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    // Guarded: a step that moved on would free the list under the wait.
    QPointer<TZebguiOverviewAlbumList> list = overview->AlbumOverviewList();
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
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !list || (!list->isLayoutPending() && !list->paintedElements().empty() && fWin->popupShownGet(0) == nullptr);
    }, 60000));
    ASSERT_TRUE(list) << "the overview is still shown: " << tab().toStdString();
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

    // Back to the overview from the editor, then from the photo selection:
    // the page-order advice came with the first opening and does not come
    // again for this customer.
    for (const TWorkflowStepClass* from : { &S::TCtrlDesignAlbum, &S::TCtrlSelectImageCommon }) {
        SCOPED_TRACE(from->TabName().toStdString());
        if (from != &S::TCtrlDesignAlbum) {
            fWin->goWorkflowStep(from, true, true);
            ASSERT_TRUE(waitTab(*from)) << tab().toStdString();
            if (QPushButton* ok = visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"))
                QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_TRUE(testsupport::waitFor([&] { return settled(); }));
        }
        fWin->goWorkflowStep(&S::TCtrlOverviewAlbum, true, true);
        ASSERT_TRUE(waitTab(S::TCtrlOverviewAlbum)) << tab().toStdString();
        auto* shown = dynamic_cast<TCtrlOverviewAlbum*>(fWin->ActiveStep().get());
        ASSERT_NE(shown, nullptr);
        QPointer<TZebguiOverviewAlbumList> overviewList = shown->AlbumOverviewList();
        ASSERT_TRUE(testsupport::waitFor([&] {
            return !overviewList
                || (!overviewList->isLayoutPending() && !overviewList->paintedElements().empty() && settled());
        }, 60000));
        EXPECT_EQ(visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"), nullptr) << "the advice came again";
        fWin->grab().save(QStringLiteral("/tmp/shots/app_book_overview_again.png"));
        if (QPushButton* ok = visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"))
            QTest::mouseClick(ok, Qt::LeftButton);
    }
}

// Each book of the demonstration shop, with one photo per page and every
// demonstration photo: every inner page, the left ones too, holds a photo.
// (A book printed on one side only leaves every left page white, so the
// shop shows such a book as a spread of a photo and an empty page.)
TEST_F(BookLabTest, EachDemonstrationBookWithOnePhotoPerPageHasAPhotoOnEveryInnerPage)
{
    struct Case {
        const char* name;
        const char* book;  // the book's name (the size tile shows its format)
        const char* theme; // the theme tile's caption
    } cases[] = {
        { "landscape A4", "Landscape A4 hard cover", "Seaside" },
        { "square", "Square soft cover", "Seaside square" },
    };
    // Waits for the step and touches the visible tile that stands for the
    // text: its caption or description, or for a size tile its book's name.
    auto touch = [this](const TWorkflowStepClass& step, const QString& text) {
        ASSERT_TRUE(waitTab(step)) << tab().toStdString();
        auto standsFor = [&](TTileButton* b) {
            if (b->caption() == text || b->description() == text)
                return true;
            auto* size = dynamic_cast<TProductAlbumSizeButton*>(b);
            return size && size->choiceAlbumProduct() && size->choiceAlbumProduct()->album()
                && size->choiceAlbumProduct()->album()->NomAlbumPhotographe() == text;
        };
        TTileButton* tile = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            for (TTileButton* b : fWin->TabControlMain()->currentWidget()->findChildren<TTileButton*>())
                if (b->isVisible() && standsFor(b))
                    tile = b;
            return tile != nullptr;
        })) << "no tile " << text.toStdString() << " on " << tab().toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(*fWin, step));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fWin = std::make_unique<TMainNavi>(fCfg.get(), World());
        fWin->resize(1280, 800);
        fWin->show();
        ASSERT_TRUE(waitTab(S::TCtrlTileChoiceHomeProducts, 60000)) << tab().toStdString();
        ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }, 60000));
        fWin->GetOrder()->SetAcceptedCgv(true);
        ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(*fWin, &TCtrlTileChoiceHomeProducts::ButtonHomePhotoBooks,
                                                       { { &S::TCtrlTileChoiceAlbumTypes, true } }));
        ASSERT_NO_FATAL_FAILURE(touch(S::TCtrlProductSizeAlbum, QString::fromLatin1(c.book)));
        ASSERT_NO_FATAL_FAILURE(touch(S::TCtrlAlbumTheme, QString::fromLatin1(c.theme)));
        ASSERT_NO_FATAL_FAILURE(touch(S::TCtrlAlbumFramesPerPage, QStringLiteral("One Photo Per Page")));
        TAlbumProduct* product = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(fWin.get())->currentAlbumProduct();
        ASSERT_NE(product, nullptr);
        ASSERT_EQ(product->Album()->NomAlbumPhotographe(), QString::fromLatin1(c.book));
        ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(*fWin, product, fDemoFiles));
        fWin->goWorkflowStep(&S::TCtrlOverviewAlbum, true, true);
        ASSERT_TRUE(waitTab(S::TCtrlOverviewAlbum)) << tab().toStdString();
        ASSERT_TRUE(testsupport::waitFor([&] { return settled() && bookroad::photosPlaced(product) > 0; }, 60000));
        IArcList<TCustomizedPageBase*> pages = product->GetPagesList();
        int inner = 0;
        for (int i = 0; i < pages->GetCount(); ++i) {
            auto* page = dynamic_cast<TCustomizedAlbumPage*>(pages->GetItem(i));
            if (!page)
                continue;
            ++inner;
            int photos = 0;
            for (TCustomizedFrame* f : page->CustomizedFrameList())
                photos += f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid();
            EXPECT_EQ(photos, 1) << "page " << i + 1 << ((i + 1) % 2 ? " (right)" : " (left)");
        }
        EXPECT_GE(inner, 20);
        fWin->grab().save(QStringLiteral("/tmp/shots/app_book_one_per_page_%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'_')));
        fWin.reset();
    }
}

using CalendarLabTest = BookLabTest;

TEST_F(CalendarLabTest, AMonthlyCalendarGoesFromItsChoicesThroughTheOverviewIntoTheEditor)
{
    fWin = std::make_unique<TMainNavi>(fCfg.get(), World());
    fWin->resize(1280, 800);
    fWin->show();
    ASSERT_TRUE(waitTab(S::TCtrlTileChoiceHomeProducts, 60000)) << tab().toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return fWin->getProductVisibility(pvt_all) == pvm_visible; }, 60000));
    fWin->GetOrder()->SetAcceptedCgv(true);

    // The monthly calendars' frame details asked of the lab and waited for
    // (a loaded machine may take long), so that the size tile leads on at
    // once.
    ASSERT_TRUE(testsupport::waitFor([&] { return fWin->LoadWebSvcTemplateVelmoraInfo(-2, -1, -1); }, 90000));
    // A page per month, the first size, every demonstration photo picked.
    TTemplateProduct* chosen = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(*fWin, fDemoFiles, chosen));
    auto* calendar = dynamic_cast<TTemplateProductImpl*>(chosen);
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->IsCalendarMonthly());
    IArcList<TCustomizedPageBase*> pages = calendar->GetPagesList();
    ASSERT_EQ(pages->GetCount(), 13) << "a cover and twelve months";

    // The overview: the breadcrumb's "Design Calendar".
    fWin->goWorkflowStep(&S::TCtrlOverviewCalendar, true, true);
    ASSERT_TRUE(waitTab(S::TCtrlOverviewCalendar)) << tab().toStdString();
    auto* overview = dynamic_cast<TCtrlOverviewCalendar*>(fWin->ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    QPointer<TZebguiOverviewCalendarList> list = overview->CalendarOverviewList();
    ASSERT_NE(list, nullptr);
    if (QPushButton* ok = visibleButton(fWin.get(), "ButtonPopupHelpInfoOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !list || (!list->isLayoutPending() && !list->paintedElements().empty() && fWin->popupShownGet(0) == nullptr);
    }, 60000));
    ASSERT_TRUE(list) << "the overview is still shown: " << tab().toStdString();
    EXPECT_EQ(list->RootFolder()->GetCount(), 13) << "one element per page";

    // A touch on the fifth page opens it in the calendar editor.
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
    // What the customer reaches on the screen: the page strip, the way
    // back, and every option category (widgets the editor adds while its
    // screen is already shown included).
    for (QWidget* w : std::initializer_list<QWidget*> { editor->pageStrip(), editor->buttonCategoryCalendarGrid(),
                                                         editor->buttonCategoryBackground(),
                                                         fWin->findChild<QWidget*>(QStringLiteral("ButtonBreadcrumbPrevious")) }) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    }
    QTest::mouseClick(editor->buttonCategoryBackground(), Qt::LeftButton);
    ASSERT_NE(editor->backgroundGrid(), nullptr);
    EXPECT_TRUE(editor->backgroundGrid()->isVisible()) << "the background category shows its grid";
    EXPECT_EQ(editor->backgroundGrid()->thumbCount(), 1) << "the demonstration calendar's one background";
    // The page shows the month of its place in the calendar.
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(fWin.get());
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
