#!/bin/sh
# Installs into a scratch prefix and checks what lands there; the manual page must render
# without a warning.  Usage: check_install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/sidejoin" || { echo "bin/sidejoin not installed"; exit 1; }
[ "$(readlink "$prefix/bin/sidejoin-csv")" = sidejoin ] || { echo "bin/sidejoin-csv is no link to sidejoin"; exit 1; }
[ "$(readlink "$prefix/share/man/man1/sidejoin-csv.1")" = sidejoin.1 ] || { echo "no page for sidejoin-csv"; exit 1; }
page="$prefix/share/man/man1/sidejoin.1"
test -f "$page" || { echo "share/man/man1/sidejoin.1 not installed"; exit 1; }
japanese="$prefix/share/man/ja/man1/sidejoin.1"
test -f "$japanese" || { echo "share/man/ja/man1/sidejoin.1 not installed"; exit 1; }
# Both pages name the version the program says, from the one place the build sets it.
version=$("$prefix/bin/sidejoin" --version | tr -d '\r')
for each in "$page" "$japanese"; do
  head -1 "$each" | grep -qF "\"$version\"" || { echo "$each does not name $version"; exit 1; }
done
# The page holds Japanese texts: it must render cleanly with and without their glyphs.
for locale in C C.UTF-8 ja_JP.UTF-8; do
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "the manual page renders with warnings in the $locale locale:"
    echo "$warnings"
    exit 1
  fi
done
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q 'EXIT STATUS' || { echo "the manual page did not render"; exit 1; }
warnings=$(LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man --warnings -l "$japanese" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "the Japanese manual page renders with warnings:"; echo "$warnings"; exit 1; }
# man finds each page by the locale, as a user runs it: the Japanese one in ja_JP.UTF-8.
shown() { env -u LANGUAGE -u LC_MESSAGES LC_ALL="$1" MANPATH="$prefix/share/man" MANWIDTH=80 man sidejoin 2>/dev/null; }
shown ja_JP.UTF-8 | grep -q '終了ステータス' || { echo "man sidejoin in ja_JP.UTF-8 shows no Japanese page"; exit 1; }
shown C.UTF-8 | grep -q 'EXIT STATUS' || { echo "man sidejoin in C.UTF-8 shows no English page"; exit 1; }
echo "installed: bin/sidejoin, share/man/man1/sidejoin.1, share/man/ja/man1/sidejoin.1"
