#!/usr/bin/env bash
# setup_test.sh <source checkout> <scratch directory>
#
# Runs tools/setup.sh against stand-ins for dpkg-query, apt-get, sudo and id, so that every way
# a machine can be (everything there, packages missing as root, through sudo, without either,
# apt-get failing, no dpkg at all) is tried without touching the machine's own packages.
set -euo pipefail
setup=$1/tools/setup.sh
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in bash dirname mktemp cat rm env grep; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done
# dpkg-query answers from $scratch/installed ("<package> ii" lines) for the packages asked.
cat >"$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/bash
shift 3
for p in "$@"; do grep "^$p " "$FAKE_DIR/installed" || echo "no packages found matching $p" >&2; done
true
FAKE
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$FAKE_DIR/calls"
[ "$1" != install ] || [ -z "${FAKE_APT_FAILS:-}" ] || { echo "E: no such package" >&2; exit 100; }
FAKE
cat >"$scratch/sudo" <<'FAKE'
#!/bin/bash
echo "sudo" >>"$FAKE_DIR/calls"
exec "$@"
FAKE
cat >"$scratch/bin/id" <<'FAKE'
#!/bin/bash
echo "$FAKE_UID"
FAKE
chmod +x "$scratch/bin"/* "$scratch/sudo"

# run_case <name> <stage> <uid> <with sudo: yes|no> <installed packages...>
# Leaves the exit code in $rc, the output in $scratch/out and $scratch/err, the calls of the
# stand-ins in $scratch/calls.
run_case() {
  local stage=$2 uid=$3 sudo=$4
  shift 4
  : >"$scratch/calls"
  printf '%s ii \n' "$@" >"$scratch/installed"
  if [ "$sudo" = yes ]; then ln -sf ../sudo "$scratch/bin/sudo"; else rm -f "$scratch/bin/sudo"; fi
  rc=0
  env -i PATH="$scratch/bin" FAKE_DIR="$scratch" FAKE_UID="$uid" \
    FAKE_APT_FAILS="${apt_fails:-}" bash "$setup" "$stage" >"$scratch/out" 2>"$scratch/err" || rc=$?
}

# The packages of a stage, in the order of the list, read from the list itself.
list=$(dirname "$setup")/debian_packages.txt
stage_packages() {
  awk -v stage="$1" '$1 == stage { print $2 }' "$list"
}
mapfile -t build < <(stage_packages build)
mapfile -t deb < <(stage_packages deb)
mapfile -t tests < <(stage_packages test)
mapfile -t ci < <(stage_packages ci)
[ ${#build[@]} -ge 2 ] && [ ${#tests[@]} -ge 2 ] && [ ${#ci[@]} -ge 1 ] ||
  fail "the list has too few packages to test with: $list"

# Everything there: nothing printed, nothing asked of apt-get.
run_case "all there" test 0 no "${build[@]}" "${deb[@]}" "${tests[@]}"
[ $rc -eq 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] && [ ! -s "$scratch/calls" ] ||
  fail "all there: rc $rc, $(cat "$scratch/out" "$scratch/err" "$scratch/calls")"

# The build asks only for its own packages.
run_case "build" build 1000 no "${build[@]}"
[ $rc -eq 0 ] && [ ! -s "$scratch/err" ] || fail "build stage: rc $rc, $(cat "$scratch/err")"

# As root: one update, one install of exactly the missing packages in the list's order, each
# named first.
run_case "root" test 0 no "${build[0]}" "${tests[0]}"
missing=("${build[@]:1}" "${deb[@]}" "${tests[@]:1}")
expected="apt-get update -qq (DEBIAN_FRONTEND=)
apt-get install -y -qq --no-install-recommends ${missing[*]} (DEBIAN_FRONTEND=noninteractive)"
[ $rc -eq 0 ] && [ "$(cat "$scratch/calls")" = "$expected" ] ||
  fail "root: rc $rc, calls: $(cat "$scratch/calls") $(cat "$scratch/err")"
for package in "${missing[@]}"; do
  grep -q "^  $package " "$scratch/out" || fail "root: $package is not named: $(cat "$scratch/out")"
done
grep -q '^Installing the Debian packages that make test needs' "$scratch/out" ||
  fail "root: $(cat "$scratch/out")"

# Not root, with sudo: the same through sudo.
run_case "sudo" build 1000 yes "${build[0]}"
[ $rc -eq 0 ] && [ "$(grep -c '^sudo$' "$scratch/calls")" -eq 2 ] &&
  grep -qF "install -y -qq --no-install-recommends ${build[*]:1} " "$scratch/calls" ||
  fail "sudo: rc $rc, calls: $(cat "$scratch/calls")"

# Neither: the one line to type, and a failure.
run_case "neither" ci 1000 no "${build[@]}" "${deb[@]}"
[ $rc -eq 1 ] && [ ! -s "$scratch/calls" ] &&
  [ "$(grep '^apt-get' "$scratch/err")" = "apt-get install ${tests[*]} ${ci[*]}" ] &&
  grep -q '^\.ci/run needs Debian packages that are missing; as root, run:$' "$scratch/err" ||
  fail "neither: rc $rc, $(cat "$scratch/err" "$scratch/calls")"

# apt-get failing: its words, the line to type, and a failure.
apt_fails=1 run_case "apt fails" build 0 no "${build[0]}"
[ $rc -eq 1 ] && grep -q '^E: no such package$' "$scratch/err" &&
  grep -qx "apt-get install ${build[*]:1}" "$scratch/err" || fail "apt fails: rc $rc, $(cat "$scratch/err")"

# No dpkg at all: nothing to say, the build tells what it misses.
mv "$scratch/bin/dpkg-query" "$scratch/dpkg-query"
run_case "no dpkg" test 0 no
[ $rc -eq 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] && [ ! -s "$scratch/calls" ] ||
  fail "no dpkg: rc $rc, $(cat "$scratch/err")"
mv "$scratch/dpkg-query" "$scratch/bin/dpkg-query"

# A stage that is not one.
run_case "bad stage" tests 0 no
[ $rc -eq 2 ] && grep -q "unknown stage 'tests'" "$scratch/err" || fail "bad stage: rc $rc"

[ $failures -eq 0 ]
