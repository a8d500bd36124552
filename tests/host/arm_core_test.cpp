// The emulated ARM926: calls that return, the trap into the host's service, the exact
// instruction count, the stack's high-water mark, and every rule break reported with the entry
// point, the program counter and the address.
#ifdef TARVEL_HOST_EMULATION
#include "arm_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvel::arm::Core;
namespace rights = tarvel::arm::rights;

// Each region is 4096 bytes long and the bases lie 1 MiB apart, so running off the end of one
// meets unmapped memory and not its neighbour. The expected messages below spell these bases out
// in hex, so moving one means changing them too.
constexpr std::uint32_t Code = 0x00100000u;
constexpr std::uint32_t Data = 0x00200000u;
constexpr std::uint32_t Guarded = 0x00300000u;
constexpr std::uint32_t Constants = 0x00400000u;  // executable, but not the plug-in's code

// ARM encodings of the few instructions the cases need.
constexpr std::uint32_t BxLr = 0xE12FFF1Eu;
// The value fills the low eight bits of the encoding: MovR0(42) is 0xE3A0002A. The uint8_t
// parameter keeps a larger number from spilling into the rotation field above them.
constexpr std::uint32_t MovR0(std::uint8_t value) {
    return 0xE3A00000u | value;
}
constexpr std::uint32_t LdrR0FromR0 = 0xE5900000u;    // ldr r0, [r0]
constexpr std::uint32_t LdrhR0FromR0 = 0xE1D000B0u;   // ldrh r0, [r0]
constexpr std::uint32_t StrR0ToR1 = 0xE5810000u;      // str r0, [r1]
// The encoded immediate is 1 rotated right by 24 bits, which gives 256.
constexpr std::uint32_t SubSp256 = 0xE24DDC01u;       // sub sp, sp, #256
constexpr std::uint32_t StrR0ToSp = 0xE58D0000u;      // str r0, [sp]
constexpr std::uint32_t AddSp256 = 0xE28DDC01u;       // add sp, sp, #256
constexpr std::uint32_t PushLr = 0xE52DE004u;         // push {lr}
constexpr std::uint32_t BlxR1 = 0xE12FFF31u;          // blx r1
constexpr std::uint32_t PopPc = 0xE49DF004u;          // pop {pc}
constexpr std::uint32_t Undefined = 0xE7F000F0u;      // a permanently undefined encoding
// The offset of -2 words counts from a pc that reads 8 bytes ahead, so the branch lands on itself.
constexpr std::uint32_t Forever = 0xEAFFFFFEu;        // b .
// Loads into r2 so that the base in r1 survives and the same load can be repeated.
constexpr std::uint32_t LdrR2FromR1 = 0xE5912000u;    // ldr r2, [r1]
constexpr std::uint32_t StrbR0BelowSp = 0xE54D0001u;  // strb r0, [sp, #-1]

class ArmCore : public ::testing::Test {
  protected:
    // Code is read-only to the program, yet run() can fill it, because core.write does not ask for
    // the write right. Constants has the same rights as Code but stays outside the range given to
    // setCode, which separates a jump to non-executable memory from execution outside the
    // plug-in's code.
    ArmCore() : core(layout()) {
        core.map(Code, 4096, rights::Read | rights::Execute);
        core.map(Data, 4096, rights::Read | rights::Write);
        core.map(Guarded, 4096, rights::Read | rights::Write);
        core.map(Constants, 4096, rights::Read | rights::Execute);
        // True lets the access through. It must lie wholly within bytes 16 to 31: four bytes at
        // +28 end at +32 and pass, four at +32 do not. The region is mapped readable and writable,
        // so a refusal here comes from the guard alone.
        core.guard(Guarded, 4096, [](std::uint32_t at, std::uint32_t bytes, bool) {
            return at >= Guarded + 16 && at + bytes <= Guarded + 32;
        });
        core.setCode(Code, Code + 4096);
    }
    // Only the instruction limit departs from the defaults, so the Layout{}.host_page used in the
    // fault cases is this core's page as well.
    static Core::Layout layout() {
        Core::Layout l;
        l.instruction_limit = 1000;
        return l;
    }
    tarvel::arm::CallResult run(const std::vector<std::uint32_t>& program,
                                const std::vector<std::uint32_t>& arguments = {}) {
        // Instruction i sits at Code + 4 * i, which is the pc the messages show. Words of an
        // earlier, longer program stay in memory behind a shorter one, so a program has to end by
        // itself. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(core.write(Code, program.data(), 4 * program.size()));
        // The arguments arrive in r0 and r1 in this order, and "Entry" is the name that opens the
        // violation lines.
        return core.call("Entry", Code, arguments);
    }
    Core core;
};

TEST_F(ArmCore, ReturnsTheResultAndCountsEveryInstruction) {
    const auto r = run({MovR0(42), BxLr});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.result, 42u);
    EXPECT_EQ(r.instructions, 2u);
    EXPECT_TRUE(r.violations.empty());
}

TEST_F(ArmCore, ServiceEntryTrapsIntoTheHost) {
    std::vector<std::uint32_t> requests;
    core.setService([&](std::uint32_t request) {
        requests.push_back(request);
        return static_cast<std::int32_t>(request + 1);
    });
    // r0 carries the request 41 and r1 the trap's address. BLX overwrites lr, so the return
    // address is pushed first; the handler's 42 comes back in r0 and is still there when the pop
    // returns.
    const auto r = run({PushLr, BlxR1, PopPc}, {41, core.serviceEntry()});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.result, 42u);
    EXPECT_EQ(requests, std::vector<std::uint32_t>{41});
    EXPECT_EQ(r.instructions, 3u);  // the host's own instructions are not the plug-in's
    EXPECT_EQ(r.stack, 4u);         // the pushed link register
}

TEST_F(ArmCore, StackHighWaterMarkIsTheDeepestAccess) {
    const auto r = run({SubSp256, StrR0ToSp, AddSp256, BxLr});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(r.stack, 256u);
    // sp never moves in this program, so the mark follows the addresses accessed and not the
    // register.
    EXPECT_EQ(run({StrbR0BelowSp, BxLr}).stack, 1u);  // the lowest byte used counts
    EXPECT_EQ(run({MovR0(1), BxLr}).stack, 0u);       // each call measures afresh
}

TEST_F(ArmCore, ACallOfExactlyTheLimitReturns) {
    // The limit is 1000: 999 moves and the return are 1000 instructions, one more is a fault.
    std::vector<std::uint32_t> program(999, MovR0(1));
    program.push_back(BxLr);
    const auto atLimit = run(program);
    EXPECT_TRUE(atLimit.returned) << ::testing::PrintToString(atLimit.violations);
    EXPECT_EQ(atLimit.instructions, 1000u);
    // The extra move pushes the return to index 1000, at Code + 4000 = 0x100fa0. The pc in the
    // message is therefore that of the next instruction, the one the limit kept from running.
    program.insert(program.begin(), MovR0(1));
    const auto over = run(program);
    EXPECT_FALSE(over.returned);
    ASSERT_EQ(over.violations.size(), 1u);
    EXPECT_EQ(over.violations[0], "Entry: still running after 1000 instructions (pc 0x100fa0)");
}

TEST_F(ArmCore, TheHostsAccessesStayInsideOneRegion) {
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(core.write(Data + 4092, bytes, 4));
    EXPECT_TRUE(core.read(Data + 4092, bytes, 4));
    EXPECT_NE(core.view(Data + 4092, 4), nullptr);
    // At +4093 three of the four bytes would still fit and at +4096 none; a partial fit is refused
    // like a complete miss.
    for (const std::uint32_t past : {Data + 4093, Data + 4095, Data + 4096}) {
        SCOPED_TRACE(past);
        EXPECT_FALSE(core.write(past, bytes, 4));
        EXPECT_FALSE(core.read(past, bytes, 4));
        EXPECT_EQ(core.view(past, 4), nullptr);
    }
    // Here only the first byte falls outside, on the low side of the region.
    EXPECT_EQ(core.view(Data - 1, 4), nullptr);
}

TEST_F(ArmCore, UnalignedAccessesAreReportedAndTheCallGoesOn) {
    struct Case {
        const char* what;
        std::uint32_t load;
        std::uint32_t address;
        const char* expected;  // empty: aligned, nothing to report
    };
    // A word needs a multiple of 4 and a half-word a multiple of 2, so Data + 2 is reported for
    // ldr and accepted for ldrh.
    const Case cases[] = {
        {"word at +1", LdrR0FromR0, Data + 1,
         "Entry: unaligned 4-byte read at 0x200001 (pc 0x100000)"},
        {"word at +2", LdrR0FromR0, Data + 2,
         "Entry: unaligned 4-byte read at 0x200002 (pc 0x100000)"},
        {"half-word at +1", LdrhR0FromR0, Data + 1,
         "Entry: unaligned 2-byte read at 0x200001 (pc 0x100000)"},
        {"aligned word", LdrR0FromR0, Data + 4, ""},
        {"aligned half-word", LdrhR0FromR0, Data + 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run({c.load, BxLr}, {c.address});
        EXPECT_TRUE(r.returned);
        if (*c.expected == '\0') {
            EXPECT_TRUE(r.violations.empty());
        } else {
            ASSERT_EQ(r.violations.size(), 1u);
            EXPECT_EQ(r.violations[0], c.expected);
        }
    }
}

TEST_F(ArmCore, EightUnalignedAccessesAreReportedThenOneLineForTheRest) {
    std::vector<std::uint32_t> program(10, LdrR2FromR1);
    program.push_back(BxLr);
    const auto r = run(program, {0, Data + 1});
    EXPECT_TRUE(r.returned);
    ASSERT_EQ(r.violations.size(), 9u) << ::testing::PrintToString(r.violations);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r.violations[i], "Entry: unaligned 4-byte read at 0x200001 (pc 0x" +
                                       (std::stringstream() << std::hex << Code + 4 * i).str() +
                                       ")");
    }
    EXPECT_EQ(r.violations[8], "Entry: more unaligned accesses");
    // Counted per call: the next call's one unaligned access is reported as the first.
    const auto next = run({LdrR2FromR1, BxLr}, {0, Data + 1});
    EXPECT_EQ(next.violations,
              std::vector<std::string>{"Entry: unaligned 4-byte read at 0x200001 (pc 0x100000)"});
}

TEST_F(ArmCore, FaultsEndTheCallNamingEntryPcAndAddress) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> program;
        std::vector<std::uint32_t> arguments;
        const char* expected;
    };
    // For a bad data access the pc is that of the load or store: 0x100004 behind a leading move,
    // 0x100000 without one. For a bad jump it is already the target. Code + 8 is the program's own
    // third word, and the host's page counts as mapped but unreadable, hence the different wording
    // from the unmapped case.
    const Case cases[] = {
        {"write to unmapped memory",
         {MovR0(0), StrR0ToR1, BxLr},
         {0, 0x50000000u},
         "Entry: write to unmapped 0x50000000 (4 bytes) (pc 0x100004)"},
        {"write into its own code",
         {MovR0(0), StrR0ToR1, BxLr},
         {0, Code + 8},
         "Entry: write to read-only 0x100008 (4 bytes) (pc 0x100004)"},
        {"read of the host's entry",
         {LdrR0FromR0, BxLr},
         {tarvel::arm::Core::Layout{}.host_page},
         "Entry: read of unreadable 0x1000 (4 bytes) (pc 0x100000)"},
        {"outside what the host gave",
         {StrR0ToR1, BxLr},
         {0, Guarded + 32},
         "Entry: write to 0x300020 (4 bytes), outside the memory the host gave (pc 0x100000)"},
        {"the first byte of a guarded region",
         {StrR0ToR1, BxLr},
         {0, Guarded},
         "Entry: write to 0x300000 (4 bytes), outside the memory the host gave (pc 0x100000)"},
        {"undefined instruction",
         {MovR0(0), Undefined, BxLr},
         {},
         "Entry: undefined instruction (pc 0x100004)"},
        {"jump into data",
         {0xE12FFF10u /* bx r0 */},
         {Data},
         "Entry: jump to non-executable 0x200000 (4 bytes) (pc 0x200000)"},
        {"runs away", {Forever}, {}, "Entry: still running after 1000 instructions (pc 0x100000)"},
        {"executes outside its code",
         {0xE12FFF10u /* bx r0 */},
         {Constants},
         "Entry: executing outside its code (pc 0x400000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run(c.program, c.arguments);
        EXPECT_FALSE(r.returned);
        // Has to stop the test on an empty list, since back() on it would be undefined.
        ASSERT_FALSE(r.violations.empty());
        EXPECT_EQ(r.violations.back(), c.expected);
        // The core is usable again after a fault.
        EXPECT_TRUE(run({MovR0(7), BxLr}).returned);
    }
    // The lowest address the guard accepts, the counterpart of the two refused stores above.
    const auto inside = run({StrR0ToR1, BxLr}, {0, Guarded + 16});
    EXPECT_TRUE(inside.returned) << inside.violations.front();
}

// A profile by function: a caller, a callee called twice, a stub outside every function; then
// a function that calls itself.
TEST_F(ArmCore, ProfileCountsEachFunctionSelfAndInclusive) {
    core.profile({{"caller", Code, Code + 0x14}, {"callee", Code + 0x20, Code + 0x28}});
    const auto r =
        run({PushLr, 0xEB000005u /* bl callee */, 0xEB000004u /* bl callee */,
             0xEB000001u /* bl stub */, PopPc, Undefined, MovR0(2), BxLr, MovR0(1), BxLr});
    ASSERT_TRUE(r.returned) << ::testing::PrintToString(r.violations);
    EXPECT_EQ(r.instructions, 11u);
    struct Expected {
        const char* name;
        std::uint64_t self, inclusive, calls;
    };
    const auto check = [](const std::vector<Core::FunctionCount>& counts,
                          const std::vector<Expected>& expected) {
        ASSERT_EQ(counts.size(), expected.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(counts[i].name, expected[i].name);
            EXPECT_EQ(counts[i].self, expected[i].self);
            EXPECT_EQ(counts[i].inclusive, expected[i].inclusive);
            EXPECT_EQ(counts[i].calls, expected[i].calls);
        }
    };
    check(core.takeProfile(),
          {{"caller", 5, 11, 1}, {"callee", 4, 4, 2}, {"(no function)", 2, 2, 0}});
    EXPECT_TRUE(core.takeProfile().empty());  // taken: counted afresh

    // f(n): n == 0 returns, else f(n - 1); f(3) runs four frames deep.
    core.profile({{"f", Code, Code + 0x18}});
    const auto deep = run({0xE3500000u /* cmp r0, #0 */, 0x012FFF1Eu /* bxeq lr */, PushLr,
                           0xE2400001u /* sub r0, r0, #1 */, 0xEBFFFFFAu /* bl f */, PopPc},
                          {3});
    ASSERT_TRUE(deep.returned) << ::testing::PrintToString(deep.violations);
    EXPECT_EQ(deep.instructions, 20u);
    check(core.takeProfile(), {{"f", 20, 20, 4}});
}

}  // namespace
#endif
