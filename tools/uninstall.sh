#!/usr/bin/env bash
# uninstall.sh <build directory> <prefix>: removes from DESTDIR/prefix every file that
# `cmake --install <build directory> --prefix <prefix>` puts there, and the directories of the
# program's own (share/doc/morvane) once they are empty. Which files those are is learnt by
# installing into a scratch directory first, so the list is always that of the install rules.
# Directories that other programs share (bin, share/man/man1) stay, as does anything else.
set -euo pipefail
build=$1
prefix=$2
scratch="$(cd "$build" && pwd)/uninstall-stage"
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
target="${DESTDIR:-}$prefix"
cd "$scratch$prefix"
find . ! -type d | sed 's|^\./||' | while read -r file; do
  if [ -e "$target/$file" ] || [ -L "$target/$file" ]; then
    rm -f "$target/$file"
    echo "-- Removed: $target/$file"
  fi
done
find . -depth -type d -path '*/morvane*' | sed 's|^\./||' | while read -r dir; do
  if [ -d "$target/$dir" ]; then rmdir --ignore-fail-on-non-empty "$target/$dir"; fi
done
