#!/usr/bin/env bash
# Measures the start-up of qort.exe under wine against the Win32 floor program
# (bench/win32_floor.c), and the floor that merely imports USER32 as well: the wall time of a
# refresh of a missing file, without a console, in pairs run one after the other in the same
# run; the ratio to the floor is the median of the pairs' ratios. Prints Markdown; README.md
# shows the latest.
#
#   bench/run_wine.sh [--runs N] [--readme README.md]
#
# With --readme, the figures also replace those between the file's bench-wine markers.
# Builds what it needs in build/bench-win32 with MinGW-w64: qort.exe in Release, and the
# floors; makes the build's own wine prefix there, and stops its wine server at the end.
# Needs g++-mingw-w64-x86-64, wine64 and python3.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QORT_BENCH_BUILD_DIR:-$source_dir/build/bench-win32}
mingw=x86_64-w64-mingw32

for tool in "$mingw-gcc-posix" "$mingw-objdump" python3 cmake; do
  command -v "$tool" >/dev/null || { echo "bench/run_wine.sh needs $tool" >&2; exit 1; }
done

mkdir -p "$build_dir"
log=$build_dir/bench-build.log
{
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQORT_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" &&
    cmake --build "$build_dir" --target qort qort_wine_prefix
} >"$log" 2>&1 || { cat "$log" >&2; echo "bench/run_wine.sh: the build failed" >&2; exit 1; }
"$mingw-gcc-posix" -O2 -static -o "$build_dir/win32_floor.exe" "$source_dir/bench/win32_floor.c"
"$mingw-gcc-posix" -O2 -static -DQORT_FLOOR_IMPORTS_USER32 -o "$build_dir/win32_floor_user32.exe" \
  "$source_dir/bench/win32_floor.c"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; "$build_dir/wine-run.sh" --stop' EXIT
wine64=$(sed -n 's/^WINE_EXECUTABLE:FILEPATH=//p' "$build_dir/CMakeCache.txt")
title="qort $(git -C "$source_dir" describe --always --dirty 2>/dev/null || echo '(no git)'),"
title+=" $(uname -m), $(nproc) cores, $("$wine64" --version), $("$mingw-gcc-posix" --version | head -1)"
python3 "$source_dir/bench/wine_startup.py" "$scratch" "$build_dir/wine-run.sh" "$wine64" \
  "$mingw-objdump" "floor=$build_dir/win32_floor.exe" \
  "floor importing USER32=$build_dir/win32_floor_user32.exe" "qort.exe=$build_dir/qort.exe" \
  --title "$title" "$@"
