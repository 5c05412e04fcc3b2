#pragma once
// The glue to the JPEG encoder (libjpeg) behind TImageCodec's writers: a
// picture compressed into a device in pieces (a print file is never held
// whole), a large one in bands on several threads whose JPEGs are joined
// into one at their restart markers, and a picture given as its stored
// planes (luma and two colour planes at half size) written as it is.
// Failures are raised as the codec raises them (Exception, EImgTooBig,
// ECancel); a failed write of the device is told through writeFailed.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace JpegEncode {

// Rows [y0, y0 + rows) of a picture as a surface (scratch may hold them).
using TBandSource = std::function<QImage(int y0, int rows, QImage& scratch)>;
// The same with the band compressed by the source itself: the JPEG of rows
// [y0, y0 + rows), its scan restarting every `interval` MCUs.
using TBandEncode = std::function<QByteArray(int y0, int rows, unsigned interval, QImage& scratch)>;

// The planes of a picture as stored: luma, then the blue and red colour
// differences at half size both ways.
struct JpegPlanes {
    const QImage* plane[3];
};

// The rows of a band (a whole number of 4:2:0 MCU rows).
inline constexpr int kBandRows = 64;
// Whether a picture of that size is compressed in bands on several threads.
bool bandedEncodingFits(QSize size);
// Encodes the surface into the device.
void encodeJpegTo(const QImage& surface, int quality, int dpi, QIODevice& device, bool& writeFailed);
// A picture of that size compressed band by band from bandOf.
void encodeJpegBands(QSize size, const TBandSource& bandOf, int quality, int dpi, QIODevice& device,
                     bool& writeFailed);
// The same from bands the source compresses itself.
void encodeJpegBandsWith(QSize size, const TBandEncode& encode, QIODevice& device, bool& writeFailed);
// Rows [y0, y0 + rows) of the planes as a JPEG of their own.
QByteArray encodeJpegPlanesBand(const JpegPlanes& planes, int y0, int rows, int quality, int dpi, unsigned interval);

} // namespace JpegEncode
