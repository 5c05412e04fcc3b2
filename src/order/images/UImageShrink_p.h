#pragma once
// Shrinking a decoded picture to the exact size asked of the codec.
//
// The JPEG decoder reduces a picture by eighths while decoding; what is left
// is a shrink by less than half on each side (or any shrink past its largest
// reduction). For the screen it is made by area averaging, as a smooth
// scaling does: each output pixel is the mean of the input pixels it covers,
// each counting for the part of it that lies inside. A shrink by less than
// half (three input pixels at most per output pixel on each side) runs in
// vector instructions. A print is decoded larger (the decoder's block
// reduction leaves texture near the output's pixel size folded back) and
// shrunk with a Lanczos-3 kernel. Either is made on the decoding thread
// alone: a thumbnail or a print is made on a worker of its own, beside
// other workers, and a shrink spread over more threads would only compete
// with them.
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <vector>

namespace ImageShrink {

struct TPlan;
class TRowMaker;
class TFilterRows;

// How the shrink weighs the input pixels of an output pixel.
enum class TShrinkFilter {
    // The area mean: quick, what a picture on the screen needs.
    Area,
    // A Lanczos-3 kernel stretched by the shrink (six input pixels a side
    // for a shrink by two): texture finer than the output's pixels fades to
    // its mean instead of folding back as false patterns (moire, rings),
    // and edges stay sharp. A print's resize. Integer arithmetic: the same
    // bytes on every processor and thread.
    Lanczos3,
};

// The shrink of a picture that arrives row by row (a decoder's rows; 4
// bytes a pixel, every channel averaged alike): only the few input rows that
// the next output rows read are kept, each output row made as soon as its
// input rows are there. The picture is never held whole at its input size.
class TRowShrink {
public:
    // An output picture of `to` in `format` (4 bytes a pixel); IsNull when
    // its memory cannot be had.
    TRowShrink(QSize from, QSize to, QImage::Format format, TShrinkFilter filter = TShrinkFilter::Area);
    ~TRowShrink();
    TRowShrink(const TRowShrink&) = delete;
    TRowShrink& operator=(const TRowShrink&) = delete;

    // A Lanczos-3 resample of a picture of `from` onto the pixel grid of
    // `to`: output pixel (x, y) has its centre at the input point origin +
    // (x + 1/2, y + 1/2) * step, in input pixels (pixel j spanning [j, j + 1)):
    // a crop and a scale in one pass, at exact fractional offsets. Input
    // pixels past an edge count as the edge pixel.
    TRowShrink(QSize from, QSize to, QImage::Format format, QPointF origin, QSizeF step);

    bool IsNull() const { return fOut.isNull(); }
    // A Lanczos-3 shrink of which only output rows first..last are wanted
    // (a print that shows part of the picture): the input rows before
    // FirstInputRow() are not needed (ignored when fed), the last wanted
    // row is made with input row LastInputRow(), and the other output rows
    // are undefined.
    void LimitRows(int first, int last);
    int FirstInputRow() const;
    int LastInputRow() const;
    // Where input row y is to be written; rows come in order, each once.
    uchar* InputRow(int y);
    // Input row y is written: the output rows it completes are made.
    void InputRowDone(int y);
    // The output once the last input row is done (null before).
    QImage TakeResult();

private:
    std::unique_ptr<TPlan> fPlan;
    QImage fOut;
    int fRingRows;
    size_t fRowBytes;
    std::vector<uchar> fRing;
    std::unique_ptr<TRowMaker> fMaker;
    std::unique_ptr<TFilterRows> fFilter;
    int fNext = 0;
    int fEnd = 0; // the output row after the last wanted
};

class TPlaneFilter;

// The Lanczos-3 resample of one plane of samples (a JPEG's luma or one of
// its chroma planes, 1 byte a sample) onto a pixel grid, as the grid form
// of TRowShrink: output sample (x, y) centred on the input point origin +
// (x + 1/2, y + 1/2) * step, input samples past an edge counting as the
// edge's. The rows arrive in order, up to rowsAtOnce of them written before
// they are told done (a decoder's block row). Each output row is filtered
// down from the kept input rows first, then across: the across pass, the
// dearer per sample, runs only on the output's rows. Integer arithmetic:
// the same bytes on every processor and thread.
class TPlaneOntoGrid {
public:
    TPlaneOntoGrid(QSize from, QSize to, QPointF origin, QSizeF step, int rowsAtOnce);
    ~TPlaneOntoGrid();
    TPlaneOntoGrid(const TPlaneOntoGrid&) = delete;
    TPlaneOntoGrid& operator=(const TPlaneOntoGrid&) = delete;

    // IsNull when the output's memory cannot be had.
    bool IsNull() const { return fOut.isNull(); }
    // The input rows the output reads: rows before the first are not
    // needed (ignored when fed), the last output row is made with the last.
    int FirstInputRow() const;
    int LastInputRow() const;
    // Where input row y is written (from.width() samples; any row, in order).
    uchar* InputRow(int y);
    // Input rows up to y are written: the output rows they complete are made.
    void InputRowsDone(int y);
    // The output (Format_Grayscale8) once the last input row is done.
    QImage TakeResult();

private:
    std::unique_ptr<TPlaneFilter> fFilter;
    QImage fOut;
    int fNext = 0;
};

} // namespace ImageShrink
