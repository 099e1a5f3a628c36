#!/usr/bin/env python3
"""Image fixtures and result checks for the browser test (standard library only).

  images.py make DIR          write PNG, GIF and BMP files of known size into DIR
  images.py gif FILE          write the 2x2 two-colour GIF kept as a fixture
  images.py validate FILE...  strict structural check; prints one line per file
  images.py expect DIR OUT    describe every listed file of DIR as OUT (a JS file)
  images.py check RESULT EXPECT MODE
                              compare a harness result (dumped DOM) with EXPECT;
                              MODE is img or js, followed by b64 or hex

Sizes are read from the files' own headers by a strict parser, never from the
browser, so the browser's decoding is checked against an independent answer.
"""

import hashlib
import html
import json
import os
import re
import struct
import sys
import zlib

# --- writers ---------------------------------------------------------------


def png_bytes(width, height):
    """An 8-bit RGBA PNG with a gradient, so no two rows are alike."""
    rows = b""
    for y in range(height):
        row = bytearray([0])  # filter type None
        for x in range(width):
            row += bytes([(x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1),
                          (x * 37 + y * 91) & 255, 255 - x])
        rows += bytes(row)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def gif_bytes(width, height, palette, pixels):
    """A GIF89a with a 4-entry palette. The LZW stream sends a clear code after
    every second literal, so the code table never grows past 3-bit codes; any
    conforming decoder reads it, and it ends with the end-of-information code."""
    assert len(palette) == 4 and len(pixels) == width * height
    min_code_size = 2
    clear, end = 4, 5
    codes = []
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    value, nbits, data = 0, 0, bytearray()
    for c in codes:
        value |= c << nbits
        nbits += 3
        while nbits >= 8:
            data.append(value & 255)
            value >>= 8
            nbits -= 8
    if nbits:
        data.append(value & 255)
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks += bytes([len(part)]) + part
    blocks += b"\x00"
    table = b"".join(bytes(c) for c in palette)
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + table +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) +
            bytes([min_code_size]) + bytes(blocks) + b"\x3b")


def bmp_bytes(width, height):
    """A 24-bit bottom-up BMP; rows are padded to four bytes."""
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes([(x * 40) & 255, (y * 80) & 255, 200])  # blue, green, red
        row += b"\x00" * (stride - len(row))
        data += row
    header_size = 14 + 40
    return (b"BM" + struct.pack("<IHHI", header_size + len(data), 0, 0, header_size) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0) +
            bytes(data))


# The files that `make` writes: name, kind, width, height. The sizes are odd
# and unequal so a swapped or rounded dimension shows.
MADE = [
    ("Wide Stripes.png", "png", 7, 5),
    ("grid.GIF", "gif", 9, 4),
    ("checker.bmp", "bmp", 6, 3),
]


def make(directory):
    os.makedirs(directory, exist_ok=True)
    for name, kind, w, h in MADE:
        if kind == "png":
            data = png_bytes(w, h)
        elif kind == "gif":
            data = gif_bytes(w, h, [(0, 0, 0), (255, 0, 0), (0, 160, 0), (255, 255, 255)],
                             [(x + 2 * y) % 4 for y in range(h) for x in range(w)])
        else:
            data = bmp_bytes(w, h)
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def dot_gif():
    # Two colours, every pixel the second one: what browsers show for the
    # hand-made example, in a stream that ends properly.
    return gif_bytes(2, 2, [(0, 128, 255), (255, 255, 0), (0, 0, 0), (0, 0, 0)], [1, 1, 1, 1])


# --- strict readers ----------------------------------------------------------


class Bad(Exception):
    pass


def read_png(d):
    if d[:8] != b"\x89PNG\r\n\x1a\n":
        raise Bad("no PNG signature")
    i, size, idat, seen_end = 8, None, b"", False
    while i < len(d):
        if i + 12 > len(d):
            raise Bad("truncated chunk")
        n, = struct.unpack(">I", d[i:i + 4])
        kind, body = d[i + 4:i + 8], d[i + 8:i + 8 + n]
        if len(body) != n or i + 12 + n > len(d):
            raise Bad("truncated chunk %r" % kind)
        crc, = struct.unpack(">I", d[i + 8 + n:i + 12 + n])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise Bad("bad CRC in %r" % kind)
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            size = (w, h, depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            seen_end = True
            if i + 12 + n != len(d):
                raise Bad("bytes after IEND")
        i += 12 + n
    if not size or not seen_end:
        raise Bad("missing IHDR or IEND")
    w, h, depth, colour, interlace = size
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if interlace == 0:
        want = h * (1 + (w * channels * depth + 7) // 8)
        try:
            raw = zlib.decompress(idat)
        except zlib.error as e:
            raise Bad("IDAT: %s" % e)
        if len(raw) != want:
            raise Bad("IDAT holds %d bytes, want %d" % (len(raw), want))
    return w, h


def read_gif(d):
    if d[:6] not in (b"GIF87a", b"GIF89a"):
        raise Bad("no GIF signature")
    sw, sh, packed = struct.unpack("<HHB", d[6:11])
    p = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    frames = 0
    while True:
        if p >= len(d):
            raise Bad("no trailer")
        b = d[p]
        if b == 0x3B:
            if p != len(d) - 1:
                raise Bad("bytes after the trailer")
            break
        if b == 0x21:
            p += 2
            while d[p]:
                p += 1 + d[p]
            p += 1
            continue
        if b != 0x2C:
            raise Bad("unknown block 0x%02x at %d" % (b, p))
        left, top, w, h, ipacked = struct.unpack("<HHHHB", d[p + 1:p + 10])
        if left + w > sw or top + h > sh:
            raise Bad("frame outside the screen")
        p += 10 + (3 * (2 << (ipacked & 7)) if ipacked & 0x80 else 0)
        mcs = d[p]
        p += 1
        data = b""
        while True:
            if p >= len(d):
                raise Bad("truncated image data")
            n = d[p]
            if n == 0:
                p += 1
                break
            data += d[p + 1:p + 1 + n]
            p += 1 + n
        count = lzw_pixels(data, mcs)
        if count != w * h:
            raise Bad("image data holds %d pixels, want %d" % (count, w * h))
        frames += 1
    if not frames:
        raise Bad("no image")
    return sw, sh


def lzw_pixels(data, mcs):
    bits, total = int.from_bytes(data, "little"), len(data) * 8
    clear, end = 1 << mcs, (1 << mcs) + 1
    size, pos, table, prev, count = mcs + 1, 0, None, None, 0
    while True:
        if pos + size > total:
            raise Bad("image data ends without the end code")
        code = (bits >> pos) & ((1 << size) - 1)
        pos += size
        if code == clear:
            table = [[i] for i in range(clear)] + [None, None]
            size, prev = mcs + 1, None
            continue
        if code == end:
            return count
        if table is None:
            raise Bad("image data does not start with a clear code")
        if prev is None:
            if code >= clear:
                raise Bad("bad first code %d" % code)
            entry = table[code]
        elif code < len(table) and table[code] is not None:
            entry = table[code]
            if len(table) < 4096:
                table.append(prev + [entry[0]])
        elif code == len(table):
            entry = prev + [prev[0]]
            table.append(entry)
        else:
            raise Bad("code %d past the table" % code)
        count += len(entry)
        prev = entry
        if len(table) == (1 << size) and size < 12:
            size += 1


def read_bmp(d):
    if d[:2] != b"BM":
        raise Bad("no BMP signature")
    file_size, _, _, offset = struct.unpack("<IHHI", d[2:14])
    if file_size != len(d):
        raise Bad("size field %d, file %d" % (file_size, len(d)))
    header, w, h, planes, bpp, compression = struct.unpack("<IiiHHI", d[14:34])
    if header < 40 or planes != 1 or compression not in (0, 3) or bpp not in (1, 4, 8, 24, 32):
        raise Bad("unsupported header")
    if bpp <= 8:
        # A palette of 4-byte entries follows the header; 0 colours means all.
        colours, = struct.unpack("<I", d[46:50])
        if colours > 1 << bpp:
            raise Bad("palette of %d colours for %d bits" % (colours, bpp))
        if offset < 14 + header + 4 * (colours or 1 << bpp):
            raise Bad("pixel data overlaps the palette")
    stride = (w * bpp + 31) // 32 * 4
    if offset + stride * abs(h) > len(d):
        raise Bad("pixel data truncated")
    return w, abs(h)


def read_jpeg(d):
    if d[:2] != b"\xff\xd8" or d[-2:] != b"\xff\xd9":
        raise Bad("no SOI or EOI marker")
    p = 2
    while p + 4 <= len(d):
        if d[p] != 0xFF:
            raise Bad("no marker at %d" % p)
        marker = d[p + 1]
        n, = struct.unpack(">H", d[p + 2:p + 4])
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", d[p + 5:p + 9])
            return w, h
        p += 2 + n
    raise Bad("no frame header")


READERS = {"png": read_png, "gif": read_gif, "bmp": read_bmp, "jpg": read_jpeg, "jpeg": read_jpeg}


def picture_size(name, data):
    kind = name.rsplit(".", 1)[-1].lower() if "." in name else ""
    reader = READERS.get(kind)
    return reader(data) if reader else None


def header_size(name, data):
    """The size that the header alone states, for a file the strict reader
    refused; None when even the header is unreadable."""
    kind = name.rsplit(".", 1)[-1].lower() if "." in name else ""
    try:
        if kind == "gif" and data[:3] == b"GIF":
            return struct.unpack("<HH", data[6:10])
        if kind == "png" and data[12:16] == b"IHDR":
            return struct.unpack(">II", data[16:24])
        if kind == "bmp" and data[:2] == b"BM":
            w, h = struct.unpack("<ii", data[18:26])
            return w, abs(h)
    except struct.error:
        pass
    return None


# --- what the program should have made of each file ------------------------

IMAGE_EXT, AUDIO_EXT = "bmp*png*gif*jpg*jpeg*tga", "mp4*ogg"
ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def mime_of(name):
    ext = name[name.rfind(".") + 1:].lower() if "." in name else name.lower()
    if ext and ext in IMAGE_EXT:
        return "data:image/" + ext
    if ext and ext in AUDIO_EXT:
        return "data:audio/" + ext
    return "data:text/html"


def variable_of(name):
    kept = "".join(c.lower() for c in name if c in ALNUM)
    return "jsFile" + (kept[:1].upper() + kept[1:])


def script_variables(names):
    """The JavaScript form's names: one already used gets the smallest
    suffix from 2 up that is still free."""
    used, out = set(), []
    for name in names:
        variable = variable_of(name)
        if variable in used:
            n = 2
            while variable + str(n) in used:
                n += 1
            variable += str(n)
        used.add(variable)
        out.append(variable)
    return out


def listed(directory):
    names = [n for n in os.listdir(directory)
             if not n.startswith(".") and os.path.isfile(os.path.join(directory, n))]
    return sorted(names, key=lambda n: (n.encode().lower(), n.encode()))


def expect(directory, out):
    files = []
    names = listed(directory)
    for name, script_variable in zip(names, script_variables(names)):
        data = open(os.path.join(directory, name), "rb").read()
        try:
            size = picture_size(name, data)
        except Bad:
            # Browsers forgive some faults; `validate` reports them.
            size = header_size(name, data)
        files.append({
            "name": name,
            "variable": variable_of(name),
            "scriptVariable": script_variable,
            "mime": mime_of(name),
            "sha256": hashlib.sha256(data).hexdigest(),
            "length": len(data),
            "width": size[0] if size else None,
            "height": size[1] if size else None,
            "picture": mime_of(name).startswith("data:image/") and size is not None,
        })
    with open(out, "w") as f:
        f.write("window.EXPECT = " + json.dumps(files, indent=1) + ";\n")


def validate(paths):
    bad = 0
    for path in paths:
        name = os.path.basename(path)
        try:
            size = picture_size(name, open(path, "rb").read())
            print("valid   %s %s" % (name, "%dx%d" % size if size else "(no picture type)"))
        except Bad as e:
            bad += 1
            print("INVALID %s: %s" % (name, e))
    return 1 if bad else 0


def check(result_file, expect_file, mode):
    dom = open(result_file, encoding="utf-8", errors="replace").read()
    m = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    if not m:
        print("FAIL: the harness wrote no result; the page may not have loaded")
        return 1
    try:
        result = json.loads(html.unescape(m.group(1)))
    except ValueError:
        print("FAIL: unreadable harness result: %s" % m.group(1)[:300])
        return 1
    text = open(expect_file).read()
    files = json.loads(text[text.index("["):text.rindex("]") + 1])
    form, coding = mode.split("-")
    failures = []
    if result.get("error"):
        failures.append("harness error: %s" % result["error"])
    entries = result.get("entries", [])
    # Image alt texts may repeat; variables never do, or a file is shadowed.
    key = "variable" if form == "img" else "scriptVariable"
    if [e.get("key") for e in entries] != [f[key] for f in files]:
        failures.append("%s in the page: %s, want %s in listing order" % (
            "alt texts" if form == "img" else "variables",
            [e.get("key") for e in entries], [f[key] for f in files]))
    # Entries in page order: the n-th of a repeated alt text is the n-th file.
    by_key = {}
    for e in entries:
        by_key.setdefault(e.get("key"), []).append(e)
    for f in files:
        found = by_key.get(f[key])
        e = found.pop(0) if found else None
        label = "%s (%s)" % (f["name"], f[key])
        if e is None:
            failures.append("%s: missing from the page" % label)
            continue
        want_prefix = f["mime"] + (";base64," if coding == "b64" else ",")
        if e.get("prefix") != want_prefix:
            failures.append("%s: URI starts %r, want %r" % (label, e.get("prefix"), want_prefix))
        if e.get("fetchError"):
            failures.append("%s: the browser could not read the URI: %s" % (label, e["fetchError"]))
        elif e.get("sha256") != f["sha256"] or e.get("length") != f["length"]:
            failures.append("%s: the URI gives %s bytes with SHA-256 %s, want %d bytes %s" % (
                label, e.get("length"), e.get("sha256"), f["length"], f["sha256"]))
        if f["picture"]:
            got = (e.get("width"), e.get("height"))
            if not e.get("loaded") or got != (f["width"], f["height"]):
                failures.append("%s: the browser decoded %sx%s (loaded %s), want %dx%d" % (
                    label, got[0], got[1], e.get("loaded"), f["width"], f["height"]))
    for line in failures:
        print("FAIL: %s: %s" % (mode, line))
    if not failures:
        print("ok: %s: %d files decoded with their sizes and bytes" % (mode, len(files)))
    return 1 if failures else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "make":
        make(argv[1])
    elif len(argv) == 2 and argv[0] == "gif":
        open(argv[1], "wb").write(dot_gif())
    elif argv and argv[0] == "validate":
        return validate(argv[1:])
    elif len(argv) == 3 and argv[0] == "expect":
        expect(argv[1], argv[2])
    elif len(argv) == 4 and argv[0] == "check":
        return check(argv[1], argv[2], argv[3])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
