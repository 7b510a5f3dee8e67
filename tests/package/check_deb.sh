#!/bin/sh
# Checks the Debian package: its files in an extracted copy (the program joins the
# examples, and man finds both manual pages there), then, where no sidejoin package is
# installed on this machine, installs it, joins with the sidejoin it puts on the system's
# PATH, finds its manual page and removes it again: the machine is left as it was. One
# installed already (as the README's own commands leave it) is left as it is. They are
# looked for as the system finds them, not by the caller's PATH, where a sidejoin of the
# user's own (~/.local, as the README installs it) may come first.
# Usage: check_deb.sh DEB   (as root, or with sudo)
set -eu
deb=$1
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
installed_here=false
trap '! $installed_here || $sudo dpkg --purge sidejoin >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# joins PROGRAM [RESULT]: the examples joined by it into RESULT (joined.txt), byte for byte.
joins() {
  result=${2:-joined.txt}
  rm -f "$work/$result"
  (cd "$work" && printf ',\njoined\n' | PATH=/usr/bin:/bin "$1" "$examples/fruit.txt" "$examples/price.txt" >/dev/null)
  # りんご,120 みかん,80 ぶどう,300 ,450 , in Shift-JIS, CR LF
  expected=$(printf '\202\350\202\361\202\262,120\015\012\202\335\202\251\202\361,80\015\012\202\324\202\307\202\244,300\015\012,450\015\012,\015\012' | od -An -tx1)
  [ "$(od -An -tx1 "$work/$result")" = "$expected" ] || { echo "$1 joined otherwise"; exit 1; }
}

# finds_pages MANPATH ROOT: man finds the English and the Japanese page under ROOT.
finds_pages() {
  [ "$(PATH=$system_path MANPATH=$1 LC_ALL=C.UTF-8 man -w sidejoin)" = "$2/usr/share/man/man1/sidejoin.1.gz" ] ||
    { echo "man -w sidejoin finds no page in $2"; exit 1; }
  [ "$(PATH=$system_path MANPATH=$1 LC_ALL=ja_JP.UTF-8 man -w sidejoin)" = "$2/usr/share/man/ja/man1/sidejoin.1.gz" ] ||
    { echo "man -w sidejoin in ja_JP.UTF-8 finds no Japanese page in $2"; exit 1; }
}

dpkg-deb -x "$deb" "$work/copy"
joins "$work/copy/usr/bin/sidejoin"
# sidejoin-csv, the same program, whose CSV join of one-column tables is the same rows,
# as a comma table: joined.csv.
[ "$(readlink "$work/copy/usr/bin/sidejoin-csv")" = sidejoin ] || { echo "no sidejoin-csv beside sidejoin"; exit 1; }
joins "$work/copy/usr/bin/sidejoin-csv" joined.csv
finds_pages "$work/copy/usr/share/man" "$work/copy"
[ -f "$work/copy/usr/share/doc/sidejoin/copyright" ] || { echo "the package has no copyright file"; exit 1; }
echo "its files, extracted: the program joined, both manual pages found: $deb"

if dpkg-query -W -f='${Status}' sidejoin 2>/dev/null | grep -q 'install ok installed'; then
  echo "a sidejoin package is installed on this machine already: left as it was, not installed again"
  exit 0
fi
installed_here=true
$sudo dpkg -i "$deb" >/dev/null
[ "$(PATH=$system_path; command -v sidejoin)" = /usr/bin/sidejoin ] ||
  { echo "sidejoin is not /usr/bin/sidejoin"; exit 1; }
joins sidejoin
finds_pages '' ''
$sudo dpkg --purge sidejoin >/dev/null
installed_here=false
if [ -e /usr/bin/sidejoin ] || [ -e /usr/share/man/man1/sidejoin.1.gz ] ||
   [ -e /usr/share/man/ja/man1/sidejoin.1.gz ] || [ -e /usr/share/doc/sidejoin ] ||
   dpkg-query -W sidejoin >/dev/null 2>&1; then
  echo "removing the package left something behind"
  exit 1
fi
echo "installed, joined, found its manual page and removed: $deb"
