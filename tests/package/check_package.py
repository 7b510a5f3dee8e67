#!/usr/bin/env python3
"""Checks the Windows download: the zip's files, the README's form, and that the version
resource of sidejoin.exe says the version CMake has.

Usage: check_package.py ZIP VERSION
"""
import re
import struct
import sys
import zipfile


def fixed_file_version(exe):
    """FILEVERSION and PRODUCTVERSION of the VS_FIXEDFILEINFO block, as 'a.b.c.d'."""
    at = exe.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        sys.exit("sidejoin.exe has no version resource")
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", exe, at)
    spell = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return spell(file_ms, file_ls), spell(product_ms, product_ls)


def string_value(exe, key):
    """A value of the StringFileInfo table, UTF-16 like the whole table."""
    pattern = re.escape(key.encode("utf-16-le")) + rb"\x00\x00(?:\x00\x00)?((?:[^\x00].|\x00[^\x00])*?)\x00\x00"
    found = re.search(pattern, exe, re.S)
    if not found:
        sys.exit("sidejoin.exe has no %s string" % key)
    return found.group(1).decode("utf-16-le")


def main():
    zip_path, version = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        if names != ["LICENSE.txt", "README.txt", "sidejoin.exe"]:
            sys.exit("unexpected files in the zip: %s" % names)
        exe = archive.read("sidejoin.exe")
        for text in ("README.txt", "LICENSE.txt"):
            data = archive.read(text)
            if not data.startswith(b"\xef\xbb\xbf"):
                sys.exit("%s lacks its UTF-8 byte-order mark" % text)
            if re.search(rb"(?<!\r)\n", data):
                sys.exit("%s has a line end that is not CR LF" % text)
            data[3:].decode("utf-8")
    four = version + ".0"
    if fixed_file_version(exe) != (four, four):
        sys.exit("version resource %s, CMake says %s" % (fixed_file_version(exe), four))
    for key in ("FileVersion", "ProductVersion"):
        if string_value(exe, key) != version:
            sys.exit("%s is %r, CMake says %s" % (key, string_value(exe, key), version))
    if string_value(exe, "ProductName") != "sidejoin":
        sys.exit("ProductName is %r" % string_value(exe, "ProductName"))
    print("package ok: %s holds sidejoin.exe %s, README.txt and LICENSE.txt" % (zip_path, version))


if __name__ == "__main__":
    main()
