#!/usr/bin/env bash
# Measures the successful refresh of qort against GNU touch and against the floor program
# (bench/floor.c): instructions, system calls, peak memory and wall time, and the ratios to
# the floor. Prints Markdown tables; README.md shows the latest.
#
#   bench/run.sh [--runs N] [--readme README.md]
#
# With --readme, the figures also replace those between the file's bench markers.
# Builds what it needs: qort in Release, statically linked, in build/bench; the floor and
# the memory helper with the C compiler. Needs valgrind, strace and python3; hyperfine for
# the wall times (without it, a plain timing loop stands in).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QORT_BENCH_BUILD_DIR:-$source_dir/build/bench}
cc=${CC:-cc}

for tool in valgrind strace python3 cmake; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool" >&2; exit 1; }
done

mkdir -p "$build_dir"
log=$build_dir/bench-build.log
{
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORT_STATIC=ON \
    -DQORT_TESTS=OFF && cmake --build "$build_dir" --target qort
} >"$log" 2>&1 || { cat "$log" >&2; echo "bench/run.sh: the build failed" >&2; exit 1; }
"$cc" -O2 -static -o "$build_dir/floor" "$source_dir/bench/floor.c"
"$cc" -O2 -o "$build_dir/peak_rss" "$source_dir/bench/peak_rss.c"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
title="qort $(git -C "$source_dir" describe --always --dirty 2>/dev/null || echo '(no git)'),"
title+=" $(uname -m), $(nproc) cores, $("$cc" --version | head -1), $(touch --version | head -1)"
python3 "$source_dir/bench/measure.py" "$scratch" "$build_dir/peak_rss" \
  "floor=$build_dir/floor" "qort=$build_dir/qort" "touch=$(command -v touch)" \
  --title "$title" "$@"
