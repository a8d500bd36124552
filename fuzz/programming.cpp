// Fuzz target: a sequence of programming barcodes, data barcodes and restarts. Every
// programming barcode plays exactly one beep; the two flags move only as the programming state
// table allows; a programmed format is whole tokens that pass the token rules, at most 166 of
// them; after every save the file holds the flag digit and the format, and nothing else
// touches it; a restart brings back what was saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/store.h"
#include "config/token.h"
#include "config/validation.h"
#include "models/format_model.h"
#include "models/input_layouts.h"
#include "target_host.h"

// Splits each input into items and feeds them in order to one Session, which runs the plug-in
// beside its own account of what the configuration file must hold. The flags and the format live
// in the plug-in's globals, so a session has to start before anything else, and each item copies
// them first in order to judge what changed. The expected file is brought up to date before it is
// compared with the real one. The custom mutator edits the same items and joins them again,
// leaving some inputs to libFuzzer's byte mutations.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Bounds the time one input can take; later items are ignored, and the starting file does not
// count.
constexpr std::size_t MaxItems = 64;

// Built from the length, not up to a zero byte, so a zero inside the format shows in comparisons.
// At most 500 bytes are read, whatever Format_Index says.
std::string formatInMemory() {
    return std::string(Format_String, Format_Index < 500 ? Format_Index : 500);
}

// One final dot is allowed: "#END#." is the command, "#END#.." and "#end#" are not.
bool isCommand(const std::string& text, const char* command) {
    return text == command || text == std::string(command) + ".";
}

// Any digit counts as its value, so a file starting with '2' gives the flag 2, neither enabled nor
// disabled in the state table. An empty file or another character gives 0.
std::uint8_t flagOf(const std::string& file) {
    const unsigned char c = file.empty() ? 0 : static_cast<unsigned char>(file[0]);
    return c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 0;
}

class Session {
  public:
    void start(const std::optional<std::string>& file) {
        fuzz::startPlugin(file);
        // Without a file the plug-in is expected to have written one itself, enabled and with the
        // default format.
        expectedFile_ = file ? *file : "1" + std::string(DefaultFormatString);
        // The default format must load byte for byte and pass the token rules like a saved one. A
        // file given by the input may hold anything, so its format is not held to that.
        savedFormat_ = !file;
        programmed_ = false;
        checkLoaded();
    }

    // The expected file is kept, so what was saved must come back, while a format programmed
    // without a final "#END#" is not expected to survive.
    void restart() {
        fuzz::restartPlugin();
        programmed_ = false;
        checkLoaded();
    }

    void edit(const std::string& item) {
        const auto& samples = fuzz::sampleBarcodes();
        // The remainder makes any byte name a sample, and an item without its second byte uses the
        // first one.
        const std::size_t k =
            item.size() > 1 ? static_cast<unsigned char>(item[1]) % samples.size() : 0;
        const std::uint8_t enabled = Is_Plugin_Enabled;
        const std::uint8_t programming = Is_In_Config_Mode;
        const std::string format = formatInMemory();
        std::string console;
        std::vector<std::string> beeps;
        const tarvel::EditResult r = fuzz::checkedEditOnce(samples[k], 0, &console, &beeps);
        // Being disabled is judged before programming: it makes no beep and leaves a console
        // message, whereas programming mode gives one error beep. Any flag other than 1 counts as
        // disabled.
        if (enabled != 1) {
            FUZZ_CHECK(r.result == -1 && beeps.empty() &&
                           console.find("plugin is NOT Enabled.") != std::string::npos,
                       "a disabled plug-in edited a barcode");
        } else if (programming == 1) {
            FUZZ_CHECK(r.result == -1 && beeps == std::vector<std::string>{"error"},
                       "a barcode edited during programming");
        }
        // This holds in every state, also when the edit itself succeeds.
        FUZZ_CHECK(Is_Plugin_Enabled == enabled && Is_In_Config_Mode == programming &&
                       formatInMemory() == format,
                   "a data edit changed the configuration");
        checkFile([] { return std::string(" a data edit"); });
    }

    void program(const std::string& text) {
        // Copied before the barcode runs, because the globals may change under it and every rule
        // below is about the step from old to new.
        const std::uint8_t enabled = Is_Plugin_Enabled;
        const std::uint8_t programming = Is_In_Config_Mode;
        const std::string format = formatInMemory();
        const std::int32_t result = fuzz::checkedProgramming(text);
        fuzz::host().takeConsole();
        const auto what = [&] {
            return " for " + fuzz::show(text) + " in state " + std::to_string(enabled) + "," +
                   std::to_string(programming);
        };

        // The state table, for the four commands exactly as they are scanned.
        bool accept = false;
        std::uint8_t enabledAfter = enabled;
        std::uint8_t programmingAfter = programming;
        // Stays true for text the state table decides, including anything else that starts with
        // '#'.
        bool known = true;
        // Programming mode does not matter here, and a flag such as 2 can be activated; only 1 is
        // refused as already enabled.
        if (isCommand(text, "#ACTIVATE#") && enabled != 1) {
            accept = true, enabledAfter = 1;
        } else if (isCommand(text, "#DEACTIVATE#") && programming == 0 && enabled != 0) {
            // Asks for not 0 rather than for 1, so a flag of 2 can be turned off; during
            // programming the command is refused.
            accept = true, enabledAfter = 0;
        } else if (isCommand(text, "#START#") && enabled == 1 && programming != 1) {
            accept = true, programmingAfter = 1;
        } else if (isCommand(text, "#END#") && enabled == 1 && programming == 1) {
            accept = true, programmingAfter = 0;
        } else if (!text.empty() && text[0] == '#') {
            // Catches misspelt commands and also real ones their state does not allow: "#START#"
            // while disabled falls through to here and must return -1.
            accept = false;
        } else {
            // Tokens, single-code barcodes and other text: the table says nothing of their result,
            // only that the flags stay.
            known = false;
        }
        if (known) {
            FUZZ_CHECK(result == (accept ? 0 : -1),
                       "command result " + std::to_string(result) + what());
        }
        if (result == -1 || !known) {
            // Only the four commands move the flags.
            FUZZ_CHECK(Is_Plugin_Enabled == enabled && Is_In_Config_Mode == programming,
                       "flags moved to " + std::to_string(Is_Plugin_Enabled) + "," +
                           std::to_string(Is_In_Config_Mode) + what());
        } else {
            FUZZ_CHECK(Is_Plugin_Enabled == enabledAfter && Is_In_Config_Mode == programmingAfter,
                       "flags moved to " + std::to_string(Is_Plugin_Enabled) + "," +
                           std::to_string(Is_In_Config_Mode) + what());
        }

        const char first = text.empty() ? '\0' : text[0];
        // The first letter alone decides, so a malformed "F-1" is also judged as a token, by
        // checkToken.
        const bool token = first == 'F' || first == 'H' || first == 'S' || first == 'X';
        if (token) {
            bool fits = programming == 1 && text.size() >= TokenLength &&
                        format.size() + TokenLength <= MaxFormatBytes;
            if (fits) {
                // The last token before this barcode, taken from the copy because Format_String
                // may already have the new one appended. An empty format has no previous token,
                // which is passed as null.
                const char* previous = format.size() >= TokenLength
                                           ? format.data() + format.size() - TokenLength
                                           : nullptr;
                fits = checkToken(text.data(), previous) == TokenAccepted;
            }
            FUZZ_CHECK(result == (fits ? 0 : -1),
                       "token result " + std::to_string(result) + what());
            // Only the first token's length is kept: an accepted "F01XYZ" adds "F01". A refusal
            // must leave the format alone.
            FUZZ_CHECK(
                formatInMemory() == (result == 0 ? format + text.substr(0, TokenLength) : format),
                "token barcode left the format " + fuzz::show(formatInMemory()) + what());
        }
        if (first == '[' && result == -1) {
            FUZZ_CHECK(formatInMemory() == format, "refused single-code barcode left the format " +
                                                       fuzz::show(formatInMemory()) + what());
        }
        // "[]" and "[]." are at most three characters long and replace nothing; "[F01]" has five.
        const bool replaced = first == '[' && result == 0 && text.size() > 3;
        if (replaced) {
            // The text after the bracket is compared over Format_Index bytes: for "[F01]." that is
            // 3, giving "F01" without the bracket and dot. That these are whole tokens is left to
            // checkFormat.
            FUZZ_CHECK(
                formatInMemory() == text.substr(1, Format_Index),
                "single-code barcode gave the format " + fuzz::show(formatInMemory()) + what());
        }
        if (first == '[' && result == 0 && !replaced) {
            FUZZ_CHECK(formatInMemory() == format, "empty brackets changed the format" + what());
        }
        // From an accepted "#START#" on, the format must consist of whole tokens, whatever an
        // arbitrary file had loaded before. This has to be set before checkFormat, which otherwise
        // skips the token walk.
        if ((programmingAfter == 1 && programming == 0 && result == 0) || replaced) {
            programmed_ = true;
        }
        checkFormat(what);

        // The file: a full save after "#END#" and a replacing single-code barcode, the flag
        // byte alone after enabling and disabling, and nothing else.
        const bool saved = replaced || (result == 0 && programming == 1 && programmingAfter == 0);
        if (saved) {
            // A full save writes only '1' or '0'. Marking the format as saved makes the next
            // restart demand it back exactly.
            expectedFile_ = (Is_Plugin_Enabled == 1 ? "1" : "0") + formatInMemory();
            savedFormat_ = true;
        } else if (result == 0 && enabledAfter != enabled) {
            // The rest of the file stays: "1F01" becomes "0F01", even if the format in memory
            // differs. Whether that format counts as saved does not change either.
            const char digit = static_cast<char>('0' + Is_Plugin_Enabled);
            // An input can start from an empty file, which has no first byte to overwrite.
            if (expectedFile_.empty()) {
                expectedFile_ = std::string(1, digit);
            } else {
                expectedFile_[0] = digit;
            }
        }
        checkFile(what);
    }

  private:
    // A programmed format: whole tokens, at most 166, each passing the token rules.
    template <typename What>
    void checkFormat(const What& what) {
        // The range is tested first, so the zero byte is not looked for outside the buffer. This
        // part also holds for formats loaded from an arbitrary file.
        FUZZ_CHECK(Format_Index < FormatStringSize && Format_String[Format_Index] == '\0',
                   "format not ended by a zero byte" + what());
        if (!programmed_) {
            return;
        }
        // A format already checked is not walked again: most barcodes of a session leave it as
        // it was, and a long one would cost every later barcode its whole length.
        const std::string now = formatInMemory();
        if (now == checkedFormat_) {
            return;
        }
        checkedFormat_ = now;
        FUZZ_CHECK(Format_Index % TokenLength == 0 && Format_Index <= MaxFormatBytes,
                   "programmed Format_Index " + std::to_string(Format_Index) + what());
        for (std::uint32_t at = 0; at < Format_Index; at += TokenLength) {
            // Each token is judged with the one before it, as when it was scanned, because what
            // may follow depends on that neighbour.
            const char* previous = at == 0 ? nullptr : Format_String + at - TokenLength;
            FUZZ_CHECK(checkToken(Format_String + at, previous) == TokenAccepted,
                       "programmed token " + fuzz::show(std::string(Format_String + at, 3)) +
                           " breaks the token rules" + what());
        }
    }

    // Compares the whole file, and a missing one fails too. Callers must have updated the expected
    // contents first; `what` supplies the words after "after".
    template <typename What>
    void checkFile(const What& what) {
        const std::optional<std::string> file = fuzz::configFile();
        FUZZ_CHECK(file.has_value() && *file == expectedFile_,
                   "the file holds " + (file ? fuzz::show(*file) : std::string("nothing")) +
                       ", expected " + fuzz::show(expectedFile_) + " after" + what());
    }

    // Expects the flag and, for a saved format, the format to follow from the expected file, so
    // the file itself is compared first.
    void checkLoaded() {
        checkFile([] { return std::string(" start-up"); });
        FUZZ_CHECK(Is_In_Config_Mode == 0, "start-up in programming mode");
        FUZZ_CHECK(Is_Plugin_Enabled == flagOf(expectedFile_),
                   "start-up enabled flag " + std::to_string(Is_Plugin_Enabled) + " from " +
                       fuzz::show(expectedFile_));
        if (savedFormat_) {
            // What this system saved comes back exactly as it was: programming never stores a
            // zero byte, at which the load would stop.
            const std::string saved = expectedFile_.substr(1);
            FUZZ_CHECK(saved.find('\0') == std::string::npos, "a zero byte was saved");
            FUZZ_CHECK(formatInMemory() == saved, "start-up loaded " +
                                                      fuzz::show(formatInMemory()) + " from " +
                                                      fuzz::show(expectedFile_));
            // A saved format met the token rules when it was written, so it is held to them again
            // after loading.
            programmed_ = true;
        }
        checkFormat([] { return std::string(" after start-up"); });
    }

    std::string expectedFile_;
    bool savedFormat_ = false;  // the file's format was written by a save
    bool programmed_ = false;   // the format in memory was built by programming barcodes
    // Having no value at first keeps "nothing checked yet" apart from an empty format, which is
    // checked too.
    std::optional<std::string> checkedFormat_;  // the programmed format last found whole
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> items = fuzz::splitItems(data, size);
    std::size_t first = 0;
    std::optional<std::string> file;
    if (size > 0 && data[0] == fuzz::FileItem) {
        // The marker byte is removed; a lone marker therefore means an empty file, which differs
        // from no file.
        file = items[0].substr(1);
        first = 1;
    }
    Session session;
    session.start(file);
    for (std::size_t i = first; i < items.size() && i < first + MaxItems; ++i) {
        const std::string& item = items[i];
        if (!item.empty() && item[0] == fuzz::DataItem) {
            session.edit(item);
        } else if (item.size() == 1 && item[0] == fuzz::RestartItem) {
            // Only a lone restart byte restarts; with more text behind it the item is scanned as a
            // programming barcode, and so is an empty item.
            session.restart();
        } else {
            session.program(item);
        }
    }
    return 0;
}

namespace {

// What a mutation works on: the items, the first that is not the file, and a place among them.
struct SequenceEdit {
    std::vector<std::string>& items;
    std::size_t first;
    // From `first` to the number of items. The end is a place to insert but not an item, hence the
    // guards before erasing or replacing.
    std::size_t at;
    fuzz::Rng& rng;
};

void itemMore(SequenceEdit& e) {
    e.items.insert(e.items.begin() + static_cast<std::ptrdiff_t>(e.at),
                   fuzz::randomProgrammingItem(e.rng));
}

void itemLess(SequenceEdit& e) {
    if (e.at < e.items.size()) {
        e.items.erase(e.items.begin() + static_cast<std::ptrdiff_t>(e.at));
    }
}

void itemReplaced(SequenceEdit& e) {
    if (e.at < e.items.size()) {
        e.items[e.at] = fuzz::randomProgrammingItem(e.rng);
    }
}

void itemsSwapped(SequenceEdit& e) {
    // Counting and drawing from `first` keeps the file in front. Both draws may hit the same item,
    // which then changes nothing.
    const std::size_t count = e.items.size() - e.first;
    if (count > 1) {
        std::swap(e.items[e.first + e.rng() % count], e.items[e.first + e.rng() % count]);
    }
}

void startingFile(SequenceEdit& e) {
    // Without a file one is put in front and the other items move back; otherwise the marker is
    // taken off for the mutation, so that the flag is byte 0, and put back.
    if (e.first == 0) {
        e.items.insert(e.items.begin(), fuzz::FileItem + std::string("1F01S09F04"));
        return;
    }
    e.items[0] = fuzz::FileItem + fuzz::mutateConfigFile(e.items[0].substr(1), e.rng);
    // A line feed inside the file would split it.
    std::replace(e.items[0].begin(), e.items[0].end(), '\n', ' ');
}

constexpr fuzz::Weighted<void (*)(SequenceEdit&)> SequenceMutations[] = {
    {"a barcode, an edit or a restart more", 1, itemMore},
    {"one item less", 1, itemLess},
    {"one item replaced", 1, itemReplaced},
    {"two items swapped", 1, itemsSwapped},
    {"the file to start from, mutated or added", 1, startingFile},
};

}  // namespace

// Whole barcodes inserted, removed, swapped or rewritten, beside libFuzzer's byte mutations.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    fuzz::Rng rng(seed);
    // One call in four goes to libFuzzer's byte mutations, which reach malformed items the tables
    // do not build.
    if (rng() % 4 == 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::vector<std::string> items = fuzz::splitItems(data, size);
    const bool withFile = size > 0 && data[0] == fuzz::FileItem;
    const std::size_t first = withFile ? 1 : 0;
    const std::size_t count = items.size() - first;
    // With a file and three barcodes, `first` is 1 and the place is 1 to 4, so the file item is
    // never removed or replaced by a barcode.
    SequenceEdit edit{items, first, first + rng() % (count + 1), rng};
    fuzz::pickWeighted(rng, SequenceMutations).apply(edit);
    const std::string out = fuzz::joinItems(items);
    // `data` has not been written yet, so the byte mutation still starts from the original input.
    if (out.size() > maxSize) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
