#include "UImageHeaders_p.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

using TVerdict = ImageHeaders::TVerdict;
using TKind = TVerdict::TKind;

const char* const kShortPicture = "a file too short to hold the picture its header announces";

TVerdict verdict(TKind kind, const QString& problem)
{
    TVerdict v;
    v.kind = kind;
    v.problem = problem;
    return v;
}

TVerdict shortPicture(QSize size)
{
    return verdict(TKind::Short, QStringLiteral("%1 (%2x%3)")
                                     .arg(QLatin1String(kShortPicture))
                                     .arg(size.width())
                                     .arg(size.height()));
}

TVerdict tooBig(QSize size)
{
    TVerdict v = verdict(TKind::TooBig, QStringLiteral("picture too big"));
    v.size = size;
    return v;
}

TVerdict damaged(const char* what)
{
    return verdict(TKind::Damaged, QString::fromLatin1(what));
}

// The device's bytes read through a window: the walks below read small
// pieces one after the other, mostly forwards.
class TBytes {
public:
    explicit TBytes(QIODevice& device)
        : fDevice(device)
        , fSize(device.size())
    {
    }

    qint64 Size() const { return fSize; }
    bool Failed() const { return fFailed; }

    // n bytes at pos; false past the end or when a read fails (Failed).
    bool At(qint64 pos, void* out, qint64 n)
    {
        if (pos < 0 || n < 0 || pos > fSize || n > fSize - pos)
            return false;
        auto* dst = static_cast<char*>(out);
        while (n > 0) {
            if (pos < fStart || pos >= fStart + qint64(fWindow.size())) {
                if (!fill(pos))
                    return false;
            }
            const qint64 offset = pos - fStart;
            const qint64 k = std::min(n, qint64(fWindow.size()) - offset);
            std::memcpy(dst, fWindow.data() + offset, size_t(k));
            dst += k;
            pos += k;
            n -= k;
        }
        return true;
    }

    // The byte at pos, -1 past the end or on a failed read.
    int Byte(qint64 pos)
    {
        uchar c = 0;
        return At(pos, &c, 1) ? int(c) : -1;
    }

private:
    bool fill(qint64 pos)
    {
        constexpr qint64 kWindow = 64 * 1024;
        fWindow.resize(size_t(std::min(kWindow, fSize - pos)));
        fStart = pos;
        qint64 got = 0;
        if (!fDevice.seek(pos))
            got = -1;
        while (got >= 0 && got < qint64(fWindow.size())) {
            const qint64 n = fDevice.read(fWindow.data() + got, qint64(fWindow.size()) - got);
            if (n <= 0) {
                got = -1;
                break;
            }
            got += n;
        }
        if (got < 0) {
            fWindow.clear();
            fFailed = true;
            return false;
        }
        return true;
    }

    QIODevice& fDevice;
    const qint64 fSize;
    qint64 fStart = 0;
    std::vector<char> fWindow;
    bool fFailed = false;
};

quint32 be32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

bool tooManyPixels(qint64 width, qint64 height, qint64 maxPixels)
{
    return width > maxPixels || height > maxPixels || width * height > maxPixels;
}

// --- PNG ----------------------------------------------------------------------

// Deflate codes at most 258 bytes in two bits: no compressed stream inflates
// to more than 1032 times its size (with room for the stream's ends).
constexpr qint64 kDeflateMostRatio = 1032;

// Bytes that the compressed bytes [pos, pos + length) inflate to, counted up
// to cap (a stream that goes past it answers cap + 1); -1 when the device
// cannot be read. A damaged stream counts what it gave until then.
qint64 inflatedBytes(TBytes& bytes, qint64 pos, qint64 length, qint64 cap)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return cap + 1;
    std::array<uchar, 16384> in {};
    std::array<uchar, 65536> out {};
    qint64 total = 0;
    int rc = Z_OK;
    while (length > 0 && rc == Z_OK && total <= cap) {
        const qint64 n = std::min(length, qint64(in.size()));
        if (!bytes.At(pos, in.data(), n)) {
            inflateEnd(&z);
            return -1;
        }
        pos += n;
        length -= n;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        while (z.avail_in > 0 && rc == Z_OK && total <= cap) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            total += qint64(out.size() - z.avail_out);
            if (rc == Z_BUF_ERROR && z.avail_out > 0)
                break; // needs more input
            if (rc == Z_BUF_ERROR)
                rc = Z_OK;
        }
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    inflateEnd(&z);
    return std::min(total, cap + 1);
}

// Where the compressed part of a side chunk of that type starts, within its
// data of `length` bytes at pos; -1 when the chunk holds nothing compressed
// (or is not a compressed kind).
qint64 compressedStart(TBytes& bytes, quint32 type, qint64 pos, qint64 length)
{
    constexpr quint32 kZtxt = 0x7A545874; // zTXt
    constexpr quint32 kItxt = 0x69545874; // iTXt
    constexpr quint32 kIccp = 0x69434350; // iCCP
    if (type != kZtxt && type != kItxt && type != kIccp)
        return -1;
    // The keyword (or the profile's name): at most 79 bytes and a zero.
    const qint64 head = std::min<qint64>(length, 80);
    std::array<char, 80> name {};
    if (!bytes.At(pos, name.data(), head))
        return -1;
    const auto* zero = static_cast<const char*>(std::memchr(name.data(), 0, size_t(head)));
    if (!zero)
        return -1;
    qint64 at = pos + (zero - name.data()) + 1;
    if (type == kItxt) {
        // Compression flag and method, then the language and the
        // translated keyword, each ended by a zero.
        if (bytes.Byte(at) != 1)
            return -1;
        at += 2;
        for (int field = 0; field < 2; ++field) {
            while (at < pos + length) {
                const int c = bytes.Byte(at++);
                if (c <= 0)
                    break;
            }
        }
        return at < pos + length ? at : -1;
    }
    at += 1; // the compression method
    return at < pos + length ? at : -1;
}

// The PNG held in [start, end) of the device (a whole file, or a picture
// inside an icon). sideBudget: what compressed side chunks may still
// inflate to.
TVerdict checkPng(TBytes& bytes, qint64 start, qint64 end, qint64 maxPixels, qint64& sideBudget)
{
    constexpr quint32 kIhdr = 0x49484452;
    constexpr quint32 kIdat = 0x49444154;
    constexpr quint32 kIend = 0x49454E44;
    qint64 pos = start + 8;
    bool header = false;
    QSize size;
    qint64 rawBytes = 0;
    qint64 idatBytes = 0;
    while (pos < end) {
        uchar h[8];
        if (end - pos < 12 || !bytes.At(pos, h, 8)) {
            if (bytes.Failed())
                return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
            break; // a cut file: the decoder tells what it makes of it
        }
        const quint32 length = be32(h);
        const quint32 type = be32(h + 4);
        if (length > 0x7FFFFFFFu)
            return damaged("a PNG chunk length out of range");
        if (qint64(length) > end - pos - 12)
            return verdict(TKind::Short, QStringLiteral("a file too short to hold the chunk its header announces "
                                                        "(%1 bytes)")
                                             .arg(length));
        const qint64 data = pos + 8;
        if (!header) {
            uchar ihdr[13];
            if (type != kIhdr || length != 13 || !bytes.At(data, ihdr, 13))
                return damaged("a PNG without its header chunk");
            const quint32 width = be32(ihdr);
            const quint32 height = be32(ihdr + 4);
            const int depth = ihdr[8];
            const int colour = ihdr[9];
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
                return damaged("a PNG header out of range");
            size = QSize(int(width), int(height));
            if (tooManyPixels(width, height, maxPixels))
                return tooBig(size);
            const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            const qint64 rowBits = qint64(width) * channels * std::clamp(depth, 1, 16);
            rawBytes = qint64(height) * (1 + (rowBits + 7) / 8);
            header = true;
        } else if (type == kIdat) {
            idatBytes += length;
        } else if (type == kIend) {
            break;
        } else if (const qint64 z = compressedStart(bytes, type, data, length); z >= 0) {
            const qint64 inflated = inflatedBytes(bytes, z, data + length - z, sideBudget);
            if (inflated < 0)
                return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
            if (inflated > sideBudget)
                return damaged("compressed PNG chunks that inflate past their bound");
            sideBudget -= inflated;
        }
        if (bytes.Failed())
            return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
        pos = data + length + 4;
    }
    if (!header)
        return damaged("a PNG without its header chunk");
    // Every row of pixels (with its filter byte) comes out of the image data.
    if (rawBytes > idatBytes * kDeflateMostRatio + 64)
        return shortPicture(size);
    return TVerdict();
}

// --- GIF ----------------------------------------------------------------------

// The part of a GIF's screen that its first frame leaves to the background
// may be this large: a file need not hold those pixels.
constexpr qint64 kGifUncoveredPixels = 4ll << 20;

// Reads the LZW codes of a frame's data, sub-block by sub-block.
class TGifCodes {
public:
    TGifCodes(TBytes& bytes, qint64 pos)
        : fBytes(bytes)
        , fPos(pos)
    {
    }

    // The next code of `bits` bits; -1 at the end of the data.
    int Next(int bits)
    {
        while (fHeld < bits) {
            const int c = nextByte();
            if (c < 0)
                return -1;
            fBuffer |= quint32(c) << fHeld;
            fHeld += 8;
        }
        const int code = int(fBuffer & ((1u << bits) - 1));
        fBuffer >>= bits;
        fHeld -= bits;
        return code;
    }

private:
    int nextByte()
    {
        while (fLeft == 0) {
            if (fEnded)
                return -1;
            const int n = fBytes.Byte(fPos++);
            if (n <= 0) {
                fEnded = true;
                return -1;
            }
            fLeft = n;
        }
        --fLeft;
        return fBytes.Byte(fPos++);
    }

    TBytes& fBytes;
    qint64 fPos;
    int fLeft = 0;
    bool fEnded = false;
    quint32 fBuffer = 0;
    int fHeld = 0;
};

// The pixels that a frame's LZW data codes, counted up to `wanted` (no
// pixel is stored: only the length of each table entry is kept).
qint64 gifCodedPixels(TBytes& bytes, qint64 pos, int minCodeSize, qint64 wanted)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<qint64> length(4096, 1);
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    qint64 pixels = 0;
    TGifCodes codes(bytes, pos);
    while (pixels < wanted) {
        const int code = codes.Next(codeSize);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        qint64 run = 0;
        if (previous < 0) {
            if (code > clear)
                break; // no entry yet: damaged data
            run = 1;
        } else if (code < next) {
            run = length[size_t(code)];
            if (next < 4096)
                length[size_t(next++)] = length[size_t(previous)] + 1;
        } else if (code == next && next < 4096) {
            run = length[size_t(previous)] + 1;
            length[size_t(next++)] = run;
        } else {
            break; // a code beyond the table: damaged data
        }
        pixels += run;
        previous = code;
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
    }
    return pixels;
}

// Skips the sub-blocks from pos; the position after their end, -1 when they
// run past the file.
qint64 skipSubBlocks(TBytes& bytes, qint64 pos)
{
    for (;;) {
        const int n = bytes.Byte(pos);
        if (n < 0)
            return -1;
        pos += 1 + n;
        if (n == 0)
            return pos;
    }
}

// The decoder makes a picture of the GIF's screen and draws its first frame
// in it: the frame's data must code the frame's pixels, and the screen may
// be left to its background only in part.
TVerdict checkGif(TBytes& bytes, qint64 maxPixels)
{
    uchar h[13];
    if (!bytes.At(0, h, 13))
        return bytes.Failed() ? verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"))
                              : damaged("a GIF cut in its header");
    const QSize screen(le16(h + 6), le16(h + 8));
    qint64 pos = 13;
    if (h[10] & 0x80)
        pos += 3ll * (2 << (h[10] & 7));
    for (;;) {
        const int block = bytes.Byte(pos);
        if (block == 0x21) {
            pos = skipSubBlocks(bytes, pos + 2);
        } else if (block == 0x2C) {
            uchar d[9];
            if (!bytes.At(pos + 1, d, 9))
                break;
            const qint64 left = le16(d);
            const qint64 top = le16(d + 2);
            const qint64 width = le16(d + 4);
            const qint64 height = le16(d + 6);
            pos += 10;
            if (d[8] & 0x80)
                pos += 3ll * (2 << (d[8] & 7));
            const int minCodeSize = bytes.Byte(pos);
            if (minCodeSize < 1 || minCodeSize > 11)
                return damaged("a GIF frame of bad data");
            // The picture: the screen, or the frame where the screen has no
            // size (each as large as what the frame reaches).
            const qint64 pictureW = std::max<qint64>(screen.width(), left + width);
            const qint64 pictureH = std::max<qint64>(screen.height(), top + height);
            const QSize picture { int(pictureW), int(pictureH) };
            if (tooManyPixels(pictureW, pictureH, maxPixels))
                return tooBig(picture);
            const qint64 frame = width * height;
            const qint64 coded = gifCodedPixels(bytes, pos + 1, minCodeSize, frame);
            if (bytes.Failed())
                return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
            if (coded < frame || pictureW * pictureH - frame > kGifUncoveredPixels)
                return shortPicture(picture);
            TVerdict v;
            v.size = picture;
            return v;
        } else {
            break;
        }
        if (pos < 0)
            break;
    }
    if (bytes.Failed())
        return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
    return damaged("a GIF without a picture");
}

// --- BMP and icons ------------------------------------------------------------

// Run-length coded rows: the pixels that the codes from pos code (runs and
// literal pieces; the moves and line ends leave pixels uncoded), counted up
// to `wanted`.
qint64 bmpRunPixels(TBytes& bytes, qint64 pos, qint64 end, bool fourBits, qint64 wanted)
{
    qint64 pixels = 0;
    while (pixels < wanted && pos + 1 < end) {
        const int count = bytes.Byte(pos);
        const int code = bytes.Byte(pos + 1);
        if (count < 0 || code < 0)
            break;
        pos += 2;
        if (count > 0) {
            pixels += count;
        } else if (code == 1) {
            break; // the end of the picture
        } else if (code == 2) {
            pos += 2; // a move: the pixels passed over are not coded
        } else if (code > 2) {
            pixels += code;
            const qint64 stored = fourBits ? (code + 1) / 2 : code;
            pos += (stored + 1) & ~qint64(1);
        }
    }
    return pixels;
}

// The bitmap whose info header is at `info` and whose pixels start at
// `pixels`, inside [0, end); an icon's bitmap stores its height twice (the
// colours, then the mask) and has its pixels right after its colour table.
TVerdict checkBitmap(TBytes& bytes, qint64 info, qint64 pixels, qint64 end, bool icon, qint64 maxPixels)
{
    uchar h[20];
    if (!bytes.At(info, h, 4))
        return damaged("a bitmap cut in its header");
    const quint32 headerSize = le32(h);
    qint64 width = 0;
    qint64 height = 0;
    int bpp = 0;
    quint32 compression = 0;
    quint32 colours = 0;
    if (headerSize == 12) {
        if (!bytes.At(info + 4, h, 8))
            return damaged("a bitmap cut in its header");
        width = le16(h);
        height = le16(h + 2);
        bpp = le16(h + 6);
    } else if (headerSize >= 40 && headerSize <= 256) {
        uchar w[36];
        if (!bytes.At(info + 4, w, 36))
            return damaged("a bitmap cut in its header");
        width = qint32(le32(w));
        height = qint32(le32(w + 4));
        bpp = le16(w + 10);
        compression = le32(w + 12);
        colours = le32(w + 28);
    } else {
        return damaged("a bitmap of an unknown header");
    }
    if (height < 0)
        height = -height; // stored from the top
    if (icon)
        height /= 2;
    if (width <= 0 || height <= 0)
        return damaged("a bitmap header out of range");
    const QSize size(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
    if (tooManyPixels(width, height, maxPixels))
        return tooBig(size);
    if (icon) {
        const qint64 table = bpp <= 8 ? qint64(colours ? colours : (1u << bpp)) * 4 : 0;
        pixels = info + headerSize + std::min<qint64>(table, end);
    }
    if (pixels < 0 || pixels > end)
        return shortPicture(size);
    const qint64 area = width * height;
    if (compression == 1 || compression == 2) {
        // Runs: at least half the picture must be coded (a cut or a move
        // over the rest leaves memory the file never gave).
        const qint64 coded = bmpRunPixels(bytes, pixels, end, compression == 2, area);
        if (bytes.Failed())
            return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
        if (coded * 2 < area)
            return shortPicture(size);
        return TVerdict();
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return TVerdict(); // formats the decoder refuses by itself
    // Stored rows, each padded to 4 bytes (the last row's padding may lack).
    const qint64 rowBytes = (width * std::max(bpp, 1) + 7) / 8;
    const qint64 stride = (rowBytes + 3) & ~qint64(3);
    if (stride * (height - 1) + rowBytes > end - pixels)
        return shortPicture(size);
    return TVerdict();
}

TVerdict checkBmp(TBytes& bytes, qint64 maxPixels)
{
    uchar h[14];
    if (!bytes.At(0, h, 14) || h[0] != 'B' || h[1] != 'M')
        return damaged("a bitmap cut in its header");
    return checkBitmap(bytes, 14, le32(h + 10), bytes.Size(), false, maxPixels);
}

TVerdict checkIcon(TBytes& bytes, qint64 maxPixels, qint64& sideBudget)
{
    uchar h[6];
    if (!bytes.At(0, h, 6))
        return damaged("an icon cut in its header");
    const int count = le16(h + 4);
    if (count == 0)
        return damaged("an icon without pictures");
    if (6 + 16ll * count > bytes.Size())
        return verdict(TKind::Short, QStringLiteral("a file too short to hold the icons its header announces"));
    for (int i = 0; i < count; ++i) {
        uchar e[16];
        if (!bytes.At(6 + 16ll * i, e, 16))
            break;
        const qint64 length = le32(e + 8);
        const qint64 offset = le32(e + 12);
        if (offset > bytes.Size() || length > bytes.Size() - offset)
            return verdict(TKind::Short, QStringLiteral("a file too short to hold the icons its header announces"));
        uchar sig[8];
        if (length >= 8 && bytes.At(offset, sig, 8) && std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) == 0) {
            TVerdict v = checkPng(bytes, offset, offset + length, maxPixels, sideBudget);
            if (v.kind != TKind::Sound)
                return v;
        } else {
            TVerdict v = checkBitmap(bytes, offset, offset, offset + length, true, maxPixels);
            if (v.kind != TKind::Sound)
                return v;
        }
        if (bytes.Failed())
            break;
    }
    if (bytes.Failed())
        return verdict(TKind::ReadFailed, QStringLiteral("cannot read the file"));
    return TVerdict();
}

// --- text headers: PBM, PGM, PPM, XBM, XPM ------------------------------------

// The next number of a PNM header from pos (blanks and comments skipped); -1
// when there is none. pos is left after it.
qint64 pnmNumber(TBytes& bytes, qint64& pos)
{
    int c = bytes.Byte(pos);
    for (;;) {
        if (c == '#') {
            while (c >= 0 && c != '\n' && c != '\r')
                c = bytes.Byte(++pos);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            c = bytes.Byte(++pos);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9')
        return -1;
    qint64 value = 0;
    while (c >= '0' && c <= '9') {
        value = std::min<qint64>(value * 10 + (c - '0'), qint64(1) << 40);
        c = bytes.Byte(++pos);
    }
    return value;
}

TVerdict checkPnm(TBytes& bytes, qint64 maxPixels)
{
    if (bytes.Byte(0) != 'P')
        return damaged("a PNM file of an unknown kind");
    const int kind = bytes.Byte(1) - '0';
    if (kind < 1 || kind > 6)
        return damaged("a PNM file of an unknown kind");
    qint64 pos = 2;
    const qint64 width = pnmNumber(bytes, pos);
    const qint64 height = pnmNumber(bytes, pos);
    const qint64 maxval = (kind == 1 || kind == 4) ? 1 : pnmNumber(bytes, pos);
    if (width <= 0 || height <= 0 || maxval <= 0)
        return damaged("a PNM header out of range");
    const QSize size(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
    if (tooManyPixels(width, height, maxPixels))
        return tooBig(size);
    const qint64 samples = width * height * (kind == 3 || kind == 6 ? 3 : 1);
    const qint64 sampleBytes = maxval > 255 ? 2 : 1;
    qint64 need = 0;
    switch (kind) {
    case 1: // one digit a pixel, blanks optional
        need = samples;
        break;
    case 2:
    case 3: // a digit and a blank a sample
        need = samples * 2 - 1;
        break;
    case 4:
        need = height * ((width + 7) / 8);
        break;
    default:
        need = samples * sampleBytes;
        break;
    }
    // One blank ends the header.
    if (need > bytes.Size() - pos - 1)
        return shortPicture(size);
    return TVerdict();
}

// The head of a text picture, at most 64 KiB.
QByteArray textHead(TBytes& bytes)
{
    QByteArray head(int(std::min<qint64>(bytes.Size(), 64 * 1024)), Qt::Uninitialized);
    if (!bytes.At(0, head.data(), head.size()))
        head.clear();
    return head;
}

// The number after the first "#define <name>_<field>" of the text; -1.
qint64 xbmDefine(const QByteArray& text, const char* field)
{
    qsizetype at = 0;
    while ((at = text.indexOf("#define", at)) >= 0) {
        at += 7;
        qsizetype p = at;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        const qsizetype nameStart = p;
        while (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != '\n')
            ++p;
        const QByteArray name = text.mid(nameStart, p - nameStart);
        if (!name.endsWith(field))
            continue;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        qint64 value = -1;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            value = std::min<qint64>(std::max<qint64>(value, 0) * 10 + (text[p] - '0'), qint64(1) << 40);
            ++p;
        }
        return value;
    }
    return -1;
}

// An XBM stores each byte of 8 pixels as a hexadecimal number ("0x0" at
// least) and a separator.
TVerdict checkXbm(TBytes& bytes, qint64 maxPixels)
{
    const QByteArray head = textHead(bytes);
    const qint64 width = xbmDefine(head, "width");
    const qint64 height = xbmDefine(head, "height");
    if (width <= 0 || height <= 0)
        return damaged("an XBM without its size");
    const QSize size(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
    if (tooManyPixels(width, height, maxPixels))
        return tooBig(size);
    if (height * ((width + 7) / 8) * 3 > bytes.Size())
        return shortPicture(size);
    return TVerdict();
}

// An XPM stores each pixel as `chars` characters in quoted rows, after a
// line of its colours each.
TVerdict checkXpm(TBytes& bytes, qint64 maxPixels)
{
    const QByteArray head = textHead(bytes);
    const qsizetype open = head.indexOf('"');
    const qsizetype close = open < 0 ? -1 : head.indexOf('"', open + 1);
    if (close < 0)
        return damaged("an XPM without its values");
    const QList<QByteArray> values = head.mid(open + 1, close - open - 1).simplified().split(' ');
    if (values.size() < 4)
        return damaged("an XPM without its values");
    qint64 v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = values[i].toLongLong(&ok);
        if (!ok || v[i] <= 0 || v[i] > INT_MAX)
            return damaged("an XPM of bad values");
    }
    const qint64 width = v[0];
    const qint64 height = v[1];
    const QSize size(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
    if (tooManyPixels(width, height, maxPixels))
        return tooBig(size);
    if (v[2] * v[3] > bytes.Size() || width * height * v[3] > bytes.Size())
        return shortPicture(size);
    return TVerdict();
}

} // namespace

QByteArray ImageHeaders::FormatOf(const QByteArray& head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    if (head.startsWith(QByteArray("\0\0\1\0", 4)))
        return "ico";
    if (head.startsWith(QByteArray("\0\0\2\0", 4)))
        return "cur";
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6'
        && QByteArray(" \t\r\n#").contains(head[2])) {
        static const char* const kinds[] = { "pbm", "pgm", "ppm" };
        return kinds[(head[1] - '1') % 3];
    }
    if (head.contains("XPM") && head.trimmed().startsWith("/*"))
        return "xpm";
    if (head.trimmed().startsWith("#define"))
        return "xbm";
    return QByteArray();
}

bool ImageHeaders::Knows(const QByteArray& format)
{
    static const char* const known[] = { "png", "gif", "bmp", "dib", "ico", "cur", "pbm", "pgm", "ppm", "xbm", "xpm" };
    const QByteArray f = format.toLower();
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return f == k; });
}

bool ImageHeaders::SizeFitsFile(QSize size, qint64 fileBytes)
{
    // A picture of one bit a pixel deflated at deflate's best: more pixels
    // a byte than any picture format codes.
    return qint64(size.width()) * size.height() <= (fileBytes + 64) * kDeflateMostRatio * 8;
}

ImageHeaders::TVerdict ImageHeaders::Check(QIODevice& device, const QByteArray& format, qint64 maxPixels)
{
    TBytes bytes(device);
    const QByteArray f = format.toLower();
    qint64 sideBudget = MaxInflatedSideBytes;
    TVerdict v;
    if (f == "png")
        v = checkPng(bytes, 0, bytes.Size(), maxPixels, sideBudget);
    else if (f == "gif")
        v = checkGif(bytes, maxPixels);
    else if (f == "bmp" || f == "dib")
        v = checkBmp(bytes, maxPixels);
    else if (f == "ico" || f == "cur")
        v = checkIcon(bytes, maxPixels, sideBudget);
    else if (f == "pbm" || f == "pgm" || f == "ppm")
        v = checkPnm(bytes, maxPixels);
    else if (f == "xbm")
        v = checkXbm(bytes, maxPixels);
    else if (f == "xpm")
        v = checkXpm(bytes, maxPixels);
    if (!bytes.Failed())
        device.seek(0);
    return v;
}
