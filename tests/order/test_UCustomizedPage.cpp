/*
 * Builds customized frames and pages from catalogue templates and albums, then checks their
 * layout, their storage as XML and their drawing. The tests share one fixture, which supplies a
 * main frame with a working bitmap cache, a template, an album and two products that start without
 * pages. Pages are mostly built on the stack and handed their product; they are added to the
 * product where a test wants them found by number or listed. In the drawing tests order matters: a
 * text frame's picture has to be built in the cache before the page that shows it is drawn.
 */
#include "OrderFakes.h"
#include "OrderHooksKept.h"
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UCustomizedPage.h"
#include "UDesignedProducts.h"
#include "UFrameTyping.h"
#include "ULabAlbumContracts.h"
#include "ULabTemplateContracts.h"
#include "UOrderBitmapCache.h"
#include "UXmlSerializer.h"
#include "UZebtemplateVelmoraFrameInfo.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace orderfakes;

namespace {

// A main frame with a bitmap cache, a placeholder for empty frames and 2D
// rendering ready.
class PageMainFrame : public OrderMainFrame {
public:
    // Forwards to the public cache member, so a picture that a test builds through main.cache is
    // the one that drawing code finds when it asks the main frame.
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return cache.Access(src, w, h, mode);
    }
    bool Is2DrenderingReady() override { return true; }
    // The size is ignored and the same object is returned each time, which lets the tests
    // recognise an empty frame by comparing its image with the address of drop.
    TOrderImageBase* GetDropImgExample(float, float) override { return &drop; }

    TOrderBitmapCache cache { this };
    TestImage drop { QStringLiteral("res\\drop.png") };
};

// Products that hold their pages.
template <class Base>
class Paged : public Base {
public:
    using Base::Base;
    // Searches by page number, not by position in the vector, because the tests add pages with
    // gaps, such as 1 and 12. The first match wins and an unknown number gives null.
    TCustomizedPageBase* GetPageByNum(int n) override
    {
        for (auto& p : pages)
            if (p->PageNum() == n)
                return p.get();
        return nullptr;
    }
    // Each call fills a new list with plain pointers. The pages stay owned by the product, so the
    // list must not be used after the product is gone.
    IArcList<TCustomizedPageBase*> GetPagesList() override
    {
        auto list = TArcList<TCustomizedPageBase*>::Create();
        for (auto& p : pages)
            list->Add(p.get());
        return list;
    }
    QString PageLabel(int n, TProductLabelMode) override { return QStringLiteral("page %1").arg(n); }
    // Takes over the page and returns a plain pointer of its own type, so a test can go on calling
    // members of the derived class. The pointer is read before the move, which leaves p empty.
    template <class P>
    P* add(std::unique_ptr<P> p)
    {
        P* raw = p.get();
        pages.push_back(std::move(p));
        return raw;
    }
    std::vector<std::unique_ptr<TCustomizedPageBase>> pages;
};
using PageCard = Paged<TestTemplateProduct>;
using Book = Paged<TestAlbumProduct>;

class PageTest : public ::testing::Test {
    // Declared first: the order's hooks are put back after the rest went.
    orderfakes::OrderHooksKept fHooksKept;

protected:
    PageTest()
    {
        // The lambda keeps its own shared pointer to the workflows. They therefore stay alive as
        // long as the provider is set, even after the fixture's member is destroyed, which happens
        // before the hooks are put back.
        TPrintOrder::SetProductWorkflowsProvider([wf = workflows](IMainFrame*) { return wf; });
        order = std::make_unique<TPrintOrder>(&main);
        main.order = order.get();
        // The paper is 100 x 150 and the album page 200 x 200, so a background's rectangle tells
        // which of the two it was sized from.
        tpl.setLargeurPapier(100);
        tpl.setHauteurPapier(150);
        album.setLargeurPage(200);
        album.setHauteurPage(200);
    }
    ~PageTest() override
    {
        // The products go first, with the pages they hold, then the cached bitmaps, then the
        // order. The cache belongs to main, which is declared before the images and so outlives
        // them; clearing it here empties it while the images still exist.
        card.reset();
        book.reset();
        main.cache.ClearAll();
        order.reset();
    }

    // Makes a catalogue slot of 30 x 20 at y 10. Only page, x, background flag and angle vary, so
    // a test that gives each slot its own x can recognise it later in a page. The caller receives
    // a plain pointer and has to pass it on or delete it.
    static TemplateVelmoraFrame* slot(int page, double x, bool background, double angle = 0)
    {
        auto* c = new TemplateVelmoraFrame();
        c->PageNum = page;
        c->X = x;
        c->Y = 10;
        c->Largeur = 30;
        c->Hauteur = 20;
        c->Background = background;
        c->AngleRot = angle;
        return c;
    }

    // Lists the kinds in the order of the page's frame list, so comparing the result checks the
    // order of the frames as well as their number and kinds.
    std::vector<TTypeFrame> kinds(TCustomizedPageBase* page)
    {
        std::vector<TTypeFrame> k;
        for (TCustomizedFrame* f : page->CustomizedFrameList())
            k.push_back(f->TypeFrame());
        return k;
    }

    PageMainFrame main;
    std::shared_ptr<TestWorkflows> workflows = std::make_shared<TestWorkflows>();
    std::unique_ptr<TPrintOrder> order;
    ZebtemplateVelmora2 tpl;
    AlbumPhotographe2 album;
    // The images are members and not locals because frames and cache refer to them by pointer;
    // they have to exist until the destructor's body has run.
    TestImage bg { QStringLiteral("bg.jpg") };
    TestImage cal { QStringLiteral("cal.png") };
    std::unique_ptr<PageCard> card = std::make_unique<PageCard>(nullptr);
    std::unique_ptr<Book> book = std::make_unique<Book>(nullptr);
};

using K = TTypeFrame;

} // namespace

// ---------------------------------------------------------------------------
// Frames

TEST_F(PageTest, FramesFromTheCatalogue)
{
    // A template frame turns the other way round.
    const std::unique_ptr<TemplateVelmoraFrame> c(slot(1, 5, false, 15));
    TCustomizedFrame f(nullptr, c.get(), &bg, K::FrameFixed);
    EXPECT_EQ(f.RectInMm(), QRectF(5, 10, 30, 20));
    EXPECT_FLOAT_EQ(f.RotationAngle(), -15);
    EXPECT_EQ(f.Image(), &bg);

    // A frame made without a catalogue object starts as a customer frame of 100 x 100 at the
    // origin, the state from which many tests below set out.
    TCustomizedFrame user(nullptr);
    EXPECT_EQ(user.RectInMm(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(user.TypeFrame(), K::FrameUser);

    // A background has no position of its own: it starts at 0, 0 and covers the whole paper of the
    // template or the whole page of the album.
    EXPECT_EQ(TCustomizedFrame(nullptr, &tpl, &bg, K::FrameBackground).RectInMm(), QRectF(0, 0, 100, 150));
    EXPECT_EQ(TCustomizedFrame(nullptr, &album, &bg, K::FrameBackground).RectInMm(), QRectF(0, 0, 200, 200));
    struct Case {
        const char* name;
        // The construction is wrapped in a function so that it runs inside the try block below and
        // not while the table is being built.
        std::function<void()> make;
        QString message;
    };
    // The casts pick the constructor: a bare nullptr would fit the template and the album overload
    // alike. Each of them refuses null with its own message.
    const Case cases[] = {
        { "background of no template", [] { TCustomizedFrame(nullptr, static_cast<ZebtemplateVelmora2*>(nullptr), nullptr, K::FrameBackground); },
          QStringLiteral("TCustomizedFrame.Create: tplVelmora nil") },
        { "background of no album", [] { TCustomizedFrame(nullptr, static_cast<AlbumPhotographe2*>(nullptr), nullptr, K::FrameBackground); },
          QStringLiteral("TCustomizedFrame.Create: alb nil") },
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        try {
            cs.make();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), cs.message);
        }
    }
}

TEST_F(PageTest, FrameCapabilitiesFollowKindAndContent)
{
    TCustomizedFrame text(nullptr);
    // The frame remains of the customer kind; having a text block is what takes the picture
    // abilities away from it.
    text.SetTextBloc(std::make_unique<TTextBloc>());
    TCustomizedFrame photo(nullptr);
    photo.SetImage(&bg);
    TCustomizedFrame background(nullptr, &tpl, &bg, K::FrameBackground);
    // A text frame takes no picture and, outside the mobile design, no popup.
    EXPECT_FALSE(text.isDroppable());
    EXPECT_FALSE(text.isImageCustomizable());
    EXPECT_FALSE(text.isPopupEditable());
    EXPECT_TRUE(photo.isDroppable());
    EXPECT_TRUE(photo.isPopupEditable());
    EXPECT_TRUE(photo.isImageMoveable());
    EXPECT_FALSE(background.isClickable());
    EXPECT_FALSE(background.isDeletable());
    EXPECT_FALSE(background.isToSendToLumlab());
}

// Follows the clip-art border from the frame's side: the band computed from its picture, the link
// back to the frame, and what a thickness of 0 does.
TEST_F(PageTest, ClipartBorderBands)
{
    TCustomizedFrame f(nullptr);
    auto clip = std::make_unique<TClipartFrame>();
    clip->BorderLeft = 60;
    clip->DpiX = 300;
    clip->DpiY = 300;
    clip->SetImage(&bg);
    auto border = std::make_unique<TFrameBorder>();
    border->SetClipartFrame(std::move(clip));
    // The thickness works as a percentage of the clip-art's own band width, so 50 halves it.
    border->SetBorderThickness(50);
    f.SetFrameBorder(std::move(border));
    // SetFrameBorder also tells the border which frame it belongs to; the test never sets that
    // link itself.
    EXPECT_EQ(f.FrameBorder()->Frame(), &f);
    EXPECT_TRUE(f.HasClipartFrame());
    EXPECT_NEAR(f.FrameBorder()->GetBorderRectInMm().left, 2.54, 1e-4); // 60 x 25.4 / 300 x 0.5
    // The clip-art stays attached, yet at thickness 0 the frame counts as having none and the four
    // bands fall back to their default value.
    f.FrameBorder()->SetBorderThickness(0);
    EXPECT_FALSE(f.HasClipartFrame());
    EXPECT_EQ(f.FrameBorder()->GetBorderRectInMm(), TCustomizedFrameRules::TBands());
}

TEST_F(PageTest, SwappingFramesSwapsPicturesAndEffects)
{
    TCustomizedFrame a(nullptr), b(nullptr);
    TestImage other(QStringLiteral("other.jpg"));
    a.SetImage(&bg);
    b.SetImage(&other);
    a.ImageEffects()->SetZoom(2);
    // Kept from before the swap to show that the effects object itself changes frames. Comparing
    // the zoom alone would also accept a copy.
    TImageEffects* aEffects = a.ImageEffects();
    a.SwapImageAndEffectsWithFrame(&b);
    EXPECT_EQ(a.Image(), &other);
    EXPECT_EQ(b.Image(), &bg);
    EXPECT_EQ(b.ImageEffects(), aEffects);
    EXPECT_FLOAT_EQ(b.ImageEffects()->Zoom(), 2);
    // The copy is compared by its operations, as it is an object apart from the one the frame
    // keeps.
    auto copy = b.copyImgEffect();
    EXPECT_EQ(copy->Operations(), b.ImageEffects()->Operations());
}

TEST_F(PageTest, AFrameIsStoredWithItsBorderTextAndEffects)
{
    TCustomizedFrame f(nullptr);
    // 12.5 has an exact binary form, so the position can pass through float and text and still
    // equal the double in the rectangle compared at the end.
    f.SetPositionX(12.5f);
    f.SetPositionY(7);
    f.SetWidth(40);
    f.SetHeight(30);
    f.SetRotationAngle(-15);
    f.SetTypeFrame(K::FrameFromModel);
    f.ImageEffects()->SetZoom(2);
    auto border = std::make_unique<TFrameBorder>();
    border->SetBorderThickness(20);
    border->SetBorderAlphaColor(qRgba(0x10, 0x20, 0x30, 0xFF));
    f.SetFrameBorder(std::move(border));
    f.SetTextBloc(std::make_unique<TTextBloc>());
    f.TextBloc()->SetText(QStringLiteral("Happy birthday"));

    // Gives a new serializer for each direction, with the frame's class and those of its nested
    // objects registered. The reader thus shares nothing with the writer except the bytes.
    auto serializer = [] {
        auto s = std::make_unique<TXMLSerializer>();
        for (const TClassInfo* c : { &TCustomizedFrame::StaticClassInfo(), &TFrameBorder::StaticClassInfo(),
                                     &TClipartFrame::StaticClassInfo(), &TTextBloc::StaticClassInfo(),
                                     &TImageEffects::StaticClassInfo(), &TImageEffectOpItem::StaticClassInfo() })
            s->ClassRegister(*c);
        return s;
    };
    auto writer = serializer();
    writer->SaveObject(&f);
    const QByteArray bytes = writer->SaveToBytes();
    const QString xml = QString::fromUtf8(bytes);
    // The stored properties in their order.
    qsizetype last = -1;
    // Each name is looked up at its first place in the text and has to lie after the one before
    // it. A missing element gives -1, which is never greater than last, so it fails as well.
    for (const char* e : { "ImageEffects", "Width", "Height", "PositionX", "PositionY", "RotationAngle", "TypeFrame",
                           "FrameBorder", "TextBloc" }) {
        const qsizetype at = xml.indexOf(QStringLiteral("<TCustomizedFrame.") + QLatin1String(e));
        ASSERT_GT(at, last) << e;
        last = at;
    }
    // The colour is written as hex with alpha first: FF, then 10, 20 and 30 for red, green and
    // blue.
    EXPECT_TRUE(xml.contains(QStringLiteral("FF102030")));

    auto reader = serializer();
    reader->LoadFromBytes(bytes);
    auto back = reader->LoadObjectAs<TCustomizedFrame>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->RectInMm(), QRectF(12.5, 7, 40, 30));
    EXPECT_FLOAT_EQ(back->RotationAngle(), -15);
    EXPECT_EQ(back->TypeFrame(), K::FrameFromModel);
    EXPECT_FLOAT_EQ(back->ImageEffects()->Zoom(), 2);
    ASSERT_TRUE(back->FrameBorder());
    // The border read back has to point to the new frame; a link still leading to f, or to
    // nothing, would fail here.
    EXPECT_EQ(back->FrameBorder()->Frame(), back.get());
    EXPECT_FLOAT_EQ(back->FrameBorder()->BorderThickness(), 20);
    EXPECT_EQ(back->FrameBorder()->BorderAlphaColor(), qRgba(0x10, 0x20, 0x30, 0xFF));
    ASSERT_TRUE(back->TextBloc());
    EXPECT_EQ(back->TextBloc()->Text(), QStringLiteral("Happy birthday"));
}

// ---------------------------------------------------------------------------
// Template pages

TEST_F(PageTest, TemplatePageConstruction)
{
    // Three slots belong to page 1 and one to page 2. Their x values of 0, 10, 20 and 30 identify
    // them, so the x = 30 slot turning up on calendar page 1 shows that a calendar page takes the
    // slots of all pages.
    ZebtemplateVelmoraFrameInfo info;
    info.Cadres().Add(slot(1, 0, true));
    info.Cadres().Add(slot(1, 10, false));
    info.Cadres().Add(slot(1, 20, false, 15));
    info.Cadres().Add(slot(2, 30, false));

    struct Case {
        const char* name;
        TTemplateType type;
        int pageNum;
        bool withCalendar;
        std::vector<TTypeFrame> expected;
        std::vector<double> slotX; // x of the template slots, in page order
    };
    const Case cases[] = {
        { "card page: slot under the background, the background, two slots over it", TTemplateType::ClassicTemplate,
          1, false, { K::FrameFixedUnderBg, K::FrameBackground, K::FrameFixed, K::FrameFixed }, { 0, 10, 20 } },
        { "calendar page 1: every slot under the background, no grid", TTemplateType::MonthCalendar, 1, true,
          { K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameBackground },
          { 0, 10, 20, 30 } },
        { "calendar page 2 with its grid over the background", TTemplateType::MonthCalendar, 2, true,
          { K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameFixedUnderBg, K::FrameBackground,
            K::FrameCalendarGrid },
          { 0, 10, 20, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type is set before the page is built because the constructor lays out the frames,
        // and the same slots give a different order for a card and for a month calendar.
        card->SetTplType(c.type);
        // The calendar picture is passed for page 1 too, which shows that page 1 gets no grid even
        // when a picture is there.
        TCustomizedPage page(card.get(), &main, &tpl, &info, &bg, c.pageNum, c.withCalendar ? &cal : nullptr);
        EXPECT_EQ(kinds(&page), c.expected);
        EXPECT_TRUE(page.FramesInfoOk());
        std::vector<double> xs;
        for (TCustomizedFrame* f : page.CustomizedFrameList()) {
            EXPECT_EQ(f->Page(), &page);
            if (f->TypeFrame() == K::FrameBackground) {
                EXPECT_EQ(f->Image(), &bg);
                EXPECT_EQ(f->RectInMm(), QRectF(0, 0, 100, 150));
            } else if (f->TypeFrame() == K::FrameCalendarGrid) {
                EXPECT_EQ(f->Image(), &cal);
            } else {
                // What remains are the template slots. Nobody has put a photo in them yet, so they
                // show the placeholder.
                EXPECT_EQ(f->Image(), &main.drop);
                xs.push_back(f->PositionX());
            }
        }
        EXPECT_EQ(xs, c.slotX);
    }
}

TEST_F(PageTest, FrameInformationArrivingLaterSurroundsTheFramesInPlace)
{
    card->SetTplType(TTemplateType::ClassicTemplate);
    // Without frame information the page starts with its background alone and reports that the
    // information is still to come.
    TCustomizedPage page(card.get(), &main, &tpl, nullptr, &bg, 1, nullptr);
    EXPECT_FALSE(page.FramesInfoOk());
    TCustomizedFrame* user = page.FrameAdd(std::make_unique<TCustomizedFrame>(&page));
    ZebtemplateVelmoraFrameInfo info;
    info.Cadres().Add(slot(1, 0, true));
    info.Cadres().Add(slot(1, 10, false));
    // The slots are put around what is there: the one marked as background goes in front of the
    // page's background, the other after the customer's frame, so the two existing frames become
    // entries 1 and 2 of four.
    page.FramesInfoComplete(&main, &tpl, &info);
    EXPECT_EQ(kinds(&page), (std::vector<TTypeFrame> { K::FrameFixedUnderBg, K::FrameBackground, K::FrameUser,
                                                       K::FrameFixed }));
    // The customer's frame has to be the same object and not a rebuilt one, since pointers to it,
    // like the one held here, must stay good.
    EXPECT_EQ(page.CustomizedFrameList()[2], user);
    // A second call must add nothing; otherwise the two slots would be there twice and the count
    // would be 6.
    page.FramesInfoComplete(&main, &tpl, &info); // once only
    EXPECT_EQ(page.CustomizedFrameList().Count(), 4);
}

TEST_F(PageTest, RemovingAnImageUsedInAFrame)
{
    auto* page = card->add(std::make_unique<TCustomizedPage>(card.get(), &main, &tpl, nullptr, &bg, 3, nullptr));
    TestImage photo(QStringLiteral("dir/holiday.jpg"));
    TCustomizedFrame* f = page->FrameAdd(std::make_unique<TCustomizedFrame>(page));
    f->SetImage(&photo);
    try {
        // With false the page refuses to let go of a picture in use. The message names it without
        // folder and extension, so dir/holiday.jpg becomes holiday, and gives the page number.
        page->ImageUsedDel(&main, &photo, false);
        ADD_FAILURE() << "no refusal";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You have used the image holiday in a frame of page 3 !"));
    }
    // The refusal must leave the frame as it was, so the picture is still in place before the
    // second attempt.
    EXPECT_EQ(f->Image(), &photo);
    // With true the removal goes through, and the frame falls back to the placeholder instead of
    // holding a null image.
    page->ImageUsedDel(&main, &photo, true);
    EXPECT_EQ(f->Image(), &main.drop);
}

// ---------------------------------------------------------------------------
// Photo books

TEST_F(PageTest, PhotoBookPagesAndCovers)
{
    book->SetAlbum(&album);
    struct Case {
        const char* name;
        bool rectoVerso;
        int pageNum;
        bool customizable;
        int lab;
    };
    // Printed on one side, only odd pages count, so page 5 is the lab's number 2, (5 - 1) / 2.
    // Printed on both sides, page 5 becomes 3, that is 5 - 2. A page that isn't printed gives -1.
    const Case cases[] = {
        { "one-sided book: page 4 is a blank back", false, 4, false, -1 },
        { "one-sided book: page 5", false, 5, true, 2 },
        { "two-sided book: page 5", true, 5, true, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        album.setRectoVerso(c.rectoVerso);
        TCustomizedAlbumPage page(book.get(), &main, c.pageNum);
        EXPECT_EQ(page.IsCustomizable(), c.customizable);
        EXPECT_EQ(page.PageNumForLab(), c.lab);
        EXPECT_EQ(page.PageWidth(), 200);
    }
    album.setCouvertureImprimee(true);
    album.setCouvertureBackCustomizable(true);
    book->add(std::make_unique<TCustomizedAlbumCover>(book.get(), &main, QString(), 1));
    // The book now holds pages 1 and 12 only, so 12 is its last page and acts as the back cover.
    auto* back = book->add(std::make_unique<TCustomizedAlbumCover>(book.get(), &main, QString(), 12));
    EXPECT_EQ(book->GetPageByNum(1)->PageNumForLab(), 0);
    // The front cover is numbered 0 and the back cover 9999 for the lab, which places them before
    // and after the inner pages whatever the length of the book.
    EXPECT_EQ(back->PageNumForLab(), 9999);
    // Only the back was made customizable above, so the front stays closed although the cover is
    // printed.
    EXPECT_FALSE(book->GetPageByNum(1)->IsCustomizable());
    EXPECT_TRUE(back->IsCustomizable());
    EXPECT_FALSE(back->IsMoveable());
}

TEST_F(PageTest, PageThreeOfABookWithAFirstPagePhoto)
{
    album.setPhotoEn1erePage(true);
    album.setXPhoto1erePage(5);
    album.setYPhoto1erePage(10);
    album.setLargeurPhoto1erePage(100);
    album.setHauteurPhoto1erePage(80);
    book->SetAlbum(&album);
    TCustomizedAlbumPage page(book.get(), &main, nullptr, &bg, 3);
    ASSERT_EQ(kinds(&page), (std::vector<TTypeFrame> { K::FrameBackground, K::FrameFixed }));
    // The frame is larger than the window: 7 mm are added on each side, but on the left only the 5
    // mm there are. That gives x 0, y 10 - 7 = 3, width 5 + 100 + 7 = 112 and height 7 + 80 + 7 =
    // 94.
    EXPECT_EQ(page.CustomizedFrameList()[1]->RectInMm(), QRectF(0, 3, 112, 94));
    EXPECT_EQ(page.CustomizedFrameList()[1]->Image(), &main.drop);
    // The photo frame ties the page to its place, so it can neither be moved nor take a frame
    // template.
    EXPECT_FALSE(page.IsMoveable());
    EXPECT_FALSE(page.IsFrameTemplatable());
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(PageTest, APagePreviewShowsTheFramesThatAreReady)
{
    tpl.setLargeurPapier(100);
    tpl.setHauteurPapier(50);
    TCustomizedPage page(card.get(), &main, &tpl, nullptr, nullptr, 1, nullptr);
    // The background is taken out so that the text frame alone can colour the preview.
    page.CustomizedFrameList().Clear();
    TCustomizedFrame* text = page.FrameAdd(std::make_unique<TCustomizedFrame>(&page));
    // The paper of 100 x 50 mm is shown on 200 x 100 pixels, 2 per mm. The frame covers the right
    // half, so pixel 150, 50 lies inside it and pixel 50, 50 outside.
    text->SetPositionX(50);
    text->SetWidth(50);
    text->SetHeight(50);
    auto bloc = std::make_unique<TTextBloc>();
    bloc->SetText(QString());
    bloc->SetBackAlphaColor(qRgba(0, 0, 255, 255));
    text->SetTextBloc(std::move(bloc));

    // Built on the main thread without a queue: the text picture is not
    // there yet, the preview lacks it.
    auto preview = main.cache.Access(&page, 200, 100, TOrderBitmapMode::obm_sizeMax);
    ASSERT_TRUE(preview->IsBitmapLoaded(nullptr, nullptr, true));
    EXPECT_EQ(preview->BitmapSurface().pixelColor(150, 50).alpha(), 0);

    // Builds the text picture on its own, at the 100 x 100 pixels that the frame takes up in the
    // preview.
    ASSERT_TRUE(main.cache.Access(text, 100, 100, TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded(nullptr, nullptr, true));
    // The preview was already built without the text; it has to be reset before it can pick up the
    // picture that is now in the cache.
    preview->Reset();
    ASSERT_TRUE(preview->IsBitmapLoaded(nullptr, nullptr, true));
    const QImage shown = preview->BitmapSurface();
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(shown.pixelColor(150, 50), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(50, 50).alpha(), 0);
}

// While the customer types in a text frame, its editor shows the text: the
// page gives that frame its back colour only, not the text as it was (which
// would read through the typed one); the text is back once the typing ends.
TEST_F(PageTest, ATextFrameBeingTypedShowsOnlyItsBackColour)
{
    tpl.setLargeurPapier(100);
    tpl.setHauteurPapier(50);
    TCustomizedPage page(card.get(), &main, &tpl, nullptr, nullptr, 1, nullptr);
    page.CustomizedFrameList().Clear();
    TCustomizedFrame* text = page.FrameAdd(std::make_unique<TCustomizedFrame>(&page));
    text->SetWidth(100);
    text->SetHeight(50);
    auto bloc = std::make_unique<TTextBloc>();
    bloc->SetText(QStringLiteral("Replace this default text with yours"));
    bloc->SetFontAlphaColor(qRgba(0, 0, 0, 255));
    bloc->SetBackAlphaColor(qRgba(0, 0, 255, 255));
    text->SetTextBloc(std::move(bloc));
    // The text picture is built beforehand, because drawing shows only what is ready, and the
    // first count below needs the text to be there.
    ASSERT_TRUE(main.cache.Access(text, 200, 100, TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded(nullptr, nullptr, true));
    // The pixels of the drawn page that are not the frame's back colour.
    const auto notBack = [&] {
        QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
        // White is neither the back colour nor the text colour, so an area that the frame fails to
        // paint is counted too.
        img.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            text->draw(&main, p, QRectF(0, 0, 200, 100), nullptr, nullptr, true);
        }
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) != QColor(Qt::blue);
        return n;
    };
    EXPECT_GT(notBack(), 50) << "the text is drawn";
    // The typed frame is set through a static call and not on the page, so it has to be cleared
    // again before the frame is destroyed. The check in between doesn't stop the test when it
    // fails, so the clearing below is still reached.
    TFrameTyping::Set(text);
    EXPECT_EQ(notBack(), 0) << "only the back colour under the editor";
    TFrameTyping::Set(nullptr);
    EXPECT_GT(notBack(), 50) << "the text is drawn again";
}

TEST_F(PageTest, TheBackCoverShowsItsInsideColourAndAWhiteWindow)
{
    album.setCouleurInterieur(QStringLiteral("00FF00"));
    album.setPhotoEn1erePage(true);
    album.setXPhoto1erePage(30);
    album.setYPhoto1erePage(40);
    album.setLargeurPhoto1erePage(100);
    album.setHauteurPhoto1erePage(80);
    book->SetAlbum(&album);
    auto* cover = book->add(std::make_unique<TCustomizedAlbumCover>(book.get(), &main, QString(), 2));
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Black is neither the inside colour nor the window's white, so a part left unpainted can't
    // pass for either.
    img.fill(Qt::black);
    {
        QPainter p(&img);
        // The 200 mm page fills 200 pixels, so pixel positions can be read as millimetres.
        cover->draw(&main, p, QRectF(0, 0, 200, 200), nullptr, nullptr, TPagePlacement::PageCenter, nullptr);
    }
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::green));
    // Page 2: the window's right edge 30 mm from the right.
    EXPECT_EQ(img.pixelColor(75, 45), QColor(Qt::white));
    // The window is mirrored: it runs from 200 - 30 - 100 = 70 to 170 across and from 40 to 120
    // down. Unmirrored it would run from 30 to 130, and this pixel at 65 would be white; 172 lies
    // just past the right edge.
    EXPECT_EQ(img.pixelColor(65, 45), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(172, 45), QColor(Qt::green));
}
