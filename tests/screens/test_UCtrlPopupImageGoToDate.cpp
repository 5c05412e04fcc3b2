// The go-to-date popup: its list of the opener's dates (newest first, each
// with its picture count, nothing dragged out), its date folders that take
// no other title or data, and a date touched that the opener seeks once
// before the popup closes, or refuses while the popup stays.
#include "OrderFakes.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UAppExceptions.h"
#include "UCtrlPopupImageGoToDate.h"
#include "UPopupPanel.h"
#include "UQzguiVarSizeListViewImgSel.h"

#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The opener: a picture list grouped by date, which the popup asks for its
// root and tells which date to seek.
class DateOpener : public ICtrlPopupImageGoToDateNotif {
public:
    explicit DateOpener(IMainFrame* main) : list(main) { }
    void SeekToDate(TQzguiVarSizeImgFolderDate* date) override
    {
        sought.push_back(date);
        list.SeekToDate(date);
    }
    IQzguiVarSizeRoot RootFolder() override { return list.RootFolder(); }

    TQzguiVarSizeListViewImgDesignSel list;
    std::vector<TQzguiVarSizeImgFolderDate*> sought;
};

struct GoToDate : ::testing::Test {
    CachedScreensWindow win;
    std::shared_ptr<DateOpener> opener;
    std::vector<std::unique_ptr<orderfakes::TestImage>> pictures;

    void SetUp() override
    {
        win.workflowInit();
        win.show();
        opener = std::make_shared<DateOpener>(&win);
    }
    void TearDown() override
    {
        win.popupClose(nullptr);
        win.RunQueue();
        win.Cache.ClearAll();
    }
    // count pictures taken on each day, fed in the order given.
    void feed(std::initializer_list<std::pair<QDate, int>> days)
    {
        opener->list.ImageFeedStart();
        opener->list.ImageFeedReset(psgb_date);
        for (const auto& [day, count] : days)
            for (int i = 0; i < count; ++i) {
                auto img = std::make_unique<orderfakes::TestImage>(
                    QStringLiteral("%1_%2.jpg").arg(day.toString(QStringLiteral("yyyyMMdd"))).arg(i));
                img->fDate = QDateTime(day, QTime(12, i));
                opener->list.ImageFeed(nullptr, img.get());
                pictures.push_back(std::move(img));
            }
        opener->list.ImageFeedEnd();
    }
    std::shared_ptr<TCtrlPopupImageGoToDate> open()
    {
        auto popup = TCtrlCommonBase::Create<TCtrlPopupImageGoToDate>(
            &win, win.PopupPanel(QStringLiteral("PanelPopupImageGoToDate")), opener);
        win.popupAdd(popup);
        win.RunQueue();
        return popup;
    }
    // Waits until the date list is laid out and painted.
    static bool ready(TQzguiVarSizeListViewImgDates* list)
    {
        return testsupport::waitFor([&] {
            list->onTimer();
            list->viewport()->repaint();
            return !list->isLayoutPending() && !list->paintedElements().empty();
        });
    }
    static void tap(TQzguiVarSizeListViewImgDates* list, const std::shared_ptr<TQzguiVarSizeImgFolderGoToDate>& f)
    {
        const QRectF r = list->contentToViewport(f->FinalViewRect(vrt_Item));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center().toPoint());
    }
};

TEST_F(GoToDate, TheDatesShowNewestFirstWithTheirCounts)
{
    const QDate a(2023, 5, 14), b(2024, 1, 2), c(2023, 12, 31);
    feed({ { a, 3 }, { b, 1 }, { c, 2 } });
    auto popup = open();
    ASSERT_EQ(win.Popups().Count(), 1);
    TQzguiVarSizeListViewImgDates* list = popup->CtrlLst();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->VarDragMode(), vdm_dragOff);
    EXPECT_EQ(list->RootFolder()->GetItemsSortMode(), vdm_sortDesc);
    EXPECT_DOUBLE_EQ(popup->ContentScale(), 1.5) << "larger rows on a kiosk";
    ASSERT_TRUE(ready(list));
    const auto folders = list->dateFolders();
    ASSERT_EQ(folders.size(), 3u);
    const std::pair<QDate, int> expected[] = { { b, 1 }, { c, 2 }, { a, 3 } };
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(folders[i]->Date(), nullptr);
        EXPECT_EQ(folders[i]->Date()->fDate.date(), expected[i].first);
        EXPECT_EQ(folders[i]->ImgCnt(), expected[i].second);
        EXPECT_EQ(folders[i]->GetTitle(), QStringLiteral("%1 (%2 images)")
                                              .arg(folders[i]->Date()->DateToStrLabel())
                                              .arg(expected[i].second));
        EXPECT_FALSE(folders[i]->GetExpanded()) << "a date is a row, never opened";
        EXPECT_EQ(folders[i]->GetData(), static_cast<void*>(folders[i]->Date()));
    }
    // The rows follow one another, each at least a finger high.
    for (size_t i = 1; i < folders.size(); ++i)
        EXPECT_GT(folders[i]->FinalViewRect(vrt_Item).top(), folders[i - 1]->FinalViewRect(vrt_Item).top());
    EXPECT_GE(folders[0]->FinalViewRect(vrt_Item).height(), 72);
    win.grab().save(ScreenShotPath(QStringLiteral("popup_go_to_date")));
}

TEST_F(GoToDate, ADateFolderTakesNoOtherTitleAndNoOtherData)
{
    feed({ { QDate(2024, 3, 1), 2 } });
    auto popup = open();
    auto folders = popup->CtrlLst()->dateFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_THROW(folders[0]->SetTitle(QStringLiteral("Another")), Exception);
    int other = 0;
    EXPECT_THROW(folders[0]->SetData(&other), Exception);
    EXPECT_THROW(folders[0]->SetData(nullptr), Exception);
    folders[0]->SetData(folders[0]->Date());
    EXPECT_EQ(folders[0]->ImgCnt(), 2);
}

TEST_F(GoToDate, ATouchedDateIsSoughtOnceAndThePopupCloses)
{
    feed({ { QDate(2023, 5, 14), 3 }, { QDate(2024, 1, 2), 1 } });
    auto popup = open();
    TQzguiVarSizeListViewImgDates* list = popup->CtrlLst();
    ASSERT_TRUE(ready(list));
    const auto folders = list->dateFolders();
    ASSERT_EQ(folders.size(), 2u);
    tap(list, folders[1]);
    tap(list, folders[0]); // a second finger before the close ran
    ASSERT_EQ(opener->sought.size(), 1u);
    EXPECT_EQ(opener->sought[0], folders[1]->Date());
    EXPECT_EQ(win.Popups().Count(), 1) << "the close is queued";
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 0);
    ASSERT_NE(opener->list.Current(), nullptr);
    EXPECT_EQ(opener->list.Current()->GetData(), static_cast<void*>(opener->sought[0]));
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(GoToDate, ADateTheOpenerNoLongerHoldsIsReportedAndThePopupStays)
{
    feed({ { QDate(2023, 5, 14), 1 }, { QDate(2024, 1, 2), 1 } });
    auto popup = open();
    TQzguiVarSizeListViewImgDates* list = popup->CtrlLst();
    ASSERT_TRUE(ready(list));
    const auto folders = list->dateFolders();
    // The opener's pictures are grouped anew while the popup is open.
    opener->list.ImageFeedStart();
    opener->list.ImageFeedReset(psgb_filename);
    opener->list.ImageFeedEnd();
    // The popup's dates stay readable.
    list->viewport()->repaint();
    EXPECT_TRUE(folders[0]->GetTitle().endsWith(QStringLiteral("(1 images)")));
    tap(list, folders[0]);
    ASSERT_EQ(win.Errors.size(), 1);
    EXPECT_TRUE(win.Errors[0].contains(QStringLiteral("date not found")));
    win.RunQueue();
    EXPECT_EQ(win.Popups().Count(), 1) << "nothing was sought: the popup stays";
}

TEST_F(GoToDate, ThePhoneDesignHasSmallerRowsTwoApart)
{
    win.SetDesign(zebd_mobile);
    feed({ { QDate(2024, 1, 2), 1 } });
    auto popup = open();
    EXPECT_DOUBLE_EQ(popup->ContentScale(), 1);
    EXPECT_EQ(popup->CtrlLst()->SpacesDefault(), QSizeF(2, 2));
}

// The popup as a customer sees it, under the kiosk's style sheet, on the
// kiosk's two screens and on a phone: saved for review; the rows of the
// dates lie inside the popup's box.
TEST_F(GoToDate, ThePopupOnTheKiosksScreensAndOnAPhone)
{
    TAppStyle::Apply(*qApp);
    feed({ { QDate(2024, 6, 1), 12 }, { QDate(2024, 6, 2), 3 }, { QDate(2024, 7, 14), 25 }, { QDate(2023, 12, 24), 8 },
           { QDate(2023, 12, 25), 1 }, { QDate(2023, 8, 5), 40 } });
    struct Case {
        TZebdesign design;
        QSize size;
    } cases[] = { { zebd_kiosk, QSize(1920, 1080) }, { zebd_kiosk, QSize(1280, 800) }, { zebd_mobile, QSize(480, 854) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        win.SetDesign(c.design);
        win.resize(c.size);
        QCoreApplication::processEvents();
        auto popup = open();
        TQzguiVarSizeListViewImgDates* list = popup->CtrlLst();
        ASSERT_TRUE(ready(list));
        QGroupBox* box = popup->GroupBoxPopupImageGoToDate;
        ASSERT_NE(box, nullptr);
        const QRect l(list->mapTo(box, QPoint(0, 0)), list->size());
        EXPECT_TRUE(box->rect().contains(l));
        win.grab().save(QStringLiteral("/tmp/shots/popup_go_to_date_%1x%2.png").arg(c.size.width()).arg(c.size.height()));
        popup->Close();
        win.RunQueue();
    }
    qApp->setStyleSheet(QString());
}

} // namespace
