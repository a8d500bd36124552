// The simulated Tarvel host: the services of tarvel_syscall (files backed by a directory, a
// bounded heap, the console and the beeper), fault injection for tests, and the loader that
// loads the plug-in module, starts it and calls its entry points through its API table.
//
// One Host is current at a time (the one most recently constructed and still alive); it serves
// every tarvel_syscall made by the plug-in, whether the plug-in is the loaded module or the
// plug-in sources linked into a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin/plugin.h"

// The plug-in's one way into the host: served by the current Host.
extern "C" std::int32_t tarvel_syscall(void* request);

namespace tarvel {

// Error words the host puts in a failed request's block.
namespace error_word {
constexpr std::uint32_t NoEntry = 2;        // no such file
constexpr std::uint32_t Io = 5;             // a read, write or close failed
constexpr std::uint32_t BadDescriptor = 9;  // not an open descriptor, or not open that way
constexpr std::uint32_t OutOfMemory = 12;   // heap growth beyond the bound, or a failed growth
constexpr std::uint32_t Denied = 13;        // an open or a registration refused
constexpr std::uint32_t Invalid = 22;       // a bad argument
constexpr std::uint32_t TooManyFiles = 24;  // the descriptor table is full
constexpr std::uint32_t NoSpace = 28;       // power lost: the write budget is used up
constexpr std::uint32_t Overflow = 75;      // a position or size beyond 32 bits
constexpr std::uint32_t NoService = 88;     // an unknown service, or no host at all
}  // namespace error_word

// Failures the host can be told to produce. Counters count from 1; 0 means "never". A counter
// counts down with every request of its kind, so N means "the Nth such request from the moment
// it was set"; it is 0 again once it has fired.
struct Faults {
    // Fail the Nth allocation request from now on: a heap growth by a positive increment, or a
    // service-12 allocation. Growth fails with -1 and error word 12 (out of memory), service 12
    // answers 0.
    int fail_allocation = 0;
    // Service 25 answers -1 with error word 0 (a host without heap growth) after this many
    // successful growth requests; -1 means never. 0 is old firmware from the start. From then
    // on every service-25 request answers so, including a shrink: memory grown before the
    // switch can no longer be given back.
    int grow_heap_before_old_firmware = -1;
    // Opening a file fails for the given open flags (0, 0x601 or 2).
    bool fail_open_read = false;
    bool fail_open_write = false;
    bool fail_open_readwrite = false;
    int fail_read = 0;   // the Nth file read fails with -1
    int fail_write = 0;  // the Nth file write fails with -1
    int fail_close = 0;  // the Nth close fails with -1 (the file is closed all the same)
    // The Nth file write moves only this many bytes (a short write); -1 means no short write.
    int short_write = 0;
    long short_write_bytes = -1;
    // Power loss: this many more bytes reach files; after that every write moves nothing and
    // answers -1. -1 means unlimited.
    long write_budget = -1;
    // register_apis answers -1.
    bool fail_register = false;
};

// The record after a data-edit call.
struct EditResult {
    std::int32_t result = 0;
    std::vector<std::uint16_t> data;  // the record's first `length` code units after the call
    std::int32_t length = 0;
    bool untouched = false;  // the whole data area is exactly as it was handed over
};

struct HostOptions {
    std::filesystem::path fs_dir;            // empty: a fresh temporary directory, removed
    std::size_t heap_bytes = 1u << 20;       // growth and service 12 together
    std::uint32_t init_value = 0x7A1E0001u;  // the value passed to init_plugin
};

class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- Loader ----
    // Loads the module, checks its descriptor (name, the word 1, the start and stop functions),
    // calls init_plugin and keeps the API table that register_apis handed over. False, with
    // last_error() saying why, when the module cannot be loaded or its descriptor is wrong;
    // init_result() is init_plugin's result. Whatever was loaded before is unloaded first.
    bool load(const std::filesystem::path& module = default_module());
    // cleanup_plugin, then unload the module: its state is gone.
    void unload();
    // unload() and load() again, as a scanner restart; the file system stays. After
    // start_linked() a restart calls the same start function again (linked code keeps its
    // module-wide state: only a module starts afresh).
    bool restart();
    bool loaded() const;
    std::int32_t init_result() const;
    const std::string& last_error() const;
    // The module the build produced, beside the host library (VellAAMVA.plugin).
    static std::filesystem::path default_module();
    // Starts plug-in code linked into the caller (a test) instead of a module: calls `init` as
    // the loader would and uses the API table that it registers. Returns what `init` returned.
    std::int32_t start_linked(InitFunction init);

    // ---- Entry points, through the registered API table ----
    // The record gets a data area of (units.size() + 500) code units; after the call the host
    // checks that nothing past (length + 500) bytes was touched (see violations()).
    EditResult data_edit(const std::vector<std::uint16_t>& units);
    EditResult data_edit(const std::string& bytes);  // one code unit per byte
    // Passes the text followed by a zero byte, and its length.
    std::int32_t programming_barcode(const std::string& text);
    std::int32_t get_version(std::int32_t value = 0);

    // ---- What the plug-in did ----
    std::string take_console();             // console bytes since the last take
    std::vector<std::string> take_beeps();  // "error", "menu", or the six words "a,b,c,d,e,f"
    // Heap bytes the plug-in holds: grown and not given back, plus live service-12 blocks.
    std::size_t heap_in_use() const;
    std::size_t live_allocations() const;  // live service-12 blocks
    std::size_t allocation_requests()
        const;                       // allocation requests seen so far (as fail_allocation counts)
    std::size_t open_files() const;  // descriptors the plug-in holds open
    // Rule breaks seen (a write past the guaranteed data area, a bad request): empty when clean.
    std::vector<std::string> take_violations();

    Faults faults;

    // ---- File system ----
    const std::filesystem::path& fs_dir() const;
    std::optional<std::string> read_file(const std::string& name) const;
    void write_file(const std::string& name, const std::string& bytes);
    void remove_file(const std::string& name);

    // Serves one request block (tarvel_syscall lands here).
    std::int32_t serve(std::uint8_t* block);

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace tarvel
