#pragma once
// How a frame's text is laid out in its box: the frame's picture (page
// previews, the lab's file) is drawn with it, and a view that must show the
// text as it will be printed lays it out the same way.
#include "UTextBloc.h"

#include <QFont>
#include <QTextOption>

class TTextLayout {
public:
    TTextLayout() = delete;

    // The text block's alignments, wrapped at word boundaries, and a word
    // longer than the line broken where the line ends (no letter is ever
    // cut off).
    static QTextOption Option(const TTextBloc& text);

    // The font of a text block drawn at mmPerPx millimetres per pixel
    // (FontSize / mmPerPx pixels).
    static QFont Font(const TTextBloc& text, double mmPerPx);
};
