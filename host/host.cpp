// The simulated Tarvel host: request blocks in, services out, and every rule break the plug-in
// commits on the way recorded as a violation.
#include "host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_HOST_ASAN 1
#endif
#endif
#ifdef TARVEL_HOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// ---- Request blocks ----

constexpr unsigned BlockService = 0;
constexpr unsigned BlockArg0 = 4;
constexpr unsigned BlockArg1 = 8;
constexpr unsigned BlockArg2 = 12;
constexpr unsigned BlockAddressHigh = 16;
constexpr unsigned BlockError = 24;

std::uint32_t get32(const std::uint8_t* block, unsigned offset) {
    return static_cast<std::uint32_t>(block[offset]) |
           static_cast<std::uint32_t>(block[offset + 1]) << 8 |
           static_cast<std::uint32_t>(block[offset + 2]) << 16 |
           static_cast<std::uint32_t>(block[offset + 3]) << 24;
}

void put32(std::uint8_t* block, unsigned offset, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) {
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The one address argument of a request: its low half in the service's argument slot, and on
// a 64-bit build its high half in the word at offset 16.
void* addressArgument(const std::uint8_t* block, unsigned slot) {
    std::uint64_t value = get32(block, slot);
    if constexpr (sizeof(void*) > 4) {
        value |= static_cast<std::uint64_t>(get32(block, BlockAddressHigh)) << 32;
    }
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// Results of services 25 and 12 are signed 32-bit words that hold an address.
std::int32_t addressResult(const void* address) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)));
}

const char* serviceName(unsigned number) {
    switch (number) {
        case 3:
            return "read";
        case 4:
            return "write";
        case 5:
            return "open";
        case 6:
            return "close";
        case 12:
            return "allocate";
        case 14:
            return "free";
        case 16:
            return "register_apis";
        case 17:
            return "beep_led_io";
        case 19:
            return "seek";
        case 25:
            return "grow heap";
        case 28:
            return "file status";
        default:
            return "unknown";
    }
}

constexpr std::uint32_t OpenRead = 0;
constexpr std::uint32_t OpenWriteCreateTruncate = 0x601;
constexpr std::uint32_t OpenReadWrite = 2;
constexpr std::uint32_t OpenMode = 438;
constexpr std::int32_t ConsoleDescriptor = 1;
constexpr std::int32_t FirstDescriptor = 3;
constexpr std::size_t MaxOpenFiles = 16;
constexpr std::size_t MaxPathBytes = 256;

constexpr std::uint32_t ErrorBeep[6] = {4, 160, 800, 160, 0, 0};
constexpr std::uint32_t MenuBeep[6] = {2, 300, 1350, 300, 1800, 0};

// The room the host guarantees beyond a record's length, in bytes.
constexpr std::size_t DataAreaSlack = 500;
constexpr std::uint32_t RecordReservedWord = 0x5EC0F00Du;

// ---- Fault counters ----

// True when this request is the one the counter named.
bool fires(int& counter) {
    if (counter <= 0) {
        return false;
    }
    return --counter == 0;
}

// ---- AddressSanitizer: heap memory the plug-in does not hold is poisoned ----

constexpr std::uint8_t FreshFill = 0xA5;  // memory just handed out: never zero by chance
constexpr std::uint8_t StaleFill = 0xDD;  // memory just taken back

void makeAccessible(std::uint8_t* at, std::size_t bytes) {
#ifdef TARVEL_HOST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
    std::memset(at, FreshFill, bytes);
}

void makeInaccessible(std::uint8_t* at, std::size_t bytes) {
    std::memset(at, StaleFill, bytes);
#ifdef TARVEL_HOST_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

void unpoisonAll(std::uint8_t* at, std::size_t bytes) {
#ifdef TARVEL_HOST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// ---- Which hosts exist ----

std::vector<Host*>& liveHosts() {
    static std::vector<Host*> hosts;
    return hosts;
}

// Violations seen while no host existed; the next host reports them.
std::vector<std::string>& orphanViolations() {
    static std::vector<std::string> violations;
    return violations;
}

// Modules loaded by some host, so that two hosts never share one module's state.
std::set<std::string>& loadedModules() {
    static std::set<std::string> modules;
    return modules;
}

std::string moduleKey(const fs::path& module) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(module, error);
    return error ? module.string() : canonical.string();
}

std::string beepName(const std::uint32_t* words) {
    if (std::equal(words, words + 6, ErrorBeep)) {
        return "error";
    }
    if (std::equal(words, words + 6, MenuBeep)) {
        return "menu";
    }
    std::string name;
    for (int i = 0; i < 6; ++i) {
        name += (i == 0 ? "" : ",") + std::to_string(words[i]);
    }
    return name;
}

// A file name the plug-in may use: one plain name inside the file directory.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

fs::path makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tarvel-fs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("tarvel host: cannot create a temporary directory: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

}  // namespace

// ---- The host's state ----

struct Host::Impl {
    explicit Impl(Host* owner, HostOptions options);
    ~Impl();

    std::int32_t serve(std::uint8_t* block);

    // Records a rule break by the plug-in.
    void violation(const std::string& what) { violations.push_back(what); }
    std::int32_t fail(std::uint8_t* block, std::uint32_t error) {
        put32(block, BlockError, error);
        return -1;
    }
    std::int32_t badRequest(std::uint8_t* block, unsigned number, const std::string& what,
                            std::uint32_t error = error_word::Invalid) {
        violation("service " + std::to_string(number) + " (" + serviceName(number) + "): " + what);
        return fail(block, error);
    }

    // Services.
    std::int32_t growHeap(std::uint8_t* block);
    std::int32_t allocate(std::uint8_t* block);
    std::int32_t release(std::uint8_t* block);
    std::int32_t open(std::uint8_t* block);
    std::int32_t read(std::uint8_t* block);
    std::int32_t write(std::uint8_t* block);
    std::int32_t seek(std::uint8_t* block);
    std::int32_t close(std::uint8_t* block);
    std::int32_t fileStatus(std::uint8_t* block);
    std::int32_t registerApis(std::uint8_t* block);
    std::int32_t beep(std::uint8_t* block);

    // Loader.
    bool loadModule(const fs::path& module);
    void unload();
    const PluginApis* entryTable(const char* entry);
    // After every entry-point call: the plug-in keeps no file open across calls.
    void afterEntryCall(const char* entry);
    void closeAllFiles();

    fs::path filePath(const std::string& name) const;

    Host* owner;
    HostOptions options;

    // File system.
    fs::path dir;
    bool ownDir = false;
    struct OpenFile {
        int fd;
        std::uint32_t flags;
        std::string name;
    };
    std::map<std::int32_t, OpenFile> files;

    // Heap: one low arena, the growth region first, then a guard gap, then the pool of
    // service-12 blocks.
    std::uint8_t* arena = nullptr;
    std::size_t arenaBytes = 0;
    std::size_t growthRoom = 0;
    std::size_t grown = 0;  // the break, as bytes above the arena base
    std::uint8_t* pool = nullptr;
    std::size_t poolBytes = 0;
    std::map<std::size_t, std::size_t> freeRanges;  // pool offset -> bytes
    struct Block {
        std::size_t size;   // as asked for
        std::size_t taken;  // of the pool, its guard included
    };
    std::map<std::size_t, Block> liveBlocks;  // pool offset -> block
    std::size_t liveBytes = 0;
    std::size_t allocationRequests = 0;
    std::size_t successfulGrowths = 0;

    // What the plug-in did.
    std::string console;
    std::vector<std::string> beeps;
    std::vector<std::string> violations;

    // Loader.
    void* handle = nullptr;
    fs::path modulePath;
    std::string moduleKeyText;
    const PluginDescriptor* descriptor = nullptr;
    InitFunction linkedInit = nullptr;
    bool linked = false;
    const PluginApis* apis = nullptr;
    std::int32_t initResult = 0;
    std::string lastError;
};

namespace {

// Space between pool blocks, poisoned, so that an overrun of one block never lands in the next.
constexpr std::size_t PoolGuard = 16;
constexpr std::size_t ArenaGap = 4096;

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

}  // namespace

Host::Impl::Impl(Host* host, HostOptions hostOptions)
    : owner(host), options(std::move(hostOptions)) {
    if (options.fs_dir.empty()) {
        dir = makeTemporaryDirectory();
        ownDir = true;
    } else {
        dir = options.fs_dir;
        fs::create_directories(dir);
    }

    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    growthRoom = roundUp(options.heap_bytes, page);
    // The pool holds as many bytes as the bound, and room for the guards around its blocks.
    poolBytes = roundUp(2 * options.heap_bytes + 64 * 1024, page);
    arenaBytes = growthRoom + ArenaGap + poolBytes;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#ifdef MAP_32BIT
    // Heap addresses travel as signed 32-bit results.
    flags |= MAP_32BIT;
#endif
    void* mapped = ::mmap(nullptr, arenaBytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::runtime_error("tarvel host: cannot map a heap arena of " +
                                 std::to_string(arenaBytes) + " bytes below 2 GiB");
    }
    arena = static_cast<std::uint8_t*>(mapped);
    if constexpr (sizeof(void*) > 4) {
        const std::uint64_t end = reinterpret_cast<std::uintptr_t>(arena) + arenaBytes;
        if (end > 0x7FFFFFFFu) {
            ::munmap(mapped, arenaBytes);
            throw std::runtime_error("tarvel host: the heap arena does not lie below 2 GiB");
        }
    }
    pool = arena + growthRoom + ArenaGap;
    freeRanges[0] = poolBytes;
#ifdef TARVEL_HOST_ASAN
    ASAN_POISON_MEMORY_REGION(arena, arenaBytes);
#endif
}

Host::Impl::~Impl() {
    closeAllFiles();
    unpoisonAll(arena, arenaBytes);
    ::munmap(arena, arenaBytes);
    if (ownDir) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

std::int32_t Host::Impl::serve(std::uint8_t* block) {
    const unsigned number = block[BlockService];
    switch (number) {
        case 3:
            return read(block);
        case 4:
            return write(block);
        case 5:
            return open(block);
        case 6:
            return close(block);
        case 12:
            return allocate(block);
        case 14:
            return release(block);
        case 16:
            return registerApis(block);
        case 17:
            return beep(block);
        case 19:
            return seek(block);
        case 25:
            return growHeap(block);
        case 28:
            return fileStatus(block);
        default:
            return badRequest(block, number, "no such service", error_word::NoService);
    }
}

// ---- Heap ----

std::int32_t Host::Impl::growHeap(std::uint8_t* block) {
    Faults& faults = owner->faults;
    if (faults.grow_heap_before_old_firmware >= 0 &&
        successfulGrowths >= static_cast<std::size_t>(faults.grow_heap_before_old_firmware)) {
        return fail(block, 0);  // a host without heap growth
    }
    const std::int64_t increment = static_cast<std::int32_t>(get32(block, BlockArg0));
    std::uint8_t* const previous = arena + grown;
    if (increment > 0) {
        ++allocationRequests;
        if (fires(faults.fail_allocation)) {
            return fail(block, error_word::OutOfMemory);
        }
        const std::size_t bytes = static_cast<std::size_t>(increment);
        if (bytes > growthRoom - grown || grown + bytes + liveBytes > options.heap_bytes) {
            return fail(block, error_word::OutOfMemory);
        }
        makeAccessible(previous, bytes);
        grown += bytes;
        ++successfulGrowths;
    } else if (increment < 0) {
        const std::size_t bytes = static_cast<std::size_t>(-increment);
        if (bytes > grown) {
            return badRequest(block, 25,
                              "shrinking by " + std::to_string(bytes) + " bytes with only " +
                                  std::to_string(grown) + " grown");
        }
        grown -= bytes;
        makeInaccessible(arena + grown, bytes);
    }
    return addressResult(previous);
}

std::int32_t Host::Impl::allocate(std::uint8_t* block) {
    ++allocationRequests;
    if (fires(owner->faults.fail_allocation)) {
        return 0;
    }
    const std::size_t size = get32(block, BlockArg0);
    if (grown + liveBytes + size > options.heap_bytes) {
        return 0;
    }
    const std::size_t taken = roundUp(std::max<std::size_t>(size, 1), 8) + PoolGuard;
    for (auto range = freeRanges.begin(); range != freeRanges.end(); ++range) {
        if (range->second < taken) {
            continue;
        }
        const std::size_t offset = range->first;
        const std::size_t left = range->second - taken;
        freeRanges.erase(range);
        if (left != 0) {
            freeRanges[offset + taken] = left;
        }
        liveBlocks[offset] = Block{size, taken};
        liveBytes += size;
        makeAccessible(pool + offset, size);
        return addressResult(pool + offset);
    }
    return 0;
}

std::int32_t Host::Impl::release(std::uint8_t* block) {
    auto* address = static_cast<std::uint8_t*>(addressArgument(block, BlockArg0));
    if (address == nullptr) {
        return 0;
    }
    const auto live = address >= pool && address < pool + poolBytes
                          ? liveBlocks.find(static_cast<std::size_t>(address - pool))
                          : liveBlocks.end();
    if (live == liveBlocks.end()) {
        std::ostringstream what;
        what << "freeing " << static_cast<const void*>(address) << ", which is no live block";
        return badRequest(block, 14, what.str());
    }
    const std::size_t offset = live->first;
    const Block freed = live->second;
    makeInaccessible(pool + offset, freed.size);
    liveBytes -= freed.size;
    liveBlocks.erase(live);
    std::size_t taken = freed.taken;

    // Give the space back, merged with its free neighbours.
    std::size_t start = offset;
    auto next = freeRanges.lower_bound(offset);
    if (next != freeRanges.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            start = before->first;
            taken += before->second;
            freeRanges.erase(before);
        }
    }
    if (next != freeRanges.end() && next->first == offset + freed.taken) {
        taken += next->second;
        freeRanges.erase(next);
    }
    freeRanges[start] = taken;
    return 0;
}

// ---- Files ----

fs::path Host::Impl::filePath(const std::string& name) const {
    return dir / name;
}

std::int32_t Host::Impl::open(std::uint8_t* block) {
    const auto* path = static_cast<const char*>(addressArgument(block, BlockArg0));
    const std::uint32_t flags = get32(block, BlockArg1);
    const std::uint32_t mode = get32(block, BlockArg2);
    if (path == nullptr) {
        return badRequest(block, 5, "no file name");
    }
    const std::size_t length = ::strnlen(path, MaxPathBytes);
    if (length == MaxPathBytes) {
        return badRequest(block, 5, "a file name without an end within 256 bytes");
    }
    const std::string name(path, length);
    if (!plainFileName(name)) {
        return badRequest(block, 5,
                          "file name \"" + name + "\" is not a plain name in the file directory",
                          error_word::NoEntry);
    }
    if (mode != OpenMode) {
        return badRequest(block, 5, "mode " + std::to_string(mode) + " (only 438 is used)");
    }
    const Faults& faults = owner->faults;
    int native = 0;
    switch (flags) {
        case OpenRead:
            if (faults.fail_open_read) {
                return fail(block, error_word::Denied);
            }
            native = O_RDONLY;
            break;
        case OpenWriteCreateTruncate:
            if (faults.fail_open_write) {
                return fail(block, error_word::Denied);
            }
            native = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenReadWrite:
            if (faults.fail_open_readwrite) {
                return fail(block, error_word::Denied);
            }
            native = O_RDWR;
            break;
        default:
            return badRequest(block, 5, "open flags " + std::to_string(flags));
    }
    if (files.size() >= MaxOpenFiles) {
        return fail(block, error_word::TooManyFiles);
    }
    const int fd = ::open(filePath(name).c_str(), native | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(block, errno == ENOENT ? error_word::NoEntry : error_word::Denied);
    }
    std::int32_t descriptor = FirstDescriptor;
    while (files.count(descriptor) != 0) {
        ++descriptor;
    }
    files[descriptor] = OpenFile{fd, flags, name};
    return descriptor;
}

std::int32_t Host::Impl::read(std::uint8_t* block) {
    const auto descriptor = static_cast<std::int32_t>(get32(block, BlockArg0));
    void* buffer = addressArgument(block, BlockArg1);
    const std::uint32_t count = get32(block, BlockArg2);
    const auto file = files.find(descriptor);
    if (file == files.end() || file->second.flags == OpenWriteCreateTruncate) {
        return badRequest(block, 3,
                          "descriptor " + std::to_string(descriptor) + " is not open for reading",
                          error_word::BadDescriptor);
    }
    if (count > 0x7FFFFFFFu || (buffer == nullptr && count != 0)) {
        return badRequest(block, 3,
                          "a buffer of " + std::to_string(count) + " bytes at " +
                              (buffer == nullptr ? "no address" : "some address"));
    }
    if (fires(owner->faults.fail_read)) {
        return fail(block, error_word::Io);
    }
    const ssize_t got = ::read(file->second.fd, buffer, count);
    if (got < 0) {
        return fail(block, error_word::Io);
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t Host::Impl::write(std::uint8_t* block) {
    const auto descriptor = static_cast<std::int32_t>(get32(block, BlockArg0));
    const void* buffer = addressArgument(block, BlockArg1);
    const std::uint32_t count = get32(block, BlockArg2);
    if (count > 0x7FFFFFFFu || (buffer == nullptr && count != 0)) {
        return badRequest(block, 4,
                          "a buffer of " + std::to_string(count) + " bytes at " +
                              (buffer == nullptr ? "no address" : "some address"));
    }
    const auto* bytes = static_cast<const char*>(buffer);
    if (descriptor == ConsoleDescriptor) {
        console.append(bytes, count);
        return static_cast<std::int32_t>(count);
    }
    const auto file = files.find(descriptor);
    if (file == files.end() || file->second.flags == OpenRead) {
        return badRequest(block, 4,
                          "descriptor " + std::to_string(descriptor) + " is not open for writing",
                          error_word::BadDescriptor);
    }
    Faults& faults = owner->faults;
    if (fires(faults.fail_write)) {
        return fail(block, error_word::Io);
    }
    std::size_t moving = count;
    if (fires(faults.short_write) && faults.short_write_bytes >= 0) {
        moving = std::min<std::size_t>(moving, static_cast<std::size_t>(faults.short_write_bytes));
    }
    bool powerLost = false;
    if (faults.write_budget >= 0) {
        const auto budget = static_cast<std::size_t>(faults.write_budget);
        if (moving > budget) {
            moving = budget;
            powerLost = true;
        }
        faults.write_budget -= static_cast<long>(moving);
    }
    std::size_t done = 0;
    while (done < moving) {
        const ssize_t n = ::write(file->second.fd, bytes + done, moving - done);
        if (n <= 0) {
            return fail(block, error_word::Io);
        }
        done += static_cast<std::size_t>(n);
    }
    if (powerLost) {
        return fail(block, error_word::NoSpace);
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t Host::Impl::seek(std::uint8_t* block) {
    const auto descriptor = static_cast<std::int32_t>(get32(block, BlockArg0));
    const auto offset = static_cast<std::int32_t>(get32(block, BlockArg1));
    const std::uint32_t origin = get32(block, BlockArg2);
    const auto file = files.find(descriptor);
    if (file == files.end()) {
        return badRequest(block, 19, "descriptor " + std::to_string(descriptor) + " is not open",
                          error_word::BadDescriptor);
    }
    if (origin > 2) {
        return badRequest(block, 19, "origin " + std::to_string(origin));
    }
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t moved = ::lseek(file->second.fd, offset, whence);
    if (moved < 0) {
        return fail(block, error_word::Invalid);
    }
    // Where off_t is wider than the result, a position past 2 GiB cannot be answered.
    const std::uint64_t position = static_cast<std::uint64_t>(moved);
    if (position > std::numeric_limits<std::int32_t>::max()) {
        return fail(block, error_word::Overflow);
    }
    return static_cast<std::int32_t>(position);
}

std::int32_t Host::Impl::close(std::uint8_t* block) {
    const auto descriptor = static_cast<std::int32_t>(get32(block, BlockArg0));
    const auto file = files.find(descriptor);
    if (file == files.end()) {
        return badRequest(block, 6, "descriptor " + std::to_string(descriptor) + " is not open",
                          error_word::BadDescriptor);
    }
    const int closed = ::close(file->second.fd);
    files.erase(file);
    if (fires(owner->faults.fail_close) || closed != 0) {
        return fail(block, error_word::Io);
    }
    return 0;
}

std::int32_t Host::Impl::fileStatus(std::uint8_t* block) {
    const auto descriptor = static_cast<std::int32_t>(get32(block, BlockArg0));
    void* word = addressArgument(block, BlockArg1);
    const auto file = files.find(descriptor);
    if (file == files.end()) {
        return badRequest(block, 28, "descriptor " + std::to_string(descriptor) + " is not open",
                          error_word::BadDescriptor);
    }
    if (word == nullptr) {
        return badRequest(block, 28, "no word for the size");
    }
    struct stat status {};
    if (::fstat(file->second.fd, &status) != 0) {
        return fail(block, error_word::Io);
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        return fail(block, error_word::Overflow);
    }
    const auto size = static_cast<std::uint32_t>(fileSize);
    std::memcpy(word, &size, sizeof size);
    return 0;
}

void Host::Impl::closeAllFiles() {
    for (const auto& [descriptor, file] : files) {
        ::close(file.fd);
    }
    files.clear();
}

// ---- Registration and beeper ----

std::int32_t Host::Impl::registerApis(std::uint8_t* block) {
    const std::uint32_t value = get32(block, BlockArg0);
    const auto* table = static_cast<const PluginApis*>(addressArgument(block, BlockArg1));
    if (table == nullptr) {
        return badRequest(block, 16, "no API table");
    }
    if (value != options.init_value) {
        violation("service 16 (register_apis): value " + std::to_string(value) +
                  " is not the one init_plugin was given");
    }
    if (owner->faults.fail_register) {
        return fail(block, error_word::Denied);
    }
    if (table->first != 1 || table->last != 0 || table->dataEdit == nullptr ||
        table->processingBarcode == nullptr || table->getVersion == nullptr) {
        violation("service 16 (register_apis): the API table is not 1, three entry points, 0");
    }
    apis = table;
    return 0;
}

std::int32_t Host::Impl::beep(std::uint8_t* block) {
    const void* sequence = addressArgument(block, BlockArg0);
    const std::uint32_t count = get32(block, BlockArg1);
    if (sequence == nullptr) {
        return badRequest(block, 17, "no beep sequence");
    }
    if (count != 6) {
        return badRequest(block, 17, "word count " + std::to_string(count) + " (always 6)");
    }
    std::uint32_t words[6];
    std::memcpy(words, sequence, sizeof words);
    beeps.push_back(beepName(words));
    return 0;
}

// ---- Loader ----

bool Host::Impl::loadModule(const fs::path& module) {
    const std::string key = moduleKey(module);
    if (loadedModules().count(key) != 0) {
        lastError = module.string() + " is loaded by another host";
        return false;
    }
    void* opened = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
        const char* why = ::dlerror();
        lastError = "cannot load " + module.string() + ": " + (why != nullptr ? why : "?");
        return false;
    }
    const auto* found = static_cast<const PluginDescriptor*>(::dlsym(opened, "_this_plugin"));
    std::string wrong;
    if (found == nullptr) {
        wrong = "it has no _this_plugin";
    } else if (::strnlen(found->name, sizeof found->name) != sizeof PluginName - 1 ||
               std::memcmp(found->name, PluginName, sizeof PluginName - 1) != 0) {
        wrong = "its name is not \"" + std::string(PluginName) + "\"";
    } else if (found->one != 1) {
        wrong = "the word after its name is not 1";
    } else if (found->init == nullptr || found->cleanup == nullptr) {
        wrong = "it lacks its start or stop function";
    }
    if (!wrong.empty()) {
        ::dlclose(opened);
        lastError = module.string() + " is no plug-in for this host: " + wrong;
        return false;
    }
    handle = opened;
    descriptor = found;
    modulePath = module;
    moduleKeyText = key;
    loadedModules().insert(key);
    initResult = descriptor->init(options.init_value);
    afterEntryCall("init_plugin");
    return true;
}

void Host::Impl::unload() {
    if (handle != nullptr) {
        descriptor->cleanup(options.init_value);
        afterEntryCall("cleanup_plugin");
        apis = nullptr;
        descriptor = nullptr;
        ::dlclose(handle);
        handle = nullptr;
        loadedModules().erase(moduleKeyText);
        if (void* still = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            ::dlclose(still);
            violation("the module " + modulePath.string() + " stayed loaded after unloading");
        }
    }
    apis = nullptr;
    linked = false;
}

const PluginApis* Host::Impl::entryTable(const char* entry) {
    if (apis == nullptr) {
        violation(std::string(entry) + " called with no API table registered");
    }
    return apis;
}

void Host::Impl::afterEntryCall(const char* entry) {
    for (const auto& [descriptor, file] : files) {
        violation(std::string(entry) + " returned with descriptor " + std::to_string(descriptor) +
                  " (\"" + file.name + "\") still open");
    }
    closeAllFiles();
}

// ---- Host ----

Host::Host(HostOptions options) : impl_(new Impl(this, std::move(options))) {
    impl_->violations.swap(orphanViolations());
    liveHosts().push_back(this);
}

Host::~Host() {
    impl_->unload();
    auto& hosts = liveHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
    delete impl_;
}

bool Host::load(const std::filesystem::path& module) {
    unload();
    impl_->lastError.clear();
    impl_->initResult = 0;
    return impl_->loadModule(module);
}

void Host::unload() {
    impl_->unload();
}

bool Host::restart() {
    if (impl_->linked) {
        const InitFunction init = impl_->linkedInit;
        unload();
        start_linked(init);
        return true;
    }
    if (impl_->handle == nullptr) {
        impl_->lastError = "nothing is loaded to restart";
        return false;
    }
    const fs::path module = impl_->modulePath;
    return load(module);
}

bool Host::loaded() const {
    return impl_->handle != nullptr || impl_->linked;
}

std::int32_t Host::init_result() const {
    return impl_->initResult;
}

const std::string& Host::last_error() const {
    return impl_->lastError;
}

std::filesystem::path Host::default_module() {
    Dl_info info{};
    // A function of this library's own: a public one's address may be the program's.
    if (::dladdr(reinterpret_cast<void*>(&makeTemporaryDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return VELL_DEFAULT_MODULE;
    }
    return fs::absolute(info.dli_fname).parent_path() / VELL_DEFAULT_MODULE;
}

std::int32_t Host::start_linked(InitFunction init) {
    unload();
    impl_->lastError.clear();
    impl_->linked = true;
    impl_->linkedInit = init;
    impl_->initResult = init(impl_->options.init_value);
    impl_->afterEntryCall("init_plugin");
    return impl_->initResult;
}

EditResult Host::data_edit(const std::vector<std::uint16_t>& units) {
    const std::size_t n = units.size();
    EditResult result;
    const PluginApis* table = impl_->entryTable("TarvelPluginDataEdit");
    if (table == nullptr || table->dataEdit == nullptr) {
        result.result = -1;
        result.data = units;
        result.length = static_cast<std::int32_t>(n);
        result.untouched = true;
        return result;
    }

    // The data, then a pattern that no code unit of the plug-in's is likely to match.
    const std::size_t areaUnits = n + DataAreaSlack;
    std::vector<std::uint16_t> area(areaUnits);
    std::copy(units.begin(), units.end(), area.begin());
    for (std::size_t i = n; i < areaUnits; ++i) {
        area[i] = static_cast<std::uint16_t>(0xCA00u | (i & 0xFFu));
    }
    const std::vector<std::uint16_t> before = area;
    BarcodeRecord record{RecordReservedWord, area.data(), static_cast<std::int32_t>(n)};

    result.result = table->dataEdit(&record);
    impl_->afterEntryCall("TarvelPluginDataEdit");

    if (result.result != 0 && result.result != -1) {
        impl_->violation("TarvelPluginDataEdit returned " + std::to_string(result.result));
    }
    if (record.reserved != RecordReservedWord) {
        impl_->violation("TarvelPluginDataEdit changed the record's reserved word");
    }
    if (record.data != area.data()) {
        impl_->violation("TarvelPluginDataEdit moved the record's data address");
    }
    // The plug-in may use (length + 500) bytes of the area and nothing after them.
    const std::size_t guaranteed = n + DataAreaSlack;
    const auto* now = reinterpret_cast<const std::uint8_t*>(area.data());
    const auto* then = reinterpret_cast<const std::uint8_t*>(before.data());
    const std::size_t areaBytes = areaUnits * sizeof(std::uint16_t);
    for (std::size_t i = guaranteed; i < areaBytes; ++i) {
        if (now[i] != then[i]) {
            impl_->violation("TarvelPluginDataEdit wrote byte " + std::to_string(i) +
                             " of the data area, past the " + std::to_string(guaranteed) +
                             " bytes it may use");
            break;
        }
    }
    std::int64_t length = record.length;
    if (length < 0 || static_cast<std::uint64_t>(length) > areaUnits) {
        impl_->violation("TarvelPluginDataEdit set the record's length to " +
                         std::to_string(length) + " for a data area of " +
                         std::to_string(areaUnits) + " code units");
        length = std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(areaUnits));
    }
    result.length = record.length;
    result.data.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(length));
    result.untouched = area == before && record.length == static_cast<std::int32_t>(n);
    return result;
}

EditResult Host::data_edit(const std::string& bytes) {
    std::vector<std::uint16_t> units;
    units.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        units.push_back(c);
    }
    return data_edit(units);
}

std::int32_t Host::programming_barcode(const std::string& text) {
    const PluginApis* table = impl_->entryTable("TarvelPluginProcessingBarcode");
    if (table == nullptr || table->processingBarcode == nullptr) {
        return -1;
    }
    // Exactly the text and its zero byte, so that reading past them is caught.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const std::vector<char> before = buffer;
    const std::int32_t result =
        table->processingBarcode(buffer.data(), static_cast<std::uint32_t>(text.size()));
    impl_->afterEntryCall("TarvelPluginProcessingBarcode");
    if (result != 0 && result != -1) {
        impl_->violation("TarvelPluginProcessingBarcode returned " + std::to_string(result));
    }
    if (buffer != before) {
        impl_->violation("TarvelPluginProcessingBarcode wrote into the barcode's text");
    }
    return result;
}

std::int32_t Host::get_version(std::int32_t value) {
    const PluginApis* table = impl_->entryTable("TarvelPluginGetVersion");
    if (table == nullptr || table->getVersion == nullptr) {
        return -1;
    }
    const std::int32_t result = table->getVersion(value);
    impl_->afterEntryCall("TarvelPluginGetVersion");
    if (result != 0 && result != -1) {
        impl_->violation("TarvelPluginGetVersion returned " + std::to_string(result));
    }
    return result;
}

std::string Host::take_console() {
    std::string taken;
    taken.swap(impl_->console);
    return taken;
}

std::vector<std::string> Host::take_beeps() {
    std::vector<std::string> taken;
    taken.swap(impl_->beeps);
    return taken;
}

std::size_t Host::heap_in_use() const {
    return impl_->grown + impl_->liveBytes;
}

std::size_t Host::live_allocations() const {
    return impl_->liveBlocks.size();
}

std::size_t Host::allocation_requests() const {
    return impl_->allocationRequests;
}

std::size_t Host::open_files() const {
    return impl_->files.size();
}

std::vector<std::string> Host::take_violations() {
    std::vector<std::string> taken;
    taken.swap(impl_->violations);
    return taken;
}

const std::filesystem::path& Host::fs_dir() const {
    return impl_->dir;
}

namespace {
void requirePlainName(const std::string& name) {
    if (!plainFileName(name)) {
        throw std::invalid_argument("tarvel host: \"" + name +
                                    "\" is not a plain file name in the file directory");
    }
}
}  // namespace

std::optional<std::string> Host::read_file(const std::string& name) const {
    requirePlainName(name);
    std::ifstream in(impl_->filePath(name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Host::write_file(const std::string& name, const std::string& bytes) {
    requirePlainName(name);
    std::ofstream out(impl_->filePath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("tarvel host: cannot write " + impl_->filePath(name).string());
    }
}

void Host::remove_file(const std::string& name) {
    requirePlainName(name);
    std::error_code ignored;
    fs::remove(impl_->filePath(name), ignored);
}

std::int32_t Host::serve(std::uint8_t* block) {
    if (block == nullptr) {
        impl_->violation("tarvel_syscall with no request block");
        return -1;
    }
    return impl_->serve(block);
}

}  // namespace tarvel

extern "C" __attribute__((visibility("default"))) std::int32_t tarvel_syscall(void* request) {
    auto* block = static_cast<std::uint8_t*>(request);
    auto& hosts = tarvel::liveHosts();
    if (hosts.empty()) {
        const std::string what =
            "tarvel_syscall with no host (service " +
            std::to_string(block != nullptr ? block[tarvel::BlockService] : 0) + ")";
        std::fprintf(stderr, "tarvel host: %s\n", what.c_str());
        tarvel::orphanViolations().push_back(what);
        if (block != nullptr) {
            tarvel::put32(block, tarvel::BlockError, tarvel::error_word::NoService);
        }
        return -1;
    }
    return hosts.back()->serve(block);
}
