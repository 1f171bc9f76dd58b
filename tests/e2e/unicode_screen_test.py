#!/usr/bin/env python3
"""The create report on a terminal that counts cells as Unicode's data does (pyte, Debian's
python3-pyte): marks take no cell, wide characters two, so what follows a name follows it
directly, and a name of 45 marks stays on the report's line.

    unicode_screen_test.py [EMULATOR ...] QORT

Exit status 0 when every case holds, 1 when one does not, 77 when pyte is not installed.
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

try:
    import pyte
except ImportError:
    print("pyte is not installed (Debian: python3-pyte)", file=sys.stderr)
    sys.exit(77)

ROWS, COLUMNS = 25, 80
TIMEOUT_SECONDS = 10
HEADLINE = "QORT: There was an error trying to create "
NO_SUCH_FILE = 2
MARK = "\u3099"  # combining katakana-hiragana voiced sound mark: no cell

# (what, name, the name's cells as the terminal holds them)
CASES = [
    ("45 voiced sound marks", "no/such/" + MARK * 45,
     list("no/such") + ["/" + MARK * 45]),
    ("accent and wide letter", "no/such/e\u0301\u65e5x",
     list("no/such/") + ["\u00e9", "\u65e5", "", "x"]),  # pyte composes e and the accent
]


def run_in_terminal(command, directory):
    """Runs `command` with a pseudo-terminal as its controlling terminal and standard error;
    gives its exit status and the screen pyte made of what it wrote."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    environment = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
    environment["TERM"] = "xterm"
    process = subprocess.Popen(
        command, cwd=directory, stdin=slave, stdout=subprocess.DEVNULL, stderr=slave,
        env=environment, start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    deadline = time.monotonic() + TIMEOUT_SECONDS
    # Everything the child wrote, up to the end of the pty: its last descriptor of the pty
    # closes when it ends, and then the read fails once what it wrote has been read.
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        stream.feed(data)
    os.close(master)
    try:
        status = process.wait(timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
    return status, screen


def check(what, name, cells, command):
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        status, screen = run_in_terminal(command + [name], directory)
    if status != NO_SUCH_FILE:
        failures.append(f"exit status {status}")
    rows = [row for row in range(ROWS) if screen.display[row].startswith(HEADLINE)]
    if not rows:
        return failures + ["no headline on the screen:\n" + "\n".join(screen.display)]
    row = screen.buffer[rows[0]]
    column = len(HEADLINE)
    shown = [row[column + i].data for i in range(len(cells))]
    if shown != cells:
        failures.append(f"the name's cells {shown!r}, not {cells!r}")
    behind = row[column + len(cells)].data
    if behind != "!":
        failures.append(f"{behind!r} right behind the name, not '!'")
    number = screen.display[rows[0] + 2].rstrip()
    if not number.startswith(f"The error reported was: {NO_SUCH_FILE} ("):
        failures.append(f"the number line is {number!r}")
    return [f"{what}: {failure}" for failure in failures]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command = sys.argv[1:]
    failures = []
    for what, name, cells in CASES:
        failures += check(what, name, cells, command)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
