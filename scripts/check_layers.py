#!/usr/bin/env python3
"""Fails when a product source includes a header of a higher layer, or names a backend.

The layers, lowest first: platform < services < lifecycle < console < tool. A product file
(not a test, fuzz target, probe or benchmark) may include headers of its own folder and of
lower ones. Inside platform/, the neutral files name no backend, and a backend names no
other backend but the in-memory fakes, which stand in for the POSIX calls and share their
pure helpers (the open-flag mapping, the command line built from argv). Above platform/, no
file includes a backend's header or a system header.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "services", "lifecycle", "console", "tool"]
BACKENDS = {"posix", "memory", "win32"}
# The language's own headers; anything else in angle brackets belongs to a system.
LANGUAGE_HEADER = re.compile(r"^c[a-z]+$|^[a-z_]+$")
SYSTEM_HEADER = re.compile(r"\.h$|/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def is_product(path):
    name = path.name
    return path.suffix in (".cc", ".h") and not name.endswith("_test.cc") and path.parts[0] in LAYERS


def problems(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if not relative.parts or not is_product(relative):
            continue
        layer = LAYERS.index(relative.parts[0])
        backend = relative.parts[1] if layer == 0 and len(relative.parts) > 2 else None
        for kind, header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            where = f"{relative}: #include {kind}{header}"
            if kind == "<":
                if layer > 0 and SYSTEM_HEADER.search(header) and not LANGUAGE_HEADER.match(header):
                    yield f"{where}: a system header above platform/"
                continue
            parts = header.split("/")
            if parts[0] not in LAYERS:
                continue
            if LAYERS.index(parts[0]) > layer:
                yield f"{where}: {parts[0]}/ is above {relative.parts[0]}/"
            if parts[0] == "platform" and len(parts) > 2 and parts[1] in BACKENDS:
                if layer > 0:
                    yield f"{where}: a backend's header above platform/"
                elif backend != parts[1] and (backend, parts[1]) != ("memory", "posix"):
                    yield f"{where}: backend {parts[1]}/ named outside its folder"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(problems(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
