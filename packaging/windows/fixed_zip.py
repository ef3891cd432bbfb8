#!/usr/bin/env python3
"""Rewrites a ZIP so that the same files give the same bytes on every machine.

CPack's ZIP takes its entries in the order the file system lists them and
records the packager's user and group ids; this writes the same entries sorted
by name, each dated from the given time (the commit's, for a release), with
fixed permissions and no extra fields.
    usage: fixed_zip.py ZIP SECONDS_SINCE_1970
"""
import os
import sys
import time
import zipfile

# ZIP's DOS dates start in 1980.
EARLIEST = (1980, 1, 1, 0, 0, 0)


def entry_date(seconds):
    return max(EARLIEST, time.gmtime(seconds)[:6])


def fixed_entry(original, date):
    entry = zipfile.ZipInfo(original.filename, date)
    entry.create_system = 3  # Unix, so that the permissions below are read
    if original.is_dir():
        entry.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's directory flag
        entry.compress_type = zipfile.ZIP_STORED
    else:
        executable = (original.external_attr >> 16) & 0o111
        entry.external_attr = (0o100755 if executable else 0o100644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
    return entry


def rewrite(path, seconds):
    date = entry_date(seconds)
    with zipfile.ZipFile(path) as source:
        entries = [(entry, source.read(entry)) for entry in source.infolist()]
    rewritten = path + ".fixed"
    with zipfile.ZipFile(rewritten, "w") as target:
        for original, data in sorted(entries, key=lambda item: item[0].filename):
            target.writestr(fixed_entry(original, date), data, compresslevel=9)
    os.replace(rewritten, path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rewrite(sys.argv[1], int(sys.argv[2]))
