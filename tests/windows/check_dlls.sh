#!/bin/sh
# The Windows executable must run on a plain Windows: it may need system DLLs only.
set -eu
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}')
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|msvcrt.dll|user32.dll|shell32.dll|advapi32.dll) ;;
    *) echo "$1 needs $dll, which Windows does not ship"; exit 1 ;;
  esac
done
echo "system DLLs only:" $dlls
