#!/usr/bin/env python3
"""What make-msi.sh needs so that one commit gives one MSI, byte for byte:

  msi-stamp.py codes UPGRADE_CODE VERSION COMMIT  the product code, then the package code
  msi-stamp.py file-version EXE                   the version in the exe's resource, a.b.c.d
  msi-stamp.py dates MSI EPOCH                    the package's creation and save times set

wixl gives every package new codes and the time it ran; the codes here are
name-based UUIDs under the upgrade code, and the times are rewritten in the
summary information stream in place, which keeps every other byte.
Python 3's standard library only.
"""

import struct
import sys
import uuid

FREE, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE
SUMMARY = "\x05SummaryInformation"
CREATED, SAVED = 12, 13  # PID_CREATE_DTM, PID_LASTSAVE_DTM
VT_FILETIME = 64


def codes(upgrade_code, version, commit):
    space = uuid.UUID(upgrade_code.strip("{}"))
    return ["{%s}" % str(uuid.uuid5(space, f"{kind} {version} {commit}")).upper()
            for kind in ("product", "package")]


def file_version(exe):
    data = open(exe, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    if at < 0:
        sys.exit(f"{exe}: no version resource")
    high, low = struct.unpack_from("<II", data, at + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


class CompoundFile:
    """Just enough of the compound file format to find a stream's bytes."""

    def __init__(self, data):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            raise ValueError("not a compound file")
        self.data = data
        self.sector = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini = 1 << struct.unpack_from("<H", data, 0x20)[0]
        first_dir, = struct.unpack_from("<I", data, 0x30)
        self.cutoff, first_minifat, _, first_difat, difat_count = struct.unpack_from("<IIIII", data, 0x38)
        difat = list(struct.unpack_from("<109I", data, 0x4C))
        sector = first_difat
        for _ in range(difat_count):
            per = self.sector // 4
            entries = struct.unpack_from(f"<{per}I", data, self.offset(sector))
            difat += entries[:-1]
            sector = entries[-1]
        self.fat = []
        for sector in difat:
            if sector != FREE:
                self.fat += struct.unpack_from(f"<{self.sector // 4}I", data, self.offset(sector))
        self.minifat = []
        for sector in self.chain(first_minifat):
            self.minifat += struct.unpack_from(f"<{self.sector // 4}I", data, self.offset(sector))
        directory = b"".join(data[self.offset(s):self.offset(s) + self.sector] for s in self.chain(first_dir))
        self.entries = {}
        for at in range(0, len(directory), 128):
            length, kind = struct.unpack_from("<HB", directory, at + 64)
            start, size = struct.unpack_from("<IQ", directory, at + 116)
            if kind:
                name = directory[at:at + max(length - 2, 0)].decode("utf-16-le")
                self.entries[name] = (kind, start, size if self.sector > 512 else size & 0xFFFFFFFF)
        root = next(entry for entry in self.entries.values() if entry[0] == 5)
        self.mini_stream = [self.offset(s) for s in self.chain(root[1])]

    def offset(self, sector):
        return (sector + 1) * self.sector

    def chain(self, start, table=None):
        table = self.fat if table is None else table
        sectors, sector = [], start
        while sector != END_OF_CHAIN and sector != FREE:
            if sector >= len(table) or len(sectors) > len(table):
                raise ValueError("broken sector chain")
            sectors.append(sector)
            sector = table[sector]
        return sectors

    def stream_offsets(self, name):
        """The file offset of each of the stream's bytes, in order."""
        _, start, size = self.entries[name]
        if size < self.cutoff:
            pieces = []
            for mini in self.chain(start, self.minifat):
                at = mini * self.mini
                pieces.append(self.mini_stream[at // self.sector] + at % self.sector)
            step = self.mini
        else:
            pieces, step = [self.offset(s) for s in self.chain(start)], self.sector
        return [piece + i for piece in pieces for i in range(step)][:size]


def set_dates(msi, epoch):
    data = bytearray(open(msi, "rb").read())
    offsets = CompoundFile(bytes(data)).stream_offsets(SUMMARY)
    stream = bytearray(data[at] for at in offsets)
    section, = struct.unpack_from("<I", stream, 28 + 16)  # the first section, after its format id
    _, count = struct.unpack_from("<II", stream, section)
    filetime = (epoch + 11644473600) * 10_000_000  # 100 ns steps since 1601, UTC
    found = set()
    for i in range(count):
        pid, at = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        if pid in (CREATED, SAVED):
            kind, = struct.unpack_from("<I", stream, section + at)
            if kind != VT_FILETIME:
                sys.exit(f"{msi}: summary property {pid} is not a time")
            struct.pack_into("<Q", stream, section + at + 4, filetime)
            found.add(pid)
    if found != {CREATED, SAVED}:
        sys.exit(f"{msi}: the summary information has no creation or save time")
    for at, byte in zip(offsets, stream):
        data[at] = byte
    with open(msi, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    command = sys.argv[1:2]
    if command == ["codes"] and len(sys.argv) == 5:
        print("\n".join(codes(*sys.argv[2:])))
    elif command == ["file-version"] and len(sys.argv) == 3:
        print(file_version(sys.argv[2]))
    elif command == ["dates"] and len(sys.argv) == 4:
        set_dates(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
