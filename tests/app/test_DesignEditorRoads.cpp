// The photo-book editor of the running kiosk, on the demonstration shop over
// the lab simulator: "Edit image" and the page's edit button open the image
// editor on the selected frame's photo; the image-select popup's view
// options open the "Sort photos by:" and "Go to Date:" popups; the text
// tools and the text popup offer the system's font list, whose first font
// a new text frame takes.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UCtrlDesignAlbum.h"
#include "UCtrlOverview.h"
#include "UCtrlImageEditor.h"
#include "UCtrlPopupEditText.h"
#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageSelect.h"
#include "UCtrlPopupImageSort.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UZebguiOverview.h"
#include "UPageCanvasGeometry.h"
#include "UQzFonts.h"
#include "UQzguiTouchScroll.h"
#include "UTextBloc.h"
#include "UZebguiViewOptions.h"

#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class DesignEditorRoadTest : public bookroad::DemoShopTest {
protected:
    // A photo book with every demonstration photo in its frames, its
    // editor open.
    void bookEditorOpen(SendNavi& w, TAlbumProduct*& book, TCtrlDesignAlbum*& editor)
    {
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
        auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w);
        data->autofillUserFramesToDo();
        ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
        data->setAskedPageNum(2);
        ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
        editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
        ASSERT_NE(editor, nullptr);
    }

    // The photo frames of the shown page that hold a picture.
    static std::vector<TCustomizedFrame*> filledFrames(TCtrlDesignAlbum* editor)
    {
        std::vector<TCustomizedFrame*> out;
        if (TCustomizedPageBase* page = editor->PanelPageFrame()->GetCurrentPage())
            for (TCustomizedFrame* f : page->CustomizedFrameList())
                // (unturned: the page's buttons are then where they look)
                if (f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid() && f->RotationAngle() == 0)
                    out.push_back(f);
        return out;
    }

    static std::shared_ptr<TCtrlImageEditor> imageEditorShown(SendNavi& w)
    {
        auto editor = std::dynamic_pointer_cast<TCtrlImageEditor>(w.popupShownGet(0));
        return editor && editor->Background() && editor->Background()->isVisible() ? editor : nullptr;
    }
};

// The area scrolled by a drag of the mouse through the window (a touch
// screen that reports itself as a mouse gives the same) along its axis, by a
// third of its view, from its middle: true once the content followed and
// stopped.
bool dragScrolls(QWidget& w, QAbstractScrollArea* area, bool horizontal)
{
    QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "nothing to scroll";
    bar->setValue(0);
    QWidget* view = area->viewport();
    const int len = (horizontal ? view->width() : view->height()) / 3;
    const QPoint by = horizontal ? QPoint(-len, 0) : QPoint(0, -len);
    const QPoint from = view->mapTo(&w, view->rect().center() - by / 2);
    QWindow* window = w.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    constexpr int kSteps = 15;
    // (at a hand's pace: the content follows the pointer on the scroller's
    // own clock)
    for (int i = 1; i <= kSteps; ++i) {
        QTest::qWait(20);
        QTest::mouseMove(window, from + by * i / kSteps, 20);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + by, 20);
    const bool scrolled = waitFor([&] { return bar->value() >= std::min(len / 2, bar->maximum()); });
    EXPECT_TRUE(scrolled) << bar->value() << " of " << len;
    const bool stopped = waitFor([&] { return QScroller::scroller(view)->state() == QScroller::Inactive; });
    return scrolled && stopped;
}

// The photo book's overview, the editor's page strip and its photo picker
// scroll by a drag of the mouse, and the drag opens nothing.
TEST_F(DesignEditorRoadTest, TheOverviewThePageStripAndThePickerScrollByADrag)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w);
    data->autofillUserFramesToDo();
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlOverviewAlbum));
    auto* overview = dynamic_cast<TCtrlOverviewAlbum*>(w.ActiveStep().get());
    ASSERT_NE(overview, nullptr);
    QPointer<TZebguiOverviewAlbumList> pages = overview->AlbumOverviewList();
    ASSERT_TRUE(waitFor([&] {
        return pages && pages->RootFolder() && pages->RootFolder()->GetCount() > 0 && !pages->isLayoutPending()
            && pages->verticalScrollBar()->maximum() > 0 && bookroad::settled(w);
    }, 60000)) << shown(w);
    ASSERT_TRUE(dragScrolls(w, pages, false)) << "the overview";
    EXPECT_EQ(bookroad::tab(w), S::TCtrlOverviewAlbum.TabName()) << "no page opened";
    w.grab().save(QStringLiteral("/tmp/shots/app_book_overview_dragged.png"));

    data->setAskedPageNum(2);
    ASSERT_NO_FATAL_FAILURE(bookroad::stepOpen(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    auto* strip = qobject_cast<QAbstractScrollArea*>(editor->overviewCtrl());
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitFor([&] { return strip->horizontalScrollBar()->maximum() > 0 && bookroad::settled(w); }, 60000))
        << shown(w);
    TCustomizedPageBase* shownPage = editor->PanelPageFrame()->GetCurrentPage();
    ASSERT_TRUE(dragScrolls(w, strip, true)) << "the page strip";
    EXPECT_EQ(editor->PanelPageFrame()->GetCurrentPage(), shownPage) << "no page opened";

    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    std::shared_ptr<TCtrlPopupImageSelect> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupImageSelect>(w.popupShownGet(0));
        return popup && popup->List() && popup->List()->isVisible();
    })) << shown(w);
    QPointer<TQzguiVarSizeListViewPopupSelectImage> picker = popup->List();
    // (the list's scroll range follows its layout a turn of the event loop
    // later: the box is the one that has something to scroll)
    const auto scrolling = [&]() -> QAbstractScrollArea* {
        if (picker->verticalScrollBar()->maximum() > 0)
            return picker.data();
        if (popup->VertScrollBoxContainer()->verticalScrollBar()->maximum() > 0)
            return popup->VertScrollBoxContainer();
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] {
        return picker->RootFolder() && picker->RootFolder()->GetCount() > 0 && !picker->isFeedInProgress()
            && !picker->isLayoutPending() && scrolling() && bookroad::settled(w);
    }, 60000)) << shown(w);
    QAbstractScrollArea* box = scrolling();
    ASSERT_TRUE(dragScrolls(w, box, false)) << "the picker";
    EXPECT_EQ(w.popupShownGet(0), popup) << "the picker stays: no photo chosen";
    w.grab().save(QStringLiteral("/tmp/shots/app_book_picker_dragged.png"));
}

TEST_F(DesignEditorRoadTest, EditImageAndTheEditButtonOpenTheImageEditorOnTheFramesPhoto)
{
    SendNavi w(fCfg.get(), World());
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookEditorOpen(w, book, editor));
    std::vector<TCustomizedFrame*> frames;
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !(frames = filledFrames(editor)).empty(); }, 30000))
        << "the page holds photos";
    TCustomizedFrame* frame = frames.front();
    editor->setFrameSelected(frame);

    // "Edit image" of the photo tools.
    auto* edit = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonViewFullScreen"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    std::shared_ptr<TCtrlImageEditor> imageEditor;
    ASSERT_TRUE(waitFor([&] { return (imageEditor = imageEditorShown(w)) != nullptr && bookroad::settled(w); }))
        << shown(w);
    EXPECT_EQ(imageEditor->Host(), static_cast<ICtrlImageEditor*>(editor));
    EXPECT_EQ(imageEditor->CurrentData(), frame) << "the editor works on the frame's own placement";
    EXPECT_FALSE(editor->isPrintMode());
    w.grab().save(QStringLiteral("/tmp/shots/app_book_image_editor.png"));

    // An edit goes into the frame at once; the next photo is the next frame.
    const float zoom = frame->ImageEffects()->Zoom();
    imageEditor->effectApply([](TImageEffects& fx) { fx.ZoomMultiply(1.5f); }, true);
    EXPECT_NE(frame->ImageEffects()->Zoom(), zoom);
    TCustomizedFrame* next = editor->nextCustomizableFrame();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(imageEditor->imageEditorBtnImgNext && imageEditor->imageEditorBtnImgNext->isEnabled());
    QTest::mouseClick(imageEditor->imageEditorBtnImgNext, Qt::LeftButton);
    EXPECT_EQ(editor->frameSelected(), next);
    EXPECT_EQ(imageEditor->CurrentData(), next);
    QTest::mouseClick(imageEditor->imageEditorBtnExit, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); })) << shown(w);

    // The edit button the page shows on the selected photo.
    editor->setFrameSelected(frame);
    TZebguiCustomizedPage* canvas = editor->pageControlFromPage(frame->Page());
    ASSERT_NE(canvas, nullptr);
    canvas->repaint();
    const QRectF button = canvas->PictoRects()[TPicto::PopupEdit];
    ASSERT_FALSE(button.isEmpty()) << "a filled photo shows its edit button";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, button.center().toPoint());
    ASSERT_TRUE(waitFor([&] { return (imageEditor = imageEditorShown(w)) != nullptr && bookroad::settled(w); }))
        << shown(w);
    EXPECT_EQ(imageEditor->CurrentData(), frame);
    w.grab().save(QStringLiteral("/tmp/shots/app_book_image_editor_from_page.png"));
    QTest::mouseClick(imageEditor->imageEditorBtnExit, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); })) << shown(w);
}

TEST_F(DesignEditorRoadTest, TheImageSelectPopupOpensItsSortAndGoToDatePopups)
{
    SendNavi w(fCfg.get(), World());
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookEditorOpen(w, book, editor));
    QTest::mouseClick(editor->buttonAddPhoto(), Qt::LeftButton);
    std::shared_ptr<TCtrlPopupImageSelect> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupImageSelect>(w.popupShownGet(0));
        return popup && popup->List() && popup->List()->isVisible();
    })) << shown(w);
    QPointer<TQzguiVarSizeListViewPopupSelectImage> list = popup->List();
    ASSERT_TRUE(waitFor([&] {
        return list->RootFolder() && list->RootFolder()->GetCount() > 0 && !list->isFeedInProgress()
            && !list->isLayoutPending() && bookroad::settled(w);
    }, 60000));
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    ASSERT_EQ(src->ImageGroupBy(), psgb_date);

    auto* options = popup->Background()->findChild<TViewOptionsButton*>(QStringLiteral("ButtonViewOptions"));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    auto item = [&](TViewOptionsItem which) { return bookroad::viewOption(options, which); };

    // Go to Date: the dates of the popup's list; one touched becomes its
    // current folder and only the date popup closes.
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(options->PopupOpen());
    ASSERT_TRUE(item(voi_gotoDate)->isVisible()) << "the photos are grouped by date";
    QTest::mouseClick(item(voi_gotoDate), Qt::LeftButton);
    TQzguiVarSizeImgFolderDate* oldest = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::goToDateTouchOldest(
        w, list->RootFolder(), QStringLiteral("/tmp/shots/app_book_image_select_go_to_date.png"), oldest));
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == popup && bookroad::settled(w); }))
        << "back on the image-select popup";
    ASSERT_TRUE(list->Current());
    EXPECT_EQ(list->Current()->GetData(), static_cast<void*>(oldest));

    // Change View: the sort popup; its folder tile regroups the list.
    QTest::mouseClick(options, Qt::LeftButton);
    QTest::mouseClick(item(voi_changeView), Qt::LeftButton);
    TCtrlPopupImageSort* sort = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sort = dynamic_cast<TCtrlPopupImageSort*>(w.popupShownGet(0).get());
        return sort && sort->ButtonPhotoViewFolder && sort->ButtonPhotoViewFolder->isVisible();
    })) << shown(w);
    w.grab().save(QStringLiteral("/tmp/shots/app_book_image_select_sort.png"));
    QTest::mouseClick(sort->ButtonPhotoViewFolder, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == popup && bookroad::settled(w); }));
    EXPECT_EQ(src->ImageGroupBy(), psgb_folder);
    ASSERT_TRUE(waitFor([&] { return list && list->GroupBy() == psgb_folder && bookroad::settled(w); }, 30000));
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_FALSE(item(voi_gotoDate)->isVisible()) << "no dates to go to in the folder view";
    options->ClosePopup();
    w.grab().save(QStringLiteral("/tmp/shots/app_book_image_select_by_folder.png"));
}

TEST_F(DesignEditorRoadTest, TheTextToolsAndTheTextPopupOfferTheSystemFonts)
{
    QStringList fonts;
    TPlatformExtensions::GetSystemFonts(fonts);
    ASSERT_FALSE(fonts.isEmpty()) << "the test machine has scalable fonts";
    SendNavi w(fCfg.get(), World());
    TAlbumProduct* book = nullptr;
    TCtrlDesignAlbum* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookEditorOpen(w, book, editor));
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }))
        << "the editor opens on a selected frame of its page";

    // "Add text frame": a new text frame in the first font of the list,
    // and the text tools offering the list.
    auto* text = w.TabControlMain()->currentWidget()->findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryText"));
    ASSERT_TRUE(text && text->isVisible() && text->isEnabled());
    QTest::mouseClick(text, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    TCustomizedFrame* frame = editor->frameSelected();
    ASSERT_TRUE(frame && frame->isText()) << "a text frame was added";
    EXPECT_EQ(frame->TextBloc()->FontFamily(), fonts.first());
    auto* combo = w.TabControlMain()->currentWidget()->findChild<QComboBox*>(QStringLiteral("ComboBoxFontFamily"));
    ASSERT_NE(combo, nullptr);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    EXPECT_EQ(offered, fonts);
    EXPECT_EQ(combo->currentText(), fonts.first());

    // The text popup (what the phone design opens on a text frame).
    editor->popupEditFrame(editor->pageControlFromPage(frame->Page()), frame);
    std::shared_ptr<TCtrlPopupEditText> popup;
    ASSERT_TRUE(waitFor([&] {
        popup = std::dynamic_pointer_cast<TCtrlPopupEditText>(w.popupShownGet(0));
        return popup && popup->ComboBoxFontFamily() && popup->ComboBoxFontFamily()->isVisible();
    })) << shown(w);
    offered.clear();
    for (int i = 0; i < popup->ComboBoxFontFamily()->count(); ++i)
        offered << popup->ComboBoxFontFamily()->itemText(i);
    EXPECT_EQ(offered, fonts);
    EXPECT_EQ(popup->ComboBoxFontFamily()->currentText(), fonts.first());
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && !w.LayoutWaiting()->isVisible(); }, 30000));
    w.grab().save(QStringLiteral("/tmp/shots/app_book_text_popup_fonts.png"));
}

} // namespace
