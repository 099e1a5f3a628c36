#!/usr/bin/env python3
"""Reads a pipe on standard input the way a zero-copy reader does.

    splice_reader.py OUT TEED DELAY_MS

Each round tees what the pipe holds into a pipe of its own (the pages are
then shared, not copied) and splices the same bytes from standard input into
OUT. Another thread drains the teed pipe into TEED, sleeping DELAY_MS before
each splice, so that the teed pages are held long after the writer has gone
on; the main loop sleeps too, now and then, so the writer meets a full pipe.
A writer that changes memory it handed to the pipe shows in TEED (and in
OUT) as bytes that differ from the page written to a file. Exit status 77
when the system has no tee or splice.
"""
import ctypes
import errno
import os
import sys
import threading
import time

CHUNK = 1 << 20
F_SETPIPE_SZ = 1031


def main():
    out_path, teed_path, delay = sys.argv[1], sys.argv[2], int(sys.argv[3]) / 1000.0
    if not hasattr(os, "splice"):
        sys.exit(77)
    libc = ctypes.CDLL(None, use_errno=True)
    tee = libc.tee
    tee.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_size_t, ctypes.c_uint]
    tee.restype = ctypes.c_ssize_t

    teed_read, teed_write = os.pipe()
    try:
        import fcntl

        fcntl.fcntl(teed_write, F_SETPIPE_SZ, CHUNK)
    except OSError:
        pass
    out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    teed = os.open(teed_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    failure = []

    def drain():
        try:
            while True:
                time.sleep(delay)
                if os.splice(teed_read, teed, CHUNK) == 0:
                    return
        except OSError as error:
            failure.append(error)

    drainer = threading.Thread(target=drain)
    drainer.start()
    rounds = 0
    while True:
        n = tee(0, teed_write, CHUNK, 0)
        if n < 0:
            code = ctypes.get_errno()
            if code == errno.EINTR:
                continue
            if code in (errno.EINVAL, errno.ENOSYS):
                sys.exit(77)
            raise OSError(code, os.strerror(code))
        if n == 0:
            break
        left = n
        while left > 0:
            left -= os.splice(0, out, left)
        rounds += 1
        if rounds % 4 == 0:
            time.sleep(delay)
    os.close(teed_write)
    drainer.join()
    os.close(out)
    os.close(teed)
    if failure:
        raise failure[0]


if __name__ == "__main__":
    main()
