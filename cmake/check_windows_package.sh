#!/bin/sh
# Builds the ZIP with CPack, unpacks it into a scratch directory and checks what a Windows
# user gets: qort.exe, README.txt and LICENSE.txt and nothing else; both texts with CR LF
# line ends, LICENSE.txt the licence of the tree; qort.exe stripped, of the ZIP's kind of
# Windows (win64: PE32+ for x86-64, win32: PE32 for i386), importing KERNEL32 and msvcrt
# only, and not msvcrt's heap; and the unpacked qort.exe refreshes a file (run by EMULATOR, wine, when the build is a
# cross build).
#
#   check_windows_package.sh BUILD/CPackConfig.cmake VERSION SYSTEM LICENSE OBJDUMP [EMULATOR]
set -eu
config=$1
version=$2
system=$3
licence=$4
objdump=$5
emulator=${6:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
zip="$scratch/out/qort-${version}-${system}.zip"
[ -f "$zip" ] || fail "no $(basename "$zip"); cpack made: $(ls "$scratch/out")"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $(basename "$zip")"
top="$scratch/unpacked/qort-${version}-${system}"
contents=$(cd "$top" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$contents" = "./LICENSE.txt ./README.txt ./qort.exe " ] || fail "the ZIP holds: $contents"

# Every line ends with CR LF: as many CRs as LFs, each just before its LF, and an LF last.
crlf_only() {
  lf=$(tr -cd '\n' <"$1" | wc -c)
  cr=$(tr -cd '\r' <"$1" | wc -c)
  pairs=$(grep -c "$(printf '\r')\$" "$1" || true)
  [ "$lf" -gt 0 ] && [ "$cr" -eq "$lf" ] && [ "$pairs" -eq "$lf" ] &&
    [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ]
}
for text in README.txt LICENSE.txt; do
  crlf_only "$top/$text" || fail "$text has line ends other than CR LF"
done
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$licence" || fail "LICENSE.txt is not $licence"
grep -q "^QORT $version for Windows" "$top/README.txt" || fail "README.txt names no version"
grep -q "^This package, qort-$version-$system.zip," "$top/README.txt" ||
  fail "README.txt does not name its own ZIP"

case $system in
  win64) format=pei-x86-64 ;;
  win32) format=pei-i386 ;;
  *) fail "no kind of Windows named $system" ;;
esac
"$objdump" -f "$top/qort.exe" | grep -q "file format $format\$" ||
  fail "qort.exe is not $format: $("$objdump" -f "$top/qort.exe" | grep 'file format')"
headers=$("$objdump" -h "$top/qort.exe")
! echo "$headers" | grep -q '\.debug_' || fail "qort.exe is not stripped"
imports=$("$objdump" -p "$top/qort.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "qort.exe imports: $imports"
# The program's own heap serves every allocation: msvcrt's would take back a block it never
# gave out without a word.
allocation=$("$objdump" -p "$top/qort.exe" |
  awk '/DLL Name: msvcrt/ { m = 1; next } /DLL Name/ { m = 0 } m { print $NF }' |
  grep -xE 'malloc|free|calloc|realloc' | tr '\n' ' ' || true)
[ -z "$allocation" ] || fail "qort.exe takes its heap from msvcrt: $allocation"

# The unpacked program, with no terminal: a missing file is created, empty, and nothing is
# written.
work="$scratch/work"
mkdir "$work"
status=0
(cd "$work" && setsid -w $emulator "$top/qort.exe" RESCAN.NOW </dev/null \
  >"$scratch/stdout" 2>"$scratch/stderr") || status=$?
[ "$status" -eq 0 ] || fail "qort.exe on a missing file ended with $status: $(cat "$scratch/stderr")"
[ -f "$work/RESCAN.NOW" ] && [ ! -s "$work/RESCAN.NOW" ] || fail "RESCAN.NOW not created empty"
[ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/stderr" ] || fail "qort.exe wrote output"
echo "$(basename "$zip") holds a working qort.exe, README.txt and LICENSE.txt"
