/*
 * Turns an order photo, its effects and its print frame into a bitmap for the screen or a print
 * file. RenderPrepare settles the output size and the quarter turn, stores them in a
 * TImageEffectInfo and returns the photo size worth loading; the same info then goes, with the
 * loaded photo, to Render or RenderToFile, which replay the effects on the real pixels.
 * RenderPictureFileToFile starts from a picture file instead: it resamples straight onto the
 * print's pixels when PrintPhotoGrid finds that possible, and otherwise loads the needed part and
 * calls RenderToFile. Around this stand the rules for naming print files, choosing the raw mode
 * and rating a photo's resolution.
 */
#include "UImageTransfer.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UImageBuffers.h"
#include "UImageCodec.h"
#include "UImageGeometry_p.h"
#include "UThreadCancel.h"
#include "UTools.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

bool isLandscape(QSizeF s)
{
    // A square counts as landscape, so a square photo in a portrait frame is taken as a mismatch.
    return s.width() >= s.height();
}

// The frame is turned when the effects ask for it, inverted when the frame
// may be turned for a photo of the other orientation.
bool frameTurned(const TImageEffects& effects, QSizeF frameMm, QSizeF photoSize, bool imageRotateIfBetter,
                 bool orientationTest)
{
    // The two reasons to turn cancel out: a 150 x 100 frame with a portrait photo is turned, but
    // if the effects already ask for a turn it ends up unturned. A square frame has no other
    // orientation, so only the effects can turn it.
    bool r = effects.RotateFrame();
    if (orientationTest && imageRotateIfBetter && frameMm.width() != frameMm.height()
        && isLandscape(photoSize) != isLandscape(frameMm))
        r = !r;
    return r;
}

// An opaque print written as JPEG is drawn band by band into its file.
bool rendersInBands(const TImageEffectInfo& info, const QString& path)
{
    // Both the choice of a photo part and the choice of a grid ask this same question, so
    // RenderToFile and RenderGridToFile must keep to the band route for the answers to hold.
    return !info.transparencyAllowed && TImageCodec::IsJpegFileName(path);
}

} // namespace

QString OrderBitmapModeName(TOrderBitmapMode mode)
{
    switch (mode) {
    case TOrderBitmapMode::obm_sizeMax:
        return QStringLiteral("obm_sizeMax");
    case TOrderBitmapMode::obm_sizeMaxNoRender:
        return QStringLiteral("obm_sizeMaxNoRender");
    case TOrderBitmapMode::obm_sizeMaxNoRotate:
        return QStringLiteral("obm_sizeMaxNoRotate");
    case TOrderBitmapMode::obm_sizeMinForCrop:
        return QStringLiteral("obm_sizeMinForCrop");
    case TOrderBitmapMode::obm_sizeMaxNoCrop:
        return QStringLiteral("obm_sizeMaxNoCrop");
    }
    // Reached only by a value outside the listed modes; the caller gets a null string, not an
    // exception.
    return QString();
}

// ---------------------------------------------------------------------------
// Print files

bool TImageTransferTools::TransparencyAllowedFor(const QString& sourceFileName)
{
    // Only the text after the last dot counts, whatever its case: "a.b.PNG" allows transparency,
    // "png" without a dot does not.
    const QString ext = QFileInfo(sourceFileName).suffix().toLower();
    return ext == QLatin1String("png") || ext == QLatin1String("gif");
}

QString TImageTransferTools::PrintFileExtension(const QString& sourceFileName, bool bRawFmt,
                                                bool transparencyAllowed)
{
    // A raw print keeps the source's own extension in lower case, and transparencyAllowed plays no
    // part in it. "IMG.TIF" gives ".tif"; a name without an extension falls back to ".jpg".
    if (bRawFmt) {
        const QString ext = QFileInfo(sourceFileName).suffix().toLower();
        return ext.isEmpty() ? QStringLiteral(".jpg") : QLatin1Char('.') + ext;
    }
    return transparencyAllowed ? QStringLiteral(".png") : QStringLiteral(".jpg");
}

// Builds the form that IsPrintFileName recognises, so the two must change together. Quantity 2
// with red eyes, channel 7, 14:05:09.123 and ".jpg" gives "YR_2_140509123_CH007.jpg".
QString TImageTransferTools::PrintFileName(int quantity, bool redEyes, int fileChannel, const QTime& time,
                                           const QString& ext)
{
    QString name;
    if (redEyes)
        name += QStringLiteral("YR_");
    name += QString::number(quantity) + QLatin1Char('_') + time.toString(QStringLiteral("hhmmsszzz"));
    // Channel 0 or below leaves the suffix out. Three digits are a minimum, not a limit: channel
    // 1234 gives "_CH1234", which is why the pattern accepts up to ten digits.
    if (fileChannel > 0)
        name += QStringLiteral("_CH") + QString::asprintf("%03d", fileChannel);
    return name + ext;
}

bool TImageTransferTools::IsPrintFileName(const QString& name)
{
    // Anchored whole: "$" alone would let a final line feed through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:YR_)?[0-9]{1,10}_[0-9]{9}(?:_CH[0-9]{3,10})?\\.[a-z0-9]{1,10}")));
    // The nine digits are hours, minutes, seconds and milliseconds. A negative quantity, an
    // upper-case extension or a missing one does not match.
    return form.match(name).hasMatch();
}

QString TImageTransferTools::PrintFilePathChoose(const QString& folder, int quantity, bool redEyes, int fileChannel,
                                                 const QString& ext, const std::function<QTime()>& clock,
                                                 const TPathTaken& taken)
{
    const QDir dir(folder);
    // The time moves on between attempts; the bound only guards against a
    // clock that stands still.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // The clock is read afresh on each attempt, since the time is the only part of the name
        // that changes. Nothing is created on disk here; the optional taken callback lets the
        // caller rule out paths that have been given away but hold no file yet.
        const QString path = dir.filePath(PrintFileName(quantity, redEyes, fileChannel, clock(), ext));
        if (!QFileInfo::exists(path) && !(taken && taken(path)))
            return path;
        // One millisecond is the finest step of the time in the name, so a shorter wait could
        // produce the same name again.
        QThread::msleep(1);
    }
    throw Exception(QStringLiteral("TImageToTransfer.FTPFilepathGet: no free file name in ") + folder);
}

int TImageTransferTools::PrintFileQuality(int transferChannel, double channelCompressionRate)
{
    // Below channel 1 the rate is ignored. Otherwise it is rounded and held within 1 to 100: 84.6
    // gives 85, 0.2 gives 1 and 250 gives 100.
    if (transferChannel < 1)
        return 90;
    return std::clamp(static_cast<int>(std::nearbyint(channelCompressionRate)), 1, 100);
}

// Decides whether the photo may go out in the raw mode allowed by the caller or must be rendered
// (irm_noop). forceCrop is read and written: effects that need a crop raise it for the caller.
TImgRawMode TImageTransferTools::RawModeChoose(bool& forceCrop, const TImageEffects& effects, bool hasPhoto,
                                               TImgRawMode rawAllowed)
{
    if (forceCrop)
        return TImgRawMode::irm_noop;
    // Tested before hasPhoto, so that forceCrop is raised even when there is no photo yet.
    if (effects.requiresCrop()) {
        forceCrop = true;
        return TImgRawMode::irm_noop;
    }
    if (!hasPhoto || effects.requiresTransfo())
        return TImgRawMode::irm_noop;
    return rawAllowed;
}

void TImageTransferTools::WriteRawAsJpeg(const QString& photoPath, const QString& path)
{
    const QImage photo = TImageCodec::LoadFromFile(photoPath);
    // Checked between the decode and the encode, the two long steps, before anything is written to
    // path.
    ThreadCancel::Check();
    TImageCodec::SaveToFile(photo, path, RawJpegQuality);
}

// ---------------------------------------------------------------------------
// Rendering

QSizeF TImageTransferTools::RenderPrepare(TImageEffectInfo& info, const TImageEffects& effects, QSizeF frameMm,
                                          QSizeF photoSize, bool imageRotateIfBetter, bool transparencyAllowed,
                                          int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode mode,
                                          QSizeF printPixels)
{
    // Fills info for the later Render or RenderToFile, which need the size, the turn and the flags
    // set here. rotate90 is only ever raised in this method, so info must arrive with it false.
    info.transparencyAllowed = transparencyAllowed;
    QSizeF dst;
    // A box width of 0 asks for the print itself at its full printPixels; the box height is then
    // ignored.
    if (bitmapWidthMax == 0) {
        dst = printPixels;
        info.fastRender = false;
    } else {
        // The sign of a box side is dropped: -800 x 600 is handled as 800 x 600.
        dst = QSizeF(std::abs(bitmapWidthMax), std::abs(bitmapHeightMax));
        info.fastRender = mode != TOrderBitmapMode::obm_sizeMaxNoRender;
    }
    // obm_sizeMaxNoRender skips the comparison of orientations, so only the effects' own request
    // can turn the frame there.
    const bool r = frameTurned(effects, frameMm, photoSize, imageRotateIfBetter,
                               mode != TOrderBitmapMode::obm_sizeMaxNoRender);
    if (r) {
        // With rotate90 the frame is composed upright and turned as the last step, so the box is
        // transposed first: 800 x 600 becomes 600 x 800, and the final turn brings it back to the
        // box asked for. The two excluded modes get the turned frame's proportions inside the
        // untransposed box, with no final turn.
        if (mode != TOrderBitmapMode::obm_sizeMaxNoRender && mode != TOrderBitmapMode::obm_sizeMaxNoRotate) {
            info.rotate90 = true;
            dst.transpose();
        }
        dst = imagegeometry::AspectRatioSizeCoerce(dst, frameMm.transposed());
    } else {
        dst = imagegeometry::AspectRatioSizeCoerce(dst, frameMm);
    }
    info.dst = dst;
    // No photo is loaded yet, so the effects are played with the output size standing in as the
    // source size. That is enough to learn how much of the photo they use; Render plays them again
    // with the real size.
    info.src = dst;
    info.frameRectCalc = QRectF();
    effects.play(info);
    return info.RecommandedSourceSize(photoSize);
}

QImage TImageTransferTools::Render(const TImageEffects& effects, TImageEffectInfo& info, QImage photo,
                                   bool photoReadOnly, TOrderBitmapMode mode)
{
    if (photo.isNull())
        throw Exception(QStringLiteral("TImageWithEffects.onAsyncBitmapBuild: image invalid"));
    // Drops what the trial run in RenderPrepare left behind, before the effects are replayed on
    // the real photo. dst and rotate90 must survive the reset, since the steps below still rely on
    // them.
    info.Reset();
    info.src = QSizeF(photo.size());
    bool readOnly = photoReadOnly;
    effects.play(photo, readOnly, info);
    ThreadCancel::Check();

    if (mode == TOrderBitmapMode::obm_sizeMaxNoRender || mode == TOrderBitmapMode::obm_sizeMaxNoCrop) {
        // These modes hand the photo back without drawing a new surface, so a photo still shared
        // with its owner is deep-copied first; otherwise the caller could draw into somebody
        // else's pixels.
        if (readOnly) {
            photo = photo.copy();
            readOnly = false;
        }
        // RenderPrepare never sets rotate90 for obm_sizeMaxNoRender, so of the two modes only this
        // one has a turn to apply.
        if (mode == TOrderBitmapMode::obm_sizeMaxNoCrop && info.rotate90)
            photo = TPrintOrderEffects::Rotate90(photo);
        return photo;
    }
    TPrintOrderEffects::GenerateFinalBitmap(photo, readOnly, info);
    return photo;
}

// Tells which pixels of a photo decoded at loadedSize the print will read, so that the rest need
// not be decoded. A null rectangle means the whole photo is wanted.
QRect TImageTransferTools::PrintPhotoPart(const TImageEffects& effects, const TImageEffectInfo& info,
                                          QSize loadedSize, const QString& path)
{
    if (!rendersInBands(info, path) || loadedSize.isEmpty())
        return QRect();
    // One oil painting anywhere in the list is enough to ask for the whole photo.
    for (const TImageEffectOpItem& op : effects.Operations())
        if (op.OpType == TImageEffectOpType::OilPainting)
            return QRect();
    // Worked on a copy, because the caller still renders with info afterwards.
    TImageEffectInfo placed = info;
    placed.Reset();
    placed.src = QSizeF(loadedSize);
    effects.play(placed);
    return TPrintOrderEffects::FinalBitmapSourceRect(placed);
}

void TImageTransferTools::RenderToFile(const TImageEffects& effects, TImageEffectInfo& info, QImage photo,
                                       bool photoReadOnly, const QString& path, int quality, int dpi, QRect photoPart)
{
    if (photo.isNull())
        throw Exception(QStringLiteral("TImageWithEffects.onAsyncBitmapBuild: image invalid"));
    // The effects write into the part in place, so a read-only photo cannot have one, and a part
    // reaching past the photo would address memory outside its buffer.
    if (!photoPart.isNull() && (photoReadOnly || !photo.rect().contains(photoPart)))
        throw Exception(QStringLiteral("TImageTransferTools.RenderToFile: photo part outside the photo"));
    // A part equal to the whole photo counts as none, so it is accepted for prints that are not
    // drawn in bands too.
    const bool part = !photoPart.isNull() && photoPart != photo.rect();
    if (!rendersInBands(info, path)) {
        if (part)
            throw Exception(QStringLiteral("TImageTransferTools.RenderToFile: a photo part needs a JPEG print"));
        const QImage result = Render(effects, info, std::move(photo), photoReadOnly, TOrderBitmapMode::obm_sizeMax);
        TImageCodec::SaveToFile(result, path, quality, dpi);
        return;
    }
    info.Reset();
    // The whole photo's size is used even when only a part is decoded, so the placement comes out
    // as PrintPhotoPart worked it out.
    info.src = QSizeF(photo.size());
    bool readOnly = photoReadOnly;
    if (part) {
        // The colour effects change the decoded part only, in place: the
        // rest of the photo holds no pixels and is never read.
        const qsizetype bpl = photo.bytesPerLine();
        // Address of the part's first pixel, for 4 bytes a pixel: with 8000 bytes a row, a part at
        // (100, 50) starts 50 * 8000 + 100 * 4 = 400400 bytes in.
        uchar* origin = photo.bits() + qsizetype(photoPart.y()) * bpl + qsizetype(photoPart.x()) * 4;
        // Wraps the photo's memory without owning it: photo must stay alive and undetached while
        // view is used. Passing the photo's row stride makes each row step over the pixels outside
        // the part.
        QImage view(origin, photoPart.width(), photoPart.height(), bpl, photo.format());
        effects.play(view, readOnly, info);
        if (view.constBits() != origin) {
            // An effect made a new surface: its pixels go back into the part.
            view.convertTo(photo.format());
            // Copied row by row because the new surface has a stride of its own.
            for (int y = 0; y < view.height(); ++y)
                std::memcpy(origin + qsizetype(y) * bpl, view.constScanLine(y), size_t(view.width()) * 4);
        }
    } else {
        effects.play(photo, readOnly, info);
    }
    ThreadCancel::Check();
    // Being const, the image cannot detach into a copy while the bands are drawn from it.
    const QImage source = std::move(photo); // only read from here on
    if (info.rotate90)
        LogDebug(QStringLiteral("TPrintOrderEffects.GenerateFinalBitmap.Rotate90: start %1")
                     .arg(TAppTools::AppMemoryUsageStr()));
    // Each call draws only the rows from y0 that fit in band, so the finished print is never held
    // here as one bitmap.
    TImageCodec::SaveBandsToFile(
        TPrintOrderEffects::FinalBitmapSize(info),
        [&](int y0, QImage& band) { TPrintOrderEffects::DrawFinalBand(source, info, y0, band); }, path, quality, dpi);
    if (info.rotate90)
        LogDebug(QStringLiteral("TPrintOrderEffects.GenerateFinalBitmap.Rotate90: end %1")
                     .arg(TAppTools::AppMemoryUsageStr()));
}

namespace {

// Eight rows of 8 bytes (row i in x[i], byte j its column j) transposed in
// place: three rounds of swaps, of 4 x 4, 2 x 2 and single bytes.
inline void transpose8x8(quint64* x)
{
    // Byte j of a row is bits 8j to 8j + 7. Each step swaps the upper half of row i with the lower
    // half of row i + 4 by way of their XOR, needing no second buffer. Followed through all
    // rounds, the byte at row 1, column 6 goes to (5, 2), then (7, 0), then (6, 1), its transposed
    // place.
    for (int i = 0; i < 4; ++i) {
        const quint64 t = ((x[i] >> 32) ^ x[i + 4]) & 0x00000000FFFFFFFFull;
        x[i] ^= t << 32;
        x[i + 4] ^= t;
    }
    // Only the rows whose partner i + 2 lies in the same group of four; rows 2, 3, 6 and 7 are
    // reached as partners.
    for (int i : { 0, 1, 4, 5 }) {
        const quint64 t = ((x[i] >> 16) ^ x[i + 2]) & 0x0000FFFF0000FFFFull;
        x[i] ^= t << 16;
        x[i + 2] ^= t;
    }
    for (int i = 0; i < 8; i += 2) {
        const quint64 t = ((x[i] >> 8) ^ x[i + 1]) & 0x00FF00FF00FF00FFull;
        x[i] ^= t << 8;
        x[i + 1] ^= t;
    }
}

// A plane of samples (Format_Grayscale8) turned a quarter clockwise: sample
// (X, Y) of the result is sample (Y, h - 1 - X) of the plane. Blocks of 8 x
// 8 samples are turned in registers (the plane's rows read from the bottom
// up, then transposed), the plane walked in strips of 8 columns, whose rows
// stay in the cache from one strip to the next.
QImage planeTurnedClockwise(const QImage& plane)
{
    const int w = plane.width();
    const int h = plane.height();
    // Width and height change places: a plane of w x h gives a result h wide and w high.
    QImage turned = TImageBuffers::NewImage(h, w, QImage::Format_Grayscale8);
    if (turned.isNull())
        throw EImgTooBig(QStringLiteral("TImageTransferTools.RenderGridToFile: cannot allocate %1x%2").arg(h).arg(w));
    const uchar* in = plane.constBits();
    const qsizetype inBpl = plane.bytesPerLine();
    uchar* out = turned.bits();
    const qsizetype outBpl = turned.bytesPerLine();
    // The blocks' bytes as little-endian words (else all goes the slow way).
    constexpr bool little = std::endian::native == std::endian::little;
    // The parts covered by whole blocks: 21 columns give 16. On a big-endian processor both are 0
    // and the plain loops below do all the work.
    const int w8 = little ? w / 8 * 8 : 0;
    const int h8 = little ? h / 8 * 8 : 0;
    for (int c0 = 0; c0 < w8; c0 += 8) {
        for (int r0 = 0; r0 < h8; r0 += 8) {
            quint64 x[8];
            // Word j takes plane row r0 + 7 - j, so after the transposition byte j of word i is
            // sample (c0 + i, r0 + 7 - j).
            for (int j = 0; j < 8; ++j)
                std::memcpy(&x[j], in + qsizetype(r0 + 7 - j) * inBpl + c0, 8);
            transpose8x8(x);
            // The top rows of the plane land at the right edge: with h = 20, the block at r0 = 0
            // fills columns 12 to 19 and the one at r0 = 8 fills 4 to 11. Columns 0 to 3 are left
            // for the loop below.
            for (int i = 0; i < 8; ++i)
                std::memcpy(out + qsizetype(c0 + i) * outBpl + (h - 8 - r0), &x[i], 8);
        }
    }
    // The columns past the last whole block, and the rows past it.
    for (int Y = 0; Y < w; ++Y) {
        uchar* o = out + qsizetype(Y) * outBpl;
        // Rows already served by blocks lack only their first h - h8 samples, so the second loop
        // is empty for them; the other rows are filled across their whole width by the two loops
        // together.
        const int firstX = Y < w8 ? h : 0;
        for (int X = 0; X < h - h8; ++X)
            o[X] = in[qsizetype(h - 1 - X) * inBpl + Y];
        for (int X = std::max(firstX, h - h8); X < h; ++X)
            o[X] = in[qsizetype(h - 1 - X) * inBpl + Y];
    }
    return turned;
}

} // namespace

std::optional<TImageCodec::TPixelGrid> TImageTransferTools::PrintPhotoGrid(const TImageEffects& effects,
                                                                            const TImageEffectInfo& info,
                                                                            QSize photoSize, const QString& path)
{
    // Without a value the caller takes the general rendering. Effects that change pixels rule the
    // grid out, since it only moves and scales the photo.
    if (!rendersInBands(info, path) || photoSize.isEmpty() || effects.ChangesPixels())
        return std::nullopt;
    TImageEffectInfo placed = info;
    placed.Reset();
    placed.src = QSizeF(photoSize);
    effects.play(placed);
    // Frame point = matrix(photo point); the grid wants the inverse, which
    // an unturned placement has per axis.
    const QTransform m = TPrintOrderEffects::MatrixCalc(placed);
    // Accepts only a positive scale on each axis with next to no rotation or shear, because a grid
    // holds just one step and one origin per axis. Written as !(x > 0), the test turns away NaN as
    // well.
    if (!(m.m11() > 0) || !(m.m22() > 0) || std::abs(m.m12()) > 1e-9 * m.m11() || std::abs(m.m21()) > 1e-9 * m.m22())
        return std::nullopt;
    // The file has the frame's size rounded to whole pixels: the frame is
    // scaled alike on both axes to cover them, about their common centre
    // (the rounding shared between both edges), so that the photo's points
    // fall where a resampling of the photo to the file's pixels puts them.
    const QSize size(int(std::lround(placed.dst.width())), int(std::lround(placed.dst.height())));
    if (size.isEmpty())
        return std::nullopt;
    const QRectF frame = placed.frameRect();
    // The larger ratio is taken so that neither side falls short: a frame of 1000.4 x 666.6
    // rounded to 1000 x 667 gives 0.9996 and 1.0006, and 1.0006 is used for both axes.
    const double cover = std::max(size.width() / frame.width(), size.height() / frame.height());
    TImageCodec::TPixelGrid grid;
    grid.size = size;
    // The grid's size stays that of the unturned frame; the flag goes along, and RenderGridToFile
    // makes the turn.
    grid.turned = info.rotate90;
    // Photo pixels per file pixel: a matrix scale of 0.25 with cover 1 gives a step of 4.
    grid.step = QSizeF(1 / (cover * m.m11()), 1 / (cover * m.m22()));
    // Maps the frame's centre back into the photo, then goes back half the file's size in steps.
    // With scale 0.25, no offset and a frame from 0 to 1000, the centre is photo point 2000 and
    // the origin 2000 - 500 * 4 = 0.
    grid.origin = QPointF((frame.center().x() - m.dx()) / m.m11() - size.width() / 2.0 * grid.step.width(),
                          (frame.center().y() - m.dy()) / m.m22() - size.height() / 2.0 * grid.step.height());
    // The frame rounded to whole pixels may pass the photo by less than a
    // pixel; a frame the photo leaves uncovered (white margins) is drawn.
    const QRectF covered(grid.origin, QSizeF(size.width() * grid.step.width(), size.height() * grid.step.height()));
    // One photo pixel of overhang is tolerated on each side: an origin at -0.4 passes, one at -1.5
    // sends the print to the general rendering.
    if (!QRectF(QPointF(0, 0), QSizeF(photoSize)).adjusted(-1, -1, 1, 1).contains(covered))
        return std::nullopt;
    return grid;
}

void TImageTransferTools::RenderGridToFile(const TImageEffectInfo& info, const TImageCodec::TGridFrame& grid,
                                           const QString& path, int quality, int dpi)
{
    const QSize size = TPrintOrderEffects::FinalBitmapSize(info);
    // FinalBitmapSize gives the print as written, after the turn; the grid's picture is still
    // unturned, so it is compared with the transposed size.
    const QSize frameSize = info.rotate90 ? size.transposed() : size;
    if (grid.rgb.isNull() && grid.luma.size() == frameSize) {
        // The planes as the file stores them, turned with the frame.
        if (!info.rotate90) {
            TImageCodec::SavePlanesToFile(grid.luma, grid.blue, grid.red, path, quality, dpi);
            return;
        }
        // Each plane is turned by its own width and height, so the chroma planes need not be as
        // large as the luma.
        TImageCodec::SavePlanesToFile(planeTurnedClockwise(grid.luma), planeTurnedClockwise(grid.blue),
                                      planeTurnedClockwise(grid.red), path, quality, dpi);
        return;
    }
    const QImage& frame = grid.rgb;
    // Also catches a result with neither a picture nor a luma plane of the right size, since a
    // null image never has the frame's size.
    if (frame.size() != frameSize || frame.format() != QImage::Format_RGB32)
        throw Exception(QStringLiteral("TImageTransferTools.RenderGridToFile: the picture is not on the print's grid"));
    const int h = frameSize.height();
    const uchar* bits = frame.constBits();
    const qsizetype bpl = frame.bytesPerLine();
    TImageCodec::SaveBandsToFile(
        size,
        [&](int y0, QImage& band) {
            const int rows = band.height();
            if (!info.rotate90) {
                for (int y = 0; y < rows; ++y)
                    std::memcpy(band.scanLine(y), bits + qsizetype(y0 + y) * bpl, size_t(size.width()) * 4);
                return;
            }
            // Turned a quarter clockwise: pixel (X, Y) of the print is pixel
            // (Y, h - 1 - X) of the frame. In tiles of 16 x 16 pixels: a
            // tile's rows and columns are each a cache line.
            uchar* out = band.bits();
            const qsizetype outBpl = band.bytesPerLine();
            constexpr int kTile = 16;
            for (int X0 = 0; X0 < size.width(); X0 += kTile) {
                const int X1 = std::min(size.width(), X0 + kTile);
                for (int t0 = 0; t0 < rows; t0 += kTile) {
                    const int t1 = std::min(rows, t0 + kTile);
                    for (int y = t0; y < t1; ++y) {
                        auto* o = reinterpret_cast<QRgb*>(out + qsizetype(y) * outBpl);
                        // Start of the frame column that becomes print row y0 + y. The print's
                        // width equals h, so X from 0 to h - 1 reads that column from the bottom
                        // row up: with h = 1000, X = 0 reads row 999.
                        const uchar* in = bits + qsizetype(y0 + y) * 4;
                        for (int X = X0; X < X1; ++X)
                            o[X] = *reinterpret_cast<const QRgb*>(in + qsizetype(h - 1 - X) * bpl);
                    }
                }
            }
        },
        path, quality, dpi);
}

// Needs info as RenderPrepare left it, with the size that call returned as sizeWorthLoading. The
// grid is tried first because it resamples the photo once, directly to the print's pixels.
void TImageTransferTools::RenderPictureFileToFile(const TImageEffects& effects, TImageEffectInfo& info,
                                                  QSizeF sizeWorthLoading, const QString& photoPath,
                                                  const QString& path, int quality, int dpi)
{
    const QSize photoSize = TImageCodec::ReadImageSize(photoPath);
    if (const std::optional<TImageCodec::TPixelGrid> grid = PrintPhotoGrid(effects, info, photoSize, path)) {
        RenderGridToFile(info, TImageCodec::LoadOntoGrid(photoPath, *grid), path, quality, dpi);
        return;
    }
    QRect part;
    // The part can be chosen only when the decoded size is known, so the loader asks for it
    // through the callback and hands the choice back in part.
    QImage photo = TImageCodec::LoadPartFromFile(
        photoPath, int(std::lround(sizeWorthLoading.width())), int(std::lround(sizeWorthLoading.height())),
        [&](QSize loaded) { return PrintPhotoPart(effects, info, loaded, path); }, part);
    // The photo was just loaded for this print alone, hence not read-only; RenderToFile would
    // refuse a part otherwise.
    RenderToFile(effects, info, std::move(photo), false, path, quality, dpi, part);
}

// ---------------------------------------------------------------------------
// Resolution and quality

int TImageTransferTools::ImageDPI(const TImageEffects& effects, QSizeF frameMm, QSizeF printPixels, int dpi,
                                  QSizeF photoSize, bool imageRotateIfBetter)
{
    // 0 stands for a resolution that cannot be told, here and when the effects yield no usable
    // source size.
    if (photoSize.width() <= 0 || photoSize.height() <= 0)
        return 0;
    TImageEffectInfo info;
    QSizeF dst = printPixels;
    if (frameTurned(effects, frameMm, photoSize, imageRotateIfBetter, true)) {
        info.rotate90 = true;
        dst.transpose();
    }
    // The same trial run as in RenderPrepare, with the print's full size standing in for the
    // photo.
    info.dst = dst;
    info.src = dst;
    effects.play(info);
    const QSizeF s = info.RecommandedSourceSize(photoSize);
    if (s.width() <= 0 || s.height() <= 0)
        return 0;
    // The scarcer side decides: at 300 dpi, a 3000 x 2000 photo where 6000 x 4000 would be needed
    // gives a factor of 0.5, hence 150.
    const double factor = std::min(photoSize.height() / s.height(), photoSize.width() / s.width());
    return static_cast<int>(std::nearbyint(dpi * factor));
}

TImageQuality TImageTransferTools::ImageQuality(int imageDpi, int labDpi, int transferChannel,
                                                double channelReductionRate)
{
    double b = labDpi;
    // A transfer channel lowers or raises the resolution expected by its percentage: 300 dpi at a
    // rate of 50 asks for 150.
    if (transferChannel != 0)
        b = std::nearbyint(b * channelReductionRate / 100.0);
    // Keeps the division below from meeting zero, and rejects a NaN rate too.
    if (!(b > 0))
        return TImageQuality::iq_na;
    const double a = imageDpi / b;
    if (a >= 1)
        return TImageQuality::iq_good;
    // For 300 dpi expected, 300 and more is good, 200 to 299 average and 199 or less poor.
    if (a >= 2.0 / 3.0)
        return TImageQuality::iq_average;
    return TImageQuality::iq_poor;
}
