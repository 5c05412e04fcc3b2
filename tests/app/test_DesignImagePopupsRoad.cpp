// The picture popups of the design editors in the running kiosk, on the
// demonstration shop over the lab simulator: in the photo-book editor "Add
// Photos" opens the image-select popup, the photos ticked there reach the
// book at once and the strip once the customer returns to the editor; in
// the calendar editor "Choose a photo as background" opens the image-jump
// popup and the photo touched there becomes the page's background in the
// order.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCalendar.h"
#include "UCtrlPopupImageJump.h"
#include "UCtrlPopupImageSelect.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UTemplateProduct.h"

#include <QPointer>
#include <QScrollArea>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

// Drives picture popups as a customer would: one helper polls until a photo's element can be
// clicked in its list, the other clicks it, and both take the list base class shared by the strip
// and the two popups. Each test starts the kiosk, chooses a product, opens the overview and then
// the design step, and goes on from the editor found in the active step. Photos come from the
// source's loaded images, and the results are read back from the product and the order as well as
// from the widgets.
class DesignPopupsRoadTest : public bookroad::DemoShopTest {
protected:
    // The list laid out with the picture's element in view: its centre in
    // the viewport.
    static bool elementShown(TQzguiVarSizeListViewImgSelBase* list, TOrderImageBase* image, QPoint& at)
    {
        // Made to be polled: each call lets queued events run first, so that a pending layout can
        // move on between two tries. A false result means not ready yet, not failed.
        QCoreApplication::processEvents();
        // Positions mean something only once the layout is done and the root folder has its size,
        // so nothing is measured before that.
        if (!list || list->isLayoutPending() || list->RootFolder()->isSizeToCalc())
            return false;
        IQzguiVarSizeItemBase item = list->elementByData(image);
        if (!item)
            return false;
        QRectF r;
        // An element can be in the list before its final rectangle can be had; an exception here
        // counts as not ready, so the caller's wait goes on instead of the test aborting.
        try {
            r = item->FinalViewRect(vrt_Item);
        } catch (const std::exception&) {
            return false;
        }
        if (r.isEmpty())
            return false;
        at = list->contentToViewport(r).center().toPoint();
        // A click outside the viewport would miss the photo. With a viewport 600 high and a centre
        // at y = 900, the list is asked to seek to the image and this try fails; the next one
        // measures again after the scroll. So the point is valid only when the result is true.
        if (!list->viewport()->rect().contains(at)) {
            list->SeekToImage(image);
            return false;
        }
        return true;
    }
    // Returns void because ASSERT_TRUE needs it. A failed assert leaves only this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    static void tap(TQzguiVarSizeListViewImgSelBase* list, TOrderImageBase* image)
    {
        QPoint at;
        ASSERT_TRUE(waitFor([&] { return elementShown(list, image, at); }, 30000)) << image->ImageID().toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(DesignPopupsRoadTest, PhotosAddedInTheBookEditorReachTheBookAndItsStrip)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoicesTake(w, book));
    // Every demonstration photo but the last two picked.
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    // The photos may be spread over several repositories and arrive over time, so their counts are
    // summed afresh on each try until the total is the expected one.
    ASSERT_TRUE(waitFor([&] {
        int n = 0;
        for (const auto& rep : src->Repositories())
            n += rep->GetImageCount();
        return n == fDemoFiles;
    }, 30000));
    // Two photos are held back, so at least two remain for the book; the check on its first item
    // further down needs a list that isn't empty.
    ASSERT_GE(fDemoFiles, 4);
    std::vector<TOrderImageBase*> left;
    int idx = 0;
    IDataSourceImgRepositoryRef rep;
    // The call itself moves idx past the image it returns and sets rep to that image's repository;
    // the loop has no other step and ends on null.
    while (TOrderImageBase* img = src->imageLoaded(idx, rep)) {
        // idx is already one past the current image here, hence <= and not <. With 10 photos the
        // first comes with idx 1 and the eighth with 8, which go into the book; the ninth and
        // tenth go into the held-back list.
        if (idx <= fDemoFiles - 2) {
            book->ImgsAvailableList()->Add(img);
            book->AddArcResource(rep);
        } else {
            left.push_back(img);
        }
    }
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(book->ImgsAvailableList()->GetCount(), fDemoFiles - 2);

    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->buttonAddPhoto()->isVisible());
    ASSERT_TRUE(editor->buttonAddPhoto()->isEnabled());
    for (TOrderImageBase* img : left)
        EXPECT_EQ(editor->listViewImages()->elementByData(img), nullptr) << "not in the strip yet";

    // "Add Photos": the popup over the editor, the demonstration photos in
    // its list, the book's ticked.
    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    std::shared_ptr<TCtrlPopupImageSelect> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupImageSelect>(w.popupShownGet(0));
        return popup && popup->List() && popup->List()->isVisible();
    })) << shown(w);
    TQzguiVarSizeListViewPopupSelectImage* list = popup->List();
    QPoint at;
    // Waiting for the feed to end as well keeps later additions from moving the elements about to
    // be tapped.
    ASSERT_TRUE(waitFor([&] { return elementShown(list, left[0], at) && !list->isFeedInProgress(); }, 60000));
    EXPECT_TRUE(popup->HasImageChosen(book->ImgsAvailableList()->GetItem(0)));
    EXPECT_FALSE(popup->HasImageChosen(left[0]));
    // The count starts from what the book already holds: with 10 demonstration photos it reads "8
    // Selected", and "10 Selected" after the two taps.
    EXPECT_EQ(popup->PanelNbImgSelectionCountText()->text(), QStringLiteral("%1 Selected").arg(fDemoFiles - 2));
    EXPECT_TRUE(popup->PanelNbImgSelectionText()->isVisible());
    EXPECT_TRUE(popup->btnPopupSelectImageNext->isVisible());
    // Thumbnails can come in after the layout has settled; the picture is taken only when none is
    // missing and the viewport has been repainted.
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && list->missingThumbnails() == 0; }, 30000));
    list->viewport()->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_book_image_select_popup.png"));

    // The two photos ticked: the book has them at once, the counts follow.
    for (TOrderImageBase* img : left)
        ASSERT_NO_FATAL_FAILURE(tap(list, img));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    for (TOrderImageBase* img : left) {
        EXPECT_TRUE(book->IsImageUsed(img)) << img->ImageID().toStdString();
        EXPECT_TRUE(w.GetOrder()->IsImageUsed(img->ImageID())) << "the order holds the photo";
    }
    EXPECT_EQ(book->ImgsAvailableList()->GetCount(), fDemoFiles);
    EXPECT_EQ(popup->PanelNbImgSelectionCountText()->text(), QStringLiteral("%1 Selected").arg(fDemoFiles));

    // Back in the editor the strip lists them and shows the last one.
    QTest::mouseClick(popup->btnPopupSelectImageNext, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); })) << shown(w);
    // The shared pointer keeps the popup object alive after it has left the screen, so its state
    // can still be asked.
    EXPECT_FALSE(popup->Opened());
    auto* strip = editor->listViewImages();
    for (TOrderImageBase* img : left) {
        TOrderImageBase* own = nullptr;
        // The strip is searched by pointer, so the book's own entry is needed. It is matched by
        // ImageID, without relying on the book holding the same object as the source.
        for (TOrderImageBase* i : *book->ImgsAvailableList())
            if (i->ImageID() == img->ImageID())
                own = i;
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(waitFor([&] { return elementShown(strip, own, at); }, 30000)) << own->ImageID().toStdString();
    }
    EXPECT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_book_editor_after_add_photos.png"));
}

TEST_F(DesignPopupsRoadTest, APhotoChosenAsBackgroundInTheCalendarEditorIsThePagesInTheOrder)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    // The call is repeated until it reports success; the calendar is chosen only after that.
    ASSERT_TRUE(waitFor([&] { return w.LoadWebSvcTemplateVelmoraInfo(-2, -1, -1); }, 90000));
    TTemplateProduct* chosen = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::calendarChoose(w, fDemoFiles, chosen));
    auto* calendar = dynamic_cast<TTemplateProductImpl*>(chosen);
    ASSERT_NE(calendar, nullptr);
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewCalendar));
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignCalendar));
    auto* editor = dynamic_cast<TCtrlDesignCalendar*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    editor->goToPageIndex(3);
    // Kept for the end of the test, where this page must have the new background and is the one
    // left out when the others are checked.
    TCustomizedPageBase* page = editor->pageSelected();
    ASSERT_NE(page, nullptr);

    QTest::mouseClick(editor->buttonCategoryBackground(), Qt::LeftButton);
    QPushButton* photoButton = editor->buttonPhotoBackground();
    ASSERT_NE(photoButton, nullptr);
    ASSERT_TRUE(photoButton->isVisible());
    ASSERT_TRUE(photoButton->isEnabled()) << "the photo background is offered";
    QTest::mouseClick(photoButton, Qt::LeftButton);
    std::shared_ptr<TCtrlPopupImageJump> jump;
    ASSERT_TRUE(waitFor([&] {
        jump = std::dynamic_pointer_cast<TCtrlPopupImageJump>(w.popupShownGet(0));
        return jump && jump->CtrlLst();
    })) << shown(w);
    EXPECT_EQ(jump->Op(), cpijo_changeBackgroundThisPage);
    EXPECT_EQ(jump->GroupBoxPopupImageJump->title(), QStringLiteral("Use a photo as background:"));
    // The cast to the common list base lets the same two helpers work on this popup's list.
    auto* list = dynamic_cast<TQzguiVarSizeListViewImgSelBase*>(jump->CtrlLst()->widget());
    ASSERT_NE(list, nullptr);
    // The third demonstration photo.
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    int idx = 0;
    IDataSourceImgRepositoryRef rep;
    TOrderImageBase* photo = nullptr;
    // idx carries over from one call to the next, so three calls walk to the third image and photo
    // keeps the last result.
    for (int k = 0; k < 3; ++k)
        photo = src->imageLoaded(idx, rep);
    ASSERT_NE(photo, nullptr);
    QPoint at;
    ASSERT_TRUE(waitFor([&] { return elementShown(list, photo, at) && !list->isFeedInProgress(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && list->missingThumbnails() == 0; }, 30000));
    list->viewport()->repaint();
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_image_jump_popup.png"));
    ASSERT_NO_FATAL_FAILURE(tap(list, photo));
    // One tap both chooses the photo and closes this popup, unlike the image-select popup, which
    // takes several ticks and closes on its button.
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); })) << shown(w);

    // The shown page has the photo over its background frame; the order
    // holds the photo; the other pages are as they were.
    TCustomizedFrame* user = nullptr;
    // The photo background is a frame of its own type in the page's frame list, so it is found by
    // type; null after the loop means that the page got none.
    for (TCustomizedFrame* f : page->CustomizedFrameList())
        if (f->TypeFrame() == TTypeFrame::FrameBgUser)
            user = f;
    ASSERT_NE(user, nullptr) << "the page has a photo background";
    ASSERT_NE(user->Image(), nullptr);
    EXPECT_EQ(user->Image()->ImageID(), photo->ImageID());
    EXPECT_TRUE(calendar->IsImageUsed(user->Image()));
    EXPECT_TRUE(w.GetOrder()->IsImageUsed(photo->ImageID()));
    // The calendar must be in the order once: changing its background must not add a second
    // product.
    EXPECT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1);
    EXPECT_EQ(editor->frameSelected(), user);
    // The popup was opened for this page only, so a user background frame on another page would
    // mean that the change had spread; the message gives that page's index.
    for (int i = 0; i < calendar->GetPagesList()->GetCount(); ++i) {
        TCustomizedPageBase* p = calendar->GetPagesList()->GetItem(i);
        if (p == page)
            continue;
        for (TCustomizedFrame* f : p->CustomizedFrameList())
            EXPECT_NE(f->TypeFrame(), TTypeFrame::FrameBgUser) << "page " << i;
    }
    // The page drawn with its new picture, the waiting indicator gone.
    EXPECT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_calendar_photo_background.png"));
}

} // namespace
