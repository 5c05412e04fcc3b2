#pragma once
// Finds the visible buttons and labels of a window whose text does not fit:
// wider or taller than the space the widget gives it, cut by a parent that
// does not show the whole widget, or drawn over by the text of a sibling.
// What a customer would read as "Complete Boo", half a line, or two captions
// on top of each other.
//
//   const QStringList cut = testsupport::textFitProblems(&window);
//   EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
//
// Buttons whose caption is shown by a label of their own (the tiles) are
// judged by that label. Widgets that draw their text themselves are outside
// its reach.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QGlyphRun>
#include <QLayout>
#include <QSet>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

namespace testsupport {

namespace textfit_detail {

// A widget's path of object names, for the report.
inline QString widgetPath(const QWidget* w)
{
    QStringList names;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            names.prepend(p->objectName());
    return names.join(QLatin1Char('/')) + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className())
        + QLatin1Char(')');
}

// The part of a widget's rectangle (its own coordinates) that its parents
// leave visible. A scroll area's view is no cut: the customer scrolls.
inline QRect shownRect(const QWidget* w)
{
    QRect r = w->rect();
    QPoint offset(0, 0);
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        const QWidget* parent = p->parentWidget();
        if (!parent || qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
            break;
        // Parent rectangle in the widget's own coordinates.
        r &= parent->rect().translated(-offset);
    }
    return r;
}

// The size a text needs in a font, on one line per line break or wrapped at
// wrapWidth (<= 0: no wrapping).
inline QSize textNeed(const QFont& font, const QFontMetrics& fm, const QString& text, bool rich, int wrapWidth,
                      int flags)
{
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (wrapWidth > 0)
            doc.setTextWidth(wrapWidth);
        return QSize(int(std::ceil(wrapWidth > 0 ? std::min<qreal>(doc.idealWidth(), wrapWidth) : doc.idealWidth())),
                     int(std::ceil(doc.size().height())));
    }
    if (wrapWidth > 0)
        return fm.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), flags | Qt::TextWordWrap, text).size();
    return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), flags, text).size();
}

// Whether the label draws a text (not a picture, a movie or nothing).
inline bool labelHasText(const QLabel* l)
{
    return !l->text().trimmed().isEmpty() && l->pixmap().isNull() && !l->movie();
}

inline bool labelIsRich(const QLabel* l)
{
    return l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

// The rectangle the label's text takes, placed as the label aligns it, in
// the label's coordinates, and the size the text needs.
inline QRect labelTextRect(const QLabel* l, QSize* needOut = nullptr)
{
    const int m = l->margin();
    const QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
    const QSize need = textNeed(l->font(), l->fontMetrics(), l->text(), labelIsRich(l), l->wordWrap() ? cr.width() : 0,
                                int(l->alignment()) | Qt::TextShowMnemonic);
    if (needOut)
        *needOut = need;
    return QStyle::alignedRect(l->layoutDirection(), l->alignment(), need.boundedTo(cr.size()), cr);
}

inline void labelCheck(QLabel* l, QStringList& out)
{
    if (!labelHasText(l))
        return;
    const int m = l->margin();
    const QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
    QSize need;
    const QRect text = labelTextRect(l, &need);
    // One pixel of rounding either way.
    if (need.width() > cr.width() + 1 || need.height() > cr.height() + 1) {
        out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                   .arg(widgetPath(l), l->text().left(60))
                   .arg(need.width())
                   .arg(need.height())
                   .arg(cr.width())
                   .arg(cr.height());
        return;
    }
    // The text's own rectangle, placed as the label aligns it, must be shown.
    const QRect shown = shownRect(l);
    if (!shown.contains(text.adjusted(1, 1, -1, -1)))
        out << QStringLiteral("%1: \"%2\" is cut by its parent (text %3,%4 %5x%6, shown %7,%8 %9x%10)")
                   .arg(widgetPath(l), l->text().left(60))
                   .arg(text.x())
                   .arg(text.y())
                   .arg(text.width())
                   .arg(text.height())
                   .arg(shown.x())
                   .arg(shown.y())
                   .arg(shown.width())
                   .arg(shown.height());
}

// A button's own caption: whether it draws one (a caption shown by a label
// of the button's own is that label's matter), the size it needs, the room
// the button gives it and the rectangle it takes there, in the button's
// coordinates. A tool button lays its caption out itself: its room is the
// button, judged by its size hint.
struct ButtonCaption {
    bool drawn = false;
    bool tool = false;
    QSize need;
    QRect contents;
    QRect text;
};

inline ButtonCaption buttonCaption(const QAbstractButton* b)
{
    ButtonCaption c;
    const QString text = b->text();
    if (text.trimmed().isEmpty())
        return c;
    for (QLabel* part : b->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (part->text() == text)
            return c;
    c.need = b->fontMetrics().size(Qt::TextShowMnemonic, text);
    Qt::Alignment align = Qt::AlignCenter;
    if (auto* push = qobject_cast<const QPushButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = text;
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        c.contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        if (!push->icon().isNull())
            c.need.rwidth() += push->iconSize().width() + 4;
    } else if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        c.contents = b->style()->subElementRect(qobject_cast<const QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                                                                  : QStyle::SE_RadioButtonContents,
                                                &opt, b);
        align = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (qobject_cast<const QToolButton*>(b)) {
        c.tool = true;
        c.need = b->sizeHint();
        c.contents = b->rect();
        c.text = b->rect().adjusted(2, 2, -2, -2);
        c.drawn = true;
        return c;
    } else {
        return c;
    }
    c.text = QStyle::alignedRect(b->layoutDirection(), align, c.need.boundedTo(c.contents.size()), c.contents);
    c.drawn = true;
    return c;
}

inline void buttonCheck(QAbstractButton* b, QStringList& out)
{
    const ButtonCaption c = buttonCaption(b);
    if (!c.drawn)
        return;
    if (c.need.width() > c.contents.width() + 1 || c.need.height() > c.contents.height() + 1) {
        out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                   .arg(widgetPath(b), b->text().left(60))
                   .arg(c.need.width())
                   .arg(c.need.height())
                   .arg(c.contents.width())
                   .arg(c.contents.height());
        return;
    }
    if (!c.tool && !shownRect(b).contains(c.text.adjusted(1, 1, -1, -1)))
        out << QStringLiteral("%1: \"%2\" is cut by its parent").arg(widgetPath(b), b->text().left(60));
}

// The part of a widget's rectangle that the customer sees: every parent up
// to root clips it, a scroll area's view too. In root's coordinates.
inline QRect seenRect(const QWidget* w, const QWidget* root)
{
    QRect r = w->rect().translated(w->mapTo(root, QPoint(0, 0)));
    for (const QWidget* p = w->parentWidget(); p && p != root && !p->isWindow(); p = p->parentWidget())
        r &= p->rect().translated(p->mapTo(root, QPoint(0, 0)));
    return r;
}

// The child of `ancestor` on the way up from w.
inline const QWidget* branchOf(const QWidget* w, const QWidget* ancestor)
{
    while (w && w->parentWidget() != ancestor)
        w = w->parentWidget();
    return w;
}

// Whether the caption of a or b that lies lower is covered whole by the
// other's branch, a layer of its own laid over it (a popup's panel over the
// screen): what lies under it is covered, not crowded. aRect and bRect are
// the captions' rectangles in root's coordinates.
inline bool coveredByLayer(const QWidget* a, const QRect& aRect, const QWidget* b, const QRect& bRect,
                           const QWidget* root)
{
    const QWidget* common = a->parentWidget();
    while (common && !common->isAncestorOf(b))
        common = common->parentWidget();
    if (!common)
        return false;
    const QWidget* ba = branchOf(a, common);
    const QWidget* bb = branchOf(b, common);
    if (!ba || !bb || ba == bb)
        return false;
    const QObjectList& order = common->children();
    const bool aHigher = order.indexOf(const_cast<QWidget*>(ba)) > order.indexOf(const_cast<QWidget*>(bb));
    const QWidget* high = aHigher ? ba : bb;
    const QRect& lowCaption = aHigher ? bRect : aRect;
    const bool laidOut = common->layout() && common->layout()->indexOf(const_cast<QWidget*>(high)) >= 0;
    // A layer holds what it shows: a caption placed over another is no layer.
    const bool holder = high != a && high != b;
    return !laidOut && holder && high->rect().translated(high->mapTo(root, QPoint(0, 0))).contains(lowCaption);
}

} // namespace textfit_detail

// The visible captions below root (labels, buttons, tiles) whose text
// rectangle runs into another one's: two captions drawn over each other. A
// widget and the caption inside it, and a screen under a popup's layer, are
// no such pair. One line per pair.
inline QStringList textOverlapProblems(QWidget* root)
{
    struct Caption {
        QWidget* widget;
        QString text;
        QRect rect; // in root's coordinates, what the customer sees of it
    };
    std::vector<Caption> captions;
    auto add = [&](QWidget* w, const QString& text, const QRect& own) {
        const QRect seen = own.translated(w->mapTo(root, QPoint(0, 0))) & textfit_detail::seenRect(w, root);
        if (!seen.isEmpty())
            captions.push_back({ w, text, seen });
    };
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && l->width() > 0 && l->height() > 0 && textfit_detail::labelHasText(l))
            add(l, l->text(), textfit_detail::labelTextRect(l) & l->rect());
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->width() > 0 && b->height() > 0)
            if (const auto c = textfit_detail::buttonCaption(b); c.drawn)
                add(b, b->text(), c.text & b->rect());
    QStringList out;
    for (size_t i = 0; i < captions.size(); ++i)
        for (size_t j = i + 1; j < captions.size(); ++j) {
            const Caption& a = captions[i];
            const Caption& b = captions[j];
            const QRect both = a.rect & b.rect;
            // Two pixels of a line's leading either way.
            if (both.width() <= 2 || both.height() <= 2)
                continue;
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)
                || textfit_detail::coveredByLayer(a.widget, a.rect, b.widget, b.rect, root))
                continue;
            out << QStringLiteral("%1: \"%2\" runs into %3: \"%4\" (%5x%6 at %7,%8)")
                       .arg(textfit_detail::widgetPath(a.widget), a.text.left(60),
                            textfit_detail::widgetPath(b.widget), b.text.left(60))
                       .arg(both.width())
                       .arg(both.height())
                       .arg(both.x())
                       .arg(both.y());
        }
    return out;
}

// The characters of text that neither font nor any of its fallbacks can draw
// (the customer sees an empty box), each once. Spaces, controls and
// invisible format characters draw nothing and are left out.
inline QString missingGlyphs(const QFont& font, const QString& text)
{
    static QHash<QString, QSet<char32_t>> known; // font key -> characters it draws
    QSet<char32_t>& drawn = known[font.key()];
    QString out;
    QSet<char32_t> told;
    for (const char32_t c : text.toUcs4()) {
        if (drawn.contains(c) || told.contains(c))
            continue;
        const QChar::Category cat = QChar::category(c);
        if (QChar::isSpace(c) || cat == QChar::Other_Control || cat == QChar::Other_Format)
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        QTextLayout layout(one, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool ok = true;
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 g : run.glyphIndexes())
                ok = ok && g != 0;
        if (ok) {
            drawn.insert(c);
        } else {
            told.insert(c);
            out += one;
        }
    }
    return out;
}

// The visible buttons and labels below root showing a character their font
// cannot draw, one line each.
inline QStringList glyphProblems(QWidget* root)
{
    QStringList out;
    auto check = [&](QWidget* w, const QString& text) {
        if (const QString missing = missingGlyphs(w->font(), text); !missing.isEmpty())
            out << QStringLiteral("%1: \"%2\" has no glyph for \"%3\"")
                       .arg(textfit_detail::widgetPath(w), text.left(60), missing);
    };
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            check(l, Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text());
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            check(b, b->text());
    return out;
}

// The visible buttons and labels below root whose text does not fit or runs
// into another one's, one line each (empty when every text fits).
inline QStringList textFitProblems(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && l->width() > 0 && l->height() > 0)
            textfit_detail::labelCheck(l, out);
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->width() > 0 && b->height() > 0)
            textfit_detail::buttonCheck(b, out);
    out << textOverlapProblems(root);
    return out;
}

} // namespace testsupport
