"""The deployable plug-in file as the checks and the footprint report read it: its sections,
symbols, REL relocations and ARM build attributes, read with pyelftools (Debian's
python3-pyelftools) and handed out as plain numbers, so that the scripts compare them with the
ELF constants below, which are pyelftools' own tables rather than a copy of the ELF format."""

import sys

try:
    import elftools  # noqa: F401
except ImportError:
    # A Python installed apart from Debian's (pyenv, a virtual environment) first on the PATH
    # does not see Debian's packages; python3-pyelftools is pure Python and serves it as well.
    sys.path.append("/usr/lib/python3/dist-packages")

from elftools.common.exceptions import ELFError  # noqa: E402
from elftools.elf.constants import SH_FLAGS  # noqa: E402
from elftools.elf.elffile import ELFFile  # noqa: E402
from elftools.elf.enums import (ENUM_E_MACHINE, ENUM_E_TYPE, ENUM_RELOC_TYPE_ARM,  # noqa: E402
                                ENUM_SH_TYPE_ARM, ENUM_ST_INFO_BIND, ENUM_ST_INFO_TYPE,
                                ENUM_ST_SHNDX)

SHT_PROGBITS = ENUM_SH_TYPE_ARM["SHT_PROGBITS"]
SHT_SYMTAB = ENUM_SH_TYPE_ARM["SHT_SYMTAB"]
SHT_NOBITS = ENUM_SH_TYPE_ARM["SHT_NOBITS"]
SHT_REL = ENUM_SH_TYPE_ARM["SHT_REL"]
SHT_RELA = ENUM_SH_TYPE_ARM["SHT_RELA"]
SHT_GROUP = ENUM_SH_TYPE_ARM["SHT_GROUP"]
SHF_WRITE = SH_FLAGS.SHF_WRITE
SHF_ALLOC = SH_FLAGS.SHF_ALLOC
SHF_EXECINSTR = SH_FLAGS.SHF_EXECINSTR
SHN_UNDEF = ENUM_ST_SHNDX["SHN_UNDEF"]
SHN_ABS = ENUM_ST_SHNDX["SHN_ABS"]
SHN_COMMON = ENUM_ST_SHNDX["SHN_COMMON"]
STB_LOCAL = ENUM_ST_INFO_BIND["STB_LOCAL"]
STB_GLOBAL = ENUM_ST_INFO_BIND["STB_GLOBAL"]
STB_WEAK = ENUM_ST_INFO_BIND["STB_WEAK"]
STT_OBJECT = ENUM_ST_INFO_TYPE["STT_OBJECT"]
STT_FUNC = ENUM_ST_INFO_TYPE["STT_FUNC"]
STT_SECTION = ENUM_ST_INFO_TYPE["STT_SECTION"]
STT_FILE = ENUM_ST_INFO_TYPE["STT_FILE"]
ET_REL = ENUM_E_TYPE["ET_REL"]
EM_ARM = ENUM_E_MACHINE["EM_ARM"]
R_ARM_ABS32 = ENUM_RELOC_TYPE_ARM["R_ARM_ABS32"]


class ElfError(Exception):
    pass


def _number(value, table):
    """pyelftools names the values its tables know and leaves the others as numbers."""
    return table[value] if isinstance(value, str) else value


class Section:
    def __init__(self, index, section):
        h = section.header
        self.index = index
        self.name = section.name
        self.type = _number(h.sh_type, ENUM_SH_TYPE_ARM)
        self.flags = h.sh_flags
        self.offset = h.sh_offset
        self.size = h.sh_size
        self.link = h.sh_link
        self.info = h.sh_info
        self.align = h.sh_addralign
        self.entsize = h.sh_entsize
        self.data = b"" if self.type == SHT_NOBITS else section.data()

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
    def __init__(self, index, symbol):
        e = symbol.entry
        self.index = index
        self.name = symbol.name
        self.value = e.st_value
        self.size = e.st_size
        self.bind = _number(e.st_info.bind, ENUM_ST_INFO_BIND)
        self.type = _number(e.st_info.type, ENUM_ST_INFO_TYPE)
        self.shndx = _number(e.st_shndx, ENUM_ST_SHNDX)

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
            try:
                self._read(ELFFile(f))
            except ELFError as e:
                raise ElfError(str(e)) from None

    def _read(self, elf):
        if elf.elfclass != 32 or not elf.little_endian:
            raise ElfError("not a 32-bit little-endian ELF file")
        self.type = _number(elf.header.e_type, ENUM_E_TYPE)
        self.machine = _number(elf.header.e_machine, ENUM_E_MACHINE)
        self.flags = elf.header.e_flags
        self.program_headers = elf.header.e_phnum
        self.sections = [Section(i, s) for i, s in enumerate(elf.iter_sections())]
        symtabs = [s for s in elf.iter_sections() if s.header.sh_type == "SHT_SYMTAB"]
        if len(symtabs) != 1:
            raise ElfError("expected one symbol table, found %d" % len(symtabs))
        self.symbols = [Symbol(i, s) for i, s in enumerate(symtabs[0].iter_symbols())]
        self._relocations = {}
        self._attributes = {}
        for s in elf.iter_sections():
            if s.header.sh_type == "SHT_RELA":
                self._relocations[s.header.sh_info] = None
            elif s.header.sh_type == "SHT_REL":
                self._relocations[s.header.sh_info] = [
                    Relocation(r.entry.r_offset, r.entry.r_info_type,
                               self.symbols[r.entry.r_info_sym])
                    for r in s.iter_relocations()]
            elif s.name == ".ARM.attributes":
                self._attributes = _file_attributes(s)

    def section(self, name):
        found = [s for s in self.sections if s.name == name]
        return found[0] if len(found) == 1 else None

    def symbol(self, name):
        found = [s for s in self.symbols if s.name == name and s.bind != STB_LOCAL]
        return found[0] if len(found) == 1 else None

    def relocations_for(self, section):
        """The REL relocations applying to `section`, as (offset, type, symbol)."""
        relocations = self._relocations.get(section.index, [])
        if relocations is None:
            raise ElfError("RELA relocations in an ARM file")
        return relocations

    def arm_attributes(self):
        """The file-scope "aeabi" build attributes, by pyelftools' tag name (TAG_CPU_ARCH...)."""
        return self._attributes


def _file_attributes(section):
    attributes = {}
    for subsection in section.iter_subsections():
        if subsection.header.vendor_name != "aeabi":
            continue
        for scope in subsection.iter_subsubsections():
            if scope.header.tag == "TAG_FILE":
                for attribute in scope.iter_attributes():
                    attributes[attribute.tag] = attribute.value
    return attributes
