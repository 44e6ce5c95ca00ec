#!/usr/bin/env bash
# package_test.sh <source checkout> <scratch directory>
#
# Installs the program the way a sysop would, from a fresh clone on a machine without
# GoogleTest: `make install PREFIX=...` builds the program alone and installs it, its man page
# and the examples, and says how to get the tests; `make test` refuses with the same advice;
# `make deb` packages the same files under /usr. Exits 77 (skipped) when the source is not a
# git checkout, or dpkg-deb or dpkg-shlibdeps is missing. The clone holds the commit checked
# out, not changes beside it.
set -euo pipefail
source_dir=$1
scratch=$2
skipped=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || {
  echo "$source_dir is not a git checkout" >&2
  exit $skipped
}
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
# The checkout may belong to another user than the one running the suite (root in CI).
git -c safe.directory='*' clone --quiet "$source_dir" "$scratch/clone"
cd "$scratch/clone"
without_gtest=CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

expected_files() {
  local prefix=$1
  printf '%s\n' "$prefix/bin/morvane" "$prefix/share/doc/morvane/README.md" \
    "$prefix/share/doc/morvane/examples/morvane.crontab" \
    "$prefix/share/doc/morvane/examples/morvane.service" \
    "$prefix/share/doc/morvane/examples/morvane.timer" "$prefix/share/man/man1/morvane.1"
}

make install "$without_gtest" PREFIX="$scratch/prefix" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  fail "make install"
}
grep -q 'apt-get install libgtest-dev' "$scratch/install.log" ||
  fail "make without GoogleTest does not say how to get the tests"
[ ! -e build/tools/make_sample ] || fail "make install built more than the program"
installed=$(cd "$scratch/prefix" && find . ! -type d | sed 's|^\.||' | sort)
[ "$installed" = "$(expected_files "")" ] || fail "installed files: $installed"
[ -x "$scratch/prefix/bin/morvane" ] || fail "the program is not executable"
version=$("$scratch/prefix/bin/morvane" --version)
[[ $version =~ ^Morvane\ v1\.02\ \(build\ [0-9.]+\)$ ]] || fail "--version: $version"
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$scratch/prefix/share/man/man1/morvane.1" 2>&1)
  [ -z "$warnings" ] || fail "the man page: $warnings"
fi

if make test "$without_gtest" >"$scratch/test.log" 2>&1; then fail "make test ran without GoogleTest"; fi
grep -q 'apt-get install libgtest-dev' "$scratch/test.log" || fail "make test: $(cat "$scratch/test.log")"

command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || {
  echo "dpkg-deb or dpkg-shlibdeps is missing: the package is not built" >&2
  exit $skipped
}
make deb "$without_gtest" >"$scratch/deb.log" 2>&1 || {
  cat "$scratch/deb.log" >&2
  fail "make deb"
}
packages=(build/morvane_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "packages: ${packages[*]}"
[ "$(dpkg-deb -f "${packages[0]}" Package Version)" = $'Package: morvane\nVersion: 1.02' ] ||
  fail "control: $(dpkg-deb -f "${packages[0]}")"
[[ $(dpkg-deb -f "${packages[0]}" Depends) == *libc6* ]] ||
  fail "dependencies: $(dpkg-deb -f "${packages[0]}" Depends)"
contents=$(dpkg-deb -c "${packages[0]}" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
[ "$contents" = "$(expected_files /usr)" ] || fail "package contents: $contents"
dpkg-deb -c "${packages[0]}" | awk '$6 == "./usr/bin/morvane" && $1 == "-rwxr-xr-x" && $2 == "root/root" { found = 1 }
  END { exit !found }' || fail "the program in the package: $(dpkg-deb -c "${packages[0]}" | grep bin/)"
