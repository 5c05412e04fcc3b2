#pragma once
// Captions that read in full in every language. German and French run a
// third longer than English and the CJK faces need taller lines, so a
// caption that does not fit the room its screen gives it is set in a
// smaller step of its font (2 px at a time, down to a floor) rather than
// cut. The step is the widget's own style sheet over the application's: the
// sheet's colours, weights and paddings stay as they are.
#include <QFont>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

// The pixel size, from basePx down to minPx in steps of 2, at which text
// fits room: on one line per line break, or word-wrapped at room's width
// when wrap. minPx when none does.
int CaptionFitPixelSize(QFont font, const QString& text, QSize room, bool wrap, int basePx, int minPx);

// Keeps the caption of w (a QLabel's plain text, a QPushButton's caption)
// fitting the room its layout gives it, re-fitted whenever its size or text
// changes. A widget with a style sheet of its own is left alone.
void CaptionFitKeep(QWidget* w, int minPx = 11);

// Keeps the captions of the buttons in row (a bar whose layout shares its
// width among them) in one step of their font: the largest at which every
// visible caption fits its button beside the others, each button given at
// least the width its caption then needs. Re-fitted whenever the row's size
// or a button's caption or visibility changes. A button with a style sheet
// of its own is left alone.
void CaptionFitKeepRow(QWidget* row, int minPx = 11);

// Keeps the labels that labels() lists (parts of owner, each given its room
// by its own layout) in one step of their font: the largest at which every
// visible one fits its room, so that names side by side read alike.
// Re-fitted whenever owner's size, its children, or a label's size or text
// changes. A label with a style sheet of its own is left alone.
void CaptionFitKeepTogether(QWidget* owner, std::function<std::vector<QLabel*>()> labels, int minPx = 11);
