#!/usr/bin/env python3
"""Draws quorrin.ico, the program's icon: a page with its corner folded, a
sunset picture set into it, at 16, 32, 48 and 256 pixels (the largest as PNG,
as Windows keeps its large icons). Python 3's standard library only, integer
arithmetic, so every run writes the same bytes.

  python3 windows/make-icon.py OUT.ico
"""

import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
CLEAR = (0, 0, 0, 0)


def mix(a, b, t, span):
    """The colour t/span of the way from a to b, in whole numbers."""
    return tuple(x + (y - x) * t // span for x, y in zip(a, b))


def page(size):
    """Rows of RGBA colours: the sheet, its folded corner, the picture on it."""
    unit = size // 16  # every measure below is in sixteenths of the icon
    left, right, top, bottom = 2 * unit, 14 * unit, 0, 16 * unit
    fold = 4 * unit
    pic_left, pic_right, pic_top, pic_bottom = 4 * unit, 12 * unit, 5 * unit, 13 * unit
    horizon = pic_top + (pic_bottom - pic_top) * 5 // 8
    sun_x, radius = (pic_left + pic_right) // 2, 2 * unit
    line = max(1, size // 64)  # one pixel up to 64, then thicker: the outline and the sun's reflection
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            colour = CLEAR
            inside = left <= x < right and top <= y < bottom
            corner = x - (right - fold) + (fold - (y - top))  # > 0 past the fold's diagonal
            if inside and corner <= fold:
                on_edge = (x < left + line or x >= right - line or y < top + line or y >= bottom - line
                           or corner > fold - line)
                colour = (70, 70, 90, 255) if on_edge else (250, 250, 246, 255)
                if x >= right - fold and y < top + fold and corner >= fold - unit:
                    colour = (70, 70, 90, 255)
                elif x >= right - fold and y < top + fold and x - (right - fold) < y - top:
                    colour = (200, 200, 214, 255)  # the back of the folded corner
            if pic_left <= x < pic_right and pic_top <= y < pic_bottom:
                if y < horizon:
                    colour = mix((36, 18, 88), (255, 146, 52), y - pic_top, horizon - pic_top) + (255,)
                    dx, dy = x - sun_x, y - horizon
                    if dx * dx + dy * dy <= radius * radius:
                        colour = (255, 222, 96, 255)
                else:
                    colour = mix((18, 44, 110), (8, 16, 58), y - horizon, pic_bottom - horizon) + (255,)
                    if (y - horizon) // line % 2 == 0 and abs(x - sun_x) < radius - (y - horizon) // 2:
                        colour = (250, 160, 60, 255)
            row.append(colour)
        rows.append(row)
    return rows


def dib(rows):
    """One icon image: a 32-bit bottom-up bitmap, then the 1-bit mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png(rows):
    """One icon image as a PNG file: 8-bit RGBA, no filter, no time stamp."""
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for colour in row for v in colour) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon():
    images = [png(page(size)) if size >= 256 else dib(page(size)) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        # A width and height of 0 in the directory stand for 256.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(icon())
