#!/usr/bin/env python3
"""The Windows ZIP: the given files in one folder named as the ZIP is.

  SOURCE_DATE_EPOCH=SECONDS python3 windows/make-zip.py OUT.zip FILE...

Every entry has the time SOURCE_DATE_EPOCH (see source-stamp.sh), the files
come in the order given, and nothing of the machine
goes in (no owner, no time of its own, no extra fields), so the same files
give the same bytes. Python 3's standard library only.
"""

import os
import sys
import time
import zipfile


def make(out, epoch, files):
    folder = os.path.basename(out)[:-len(".zip")]
    # A ZIP's times are whole pairs of seconds from 1980 on, with no zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(f"{folder}/{os.path.basename(path)}", stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the modes below are read
            entry.external_attr = (0o100755 if path.endswith(".exe") else 0o100644) << 16
            with open(path, "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if len(sys.argv) < 3 or not sys.argv[1].endswith(".zip") or not epoch.isdigit():
        sys.exit(__doc__)
    make(sys.argv[1], int(epoch), sys.argv[2:])
