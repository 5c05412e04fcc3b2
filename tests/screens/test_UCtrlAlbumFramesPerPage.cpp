// The photo-book frames-per-page step on a window whose catalogue knows the
// book sizes: the tiles a size's page models allow, the choice kept in the
// album workflow data, and the picture selection hidden for blank pages in
// the mobile use only.
#include "ChoiceTestWindow.h"

#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UConfig.h"
#include "UCtrlAlbumFramesPerPage.h"
#include "UDesignedProducts.h"
#include "UPageModeleZeb.h"
#include "UWorkflowDataProductAlbum.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>

namespace S = WorkflowSteps;

namespace {

// The catalogue and the use mode are answered from the window's own members, so a test sets them
// through AddSize and UseMode before the step asks.
class AlbumWindow : public ChoiceTestWindow {
public:
    // The caller gets the address of a member; the list stays the window's.
    TAlbumSizeList* GetWebSvcAlbumSize() override { return &Sizes; }
    TQzUseMode QzUseMode() override { return UseMode; }
    // Adds a size with one page model per entry: { 2, 4 } makes two models, one with two frames
    // and one with four. An entry's value is a frame count, not a number of models.
    void AddSize(qint32 w, qint32 h, std::vector<int> frames)
    {
        auto* s = new TAlbumSize(w, h);
        auto models = std::make_unique<TOwnerList<PageModeleZeb>>(true);
        for (int n : frames) {
            auto* m = new PageModeleZeb();
            for (int i = 0; i < n; ++i)
                m->Cadres().Add(new PageModelFrameZeb());
            models->Add(m);
        }
        // The model list is filled before this move, because the local pointer is empty
        // afterwards.
        s->SetPageModelList(std::move(models));
        Sizes.Add(s);
    }
    TAlbumSizeList Sizes { true };
    TQzUseMode UseMode = TQzUseMode::Kiosk;
};

// Members are destroyed in reverse order, so the registration ends while the window still exists.
struct FramesPerPageFixture : ::testing::Test {
    AlbumWindow win;
    StepRegistration<TCtrlAlbumFramesPerPage> reg { S::TCtrlAlbumFramesPerPage };
    AlbumPhotographe2 book;

    FramesPerPageFixture()
    {
        // The books are made by the program's own factory, which the
        // kiosk's assembly installs; this window is built without it.
        TAlbumProductImpl::InstallFactory();
        win.show();
        win.setWorkflowType(TWorkflowAlbum);
        win.AddSize(200, 200, { 2, 4 });
        // This size has a model with a single frame, which the book's size 200 x 200 lacks. If the
        // step mixed up the sizes, a third tile would appear.
        win.AddSize(300, 200, { 1, 3 });
        book.setLargeurPage(200);
        book.setHauteurPage(200);
    }
    // The data is fetched from the window at each use, so a check reads the current state and not
    // a copy kept by the fixture.
    std::shared_ptr<TWorkflowDataProductAlbum> data()
    {
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&win);
    }
    // Puts the book into the order, makes it the current product and then enters the step, in that
    // order, since the offered tiles depend on the current product's page size. Changes to the
    // book therefore belong before this call.
    std::vector<TTileButton*> open()
    {
        TAlbumProduct* p = win.GetOrder()->AlbumProductAdd(&book, 1);
        data()->setCurrentAlbumProduct(p);
        win.goWorkflowStep(&S::TCtrlAlbumFramesPerPage, false, true);
        win.RunQueue();
        std::vector<TTileButton*> out;
        for (auto* b : win.findChildren<TAlbumFramesPerPageButton*>())
            if (b->isVisible())
                out.push_back(b);
        return out;
    }
};

TEST_F(FramesPerPageFixture, OnlySeveralFramesOfferTwoTiles)
{
    const auto tiles = open();
    ASSERT_EQ(win.ActiveTabName(), S::TCtrlAlbumFramesPerPage.TabName()) << win.Errors.join('\n').toStdString();
    ASSERT_EQ(tiles.size(), 2u);
    QStringList texts;
    for (auto* t : tiles)
        texts << t->description();
    EXPECT_TRUE(texts.contains(QStringLiteral("Multiple Photos Per Page")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Blank, Let Me Arrange")));
    win.grab().save(QStringLiteral("/tmp/shots/choices_album_frames.png"));
}

TEST_F(FramesPerPageFixture, ABookSizeMissingFromTheCatalogueOffersBlankPagesOnly)
{
    // The book becomes 123 x 200, which matches neither listed size. It must change before open()
    // hands the book to the order.
    book.setLargeurPage(123);
    const auto tiles = open();
    ASSERT_EQ(tiles.size(), 1u) << win.Errors.join('\n').toStdString();
    EXPECT_EQ(tiles[0]->description(), QStringLiteral("Blank, Let Me Arrange"));
}

TEST_F(FramesPerPageFixture, BlankPagesHideThePictureSelectionInTheMobileUseOnly)
{
    struct Case {
        const char* name;
        TQzUseMode mode;
        bool selectionVisible;
    };
    const Case cases[] = {
        { "kiosk", TQzUseMode::Kiosk, true },
        { "mobile", TQzUseMode::Mobile, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win.UseMode = c.mode;
        // The picture selection is shown again before each click, so the mobile case cannot pass
        // on a state left by an earlier one.
        win.setWorkflowStepVisible(&S::TCtrlSelectImageCommon, true);
        auto* step = dynamic_cast<TCtrlAlbumFramesPerPage*>(win.ActiveStep().get());
        // The first pass finds no such step and opens it, adding the book once. Later passes find
        // the step that the end of the loop went back to.
        if (!step) {
            open();
            step = dynamic_cast<TCtrlAlbumFramesPerPage*>(win.ActiveStep().get());
        }
        ASSERT_NE(step, nullptr);
        step->framesClick(0);
        win.RunQueue();
        // The choice 0 is stored in both modes; the mode decides just whether the picture
        // selection stays.
        EXPECT_EQ(data()->nbFramesPerPage(), 0);
        EXPECT_EQ(win.getWorkflowStepVisible(&S::TCtrlSelectImageCommon), c.selectionVisible);
        win.goWorkflowStep(&S::TCtrlAlbumFramesPerPage, false, true);
        win.RunQueue();
    }
}

} // namespace
