// The calendar editor as a real workflow step on a test window whose
// catalogue knows two background templates and two calendar layouts: page by
// page navigation, the month pictures of a chosen layout, background
// templates and photo backgrounds on the pages, and the annual calendar's
// differences.
#include "AlbumDesignFixture.h"
#include "DesignedFakes.h"

#include "UCtrlDesignCalendar.h"
#include "UCtrlPopupChangeBackground.h"
#include "UAppStyle.h"
#include "UPopupPanel.h"
#include "UQzguiVarSizeListViewExt.h"
#include "UTemplateProduct.h"
#include "UWorkflowDataProductCalendar.h"
#include "UZebtemplateVelmoraFrameInfo.h"

#include <QScrollArea>
#include <map>

// The calendar size step stands here for the product screens (not part of
// this program): a step of that name that does nothing.
class TCtrlProductSizeCalendar : public TCtrlStepBase {
public:
    using TCtrlStepBase::TCtrlStepBase;
};

namespace {

using albumdesign::ColourImage;

// The calendar catalogue outlives the window's order, whose pages point
// into it.
struct CalendarCatalogueHolder {
    TTemplateVelmoraList Templates;
    TTemplateCalendarList Calendars;
    TTirageList Formats { true };
    // Owns the frame information by template id. The window hands out plain pointers into it,
    // which stay good as long as the entry is not replaced.
    std::map<qint32, std::unique_ptr<ZebtemplateVelmoraFrameInfo>> Infos;
};

// The order of the bases matters: the catalogue is constructed first and destroyed last, so the
// window and its order are gone before the templates their pages point to.
class CalendarDesignWindow : public CalendarCatalogueHolder, public albumdesign::AlbumDesignWindow {
public:
    TTemplateVelmoraList* GetWebSvcTemplatesVelmora() override { return &Templates; }
    TTemplateCalendarList* GetWebSvcTemplateCalendars() override { return &Calendars; }
    TTirageList* GetWebSvcTemplateProducts() override { return &Formats; }
    // A null template is looked up as id 0, which the fixture does not use, so it gives null just
    // as an unknown id does. The result still belongs to the map.
    ZebtemplateVelmoraFrameInfo* GetWebSvcTemplateVelmoraInfo(ZebtemplateVelmora2* tpl) override
    {
        auto it = Infos.find(tpl ? tpl->Id() : 0);
        return it == Infos.end() ? nullptr : it->second.get();
    }
    // There is nothing to fetch, as the fixture fills the map beforehand; the load just reports
    // success.
    bool LoadWebSvcTemplateVelmoraInfo(int, int, int) override { return true; }
    // A fixed language keeps the texts the tests compare, such as "February 2026", independent of
    // the machine.
    QString Lang() override { return QStringLiteral("en"); }
};

// Members are destroyed in reverse order, so the two step registrations end before the window
// does.
struct DesignCalendarFixture : ::testing::Test {
    CalendarDesignWindow win;
    StepRegistration<TCtrlDesignCalendar> reg { S::TCtrlDesignCalendar };
    StepRegistration<TCtrlProductSizeCalendar> sizeStep { S::TCtrlProductSizeCalendar };
    // Set by open() and held by the window's order, so page() may be called only after open(). A
    // second open() makes it point to the newer calendar.
    TTemplateProductImpl* product = nullptr;
    // Months are counted as year * 12 + month - 1. This is 24312: divided by 12 it gives 2026, and
    // the remainder 0 plus 1 gives month 1.
    qint32 start = 2026 * 12; // January 2026

    DesignCalendarFixture()
    {
        TTemplateProductImpl::InstallFactory();
        // Each picture carries its vignette id in its name, which is how the tests recognise a
        // month. The hue is computed in 64 bits because the ids are large: 62202712 * 37 is
        // 2301500344, too much for a qint32, and leaves hue 184.
        TTemplatesInfo::SetVignetteFactory([](IMainFrame*, qint32 id) -> std::unique_ptr<TOrderImageBase> {
            return std::make_unique<ColourImage>(QStringLiteral("v%1").arg(id), QColor::fromHsv(int((qint64(id) * 37) % 360), 90, 220),
                                                 QSizeF(210, 297));
        });
        // Two monthly backgrounds offered with both layouts: one photo
        // frame, and two.
        tpl(900, { QRectF(20, 30, 170, 120) });
        tpl(905, { QRectF(10, 10, 90, 90), QRectF(110, 10, 90, 90) });
        // These two ids must match the ones tpl() lists for its backgrounds, or the backgrounds
        // would name layouts the catalogue lacks.
        design(61);
        design(62);
        // The format has the same 210 by 297 size as the paper of the templates, so the frame
        // rectangles can be compared without scaling.
        win.Formats.Add(designedfakes::makeTemplateFormat(120, 210, 297, false, true).release());
        win.show();
        win.setWorkflowType(TWorkflowCalendarMonthly);
    }
    // The factory is set through a static function and would otherwise stay in place for the next
    // test. The window still exists while this body runs.
    ~DesignCalendarFixture() override { TTemplatesInfo::SetVignetteFactory(nullptr); }

    // Enters a background under one id in two places: the template in the list, and its frames in
    // the map where the window looks them up by that id.
    void tpl(qint32 id, const std::vector<QRectF>& frames)
    {
        auto* t = new ZebtemplateVelmora2();
        t->setId(id);
        t->setType_(1);
        t->setCalendrierMois(true);
        t->setLargeurPapier(210);
        t->setHauteurPapier(297);
        // Gives each background a picture id of its own, 9000 for template 900 and 9050 for 905,
        // so the tests can tell which one a page carries.
        t->setRectoSDid(id * 10);
        // Both layouts are named, so changing the layout does not take a background out of the
        // choice.
        t->setTemplateCalendrierIds({ 61, 62 });
        win.Templates.Add(t);
        auto info = std::make_unique<ZebtemplateVelmoraFrameInfo>();
        info->SetId(id);
        for (const QRectF& r : frames) {
            auto c = std::make_unique<TemplateVelmoraFrame>();
            c->PageNum = 1;
            c->X = r.x();
            c->Y = r.y();
            c->Largeur = r.width();
            c->Hauteur = r.height();
            // Frames marked this way appear on the page as FrameFixedUnderBg, the kind the tests
            // look for.
            c->Background = true;
            info->Cadres().Add(c.release());
        }
        win.Infos[id] = std::move(info);
    }
    // A layout with month pictures for 2026 and 2027 ("v<id><yyyymm>").
    void design(qint32 id)
    {
        auto* c = new TemplateCalendrier2();
        c->setId(id);
        TemplateCalendrierImage2List images;
        // Runs over month indexes 24312 to 24335, which makes 24 pictures. A calendar from January
        // 2026 uses the first twelve.
        for (int m = 2026 * 12; m < 2028 * 12; ++m) {
            auto img = std::make_unique<TemplateCalendrierImage2>();
            img->setAnnee(m / 12);
            img->setMois(m % 12 + 1);
            auto v = std::make_unique<Vignette2>();
            // Packs layout, year and month into one number. Layout 61 with index 24325 gives year
            // 2027 and month 2, so 61202702. monthId() has to use the same formula.
            v->setVignetteId(id * 1000000 + (m / 12) * 100 + m % 12 + 1);
            img->setPictIdSD(std::move(v));
            images.push_back(std::move(img));
        }
        c->setImages(std::move(images));
        auto picture = std::make_unique<Vignette2>();
        // The layout's own picture takes the bare id, 61 or 62, far below the month ids, so it
        // cannot be mistaken for a month.
        picture->setVignetteId(id);
        c->setVisuelImage(std::move(picture));
        win.Calendars.Add(c);
    }

    // The step reads the same shared object from the window, so what open() stores here, such as
    // the asked page, reaches the editor.
    std::shared_ptr<TWorkflowDataProductCalendar> data()
    {
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductCalendar>(&win);
    }
    std::shared_ptr<TTemplatesInfo> info() { return TCtrlScreenBase::WorkflowData<TTemplatesInfo>(&win); }
    // Looks the background up by template id in the list the step data offers, and gives null if
    // it is not there. The tests use the result directly, so they ask only for 900 and 905.
    TTemplateVelmoraData* background(qint32 id)
    {
        IArcList<TTemplateVelmoraData*> all = info()->TplBackgroundGlobalList();
        for (int i = 0; i < all->GetCount(); ++i)
            if (all->GetItem(i)->TplVelmora()->Id() == id)
                return all->GetItem(i);
        return nullptr;
    }
    TTemplateCalendar* layout(qint32 id) { return TTemplatesInfo::GetTplCalendarById(info()->TplCalendarGlobalList(), id); }

    // A calendar on background 900 with layout 61 from January 2026, then
    // the step, on the asked page.
    TCtrlDesignCalendar* open(bool monthly = true, int askedPage = 0)
    {
        product = dynamic_cast<TTemplateProductImpl*>(win.GetOrder()->TemplateProductAdd(win.Formats[0], 1));
        product->SetTplType(monthly ? TTemplateType::MonthCalendar : TTemplateType::ClassicTemplate);
        data()->setCalType(monthly ? ct_month : ct_year);
        // Layout and start date are set before the pages are built, so that page 1 gets the
        // picture of January 2026 and page 12 that of December.
        if (monthly) {
            product->SetTplCal(layout(61)->TemplateCalendar());
            product->SetDateStart(start);
            TTemplatesInfo::BuildCalendarTemplate(&win, product, background(900), layout(61));
        } else {
            // Replaces the monthly type set in the constructor. Nothing here sets it back, so a
            // test that needs both kinds opens the monthly one first.
            win.setWorkflowType(TWorkflowCalendarAnnual);
            TTemplatesInfo::BuildClassicTemplate(&win, product, background(900));
        }
        data()->setCurrentCalendarProduct(product);
        // The asked page counts from 1 while the editor's index counts from 0: asking for 3 opens
        // index 2. The default 0 opens the first page.
        data()->setAskedPageNum(askedPage);
        // The step change is queued, so the editor exists only after the queue has run.
        win.goWorkflowStep(&S::TCtrlDesignCalendar, false, true);
        win.RunQueue();
        return editor();
    }
    // Gives null when another step is active, which is how a test sees that the editor has closed.
    TCtrlDesignCalendar* editor() { return dynamic_cast<TCtrlDesignCalendar*>(win.ActiveStep().get()); }
    // In a monthly calendar index 0 is the cover and 1 to 12 are the months; nothing checks the
    // index here.
    TCustomizedPageBase* page(int i) { return product->GetPagesList()->GetItem(i); }
    // Returns the frames of one kind in their list order, from bottom to top. It is a snapshot of
    // pointers, so it has to be taken again after a change that may add or remove frames.
    static std::vector<TCustomizedFrame*> framesOf(TCustomizedPageBase* p, TTypeFrame kind)
    {
        std::vector<TCustomizedFrame*> out;
        for (TCustomizedFrame* f : p->CustomizedFrameList())
            if (f->TypeFrame() == kind)
                out.push_back(f);
        return out;
    }
    // Keeps two cases apart: a page without a calendar grid, like the cover, gives "no grid", and
    // a grid without a picture gives "none".
    static QString monthPictureOf(TCustomizedPageBase* p)
    {
        auto grids = framesOf(p, TTypeFrame::FrameCalendarGrid);
        if (grids.empty())
            return QStringLiteral("no grid");
        return grids[0]->Image() ? grids[0]->Image()->ImageID() : QStringLiteral("none");
    }
    // The vignette id of the layout's picture of a month index.
    static QString monthId(qint32 layout, qint32 month)
    {
        return QStringLiteral("v%1").arg(layout * 1000000 + (month / 12) * 100 + month % 12 + 1);
    }
};

TEST_F(DesignCalendarFixture, OpensOnTheAskedPageAndTurnsOnePageAtATime)
{
    TCtrlDesignCalendar* ed = open(true, 3);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->CurrentPageIndex(), 2);
    EXPECT_EQ(ed->PanelPageFrame()->GetCurrentPage(), page(2));
    // Index 2 is the second month because the cover takes index 0.
    EXPECT_EQ(ed->textPagging()->text(), QStringLiteral("February 2026"));
    EXPECT_EQ(ed->buttonCompleteProduct()->text(), QStringLiteral("Back to Overview"));
    // Asks whether the command would show within its own navigation bar, so the answer does not
    // depend on that bar being visible.
    EXPECT_FALSE(ed->layoutPagesCommand()->isVisibleTo(ed->layoutOverviewNav())) << "a calendar has a fixed set of pages";
    ASSERT_NE(ed->pageStrip(), nullptr);
    // The cover and twelve months.
    EXPECT_EQ(ed->pageStrip()->RootFolder()->GetCount(), 13);

    QTest::mouseClick(ed->buttonNext(), Qt::LeftButton);
    EXPECT_EQ(ed->CurrentPageIndex(), 3);
    QTest::mouseClick(ed->buttonBack(), Qt::LeftButton);
    QTest::mouseClick(ed->buttonBack(), Qt::LeftButton);
    QTest::mouseClick(ed->buttonBack(), Qt::LeftButton);
    EXPECT_EQ(ed->CurrentPageIndex(), 0);
    EXPECT_FALSE(ed->buttonBack()->isEnabled());
    EXPECT_TRUE(ed->buttonNext()->isEnabled());
    ed->goToPageIndex(12);
    EXPECT_FALSE(ed->buttonNext()->isEnabled());

    // The two values just outside the range, one on each side. The message must name the refused
    // index and the range.
    struct Case {
        int index;
        const char* message;
    } cases[] = {
        { -1, "TCtrlDesignCalendar.goToPageIndex: page index -1 not in range [0-12]" },
        { 13, "TCtrlDesignCalendar.goToPageIndex: page index 13 not in range [0-12]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        try {
            ed->goToPageIndex(c.index);
            // Reached only if the jump was accepted, which must not pass silently.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(ed->CurrentPageIndex(), 12) << "the shown page stays";
    }
}

// Under the kiosk's style sheet a calendar hangs by its binding: the page
// sits in the style's "drawlayout" below it, the panel is sized from the
// margins kept under "<style>.ds", and a fifteenth of the page area stays
// free under the sheet.
TEST_F(DesignCalendarFixture, ACalendarPageSitsUnderItsBindingAboveAFreeFifteenth)
{
    // Margins are kept in a store shared by the whole program. It is emptied before and after the
    // test, so that neither older values are read here nor these left for later tests.
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
    TAppStyle::Apply(*qApp);
    // The second margin is the top one: 30 for the monthly calendar to make room for the binding,
    // against 8 on the other sides and all round the annual one.
    struct Case {
        bool monthly;
        const char* style;
        QMarginsF margins;
    } cases[] = {
        { true, "productsizecalendarmonthly", QMarginsF(8, 30, 8, 8) },
        { false, "productsizecalendarannual", QMarginsF(8, 8, 8, 8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        open(c.monthly, c.monthly ? 2 : 0);
        // The editor of the calendar just made (the step may be open already).
        win.activeStepRebuild();
        win.RunQueue();
        TCtrlDesignCalendar* ed = editor();
        ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
        // Lets pending layout events run, since the sizes and positions are read right after.
        QCoreApplication::processEvents();
        TPanelPageFrame* panel = ed->PanelPageFrame();
        EXPECT_EQ(panel->styleName(), QString::fromLatin1(c.style));
        QWidget* drawLayout = panel->stylePart(QStringLiteral("drawlayout"));
        ASSERT_NE(drawLayout, nullptr);
        EXPECT_EQ(panel->CtrlCustomizedPage()->parentWidget(), drawLayout);
        EXPECT_TRUE(panel->CtrlCustomizedPage()->isVisible());
        EXPECT_EQ(TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(QString::fromLatin1(c.style) + QStringLiteral(".ds")),
                  c.margins);
        EXPECT_EQ(ed->MarginPageFrameRect(), c.margins);
        // QRect::bottom() is the last row inside the panel, hence the extra 1. In an area 600
        // high, a panel ending at row 559 leaves 600 - 559 - 1 = 40 rows, exactly a fifteenth.
        const int free = ed->layoutPageArea()->height() - panel->geometry().bottom() - 1;
        EXPECT_GE(free, ed->layoutPageArea()->height() / 15 - 1) << "a fifteenth stays under the sheet";
        win.grab().save(QStringLiteral("/tmp/shots/design_panel_%1.png").arg(QString::fromLatin1(c.style)));
    }
    // The style sheet belongs to the application, not to the window, so it has to be taken off by
    // hand.
    qApp->setStyleSheet(QString());
    TQzguiVarSizeListViewExtBase::globalStyleInfoFree();
}

TEST_F(DesignCalendarFixture, ChosenLayoutGivesEveryMonthPageThePictureOfItsOwnMonth)
{
    TCtrlDesignCalendar* ed = open(true, 2);
    ASSERT_NE(ed, nullptr);
    // Page i shows month start + i - 1, so page 1 is January. This must hold for layout 61 first,
    // or the later change would prove nothing.
    for (int i = 1; i < 13; ++i)
        ASSERT_EQ(monthPictureOf(page(i)), monthId(61, start + i - 1)) << i;
    QTest::mouseClick(ed->buttonCategoryCalendarGrid(), Qt::LeftButton);
    TZebguiCalendarGrid* grid = ed->calendarGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->thumbCount(), 2);
    EXPECT_EQ(grid->selected(), layout(61)) << "the calendar's layout is marked";
    const int changesBefore = win.OrderChanges;

    // The thumbnails follow the order of the catalogue, so index 1 is layout 62.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(1).center().toPoint());
    EXPECT_EQ(grid->selected(), layout(62));
    EXPECT_EQ(monthPictureOf(page(0)), QStringLiteral("no grid")) << "the cover has no month";
    for (int i = 1; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(monthPictureOf(page(i)), monthId(62, start + i - 1));
    }
    // The calendar in the order keeps the layout.
    EXPECT_EQ(product->TplCal(), layout(62)->TemplateCalendar());
    // The choice is kept twice, in the product and in the workflow data, and the two must agree.
    EXPECT_EQ(data()->currentCalendarGrid(), layout(62));
    EXPECT_GT(win.OrderChanges, changesBefore) << "pages off screen changed the order";
    QTest::qWait(0); // the layouts settle
    win.RunQueue();
    // Saving a picture does not create its directory.
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win.grab().save(QStringLiteral("/tmp/shots/design_calendar_grids.png"));
}

TEST_F(DesignCalendarFixture, BackgroundTemplateSetsTheFixedFramesOfThePage)
{
    TCtrlDesignCalendar* ed = open(true, 2);
    ASSERT_NE(ed, nullptr);
    TCustomizedPageBase* shown = page(1);
    ASSERT_EQ(framesOf(shown, TTypeFrame::FrameFixedUnderBg).size(), 1u);
    TCustomizedFrame* kept = framesOf(shown, TTypeFrame::FrameFixedUnderBg)[0];
    // The window's list owns the photo and the frame is given a plain pointer, so the photo lives
    // on while the frame is reshaped.
    kept->SetImage(win.photos.emplace_back(std::make_unique<ColourImage>(QStringLiteral("p0"), Qt::red)).get());
    QTest::mouseClick(ed->buttonCategoryBackground(), Qt::LeftButton);
    TZebguiCalendarBackground* grid = ed->backgroundGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->thumbCount(), 2);

    // Two frames where the page had one: the first frame is reused, with its
    // photo, the second holds the placeholder, both under the background.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(1).center().toPoint());
    auto fixed = framesOf(shown, TTypeFrame::FrameFixedUnderBg);
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0], kept);
    EXPECT_EQ(kept->Image()->ImageID(), QStringLiteral("p0"));
    // The reused frame keeps its photo but takes the rectangle of the first frame of template 905.
    EXPECT_EQ(kept->RectInMm(), QRectF(10, 10, 90, 90));
    EXPECT_EQ(fixed[1]->Image(), &win.drop);
    EXPECT_EQ(fixed[1]->RectInMm(), QRectF(110, 10, 90, 90));
    // The page had three frames: the fixed one, the background and the month grid. The new frame
    // goes in at index 1, right after the reused one, and pushes the background from 1 to 2.
    auto& list = shown->CustomizedFrameList();
    EXPECT_EQ(list.IndexOf(fixed[1]), 1) << "the new frame lies under the background";
    EXPECT_EQ(list[2]->TypeFrame(), TTypeFrame::FrameBackground);
    EXPECT_EQ(list[2]->Image(), background(905)->ImgRecto());
    EXPECT_EQ(dynamic_cast<TCustomizedPage*>(shown)->TplVelmora(), background(905)->TplVelmora());
    EXPECT_EQ(ed->frameSelected(), list[2]) << "the background frame of the shown page is selected";
    EXPECT_EQ(page(2)->CustomizedFrameList().Count(), 3) << "only the shown page changes";

    // Back to one frame: the surplus frame goes, the month stays.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(0).center().toPoint());
    // The frames are collected again because the earlier list still holds a pointer to the frame
    // that was just taken away.
    fixed = framesOf(shown, TTypeFrame::FrameFixedUnderBg);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0], kept);
    EXPECT_EQ(kept->RectInMm(), QRectF(20, 30, 170, 120));
    EXPECT_EQ(monthPictureOf(shown), monthId(61, start));

    // Every page with the box checked.
    ed->checkBoxBackgroundAll()->setChecked(true);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(1).center().toPoint());
    // The cover is included: it has no month, but it does have a background.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(framesOf(page(i), TTypeFrame::FrameFixedUnderBg).size(), 2u);
        EXPECT_EQ(framesOf(page(i), TTypeFrame::FrameBackground)[0]->Image(), background(905)->ImgRecto());
    }
    QTest::qWait(0);
    win.RunQueue();
    win.grab().save(QStringLiteral("/tmp/shots/design_calendar_backgrounds.png"));
}

TEST_F(DesignCalendarFixture, PhotoBackgroundReplacesTheFixedFramesAndAnEarlierPhotoBackground)
{
    TCtrlDesignCalendar* ed = open(true, 4);
    ASSERT_NE(ed, nullptr);
    // Page 4 counted from 1 is index 3, the page of March, hence start + 2 below.
    TCustomizedPageBase* shown = page(3);
    auto* first = win.photos.emplace_back(std::make_unique<ColourImage>(QStringLiteral("p1"), Qt::blue)).get();
    auto* second = win.photos.emplace_back(std::make_unique<ColourImage>(QStringLiteral("p2"), Qt::green)).get();
    // The second pass finds the photo of the first already on the page. A count of one then shows
    // that it was replaced and not covered by another.
    for (TOrderImageBase* pic : { first, second }) {
        SCOPED_TRACE(pic->ImageID().toStdString());
        ed->photoBackgroundChosen(pic, false);
        auto photos = framesOf(shown, TTypeFrame::FrameBgUser);
        ASSERT_EQ(photos.size(), 1u);
        EXPECT_EQ(photos[0]->Image(), pic);
        TCustomizedFrame* bg = framesOf(shown, TTypeFrame::FrameBackground)[0];
        // The photo lies directly over the background frame and covers it fully, yet stays in the
        // list as a frame of its own, so the background template is not lost.
        EXPECT_EQ(shown->CustomizedFrameList().IndexOf(photos[0]), shown->CustomizedFrameList().IndexOf(bg) + 1);
        EXPECT_EQ(photos[0]->RectInMm(), QRectF(0, 0, bg->Width(), bg->Height()));
        EXPECT_EQ(ed->frameSelected(), photos[0]);
        EXPECT_EQ(monthPictureOf(shown), monthId(61, start + 2)) << "the month stays";
    }
    EXPECT_TRUE(framesOf(page(4), TTypeFrame::FrameBgUser).empty()) << "only the shown page";
    // A background template takes the photo background away again.
    ed->calendarBackgroundApply(shown, background(900), shown);
    EXPECT_TRUE(framesOf(shown, TTypeFrame::FrameBgUser).empty());
    // The two kinds of fixed frame are added up because the test asks for the one frame of
    // template 900, whichever side of the background it is on.
    EXPECT_EQ(framesOf(shown, TTypeFrame::FrameFixed).size() + framesOf(shown, TTypeFrame::FrameFixedUnderBg).size(), 1u);
}

// A picture handed over as a list cell does: it records what it is told.
struct CalDraggedPicture : IDragOrderImage {
    explicit CalDraggedPicture(TOrderImageBase* image) : image(image) { }
    TOrderImageBase* DraggedImage() override { return image; }
    // Once set, the flag stays set, and being told about a different picture does not set it.
    void DraggedImageDetach(TOrderImageBase* img) override { detached = detached || img == image; }
    // Counted and not just noted, so that a drop ended twice would show.
    void DropUseEnd() override { ++ends; }
    TOrderImageBase* image;
    bool detached = false;
    int ends = 0;
};

TEST_F(DesignCalendarFixture, APhotoFromTheChooserBecomesTheBackgroundOfThePageOrOfEveryPage)
{
    TCtrlDesignCalendar* ed = open(true, 4);
    ASSERT_NE(ed, nullptr);
    TCustomizedPageBase* shown = page(3);
    // The option column's photo button opens the chooser in the mode of the
    // box ("this page", then "all pages").
    std::vector<TCtrlPopupImageJumpOp> asked;
    // Takes the place of the real chooser and records the mode it was asked for. The function
    // refers to local variables of this test, so it is taken out again once both clicks are done.
    ImageJumpPopupCreate.Set([&](TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif, TPopupPanel* bg) {
        asked.push_back(op);
        EXPECT_EQ(dynamic_cast<TCtrlDesignCalendar*>(notif.get()), ed);
        // A bare popup is enough: the editor gets something to show, and the loop below can close
        // it.
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupHard>(&win, bg));
    });
    QTest::mouseClick(ed->buttonCategoryBackground(), Qt::LeftButton);
    ASSERT_NE(ed->buttonPhotoBackground(), nullptr);
    EXPECT_TRUE(ed->buttonPhotoBackground()->isEnabled());
    for (bool all : { false, true }) {
        ed->checkBoxBackgroundAll()->setChecked(all);
        QTest::mouseClick(ed->buttonPhotoBackground(), Qt::LeftButton);
        ASSERT_NE(win.popupShownGet(0), nullptr) << win.Errors.join('\n').toStdString();
        // Closed in each pass, so that the next one finds its own popup at position 0.
        win.popupClose(win.popupShownGet(0));
    }
    ImageJumpPopupCreate.Set(nullptr);
    EXPECT_EQ(asked, (std::vector<TCtrlPopupImageJumpOp> { cpijo_changeBackgroundThisPage, cpijo_changeBackgroundAllPages }));
    EXPECT_EQ(ed->imageJumpTitle(cpijo_changeBackgroundAllPages), QStringLiteral("Use a photo as background:"));
    EXPECT_EQ(ed->imageJumpTitle(cpijo_jump), QStringLiteral("Jump to photo:"));

    // The chosen picture: the calendar's own from then on, over the
    // background of the shown page; the drop ends.
    auto picture = std::make_unique<ColourImage>(QStringLiteral("bgphoto"), Qt::blue);
    // Holds a plain pointer; until the click below the picture still belongs to the test.
    CalDraggedPicture pick(picture.get());
    ed->OnImageClick(nullptr, cpijo_changeBackgroundThisPage, &pick);
    EXPECT_EQ(pick.ends, 1);
    ASSERT_TRUE(pick.detached) << "the order owns the picture now";
    // The order has taken the picture over, so the test gives up its claim without deleting it;
    // otherwise it would be freed twice. The check before this line stops the test if the handover
    // did not happen.
    TOrderImageBase* own = picture.release();
    EXPECT_TRUE(product->IsImageUsed(own));
    ASSERT_EQ(framesOf(shown, TTypeFrame::FrameBgUser).size(), 1u);
    EXPECT_EQ(framesOf(shown, TTypeFrame::FrameBgUser)[0]->Image(), own);
    EXPECT_TRUE(framesOf(page(4), TTypeFrame::FrameBgUser).empty());
    // "All pages": every page with a background frame.
    CalDraggedPicture again(own);
    // The same picture is used a second time, now that the order already owns it, so only the end
    // of the drop is checked and not another handover.
    ed->OnImageClick(nullptr, cpijo_changeBackgroundAllPages, &again);
    EXPECT_EQ(again.ends, 1);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // A page without a background frame has nothing to put the photo over, so it is passed
        // over.
        if (!framesOf(page(i), TTypeFrame::FrameBackground).empty())
            EXPECT_EQ(framesOf(page(i), TTypeFrame::FrameBgUser).size(), 1u);
    }
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(DesignCalendarFixture, TheMobileBackgroundPopupChoosesForEveryPageWithItsOwnBox)
{
    // The design is chosen before the step opens, so that the editor is built for it.
    win.SetDesign(zebd_mobile);
    TCtrlDesignCalendar* ed = open(true, 2);
    ASSERT_NE(ed, nullptr);
    ed->ButtonChangeLayoutMobileClick();
    win.RunQueue();
    // The cast gives null if no popup or one of another class is on top. The shared pointer also
    // keeps the popup alive after it closes, so it can still be asked whether it is open.
    auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeBackground>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr) << win.Errors.join('\n').toStdString();
    EXPECT_EQ(ed->currentOptionCategory(), ed->buttonCategoryBackground()) << "the background category opens too";
    ASSERT_NE(popup->Grid(), nullptr);
    ASSERT_EQ(popup->Grid()->thumbCount(), 2);
    EXPECT_EQ(popup->ButtonPhotoBackground()->width(), 300);
    for (int i = 0; i < 2; ++i) {
        // Gives 900 and then 905, the two backgrounds offered.
        TOrderImageBase* picture = background(900 + 5 * i)->ImgRecto();
        // Waits for both pictures to be loaded before the window is saved as an image. Each round
        // lets events and queued tasks run, as loading needs them.
        ASSERT_TRUE(testsupport::waitFor([&] {
            QTest::qWait(0);
            win.RunQueue();
            return win.BitmapCache(picture, 100, 100, TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded();
        }));
    }
    QTest::qWait(0);
    win.grab().save(QStringLiteral("/tmp/shots/design_background_popup_calendar.png"));
    // The editor's own box stays unchecked: the popup's decides.
    ASSERT_FALSE(ed->checkBoxBackgroundAll() && ed->checkBoxBackgroundAll()->isChecked());
    popup->CheckBoxBackgroundAll()->setChecked(true);
    TZebguiCalendarBackground* grid = popup->Grid();
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(1).center().toPoint());
    win.RunQueue();
    EXPECT_FALSE(popup->Opened()) << "the popup closes after the choice";
    // All 13 pages must change, although the editor's own box is off.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(framesOf(page(i), TTypeFrame::FrameBackground)[0]->Image(), background(905)->ImgRecto());
    }
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(DesignCalendarFixture, RemoveAllPhotosEmptiesOnlyTheShownPageOnYes)
{
    TCtrlDesignCalendar* ed = open(true, 2);
    ASSERT_NE(ed, nullptr);
    // Gives the shown page, index 1, and its neighbour a photo each, so that emptying too much
    // would be noticed on page 2.
    for (int i : { 1, 2 })
        framesOf(page(i), TTypeFrame::FrameFixedUnderBg)[0]->SetImage(
            win.photos.emplace_back(std::make_unique<ColourImage>(QStringLiteral("q%1").arg(i), Qt::yellow)).get());
    // Looks the frame up anew on each call, so it reports the present state even if frames were
    // replaced.
    auto photoOf = [&](int i) { return framesOf(page(i), TTypeFrame::FrameFixedUnderBg)[0]->Image()->ImageID(); };
    QTest::mouseClick(ed->buttonRemoveAll(), Qt::LeftButton);
    ASSERT_EQ(win.Questions.size(), 1);
    // After "no" the photo must still be there; the second click then asks again.
    win.Answer(false);
    EXPECT_EQ(photoOf(1), QStringLiteral("q1"));
    QTest::mouseClick(ed->buttonRemoveAll(), Qt::LeftButton);
    win.Answer(true);
    // Checks only that the photo is gone. The frame itself remains and still has an image whose id
    // can be read.
    EXPECT_NE(photoOf(1), QStringLiteral("q1"));
    EXPECT_EQ(photoOf(2), QStringLiteral("q2"));
}

TEST_F(DesignCalendarFixture, AnnualCalendarHasNoCategoriesAndCompletesForward)
{
    // Opened without an asked page, so the annual calendar starts at index 0.
    TCtrlDesignCalendar* ed = open(false);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->buttonCategoryCalendarGrid(), nullptr);
    EXPECT_EQ(ed->buttonCategoryBackground(), nullptr);
    EXPECT_EQ(ed->buttonCompleteProduct()->text(), QStringLiteral("Complete Calendar"));
    EXPECT_TRUE(ed->completeGoesForward());
    EXPECT_EQ(ed->CurrentPageIndex(), 0);
    // Its change-layout action goes back to the calendar sizes.
    ed->ButtonChangeLayoutMobileClick();
    // The change of step is queued by the click and happens here. The editor pointer is not used
    // after this.
    win.RunQueue();
    // The target is the empty step registered by the fixture; without that registration there
    // would be no step of this name to go to.
    EXPECT_EQ(win.ActiveTabName(), S::TCtrlProductSizeCalendar.TabName());
    EXPECT_EQ(editor(), nullptr) << "the editor closed";
}

} // namespace
