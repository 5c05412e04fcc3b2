/*
 * Lets the customer pick annual or monthly calendars and starts the matching workflow. OnOpen
 * builds both tiles whatever the shop sells; createButtons later asks the calendar workflow data
 * how many products each kind has, lists the kinds that have some and hides the others. A click
 * runs choose inside a wrapper that shows exceptions through the main frame.
 */
#include "UCtrlTileChoiceCalendarTypes.h"

#include "ULangText.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowSteps.h"
#include "UWorkflowType.h"

namespace {
TLangText& txtYear = TLangText::Create(QStringLiteral("Single-page calendars"));
TLangText& txtYearDesc = TLangText::Create(QStringLiteral("Perfect for planning and the office."));
TLangText& txtMonth = TLangText::Create(QStringLiteral("Page-Per-Month Calendars"));
TLangText& txtMonthDesc
    = TLangText::Create(QStringLiteral("Make a unique gift and brighten every month with a memory!"));
// Picture 800 x 560 with room for the description: 800 x 650.
constexpr float kCalTypesTileW = 800;
constexpr float kCalTypesTileH = 650;
} // namespace

// Does not call the base's version: each tile made here is a TCalTypeButton, and the casts in
// calTypeButtonCreate and OnOpen rely on that.
TTileButton* TCtrlTileChoiceCalendarTypes::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    auto* b = new TCalTypeButton(c.svgDocMountain, tilesContainer());
    b->setDescriptionAlign(Qt::AlignLeading);
    b->setCaption(caption);
    b->setImage(svg);
    return b;
}

TTileButton* TCtrlTileChoiceCalendarTypes::calTypeButtonCreate(const QString& caption, const QString& resName)
{
    // The call is virtual and the cast unchecked, so an override in a derived class must return a
    // TCalTypeButton too. No image is passed; the tile gets a resource name below instead.
    auto* b = static_cast<TCalTypeButton*>(AddTileButton(caption, nullptr));
    b->setMain(MainFrame());
    b->setResId(resName);
    return b;
}

void TCtrlTileChoiceCalendarTypes::OnOpen(IMainFrame* main)
{
    TCtrlTileChoiceBase::OnOpen(main);
    ButtonCalendarTypesYear
        = static_cast<TCalTypeButton*>(calTypeButtonCreate(txtYear.Text(), QStringLiteral("calendaryear")));
    ButtonCalendarTypesYear->setObjectName(QStringLiteral("ButtonCalendarTypesYear"));
    ButtonCalendarTypesYear->setDescription(txtYearDesc.Text());
    ButtonCalendarTypesMonth
        = static_cast<TCalTypeButton*>(calTypeButtonCreate(txtMonth.Text(), QStringLiteral("calendarmonth")));
    ButtonCalendarTypesMonth->setObjectName(QStringLiteral("ButtonCalendarTypesMonth"));
    ButtonCalendarTypesMonth->setDescription(txtMonthDesc.Text());
    c.fButtonWidthMax = kCalTypesTileW;
    c.fButtonHeightMax = kCalTypesTileH;
    // Builds the click handler for one kind. An exception should not leave a slot and pass through
    // Qt's event loop, so those derived from std::exception end in ShowEx; annual is captured by
    // value because the handler outlives this call.
    auto guarded = [this](bool annual) {
        return [this, annual] {
            try {
                choose(annual);
            } catch (const std::exception& e) {
                MainFrame()->ShowEx(e, nullptr);
            }
        };
    };
    QObject::connect(ButtonCalendarTypesYear, &QAbstractButton::clicked, ButtonCalendarTypesYear, guarded(true));
    QObject::connect(ButtonCalendarTypesMonth, &QAbstractButton::clicked, ButtonCalendarTypesMonth, guarded(false));
}

void TCtrlTileChoiceCalendarTypes::createButtons()
{
    c.fButtonList.clear();
    // Both tiles are used below without further checks, so before OnOpen the list stays empty.
    if (!ButtonCalendarTypesYear || !ButtonCalendarTypesMonth)
        return;
    auto data = WorkflowData<TWorkflowDataProductCalendar>();
    const bool year = data->annualCalendarProductCount() > 0;
    const bool month = data->monthlyCalendarProductCount() > 0;
    if (year)
        c.fButtonList.push_back(ButtonCalendarTypesYear);
    else
        ButtonCalendarTypesYear->hide();
    if (month)
        c.fButtonList.push_back(ButtonCalendarTypesMonth);
    else
        ButtonCalendarTypesMonth->hide();
    // The year tile gives the width for both kinds, even when it was just hidden, as hiding a
    // widget keeps its size. The height follows the 800 x 650 proportion: a width of 400 gives 400
    // * 650 / 800 = 325. A width of 0 falls back to 800 x 650.
    const float w = float(ButtonCalendarTypesYear->width());
    c.fButtonWidth = w > 0 ? w : kCalTypesTileW;
    c.fButtonHeight = c.fButtonWidth * kCalTypesTileH / kCalTypesTileW;
}

void TCtrlTileChoiceCalendarTypes::choose(bool annual)
{
    IMainFrame* main = MainFrame();
    // The kind and the workflow type are set before the move so that the size step opens with both
    // in place; an exception from either leaves the customer on this step.
    WorkflowData<TWorkflowDataProductCalendar>()->setCalType(annual ? ct_year : ct_month);
    main->setWorkflowType(annual ? TWorkflowCalendarAnnual : TWorkflowCalendarMonthly);
    main->goWorkflowStep(&WorkflowSteps::TCtrlProductSizeCalendar, true, true);
}
