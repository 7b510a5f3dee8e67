#!/bin/sh
# scripts/leftovers fails a run on what it left, and on nothing else: other programs'
# files and another run's (a test started by hand, another clone's run beside this one) in
# the shared places pass; a file left in the run's temporary folder, the fuzzer's scratch
# of this run in shared memory, and a prefix of a wine started without one of its own
# fail it.
# Usage: check_leftovers.sh SCRIPTS_LEFTOVERS
set -eu
leftovers=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export TMPDIR="$root/run" LEFTOVERS_SHARED="$root/tmp $root/shm" SIDEJOIN_RUN="1767225600-4242"
export WINEPREFIX="$root/build/wine-stray"
mkdir -p "$TMPDIR" "$root/tmp" "$root/shm" "$root/build"

touch "$root/tmp/another-program.log" "$root/shm/another-program"
mkdir "$root/tmp/.X11-unix" "$root/tmp/sidejoin-unit-1234" "$root/shm/sidejoin-fuzz-1767225599-77-AbCdEf"
"$leftovers" check >/dev/null || { echo "other programs' or runs' files failed the run"; exit 1; }

for planted in "$TMPDIR/sidejoin-e2e-planted" "$root/shm/sidejoin-fuzz-$SIDEJOIN_RUN-planted" \
               "$WINEPREFIX"; do
  mkdir -p "$planted"
  if "$leftovers" check >/dev/null; then
    echo "a leak was not found: $planted"
    exit 1
  fi
  rm -rf "$planted"
done
echo "every planted leak found, other programs' and runs' files let be"
