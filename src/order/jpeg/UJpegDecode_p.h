#pragma once
// The glue to the JPEG decoder (libjpeg) behind TImageCodec: the file read
// in pieces, the colour profile collected as the header is read, restart
// ranges decoded on several threads, the work memory of pictures in several
// scans, the progressive reader at an eighth tried first for a thumbnail,
// and the limits a file's size sets (TJpegLimits) kept through the
// decoder's progress monitor. Failures are raised as TImageCodec raises
// them (Exception, EImgTooBig, ECancel, EScansPutOff), each naming the file.
#include "UJpegPicture.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

class TBoundedFile;
class TJpegInput;

namespace JpegDecode {

// The decoder's error manager: its error exit jumps back with the
// message; a warning that the data ended early (at the file's end or at a
// marker) sets truncated.
struct TError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};
void InitError(TError& err, jpeg_common_struct* cinfo);

// Decodes the JPEG of the input (as TImageCodec::LoadPartFromFile and
// LoadOntoGrid describe): into the box, with partOf the part a print asks
// for (decoded tells which rectangle holds the picture's pixels), with grid
// and planes a picture stored as planes resampled onto a print's grid.
// profile receives its colour profile (ICC bytes, empty without one).
QImage Decode(const QString& path, TJpegInput& file, int maxWidth, int maxHeight,
              const TPicturePart* partOf, QRect& decoded, QByteArray& profile,
              const TPixelGrid* grid = nullptr, TGridFrame* planes = nullptr);

// The header of the open file held against its size as a decode holds it;
// raises where the decode would refuse the file for it, invalid when the
// header cannot be read. The file is left at its start.
QSize CheckHolds(TBoundedFile& file, const QString& path, const char* operation);
// The same for a header in memory of a file of fileBytes.
QSize HeaderSize(const QByteArray& header, qint64 fileBytes);

// See TImageCodec::SetGivingWayToScans and ScansDecodeRunning.
void SetGivingWayToScans(bool giveWay);
bool ScansDecodeRunning();

} // namespace JpegDecode
