// The design editors' image strip on the photo-book editor: the product's
// pictures in the strip, a tap that fills the selected frame, and the hint
// that blinks when no frame can take the picture.
#include "AlbumDesignFixture.h"

#include "UDragObject.h"

#include <QDropEvent>
#include <QTimer>

namespace {

using albumdesign::DesignAlbumFixture;

const QColor kBlack = QColor::fromRgba(0xFF000000);
const QColor kOrange = QColor::fromRgba(0xFFFFA500);

struct ImageStripFixture : DesignAlbumFixture {
    // The book with its photos, each one the order's own (as the photo
    // selection leaves them): a picture placed from the strip is then the
    // order's object, not a second owner's.
    TCtrlDesignAlbum* openOwned(int count)
    {
        TCtrlDesignAlbum* ed = open(count);
        for (auto& p : photos) {
            EXPECT_EQ(win.GetOrder()->GlobalImageUsedAdd(p.get()), p.get());
            pics.push_back(p.release());
        }
        return ed;
    }
    std::vector<TOrderImageBase*> pics;

    // Waits for the strip's layout, then taps the picture's element.
    void tap(TCtrlDesignAlbum* ed, TOrderImageBase* image)
    {
        TQzguiVarSizeListViewImgForCtrlDesign* strip = ed->listViewImages();
        ASSERT_NE(strip, nullptr);
        // The element's place, once the strip laid it out.
        auto placed = [&](QRectF& r) {
            settle();
            IQzguiVarSizeItemBase item = strip->elementByData(image);
            if (!item || strip->isLayoutPending())
                return false;
            try {
                r = item->FinalViewRect(vrt_Item);
            } catch (const std::exception&) {
                return false;
            }
            return !r.isEmpty();
        };
        QRectF r;
        ASSERT_TRUE(testsupport::waitFor([&] { return placed(r); }));
        strip->SeekToImage(image);
        ASSERT_TRUE(testsupport::waitFor([&] { return placed(r); }));
        const QPointF at = strip->contentToViewport(r).center();
        ASSERT_TRUE(strip->viewport()->rect().contains(at.toPoint()));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }
};

TEST_F(ImageStripFixture, ATapPutsThePictureIntoTheSelectedFrame)
{
    TCtrlDesignAlbum* ed = openOwned(8);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    TCustomizedFrame* frame = firstPhotoFrame(page(2));
    ASSERT_NE(frame, nullptr);
    ed->setFrameSelected(frame);
    // A picture the frame does not hold yet.
    TOrderImageBase* picture = nullptr;
    for (TOrderImageBase* p : pics)
        if (p != frame->Image())
            picture = p;
    ASSERT_NE(picture, nullptr);
    const int changes = win.OrderChanges;
    ASSERT_NO_FATAL_FAILURE(tap(ed, picture));
    EXPECT_EQ(frame->Image(), picture);
    EXPECT_GT(win.OrderChanges, changes) << "the order hears of it";
    EXPECT_EQ(ed->hintBlinkCount(), 0) << "no blink";
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/design_album_strip_tap.png"));
}

TEST_F(ImageStripFixture, APictureDraggedFromTheStripOntoAFrameFillsIt)
{
    TCtrlDesignAlbum* ed = openOwned(8);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    TCustomizedFrame* frame = firstPhotoFrame(page(2));
    ASSERT_NE(frame, nullptr);
    TOrderImageBase* picture = nullptr;
    for (TOrderImageBase* p : pics)
        if (p != frame->Image())
            picture = p;
    ASSERT_NE(picture, nullptr);
    TQzguiVarSizeListViewImgForCtrlDesign* strip = ed->listViewImages();
    ASSERT_NE(strip, nullptr);
    IQzguiVarSizeItemBase element;
    ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        element = strip->elementByData(picture);
        return element != nullptr;
    }));
    // What the strip puts into its drag, dropped where the page shows the
    // frame: the frame takes the picture, the order hears of it.
    TDragObject data;
    data.source = strip;
    data.image = std::dynamic_pointer_cast<IDragOrderImage>(element);
    ASSERT_TRUE(data.image);
    TZebguiCustomizedPage* canvas = ed->pageControlFromPage(frame->Page());
    ASSERT_NE(canvas, nullptr);
    const QPointF at = canvas->FrameRectInPx(frame).center();
    TDragObjectMimeData mime(data);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the page takes a picture of the strip";
    const int changes = win.OrderChanges;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(frame->Image(), picture);
    EXPECT_GT(win.OrderChanges, changes);
}

TEST_F(ImageStripFixture, ATapThatNoFrameCanTakeBlinksTheHintSevenTimes)
{
    TCtrlDesignAlbum* ed = openOwned(8);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    ed->setFrameSelected(nullptr);
    std::vector<TOrderImageBase*> before;
    for (int i = 0; i < pageCount(); ++i)
        for (TCustomizedFrame* f : page(i)->CustomizedFrameList())
            before.push_back(f->Image());
    ASSERT_NO_FATAL_FAILURE(tap(ed, pics[0]));
    EXPECT_EQ(ed->hintBlinkCount(), 7);
    EXPECT_TRUE(ed->timerGuiEffect()->isActive());
    EXPECT_EQ(ed->timerGuiEffect()->interval(), 200);
    EXPECT_EQ(ed->hintColor(), kOrange);
    // Orange, black, orange ... for seven ticks, then black and idle.
    const QColor expected[] = { kBlack, kOrange, kBlack, kOrange, kBlack, kOrange, kBlack };
    for (int tick = 0; tick < 7; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == 3) {
            // A second tap during the blink starts it again from 7.
            ASSERT_NO_FATAL_FAILURE(tap(ed, pics[1]));
            EXPECT_EQ(ed->hintBlinkCount(), 7);
            EXPECT_EQ(ed->hintColor(), kOrange);
            ed->hintBlinkTick();
            ed->hintBlinkTick();
            ed->hintBlinkTick();
        }
        ed->hintBlinkTick();
        EXPECT_EQ(ed->hintColor(), expected[tick]);
    }
    EXPECT_EQ(ed->hintBlinkCount(), 0);
    EXPECT_FALSE(ed->timerGuiEffect()->isActive());
    // Nothing changed in the book.
    std::vector<TOrderImageBase*> after;
    for (int i = 0; i < pageCount(); ++i)
        for (TCustomizedFrame* f : page(i)->CustomizedFrameList())
            after.push_back(f->Image());
    EXPECT_EQ(after, before);
}

TEST_F(ImageStripFixture, TheTimerRunsTheBlinkToItsEndAndASwapStopsIt)
{
    TCtrlDesignAlbum* ed = openOwned(8);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    ed->setFrameSelected(nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(ed, pics[0]));
    ASSERT_TRUE(testsupport::waitFor([&] { return ed->hintBlinkCount() == 0; }, 5000)) << "seven ticks of 200 ms";
    EXPECT_EQ(ed->hintColor(), kBlack);
    EXPECT_FALSE(ed->timerGuiEffect()->isActive());

    // Starting a swap stops a blink and says what to do; cancelling it
    // gives the drag-and-drop text back.
    ASSERT_NO_FATAL_FAILURE(tap(ed, pics[0]));
    TCustomizedFrame* frame = firstPhotoFrame(page(2));
    ASSERT_NE(frame, nullptr);
    ed->setFrameSelected(frame);
    TZebguiCustomizedPage* canvas = ed->pageControlFromPage(page(2));
    ASSERT_TRUE(canvas->CanSwapFrame(frame));
    canvas->swapFrameSelectedStart();
    EXPECT_EQ(ed->hintBlinkCount(), 0);
    EXPECT_EQ(ed->hintColor(), kBlack);
    EXPECT_EQ(ed->textDragDropInfo()->text(), QStringLiteral("Select the picture that will be swapped "));
    canvas->swapFrameSelectedCancel();
    EXPECT_EQ(ed->textDragDropInfo()->text(), QStringLiteral("Drag and drop to add or change photos"));
}

TEST_F(ImageStripFixture, TheStripListsTheBooksPicturesAndClosingStopsTheBlink)
{
    TCtrlDesignAlbum* ed = openOwned(5);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    TQzguiVarSizeListViewImgForCtrlDesign* strip = ed->listViewImages();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] {
        settle();
        int found = 0;
        for (TOrderImageBase* p : pics)
            found += strip->elementByData(p) != nullptr;
        return found == 5;
    }));
    ed->setFrameSelected(nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(ed, pics[2]));
    ASSERT_TRUE(ed->timerGuiEffect()->isActive());
    QTimer* timer = ed->timerGuiEffect();
    IMainControllerRef keep = win.ActiveStep(); // looked at after its close
    win.activeStepClose();
    EXPECT_FALSE(timer->isActive()) << "the blink ends with the editor";
    EXPECT_EQ(ed->listViewImages(), nullptr) << "the strip went with the screen";
}

} // namespace
