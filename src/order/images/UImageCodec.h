#pragma once
// Picture codecs for pixel surfaces: reading a picture file into a straight
// 4-byte surface and writing a surface as JPEG (with a quality and a
// resolution) or PNG.
//
// JPEG goes through libjpeg directly: it decodes straight into the surface's
// rows, reduces large pictures while decoding, and tells a truncated or
// damaged file from a sound one (the generic reader would hand back a picture
// filled with grey); large pictures are compressed in bands on several
// threads. A progressive JPEG's thumbnail at an eighth of its size is read
// without libjpeg's store of every coefficient (see UJpegScansEighth_p.h). Other formats go through QImageReader, whose allocation limit is
// set to the same bound.
//
// Files are opened as outside input (TBoundedFile): only a regular file, of a
// bounded size, read before a deadline, in pieces. Before a decoder is
// given a file, its structure is held against what its header announces
// (ImageHeaders): a header that announces more than the file can hold is
// refused before anything is allocated for it.
//
// Every failure is an exception that names the file: `EImgTooBig` when the
// picture would need more memory than the bound, `ECancel` when the running
// task is to stop, `EScansPutOff` when a thread that gives way meets a
// picture in several scans while another such decode runs, `Exception` for an
// unknown format, a truncated or damaged file or a failed write.
#include "UAppExceptions.h"
#include "UJpegPicture.h"
#include "UPictureLimits.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class TImageCodec {
public:
    TImageCodec() = delete;

    // The bounds of every decode (see UPictureLimits.h) and of the JPEG
    // decoder's work memory (see UJpegPicture.h).
    static constexpr int AllocationLimitMb = PictureLimits::AllocationLimitMb;
    static constexpr qint64 MaxDeclaredPixels = PictureLimits::MaxDeclaredPixels;
    static constexpr qint64 JpegWorkMemoryBytes = JpegDecode::WorkMemoryBytes;
    static constexpr qint64 JpegLargeWorkBudgetBytes = JpegDecode::LargeWorkBudgetBytes;

    // A JPEG in several scans (progressive, or one scan per colour) holds
    // the coefficients of the whole picture while it is decoded, whatever
    // the size asked for (72 MiB for 24 megapixels), but for a progressive
    // one decoded at an eighth of its size (a thumbnail): that is made from
    // its DC coefficients alone (TJpegScansEighth), a few MiB, and is never
    // put off. A thread that gives
    // way (work beside the customer that nobody waits for) decodes such a
    // picture only when no other such decode runs in the kiosk, and gets
    // EScansPutOff otherwise, before anything is allocated: a few of them
    // side by side would hold several times that memory. Set per thread.
    static void SetGivingWayToScans(bool giveWay);
    // Whether a decode of a picture in several scans runs now, on any
    // thread.
    static bool ScansDecodeRunning();

    // Sets QImageReader's process-wide allocation limit to AllocationLimitMb
    // (once; every load calls it).
    static void InstallAllocationLimit();

    // Pixel size read from the header, without decoding.
    static QSize ReadImageSize(const QString& path);
    // The size ReadImageSize answers for a JPEG file of fileBytes whose
    // header (its bytes through the header of its first scan, or the whole
    // file) is already in memory; invalid where ReadImageSize would raise.
    static QSize JpegHeaderSize(const QByteArray& header, qint64 fileBytes);

    // Decodes the picture; with a box (maxWidth and maxHeight above 0) the
    // result is no larger than the box, keeping the picture's ratio. The
    // surface is Format_ARGB32 for pictures with transparency and
    // Format_RGB32 (alpha byte 255) for opaque ones.
    static QImage LoadFromFile(const QString& path, int maxWidth = 0, int maxHeight = 0);

    // A small picture held in memory (the thumbnail a camera stores in its
    // Exif block, the one a phone hands over): decoded when it is a raster
    // picture whose header holds against its bytes and announces at most
    // maxSide pixels a side; a null image otherwise (not a picture, a
    // drawing, a header that lies, a larger picture, a JPEG over one of the
    // limits every JPEG decode keeps). A JPEG is decoded as a file is, with
    // its limits, the running task's stop and a deadline (ECancel when the
    // task is to stop, ETaskRetry when it is put off); label names it in
    // the log (the picture it belongs to).
    static QImage DecodeSmallPicture(const QByteArray& bytes, int maxSide, const QString& label = QString());

    // Which part of a picture of that size (the size LoadFromFile gives for
    // the box) is needed; an empty rectangle means the whole picture.
    using TPartOf = TPicturePart;
    // As LoadFromFile, for a user that reads only a part of the picture (a
    // print that shows a crop of the photo), and reduced as a print needs
    // it: a JPEG is decoded at a size that leaves a shrink by at least two
    // (or whole), then shrunk with a Lanczos-3 kernel, so that fine texture
    // prints as its mean instead of false patterns. The surface has the
    // picture's whole size, and decoded is the rectangle in it that holds
    // the picture's pixels (those LoadFromFile gives there when the decoder
    // gives the wanted size itself); the pixels outside
    // it are undefined and never to be read. A JPEG that the decoder gives
    // at the wanted size (whole, or by an exact reduction) is decoded only
    // around the part (its columns and a block to each side, its rows and
    // two block rows above): the rows further away are never decoded nor
    // touched, and the file is not read past the part's last row; decoded
    // is then the part asked for. A JPEG shrunk after decoding gives the
    // part's rows across the whole width (decoded is that band), from the
    // rows the kernel reads for them: the file is not read past them. Other
    // pictures are decoded whole (decoded is then the whole picture).
    //
    // A large baseline JPEG with restart markers (LoadFromFile's too) is
    // decoded in row ranges on several threads, each started at a marker.
    static QImage LoadPartFromFile(const QString& path, int maxWidth, int maxHeight, const TPartOf& partOf,
                                   QRect& decoded);

    // Where a print's pixels lie on its picture, and a print's frame on
    // that grid (see UJpegPicture.h).
    using TPixelGrid = ::TPixelGrid;
    using TGridFrame = ::TGridFrame;
    // The picture resampled straight onto a print's pixel grid: the crop and
    // the scale in one pass of a Lanczos-3 kernel, at the grid's exact
    // fractional offsets, so that no second resampling follows (the grid's
    // size, the same bytes on every thread; a JPEG stored as luma and colour
    // planes in sRGB (no colour profile, or an sRGB one) as its three
    // planes, any other picture as Format_RGB32 pixels, see TGridFrame). A
    // JPEG is decoded at the largest reduction that leaves a shrink by two
    // or more to the kernel (or whole), row by row, only the rows and the
    // file's part the grid reads, never held whole; other pictures are
    // decoded whole first.
    // Points of the grid past the picture's edges take the edge's pixels.
    static TGridFrame LoadOntoGrid(const QString& path, const TPixelGrid& grid);

    // Writes the surface: JPEG for ".jpg" and ".jpeg" (quality 1..100, dpi
    // written into the JFIF header when above 0), PNG for ".png" (quality
    // ignored). The file is written to a temporary file and renamed into
    // place.
    static void SaveToFile(const QImage& surface, const QString& path, int quality, int dpi = 0);

    // Whether SaveToFile writes a file of that name as JPEG (".jpg", ".jpeg").
    static bool IsJpegFileName(const QString& path);

    // JPEG bytes of the surface (quality 1..100, dpi when above 0).
    static QByteArray EncodeJpeg(const QImage& surface, int quality, int dpi = 0);

    // A picture that need not be held whole (a print) is made band by band:
    // fill(y0, band) draws the picture's rows from y0 on into band, an
    // uninitialised Format_RGB32 surface of the picture's width and at most
    // a few hundred rows. fill is called on several threads at once, each
    // with a band of its own.
    using TBandFill = std::function<void(int y0, QImage& band)>;
    // Writes such a picture as a JPEG file (quality and dpi as SaveToFile),
    // through a temporary file renamed into place.
    static void SaveBandsToFile(QSize size, const TBandFill& fill, const QString& path, int quality, int dpi = 0);
    // Writes a JPEG file (quality and dpi as SaveToFile, the same sampling:
    // colour at half size each way) from its luma and its two half-size
    // colour-difference planes (Format_Grayscale8, as TGridFrame's, in the
    // file's orientation), with no colour conversion; large ones in bands
    // on several threads, as SaveBandsToFile.
    static void SavePlanesToFile(const QImage& luma, const QImage& blue, const QImage& red, const QString& path,
                                 int quality, int dpi = 0);

    // The masks ("*.jpg") of the pictures the program can open: one per
    // format that the installed image plug-ins read (readable). The raw
    // camera formats are looked for first, in a fixed order, and each is
    // logged as installed or not: a kiosk whose system has a raw plug-in
    // takes camera files, one without shows them to nobody.
    static QStringList SupportedMasks(const QList<QByteArray>& readable);
    static QStringList SupportedMasks();

private:
    static QImage load(const QString& path, int maxWidth, int maxHeight, const TPartOf* partOf, QRect& decoded,
                       const TPixelGrid* grid = nullptr, TGridFrame* planes = nullptr);
};
