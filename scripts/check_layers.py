#!/usr/bin/env python3
"""Fails when a product source includes a header of a higher layer, or names a backend.

The layers, lowest first: platform < services < lifecycle < console < tool. A product file
(not a test, fuzz target, probe or benchmark) may include headers of its own folder and of
lower ones, and none of the tests' (tests/). Inside platform/, the neutral files name no
backend, and a backend names no other backend. Above platform/, no file includes a backend's
header or a system header.

A system's own headers stay with its backend: Windows headers in win32/, the POSIX headers
that Windows lacks in posix/; a neutral platform file includes one only inside
`#if defined(_WIN32)` (or its `#else`, for POSIX), so that each build still compiles it.

The tests' in-memory platform (tests/support/memory_*, its tests aside) stands in for every
system: it is held to the rules of a neutral platform file.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "services", "lifecycle", "console", "tool"]
BACKENDS = {"posix", "win32"}
# The language's own headers; anything else in angle brackets belongs to a system.
LANGUAGE_HEADER = re.compile(r"^c[a-z]+$|^[a-z_]+$")
SYSTEM_HEADER = re.compile(r"\.h$|/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
DIRECTIVE = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif|include)\b\s*(.*)$")
WINDOWS_HEADER = re.compile(r"^(win[a-z0-9]*|excpt|psapi|dbghelp|imagehlp|tlhelp32|intrin)\.h$")
POSIX_HEADER = re.compile(
    r"^(sys/(?!types\.h$|stat\.h$).+|(unistd|poll|termios|elf|link|dlfcn|ucontext|pwd|grp|execinfo)\.h)$")
SYSTEM_OF_BACKEND = {"win32": "win32", "posix": "posix"}
IN_MEMORY_PLATFORM = re.compile(r"^tests/support/memory_[a-z_]+\.(cc|h)$")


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


def is_in_memory_platform(path):
    return IN_MEMORY_PLATFORM.match(path.as_posix()) and not path.name.endswith("_test.cc")


def system_header_problems(relative, text, home):
    """A system's header outside that system's backend (home) and branch of _WIN32."""
    for selected, header in system_includes(text):
        system = selected or home
        where = f"{relative}: #include <{header}>"
        if WINDOWS_HEADER.match(header) and system != "win32":
            yield f"{where}: a Windows header outside win32/ or an #if defined(_WIN32)"
        if POSIX_HEADER.match(header) and system != "posix":
            yield f"{where}: a POSIX header outside posix/ or the POSIX branch of _WIN32"


def names_backend(header):
    parts = header.split("/")
    return parts[0] == "platform" and len(parts) > 2 and parts[1] in BACKENDS


def in_memory_platform_problems(relative, text):
    yield from system_header_problems(relative, text, None)
    for kind, header in INCLUDE.findall(text):
        if kind == '"' and names_backend(header):
            yield f"{relative}: #include \"{header}\": a backend's header in the in-memory platform"


def problems(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if not relative.parts:
            continue
        if is_in_memory_platform(relative):
            yield from in_memory_platform_problems(relative, path.read_text(encoding="utf-8"))
            continue
        if not is_product(relative):
            continue
        layer = LAYERS.index(relative.parts[0])
        backend = relative.parts[1] if layer == 0 and len(relative.parts) > 2 else None
        text = path.read_text(encoding="utf-8")
        if layer == 0:
            yield from system_header_problems(relative, text, SYSTEM_OF_BACKEND.get(backend))
        for kind, header in INCLUDE.findall(text):
            where = f"{relative}: #include {kind}{header}"
            if kind == "<":
                if layer > 0 and SYSTEM_HEADER.search(header) and not LANGUAGE_HEADER.match(header):
                    yield f"{where}: a system header above platform/"
                continue
            parts = header.split("/")
            if parts[0] == "tests":
                yield f"{where}: the tests' own code in a product file"
                continue
            if parts[0] not in LAYERS:
                continue
            if LAYERS.index(parts[0]) > layer:
                yield f"{where}: {parts[0]}/ is above {relative.parts[0]}/"
            if names_backend(header):
                if layer > 0:
                    yield f"{where}: a backend's header above platform/"
                elif backend != parts[1]:
                    yield f"{where}: backend {parts[1]}/ named outside its folder"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(problems(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
