// Console, beeper and registration.
#include "devices.h"

#include <algorithm>

namespace tarvel {
namespace {

// Takes in what the plug-in sends to the console, the beeper and the registration service, and
// keeps it until the host asks for it. Each service first fetches its bytes through the request
// and refuses when there are none, leaving the stored state alone. takeConsole and takeBeeps hand
// over what has gathered and start afresh. Beeps are stored as names: two known sequences get a
// word, others their numbers, such as "1,2,3,4,5,6".
std::string beepName(const std::uint32_t* words) {
    if (std::equal(words, words + BeepWordCount, ErrorBeep.words)) {
        return "error";
    }
    if (std::equal(words, words + BeepWordCount, MenuDifferentBeep.words)) {
        return "menu";
    }
    std::string name;
    for (std::uint32_t i = 0; i < BeepWordCount; ++i) {
        name += (i == 0 ? "" : ",") + std::to_string(words[i]);
    }
    return name;
}

// One slot of an API table: a little-endian word as wide as the plug-in's pointers.
std::uint64_t slot(const std::uint8_t* table, unsigned index, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) {
        value = value << 8 | table[index * width + i];
    }
    return value;
}

// A leading 1, three entry points, a closing 0.
constexpr unsigned ApiSlots = 5;

}  // namespace

std::int32_t Devices::console(Request& request) {
    const std::uint32_t count = request.word(argWord(arg::FileCount));
    const std::uint8_t* bytes = request.buffer(argWord(arg::FileBuffer), count);
    if (bytes == nullptr) {
        return request.refuseBuffer(argWord(arg::FileBuffer), count);
    }
    console_.append(reinterpret_cast<const char*>(bytes), count);
    return static_cast<std::int32_t>(count);
}

std::int32_t Devices::beep(Request& request) {
    const std::uint32_t count = request.word(argWord(arg::BeepCount));
    // The sequence is fetched at its fixed length, not at the count given, so a missing sequence
    // is reported before a wrong count.
    const std::uint8_t* sequence = request.bytes(argWord(arg::BeepWords), BeepWordCount * 4);
    if (sequence == nullptr) {
        return request.refuse("no beep sequence");
    }
    if (count != BeepWordCount) {
        return request.refuse("word count " + std::to_string(count) + " (always 6)");
    }
    std::uint32_t words[BeepWordCount];
    for (std::uint32_t i = 0; i < BeepWordCount; ++i) {
        words[i] = littleEndianWord(sequence, 4 * i);
    }
    beeps_.push_back(beepName(words));
    return 0;
}

std::int32_t Devices::registerApis(Request& request) {
    const std::uint32_t value = request.word(argWord(arg::RegisterValue));
    const unsigned width = request.space().pointerBytes();
    const std::uint8_t* table = request.bytes(argWord(arg::RegisterTable), ApiSlots * width);
    if (table == nullptr) {
        return request.refuse("no API table");
    }
    // A wrong value is only noted as a violation; registration goes on.
    if (value != initValue_) {
        request.violation("value " + std::to_string(value) +
                          " is not the one init_plugin was given");
    }
    // Returns before apis_ is set, so a registration made to fail leaves the earlier table, or
    // none, in place.
    if (faults_.failRegister) {
        return request.fail(error_word::Denied);
    }
    bool entries = true;
    for (unsigned i = 1; i < ApiSlots - 1; ++i) {
        entries = entries && slot(table, i, width) != 0;
    }
    // The loop covered slots 1 to 3; here slot 0 must hold 1 and slot 4 must hold 0. A table of
    // another shape is noted but still registered.
    if (slot(table, 0, width) != 1 || slot(table, ApiSlots - 1, width) != 0 || !entries) {
        request.violation("the API table is not 1, three entry points, 0");
    }
    // Holds the plug-in's own address, not the host pointer in table: the emulated plug-in
    // resolves it again for each call made through a slot.
    apis_ = request.address(argWord(arg::RegisterTable));
    return 0;
}

std::string Devices::takeConsole() {
    std::string taken;
    // Swapping with an empty string is certain to leave console_ empty, which a move alone does
    // not promise.
    taken.swap(console_);
    return taken;
}

std::vector<std::string> Devices::takeBeeps() {
    std::vector<std::string> taken;
    taken.swap(beeps_);
    return taken;
}

}  // namespace tarvel
