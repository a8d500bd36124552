// The simulated Tarvel host: its parts tied together, which host tarvel_syscall serves, and the
// checks the host makes around every entry-point call.
#include "host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "address_space.h"
#include "devices.h"
#include "files.h"
#include "heap.h"
#include "loader.h"
#include "request.h"
#include "shared/code_units.h"
#include "shared/files.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t RecordReservedWord = 0x5EC0F00Du;

// The hosts alive, the newest last, for a request made outside every entry-point call. Never
// destroyed: a host held in a static (the twin fuzz target's) is destroyed at exit after the
// statics made after it, this list among them.
struct LiveHosts {
    std::mutex lock;
    std::vector<Host*> hosts;
};
LiveHosts& liveHosts() {
    static auto* live = new LiveHosts;
    return *live;
}

// The host whose entry-point call runs on this thread: it serves the requests the call makes.
thread_local Host* callingHost = nullptr;

// Marks `host` as the caller for the length of one entry-point call (calls do not nest, but a
// host started inside another's call is put back after).
class EntryCall {
  public:
    explicit EntryCall(Host* host) : previous_(callingHost) { callingHost = host; }
    ~EntryCall() { callingHost = previous_; }
    EntryCall(const EntryCall&) = delete;
    EntryCall& operator=(const EntryCall&) = delete;

  private:
    Host* previous_;
};

// Violations seen while no host existed; the next host reports them (under the live hosts' lock).
Violations& orphanViolations() {
    static Violations violations;
    return violations;
}

std::unique_ptr<FileBackend> fileBackend(const HostOptions& options) {
    return options.fileSystem == FileSystem::Memory ? memoryFiles() : directoryFiles(options.fsDir);
}

void requirePlainName(const std::string& name) {
    if (!plainFileName(name)) {
        throw std::invalid_argument("tarvel host: \"" + name +
                                    "\" is not a plain file name in the file directory");
    }
}

}  // namespace

struct Host::Impl {
    Impl(Host* host, Faults& faults, HostOptions hostOptions)
        : self(host),
          options(std::move(hostOptions)),
          heap(space, options.heapBytes, faults),
          files(fileBackend(options), faults),
          devices(options.initValue, faults),
          services{heap, files, devices} {}

    // The registered API table, or 0 (a violation) when there is none to call `entry` through.
    std::uint64_t entryTable(const char* entry) {
        if (plugin == nullptr || devices.apis() == 0) {
            violations.push_back(std::string(entry) + " called with no API table registered");
            return 0;
        }
        return devices.apis();
    }

    // After every entry-point call: the plug-in keeps no file open across calls, touched no heap
    // memory another party grew, and holds no heap: its blocks are per call. Only grown bytes
    // the host could not take back (see Heap::takesBackGrowth) may stay with it.
    void afterEntryCall(const char* entry) {
        heap.checkForeign(violations);
        if (heap.liveAllocations() != 0 || (heap.inUse() != 0 && heap.takesBackGrowth())) {
            violations.push_back(std::string(entry) + " returned holding " +
                                 std::to_string(heap.inUse()) + " heap bytes (" +
                                 std::to_string(heap.liveAllocations()) + " blocks)");
        }
        for (const auto& [descriptor, name] : files.closeAll()) {
            violations.push_back(std::string(entry) + " returned with descriptor " +
                                 std::to_string(descriptor) + " (\"" + name + "\") still open");
        }
    }

    // After a call of an entry point of the API table: afterEntryCall, and the entry point
    // answers 0 or -1.
    void afterApiCall(const char* entry, std::int32_t result) {
        afterEntryCall(entry);
        if (result != 0 && result != -1) {
            violations.push_back(std::string(entry) + " returned " + std::to_string(result));
        }
    }

    // Runs init_plugin of a plug-in just loaded, with the power on: a start after a power cut is
    // the power coming back.
    void start(std::unique_ptr<LoadedPlugin> loaded) {
        plugin = std::move(loaded);
        startLoaded();
    }
    void startLoaded() {
        files.powerOn();
        const EntryCall call(self);
        initResult = plugin->start(options.initValue);
        afterEntryCall("init_plugin");
    }

    // A restart of a plug-in that can be put back as loading leaves it: unloaded and loaded
    // again in place, the same state as a fresh load, sooner.
    void reloadInPlace() {
        stop();
        afterEntryCall("cleanup_plugin");
        devices.forgetApis();
        lastError.clear();
        plugin->reload();
        startLoaded();
    }

    void stop() {
        const EntryCall call(self);
        plugin->stop(options.initValue);
    }

    void unload() {
        if (plugin != nullptr) {
            stop();
            if (!linked) {
                afterEntryCall("cleanup_plugin");
            }
            plugin.reset();
        }
        devices.forgetApis();
        linked = false;
    }

    Host* self;
    HostOptions options;
    Violations violations;
    NativeAddressSpace space;
    Heap heap;
    Files files;
    Devices devices;
    Services services;

    std::unique_ptr<LoadedPlugin> plugin;
    fs::path modulePath;  // the module loaded last
    InitFunction linkedInit = nullptr;
    bool linked = false;  // the plug-in is code linked into the caller
    std::int32_t initResult = 0;
    std::string lastError;
};

Host::Host(HostOptions options) : impl_(new Impl(this, faults, std::move(options))) {
    LiveHosts& live = liveHosts();
    const std::lock_guard<std::mutex> hold(live.lock);
    impl_->violations.swap(orphanViolations());
    live.hosts.push_back(this);
}

Host::~Host() {
    impl_->unload();
    LiveHosts& live = liveHosts();
    {
        const std::lock_guard<std::mutex> hold(live.lock);
        live.hosts.erase(std::remove(live.hosts.begin(), live.hosts.end(), this), live.hosts.end());
    }
    delete impl_;
}

bool Host::load(const std::filesystem::path& module) {
    unload();
    impl_->lastError.clear();
    impl_->initResult = 0;
    // The deployable file runs on the emulated core; a module for this machine is loaded with
    // dlopen, which also says why a file it cannot read is no module.
    std::unique_ptr<LoadedPlugin> loaded;
    std::ifstream in(module, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) {
        // The ELF header's first bytes say which; only the deployable file is read whole (a
        // module for dlopen is read by dlopen, and a sanitizer build's is megabytes).
        char head[64];
        const std::streamsize got = in.rdbuf()->sgetn(head, sizeof head);
        bytes.assign(head, head + got);
        if (isDeployableFile(bytes)) {
            if (const std::optional<std::string> rest = vell::readAll(in)) {
                bytes.insert(bytes.end(), rest->begin(), rest->end());
            }
        }
    }
    if (in && isDeployableFile(bytes)) {
        loaded = loadDeployableFile(module, bytes, impl_->services, impl_->heap, impl_->violations,
                                    &impl_->lastError, impl_->options.profile);
    } else {
        loaded = loadNativeModule(module, impl_->violations, &impl_->lastError);
    }
    if (loaded == nullptr) {
        return false;
    }
    impl_->modulePath = module;
    impl_->start(std::move(loaded));
    return true;
}

void Host::unload() {
    impl_->unload();
}

bool Host::restart() {
    if (impl_->linked) {
        const InitFunction init = impl_->linkedInit;
        unload();
        startLinked(init);
        return true;
    }
    if (impl_->plugin == nullptr) {
        impl_->lastError = "nothing is loaded to restart";
        return false;
    }
    if (impl_->plugin->reloadable()) {
        impl_->reloadInPlace();
        return true;
    }
    const fs::path module = impl_->modulePath;
    return load(module);
}

bool Host::loaded() const {
    return impl_->plugin != nullptr;
}

std::int32_t Host::initResult() const {
    return impl_->initResult;
}

const std::string& Host::lastError() const {
    return impl_->lastError;
}

namespace {
// A function of this library's own, to find the library: a public one's address may be the
// program's.
void hostLibraryMarker() {}
}  // namespace

std::filesystem::path Host::defaultModule() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&hostLibraryMarker), &info) == 0 ||
        info.dli_fname == nullptr) {
        return VELL_DEFAULT_MODULE;
    }
    return fs::absolute(info.dli_fname).parent_path() / VELL_DEFAULT_MODULE;
}

std::int32_t Host::startLinked(InitFunction init) {
    unload();
    impl_->lastError.clear();
    impl_->linkedInit = init;
    impl_->linked = true;
    impl_->start(linkedPlugin(init));
    return impl_->initResult;
}

EditResult Host::dataEdit(const std::vector<std::uint16_t>& units) {
    const std::size_t n = units.size();
    EditResult result;
    result.result = -1;
    result.data = units;
    result.length = static_cast<std::int32_t>(n);
    result.untouched = true;
    const std::uint64_t apis = impl_->entryTable("TarvelPluginDataEdit");
    if (apis == 0) {
        return result;
    }

    // The data, then a pattern that no code unit of the plug-in's is likely to match.
    const std::size_t areaUnits = n + DataAreaSlack;
    DataEditCall call;
    call.area.resize(areaUnits);
    std::copy(units.begin(), units.end(), call.area.begin());
    for (std::size_t i = n; i < areaUnits; ++i) {
        call.area[i] = static_cast<std::uint16_t>(0xCA00u | (i & 0xFFu));
    }
    const std::vector<std::uint16_t> before = call.area;
    call.length = static_cast<std::int32_t>(n);
    call.reserved = RecordReservedWord;

    const std::optional<std::int32_t> answer = [&] {
        const EntryCall entry(this);
        return impl_->plugin->dataEdit(apis, call);
    }();
    if (!answer) {
        return result;
    }
    result.result = *answer;
    impl_->afterApiCall("TarvelPluginDataEdit", result.result);

    Violations& violations = impl_->violations;
    if (call.reserved != RecordReservedWord) {
        violations.push_back("TarvelPluginDataEdit changed the record's reserved word");
    }
    if (call.moved) {
        violations.push_back("TarvelPluginDataEdit moved the record's data address");
    }
    // The plug-in may use (length + 500) bytes of the area and nothing after them.
    const std::size_t guaranteed = n + DataAreaSlack;
    const auto* now = reinterpret_cast<const std::uint8_t*>(call.area.data());
    const auto* then = reinterpret_cast<const std::uint8_t*>(before.data());
    const std::size_t areaBytes = areaUnits * sizeof(std::uint16_t);
    for (std::size_t i = guaranteed; i < areaBytes; ++i) {
        if (now[i] != then[i]) {
            violations.push_back("TarvelPluginDataEdit wrote byte " + std::to_string(i) +
                                 " of the data area, past the " + std::to_string(guaranteed) +
                                 " bytes it may use");
            break;
        }
    }
    std::int64_t length = call.length;
    if (length < 0 || static_cast<std::uint64_t>(length) > areaUnits) {
        violations.push_back("TarvelPluginDataEdit set the record's length to " +
                             std::to_string(length) + " for a data area of " +
                             std::to_string(areaUnits) + " code units");
        length = std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(areaUnits));
    }
    result.length = call.length;
    result.data.assign(call.area.begin(), call.area.begin() + static_cast<std::ptrdiff_t>(length));
    result.untouched = call.area == before && call.length == static_cast<std::int32_t>(n);
    return result;
}

EditResult Host::dataEdit(const std::string& bytes) {
    return dataEdit(vell::unitsFromBytes(bytes));
}

std::int32_t Host::programmingBarcode(const std::string& text) {
    const std::uint64_t apis = impl_->entryTable("TarvelPluginProcessingBarcode");
    if (apis == 0) {
        return -1;
    }
    // Exactly the text and its zero byte, so that reading past them is caught.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const std::vector<char> before = buffer;
    const std::optional<std::int32_t> result = [&] {
        const EntryCall entry(this);
        return impl_->plugin->processingBarcode(apis, buffer);
    }();
    if (!result) {
        return -1;
    }
    impl_->afterApiCall("TarvelPluginProcessingBarcode", *result);
    if (buffer != before) {
        impl_->violations.push_back("TarvelPluginProcessingBarcode wrote into the barcode's text");
    }
    return *result;
}

std::int32_t Host::getVersion(std::int32_t value) {
    const std::uint64_t apis = impl_->entryTable("TarvelPluginGetVersion");
    if (apis == 0) {
        return -1;
    }
    const std::optional<std::int32_t> result = [&] {
        const EntryCall entry(this);
        return impl_->plugin->getVersion(apis, value);
    }();
    if (!result) {
        return -1;
    }
    impl_->afterApiCall("TarvelPluginGetVersion", *result);
    return *result;
}

std::optional<CallFigures> Host::takeFigures() {
    return impl_->plugin != nullptr ? impl_->plugin->takeFigures() : std::nullopt;
}

std::optional<std::vector<FunctionCount>> Host::takeProfile() {
    return impl_->plugin != nullptr ? impl_->plugin->takeProfile() : std::nullopt;
}

std::map<std::string, std::uint32_t> Host::deepestStacks() const {
    return impl_->plugin != nullptr ? impl_->plugin->deepestStacks()
                                    : std::map<std::string, std::uint32_t>{};
}

std::string Host::takeConsole() {
    return impl_->devices.takeConsole();
}

std::vector<std::string> Host::takeBeeps() {
    return impl_->devices.takeBeeps();
}

std::size_t Host::heapInUse() const {
    return impl_->heap.inUse();
}

std::size_t Host::liveAllocations() const {
    return impl_->heap.liveAllocations();
}

std::size_t Host::allocationRequests() const {
    return impl_->heap.allocationRequests();
}

std::size_t Host::growthRequests() const {
    return impl_->heap.growthRequests();
}

bool Host::powerOff() const {
    return !impl_->files.powered();
}

std::size_t Host::openFiles() const {
    return impl_->files.openCount();
}

std::vector<std::string> Host::takeViolations() {
    std::vector<std::string> taken;
    taken.swap(impl_->violations);
    return taken;
}

const std::filesystem::path& Host::fsDir() const {
    return impl_->files.backend().directory();
}

std::optional<std::string> Host::readFile(const std::string& name) const {
    requirePlainName(name);
    return impl_->files.backend().load(name);
}

void Host::writeFile(const std::string& name, const std::string& bytes) {
    requirePlainName(name);
    impl_->files.backend().store(name, bytes);
}

void Host::removeFile(const std::string& name) {
    requirePlainName(name);
    impl_->files.backend().remove(name);
}

std::int32_t Host::serve(std::uint8_t* block) {
    if (block == nullptr) {
        impl_->violations.push_back("tarvel_syscall with no request block");
        return -1;
    }
    return dispatch(impl_->services, block, impl_->space, impl_->violations);
}

}  // namespace tarvel

extern "C" __attribute__((visibility("default"))) std::int32_t tarvel_syscall(void* raw) {
    auto* block = static_cast<std::uint8_t*>(raw);
    tarvel::Host* host = tarvel::callingHost;
    if (host == nullptr) {
        tarvel::LiveHosts& live = tarvel::liveHosts();
        const std::lock_guard<std::mutex> hold(live.lock);
        if (live.hosts.empty()) {
            const std::string what =
                "tarvel_syscall with no host (service " +
                std::to_string(block != nullptr ? block[request::Service] : 0) + ")";
            std::fprintf(stderr, "tarvel host: %s\n", what.c_str());
            tarvel::orphanViolations().push_back(what);
            if (block != nullptr) {
                setLittleEndianWord(block, request::Error, error_word::NoService);
            }
            return -1;
        }
        host = live.hosts.back();
    }
    return host->serve(block);
}
