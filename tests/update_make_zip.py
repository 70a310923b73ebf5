#!/usr/bin/python3
"""Writes a ZIP archive for the update tests, hostile ones included.

usage: update_make_zip.py [--windows] ARCHIVE ENTRY...

ENTRY is one of
  NAME=SOURCE            a file with the bytes of SOURCE and its Unix mode
  NAME=SOURCE@MODE       the same, stored with the octal permission bits MODE
  dir:NAME               a folder entry (NAME is stored as given, normally ending in "/")
  link:NAME=TARGET       a symbolic link to TARGET
  many:COUNT             COUNT small files "item-N.txt"
  declared:NAME=BYTES    a small file whose headers declare BYTES bytes once unpacked
  damaged:NAME=SOURCE    a file whose stored data is damaged

Names are stored exactly as given, so absolute names and names with ".." can be made too.
--windows stores no Unix modes, as archives made on Windows do.
"""
import os
import stat
import struct
import sys
import zipfile


def file_info(name, mode, windows):
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    if windows:
        info.create_system = 0
        info.external_attr = 0x10 if name.endswith("/") else 0x20
    else:
        info.external_attr = (mode & 0xFFFF) << 16
    return info


def read(source):
    with open(source, "rb") as content:
        return content.read()


def patch_declared_size(archive, name, size):
    """Rewrites the uncompressed size of entry NAME in its local header and the central directory."""
    with zipfile.ZipFile(archive) as zip_file:
        info = zip_file.getinfo(name)
        central = zip_file.start_dir
    with open(archive, "r+b") as data:
        data.seek(info.header_offset + 22)
        data.write(struct.pack("<I", size))
        data.seek(central)
        directory = data.read()
        record = directory.find(b"PK\x01\x02")
        while record >= 0:
            name_length = struct.unpack_from("<H", directory, record + 28)[0]
            if directory[record + 46:record + 46 + name_length] == name.encode():
                data.seek(central + record + 24)
                data.write(struct.pack("<I", size))
                return
            record = directory.find(b"PK\x01\x02", record + 46)
    sys.exit("entry not found: " + name)


def damage(archive, name):
    """Flips bytes in the middle of the entry's compressed data."""
    with zipfile.ZipFile(archive) as zip_file:
        info = zip_file.getinfo(name)
    with open(archive, "r+b") as data:
        data.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", data.read(4))
        start = info.header_offset + 30 + name_length + extra_length
        middle = start + info.compress_size // 2
        data.seek(middle)
        original = data.read(4)
        data.seek(middle)
        data.write(bytes(b ^ 0x5A for b in original))


def main():
    arguments = sys.argv[1:]
    windows = bool(arguments) and arguments[0] == "--windows"
    if windows:
        arguments = arguments[1:]
    if not arguments:
        sys.exit(__doc__)
    archive, entries = arguments[0], arguments[1:]
    patches = []
    with zipfile.ZipFile(archive, "w") as zip_file:
        for entry in entries:
            kind, _, rest = entry.partition(":") if entry.split("=", 1)[0].count(":") else ("", "", entry)
            if kind == "dir":
                zip_file.writestr(file_info(rest, stat.S_IFDIR | 0o755, windows), b"")
            elif kind == "link":
                name, target = rest.split("=", 1)
                zip_file.writestr(file_info(name, stat.S_IFLNK | 0o777, windows), target.encode())
            elif kind == "many":
                for number in range(int(rest)):
                    zip_file.writestr(file_info("item-%d.txt" % number, stat.S_IFREG | 0o644, windows), b"x")
            elif kind == "declared":
                name, size = rest.split("=", 1)
                zip_file.writestr(file_info(name, stat.S_IFREG | 0o644, windows), b"small")
                patches.append(lambda name=name, size=int(size): patch_declared_size(archive, name, size))
            else:
                name, source = rest.split("=", 1)
                source, _, mode = source.partition("@")
                stored = stat.S_IFREG | int(mode, 8) if mode else os.stat(source).st_mode
                zip_file.writestr(file_info(name, stored, windows), read(source))
                if kind == "damaged":
                    patches.append(lambda name=name: damage(archive, name))
    for patch in patches:
        patch()


if __name__ == "__main__":
    main()
