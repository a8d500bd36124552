// The emulated ARM926 on unicorn: regions backed by the host's memory, hooks that count the
// plug-in's instructions, follow its stack, and stop it at the first fault.
#include "arm_core.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tarvel::arm {
namespace {

// Regions are mapped in multiples of this size, and the host's own entry page is exactly one of
// them, which is how onCode tells the host's instructions from the plug-in's.
constexpr std::uint32_t Page = 4096;
// bx lr: the host's entry returns to its caller once the service has answered.
constexpr std::uint32_t ReturnToCaller = 0xE12FFF1Eu;
// Kept apart from the service entry at offset 0, so that returning from a call does not run the
// service hook. With the default layout a call returns to 0x1000 + 0x100 = 0x1100.
constexpr std::uint32_t ReturnOffset = 0x100;  // where every call returns to, in the host page
// Supervisor mode, interrupts masked, ARM state: how the host calls its plug-ins.
constexpr std::uint32_t CallerMode = 0xD3;
// Unaligned accesses reported per call; one more says that there were more.
constexpr std::size_t MaxUnalignedReports = 8;

// Unicorn reserves address space for the code it translates when the core starts, and ends the
// whole process when it cannot. A library that takes the size from its caller is given a small
// one; an older one takes 1 GiB by itself. That reservation (and room for the library's other
// start-up memory) is tried first, so that a host whose address space is limited refuses to
// start the core and says why.
#ifdef uc_ctl_set_tcg_buffer_size
constexpr std::size_t TranslatorBytes = std::size_t{32} << 20;
#else
constexpr std::size_t TranslatorBytes = std::size_t{1} << 30;
#endif
constexpr std::size_t StartBytes = std::size_t{8} << 20;

// Maps the range without access rights or reserved storage and gives it back at once, so the trial
// costs address space for a moment but no memory. With the 32 MiB buffer it asks for 32 + 8 = 40
// MiB.
void reserveTranslator() {
    const std::size_t bytes = TranslatorBytes + StartBytes;
    void* reserved =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
        throw std::runtime_error("the emulated ARM926 cannot start: it needs " +
                                 std::to_string(bytes >> 20) +
                                 " MiB of address space for the code it translates, more than "
                                 "the process's address-space limit leaves");
    }
    ::munmap(reserved, bytes);
}

std::string hex(std::uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

void check(uc_err error, const char* what) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(std::string("tarvel host: emulated core: ") + what + ": " +
                                 uc_strerror(error));
    }
}

const char* exceptionName(std::uint32_t number) {
    switch (number) {
        case 1:
            return "undefined instruction";
        case 2:
            return "software interrupt";
        case 3:
            return "prefetch abort";
        case 4:
            return "data abort";
        case 7:
            return "breakpoint";
        default:
            return "processor exception";
    }
}

// The profile's counts by function, with the call chain followed instruction by instruction.
class Profile {
  public:
    // Sorting by start address is what lets find search by halves. The extra entry goes on after
    // the sort so that it stays last, and its empty range contains no address; counts_ runs
    // parallel to functions_ by index.
    explicit Profile(std::vector<Core::Function> functions) : functions_(std::move(functions)) {
        std::sort(functions_.begin(), functions_.end(),
                  [](const auto& a, const auto& b) { return a.begin < b.begin; });
        functions_.push_back({"(no function)", 0, 0});
        counts_.resize(functions_.size());
    }

    // Called for each counted instruction, before it executes. With A at [0x100, 0x200) and B at
    // [0x200, 0x300), the steps 0x100, 0x200, 0x104 enter A, enter B on top of it, then leave B
    // because A is already on the chain.
    void step(std::uint32_t at) {
        // The innermost function is tried first, which spares the search while execution stays
        // inside it.
        const std::size_t f =
            frames_.empty() || !inside(frames_.back(), at) ? find(at) : frames_.back();
        // Reaching a first instruction counts as a call even from within the same function, which
        // is how recursion gets its own frame. The "(no function)" entry begins at 0 and must be
        // kept out, or an instruction at address 0 would count as a call of it.
        if (at == functions_[f].begin && f != outside()) {
            ++counts_[f].calls;
            enter(f);
        } else if (frames_.empty() || frames_.back() != f) {
            // Back to a caller when it is on the chain; else a jump into the middle of another
            // function, which then stands on the chain as if called.
            const auto caller = std::find(frames_.rbegin(), frames_.rend(), f);
            // The search runs from the innermost frame outwards, so a return goes to the nearest
            // activation of the caller. Several frames can go at once, as when a function reached
            // by a plain jump returns straight to an outer caller.
            if (caller != frames_.rend()) {
                while (frames_.back() != f) {
                    leave();
                }
            } else {
                enter(f);
            }
        }
        // Counted after the chain has been updated, so an instruction belongs to the function it
        // enters and not to the one just left. A function entered at 10 that runs three
        // instructions is left at 13 and gets 3.
        ++counted_;
        ++counts_[f].self;
    }

    // The call has ended: every function on the chain has returned.
    void endCall() {
        // Inclusive counts are added in leave, so frames still standing after a return or a fault
        // must be taken off here, or their share would be missing and the next call would start on
        // a stale chain.
        while (!frames_.empty()) {
            leave();
        }
    }

    // To be used between calls, when the chain is empty: clearing the counts also clears onChain,
    // which leave relies on for frames still standing. The running total counted_ is not reset, as
    // only differences of it are used.
    std::vector<Core::FunctionCount> take() {
        std::vector<Core::FunctionCount> out;
        for (std::size_t i = 0; i < functions_.size(); ++i) {
            if (counts_[i].self != 0 || counts_[i].inclusive != 0) {
                out.push_back(
                    {functions_[i].name, counts_[i].self, counts_[i].inclusive, counts_[i].calls});
            }
            counts_[i] = Counts{};
        }
        return out;
    }

  private:
    // A chain deeper than this is a loop through a function's first instruction, not calls.
    static constexpr std::size_t MaxChain = 4096;
    struct Counts {
        std::uint64_t self = 0, inclusive = 0, calls = 0;
        std::uint64_t entered = 0;  // `counted_` when it last came on the chain
        std::uint32_t onChain = 0;  // its frames on the chain (recursion)
    };

    std::size_t outside() const { return functions_.size() - 1; }
    bool inside(std::size_t f, std::uint32_t at) const {
        return at >= functions_[f].begin && at < functions_[f].end;
    }
    // Finds the last function that starts at or before the address, then checks its end, because
    // there may be gaps. With [0x100, 0x140) and [0x200, 0x240), address 0x150 lands on the first,
    // lies past its end and goes to "(no function)".
    std::size_t find(std::uint32_t at) const {
        auto after = std::upper_bound(functions_.begin(), functions_.end() - 1, at,
                                      [](std::uint32_t a, const auto& f) { return a < f.begin; });
        if (after == functions_.begin()) {
            return outside();
        }
        const auto f = static_cast<std::size_t>(after - functions_.begin()) - 1;
        return inside(f, at) ? f : outside();
    }
    void enter(std::size_t f) {
        // At full depth the innermost frame makes room for the new one, so the chain stops growing
        // while the outer callers keep their places.
        if (frames_.size() == MaxChain) {
            leave();
        }
        frames_.push_back(f);
        // Only the outermost frame of a recursive function notes its start, and leave adds the
        // span when that frame goes. Entered at 100 and again at 120, left at 150 and 160, it gets
        // 60 and not 60 + 30.
        if (counts_[f].onChain++ == 0) {
            counts_[f].entered = counted_;
        }
    }
    void leave() {
        Counts& c = counts_[frames_.back()];
        frames_.pop_back();
        if (--c.onChain == 0) {
            c.inclusive += counted_ - c.entered;
        }
    }

    std::vector<Core::Function> functions_;  // by address; the last is "(no function)"
    std::vector<Counts> counts_;
    std::vector<std::size_t> frames_;  // the call chain, innermost last
    std::uint64_t counted_ = 0;
};

}  // namespace

// The hooks receive a pointer to this object as their user data, so its address must not change
// while the engine lives; Core holds it through a pointer and cannot be copied.
struct Core::Impl {
    uc_engine* uc = nullptr;
    Layout layout;
    struct Region {
        std::uint32_t size;
        std::uint8_t* memory;
    };
    std::vector<std::unique_ptr<std::uint8_t[]>> owned;
    // Ordered by start so that view can find the region that may contain an address with one
    // look-up.
    std::map<std::uint32_t, Region> regions;  // by start address
    struct Guarded {
        std::uint32_t begin, end;
        Allowed allowed;
    };
    std::vector<Guarded> guarded;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> code;  // [begin, end)
    Service service;
    std::vector<uc_hook> hooks;
    std::unique_ptr<Profile> profile;  // when asked for

    // The call under way.
    std::string entry;
    std::uint64_t instructions = 0;
    // Lowest stack address touched so far. It starts at the stack's top, so a call that never
    // touches the stack reports a use of 0.
    std::uint32_t lowestStack = 0;
    std::vector<std::string> violations;
    std::size_t unaligned = 0;
    bool faulted = false;

    std::uint32_t pc() {
        std::uint32_t value = 0;
        uc_reg_read(uc, UC_ARM_REG_PC, &value);
        return value;
    }

    // Records the first fault of a call and ends the emulation; a later one asks for the stop
    // again but adds no line, so the report names the cause and not what followed from it.
    void fault(const std::string& what) {
        if (!faulted) {
            faulted = true;
            violations.push_back(entry + ": " + what + " (pc " + hex(pc()) + ")");
        }
        uc_emu_stop(uc);
    }

    bool inCode(std::uint32_t address) const {
        return std::any_of(code.begin(), code.end(), [&](const auto& range) {
            return address >= range.first && address < range.second;
        });
    }

    // Every instruction fetched: the host's entry is the host's, the rest is the plug-in's.
    static void onCode(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const auto at = static_cast<std::uint32_t>(address);
        // One unsigned comparison covers both ends of the page: an address below it wraps round to
        // a large number, as 0x0FFC - 0x1000 gives 0xFFFFFFFC.
        if (at - impl->layout.host_page < Page) {
            return;
        }
        // The code check comes first, so an instruction outside the code is neither counted nor
        // profiled. A call may execute exactly the limit; the next instruction faults.
        if (!impl->inCode(at)) {
            impl->fault("executing outside its code");
        } else if (++impl->instructions > impl->layout.instruction_limit) {
            impl->fault("still running after " + std::to_string(impl->layout.instruction_limit) +
                        " instructions");
        } else if (impl->profile) {
            impl->profile->step(at);
        }
    }

    // Runs before the instruction at the service entry executes. The answer is put in r0 here, and
    // the bx lr stored at that address then takes the plug-in back to its caller.
    static void onService(uc_engine* uc, std::uint64_t, std::uint32_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        // A call that has already faulted is being stopped, so it must not cause any more work in
        // the host.
        if (impl->faulted) {
            return;
        }
        std::uint32_t request = 0;
        uc_reg_read(uc, UC_ARM_REG_R0, &request);
        // The plug-in sees -1 when no service has been set.
        std::int32_t answer = -1;
        if (impl->service) {
            answer = impl->service(request);
        }
        std::uint32_t r0 = static_cast<std::uint32_t>(answer);
        uc_reg_write(uc, UC_ARM_REG_R0, &r0);
    }

    static void onAccess(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                         std::int64_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const bool write = type == UC_MEM_WRITE;
        const auto at = static_cast<std::uint32_t>(address);
        const auto bytes = static_cast<std::uint32_t>(size);
        // Halfwords and words must lie on a multiple of their size: at an address ending in 6 a
        // 2-byte access passes and a 4-byte one is reported.
        if ((bytes == 2 || bytes == 4) && at % bytes != 0) {
            // The first eight get a line each, the ninth adds the line saying there were more, and
            // later ones are merely counted, so a loop cannot flood the report.
            if (impl->unaligned < MaxUnalignedReports) {
                impl->violations.push_back(impl->entry + ": unaligned " + std::to_string(bytes) +
                                           "-byte " + (write ? "write" : "read") + " at " +
                                           hex(at) + " (pc " + hex(impl->pc()) + ")");
            } else if (impl->unaligned == MaxUnalignedReports) {
                impl->violations.push_back(impl->entry + ": more unaligned accesses");
            }
            ++impl->unaligned;
        }
        const std::uint32_t stackBottom = impl->layout.stack_top - impl->layout.stack_bytes;
        // Reads and writes both count towards the depth. Stack accesses return here, so guards are
        // not consulted for them.
        if (at >= stackBottom && at < impl->layout.stack_top) {
            impl->lowestStack = std::min(impl->lowestStack, at);
            return;
        }
        // The first byte decides which guards apply, and the predicate gets the size to judge the
        // rest. Where guards overlap, every one containing that byte must agree.
        for (const Guarded& g : impl->guarded) {
            if (at >= g.begin && at < g.end && !g.allowed(at, bytes, write)) {
                impl->fault(std::string(write ? "write to " : "read of ") + hex(at) + " (" +
                            std::to_string(bytes) + " bytes), outside the memory the host gave");
                return;
            }
        }
    }

    static bool onInvalid(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const char* what = "access to";
        switch (type) {
            case UC_MEM_READ_UNMAPPED:
                what = "read of unmapped";
                break;
            case UC_MEM_WRITE_UNMAPPED:
                what = "write to unmapped";
                break;
            case UC_MEM_FETCH_UNMAPPED:
                what = "jump to unmapped";
                break;
            case UC_MEM_WRITE_PROT:
                what = "write to read-only";
                break;
            case UC_MEM_READ_PROT:
                what = "read of unreadable";
                break;
            case UC_MEM_FETCH_PROT:
                what = "jump to non-executable";
                break;
            default:
                break;
        }
        impl->fault(std::string(what) + " " + hex(address) + " (" + std::to_string(size) +
                    " bytes)");
        // False tells unicorn that the access was not repaired, so emulation ends with an error.
        // By then the fault is recorded, and call adds no second line for it.
        return false;
    }

    static void onException(uc_engine*, std::uint32_t number, void* self) {
        static_cast<Impl*>(self)->fault(exceptionName(number));
    }

    static bool onInvalidInstruction(uc_engine*, void* self) {
        static_cast<Impl*>(self)->fault("undefined instruction");
        return false;
    }
};

Core::Core(const Layout& layout, std::uint8_t* stackMemory)
    : layout_(layout), impl_(std::make_unique<Impl>()) {
    Impl& c = *impl_;
    c.layout = layout;
    reserveTranslator();
    check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &c.uc), "cannot open");
#ifdef uc_ctl_set_tcg_buffer_size
    check(uc_ctl_set_tcg_buffer_size(c.uc, static_cast<std::uint32_t>(TranslatorBytes)),
          "cannot size the translator");
#endif
    // The model has to be chosen before the first mapping, because unicorn builds the processor on
    // first use and accepts no other model afterwards.
    check(uc_ctl_set_cpu_model(c.uc, UC_CPU_ARM_926), "no ARM926 model");
    map(layout.host_page, Page, rights::Execute);
    write(layout.host_page, &ReturnToCaller, 4);
    write(layout.host_page + ReturnOffset, &ReturnToCaller, 4);
    if (stackMemory != nullptr) {
        map(layout.stack_top - layout.stack_bytes, layout.stack_bytes, rights::Read | rights::Write,
            stackMemory);
    } else {
        map(layout.stack_top - layout.stack_bytes, layout.stack_bytes,
            rights::Read | rights::Write);
    }

    // A range whose begin is above its end, such as 1 to 0, is unicorn's way of saying every
    // address; the service hook instead gives the same address twice to cover just that one.
    auto add = [&](int type, void* callback, std::uint64_t begin, std::uint64_t end) {
        uc_hook hook{};
        check(uc_hook_add(c.uc, &hook, type, callback, &c, begin, end), "cannot hook");
        c.hooks.push_back(hook);
    };
    add(UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::onService), layout.host_page,
        layout.host_page);
    add(UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::onCode), 1, 0);
    add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Impl::onAccess), 1, 0);
    add(UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Impl::onInvalid), 1, 0);
    add(UC_HOOK_INTR, reinterpret_cast<void*>(&Impl::onException), 1, 0);
    add(UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Impl::onInvalidInstruction), 1, 0);
}

// The engine is closed before impl_ is destroyed, so the region memory and the hooks' user data
// are still there while it shuts down.
Core::~Core() {
    if (impl_->uc != nullptr) {
        uc_close(impl_->uc);
    }
}

std::uint32_t Core::serviceEntry() const {
    return layout_.host_page;
}

void Core::map(std::uint32_t address, std::uint32_t bytes, unsigned access) {
    auto memory = std::make_unique<std::uint8_t[]>(bytes);  // value-initialised: cleared
    // The engine keeps this raw pointer. Moving the owner into the list afterwards does not move
    // the bytes, and if mapping throws, the local owner frees them.
    map(address, bytes, access, memory.get());
    impl_->owned.push_back(std::move(memory));
}

void Core::map(std::uint32_t address, std::uint32_t bytes, unsigned access, std::uint8_t* memory) {
    if (address % Page != 0 || bytes % Page != 0 || bytes == 0) {
        throw std::invalid_argument("tarvel host: emulated core: regions are whole pages");
    }
    Impl::Region region{bytes, memory};
    std::uint32_t perms = 0;
    perms |= (access & rights::Read) != 0 ? UC_PROT_READ : 0;
    perms |= (access & rights::Write) != 0 ? UC_PROT_WRITE : 0;
    perms |= (access & rights::Execute) != 0 ? UC_PROT_EXEC : 0;
    // The engine works directly on the given bytes, so host and plug-in see each other's writes
    // without copying. Unicorn refuses a range that overlaps a mapped one, and the region is
    // recorded after that check, so view never meets overlapping regions.
    check(uc_mem_map_ptr(impl_->uc, address, bytes, perms, region.memory), "cannot map a region");
    impl_->regions.emplace(address, std::move(region));
}

void Core::setCode(std::uint32_t begin, std::uint32_t end) {
    impl_->code.emplace_back(begin, end);
}

void Core::guard(std::uint32_t address, std::uint32_t bytes, Allowed allowed) {
    impl_->guarded.push_back({address, address + bytes, std::move(allowed)});
}

// Ignores access rights and guards, which bind the plug-in alone. A range that runs from one
// region into the next gives nullptr even when they adjoin, as their host memory is separate.
std::uint8_t* Core::view(std::uint32_t address, std::uint32_t bytes) {
    auto region = impl_->regions.upper_bound(address);
    if (region == impl_->regions.begin()) {
        return nullptr;
    }
    --region;
    const std::uint32_t offset = address - region->first;
    // Compares against the bytes remaining, since address + bytes could wrap. In a region of
    // 0x1000 bytes, offset 0xF00 leaves 0x100, so a request for 0x200 is refused.
    if (offset > region->second.size || region->second.size - offset < bytes) {
        return nullptr;
    }
    return region->second.memory + offset;
}

bool Core::read(std::uint32_t address, void* out, std::uint32_t bytes) {
    const std::uint8_t* from = view(address, bytes);
    if (from == nullptr) {
        return false;
    }
    std::memcpy(out, from, bytes);
    return true;
}

// Copies all the bytes or none. Code that may already have run must be changed through here and
// not through a pointer from view, which leaves the old translation in use.
bool Core::write(std::uint32_t address, const void* in, std::uint32_t bytes) {
    std::uint8_t* to = view(address, bytes);
    if (to == nullptr) {
        return false;
    }
    std::memcpy(to, in, bytes);
    // Code the core has translated must be translated again once the host rewrites it.
    uc_ctl_remove_cache(impl_->uc, address, std::uint64_t{address} + bytes);
    return true;
}

void Core::profile(std::vector<Function> functions) {
    impl_->profile = std::make_unique<Profile>(std::move(functions));
}

std::vector<Core::FunctionCount> Core::takeProfile() {
    return impl_->profile ? impl_->profile->take() : std::vector<FunctionCount>{};
}

void Core::setService(Service service) {
    impl_->service = std::move(service);
}

CallResult Core::call(const std::string& name, std::uint32_t entry,
                      const std::vector<std::uint32_t>& arguments) {
    Impl& c = *impl_;
    c.entry = name;
    // The per-call records start afresh, while mapped memory, the service and the profile's counts
    // carry over from call to call.
    c.instructions = 0;
    c.lowestStack = layout_.stack_top;
    c.violations.clear();
    c.unaligned = 0;
    c.faulted = false;

    const int argumentRegisters[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
    for (std::size_t i = 0; i < 4; ++i) {
        // Missing arguments are passed as 0, so no value from an earlier call shows through;
        // arguments past the fourth are ignored.
        std::uint32_t value = i < arguments.size() ? arguments[i] : 0;
        uc_reg_write(c.uc, argumentRegisters[i], &value);
    }
    std::uint32_t mode = CallerMode;
    // The mode must be set before sp and lr, because the ARM keeps separate copies of both for
    // each mode and the writes below would otherwise reach another mode's registers.
    uc_reg_write(c.uc, UC_ARM_REG_CPSR, &mode);
    std::uint32_t sp = layout_.stack_top;
    uc_reg_write(c.uc, UC_ARM_REG_SP, &sp);
    const std::uint32_t back = layout_.host_page + ReturnOffset;
    uc_reg_write(c.uc, UC_ARM_REG_LR, &back);

    // Runs until the return address is reached. The two zeros set no time and no instruction limit
    // in unicorn, so onCode's count is what ends an endless loop.
    const uc_err error = uc_emu_start(c.uc, entry, back, 0, 0);
    CallResult result;
    // Covers errors that no hook has explained; a fault recorded by a hook is more exact and is
    // kept.
    if (error != UC_ERR_OK && !c.faulted) {
        c.fault(std::string("stopped: ") + uc_strerror(error));
    }
    // The engine can also stop without an error, and the call counts as returned only when the
    // program counter stands at the return address.
    if (!c.faulted && c.pc() != back) {
        c.fault("stopped before returning");
    }
    if (c.profile) {
        c.profile->endCall();
    }
    // Read after a fault as well, when r0 holds whatever was left in it, so callers must look at
    // `returned` before using the result.
    uc_reg_read(c.uc, UC_ARM_REG_R0, &result.result);
    result.returned = !c.faulted;
    result.instructions = c.instructions;
    // With the stack's top at 0x00F00000 and the lowest access at 0x00EFFFF0, this gives 16 bytes.
    result.stack = layout_.stack_top - c.lowestStack;
    result.violations = std::move(c.violations);
    c.violations.clear();
    return result;
}

}  // namespace tarvel::arm
