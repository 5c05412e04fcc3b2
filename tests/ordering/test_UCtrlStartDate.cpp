// The calendar start-date step on a window: the years and months of the
// design's range, a start the range cannot offer brought into it, a design
// shorter than twelve months, and Continue setting the start.
#include "OrderingWindow.h"
#include "UCtrlStartDate.h"
#include "UTemplateProduct.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// Takes the month as people count it, from 1, where dateOf counts from 0: startDay(2026, 4) asks
// for month 3, which is April.
int startDay(int year, int month1) { return TStartDateRange::dateOf(year, month1 - 1); }

struct StartDate : ::testing::Test {
    OrderingWindow win;
    TTemplateProductImpl calendar;
    int rebuilds = 0;
    // Read by the provider each time it is called, so a test sets them before it goes to the step.
    int dateMin = 0, dateMax = 0;

    void SetUp() override
    {
        WorkflowStepRegister<TCtrlStartDate>(S::TCtrlStartDate);
        // The provider is global and its function holds this fixture. TearDown has to clear it, or
        // a later call would reach a fixture that no longer exists.
        SetStartDateCalendarProvider([this](IMainFrame*) -> std::optional<TStartDateCalendar> {
            return TStartDateCalendar { &calendar, dateMin, dateMax, [this] { ++rebuilds; } };
        });
        win.show();
    }
    void TearDown() override { SetStartDateCalendarProvider(nullptr); }
    QComboBox* years() { return win.findChild<QComboBox*>(QStringLiteral("ComboBoxStartDateYear")); }
    QComboBox* months() { return win.findChild<QComboBox*>(QStringLiteral("ComboBoxStartDateMonth")); }
    QStringList items(QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
};

} // namespace

TEST_F(StartDate, OffersTheRangeAndClampsWhatItCannotOffer)
{
    // A start is offered when twelve months from it still fit in the range. For January 2026 to
    // December 2027 the last one is January 2027, so 2027 offers that month alone. May to October
    // 2026 is shorter than twelve months and offers just its first month. A start outside is moved
    // to the nearest one offered: July 2015 becomes March 2026 when the range begins there.
    struct Case {
        const char* name;
        int min, max, start;
        QStringList years;
        QString year;
        QStringList months;
        QString month;
    } cases[] = {
        { "start inside the range", startDay(2026, 1), startDay(2027, 12), startDay(2026, 4), { "2026", "2027" }, "2026",
          { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
            "November", "December" },
          "April" },
        { "start year before the range", startDay(2026, 3), startDay(2027, 12), startDay(2015, 7), { "2026", "2027" }, "2026",
          { "March", "April", "May", "June", "July", "August", "September", "October", "November", "December" },
          "March" },
        { "start year after the range", startDay(2026, 1), startDay(2027, 12), startDay(2040, 1), { "2026", "2027" }, "2027",
          { "January" }, "January" },
        { "design of six months", startDay(2026, 5), startDay(2026, 10), startDay(2026, 8), { "2026" }, "2026", { "May" }, "May" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dateMin = c.min;
        dateMax = c.max;
        // The calendar is shared by the cases and Continue writes to it, so each case sets its own
        // start.
        calendar.SetDateStart(c.start);
        win.Go(&S::TCtrlStartDate);
        ASSERT_NE(win.Active<TCtrlStartDate>(), nullptr);
        EXPECT_EQ(items(years()), c.years);
        EXPECT_EQ(years()->currentText(), c.year);
        EXPECT_EQ(items(months()), c.months);
        EXPECT_EQ(months()->currentText(), c.month);
        // Continue is never blocked: the start is the one shown.
        QTest::mouseClick(win.findChild<QPushButton*>(QStringLiteral("ButtonStartDateContinue")), Qt::LeftButton);
        win.RunQueue();
        EXPECT_TRUE(win.errors.isEmpty()) << win.errors.join(u'|').toStdString();
        // The month items hold their number from 0, while getDateAsInt counts from 1, hence the +
        // 1.
        EXPECT_EQ(calendar.DateStart(), TTemplateProductImpl::getDateAsInt(years()->currentData().toInt(),
                                                                           months()->currentData().toInt() + 1));
        EXPECT_NE(win.ActiveTabName(), QStringLiteral("TabItem_3220startDate"));
    }
    // One rebuild for each of the four cases, also for the first, whose start was already in the
    // range.
    EXPECT_EQ(rebuilds, 4);
}

TEST_F(StartDate, ChangingTheYearKeepsTheMonthItOffers)
{
    // From June 2026 to May 2028 the last full twelve months begin in June 2027.
    dateMin = startDay(2026, 6);
    dateMax = startDay(2028, 5);
    calendar.SetDateStart(startDay(2026, 9));
    win.Go(&S::TCtrlStartDate);
    EXPECT_EQ(months()->currentText(), QStringLiteral("September"));
    // Changing the index refills the months within the call, so they can be read straight after.
    // September is not offered in 2027.
    years()->setCurrentIndex(years()->findText(QStringLiteral("2027")));
    // 2027, the last year, offers January to June: its last month is taken.
    EXPECT_EQ(months()->currentText(), QStringLiteral("June"));
    // The month kept is the one shown last, so going back to 2026 does not bring September back.
    years()->setCurrentIndex(years()->findText(QStringLiteral("2026")));
    EXPECT_EQ(months()->currentText(), QStringLiteral("June")) << "June is offered in 2026 as well";
    shot(&win, QStringLiteral("start-date"));
}
