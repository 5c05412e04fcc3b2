// Template products (cards, designer prints, calendars): month index, labels,
// template sizes, the checks before sending, prices and the binding
// to the catalogue after a reload.
#include "DesignedFakes.h"
#include "ULangTexts.h"
#include "UWaitingProduct.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace designedfakes;

namespace {

// The fallback text equals no expected message, so a call that fails to raise shows up as a failed
// comparison. Exceptions of unrelated types pass through and fail the test on their own.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

// ------------------------------------------------------------------ month index

TEST(TemplateMonthIndex, DateAsIntTable)
{
    // A month is stored as year * 12 + month - 1, so March 2017 is 2017 * 12 + 2 = 24206 and
    // consecutive months differ by 1, across a year's end too. The month is checked before the
    // year, which decides the message when both are wrong.
    struct Case {
        const char* name;
        int year, month;
        qint32 expected;     // when no error
        const char* error;   // expected message, or null
    } cases[] = {
        { "March 2017", 2017, 3, 24206, nullptr },
        { "first month", 2000, 1, 24000, nullptr },
        { "last month", 2100, 12, 25211, nullptr },
        { "month 0", 2017, 0, 0, "TTemplateProduct.getDateAsInt: month invalid" },
        { "month 13", 2017, 13, 0, "TTemplateProduct.getDateAsInt: month invalid" },
        { "year 1999", 1999, 5, 0, "TTemplateProduct.getDateAsInt: year invalid" },
        { "year 2101", 2101, 5, 0, "TTemplateProduct.getDateAsInt: year invalid" },
        { "bad month wins over bad year", 1999, 13, 0, "TTemplateProduct.getDateAsInt: month invalid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error)
            EXPECT_EQ(messageOf([&] { TTemplateProductImpl::getDateAsInt(c.year, c.month); }), QLatin1String(c.error));
        else
            EXPECT_EQ(TTemplateProductImpl::getDateAsInt(c.year, c.month), c.expected);
    }
}

TEST(TemplateMonthIndex, YearAndMonthFromDateTable)
{
    // The way back is a division by 12: 24206 / 12 = 2017 with remainder 2, and the remainder plus
    // 1 gives March. Values outside 24000 to 25211 raise instead of being clamped.
    struct Case {
        const char* name;
        qint32 date;
        int year, month; // 0: invalid
    } cases[] = {
        { "March 2017", 24206, 2017, 3 },
        { "January 2000", 24000, 2000, 1 },
        { "December 2100", 25211, 2100, 12 },
        { "December 2017", 24215, 2017, 12 },
        { "just before 2000", 23999, 0, 0 },
        { "just after 2100", 25212, 0, 0 },
        { "zero", 0, 0, 0 },
        { "negative", -5, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Year 0 cannot come from a valid index, so it serves as the mark of the invalid rows.
        // Both getters have to refuse the value, each under its own name.
        if (c.year == 0) {
            EXPECT_EQ(messageOf([&] { TTemplateProductImpl::getYearFromDate(c.date); }),
                      QStringLiteral("TTemplateProduct.getYearFromDate: date invalid"));
            EXPECT_EQ(messageOf([&] { TTemplateProductImpl::getMonthFromDate(c.date); }),
                      QStringLiteral("TTemplateProduct.getMonthFromDate: date invalid"));
        } else {
            EXPECT_EQ(TTemplateProductImpl::getYearFromDate(c.date), c.year);
            EXPECT_EQ(TTemplateProductImpl::getMonthFromDate(c.date), c.month);
        }
    }
}

TEST(TemplateMonthIndex, EveryMonthRoundTripsAndTodayIsCurrentMonth)
{
    // All 101 * 12 = 1212 months of the accepted range are tried. ASSERT stops at the first
    // mismatch, which keeps a broken formula from filling the log.
    for (int y = 2000; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m) {
            const qint32 d = TTemplateProductImpl::getDateAsInt(y, m);
            ASSERT_EQ(TTemplateProductImpl::getYearFromDate(d), y);
            ASSERT_EQ(TTemplateProductImpl::getMonthFromDate(d), m);
        }
    // The date is read on both sides of the call because midnight at a month's end may fall in
    // between; either month is then right.
    const QDate before = QDate::currentDate();
    const qint32 today = TTemplateProductImpl::getTodayAsInt();
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(today == before.year() * 12 + before.month() - 1 || today == after.year() * 12 + after.month() - 1);
}

// ----------------------------------------------------------------------- labels

TEST(TemplateLabels, PageLabelTable)
{
    // 2017 * 12 + 10 = 24214. The ASSERT pins the value the calendar rows count from, so a broken
    // index is reported here and not as a wrong label.
    const qint32 nov2017 = TTemplateProductImpl::getDateAsInt(2017, 11);
    ASSERT_EQ(nov2017, 24214);
    // Page 1 of a monthly calendar is the cover, and page n from 2 on shows the month dateStart +
    // n - 2. Page 4 gives 24214 + 2 = 24216 = 2018 * 12, January 2018. The cover needs no date.
    // Cards ignore dateStart, which is why 0 is fine there, and call whatever follows page 1 a
    // verso.
    struct Case {
        const char* name;
        bool monthly;
        qint32 dateStart;
        int page;
        TProductLabelMode mode;
        const char* expected;
    } cases[] = {
        { "calendar cover", true, nov2017, 1, plm_short, "Cover" },
        { "calendar cover, page 0", true, nov2017, 0, plm_std, "Cover" },
        { "calendar page 2 is the first month", true, nov2017, 2, plm_short, "November 2017" },
        { "calendar page 3", true, nov2017, 3, plm_short, "December 2017" },
        { "calendar page 4 crosses the year", true, nov2017, 4, plm_short, "January 2018" },
        { "calendar page 2, standard", true, nov2017, 2, plm_std, "the November 2017 page" },
        { "calendar page 4, full", true, nov2017, 4, plm_full, "the January 2018 page" },
        { "card recto, short", false, 0, 1, plm_short, "Recto" },
        { "card verso, short", false, 0, 2, plm_short, "Verso" },
        { "card recto, standard", false, 0, 1, plm_std, "the recto" },
        { "card verso, standard", false, 0, 2, plm_std, "the verso" },
        { "card third page is a verso", false, 0, 3, plm_full_2_lines, "the verso" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TTemplateProductImpl::PageLabelFor(c.monthly, c.dateStart, c.page, c.mode), QLatin1String(c.expected));
    }
    // A calendar whose first month was never set cannot name its months.
    EXPECT_EQ(messageOf([] { TTemplateProductImpl::PageLabelFor(true, 0, 2, plm_short); }),
              QStringLiteral("TTemplateProduct.getYearFromDate: date invalid"));
}

TEST(TemplateLabels, KindLabelTable)
{
    // The kinds are tried in a fixed order: month calendar, then the annual flag, then designer
    // print, and card for what is left. The rows where two conditions hold at once guard that
    // order.
    struct Case {
        const char* name;
        TTemplateType type;
        bool annual;
        const char* label;
        const char* cart;
    } cases[] = {
        { "page-per-month calendar", TTemplateType::MonthCalendar, false, "A4 Page-per-month calendar",
          "A4. Page-per-month calendar" },
        { "monthly wins over annual", TTemplateType::MonthCalendar, true, "A4 Page-per-month calendar",
          "A4. Page-per-month calendar" },
        { "annual calendar", TTemplateType::ClassicTemplate, true, "A4 Annual calendar", "A4. Annual calendar" },
        { "annual wins over designer print", TTemplateType::DesignerPrint, true, "A4 Annual calendar",
          "A4. Annual calendar" },
        { "designer print", TTemplateType::DesignerPrint, false, "A4 Designer Print", "A4. Designer Print" },
        { "card", TTemplateType::ClassicTemplate, false, "A4 Card", "A4. Card" },
        { "no kind is a card", TTemplateType::None, false, "A4 Card", "A4. Card" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument selects the cart wording, which differs by the full stop after the
        // size.
        EXPECT_EQ(TTemplateProductImpl::KindLabel(c.type, c.annual, QStringLiteral("A4"), false), QLatin1String(c.label));
        EXPECT_EQ(TTemplateProductImpl::KindLabel(c.type, c.annual, QStringLiteral("A4"), true), QLatin1String(c.cart));
    }
}

TEST(TemplateLabels, ProductLabelsOfAnOrderProduct)
{
    DesignedEnv env;
    Tirage2* fmt = env.main.addTemplateFormat(7, 100, 150, false, false, QStringLiteral("Glossy"));
    // The order hands out the base type, while DebugLabel and the calendar calls below are reached
    // through the implementation. The ASSERT stops the test before a failed cast is dereferenced.
    auto* card = dynamic_cast<TTemplateProductImpl*>(env.order->TemplateProductAdd(fmt, 1));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ProductLabel(), QStringLiteral("10x15 Glossy Card"));
    EXPECT_EQ(card->ProductCartLabel(), QStringLiteral("10 x 15 cm Glossy. Card"));
    // The short label leaves out the kind, and the cart label above spells the size in full with
    // its unit.
    EXPECT_EQ(card->ProductShortLabel(), QStringLiteral("10x15 Glossy"));
    EXPECT_EQ(card->DebugLabel(), QStringLiteral("10x15 Glossy Card(ID : 7)"));

    Tirage2* monthly = env.main.addTemplateFormat(8, 210, 297, false, true, QStringLiteral("Wall"));
    auto* cal = dynamic_cast<TTemplateProductImpl*>(env.order->TemplateProductAdd(monthly, 1));
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->IsCalendarMonthly());
    EXPECT_TRUE(cal->IsCalendar());
    // The 297 mm side reads 29: the label of a format shows whole centimetres and cuts the
    // fraction instead of rounding up to 30.
    EXPECT_EQ(cal->ProductLabel(), QStringLiteral("21x29 Wall Page-per-month calendar"));
    // The first month has to be set before a month page is named. Page 4 is two months after
    // November 2017.
    cal->SetDateStart(TTemplateProductImpl::getDateAsInt(2017, 11));
    EXPECT_EQ(cal->PageLabel(4, plm_short), QStringLiteral("January 2018"));

    // A product without a format still has to give a label, since labels are also asked for before
    // a format is chosen or bound. The size becomes a question mark and the kind falls back to
    // card.
    TTemplateProductImpl empty(env.order.get());
    EXPECT_EQ(empty.TirageLabel(plm_std), QStringLiteral("?"));
    EXPECT_EQ(empty.ProductLabel(), QStringLiteral("? Card"));
}

// ----------------------------------------------------------- template sizes

TEST(TemplateSpecs, OneKindPerSizeInListOrder)
{
    TTirageList formats(true);
    // release() ends the smart pointer's ownership, so the list holds the format from here on. The
    // returned pointer serves to check by identity which format stands for a size.
    auto add = [&](qint32 id, qint32 w, qint32 h, bool rv, bool monthly) {
        Tirage2* t = makeTemplateFormat(id, w, h, rv, monthly).release();
        formats.Add(t);
        return t;
    };
    // Six formats make four sizes. Formats 2 and 5 are 1 and 4 turned by 90 degrees and add
    // nothing; 3 and 6 differ from 1 and 4 by their verso and count separately. The first format
    // of a size in list order represents it.
    Tirage2* a = add(1, 100, 150, false, false);
    add(2, 150, 100, false, false); // same size turned: no new template size
    Tirage2* c = add(3, 100, 150, true, false);
    Tirage2* d = add(4, 210, 297, false, true);
    add(5, 297, 210, false, true);
    Tirage2* f = add(6, 210, 297, true, true);

    const TTemplateSpecList all(formats, false);
    ASSERT_EQ(all.Count(), 4);
    EXPECT_EQ(all.Items(0).fTirage, a);
    EXPECT_EQ(all.Items(0).fWidth, 100);
    EXPECT_EQ(all.Items(0).fHeight, 150);
    EXPECT_EQ(all.Items(1).fTirage, c);
    EXPECT_TRUE(all.Items(1).fRectoVerso);
    EXPECT_EQ(all.Items(2).fTirage, d);
    EXPECT_TRUE(all.Items(2).fCalendrierMensuel);
    EXPECT_EQ(all.Items(3).fTirage, f);

    // With the flag set, the calendar formats alone are taken, under the same rules, so the order
    // d, f stays.
    const TTemplateSpecList monthlyOnly(formats, true);
    ASSERT_EQ(monthlyOnly.Count(), 2);
    EXPECT_EQ(monthlyOnly.Items(0).fTirage, d);
    EXPECT_EQ(monthlyOnly.Items(1).fTirage, f);

    // The formats come out in the order of the sizes, one for each, so an index in one list is
    // valid in the other.
    const IArcList<Tirage2*> list = all.TirageList();
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetItem(0), a);
    EXPECT_EQ(list->GetItem(3), f);
}

TEST(TemplateSpecs, CompatibleAndEqualTable)
{
    TTemplateSpecList sizes;
    // The format pointer can stay null because the comparison looks at width, height and the two
    // flags alone.
    TTemplateSpec oneSided { 100, 150, false, false, nullptr };
    TTemplateSpec twoSided { 105, 148, true, false, nullptr };
    TTemplateSpec calendar { 210, 297, false, true, nullptr };
    sizes.Add(oneSided);
    sizes.Add(twoSided);
    sizes.Add(calendar);

    // The sides match in either order and the calendar flag must be equal. The two-sided flag
    // works in one direction: a one-sided size accepts a two-sided candidate, but a two-sided size
    // refuses a one-sided one, which has nothing for the back. An index of -1 means no match.
    struct Case {
        const char* name;
        qint32 w, h;
        bool rv, monthly;
        int index;
    } cases[] = {
        { "same size", 100, 150, false, false, 0 },
        { "turned size", 150, 100, false, false, 0 },
        { "two-sided candidate on a one-sided template size", 100, 150, true, false, 0 },
        { "one-sided candidate on a two-sided template size", 105, 148, false, false, -1 },
        { "two-sided candidate on a two-sided template size", 148, 105, true, false, 1 },
        { "calendar flag must match", 100, 150, false, true, -1 },
        { "monthly calendar", 297, 210, false, true, 2 },
        { "other size", 100, 151, false, false, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizes.indexOfSpec(c.w, c.h, c.rv, c.monthly), c.index);
        // Both calls have to agree; a caller may test with one and then fetch with the other.
        EXPECT_EQ(sizes.containsSpec(c.w, c.h, c.rv, c.monthly), c.index >= 0);
    }

    // A lab template: paper size, a verso makes it two-sided, an annual-type
    // template with CalendrierMois is a monthly calendar.
    ZebtemplateVelmora2 tpl;
    // The paper is 150 x 100, the first size turned. The non-zero verso id makes the template
    // two-sided, which that one-sided size accepts.
    tpl.setLargeurPapier(150);
    tpl.setHauteurPapier(100);
    tpl.setVersoSDid(12);
    EXPECT_EQ(sizes.indexOfSpec(&tpl), 0) << "a two-sided template is compatible with a one-sided template size";
    // With the verso gone and the paper at 210 x 297, the calendar flag is all that decides
    // between a match with the third size and none.
    tpl.setLargeurPapier(210);
    tpl.setHauteurPapier(297);
    tpl.setVersoSDid(0);
    tpl.setCalendrierMois(true);
    EXPECT_EQ(sizes.indexOfSpec(&tpl), -1) << "CalendrierMois counts only for Type 1";
    tpl.setType_(1);
    EXPECT_EQ(sizes.indexOfSpec(&tpl), 2);
    // The cast picks the overload, since a bare nullptr would fit the format version as well. A
    // null template simply matches nothing.
    EXPECT_EQ(sizes.indexOfSpec(static_cast<ZebtemplateVelmora2*>(nullptr)), -1);

    // A format must be equal: a two-sided format is not the one-sided template size.
    auto twoSidedFormat = makeTemplateFormat(9, 150, 100, true, false);
    EXPECT_EQ(sizes.indexOfSpec(twoSidedFormat.get()), -1);
    // Equality concerns the flags, not the orientation: the turned 150 x 100 format still finds
    // the 100 x 150 size.
    auto oneSidedFormat = makeTemplateFormat(10, 150, 100, false, false);
    EXPECT_EQ(sizes.indexOfSpec(oneSidedFormat.get()), 0);
    EXPECT_TRUE(sizes.containsSpec(oneSidedFormat.get()));
}

TEST(TemplateSpecs, TirageAddKeepsTheCheaperFormat)
{
    // Formats 1 to 4 share one size, two of them differing by orientation or price alone, and
    // format 5 has its own. A format is judged by its cheapest row, so format 1 counts with 1.50
    // and not with the 2.00 of its first row.
    DesignedMainFrame main;
    Tirage2* first = main.addTemplateFormat(1, 100, 150);
    Tirage2* sameCost = main.addTemplateFormat(2, 150, 100);
    Tirage2* dearer = main.addTemplateFormat(3, 100, 150);
    Tirage2* cheaper = main.addTemplateFormat(4, 100, 150);
    Tirage2* otherSize = main.addTemplateFormat(5, 130, 180);
    main.addTemplateTier(1, 1, 9, 2.00);
    main.addTemplateTier(1, 10, 99, 1.50); // the cheapest row of format 1
    main.addTemplateTier(2, 1, 99, 1.50);
    main.addTemplateTier(3, 1, 99, 1.60);
    main.addTemplateTier(4, 1, 99, 1.49);
    main.addTemplateTier(5, 1, 99, 9.00);

    EXPECT_EQ(TTemplateSpecList::getMinimumPrice(&main, first)->CoutEnPrix(), 1.50);
    // The result is a sign: 0 for equal prices, -1 when the first format is cheaper, 1 when it is
    // dearer.
    EXPECT_EQ(TTemplateSpecList::TiragePriceCompare(&main, first, sameCost), 0);
    EXPECT_EQ(TTemplateSpecList::TiragePriceCompare(&main, first, dearer), -1);
    EXPECT_EQ(TTemplateSpecList::TiragePriceCompare(&main, dearer, cheaper), 1);

    TTemplateSpecList sizes;
    // TirageAdd keeps one entry per size and swaps its format when the newcomer costs the same or
    // less. The steps run through equal, dearer and cheaper in turn, and each expectation depends
    // on the format left by the step before, so their order matters.
    sizes.TirageAdd(&main, first);
    ASSERT_EQ(sizes.Count(), 1);
    sizes.TirageAdd(&main, sameCost);
    EXPECT_EQ(sizes.Items(0).fTirage, sameCost) << "as cheap: the newer format stands for the size";
    sizes.TirageAdd(&main, dearer);
    EXPECT_EQ(sizes.Items(0).fTirage, sameCost) << "dearer: kept";
    sizes.TirageAdd(&main, cheaper);
    EXPECT_EQ(sizes.Items(0).fTirage, cheaper);
    EXPECT_EQ(sizes.Items(0).fWidth, 100);
    EXPECT_EQ(sizes.Items(0).fHeight, 150);
    // Prices are compared within a size, so this format is appended although its 9.00 is far above
    // the others.
    sizes.TirageAdd(&main, otherSize);
    ASSERT_EQ(sizes.Count(), 2);
    EXPECT_EQ(sizes.Items(1).fTirage, otherSize);
}

TEST(TemplateSpecs, FormatsWithoutPricesAreClearErrors)
{
    // Two situations are kept apart: format 2 has a price list without rows, while format 3 has no
    // list at all.
    DesignedMainFrame main;
    Tirage2* priced = main.addTemplateFormat(1, 100, 150);
    Tirage2* emptyList = main.addTemplateFormat(2, 100, 150);
    Tirage2* noList = main.addTemplateFormat(3, 100, 150);
    main.addTemplateTier(1, 1, 99, 1.00);
    main.tplPrices.AddOrSetValue(2, std::make_unique<TTarifList>(true));

    // An empty list gives null here, and the comparison has to turn that into an error naming the
    // format instead of dereferencing it. A missing list already raises while it is being looked
    // up.
    EXPECT_EQ(TTemplateSpecList::getMinimumPrice(&main, emptyList), nullptr);
    EXPECT_EQ(messageOf([&] { TTemplateSpecList::TiragePriceCompare(&main, priced, emptyList); }),
              QStringLiteral("TTemplateSpecList.TiragePriceCompare: no price for format 2"));
    EXPECT_EQ(messageOf([&] { TTemplateSpecList::getMinimumPrice(&main, noList); }),
              QStringLiteral("TPrintTarifList: no price list for print format 3"));

    TTemplateSpecList sizes;
    sizes.TirageAdd(&main, priced);
    // The comparison raises before the entry is touched, so a caller that catches the exception
    // can go on using the list.
    EXPECT_THROW(sizes.TirageAdd(&main, emptyList), Exception);
    ASSERT_EQ(sizes.Count(), 1);
    EXPECT_EQ(sizes.Items(0).fTirage, priced) << "a refused format changes nothing";
}

// ------------------------------------------------------------------ Check

TEST(TemplateCheck, PagesTable)
{
    using K = TTypeFrame;
    // Frames are walked in their order on the page. Empty photo slots count as missing until a
    // valid customer's background follows them and clears the count. A page that ends with a
    // missing photo stops the check there, so the recto is reported before the verso is looked at.
    // The message about no image comes after the last page, when neither a photo nor a text was
    // found.
    struct Case {
        const char* name;
        std::vector<TDesignedPageContent> pages;
        const char* error; // null: passes
    } cases[] = {
        { "a valid photo on each page",
          { { 1, { frame(K::FrameBackground, true), frame(K::FrameFixed, true) } },
            { 2, { frame(K::FrameFixed, true) } } },
          nullptr },
        { "a text frame alone passes", { { 1, { frame(K::FrameBackground, true), frame(K::FrameUser, false, true) } } },
          nullptr },
        { "missing photo on the verso",
          { { 1, { frame(K::FrameFixed, true) } }, { 2, { frame(K::FrameFixed, true), frame(K::FrameFixed, false) } } },
          "The product 'My card' has at least one invalid or missing image on the verso" },
        { "missing photo on the recto stops at the recto",
          { { 1, { frame(K::FrameFixedUnderBg, false) } }, { 2, { frame(K::FrameFixed, false) } } },
          "The product 'My card' has at least one invalid or missing image on the recto" },
        { "the customer's background covers the empty slots under it",
          { { 1, { frame(K::FrameFixedUnderBg, false), frame(K::FrameBackground, true), frame(K::FrameBgUser, true) } } },
          nullptr },
        { "an empty slot after the customer's background still counts",
          { { 1, { frame(K::FrameBgUser, true), frame(K::FrameFixed, false) } } },
          "The product 'My card' has at least one invalid or missing image on the recto" },
        { "an invalid customer's background clears nothing",
          { { 1, { frame(K::FrameFixedUnderBg, false), frame(K::FrameBgUser, false) } } },
          "The product 'My card' has at least one invalid or missing image on the recto" },
        { "background and calendar grid do not go to the lab",
          { { 1, { frame(K::FrameBackground, false), frame(K::FrameCalendarGrid, false) } } },
          "The product 'My card' has no image, and it requires at least one" },
        { "no pages", {}, "The product 'My card' has no image, and it requires at least one" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check knows page numbers only and gets their wording from this callback. False
        // stands for a card, so 1 becomes the recto and later pages the verso.
        auto label = [](int n) { return TTemplateProductImpl::PageLabelFor(false, 0, n, plm_std); };
        if (c.error) {
            // messageOf would accept the base Exception. Here the type matters too, so EUser is
            // caught by name and another exception would escape and fail the test.
            try {
                TTemplateProductImpl::CheckPages(QStringLiteral("My card"), c.pages, label);
                ADD_FAILURE() << "no EUser";
            } catch (const EUser& e) {
                EXPECT_EQ(e.Message(), QLatin1String(c.error));
            }
        } else {
            EXPECT_NO_THROW(TTemplateProductImpl::CheckPages(QStringLiteral("My card"), c.pages, label));
        }
    }
}

TEST(TemplateCheck, EmptinessAndCustomizableFramesTable)
{
    using K = TTypeFrame;
    // A product is empty as long as no frame holds a text or a valid photo; a background or a
    // calendar grid does not count even with a valid picture. Customizable frames are the fixed
    // slots, above or under the background, filled or not. That is why two empty slots give an
    // empty product with two customizable frames.
    struct Case {
        const char* name;
        std::vector<TDesignedPageContent> pages;
        bool empty;
        int customizable;
    } cases[] = {
        { "no pages", {}, true, 0 },
        { "background only", { { 1, { frame(K::FrameBackground, true) } } }, true, 0 },
        { "empty fixed slots", { { 1, { frame(K::FrameFixed, false), frame(K::FrameFixedUnderBg, false) } } }, true, 2 },
        { "a valid photo in a slot", { { 1, { frame(K::FrameFixed, true) } } }, false, 1 },
        { "a text", { { 1, { frame(K::FrameUser, false, true) } } }, false, 0 },
        { "customer's frames can be deleted",
          { { 1, { frame(K::FrameUser, true), frame(K::FrameFromModel, false) } }, { 2, { frame(K::FrameFixed, false) } } },
          false, 1 },
        { "calendar grid is no picture", { { 2, { frame(K::FrameCalendarGrid, true) } } }, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TTemplateProductImpl::IsEmptyPages(c.pages), c.empty);
        EXPECT_EQ(TTemplateProductImpl::CustomizableFrameCount(c.pages), c.customizable);
    }
}

// ----------------------------------------------------------------- prices

TEST(TemplatePrices, BasePriceTable)
{
    // Each tier is the lowest quantity, the highest quantity, the price, the number of packs and
    // the payment type. Expected prices are in ten-thousandths, so 2.50 reads 25000 and 3 packs
    // read 30000. The base price is for one piece: a quantity of 3 still gives 25000.
    struct Case {
        const char* name;
        std::vector<std::tuple<qint32, qint32, double, qint32, Tarif_TypeTarif>> tiers;
        // The quantity is handed back in the result but does not choose the tier here: 20 lies in
        // the 10 to 99 row at 1.50, yet the 2.00 of the first row is expected. A quantity of 1
        // below a tier starting at 5 is priced as well and raises nothing.
        qint32 qty;
        Currency expected;
        Tarif_TypeTarif type;
    } cases[] = {
        { "one tier", { { 1, 100, 2.50, 0, Tarif_TypeTarif::EurosMagasin } }, 3, 25000, Tarif_TypeTarif::EurosMagasin },
        { "card payment", { { 1, 100, 1.99, 0, Tarif_TypeTarif::EurosCB } }, 1, 19900, Tarif_TypeTarif::EurosCB },
        { "packs", { { 1, 100, 0.0, 3, Tarif_TypeTarif::Packs } }, 1, 30000, Tarif_TypeTarif::Packs },
        { "the first row of the list prices, even when another tier holds the quantity",
          { { 1, 9, 2.00, 0, Tarif_TypeTarif::EurosMagasin }, { 10, 99, 1.50, 0, Tarif_TypeTarif::EurosMagasin } }, 20,
          20000, Tarif_TypeTarif::EurosMagasin },
        { "a quantity no tier holds takes the nearest", { { 5, 9, 1.00, 0, Tarif_TypeTarif::EurosMagasin } }, 1, 10000,
          Tarif_TypeTarif::EurosMagasin },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh main frame for each row keeps tiers from piling up under format 42 and starts
        // the rounding counter again.
        DesignedMainFrame main;
        for (const auto& [min, max, prix, packs, type] : c.tiers)
            main.addTemplateTier(42, min, max, prix, packs, type);
        const TProductPrice p = TTemplateProductImpl::GetBasePrice(&main, 42, c.qty);
        EXPECT_EQ(p.qty, c.qty);
        EXPECT_EQ(p.price, c.expected);
        EXPECT_EQ(p.priceType, c.type);
        // Exactly one rounding: none would let an unrounded price through, and a second would
        // round a value that is already rounded.
        EXPECT_EQ(main.roundCount, 1) << "the main frame rounds the price";
    }
}

TEST(TemplatePrices, MissingPricesRaise)
{
    DesignedMainFrame main;
    EXPECT_EQ(messageOf([&] { TTemplateProductImpl::GetBaseTarif(&main, 42, 1); }),
              QStringLiteral("TPrintTarifList: no price list for print format 42"));
    // From here on a list exists but has no usable row, so the error changes from the price list's
    // own to that of the product.
    main.tplPrices.AddOrSetValue(42, std::make_unique<TTarifList>(true));
    EXPECT_EQ(messageOf([&] { TTemplateProductImpl::GetBaseTarif(&main, 42, 1); }),
              QStringLiteral("TTemplateProduct.GetBaseTarif: price not found"));
    // Free tiers never price a designed product.
    main.addTemplateTier(42, 1, 5, 0.0);
    // The row covers quantity 1, but its price is 0 and it asks for no packs, so it is passed over
    // and the result is the same as for an empty list.
    EXPECT_EQ(messageOf([&] { TTemplateProductImpl::GetBaseTarif(&main, 42, 1); }),
              QStringLiteral("TTemplateProduct.GetBaseTarif: price not found"));
    // Without a main frame there is nowhere to look for prices; the call reports that as a missing
    // price and does not touch the pointer.
    EXPECT_EQ(messageOf([] { TTemplateProductImpl::GetBaseTarif(nullptr, 42, 1); }),
              QStringLiteral("TTemplateProduct.GetBaseTarif: price not found"));
}

TEST(TemplatePrices, ProductAndOrderPrices)
{
    DesignedEnv env;
    Tirage2* fmt = env.main.addTemplateFormat(7, 100, 150);
    env.main.addTemplateTier(7, 1, 100, 2.50);
    TTemplateProduct* card = env.order->TemplateProductAdd(fmt, 3);
    // GetPrice covers the product's whole quantity, 3 * 25000 = 75000, while GetUnitPrice takes a
    // quantity and returns the price of one piece.
    const TProductPrice price = card->GetPrice();
    EXPECT_EQ(price.price, 75000);
    EXPECT_EQ(price.qty, 3);
    EXPECT_EQ(card->GetUnitPrice(3).price, 25000);

    env.order->TemplateProductAdd(fmt, 0); // not priced by the order
    env.order->TemplateProductAdd(fmt, 2);
    // The order adds up its products: 3 + 2 = 5 pieces and 75000 + 50000 = 125000. The product
    // with quantity 0 contributes neither pieces nor price.
    const TProductPrice total = env.order->calcTemplatePrice(nullptr);
    EXPECT_EQ(total.qty, 5);
    EXPECT_EQ(total.price, 125000);
}

// ------------------------------------------------- pictures, reload, files

TEST(TemplateProductPictures, AvailableListRules)
{
    DesignedEnv env;
    Tirage2* fmt = env.main.addTemplateFormat(7, 100, 150);
    auto* card = dynamic_cast<TTemplateProductImpl*>(env.order->TemplateProductAdd(fmt, 1));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->HasImgsAvailable());

    // The order adopts this very object, as the identity check shows, so the test must not delete
    // it.
    auto* a = new TestImage(QStringLiteral("a.jpg"));
    TOrderImageBase* ownA = card->ImageUsedAdd(a);
    ASSERT_EQ(ownA, a) << "a new picture becomes the order's";
    // Cleared so that the flag tested further down can come from the second add alone.
    env.order->SetDirtyFlag(false);
    // A second object with a known id is not adopted: the caller gets the order's object back and
    // remains the owner of its own, hence the delete. Code that adds pictures has to compare the
    // result with what it passed in.
    auto* again = new TestImage(QStringLiteral("a.jpg"));
    EXPECT_EQ(card->ImageUsedAdd(again), ownA) << "the order's object for a known id";
    delete again;
    EXPECT_EQ(card->ImgsAvailableList()->GetCount(), 1);
    EXPECT_FALSE(env.order->Dirty()) << "nothing appended";

    // Invalid and null pictures are refused with a null result and are not kept, which is why an
    // object on the stack will do.
    TestImage invalid(QStringLiteral("bad.jpg"));
    invalid.fValid = false;
    EXPECT_EQ(card->ImageUsedAdd(&invalid), nullptr);
    EXPECT_EQ(card->ImageUsedAdd(nullptr), nullptr);

    auto* b = static_cast<TestImage*>(card->ImageUsedAdd(new TestImage(QStringLiteral("b.jpg"))));
    EXPECT_TRUE(env.order->Dirty());
    EXPECT_TRUE(card->IsImageUsed(b));

    // This picture lives on the stack, so it may stay in the list only while the test runs; the
    // last replacement takes it out again.
    TestImage c(QStringLiteral("c.jpg"));
    EXPECT_TRUE(card->ImageUsedReplace(ownA, &c));
    EXPECT_EQ(card->ImgsAvailableList()->GetItem(0), &c) << "same position";
    // The same call fails the second time because ownA has left the list; a picture that is not
    // there cannot be replaced, and nothing is appended instead.
    EXPECT_FALSE(card->ImageUsedReplace(ownA, &c));
    EXPECT_TRUE(card->ImageUsedReplace(&c, ownA));

    // Reset once more, so that the flag checked after the removal is due to the removal.
    env.order->SetDirtyFlag(false);
    card->ImageUsedDel(&env.main, b, false);
    EXPECT_FALSE(card->IsImageUsed(b));
    EXPECT_TRUE(env.order->Dirty());
    EXPECT_EQ(card->ImgsAvailableList()->GetCount(), 1);
}

TEST(TemplateProductPictures, TakesOverOnlyAWaitingProductsList)
{
    DesignedEnv env;
    TTemplateProductImpl card(env.order.get());
    TWaitingProduct waiting(env.order.get());
    TestImage img(QStringLiteral("w.jpg"));
    // The list holds a plain pointer to a local picture. It has to be emptied at the end, because
    // the picture is destroyed before the two products that share the list.
    waiting.Images()->Add(&img);
    // The list is shared, not copied: pictures added through one product appear in the other.
    card.InitWithProduct(&waiting);
    EXPECT_EQ(card.ImgsAvailableList(), waiting.ImgsAvailableList()) << "the same list object";

    TTemplateProductImpl other(env.order.get());
    // The list is noted before the call so that the check compares identities. Two lists that are
    // merely both empty would not tell whether the list was exchanged.
    const IArcList<TOrderImageBase*> before = other.ImgsAvailableList();
    other.InitWithProduct(&card);
    EXPECT_EQ(other.ImgsAvailableList(), before) << "another product changes nothing";
    waiting.Images()->Clear();
}

TEST(TemplateProductReload, BindsFormatAndCalendarToTheCatalogue)
{
    DesignedEnv env;
    Tirage2* fmt = env.main.addTemplateFormat(7, 210, 297, false, true);
    // The catalogue's calendar is recognised below by its address, which tells a real binding from
    // a copy with the same id.
    auto* catalogueCal = new TemplateCalendrier2();
    catalogueCal->setId(31);
    env.main.calendars.Add(catalogueCal);

    // The result is true when everything the product refers to was found by id. The two lookups
    // are independent: with the format gone the calendar is still bound, although the result is
    // false. A calendar that was not found stays with the product as its own copy; a product
    // without a calendar model has nothing to look up and passes.
    struct Case {
        const char* name;
        qint32 formatId;
        qint32 calendarId; // 0: no calendar model
        bool expected;
        bool calendarOwned;
    } cases[] = {
        { "both in the catalogue", 7, 31, true, false },
        { "calendar gone", 7, 99, false, true },
        { "format gone", 8, 31, false, false },
        { "no calendar model", 7, 0, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTemplateProductImpl product;
        product.GiveParent(env.order.get());
        // The product starts with its own copies of format and calendar, as after reading an order
        // file. XMLloadFinalize then exchanges them for the catalogue's records, so pointers taken
        // before that call must not be used after it.
        product.SetTirageOwned(makeTemplateFormat(c.formatId, 210, 297, false, true));
        if (c.calendarId) {
            auto loaded = std::make_unique<TemplateCalendrier2>();
            loaded->setId(c.calendarId);
            product.SetTplCalOwned(std::move(loaded));
        }
        EXPECT_EQ(product.XMLloadFinalize(env.order.get(), &env.main), c.expected);
        EXPECT_EQ(product.OwnsTplCal(), c.calendarOwned);
        if (c.calendarId == 31)
            EXPECT_EQ(product.TplCal(), catalogueCal) << "the loaded copy gives way to the catalogue's record";
        if (c.formatId == 7)
            EXPECT_EQ(product.Tirage(), fmt);
        // The id can be read whether the calendar was bound or not: 99 comes from the copy the
        // product has kept.
        if (c.calendarId)
            EXPECT_EQ(product.TplCalId(), c.calendarId);
    }
    // No calendar is an error here and not an id of 0, so callers have to know that a calendar is
    // set before they ask.
    TTemplateProductImpl none;
    EXPECT_EQ(messageOf([&] { none.TplCalId(); }), QStringLiteral("TTemplateProduct.GetTplCalId: no calendar selected"));
}

TEST(TemplateProductFiles, OrderFilesNameTheProductTTemplateProduct)
{
    // The class record carries the base name, but its factory builds the implementation. Order
    // files thus keep one stable name, independent of the class that does the work.
    const TClassInfo& info = TTemplateProduct::StaticClassInfo();
    EXPECT_EQ(info.ClassName(), QStringLiteral("TTemplateProduct"));
    ASSERT_TRUE(info.CanCreate()) << "the loader makes the implementation";
    const std::unique_ptr<TRemotable> made = info.CreateInstance();
    EXPECT_NE(dynamic_cast<TTemplateProductImpl*>(made.get()), nullptr);
    // The created object reports the same record it was made from, compared by address. An object
    // saved again therefore appears under the name it was loaded by.
    EXPECT_EQ(&made->ClassInfo(), &info);

    // Ancestors first, then the product's own data, in this order.
    QStringList names;
    // The whole list is compared, so a property that is added, renamed or moved fails the test.
    // Such a change alters how order files are read and has to be made knowingly.
    for (const TRttiItem& item : TRttiCache::Get(info).PropInfoForRead())
        names << item.propName;
    EXPECT_EQ(names, (QStringList { QStringLiteral("Quantity"), QStringLiteral("Tirage"), QStringLiteral("TplType"),
                                    QStringLiteral("Images"), QStringLiteral("Pages"), QStringLiteral("TplCal"),
                                    QStringLiteral("DateStart") }));
}
