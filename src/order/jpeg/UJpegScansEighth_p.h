#pragma once
// A progressive JPEG read at an eighth of its size, without holding its
// coefficients.
//
// The general decoder keeps every coefficient of a picture in several scans
// until its last scan is read (six bytes a pixel: 72 MiB for 24 megapixels),
// whatever size is asked for. At an eighth of the size a pixel is the mean
// of its block, its DC coefficient: the DC values are all that is kept (two
// bytes a block), and to follow the later scans' refinement bits, whether
// each other coefficient is zero (one bit each): under a sixteenth of the
// decoder's memory. Every scan is still decoded through to the end of the
// file, so that a cut file is told as the decoder tells it.
//
// Only the common case is read here: a progressive Huffman-coded frame of
// 8-bit samples in one, three or four colours, every marker where the format puts
// it. Anything else (arithmetic coding, a scan that breaks the progression,
// a bad code, a restart marker out of place) is
// left to the general decoder, which decides what it makes of it; data
// that runs into a marker is a cut, as the decoder's warning makes it for
// the codec. Nothing the decoder refuses is read here
// (a scan naming a colour twice, or in another order than the frame's, is
// its own to refuse), and the decoder's limits are kept alike (TJpegLimits):
// a picture over one is refused here as the decoder refuses it.
//
// The pixels are those the decoder gives at an eighth (JCS_EXT_BGRA): the
// same bytes for grey pictures and colours sampled at full size or halved
// one way. They differ where the decoder enlarges a plane by a scaled
// transform instead of repeating its samples: it picks, for each plane, the
// smallest transform that gives it whole pixels without upsampling, so a
// plane sampled at half size both ways against the largest sampling (the
// colour of a camera's 4:2:0, or luma sampled below its colours) is made
// by a 2 x 2 transform from its four first coefficients, each of its
// block's four pixels a colour of its own. Here those four take the
// block's mean (its DC). On flat or smooth colour the two agree to a
// level or two; across a sharp colour edge inside a block of 16 x 16
// pixels they part by up to 168 levels in a channel, in those pixels
// alone. A thumbnail shows the same picture with its colour edges a pixel
// softer; the picture check's verdict (sound, cut, broken, over a limit)
// never depends on it.
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class TJpegLimits;

class TJpegScansEighth {
public:
    TJpegScansEighth() = delete;

    enum class TOutcome {
        Decoded, // eighth holds the picture
        Cut, // the file, or a scan's data, ends before the picture does (problem says which)
        ReadFailed, // the device failed, or the stop asked (problem says why)
        NotHandled, // left to the general decoder
        OverLimit, // the picture passes a limit (problem says which)
    };
    enum class TColour { Grey, YCbCr, Cmyk };

    // Reads the JPEG on the device from its start (random access): colour
    // is how the decoder takes its samples (one plane of grey, luma and
    // colour differences, or four inks stored inverted as Adobe writes
    // them, turned to RGB as the codec turns the decoder's CMYK rows). eighth becomes a Format_RGB32 picture of
    // ceil(width / 8) x ceil(height / 8) pixels. The caller has held the
    // header's size against MaxDeclaredPixels and the file's length. The
    // limits are those the decoder keeps (TJpegLimits), counted afresh
    // here; without them, those of the device's size, never stopped.
    // With shrunkTo no larger than the eighth either way, eighth is that
    // eighth shrunk to shrunkTo by the codec's row shrink (the same pixels
    // as ImageShrink::TRowShrink over the whole eighth), its rows shrunk as
    // they are made: the eighth is never held whole.
    static TOutcome Read(QIODevice& in, TColour colour, QImage& eighth, QString& problem,
                         TJpegLimits* limits = nullptr, QSize shrunkTo = QSize());

    // The DC of every block of each colour, in the frame's order: each
    // block's whole content when no AC coefficient is coded.
    struct TDcPlane {
        // Blocks in a row as held (padded to whole MCUs).
        int cols = 0;
        // The DC quantizer the decoder takes for the colour.
        int quant = 0;
        std::vector<int16_t> dc;
    };
    // Reads the JPEG as Read does, for a picture none of whose AC
    // coefficients is non-zero (a progression that stops after its DC
    // scans, or whose AC scans code nothing but zeros): such a picture is
    // one flat value a block, all its pixels follow from planes. The
    // first non-zero AC coefficient leaves the picture to the decoder
    // (NotHandled), as does anything Read leaves; the limits are counted
    // as Read counts them.
    static TOutcome ReadDc(QIODevice& in, std::vector<TDcPlane>& planes, QString& problem,
                           TJpegLimits* limits = nullptr);
};
