#include "UCaptionFit.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>

namespace {

// The size the sheet gives the caption, kept while a smaller step is set.
const char* const kBasePx = "captionFitBasePx";
// The sheet this fitting set, to tell it from a sheet of someone else's.
const char* const kOwnSheet = "captionFitSheet";

QSize captionNeed(const QFont& font, const QString& text, int wrapWidth)
{
    const QFontMetrics fm(font);
    if (wrapWidth > 0)
        return fm.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap | Qt::TextShowMnemonic, text).size();
    return fm.size(Qt::TextShowMnemonic, text);
}

// Fits what it watches once the event loop has settled what changed (a
// caption set while hidden, a layout that resizes it twice in a row): many
// changes in one turn of the loop make one fitting.
class TDeferredFit : public QObject {
public:
    explicit TDeferredFit(QObject* parent)
        : QObject(parent)
    {
        // A font added to the process (the receipt's, say) may change how an
        // unchanged font draws a caption: what was fitted is fitted again.
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
            forget();
            later();
        });
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (fQuiet)
            return QObject::eventFilter(o, e);
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::FontChange: // a caption made bold, the zoom's sheet
        case QEvent::StyleChange:
            later();
            break;
        case QEvent::Paint:
            // A new caption shows at the first paint after it is set.
            if (captionChanged(o))
                later();
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }

protected:
    virtual void fit() = 0;
    // Drops what the last fitting remembers, so that the next one fits.
    virtual void forget() { }
    // The caption o shows is not the one last fitted.
    virtual bool captionChanged(QObject* o) const = 0;

    // The pixel size the sheets above w give it, without the step a
    // fitting put on it: the screen's font changes under a fitted caption
    // (the zoom), and the step is chosen again from the new size.
    int sheetPixelSize(QWidget* w)
    {
        const QString own = w->property(kOwnSheet).toString();
        if (own.isEmpty() || w->styleSheet() != own)
            return QFontInfo(w->font()).pixelSize();
        const QScopedValueRollback<bool> quiet(fQuiet, true);
        w->setStyleSheet(QString());
        const int px = QFontInfo(w->font()).pixelSize();
        w->setStyleSheet(own);
        return px;
    }

    void later()
    {
        if (fPending)
            return;
        fPending = true;
        QTimer::singleShot(0, this, [this] {
            fPending = false;
            fit();
        });
    }

private:
    bool fPending = false;
    // Set while a fitting takes its own step off and on again: the events
    // that makes are not changes to fit.
    bool fQuiet = false;
};

// Watches one widget; fits it once the event loop has settled what changed
// (a caption set while hidden, a layout that resizes it twice in a row).
class TCaptionFitFilter : public TDeferredFit {
public:
    TCaptionFitFilter(QWidget* w, int minPx)
        : TDeferredFit(w)
        , fWidget(w)
        , fMinPx(minPx)
    {
        w->installEventFilter(this);
        later();
    }

private:
    bool captionChanged(QObject* /*o*/) const override { return fWidget && captionOf(fWidget) != fText; }
    void forget() override { fSize = QSize(); }

    static QString captionOf(QWidget* w)
    {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QPushButton*>(w))
            return b->text();
        return QString();
    }

    void fit() override
    {
        QWidget* w = fWidget;
        if (!w || !w->isVisible())
            return;
        const QString text = captionOf(w);
        const QString sheet = w->styleSheet();
        if (!sheet.isEmpty() && sheet != w->property(kOwnSheet).toString())
            return;
        const int base = sheetPixelSize(w);
        if (text == fText && w->size() == fSize && w->font() == fFont && base == fBase)
            return;
        fText = text;
        fSize = w->size();
        fFont = w->font();
        fBase = base;
        QRect room;
        bool wrap = false;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                return;
            const int m = l->margin();
            room = l->contentsRect().adjusted(m, m, -m, -m);
            wrap = l->wordWrap();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            if (b->isFlat())
                opt.features |= QStyleOptionButton::Flat;
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            if (!b->icon().isNull())
                room.setWidth(room.width() - b->iconSize().width() - 4);
        } else {
            return;
        }
        if (base <= 0 || text.trimmed().isEmpty() || room.isEmpty())
            return;
        // A widget as high as its caption asks grows with a larger font:
        // only its width holds the caption back.
        QSize roomSize = room.size();
        if (w->minimumHeight() != w->maximumHeight() && w->height() == w->sizeHint().height())
            roomSize.setHeight(1 << 20);
        const int px = CaptionFitPixelSize(w->font(), text, roomSize, wrap, base, std::min(fMinPx, base));
        const QString wanted = px < base ? QStringLiteral("font-size: %1px;").arg(px) : QString();
        if (wanted == sheet)
            return;
        w->setProperty(kOwnSheet, wanted);
        w->setStyleSheet(wanted);
    }

    QPointer<QWidget> fWidget;
    const int fMinPx;
    QString fText;
    QSize fSize;
    QFont fFont;
    int fBase = 0;
};

// Watches a row of buttons and its buttons; fits them together once the
// event loop has settled what changed.
class TCaptionRowFitFilter : public TDeferredFit {
public:
    TCaptionRowFitFilter(QWidget* row, int minPx)
        : TDeferredFit(row)
        , fRow(row)
        , fMinPx(minPx)
    {
        row->installEventFilter(this);
        for (QPushButton* b : row->findChildren<QPushButton*>())
            b->installEventFilter(this);
        later();
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A button put in the row later is watched too.
        if (e->type() == QEvent::ChildAdded && o == fRow)
            if (auto* b = qobject_cast<QPushButton*>(static_cast<QChildEvent*>(e)->child()))
                b->installEventFilter(this);
        return TDeferredFit::eventFilter(o, e);
    }

private:
    bool captionChanged(QObject* o) const override
    {
        auto* b = qobject_cast<QPushButton*>(o);
        return b && b->text() != b->property(kFittedText).toString();
    }

    static constexpr const char* kFittedText = "captionFitRowText";

    static int captionWidth(QFont font, int px, const QString& text)
    {
        font.setPixelSize(px);
        return QFontMetrics(font).size(Qt::TextShowMnemonic, text).width();
    }

    // What the button's style puts around a caption of the given width
    // (padding, border, an icon); asked of the style, as the button's own
    // size hint may still be that of its previous font.
    static int frameWidth(QPushButton* b, int caption)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        int extra = 0;
        if (!b->icon().isNull())
            extra = b->iconSize().width() + 4;
        const QSize content(caption + extra, QFontMetrics(b->font()).height());
        return b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, b).width() - caption;
    }

    // The width the row can have: its parent's, less what the parent's other
    // items ask for (the layout shares a shortage among all of them, so the
    // row cannot count on their giving way). Taken from the parent rather
    // than from the row's own width, which follows the minimum widths set
    // here.
    int rowRoom() const
    {
        QWidget* row = fRow;
        QWidget* parent = row->parentWidget();
        QLayout* bar = parent ? parent->layout() : nullptr;
        if (!bar || bar->indexOf(row) < 0)
            return row->contentsRect().width();
        const QMargins margins = bar->contentsMargins();
        int room = parent->contentsRect().width() - margins.left() - margins.right();
        int items = 0;
        for (int i = 0; i < bar->count(); ++i) {
            QLayoutItem* item = bar->itemAt(i);
            if (item->isEmpty())
                continue;
            ++items;
            // An item that asks to be ignored takes what is left.
            const bool yields = item->widget() && item->widget()->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
            if (item->widget() != row && !yields)
                room -= item->sizeHint().width();
        }
        room -= std::max(0, bar->spacing()) * std::max(0, items - 1);
        const QMargins own = row->contentsMargins() + (row->layout() ? row->layout()->contentsMargins() : QMargins());
        return room - own.left() - own.right();
    }

    void fit() override
    {
        QWidget* row = fRow;
        if (!row || !row->isVisible() || !row->layout())
            return;
        struct Caption {
            QPushButton* button;
            int frame; // padding and border around the caption
        };
        std::vector<Caption> captions;
        int base = 0;
        int others = 0;
        int shown = 0;
        for (int i = 0; i < row->layout()->count(); ++i) {
            QWidget* w = row->layout()->itemAt(i)->widget();
            if (!w || w->isHidden())
                continue;
            ++shown;
            auto* b = qobject_cast<QPushButton*>(w);
            const QString sheet = b ? b->styleSheet() : QString();
            if (!b || b->text().trimmed().isEmpty() || (!sheet.isEmpty() && sheet != b->property(kOwnSheet).toString())) {
                others += w->minimumSizeHint().width();
                continue;
            }
            b->setProperty(kBasePx, sheetPixelSize(b));
            const int px = QFontInfo(b->font()).pixelSize();
            base = std::max(base, b->property(kBasePx).toInt());
            captions.push_back({ b, frameWidth(b, captionWidth(b->font(), px, b->text())) });
        }
        if (captions.empty() || base <= 0)
            return;
        const int room = rowRoom() - others - row->layout()->spacing() * std::max(0, shown - 1);
        auto need = [&](int px) {
            int sum = 0;
            for (const Caption& c : captions)
                sum += c.frame + captionWidth(c.button->font(), px, c.button->text());
            return sum;
        };
        int px = base;
        const int floor = std::min(fMinPx, base);
        // One pixel at a time: a row of small captions gains a whole step.
        while (px > floor && need(px) > room)
            --px;
        const QString wanted = px < base ? QStringLiteral("font-size: %1px;").arg(px) : QString();
        for (const Caption& c : captions) {
            QPushButton* b = c.button;
            b->setProperty(kFittedText, b->text());
            if (b->styleSheet() != wanted) {
                b->setProperty(kOwnSheet, wanted);
                b->setStyleSheet(wanted);
            }
            const int width = c.frame + captionWidth(b->font(), px, b->text());
            if (b->minimumWidth() != width)
                b->setMinimumWidth(width);
        }
        // The row asks its window for no more than its captions need at the
        // smallest step: a window made smaller (another screen, the zoom)
        // is not held at the size the larger step needed; the row re-fits.
        const QMargins own = row->contentsMargins() + row->layout()->contentsMargins();
        const int least = need(floor) + others + row->layout()->spacing() * std::max(0, shown - 1) + own.left() + own.right();
        if (row->minimumWidth() != least)
            row->setMinimumWidth(least);
    }

    QPointer<QWidget> fRow;
    const int fMinPx;
};

// Watches an owner and the labels it lists; fits the labels together once
// the event loop has settled what changed.
class TCaptionTogetherFitFilter : public TDeferredFit {
public:
    TCaptionTogetherFitFilter(QWidget* owner, std::function<std::vector<QLabel*>()> labels, int minPx)
        : TDeferredFit(owner)
        , fOwner(owner)
        , fLabels(std::move(labels))
        , fMinPx(minPx)
    {
        owner->installEventFilter(this);
        later();
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A label put in later (a part of a new child) is watched from the
        // fitting that follows.
        if (o == fOwner && e->type() == QEvent::ChildAdded)
            later();
        return TDeferredFit::eventFilter(o, e);
    }

private:
    static constexpr const char* kFittedText = "captionFitTogetherText";
    static constexpr const char* kWatched = "captionFitTogetherWatched";

    bool captionChanged(QObject* o) const override
    {
        auto* l = qobject_cast<QLabel*>(o);
        return l && l->text() != l->property(kFittedText).toString();
    }

    void fit() override
    {
        QWidget* owner = fOwner;
        if (!owner || !owner->isVisible())
            return;
        struct Caption {
            QLabel* label;
            int base;
        };
        std::vector<Caption> captions;
        int px = 0;
        for (QLabel* l : fLabels()) {
            if (!l)
                continue;
            if (!l->property(kWatched).toBool()) {
                l->setProperty(kWatched, true);
                l->installEventFilter(this);
            }
            const QString sheet = l->styleSheet();
            if (!l->isVisible() || l->text().trimmed().isEmpty() || Qt::mightBeRichText(l->text())
                || (!sheet.isEmpty() && sheet != l->property(kOwnSheet).toString()))
                continue;
            const int base = sheetPixelSize(l);
            const int m = l->margin();
            const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
            if (base <= 0 || room.isEmpty())
                continue;
            l->setProperty(kFittedText, l->text());
            const int fitted = CaptionFitPixelSize(l->font(), l->text(), room.size(), l->wordWrap(), base,
                                                   std::min(fMinPx, base));
            px = captions.empty() ? fitted : std::min(px, fitted);
            captions.push_back({ l, base });
        }
        for (const Caption& c : captions) {
            const QString wanted = px < c.base ? QStringLiteral("font-size: %1px;").arg(px) : QString();
            if (c.label->styleSheet() != wanted) {
                c.label->setProperty(kOwnSheet, wanted);
                c.label->setStyleSheet(wanted);
            }
        }
    }

    QPointer<QWidget> fOwner;
    std::function<std::vector<QLabel*>()> fLabels;
    const int fMinPx;
};

} // namespace

int CaptionFitPixelSize(QFont font, const QString& text, QSize room, bool wrap, int basePx, int minPx)
{
    for (int px = basePx; px > minPx; px -= 2) {
        font.setPixelSize(px);
        const QSize need = captionNeed(font, text, wrap ? room.width() : 0);
        // One pixel of rounding either way, as the text is laid out.
        if (need.width() <= room.width() + 1 && need.height() <= room.height() + 1)
            return px;
    }
    return minPx;
}

void CaptionFitKeep(QWidget* w, int minPx)
{
    if (!w || w->property("captionFitKept").toBool())
        return;
    w->setProperty("captionFitKept", true);
    new TCaptionFitFilter(w, minPx);
}

void CaptionFitKeepRow(QWidget* row, int minPx)
{
    if (!row || row->property("captionFitRowKept").toBool())
        return;
    row->setProperty("captionFitRowKept", true);
    new TCaptionRowFitFilter(row, minPx);
}

void CaptionFitKeepTogether(QWidget* owner, std::function<std::vector<QLabel*>()> labels, int minPx)
{
    if (!owner || !labels || owner->property("captionFitTogetherKept").toBool())
        return;
    owner->setProperty("captionFitTogetherKept", true);
    new TCaptionTogetherFitFilter(owner, std::move(labels), minPx);
}
