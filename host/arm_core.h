// An emulated ARM926 (ARMv5TE, ARM state) in the host's own process, to run the deployable
// plug-in file: a 32-bit address space of regions the host maps, one trap address where the
// plug-in's tarvel_syscall lands in the host, and per call the exact number of instructions the
// plug-in executed, its deepest stack use and every rule it broke on the way (an unaligned
// access, which the ARM926 does not fault on but rotates, and every fault, which ends the call).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader.h"

namespace tarvel::arm {

// Access rights of a region.
namespace rights {
constexpr unsigned Read = 1;
constexpr unsigned Write = 2;
constexpr unsigned Execute = 4;
}  // namespace rights

// What one call did.
struct CallResult {
    std::uint32_t result = 0;        // r0 on return
    bool returned = false;           // false: a fault ended the call (see faults)
    std::uint64_t instructions = 0;  // executed by the plug-in (the host's entry is not its)
    std::uint32_t stack = 0;         // deepest stack use, in bytes below the stack's top
    // One line each: unaligned accesses (the call goes on) and the fault that ended it.
    std::vector<std::string> violations;
};

class Core {
  public:
    // The host's service entry, and the address every call returns to, live in a small region
    // of the host's own at `host_page` that the plug-in may only execute. The stack is
    // [stack_top - stack_bytes, stack_top); below it lies unmapped memory.
    struct Layout {
        std::uint32_t host_page = 0x00001000u;
        std::uint32_t stack_top = 0x00F00000u;
        std::uint32_t stack_bytes = 32 * 1024;
        // A call that executes more instructions than this has lost its way.
        std::uint64_t instruction_limit = 200'000'000;
    };
    // The stack is the caller's `stack_memory` when given (it must outlive the core).
    explicit Core(const Layout& layout, std::uint8_t* stack_memory = nullptr);
    Core() : Core(Layout{}) {}
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The address tarvel_syscall must resolve to.
    std::uint32_t serviceEntry() const;
    const Layout& layout() const { return layout_; }

    // Maps [address, address + bytes) (page multiples) with `rights`, cleared. Memory the core
    // owns; it stays until the core goes.
    void map(std::uint32_t address, std::uint32_t bytes, unsigned rights);
    // Maps the caller's `memory` there instead; it must outlive the core.
    void map(std::uint32_t address, std::uint32_t bytes, unsigned rights, std::uint8_t* memory);
    // Adds [begin, end) to the plug-in's code. Every instruction the plug-in executes is
    // counted, against the limit too, and one fetched outside its code ends the call.
    void setCode(std::uint32_t begin, std::uint32_t end);
    // Inside mapped memory, the host can narrow what the plug-in may touch: an access to a
    // region marked guarded is allowed only where `allowed` says so (heap blocks handed out,
    // the record and its data area during a data-edit call).
    using Allowed = std::function<bool(std::uint32_t address, std::uint32_t bytes, bool write)>;
    void guard(std::uint32_t address, std::uint32_t bytes, Allowed allowed);

    // The host's side of memory: a view of `bytes` mapped bytes at `address`, or nullptr when
    // they are not all inside one mapped region.
    std::uint8_t* view(std::uint32_t address, std::uint32_t bytes);
    bool read(std::uint32_t address, void* out, std::uint32_t bytes);
    bool write(std::uint32_t address, const void* in, std::uint32_t bytes);

    // The host's service: called with the request block's address when the plug-in calls
    // tarvel_syscall; its answer is tarvel_syscall's result.
    using Service = std::function<std::int32_t(std::uint32_t request)>;
    void setService(Service service);

    // A profile by function, when asked for (it costs a look-up per instruction): every
    // instruction the plug-in executes is counted to the function it lies in (its self count)
    // and once to every function on the call chain down to it (their inclusive counts). A
    // function is on the chain from its first instruction until an instruction of a function
    // below it on the chain runs (a return, whichever instruction makes it). Instructions in
    // none of `functions` count to one named "(no function)".
    struct Function {
        std::string name;
        std::uint32_t begin = 0, end = 0;  // [begin, end)
    };
    void profile(std::vector<Function> functions);
    // The counts of the calls since the last take, functions that ran only; empty when not
    // profiling.
    using FunctionCount = tarvel::FunctionCount;
    std::vector<FunctionCount> takeProfile();

    // Calls the function at `entry` with up to four word arguments, on a fresh stack. `name`
    // names the entry point in the violations.
    CallResult call(const std::string& name, std::uint32_t entry,
                    const std::vector<std::uint32_t>& arguments);

  private:
    struct Impl;
    Layout layout_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel::arm
