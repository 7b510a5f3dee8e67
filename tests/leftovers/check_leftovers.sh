#!/bin/sh
# scripts/leftovers fails a run on what it left, and on nothing else: files of other
# programs in the shared places pass; a file left in the run's temporary folder, the
# fuzzer's scratch in shared memory, and wine's server folder or prefix fail it.
# Usage: check_leftovers.sh SCRIPTS_LEFTOVERS
set -eu
leftovers=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export TMPDIR="$root/run" HOME="$root/home" LEFTOVERS_SHARED="$root/tmp $root/shm"
mkdir -p "$TMPDIR" "$HOME" "$root/tmp" "$root/shm"
"$leftovers" record "$root/before"

touch "$root/tmp/another-program.log" "$root/shm/another-program"
mkdir "$root/tmp/.X11-unix"
"$leftovers" check "$root/before" >/dev/null || { echo "other programs' files failed the run"; exit 1; }

for planted in "$TMPDIR/sidejoin-e2e-planted" "$root/shm/sidejoin-fuzz-planted" \
               "$root/tmp/.wine-0/server-planted" "$HOME/.wine"; do
  mkdir -p "$planted"
  if "$leftovers" check "$root/before" >/dev/null; then
    echo "a leak was not found: $planted"
    exit 1
  fi
  rm -rf "$planted"
  rmdir "$root/tmp/.wine-0" 2>/dev/null || true
done
echo "every planted leak found, other programs' files let be"
