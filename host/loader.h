// A loaded plug-in: how the host starts and stops it and calls its entry points, whatever runs
// it. Three ways come with the host: the plug-in module loaded with dlopen (loader_native.cpp),
// plug-in code linked into the caller (linkedPlugin below, loader_native.cpp), and the
// deployable file on the emulated ARM926 (loadDeployableFile below: loader_elf.cpp reads and
// places it, arm_core.cpp runs it, emulated_plugin.cpp serves it). A runner places what an entry
// point gets (the record and its data area, the programming text) in the plug-in's memory,
// calls the entry point in the slot of the API table the plug-in registered, and hands back
// what the plug-in left there; the host's checks around every call stay in the Host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "request.h"

namespace tarvel {

// One data-edit call: the record as the host hands it over, and as the plug-in left it.
struct DataEditCall {
    std::vector<std::uint16_t> area;  // the data, then the room behind it
    std::int32_t length = 0;          // the record's length in code units
    std::uint32_t reserved = 0;       // the record's first word
    bool moved = false;               // out: the record's data address was changed
};

// What the calls of a plug-in on the emulated core cost, summed over the calls since the last
// take.
struct CallFigures {
    std::uint64_t instructions = 0;  // ARM instructions executed in the plug-in
    std::uint32_t stack = 0;         // the deepest stack use of any of the calls, in bytes
    std::size_t calls = 0;
};

// One function's share of the instructions in a profile of the emulated core (arm_core.h),
// summed over the calls since the last take.
struct FunctionCount {
    std::string name;             // the plug-in's symbol
    std::uint64_t self = 0;       // instructions of its own
    std::uint64_t inclusive = 0;  // instructions while it was on the call chain
    std::uint64_t calls = 0;      // entered at its first instruction
};

class LoadedPlugin {
  public:
    // Unloads: whatever state the plug-in had is gone (linked code keeps its own).
    virtual ~LoadedPlugin() = default;

    // init_plugin with the host's value: its result.
    virtual std::int32_t start(std::uint32_t value) = 0;
    // cleanup_plugin, before unloading.
    virtual void stop(std::uint32_t value) = 0;

    // The entry points in the table at `apis` (the plug-in's address that register_apis
    // handed over): the entry point's result, or nullopt when its slot is empty.
    virtual std::optional<std::int32_t> dataEdit(std::uint64_t apis, DataEditCall& call) = 0;
    // `text` is the barcode's text followed by its zero byte; the plug-in gets its length.
    virtual std::optional<std::int32_t> processingBarcode(std::uint64_t apis,
                                                          std::vector<char>& text) = 0;
    virtual std::optional<std::int32_t> getVersion(std::uint64_t apis, std::int32_t value) = 0;

    // Whether reload() can put the plug-in back as loading it leaves it, in place (the
    // deployable file: its image as placed, its code not translated again); else a restart
    // loads it afresh.
    virtual bool reloadable() const { return false; }
    virtual void reload() {}
    // Only a plug-in on the emulated core is measured.
    virtual std::optional<CallFigures> takeFigures() { return std::nullopt; }
    virtual std::map<std::string, std::uint32_t> deepestStacks() const { return {}; }
    // With a profile asked for (HostOptions::profile), on the emulated core only.
    virtual std::optional<std::vector<FunctionCount>> takeProfile() { return std::nullopt; }
};

// Plug-in code linked into the caller, started by `init`; stopping it does nothing.
std::unique_ptr<LoadedPlugin> linkedPlugin(InitFunction init);

// The plug-in module at `module`, loaded with dlopen and its descriptor checked. nullptr with
// *error saying why when it cannot be loaded or is no plug-in for this host. Rule breaks seen
// when it is unloaded go to `violations`.
std::unique_ptr<LoadedPlugin> loadNativeModule(const std::filesystem::path& module,
                                               Violations& violations, std::string* error);

class Heap;

// True when the file is no module for this machine's dlopen: the deployable file (or a damaged
// one), for loadDeployableFile to read and judge.
bool isDeployableFile(const std::vector<std::uint8_t>& file);

// The deployable plug-in file, read, placed and relocated as the scanner's loader does, to run
// on an emulated ARM926. Its requests are served by `services` in its own address space, in
// which its image, stack, exchange area and the host's heap lie at fixed addresses, the same on
// every run. nullptr with *error saying why when the file is no plug-in for this host, when
// this host has no emulator, or when the core cannot start (too little address space). Rule breaks
// seen in its calls go to `violations`. With `profile` its calls are counted by function.
std::unique_ptr<LoadedPlugin> loadDeployableFile(const std::filesystem::path& file,
                                                 const std::vector<std::uint8_t>& bytes,
                                                 Services& services, Heap& heap,
                                                 Violations& violations, std::string* error,
                                                 bool profile = false);

// The descriptor record as a loader reads it, whatever the plug-in's pointer width: each text
// points at its whole field (zero-filled to the field's end), the numbers as they stand.
struct DescriptorImage {
    const char* name;  // 64 bytes, and so every text but a0021
    std::uint32_t one;
    std::uint64_t init;
    std::uint64_t cleanup;
    std::uint32_t zero;
    std::uint16_t word80;
    std::uint16_t word82;
    const char* maker;
    const char* version1;
    const char* version2;
    const char* version3;
    const char* maker2;
    const char* buildDate;
    const char* a0021;  // 256 bytes
    const char* fileName;
};

// The native record, and the 788 bytes of a 32-bit plug-in's record (init and cleanup as the
// words at 68 and 72 hold them).
DescriptorImage descriptorImage(const PluginDescriptor& descriptor);
DescriptorImage descriptorImage32(const std::uint8_t* record);

// What is wrong with a descriptor, as one phrase ("its name is not ..."); empty when it is this
// host's plug-in: its name, the words 1 at 64 and 0 at 76, 0x0021 at 80 and 0x000A at 82, a
// start and a stop function, the release's version numbers, the build date, "A0021" and the
// file name as they must read, the maker names printable, every text zero-filled to its end.
std::string descriptorFault(const DescriptorImage& descriptor);

}  // namespace tarvel
