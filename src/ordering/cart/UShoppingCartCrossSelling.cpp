/*
 * Builds a row of tiles and turns a press on one into either a fresh product workflow or an option
 * added to the current order. applyStyle creates the tiles from a static table and needs the main
 * frame set first; recalcSize then sizes them by the number visible, and again at each resize. The
 * panel filters the events of its tiles: a mouse release leads to familyClick or optionClick, and
 * a paint of a picture area draws from the main frame's bitmap cache. A picture still loading is
 * left out until OnOrderBitmapLoaded asks for another paint. After bitmapCacheRelease fMain is
 * null and the destructor has no cache to tell.
 */
#include "UShoppingCartCrossSelling.h"

#include "UCaptionFit.h"

#include "UCtrlCommonBase.h"
#include "UDebug.h"
#include "UImageTransfer.h"
#include "UOrderImage.h"
#include "UOrderingTexts.h"
#include "UPrintOrder.h"
#include "UShoppingCartLines.h"
#include "UThreadTaskQueue.h"
#include "UTools.h"
#include "UWorkflowDataProducts.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

constexpr int kTileWidth = 140;
constexpr int kTileHeight = 150;
// These two share the action field with the TProductVisibilityType values, so they must differ
// from all of those; otherwise a press on a family tile would take an option.
constexpr int kOptionCd = 100;
constexpr int kOptionIndex = 101;

// A tile's "Add to order": its caption is a label of its own, wrapped onto
// two lines where the tile is narrow ("Zur Bestellung hinzufügen" in a tile
// of 134 pixels at 1280), the button keeping the caption as its text.
class TTileAddButton : public QPushButton {
public:
    TTileAddButton(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
        , fCaption(new QLabel(text, this))
    {
        fCaption->setObjectName(QStringLiteral("caption"));
        fCaption->setWordWrap(true);
        fCaption->setAlignment(Qt::AlignCenter);
        // The label covers the button, so mouse events have to pass through it to the button
        // beneath.
        fCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(2, 0, 2, 0);
        box->addWidget(fCaption);
        CaptionFitKeep(fCaption);
    }

    QSize minimumSizeHint() const override { return twoLines(QPushButton::minimumSizeHint()); }
    QSize sizeHint() const override { return twoLines(QPushButton::sizeHint()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A caption changed on the button (a new language) goes to the label.
        if (fCaption->text() != text())
            fCaption->setText(text());
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // The label already shows the caption; left in the option, the text would be drawn a
        // second time beneath it.
        opt.text.clear();
        p.drawControl(QStyle::CE_PushButton, opt);
    }

private:
    // Raises a height to two lines of the caption's font plus 4 pixels and leaves a larger one
    // alone: with a line spacing of 17, a hint of 30 becomes 38 and one of 44 stays 44.
    QSize twoLines(QSize s) const
    {
        s.setHeight(std::max(s.height(), 2 * fCaption->fontMetrics().lineSpacing() + 4));
        return s;
    }

    QLabel* fCaption;
};

} // namespace

struct TShoppingCartCrossSelling::TTileDef {
    // The core of the object names: "cd" gives layoutcd, labelcddesc, textcdprice and buttoncd.
    // applyStyle finds the price label again by such a name.
    const char* name;
    int action; // a TProductVisibilityType, or kOptionCd / kOptionIndex
    const char* picture; // resource picture, or null
    const char* label;
};

TShoppingCartCrossSelling::TShoppingCartCrossSelling(QWidget* owner)
    : QFrame(owner)
{
    setObjectName(QStringLiteral("crossselling"));
    KioskSetStyleLookup(this, QStringLiteral("crossselling"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 10, 85, 10);
    fLayoutCentered = new QWidget(this);
    fLayoutCentered->setObjectName(QStringLiteral("layoutCentered"));
    auto* row = new QHBoxLayout(fLayoutCentered);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    outer->addStretch(1);
    outer->addWidget(fLayoutCentered);
    outer->addStretch(1);
}

TShoppingCartCrossSelling::~TShoppingCartCrossSelling()
{
    // fMain is null here once bitmapCacheRelease has run. Exceptions are caught because one
    // leaving a destructor would end the program.
    if (fMain) {
        try {
            fMain->BitmapCacheCtrlDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TShoppingCartCrossSelling.Destroy"), e);
        }
    }
    // The picture widgets still exist at this point: child widgets are deleted by the base class
    // destructor, after this body.
    clearImgToPaint();
}

// Creates one tile and enters it in fTiles by object name and in fTileAction for its presses; a
// picture that is found also goes into fImgToPaint. The price label stays blank for the caller to
// fill.
QWidget* TShoppingCartCrossSelling::tileCreate(const TTileDef& def)
{
    const QString name = QString::fromLatin1(def.name);
    auto* tile = new QFrame(fLayoutCentered);
    tile->setObjectName(QStringLiteral("layout") + name);
    tile->setCursor(Qt::PointingHandCursor);
    tile->installEventFilter(this);
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(2);
    auto* img = new QWidget(tile);
    img->setObjectName(QStringLiteral("layout") + name + QStringLiteral("img"));
    col->addWidget(img, 1);
    if (def.picture && fMain) {
        try {
            if (TOrderImageBase* pic = fMain->GetResImg(QString::fromLatin1(def.picture), QStringLiteral("jpg"))) {
                fImgToPaint.insert(img, pic);
                // Only an area with a picture is filtered; without one the plain widget just takes
                // up the tile's spare height.
                img->installEventFilter(this);
            }
        } catch (const std::exception& e) {
            // A missing picture leaves the tile with its texts.
            LogDebug(QStringLiteral("TShoppingCartCrossSelling.imgToPaintAdd: ") + QString::fromUtf8(e.what()));
        }
    }
    auto* label = new QLabel(OrderingText(def.label).Text(), tile);
    label->setObjectName(QStringLiteral("label") + name + QStringLiteral("desc"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true); // "Дизайнерский отпечаток"
    col->addWidget(label);
    auto* price = new QLabel(tile);
    price->setObjectName(QStringLiteral("text") + name + QStringLiteral("price"));
    price->setAlignment(Qt::AlignCenter);
    col->addWidget(price);
    auto* button = new TTileAddButton(OrderingText("Add to Order").Text(), tile);
    button->setObjectName(QStringLiteral("button") + name);
    col->addWidget(button);
    // The tiles share the cart's width: "Ajouter à la commande" and the
    // prices take a smaller step of their font where the tile is narrow.
    for (QWidget* caption : std::initializer_list<QWidget*> { label, price })
        CaptionFitKeep(caption);
    // The button consumes its own mouse release, so the tile's event filter does not get it. The
    // click handler below therefore has to make the same choice of action as eventFilter.
    const int action = def.action;
    // The button is the tile's own action: a press on it is a press on the tile.
    QObject::connect(button, &QPushButton::clicked, this, [this, action] {
        if (action == kOptionCd)
            optionClick(sco_cd);
        else if (action == kOptionIndex)
            optionClick(sco_index);
        else
            familyClick(TProductVisibilityType(action));
    });
    fTileAction.insert(tile, action);
    fLayoutCentered->layout()->addWidget(tile);
    fTiles.insert(tile->objectName(), tile);
    return tile;
}

// Each call adds a full set of tiles and removes none, so it is meant to run once per panel. fMain
// must be set, as visibility and prices are read from it.
void TShoppingCartCrossSelling::applyStyle()
{
    static const TTileDef defs[] = {
        { "print", pvt_print, "home_prints", "Print" },
        { "album", pvt_book, "home_photobooks", "Album" },
        { "calendar", pvt_calendar, "home_calendars", "Calendar" },
        { "card", pvt_card, "home_cards", "Card" },
        { "designerprint", pvt_photoprod, "home_designer_prints", "Designer Print" },
        { "cd", kOptionCd, nullptr, "CD" },
        { "index", kOptionIndex, "printoption_index", "Index" },
    };
    for (const TTileDef& def : defs) {
        QWidget* tile = tileCreate(def);
        auto* price = tile->findChild<QLabel*>(QStringLiteral("text") + QString::fromLatin1(def.name)
                                               + QStringLiteral("price"));
        // The option tiles get no visibility or price in this loop. Their widgets are kept for
        // layoutCd, textCd and the index counterparts, and the option listener is asked to refresh
        // both after the loop.
        if (def.action == kOptionCd) {
            fLayoutCd = tile;
            fTextCd = price;
            continue;
        }
        if (def.action == kOptionIndex) {
            fLayoutIndex = tile;
            fTextIndex = price;
            continue;
        }
        const auto family = TProductVisibilityType(def.action);
        const bool visible = fMain->getProductVisibility(family) == pvm_visible;
        tile->setVisible(visible);
        // A hidden family is not priced, and a visible one without a lowest price keeps a blank
        // price line.
        if (visible)
            if (auto min = WorkflowDataFamilyMinPrice(fMain, family))
                price->setText(OrderingText("From %s").Text({ fMain->priceToStr(*min, true) }));
    }
    if (fOptionNotif) {
        fOptionNotif->optionRefresh(sco_cd);
        fOptionNotif->optionRefresh(sco_index);
    }
    // Comes last because the scale depends on how many tiles the steps above left visible.
    recalcSize();
}

QWidget* TShoppingCartCrossSelling::tile(const char* name) const
{
    // The key is the full object name, such as "layoutprint"; an unknown name gives null.
    return fTiles.value(QString::fromLatin1(name));
}

int TShoppingCartCrossSelling::visibleTileCount() const
{
    int n = 0;
    // isVisibleTo tells whether a tile would show if the panel did, so the count holds even before
    // the panel is on screen.
    for (QWidget* t : fTiles)
        n += t->isVisibleTo(const_cast<TShoppingCartCrossSelling*>(this)) ? 1 : 0;
    return n;
}

void TShoppingCartCrossSelling::recalcSize()
{
    // What is left inside the margins: a panel of 1000 by 170 gives 1000 - 0 - 85 = 915 by 170 -
    // 10 - 10 = 150.
    const QMargins m = layout()->contentsMargins();
    const float w = float(width() - m.left() - m.right());
    const float h = float(height() - m.top() - m.bottom());
    fScale = TShoppingCartRules::crossSellingScale(w, h, visibleTileCount());
    // Cut to whole pixels: a scale of 0.5 gives tiles of 70 by 75. Hidden tiles get the size as
    // well, and a negative result is raised to 0.
    const int tw = int(kTileWidth * fScale);
    const int th = int(kTileHeight * fScale);
    for (QWidget* t : fTiles)
        t->setFixedSize(std::max(0, tw), std::max(0, th));
}

void TShoppingCartCrossSelling::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    recalcSize();
}

// Resets the earlier choices, sets the workflow type and only then moves to a step. A family
// outside the switch returns before anything has been reset.
void TShoppingCartCrossSelling::familyClick(TProductVisibilityType family)
{
    struct Target {
        TWorkflowType type;
        TWorkflowStep homeStep;
    };
    Target t {};
    switch (family) {
    case pvt_print:
        t = { TWorkflowPrint, &WorkflowSteps::TCtrlProductSizePrint };
        break;
    case pvt_book:
        t = { TWorkflowAlbum, &WorkflowSteps::TCtrlProductSizeAlbum };
        break;
    case pvt_calendar:
        t = { TWorkflowCalendarMonthly, &WorkflowSteps::TCtrlTileChoiceCalendarTypes };
        break;
    case pvt_card:
        t = { TWorkflowCard, &WorkflowSteps::TCtrlProductChoiceCardGroups };
        break;
    case pvt_photoprod:
        t = { TWorkflowDesignerPrint, &WorkflowSteps::TCtrlProductChoiceCardGroups };
        break;
    default:
        return;
    }
    // A new product of the family, from new photos: the earlier choices of
    // the family and the photo source chosen before are forgotten. The
    // photo sources are reset rather than dropped: dropping them would
    // stop their queues, and with them the copies of the pictures already
    // in the order that are still being taken off the customer's medium.
    WorkflowDataFamilyReset(fMain, family);
    if (auto source = std::dynamic_pointer_cast<TWorkflowDataSource>(fMain->getWorkflowData(typeid(TWorkflowDataSource))))
        source->Reset();
    fMain->setWorkflowType(t.type);
    // The home design goes straight to the step chosen in the switch; the other designs begin with
    // the source media.
    fMain->goWorkflowStep(fMain->Zebdesign() == zebd_home ? t.homeStep : &WorkflowSteps::TCtrlTileChoiceSourceMedia,
                          true, true);
}

// Any option but sco_cd is taken as the index. The order is changed first, so that orderChanged
// and optionRefresh both find the new state.
void TShoppingCartCrossSelling::optionClick(TShoppingCartOptions option)
{
    TPrintOrder* order = fMain->GetOrder();
    if (option == sco_cd)
        order->SetCdWanted(true);
    else
        order->SetIndexWanted(true);
    fMain->orderChanged();
    if (fOptionNotif)
        fOptionNotif->optionRefresh(option);
}

bool TShoppingCartCrossSelling::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // A release on the picture or the texts arrives here as well, because plain widgets and labels
    // pass unhandled mouse events to their parent. When watched is no widget, w is null, which is
    // a key in neither map.
    if (e->type() == QEvent::MouseButtonRelease && fTileAction.contains(w)) {
        const int action = fTileAction.value(w);
        if (action == kOptionCd)
            optionClick(sco_cd);
        else if (action == kOptionIndex)
            optionClick(sco_index);
        else
            familyClick(TProductVisibilityType(action));
        return true;
    }
    if (e->type() == QEvent::Paint && fImgToPaint.contains(w)) {
        QPainter p(w);
        try {
            fMain->BitmapCacheCtrlStartUse(w);
            const QRectF r(w->rect());
            IOrderBitmapRef bmp = fMain->BitmapCache(fImgToPaint.value(w), int(std::lround(r.width())),
                                                     int(std::lround(r.height())), TOrderBitmapMode::obm_sizeMax);
            // Passing the panel as listener leads a later load to OnOrderBitmapLoaded; until then
            // the area stays empty.
            if (bmp && bmp->IsBitmapLoaded(CartBitmapQueue(fMain), this, false)) {
                const QImage img = bmp->Bitmap();
                // The whole picture is fitted and centred: one of 300 by 200 in an area of 132 by
                // 66 is drawn at 99 by 66, starting 16.5 pixels from the left.
                const QSizeF fit = img.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.center().x() - fit.width() / 2, r.center().y() - fit.height() / 2,
                                   fit.width(), fit.height()),
                            img);
                fPicturesDrawn.insert(w);
            }
            fMain->BitmapCacheCtrlEndUse(w, true);
        } catch (const std::exception& ex) {
            LogError(QStringLiteral("TShoppingCartCrossSelling.imgToPaintPaint"), ex);
        }
        return true;
    }
    return QFrame::eventFilter(watched, e);
}

void TShoppingCartCrossSelling::OnOrderBitmapLoaded(const IOrderBitmapRef&)
{
    // The loaded bitmap is not looked at: all picture areas are repainted. QPointer becomes null
    // if an area is deleted before the repaint runs.
    QList<QPointer<QWidget>> layouts;
    for (QWidget* w : fImgToPaint.keys())
        layouts << w;
    TThreadTaskQueueWithoutThread::MainThreadSynchro([layouts] {
        for (const QPointer<QWidget>& w : layouts)
            if (w)
                w->update();
    });
}

void TShoppingCartCrossSelling::bitmapCacheRelease()
{
    // Must come before fMain is cleared, since it still has to tell the cache about each picture
    // widget.
    clearImgToPaint();
    if (fMain) {
        try {
            fMain->BitmapCacheCtrlDestroyed(this);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TShoppingCartCrossSelling.Destroy"), e);
        }
    }
    fMain = nullptr;
}

void TShoppingCartCrossSelling::clearImgToPaint()
{
    for (QWidget* w : fImgToPaint.keys()) {
        // With the filter gone and the map emptied below, a late paint no longer asks fMain for a
        // picture, even if the widgets live on for a while.
        w->removeEventFilter(this);
        if (!fMain)
            continue;
        try {
            fMain->BitmapCacheCtrlDestroyed(w);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TShoppingCartCrossSelling.clearImgToPaint"), e);
        }
    }
    fImgToPaint.clear();
    fPicturesDrawn.clear();
}
