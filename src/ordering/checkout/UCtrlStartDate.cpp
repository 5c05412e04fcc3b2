/*
 * Runs a checkout step in which a year and a month are picked for the calendar's start. OnOpen
 * asks the installed provider for the calendar, derives the offered range and fills the two combo
 * boxes; a change of year refills the months through monthsFill. Continue writes the choice into
 * the product, runs the page update and moves the workflow on. The combo boxes carry the values as
 * item data, with months counted from 0, and the code reads that data rather than the captions.
 */
#include "UCtrlStartDate.h"

#include "UAppExceptions.h"
#include "UKioskHook.h"
#include "UOrderingForms.h"
#include "UOrderingTexts.h"
#include "UTemplateProduct.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

TKioskHook<std::optional<TStartDateCalendar>(IMainFrame* main)> gProvider { "StartDateCalendarProvider" };

const TKioskHook<std::optional<TStartDateCalendar>(IMainFrame* main)>& provider()
{
    return gProvider;
}

// Indexed by the 0-based month that TStartDateRange uses, so 2 is March; the names are the keys
// given to OrderingText.
const char* const kMonthNames[12] = { "January", "February", "March", "April", "May", "June",
                                      "July", "August", "September", "October", "November", "December" };

} // namespace

void SetStartDateCalendarProvider(TStartDateCalendarProvider p)
{
    gProvider.Set(std::move(p));
}

TCtrlStartDate::TCtrlStartDate(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
    // A tab that already holds the container keeps its widgets: building again would add a second
    // set with the same names.
    if (stepTabItem && !stepTabItem->findChild<QWidget*>(QStringLiteral("LayoutStartDateContainer")))
        BuildForm(stepTabItem);
}

void TCtrlStartDate::BuildForm(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = named(new QScrollArea(tab), "VertScrollBoxStartDate");
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area stretches the container to its viewport, but not below the minimum height
    // set in layoutControls, which is what makes a small window scroll.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* container = named(new QWidget(scroll), "LayoutStartDateContainer");
    scroll->setWidget(container);
    // The four blocks are placed by hand (layoutControls): they scale
    // together with the window.
    auto* title = named(new QWidget(container), "LayoutStartDateTitle");
    title->resize(350, 50);
    auto* titleText = named(new QLabel(OrderingText("Choose a Start Date").Text(), title), "LabelStartDateTitle");
    titleText->setAlignment(Qt::AlignCenter);
    (new QHBoxLayout(title))->addWidget(titleText);
    auto comboRow = [&](const char* layoutName, const QString& labelText, const char* comboName) {
        auto* row = named(new QWidget(container), layoutName);
        row->resize(350, 25);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(labelText, row), 1);
        auto* combo = named(new QComboBox(row), comboName);
        combo->setFixedWidth(150);
        h->addWidget(combo);
    };
    comboRow("LayoutStartDateYear", OrderingText("Year:").Text(), "ComboBoxStartDateYear");
    comboRow("LayoutStartDateMonth", OrderingText("Month:").Text(), "ComboBoxStartDateMonth");
    auto* cont = named(new QWidget(container), "LayoutStartDateContinue");
    cont->resize(350, 35);
    auto* h = new QHBoxLayout(cont);
    h->setContentsMargins(0, 0, 0, 0);
    auto* button = named(new QPushButton(OrderingText("Continue").Text(), cont), "ButtonStartDateContinue");
    button->setProperty("styleLookup", QStringLiteral("btnfloatingblack"));
    button->setFixedSize(100, 35);
    h->addWidget(button, 0, Qt::AlignCenter);
}

void TCtrlStartDate::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    // The widgets outlive an opening, so items of the previous calendar are removed first. Without
    // a calendar both boxes stay empty and Continue only shows its message.
    ComboBoxStartDateYear->clear();
    ComboBoxStartDateMonth->clear();
    fHandlers << QObject::connect(ButtonStartDateContinue.get(), &QPushButton::clicked,
                                  [this] { ButtonStartDateContinueClick(); });
    fCalendar = provider() ? provider()(main) : std::nullopt;
    if (fCalendar && fCalendar->product) {
        fRange.emplace(fCalendar->dateMin, fCalendar->dateMax);
        // A start the template cannot offer is brought into its range, so
        // that a year is always selected and the customer can go on.
        const int start = fRange->clamp(fCalendar->product->DateStart());
        for (int y : fRange->years())
            ComboBoxStartDateYear->addItem(QString::number(y), y);
        ComboBoxStartDateYear->setCurrentIndex(ComboBoxStartDateYear->findData(TStartDateRange::yearOf(start)));
        // Called directly because the year's signal is connected further down, after the filling.
        // The start month is then looked up by its data: with a start of 24290, the year is 2024
        // and the month 2, which is at index 0 if March is the first month offered.
        monthsFill();
        const int m = ComboBoxStartDateMonth->findData(TStartDateRange::monthOf(start));
        if (m >= 0)
            ComboBoxStartDateMonth->setCurrentIndex(m);
    }
    fHandlers << QObject::connect(ComboBoxStartDateYear.get(), &QComboBox::currentIndexChanged,
                                  [this](int) { monthsFill(); });
}

void TCtrlStartDate::OnClose()
{
    TCtrlStepBase::OnClose();
    fHandlers.clear();
}

void TCtrlStartDate::monthsFill()
{
    if (!fRange || ComboBoxStartDateYear->count() == 0)
        return;
    const int year = ComboBoxStartDateYear->currentData().isValid() ? ComboBoxStartDateYear->currentData().toInt() : -1;
    // Read before the clear below, which would lose the customer's month.
    const int remembered = ComboBoxStartDateMonth->currentIndex() >= 0 ? ComboBoxStartDateMonth->currentData().toInt() : -1;
    const QSignalBlocker block(ComboBoxStartDateMonth.get());
    ComboBoxStartDateMonth->clear();
    for (int m : fRange->months(year))
        ComboBoxStartDateMonth->addItem(OrderingText(kMonthNames[m]).Text(), m);
    // Adding to an empty combo box selects its first item. This line replaces that choice, and a
    // month of -1 is found nowhere, so it leaves the box without a selection.
    ComboBoxStartDateMonth->setCurrentIndex(
        ComboBoxStartDateMonth->findData(fRange->monthAfterYearChange(year, remembered)));
}

void TCtrlStartDate::ButtonStartDateContinueClick()
{
    // A year change can leave no month selected. The product needs no test of its own: the boxes
    // are filled only when there is one, so a selection implies it.
    if (ComboBoxStartDateYear->currentIndex() < 0 || ComboBoxStartDateMonth->currentIndex() < 0 || !fCalendar) {
        fMain->ShowError(OrderingText("Please fill year and month").Text(), nullptr);
        return;
    }
    fCalendar->product->SetDateStart(TTemplateProductImpl::getDateAsInt(ComboBoxStartDateYear->currentData().toInt(),
                                                                    ComboBoxStartDateMonth->currentData().toInt() + 1));
    // The new start must be in the product before its pages are updated, and both come before the
    // next step opens.
    if (fCalendar->updatePages)
        fCalendar->updatePages();
    fMain->goWorkflowNext(true);
}

void TCtrlStartDate::OnResize(QWidget* parent)
{
    if (!parent)
        return;
    const QSizeF size = parent->size();
    // A default QSizeF is invalid (-1 x -1), so the first real size is laid out; later calls with
    // the same size do nothing.
    if (size == fszFrm)
        return;
    fszFrm = size;
    layoutControls();
}

void TCtrlStartDate::layoutControls()
{
    // The sizes are those of BuildForm at scale 1. A frame of 780 x 600 gives scale 2, left 40 and
    // tops of 100, 240, 300 and 400.
    const TStartDateLayout l = TStartDateLayout::calc(float(fszFrm.width()), float(fszFrm.height()), 350, 50, 25, 25, 35);
    const float a = l.scale;
    // The left and top values come scaled from calc; only the width and height are still to be
    // multiplied.
    auto place = [a, &l](QWidget* w, float top, float width, float height) {
        w->setGeometry(int(l.left), int(top), int(width * a), int(height * a));
    };
    // The controls scale with their rows (sized before the rows are placed, so
    // the rows' layouts place them at once). The style sheet's sizes are
    // applied first, so that it does not take the size back when the step
    // is first shown.
    for (QComboBox* combo : { ComboBoxStartDateYear.get(), ComboBoxStartDateMonth.get() }) {
        combo->ensurePolished();
        combo->setFixedSize(int(150 * a), int(25 * a));
    }
    ButtonStartDateContinue->ensurePolished();
    ButtonStartDateContinue->setFixedSize(int(100 * a), int(35 * a));
    place(LayoutStartDateTitle, l.titleTop, 350, 50);
    place(LayoutStartDateYear, l.yearTop, 350, 25);
    place(LayoutStartDateMonth, l.monthTop, 350, 25);
    place(LayoutStartDateContinue, l.continueTop, 350, 35);
    LayoutStartDateContainer->setMinimumHeight(int(l.containerHeight));
}
