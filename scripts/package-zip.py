#!/usr/bin/env python3
"""Writes the Windows zip: package-zip.py ZIP VERSION EXE (called by scripts/package).

sidejoin.exe holds the mingw-w64 runtime's start-up code and GCC's runtime libraries
(libgcc, libstdc++), linked statically: LICENSE.txt carries their notices as the installed
Debian packages give them, after the project's own licence.
"""
import sys
import zipfile

MINGW = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"
GCC = "/usr/share/doc/gcc-mingw-w64-base/copyright"


def notepad_text(text, version):
    text = text.replace("@VERSION@", version)
    return b"\xef\xbb\xbf" + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def gcc_exception():
    text = open(GCC, encoding="utf-8").read()
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.index("2. No Weakening of GCC Copyleft.", start)
    return text[start:text.index("\n\n\n", end)].strip()


def licence():
    return (open("LICENSE", encoding="utf-8").read().rstrip() + "\n\n\n"
            "Third-party notices\n"
            "===================\n\n"
            "sidejoin.exe is linked statically with parts of the mingw-w64 runtime and of\n"
            "GCC's runtime libraries (libgcc and libstdc++). Their notices follow.\n\n"
            "mingw-w64 runtime\n"
            "-----------------\n\n" +
            open(MINGW, encoding="utf-8").read().rstrip() + "\n\n\n"
            "GCC runtime libraries\n"
            "---------------------\n\n"
            "libgcc and libstdc++ are licensed under the GNU General Public License,\n"
            "version 3, with the GCC Runtime Library Exception, version 3.1, which permits\n"
            "conveying a program compiled with GCC under terms of its own choice:\n\n" +
            gcc_exception() + "\n")


def main():
    zip_path, version, exe = sys.argv[1:4]
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(exe, "sidejoin.exe")
        # The same program, which by its name makes a CSV join: a drop onto it needs no typing.
        archive.write(exe, "sidejoin-csv.exe")
        readme = open("docs/README-windows.txt", encoding="utf-8").read()
        archive.writestr("README.txt", notepad_text(readme, version))
        archive.writestr("LICENSE.txt", notepad_text(licence(), version))


if __name__ == "__main__":
    main()
