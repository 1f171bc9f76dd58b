#!/usr/bin/env python3
"""Writes a program's line table into the room reserved for it in the linked executable.

The table says where each source line of our own sources begins in the program's code. It is
taken from the compiler's line information (.debug_line, DWARF 4 or 5) after linking and
written over the section .qort_line_table, whose size is fixed at link time, so no code moves.
The executable is an ELF file, 32- or 64-bit, of either byte order, or a PE file (MinGW keeps
DWARF there too); the positions count from the program's lowest linked address (an ELF file's
first loaded segment, a PE file's image base), as the program counts them at run time.
Without line information the room keeps its empty table; line information that gives the
table no line of our sources fails the step, and so does a file or line information that the
script does not understand, with a message naming what. Record format: lifecycle/line_table.h.

usage: line_table.py EXECUTABLE SOURCE_ROOT
"""

import os
import struct
import sys

SECTION = ".qort_line_table"
NAME_MASK = 0xA7  # kLineTableNameMask in lifecycle/line_table.h
END, LINE_AND_POSITION, LINE_ADVANCE, FILE_NAME = 0x3C, 0x3D, 0x3E, 0x3F

# DWARF constants that the line programs use.
DW_LNS_copy, DW_LNS_advance_pc, DW_LNS_advance_line, DW_LNS_set_file = 1, 2, 3, 4
DW_LNS_negate_stmt, DW_LNS_const_add_pc, DW_LNS_fixed_advance_pc = 6, 8, 9
DW_LNE_end_sequence, DW_LNE_set_address = 1, 2
DW_LNCT_path, DW_LNCT_directory_index = 1, 2
DW_FORM_block, DW_FORM_block1, DW_FORM_block2, DW_FORM_block4 = 0x09, 0x0A, 0x03, 0x04
DW_FORM_data1, DW_FORM_data2, DW_FORM_data4, DW_FORM_data8 = 0x0B, 0x05, 0x06, 0x07
DW_FORM_data16, DW_FORM_string, DW_FORM_strp, DW_FORM_udata = 0x1E, 0x08, 0x0E, 0x0F
DW_FORM_line_strp, DW_FORM_strx, DW_FORM_strx1 = 0x1F, 0x1A, 0x25


class NotUnderstood(Exception):
    """What the script found in the file and cannot read."""


class Reader:
    def __init__(self, data, offset=0, byteorder="little"):
        self.data, self.pos, self.byteorder = data, offset, byteorder

    def u(self, size):
        if self.pos + size > len(self.data):
            raise NotUnderstood("data that ends %d bytes into a field of %d at offset 0x%x"
                                % (len(self.data) - self.pos, size, self.pos))
        value = int.from_bytes(self.data[self.pos:self.pos + size], self.byteorder)
        self.pos += size
        return value

    def s8(self):
        value = self.u(1)
        return value - 256 if value >= 128 else value

    def leb(self, signed):
        """An LEB128 number; a signed one extends the sign bit of its last byte."""
        result, shift = 0, 0
        while True:
            byte = self.u(1)
            result |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                if signed and byte & 0x40:
                    result -= 1 << shift
                return result

    def uleb(self):
        return self.leb(signed=False)

    def sleb(self):
        return self.leb(signed=True)

    def cstring(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise NotUnderstood("a string without its end at offset 0x%x" % self.pos)
        text = self.data[self.pos:end].decode("utf-8", "replace")
        self.pos = end + 1
        return text


def pe_sections(image):
    """The sections of a PE file by name, and its image base; ({}, 0) for any other file.

    Names longer than eight bytes stand in the COFF string table, as "/" and their offset."""
    if image[:2] != b"MZ" or len(image) < 0x40:
        return {}, 0
    header, = struct.unpack_from("<I", image, 0x3C)
    if image[header:header + 4] != b"PE\0\0":
        return {}, 0
    _, count, _, symbols, symbol_count, optional_size, _ = struct.unpack_from(
        "<HHIIIHH", image, header + 4)
    optional = header + 24
    magic, = struct.unpack_from("<H", image, optional)
    base, = struct.unpack_from("<Q", image, optional + 24) if magic == 0x20B else \
        struct.unpack_from("<I", image, optional + 28)
    strings = symbols + symbol_count * 18
    sections = {}
    for i in range(count):
        entry = optional + optional_size + i * 40
        raw_name = image[entry:entry + 8].rstrip(b"\0")
        virtual_size, _, raw_size, raw_offset = struct.unpack_from("<IIII", image, entry + 8)
        if raw_name.startswith(b"/") and symbols:
            start = strings + int(raw_name[1:])
            raw_name = image[start:image.index(b"\0", start)]
        # The raw data is padded to the file alignment; the virtual size is the section's own.
        size = min(virtual_size, raw_size) if virtual_size else raw_size
        sections[raw_name.decode("utf-8", "replace")] = (raw_offset, size)
    return sections, base


ELF_CLASSES = {1: 32, 2: 64}
ELF_BYTE_ORDERS = {1: "little", 2: "big"}
SHN_XINDEX = 0xFFFF
PT_LOAD = 1


def elf_sections(image):
    """The sections of an ELF file by name, its byte order and its lowest linked address (that
    of its first loaded segment; 0 without one); None for any other file."""
    if image[:4] != b"\x7fELF":
        return None
    if len(image) < 0x40:
        raise NotUnderstood("an ELF header cut short (%d bytes)" % len(image))
    if image[4] not in ELF_CLASSES:
        raise NotUnderstood("ELF class %d, neither 32-bit (1) nor 64-bit (2)" % image[4])
    if image[5] not in ELF_BYTE_ORDERS:
        raise NotUnderstood("ELF byte order %d, neither little-endian (1) nor big-endian (2)"
                            % image[5])
    bits, byteorder = ELF_CLASSES[image[4]], ELF_BYTE_ORDERS[image[5]]
    mark = "<" if byteorder == "little" else ">"
    if bits == 64:
        phoff, = struct.unpack_from(mark + "Q", image, 0x20)
        shoff, = struct.unpack_from(mark + "Q", image, 0x28)
        phentsize, phnum = struct.unpack_from(mark + "HH", image, 0x36)
        shentsize, shnum, shstrndx = struct.unpack_from(mark + "HHH", image, 0x3A)
        header_format = mark + "IIQQQQ"
        segment_format = mark + "IIQQ"  # type, flags, offset, address
    else:
        phoff, = struct.unpack_from(mark + "I", image, 0x1C)
        shoff, = struct.unpack_from(mark + "I", image, 0x20)
        phentsize, phnum = struct.unpack_from(mark + "HH", image, 0x2A)
        shentsize, shnum, shstrndx = struct.unpack_from(mark + "HHH", image, 0x2E)
        header_format = mark + "IIIIII"
        segment_format = mark + "IIII"  # type, offset, address, physical address
    if shnum == 0 or shstrndx >= shnum or shstrndx == SHN_XINDEX:
        raise NotUnderstood("an ELF file with %d section headers and names in section %d "
                            "(extended section numbering)" % (shnum, shstrndx))
    if shentsize < struct.calcsize(header_format) or shoff + shnum * shentsize > len(image):
        raise NotUnderstood("ELF section headers of %d bytes each, %d of them at 0x%x, in a "
                            "file of %d bytes" % (shentsize, shnum, shoff, len(image)))
    headers = []
    for i in range(shnum):
        name, _, _, _, offset, size = struct.unpack_from(header_format, image, shoff + i * shentsize)
        headers.append((name, offset, size))
    names_offset = headers[shstrndx][1]
    sections = {}
    for name, offset, size in headers:
        end = image.find(b"\0", names_offset + name)
        if end < 0:
            raise NotUnderstood("an ELF section name at 0x%x without its end" % (names_offset + name))
        sections[image[names_offset + name:end].decode("utf-8", "replace")] = (offset, size)
    if phnum and (phentsize < struct.calcsize(segment_format)
                  or phoff + phnum * phentsize > len(image)):
        raise NotUnderstood("ELF program headers of %d bytes each, %d of them at 0x%x, in a "
                            "file of %d bytes" % (phentsize, phnum, phoff, len(image)))
    loads = []
    for i in range(phnum):
        fields = struct.unpack_from(segment_format, image, phoff + i * phentsize)
        if fields[0] == PT_LOAD:
            loads.append(fields[3] if bits == 64 else fields[2])
    return sections, byteorder, min(loads, default=0)


def read_form(reader, form, offset_size, strings):
    if form == DW_FORM_string:
        return reader.cstring()
    if form in (DW_FORM_line_strp, DW_FORM_strp):
        offset = reader.u(offset_size)
        table = strings.get("line" if form == DW_FORM_line_strp else "str", b"")
        return Reader(table, offset, reader.byteorder).cstring()
    sizes = {DW_FORM_data1: 1, DW_FORM_data2: 2, DW_FORM_data4: 4, DW_FORM_data8: 8,
             DW_FORM_data16: 16, DW_FORM_strx1: 1}
    if form in sizes:
        return reader.u(sizes[form])
    if form in (DW_FORM_udata, DW_FORM_strx):
        return reader.uleb()
    if form in (DW_FORM_block, DW_FORM_block1, DW_FORM_block2, DW_FORM_block4):
        length = {DW_FORM_block: None, DW_FORM_block1: 1, DW_FORM_block2: 2, DW_FORM_block4: 4}[form]
        reader.pos += reader.uleb() if length is None else reader.u(length)
        return None
    raise NotUnderstood("DWARF form 0x%x in a line program's header" % form)


def entry_list(reader, offset_size, strings):
    formats = [(reader.uleb(), reader.uleb()) for _ in range(reader.u(1))]
    entries = []
    for _ in range(reader.uleb()):
        entry = {}
        for content, form in formats:
            entry[content] = read_form(reader, form, offset_size, strings)
        entries.append(entry)
    return entries


def line_rows(data, strings, byteorder="little"):
    """Yields (address, path, line, end_of_sequence, is_statement) for every row of every line
    program."""
    reader = Reader(data, 0, byteorder)
    while reader.pos < len(data):
        unit_length = reader.u(4)
        offset_size = 4
        if unit_length == 0xFFFFFFFF:
            unit_length, offset_size = reader.u(8), 8
        unit_end = reader.pos + unit_length
        version = reader.u(2)
        if not 2 <= version <= 5:
            raise NotUnderstood("DWARF line information of version %d (2 to 5 are read)" % version)
        if version >= 5:
            reader.u(1)  # address size
            reader.u(1)  # segment selector size
        header_length = reader.u(offset_size)
        program_start = reader.pos + header_length
        min_length = reader.u(1)
        if version >= 4:
            reader.u(1)  # maximum operations per instruction
        default_is_stmt = reader.u(1) != 0
        line_base = reader.s8()
        line_range = reader.u(1)
        if line_range == 0:
            raise NotUnderstood("a line program with a line range of 0")
        opcode_base = reader.u(1)
        standard_lengths = [reader.u(1) for _ in range(opcode_base - 1)]
        if version >= 5:
            directories = [d.get(DW_LNCT_path, "") for d in entry_list(reader, offset_size, strings)]
            files = [(f.get(DW_LNCT_path, ""), f.get(DW_LNCT_directory_index, 0))
                     for f in entry_list(reader, offset_size, strings)]
        else:
            directories = [""]
            while True:
                directory = reader.cstring()
                if not directory:
                    break
                directories.append(directory)
            files = [("", 0)]
            while True:
                name = reader.cstring()
                if not name:
                    break
                index = reader.uleb()
                reader.uleb()
                reader.uleb()
                files.append((name, index))

        def path_of(index):
            if index >= len(files):
                return ""
            name, directory = files[index]
            if os.path.isabs(name):
                return name
            base = directories[directory] if directory < len(directories) else ""
            if base and not os.path.isabs(base) and directories and os.path.isabs(directories[0]):
                base = os.path.join(directories[0], base)
            return os.path.join(base, name)

        reader.pos = program_start
        address, file_index, line, is_stmt = 0, 1, 1, default_is_stmt
        while reader.pos < unit_end:
            opcode = reader.u(1)
            if opcode >= opcode_base:
                adjusted = opcode - opcode_base
                address += (adjusted // line_range) * min_length
                line += line_base + adjusted % line_range
                yield address, path_of(file_index), line, False, is_stmt
            elif opcode == 0:
                length = reader.uleb()
                end = reader.pos + length
                extended = reader.u(1)
                if extended == DW_LNE_end_sequence:
                    yield address, path_of(file_index), line, True, is_stmt
                    address, file_index, line, is_stmt = 0, 1, 1, default_is_stmt
                elif extended == DW_LNE_set_address:
                    if length - 1 not in (4, 8):
                        raise NotUnderstood("an address of %d bytes in a line program" % (length - 1))
                    address = reader.u(length - 1)
                reader.pos = end
            elif opcode == DW_LNS_copy:
                yield address, path_of(file_index), line, False, is_stmt
            elif opcode == DW_LNS_advance_pc:
                address += reader.uleb() * min_length
            elif opcode == DW_LNS_advance_line:
                line += reader.sleb()
            elif opcode == DW_LNS_set_file:
                file_index = reader.uleb()
            elif opcode == DW_LNS_negate_stmt:
                is_stmt = not is_stmt
            elif opcode == DW_LNS_const_add_pc:
                address += ((255 - opcode_base) // line_range) * min_length
            elif opcode == DW_LNS_fixed_advance_pc:
                address += reader.u(2)
            else:
                for _ in range(standard_lengths[opcode - 1]):
                    reader.uleb()
        reader.pos = unit_end


def our_sequences(rows, source_root, base=0):
    """Groups the rows by sequence and keeps, per sequence, the rows of our own sources:
    (address - base, relative file name, line), and the sequence's end address - base."""
    root = os.path.realpath(source_root) + os.sep
    sequence = []
    sequence_statement = False  # whether the last kept row is a statement
    for address, path, line, end, is_stmt in rows:
        address -= base
        if end:
            if sequence:
                yield sequence, address
            sequence = []
            continue
        full = os.path.normpath(path)
        if line <= 0 or not full.startswith(root):
            continue  # another's code, or no line: it belongs to the row before
        name = full[len(root):]
        if len(name.encode()) > 255:
            continue
        if sequence and sequence[-1][0] == address:
            # At one address a statement wins over the rows in front of it that are none (code
            # the compiler moved there, such as a trap placed after another line's code).
            if is_stmt and not sequence_statement:
                sequence[-1], sequence_statement = (address, name, line), True
            continue
        sequence.append((address, name, line))
        sequence_statement = is_stmt


def encode(sequences, capacity):
    """The table for the sequences, in address order, at most `capacity` bytes."""
    events = []  # (address, order, kind, name, line)
    for order, (sequence, end_address) in enumerate(sorted(sequences, key=lambda s: s[0][0][0])):
        for address, name, line in sequence:
            events.append((address, order, "row", name, line))
        events.append((end_address, order, "end", sequence[-1][1], sequence[-1][2]))
    events.sort(key=lambda e: (e[0], e[1], e[2] == "row"))
    # At one address the first row wins: the rows after it step into functions inlined there,
    # and a report should name the line of ours that the code belongs to. An end keeps its
    # address only when nothing starts there.
    merged = []
    for event in events:
        if merged and merged[-1][0] == event[0]:
            if merged[-1][2] == "end" and event[2] == "row":
                merged[-1] = event
            continue
        merged.append(event)

    out = bytearray()
    line_counter = position_counter = -1
    current_file = None
    after_end = True
    def advance(line_from, position_from, line_to, position_to):
        line_advance = (line_to - line_from) & 0xFFFF
        position_advance = position_to - position_from
        packed = ((line_to - line_from) << 6) | position_advance
        if 0 <= line_to - line_from <= 3 and position_advance <= 63 and not 0x3C <= packed <= 0x3F:
            return bytes([packed])
        return struct.pack("<BHI", LINE_AND_POSITION, line_advance, position_advance)

    for address, _, kind, name, line in merged:
        position_advance = address - position_counter
        if not 0 <= position_advance < 1 << 31 or address >= 1 << 31:
            continue
        chunk = bytearray()
        if kind == "row" and (name != current_file or after_end):
            if not after_end and position_advance > 1:
                # The lookup takes an address just before a new file's first position for
                # that file: the line before keeps the last byte in front of it as well.
                chunk += advance(line_counter, position_counter, line_counter, address - 1)
                position_advance = 1
            # A new file record after every gap, so that code between our sequences is not
            # taken for the line before it.
            encoded = bytes(b ^ NAME_MASK for b in name.encode())
            chunk += bytes([FILE_NAME, len(encoded)]) + encoded
        chunk += advance(line_counter, address - position_advance, line, address)
        if len(out) + len(chunk) + 1 > capacity:
            sys.stderr.write("line_table.py: table cut at %d bytes\n" % len(out))
            break
        out += chunk
        if kind == "row":
            current_file = name
        line_counter, position_counter = line, address
        after_end = kind == "end"
    out.append(END)
    return bytes(out)


def fail(executable, what):
    sys.stderr.write("line_table.py: %s: cannot write the line table: %s\n" % (executable, what))
    return 1


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: line_table.py EXECUTABLE SOURCE_ROOT\n")
        return 2
    executable, source_root = sys.argv[1], sys.argv[2]
    with open(executable, "rb") as f:
        image = f.read()
    try:
        sections, base = pe_sections(image)
        byteorder = "little"
        if not sections:
            elf = elf_sections(image)
            if elf is None:
                return fail(executable, "neither an ELF nor a PE file (it starts with %s)"
                            % image[:4].hex())
            sections, byteorder, base = elf
    except (NotUnderstood, struct.error) as error:
        return fail(executable, error)
    if SECTION not in sections:
        return fail(executable, "no %s section" % SECTION)
    room_offset, room_size = sections[SECTION]
    if ".debug_line" not in sections:
        return 0  # no line information: the empty table stays

    def section(name):
        offset, size = sections.get(name, (0, 0))
        return image[offset:offset + size]
    strings = {"line": section(".debug_line_str"), "str": section(".debug_str")}
    try:
        rows = line_rows(section(".debug_line"), strings, byteorder)
        ours = list(our_sequences(rows, source_root, base))
        table = encode(ours, room_size)
    except NotUnderstood as error:
        return fail(executable, error)
    if ours and table == bytes([END]):
        # Lines of ours, none within reach of the table's positions: the program would name
        # no line, and nothing would say why. (Without lines of ours, a build without -g whose
        # runtime libraries bring their own, the table stays empty, as the build asked.)
        return fail(executable, "no line of the sources under %s within 2 GiB of 0x%x"
                    % (source_root, base))
    with open(executable, "r+b") as f:
        f.seek(room_offset)
        f.write(table + bytes([END]) * (room_size - len(table)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
