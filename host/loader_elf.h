// The scanner's loader for the deployable plug-in file: an ELF32 ARM relocatable (partially
// linked) is read with every offset, size and index checked against the file and its
// allocatable sections are laid out at their alignment (`read`); then, in memory taken for the
// size that gives, they are placed, its relocations are applied and its descriptor record is
// checked, ready for a core to run it (`place`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::elf {

// Where the loader puts the plug-in in the target's 32-bit address space.
struct Placement {
    std::uint32_t base = 0x00100000u;  // the first section; a multiple of the page size
    // The host's service entry that tarvel_syscall names. A branch that cannot reach it goes
    // through a veneer at the end of the read-only part.
    std::uint32_t syscall_entry = 0;
};

constexpr std::uint32_t PageSize = 4096;
// The most memory a plug-in's image (code, constant data, .data and .bss) may take: a scanner
// holds its plug-in in a few MiB. A file asking for more is refused before anything is taken.
constexpr std::uint32_t MaxImageBytes = 4u << 20;
// The end of the addresses a plug-in's sections may take: none is placed at or above it.
constexpr std::uint32_t AddressLimit = 0xF0000000u;

// The placed and relocated plug-in.
struct Image {
    std::uint32_t base = 0;
    std::vector<std::uint8_t> bytes;  // from base: every section in place, .bss cleared
    // [base, read_only_end) holds code, constant data, the descriptor and the veneer: mapped
    // read and execute. [writable_start, base + bytes.size()) is .data and .bss: read and write.
    // writable_start is a page boundary, so both parts can be mapped with their own rights.
    std::uint32_t read_only_end = 0;
    std::uint32_t writable_start = 0;
    std::uint32_t code_start = 0;  // the executable sections' extent, inside the read-only part
    std::uint32_t code_end = 0;
    std::uint32_t veneer = 0;      // the veneer's two words, just below read_only_end
    std::uint32_t descriptor = 0;  // _this_plugin
    std::uint32_t init = 0;        // the start and stop functions the descriptor names
    std::uint32_t cleanup = 0;
    bool veneer_used = false;  // tarvel_syscall was out of a branch's reach
    // Every defined global symbol, placed.
    std::map<std::string, std::uint32_t> symbols;
    // Every function symbol of the loaded code, local ones too, by address: [address, address
    // + size), for a profile by function.
    struct Function {
        std::string name;
        std::uint32_t address = 0;
        std::uint32_t size = 0;
    };
    std::vector<Function> functions;

    std::uint32_t end() const { return base + static_cast<std::uint32_t>(bytes.size()); }
    std::uint32_t word(std::uint32_t address) const;  // a placed word, little-endian
};

// True when the bytes start like an ELF file: the loader's format, not a native module's.
bool looksLikeElf(const std::vector<std::uint8_t>& file);

// A file read and checked and its sections laid out, before any memory is taken for it. It
// refers to the file's bytes, which must outlive it.
class Layout {
  public:
    struct Parts;
    explicit Layout(std::shared_ptr<const Parts> parts) : parts_(std::move(parts)) {}
    // The image's size: every loaded section, the veneer and .bss; at most MaxImageBytes.
    std::uint32_t imageBytes() const;
    const Parts& parts() const { return *parts_; }

  private:
    std::shared_ptr<const Parts> parts_;
};

// Reads the file and lays its sections out. Nothing, with `error` set to one line saying what
// is wrong, for a file that is no loadable plug-in.
std::optional<Layout> read(const std::vector<std::uint8_t>& file, std::string& error);

// Places the laid-out file, applies its relocations and checks the descriptor; `error` as above.
std::optional<Image> place(const Layout& layout, const Placement& placement, std::string& error);

// Both in one.
std::optional<Image> load(const std::vector<std::uint8_t>& file, const Placement& placement,
                          std::string& error);

// ARM relocation types this loader applies.
namespace reloc {
constexpr unsigned None = 0;
constexpr unsigned Abs32 = 2;
constexpr unsigned Rel32 = 3;
constexpr unsigned Call = 28;
constexpr unsigned Jump24 = 29;
constexpr unsigned Target1 = 38;
constexpr unsigned V4bx = 40;
constexpr unsigned Prel31 = 42;
}  // namespace reloc

}  // namespace tarvel::elf
