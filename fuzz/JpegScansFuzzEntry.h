#pragma once
// The one entry of the progressive-JPEG eighth fuzz target, shared by the
// libFuzzer program and the tests, with the decoder's own reading it is
// held against.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// The decoder's own eighth of a JPEG in memory, and whether it finds the
// file broken as the kiosk's codec counts it: an error, or data that ends
// early (at the file's end or at a marker). exact: the decoder made every
// pixel from its block's DC alone (no colour plane enlarged by its
// transform), so that the DC reader's pixels must be the same bytes. grey
// and ycc: how it takes the samples. The decoder keeps the limits the
// kiosk's codec gives it (TJpegLimits); refusal says which one it passed
// (empty when none).
struct TJpegDecoderEighth {
    QImage eighth;
    bool broken = false;
    QString refusal;
    // The decode came close to a limit (see JpegNearALimit).
    bool nearALimit = false;
    bool exact = false;
    bool grey = false;
    bool ycc = false;
};
TJpegDecoderEighth JpegDecoderEighth(const QByteArray& bytes);

class TJpegLimits;
// Whether the counts of a decode come within reach of a limit: the two
// readers count the coded bytes of a scan each where its own reading of
// the data stops (the decoder reads a few bytes ahead, or stops before the
// bits that pad the data out), so near a limit one may pass it where the
// other does not.
bool JpegNearALimit(const TJpegLimits& limits);
// The limit a refusal names ("over the work limit: ..." -> "work").
QString JpegLimitNamed(const QString& refusal);

struct jpeg_decompress_struct;
// Makes the decoder on a JPEG in memory (its error manager given before)
// and reads its header, set to give the picture at scaleNum / 8 with its
// blocks not smoothed, CMYK as it is and any other in BGRA: the size of
// what it gives is known on return.
void JpegDecoderAtScale(jpeg_decompress_struct& cinfo, const QByteArray& bytes, int scaleNum);
// A row of the decoder's CMYK (as Adobe stores it: inverted inks) turned to
// Format_RGB32 as the codec turns it, the inks scaled by the black; out
// may be the row itself.
void JpegCmykAsRgb32(const uchar* cmyk, uchar* out, size_t width);
// The decoder's own pixels of a JPEG at scaleNum / 8 (JpegDecoderAtScale)
// in Format_RGB32, as the codec turns them; null when the decoder stops on
// an error.
QImage JpegDecoderPixels(const QByteArray& bytes, int scaleNum);

// Whether the rows made from the DC of a picture none of whose AC
// coefficients is coded (TJpegDcRows) are the decoder's own at
// scaleNum / 8, its blocks not smoothed; true for any other picture, one
// the decoder finds broken, or one whose DC lies far past any picture's
// samples (the decoder's pixels then depend on its transforms' form).
bool JpegDcRowsAreTheDecoders(const QByteArray& bytes, int scaleNum);

// Reads the input with the DC reader in the colours the decoder takes, and
// holds it against the decoder: a picture it makes is one the decoder
// finds sound (the same pixels where the decoder uses the DC alone), a cut
// it tells is one the decoder finds broken, a limit it finds passed is the
// one the decoder finds passed (near a limit, either may pass it alone);
// a picture made from its DC alone is the decoder's
// (JpegDcRowsAreTheDecoders). Aborts when that does not hold.
void JpegScansFuzzOneInput(const uint8_t* data, size_t size);
