#include "UCaptionFit.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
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

// Watches one widget; fits it once the event loop has settled what changed
// (a caption set while hidden, a layout that resizes it twice in a row).
class TCaptionFitFilter : public QObject {
public:
    TCaptionFitFilter(QWidget* w, int minPx)
        : QObject(w)
        , fWidget(w)
        , fMinPx(minPx)
    {
        w->installEventFilter(this);
        later();
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            later();
            break;
        case QEvent::Paint:
            // A new caption shows at the first paint after it is set.
            if (fWidget && captionOf(fWidget) != fText)
                later();
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }

private:
    static QString captionOf(QWidget* w)
    {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QPushButton*>(w))
            return b->text();
        return QString();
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

    void fit()
    {
        QWidget* w = fWidget;
        if (!w || !w->isVisible())
            return;
        const QString text = captionOf(w);
        if (text == fText && w->size() == fSize)
            return;
        fText = text;
        fSize = w->size();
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
        const QString sheet = w->styleSheet();
        const QString mine = w->property(kOwnSheet).toString();
        if (!sheet.isEmpty() && sheet != mine)
            return;
        if (sheet.isEmpty())
            w->setProperty(kBasePx, QFontInfo(w->font()).pixelSize());
        const int base = w->property(kBasePx).toInt();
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
    bool fPending = false;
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
