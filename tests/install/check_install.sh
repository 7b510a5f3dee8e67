#!/bin/sh
# Installs into a scratch prefix and checks what lands there; the manual page must render
# without a warning.  Usage: check_install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/sidejoin" || { echo "bin/sidejoin not installed"; exit 1; }
page="$prefix/share/man/man1/sidejoin.1"
test -f "$page" || { echo "share/man/man1/sidejoin.1 not installed"; exit 1; }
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
echo "installed: bin/sidejoin, share/man/man1/sidejoin.1"
