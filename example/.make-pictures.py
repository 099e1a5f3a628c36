#!/usr/bin/env python3
"""Draws the example pictures: a PNG, a GIF, a BMP and a JPEG of a few KiB
each, big enough to be seen at a glance. Python 3's standard library only; the
encoders are here in full, in integer arithmetic, so every run writes the same
bytes as the files kept in the repository.

  python3 example/.make-pictures.py [DIR]     writes them into DIR (default: example/)

The script's name begins with a dot so that a page made from this folder with
-Input "*" holds only the pictures.
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 128, 96  # the PNG and the JPEG


def mix(a, b, t, span):
    """The colour t/span of the way from a to b, in whole numbers."""
    return tuple(x + (y - x) * t // span for x, y in zip(a, b))


# --- the pictures, as rows of colours -------------------------------------


def sunset():
    """The sun going down into the sea, its light in stripes on the water."""
    horizon, sun_x, radius = 62, 64, 22
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if y < horizon:
                colour = mix((36, 18, 88), (255, 146, 52), y, horizon)
                dx, dy = x - sun_x, y - horizon
                if dx * dx + dy * dy <= radius * radius:
                    colour = mix((255, 236, 128), (255, 196, 64), y, horizon)
            else:
                depth = y - horizon
                colour = mix((18, 44, 110), (8, 16, 58), depth, HEIGHT - horizon)
                half = radius - 6 - depth * 5 % 9  # a broken column of light
                if depth % 3 < 2 and abs(x - sun_x) <= half:
                    colour = (250, 160, 60)
            row.append(colour)
        rows.append(row)
    return rows


def mountains():
    """Snow-capped mountains over a green valley under a blue sky."""
    rows = []
    far = [int(40 + 14 * math.sin(x / 9.0) + 8 * math.sin(x / 3.7 + 1)) for x in range(WIDTH)]
    near = [int(62 + 9 * math.sin(x / 13.0 + 2) + 4 * math.sin(x / 5.1)) for x in range(WIDTH)]
    snow = [int(33 + 2 * math.sin(x / 2.3)) for x in range(WIDTH)]
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if y >= near[x]:
                colour = mix((64, 132, 52), (28, 84, 30), y - near[x], HEIGHT - near[x] + 1)
            elif y >= far[x]:
                colour = (240, 244, 250) if y < snow[x] else (92, 98, 128)
            else:
                colour = mix((96, 150, 230), (200, 226, 250), y, 60)
            row.append(colour)
        rows.append(row)
    return rows


SMILEY_PALETTE = [(255, 255, 255), (255, 214, 0), (0, 0, 0), (224, 40, 40)]
SQUARE = 96  # the GIF and the BMP


def on_grid(size):
    """Every pixel of a size x size picture as (x, y) on a 64 x 64 drawing grid."""
    step = 64 / size
    return [[((x + 0.5) * step, (y + 0.5) * step) for x in range(size)] for y in range(size)]


def smiley():
    """A yellow face with two eyes, a smile and red cheeks, as palette indexes."""
    rows = []
    for grid_row in on_grid(SQUARE):
        row = []
        for x, y in grid_row:
            dx, dy = x - 32, y - 32
            r2 = dx * dx + dy * dy
            index = 0
            if r2 <= 29 ** 2:
                index = 2 if r2 > 26.5 ** 2 else 1
                eye = ((abs(dx) - 9) / 3.2) ** 2 + ((dy + 8) / 5.5) ** 2
                mouth2 = dx * dx + (dy + 2) ** 2
                if eye <= 1 or (dy > 4 and 15.5 ** 2 <= mouth2 <= 18.5 ** 2):
                    index = 2
                elif (abs(dx) - 17) ** 2 + (dy - 5) ** 2 <= 16:
                    index = 3
            row.append(index)
        rows.append(row)
    return rows


HOUSE_PALETTE = [(150, 205, 250), (255, 220, 60), (70, 160, 60), (245, 230, 190),
                 (200, 40, 40), (120, 70, 30), (60, 110, 200), (255, 255, 255)]


def house():
    """A house with a red roof, a chimney, a door and two windows, in the sun:
    palette indexes."""
    SKY, SUN, GRASS, WALL, ROOF, BROWN, GLASS, FRAME = range(8)
    rows = []
    for grid_row in on_grid(SQUARE):
        row = []
        for x, y in grid_row:
            index = GRASS if y >= 52 else SKY
            if (x - 53) ** 2 + (y - 10) ** 2 <= 36:
                index = SUN
            if 14 <= x < 20 and 14 <= y < 27:
                index = BROWN  # the chimney, its foot under the roof
            if 12 <= y < 30 and abs(x - 32) <= (y - 12) * 22 / 18:
                index = ROOF
            if 30 <= y < 56 and 14 <= x < 50:
                index = WALL
                if 28 <= x < 36 and y >= 42:
                    index = BROWN
                for left in (18, 39):
                    fx, fy = x - left, y - 34
                    if 0 <= fx < 8 and 0 <= fy < 8:
                        bar = fx < 1 or fx >= 7 or fy < 1 or fy >= 7 or 3.5 <= fx < 4.5 or 3.5 <= fy < 4.5
                        index = FRAME if bar else GLASS
            row.append(index)
        rows.append(row)
    return rows


# --- PNG -------------------------------------------------------------------


def png(rows):
    """An 8-bit RGB PNG; each row takes the filter that leaves the smallest sum."""
    width = len(rows[0])
    previous = bytes(3 * width)
    raw = bytearray()
    for row in rows:
        line = bytes(c for colour in row for c in colour)
        candidates = [
            bytes([0]) + line,
            bytes([1]) + bytes((line[i] - (line[i - 3] if i >= 3 else 0)) & 255 for i in range(len(line))),
            bytes([2]) + bytes((line[i] - previous[i]) & 255 for i in range(len(line))),
        ]
        raw += min(candidates, key=lambda c: (sum(b if b < 128 else 256 - b for b in c[1:]), c[0]))
        previous = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# --- GIF -------------------------------------------------------------------


def gif(rows, palette):
    """A GIF89a with a 4-colour palette, LZW-compressed."""
    width, height = len(rows[0]), len(rows)
    pixels = [p for row in rows for p in row]
    min_code_size = 2
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes = []  # (code, bits)

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, code_size = reset()
    codes.append((clear, code_size))
    word = bytes([pixels[0]])
    for p in pixels[1:]:
        longer = word + bytes([p])
        if longer in table:
            word = longer
            continue
        codes.append((table[word], code_size))
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The reader widens its codes one entry later than the writer adds it.
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            codes.append((clear, code_size))
            table, next_code, code_size = reset()
        word = bytes([p])
    codes.append((table[word], code_size))
    codes.append((end, code_size))

    value, nbits, data = 0, 0, bytearray()
    for code, bits in codes:
        value |= code << nbits
        nbits += bits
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
    colours = b"".join(bytes(c) for c in palette)
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + colours +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) +
            bytes([min_code_size]) + bytes(blocks) + b"\x3b")


# --- BMP -------------------------------------------------------------------


def bmp(rows, palette):
    """An uncompressed 4-bit BMP with only the colours used in its palette."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 4 + 31) // 32 * 4
    lines = []
    for row in reversed(rows):  # bottom-up
        padded = row + [0] * (stride * 2 - width)
        lines.append(bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2)))
    pixels = b"".join(lines)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835,
                        len(palette), len(palette)) +
            colours + pixels)


# --- JPEG --------------------------------------------------------------------
# Baseline, YCbCr without subsampling, Huffman tables made for the picture.

LUMA_QUANT = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
              14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
              18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_QUANT = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32


def zigzag():
    """Row-major positions of an 8 x 8 block in zig-zag order."""
    order = []
    for s in range(15):
        diagonal = [(y, s - y) for y in range(8) if 0 <= s - y < 8]
        order += [y * 8 + x for y, x in (diagonal if s % 2 else reversed(diagonal))]
    return order


ZIGZAG = zigzag()
SCALE = 1 << 13
# cos((2x + 1) u pi / 16), times 1/sqrt(2) for u = 0, in fixed point; rounded so
# that every platform's cosine gives the same table.
COSINE = [[round(SCALE * (math.sqrt(0.5) if u == 0 else 1.0) * math.cos((2 * x + 1) * u * math.pi / 16))
           for x in range(8)] for u in range(8)]


def divide(n, d):
    """n / d rounded half away from zero, in integers."""
    q = (2 * abs(n) + d) // (2 * d)
    return q if n >= 0 else -q


def quantised(block, quant):
    """The DCT of a level-shifted 8 x 8 block, quantised, in zig-zag order."""
    rows = [[sum(COSINE[u][x] * block[y * 8 + x] for x in range(8)) for u in range(8)] for y in range(8)]
    out = [0] * 64
    for v in range(8):
        for u in range(8):
            total = sum(COSINE[v][y] * rows[y][u] for y in range(8))
            out[v * 8 + u] = divide(total, 4 * SCALE * SCALE * quant[v * 8 + u])
    return [out[i] for i in ZIGZAG]


def category(value):
    return abs(value).bit_length()


def symbols(blocks):
    """(DC symbols, AC symbols) of the blocks of one component, each an
    (symbol, extra bits, their count) triple, DC as differences."""
    dc, ac, last = [], [], 0
    for coefficients in blocks:
        diff = coefficients[0] - last
        last = coefficients[0]
        dc.append([(category(diff), diff, category(diff))])
        run, out = 0, []
        for value in coefficients[1:]:
            if value == 0:
                run += 1
                continue
            while run > 15:
                out.append((0xF0, 0, 0))
                run -= 16
            out.append((run << 4 | category(value), value, category(value)))
            run = 0
        if run:
            out.append((0x00, 0, 0))
        ac.append(out)
    return dc, ac


def huffman_table(counts):
    """(bits, values) of a code of at most 16 bits for the symbol counts, as
    libjpeg builds one: a reserved symbol keeps any code from being all ones."""
    freq = dict(counts)
    freq[256] = 1
    size = {s: 0 for s in freq}
    chain = {s: None for s in freq}
    while True:
        live = sorted((f, -s) for s, f in freq.items() if f > 0)
        if len(live) < 2:
            break
        a, b = -live[0][1], -live[1][1]
        freq[a] += freq[b]
        freq[b] = 0
        for start in (a, b):
            s = start
            while True:
                size[s] += 1
                if chain[s] is None:
                    break
                s = chain[s]
        s = a
        while chain[s] is not None:
            s = chain[s]
        chain[s] = b
    bits = [0] * 33
    for s, n in size.items():
        if n:
            bits[n] += 1
    for i in range(32, 16, -1):  # no code longer than 16 bits
        while bits[i] > 0:
            j = i - 2
            while bits[j] == 0:
                j -= 1
            bits[i] -= 2
            bits[i - 1] += 1
            bits[j + 1] += 2
            bits[j] -= 1
    i = 16
    while bits[i] == 0:
        i -= 1
    bits[i] -= 1  # drop the reserved symbol
    values = [s for n in range(1, 33) for s in sorted(counts) if size[s] == n]
    return bits[1:17], values


def huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg(rows, quality=85):
    width, height = len(rows[0]), len(rows)
    assert width % 8 == 0 and height % 8 == 0
    scale = 200 - 2 * quality
    tables = [[max(1, min(255, (q * scale + 50) // 100)) for q in table]
              for table in (LUMA_QUANT, CHROMA_QUANT)]
    planes = [[], [], []]
    for row in rows:
        for r, g, b in row:
            planes[0].append(((19595 * r + 38470 * g + 7471 * b + 32768) >> 16) - 128)
            planes[1].append((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16)
            planes[2].append((32768 * r - 27439 * g - 5329 * b + 32768) >> 16)
    per_component = []
    for c, plane in enumerate(planes):
        blocks = []
        for by in range(0, height, 8):
            for bx in range(0, width, 8):
                block = [plane[(by + y) * width + bx + x] for y in range(8) for x in range(8)]
                blocks.append(quantised(block, tables[min(c, 1)]))
        per_component.append(symbols(blocks))

    # One DC and one AC table for luminance, one of each for both chroma planes.
    specs = []
    for group in ([0], [1, 2]):
        for kind in (0, 1):
            counts = {}
            for c in group:
                for block in per_component[c][kind]:
                    for symbol, _, _ in block:
                        counts[symbol] = counts.get(symbol, 0) + 1
            specs.append(huffman_table(counts))
    codes = [huffman_codes(*spec) for spec in specs]

    value, nbits, data = 0, 0, bytearray()

    def put(code, length):
        nonlocal value, nbits
        value = (value << length) | code
        nbits += length
        while nbits >= 8:
            nbits -= 8
            byte = (value >> nbits) & 255
            data.append(byte)
            if byte == 0xFF:
                data.append(0)  # stuffed, so no marker appears in the data
        value &= (1 << nbits) - 1

    for b in range(len(per_component[0][0])):  # blocks interleaved, one of each plane
        for c in range(3):
            dc_codes, ac_codes = codes[0 if c == 0 else 2], codes[1 if c == 0 else 3]
            for table, block in ((dc_codes, per_component[c][0][b]), (ac_codes, per_component[c][1][b])):
                for symbol, extra, length in block:
                    put(*table[symbol])
                    if length:
                        put(extra if extra >= 0 else extra + (1 << length) - 1, length)
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)  # padded with ones

    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

    out = b"\xff\xd8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for t, table in enumerate(tables):
        out += segment(0xDB, bytes([t]) + bytes(table[i] for i in ZIGZAG))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) +
                   bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for (bits, values), (kind, t) in zip(specs, ((0, 0), (1, 0), (0, 1), (1, 1))):
        out += segment(0xC4, bytes([kind << 4 | t]) + bytes(bits) + bytes(values))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    return out + bytes(data) + b"\xff\xd9"


PICTURES = {
    "Sunset Sea.png": lambda: png(sunset()),
    "smiley.gif": lambda: gif(smiley(), SMILEY_PALETTE),
    "house.bmp": lambda: bmp(house(), HOUSE_PALETTE),
    "Mountains.jpg": lambda: jpeg(mountains()),
}


def main(argv):
    directory = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(directory, exist_ok=True)
    for name, make in PICTURES.items():
        data = make()
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
        print("%-18s %5d bytes" % (name, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
