// The simulated Tarvel host: the services of tarvel_syscall (files in a directory or in memory,
// a bounded heap, the console and the beeper), fault injection for tests, and the loader that
// loads the plug-in module, starts it and calls its entry points through its API table. The
// parts live beside this file: request.h (codec and service table), heap.h, files.h,
// devices.h (console, beeper, registration), faults.h, address_space.h, and loader.h with the
// ways to run a plug-in (loader_native.cpp; for the deployable file loader_elf.h, arm_core.h
// and emulated_plugin.cpp).
//
// Each tarvel_syscall the plug-in makes, whether it is the loaded module or the plug-in sources
// linked into a test, is served by the Host whose entry-point call made it (the call in progress
// on the calling thread); a call from outside any Host's entry-point call (a test calling the
// linked plug-in's functions itself) goes to the Host made last and still alive. The plug-in's
// module-wide state is one per process, so only one Host runs it at a time (the tools take
// turns through tools::FreshScanner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "loader.h"
#include "plugin/host_interface.h"
#include "plugin/plugin.h"

// The plug-in's one way into the host: served by the Host whose call made it (see above).
extern "C" std::int32_t tarvel_syscall(void* request);

namespace tarvel {

// Error words the host puts in a failed request's block.
namespace error_word = ::error_word;

// The record after a data-edit call.
struct EditResult {
    std::int32_t result = 0;
    std::vector<std::uint16_t> data;  // the record's first `length` code units after the call
    std::int32_t length = 0;
    bool untouched = false;  // the whole data area is exactly as it was handed over
};

enum class FileSystem {
    Directory,  // files in fsDir
    Memory,     // files in memory, gone with the host; fsDir is not used
};

struct HostOptions {
    FileSystem fileSystem = FileSystem::Directory;
    std::filesystem::path fsDir;            // empty: a fresh temporary directory, removed
    std::size_t heapBytes = 1u << 20;       // growth and service 12 together
    std::uint32_t initValue = 0x7A1E0001u;  // the value passed to init_plugin
    // The deployable file's calls counted by function (Host::takeProfile); slower.
    bool profile = false;
};

class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- Loader ----
    // Loads the module (or the deployable file, by its content: an ELF file for another machine
    // runs on the emulated ARM926), checks its whole descriptor (see descriptorFault in
    // loader.h), calls init_plugin and keeps the API table that register_apis handed over.
    // False, with lastError() saying why, when the module cannot be loaded or its descriptor is
    // wrong;
    // initResult() is init_plugin's result. Whatever was loaded before is unloaded first.
    bool load(const std::filesystem::path& module = defaultModule());
    // cleanup_plugin, then unload the module: its state is gone.
    void unload();
    // unload() and load() again, as a scanner restart; the file system stays. After
    // startLinked() a restart calls the same start function again (linked code keeps its
    // module-wide state: only a module starts afresh).
    bool restart();
    bool loaded() const;
    std::int32_t initResult() const;
    const std::string& lastError() const;
    // The module the build produced, beside the host library (VellAAMVA-native.so).
    static std::filesystem::path defaultModule();
    // Starts plug-in code linked into the caller (a test) instead of a module: calls `init` as
    // the loader would and uses the API table that it registers. Returns what `init` returned.
    std::int32_t startLinked(InitFunction init);

    // ---- Entry points, through the registered API table ----
    // The record gets a data area of (units.size() + 500) code units; after the call the host
    // checks that nothing past (length + 500) bytes was touched (see violations()).
    EditResult dataEdit(const std::vector<std::uint16_t>& units);
    EditResult dataEdit(const std::string& bytes);  // one code unit per byte
    // Passes the text followed by a zero byte, and its length.
    std::int32_t programmingBarcode(const std::string& text);
    std::int32_t getVersion(std::int32_t value = 0);

    // ---- What the plug-in did ----
    // With the deployable file on the emulated core: the instructions and the deepest stack
    // use of the entry-point calls since the last take. Nothing for a module or linked code.
    std::optional<CallFigures> takeFigures();
    // With HostOptions::profile and the deployable file: each function's instructions in the
    // calls since the last take (see FunctionCount in loader.h). Nothing otherwise.
    std::optional<std::vector<FunctionCount>> takeProfile();
    // The deepest stack use of each entry point since the file was loaded (emulated only).
    std::map<std::string, std::uint32_t> deepestStacks() const;
    std::string takeConsole();             // console bytes since the last take
    std::vector<std::string> takeBeeps();  // "error", "menu", or the six words "a,b,c,d,e,f"
    // Heap bytes the plug-in holds: grown and not given back, plus live service-12 blocks.
    std::size_t heapInUse() const;
    std::size_t liveAllocations() const;  // live service-12 blocks
    // Requests seen so far: allocations (as failAllocation counts them), and service-25 requests
    // of every kind (growths, queries, shrinks).
    std::size_t allocationRequests() const;
    std::size_t growthRequests() const;
    std::size_t openFiles() const;  // descriptors the plug-in holds open
    // True once Faults::writeBudget has run out, until the plug-in is started again.
    bool powerOff() const;
    // Rule breaks seen (a write past the guaranteed data area, a bad request): empty when clean.
    std::vector<std::string> takeViolations();

    Faults faults;

    // ---- File system ----
    const std::filesystem::path& fsDir() const;  // empty with files in memory
    std::optional<std::string> readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& bytes);
    void removeFile(const std::string& name);

    // Serves one request block (tarvel_syscall lands here).
    std::int32_t serve(std::uint8_t* block);

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace tarvel
