// The image-selection lists: the keys each grouping files pictures under,
// the feed into date folders, flat lists and inline folders, and the grid
// of equal thumbnails (cells per row, hit test, click and drag).
#include "LogCapture.h"
#include "OrderFakes.h"
#include "UQzguiListView.h"
#include "UQzguiVarSizeListViewImgCtrl.h"
#include "UQzguiVarSizeListViewImgSel.h"
#include "UMainFrameTypes.h"
#include "WidgetsFakes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <QTest>

namespace {

using orderfakes::TestImage;

// Noon by default, for tests where only the day matters.
QDateTime at(int y, int m, int d, int hh = 12, int mm = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
}

// The date key is the time, the file name and the folder, with the folder's backslashes turned
// into underscores: 9:05 and usb:\DCIM\100\a.jpg give "090500|a.jpg|usb:_DCIM_100". The day is
// left out because the date folder's id holds it. Arrival numbers are padded to ten digits, so 42
// becomes "0000000042".
TEST(ImgSelKeys, EveryGroupingFilesUnderItsKey)
{
    struct Case {
        const char* name;
        TPhotoSourceGroupBy groupBy;
        QString id;
        QDateTime date;
        int addOrder;
        QString key;
    } cases[] = {
        { "date: time, file, folder", psgb_date, "usb:\\DCIM\\100\\a.jpg", at(2024, 5, 1, 9, 5), 0,
          "090500|a.jpg|usb:_DCIM_100" },
        { "date: no date sorts at midnight", psgb_date, "demo:\\b.jpg", QDateTime(), 0, "000000|b.jpg|demo:" },
        { "file name then folder", psgb_filename, "usb:\\DCIM\\a.jpg", at(2024, 5, 1), 0, "a.jpg|usb:_DCIM" },
        { "folder: the whole id", psgb_folder, "usb:\\DCIM\\a.jpg", at(2024, 5, 1), 0, "usb:\\DCIM\\a.jpg" },
        { "folder: slashes become the path separator", psgb_folder, "usb:/DCIM/a.jpg", QDateTime(), 0,
          "usb:\\DCIM\\a.jpg" },
        { "arrival", psgb_addOrder, "x.jpg", QDateTime(), 42, "0000000042" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImgSelKeys::ItemKey(c.groupBy, c.id, c.date, c.addOrder), c.key);
    }
    EXPECT_EQ(ImgSelKeys::DateFolderId(at(2024, 5, 1)), "20240501");
    // A missing date still gets a folder id, one older than any real picture's day, so the
    // newest-first order puts that folder last.
    EXPECT_EQ(ImgSelKeys::DateFolderId(QDateTime()), "18991230");
}

// Items are sorted by key as text. Without the padding "100000" would come before "2", and with
// only five digits before "99999".
TEST(ImgSelKeys, ArrivalKeysKeepTheirOrderPast99999)
{
    // Declared before the root, so that it outlives the root that points to it.
    TFakeTreeHost host;
    auto root = TQzguiVarSizeRoot::Create(&host);
    // The numbers come out of order, so the sorted result is the tree's work. vf_createIfNot makes
    // the item when the key is not there yet.
    for (int n : { 100001, 99999, 100000, 2, 1000000 })
        root->itemByPath(ImgSelKeys::AddOrderKey(n), vf_createIfNot);
    QStringList ids;
    for (int i = 0; i < root->GetCount(); ++i)
        ids << root->GetItem(i)->GetID();
    EXPECT_EQ(ids, QStringList({ ImgSelKeys::AddOrderKey(2), ImgSelKeys::AddOrderKey(99999),
                                 ImgSelKeys::AddOrderKey(100000), ImgSelKeys::AddOrderKey(100001),
                                 ImgSelKeys::AddOrderKey(1000000) }));
}

// A design-selection list that records the drags it starts and the taps it
// takes (then handles them as usual).
class ProbeList : public TQzguiVarSizeListViewImgDesignSel {
public:
    using TQzguiVarSizeListViewImgDesignSel::TQzguiVarSizeListViewImgDesignSel;
    using TQzguiVarSizeListViewImgSelBase::dragStartMove;
    // Copies of the payload, because the mime data is gone once beginDrag returns.
    std::vector<TDragObject> drags;
    std::vector<QImage> dragImages;
    int taps = 0;

protected:
    // Does not call the base, so no drag is run and the test goes straight on. The data is freed
    // on return.
    void beginDrag(std::unique_ptr<TDragObjectMimeData> data, const QImage& image) override
    {
        drags.push_back(data->Data());
        dragImages.push_back(image);
    }
    void elementTap(const TQzguiVarThumbInfo& info) override
    {
        ++taps;
        TQzguiVarSizeListViewImgDesignSel::elementTap(info);
    }
};

// A design-selection list without a main window.
struct ImgSelList : ::testing::Test {
    // Built with a null argument in place of a main window, which is why ProbeList catches
    // beginDrag itself.
    ProbeList list { nullptr };
    std::vector<std::unique_ptr<TestImage>> images;

    // The size is fixed because the geometry checks depend on how much fits on a line.
    void SetUp() override
    {
        list.resize(1000, 700);
        list.show();
    }
    // The fixture owns the picture. The returned pointer stays valid while more are added, since
    // the vector moves only the owning pointers.
    TestImage* image(const QString& id, const QDateTime& date)
    {
        images.push_back(std::make_unique<TestImage>(id));
        images.back()->fDate = date;
        return images.back().get();
    }
    // One full feed: start, reset to a grouping, the pictures, end. The reset is what empties the
    // list and sets the grouping; a feed without it adds to what is there.
    void feed(TPhotoSourceGroupBy g, const std::vector<TestImage*>& imgs)
    {
        list.ImageFeedStart();
        list.ImageFeedReset(g);
        for (TestImage* i : imgs)
            list.ImageFeed(nullptr, i);
        list.ImageFeedEnd();
    }
    // Runs the list's timer by hand until no layout is pending and no size is left to work out.
    // Tests need it before reading any rectangle. The limit of 100 ticks makes a layout that never
    // settles fail in the checks instead of hanging.
    void settle()
    {
        int ticks = 0;
        do {
            list.onTimer();
        } while ((list.isLayoutPending() || list.RootFolder()->isSizeToCalc()) && ++ticks < 100);
    }
    // The keys of the direct children in list order, without going into subfolders. The cast is
    // unchecked, so pass only a folder or the root.
    static QStringList ids(const IQzguiVarSizeItemBase& folder)
    {
        QStringList out;
        auto* f = static_cast<TQzguiVarSizeFolderBase*>(folder.get());
        for (int i = 0; i < f->GetCount(); ++i)
            out << f->GetItem(i)->GetID();
        return out;
    }
};

// Folders run from newest to oldest while the pictures inside a day run from earliest to latest,
// so the two levels sort in opposite directions.
TEST_F(ImgSelList, DateFoldersNewestFirstUndatedLastEarliestFirstWithinADay)
{
    LogCapture log;
    // Fed before the earlier picture, so the ascending order checked below comes from the keys and
    // not from the feed.
    TestImage* late = image("usb:\\a\\x.jpg", at(2024, 5, 1, 10));
    TestImage* early = image("usb:\\a\\y.jpg", at(2024, 5, 1, 8));
    feed(psgb_date, { late, image("usb:\\b\\z.jpg", at(2024, 6, 2)), early, image("usb:\\c\\w.jpg", QDateTime()) });
    IQzguiVarSizeRoot root = list.RootFolder();
    EXPECT_EQ(ids(root), QStringList({ "20240602", "20240501", "18991230" }));
    auto undated = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(root->GetItem(2));
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->GetTitle(), "Images without date");
    EXPECT_FALSE(undated->ToExpandInline());
    EXPECT_EQ(ids(root->GetItem(1)), QStringList({ "080000|y.jpg|usb:_a", "100000|x.jpg|usb:_a" }));

    // The same picture fed twice is one item.
    list.ImageFeedStart();
    // Without ImageFeedReset the tree is kept, so the picture meets its own key there. The second
    // one is logged and dropped.
    list.ImageFeed(nullptr, early);
    list.ImageFeedEnd();
    EXPECT_EQ(ids(root->GetItem(1)).size(), 2);
    EXPECT_TRUE(log.Text().contains("Duplicated image in browse op: 080000|y.jpg|usb:_a"));

    // Seeking a date opens its folder and makes it current.
    auto day = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(root->GetItem(1));
    // Closed first, so that finding it open afterwards is due to SeekToDate.
    day->SetExpanded(false);
    settle();
    list.SeekToDate(day->DateData());
    EXPECT_TRUE(day->GetExpanded());
    EXPECT_EQ(list.Current(), root->GetItem(1));
    // A valid folder object that was never part of this list. Seeking it must raise instead of
    // quietly leaving the current element as it was.
    TQzguiVarSizeImgFolderDate stranger(at(2020, 1, 1));
    EXPECT_THROW(list.SeekToDate(&stranger), Exception);
    TestImage outsider("elsewhere.jpg");
    EXPECT_THROW(list.SeekToImage(&outsider), Exception);
    list.SeekToImage(late);
    EXPECT_EQ(list.Current(), list.elementByData(late));
}

// The names sort as a, b, c while the folders would give c, b, a and the feed b, a, c, so each
// possible order gives a different list.
TEST_F(ImgSelList, FileNameAndArrivalListsAreFlat)
{
    std::vector<TestImage*> imgs { image("d\\b.jpg", at(2024, 1, 1)), image("c\\a.jpg", at(2023, 1, 1)),
                                   image("a\\c.jpg", QDateTime()) };
    feed(psgb_filename, imgs);
    EXPECT_EQ(ids(list.RootFolder()), QStringList({ "a.jpg|c", "b.jpg|d", "c.jpg|a" }));
    // The same list and pictures under a new grouping: the reset drops the three name keys, and
    // arrival numbers start at 1.
    feed(psgb_addOrder, imgs);
    EXPECT_EQ(ids(list.RootFolder()), QStringList({ ImgSelKeys::AddOrderKey(1), ImgSelKeys::AddOrderKey(2),
                                                    ImgSelKeys::AddOrderKey(3) }));
    auto first = std::dynamic_pointer_cast<TQzguiVarSizeImgBase>(list.RootFolder()->GetItem(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Image(), imgs[0]);
    EXPECT_EQ(first->DraggedImageCount(), 1);
    // An index past the count gives null and does not raise.
    EXPECT_EQ(first->DraggedImage(1), nullptr);
}

// The folder exists in the tree but takes no header, so its pictures flow on the line as if they
// were in the root.
TEST_F(ImgSelList, FoldersUnknownToTheMediaAreInlineWithoutHeaders)
{
    feed(psgb_folder, { image("usb:\\DCIM\\a.jpg", QDateTime()), image("usb:\\DCIM\\b.jpg", QDateTime()) });
    settle();
    IQzguiVarSizeRoot root = list.RootFolder();
    ASSERT_EQ(root->GetCount(), 1);
    auto usb = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(root->GetItem(0));
    ASSERT_TRUE(usb);
    EXPECT_TRUE(usb->ToExpandInline());
    // With this grouping a picture's id is also its path through the tree, so it can be looked up
    // whole.
    IQzguiVarSizeItemBase a = list.itemByPath("usb:\\DCIM\\a.jpg", vf_required);
    IQzguiVarSizeItemBase b = list.itemByPath("usb:\\DCIM\\b.jpg", vf_required);
    // Both pictures on the first line, side by side, spaced.
    const QRectF ra = a->FinalViewRect(vrt_Item);
    const QRectF rb = b->FinalViewRect(vrt_Item);
    EXPECT_FLOAT_EQ(ra.top(), rb.top());
    // A visible header would push the pictures further down; a top under 20 leaves no room for
    // one.
    EXPECT_LT(ra.top(), 20);
    // The half point allows for rounding.
    EXPECT_GE(rb.left(), ra.right() + list.spacesCalc().width() - 0.5);
    // A tap anywhere on a picture finds the picture, not its inline folder
    // (whose empty header sits in the middle of the line).
    for (const IQzguiVarSizeItemBase& item : { a, b }) {
        const QRectF r = item->FinalViewRect(vrt_Item);
        // The corners are moved in by 2 points so that they lie clearly inside the picture.
        for (const QPointF& at : { r.center(), r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2) }) {
            // contentToViewport takes a rectangle, so the point travels as the corner of a 1 by 1
            // one. FinalViewRect is in content coordinates, while the hit test wants viewport
            // ones.
            const TQzguiVarThumbInfo info = list.getThumbInfoByMousePos(list.contentToViewport(QRectF(at, QSizeF(1, 1))).topLeft());
            EXPECT_EQ(info.item, item) << at.x() << "," << at.y();
        }
    }
    // Between the lines, beside the pictures, nothing.
    EXPECT_EQ(list.getThumbInfoByMousePos(list.contentToViewport(QRectF(QPointF(rb.right() + 100, rb.center().y()), QSizeF(1, 1))).topLeft()).item,
              nullptr);
}

TEST_F(ImgSelList, ItemsTakeTheirPictureAspectAndTheTitleBarWhenNamesShow)
{
    TestImage* tall = image("t.jpg", QDateTime());
    // Twice as high as wide, which is where the ratio of 0.5 below comes from.
    tall->fSize = QSizeF(2000, 4000);
    feed(psgb_filename, { tall });
    settle();
    IQzguiVarSizeItemBase item = list.RootFolder()->GetItem(0);
    const QRectF plain = item->FinalViewRect(vrt_Item);
    // The cell includes the style's margins, so they are taken off both sides before the picture's
    // ratio is compared.
    const QMarginsF m = ImgSelStyleMargins("designSelImgUsed");
    // The cell takes the room's height and the picture's width in it.
    EXPECT_NEAR((plain.width() - m.left() - m.right()) / (plain.height() - m.top() - m.bottom()), 0.5, 0.05);
    // The title bar takes room from the picture: the same cell height, a
    // narrower picture.
    list.SetShowFileNames(true);
    settle();
    const QRectF named = item->FinalViewRect(vrt_Item);
    EXPECT_FLOAT_EQ(named.height(), plain.height());
    EXPECT_LT(named.width(), plain.width());
    // The id with the ".fl" ending must give the same left margin as the plain one.
    EXPECT_EQ(ImgSelStyleMargins("designSelFolderExpandedMobile.fl").left(), ImgSelStyleMargins("designSelFolderExpandedMobile").left());
}

// Each axis is measured on its own, not the straight distance: 9 and 9 is about 12.7 points away
// but starts nothing. The direction does not matter, and a mode for one axis ignores the other, so
// 40 sideways and 9 down is no drag in vdm_dragOnVertOnly.
TEST(ImgSelDrag, TenPointsAlongAnAllowedAxisStartADrag)
{
    struct Case {
        TQzguiVarDragMode mode;
        QPointF move;
        bool drag;
    };
    const Case cases[] = {
        { vdm_dragOff, { 0, 50 }, false },
        { vdm_dragOn, { 9, 9 }, false },
        { vdm_dragOn, { 10, 0 }, true },
        { vdm_dragOn, { 0, -10 }, true },
        { vdm_dragOnLongClick, { -10, 3 }, true },
        { vdm_dragOnVertOnly, { 40, 9 }, false },
        { vdm_dragOnVertOnly, { 0, 10 }, true },
        { vdm_dragOnVertOnly, { 3, -12 }, true },
        { vdm_dragOnHorzOnly, { 9, 40 }, false },
        { vdm_dragOnHorzOnly, { -10, 0 }, true },
    };
    for (const Case& c : cases) {
        // The rows have no names, so the trace shows the mode and the move.
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.move.x() << "," << c.move.y());
        EXPECT_EQ(ProbeList::dragStartMove(c.mode, c.move), c.drag);
    }
}

// Sends real mouse events through the viewport, so press, move and release are tested together.
// Each release has to end as a drag, a tap or neither, and never as both.
TEST_F(ImgSelList, APictureMovedOutOfTheStripIsDraggedAndNotTapped)
{
    TestImage* a = image("a.jpg", QDateTime());
    TestImage* b = image("b.jpg", QDateTime());
    feed(psgb_filename, { a, b });
    settle();
    ASSERT_EQ(list.VarDragMode(), vdm_dragOnVertOnly) << "the design editors' strip";
    // The middle of the picture in viewport coordinates, rounded because QTest takes whole points.
    auto pressAt = [&](TestImage* img) {
        const QRectF r = list.elementByData(img)->FinalViewRect(vrt_Item);
        return list.contentToViewport(r).center().toPoint();
    };
    QWidget* vp = list.viewport();

    // Along the strip: no drag; back where it started, a tap.
    QPoint p = pressAt(b);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(vp, p + QPoint(9, 0));
    // Nine down is one short of the ten a vertical drag needs, so the release still counts as a
    // tap.
    QTest::mouseMove(vp, p + QPoint(9, 9));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p + QPoint(9, 9));
    EXPECT_TRUE(list.drags.empty());
    EXPECT_EQ(list.taps, 1);

    // Ten points up: the picture leaves the strip as a dragged order image.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    // Exactly ten, the smallest move that starts a drag.
    QTest::mouseMove(vp, p + QPoint(0, -10));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p + QPoint(0, -10));
    ASSERT_EQ(list.drags.size(), 1u);
    EXPECT_EQ(list.taps, 1) << "a drag is no tap";
    const TDragObject& d = list.drags[0];
    EXPECT_EQ(d.source.data(), &list);
    // Stops the test here when there is no image, since the next line uses it.
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->DraggedImage(), b);
    EXPECT_FALSE(list.dragImages[0].isNull()) << "the drag shows the thumbnail";

    // A press beside the pictures drags nothing.
    const QRectF rb = list.elementByData(b)->FinalViewRect(vrt_Item);
    // The second picture is the last by name, so 100 points to its right there is nothing. The
    // move of 30 down would be a drag if it had begun on a picture.
    const QPoint beside = list.contentToViewport(QRectF(QPointF(rb.right() + 100, rb.center().y()), QSizeF(1, 1))).topLeft().toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, beside);
    QTest::mouseMove(vp, beside + QPoint(0, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, beside + QPoint(0, 30));
    EXPECT_EQ(list.drags.size(), 1u);

    // With drags off the same move is only a failed tap.
    list.SetVarDragMode(vdm_dragOff);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(vp, p + QPoint(0, -30));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p + QPoint(0, -30));
    EXPECT_EQ(list.drags.size(), 1u);
    EXPECT_EQ(list.taps, 1);
}

// A main window that keeps the drags it is asked to run.
class DragWindow : public RecordingMainFrame {
public:
    int drags = 0;
    QObject* source = nullptr;
    // Stays empty when the data is of another type, so the check on its source would fail.
    TDragObject payload;
    QImage image;
    Qt::DropActions actions;
    Qt::DropAction defaultAction = Qt::IgnoreAction;

    // Stands in for the window's drag and returns at once. It takes over the data, which is freed
    // on return, so the payload is copied out first.
    void BeginDrag(QObject* s, std::unique_ptr<QMimeData> data, const QImage& img, Qt::DropActions a,
                   Qt::DropAction d) override
    {
        ++drags;
        source = s;
        if (auto* m = dynamic_cast<TDragObjectMimeData*>(data.get()))
            payload = m->Data();
        image = img;
        actions = a;
        defaultAction = d;
    }
};

// Makes beginDrag callable from the test, without the mouse events that would normally lead to it.
class WindowDragList : public TQzguiVarSizeListViewImgDesignSel {
public:
    using TQzguiVarSizeListViewImgDesignSel::TQzguiVarSizeListViewImgDesignSel;
    using TQzguiVarSizeListViewImgSelBase::beginDrag;
};

// A picture taken out of a list is dragged by the main window, which owns
// the drag: the list is its source, the picture its payload, a copy the
// default.
TEST(ImgSelDrag, TheListsDragIsTheMainWindowsDrag)
{
    // Declared before the list, so the list never outlives the window it points to.
    DragWindow window;
    WindowDragList list { &window };
    TDragObject data;
    data.source = &list;
    // An unusual size, so the check below shows that this very thumbnail was handed on.
    QImage thumb(40, 30, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    list.beginDrag(std::make_unique<TDragObjectMimeData>(data), thumb);
    ASSERT_EQ(window.drags, 1);
    EXPECT_EQ(window.source, &list);
    EXPECT_EQ(window.payload.source.data(), &list);
    EXPECT_EQ(window.image.size(), QSize(40, 30));
    EXPECT_EQ(window.actions, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(window.defaultAction, Qt::CopyAction);
}

// The ids are put together from the state: expanded or collapsed, "Mobile", and an ending, ".fl"
// for folders and ".tv" for pictures, when the last argument is true. The choose list's id has
// "Mobile" even for zebd_kiosk. Margins are looked up by these ids, so a changed spelling would
// miss its entry in the style file.
TEST(ImgSelStyles, StyleIdsFollowTheStates)
{
    TQzguiVarSizeListViewImgFolderChooseCtrl folder;
    EXPECT_EQ(folder.StyleID(zebd_mobile, true, true), "designSelFolderExpandedMobile.fl");
    EXPECT_EQ(folder.StyleID(zebd_kiosk, false, false), "designSelFolderCollapsed");
    EXPECT_EQ(TQzguiVarSizeListViewImgChooseCtrl().StyleID(zebd_kiosk, true), "chooseImgMobile.tv");
    EXPECT_EQ(TQzguiVarSizeListViewImgDesignSelCtrl().StyleID(zebd_kiosk, false), "designSelImgUsed");
}

// The select buttons of a folder header are as wide as their captions in
// the list's font: a language with long captions ("No imprimir ninguna")
// keeps them inside their boxes, and short ones keep the usual width.
TEST(ImgSelFolderButtons, EachButtonHoldsItsCaption)
{
    // Replaces only the two captions, so long texts can be tried without loading a translation;
    // the geometry is the real one.
    struct Captions : TQzguiVarSizeListViewImgFolderChooseCtrl {
        QString all;
        QString none;
        QString selectAllText(TZebdesign) const override { return all; }
        QString selectNoneText(TZebdesign) const override { return none; }
    };
    ProbeList list { nullptr };
    list.resize(1000, 700);
    // Measured in the font the buttons themselves use, or the widths could not be compared.
    const QFontMetricsF metrics(TQzguiVarSizeListViewImgFolderCtrlBase::selectButtonFont(list));
    // Starts at 100 and not at 0, so a box that ignored the header's top would fall outside it.
    const QRectF header(0, 100, 1000, 40);
    const struct {
        const char* all;
        const char* none;
    } cases[] = {
        { "All", "None" },
        { "Imprimir todas", "No imprimir ninguna" },
        { "Alle Bilder dieses Tages drucken", "Keines der Bilder dieses Tages drucken" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.none);
        Captions folder;
        folder.all = QString::fromUtf8(c.all);
        folder.none = QString::fromUtf8(c.none);
        const QRectF all = folder.selectAllRect(list, header);
        const QRectF none = folder.selectNoneRect(list, header);
        // Goes through both buttons with their own captions, since either may be the longer one.
        for (const auto& [box, caption] : { std::pair { all, folder.all }, std::pair { none, folder.none } }) {
            EXPECT_GE(box.width(), 130);
            // The box must be at least 16 wider than its text, which is 8 on each side when
            // centred.
            EXPECT_GE(box.width() - metrics.horizontalAdvance(caption), 16) << "a margin at either end";
            EXPECT_TRUE(header.contains(box));
        }
        // The right button is placed from the header's edge and the left one from it. With the
        // usual width of 130, "none" runs from 860 to 990 and "all" ends at 850 or before.
        EXPECT_LE(all.right(), none.left() - 10);
        EXPECT_EQ(none.right(), header.right() - 10);
    }
    Captions shortOnes;
    shortOnes.all = QStringLiteral("All");
    shortOnes.none = QStringLiteral("None");
    // Exactly the minimum: a short caption must not shrink the box.
    EXPECT_EQ(shortOnes.selectNoneRect(list, header).width(), 130);
}

// A grid of count cells that records clicks and drags.
class TestGrid : public TQzguiListViewBase {
public:
    // The test sets it before CalcThumbSize, which takes the number of rows from it.
    int count = 0;
    std::vector<int> clicks;
    std::vector<int> drags;
    QSizeF thumbSize() override { return kGridCellSize; }
    int thumbCount() override { return count; }
    void paintThumb(QPainter& p, const QRectF& cell, int) override { p.fillRect(cell.adjusted(10, 10, -10, -10), Qt::gray); }
    bool onThumbClick(const TQzguiThumbInfo& info) override
    {
        clicks.push_back(info.indice);
        return true;
    }
    bool onThumbDragStart(const TQzguiThumbInfo& info) override
    {
        drags.push_back(info.indice);
        return true;
    }
    // No main window, so the grid has to work without one.
    IMainFrame* mainFrame() override { return nullptr; }
};

// The cell is 130 by 165. The number per row is the width divided by 130 and rounded down: 260
// gives 2, 259 gives 1, 400 gives 3. The rows are rounded up, so 5 cells at 2 per row need 3 rows.
// An empty grid still has a height of 50 for its message.
TEST(ThumbGrid, CellsPerRowAndHeightFollowTheWidth)
{
    struct Case {
        const char* name;
        int width;
        int count;
        int perRow;
        int height;
    } cases[] = {
        { "260 wide: two per row", 260, 5, 2, 3 * 165 },
        { "259 wide: one per row", 259, 5, 1, 5 * 165 },
        { "empty: the message band", 400, 0, 3, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        grid.count = c.count;
        // The height of 10 is only a start value; CalcThumbSize sets the real one.
        grid.resize(c.width, 10);
        grid.CalcThumbSize();
        EXPECT_EQ(grid.ImgPerRow(), c.perRow);
        EXPECT_EQ(grid.height(), c.height);
    }
}

TEST(ThumbGrid, HitTestClickAndHorizontalDrag)
{
    TestGrid grid;
    grid.count = 5;
    grid.resize(260, 10);
    grid.show();
    grid.CalcThumbSize();
    // 140 is column 1 with 10 left over, and 200 is row 1 with 35 left over. At two cells per row
    // that is index 1 * 2 + 1 = 3, and X and Y are the position inside the cell.
    const TQzguiThumbInfo info = grid.getThumbInfoByMousePos(140, 200);
    EXPECT_EQ(info.indice, 3);
    EXPECT_EQ(info.col, 1);
    EXPECT_EQ(info.row, 1);
    EXPECT_FLOAT_EQ(info.X, 10);
    EXPECT_FLOAT_EQ(info.Y, 35);
    // Row 2, column 1 would be index 5, but the last of five cells is 4, so the answer is -1.
    EXPECT_EQ(grid.getThumbInfoByMousePos(140, 400).indice, -1); // the empty sixth cell

    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.clicks, std::vector<int>({ 0 }));

    // 60 right and 10 down drags; 60 down and 10 right neither drags nor clicks.
    QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(20, 20));
    // Built by hand so that the move carries the left button as held down. sendEvent delivers it
    // at once, before the release.
    QMouseEvent move1(QEvent::MouseMove, QPointF(80, 30), grid.mapToGlobal(QPointF(80, 30)), Qt::NoButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(&grid, &move1);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(80, 30));
    EXPECT_EQ(grid.drags, std::vector<int>({ 0 }));
    QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(20, 20));
    // The mirrored move: 10 across is too little for a horizontal drag, and 60 down is too far for
    // a click.
    QMouseEvent move2(QEvent::MouseMove, QPointF(30, 80), grid.mapToGlobal(QPointF(30, 80)), Qt::NoButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(&grid, &move2);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(30, 80));
    // Both counts are still 1 from the earlier steps: the horizontal drag did not also count as a
    // click, and the vertical move added nothing.
    EXPECT_EQ(grid.drags.size(), 1u);
    EXPECT_EQ(grid.clicks.size(), 1u);
}

// A default QSizeF is -1 by -1. No number of cells per row can come from such a width, so
// CalcThumbSize raises instead of laying out the grid.
TEST(ThumbGrid, CellSizeUnknownRaises)
{
    class NoSize : public TestGrid {
    public:
        QSizeF thumbSize() override { return QSizeF(); }
    } grid;
    EXPECT_THROW(grid.CalcThumbSize(), Exception);
}

} // namespace
