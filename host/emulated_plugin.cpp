// The deployable plug-in file loaded as the scanner loads it and run on the emulated ARM926.
// Its image, its stack, the host's heap and the exchange area (the record and its data area, a
// programming barcode's text) each lie at a fixed address of the core's 32-bit address space,
// as on a scanner, wherever the host's own memory behind them is: every run places everything
// alike, so that a file, a barcode or a fuzz input behaves and is reported the same each time.
// The host serves its requests with the same services as the native module's, through an
// address space that hands out only the plug-in's memory.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "arm_core.h"
#include "heap.h"
#include "loader.h"
#include "loader_elf.h"

namespace tarvel {
namespace {

constexpr std::uint32_t ExchangeBytes = 4u << 20;
constexpr std::uint32_t StackBytes = 32 * 1024;
// The record as the plug-in sees it: reserved word, data address, length. The data area
// follows it on a word boundary, as the native host's does.
constexpr std::uint32_t RecordBytes = 12;
constexpr std::uint32_t DataOffset = 64;

// The plug-in's addresses: its image from 1 MiB (at most 4 MiB of it), the stack below 15 MiB,
// the exchange area from 16 MiB, the host's entry at 128 MiB (out of a branch's reach from the
// code, as a scanner's firmware is: calls go through the veneer), the heap from 256 MiB; none
// above 2 GiB, so that every address the host hands back fits a positive result.
namespace at {
constexpr std::uint32_t Image = elf::Placement{}.base;
constexpr std::uint32_t StackTop = 0x00F00000u;
constexpr std::uint32_t Exchange = 0x01000000u;
constexpr std::uint32_t HostEntry = 0x08000000u;
constexpr std::uint32_t Heap = 0x10000000u;
constexpr std::uint64_t End = 0x80000000u;
static_assert(Image + elf::MaxImageBytes + elf::PageSize <= StackTop - StackBytes);
}  // namespace at

std::uint32_t pages(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + elf::PageSize - 1) / elf::PageSize * elf::PageSize);
}

// Host memory behind `bytes` of the plug-in's addresses from `address`, cleared; given back
// when it goes.
class Mapped {
  public:
    Mapped(std::uint32_t address, std::uint32_t bytes) {
        void* host = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (host == MAP_FAILED) {
            throw std::runtime_error("cannot map " + std::to_string(bytes >> 10) +
                                     " KiB of host memory for the emulated core");
        }
        memory_ = {static_cast<std::uint8_t*>(host), address, bytes};
    }
    ~Mapped() { ::munmap(memory_.host, memory_.bytes); }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    const PluginMemory& operator*() const { return memory_; }
    const PluginMemory* operator->() const { return &memory_; }

  private:
    PluginMemory memory_;
};

// The heap shown at its fixed place while the plug-in is loaded, where the host maps it after.
class HeapShown {
  public:
    explicit HeapShown(Heap& heap) : heap_(heap) {
        if (at::Heap + heap.memory().bytes > at::End) {
            throw std::runtime_error("a heap of " + std::to_string(heap.memory().bytes >> 20) +
                                     " MiB does not fit the emulated core's addresses");
        }
        heap_.showAt(at::Heap);
    }
    ~HeapShown() { heap_.showAt(0); }
    HeapShown(const HeapShown&) = delete;
    HeapShown& operator=(const HeapShown&) = delete;

  private:
    Heap& heap_;
};

class EmulatedPlugin;

// The plug-in's memory as its requests may reach it: 32-bit addresses, each range wholly
// inside its image, its stack, the heap or what the call under way was handed.
class EmulatedSpace final : public AddressSpace {
  public:
    explicit EmulatedSpace(EmulatedPlugin& plugin) : plugin_(plugin) {}
    std::uint64_t argument(const std::uint8_t* block, unsigned offset) const override {
        return littleEndianWord(block, offset);  // the plug-in's addresses have 32 bits
    }
    std::uint8_t* bytes(std::uint64_t address, std::size_t length) override;
    unsigned pointerBytes() const override { return 4; }
    // The host's heap is mapped once, natively, and shown to the core at its fixed place.
    PluginMemory mapPluginMemory(std::size_t bytes) override {
        return NativeAddressSpace().mapPluginMemory(bytes);
    }
    void unmapPluginMemory(const PluginMemory& memory) override {
        NativeAddressSpace().unmapPluginMemory(memory);
    }

  private:
    EmulatedPlugin& plugin_;
};

class EmulatedPlugin final : public LoadedPlugin {
  public:
    EmulatedPlugin(elf::Image image, Services& services, Heap& heap, Violations& violations,
                   bool profile)
        : image_(std::move(image)),
          imageMemory_(image_.base, pages(image_.bytes.size())),
          stackMemory_(at::StackTop - StackBytes, StackBytes),
          exchangeMemory_(at::Exchange, ExchangeBytes),
          space_(*this),
          services_(services),
          heap_(heap),
          heapShown_(heap),
          violations_(violations) {
        namespace rights = arm::rights;
        arm::Core::Layout layout;
        layout.host_page = at::HostEntry;
        layout.stack_top = at::StackTop;
        layout.stack_bytes = StackBytes;
        core_ = std::make_unique<arm::Core>(layout, stackMemory_->host);
        std::memcpy(imageMemory_->host, image_.bytes.data(), image_.bytes.size());
        const std::uint32_t readOnly = image_.writable_start - image_.base;
        core_->map(image_.base, readOnly, rights::Read | rights::Execute, imageMemory_->host);
        if (imageMemory_->bytes > readOnly) {
            core_->map(image_.writable_start,
                       static_cast<std::uint32_t>(imageMemory_->bytes) - readOnly,
                       rights::Read | rights::Write, imageMemory_->host + readOnly);
        }
        // Its code, and the veneer to the host's entry when a call needs it: executing
        // anywhere else (its constant data, the descriptor) is a fault.
        core_->setCode(image_.code_start, image_.code_end);
        if (image_.veneer_used) {
            core_->setCode(image_.veneer, image_.read_only_end);
        }
        if (profile) {
            profileByFunction();
        }
        // The exchange area and the heap hold only what the plug-in was handed.
        core_->map(exchangeMemory_->address, ExchangeBytes, rights::Read | rights::Write,
                   exchangeMemory_->host);
        core_->guard(exchangeMemory_->address, ExchangeBytes,
                     [this](std::uint32_t address, std::uint32_t length, bool) {
                         return handedOver(address, length);
                     });
        const PluginMemory& arena = heap_.memory();
        core_->map(arena.address, static_cast<std::uint32_t>(arena.bytes),
                   rights::Read | rights::Write, arena.host);
        core_->guard(arena.address, static_cast<std::uint32_t>(arena.bytes),
                     [this](std::uint32_t address, std::uint32_t length, bool) {
                         return heap_.holds(address, length);
                     });
        core_->setService([this](std::uint32_t request) -> std::int32_t {
            std::uint8_t* block = space_.bytes(request, request::Size);
            if (block == nullptr) {
                violations_.push_back("tarvel_syscall with a request block at " +
                                      std::to_string(request) + ", outside the plug-in's memory");
                return -1;
            }
            return dispatch(services_, block, space_, violations_);
        });
    }

    // The core goes before the memory it shows.
    ~EmulatedPlugin() override { core_.reset(); }

    // The host bytes of a range the plug-in may hand over, or nullptr.
    std::uint8_t* bytes(std::uint64_t address, std::size_t length) {
        if (address == 0 || address > 0xFFFFFFFFu || length > 0xFFFFFFFFu - address) {
            return nullptr;
        }
        const std::uint64_t end = address + length;
        auto inside = [&](std::uint64_t begin, std::uint64_t stop) {
            return address >= begin && end <= stop;
        };
        const auto at = static_cast<std::uint32_t>(address);
        const bool allowed = inside(image_.base, image_.end()) ||
                             inside(stackMemory_->address, stackMemory_->address + StackBytes) ||
                             heap_.holds(address, length) || handedOver(at, length);
        return allowed ? core_->view(at, static_cast<std::uint32_t>(length)) : nullptr;
    }

    std::int32_t start(std::uint32_t value) override {
        return static_cast<std::int32_t>(call("init_plugin", image_.init, {value}));
    }

    void stop(std::uint32_t value) override { call("cleanup_plugin", image_.cleanup, {value}); }

    std::optional<std::int32_t> dataEdit(std::uint64_t apis, DataEditCall& record) override {
        const std::uint32_t entry = slot(apis, 1);
        const std::uint32_t recordAt = exchangeMemory_->address;
        const std::uint32_t dataAt = recordAt + DataOffset;
        const std::uint64_t areaBytes = std::uint64_t{record.area.size()} * 2;
        if (entry == 0) {
            return std::nullopt;
        }
        if (areaBytes > ExchangeBytes - DataOffset) {
            violations_.push_back("TarvelPluginDataEdit: a barcode of " +
                                  std::to_string(record.length) +
                                  " code units is longer than the emulated host hands over");
            return std::nullopt;
        }
        const auto area = static_cast<std::uint32_t>(areaBytes);
        std::uint8_t* header = exchangeMemory_->host;
        setLittleEndianWord(header, 0, record.reserved);
        setLittleEndianWord(header, 4, dataAt);
        setLittleEndianWord(header, 8, static_cast<std::uint32_t>(record.length));
        std::memcpy(exchangeMemory_->host + DataOffset, record.area.data(), area);
        handed_ = {{recordAt, recordAt + RecordBytes}, {dataAt, dataAt + area}};
        const auto result =
            static_cast<std::int32_t>(call("TarvelPluginDataEdit", entry, {recordAt}));
        handed_.clear();
        std::memcpy(record.area.data(), exchangeMemory_->host + DataOffset, area);
        record.reserved = littleEndianWord(header, 0);
        record.moved = littleEndianWord(header, 4) != dataAt;
        record.length = static_cast<std::int32_t>(littleEndianWord(header, 8));
        return result;
    }

    std::optional<std::int32_t> processingBarcode(std::uint64_t apis,
                                                  std::vector<char>& text) override {
        const std::uint32_t entry = slot(apis, 2);
        if (entry == 0 || text.size() > ExchangeBytes) {
            return std::nullopt;
        }
        const std::uint32_t textAt = exchangeMemory_->address;
        const auto size = static_cast<std::uint32_t>(text.size());
        std::memcpy(exchangeMemory_->host, text.data(), size);
        handed_ = {{textAt, textAt + size}};
        const auto result = static_cast<std::int32_t>(
            call("TarvelPluginProcessingBarcode", entry, {textAt, size - 1}));
        handed_.clear();
        std::memcpy(text.data(), exchangeMemory_->host, size);
        return result;
    }

    std::optional<std::int32_t> getVersion(std::uint64_t apis, std::int32_t value) override {
        const std::uint32_t entry = slot(apis, 3);
        if (entry == 0) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(
            call("TarvelPluginGetVersion", entry, {static_cast<std::uint32_t>(value)}));
    }

    bool reloadable() const override { return true; }

    void reload() override {
        std::memset(imageMemory_->host, 0, imageMemory_->bytes);
        std::memcpy(imageMemory_->host, image_.bytes.data(), image_.bytes.size());
        std::memset(stackMemory_->host, 0, stackMemory_->bytes);
        std::memset(exchangeMemory_->host, 0, exchangeMemory_->bytes);
        handed_.clear();
    }

    std::optional<CallFigures> takeFigures() override {
        CallFigures taken = figures_;
        figures_ = {};
        return taken;
    }

    std::map<std::string, std::uint32_t> deepestStacks() const override { return deepest_; }

    std::optional<std::vector<FunctionCount>> takeProfile() override {
        if (!profiled_) {
            return std::nullopt;
        }
        return core_->takeProfile();
    }

  private:
    // The file's function symbols, and the veneer to the host's entry as one more.
    void profileByFunction() {
        std::vector<arm::Core::Function> functions;
        for (const elf::Image::Function& f : image_.functions) {
            functions.push_back({f.name, f.address, f.address + f.size});
        }
        if (image_.veneer_used) {
            functions.push_back(
                {"(veneer to tarvel_syscall)", image_.veneer, image_.read_only_end});
        }
        core_->profile(std::move(functions));
        profiled_ = true;
    }

    // Inside a range the call under way was handed (the record, its data area, the text).
    bool handedOver(std::uint32_t address, std::uint64_t length) const {
        for (const auto& [begin, end] : handed_) {
            if (address >= begin && address < end && end - address >= length) {
                return true;
            }
        }
        return false;
    }

    std::uint32_t call(const char* name, std::uint32_t entry,
                       const std::vector<std::uint32_t>& arguments) {
        arm::CallResult r = core_->call(name, entry, arguments);
        figures_.instructions += r.instructions;
        figures_.stack = std::max(figures_.stack, r.stack);
        ++figures_.calls;
        std::uint32_t& deepest = deepest_[name];
        deepest = std::max(deepest, r.stack);
        violations_.insert(violations_.end(), r.violations.begin(), r.violations.end());
        // A call that a fault ended answers as a refusal; the violation says what happened.
        return r.returned ? r.result : 0xFFFFFFFFu;
    }

    // The entry point in a slot of the plug-in's API table of 32-bit words; 0 when none.
    std::uint32_t slot(std::uint64_t apis, unsigned index) {
        const std::uint8_t* table = bytes(apis, 4 * (index + 1));
        return table == nullptr ? 0 : littleEndianWord(table, 4 * index);
    }

    elf::Image image_;
    Mapped imageMemory_, stackMemory_, exchangeMemory_;
    EmulatedSpace space_;
    Services& services_;
    Heap& heap_;
    HeapShown heapShown_;
    Violations& violations_;
    std::unique_ptr<arm::Core> core_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> handed_;  // [begin, end)
    CallFigures figures_;
    std::map<std::string, std::uint32_t> deepest_;
    bool profiled_ = false;
};

std::uint8_t* EmulatedSpace::bytes(std::uint64_t address, std::size_t length) {
    return plugin_.bytes(address, length);
}

}  // namespace

std::unique_ptr<LoadedPlugin> loadDeployableFile(const std::filesystem::path& file,
                                                 const std::vector<std::uint8_t>& bytes,
                                                 Services& services, Heap& heap,
                                                 Violations& violations, std::string* error,
                                                 bool profile) {
    std::string why;
    // Read and laid out first: its size is known and bounded before its memory is taken.
    const std::optional<elf::Layout> layout = elf::read(bytes, why);
    std::optional<elf::Image> image;
    if (layout) {
        image = elf::place(*layout, {at::Image, at::HostEntry}, why);
    }
    if (!image) {
        *error = file.string() + " is no plug-in for this host: " + why;
        return nullptr;
    }
    try {
        return std::make_unique<EmulatedPlugin>(std::move(*image), services, heap, violations,
                                                profile);
    } catch (const std::runtime_error& e) {
        // The host has not the memory or address space to run it: a start that failed.
        *error = file.string() + ": " + e.what();
        return nullptr;
    }
}

}  // namespace tarvel
