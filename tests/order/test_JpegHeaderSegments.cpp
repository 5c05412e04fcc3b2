// JPEG headers of many segments: their size and picture are read in time
// that grows with the header's length alone (a header of hundreds of
// thousands of empty segments is read within the file's read deadline),
// and the segments cameras and editors write (Exif, a colour profile in
// several pieces, other APPn, comments) keep working.
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UImageCodec.h"
#include "UJpegMarkers_p.h"

#include <QBuffer>
#include <algorithm>
#include <QColorSpace>
#include <QColorTransform>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// A small JPEG of one colour, as the codec writes it.
QByteArray segPlainJpeg(QRgb colour, QSize size = QSize(64, 48))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 95);
    return bytes;
}

// One segment: its marker, its length, its data.
QByteArray segSegment(int marker, const QByteArray& data)
{
    const int length = int(data.size()) + 2;
    QByteArray s;
    s.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF));
    return s + data;
}

// The JPEG with those segments right after its start marker.
QByteArray segWithSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// A colour profile cut into `count` APP2 pieces, each with its number and
// the count (numbers from 1).
std::vector<QByteArray> segIccPieces(const QByteArray& icc, int count)
{
    std::vector<QByteArray> pieces;
    const qsizetype step = (icc.size() + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        QByteArray data("ICC_PROFILE", 12);
        data.append(char(i + 1)).append(char(count)).append(icc.mid(i * step, step));
        pieces.push_back(segSegment(0xE2, data));
    }
    return pieces;
}

void segWrite(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(testsupport::writeAll(path, bytes));
}

} // namespace

// Headers of 2 MB of empty segments of one kind (a comment, APP1 where Exif
// lives, APP2 where a colour profile lives) or of each in turn: the size is
// the header's, and a thumbnail and the whole picture decode. A reader that
// walks a list of every segment so far for each new one takes minutes on
// them and runs past the file's read deadline.
TEST(JpegHeaderSegments, HeadersOfManyEmptySegmentsAreReadWithinTheirLength)
{
    const QRgb colour = qRgb(40, 160, 220);
    const QByteArray jpeg = segPlainJpeg(colour);
    const int count = (2 << 20) / 4;
    struct Case {
        const char* name;
        std::vector<int> markers;
    } cases[] = {
        { "comments", { 0xFE } },
        { "APP1", { 0xE1 } },
        { "APP2", { 0xE2 } },
        { "each in turn, and APP15", { 0xFE, 0xE1, 0xE2, 0xEF } },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray segments;
        segments.reserve(qsizetype(count) * 4);
        for (int i = 0; i < count; ++i)
            segments += segSegment(c.markers[size_t(i) % c.markers.size()], QByteArray());
        const QString path = dir.filePath(QStringLiteral("segments.jpg"));
        ASSERT_NO_FATAL_FAILURE(segWrite(path, segWithSegments(jpeg, segments)));
        EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(64, 48));
        for (const QSize box : { QSize(32, 32), QSize(0, 0) }) {
            const QImage img = TImageCodec::LoadFromFile(path, box.width(), box.height());
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), box.isEmpty() ? QSize(64, 48) : QSize(32, 24));
            const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
            EXPECT_NEAR(qRed(centre), qRed(colour), 4);
            EXPECT_NEAR(qGreen(centre), qGreen(colour), 4);
            EXPECT_NEAR(qBlue(centre), qBlue(colour), 4);
        }
    }
}

// What cameras and editors write before the picture: JFIF, Exif, a colour
// profile in pieces (in order or not), a multi-picture index in APP2 that is
// no profile, other APPn and comments. The size is the picture's, and the
// profile is applied whole, or not at all when a piece is missing or comes
// twice (the picture is then taken as sRGB).
TEST(JpegHeaderSegments, CameraSegmentsAndColourProfilesInPiecesKeepWorking)
{
    const QRgb stored = qRgb(200, 60, 40);
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QRgb meant = adobe.transformationToColorSpace(QColorSpace::SRgb).map(stored);
    ASSERT_GT(std::abs(qRed(meant) - qRed(stored)) + std::abs(qGreen(meant) - qGreen(stored)), 20);
    const QByteArray jpeg = segPlainJpeg(stored, QSize(640, 480));
    const QByteArray icc = adobe.iccProfile();
    ASSERT_GT(icc.size(), 100);
    const std::vector<QByteArray> three = segIccPieces(icc, 3);

    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20);
    QByteArray camera = segSegment(0xE1, exif) + segSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
    for (int n = 3; n <= 15; ++n)
        if (n != 14) // APP14 tells the decoder how the colours are stored
            camera += segSegment(0xE0 + n, QByteArray(n * 10, char(n)));
    camera += segSegment(0xE2, QByteArray("MPF\0MM\0*\0\0\0\x08", 12)) + segSegment(0xFE, "a comment");
    for (int n = 0; n < 40; ++n)
        camera += segSegment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(100, char(n)));

    struct Case {
        const char* name;
        QByteArray segments;
        QRgb expected;
    } cases[] = {
        { "profile in three pieces", camera + three[0] + three[1] + three[2], meant },
        { "pieces out of order, among other segments", three[2] + camera + three[0] + three[1], meant },
        { "one piece", camera + segIccPieces(icc, 1)[0], meant },
        { "a piece missing", camera + three[0] + three[2], stored },
        { "a piece twice", camera + three[0] + three[1] + three[1] + three[2], stored },
        { "pieces of two counts", camera + three[0] + three[1] + segIccPieces(icc, 4)[2], stored },
        { "no profile", camera, stored },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("camera.jpg"));
        ASSERT_NO_FATAL_FAILURE(segWrite(path, segWithSegments(jpeg, c.segments)));
        EXPECT_EQ(TImageCodec::ReadImageSize(path), QSize(640, 480));
        for (const QSize box : { QSize(160, 160), QSize(0, 0) }) {
            const QImage img = TImageCodec::LoadFromFile(path, box.width(), box.height());
            ASSERT_FALSE(img.isNull());
            const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
            EXPECT_NEAR(qRed(centre), qRed(c.expected), 3);
            EXPECT_NEAR(qGreen(centre), qGreen(c.expected), 3);
            EXPECT_NEAR(qBlue(centre), qBlue(c.expected), 3);
        }
    }
}

// A header cut inside a profile piece, or whose segment length runs past
// the file's end: the clear refusal of a broken picture, never a crash.
TEST(JpegHeaderSegments, SegmentsCutByTheFileEndAreABrokenPicture)
{
    const QByteArray jpeg = segPlainJpeg(qRgb(10, 20, 30));
    const QByteArray piece = segIccPieces(QColorSpace(QColorSpace::AdobeRgb).iccProfile(), 1)[0];
    const QByteArray cases[] = {
        jpeg.left(2) + piece.left(piece.size() / 2),
        jpeg.left(2) + piece.left(3),
        jpeg.left(2) + segSegment(0xFE, QByteArray(100, 'x')).left(50),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(n++);
        const QString path = dir.filePath(QStringLiteral("cut.jpg"));
        ASSERT_NO_FATAL_FAILURE(segWrite(path, bytes));
        EXPECT_THROW(TImageCodec::ReadImageSize(path), Exception);
        EXPECT_THROW(TImageCodec::LoadFromFile(path, 160, 160), Exception);
    }
}

// A thumbnail held in memory (a camera's Exif thumbnail, a phone's) is
// decoded as a file is: the segments before its picture are passed over at
// the cost of their bytes, however many they are.
TEST(JpegHeaderSegments, AThumbnailDecodesWhateverSegmentsComeBeforeItsPicture)
{
    const QByteArray jpeg = segPlainJpeg(qRgb(90, 90, 90), QSize(160, 120));
    const struct {
        int segments;
        bool decoded;
    } cases[] = { { 0, true }, { 20, true }, { 256 - 8, true }, { 300, true }, { 16000, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        QByteArray segments;
        for (int i = 0; i < c.segments; ++i)
            segments += segSegment(i % 2 ? 0xFE : 0xE1, QByteArray());
        const QImage img = TImageCodec::DecodeSmallPicture(segWithSegments(jpeg, segments), 256);
        EXPECT_EQ(!img.isNull(), c.decoded);
        if (c.decoded)
            EXPECT_EQ(img.size(), QSize(160, 120));
    }
}

namespace {

// The segments before the first scan as the decoder walks them: each COM
// and APPn segment it hands to a processor, counted.
int segDecoderCount(const QByteArray& jpeg)
{
    struct Counter {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
        int segments = 0;
    };
    static thread_local Counter counter;
    counter = Counter();
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&counter.mgr);
    counter.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Counter*>(c->err)->jump, 1); };
    counter.mgr.emit_message = [](j_common_ptr, int) {};
    if (setjmp(counter.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    const auto count = [](j_decompress_ptr c) -> boolean {
        ++reinterpret_cast<Counter*>(c->err)->segments;
        const int hi = (c->src->bytes_in_buffer == 0 && !c->src->fill_input_buffer(c)) ? 0 : *c->src->next_input_byte;
        c->src->next_input_byte++;
        c->src->bytes_in_buffer--;
        const int lo = (c->src->bytes_in_buffer == 0 && !c->src->fill_input_buffer(c)) ? 0 : *c->src->next_input_byte;
        c->src->next_input_byte++;
        c->src->bytes_in_buffer--;
        const long rest = (hi << 8 | lo) - 2;
        if (rest > 0)
            c->src->skip_input_data(c, rest);
        return TRUE;
    };
    jpeg_set_marker_processor(&cinfo, JPEG_COM, count);
    for (int m = 0; m < 16; ++m)
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + m, count);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    return counter.segments;
}

} // namespace

namespace {

// The segments (markers with a length) of a JPEG in memory before its
// first scan, walked with the marker walk.
int segWalkedBeforeScan(const QByteArray& data)
{
    if (data.size() < 2 || uchar(data[0]) != 0xFF || uchar(data[1]) != JpegMarkers::Soi)
        return 0;
    JpegMarkers::TMemory bytes(data, 2);
    int segments = 0;
    for (;;) {
        const int marker = JpegMarkers::NextMarker(bytes);
        if (marker < 0 || marker == JpegMarkers::Sos || marker == JpegMarkers::Eoi)
            break;
        if (JpegMarkers::StandsAlone(marker))
            continue;
        ++segments;
        const int length = JpegMarkers::SegmentLength(bytes);
        if (length < 0)
            break;
        bytes.Skip(std::max(length - 2, 0));
    }
    return segments;
}

} // namespace

// One walk of the markers serves the Exif capture and the progressive
// reader: it finds the segments the decoder finds, whatever stands between
// them (bytes that are no marker, fill bytes, a stuffed zero, a restart
// marker).
TEST(JpegHeaderSegments, TheMarkerWalkFindsTheDecodersSegments)
{
    const QByteArray jpeg = segPlainJpeg(qRgb(30, 90, 150));
    const QByteArray com = segSegment(0xFE, QByteArray("note"));
    const QByteArray app1 = segSegment(0xE1, QByteArray(40, 'x'));
    struct Case {
        const char* name;
        QByteArray between;
    };
    const Case cases[] = {
        { "segments side by side", com + app1 + com },
        { "bytes that are no marker between them", com + QByteArray("junk") + app1 + QByteArray("\x01\x02", 2) + com },
        { "fill bytes before a marker", com + QByteArray("\xFF\xFF\xFF", 3) + app1 },
        { "a stuffed zero between them", com + QByteArray("\xFF\x00", 2) + app1 },
        { "a comment holding what looks like markers", segSegment(0xFE, QByteArray("\xFF\xE1\x00\x02\xFF\xDA", 6)) + app1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = segWithSegments(jpeg, c.between);
        const int decoder = segDecoderCount(file);
        ASSERT_GT(decoder, 0);
        // The plain JPEG's own segments (its JFIF APP0) counted alike.
        EXPECT_EQ(segWalkedBeforeScan(file) - segWalkedBeforeScan(jpeg), decoder - segDecoderCount(jpeg));
    }
}
