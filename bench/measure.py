#!/usr/bin/env python3
"""Measures the successful refresh of a semaphore file by several programs.

    measure.py SCRATCH PEAK_RSS NAME=PROGRAM... [--runs N] [--title TEXT] [--readme README.md]

Each PROGRAM is run as `PROGRAM SCRATCH/RESCAN.NOW` on a missing file, on an existing empty
one (as a refresh leaves it) and on one with content, and must leave the file there (empty,
unless it is touch) with exit status 0. The first program is the floor that the others are
compared with. For every run it gives:

  - user-space instructions, counted by valgrind's callgrind (exact and repeatable);
  - system calls, counted from `strace -f` (execve and exit_group included), with and
    without a controlling terminal, and the calls that moved bytes to or from the terminal,
    changed its mode or opened it;
  - peak resident memory (VmHWM) and its anonymous part at exit (RssAnon), read by the
    helper PEAK_RSS (bench/peak_rss.c); the file-backed part varies with the page cache;
  - wall time, the median of hyperfine's runs (or of our own timing without hyperfine);

and for the program named qort, what its help page sends to the terminal, and what its usage
reminder and help page cost there in system calls (`strace -f -c`).

Every program runs in the same small environment, as cron would start it, so that the
figures do not depend on the caller's.
"""

import collections
import fcntl
import json
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from readme_report import ReadmeReport, option

TARGET_INSTRUCTION_RATIO = 1.1
TARGET_SYSTEM_CALLS = 28
# The screens on a terminal, all system calls of the run (strace -f -c), and the exit status
# each ends with (the usage reminder's 2, after an unknown option too: nothing was refreshed).
SCREENS = (("usage reminder", [], 36, 2), ("unknown option", ["-h"], 36, 2),
           ("help page", ["?"], 68, 0))
MEMORY_SAMPLES = 5
WALL_TIME_ROUNDS = 10
TERMINAL_ROWS, TERMINAL_COLUMNS = 25, 80
# The screens are measured on a terminal that names its type, as a login session's does.
SCREEN_TERMINAL_TYPE = "xterm"
CURSOR_QUERY = b"\x1b[6n"
CURSOR_REPLY = b"\x1b[1;1R"
SYSCALL_LINE = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\(")
TERMINAL = re.compile(r"/dev/(?:tty|pts/|console)")
# Calls that move bytes to or from a terminal, change its mode or open it; a status query
# such as fstat(2) on a standard handle is none of these.
TRAFFIC = re.compile(r"^(?:read|readv|pread64|write|writev|pwrite64|ioctl|open|openat)$")
# Programs that refresh only the timestamp and keep what the file held.
KEEPS_CONTENT = {"touch"}


def environment():
    return {
        "HOME": os.environ.get("HOME", "/"),
        "LOGNAME": os.environ.get("LOGNAME", "root"),
        "PATH": "/usr/bin:/bin",
        "SHELL": "/bin/sh",
    }


# The cases: the file is missing; it exists empty, as a refresh leaves it; it exists with
# content, which the kernel must free when the file goes. Targets are judged on the first two.
CASES = {
    "missing": ("a missing file", None),
    "existing": ("an existing empty file", ""),
    "content": ("an existing file with content", "old content\n"),
}
JUDGED_CASES = ("missing", "existing")


def seed_path(case, scratch):
    return os.path.join(scratch, f"seed-{case}")


def prepare(case, target):
    content = CASES[case][1]
    if content is None:
        if os.path.lexists(target):
            os.unlink(target)
    else:
        with open(target, "w") as f:
            f.write(content)


def check_outcome(name, case, status, target):
    case = CASES[case][0]
    if status != 0:
        sys.exit(f"{name} on {case} ended with status {status}")
    if not os.path.isfile(target):
        sys.exit(f"{name} on {case} left no file")
    if name not in KEEPS_CONTENT and os.path.getsize(target) != 0:
        sys.exit(f"{name} on {case} did not leave it empty")


def run_in_terminal(argv, terminal_type=None):
    """Runs argv as the leader of a new session whose controlling terminal is a fresh
    pseudo-terminal of 80 x 25 that answers a cursor position query with row 1, column 1, as
    standard input, output and error, with TERM set to terminal_type if given (a program
    shows a terminal of no known type plain text); gives the exit status and what it wrote
    there."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            size = struct.pack("HHHH", TERMINAL_ROWS, TERMINAL_COLUMNS, 0, 0)
            fcntl.ioctl(sys.stdin.fileno(), termios.TIOCSWINSZ, size)
            extra = {"TERM": terminal_type} if terminal_type else {}
            os.execve(argv[0], argv, {**environment(), **extra})
        finally:
            os._exit(127)
    output = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        if not ready:
            os.kill(pid, 9)
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
        if CURSOR_QUERY in chunk:
            os.write(master, CURSOR_REPLY)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return os.waitstatus_to_exitcode(status), output


def run_without_terminal(argv):
    child = subprocess.run(argv, env=environment(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           start_new_session=True)
    return child.returncode, child.stdout + child.stderr


def instructions(program, target, case, name):
    prepare(case, target)
    with tempfile.NamedTemporaryFile(mode="r", suffix=".log") as log:
        status, _ = run_in_terminal([shutil.which("valgrind"), "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null",
                                     f"--log-file={log.name}", program, target])
        text = log.read()
    check_outcome(name, case, status, target)
    match = re.search(r"Collected : (\d+)", text)
    if not match:
        sys.exit(f"callgrind gave no count for {name}:\n{text}")
    return int(match.group(1))


def system_calls(program, target, case, name, with_terminal):
    prepare(case, target)
    with tempfile.NamedTemporaryFile(mode="r", suffix=".trace") as trace:
        argv = [shutil.which("strace"), "-f", "-qq", "-y", "-o", trace.name, program, target]
        runner = run_in_terminal if with_terminal else run_without_terminal
        status, _ = runner(argv)
        lines = trace.read().splitlines()
    check_outcome(name, case, status, target)
    calls = collections.Counter()
    terminal = []
    for line in lines:
        match = SYSCALL_LINE.match(line)
        if not match:
            continue
        calls[match.group(1)] += 1
        if TRAFFIC.match(match.group(1)) and TERMINAL.search(line):
            terminal.append(re.sub(r"AT_FDCWD<[^>]*>", "AT_FDCWD", line[match.start(1):]))
    return calls, terminal


def memory_kib(peak_rss, program, target, case, name):
    """Median peak RSS and median anonymous RSS of a few runs."""
    peaks, anons = [], []
    for _ in range(MEMORY_SAMPLES):
        prepare(case, target)
        child = subprocess.run([peak_rss, program, target], env=environment(),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        check_outcome(name, case, child.returncode, target)
        peak, anon = child.stdout.split()[-2:]
        peaks.append(int(peak))
        anons.append(int(anon))
    return statistics.median(peaks), statistics.median(anons)


def prepare_command(case, target, seed):
    return f"rm -f {target}" if CASES[case][1] is None else f"cp {seed} {target}"


def wall_times_us(programs, target, case, seed, runs):
    """Median wall time of each program. hyperfine measures one program's runs after the
    other's, so the runs are split into rounds, and the median is taken over the times of
    all rounds: a change of the machine's load in between then falls on every program."""
    hyperfine = shutil.which("hyperfine")
    if hyperfine is None:
        return own_wall_times_us(programs, target, case, runs)
    times = [[] for _ in programs]
    per_round = max(1, runs // WALL_TIME_ROUNDS)
    for _ in range(WALL_TIME_ROUNDS):
        with tempfile.NamedTemporaryFile(mode="r", suffix=".json") as export:
            argv = [hyperfine, "-N", "--style", "none", "--warmup", "10",
                    "--runs", str(per_round), "--prepare", prepare_command(case, target, seed),
                    "--export-json", export.name]
            argv += [f"{program} {target}" for _, program in programs]
            subprocess.run(argv, env=environment(), check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            for kept, result in zip(times, json.load(export)["results"]):
                kept += result["times"]
    return [statistics.median(kept) * 1e6 for kept in times]


def own_wall_times_us(programs, target, case, runs):
    """The same without hyperfine: the programs take turns, run by run."""
    samples = [[] for _ in programs]
    for _ in range(runs):
        for kept, (_, program) in zip(samples, programs):
            prepare(case, target)
            start = time.perf_counter()
            pid = os.posix_spawn(program, [program, target], environment())
            os.waitpid(pid, 0)
            kept.append(time.perf_counter() - start)
    return [statistics.median(kept) * 1e6 for kept in samples]


# With -xx strace shows the bytes, and the path of the handle too, in hexadecimal.
HEX_WRITE = re.compile(r'^(?:\d+\s+)?write\(\d+<((?:\\x[0-9a-f]{2})*)>, "((?:\\x[0-9a-f]{2})*)"')
ESCAPE_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")


def help_page(program, scratch):
    """What showing the help page costs at the terminal: the writes, their bytes, and the
    bytes of escape sequences among them, colour (SGR) and other."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".trace") as trace:
        argv = [shutil.which("strace"), "-f", "-qq", "-y", "-xx", "-s", "1000000",
                "-e", "trace=write", "-o", trace.name, program, "?"]
        status, _ = run_in_terminal(argv, SCREEN_TERMINAL_TYPE)
        lines = trace.read().splitlines()
    if status != 0:
        sys.exit(f"{program} ? ended with status {status}")
    def unhex(text):
        return bytes.fromhex(text.replace("\\x", ""))

    writes = [unhex(m.group(2)) for m in map(HEX_WRITE.match, lines)
              if m and TERMINAL.search(unhex(m.group(1)).decode(errors="replace"))]
    data = b"".join(writes)
    sequences = ESCAPE_SEQUENCE.findall(data)
    colour = [q for q in sequences if q.endswith(b"m")]
    # Sequences that change nothing: a colour that is already in force, and a cursor move
    # at the start of a write to where the write before left the cursor.
    repeated_colour = repeated_move = 0
    colour_in_force = cursor_left_at = None
    for write in writes:
        found = ESCAPE_SEQUENCE.findall(write)
        if found and write.startswith(found[0]) and found[0] == cursor_left_at:
            repeated_move += len(found[0])
        for sequence in found:
            if sequence.endswith(b"m"):
                if sequence == colour_in_force:
                    repeated_colour += len(sequence)
                colour_in_force = sequence
        ends_with_move = found and write.endswith(found[-1]) and found[-1].endswith(b"H")
        cursor_left_at = found[-1] if ends_with_move else None
    return {
        "writes": len(writes),
        "bytes": len(data),
        "colour sequences": len(colour),
        "colour bytes": sum(map(len, colour)),
        "other sequences": len(sequences) - len(colour),
        "other bytes": sum(map(len, sequences)) - sum(map(len, colour)),
        "repeated colour bytes": repeated_colour,
        "repeated move bytes": repeated_move,
    }


def screen_calls(program, arguments, expected_status):
    """What a screen costs on a pseudo-terminal, by strace -f -c: all system calls of the run,
    the signal-mask changes among them, and the cursor queries sent to the terminal."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".summary") as table:
        argv = [shutil.which("strace"), "-f", "-c", "-o", table.name, program] + arguments
        status, output = run_in_terminal(argv, SCREEN_TERMINAL_TYPE)
        lines = table.read().splitlines()
    if status != expected_status:
        sys.exit(f"{program} {' '.join(arguments)} ended with status {status}")
    counts = {}
    for line in lines:
        fields = line.split()
        # "% time, seconds, usecs/call, calls, [errors,] name"
        if len(fields) >= 5 and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    return counts.get("total", 0), counts.get("rt_sigprocmask", 0), output.count(CURSOR_QUERY)


def summary(calls):
    return " ".join(f"{name}×{count}" if count > 1 else name
                    for name, count in sorted(calls.items()))


README_BEGIN = "<!-- bench:begin -->"
README_END = "<!-- bench:end -->"
report = ReadmeReport(README_BEGIN, README_END)
emit = report.emit


def main():
    args = sys.argv[1:]
    runs = int(option(args, "--runs") or 300)
    readme = option(args, "--readme")
    title = option(args, "--title")
    if title:
        emit(f"Measured on: {title}.")
    scratch, peak_rss = os.path.abspath(args[0]), os.path.abspath(args[1])
    programs = [(name, os.path.abspath(path)) for name, path in (a.split("=", 1) for a in args[2:])]
    if readme:
        readme = os.path.abspath(readme)
    target = os.path.join(scratch, "RESCAN.NOW")

    verdicts = []
    for case, (label, content) in CASES.items():
        seed = seed_path(case, scratch)
        with open(seed, "w") as f:
            f.write(content or "")
        rows = []
        for name, program in programs:
            rows.append({
                "name": name,
                "instructions": instructions(program, target, case, name),
                "tty": system_calls(program, target, case, name, with_terminal=True),
                "notty": system_calls(program, target, case, name, with_terminal=False),
                "memory": memory_kib(peak_rss, program, target, case, name),
            })
        for row, wall in zip(rows, wall_times_us(programs, target, case, seed, runs)):
            row["wall"] = wall
        floor = rows[0]

        emit(f"\nRefresh of {label} ({runs} timed runs each):\n")
        emit("| program | instructions | × floor | system calls (terminal / none) | × floor "
              "| terminal traffic | peak RSS KiB (anon) | wall median µs | × floor |")
        emit("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for row in rows:
            tty_calls, terminal = row["tty"]
            notty_calls, _ = row["notty"]
            tty_total, notty_total = sum(tty_calls.values()), sum(notty_calls.values())
            floor_total = sum(floor["tty"][0].values())
            emit(f"| {row['name']} | {row['instructions']:,} "
                  f"| {row['instructions'] / floor['instructions']:.2f} "
                  f"| {tty_total} / {notty_total} | {tty_total / floor_total:.2f} "
                  f"| {len(terminal)} | {row['memory'][0]:,.0f} ({row['memory'][1]:,.0f}) "
                  f"| {row['wall']:.0f} "
                  f"| {row['wall'] / floor['wall']:.2f} |")
        emit()
        for row in rows:
            shown = row["name"] != "touch"
            emit(f"- {row['name']} with a terminal: {summary(row['tty'][0])}", shown)
            extra = row["tty"][0] - floor["tty"][0]
            if row is not floor and extra:
                emit(f"  - beyond the floor: {summary(extra)}", shown)
            for line in row["tty"][1]:
                emit(f"  - terminal traffic: `{line}`")

        for row in rows[1:]:
            if row["name"] != "qort" or case not in JUDGED_CASES:
                continue
            touch = next((r for r in rows if r["name"] == "touch"), None)
            most_calls = max(sum(row["tty"][0].values()), sum(row["notty"][0].values()))
            verdicts += [
                (f"{case}: instructions ≤ {TARGET_INSTRUCTION_RATIO} × floor",
                 row["instructions"] <= TARGET_INSTRUCTION_RATIO * floor["instructions"]),
                (f"{case}: system calls ≤ {TARGET_SYSTEM_CALLS}",
                 most_calls <= TARGET_SYSTEM_CALLS),
                (f"{case}: no terminal traffic", not row["tty"][1]),
            ]
            if touch is not None:
                verdicts.append((f"{case}: faster than touch (median wall time)",
                                 row["wall"] < touch["wall"]))

    qort = dict(programs).get("qort")
    if qort is not None:
        page = help_page(qort, scratch)
        emit(f"\nHelp page (`qort '?'`) on an {TERMINAL_COLUMNS} x {TERMINAL_ROWS} terminal: "
              f"{page['writes']} writes, {page['bytes']:,} bytes; escape sequences: "
              f"{page['colour sequences']} colour ({page['colour bytes']:,} bytes), "
              f"{page['other sequences']} other ({page['other bytes']:,} bytes); of these, "
              f"{page['repeated colour bytes']} bytes set a colour already in force and "
              f"{page['repeated move bytes']} move the cursor to where it already is.")

        emit()
        for name, arguments, target_calls, expected_status in SCREENS:
            calls, masks, queries = screen_calls(qort, arguments, expected_status)
            emit(f"- {name} on the terminal: {calls} system calls in all (strace -f -c), "
                 f"{masks} rt_sigprocmask, {queries} cursor queries")
            verdicts += [(f"{name}: system calls ≤ {target_calls}", calls <= target_calls),
                         (f"{name}: no cursor query", queries == 0)]

    if verdicts:
        emit("\nTargets for qort:\n")
        for text, met in verdicts:
            emit(f"- {'met' if met else 'MISSED'}: {text}")
    if readme:
        report.update(readme)


if __name__ == "__main__":
    main()
