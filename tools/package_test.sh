#!/usr/bin/env bash
# package_test.sh <source checkout> <scratch directory>
#
# Installs the program the way a sysop would, from a fresh clone on a machine without
# GoogleTest: `make install PREFIX=...` builds the program alone and installs it, its man page,
# its licence, changelog and the examples, which name the program where it was installed, and
# says how to get the tests; `make uninstall` takes exactly those files away again, also when
# staged with DESTDIR; `make test` refuses with the same advice; `make deb` packages the same
# files under /usr, built hardened, and lintian finds no error and no warning in the package.
# Exits 77 (skipped) when the source is not a git checkout, or when a tool a check needs
# (dpkg-deb, dpkg-shlibdeps, mandoc, lintian) is missing, after the checks it can make. The
# clone holds the commit checked out, not changes beside it.
set -euo pipefail
source_dir=$1
scratch=$2
skipped=77
missing_tools=()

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
    "$prefix/share/doc/morvane/changelog.gz" "$prefix/share/doc/morvane/copyright" \
    "$prefix/share/doc/morvane/examples/morvane-record.conf" \
    "$prefix/share/doc/morvane/examples/morvane-record.jq" \
    "$prefix/share/doc/morvane/examples/morvane.crontab" \
    "$prefix/share/doc/morvane/examples/morvane.service" \
    "$prefix/share/doc/morvane/examples/morvane.timer" \
    "$prefix/share/doc/morvane/examples/run-record.schema.json" "$prefix/share/man/man1/morvane.1.gz"
}

# The files under <root>, one a line, as absolute paths below it.
files_under() {
  (cd "$1" && find . ! -type d | sed 's|^\.||' | sort)
}

# Everything under <root>, directories too.
tree_under() {
  (cd "$1" && find . -mindepth 1 | sort)
}

# check_examples <directory of the installed examples> <where the program is installed>
check_examples() {
  local examples=$1 program=$2
  grep -qx "ExecStart=$program N-SYSOP" "$examples/morvane.service" ||
    fail "the service does not start $program: $(grep ExecStart "$examples/morvane.service")"
  grep -qx "StandardOutput=null" "$examples/morvane.service" ||
    fail "the service does not send the transcript away"
  grep -qE "^10 4 \* \* \* .* $program N-SYSOP >/dev/null$" "$examples/morvane.crontab" ||
    fail "the crontab line does not run $program: $(grep -v '^#' "$examples/morvane.crontab")"
  # The drop-in runs the jq program from where this install put it.
  grep -q "jq -r -f ${program%/bin/morvane}/share/doc/morvane/examples/morvane-record.jq " \
    "$examples/morvane-record.conf" ||
    fail "the record drop-in does not name the installed jq program: $(grep jq "$examples/morvane-record.conf")"
  ! grep -n '@' "$examples/morvane.service" "$examples/morvane.crontab" \
    "$examples/morvane-record.conf" || fail "a placeholder is left in the examples"
}

# check_man_page <the installed, compressed man page>
check_man_page() {
  local warnings
  gzip -t "$1" || fail "the man page is not compressed"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$1" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the man page (groff): $warnings"
  fi
  if command -v mandoc >/dev/null; then
    warnings=$(zcat "$1" | mandoc -Tlint 2>&1) || true
    [ -z "$warnings" ] || fail "the man page (mandoc -Tlint): $warnings"
  else
    missing_tools+=(mandoc)
  fi
}

prefix="$scratch/prefix"
mkdir -p "$prefix/bin" "$prefix/share/man/man1"
echo "another program" >"$prefix/bin/other"
echo "another page" >"$prefix/share/man/man1/other.1"
before=$(tree_under "$prefix")
make install "$without_gtest" PREFIX="$prefix" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  fail "make install"
}
grep -q 'apt-get install libgtest-dev' "$scratch/install.log" ||
  fail "make without GoogleTest does not say how to get the tests"
[ ! -e build/tools/make_sample ] || fail "make install built more than the program"
installed=$(cd "$prefix" && find . ! -type d ! -name 'other*' | sed 's|^\.||' | sort)
[ "$installed" = "$(expected_files "")" ] || fail "installed files: $installed"
[ -x "$prefix/bin/morvane" ] || fail "the program is not executable"
version=$("$prefix/bin/morvane" --version)
[[ $version =~ ^Morvane\ v1\.02\ \(build\ [0-9.]+\)$ ]] || fail "--version: $version"
check_examples "$prefix/share/doc/morvane/examples" "$prefix/bin/morvane"
check_man_page "$prefix/share/man/man1/morvane.1.gz"
cmp -s "$prefix/share/doc/morvane/copyright" debian/copyright || fail "the copyright file"
grep -q '^Copyright: .* The Morvane developers$' debian/copyright || fail "debian/copyright"
grep -q '^Copyright (c) .* The Morvane developers$' LICENSE || fail "LICENSE"

# Uninstalling leaves what was there before, directories too, and nothing of the program's own.
make uninstall "$without_gtest" PREFIX="$prefix" >"$scratch/uninstall.log" 2>&1 || {
  cat "$scratch/uninstall.log" >&2
  fail "make uninstall"
}
[ "$(tree_under "$prefix")" = "$before" ] || fail "left after make uninstall: $(tree_under "$prefix")"
[ ! -e "$prefix/share/doc/morvane" ] || fail "make uninstall left share/doc/morvane"
[ -d "$prefix/bin" ] || fail "make uninstall removed a directory it shares with other programs"

# Staged with DESTDIR: the files go below it, and name the program where the prefix puts it.
stage="$scratch/stage"
make install "$without_gtest" DESTDIR="$stage" PREFIX=/opt/morvane >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  fail "make install DESTDIR"
}
[ "$(files_under "$stage")" = "$(expected_files /opt/morvane)" ] ||
  fail "staged files: $(files_under "$stage")"
check_examples "$stage/opt/morvane/share/doc/morvane/examples" /opt/morvane/bin/morvane
make uninstall "$without_gtest" DESTDIR="$stage" PREFIX=/opt/morvane >"$scratch/uninstall.log" 2>&1 ||
  fail "make uninstall DESTDIR: $(cat "$scratch/uninstall.log")"
[ -z "$(tree_under "$stage/opt/morvane")" ] ||
  fail "left after make uninstall DESTDIR: $(tree_under "$stage/opt/morvane")"

if make test "$without_gtest" >"$scratch/test.log" 2>&1; then fail "make test ran without GoogleTest"; fi
grep -q 'apt-get install libgtest-dev' "$scratch/test.log" || fail "make test: $(cat "$scratch/test.log")"

command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || {
  echo "dpkg-deb or dpkg-shlibdeps is missing: the package is not built" >&2
  exit $skipped
}
# Twice: a package made again replaces the first.
for round in 1 2; do
  make deb "$without_gtest" >"$scratch/deb.log" 2>&1 || {
    cat "$scratch/deb.log" >&2
    fail "make deb (round $round)"
  }
done
packages=(build/morvane_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "packages: ${packages[*]}"
package=${packages[0]}
[ "$(dpkg-deb -f "$package" Package Version)" = $'Package: morvane\nVersion: 1.02' ] ||
  fail "control: $(dpkg-deb -f "$package")"
[[ $(dpkg-deb -f "$package" Depends) == *libc6* ]] ||
  fail "dependencies: $(dpkg-deb -f "$package" Depends)"
contents=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
[ "$contents" = "$(expected_files /usr)" ] || fail "package contents: $contents"
dpkg-deb -c "$package" | awk '$6 == "./usr/bin/morvane" && $1 == "-rwxr-xr-x" && $2 == "root/root" { found = 1 }
  END { exit !found }' || fail "the program in the package: $(dpkg-deb -c "$package" | grep bin/)"
dpkg-deb -x "$package" "$scratch/unpacked"
check_examples "$scratch/unpacked/usr/share/doc/morvane/examples" /usr/bin/morvane
check_man_page "$scratch/unpacked/usr/share/man/man1/morvane.1.gz"

# Hardened as Debian builds: fortified calls, the stack protector, full relro (bindnow), PIE.
program="$scratch/unpacked/usr/bin/morvane"
readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "the program is not linked with -z now"
readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no relro segment"
readelf -h "$program" | grep -q 'DYN (Position-Independent Executable' || fail "the program is no PIE"
symbols=$(readelf --dyn-syms -W "$program")
grep -q ' __stack_chk_fail' <<<"$symbols" || fail "the program is built without the stack protector"
grep -qE ' __[a-z]+_chk' <<<"$symbols" || fail "the program calls no fortified function"

if command -v lintian >/dev/null; then
  lintian "$package" >"$scratch/lintian.log" 2>&1 || fail "lintian: $(cat "$scratch/lintian.log")"
  ! grep -E '^[EW]: ' "$scratch/lintian.log" || fail "lintian: $(cat "$scratch/lintian.log")"
else
  missing_tools+=(lintian)
fi

if [ ${#missing_tools[@]} -gt 0 ]; then
  echo "not installed, so not checked with: ${missing_tools[*]}" >&2
  exit $skipped
fi
