#pragma once
// Finds the visible buttons and labels of a window whose text does not fit:
// wider or taller than the space the widget gives it, or cut by a parent
// that does not show the whole widget. What a customer would read as
// "Complete Boo" or half a line.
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
#include <QSet>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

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

inline void labelCheck(QLabel* l, QStringList& out)
{
    if (l->text().trimmed().isEmpty() || (l->pixmap().isNull() == false) || l->movie())
        return;
    const int m = l->margin();
    QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
    const bool rich = l->textFormat() == Qt::RichText
        || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    const QSize need = textNeed(l->font(), l->fontMetrics(), l->text(), rich, l->wordWrap() ? cr.width() : 0,
                                int(l->alignment()) | Qt::TextShowMnemonic);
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
    const QRect text = QStyle::alignedRect(l->layoutDirection(), l->alignment(), need.boundedTo(cr.size()), cr);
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

inline void buttonCheck(QAbstractButton* b, QStringList& out)
{
    const QString text = b->text();
    if (text.trimmed().isEmpty())
        return;
    // A caption shown by a label of the button's own is that label's matter.
    for (QLabel* part : b->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (part->text() == text)
            return;
    QRect contents;
    QSize need = b->fontMetrics().size(Qt::TextShowMnemonic, text);
    if (auto* push = qobject_cast<QPushButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = text;
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        if (!push->icon().isNull())
            need.rwidth() += push->iconSize().width() + 4;
    } else if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        contents = b->style()->subElementRect(qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                                                                            : QStyle::SE_RadioButtonContents,
                                              &opt, b);
    } else if (qobject_cast<QToolButton*>(b)) {
        const QSize hint = b->sizeHint();
        if (hint.width() > b->width() + 1 || hint.height() > b->height() + 1)
            out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                       .arg(widgetPath(b), text.left(60))
                       .arg(hint.width())
                       .arg(hint.height())
                       .arg(b->width())
                       .arg(b->height());
        return;
    } else {
        return;
    }
    if (need.width() > contents.width() + 1 || need.height() > contents.height() + 1) {
        out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                   .arg(widgetPath(b), text.left(60))
                   .arg(need.width())
                   .arg(need.height())
                   .arg(contents.width())
                   .arg(contents.height());
        return;
    }
    const QRect textRect = QStyle::alignedRect(b->layoutDirection(), Qt::AlignCenter, need, contents);
    if (!shownRect(b).contains(textRect.adjusted(1, 1, -1, -1)))
        out << QStringLiteral("%1: \"%2\" is cut by its parent").arg(widgetPath(b), text.left(60));
}

} // namespace textfit_detail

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

// The visible buttons and labels below root whose text does not fit, one
// line each (empty when every text fits).
inline QStringList textFitProblems(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && l->width() > 0 && l->height() > 0)
            textfit_detail::labelCheck(l, out);
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->width() > 0 && b->height() > 0)
            textfit_detail::buttonCheck(b, out);
    return out;
}

} // namespace testsupport
