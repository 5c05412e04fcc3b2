#pragma once
// Photos as a phone stores them: turned or mirrored pixels with the Exif
// orientation that shows them upright, and a picture in which any turn,
// mirror, shift or zoom shows.
#include <QByteArray>
#include <QImage>

#include <cmath>

namespace testsupport {

// How an Exif orientation (1 to 8) stores a photo taken upright.
struct ExifOrientation {
    int tag;
    int quarterTurns; // clockwise, to see the stored pixels upright
    bool mirrored; // then left to right
};

inline constexpr ExifOrientation kExifOrientations[] = { { 1, 0, false }, { 2, 0, true }, { 3, 2, false },
                                                          { 4, 2, true },  { 5, 1, true }, { 6, 1, false },
                                                          { 7, 3, true },  { 8, 3, false } };

// The picture's JPEG bytes with an Exif block holding only the orientation
// tag (1 to 8), as a phone writes a photo taken turned.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    tiff += QByteArray(1, '\0') + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body + jpeg.mid(2);
}

// A photo whose three colours wave along three directions: any turn,
// mirror, shift or zoom of it shows, and it codes with small errors.
inline QImage wavingPhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb(int(128 + 90 * std::sin(2 * M_PI * x / 160.0)), int(128 + 90 * std::sin(2 * M_PI * y / 230.0)),
                              int(128 + 60 * std::sin(2 * M_PI * (x + 2 * y) / 300.0))));
    return img;
}

} // namespace testsupport
