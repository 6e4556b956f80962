"""Reads what the tests need out of a Windows program (a PE32+ file): its
sections, its COFF symbol table's size and its resources."""

import struct


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path}: no MZ header")
        (pe_at,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[pe_at:pe_at + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        coff = pe_at + 4
        (_, sections, _, self.symbol_table_at, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", self.data, coff)
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", self.data, optional)
        if magic != 0x20B:
            raise ValueError(f"{path}: not a PE32+ program")
        # PE32+: the data directories begin 112 bytes into the optional header.
        directories = optional + 112
        self.resource_rva, self.resource_size = struct.unpack_from("<II", self.data,
                                                                   directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            at = table + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", self.data, at + 8)
            self.sections.append((name, rva, max(virtual_size, raw_size), raw_at))

    def section_names(self):
        return [name for name, _, _, _ in self.sections]

    def offset_of(self, rva):
        for _, start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def _directory(self, at):
        """The entries of the resource directory at offset at (from the
        resource section's start): (id or name, is_directory, offset)."""
        base = self.offset_of(self.resource_rva)
        named, numbered = struct.unpack_from("<HH", self.data, base + at + 12)
        entries = []
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            if key & 0x80000000:
                name_at = base + (key & 0x7FFFFFFF)
                (length,) = struct.unpack_from("<H", self.data, name_at)
                key = self.data[name_at + 2:name_at + 2 + 2 * length].decode("utf-16-le")
            entries.append((key, bool(target & 0x80000000), target & 0x7FFFFFFF))
        return entries

    def resource(self, kind, ident):
        """The bytes of resource (kind, ident) in its first language, or None."""
        if self.resource_rva == 0:
            return None
        for key, is_dir, at in self._directory(0):
            if key != kind or not is_dir:
                continue
            for name, name_is_dir, name_at in self._directory(at):
                if name != ident or not name_is_dir:
                    continue
                for _, _, leaf in self._directory(name_at):
                    rva, size = struct.unpack_from("<II", self.data,
                                                   self.offset_of(self.resource_rva) + leaf)
                    start = self.offset_of(rva)
                    return self.data[start:start + size]
        return None
