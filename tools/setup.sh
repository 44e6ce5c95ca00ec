#!/usr/bin/env bash
# setup.sh STAGE: installs the Debian packages that STAGE (build, deb, test or ci) needs and
# that are missing, as tools/debian_packages.txt lists them: with apt-get as root, or through
# sudo, naming each package first. Without root or sudo it prints the one apt-get line to type
# and fails. When every package is there it prints nothing; off Debian (no dpkg-query) it
# leaves the build to say what it misses.
set -euo pipefail
stage=${1:?usage: setup.sh build|deb|test|ci}
list="$(dirname "$0")/debian_packages.txt"
stages=(build deb test ci)

rank() {
  local i
  for i in "${!stages[@]}"; do
    [ "${stages[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo "setup.sh: unknown stage '$1' (in $list or on the command line)" >&2
  exit 2
}

command -v dpkg-query >/dev/null || exit 0
wanted_rank=$(rank "$stage")
case $stage in build) who="the build" ;; ci) who=".ci/run" ;; *) who="make $stage" ;; esac
declare -A purpose=()
wanted=()
while read -r package_stage package what; do
  case $package_stage in '' | '#'*) continue ;; esac
  [ "$(rank "$package_stage")" -le "$wanted_rank" ] || continue
  wanted+=("$package")
  purpose[$package]=$what
done <"$list"

# One query for all: an installed package's status reads "ii" (or "hi" when held).
declare -A installed=()
while read -r package status; do
  [ "${status:1:1}" = i ] && installed[$package]=1
done < <(dpkg-query -W -f '${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "$who needs Debian packages that are missing; as root, run:" >&2
  echo "apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing the Debian packages that $who needs and that are missing:"
width=0
for package in "${missing[@]}"; do if ((${#package} > width)); then width=${#package}; fi; done
for package in "${missing[@]}"; do
  printf '  %-*s  %s\n' "$width" "$package" "${purpose[$package]}"
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "${as_root[@]}" apt-get update -qq >"$log" 2>&1 ||
  ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
  cat "$log" >&2
  echo "The packages could not be installed; as root, run:" >&2
  echo "apt-get install ${missing[*]}" >&2
  exit 1
fi
