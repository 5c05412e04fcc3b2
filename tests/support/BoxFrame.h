#pragma once
// Finds the visible drop-down boxes of a window whose frame is not whole: a
// box's frame reads the same at its right edge, where its drop-down button
// sits, as at its left edge. A button drawn over the frame (a sunken
// platform button in a rounded box, a frame cut at a corner) breaks that.
//
//   const QStringList broken = testsupport::boxFrameProblems(&window);
//   EXPECT_TRUE(broken.isEmpty()) << broken.join('\n').toStdString();
//
// boxTextProblems finds the visible drop-down boxes whose chosen entry is
// wider than the room the box gives it beside its button.
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace testsupport {

inline QStringList boxFrameProblems(QWidget* root)
{
    // The frame's band: its border and the first pixel inside it, where a
    // button drawn over the frame shows; the box's text keeps out of it.
    constexpr int kBand = 3;
    // Anti-aliased corners may differ a little between the two sides.
    constexpr int kTolerance = 60;
    QStringList out;
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        if (!box->isVisible() || box->width() < 4 * kBand || box->height() < 4 * kBand)
            continue;
        const QImage img = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = img.width();
        const int h = img.height();
        int worst = 0;
        QPoint at;
        for (int y = 0; y < h; ++y) {
            const bool row = y < kBand || y >= h - kBand;
            for (int x = 0; x < (row ? w / 2 : kBand); ++x) {
                const QRgb a = img.pixel(x, y);
                const QRgb b = img.pixel(w - 1 - x, y);
                const int d = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b)) });
                if (d > worst) {
                    worst = d;
                    at = QPoint(w - 1 - x, y);
                }
            }
        }
        if (worst > kTolerance) {
            QString path = box->objectName();
            for (const QWidget* p = box->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
                if (!p->objectName().isEmpty())
                    path.prepend(p->objectName() + QLatin1Char('/'));
            out << QStringLiteral("%1: its frame is broken at %2,%3 of %4x%5 (differs by %6 from its left side)")
                       .arg(path)
                       .arg(at.x())
                       .arg(at.y())
                       .arg(w)
                       .arg(h)
                       .arg(worst);
        }
    }
    return out;
}

inline QStringList boxTextProblems(QWidget* root)
{
    QStringList out;
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        if (!box->isVisible() || box->currentText().isEmpty())
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = box->isEditable();
        opt.currentText = box->currentText();
        const QRect room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        const int need = QFontMetrics(box->font()).horizontalAdvance(box->currentText());
        if (need > room.width() + 1)
            out << QStringLiteral("%1: \"%2\" needs %3, has %4").arg(box->objectName(), box->currentText()).arg(need).arg(room.width());
    }
    return out;
}

} // namespace testsupport
