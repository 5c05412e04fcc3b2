#pragma once
// The writers behind TImageCodec::SaveToFile and SaveBandsToFile, into a
// file the caller made for the target and did not open: a test hands one
// that fails as a full disk does.
#include "UImageCodec.h"

#include <QSaveFile>

namespace ImageCodecFile {

void SaveTo(const QImage& surface, QSaveFile& file, int quality, int dpi);
void SaveBandsTo(QSize size, const TImageCodec::TBandFill& fill, QSaveFile& file, int quality, int dpi);

} // namespace ImageCodecFile
