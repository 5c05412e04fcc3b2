// The running kiosk over the lab simulator's demonstration shop: a greeting
// card (on a French kiosk: the shop's only classic card is French) and a
// designer print chosen, given photos, designed page by page and put in the
// cart; the photo-book editor's "Choose a Layout" popup changing the layout
// of the shown page; the view options of the photo selection regrouping its
// list.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

#include "UCtrlDesignAlbum.h"
#include "UCtrlDesignCard.h"
#include "UCtrlPopupChangeFrameTemplate.h"
#include "UCtrlPopupImageGoToDate.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlSelectImageCommon.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDesignedProducts.h"
#include "ULangTexts.h"
#include "UPageModeleZeb.h"
#include "UShoppingCartLines.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCard.h"
#include "UZebguiPageModel.h"
#include "UWidgetTexts.h"
#include "UZebguiViewOptions.h"

#include <QLabel>
#include <QPointer>

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

struct CardRoad;

class CardLabTest : public bookroad::DemoShopTest {
protected:
    void cardRoad(const CardRoad& c);

    void TearDown() override
    {
        // A failed road leaves the program's whole log behind.
        if (HasFailure()) {
            QFile out(QStringLiteral("/tmp/shots/app_card_failed.log"));
            if (out.open(QIODevice::WriteOnly))
                out.write(fLog.Text().toUtf8());
        }
        bookroad::DemoShopTest::TearDown();
    }

    // Waits until the window shows the step and has settled, closing the
    // one-time advice the step may open.
    static void arrive(SendNavi& w, const TWorkflowStepClass& step)
    {
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == step.TabName(); })) << shown(w);
        QPushButton* advice = nullptr;
        auto adviceShown = [&] { return (advice = visibleButton(&w, "ButtonPopupHelpInfoOk")) != nullptr; };
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) || adviceShown(); }));
        if (adviceShown()) {
            QTest::mouseClick(advice, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
        }
    }

    // What a visible message box asks.
    static QString question(SendNavi& w)
    {
        for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("LabelMsgBoxMsg")))
            if (l->isVisible())
                return l->text();
        return {};
    }

    // Answers the visible message box with its first (1) or second (2)
    // button and waits for the window to settle.
    static void answer(SendNavi& w, int button)
    {
        QPushButton* b = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (b = visibleButton(&w, button == 1 ? "ButtonMsgBox1" : "ButtonMsgBox2")) != nullptr;
        }));
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return question(w).isEmpty() && bookroad::settled(w); }));
    }

};

// A card and a designer print go the same road: their choices, the photo
// selection (every demonstration photo), the editor that names the product,
// pages through it and fills it, and the cart, where the order holds the
// designed product with its photos.
struct CardRoad {
    const char* language;
    THomeButton* TCtrlTileChoiceHomeProducts::*family;
    TLangText* title;
    TLangText* complete;
    const char* shot;
};

void CardLabTest::cardRoad(const CardRoad& c)
{
    fCfg->SetLanguage(QString::fromLatin1(c.language));
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    const QString shot = QStringLiteral("/tmp/shots/app_%1_").arg(QString::fromLatin1(c.shot));
    TTemplateProduct* card = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::cardChoose(w, c.family, card));
    auto cards = TCtrlScreenBase::WorkflowData<TWorkflowDataProductCard>(&w);

    // The photo selection: every demonstration photo chosen.
    ASSERT_NO_FATAL_FAILURE(bookroad::demoPhotosPick(w, card, fDemoFiles));
    cards->autofillUserFramesToDo();
    w.orderChanged();
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    w.grab().save(shot + QStringLiteral("selection.png"));
    QPushButton* next = visibleButton(&w, "btnSelectImageCommonPlaceOrder");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlSelectImageCommon));

    // The editor: its titles, its page strip, its pages one at a time.
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlDesignCard)) << shown(w);
    auto* editor = dynamic_cast<TCtrlDesignCard*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->topBarTitle(), c.title->Text());
    EXPECT_EQ(editor->buttonCompleteProduct()->text(), c.complete->Text());
    const int pages = editor->pageCount();
    ASSERT_GE(pages, 1);
    ASSERT_NE(editor->pageStrip(), nullptr);
    EXPECT_EQ(editor->pageStrip()->RootFolder()->GetCount(), pages) << "one strip element per page";
    EXPECT_FALSE(editor->layoutPagesCommand()->isVisible()) << "a card has a fixed set of pages";
    EXPECT_EQ(editor->CurrentPageIndex(), 0);
    EXPECT_FALSE(editor->buttonBack()->isEnabled());
    EXPECT_EQ(editor->buttonNext()->isEnabled(), pages > 1);
    EXPECT_EQ(editor->PanelPageFrame()->GetCurrentPage(), card->GetPagesList()->GetItem(0));
    EXPECT_EQ(editor->textPagging()->text(), card->PageLabel(1, plm_short));
    // The photos chosen went into the frames (the autofill that the
    // selection asked for).
    const int placed = bookroad::photosPlaced(card);
    EXPECT_GT(placed, 0);
    // The strip under the page offers the card's photos.
    ASSERT_TRUE(waitFor([&] {
        auto* strip = editor->listViewImages();
        return bookroad::settled(w) && strip && strip->RootFolder() && strip->RootFolder()->GetCount() > 0
            && !strip->isLayoutPending() && !strip->paintedElements().empty();
    })) << "the photo strip stays empty";
    w.grab().save(shot + QStringLiteral("editor.png"));
    if (pages > 1) {
        QTest::mouseClick(editor->buttonNext(), Qt::LeftButton);
        EXPECT_EQ(editor->CurrentPageIndex(), 1);
        EXPECT_EQ(editor->PanelPageFrame()->GetCurrentPage(), card->GetPagesList()->GetItem(1));
        EXPECT_TRUE(editor->buttonBack()->isEnabled());
        EXPECT_EQ(editor->buttonNext()->isEnabled(), pages > 2);
        EXPECT_EQ(editor->textPagging()->text(), card->PageLabel(2, plm_short));
        w.grab().save(shot + QStringLiteral("editor_page2.png"));
        QTest::mouseClick(editor->buttonBack(), Qt::LeftButton);
        EXPECT_EQ(editor->CurrentPageIndex(), 0);
    }
    // A page outside the card is a programming error, told as such.
    EXPECT_THROW(editor->goToPageIndex(pages), Exception);
    EXPECT_THROW(editor->goToPageIndex(-1), Exception);
    EXPECT_EQ(editor->CurrentPageIndex(), 0);

    // "Remove All Photos": No keeps them, Yes empties every frame, and
    // Autofill puts the photos back.
    QTest::mouseClick(editor->buttonRemoveAll(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !question(w).isEmpty(); }));
    EXPECT_EQ(question(w), LangTexts::Design::AllImagesWillRemovedFrom.Text());
    ASSERT_NO_FATAL_FAILURE(answer(w, 2));
    EXPECT_EQ(bookroad::photosPlaced(card), placed) << "No changes nothing";
    QTest::mouseClick(editor->buttonRemoveAll(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(answer(w, 1));
    EXPECT_EQ(bookroad::photosPlaced(card), 0);
    QTest::mouseClick(editor->buttonAutofill(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w); }));
    EXPECT_EQ(bookroad::photosPlaced(card), placed);

    // Completing the card leads to the cart, which holds it.
    QTest::mouseClick(editor->buttonCompleteProduct(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(bookroad::movedOn(w, S::TCtrlDesignCard));
    ASSERT_TRUE(bookroad::waitTab(w, S::TCtrlShoppingCart)) << shown(w);
    ASSERT_EQ(w.GetOrder()->TemplatesProducts().Count(), 1);
    EXPECT_EQ(*w.GetOrder()->TemplatesProducts().begin(), card);
    EXPECT_FALSE(card->IsEmpty());
    EXPECT_EQ(bookroad::photosPlaced(card), placed);
    // The cart shows the card's line once its pictures are built.
    QWidget* waiting = w.findChild<QWidget*>(QStringLiteral("LayoutWaiting"));
    TShoppingCartLineBase* line = nullptr;
    ASSERT_TRUE(waitFor([&] {
        line = nullptr;
        // (the line class has no meta-object of its own)
        for (auto* f : w.TabControlMain()->currentWidget()->findChildren<QFrame*>())
            if (auto* l = dynamic_cast<TShoppingCartLineBase*>(f); l && l->isVisible() && l->product() == card)
                line = l;
        return line && (!waiting || !waiting->isVisible()) && bookroad::settled(w);
    }, 30000)) << shown(w);
    w.grab().save(shot + QStringLiteral("cart.png"));
}

// The demonstration shop's only classic card is French.
TEST_F(CardLabTest, AGreetingCardIsDesignedOnAFrenchKioskAndPutInTheCart)
{
    cardRoad({ "fr", &TCtrlTileChoiceHomeProducts::ButtonHomeCards, &LangTexts::Screens::EditCard,
               &LangTexts::Screens::CompleteCard, "card" });
}

TEST_F(CardLabTest, ADesignerPrintIsDesignedAndPutInTheCart)
{
    cardRoad({ "en", &TCtrlTileChoiceHomeProducts::ButtonHomeDesignerPrints, &LangTexts::Screens::EditDesignerPrint,
               &LangTexts::Screens::CompleteDesignerPrint, "designer" });
}

// Each choice step on the way to a card or prints says what it asks in a
// title of one colour (the card's theme and background steps had none, the
// size step's was black among blue ones), and a size step that offers a
// single size shows it in the middle of the screen, not at its left edge.
TEST_F(CardLabTest, EveryChoiceStepIsTitledAndASingleSizeStandsInTheMiddle)
{
    namespace S = WorkflowSteps;
    struct Family {
        const char* language;
        THomeButton* TCtrlTileChoiceHomeProducts::*tile;
        std::vector<bookroad::ChoiceStep> steps;
    };
    const Family families[] = {
        { "fr", &TCtrlTileChoiceHomeProducts::ButtonHomeCards,
          { { &S::TCtrlProductChoiceCardGroups, true }, { &S::TCtrlProductSizeCard, false },
            { &S::TCtrlCardBackground, false } } },
        { "en", &TCtrlTileChoiceHomeProducts::ButtonHomePrints,
          { { &S::TCtrlProductChoicePrintGroup, true }, { &S::TCtrlProductChoicePrintSurface, true },
            { &S::TCtrlProductSizePrint, false }, { &S::TCtrlProductChoicePrintFinish, true },
            { &S::TCtrlProductChoicePrintBorder, true }, { &S::TCtrlProductChoicePrintFront, true } } },
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.language);
        fCfg->SetLanguage(QString::fromLatin1(f.language));
        // The prints of a kiosk on line with the lab: in local mode the
        // shop's "Express" 10 x 15 at the kiosk printer stands beside the
        // lab's 10 x 15, and the size step of the first group shows both.
        if (f.tile == &TCtrlTileChoiceHomeProducts::ButtonHomePrints)
            testsupport::labServiceControl(fSim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                                   { "values", QJsonObject { { "BorneModeCommunication", "I" } } } });
        SendNavi w(fCfg.get(), World());
        ASSERT_NO_FATAL_FAILURE(startKiosk(w));
        QStringList seen;
        QColor titleColour;
        int singles = 0;
        auto onStep = [&] {
            QWidget* page = w.TabControlMain()->currentWidget();
            const QString step = bookroad::tab(w);
            seen << step;
            QLabel* title = nullptr;
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->isVisible() && (l->objectName() == QLatin1String("PageTitle") || l->objectName() == QLatin1String("TextTitle")))
                    title = l;
            EXPECT_TRUE(title && !title->text().isEmpty()) << step.toStdString() << " has no title";
            if (title) {
                const QColor c = title->palette().color(QPalette::WindowText);
                if (!titleColour.isValid())
                    titleColour = c;
                EXPECT_EQ(c.name().toStdString(), titleColour.name().toStdString()) << step.toStdString();
            }
            std::vector<TTileButton*> tiles;
            for (TTileButton* b : page->findChildren<TTileButton*>())
                if (b->isVisible())
                    tiles.push_back(b);
            if (tiles.size() == 1 && step.contains(QLatin1String("Size"), Qt::CaseInsensitive)) {
                ++singles;
                const QRect r(tiles.front()->mapTo(page, QPoint()), tiles.front()->size());
                // The phone outline stands at the tile's left: the pair is
                // centred, so the tile has more room on its left than on its right.
                EXPECT_GT(r.left(), page->width() - 1 - r.right()) << step.toStdString() << ": the single size at "
                                                                   << r.left() << ".." << r.right() << " of "
                                                                   << page->width();
                w.grab().save(QStringLiteral("/tmp/shots/app_single_size_%1.png").arg(QLatin1String(f.language)));
            }
        };
        ASSERT_NO_FATAL_FAILURE(bookroad::familyChoose(w, f.tile, f.steps, onStep));
        EXPECT_GE(seen.size(), 2) << seen.join(QLatin1Char(' ')).toStdString();
        EXPECT_GE(singles, 1) << "the shop offers a single size: " << seen.join(QLatin1Char(' ')).toStdString();
    }
}

// The photo-book editor's "Choose a Layout" popup: a model touched asks
// first; Cancel keeps the popup open and the page as it was, OK gives the
// selected page that model's frames (in the order) and closes the popup.
TEST_F(CardLabTest, TheLayoutPopupChangesTheShownPageOfTheBook)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
    auto data = TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&w);
    data->setAskedPageNum(2);
    w.goWorkflowStep(&S::TCtrlDesignAlbum, true, true);
    ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlDesignAlbum));
    auto* editor = dynamic_cast<TCtrlDesignAlbum*>(w.ActiveStep().get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && editor->frameSelected() != nullptr; }));
    TCustomizedPageBase* page = editor->pageSelected();
    ASSERT_NE(page, nullptr);
    const int framesBefore = page->CustomizedFrameList().Count();

    // The layout button of the phone-sized design opens the popup.
    editor->ButtonChangeLayoutMobileClick();
    TCtrlPopupChangeFrameTemplate* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        popup = dynamic_cast<TCtrlPopupChangeFrameTemplate*>(w.popupShownGet(0).get());
        return popup && popup->CtrlPageModel() && popup->CtrlPageModel()->isVisible();
    }));
    QPointer<TZebguiPageModel> grid = popup->CtrlPageModel();
    IArcList<PageModeleZeb*> models = data->getPageModelList();
    ASSERT_GE(models->GetCount(), 2);
    ASSERT_EQ(grid->thumbCount(), models->GetCount());
    // A model whose frame count differs from the page's.
    int pick = -1;
    for (int i = 0; i < models->GetCount() && pick < 0; ++i)
        if (models->GetItem(i)->Cadres().Count() != framesBefore)
            pick = i;
    ASSERT_GE(pick, 0);
    const int framesWanted = models->GetItem(pick)->Cadres().Count();
    w.grab().save(QStringLiteral("/tmp/shots/app_book_layout_popup.png"));
    auto touch = [&] {
        grid->bringToView(pick);
        const TPageModelThumb t = grid->thumbRects(pick);
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, t.page.center().toPoint());
    };

    touch();
    ASSERT_TRUE(waitFor([&] { return !question(w).isEmpty(); }));
    EXPECT_EQ(question(w), LangTexts::Design::SureWantChangeFrameTemplate.Text());
    ASSERT_NO_FATAL_FAILURE(answer(w, 2));
    EXPECT_EQ(dynamic_cast<TCtrlPopupChangeFrameTemplate*>(w.popupShownGet(0).get()), popup) << "Cancel keeps the popup open";
    EXPECT_EQ(page->CustomizedFrameList().Count(), framesBefore) << "and the page unchanged";

    touch();
    ASSERT_NO_FATAL_FAILURE(answer(w, 1));
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr && bookroad::settled(w); }));
    EXPECT_TRUE(grid.isNull()) << "the popup's grid went with it";
    // The order's page holds the model's frames.
    int photoFrames = 0;
    for (TCustomizedFrame* f : page->CustomizedFrameList())
        photoFrames += f->isImageCustomizable();
    EXPECT_EQ(photoFrames, framesWanted);
    bool inBook = false;
    for (int i = 0; i < book->GetPagesList()->GetCount(); ++i)
        inBook = inBook || book->GetPagesList()->GetItem(i) == page;
    EXPECT_TRUE(inBook);
    w.grab().save(QStringLiteral("/tmp/shots/app_book_layout_applied.png"));
}

// The photo selection's "Options": "Change View" opens the sort popup,
// whose folder tile regroups the list; "Show Filenames" shows the names;
// "Go to Date" is offered only while the photos are grouped by date.
TEST_F(CardLabTest, TheViewOptionsOfThePhotoSelectionRegroupItsList)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    TAlbumProduct* book = nullptr;
    ASSERT_NO_FATAL_FAILURE(bookroad::bookChoose(w, fDemoFiles, book));
    if (bookroad::tab(w) != S::TCtrlSelectImageCommon.TabName())
        w.goWorkflowStep(&S::TCtrlSelectImageCommon, true, true);
    ASSERT_NO_FATAL_FAILURE(arrive(w, S::TCtrlSelectImageCommon));
    auto* step = dynamic_cast<TCtrlSelectImageCommon*>(w.ActiveStep().get());
    ASSERT_NE(step, nullptr);
    auto src = TCtrlScreenBase::WorkflowData<TWorkflowDataSource>(&w);
    ASSERT_EQ(src->ImageGroupBy(), psgb_date);
    QPointer<TQzguiVarSizeListViewSelectImageCommon> list = step->List();
    ASSERT_TRUE(waitFor([&] {
        return list && list->RootFolder() && list->RootFolder()->GetCount() > 0 && !list->isLayoutPending();
    }, 30000));

    auto* options = w.TabControlMain()->currentWidget()->findChild<TViewOptionsButton*>(QStringLiteral("ButtonViewOptions"));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    auto item = [&](TViewOptionsItem which) {
        for (TViewOptionsItemButton* b : options->Items())
            if (b->Option() == which)
                return b;
        return static_cast<TViewOptionsItemButton*>(nullptr);
    };
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(options->PopupOpen());
    EXPECT_TRUE(item(voi_gotoDate)->isVisible()) << "the photos are grouped by date";
    w.grab().save(QStringLiteral("/tmp/shots/app_selection_options.png"));

    // Go to Date: the dates in a list of their own, newest first, each with
    // its count; a date touched becomes the list's current folder and the
    // popup closes.
    QTest::mouseClick(item(voi_gotoDate), Qt::LeftButton);
    TCtrlPopupImageGoToDate* dates = nullptr;
    TQzguiVarSizeListViewImgDates* datesList = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dates = dynamic_cast<TCtrlPopupImageGoToDate*>(w.popupShownGet(0).get());
        datesList = dates ? dates->CtrlLst() : nullptr;
        return datesList && datesList->isVisible() && !datesList->isLayoutPending()
            && !datesList->paintedElements().empty();
    })) << shown(w);
    EXPECT_EQ(datesList->VarDragMode(), vdm_dragOff);
    struct SourceDate {
        QString key;
        int count;
        TQzguiVarSizeImgFolderDate* date;
    };
    std::vector<SourceDate> source;
    for (int i = 0; i < list->RootFolder()->GetCount(); ++i) {
        auto f = std::dynamic_pointer_cast<TQzguiVarSizeImgFolderBase>(list->RootFolder()->GetItem(i));
        if (f && f->DateData())
            source.push_back({ f->DateData()->DateToStrID(), f->GetCount(), f->DateData() });
    }
    std::sort(source.begin(), source.end(), [](const SourceDate& a, const SourceDate& b) { return a.key > b.key; });
    const auto folders = datesList->dateFolders();
    ASSERT_EQ(folders.size(), source.size());
    ASSERT_GT(folders.size(), 1u) << "the demonstration set has pictures of several days";
    int pictures = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(folders[i]->Date(), source[i].date) << "newest first";
        EXPECT_EQ(folders[i]->GetTitle(), QStringLiteral("%1 (%2 images)")
                                              .arg(source[i].date->DateToStrLabel())
                                              .arg(source[i].count));
        EXPECT_FALSE(folders[i]->GetExpanded());
        pictures += folders[i]->ImgCnt();
    }
    EXPECT_EQ(pictures, fDemoFiles);
    w.grab().save(QStringLiteral("/tmp/shots/app_selection_go_to_date.png"));
    // The oldest date, brought into view and touched twice.
    const auto oldest = folders.back();
    QRectF row = oldest->FinalViewRect(vrt_Item);
    datesList->setScrollOffset(QPointF(0, std::max(0.0, row.bottom() - datesList->viewport()->height())));
    row = datesList->contentToViewport(oldest->FinalViewRect(vrt_Item));
    ASSERT_TRUE(datesList->viewport()->rect().contains(row.center().toPoint()));
    QTest::mouseClick(datesList->viewport(), Qt::LeftButton, {}, row.center().toPoint());
    QTest::mouseClick(datesList->viewport(), Qt::LeftButton, {}, row.center().toPoint()); // acts no more
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr; })) << "the popup closes";
    ASSERT_TRUE(list->Current());
    EXPECT_EQ(list->Current()->GetData(), static_cast<void*>(source.back().date));

    // Show Filenames, then the panel again says Hide Filenames.
    QTest::mouseClick(options, Qt::LeftButton);
    QTest::mouseClick(item(voi_showFileNames), Qt::LeftButton);
    EXPECT_FALSE(options->PopupOpen());
    EXPECT_TRUE(list->ShowFileNames());
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_EQ(item(voi_showFileNames)->text(), WidgetTexts::HideFilenames().Text());

    // Change View: the sort popup; its folder tile regroups the list.
    QTest::mouseClick(item(voi_changeView), Qt::LeftButton);
    TCtrlPopupImageSort* sort = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sort = dynamic_cast<TCtrlPopupImageSort*>(w.popupShownGet(0).get());
        return sort && sort->ButtonPhotoViewFolder && sort->ButtonPhotoViewFolder->isVisible();
    }));
    w.grab().save(QStringLiteral("/tmp/shots/app_selection_sort.png"));
    // The tiles read in full, and the button fits its bar.
    for (TTileButton* t : { sort->ButtonPhotoViewDate, sort->ButtonPhotoViewFolder, sort->ButtonPhotoViewFilename })
        EXPECT_TRUE(t->parentWidget()->rect().contains(t->geometry())) << t->objectName().toStdString();
    EXPECT_LE(options->geometry().bottom(), options->parentWidget()->height());
    QTest::mouseClick(sort->ButtonPhotoViewFolder, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.popupShownGet(0) == nullptr; })) << "the popup closes";
    EXPECT_EQ(src->ImageGroupBy(), psgb_folder);
    ASSERT_TRUE(waitFor([&] { return list && list->GroupBy() == psgb_folder && bookroad::settled(w); }, 30000));
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_FALSE(item(voi_gotoDate)->isVisible()) << "no dates to go to in the folder view";
    options->ClosePopup();
    w.grab().save(QStringLiteral("/tmp/shots/app_selection_by_folder.png"));
}

} // namespace
