#!/usr/bin/env bash
# install.sh install|uninstall <build directory> <prefix>
#
# install: `cmake --install <build directory> --prefix <prefix>` into DESTDIR/prefix, noting
# in the build directory which directories it had to create.
# uninstall: removes from DESTDIR/prefix every file that install puts there, then the
# directories an install from this build directory created and the program's own
# (share/doc/morvane), each only once it is empty. Which files those are is learnt by
# installing into a scratch directory first, so the list is always that of the install rules.
# Anything else stays, also directories other programs share (bin, share/man/man1) that were
# there before.
set -euo pipefail
action=$1
build=$(cd "$2" && pwd)
prefix=$3
target="${DESTDIR:-}$prefix"
created="$build/created_directories.txt"
scratch="$build/install-stage"
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null

# The directories of the install, the deepest first, as paths below the prefix.
staged_directories() {
  (cd "$scratch$prefix" && find . -depth -mindepth 1 -type d | sed 's|^\./||')
}

case $action in
install)
  new=()
  while read -r dir; do
    [ -d "$target/$dir" ] || new+=("$target/$dir")
  done < <(staged_directories)
  cmake --install "$build" --prefix "$prefix"
  [ ${#new[@]} -eq 0 ] || printf '%s\n' "${new[@]}" >>"$created"
  ;;
uninstall)
  (cd "$scratch$prefix" && find . ! -type d | sed 's|^\./||') | while read -r file; do
    if [ -e "$target/$file" ] || [ -L "$target/$file" ]; then
      rm -f "$target/$file"
      echo "-- Removed: $target/$file"
    fi
  done
  staged_directories | while read -r dir; do
    if [ -d "$target/$dir" ] && { [[ /$dir/ == */morvane/* ]] ||
      grep -qxF "$target/$dir" "$created" 2>/dev/null; }; then
      rmdir --ignore-fail-on-non-empty "$target/$dir"
    fi
  done
  if [ -f "$created" ]; then
    grep -vxF -f <(staged_directories | sed "s|^|$target/|") "$created" >"$created.new" || true
    mv "$created.new" "$created"
  fi
  ;;
*)
  echo "usage: install.sh install|uninstall <build directory> <prefix>" >&2
  exit 2
  ;;
esac
