#!/usr/bin/python3
"""Writes a ZIP archive for the update tests.

usage: update_make_zip.py ARCHIVE NAME=SOURCE...

Each entry NAME holds the bytes of the file SOURCE and its Unix mode. Names are stored exactly
as given, so absolute names and names with ".." can be made too.
"""
import os
import sys
import zipfile


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    archive, entries = sys.argv[1], sys.argv[2:]
    with zipfile.ZipFile(archive, "w") as zip_file:
        for entry in entries:
            name, source = entry.split("=", 1)
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (os.stat(source).st_mode & 0xFFFF) << 16
            with open(source, "rb") as content:
                zip_file.writestr(info, content.read())


if __name__ == "__main__":
    main()
