#!/usr/bin/env python3
"""Tests of line_table.py on small ELF files made here: 32- and 64-bit, of either byte order,
each with the same line program, must get the same table; files and line information that
the script does not understand fail with a message that names what."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "line_table.py")
ROOM = 64
END = 0x3C
NAME_MASK = 0xA7


def line_program(byteorder, address_size, source_directory, version=4, base=0):
    """A DWARF line program of one sequence in src/a.cc: line 10 at base + 0x1000, line 11 at
    base + 0x1004, the end at base + 0x100C."""
    mark = "<" if byteorder == "little" else ">"
    standard_lengths = bytes([0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1])
    header = bytes([1, 1, 1, 0xFB, 14, 13]) + standard_lengths  # line base -5, range 14
    header += source_directory.encode() + b"\0\0"                # include directories
    header += b"a.cc\0" + bytes([1, 0, 0]) + b"\0"                # file 1 in directory 1
    program = bytes([0, 1 + address_size, 2]) + (base + 0x1000).to_bytes(address_size, byteorder)
    program += bytes([3, 9, 1])              # line 10, a row
    program += bytes([(1 + 5) + 14 * 4 + 13])  # address + 4, line + 1, a row
    program += bytes([2, 8, 0, 1, 1])        # address + 8, the end of the sequence
    body = struct.pack(mark + "H", version) + struct.pack(mark + "I", len(header)) + header
    body += program
    return struct.pack(mark + "I", len(body)) + body


def two_file_program(source_directory):
    """A DWARF line program of one sequence: src/a.cc line 10 at 0x1000, then src/b.cc line 20
    at 0x1008 (code inlined from another file), the end at 0x100C."""
    standard_lengths = bytes([0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1])
    header = bytes([1, 1, 1, 0xFB, 14, 13]) + standard_lengths
    header += source_directory.encode() + b"\0\0"
    header += b"a.cc\0" + bytes([1, 0, 0]) + b"b.cc\0" + bytes([1, 0, 0]) + b"\0"
    program = bytes([0, 9, 2]) + (0x1000).to_bytes(8, "little")
    program += bytes([3, 9, 1])        # line 10, a row
    program += bytes([2, 8, 4, 2])     # address + 8, file 2
    program += bytes([3, 10, 1])       # line 20, a row
    program += bytes([2, 4, 0, 1, 1])  # address + 4, the end of the sequence
    body = struct.pack("<H", 4) + struct.pack("<I", len(header)) + header + program
    return struct.pack("<I", len(body)) + body


def elf(bits, byteorder, sections, elf_class=None, elf_data=None, loads=()):
    """An ELF file of `bits` and `byteorder` holding `sections` ({name: bytes}), with a loaded
    segment at each address of `loads`."""
    mark = "<" if byteorder == "little" else ">"
    word = "Q" if bits == 64 else "I"
    header_size = 64 if bits == 64 else 52
    entry_size = 64 if bits == 64 else 40
    names = b"\0" + b"".join(name.encode() + b"\0" for name in [".shstrtab"] + list(sections))
    contents = [(".shstrtab", names)] + list(sections.items())
    body = b""
    placed = []
    offset = header_size
    for name, data in contents:
        placed.append((names.index(name.encode() + b"\0"), offset, len(data)))
        body += data
        offset += len(data)
    if elf_class is None:
        elf_class = 2 if bits == 64 else 1
    if elf_data is None:
        elf_data = 1 if byteorder == "little" else 2
    segment_size = 56 if bits == 64 else 32
    segments = b""
    for address in loads:  # type, and then the address in the place of each class
        if bits == 64:
            segments += struct.pack(mark + "IIQQQQQQ", 1, 5, 0, address, address, 0, 0, 0)
        else:
            segments += struct.pack(mark + "IIIIIIII", 1, 0, address, address, 0, 0, 5, 0)
    segments_at = offset
    offset += len(segments)
    ident = b"\x7fELF" + bytes([elf_class, elf_data, 1]) + bytes(9)
    header = ident + struct.pack(mark + "HHI" + word * 3 + "IHHHHHH", 2, 0, 1, 0,
                                 segments_at if loads else 0, offset, 0, header_size,
                                 segment_size, len(loads), entry_size, len(contents) + 1, 1)
    body += segments
    table = bytes(entry_size)  # section 0
    for name, start, size in placed:
        if bits == 64:
            table += struct.pack(mark + "IIQQQQIIQQ", name, 1, 0, 0, start, size, 0, 0, 1, 0)
        else:
            table += struct.pack(mark + "IIIIIIIIII", name, 1, 0, 0, start, size, 0, 0, 1, 0)
    return header + body + table


class LineTableScriptTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.scratch.name)

    def tearDown(self):
        self.scratch.cleanup()

    def run_script(self, image):
        path = os.path.join(self.root, "program")
        with open(path, "wb") as f:
            f.write(image)
        done = subprocess.run([sys.executable, SCRIPT, path, self.root], capture_output=True,
                              text=True, check=False)
        with open(path, "rb") as f:
            return done.returncode, done.stderr, f.read()

    def room_of(self, image):
        start = image.index(bytes([END]) * ROOM)
        return start, start + ROOM

    def test_every_class_and_byte_order_gets_the_same_table(self):
        name = bytes(b ^ NAME_MASK for b in b"src/a.cc")
        expected = bytes([0x3F, len(name)]) + name + bytes([0x3D]) + struct.pack("<HI", 11, 0x1001)
        expected += bytes([0x44, 0x08, END])  # line + 1 at + 4; the end 8 further on
        for bits in (32, 64):
            for byteorder in ("little", "big"):
                with self.subTest(bits=bits, byteorder=byteorder):
                    program = line_program(byteorder, bits // 8, os.path.join(self.root, "src"))
                    image = elf(bits, byteorder, {".qort_line_table": bytes([END]) * ROOM,
                                                  ".debug_line": program})
                    start, end = self.room_of(image)
                    status, errors, written = self.run_script(image)
                    self.assertEqual((status, errors), (0, ""))
                    self.assertEqual(written[start:end],
                                     expected + bytes([END]) * (ROOM - len(expected)))
                    self.assertEqual(written[:start] + written[end:], image[:start] + image[end:])

    def test_positions_count_from_the_lowest_loaded_segment(self):
        # A 64-bit program linked above 4 GiB (as on mips64el) and a 32-bit one above 2 GiB
        # get the table of one linked at 0.
        name = bytes(b ^ NAME_MASK for b in b"src/a.cc")
        expected = bytes([0x3F, len(name)]) + name + bytes([0x3D]) + struct.pack("<HI", 11, 0x1001)
        expected += bytes([0x44, 0x08, END])
        for bits, base in ((64, 0x120000000), (32, 0x80000000)):
            with self.subTest(bits=bits):
                program = line_program("little", bits // 8, os.path.join(self.root, "src"),
                                       base=base)
                image = elf(bits, "little", {".qort_line_table": bytes([END]) * ROOM,
                                             ".debug_line": program},
                            loads=(base + 0x10000, base))
                start, end = self.room_of(image)
                status, errors, written = self.run_script(image)
                self.assertEqual((status, errors), (0, ""))
                self.assertEqual(written[start:start + len(expected)], expected)

    def test_lines_of_ours_beyond_the_tables_reach_fail(self):
        room = {".qort_line_table": bytes([END]) * ROOM}
        far = line_program("little", 8, os.path.join(self.root, "src"), base=0x120000000)
        image = elf(64, "little", dict(room, **{".debug_line": far}))
        status, errors, written = self.run_script(image)
        self.assertEqual(status, 1)
        self.assertIn("no line of the sources", errors)
        self.assertEqual(written, image)

    def test_line_information_without_a_line_of_ours_leaves_the_empty_table(self):
        # A build without -g whose runtime libraries bring line information of their own (a
        # MinGW-w64 Release build): no line to name, as the build asked.
        room = {".qort_line_table": bytes([END]) * ROOM}
        elsewhere = line_program("little", 8, "/elsewhere/src")
        image = elf(64, "little", dict(room, **{".debug_line": elsewhere}))
        self.assertEqual(self.run_script(image), (0, "", image))

    def test_a_line_keeps_its_last_byte_before_another_files_code(self):
        # The lookup takes an address shortly before a new file's first position for that
        # file: line 10 of a.cc must begin again at 0x1007, before b.cc's record.
        a_name = bytes(b ^ NAME_MASK for b in b"src/a.cc")
        b_name = bytes(b ^ NAME_MASK for b in b"src/b.cc")
        expected = bytes([0x3F, len(a_name)]) + a_name + bytes([0x3D]) + struct.pack("<HI", 11, 0x1001)
        expected += bytes([0x07, 0x3F, len(b_name)]) + b_name + bytes([0x3D]) + struct.pack("<HI", 10, 1)
        program = two_file_program(os.path.join(self.root, "src"))
        image = elf(64, "little", {".qort_line_table": bytes([END]) * ROOM, ".debug_line": program})
        start, _ = self.room_of(image)
        status, errors, written = self.run_script(image)
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(written[start:start + len(expected)], expected)

    def test_without_line_information_the_empty_table_stays(self):
        image = elf(32, "big", {".qort_line_table": bytes([END]) * ROOM})
        self.assertEqual(self.run_script(image), (0, "", image))

    def test_what_it_does_not_understand_fails_and_is_named(self):
        room = {".qort_line_table": bytes([END]) * ROOM}
        program = line_program("little", 8, self.root)
        cases = [
            ("ELF class 3", elf(64, "little", room, elf_class=3)),
            ("ELF byte order 0", elf(64, "little", room, elf_data=0)),
            ("neither an ELF nor a PE file", b"#!/bin/sh\n" + bytes(100)),
            ("no .qort_line_table section", elf(64, "little", {".text": bytes(16)})),
            ("DWARF line information of version 7",
             elf(64, "little", dict(room, **{".debug_line": line_program("little", 8, self.root,
                                                                         version=7)}))),
            ("data that ends", elf(64, "little", dict(room, **{".debug_line": program[:8]}))),
        ]
        for what, image in cases:
            with self.subTest(what):
                status, errors, written = self.run_script(image)
                self.assertEqual(status, 1)
                self.assertIn(what, errors)
                self.assertEqual(written, image, "the file is left as it was")


if __name__ == "__main__":
    unittest.main()
