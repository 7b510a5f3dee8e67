#!/bin/sh
# Installs the Debian package into this machine, joins the examples with the sidejoin it
# puts on the system's PATH and finds its manual page, then removes it again: the machine
# is left as it was. They are looked for as the system finds them, not by the caller's
# PATH, where a sidejoin of the user's own (~/.local, as the README installs it) may come
# first.  Usage: check_deb.sh DEB   (as root, or with sudo)
set -eu
deb=$1
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if dpkg-query -W -f='${Status}' sidejoin 2>/dev/null | grep -q 'install ok installed'; then
  echo "sidejoin is installed on this machine already: not touched"
  exit 1
fi
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap '$sudo dpkg --purge sidejoin >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
$sudo dpkg -i "$deb" >/dev/null
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
[ "$(PATH=$system_path; command -v sidejoin)" = /usr/bin/sidejoin ] ||
  { echo "sidejoin is not /usr/bin/sidejoin"; exit 1; }
(cd "$work" && printf ',\njoined\n' | PATH=/usr/bin:/bin sidejoin "$examples/fruit.txt" "$examples/price.txt" >/dev/null)
# りんご,120 みかん,80 ぶどう,300 ,450 , in Shift-JIS, CR LF
expected=$(printf '\202\350\202\361\202\262,120\015\012\202\335\202\251\202\361,80\015\012\202\324\202\307\202\244,300\015\012,450\015\012,\015\012' | od -An -tx1)
[ "$(od -An -tx1 "$work/joined.txt")" = "$expected" ] || { echo "the installed sidejoin joined otherwise"; exit 1; }
[ "$(PATH=$system_path MANPATH='' LC_ALL=C.UTF-8 man -w sidejoin)" = /usr/share/man/man1/sidejoin.1.gz ] ||
  { echo "man -w sidejoin finds no page"; exit 1; }
[ "$(PATH=$system_path MANPATH='' LC_ALL=ja_JP.UTF-8 man -w sidejoin)" = /usr/share/man/ja/man1/sidejoin.1.gz ] ||
  { echo "man -w sidejoin in ja_JP.UTF-8 finds no Japanese page"; exit 1; }
$sudo dpkg --purge sidejoin >/dev/null
if [ -e /usr/bin/sidejoin ] || [ -e /usr/share/man/man1/sidejoin.1.gz ] ||
   [ -e /usr/share/man/ja/man1/sidejoin.1.gz ] || [ -e /usr/share/doc/sidejoin ] ||
   dpkg-query -W sidejoin >/dev/null 2>&1; then
  echo "removing the package left something behind"
  exit 1
fi
echo "installed, joined, found its manual page and removed: $deb"
