#!/usr/bin/env python3
"""Writes the Debian package: package-deb.py STAGE VERSION DEB (called by scripts/package).

STAGE holds what `cmake --install` put under /usr; this adds the compressed manual page,
the copyright file and changelog, the control file with the dependencies dpkg-shlibdeps
reads off the binary, and the md5sums, then builds DEB with dpkg-deb.
"""
import gzip
import hashlib
import os
import subprocess
import sys
import tempfile

MAINTAINER = "sidejoin developers <sidejoin@example.org>"
SUMMARY = "join text files side by side"
DESCRIPTION = """\
 sidejoin joins 2 to 99 text files horizontally: line 1 of every file
 becomes row 1 of the output, line 2 becomes row 2, and so on, with a typed
 delimiter between the pieces and CR LF at the end of every row. It reads
 Shift-JIS, UTF-8 and UTF-16 files and asks for the delimiter and the
 output name on the terminal; its texts are Japanese.
"""
# The program's texts are kept byte for byte, misspelling included.
OVERRIDES = """\
sidejoin: spelling-error-in-binary erorr error [usr/bin/sidejoin]
sidejoin: typo-in-manual-page erorr error [usr/share/man/man1/sidejoin.1.gz:*]
"""


def squeezed(data):
    """gzip -9n: no name, no time, so that the same input makes the same package."""
    out = tempfile.SpooledTemporaryFile()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as f:
        f.write(data)
    out.seek(0)
    return out.read()


def copyright_file():
    licence = open("LICENSE", encoding="utf-8").read().strip().split("\n")
    body = "\n".join(" " + line if line.strip() else " ." for line in licence[2:])
    notice = licence[2].replace("Copyright (c) ", "")
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: sidejoin\n\n"
            "Files: *\nCopyright: %s\nLicense: Expat\n\nLicense: Expat\n%s\n" % (notice, body))


def changelog(version):
    when = subprocess.run(["date", "-R", "-d", "2026-12-22"], stdout=subprocess.PIPE,
                          text=True, check=True).stdout.strip()
    return ("sidejoin (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n"
            % (version, version, MAINTAINER, when)).encode()


def depends(stage):
    """What dpkg-shlibdeps says the binary needs, as a Depends value; it looks for the
    package's files where a source package keeps them, debian/PACKAGE, so they are moved
    there for it."""
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(stage))) as folder:
        os.mkdir(os.path.join(folder, "debian"))
        with open(os.path.join(folder, "debian", "control"), "w") as f:
            f.write("Source: sidejoin\nMaintainer: %s\n\nPackage: sidejoin\nArchitecture: any\n"
                    % MAINTAINER)
        there = os.path.join(folder, "debian", "sidejoin")
        os.rename(stage, there)
        try:
            found = subprocess.run(["dpkg-shlibdeps", "-O", "debian/sidejoin/usr/bin/sidejoin"],
                                   cwd=folder, stdout=subprocess.PIPE, text=True,
                                   check=True).stdout
        finally:
            os.rename(there, stage)
    return found.strip().split("=", 1)[1]


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main():
    stage, version, deb = sys.argv[1:]
    usr = os.path.join(stage, "usr")
    binary = os.path.join(usr, "bin", "sidejoin")
    subprocess.run(["strip", "--strip-unneeded", "--remove-section=.comment",
                    "--remove-section=.note", binary], check=True)
    for language in ("", "ja"):
        page = os.path.join(usr, "share", "man", language, "man1", "sidejoin.1")
        write(page + ".gz", squeezed(open(page, "rb").read()))
        os.remove(page)
        # sidejoin-csv's page is sidejoin's, compressed too.
        link = os.path.join(os.path.dirname(page), "sidejoin-csv.1")
        os.remove(link)
        os.symlink("sidejoin.1.gz", link + ".gz")
    doc = os.path.join(usr, "share", "doc", "sidejoin")
    write(os.path.join(doc, "copyright"), copyright_file().encode())
    write(os.path.join(doc, "changelog.gz"), squeezed(changelog(version)))
    write(os.path.join(usr, "share", "lintian", "overrides", "sidejoin"), OVERRIDES.encode())
    sums, size = [], 0
    for folder, _, names in sorted(os.walk(usr)):
        os.chmod(folder, 0o755)
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path):  # sidejoin-csv and its pages: no sums of their own
                continue
            data = open(path, "rb").read()
            size += (len(data) + 1023) // 1024
            sums.append("%s  %s\n" % (hashlib.md5(data).hexdigest(), os.path.relpath(path, stage)))
    os.makedirs(os.path.join(stage, "DEBIAN"), mode=0o755, exist_ok=True)  # marks the root
    architecture = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                                  text=True, check=True).stdout.strip()
    control = ("Package: sidejoin\nVersion: %s\nArchitecture: %s\nMaintainer: %s\n"
               "Installed-Size: %d\nDepends: %s\nSection: text\nPriority: optional\n"
               "Description: %s\n%s" % (version, architecture, MAINTAINER, size,
                                        depends(stage), SUMMARY, DESCRIPTION))
    write(os.path.join(stage, "DEBIAN", "control"), control.encode())
    write(os.path.join(stage, "DEBIAN", "md5sums"), "".join(sums).encode())
    os.chmod(os.path.join(stage, "DEBIAN"), 0o755)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", stage, deb],
                   stdout=subprocess.DEVNULL, check=True)


if __name__ == "__main__":
    main()
