#!/usr/bin/env python3
"""Checks the Windows download: the zip's files, the README's form, and that the version
resource of sidejoin.exe says the version CMake has.

Usage: check_package.py ZIP VERSION ICON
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


def sections(exe):
    """The names of the PE sections; a long name (/N) is a debug section's."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    count = struct.unpack_from("<H", exe, pe + 6)[0]
    optional = struct.unpack_from("<H", exe, pe + 20)[0]
    table = pe + 24 + optional
    return [exe[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1")
            for i in range(count)]


def icon_images(ico):
    """The bytes of each image of an .ico file, as the resources hold them."""
    count = struct.unpack_from("<H", ico, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


def main():
    zip_path, version, icon_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        if names != ["LICENSE.txt", "README.txt", "sidejoin-csv.exe", "sidejoin.exe"]:
            sys.exit("unexpected files in the zip: %s" % names)
        exe = archive.read("sidejoin.exe")
        if archive.read("sidejoin-csv.exe") != exe:
            sys.exit("sidejoin-csv.exe is not the same program as sidejoin.exe")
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
    named = sections(exe)
    if any(name.startswith("/") or name.startswith(".debug") for name in named):
        sys.exit("sidejoin.exe still has debug sections: %s" % named)
    for word in (b"asInvoker", b"supportedOS", b"longPathAware"):
        if word not in exe:
            sys.exit("the manifest of sidejoin.exe lacks %s" % word.decode())
    with open(icon_path, "rb") as f:
        if not all(image in exe for image in icon_images(f.read())):
            sys.exit("sidejoin.exe does not hold the icon")
    licence = zipfile.ZipFile(zip_path).read("LICENSE.txt").decode("utf-8-sig")
    for notice in ("MIT License", "mingw-w64", "GCC RUNTIME LIBRARY EXCEPTION"):
        if notice not in licence:
            sys.exit("LICENSE.txt lacks the notice of %s" % notice)
    print("package ok: %s holds sidejoin.exe %s, README.txt and LICENSE.txt" % (zip_path, version))


if __name__ == "__main__":
    main()
