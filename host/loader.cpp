// The descriptor check, shared by every loader.
#include "loader.h"

#include <cstring>

#include "loader_elf.h"

namespace tarvel {

namespace {

constexpr std::size_t TextField = 64;
constexpr std::size_t LongTextField = 256;

std::uint32_t word32(const std::uint8_t* at) {
    return littleEndianWord(at, 0);
}

// The low byte comes first, so the bytes 21 00 read as 0x0021 whatever the byte order of the
// machine this runs on.
std::uint16_t word16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// What is wrong with one text field: `expected`, or any printable text when it is nullptr.
std::string textFault(const char* what, const char* field, std::size_t size, const char* expected) {
    // The search stops at the field's width, so a text without its zero byte is not followed into
    // the next field; a 64-byte field therefore holds 63 characters at most.
    const std::size_t length = ::strnlen(field, size);
    if (length == size) {
        return std::string("its ") + what + " has no end within its field";
    }
    // Stray bytes behind the terminator count as a fault: "A0021" in its 256-byte field needs
    // bytes 5 to 255 to be zero.
    for (std::size_t i = length; i < size; ++i) {
        if (field[i] != 0) {
            return std::string("its ") + what + " is not zero-filled to the end of its field";
        }
    }
    const std::string text(field, length);
    if (expected != nullptr) {
        return text == expected ? "" : std::string("its ") + what + " is not \"" + expected + "\"";
    }
    // Bytes from 128 up are refused whether char is signed (they are negative, below 32) or
    // unsigned (above 126).
    for (const char c : text) {
        if (c < 32 || c > 126) {
            return std::string("its ") + what + " is not a printable text";
        }
    }
    return text.empty() ? std::string("its ") + what + " is empty" : "";
}

}  // namespace

// The texts are pointers into `d`, not copies, so `d` must outlive the result. The values are
// matched to DescriptorImage's members by position alone: two neighbouring texts exchanged here
// would still compile.
DescriptorImage descriptorImage(const PluginDescriptor& d) {
    return {d.name,
            d.one,
            reinterpret_cast<std::uintptr_t>(d.init),
            reinterpret_cast<std::uintptr_t>(d.cleanup),
            d.zero,
            d.word80,
            d.word82,
            d.maker,
            d.version1,
            d.version2,
            d.version3,
            d.maker2,
            d.buildDate,
            d.a0021,
            d.fileName};
}

// Picks the fields out by byte offset, so the record needs no alignment and this machine's pointer
// width plays no part. The caller must have made sure that the whole record is there; the texts
// point into it.
DescriptorImage descriptorImage32(const std::uint8_t* record) {
    const auto text = [record](std::size_t offset) {
        return reinterpret_cast<const char*>(record + offset);
    };
    namespace at = descriptor_layout;
    return {text(at::Name),
            word32(record + at::One),
            word32(record + at::Init),
            word32(record + at::Cleanup),
            word32(record + at::Zero),
            word16(record + at::Word80),
            word16(record + at::Word82),
            text(at::Maker),
            text(at::Version1),
            text(at::Version2),
            text(at::Version3),
            text(at::Maker2),
            text(at::BuildDate),
            text(at::A0021),
            text(at::FileName)};
}

// Answers with the first fault in the order below. The name comes first, so that some other
// plug-in is told apart by its name and not by a number. Comparing the length before the bytes
// keeps memcmp inside the field.
std::string descriptorFault(const DescriptorImage& d) {
    if (::strnlen(d.name, TextField) != sizeof PluginName - 1 ||
        std::memcmp(d.name, PluginName, sizeof PluginName - 1) != 0) {
        return "its name is not \"" + std::string(PluginName) + "\"";
    }
    if (d.one != 1) {
        return "the word after its name is not 1";
    }
    if (d.init == 0) {
        return "it lacks its start function";
    }
    if (d.cleanup == 0) {
        return "it lacks its stop function";
    }
    if (d.zero != 0) {
        return "the word at 76 is not 0";
    }
    if (d.word80 != 0x0021) {
        return "the half-word at 80 is not 0x0021";
    }
    if (d.word82 != 0x000A) {
        return "the half-word at 82 is not 0x000A";
    }
    // These strings must live as long as the table below, which keeps only their c_str() pointers.
    const std::string version[3] = {std::to_string(PluginVersion[0]),
                                    std::to_string(PluginVersion[1]),
                                    std::to_string(PluginVersion[2])};
    struct Text {
        const char* what;
        const char* field;
        std::size_t size;
        const char* expected;  // nullptr: any printable text
    };
    // The name stands here again because the test at the top does not look at the bytes behind its
    // terminator.
    const Text texts[] = {
        {"name", d.name, TextField, PluginName},
        {"maker", d.maker, TextField, nullptr},
        {"first version number", d.version1, TextField, version[0].c_str()},
        {"second version number", d.version2, TextField, version[1].c_str()},
        {"third version number", d.version3, TextField, version[2].c_str()},
        {"second maker name", d.maker2, TextField, nullptr},
        {"build date", d.buildDate, TextField, "02/01/2012 10:00:00"},
        {"A0021 field", d.a0021, LongTextField, "A0021"},
        {"file name", d.fileName, TextField, PluginFileName},
    };
    for (const Text& t : texts) {
        std::string wrong = textFault(t.what, t.field, t.size, t.expected);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    return "";
}

bool isDeployableFile(const std::vector<std::uint8_t>& file) {
    // A module for dlopen is an ELF file for this machine.
#if defined(__x86_64__)
    constexpr unsigned ThisMachine = 62;
#elif defined(__aarch64__)
    constexpr unsigned ThisMachine = 183;
#elif defined(__arm__)
    constexpr unsigned ThisMachine = 40;
#else
    constexpr unsigned ThisMachine = 0;
#endif
    // The size test covers the reads of the type at 16 and the machine at 18. On x86-64 a file
    // with machine 62 and type 3 gives false and goes to dlopen; one with machine 40, or one that
    // is no ELF file at all, falls through to true.
    if (file.size() >= 20 && elf::looksLikeElf(file) && (file[18] | file[19] << 8) == ThisMachine) {
        // On an ARM machine the native module is a shared object; the deployable file is
        // relocatable.
        return (file[16] | file[17] << 8) == 1;
    }
    return true;
}

#ifndef TARVEL_HOST_EMULATION
// Compiled when TARVEL_HOST_EMULATION is not defined: it ignores the file's contents and refuses
// every file with a reason. `error` is written without a test, so it must point to a string.
std::unique_ptr<LoadedPlugin> loadDeployableFile(const std::filesystem::path& file,
                                                 const std::vector<std::uint8_t>&, Services&, Heap&,
                                                 Violations&, std::string* error, bool) {
    *error = file.string() + " is no module for this machine, and this host has no emulated " +
             "ARM926 to run the deployable file on";
    return nullptr;
}
#endif

}  // namespace tarvel
