"""Shared pieces of the lab simulator's services: replies, multipart bodies,
credentials and safe storage paths."""
import hashlib
import os
import struct
import zlib

CREDENTIAL_SALT = "vobzn\u00e9"


class Reply:
    """What a handler answers. body is bytes."""

    def __init__(self, status=200, body=b"", content_type="text/plain; charset=utf-8",
                 reason=None, headers=None):
        self.status = status
        self.reason = reason
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = list(headers or [])
        if content_type and not any(n.lower() == "content-type" for n, _ in self.headers):
            self.headers.insert(0, ("Content-Type", content_type))


class Part:
    """One part of a multipart/form-data body."""

    def __init__(self, name, filename, content_type, data):
        self.name = name
        self.filename = filename
        self.content_type = content_type
        self.data = data


def header_param(value, key):
    """A parameter (boundary=, name=, filename=) of a header value."""
    for piece in value.split(";")[1:]:
        k, _, v = piece.strip().partition("=")
        if k.strip().lower() == key:
            v = v.strip()
            if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
                v = v[1:-1].replace('\\"', '"').replace("\\\\", "\\")
            return v
    return None


def parse_multipart(body, content_type):
    """Splits a multipart/form-data body; raises ValueError when malformed."""
    boundary = header_param(content_type, "boundary")
    if not boundary:
        raise ValueError("multipart body without boundary")
    delim = b"--" + boundary.encode("latin-1")
    parts = []
    pieces = body.split(delim)
    if len(pieces) < 3:
        raise ValueError("multipart body without parts")
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            break
        if piece.startswith(b"\r\n"):
            piece = piece[2:]
        if piece.endswith(b"\r\n"):
            piece = piece[:-2]
        head, sep, data = piece.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("multipart part without header end")
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            n, _, v = line.partition(":")
            headers[n.strip().lower()] = v.strip()
        disp = headers.get("content-disposition", "")
        parts.append(Part(header_param(disp, "name"), header_param(disp, "filename"),
                          headers.get("content-type"), data))
    return parts


def credential(login, password):
    return hashlib.md5((password + CREDENTIAL_SALT + login).encode("utf-8")).hexdigest()


def storage_path(root, relative):
    """The absolute path of a storage path below root ("/" or "\\" separated,
    leading separators ignored; empty means root itself), or None when it
    holds a NUL or a ".." that would climb out."""
    rel = (relative or "").replace("\\", "/").lstrip("/")
    if "\0" in rel:
        return None
    pieces = [p for p in rel.split("/") if p not in ("", ".")]
    if any(p == ".." for p in pieces):
        return None
    return os.path.join(root, *pieces) if pieces else root


_PNG_CACHE = {}


def png(width, height, colour):
    """A one-colour PNG picture, made with the standard library."""
    key = (width, height, tuple(colour))
    if key in _PNG_CACHE:
        return _PNG_CACHE[key]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = b"\x00" + bytes(colour) * width
    raw = row * height
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))
    if len(_PNG_CACHE) < 64:
        _PNG_CACHE[key] = data
    return data


# A 5 x 7 pixel font for the capitals and digits the demonstration shop's
# pictures write (the logo, the calendar months), one string of 7 rows of 5
# bits per character.
_FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


def png_rgba(width, height, pixels):
    """A PNG picture of width x height RGBA pixels (bytes, row after row)."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\x00" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))


class Raster:
    """An RGBA picture drawn with rectangles, discs and the 5 x 7 font,
    transparent where nothing is drawn."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def rect(self, x, y, w, h, rgba):
        x0, y0 = max(0, int(x)), max(0, int(y))
        x1, y1 = min(self.width, int(x + w)), min(self.height, int(y + h))
        if x1 <= x0 or y1 <= y0:
            return
        row = bytes(rgba) * (x1 - x0)
        for yy in range(y0, y1):
            start = (yy * self.width + x0) * 4
            self.px[start:start + len(row)] = row

    def frame(self, x, y, w, h, t, rgba):
        """The outline of a rectangle, t pixels thick."""
        self.rect(x, y, w, t, rgba)
        self.rect(x, y + h - t, w, t, rgba)
        self.rect(x, y, t, h, rgba)
        self.rect(x + w - t, y, t, h, rgba)

    def disc(self, cx, cy, r, rgba):
        for yy in range(int(cy - r), int(cy + r) + 1):
            dx = int((r * r - (yy - cy) ** 2) ** 0.5) if r * r >= (yy - cy) ** 2 else -1
            if dx >= 0:
                self.rect(cx - dx, yy, 2 * dx + 1, 1, rgba)

    @staticmethod
    def text_width(text, scale):
        return max(0, len(text) * 6 * scale - scale)

    def text(self, x, y, text, scale, rgba):
        for i, ch in enumerate(text.upper()):
            glyph = _FONT.get(ch, _FONT[" "]).split(" ")
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + (i * 6 + gx) * scale, y + gy * scale, scale, scale, rgba)

    def png(self):
        return png_rgba(self.width, self.height, self.px)


def logo_png(text="DEMO PHOTO", width=240, height=96, scale=1):
    """The demonstration shop's logo: a blue badge with a white camera and
    the shop's name, on a transparent ground; scale enlarges the whole
    drawing (a printer of fine dots needs more of them)."""
    k = scale
    r = Raster(width * k, height * k)
    blue, white = (30, 90, 160, 255), (255, 255, 255, 255)
    radius = 16 * k
    w, h = width * k, height * k
    r.rect(radius, 0, w - 2 * radius, h, blue)
    r.rect(0, radius, w, h - 2 * radius, blue)
    for cx, cy in ((radius, radius), (w - 1 - radius, radius), (radius, h - 1 - radius),
                   (w - 1 - radius, h - 1 - radius)):
        r.disc(cx, cy, radius, blue)
    # The camera: body, viewfinder bump, lens ring and lens.
    r.rect(14 * k, 34 * k, 52 * k, 36 * k, white)
    r.rect(24 * k, 28 * k, 16 * k, 6 * k, white)
    r.disc(40 * k, 52 * k, 14 * k, blue)
    r.disc(40 * k, 52 * k, 10 * k, white)
    r.disc(40 * k, 52 * k, 5 * k, blue)
    # The name in dots of 3 pixels (times the scale), one line a word.
    words = text.split(" ")
    dot, gap = 3 * k, 8 * k
    top = (h - len(words) * 7 * dot - (len(words) - 1) * gap) // 2
    for row, word in enumerate(words):
        r.text(80 * k, top + row * (7 * dot + gap), word, dot, white)
    return r.png()
