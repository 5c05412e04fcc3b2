#pragma once
// What the JPEG module is asked for and gives: the part of a picture a
// print needs, a print's pixel grid on its picture and its frame on that
// grid; the bounds of the decoder's work memory; and the one failure of
// its own besides those every picture decode raises (see UAppExceptions.h).
// The picture codec (TImageCodec) hands these on to its callers.
#include "UAppExceptions.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

// Which part of a picture of that size is needed; an empty rectangle means
// the whole picture.
using TPicturePart = std::function<QRect(QSize size)>;

// Where a print's pixels lie on its picture: the print has `size`
// pixels, and its pixel (x, y) is centred on the picture's point origin
// + (x + 1/2, y + 1/2) * step, in pixels of the full-size picture (pixel
// j spanning [j, j + 1)).
struct TPixelGrid {
    QSize size;
    QPointF origin;
    QSizeF step;
    // The print file holds the grid turned a quarter clockwise (its
    // pixel (X, Y) is the grid's (Y, height - 1 - X)): the colour planes
    // of a JPEG frame are sited for the file's rows and columns.
    bool turned = false;
};
// A print's frame on its grid: its pixels (rgb, Format_RGB32), or, from
// a JPEG stored as cameras store them (luma and two colour-difference
// planes, in sRGB), rgb null and the three planes resampled as they are
// stored (Format_Grayscale8): luma of the grid's size, the two others
// of half its size each way (rounded up), each of their
// samples centred on a square of 2 x 2 pixels of the print file (so of
// the grid turned when it is). Such a frame is written as it is, with
// no colour conversion either way (SavePlanesToFile).
struct TGridFrame {
    QImage rgb;
    QImage luma;
    QImage blue;
    QImage red;
    QSize size() const { return rgb.isNull() ? luma.size() : rgb.size(); }
    bool isNull() const { return rgb.isNull() && luma.isNull(); }
};

// A decode of a picture in several scans refused to a thread that gives way
// while another such decode runs: the caller tries it again later.
class EScansPutOff : public ETaskRetry {
public:
    using ETaskRetry::ETaskRetry;
    KIOSK_EXCEPTION_CLASSNAME(EScansPutOff)
};

namespace JpegDecode {

// Memory the decoder may take for its own work besides the decoded
// picture, for a picture decoded in one scan.
inline constexpr qint64 WorkMemoryBytes = 256ll << 20;
// A progressive JPEG holds every coefficient of the whole picture,
// whatever the size asked for (6 bytes a pixel at full colour resolution):
// its work memory is set from its size, up to about 1.6 GiB for the
// largest picture believed. The decodes that need more than
// WorkMemoryBytes share this much between them; one that would pass it
// waits for the others to end.
inline constexpr qint64 LargeWorkBudgetBytes = 2ll << 30;

} // namespace JpegDecode
