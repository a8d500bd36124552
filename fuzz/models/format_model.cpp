// Formats, configuration files and programming barcodes for the fuzz targets.
#include "models/format_model.h"

#include <algorithm>
#include <cstring>

#include "config/store.h"
#include "config/token.h"
#include "config/validation.h"
#include "models/input_layouts.h"
#include "shared/code_units.h"

namespace fuzz {

namespace {

using vell::hex2;

// The count must be at least 1, because pick takes a remainder by it; the result runs from 0 to
// count - 1.
unsigned below(Rng& rng, unsigned count) {
    return static_cast<unsigned>(pick(rng, static_cast<int>(count)));
}

// ---- Configuration-file mutations ----

// What a mutation works on: the file and a token boundary in it.
struct FileEdit {
    std::string& file;
    // One flag byte plus a whole number of tokens, up to the file's end: an insertion may go at
    // the end, while erasing and replacing skip it.
    std::size_t at;
    Rng& rng;
};

void flag(FileEdit& e) {
    // '1' stands twice, so 2 draws in 8 write it. Byte 0 must exist, which mutateConfigFile sees
    // to.
    const char flags[] = {'0', '1', '1', '2', '9', 'A', '\0', ' '};
    e.file[0] = flags[pick(e.rng, 8)];
}

void tokenMore(FileEdit& e) {
    e.file.insert(std::min(e.at, e.file.size()), randomToken(e.rng));
}

void fieldWithOptionMore(FileEdit& e) {
    e.file.insert(std::min(e.at, e.file.size()), randomFieldWithOption(e.rng));
}

void tokenLess(FileEdit& e) {
    if (e.at < e.file.size()) {
        // Erasing stops at the end of the string, so a short last token can be removed too.
        e.file.erase(e.at, TokenLength);
    }
}

void tokenReplaced(FileEdit& e) {
    if (e.at < e.file.size()) {
        e.file.replace(e.at, TokenLength, randomToken(e.rng));
    }
}

void droppedLetter(FileEdit& e) {
    // Every format byte moves one place along: "1F01" becomes "1TF01" or "1VF01".
    e.file.insert(1, 1, chance(e.rng, 50) ? 'T' : 'V');
}

void shortTokenOrZero(FileEdit& e) {
    if (chance(e.rng, 50)) {
        e.file += std::string("F0X").substr(0, 1 + static_cast<std::size_t>(pick(e.rng, 2)));
    } else if (e.file.size() > 1) {
        // The index starts at 1 to spare the flag byte. A file of the flag alone is left as it is,
        // since pick cannot choose among zero places.
        e.file[1 + static_cast<std::size_t>(pick(e.rng, static_cast<int>(e.file.size()) - 1))] =
            '\0';
    }
}

void atTheLength(FileEdit& e) {
    // From 490 to 1009 bytes. The loop may overshoot by part of a token or pair, and the resize
    // then cuts there; a file already longer is cut to the target as well.
    const std::size_t target = 490 + static_cast<std::size_t>(pick(e.rng, 520));
    while (e.file.size() < target) {
        e.file += chance(e.rng, 50) ? randomFieldWithOption(e.rng) : "S09";
    }
    e.file.resize(target);
}

void twiceOver(FileEdit& e) {
    // Bounds the growth over repeated mutations: the longest file doubled has 599 bytes and
    // becomes 1197, as the flag is not copied again.
    if (e.file.size() < 600) {
        e.file += e.file.substr(1);
    }
}

void fresh(FileEdit& e) {
    e.file = randomConfigFile(e.rng);
}

// The weights add up to 12, so adding a token, or a field with its option, comes up 2 times in 12
// and the others once.
constexpr Weighted<void (*)(FileEdit&)> FileMutations[] = {
    {"the flag", 1, flag},
    {"a token more", 2, tokenMore},
    {"a field token and its option more", 2, fieldWithOptionMore},
    {"a token less", 1, tokenLess},
    {"a token replaced", 1, tokenReplaced},
    {"a letter the load drops", 1, droppedLetter},
    {"a short last token, or a zero byte inside the format", 1, shortTokenOrZero},
    {"a format at or past the length the store keeps", 1, atTheLength},
    {"the same tokens twice over", 1, twiceOver},
    {"a fresh file", 1, fresh},
};

}  // namespace

std::string randomToken(Rng& rng) {
    const int kind = pick(rng, 100);
    const unsigned fields = MaxFieldCode + 1u;
    const unsigned options = MaxFormatOption + 1u;
    if (kind < 45) {
        // The rare 5 percent start just past the highest field code and run to 255, so they are
        // out of range without being malformed.
        return "F" + hex2(chance(rng, 95) ? below(rng, fields) : fields + below(rng, 256 - fields));
    }
    if (kind < 65) {
        const unsigned common[] = {0x09, 0x2C, 0x20, 0x0A, 0x0D, 0x00, 0x7F, 0x80, 0xFF};
        return "S" + hex2(chance(rng, 60) ? common[pick(rng, 9)] : below(rng, 0x80));
    }
    if (kind < 72) {
        // Runs to one past the highest header item, so the first refused value comes up as well.
        return "H" + hex2(below(rng, MaxHeaderItem + 2u));
    }
    if (kind < 92) {
        return "X" +
               hex2(chance(rng, 95) ? below(rng, options) : options + below(rng, 256 - options));
    }
    // Malformed: another letter, lower-case or signed value characters, a zero byte.
    const char* odd[] = {"f01", "Q01",       "F0",  "F 3", "F-1", "X+2", "S\x00\x39",
                         "FZZ", "H\x00\x00", "X2b", "F8c", "T01", "V01"};
    const int k = pick(rng, 13);
    // The entries that start with 'S' or 'H' hold zero bytes, where strlen would stop, so their
    // length is given as 3; "F0" keeps its two.
    return std::string(odd[k], odd[k][0] == 'S' || odd[k][0] == 'H' ? 3 : std::strlen(odd[k]));
}

std::string randomFieldWithOption(Rng& rng) {
    // Draws pairs until the option table accepts one; the limit keeps the loop finite, with a
    // fixed pair to fall back on.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string field = hex2(below(rng, MaxFieldCode + 1u));
        const std::string option = hex2(below(rng, MaxFormatOption + 1u));
        if (IsValidFormat(field.c_str(), option.c_str()) == 1) {
            return "F" + field + "X" + option;
        }
    }
    return "F03X0F";
}

std::string randomConfigFile(Rng& rng) {
    std::string file = chance(rng, 90) ? "1" : "0";
    const int n = pick(rng, 24);
    for (int i = 0; i < n; ++i) {
        file += chance(rng, 40) ? randomFieldWithOption(rng) : randomToken(rng);
        if (chance(rng, 40)) {
            file += "S09";
        }
    }
    return file;
}

std::string mutateConfigFile(const std::string& original, Rng& rng) {
    // The mutations write byte 0 and insert at 1, and the token count subtracts 1, so the file
    // must hold at least a flag.
    std::string file = original.empty() ? std::string("1") : original;
    const std::size_t tokens = (file.size() - 1) / TokenLength;
    // For "1F01S09F04" there are 3 tokens, and the place is 1, 4, 7 or 10.
    FileEdit edit{file, 1 + TokenLength * below(rng, static_cast<unsigned>(tokens) + 1), rng};
    pickWeighted(rng, FileMutations).apply(edit);
    return file;
}

std::string randomProgrammingItem(Rng& rng) {
    const int kind = pick(rng, 100);
    if (kind < 30) {
        const char* commands[] = {"#ACTIVATE#",  "#DEACTIVATE#", "#START#", "#END#",
                                  "#ACTIVATE#.", "#END#.",       "#START",  "#",
                                  "#activate#",  "#END#.."};
        return commands[pick(rng, chance(rng, 85) ? 4 : 10)];
    }
    if (kind < 60) {
        // Cutting the field token off the pair leaves an option alone, which is accepted or not by
        // what the format already ends with.
        std::string token =
            chance(rng, 30) ? randomFieldWithOption(rng).substr(TokenLength) : randomToken(rng);
        if (chance(rng, 10)) {
            token += chance(rng, 50) ? "." : "XYZ";
        }
        if (chance(rng, 5)) {
            // Leaves 0 to 2 characters, less than a whole token.
            token.resize(below(rng, TokenLength));
        }
        return token;
    }
    if (kind < 85) {
        std::string code = "[";
        // The long case can run past the 166 tokens a programmed format may hold; zero draws with
        // a plain ending give empty brackets.
        const int n = chance(rng, 5) ? 160 + pick(rng, 10) : pick(rng, 12);
        for (int i = 0; i < n; ++i) {
            code += chance(rng, 40) ? randomFieldWithOption(rng) : randomToken(rng);
        }
        const char* ends[] = {"]", "].", "", "]..", "X]"};
        return code + ends[chance(rng, 85) ? pick(rng, 2) : pick(rng, 5)];
    }
    if (kind < 95) {
        return std::string(1, DataItem) + static_cast<char>(pick(rng, 4));
    }
    return std::string(1, RestartItem);
}

}  // namespace fuzz
