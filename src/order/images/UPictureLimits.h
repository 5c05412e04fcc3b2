#pragma once
// The bounds every picture decode keeps, whatever its format: the codec's
// (TImageCodec) and the JPEG module's.
#include <QtGlobal>

namespace PictureLimits {

// Largest decoded picture accepted, in MiB of 4-byte pixels: every picture
// below MaxDeclaredPixels (a phone's 200 megapixels included) can be
// decoded whole for a print, and a hostile header cannot make the kiosk
// allocate more.
inline constexpr int AllocationLimitMb = 1024;
// Largest picture whose header is believed at all, in pixels (16384 x
// 16384), even when only a reduced decode is asked for.
inline constexpr qint64 MaxDeclaredPixels = 1ll << 28;

} // namespace PictureLimits
