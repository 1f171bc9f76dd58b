#!/usr/bin/env python3
"""Measures the start-up of Win32 programs under wine, as ratios to a floor program.

    wine_startup.py SCRATCH WINE_RUN WINE64 OBJDUMP NAME=PROGRAM... [--runs N] [--title TEXT]
                    [--readme README.md]

Each PROGRAM is run as `PROGRAM RESCAN.NOW` in SCRATCH on a missing file, without a console
(standard handles /dev/null, in a session of its own, as a scheduler starts it), and must
leave the file there, empty, with exit status 0. The first program is the floor. A round
runs every program once, in an order that turns with each round, so that the programs of a
round meet the same machine; the ratio of a program to the floor is the median of its
rounds' ratios, the wall time the median of its runs. WINE_RUN (the build's wine-run.sh)
starts the wine server once, which then stays for the timed runs; they call WINE64
directly, with the environment that WINE_RUN gives, so that only the program's own start
is timed. OBJDUMP lists each program's imported libraries.
"""

import os
import re
import statistics
import subprocess
import sys
import time

from readme_report import ReadmeReport, option

TARGET_RATIO = 1.1
TARGET_PROGRAM = "qort.exe"
WARM_UP_RUNS = 3
IMPORT = re.compile(r"^\s*DLL Name: (\S+)", re.MULTILINE)
README_BEGIN = "<!-- bench-wine:begin -->"
README_END = "<!-- bench-wine:end -->"
report = ReadmeReport(README_BEGIN, README_END)
emit = report.emit


def wine_environment(wine_run):
    """The environment in which WINE_RUN starts programs: its prefix, no debug output, no
    display, no offer to install anything."""
    with open(wine_run) as f:
        script = f.read()
    prefix = re.search(r'WINEPREFIX="\$\{QORT_WINEPREFIX:-([^}]*)\}"', script).group(1)
    overrides = re.search(r'WINEDLLOVERRIDES="\$\{WINEDLLOVERRIDES:-([^}]*)\}"', script).group(1)
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES=overrides,
                       LANG=environment.get("LANG", "C.UTF-8"))
    return environment


def run_once(command, scratch, environment):
    """One refresh of a missing file; gives its wall time in seconds."""
    target = os.path.join(scratch, "RESCAN.NOW")
    if os.path.exists(target):
        os.unlink(target)
    start = time.perf_counter()
    status = subprocess.run(command + ["RESCAN.NOW"], cwd=scratch, env=environment,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True).returncode
    elapsed = time.perf_counter() - start
    if status != 0 or not os.path.isfile(target) or os.path.getsize(target) != 0:
        sys.exit(f"{command[-1]} did not refresh a missing file (exit status {status})")
    return elapsed


def imports(objdump, program):
    listing = subprocess.run([objdump, "-p", program], capture_output=True, text=True,
                             check=True).stdout
    return " ".join(sorted((name.removesuffix(".dll").removesuffix(".DLL").upper()
                            for name in IMPORT.findall(listing)), key=str.lower))


def main():
    args = sys.argv[1:]
    runs = int(option(args, "--runs") or 100)
    readme = option(args, "--readme")
    title = option(args, "--title")
    scratch, wine_run, wine64, objdump = args[:4]
    scratch = os.path.abspath(scratch)
    programs = [(name, os.path.abspath(path)) for name, path in (a.split("=", 1) for a in args[4:])]
    if readme:
        readme = os.path.abspath(readme)
    environment = wine_environment(wine_run)

    # The server and its services start once, through the wrapper, and stay while programs
    # keep coming.
    for name, program in programs:
        for _ in range(WARM_UP_RUNS):
            run_once([wine_run, program], scratch, environment)
    times = {name: [] for name, _ in programs}
    ratios = {name: [] for name, _ in programs}
    for round_number in range(runs):
        shift = round_number % len(programs)
        order = programs[shift:] + programs[:shift]
        round_times = {name: run_once([wine64, program], scratch, environment)
                       for name, program in order}
        floor_time = round_times[programs[0][0]]
        for name, elapsed in round_times.items():
            times[name].append(elapsed)
            ratios[name].append(elapsed / floor_time)

    if title:
        emit(f"Measured on: {title}.")
    emit(f"\nStart-up under wine: a refresh of a missing file without a console "
         f"({runs} rounds of one run of each program):\n")
    emit("| program | imports | wall median ms | × floor (median of the rounds) |")
    emit("|---|---|---:|---:|")
    for name, program in programs:
        emit(f"| {name} | {imports(objdump, program)} "
             f"| {statistics.median(times[name]) * 1000:.1f} "
             f"| {statistics.median(ratios[name]):.2f} |")
    if any(name == TARGET_PROGRAM for name, _ in programs):
        met = statistics.median(ratios[TARGET_PROGRAM]) <= TARGET_RATIO
        emit(f"\nTarget for {TARGET_PROGRAM}:\n")
        emit(f"- {'met' if met else 'MISSED'}: start-up ≤ {TARGET_RATIO} × floor "
             f"(median of the rounds' ratios)")
    if readme:
        report.update(readme)


if __name__ == "__main__":
    main()
