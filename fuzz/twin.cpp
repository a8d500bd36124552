// Fuzz target: the native plug-in against the deployable file on the emulated ARM926. The first
// byte picks the layout of the rest (a data-edit case, a programming sequence or start-up file
// bytes, as the other targets read them); both sides run it and every step must give the same
// result, record, console, beeps and files, with no host rule broken on either side. It finds
// what no corpus holds: behaviour that depends on the compiler, the C library or the
// instruction set.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/linked_plugin.h"
#include "support/twin_cases.h"
#include "target_host.h"

namespace {

// The emulator's translation cache only grows while its engine lives (to 1 GiB before it is
// flushed): a twin made afresh after this many inputs keeps a long run's memory to what those
// inputs translate.
constexpr unsigned InputsPerTwin = 2000;

support::Twin& freshTwin() {
    static std::unique_ptr<support::Twin> twin;
    static unsigned inputs = 0;
    if (twin == nullptr || ++inputs == InputsPerTwin) {
        inputs = 0;
        twin.reset();
        // The native side is the linked plug-in; each start puts its state back as loading
        // does.
        twin = std::make_unique<support::Twin>(
            VELL_DEPLOYABLE_PLUGIN,
            [](tarvel::Host& host) {
                support::startLinkedPlugin(host);
                return true;
            },
            std::nullopt);
    }
    return *twin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    support::Twin& twin = freshTwin();
    if (size == 0) {
        return 0;
    }
    switch (data[0] % 3) {
        case 0:
            support::twinEditCase(twin, data + 1, size - 1);
            break;
        case 1:
            support::twinProgrammingCase(twin, data + 1, size - 1);
            break;
        default:
            support::twinStartupCase(twin, data + 1, size - 1);
            break;
    }
    FUZZ_CHECK(twin.difference().empty(), twin.difference());
    return 0;
}
