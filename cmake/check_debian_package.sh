#!/bin/sh
# Builds the Debian package with CPack, checks it with lintian, unpacks it into a scratch
# root with dpkg -x, and runs the qort found there: it must refresh a file and end with
# status 0. The package's copyright file must be the licence of the tree.
#
#   check_debian_package.sh BUILD/CPackConfig.cmake VERSION LICENSE [ARCHITECTURE [EMULATOR]]
#
# ARCHITECTURE is the package's (a cross build's; empty: this machine's); the packaged
# program of a build for another processor runs under EMULATOR, never as it is.
set -eu
config=$1
version=$2
licence=$3
arch=${4:-$(dpkg --print-architecture)}
emulator=${5:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/out/qort_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = qort ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "${QORT_MAINTAINER:-$(field Maintainer)}" ] ||
  fail "Maintainer: $(field Maintainer), not $QORT_MAINTAINER"
field Maintainer | grep -q . || fail "no Maintainer"
field Description | grep -q 'semaphore file' || fail "Description: $(field Description)"

# Debian's own checks find nothing at all: the static program's tag is overridden in the
# package itself, with its reason.
command -v lintian >/dev/null || fail "lintian is not installed (apt-get install lintian)"
lintian --info "$deb" >"$scratch/lintian" 2>&1 || true
unexpected=$(grep -E '^[EWIPX]: ' "$scratch/lintian" || true)
[ -z "$unexpected" ] || fail "lintian: $unexpected"

# The override is the package's alone: a plain install leaves it out.
cmake --install "$(dirname "$config")" --prefix "$scratch/plain" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
[ -x "$scratch/plain/bin/qort" ] || fail "cmake --install put no bin/qort"
[ ! -e "$scratch/plain/share/lintian" ] || fail "cmake --install put in lintian's override"

root="$scratch/root"
dpkg -x "$deb" "$root"
qort="$root/usr/bin/qort"
[ -x "$qort" ] || fail "no usr/bin/qort in the package: $(dpkg-deb --contents "$deb")"
[ -f "$root/usr/share/man/man1/qort.1.gz" ] ||
  fail "no usr/share/man/man1/qort.1.gz: $(dpkg-deb --contents "$deb")"
gzip -t "$root/usr/share/man/man1/qort.1.gz" || fail "the manual page is no gzip file"
gzip -t "$root/usr/share/doc/qort/changelog.gz" || fail "no changelog.gz"
copyright="$root/usr/share/doc/qort/copyright"
[ -f "$copyright" ] || fail "no usr/share/doc/qort/copyright: $(dpkg-deb --contents "$deb")"
cmp -s "$copyright" "$licence" || fail "usr/share/doc/qort/copyright is not $licence"

# The installed program, with no terminal: a missing file is created, an existing one with
# content is replaced by an empty one; nothing is written.
work="$scratch/work"
mkdir "$work"
status=0
setsid -w $emulator "$qort" "$work/RESCAN.NOW" </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
[ "$status" -eq 0 ] || fail "qort on a missing file ended with $status"
[ -f "$work/RESCAN.NOW" ] && [ ! -s "$work/RESCAN.NOW" ] || fail "RESCAN.NOW not created empty"
echo content >"$work/RESCAN.NOW"
status=0
setsid -w $emulator "$qort" "$work/RESCAN.NOW" </dev/null >>"$scratch/stdout" 2>>"$scratch/stderr" || status=$?
[ "$status" -eq 0 ] || fail "qort on an existing file ended with $status"
[ -f "$work/RESCAN.NOW" ] && [ ! -s "$work/RESCAN.NOW" ] || fail "RESCAN.NOW not emptied"
[ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/stderr" ] || fail "qort wrote output"
echo "the package $(basename "$deb") installs a working qort"
