#!/usr/bin/env python3
"""Holds or slows down the reads of one file, with fanotify permission events.

    hold_reads.py FILE DIR            the first read waits until DIR/release exists
    hold_reads.py FILE DIR DELAY_MS   every read waits DELAY_MS

DIR/armed appears once the file is watched, DIR/held once a read waits. The
reads of any process count (under Wine the program's own), except this one's.
Ends when DIR/stop exists, DIR is gone, or after ten minutes; every read waiting then goes
on. Exit status 77 when fanotify is not available (it needs CAP_SYS_ADMIN).
"""
import ctypes
import os
import select
import struct
import sys
import time

FAN_CLOEXEC = 0x01
FAN_CLASS_CONTENT = 0x04
FAN_MARK_ADD = 0x01
FAN_ACCESS_PERM = 0x00020000
FAN_ALLOW = 0x01
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # event_len, vers, reserved, metadata_len, mask, fd, pid


def touch(path):
    with open(path, "w"):
        pass


def main():
    path, state = sys.argv[1], sys.argv[2]
    delay = int(sys.argv[3]) / 1000.0 if len(sys.argv) > 3 else None
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
    group = libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY)
    if group < 0:
        sys.exit(77)
    if libc.fanotify_mark(group, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, os.fsencode(path)) != 0:
        sys.exit(77)
    touch(os.path.join(state, "armed"))
    held_once = False
    ends = time.monotonic() + 600
    stop = os.path.join(state, "stop")
    release = os.path.join(state, "release")
    while time.monotonic() < ends and not os.path.exists(stop) and os.path.isdir(state):
        if not select.select([group], [], [], 0.05)[0]:
            continue
        data = os.read(group, 4096)
        at = 0
        while at + EVENT.size <= len(data):
            length, _, _, _, _, fd, pid = EVENT.unpack_from(data, at)
            at += length
            if pid != os.getpid():
                if delay is not None:
                    time.sleep(delay)
                elif not held_once:
                    held_once = True
                    touch(os.path.join(state, "held"))
                    while not os.path.exists(release) and not os.path.exists(stop) and time.monotonic() < ends:
                        time.sleep(0.02)
            os.write(group, struct.pack("=iI", fd, FAN_ALLOW))
            if fd >= 0:
                os.close(fd)
    os.close(group)  # reads still waiting go on


if __name__ == "__main__":
    main()
