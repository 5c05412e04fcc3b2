/*
 * Builds the overview step of a photo book or calendar: a title, a page list and a bar with the
 * buttons and the thumbnail size. The base class makes the frame of widgets in OnOpen, and the
 * subclass then adds its list, captions and data, so its OnOpen has to call the base first. Sizes
 * follow one factor, fBarScale, which OnResize computes and layoutButtonsApply turns into
 * positions. The base reaches the subclass's list through overviewList(), which may be null.
 * Changes to photos go through the workflow data, then orderChanged, then listRepaint.
 */
#include "UCtrlOverview.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCaptionFit.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "ULangTexts.h"
#include "UMainFrameTools.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UProductBase.h"
#include "UWorkflowDataProductAlbum.h"
#include "UWorkflowDataProductCalendar.h"
#include "UWorkflowSteps.h"
#include "UZebguiOverview.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitleHeight = 90;
// The bar's height at scale 1; it is multiplied by fBarScale, while the title keeps its height.
constexpr int kOverviewBarHeight = 61;
// Limits of the thumbnail bar, on a scale where a double click returns to 100.
constexpr int kThumbMin = 50;
constexpr int kThumbMax = 400;

template <class T>
T* overviewNamed(T* w, const QString& name)
{
    // Returns the widget itself, so that it can be created, named and assigned in one statement.
    w->setObjectName(name);
    return w;
}

// A double click on the thumbnail-size bar brings the size back to 100.
class TThumbSizeResetFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick)
            if (auto* s = qobject_cast<QSlider*>(watched)) {
                // Setting the value emits valueChanged when it differs, so the reset takes the
                // same path as a drag: the factor is stored and the list recalculated.
                s->setValue(100);
                // True stops the event here, otherwise the slider would handle the double click
                // too and could move away from 100.
                return true;
            }
        return false;
    }
};

} // namespace

TCtrlOverviewBase::TCtrlOverviewBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
}

TCtrlOverviewBase::~TCtrlOverviewBase()
{
    // Deletes the container with its child widgets. The pointer is already null after OnClose, or
    // if the tab destroyed the container first, and deleting null does nothing.
    delete fLayoutContainer.data();
}

// The handlers of the buttons and of the thumbnail bar run through this one place, together with
// the main frame.
void TCtrlOverviewBase::guarded(const std::function<void()>& f)
{
    GuardedCall(MainFrame(), f);
}

// Gives the bar's scale, at most 1, from the stricter of two limits: the reference width and a
// tenth of the height. With 900 by 800, a bar of 61 and no mobile design, the width gives 0.75 and
// the tenth, 80, is enough. With 1500 by 500 the width gives 1, but 50 / 61 brings it down to
// about 0.82.
double TCtrlOverviewBase::barScale(double parentWidth, double parentHeight, double barHeight, bool mobile)
{
    double g = 1;
    const double reference = mobile ? 500 : 1200;
    if (parentWidth < reference)
        g = parentWidth / reference;
    if (barHeight > parentHeight / 10)
        g = std::min(g, (parentHeight / 10) / barHeight);
    return g;
}

void TCtrlOverviewBase::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    QWidget* tab = StepTabItem();
    const bool mobile = main->Zebdesign() == zebd_mobile;

    auto* container = overviewNamed(new QWidget(tab), QStringLiteral("LayoutContainer"));
    // A QPointer: it turns null when the container is deleted, which OnResize and the destructor
    // rely on.
    fLayoutContainer = container;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // On mobile the title widgets are not made and their members stay null, so later code tests
    // them before use.
    if (!mobile) {
        fLayoutTitle = overviewNamed(new QWidget(container), QStringLiteral("LayoutTitle"));
        fLayoutTitle->setFixedHeight(kTitleHeight);
        auto* titles = new QVBoxLayout(fLayoutTitle);
        titles->setContentsMargins(0, 0, 0, 0);
        titles->setSpacing(0);
        fTextTitle = overviewNamed(new QLabel(fLayoutTitle), QStringLiteral("TextTitle"));
        fTextTitle->setFixedHeight(50);
        fTextTitle->setAlignment(Qt::AlignCenter);
        QFont tf = fTextTitle->font();
        tf.setPixelSize(30);
        tf.setBold(true);
        fTextTitle->setFont(tf);
        titles->addWidget(fTextTitle);
        fTextSubTitle = overviewNamed(new QLabel(LangTexts::Design::DragPagesChangeTheirOrder.Text(), fLayoutTitle),
                              QStringLiteral("TextSubTitle"));
        fTextSubTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        fTextSubTitle->setWordWrap(true);
        QFont sf = fTextSubTitle->font();
        sf.setPixelSize(20);
        sf.setBold(false);
        fTextSubTitle->setFont(sf);
        // The advice on dragging runs to two lines in most languages: when
        // it does not fit under the title, it takes a smaller step of the
        // font.
        CaptionFitKeep(fTextSubTitle);
        titles->addWidget(fTextSubTitle, 1);
        column->addWidget(fLayoutTitle);
    }

    fVertScrollBoxContent = overviewNamed(new QWidget(container), QStringLiteral("VertScrollBoxContent"));
    auto* content = new QVBoxLayout(fVertScrollBoxContent);
    content->setContentsMargins(10, 20, 10, 0);
    content->setSpacing(0);
    // The stretch of 1 gives the page list the height that the title and the bar leave over.
    column->addWidget(fVertScrollBoxContent, 1);

    fLayoutButtons = overviewNamed(new QWidget(container), QStringLiteral("LayoutButtons"));
    fLayoutButtons->setFixedHeight(kOverviewBarHeight);
    column->addWidget(fLayoutButtons);
    // The buttons are children of the bar but in no layout; layoutButtonsApply sets their geometry
    // by hand.
    auto button = [this](const QString& name, const QString& text, const QString& style) {
        auto* b = overviewNamed(new QPushButton(text, fLayoutButtons), name);
        KioskSetStyleLookup(b, style);
        return b;
    };
    fButtonRemoveAll = button(QStringLiteral("ButtonRemoveAll"), LangTexts::Design::RemoveAllPhotos.Text(),
                              QStringLiteral("btnfloatingbigbottombarlow"));
    fButtonAutofill = button(QStringLiteral("ButtonAutofill"), LangTexts::Design::Autofill.Text(),
                             QStringLiteral("btnfloatingbigbottombarlow"));
    // The caption is empty here because each subclass sets its own after this method returns.
    fButtonComplete = button(QStringLiteral("ButtonComplete"), QString(), QStringLiteral("btnfloatingbigbottombar"));
    // The bar is the context object of the connection, so the lambda, which holds a plain this, is
    // dropped together with the bar.
    QObject::connect(fButtonRemoveAll, &QPushButton::clicked, fLayoutButtons,
                     [this] { guarded([this] { ButtonRemoveAllClick(); }); });
    QObject::connect(fButtonAutofill, &QPushButton::clicked, fLayoutButtons,
                     [this] { guarded([this] { ButtonAutofillClick(); }); });
    QObject::connect(fButtonComplete, &QPushButton::clicked, fLayoutButtons,
                     [this] { guarded([this] { ButtonCompleteClick(); }); });

    if (!mobile) {
        fLayoutThumbSize = overviewNamed(new QWidget(fLayoutButtons), QStringLiteral("LayoutThumbSize"));
        // The label keeps its text whatever the language: it is not
        // translated on a language change.
        fLabelThumbSize = overviewNamed(new QLabel(LangTexts::Design::ThumbnailsSizes.Text(), fLayoutThumbSize),
                                QStringLiteral("LabelThumbSize"));
        fLabelThumbSize->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        fTrackBarThumbSize = overviewNamed(new QSlider(Qt::Horizontal, fLayoutThumbSize),
                                   QStringLiteral("TrackBarThumbSize"));
        KioskSetStyleLookup(fTrackBarThumbSize, QStringLiteral("TrackBarThumbnailsSizeStyle"));
        fTrackBarThumbSize->setFocusPolicy(Qt::NoFocus);
        fTrackBarThumbSize->setRange(kThumbMin, kThumbMax);
        // Set before valueChanged is connected, so opening the step does not store the factor
        // again. The slider limits the value: a factor of 30 shows as 50 but stays 30 until the
        // bar is moved.
        fTrackBarThumbSize->setValue(int(std::lround(main->GetThumbnailsOvwFactor())));
        fTrackBarThumbSize->setTracking(true);
        // The filter is a child of the slider and is deleted with it.
        fTrackBarThumbSize->installEventFilter(new TThumbSizeResetFilter(fTrackBarThumbSize));
        QObject::connect(fTrackBarThumbSize, &QSlider::valueChanged, fLayoutButtons, [this](int v) {
            guarded([this, v] {
                // The factor is stored before the list recalculates, as the list is not handed the
                // new value. overviewList() is null until the subclass has added its list.
                MainFrame()->SetThumbnailsOvwFactor(float(v));
                if (TZebguiOverviewBaseList* list = overviewList())
                    list->askRecalcAll();
            });
        });
    }
    // A first pass, before the container has its size; OnResize and buttonsLayoutLater place the
    // buttons again with the real widths.
    layoutButtonsApply();

    if (!mobile) {
        const TWorkflowType wt = main->getWorkflowType();
        if (wt == TWorkflowCalendarMonthly || wt == TWorkflowAlbum) {
            // The advice on page order (it shows once).
            if (auto* tools = dynamic_cast<TMainFrameTools*>(main))
                tools->popupPush(PopupClasses::TCtrlPopupHelpInfoPageOrder);
        }
    }
    // The container is in no layout of the tab, so it gets its size by hand. It also needs show(),
    // as a child added to a visible parent stays hidden otherwise.
    container->setGeometry(QRect(QPoint(0, 0), tab->size()));
    container->show();
}

// Places the buttons and the thumbnail row from the bar's current width and fBarScale. It can be
// repeated at will: positions are computed from the start each time, not from the last result.
void TCtrlOverviewBase::layoutButtonsApply()
{
    if (!fLayoutButtons)
        return;
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    const double g = fBarScale;
    // At a scale of 0.75 the bar is 46 high, from 45.75 rounded; the limit of 1 keeps a very small
    // window from giving 0.
    const int barH = std::max(1, int(std::lround(kOverviewBarHeight * g)));
    fLayoutButtons->setFixedHeight(barH);
    const int w = fLayoutButtons->width();
    struct Geo {
        QPushButton* b;
        bool leftSide, rightSide, wide;
    };
    // The order matters: the first two buttons are laid out from the left edge in this order, and
    // the completion button from the right edge.
    const Geo geos[] = { { fButtonRemoveAll, true, false, true },
                         { fButtonAutofill, false, false, false },
                         { fButtonComplete, false, true, true } };
    // These two positions move towards each other as buttons are placed; what remains between them
    // goes to the thumbnail row.
    int xLeft = 0;
    int xRight = w;
    for (const Geo& geo : geos) {
        double ml, mr, mt, mb, bw;
        if (!mobile) {
            ml = geo.leftSide ? 20 : 10;
            mr = geo.rightSide ? 20 : 10;
            mt = 10;
            mb = 10;
            bw = 180;
        } else {
            ml = 2;
            mr = 2;
            mt = 4;
            mb = 0;
            bw = geo.wide ? 180 : 130;
        }
        const int top = int(std::lround(mt * g));
        // What the two margins leave of the bar: at 0.75, 46 less 8 and 8 gives 30.
        const int h = std::max(1, barH - top - int(std::lround(mb * g)));
        // The bar's scale in the button's own style, which the kiosk's
        // style sheet does not override when it polishes the button again
        // (a font set in code would be replaced by the sheet's then).
        const QString fontRule = QStringLiteral("font-size: %1px;").arg(std::max(8, int(std::lround(16 * g))));
        // Set when it differs, since setting a style sheet makes the button work out its style
        // again, and this method runs on each resize.
        if (geo.b->styleSheet() != fontRule)
            geo.b->setStyleSheet(fontRule);
        // A caption longer than the button ("Complete Calendar" in the
        // kiosk's font) widens it: it is never cut.
        geo.b->ensurePolished();
        const int bwS = std::max(int(std::lround(bw * g)), geo.b->sizeHint().width());
        if (geo.b == fButtonComplete) {
            // Right margin, button, left margin, taken from the right. In a bar 900 wide at 0.75
            // the button ends at 885, starts at 750 with its normal width of 135, and leaves
            // xRight at 742.
            xRight -= int(std::lround(mr * g));
            geo.b->setGeometry(xRight - bwS, top, bwS, h);
            xRight -= bwS + int(std::lround(ml * g));
        } else {
            // The same from the left. In that bar the first button starts at 15 and the second at
            // 166, and xLeft ends at 309, provided the captions fit.
            xLeft += int(std::lround(ml * g));
            geo.b->setGeometry(xLeft, top, bwS, h);
            xLeft += bwS + int(std::lround(mr * g));
        }
    }
    if (fLayoutThumbSize) {
        // Between the photo buttons and the completion button.
        const int left = std::max(xLeft, int(std::lround(10 * g)));
        // xRight counts as well as the fixed reserve, so a completion button widened by its
        // caption takes room from this row instead of being covered by it.
        const int right = std::min(w - int(std::lround(190 * g)), xRight);
        // Where the buttons meet or overlap the width is 0, not negative. In the example 742 less
        // 309 leaves 433.
        const int lw = std::max(0, right - left);
        fLayoutThumbSize->setGeometry(left, 0, lw, std::max(1, barH - int(std::lround(10 * g))));
        // The caption in the bar's scale, set as the buttons' is (the sheet
        // would replace a font set in code), as high as its line and as wide
        // as the row: "Größe der Miniaturansichten:" reads in full.
        const QString labelRule = QStringLiteral("font-size: %1px;").arg(std::max(8, int(std::lround(13 * g))));
        if (fLabelThumbSize->styleSheet() != labelRule)
            fLabelThumbSize->setStyleSheet(labelRule);
        fLabelThumbSize->ensurePolished();
        // (A CJK caption's line, from the fallback face, is taller.)
        const int labelH = std::max({ 12, int(std::lround(18 * g)), fLabelThumbSize->sizeHint().height() });
        fLabelThumbSize->setGeometry(0, 0, lw, labelH);
        const int tw = int(std::lround(250 * g));
        const int th = std::max(12, int(std::lround(30 * g)));
        // The slider sits below the caption, centred in the row; with 433 of room and a width of
        // 188 it starts at 122.
        fTrackBarThumbSize->setGeometry(std::max(0, (lw - tw) / 2), labelH, tw, th);
        // A row narrower than the slider is hidden as a whole, caption included, and comes back
        // when a later pass finds enough room.
        fLayoutThumbSize->setVisible(lw >= tw);
    }
}

// A delay of 0 runs the layout after the current event has been handled. The bar is the timer's
// context, so nothing runs if it is deleted before that.
void TCtrlOverviewBase::buttonsLayoutLater()
{
    // Once the step is shown, its buttons have their captions and the
    // style's fonts: each is widened to its caption then.
    if (fLayoutButtons)
        QTimer::singleShot(0, fLayoutButtons, [this] { layoutButtonsApply(); });
}

// Fits the step to its parent: the scale is computed first, then the layout is brought up to date,
// and the buttons are placed last, since they need the bar's new width.
void TCtrlOverviewBase::OnResize(QWidget* parent)
{
    if (!parent || !fLayoutContainer)
        return;
    const QSizeF s(parent->width(), parent->height() / 10.0);
    // The same size again needs no work. OnClose resets fszFrm to an invalid size, so the first
    // resize after reopening gets through.
    if (s == fszFrm)
        return;
    fszFrm = s;
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    const double g = barScale(parent->width(), parent->height(), kOverviewBarHeight, mobile);
    fLayoutContainer->setGeometry(QRect(QPoint(0, 0), parent->size()));
    fBarScale = g;
    // The bar's height is fixed before the layout runs, so the page list is given the right
    // remainder.
    if (fLayoutButtons)
        fLayoutButtons->setFixedHeight(std::max(1, int(std::lround(kOverviewBarHeight * g))));
    // activate lays the column out at once; otherwise the bar could still report its old width to
    // layoutButtonsApply.
    if (QLayout* l = fLayoutContainer->layout())
        l->activate();
    layoutButtonsApply();
}

void TCtrlOverviewBase::OnClose()
{
    TCtrlStepBase::OnClose();
    // Signals are cut before the widgets are deleted, so no handler runs on a step that is half
    // closed.
    if (fTrackBarThumbSize)
        QObject::disconnect(fTrackBarThumbSize, nullptr, nullptr, nullptr);
    for (QPushButton* b : { fButtonRemoveAll, fButtonAutofill, fButtonComplete })
        if (b)
            QObject::disconnect(b, nullptr, nullptr, nullptr);
    // The child widgets go with the container. The plain pointers to them are nulled below,
    // because later calls test them for null.
    delete fLayoutContainer.data();
    fLayoutTitle = nullptr;
    fTextTitle = nullptr;
    fTextSubTitle = nullptr;
    fVertScrollBoxContent = nullptr;
    fLayoutButtons = nullptr;
    fButtonRemoveAll = nullptr;
    fButtonAutofill = nullptr;
    fButtonComplete = nullptr;
    fLayoutThumbSize = nullptr;
    fTrackBarThumbSize = nullptr;
    fLabelThumbSize = nullptr;
    fszFrm = QSizeF();
}

// The base has no photos of its own to remove; a subclass that shows this button has to override
// the method.
void TCtrlOverviewBase::ButtonRemoveAllClick()
{
    throw EToDo(QStringLiteral("TCtrlOverviewBase.ButtonRemoveAllClick"));
}

void TCtrlOverviewBase::ButtonAutofillClick()
{
    throw EToDo(QStringLiteral("TCtrlOverviewBase.ButtonAutofillClick"));
}

// The default end of an overview is the shopping cart.
void TCtrlOverviewBase::ButtonCompleteClick()
{
    MainFrame()->goWorkflowStep(&WorkflowSteps::TCtrlShoppingCart, true, true);
}

// Drops the cached pictures of the product's pages and asks for a repaint. A missing product or
// page list skips the first part, but the list is still repainted.
void TCtrlOverviewBase::listRepaint()
{
    TZebguiOverviewBaseList* list = overviewList();
    if (!list)
        return;
    // The pages' pictures changed: their thumbnails are rendered again.
    if (auto data = list->workflowDataProductGet())
        if (TProduct* prod = data->CurrentProduct())
            if (IArcList<TCustomizedPageBase*> pages = prod->GetPagesList())
                for (int i = 0; i < pages->GetCount(); ++i)
                    pages->GetItem(i)->CacheInvalidate(nullptr);
    // update schedules a paint for later, by which time the caches above have been dropped.
    list->viewport()->update();
}

// ---------------------------------------------------------------------------
// Photo book

void TCtrlOverviewAlbum::OnOpen(IMainFrame* main)
{
    TCtrlOverviewBase::OnOpen(main);
    auto data = WorkflowData<TWorkflowDataProductAlbum>();
    // The book gets its pages before the list is created and filled, so the list does not start
    // from an empty album.
    data->BuildAlbumIfEmpty();
    if (fTextTitle)
        fTextTitle->setText(LangTexts::Design::BookOverview.Text());
    fButtonComplete->setText(LangTexts::Design::CompleteBook.Text());
    // Called after the completion caption is set, as its length decides the button's width.
    buttonsLayoutLater();
    auto* list = new TZebguiOverviewAlbumList(fVertScrollBoxContent, main);
    list->setObjectName(QStringLiteral("AlbumOverviewList"));
    fVertScrollBoxContent->layout()->addWidget(list);
    fAlbumOverviewList = list;
    data->UpdateControlList(list);
    // The list has to exist by now, since it tells whether a drag starts with a long tap; the
    // advice then changes to the other wording. The label is null on mobile.
    if (fTextSubTitle && list->dragLongTap())
        fTextSubTitle->setText(LangTexts::Design::DragPagesToChangeTheirOrder.Text());
    main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlOverviewAlbum);
}

void TCtrlOverviewAlbum::OnClose()
{
    TCtrlOverviewBase::OnClose();
    // The list was a child of the content area and was deleted with the container.
    fAlbumOverviewList = nullptr;
}

QString TCtrlOverviewAlbum::topBarTitle()
{
    return LangTexts::Design::BookOverview.Text();
}

TZebguiOverviewAlbumList* TCtrlOverviewAlbum::AlbumOverviewList() const
{
    return fAlbumOverviewList.data();
}

TZebguiOverviewBaseList* TCtrlOverviewAlbum::overviewList() const
{
    // Lets the base reach the list for the thumbnail bar and listRepaint; null before OnOpen and
    // after OnClose.
    return fAlbumOverviewList.data();
}

void TCtrlOverviewAlbum::ButtonRemoveAllClick()
{
    // The question holds a weak pointer, so a step closed in the meantime is not kept alive; the
    // handler then finds nothing to do.
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::AllImagesWillRemovedFrom.Text(),
        [self] {
            auto me = std::static_pointer_cast<TCtrlOverviewAlbum>(self.lock());
            if (!me || !me->MainFrame())
                return;
            // Every page of the book, unlike the editor's spread-only action.
            me->WorkflowData<TWorkflowDataProductAlbum>()->removeAllPhotos();
            // The order is told after the photos are gone and before the thumbnails are drawn
            // again.
            me->MainFrame()->orderChanged();
            me->listRepaint();
        },
        nullptr);
}

void TCtrlOverviewAlbum::ButtonAutofillClick()
{
    WorkflowData<TWorkflowDataProductAlbum>()->autofillUserFrames(true);
    MainFrame()->orderChanged();
    listRepaint();
}

// ---------------------------------------------------------------------------
// Calendar

void TCtrlOverviewCalendar::OnOpen(IMainFrame* main)
{
    TCtrlOverviewBase::OnOpen(main);
    auto data = WorkflowData<TWorkflowDataProductCalendar>();
    // Runs before the list is created, so the thumbnails start from the frames as this check
    // leaves them.
    data->autofillUserFramesToCheck();
    if (fTextTitle)
        fTextTitle->setText(LangTexts::Screens::CalendarOverview.Text());
    fButtonComplete->setText(LangTexts::Design::CompleteCalendar.Text());
    // Follows the caption, because the delayed pass widens the button to the text it finds.
    buttonsLayoutLater();
    auto* list = new TZebguiOverviewCalendarList(fVertScrollBoxContent, main);
    list->setObjectName(QStringLiteral("CalendarOverviewList"));
    fVertScrollBoxContent->layout()->addWidget(list);
    fCalendarOverviewList = list;
    // The list is filled once it has its parent and its place in the layout.
    data->UpdateControlList(list);
    if (fTextSubTitle && list->dragLongTap())
        fTextSubTitle->setText(LangTexts::Design::DragPagesToChangeTheirOrder.Text());
    main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlOverviewCalendar);
}

void TCtrlOverviewCalendar::OnClose()
{
    TCtrlOverviewBase::OnClose();
    fCalendarOverviewList = nullptr;
}

QString TCtrlOverviewCalendar::topBarTitle()
{
    return LangTexts::Screens::CalendarOverview.Text();
}

TZebguiOverviewCalendarList* TCtrlOverviewCalendar::CalendarOverviewList() const
{
    return fCalendarOverviewList.data();
}

TZebguiOverviewBaseList* TCtrlOverviewCalendar::overviewList() const
{
    return fCalendarOverviewList.data();
}

void TCtrlOverviewCalendar::ButtonRemoveAllClick()
{
    std::weak_ptr<TCtrlCommonBase> self = shared_from_this();
    MainFrame()->ConfirmYesNo(
        LangTexts::Design::AllImagesWillRemovedFrom.Text(),
        [self] {
            // The cast relies on the pointer having been made from this same object, so its class
            // is known. A closed step gives null and the answer is ignored.
            auto me = std::static_pointer_cast<TCtrlOverviewCalendar>(self.lock());
            if (!me || !me->MainFrame())
                return;
            // Clears the whole calendar, while the same command in the page editor clears the
            // shown page.
            me->WorkflowData<TWorkflowDataProductCalendar>()->removeAllPhotos();
            me->MainFrame()->orderChanged();
            me->listRepaint();
        },
        nullptr);
}

void TCtrlOverviewCalendar::ButtonAutofillClick()
{
    WorkflowData<TWorkflowDataProductCalendar>()->autofillUserFrames(true);
    // The same order as for a removal: the data first, then the notice to the order, then the new
    // thumbnails.
    MainFrame()->orderChanged();
    listRepaint();
}
