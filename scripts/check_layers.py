#!/usr/bin/env python3
"""Fails when a product source includes a header of a higher layer, or names a backend.

The layers, lowest first: platform < services < lifecycle < console < tool. A product file
(not a test, fuzz target, probe or benchmark) may include headers of its own folder and of
lower ones. Inside platform/, the neutral files name no backend, and a backend names no
other backend but the in-memory fakes, which stand in for the POSIX calls and share their
pure helpers (the open-flag mapping, the command line built from argv). Above platform/, no
file includes a backend's header or a system header.

A system's own headers stay with its backend: Windows headers in win32/, the POSIX headers
that Windows lacks in posix/ (and the in-memory fakes); a neutral platform file includes one
only inside `#if defined(_WIN32)` (or its `#else`, for POSIX), so that each build still
compiles it.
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
DIRECTIVE = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif|include)\b\s*(.*)$")
WINDOWS_HEADER = re.compile(r"^(win[a-z0-9]*|excpt|psapi|dbghelp|imagehlp|tlhelp32|intrin)\.h$")
POSIX_HEADER = re.compile(
    r"^(sys/(?!types\.h$|stat\.h$).+|(unistd|poll|termios|elf|link|dlfcn|ucontext|pwd|grp|execinfo)\.h)$")
SYSTEM_OF_BACKEND = {"win32": "win32", "posix": "posix", "memory": "posix"}


def system_includes(text):
    """(system, header) of each angle-bracket include, where system is the one the
    preprocessor conditions around it select ("win32", "posix") or None for both."""
    stack = []  # per open conditional: the system its current branch selects, or None
    for line in text.splitlines():
        match = DIRECTIVE.match(line)
        if not match:
            continue
        directive, rest = match.groups()
        if directive in ("if", "ifdef", "ifndef"):
            condition = rest.replace(" ", "")
            if condition == "_WIN32" and directive != "if":
                stack.append("win32" if directive == "ifdef" else "posix")
            elif condition in ("defined(_WIN32)", "_WIN32"):
                stack.append("win32")
            elif condition == "!defined(_WIN32)":
                stack.append("posix")
            else:
                stack.append(None)
        elif directive == "elif" and stack:
            stack[-1] = None
        elif directive == "else" and stack:
            stack[-1] = {"win32": "posix", "posix": "win32"}.get(stack[-1])
        elif directive == "endif" and stack:
            stack.pop()
        elif directive == "include" and rest.startswith("<"):
            selected = next((system for system in reversed(stack) if system), None)
            yield selected, rest[1:rest.find(">")]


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
        text = path.read_text(encoding="utf-8")
        if layer == 0:
            home = SYSTEM_OF_BACKEND.get(backend)
            for selected, header in system_includes(text):
                system = selected or home
                where = f"{relative}: #include <{header}>"
                if WINDOWS_HEADER.match(header) and system != "win32":
                    yield f"{where}: a Windows header outside win32/ or an #if defined(_WIN32)"
                if POSIX_HEADER.match(header) and system != "posix":
                    yield f"{where}: a POSIX header outside posix/ or the POSIX branch of _WIN32"
        for kind, header in INCLUDE.findall(text):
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
