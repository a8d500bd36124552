"""A small reader of 32-bit little-endian ELF relocatable files: sections, symbols, REL
relocations and the ARM build attributes. Enough to check and measure the deployable plug-in
without depending on how a given binutils formats its output."""

import struct

SHT_SYMTAB = 2
SHT_NOBITS = 8
SHT_REL = 9
SHT_RELA = 4
SHF_WRITE = 0x1
SHF_ALLOC = 0x2
SHF_EXECINSTR = 0x4
SHN_UNDEF = 0
SHN_ABS = 0xFFF1
SHN_COMMON = 0xFFF2
STB_LOCAL = 0
STB_GLOBAL = 1
STB_WEAK = 2
STT_OBJECT = 1
STT_FUNC = 2
STT_SECTION = 3
STT_FILE = 4
ET_REL = 1
EM_ARM = 40
R_ARM_ABS32 = 2


class ElfError(Exception):
    pass


class Section:
    def __init__(self, index, name, type_, flags, offset, size, link, info, align, entsize, data):
        self.index = index
        self.name = name
        self.type = type_
        self.flags = flags
        self.offset = offset
        self.size = size
        self.link = link
        self.info = info
        self.align = align
        self.entsize = entsize
        self.data = data  # b"" for NOBITS

    @property
    def alloc(self):
        return bool(self.flags & SHF_ALLOC)

    @property
    def writable(self):
        return bool(self.flags & SHF_WRITE)

    @property
    def executable(self):
        return bool(self.flags & SHF_EXECINSTR)


class Symbol:
    def __init__(self, index, name, value, size, info, shndx):
        self.index = index
        self.name = name
        self.value = value
        self.size = size
        self.bind = info >> 4
        self.type = info & 0xF
        self.shndx = shndx

    @property
    def defined(self):
        return self.shndx != SHN_UNDEF


class Relocation:
    def __init__(self, offset, type_, symbol):
        self.offset = offset
        self.type = type_
        self.symbol = symbol


class ElfFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.raw = f.read()
        raw = self.raw
        if raw[:4] != b"\x7fELF":
            raise ElfError("not an ELF file")
        if raw[4] != 1 or raw[5] != 1:
            raise ElfError("not a 32-bit little-endian ELF file")
        (self.type, self.machine, _version, _entry, _phoff, shoff, self.flags, _ehsize,
         _phentsize, phnum, shentsize, shnum, shstrndx) = struct.unpack_from(
             "<HHIIIIIHHHHHH", raw, 16)
        self.program_headers = phnum
        if shentsize != 40:
            raise ElfError("unexpected section header size %d" % shentsize)
        headers = [struct.unpack_from("<IIIIIIIIII", raw, shoff + i * 40) for i in range(shnum)]
        names = headers[shstrndx]
        names_data = raw[names[4]:names[4] + names[5]]
        self.sections = []
        for i, h in enumerate(headers):
            name_off, type_, flags, _addr, offset, size, link, info, align, entsize = h
            data = b"" if type_ == SHT_NOBITS else raw[offset:offset + size]
            self.sections.append(Section(i, _cstr(names_data, name_off), type_, flags, offset,
                                         size, link, info, align, entsize, data))
        self.symbols = []
        symtabs = [s for s in self.sections if s.type == SHT_SYMTAB]
        if len(symtabs) != 1:
            raise ElfError("expected one symbol table, found %d" % len(symtabs))
        symtab = symtabs[0]
        strtab = self.sections[symtab.link].data
        for i in range(symtab.size // 16):
            name, value, size, info, _other, shndx = struct.unpack_from("<IIIBBH", symtab.data,
                                                                        i * 16)
            self.symbols.append(Symbol(i, _cstr(strtab, name), value, size, info, shndx))

    def section(self, name):
        found = [s for s in self.sections if s.name == name]
        return found[0] if len(found) == 1 else None

    def symbol(self, name):
        found = [s for s in self.symbols if s.name == name and s.bind != STB_LOCAL]
        return found[0] if len(found) == 1 else None

    def relocations_for(self, section):
        """The REL relocations applying to `section`, as (offset, type, symbol)."""
        result = []
        for rel in self.sections:
            if rel.type == SHT_RELA and rel.info == section.index:
                raise ElfError("RELA relocations in an ARM file")
            if rel.type != SHT_REL or rel.info != section.index:
                continue
            for i in range(rel.size // 8):
                offset, info = struct.unpack_from("<II", rel.data, i * 8)
                result.append(Relocation(offset, info & 0xFF, self.symbols[info >> 8]))
        return result

    def arm_attributes(self):
        """The file-scope "aeabi" build attributes as {tag: value}."""
        section = self.section(".ARM.attributes")
        if section is None:
            return {}
        data = section.data
        if data[:1] != b"A":
            raise ElfError("unknown build attribute format")
        pos = 1
        attributes = {}
        while pos < len(data):
            length = struct.unpack_from("<I", data, pos)[0]
            end = pos + length
            vendor_end = data.index(b"\0", pos + 4)
            vendor = data[pos + 4:vendor_end]
            sub = vendor_end + 1
            while vendor == b"aeabi" and sub < end:
                tag = data[sub]
                sub_length = struct.unpack_from("<I", data, sub + 1)[0]
                sub_end = sub + sub_length
                p = sub + 5
                while tag == 1 and p < sub_end:  # Tag_File
                    attr, p = _uleb(data, p)
                    # Tags 4, 5, 67 and every odd tag above 32 hold strings; tag 32 is special.
                    if attr in (4, 5, 67) or (attr > 32 and attr % 2 == 1):
                        str_end = data.index(b"\0", p)
                        attributes[attr] = data[p:str_end].decode("latin-1")
                        p = str_end + 1
                    elif attr == 32:
                        value, p = _uleb(data, p)
                        str_end = data.index(b"\0", p)
                        attributes[attr] = (value, data[p:str_end].decode("latin-1"))
                        p = str_end + 1
                    else:
                        attributes[attr], p = _uleb(data, p)
                sub = sub_end
            pos = end
        return attributes


def _cstr(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("latin-1")


def _uleb(data, pos):
    result = 0
    shift = 0
    while True:
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return result, pos
