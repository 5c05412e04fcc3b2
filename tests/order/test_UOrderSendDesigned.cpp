// The lab records of template products and photo books, their print files,
// and what a send remembers of its sub-orders across an order file.
#include "SendFakes.h"

#include <gtest/gtest.h>

using namespace sendfakes;

namespace {

// A template format of the catalogue: A4 upright on channel 4.
Tirage2* addTemplateFormat(SendEnv& env, bool monthly)
{
    // The record tests read these values back: 120 returns as TirageId, 4 as the channel of the
    // header and of the lines, and the header's size is the 210 by 297 set here, not the 21 and 29
    // given to addTirage.
    Tirage2* t = env.main.addTirage(120, 21, 29);
    t->setTemplate(true);
    t->setTemplateLargeur(210);
    t->setTemplateHauteur(297);
    t->setTemplateCalendrierMois(monthly);
    t->setChannel(4);
    return t;
}

// The id given here comes back as IdFond in the frame records of the page that uses the template,
// and page 1's also as the header's TemplateVelmoraId. A versoHd of 0 stands for no verso, and the
// header then leaves that member unset. The caller owns the result and must keep it while a page
// points at it.
std::unique_ptr<ZebtemplateVelmora2> labTemplate(qint32 id, qint32 rectoHd, qint32 versoHd)
{
    auto tpl = std::make_unique<ZebtemplateVelmora2>();
    tpl->setId(id);
    tpl->setRectoHDid(rectoHd);
    tpl->setVersoHDid(versoHd);
    tpl->setLargeurPapier(210);
    tpl->setHauteurPapier(297);
    return tpl;
}

// What a frame record of either kind must hold; a negative colour width
// means the line members must not be set (a clip-art border's record).
struct FrameExpect {
    // Index of the order line that carries the frame's picture, counted from 0 over all pages.
    // Borders take a number too: slot 0, slot-border 1, text 2, turned 3.
    qint32 line;
    // The angle is the one in the record, with the opposite sign to the TestFrame's: a frame built
    // with 15 is expected at -15, one built with -10 at 10. Position and size are in millimetres.
    double angle, x, y, w, h;
    bool text;
    const char* colour;
    // Zero means a frame without a line border: colour and width are still set, the colour to an
    // empty string. A positive value is the width in millimetres.
    double lineWidth;
};

// The template and album frame records are separate types with the same accessor names, so one
// template body serves both. What only one kind has, such as Background or CommandeAlbumPageId, is
// left to the calling test.
template <class R>
void expectFrame(const R& r, const FrameExpect& e)
{
    EXPECT_EQ(r.CmdLignId(), e.line);
    EXPECT_DOUBLE_EQ(r.AngleRotation(), e.angle);
    // Positions and sizes get a tolerance of 1e-4 because border bands are added to them on the
    // way, while the angle is compared almost exactly.
    EXPECT_NEAR(r.X(), e.x, 1e-4);
    EXPECT_NEAR(r.Y(), e.y, 1e-4);
    EXPECT_NEAR(r.Largeur(), e.w, 1e-4);
    EXPECT_NEAR(r.Hauteur(), e.h, 1e-4);
    EXPECT_EQ(r.ZoneTexte(), e.text);
    // Colour and width are optional members, so absent and zero are different results. The flags
    // are checked apart from the values, otherwise a default of 0 would hide a member that was
    // never set.
    if (e.lineWidth < 0) {
        EXPECT_FALSE(r.CouleurLisere_Specified());
        EXPECT_FALSE(r.LargeurLisere_Specified());
    } else {
        EXPECT_TRUE(r.CouleurLisere_Specified());
        EXPECT_EQ(r.CouleurLisere(), QString::fromLatin1(e.colour));
        EXPECT_DOUBLE_EQ(r.LargeurLisere(), e.lineWidth);
    }
}

struct LineExpect {
    const char* image;
    qint32 channel;
    // Whole KiB of the print file, rounded down: 3000 bytes give 2 and 1500 give 1.
    qint64 kib;
    bool priced; // the frame's own line carries the price members
};

void expectLines(const TOwnerList<LigneDeCommande2>& lines, const std::vector<LineExpect>& expected)
{
    // The loop indexes both lists with the same i, so the counts must agree first. A fatal
    // assertion in a helper leaves only the helper; the calling test goes on with its own checks.
    ASSERT_EQ(lines.Count(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].image);
        const LigneDeCommande2& l = *lines[int(i)];
        EXPECT_EQ(l.Image(), QString::fromLatin1(expected[i].image));
        EXPECT_EQ(l.Channel(), expected[i].channel);
        EXPECT_EQ(l.TailleImage(), expected[i].kib);
        EXPECT_EQ(l.Quantite(), 1);
        // Nothing has been posted when these lines are checked, so both ids are still -1.
        EXPECT_EQ(l.Id(), -1);
        EXPECT_EQ(l.CommandeId(), -1);
        EXPECT_FALSE(l.TirageId_Specified());
        EXPECT_FALSE(l.NomFichier_Specified());
        // The three price members are present or absent together. A clip-art border's line must
        // have none of them, so that only the frame itself counts as a priced item.
        EXPECT_EQ(l.UnitePrix_Specified(), expected[i].priced);
        EXPECT_EQ(l.UnitePacks_Specified(), expected[i].priced);
        EXPECT_EQ(l.CoefficientPrix_Specified(), expected[i].priced);
        if (expected[i].priced) {
            EXPECT_EQ(l.UnitePrix(), 0.0);
            EXPECT_EQ(l.UnitePacks(), 0);
            // The coefficient is compared through its XML Schema text, so the check also covers
            // the form: "1", not "1.0".
            EXPECT_EQ(l.CoefficientPrix()->NativeToXS(), QStringLiteral("1"));
        }
    }
}

// A card or calendar of two pages: page 1 holds a slot under the page
// picture with a clip-art border and a text frame with a plain border;
// page 2 (another lab template) a turned slot and a calendar grid, which
// stays at the kiosk.
struct TemplateFixture {
    // Only versoHd reaches page 1's template; page 2's never has a verso. The env must outlive the
    // use of this fixture, since the product belongs to its order and is only pointed at from
    // here.
    explicit TemplateFixture(SendEnv& env, bool monthly, qint32 versoHd)
        : tpl1(labTemplate(900, 9301, versoHd))
        , tpl2(labTemplate(905, 9311, 0))
    {
        // This has to come before TemplateProductAdd: the static_cast below is unchecked and holds
        // only if the order hands out the test product type.
        env.useDesignedProducts();
        product = static_cast<TestDesignedTemplate*>(env.order->TemplateProductAdd(addTemplateFormat(env, monthly), 3));
        // The page gets a bare pointer to the lab template, which stays owned by the fixture. The
        // product takes over the page and returns a pointer for attaching frames.
        TCustomizedPage* page1 = product->addPage(
            std::make_unique<TCustomizedPage>(product, &env.main, tpl1.get(), nullptr, nullptr, 1, nullptr));
        slot = product->addFrame(page1, std::make_unique<TestFrame>(page1, QStringLiteral("slot"), 3000,
                                                                    TTypeFrame::FrameFixedUnderBg,
                                                                    QRectF(10, 20, 100, 80)));
        // The pointer is kept before ownership goes to the slot, so that a test can look at the
        // border afterwards. The last four numbers are the left, top, right and bottom bands in
        // tenths of a millimetre: 50, 30, 20 and 40 are 5, 3, 2 and 4 mm.
        border = new TestBorder(slot, QStringLiteral("slot-border"), 1500, 50, 30, 20, 40);
        slot->SetFrameBorder(std::unique_ptr<TFrameBorder>(border));
        text = product->addFrame(page1, std::make_unique<TestFrame>(page1, QStringLiteral("text"), 2048,
                                                                    TTypeFrame::FrameUser, QRectF(15, 150, 120, 30)));
        text->SetTextBloc(std::make_unique<TTextBloc>());
        auto line = std::make_unique<TFrameBorder>();
        // Thickness is also in tenths of a millimetre, so 25 comes out as 2.5. The colour is
        // alpha, red, green, blue and comes out as the text FF112233, alpha included.
        line->SetBorderThickness(25);
        line->SetBorderAlphaColor(0xFF112233);
        text->SetFrameBorder(std::move(line));
        TCustomizedPage* page2 = product->addPage(
            std::make_unique<TCustomizedPage>(product, &env.main, tpl2.get(), nullptr, nullptr, 2, nullptr));
        // The last argument is the rotation. Position and size are expected unchanged in the
        // record, so the rectangle is that of the frame before turning.
        turned = product->addFrame(page2, std::make_unique<TestFrame>(page2, QStringLiteral("turned"), 5120,
                                                                      TTypeFrame::FrameFixed, QRectF(5, 5, 50, 60), 15));
        // The frame covers the whole page and has a picture name like the others; its type alone
        // is what keeps it out of the print files, the lines and the records.
        grid = product->addFrame(page2, std::make_unique<TestFrame>(page2, QStringLiteral("grid"), 100,
                                                                    TTypeFrame::FrameCalendarGrid,
                                                                    QRectF(0, 0, 210, 297)));
    }

    // Owners of the templates the pages point at; the raw pointers below belong to the product, or
    // to the slot in the border's case.
    std::unique_ptr<ZebtemplateVelmora2> tpl1, tpl2;
    TestDesignedTemplate* product = nullptr;
    TestFrame *slot = nullptr, *text = nullptr, *turned = nullptr, *grid = nullptr;
    TestBorder* border = nullptr;
};

// A photo book without recto-verso and with a printed cover whose front
// the customer designs: the front cover, page 3 (with a background and a
// bordered photo and a text) and page 5 (empty) go to the lab; page 2 and
// the back cover are not printed.
struct AlbumFixture {
    // The model and the background are members because the product and page 3 are given their
    // addresses. They must stay in place while the album is in use, so the fixture should not be
    // copied or moved.
    explicit AlbumFixture(SendEnv& env)
    {
        env.useDesignedProducts();
        model.setAlbumPhotographeId(55);
        model.setChannel(7);
        // A channel different from the pages' 7, so that a cover line sent on the wrong channel
        // shows up in the test.
        model.setChannelCouvertureImprimee(8);
        model.setHauteurPage(210);
        model.setLargeurPage(297);
        model.setMargeInfoTechnique(5);
        model.setRectoVerso(false);
        model.setCouvertureImprimee(true);
        model.setCouvertureFrontCustomizable(true);
        model.setCouvertureBackCustomizable(false);
        background.setId(310);
        product = static_cast<TestDesignedAlbum*>(env.order->AlbumProductAdd(&model, 2));
        // Covers are the first and the last page, numbers 1 and 6. Which of them is printed
        // follows from the front and back flags set on the model above.
        auto* cover = product->addPage(
            std::make_unique<TCustomizedAlbumCover>(product, &env.main, QStringLiteral("FFFFFF"), 1));
        coverPhoto = product->addFrame(cover, std::make_unique<TestFrame>(cover, QStringLiteral("cover"), 4096,
                                                                          TTypeFrame::FrameUser, QRectF(0, 0, 297, 210)));
        auto* page2 = product->addPage(std::make_unique<TCustomizedAlbumPage>(product, &env.main, 2));
        hidden = product->addFrame(page2, std::make_unique<TestFrame>(page2, QStringLiteral("hidden"), 100,
                                                                      TTypeFrame::FrameUser, QRectF(1, 1, 10, 10)));
        // The number given here is the page's place in the book, not the one sent: pages 1, 3 and
        // 5 are expected as NumeroPage 0, 1 and 2.
        auto* page3 = product->addPage(
            std::make_unique<TCustomizedAlbumPage>(product, &env.main, &background, nullptr, 3));
        photo = product->addFrame(page3, std::make_unique<TestFrame>(page3, QStringLiteral("photo"), 2048,
                                                                     TTypeFrame::FrameUser, QRectF(20, 30, 120, 90), -10));
        photo->SetFrameBorder(std::make_unique<TestBorder>(photo, QStringLiteral("photo-border"), 1024, 10, 10, 10, 10));
        caption = product->addFrame(page3, std::make_unique<TestFrame>(page3, QStringLiteral("caption"), 1024,
                                                                       TTypeFrame::FrameUser, QRectF(20, 130, 120, 20)));
        // The text bloc is what makes ZoneTexte true in the record; the frame type is FrameUser,
        // the same as the photo's.
        caption->SetTextBloc(std::make_unique<TTextBloc>());
        // A printed page without frames still needs a page record, which is the case this page is
        // here for.
        product->addPage(std::make_unique<TCustomizedAlbumPage>(product, &env.main, 5));
        product->addPage(std::make_unique<TCustomizedAlbumCover>(product, &env.main, QStringLiteral("FFFFFF"), 6));
    }

    AlbumPhotographe2 model;
    FondAlbum2 background;
    TestDesignedAlbum* product = nullptr;
    TestFrame *coverPhoto = nullptr, *hidden = nullptr, *photo = nullptr, *caption = nullptr;
};

} // namespace

// The print files of a designed product: every frame the lab prints,
// cropped, each clip-art border right after its frame; frames that stay at
// the kiosk are not rendered.
TEST(OrderSendDesigned, PrintFilesOfFramesAndBorders)
{
    SendEnv env;
    TemplateFixture t(env, false, 0);
    // The returned order matters as much as the names: the later order lines follow the same
    // sequence, and the frame records point at those lines by index.
    const QStringList files = TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokTemplate, t.product });
    QStringList names;
    for (const QString& f : files) {
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        names << QFileInfo(f).fileName();
    }
    EXPECT_EQ(names, QStringList({ "slot.jpg", "slot-border.png", "text.jpg", "turned.jpg" }));
    for (TestFrame* f : { t.slot, t.text, t.turned }) {
        // Exactly one rendering: zero would mean a missing picture, two would mean the same frame
        // processed again for the same send.
        EXPECT_EQ(f->transfos, 1) << f->name.toStdString();
        EXPECT_TRUE(f->cropped) << f->name.toStdString();
    }
    EXPECT_TRUE(t.border->cropped);
    EXPECT_EQ(t.grid->transfos, 0);

    // The book gets its own env, so its order holds no template product and the list can contain
    // only the book's files.
    SendEnv albumEnv;
    AlbumFixture a(albumEnv);
    names.clear();
    for (const QString& f : TOrderSend::DesignedFilesMake(&albumEnv.main, { TSubOrderKind::sokAlbum, a.product }))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList({ "cover.jpg", "photo.jpg", "photo-border.png", "caption.jpg" }));
    EXPECT_EQ(a.hidden->transfos, 0);
}

// Both products are left without pages, so there is no frame to render. The refusal must come
// while the print files are made, before any record is built, and its text differs by kind of
// product.
TEST(OrderSendDesigned, ProductWithoutAnythingToSend)
{
    struct Case {
        const char* name;
        bool album;
        const char* message;
    } cases[] = {
        { "template product", false, "Template doesn't have Image to send" },
        { "photo book", true, "Album doesn't have Image to send" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendEnv env;
        env.useDesignedProducts();
        AlbumPhotographe2 model;
        TProduct* product = c.album ? static_cast<TProduct*>(env.order->AlbumProductAdd(&model, 1))
                                    : env.order->TemplateProductAdd(addTemplateFormat(env, false), 1);
        // The message is part of what is checked, so the exception is caught by hand. Without a
        // throw the line after the call records the failure.
        try {
            TOrderSend::DesignedFilesMake(&env.main, { c.album ? TSubOrderKind::sokAlbum : TSubOrderKind::sokTemplate,
                                                       product });
            ADD_FAILURE() << "no refusal";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

// Follows one template product from its print files to the header, lines and frame records. The
// two cases switch the optional header members: 9303 sets the verso picture and no calendar
// members, the monthly case sets year, month and calendar id and no verso.
TEST(OrderSendDesigned, TemplateRecords)
{
    struct Case {
        const char* name;
        bool monthly;
        qint32 versoHd;
    } cases[] = {
        { "card with a verso", false, 9303 },
        { "monthly calendar without verso", true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendEnv env;
        TemplateFixture t(env, c.monthly, c.versoHd);
        TemplateCalendrier2 calendar;
        calendar.setId(61);
        // Only the monthly product gets a calendar and a start date. Year and month are packed
        // into one integer here and must come out again as AnneeDepart 2026 and MoisDepart 3.
        if (c.monthly) {
            t.product->SetTplCal(&calendar);
            t.product->SetDateStart(TTemplateProductImpl::getDateAsInt(2026, 3));
        }
        // Print files come first, because the records name these files and give their sizes.
        TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokTemplate, t.product });
        env.order->WebSvcInitOrderTemplate(&env.main, t.product);

        // The order returns the header as its base type; a null here means a header of another
        // kind, and the checks below would dereference it.
        auto* h = dynamic_cast<CommandeTemplate2*>(env.order->WebSvcOrder());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Type_(), Commande_TypeCommande::Templates);
        EXPECT_EQ(h->Id(), -1);
        EXPECT_EQ(h->Statut(), QStringLiteral("ECC"));
        EXPECT_EQ(h->ConsommateurId(), 77);
        EXPECT_EQ(h->Channel(), 4);
        EXPECT_EQ(h->TemplateLargeur(), 210);
        EXPECT_EQ(h->TemplateHauteur(), 297);
        EXPECT_EQ(h->TemplateVelmoraId(), 900);
        EXPECT_EQ(h->TemplatePU(), -1.0);
        EXPECT_EQ(h->TemplatePictIdRectoHD(), 9301);
        // A verso id of 0 must leave the member absent rather than send a 0 as a picture id.
        EXPECT_EQ(h->TemplatePictIdVersoHD_Specified(), c.versoHd > 0);
        if (c.versoHd > 0)
            EXPECT_EQ(h->TemplatePictIdVersoHD(), c.versoHd);
        EXPECT_EQ(h->TemplateQuantite(), 3);
        EXPECT_EQ(h->TemplateTypeTarif(), Tarif_TypeTarif::EurosMagasin);
        EXPECT_EQ(h->TirageId(), 120);
        EXPECT_EQ(h->AnneeDepart_Specified(), c.monthly);
        EXPECT_EQ(h->MoisDepart_Specified(), c.monthly);
        EXPECT_EQ(h->TemplateCalendrierId_Specified(), c.monthly);
        if (c.monthly) {
            EXPECT_EQ(h->AnneeDepart(), 2026);
            EXPECT_EQ(h->MoisDepart(), 3);
            EXPECT_EQ(h->TemplateCalendrierId(), 61);
        }

        // Four lines for five pictures drawn in the fixture's pages: the grid has none. Only
        // slot-border is unpriced, and the channel is the format's.
        expectLines(env.order->WebSvcOrderLines(), {
                                                      { "slot.jpg", 4, 2, true },
                                                      { "slot-border.png", 4, 1, false },
                                                      { "text.jpg", 4, 2, true },
                                                      { "turned.jpg", 4, 5, true },
                                                  });
        struct TplFrame {
            FrameExpect frame;
            bool background;
            qint32 idFond, page;
        } frames[] = {
            { { 0, 0, 10, 20, 100, 80, false, "", 0 }, true, 900, 1 },
            // The border grows the frame by its bands: 5, 3, 2 and 4 mm.
            { { 1, 0, 5, 17, 107, 87, false, "", -1 }, true, 900, 1 },
            { { 2, 0, 15, 150, 120, 30, true, "FF112233", 2.5 }, false, 900, 1 },
            { { 3, -15, 5, 5, 50, 60, false, "", 0 }, false, 905, 2 },
        };
        // One record for each line, in the same order. Background is true only for the slot under
        // the page picture and its border, and IdFond changes from 900 to 905 with the page's
        // template.
        const CommandeTemplateCadre2List& kept = h->TemplateCadres();
        ASSERT_EQ(kept.size(), std::size(frames));
        for (size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(i);
            expectFrame(*kept[i], frames[i].frame);
            EXPECT_EQ(kept[i]->Background(), frames[i].background);
            EXPECT_EQ(kept[i]->IdFond(), frames[i].idFond);
            EXPECT_EQ(kept[i]->NumeroPage(), frames[i].page);
        }
    }
}

// Same path as for template products, but frames hang under page records. The flat list of lines
// therefore runs through all pages, and the frame's line index does not restart at a new page:
// page 3's photo has 1, after the cover's 0.
TEST(OrderSendDesigned, PhotoBookRecords)
{
    SendEnv env;
    AlbumFixture a(env);
    TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokAlbum, a.product });
    env.order->WebSvcInitOrderAlbum(&env.main, a.product);

    auto* h = dynamic_cast<CommandeAlbum2*>(env.order->WebSvcOrder());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Type_(), Commande_TypeCommande::Albums);
    EXPECT_EQ(h->Statut(), QStringLiteral("ECC"));
    EXPECT_EQ(h->AlbumPhotographeId(), 55);
    EXPECT_EQ(h->Channel(), 7);
    EXPECT_EQ(h->ChannelCouvertureImprimee(), 8);
    EXPECT_EQ(h->HauteurPage(), 210);
    EXPECT_EQ(h->LargeurPage(), 297);
    EXPECT_EQ(h->MargeInfoTechnique(), 5);
    EXPECT_FALSE(h->RectoVerso());
    EXPECT_EQ(h->AlbumQuantite(), 2);
    EXPECT_EQ(h->AlbumTypeTarif(), Tarif_TypeTarif::EurosMagasin);

    // The cover's frames print on the cover channel.
    expectLines(env.order->WebSvcOrderLines(), {
                                                  { "cover.jpg", 8, 4, true },
                                                  { "photo.jpg", 7, 2, true },
                                                  { "photo-border.png", 7, 1, false },
                                                  { "caption.jpg", 7, 1, true },
                                              });

    struct PageExpect {
        // Number expected in the record, running over the printed pages only.
        qint32 numero;
        qint32 fond; // 0: none
        // The border record shows the growth by its bands of 10, or 1 mm: the photo at 20, 30 with
        // 120 by 90 becomes 19, 29 with 122 by 92, and keeps the photo's angle of 10.
        std::vector<FrameExpect> frames; // empty: the one empty frame record
    } pages[] = {
        { 0, 0, { { 0, 0, 0, 0, 297, 210, false, "", 0 } } },
        { 1, 310,
          { { 1, 10, 20, 30, 120, 90, false, "", 0 },
            { 2, 10, 19, 29, 122, 92, false, "", -1 },
            { 3, 0, 20, 130, 120, 20, true, "", 0 } } },
        { 2, 0, {} },
    };
    const TOwnerList<CommandeAlbumPage2>& sent = env.order->WebSvcOrderAlbumPages();
    ASSERT_EQ(sent.Count(), int(std::size(pages)));
    ASSERT_EQ(h->AlbumPages().size(), std::size(pages));
    for (int p = 0; p < sent.Count(); ++p) {
        SCOPED_TRACE(p);
        const CommandeAlbumPage2& page = *sent[p];
        // The header and the order's own page list must share the same objects, not equal copies,
        // so that a change made through one is seen through the other.
        EXPECT_EQ(h->AlbumPages()[size_t(p)].get(), &page);
        EXPECT_EQ(page.Id(), -1);
        EXPECT_EQ(page.CommandeId(), -1);
        EXPECT_EQ(page.NumeroPage(), pages[p].numero);
        EXPECT_EQ(page.FondAlbumId_Specified(), pages[p].fond != 0);
        if (pages[p].fond)
            EXPECT_EQ(page.FondAlbumId(), pages[p].fond);
        const CommandeAlbumCadre2List& frames = page.Cadres();
        // A page without frames carries one frame record with its members unset. It is handled
        // apart because expectFrame would demand values, and the vector of expected frames has
        // nothing to compare.
        if (pages[p].frames.empty()) {
            ASSERT_EQ(frames.size(), 1u);
            const CommandeAlbumCadre2& empty = *frames[0];
            EXPECT_FALSE(empty.CmdLignId_Specified());
            EXPECT_FALSE(empty.X_Specified());
            EXPECT_FALSE(empty.Largeur_Specified());
            EXPECT_FALSE(empty.CouleurLisere_Specified());
            continue;
        }
        ASSERT_EQ(frames.size(), pages[p].frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            expectFrame(*frames[i], pages[p].frames[i]);
            // Only a frame's own record names its page record.
            EXPECT_EQ(frames[i]->CommandeAlbumPageId_Specified(), pages[p].frames[i].lineWidth >= 0);
        }
    }
}

// Without a lab service a post must fail with EOrder and leave no received order behind. Both
// kinds of product sit in one order here, and the same message is expected for both.
TEST(OrderSendDesigned, PostWithoutLabService)
{
    SendEnv env;
    TemplateFixture t(env, false, 0);
    AlbumFixture a(env);
    TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokTemplate, t.product });
    TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokAlbum, a.product });
    struct Case {
        const char* name;
        // Building and posting are kept apart so that an exception from the build is not taken for
        // the expected refusal of the post. The lambdas capture by reference, so the fixtures must
        // outlive the loop.
        std::function<void()> build, post;
    } cases[] = {
        { "template product", [&] { env.order->WebSvcInitOrderTemplate(&env.main, t.product); },
          [&] { env.order->WebSvcSendOrderTemplate(&env.main, t.product); } },
        { "photo book", [&] { env.order->WebSvcInitOrderAlbum(&env.main, a.product); },
          [&] { env.order->WebSvcSendOrderAlbum(&env.main, a.product); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build();
        try {
            c.post();
            ADD_FAILURE() << "posted";
        } catch (const EOrder& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("WebService: Can't post template order !"));
        }
        // A failed post must not leave an answer that later steps could read as an accepted order.
        EXPECT_EQ(env.order->WebSvcOrderReceived(), nullptr);
    }
}

// The progress names products by their place in the order: it follows
// them into a reloaded order, forgets a product that leaves the order and
// drops what names no product.
TEST(OrderSendDesigned, ProgressFollowsTheProducts)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    Tirage2* format = addTemplateFormat(env, false);
    AlbumPhotographe2 model;
    TTemplateProduct* t0 = o.TemplateProductAdd(format, 1);
    TTemplateProduct* t1 = o.TemplateProductAdd(format, 1);
    TAlbumProduct* a0 = o.AlbumProductAdd(&model, 1);
    TOrderSendProgress& progress = o.SendProgress();
    // Get makes the entry when there is none yet, and a reference to it is filled in. Prints for
    // the lab belong to no single product, so their key has a null product.
    auto mark = [&](TSubOrderKind kind, TProduct* p, qint32 id) {
        TOrderSendProgress::Item& item = progress.Get({ kind, p });
        item.labId = id;
        item.posted = true;
    };
    mark(TSubOrderKind::sokLabPrints, nullptr, 7001);
    mark(TSubOrderKind::sokTemplate, t1, 7002);
    mark(TSubOrderKind::sokAlbum, a0, 7003);

    std::vector<std::unique_ptr<TOrderSendProgressItem>> stored;
    // The copies carry the kind and the index but no product pointer, which is all that is left of
    // a product once an order is written out. They are separate objects because
    // SetSendProgressLoaded takes ownership.
    for (TOrderSendProgressItem* item : o.SendProgressForSave()) {
        auto copy = std::make_unique<TOrderSendProgressItem>();
        copy->sub.kind = item->sub.kind;
        copy->productIndex = item->productIndex;
        copy->labId = item->labId;
        copy->posted = item->posted;
        stored.push_back(std::move(copy));
    }
    ASSERT_EQ(stored.size(), 3u);
    // The index counts within the products of the same kind: t1 is the second template product and
    // gets 1, a0 is the first album and gets 0 although it was added third. Without a product it
    // is -1.
    EXPECT_EQ(stored[0]->productIndex, -1);
    EXPECT_EQ(stored[1]->productIndex, 1);
    EXPECT_EQ(stored[2]->productIndex, 0);
    // A fourth item names a product the reloaded order does not have.
    auto stray = std::make_unique<TOrderSendProgressItem>();
    stray->sub.kind = TSubOrderKind::sokAlbum;
    stray->productIndex = 4;
    stray->posted = true;
    stored.push_back(std::move(stray));

    TPrintOrder reloaded(&env.main);
    TTemplateProduct* r0 = reloaded.TemplateProductAdd(format, 1);
    TTemplateProduct* r1 = reloaded.TemplateProductAdd(format, 1);
    TAlbumProduct* ra = reloaded.AlbumProductAdd(&model, 1);
    // The products must already be in the order, since the indexes are turned back into product
    // pointers against its lists.
    reloaded.SetSendProgressLoaded(std::move(stored));
    TOrderSendProgress& back = reloaded.SendProgress();
    // Three of the four items remain: index 4 lies beyond the single album and is dropped without
    // an error.
    EXPECT_EQ(back.Items().size(), 3u);
    ASSERT_NE(back.Find({ TSubOrderKind::sokTemplate, r1 }), nullptr);
    EXPECT_EQ(back.Find({ TSubOrderKind::sokTemplate, r1 })->labId, 7002);
    // The first template product was never marked; finding something here would mean that the
    // index was resolved to the wrong neighbour.
    EXPECT_EQ(back.Find({ TSubOrderKind::sokTemplate, r0 }), nullptr);
    ASSERT_NE(back.Find({ TSubOrderKind::sokAlbum, ra }), nullptr);
    EXPECT_EQ(back.Find({ TSubOrderKind::sokAlbum, ra })->labId, 7003);
    EXPECT_EQ(back.Find({ TSubOrderKind::sokLabPrints, nullptr })->labId, 7001);

    // A product taken out of the order takes its progress along; the
    // places of the others follow.
    o.TemplateProductDel(t0, false);
    // t0 had no progress, so the count stays at 3, but t1 moves from place 1 to 0. The index is
    // worked out anew at each call, not kept from the earlier one.
    ASSERT_EQ(o.SendProgressForSave().size(), 3u);
    EXPECT_EQ(o.SendProgressForSave()[1]->productIndex, 0);
    o.TemplateProductDel(t1, false);
    EXPECT_EQ(o.SendProgressForSave().size(), 2u);
    EXPECT_EQ(o.SendProgress().Find({ TSubOrderKind::sokTemplate, t1 }), nullptr);
}

// The lab order file of a later photo-book sub-order: the book's record
// with its pages and frames, its lines, and no order-level fees.
TEST(OrderSendDesigned, PhotoBookLabOrderFileMatchesTheGoldenFile)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    // Date, name and phone are pinned because they can end up in the file; a value taken from the
    // day of the run would break the comparison.
    o.SetDateWithdrawal(QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    o.SetConsumerName(QStringLiteral("Martin"));
    o.SetConsumerPhone(QStringLiteral("0601020304"));
    AlbumFixture a(env);
    TOrderSend::DesignedFilesMake(&env.main, { TSubOrderKind::sokAlbum, a.product });
    o.WebSvcInitOrderAlbum(&env.main, a.product);
    const QString path = o.GenerateLabOrderFile(&env.main, false);

    // The creation time differs from run to run and is cut out before comparing.
    const QString written = withoutCreationTime(QString::fromUtf8(testsupport::readAll(path)));
    const QString golden =
        QString::fromUtf8(testsupport::readAll(testsupport::dataPath(QStringLiteral("order_photo_book.xml"))));
    if (written != golden) {
        // The differing text is left in the temp folder, so it can be compared with the golden
        // file or replace it after an intended change of format.
        testsupport::writeAll(QDir::temp().filePath(QStringLiteral("order_photo_book.actual.xml")), written.toUtf8());
        FAIL() << "order.xml differs from the golden file:\n" << written.toStdString();
    }
}

// An order file holds the progress only while a send has something to
// remember; a file without it (an older one, or one saved before any send)
// loads as nothing sent yet.
TEST(OrderSendDesigned, ProgressInTheOrderFile)
{
    SendEnv env;
    TPrintOrder& o = *env.order;
    // One ordinary print gives the order content, so the missing progress element is not merely
    // the result of an empty order.
    env.addPrint(o.TirageProductAdd(env.main.prints[0], 1), QStringLiteral("A.jpg"));
    const QString before = env.main.temp.filePath(QStringLiteral("before.xml"));
    o.Save(before);
    EXPECT_FALSE(testsupport::readAll(before).contains("SendProgress"));

    TOrderSendProgress::Item& item = o.SendProgress().Get({ TSubOrderKind::sokLabPrints, nullptr });
    item.labId = 7001;
    item.numero = QStringLiteral("K-0012-007001");
    item.posted = true;
    item.filed = true;
    // What the upload folder was given: one file confirmed, one on its way.
    item.uploadFolder = QStringLiteral("#12_2026-12-15T08_40_00");
    // Names are given in upload order, and the place in this list is the upload's index: the first
    // name is place 0. Both entries start unconfirmed, and only the first is confirmed below.
    item.UploadsName({ QStringLiteral("1_084001000.jpg"), QStringLiteral("2_084001002.jpg") });
    item.UploadAt(0)->confirmed = true;
    item.UploadAt(0)->size = 123456;
    item.UploadAt(0)->digest = QStringLiteral("0beec7b5ea3f0fdbc95d0dd47f3c5bc275da8a33");
    // The item was changed through a reference, which the order cannot notice, so it is told
    // explicitly that it has changed before the second save.
    o.SetDirty();
    const QString during = env.main.temp.filePath(QStringLiteral("during.xml"));
    o.Save(during);

    struct Case {
        const char* name;
        QString path;
        bool sent;
    } cases[] = {
        { "saved before the send", before, false },
        { "saved while the send was cut", during, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPrintOrder> back = TPrintOrder::TryLoadCreate(&env.main, c.path);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->SendProgress().AnyDone(), c.sent);
        TOrderSendProgress::Item* kept = back->SendProgress().Find({ TSubOrderKind::sokLabPrints, nullptr });
        // Whether an entry exists must match the case before its contents are read. For the file
        // saved before the send there is nothing more to check.
        ASSERT_EQ(kept != nullptr, c.sent);
        if (!kept)
            continue;
        EXPECT_EQ(kept->labId, 7001);
        EXPECT_EQ(kept->numero, QStringLiteral("K-0012-007001"));
        EXPECT_TRUE(kept->posted);
        EXPECT_TRUE(kept->filed);
        // These two steps were never marked, so they must load as not done; a resumed send would
        // otherwise pass over them.
        EXPECT_FALSE(kept->printed);
        EXPECT_FALSE(kept->validated);
        EXPECT_EQ(kept->uploadFolder, QStringLiteral("#12_2026-12-15T08_40_00"));
        ASSERT_EQ(kept->uploads.size(), 2u);
        // One upload is looked up by name and the other by place, which checks that both ways
        // still lead to the right entry after loading.
        const TOrderSendUpload* sent = kept->UploadNamed(QStringLiteral("1_084001000.jpg"));
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->place, 0);
        EXPECT_TRUE(sent->confirmed);
        EXPECT_EQ(sent->size, 123456);
        EXPECT_EQ(sent->digest, QStringLiteral("0beec7b5ea3f0fdbc95d0dd47f3c5bc275da8a33"));
        const TOrderSendUpload* going = kept->UploadAt(1);
        ASSERT_NE(going, nullptr);
        EXPECT_EQ(going->name, QStringLiteral("2_084001002.jpg"));
        // The upload that was on its way must not come back as confirmed, or its picture would
        // count as delivered.
        EXPECT_FALSE(going->confirmed);
    }
}
