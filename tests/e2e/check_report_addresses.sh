#!/bin/sh
# The address that a report names is the one the program's file gives the instruction:
# addr2line, handed it as the report shows it, names the probe's line of the failure. Each
# failure runs in the failure probe (under EMULATOR, wine, when the build is a cross build);
# a fault names the faulting instruction itself, a release the return from the call.
#
#   check_report_addresses.sh PROBE PROBE_SOURCE ADDR2LINE [EMULATOR]
set -eu
probe=$1
source=$2
addr2line=$3
emulator=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

marker_line() {
  line=$(grep -n "// probe: $1\$" "$source" | cut -d: -f1)
  [ -n "$line" ] || fail "no marker $1 in $source"
  echo "$line"
}

# check ARGUMENTS MARKER LAST_OFFSET: every address of the run's report or run-time error line
# lies on the marker's line, or up to LAST_OFFSET lines after it.
check() {
  arguments=$1
  marker=$2
  last=$3
  status=0
  (cd "$scratch" && setsid -w $emulator "$probe" $arguments </dev/null >"$scratch/out" \
    2>"$scratch/err") || status=$?
  addresses=$(cat "$scratch/out" "$scratch/err" | grep -oE 'at (address )?[0-9A-F]{8,}' |
    grep -oE '[0-9A-F]{8,}$' || true)
  [ -n "$addresses" ] || fail "$arguments (status $status) named no address: $(cat "$scratch/out" "$scratch/err")"
  expected=$(marker_line "$marker")
  for address in $addresses; do
    place=$("$addr2line" -e "$probe" "0x$address" | sed 's/ (discriminator [0-9]*)$//')
    case $place in
      */tests/e2e/failure_probe.cc:*) ;;
      *) fail "$arguments: addr2line takes $address to $place" ;;
    esac
    line=${place##*:}
    [ "$line" -ge "$expected" ] && [ "$line" -le $((expected + last)) ] ||
      fail "$arguments: $address is line $line, the failure is on line $expected"
  done
  echo "$arguments: $(echo $addresses) on line $expected"
}

check write-nil write-nil 0
check read-nil read-nil 0
check "base write-nil" write-nil 0
check breakpoint breakpoint 0
check "base breakpoint" breakpoint 0
check "io 5" io 1
check bad-free bad-free 1
check bad-realloc bad-realloc 1
